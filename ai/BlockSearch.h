// AI::BlockSearch: the computer opponent's search for blocks. It lists what each possible
// blocker could block, walks the block assignments with a combination counter, checks each
// against the blocking requirements (AI::BlockRules), scores the legal ones with a quick combat
// estimate on top of the position's static score, and keeps the best. Run on behalf of the
// attacking team (prediction) it assumes the blockers do what is worst for that team, which is
// how the attack search judges each of its attacks.
//
// What a caller must know:
// - Prepare, then Run; the results stay in the search until the next Prepare. Everything it
//   names belongs to the duel it was prepared on.
// - The attackers are either the duel's declared ones or a list the caller gives (the attack
//   search's hypothetical attack); each names the player it attacks.
// - Time limits come from the SearchClock only (untimed: none), and every tie is broken by the
//   objects' ids, so a search repeats exactly.
// - Begin and Continue do Run's search in slices (a frame-bounded caller spreads it over its
//   passes), with the duel standing still between them; the results are those Run gives.
#pragma once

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

// One attacker of the fight being judged and the player it attacks.
struct CombatAttacker {
    VOR::CObject* object = nullptr;
    VOR::CPlayer* defender = nullptr;
};

// One blocker and the attackers it could block (indices into the search's attacker list).
struct BlockerEntry {
    enum Flag : uint8_t {
        MUST_BLOCK = 1 << 0, // may not stay out of the fight
        DECLARED = 1 << 1,   // fixed by its player's declaration
        SPLIT_COPY = 1 << 2, // a further entry of a blocker that blocks any number
    };
    VOR::CObject* blocker = nullptr;
    std::vector<int32_t> options;
    uint8_t flags = 0;
    int32_t group = 0; // entries of one blocking object share it
};

// The blocking requirements of one search: what each combination must meet.
class BlockRules {
public:
    static constexpr int32_t ILLEGAL = REQUIREMENTS_ILLEGAL;
    void Build(const std::vector<CombatAttacker>& attackers, const std::vector<BlockerEntry>& entries, int32_t blockerLimit);
    bool IsTrivial() const { return m_trivial; }
    // 0 for a fully legal combination, the number of requirements it leaves unmet, or ILLEGAL.
    int32_t Count(const CombinationCounter& counter) const;

private:
    struct AttackerNeeds {
        bool allMustBlock = false;
        bool mustBeBlocked = false;
        int32_t leastBlockers = 0; // 2 or 3 when it may only be blocked by that many or more
        int32_t ableEntries = 0;   // entries that could block it
    };
    struct EntryNeeds {
        bool mustBlock = false;
        bool cannotBlockAlone = false;
        std::vector<int32_t> options;
        int32_t group = 0;
    };
    std::vector<AttackerNeeds> m_attackers;
    std::vector<EntryNeeds> m_entries;
    int32_t m_blockerLimit = 0; // 0: no limit
    bool m_trivial = true;
};

class BlockSearch {
public:
    static constexpr int32_t ESTIMATE_LIMIT = 24; // attackers and entries the estimate looks at
    static constexpr int32_t GREEDY_PRODUCT = 5000;

    struct Options {
        bool others = false;         // the blockers are every other team's creatures
        bool indirect = false;       // a player's blocks may be decided by another player
        bool prediction = false;     // the search's team chooses for the other side
        bool declaredBlocks = false; // human blockers keep what their player declared
        int32_t resultCap = 0;       // 0: only the best; RESULT_CAP: keep up to 200
        bool simpleBlock = false;    // each blocker alone (also on when the main duel asks)
        // The team's own choice: a gang block is scored, too, as if its attacker grew by
        // TRICK_BONUS after the blocks when the attacking side holds a card and untapped land,
        // and keeps the worse of the two fights.
        bool fearTricks = false;
    };
    // What the attacking side may add to a gang-blocked attacker's power and toughness after the
    // blocks: the size of a one-mana pump.
    static constexpr int32_t TRICK_BONUS = 3;

