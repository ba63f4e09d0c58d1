// Sealed cards on real database files with libsodium: setting, changing and removing a password,
// what the files hold afterwards, writes and reads of sealed cards, cards in the keyless form met
// while a password is set, and backups sealed under other keys brought back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "carddata/CardSealing.h"
#include "carddata/FieldCodec.h"
#include "platform/crypto/SodiumSealCrypto.h"
#include "platform/sqlite/SqliteDatabaseFiles.h"

namespace velkora::test {
namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const auto Accept = [] { return true; };

// Serial numbers and grids that show in a file when they are stored in any readable form.
std::vector<CardRecord> secretCards()
{
    return {
        makeCard("plain@mail.example", "SN-SECRET-0001", "11-22-33\r\n44-55-66"),
        makeCard(gb("网易将军令"), gb("序列号-SECRET-卡"), gb("甲-乙-丙\r\n丁-戊-己")),
        // The longest serial that still fits its column in the keyless form, and a large grid.
        makeCard("longest", "SECRET" + repeated("7", 121), "GRID-SECRET-" + repeated("12-34-56-78\r\n", 2000)),
        makeCard("empty-grid", "SN-SECRET-0004", ""),
    };
}

// The program's store and its sealing on one run directory, as one run of the program has them.
struct Instance {
    explicit Instance(const std::string& database) : store(std::make_unique<SqliteConnection>(), database) {}
    SodiumSealCrypto crypto{1, 8192}; // the smallest Argon2id costs: the tests are about the rest
    SqliteDatabaseFiles files;
    CardStore store;
    CardSealing sealing{crypto, files, store};
};

class SealedStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.store.createDefaultDatabase();
        ASSERT_TRUE(run.store.openStore());
        for (const CardRecord& card : secretCards())
            ASSERT_TRUE(run.store.insertCard(card)) << card.account;
        // A row made outside the program: NULL serial and grid read as empty in either form.
        RawDb(database).exec("insert into mb_data (mb_type,mb_account,mb_xandy,mb_letter) values ('QQ','nulls','x','A')");
    }

    // Every card reads back exactly through `store`.
    void expectEveryCard(CardStore& store, bool withNulls = true)
    {
        for (const CardRecord& card : secretCards()) {
            SCOPED_TRACE(card.account);
            const auto found = store.findCardByAccount(card.account);
            ASSERT_TRUE(found);
            EXPECT_EQ(found->serial, card.serial);
            EXPECT_EQ(found->grid, card.grid);
            EXPECT_EQ(found->type, card.type);
            EXPECT_EQ(found->letters, card.letters);
        }
        if (!withNulls)
            return;
        const auto nulls = store.findCardByAccount("nulls");
        ASSERT_TRUE(nulls);
        EXPECT_EQ(nulls->serial, "");
        EXPECT_EQ(nulls->grid, "");
    }

    // The stored columns of every card, by ID.
    std::map<std::string, std::vector<std::optional<std::string>>> storedRows()
    {
        RawDb raw(database);
        std::map<std::string, std::vector<std::optional<std::string>>> rows;
        const auto ids = raw.column("select ID from mb_data order by ID");
        for (int column = 1; column <= 6; ++column) {
            const auto values = raw.column("select * from mb_data order by ID", column);
            for (std::size_t i = 0; i < ids.size(); ++i)
                rows[*ids[i]].push_back(values[i]);
        }
        return rows;
    }

    TempDir dir;
    std::string database = (dir.path() / "tamcard1.mdb").string();
    Instance run{database};
};

