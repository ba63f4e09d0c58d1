// Compaction and restore of a 100,000-card database, each beside its floor measured in the same
// run on the same file: for compaction, SQLite's own VACUUM INTO a new file (with and without
// flushing it to disk); for restore, a plain copy of the file flushed to disk, and that copy with
// the one check of every page a restore needs (the floor its target is set against). Also the time of one
// login check against a stored Argon2id hash.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "CardDatabase.h"
#include "RatioReporter.h"
#include "carddata/CardStore.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/Services.h"
#include "mainwindow/WindowShell.h"
#include "maintenance/DatabaseMaintenance.h"
#include "platform/crypto/SodiumPasswordHasher.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteDatabaseFiles.h"
#include "startup/LoginPassword.h"
#include "startup/PasswordRecord.h"
#include "carddata/Settings.h"

namespace {

using namespace velkora;
namespace fs = std::filesystem;

constexpr int Cards = 100000;

// A run directory with a 100,000-card database and its backup, made once, removed at exit.
struct RunDir {
    RunDir()
    {
        std::string pattern = (fs::temp_directory_path() / "velkora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        database = dir + "/tamcard1.mdb";
        bench::makeCardDatabase(database, Cards);
        fs::copy_file(database, database + ".bak");
    }
    ~RunDir() { fs::remove_all(dir); }
    std::string dir, database;
};

const RunDir& runDir()
{
    static RunDir made;
    return made;
}

void flushFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        throw std::runtime_error("fsync " + path);
    ::close(fd);
}

void compaction(benchmark::State& state)
{
    SqliteDatabaseFiles files;
    for (auto _ : state)
        if (files.compactStoreFile(runDir().database) != CompactResult::Compacted)
            state.SkipWithError("compaction failed");
}

void vacuumInto(benchmark::State& state, bool flush)
{
    const std::string out = runDir().dir + "/vacuum-floor";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(runDir().database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        const std::string sql = "vacuum into '" + out + "'";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("vacuum into failed");
        sqlite3_close(db);
        if (flush)
            flushFile(out);
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
}

class NoMessages final : public MessageService {
public:
    void showMessage(const std::string&, MessageIcon, const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return true; }
};
class NoSettings final : public Settings {
public:
    std::string read(std::string_view, std::string_view, std::string_view value) const override
    {
        return std::string(value);
    }
    void write(std::string_view, std::string_view, std::string_view) override {}
};
class NoPump final : public EventPump {
public:
    void waitProcessingEvents(int) override {}
};
class NoView final : public MaintenanceView {
public:
    void setSizeText(const std::string&) override {}
    void setCompactedSizeText(const std::string&) override {}
    void setBackupStateText(const std::string&) override {}
    void setBackupTimeText(const std::string&) override {}
    void setAutoBackupTicked(bool) override {}
    bool autoBackupTicked() const override { return false; }
    void closeWindow() override {}
};
class NoClock final : public Clock {
public:
    LocalTime localNow() const override { return {}; }
};

// The whole of 还原数据 after its question: close, copy beside and rename, reopen.
void restore(benchmark::State& state)
{
    CardStore store(std::make_unique<SqliteConnection>(), runDir().database);
    store.openStore();
    NoMessages messages;
    NoSettings settings;
    SqliteDatabaseFiles files;
    NoPump pump;
    NoClock clock;
    NoView view;
    DatabaseMaintenance maintenance(view, {messages, settings, files, store, pump, clock, [] {}, [] {}}, runDir().dir);
    for (auto _ : state) {
        maintenance.restore();
        if (!store.isOpen())
            state.SkipWithError("restore failed");
    }
}

// The copy overwrites a file of the same size each time, as a restore replaces the database.
void plainCopy(benchmark::State& state)
{
    const std::string out = runDir().dir + "/copy-floor";
    fs::copy_file(runDir().database, out);
    for (auto _ : state) {
        fs::copy_file(runDir().database + ".bak", out, fs::copy_options::overwrite_existing);
        flushFile(out);
    }
    fs::remove(out);
}

// The least a restore that refuses a damaged backup must do: the synced copy and one check of
// every page of it (SQLite's integrity check, read-only).
void copyAndCheck(benchmark::State& state)
{
    const std::string out = runDir().dir + "/copy-check-floor";
    fs::copy_file(runDir().database, out);
    for (auto _ : state) {
        fs::copy_file(runDir().database + ".bak", out, fs::copy_options::overwrite_existing);
        flushFile(out);
        sqlite3* db = nullptr;
        sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(db, "pragma integrity_check(1)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    fs::remove(out);
}

class OneRecord final : public PasswordRecord {
public:
    PasswordRecordText read() const override { return PasswordRecordText::present(stored); }
    bool write(std::string_view) override { return true; }
    bool remove() override { return true; }
    std::string location() const override { return {}; }
    std::string stored;
};
class RightPassword final : public InputBox {
public:
    std::optional<std::string> askText(const std::string&, const std::string&, bool) override { return "pa ss"; }
};

void loginCheck(benchmark::State& state)
{
    SodiumPasswordHasher hasher;
    OneRecord record;
    record.stored = hasher.hashPassword("pa ss");
    RightPassword input;
    NoMessages messages;
    LoginPassword login(record, hasher, input, messages, [] { return 1u; });
    for (auto _ : state)
        if (!login.checkLoginPassword())
            state.SkipWithError("login refused");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("compaction/velkora", compaction)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("compaction/vacuum_into_synced", vacuumInto, true)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("compaction/vacuum_into", vacuumInto, false)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("restore/velkora", restore)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("restore/copy_synced", plainCopy)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("restore/copy_synced_checked", copyAndCheck)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("login/check", loginCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("database of %d cards: %lld bytes\n", Cards,
                static_cast<long long>(fs::file_size(runDir().database)));
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto wall = [&reporter](const char* name) { return reporter.wall(name); };
    const auto cpu = [&reporter](const char* name) { return reporter.cpu(name); };
    // On a busy machine the wall-clock times include waiting for a core; the CPU times do not. The
    // CPU times are the whole process's: the restore's check reads on two threads at once.
    std::cout << "\nbeside the floor (target: 1.3 or less)\n";
    const struct {
        const char* ours;
        const char* floor;
    } pairs[] = {
        {"compaction/velkora", "compaction/vacuum_into_synced"},
        {"compaction/velkora", "compaction/vacuum_into"},
        {"restore/velkora", "restore/copy_synced_checked"},
        {"restore/velkora", "restore/copy_synced"},
    };
    for (const auto& p : pairs)
        if (wall(p.floor) > 0)
            std::printf("  %-18s vs %-30s wall %8.2f vs %8.2f ms, ratio %.2f   cpu %8.2f vs %8.2f ms, ratio %.2f\n",
                        p.ours, p.floor, wall(p.ours), wall(p.floor), wall(p.ours) / wall(p.floor), cpu(p.ours),
                        cpu(p.floor), cpu(p.floor) > 0 ? cpu(p.ours) / cpu(p.floor) : 0.0);
    std::printf("  one login check: wall %.1f ms, cpu %.1f ms (Argon2id, t=%llu, m=%zu MiB)\n", wall("login/check"),
                cpu("login/check"), SodiumPasswordHasher::OpsLimit, SodiumPasswordHasher::MemLimit >> 20);
    return 0;
}
