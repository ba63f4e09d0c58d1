#include "platform/files/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkora {
namespace {

namespace fs = std::filesystem;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, so that a failing close (a delayed write error) is seen.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads `fd` to its end in chunks handed to `take`; false when a read or `take` fails.
template <class Take>
bool readChunks(int fd, Take take)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!take(std::string_view(buffer, static_cast<std::size_t>(n))))
            return false;
    }
}

bool syncDirectory(const fs::path& dir)
{
    FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

// Temporary files are named ".<target name>.<pid>.<sequence>.tmp".
std::string temporaryPrefix(const fs::path& target)
{
    // Built with append: GCC 12 reports a false -Wrestrict on the operator+ chain at -O3.
    std::string prefix(".");
    prefix.append(target.filename().string()).append(".");
    return prefix;
}

// What SQLite keeps beside a database file named like one of our temporary files.
constexpr std::string_view CompanionSuffixes[] = {"", "-journal", "-wal", "-shm"};

std::string_view withoutCompanionSuffix(std::string_view name)
{
    for (const std::string_view suffix : CompanionSuffixes)
        if (!suffix.empty() && name.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
    return name;
}

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer of ".<name>.<pid>.<n>.tmp" is `pid`; a name of another form has none.
std::optional<pid_t> writerOf(std::string_view name, std::string_view prefix)
{
    constexpr std::string_view suffix = ".tmp";
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() < prefix.size() + suffix.size())
        return std::nullopt;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || !allDigits(middle.substr(dot + 1)))
        return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(middle.data(), middle.data() + dot, pid);
    if (ec != std::errc() || end != middle.data() + dot || pid <= 0)
        return std::nullopt;
    return pid;
}

// "<name>.new-XXXXXX": the six random characters of mkstemp, as earlier builds named the new database.
bool isOldStyleTemporary(std::string_view name, std::string_view targetName)
{
    const std::string_view tag = ".new-";
    if (name.size() != targetName.size() + tag.size() + 6 || !name.starts_with(targetName))
        return false;
    if (name.substr(targetName.size(), tag.size()) != tag)
        return false;
    for (const char c : name.substr(targetName.size() + tag.size()))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool writerHasEnded(pid_t pid)
{
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

fs::path temporaryPathBeside(const fs::path& target)
{
    static std::atomic<unsigned> sequence{0};
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return dir / (temporaryPrefix(target) + std::to_string(::getpid()) + "." + std::to_string(sequence++) + ".tmp");
}

void removeStaleTemporaries(const fs::path& target)
{
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return;
    const std::string targetName = target.filename().string();
    const std::string prefix = temporaryPrefix(target);
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view base = withoutCompanionSuffix(entry->d_name);
        bool stale = isOldStyleTemporary(base, targetName);
        if (!stale) {
            const std::optional<pid_t> writer = writerOf(base, prefix);
            stale = writer && writerHasEnded(*writer);
        }
        if (stale)
            ::unlinkat(::dirfd(d), entry->d_name, 0); // a directory of that name stays
    }
    ::closedir(d);
}

FileBytes readFileBytes(const fs::path& file, std::size_t maxBytes)
{
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer forever. A
    // terminal never becomes our controlling one.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return {(errno == ENOENT || errno == ENOTDIR) ? FileReadStatus::Missing : FileReadStatus::Failed, {}};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return {FileReadStatus::Failed, {}};
    FileBytes result{FileReadStatus::Ok, {}};
    result.bytes.reserve(static_cast<std::size_t>(st.st_size));
    // A file that grows while it is read is cut off by the limit as well.
    if (!readChunks(fd.get(), [&result, maxBytes](std::string_view chunk) {
            result.bytes.append(chunk);
            return result.bytes.size() <= maxBytes;
        }))
        return {FileReadStatus::Failed, {}};
    return result;
}

bool replaceFileWith(const fs::path& target, std::optional<mode_t> mode, const TemporaryFiller& fill)
{
    fs::path dest = target;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            dest = std::move(resolved);
    }
    const fs::path dir = dest.has_parent_path() ? dest.parent_path() : fs::path(".");

    removeStaleTemporaries(dest);
    const fs::path temporary = temporaryPathBeside(dest);

    FileDescriptor fd(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                             mode ? *mode : 0666));
    if (!fd.valid())
        return false;

    bool ok = true;
    if (mode)
        ok = ::fchmod(fd.get(), *mode) == 0;
    else if (::stat(dest.c_str(), &st) == 0)
        ok = ::fchmod(fd.get(), st.st_mode & 07777) == 0;
    // Whatever `fill` wrote, through this descriptor or another, reaches the disk before the rename.
    ok = ok && fill(fd.get(), temporary) && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    ok = ok && ::rename(temporary.c_str(), dest.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        ::unlink((temporary.string() + "-journal").c_str());
        return false;
    }
    // The new name is in place; flushing the directory makes the rename itself survive a power cut.
    syncDirectory(dir);
    return true;
}

bool replaceFileAtomically(const fs::path& target, std::string_view content, std::optional<mode_t> mode)
{
    return replaceFileWith(target, mode, [content](int fd, const fs::path&) { return writeAll(fd, content); });
}

bool copyFileAtomically(const fs::path& source, const fs::path& target, std::optional<mode_t> mode,
                        const std::function<bool(const fs::path& copy)>& change)
{
    // Opened without waiting: a FIFO or a device in the source's place is refused, not waited on.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const auto copy = [&in](int fd) {
        // The kernel copies without a trip through user space where it can; else plain reads.
        for (;;) {
            const ssize_t n = ::copy_file_range(in.get(), nullptr, fd, nullptr, 1 << 30, 0);
            if (n == 0)
                return true;
            if (n > 0)
                continue;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
                return false;
            break;
        }
        return readChunks(in.get(), [fd](std::string_view chunk) { return writeAll(fd, chunk); });
    };
    return replaceFileWith(target, mode ? *mode : st.st_mode & 07777, [&copy, &change](int fd, const fs::path& temporary) {
        return copy(fd) && (!change || change(temporary));
    });
}

bool removeFileDurably(const fs::path& file)
{
    if (::unlink(file.c_str()) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    syncDirectory(file.has_parent_path() ? file.parent_path() : fs::path("."));
    return true;
}

bool createDirectories(const fs::path& dir, mode_t mode)
{
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (dir.has_parent_path() && dir.parent_path() != dir && !createDirectories(dir.parent_path(), mode))
        return false;
    if (::mkdir(dir.c_str(), mode) == 0)
        return true;
    return errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace velkora
