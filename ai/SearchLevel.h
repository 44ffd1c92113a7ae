// The computer opponent's level search on one worker's duel copy. A level holds what one player
// may do at one moment; the search carries a candidate out in the copy, lets the copy run
// (everyone else passes) until the position settles, and then scores it or opens a deeper level
// for the next decision. Scores flow back up by the maximum where the searching team decides and
// by the minimum where another team does. The queries a line raises (targets, message boxes) are
// tried answer by answer through the level's query alternatives: at most 3 queries and 510 answer
// combinations a level.
//
// What a caller must know:
// - Everything runs on the caller's thread over the search context's own duel copy; nothing here
//   touches another duel. ISearchHost tells the driver when to hold, how to put the copy back at
//   the searched position, and which weights and depth limit to use, so the driver runs the same
//   in a worker and in a single-threaded test.
// - AssignSearch hands the context a phase; DispatchSearch then runs one state of the driver
//   (4 to 10) and reports whether the state changed; state 11 means finished, and the context's
//   results hold the decisions the search reports.
// - The copy's query pool must name a CSearchChooser of the context as its chooser for the query
//   alternatives to be tried; without one every query takes the rules' own answer.
// - The horizon lives in the context's worker table and is shared by the searches of one decision
//   without a lock; a torn read only makes one level decide differently.
// - A line that does not settle within SearchProgress::MAX_STEPS copy updates is scored where it
//   stands, so a copy that never moves on cannot hold a worker for ever.
#pragma once

#include "ai/CandidateDecisions.h"
#include "ai/CombatScoring.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Query.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace VOR {
class CDuel;
class CObject;
class CPersonaWeights;
class CPlayer;
class CTeam;
} // namespace VOR

namespace AI {

class CAIWorkerTable;
class CSearchContext;

// One query a line of play raised in the copy, with the answer it is given on this run.
struct QueryAlternative {
    int32_t choiceIndex = 0; // the answer given last (1 = the first)
    bool moving = true;      // its answer advances on the next run
    bool done = false;       // every answer tried
    bool used = false;       // answered in this run while another entry was moving
    bool asked = false;      // answered in this run already (a query asked twice keeps its answer)
    int32_t position = 0;    // index in the list when it was added
    int32_t choices = 1;     // answers it has
    VOR::QuestionReference identity = {};
    int32_t queryKind = 0;       // 0 a target query, 2 a message box
    VOR::QueryDecision decision; // what the rules read (the alternative) and fill (chosen)
    std::vector<int32_t> chosen; // the answer given last
    float bestValue = 0.0f;
    std::vector<VOR::ChoiceEntry> bestLine; // the answers leading to the best value, its own first
    int32_t answeringTeam = 0;              // team id of the answering player
};

class CQueryAlternatives {
public:
    static constexpr int32_t MAX_QUERIES = 3;
    static constexpr int32_t MAX_COMBINATIONS = 510;

