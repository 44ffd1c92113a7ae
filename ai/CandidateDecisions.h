// The computer opponent's candidate decisions: what one team may do at one point of a duel copy,
// and the lists the search keeps them in. A level's content is nothing (combat damage and the end
// of combat), a decision list, or an attack or block search that makes its decisions on demand.
// The generator lists card plays (hand, graveyard, top of the library), ability activations
// (battlefield, graveyards, exile, hands) and planar die rolls; the response rule says whether a
// team answers the top of the stack at all.
//
// What a caller must know:
// - Decisions name the objects and players of the duel they were made in; TranslateDecision
//   makes the same decision for another duel (players by seat, objects by id).
// - A decision list keeps at most 51 scored results and refuses offers once it has been offered
//   more than 1000; OfferResult says which entry the caller fills.
// - Ranking is best first and stable; two decisions that the outcome comparison cannot tell
//   apart are ordered by kind, score and object id, never by address, so every run of the same
//   search orders them the same way.
// - Nothing here reads a clock or a worker: collecting worker results goes through
//   IWorkerResults, which the workers' side implements.
#pragma once

#include "ai/AttackSearch.h"
#include "ai/BlockSearch.h"
#include "rules/duel/AIDecision.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
class CTeam;
class CPersonaWeights;
} // namespace VOR

namespace AI {

class CSearchContext;

// The decision made for another duel: the same kind, players by seat, objects by id, abilities
// by their card-file record; false when a player or object it names is missing there.
bool TranslateDecision(const VOR::CAIDecision& from, VOR::CDuel& into, VOR::CAIDecision& out);

// The finished workers whose decisions a list collects.
class IWorkerResults {
public:
    virtual ~IWorkerResults() = default;
    // The results of a worker that has finished its search and has not been collected; null
    // while it is still searching (or was collected).
    virtual const class CDecisionList* FinishedResults(const CSearchContext* worker) const = 0;
    virtual void MarkCollected(const CSearchContext* worker) = 0;
};

// What excluded-decision removal looks at: objects already tried and the player slots done.
struct ExcludedDecisions {
    std::vector<uint32_t> triedObjects; // object ids
    int32_t playerMarks[4] = {};        // 2: the player's slot is done
};

class CDecisionList {
public:
    static constexpr size_t RESERVED = 5;
    static constexpr int32_t APPEND_LIMIT = 50; // results appended while the list is this short
    static constexpr int32_t KEPT_LIMIT = 51;   // results kept in all
    static constexpr int32_t OFFER_LIMIT = 1000;

    CDecisionList() { decisions.reserve(RESERVED); }

    void Clear();
    size_t Size() const { return decisions.size(); }
    bool Empty() const { return decisions.empty(); }
    VOR::CAIDecision& operator[](size_t i) { return decisions[i]; }
    const VOR::CAIDecision& operator[](size_t i) const { return decisions[i]; }
    const std::vector<VOR::CAIDecision>& GetDecisions() const { return decisions; }
    std::vector<VOR::CAIDecision>& GetDecisions() { return decisions; }

    // A copy goes on the end: its list index is its position, the cursor goes back to the first
    // entry and the list is no longer sorted.
    VOR::CAIDecision& Append(const VOR::CAIDecision& decision);
    void AppendAll(const CDecisionList& other);
    // This list becomes a copy of the other with every search state overridden.
    void FillFrom(const CDecisionList& other, int32_t searchState);

    // A scored result: the entry to fill (its choices cleared, its first score set), or null when
    // the result was dropped (the worst kept result is at least as good). stop is set once the
    // list has been offered more than OFFER_LIMIT results: the caller offers no more.
    VOR::CAIDecision* OfferResult(float score, float winThreshold, bool& stop);
    int32_t GetOffered() const { return offered; }

    // Best first (a stable sort); passFirst puts passes before any other kind.
    void Sort(bool passFirst, float winThreshold);
    bool IsSorted() const { return sorted; }
    // Keeps only the always-use decisions (when there is one).
    void KeepAlwaysUse();
    void MarkAllSettled();
    // Removes the decisions that touch what was already tried; how many went.
    int32_t RemoveExcluded(const ExcludedDecisions& excluded);
    // The first decision in the state: it is handed to the worker (state 2 from a first-level
    // state, 4 from an evaluated one). Null when none is in that state.
    VOR::CAIDecision* HandOut(int32_t searchState, CSearchContext* worker);
    int32_t CountInState(int32_t searchState) const;
    // Decisions whose worker has finished are replaced by the worker's results (made for this
    // list's duel); true when anything changed.
    bool CollectWorkerResults(IWorkerResults& workers, VOR::CDuel& duel);

    // The cursor: the decision the search tries now.
    VOR::CAIDecision* Current();
    bool Advance(); // false past the end
    void Rewind() { cursor = 0; }
    int32_t GetCursor() const { return cursor; }

