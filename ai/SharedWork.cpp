#include "ai/SharedWork.h"

#include "ai/LethalAttack.h"
#include "ai/Playouts.h"
#include "ai/SearchContext.h"
#include "ai/SearchLevel.h"
#include "ai/Workers.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/PersonaWeights.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

namespace AI {

using VOR::CAIDecision;
using VOR::CDuel;
using VOR::CTeam;

namespace {

using State = CSearchContext::State;

constexpr int32_t HANDED_FIRST_LEVEL = 2;
constexpr int32_t HANDED_DEEPER = 4;

// The scheduler over the real workers of the main duel.
class WorkerSide : public ISchedulerWorkers {
public:
    explicit WorkerSide(CSearchWorkers& workers) : m_workers(workers) {}
    CDuel* GetMainDuel() override { return &m_workers.GetMainDuel(); }
    double Now() const override { return m_workers.Now(); }
    void RequestWorkersRestart() override { m_workers.RequestWorkersRestart(); }
    CSearchContext* FindIdleWorker() override { return m_workers.FindIdleWorker(); }
    void AssignWork(CSearchContext& worker, CTeam& team, const CAIDecision& given, bool deep, int32_t targetStep,
                    CTeam* targetTeam, int32_t depthCap) override
    {
        // Another worker's context and copy are its own thread's: the search is posted to it.
        if (&worker != m_workers.GetSharedWork()->worker0.load()) {
            m_workers.PostHandOut(worker, team, given, deep, targetStep, targetTeam, depthCap);
            return;
        }
        worker.restart = false;
        // A drop asked of the worker's previous search must not end this one.
        worker.endOfDecision = false;
        AssignSearch(worker, team, &given, deep, targetStep, targetTeam, given.onBehalf, depthCap);
    }
    void WithdrawWork(const CTeam& team) override { m_workers.WithdrawWork(team); }
    bool GetCombatScoring(CDuel& copy, CombatScoring& scoring, SearchClock& clock) override
    {
        scoring = ScoringFor(copy);
        const CTeam* active = copy.GetActiveTeam();
        clock = ClockFor(copy, active ? active->GetActivePlayer() : nullptr);
        // Single-threaded runs repeat exactly: their combat searches stop on the work clock.
        if (m_workers.IsSingleThreadedRun()) clock.UseWorkClock(WORK_CLOCK_STEP);
        return true;
    }
    int64_t CombatSlice() override { return m_workers.CombatSlice(); }

private:
    CSearchWorkers& m_workers;
};

// Finished workers whose results the scheduler takes; a worker whose results were taken is asked
// to drop its search, so it goes idle again (once its copy is) and can take the next candidate.
class CollectingWorkers : public CFinishedWorkers {
public:
    void MarkCollected(const CSearchContext* worker) override
    {
        CFinishedWorkers::MarkCollected(worker);
        if (!worker) return;
        const_cast<CSearchContext*>(worker)->endOfDecision = true;
        if (worker->table) worker->table->Wake();
    }
};

bool isSearching(const CSearchContext& worker)
{
    // A hand-out still waiting counts; one taken up has moved the state before the flag falls.
    if (worker.handOutPending.load(std::memory_order_acquire)) return true;
    const int32_t state = worker.state.load();
    return state >= State::STATE_ROOT_RUN && state <= State::STATE_FINISHED;
}

void clearBlock(CLevelContent& block)
{
    block.kind = CLevelContent::NOTHING;
    block.duel = nullptr;
    block.team = nullptr;
    block.list.Clear();
}

int32_t defaultKind(const CDuel& duel)
{
    switch (duel.GetCombat().GetState()) {
    case VOR::COMBAT_STATE_DECLARING_ATTACKERS: return CAIDecision::DECLARE_ATTACKS;
    case VOR::COMBAT_STATE_DECLARING_BLOCKERS: return CAIDecision::DECLARE_BLOCKS;
    default: return CAIDecision::PASS;
    }
}

// The team's default decision, settled: nothing to search.
void settleDefault(CLevelContent& block, CDuel& copy, CTeam& team)
{
    block.SetDefault(copy, team.GetActivePlayer());
    block.team = &team;
    block.list.MarkAllSettled();
}

std::vector<SearchResult>* combatResults(CLevelContent& block)
{
    if (block.kind == CLevelContent::ATTACK_SEARCH && block.attack) return &block.attack->GetResults();
    if (block.kind == CLevelContent::BLOCK_SEARCH && block.block) return &block.block->GetResults();
    return nullptr;
}

const std::vector<SearchResult>* combatResults(const CLevelContent& block)
{
    return combatResults(const_cast<CLevelContent&>(block));
}

// The outcome comparison of two combat results (the decisions' own ranking, with a repeat count
// of one on both sides): -1 when a goes first, 1 when b does, 0 when it cannot tell.
int32_t compareResults(const SearchResult& a, const SearchResult& b, float w)
{
    const bool aDone = a.searchState >= CAIDecision::STATE_EVALUATED;
    const bool bDone = b.searchState >= CAIDecision::STATE_EVALUATED;
    if (aDone != bDone) return aDone ? -1 : 1;
    if (!aDone) return 0;
    if (a.searchState != CAIDecision::STATE_SETTLED || b.searchState != CAIDecision::STATE_SETTLED) {
        if (a.score != b.score) return a.score > b.score ? -1 : 1;
        return 0;
    }
    const bool aWins = a.score > w && a.secondScore > w, bWins = b.score > w && b.secondScore > w;
    const bool aLoses = a.score < -w && a.secondScore < -w, bLoses = b.score < -w && b.secondScore < -w;
    if (aWins != bWins) return aWins ? -1 : 1;
    if (aLoses != bLoses) return aLoses ? 1 : -1;
    if (aLoses && bLoses) return 0;
    if (a.secondScore != b.secondScore) return a.secondScore > b.secondScore ? -1 : 1;
    return 0;
}

// How many creatures a result commits: attackers (the digit total) or blocking entries.
int32_t commitment(const SearchResult& result, bool attack)
{
    CombinationCounter counter = result.counter;
    return attack ? counter.SumOfDigits() : counter.CountChosen();
}

// The n-th combat result as a declaration in the searched copy itself (the hand-out's given
// decision: the copy's objects, no look into the main duel from this thread).
bool combatDecisionInCopy(const CLevelContent& block, size_t n, int32_t mode, CAIDecision& out)
{
    const std::vector<SearchResult>* results = combatResults(block);
    if (!results || n >= results->size() || !block.duel || !block.team) return false;
    const SearchResult& result = (*results)[n];
    if (block.kind == CLevelContent::ATTACK_SEARCH) {
        out.Reset(block.team->GetActivePlayer(), block.duel, CAIDecision::DECLARE_ATTACKS, result.searchState);
        for (const CombatAttacker& attacker :
             block.attack->AttackersOf(result.counter, result.hasDefenders ? &result.defenders : nullptr)) {
            out.pairings.push_back({attacker.object, VOR::CObject::ATTACK_TARGET_PLAYER, attacker.defender, nullptr});
        }
    } else {
        out.Reset(block.team->GetFirstPlayer(), block.duel, CAIDecision::DECLARE_BLOCKS, result.searchState);
        out.onBehalf = mode == 1;
        for (const auto& [blocker, attacker] : block.block->BlocksOf(result.counter))
            out.pairings.push_back({blocker, 0, nullptr, attacker});
    }
    out.score = result.score;
    out.secondScore = result.secondScore;
    return true;
}

bool isComputer(const VOR::CPlayer* player) { return player && player->GetKind() == VOR::PLAYER_KIND_COMPUTER; }

// ---- a row's judgement spread ----------------------------------------------------------------------
//
// The difficulty row's judgement spread (points of the evaluation) is how far a computer team of
// that row misjudges a close call: each candidate's worth gets an offset of up to +-spread, fixed
// by the position and the candidate (a hash, so the same game plays the same), and the team takes
// the candidate whose worth plus offset is largest. The offsets only reorder candidates the plain
// ranking compares by worth: a line found to win or lose stays where the outcome puts it, a land
// play stays first, and a candidate without a search result is never taken for one with.

constexpr int32_t JUDGEMENT_SPREAD_FIELD = 7;
// The difficulty row's field of the search depth limit.
constexpr int32_t DEPTH_LIMIT_FIELD = 5;
// The row whose deeper searches go in rounds (Masterful).
constexpr int32_t ROUNDS_ROW = TOP_ROW;
// Combat results looked at beside the best (they are kept best first).
constexpr size_t SPREAD_COMBAT_RESULTS = 16;

uint64_t mixHash(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
}

// The position's part of the hash: what changes from one decision of a game to the next, and
// what a saved game keeps (a game played on from its file takes the same choices).
uint64_t positionHash(const CDuel& duel, int32_t team)
{
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    uint64_t h = mixHash(0x6a09e667f3bcc908ull, static_cast<uint64_t>(turn.GetTurnNumber()));
    h = mixHash(h, static_cast<uint64_t>(turn.GetStep()));
    h = mixHash(h, static_cast<uint64_t>(duel.GetCombat().GetState()));
    h = mixHash(h, duel.GetStack().GetTop() ? 1u : 0u);
    for (const VOR::CPlayer* player : duel.GetPlayers()) {
        h = mixHash(h, static_cast<uint64_t>(static_cast<uint32_t>(player->GetLifeTotal())));
        h = mixHash(h, player->GetHand().size());
        h = mixHash(h, player->GetLibrary().size());
        h = mixHash(h, player->GetGraveyard().size());
    }
    return mixHash(h, static_cast<uint64_t>(team));
}

// An offset in [-1, 1] from a hash.
float unitOffset(uint64_t h) { return static_cast<float>(static_cast<double>(mixHash(h, 1) >> 11) * 0x1.0p-52 - 1.0); }

uint64_t decisionHash(uint64_t position, const CAIDecision& d)
{
    uint64_t h = mixHash(position, static_cast<uint64_t>(d.kind));
    h = mixHash(h, d.object ? d.object->GetId() : 0u);
    h = mixHash(h, d.ability ? 1u : 0u);
    h = mixHash(h, static_cast<uint64_t>(d.repeatCount));
    for (const VOR::AIPairing& p : d.pairings) {
        h = mixHash(h, p.object ? p.object->GetId() : 0u);
        h = mixHash(h, p.attacker ? p.attacker->GetId() : 0u);
    }
    return h;
}

uint64_t resultHash(uint64_t position, const SearchResult& r)
{
    CombinationCounter counter = r.counter;
    uint64_t h = mixHash(position, 0x51u);
    for (int32_t p = 0; p < counter.GetPositionCount(); ++p) h = mixHash(h, static_cast<uint64_t>(counter.GetDigit(p)));
    if (r.hasDefenders)
        for (int32_t p = 0; p < r.defenders.GetPositionCount(); ++p) h = mixHash(h, 0x100u + static_cast<uint64_t>(r.defenders.GetDigit(p)));
    return h;
}

// How much worse the ranking finds candidate c than best (0 or more): by the deeper searches'
// worth when both are settled and it tells them apart, else by the first-level worth (the
// ranking's own order of the two).
float rankingGap(int32_t bestState, float bestScore, float bestSecond, int32_t state, float score, float second)
{
    if (bestState == CAIDecision::STATE_SETTLED && state == CAIDecision::STATE_SETTLED && bestSecond != second)
        return std::max(0.0f, bestSecond - second);
    return std::max(0.0f, bestScore - score);
}

int32_t outcomeClass(int32_t state, float score, float secondScore, float w)
{
    if (state != CAIDecision::STATE_SETTLED) return 0;
    if (score > w && secondScore > w) return 1;
    if (score < -w && secondScore < -w) return -1;
    return 0;
}

float judgementSpread(const CLevelContent& block)
{
    if (!block.duel || !block.team) return 0.0f;
    const VOR::CPlayer* player = block.team->GetActivePlayer();
    if (!isComputer(player)) return 0.0f;
    const float spread = block.duel->GetDifficultyRowFloat(JUDGEMENT_SPREAD_FIELD, player);
    return spread > 0.0f ? spread : 0.0f;
}

bool isLandPlay(const CAIDecision& d) { return d.kind == CAIDecision::PLAY_CARD && d.object && d.object->HasCardType(VOR::CARD_TYPE_LAND); }

// The candidate a team of the given spread takes instead of best (best itself without a spread).
const CAIDecision* spreadChoice(const std::vector<CAIDecision>& decisions, const CAIDecision* best, float spread, uint64_t position, float w,
                                const std::function<bool(const CAIDecision&)>& allowed)
{
    if (!best || spread <= 0.0f || best->searchState < CAIDecision::STATE_EVALUATED || isLandPlay(*best)) return best;
    const auto repeat = [](const CAIDecision& d) { return static_cast<float>(d.repeatCount); };
    const float bestScore = best->score - repeat(*best), bestSecond = best->secondScore - repeat(*best);
    if (outcomeClass(best->searchState, bestScore, bestSecond, w) != 0) return best;
    const CAIDecision* chosen = best;
    float chosenKey = spread * unitOffset(decisionHash(position, *best));
    for (const CAIDecision& d : decisions) {
        if (&d == best || !allowed(d) || d.searchState < CAIDecision::STATE_EVALUATED || isLandPlay(d)) continue;
        const float score = d.score - repeat(d), second = d.secondScore - repeat(d);
        if (outcomeClass(d.searchState, score, second, w) != 0) continue;
        const float key = spread * unitOffset(decisionHash(position, d)) -
                          rankingGap(best->searchState, bestScore, bestSecond, d.searchState, score, second);
        if (key > chosenKey) {
            chosen = &d;
            chosenKey = key;
        }
    }
    return chosen;
}

size_t spreadResultChoice(const std::vector<SearchResult>& results, size_t bestIndex, float spread, uint64_t position, float w)
{
    if (results.empty() || spread <= 0.0f) return bestIndex;
    const SearchResult& best = results[bestIndex];
    if (best.searchState < CAIDecision::STATE_EVALUATED || outcomeClass(best.searchState, best.score, best.secondScore, w) != 0)
        return bestIndex;
    size_t chosen = bestIndex;
    float chosenKey = spread * unitOffset(resultHash(position, best));
    for (size_t i = 0; i < results.size() && i < SPREAD_COMBAT_RESULTS; ++i) {
        if (i == bestIndex) continue;
        const SearchResult& r = results[i];
        if (r.searchState < CAIDecision::STATE_EVALUATED || outcomeClass(r.searchState, r.score, r.secondScore, w) != 0) continue;
        const float key = spread * unitOffset(resultHash(position, r)) -
                          rankingGap(best.searchState, best.score, best.secondScore, r.searchState, r.score, r.secondScore);
        if (key > chosenKey) {
            chosen = i;
            chosenKey = key;
        }
    }
    return chosen;
}

// ---- ranking by depth --------------------------------------------------------------------------------
//
// When the think time runs out before every candidate has had its deeper search, the candidates
// are not all searched to the same depth: a deeper worth and a first-level worth measure
// different things, so the ones settled by a deeper search are ranked among themselves by it,
// and a candidate that has only its first-level worth is taken over them only when that worth
// is above the first-level worth of every settled one (the deeper searches go to the best
// first-level candidates first, so such a one was passed over for a pass or came in late).
// With every candidate at one depth this is the plain ranking. A settled candidate whose deeper
// search found a won game (its deeper worth above the threshold w) is never given up for one
// that has only its first-level worth: that worth says nothing of a win already found.

template <class Item, class Before, class FirstWorth, class DeeperWorth>
const Item* bestByDepth(const std::vector<Item>& items, const std::function<bool(const Item&)>& allowed, Before before,
                        FirstWorth firstWorth, DeeperWorth deeperWorth, float w)
{
    const Item* settled = nullptr;
    const Item* other = nullptr;
    bool anySettled = false;
    float topSettledFirst = 0.0f;
    for (const Item& item : items) {
        if (!allowed(item)) continue;
        if (item.searchState == CAIDecision::STATE_SETTLED) {
            if (!settled || before(item, *settled)) settled = &item;
            if (!anySettled || firstWorth(item) > topSettledFirst) topSettledFirst = firstWorth(item);
            anySettled = true;
        } else if (!other || before(item, *other)) {
            other = &item;
        }
    }
    if (!settled) return other;
    if (!other || other->searchState < CAIDecision::STATE_EVALUATED) return settled;
    if (w > 0.0f && deeperWorth(*settled) > w) return settled;
    return firstWorth(*other) > topSettledFirst ? other : settled;
}

} // namespace

bool ISchedulerWorkers::IsSolverTeam(int32_t team)
{
    const CDuel* main = GetMainDuel();
    return main && team >= 0 && main->GetServices().automation->ChallengeSolverTeam() == team;
}

// ---- the step machine ------------------------------------------------------------------------------

int32_t CAISharedWork::CurrentResultState(int32_t team) const
{
    if (team < 0 || team >= TEAM_SLOTS) return 0;
    if (takenGeneration.load(std::memory_order_acquire) != workGeneration.load(std::memory_order_acquire)) return 0;
    return resultState[static_cast<size_t>(team)].load(std::memory_order_acquire);
}

void CAISharedWork::RequestNewWork(int32_t mode)
{
    workGeneration.fetch_add(1, std::memory_order_acq_rel);
    decisionMode.store(mode, std::memory_order_relaxed);
    stopRequest.store(false, std::memory_order_relaxed);
    // Released last: a worker that sees the request sees the mode and the generation with it.
    newWorkRequest.store(true, std::memory_order_release);
    if (CAIWorkerTable* workers = table.load()) workers->Wake();
}

void CAISharedWork::Service(CSearchContext& worker0)
{
    if (!worker0.workers) return;
    WorkerSide side(*worker0.workers);
    Service(worker0, side);
}

void CAISharedWork::Service(CSearchContext& worker0, ISchedulerWorkers& workers)
{
    CDuel* main = workers.GetMainDuel();
    if (!main || main->GetUndoBuffer().IsRewinding()) return;
    // A new search of the main thread starts the machine again. The old result states go before
    // the request is marked taken, so the main thread never sees them as the new ones.
    if (newWorkRequest.exchange(false, std::memory_order_acq_rel)) {
        const uint32_t generation = workGeneration.load(std::memory_order_acquire);
        for (auto& state : resultState) state.store(0, std::memory_order_release);
        takenGeneration.store(generation, std::memory_order_release);
        hold = false;
        step = STEP_START;
    }
    if (decisionMode.load() == 0) {
        if (stopRequest.exchange(false)) step = STEP_START;
        if (restartRequest.exchange(false)) step = STEP_REBUILD;
    }
    serviceStep(worker0, workers);
    StatisticsPass();
}

void CAISharedWork::serviceStep(CSearchContext& worker0, ISchedulerWorkers& workers)
{
    switch (step.load()) {
    case STEP_REBUILD:
    case STEP_START:
        m_building = -1;
        m_combatPending = false;
        for (size_t i = 0; i < TEAM_SLOTS; ++i) {
            rounds[i] = DeepeningRound();
            status[i] = 0;
            secondaryStatus[i] = 0;
            resultState[i].store(0, std::memory_order_release);
        }
        workers.RequestWorkersRestart();
        waitStart = workers.Now();
        if (decisionMode.load() != 1) nonComputerPending = false;
        searchActive = true;
        step = STEP_WAIT_FOR_WORKER0;
        break;
    case STEP_WAIT_FOR_WORKER0:
        if (worker0.state.load() == State::STATE_IDLE && !worker0.restart.load()) {
            step = STEP_BUILD_SETS;
        } else if (workers.Now() - waitStart > WORKER0_WAIT_SECONDS) {
            stopRequest = true;
            restartRequest = false;
        }
        break;
    case STEP_BUILD_SETS:
        if (!worker0.duelCopy) break;
        if (BuildSetsSlice(*worker0.duelCopy, workers, workers.CombatSlice(), worker0.progress.work)) step = STEP_DISTRIBUTE;
        break;
    case STEP_DISTRIBUTE: {
        if (!worker0.duelCopy) break;
        QV::CriticalSectionGuard guard(blocksLock);
        CollectResults();
        if (Distribute(*worker0.duelCopy, workers)) {
            step = STEP_DONE;
            searchActive = false;
        }
        break;
    }
    default: break;
    }
}

// ---- building the sets -----------------------------------------------------------------------------

float CAISharedWork::winThreshold() const { return m_weights ? 0.9f * m_weights->winScore : 0.0f; }

void CAISharedWork::BuildSets(CDuel& copy, ISchedulerWorkers& workers)
{
    int64_t work = 0;
    m_building = -1;
    BuildSetsSlice(copy, workers, 0, work);
}

bool CAISharedWork::BuildSetsSlice(CDuel& copy, ISchedulerWorkers& workers, int64_t slice, int64_t& work)
{
    QV::CriticalSectionGuard guard(blocksLock);
    if (m_building < 0) {
        CDuel* main = workers.GetMainDuel();
        m_weights = main ? main->GetScoreWeights() : copy.GetScoreWeights();
        modeCopy = decisionMode.load();
        m_building = 0;
        m_combatPending = false;
    }
    for (; m_building < TEAM_SLOTS; ++m_building) {
        const int32_t i = m_building;
        CTeam* team = i < copy.GetTeamCount() ? copy.GetTeamAt(i) : nullptr;
        if (m_combatPending) {
            // The combat search the last call left goes on.
            CLevelContent& block = blocks[size_t(i)];
            const bool attack = block.kind == CLevelContent::ATTACK_SEARCH && block.attack;
            if (!team || (!attack && !(block.kind == CLevelContent::BLOCK_SEARCH && block.block))) {
                m_combatPending = false;
                m_building = -1;
                return false;
            }
            const bool ended = attack ? block.attack->Continue(slice) : block.block->Continue(slice);
            creditCombat(work);
            if (!ended) return false;
            m_combatPending = false;
            finishCombat(i, copy, *team);
            continue;
        }
        resultWorkers[size_t(i)].clear();
        m_combatWork.reset();
        m_combatCredited = 0;
        if (team) buildSet(i, copy, *team, workers, slice);
        else clearBlock(blocks[size_t(i)]);
        if (slice > 0) creditCombat(work);
        if (m_combatPending) return false;
    }
    m_building = -1;
    {
        QV::CriticalSectionGuard rest(restLock);
        triedObjects.clear();
        affectedPlayers = {};
    }
    if (currentTeam.load() < 0) AdvanceCurrentTeam(copy);
    TakeBestDecisions();
    return true;
}

void CAISharedWork::creditCombat(int64_t& work)
{
    if (!m_combatWork) return;
    const int64_t units = *m_combatWork / COMBINATIONS_PER_WORK_UNIT;
    work += units - m_combatCredited;
    m_combatCredited = units;
}

void CAISharedWork::buildSet(int32_t index, CDuel& copy, CTeam& team, ISchedulerWorkers& workers, int64_t slice)
{
    CLevelContent& block = blocks[size_t(index)];
    startRounds(index, copy, team);
    if (team.IsEliminated()) {
        settleDefault(block, copy, team);
        return;
    }
    switch (copy.GetCombat().GetState()) {
    case VOR::COMBAT_STATE_DECLARING_ATTACKERS:
    case VOR::COMBAT_STATE_DECLARING_BLOCKERS: prepareCombat(index, copy, team, workers, slice); return;
    case VOR::COMBAT_STATE_ORDERING_ATTACKERS:
    case VOR::COMBAT_STATE_ORDERING_BLOCKERS: block.SetNothing(copy, &team); return;
    default: break;
    }
    GeneralOptions options;
    options.restrictByKind = true;
    options.human = modeCopy == 1;
    options.weights = m_weights;
    block.SetGeneral(copy, team, options);
    block.Sort(false, winThreshold());
}

void CAISharedWork::prepareCombat(int32_t index, CDuel& copy, CTeam& team, ISchedulerWorkers& workers, int64_t slice)
{
    CLevelContent& block = blocks[size_t(index)];
    bool nothing = false;
    if (copy.GetCombat().GetState() == VOR::COMBAT_STATE_DECLARING_ATTACKERS) {
        AttackSearch::Options options;
        options.fullOptions = true;
        options.freeHumans = modeCopy == 1;
        block.SetAttacks(copy, team, options);
    } else {
        BlockSearch::Options options;
        options.declaredBlocks = modeCopy == 1;
        options.resultCap = RESULT_CAP;
        options.fearTricks = true;
        block.SetBlocks(copy, team, options);
        // A team with nothing that could block has only the empty declaration.
        nothing = block.kind == CLevelContent::BLOCK_SEARCH && block.block->GetEntries().empty();
    }
    if (block.kind == CLevelContent::DECISION_LIST) return; // no attacker: the settled default
    CombatScoring scoring;
    SearchClock clock;
    if (nothing) {
        settleDefault(block, copy, team);
        return;
    }
    if (workers.GetCombatScoring(copy, scoring, clock)) {
        m_combatWork = clock.work;
        if (block.kind == CLevelContent::ATTACK_SEARCH) {
            if (block.attack->Begin(scoring, clock) && !block.attack->Continue(slice)) {
                m_combatPending = true;
                return;
            }
        } else if (slice != 0) {
            block.block->Begin(scoring, clock);
            if (!block.block->Continue(slice)) {
                m_combatPending = true;
                return;
            }
        } else {
            block.block->Run(scoring, clock);
        }
    }
    finishCombat(index, copy, team);
}

void CAISharedWork::finishCombat(int32_t index, CDuel& copy, CTeam& team)
{
    CLevelContent& block = blocks[size_t(index)];
    const std::vector<SearchResult>* results = combatResults(block);
    if (!results || results->empty()) {
        settleDefault(block, copy, team);
        return;
    }
    resultWorkers[size_t(index)].assign(results->size(), nullptr);
    sortCombat(index);
}

void CAISharedWork::sortCombat(int32_t index)
{
    CLevelContent& block = blocks[size_t(index)];
    std::vector<SearchResult>* results = combatResults(block);
    if (!results) return;
    std::vector<const CSearchContext*>& workers = resultWorkers[size_t(index)];
    workers.resize(results->size(), nullptr);
    const bool attack = block.kind == CLevelContent::ATTACK_SEARCH;
    const float w = winThreshold();
    std::vector<size_t> order(results->size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const SearchResult& ra = (*results)[a];
        const SearchResult& rb = (*results)[b];
        if (const int32_t outcome = compareResults(ra, rb, w); outcome != 0) return outcome < 0;
        // Settled results whose deeper lines end alike still differ in what the declaration
        // itself is worth: without this, the emptiest declaration won every such tie.
        if (ra.score != rb.score) return ra.score > rb.score;
        return commitment(ra, attack) < commitment(rb, attack);
    });
    std::vector<SearchResult> sortedResults;
    std::vector<const CSearchContext*> sortedWorkers;
    for (size_t i : order) {
        sortedResults.push_back((*results)[i]);
        sortedWorkers.push_back(workers[i]);
    }
    *results = std::move(sortedResults);
    workers = std::move(sortedWorkers);
}

