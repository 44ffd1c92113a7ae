/*
 * Answers the duel's questions about what may be done while a lesson runs, and moves the lesson on
 * when the duel reports what it waits for. The questions read the manager's current or main action
 * and are generally permissive when directs() is false. The notifications compare what happened
 * with that action's kind, close its box and arm the manager's timer. Closed boxes come back
 * through the listener set on the presentation, and m_closing mutes those reports while this class
 * itself ends a declaration or the last page of a box.
 */
#include "game/tutorial/TutorialHooks.h"

#include "game/tutorial/TutorialKinds.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <cwctype>

namespace tutorial {

std::wstring WideName(const VOR::CObject& object)
{
    // Each byte of the card name becomes one wide character, with no decoding. An object without a
    // spec gives an empty name.
    const VOR::CCardSpec* spec = object.GetSpec();
    if (!spec) return {};
    const std::string& name = spec->GetCardName();
    return std::wstring(name.begin(), name.end());
}

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    // Equal lengths are settled first, so the loop can index both strings by the same i. The casts
    // to unsigned char keep a negative char value from reaching towupper.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towupper(static_cast<unsigned char>(a[i])) != std::towupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string NarrowName(const VOR::CObject& object)
{
    const VOR::CCardSpec* spec = object.GetSpec();
    return spec ? spec->GetCardName() : std::string();
}

bool IsPlayKind(int32_t kind) { return KindIn(kind, {TA_PLAY_CARD, TA_TAP_AND_PLAY, TA_PLAY_CARD_MULTI_PART, TA_PLAY_ZOOMED_LAND}); }
bool IsAttackKind(int32_t kind) { return kind == TA_ATTACK || kind == TA_ATTACK_MULTI_PART; }
bool IsBlockKind(int32_t kind) { return kind == TA_BLOCK || kind == TA_BLOCK_MULTI_PART; }

} // namespace

TutorialHooks::TutorialHooks(TutorialManager& manager, ITutorialPresentation& presentation, DuelSource duel)
    : m_manager(manager), m_presentation(&presentation), m_duel(std::move(duel))
{
    // The listener captures this, so it has to be taken off before the object goes away; the
    // destructor does that, and SetPresentation does it for the presentation it leaves.
    m_presentation->SetCloseListener([this](int32_t box) { OnMessageBoxClosed(box); });
}

TutorialHooks::~TutorialHooks() { m_presentation->SetCloseListener(nullptr); }

void TutorialHooks::SetPresentation(ITutorialPresentation& presentation)
{
    // Setting the same presentation again changes nothing. Otherwise the old one loses its
    // listener before the pointer moves, so closes are heard from one presentation at a time.
    if (&presentation == m_presentation) return;
    m_presentation->SetCloseListener(nullptr);
    m_presentation = &presentation;
    m_presentation->SetCloseListener([this](int32_t box) { OnMessageBoxClosed(box); });
}

// A draw while the player's team has the turn is taken to be the player's.
bool TutorialHooks::drawsForPlayer() const
{
    VOR::CDuel* duel = Duel();
    VOR::CPlayer* seat = PlayerSeat();
    return duel && seat && duel->GetTurnStructure().GetActiveTeam() == seat->GetTeam();
}

bool TutorialHooks::runs() const { return m_manager.IsActive() && m_manager.Script() != nullptr; }

bool TutorialHooks::IsRunning() const { return runs(); }

bool TutorialHooks::HoldsWindows() const { return runs() && m_manager.Lockstep(); }

VOR::CPlayer* TutorialHooks::PlayerSeat() const { return static_cast<VOR::CPlayer*>(m_manager.playerSeat); }
VOR::CPlayer* TutorialHooks::ComputerSeat() const { return static_cast<VOR::CPlayer*>(m_manager.aiSeat); }

const VOR::CObject* TutorialHooks::HandCardAt(int32_t slot) const
{
    const VOR::CPlayer* seat = PlayerSeat();
    // A missing seat, a negative slot or a slot past the end of the hand gives null, so callers
    // can ask for a slot that is not filled yet.
    if (!seat || slot < 0) return nullptr;
    const auto& hand = seat->GetHand();
    return static_cast<size_t>(slot) < hand.size() ? hand[static_cast<size_t>(slot)] : nullptr;
}

