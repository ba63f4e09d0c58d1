#include "platform/sqlite/SqliteDatabaseFiles.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/files/AtomicFile.h"
#include "platform/sqlite/SqliteConnection.h"

namespace velkora {
namespace {

// The database and its backup hold every card: whatever mode the file they were copied from had,
// they are the user's alone.
constexpr mode_t PrivateMode = 0600;

} // namespace

std::int64_t SqliteDatabaseFiles::fileSize(const std::string& path) const
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

bool SqliteDatabaseFiles::copyFile(const std::string& from, const std::string& to)
{
    // A copy of a file that was just found sound, and has not changed since, is sound too: the
    // database restored from a checked backup opens without being checked a second time.
    const bool fromChecked = checked_ && checked_->first == from && stampOf(from) == checked_->second;
    forgetSound(to);
    if (!copyFileAtomically(from, to, PrivateMode))
        return false;
    if (fromChecked && stampOf(from) == checked_->second)
        if (const std::optional<FileStamp> copied = stampOf(to))
            rememberSound(to, *copied);
    return true;
}

bool SqliteDatabaseFiles::removeFile(const std::string& path)
{
    return removeFileDurably(path);
}

bool SqliteDatabaseFiles::isCardDatabase(const std::string& path)
{
    // Checked as the store checks its database (both tables with all their columns, every page
    // sound, no text over its column's size), but only read: the backup is left exactly as it was.
    checked_.reset();
    const std::optional<FileStamp> before = stampOf(path);
    if (!SqliteConnection::isReadableCardDatabase(path))
        return false;
    if (before && stampOf(path) == before)
        checked_.emplace(path, *before);
    return true;
}

std::unique_ptr<SqlConnection> SqliteDatabaseFiles::openForReading(const std::string& path)
{
    auto connection = std::make_unique<SqliteConnection>();
    if (!connection->openForReading(path))
        return nullptr;
    return connection;
}

bool SqliteDatabaseFiles::replaceWithChangedCopy(const std::string& from, const std::string& to,
                                                 const std::function<bool(SqlConnection&)>& change)
{
    // A copy as it is: as the maintenance window makes it, a just-checked backup's copy known sound.
    if (!change)
        return copyFile(from, to);
    forgetSound(to);
    return copyFileAtomically(from, to, PrivateMode, [&change](const std::filesystem::path& copy) {
        bool changed = false;
        {
            SqliteConnection connection;
            changed = connection.open(copy.string()) && change(connection);
        }
        // The copy is about to take another name: a record of it under its own would stay behind.
        forgetSound(copy.string());
        return changed;
    });
}

CompactResult SqliteDatabaseFiles::compactStoreFile(const std::string& path)
{
    // A database the store closed cleanly and nobody changed since is sound, and so is the copy
    // SQLite makes of it: the compacted file then opens without a check of every page.
    const bool sound = knownSound(path);
    const std::optional<FileStamp> source = stampOf(path);
    // The source is only read; a file that is not there is not created.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return CompactResult::EngineFailed;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

    bool compacted = false;
    bool sourceUnchanged = false;
    const bool replaced = replaceFileWith(path, PrivateMode, [&](int, const std::filesystem::path& temporary) {
        // VACUUM INTO fills the empty temporary file with a compacted copy of the whole database.
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "vacuum into ?", -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return false;
        }
        const std::string name = temporary.string();
        compacted = sqlite3_bind_text(stmt, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT) ==
                        SQLITE_OK &&
                    sqlite3_step(stmt) == SQLITE_DONE;
        compacted = sqlite3_finalize(stmt) == SQLITE_OK && compacted;
        sourceUnchanged = source && stampOf(path) == source;
        return compacted;
    });
    sqlite3_close(db);
    if (replaced) {
        const std::optional<FileStamp> result = stampOf(path);
        if (sound && sourceUnchanged && result)
            rememberSound(path, *result);
        else
            forgetSound(path);
        return CompactResult::Compacted;
    }
    return compacted ? CompactResult::NotReplaced : CompactResult::CompactFailed;
}

} // namespace velkora
