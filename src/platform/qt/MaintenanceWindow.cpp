/*
 * Builds the maintenance dialog with each control at a fixed pixel place, and ties it to a
 * DatabaseMaintenance behaviour: button clicks and tick changes go to the behaviour, and the
 * behaviour fills the labels and the tick through the view setters. The opener creates the window,
 * then the behaviour over it with the stored services and run directory, connects the two, and
 * lets the behaviour open before exec starts the modal loop. Both objects live on the opener's
 * stack, so the connections that hold `behaviour` by reference end when the window is destroyed at
 * the end of that call.
 */
#include "platform/qt/MaintenanceWindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>

#include "platform/qt/Placement.h"
#include "platform/qt/QtText.h"

namespace velkora {

MaintenanceWindow::MaintenanceWindow(QWidget* parent) : QDialog(parent)
{
    designDialog(*this, "数据库管理工具", "数据库管理工具 -By:quenmar", Width, Height);

    auto* group = place(new QGroupBox(QStringLiteral("数据库信息"), this), "分组框1", 8, 6, 261, 132);
    size_ = place(new QLabel(QStringLiteral("数据库大小：0KB"), group), "数据库大小", 14, 22, 233, 20);
    // The sunken frame is a child of the group, and the compacted-size label is a child of the
    // frame, so its place (4, 3) is measured from the frame's corner.
    auto* frame = place(new QFrame(group), "外形框1", 10, 46, 241, 26);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    compacted_ = place(new QLabel(QStringLiteral("压缩后大小：检测中..."), frame), "压缩后大小", 4, 3, 233, 20);
    backupState_ = place(new QLabel(QStringLiteral("数据库备份：检测中..."), group), "数据库备份", 14, 78, 233, 20);
    backupTime_ = place(new QLabel(QStringLiteral("最后备份于：检查中..."), group), "最后备份于", 14, 102, 233, 20);

    // Kept as a member, unlike the buttons, because the setters and the tick query reach it
    // directly after construction.
    autoBackup_ = place(new QCheckBox(QStringLiteral("压缩前自动备份（将会覆盖手动备份）"), this), "选择框1", 12, 144,
                        253, 22);
    button(this, "按钮1", "压缩数据库", 12, 172, 253, 28);
    button(this, "按钮2", "备份数据", 12, 208, 124, 28);
    button(this, "按钮5", "还原数据", 141, 208, 124, 28);
    button(this, "按钮4", "删除备份", 12, 244, 253, 28);
    button(this, "按钮3", "返回主界面", 12, 280, 253, 28);
}

void MaintenanceWindow::connectBehaviour(DatabaseMaintenance& behaviour)
{
    // Each button is found again by the object name that button() gave it, so every name here must
    // match one used in the constructor.
    const auto on = [this](const char* name, auto handler) {
        connect(findChild<QPushButton*>(QString::fromUtf8(name)), &QPushButton::clicked, this, handler);
    };
    on("按钮1", [&behaviour] { behaviour.compact(); });
    on("按钮2", [&behaviour] { behaviour.backUp(); });
    on("按钮5", [&behaviour] { behaviour.restore(); });
    on("按钮4", [&behaviour] { behaviour.deleteBackup(); });
    on("按钮3", [&behaviour] { behaviour.returnToMain(); });
    // Every change of the tick, whatever made it: a click, the space bar, or a screen reader's
    // toggle action, which ticks the box without clicking it. The tick the window sets itself
    // from the settings is not the user's choice and is set with the box's signals blocked.
    connect(autoBackup_, &QCheckBox::toggled, this, [&behaviour] { behaviour.autoBackupToggled(); });
}

void MaintenanceWindow::setSizeText(const std::string& text) { size_->setText(toQt(text)); }
void MaintenanceWindow::setCompactedSizeText(const std::string& text) { compacted_->setText(toQt(text)); }
void MaintenanceWindow::setBackupStateText(const std::string& text) { backupState_->setText(toQt(text)); }
void MaintenanceWindow::setBackupTimeText(const std::string& text) { backupTime_->setText(toQt(text)); }
void MaintenanceWindow::setAutoBackupTicked(bool ticked)
{
    // Blocks `toggled` only for this scope, so a tick set from the settings never reaches
    // autoBackupToggled; the blocker restores the earlier blocking state when it goes out of
    // scope.
    const QSignalBlocker quiet(autoBackup_);
    autoBackup_->setChecked(ticked);
}
bool MaintenanceWindow::autoBackupTicked() const { return autoBackup_->isChecked(); }
// accept() ends the exec loop in openMaintenanceWindow, which then returns and destroys the window
// and the behaviour.
void MaintenanceWindow::closeWindow() { accept(); }

QtMaintenanceWindowOpener::QtMaintenanceWindowOpener(QWidget& owner, DatabaseMaintenance::Services services,
                                                     std::string runDir)
    : owner_(owner), services_(std::move(services)), runDir_(std::move(runDir))
{
}

void QtMaintenanceWindowOpener::openMaintenanceWindow()
{
    MaintenanceWindow window(&owner_);
    // Application-wide modality, so no other window of the program takes input while maintenance
    // runs.
    window.setWindowModality(Qt::ApplicationModal);
    DatabaseMaintenance behaviour(window, services_, runDir_);
    window.connectBehaviour(behaviour);
    behaviour.open();
    window.exec();
}

} // namespace velkora
