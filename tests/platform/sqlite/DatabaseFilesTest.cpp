/*
 * Tests SqliteDatabaseFiles against real files in temporary directories: copying with replacement
 * and private permissions, size and removal, cleanup of temporaries left by dead writers,
 * compaction, and the check that a file is a card database. TempStore supplies a CardStore on its
 * own directory; RawDb edits the SQLite file directly to make states the store would not make
 * itself. The store is closed before any raw edit, copy or compaction and reopened afterwards to
 * read the cards back. knownSound records whether a database was left verified, and one
 * table-driven test follows that flag through restores and compactions.
 */
#include "platform/sqlite/SqliteDatabaseFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/sqlite/SoundRecord.h"
#include "platform/sqlite/StoreFixture.h"
#include "support/TempDir.h"
#include "support/TempStore.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TempStore;

// Collects account names in the order listAllCards returns them, so the tests compare both which
// cards exist and their order.
std::vector<std::string> accounts(CardStore& store)
{
    std::vector<std::string> names;
    for (const CardListEntry& entry : store.listAllCards())
        names.push_back(entry.account);
    return names;
}

// The database and its backup hold every card: a copy is its owner's alone, whatever the mode of
// the file it was made from (a backup at 0644 restored is a database at 0600).
TEST(DatabaseFiles, CopyReplacesTheTargetWholeAndIsPrivate)
{
    TempDir dir;
    SqliteDatabaseFiles files;
    // At 300000 bytes the source is large enough that a partial copy would show in the size and
    // content checks.
    testing::writeBytes(dir / "a", std::string(300000, 'x'));
    ::chmod((dir / "a").c_str(), 0644);
    testing::writeBytes(dir / "b", "old");
    ::chmod((dir / "b").c_str(), 0640);

    ASSERT_TRUE(files.copyFile(dir.file("a"), dir.file("b")));
    EXPECT_EQ(testing::readBytes(dir / "b"), std::string(300000, 'x'));
    EXPECT_EQ(testing::permissions(dir / "b"), 0600u);
    EXPECT_EQ(files.fileSize(dir.file("b")), 300000);

    // A missing source changes nothing; a missing file has size -1, a directory too.
    EXPECT_FALSE(files.copyFile(dir.file("missing"), dir.file("b")));
    // The failed copy must leave the earlier 300000-byte target in place, not truncate it.
    EXPECT_EQ(files.fileSize(dir.file("b")), 300000);
    EXPECT_EQ(files.fileSize(dir.file("missing")), -1);
    EXPECT_EQ(files.fileSize(dir.path().string()), -1);
    EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"a", "b"})) << "no temporary file is left";

    EXPECT_TRUE(files.removeFile(dir.file("b")));
    // Removal succeeds on a missing file, so removing twice is not an error.
    EXPECT_TRUE(files.removeFile(dir.file("b"))) << "a missing file is already removed";
    EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"a"});
}

// A writer killed half-way leaves a temporary file named after itself; the next replacement of
// the same file removes it once that writer is gone.
TEST(DatabaseFiles, TemporariesOfDeadWritersAreRemoved)
{
    TempDir dir;
    SqliteDatabaseFiles files;
    testing::writeBytes(dir / "tamcard1.mdb", "db");
    // The number in the name is read as a writer's pid; this one is taken to belong to no running
    // process, while pid 1 below does.
    const std::string dead = ".tamcard1.mdb.2147483646.0.tmp";
    const std::string alive = ".tamcard1.mdb.1.0.tmp"; // pid 1 exists
    testing::writeBytes(dir / dead, "half");
    // The dead writer's journal beside its temporary is removed with it.
    testing::writeBytes(dir / (dead + "-journal"), "half");
    testing::writeBytes(dir / alive, "half");

    ASSERT_TRUE(files.copyFile(dir.file("tamcard1.mdb"), dir.file("tamcard1.mdb.bak")));
    // Cleanup is tied to replacing tamcard1.mdb, so it happens here; the live writer's temporary
    // survives.
    ASSERT_TRUE(files.copyFile(dir.file("tamcard1.mdb.bak"), dir.file("tamcard1.mdb")));
    EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{alive, "tamcard1.mdb", "tamcard1.mdb.bak"}));
}

