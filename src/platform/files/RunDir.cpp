#include "platform/files/RunDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "carddata/Text.h"
#include "platform/files/AtomicFile.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;

bool isAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string withoutTrailingSlashes(std::string dir)
{
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// The installation prefix of a program in "<prefix>/bin": "/usr" for "/usr/bin".
std::string prefixOf(const std::string& programDir)
{
    return fs::path(programDir).parent_path().string();
}

} // namespace

std::string runDir()
{
    std::string exe(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
        if (n < 0)
            return ".";
        if (static_cast<std::size_t>(n) < exe.size()) {
            exe.resize(static_cast<std::size_t>(n));
            break;
        }
        exe.resize(exe.size() * 2);
    }
    // A replaced or deleted executable reads as "<path> (deleted)"; only its file name changes.
    return withoutTrailingSlashes(fs::path(exe).parent_path().string());
}

RunFolders decideRunFolders(const std::string& programDir, bool programDirWritable, bool packageLayout,
                            const std::string& dataHome)
{
    RunFolders folders;
    if (programDirWritable && !packageLayout) {
        folders.mode = RunMode::Portable;
        folders.dataDir = programDir;
        folders.helpDir = programDir;
        return folders;
    }
    folders.mode = RunMode::Installed;
    // A program that is not laid out as the package lays it out (a read-only copy of the run
    // folder, say) has its help beside itself.
    folders.helpDir = packageLayout ? prefixOf(programDir) + "/share/velkora" : programDir;
    if (dataHome.empty()) {
        folders.dataDir = programDir;
        folders.problem = VK_TEXT("程序所在的文件夹不能写入，也找不到存放数据的个人文件夹（没有 HOME）：") +
                          utf8ToGb(programDir);
        return folders;
    }
    folders.dataDir = withoutTrailingSlashes(dataHome) + "/velkora";
    return folders;
}

bool folderWritable(const std::string& dir)
{
    // The effective user, as every file the program makes is made by it.
    return ::faccessat(AT_FDCWD, dir.empty() ? "/" : dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool isPackageLayout(const std::string& programDir)
{
    if (fs::path(programDir).filename() != "bin")
        return false;
    struct stat st {};
    const std::string data = prefixOf(programDir) + "/share/velkora";
    return ::stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string userDataHome()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); isAbsolute(xdg))
        return withoutTrailingSlashes(xdg);
    std::string home;
    if (const char* env = std::getenv("HOME"); isAbsolute(env)) {
        home = env;
    } else {
        // Started without HOME (from a service, say): the account's own home folder.
        std::string buffer(16384, '\0');
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            isAbsolute(found->pw_dir))
            home = found->pw_dir;
    }
    home = withoutTrailingSlashes(home);
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string prepareDataFolder(const std::string& dir)
{
    const std::string shownDir = utf8ToGb(dir);
    struct stat st {};
    if (!createDirectories(dir, 0700) || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return VK_TEXT("无法建立存放数据的文件夹：") + shownDir;
    // Another user's folder (a data home in a shared place) would give that user the cards.
    if (st.st_uid != ::geteuid())
        return VK_TEXT("存放数据的文件夹属于其他用户，不能存放你的密保卡：") + shownDir;
    // The cards are the user's alone, whatever made the folder before.
    if ((st.st_mode & 0777) != 0700)
        (void)::chmod(dir.c_str(), 0700);
    if (!folderWritable(dir))
        return VK_TEXT("存放数据的文件夹不能写入：") + shownDir;
    return {};
}

RunFolders chooseRunFolders()
{
    const std::string programDir = runDir();
    RunFolders folders =
        decideRunFolders(programDir, folderWritable(programDir), isPackageLayout(programDir), userDataHome());
    if (folders.mode == RunMode::Installed && folders.problem.empty())
        folders.problem = prepareDataFolder(folders.dataDir);
    return folders;
}

} // namespace velkora