    CQueryAlternatives() { m_entries.reserve(MAX_QUERIES); }
    // The entry of an equal query, else a new one when the list has room and the combinations
    // stay within the cap; null: the query is answered without alternatives.
    QueryAlternative* Add(const VOR::QuestionReference& identity, int32_t queryKind, int32_t choices, int32_t answeringTeam);
    // The entry was answered: a moving entry takes its next answer. Exhausting it passes the
    // motion to the entry before it.
    void Answered(QueryAlternative& entry);
    // The rules found no further answer for the entry.
    void Exhausted(QueryAlternative& entry);
    // After a run: the moving entry that has tried every answer is done and the one before it
    // moves on; true while some entry still has answers to try.
    bool EndRun();
    bool AnyNotDone() const;
    // From the last entry back to the key entry: each done entry takes the value (and the line of
    // the entry after it) when it is better for the team that answers it; false when an entry on
    // the way is not done.
    bool PropagateBest(int32_t team, float value, int32_t key);
    bool UpdateBest(QueryAlternative& entry, int32_t team, float value, const std::vector<VOR::ChoiceEntry>* line);
    // Whether from the first entry another team answers, every entry is at its first answer.
    bool AreOthersAtFirstAnswer(int32_t team) const;
    // The first entry whose position is above key (null when none).
    const QueryAlternative* FindBest(int32_t key) const;
    // The position of the last entry of the leading run answered by the team; -1 when none.
    int32_t LeadingKey(int32_t team) const;
    void DropDone();
    void Clear() { m_entries.clear(); }
    size_t Size() const { return m_entries.size(); }
    const std::vector<QueryAlternative>& GetEntries() const { return m_entries; }
    std::vector<QueryAlternative>& GetEntries() { return m_entries; }

private:
    std::vector<QueryAlternative> m_entries;
};

// A number box (an X, a count of optional costs) is tried with its largest amounts first: the
// first alternative pays the most, each further one pays one less, down to 1 and at most
// MAX_AMOUNT_ALTERNATIVES amounts. Paying nothing is left to the level's pass. A tie between two
// amounts keeps the one tried first, so the search pays the largest amount no smaller one beats.
constexpr int32_t MAX_AMOUNT_ALTERNATIVES = 4;
int32_t CountAmountAlternatives(int32_t most);
// The amount an alternative (1 = the first) pays; 0 when the box allows none.
int32_t AmountOfAlternative(int32_t most, int32_t alternative);

// The choice entry that answers the entry's query as it was answered last.
VOR::ChoiceEntry MakeChoiceEntry(const QueryAlternative& entry);
// The decision takes the answers given in this run (one choice entry per query).
void TakeQueryAnswers(VOR::CAIDecision& decision, const CQueryAlternatives& list);
// Each entry of the line replaces the decision's entry for the same query, or is appended.
void MergeChoiceEntries(VOR::CAIDecision& decision, const std::vector<VOR::ChoiceEntry>& line);

// One level of a worker's search: the decisions one player may take at one moment of the copy,
// the position the level was opened at and the best score backed up into it. A level lives in
// its context's fixed stack and is reused; opening it clears it.
struct CSearchLevel {
    static constexpr int32_t PLAYER_SLOTS = 4;

