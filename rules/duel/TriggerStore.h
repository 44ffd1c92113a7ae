// CTriggerStore: which triggered abilities listen to which duel event, the test of each when the
// event happens, and the triggers that fired and wait to go on the stack. It is the duel's event
// sink (IDuelEvents): a consider event asks the pre-triggers first and stops at the first one that
// overrides the operation; a real event reaches the other triggers. Delayed triggers that card
// scripts create live here too, until they fire once, their removal condition holds or the turn
// ends.
//
// What a caller must know:
// - The store reads an ability only through ITriggerAbility; it never owns abilities or objects.
//   Unregister (or purge) an object's registrations before the object or its abilities go away.
// - Each fired trigger gets its own parameter record (CTriggerParameters) holding the event's
//   details under the script keys (TRIGGER_KEY_...). Records are shared references: the pending
//   and delayed lists keep theirs until the entry leaves the list.
// - The amount and damage of a consider event are written back after each candidate, so a later
//   trigger and the caller see what earlier triggers left.
// - Events are ignored after the game is over, before the duel runs and while the undo buffer
//   replays. Main thread of the duel only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "rules/duel/Damage.h"
#include "rules/duel/DuelServices.h"

namespace VOR {

class CDuel;
class CObject;
class CPlayer;

constexpr int32_t TRIGGER_EVENT_ALL = 86;  // registering: every trigger slot
constexpr int32_t TRIGGER_EVENT_NONE = 87; // a slot that listens to nothing

// The keys under which a fired trigger's script finds the event's details.
enum TriggerKey : int32_t {
    TRIGGER_KEY_OBJECT = -1000,
    TRIGGER_KEY_PLAYER = -1001,
    TRIGGER_KEY_SECOND_OBJECT = -1002,
    TRIGGER_KEY_SECOND_PLAYER = -1003,
    TRIGGER_KEY_AMOUNT = -1004,
    TRIGGER_KEY_FROM_ZONE = -1005,
    TRIGGER_KEY_TO_ZONE = -1006,
    TRIGGER_KEY_VALUE = -1007,
    TRIGGER_KEY_DAMAGE = -1010,
    TRIGGER_KEY_SELF = -1011,
    TRIGGER_KEY_STACK_ENTRY = -1012,
    TRIGGER_KEY_LINKED = -1013,
    TRIGGER_KEY_TARGETS = -1014,
    TRIGGER_KEY_OBJECT_EXTRA = -1015,
    TRIGGER_KEY_SECOND_EXTRA = -1016,
};

// Marks on a parameter entry.
enum TriggerParameterFlags : uint32_t {
    TRIGGER_PARAM_MOVING = 0x2, // the object was in the middle of a zone move
    TRIGGER_PARAM_EXTRA = 0x4,  // an extra key the ability asked for
};

// The event's details as a fired trigger sees them: typed entries under integer keys.
class CTriggerParameters {
public:
    void SetObject(int32_t key, CObject* object, uint32_t flags = 0);
    void SetPlayer(int32_t key, CPlayer* player);
    void SetInt(int32_t key, int32_t value);
    void SetDamage(int32_t key, const CDamage& damage);
    void SetEmpty(int32_t key, uint32_t flags);

    bool Has(int32_t key) const { return find(key) != nullptr; }
    uint32_t GetFlags(int32_t key) const;
    CObject* GetObject(int32_t key) const;
    CPlayer* GetPlayer(int32_t key) const;
    std::optional<int32_t> GetInt(int32_t key) const;
    const CDamage* GetDamage(int32_t key) const;
    CDamage* GetDamage(int32_t key);
    size_t Count() const { return m_entries.size(); }

private:
    enum Kind : uint8_t { KIND_EMPTY,
                          KIND_OBJECT,
                          KIND_PLAYER,
                          KIND_INT,
                          KIND_DAMAGE };
    struct Entry {
        int32_t key = 0;
        Kind kind = KIND_EMPTY;
        uint32_t flags = 0;
        CObject* object = nullptr;
        CPlayer* player = nullptr;
        int32_t value = 0;
        std::optional<CDamage> damage;
    };
    Entry& put(int32_t key, Kind kind);
    const Entry* find(int32_t key) const;
    Entry* find(int32_t key);