TEST(DatabaseFiles, CompactionGivesSpaceBackAndKeepsTheCards)
{
    TempStore t;
    const std::string big(200, 'g');
    // Each grid is 804 bytes (four runs of 200, a dash, CRLF, a dash), so the kept cards span real
    // pages.
    const std::string grid = big + "-" + big + "\r\n" + big + "-" + big;
    t.add("T", "acct7", "SN", grid);
    // Closed so RawDb has the file alone while it writes.
    t.store.closeStore();
    {
        // Many rows added and deleted again, in one transaction for speed.
        test::RawDb raw(t.store.databasePath());
        // 3000 rows of 2000 bytes add about 6 MB; deleting them leaves those pages free inside the
        // file, which is the space compaction gives back.
        raw.exec("begin; with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                 "insert into mb_data (mb_type, mb_account, mb_text) select 'T', 'filler' || i, "
                 "printf('%.2000c', 'x') from n; commit;");
        raw.exec("delete from mb_data where mb_account like 'filler%'");
    }
    ASSERT_TRUE(t.store.openStore());
    // A card written after the deletions shows the store still writes normally before compaction.
    t.add("T", "acct1499", "SN", grid);
    t.store.closeStore();

    SqliteDatabaseFiles files;
    const std::int64_t before = files.fileSize(t.store.databasePath());
    ::chmod(t.store.databasePath().c_str(), 0644);
    EXPECT_EQ(files.compactStoreFile(t.store.databasePath()), CompactResult::Compacted);
    EXPECT_EQ(testing::permissions(t.store.databasePath()), 0600u);
    const std::int64_t after = files.fileSize(t.store.databasePath());
    // Two cards of about 800 bytes remain, so the compacted file must be under a twentieth of the
    // roughly 6 MB before.
    EXPECT_LT(after * 20, before) << before << " -> " << after;
    EXPECT_EQ(t.dir.fileNames(), std::vector<std::string>{"tamcard1.mdb"});

    ASSERT_TRUE(t.store.openStore());
    EXPECT_EQ(accounts(t.store), (std::vector<std::string>{"acct7", "acct1499"}));
    const auto card = t.store.findCardByAccount("acct1499");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->grid, grid);
    // The compacted database still accepts inserts, not only reads.
    EXPECT_TRUE(t.store.insertCard({0, "T", "new", "SN", card->orientation, "1-2\r\n3-4", "A,B"}));
}

TEST(DatabaseFiles, OnlyCardDatabasesPassTheCheck)
{
    TempStore t;
    SqliteDatabaseFiles files;
    EXPECT_TRUE(files.isCardDatabase(t.store.databasePath()));
    // 8192 zero bytes and plain text both fail the check without an error.
    testing::writeBytes(t.dir / "zeros", std::string(8192, '\0'));
    testing::writeBytes(t.dir / "text", "not a database");
    {
        // A real SQLite file with an mb_data table of the wrong shape must still be rejected.
        test::RawDb other(t.dir / "other");
        other.exec("create table mb_data (ID integer)");
    }
    for (const char* name : {"missing", "zeros", "text", "other"})
        EXPECT_FALSE(files.isCardDatabase(t.dir.file(name))) << name;
}

// The check before a restore reads the backup and nothing more: a backup made by an older version
// (without the account index the store adds when it opens a database) keeps every byte.
TEST(DatabaseFiles, CheckingABackupLeavesItAsItWas)
{
    TempStore t;
    t.add("T", "acct1", "SN", "1-2\r\n3-4");
    t.store.closeStore();
    const fs::path backup = t.dir / "tamcard1.mdb.bak";
    fs::copy_file(t.store.databasePath(), backup);
    {
        test::RawDb raw(backup);
        raw.exec("drop index mb_data_account");
    }
    ::chmod(backup.c_str(), 0444);
    const std::string before = testing::readBytes(backup);
    const std::vector<std::string> names = t.dir.fileNames();

    SqliteDatabaseFiles files;
    EXPECT_TRUE(files.isCardDatabase(backup.string())) << "a read-only backup can still be restored from";
    EXPECT_EQ(testing::readBytes(backup), before);
    EXPECT_EQ(t.dir.fileNames(), names) << "no journal or other file is made beside it";
}