    // Lists the blockers of the team (or, with others, of every other team) against the
    // attackers: the given list, or the duel's declared attackers when it is null.
    void Prepare(VOR::CDuel& duel, VOR::CTeam& team, const std::vector<CombatAttacker>* attackers, const Options& options);
    // Walks the assignments; false when nothing could be scored. The results are then the
    // legal combination found first (or no blocks) with score 0.
    bool Run(const CombatScoring& scoring, const SearchClock& clock);
    // The same search in slices: Begin (it keeps copies of the scoring and the clock), then
    // Continue until it returns true; the results are then those Run gives. A slice ends once the
    // assignments it tried reach its bound (0: no bound; below 0: none this call). The duel must
    // stand still between the slices.
    void Begin(const CombatScoring& scoring, const SearchClock& clock);
    bool Continue(int64_t slice);
    bool IsRunning() const { return m_running; }
    // What the search has done so far: the clock's work, or the assignments tried where the
    // clock keeps no count.
    int64_t GetWorkDone() const { return m_clock.work ? *m_clock.work : m_tried; }
    // The clock of the search begun in slices (under way or the last one).
    const SearchClock& GetClock() const { return m_clock; }
    // The n-th kept result as a block declaration: of the team's first player, or (the blockers
    // being another side's) of the player who decides the first blocker's blocks, else of the
    // first attacked player's. False past the results. One decision declares for one team only.
    bool MakeDecision(int32_t n, VOR::CAIDecision& decision) const;
    // The legal assignment with the fewest blockers, as a decision.
    bool MinimalBlocks(const SearchClock& clock, VOR::CAIDecision& decision);
    // The assignment the duel's declared blocks make (each entry at the attacker it blocks now).
    CombinationCounter CurrentCombination() const;
    // Whether the declared blocks leave no more requirements unmet than the best legal
    // assignment does.
    bool DeclarationStands(const SearchClock& clock);

    const std::vector<CombatAttacker>& GetAttackers() const { return m_attackers; }
    const std::vector<BlockerEntry>& GetEntries() const { return m_entries; }
    const std::vector<SearchResult>& GetResults() const { return m_results; }
    // The scheduler re-scores and re-sorts the kept results as deeper searches report.
    std::vector<SearchResult>& GetResults() { return m_results; }
    const SearchResult& GetBest() const { return m_best; }
    bool IsMinimising() const { return m_minimise; }
    const BlockRules& GetRules() const { return m_rules; }
    int32_t GetLegalBest() const { return m_legalBest; }
    // The blocker each position of a counter blocks with, as (blocker, attacker) pairs.
    std::vector<std::pair<VOR::CObject*, VOR::CObject*>> BlocksOf(const CombinationCounter& counter) const;
    // The fight of one combination, scored for the search's team (without the base score).
    // pumped: each attacker that several blockers block and whose side may answer grows by
    // TRICK_BONUS first.
    float Estimate(const CombinationCounter& counter, bool pumped = false) const;

private:
    bool canBlock(const VOR::CObject& blocker, const CombatAttacker& attacker) const;
    VOR::CPlayer* blockingPlayer(const SearchResult& result) const;
    void addEntries(VOR::CObject& blocker, int32_t index);
    void sortEntries();
    RequirementCount requirements() const;
    void findLegal(const SearchClock& clock);
    bool better(const SearchResult& a, const SearchResult& b) const;
    void store(const SearchResult& result);
    void greedyPrePass(const SearchClock& clock);
    float scoreOf(const CombinationCounter& counter) const { return m_base + Estimate(counter); }
    bool passesQuickTest(const CombinationCounter& counter) const;
    void start(const SearchClock& clock);
    // Walks assignments on the clock until the walk ends (true) or the slice is spent.
    bool walk(const SearchClock& clock, int64_t slice);
    bool finish();

    VOR::CDuel* m_duel = nullptr;
    VOR::CTeam* m_team = nullptr;
    Options m_options;
    std::vector<CombatAttacker> m_attackers;
    std::vector<BlockerEntry> m_entries;
    CombinationCounter m_counter;
    BlockRules m_rules;
    int32_t m_legalBest = 0;
    CombinationCounter m_legal;
    bool m_minimise = false;
    float m_base = 0.0f;
    const CombatScoring* m_scoring = nullptr;
    std::vector<SearchResult> m_results;
    SearchResult m_best;
    bool m_haveBest = false;

    // The walk under way.
    CombinationCounter m_walk;
    int32_t m_n = 0;
    bool m_scored = false;
    bool m_running = false;
    int64_t m_tried = 0;
    CombatScoring m_ownScoring; // what a search begun in slices scores with
    SearchClock m_clock;

    // What the estimate reads of one creature (its combat profile, score and life slot), kept
    // for the attackers and the entries' blockers while one stretch of the walk runs: nothing
    // changes the duel between its combinations. Outside a walk every estimate reads afresh.
    struct FighterBasis {
        int32_t firstStrike = 0;
        int32_t regular = 0;
        int32_t toughness = 0;
        bool trample = false;
        bool lifelink = false;
        bool deathtouchFirst = false;
        bool deathtouchRegular = false;
        float signedScore = 0.0f;
        int32_t lifeSlot = -1;
        bool known = false;
    };
    FighterBasis basisOf(const VOR::CObject& object) const;
    mutable std::vector<FighterBasis> m_attackerBasis;
    mutable std::vector<FighterBasis> m_entryBasis;
    bool m_keepBasis = false;
    // Per attacker: its side holds a card and an untapped land (fearTricks only).
    std::vector<bool> m_mayPump;
    bool m_anyMayPump = false;
    // Whether the combination has several blockers on an attacker that may be pumped.
    bool hasPumpableGang(const CombinationCounter& counter) const;
};

} // namespace AI
