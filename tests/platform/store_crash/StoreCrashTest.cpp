// A writer process is killed at random moments, over and over, inside each kind of write in turn
// until every kind has been cut short several times, however long the writes take on this machine.
// Every write it reported as done before it died must be there afterwards: the cards in the
// database and the keys of config.ini.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "carddata/CardGrid.h"
#include "carddata/CardStore.h"
#include "platform/files/IniSettings.h"
#include "platform/sqlite/SqliteConnection.h"
#include "support/KillAtRandom.h"
#include "support/TempDir.h"

namespace velkora {
namespace {

// The kinds of write, as the writer reports them, in the order it makes them for each card.
enum Operation : int { Insert, WriteSetting, Update };
// Each kind is cut short at least this often, and ends at least this often.
constexpr int KillsEach = 30;
constexpr int EndsEach = 30;

std::string account(int generation, int index)
{
    return "g" + std::to_string(generation) + "-" + std::to_string(index);
}

std::string serial(int generation, int index)
{
    return "SN'" + account(generation, index);
}

// Large enough (16 KB stored) that one write spans several database pages, so a write cut short
// would show as a torn grid or a damaged file.
std::string grid(int generation, int index, int version)
{
    std::string text = std::to_string(generation) + "-" + std::to_string(index) + "-" + std::to_string(version);
    while (text.size() < 8000)
        text += "\r\n" + std::to_string(version) + "1-22-33-44-55-66-77-88-99";
    return text;
}

CardRecord card(int generation, int index, int version)
{
    return CardRecord{0,
                      "crash",
                      account(generation, index),
                      serial(generation, index),
                      orientationText(Orientation::LettersAcross),
                      grid(generation, index, version),
                      "A,B,C"};
}

// The writer: inserts a card, writes a settings key, updates the card, reporting each write as it
// begins and once it has returned success, until it is killed. Runs in the forked child; never
// returns.
[[noreturn]] void writer(const std::string& database, const std::filesystem::path& settingsFile,
                         testing::WorkReporter& report)
{
    const int generation = report.generation();
    CardStore store(std::make_unique<SqliteConnection>(), database);
    if (!store.openStore())
        ::_exit(3);
    IniSettings settings(settingsFile);
    for (int index = 0;; ++index) {
        report.begins(Insert, index);
        if (!store.insertCard(card(generation, index, 0)))
            ::_exit(4);
        report.ended(Insert, index);
        report.begins(WriteSetting, index);
        settings.write("run", account(generation, index), serial(generation, index));
        report.ended(WriteSetting, index);
        report.begins(Update, index);
        if (!store.updateCard(account(generation, index), card(generation, index, 1)))
            ::_exit(4);
        report.ended(Update, index);
    }
}

using testing::TempDir;

TEST(StoreCrash, EveryWriteReportedBeforeAKillIsKept)
{
    TempDir dir;
    const std::string database = (dir.path() / "tamcard1.mdb").string();
    const auto settingsFile = dir.path() / "config.ini";
    {
        CardStore store(std::make_unique<SqliteConnection>(), database);
        store.createDefaultDatabase();
        ASSERT_TRUE(store.openStore());
    }

    // Per card (generation, index): the last write reported done.
    std::map<std::pair<int, int>, Operation> reported;
    testing::KillCampaign campaign({"insert", "settings write", "update"}, KillsEach, EndsEach);
    const auto start = std::chrono::steady_clock::now();
    while (!campaign.done()) {
        ASSERT_TRUE(campaign.runWorker([&](testing::WorkReporter& report) { writer(database, settingsFile, report); },
                                       [&](const testing::WorkReport& r) {
                                           if (r.ended)
                                               reported[{r.generation, r.index}] = static_cast<Operation>(r.operation);
                                       }))
            << campaign.summary();
    }

    // Opening rolls back the write the last writer was killed in, if any.
    CardStore store(std::make_unique<SqliteConnection>(), database);
    ASSERT_TRUE(store.openStore());
    EXPECT_EQ(testing::integrityOf(database), "ok");
    IniSettings settings(settingsFile);
    int cardsChecked = 0, updatesChecked = 0, settingsChecked = 0;
    for (const auto& [key, step] : reported) {
        const auto [generation, index] = key;
        SCOPED_TRACE(account(generation, index));
        const auto found = store.findCardByAccount(account(generation, index));
        ASSERT_TRUE(found) << "a card whose insert succeeded is gone";
        EXPECT_EQ(found->serial, serial(generation, index));
        ++cardsChecked;
        // A later step may have completed without being reported; an earlier one never undone.
        if (step == Update) {
            EXPECT_EQ(found->grid, grid(generation, index, 1));
            ++updatesChecked;
        } else {
            EXPECT_TRUE(found->grid == grid(generation, index, 0) || found->grid == grid(generation, index, 1));
        }
        if (step != Insert) {
            EXPECT_EQ(settings.read("run", account(generation, index), "missing"), serial(generation, index));
            ++settingsChecked;
        }
    }
    EXPECT_GT(cardsChecked, 0);

    // Writes in flight when a writer died are either wholly there or not at all.
    int cardsStored = 0;
    for (const CardListEntry& entry : store.listAllCards()) {
        SCOPED_TRACE(entry.account);
        const auto found = store.findCardByAccount(entry.account);
        ASSERT_TRUE(found);
        const auto dash = entry.account.find('-');
        const int generation = std::stoi(entry.account.substr(1, dash - 1));
        const int index = std::stoi(entry.account.substr(dash + 1));
        EXPECT_EQ(found->serial, serial(generation, index));
        EXPECT_TRUE(found->grid == grid(generation, index, 0) || found->grid == grid(generation, index, 1));
        ++cardsStored;
    }
    std::cout << campaign.summary() << "; cards stored: " << cardsStored
              << ", cards reported and checked: " << cardsChecked << ", updates checked: " << updatesChecked
              << ", settings keys checked: " << settingsChecked << ", in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms\n";
}

} // namespace
} // namespace velkora
