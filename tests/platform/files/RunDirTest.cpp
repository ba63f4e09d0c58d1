#include "platform/files/RunDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "carddata/Text.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

constexpr uid_t Nobody = 65534;

// `check` run in a child process: as the user "nobody" when this test runs as root (for whom every
// permission would be granted), else as this user. The child's answer, or no value when it could
// not become that user.
std::optional<bool> inChildAsUnprivilegedUser(const std::function<bool()>& check)
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

// The test program itself is "platform_files" in its build directory.
TEST(RunDir, IsTheExecutablesDirectoryWhereverTheProcessStands)
{
    const fs::path before = fs::current_path();
    TempDir elsewhere;
    fs::current_path(elsewhere.path());
    const std::string dir = runDir();
    fs::current_path(before);

    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_NE(dir.back(), '/');
    EXPECT_TRUE(fs::equivalent(dir + "/platform_files", "/proc/self/exe"));
}

struct ModeCase {
    const char* name;
    std::string programDir;
    bool writable;
    bool packageLayout;
    std::string dataHome;
    RunMode mode;
    std::string dataDir;
    std::string helpDir;
    bool problem;
};

TEST(RunFolders, DecidedByTheProgramsFolder)
{
    const ModeCase cases[] = {
        // A folder the user may write: everything beside the program, as it always was.
        {"copied writable folder", "/home/ann/velkora", true, false, "/home/ann/.local/share", RunMode::Portable,
         "/home/ann/velkora", "/home/ann/velkora", false},
        {"run folder of make run", "/home/ann/.local/share/velkora", true, false, "/home/ann/.local/share",
         RunMode::Portable, "/home/ann/.local/share/velkora", "/home/ann/.local/share/velkora", false},
        // The package: the files in the user's data folder, the help where the package put it.
        {"installed package", "/usr/bin", false, true, "/home/ann/.local/share", RunMode::Installed,
         "/home/ann/.local/share/velkora", "/usr/share/velkora", false},
        {"XDG_DATA_HOME elsewhere", "/usr/bin", false, true, "/data/ann/", RunMode::Installed, "/data/ann/velkora",
         "/usr/share/velkora", false},
        // Root may write /usr/bin, and still no card file goes there.
        {"package run by root", "/usr/bin", true, true, "/root/.local/share", RunMode::Installed,
         "/root/.local/share/velkora", "/usr/share/velkora", false},
        {"other prefix", "/opt/tools/bin", false, true, "/home/ann/.local/share", RunMode::Installed,
         "/home/ann/.local/share/velkora", "/opt/tools/share/velkora", false},
        // A read-only copy of a run folder: its help beside it.
        {"read-only folder", "/opt/velkora", false, false, "/home/ann/.local/share", RunMode::Installed,
         "/home/ann/.local/share/velkora", "/opt/velkora", false},
        // Nowhere to keep the cards: said at the start, nothing written into the program's folder.
        {"no home", "/usr/bin", false, true, "", RunMode::Installed, "/usr/bin", "/usr/share/velkora", true},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunFolders folders = decideRunFolders(c.programDir, c.writable, c.packageLayout, c.dataHome);
        EXPECT_EQ(folders.mode, c.mode);
        EXPECT_EQ(folders.dataDir, c.dataDir);
        EXPECT_EQ(folders.helpDir, c.helpDir);
        EXPECT_EQ(!folders.problem.empty(), c.problem) << gbToUtf8(folders.problem);
    }
}

// The test program's own folder, the build tree, is writable: it runs portable.
TEST(RunFolders, AProgramInAWritableFolderKeepsEverythingBesideItself)
{
    const RunFolders folders = chooseRunFolders();
    EXPECT_EQ(folders.mode, RunMode::Portable);
    EXPECT_EQ(folders.dataDir, runDir());
    EXPECT_EQ(folders.helpDir, runDir());
    EXPECT_TRUE(folders.problem.empty());
}

