// A process that sets, changes and removes the login password through the menu command, adding a
// card after each, is killed at random moments, over and over. After each kill the cards must open
// with the password from before the step it was in or with the one after it (or, for a removal,
// without one), never with neither, and every card reported as added must read back exactly.
// The next process goes on from whatever state the last one left.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "carddata/CardGrid.h"
#include "carddata/CardSealing.h"
#include "carddata/CardStore.h"
#include "platform/crypto/SodiumSealCrypto.h"
#include "platform/files/FilePasswordRecord.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteDatabaseFiles.h"
#include "startup/LoginPassword.h"
#include "startup/PasswordRecord.h"
#include "support/Fakes.h"
#include "support/KillAtRandom.h"
#include "support/TempDir.h"

namespace velkora {
namespace {

// The steps the worker takes, in the numbering of its reports. Each is cut short at least KillsEach
// times and ends at least EndsEach times, however long the steps take on this machine.
enum Step : int { Set, Change, Remove, AddCard };
constexpr int KillsEach = 20;
constexpr int EndsEach = 10;
constexpr int BaseCards = 12;
constexpr std::int32_t NoPassword = -1;

std::string passwordText(std::int32_t password)
{
    return "pw " + std::to_string(password);
}

std::string serialOf(const std::string& account)
{
    return "SN-" + account;
}

// Several database pages per card, so that a cut-short write would show as a torn grid.
std::string gridOf(const std::string& account)
{
    std::string grid = account;
    while (grid.size() < 6000)
        grid += "\r\n11-22-33-44-55-66-77-88-99-" + account;
    return grid;
}

CardRecord cardOf(const std::string& account)
{
    return CardRecord{0, "crash", account, serialOf(account), orientationText(Orientation::LettersAcross),
                      gridOf(account), "A,B,C"};
}

// Cheap stand-in for the record's Argon2id: the crash behaviour does not depend on it.
class PlainHasher final : public PasswordHasher {
public:
    std::string hashPassword(std::string_view typed) override { return "$t$" + std::string(typed); }
    bool verifyHash(std::string_view stored, std::string_view typed) override
    {
        return stored == "$t$" + std::string(typed);
    }
    bool isHash(std::string_view stored) override { return stored.starts_with("$t$"); }
    std::string md5Hex(std::string_view) override { return {}; }
};

// The program's pieces on one run directory, as one start of it has them.
struct Program {
    Program(const std::string& database, const std::filesystem::path& recordFile)
        : store(std::make_unique<SqliteConnection>(), database), record(recordFile)
    {
    }
    // Logs in as a user who knows `password` (NoPassword: expects no prompt) and opens the store.
    bool start(std::int32_t password)
    {
        if (password != NoPassword)
            input.replies = {passwordText(password)};
        if (!login.checkLoginPassword() || input.asked.size() != (password == NoPassword ? 0u : 1u))
            return false;
        return store.openStore();
    }

