// The duel's side of the computer opponent's judgement: the weights it scores with, the
// life-score tables the combat searches look life changes up in, and the static evaluation of a
// position for one team.
#include "rules/duel/Duel.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/AttackThreat.h"
#include "rules/duel/Combat.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace VOR {

namespace {

constexpr float WIN_THRESHOLD_SHARE = 0.9f;

} // namespace

void CDuel::SetScoreWeights(const CPersonaWeights* weights)
{
    m_scoreWeights = weights;
    m_tapWeight = weights ? weights->tapping : 0.0f;
    BuildAILifeTables();
}

void CDuel::BuildAILifeTables()
{
    if (!m_scoreWeights) {
        for (auto& table : m_aiLifeTables) std::fill(std::begin(table), std::end(table), 0.0f);
        m_aiWinThreshold = 0.0f;
        return;
    }
    m_scoreWeights->BuildLifeScoreTable(false, m_aiLifeTables[0]);
    m_scoreWeights->BuildLifeScoreTable(true, m_aiLifeTables[1]);
    m_aiWinThreshold = WIN_THRESHOLD_SHARE * m_scoreWeights->winScore;
}

namespace {

constexpr int32_t MAX_TEAMS = 4;
constexpr int32_t BASIC_TYPES = 5;
constexpr int32_t ROW_WITH_LOCAL_HUMAN = 2;
constexpr int32_t FIELD_LIFE_MULTIPLIER = 6;
constexpr int32_t FIELD_HAND_MULTIPLIER = 8;
constexpr PersonaTriple LAND_TRIPLES[4] = {SCORE_LAND_1, SCORE_LAND_2, SCORE_LAND_3, SCORE_LAND_4};
// A land counts under the first of these types it has; the counters are kept by colour (white,
// blue, black, red, green).
constexpr struct {
    int32_t subtype;
    int32_t colour;
} LAND_COUNT_ORDER[BASIC_TYPES] = {
    {SUBTYPE_MOUNTAIN, 3},
    {SUBTYPE_FOREST, 4},
    {SUBTYPE_PLAINS, 0},
    {SUBTYPE_ISLAND, 1},
    {SUBTYPE_SWAMP, 2},
};

int32_t teamSlot(const CTeam* team)
{
    const int32_t slot = team ? team->GetIndex() : -1;
    return slot >= 0 && slot < MAX_TEAMS ? slot : -1;
}

int32_t basicLandColour(const CObject& object)
{
    if (!object.HasCardType(CARD_TYPE_LAND)) return -1;
    const CSubType* subtypes = object.GetCharacteristics().GetSubType();
    if (!subtypes) return -1;
    for (const auto& entry : LAND_COUNT_ORDER)
        if (subtypes->HasType(entry.subtype)) return entry.colour;
    return -1;
}

bool revealedToTeam(const CObject& card, const CTeam* team)
{
    const uint16_t mask = card.GetVisibility();
    if (!team) return mask != 0;
    return (mask & (1u << team->GetIndex())) != 0;
}

// The mana the player's sources make, tapped ones too: they untap before the hand's cards can
// next be cast. Counting only what is left untapped would make every spell cast look like a loss
// of the rest of the hand.
int32_t availableMana(const CPlayer& player)
{
    CManaCost available;
    CCostPlan::CountAvailableMana(player, available, true);
    return std::max(available.GetConvertedTotal(), 0);
}

// The library term floored toward minus infinity; an empty library with no decay width is worth
// nothing rather than the undefined 0/0.
float libraryScore(const CPersonaWeights& w, size_t cards)
{
    const float width = w.libraryDecayWidth;
    const float denominator = width + static_cast<float>(cards);
    if (denominator == 0.0f) return 0.0f;
    return std::floor(w.libraryFull * (1.0f - width / denominator));
}

} // namespace

