#include "ai/ComputerOpponent.h"

#include "ai/AIPersonalityManager.h"
#include "ai/ComputerPlayer.h"
#include "engine/system/Console.h"
#include "engine/system/Log.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Team.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace AI {

CComputerOpponent::CComputerOpponent(ComputerOpponentOptions options) : m_options(std::move(options)) {}

CComputerOpponent::~CComputerOpponent() = default;

CAIContext* CComputerOpponent::GetContext(const VOR::CDuel& duel) const
{
    const auto found = m_contexts.find(&duel);
    return found == m_contexts.end() ? nullptr : found->second.context.get();
}

CSearchWorkers* CComputerOpponent::GetWorkers(const VOR::CDuel& duel) const
{
    const auto found = m_contexts.find(&duel);
    return found == m_contexts.end() ? nullptr : found->second.workers.get();
}

void CComputerOpponent::startWorkers(VOR::CDuel& duel, Entry& entry)
{
    SetSingleThreaded(m_options.singleThreaded);
    WorkerOptions options;
    options.logicalProcessors = m_options.logicalProcessors;
    options.schedule = m_options.schedule;
    // A single-threaded run reads the main thread's clock: the injected one, or else the duel
    // shell's game clock, the one the think timer reads. The engine's frame clock stands still in
    // a headless game, and the workers' time-outs (a copy that cannot be restarted, worker 0 not
    // going idle) would never fire: the search would stay stuck for the rest of the game.
    if (m_options.singleThreaded) {
        options.gameClock = m_options.clock;
        if (!options.gameClock) {
            const VOR::CDuel* main = &duel;
            options.gameClock = [main] { return static_cast<double>(main->GetServices().shell->GameClockSeconds()); };
        }
    }
    auto workers = std::make_unique<CSearchWorkers>(duel, *entry.context, options);
    std::string error;
    if (!workers->Start(error)) {
        // The duel plays on the simple decisions.
        qv_DebugPrintf("no search workers: %s\n", error.c_str());
        return;
    }
    workers->Attach();
    entry.context->activeTable = &workers->GetTable();
    m_finished.workersStarted += workers->GetPlannedCount();
    entry.workers = std::move(workers);
}

bool CComputerOpponent::CreateContext(VOR::CDuel& duel)
{
    if (!duel.IsMainDuel()) return false;
    if (!HasDifficultyTable() && !m_toldNoTable) {
        m_toldNoTable = true;
        qv_Console_PrintError("The computer opponent has no difficulty table (the personas are not loaded): its "
                              "players will only pass and play lands");
    }
    Entry& entry = m_contexts[&duel];
    entry.context = std::make_unique<CAIContext>(duel, m_options.clock);
    entry.context->onExecuted = m_options.onExecuted;
    entry.context->servedTeams = m_options.servedTeams;
    entry.context->debug = m_debug;
    ++m_finished.contexts;
    if (m_options.workers) startWorkers(duel, entry);
    return true;
}

namespace {

void addTotals(ComputerOpponentTotals& totals, const CAIContext& context)
{
    totals.decisions += context.decisionsExecuted;
    totals.fallbacks += context.fallbacks;
    totals.noResultFallbacks += context.noResultFallbacks;
    totals.watchdogPasses += context.watchdogPasses;
    for (size_t team = 0; team < totals.decisionsOfTeam.size() && team < context.decisionsOfTeam.size(); ++team) {
        totals.decisionsOfTeam[team] += context.decisionsOfTeam[team];
        totals.fallbacksOfTeam[team] += context.fallbacksOfTeam[team];
        totals.unsettledOfTeam[team] += context.unsettledOfTeam[team];
    }
}

} // namespace

void CComputerOpponent::DestroyContext(VOR::CDuel& duel)
{
    const auto found = m_contexts.find(&duel);
    if (found == m_contexts.end()) return;
    Entry& entry = found->second;
    if (entry.workers) {
        entry.workers->StopAllWorkers();
        entry.workers->DestroyWorkers();
        m_finished.workersLate += entry.workers->GetLateCount();
        entry.workers.reset();
    }
    addTotals(m_finished, *entry.context);
    const ComputerBenchmark& figures = entry.context->benchmark;
    m_finishedBenchmark.decisions += figures.decisions;
    m_finishedBenchmark.totalSeconds += figures.totalSeconds;
    m_finishedBenchmark.longestSeconds = std::max(m_finishedBenchmark.longestSeconds, figures.longestSeconds);
    m_contexts.erase(found);
}

void CComputerOpponent::SetNoTimeOut(bool on)
{
    m_debug.noTimeOut = on;
    for (auto& [duel, entry] : m_contexts) entry.context->debug.noTimeOut = on;
}