VOR::CObject* TutorialHooks::findOnBattlefield(const std::wstring& name) const
{
    VOR::CDuel* duel = Duel();
    const std::vector<VOR::CObject*>* battlefield = duel ? duel->GetDuelZone(VOR::ZONE_BATTLEFIELD) : nullptr;
    if (!battlefield) return nullptr;
    // The name must match exactly, case included. With several permanents of the same name the
    // first in zone order is returned.
    for (VOR::CObject* object : *battlefield)
        if (object && WideName(*object) == name) return object;
    return nullptr;
}

// ---- boxes ---------------------------------------------------------------------------------------

void TutorialHooks::close(TutorialAction& action)
{
    // The handle is cleared before the box is told to close. If box 7 is then reported closed,
    // OnMessageBoxClosed finds 0 in action.box, sees no match and does not treat it as the
    // person's dismissal, which would arm the timer again or finish a declaration.
    const int32_t box = action.box;
    action.box = 0;
    if (box && m_presentation->IsOpen(box) && !m_presentation->IsClosing(box)) m_presentation->CloseBox(box);
}

void TutorialHooks::showError(TutorialAction& action)
{
    // An error box that is still open is not shown twice. The new one is centred across the
    // display and placed 35% down: on a 1280 by 720 display that is x 640, y 252.
    if (action.errorBox && m_presentation->IsOpen(action.errorBox)) return;
    TutorialBoxRequest r;
    r.layout = BOX_ERROR;
    r.title = action.errorTitle;
    r.text = action.errorText;
    r.x = m_manager.Display().displayWidth * 0.5f;
    r.y = m_manager.Display().displayHeight * 0.35f;
    action.errorBox = m_presentation->ShowBox(r);
    // The flag set on the attack prompt here is taken off again in OnMessageBoxClosed when the
    // error is dismissed. A zero handle from ShowBox means no error is showing, so the prompt is
    // left alone.
    if (action.errorBox && IsAttackKind(action.kind) && action.box) m_presentation->SetBoxFlag(action.box, true);
}

// ---- questions -----------------------------------------------------------------------------------

TutorialOptionalAction* TutorialHooks::playEventOf(const VOR::CObject& card) const
{
    TutorialScript* script = m_manager.Script();
    if (!script) return nullptr;
    const std::string name = NarrowName(card);
    // Event type 1 is matched on the card's name without regard to case, and entries that have
    // fired are skipped. The first match wins, and the pointer returned leads into the script's
    // own list, so marks made through it stay in the script.
    for (TutorialOptionalAction& o : script->optionalActions)
        if (!o.fired && o.eventType == 1 && SameIgnoringCase(o.cardName, name)) return &o;
    return nullptr;
}

bool TutorialHooks::playNames(const VOR::CObject& card) const
{
    if (!directs()) return true;
    const TutorialAction* a = main();
    // Unlike the optional events, the action's card name is compared with its case. An action of a
    // kind other than the play kinds refuses every card.
    return a && IsPlayKind(a->kind) && a->card == WideName(card);
}

bool TutorialHooks::AllowsPlay(const VOR::CObject& card)
{
    // Asking has an effect here: a card an optional event waits for is refused, and the attempt is
    // recorded as that event's match. Code that only wants the answer, for example to draw a hint,
    // must use WouldAllowPlay, which decides the same way without the mark.
    if (TutorialOptionalAction* o = playEventOf(card)) {
        o->eventMatched = true;
        return false;
    }
    return playNames(card);
}

bool TutorialHooks::WouldAllowPlay(const VOR::CObject& card) const { return !playEventOf(card) && playNames(card); }

bool TutorialHooks::ShowsTargetPrompt(const VOR::CObject& card) const
{
    if (!CurrentPlayHasTarget()) return false;
    std::wstring name = WideName(card), target = GetPlayTargetName();
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    for (wchar_t& c : target) c = static_cast<wchar_t>(std::towupper(c));
    // An empty card name never matches, so an object without a spec gets no prompt even if the
    // target is empty too.
    return !name.empty() && name == target;
}