// ---- collecting --------------------------------------------------------------------------------------

bool CAISharedWork::CollectResults()
{
    QV::CriticalSectionGuard guard(blocksLock);
    CollectingWorkers finished;
    bool changed = false;
    for (int32_t i = 0; i < TEAM_SLOTS; ++i) {
        CLevelContent& block = blocks[size_t(i)];
        if (!block.duel) continue;
        if (block.kind == CLevelContent::DECISION_LIST) {
            // A search the worker dropped (restarted, withdrawn) never reports: its candidate
            // goes back to the state it was handed out from.
            // One that reports nothing keeps its decision as it was, searched: it would otherwise
            // stay handed out for ever.
            for (CAIDecision& decision : block.list.GetDecisions()) {
                const CSearchContext* worker = decision.assignedWorker;
                if (!worker) continue;
                const bool deeper = decision.searchState == HANDED_DEEPER;
                if (const CDecisionList* results = finished.FinishedResults(worker)) {
                    if (!results->Empty()) continue;
                    decision.searchState = deeper ? CAIDecision::STATE_SETTLED : CAIDecision::STATE_EVALUATED;
                    finished.MarkCollected(worker);
                } else if (!isSearching(*worker)) {
                    decision.searchState = deeper ? CAIDecision::STATE_EVALUATED : CAIDecision::STATE_NEW;
                } else {
                    continue;
                }
                decision.assignedWorker = nullptr;
                changed = true;
            }
            if (block.CollectWorkerResults(finished)) changed = true;
            if (changed) block.Sort(false, winThreshold());
        } else if (collectCombat(i)) {
            sortCombat(i);
            changed = true;
        }
    }
    return changed;
}

