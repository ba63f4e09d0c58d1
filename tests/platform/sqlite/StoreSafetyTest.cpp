// The card store against files it did not make or that were left in a bad state: leftovers of a
// killed writer, damaged and foreign files, links, locks held by others, values that would not
// read back as stored.

#include <gmock/gmock.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "carddata/FieldCodec.h"

#include "StoreFixture.h"

namespace velkora::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

pid_t deadProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A writer killed while it made a new database leaves its half-made file (and SQLite's journal of
// it) beside the database; the next start removes them, but nothing of a writer still running and
// nothing of another name.
TEST(StoreLeftovers, OpeningRemovesTemporariesOfDeadWritersOnly)
{
    TempDir dir;
    CardStore store(std::make_unique<SqliteConnection>(), dir.file("tamcard1.mdb"));
    store.createDefaultDatabase();

    const std::string dead = ".tamcard1.mdb." + std::to_string(deadProcess()) + ".0.tmp";
    const std::string alive = ".tamcard1.mdb." + std::to_string(::getppid()) + ".3.tmp";
    const std::vector<std::string> stale = {dead, dead + "-journal", "tamcard1.mdb.new-Ab12Cd",
                                            "tamcard1.mdb.new-Ab12Cd-journal"};
    const std::vector<std::string> kept = {alive, "tamcard1.mdb.bak", "tamcard1.mdb.new-toolong1",
                                           ".other.mdb." + std::to_string(deadProcess()) + ".0.tmp",
                                           ".tamcard1.mdb.x.0.tmp"};
    for (const auto& names : {stale, kept})
        for (const auto& name : names)
            std::ofstream(dir / name) << "SQLite format 3";

    ASSERT_TRUE(store.openStore());

    std::vector<std::string> expected = kept;
    expected.push_back("tamcard1.mdb");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.fileNames(), expected);
}

std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putBytes(const std::filesystem::path& file, std::size_t offset, const std::string& bytes)
{
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A closed card database with `count` cards, in a fresh directory.
struct FilledDatabase {
    explicit FilledDatabase(int count)
    {
        CardStore store(std::make_unique<SqliteConnection>(), file.string());
        store.createDefaultDatabase();
        if (!store.openStore())
            throw std::runtime_error("cannot open");
        store.closeStore();
        RawDb raw(file);
        std::string sql = "begin;";
        for (int i = 0; i < count; ++i)
            sql += "insert into mb_data (mb_type,mb_account,mb_sn,mb_xandy,mb_text,mb_letter) values ('QQ','account" +
                   std::to_string(i) + "','" + encodeField("SN" + std::to_string(i)) + "','x','" +
                   encodeField("13-15-23\r\n99-15-21") + "','A,B,C');";
        raw.exec(sql + "commit");
    }
    TempDir dir;
    std::filesystem::path file = dir.path() / "tamcard1.mdb";
};

// ---- what is checked before anything is changed ----------------------------------------------

// One damaged page must not open: it would list garbage rows and take new cards into a broken file.
TEST(StoreDamage, DamagedFileIsRefusedWithItsReasonAndLeftAsItWas)
{
    const struct {
        const char* name;
        std::size_t offset; // from the start of the page that holds the card "account150"; npos: the account
        std::string bytes;
    } damages[] = {
        {"page overwritten with 0xFF", 0, std::string(4096, '\xFF')},
        {"page header garbled", 0, "\x0D\x7F\xFF\x00\x90\x10\x00\x00"},
        {"cells overwritten", 1024, std::string(2048, 'Z')},
        // Sound pages, one row's account changed in place: only the account index tells.
        {"an account's text changed", std::string::npos, "xccount"},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        FilledDatabase db(300);
        const std::size_t account = fileBytes(db.file).find("account150");
        const std::size_t page = account / 4096 * 4096;
        ASSERT_GT(page, 0u);
        putBytes(db.file, damage.offset == std::string::npos ? account : page + damage.offset, damage.bytes);
        const std::string before = fileBytes(db.file);

        CardStore store(std::make_unique<SqliteConnection>(), db.file.string());
        EXPECT_FALSE(store.openStore());
        EXPECT_THAT(gbToUtf8(store.openFailure()), ::testing::HasSubstr("损坏"));
        EXPECT_THAT(store.openFailure(), ::testing::HasSubstr(db.file.string()));
        EXPECT_TRUE(fileBytes(db.file) == before);
        EXPECT_THAT(db.dir.fileNames(), ElementsAre("tamcard1.mdb"));
    }
}

// Another program's database in WAL mode keeps its mode, its WAL file and every byte, whether or
// not that program is running.
TEST(StoreForeignFile, ForeignWalDatabaseIsRefusedUntouched)
{
    for (const bool otherProgramRuns : {false, true}) {
        SCOPED_TRACE(otherProgramRuns ? "other program running" : "other program closed");
        TempDir dir;
        const auto file = dir.path() / "tamcard1.mdb";
        std::optional<RawDb> other(std::in_place, file);
        other->exec("pragma journal_mode=wal; pragma wal_autocheckpoint=0; create table notes (x text);"
                    "insert into notes values ('kept in the WAL')");
        if (!otherProgramRuns)
            other.reset();
        const auto namesBefore = dir.fileNames();
        std::map<std::string, std::string> before;
        for (const auto& name : namesBefore)
            if (name != "tamcard1.mdb-shm")
                before[name] = fileBytes(dir.path() / name);

        CardStore store(std::make_unique<SqliteConnection>(), file.string());
        EXPECT_FALSE(store.openStore());
        EXPECT_THAT(gbToUtf8(store.openFailure()), ::testing::HasSubstr("不是密保卡数据库"));

        EXPECT_EQ(dir.fileNames(), namesBefore);
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(fileBytes(dir.path() / name) == bytes) << name << " changed";
        EXPECT_EQ(fileBytes(file).substr(18, 2), std::string("\x02\x02", 2)) << "still in WAL mode";
    }
}

// A link whose file is not there (a drive not mounted) stays a link: start-up would otherwise put
// an empty database in its place and the cards would seem lost.
TEST(StoreForeignFile, DanglingLinkIsNeitherReplacedNorFollowedAndSaysSo)
{
    TempDir dir;
    const auto file = dir.path() / "tamcard1.mdb";
    const auto target = dir.path() / "usb" / "tamcard1.mdb";
    std::filesystem::create_symlink(target, file);
    CardStore store(std::make_unique<SqliteConnection>(), file.string());

    store.createDefaultDatabase();
    EXPECT_FALSE(store.openStore());

    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(std::filesystem::read_symlink(file), target);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "usb"));
    EXPECT_THAT(dir.fileNames(), ElementsAre("tamcard1.mdb"));
    EXPECT_THAT(gbToUtf8(store.openFailure()), ::testing::HasSubstr("链接"));
    EXPECT_THAT(store.openFailure(), ::testing::HasSubstr(target.string()));
}

