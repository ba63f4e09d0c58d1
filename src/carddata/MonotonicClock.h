#pragma once
// Milliseconds on a clock that only moves forward (not the time of day), for deadlines: setting the
// wall clock does not move it, and a busy machine does not stretch it, unlike a count of waits
// whose each may last longer than asked. Typing and the HTTP requests time their limits with it.

#include <cstdint>

namespace velkora {

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual std::int64_t milliseconds() = 0;
};

// The system's steady clock, one for the whole process.
MonotonicClock& steadyClock();

} // namespace velkora
