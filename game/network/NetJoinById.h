// Joining a lobby by its id (an accepted invitation or "+connect"): the countdown the join's
// waits run on. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace NET {

// A countdown in seconds, advanced by the engine clock's milliseconds since its start (0 while
// it is stopped). The same countdown continues while its value is the one stored last; a step
// over 1000 ms (a stall, a breakpoint) counts as 100 ms. True once it reached 0.
struct NetCountdown {
    float seconds = 0;
};
bool NetCountDownSeconds(NetCountdown& countdown);
// Tests: the clock the countdown reads (empty: qv_Time_RealMilliseconds).
std::function<int32_t()>& NetCountdownClock();

} // namespace NET