struct ChildOpen {
    bool prepared = false; // `prepare` succeeded in the child
    bool opened = false;
    std::string reason; // the store's openFailure(), GB18030
};

// Opens the database `file` in a child process after `prepare` has run there (giving up root,
// entering a mount namespace of its own): nothing it changes reaches this process.
ChildOpen openInChild(const std::filesystem::path& file, const std::function<bool()>& prepare)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork");
    if (child == 0) {
        ::close(fds[0]);
        if (!prepare())
            ::_exit(3);
        CardStore store(std::make_unique<SqliteConnection>(), file.string());
        const bool opened = store.openStore();
        const std::string reason = store.openFailure();
        (void)!::write(fds[1], reason.data(), reason.size());
        ::_exit(opened ? 1 : 0);
    }
    ::close(fds[1]);
    ChildOpen result;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.reason.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.prepared = WIFEXITED(status) && WEXITSTATUS(status) != 3;
    result.opened = WIFEXITED(status) && WEXITSTATUS(status) == 1;
    return result;
}

// Why a file cannot be used, for a user who is not root: permissions stop them where they stop
// root not. The store runs in a child that has given up root.
TEST(StoreForeignFile, ReasonNamesTheFileAndThePermission)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const uid_t nobody = 65534;
    const struct {
        const char* name;
        mode_t fileMode;
        mode_t dirMode;
        const char* reason;
        const char* names; // "file" or "dir"
        const char* mode;  // as the reason shows it
    } cases[] = {
        {"read-only database", 0444, 0755, "只读", "file", "0444"},
        {"unreadable database", 0200, 0755, "没有读取", "file", "0200"},
        {"read-only folder", 0644, 0555, "文件夹", "dir", "0555"},
        {"read-only folder, private database", 0600, 0500, "文件夹", "dir", "0500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilledDatabase db(1);
        ASSERT_EQ(::chown(db.dir.path().c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown(db.file.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(db.file.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(db.dir.path().c_str(), c.dirMode), 0);

        const ChildOpen child = openInChild(db.file, [&] { return ::setgid(nobody) == 0 && ::setuid(nobody) == 0; });
        ::chmod(db.dir.path().c_str(), 0755);
        ASSERT_TRUE(child.prepared);
        EXPECT_FALSE(child.opened);
        EXPECT_THAT(gbToUtf8(child.reason), ::testing::HasSubstr(c.reason));
        const std::string named = std::string(c.names) == "file" ? db.file.string() : db.dir.path().string();
        EXPECT_THAT(child.reason, ::testing::HasSubstr(named));
        EXPECT_THAT(child.reason, ::testing::HasSubstr(c.mode));
    }
}

// Puts `dir` under a read-only bind mount in a mount namespace of the calling process's own (a
// user namespace too when not root), as a drive mounted read-only would hold it.
bool mountReadOnly(const std::filesystem::path& dir)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    const std::string path = dir.string();
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// A file system mounted read-only refuses every save whatever the modes say: that is the cause
// named, not the mode of a database that is private as it should be (0600) nor the folder's.
TEST(StoreForeignFile, ReadOnlyFileSystemIsNamedAsTheCause)
{
    for (const mode_t fileMode : {0600, 0400}) {
        SCOPED_TRACE(fileMode);
        FilledDatabase db(1);
        ASSERT_EQ(::chmod(db.file.c_str(), fileMode), 0);

        const ChildOpen child = openInChild(db.file, [&] { return mountReadOnly(db.dir.path()); });
        if (!child.prepared)
            GTEST_SKIP() << "no mount namespace can be made here for a read-only bind mount";
        EXPECT_FALSE(child.opened);
        EXPECT_THAT(gbToUtf8(child.reason), ::testing::HasSubstr("文件系统是以只读方式挂载的"));
        EXPECT_THAT(child.reason, ::testing::HasSubstr(db.dir.path().string()));
        EXPECT_THAT(gbToUtf8(child.reason), ::testing::Not(::testing::HasSubstr("权限")));
        EXPECT_EQ(testing::permissions(db.file), fileMode) << "nothing changed outside the child";
    }
}

// ---- values that would not read back as stored ------------------------------------------------

TEST_F(StoreTest, ZeroByteInAnyTextIsRefusedAndNothingIsStored)
{
    ASSERT_TRUE(store.insertCard(makeCard("kept", "SN-kept")));
    const std::string zero("a\0b", 3);
    const std::string padded = std::string("x\0", 2) + std::string(400, 'y');
    CardRecord card = makeCard("new");
    const struct {
        const char* name;
        std::string CardRecord::*field;
    } fields[] = {{"type", &CardRecord::type},     {"account", &CardRecord::account},
                  {"serial", &CardRecord::serial}, {"grid", &CardRecord::grid},
                  {"letters", &CardRecord::letters}};
    for (const auto& f : fields) {
        for (const std::string& value : {zero, padded}) {
            SCOPED_TRACE(f.name);
            CardRecord bad = card;
            bad.*f.field = value;
            EXPECT_FALSE(store.insertCard(bad));
            EXPECT_FALSE(store.updateCard("kept", bad));
        }
    }
    EXPECT_FALSE(store.insertType(zero));
    EXPECT_FALSE(store.insertType(padded));

    RawDb raw(file());
    EXPECT_EQ(raw.one("select count(*) from mb_data"), "1");
    EXPECT_EQ(raw.one("select count(*) from mb_types"), "0");
    EXPECT_EQ(raw.one("select max(length(cast(mb_account as blob)) + length(cast(mb_type as blob))) from mb_data"),
              "6");
    EXPECT_EQ(store.findCardByAccount("kept")->serial, "SN-kept");
}

// Two rows whose accounts differ only in case (made outside the program): saving one would
// overwrite both, and the other card's serial and grid would be gone.
TEST_F(StoreTest, UpdateThatWouldChangeSeveralRowsChangesNoneAndFails)
{
    ASSERT_TRUE(store.insertCard(makeCard("AbC", "SN-first", "1-1")));
    ASSERT_TRUE(store.insertCard(makeCard("abc", "SN-second", "2-2")));
    ASSERT_TRUE(store.insertCard(makeCard("other", "SN-other", "3-3")));

    EXPECT_FALSE(store.updateCard("ABC", makeCard("AbC", "SN-new", "9-9")));

    std::vector<std::string> serials;
    for (const auto& stored : RawDb(file()).column("select mb_sn from mb_data order by ID"))
        serials.push_back(decodeField(stored.value_or("")));
    EXPECT_THAT(serials, ElementsAre("SN-first", "SN-second", "SN-other"));
    EXPECT_TRUE(store.updateCard("other", makeCard("other", "SN-changed", "4-4"))) << "one row changes as before";
    EXPECT_EQ(store.findCardByAccount("other")->serial, "SN-changed");
    EXPECT_EQ(store.findCardByAccount("abc")->serial, "SN-first") << "the first row in table order";
}

// A deleted or changed card's scrambled serial and grid do not stay readable in the file's free
// space.
TEST_F(StoreTest, DeletedAndOverwrittenCardsLeaveNoTraceInTheFile)
{
    const std::string serial = "SECRET-SERIAL-0123456789";
    const std::string grid = "77-88-99\r\n11-22-33";
    ASSERT_TRUE(store.insertCard(makeCard("gone", serial, grid)));
    ASSERT_TRUE(store.insertCard(makeCard("changed", serial + "X", grid)));
    ASSERT_TRUE(store.deleteCard("1"));
    ASSERT_TRUE(store.updateCard("changed", makeCard("changed", "new", "1-2")));
    store.closeStore();

    const std::string bytes = fileBytes(file());
    EXPECT_EQ(bytes.find(encodeField(serial)), std::string::npos);
    EXPECT_EQ(bytes.find(encodeField(serial + "X")), std::string::npos);
    EXPECT_EQ(bytes.find(encodeField(grid)), std::string::npos);
}

// ---- finding a card ---------------------------------------------------------------------------

// The account lookup goes through an index, on new files and on files made before it existed,
// and still returns the first row of equal accounts in table order.
TEST(StoreIndex, AccountLookupUsesAnIndexOnOldAndNewFiles)
{
    TempDir dir;
    const auto file = dir.path() / "tamcard1.mdb";
    {
        RawDb raw(file);
        // The tables exactly as the builds before the index wrote them.
        raw.exec("create table mb_data (ID integer primary key autoincrement,"
                 "mb_type text collate nocase check(length(mb_type) <= 255),"
                 "mb_account text collate nocase check(length(mb_account) <= 255),"
                 "mb_sn text collate nocase check(length(mb_sn) <= 255),"
                 "mb_xandy text collate nocase check(length(mb_xandy) <= 255),mb_text text collate nocase,"
                 "mb_letter text collate nocase check(length(mb_letter) <= 255));"
                 "create table mb_types (ID integer primary key autoincrement,"
                 "mb_type text collate nocase check(length(mb_type) <= 255));"
                 "insert into mb_data (mb_account, mb_sn) values ('zed', 'x'), ('ABC', 'first'), ('abc', 'second')");
    }
    CardStore store(std::make_unique<SqliteConnection>(), file.string());
    ASSERT_TRUE(store.openStore());
    ASSERT_TRUE(store.findCardByAccount("aBc"));
    EXPECT_EQ(store.findCardByAccount("aBc")->account, "ABC");

    RawDb raw(file);
    const auto plan = raw.column("explain query plan select * from mb_data where mb_account='abc'", 3);
    ASSERT_FALSE(plan.empty());
    EXPECT_THAT(plan.back().value_or(""), ::testing::HasSubstr("USING INDEX"));
}

// Another program writing to the file holds its lock for a moment; a read meanwhile waits for it
// rather than reporting an empty store.
TEST_F(StoreTest, ReadWaitsForAWriteLockHeldForAMoment)
{
    ASSERT_TRUE(store.insertCard(makeCard("alice")));
    for (const char* lock : {"begin exclusive", "begin immediate; insert into mb_types (mb_type) values ('x')"}) {
        SCOPED_TRACE(lock);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            RawDb raw(file());
            raw.exec(std::string("pragma cache_size=1;") + lock);
            (void)!::write(ready[1], "1", 1);
            ::usleep(300 * 1000);
            raw.exec("rollback");
            ::_exit(0);
        }
        char got = 0;
        ASSERT_EQ(::read(ready[0], &got, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        EXPECT_THAT(accounts(store.listAllCards()), ElementsAre("alice"));
        EXPECT_EQ(store.findCardByAccount("alice")->account, "alice");
        ::waitpid(writer, nullptr, 0);
    }
}

} // namespace
} // namespace velkora::test
