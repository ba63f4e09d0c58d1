// What is checked when the card database is opened, and when it is not: a file the store itself
// closed cleanly opens without a read of every page; a file touched by anything else is read whole
// before anything in it changes, and rows written past the column sizes are refused by name. Files
// of other programs keep their journal mode and their schema.

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "carddata/FieldCodec.h"
#include "platform/sqlite/SoundRecord.h"

#include "StoreFixture.h"

namespace velkora::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// Bytes this process has read through read(2) and pread(2) so far; SQLite reads its pages so.
long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` at `offset` in place and sets the modification time back to what it was: a change
// that neither the size nor the modification time shows.
void damageQuietly(const fs::path& file, std::size_t offset, const std::string& bytes)
{
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// A database of `count` cards, opened by the store (and so checked whole) and closed cleanly, in a
// fresh directory.
struct ClosedStore {
    explicit ClosedStore(int count)
    {
        store.createDefaultDatabase();
        std::string sql = "begin;";
        for (int i = 0; i < count; ++i)
            sql += "insert into mb_data (mb_type,mb_account,mb_sn,mb_xandy,mb_text,mb_letter) values ('QQ','account" +
                   std::to_string(i) + "','" + encodeField("SN" + std::to_string(i)) + "','x','" +
                   encodeField("13-15-23-45-55-82\r\n99-15-21-16-45-33\r\n72-33-55-66-88-99") + "','A,B,C');";
        RawDb(file()).exec(sql + "commit");
        if (!store.openStore())
            throw std::runtime_error("cannot open");
        store.closeStore();
    }
    fs::path file() const { return dir.path() / "tamcard1.mdb"; }
    TempDir dir;
    CardStore store{std::make_unique<SqliteConnection>(), (dir.path() / "tamcard1.mdb").string()};
};

// Bytes read by opening the store (and nothing else).
long long bytesToOpen(CardStore& store, bool& opened)
{
    const long long before = bytesRead();
    opened = store.openStore();
    return bytesRead() - before;
}

TEST(StoreCheck, CleanlyClosedFileOpensWithoutBeingReadWholeAndAnyOtherChangeIsReadWhole)
{
    ClosedStore closed(1000);
    const auto size = static_cast<long long>(fs::file_size(closed.file()));
    ASSERT_GT(size, 100000);
    EXPECT_TRUE(knownSound(closed.file().string()));

    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool readWhole;
    } cases[] = {
        {"closed cleanly, nothing changed", [](const fs::path&) {}, false},
        {"another program added a row",
         [](const fs::path& f) { RawDb(f).exec("insert into mb_data (mb_account) values ('outside')"); }, true},
        {"only touched", [](const fs::path& f) { fs::last_write_time(f, fs::last_write_time(f)); }, true},
        {"copied over itself", [](const fs::path& f) {
             const std::string bytes = fileBytes(f);
             std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
         }, true},
        {"the record removed", [](const fs::path& f) { forgetSound(f.string()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(closed.file());
        bool opened = false;
        const long long read = bytesToOpen(closed.store, opened);
        ASSERT_TRUE(opened) << gbToUtf8(closed.store.openFailure());
        if (c.readWhole)
            EXPECT_GE(read, size);
        else
            EXPECT_LT(read, size / 10);
        // Reading cards and closing again changes nothing of the file: it stays known.
        EXPECT_FALSE(closed.store.listAllCards().empty());
        closed.store.closeStore();
        EXPECT_TRUE(knownSound(closed.file().string()));
    }
}

// A page damaged from outside after a clean close, with the modification time set back: the
// change time still tells, and the damage is refused before anything in the file changes.
TEST(StoreCheck, PageDamagedAfterACleanCloseIsRefusedBeforeTheFirstWrite)
{
    const struct {
        const char* name;
        std::ptrdiff_t offset; // from the start of the page holding "account150"; -1: the account itself
        std::string bytes;
    } damages[] = {
        {"page overwritten with 0xFF", 0, std::string(4096, '\xFF')},
        {"cells overwritten", 1024, std::string(2048, 'Z')},
        {"an account's text changed", -1, "xccount"},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        ClosedStore closed(300);
        const std::size_t account = fileBytes(closed.file()).find("account150");
        ASSERT_NE(account, std::string::npos);
        const std::size_t page = account / 4096 * 4096;
        damageQuietly(closed.file(), damage.offset < 0 ? account : page + static_cast<std::size_t>(damage.offset),
                      damage.bytes);
        const std::string before = fileBytes(closed.file());

        EXPECT_FALSE(closed.store.openStore());
        EXPECT_THAT(gbToUtf8(closed.store.openFailure()), HasSubstr("损坏"));
        EXPECT_FALSE(closed.store.insertCard(makeCard("new")));
        EXPECT_TRUE(fileBytes(closed.file()) == before);
        EXPECT_FALSE(knownSound(closed.file().string()));
    }
}

// A session in which something else wrote to the file is not remembered as the program's own.
TEST(StoreCheck, ChangesByOthersWhileOpenAreNotRememberedAsSound)
{
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"another program's write through SQLite",
         [](const fs::path& f) { RawDb(f).exec("insert into mb_data (mb_account) values ('outside')"); }},
        {"bytes written into the file", [](const fs::path& f) {
             const auto size = fs::file_size(f);
             std::fstream(f, std::ios::binary | std::ios::in | std::ios::out).seekp(static_cast<std::streamoff>(size - 10)) << "x";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClosedStore closed(20);
        ASSERT_TRUE(closed.store.openStore());
        c.change(closed.file());
        ASSERT_TRUE(closed.store.insertCard(makeCard("mine")));
        closed.store.closeStore();
        EXPECT_FALSE(knownSound(closed.file().string()));
        EXPECT_FALSE(fs::exists(soundRecordPath(closed.file().string())));
    }
}

// Rows longer than their columns, written by a program that skipped the column checks: the check
// refuses the file and names the card, instead of the window freezing over a megabyte of account.
TEST(StoreCheck, OverlongRowsFromOutsideAreRefusedNamingTheCard)
{
    const std::string chinese255 = repeated("汉", 255);
    const struct {
        const char* name;
        std::string sql;
        const char* said; // empty: the file opens
    } cases[] = {
        {"1 MB account", "update mb_data set mb_account=printf('%.1000000c', 'a') where ID=2", "ID 为 2 的密保卡的密保帐号"},
        {"256-character type", "update mb_data set mb_type=printf('%.256c', 't') where ID=3", "ID 为 3 的密保卡的密保类型"},
        {"300-character serial", "update mb_data set mb_sn=printf('%.300c', 'A') where ID=1", "ID 为 1 的密保卡的密保卡序列号"},
        {"256-character letters", "update mb_data set mb_letter=printf('%.256c', 'A') where ID=3", "ID 为 3 的密保卡的坐标字母串"},
        {"a blob of 1 MB as account", "update mb_data set mb_account=zeroblob(1000000) where ID=2", "ID 为 2 的密保卡的密保帐号"},
        {"256-character type name", "insert into mb_types (mb_type) values (printf('%.256c', 't'))", "ID 为 1 的密保类型名称"},
        {"255 Chinese characters fit", "update mb_data set mb_account='" + chinese255 + "' where ID=2", ""},
        {"a long grid is no fault", "update mb_data set mb_text=printf('%.100000c', 'A') where ID=2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClosedStore closed(3);
        RawDb(closed.file()).exec("pragma ignore_check_constraints=1;" + c.sql);
        const bool opened = closed.store.openStore();
        if (*c.said == '\0') {
            EXPECT_TRUE(opened) << gbToUtf8(closed.store.openFailure());
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_THAT(gbToUtf8(closed.store.openFailure()), HasSubstr(c.said));
        EXPECT_THAT(gbToUtf8(closed.store.openFailure()), HasSubstr("超过 255 个字符"));
        EXPECT_THAT(closed.store.openFailure(), HasSubstr(closed.file().string()));
    }
}

// Header bytes 18 and 19 are 2 for a database in write-ahead-log mode, 1 for the rollback journal.
std::string journalBytes(const fs::path& file)
{
    return fileBytes(file).substr(18, 2);
}

bool hasAccountIndex(const fs::path& file)
{
    return RawDb(file).one("select count(*) from sqlite_schema where name='mb_data_account'") == "1";
}

constexpr const char* HandMadeTables =
    "create table mb_data (ID integer primary key, mb_type, mb_account, mb_sn, mb_xandy, mb_text, mb_letter);"
    "create table mb_types (ID integer primary key, mb_type);";

// The tables exactly as earlier builds made them, before files carried the program's mark.
constexpr const char* EarlierBuildTables =
    "create table mb_data (ID integer primary key autoincrement,mb_type text collate nocase check(length(mb_type) <= 255),"
    "mb_account text collate nocase check(length(mb_account) <= 255),mb_sn text collate nocase check(length(mb_sn) <= 255),"
    "mb_xandy text collate nocase check(length(mb_xandy) <= 255),mb_text text collate nocase,"
    "mb_letter text collate nocase check(length(mb_letter) <= 255));"
    "create table mb_types (ID integer primary key autoincrement,mb_type text collate nocase check(length(mb_type) <= 255));";

TEST(StoreCheck, OnlyTheProgramsOwnDatabasesAreSetToTheRollbackJournalAndGetTheIndex)
{
    const struct {
        const char* name;
        std::function<void(CardStore&, const fs::path&)> make;
        bool ours;
    } cases[] = {
        {"another program's database in WAL mode",
         [](CardStore&, const fs::path& f) { RawDb(f).exec(std::string("pragma journal_mode=wal;") + HandMadeTables); },
         false},
        {"one the program made, switched to WAL by another program",
         [](CardStore& s, const fs::path& f) {
             s.createDefaultDatabase();
             RawDb(f).exec("pragma journal_mode=wal; drop index mb_data_account");
         },
         true},
        {"one an earlier build made, switched to WAL",
         [](CardStore&, const fs::path& f) { RawDb(f).exec(std::string("pragma journal_mode=wal;") + EarlierBuildTables); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.path() / "tamcard1.mdb";
        CardStore store(std::make_unique<SqliteConnection>(), file.string());
        c.make(store, file);
        ASSERT_EQ(journalBytes(file), std::string("\x02\x02", 2));

        ASSERT_TRUE(store.openStore()) << gbToUtf8(store.openFailure());
        ASSERT_TRUE(store.insertCard(makeCard("new")));
        // Every save is in the database file itself at once, so a copy of that file alone (a
        // backup made while the store is open) holds it.
        const fs::path copy = dir.path() / "copy.mdb";
        fs::copy_file(file, copy);
        EXPECT_EQ(RawDb(copy).one("select count(*) from mb_data where mb_account='new'"), "1");
        store.closeStore();

        EXPECT_EQ(journalBytes(file), c.ours ? std::string("\x01\x01", 2) : std::string("\x02\x02", 2));
        EXPECT_EQ(hasAccountIndex(file), c.ours);
        EXPECT_THAT(dir.fileNames(), ElementsAre("copy.mdb", "tamcard1.mdb"));
        ASSERT_TRUE(store.openStore());
        EXPECT_EQ(store.findCardByAccount("new")->account, "new");
    }
}

} // namespace
} // namespace velkora::test
