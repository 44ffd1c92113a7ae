// AutomationManager: the automation harness's single state holder and its per-frame runner. It
// reads the selected script (a batch of scripts, or one script) into a queue, starts the queued
// scripts one after another, sets each scripted duel up through the shell, applies the script's
// actions to the duel one per idle frame, tests the win conditions, ends the script on its last
// action, on SAVE_AND_QUIT, at game over, at a turn limit or at a time-out, writes its report
// and, once the queue is empty, asks the shell to quit.
//
// What a caller must know:
// - The rules reach it through IAutomationServices (running, automated seats, holds turn,
//   cleanup allowed, the hand-limit switch, game over) and IQueryAutomation (answers from the
//   current action); the shell reaches it through Update once a frame and ResetScriptState
//   when a scripted duel has been torn down.
// - Everything runs on the shell's main thread; the duel itself loads on the shell's loader
//   thread while Update returns at once.
// - Time-outs run on the real clock given at construction; the scripted game clock is the
//   shell's. Reports take their dates from the date-time source given.
#pragma once

#include "game/automation/AutomationReport.h"
#include "game/automation/AutomationScriptReader.h"
#include "game/automation/ChallengeSolver.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Query.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
class CTeam;
} // namespace VOR

// The four debug switches a scripted duel runs under; the shell and the rules read them.
struct DebugSwitches {
    bool noHandLimit = false;        // entry 10
    bool noEmptyLibraryLoss = false; // entry 11
    bool neverEnds = false;          // entry 12
    bool editorTimeLock = false;     // entry 31
    void SetAll(bool on) { noHandLimit = noEmptyLibraryLoss = neverEnds = editorTimeLock = on; }
};

// What the harness asks of the application shell.
class IAutomationHost {
public:
    virtual ~IAutomationHost() = default;
    virtual bool IsAutomationRequested() const = 0; // the application's automation byte
    virtual const std::string& SelectedScriptPath() const = 0;
    virtual bool IsLoading() const = 0; // a loading thread runs
    virtual VOR::CDuel* GetDuel() = 0;
    // Game flow type 8: the duel of the set-up loads on the loading thread with the seed.
    virtual void StartScriptDuel(const VOR::CDuelConfig& setup, uint32_t seed) = 0;
    // Game flow state 4 with value 1: the duel is torn down, then ResetScriptState.
    virtual void LeaveDuel() = 0;
    virtual void RequestQuit() = 0;
    // The four debug switches on or off together (the shell owns them and tells the rules).
    virtual void SetDebugSwitches(bool on) = 0;
    virtual float GameSeconds() const = 0;
    // The menus' forced controls of a front-end script (a recording fake without menus).
    virtual void ForceMenuControl(int32_t control, bool controllerType) = 0;
    virtual bool TakeForcedControlsReset() = 0;
    // A screenshot into the path after the next frame; true once it has been taken (the flag
    // is cleared by reading it).
    virtual void RequestScreenshot(const std::string& path) = 0;
    virtual bool TakeScreenshotTaken() = 0;
    // A fatal script error: the crash report of the process (the path written, empty: none).
    virtual std::string WriteCrashReport() { return ""; }
    // The front end chose a script from the list: it becomes the selected one and the automation
    // byte is set (the next frame loads its queue).
    virtual void SelectScript(const std::string& /*path*/) {}
    // The text keys looked up and missing so far in the run, in the order first asked for (the
    // front-end report lists them). By default the game's text table's.
    virtual std::vector<std::wstring> MissingTextKeys() const;
    // A script starts: the first player slot not in use becomes the run's (slot 1 is released
    // when every slot is in use); progress state 1 gives it fresh user options, 2 also pushes them
    // into the menus.
    virtual void ApplyPlayerProfile(int32_t /*progressState*/) {}
};

// One run of one queued entry, for the summary.
struct AutomationRunRecord {
    int32_t kind = SCRIPT_KIND_NONE;
    std::string path;
    int32_t repeat = 0;
    bool passed = false;
    std::string report; // the report file written (empty: none)
    double seconds = 0.0;
    std::string note; // why it failed
};

