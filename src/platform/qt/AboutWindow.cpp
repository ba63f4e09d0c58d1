/*
 * Builds the about dialog from widgets placed at fixed designed positions, with a banner that
 * paints itself and a path label that shortens itself to fit. showRunFolders adds two labels after
 * construction, when the opener has folders to show. QtAboutWindowOpener builds a new dialog on
 * each open from its stored site host, link action and optional folders, then blocks in exec()
 * until the dialog closes.
 */
#include "platform/qt/AboutWindow.h"

#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <utility>

#include "carddata/Text.h"
#include "platform/qt/AppIcon.h"
#include "platform/qt/MainWindowControls.h"
#include "platform/qt/Placement.h"
#include "platform/qt/QtText.h"
#include "startup/StartupSequence.h"

namespace velkora {
namespace {

// The banner across the top: the program's icon and name on a blue band with a faint card grid.
class Banner final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();

        // The gradient runs diagonally, from dark blue at the top left to lighter blue at the
        // bottom right.
        QLinearGradient band(area.topLeft(), area.bottomRight());
        band.setColorAt(0.0, QColor(0x17, 0x4a, 0x8c));
        band.setColorAt(1.0, QColor(0x2a, 0x8a, 0xc8));
        p.fillRect(area, band);

        // A matrix card's grid fading in on the right.
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        // On the 336 x 88 banner the vertical lines fall at x = 200, 216, …, 328 (9 lines) and the
        // horizontal ones at y = 8, 24, …, 72 (5 lines); the 0.5 offset puts each 1-pixel line on
        // a pixel centre so antialiasing keeps it sharp.
        for (int x = 200; x < width(); x += 16)
            p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, height()));
        for (int y = 8; y < height(); y += 16)
            p.drawLine(QPointF(200, y + 0.5), QPointF(width(), y + 0.5));

        const QPixmap icon = velkoraIcon().pixmap(56, 56);
        // Centred vertically: (88 − 56) / 2 = 16, with a 16-pixel left margin to match.
        p.drawPixmap(16, (height() - 56) / 2, icon);

        QFont title = font();
        title.setPixelSize(28);
        title.setBold(true);
        p.setFont(title);
        p.setPen(Qt::white);
        // x = 84 places the title just right of the icon, which ends at 16 + 56 = 72.
        p.drawText(QRect(84, 14, 240, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velkora"));

        QFont subtitle = font();
        subtitle.setPixelSize(13);
        p.setFont(subtitle);
        p.setPen(QColor(0xd8, 0xe8, 0xf8));
        p.drawText(QRect(86, 50, 240, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("密保卡记录与查询工具"));
    }
};

// A folder's path on one line: a long one shortened in its middle, for whatever font the skin
// gives it; the whole path is the tooltip, and the text can be selected.
class PathLabel final : public LineLabel {
public:
    // path_ keeps the full path, because fit() replaces the shown text with a shortened copy.
    PathLabel(const QString& path, QWidget* parent) : LineLabel(path, parent), path_(path)
    {
        setToolTip(path);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // A new font or style changes the text metrics, so the path is shortened again.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fit();
        LineLabel::changeEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        fit();
        LineLabel::resizeEvent(event);
    }

private:
    // A path wider than the label loses characters in its middle, which are replaced by an
    // ellipsis.
    void fit() { setText(fontMetrics().elidedText(path_, Qt::ElideMiddle, width())); }

    QString path_;
};

} // namespace

AboutWindow::AboutWindow(const std::string& siteHost, std::function<void()> openSite, QWidget* parent)
    : QDialog(parent)
{
    designDialog(*this, "关于软件", "关于软件", Width, Height);

    // The banner spans the dialog's top, 336 x 88, the size its painting is laid out for.
    place(new Banner(this), "图片框1", 0, 0, 336, 88);

    // The credits.
    place(new LineLabel(QStringLiteral("Velkora 密保卡管理软件  Ver ") + toQt(RunningVersion), this), "标签1", 24,
          100, 288, 16);
    place(new LineLabel(QStringLiteral("设计与编写：Tamrel工作室  本软件永久免费使用"), this), "标签2", 24, 120, 288,
          16);

    place(new LineLabel(toQtLines(VK_TEXT("\r\n一款记录各种帐号密保卡的软件。\r\n可以安全保存、快速查询坐标值。\r\n"
                                          "更多实用的功能，将会陆续开发。")),
                        this),
          "标签3", 24, 144, 288, 64);

    auto* link = place(new LinkLabel(QStringLiteral("Tamrel工作室：") + toQt(siteHost), this), "超级链接框2", 24, 248,
                       208, 16);
    // A host name longer than the designed width widens the link up to the window's margin rather
    // than being cut.
    link->resize(std::clamp(link->sizeHint().width(), 208, Width - 2 * 24), 16);
    // openSite is moved into the lambda, and an empty function makes the click do nothing.
    connect(link, &LinkLabel::clicked, this, [open = std::move(openSite)] {
        if (open)
            open();
    });

    auto* line = place(new QFrame(this), "外形框1", 12, 272, 308, 8);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* cancel = place(new QPushButton(QStringLiteral("取 消"), this), "按钮1", 232, 282, 80, 31);
    // As the default button, Enter rejects the dialog.
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void AboutWindow::showRunFolders(const RunFolders& folders)
{
    const QString mode = folders.mode == RunMode::Installed
                             ? QStringLiteral("安装模式：卡片和设置保存在个人数据文件夹")
                             : QStringLiteral("便携模式：卡片和设置保存在程序所在的文件夹");
    // show() makes the added labels visible even if the dialog is already on screen.
    place(new LineLabel(mode, this), "标签4", 24, 212, 288, 16)->show();
    // decodeName turns the path's local 8-bit bytes into a QString.
    place(new PathLabel(QFile::decodeName(folders.dataDir.c_str()), this), "标签5", 24, 228, 288, 16)->show();
}

QtAboutWindowOpener::QtAboutWindowOpener(QWidget& owner, std::string siteHost)
    : owner_(owner), siteHost_(std::move(siteHost))
{
}

void QtAboutWindowOpener::openAboutWindow()
{
    // A new dialog each time, on the stack; it is destroyed when openAboutWindow returns.
    AboutWindow window(siteHost_, openSite_, &owner_);
    if (folders_)
        window.showRunFolders(*folders_);
    // Window-modal blocks only the owner window while the dialog is open.
    window.setWindowModality(Qt::WindowModal);
    window.exec();
}

} // namespace velkora
