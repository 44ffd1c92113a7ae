// What a player declares and when it may: finishing the attack and block declarations, passing
// on from a main phase, taking and cancelling an interrupt, whether the player has anything to do,
// the untap of its permanents, and the hand-over of a player to the computer opponent and back.
// The flow handling of the per-frame update (PlayerUpdate.cpp) asks these tests and calls these
// actions; the turn structure reads the flags they set (declaration mode, passed flag).
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include "engine/system/Console.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

namespace VOR {

namespace {

// In-game hints this file shows.
constexpr int32_t HINT_PLAY_A_LAND = 1;
constexpr int32_t HINT_FLYING = 3;
constexpr int32_t HINT_FEAR = 4;
constexpr int32_t HINT_UNBLOCKABLE = 5;
constexpr int32_t HINT_INTERRUPT = 20;
constexpr int32_t SOUND_UNTAP = 2;

bool hasCharacteristic(const CObject& object, int32_t characteristic)
{
    return object.GetCharacteristics().GetCounter(characteristic) > 0;
}

bool isCreatureOnBattlefield(const CObject& object)
{
    return object.GetZone() == ZONE_BATTLEFIELD && object.HasCardType(CARD_TYPE_CREATURE);
}

// Could attack now: untapped, and either settled in or hasty.
bool isReadyToAttack(const CObject& object)
{
    return isCreatureOnBattlefield(object) && !object.IsTapped() &&
           (!object.IsSummoningSick() || hasCharacteristic(object, CHARACTERISTIC_HASTE));
}

bool mustAttack(const CObject& object)
{
    return hasCharacteristic(object, CHARACTERISTIC_MUST_ATTACK) ||
           hasCharacteristic(object, CHARACTERISTIC_MUST_ATTACK_EACH_TURN);
}

// The players of the team whose attacks (blocks) the player decides.
std::vector<CPlayer*> decidedBy(const CTeam& team, const CPlayer* decider, bool attacks)
{
    std::vector<CPlayer*> players;
    for (CPlayer* member : team.GetPlayers()) {
        CPlayer* controller = attacks ? member->GetAttackController() : member->GetBlockController();
        if (controller == decider) players.push_back(member);
    }
    return players;
}

bool controlledByAny(const CObject& object, const std::vector<CPlayer*>& players)
{
    const CPlayer* controller = object.GetController();
    for (const CPlayer* player : players)
        if (player == controller) return true;
    return false;
}

// A creature whose declaration an automatic one may change: one of the deciding player's, of a
// local human or a computer (a remote player's declaration is its own).
bool autoDeclarable(const CObject& object, const std::vector<CPlayer*>& players)
{
    const CPlayer* controller = object.GetController();
    return controlledByAny(object, players) && controller->GetKind() != PLAYER_KIND_REMOTE_HUMAN;
}

// The computer opponent's searches, where the main duel has them.
ICombatSearches* combatSearches(const CDuel& duel)
{
    return duel.IsMainDuel() ? duel.GetServices().combat : nullptr;
}

size_t blockersOf(const CObject& attacker)
{
    size_t count = 0;
    for (const CObject::CombatPairing& pairing : attacker.GetCombatOrder())
        if (pairing.kind == CObject::PAIRING_CREATURE) ++count;
    return count;
}

// "Can't be blocked except by two (three) or more creatures" with fewer blockers than that.
bool blockedByTooFew(const CObject& attacker)
{
    const size_t count = blockersOf(attacker);
    if (count == 0) return false;
    return (hasCharacteristic(attacker, CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_TWO_OR_MORE_CREATURES) && count < 2) ||
           (hasCharacteristic(attacker, CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_THREE_OR_MORE_CREATURES) && count < 3);
}

bool attacksAloneAgainstItsRule(const CCombat& combat, const CObject& attacker)
{
    return hasCharacteristic(attacker, CHARACTERISTIC_CANNOT_ATTACK_ALONE) && combat.GetAttackers().size() == 1 &&
           combat.GetAttackers().front() == &attacker;
}

// A creature that blocks nothing and could block the attacker now.
bool couldBlockInstead(const CObject& creature, const CObject& attacker)
{
    return !creature.IsBlocking() && creature.CanBlock(false) && creature.CanBlockAttacker(nullptr, &attacker);
}

// The lure-style requirements a block declaration must meet as a whole: every creature able to
// block an attacker that all creatures must block blocks something, and an attacker that must be
// blocked if able is blocked while any creature could block it. What is met by blocking one
// lure is not asked again of another.
CObject* unmetLure(const CCombat& combat, const ObjectVector& permanents, const std::vector<CPlayer*>& players,
                   CObject** attackerOut)
{
    for (CObject* attacker : combat.GetAttackers()) {
        const bool all = hasCharacteristic(*attacker, CHARACTERISTIC_ALL_CREATURES_MUST_BLOCK_THIS_IF_ABLE);
        const bool one = hasCharacteristic(*attacker, CHARACTERISTIC_MUST_BE_BLOCKED_IF_ABLE) && blockersOf(*attacker) == 0;
        if (!all && !one) continue;
        for (CObject* creature : permanents) {
            if (!controlledByAny(*creature, players) || !isCreatureOnBattlefield(*creature)) continue;
            if (!couldBlockInstead(*creature, *attacker)) continue;
            *attackerOut = attacker;
            return creature;
        }
    }
    return nullptr;
}

} // namespace

// ---- controllers and action time -------------------------------------------------------------

CPlayer* CPlayer::GetAttackController() const
{
    CPlayer* controller = m_characteristics.GetAttackController();
    return controller ? controller : const_cast<CPlayer*>(this);
}

CPlayer* CPlayer::GetBlockController() const
{
    CPlayer* controller = m_characteristics.GetBlockController();
    return controller ? controller : const_cast<CPlayer*>(this);
}

void CPlayer::MarkActionTime()
{
    m_declaration.lastActionTime = m_duel ? m_duel->GetServices().shell->GameClockSeconds() : 0.0f;
}

void CPlayer::MarkDeclarationFinished()
{
    MarkActionTime();
    m_declared = true;
}

bool CPlayer::HasShownHint(int32_t hint) const
{
    return hint >= 0 && hint < 32 && (m_declaration.hintsShown & (1u << hint)) != 0;
}

void CPlayer::showHint(int32_t hint)
{
    // The record keeps a hint from being shown twice.
    if (hint < 0 || hint >= 32 || HasShownHint(hint)) return;
    m_declaration.hintsShown |= 1u << hint;
    if (m_duel && m_duel->IsMainDuel()) m_duel->GetServices().presentation->ShowInGameHint(this, hint);
}

// ---- the shared tests ---------------------------------------------------------------------------

bool CPlayer::isNetworkDuel() const
{
    return m_duel && m_duel->GetServices().network->IsNetworkGame();
}

bool CPlayer::isDuelIdle() const
{
    // The decisions' idle test, and no trigger waiting to go on the stack (the untap step's wait
    // for the step to end).
    if (!m_duel || !isDuelIdleForDecisions()) return false;
    return m_duel->GetTurnStructure().GetStep() == STEP_UNTAP || !m_duel->Events().HasPendingTriggers(*m_duel);
}

bool CPlayer::IsPresentationReadyFor(bool cancel) const
{
    if (!m_duel) return false;
    // A cancel waits for the player's board to settle; a start is only held by message boxes and
    // a pending hand-over, neither of which a headless duel has.
    if (cancel && m_duel->GetServices().presentation->IsPlayerPresentationBusy(this)) return false;
    return true;
}

bool CPlayer::IsActionWindowOpen(bool collectReasons)
{
    if (!m_duel) return false;
    return m_duel->GetTurnStructure().IsActionWindowOpen(collectReasons ? &m_declaration.reasonMask[0] : nullptr);
}

// ---- attack and block declarations --------------------------------------------------------------

bool CPlayer::teamAttackDeclarationStands(CTeam& team) const
{
    // Only a team with a local human declares by hand; everyone else's declaration is made by
    // the computer and always stands.
    if (!team.HasLocalHuman() || m_duel->GetTurnStructure().GetStep() != STEP_DECLARE_ATTACKERS) return true;
    bool stands = true;
    if (team.RunCombatSuggestion(true, stands)) return stands;
    const std::vector<CPlayer*> players = decidedBy(team, this, true);
    const CCombat& combat = m_duel->GetCombat();
    const ObjectVector* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return true;
    for (const CObject* object : *battlefield) {
        if (!controlledByAny(*object, players)) continue;
        // An attack requirement left unmet breaks the declaration.
        if (mustAttack(*object) && isReadyToAttack(*object) && !combat.IsAttacking(object)) return false;
        if (attacksAloneAgainstItsRule(combat, *object)) return false;
    }
    return true;
}

void CPlayer::autoDeclareAttackers(CTeam& team)
{
    const std::vector<CPlayer*> players = decidedBy(team, this, true);
    CCombat& combat = m_duel->GetCombat();
    const ObjectVector* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return;
    const ObjectVector permanents = *battlefield;
    std::vector<AIPairing> pairings;
    if (ICombatSearches* searches = combatSearches(*m_duel);
        searches && searches->MinimalAttacks(*m_duel, team, pairings)) {
        // The minimal legal attacks replace what was declared.
        for (CObject* object : permanents)
            if (object->IsAttacking() && autoDeclarable(*object, players)) object->WithdrawFromCombat(nullptr, false);
        for (const AIPairing& pairing : pairings)
            if (pairing.object && autoDeclarable(*pairing.object, players)) pairing.object->DeclareAttackOnPlayer(pairing.player, false);
        return;
    }
    for (CObject* object : permanents) {
        if (!controlledByAny(*object, players)) continue;
        if (!mustAttack(*object) || !isReadyToAttack(*object) || combat.IsAttacking(object)) continue;
        for (CPlayer* player : m_duel->GetPlayers()) {
            if (object->CanAttackPlayer(player)) {
                object->DeclareAttackOnPlayer(player, false);
                break;
            }
        }
    }
    if (combat.GetAttackers().size() == 1) {
        CObject* only = combat.GetAttackers().front();
        if (controlledByAny(*only, players) && attacksAloneAgainstItsRule(combat, *only)) only->WithdrawFromCombat(nullptr, false);
    }
}

bool CPlayer::teamBlockDeclarationStands(CTeam& team) const
{
    if (!team.HasLocalHuman() || m_duel->GetTurnStructure().GetStep() != STEP_DECLARE_BLOCKERS) return true;
    const std::vector<CPlayer*> players = decidedBy(team, this, false);
    const CCombat& combat = m_duel->GetCombat();
    int32_t blockers = 0;
    for (const CObject* blocker : combat.GetBlockers())
        if (controlledByAny(*blocker, players)) ++blockers;
    for (const CObject* blocker : combat.GetBlockers()) {
        if (!controlledByAny(*blocker, players)) continue;
        if (blocker->IsTapped() || hasCharacteristic(*blocker, CHARACTERISTIC_CANT_BLOCK)) return false;
        if (blockers == 1 && combat.GetBlockers().size() == 1 && hasCharacteristic(*blocker, CHARACTERISTIC_CANNOT_BLOCK_ALONE))
            return false;
    }
    if (combat.GetAttackers().empty()) return true;
    // A block no creature may make is refused above; what the requirements ask is the search's.
    bool stands = true;
    if (team.RunCombatSuggestion(false, stands)) return stands;
    const ObjectVector* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return true;
    for (const CObject* object : *battlefield) {
        if (!controlledByAny(*object, players) || !isCreatureOnBattlefield(*object) || object->IsTapped()) continue;
        if (hasCharacteristic(*object, CHARACTERISTIC_MUST_BLOCK) && !combat.IsBlocking(object) &&
            !hasCharacteristic(*object, CHARACTERISTIC_CANT_BLOCK)) {
            return false;
        }
    }
    for (const CObject* attacker : combat.GetAttackers())
        if (blockedByTooFew(*attacker)) return false;
    CObject* lure = nullptr;
    return unmetLure(combat, *battlefield, players, &lure) == nullptr;
}

void CPlayer::autoDeclareBlockers(CTeam& team)
{
    const std::vector<CPlayer*> players = decidedBy(team, this, false);
    CCombat& combat = m_duel->GetCombat();
    std::vector<AIPairing> pairings;
    if (ICombatSearches* searches = combatSearches(*m_duel);
        searches && searches->MinimalBlocks(*m_duel, team, pairings)) {
        const std::vector<CObject*> declared = combat.GetBlockers();
        for (CObject* blocker : declared)
            if (autoDeclarable(*blocker, players)) blocker->WithdrawFromCombat(nullptr, false);
        for (const AIPairing& pairing : pairings)
            if (pairing.object && pairing.attacker && autoDeclarable(*pairing.object, players))
                pairing.object->DeclareBlocker(pairing.attacker, false);
        return;
    }
    // Blocks that break a restriction are withdrawn first, then the requirements are met.
    std::vector<CObject*> blockers = combat.GetBlockers();
    int32_t own = 0;
    for (CObject* blocker : blockers) {
        if (!controlledByAny(*blocker, players)) continue;
        if (blocker->IsTapped() || hasCharacteristic(*blocker, CHARACTERISTIC_CANT_BLOCK)) blocker->WithdrawFromCombat(nullptr, false);
        else ++own;
    }
    if (!combat.GetAttackers().empty()) {
        const ObjectVector* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
        const ObjectVector permanents = battlefield ? *battlefield : ObjectVector();
        for (CObject* object : permanents) {
            if (!controlledByAny(*object, players) || !isCreatureOnBattlefield(*object) || object->IsTapped()) continue;
            if (hasCharacteristic(*object, CHARACTERISTIC_MUST_BLOCK) && !combat.IsBlocking(object) &&
                !hasCharacteristic(*object, CHARACTERISTIC_CANT_BLOCK)) {
                const std::vector<CObject*> attackers = combat.GetAttackers();
                for (CObject* attacker : attackers) {
                    if (object->CanBlockAttacker(nullptr, attacker)) {
                        object->DeclareBlocker(attacker, false);
                        ++own;
                        break;
                    }
                }
            }
        }
    }
    if (own == 1 && combat.GetBlockers().size() == 1) {
        CObject* only = combat.GetBlockers().front();
        if (controlledByAny(*only, players) && hasCharacteristic(*only, CHARACTERISTIC_CANNOT_BLOCK_ALONE))
            only->WithdrawFromCombat(nullptr, false);
    }
    // The lures are met one creature at a time; each block leaves one creature fewer to ask.
    if (const ObjectVector* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD)) {
        const ObjectVector permanents = *battlefield;
        CObject* attacker = nullptr;
        for (size_t guard = 0; guard < permanents.size(); ++guard) {
            CObject* creature = unmetLure(combat, permanents, players, &attacker);
            if (!creature) break;
            creature->DeclareBlocker(attacker, false);
        }
    }
    // A block that too few creatures make is no block: they are taken off that attacker.
    const std::vector<CObject*> attackers = combat.GetAttackers();
    for (CObject* attacker : attackers) {
        if (!blockedByTooFew(*attacker)) continue;
        std::vector<CObject*> blockers;
        for (const CObject::CombatPairing& pairing : attacker->GetCombatOrder())
            if (pairing.kind == CObject::PAIRING_CREATURE && controlledByAny(*pairing.partner, players))
                blockers.push_back(pairing.partner);
        for (CObject* blocker : blockers) blocker->WithdrawFromCombat(attacker, false);
    }
}