bool CAISharedWork::collectCombat(int32_t index)
{
    std::vector<SearchResult>* results = combatResults(blocks[size_t(index)]);
    if (!results) return false;
    std::vector<const CSearchContext*>& workers = resultWorkers[size_t(index)];
    workers.resize(results->size(), nullptr);
    CollectingWorkers finished;
    bool changed = false;
    for (size_t n = 0; n < results->size(); ++n) {
        const CSearchContext* worker = workers[n];
        if (!worker) continue;
        SearchResult& result = (*results)[n];
        if (const CDecisionList* found = finished.FinishedResults(worker)) {
            // The deeper search's best line takes over the result's scores.
            if (!found->Empty()) {
                result.score = (*found)[0].score - result.trickRisk;
                result.secondScore = (*found)[0].secondScore;
            }
            result.searchState = CAIDecision::STATE_SETTLED;
            finished.MarkCollected(worker);
        } else if (!isSearching(*worker)) {
            result.searchState = CAIDecision::STATE_EVALUATED;
        } else {
            continue;
        }
        workers[n] = nullptr;
        changed = true;
    }
    return changed;
}

// ---- distributing ------------------------------------------------------------------------------------

void CAISharedWork::computeStatus(int32_t index)
{
    int32_t lowest = 0, highest = 0;
    blocks[size_t(index)].GetStatus(lowest, highest);
    status[size_t(index)] = lowest;
    secondaryStatus[size_t(index)] = highest;
}

