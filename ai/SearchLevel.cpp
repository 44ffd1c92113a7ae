#include "ai/SearchLevel.h"

#include "ai/NextAttacks.h"
#include "ai/SearchContext.h"
#include "ai/SharedWork.h"
#include "ai/WorkerTable.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/PersonaWeights.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/TargetSorter.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace AI {

using VOR::CAIDecision;
using VOR::CDuel;
using VOR::CPlayer;
using VOR::CTeam;

namespace {

constexpr int32_t CODE_SETTLED = 0;
constexpr int32_t CODE_DEEPER = 1;
constexpr int32_t CODE_PASS = 3;
constexpr int32_t CODE_STACK = 4;
constexpr int32_t CODE_LIMIT = 5;
constexpr int32_t CODE_HORIZON = 6;
constexpr int32_t CODE_BEGINNING = 8;

// The work measure's weights, measured against a copy update (about 15 us here): putting the
// copy back and carrying a line's candidate out costs about eight, scoring a position two, and
// a combat search about one for every twelve combinations it tries (COMBINATIONS_PER_WORK_UNIT).
constexpr int64_t WORK_OF_A_RUN = 8;
constexpr int64_t WORK_OF_A_SCORE = 2;

using State = CSearchContext::State;

bool inCombatDeclaration(const CDuel& duel)
{
    const int32_t state = duel.GetCombat().GetState();
    return state == VOR::COMBAT_STATE_DECLARING_ATTACKERS || state == VOR::COMBAT_STATE_DECLARING_BLOCKERS;
}

int32_t teamIdOf(const CPlayer* player) { return player && player->GetTeam() ? player->GetTeam()->GetUniqueId() : 0; }

// The step that ends a searched phase, by the step the search starts in.
int32_t targetStepFor(int32_t step)
{
    if (step <= VOR::STEP_DRAW) return VOR::STEP_MAIN_1;
    if (step == VOR::STEP_MAIN_1) return VOR::STEP_DECLARE_ATTACKERS;
    if (step <= VOR::STEP_END_OF_COMBAT) return VOR::STEP_MAIN_2;
    if (step <= VOR::STEP_END_OF_TURN) return VOR::STEP_CLEANUP;
    return VOR::STEP_UPKEEP;
}

CDuel& copyOf(CSearchContext& context) { return *context.duelCopy; }
CSearchLevel& current(CSearchContext& context) { return context.levels[static_cast<size_t>(context.currentLevel)]; }
CSearchLevel& root(CSearchContext& context) { return context.levels[0]; }
CTeam* searchingTeam(const CSearchContext& context) { return context.searchingTeam.load(); }
int32_t searchingTeamId(const CSearchContext& context)
{
    const CTeam* team = searchingTeam(context);
    return team ? team->GetUniqueId() : 0;
}

// Whether the line is searched for the top row's own decision (a hint is searched as the rows
// below search).
bool forTopRow(const CSearchContext& context, const CDuel& copy, const CTeam* team)
{
    return team && !context.forHuman && copy.GetDifficultyRowOf(team) == TOP_ROW;
}

float evaluate(CSearchContext& context, ISearchHost& host)
{
    CTeam* team = searchingTeam(context);
    CPlayer* player = team ? team->GetActivePlayer() : nullptr;
    if (!player) return 0.0f;
    CDuel& copy = copyOf(context);
    const float value = copy.EvaluatePosition(player, host.GetWeights());
    // A decided game keeps its score as it is.
    const VOR::CPersonaWeights* weights = host.GetWeights();
    if (!weights || std::fabs(value) >= 0.9f * weights->winScore) return value;
    // The top row, looking a round of the table further, scores every line with what the next
    // two attacks threaten, the creatures tapped in an attack counted as they will stand then.
    if (GetTopRowRounds() == TopRowRounds::FURTHER_HORIZON && forTopRow(context, copy, team))
        return value + EvaluateNextAttacks(copy, player);
    // A round of deeper searches scores its lines at the cut, a turn or less ahead: what the
    // creatures left on the battlefield threaten is then part of the line's worth.
    if (context.depthCap > 0) return value + copy.EvaluateBoardThreat(player);
    return value;
}

float winThreshold(const ISearchHost& host)
{
    const VOR::CPersonaWeights* weights = host.GetWeights();
    return weights ? 0.9f * weights->winScore : 0.0f;
}

bool copyIsIdle(const CDuel& copy)
{
    if (copy.IsBusy(true, true)) return false;
    if (copy.GetStateBasedActions().HasPendingWork()) return false;
    const int32_t combat = copy.GetCombat().GetState();
    return combat != VOR::COMBAT_STATE_ORDERING_ATTACKERS && combat != VOR::COMBAT_STATE_ORDERING_BLOCKERS;
}

void rollBackTo(CSearchContext& context, const CSearchLevel& level)
{
    CDuel& copy = copyOf(context);
    copy.UndoToPosition(level.undoPosition);
}

// The copy's fingerprints are taken afresh whenever a note switch turns, so what the switch
// notes is only what changed while it was on.
void switchLevelNotes(CSearchContext& context, bool on, int32_t level = 0)
{
    if (!on && !context.levelNotes) return;
    copyOf(context).RefreshObjectChecksums(false);
    context.levelNotes = on;
    if (on) context.noteLevel = level;
}

void switchSharedNotes(CSearchContext& context, ISearchHost& host, bool on)
{
    if (!on && !context.sharedNotes) return;
    copyOf(context).RefreshObjectChecksums(false);
    context.sharedNotes = on;
    host.SetSharedNotes(on);
}

// A candidate that may answer the stack (a stack-target flag) is judged by what letting the stack
// be changes: while a level runs its pass, the level notes what changed.
bool mayAnswerStack(const CAIDecision& decision) { return decision.stackTarget[0] || decision.stackTarget[1]; }

// Whether what the level noted touches the candidate: its object changed, or its deciding player
// went out of the game.
bool touchedByLevelNotes(const CSearchLevel& level, const CAIDecision& candidate)
{
    const std::vector<VOR::CObject*>& changed = level.changedObjects;
    if (candidate.object && std::find(changed.begin(), changed.end(), candidate.object) != changed.end()) return true;
    const int32_t seat = candidate.GetSeat();
    return seat >= 0 && seat < CSearchLevel::PLAYER_SLOTS && level.affectedPlayers[size_t(seat)] == 2;
}

// The run of a candidate below the root: a pass of a level that holds candidates answering the
// stack notes what it changes; a candidate aimed at what changed starts with its first tried mark
// clear (a target query sets it when the line aims at this generation's objects), and a fresh
// candidate also with its second clear and the changed objects as the new generation.
void prepareRun(CSearchContext& context, CSearchLevel& level, CAIDecision& candidate, int32_t kind)
{
    if (kind == 1 && candidate.kind == CAIDecision::PASS) {
        const std::vector<CAIDecision>& list = level.content.list.GetDecisions();
        if (std::any_of(list.begin(), list.end(), mayAnswerStack)) switchLevelNotes(context, true, context.currentLevel);
        return;
    }
    if (!candidate.stackTarget[1]) return;
    candidate.tried[0] = false;
    if (kind == 1 && context.followUp != 1) {
        candidate.tried[1] = false;
        BumpGeneration(context, level);
    }
}

// The level's next candidate worth a run, or null past the end.
CAIDecision* nextCandidate(CSearchLevel& level)
{
    while (level.content.Advance()) {
        CAIDecision* candidate = level.content.Current();
        if (!candidate || IsWorthARun(level, *candidate)) return candidate;
    }
    return nullptr;
}

void passPriority(CSearchContext& context) { copyOf(context).GetTurnStructure().PassPriority(); }

// Counts the combat search's combinations tried so far into the work measure (what was not
// counted yet), so a search spread over passes counts as much as one run whole.
void creditCombatWork(CSearchContext& context, const SearchClock& clock)
{
    if (!clock.work) return;
    const int64_t units = *clock.work / COMBINATIONS_PER_WORK_UNIT;
    context.progress.work += units - context.progress.combatCredited;
    context.progress.combatCredited = units;
}

// A level in a combat declaration tries every declaration its search kept, best first; before
// the search has run (or without results) the team's empty declaration.
void listCombatResults(CSearchContext& context, CSearchLevel& level)
{
    CDuel& copy = copyOf(context);
    CLevelContent& content = level.content;
    std::vector<CAIDecision> made;
    for (int32_t n = 0;; ++n) {
        CAIDecision decision;
        if (!content.TakeDecision(n, decision)) break;
        CAIDecision here;
        if (!TranslateDecision(decision, copy, here)) continue;
        here.searchState = CAIDecision::STATE_NEW;
        made.push_back(std::move(here));
    }
    CTeam* declaring = content.team;
    content.SetDefault(copy, declaring ? declaring->GetActivePlayer() : nullptr);
    if (made.empty()) return;
    content.list.Clear();
    for (const CAIDecision& decision : made) content.list.Append(decision);
}

// Runs the level's combat search and lists its declarations; sliced, a combat search that spends
// the host's slice is left pending instead (the level lists them once it has ended).
void listCombatDecisions(CSearchContext& context, ISearchHost& host, CSearchLevel& level, bool sliced)
{
    CDuel& copy = copyOf(context);
    CLevelContent& content = level.content;
    CombatScoring scoring;
    SearchClock clock;
    context.progress.combatPending = false;
    context.progress.combatCredited = 0;
    if (host.GetCombatScoring(copy, scoring, clock)) {
        const int64_t slice = sliced ? host.CombatSlice() : 0;
        bool ended = true;
        if (content.kind == CLevelContent::ATTACK_SEARCH) {
            AttackSearch& search = content.GetAttackSearch();
            ended = !search.Begin(scoring, clock) || search.Continue(slice);
        } else if (slice != 0) {
            BlockSearch& search = content.GetBlockSearch();
            search.Begin(scoring, clock);
            ended = search.Continue(slice);
        } else {
            content.GetBlockSearch().Run(scoring, clock);
        }
        creditCombatWork(context, clock);
        if (!ended) {
            context.progress.combatPending = true;
            return;
        }
    }
    listCombatResults(context, level);
}

} // namespace