void CPlayer::completeDeclaration()
{
    // A local duel, or the host of a network duel (this build has no client side): the
    // declaration is over, which lets the turn structure move on.
    m_declarationMode = 0;
}

bool CPlayer::settleDeclaration(bool attacks, bool byPlayer)
{
    bool stands = true;
    for (int32_t t = 0; t < m_duel->GetTeamCount() && stands; ++t) {
        CTeam* team = m_duel->GetTeamAt(t);
        if (!team || decidedBy(*team, this, attacks).empty()) continue;
        stands = attacks ? teamAttackDeclarationStands(*team) : teamBlockDeclarationStands(*team);
    }
    if (stands) return true;
    if (byPlayer) {
        ClearReasonMask();
        m_declaration.reasonMask[1] |= attacks ? REASON_ILLEGAL_ATTACK : REASON_ILLEGAL_BLOCK;
        return false;
    }
    for (int32_t t = 0; t < m_duel->GetTeamCount(); ++t) {
        CTeam* team = m_duel->GetTeamAt(t);
        if (!team || decidedBy(*team, this, attacks).empty()) continue;
        if (attacks) autoDeclareAttackers(*team);
        else autoDeclareBlockers(*team);
    }
    return true;
}

void CPlayer::FinishDeclaringAttackers(bool byPlayer)
{
    if (!m_duel) return;
    if (byPlayer) MarkDeclarationFinished();
    if (m_duel->IsMainDuel()) m_duel->GetServices().tutorial->PageMessageBox(1);
    if (settleDeclaration(true, byPlayer)) completeDeclaration();
}

