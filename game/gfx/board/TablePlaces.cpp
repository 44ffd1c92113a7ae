/*
 * Works out drawing points from a card's own position, its seat's camera angle and its rank in the
 * stack, and changes neither card nor layout.
 */
#include "game/gfx/board/TablePlaces.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/settings/TableLayout.h"

#include "rules/duel/Object.h"

#include <cmath>

namespace GFX {

qvV3 CardTablePoint(const CCard& card, const TableLayoutKind& layout)
{
    qvV3 at = card.Position();
    if (!card.Object().IsAttacking()) return at;
    // Forward is the seat's inward direction, (-sin, 0, cos) of its camera angle.
    const CardPlacement& table = card.placements[CCard::TABLE_PLACEMENT];
    // Any seat outside 0 to 3 is treated as seat 0, so the index below cannot be negative.
    const int32_t seat = table.seat >= 0 && table.seat < 4 ? table.seat : 0;
    const float r = float(layout.seats[size_t(seat)].cameraAngle) * 3.14159265f / 180.0f;
    // At 90 degrees the sine is 1 and the cosine 0: x drops by 0.5, z stays.
    at.x += -std::sin(r) * ATTACK_FORWARD;
    at.z += std::cos(r) * ATTACK_FORWARD;
    return at;
}

qvV3 StackTablePoint(int32_t index, const TableLayoutKind& layout)
{
    return {layout.stackColumn, 0.0f, STACK_FIRST_DEPTH - STACK_STEP * float(index)};
}

bool StackedBefore(const CCard& a, const CCard& b)
{
    // Equal stamps fall back to the lower id, which keeps the order definite.
    const auto sa = a.Object().GetZoneChangeStamp(), sb = b.Object().GetZoneChangeStamp();
    return sa != sb ? sa < sb : a.Object().GetId() < b.Object().GetId();
}

} // namespace GFX
