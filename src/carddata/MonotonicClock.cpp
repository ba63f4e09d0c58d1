/*
 * Supplies the process-wide MonotonicClock, reading std::chrono::steady_clock in milliseconds.
 */
#include "carddata/MonotonicClock.h"

#include <chrono>

namespace velkora {
namespace {

class SteadyClock final : public MonotonicClock {
public:
    std::int64_t milliseconds() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace

MonotonicClock& steadyClock()
{
    // A function-local static, built once on the first call, even when several threads make it.
    static SteadyClock clock;
    return clock;
}

} // namespace velkora