bool CPlayer::decidesABlock() const
{
    const CCombat& combat = m_duel->GetCombat();
    if (combat.GetAttackers().empty()) return false;
    const ObjectVector* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return false;
    for (const CObject* object : *battlefield) {
        const CPlayer* controller = object->GetController();
        if (!controller || !isCreatureOnBattlefield(*object) || object->IsTapped()) continue;
        if (controller != this && controller->GetBlockController() != this) continue;
        // A block already declared is the player's to answer for, even one it may not make.
        if (combat.IsBlocking(object) || combat.CanPlayerBlock(controller)) return true;
    }
    return false;
}

void CPlayer::showBlockHints()
{
    // The attackers facing this player: those of the other teams (the combat record does not
    // keep whom each attacks yet).
    bool fear = false;
    bool flying = false;
    bool unblockable = false;
    for (const CObject* attacker : m_duel->GetCombat().GetAttackers()) {
        const CPlayer* controller = attacker->GetController();
        if (controller && controller->GetTeam() == m_team) continue;
        fear = fear || hasCharacteristic(*attacker, CHARACTERISTIC_FEAR);
        flying = flying || hasCharacteristic(*attacker, CHARACTERISTIC_FLYING);
        unblockable = unblockable || hasCharacteristic(*attacker, CHARACTERISTIC_UNBLOCKABLE);
    }
    if (fear) showHint(HINT_FEAR);
    if (flying) showHint(HINT_FLYING);
    if (unblockable) showHint(HINT_UNBLOCKABLE);
}