bool ContinueLevelCombat(CSearchContext& context, ISearchHost& host)
{
    if (!context.progress.combatPending) return true;
    CSearchLevel& level = current(context);
    CLevelContent& content = level.content;
    const bool attack = content.kind == CLevelContent::ATTACK_SEARCH && content.attack;
    const bool block = content.kind == CLevelContent::BLOCK_SEARCH && content.block;
    if (!attack && !block) {
        context.progress.combatPending = false;
        return true;
    }
    const int64_t slice = host.CombatSlice();
    const bool ended = attack ? content.attack->Continue(slice) : content.block->Continue(slice);
    creditCombatWork(context, attack ? content.attack->GetClock() : content.block->GetClock());
    if (!ended) return false;
    context.progress.combatPending = false;
    listCombatResults(context, level);
    return true;
}

void StartLevel(CSearchContext& context, ISearchHost& host, CSearchLevel& level, const CAIDecision* given, bool passLevel,
                bool countRepeats, bool sliced)
{
    CDuel& copy = copyOf(context);
    level.duel = &copy;
    level.scoreSet = false;
    level.score = 0.0f;
    level.alternatives.Clear();
    level.changedObjects.clear();
    level.affectedPlayers = {};
    level.undoPosition = copy.GetUndoBuffer().GetRecordCount();
    level.stackSizeAtOpen = static_cast<int32_t>(copy.GetStack().GetSize());
    level.stepAtOpen = copy.GetTurnStructure().GetStep();
    level.turnAtOpen = copy.GetTurnStructure().GetTurnNumber();
    level.inheritedIndex = given ? given->listIndex + 1 : 0;
    CTeam* team = searchingTeam(context);
    if (given) {
        level.content.SetGiven(copy, *given);
        return;
    }
    if (!team) {
        level.content.SetNothing(copy, nullptr);
        return;
    }
    if (team->IsEliminated()) {
        level.content.SetDefault(copy, team->GetActivePlayer());
        return;
    }
    if (passLevel) {
        level.content.SetNothing(copy, team);
        return;
    }
    CTeam* active = copy.GetActiveTeam();
    switch (copy.GetCombat().GetState()) {
    case VOR::COMBAT_STATE_DECLARING_ATTACKERS:
        if (active) level.content.SetAttacks(copy, *active, {});
        else level.content.SetNothing(copy, nullptr);
        break;
    case VOR::COMBAT_STATE_DECLARING_BLOCKERS: {
        // The searching team blocks with its own creatures; searched for the attacking team, the
        // blocks of every other team are predicted against it.
        BlockSearch::Options options;
        options.resultCap = RESULT_CAP;
        options.prediction = team == active;
        options.others = team == active;
        if (active) level.content.SetBlocks(copy, *team, options);
        else level.content.SetNothing(copy, nullptr);
        break;
    }
    case VOR::COMBAT_STATE_ORDERING_ATTACKERS:
    case VOR::COMBAT_STATE_ORDERING_BLOCKERS: level.content.SetNothing(copy, team); break;
    default: {
        GeneralOptions options;
        options.countRepeats = countRepeats;
        options.hintSearch = context.forHuman;
        options.weights = host.GetWeights();
        level.content.SetGeneral(copy, *team, options);
        break;
    }
    }
    if (level.content.kind == CLevelContent::ATTACK_SEARCH || level.content.kind == CLevelContent::BLOCK_SEARCH)
        listCombatDecisions(context, host, level, sliced);
}

