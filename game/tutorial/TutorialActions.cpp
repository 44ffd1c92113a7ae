// The handlers of the lesson's action kinds and the evaluation of its optional actions.
#include "game/tutorial/TutorialHooks.h"
#include "game/tutorial/TutorialKinds.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <cstdio>

namespace tutorial {

namespace {

// Keeps ASCII and turns each other character into one question mark, so "Café" becomes "Caf?". The
// test against 0 matters where wchar_t is signed.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out.push_back(c >= 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// runKind tests this list before anything else, so a kind added here goes to prompt() and no
// longer reaches the switch or the board handlers.
bool IsPromptKind(int32_t kind)
{
    return KindIn(kind, {TA_PLAY_CARD, TA_INTERRUPT, TA_ABILITY, TA_ZOOM_IN, TA_ZOOM_OUT, TA_LAST_ACTIVE, TA_CHANGE_VIEW, TA_FINISH_MAIN, TA_CANCEL_INTERRUPT, TA_TAP,
                         TA_TAP_AND_PLAY, TA_DRAW, TA_PLAY_CARD_MULTI_PART, TA_PLAY_ZOOMED_LAND});
}

// These kinds go to combatPrompt on each run, not just the first, because their button follows the
// state of the combat.
bool IsCombatPromptKind(int32_t kind)
{
    return KindIn(kind, {TA_BLOCK, TA_ATTACK, TA_BLOCK_MULTI_PART, TA_ATTACK_MULTI_PART, TA_UNTAP, TA_ENDTURN});
}

} // namespace

// Builds the request from the action's own text and place, and leaves the new id in action.box,
// which is 0 when the presentation makes no box. Callers test the result before they touch the
// box.
int32_t TutorialHooks::showBox(TutorialAction& action, int32_t layout, const std::wstring& title, bool mouse, bool paged)
{
    // An action started again (after an optional action's list) replaces its box, quietly.
    if (action.box) {
        // The flag covers just this close. A presentation may call its close listener from inside
        // CloseBox, as the message-box one does, so the flag has to be up before and down again
        // right after.
        m_closing = true;
        close(action);
        m_closing = false;
    }
    TutorialBoxRequest r;
    r.layout = layout;
    r.title = title;
    r.text = action.tag;
    r.x = action.posX;
    r.y = action.posY;
    r.mouse = mouse;
    if (paged) {
        r.paged = true;
        r.pageTitles = action.partTitles;
        r.pageTexts = action.partTexts;
        r.pagesLeft = action.partsLeft;
    }
    action.box = m_presentation->ShowBox(r);
    return action.box;
}

// Gives a prompt its box in one of three ways: it takes over the previous action's box, shows a
// new one, or shows none when the action has no title, text or parts. A script must be loaded.
void TutorialHooks::prompt(TutorialAction& action)
{
    TutorialScript& script = *m_manager.Script();
    const int32_t i = script.currentIndex;
    // Only the current main action has a predecessor in this list: index 3 looks at actions[2].
    // The first action and the optional ones get null and cannot take a box over.
    TutorialAction* previous = i > 0 && &action == m_manager.CurrentMainAction() ? &script.actions[static_cast<size_t>(i - 1)] : nullptr;
    if (action.persist && previous) {
        action.box = previous->box;
        // The box changes owner. With the id left in both actions, closing the earlier one would
        // take the box away from this one. If the earlier action had no box, this one gets none
        // either, even when it has a text.
        previous->box = 0;
    } else if (!action.title.empty() || !action.tag.empty() || action.multiPart) {
        const std::wstring& title = action.title.empty() ? m_manager.defaultTitle : action.title;
        showBox(action, action.wide ? BOX_WIDE_PROMPT : BOX_PROMPT, title, false, action.multiPart);
    }
    if (action.box) {
        m_presentation->SetBoxInput(action.box, action.kind != TA_PLAY_ZOOMED_LAND);
        m_presentation->RemoveItemsWithKey(action.box, 1);
        if (action.kind == TA_ZOOM_OUT) m_presentation->SetBoxInput(action.box, true);
    }
    // Outside the test for a box, so the library pulses for a draw prompt without text too. Only
    // the lesson player's seat is named here.
    if (action.kind == TA_DRAW) m_presentation->PulseLibrary(PlayerSeat(), true);
}

// The first run makes the box. That run and each later one then set whether its first button can
// be pressed, so the button follows the player's choices during combat.
void TutorialHooks::combatPrompt(TutorialAction& action, bool started)
{
    if (started) {
        const std::wstring& title = action.title.empty() ? m_manager.defaultTitle : action.title;
        showBox(action, action.wide ? BOX_WIDE_COMBAT_PROMPT : BOX_COMBAT_PROMPT, title, true, action.multiPart);
        if (action.box && !action.controlLabel.empty()) m_presentation->ExpandControlGlyph(action.box, action.controlLabel);
    }
    // Without a control label the buttons are left as they are, and a suppressed finish of
    // blocking is not lifted either.
    if (!action.box || action.controlLabel.empty()) return;
    bool enabled = true;
    if (action.kind == TA_ATTACK || action.kind == TA_ATTACK_MULTI_PART) {
        enabled = AllowsFinishAttacking(false);
    } else if (action.kind == TA_BLOCK || action.kind == TA_BLOCK_MULTI_PART) {
        // Ends what TA_SUPRESS_FINISH_BLOCKING began. It is cleared before the question on the
        // next line, so that the answer is given without it.
        m_manager.suppressFinishBlocking = false;
        enabled = AllowsFinishBlocking();
    }
    m_presentation->SetFirstItemEnabled(action.box, enabled);
}

// Runs the action's handler and then settles the box's input, so this setting overrides the one
// made by the handler while the box is open: prompt() gives a TA_ZOOM_OUT box input, and it is
// taken back here.
void TutorialHooks::Run(TutorialManager& manager, TutorialAction& action, bool started)
{
    runKind(manager, action, started);
    // Whatever box the action has takes the player's input, but where a zoomed card does.
    if (action.box && m_presentation->IsOpen(action.box))
        m_presentation->SetBoxInput(action.box, !KindIn(action.kind, {TA_ZOOM_MESSAGE, TA_ZOOM_OUT, TA_PLAY_ZOOMED_LAND}));
}

// Sends the action to its handler by kind, with the first match winning: prompts, combat prompts,
// the cases of the switch, the computer's kinds, then the board. An action with started false has
// been run before. A handler lets the lesson go on by arming the manager's timer or by marking a
// directive ready.
void TutorialHooks::runKind(TutorialManager& manager, TutorialAction& action, bool started)
{
    ITutorialWorld& world = manager.World();
    VOR::CDuel* duel = Duel();
    const int32_t kind = action.kind;
    if (IsPromptKind(kind)) {
        if (started) prompt(action);
        // The person's turn may have passed on by itself (nothing left to play) before the lesson
        // came to ask for it: what it asks for is done.
        if (kind == TA_FINISH_MAIN && &action == manager.CurrentMainAction() && MainPhasePassedAlready()) {
            manager.World().Log("TUTORIAL: the main phase is passed on already");
            close(action);
            manager.ArmTimer(1.0f);
            return;
        }
        // A selection is checked on every frame: the selected card completes it.
        return;
    }
    if (IsCombatPromptKind(kind)) {
        combatPrompt(action, started);
        return;
    }
    switch (kind) {
    case TA_MESSAGE:
    case TA_ZOOM_MESSAGE:
    case TA_DISMISS_ZOOMED_LAND:
        // Just the first run shows the box; without this test showBox would close it and make it
        // anew on each run.
        if (!started) return;
        if (kind != TA_DISMISS_ZOOMED_LAND) world.Log("TUTORIAL: Showing a message");
        if (showBox(action, BOX_MESSAGE, action.title, action.mouse, false)) m_presentation->SetBoxInput(action.box, kind != TA_ZOOM_MESSAGE);
        return;
    case TA_HINT:
        if (!started) return;
        world.Log("TUTORIAL: Showing Hint Message");
        if (showBox(action, BOX_HINT, action.title.empty() ? manager.defaultTitle : action.title, false, false)) {
            m_presentation->SetBoxInput(action.box, true);
            m_presentation->RemoveItemsWithKey(action.box, 1);
        }
        return;
    case TA_SHOW_INFOGRAPHIC: {
        if (!started) return;
        TutorialBoxRequest r;
        r.layout = BOX_INFOGRAPHIC;
        r.image = Narrow(action.card);
        r.title = action.title;
        r.text = action.tag;
        r.verticalPadding = action.verticalPadding;
        r.horizontalPadding = action.horizontalPadding;
        // The script's place is an offset from the middle of the screen: at width 1280 an offset
        // of 100 gives 740. The marker -1 must pass unshifted, or it would become 639 and no
        // longer ask for the default place.
        r.x = action.posX == -1 ? -1 : action.posX + manager.Display().displayWidth * 0.5f;
        r.y = action.posY == -1 ? -1 : action.posY + manager.Display().displayHeight * 0.5f;
        action.box = m_presentation->ShowBox(r);
        return;
    }
    case TA_TIMED:
    case TA_SELECT_CARD:
        if (started) {
            showBox(action, BOX_PROMPT, action.title.empty() ? manager.defaultTitle : action.title, false, false);
            manager.promptTimer = action.time;
            // For a card selection the action's time is not used. A card that is already selected
            // at the start completes the action in this same run, by the test further down.
            if (kind == TA_SELECT_CARD) manager.promptTimer = m_presentation->SelectedHandCard() == action.card ? 2.0f : 0.0f;
        }
        if (kind == TA_TIMED) {
            // The first run counts as a frame too. A time of 3 with frames of half a second ends
            // on the sixth run, and a time of 0 ends on the first.
            manager.promptTimer -= world.FrameSeconds();
            if (manager.promptTimer > 0) return;
            close(action);
            manager.ArmTimer(0.1f);
        } else if (!action.card.empty() && m_presentation->SelectedHandCard() == action.card) {
            // The player selected the card the action names: done.
            close(action);
            manager.ArmTimer(0.1f);
        }
        return;
    case TA_WAIT_FOR_STEP:
        if (started) {
            char line[96];
            // The step comes from the script, so it is checked against the known range before it
            // is cast. A number outside it is logged as "?".
            const char* name = action.step >= 0 && action.step <= VOR::STEP_CLEANUP ? VOR::CTurnStructure::GetStepName(static_cast<VOR::TurnStep>(action.step)) : "?";
            std::snprintf(line, sizeof line, "TUTORIAL: Waiting for step %s", name ? name : "?");
            world.Log(line);
        }
        // The step seen now, or begun since the wait began (a step the duel passes through
        // between two frames of the lesson counts).
        if (duel && (duel->GetTurnStructure().GetStep() == action.step || action.stepReached)) manager.ArmTimer(0.1f);
        return;
    case TA_WAIT_FOR_CLASH_STATE:
        if (started) {
            char line[96];
            std::snprintf(line, sizeof line, "TUTORIAL: Waiting for clash state %d", action.clashState);
            world.Log(line);
        }
        // Asked again on each run until the states agree; a state that came and went between two
        // runs is not noticed.
        if (m_presentation->ClashState() == action.clashState) manager.ArmTimer(0.1f);
        return;
    case TA_WAIT_FOR_STACK_EMPTY:
        // No top entry means an empty stack. Without a duel the timer is not armed and the wait
        // goes on.
        if (duel && !duel->GetStack().GetTop()) manager.ArmTimer(0.1f);
        return;
    case TA_WAIT_FOR_CARD_RESOLUTION: return;
    case TA_VOICEOVER:
    case TA_VOICEOVER_UNINTERRUPTIBLE: runVoiceover(action, started); return;
    case TA_HIDE_INFOGRAPHIC:
    case TA_HIDE_ALL_INFOGRAPHICS:
        if (!started) return;
        m_presentation->FadeOverlays(kind == TA_HIDE_INFOGRAPHIC ? action.title : std::wstring(), action.time);
        // The lesson goes on when the fade has ended.
        manager.ArmTimer(std::max(action.time, 0.0f));
        return;
    default: break;
    }
    if (KindIn(kind, {TA_AI_PLAY_CARD, TA_AI_PLAY_CARD2, TA_AI_DO_NOTHING, TA_AI_BEGIN_COMBAT, TA_AI_ATTACK, TA_AI_DECLARE_ATTACKERS, TA_AI_DECLARE_BLOCKERS, TA_AI_BLOCK,
                      TA_AI_INTERRUPT})) {
        runComputer(action, started);
        return;
    }
    runBoard(action, started);
}

// Prepares what the computer is to do in the shared m_decision. An attack is built over several
// actions: TA_AI_BEGIN_COMBAT starts it, each TA_AI_ATTACK adds one attacker, and
// TA_AI_DECLARE_ATTACKERS marks it ready. So begin, two attacks and a declare give two pairings.
// Changing the decision in between would lose the attackers gathered so far.
void TutorialHooks::runComputer(TutorialAction& action, bool started)
{
    VOR::CDuel* duel = Duel();
    VOR::CPlayer* ai = ComputerSeat();
    // The first card of that name in hand is taken, so of two copies the earlier one is played.
    // Null without a computer seat.
    const auto findInHand = [&](const std::wstring& name) -> VOR::CObject* {
        if (!ai) return nullptr;
        for (VOR::CObject* card : ai->GetHand())
            if (card && WideName(*card) == name) return card;
        return nullptr;
    };
    switch (action.kind) {
    case TA_AI_PLAY_CARD:
    case TA_AI_PLAY_CARD2:
        if (!started) return;
        // The reset comes before the object is set, so that the card is put into a fresh decision.
        m_decision.Reset(ai, duel, VOR::CAIDecision::PLAY_CARD, 0);
        m_decision.object = findInHand(action.card);
        if (action.kind == TA_AI_PLAY_CARD2) m_play2Target = findOnBattlefield(action.target);
        // Without the card or the seat there is no directive to carry out, so the timer takes the
        // lesson on after two seconds instead of leaving it waiting.
        if (m_decision.object && ai) action.directiveReady = true;
        else m_manager.ArmTimer(2.0f);
        return;
    case TA_AI_DO_NOTHING:
        if (!started) return;
        m_decision.Reset(ai, duel, VOR::CAIDecision::PASS, 0);
        action.directiveReady = ai != nullptr;
        if (!ai) m_manager.ArmTimer(0.1f);
        return;
    case TA_AI_BEGIN_COMBAT:
        if (!started) return;
        m_decision.Reset(ai, duel, VOR::CAIDecision::DECLARE_ATTACKS, 0);
        // Attackers of an earlier combat must not be declared again.
        m_decision.pairings.clear();
        m_manager.ArmTimer(0.1f);
        return;
    case TA_AI_ATTACK:
        if (!started) return;
        // An attacker that is not on the battlefield is passed over, and the lesson still goes on
        // with those that are.
        if (VOR::CObject* attacker = findOnBattlefield(action.card)) {
            VOR::AIPairing pairing;
            pairing.object = attacker;
            pairing.word = VOR::CObject::ATTACK_TARGET_PLAYER;
            pairing.player = PlayerSeat();
            m_decision.pairings.push_back(pairing);
        }
        m_manager.ArmTimer(0.1f);
        return;
    case TA_AI_DECLARE_ATTACKERS:
    case TA_AI_DECLARE_BLOCKERS:
        if (started) action.directiveReady = ai != nullptr;
        if (!ai) m_manager.ArmTimer(0.1f);
        return;
    case TA_AI_BLOCK:
        if (started) m_manager.ArmTimer(0.1f);
        return;
    case TA_AI_INTERRUPT:
        // The count is set and tested in the same run: 4, 3 and 2 pass by, and the fourth run
        // finds 1 and begins the interrupt. After that the count is 0 or less, so it does not
        // match again.
        if (started) action.count = 4;
        if (action.count-- == 1) {
            if (duel && ai) duel->GetTurnStructure().BeginInterrupt(ai);
            m_manager.ArmTimer(0.1f);
        }
        return;
    default: return;
    }
}

// Handles the kinds that change the manager's switches, the table or the display. The first switch
// acts on each run, the second on the first run alone. A case that returns has seen to its own
// timer, while one that breaks out of the second switch relies on the ArmTimer at the end.
void TutorialHooks::runBoard(TutorialAction& action, bool started)
{
    TutorialManager& manager = m_manager;
    VOR::CDuel* duel = Duel();
    const int32_t kind = action.kind;
    // The kinds that act on every frame until the timer runs.
    switch (kind) {
    case TA_PAUSE_COMBAT:
        manager.combatPaused = true;
        // The clash state is kept beside the flag, and TA_UNPAUSE_COMBAT puts both back together.
        manager.pausedClashState = action.clashState;
        manager.ArmTimer(0.0f);
        return;
    case TA_UNPAUSE_COMBAT:
        manager.combatPaused = false;
        manager.pausedClashState = 0;
        manager.ArmTimer(0.0f);
        return;
    case TA_SUPRESS_FINISH_BLOCKING:
        manager.suppressFinishBlocking = true;
        manager.ArmTimer(0.0f);
        return;
    default: break;
    }
    if (!started) return;
    switch (kind) {
    // The idle pass is made only when WinGame reports success and there is a duel. The timer is
    // armed in any case, so the lesson goes on without a seat or a team.
    case TA_WIN_GAME:
        // The idle pass after it decides the game, as after any change the rules make.
        if (VOR::CPlayer* seat = PlayerSeat(); seat && seat->GetTeam() && seat->GetTeam()->WinGame() && duel) duel->ProcessIdle();
        manager.ArmTimer(0.1f);
        return;
    case TA_LOSE_GAME_STRING:
        action.tag = manager.Script()->loseGameText;
        manager.ArmTimer(0.1f);
        return;
    case TA_DRAW_OPENING_HANDS: {
        VOR::CPlayer* seat = PlayerSeat();
        VOR::CPlayer* ai = ComputerSeat();
        // The seats draw in turn, the player first, seven cards each. A missing seat is skipped
        // without changing the other's count.
        for (int32_t i = 0; i < 7; ++i) {
            if (seat) seat->DrawCard(false);
            if (ai) ai->DrawCard(false);
        }
        manager.ArmTimer(0.1f);
        return;
    }
    case TA_PAUSE_STACK_TIMER:
        manager.stackTimerPaused = true;
        manager.ArmTimer(0.1f);
        return;
    case TA_RESUME_STACK_TIMER:
        manager.stackTimerPaused = false;
        // The window timer is restarted only while something is on the stack; with an empty stack
        // lifting the pause is enough.
        if (duel && duel->GetStack().GetTop()) duel->GetTurnStructure().RestartWindowTimer();
        manager.ArmTimer(0.1f);
        return;
    case TA_UI_SHOW_LIBRARY:
    case TA_UI_HIDE_ALL:
        m_presentation->ShowLibraries(kind == TA_UI_SHOW_LIBRARY);
        manager.ArmTimer(0.1f);
        return;
    case TA_UI_PULSE_LIBRARY_START:
    case TA_UI_PULSE_LIBRARY_STOP:
        // The null seat stands for every seat, unlike the pulse of a TA_DRAW prompt.
        m_presentation->PulseLibrary(nullptr, kind == TA_UI_PULSE_LIBRARY_START);
        manager.ArmTimer(0.1f);
        return;
    case TA_HIGHLIGHT_LEFT_CARD_POWER:
    case TA_HIGHLIGHT_RIGHT_CARD_POWER:
    case TA_HIGHLIGHT_LEFT_CARD_TOUGHNESS:
    case TA_HIGHLIGHT_RIGHT_CARD_TOUGHNESS:
        // Left and right make no difference here: the object is found by the card's name alone,
        // and the kind only chooses between figure 0 for power and 1 for toughness. A card that is
        // not found lights nothing.
        if (const VOR::CObject* object = findOnBattlefield(action.card))
            m_presentation->HighlightFigure(object, KindIn(kind, {TA_HIGHLIGHT_LEFT_CARD_POWER, TA_HIGHLIGHT_RIGHT_CARD_POWER}) ? 0 : 1);
        manager.ArmTimer(0.0f);
        return;
    case TA_CLEAR_CARD_HIGHLIGHTS: {
        // Everything on the battlefield is passed, since no note is kept of what was highlighted.
        // Without a duel or that zone the list stays empty.
        std::vector<const void*> objects;
        if (VOR::CDuel* duel = Duel())
            if (const std::vector<VOR::CObject*>* battlefield = duel->GetDuelZone(VOR::ZONE_BATTLEFIELD))
                objects.assign(battlefield->begin(), battlefield->end());
        m_presentation->ClearFigureHighlights(objects);
        manager.ArmTimer(0.0f);
        return;
    }
    case TA_SHOW_PLAYER_AVATAR_ARROW: m_presentation->RaiseMenuEvent("show_tutorial_player_persona_arrow"); break;
    case TA_SHOW_AI_AVATAR_ARROW: m_presentation->RaiseMenuEvent("show_tutorial_AI_persona_arrow"); break;
    case TA_SHOW_HEALTH_ARROWS: m_presentation->RaiseMenuEvent("show_tutorial_HP_arrows"); break;
    case TA_TOGGLE_CAN_ZOOM:
        manager.canZoom = !manager.canZoom;
        manager.ArmTimer(0.1f);
        return;
    case TA_ALLOW_FREE_ACTION: manager.freeAction = action.freeAction; break;
    case TA_FORCE_CARD_HINTS:
        // The flag is up only during the call, so code reached from ShowInGameHint can tell a
        // forced hint from an ordinary one.
        manager.forcingHint = true;
        m_presentation->ShowInGameHint(action.hint, PlayerSeat());
        manager.forcingHint = false;
        break;
    case TA_UI_SHOW_TIME_BAR:
    case TA_UI_PULSE_TIME_BAR_START:
    case TA_UI_PULSE_TIME_BAR_STOP:
    case TA_UI_NORMAL_PLAYER_HIGHLIGHTS: manager.ArmTimer(0.1f); return;
    default:
        // This range relies on the order of the kinds' numbers: a kind inserted between the two
        // ends is passed over without effect, while one outside it arms no timer.
        if (kind >= TA_UI_SHOW_PLAYER_AVATAR && kind <= TA_UI_PULSE_LIFE_STOP) break;
        return; // kind -1 and unknown kinds: nothing
    }
    // Reached by the cases that break, which need no waiting time.
    manager.ArmTimer(0.0f);
}

// Plays the action's voice on the first run and makes sure that a timer is running. An action
// without a sound leaves the voice that is playing alone.
void TutorialHooks::runVoiceover(TutorialAction& action, bool started)
{
    TutorialManager& manager = m_manager;
    if (started) {
        TutorialSound sound = manager.VoiceOf(action);
        if (action.kind == TA_VOICEOVER) {
            // The controller's recording replaces the usual one only if it exists and the
            // controller kind is 1. TA_VOICEOVER_UNINTERRUPTIBLE keeps the usual one.
            if (TutorialSound controller = manager.ControllerVoiceOf(action); controller && manager.World().ControllerKind() == 1) sound = controller;
        }
        if (sound) {
            // The earlier voice is stopped first so that the two do not overlap.
            manager.World().StopVoice();
            manager.World().PlayVoice(sound);
            if (action.kind == TA_VOICEOVER_UNINTERRUPTIBLE) manager.HoldVoice(sound);
        }
        if (action.kind == TA_VOICEOVER) markThenDone({TA_VOICEOVER});
    }
    // A timer that is already armed is kept and not set back to a tenth of a second.
    if (!manager.TimerArmed()) manager.ArmTimer(0.1f);
}

// ---- optional actions ----------------------------------------------------------------------------

void TutorialHooks::EvaluateOptionalActions(TutorialManager& manager)
{
    // Fires each optional action whose conditions hold. Of the actions that share a linking id one
    // alone may fire, and the first in script order whose conditions hold wins. With id 5 on three
    // actions and only the second one's conditions true, the second fires and the other two are
    // closed off.
    TutorialScript* script = manager.Script();
    if (!script || script->optionalActions.empty()) return;
    VOR::CDuel* duel = Duel();
    if (!duel) return;
    VOR::CFilter filter(duel);
    // One stamp serves the whole pass, which lets conditions of different actions share a count.
    // It stays right only as long as evaluating does not change the duel.
    const TutorialDuelStamp now = StampOf(*duel);
    for (TutorialOptionalAction& o : script->optionalActions) {
        if (o.fired || !evaluateConditions(o, filter, now)) continue;
        o.fired = true;
        // -1 means that the action is linked to no other.
        if (o.linkingId == -1) continue;
        for (TutorialOptionalAction& other : script->optionalActions) {
            if (&other == &o || other.fired || other.linkingId != o.linkingId) continue;
            other.fired = true;
            // Marked finished as well as fired, so that the loser counts as done although it never
            // ran; the winner is only marked fired.
            other.finished = true;
        }
    }
}

namespace {

// Like the two after it, adds one per match to the int32_t that data points to. The caller sets it
// to 0, and may let several walks add to the same number.
int32_t CountOne(VOR::CObject&, void* data, int32_t)
{
    ++*static_cast<int32_t*>(data);
    return 0;
}
int32_t CountOneEntry(VOR::CStackEntry&, void* data, int32_t)
{
    ++*static_cast<int32_t*>(data);
    return 0;
}
int32_t CountOnePlayer(VOR::CPlayer&, void* data, int32_t)
{
    ++*static_cast<int32_t*>(data);
    return 0;
}

// The count stands on the left, so 2 with OP_LESS_THAN and 3 is true. An operator not listed gives
// false, and its condition can never hold.
bool Compare(int32_t count, int32_t op, int32_t wanted)
{
    switch (op) {
    case VOR::OP_EQUALS: return count == wanted;
    case VOR::OP_NOT: return count != wanted;
    case VOR::OP_LESS_THAN: return count < wanted;
    case VOR::OP_GREATER_THAN: return count > wanted;
    case VOR::OP_LESS_THAN_OR_EQUAL_TO: return count <= wanted;
    case VOR::OP_GREATER_THAN_OR_EQUAL_TO: return count >= wanted;
    default: return false;
    }
}

} // namespace

// Gathers the counters that show whether the duel has moved on: undo records and position,
// actions, zone changes, turn, phase, step and passes. Two equal stamps let an old count be used
// again. A filter that depends on something which moves none of these would therefore keep a stale
// count.
TutorialDuelStamp TutorialHooks::StampOf(const VOR::CDuel& duel)
{
    TutorialDuelStamp s;
    s.duel = &duel;
    const VOR::CUndoBuffer& undo = duel.GetUndoBuffer();
    s.records = undo.GetRecordCount();
    s.position = undo.GetPosition();
    s.actions = duel.GetActionCount();
    s.zoneChanges = VOR::ZoneStateOf(duel).GetZoneChangeCounter();
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    s.turn = turn.GetTurnNumber();
    s.phase = turn.GetPhase();
    s.step = turn.GetStep();
    s.passes = duel.GetStateBasedActions().GetPassCount();
    return s;
}

// Finds the first condition in the script that counts the same thing, and returns it if its count
// is fresh. leaderOptional is -2 before the search, -1 when there is no leader, else an index. If
// the first condition of action 1 counts as the first of action 0, its leader is 0, 0. The search
// is made once, so the script's lists must keep their order afterwards.
const TutorialCondition* TutorialHooks::sameCountOf(TutorialCondition& condition, const TutorialDuelStamp& now) const
{
    const TutorialScript* script = m_manager.Script();
    if (!script) return nullptr;
    if (condition.leaderOptional == -2) {
        condition.leaderOptional = -1;
        bool found = false;
        for (size_t o = 0; o < script->optionalActions.size() && !found; ++o) {
            const std::vector<TutorialCondition>& conditions = script->optionalActions[o].conditions;
            for (size_t c = 0; c < conditions.size() && !found; ++c) {
                if (!conditions[c].CountsAs(condition)) continue;
                found = true;
                // Meeting itself first makes this condition the leader of its kind; it keeps -1
                // and does its own counting.
                if (&conditions[c] == &condition) break;
                condition.leaderOptional = static_cast<int32_t>(o);
                condition.leaderCondition = static_cast<int32_t>(c);
            }
        }
    }
    if (condition.leaderOptional < 0 || static_cast<size_t>(condition.leaderOptional) >= script->optionalActions.size()) return nullptr;
    const std::vector<TutorialCondition>& conditions = script->optionalActions[static_cast<size_t>(condition.leaderOptional)].conditions;
    if (condition.leaderCondition < 0 || static_cast<size_t>(condition.leaderCondition) >= conditions.size()) return nullptr;
    const TutorialCondition& leader = conditions[static_cast<size_t>(condition.leaderCondition)];
    // The leader may hold an old count, for instance when its own action has fired or stopped at
    // an earlier condition. Null then makes the caller count for itself.
    return leader.counted && leader.countedAt == now ? &leader : nullptr;
}

// The entry for evaluating one optional action alone: it takes its own stamp. Without conditions
// or a duel the answer is false, so an action with no conditions never fires.
bool TutorialHooks::EvaluateConditions(TutorialOptionalAction& optional, VOR::CFilter& filter)
{
    VOR::CDuel* duel = Duel();
    if (optional.conditions.empty() || !duel) return false;
    return evaluateConditions(optional, filter, StampOf(*duel));
}

// All conditions must hold, and the first that fails ends the work, leaving the later ones
// uncounted. For each one the step is tested first, then a kept or shared count is tried, and only
// then is the filter built and walked.
bool TutorialHooks::evaluateConditions(TutorialOptionalAction& optional, VOR::CFilter& filter, const TutorialDuelStamp& now)
{
    VOR::CDuel* duel = Duel();
    if (optional.conditions.empty() || !duel) return false;
    // The counts are made again only when the duel has changed since they were last made.
    for (TutorialCondition& c : optional.conditions) {
        // Step 12 switches the step test off. The test stands before the counting, so a condition
        // meant for another step costs no walk.
        if (c.step != 12 && c.step != duel->GetTurnStructure().GetStep()) return false;
        if (!(c.counted && c.countedAt == now)) {
            // A condition of the lesson with the same filter counted on the duel as it is now
            // counted for this one too.
            if (const TutorialCondition* same = sameCountOf(c, now)) {
                // Only the count and its object are shared; the comparison stays the condition's
                // own. With a shared count of 3, one that wants at least 1 holds while one that
                // wants exactly 0 fails.
                c.counted = true;
                c.countedAt = now;
                c.count = same->count;
                c.countedObject = same->countedObject;
            }
        }
        if (c.counted && c.countedAt == now) {
            // The stored object is set again from a kept count, so it is the same whether or not
            // the filter was walked. When several conditions have one, the last reached wins.
            if (c.countedObject) optional.storedObject = c.countedObject;
            if (!Compare(c.count, c.op, c.resultCount)) return false;
            continue;
        }
        // Counts the walks really made, not the answers taken from a kept or shared count.
        ++m_countsMade;
        c.countedObject = nullptr;
        // The one filter serves every condition, so what the last one put in has to go first.
        filter.Reset(duel);
        for (const TutorialFilterElement& e : c.filterElements) {
            VOR::FilterElementParams params;
            params.op = e.op;
            // The value kind says which field of the element is filled: 0 a number, 1 a truth
            // value, 2 a player, 3 a name. Elements of another kind are skipped.
            switch (e.valueKind) {
            case 0:
                if (e.type == VOR::FILTER_ZONE) {
                    filter.SetZone(e.intValue);
                    // A zone is set on the filter itself instead of being added as an element.
                    // Naming it clears the zone's player, so an element that names the player must
                    // come after it, or it is lost.
                    filter.SetZonePlayer(nullptr);
                    continue;
                }
                params.value = e.intValue;
                break;
            case 1: params.wanted = e.boolValue; break;
            case 2: {
                VOR::CPlayer* chosen = nullptr;
                // 1 asks for the local human and 2 for the computer. The loop does not stop at a
                // match, so with several of a kind the last one is taken.
                for (VOR::CPlayer* p : duel->GetPlayers()) {
                    if (e.playerValue == 1 && p->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN) chosen = p;
                    if (e.playerValue == 2 && p->GetKind() == VOR::PLAYER_KIND_COMPUTER) chosen = p;
                }
                // Without such a player the element is left out, and the rest of the filter
                // decides alone.
                if (!chosen) continue;
                if (e.type == VOR::FILTER_ZONE) {
                    filter.SetZonePlayer(chosen);
                    continue;
                }
                params.player = chosen;
                break;
            }
            // The pointer leads into the condition's own string, which outlives the walk.
            case 3: params.name = e.stringValue.c_str(); break;
            default: continue;
            }
            filter.GetRoot().AddElementWithParams(e.type, params);
        }
        int32_t count = 0;
        // The walks add to one count, so a filter for both players and objects gives their sum.
        // The stack is walked by its entries and then not by objects as well.
        if (filter.GetFilterType() & VOR::FILTER_TYPE_PLAYERS) filter.ForEachMatchingPlayer(CountOnePlayer, &count, -1, nullptr, nullptr);
        if (filter.GetZone() == VOR::ZONE_STACK) filter.ForEachMatchingStackObject(CountOneEntry, &count, -1, nullptr, nullptr);
        else if (filter.GetFilterType() & VOR::FILTER_TYPE_OBJECTS) filter.ForEachMatchingObject(CountOne, &count, -1, nullptr, nullptr);
        // A second look at the matches, skipped when there are none. Condition 1 counts just those
        // that can attack: three matches of which two can attack give 2.
        if (count != 0 && c.countCondition != 0) {
            std::vector<VOR::CObject*> objects;
            filter.EvaluateObjects(nullptr, nullptr, &objects);
            if (c.countCondition == 1) {
                count = 0;
                for (VOR::CObject* o : objects) count += o->CanAttack(true) ? 1 : 0;
            } else if (c.countCondition == 2) {
                // The object is kept only when it is the sole match. With two matches the count
                // stays 2 and no object is stored.
                if (count == 1 && !objects.empty()) optional.storedObject = c.countedObject = objects.front();
            } else if (c.countCondition == 3 && count == 1 && !objects.empty()) {
                // The sole match is replaced by the number of its abilities on the stack, so one
                // object with two abilities waiting gives 2, and with none gives 0.
                count = 0;
                for (const VOR::CStackEntry& entry : duel->GetStack().GetEntries())
                    if (entry.IsAbility() && entry.GetObject() == objects.front()) ++count;
            }
        }
        // Kept before the comparison, so that a condition that fails is not counted again while
        // the duel stands still.
        c.counted = true;
        c.countedAt = now;
        c.count = count;
        if (!Compare(count, c.op, c.resultCount)) return false;
    }
    return true;
}

} // namespace tutorial
