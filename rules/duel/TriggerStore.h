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
// - Each fired trigger gets its own data chest from the duel's scratch pool, holding the event's
//   details under the script keys (TRIGGER_KEY_...); a delayed trigger's chest is copied in
//   first. The pending, deferred and delayed lists hold counted references until an entry
//   leaves its list; Clear drops them all and must run before the duel's pools go.
// - Adding and removing a delayed trigger writes an undo record; undo and redo come back
//   through ApplyRecord. The record names the ability by its id (GetAbilityId): an ability
//   without one is not brought back by the history.
// - The amount and damage of a consider event are written back after each candidate, so a later
//   trigger and the caller see what earlier triggers left.
// - Events are ignored after the game is over, before the duel runs and while the undo buffer
//   replays. Main thread of the duel only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "rules/duel/Damage.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/DuelServices.h"

namespace VOR {

class CCardTriggers;
class CDuel;
class CObject;
class CPlayer;
class ICardAbility;
struct CUndoRecord;

constexpr int32_t TRIGGER_EVENT_ALL = 86;  // registering: every trigger slot
constexpr int32_t TRIGGER_EVENT_NONE = 87; // a slot that listens to nothing

// The keys under which a fired trigger's script finds the event's details in its data chest.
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
    TRIGGER_KEY_LINKED = -1013,     // the object's keyed chest of the ability's linked group
    TRIGGER_KEY_SELF_LKI = -1014,   // the own object again, kept as it was when it leaves
    TRIGGER_KEY_OBJECT_LKI = -1015, // the event's object, kept as it was
    TRIGGER_KEY_SECOND_LKI = -1016, // the event's second object, kept as it was
};

// At most this many contexts are open at once (ids 0 .. MAX_CONTEXTS-1).
constexpr int32_t TRIGGER_MAX_CONTEXTS = 100;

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
    // The id by which undo records name the ability; -1 for one the history cannot name.
    virtual int32_t GetAbilityId() const { return -1; }
    virtual int32_t GetActiveZone() const = 0; // 0 any
    virtual int32_t GetTriggerCount() const = 0;
    virtual TriggerSlot GetTrigger(int32_t slot) const = 0;
    virtual int32_t GetOrderingValue() const { return 0; }
    virtual int32_t GetLayerValue() const { return 0; }
    virtual int32_t GetSequenceValue() const { return 0; }
    virtual bool IsImmediate() const { return false; }    // runs at once instead of going on the stack
    virtual bool IsQuery() const { return false; }        // queued as a decision for its controller
    virtual bool FiresOnce() const { return false; }      // a delayed trigger that ends when it fires
    virtual bool UntilEndOfTurn() const { return false; } // a delayed trigger that ends in cleanup
    // The linked-ability group whose keyed chest the fired trigger sees under -1013; -1 none.
    virtual int32_t GetLinkedGroup() const { return -1; }
    // Which objects the fired trigger keeps as they were (-1014, -1015, -1016).
    virtual bool StoresEffectSourceLKI() const { return false; }
    virtual bool StoresTriggerObjectLKI() const { return false; }
    virtual bool StoresSecondObjectLKI() const { return false; }
    // Granted through the object's characteristics: it is a candidate once for each grant the
    // object carries when the event happens, and never when it carries none.
    virtual bool IsGranted() const { return false; }
    // The card file's record of the ability (a queued decision names it); null when none.
    virtual const ICardAbility* GetCardAbility() const { return nullptr; }
    // The slot's condition for this event. A consider event's condition may change the amount
    // and damage compartments of the chest.
    virtual TriggerOutcome Evaluate(CDuel& duel, CObject& object, CPlayer* controller, int32_t slot,
                                    CDataChest& chest, bool consider) = 0;
    // Runs the ability at once (immediate abilities).
    virtual void RunNow(CDuel& duel, CObject& object, CPlayer* controller, CDataChest* chest) = 0;
    // Puts the triggered ability on the stack for its controller; the chest stays the caller's.
    virtual void Activate(CDuel& duel, CObject& object, CPlayer* controller, CDataChest* chest) = 0;
    // A delayed trigger's removal condition; false when it has none.
    virtual bool RemovalConditionHolds(CDuel&, CObject&, CPlayer*, CDataChest*) { return false; }
};

struct TriggerRegistration {
    ITriggerAbility* ability = nullptr;
    CObject* object = nullptr;
    CDataChestRef chest;       // delayed triggers: what the creating script stored
    CPlayer* player = nullptr; // delayed triggers: the player it was created for
    int32_t slot = 0;
    CObject* grantSource = nullptr; // a granted ability's candidate: the object that granted it
};