namespace {

bool pumpCanRepeat(const CSearchContext& context, const CAIDecision& decision)
{
    if (decision.kind != CAIDecision::ACTIVATE_ABILITY || !decision.ability || !decision.ability->GetDeclared().firebreathing)
        return false;
    return decision.repeatCount < context.progress.pumpAffordable;
}

void finish(CSearchContext& context, ISearchHost& host)
{
    switchSharedNotes(context, host, false);
    context.followUp = 0;
    context.results.Clear();
    const CLevelContent& content = root(context).content;
    if (content.kind == CLevelContent::DECISION_LIST) context.results.AppendAll(content.list);
    context.state = State::STATE_FINISHED;
}

void scoreRootCandidate(CSearchContext& context, ISearchHost& host, float value)
{
    CQueryAlternatives& list = root(context).alternatives;
    CLevelContent& content = root(context).content;
    const int32_t team = searchingTeamId(context);
    const int32_t key = list.LeadingKey(team);
    const bool settled = list.PropagateBest(team, value, key);
    const bool isList = content.kind == CLevelContent::DECISION_LIST && !content.list.Empty();
    if (context.followUp == 0) {
        if (isList) {
            CAIDecision& first = content.list[0];
            first.score = value;
            first.searchState = CAIDecision::STATE_EVALUATED;
            TakeQueryAnswers(first, list);
        }
    } else if (context.followUp == 1) {
        if (list.AreOthersAtFirstAnswer(team)) {
            if (!isList || content.list.GetOffered() > CDecisionList::OFFER_LIMIT) {
                finish(context, host);
                list.DropDone();
                return;
            }
            bool stop = false;
            if (CAIDecision* kept = content.OfferResult(value, winThreshold(host), stop)) {
                kept->searchState = CAIDecision::STATE_EVALUATED;
                TakeQueryAnswers(*kept, list);
            }
        } else if (settled && isList) {
            if (const QueryAlternative* best = list.FindBest(key)) {
                CAIDecision& last = content.list[content.list.Size() - 1];
                last.score = best->bestValue;
                MergeChoiceEntries(last, best->bestLine);
            }
        }
    }
    if (list.EndRun()) {
        context.followUp = 1;
        context.state = State::STATE_ROOT_CONTINUE;
        list.DropDone();
        return;
    }
    list.DropDone();
    if (isList && pumpCanRepeat(context, content.list[0])) {
        if (content.list.GetOffered() > CDecisionList::OFFER_LIMIT) {
            finish(context, host);
            return;
        }
        bool stop = false;
        const CAIDecision first = content.list[0];
        if (CAIDecision* kept = content.OfferResult(value, winThreshold(host), stop)) {
            kept->choices = first.choices;
            kept->searchState = CAIDecision::STATE_EVALUATED;
            kept->repeatCount = first.repeatCount;
            content.list[0].repeatCount = first.repeatCount + 1;
            context.state = State::STATE_ROOT_CONTINUE;
        }
        // A refused offer leaves the state: the step scores again, and each refusal counts.
        return;
    }
    finish(context, host);
}

void saveBestLine(CSearchContext& context, const CSearchLevel& level)
{
    int32_t count = CSearchContext::POOL_RECORDS;
    if (!copyOf(context).GetUndoBuffer().CopyRecordsAfter(level.undoPosition, context.undoPool.data(), count)) count = 0;
    context.undoPoolCount = count;
}

void redoBestLine(CSearchContext& context, const CSearchLevel& level)
{
    rollBackTo(context, level);
    if (context.undoPoolCount > 0) copyOf(context).GetUndoBuffer().AppendAndReplay(context.undoPool.data(), context.undoPoolCount);
}

void scoreDeepCandidate(CSearchContext& context, ISearchHost& host, float value, bool first);

void scoreQueryAlternative(CSearchContext& context, ISearchHost& host, float value)
{
    CSearchLevel& level = current(context);
    CQueryAlternatives& list = level.alternatives;
    SearchProgress& progress = context.progress;
    const int32_t team = searchingTeamId(context);
    CAIDecision* candidate = level.content.Current();
    const bool aimed = candidate && candidate->stackTarget[1];
    bool save = !aimed && (context.followUp == 0 || !progress.bestLineSet);
    // A candidate aimed at what the level's pass changed keeps only lines that aimed at it: the
    // first such line is kept whatever it scores, later ones by the comparison.
    bool compare = !save;
    if (aimed) {
        compare = candidate->tried[0] && candidate->tried[1];
        if (candidate->tried[0] && !candidate->tried[1]) save = candidate->tried[1] = true;
    }
    if (compare) {
        const bool allOwn = std::all_of(list.GetEntries().begin(), list.GetEntries().end(),
                                        [&](const QueryAlternative& e) { return e.answeringTeam == team; });
        save = allOwn ? value > progress.bestLineValue : value < progress.bestLineValue;
    }
    if (save) {
        saveBestLine(context, level);
        progress.bestLineValue = value;
        progress.bestLineSet = true;
    }
    if (list.EndRun()) {
        context.followUp = 1;
        context.state = State::STATE_QUERY_RUN;
        list.DropDone();
        return;
    }
    context.state = State::STATE_DEEP_STEP;
    context.followUp = 0;
    progress.bestLineSet = false;
    list.DropDone();
    if (aimed && !candidate->tried[1]) {
        // No line aimed at what changed: the level moves on to its next candidate.
        scoreDeepCandidate(context, host, value, true);
        return;
    }
    // The search goes on from the end of the best line.
    redoBestLine(context, level);
    progress.steps = 0;
}

void scoreDeepCandidate(CSearchContext& context, ISearchHost& host, float value, bool first)
{
    // Between here and the next line's run the copy only walks back (and is read).
    const uint64_t passesBefore = copyOf(context).GetStateBasedActions().GetPassCount();
    VOR::CUndoBuffer& undo = copyOf(context).GetUndoBuffer();
    // The levels popped one after another are walked back as one walk with one pass at its end:
    // what is read between the pops is no characteristic (whether the game is decided, each
    // level's score, which a pop backs up into the level below before the next pop reads it; the
    // first pop may score its level, before any walk).
    bool popping = false;
    const auto endPops = [&] {
        if (popping) undo.EndWalks();
        popping = false;
    };
    // The scored line's worth goes into its own level once; what a pop backs up is the level's.
    bool lineToCount = !first;
    for (int32_t guard = 0; guard < 4 * CSearchContext::LEVELS + 8; ++guard) {
        bool pop = true;
        if (first) {
            rollBackTo(context, current(context));
            first = false;
            pop = false;
        } else if (IsGameDecided(copyOf(context), searchingTeam(context))) {
            BackUpScore(context, current(context), value);
            rollBackTo(context, current(context));
            pop = IsGameDecided(copyOf(context), searchingTeam(context));
        } else if (lineToCount) {
            // The line scored here ends its level, but counts with the level's lines before it
            // (those that ended the game, those whose deeper levels were popped into it): the
            // level's score is what its deciding team makes of them all.
            BackUpScore(context, current(context), value);
        }
        lineToCount = false;
        if (pop && !popping) {
            undo.BeginWalks();
            popping = true;
        }
        if (pop && !PopLevel(context, host)) {
            endPops();
            finish(context, host);
            return;
        }
        // The level's next candidate; a level without one is popped in turn.
        if (!nextCandidate(current(context))) continue;
        endPops();
        context.progress.passesBeforeWalks = int64_t(passesBefore);
        RunPhase(context, host, 1, 1);
        return;
    }
    endPops();
    finish(context, host);
}

} // namespace

