/*
 * Keeps one flag per zone and the span from lowest to highest marked, which Mark widens until
 * Clear empties it.
 */
#include "rules/duel/ZoneChangeMarks.h"

namespace VOR {

void CZoneChangeMarks::Mark(ZoneNumber zone)
{
    if (zone < 0 || zone >= ZONE_COUNT) return;
    if (zone == ZONE_ANY) {
        // From cleared marks, zone 0 gives the range 1 to 6, with exile (2) and flag 0 itself
        // unset.
        for (ZoneNumber z : {ZONE_BATTLEFIELD, ZONE_HAND, ZONE_GRAVEYARD, ZONE_LIBRARY}) Mark(z);
        zone = ZONE_STACK;
    }
    m_marks[static_cast<size_t>(zone)] = 1;
    if (zone < m_lowest) m_lowest = zone;
    if (zone > m_highest) m_highest = zone;
}

bool CZoneChangeMarks::IsMarked(ZoneNumber zone) const
{
    if (zone < 0 || zone >= ZONE_COUNT) return false;
    return m_marks[static_cast<size_t>(zone)] != 0;
}

void CZoneChangeMarks::Clear()
{
    m_marks = {};
    m_lowest = ZONE_COUNT;
    m_highest = -1;
}

} // namespace VOR