int32_t CAISharedWork::candidateCount(int32_t index) const
{
    const CLevelContent& block = blocks[size_t(index)];
    if (block.kind == CLevelContent::DECISION_LIST) return static_cast<int32_t>(block.list.Size());
    const std::vector<SearchResult>* results = combatResults(block);
    return results ? static_cast<int32_t>(results->size()) : 0;
}

bool CAISharedWork::Distribute(CDuel& copy, ISchedulerWorkers& workers)
{
    QV::CriticalSectionGuard guard(blocksLock);
    int32_t lowest = CAIDecision::STATE_SETTLED;
    for (int32_t i = 0; i < TEAM_SLOTS; ++i) {
        CTeam* team = i < copy.GetTeamCount() ? copy.GetTeamAt(i) : nullptr;
        if (!team || !blocks[size_t(i)].duel) continue;
        computeStatus(i);
        if (!team->IsEliminated() && advanceRound(i)) computeStatus(i);
        if (!team->IsEliminated()) lowest = std::min(lowest, status[size_t(i)].load());
    }
    lowestStatus = lowest;
    for (int32_t i = 0; i < TEAM_SLOTS; ++i) {
        CTeam* team = i < copy.GetTeamCount() ? copy.GetTeamAt(i) : nullptr;
        if (team && blocks[size_t(i)].duel) distributeTeam(i, copy, workers);
    }
    // The decisions the fetch gives go first, so a status the main thread reads never runs ahead
    // of them. While worker 0 searches its own copy, its objects are not where the sets found
    // them: what it took before stands.
    const CSearchContext* self = worker0.load();
    const int32_t selfState = self ? self->state.load() : State::STATE_IDLE;
    if (selfState < State::STATE_ROOT_RUN || selfState >= State::STATE_FINISHED) TakeBestDecisions();
    // What the update cycle reads: each set's status after this pass's hand-outs.
    for (int32_t i = 0; i < TEAM_SLOTS; ++i) {
        const bool present = i < copy.GetTeamCount() && copy.GetTeamAt(i) && blocks[size_t(i)].duel;
        if (present) computeStatus(i);
        resultState[size_t(i)].store(present ? status[size_t(i)].load() : 0, std::memory_order_release);
    }
    return IsComplete(copy);
}

