#pragma once
// Crash tests: a worker runs in a forked child, reports each operation as it begins and once it has
// ended, and is killed with SIGKILL at a random moment inside an operation of the kind whose turn it
// is. The campaign goes on until every kind has been cut short, and has ended, often enough: it
// counts operations, not seconds, so a busy machine makes it last longer but tests as much. Also
// SQLite's own check of a file, and its judgement of a journal beside one.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velkora::testing {

// One record of a worker's report, written with one write() each, so each is wholly there or not
// at all (a pipe takes writes this small at once).
struct WorkReport {
    std::int32_t operation;  // the test's numbering of its kinds of operation, from 0
    std::int32_t ended;      // 0 as the operation begins, 1 once it has ended
    std::int32_t generation; // which worker
    std::int32_t index;      // what it worked on, in the test's own terms
};

// The worker's side. Each operation is announced as it begins and waits for the go-ahead, so the
// kill's moment counts from the operation's real start, however late the test reads the reports;
// its end is reported once it has returned. A report or go-ahead that cannot be had ends the child
// with code 5.
class WorkReporter {
public:
    WorkReporter(int reportFd, int goFd, int generation) : reportFd_(reportFd), goFd_(goFd), generation_(generation) {}
    int generation() const { return generation_; }
    void begins(int operation, int index)
    {
        send({operation, 0, generation_, index});
        char go = 0;
        if (::read(goFd_, &go, 1) != 1)
            ::_exit(5);
    }
    void ended(int operation, int index) { send({operation, 1, generation_, index}); }

private:
    void send(const WorkReport& r) const
    {
        if (::write(reportFd_, &r, sizeof r) != static_cast<ssize_t>(sizeof r))
            ::_exit(5);
    }
    int reportFd_, goFd_;
    std::int32_t generation_;
};

class KillCampaign {
public:
    // A worker that sends no report for this long is taken as hung: the test fails.
    static constexpr std::chrono::seconds SilenceLimit{120};

    // `operations` names the kinds of operation. The campaign is done once each kind has been cut
    // short `killsEach` times and has ended `endsEach` times.
    KillCampaign(std::vector<std::string> operations, int killsEach, int endsEach)
        : names_(std::move(operations)), kills_(names_.size()), ends_(names_.size()), lasts_(names_.size()),
          killsEach_(killsEach), endsEach_(endsEach), random_(std::random_device{}())
    {
    }

    bool done() const
    {
        for (std::size_t k = 0; k < names_.size(); ++k)
            if (kills_[k] < killsEach_ || ends_[k] < endsEach_)
                return false;
        return true;
    }
    int workers() const { return workers_; }
    int kills(int operation) const { return kills_[static_cast<std::size_t>(operation)]; }
    int ends(int operation) const { return ends_[static_cast<std::size_t>(operation)]; }

    // "12 workers killed (1 between two operations); store: 7 cut short, 21 ended; ..."
    std::string summary() const
    {
        std::string text = std::to_string(workers_) + " workers killed (" + std::to_string(killsBetween_) +
                           " between two operations)";
        for (std::size_t k = 0; k < names_.size(); ++k)
            text += "; " + names_[k] + ": " + std::to_string(kills_[k]) + " cut short, " + std::to_string(ends_[k]) +
                    " ended";
        return text;
    }