    SodiumSealCrypto crypto{1, 8192};
    SqliteDatabaseFiles files;
    CardStore store;
    CardSealing sealing{crypto, files, store};
    FilePasswordRecord record;
    PlainHasher hasher;
    testing::FakeInputBox input;
    testing::FakeMessages messages;
    LoginPassword login{record, hasher, input, messages, [] { return 1u; }, &sealing};
};

// The password a step of a worker's `step`-th round leads to.
std::int32_t passwordAfter(Step kind, int generation, int step)
{
    return kind == Remove ? NoPassword : generation * 1000 + step;
}

std::string addedAccount(int generation, int step)
{
    return "added-" + std::to_string(generation * 1000 + step);
}

// The worker: from `password`, cycles set, change, remove through the menu command, adding a card
// after each step, so that every worker comes to each kind of step within three rounds. Never
// returns.
[[noreturn]] void worker(const std::string& database, const std::filesystem::path& recordFile, std::int32_t password,
                         testing::WorkReporter& report)
{
    const int generation = report.generation();
    Program program(database, recordFile);
    if (!program.start(password))
        ::_exit(3);
    bool changeNext = true;
    for (int step = 0;; ++step) {
        Step kind = Set;
        if (password != NoPassword) {
            kind = changeNext ? Change : Remove;
            changeNext = !changeNext;
        }
        const std::int32_t to = passwordAfter(kind, generation, step);
        program.input.asked.clear();
        program.messages.shown.clear();
        program.input.replies.clear();
        if (password != NoPassword)
            program.input.replies.push_back(passwordText(password));
        if (to == NoPassword) {
            program.input.replies.push_back(" ");
        } else {
            program.input.replies.push_back(passwordText(to));
            program.input.replies.push_back(passwordText(to));
        }
        report.begins(kind, step);
        program.login.changeLoginPassword();
        if (program.messages.shown.size() != 1 || program.messages.shown[0].icon != MessageIcon::Information)
            ::_exit(4);
        report.ended(kind, step);
        password = to;
        report.begins(AddCard, step);
        if (!program.store.insertCard(cardOf(addedAccount(generation, step))))
            ::_exit(6);
        report.ended(AddCard, step);
    }
}

using testing::TempDir;

TEST(SealCrash, EveryKillLeavesTheCardsOpenWithTheOldOrTheNewPassword)
{
    TempDir dir;
    const std::string database = (dir.path() / "tamcard1.mdb").string();
    const auto recordFile = dir.path() / "config" / "pw";
    std::vector<std::string> accounts;
    {
        CardStore store(std::make_unique<SqliteConnection>(), database);
        store.createDefaultDatabase();
        ASSERT_TRUE(store.openStore());
        for (int i = 0; i < BaseCards; ++i) {
            accounts.push_back("base-" + std::to_string(i));
            ASSERT_TRUE(store.insertCard(cardOf(accounts.back())));
        }
    }

    std::int32_t password = NoPassword;
    std::map<std::string, int> killedIn; // where the kills landed
    int stepsDone = 0;
    testing::KillCampaign campaign({"set", "change", "remove", "add card"}, KillsEach, EndsEach);
    while (!campaign.done()) {
        // The worker's password step as far as its reports tell: begun (from, to), and whether done.
        std::optional<std::pair<std::int32_t, std::int32_t>> begun;
        bool done = false;
        std::int32_t current = password;
        const int generation = campaign.workers();
        ASSERT_TRUE(campaign.runWorker(
            [&](testing::WorkReporter& report) { worker(database, recordFile, password, report); },
            [&](const testing::WorkReport& r) {
                if (r.operation == AddCard) {
                    if (r.ended)
                        accounts.push_back(addedAccount(generation, r.index));
                } else if (!r.ended) {
                    begun = {current, passwordAfter(static_cast<Step>(r.operation), generation, r.index)};
                    done = false;
                } else {
                    done = true;
                    current = begun->second;
                    ++stepsDone;
                }
            }))
            << campaign.summary();

        // Which passwords may open the cards now.
        std::vector<std::int32_t> candidates{password};
        if (begun) {
            const auto [from, to] = *begun;
            candidates = done ? std::vector<std::int32_t>{to} : std::vector<std::int32_t>{to, from};
            const std::string kind = from == NoPassword ? "set" : to == NoPassword ? "remove" : "change";
            ++killedIn[(done ? "after " : "during ") + kind];
        } else {
            ++killedIn["before the first step"];
        }
        SCOPED_TRACE("worker " + std::to_string(generation));
        std::optional<std::int32_t> opened;
        for (const std::int32_t candidate : candidates) {
            Program next(database, recordFile);
            if (!next.start(candidate))
                continue;
            opened = candidate;
            EXPECT_EQ(testing::integrityOf(database), "ok");
            // The record agrees with the database after the login.
            const PasswordRecordText record = next.record.read();
            if (candidate == NoPassword) {
                EXPECT_FALSE(next.sealing.cardsSealed());
                EXPECT_EQ(record.status, PasswordRecordText::Status::Absent);
            } else {
                EXPECT_TRUE(next.sealing.cardsSealed());
                EXPECT_EQ(record.text, "$t$" + passwordText(candidate));
            }
            // Every card reported, and only whole cards.
            for (const std::string& account : accounts) {
                const auto found = next.store.findCardByAccount(account);
                ASSERT_TRUE(found) << account << " is gone";
                EXPECT_EQ(found->serial, serialOf(account));
                EXPECT_EQ(found->grid, gridOf(account));
            }
            for (const CardListEntry& entry : next.store.listAllCards()) {
                const auto found = next.store.findCardByAccount(entry.account);
                ASSERT_TRUE(found);
                EXPECT_EQ(found->grid, gridOf(entry.account));
            }
            break;
        }
        ASSERT_TRUE(opened) << "the cards open with neither password";
        password = *opened;
    }
    std::cout << campaign.summary() << "; password steps completed: " << stepsDone
              << ", cards checked after each kill: " << accounts.size() << "\n";
    for (const auto& [where, count] : killedIn)
        std::cout << "  killed " << where << ": " << count << "\n";
}

} // namespace
} // namespace velkora
