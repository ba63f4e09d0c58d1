#include "platform/files/AtomicFile.h"

#include <atomic>
#include <cerrno>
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

// Temporary files are named ".<target name>.<pid>.<sequence>.tmp" (and SQLite's journal of one
// ".<target name>.<pid>.<sequence>.tmp-journal").
std::string temporaryPrefix(const fs::path& target)
{
    // Built with append: GCC 12 reports a false -Wrestrict on the operator+ chain at -O3.
    std::string prefix(".");
    prefix.append(target.filename().string()).append(".");
    return prefix;
}

// Deletes the temporary files of `target` whose writing process has ended.
void removeStaleTemporaries(const fs::path& dir, const fs::path& target)
{
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return;
    const std::string prefix = temporaryPrefix(target);
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view name = entry->d_name;
        // The temporary file, and the rollback journal SQLite may keep beside it while it fills it.
        const std::string_view suffix = name.ends_with(".tmp-journal") ? ".tmp-journal" : ".tmp";
        if (!name.starts_with(prefix) || !name.ends_with(suffix))
            continue;
        const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        pid_t pid = 0;
        const auto [end, ec] = std::from_chars(middle.data(), middle.data() + middle.size(), pid);
        if (ec != std::errc() || end == middle.data() + middle.size() || *end != '.' || pid <= 0)
            continue;
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        ::unlinkat(::dirfd(d), entry->d_name, 0);
    }
    ::closedir(d);
}

} // namespace

FileBytes readFileBytes(const fs::path& file)
{
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return {(errno == ENOENT || errno == ENOTDIR) ? FileReadStatus::Missing : FileReadStatus::Failed, {}};
    FileBytes result{FileReadStatus::Ok, {}};
    if (!readChunks(fd.get(), [&result](std::string_view chunk) {
            result.bytes.append(chunk);
            return true;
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

    removeStaleTemporaries(dir, dest);

    static std::atomic<unsigned> sequence{0};
    const fs::path temporary =
        dir / (temporaryPrefix(dest) + std::to_string(::getpid()) + "." + std::to_string(sequence++) + ".tmp");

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

bool copyFileAtomically(const fs::path& source, const fs::path& target)
{
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return replaceFileWith(target, st.st_mode & 07777, [&in](int fd, const fs::path&) {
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
    });
}

bool removeFileDurably(const fs::path& file)
{
    if (::unlink(file.c_str()) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    syncDirectory(file.has_parent_path() ? file.parent_path() : fs::path("."));
    return true;
}

void removeStaleTemporaries(const fs::path& target)
{
    removeStaleTemporaries(target.has_parent_path() ? target.parent_path() : fs::path("."), target);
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
