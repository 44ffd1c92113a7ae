/*
 * Steps a chosen lesson through its actions, one Update per frame. Update waits for the
 * presentation, has the optional actions evaluated, counts the completion timer down and then runs
 * either an optional action's list or the main action through ITutorialActions. An action ends
 * when the timer is armed and runs out, which moves currentIndex on. SelectTutorial must come
 * first: it reads the files again and loads the voices, and the script, optional action and voice
 * entries all point into the records read there.
 */
#include "game/tutorial/TutorialManager.h"

#include "engine/data/FileSystem.h"

#include <algorithm>
#include <cstdio>

namespace tutorial {

namespace {

// The manager constructed last. An older one that is destroyed later leaves it alone, because the
// destructor clears it only when it is its own.
TutorialManager* g_manager = nullptr;

// Characters outside ASCII become '?'. The test for c >= 0 matters where wchar_t is signed.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out.push_back(c >= 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

bool IsVoiceover(int32_t kind) { return kind == TA_VOICEOVER || kind == TA_VOICEOVER_UNINTERRUPTIBLE; }

// The kinds that run while the presentation is still busy with the previous one.
bool RunsThroughBusyPresentation(int32_t kind)
{
    // Update asks this about the action that comes next, not the one now running.
    return kind == TA_SHOW_INFOGRAPHIC || kind == TA_ZOOM_OUT || kind == TA_ZOOM_MESSAGE || kind == 65 /* toggle_zoom */ ||
           kind == TA_VOICEOVER_UNINTERRUPTIBLE || kind == 54 /* play_zoomed_land */;
}

} // namespace

TutorialManager::TutorialManager(ITutorialWorld& world, ITutorialActions& actions, TutorialReadSettings display)
    : m_world(world), m_actions(actions), m_display(display)
{
    g_manager = this;
}

TutorialManager::~TutorialManager()
{
    if (m_script) StopVoiceovers(*m_script);
    if (g_manager == this) g_manager = nullptr;
}

TutorialManager* TutorialManager::Instance() { return g_manager; }

void TutorialManager::LoadTutorials()
{
    // The records go: no reference into them may stay.
    if (m_script) StopVoiceovers(*m_script);
    m_script = nullptr;
    m_runningOptional = nullptr;
    const size_t before = m_scripts.size();
    m_scripts.clear();
    m_scripts.reserve(before);
    TutorialReadSettings settings = m_display;
    settings.language = m_world.Language();
    qv_FileSystem_FindDataFiles("Tutorial", "*.xml", [&](const std::string& path, const std::string&) { m_scripts.push_back(ReadTutorialFile(path, settings)); });
    // Sorting must be over before a pointer into the list is taken. Files with the same id keep
    // the order they were found in, so SelectTutorial takes the first of them.
    std::stable_sort(m_scripts.begin(), m_scripts.end(), [](const TutorialScript& a, const TutorialScript& b) { return a.id < b.id; });
    for (const TutorialScript& s : m_scripts)
        for (const std::string& r : s.reports) m_world.ReportError(r);
}

// Every selection reads all files again, so the started, done and fired marks of an earlier run
// are gone. An unknown id returns false with no script set, and Update then does nothing.
bool TutorialManager::SelectTutorial(int32_t id)
{
    LoadTutorials();
    auto it = std::find_if(m_scripts.begin(), m_scripts.end(), [id](const TutorialScript& s) { return s.id == id; });
    if (it == m_scripts.end()) return false;
    m_script = &*it;
    PrepareVoiceovers(*m_script);
    // An armed timer of 0 runs out in the first Update that reaches it; once the duel is idle,
    // NextAction moves the index from -1 to action 0.
    m_timer = 0;
    m_timerArmed = true;
    m_active = true;
    forcedHintPending = false;
    forcedHintCard = nullptr;
    m_actionStarted = false;
    canZoom = true;
    freeAction = false;
    forcingHint = false;
    m_runningOptional = nullptr;
    withdrawCandidate = nullptr;
    SetLockstep(true);
    stackTimerPaused = false;
    return true;
}

// The loaded records stay, but the lesson, the seats and the pending hint are let go. The
// lock-step is cleared directly, so this change is not logged.
bool TutorialManager::Reset()
{
    if (m_script) StopVoiceovers(*m_script);
    m_active = false;
    forcedHintPending = false;
    forcedHintCard = nullptr;
    m_script = nullptr;
    m_runningOptional = nullptr;
    playerSeat = nullptr;
    aiSeat = nullptr;
    m_lockstep = false;
    // The attacker kept for a withdrawal belongs to the duel that ends here.
    withdrawCandidate = nullptr;
    return true;
}

void TutorialManager::SetLockstep(bool on)
{
    if (m_lockstep == on) return;
    m_world.Log(std::string("Tutorial LOCKSTEP now ") + (on ? "Enabled" : "Disabled"));
    m_lockstep = on;
}

// The first call wins: after ArmTimer(2), a call with 0.5 changes nothing until the timer has run
// out. An action may therefore call it every frame without pushing its own end back.
void TutorialManager::ArmTimer(float delay)
{
    if (m_timerArmed) return;
    m_timerArmed = true;
    m_timer = delay;
}

// Null before the first action (index -1) and after the last one (index at or past the size).
TutorialAction* TutorialManager::CurrentMainAction()
{
    if (!m_script) return nullptr;
    const int32_t i = m_script->currentIndex;
    if (i < 0 || static_cast<size_t>(i) >= m_script->actions.size()) return nullptr;
    return &m_script->actions[static_cast<size_t>(i)];
}

// Before the lesson's first step this is action 0. The sum is made in 64 bits so that it can't
// overflow.
TutorialAction* TutorialManager::NextMainAction()
{
    if (!m_script) return nullptr;
    const int64_t i = static_cast<int64_t>(m_script->currentIndex) + 1;
    if (i < 0 || static_cast<size_t>(i) >= m_script->actions.size()) return nullptr;
    return &m_script->actions[static_cast<size_t>(i)];
}

// The main action goes first even while an optional one runs; the optional list's action is given
// only when there is no main action.
TutorialAction* TutorialManager::CurrentAction()
{
    if (TutorialAction* a = CurrentMainAction()) return a;
    TutorialOptionalAction* o = m_runningOptional;
    if (o && !o->finished && o->thenIndex >= 0 && static_cast<size_t>(o->thenIndex) < o->thenActions.size())
        return &o->thenActions[static_cast<size_t>(o->thenIndex)];
    return nullptr;
}

void TutorialManager::Update()
{
    if (!m_active || !m_script) return;
    if (!playerSeat || !aiSeat) {
        if (void* p = m_world.HumanSeat()) playerSeat = p;
        if (void* a = m_world.ComputerSeat()) aiSeat = a;
    }
    // Presentation wait.
    const TutorialAction* current = CurrentMainAction();
    const TutorialAction* next = NextMainAction();
    if (!current) {
        if (m_world.PresentationBusy(false)) return;
    } else if (!(next && RunsThroughBusyPresentation(next->kind))) {
        // The presentation is told when the current kind is 54, so that it can judge itself busy
        // differently for it.
        if (m_world.PresentationBusy(current->kind == 54)) return;
    }
    m_actions.EvaluateOptionalActions(*this);
    m_actionStarted = false;
    if (m_timerArmed) {
        m_timer -= m_world.FrameSeconds();
        // While the timer counts, neither the main action nor an optional list is run. With a
        // delay of 0.5 and frames of 0.25, the first frame returns here and the second goes on.
        if (m_timer > 0) return;
        // Must be cleared before ArmTimer below, which ignores a timer still armed. A busy duel is
        // asked again after 0.1 seconds.
        m_timerArmed = false;
        if (!m_world.DuelIdle()) {
            ArmTimer(0.1f);
            return;
        }
        if (!NextAction()) SetLockstep(false);
        m_actionStarted = true;
        m_timer = 0;
    }
    // The running optional action.
    m_runningOptional = nullptr;
    // The first unfinished entry that qualifies wins, so the order in the file is the priority.
    // One with an event needs that event matched; one without needs only to have fired.
    for (TutorialOptionalAction& o : m_script->optionalActions) {
        if (o.finished) continue;
        if ((o.fired && !o.hasEvent) || o.eventMatched) {
            m_runningOptional = &o;
            break;
        }
    }
    if (TutorialOptionalAction* o = m_runningOptional; o && !o->thenActions.empty()) {
        TutorialThenAction& t = o->thenActions[static_cast<size_t>(std::clamp<int32_t>(o->thenIndex, 0, static_cast<int32_t>(o->thenActions.size()) - 1))];
        // Each entry of the list runs once as started, then every frame as not started until it is
        // marked done. The main action doesn't run in those frames.
        if (!t.started) {
            t.started = true;
            m_actionStarted = true;
            RunAction(t);
            return;
        }
        if (!t.done) {
            m_actionStarted = false;
            RunAction(t);
            return;
        }
        // There is no return after this: in the frame that leaves a finished entry, the main
        // action runs again as newly started, which also sets the lock-step by its kind again.
        m_actionStarted = true;
        ++o->thenIndex;
        if (static_cast<size_t>(o->thenIndex) >= o->thenActions.size()) o->finished = true;
        if (o->hasEvent && o->finished) {
            // Armed again: its event can run the list once more.
            o->eventMatched = false;
            for (TutorialThenAction& each : o->thenActions) each.started = each.done = false;
            o->finished = false;
            o->thenIndex = 0;
        }
        m_runningOptional = nullptr;
    }
    TutorialAction* main = CurrentMainAction();
    if (!main) {
        SetLockstep(false);
        return;
    }
    RunAction(*main);
}

// The lock-step is set only in an action's starting frame, so a change made to it afterwards lasts
// until the next start. The kinds that wait for the duel to move on switch it off, since the turn
// could not get there while it is held.
void TutorialManager::RunAction(TutorialAction& action)
{
    const bool started = m_actionStarted;
    if (started) {
        const char* name = TutorialActionLogName(action.kind);
        m_world.Log(std::string("Tutorial Action: ") + (name ? name : "?"));
    }
    m_actions.Run(*this, action, started);
    if (started) {
        const bool off = action.kind == TA_WAIT_FOR_STEP || action.kind == TA_WAIT_FOR_CLASH_STATE || action.kind == 42 /* finish_main */;
        SetLockstep(!off);
    }
}

bool TutorialManager::NextAction()
{
    if (!m_script) return false;
    TutorialScript& s = *m_script;
    const int32_t n = static_cast<int32_t>(s.actions.size());
    const TutorialAction* leaving = CurrentMainAction();
    // A held voice goes on when the action being left is an uninterruptible voiceover or is marked
    // dontInterrupt.
    if (m_voiceHeld && leaving && leaving->kind != TA_VOICEOVER_UNINTERRUPTIBLE && !leaving->dontInterrupt) {
        m_world.StopVoice();
        m_voiceHeld = nullptr;
    }
    // Looks at the action before the one being left, so a plain voiceover may speak on through its
    // successor: with a voiceover at 3, going from 3 to 4 leaves it alone here and going from 4 to
    // 5 stops it. The upper bound is needed because the index can move past the end.
    if (s.currentIndex > 0 && s.currentIndex <= n && s.actions[static_cast<size_t>(s.currentIndex - 1)].kind == TA_VOICEOVER) m_world.StopVoice();
    ++s.currentIndex;
    char line[96];
    std::snprintf(line, sizeof line, "Tutorial: NextAction: Now at action %d of %d", s.currentIndex, n);
    m_world.Log(line);
    return s.currentIndex >= 0 && s.currentIndex < n;
}

// A language without its own case gets the EN folder. The folder is read when the voices are
// prepared, so a change of language counts from the next selection.
std::string TutorialManager::VoiceFolder() const
{
    switch (m_world.Language()) {
    case 2: return "tutorial/FR/";
    case 3: return "tutorial/DE/";
    case 4: return "tutorial/ES/";
    case 5: return "tutorial/IT/";
    case 8: return "tutorial/JA/";
    case 10: return "tutorial/KO/";
    case 11: return "tutorial/RU/";
    case 12: return "tutorial/PT_BR/";
    default: return "tutorial/EN/";
    }
}

// The sounds are kept under the address of their action, so the records must not move or be copied
// while they are in use. An empty name loads nothing and reports nothing; a sound that fails to
// load is reported and stays null.
void TutorialManager::PrepareVoiceovers(TutorialScript& script)
{
    StopVoiceovers(script);
    m_voiceHeld = nullptr;
    script.currentIndex = -1;
    const std::string folder = VoiceFolder();
    const auto load = [&](const std::wstring& name) -> TutorialSound {
        if (name.empty()) return nullptr;
        const std::string path = folder + Narrow(name);
        TutorialSound s = m_world.LoadSound(path);
        if (!s) m_world.ReportError("Could not load sound '" + path + "'");
        return s;
    };
    const auto prepare = [&](const TutorialAction& a) {
        if (!IsVoiceover(a.kind)) return;
        Voices v;
        v.voice = load(a.source);
        v.controller = load(a.sourceController);
        m_voices.emplace_back(&a, v);
    };
    for (const TutorialAction& a : script.actions) prepare(a);
    for (const TutorialOptionalAction& o : script.optionalActions)
        for (const TutorialThenAction& t : o.thenActions) prepare(t);
}

// Releases every loaded sound, whichever script is passed, because m_voices holds those of one
// lesson at a time.
void TutorialManager::StopVoiceovers(TutorialScript&)
{
    for (auto& [action, v] : m_voices) {
        (void)action;
        if (v.voice) m_world.ReleaseSound(v.voice);
        if (v.controller) m_world.ReleaseSound(v.controller);
    }
    m_voices.clear();
}

// Null both for an action that is no voiceover and for one whose sound was not loaded.
TutorialSound TutorialManager::VoiceOf(const TutorialAction& action) const
{
    for (const auto& [a, v] : m_voices)
        if (a == &action) return v.voice;
    return nullptr;
}

TutorialSound TutorialManager::ControllerVoiceOf(const TutorialAction& action) const
{
    for (const auto& [a, v] : m_voices)
        if (a == &action) return v.controller;
    return nullptr;
}

} // namespace tutorial
