#include "tools/arena/ArenaSeats.h"

#include "rules/cards/CardSpec.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>

namespace arena {

namespace {

using VOR::CDuel;
using VOR::CObject;
using VOR::CPlayer;

std::vector<CObject*> possibleBlockers(CDuel& duel, const CPlayer& defender)
{
    std::vector<CObject*> blockers;
    if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (CObject* object : *battlefield)
            if (object->GetController() == &defender && object->CanBlock(false)) blockers.push_back(object);
    return blockers;
}

std::vector<CObject*> readyAttackers(CDuel& duel, const CPlayer& player)
{
    std::vector<CObject*> ready;
    if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (CObject* object : *battlefield)
            if (object->GetController() == &player && object->CanAttack(false)) ready.push_back(object);
    return ready;
}

void randomAttacks(CDuel& duel, CPlayer& player, std::mt19937& rng)
{
    for (CObject* attacker : readyAttackers(duel, player)) {
        std::vector<CPlayer*> targets;
        for (CPlayer* each : duel.GetPlayers())
            if (attacker->CanAttackPlayer(each)) targets.push_back(each);
        if (targets.empty()) continue;
        // Staying back is one more choice beside each player it may attack.
        const size_t pick = std::uniform_int_distribution<size_t>(0, targets.size())(rng);
        if (pick < targets.size()) attacker->DeclareAttackOnPlayer(targets[pick], false);
    }
}

void randomBlocks(CDuel& duel, CPlayer& player, std::mt19937& rng)
{
    for (CObject* blocker : possibleBlockers(duel, player)) {
        std::vector<CObject*> choices;
        for (CObject* attacker : duel.GetCombat().GetAttackers())
            if (attacker->GetAttackedPlayer() && attacker->GetAttackedPlayer()->GetTeam() == player.GetTeam() &&
                blocker->CanBlockAttacker(nullptr, attacker))
                choices.push_back(attacker);
        if (choices.empty()) continue;
        const size_t pick = std::uniform_int_distribution<size_t>(0, choices.size())(rng);
        if (pick < choices.size()) blocker->DeclareBlocker(choices[pick], false);
    }
}

bool wasRefused(const SeatMemory& memory, const CObject* object)
{
    return std::find(memory.refused.begin(), memory.refused.end(), object) != memory.refused.end();
}

bool playable(CObject& object, CPlayer& player)
{
    return object.CheckPlayable(&player, nullptr, false, false, false, nullptr, false) == VOR::AVAILABILITY_AVAILABLE;
}

// The simple policy's play: a land while one may be played, else the first spell it can afford.
bool simplePlay(CPlayer& player, SeatMemory& memory)
{
    for (const bool lands : {true, false}) {
        const std::vector<CObject*> hand = player.GetHand();
        for (CObject* object : hand) {
            if (object->HasCardType(VOR::CARD_TYPE_LAND) != lands || wasRefused(memory, object) || !playable(*object, player))
                continue;
            // A play that left the card in the hand is not tried again this step.
            memory.refused.push_back(object);
            if (object->Play(&player, false, false, false, nullptr)) return true;
        }
    }
    return false;
}

// The random player's play: any playable card of the hand or the pass, with equal odds.
bool randomPlay(CPlayer& player, SeatMemory& memory, std::mt19937& rng)
{
    std::vector<CObject*> choices;
    for (CObject* object : player.GetHand())
        if (!wasRefused(memory, object) && playable(*object, player)) choices.push_back(object);
    const size_t pick = std::uniform_int_distribution<size_t>(0, choices.size())(rng);
    if (pick == choices.size()) return false;
    // A play that left the card in the hand is not tried again this step; a refused one lets
    // it draw again next frame.
    memory.refused.push_back(choices[pick]);
    choices[pick]->Play(&player, false, false, false, nullptr);
    return true;
}

bool ours(const std::vector<CPlayer*>& players, const CPlayer* player)
{
    return std::find(players.begin(), players.end(), player) != players.end();
}

} // namespace

void ActForSeats(CDuel& duel, SeatKind kind, const std::vector<CPlayer*>& players, SeatMemory& memory, std::mt19937& rng)
{
    VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const int32_t step = turn.GetStep();
    if (memory.turn != turn.GetTurnNumber() || memory.step != step) memory = SeatMemory{turn.GetTurnNumber(), step, {}};
    if (step == VOR::STEP_MAIN_1 || step == VOR::STEP_MAIN_2) {
        VOR::CTeam* active = turn.GetActiveTeam();
        if (!active) return;
        if (duel.GetStack().GetTop() || duel.IsBusy(true, true)) return;
        // A play under way by any player of the team waits for it to end: a teammate's play
        // begun over it stays queued behind it for good.
        for (CPlayer* player : active->GetPlayers())
            if (player->HasDecisions()) return;
        for (CPlayer* player : active->GetPlayers()) {
            if (!ours(players, player) || player->IsOutOfTheGame() || player->HasPassed()) continue;
            const bool played = kind == SeatKind::SIMPLE ? simplePlay(*player, memory) : randomPlay(*player, memory, rng);
            if (played) return; // one play a frame: the next waits for this one to settle
            player->SetPassed(true);
        }
    } else if (step == VOR::STEP_DECLARE_ATTACKERS) {
        if (duel.GetCombat().GetState() != VOR::COMBAT_STATE_DECLARING_ATTACKERS || duel.IsBusy(true, true)) return;
        // Every player declares before any finishes: a declaration that changes the attackers
        // reopens the declarations of the whole team, a teammate's finished one too.
        std::vector<CPlayer*> declaring;
        for (CPlayer* player : players)
            if (player->GetDeclarationMode() == VOR::COMBAT_STATE_DECLARING_ATTACKERS) declaring.push_back(player);
        for (CPlayer* player : declaring) {
            if (kind == SeatKind::SIMPLE) VOR::SimpleSeatAttacks(duel, *player);
            else randomAttacks(duel, *player, rng);
        }
        for (CPlayer* player : declaring) player->FinishDeclaringAttackers(false);
    } else if (step == VOR::STEP_DECLARE_BLOCKERS) {
        if (duel.GetCombat().GetState() != VOR::COMBAT_STATE_DECLARING_BLOCKERS || duel.IsBusy(true, true)) return;
        std::vector<CPlayer*> declaring;
        for (CPlayer* player : players)
            if (player->GetDeclarationMode() == VOR::COMBAT_STATE_DECLARING_BLOCKERS) declaring.push_back(player);
        for (CPlayer* player : declaring) {
            if (kind == SeatKind::SIMPLE) VOR::SimpleSeatBlocks(duel, *player);
            else randomBlocks(duel, *player, rng);
        }
        for (CPlayer* player : declaring) player->FinishDeclaringBlockers(false);
    }
}

bool IsHelpfulCard(const CObject& object)
{
    const VOR::CCardSpec* spec = object.GetSpec();
    if (!spec) return false;
    // The card reader's hint codes: 0 allied only, 1 allied.
    for (const auto& ability : spec->GetAbilities())
        if (ability)
            for (const auto& [compartment, hint] : ability->simplifiedTargeting)
                if (hint == 0 || hint == 1) return true;
    return false;
}

} // namespace arena