bool TutorialHooks::AllowsInterrupt() const
{
    if (!directs()) return true;
    const TutorialAction* a = current();
    return a && a->kind == TA_INTERRUPT;
}

bool TutorialHooks::AllowsCancelInterrupt() const { return !directs(); }

bool TutorialHooks::AllowsAttack(const VOR::CObject&) const
{
    if (!directs()) return true;
    const TutorialAction* a = current();
    if (!a) return true;
    if (a->kind == TA_MESSAGE) return false;
    // Waiting for the declaration, no attack before it; once the step has begun the declaration
    // is open (refusing it then would skip the step the lesson waits for).
    if (a->kind == TA_WAIT_FOR_STEP && a->step == VOR::STEP_DECLARE_ATTACKERS && !a->stepReached) return false;
    // An attack action that asks for zero attackers is a lesson in not attacking, so each attacker
    // is refused. Other counts let attackers through here, and the number is checked when the
    // declaration is finished.
    if (IsAttackKind(a->kind) && a->numAttackers == 0) return false;
    return true;
}

bool TutorialHooks::AllowsBlock(const VOR::CObject&) const
{
    if (!directs()) return true;
    const TutorialAction* a = main();
    return !(a && IsBlockKind(a->kind) && a->numBlockers == 0);
}

bool TutorialHooks::AllowsFinishAttacking(bool showErrorBox)
{
    if (!directs()) return true;
    TutorialAction* a = main();
    // While the error box handle is set the finish press is refused without another error;
    // OnMessageBoxClosed clears the handle.
    if (!a || a->errorBox) return false;
    if (!IsAttackKind(a->kind)) return false;
    VOR::CDuel* duel = Duel();
    const size_t declared = duel ? duel->GetCombat().GetAttackers().size() : 0;
    // More attackers than asked for are accepted, and a negative number counts as zero. With
    // numAttackers 2 and one creature declared, 1 >= 2 fails, so the error is shown if the caller
    // wants it and the press is refused. Without a duel the declared count is 0.
    if (declared >= static_cast<size_t>(std::max(a->numAttackers, 0))) return true;
    if (showErrorBox) ShowAttackError();
    return false;
}

bool TutorialHooks::AllowsFinishBlocking()
{
    if (!directs()) return true;
    const TutorialAction* a = main();
    if (!a) return false;
    VOR::CDuel* duel = Duel();
    const size_t declared = duel ? duel->GetCombat().GetBlockers().size() : 0;
    // Here a negative count refuses, where the attack check would read it as zero. The sign is
    // tested before the cast, since -1 as a size_t would be a huge number.
    if (a->numBlockers < 0 || static_cast<size_t>(a->numBlockers) > declared) return false;
    const TutorialAction* next = m_manager.NextMainAction();
    // If the next main action is a further block with blockers to name, the declaration must stay
    // open for it; finishing now would leave that action nothing to declare into.
    if (next && next->kind == TA_BLOCK && next->numBlockers != 0) return false;
    return !m_manager.suppressFinishBlocking;
}

bool TutorialHooks::CanFinishMain()
{
    if (!runs()) return true;
    TutorialAction* a = current();
    if (!a) return true;
    // While some other action is current, the main phase may end only if the manager grants free
    // action.
    if (a->kind != TA_FINISH_MAIN) return m_manager.freeAction;
    // A value of -1 means no condition is attached. Any other value is looked up among the
    // optional actions by linkingId; if several share it the last one counts, and if none has it
    // the phase may not end.
    if (a->linkedOptionalCondition == -1) return true;
    TutorialOptionalAction* linked = nullptr;
    for (TutorialOptionalAction& o : m_manager.Script()->optionalActions)
        if (o.linkingId == a->linkedOptionalCondition) linked = &o;
    if (!linked) return false;
    VOR::CFilter filter(Duel());
    if (EvaluateConditions(*linked, filter)) {
        // Meeting the condition also marks the linked optional action finished, so this question
        // changes the script's state and should be asked only for a real finish press.
        linked->finished = true;
        return true;
    }
    if (a->hasError && !a->errorBox) showError(*a);
    return false;
}

