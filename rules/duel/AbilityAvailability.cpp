// Whether an ability may be used now: the plain check (first failing test answers), the
// reason-collecting check (every test runs and leaves its bit in the player's reason mask), the
// restrictions and the activation veto, the computer opponent's timing filter and the count of
// affordable activations.
#include "rules/duel/Ability.h"

#include "rules/duel/CostPlan.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

namespace VOR {

namespace {

// Decides whether a player may use an ability at this moment. CheckAvailability sends ways of
// casting a card to the object's own playability check and splits the rest between checkPlain,
// which stops at the first failure, and checkCollecting, which goes on to gather reasons. Both
// draw on the same helpers for costs, targets, restrictions and the veto, and both read the turn
// structure of the object's duel. Outside the main duel, checkPlain also asks CheckComputerWindow,
// which prunes moves by step, stack and difficulty.
bool IsUtilityCast(const CAbility& ability)
{
    if (ability.GetKind() != ABILITY_UTILITY) return false;
    switch (ability.GetCastKind()) {
    case 2:  // ALTERNATE
    case 8:  // FLASHBACK
    case 9:  // RETRACE
    case 10: // NORMAL_CAST
        return true;
    default: return false;
    }
}

bool OnActiveTeam(const CDuel& duel, const CPlayer* player)
{
    // A null player counts as not active, so an object without a controller is treated as being
    // outside its controller's turn.
    return player && duel.GetTurnStructure().IsActiveTeam(player->GetTeam());
}

} // namespace

// ---- the pieces -------------------------------------------------------------------------------------

bool CAbility::playerMayUseObject(const CPlayer& player) const
{
    return m_object.GetController() == &player || GetAvailability().anyPlayer;
}

bool CAbility::abilitiesForbidden(const CPlayer& player) const
{
    if (m_object.GetCharacteristics().HasCharacteristic(CHARACTERISTIC_CANT_USE_ABILITIES)) return true;
    const CPlayerCharacteristics& traits = player.GetCharacteristics();
    if (traits.GetBool(PLAYER_NO_ABILITIES)) return true;
    // The narrower trait blocks the ability only when its object is an artifact, creature or
    // enchantment; the one tested above blocks it whatever the card type.
    return traits.GetBool(PLAYER_NO_PERMANENT_ABILITIES) &&
           (m_object.HasCardType(CARD_TYPE_ARTIFACT) || m_object.HasCardType(CARD_TYPE_CREATURE) ||
            m_object.HasCardType(CARD_TYPE_ENCHANTMENT));
}

int32_t CAbility::CountActivationsThisTurn() const { return m_object.CountActivations(GetIdentifier()); }

bool CAbility::CanPayCosts(CPlayer* player, const CCostCollection* extra) const
{
    if (!player) return false;
    // A fresh plan is built for each question, with the ability's own costs and any extra
    // collection each added once, so the player must be able to pay both together.
    CCostPlan plan;
    plan.SetUp(player, &m_object, this, nullptr);
    plan.AddCollection(GetCosts(), 1);
    if (extra) plan.AddCollection(*extra, 1);
    return plan.CanPay();
}

bool CAbility::RunCondition(const ScriptChunkHolder& holder, CPlayer* player, CDataChest* chest) const
{
    // No script means no condition, which passes. A script that exists but has no duel to run in
    // fails instead.
    if (!holder.HasScript()) return true;
    CDuel* duel = m_object.GetDuel();
    return duel && duel->RunScriptCondition(&m_object, player, chest, holder.chunk.get(), &m_declared);
}

void CAbility::RunAction(const ScriptChunkHolder& holder, CPlayer* player, CDataChest* chest) const
{
    if (CDuel* duel = m_object.GetDuel(); duel && holder.HasScript())
        duel->RunScriptAction(chest, &m_declared, holder.chunk.get(), &m_object, player);
}

bool CAbility::CheckRestrictions(CPlayer* player) const
{
    CDuel* duel = m_object.GetDuel();
    // Without a duel there is nothing to restrict, so the check passes; checkPlain and
    // checkCollecting have already refused that case before they get here.
    if (!duel) return true;
    const CTurnStructure& turn = duel->GetTurnStructure();
    const AbilityAvailability& av = GetAvailability();
    if (av.upkeep && turn.GetStep() != STEP_UPKEEP) return false;
    if (av.combat && turn.GetPhase() != PHASE_COMBAT) return false;
    if (av.nonCombat && turn.GetPhase() == PHASE_COMBAT) return false;
    const bool controllersTurn = OnActiveTeam(*duel, m_object.GetController());
    if (av.duringYourTurn && !controllersTurn) return false;
    if (av.duringOpponentsTurn && controllersTurn) return false;
    // The scripts come after the cheap flag tests and run without a chest. All of them must hold,
    // and the first that fails ends the check.
    for (const ScriptChunkHolder& script : m_availabilityScripts)
        if (!RunCondition(script, player, nullptr)) return false;
    return true;
}

bool CAbility::PassesActivationVeto(CPlayer* player) const
{
    CDuel* duel = m_object.GetDuel();
    if (!duel) return true;
    DuelEvent event = DuelEvent::Of(EVENT_CONSIDERED_FOR_ACTIVATION, &m_object, player);
    // Listeners tell the ability by its identifier.
    event.flags |= DUEL_EVENT_VALUE;
    event.value = GetIdentifier();
    // A true answer from Consider means that a listener objected, hence the negation.
    return !duel->Events().Consider(*duel, event);
}

// ---- the computer opponent's timing -----------------------------------------------------------------

bool CAbility::CheckAIAvailability(const CObject& object, const CPlayer* player, const CAIAvailabilityStore& store)
{
    const CDuel* duel = object.GetDuel();
    if (!duel) return true;
    const CStack& stack = duel->GetStack();
    // Restrictions are cumulative: one that applies refuses the ability, whatever the windows
    // further down would allow.
    for (const AIAvailabilityEntry& entry : store.GetRestrictions()) {
        const CObject* tested = entry.checkParent ? object.GetParentObject() : &object;
        // An entry that looks at the parent refuses an object without one, before its restriction
        // type is even read.
        if (!tested) return false;
        switch (entry.restrictionType) {
        case 1:
            if (tested->GetCharacteristics().HasCharacteristic(entry.restrictionCharacteristic)) return false;
            break;
        case 2:
            if (tested->GetRegenerationShields() > 0) return false;
            break;
        case 3:
            // Equipment moved this very step is not moved again; the attach stamp it needs comes
            // with the parent links of objects, so until then the entry passes.
            break;
        default: break;
        }
    }
    // Windows are alternatives, and one open window is enough. A store without windows leaves the
    // timing free.
    if (store.GetWindows().empty()) return true;
    const bool active = player && duel->GetTurnStructure().IsActiveTeam(player->GetTeam());
    for (const AIAvailabilityEntry& entry : store.GetWindows()) {
        // A type 1 window is open whenever something is on the stack; its step, turn and combat
        // fields are not read. Windows of other types need an empty stack.
        if (entry.type == 1) {
            if (!stack.IsEmpty()) return true;
            continue;
        }
        if (!stack.IsEmpty() || entry.windowStep != duel->GetTurnStructure().GetStep()) continue;
        // windowTurn 1 needs the player's team to be active and 2 needs it not to be. Other values
        // accept either turn.
        if ((entry.windowTurn == 1 && !active) || (entry.windowTurn == 2 && active)) continue;
        if (entry.inCombat) {
            auto inCombat = [](const CObject* o) { return o && o->GetCombatState() >= 1 && o->GetCombatState() <= 3; };
            // The object or its parent may be the one in combat; if neither has a combat state
            // from 1 to 3, this window is closed.
            if (!inCombat(&object) && !inCombat(object.GetParentObject())) continue;
        }
        return true;
    }
    return false;
}

bool CAbility::CheckComputerWindow(CPlayer* player) const
{
    const CDuel* duel = m_object.GetDuel();
    if (!duel || !player) return false;
    const CTurnStructure& turn = duel->GetTurnStructure();
    const CStack& stack = duel->GetStack();
    // This refusal comes before the difficulty is considered, so it holds for the timing store and
    // for the simple rule below alike.
    if (turn.GetStep() == STEP_COMBAT_DAMAGE && stack.IsEmpty()) return false;
    const CTeam* team = player->GetTeam();
    // The ability's own timing store decides for a team with a local human or a non-zero
    // difficulty. Only difficulty 0 without a local human goes on to the simple rule.
    if ((team && team->HasLocalHuman()) || duel->GetDifficultyOf(team) != 0)
        return CheckAIAvailability(m_object, player, GetAIAvailability());
    const bool mainPhase = turn.GetPhase() == PHASE_MAIN_1 || turn.GetPhase() == PHASE_MAIN_2;
    // The simple rule allows two moments: a main phase of the team's own turn with an empty stack,
    // or a reply while the top entry belongs to another team.
    if (mainPhase && stack.IsEmpty() && turn.IsActiveTeam(team)) return true;
    if (stack.IsEmpty()) return false;
    const CPlayer* topController = stack.GetTop()->GetSourcePlayer();
    return topController && topController->GetTeam() != team;
}

int32_t CAbility::CountAffordableActivations() const
{
    const CPlayer* controller = m_object.GetController();
    if (!controller) return 0;
    CManaCost available;
    CCostPlan::CountAvailableMana(*controller, available, false);
    // Adds up the mana cost until the total can no longer be paid. With a cost of 2 and 5 mana
    // available, totals of 2 and 4 pass and 6 fails, so n is 2. The cap ends the loop for a cost
    // that stays payable however often it is added. Costs other than mana do not enter the count.
    CManaCost running = GetManaCost();
    int32_t n = 0;
    while (n < MAX_AFFORDABLE_ACTIVATIONS && CManaCost::CanPay(nullptr, running, available, nullptr)) {
        ++n;
        running.Add(GetManaCost());
    }
    return n;
}

// ---- the checks --------------------------------------------------------------------------------------

int32_t CAbility::CheckAvailability(const CManaCost* mana, CPlayer* player, bool collectReasons,
                                    const CCostCollection* extra) const
{
    if (!player) return AVAILABILITY_NO_PLAYER;
    // The way of casting its card: the card's playability answers, whatever it is.
    if (IsUtilityCast(*this)) return m_object.CheckPlayable(player, mana, false, false, false, this, collectReasons);
    // The mana argument goes to the plain check alone, so the collecting check has no paying mode
    // and runs its timing tests each time.
    return collectReasons ? checkCollecting(*player, extra) : checkPlain(mana, *player, extra);
}

int32_t CAbility::checkPlain(const CManaCost* mana, CPlayer& player, const CCostCollection* extra) const
{
    CDuel* duel = m_object.GetDuel();
    if (!duel) return AVAILABILITY_NO_PLAYER;
    // A non-empty mana cost selects the paying mode, which skips the action window, sorcery,
    // phase, target, restriction, veto and busy tests. Turn ownership and the per-turn limit still
    // apply. A null or empty cost gets the full check.
    const bool paying = mana && !mana->IsEmpty();
    const DuelServices& services = duel->GetServices();
    if (duel->IsMainDuel() &&
        (services.presentation->IsInGameMenuOpen() || services.presentation->IsCombatPresentationRunning()))
        return AVAILABILITY_PRESENTATION_BUSY;
    if (!playerMayUseObject(player)) return AVAILABILITY_NO_PLAYER;
    if (m_object.GetZone() != GetActiveZone()) return AVAILABILITY_WRONG_ZONE;
    const int32_t limit = GetPerTurnLimit();
    if (!duel->IsMainDuel()) {
        if (!CheckComputerWindow(&player)) return AVAILABILITY_COMPUTER_PRUNED;
        if (limit > 0 && CountActivationsThisTurn() > COMPUTER_ACTIVATION_LIMIT) return AVAILABILITY_COMPUTER_PRUNED;
    }
    // The order from here on decides which code the caller sees: an ability that is both too
    // expensive and without targets answers AVAILABILITY_COSTS.
    if (abilitiesForbidden(player)) return AVAILABILITY_CHARACTERISTIC;
    if (!CanPayCosts(&player, extra)) return AVAILABILITY_COSTS;

    const CTurnStructure& turn = duel->GetTurnStructure();
    const AbilityAvailability& av = GetAvailability();
    const CPlayer* controller = m_object.GetController();
    const bool controllersTurn = OnActiveTeam(*duel, controller);
    if (!paying) {
        if (!turn.IsActionWindowOpen(nullptr)) return AVAILABILITY_NOT_NOW;
        if (av.sorceryTime && !(controllersTurn && turn.IsSorceryTiming())) return AVAILABILITY_NOT_NOW;
        if (av.upkeep && turn.GetStep() != STEP_UPKEEP) return AVAILABILITY_NOT_NOW;
        if (av.combat && turn.GetPhase() != PHASE_COMBAT) return AVAILABILITY_NOT_NOW;
        if (av.nonCombat && turn.GetPhase() == PHASE_COMBAT) return AVAILABILITY_NOT_NOW;
    }
    if (av.duringYourTurn && !controllersTurn) return AVAILABILITY_NOT_NOW;
    if (av.duringOpponentsTurn && controllersTurn) return AVAILABILITY_NOT_NOW;
    // The count covers activations already made, so with a limit of 1 the first use sees 0 and
    // passes and the second sees 1 and is refused.
    if (limit > 0 && CountActivationsThisTurn() >= limit) return AVAILABILITY_PER_TURN_LIMIT;
    if (paying) return AVAILABILITY_AVAILABLE;
    if (!CheckTargetsAvailable(&player)) return AVAILABILITY_TARGETS;
    if (!CheckRestrictions(&player) || !PassesActivationVeto(&player)) return AVAILABILITY_FORBIDDEN;
    if (duel->IsBusyWithReasons(true, nullptr)) return AVAILABILITY_DUEL_BUSY;
    return AVAILABILITY_AVAILABLE;
}

int32_t CAbility::checkCollecting(CPlayer& player, const CCostCollection* extra) const
{
    CDuel* duel = m_object.GetDuel();
    if (!duel) return AVAILABILITY_NO_PLAYER;
    std::array<uint32_t, 4>& mask = player.GetWritableReasonMask();
    const DuelServices& services = duel->GetServices();
    // The presentation's refusal answers at once and keeps the reasons already there.
    if (duel->IsMainDuel() &&
        (services.presentation->IsInGameMenuOpen() || services.presentation->IsCombatPresentationRunning())) {
        mask[0] |= AVAILABILITY_REASON_PRESENTATION;
        return AVAILABILITY_PRESENTATION_BUSY;
    }
    // Old reasons are cleared only after the presentation test, and before any test below writes
    // its own.
    mask = {};
    int32_t result = AVAILABILITY_AVAILABLE;
    // Keeps the code of the first failure while the bits of later ones still gather. A forbidden
    // ability that also cannot be paid for leaves both bits in word 1 and returns
    // AVAILABILITY_CHARACTERISTIC.
    auto fail = [&](int32_t word, uint32_t bit, int32_t code) {
        mask[size_t(word)] |= bit;
        if (result == AVAILABILITY_AVAILABLE) result = code;
    };

    // A wrong zone counts as the player's: the player may not use the object from where it is.
    if (!playerMayUseObject(player)) fail(1, AVAILABILITY_REASON_PLAYER_OR_ZONE, AVAILABILITY_NO_PLAYER);
    if (m_object.GetZone() != GetActiveZone()) fail(1, AVAILABILITY_REASON_PLAYER_OR_ZONE, AVAILABILITY_NO_PLAYER);
    if (abilitiesForbidden(player)) fail(1, AVAILABILITY_REASON_CANT_USE, AVAILABILITY_CHARACTERISTIC);
    if (!CanPayCosts(&player, extra)) fail(1, AVAILABILITY_REASON_COSTS, AVAILABILITY_COSTS);

    const CTurnStructure& turn = duel->GetTurnStructure();
    const AbilityAvailability& av = GetAvailability();
    CPlayer* controller = m_object.GetController();
    const bool controllersTurn = OnActiveTeam(*duel, controller);
    // The timing reasons belong to the object's controller, whose mask the presentation reads.
    std::array<uint32_t, 4>& controllerMask = controller ? controller->GetWritableReasonMask() : mask;
    // The window call stands first in the condition so that it runs, and can write its reasons,
    // even when an earlier test has already failed.
    if (!turn.IsActionWindowOpen(&controllerMask[0]) && result == AVAILABILITY_AVAILABLE) result = AVAILABILITY_NOT_NOW;
    if (av.sorceryTime) {
        if (!controllersTurn) controllerMask[0] |= AVAILABILITY_REASON_SORCERY;
        // IsSorceryTiming is likewise asked before controllersTurn, since short-circuiting past it
        // would lose the reasons it writes to the mask.
        if (!turn.IsSorceryTiming(&controllerMask[0]) || !controllersTurn) {
            if (result == AVAILABILITY_AVAILABLE) result = AVAILABILITY_NOT_NOW;
        }
    }
    if (av.upkeep && turn.GetStep() != STEP_UPKEEP) fail(1, AVAILABILITY_REASON_UPKEEP, AVAILABILITY_NOT_NOW);
    if (av.combat && turn.GetPhase() != PHASE_COMBAT) fail(1, AVAILABILITY_REASON_COMBAT, AVAILABILITY_NOT_NOW);
    if (av.nonCombat && turn.GetPhase() == PHASE_COMBAT) fail(1, AVAILABILITY_REASON_NON_COMBAT, AVAILABILITY_NOT_NOW);
    if (av.duringYourTurn && !controllersTurn) fail(1, AVAILABILITY_REASON_YOUR_TURN, AVAILABILITY_NOT_NOW);
    if (av.duringOpponentsTurn && controllersTurn) fail(1, AVAILABILITY_REASON_OPPONENTS_TURN, AVAILABILITY_NOT_NOW);
    const int32_t limit = GetPerTurnLimit();
    if (limit > 0 && CountActivationsThisTurn() >= limit)
        fail(1, AVAILABILITY_REASON_PER_TURN_LIMIT, AVAILABILITY_PER_TURN_LIMIT);
    if (!CheckTargetsAvailable(&player)) fail(1, AVAILABILITY_REASON_TARGETS, AVAILABILITY_TARGETS);
    if (!CheckRestrictions(&player) || !PassesActivationVeto(&player))
        fail(1, AVAILABILITY_REASON_RESTRICTED, AVAILABILITY_FORBIDDEN);
    // Word 0 takes the low 32 bits of the detailed busy reasons, while word 1 gets the general
    // busy bit through fail.
    uint64_t busy = 0;
    if (duel->IsBusyWithReasons(true, &busy)) {
        mask[0] |= static_cast<uint32_t>(busy);
        fail(1, AVAILABILITY_REASON_BUSY, AVAILABILITY_DUEL_BUSY);
    }
    return result;
}

} // namespace VOR
