// VOR::CQueryTarget: the query through which a player chooses objects or players - the targets
// of a spell or an ability, cards from a list, and, in distribution mode, how an amount (damage,
// counters) is divided among them. Candidates come from a filter (the query keeps its own copy)
// or from a list the asker gives; the query counts them, limits how many are chosen, orders them
// for the presentation, and answers at once where nothing is left to choose (nothing legal, a
// forced choice for a machine player, a random pick, an automation script). The chosen items are
// committed into the asker's answer chest: item i under key i, as an object or player pointer,
// with a count in the compartment's assignment in distribution mode.
//
// What a caller must know:
// - Ask through ChooseTarget after taking the query from the duel's pool (CQueryPool::
//   AcquireTargetQuery); the player code keeps it in its target or choose-item slot
//   (CPlayer::StartTargetQuery, StartChooseItemQuery). Release it through the pool.
// - An answer is written through AnswerChoices / AnswerDistribution (which check it against the
//   candidates and the counts and refuse anything else), or item by item with AddChoice and
//   Finish, as the presentation does. Cancel (the base's) backs out where the asker allowed it.
// - The answer chest is referenced (not owned) while the query lives; unless TARGET_KEEP_EXISTING
//   is set, asking empties it.
// - Main thread of the query's duel only.
#pragma once

#include "rules/duel/Filter.h"
#include "rules/duel/Query.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace VOR {

class CDataChest;

// Option bits of a target query.
enum TargetQueryFlag : uint32_t {
    TARGET_OPTIONAL = 0x001,            // fewer than the count may be chosen
    TARGET_LOOK_ONLY = 0x002,           // the candidates are only shown; nothing is chosen
    TARGET_REVEAL = 0x008,              // the chosen cards are revealed once the answer is taken
    TARGET_SUBMITTABLE = 0x010,         // may be submitted without a choice
    TARGET_AI_FIRST_FINAL = 0x020,      // the computer's first chosen item is final
    TARGET_RANDOM = 0x040,              // one candidate picked with the duel's random numbers
    TARGET_ALL = 0x100,                 // every candidate is chosen
    TARGET_DISTRIBUTE = 0x200,          // an item may be chosen again; each gets a count
    TARGET_LETHAL_DISTRIBUTION = 0x400, // the computer gives no object more than its lethal damage
    TARGET_KEEP_EXISTING = 0x800,       // the answer chest's entries are overwritten in order
};

// One item of a choice: an object or a player (exactly one set).
struct TargetItem {
    CObject* object = nullptr;
    CPlayer* player = nullptr;
    bool operator==(const TargetItem& other) const { return object == other.object && player == other.player; }
    bool IsEmpty() const { return !object && !player; }
};

// A candidate with the marks the ordering uses.
struct TargetCandidate {
    TargetItem item;
    bool preferred = false;  // on the side the query's hint prefers
    bool affordable = false; // the computer's mana covers its converted cost
};

// What an asker gives ChooseTarget.
struct TargetQueryRequest {
    CPlayer* player = nullptr; // who chooses
    CObject* source = nullptr; // the object asking (may be null)
    const ICardAbility* ability = nullptr;
    CPlayer* secondPlayer = nullptr;              // a second player the asker names
    const CFilter* filter = nullptr;              // copied; null: a cleared filter (or the given list)
    const std::vector<CObject*>* given = nullptr; // candidates given instead of the filter's
    CDataChest* answer = nullptr;                 // receives the choice
    int32_t count = 1;                            // items to choose (the amount to divide in distribution mode)
    std::vector<std::string> prompts;             // prompt keys, one per item (the first stands in for missing ones)
    bool submittable = false;
    bool cancellable = false;
    uint32_t flags = 0;
};

class CQueryTarget : public CQueryBase {
public:
    static constexpr int32_t PROMPT_COUNT = 10;
    static constexpr size_t PROMPT_SIZE = 128;

    CQueryTarget();
    ~CQueryTarget() override;

    QueryKind GetKind() const override { return QUERY_TARGET; }
    // Drops the chosen items (their highlights lowered), the candidates and the chests.
    void Reset() override;
    // Commits the chosen items into the answer chest (once).
    void Complete() override;
    bool IsAnswered() const override { return m_answered || m_finished; }
    bool IsSubmittable() const override { return m_submittable; }

    // Asks the query (see the file's head).
    void ChooseTarget(CDuel& duel, const TargetQueryRequest& request);

    // ---- the choice ----------------------------------------------------------------------------
    // In distribution mode at least one item chosen; otherwise the optional or submittable bit.
    bool CanSubmit() const;
    // The prompt key of item index (below 0 the first, above 9 the tenth).
    const char* GetPrompt(int32_t index) const;
    // Null objects and players are ignored. A chosen object is highlighted (2).
    void AddChoice(CObject* object);
    void AddPlayerChoice(CPlayer* player);
    // Never true in distribution mode, where an item may be chosen again.
    bool IsChosen(const CObject* object) const;
    bool IsPlayerChosen(const CPlayer* player) const;
    void RemoveChoice(const CObject* object);
    void RemoveLastChoice(bool lowerHighlight);
    void ClearChoices();
    const std::vector<TargetItem>& GetChoices() const { return m_chosen; }
    // Whether a chest of targets still agrees with the query (its given list or its filter).
    bool AreChoicesLegal(const CDataChest* chest) const;