bool TutorialHooks::CanZoom() const { return !runs() || m_manager.canZoom; }

bool TutorialHooks::IsWaitingAtStep() const
{
    if (!runs()) return false;
    const TutorialAction* a = m_manager.CurrentAction();
    VOR::CDuel* duel = Duel();
    return a && duel && a->kind == TA_WAIT_FOR_STEP && duel->GetTurnStructure().GetStep() == a->step;
}

bool TutorialHooks::IsCombatPausedAt(int32_t state) const
{
    return m_manager.IsActive() && m_manager.combatPaused && state == m_manager.pausedClashState;
}

bool TutorialHooks::IsStackTimerPaused() const { return m_manager.IsActive() && m_manager.stackTimerPaused; }

bool TutorialHooks::IsHintMessagePending() const
{
    const TutorialAction* a = main();
    return a && a->kind == TA_HINT;
}

bool TutorialHooks::IsShowingHintMessage() const
{
    if (!m_manager.Script()) return false;
    const TutorialAction* a = main();
    if (a && a->kind == TA_HINT) return true;
    // A running optional action can show a hint of its own while the main action is something
    // else. The index is checked against both ends before it is used, as it may point at no
    // then-action.
    if (TutorialOptionalAction* o = m_manager.RunningOptional(); o && o->thenIndex >= 0 && static_cast<size_t>(o->thenIndex) < o->thenActions.size() &&
                                                                 o->thenActions[static_cast<size_t>(o->thenIndex)].kind == TA_HINT)
        return true;
    return m_manager.freeAction;
}

bool TutorialHooks::CurrentPlayHasTarget() const
{
    if (!runs()) return false;
    const TutorialAction* a = main();
    // TA_PLAY_ZOOMED_LAND is left out although it is a play kind, so a zoomed land never reports a
    // target.
    return a && KindIn(a->kind, {TA_PLAY_CARD, TA_TAP_AND_PLAY, TA_PLAY_CARD_MULTI_PART}) && a->hasTarget;
}

std::wstring TutorialHooks::GetPlayTargetName() const
{
    if (!CurrentPlayHasTarget()) return {};
    // main() is not null at this point, because CurrentPlayHasTarget has just tested it.
    return main()->target;
}

// ---- the computer's directives -------------------------------------------------------------------

bool TutorialHooks::DirectsComputer() const { return directs(); }

bool TutorialHooks::HasAiDirective() const
{
    if (!directs()) return false;
    const TutorialAction* a = current();
    if (!a) return false;
    if (a->kind == TA_AI_DO_NOTHING) {
        VOR::CDuel* duel = Duel();
        // Doing nothing is held back while anything is on the stack, even if the directive is
        // ready. The computer gets it on a later question, once the stack is empty.
        if (duel && duel->GetStack().GetTop()) {
            m_manager.World().Log("TUTORIAL: Waiting for stack to clear before doing nothing");
            return false;
        }
    }
    return KindIn(a->kind, {TA_AI_PLAY_CARD, TA_AI_PLAY_CARD2, TA_AI_DO_NOTHING, TA_AI_DECLARE_ATTACKERS, TA_AI_DECLARE_BLOCKERS}) &&
           a->directiveReady;
}

const VOR::CAIDecision* TutorialHooks::GetAiDirective()
{
    if (!HasAiDirective()) return nullptr;
    TutorialAction& a = *current();
    // Each directive is handed out once: the flag drops here, and later questions get null until
    // it is set again. It drops before ProcessIdle, so a question asked from within that call does
    // not receive the same directive twice. The pointer returned is to a member that this object
    // owns.
    a.directiveReady = false;
    m_manager.ArmTimer(KindIn(a.kind, {TA_AI_DECLARE_ATTACKERS, TA_AI_DECLARE_BLOCKERS}) ? 1.0f : 3.0f);
    if (VOR::CDuel* duel = Duel()) duel->ProcessIdle();
    return &m_decision;
}

