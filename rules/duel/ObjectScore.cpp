// What an object is worth to the computer opponent: the persona's weights for its card types,
// power, toughness and keywords, the card's own scoring data (base score, counters, parent score,
// multiplier, custom score script), and the cached score with the hints the combat search reads.
#include "rules/duel/Ability.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/PersonaWeights.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaScriptSource.h"
#include "engine/system/Strings.h"

#include <algorithm>

namespace VOR {

namespace {

// Rates an object with the persona's weights and caches the result. UpdateScore recalculates when
// its key, the duel's action count or the search stamp has changed, and refreshes the combat hints
// with it. CalculateScore takes a creature's factors from GetScoreFactors, adds the card's scoring
// data and may run its script through EvaluateCustomScore before adding m_scriptScore.
// UpdateTapScore builds on the cached score, so UpdateScore has to come first. The script methods
// call CalculateScore directly and leave the cached score alone.
constexpr int32_t SCORE_ZONE = ZONE_BATTLEFIELD; // base score and multiplier are the battlefield's
constexpr int32_t CUSTOM_SCORE_KEY = -1011;      // the object in its custom score script's chest
constexpr int32_t FIRST_LANDWALK = 9;            // plainswalk .. forestwalk: colours 1 .. 5
constexpr int32_t LAST_LANDWALK = 13;
constexpr int32_t CHARACTERISTIC_DOESNT_DEAL_DAMAGE = 55;
constexpr int32_t CHARACTERISTIC_DOESNT_DEAL_COMBAT_DAMAGE = 57;
constexpr int32_t PLAYER_BOOL_CREATURES_DEAL_NO_COMBAT_DAMAGE = 14;
constexpr float UNABLE_ONE_WAY_SHARE = 0.75f; // a creature that cannot attack, or cannot block

// A weight of 0 is read as not set; multiplied in directly, it would wipe out the whole factor.
float weightOr(float weight, float neutral) { return weight == 0.0f ? neutral : weight; }

bool isHiddenInSearch(const CObject& object)
{
    const CDuel* duel = object.GetDuel();
    if (!duel || duel->IsMainDuel()) return false;
    const CTeam* team = duel->GetServices().computer->GetSearchingTeam(*duel);
    if (!team) return object.GetVisibility() == 0;
    // Visibility holds one bit per team index: a value of 2 shows the object to team 1 and hides
    // it from team 0. With no searching team, an object is hidden when no bit is set.
    return (object.GetVisibility() & (1u << team->GetIndex())) == 0;
}

// Under the do-not-duplicate mode the first of interchangeable siblings scores its custom score;
// a later one keeps the custom score it has.
bool customScoreDuplicated(const CObject& object)
{
    const CObject* parent = object.GetParentObject();
    if (!parent) return false;
    for (const CObject* sibling : parent->GetChildren()) {
        if (!sibling || sibling == &object) break;
        // Only siblings before the object are compared: of three interchangeable ones the first
        // answers false and the other two true.
        if (sibling->IsInterchangeableWith(nullptr, &object)) return true;
    }
    return false;
}

bool isProtected(const CObject& object)
{
    if (object.GetZone() != ZONE_BATTLEFIELD) return false;
    const CDamagePreventionList& shields = object.GetDamageShields();
    for (size_t i = 0; i < shields.GetCount(); ++i)
        if (shields.GetShield(i).GetKind() == SHIELD_PROTECTION) return true;
    return false;
}

} // namespace

void CObject::GetScoreFactors(const CPersonaWeights* weights, float& power, float& toughness, float& ability,
                              float& constant) const
{
    // Neutral values come first, so a call without weights leaves the score unscaled.
    power = toughness = ability = 1.0f;
    constant = 0.0f;
    if (!weights) return;
    const CCardCharacteristics& c = m_characteristics;
    // The players an object's characteristics name are the duel's players (see GetController).
    CPlayer* controller = static_cast<CPlayer*>(c.GetController(false));
    // Capped at the last keyword the persona has weights for, which keeps the index inside the
    // weight arrays.
    const int32_t highest = std::min(c.GetHighestCharacteristic(), PERSONA_KEYWORD_COUNT - 1);
    for (int32_t i = 0; i <= highest; ++i) {
        // Only what is set other than until end of turn counts, and a weaker keyword does not
        // count beside the stronger one that includes it.
        if (!c.IsIntrinsic(i)) continue;
        // A landwalk counts when an opponent has a land of its colour: index 9 asks for colour 1,
        // index 13 for colour 5.
        if (i >= FIRST_LANDWALK && i <= LAST_LANDWALK &&
            !(controller && controller->OpponentHasLandOfColour(i - FIRST_LANDWALK + 1)))
            continue;
        // Not untapping is weighed just while the object is tapped.
        if (i == CHARACTERISTIC_DOESNT_UNTAP && !IsTapped()) continue;
        const size_t k = static_cast<size_t>(i);
        power *= weightOr(weights->keywordPower[k], 1.0f);
        toughness *= weightOr(weights->keywordToughness[k], 1.0f);
        ability *= weightOr(weights->keywordAbility[k], 1.0f);
        constant += weights->keywordConstant[k];
    }
    // Applied once however many protection shields there are. The multiplier is used as it stands,
    // so a 0 here does zero all three factors.
    if (isProtected(*this)) {
        power *= weights->protectionMultiplier;
        toughness *= weights->protectionMultiplier;
        ability *= weights->protectionMultiplier;
    }
}

// Builds the score in order: creature value, card types, counters, base score, parent score,
// multiplier, script score. It is not a pure query, since it notes the request with the duel and
// may rewrite m_scriptScore.
float CObject::CalculateScore(const CPersonaWeights* weights, CPlayer* perspective, int32_t context, bool potential)
{
    // Comes first so that a search copy learns nothing about a card its team cannot see: all
    // hidden objects get the same flat value.
    if (isHiddenInSearch(*this)) return weights ? weights->hiddenPermanent : 0.0f;
    const CCardCharacteristics& c = m_characteristics;
    if (c.IsWorthlessToComputer()) return 0.0f;
    if (m_duel) m_duel->NoteScoreRequest(weights, perspective, context);

    const PersonaRelation relation = CPersonaWeights::Relation(GetActingPlayer(), perspective);
    const auto triple = [&](PersonaTriple which) { return weights ? weights->Triple(which, relation) : 0.0f; };
    float score = 0.0f;
    float powerFactor = 1.0f, toughnessFactor = 1.0f, abilityFactor = 1.0f, constant = 0.0f;
    if (HasCardType(CARD_TYPE_CREATURE)) {
        GetScoreFactors(weights, powerFactor, toughnessFactor, abilityFactor, constant);
        // What until-end-of-turn effects add is left out: a pumped creature scores as unpumped.
        const float power = static_cast<float>(c.GetPower() - m_eotPower);
        const float toughness = static_cast<float>(c.GetToughness() - m_eotToughness);
        const bool cantAttack =
            c.HasCharacteristic(CHARACTERISTIC_CANT_ATTACK) || c.HasCharacteristic(CHARACTERISTIC_DEFENDER);
        const bool cantBlock = c.HasCharacteristic(CHARACTERISTIC_CANT_BLOCK);
        // Power 4 with factor 1 counts as 3 when the creature cannot attack, and as 0 when it
        // cannot block either. Potential scoring ignores both limits.
        if (!potential && cantAttack && cantBlock) {
            powerFactor = toughnessFactor = 0.0f;
        } else if (!potential && (cantAttack || cantBlock)) {
            powerFactor *= UNABLE_ONE_WAY_SHARE;
            toughnessFactor *= UNABLE_ONE_WAY_SHARE;
        }
        score = triple(SCORE_POWER) * power * powerFactor + triple(SCORE_TOUGHNESS) * toughness * toughnessFactor;
        // A negative keyword constant is dropped, and the attack and block reductions above do not
        // touch a positive one.
        if (constant > 0.0f) score += constant;
    }
    if (HasCardType(CARD_TYPE_LAND)) score += triple(SCORE_LAND);
    // Adds to the type values above, so a land receives both the land and the permanent weight.
    if (!HasCardType(CARD_TYPE_INSTANT) && !HasCardType(CARD_TYPE_SORCERY)) score += triple(SCORE_PERMANENT);

    const CCardSpec* spec = c.GetCardSpec() ? c.GetCardSpec() : GetSpec();
    if (spec) {
        if (!m_counters.empty()) {
            for (const CounterScore& entry : spec->GetCounterScores()) {
                int32_t n = GetCounterCount(entry.counterType);
                // With a limit of 3, five counters at 0.5 each add 1.5. A limit below 1 means no
                // limit.
                if (entry.maxCounters >= 1 && entry.maxCounters < n) n = entry.maxCounters;
                score += entry.score * static_cast<float>(n);
            }
        }
        // abilityFactor is still 1 for anything that is not a creature, so its base score counts
        // in full.
        score += spec->GetBaseScore(SCORE_ZONE) * abilityFactor;
        if (m_parentObject && spec->GetParentScore() != 0.0f) {
            const CPlayer* parentPlayer = m_parentObject->GetActingPlayer();
            // Allied means the parent's player is on the perspective's team. If either player is
            // missing, the parent score is subtracted.
            const bool allied = parentPlayer && perspective && parentPlayer->GetTeam() == perspective->GetTeam();
            score += allied ? spec->GetParentScore() : -spec->GetParentScore();
        }
        const float multiplier = spec->GetScoreMultiplier(SCORE_ZONE);
        // Scales everything added so far but not the script score, which is added afterwards. A
        // multiplier of 0 is treated as not set.
        if (multiplier != 0.0f && multiplier != 1.0f) score *= multiplier;
        const int32_t mode = spec->GetAIScoreMode();
        // When evaluation is skipped, m_scriptScore keeps its earlier value and is still added
        // below.
        if (mode != 0 && !(mode == 2 && customScoreDuplicated(*this))) EvaluateCustomScore();
    }
    if (m_scriptScore != 0) score += static_cast<float>(m_scriptScore);
    return score;
}

void CObject::EvaluateCustomScore()
{
    // Cleared before the guards, so an object without a usable script ends with 0 rather than an
    // old result.
    m_scriptScore = 0;
    const CCardSpec* spec = m_characteristics.GetCardSpec() ? m_characteristics.GetCardSpec() : GetSpec();
    const CardScriptText* script = spec ? spec->GetCustomScoreScript(m_zone) : nullptr;
    if (!script || !m_duel || script->text.empty()) return;
    QV::CLuaScriptSource chunk(script->text, qv_WStrToStr(script->chunkName).c_str());
    // The reference holds the scratch chest until the function returns, which covers the script
    // run that uses it.
    CDataChestRef chest = CDataChestRef::Adopt(m_duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    if (chest) chest->SetCardPtr(CUSTOM_SCORE_KEY, this, true);
    m_duel->RunScriptAction(chest.get(), nullptr, &chunk, this, GetActingPlayer());
}

int32_t CObject::GetScoredManaCost() const
{
    const CManaCost& cost = m_characteristics.GetManaCost();
    int32_t total = cost.GetConvertedTotal();
    // On the stack the X actually paid counts: paidX 3 with an X slot of 2 adds 6.
    if (m_zone == ZONE_STACK && cost.HasX()) total += static_cast<int32_t>(m_payment.paidX) * cost.GetSlot(MANA_X);
    return std::max(total, 0);
}

void CObject::UpdateScore(int32_t playerKey, const CPersonaWeights* weights)
{
    const int32_t stamp =
        m_duel && !m_duel->IsMainDuel() ? m_duel->GetServices().computer->GetSearchStamp(*m_duel) : 0;
    const int32_t changeCount = m_duel ? m_duel->GetActionCount() : 0;
    // All three values must match for the cached score to stand. The weights are not compared, so
    // a call differing just in weights keeps the old score.
    if (playerKey == m_scoreKey && changeCount == m_scoreChangeCount && stamp == m_scoreSearchStamp) return;
    // Stored before calculating, so a nested call with the same three values returns at once
    // instead of calculating again.
    m_scoreKey = playerKey;
    m_scoreChangeCount = changeCount;
    m_scoreSearchStamp = stamp;
    // The score is seen from the object's own acting player; playerKey serves as the cache key and
    // the context.
    m_cachedScore = CalculateScore(weights, GetActingPlayer(), playerKey, false);
    m_combatSurvivalHint = ComputeCombatSurvivalHint();
    const CCardCharacteristics& c = m_characteristics;
    const CPlayer* acting = GetActingPlayer();
    m_noCombatDamageHint = c.HasCharacteristic(CHARACTERISTIC_DOESNT_DEAL_COMBAT_DAMAGE) ||
                           c.HasCharacteristic(CHARACTERISTIC_DOESNT_DEAL_DAMAGE) ||
                           (acting && acting->GetCharacteristics().GetBool(PLAYER_BOOL_CREATURES_DEAL_NO_COMBAT_DAMAGE));
}

void CObject::UpdateScore() { UpdateScore(1, m_duel ? m_duel->GetScoreWeights() : nullptr); }

void CObject::UpdateTapScore()
{
    const CPersonaWeights* weights = m_duel ? m_duel->GetScoreWeights() : nullptr;
    if (!weights) {
        m_tapScore = 0.0f;
        return;
    }
    const float tapping = m_characteristics.HasCharacteristic(CHARACTERISTIC_VIGILANCE) ? 0.0f : weights->tapping;
    // Uses the cached score as it stands and does not refresh it. Vigilance removes the tapping
    // part, but the share for being in combat remains.
    m_tapScore = tapping + weights->combatInvolved * m_cachedScore;
}

// ---- script methods -------------------------------------------------------------------------------

namespace {

// Inside a search copy the search's first player judges; elsewhere the object's owner.
CPlayer* scriptPerspective(const CObject& object)
{
    const CDuel* duel = object.GetDuel();
    if (duel && !duel->IsMainDuel()) return duel->GetServices().computer->GetSearchPerspective(*duel);
    return object.GetOwner();
}

const CPersonaWeights* mainDuelWeights(const CObject& object)
{
    const CDuel* duel = object.GetDuel();
    if (!duel) return nullptr;
    // A search copy is judged by the main duel's weights, falling back to its own when there is no
    // main duel.
    const CDuel* main = duel->IsMainDuel() ? duel : CDuel::MainDuel();
    return main ? main->GetScoreWeights() : duel->GetScoreWeights();
}

} // namespace

// Calculates afresh on each call and pushes one number, which the returned 1 reports.
int CObject::LuaCalcScore(IStack& stack)
{
    stack.PushScalar(CalculateScore(mainDuelWeights(*this), scriptPerspective(*this), 1, false));
    return 1;
}

int CObject::LuaCalcPotentialScore(IStack& stack)
{
    // The final true asks for the potential score, which leaves out the reductions for being
    // unable to attack or block.
    stack.PushScalar(CalculateScore(mainDuelWeights(*this), scriptPerspective(*this), 1, true));
    return 1;
}

} // namespace VOR
