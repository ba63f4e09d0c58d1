/*
 * Keeps small files in a per-user directory that no other user can write into. It prefers
 * XDG_RUNTIME_DIR and falls back to creating a "velkora-<uid>" folder under the temporary
 * directory. Every write goes to a randomly named temporary beside the target and is then renamed
 * over it. Neither writes nor reads follow a link at the final name. TempDescriptionFile looks up
 * the directory again on each call and uses the fixed name "mbupdate.ini".
 */
#include "platform/files/PrivateTempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

namespace velkora {
namespace fs = std::filesystem;
namespace {

// A directory (not a link) of this user's that nobody else may write into.
bool isOwnPrivateDirectory(const fs::path& dir)
{
    struct stat st {};
    // lstat makes a link count as no directory, and a group- or other-writable directory is
    // refused even if this user owns it.
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::optional<fs::path> privateTempDirectory()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        if (isOwnPrivateDirectory(runtime))
            return fs::path(runtime);
    }
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty())
        temp = "/tmp";
    const fs::path own = temp / ("velkora-" + std::to_string(::geteuid()));
    // EEXIST is accepted, because the check below decides whether an existing entry may be used.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // A folder planted under this name by someone else, or a link, fails this check and gives no
    // directory.
    if (!isOwnPrivateDirectory(own))
        return std::nullopt;
    return own;
}

bool writePrivateFile(const fs::path& file, std::string_view bytes)
{
    std::random_device random;
    // A name starting with a dot and ending in a random number. O_EXCL below makes a clash fail
    // instead of reusing another file.
    const fs::path temporary = file.parent_path() / ("." + file.filename().string() + "." + std::to_string(random()));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    // close can report a deferred write error, so its result counts too. The rename happens only
    // after everything was written.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

std::optional<std::string> readPrivateFile(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 is end of file; a read error discards what was read so far.
        if (n <= 0) {
            ::close(fd);
            if (n < 0)
                return std::nullopt;
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

bool TempDescriptionFile::write(std::string_view bytes)
{
    const std::optional<fs::path> dir = privateTempDirectory();
    return dir && writePrivateFile(*dir / "mbupdate.ini", bytes);
}

std::optional<std::string> TempDescriptionFile::read() const
{
    const std::optional<fs::path> dir = privateTempDirectory();
    if (!dir)
        return std::nullopt;
    return readPrivateFile(*dir / "mbupdate.ini");
}

} // namespace velkora
