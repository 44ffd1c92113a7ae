/*
 * Carries out one chosen computer-player decision on the duel it was reset for, which is either
 * the main duel or a copy of it. Reset binds the decision to a duel, the caller fills in its
 * details, and Execute dispatches on the kind and then installs the prepared choices. The same
 * paths serve both sorts of duel: a copy is changed directly, while in the main duel the moves are
 * limited to what computers decide, unless made on a human's behalf. In a network game, moves in
 * the main duel are also noted to the network services, which may hold them back so that they are
 * not applied here.
 */
#include "rules/duel/AIDecision.h"

#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>

namespace VOR {

namespace {

bool contains(const std::vector<const CObject*>& list, const CObject* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

// A decision without a deciding player yields a null team, which DeclarationScope::IsOpen and
// installChoices both allow for.
CTeam* teamOf(const CPlayer* player) { return player ? player->GetTeam() : nullptr; }

using DeciderOf = CPlayer* (CPlayer::*)() const;

// What a declaration of the decision may touch. In the main duel it is made only while a
// computer of the deciding team is declaring (in the given mode), and it sets only the creatures
// a computer decides, unless the decision acts on a human's behalf; in a copy it sets every
// creature the deciding team decides. The decider is the controller's attack or block controller.
class DeclarationScope {
public:
    // A copy is open from the start; the main duel opens once one computer of the deciding team is
    // in the given declaration mode. Acting on a human's behalf widens Touches but does not open
    // the scope.
    DeclarationScope(const CAIDecision& decision, CombatState mode, DeciderOf decider)
        : m_team(teamOf(decision.decidingPlayer)), m_main(decision.duel->IsMainDuel()), m_onBehalf(decision.onBehalf), m_decider(decider)
    {
        m_open = !m_main;
        for (const CPlayer* player : decision.duel->GetPlayers())
            m_open |= player->GetTeam() == m_team && player->GetKind() == PLAYER_KIND_COMPUTER &&
                      player->GetDeclarationMode() == mode;
    }
    // The team test matters because a null m_team could otherwise match a player without a team.
    bool IsOpen() const { return m_team && m_open; }
    bool Touches(const CObject& creature) const
    {
        // A creature without a controller, or whose controller names no decider, is left alone.
        // The decider may be someone other than the controller, and it is the decider's team and
        // kind that count.
        const CPlayer* controller = creature.GetController();
        const CPlayer* decider = controller ? (controller->*m_decider)() : nullptr;
        if (!decider || decider->GetTeam() != m_team) return false;
        return !m_main || m_onBehalf || decider->GetKind() == PLAYER_KIND_COMPUTER;
    }

private:
    const CTeam* m_team;
    bool m_main;
    bool m_onBehalf;
    DeciderOf m_decider;
    bool m_open = false;
};

} // namespace

bool CAIDecision::isMainDuel() const { return duel->IsMainDuel(); }

void CAIDecision::Reset(CPlayer* player, CDuel* inDuel, int32_t newKind, int32_t state)
{
    // The duel must be set before TranslatePlayer runs below, since that searches the duel stored
    // here.
    duel = inDuel;
    kind = newKind;
    score = secondScore = 0.0f;
    pairings.clear();
    repeatCount = 1;
    decidingPlayer = TranslatePlayer(player);
    actingPlayer = nullptr;
    object = nullptr;
    ability = nullptr;
    choices.clear();
    searchState = state;
    assignedWorker = nullptr;
    onBehalf = alwaysUse = false;
    stackTarget = {};
    tried = {};
    listIndex = -1;
}

// Finds the player of this decision's duel who matches one from any copy, so a caller may pass a
// main-duel player for a decision on a copy. Null when there is no player, no duel or no equal
// seat.
CPlayer* CAIDecision::TranslatePlayer(const CPlayer* player) const
{
    if (!player || !duel) return nullptr;
    if (player->GetDuel() == duel) return const_cast<CPlayer*>(player);
    // Players keep their seat in every copy of a duel.
    for (CPlayer* each : duel->GetPlayers())
        if (each->GetSeatIndex() == player->GetSeatIndex()) return each;
    return nullptr;
}

int32_t CAIDecision::GetSeat() const { return decidingPlayer ? decidingPlayer->GetSeatIndex() : -1; }

// A null controller is refused in the main duel but accepted in a copy or on someone's behalf.
bool CAIDecision::mayActFor(const CPlayer* controller) const
{
    if (!isMainDuel() || onBehalf) return true;
    return controller && controller->GetKind() == PLAYER_KIND_COMPUTER;
}

// Choices are installed whatever the action returned. The two declare kinds and the die roll
// report no failure, and a kind without a case does nothing but install its choices, so all of
// these return true.
bool CAIDecision::Execute()
{
    if (!duel) return false;
    bool result = true;
    switch (kind) {
    case FINISH_COMBAT_DECLARATION: result = finishDeclaration(); break;
    case PASS: result = pass(); break;
    case PLAY_CARD: result = playCard(); break;
    case ACTIVATE_ABILITY: result = activate(); break;
    case DECLARE_ATTACKS: declareAttacks(); break;
    case DECLARE_BLOCKS: declareBlocks(); break;
    case ROLL_PLANAR_DIE:
        if (decidingPlayer) decidingPlayer->RollPlanarDie();
        break;
    default: break;
    }
    installChoices();
    return result;
}

bool CAIDecision::finishDeclaration() const
{
    if (!decidingPlayer) return false;
    CTurnStructure& turn = duel->GetTurnStructure();
    // The main duel finishes the declaration for one team; a copy passes a null team. In any other
    // combat state nothing is finished and the result is still true.
    CTeam* team = isMainDuel() ? decidingPlayer->GetTeam() : nullptr;
    const int32_t state = duel->GetCombat().GetState();
    if (state == COMBAT_STATE_DECLARING_ATTACKERS) turn.FinishDeclaringAttackers(team, isMainDuel());
    else if (state == COMBAT_STATE_DECLARING_BLOCKERS) turn.FinishDeclaringBlockers(team, isMainDuel());
    return true;
}

// True means the move is held back and the caller must not apply it here. False covers both a move
// outside a main-duel network game and one that was noted but is to be applied at once.
bool CAIDecision::noteDeclaration(const CObject& creature, int32_t declaration, int32_t target) const
{
    INetworkServices& network = *duel->GetServices().network;
    if (!isMainDuel() || !network.IsNetworkGame()) return false;
    network.NoteDeclaration(creature, declaration, target);
    return network.HoldsBackMoves();
}

bool CAIDecision::holdsBackMoves() const
{
    const INetworkServices& network = *duel->GetServices().network;
    return isMainDuel() && network.IsNetworkGame() && network.HoldsBackMoves();
}

// Relies on the caller having checked decidingPlayer, which is dereferenced without a test.
void CAIDecision::sendContinues(bool attacks) const
{
    INetworkServices& network = *duel->GetServices().network;
    if (!network.IsNetworkGame()) return;
    const CombatState stage = attacks ? COMBAT_STATE_DECLARING_ATTACKERS : COMBAT_STATE_DECLARING_BLOCKERS;
    CTurnStructure& turn = duel->GetTurnStructure();
    for (CPlayer* player : duel->GetPlayers()) {
        // One Continue goes out for each local computer on the team that is still in this
        // declaration stage; teammates who are human, remote or in another mode are passed over.
        if (player->GetTeam() != decidingPlayer->GetTeam() || player->GetKind() != PLAYER_KIND_COMPUTER) continue;
        if (!player->IsLocal() || player->GetDeclarationMode() != stage) continue;
        network.SendContinue(turn.GetTurnNumber(), turn.GetStep(), *player, true);
        if (attacks) network.SetAwaitingAttackContinue(*player, true);
        else network.SetAwaitingBlockContinue(*player, true);
    }
}

bool CAIDecision::pass() const
{
    if (!decidingPlayer) return false;
    CTurnStructure& turn = duel->GetTurnStructure();
    const int32_t state = duel->GetCombat().GetState();
    if (state == COMBAT_STATE_DECLARING_ATTACKERS) {
        // A team that is not active has no attack declaration to finish, so its pass counts as
        // done without sending anything.
        if (isMainDuel() && !turn.IsActiveTeam(decidingPlayer->GetTeam())) return true;
        // Sent before finishing because the message carries the current turn and step and picks
        // its players by their present declaration mode.
        sendContinues(true);
        // A client's Continue finishes the declaration when the host sends it back.
        return holdsBackMoves() || finishDeclaration();
    }
    if (state == COMBAT_STATE_DECLARING_BLOCKERS) {
        sendContinues(false);
        return holdsBackMoves() || finishDeclaration();
    }
    // A copy has no timers to wait for here, so priority is passed at once.
    if (!isMainDuel()) {
        turn.PassPriority();
        return true;
    }
    // In the main duel only a main phase at rest is passed; every other moment goes by on the
    // turn structure's window timers.
    const TurnStep step = turn.GetStep();
    if (duel->GetStack().IsEmpty() && !duel->IsPresentationPauseRunning() && (step == STEP_MAIN_1 || step == STEP_MAIN_2)) {
        // In a network game the pass goes to the peers (a client's to the host, which passes it
        // on and so passes it here too).
        INetworkServices& network = *duel->GetServices().network;
        // The HasPassed test keeps a repeated pass from sending a second Continue.
        if (network.IsNetworkGame() && decidingPlayer->IsLocal() && !decidingPlayer->HasPassed())
            network.SendContinue(turn.GetTurnNumber(), step, *decidingPlayer, false);
        if (holdsBackMoves()) return true;
        turn.PassInMainPhase(decidingPlayer->GetTeam());
    }
    return true;
}

bool CAIDecision::playCard() const
{
    if (!object || !decidingPlayer) return false;
    // A card with no controller is judged by its owner.
    const CPlayer* controller = object->GetController() ? object->GetController() : object->GetOwner();
    // A move that is not the computer's to make is skipped and reported as true, so the caller
    // does not take it for a failed play.
    if (!mayActFor(controller)) return true;
    return object->Play(decidingPlayer, false, false, false, nullptr);
}

bool CAIDecision::activate() const
{
    if (!object || !ability || !decidingPlayer) return false;
    // Unlike playCard, this judges the deciding player, not the controller of the object.
    if (!mayActFor(decidingPlayer)) return true;
    return ability->Activate(decidingPlayer, nullptr, repeatCount);
}

// Works as a difference against the current attack: pairings that hold are kept or declared, then
// touched attackers not among them are withdrawn, and lastly the declaration is finished. A
// pairing that fails a test is therefore also withdrawn if its creature was already attacking.
void CAIDecision::declareAttacks() const
{
    if (!decidingPlayer) return;
    CTeam* team = decidingPlayer->GetTeam();
    const bool main = isMainDuel();
    const DeclarationScope scope(*this, COMBAT_STATE_DECLARING_ATTACKERS, &CPlayer::GetAttackController);
    if (!scope.IsOpen()) return;
    std::vector<const CObject*> declared;
    for (const AIPairing& pairing : pairings) {
        CObject* attacker = pairing.object;
        if (!attacker || attacker->GetDuel() != duel || !scope.Touches(*attacker)) continue;
        if (!attacker->CanAttackPlayer(pairing.player)) continue;
        // An attacker already on the right player is neither noted nor declared again, but must
        // enter the list or the loop below would withdraw it.
        if (attacker->IsAttacking() && attacker->GetPlayerAttackedDirectly() == pairing.player) {
            declared.push_back(attacker);
            continue;
        }
        if (main && !attacker->CanAttack(false)) continue;
        if (!noteDeclaration(*attacker, 0, pairing.player->GetUniqueId())) attacker->DeclareAttackOnPlayer(pairing.player, false);
        declared.push_back(attacker);
    }
    const ObjectVector* battlefield = duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (battlefield) {
        // Iterates over a copy, so a withdrawal that alters the zone cannot upset the loop.
        const ObjectVector permanents = *battlefield;
        for (CObject* creature : permanents)
            if (creature->IsAttacking() && scope.Touches(*creature) && !contains(declared, creature)) {
                if (!noteDeclaration(*creature, 4, 0)) creature->WithdrawFromCombat(nullptr, false);
            }
    }
    sendContinues(true);
    // A client's declarations and its Continue come back from the host as its instructions.
    if (holdsBackMoves()) return;
    duel->GetTurnStructure().FinishDeclaringAttackers(main ? team : nullptr, main);
}

// Follows the same steps as declareAttacks, but a blocker may hold several attackers, so the pairs
// are recorded as well as the creatures.
void CAIDecision::declareBlocks() const
{
    if (!decidingPlayer) return;
    CTeam* team = decidingPlayer->GetTeam();
    const bool main = isMainDuel();
    const DeclarationScope scope(*this, COMBAT_STATE_DECLARING_BLOCKERS, &CPlayer::GetBlockController);
    if (!scope.IsOpen()) return;
    std::vector<const CObject*> declared;
    std::vector<std::pair<const CObject*, const CObject*>> blocks;
    for (const AIPairing& pairing : pairings) {
        CObject* blocker = pairing.object;
        CObject* attacker = pairing.attacker;
        if (!blocker || !attacker || blocker->GetDuel() != duel || !scope.Touches(*blocker)) continue;
        if (!attacker->IsAttacking() || !blocker->CanBlockAttacker(nullptr, attacker)) continue;
        if (!blocker->IsBlockingAttacker(attacker)) {
            if (main && !blocker->CanBlock(false)) continue;
            if (!noteDeclaration(*blocker, 2, attacker->GetId())) blocker->DeclareBlocker(attacker, false);
        }
        // A creature named in two pairings is listed twice, which is harmless as the list is only
        // searched.
        declared.push_back(blocker);
        blocks.emplace_back(blocker, attacker);
    }
    const ObjectVector* battlefield = duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (battlefield) {
        const ObjectVector permanents = *battlefield;
        for (CObject* creature : permanents) {
            if (!creature->IsBlocking() || !scope.Touches(*creature)) continue;
            if (!contains(declared, creature)) {
                // A target of 0 goes with withdrawing the creature from all its blocks; the call
                // further down gives the id of the one attacker dropped.
                if (!noteDeclaration(*creature, 5, 0)) creature->WithdrawFromCombat(nullptr, false);
                continue;
            }
            // A kept blocker drops the blocks the decision does not name.
            const std::vector<CObject*> attackers = creature->GetBlockedAttackers();
            // If a creature blocks X and Y and the decision names only X, X is found in blocks and
            // stays, while Y is withdrawn.
            for (CObject* attacker : attackers) {
                const auto named = std::make_pair(static_cast<const CObject*>(creature), static_cast<const CObject*>(attacker));
                if (std::find(blocks.begin(), blocks.end(), named) == blocks.end()) {
                    if (!noteDeclaration(*creature, 5, attacker->GetId())) creature->WithdrawFromCombat(attacker, false);
                }
            }
        }
    }
    sendContinues(false);
    if (holdsBackMoves()) return;
    duel->GetTurnStructure().FinishDeclaringBlockers(main ? team : nullptr, main);
}

void CAIDecision::installChoices() const
{
    const bool main = isMainDuel();
    const CTeam* team = teamOf(decidingPlayer);
    const int32_t teamId = team ? team->GetUniqueId() : 0;
    for (const ChoiceEntry& entry : choices) {
        const int32_t entryTeam = entry.question[QUESTION_TEAM];
        // A copy takes entries of any team; the main duel takes those of the deciding team, or any
        // when acting on behalf.
        bool install = !main || onBehalf || entryTeam == teamId;
        if (install && main && entry.question[QUESTION_OBJECT] == 0) {
            // An answer without a leading object may name only what the deciding team may see.
            for (int32_t value : entry.answer) {
                // Values of 0 or below are not looked up, and a positive value that matches no
                // object does not bar the entry.
                const CObject* named = value > 0 ? duel->FindObjectByKey(value) : nullptr;
                if (named && !named->IsRevealedTo(team)) install = false;
            }
        }
        if (install) {
            // Removing the entry for the same question first makes the new answer replace the old
            // one.
            duel->RemoveChoiceEntry(entry.question, false);
            duel->GetChoices().push_back(entry);
        }
        // The first entry of another team ends the list, after being handled itself. With team 1
        // and entries for teams 1, 0, 2, 1, a copy installs the first three and never reaches the
        // fourth; team 0 does not stop the loop.
        if (entryTeam != 0 && entryTeam != teamId) break;
    }
}

} // namespace VOR
