#pragma once
// What a card database file was when the program last knew it to be sound: the file's identity,
// size, modification and change times and SQLite's file change counter, kept in a small file
// beside it (".tamcard1.mdb.checked"). A database whose file still matches its record was last
// written by the program itself and closed cleanly, so it needs no full check of every page when it
// is opened again. Anything that touched the file since (another program, a copy, an editor, a
// crash in the middle of a save) changes its change time, and the full check runs.
//
// The record is a hint, never a trust in the file's content: a record that is missing, damaged or
// for another file only means that the full check runs.

#include <cstdint>
#include <optional>
#include <string>

namespace velkora {

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;   // the inode's change time: no program can set it back
    std::uint32_t changeCounter = 0; // SQLite's, in the file's header
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at `path` (links followed); nothing when there is none.
std::optional<FileStamp> stampOf(const std::string& path);

// The record's place: ".<name>.checked" beside the database.
std::string soundRecordPath(const std::string& database);

// True when the database matches its record and nothing of an unfinished save or of another
// program's write-ahead log lies beside it.
bool knownSound(const std::string& database);

// Records `stamp` as the sound state of the database (written only when it differs from the
// record there); forgetSound removes the record. Failures are silent: they only cost a full check.
void rememberSound(const std::string& database, const FileStamp& stamp);
void forgetSound(const std::string& database);

} // namespace velkora
