#pragma once
// The database maintenance window: the size of the card database, its one backup beside it
// ("tamcard1.mdb.bak"), putting the backup back, deleting it, and compacting the database.
// The database file and the backup are only ever replaced whole: they are the old file or the
// complete new one at every moment, whatever stops the program.

#include <cstdint>
#include <functional>
#include <string>

namespace velkora {

class BackupKeys;
class CardStore;
class Clock;
class InputBox;
class EventPump;
class MessageService;
class Settings;

class MaintenanceView {
public:
    virtual ~MaintenanceView() = default;
    virtual void setSizeText(const std::string& text) = 0;          // 数据库大小
    virtual void setCompactedSizeText(const std::string& text) = 0; // 压缩后大小
    virtual void setBackupStateText(const std::string& text) = 0;   // 数据库备份
    virtual void setBackupTimeText(const std::string& text) = 0;    // 最后备份于
    virtual void setAutoBackupTicked(bool ticked) = 0;              // 选择框1
    virtual bool autoBackupTicked() const = 0;
    virtual void closeWindow() = 0;
};

// Results of compactStoreFile.
enum class CompactResult {
    Compacted = 0,    // the database file is the compacted copy; no temporary file is left
    EngineFailed = 1, // the database could not be opened for compaction; nothing changed
    CompactFailed = 2, // writing the compacted copy failed; the database file is unchanged
    NotReplaced = 3,  // the copy could not be put in place; the database file is unchanged
};

// The file operations of the maintenance window.
class DatabaseFiles {
public:
    virtual ~DatabaseFiles() = default;
    virtual std::int64_t fileSize(const std::string& path) const = 0; // -1 when missing
    // Replaces `to` by a complete copy of `from`; `to` is never missing or half-written.
    virtual bool copyFile(const std::string& from, const std::string& to) = 0;
    // Deleting a missing file succeeds.
    virtual bool removeFile(const std::string& path) = 0;
    // True when the file at `path` is a card database that the store can open.
    virtual bool isCardDatabase(const std::string& path) = 0;
    // Compacts the closed database at `path` into a copy beside it and renames the copy over it.
    virtual CompactResult compactStoreFile(const std::string& path) = 0;
};

// "数据库大小：" and the like show sizes in KB: bytes / 1024 in the shortest form with at most 13
// significant digits (196608 gives "192", 200000 gives "195.3125").
std::string kilobytesText(std::int64_t bytes);

class DatabaseMaintenance {
public:
    struct Services {
        MessageService& messages;
        Settings& settings;
        DatabaseFiles& files;
        CardStore& store;
        EventPump& pump;
        const Clock& clock;
        std::function<void()> fillCardList; // the main window's card list, filled again
        std::function<void()> endProcess;   // ends the program with exit code 0; does not return
        // The cards' keys, for a backup sealed under another password (asked for in `input`);
        // without them a backup is restored as it is.
        BackupKeys* backupKeys = nullptr;
        InputBox* input = nullptr;
    };

    // `runDir` has no trailing slash.
    DatabaseMaintenance(MaintenanceView& view, Services services, const std::string& runDir);

    void open(); // fills the labels and the check box
    void backUp();          // 备份数据
    void restore();         // 还原数据
    void deleteBackup();    // 删除备份
    void compact();         // 压缩数据库
    void autoBackupToggled(); // 选择框1: the user ticked or cleared it (mouse, keyboard, screen reader)
    void returnToMain();    // 返回主界面

private:
    void refreshBackupLabels();
    void storeBackupTime();
    void reopenOrEnd();
    bool copyToBackup();

    MaintenanceView& view_;
    Services s_;
    std::string database_;
    std::string backup_;
};

} // namespace velkora
