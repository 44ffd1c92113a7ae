// The top row's sampled playouts: a candidate decision is judged by playing the game on from it in
// the worker's duel copy, many times, and taking the mean of where those games stand at the
// horizon. Each playout first re-deals what the searching team cannot see (the other teams'
// hands and every library's order) at random from the cards it may know about, carries the
// candidate out, and lets every team decide by the simple rules (a land and the first affordable
// spell in its main phases, the safe or lethal attacks, blocks that kill or survive, chump blocks
// against lethal damage; every query its default answer) until the horizon, where the position is
// scored with the search's evaluation.
//
// What a caller must know:
// - The playouts are a developer's switch for now (SetTopRowPlayouts, the tournament tool's
//   --playouts): they replace the top row's rounds of deeper searches while it is on, and are
//   off by default, since in our tournaments the rounds of the level search play better.
// - A playout search is a deeper search handed out with a negative depth cap (-n: n playouts); it
//   runs on the worker's own thread over its own copy, in slices of copy updates, and reports one
//   result: the given decision with the playouts' mean as its deeper worth.
// - The copy is put back at the searched position after every playout (the snapshot applied), so
//   worker 0's sets still name its objects where they were.
// - The re-deal and the seat decisions draw from a generator seeded by the position, the
//   candidate and the playout's number, so a single-threaded game plays the same every time.
#pragma once

#include <cstdint>
#include <vector>

namespace VOR {
class CDuel;
class CObject;
class CTeam;
struct CAIDecision;
} // namespace VOR

namespace AI {

class CSearchContext;
class ISearchHost;

// Turns a playout plays before it is scored: it ends where the turn that many turns after its
// own begins (1: the rest of the turn it starts in). Longer playouts judged worse in our
// tournaments, as the simple rules stand in for both teams' play for longer.
constexpr int32_t PLAYOUT_TURNS = 1;
// Copy updates one playout may take before it is scored where it stands.
constexpr int32_t PLAYOUT_MAX_UPDATES = 2500;
// Copy updates a dispatch runs before it hands the thread back (a single-threaded frame's work
// stays bounded this way).
constexpr int32_t PLAYOUT_UPDATES_PER_DISPATCH = 48;
// The playouts of each candidate in the first round of a set; every later round doubles them.
constexpr int32_t PLAYOUTS_FIRST_ROUND = 4;

// Process-wide: whether the top row's rounds of deeper searches are playouts (off by default).
void SetTopRowPlayouts(bool on);
bool TopRowPlayouts();

// Playouts finished in this process so far, every worker's (tests and benchmarks).
int64_t PlayoutsFinished();

// The playouts each candidate gets in the given round of deeper searches (1 = the first).
int32_t PlayoutsOfRound(int32_t round);

// Where a worker's playout search stands.
struct PlayoutProgress {
    int32_t wanted = 0; // playouts this search runs (0: a level search)
    int32_t done = 0;
    bool running = false;     // a playout is under way in the copy
    int32_t undoPosition = 0; // the copy's record count before the re-deal
    int32_t endTurn = 0;      // the turn number whose start ends a playout
    int32_t updates = 0;      // copy updates of the playout under way
    uint64_t seed = 0;
    double sum = 0.0;
    // The seat decisions' memory: cards the rules refused this step are not tried again.
    int32_t memoryTurn = -1;
    int32_t memoryStep = -1;
    std::vector<const VOR::CObject*> refused;
    // A pass at the root holds the searching team's plays for the rest of that step.
    int32_t heldTeam = -1;
    int32_t heldTurn = -1;
    int32_t heldStep = -1;
    // Playouts finished and copy updates run over the context's life (benchmarks).
    int64_t finished = 0;
    int64_t updatesRun = 0;
};

// Sets the context up for a playout search of count playouts of its given decision (the caller
// has translated the decision into the copy and set the searching team).
void AssignPlayouts(CSearchContext& context, int32_t count);
// One slice of the playout search; true when the search's state changed (finished).
bool DispatchPlayouts(CSearchContext& context, ISearchHost& host);

// The hidden cards dealt again: each player of another team keeps the cards of its hand the team
// has seen and takes the rest of its hand at random from its hand and library together; every
// library not revealed to the team is put in a random order. The changes are recorded in the
// copy's history, so rolling it back undoes them.
void RedealHiddenCards(VOR::CDuel& copy, const VOR::CTeam& team, uint64_t seed);

// One decision of the simple rules for whoever must act in the copy now (attack and block
// declarations finished, a main-phase play, else the pass); memory keeps the refused plays.
void ActBySimpleRules(VOR::CDuel& copy, PlayoutProgress& memory);

} // namespace AI
