// AI::AttackSearch: the computer opponent's search for attacks. It groups the team's possible
// attackers into groups of alike creatures, walks how many of each group attack (and, with the
// full options, which defender each group goes for) with a combination counter, checks each
// combination against the attack requirements (AI::AttackRules), predicts the defenders' worst
// blocks for it with a block search, and ranks the combinations by the outcome.
//
// What a caller must know:
// - Prepare, then Run; results stay until the next Prepare and name the prepared duel's objects.
// - Alike creatures are interchangeable, so four of them give five choices (0 to 4 attacking),
//   not sixteen; the first members of a group are the ones that attack.
// - Time limits come from the SearchClock only; ties break by fewer attackers and then by the
//   counter, whose positions follow object ids, so a search repeats exactly.
// - Run does the whole search at once; Begin and Continue do the same search in slices (each
//   bounded by the combinations it tries), which a frame-bounded caller spreads over its passes.
//   The duel must stand still between the slices; the results are those Run gives.
#pragma once

#include "ai/BlockSearch.h"
#include "ai/CombatScoring.h"
#include "ai/CombatWalk.h"
#include "ai/CombinationCounter.h"

#include <cstdint>
#include <vector>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
class CTeam;
struct CAIDecision;
} // namespace VOR

namespace AI {

// The attack requirements of one search.
class AttackRules {
public:
    static constexpr int32_t ILLEGAL = REQUIREMENTS_ILLEGAL;
    struct Creature {
        bool mustAttack = false;
        bool cannotAttackAlone = false;
    };
    // groups: the requirement of each group's creatures; fixed: declared attackers (attacking)
    // and creatures of players whose attacks are fixed (not attacking).
    void Build(const std::vector<Creature>& groups, const std::vector<Creature>& declared,
               const std::vector<Creature>& notAttacking, int32_t attackerLimit);
    bool IsTrivial() const { return m_trivial; }
    // 0 for a fully legal combination, the unmet requirements, or ILLEGAL.
    int32_t Count(const CombinationCounter& counter) const;

private:
    std::vector<Creature> m_groups;
    std::vector<Creature> m_declared;
    std::vector<Creature> m_notAttacking;
    int32_t m_limit = 0; // 0: no limit
    bool m_trivial = true;
};

class AttackSearch {
public:
    static constexpr int32_t RESULTS_KEPT_ON_CAP = 20;
    static constexpr int32_t MAX_DEFENDERS = 9;
    static constexpr int32_t DEFENDER_PRODUCT = 9;

    struct Options {
        bool prediction = false;   // run on behalf of another side
        bool fullOptions = false;  // defender choices, wider bands, fixed human attacks
        bool freeHumans = false;   // with full options: humans' creatures are searched too
        bool simpleAttack = false; // each group alone with one attacker (also on when the main duel asks)
    };
    struct Group {
        std::vector<VOR::CObject*> members;
        std::vector<VOR::CPlayer*> targets; // defenders its members may attack, in defender order
        float bonus = 0.0f;                 // attacker bonus of one member
    };

    void Prepare(VOR::CDuel& duel, VOR::CTeam& team, const Options& options);
    // False when no legal combination exists (no results).
    bool Run(const CombatScoring& scoring, const SearchClock& clock);
    // Starts the search Run does (it keeps copies of the scoring and the clock); false when no
    // legal combination exists, which ends it.
    bool Begin(const CombatScoring& scoring, const SearchClock& clock);
    // Scores combinations until the search ends (true: the results are sorted and complete) or
    // the combinations tried in this call would pass the slice (0: no bound; below 0: none this
    // call). An attack combination is always scored whole and a slice scores at least one, so
    // a slice may end past its bound.
    bool Continue(int64_t slice);
    bool IsRunning() const { return m_running; }
    // What the search has done so far: the clock's work, or the combinations scored where the
    // clock keeps no count.
    int64_t GetWorkDone() const;
    // The clock the search under way (or the last one) runs on.
    const SearchClock& GetClock() const { return m_clock; }
    // The n-th result as an attack declaration of the team's active player.
    bool MakeDecision(int32_t n, VOR::CAIDecision& decision) const;
    // The legal combination with the fewest attacking creatures, as a decision.
    bool MinimalAttacks(const SearchClock& clock, VOR::CAIDecision& decision);
    // The combination the duel's declared attacks make (how many of each group attack now).
    CombinationCounter CurrentCombination() const;
    // Whether the declared attacks leave no more requirements unmet than the best legal
    // combination does.
    bool DeclarationStands(const SearchClock& clock);

    const std::vector<VOR::CPlayer*>& GetDefenders() const { return m_defenders; }
    const std::vector<Group>& GetGroups() const { return m_groups; }
    const std::vector<SearchResult>& GetResults() const { return m_results; }
    // The scheduler re-scores and re-sorts the kept results as deeper searches report.
    std::vector<SearchResult>& GetResults() { return m_results; }
    const AttackRules& GetRules() const { return m_rules; }
    int32_t GetMustAttackCount() const { return m_mustAttack; }
    // The attackers and their targets of a combination (and a defender assignment).
    std::vector<CombatAttacker> AttackersOf(const CombinationCounter& counter, const CombinationCounter* defenders) const;

private:
    bool alike(const VOR::CObject& a, const VOR::CObject& b) const;
    void addToGroup(VOR::CObject& creature);
    RequirementCount requirements() const;
    void findLegal(const SearchClock& clock);
    bool better(const SearchResult& a, const SearchResult& b) const;
    void store(const SearchResult& result);
    bool defenderLayer() const;
    // Scores one combination with every defender assignment; false when the time is up.
    bool scoreCombination(const CombinationCounter& counter, const CombatScoring& scoring, const SearchClock& clock);
    // scoreCombination on the search under way, noting what it cost.
    bool score(const CombinationCounter& counter);

    VOR::CDuel* m_duel = nullptr;
    VOR::CTeam* m_team = nullptr;
    Options m_options;
    std::vector<VOR::CPlayer*> m_defenders;
    std::vector<Group> m_groups;
    std::vector<CombatAttacker> m_declared;    // fixed attacks of players the search may not change
    std::vector<VOR::CObject*> m_notAttacking; // fixed creatures that stay home
    CombinationCounter m_counter;
    AttackRules m_rules;
    int32_t m_legalBest = -1;
    int32_t m_mustAttack = 0;
    std::vector<SearchResult> m_results;
    bool m_stop = false;

    // The search under way between Begin and the end of the last Continue.
    bool m_running = false;
    CombatScoring m_scoring;
    SearchClock m_clock;
    CombinationCounter m_walk;
    bool m_banded = false;
    int32_t m_edge = 0;
    int32_t m_total = 0;
    bool m_zeroPending = false; // the simple steps' empty attack, scored first
    int64_t m_scored = 0;
    int64_t m_lastCost = 0; // the work of the last combination scored
};

} // namespace AI
