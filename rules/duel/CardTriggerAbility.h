// CCardTriggerAbility: a triggered ability of a card file as the trigger store and the stack use
// it - its trigger slots with their Lua conditions, the CLEANUP element's lifetime for a delayed
// trigger (until end of turn, fire once, a removal condition) and the actions it runs when it
// resolves. CCardTriggers keeps one adapter per card ability for the duel and registers an
// object's triggers with the store as the object moves between zones.
//
// What a caller must know:
// - Scripts run in the duel's script state through CDuel::RunScriptCondition and RunScriptAction;
//   in a duel without one, a slot with a condition never fires.
// - A consider event is overridden when the condition sets the script global "override" (or calls
//   the duel's OverrideEvent); an ability without actions answers a consider event with its
//   condition alone.
// - Adapters live as long as their CCardTriggers (the trigger store's), and each keeps its card
//   spec alive: registrations and undo records may name them for the whole duel.
#pragma once

#include "rules/cards/CardSpec.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TriggerStore.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace QV {
class CLuaScriptSource;
}

namespace VOR {

class CObject;

class CCardTriggerAbility : public ITriggerAbility, public IStackAbility {
public:
    CCardTriggerAbility(CardSpecPtr spec, const CCardAbility& ability);
    ~CCardTriggerAbility() override;
    CCardTriggerAbility(const CCardTriggerAbility&) = delete;
    CCardTriggerAbility& operator=(const CCardTriggerAbility&) = delete;

    const CCardAbility& GetAbility() const { return m_ability; }
    bool HasActions() const { return !m_actions.empty(); }

    // ---- ITriggerAbility and IStackAbility ------------------------------------------------------
    // The card file's ability id names the ability in undo records.
    int32_t GetAbilityId() const override { return m_ability.GetIdentifier(); }
    int32_t GetActiveZone() const override { return m_ability.activeZone; }
    int32_t GetTriggerCount() const override { return static_cast<int32_t>(m_ability.triggers.size()); }
    TriggerSlot GetTrigger(int32_t slot) const override;
    int32_t GetOrderingValue() const override { return m_ability.priority; }
    int32_t GetSequenceValue() const override { return m_ability.index; }
    bool IsImmediate() const override { return m_ability.replacementEffect; }
    bool IsQuery() const override { return m_ability.replacementQuery; }
    bool FiresOnce() const override { return m_ability.fireOnce; }
    bool UntilEndOfTurn() const override { return m_ability.simpleCleanup == 1; }
    // The keyed chest of the group: the card number shifted left by 8 with the group below, as
    // the object's abilities name it.
    int32_t GetLinkedGroup() const override;
    bool StoresEffectSourceLKI() const override { return m_sourceLKI; }
    bool StoresTriggerObjectLKI() const override { return m_triggerLKI; }
    bool StoresSecondObjectLKI() const override { return m_secondLKI; }
    const ICardAbility* GetCardAbility() const override { return &m_ability; }
    TriggerOutcome Evaluate(CDuel& duel, CObject& object, CPlayer* controller, int32_t slot, CDataChest& chest,
                            bool consider) override;
    void RunNow(CDuel& duel, CObject& object, CPlayer* controller, CDataChest* chest) override;
    void Activate(CDuel& duel, CObject& object, CPlayer* controller, CDataChest* chest) override;
    bool RemovalConditionHolds(CDuel& duel, CObject& object, CPlayer* player, CDataChest* chest) override;

    // ---- IStackAbility -------------------------------------------------------------------------
    int32_t GetAbilityKind() const override { return m_ability.kind; }
    bool Resolve(CStack& stack, CStackEntry& entry, ResolvingAbilityList& abilities, bool declined) override;

private:
    void runActions(CDuel& duel, CObject* object, CPlayer* controller, CDataChest* chest);

    CardSpecPtr m_spec;
    const CCardAbility& m_ability;
    std::vector<std::unique_ptr<QV::CLuaScriptSource>> m_conditions; // per slot; null: none
    std::unique_ptr<QV::CLuaScriptSource> m_ownCondition;            // INTERVENING_IF
    std::unique_ptr<QV::CLuaScriptSource> m_removal;                 // CLEANUP
    std::vector<std::unique_ptr<QV::CLuaScriptSource>> m_actions;
    bool m_sourceLKI = false;
    bool m_triggerLKI = false;
    bool m_secondLKI = false;
};

// An ability of a card file as its temporary effects read it: its simple duration, its
// DURATION script and its continuous actions by layer ("7c" works in layer 7).
class CCardEffectAbility : public ITemporaryEffectAbility {
public:
    CCardEffectAbility(CardSpecPtr spec, const CCardAbility& ability);
    ~CCardEffectAbility() override;
    CCardEffectAbility(const CCardEffectAbility&) = delete;
    CCardEffectAbility& operator=(const CCardEffectAbility&) = delete;

    const CCardAbility& GetAbility() const { return m_ability; }
    int32_t GetAbilityId() const override { return m_ability.GetIdentifier(); }
    int32_t GetDuration() const override { return m_ability.simpleDuration; }
    bool HasDurationScript() const override { return m_duration != nullptr; }
    bool DurationScriptHolds(CDuel& duel, CObject* source, CPlayer* player, CDataChest* chest) override;
    uint32_t GetLayerMask() const override { return m_layers; }
    void ApplyContinuous(CDuel& duel, CTemporaryEffect& effect, int32_t layer) override;

private:
    struct Action {
        int32_t layer;
        std::unique_ptr<QV::CLuaScriptSource> chunk;
    };
    CardSpecPtr m_spec;
    const CCardAbility& m_ability;
    std::unique_ptr<QV::CLuaScriptSource> m_duration;
    std::vector<Action> m_actions;
    uint32_t m_layers = 0;
};

// The duel's adapters of card abilities, made on first use per card spec.
class CCardTriggers {
public:
    // The triggered abilities of the object's card in file order; empty without a card spec.
    std::span<ITriggerAbility* const> For(const CObject& object);
    // The object's triggered ability with that ability index; null when none.
    ITriggerAbility* Find(const CObject& object, int32_t abilityIndex);
    // The object's card ability with that ability id, as its temporary effects read it; null
    // when the card has none with continuous actions or a duration.
    ITemporaryEffectAbility* FindEffectAbility(const CObject& object, int32_t abilityId);
    // The object's triggers active in the zone, for the event (TRIGGER_EVENT_ALL: every slot).
    void Register(CTriggerStore& store, CObject& object, int32_t zone, int32_t event = TRIGGER_EVENT_ALL);
    void Unregister(CTriggerStore& store, CObject& object, int32_t zone, int32_t event = TRIGGER_EVENT_ALL);

private:
    struct Entry {
        CardSpecPtr spec;
        std::vector<std::unique_ptr<CCardTriggerAbility>> owned;
        std::vector<ITriggerAbility*> view;
        std::vector<std::unique_ptr<CCardEffectAbility>> effects;
    };
    Entry* entryFor(const CObject& object);

    std::map<const CCardSpec*, Entry> m_entries;
};

} // namespace VOR
