#include "platform/sqlite/SqliteDatabaseFiles.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/files/AtomicFile.h"
#include "platform/sqlite/SqliteConnection.h"

namespace velkora {

std::int64_t SqliteDatabaseFiles::fileSize(const std::string& path) const
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

bool SqliteDatabaseFiles::copyFile(const std::string& from, const std::string& to)
{
    return copyFileAtomically(from, to);
}

bool SqliteDatabaseFiles::removeFile(const std::string& path)
{
    return removeFileDurably(path);
}

bool SqliteDatabaseFiles::isCardDatabase(const std::string& path)
{
    // Checked as the store checks its database (both tables with all their columns, every page
    // sound), but only read: the backup is left exactly as it was.
    return SqliteConnection::isReadableCardDatabase(path);
}

CompactResult SqliteDatabaseFiles::compactStoreFile(const std::string& path)
{
    // The source is only read; a file that is not there is not created.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return CompactResult::EngineFailed;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

    bool compacted = false;
    const bool replaced = replaceFileWith(path, std::nullopt, [db, &compacted](int, const std::filesystem::path& temporary) {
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
        return compacted;
    });
    sqlite3_close(db);
    if (replaced)
        return CompactResult::Compacted;
    return compacted ? CompactResult::NotReplaced : CompactResult::CompactFailed;
}

} // namespace velkora