const VOR::CObject* TutorialHooks::GetAiPlay2Target() const
{
    const TutorialAction* a = main();
    return directs() && a && a->kind == TA_AI_PLAY_CARD2 ? m_play2Target : nullptr;
}

void TutorialHooks::OnAiPlay2TargetTaken()
{
    // GetAiPlay2Target is null unless a TA_AI_PLAY_CARD2 action with a target is under way, so a
    // report at another time leaves the timer alone.
    if (GetAiPlay2Target()) m_manager.ArmTimer(0.0f);
}

void TutorialHooks::StartAiPlayTimer()
{
    const TutorialAction* a = current();
    if (a && (a->kind == TA_AI_PLAY_CARD || a->kind == TA_AI_PLAY_CARD2)) m_manager.ArmTimer(2.0f);
}

// ---- notifications -------------------------------------------------------------------------------

void TutorialHooks::TriggerEvent(int32_t event)
{
    // The forced look of a hinted card ends at the next step, spell or land. This comes before the
    // directs() test so that the look is removed even when the lesson is not directing the duel.
    if ((event == VOR::EVENT_BEGINNING_OF_STEP || event == VOR::EVENT_SPELL_PLAYED || event == VOR::EVENT_LAND_PLAYED) &&
        m_manager.forcedHintPending) {
        m_manager.forcedHintPending = false;
        if (m_manager.forcedHintCard) m_presentation->SetForcedCardLook(m_manager.forcedHintCard, false);
        m_manager.forcedHintCard = nullptr;
    }
    if (!directs()) return;
    TutorialAction* a = current();
    if (!a) return;
    ITutorialWorld& world = m_manager.World();
    if (event == VOR::EVENT_SPELL_PLAYED || event == VOR::EVENT_LAND_PLAYED) {
        if (KindIn(a->kind, {TA_PLAY_CARD, TA_PLAY_CARD_MULTI_PART, TA_PLAY_ZOOMED_LAND})) {
            world.Log("TUTORIAL: Spell played");
            const TutorialAction* next = m_manager.NextMainAction();
            // If the next main action persists, the box stays up for it instead of closing between
            // the two.
            if (!(next && next->persist)) close(*a);
            m_manager.ArmTimer(1.0f);
        } else if (a->kind == TA_TAP_AND_PLAY) {
            // The plays are counted; the action is done at the play that makes the number.
            ++a->playedCount;
            // With number 2, the first play makes the count 1 and the prompt stays; the second
            // makes it 2, resets it to 0 for another run of the action, closes the box and arms
            // the timer.
            if (a->playedCount >= a->number) {
                world.Log("TUTORIAL: Spell played");
                a->playedCount = 0;
                close(*a);
                m_manager.ArmTimer(1.0f);
            }
        }
    } else if ((event == VOR::EVENT_BECAME_TAPPED || event == VOR::EVENT_BECAME_TAPPED_FOR_MANA) && a->kind == TA_TAP) {
        // A permanent became tapped while the tap prompt shows (the lesson's computer player acts
        // only by its directives, none of which taps while this prompt waits).
        close(*a);
        m_manager.ArmTimer(1.0f);
    } else if (event == VOR::EVENT_DREW_CARD && a->kind == TA_DRAW && drawsForPlayer()) {
        m_presentation->PulseLibrary(PlayerSeat(), false);
        close(*a);
        m_manager.ArmTimer(1.0f);
    } else if (event == VOR::EVENT_BLOCKERS_DECLARED && a->kind == TA_BLOCK) {
        world.Log("TUTORIAL: TriggerBlockersDeclared");
        close(*a);
        m_manager.ArmTimer(0.1f);
    } else if (event == VOR::EVENT_ATTACKERS_DECLARED && a->kind == TA_ATTACK) {
        world.Log("TUTORIAL: TriggerAttackersDeclared");
        close(*a);
        m_manager.ArmTimer(1.0f);
    } else if (event == VOR::EVENT_ACTIVATED_ABILITY_PLAYED && a->kind == TA_ABILITY) {
        // With count 2 the first ability leaves 1 and returns, and the second leaves 0 and goes
        // on. A count of 1 or less is done at the first ability.
        if (--a->count > 0) return;
        world.Log("TUTORIAL: TriggerAbility");
        close(*a);
        m_manager.ArmTimer(1.0f);
    }
}

