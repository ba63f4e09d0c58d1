// The maintenance operations on real files are killed at random moments, over and over: a worker
// stores a card, backs the database up, compacts it (with or without the automatic backup) and
// restores the backup, reporting each step once it is done. After every kill the database and the
// backup open and pass SQLite's integrity check, and in the end every card whose storing was
// reported is still there, whole.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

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

constexpr int MaxKills = 150;
constexpr auto TimeBudget = std::chrono::seconds(25);
constexpr int MaxDelayUs = 400000;

enum class Step : std::int32_t { Stored = 1, BackedUp, Compacted, Restored };
struct Report {
    Step step;
    std::int32_t generation;
    std::int32_t index;
};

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

[[noreturn]] void worker(const std::string& runDir, int generation, int reportFd)
{
    const auto report = [&](Step step, int index) {
        const Report r{step, generation, index};
        if (::write(reportFd, &r, sizeof r) != static_cast<ssize_t>(sizeof r))
            ::_exit(5);
    };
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
        if (!store.insertCard(card))
            ::_exit(4);
        report(Step::Stored, index);
        maintenance.backUp();
        report(Step::BackedUp, index);
        view.ticked = index % 2 == 1;
        maintenance.compact();
        report(Step::Compacted, index);
        maintenance.restore();
        report(Step::Restored, index);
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

    std::map<std::pair<int, int>, Step> reported;
    std::map<Step, int> steps;
    std::mt19937 random(std::random_device{}());
    const auto start = std::chrono::steady_clock::now();
    int kills = 0;
    for (int generation = 0; kills < MaxKills && std::chrono::steady_clock::now() - start < TimeBudget;
         ++generation) {
        ASSERT_TRUE(testing::killAtRandom<Report>(
            random, MaxDelayUs, [&](int fd) { worker(runDir, generation, fd); },
            [&](const Report& r) {
                reported[{r.generation, r.index}] = r.step;
                ++steps[r.step];
            }));
        ++kills;

        // Whatever the moment of the kill: the database is there and whole, so is the backup.
        SCOPED_TRACE("after kill " + std::to_string(kills));
        ASSERT_EQ(testing::integrityOf(database), "ok");
        if (std::filesystem::exists(backup)) {
            ASSERT_EQ(testing::integrityOf(backup), "ok");
        }
    }

    CardStore store(std::make_unique<SqliteConnection>(), database);
    ASSERT_TRUE(store.openStore());
    for (const auto& [key, step] : reported) {
        const auto [generation, index] = key;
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
    EXPECT_LE(stored, reported.size() + static_cast<std::size_t>(kills));
    EXPECT_GT(steps[Step::Compacted], 0);
    EXPECT_GT(steps[Step::Restored], 0);

    // The next start removes what the killed operations left half-made.
    removeStaleTemporaries(database);
    removeStaleTemporaries(backup);
    for (const std::string& name : dir.fileNames())
        EXPECT_TRUE(name == "tamcard1.mdb" || name == "tamcard1.mdb.bak") << name;

    std::cout << "workers killed: " << kills << ", cards stored and checked: " << reported.size()
              << ", backups: " << steps[Step::BackedUp] << ", compactions: " << steps[Step::Compacted]
              << ", restores: " << steps[Step::Restored] << ", in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms\n";
}

} // namespace
} // namespace velkora