    // ---- going back ----------------------------------------------------------------------------
    // The asker's two go-back flags: set while a later part of the question (a box that follows
    // the choice on the table) may step back into this choice. The first flag carries a value
    // of the asker's, dropped with it. Which: 0 or 1; others are ignored (false).
    void SetGoBackFlag(int32_t which, bool on);
    bool HasGoBackFlag(int32_t which) const;
    bool HasAnyGoBackFlag() const { return m_goBack[0] || m_goBack[1]; }
    void SetGoBackValue(int32_t value) { m_goBackValue = value; }
    int32_t GetGoBackValue() const { return m_goBackValue; }
    // Clears the flag (the first also clears the value back to 0).
    void ClearGoBackFlag(int32_t which);
    // Stepping back into the choice: the chosen items are dropped and the first set flag is
    // cleared with what it carries. False (nothing done) when neither flag is set.
    bool GoBack();

    // ---- answering -----------------------------------------------------------------------------
    // A whole answer: every item a candidate, no repeats, between the least allowed (0 when
    // optional, else minCount) and maxCount items. False (nothing changed) for anything else.
    bool AnswerChoices(const std::vector<TargetItem>& items);
    // Distribution mode: each candidate with its share; the shares add up to at most minCount
    // (the last item receives what is left) and each is at least 1.
    bool AnswerDistribution(const std::vector<std::pair<TargetItem, int32_t>>& shares);
    // The player closes the choice made item by item: refused with fewer items than required
    // (unless CanSubmit) or more than allowed.
    bool Finish();
    // The network default on the query timer; true when it answered.
    bool AnswerOnTimeout();
    // In a duel copy: whether the computer opponent's search supplies the answer.
    bool ShouldSearchAnswer() const;

    // ---- what the presentation and the answerers read --------------------------------------------
    int32_t GetMinCount() const { return m_minCount; }
    int32_t GetMaxCount() const { return m_maxCount; }
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    bool IsFinished() const { return m_finished; }
    const std::vector<TargetCandidate>& GetCandidates() const { return m_candidates; }
    bool IsCandidate(const TargetItem& item) const;
    // The items shown chosen when the query opens (with the amount in distribution mode).
    const std::vector<std::pair<TargetItem, int32_t>>& GetPreselection() const { return m_preselection; }
    const CFilter& GetFilter() const { return m_filter; }
    int32_t GetFilterType() const { return m_filterType; }
    CDataChest* GetAnswerChest() const { return m_answerChest; }
    CPlayer* GetSecondPlayer() const { return m_secondPlayer; }
    bool HasGivenList() const { return m_hasGiven; }

    // ---- candidate orders (strict comes-before tests; the sorts are stable) ----------------------
    static bool CompareByIdentity(const TargetCandidate& a, const TargetCandidate& b);
    // combat: the main duel is in its combat phase (attackers and blockers first).
    static bool CompareForDisplay(const TargetCandidate& a, const TargetCandidate& b, bool combat);
    static bool CompareByAffordability(const TargetCandidate& a, const TargetCandidate& b);

private:
    void fillPrompts(const std::vector<std::string>& keys, int32_t count);
    // Ends asking where nothing is to be chosen: answered, submitted, or left open for a remote
    // player. optionalAnswers: an optional query is answered rather than submitted.
    void endWithNothing(bool optionalAnswers);
    bool showAnyway() const;
    bool answerByAutomation();
    void collectCandidates();
    void dropCurrentHolder();
    void addCandidate(const TargetItem& item);
    void orderCandidates();
    void orderBySorter();
    void preselect();
    bool answerBySearch();
    void answerAffordable();
    void storeAll();
    void storeItem(int32_t key, const TargetItem& item, int32_t amount);
    // Answered without a commit: the answer chest already holds the answer.
    void markAnswered() { m_answered = true; }
    bool machineChooses() const;
    bool carryingOutDecision() const;
    QueryChestRef chestReference() const;
    IQueryPresentation& presentation() const;

    int32_t m_minCount = -1;
    int32_t m_maxCount = -1;
    bool m_submittable = false;
    bool m_finished = false;
    uint32_t m_flags = 0;
    CDataChest* m_answerChest = nullptr;
    std::vector<TargetItem> m_chosen;
    std::vector<std::pair<TargetItem, int32_t>> m_preselection;
    CFilter m_filter;
    bool m_hasGiven = false;
    std::vector<CObject*> m_given;
    CPlayer* m_secondPlayer = nullptr;
    std::vector<TargetCandidate> m_candidates;
    std::array<std::array<char, PROMPT_SIZE>, PROMPT_COUNT> m_prompts = {};
    int32_t m_filterType = FILTER_TYPE_OBJECTS;
    std::array<bool, 2> m_goBack = {false, false};
    int32_t m_goBackValue = 0;
};

} // namespace VOR