void TutorialHooks::TriggerInterrupt()
{
    if (!directs()) return;
    // The same pattern serves the cancel, zoom, last-played and camera reports: anything but the
    // awaited kind is ignored, a match closes the box and arms the timer. The callers can
    // therefore report freely, without knowing what the lesson waits for.
    TutorialAction* a = current();
    if (!a || a->kind != TA_INTERRUPT) return;
    m_manager.World().Log("TUTORIAL: TriggerInterrupt");
    close(*a);
    m_manager.ArmTimer(1.0f);
}

void TutorialHooks::TriggerCancelInterrupt()
{
    if (!directs()) return;
    TutorialAction* a = current();
    if (!a || a->kind != TA_CANCEL_INTERRUPT) return;
    m_manager.World().Log("TUTORIAL: TriggerCancelInterrupt");
    close(*a);
    m_manager.ArmTimer(1.0f);
}

void TutorialHooks::OnFinishMain()
{
    if (!runs()) return;
    TutorialAction* a = main();
    if (!a || a->kind != TA_FINISH_MAIN) return;
    // Only the lesson's player ending his own main phase: another player's pass ends nothing the
    // lesson asked for.
    VOR::CPlayer* seat = PlayerSeat();
    VOR::CDuel* duel = Duel();
    // The test needs both the seat and the duel; if either is missing the report is taken as the
    // player's own.
    if (seat && duel && (duel->GetTurnStructure().GetActiveTeam() != seat->GetTeam() || !seat->HasPassed())) return;
    close(*a);
    m_manager.ArmTimer(1.0f);
}

bool TutorialHooks::MainPhasePassedAlready() const
{
    VOR::CPlayer* seat = PlayerSeat();
    VOR::CDuel* duel = Duel();
    if (!seat || !duel) return false;
    const VOR::CTurnStructure& turn = duel->GetTurnStructure();
    if (turn.GetActiveTeam() != seat->GetTeam()) return false;
    const bool inMain = turn.GetStep() == VOR::STEP_MAIN_1 || turn.GetStep() == VOR::STEP_MAIN_2;
    // On the player's turn any step other than the two main phases gives true at once; inside one,
    // the answer is whether the seat has passed. During another team's turn it is false.
    return !inMain || seat->HasPassed();
}

void TutorialHooks::OnStepEntered(int32_t step)
{
    if (!runs()) return;
    TutorialAction* a = current();
    // AllowsAttack reads this mark: it refuses attackers while the lesson waits for the
    // declaration step and accepts them once the step has been entered.
    if (a && a->kind == TA_WAIT_FOR_STEP && a->step == step) a->stepReached = true;
}

void TutorialHooks::ZoomCard(const VOR::CObject& object)
{
    if (!directs()) return;
    TutorialAction* a = current();
    if (!a || a->kind != TA_ZOOM_IN || a->card != WideName(object)) return;
    m_manager.World().Log("TUTORIAL: ZoomCard");
    close(*a);
    m_manager.ArmTimer(0.0f);
}

void TutorialHooks::UnZoomCard()
{
    if (!directs()) return;
    TutorialAction* a = current();
    if (!a || a->kind != TA_ZOOM_OUT) return;
    m_manager.World().Log("TUTORIAL: UnZoomCard");
    close(*a);
    m_manager.ArmTimer(1.0f);
}

void TutorialHooks::OnLastPlayedCard()
{
    if (!directs()) return;
    TutorialAction* a = current();
    if (!a || a->kind != TA_LAST_ACTIVE) return;
    m_manager.World().Log("TUTORIAL: LastPlayedCard");
    close(*a);
    m_manager.ArmTimer(0.0f);
}