void CAISharedWork::distributeTeam(int32_t index, CDuel& copy, ISchedulerWorkers& workers)
{
    CTeam& team = *copy.GetTeamAt(index);
    const bool isCurrent = currentTeam.load() == index;
    // Every branch that has nothing to hand out moves the turn on, so no team holds it.
    auto moveOn = [&] {
        if (isCurrent) AdvanceCurrentTeam(copy);
    };
    if (team.IsEliminated()) {
        workers.WithdrawWork(team);
        moveOn();
        return;
    }
    const int32_t s = status[size_t(index)].load();
    if (workers.IsSolverTeam(index) || (s >= CAIDecision::STATE_EVALUATED && lowestStatus.load() <= 1)) {
        moveOn();
        return;
    }
    CLevelContent& block = blocks[size_t(index)];
    // One candidate leaves nothing to choose between: it is settled without a search.
    if ((s == 1 || s == CAIDecision::STATE_EVALUATED) && candidateCount(index) == 1) {
        if (block.kind == CLevelContent::DECISION_LIST) block.list.MarkAllSettled();
        else if (std::vector<SearchResult>* results = combatResults(block)) results->front().searchState = CAIDecision::STATE_SETTLED;
        ++settledAtOnce;
        computeStatus(index);
        moveOn();
        return;
    }
    switch (s) {
    case 1:
        if (modeCopy == 0) nonComputerPending = true;
        if (!isCurrent) return;
        if (CSearchContext* worker = workers.FindIdleWorker()) {
            handOutFirstLevel(index, team, *worker, workers);
            AdvanceCurrentTeam(copy);
        }
        return;
    case 2:
        if (modeCopy == 0) nonComputerPending = true;
        moveOn();
        return;
    case CAIDecision::STATE_EVALUATED:
        if (completeEnough.load()) {
            moveOn();
            return;
        }
        if (secondaryStatus[size_t(index)].load() == CAIDecision::STATE_EVALUATED) excludeAndResort(index);
        if (!isCurrent) return;
        if (CSearchContext* worker = workers.FindIdleWorker()) {
            handOutDeeper(index, copy, team, *worker, workers);
            AdvanceCurrentTeam(copy);
        }
        return;
    default: moveOn(); return;
    }
}

