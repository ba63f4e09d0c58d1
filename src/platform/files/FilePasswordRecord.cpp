#include "platform/files/FilePasswordRecord.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "carddata/Text.h"
#include "platform/files/AtomicFile.h"

namespace velkora {

namespace fs = std::filesystem;

FilePasswordRecord::FilePasswordRecord(fs::path file) : file_(std::move(file)) {}

PasswordRecordText FilePasswordRecord::read() const
{
    FileBytes contents = readFileBytes(file_);
    if (contents.status == FileReadStatus::Missing)
        return PasswordRecordText::absent();
    if (contents.status != FileReadStatus::Ok)
        return PasswordRecordText::unreadable();
    // The text ends at its terminating zero, as a stored string value does. Anything but zeros
    // after it is no terminator but damage, and is handed on whole so that it is judged as such
    // (a damaged file starting with a zero must not read as "no password").
    const std::size_t zero = contents.bytes.find('\0');
    if (zero != std::string::npos && contents.bytes.find_first_not_of('\0', zero) == std::string::npos)
        contents.bytes.resize(zero);
    return PasswordRecordText::present(std::move(contents.bytes));
}

bool FilePasswordRecord::write(std::string_view digest)
{
    if (file_.has_parent_path() && !createDirectories(file_.parent_path(), 0700))
        return false;
    return replaceFileAtomically(file_, digest, 0600);
}

bool FilePasswordRecord::remove()
{
    return removeFileDurably(file_);
}

std::string FilePasswordRecord::location() const
{
    return utf8ToGb(file_.string());
}

fs::path defaultPasswordRecordFile()
{
    fs::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        fs::path homeDir;
        if (home != nullptr && home[0] != '\0') {
            homeDir = home;
        } else {
            passwd entry{};
            passwd* found = nullptr;
            std::vector<char> buffer(16384);
            if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
                homeDir = found->pw_dir;
        }
        base = homeDir / ".config";
    }
    return base / "tamrel studio" / "vlkr" / "pw";
}

} // namespace velkora