// A fired trigger waiting to go on the stack (or, inside a context, to run).
struct PendingTrigger {
    TriggerRegistration registration;
    CDataChestRef chest;
    CPlayer* player = nullptr;
    int32_t event = EVENT_KIND_COUNT;
    bool delayed = false;
    // Who controlled the object when it fired: the trigger's controller once the object has
    // none (a token that ceased to exist before its trigger went on the stack).
    CPlayer* firedController = nullptr;
};

class CTriggerStore : public IDuelEvents {
public:
    CTriggerStore();
    ~CTriggerStore() override;
    CTriggerStore(const CTriggerStore&) = delete;
    CTriggerStore& operator=(const CTriggerStore&) = delete;

    // The adapters of the card triggers of this duel's objects (made on first use).
    CCardTriggers& GetCardTriggers();

    // ---- the event sink ------------------------------------------------------------------------
    bool Consider(CDuel& duel, const DuelEvent& event) override
    {
        return Reaches(event.kind) && FireEvent(duel, event, false);
    }
    void Fire(CDuel& duel, const DuelEvent& event) override
    {
        if (Reaches(event.kind)) FireEvent(duel, event, true);
    }
    bool HasPendingTriggers(const CDuel&) const override { return !m_pending.empty(); }
    bool PutPendingTriggersOnStack(CDuel& duel) override { return PutPendingTriggersOnStack(duel, false); }
    bool CheckPendingTriggers(CDuel& duel) override;
    void PurgeOutOfZoneTriggers(CDuel& duel) override;
    void RemovePlayerTriggers(CDuel& duel, CPlayer& player) override;

    // An event reaches the store while the store is on and a trigger listens for its kind, or
    // something outside the rules follows the events (Reaches). Most events reach nobody.
    // Set by the duel when it is built: whether it is the main duel and its services bring event
    // notices or a tutorial, which hear of every event.
    void SetFollowed(bool on)
    {
        m_followed = on;
        refreshReaches();
    }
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
    // Every registration of the object, whatever its ability (the object leaves the duel).
    bool UnregisterAllObjectTriggers(const CObject& object);
    const std::vector<TriggerRegistration>& GetRegistrations(int32_t event) const;

    // ---- delayed triggers ----------------------------------------------------------------------
    // Takes a reference on the chest (may be null) and writes UNDO_TRIGGER_REGISTERED.
    void AddDelayedTrigger(CDuel& duel, CDataChest* chest, ITriggerAbility& ability, CObject& object,
                           CPlayer* player);
    // An entry without a chest always matches; one with a chest matches that chest, or any chest
    // when anyChest is set and none is given. Writes UNDO_TRIGGER_UNREGISTERED.
    bool RemoveDelayedTrigger(CDuel& duel, CObject& object, ITriggerAbility& ability, CPlayer* player,
                              const CDataChest* chest, bool anyChest);
    size_t GetDelayedTriggerCount() const { return m_delayed.size(); }
    const std::vector<TriggerRegistration>& GetDelayedTriggers() const { return m_delayed; }
    int32_t GetDelayedEventCount(int32_t event) const;
    // Undo (backwards) or redo of a delayed-trigger record (kinds 60 and 61).
    void ApplyRecord(CDuel& duel, const CUndoRecord& record, bool backwards);
    // The ability a record names: one of the object's triggered abilities (its card's or granted
    // ones), else one that was a delayed trigger of the object here; null when none has the id.
    ITriggerAbility* FindAbility(CObject& object, int32_t id);

    // ---- pending triggers ----------------------------------------------------------------------
    const std::vector<PendingTrigger>& GetPendingTriggers() const { return m_pending; }
    bool HasPendingTriggerFor(const CObject& object) const;
    // Whether a fired trigger of the object still waits, to go on the stack or to run.
    bool HasWaitingTriggerFor(const CObject& object) const;
    // The object left the duel: its fired triggers do not go on the stack or run.
    void RemovePendingTriggersOf(const CObject& object);
    // The object lost its identity: every waiting trigger's chest forgets it, pointing the
    // compartments that keep last-known information at the replacement (may be null).
    void UpdatePendingTriggerChests(const CObject& object, CObject* replacement);
    // Drops every list and registration, releasing the chests (before the duel's pools go).
    void Clear();