bool CAISharedWork::handOutFirstLevel(int32_t index, CTeam& team, CSearchContext& worker, ISchedulerWorkers& workers)
{
    CLevelContent& block = blocks[size_t(index)];
    if (block.kind != CLevelContent::DECISION_LIST) return false;
    for (CAIDecision& decision : block.list.GetDecisions()) {
        if (decision.searchState > CAIDecision::STATE_NEW) continue;
        decision.searchState = HANDED_FIRST_LEVEL;
        decision.assignedWorker = &worker;
        const CAIDecision given = decision;
        workers.AssignWork(worker, team, given, false, -1, nullptr, 0);
        ++firstLevelHandOuts;
        return true;
    }
    return false;
}

bool CAISharedWork::handOutDeeper(int32_t index, CDuel& copy, CTeam& team, CSearchContext& worker,
                                  ISchedulerWorkers& workers)
{
    // The horizon: a full round (the neighbour's end of turn) from an interrupt window, an
    // attack declaration or the first main step, else the active team's next first main step.
    const VOR::CTurnStructure& turn = copy.GetTurnStructure();
    const int32_t step = turn.GetStep();
    CTeam* active = copy.GetActiveTeam();
    const bool far = (turn.IsInterruptWindowOpen(true) && step != VOR::STEP_END_OF_TURN) ||
                     copy.GetCombat().GetState() == VOR::COMBAT_STATE_DECLARING_ATTACKERS || step == VOR::STEP_MAIN_1;
    CTeam* target = far ? (active ? active->GetNeighbourTeam(false) : nullptr) : active;
    const int32_t targetStep = far ? HORIZON_FAR_STEP : HORIZON_NEAR_STEP;

    CLevelContent& block = blocks[size_t(index)];
    CAIDecision given;
    if (block.kind == CLevelContent::DECISION_LIST) {
        CAIDecision* decision = block.list.HandOut(CAIDecision::STATE_EVALUATED, &worker);
        if (!decision) return false;
        given = *decision;
    } else {
        std::vector<SearchResult>* results = combatResults(block);
        if (!results) return false;
        auto it = std::find_if(results->begin(), results->end(),
                               [](const SearchResult& r) { return r.searchState == CAIDecision::STATE_EVALUATED; });
        if (it == results->end()) return false;
        const size_t n = static_cast<size_t>(it - results->begin());
        if (!combatDecisionInCopy(block, n, modeCopy, given)) return false;
        it->searchState = HANDED_DEEPER;
        resultWorkers[size_t(index)].resize(results->size(), nullptr);
        resultWorkers[size_t(index)][n] = &worker;
        given.searchState = HANDED_DEEPER;
    }
    // The top row's rounds judge their candidates by playouts, more of them each round.
    const DeepeningRound& round = rounds[size_t(index)];
    int32_t cap = round.cap > 0 && round.playouts ? -PlayoutsOfRound(round.cap) : round.cap;
    if (round.cap > 0 && round.further) cap = round.cap == 1 ? 0 : FURTHER_HORIZON_CAP + round.cap - 1;
    workers.AssignWork(worker, team, given, true, targetStep, target, cap);
    ++deepHandOuts;
    return true;
}