void TutorialHooks::MoveCameraToNextPlayer()
{
    if (!directs()) return;
    TutorialAction* a = current();
    if (!a || a->kind != TA_CHANGE_VIEW) return;
    m_manager.World().Log("TUTORIAL: MoveCameraToNextPlayer");
    close(*a);
    m_manager.ArmTimer(1.0f);
}

void TutorialHooks::OnItemResolved(const VOR::CObject& object)
{
    if (!directs()) return;
    TutorialAction* a = main();
    if (!a || a->kind != TA_WAIT_FOR_CARD_RESOLUTION) return;
    std::wstring name = WideName(object), target = a->target;
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    for (wchar_t& c : target) c = static_cast<wchar_t>(std::towupper(c));
    if (name != target) return;
    // The pause is what IsStackTimerPaused reports from now on. It is set before the timer is
    // armed with 0, so the stack is already held when the lesson moves on.
    m_manager.stackTimerPaused = true;
    m_manager.ArmTimer(0.0f);
}

void TutorialHooks::OnObjectLeavingBattlefield(const VOR::CObject&)
{
    TutorialScript* script = m_manager.Script();
    if (!script) return;
    VOR::CDuel* duel = Duel();
    const std::vector<VOR::CObject*>* battlefield = duel ? duel->GetDuelZone(VOR::ZONE_BATTLEFIELD) : nullptr;
    if (!battlefield) return;
    for (TutorialOptionalAction& o : script->optionalActions) {
        if (o.fired || o.eventType != 2) continue;
        // The named card is searched for among all permanents, so the leaving object itself counts
        // only if it is still in the zone's list when this is called. Setting fired makes each
        // entry match once.
        for (const VOR::CObject* each : *battlefield) {
            if (!each || !SameIgnoringCase(NarrowName(*each), o.cardName)) continue;
            o.eventMatched = true;
            o.fired = true;
            break;
        }
    }
}

void TutorialHooks::markThenDone(std::initializer_list<int32_t> kinds)
{
    TutorialOptionalAction* o = m_manager.RunningOptional();
    if (!o || o->thenIndex < 0 || static_cast<size_t>(o->thenIndex) >= o->thenActions.size()) return;
    TutorialThenAction& t = o->thenActions[static_cast<size_t>(o->thenIndex)];
    if (KindIn(t.kind, kinds)) t.done = true;
}