struct AutomationSettings {
    double actionTimeout = 300.0; // real seconds an action or command may stay unfinished
    double batchTimeout = 0.0;    // real seconds the whole queue may take; 0: no limit
    bool hasSeed = false;         // the command line's seed overrides the scripts'
    uint32_t seed = 1;
};

class AutomationManager : public VOR::IAutomationServices, public VOR::IQueryAutomation {
public:
    using Clock = std::function<double()>; // real seconds

    AutomationManager(IAutomationHost& host, AutomationReport& reports, Clock realClock,
                      AutomationSettings settings = {});
    ~AutomationManager() override;
    AutomationManager(const AutomationManager&) = delete;
    AutomationManager& operator=(const AutomationManager&) = delete;
    static AutomationManager* Get();

    // ---- the runner ------------------------------------------------------------------------------
    void Update();
    void ResetScriptState();
    void EvaluateAssertions();
    void RecordScriptError(int32_t line, int32_t code);
    // A fatal start-up error while a run was requested: error {0, 2} and the report.
    void NoteFatalStartupError();

    // ---- IAutomationServices ---------------------------------------------------------------------
    bool IsRunning() const override { return m_running; }
    bool IsPlayerAutomated(int32_t seat) const override;
    int32_t RunningScriptKind() const override { return m_current ? m_current->kind : SCRIPT_KIND_NONE; }
    void FinishGame(VOR::CDuel& duel, const VOR::CTeam* winner) override;
    // The running script's own level (its ai_difficulty), else -1.
    int32_t OwnDifficulty() const override { return m_running ? m_contents.aiDifficulty : -1; }
    int32_t ChallengeSolverTeam() const override;
    bool HoldsTurn() const override { return m_holdsTurn; }
    bool CleanupAllowed() const override { return m_cleanupAllowed; }
    bool NoHandLimit() const override { return m_switches && m_switches->noHandLimit; }

    // ---- IQueryAutomation --------------------------------------------------------------------------
    int32_t CurrentCommand(int32_t seat) const override;
    int32_t AnswerIndex(int32_t seat, int32_t count) override;
    int32_t AnswerColour(int32_t seat) override;
    int32_t AnswerNumber(int32_t seat, int32_t maximum) override;
    VOR::CObject* CommandObject(int32_t seat) const override;
    VOR::CPlayer* CommandPlayer(int32_t seat) const override;
    void ConsumeCommand(int32_t seat) override;
    void NoteChosenTarget(int32_t seat, VOR::CObject* object, VOR::CPlayer* player) override;

    // ---- the script list for the front end --------------------------------------------------------
    // Every "*.xml" of the folder (the data's "Automation_Scripts"), by name; a second build gives
    // the same list, not a doubled one.
    void BuildScriptList(const std::string& folder);
    int32_t GetScriptCount() const { return int32_t(m_scriptList.size()); }
    // Entry n, counted from 1 as the menus count; false for an index outside 1..count (ours).
    bool GetScriptByIndex(int32_t n, std::string& displayName) const;
    bool StartScriptByIndex(int32_t n);

    // ---- state the shell and the tests read ------------------------------------------------------
    void SetDebugSwitchesSource(const DebugSwitches* switches) { m_switches = switches; }
    void SetHoldsTurn(bool on) { m_holdsTurn = on; }
    void SetAllPlayersAutomated();
    // Whether the harness makes the turn's decisions now: every seat is driven, or the solver
    // decides for the challenge's team (the computer opponent then keeps no step waiting).
    bool DrivesTheTurn() const;
    void ClearPlayerAutomated(int32_t slot);
    bool IsInitialised() const { return m_initialised; }
    bool HasFailed() const { return m_failed; }
    const std::vector<AutomationScriptEntry>& GetQueue() const { return m_queue; }
    const AutomationScriptEntry* GetCurrentEntry() const { return m_current; }
    const AutomationScriptContents& GetContents() const { return m_contents; }
    const AutomationAction* GetCurrentAction() const;
    int32_t GetTurnBase() const { return m_turnBase; }
    const std::vector<AutomationRunRecord>& GetRuns() const { return m_runs; }
    // The set-up record the script's player and deck elements describe.
    static bool BuildDuelConfig(const AutomationSetup& setup, VOR::CDuelConfig& config, std::string& error);
    // The by-name card search of the actions (auid map first); exposed for the tests.
    VOR::CObject* FindActionCard(const AutomationAction& action, bool own, int32_t zone);
    VOR::CPlayer* GetScriptPlayer(int32_t team, int32_t index) const;
    const ChallengeSolver& GetSolver() const { return m_solver; }

