// CDuelRandom: the duel's random numbers - one 32-bit state stepped as state * 1664525 + 1. Peers of
// a network game and replays of a saved duel must draw the same numbers, so the generator is this
// simple linear step and nothing else touches the state.
//
// What a caller must know:
// - Every draw says whether it may advance the state: the duel allows it only on the main and
//   loader threads; elsewhere a draw reads the current state unchanged (so a search copy, whose
//   state stays 0, always draws the lower bound).
// - Between(a, b) takes the bounds in either order and covers the whole 32-bit range: the span is
//   computed in 64 bits, so (INT32_MIN, INT32_MAX) never divides by zero.
#pragma once

#include <cstdint>

namespace VOR {

class CDuelRandom {
public:
    static constexpr uint32_t MULTIPLIER = 1664525u;

    uint32_t GetState() const { return m_state; }
    void SetState(uint32_t state) { m_state = state; }

    // The new state when advancing, else the current one.
    uint32_t Next(bool advance);
    // lo + state mod (hi - lo + 1); b when a equals b (without advancing).
    int32_t Between(int32_t a, int32_t b, bool advance);

    // calendar xor clock, or 1 when they are equal (a seed is never made 0 by equal readings).
    static uint32_t MakeSeed(int64_t calendarSeconds, uint64_t clockReading);

private:
    uint32_t m_state = 0;
};

} // namespace VOR
