/*
 * Tests InstanceLock, a lock file that only one holder at a time can take so that a second program
 * instance is refused, and InstanceLocks, which takes several locks together. acquire() says
 * whether the program may start, and held() says whether a lock is really held. An unusable lock
 * file lets the program start without holding anything, while a list of candidate files falls back
 * to the next usable one. Child processes made with fork or posix_spawnp show that the lock ends
 * when its holder dies and is not kept by programs the holder starts.
 */
#include "platform/files/InstanceLock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

// The process environment, handed to posix_spawnp so the spawned program inherits it.
extern char** environ;

namespace velkora {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// A child process that takes the lock, reports whether it got it, and then waits to be killed.
class LockingChild {
public:
    explicit LockingChild(const std::filesystem::path& file)
    {
        // The pipe carries one byte from the child, '1' if it got the lock; the constructor blocks
        // on reading it, so the lock is settled before the constructor returns.
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            InstanceLock lock(file);
            const char got = lock.acquire() && lock.held() ? '1' : '0';
            (void)!::write(fds[1], &got, 1);
            // The child never returns into the test framework; it holds the lock until it is
            // killed.
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        char got = '0';
        // Because the parent has closed its write end, a child that dies before writing makes read
        // return 0, which counts as not getting the lock.
        gotLock_ = ::read(fds[0], &got, 1) == 1 && got == '1';
        ::close(fds[0]);
    }
    ~LockingChild() { killNow(); }

