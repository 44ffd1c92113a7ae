// The zones whose contents changed since the presentation last looked: one mark per zone number
// and the lowest and highest zone marked. A new duel has only the battlefield marked; marking
// zone 0 (any zone) marks the battlefield, hand, graveyard, library and stack.
#pragma once

#include "rules/duel/ZoneContainers.h"

#include <array>
#include <cstdint>

namespace VOR {

class CZoneChangeMarks {
public:
    CZoneChangeMarks() { m_marks[ZONE_BATTLEFIELD] = 1; }

    // Zone numbers outside 0..11 are ignored.
    void Mark(ZoneNumber zone);
    bool IsMarked(ZoneNumber zone) const;
    void GetRange(int32_t& lowest, int32_t& highest) const
    {
        lowest = m_lowest;
        highest = m_highest;
    }
    // No zone marked; the range is empty (lowest ZONE_COUNT, highest -1).
    void Clear();

private:
    std::array<uint8_t, ZONE_COUNT> m_marks = {};
    int32_t m_lowest = ZONE_BATTLEFIELD;
    int32_t m_highest = ZONE_BATTLEFIELD;
};

} // namespace VOR
