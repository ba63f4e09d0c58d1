// The card store's reads at 10,000 and 100,000 cards, each beside the same query made directly
// through the SQLite C API on the same file, with the ratio store / direct printed at the end.
// The direct reading fetches the same columns as text and nothing more: no conversion from UTF-8,
// no unscrambling, so the ratio is everything the store adds over SQLite itself.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "carddata/CardGrid.h"
#include "carddata/CardStore.h"
#include "carddata/FieldCodec.h"
#include "carddata/Text.h"
#include "platform/sqlite/SqliteConnection.h"
#include "RatioReporter.h"

namespace {

using namespace velkora;

// One account in a hundred holds the search keyword.
constexpr const char* Keyword = "vip";

std::string accountOf(int i)
{
    char text[64];
    std::snprintf(text, sizeof text, "player%06d%s@mail.example", i, i % 100 == 37 ? Keyword : "");
    return text;
}

// Card types as users name them: game titles, half of them Chinese.
const char* const TypeNames[] = {"QQ", "网易将军令", "WoW", "魔兽世界", "Battle.net", "盛大密宝"};

// The temporary directory made for one size, and the database file inside it. The directory is
// kept so the cleanup can remove it whole.
struct Database {
    std::filesystem::path dir;
    std::string file;
};

void check(int rc, sqlite3* db, const char* what)
{
    // SQLITE_DONE counts as success because sqlite3_step on the insert returns it rather than
    // SQLITE_OK.
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// A database of `cards` cards, made once per size and removed at exit.
const Database& database(int cards)
{
    // Caches one database per card count, so every benchmark of the same size reuses the file
    // built by the first call.
    static std::map<int, Database> made;
    // Constructed after `made`, so it is destroyed before it. The map is therefore still intact
    // when the directories are removed at exit.
    static struct Cleanup {
        ~Cleanup()
        {
            for (const auto& [n, db] : made)
                std::filesystem::remove_all(db.dir);
        }
    } cleanup;
    if (auto it = made.find(cards); it != made.end())
        return it->second;

    std::string pattern = (std::filesystem::temp_directory_path() / "velkora-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so `pattern` becomes the real directory name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    Database result{pattern, pattern + "/tamcard1.mdb"};
    // The temporary store lays down the schema and is destroyed at the end of the statement,
    // before the raw connection opens the file.
    CardStore(std::make_unique<SqliteConnection>(), result.file).createDefaultDatabase();

    // Filled directly in one transaction, with what insertCard would store.
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(result.file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    // A single transaction keeps 100000 inserts from each paying for its own commit.
    check(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "insert into mb_data (mb_type,mb_account,mb_sn,mb_xandy,mb_text,mb_letter) "
                             "values (?,?,?,?,?,?)",
                             -1, &insert, nullptr),
          db, "prepare");
    // The same grid text for every card, its rows separated by CRLF. It is stored through
    // encodeField, as the serial is.
    const std::string grid = "13-15-23-45-55-82\r\n99-15-21-16-45-33\r\n72-33-55-66-88-99\r\n31-54-1-45-8-32";
    const std::string orientation = gbToUtf8(orientationText(Orientation::LettersAcross));
    for (int i = 0; i < cards; ++i) {
        const std::string account = accountOf(i);
        // For example, i = 5 gives "SN1000005" before encoding.
        const std::string serial = encodeField("SN" + std::to_string(1000000 + i));
        const std::string scrambled = encodeField(grid);
        // Types cycle through the six names, so card 7 gets the second one.
        const char* type = TypeNames[i % std::size(TypeNames)];
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since these strings die at the end of the
        // iteration. The literal at column 6 can stay SQLITE_STATIC.
        sqlite3_bind_text(insert, 1, type, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, account.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, serial.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, orientation.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, scrambled.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, "A,B,C,D,E,F", -1, SQLITE_STATIC);
        check(sqlite3_step(insert), db, "insert");
        // Reset makes the statement steppable again; the next iteration rebinds all six
        // parameters.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    // std::map nodes never move, so the returned reference stays valid as other sizes are added.
    return made.emplace(cards, std::move(result)).first->second;
}

// ---- through the store ----------------------------------------------------------------------

struct OpenStore {
    // The store opens once, outside the timed loop, so the loop measures only the query.
    explicit OpenStore(int cards) : store(std::make_unique<SqliteConnection>(), database(cards).file)
    {
        if (!store.openStore())
            throw std::runtime_error("openStore failed");
    }
    CardStore store;
};

void storeListAll(benchmark::State& state, int cards)
{
    OpenStore open(cards);
    for (auto _ : state) {
        auto entries = open.store.listAllCards();
        // SkipWithError marks the run as failed, so a wrong result can't pass as a fast time.
        if (entries.size() != static_cast<std::size_t>(cards))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(entries);
    }
}

void storeSearch(benchmark::State& state, int cards)
{
    OpenStore open(cards);
    for (auto _ : state) {
        auto entries = open.store.searchCards(SearchColumn::Account, Keyword);
        if (entries.size() != static_cast<std::size_t>(cards / 100))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(entries);
    }
}

void storeFind(benchmark::State& state, int cards)
{
    OpenStore open(cards);
    const std::string account = accountOf(cards / 2);
    for (auto _ : state) {
        auto card = open.store.findCardByAccount(account);
        if (!card)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(card);
    }
}

// Opening checks the whole file (integrity) before it is used: this is what that costs at start.
void storeOpen(benchmark::State& state, int cards)
{
    // Constructed but not opened; each iteration pays for a full open and close.
    CardStore store(std::make_unique<SqliteConnection>(), database(cards).file);
    for (auto _ : state) {
        if (!store.openStore())
            state.SkipWithError("openStore failed");
        store.closeStore();
    }
}

// ---- directly through SQLite ----------------------------------------------------------------

struct Raw {
    explicit Raw(int cards)
    {
        // NOMUTEX because the connection is used from the benchmark's single thread only.
        if (sqlite3_open_v2(database(cards).file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("open failed");
    }
    ~Raw() { sqlite3_close(db); }
    // Copying is deleted so that two objects never close the same handle.
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    // The statement prepared afresh each time, as the store does.
    sqlite3_stmt* prepare(const char* sql, const char* param = nullptr) const
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (param != nullptr)
            sqlite3_bind_text(stmt, 1, param, -1, SQLITE_TRANSIENT);
        return stmt;
    }

    sqlite3* db = nullptr;
};

std::string columnText(sqlite3_stmt* stmt, int column)
{
    // Takes the text before asking for its length, so the byte count is of the text form. The
    // length keeps embedded zero bytes, and NULL becomes an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// Keeps the first three columns of each row, as the store's list entries do. It finalizes the
// statement it is given, so callers must not reuse it.
std::vector<CardListEntry> rawEntries(sqlite3_stmt* stmt)
{
    std::vector<CardListEntry> entries;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        entries.push_back({columnText(stmt, 0), columnText(stmt, 1), columnText(stmt, 2)});
    sqlite3_finalize(stmt);
    return entries;
}

void rawListAll(benchmark::State& state, int cards)
{
    Raw raw(cards);
    for (auto _ : state) {
        // The query fetches every column but keeps only three, matching the store's work.
        auto entries = rawEntries(raw.prepare("select * from mb_data"));
        if (entries.size() != static_cast<std::size_t>(cards))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(entries);
    }
}

void rawSearch(benchmark::State& state, int cards)
{
    Raw raw(cards);
    for (auto _ : state) {
        // The keyword wrapped in % matches anywhere in the account, so each of the cards / 100
        // "vip" accounts is found.
        auto entries = rawEntries(raw.prepare("select * from mb_data where mb_account like '%' || ? || '%'", Keyword));
        if (entries.size() != static_cast<std::size_t>(cards / 100))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(entries);
    }
}

void rawFind(benchmark::State& state, int cards)
{
    Raw raw(cards);
    const std::string account = accountOf(cards / 2);
    for (auto _ : state) {
        // Prepared afresh each iteration and finalized below, so no statement is cached between
        // runs.
        sqlite3_stmt* stmt = raw.prepare("select * from mb_data where mb_account=?", account.c_str());
        std::optional<CardRecord> card;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            card = CardRecord{0,
                              columnText(stmt, 1),
                              columnText(stmt, 2),
                              columnText(stmt, 3),
                              columnText(stmt, 4),
                              columnText(stmt, 5),
                              columnText(stmt, 6)};
        sqlite3_finalize(stmt);
        if (!card)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(card);
    }
}

// Opening without any check: the connection and the first read of the schema.
void rawOpen(benchmark::State& state, int cards)
{
    for (auto _ : state) {
        sqlite3* db = nullptr;
        // database() builds the file at most once per size.
        if (sqlite3_open_v2(database(cards).file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK ||
            sqlite3_exec(db, "select ID from mb_data limit 0", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("open failed");
        sqlite3_close(db);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Pairs each store benchmark with its direct counterpart, so their results can be matched by
    // name afterwards.
    const struct {
        const char* name;
        void (*store)(benchmark::State&, int);
        void (*raw)(benchmark::State&, int);
    } queries[] = {
        {"listAllCards", storeListAll, rawListAll},
        {"searchCards", storeSearch, rawSearch},
        {"findCardByAccount", storeFind, rawFind},
        {"openStore", storeOpen, rawOpen},
    };
    const int sizes[] = {10000, 100000};
    // name/store/N and name/sqlite/N
    const auto nameOf = [](const char* query, const char* side, int cards) {
        char name[96];
        // For example, "findCardByAccount/store/100000".
        std::snprintf(name, sizeof name, "%s/%s/%d", query, side, cards);
        return std::string(name);
    };
    for (const auto& q : queries) {
        for (const int cards : sizes) {
            // The card count is passed as the extra argument that each function takes after the
            // State.
            benchmark::RegisterBenchmark(nameOf(q.name, "store", cards).c_str(), q.store, cards)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(nameOf(q.name, "sqlite", cards).c_str(), q.raw, cards)
                ->Unit(benchmark::kMillisecond);
        }
    }

    benchmark::Initialize(&argc, argv);
    // Flags the library doesn't recognise end the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The reporter records each run's wall and CPU milliseconds, keyed by benchmark name, which
    // the ratio table reads below.
    velkora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // On a busy machine the wall-clock times include waiting for a core; the CPU times do not.
    // openStore stands beside an open without any check: its ratio is the cost of the integrity
    // check, not a target. findCardByAccount at 100000 cards: under 0.1 ms.
    std::cout << "\nstore / direct SQLite (target at 100000 cards: 1.5 or less; openStore: the check's cost)\n";
    for (const auto& q : queries) {
        for (const int cards : sizes) {
            // The names are rebuilt with nameOf so they match the keys registered above.
            const auto store = reporter.times.find(nameOf(q.name, "store", cards));
            const auto raw = reporter.times.find(nameOf(q.name, "sqlite", cards));
            // Skips a pair when either run didn't execute (filtered out, for instance) or when the
            // direct time is zero, which would make the division meaningless.
            if (store == reporter.times.end() || raw == reporter.times.end() || raw->second.real <= 0 ||
                raw->second.cpu <= 0)
                continue;
            const auto& [storeReal, storeCpu] = store->second;
            const auto& [rawReal, rawCpu] = raw->second;
            // For example, 3.0 ms for the store against 2.0 ms direct prints a ratio of 1.50.
            std::printf("  %-18s %7d cards  wall %9.4f vs %9.4f ms, ratio %.2f   cpu %9.4f vs %9.4f ms, ratio %.2f\n",
                        q.name, cards, storeReal, rawReal, storeReal / rawReal, storeCpu, rawCpu, storeCpu / rawCpu);
        }
    }
    return 0;
}
