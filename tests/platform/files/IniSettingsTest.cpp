/*
 * Tests IniSettings, which reads and writes key=value entries of named sections in one INI file,
 * going to the file on every call with nothing held between calls. Reads return the caller's
 * default when the file, section or key is missing, or when the path holds anything that is not a
 * small regular file. Writes replace the whole file through a temporary, keep comments, spacing
 * and other keys, keep the file's permissions and line ends, and fail without a report. Symbolic
 * links, read-only files, the write-back path of replaceFileAtomically and temporaries left by
 * writers that died are covered as well.
 */
#include "platform/files/IniSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "carddata/Text.h"
#include "platform/files/AtomicFile.h"
#include "support/TempDir.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

class IniSettingsFile : public ::testing::Test {
protected:
    TempDir dir;
    fs::path file = dir / "config.ini";
    // The file does not exist until a test makes it.
    IniSettings settings{file};
};

TEST_F(IniSettingsFile, MissingFileGivesDefaultsAndIsNotCreatedByReading)
{
    // Each read falls back to its third argument, the empty default included.
    EXPECT_EQ(settings.read("Soft", "AutoSearch", "1"), "1");
    EXPECT_EQ(settings.read("hotkey", "onehotspeed", "3"), "3");
    EXPECT_EQ(settings.read("mdb", "baktime", ""), "");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(IniSettingsFile, FirstWriteCreatesTheFile)
{
    settings.write("Soft", "AutoSearch", "0");
    // A new file gets CRLF line ends and no spaces around the equals sign.
    EXPECT_EQ(readBytes(file), "[Soft]\r\nAutoSearch=0\r\n");
    EXPECT_EQ(settings.read("Soft", "AutoSearch", "1"), "0");
    // No temporary or backup stays beside the file.
    EXPECT_EQ(TempDir::entries(dir.path()), std::set<std::string>{"config.ini"});
}

TEST_F(IniSettingsFile, WritesKeepEveryOtherLineAndEveryEarlierKey)
{
    // Settings text is GB-encoded, so the hand-made file, with a comment, a blank line and a value
    // padded with spaces, is built with utf8ToGb.
    const std::string handMade = utf8ToGb("; 我的设置\r\n[Soft]\r\nAutoSearch = 1 \r\n\r\n[Mine]\r\nname=张三\r\n");
    writeBytes(file, handMade);

    // A new key goes at the end of its existing section, before the blank line that follows it.
    settings.write("Soft", "AutoLine", "0");
    // New sections are appended at the end of the file, in the order they are first written.
    settings.write("run", "vote", "1");
    settings.write("mdb", "baktime", utf8ToGb("2011年2月3日"));
    // Section and key match regardless of case: this updates AutoSearch in [Soft], keeping the
    // file's spelling and the space before the equals sign but not the trailing space after the
    // old value, as the expected text below shows.
    settings.write("soft", "autosearch", "0");
    // An empty value still writes the key, so the later read gets an empty string, not its
    // default.
    settings.write("mdb", "baktime", "");

    EXPECT_EQ(gbToUtf8(readBytes(file)), "; 我的设置\r\n[Soft]\r\nAutoSearch = 0\r\nAutoLine=0\r\n\r\n[Mine]\r\nname=张三\r\n"
                                         "[run]\r\nvote=1\r\n[mdb]\r\nbaktime=\r\n");
    EXPECT_EQ(settings.read("Soft", "AutoSearch", "1"), "0");
    EXPECT_EQ(settings.read("mdb", "baktime", "<default>"), "");
    EXPECT_EQ(settings.read("Mine", "name", ""), utf8ToGb("张三"));
    EXPECT_EQ(TempDir::entries(dir.path()), std::set<std::string>{"config.ini"});
}

// Nothing is cached: a change made to the file by someone else is what the next read sees, and
// the next write keeps it.
TEST_F(IniSettingsFile, EveryAccessGoesToTheFile)
{
    settings.write("Soft", "AutoSearch", "0");
    // The test rewrites the file itself, flipping AutoSearch and adding AutoLine; the next write
    // keeps both and appends its own section.
    writeBytes(file, "[Soft]\r\nAutoSearch=1\r\nAutoLine=0\r\n");
    EXPECT_EQ(settings.read("Soft", "AutoSearch", ""), "1");
    settings.write("hotkey", "onehot", "0");
    EXPECT_EQ(readBytes(file), "[Soft]\r\nAutoSearch=1\r\nAutoLine=0\r\n[hotkey]\r\nonehot=0\r\n");
}

TEST_F(IniSettingsFile, WriteKeepsTheFilesPermissions)
{
    // LF line ends: kept lines keep their LF, as the symbolic-link test also shows.
    writeBytes(file, "[Soft]\n");
    fs::permissions(file, fs::perms(0640));
    settings.write("Soft", "AutoSearch", "0");
    // The replacement takes the old file's 0640, not a mode from the umask.
    EXPECT_EQ(testing::permissions(file), 0640u);
}

TEST_F(IniSettingsFile, WriteThroughSymbolicLinkReplacesTheLinkedFile)
{
    fs::create_directory(dir / "real");
    writeBytes(dir / "real" / "settings.ini", "[Soft]\nAutoSearch=1\n");
    // A relative link target, resolved against the link's own folder.
    fs::create_symlink("real/settings.ini", file);

    settings.write("Soft", "AutoSearch", "0");

    // The link stays in place, the target gets the new content, and no temporary is left in the
    // target's folder.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(readBytes(dir / "real" / "settings.ini"), "[Soft]\nAutoSearch=0\n");
    EXPECT_EQ(TempDir::entries(dir / "real"), std::set<std::string>{"settings.ini"});
}

TEST_F(IniSettingsFile, FailedWritesAreSilentAndDestroyNothing)
{
    // No directory to write into.
    IniSettings nowhere(dir / "missing" / "config.ini");
    // No exception escapes, and the missing folder is not created.
    EXPECT_NO_THROW(nowhere.write("Soft", "AutoSearch", "0"));
    EXPECT_EQ(nowhere.read("Soft", "AutoSearch", "1"), "1");
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // Something that cannot be read as a file is neither read nor replaced.
    fs::create_directory(file);
    // A directory named config.ini, with a file inside whose content must survive.
    writeBytes(file / "inside", "x");
    EXPECT_NO_THROW(settings.write("Soft", "AutoSearch", "0"));
    EXPECT_EQ(settings.read("Soft", "AutoSearch", "1"), "1");
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(readBytes(file / "inside"), "x");
    EXPECT_EQ(TempDir::entries(dir.path()), std::set<std::string>{"config.ini"});
}

// Whatever stands in the place of config.ini that is no small regular file reads as no file: it is
// never waited on, never read whole, and never replaced by a write.
TEST_F(IniSettingsFile, WhatIsNoSettingsFileReadsAsDefaultsAndIsLeftAlone)
{
    struct Hostile {
        const char* name;
        void (*make)(const fs::path& file);
    };
    // The last case is larger than SmallFileLimit by the 22 bytes of its settings prefix, so the
    // file counts as too large and reads as defaults even though its first lines say AutoSearch=0.
    const Hostile cases[] = {
        {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
        {"directory", [](const fs::path& f) { fs::create_directory(f); }},
        {"settings followed by 1 MiB of line breaks",
         [](const fs::path& f) { writeBytes(f, "[Soft]\r\nAutoSearch=0\r\n" + std::string(SmallFileLimit, '\n')); }},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const fs::path hostile = here / "config.ini";
        c.make(hostile);
        // Only a regular file is read here for later comparison; reading the fifo in the parent
        // would block.
        const bool regular = fs::is_regular_file(hostile);
        const std::string before = regular ? readBytes(hostile) : "";

        // In a child, so that a read that blocks is ended by the alarm instead of hanging the suite.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(20);
            IniSettings ini(hostile);
            const bool defaults = ini.read("Soft", "AutoSearch", "1") == "1";
            // The write must fail silently and leave what stands there in place.
            ini.write("Soft", "AutoSearch", "1");
            ::_exit(defaults ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "the defaults are read";
        // No temporary is left beside the hostile entry.
        EXPECT_EQ(TempDir::entries(here.path()), std::set<std::string>{"config.ini"});
        EXPECT_EQ(fs::is_regular_file(hostile), regular);
        if (regular) {
            EXPECT_TRUE(readBytes(hostile) == before) << "the file is unchanged";
        }
    }
}

// A file the user made read-only is not replaced behind their back, even by a user (root) whom
// permissions do not stop.
TEST_F(IniSettingsFile, ReadOnlyFileIsNotRewritten)
{
    writeBytes(file, "[Soft]\nAutoSearch=1\n");
    // Mode 0444. The expectations do not depend on the effective user, so the refusal must hold
    // for root as well, not only when an open fails.
    fs::permissions(file, fs::perms(0444));
    settings.write("Soft", "AutoSearch", "0");
    settings.write("run", "vote", "1");
    EXPECT_EQ(readBytes(file), "[Soft]\nAutoSearch=1\n");
    EXPECT_EQ(testing::permissions(file), 0444u);
    EXPECT_EQ(settings.read("Soft", "AutoSearch", ""), "1");
    EXPECT_EQ(TempDir::entries(dir.path()), std::set<std::string>{"config.ini"});
}

// A writer killed between creating its temporary file and renaming it leaves the file behind;
// the next writer removes it, but never one whose writer is still running.
TEST_F(IniSettingsFile, TemporariesOfDeadWritersAreRemoved)
{
    // A child that exits at once and is reaped gives a process id with no running process behind
    // it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    const std::string dead = ".config.ini." + std::to_string(child) + ".0.tmp";
    const std::string alive = ".config.ini." + std::to_string(::getppid()) + ".0.tmp";
    const std::string other = ".other.ini." + std::to_string(child) + ".0.tmp";
    // Each one holds a cut-off write.
    for (const std::string& name : {dead, alive, other})
        writeBytes(dir / name, "[Soft]\nAutoSe");

    settings.write("Soft", "AutoSearch", "0");

    // Only the dead writer's temporary for config.ini is removed.
    EXPECT_EQ(TempDir::entries(dir.path()), (std::set<std::string>{"config.ini", alive, other}));
    EXPECT_EQ(readBytes(file), "[Soft]\r\nAutoSearch=0\r\n");
}

TEST(ReplaceFileAtomically, NewFileFollowsTheUmaskAndAFailureLeavesNothing)
{
    TempDir dir;
    // With umask 027, a new file is expected at 0640, which is 0666 with the umask's bits cleared.
    const mode_t old = ::umask(027);
    const bool written = replaceFileAtomically(dir / "a.txt", "abc");
    // The folder does not exist, so this call fails.
    const bool failed = replaceFileAtomically(dir / "no" / "a.txt", "abc");
    ::umask(old);

    EXPECT_TRUE(written);
    EXPECT_EQ(readBytes(dir / "a.txt"), "abc");
    EXPECT_EQ(testing::permissions(dir / "a.txt"), 0640u);
    EXPECT_FALSE(failed);
    // Neither call leaves a temporary behind.
    EXPECT_EQ(TempDir::entries(dir.path()), std::set<std::string>{"a.txt"});
}

} // namespace
} // namespace velkora