// ---- query alternatives ----------------------------------------------------------------------

int32_t CountAmountAlternatives(int32_t most) { return std::clamp(most, 1, MAX_AMOUNT_ALTERNATIVES); }

int32_t AmountOfAlternative(int32_t most, int32_t alternative)
{
    if (most <= 0) return 0;
    const int32_t index = std::clamp(alternative, 1, CountAmountAlternatives(most));
    return most - (index - 1);
}

QueryAlternative* CQueryAlternatives::Add(const VOR::QuestionReference& identity, int32_t queryKind, int32_t choices,
                                          int32_t answeringTeam)
{
    for (QueryAlternative& entry : m_entries) {
        if (entry.queryKind == queryKind && entry.identity == identity) return &entry;
    }
    if (static_cast<int32_t>(m_entries.size()) >= MAX_QUERIES) return nullptr;
    choices = std::max(choices, 1);
    int64_t product = choices;
    for (const QueryAlternative& entry : m_entries) product *= entry.choices;
    if (product > MAX_COMBINATIONS) return nullptr;
    if (!m_entries.empty()) m_entries.back().moving = false;
    QueryAlternative entry;
    entry.position = static_cast<int32_t>(m_entries.size());
    entry.choices = choices;
    entry.identity = identity;
    entry.queryKind = queryKind;
    entry.answeringTeam = answeringTeam;
    m_entries.push_back(std::move(entry));
    return &m_entries.back();
}

void CQueryAlternatives::Answered(QueryAlternative& entry)
{
    if (entry.asked) {
        // The same query asked again in this run: the same answer.
        entry.decision.alternative = std::max(entry.choiceIndex, 1);
        entry.decision.chosen.clear();
        return;
    }
    entry.asked = true;
    if (entry.moving) {
        entry.choiceIndex = std::min(entry.choiceIndex + 1, entry.choices);
    } else {
        entry.choiceIndex = std::max(entry.choiceIndex, 1);
        entry.used = true;
    }
    entry.decision.alternative = entry.choiceIndex;
    entry.decision.counter = 0;
    entry.decision.chosen.clear();
}

void CQueryAlternatives::Exhausted(QueryAlternative& entry) { entry.choices = std::max(entry.choiceIndex, 1); }

bool CQueryAlternatives::EndRun()
{
    for (QueryAlternative& entry : m_entries) {
        entry.chosen = entry.decision.chosen;
        entry.used = false;
        entry.asked = false;
    }
    // The moving entry is the last one not done; an exhausted one passes the motion back.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->done) continue;
        if (!it->moving) {
            it->moving = true;
            if (it->choiceIndex < it->choices) break;
        }
        if (it->choiceIndex < it->choices) break;
        it->done = true;
        it->moving = false;
    }
    return AnyNotDone();
}

bool CQueryAlternatives::AnyNotDone() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const QueryAlternative& e) { return !e.done; });
}

bool CQueryAlternatives::UpdateBest(QueryAlternative& entry, int32_t team, float value, const std::vector<VOR::ChoiceEntry>* line)
{
    const bool own = entry.answeringTeam == team;
    const bool take = entry.choiceIndex == 1 || (own ? value > entry.bestValue : value < entry.bestValue);
    if (!take) return false;
    entry.bestValue = value;
    entry.bestLine.clear();
    entry.bestLine.push_back(MakeChoiceEntry(entry));
    if (line) entry.bestLine.insert(entry.bestLine.end(), line->begin(), line->end());
    return true;
}