void CPlayer::FinishDeclaringBlockers(bool byPlayer)
{
    if (!m_duel) return;
    if (byPlayer) MarkDeclarationFinished();
    if (m_duel->IsMainDuel()) m_duel->GetServices().tutorial->PageMessageBox(1);
    const bool couldBlock = m_duel->GetCombat().CanPlayerBlock(this);
    if (decidesABlock() && !settleDeclaration(false, byPlayer)) return;
    if (!byPlayer && !couldBlock && m_duel->IsMainDuel()) showBlockHints();
    completeDeclaration();
}

bool CPlayer::CanFinishDeclaringBlockers(bool checkTutorial) const
{
    if (!m_duel || !isDuelIdle()) return false;
    const DuelServices& services = m_duel->GetServices();
    if (services.presentation->IsInGameMenuOpen() || m_declarationMode != 2) return false;
    if (services.presentation->IsPlayerPresentationBusy(this)) return false;
    if (checkTutorial && services.tutorial->IsRunning() && services.tutorial->IsHolding()) return false;
    return true;
}

// ---- passing on from a main phase -----------------------------------------------------------------

bool CPlayer::CanFinishMain() const
{
    if (!m_duel || m_passed || !isDuelIdle()) return false;
    if (!m_duel->GetTurnStructure().MayPlayerAct(this)) return false;
    const DuelServices& services = m_duel->GetServices();
    if (services.presentation->IsInGameMenuOpen()) return false;
    // The player's presentation still moving holds the button, except in a network duel (whose
    // turn timer is not part of this build).
    if (!isNetworkDuel() && services.presentation->IsPlayerPresentationBusy(this)) return false;
    return true;
}

