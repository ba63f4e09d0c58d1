/*
 * Drives the database maintenance window: it shows the database size and backup state, and it
 * backs up, restores, deletes the backup and compacts the database, all through the injected
 * Services. The database and backup paths are fixed at construction, side by side in one
 * directory. The settings keys "mdb"/"baktime" and "mdb"/"bakauto" hold the last backup time and
 * the auto-backup tick, and refreshBackupLabels reads them again after each action. Restore and
 * compact close the store before they touch the file, then call reopenOrEnd, which ends the
 * process when the store cannot be opened again.
 */
#include "maintenance/DatabaseMaintenance.h"

#include <charconv>
#include <optional>

#include "carddata/CardSealing.h"
#include "carddata/CardStore.h"
#include "carddata/Text.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/Services.h"
#include "mainwindow/WindowShell.h"
#include "carddata/Settings.h"

namespace velkora {
namespace {

// Caption passed to the message boxes of this window.
const std::string& prompt() { return VK_TEXT("提示"); }

} // namespace

// Divides by 1024 and prints with up to 13 significant digits in general form, so 196608 gives
// "192" and 200000 gives "195.3125"; an error from to_chars yields "0".
std::string kilobytesText(std::int64_t bytes)
{
    // "%.13g" without the C locale's say over the decimal point.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(bytes) / 1024.0,
                                         std::chars_format::general, 13);
    // to_chars reports an error only when the buffer is too small.
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// The backup path is the database path with ".bak" appended, so both files live in runDir.
DatabaseMaintenance::DatabaseMaintenance(MaintenanceView& view, Services services, const std::string& runDir)
    : view_(view), s_(std::move(services)), database_(runDir + "/tamcard1.mdb"), backup_(runDir + "/tamcard1.mdb.bak")
{
}

void DatabaseMaintenance::open()
{
    view_.setSizeText(VK_TEXT("数据库大小：") + kilobytesText(s_.files.fileSize(database_)) + " KB");
    refreshBackupLabels();
    // Only the exact text "true" ticks the box; a missing key reads as "" and leaves it clear.
    view_.setAutoBackupTicked(s_.settings.read("mdb", "bakauto", "") == "true");
}

void DatabaseMaintenance::refreshBackupLabels()
{
    // The state depends only on whether the backup file exists (size >= 0), so an empty backup
    // file still counts as backed up.
    view_.setBackupStateText(s_.files.fileSize(backup_) >= 0 ? VK_TEXT("数据库备份：已备份")
                                                             : VK_TEXT("数据库备份：未备份"));
    // The time comes from settings, so it is blank after deleteBackup clears it.
    view_.setBackupTimeText(VK_TEXT("最后备份于：") + s_.settings.read("mdb", "baktime", ""));
}

void DatabaseMaintenance::storeBackupTime()
{
    const LocalTime now = s_.clock.localNow();
    // Called only after a copy succeeded, so the stored time is the time of the last backup that
    // succeeded.
    s_.settings.write("mdb", "baktime", dateTimeText(now.year, now.month, now.day, now.hour, now.minute, now.second));
}

// The database file is copied while the store is open: every write the store reported is already
// in the file, and nothing writes while the window is open.
bool DatabaseMaintenance::copyToBackup()
{
    // Under the DatabaseFiles contract a failed copy leaves any earlier backup whole, which the
    // error text relies on.
    if (s_.files.copyFile(database_, backup_))
        return true;
    s_.messages.showMessage(VK_TEXT("数据库备份失败，原有的备份未作改动！\r\n请检查磁盘空间和文件权限。"),
                            MessageIcon::Error, prompt());
    return false;
}

void DatabaseMaintenance::backUp()
{
    if (s_.files.fileSize(database_) < 0) {
        s_.messages.showMessage(VK_TEXT("数据库文件不存在，无法备份！"), MessageIcon::Error, prompt());
    } else {
        // Answering No returns without refreshing the labels; nothing changed, so they are still
        // current.
        if (s_.files.fileSize(backup_) >= 0 &&
            !s_.messages.askYesNo(VK_TEXT("备份文件已存在，是否覆盖之前的备份？"), prompt()))
            return;
        if (copyToBackup()) {
            s_.messages.showMessage(VK_TEXT("数据库备份完毕！"), MessageIcon::Information, prompt());
            // The time is saved after the success message and shows up through the refresh below.
            storeBackupTime();
        }
    }
    refreshBackupLabels();
}

void DatabaseMaintenance::restore()
{
    if (s_.files.fileSize(backup_) < 0) {
        s_.messages.showMessage(VK_TEXT("数据库备份文件不存在，无法还原！"), MessageIcon::Error, prompt());
        return;
    }
    // The confirmation names the stored backup time; it is empty if no backup time was ever saved.
    const std::string time = s_.settings.read("mdb", "baktime", "");
    if (!s_.messages.askYesNo(VK_TEXT("将数据库文件还原到-[") + time + VK_TEXT("]-备份时的状态，是否继续？"), prompt()))
        return;

    // A backup that is no card database would take the cards' place and then fail to open.
    if (!s_.files.isCardDatabase(backup_)) {
        s_.messages.showMessage(VK_TEXT("备份文件不是有效的数据库文件，无法还原！\r\n数据库文件未作改动。"),
                                MessageIcon::Error, prompt());
        return;
    }
    // A backup whose cards were sealed under another password opens only with that one. Cancel
    // leaves everything as it was.
    if (s_.backupKeys != nullptr && s_.backupKeys->backupNeedsPassword(backup_)) {
        // Repeats until a password unlocks the backup or the input is cancelled; with no input box
        // the prompt yields nothing and the restore stops.
        for (;;) {
            const std::optional<std::string> typed =
                s_.input == nullptr ? std::nullopt
                                    : s_.input->askText(VK_TEXT("还原数据-备份密码验证"),
                                                        VK_TEXT("请输入这个备份所用的登陆密码。"), true);
            if (!typed)
                return;
            if (s_.backupKeys->unlockBackup(backup_, *typed))
                break;
            s_.messages.showMessage(VK_TEXT("密码错误！"), MessageIcon::Error, prompt());
        }
    }
    // The store is closed before its file is replaced, and a zero-length wait lets pending events
    // run between the steps.
    s_.store.closeStore();
    s_.pump.waitProcessingEvents(0);
    // The copy replaces the database file in one step, so there is no moment without it. Its
    // cards are brought into the state of the cards now (sealed under the current password, or
    // keyless) on the copy, before it takes the database's place.
    const bool copied = s_.backupKeys != nullptr ? s_.backupKeys->restoreBackup(backup_, database_)
                                                 : s_.files.copyFile(backup_, database_);
    s_.pump.waitProcessingEvents(0);
    // The store is reopened whether or not the copy worked; if reopening fails the process ends
    // here and no further message appears.
    reopenOrEnd();
    if (!copied) {
        s_.messages.showMessage(VK_TEXT("数据库还原失败，数据库文件未作改动！\r\n请检查磁盘空间和文件权限。"),
                                MessageIcon::Error, prompt());
        return;
    }
    s_.messages.showMessage(VK_TEXT("数据库还原完毕！"), MessageIcon::Information, prompt());
    // The main list is refilled only after a successful restore.
    s_.fillCardList();
}

void DatabaseMaintenance::deleteBackup()
{
    if (s_.files.fileSize(backup_) < 0) {
        s_.messages.showMessage(VK_TEXT("数据库备份文件不存在！"), MessageIcon::Error, prompt());
    } else if (s_.messages.askYesNo(VK_TEXT("是否要删除备份文件？"))) {
        if (s_.files.removeFile(backup_))
            s_.messages.showMessage(VK_TEXT("数据库备份已经清除！"), MessageIcon::Information, prompt());
        else
            s_.messages.showMessage(VK_TEXT("数据库备份文件无法删除！\r\n请检查文件权限。"), MessageIcon::Error, prompt());
    }
    // The stored time is cleared in every branch, including when no backup existed or the user
    // declined.
    s_.settings.write("mdb", "baktime", "");
    refreshBackupLabels();
}

void DatabaseMaintenance::autoBackupToggled()
{
    // Writes the same "true"/"false" strings that open() checks.
    s_.settings.write("mdb", "bakauto", view_.autoBackupTicked() ? "true" : "false");
}

void DatabaseMaintenance::returnToMain()
{
    view_.closeWindow();
}

void DatabaseMaintenance::reopenOrEnd()
{
    if (s_.store.openStore())
        return;
    s_.messages.showMessage(VK_TEXT("数据库打开失败！"), MessageIcon::Error, prompt());
    // endProcess does not return, so callers continue only when the store is open.
    s_.endProcess();
}

void DatabaseMaintenance::compact()
{
    // The size is measured before any auto-backup or compaction, so the prompt shows the size
    // before compaction.
    const std::string size = kilobytesText(s_.files.fileSize(database_));
    if (!s_.messages.askYesNo(VK_TEXT("数据库使用一段时间后，不管增加还是删除其容量都很大！\r\n可以使用此功能压缩修复数据库！"
                                      "\r\n\r\n当前数据库容量：") +
                                  size + VK_TEXT(" KB\r\n\r\n是否压缩修复数据库？"),
                              prompt()))
        return;

    // The check box is read from the view, not from settings.
    if (view_.autoBackupTicked()) {
        // When the database is missing, the error is shown but compaction is still attempted.
        if (s_.files.fileSize(database_) >= 0) {
            // The user asked for a backup before every compaction: without one, none is made.
            if (!copyToBackup()) {
                refreshBackupLabels();
                return;
            }
            storeBackupTime();
        } else {
            s_.messages.showMessage(VK_TEXT("数据库文件不存在，无法备份！"), MessageIcon::Error, prompt());
        }
        refreshBackupLabels();
    }

    // compactStoreFile needs the database closed.
    s_.store.closeStore();
    const CompactResult result = s_.files.compactStoreFile(database_);
    // Each result only picks a message; every case goes on to reopen the store.
    switch (result) {
    case CompactResult::Compacted:
        s_.messages.showMessage(VK_TEXT("数据库修复完毕！"), MessageIcon::Information, prompt());
        break;
    case CompactResult::EngineFailed:
        s_.messages.showMessage(VK_TEXT("数据库压缩失败：无法打开数据库文件进行压缩。\r\n数据库文件未作任何改动。"),
                                MessageIcon::Error, prompt());
        break;
    case CompactResult::CompactFailed:
        s_.messages.showMessage(
            VK_TEXT("数据库压缩失败：压缩过程出错（磁盘空间不足或数据库文件已损坏）。\r\n数据库文件未作任何改动。"),
            MessageIcon::Error, prompt());
        break;
    case CompactResult::NotReplaced:
        s_.messages.showMessage(VK_TEXT("数据库压缩失败：压缩后的数据库无法替换原文件。\r\n数据库文件未作任何改动。"),
                                MessageIcon::Error, prompt());
        break;
    }
    reopenOrEnd();
    // The new size is measured after reopening, from the file as it now stands.
    view_.setCompactedSizeText(VK_TEXT("压缩后大小：") + kilobytesText(s_.files.fileSize(database_)) + " KB");
}

} // namespace velkora
