/*
 * Picks a decision for one team from fixed rules and the duel's current state, without search.
 * BuildSimpleDecision looks at the combat state first, then at the step and stack, and ends in a
 * pass when nothing else applies. Attacks and blocks reset the decision before adding pairings to
 * it. Blocking runs in two passes over one list of free creatures, which shrinks with each
 * assignment, so no creature is given two attackers.
 */
#include "ai/SimpleDecisions.h"

#include "ai/LethalAttack.h"
#include "ai/RulesNames.h"

#include "rules/duel/AIDecision.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>

namespace AI {

namespace {

bool playable(CObject& object, CPlayer& player)
{
    // Only the plain available answer counts; every other availability value is taken as not
    // playable now.
    return object.CheckPlayable(&player, nullptr, false, false, false, nullptr, false) == VOR::AVAILABILITY_AVAILABLE;
}

// The first card of a computer player's hand it may play now, lands first.
bool findPlay(CDuel& duel, const CTeam& team, CAIDecision& out)
{
    // The land pass covers the whole team before the spell pass starts, so a land in the second
    // player's hand comes before a spell in the first player's.
    for (const bool lands : {true, false}) {
        for (CPlayer* player : team.GetPlayers()) {
            if (player->IsOutOfTheGame() || player->HasPassed()) continue;
            for (CObject* object : player->GetHand()) {
                if (object->HasCardType(VOR::CARD_TYPE_LAND) != lands || !playable(*object, *player)) continue;
                // Written only once a card is found; on false the caller's decision is untouched
                // and still has to be filled.
                out.Reset(player, &duel, CAIDecision::PLAY_CARD, CAIDecision::STATE_SETTLED);
                out.object = object;
                return true;
            }
        }
    }
    return false;
}

// A creature is paired with the first opposing player, in the duel's order, that it may attack.
// With no creature able to attack, the pairings built here stay empty but the kind is still
// DECLARE_ATTACKS. EnsureLethalAttack comes last because it is handed the pairings already chosen.
void buildAttacks(CDuel& duel, const CTeam& team, CAIDecision& out)
{
    out.Reset(team.GetActivePlayer(), &duel, CAIDecision::DECLARE_ATTACKS, CAIDecision::STATE_SETTLED);
    const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (!battlefield) return;
    for (CObject* object : *battlefield) {
        const CPlayer* controller = object->GetController();
        if (!controller || controller->GetTeam() != &team || !object->CanAttack(false)) continue;
        for (CPlayer* defender : duel.GetPlayers()) {
            if (defender->GetTeam() == &team || !object->CanAttackPlayer(defender)) continue;
            out.pairings.push_back({object, 0, defender, nullptr});
            break;
        }
    }
    EnsureLethalAttack(duel, team, out);
}

bool survives(const CObject& blocker, const CObject& attacker)
{
    // Strict on purpose of the rule: against 3 damage a toughness of 3 dies and 4 survives.
    return blocker.GetCharacteristics().GetToughness() > attacker.GetCombatDamageAmount();
}

bool kills(const CObject& blocker, const CObject& attacker)
{
    // Equality is enough here: 3 damage kills a toughness of 3.
    return blocker.GetCombatDamageAmount() >= attacker.GetCharacteristics().GetToughness();
}

// What the unblocked attackers would deal a player of the team is enough to end it: the rest of
// the creatures that may block take the biggest of them, while the damage still ends the game.
void chumpWhenLethal(CDuel& duel, const CTeam& team, std::vector<CObject*>& free, CAIDecision& out)
{
    std::vector<CObject*> unblocked;
    for (CObject* attacker : duel.GetCombat().GetAttackers()) {
        const CPlayer* target = attacker->GetAttackedPlayer();
        if (!target || target->GetTeam() != &team) continue;
        // Attackers already paired by the first pass in buildBlocks deal no damage in the sum
        // below.
        const bool blocked = std::any_of(out.pairings.begin(), out.pairings.end(),
                                         [&](const VOR::AIPairing& p) { return p.attacker == attacker; });
        if (!blocked) unblocked.push_back(attacker);
    }
    // Biggest first, so that the fewest chump blocks bring the total down.
    std::sort(unblocked.begin(), unblocked.end(), [](const CObject* a, const CObject* b) {
        return a->GetCombatDamageAmount() > b->GetCombatDamageAmount();
    });
    for (const CPlayer* player : team.GetPlayers()) {
        if (player->IsOutOfTheGame()) continue;
        // Summed afresh at each loop test, since unblocked shrinks as blockers are assigned. With
        // 5 life and attackers of 4, 3 and 2, the total is 9; blocking the 4 leaves 5, which still
        // ends the player; blocking the 3 leaves 2, and the loop stops with the last creature kept
        // free.
        const auto incoming = [&] {
            int32_t total = 0;
            for (const CObject* attacker : unblocked)
                if (attacker->GetAttackedPlayer() == player) total += attacker->GetCombatDamageAmount();
            return total;
        };
        for (auto it = unblocked.begin(); it != unblocked.end() && incoming() >= player->GetLifeTotal();) {
            CObject* attacker = *it;
            const auto blocker = std::find_if(free.begin(), free.end(), [&](CObject* b) { return b->CanBlockAttacker(nullptr, attacker); });
            // An attacker aimed at another player stays in the list for that player's turn in the
            // outer loop.
            if (attacker->GetAttackedPlayer() != player || blocker == free.end()) {
                ++it;
                continue;
            }
            // The blocker is read into the pairing before the erase below invalidates its
            // iterator.
            out.pairings.push_back({*blocker, 0, nullptr, attacker});
            free.erase(blocker);
            // The erase returns the next attacker, so this branch must not advance the iterator as
            // well.
            it = unblocked.erase(it);
        }
    }
}

void buildBlocks(CDuel& duel, const CTeam& team, CAIDecision& out)
{
    out.Reset(team.GetActivePlayer(), &duel, CAIDecision::DECLARE_BLOCKS, CAIDecision::STATE_SETTLED);
    const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (!battlefield) return;
    std::vector<CObject*> free;
    for (CObject* object : *battlefield) {
        const CPlayer* controller = object->GetController();
        if (controller && controller->GetTeam() == &team && object->CanBlock(false)) free.push_back(object);
    }
    for (CObject* attacker : duel.GetCombat().GetAttackers()) {
        CObject* chosen = nullptr;
        for (CObject* blocker : free) {
            if (!blocker->CanBlockAttacker(nullptr, attacker) || !survives(*blocker, *attacker)) continue;
            // The first survivor is kept as a fallback until one that also kills replaces it and
            // ends the search. Against an attacker with 3 damage and 3 toughness, a blocker with 1
            // damage and 5 toughness is chosen first, then gives way to one with 3 and 4.
            if (!chosen || kills(*blocker, *attacker)) chosen = blocker;
            if (kills(*blocker, *attacker)) break;
        }
        if (!chosen) continue;
        out.pairings.push_back({chosen, 0, nullptr, attacker});
        // The chosen creature came from this list, so the find cannot miss.
        free.erase(std::find(free.begin(), free.end(), chosen));
    }
    chumpWhenLethal(duel, team, free, out);
}

} // namespace

bool BuildSimpleDecision(CDuel& duel, int32_t team, CAIDecision& out)
{
    const CTeam* each = duel.GetTeamAt(team);
    if (!each) return false;
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const bool active = turn.IsActiveTeam(each);
    // The team whose turn it is not to declare breaks out and goes on to the checks below.
    switch (duel.GetCombat().GetState()) {
    case VOR::COMBAT_STATE_DECLARING_ATTACKERS:
        if (active) {
            buildAttacks(duel, *each, out);
            return true;
        }
        break;
    case VOR::COMBAT_STATE_DECLARING_BLOCKERS:
        if (!active) {
            buildBlocks(duel, *each, out);
            return true;
        }
        break;
    default: break;
    }
    const VOR::TurnStep step = turn.GetStep();
    const bool atRest = duel.GetStack().IsEmpty() && !duel.IsBusy(true, true);
    // The hand search stands last in the condition, so it runs only for the active team in a main
    // phase with nothing pending.
    if (active && atRest && (step == VOR::STEP_MAIN_1 || step == VOR::STEP_MAIN_2) && findPlay(duel, *each, out))
        return true;
    out.Reset(each->GetActivePlayer(), &duel, CAIDecision::PASS, CAIDecision::STATE_SETTLED);
    return true;
}

} // namespace AI