void CPlayer::FinishMain()
{
    if (!m_duel) return;
    CTurnStructure& turn = m_duel->GetTurnStructure();
    if (turn.GetStep() == STEP_MAIN_2 && m_landsPlayed == 0 && HasLandInHand() && !HasShownHint(HINT_PLAY_A_LAND)) {
        showHint(HINT_PLAY_A_LAND);
        return;
    }
    MarkFinished(false);
    if (m_duel->IsMainDuel()) m_duel->GetServices().tutorial->OnFinishMain();
    // The holder of an interrupt passing ends it; the main phase's own pass is counted by the
    // turn structure once every player of the active team has passed.
    if (turn.GetInterruptHolder() == this) turn.NotePlayerAction(this);
}

void CPlayer::MarkFinished(bool automatic)
{
    if (m_passed) return;
    m_passed = true;
    m_declaration.passedAutomatically = automatic;
}

// ---- interrupts ---------------------------------------------------------------------------------

bool CPlayer::CanInterrupt(bool cancel) const
{
    if (!m_duel || m_lifeState.outOfGame || !m_team || m_team->IsEliminated()) return false;
    if (m_duel->IsGameOver() || !isDuelIdle()) return false;
    const DuelServices& services = m_duel->GetServices();
    if (services.presentation->IsInGameMenuOpen() || !IsPresentationReadyFor(cancel)) return false;
    const CTurnStructure& turn = m_duel->GetTurnStructure();
    if (!cancel) {
        if (services.tutorial->IsRunning() && !services.tutorial->AllowsInterrupt()) return false;
        return !services.tutorial->IsHolding() && turn.IsInterruptWindowOpen(false);
    }
    if (services.tutorial->IsRunning() && !services.tutorial->AllowsCancelInterrupt()) return false;
    return !services.tutorial->IsHolding() && turn.GetInterruptHolder() == this;
}

