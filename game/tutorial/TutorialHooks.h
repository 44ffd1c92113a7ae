// TutorialHooks: the running lesson inside the duel. It answers the rules' questions (may this
// card be played, may this creature attack, may the declaration be finished, may the player
// interrupt, does the turn wait at this step), hears what happened (events, interrupts, passes,
// resolutions, objects leaving the battlefield, boxes closing), runs every action kind of the
// lesson files and the optional actions, and hands the lesson's scripted decisions to the
// computer opponent.
//
// What a caller must know:
// - One object serves as the rules' ITutorialServices (set in the duel's services) and as the
//   driver's ITutorialActions; it needs the manager, the presentation and a way to the running
//   duel, all owned by the caller and outliving it.
// - Outside a running lesson, and under free play, the questions answer as if no lesson ran and
//   the notifications do nothing, except where a method's comment says otherwise.
// - Boxes are the presentation's: the hooks keep their ids in the actions and close them through
//   it; a box that closes (the player's press or the lesson's own close) comes back through
//   OnMessageBoxClosed, which the constructor installs as the presentation's close listener.
// - Main thread only.
#pragma once

#include "game/tutorial/TutorialManager.h"
#include "game/tutorial/TutorialPresentation.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/DuelServices.h"

#include <functional>
#include <string>

namespace VOR {
class CDuel;
class CFilter;
class CObject;
class CPlayer;
} // namespace VOR

namespace tutorial {

// A card's name as the lessons write it (its card spec's name, widened; empty without one).
std::wstring WideName(const VOR::CObject& object);

class TutorialHooks : public VOR::ITutorialServices, public ITutorialActions {
public:
    using DuelSource = std::function<VOR::CDuel*()>;
    TutorialHooks(TutorialManager& manager, ITutorialPresentation& presentation, DuelSource duel);
    ~TutorialHooks() override;
    // The lesson's boxes go to another presentation from now on (the boxes it had open stay
    // where they are); the old one hears of no more closes.
    void SetPresentation(ITutorialPresentation& presentation);
    ITutorialPresentation& Presentation() const { return *m_presentation; }
    TutorialHooks(const TutorialHooks&) = delete;
    TutorialHooks& operator=(const TutorialHooks&) = delete;

    // ---- the rules' questions (VOR::ITutorialServices) -------------------------------------------
    // The turn waits at the step a `waitfor` waits for.
    bool IsHolding() const override { return IsWaitingAtStep(); }
    // The lock-step of a running lesson holds every window of the turn.
    bool HoldsWindows() const override;
    void OnStepEntered(int32_t step) override;
    void TriggerEvent(int32_t event) override;
    bool IsRunning() const override;
    bool AllowsAttack(const VOR::CObject&) const override;
    bool AllowsBlock(const VOR::CObject&) const override;
    bool AllowsInterrupt() const override;
    bool IsStackTimerPaused() const override;
    bool DirectsComputer() const override;
    const VOR::CAIDecision* GetAiDirective() override;
    void TriggerInterrupt() override;
    void OnFinishMain() override;
    // In the lesson player's own turn, his main phase is passed on already: he has passed in it,
    // or the turn is past it (a finish_main that comes after the pass has nothing to wait for).
    bool MainPhasePassedAlready() const;
    void OnItemResolved(const VOR::CObject& object) override;
    // Acts whenever a lesson is set, also when it is not active and under free play.
    void OnObjectLeavingBattlefield(const VOR::CObject& object) override;
    void OnDuelRestored() override { m_manager.SwitchLockstepOff(); }

    // ---- the presentation's and the controller's questions ---------------------------------------
    // The optional actions' play events come first (also under free play, and when a lesson is
    // set but not active); then only the card the current play action names.
    bool AllowsPlay(const VOR::CObject& card);
    // The same answer for a look that is no attempt to play (the HUD's play button, asked each
    // frame): the optional action whose play event the card is stays unmarked.
    bool WouldAllowPlay(const VOR::CObject& card) const;
    // The card shows the lesson's prompt for the target of the current play: that play names a
    // target and it is this card (case aside). False outside a running lesson.
    bool ShowsTargetPrompt(const VOR::CObject& card) const;
    bool AllowsCancelInterrupt() const override;
    bool AllowsFinishAttacking(bool showError);
    bool AllowsFinishBlocking();
    // Not switched off by free play.
    bool CanFinishMain();
    bool CanZoom() const;
    bool IsWaitingAtStep() const;
    bool IsCombatPausedAt(int32_t state) const;
    bool IsHintMessagePending() const;
    bool IsShowingHintMessage() const;
    bool CurrentPlayHasTarget() const;
    std::wstring GetPlayTargetName() const;
    bool HasAiDirective() const override;
    // The target the lesson chose for the computer's `ai_play2` play while it runs (null: none);
    // once the computer's target question took it, the completion timer is armed with 0 unless the
    // directive armed it already.
    const VOR::CObject* GetAiPlay2Target() const override;
    void OnAiPlay2TargetTaken() override;
    void StartAiPlayTimer();