TEST_F(SealedStoreTest, SettingSealsEveryCardAndItsBackupAndRemovingBringsTheKeylessFormBack)
{
    fs::copy_file(database, database + ".bak");
    std::vector<std::string> readable; // the keyless forms as stored, and the plain texts
    for (const auto& value : RawDb(database).column("select mb_sn from mb_data union all select mb_text from mb_data"))
        if (value && !value->empty())
            readable.push_back(*value);
    for (const CardRecord& card : secretCards())
        readable.push_back(card.serial.substr(0, 12));
    readable.push_back("GRID-SECRET-");

    ASSERT_TRUE(run.sealing.setPassword("pa ss", "$argon2id$record", Accept));

    EXPECT_TRUE(run.sealing.cardsSealed());
    for (const fs::path& file : {fs::path(database), fs::path(database + ".bak")}) {
        SCOPED_TRACE(file.string());
        const std::string bytes = fileBytes(file);
        for (const std::string& text : readable)
            EXPECT_EQ(bytes.find(text), std::string::npos) << "readable in the file: " << text.substr(0, 40);
        RawDb raw(file);
        EXPECT_EQ(raw.one("select count(*) from mb_seal"), "1");
        EXPECT_EQ(raw.one("select mb_record from mb_seal"), "$argon2id$record");
        EXPECT_EQ(raw.column("select mb_sn from mb_data where mb_account='nulls'")[0], std::nullopt);
    }
    EXPECT_FALSE(fs::exists(database + "-journal"));
    for (const auto& value : RawDb(database).column("select mb_sn from mb_data where mb_sn is not null"))
        for (const CardRecord& card : secretCards())
            EXPECT_NE(decodeField(*value), card.serial);
    expectEveryCard(run.store);

    ASSERT_TRUE(run.sealing.removePassword(Accept));

    EXPECT_FALSE(run.sealing.cardsSealed());
    RawDb raw(database);
    EXPECT_TRUE(raw.column("select name from sqlite_master where name='mb_seal'").empty());
    for (const CardRecord& card : secretCards()) {
        SCOPED_TRACE(card.account);
        const std::string account = gbToUtf8(card.account);
        EXPECT_EQ(decodeField(raw.one("select mb_sn from mb_data where mb_account='" + account + "'")), card.serial);
        EXPECT_EQ(decodeField(raw.one("select mb_text from mb_data where mb_account='" + account + "'")), card.grid);
    }
    EXPECT_EQ(raw.column("select mb_text from mb_data where mb_account='nulls'")[0], std::nullopt);
    expectEveryCard(run.store);
    // A store that knows nothing of sealing reads them as before any password.
    run.store.closeStore();
    CardStore plain(std::make_unique<SqliteConnection>(), database);
    ASSERT_TRUE(plain.openStore());
    expectEveryCard(plain);
}

TEST_F(SealedStoreTest, ChangingRewrapsTheKeyOnlyWithOneDerivation)
{
    ASSERT_TRUE(run.sealing.setPassword("old", "$r$old", Accept));
    const auto before = storedRows();
    const int derivations = run.crypto.derivations();

    ASSERT_TRUE(run.sealing.changePassword("new", "$r$new", Accept));

    EXPECT_EQ(run.crypto.derivations() - derivations, 1);
    EXPECT_EQ(storedRows(), before) << "a card was rewritten";
    run.store.closeStore();

    // The next run: the database file says the cards are sealed, and only the new password opens them.
    Instance next(database);
    ASSERT_TRUE(next.sealing.cardsSealed());
    EXPECT_EQ(next.sealing.keptRecord(), "$r$new");
    EXPECT_FALSE(next.sealing.unlock("old"));
    ASSERT_TRUE(next.sealing.unlock("new"));
    ASSERT_TRUE(next.store.openStore());
    expectEveryCard(next.store);
}

TEST_F(SealedStoreTest, AFailingRecordWriteUndoesSettingChangingAndRemoving)
{
    const auto keyless = storedRows();
    const auto Refuse = [] { return false; };
    EXPECT_FALSE(run.sealing.setPassword("pw", "$r$", Refuse));
    EXPECT_EQ(storedRows(), keyless);
    EXPECT_FALSE(run.sealing.cardsSealed());

    ASSERT_TRUE(run.sealing.setPassword("pw", "$r$", Accept));
    const auto sealed = storedRows();
    EXPECT_FALSE(run.sealing.changePassword("other", "$r$other", Refuse));
    EXPECT_FALSE(run.sealing.removePassword(Refuse));
    EXPECT_EQ(storedRows(), sealed);
    EXPECT_EQ(RawDb(database).one("select mb_record from mb_seal"), "$r$");
    expectEveryCard(run.store);
}

TEST_F(SealedStoreTest, AValueMovedToAnotherCardOrColumnDoesNotOpen)
{
    ASSERT_TRUE(run.sealing.setPassword("pw", "$r$", Accept));
    run.store.closeStore();
    {
        RawDb raw(database);
        const std::string first = raw.one("select mb_sn from mb_data where mb_account='plain@mail.example'");
        raw.exec("update mb_data set mb_sn='" + first + "' where mb_account='longest'");
        raw.exec("update mb_data set mb_text='" + first + "' where mb_account='plain@mail.example'");
    }
    ASSERT_TRUE(run.store.openStore());

    const auto moved = run.store.findCardByAccount("longest");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->serial, "");
    EXPECT_EQ(moved->grid, secretCards()[2].grid);
    const auto other = run.store.findCardByAccount("plain@mail.example");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->serial, "SN-SECRET-0001");
    EXPECT_EQ(other->grid, "");
}