void CPlayer::Interrupt(bool cancel)
{
    if (!m_duel) return;
    CTurnStructure& turn = m_duel->GetTurnStructure();
    if (!cancel) {
        // A network host begins it only for a player without one outstanding.
        if (isNetworkDuel() && (!CanInterrupt(false) || turn.GetInterruptHolder() == this)) return;
        if (!turn.BeginInterrupt(this)) return;
        if (m_duel->IsMainDuel()) showHint(HINT_INTERRUPT);
        return;
    }
    if (turn.GetInterruptHolder() != this) return;
    if (m_duel->IsMainDuel()) m_duel->GetServices().tutorial->TriggerCancelInterrupt();
    turn.RestartInterruptWindow();
}

bool CPlayer::ShouldCancelNetworkInterrupt() const
{
    if (!m_duel || !isNetworkDuel() || !isDuelIdle()) return false;
    for (const CPlayer* player : m_duel->GetPlayers())
        if (player->HasDecisions()) return false;
    const DuelServices& services = m_duel->GetServices();
    return m_duel->GetTurnStructure().GetInterruptHolder() == this &&
           services.presentation->IsPlayerPresentationBusy(this) && !services.tutorial->IsHolding() &&
           !IsOutOrLeaving();
}

// ---- whether the player has anything to do ---------------------------------------------------------

bool CPlayer::isPlayableNow(CObject& card, bool abilitiesOnly)
{
    if (!abilitiesOnly && card.CheckPlayable(this, nullptr, false, false, false, nullptr, false) == AVAILABILITY_AVAILABLE) return true;
    for (const std::unique_ptr<CAbility>& ability : card.GetAbilitySet().GetOwn()) {
        // On the battlefield only activated abilities count; elsewhere utility ones too (they cast
        // their card another way).
        const bool kind = abilitiesOnly ? ability->GetKind() == ABILITY_ACTIVATED : ability->IsActivatedOrUtility();
        if (kind && ability->CheckAvailability(nullptr, this, false) == AVAILABILITY_AVAILABLE) return true;
    }
    return false;
}

bool CPlayer::findPlayableAction()
{
    // A copy of each list: the checks run scripts, which must not change the zones, but a copy
    // costs little and keeps the walk safe if one does.
    for (CObject* card : ObjectVector(m_hand))
        if (isPlayableNow(*card, false)) return true;
    if (const ObjectVector* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD)) {
        for (CObject* permanent : ObjectVector(*battlefield))
            if (permanent->GetController() == this && isPlayableNow(*permanent, true)) return true;
    }
    for (CObject* card : ObjectVector(m_graveyard))
        if (isPlayableNow(*card, false)) return true;
    if (const ObjectVector* exile = m_duel->GetDuelZone(ZONE_EXILE)) {
        for (CObject* card : ObjectVector(*exile))
            if (isPlayableNow(*card, false)) return true;
    }
    if (m_characteristics.GetBool(PLAYER_PLAYS_TOP_CARD) && !m_library.empty() &&
        m_library.front()->CheckPlayable(this, nullptr, false, false, false, nullptr, false) == AVAILABILITY_AVAILABLE)
        return true;
    return false;
}

bool CPlayer::HasAnyPlayableAction()
{
    if (!m_duel) return false;
    // While the duel is in the middle of something the player may always still have an answer.
    if (!m_duel->GetStack().IsEmpty() || !isDuelIdle()) return true;
    if (m_declaration.playableValid) return m_declaration.playableResult;
    const bool found = findPlayableAction();
    m_declaration.playableValid = true;
    m_declaration.playableResult = found;
    return found;
}

// ---- untap ------------------------------------------------------------------------------------------