void TutorialHooks::OnMessageBoxClosed(int32_t box)
{
    // Set while this class finishes a declaration or closes a fully paged box; without it, a close
    // reported from inside those calls would run the handling below a second time.
    if (m_closing) return;
    // A then-action's box: the optional action moves on.
    if (TutorialOptionalAction* o = m_manager.RunningOptional();
        o && o->thenIndex >= 0 && static_cast<size_t>(o->thenIndex) < o->thenActions.size()) {
        TutorialThenAction& t = o->thenActions[static_cast<size_t>(o->thenIndex)];
        if (t.box == box &&
            KindIn(t.kind, {TA_MESSAGE, TA_ZOOM_MESSAGE, TA_DISMISS_ZOOMED_LAND, TA_SHOW_INFOGRAPHIC, TA_HINT, TA_FORCE_CARD_HINTS})) {
            t.done = true;
            t.box = 0;
            return;
        }
    }
    if (!runs()) return;
    TutorialAction* a = main();
    if (!a) return;
    if (a->errorBox) {
        // The box that closed is the error box: the attacker picked last is taken back.
        if (box != a->errorBox && box == a->box) a->box = 0;
        a->errorBox = 0;
        if (IsAttackKind(a->kind)) {
            // Only a creature still attacking in this duel is taken back (withdrawing changes the list).
            VOR::CDuel* duel = Duel();
            VOR::CObject* withdrawn = nullptr;
            // The candidate is only compared by address with the current attackers and never
            // dereferenced, so one that has left the duel simply finds no match.
            if (const void* candidate = m_manager.withdrawCandidate; candidate && duel)
                for (VOR::CObject* each : duel->GetCombat().GetAttackers())
                    if (each == candidate) withdrawn = each;
            if (withdrawn) withdrawn->WithdrawFromCombat(nullptr, true);
            PageMessageBox(-a->partsLeft);
            if (a->box) m_presentation->SetBoxFlag(a->box, false);
        }
        return;
    }
    if (box != a->box) return;
    // Cleared before the declarations below are finished: if they raise an event that reaches
    // close(), there is no handle left to close.
    a->box = 0;
    VOR::CPlayer* seat = PlayerSeat();
    const auto finished = [&]() {
        m_manager.ArmTimer(1.0f);
        if (a->multiPart) a->partsLeft = a->partCount;
    };
    switch (a->kind) {
    case TA_MESSAGE:
    case TA_ZOOM_MESSAGE:
    case TA_SHOW_INFOGRAPHIC:
    case TA_DISMISS_ZOOMED_LAND:
        if (a->lubeArrow) m_presentation->RaiseMenuEvent("hide_tutorial_arrows");
        m_manager.ArmTimer(1.0f);
        break;
    case TA_HINT:
        // From here UpdateForcedHint gives the card its forced look, until TriggerEvent sees the
        // next step or play.
        m_manager.forcedHintPending = true;
        m_manager.ArmTimer(1.0f);
        break;
    case TA_BLOCK:
    case TA_BLOCK_MULTI_PART:
        // The seat is asked first, and finished() runs either way, so the lesson goes on even when
        // the declaration cannot be ended now. The attack case works alike.
        if (seat && seat->CanFinishDeclaringBlockers(false)) {
            m_closing = true;
            seat->FinishDeclaringBlockers(true);
            m_closing = false;
        }
        finished();
        break;
    case TA_ATTACK:
    case TA_ATTACK_MULTI_PART:
        if (seat && seat->CanFinishDeclaringAttackers(false)) {
            m_closing = true;
            seat->FinishDeclaringAttackers(true);
            m_closing = false;
        }
        finished();
        break;
    case TA_UNTAP:
    case TA_ENDTURN: finished(); break;
    // Other kinds only lose their box; the action itself still waits for its event, such as the
    // play of the named card.
    default: break;
    }
}

void TutorialHooks::PageMessageBox(int32_t delta)
{
    if (!runs()) return;
    TutorialAction* a = current();
    if (!a || !KindIn(a->kind, {TA_BLOCK_MULTI_PART, TA_ATTACK_MULTI_PART, TA_PLAY_CARD_MULTI_PART})) return;
    if (!a->box || !m_presentation->IsOpen(a->box) || m_presentation->IsClosing(a->box)) return;
    m_manager.World().Log("TUTORIAL: Paging message box.");
    // A positive delta uses parts up and a negative one gives them back. With partsLeft 2, delta 1
    // leaves 1, while delta -2 makes 4, which is clamped to 3.
    a->partsLeft = std::clamp(a->partsLeft - delta, 0, 3);
    if (a->partsLeft == 0) {
        m_presentation->ClearActionInfo();
        m_closing = true;
        close(*a);
        m_closing = false;
        m_manager.ArmTimer(1.0f);
        // Refilled after the last part so that the action starts from its full count if it runs
        // again.
        a->partsLeft = a->partCount;
        return;
    }
    m_presentation->PageBox(a->box, delta);
}

void TutorialHooks::ShowAttackError()
{
    TutorialAction* a = main();
    if (!runs() || !a || !IsAttackKind(a->kind) || !a->hasError || a->errorBox) return;
    showError(*a);
}

void TutorialHooks::UpdateForcedHint()
{
    if (!m_manager.forcedHintPending) return;
    // Slot 3 is the fourth card in hand. With fewer cards the hint stays pending, and a later call
    // picks the card up. When another card takes the slot, the old one loses the look before the
    // new one gets it.
    const VOR::CObject* card = HandCardAt(3);
    if (!card) return;
    if (m_manager.forcedHintCard != card) {
        if (m_manager.forcedHintCard) m_presentation->SetForcedCardLook(m_manager.forcedHintCard, false);
        m_presentation->SetForcedCardLook(card, true);
        m_manager.forcedHintCard = card;
    }
}

} // namespace tutorial