    CSearchContext* owner = nullptr;
    CLevelContent content;
    int32_t depth = 0;
    VOR::CDuel* duel = nullptr;
    CQueryAlternatives alternatives;
    // The copy's undo record count when the level was opened: rolling back to it restores the
    // level's position.
    int32_t undoPosition = 0;
    bool scoreSet = false;
    float score = 0.0f;
    int32_t stackSizeAtOpen = 0;
    int32_t stepAtOpen = 0;
    int32_t turnAtOpen = 0;
    // Objects the copy's rules changed while this level's notes were on.
    std::vector<VOR::CObject*> changedObjects;
    // Per player number: 0 untouched, 1 life changed, 2 out of the game.
    std::array<int32_t, PLAYER_SLOTS> affectedPlayers = {};
    // The parent decision's list index + 1 (0 at the root).
    int32_t inheritedIndex = 0;
};

// The driver's own bookkeeping beside the context's level stack.
struct SearchProgress {
    static constexpr int32_t MAX_STEPS = 4000; // copy updates of one line before it is scored anyway
    int32_t steps = 0;
    int64_t nodes = 0; // positions scored (the benchmark's search nodes)
    // The search's work so far, in units of about the cost of one copy update: each line run,
    // copy update and position scored, and the combinations the combat searches tried. A
    // single-threaded search bounds a frame's passes by it, which the wall clock could not do
    // and keep a game the same for the same seed.
    int64_t work = 0;
    bool executing = false;     // a candidate is being carried out in the copy
    int32_t pumpAffordable = 0; // activations the root's pump ability could pay at the root
    // A deeper level's combat search goes on in the next pass (the host's slice was spent), and
    // the work units its combinations were counted for so far.
    bool combatPending = false;
    int64_t combatCredited = 0;
    // The copy's count of continuous-effect passes before the walks back that lead to the next
    // line's run (-1: that run's own roll-back is the only walk): the run takes the pass of the
    // last of those walks for its own when nothing has run since.
    int64_t passesBeforeWalks = -1;
    bool bestLineSet = false; // the undo pool holds a best line of the query alternatives
    float bestLineValue = 0.0f;
    // The finished search's results were taken by the scheduler (another thread reads it).
    std::atomic<bool> collected{false};
};

// What the search asks of the worker that runs it.
class ISearchHost {
public:
    virtual ~ISearchHost() = default;
    // The driver waits (the state stays) while this is true: stop, no main duel, new work.
    virtual bool IsHeld() const { return false; }
    // The main duel's history is being rewound: nothing runs.
    virtual bool IsMainDuelRewinding() const { return false; }
    // Puts the copy back at the searched position (the worker's snapshot).
    virtual void ApplySnapshot(VOR::CDuel& copy) = 0;
    // The weights positions are scored with (the main duel's persona).
    virtual const VOR::CPersonaWeights* GetWeights() const = 0;
    // The difficulty row's depth limit for the team.
    virtual int32_t GetDepthLimit(const VOR::CTeam& team) const = 0;
    // While no search has recorded the horizon: false to look again in 1 ms, true to stop
    // waiting (the line then counts as past it).
    virtual bool GiveUpWaitingForHorizon() const { return true; }
    // The scheduler's shared change notes switch on while the root's pass is searched.
    virtual void SetSharedNotes(bool) {}
    // How the combat searches of a level score and when they stop; false: a level in a combat
    // declaration tries only the team's empty declaration.
    virtual bool GetCombatScoring(VOR::CDuel&, CombatScoring&, SearchClock&) const { return false; }
    // The combinations a deeper level's combat search may try in one dispatch before it goes on
    // in the next (the search and its results are the same); 0: it runs whole at once; -1: it
    // waits for a later dispatch.
    virtual int64_t CombatSlice() const { return 0; }
};

// The scheduler's view of finished workers: a context whose search has finished (state 11) and
// was not collected yet hands over its results once.
class CFinishedWorkers : public IWorkerResults {
public:
    const CDecisionList* FinishedResults(const CSearchContext* worker) const override;
    void MarkCollected(const CSearchContext* worker) override;
};

// The rules' queries in the copy ask the search for their answers through this.
class CSearchChooser : public VOR::IQueryChooser {
public:
    explicit CSearchChooser(CSearchContext& context) : m_context(context) {}
    int32_t SearchState(const VOR::CDuel& duel) const override;
    int32_t ReplayDepth(const VOR::CDuel& duel) const override;
    bool IsCarryingOutDecision(const VOR::CDuel& duel) const override;
    VOR::QueryDecision* Choose(VOR::CDuel& duel, const VOR::QuestionReference& question, VOR::CQueryBase& query) override;
    void HandBack(VOR::CDuel& duel, VOR::QueryDecision* decision) override;
    void Restart(VOR::CDuel&) override {}
    // Below the root, a candidate aimed at what its level's pass changed: its target queries
    // compare what they chose with the objects of the current generation (and the players the
    // pass touched), and a hit marks the candidate's line as aimed.
    bool SearchStepComparesTargets(const VOR::CDuel& duel) const override;
    bool IsSearchedItem(const VOR::CDuel& duel, const VOR::CObject* object, const VOR::CPlayer* player) const override;
    void MarkSearchedItemChosen(VOR::CDuel& duel) override;

private:
    CSearchContext& m_context;
    VOR::QueryDecision m_fixedAmount; // a number box's answer when the level has no room for it
};

// A deeper search's depth cap at or above FURTHER_HORIZON_CAP is no cut: the search runs uncut
// to a horizon (cap - FURTHER_HORIZON_CAP) rounds of the table past its target's first reach.
constexpr int32_t FURTHER_HORIZON_CAP = 1000;

// The furthest level a push may open.
constexpr int32_t DEEPEST_LEVEL = 47;

// Hands the context a phase: the team whose decision it searches, the decision it starts from (or
// none: the team's own candidates), the target step (-1: from the copy's step) and team (null:
// from the step); deep: a deeper search (state 7), else a first-level one (4); depthCap: a deeper
// search's own depth limit when it is below the row's (0: the row's).
void AssignSearch(CSearchContext& context, VOR::CTeam& team, const VOR::CAIDecision* given, bool deep,
                  int32_t targetStep = -1, VOR::CTeam* targetTeam = nullptr, bool forHuman = false,
                  int32_t depthCap = 0);
// One state of the driver (4 to 10); true when the state changed.
bool DispatchSearch(CSearchContext& context, ISearchHost& host);
// Dispatches until finished or at most maxDispatches; true when finished.
bool RunSearchToEnd(CSearchContext& context, ISearchHost& host, int64_t maxDispatches);

// Opens a level at the copy's position: the given decision (root levels), else the searching
// team's default decision when it is out of the game, nothing for a pass level, the combat
// searches' declarations in a combat declaration, and the team's general candidates otherwise.
// With sliced, a combat search may stop at the host's slice with the search still pending
// (SearchProgress::combatPending); ContinueLevelCombat goes on with it.
void StartLevel(CSearchContext& context, ISearchHost& host, CSearchLevel& level, const VOR::CAIDecision* given,
                bool passLevel, bool countRepeats, bool sliced = false);
// Goes on with the current level's pending combat search for one slice; true once it has ended
// and the level lists its declarations.
bool ContinueLevelCombat(CSearchContext& context, ISearchHost& host);
void RunPhase(CSearchContext& context, ISearchHost& host, int32_t kind, int32_t mode);
void StepPhase(CSearchContext& context, ISearchHost& host, int32_t kind);
// 0 settled, 1 deeper, 3 pass (empty stack), 4 pass (stack entries), 5 at the deepest level,
// 6 past the horizon, 8 in the beginning phase.
int32_t ClassifyPosition(CSearchContext& context, ISearchHost& host, int32_t kind);
bool DecideDeeperSearch(CSearchContext& context, ISearchHost& host, int32_t& code);
bool PushLevel(CSearchContext& context, ISearchHost& host);
bool PopLevel(CSearchContext& context, ISearchHost& host);
bool OpenPassLevel(CSearchContext& context, ISearchHost& host);
// The minimax update of a level: the largest value for the searching team's decisions, the
// smallest for another team's; the first value, and any value of a pass, sets the score.
void BackUpScore(const CSearchContext& context, CSearchLevel& level, float value);
float GetLevelScore(CSearchContext& context, ISearchHost& host, CSearchLevel& level);
void RecordHorizon(CAIWorkerTable& table, const VOR::CDuel& duel);
// The game is decided in a copy once it is over, a team has won, the searching team is out or
// fewer than two teams are left in it. One team out of a game of more goes on for the others: a
// free-for-all whose first player has gone is still to be played, not a position to score at once.
bool IsGameDecided(const VOR::CDuel& duel, const VOR::CTeam* searching);
bool IsPastHorizon(const VOR::CDuel& duel, const CAIWorkerTable& table, const ISearchHost& host);
// Whether a level's candidate is worth a run below the root, by what the level noted while its
// pass ran: one that may only answer the stack is not, unless the notes touch it (its object
// changed, or its deciding player left the game); one that may also aim at a permanent and is
// touched loses its second stack-target flag and is tried as an ordinary candidate.
bool IsWorthARun(const CSearchLevel& level, VOR::CAIDecision& candidate);
void BumpGeneration(CSearchContext& context);
// The same, and the objects the level noted as changed take the new generation as their stamp.
void BumpGeneration(CSearchContext& context, CSearchLevel& level);

} // namespace AI