TEST(RunFolders, PackageLayoutIsABinFolderBesideTheProgramsData)
{
    const struct {
        const char* name;
        const char* programDir;
        std::function<void(const fs::path& prefix)> lay;
        bool layout;
    } cases[] = {
        {"bin beside share/velkora", "bin", [](const fs::path& p) { fs::create_directories(p / "share/velkora"); },
         true},
        {"bin without share/velkora", "bin", [](const fs::path& p) { fs::create_directories(p / "share/other"); },
         false},
        {"share/velkora is a file", "bin",
         [](const fs::path& p) {
             fs::create_directories(p / "share");
             testing::writeBytes(p / "share/velkora", "");
         },
         false},
        {"not a bin folder", "velkora", [](const fs::path& p) { fs::create_directories(p / "share/velkora"); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir prefix;
        fs::create_directories(prefix / c.programDir);
        c.lay(prefix.path());
        EXPECT_EQ(isPackageLayout((prefix / c.programDir).string()), c.layout);
    }
}

TEST(RunFolders, WritableMeansThisUserMayCreateFilesThere)
{
    TempDir dir;
    EXPECT_TRUE(folderWritable(dir.path().string()));
    EXPECT_FALSE(folderWritable((dir / "missing").string()));

    // A folder of the system's, as an unprivileged user sees it.
    fs::create_directories(dir / "system");
    ASSERT_EQ(::chmod((dir / "system").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod((dir / "system").c_str(), 0555), 0);
    }
    const std::string system = (dir / "system").string();
    const std::optional<bool> writable = inChildAsUnprivilegedUser([&system] { return folderWritable(system); });
    ::chmod((dir / "system").c_str(), 0755);
    ASSERT_TRUE(writable.has_value()) << "could not act as an unprivileged user";
    EXPECT_FALSE(*writable);
}

TEST(RunFolders, UserDataHomeFollowsTheXdgRules)
{
    std::string accountHome;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir[0] == '/')
        accountHome = entry->pw_dir;
    const struct {
        const char* name;
        const char* xdgDataHome;
        const char* home;
        std::string expected;
    } cases[] = {
        {"XDG_DATA_HOME", "/data/ann", "/home/ann", "/data/ann"},
        {"trailing slash", "/data/ann/", "/home/ann", "/data/ann"},
        {"relative XDG_DATA_HOME is ignored", "data", "/home/ann", "/home/ann/.local/share"},
        {"empty XDG_DATA_HOME is ignored", "", "/home/ann", "/home/ann/.local/share"},
        {"no XDG_DATA_HOME", nullptr, "/home/ann", "/home/ann/.local/share"},
        {"no HOME: the account's home", nullptr, nullptr, accountHome.empty() ? "" : accountHome + "/.local/share"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(userDataHome(), c.expected);
    }
}

TEST(RunFolders, DataFolderIsMadeTheUsersAlone)
{
    // Missing, with missing folders above it: all made 0700.
    {
        TempDir home;
        const fs::path dir = home / "fresh/.local/share/velkora";
        EXPECT_EQ(prepareDataFolder(dir.string()), "");
        EXPECT_TRUE(fs::is_directory(dir));
        EXPECT_EQ(testing::permissions(dir), 0700u);
        EXPECT_EQ(testing::permissions(home / "fresh/.local/share"), 0700u);
    }
    // An existing folder open to others (the run folder of `make run`) is closed, its files kept.
    {
        TempDir home;
        const fs::path dir = home / "velkora";
        fs::create_directories(dir);
        testing::writeBytes(dir / "tamcard1.mdb", "cards");
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        EXPECT_EQ(prepareDataFolder(dir.string()), "");
        EXPECT_EQ(testing::permissions(dir), 0700u);
        EXPECT_EQ(testing::readBytes(dir / "tamcard1.mdb"), "cards");
    }
    // A file where the folder should be: the problem names the folder.
    {
        TempDir home;
        testing::writeBytes(home / "velkora", "");
        const std::string problem = gbToUtf8(prepareDataFolder((home / "velkora").string()));
        EXPECT_THAT(problem, ::testing::HasSubstr("无法建立"));
        EXPECT_THAT(problem, ::testing::HasSubstr((home / "velkora").string()));
    }
}

TEST(RunFolders, AnotherUsersDataFolderIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    TempDir home;
    const fs::path dir = home / "velkora";
    fs::create_directories(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(::chown(dir.c_str(), Nobody, Nobody), 0);
    const std::string problem = gbToUtf8(prepareDataFolder(dir.string()));
    EXPECT_THAT(problem, ::testing::HasSubstr("其他用户"));
    EXPECT_THAT(problem, ::testing::HasSubstr(dir.string()));
    EXPECT_EQ(testing::permissions(dir), 0777u) << "another user's folder is left as it is";
}

} // namespace
} // namespace velkora