bool CQueryAlternatives::PropagateBest(int32_t team, float value, int32_t key)
{
    const std::vector<VOR::ChoiceEntry>* line = nullptr;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->position == key) return true;
        UpdateBest(*it, team, value, line);
        if (!it->done) return false;
        value = it->bestValue;
        line = &it->bestLine;
    }
    return true;
}

bool CQueryAlternatives::AreOthersAtFirstAnswer(int32_t team) const
{
    bool others = false;
    for (const QueryAlternative& entry : m_entries) {
        others |= entry.answeringTeam != team;
        if (others && entry.choiceIndex > 1) return false;
    }
    return true;
}

const QueryAlternative* CQueryAlternatives::FindBest(int32_t key) const
{
    for (const QueryAlternative& entry : m_entries)
        if (entry.position > key) return &entry;
    return nullptr;
}

int32_t CQueryAlternatives::LeadingKey(int32_t team) const
{
    int32_t key = -1;
    for (const QueryAlternative& entry : m_entries) {
        if (entry.answeringTeam != team) break;
        key = entry.position;
    }
    return key;
}

void CQueryAlternatives::DropDone()
{
    std::erase_if(m_entries, [](const QueryAlternative& e) { return e.done; });
    for (size_t i = 0; i < m_entries.size(); ++i) m_entries[i].position = static_cast<int32_t>(i);
    if (!m_entries.empty() && std::none_of(m_entries.begin(), m_entries.end(), [](const QueryAlternative& e) { return e.moving; }))
        m_entries.back().moving = true;
}

VOR::ChoiceEntry MakeChoiceEntry(const QueryAlternative& entry)
{
    VOR::ChoiceEntry choice;
    choice.question = entry.identity;
    choice.answer = entry.decision.chosen.empty() ? entry.chosen : entry.decision.chosen;
    return choice;
}

void MergeChoiceEntries(CAIDecision& decision, const std::vector<VOR::ChoiceEntry>& line)
{
    for (const VOR::ChoiceEntry& entry : line) {
        auto it = std::find_if(decision.choices.begin(), decision.choices.end(),
                               [&](const VOR::ChoiceEntry& c) { return c.question == entry.question; });
        if (it != decision.choices.end()) *it = entry;
        else decision.choices.push_back(entry);
    }
}

void TakeQueryAnswers(CAIDecision& decision, const CQueryAlternatives& list)
{
    std::vector<VOR::ChoiceEntry> answers;
    for (const QueryAlternative& entry : list.GetEntries()) answers.push_back(MakeChoiceEntry(entry));
    MergeChoiceEntries(decision, answers);
}

// ---- the driver ----------------------------------------------------------------------------------

void AssignSearch(CSearchContext& context, CTeam& team, const CAIDecision* given, bool deep, int32_t targetStep,
                  CTeam* targetTeam, bool forHuman, int32_t depthCap)
{
    CDuel& copy = copyOf(context);
    CTeam* own = copy.FindTeamById(team.GetUniqueId());
    context.searchingTeam = own ? own : &team;
    context.forHuman = forHuman;
    context.givenDecision.reset();
    if (given) {
        context.givenDecision = std::make_unique<CAIDecision>();
        TranslateDecision(*given, copy, *context.givenDecision);
    }
    context.targetStep = targetStep;
    context.targetTeam = targetTeam ? copy.FindTeamById(targetTeam->GetUniqueId()) : nullptr;
    context.targetTeamId = context.targetTeam ? context.targetTeam->GetUniqueId() : -1;
    context.furtherRounds = deep && depthCap >= FURTHER_HORIZON_CAP ? depthCap - FURTHER_HORIZON_CAP : 0;
    context.depthCap = deep && depthCap > 0 && depthCap < FURTHER_HORIZON_CAP ? depthCap : 0;
    context.reachTurn = 0;
    context.playout.wanted = 0;
    if (deep && depthCap < 0) AssignPlayouts(context, -depthCap);
    context.followUp = 0;
    context.currentLevel = 0;
    context.results.Clear();
    context.progress.combatPending = false;
    context.progress.bestLineSet = false;
    context.progress.collected = false;
    context.state = deep ? State::STATE_DEEP_RUN : State::STATE_ROOT_RUN;
}

bool DispatchSearch(CSearchContext& context, ISearchHost& host)
{
    const int32_t before = context.state;
    if (context.playout.wanted > 0 && (before == State::STATE_DEEP_RUN || before == State::STATE_DEEP_STEP)) {
        DispatchPlayouts(context, host);
        return context.state != before;
    }
    if (context.progress.combatPending && before == State::STATE_DEEP_STEP) {
        if (host.IsMainDuelRewinding() || host.IsHeld()) return false;
        if (ContinueLevelCombat(context, host)) RunPhase(context, host, 1, 1);
        return context.state != before;
    }
    switch (before) {
    case State::STATE_ROOT_RUN: RunPhase(context, host, 0, 0); break;
    case State::STATE_ROOT_CONTINUE: RunPhase(context, host, 0, 2); break;
    case State::STATE_ROOT_STEP: StepPhase(context, host, 0); break;
    case State::STATE_DEEP_RUN: RunPhase(context, host, 1, 0); break;
    case State::STATE_QUERY_RUN: RunPhase(context, host, 2, 2); break;
    case State::STATE_DEEP_STEP: StepPhase(context, host, 1); break;
    case State::STATE_QUERY_STEP: StepPhase(context, host, 2); break;
    default: break;
    }
    return context.state != before;
}

bool RunSearchToEnd(CSearchContext& context, ISearchHost& host, int64_t maxDispatches)
{
    for (int64_t i = 0; i < maxDispatches; ++i) {
        const int32_t state = context.state;
        if (state < State::STATE_ROOT_RUN || state >= State::STATE_FINISHED) break;
        DispatchSearch(context, host);
    }
    return context.state == State::STATE_FINISHED;
}