    // Where the time of the solves went (real seconds): the whole of each SOLVE action, and the
    // part that rolled the duel back, carried out the decisions and let the duel play them out
    // (its frames while solving), and the part that wrote the solutions. The rest is the solver's
    // own: candidates, attack and block searches, bookkeeping.
    struct SolveTiming {
        double total = 0.0;
        double duelWork = 0.0;
        double reports = 0.0; // writing each solution's report and saved duel, within the total
        int32_t rollBacks = 0;
        int32_t decisions = 0;
    };
    const SolveTiming& GetSolveTiming() const { return m_solveTiming; }
    bool IsSolving() const { return m_solving; }
    // The host's duel frame during a solve took this long.
    void AddSolveDuelSeconds(double seconds) { m_solveTiming.duelWork += seconds; }

private:
    void loadQueue();
    void startNextScript();
    bool loadScript(AutomationScriptEntry& entry);
    void startScriptDuel();
    void runScriptedDuel(VOR::CDuel& duel);
    void runFrontEndScript();
    bool checkActionTimeout();
    bool checkWinConditions(VOR::CDuel& duel);
    void applyAction(VOR::CDuel& duel, AutomationAction& action);
    void goToTurnStep(VOR::CDuel& duel, AutomationAction& action, VOR::CPlayer* player);
    void repeatStep(AutomationAction& action, bool found);
    void endScript();
    void recordRun(bool passed, const std::string& report, const std::string& note);
    bool isDuelIdle(const VOR::CDuel& duel) const;
    void commandStepDone(AutomationCommand& command);
    void relinquish();
    void solve(VOR::CDuel& duel, AutomationAction& action);
    class SolverDuel;

    IAutomationHost& m_host;
    AutomationReport& m_reports;
    Clock m_clock;
    AutomationSettings m_settings;
    const DebugSwitches* m_switches = nullptr;

    bool m_initialised = false;
    bool m_running = false;
    std::array<bool, 4> m_automated = {};
    bool m_holdsTurn = false;
    bool m_cleanupAllowed = true;
    bool m_failed = false;
    AutomationScriptEntry* m_current = nullptr;
    AutomationDateTime m_startDate;
    double m_startTime = 0.0;
    double m_endTime = 0.0;
    double m_batchStart = -1.0;
    int32_t m_turnBase = -1;
    int32_t m_previousAction = -1;
    int32_t m_currentAction = -1;
    double m_actionStartTime = 0.0;
    bool m_actionFinished = true;
    int32_t m_previousCommand = -1;
    int32_t m_currentCommand = -1;
    double m_commandStartTime = 0.0;
    bool m_commandFinished = true;
    double m_lastCommandTick = 0.0;
    bool m_reportWritten = false;
    bool m_ending = false;
    std::array<VOR::CTeam*, 4> m_teams = {};
    std::map<int32_t, VOR::CObject*> m_auids;
    AutomationScriptContents m_contents;
    std::vector<AutomationScriptEntry> m_queue; // front = next
    std::vector<AutomationScriptEntry> m_scriptList;
    std::vector<AutomationScriptError> m_queueErrors;
    std::vector<AutomationRunRecord> m_runs;
    std::string m_batchPath;
    std::string m_screenshotPath; // the pending screenshot (empty: none)
    int32_t m_screenshots = 0;
    ChallengeSolver m_solver;
    bool m_solving = false;
    double m_solveStart = 0.0;
    SolveTiming m_solveTiming;
};