// A restore and a compaction check the cards once: the database they leave opens without a second
// check of every page, unless something else changed a file on the way.
TEST(DatabaseFiles, RestoredOrCompactedDatabaseIsRememberedSoundOnlyWhenItsSourceWas)
{
    // Each case names a step and whether the database should afterwards be remembered as sound.
    const struct {
        const char* name;
        std::function<void(SqliteDatabaseFiles&, const std::string& database, const std::string& backup)> run;
        bool sound;
    } cases[] = {
        {"restore of a checked backup",
         [](SqliteDatabaseFiles& f, const std::string& db, const std::string& bak) {
             ASSERT_TRUE(f.isCardDatabase(bak));
             ASSERT_TRUE(f.copyFile(bak, db));
         },
         true},
        {"copy of a backup nobody checked",
         [](SqliteDatabaseFiles& f, const std::string& db, const std::string& bak) { ASSERT_TRUE(f.copyFile(bak, db)); },
         false},
        {"backup changed between the check and the copy",
         [](SqliteDatabaseFiles& f, const std::string& db, const std::string& bak) {
             ASSERT_TRUE(f.isCardDatabase(bak));
             // Changing the backup after its check means the copy no longer matches what was
             // checked.
             test::RawDb(bak).exec("insert into mb_types (mb_type) values ('later')");
             ASSERT_TRUE(f.copyFile(bak, db));
         },
         false},
        {"compaction of a cleanly closed database",
         [](SqliteDatabaseFiles& f, const std::string& db, const std::string&) {
             ASSERT_EQ(f.compactStoreFile(db), CompactResult::Compacted);
         },
         true},
        {"compaction of a database changed from outside",
         [](SqliteDatabaseFiles& f, const std::string& db, const std::string&) {
             // A write from outside the store after closing means the file is no longer the one
             // the store left.
             test::RawDb(db).exec("insert into mb_types (mb_type) values ('outside')");
             ASSERT_EQ(f.compactStoreFile(db), CompactResult::Compacted);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore t;
        t.add("T", "acct1");
        t.store.closeStore();
        const std::string database = t.store.databasePath();
        const std::string backup = database + ".bak";
        fs::copy_file(database, backup);
        // A cleanly closed store is remembered as sound, so every case starts from the same state.
        ASSERT_TRUE(knownSound(database));

        SqliteDatabaseFiles files;
        c.run(files, database, backup);
        EXPECT_EQ(knownSound(database), c.sound);
        ASSERT_TRUE(t.store.openStore());
        // Whatever the case, the single card still opens and reads back.
        EXPECT_EQ(accounts(t.store), std::vector<std::string>{"acct1"});
    }
}

// Something other than a regular file in the place of a backup is refused at once, never waited on.
TEST(DatabaseFilesDeathTest, CopyFromAFifoIsRefusedWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "tamcard1.mdb.bak").c_str(), 0600), 0);
    testing::writeBytes(dir / "tamcard1.mdb", "db");
    // Runs in a child process: alarm kills it if copyFile blocks opening the fifo, giving a
    // non-zero status, and _Exit leaves without running destructors that would tidy the shared
    // directory.
    EXPECT_EXIT(
        {
            ::alarm(10);
            SqliteDatabaseFiles files;
            const bool copied = files.copyFile(dir.file("tamcard1.mdb.bak"), dir.file("tamcard1.mdb"));
            std::_Exit(copied ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // The refused copy leaves the target untouched.
    EXPECT_EQ(testing::readBytes(dir / "tamcard1.mdb"), "db");
}

TEST(DatabaseFiles, CompactionFailuresLeaveTheFileAlone)
{
    TempDir dir;
    SqliteDatabaseFiles files;

    // A missing file is reported as an engine failure and is not created by the attempt.
    EXPECT_EQ(files.compactStoreFile(dir.file("tamcard1.mdb")), CompactResult::EngineFailed);
    EXPECT_TRUE(dir.fileNames().empty()) << "a missing database is not created";

    const std::string notADatabase(5000, 'z');
    testing::writeBytes(dir / "tamcard1.mdb", notADatabase);
    // A file that is not a database fails compaction while its bytes and the directory stay as
    // they were.
    EXPECT_EQ(files.compactStoreFile(dir.file("tamcard1.mdb")), CompactResult::CompactFailed);
    EXPECT_EQ(testing::readBytes(dir / "tamcard1.mdb"), notADatabase);
    EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"tamcard1.mdb"});
}

} // namespace
} // namespace velkora