namespace {

// The turn from which a further horizon's target counts as reached: the target's first reach
// from the root position (this turn when it is the target's and its step is still ahead, the
// next turn for another team's, a round of the table on otherwise), and the further rounds'
// turns after it.
void setReachTurn(CSearchContext& context, const CDuel& copy)
{
    const VOR::CTurnStructure& turn = copy.GetTurnStructure();
    const CTeam* target = copy.FindTeamById(context.targetTeamId);
    int32_t teams = 0;
    for (int32_t i = 0; i < copy.GetTeamCount(); ++i)
        if (const CTeam* team = copy.GetTeamAt(i); team && !team->IsEliminated()) ++teams;
    const int32_t now = turn.GetTurnNumber();
    int32_t first = now + 1;
    if (target && copy.GetActiveTeam() == target) first = turn.GetStep() < context.targetStep ? now : now + teams;
    context.reachTurn = first + context.furtherRounds * std::max(teams, 1);
}

} // namespace

void RunPhase(CSearchContext& context, ISearchHost& host, int32_t kind, int32_t mode)
{
    // The walks back to this line's start (the levels popped before it, its own roll-back) may
    // have ended with a pass of this very position.
    const int64_t walked = context.progress.passesBeforeWalks;
    context.progress.passesBeforeWalks = -1;
    if (host.IsMainDuelRewinding() || !context.duelCopy) return;
    context.progress.work += WORK_OF_A_RUN;
    CDuel& copy = copyOf(context);
    const uint64_t passesBefore = walked >= 0 ? uint64_t(walked) : copy.GetStateBasedActions().GetPassCount();
    if (mode == 0 || (mode == 2 && context.currentLevel == 0)) host.ApplySnapshot(copy);
    else rollBackTo(context, current(context));
    copy.GetStateBasedActions().ReevaluateAfterWalk(passesBefore);

    if (context.targetStep < 0) {
        context.targetStep = targetStepFor(copy.GetTurnStructure().GetStep());
        CTeam* active = copy.GetActiveTeam();
        CTeam* target = active;
        // The next turn's upkeep belongs to the team that follows in the turn direction.
        if (context.targetStep == VOR::STEP_UPKEEP && active) target = active->GetNeighbourTeam(false);
        context.targetTeam = target;
        context.targetTeamId = target ? target->GetUniqueId() : -1;
    }
    if (mode == 0 && context.furtherRounds > 0) setReachTurn(context, copy);
    if (mode != 2) {
        context.followUp = 0;
        current(context).alternatives.Clear();
        if (mode != 1) {
            context.currentLevel = 0;
            StartLevel(context, host, root(context), context.givenDecision.get(), false, kind != 0);
        }
    }
    if (host.IsHeld()) return;

    CAIDecision* candidate = current(context).content.Current();
    if (kind != 0 && context.currentLevel > 0 && candidate && current(context).content.kind == CLevelContent::DECISION_LIST)
        prepareRun(context, current(context), *candidate, kind);
    if (kind == 0 && mode == 0) {
        if (candidate && candidate->kind == CAIDecision::PASS) switchSharedNotes(context, host, true);
        context.progress.pumpAffordable = 0;
        if (candidate && candidate->kind == CAIDecision::ACTIVATE_ABILITY && candidate->ability)
            context.progress.pumpAffordable = candidate->ability->CountAffordableActivations();
    }
    if (candidate) {
        candidate->assignedWorker = &context;
        candidate->searchState = kind == 1 ? 4 : 2;
        CAIDecision run = *candidate;
        run.duel = &copy;
        context.progress.executing = true;
        run.Execute();
        context.progress.executing = false;
    } else {
        passPriority(context);
    }
    context.progress.steps = 0;
    context.state = kind == 1 ? State::STATE_DEEP_STEP : kind == 2 ? State::STATE_QUERY_STEP
                                                                   : State::STATE_ROOT_STEP;
}

void StepPhase(CSearchContext& context, ISearchHost& host, int32_t kind)
{
    if (host.IsMainDuelRewinding() || !context.duelCopy) return;
    CDuel& copy = copyOf(context);
    copy.Update();
    ++context.progress.work;
    // A line that decided the game is scored at once: a finished game no longer carries out the
    // zone changes still queued (the lethal blow's other casualties), so its copy never goes
    // idle, and waiting would spend the line's whole step allowance - longer than a decision's
    // think time, which left both teams of a game's last turns without a search result.
    const bool stuck = ++context.progress.steps > SearchProgress::MAX_STEPS || IsGameDecided(copy, searchingTeam(context));
    if (!stuck) {
        if (!copyIsIdle(copy)) return;
        if (kind == 1) {
            const std::vector<QueryAlternative>& entries = current(context).alternatives.GetEntries();
            const bool untried = std::any_of(entries.begin(), entries.end(),
                                             [](const QueryAlternative& e) { return !e.done && e.choiceIndex < e.choices; });
            if (untried) {
                context.state = State::STATE_QUERY_STEP;
                kind = 2;
            }
        }
        const int32_t code = ClassifyPosition(context, host, kind);
        if (code == CODE_DEEPER) {
            PushLevel(context, host);
            return;
        }
        if (code != CODE_SETTLED) {
            if (kind != 1) {
                passPriority(context);
                return;
            }
            if (code != CODE_LIMIT && OpenPassLevel(context, host)) {
                passPriority(context);
                return;
            }
        }
    }
    const float value = evaluate(context, host);
    ++context.progress.nodes;
    context.progress.work += WORK_OF_A_SCORE;
    if (kind == 0) {
        scoreRootCandidate(context, host, value);
    } else if (kind == 2) {
        scoreQueryAlternative(context, host, value);
    } else {
        if (context.table) RecordHorizon(*context.table, copy);
        if (CAIDecision* candidate = current(context).content.Current()) candidate->searchState = CAIDecision::STATE_SETTLED;
        scoreDeepCandidate(context, host, value, false);
    }
}