    std::vector<VOR::CAIDecision> decisions;
    int32_t cursor = 0; // the first entry to hand out
    bool sorted = false;
    int32_t offered = 0; // scored results offered, kept or not

private:
    void renumber();
};

// Whether decision a ranks before b (the outcome comparison, then the fixed tie-breaks).
bool RanksBefore(const VOR::CAIDecision& a, const VOR::CAIDecision& b, bool passFirst, float winThreshold);

// The response rule: 0 the team lets the top of the stack resolve, 1 only hold-priority answers,
// 2 anything (also with an empty stack).
int32_t ResponseMode(const VOR::CDuel& duel, const VOR::CTeam* team);

// What GenerateCandidateDecisions is asked.
struct CandidateRequest {
    VOR::CDuel* duel = nullptr;
    CDecisionList* out = nullptr;
    VOR::CTeam* team = nullptr;
    bool restrictByKind = false; // the players' humanity must equal human
    bool landsOnly = false;
    int32_t responseMode = 2;
    bool human = false;
    bool countRepeats = false;
    bool hintSearch = false;                       // the copy searches a hint for a human
    const VOR::CPersonaWeights* weights = nullptr; // for the planar die's position test
};

// The interchangeable-card table: the first TABLE_SIZE distinct candidates are remembered.
constexpr int32_t INTERCHANGEABLE_TABLE_SIZE = 20;
// Appends the plays, activations and planar die rolls the team may make now.
void GenerateCandidateDecisions(const CandidateRequest& request);

// Options of the general candidates of a level.
struct GeneralOptions {
    bool restrictByKind = false;
    bool countRepeats = false;
    bool human = false;
    bool hintSearch = false;
    bool sharedWork = true; // the shared work area exists: candidates are generated at all
    const VOR::CPersonaWeights* weights = nullptr;
};

// One level's content.
class CLevelContent {
public:
    enum Kind : int32_t {
        NOTHING = 0,
        DECISION_LIST = 1,
        ATTACK_SEARCH = 2,
        BLOCK_SEARCH = 3,
    };

    int32_t GetKind() const { return kind; }
    VOR::CDuel* GetDuel() const { return duel; }
    VOR::CTeam* GetTeam() const { return team; }
    CDecisionList& GetList() { return list; }
    const CDecisionList& GetList() const { return list; }
    // Made on first use: most levels never hold a combat search.
    AttackSearch& GetAttackSearch();
    BlockSearch& GetBlockSearch();

    void SetNothing(VOR::CDuel& duel, VOR::CTeam* team);
    // One decision for the player: an empty attack or block declaration while one is being
    // declared, else a pass; search state 1.
    void SetDefault(VOR::CDuel& duel, VOR::CPlayer* player);
    // A copy of a decision of another duel, made for this one.
    void SetGiven(VOR::CDuel& duel, const VOR::CAIDecision& decision);
    void SetGeneral(VOR::CDuel& duel, VOR::CTeam& team, const GeneralOptions& options);
    // The attack or block search prepared; with nothing to declare the level holds the team's
    // default decision, settled.
    void SetAttacks(VOR::CDuel& duel, VOR::CTeam& team, const AttackSearch::Options& options);
    void SetBlocks(VOR::CDuel& duel, VOR::CTeam& team, const BlockSearch::Options& options);

    // The n-th decision (a copy for a list, made by the search otherwise); false past the end.
    bool TakeDecision(int32_t n, VOR::CAIDecision& out) const;
    // The candidate the search tries now and moving on (lists only; the combat searches hand
    // their results out by index).
    VOR::CAIDecision* Current();
    bool Advance();
    // A scored result (lists only); null when dropped or for a combat search (use the search).
    VOR::CAIDecision* OfferResult(float score, float winThreshold, bool& stop);
    void Sort(bool passFirst, float winThreshold);
    // Lists: the workers' results. True when anything changed.
    bool CollectWorkerResults(IWorkerResults& workers);
    // The lowest and highest search state of the candidates (combat results below 3 count as 0).
    void GetStatus(int32_t& lowest, int32_t& highest) const;

    int32_t kind = NOTHING;
    VOR::CDuel* duel = nullptr;
    VOR::CTeam* team = nullptr;
    CDecisionList list;
    std::unique_ptr<AttackSearch> attack;
    std::unique_ptr<BlockSearch> block;

private:
    void reset(VOR::CDuel& in, VOR::CTeam* forTeam, int32_t newKind);
};

// Whether the duel is quiet: nothing on the stack, asked, resolving or waiting, no combat
// declaration, and a step other than the untap and combat-damage steps.
bool IsDuelQuiet(const VOR::CDuel& duel);

} // namespace AI