    // ---- contexts ------------------------------------------------------------------------------
    // A trigger fired inside a context fires once there, and immediate and query abilities wait
    // on the deferred list until ProcessDeferredTriggers. The lowest free id, or -1 when all are
    // in use; the context does not become current by itself.
    int32_t OpenContext();
    // Frees the id (and leaves it when it was current); the processing that opened it closes it.
    void CloseContext(int32_t id);
    // The (object, ability) pairs already fired in the context; null for an unknown id.
    const std::vector<std::pair<CObject*, ITriggerAbility*>>* GetContextFired(int32_t id) const;
    int32_t GetContextId() const { return m_context; }
    void SetContextId(int32_t id) { m_context = id; }
    const std::vector<PendingTrigger>& GetDeferredTriggers() const { return m_deferred; }
    // Runs the first group of deferred triggers (same ability, object and player), leaving the
    // others deferred, and leaves the context; false when nothing was deferred. The caller makes
    // the context current again and repeats until false (CTriggerContextScope does).
    bool ProcessDeferredTriggers(CDuel& duel);

    // A card script's OverrideEvent: the consider event being evaluated is overridden.
    void OverrideEvent() { m_overridden = true; }
    bool IsEvaluating() const { return m_evaluating; }
    void SetEvaluating(bool on) { m_evaluating = on; }
    void SetEnabled(bool on)
    {
        m_enabled = on;
        refreshReaches();
    }

    // The order of an event's registrations, of the pending list and of the deferred list
    // (true: a goes first).
    static bool CompareRegistrations(const TriggerRegistration& a, const TriggerRegistration& b);
    static bool ComparePendingTriggers(const CDuel& duel, const PendingTrigger& a, const PendingTrigger& b);
    static bool CompareDeferredTriggers(const PendingTrigger& a, const PendingTrigger& b);

private:
    using Fired = std::pair<CObject*, ITriggerAbility*>;
    bool hiddenFromSearch(const CDuel& duel, const CObject& object) const;
    void addCandidates(std::vector<TriggerRegistration>& out, const TriggerRegistration& registration) const;
    bool considered(const TriggerRegistration& registration, const TriggerSlot& slot, const DuelEvent& event,
                    bool real, bool delayed) const;
    bool evaluate(CDuel& duel, const TriggerRegistration& registration, const DuelEvent& event, bool real,
                  bool delayed);
    void writeKeys(CDataChest& chest, const TriggerRegistration& registration, const DuelEvent& event) const;
    void queueDecision(CDuel& duel, CObject& object, CPlayer* controller, ITriggerAbility& ability) const;
    void removeDelayedAt(CDuel& duel, size_t index);
    void writeDelayedRecord(CDuel& duel, int32_t kind, const TriggerRegistration& entry) const;
    bool alreadyFired(const CObject& object, const ITriggerAbility& ability) const;
    // The per-kind answers of Reaches, kept after every change of the registrations, the delayed
    // counts, the switch or the followers.
    void refreshReach(int32_t kind);
    void refreshReaches();

    bool m_enabled = true;
    bool m_followed = false;
    bool m_evaluating = false;
    bool m_overridden = false;
    std::vector<TriggerRegistration> m_registrations[EVENT_KIND_COUNT];
    std::vector<TriggerRegistration> m_delayed;
    int32_t m_delayedCounts[EVENT_KIND_COUNT] = {};
    std::vector<PendingTrigger> m_pending;
    std::vector<Fired> m_firing;
    int32_t m_context = -1;
    std::vector<PendingTrigger> m_deferred;
    // Ordered by id, so walks over the open contexts are the same everywhere.
    std::map<int32_t, std::vector<Fired>> m_contexts;
    std::unique_ptr<CCardTriggers> m_cardTriggers;
    // Delayed triggers' abilities by object and id (abilities the object's set does not hold).
    std::map<std::pair<const CObject*, int32_t>, ITriggerAbility*> m_known;
};

// The events of one batch of simultaneous moves or of one damage round fire inside a trigger
// context: a trigger fires once there, and the immediate and query abilities wait until the batch
// has fired everything, then run group by group (by layer and ordering) when the scope ends. A
// batch inside another (a trigger that deals damage while moves are under way) keeps the outer
// context. No context is left open: with all in use, the events fire without one.
class CTriggerContextScope {
public:
    explicit CTriggerContextScope(CDuel& duel);
    ~CTriggerContextScope();
    CTriggerContextScope(const CTriggerContextScope&) = delete;
    CTriggerContextScope& operator=(const CTriggerContextScope&) = delete;

private:
    CDuel& m_duel;
    CTriggerStore& m_store;
    int32_t m_id = -1;
};

} // namespace VOR