    // ---- notifications -----------------------------------------------------------------------------
    void TriggerCancelInterrupt() override;
    void ZoomCard(const VOR::CObject& object);
    void UnZoomCard();
    void OnLastPlayedCard();
    void MoveCameraToNextPlayer();
    // Not switched off by free play.
    void OnMessageBoxClosed(int32_t box);
    // Also under free play.
    void PageMessageBox(int32_t delta) override;
    // Also under free play and without a lesson.
    void SetWithdrawCandidate(const VOR::CObject* object) { m_manager.withdrawCandidate = object; }
    void ShowAttackError();

    // ---- the driver's action set (ITutorialActions) ----------------------------------------------
    void Run(TutorialManager& manager, TutorialAction& action, bool started) override;
    void EvaluateOptionalActions(TutorialManager& manager) override;
    // A condition's count is made again only when the duel's stamp has moved since it was made.
    bool EvaluateConditions(TutorialOptionalAction& optional, VOR::CFilter& filter);
    static TutorialDuelStamp StampOf(const VOR::CDuel& duel);
    // The conditions' counts made so far (each one a walk over a zone).
    int64_t CountsMade() const { return m_countsMade; }

    // ---- for the forced hint and the scripted seats ----------------------------------------------
    // Once per frame after the driver: the forced card hint.
    void UpdateForcedHint();
    const VOR::CAIDecision& Decision() const { return m_decision; }
    VOR::CPlayer* PlayerSeat() const;
    VOR::CPlayer* ComputerSeat() const;
    VOR::CDuel* Duel() const { return m_duel ? m_duel() : nullptr; }
    // The card seen as the hand row's card at a slot: the player seat's hand in its order.
    const VOR::CObject* HandCardAt(int32_t slot) const;

private:
    bool runs() const;
    bool drawsForPlayer() const;
    bool directs() const { return runs() && !m_manager.freeAction; }
    // The first optional action not yet fired whose event is an attempt to play this card.
    TutorialOptionalAction* playEventOf(const VOR::CObject& card) const;
    // Whether the current play action names the card (every card when the lesson does not direct).
    bool playNames(const VOR::CObject& card) const;
    TutorialAction* current() const { return m_manager.CurrentAction(); }
    TutorialAction* main() const { return m_manager.CurrentMainAction(); }
    void close(TutorialAction& action);
    void showError(TutorialAction& action);
    void prompt(TutorialAction& action);
    void combatPrompt(TutorialAction& action, bool started);
    int32_t showBox(TutorialAction& action, int32_t layout, const std::wstring& title, bool mouse, bool paged);
    void runKind(TutorialManager& manager, TutorialAction& action, bool started);
    void runComputer(TutorialAction& action, bool started);
    void runBoard(TutorialAction& action, bool started);
    void runVoiceover(TutorialAction& action, bool started);
    void markThenDone(std::initializer_list<int32_t> kinds);
    VOR::CObject* findOnBattlefield(const std::wstring& name) const;
    // The lesson's first condition with this one's filter when it is another and has counted on
    // the duel as it is now; null otherwise.
    const TutorialCondition* sameCountOf(TutorialCondition& condition, const TutorialDuelStamp& now) const;
    bool evaluateConditions(TutorialOptionalAction& optional, VOR::CFilter& filter, const TutorialDuelStamp& now);

    TutorialManager& m_manager;
    ITutorialPresentation* m_presentation; // never null
    DuelSource m_duel;
    VOR::CAIDecision m_decision;
    const VOR::CObject* m_play2Target = nullptr;
    bool m_closing = false;
    int64_t m_countsMade = 0;
};

} // namespace tutorial
