/*
 * Tests a password record kept as one file under the user's configuration folder: where that file
 * lives, how write, read and remove change it, which modes the file and its folders get, and how
 * read reports a record's bytes and status. Each fixture test gets its own temporary
 * XDG_CONFIG_HOME, so defaultPasswordRecordFile resolves inside it and the real home is never
 * touched. Reads go through the text helper, which turns the status-and-text result into an
 * optional and fails the test on an Unreadable status.
 */
#include "platform/files/FilePasswordRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Stored and read back as plain bytes; the tests only compare it byte for byte.
const char* const Digest = "0cc175b9c0f1b6a831c399e269772661";

// The record's text, or no value when it is absent; an unreadable record fails the test.
std::optional<std::string> text(const PasswordRecordText& record)
{
    // EXPECT rather than ASSERT, so the test goes on: an Unreadable record then returns no value,
    // and the caller's comparison reports the mismatch as well.
    EXPECT_NE(record.status, PasswordRecordText::Status::Unreadable);
    if (record.status != PasswordRecordText::Status::Present)
        return std::nullopt;
    return record.text;
}

// Members are built in declaration order, so the XDG_CONFIG_HOME override is in place before
// defaultPasswordRecordFile() runs for record; placing xdg after record would point record at the
// real configuration folder.
class PasswordRecordFile : public ::testing::Test {
protected:
    TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().c_str()};
    FilePasswordRecord record{defaultPasswordRecordFile()};
    // The path the record is expected to resolve to, used to inspect the file directly.
    fs::path pw = config / "tamrel studio" / "vlkr" / "pw";
};

TEST_F(PasswordRecordFile, LivesUnderXdgConfigHome)
{
    EXPECT_EQ(record.file(), pw);
}

TEST_F(PasswordRecordFile, AbsentThenDigestThenEmptyThenRemoved)
{
    EXPECT_EQ(text(record.read()), std::nullopt);

    ASSERT_TRUE(record.write(Digest));
    EXPECT_EQ(text(record.read()), Digest);
    EXPECT_EQ(testing::readBytes(pw), Digest);
    // The file is 0600 and both folders created on the way are 0700.
    EXPECT_EQ(testing::permissions(pw), 0600u);
    EXPECT_EQ(testing::permissions(config / "tamrel studio"), 0700u);
    EXPECT_EQ(testing::permissions(config / "tamrel studio" / "vlkr"), 0700u);

    // An empty text is a present record: read gives an empty string, not no value.
    ASSERT_TRUE(record.write(""));
    EXPECT_EQ(text(record.read()), std::optional<std::string>(""));

    EXPECT_TRUE(record.remove());
    EXPECT_EQ(text(record.read()), std::nullopt);
    EXPECT_FALSE(fs::exists(pw));
    EXPECT_TRUE(record.remove()) << "removing an absent record succeeds";
    // Removal leaves nothing behind in the folder, no temporary included.
    EXPECT_EQ(TempDir::entries(config / "tamrel studio" / "vlkr"), std::set<std::string>{});
}

// The file is private whatever the umask and whatever mode an older file had.
TEST_F(PasswordRecordFile, AlwaysWrittenWithModeSixHundred)
{
    // An existing file readable by others, to show that a write sets the mode rather than keeping
    // the old one.
    fs::create_directories(pw.parent_path());
    testing::writeBytes(pw, "old");
    fs::permissions(pw, fs::perms(0644));

    // A umask of 0277 would strip the owner's write bit from a new file, and a umask of 0 would
    // leave it open to all; getting 0600 in both cases shows the mode does not come from the
    // umask.
    const mode_t old = ::umask(0277);
    const bool replaced = record.write(Digest);
    ::umask(0);
    // The folder of this record does not exist yet, so the write must create it (checked as 0700
    // below).
    FilePasswordRecord fresh(config / "other" / "pw");
    const bool created = fresh.write(Digest);
    ::umask(old);

    // Asserted only after the umask is restored, so a failure never leaves the test process with
    // the altered umask.
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(created);
    EXPECT_EQ(testing::permissions(pw), 0600u);
    EXPECT_EQ(testing::permissions(config / "other" / "pw"), 0600u);
    EXPECT_EQ(testing::permissions(config / "other"), 0700u);
    EXPECT_EQ(text(record.read()), Digest);
}

// A stored text ends at its terminating zero (zeros after it are padding); anything else in the
// file is read exactly, bytes after a zero included, so that damage is never cut off.
TEST_F(PasswordRecordFile, ReadsTheTextExactly)
{
    fs::create_directories(pw.parent_path());
    // Each pair is file bytes and the expected text. Zeros are stripped only when everything after
    // the first zero is zero; a zero followed by other bytes, uppercase hex and a trailing newline
    // all come back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(Digest) + '\0', Digest},
        {std::string(Digest) + std::string(3, '\0'), Digest},
        {std::string(4, '\0'), ""},
        {std::string("abc\0def", 7), std::string("abc\0def", 7)},
        {std::string("\0\x93\xFF", 3), std::string("\0\x93\xFF", 3)},
        {"0CC175B9C0F1B6A831C399E269772661", "0CC175B9C0F1B6A831C399E269772661"},
        {std::string(Digest) + "\n", std::string(Digest) + "\n"},
    };
    for (const auto& [bytes, expected] : cases) {
        // Each case overwrites the same file.
        testing::writeBytes(pw, bytes);
        EXPECT_EQ(text(record.read()), expected);
    }
}

// A record that exists but cannot be read is never taken for an absent one.
TEST_F(PasswordRecordFile, UnreadableIsToldApartFromAbsent)
{
    // A directory at the record's path exists but cannot be read as a file.
    fs::create_directories(pw);
    EXPECT_EQ(record.read().status, PasswordRecordText::Status::Unreadable) << "a directory in its place";
    fs::remove(pw);

    // Root reads a file whatever its mode bits, so the no-permission case only holds for other
    // users.
    if (::geteuid() != 0) {
        testing::writeBytes(pw, Digest);
        fs::permissions(pw, fs::perms::none);
        EXPECT_EQ(record.read().status, PasswordRecordText::Status::Unreadable) << "no permission";
        fs::permissions(pw, fs::perms(0600));
    }
    EXPECT_EQ(record.location(), pw.string());
}

TEST(PasswordRecordLocation, FallsBackToHomeConfigWhenXdgConfigHomeIsUnsetOrRelative)
{
    ScopedEnv home("HOME", "/home/someone");
    const fs::path expected = "/home/someone/.config/tamrel studio/vlkr/pw";
    // Unset, empty and relative values all lead to the same fallback under HOME.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        ScopedEnv env("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(defaultPasswordRecordFile(), expected) << (xdg ? xdg : "(unset)");
    }
}

} // namespace
} // namespace velkora
