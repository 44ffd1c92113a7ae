/*
 * Replaces a team's attack declaration when the team could end a player that has no possible
 * blocker and the declaration misses it. EnsureLethalAttack goes through the opposing players,
 * adds up the power the declaration already sends at each and the power that could be sent, and
 * keeps the best target. Only then does it rebuild the pairings, so on a false return the
 * declaration is as it came in.
 */
#include "ai/LethalAttack.h"

#include "rules/duel/AIDecision.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include <algorithm>
#include <vector>

namespace AI {

namespace {

using VOR::CDuel;
using VOR::CObject;
using VOR::CPlayer;
using VOR::CTeam;

// Whether the player's team holds an untapped creature that could block now.
bool teamCanBlock(const CDuel& duel, const CPlayer& defender)
{
    if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (const CObject* object : *battlefield)
            if (object->GetController() && object->GetController()->GetTeam() == defender.GetTeam() &&
                object->HasCardType(VOR::CARD_TYPE_CREATURE) && !object->IsTapped() && object->CanBlock(false))
                return true;
    return false;
}

std::vector<CObject*> attackersOf(const CDuel& duel, const CTeam& team, const CPlayer& target)
{
    std::vector<CObject*> attackers;
    if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (CObject* object : *battlefield)
            if (object->GetController() && object->GetController()->GetTeam() == &team &&
                object->HasCardType(VOR::CARD_TYPE_CREATURE) && object->CanAttack(false) && object->CanAttackPlayer(&target))
                attackers.push_back(object);
    return attackers;
}

// Negative power counts as zero, so a weak creature cannot lower the sum: powers 3, 2 and -1 make
// 5, not 4, and are lethal against 5 life.
int32_t powerOf(const CObject& object) { return std::max(0, object.GetCharacteristics().GetPower()); }

} // namespace

bool EnsureLethalAttack(CDuel& duel, const CTeam& team, VOR::CAIDecision& decision)
{
    if (decision.kind != VOR::CAIDecision::DECLARE_ATTACKS) return false;
    CPlayer* target = nullptr;
    std::vector<CObject*> lethal;
    for (CPlayer* defender : duel.GetPlayers()) {
        if (!defender || defender->IsOutOfTheGame() || defender->GetTeam() == &team || teamCanBlock(duel, *defender)) continue;
        int32_t declared = 0;
        for (const VOR::AIPairing& pairing : decision.pairings)
            if (pairing.object && pairing.player == defender) declared += powerOf(*pairing.object);
        // One open player already dying is enough: this leaves the declaration alone, even if an
        // earlier player in the loop was noted as a target.
        if (declared >= defender->GetLifeTotal()) return false; // already lethal
        std::vector<CObject*> attackers = attackersOf(duel, team, *defender);
        int32_t power = 0;
        for (const CObject* attacker : attackers) power += powerOf(*attacker);
        // Of several players it could end, the one with the least life.
        if (power > 0 && power >= defender->GetLifeTotal() && (!target || defender->GetLifeTotal() < target->GetLifeTotal())) {
            target = defender;
            lethal = std::move(attackers);
        }
    }
    if (!target) return false;
    std::vector<VOR::AIPairing> pairings;
    // Attackers outside the lethal group keep their pairings; those in it lose their old ones, so
    // none is declared twice.
    for (const VOR::AIPairing& pairing : decision.pairings)
        if (std::find(lethal.begin(), lethal.end(), pairing.object) == lethal.end()) pairings.push_back(pairing);
    for (CObject* attacker : lethal) pairings.push_back({attacker, CObject::ATTACK_TARGET_PLAYER, target, nullptr});
    decision.pairings = std::move(pairings);
    return true;
}

} // namespace AI