TEST_F(SealedStoreTest, WithoutTheKeyNoSecretIsShownAndNothingIsWritten)
{
    ASSERT_TRUE(run.sealing.setPassword("pw", "$r$", Accept));
    run.store.closeStore();
    const auto sealed = storedRows();

    Instance locked(database); // the password was never typed
    ASSERT_TRUE(locked.store.openStore());
    EXPECT_TRUE(locked.sealing.cardsSealed());
    EXPECT_EQ(accounts(locked.store.listAllCards()).size(), secretCards().size() + 1);
    const auto found = locked.store.findCardByAccount("plain@mail.example");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, "QQ");
    EXPECT_EQ(found->serial, "");
    EXPECT_EQ(found->grid, "");
    EXPECT_FALSE(locked.store.insertCard(makeCard("new")));
    EXPECT_FALSE(locked.store.updateCard("plain@mail.example", makeCard("plain@mail.example", "SN-NEW")));
    EXPECT_FALSE(locked.sealing.removePassword(Accept));
    EXPECT_FALSE(locked.sealing.changePassword("mine", "$r$mine", Accept));
    EXPECT_EQ(storedRows(), sealed);
}

TEST_F(SealedStoreTest, SealedWritesKeepEveryRuleOfTheKeylessOnes)
{
    ASSERT_TRUE(run.sealing.setPassword("pw", "$r$", Accept));
    const struct {
        const char* what;
        std::function<bool()> write;
        bool succeeds;
    } cases[] = {
        {"insert", [&] { return run.store.insertCard(makeCard("added", "SN-ADDED", "grid-added")); }, true},
        {"insert with the longest serial", [&] { return run.store.insertCard(makeCard("long", repeated("s", 127))); },
         true},
        // It would not fit its column once the password is removed.
        {"insert with a serial one byte longer", [&] { return run.store.insertCard(makeCard("longer", repeated("s", 128))); },
         false},
        {"update changing the account",
         [&] { return run.store.updateCard("added", makeCard("renamed", "SN-RENAMED", "grid-renamed")); }, true},
        {"update of no card", [&] { return run.store.updateCard("nobody", makeCard("nobody")); }, true},
        {"update with an apostrophe", [&] { return run.store.updateCard("renamed", makeCard("o'neil", "SN'1", "grid-oneil")); },
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.write(), c.succeeds) << c.what;
    // Two cards of one account (made outside the program): neither is changed.
    ASSERT_TRUE(run.store.insertCard(makeCard("twice", "SN-A")));
    RawDb(database).exec("insert into mb_data select null,mb_type,mb_account,mb_sn,mb_xandy,mb_text,mb_letter "
                         "from mb_data where mb_account='twice'");
    EXPECT_FALSE(run.store.updateCard("twice", makeCard("twice", "SN-B")));

    const auto renamed = run.store.findCardByAccount("o'neil");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->serial, "SN'1");
    EXPECT_EQ(renamed->grid, "grid-oneil");
    EXPECT_FALSE(run.store.findCardByAccount("added"));
    EXPECT_FALSE(run.store.findCardByAccount("longer"));
    EXPECT_EQ(run.store.findCardByAccount("long")->serial, repeated("s", 127));
    // The first copy of "twice" opens; the second carries values sealed for another ID.
    EXPECT_EQ(run.store.findCardByAccount("twice")->serial, "SN-A");
    const std::string bytes = fileBytes(database);
    for (const char* plain : {"SN-A", "SN-RENAMED", "SN'1", "sssss", "grid-"})
        EXPECT_EQ(bytes.find(plain), std::string::npos) << plain;
    expectEveryCard(run.store);

    // The copy that does not open stays empty; it keeps no other card from the keyless form.
    ASSERT_TRUE(run.sealing.removePassword(Accept));
    EXPECT_EQ(run.store.findCardByAccount("o'neil")->serial, "SN'1");
    EXPECT_EQ(run.store.findCardByAccount("long")->serial, repeated("s", 127));
    const auto twice = RawDb(database).column("select mb_sn from mb_data where mb_account='twice' order by ID");
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(decodeField(twice[0].value_or("?")), "SN-A");
    EXPECT_EQ(twice[1], "");
}

