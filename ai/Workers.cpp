#include "ai/Workers.h"

#include "ai/CombatScoring.h"
#include "engine/script/Lua.h"
#include "engine/system/Clock.h"
#include "engine/system/Log.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include <sched.h>

namespace AI {

namespace {

constexpr int32_t MAX_APPLICATION_PROCESSORS = 8;
constexpr int32_t MIN_APPLICATION_PROCESSORS = 2;
constexpr int64_t CLAIM_WORK = 8; // a claim's own cost in the search's work measure

std::atomic<bool> g_singleThreaded{false};

bool anyOpenQuery(const VOR::CDuel& duel)
{
    for (const VOR::CPlayer* player : duel.GetPlayers())
        if (player->GetQuerySlots().HasOpenQuery()) return true;
    return false;
}

bool anyLiveDecision(const VOR::CDuel& duel)
{
    // A player out of the game decides nothing more, whatever it left queued.
    for (const VOR::CPlayer* player : duel.GetPlayers())
        if (player->GetFrontSource() && !player->IsOutOfTheGame()) return true;
    return false;
}

// A copy is idle when nothing is asked, resolved or waiting: only then may its history move.
bool isCopyIdle(VOR::CDuel& copy, bool checkTriggers)
{
    if (anyOpenQuery(copy) || copy.GetStack().IsResolving() || copy.IsPresentationPauseRunning()) return false;
    if (checkTriggers && copy.Events().HasPendingTriggers(copy) &&
        copy.GetTurnStructure().GetStep() != VOR::STEP_UNTAP)
        return false;
    return !anyLiveDecision(copy);
}

// What a copy asks of the application: constant answers taken from the main duel's shell on the
// main thread, and the workers' own clock. A copy never plays a sound or reports a duel's end.
class CopyShell : public VOR::IShellServices {
public:
    CopyShell(const VOR::IShellServices& main, CSearchWorkers& workers)
        : m_config(main.GetGeneralConfig()), m_flowType(main.GameFlowType()), m_neverEnd(main.NeverEndGame()), m_ignoresTurnLimits(main.IgnoresTurnLimits()), m_deckMode(main.DeckMode()), m_frameSeconds(main.FrameSeconds()), m_workers(workers)
    {
    }
    const QV::CConfigFile* GetGeneralConfig() const override { return m_config; }
    bool IsRulesThread() const override { return false; }
    bool IsLoadingThreadRunning() const override { return false; }
    bool IsDuelInProgress() const override { return true; }
    bool IsHoldingDuel() const override { return false; }
    int32_t GameFlowType() const override { return m_flowType; }
    bool IsStartingUp() const override { return false; }
    bool LimitsOpeningHandRecords() const override { return false; }
    bool IsRestoringSavedDuel() const override { return false; }
    bool NeverEndGame() const override { return m_neverEnd; }
    bool IgnoresTurnLimits() const override { return m_ignoresTurnLimits; }
    void PlaySound(int32_t, float) override {}
    void PlayNamedSound(const char*, float) override {}
    bool GameSoundsOn() const override { return false; }
    void StopGameSounds() override {}
    int64_t CalendarSeconds() const override { return 0; }
    float FrameSeconds() const override { return m_frameSeconds; }
    float GameClockSeconds() const override { return static_cast<float>(m_workers.Now()); }
    void NoteDuelEnded(VOR::CDuel&) override {}
    void SetResultSoundState(int32_t) override {}
    void StopMusic() override {}
    int32_t DeckMode() const override { return m_deckMode; }

private:
    const QV::CConfigFile* m_config;
    int32_t m_flowType;
    bool m_neverEnd;
    bool m_ignoresTurnLimits;
    int32_t m_deckMode;
    float m_frameSeconds;
    CSearchWorkers& m_workers;
};

// The computer opponent as a copy's rules see it: the notes go to the copy's search, the
// difficulty table is the main opponent's (read only), and nothing else is done.
class CopyOpponent : public VOR::CHeadlessComputerOpponent {
public:
    explicit CopyOpponent(VOR::IComputerOpponent* main) : m_main(main) {}
    // A copy of a duel with computer seats is built like the duel (it makes no context).
    bool Available() const override { return true; }
    void NotePlayerChanged(VOR::CDuel& copy, VOR::CPlayer& player) override
    {
        if (CSearchContext* context = SearchContextOf(copy)) AI::NotePlayerAffected(*context, player);
    }
    void NotePlayerAffected(VOR::CDuel& copy, VOR::CPlayer& player) override
    {
        if (CSearchContext* context = SearchContextOf(copy)) AI::NotePlayerAffected(*context, player);
    }
    bool GetDifficultyRow(int32_t row, VOR::DifficultyRow& out, float& overrideTime) const override
    {
        return m_main && m_main->GetDifficultyRow(row, out, overrideTime);
    }
    bool IsNotingChanges(const VOR::CDuel& copy) const override
    {
        const CSearchContext* context = SearchContextOf(copy);
        return context && (context->levelNotes || context->sharedNotes);
    }
    void NoteObjectChanged(VOR::CDuel& copy, VOR::CObject& object) override
    {
        if (CSearchContext* context = SearchContextOf(copy)) NoteRulesEvent(*context, object);
    }
    const VOR::CTeam* GetSearchingTeam(const VOR::CDuel& copy) const override
    {
        const CSearchContext* context = SearchContextOf(copy);
        return context ? context->searchingTeam.load() : nullptr;
    }
    VOR::CPlayer* GetSearchPerspective(const VOR::CDuel& copy) const override
    {
        const VOR::CTeam* team = GetSearchingTeam(copy);
        if (!team) return nullptr;
        for (VOR::CPlayer* player : copy.GetPlayers())
            if (player->GetTeam() == team) return player;
        return nullptr;
    }
    int32_t GetSearchStamp(const VOR::CDuel& copy) const override
    {
        const CSearchContext* context = SearchContextOf(copy);
        return context ? context->generation : 0;
    }

private:
    VOR::IComputerOpponent* m_main;
};

// A copy's rules events go to its own trigger store; while its search notes changes, the object
// each event is about is noted first.
class CopyEvents : public VOR::IDuelEvents {
public:
    bool Consider(VOR::CDuel& duel, const VOR::DuelEvent& event) override
    {
        return duel.GetTriggerStore().Consider(duel, event);
    }
    void Fire(VOR::CDuel& duel, const VOR::DuelEvent& event) override
    {
        CSearchContext* context = SearchContextOf(duel);
        if (context && event.object && (context->levelNotes || context->sharedNotes))
            NoteRulesEvent(*context, *event.object);
        duel.GetTriggerStore().Fire(duel, event);
    }
    bool HasPendingTriggers(const VOR::CDuel& duel) const override
    {
        return duel.GetTriggerStore().HasPendingTriggers(duel);
    }
    bool PutPendingTriggersOnStack(VOR::CDuel& duel) override
    {
        return duel.GetTriggerStore().PutPendingTriggersOnStack(duel);
    }
    bool CheckPendingTriggers(VOR::CDuel& duel) override { return duel.GetTriggerStore().CheckPendingTriggers(duel); }
    void PurgeOutOfZoneTriggers(VOR::CDuel& duel) override { duel.GetTriggerStore().PurgeOutOfZoneTriggers(duel); }
    void RemovePlayerTriggers(VOR::CDuel& duel, VOR::CPlayer& player) override
    {
        duel.GetTriggerStore().RemovePlayerTriggers(duel, player);
    }
};

// The difficulty row's field of the search depth limit.
constexpr int32_t DEPTH_LIMIT_FIELD = 5;

bool isSearchState(int32_t state)
{
    return state >= CSearchContext::STATE_ROOT_RUN && state < CSearchContext::STATE_FINISHED;
}

// The level search as one worker runs it: the copy goes back to the snapshot the worker applied at
// its claim, positions are scored with the main duel's persona, and the search holds while the
// main thread wants new work or the scheduler starts over.
class WorkerHost : public ISearchHost {
public:
    WorkerHost(CSearchWorkers& workers, CSearchContext& context) : m_workers(workers), m_context(context) {}