    bool gotLock() const { return gotLock_; }
    // Ends the child the hard way: nothing of its own runs on the way out.
    void killNow()
    {
        // Reset to -1 after the kill, so calling it again, or the destructor after an explicit
        // kill, does nothing.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool gotLock_ = false;
};

TEST(InstanceLock, OnlyOneHolderAtATime)
{
    TempDir dir;
    const auto file = dir / "jzyqfhdslinbc.lock";
    // Wrapped in optional so the holder can be destroyed mid-test with reset().
    std::optional<InstanceLock> first(std::in_place, file);
    ASSERT_TRUE(first->acquire());
    EXPECT_TRUE(first->held());
    EXPECT_TRUE(first->acquire()) << "asking again keeps the lock";

    InstanceLock second(file);
    // A second object in the same process is refused too.
    EXPECT_FALSE(second.acquire());
    EXPECT_FALSE(second.held());

    // Destroying the holder releases the lock.
    first.reset();
    EXPECT_TRUE(second.acquire()) << "the lock is free once its holder is gone";
    EXPECT_TRUE(second.held());
}

TEST(InstanceLock, AnotherProcessBlocksUntilItIsKilled)
{
    TempDir dir;
    const auto file = dir / "jzyqfhdslinbc.lock";
    LockingChild child(file);
    ASSERT_TRUE(child.gotLock());

    EXPECT_FALSE(InstanceLock(file).acquire());
    // SIGKILL runs none of the child's own code, so the lock must end with the process alone.
    child.killNow();
    EXPECT_TRUE(InstanceLock(file).acquire()) << "a killed instance must not block the next start";
}

TEST(InstanceLock, ProgramsStartedByTheHolderDoNotKeepIt)
{
    TempDir dir;
    const auto file = dir / "jzyqfhdslinbc.lock";
    std::optional<InstanceLock> lock(std::in_place, file);
    ASSERT_TRUE(lock->acquire());

    // A program launched while the lock is held (a browser, say) outlives it.
    pid_t sleeper = 0;
    const char* argv[] = {"sleep", "30", nullptr};
    // The sleeper is spawned while the lock is held and is still running after the release, so it
    // must not have kept the lock alive.
    ASSERT_EQ(::posix_spawnp(&sleeper, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    lock.reset();

    EXPECT_TRUE(InstanceLock(file).acquire());
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

TEST(InstanceLock, PlantedLinkIsNeitherFollowedNorAllowedToBlock)
{
    TempDir dir;
    const auto file = dir / "jzyqfhdslinbc.lock";
    const auto target = dir / "victim";
    // The link points at a file that does not exist.
    std::filesystem::create_symlink(target, file);

    InstanceLock lock(file);
    // The program may start, yet nothing is held and the link's target is not created.
    EXPECT_TRUE(lock.acquire());
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(InstanceLock, UnusableLockFileLetsTheProgramStart)
{
    TempDir dir;
    testing::writeBytes(dir / "a file", "");
    // The lock's path runs through a regular file, so its folder can never be made.
    InstanceLock lock(dir / "a file" / "jzyqfhdslinbc.lock");
    EXPECT_TRUE(lock.acquire());
    EXPECT_FALSE(lock.held());
}

// When the preferred lock file cannot be used (no runtime folder, a link or another user's file
// planted in the shared temporary folder), the next one of this user's own is the lock: a second
// start must still be refused.
TEST(InstanceLock, FallsBackPastUnusableFilesAndStillAllowsOnlyOne)
{
    const struct {
        const char* name;
        void (*spoil)(const std::filesystem::path& file);
    } cases[] = {
        {"folder cannot be made", [](const std::filesystem::path& f) { testing::writeBytes(f.parent_path(), ""); }},
        {"planted link",
         [](const std::filesystem::path& f) {
             std::filesystem::create_directories(f.parent_path());
             std::filesystem::create_symlink("/dev/null", f);
         }},
        {"another user's file",
         [](const std::filesystem::path& f) {
             std::filesystem::create_directories(f.parent_path());
             testing::writeBytes(f, "");
             ::chmod(f.c_str(), 0666);
             if (::chown(f.c_str(), 65534, 65534) != 0)
                 throw std::runtime_error("chown failed");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "another user's file" && ::geteuid() != 0)
            continue; // only root can give a file away
        TempDir dir;
        // The first candidate is spoiled, and the second one, in a folder not yet made, should
        // become the lock.
        const std::vector<std::filesystem::path> candidates = {dir / "shared" / "jzyqfhdslinbc.lock",
                                                               dir / "home" / "velkora" / "jzyqfhdslinbc.lock"};
        c.spoil(candidates[0]);

        InstanceLock first(candidates);
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(first.held());
        EXPECT_EQ(first.lockFile(), candidates[1]);
        // The fallback's folder is created with mode 0700.
        EXPECT_EQ(testing::permissions(candidates[1].parent_path()), 0700u) << "a folder of the user's own";

        // A second object with the same candidate list reaches the same fallback and is refused.
        InstanceLock second(candidates);
        EXPECT_FALSE(second.acquire()) << "the second start is refused";
    }
}

// Two starts that do not see the same per-user lock (started with another XDG_RUNTIME_DIR) still
// meet at the lock beside the database.
TEST(InstanceLocks, RunFolderLockKeepsASecondInstanceOutOfTheSameFolder)
{
    TempDir runtimeA;
    TempDir runtimeB;
    TempDir runFolder;
    InstanceLock userA(runtimeA / "jzyqfhdslinbc.lock");
    InstanceLock folderA(runFolderLockFile(runFolder.path()));
    // Each start takes a per-user lock and a run-folder lock; the two starts have different
    // per-user locks, so only the run-folder lock, derived from the same folder by
    // runFolderLockFile, keeps the second one out.
    InstanceLocks first({&userA, &folderA});
    ASSERT_TRUE(first.acquire());

    InstanceLock userB(runtimeB / "jzyqfhdslinbc.lock");
    InstanceLock folderB(runFolderLockFile(runFolder.path()));
    InstanceLocks second({&userB, &folderB});
    EXPECT_FALSE(second.acquire());

    TempDir runtimeC;
    TempDir otherFolder;
    InstanceLock folderC(runFolderLockFile(otherFolder.path()));
    InstanceLock userC(runtimeC / "jzyqfhdslinbc.lock");
    EXPECT_TRUE(InstanceLocks({&userC, &folderC}).acquire()) << "another run folder, another user lock";
}

TEST(DefaultInstanceLockFiles, ArePerUserAndEndInTheHome)
{
    TempDir runtime;
    TempDir temp;
    TempDir home;
    ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
    ScopedEnv homeDir("HOME", home.path().c_str());
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    // The per-user lock in TMPDIR carries the effective user id in its name.
    const auto perUser = temp / ("jzyqfhdslinbc-" + std::to_string(::geteuid()) + ".lock");
    // With XDG_CACHE_HOME unset, the last candidate lives under HOME/.cache.
    const auto inHome = home / ".cache" / "velkora" / "jzyqfhdslinbc.lock";
    using Files = std::vector<std::filesystem::path>;
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
        // A usable XDG_RUNTIME_DIR comes first in the list.
        EXPECT_EQ(defaultInstanceLockFiles(), (Files{runtime / "jzyqfhdslinbc.lock", perUser, inHome}));
    }
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir", "/no/such/dir"}) {
        ScopedEnv xdg("XDG_RUNTIME_DIR", unusable);
        // An unusable runtime folder is dropped from the list, not replaced.
        EXPECT_EQ(defaultInstanceLockFiles(), (Files{perUser, inHome})) << (unusable ? unusable : "(unset)");
    }
    ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv ownCache("XDG_CACHE_HOME", (home / "c").c_str());
    // XDG_CACHE_HOME, when set, takes the place of HOME/.cache for the last candidate.
    EXPECT_EQ(defaultInstanceLockFiles().back(), home / "c" / "velkora" / "jzyqfhdslinbc.lock");
}

} // namespace
} // namespace velkora
