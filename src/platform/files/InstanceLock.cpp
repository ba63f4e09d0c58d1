#include "platform/files/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/files/AtomicFile.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;

constexpr const char* LockName = "jzyqfhdslinbc";

enum class Outcome { Locked, HeldElsewhere, Unusable };

// Close-on-exec: a program started from here (the browser, the help viewer) must not keep the
// lock alive after this process has ended. No-follow: a link planted in a shared temporary
// directory must not make us create or lock another file.
int openLockFile(const fs::path& file)
{
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ENOENT && file.has_parent_path() && createDirectories(file.parent_path(), 0700))
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return fd;
}

Outcome tryLock(const fs::path& file, int& fdOut)
{
    const int fd = openLockFile(file);
    if (fd < 0)
        return Outcome::Unusable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        // Not our own plain file (someone else's, in a shared directory): it proves nothing
        // about our instances and must not let another user keep us from starting.
        ::close(fd);
        return Outcome::Unusable;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        return taken ? Outcome::HeldElsewhere : Outcome::Unusable;
    }
    fdOut = fd;
    return Outcome::Locked;
}

} // namespace

InstanceLock::InstanceLock(std::vector<fs::path> candidates) : candidates_(std::move(candidates)) {}

InstanceLock::InstanceLock(fs::path lockFile) : InstanceLock(std::vector<fs::path>{std::move(lockFile)}) {}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the last descriptor releases the lock
}

bool InstanceLock::acquire()
{
    if (fd_ >= 0)
        return true;
    for (const fs::path& candidate : candidates_) {
        switch (tryLock(candidate, fd_)) {
        case Outcome::Locked:
            file_ = candidate;
            return true;
        case Outcome::HeldElsewhere:
            return false;
        case Outcome::Unusable:
            break;
        }
    }
    return true;
}

std::vector<fs::path> defaultInstanceLockFiles()
{
    std::vector<fs::path> files;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        std::error_code ec;
        if (fs::is_directory(runtime, ec))
            files.push_back(fs::path(runtime) / (std::string(LockName) + ".lock"));
    }
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty())
        temp = "/tmp";
    files.push_back(temp / (std::string(LockName) + "-" + std::to_string(::geteuid()) + ".lock"));

    fs::path cache;
    if (const char* xdgCache = std::getenv("XDG_CACHE_HOME"); xdgCache != nullptr && xdgCache[0] == '/')
        cache = xdgCache;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        cache = fs::path(home) / ".cache";
    if (!cache.empty())
        files.push_back(cache / "velkora" / (std::string(LockName) + ".lock"));
    return files;
}

fs::path runFolderLockFile(const fs::path& runDir)
{
    return runDir / ".tamcard1.mdb.lock";
}

} // namespace velkora