    // Runs `work` in a child (it must never return), numbered by the workers before it, and kills it
    // inside an operation of the kind cut short least so far, at a random moment within as long as
    // that kind last took. Every report reaches `take`, in order. Fails when the child ended by
    // itself (its exit code tells why) or fell silent.
    ::testing::AssertionResult runWorker(const std::function<void(WorkReporter&)>& work,
                                         const std::function<void(const WorkReport&)>& take)
    {
        const int target = static_cast<int>(std::min_element(kills_.begin(), kills_.end()) - kills_.begin());
        int reports[2], goAheads[2];
        if (::pipe2(reports, O_CLOEXEC) != 0 || ::pipe2(goAheads, O_CLOEXEC) != 0)
            return ::testing::AssertionFailure() << "pipe failed";
        const pid_t child = ::fork();
        if (child < 0)
            return ::testing::AssertionFailure() << "fork failed";
        if (child == 0) {
            ::close(reports[0]);
            ::close(goAheads[1]);
            WorkReporter reporter(reports[1], goAheads[0], workers_);
            work(reporter);
            ::_exit(99);
        }
        ::close(reports[1]);
        ::close(goAheads[0]);
        ++workers_;

        // While a kind has ended too seldom, the worker is killed only after it has ended one of
        // those: a worker killed early each time might never get that far.
        const auto wanting = [this](std::size_t k) { return ends_[k] < endsEach_; };
        bool armed = true;
        for (std::size_t k = 0; k < names_.size(); ++k)
            armed = armed && !wanting(k);
        std::optional<int> running;
        std::vector<std::chrono::steady_clock::time_point> began(names_.size());
        const auto handle = [&](const WorkReport& r) {
            const auto k = static_cast<std::size_t>(r.operation);
            if (r.ended == 0) {
                running = r.operation;
            } else {
                running.reset();
                armed = armed || wanting(k);
                ++ends_[k];
                lasts_[k] = std::chrono::steady_clock::now() - began[k];
            }
            take(r);
        };
        std::string failure;
        for (bool killed = false; !killed && failure.empty();) {
            pollfd p{reports[0], POLLIN, 0};
            WorkReport r{};
            if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(SilenceLimit).count())) <= 0) {
                failure = "the worker sent no report for " + std::to_string(SilenceLimit.count()) + " s";
            } else if (::read(reports[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
                failure = "the worker ended by itself";
            } else {
                handle(r);
                if (r.ended != 0)
                    continue;
                began[static_cast<std::size_t>(r.operation)] = std::chrono::steady_clock::now();
                if (::write(goAheads[1], "g", 1) != 1) {
                    failure = "the worker ended by itself";
                    continue;
                }
                // Inside the chosen kind once its length is known: a kill at a random moment of it.
                const auto length = lasts_[static_cast<std::size_t>(target)];
                if (armed && r.operation == target && length.count() > 0) {
                    std::uniform_int_distribution<long long> delay(0, length.count());
                    std::this_thread::sleep_for(std::chrono::steady_clock::duration(delay(random_)));
                    killed = true;
                }
            }
        }
        ::kill(child, SIGKILL);
        int status = 0;
        const bool waited = ::waitpid(child, &status, 0) == child;
        ::close(goAheads[1]);
        for (WorkReport r{}; ::read(reports[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);)
            handle(r);
        ::close(reports[0]);
        if (!waited || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
            return ::testing::AssertionFailure() << failure << ", with code " << WEXITSTATUS(status);
        if (!failure.empty())
            return ::testing::AssertionFailure() << failure;
        if (running)
            ++kills_[static_cast<std::size_t>(*running)];
        else
            ++killsBetween_;
        return ::testing::AssertionSuccess();
    }

private:
    std::vector<std::string> names_;
    std::vector<int> kills_, ends_;
    std::vector<std::chrono::steady_clock::duration> lasts_; // how long each kind took last
    int killsEach_, endsEach_;
    int workers_ = 0, killsBetween_ = 0;
    std::mt19937 random_;
};

// "ok" when SQLite finds the database file whole; else its complaint.
inline std::string integrityOf(const std::string& database)
{
    sqlite3* db = nullptr;
    std::string result;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "pragma integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    else
        result = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

// Whether SQLite takes the rollback journal beside `database` for a hot one, one that the next
// connection plays back into the file: it is there and its first byte is not zero (with no other
// connection at work and a database of at least one page, as after a crash). A journal that is
// empty or begins with a zero byte is one SQLite passes over and writes anew at the next save.
inline bool hasHotJournal(const std::string& database)
{
    std::ifstream journal(database + "-journal", std::ios::binary);
    char first = 0;
    return journal && journal.get(first) && first != 0;
}

} // namespace velkora::testing
