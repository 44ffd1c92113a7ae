// Joining a lobby by id: the join's countdown.
#include "game/network/NetJoinById.h"

#include "engine/system/Clock.h"

namespace NET {

namespace {

std::function<int32_t()> g_clock;
float g_lastValue = -1.0f;
int32_t g_lastElapsed = 0;

} // namespace

std::function<int32_t()>& NetCountdownClock() { return g_clock; }

bool NetCountDownSeconds(NetCountdown& countdown)
{
    const int32_t elapsed = g_clock ? g_clock() : qv_Time_RealMilliseconds();
    int32_t delta = 0;
    if (countdown.seconds == g_lastValue) {
        delta = elapsed - g_lastElapsed;
        if (delta > 1000) delta = 100;
        if (delta < 0) delta = 0;
    }
    countdown.seconds -= float(delta) * 0.001f;
    g_lastValue = countdown.seconds;
    g_lastElapsed = elapsed;
    return countdown.seconds <= 0.0f;
}

} // namespace NET
