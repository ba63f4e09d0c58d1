#pragma once
// Crash tests: a worker runs in a forked child and is killed with SIGKILL at a random moment; what
// it reported before it died is handed back, record by record. Also SQLite's own check of a file.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace velkora::testing {

// Runs `work(reportFd)` in a child (it must never return), kills it after up to `maxDelayUs`
// microseconds, and hands every whole `Report` the child wrote to reportFd to `take`. Records are
// written with one write() each, so each is wholly there or not at all. Fails when the child ended
// by itself (its exit code tells why).
template <class Report>
::testing::AssertionResult killAtRandom(std::mt19937& random, int maxDelayUs, const std::function<void(int)>& work,
                                        const std::function<void(const Report&)>& take)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return ::testing::AssertionFailure() << "fork failed";
    if (child == 0) {
        ::close(fds[0]);
        work(fds[1]);
        ::_exit(99);
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, maxDelayUs)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    const bool waited = ::waitpid(child, &status, 0) == child;
    Report r{};
    while (::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r))
        take(r);
    ::close(fds[0]);
    if (!waited || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return ::testing::AssertionFailure() << "the worker gave up with code " << WEXITSTATUS(status);
    return ::testing::AssertionSuccess();
}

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

} // namespace velkora::testing
