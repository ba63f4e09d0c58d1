#pragma once
// Whole-file reads and crash-safe whole-file replacement.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace velkora {

enum class FileReadStatus { Ok, Missing, Failed };

struct FileBytes {
    FileReadStatus status = FileReadStatus::Missing;
    std::string bytes; // the whole file when status is Ok
};

// The small files of the program (settings, password record) are far below this.
inline constexpr std::size_t SmallFileLimit = 1024 * 1024;

// Missing: the file (or a directory on its way) does not exist. Failed: it exists but could not be
// read: for lack of permission, because it is no regular file (a directory, a FIFO, a device; none
// is waited on) or because it holds more than `maxBytes`.
FileBytes readFileBytes(const std::filesystem::path& file, std::size_t maxBytes = SmallFileLimit);

// Replaces `target` by a file holding exactly `content`, so that at every moment, a crash or a
// kill included, `target` is either the complete old file or the complete new one. The bytes go
// to a temporary file in the same directory, are flushed to disk, and the temporary file is
// renamed over the target; then the directory is flushed. The new file gets `mode` when given,
// else the old file's permission bits, else those of a new file (0666 less the umask). When
// `target` is a symbolic link, the file it points to is replaced. Temporary files left behind by
// a writer that died (its process no longer exists) are deleted on the way. False, with the
// target untouched and no temporary file left, when any step fails.
bool replaceFileAtomically(const std::filesystem::path& target, std::string_view content,
                           std::optional<mode_t> mode = std::nullopt);

// The general form of the replacement above: `fill` gets an empty temporary file beside the target,
// open for reading and writing, and its path, and makes it the new file (through the descriptor or
// by opening the path itself); false when it could not. The file is then flushed to disk and
// renamed over the target; on any failure the temporary file is deleted and the target untouched.
using TemporaryFiller = std::function<bool(int fd, const std::filesystem::path& temporary)>;
bool replaceFileWith(const std::filesystem::path& target, std::optional<mode_t> mode, const TemporaryFiller& fill);

// Replaces `target` by a copy of the regular file `source`, as replaceFileAtomically does: the
// target is the old file or the complete copy at every moment. The copy gets `mode` when given,
// else it keeps the source's mode. `change`, when given, gets the path of the complete copy before
// it takes the target's place and may change the file there; false from it gives up, leaving the
// target untouched.
bool copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target,
                        std::optional<mode_t> mode = std::nullopt,
                        const std::function<bool(const std::filesystem::path& copy)>& change = {});

// Deletes a file and flushes its directory; deleting a missing file succeeds.
bool removeFileDurably(const std::filesystem::path& file);

// A fresh name for a temporary file beside `target`, in the one form every writer of ours uses:
// ".<target name>.<pid>.<n>.tmp", so that removeStaleTemporaries knows whose it is.
std::filesystem::path temporaryPathBeside(const std::filesystem::path& target);

// Deletes the temporary files beside `target` that a writer killed part-way left behind: names
// made by temporaryPathBeside whose process no longer exists, "<target name>.new-XXXXXX" files of
// earlier builds, and SQLite's "-journal", "-wal" and "-shm" files of either. Files of a writer
// that still runs, and every other name, are left alone. Failures are silent.
void removeStaleTemporaries(const std::filesystem::path& target);

// Creates `dir` and every missing parent with `mode`; true when `dir` is a directory afterwards.
bool createDirectories(const std::filesystem::path& dir, mode_t mode);

} // namespace velkora