// An older database (or a copied one) in the keyless form while a password is set: the login
// leaves a key to seal with, and the store seals the cards, and the backup beside them, as it opens.
TEST_F(SealedStoreTest, KeylessCardsAreSealedWhenTheStoreOpensWithAPasswordSet)
{
    run.store.closeStore();
    fs::copy_file(database, database + ".bak");

    Instance next(database);
    EXPECT_FALSE(next.sealing.cardsSealed());
    ASSERT_TRUE(next.sealing.sealWhenOpened("pw", "$r$pw"));
    ASSERT_TRUE(next.store.openStore());
    EXPECT_TRUE(next.sealing.cardsSealed());
    expectEveryCard(next.store);
    for (const std::string& file : {database, database + ".bak"}) {
        EXPECT_EQ(RawDb(file).one("select mb_record from mb_seal"), "$r$pw") << file;
        EXPECT_EQ(fileBytes(file).find("SN-SECRET"), std::string::npos) << file;
    }
    next.store.closeStore();

    Instance later(database);
    ASSERT_TRUE(later.sealing.cardsSealed());
    ASSERT_TRUE(later.sealing.unlock("pw"));
    ASSERT_TRUE(later.store.openStore());
    expectEveryCard(later.store);
}

// A backup restored while the cards are in another state: it is brought into the state of the
// cards now, and the backup file keeps every byte.
TEST_F(SealedStoreTest, ARestoredBackupTakesTheStateOfTheCardsNow)
{
    enum class Now { SamePasswordChanged, OtherPassword, NoPassword };
    for (const Now now : {Now::SamePasswordChanged, Now::OtherPassword, Now::NoPassword}) {
        SCOPED_TRACE(static_cast<int>(now));
        TempDir place;
        const std::string db = (place.path() / "tamcard1.mdb").string();
        const std::string backup = db + ".bak";
        Instance first(db);
        first.store.createDefaultDatabase();
        ASSERT_TRUE(first.store.openStore());
        for (const CardRecord& card : secretCards())
            ASSERT_TRUE(first.store.insertCard(card));
        ASSERT_TRUE(first.sealing.setPassword("backup pw", "$r$b", Accept));
        fs::copy_file(db, backup);
        const std::string backupBytes = fileBytes(backup);
        ASSERT_TRUE(first.store.deleteCard("1"));
        switch (now) {
        case Now::SamePasswordChanged:
            ASSERT_TRUE(first.sealing.changePassword("now pw", "$r$n", Accept));
            break;
        case Now::OtherPassword:
            ASSERT_TRUE(first.sealing.removePassword(Accept));
            ASSERT_TRUE(first.sealing.setPassword("now pw", "$r$n", Accept));
            break;
        case Now::NoPassword:
            ASSERT_TRUE(first.sealing.removePassword(Accept));
            break;
        }
        const bool asks = now != Now::SamePasswordChanged;
        EXPECT_EQ(first.sealing.backupNeedsPassword(backup), asks);
        if (asks) {
            EXPECT_FALSE(first.sealing.unlockBackup(backup, "now pw"));
            // Without the backup's key nothing is restored.
            first.store.closeStore();
            EXPECT_FALSE(first.sealing.restoreBackup(backup, db));
            ASSERT_TRUE(first.store.openStore());
            EXPECT_FALSE(first.store.findCardByAccount("plain@mail.example"));
            ASSERT_TRUE(first.sealing.unlockBackup(backup, "backup pw"));
        }
        first.store.closeStore();
        ASSERT_TRUE(first.sealing.restoreBackup(backup, db));
        ASSERT_TRUE(first.store.openStore());
        expectEveryCard(first.store, false);
        EXPECT_EQ(fileBytes(backup), backupBytes);
        // Nothing of the changed copy stays behind under its own name.
        for (const auto& entry : fs::directory_iterator(place.path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        first.store.closeStore();

        Instance next(db);
        if (now == Now::NoPassword) {
            EXPECT_FALSE(next.sealing.cardsSealed());
            EXPECT_EQ(decodeField(RawDb(db).one("select mb_sn from mb_data where mb_account='plain@mail.example'")),
                      "SN-SECRET-0001");
        } else {
            ASSERT_TRUE(next.sealing.cardsSealed());
            EXPECT_EQ(next.sealing.keptRecord(), "$r$n");
            EXPECT_FALSE(next.sealing.unlock("backup pw"));
            ASSERT_TRUE(next.sealing.unlock("now pw"));
        }
        ASSERT_TRUE(next.store.openStore());
        expectEveryCard(next.store, false);
    }
}

} // namespace
} // namespace velkora::test
