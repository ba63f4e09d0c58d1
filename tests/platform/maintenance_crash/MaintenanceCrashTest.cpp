// The maintenance operations on real files are killed at random moments, over and over: a worker
// stores a card, backs the database up, compacts it (with or without the automatic backup) and
// restores the backup, reporting each operation as it begins and once it has ended. Each kind is
// cut short several times, wherever it falls and however long it takes on this machine. After
// every kill the database and the backup open and pass SQLite's integrity check, and in the end
// every card whose storing was reported is still there, whole.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "carddata/CardStore.h"
#include "mainwindow/EventPump.h"
#include "maintenance/DatabaseMaintenance.h"
#include "platform/files/AtomicFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteDatabaseFiles.h"
#include "support/Fakes.h"
#include "support/KillAtRandom.h"
#include "support/TempDir.h"

namespace velkora {
namespace {

// The kinds of operation, as the worker reports them.
enum Operation : int { Store, BackUp, Compact, CompactWithBackup, Restore };
// Each kind is cut short at least this often, and ends at least this often.
constexpr int KillsEach = 15;
constexpr int EndsEach = 15;

std::string account(int generation, int index)
{
    return "g" + std::to_string(generation) + "-" + std::to_string(index);
}

// Spans several pages, so that a torn copy would show.
std::string grid(int generation, int index)
{
    std::string text = account(generation, index);
    while (text.size() < 6000)
        text += "\r\n11-22-33-44-55-66-77-88-99";
    return text;
}

// Answers every question with Yes; any other message means an operation failed, which ends the
// worker with a code of its own.
class YesMessages final : public MessageService {
public:
    using MessageService::askYesNo;
    using MessageService::showMessage;
    void showMessage(const std::string& text, MessageIcon icon, const std::string&) override
    {
        if (icon == MessageIcon::Error) {
            std::cerr << "worker: " << gbToUtf8(text) << "\n";
            ::_exit(6);
        }
    }
    bool askYesNo(const std::string&, const std::string&) override { return true; }
};

class NoPump final : public EventPump {
public:
    void waitProcessingEvents(int) override {}
};

class Ticked final : public MaintenanceView {
public:
    void setSizeText(const std::string&) override {}
    void setCompactedSizeText(const std::string&) override {}
    void setBackupStateText(const std::string&) override {}
    void setBackupTimeText(const std::string&) override {}
    void setAutoBackupTicked(bool on) override { ticked = on; }
    bool autoBackupTicked() const override { return ticked; }
    void closeWindow() override {}
    bool ticked = false;
};

class WallClock final : public Clock {
public:
    LocalTime localNow() const override { return {2011, 2, 3, 9, 5, 7, 4}; }
};

[[noreturn]] void worker(const std::string& runDir, testing::WorkReporter& report)
{
    const int generation = report.generation();
    CardStore store(std::make_unique<SqliteConnection>(), runDir + "/tamcard1.mdb");
    if (!store.openStore())
        ::_exit(3);
    YesMessages messages;
    testing::FakeSettings settings;
    SqliteDatabaseFiles files;
    NoPump pump;
    WallClock clock;
    Ticked view;
    DatabaseMaintenance maintenance(view, {messages, settings, files, store, pump, clock, [] {}, [] { ::_exit(7); }},
                                    runDir);
    for (int index = 0;; ++index) {
        const CardRecord card{0, "crash", account(generation, index), "SN", orientationText(Orientation::LettersAcross),
                              grid(generation, index), "A,B,C"};
        report.begins(Store, index);
        if (!store.insertCard(card))
            ::_exit(4);
        report.ended(Store, index);
        report.begins(BackUp, index);
        maintenance.backUp();
        report.ended(BackUp, index);
        // Every other worker begins with the automatic backup, so both kinds come early.
        view.ticked = (generation + index) % 2 == 1;
        const Operation compaction = view.ticked ? CompactWithBackup : Compact;
        report.begins(compaction, index);
        maintenance.compact();
        report.ended(compaction, index);
        report.begins(Restore, index);
        maintenance.restore();
        report.ended(Restore, index);
    }
}

TEST(MaintenanceCrash, DatabaseAndBackupAlwaysOpenAndNoStoredCardIsLost)
{
    testing::TempDir dir;
    const std::string runDir = dir.path().string();
    const std::string database = runDir + "/tamcard1.mdb";
    const std::string backup = database + ".bak";
    {
        CardStore store(std::make_unique<SqliteConnection>(), database);
        store.createDefaultDatabase();
        ASSERT_TRUE(store.openStore());
    }
    {
        // Bulk, so that copies and compactions take long enough to be killed inside.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                               "insert into mb_data (mb_type, mb_account, mb_text) select 'bulk', 'bulk' || i, "
                               "printf('%.1000c', 'x') from n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }

    std::set<std::pair<int, int>> reported; // cards whose storing ended: generation, index
    testing::KillCampaign campaign({"store", "backup", "compaction", "compaction with backup", "restore"}, KillsEach,
                                   EndsEach);
    const auto start = std::chrono::steady_clock::now();
    while (!campaign.done()) {
        ASSERT_TRUE(campaign.runWorker([&](testing::WorkReporter& report) { worker(runDir, report); },
                                       [&](const testing::WorkReport& r) {
                                           if (r.operation == Store && r.ended)
                                               reported.insert({r.generation, r.index});
                                       }))
            << campaign.summary();

        // Whatever the moment of the kill: the database is there and whole, so is the backup.
        SCOPED_TRACE("after kill " + std::to_string(campaign.workers()) + ", " + campaign.summary());
        ASSERT_EQ(testing::integrityOf(database), "ok");
        if (std::filesystem::exists(backup)) {
            ASSERT_EQ(testing::integrityOf(backup), "ok");
        }
    }

    CardStore store(std::make_unique<SqliteConnection>(), database);
    ASSERT_TRUE(store.openStore());
    for (const auto& [generation, index] : reported) {
        SCOPED_TRACE(account(generation, index));
        const auto found = store.findCardByAccount(account(generation, index));
        ASSERT_TRUE(found) << "a card reported stored is gone";
        EXPECT_EQ(found->grid, grid(generation, index));
    }
    // A card stored just before a kill may be there unreported: at most one per worker, and whole.
    std::size_t stored = 0;
    for (const CardListEntry& entry : store.listAllCards()) {
        if (entry.account.starts_with("bulk"))
            continue;
        ++stored;
        const auto dash = entry.account.find('-');
        const auto found = store.findCardByAccount(entry.account);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->grid, grid(std::stoi(entry.account.substr(1, dash - 1)), std::stoi(entry.account.substr(dash + 1))));
    }
    EXPECT_GE(stored, reported.size());
    EXPECT_LE(stored, reported.size() + static_cast<std::size_t>(campaign.kills(Store)));

    // The next start removes what the killed operations left half-made. A journal beside the
    // database is SQLite's: a hot one is played back by the next connection (each check above
    // made one), and one that is not hot SQLite passes over and writes anew at the next save.
    removeStaleTemporaries(database);
    removeStaleTemporaries(backup);
    for (const std::string& name : dir.fileNames()) {
        if (name == "tamcard1.mdb-journal")
            EXPECT_FALSE(testing::hasHotJournal(database)) << "a hot journal outlived the connections since";
        else
            EXPECT_TRUE(name == "tamcard1.mdb" || name == "tamcard1.mdb.bak") << name;
    }

    std::cout << campaign.summary() << "; cards stored and checked: " << reported.size() << ", in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms\n";
}

} // namespace
} // namespace velkora
