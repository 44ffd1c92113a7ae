// A player's per-frame update and the decisions it works off. Playing a card, activating an
// ability, attaching an aura, choosing new targets, paying a demanded cost and the legend rule are
// each queued as a DecisionRecord and stepped through their kind's table; a step that waits for an
// answer reports "not done" and runs again on a later frame. A decision that is cancelled rolls the
// duel back to the undo position it was queued at.
//
// Steps whose work belongs to parts this build does not have yet (choices put as queries, mana
// payment, the ability model's stack entries) each go through one named function below. Where
// nothing needs choosing or paying the step is done; where a choice or payment would be needed the
// decision is refused: it is marked cancelled, so the duel rolls back to where it stood and the
// player may act again, and GetLastDecisionRefusal says why. Nothing waits forever.
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/Filter.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>

namespace VOR {

namespace {

constexpr float MULLIGAN_SETTLE_SECONDS = 1.0f;

void fireObjectEvent(CDuel& duel, int32_t kind, CPlayer* player, CObject* object)
{
    duel.Events().Fire(duel, DuelEvent::Of(kind, object, player));
}

} // namespace

// ---- queueing -----------------------------------------------------------------------------------

int32_t CPlayer::GetDecisionStepLimit(int32_t kind)
{
    switch (kind) {
    case DECISION_PLAY:
    case DECISION_ACTIVATE: return 10;
    case DECISION_ATTACH_AURA:
    case DECISION_LEGEND_RULE: return 3;
    case DECISION_NEW_TARGETS:
    case DECISION_RESOURCE_COST:
    case DECISION_MANA_COST: return 4;
    default: return -1;
    }
}

void CPlayer::QueueDecision(int32_t kind, CObject* source, int32_t undoPosition, const ICardAbility* ability,
                            const CManaCost* manaCost, int32_t count, const ICardAbility* castingAbility,
                            CDataChestRef chest)
{
    DecisionRecord record;
    record.kind = kind;
    record.source = source;
    record.ability = ability;
    record.castingAbility = castingAbility;
    record.undoPosition = undoPosition >= 0 ? undoPosition : (m_duel ? m_duel->GetUndoBuffer().GetPosition() : 0);
    record.count = count;
    if (manaCost) record.manaCost = *manaCost;
    record.chest = std::move(chest);
    m_decisionQueue.Push(std::move(record));
}

// ---- the per-frame update ------------------------------------------------------------------------

void CPlayer::Update()
{
    if (!m_duel) return;
    const DuelServices& services = m_duel->GetServices();
    const bool network = services.network->IsNetworkGame();
    if (!isReplaying() && services.shell->IsDuelInProgress() && !m_duel->IsHeldByShell()) {
        bool held = false;
        if (m_duel->IsMainDuel() && !network) {
            held = services.presentation->IsInGameMenuOpen() || m_duel->IsLocalPresentationBusy();
        }
        if (!held) {
            ApplyControllerRequest();
            UpdateQueries();
            if (m_kind == PLAYER_KIND_LOCAL_HUMAN) runFlowControls();
            else if (network && m_kind == PLAYER_KIND_COMPUTER && m_duel->IsMainDuel()) services.computer->AdvanceNetworkStep(*this);
            ProcessDecisions();
        }
    }
    if (m_mulliganInProgress && services.shell->GameClockSeconds() - m_mulliganTime >= MULLIGAN_SETTLE_SECONDS)
        m_mulliganInProgress = false;
}

void CPlayer::runFlowControls()
{
    // The automatic half of the flow buttons: what happens without a press. Presses come from the
    // front end's controls, which a headless duel does not have.
    if (!m_duel || !m_duel->IsMainDuel() || m_duel->IsGameOver()) return;
    if (CanInterrupt(false)) return;
    if (CanInterrupt(true)) {
        if (ShouldCancelNetworkInterrupt()) Interrupt(true);
        return;
    }
    if (CanFinishMain()) {
        const CTurnStructure& turn = m_duel->GetTurnStructure();
        const bool nothingToDo = !HoldsPriority() && !HasAnyPlayableAction() && !turn.GetInterruptHolder() &&
                                 m_duel->GetStack().IsEmpty();
        if (nothingToDo || IsOutOrLeaving()) FinishMain();
        return;
    }
    // A lesson holding the turn at a declaration keeps it open: the creatures it forbids to
    // attack or block now are to be declared by its next action.
    if (CanFinishDeclaringAttackers(true)) {
        if (!m_duel->GetCombat().CanPlayerAttack(this) || IsOutOrLeaving()) FinishDeclaringAttackers(false);
        return;
    }
    if (CanFinishDeclaringBlockers(true)) {
        if (!m_duel->GetCombat().CanPlayerBlock(this) || IsOutOrLeaving()) FinishDeclaringBlockers(false);
    }
}

bool CPlayer::CanFinishDeclaringAttackers(bool checkTutorial) const
{
    if (!m_duel || !isDuelIdle()) return false;
    const DuelServices& services = m_duel->GetServices();
    if (services.presentation->IsInGameMenuOpen() || m_declarationMode != 1) return false;
    if (checkTutorial && services.tutorial->IsRunning() && services.tutorial->IsHolding()) return false;
    return true;
}

// ---- working the queue ---------------------------------------------------------------------------

bool CPlayer::isDuelIdleForDecisions() const
{
    if (m_duel->GetQueryPool().HasPendingQueries() || m_duel->GetStack().IsResolving() ||
        m_duel->IsPresentationPauseRunning()) {
        return false;
    }
    for (const CPlayer* player : m_duel->GetPlayers())
        if (player->GetFrontSource()) return false;
    return true;
}

void CPlayer::ProcessDecisions()
{
    if (!m_duel || IsOutOrLeaving()) return;
    if (m_decisionQueue.IsEmpty()) return;
    // A question of this player's front decision that has its answer lets the step read it.
    const CQueryMessageBox* asked = m_querySlots.GetMessageBoxQuery();
    const DecisionRecord& front = *m_decisionQueue.Front();
    const bool answered = asked && asked->IsAnswered() && front.asked;
    // A decision its player backed out of is rolled back even with its question still open.
    if (m_duel->GetQueryPool().HasPendingQueries() && !answered && !front.cancelled) return;
    while (!m_decisionQueue.IsEmpty()) {
        DecisionRecord& front = *m_decisionQueue.Front();
        if (front.cancelled) {
            RollBackFrontDecision();
            break;
        }
        const int32_t limit = GetDecisionStepLimit(front.kind);
        if (limit < 0) return;
        if (!runDecisionStep(front)) {
            if (!m_decisionQueue.IsEmpty() && m_decisionQueue.Front()->cancelled) continue;
            return;
        }
        AdvanceFrontDecision();
        if (m_decisionQueue.Front()->step >= limit) {
            PopFrontDecision();
            if (m_decisionQueue.IsEmpty() && m_duel->Events().HasPendingTriggers(*m_duel))
                m_duel->Events().PutPendingTriggersOnStack(*m_duel);
        }
    }
    if (isDuelIdleForDecisions()) m_duel->ProcessIdle();
}

void CPlayer::RollBackFrontDecision()
{
    if (m_decisionQueue.IsEmpty()) return;
    const int32_t position = GetFrontUndoPosition();
    m_passed = false;
    DecisionRecord& front = *m_decisionQueue.Front();
    // The card gives back the chest its play took; an open question of the decision goes.
    if (front.source && front.chest && front.source->GetDataChest() == front.chest.get()) front.source->SetDataChest({});
    if (CQueryMessageBox* box = m_querySlots.GetMessageBoxQuery(); box && front.asked) {
        m_querySlots.ClearQuerySlot(box);
        m_duel->GetQueryPool().Release(box);
    }
    PopFrontDecision();
    if (m_duel) m_duel->GetUndoBuffer().RollBackTo(position);
}

bool CPlayer::refuseDecision(DecisionRecord& record, const char* why)
{
    m_decisionQueue.SetRefusal(why);
    record.cancelled = true;
    return false;
}

// The steps before which the computer opponent takes a fresh view of the decision's side state
// (what it chose so far, the cost in progress), which its copies cannot replay from the undo log.
static bool stepNeedsFreshComputerView(const DecisionRecord& record)
{
    switch (record.kind) {
    case CPlayer::DECISION_PLAY:
    case CPlayer::DECISION_ACTIVATE: return record.step > 1;
    case CPlayer::DECISION_ATTACH_AURA:
    case CPlayer::DECISION_LEGEND_RULE: return record.step == 1;
    case CPlayer::DECISION_NEW_TARGETS: return true;
    case CPlayer::DECISION_RESOURCE_COST:
    case CPlayer::DECISION_MANA_COST: return record.step == 2;
    default: return false;
    }
}

bool CPlayer::runDecisionStep(DecisionRecord& record)
{
    if (stepNeedsFreshComputerView(record)) m_duel->RefreshComputerView();
    switch (record.kind) {
    case DECISION_PLAY:
    case DECISION_ACTIVATE: return runPlayStep(record);
    case DECISION_ATTACH_AURA: return runAuraStep(record);
    case DECISION_NEW_TARGETS: return runNewTargetsStep(record);
    case DECISION_RESOURCE_COST:
    case DECISION_MANA_COST: return runCostStep(record);
    case DECISION_LEGEND_RULE: return runLegendStep(record);
    default: return false;
    }
}

// ---- kinds 0 and 1: play a card, activate an ability ------------------------------------------------

bool CPlayer::runPlayStep(DecisionRecord& record)
{
    const bool play = record.kind == DECISION_PLAY;
    switch (record.step) {
    case 0: fillWorkList(record); return true;
    case 1: return play ? putPlayedCardInMotion(record) : putActivationOnStack(record);
    case 2: return chooseModes(record);
    case 3: return chooseAlternateCost(record);
    case 4: return play ? chooseOptionalCosts(record) : true;
    case 5: return chooseX(record);
    case 6: return chooseTargets(record, false);
    case 7: return runPlayTimeActions(record);
    case 8: return payDecisionCost(record);
    case 9: return finishDecision(record);
    default: return true;
    }
}

void CPlayer::fillWorkList(DecisionRecord& record)
{
    record.workList.clear();
    if (record.kind == DECISION_ACTIVATE) {
        record.workList.push_back(DecisionWorkEntry());
        return;
    }
    const CCardSpec* spec = record.source ? record.source->GetSpec() : nullptr;
    if (!spec) return;
    for (const auto& ability : spec->GetAbilities()) {
        if (ability->kind != ABILITY_SPELL) continue;
        DecisionWorkEntry entry;
        entry.ability = ability.get();
        record.workList.push_back(entry);
    }
}

bool CPlayer::putPlayedCardInMotion(DecisionRecord& record)
{
    CObject* card = record.source;
    if (!card || !card->GetSpec()) return refuseDecision(record, "the card to play is gone");
    if (card->HasCardType(CARD_TYPE_LAND)) {
        // A land does not use the stack: it is put onto the battlefield and counts as the turn's
        // land play.
        if (!CanPlayLand()) return refuseDecision(record, "no land play is left this turn");
        // Moves onto the battlefield wait in the state-based queue; a land play is immediate.
        card->MoveToZone(ZONE_BATTLEFIELD, this, -1, 0, false);
        PerformQueuedZoneMoves(*m_duel);
        if (card->GetZone() != ZONE_BATTLEFIELD) return refuseDecision(record, "the land did not reach the battlefield");
        CountLandPlay();
        if (!isReplaying()) fireObjectEvent(*m_duel, EVENT_LAND_PLAYED, this, card);
        return true;
    }
    // The spell's chest: its targets, modes and X, the card's own while it is on the stack.
    const CDataChestRef incoming = std::move(record.chest);
    record.chest = CDataChestRef::AcquireRecorded(m_duel->GetLoggedChests(), CHEST_TAG_OBJECT);
    if (incoming) record.chest->CopyFrom(incoming.get());
    card->SetDataChest(record.chest);
    if (card->IsFaceDown()) card->SetStatus(STATUS_FACE_DOWN, false);
    card->FinishCardModelTransitions();
    card->MoveToZone(ZONE_STACK, this, -1, 0, false);
    if (card->GetZone() != ZONE_STACK) return refuseDecision(record, "the spell did not reach the stack");
    if (!m_duel->GetStack().FindSpellEntry(card) && !m_duel->GetStack().PushSpell(-1, card, CStack::POSITION_TOP))
        return refuseDecision(record, "putting the spell on the stack was vetoed");
    record.chest->SetCardPtr(-1011, card);
    for (const std::unique_ptr<CAbility>& ability : card->GetAbilitySet().GetOwn()) {
        if (ability->GetLinkedGroupKey() == -1) continue;
        if (CDataChest* keyed = card->GetKeyedChest(ability->GetLinkedGroupKey())) {
            keyed->AddRef();
            record.chest->SetSharedChest(-1013, keyed);
        }
        break;
    }
    return true;
}

bool CPlayer::putActivationOnStack(DecisionRecord& record)
{
    CObject* source = record.source;
    CAbility* ability = source ? source->ObtainAbility(record.ability) : nullptr;
    if (!ability) return refuseDecision(record, "the ability to activate is gone");
    const CDataChestRef incoming = std::move(record.chest);
    record.chest = CDataChestRef::AcquireRecorded(m_duel->GetLoggedChests(), CHEST_TAG_OBJECT);
    if (!ability->GetDeclared().replacementQuery) {
        CStack& stack = m_duel->GetStack();
        int32_t pushed = 0;
        for (int32_t copy = 0; copy < std::max(record.count, 1); ++copy) {
            if (!stack.PushAbility(-1, this, ability, source, record.chest)) continue;
            ++pushed;
            m_duel->RegisterStackAbility(ability, source);
            // Undoing the push takes the activation off the tally again.
            if (const int32_t key = ability->GetActivationTallyKey(); key >= 0) source->NoteActivation(key);
        }
        if (pushed == 0) return refuseDecision(record, "putting the ability on the stack was vetoed");
    }
    if (incoming) record.chest->CopyFrom(incoming.get());
    else ability->FillEffectChest(*record.chest.get(), *source);
    return true;
}

// ---- kind 2: attach an aura ---------------------------------------------------------------------------

bool CPlayer::runAuraStep(DecisionRecord& record)
{
    switch (record.step) {
    case 0:
        if (!record.chest) record.chest = CDataChestRef::AcquireRecorded(m_duel->GetLoggedChests(), CHEST_TAG_OBJECT);
        return true;
    case 1: return chooseAuraHost(record);
    case 2: record.chest.reset(); return true;
    default: return true;
    }
}

// The player chooses what the aura enchants among what its enchant restriction allows; the aura
// then enters attached to it. With nothing it may enchant it stays where it was.
bool CPlayer::chooseAuraHost(DecisionRecord& record)
{
    CObject* aura = record.source;
    if (!aura || !record.chest || aura->GetZone() == ZONE_BATTLEFIELD) return true;
    if (!record.asked) {
        aura->PrepareAttachFilter(true);
        // Enchanting is not targeting: hexproof and shroud do not stop it.
        CFilter filter = aura->GetFilter();
        filter.SetCheckTargeting(false);
        // A card script may have ruled that only creatures can be enchanted while it lasts.
        if (m_duel->GetOnlyCreaturesCanBeEnchanted()) {
            FilterElementParams creature;
            creature.op = OP_EQUALS;
            creature.value = CARD_TYPE_CREATURE;
            filter.GetRoot().AddElementWithParams(FILTER_TYPE, creature);
        }
        CDataChest* answer = record.chest->MakeTargets(0);
        if (!answer) return true;
        ResetItemPrompts(1);
        SetItemPrompt(0, "CARD_QUERY_CHOOSE_PERMANENT_TO_ENCHANT");
        TargetQueryRequest request;
        request.source = aura;
        request.filter = &filter;
        request.answer = answer;
        request.count = 1;
        request.prompts = m_itemPrompts;
        if (!StartTargetQuery(request, true)) return true;
        record.asked = true;
    }
    if (m_querySlots.GetTargetQuery()) return false;
    record.asked = false;
    const CDataChest* answer = record.chest->GetTargets(0);
    CObject* host = answer ? answer->GetNthCardPtr(0) : nullptr;
    CPlayer* player = answer && !host ? answer->GetNthPlayerPtr(0) : nullptr;
    if (host && aura->CanBeAttachedTo(host, nullptr)) {
        aura->AttachTo(host);
        aura->PutOntoBattlefield(this);
    } else if (player && aura->CanBeAttachedTo(nullptr, player)) {
        aura->AttachToPlayerParent(player);
        aura->PutOntoBattlefield(this);
    }
    return true;
}

// ---- kind 3: new targets --------------------------------------------------------------------------------

bool CPlayer::runNewTargetsStep(DecisionRecord& record)
{
    switch (record.step) {
    case 1: return chooseTargets(record, true);
    case 2: return finaliseNewTargets(record);
    default: return true;
    }
}

bool CPlayer::finaliseNewTargets(DecisionRecord& record)
{
    if (!record.source || isReplaying()) return true;
    if (m_duel->GetStack().FindSpellEntry(record.source))
        fireObjectEvent(*m_duel, EVENT_FINALISE_STACK_OBJECT, this, record.source);
    return true;
}

// ---- kinds 4 and 5: a demanded cost -----------------------------------------------------------------------

bool CPlayer::runCostStep(DecisionRecord& record)
{
    switch (record.step) {
    case 1: return chooseX(record);
    case 2: return payDecisionCost(record);
    default: return true;
    }
}

// ---- kind 6: the legend rule ----------------------------------------------------------------------------

bool CPlayer::runLegendStep(DecisionRecord& record)
{
    switch (record.step) {
    case 0:
        if (!record.chest) record.chest = CDataChestRef::AcquireRecorded(m_duel->GetLoggedChests(), CHEST_TAG_OBJECT);
        return true;
    case 1: return applyLegendRule(record);
    case 2: record.chest.reset(); return true;
    default: return true;
    }
}

// The player keeps one of its permanents that the legend rule (or the Starwarden rule) makes
// duplicates of each other; the rest go to their owners' graveyards. Without an answer the legend
// that just arrived is the one kept.
bool CPlayer::applyLegendRule(DecisionRecord& record)
{
    CObject* legend = record.source;
    if (!legend || legend->GetZone() != ZONE_BATTLEFIELD || !record.chest) return true;
    const ObjectVector* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return true;
    std::vector<CObject*> duplicates{legend};
    for (CObject* other : *battlefield)
        if (other != legend && other->GetController() == this && CStateBasedActions::AreUniquenessDuplicates(*legend, *other))
            duplicates.push_back(other);
    if (duplicates.size() < 2) return true;
    if (!record.asked) {
        CDataChest* answer = record.chest->MakeTargets(0);
        if (!answer) return true;
        ResetItemPrompts(1);
        SetItemPrompt(0, legend->HasCardType(CARD_TYPE_STARWARDEN) ? "CARD_QUERY_CHOOSE_A_STARWARDEN_TO_SAVE"
                                                                   : "CARD_QUERY_CHOOSE_A_LEGEND_TO_SAVE");
        TargetQueryRequest request;
        request.source = legend;
        request.given = &duplicates;
        request.answer = answer;
        request.count = 1;
        request.prompts = m_itemPrompts;
        if (StartTargetQuery(request, true)) record.asked = true;
    }
    if (m_querySlots.GetTargetQuery()) return false;
    record.asked = false;
    const CDataChest* answer = record.chest->GetTargets(0);
    CObject* kept = answer ? answer->GetNthCardPtr(0) : nullptr;
    if (!kept || std::find(duplicates.begin(), duplicates.end(), kept) == duplicates.end()) kept = legend;
    for (CObject* other : duplicates)
        if (other != kept && other->GetZone() == ZONE_BATTLEFIELD) other->PutInGraveyard();
    return true;
}

} // namespace VOR