    std::vector<Entry> m_entries;
};
using TriggerParametersRef = std::shared_ptr<CTriggerParameters>;

enum TriggerQualifier : int32_t {
    TRIGGER_QUALIFIER_NONE = 0,
    TRIGGER_QUALIFIER_SELF = 1,            // the event's object is the trigger's own object
    TRIGGER_QUALIFIER_OTHER = 2,           // it is not
    TRIGGER_QUALIFIER_PLAYER_CONTROLS = 3, // the event's player controls the trigger's object
    TRIGGER_QUALIFIER_SAME_CONTROLLER = 4, // the event's object has the trigger object's controller
};

enum TriggerDamageType : int32_t {
    TRIGGER_DAMAGE_ANY = 0,
    TRIGGER_DAMAGE_COMBAT = 1,
    TRIGGER_DAMAGE_NON_COMBAT = 2,
};

// One trigger slot of an ability: which event it answers and which tests the event must pass.
struct TriggerSlot {
    int32_t event = TRIGGER_EVENT_NONE;
    int32_t qualifier = TRIGGER_QUALIFIER_NONE;
    int32_t damageType = TRIGGER_DAMAGE_ANY;
    int32_t fromZone = 0; // 0 any; zone-change events only
    int32_t toZone = 0;
    bool preTrigger = false; // answers consider events instead of real ones
};

// What the trigger's condition made of the event.
struct TriggerOutcome {
    bool fires = false;     // the condition held
    bool overrides = false; // a consider event: the operation must not happen
};

// A triggered ability as the store reads it (implemented by the duel's abilities).
class ITriggerAbility {
public:
    virtual ~ITriggerAbility() = default;
    virtual int32_t GetActiveZone() const = 0; // 0 any
    virtual int32_t GetTriggerCount() const = 0;
    virtual TriggerSlot GetTrigger(int32_t slot) const = 0;
    virtual int32_t GetOrderingValue() const { return 0; }
    virtual int32_t GetLayerValue() const { return 0; }
    virtual int32_t GetSequenceValue() const { return 0; }
    virtual bool IsImmediate() const { return false; }    // runs at once instead of going on the stack
    virtual bool FiresOnce() const { return false; }      // a delayed trigger that ends when it fires
    virtual bool UntilEndOfTurn() const { return false; } // a delayed trigger that ends in cleanup
    virtual bool AddsObjectExtraKey() const { return false; }
    virtual bool AddsSecondExtraKey() const { return false; }
    virtual bool UsesTargets() const { return false; }
    // The slot's condition for this event. A consider event's condition may change the amount
    // and damage entries of the parameters.
    virtual TriggerOutcome Evaluate(CDuel& duel, CObject& object, CPlayer* controller, int32_t slot,
                                    CTriggerParameters& parameters, bool consider) = 0;
    // Runs the ability at once (immediate abilities).
    virtual void RunNow(CDuel& duel, CObject& object, CPlayer* controller, const TriggerParametersRef& parameters) = 0;
    // Puts the triggered ability on the stack for its controller.
    virtual void Activate(CDuel& duel, CObject& object, CPlayer* controller,
                          const TriggerParametersRef& parameters) = 0;
    // A delayed trigger's removal condition; false when it has none.
    virtual bool RemovalConditionHolds(CDuel&, CObject&, CPlayer*, const CTriggerParameters*) { return false; }
};

struct TriggerRegistration {
    ITriggerAbility* ability = nullptr;
    CObject* object = nullptr;
    TriggerParametersRef chest; // delayed triggers: what the creating script stored
    CPlayer* player = nullptr;  // delayed triggers: the player it was created for
    int32_t slot = 0;
};

struct PendingTrigger {
    TriggerRegistration registration;
    TriggerParametersRef parameters;
    CPlayer* player = nullptr;
    int32_t event = EVENT_KIND_COUNT;
};

class CTriggerStore : public IDuelEvents {
public:
    CTriggerStore() = default;

