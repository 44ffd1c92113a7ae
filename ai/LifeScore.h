// The life score of a life total read from a duel's precomputed table, as the combat searches
// score the life changes of every combination they try: a lookup within 0..20 and a straight
// line beyond either end.
#pragma once

#include "rules/duel/PersonaWeights.h"

#include <cstdint>

namespace VOR {
class CDuel;
}

namespace AI {

// table[life] within 0..20; below 0 and above 20 the table's per-point values extend it.
float LookupLifeScore(const float (&table)[VOR::LIFE_SCORE_TABLE_SIZE], int32_t life);
// The duel's allied or enemy table (VOR::CDuel::BuildAILifeTables).
float LookupLifeScore(const VOR::CDuel& duel, int32_t life, bool enemy);

} // namespace AI
