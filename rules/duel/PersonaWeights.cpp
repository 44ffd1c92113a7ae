/*
 * Turns a persona's stored weights into the values used for scoring. The lookups check their index
 * and answer a neutral value when it is out of range: 0 for a score, 1 for a multiplier.
 * HandScalar reads a ramp that DeriveHandScalars stores, so derive again after changing the limit
 * scalars or the width. ScoreLifeTotal needs no preparation, and BuildLifeScoreTable samples it.
 */
#include "rules/duel/PersonaWeights.h"

#include "rules/duel/Player.h"

#include <algorithm>

namespace VOR {

PersonaRelation CPersonaWeights::Relation(const CPlayer* subject, const CPlayer* viewer)
{
    // Testing subject first keeps two null players from matching as the same player; they fall
    // through to opponent.
    if (subject && subject == viewer) return RELATION_OWN;
    if (subject && viewer && subject->GetTeam() && subject->GetTeam() == viewer->GetTeam()) return RELATION_TEAMMATE;
    return RELATION_OPPONENT;
}

float CPersonaWeights::Triple(PersonaTriple which, PersonaRelation relation) const
{
    if (which < 0 || which >= PERSONA_TRIPLE_COUNT || relation < 0 || relation > 2) return 0.0f;
    return triples[static_cast<size_t>(which)][static_cast<size_t>(relation)];
}

float CPersonaWeights::GraveyardTriple(PersonaRelation relation) const
{
    return relation >= 0 && relation <= 2 ? graveyard[static_cast<size_t>(relation)] : 0.0f;
}

float CPersonaWeights::KeywordAbility(int32_t characteristic) const
{
    if (characteristic < 0 || characteristic >= PERSONA_KEYWORD_COUNT) return 1.0f;
    const float value = keywordAbility[static_cast<size_t>(characteristic)];
    return value == 0.0f ? 1.0f : value;
}

float CPersonaWeights::ScoreLifeTotal(int32_t life, bool enemy) const
{
    const std::array<float, LIFE_BAND_COUNT>& b = enemy ? enemyLife : alliedLife;
    const float l = static_cast<float>(life);
    float s = 0.0f;
    // Each band of 5 is entered only while the life exceeds its lower edge, so 5, 10, 15 and 20
    // lie in the band below them.
    if (l <= 5.0f) {
        // Negative life uses b[0] alone: -3 gives -3 * b[0]. Higher bands add up the full bands
        // below them, so 12 gives 5 * b[1] + 5 * b[2] + 2 * b[3].
        s = l > 0.0f ? l * b[1] : l * b[0];
    } else if (l <= 10.0f) {
        s = 5.0f * b[1] + (l - 5.0f) * b[2];
    } else if (l <= 15.0f) {
        s = 5.0f * b[1] + 5.0f * b[2] + (l - 10.0f) * b[3];
    } else if (l <= 20.0f) {
        s = 5.0f * b[1] + 5.0f * b[2] + 5.0f * b[3] + (l - 15.0f) * b[4];
    } else {
        s = 5.0f * b[1] + 5.0f * b[2] + 5.0f * b[3] + 5.0f * b[4] + (l - 20.0f) * b[5];
    }
    if (enemy) s *= opponentLifeWeighting;
    return s * lifeTotalModifier;
}

void CPersonaWeights::BuildLifeScoreTable(bool enemy, float (&table)[LIFE_SCORE_TABLE_SIZE]) const
{
    for (int32_t life = 0; life <= 20; ++life) table[life] = ScoreLifeTotal(life, enemy);
    // The last two slots hold the change per life point, not a score, so totals outside 0..20 can
    // be extended linearly from the entries for 0 and 20.
    table[LIFE_SCORE_BELOW_ZERO] = ScoreLifeTotal(0, enemy) - ScoreLifeTotal(-1, enemy);
    table[LIFE_SCORE_ABOVE_TWENTY] = ScoreLifeTotal(21, enemy) - ScoreLifeTotal(20, enemy);
}

float CPersonaWeights::HandScalar(int32_t cost, int32_t avail) const
{
    if (cost <= avail) return handUpperScalar;
    const int32_t over = cost - avail;
    const int32_t width = std::min(handManaWidth, HAND_MANA_WIDTH_MAX);
    // Here over is at least 1, so the index starts at 0. A width of 0 or less never gets here and
    // takes the lower scalar.
    if (over <= width) return handScalars[static_cast<size_t>(over - 1)];
    return handLowerScalar;
}

void CPersonaWeights::DeriveHandScalars()
{
    if (handManaWidth <= 0) return;
    handManaWidth = std::min(handManaWidth, HAND_MANA_WIDTH_MAX);
    for (int32_t i = 1; i <= handManaWidth; ++i) {
        // Dividing by width + 1 keeps both limits out of the ramp: width 3 with upper 1 and lower
        // 0 stores 0.75, 0.5 and 0.25.
        const float x = static_cast<float>(i) / static_cast<float>(handManaWidth + 1);
        handScalars[static_cast<size_t>(i - 1)] = (1.0f - x) * handUpperScalar + x * handLowerScalar;
    }
}

} // namespace VOR
