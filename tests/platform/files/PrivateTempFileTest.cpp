/*
 * Tests how a private folder for temporary files is chosen and how private files are written and
 * read. privateTempDirectory picks XDG_RUNTIME_DIR when it is absolute and mode 0700, otherwise a
 * per-user folder in TMPDIR made 0700, and gives no value when that folder is a link or open to
 * others. writePrivateFile replaces whatever stands at the path, link or not, with a 0600 file and
 * leaves no temporary; readPrivateFile refuses links. TempDescriptionFile keeps mbupdate.ini in
 * the chosen folder.
 */
#include "platform/files/PrivateTempFile.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

mode_t modeOf(const fs::path& p)
{
    // Zero-initialised, so when lstat fails the mode reads as 0; lstat also reports a link's own
    // mode, not its target's.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(PrivateTempDirectory, TheRuntimeDirectoryWhenItIsPrivateElseAnOwnDirectoryInTmp)
{
    TempDir base;
    fs::create_directory(base / "runtime");
    ::chmod((base / "runtime").c_str(), 0700);
    ScopedEnv runtime("XDG_RUNTIME_DIR", (base / "runtime").c_str());
    ScopedEnv tmp("TMPDIR", base.path().c_str());
    EXPECT_EQ(privateTempDirectory(), base / "runtime");

    // A runtime directory that others may write into is not used; neither is a relative one.
    ::chmod((base / "runtime").c_str(), 0777);
    // The per-user folder's name carries the effective user id.
    const fs::path own = base / ("velkora-" + std::to_string(::geteuid()));
    EXPECT_EQ(privateTempDirectory(), own);
    // The per-user folder is created with mode 0700.
    EXPECT_EQ(modeOf(own), 0700u);
    ScopedEnv relative("XDG_RUNTIME_DIR", "runtime");
    EXPECT_EQ(privateTempDirectory(), own);
}

TEST(PrivateTempDirectory, ALinkOrAnOpenDirectoryInItsPlaceIsRefused)
{
    TempDir base;
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmp("TMPDIR", base.path().c_str());
    const fs::path own = base / ("velkora-" + std::to_string(::geteuid()));
    fs::create_directory(base / "elsewhere");
    // A link to a real folder at the per-user path is refused, not followed.
    fs::create_directory_symlink(base / "elsewhere", own);
    EXPECT_EQ(privateTempDirectory(), std::nullopt);
    fs::remove(own);
    fs::create_directory(own);
    ::chmod(own.c_str(), 0777);
    EXPECT_EQ(privateTempDirectory(), std::nullopt);
}

TEST(PrivateFiles, APlantedLinkIsReplacedNeverFollowed)
{
    TempDir dir;
    const fs::path victim = dir / "victim";
    std::ofstream(victim) << "precious";
    // The planted link points at another file whose content must survive the write.
    fs::create_symlink(victim, dir / "mbupdate.ini");
    EXPECT_EQ(readPrivateFile(dir / "mbupdate.ini"), std::nullopt); // a link is not read either

    // The content holds a zero with a byte after it, so its length of 19 is given explicitly, and
    // the read must return all 19 bytes.
    ASSERT_TRUE(writePrivateFile(dir / "mbupdate.ini", std::string("[update]\r\nver=2.6\0x", 19)));
    EXPECT_FALSE(fs::is_symlink(dir / "mbupdate.ini"));
    EXPECT_EQ(readPrivateFile(dir / "mbupdate.ini"), std::string("[update]\r\nver=2.6\0x", 19));
    EXPECT_EQ(modeOf(dir / "mbupdate.ini"), 0600u);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"mbupdate.ini", "victim"})); // no temporary left
}

TEST(PrivateFiles, TheDescriptionGoesToTheRuntimeDirectory)
{
    TempDir dir;
    ::chmod(dir.path().c_str(), 0700);
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    TempDescriptionFile file;
    ASSERT_TRUE(file.write("[update]\nver=3\n"));
    EXPECT_EQ(file.read(), "[update]\nver=3\n");
    ASSERT_TRUE(file.write("short"));
    EXPECT_EQ(file.read(), "short"); // replaced, not overwritten in place
    // Only mbupdate.ini is in the folder.
    EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"mbupdate.ini"});
}

TEST(PrivateFiles, AnUnwritableDirectoryFails)
{
    TempDir dir;
    // The missing folder is not created, and the write reports failure.
    EXPECT_FALSE(writePrivateFile(dir / "missing" / "mbupdate.ini", "x"));
}

} // namespace
} // namespace velkora
