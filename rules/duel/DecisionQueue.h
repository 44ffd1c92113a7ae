// A player's pending decisions: each worked one step per frame by the player's update
// (PlayerUpdate.cpp), oldest first, and the reason the last dropped one could not complete.
//
// What a caller must know:
// - The front accessors read null, 0 or false on an empty queue; the setters then do nothing.
// - A record's source is an object of the player's duel; a copy for the computer opponent names
//   it by id instead (DecisionCopy), so the copy finds its own object of that id.
#pragma once

#include "rules/cards/CardSpec.h"
#include "rules/cards/ManaCost.h"
#include "rules/duel/ActionRunState.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/DataChest.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VOR {

class CObject;

// One pending decision of a player, worked one step per frame. Kinds: 0 play a card, 1 activate
// an ability, 2 attach an aura, 3 choose new targets, 4 pay a resource cost, 5 pay a mana cost,
// 6 legend rule. The undo position is where the duel's undo log stood when it was queued.
// One entry of a decision's work list: a spell ability of the card played (kind 0), or one
// entry without ability for an activation (kind 1), with the run state of its play-time actions.
struct DecisionWorkEntry {
    int32_t flag = 1;
    ActionRunState run;
    bool secondFlag = false;
    int32_t value = 0;
    const ICardAbility* ability = nullptr;
};

struct DecisionRecord {
    int32_t kind = 0;
    CObject* source = nullptr;
    const ICardAbility* ability = nullptr;
    // Kind 0: the utility ability the card is cast through, or none.
    const ICardAbility* castingAbility = nullptr;
    int32_t undoPosition = 0;
    int32_t count = 1;
    std::vector<DecisionWorkEntry> workList;
    int32_t subStep = 0;
    // Kinds 0 and 5: the extra mana cost the decision carries.
    CManaCost manaCost;
    int32_t step = 0;
    bool asked = false;
    bool cancelled = false;
    // The decision's data chest (targets, modes, X), held with one reference.
    CDataChestRef chest;
    // Kinds 0 and 1: the X chosen, and the optional costs chosen (an ability once per payment).
    int32_t chosenX = 0;
    std::vector<const ICardAbility*> optionalCosts;
    // Kind 0: the alternate costs offered by an open question, in the order of its choices
    // after the first (the mana cost).
    std::vector<const ICardAbility*> alternateChoices;
    // Where paying the costs stands while the items of a cost are chosen.
    CostPayProgress payment;
};

// A decision as a computer-opponent copy receives it: the source named by object id (-1 none),
// so the copy finds its own object of that id.
struct DecisionCopy {
    DecisionRecord record;
    int32_t sourceId = -1;
    int32_t chestIndex = -1; // the chest's index in its pool (-1 none)
    bool chestLogged = false;
};

class CDecisionQueue {
public:
    void Push(DecisionRecord record) { m_records.push_back(std::move(record)); }
    bool IsEmpty() const { return m_records.empty(); }
    bool HasFor(const CObject* object) const;
    const std::vector<DecisionRecord>& Records() const { return m_records; }

    DecisionRecord* Front() { return m_records.empty() ? nullptr : &m_records.front(); }
    const DecisionRecord* Front() const { return m_records.empty() ? nullptr : &m_records.front(); }
    CObject* FrontSource() const { return m_records.empty() ? nullptr : m_records.front().source; }
    const ICardAbility* FrontAbility() const { return m_records.empty() ? nullptr : m_records.front().ability; }
    int32_t FrontCount() const { return m_records.empty() ? 0 : m_records.front().count; }
    bool WasFrontAsked() const { return !m_records.empty() && m_records.front().asked; }
    void SetFrontAsked(bool asked);
    void CancelFront();
    // Next step: asked flag and sub-step cleared.
    void AdvanceFront();
    void PopFront();

    // Replaces the queue with the copies; findObject turns a source id (never -1) into the object.
    // findChest (may be empty) turns a pool index and logged flag into the copy's own chest.
    void CopyFrom(const std::vector<DecisionCopy>& copies, const std::function<CObject*(int32_t)>& findObject,
                  const std::function<CDataChest*(int32_t, bool)>& findChest = {});
    // The queue in the form CopyFrom takes.
    std::vector<DecisionCopy> Export() const;

    // Why the last decision dropped could not complete (empty when none was).
    const std::string& GetRefusal() const { return m_refusal; }
    void SetRefusal(std::string why) { m_refusal = std::move(why); }

private:
    std::vector<DecisionRecord> m_records;
    std::string m_refusal;
};

} // namespace VOR