    bool IsHeld() const override
    {
        if (m_context.stop.load()) return true;
        const CAISharedWork* shared = m_workers.GetSharedWork();
        if (!shared || !m_workers.GetContext().sharedWork.load()) return true;
        return shared->newWorkRequest.load() || shared->step.load() == CAISharedWork::STEP_START;
    }
    bool IsMainDuelRewinding() const override { return m_workers.GetMainDuel().GetUndoBuffer().IsRewinding(); }
    void ApplySnapshot(VOR::CDuel& copy) override { AI::ApplySnapshot(m_context.snapshot, copy); }
    const VOR::CPersonaWeights* GetWeights() const override { return m_workers.GetMainDuel().GetScoreWeights(); }
    int32_t GetDepthLimit(const VOR::CTeam& team) const override
    {
        // A team the opponent plays for a human reads the human's row.
        return m_context.duelCopy->GetDifficultyRowInt(DEPTH_LIMIT_FIELD, team.GetActivePlayer());
    }
    bool GiveUpWaitingForHorizon() const override
    {
        // Alone, nobody else can record it; nor while this search or the whole work is ending.
        if (m_workers.IsSingleThreadedRun() || IsHeld() || m_context.restart.load() || m_context.endOfDecision.load())
            return true;
        const CSearchContext* worker0 = m_workers.GetSharedWork()->worker0.load();
        if (!worker0 || worker0->stop.load()) return true;
        // Nor when no other worker is searching: nobody would record it before new work comes.
        const CAIWorkerTable& table = m_workers.GetTable();
        for (int32_t i = 0; i < table.registeredCount.load() && i < CAIWorkerTable::SLOTS; ++i) {
            const CSearchContext* other = table.workers[size_t(i)].load();
            if (other && other != &m_context && isSearchState(other->state.load())) return false;
        }
        return true;
    }
    bool GetCombatScoring(VOR::CDuel& copy, CombatScoring& scoring, SearchClock& clock) const override
    {
        scoring = ScoringFor(copy);
        const VOR::CTeam* active = copy.GetActiveTeam();
        clock = ClockFor(copy, active ? active->GetActivePlayer() : nullptr);
        // Single-threaded runs repeat exactly: their combat searches stop on the work clock.
        if (m_workers.IsSingleThreadedRun()) clock.UseWorkClock(WORK_CLOCK_STEP);
        return true;
    }
    int64_t CombatSlice() const override { return m_workers.CombatSlice(); }

private:
    CSearchWorkers& m_workers;
    CSearchContext& m_context;
};

} // namespace

// ---- how many workers ------------------------------------------------------------------------------

int32_t ApplicationProcessorCount(int32_t logicalProcessors)
{
    if (logicalProcessors <= 1) return 1;
    return std::clamp(logicalProcessors - 1, MIN_APPLICATION_PROCESSORS, MAX_APPLICATION_PROCESSORS);
}

int32_t WorkerCountFor(int32_t logicalProcessors)
{
    const int32_t application = ApplicationProcessorCount(logicalProcessors);
    return application >= 2 ? application - 1 : 1;
}

void SetSingleThreaded(bool on) { g_singleThreaded.store(on); }
bool IsSingleThreaded() { return g_singleThreaded.load(); }

int32_t GetWorkerCount(const CAIWorkerTable& table)
{
    return IsSingleThreaded() ? 1 : table.registeredCount.load();
}

CSearchContext* SearchContextOf(const VOR::CDuel& duel)
{
    return static_cast<CSearchContext*>(duel.GetSearchContext());
}

// ---- the workers -----------------------------------------------------------------------------------

struct CSearchWorkers::Worker {
    Worker(CSearchWorkers& workers, int32_t i)
        : index(i), shell(*workers.m_mainDuel.GetServices().shell, workers), opponent(workers.m_mainDuel.GetServices().computer)
    {
        services.shell = &shell;
        services.computer = &opponent;
        services.events = &events;
    }
    int32_t index;
    CopyShell shell;
    CopyOpponent opponent;
    CopyEvents events;
    VOR::DuelServices services;
    QV::Thread thread;
    // Built on the worker's thread; the main thread reaches it only through the table until the
    // thread has ended.
    std::unique_ptr<CSearchContext> context;
    std::atomic<bool> ended{false};
};

CSearchWorkers::CSearchWorkers(VOR::CDuel& mainDuel, CAIContext& context, WorkerOptions options)
    : m_mainDuel(mainDuel), m_context(context), m_options(std::move(options)), m_setup(mainDuel.GetConfig()), m_table(*context.workerTable)
{
    m_context.workingSnapshot.duel = &mainDuel;
    m_context.publishedSnapshot.duel = &mainDuel;
    m_shared = std::make_unique<CAISharedWork>();
    m_shared->table.store(&m_table);
}

CSearchWorkers::~CSearchWorkers()
{
    StopAllWorkers();
    DestroyWorkers();
}

double CSearchWorkers::Now() const
{
    if (m_options.gameClock) return m_options.gameClock();
    return qv_Time_Seconds();
}

std::string CSearchWorkers::GetBuildError() const
{
    QV::CriticalSectionGuard guard(m_errorLock);
    return m_buildError;
}

void CSearchWorkers::noteBuildError(const std::string& error)
{
    QV::CriticalSectionGuard guard(m_errorLock);
    if (m_buildError.empty()) m_buildError = error;
}

bool CSearchWorkers::Start(std::string& error)
{
    error.clear();
    if (!m_workers.empty()) return true;
    m_singleThreaded = IsSingleThreaded();
    const int32_t logical = m_options.logicalProcessors > 0 ? m_options.logicalProcessors : GetProcessorCount();
    m_oneProcessor = logical <= 1;
    m_mainProcessor = sched_getcpu();
    m_planned = m_singleThreaded ? 1 : WorkerCountFor(logical);
    // Every copy needs a script state of its own: no more workers than states are left.
    if (VOR::CScriptSystem* scripts = VOR::CScriptSystem::Instance()) {
        const int32_t left = scripts->StateCount() - std::max(scripts->ClaimCounter(), 0);
        m_planned = std::max(1, std::min(m_planned, left));
    }
    m_table.horizonStep = 0;
    m_table.horizonCombatKind = 1;
    m_table.horizonTurn = 0;
    m_table.horizonSet = false;
    m_context.sharedWork.store(m_shared.get());
    m_context.activeTable = &m_table;
    for (int32_t i = 0; i < m_planned; ++i) m_workers.push_back(std::make_unique<Worker>(*this, i));
    if (m_singleThreaded) {
        CSearchContext* context = BuildContext(0);
        if (!context) {
            error = GetBuildError();
            return false;
        }
        context->running = true;
        return true;
    }
    int32_t started = 0;
    for (int32_t i = 0; i < m_planned; ++i) {
        const std::string name = "AI worker " + std::to_string(i);
        m_workers[size_t(i)]->thread = QV::StartThread(name.c_str(), [this, i] { workerMain(i); });
        if (m_workers[size_t(i)]->thread.Joinable()) ++started;
        else m_workers[size_t(i)]->ended = true;
    }
    if (started == 0) error = "no search worker thread could be started";
    return started > 0;
}

void CSearchWorkers::Attach()
{
    m_context.prepareSnapshot = [this](CAIContext&) { PrepareSnapshot(); };
    m_context.resetWorkerSync = [this](CAIContext&) { ResetWorkerSync(); };
    if (m_singleThreaded) m_context.runWorkersOnce = [this](CAIContext&) { RunPass(); };
    // With the scheduler running the update takes each team's decision from its results.
    if (m_options.schedule) {
        m_results = std::make_unique<CSharedWorkResults>(*m_shared);
        m_context.results = m_results.get();
    }
}

void CSearchWorkers::workerMain(int32_t index)
{
    Worker& worker = *m_workers[size_t(index)];
    // Each worker on its own processor, skipping the one the main thread ran on at the start
    // (only on the machine's own count: an injected count is a test's, and pins nothing).
    if (m_options.logicalProcessors <= 0 && !m_oneProcessor)
        qv_Thread_SetIdealProcessor(m_mainProcessor < 0 || index < m_mainProcessor ? index : index + 1);
    CSearchContext* context = BuildContext(index);
    if (context) {
        context->running = true;
        while (LoopPass(*context)) {
        }
        context->running = false;
    }
    worker.ended = true;
}

CSearchContext* CSearchWorkers::BuildContext(int32_t index)
{
    Worker& worker = *m_workers[size_t(index)];
    auto context = std::make_unique<CSearchContext>();
    context->index = index;
    context->table = &m_table;
    context->workers = this;
    std::string error;
    std::unique_ptr<VOR::CDuel> copy = VOR::CDuel::Create(m_setup, worker.services, error, context.get());
    if (!copy) {
        noteBuildError("worker " + std::to_string(index) + ": the duel copy could not be built: " + error);
        return nullptr;
    }
    if (VOR::CScriptSystem::Instance() && !copy->GetScriptState())
        noteBuildError("worker " + std::to_string(index) + ": no script state was left for its duel copy");
    copy->WaitUntilReady();
    context->duelCopy = std::move(copy);
    context->snapshot.duel = context->duelCopy.get();
    CSearchContext* raw = context.get();
    worker.context = std::move(context);
    m_table.workers[size_t(index)].store(raw);
    int32_t count = m_table.registeredCount.load();
    while (count < index + 1 && !m_table.registeredCount.compare_exchange_weak(count, index + 1)) {
    }
    if (index == 0) m_shared->worker0.store(raw);
    return raw;
}

// ---- the worker loop -------------------------------------------------------------------------------

bool CSearchWorkers::LoopPass(CSearchContext& context)
{
    if (context.stop.load()) return false;
    if (m_oneProcessor && !m_singleThreaded) Sleep(1);
    VOR::CDuel& copy = *context.duelCopy;
    if (!copy.IsRunning()) {
        waitForWork(context);
        return true;
    }
    const uint32_t bit = 1u << context.index.load();
    // The state the pass found: going idle at the end of a decision, taking a hand-out or
    // restarting changes it as much as a search does, and is as much worth a wake.
    const int32_t atStart = context.state.load();
    if (context.endOfDecision.load() && isCopyIdle(copy, true)) {
        m_context.claimMask.fetch_and(~bit);
        context.state = CSearchContext::STATE_IDLE;
        context.endOfDecision = false;
    }
    if (context.index.load() == 0 && m_options.schedule) m_shared->Service(context);
    if (context.handOutPending.load(std::memory_order_acquire)) takeHandOut(context);
    if (context.restart.load()) restartPass(context);
    for (int32_t n = 0; n < MAX_DISPATCHES; ++n) {
        const int32_t before = context.state.load();
        dispatch(context);
        if (m_options.afterDispatch) m_options.afterDispatch(context);
        if (context.state.load() == before) break;
        if (m_oneProcessor && !m_singleThreaded) Sleep(1);
    }
    // A search that ended, or a worker gone idle, may be what worker 0's scheduler waits for.
    if (!m_singleThreaded && context.state.load() != atStart) m_table.Wake();
    return !context.stop.load();
}

bool CSearchWorkers::restartPass(CSearchContext& context)
{
    VOR::CDuel& copy = *context.duelCopy;
    if (context.state.load() == CSearchContext::STATE_IDLE) {
        ClearSideState(context.snapshot, copy);
    } else if (isCopyIdle(copy, false) && !copy.GetStateBasedActions().HasPendingWork()) {
        // Nothing of the copy is left half done.
    } else if (Now() - context.restartTime.load() > RESTART_SECONDS) {
        copy.GetStateBasedActions().ClearQueuedZoneChanges();
        copy.GetStateBasedActions().ClearLists();
    } else {
        return false;
    }
    // Worker 0 collects a finished search's results, and reads the copy they name, under the
    // blocks' lock: the search leaves its finished state only under that lock, so a collection
    // either sees it finished and is done with it first, or never sees it finished.
    std::optional<QV::CriticalSectionGuard> collecting;
    if (context.state.load() == CSearchContext::STATE_FINISHED && m_shared) collecting.emplace(m_shared->blocksLock);
    context.restart = false;
    context.state = CSearchContext::STATE_WAIT_TO_START;
    return true;
}

void CSearchWorkers::dispatch(CSearchContext& context)
{
    const uint32_t bit = 1u << context.index.load();
    switch (context.state.load()) {
    case CSearchContext::STATE_WAIT_TO_START:
        if (context.pause.load()) {
            waitForWork(context);
            return;
        }
        context.endOfDecision = false;
        m_context.claimMask.fetch_or(bit, std::memory_order_seq_cst);
        context.state = CSearchContext::STATE_CLAIM;
        return;
    case CSearchContext::STATE_CLAIM: {
        m_context.claimMask.fetch_or(bit, std::memory_order_seq_cst);
        if (!m_context.workAvailable.load(std::memory_order_seq_cst)) {
            m_context.claimMask.fetch_and(~bit, std::memory_order_seq_cst);
            waitForWork(context);
            return;
        }
        const bool claimed = ClaimWork(context);
        m_context.claimMask.fetch_and(~bit, std::memory_order_seq_cst);
        if (!claimed) {
            // Try again on a later pass, leaving the main thread room to publish.
            if (!m_singleThreaded) Sleep(1);
            return;
        }
        context.state = CSearchContext::STATE_IDLE;
        context.endOfDecision = false;
        ++context.claims;
        return;
    }
    case CSearchContext::STATE_IDLE:
        waitForWork(context);
        return;
    case CSearchContext::STATE_FINISHED:
        // Its results wait for the scheduler, which raises the signal once it has taken them.
        waitForWork(context);
        return;
    default:
        runSearchState(context);
        return;
    }
}

void CSearchWorkers::waitForWork(CSearchContext& context)
{
    // Alone, the loop runs inside the game's frame and must not wait at all.
    if (m_singleThreaded) return;
    // Worker 0's scheduler also watches the other workers' searches and the main thread's
    // requests, which all raise the signal; the time-outs only cover a raise that never came.
    const auto timeout = std::chrono::microseconds(context.index.load() == 0 ? WAKE_TIMEOUT_US_SCHEDULER : WAKE_TIMEOUT_US);
    context.wakeSeen = m_table.WaitForWake(context.wakeSeen, timeout);
}

void CSearchWorkers::runSearchState(CSearchContext& context)
{
    WorkerHost host(*this, context);
    // While the search runs, the copy's queries ask it, and it tries their answers one after
    // another; outside it (replaying the main duel) they take the rules' own answers.
    VOR::CQueryPool& pool = context.duelCopy->GetQueryPool();
    VOR::QueryServices queries = pool.GetServices();
    queries.chooser = &context.chooser;
    pool.SetServices(queries);
    DispatchSearch(context, host);
    queries.chooser = nullptr;
    pool.SetServices(queries);
}

// ---- claiming and synchronising --------------------------------------------------------------------

bool CSearchWorkers::ClaimWork(CSearchContext& context)
{
    VOR::CDuel& copy = *context.duelCopy;
    // Records an earlier stopped read appended wait to be redone: nothing may be recorded on
    // top of them (the trigger records would land after records not yet applied).
    VOR::CUndoBuffer& undo = copy.GetUndoBuffer();
    if (undo.GetPosition() == undo.GetRecordCount() && copy.Events().HasPendingTriggers(copy))
        copy.Events().PutPendingTriggersOnStack(copy);
    if (context.levelNotes || context.sharedNotes) copy.RefreshObjectChecksums(false);
    context.levelNotes = false;
    context.sharedNotes = false;
    // A claim costs about a line run, and one copy update for each record it reads.
    const int32_t recordsBefore = undo.GetRecordCount();
    context.progress.work += CLAIM_WORK;
    const bool synced = SyncWithMainDuel(context);
    context.progress.work += std::abs(undo.GetRecordCount() - recordsBefore);
    if (!synced) return false;
    const CAIWorkSnapshot& snapshot = context.snapshot;
    VOR::CCombat& combat = copy.GetCombat();
    if (combat.GetState() == VOR::COMBAT_STATE_DECLARING_ATTACKERS &&
        snapshot.combatState != VOR::COMBAT_STATE_DECLARING_ATTACKERS)
        combat.FinishAttackDeclaration();
    else if (combat.GetState() == VOR::COMBAT_STATE_DECLARING_BLOCKERS &&
             snapshot.combatState != VOR::COMBAT_STATE_DECLARING_BLOCKERS)
        combat.FinishBlockDeclaration(nullptr, false);
    if (copy.GetDifficultyRow() != snapshot.difficultyRow) copy.SetDifficultyRow(snapshot.difficultyRow);
    if (copy.GetDifficulty() != snapshot.difficulty) copy.SetDifficultyOfMainDuel(snapshot.difficulty);
    for (int32_t team = 0; team < VOR::CDuel::TEAM_DIFFICULTY_SLOTS; ++team)
        copy.SetTeamDifficulty(team, snapshot.teamDifficulty[size_t(team)]);
    // Every player of the copy is where the main duel's is: handed to the computer or not.
    for (size_t seat = 0; seat < CAIWorkSnapshot::PLAYER_SLOTS; ++seat) {
        VOR::CPlayer* player = copy.GetPlayerByIndex(static_cast<int32_t>(seat));
        if (!player || player->IsHandedOver() == snapshot.handedOver[seat]) continue;
        if (snapshot.handedOver[seat]) player->HandOverToAI(true);
        else player->TakeBackFromAI();
    }
    return true;
}

bool CSearchWorkers::SyncWithMainDuel(CSearchContext& context)
{
    CAIWorkSnapshot& snapshot = context.snapshot;
    VOR::CDuel& copy = *context.duelCopy;
    const uint8_t* stream = m_context.undoStream.load();
    const uint32_t size = m_context.undoStreamSize.load();
    const int32_t count = m_context.undoStreamCount.load();
    if (!stream) return false;
    uint32_t offset = snapshot.streamOffset;
    int32_t read = snapshot.streamRecordsRead;
    VOR::CUndoBuffer& undo = copy.GetUndoBuffer();
    // The copy's own history can fall below what it read (a search went on from the published
    // position, which a question open in the main duel leaves behind the stream): its records
    // from there are the search's own. Where the snapshot took it back, the records below are
    // still the stream's and the read goes on from there; taken back otherwise, or cut back in
    // the main duel, it reads the stream afresh.
    const int32_t common = std::min(read, snapshot.lowestApplied);
    if (snapshot.streamReset.exchange(false) || read > count) {
        offset = 0;
        read = 0;
    } else if (common < read) {
        uint32_t resumed = 0;
        const bool found = common > 0 && VOR::CUndoBuffer::FindStreamOffset(stream, size, common, resumed);
        offset = found ? resumed : 0;
        read = found ? common : 0;
    } else if (read > undo.GetRecordCount()) {
        offset = 0;
        read = 0;
    }
    snapshot.lowestApplied = INT32_MAX;
    const bool fromStart = offset == 0 && read == 0;
    // What the search left in the copy (questions, pending decisions) would keep its history
    // from moving: it goes first.
    copy.CancelAllQueries();
    copy.GetQueryPool().ClearPendingQueries();
    for (VOR::CPlayer* player : copy.GetPlayers()) player->CopyDecisionQueue({});
    // Threaded, a claim reads a slice of the stream at most, so a long history (a worker's first
    // claim) never holds the main thread's publishing up for long; alone, the whole stream is
    // read at once, for the same decisions on every run.
    const int32_t slice = m_singleThreaded ? -1 : m_options.streamSlice;
    if (!undo.LoadStream(stream, size, offset, read, &m_context.workAvailable, nullptr, slice)) {
        if (undo.IsStreamCancelled()) {
            // What was read stays read: the next claim goes on from there, so claims always
            // advance however often the main thread publishes meanwhile.
            snapshot.streamOffset = offset;
            snapshot.streamRecordsRead = read;
            ++context.stoppedReads;
            if (fromStart) context.readingFromStart = true;
        } else if (!undo.GetStreamError().empty()) {
            qv_DebugPrintf("search worker %d: the undo stream was refused: %s\n", context.index.load(),
                           undo.GetStreamError().c_str());
        }
        return false;
    }
    snapshot.streamOffset = offset;
    snapshot.streamRecordsRead = read;
    if (fromStart || context.readingFromStart) ++context.fullReads;
    context.readingFromStart = false;
    if (!m_context.workAvailable.load(std::memory_order_seq_cst)) return false;
    undo.MoveTo(undo.GetRecordCount());
    undo.Resume(false);
    // The published side state, and the records this copy has reached.
    const CAIWorkSnapshot& published = m_context.publishedSnapshot;
    snapshot.undoPosition = published.undoPosition;
    snapshot.resolvingEntryId = published.resolvingEntryId;
    snapshot.resolvingListIds = published.resolvingListIds;
    snapshot.decisionQueues = published.decisionQueues;
    snapshot.pendingDamage = published.pendingDamage;
    snapshot.pendingPrompt = published.pendingPrompt;
    snapshot.promptWords = published.promptWords;
    snapshot.handedOver = published.handedOver;
    snapshot.combatState = published.combatState;
    snapshot.difficultyRow = published.difficultyRow;
    snapshot.difficulty = published.difficulty;
    snapshot.teamDifficulty = published.teamDifficulty;
    ApplySnapshot(snapshot, copy);
    return true;
}

// ---- the main thread's side ------------------------------------------------------------------------

void CSearchWorkers::PrepareSnapshot()
{
    CAIWorkSnapshot& working = m_context.workingSnapshot;
    if (!anyOpenQuery(m_mainDuel)) FillSnapshot(working, m_mainDuel);
    else NotePendingPrompt(working, m_mainDuel);
    const uint8_t* data = m_mainDuel.GetUndoBuffer().Serialise(-1, m_writtenSize, m_writtenCount, 0);
    m_context.publishedSnapshot = working;
    m_context.undoStream.store(data);
    m_context.undoStreamSize.store(data ? m_writtenSize : 0);
    m_context.undoStreamCount.store(data ? m_writtenCount : 0);
}

void CSearchWorkers::ResetWorkerSync()
{
    for (int32_t i = 0; i < m_table.registeredCount.load(); ++i)
        if (CSearchContext* context = m_table.workers[size_t(i)].load()) context->snapshot.streamReset = true;
    m_table.Wake();
}

void CSearchWorkers::RequestWorkersRestart()
{
    const double now = Now();
    for (int32_t i = 0; i < m_table.registeredCount.load(); ++i) {
        CSearchContext* context = m_table.workers[size_t(i)].load();
        if (!context || context->restart.load()) continue;
        context->restartTime = now;
        context->restart = true;
    }
    m_table.horizonStep = 0;
    m_table.horizonCombatKind = 1;
    m_table.horizonTurn = 0;
    m_table.horizonSet = false;
    m_table.Wake();
}

void CSearchWorkers::StopAI()
{
    m_shared->hold = true;
    m_shared->RequestNewWork(m_shared->decisionMode.load());
    for (int32_t i = 0; i < m_table.registeredCount.load(); ++i) {
        if (CSearchContext* context = m_table.workers[size_t(i)].load()) {
            context->pause = true;
            context->restart = true;
        }
    }
    m_table.Wake();
}

void CSearchWorkers::Unpause()
{
    m_shared->hold = false;
    for (int32_t i = 0; i < m_table.registeredCount.load(); ++i)
        if (CSearchContext* context = m_table.workers[size_t(i)].load()) context->pause = false;
    m_table.Wake();
}

CSearchContext* CSearchWorkers::FindIdleWorker() const
{
    const int32_t count = m_singleThreaded ? std::min(1, m_table.registeredCount.load()) : m_table.registeredCount.load();
    for (int32_t i = count - 1; i >= 0; --i) {
        CSearchContext* context = m_table.workers[size_t(i)].load();
        if (context && context->state.load() == CSearchContext::STATE_IDLE && !context->restart.load() &&
            !context->handOutPending.load())
            return context;
    }
    return nullptr;
}

void CSearchWorkers::PostHandOut(CSearchContext& worker, const VOR::CTeam& team, const VOR::CAIDecision& given,
                                 bool deep, int32_t targetStep, const VOR::CTeam* targetTeam, int32_t depthCap)
{
    {
        QV::CriticalSectionGuard guard(worker.handOutLock);
        CSearchContext::HandOut& work = worker.handOut;
        work.teamId = team.GetUniqueId();
        work.given.Take(given);
        work.deep = deep;
        work.targetStep = targetStep;
        work.targetTeamId = targetTeam ? targetTeam->GetUniqueId() : -1;
        work.forHuman = given.onBehalf;
        work.depthCap = depthCap;
    }
    worker.handOutPending.store(true, std::memory_order_release);
    m_table.Wake();
}

void CSearchWorkers::takeHandOut(CSearchContext& context)
{
    CSearchContext::HandOut work;
    {
        QV::CriticalSectionGuard guard(context.handOutLock);
        work = context.handOut;
    }
    VOR::CDuel& copy = *context.duelCopy;
    VOR::CTeam* team = copy.FindTeamById(work.teamId);
    // A restart or a stop asked for since the hand-out wins: the scheduler sees the worker idle
    // and takes the decision back.
    const bool idle = context.state.load() == CSearchContext::STATE_IDLE && !context.restart.load() && !context.stop.load();
    if (team && idle) {
        VOR::CAIDecision given;
        work.given.MakeFor(copy, given);
        VOR::CTeam* target = work.targetTeamId >= 0 ? copy.FindTeamById(work.targetTeamId) : nullptr;
        context.endOfDecision = false;
        AssignSearch(context, *team, work.given.IsEmpty() ? nullptr : &given, work.deep, work.targetStep, target,
                     work.forHuman, work.depthCap);
    }
    // Cleared after the state moved: a scheduler that finds no hand-out waiting sees the search.
    context.handOutPending.store(false, std::memory_order_release);
}

void CSearchWorkers::WithdrawWork(const VOR::CTeam& team)
{
    for (int32_t i = 0; i < m_table.registeredCount.load(); ++i) {
        CSearchContext* context = m_table.workers[size_t(i)].load();
        const VOR::CTeam* searching = context ? context->searchingTeam.load() : nullptr;
        if (searching && searching->GetUniqueId() == team.GetUniqueId()) context->endOfDecision = true;
    }
    m_table.Wake();
}

int64_t CSearchWorkers::SearchWork() const
{
    int64_t work = 0;
    for (int32_t i = 0; i < m_table.registeredCount.load() && i < CAIWorkerTable::SLOTS; ++i)
        if (const CSearchContext* context = m_table.workers[size_t(i)].load()) work += context->progress.work;
    return work;
}

int64_t CSearchWorkers::CombatSlice() const
{
    if (!m_singleThreaded || m_passWork == 0) return 0;
    return m_passWork < 0 ? -1 : m_passWork * COMBINATIONS_PER_WORK_UNIT;
}

void CSearchWorkers::RunPass()
{
    if (!m_singleThreaded || m_destroyed) return;
    if (CSearchContext* context = m_table.workers[0].load()) LoopPass(*context);
}

bool CSearchWorkers::StopAllWorkers(uint32_t limitMs)
{
    for (auto& worker : m_workers)
        if (worker->context) worker->context->stop = true;
    for (int32_t i = 0; i < m_table.registeredCount.load(); ++i)
        if (CSearchContext* context = m_table.workers[size_t(i)].load()) context->stop = true;
    m_table.Wake();
    if (m_singleThreaded) {
        if (CSearchContext* context = m_table.workers[0].load()) context->running = false;
        return true;
    }
    const uint64_t start = qv_Sys_MonotonicMs();
    bool allEnded = false;
    while (true) {
        allEnded = true;
        for (auto& worker : m_workers) {
            // A worker still building its copy stops at its first pass.
            if (CSearchContext* context = m_table.workers[size_t(worker->index)].load()) context->stop = true;
            if (!worker->ended.load()) allEnded = false;
        }
        if (allEnded || qv_Sys_MonotonicMs() - start >= limitMs) break;
        Sleep(STOP_POLL_MS);
    }
    for (auto& worker : m_workers) {
        if (worker->ended.load() && worker->thread.Joinable()) worker->thread.Join();
        // The script state now belongs to this thread.
        if (worker->ended.load() && worker->context && worker->context->duelCopy)
            if (QV::CLua* state = worker->context->duelCopy->GetScriptState())
                state->SetOwnerThread(unsigned(qv_Thread_CurrentId()));
    }
    return allEnded;
}

void CSearchWorkers::DestroyWorkers()
{
    if (m_destroyed) return;
    m_destroyed = true;
    if (m_context.results == m_results.get()) m_context.results = nullptr;
    m_context.prepareSnapshot = nullptr;
    m_context.runWorkersOnce = nullptr;
    m_context.resetWorkerSync = nullptr;
    m_results.reset();
    m_context.sharedWork.store(nullptr);
    m_context.activeTable = nullptr;
    m_late = 0;
    for (auto& worker : m_workers) {
        if (worker->ended.load() || m_singleThreaded) continue;
        // Past the stop limit and still running: everything it may touch (the main duel, this
        // object, its copy) is still here, so it is waited for rather than left to run on into
        // freed memory. It has its stop flag and leaves at its next pass.
        ++m_late;
        qv_DebugPrintf("search worker %d did not stop within %u ms; waiting for it\n", worker->index, STOP_LIMIT_MS);
        if (worker->thread.Joinable()) worker->thread.Join();
        if (worker->context && worker->context->duelCopy)
            if (QV::CLua* state = worker->context->duelCopy->GetScriptState())
                state->SetOwnerThread(unsigned(qv_Thread_CurrentId()));
    }
    for (auto it = m_workers.rbegin(); it != m_workers.rend(); ++it) {
        Worker& worker = **it;
        m_table.workers[size_t(worker.index)].store(nullptr);
        worker.context.reset();
    }
    m_shared.reset();
    m_table.registeredCount = 0;
}

// ---- change notes ----------------------------------------------------------------------------------

void NoteRulesEvent(CSearchContext& context, VOR::CObject& object)
{
    if (context.levelNotes && context.noteLevel >= 0 && context.noteLevel < CSearchContext::LEVELS) {
        std::vector<VOR::CObject*>& changed = context.levels[size_t(context.noteLevel)].changedObjects;
        if (std::find(changed.begin(), changed.end(), &object) == changed.end()) changed.push_back(&object);
    }
    if (context.sharedNotes && context.workers) {
        if (CAISharedWork* shared = context.workers->GetSharedWork()) {
            QV::CriticalSectionGuard guard(shared->restLock);
            shared->triedObjects.push_back(static_cast<int32_t>(object.GetId()));
        }
    }
}

void NotePlayerAffected(CSearchContext& context, VOR::CPlayer& player)
{
    const int32_t value = player.IsOutOfTheGame() ? 2 : 1;
    const int32_t number = player.GetSeatIndex();
    if (number < 0 || number >= CSearchLevel::PLAYER_SLOTS) return;
    if (context.levelNotes && context.noteLevel >= 0 && context.noteLevel < CSearchContext::LEVELS) {
        int32_t& state = context.levels[size_t(context.noteLevel)].affectedPlayers[size_t(number)];
        if (state != 2) state = value;
    }
    if (context.sharedNotes && context.workers) {
        if (CAISharedWork* shared = context.workers->GetSharedWork()) {
            QV::CriticalSectionGuard guard(shared->restLock);
            int32_t& state = shared->affectedPlayers[size_t(number)];
            if (state != 2) state = value;
        }
    }
}

} // namespace AI
