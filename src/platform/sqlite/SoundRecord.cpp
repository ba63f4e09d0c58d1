/*
 * Keeps a one-line text record of a database file's stamp in a hidden file beside it. stampOf
 * reads the stamp and recordText writes it with a tag in front. knownSound compares the stored
 * text with the current stamp's text, rememberSound replaces the record atomically and forgetSound
 * deletes it.
 */
#include "platform/sqlite/SoundRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/files/AtomicFile.h"

namespace velkora {
namespace {

constexpr const char* RecordTag = "velkora-sound-database 1";

std::int64_t nanoseconds(const timespec& t)
{
    // Gives whole nanoseconds; for example, 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::string recordText(const FileStamp& s)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s %llu %llu %lld %lld %lld %lu\n", RecordTag,
                  static_cast<unsigned long long>(s.device), static_cast<unsigned long long>(s.inode),
                  static_cast<long long>(s.size), static_cast<long long>(s.modifiedNs),
                  static_cast<long long>(s.changedNs), static_cast<unsigned long>(s.changeCounter));
    return text;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::optional<FileStamp> stampOf(const std::string& path)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting; the S_ISREG test below turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    unsigned char counter[4] = {};
    // Bytes 24 to 27 of an SQLite header hold its file change counter, big-endian; a file shorter
    // than 28 bytes gets no stamp.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, counter, 4, 24) == 4;
    ::close(fd);
    if (!ok)
        return std::nullopt;
    FileStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = nanoseconds(st.st_mtim);
    stamp.changedNs = nanoseconds(st.st_ctim);
    stamp.changeCounter = static_cast<std::uint32_t>(counter[0]) << 24 | static_cast<std::uint32_t>(counter[1]) << 16 |
                          static_cast<std::uint32_t>(counter[2]) << 8 | counter[3];
    return stamp;
}

std::string soundRecordPath(const std::string& database)
{
    const std::filesystem::path path(database);
    // For example, /data/a.mdb gives /data/.a.mdb.checked, and a bare a.mdb gives .a.mdb.checked.
    const std::string name = "." + path.filename().string() + ".checked";
    return path.has_parent_path() ? (path.parent_path() / name).string() : name;
}

bool knownSound(const std::string& database)
{
    if (exists(database + "-journal") || exists(database + "-wal"))
        return false;
    const std::optional<FileStamp> stamp = stampOf(database);
    if (!stamp)
        return false;
    // The record text fits in 256 bytes, so 1024 is ample.
    const FileBytes record = readFileBytes(soundRecordPath(database), 1024);
    return record.status == FileReadStatus::Ok && record.bytes == recordText(*stamp);
}

void rememberSound(const std::string& database, const FileStamp& stamp)
{
    const std::string path = soundRecordPath(database);
    const std::string text = recordText(stamp);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        ::unlink(path.c_str()); // a link in its place is never followed into someone's file
    const FileBytes record = readFileBytes(path, 1024);
    if (record.status == FileReadStatus::Ok && record.bytes == text)
        return;
    // If the write fails, the old record is removed, so it cannot match a later stamp and the full
    // check runs.
    if (!replaceFileAtomically(path, text, 0600))
        forgetSound(database);
}

void forgetSound(const std::string& database)
{
    ::unlink(soundRecordPath(database).c_str());
}

} // namespace velkora
