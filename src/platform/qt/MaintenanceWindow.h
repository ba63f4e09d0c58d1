#pragma once
// The database maintenance window: database size, backup, restore, deleting the backup and
// compaction, each control at its place under its control name.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "maintenance/DatabaseMaintenance.h"

class QCheckBox;
class QLabel;

namespace velkora {

class MaintenanceWindow final : public QDialog, public MaintenanceView {
    Q_OBJECT
public:
    static constexpr int Width = 277;
    static constexpr int Height = 317;

    explicit MaintenanceWindow(QWidget* parent = nullptr);

    // Forwards the buttons and the check box to `behaviour`.
    void connectBehaviour(DatabaseMaintenance& behaviour);

    void setSizeText(const std::string& text) override;
    void setCompactedSizeText(const std::string& text) override;
    void setBackupStateText(const std::string& text) override;
    void setBackupTimeText(const std::string& text) override;
    void setAutoBackupTicked(bool ticked) override;
    bool autoBackupTicked() const override;
    void closeWindow() override;

private:
    QLabel* size_;
    QLabel* compacted_;
    QLabel* backupState_;
    QLabel* backupTime_;
    QCheckBox* autoBackup_;
};

// Opens the window modal over the main window and returns when it is closed.
class QtMaintenanceWindowOpener {
public:
    QtMaintenanceWindowOpener(QWidget& owner, DatabaseMaintenance::Services services, std::string runDir);
    void openMaintenanceWindow();

private:
    QWidget& owner_;
    DatabaseMaintenance::Services services_;
    std::string runDir_;
};

} // namespace velkora