float CDuel::EvaluatePosition(CPlayer* player, const CPersonaWeights* weights)
{
    if (!player || !weights) return 0.0f;
    const CPersonaWeights& w = *weights;
    const CTeam* ownTeam = player->GetTeam();

    const int32_t row = ownTeam && ownTeam->HasLocalHuman() ? ROW_WITH_LOCAL_HUMAN : GetDifficultyRowOf(ownTeam);
    DifficultyRow values;
    float overrideTime = 0.0f;
    if (!m_services.computer->GetDifficultyRow(row, values, overrideTime)) values = DifficultyRow();
    const float lifeMul = values.Float(FIELD_LIFE_MULTIPLIER);
    const float handMul = values.Float(FIELD_HAND_MULTIPLIER);

    float total[MAX_TEAMS] = {};
    float material[MAX_TEAMS] = {};
    bool win = true;
    bool lose = false;
    bool ownWon = false;

    for (int32_t i = 0; i < GetTeamCount(); ++i) {
        const CTeam* team = GetTeamAt(i);
        const int32_t slot = teamSlot(team);
        if (slot < 0) continue;
        const bool own = team == ownTeam;
        float life = 0.0f;
        if (team->SharesLife()) {
            life = w.ScoreLifeTotal(team->GetLifeTotal(), !own);
        } else {
            for (const CPlayer* member : team->GetPlayers()) life += w.ScoreLifeTotal(member->GetLifeTotal(), !own);
        }
        life *= lifeMul;
        // A team's life is worth something to that team; the enemy bands only say how much the
        // evaluating team makes of it. Taken off its total here, it would come back as a gain
        // when the other teams' totals are subtracted, and wounding an opponent would score as
        // a loss.
        total[slot] += life;
        if (own) {
            if (team->IsEliminated()) lose = true;
            if (team->HasWon()) win = ownWon = true;
        } else {
            if (!team->IsEliminated() && !ownWon) win = false;
            if (team->HasWon()) lose = true;
        }
    }

    // Basic land types by player and colour, each land once.
    // A duel seats a few players: their counts sit in a short list looked through in order (each
    // position's score asks this, where a map made a node for each player).
    using LandCounts = std::pair<const CPlayer*, std::array<int32_t, BASIC_TYPES>>;
    std::array<LandCounts, 8> landsHeld{};
    size_t landsKept = 0;
    std::vector<LandCounts> moreLands; // past the eight places
    const auto landsOf = [&](const CPlayer* holder, bool make) -> std::array<int32_t, BASIC_TYPES>* {
        for (size_t i = 0; i < landsKept; ++i)
            if (landsHeld[i].first == holder) return &landsHeld[i].second;
        for (LandCounts& kept : moreLands)
            if (kept.first == holder) return &kept.second;
        if (!make) return nullptr;
        if (landsKept < landsHeld.size()) {
            landsHeld[landsKept] = {holder, {}};
            return &landsHeld[landsKept++].second;
        }
        moreLands.push_back({holder, {}});
        return &moreLands.back().second;
    };
    for (CObject* object : m_battlefield) {
        if (!object) continue;
        CPlayer* holder = object->GetController();
        const int32_t slot = teamSlot(holder ? holder->GetTeam() : nullptr);
        if (slot < 0) continue;
        const bool lostMate = holder->GetTeam() == ownTeam && holder->IsOutOfTheGame();
        const float value = lostMate ? 0.0f : object->CalculateScore(weights, player, 0, false);
        total[slot] += value;
        material[slot] += value;
        const int32_t colour = basicLandColour(*object);
        if (colour >= 0) ++(*landsOf(holder, true))[static_cast<size_t>(colour)];
    }

    const bool challenge = m_services.playerData->IsChallengeActive();
    for (CPlayer* q : m_players) {
        const int32_t slot = teamSlot(q->GetTeam());
        if (slot < 0) continue;
        const bool lostMate = q->GetTeam() == ownTeam && q->IsOutOfTheGame();
        const int32_t avail = availableMana(*q);
        for (CObject* card : q->GetHand()) {
            if (!card) continue;
            float h = 0.0f;
            if (!revealedToTeam(*card, ownTeam)) {
                h = w.handHidden * handMul;
            } else if (!lostMate) {
                const int32_t cost = card->GetScoredManaCost();
                const float scalar = w.HandScalar(cost, avail);
                const CCardSpec* spec = card->GetSpec();
                const float bonus = spec ? spec->GetBaseScore(ZONE_HAND) : 0.0f;
                if (card->IsInstantOrSorcery()) {
                    h = (bonus + w.handVisible) * scalar * handMul;
                } else {
                    const float board = card->CalculateScore(weights, player, 0, false);
                    h = (w.permanentInHandScalar * board + bonus) * scalar * handMul;
                }
            }
            total[slot] += h;
            material[slot] += h;
            // Later scorings of the card see its custom score for the hand.
            card->EvaluateCustomScore();
        }
        if (q->GetPlayScore() != 0.0f && (!lostMate || challenge)) total[slot] += q->GetPlayScore();
        if (lostMate) continue;
        if (!q->GetHand().empty()) total[slot] += w.hasCardsInHand;
        if (const std::array<int32_t, BASIC_TYPES>* counted = landsOf(q, false)) {
            const PersonaRelation relation = CPersonaWeights::Relation(q, player);
            for (int32_t n : *counted) {
                if (n <= 0) continue;
                total[slot] += std::fabs(w.Triple(LAND_TRIPLES[std::min(n, 4) - 1], relation));
            }
        }
        for (const CObject* card : q->GetGraveyard()) {
            const CCardSpec* spec = card ? card->GetSpec() : nullptr;
            const float score = spec ? spec->GetBaseScore(ZONE_GRAVEYARD) : 0.0f;
            if (score != 0.0f) total[slot] += score;
        }
        total[slot] += libraryScore(w, q->GetLibrary().size());
    }

    float own = 0.0f;
    float sumWeight = 0.0f;
    float sumWeighted = 0.0f;
    for (int32_t i = 0; i < GetTeamCount(); ++i) {
        CTeam* team = GetTeamAt(i);
        const int32_t slot = teamSlot(team);
        if (slot < 0) continue;
        const float weight = std::max(0.0f, material[slot]);
        team->SetEvaluation(total[slot], weight);
        if (team == ownTeam) {
            own += total[slot];
        } else {
            sumWeight += weight;
            sumWeighted += weight * total[slot];
        }
    }
    float score = own;
    // The other teams count by their material: one with none does not count at all.
    if (sumWeight > 0.0f) score -= sumWeighted / sumWeight;
    if (win) score += w.winScore;
    if (lose) score += w.loseScore;
    return score;
}

} // namespace VOR

