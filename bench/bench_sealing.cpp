// Sealed cards at 100,000 cards, each figure beside its floor measured in the same run:
//   - loading one card (the query panel's load) from a sealed database beside the same load from a
//     keyless one: the difference is what sealing adds to a load;
//   - sealing and unsealing every card (setting and removing a password, the key derivation made
//     cheap so that the figure is the cards' work) beside a plain update of the same rows, read
//     and written back through the same connection in one transaction;
//   - one login over sealed cards (one Argon2id at the program's costs, unwrapping the data key)
//     beside one check of the password record (one Argon2id), as every login did before.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "CardDatabase.h"
#include "RatioReporter.h"
#include "carddata/CardSealing.h"
#include "carddata/CardStore.h"
#include "carddata/SqlConnection.h"
#include "platform/crypto/SodiumPasswordHasher.h"
#include "platform/crypto/SodiumSealCrypto.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteDatabaseFiles.h"

namespace {

using namespace velkora;
namespace fs = std::filesystem;

constexpr int Cards = 100000;
const auto Accept = [] { return true; };

// A keyless database and a sealed copy of it, made once, removed at exit.
struct Files {
    Files()
    {
        std::string pattern = (fs::temp_directory_path() / "velkora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        keyless = dir + "/keyless.mdb";
        bench::makeCardDatabase(keyless, Cards);
        sealedDir = dir + "/sealed";
        fs::create_directory(sealedDir);
        sealed = sealedDir + "/tamcard1.mdb";
        fs::copy_file(keyless, sealed);
        SodiumSealCrypto crypto;
        SqliteDatabaseFiles copies;
        CardStore store(std::make_unique<SqliteConnection>(), sealed);
        CardSealing sealing(crypto, copies, store);
        if (!store.openStore() || !sealing.setPassword("pa ss", "$record", Accept))
            throw std::runtime_error("sealing the copy failed");
    }
    ~Files() { fs::remove_all(dir); }
    std::string dir, keyless, sealedDir, sealed;
};

const Files& files()
{
    static Files made;
    return made;
}

std::string accountOf(int i)
{
    char text[64];
    std::snprintf(text, sizeof text, "player%06d@mail.example", i);
    return text;
}

void load(benchmark::State& state, bool sealed)
{
    SodiumSealCrypto crypto;
    SqliteDatabaseFiles copies;
    CardStore store(std::make_unique<SqliteConnection>(), sealed ? files().sealed : files().keyless);
    std::unique_ptr<CardSealing> sealing;
    if (sealed) {
        sealing = std::make_unique<CardSealing>(crypto, copies, store);
        if (!sealing->cardsSealed() || !sealing->unlock("pa ss")) {
            state.SkipWithError("unlock failed");
            return;
        }
    }
    if (!store.openStore()) {
        state.SkipWithError("open failed");
        return;
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, Cards - 1);
    for (auto _ : state) {
        const auto card = store.findCardByAccount(accountOf(pick(random)));
        if (!card || card->grid.empty())
            state.SkipWithError("card not loaded");
        benchmark::DoNotOptimize(card);
    }
}

// A fresh keyless copy for each round, made outside the timing.
std::string freshCopy(benchmark::State& state, const std::string& name)
{
    state.PauseTiming();
    const std::string file = files().dir + "/" + name;
    fs::remove(file);
    fs::copy_file(files().keyless, file);
    state.ResumeTiming();
    return file;
}

// Setting a password over 100,000 cards (and, when `unseal`, removing it again, timed alone).
void sealAll(benchmark::State& state, bool unseal)
{
    for (auto _ : state) {
        const std::string file = freshCopy(state, "seal.mdb");
        SodiumSealCrypto crypto(1, 8192); // the cards' work, not the key derivation
        SqliteDatabaseFiles copies;
        CardStore store(std::make_unique<SqliteConnection>(), file);
        CardSealing sealing(crypto, copies, store);
        if (!store.openStore())
            state.SkipWithError("open failed");
        if (unseal)
            state.PauseTiming();
        if (!sealing.setPassword("pa ss", "$record", Accept))
            state.SkipWithError("sealing failed");
        if (unseal) {
            state.ResumeTiming();
            if (!sealing.removePassword(Accept))
                state.SkipWithError("unsealing failed");
        }
    }
}

// The floor: every card's two values read and written back unchanged, in batches as sealing
// reads them, through the same connection, in one transaction.
void plainUpdate(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string file = freshCopy(state, "update.mdb");
        SqliteConnection connection;
        if (!connection.open(file))
            state.SkipWithError("open failed");
        const bool updated = sealing::inTransaction(connection, [&] {
            std::string last = "0";
            for (;;) {
                struct Row {
                    std::string id, serial, grid;
                };
                std::vector<Row> batch;
                auto result = connection.select("select ID,mb_sn,mb_text from mb_data where ID>? order by ID limit 1000",
                                                {last});
                if (!result)
                    return false;
                while (result->next())
                    batch.push_back({*result->text(0), result->text(1).value_or(""), result->text(2).value_or("")});
                result.reset();
                if (batch.empty())
                    return true;
                for (const Row& row : batch)
                    if (!connection.execute("update mb_data set mb_sn=?,mb_text=? where ID=?", {row.serial, row.grid, row.id}))
                        return false;
                last = batch.back().id;
            }
        });
        if (!updated)
            state.SkipWithError("update failed");
    }
}

void loginSealed(benchmark::State& state)
{
    SodiumSealCrypto crypto;
    SqliteDatabaseFiles copies;
    CardStore store(std::make_unique<SqliteConnection>(), files().sealed);
    CardSealing sealing(crypto, copies, store);
    for (auto _ : state)
        if (!sealing.cardsSealed() || !sealing.unlock("pa ss"))
            state.SkipWithError("login refused");
    state.counters["Argon2id_per_login"] = static_cast<double>(crypto.derivations()) / state.iterations();
}

void loginRecord(benchmark::State& state)
{
    SodiumPasswordHasher hasher;
    const std::string stored = hasher.hashPassword("pa ss");
    for (auto _ : state)
        if (!hasher.verifyHash(stored, "pa ss"))
            state.SkipWithError("login refused");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("load/keyless", load, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("load/sealed", load, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("cards/seal", sealAll, false)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("cards/unseal", sealAll, true)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("cards/plain_update", plainUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("login/sealed", loginSealed)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("login/record", loginRecord)->Unit(benchmark::kMillisecond)->Iterations(5);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("databases of %d cards: keyless %lld bytes, sealed %lld bytes\n", Cards,
                static_cast<long long>(fs::file_size(files().keyless)),
                static_cast<long long>(fs::file_size(files().sealed)));
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto cpu = [&reporter](const char* name) { return reporter.cpu(name); };
    const auto wall = [&reporter](const char* name) { return reporter.wall(name); };
    std::cout << "\nbeside the floor (CPU times; wall times include waiting for a core)\n";
    std::printf("  loading a card: sealed %.1f us, keyless %.1f us: %.3f ms more (target: 0.1 ms or less)\n",
                cpu("load/sealed"), cpu("load/keyless"), (cpu("load/sealed") - cpu("load/keyless")) / 1000.0);
    for (const char* ours : {"cards/seal", "cards/unseal"})
        if (wall("cards/plain_update") > 0)
            std::printf("  %-12s vs cards/plain_update: wall %8.1f vs %8.1f ms, ratio %.2f   cpu %8.1f vs %8.1f ms, "
                        "ratio %.2f (target: 2 or less)\n",
                        ours, wall(ours), wall("cards/plain_update"), wall(ours) / wall("cards/plain_update"), cpu(ours),
                        cpu("cards/plain_update"), cpu(ours) / cpu("cards/plain_update"));
    if (cpu("login/record") > 0)
        std::printf("  one login over sealed cards: %.1f ms, one record check: %.1f ms, ratio %.2f (one Argon2id "
                    "each, t=%llu, m=%zu MiB)\n",
                    cpu("login/sealed"), cpu("login/record"), cpu("login/sealed") / cpu("login/record"),
                    SodiumSealCrypto::DefaultOpsLimit, SodiumSealCrypto::DefaultMemLimit >> 20);
    return 0;
}
