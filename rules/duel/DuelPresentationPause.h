// The pause a duel makes for something the table shows (DuelUpdate.cpp): which pause runs (one of
// CDuel's PAUSE_* kinds, 0 for none), when it started on the shell's clock, whether its effect
// is shown, and the result of the last coin toss it shows.
#pragma once

#include <cstdint>

namespace VOR {

struct DuelPresentationPause {
    int32_t kind = 0;
    float start = 0.0f;
    bool effect = false;
    int32_t coinTossResult = 0;
};

} // namespace VOR