int32_t ClassifyPosition(CSearchContext& context, ISearchHost& host, int32_t kind)
{
    CDuel& copy = copyOf(context);
    const VOR::CTurnStructure& turn = copy.GetTurnStructure();
    const CTeam* target = copy.FindTeamById(context.targetTeamId);
    const bool reached = target && (target->IsEliminated() || (copy.GetActiveTeam() == target && turn.GetStep() >= context.targetStep &&
                                                               turn.GetTurnNumber() >= context.reachTurn));
    const int32_t step = turn.GetStep();
    if ((reached || kind == 2) && copy.GetStack().IsEmpty() &&
        (kind != 2 || (step != VOR::STEP_DECLARE_BLOCKERS && step != VOR::STEP_COMBAT_DAMAGE))) {
        return CODE_SETTLED;
    }
    if (IsGameDecided(copy, searchingTeam(context))) return CODE_SETTLED;
    if (kind != 1) return copy.GetStack().IsEmpty() ? CODE_PASS : CODE_STACK;
    if (context.currentLevel >= DEEPEST_LEVEL) {
        if (context.table) RecordHorizon(*context.table, copy);
        return CODE_LIMIT;
    }
    int32_t code = CODE_DEEPER;
    return DecideDeeperSearch(context, host, code) ? code : CODE_DEEPER;
}

bool DecideDeeperSearch(CSearchContext& context, ISearchHost& host, int32_t& code)
{
    CDuel& copy = copyOf(context);
    if (copy.GetTurnStructure().GetPhase() == VOR::PHASE_BEGINNING) {
        code = CODE_BEGINNING;
        return true;
    }
    const CTeam* team = searchingTeam(context);
    int32_t limit = team ? host.GetDepthLimit(*team) : 0;
    if (context.depthCap > 0) limit = std::min(limit, context.depthCap);
    const CAIDecision* first = root(context).content.Current();
    const bool rootPassOrCombat = first && (first->kind == CAIDecision::PASS || first->kind == CAIDecision::DECLARE_ATTACKS ||
                                            first->kind == CAIDecision::DECLARE_BLOCKS);
    const bool declaring = inCombatDeclaration(copy);
    const bool horizonSet = context.table && context.table->horizonSet;
    // A search cut at a depth (a round of deeper searches) scores its line where it passes the
    // cut, once the stack is empty and no combat declaration is open, rather than letting every
    // team pass to the horizon: a round is over in a fraction of an uncut search's work, so the
    // rounds reach their depths inside the think time.
    if (context.depthCap > 0 && context.currentLevel > limit && !declaring && copy.GetStack().IsEmpty()) {
        code = CODE_LIMIT;
        return true;
    }
    // A further horizon is the line's own target: the table's horizon, which the searches at the
    // nearer one recorded, does not cut it.
    if (context.furtherRounds > 0) return false;
    if (rootPassOrCombat && !horizonSet && context.currentLevel > limit && !declaring) {
        code = CODE_HORIZON;
        if (context.table) RecordHorizon(*context.table, copy);
        return true;
    }
    if (context.currentLevel > limit && !declaring && (!context.table || IsPastHorizon(copy, *context.table, host))) {
        code = CODE_HORIZON;
        return true;
    }
    return false;
}

bool IsGameDecided(const CDuel& duel, const CTeam* searching)
{
    if (duel.GetTurnStructure().IsGameOver()) return true;
    if (searching && searching->IsEliminated()) return true;
    int32_t inGame = 0;
    for (int32_t i = 0; i < duel.GetTeamCount(); ++i) {
        const CTeam* team = duel.GetTeamAt(i);
        if (!team) continue;
        if (team->IsWon()) return true;
        if (!team->IsEliminated()) ++inGame;
    }
    return inGame < 2;
}

void RecordHorizon(CAIWorkerTable& table, const CDuel& duel)
{
    if (table.horizonSet) return;
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    if (turn.GetTurnNumber() >= table.horizonTurn) {
        table.horizonTurn = turn.GetTurnNumber();
        if (turn.GetStep() >= table.horizonStep) {
            table.horizonStep = static_cast<int32_t>(turn.GetStep());
            const int32_t kind = duel.GetCombat().GetState();
            if (kind <= table.horizonCombatKind) table.horizonCombatKind = kind;
        }
    }
    if (!table.horizonSet.exchange(true)) table.Wake();
}

bool IsPastHorizon(const CDuel& duel, const CAIWorkerTable& table, const ISearchHost& host)
{
    // The search that records the horizon raises the wake signal.
    uint64_t seen = table.WakeGeneration();
    while (!table.horizonSet) {
        if (host.GiveUpWaitingForHorizon()) return true;
        seen = table.WaitForWake(seen, std::chrono::milliseconds(1));
    }
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    if (turn.GetTurnNumber() != table.horizonTurn) return turn.GetTurnNumber() > table.horizonTurn;
    if (turn.GetStep() != table.horizonStep) return turn.GetStep() > table.horizonStep;
    const int32_t kind = duel.GetCombat().GetState();
    return kind == table.horizonCombatKind || kind == 0;
}

bool PushLevel(CSearchContext& context, ISearchHost& host)
{
    switchLevelNotes(context, false);
    if (context.currentLevel >= DEEPEST_LEVEL) return false;
    ++context.currentLevel;
    StartLevel(context, host, current(context), nullptr, false, true, true);
    // A combat search that spent its slice goes on in the next dispatches, and the level's
    // first line runs once it has ended.
    if (!context.progress.combatPending) RunPhase(context, host, 1, 1);
    return true;
}

bool OpenPassLevel(CSearchContext& context, ISearchHost& host)
{
    if (context.currentLevel >= DEEPEST_LEVEL) return false;
    ++context.currentLevel;
    StartLevel(context, host, current(context), nullptr, true, true);
    return true;
}

bool PopLevel(CSearchContext& context, ISearchHost& host)
{
    const float value = GetLevelScore(context, host, current(context));
    if (context.currentLevel == 0) {
        if (context.table) context.table->horizonSet = true;
        CLevelContent& content = root(context).content;
        if (content.kind == CLevelContent::DECISION_LIST && !content.list.Empty()) {
            content.list[0].searchState = CAIDecision::STATE_SETTLED;
            content.list[0].secondScore = value;
        }
        return false;
    }
    --context.currentLevel;
    BackUpScore(context, current(context), value);
    rollBackTo(context, current(context));
    return true;
}