    // ---- the event sink ------------------------------------------------------------------------
    bool Consider(CDuel& duel, const DuelEvent& event) override { return FireEvent(duel, event, false); }
    void Fire(CDuel& duel, const DuelEvent& event) override { FireEvent(duel, event, true); }
    bool HasPendingTriggers(const CDuel&) const override { return !m_pending.empty(); }
    bool PutPendingTriggersOnStack(CDuel& duel) override { return PutPendingTriggersOnStack(duel, false); }
    bool CheckPendingTriggers(CDuel& duel) override;
    void PurgeOutOfZoneTriggers(CDuel& duel) override;
    void RemovePlayerTriggers(CDuel& duel, CPlayer& player) override;

    // True only when a consider event was overridden (the caller does not act).
    bool FireEvent(CDuel& duel, const DuelEvent& event, bool real);
    // Suppress: the entries leave the list without going on the stack.
    bool PutPendingTriggersOnStack(CDuel& duel, bool suppress);

    // ---- registrations -------------------------------------------------------------------------
    // The object arrived in a zone (or gained abilities): each triggered ability active there
    // registers its slots for the event (TRIGGER_EVENT_ALL: every slot), once per slot.
    bool RegisterObjectTriggers(CObject& object, std::span<ITriggerAbility* const> abilities, int32_t zone,
                                int32_t event = TRIGGER_EVENT_ALL);
    bool UnregisterObjectTriggers(CObject& object, std::span<ITriggerAbility* const> abilities, int32_t zone,
                                  int32_t event = TRIGGER_EVENT_ALL);
    const std::vector<TriggerRegistration>& GetRegistrations(int32_t event) const;

    void AddDelayedTrigger(TriggerParametersRef chest, ITriggerAbility& ability, CObject& object, CPlayer* player);
    // An entry without a chest always matches; one with a chest matches that chest, or any chest
    // when anyChest is set and none is given.
    bool RemoveDelayedTrigger(CObject& object, ITriggerAbility& ability, CPlayer* player,
                              const CTriggerParameters* chest, bool anyChest);
    size_t GetDelayedTriggerCount() const { return m_delayed.size(); }
    int32_t GetDelayedEventCount(int32_t event) const;

    // ---- pending triggers ----------------------------------------------------------------------
    const std::vector<PendingTrigger>& GetPendingTriggers() const { return m_pending; }
    bool HasPendingTriggerFor(const CObject& object) const;
    void RemovePendingTriggersOf(const CObject& object);

    // A card script's OverrideEvent: the consider event being evaluated is overridden.
    void OverrideEvent() { m_overridden = true; }
    bool IsEvaluating() const { return m_evaluating; }
    void SetEnabled(bool on) { m_enabled = on; }

    // The order of an event's registrations and of the pending list (true: a goes first).
    static bool CompareRegistrations(const TriggerRegistration& a, const TriggerRegistration& b);
    static bool ComparePendingTriggers(const CDuel& duel, const PendingTrigger& a, const PendingTrigger& b);

private:
    struct Firing {
        CObject* object;
        ITriggerAbility* ability;
    };
    bool considered(const CDuel& duel, const TriggerRegistration& registration, const TriggerSlot& slot,
                    const DuelEvent& event, bool real, bool delayed) const;
    bool evaluate(CDuel& duel, const TriggerRegistration& registration, const DuelEvent& event, bool real,
                  bool delayed);
    void removeDelayedAt(size_t index);

    bool m_enabled = true;
    bool m_evaluating = false;
    bool m_overridden = false;
    std::vector<TriggerRegistration> m_registrations[EVENT_KIND_COUNT];
    std::vector<TriggerRegistration> m_delayed;
    int32_t m_delayedCounts[EVENT_KIND_COUNT] = {};
    std::vector<PendingTrigger> m_pending;
    std::vector<Firing> m_firing;
};

} // namespace VOR
