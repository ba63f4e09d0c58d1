#pragma once
// The maintenance window's file operations on the real file system, with compaction by SQLite's
// VACUUM INTO. Every replacement of the database or its backup writes a complete copy beside the
// target, flushes it to disk and renames it over the target, readable by its owner only. A restore
// or a compaction checks the cards once: the database they leave is remembered as sound.

#include <optional>
#include <utility>

#include "carddata/CardSealing.h"
#include "maintenance/DatabaseMaintenance.h"
#include "platform/sqlite/SoundRecord.h"

namespace velkora {

class SqliteDatabaseFiles final : public DatabaseFiles, public DatabaseCopies {
public:
    std::int64_t fileSize(const std::string& path) const override;
    bool copyFile(const std::string& from, const std::string& to) override;
    bool removeFile(const std::string& path) override;
    bool isCardDatabase(const std::string& path) override;
    CompactResult compactStoreFile(const std::string& path) override;

    // A changed copy is changed through a read-write connection of its own to the copy, which is
    // closed before the copy is renamed over its target.
    std::unique_ptr<SqlConnection> openForReading(const std::string& path) override;
    bool replaceWithChangedCopy(const std::string& from, const std::string& to,
                                const std::function<bool(SqlConnection&)>& change) override;

private:
    // The file the last isCardDatabase found sound, as it was then.
    std::optional<std::pair<std::string, FileStamp>> checked_;
};

} // namespace velkora