bool CComputerOpponent::SetStepMode(int32_t mode)
{
    if (mode < ComputerDebugSwitches::STEP_OFF || mode > ComputerDebugSwitches::STEP_SINGLE) return false;
    m_debug.stepMode = mode;
    for (auto& [duel, entry] : m_contexts) {
        entry.context->debug.stepMode = mode;
        if (mode == ComputerDebugSwitches::STEP_OFF) entry.context->stepsGranted = 0;
    }
    return true;
}

bool CComputerOpponent::Step()
{
    if (m_debug.stepMode == ComputerDebugSwitches::STEP_OFF) return false;
    for (auto& [duel, entry] : m_contexts) ++entry.context->stepsGranted;
    return true;
}

void CComputerOpponent::SetBenchmarking(bool on)
{
    m_debug.benchmark = on;
    if (on) m_finishedBenchmark = {};
    for (auto& [duel, entry] : m_contexts) {
        entry.context->debug.benchmark = on;
        if (on) entry.context->benchmark = {};
    }
}

ComputerBenchmark CComputerOpponent::GetBenchmark() const
{
    ComputerBenchmark sum = m_finishedBenchmark;
    for (const auto& [duel, entry] : m_contexts) {
        sum.decisions += entry.context->benchmark.decisions;
        sum.totalSeconds += entry.context->benchmark.totalSeconds;
        sum.longestSeconds = std::max(sum.longestSeconds, entry.context->benchmark.longestSeconds);
    }
    return sum;
}

ComputerOpponentTotals CComputerOpponent::GetTotals() const
{
    ComputerOpponentTotals totals = m_finished;
    for (const auto& [duel, entry] : m_contexts) addTotals(totals, *entry.context);
    return totals;
}

bool CComputerOpponent::HasDifficultyTable() const
{
    VOR::DifficultyRow row;
    float overrideTime = 0.0f;
    return GetDifficultyRow(0, row, overrideTime);
}

bool CComputerOpponent::WaitForWorkersIdle(VOR::CDuel& duel, int32_t timeoutMs)
{
    CAIContext* context = GetContext(duel);
    if (!context) return true;
    return WaitForWorkers(*context, timeoutMs * 0.001);
}

void CComputerOpponent::DecideOpeningMulligan(VOR::CPlayer& player) { DecideOpeningHand(player); }

void CComputerOpponent::AdvanceNetworkStep(VOR::CPlayer& player) { AdvanceNetworkComputerPlayer(player); }

namespace {

// Every team of the duel still in the game has a settled search (or an evaluated one that is
// complete enough): the update can take the decisions now.
bool searchComplete(CAIContext& context)
{
    ITeamResults* results = context.results;
    if (!results) return true;
    const VOR::CDuel& duel = context.GetDuel();
    for (int32_t team = 0; team < CAIContext::TEAM_SLOTS; ++team) {
        const VOR::CTeam* each = duel.GetTeamAt(team);
        if (!each || each->IsEliminated()) continue;
        const int32_t state = results->GetResultState(team);
        if (state == VOR::CAIDecision::STATE_SETTLED) continue;
        if (state == VOR::CAIDecision::STATE_EVALUATED && results->IsCompleteEnough()) continue;
        return false;
    }
    return true;
}

} // namespace

