#pragma once
// Lets Qt handle events until a condition holds, for tests whose answers arrive as events.

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>

namespace velkora::testing {

// Handles events until `done` holds or `limit` passes; whether `done` held. The limit is long: the
// wait ends as soon as `done` holds, and a busy machine may take seconds over it.
template <class Done>
bool processUntil(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(30000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace velkora::testing