void CPlayer::UntapPermanents(bool force)
{
    m_declared = false;
    if (!m_duel || (!IsMyTurn() && !force)) return;
    if (m_duel->GetUndoBuffer().IsRewinding()) return;
    const ObjectVector* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return;
    const ObjectVector permanents = *battlefield;
    for (CObject* permanent : permanents) {
        if (permanent->GetController() != this) continue;
        if (hasCharacteristic(*permanent, CHARACTERISTIC_DOESNT_UNTAP)) continue;
        if (permanent->GetStatus(STATUS_HELD)) {
            permanent->SetStatus(STATUS_HELD, false);
            continue;
        }
        if (!permanent->IsTapped()) continue;
        const DuelEvent event = DuelEvent::Of(EVENT_BECAME_UNTAPPED, permanent, this);
        if (m_duel->Events().Consider(*m_duel, event)) continue;
        permanent->SetTapped(false);
        if (m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(SOUND_UNTAP, 1.0f);
        m_duel->Events().Fire(*m_duel, event);
    }
}

// ---- hand-over to the computer opponent --------------------------------------------------------------

void CPlayer::setFinishedCurrentCombat()
{
    // The player's part of the combat damage step is over: the pass now running (first strike or
    // regular damage) is marked finished.
    const CTurnStructure& turn = m_duel->GetTurnStructure();
    if (turn.GetStep() == STEP_COMBAT_DAMAGE) {
        if (m_duel->GetCombat().IsFirstStrikePass()) m_declaration.netFinishedFirst = true;
        else m_declaration.netFinishedNormal = true;
    }
    m_declaration.netHandedOver = true;
    const std::string name = qv_WStrToUtf8(m_name);
    qv_Console_PrintLine("SetFinishedCurrentCombat: [%s] first: [%d] normal: [%d]", name.c_str(),
                         m_declaration.netFinishedFirst ? 1 : 0, m_declaration.netFinishedNormal ? 1 : 0);
}

void CPlayer::completeOpenQueries()
{
    // The computer takes over with what the player's open questions hold now: each is answered
    // as it stands (a message box with its default answers, a colour question with colourless).
    CQueryPool& pool = m_duel->GetQueryPool();
    if (!pool.HasPendingQueryOf(this)) return;
    const std::list<PendingQuery> pending = pool.GetPending();
    for (const PendingQuery& entry : pending) {
        if (!entry.query || entry.query->GetPlayer() != this) continue;
        pool.RemovePending(entry.kind, entry.query);
        if (entry.query->IsAnswered()) continue;
        if (entry.kind == QUERY_COLOUR) static_cast<CQueryColour*>(entry.query)->AnswerColour(COLOUR_COLOURLESS);
        else entry.query->Complete();
    }
}

bool CPlayer::HandOverToAI(bool handedOver)
{
    if (m_kind == PLAYER_KIND_COMPUTER) return false;
    m_declaration.handedOver = handedOver;
    m_previousKind = m_kind;
    m_kind = PLAYER_KIND_COMPUTER;
    m_requestedKind = PLAYER_KIND_COMPUTER;
    if (m_team) m_team->RecomputePlayerKinds();
    if (!m_duel || !m_duel->IsMainDuel()) return true;
    m_duel->GetServices().computer->Restart(*m_duel, m_duel->GetActionCount());
    if (CanInterrupt(true)) Interrupt(true);
    completeOpenQueries();
    // A network participant's part of the running combat damage step is taken over as well.
    if (isNetworkDuel() && m_duel->GetServices().network->GetSlotKind(m_uniqueId) != -1) setFinishedCurrentCombat();
    return true;
}

bool CPlayer::TakeBackFromAI()
{
    if (m_kind != PLAYER_KIND_COMPUTER) return false;
    m_declaration.handedOver = false;
    m_previousKind = PLAYER_KIND_COMPUTER;
    m_kind = PLAYER_KIND_LOCAL_HUMAN;
    m_requestedKind = PLAYER_KIND_LOCAL_HUMAN;
    if (m_team) m_team->RecomputePlayerKinds();
    if (m_duel && m_duel->IsMainDuel()) m_duel->GetServices().computer->Restart(*m_duel, m_duel->GetActionCount());
    return true;
}

void CPlayer::ApplyControllerRequest()
{
    if (m_requestedKind == m_kind) return;
    if (m_requestedKind == PLAYER_KIND_COMPUTER) HandOverToAI(m_declaration.handedOver);
    else if (m_requestedKind == PLAYER_KIND_LOCAL_HUMAN) TakeBackFromAI();
    m_requestedKind = m_kind;
}

} // namespace VOR