void CComputerOpponent::paceSearch(Entry& entry)
{
    CAIContext& context = *entry.context;
    CSearchWorkers* workers = entry.workers.get();
    if (!workers || !context.results) return;
    const bool waiting = context.state == CAIContext::STATE_COLLECTING && !searchComplete(context);
    if (workers->IsSingleThreadedRun()) {
        // The update runs one pass itself. Each pass counts one unit of work besides what its
        // search and claims measured (a pass of the scheduler alone does some).
        // A combat search in a pass spends at most what is left of the frame's work and goes on
        // in the next pass (in the next frame once the frame's work is spent).
        const int64_t start = workers->SearchWork();
        const int64_t budget = m_options.searchWorkPerFrame;
        int32_t pass = 1;
        for (; pass < m_options.searchPassesPerFrame; ++pass) {
            if (context.state != CAIContext::STATE_COLLECTING || searchComplete(context)) break;
            const int64_t spent = workers->SearchWork() - start + pass;
            if (budget > 0 && spent >= budget) break;
            workers->SetPassWork(budget > 0 ? budget - spent : 0);
            workers->RunPass();
        }
        const int64_t left = budget - (workers->SearchWork() - start + pass);
        workers->SetPassWork(budget > 0 ? (left > 0 ? left : -1) : 0);
        return;
    }
    const bool claiming = context.state == CAIContext::STATE_START && context.claimMask.load() != 0;
    if (m_options.paceSeconds <= 0.0 || (!waiting && !claiming)) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_options.paceSeconds);
    while (std::chrono::steady_clock::now() < until) {
        if (claiming ? context.claimMask.load() == 0 : searchComplete(context)) return;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void CComputerOpponent::Update(VOR::CDuel& duel)
{
    const auto found = m_contexts.find(&duel);
    if (found == m_contexts.end()) return;
    paceSearch(found->second);
    AI::Update(*found->second.context);
}

float CComputerOpponent::ElapsedThinkSeconds(const VOR::CDuel& duel) const
{
    const CAIContext* context = GetContext(duel);
    return context ? static_cast<float>(GetElapsedThinkTime(*context)) : 0.0f;
}

bool CComputerOpponent::SearchesOnOneThread(const VOR::CDuel& duel) const
{
    const CSearchWorkers* workers = GetWorkers(duel);
    return workers && workers->IsSingleThreadedRun();
}

float CComputerOpponent::GetProgress(const VOR::CDuel& duel, float& detail) const
{
    detail = 0.0f;
    const CAIContext* context = GetContext(duel);
    return context ? AI::GetProgress(*context, detail) : 0.0f;
}

bool CComputerOpponent::IsThinking(const VOR::CDuel& duel) const
{
    // The turn structure waits while a decision is being made for a computer team; a hint never
    // holds the duel. Nor does a decision taken for a human: the update stands still until the
    // hint is closed, and holding the turn that long would hold it for good where nothing closes it.
    const CAIContext* context = GetContext(duel);
    if (!context || duel.IsAIDecisionTaken()) return false;
    // A lesson that directs the computer players and has no decision for them now holds nothing:
    // they wait for its next directive.
    const VOR::ITutorialServices& lesson = *duel.GetServices().tutorial;
    if (duel.IsMainDuel() && lesson.IsRunning() && lesson.DirectsComputer() && !lesson.HasAiDirective()) return false;
    return context->state != CAIContext::STATE_NEW && context->state != CAIContext::STATE_WAITING &&
           context->decisionMode != DECISION_MODE_HINT;
}

bool CComputerOpponent::SearchesQuestions(const VOR::CDuel& duel) const
{
    // Only the workers' search answers a question; the simple decisions have nothing to offer.
    const CAIContext* context = GetContext(duel);
    return context && context->results;
}

bool CComputerOpponent::IsWaiting(const VOR::CDuel& duel) const
{
    const CAIContext* context = GetContext(duel);
    return context && context->state == CAIContext::STATE_WAITING;
}

void CComputerOpponent::BeginThinking(VOR::CDuel& duel)
{
    if (CAIContext* context = GetContext(duel)) AI::BeginThinking(*context);
}

void CComputerOpponent::StartDecisionTimer(VOR::CDuel& duel)
{
    if (CAIContext* context = GetContext(duel)) AI::StartDecisionTimer(*context);
}

void CComputerOpponent::Restart(VOR::CDuel& duel, int32_t seenActionCount)
{
    CAIContext* context = GetContext(duel);
    if (!context) return;
    // The duel itself re-offers or withdraws what its hand-over holds.
    AI::Restart(*context, DECISION_MODE_COMPUTER, false);
    context->actionCountSeen = seenActionCount;
}

void CComputerOpponent::NoteHistoryCutBack(VOR::CDuel& duel)
{
    if (CAIContext* context = GetContext(duel)) AI::NoteHistoryCutBack(*context);
}

void CComputerOpponent::RefreshDuelView(VOR::CDuel& duel)
{
    // Only the working snapshot: the published one is the workers', rewritten only while no
    // worker claims. A publish made while a question is open keeps this view (it only notes the
    // question), so the copies replay the step from where it began.
    if (CAIContext* context = GetContext(duel)) FillSnapshot(context->workingSnapshot, duel);
}

bool CComputerOpponent::ExecuteDecision(VOR::CDuel& duel, const VOR::CAIDecision& decision)
{
    VOR::CAIDecision copy = decision;
    copy.duel = &duel;
    return copy.Execute();
}

void CComputerOpponent::StopAllWorkers(VOR::CDuel& duel)
{
    if (CSearchWorkers* workers = GetWorkers(duel)) workers->StopAllWorkers();
}

void CComputerOpponent::NotePlayerChanged(VOR::CDuel&, VOR::CPlayer&) {}

void CComputerOpponent::NotePlayerAffected(VOR::CDuel&, VOR::CPlayer&) {}

bool CComputerOpponent::GetDifficultyRow(int32_t row, VOR::DifficultyRow& out, float& overrideTime) const
{
    overrideTime = 0.0f;
    if (const AIPersonalityManager* manager = AIPersonalityManager::Get())
        return manager->GetDifficultyRow(row, out, overrideTime);
    if (!m_options.hasOwnTable || row < 0 || row >= static_cast<int32_t>(m_options.table.size())) return false;
    out = m_options.table[static_cast<size_t>(row)];
    return true;
}

} // namespace AI