namespace VOR {

int32_t DamageThrough(const AttackSide& attackers, const AttackSide& defenders)
{
    std::vector<int32_t> flyers = attackers.flyers;
    std::vector<int32_t> ground = attackers.ground;
    std::sort(flyers.begin(), flyers.end(), std::greater<>());
    std::sort(ground.begin(), ground.end(), std::greater<>());
    int32_t air = defenders.airBlockers;
    int32_t any = defenders.groundBlockers;
    int64_t through = attackers.unblockable;
    size_t f = 0;
    for (; f < flyers.size() && air > 0; ++f) --air;
    for (; f < flyers.size(); ++f) through += flyers[f];
    any += air;
    size_t g = 0;
    for (; g < ground.size() && any > 0; ++g) --any;
    for (; g < ground.size(); ++g) through += ground[g];
    return static_cast<int32_t>(std::min<int64_t>(through, MAX_POWER));
}

AttackSide AttackSideOf(const CDuel& duel, const CTeam& team, bool readyAttackers, bool untappedBlockers)
{
    AttackSide side;
    const std::vector<CObject*>* battlefield = duel.GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return side;
    for (const CObject* object : *battlefield) {
        if (!object || !object->HasCardType(CARD_TYPE_CREATURE)) continue;
        const CPlayer* holder = object->GetController();
        if (!holder || holder->GetTeam() != &team || holder->IsOutOfTheGame()) continue;
        const CCardCharacteristics& c = object->GetCharacteristics();
        const bool flying = c.HasCharacteristic(CHARACTERISTIC_FLYING);
        const bool tapped = object->IsTapped();
        if (!c.HasCharacteristic(CHARACTERISTIC_CANT_BLOCK) && !(untappedBlockers && tapped)) {
            if (flying || c.HasCharacteristic(CHARACTERISTIC_REACH)) ++side.airBlockers;
            else if (!c.HasCharacteristic(CHARACTERISTIC_CAN_BLOCK_ONLY_CREATURES_WITH_FLYING)) ++side.groundBlockers;
        }
        if (c.HasCharacteristic(CHARACTERISTIC_DEFENDER) || c.HasCharacteristic(CHARACTERISTIC_CANT_ATTACK)) continue;
        if (readyAttackers && (tapped || object->IsSummoningSickCreature())) continue;
        int32_t power = std::min(c.GetPower(), MAX_POWER);
        if (power <= 0) continue;
        if (c.HasCharacteristic(CHARACTERISTIC_DOUBLE_STRIKE)) power *= 2;
        if (c.HasCharacteristic(CHARACTERISTIC_UNBLOCKABLE) || c.HasCharacteristic(CHARACTERISTIC_SHADOW))
            side.unblockable = std::min(side.unblockable + power, MAX_POWER);
        else if (flying)
            side.flyers.push_back(power);
        else
            side.ground.push_back(power);
    }
    return side;
}

bool ActiveTeamAttacksThisTurn(const CDuel& duel)
{
    return duel.GetTurnStructure().GetStep() <= STEP_DECLARE_ATTACKERS && duel.GetCombat().GetAttackers().empty();
}

namespace {

struct ThreatSide : AttackSide {
    int32_t life = 0;
    bool present = false;
};

} // namespace

float CDuel::EvaluateBoardThreat(const CPlayer* player) const
{
    const CTeam* ownTeam = player ? player->GetTeam() : nullptr;
    const int32_t ownSlot = teamSlot(ownTeam);
    if (ownSlot < 0) return 0.0f;
    constexpr float shareWeight = THREAT_SHARE_WEIGHT;
    constexpr float lethalWeight = THREAT_LETHAL_WEIGHT;

    // Each team's next attack: the active team's is this turn's while it is still to come, and
    // only its creatures able to attack now take part; any other team's comes after its untap
    // step, when every creature of it able to attack may. Whoever it aims at blocks with the
    // creatures untapped now: nothing of theirs untaps before it.
    const CTeam* active = GetActiveTeam();
    const bool activeAttackToCome = ActiveTeamAttacksThisTurn(*this);
    std::array<ThreatSide, MAX_TEAMS> sides{};
    for (int32_t i = 0; i < GetTeamCount(); ++i) {
        const CTeam* team = GetTeamAt(i);
        const int32_t slot = teamSlot(team);
        if (slot < 0 || team->IsEliminated()) continue;
        ThreatSide& side = sides[size_t(slot)];
        static_cast<AttackSide&>(side) = AttackSideOf(*this, *team, activeAttackToCome && team == active, true);
        side.present = true;
        if (team->SharesLife()) {
            side.life = team->GetLifeTotal();
        } else {
            // The member nearest to losing is the one an attack aims at.
            bool first = true;
            for (const CPlayer* member : team->GetPlayers()) {
                if (!member || member->IsOutOfTheGame()) continue;
                side.life = first ? member->GetLifeTotal() : std::min(side.life, member->GetLifeTotal());
                first = false;
            }
        }
    }

    const ThreatSide& own = sides[size_t(ownSlot)];
    const auto share = [](int32_t damage, int32_t life) {
        if (damage <= 0) return 0.0f;
        if (life <= 0) return THREAT_SHARE_CAP;
        return std::min(THREAT_SHARE_CAP, static_cast<float>(damage) / static_cast<float>(life));
    };
    float ours = 0.0f;
    float theirs = 0.0f;
    int32_t others = 0;
    for (int32_t slot = 0; slot < MAX_TEAMS; ++slot) {
        const ThreatSide& other = sides[size_t(slot)];
        if (slot == ownSlot || !other.present) continue;
        ++others;
        const int32_t dealt = DamageThrough(own, other);
        const int32_t taken = DamageThrough(other, own);
        ours += shareWeight * share(dealt, other.life) + (dealt >= other.life && dealt > 0 ? lethalWeight : 0.0f);
        theirs += shareWeight * share(taken, own.life) + (taken >= own.life && taken > 0 ? lethalWeight : 0.0f);
    }
    if (others == 0) return 0.0f;
    // Each other team is attacked in its turn, but all of them attack this one.
    return ours / static_cast<float>(others) - theirs;
}

} // namespace VOR
