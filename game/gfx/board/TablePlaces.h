// Where the board draws a card on the table, as points of the table's plane: a battlefield card
// at its place, an attacker forward of it towards the middle, a spell in the stack column by its
// order from the stack's bottom. The board's scene draws by these and the seats' arrows move by
// them, so a move goes where the person sees that way.
#pragma once

#include "engine/maths/Vector.h"

#include <cstdint>

namespace GFX {

class CCard;
struct TableLayoutKind;

// An attacker stands this far nearer the middle than its place.
inline constexpr float ATTACK_FORWARD = 0.5f;
// The stack's column: the first spell's depth, and the step between spells.
inline constexpr float STACK_FIRST_DEPTH = 0.6f;
inline constexpr float STACK_STEP = 0.3f;

// A card's point on the table (y: its place's height): its place, moved forward when it attacks.
qvV3 CardTablePoint(const CCard& card, const TableLayoutKind& layout);
// The index-th spell from the bottom of the stack.
qvV3 StackTablePoint(int32_t index, const TableLayoutKind& layout);
// The stack's order from the bottom: whether a went onto the stack before b.
bool StackedBefore(const CCard& a, const CCard& b);

} // namespace GFX
