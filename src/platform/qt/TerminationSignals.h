#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in a terminal) handled on the GUI thread:
// the signal handler only writes to a pipe, and a socket notifier runs the clean-up from the event
// loop, where it may call anything. Afterwards the process ends by the same signal, as it would
// have without the handler, so whoever sent it sees the usual outcome.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velkora {

class TerminationSignals {
public:
    // `cleanUp` runs once on the GUI thread when one of the signals arrives, before the end.
    explicit TerminationSignals(std::function<void()> cleanUp);
    ~TerminationSignals(); // the signals' default actions again
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void handle();

    std::function<void()> cleanUp_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace velkora
