// `velkora --type` from launch to the running instance taking the action, and to the launched
// process's end. The running instance is this program: it listens as the instance does, through
// the program's own listener, in a runtime folder of its own. Beside it the floor: launching
// /bin/true, what starting any process costs on this machine. Launches take turns, so that a
// slower moment of the machine hits both alike. Not a Google Benchmark program: it prints its own
// figures; the goal for the command is 50 ms from launch to action. The processor time that the
// launched process used is printed too: unlike the wall-clock figures it does not grow when other
// work keeps the machine busy.

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/CommandChannel.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Rounds = 40;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

pid_t launch(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot launch " + arguments[0]);
    return pid;
}

// Waits for the process to end; its exit code, and the processor time it used in `cpuMs`.
int waitExit(pid_t pid, std::vector<double>& cpuMs)
{
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    cpuMs.push_back((static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) / 1000.0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Figures {
    std::vector<double> actionMs;
    std::vector<double> exitMs;
    std::vector<double> cpuMs;
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

} // namespace

int main()
{
    using namespace velkora;
    try {
        char pattern[] = "/tmp/velkora-bench-command-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp");
        const fs::path runtime = pattern;
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        CommandListener instance(defaultCommandSocketFiles());
        if (!instance.listen())
            throw std::runtime_error("cannot listen in " + runtime.string());

        Figures command;
        Figures floor;
        for (int round = 0; round < Rounds; ++round) {
            Clock::time_point start = Clock::now();
            const pid_t sender = launch({VELKORA_EXECUTABLE, "--type"});
            pollfd waiting{instance.descriptor(), POLLIN, 0};
            if (::poll(&waiting, 1, 10000) != 1 || instance.takeCommand() != InstanceCommand::Type)
                throw std::runtime_error("the command did not arrive");
            command.actionMs.push_back(msSince(start));
            if (waitExit(sender, command.cpuMs) != 0)
                throw std::runtime_error("velkora --type did not end with code 0");
            command.exitMs.push_back(msSince(start));

            start = Clock::now();
            waitExit(launch({"/bin/true"}), floor.cpuMs);
            floor.exitMs.push_back(msSince(start));
        }
        std::error_code ec;
        fs::remove_all(runtime, ec);

        std::printf("velkora --type handed to a running instance, %d launches (goal: action within 50 ms)\n", Rounds);
        std::printf("%-36s %10s %10s %10s\n", "from launch to", "median ms", "p90 ms", "max ms");
        const auto row = [](const char* name, const std::vector<double>& ms) {
            std::printf("%-36s %10.1f %10.1f %10.1f\n", name, percentile(ms, 0.5), percentile(ms, 0.9),
                        *std::max_element(ms.begin(), ms.end()));
        };
        row("the instance taking the action", command.actionMs);
        row("velkora --type ended", command.exitMs);
        row("/bin/true ended (floor)", floor.exitMs);
        std::printf("%-36s %10s %10s %10s\n", "processor time of", "median ms", "p90 ms", "max ms");
        row("velkora --type", command.cpuMs);
        row("/bin/true (floor)", floor.cpuMs);
        std::printf("(launch to action is mostly loading the program's shared libraries; on a busy machine the\n"
                    " process waits for a processor as well, which the processor time leaves out)\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_command: %s\n", e.what());
        return 1;
    }
}
