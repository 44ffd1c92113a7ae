// TutorialManager: holds the tutorial lessons read from "Tutorial/*.xml", starts one for a
// tutorial match and drives it once per frame: it walks the action list one action at a time,
// runs each action through its kind's handler, waits while the presentation or the duel is busy,
// runs the optional action whose conditions or event came true, keeps the lesson's voice-overs
// and the lock-step flag the rules read.
//
// What a caller must know:
// - The duel, the presentation and the sound come through ITutorialWorld; the handlers of the
//   action kinds and the optional-action evaluation through ITutorialActions. Both are owned by
//   the caller and outlive the manager's use of them.
// - An action completes by arming the completion timer (ArmTimer); when the timer has run out
//   and the duel is idle, the driver moves on. A busy duel is asked again every 0.1 s.
// - SelectTutorial reads every lesson again; a reference to a script does not survive it.
// - Log lines go to the world's log in the order the driver makes them ("Tutorial Action: %s",
//   "Tutorial LOCKSTEP now %s", "Tutorial: NextAction: Now at action %d of %d").
#pragma once

#include "game/tutorial/XMLTutorialHandler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tutorial {

// A loaded voice-over sound; opaque to the manager.
using TutorialSound = void*;

class ITutorialWorld {
public:
    virtual ~ITutorialWorld() = default;
    // The duel's human player and computer player (opaque), found once a duel runs.
    virtual void* HumanSeat() = 0;
    virtual void* ComputerSeat() = 0;
    // Whether the local human player's presentation is busy; zoomedLand: the current action
    // waits on a zoomed land.
    virtual bool PresentationBusy(bool zoomedLand) = 0;
    // No query pending, no entry resolving, no trigger waiting outside the untap step, no
    // decision pending.
    virtual bool DuelIdle() = 0;
    virtual float FrameSeconds() = 0;
    virtual int Language() = 0;
    // Loads a voice file (data path); null when it does not load.
    virtual TutorialSound LoadSound(const std::string& path) = 0;
    virtual void ReleaseSound(TutorialSound sound) = 0;
    // Stops the voice channel and forgets its sound.
    virtual void StopVoice() = 0;
    // Plays a loaded voice sound as a stream on the voice channel; false when it does not play.
    virtual bool PlayVoice(TutorialSound) { return false; }
    // The controller kind of the first active local player slot (1: a game controller).
    virtual int32_t ControllerKind() { return 0; }
    virtual void Log(const std::string& line) = 0;
    virtual void ReportError(const std::string& line) = 0;
};

class TutorialManager;

class ITutorialActions {
public:
    virtual ~ITutorialActions() = default;
    // Runs the handler of the action's kind; started: its first frame.
    virtual void Run(TutorialManager& manager, TutorialAction& action, bool started) = 0;
    // Marks the optional actions whose conditions hold as fired (run before the timer each frame).
    virtual void EvaluateOptionalActions(TutorialManager& manager) = 0;
};

class TutorialManager {
public:
    explicit TutorialManager(ITutorialWorld& world, ITutorialActions& actions, TutorialReadSettings display = {});
    ~TutorialManager();
    TutorialManager(const TutorialManager&) = delete;
    TutorialManager& operator=(const TutorialManager&) = delete;
    static TutorialManager* Instance();

    void LoadTutorials();
    bool SelectTutorial(int32_t id);
    bool Reset();
    void Update();
    bool NextAction();
    void PrepareVoiceovers(TutorialScript& script);
    void StopVoiceovers(TutorialScript& script);

    // Lock-step ends (a restored duel, a closed one), with its log line when it was on.
    void SwitchLockstepOff() { SetLockstep(false); }
    // An action completes: arms the completion timer with the delay unless it is armed.
    void ArmTimer(float delay);
    // The main-list action at currentIndex, else the then-action of the running optional action,
    // else null.
    TutorialAction* CurrentAction();
    TutorialAction* CurrentMainAction();
    TutorialAction* NextMainAction();

    ITutorialWorld& World() { return m_world; }
    const TutorialReadSettings& Display() const { return m_display; }
    const std::vector<TutorialScript>& Scripts() const { return m_scripts; }
    TutorialScript* Script() { return m_script; }
    bool IsActive() const { return m_active; }
    bool Lockstep() const { return m_lockstep; }
    bool TimerArmed() const { return m_timerArmed; }
    float TimerLeft() const { return m_timer; }
    bool ActionStarted() const { return m_actionStarted; }
    TutorialOptionalAction* RunningOptional() { return m_runningOptional; }
    // The voice sound loaded for an action (null when none).
    TutorialSound VoiceOf(const TutorialAction& action) const;
    TutorialSound ControllerVoiceOf(const TutorialAction& action) const;
    // Holds the sound of a running uninterruptible voice-over until an action ends that may cut it.
    void HoldVoice(TutorialSound sound) { m_voiceHeld = sound; }
    TutorialSound HeldVoice() const { return m_voiceHeld; }
    void* playerSeat = nullptr;
    void* aiSeat = nullptr;

    // Shared with the hooks and the actions.
    bool forcedHintPending = false;
    const void* forcedHintCard = nullptr;
    float promptTimer = 0;
    bool stackTimerPaused = false;
    const std::wstring defaultTitle = L"TUT1_TITLE_ACTION";
    const void* withdrawCandidate = nullptr;
    bool canZoom = true;
    bool freeAction = false;
    bool forcingHint = false;
    bool combatPaused = false;
    int32_t pausedClashState = 0;
    bool suppressFinishBlocking = false;

private:
    void SetLockstep(bool on);
    void RunAction(TutorialAction& action);
    std::string VoiceFolder() const;

    ITutorialWorld& m_world;
    ITutorialActions& m_actions;
    TutorialReadSettings m_display;
    std::vector<TutorialScript> m_scripts;
    TutorialScript* m_script = nullptr;
    TutorialSound m_voiceHeld = nullptr;
    bool m_active = false;
    bool m_timerArmed = false;
    float m_timer = 0;
    bool m_actionStarted = false;
    bool m_lockstep = false;
    TutorialOptionalAction* m_runningOptional = nullptr;
    // The sounds of the running script's voice-over actions, by action (main list, then
    // then-lists in order); kept beside the records so a copy of a script never owns them.
    struct Voices {
        TutorialSound voice = nullptr;
        TutorialSound controller = nullptr;
    };
    std::vector<std::pair<const TutorialAction*, Voices>> m_voices;
};

} // namespace tutorial
