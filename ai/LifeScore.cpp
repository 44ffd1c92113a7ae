/*
 * Turns a life total into a score from a table, extended in a straight line at both ends.
 */
#include "ai/LifeScore.h"

#include "rules/duel/Duel.h"

namespace AI {

float LookupLifeScore(const float (&table)[VOR::LIFE_SCORE_TABLE_SIZE], int32_t life)
{
    // The factor is negative here: -3 life adds -3 times the per-point value.
    if (life < 0) return table[0] + static_cast<float>(life) * table[VOR::LIFE_SCORE_BELOW_ZERO];
    if (life > 20) return table[20] + static_cast<float>(life - 20) * table[VOR::LIFE_SCORE_ABOVE_TWENTY];
    return table[life];
}

float LookupLifeScore(const VOR::CDuel& duel, int32_t life, bool enemy)
{
    return LookupLifeScore(duel.GetAILifeTable(enemy), life);
}

} // namespace AI