void BackUpScore(const CSearchContext& context, CSearchLevel& level, float value)
{
    CAIDecision* candidate = level.content.Current();
    CPlayer* decider = candidate ? (candidate->actingPlayer ? candidate->actingPlayer : candidate->decidingPlayer) : nullptr;
    const bool plain = !candidate || !decider || (candidate->kind == CAIDecision::PASS && !candidate->actingPlayer);
    if (plain || !level.scoreSet) {
        level.score = value;
        level.scoreSet = true;
        return;
    }
    const bool own = teamIdOf(decider) == searchingTeamId(context);
    level.score = own ? std::max(level.score, value) : std::min(level.score, value);
}

float GetLevelScore(CSearchContext& context, ISearchHost& host, CSearchLevel& level)
{
    return level.scoreSet ? level.score : evaluate(context, host);
}

bool IsWorthARun(const CSearchLevel& level, CAIDecision& candidate)
{
    if (!candidate.stackTarget[0]) return true;
    const bool touched = touchedByLevelNotes(level, candidate);
    if (!candidate.stackTarget[1]) return touched;
    if (touched) candidate.stackTarget[1] = false;
    return true;
}

void BumpGeneration(CSearchContext& context) { ++context.generation; }

void BumpGeneration(CSearchContext& context, CSearchLevel& level)
{
    BumpGeneration(context);
    for (VOR::CObject* object : level.changedObjects) object->SetSearchStamp(context.generation);
}

// ---- finished workers ----------------------------------------------------------------------------

const CDecisionList* CFinishedWorkers::FinishedResults(const CSearchContext* worker) const
{
    if (!worker || worker->state.load() != State::STATE_FINISHED || worker->progress.collected.load()) return nullptr;
    return &worker->results;
}

void CFinishedWorkers::MarkCollected(const CSearchContext* worker)
{
    if (worker) const_cast<CSearchContext*>(worker)->progress.collected = true;
}

// ---- the rules' queries --------------------------------------------------------------------------

int32_t CSearchChooser::SearchState(const CDuel&) const { return m_context.state; }

int32_t CSearchChooser::ReplayDepth(const CDuel&) const { return m_context.currentLevel; }

bool CSearchChooser::IsCarryingOutDecision(const CDuel&) const { return m_context.progress.executing; }

VOR::QueryDecision* CSearchChooser::Choose(CDuel& duel, const VOR::QuestionReference& question, VOR::CQueryBase& query)
{
    if (&duel != m_context.duelCopy.get()) return nullptr;
    // Outside a search (a claim replaying the main duel, an idle copy) the rules' own answer, and
    // in a playout, whose seats answer every query by default.
    const int32_t state = m_context.state.load();
    if (state < State::STATE_ROOT_RUN || state >= State::STATE_FINISHED || m_context.playout.wanted > 0) return nullptr;
    int32_t choices = 1;
    int32_t queryKind = 2;
    if (query.GetKind() == VOR::QUERY_TARGET) {
        queryKind = 0;
        choices = static_cast<int32_t>(static_cast<VOR::CQueryTarget&>(query).GetCandidates().size());
        // A sort definition that set a width narrows the search to that many of its candidates:
        // the first ones, which the sorter's weights put in front.
        const int32_t width = duel.GetTargetSorter().GetAIWidth();
        if (width > 0) choices = std::min(choices, width);
    }
    int32_t most = -1; // the largest amount of a number box, else -1
    if (query.GetKind() == VOR::QUERY_MESSAGE_BOX) {
        const auto& box = static_cast<const VOR::CQueryMessageBox&>(query);
        if (box.GetChoiceCount() == 0 && !box.GetItems().empty()) {
            most = std::max(box.GetItems().front().amount, 0);
            choices = CountAmountAlternatives(most);
        } else {
            choices = std::max(box.GetChoiceCount(), 1);
        }
    }
    CQueryAlternatives& list = current(m_context).alternatives;
    QueryAlternative* entry = list.Add(question, queryKind, choices, teamIdOf(query.GetPlayer()));
    if (!entry) {
        if (most < 0) return nullptr;
        // No room for alternatives: the largest amount, never the rules' empty answer of 0.
        m_fixedAmount = {};
        m_fixedAmount.chosen.assign(1, most);
        return &m_fixedAmount;
    }
    list.Answered(*entry);
    // A number box is answered with the amount itself, so the line's recorded answer carries it
    // to the duel that carries the decision out.
    if (most >= 0) entry->decision.chosen.assign(1, AmountOfAlternative(most, entry->decision.alternative));
    return &entry->decision;
}

bool CSearchChooser::SearchStepComparesTargets(const CDuel& duel) const
{
    if (&duel != m_context.duelCopy.get() || m_context.currentLevel <= 0) return false;
    const int32_t state = m_context.state.load();
    if (state < State::STATE_ROOT_RUN || state >= State::STATE_FINISHED) return false;
    const CAIDecision* candidate = current(m_context).content.Current();
    return candidate && candidate->stackTarget[1];
}

bool CSearchChooser::IsSearchedItem(const CDuel&, const VOR::CObject* object, const CPlayer* player) const
{
    if (object) return m_context.generation > 0 && object->GetSearchStamp() == m_context.generation;
    if (!player) return false;
    const int32_t seat = player->GetSeatIndex();
    return seat >= 0 && seat < CSearchLevel::PLAYER_SLOTS && current(m_context).affectedPlayers[size_t(seat)] != 0;
}

void CSearchChooser::MarkSearchedItemChosen(CDuel&)
{
    if (CAIDecision* candidate = current(m_context).content.Current()) candidate->tried[0] = true;
}

void CSearchChooser::HandBack(CDuel& duel, VOR::QueryDecision* decision)
{
    if (&duel != m_context.duelCopy.get() || !decision) return;
    CQueryAlternatives& list = current(m_context).alternatives;
    for (QueryAlternative& entry : list.GetEntries()) {
        if (&entry.decision == decision) list.Exhausted(entry);
    }
}

} // namespace AI