void CAISharedWork::excludeAndResort(int32_t index)
{
    CLevelContent& block = blocks[size_t(index)];
    if (block.kind != CLevelContent::DECISION_LIST) return;
    ExcludedDecisions excluded;
    {
        QV::CriticalSectionGuard rest(restLock);
        for (int32_t id : triedObjects) excluded.triedObjects.push_back(static_cast<uint32_t>(id));
        for (size_t p = 0; p < PLAYER_SLOTS; ++p) excluded.playerMarks[p] = affectedPlayers[p];
    }
    if (block.list.RemoveExcluded(excluded) > 0 && block.list.Empty() && block.team)
        settleDefault(block, *block.duel, *block.team);
    block.Sort(true, winThreshold());
}

// ---- rounds of deeper searches -----------------------------------------------------------------------

namespace {
std::atomic<int32_t> g_topRowRounds{int32_t(TopRowRounds::FURTHER_HORIZON)};
} // namespace

void SetTopRowRounds(TopRowRounds kind) { g_topRowRounds = int32_t(kind); }
TopRowRounds GetTopRowRounds() { return TopRowRounds(g_topRowRounds.load()); }

bool CAISharedWork::SearchesInRounds(const CDuel& copy, const CTeam& team) const
{
    return modeCopy == 0 && copy.GetDifficultyRowOf(&team) == ROUNDS_ROW;
}

void CAISharedWork::startRounds(int32_t index, CDuel& copy, CTeam& team)
{
    DeepeningRound& round = rounds[size_t(index)];
    round = DeepeningRound();
    if (team.IsEliminated() || !SearchesInRounds(copy, team)) return;
    const int32_t limit = copy.GetDifficultyRowInt(DEPTH_LIMIT_FIELD, team.GetActivePlayer());
    // A row whose limit is one level deep has nothing to search in rounds.
    if (limit <= 1) return;
    round.cap = 1;
    round.limit = limit;
    round.playouts = TopRowPlayouts();
    if (!round.playouts && GetTopRowRounds() == TopRowRounds::FURTHER_HORIZON) {
        round.further = true;
        round.limit = 1 + TOP_ROW_FURTHER_ROUNDS;
    }
}

bool CAISharedWork::advanceRound(int32_t index)
{
    DeepeningRound& round = rounds[size_t(index)];
    if (round.cap <= 0 || round.cap >= round.limit || status[size_t(index)].load() != CAIDecision::STATE_SETTLED ||
        candidateCount(index) <= 1)
        return false;
    CLevelContent& block = blocks[size_t(index)];
    // The round is complete: its ranking is kept, and every candidate goes back to evaluated for
    // the next round, one level deeper.
    round.keptCap = round.cap;
    ++round.cap;
    ++roundsCompleted;
    if (block.kind == CLevelContent::DECISION_LIST) {
        if (!block.list.IsSorted()) block.list.Sort(false, winThreshold());
        round.keptDecisions = block.list.GetDecisions();
        round.keptResults.clear();
        for (CAIDecision& decision : block.list.GetDecisions())
            if (decision.searchState == CAIDecision::STATE_SETTLED) decision.searchState = CAIDecision::STATE_EVALUATED;
    } else if (std::vector<SearchResult>* results = combatResults(block)) {
        round.keptResults = *results;
        round.keptDecisions.clear();
        for (SearchResult& result : *results)
            if (result.searchState == CAIDecision::STATE_SETTLED) result.searchState = CAIDecision::STATE_EVALUATED;
    } else {
        round = DeepeningRound();
        return false;
    }
    return true;
}

bool CAISharedWork::IsComplete(const CDuel& copy) const
{
    for (int32_t i = 0; i < TEAM_SLOTS; ++i) {
        const CTeam* team = i < copy.GetTeamCount() ? copy.GetTeamAt(i) : nullptr;
        if (!team || team->IsEliminated()) continue;
        const int32_t s = status[size_t(i)].load();
        if (s == CAIDecision::STATE_SETTLED) continue;
        if (s == CAIDecision::STATE_EVALUATED && completeEnough.load()) continue;
        return false;
    }
    return true;
}

void CAISharedWork::AdvanceCurrentTeam(const CDuel& duel)
{
    int32_t index = currentTeam.load();
    for (int32_t tries = 0; tries < TEAM_SLOTS; ++tries) {
        index = index + 1 >= TEAM_SLOTS ? 0 : index + 1;
        if (index < duel.GetTeamCount() && duel.GetTeamAt(index)) break;
    }
    currentTeam = static_cast<int8_t>(index);
}

// ---- statistics --------------------------------------------------------------------------------------

void CAISharedWork::StatisticsPass()
{
    QV::CriticalSectionGuard guard(blocksLock);
    for (int32_t i = 0; i < TEAM_SLOTS; ++i) {
        const CLevelContent& block = blocks[size_t(i)];
        if (!block.duel || candidateCount(i) <= 1) continue;
        int64_t evaluated = 0, settled = 0;
        if (block.kind == CLevelContent::DECISION_LIST) {
            for (const CAIDecision& decision : block.list.GetDecisions()) {
                evaluated += decision.searchState > 2;
                settled += decision.searchState > 4;
            }
        } else if (const std::vector<SearchResult>* results = combatResults(block)) {
            for (const SearchResult& result : *results) {
                evaluated += result.searchState > 3;
                settled += result.searchState > 5;
            }
        }
        statCandidates += candidateCount(i);
        statEvaluated += evaluated;
        statSettled += settled;
    }
}

