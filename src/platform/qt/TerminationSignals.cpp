/*
 * Uses a self-pipe. The handler writes the signal number as one byte to a file-static pipe, and
 * the notifier on its read end calls handle from the event loop. handle runs the clean-up,
 * restores the default actions and raises the same signal again.
 */
#include "platform/qt/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velkora {
namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1}; // one set of handlers per process

void onSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(pipeFds[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> cleanUp) : cleanUp_(std::move(cleanUp))
{
    // The pipe is made once per process. If it cannot be made, no handler is installed and the
    // signals keep their defaults.
    if (pipeFds[0] < 0 && pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { handle(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : Handled)
        sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    for (int signal : Handled)
        std::signal(signal, SIG_DFL);
}

void TerminationSignals::handle()
{
    unsigned char byte = 0;
    if (read(pipeFds[0], &byte, 1) != 1)
        return;
    if (cleanUp_)
        cleanUp_();
    // The defaults go back first, or raise would land in onSignal again instead of ending the
    // process.
    for (int signal : Handled)
        std::signal(signal, SIG_DFL);
    std::raise(byte);
}

} // namespace velkora