// ---- the fetch ---------------------------------------------------------------------------------------

void CAISharedWork::TakeBestDecisions()
{
    QV::CriticalSectionGuard guard(blocksLock);
    const float w = winThreshold();
    for (int32_t team = 0; team < TEAM_SLOTS; ++team) {
        std::array<TakenBest, 4>& taken = m_taken[size_t(team)];
        for (TakenBest& each : taken) each = TakenBest();
        CLevelContent& block = blocks[size_t(team)];
        if (!block.duel) continue;
        const float spread = judgementSpread(block);
        const uint64_t position = spread > 0.0f ? positionHash(*block.duel, team) : 0;
        const auto all = [&](const CAIDecision* decision) {
            for (TakenBest& each : taken) {
                each.present = true;
                each.fallBack = !decision;
                if (decision) each.decision.Take(*decision);
            }
        };
        // While a later round of deeper searches is under way, the last completed round decides.
        const DeepeningRound& round = rounds[size_t(team)];
        int32_t lowestState = 0, highestState = 0;
        if (round.keptCap > 0) block.GetStatus(lowestState, highestState);
        const bool useKept = round.keptCap > 0 && lowestState != CAIDecision::STATE_SETTLED;
        switch (block.kind) {
        case CLevelContent::DECISION_LIST: {
            CDecisionList& list = block.list;
            if (!list.IsSorted()) list.Sort(false, w);
            if (list.Empty()) {
                all(nullptr);
                break;
            }
            const std::vector<CAIDecision>& decisions =
                useKept && !round.keptDecisions.empty() ? round.keptDecisions : list.GetDecisions();
            // The scheduler may have left the list sorted with passes first, which only orders the
            // hand-outs: the decision taken is the best by the plain ranking (the earliest of
            // equals, as a stable sort would give). The list keeps its order.
            for (size_t flags = 0; flags < taken.size(); ++flags) {
                const bool skipPasses = (flags & 1) != 0;
                const bool computerOnly = (flags & 2) != 0;
                const std::function<bool(const CAIDecision&)> allowed = [&](const CAIDecision& d) {
                    return !(skipPasses && d.kind == CAIDecision::PASS) && !(computerOnly && !isComputer(d.decidingPlayer));
                };
                const auto before = [&](const CAIDecision& a, const CAIDecision& b) { return RanksBefore(a, b, false, w); };
                const auto firstWorth = [](const CAIDecision& d) { return d.score - static_cast<float>(d.repeatCount); };
                const auto deeperWorth = [](const CAIDecision& d) { return d.secondScore - static_cast<float>(d.repeatCount); };
                const std::function<bool(const CAIDecision&)> any = [](const CAIDecision&) { return true; };
                const CAIDecision* best = bestByDepth(decisions, any, before, firstWorth, deeperWorth, w);
                const CAIDecision* chosen = bestByDepth(decisions, allowed, before, firstWorth, deeperWorth, w);
                if (chosen) chosen = spreadChoice(decisions, chosen, spread, position, w, allowed);
                taken[flags].present = true;
                taken[flags].decision.Take(chosen ? *chosen : *best);
            }
            break;
        }
        case CLevelContent::ATTACK_SEARCH:
        case CLevelContent::BLOCK_SEARCH: {
            const std::vector<SearchResult>* results = combatResults(block);
            CAIDecision made;
            size_t pick = 0;
            if (results && !results->empty()) {
                const std::vector<SearchResult>& ranked = useKept && !round.keptResults.empty() ? round.keptResults : *results;
                const std::function<bool(const SearchResult&)> any = [](const SearchResult&) { return true; };
                const auto before = [&](const SearchResult& a, const SearchResult& b) { return compareResults(a, b, w) < 0; };
                const auto firstWorth = [](const SearchResult& r) { return r.score; };
                const auto deeperWorth = [](const SearchResult& r) { return r.secondScore; };
                const SearchResult* best = bestByDepth(ranked, any, before, firstWorth, deeperWorth, w);
                pick = best ? static_cast<size_t>(best - ranked.data()) : 0;
                pick = spreadResultChoice(ranked, pick, spread, position, w);
                // The kept round's declaration, found among the set's results (which the later
                // round re-sorts); the set's own best when it is not there.
                if (&ranked != results) {
                    const SearchResult& kept = ranked[pick];
                    const auto same = [&](const SearchResult& r) {
                        return r.counter == kept.counter && r.hasDefenders == kept.hasDefenders &&
                               (!r.hasDefenders || r.defenders == kept.defenders);
                    };
                    const auto found = std::find_if(results->begin(), results->end(), same);
                    if (found != results->end()) {
                        pick = static_cast<size_t>(found - results->begin());
                    } else {
                        const SearchResult* own = bestByDepth(*results, any, before, firstWorth, deeperWorth, w);
                        pick = own ? static_cast<size_t>(own - results->data()) : 0;
                    }
                }
            }
            if (!results || results->empty() || !block.TakeDecision(static_cast<int32_t>(pick), made)) {
                all(nullptr);
                break;
            }
            if (block.kind == CLevelContent::ATTACK_SEARCH && block.team) EnsureLethalAttack(*block.duel, *block.team, made);
            made.secondScore = (*results)[pick].secondScore;
            all(&made);
            break;
        }
        default: break;
        }
    }
}

bool CAISharedWork::Fetch(int32_t team, CDuel& mainDuel, CAIDecision& out, FetchFlags flags)
{
    if (team < 0 || team >= TEAM_SLOTS) return false;
    QV::CriticalSectionGuard guard(blocksLock);
    const TakenBest& taken = m_taken[size_t(team)][size_t((flags.skipPasses ? 1 : 0) + (flags.computerOnly ? 2 : 0))];
    CTeam* mainTeam = team < mainDuel.GetTeamCount() ? mainDuel.GetTeamAt(team) : nullptr;
    if (!taken.present || !mainTeam) return false;
    if (taken.fallBack) {
        out.Reset(mainTeam->GetActivePlayer(), &mainDuel, defaultKind(mainDuel), CAIDecision::STATE_SETTLED);
        return true;
    }
    return taken.decision.MakeFor(mainDuel, out);
}

} // namespace AI
