// CCardTriggerAbility: a triggered ability of an object in a duel (its VOR::CAbility) as the
// trigger store uses it - its trigger slots with their Lua conditions, the CLEANUP element's
// lifetime for a delayed trigger (until end of turn, fire once, a removal condition), its
// ordering and layer values. A fired trigger goes on the stack through the ability's own
// activation (CAbility::Activate), so its modes and targets are asked as an activated ability's
// are, and the stack resolves the CAbility. Each CAbility makes its adapter on first ask; CCardTriggers gathers an object's adapters and registers them with
// the store as the object moves between zones or is granted a triggered ability.
//
// What a caller must know:
// - Scripts run in the duel's script state through CDuel::RunScriptCondition and RunScriptAction;
//   in a duel without one, a slot with a condition never fires.
// - A consider event is overridden when the condition sets the script global "override" (or calls
//   the duel's OverrideEvent); an ability without actions answers a consider event with its
//   condition alone.
// - An adapter lives as long as its ability, that is as long as the ability's object: the
//   object's registrations and waiting triggers may name it for the whole duel.
#pragma once

#include "rules/cards/CardSpec.h"
#include "rules/duel/Ability.h"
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

class CCardTriggerAbility : public ITriggerAbility {
public:
    explicit CCardTriggerAbility(CAbility& ability);
    ~CCardTriggerAbility() override;
    CCardTriggerAbility(const CCardTriggerAbility&) = delete;
    CCardTriggerAbility& operator=(const CCardTriggerAbility&) = delete;

    CAbility& GetRuntimeAbility() const { return m_ability; }
    const CCardAbility& GetAbility() const { return m_ability.GetDeclared(); }
    bool HasActions() const;

    // ---- ITriggerAbility ------------------------------------------------------------------------
    // The card file's ability id names the ability in undo records.
    int32_t GetAbilityId() const override { return m_ability.GetIdentifier(); }
    int32_t GetActiveZone() const override { return m_ability.GetActiveZone(); }
    int32_t GetTriggerCount() const override { return m_ability.GetTriggerCount(); }
    TriggerSlot GetTrigger(int32_t slot) const override;
    int32_t GetOrderingValue() const override { return m_ability.GetOption(1); }
    // The replacement-effect type orders replacements of one event among themselves.
    int32_t GetLayerValue() const override { return m_ability.GetOption(4); }
    int32_t GetSequenceValue() const override { return m_ability.GetIndex(); }
    bool IsImmediate() const override { return m_ability.GetOption(3) != 0; }
    bool IsQuery() const override { return m_ability.GetOption(5) != 0; }
    bool FiresOnce() const override { return GetAbility().fireOnce; }
    bool UntilEndOfTurn() const override { return GetAbility().simpleCleanup == 1; }
    bool IsGranted() const override { return m_ability.IsGranted(); }
    int32_t GetLinkedGroup() const override { return m_ability.GetLinkedGroupKey(); }
    bool StoresEffectSourceLKI() const override { return m_sourceLKI; }
    bool StoresTriggerObjectLKI() const override { return m_triggerLKI; }
    bool StoresSecondObjectLKI() const override { return m_secondLKI; }
    const ICardAbility* GetCardAbility() const override { return &GetAbility(); }
    TriggerOutcome Evaluate(CDuel& duel, CObject& object, CPlayer* controller, int32_t slot, CDataChest& chest,
                            bool consider) override;
    void RunNow(CDuel& duel, CObject& object, CPlayer* controller, CDataChest* chest) override;
    void Activate(CDuel& duel, CObject& object, CPlayer* controller, CDataChest* chest) override;
    bool RemovalConditionHolds(CDuel& duel, CObject& object, CPlayer* player, CDataChest* chest) override;

private:
    CAbility& m_ability;
    bool m_sourceLKI = false;
    bool m_triggerLKI = false;
    bool m_secondLKI = false;
};

// An ability of a card file as its temporary effects read it: its simple duration, its
// DURATION script and its continuous actions by layer and sub-layer ("7c": layer 7, sub-layer 3).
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
    uint32_t GetSublayerMask(int32_t layer) const override;
    void ApplyContinuousSublayer(CDuel& duel, CTemporaryEffect& effect, int32_t layer, int32_t sublayer) override;

private:
    struct Action {
        int32_t layer;
        int32_t sublayer; // "7c": 3; 0 without a letter
        int32_t filterId; // -1 without a FILTER
        std::unique_ptr<QV::CLuaScriptSource> chunk;
        PowerToughnessShortcut shortcut; // when the script only adds to a power and toughness
    };
    void run(CDuel& duel, CTemporaryEffect& effect, const Action& action) const;
    CardSpecPtr m_spec;
    const CCardAbility& m_ability;
    std::unique_ptr<QV::CLuaScriptSource> m_duration;
    std::vector<Action> m_actions;
    uint32_t m_layers = 0;
};

// The duel's view of its objects' triggered abilities (each CAbility owns its adapter) and the
// adapters of card abilities that temporary effects read, made on first use per card spec.
class CCardTriggers {
public:
    // The object's triggered abilities: its card's in file order, then those granted to it
    // (withGranted: only those its characteristics carry now).
    std::vector<ITriggerAbility*> For(CObject& object, bool allGranted = true);
    // The object's own triggered ability with that ability index; null when none.
    ITriggerAbility* Find(CObject& object, int32_t abilityIndex);
    // The object's triggered ability (its own or granted) with that ability id; null when none.
    ITriggerAbility* FindById(CObject& object, int32_t abilityId);
    // The object's card ability with that ability id, as its temporary effects read it; null
    // when the card has none with continuous actions or a duration.
    ITemporaryEffectAbility* FindEffectAbility(const CObject& object, int32_t abilityId);
    // The object's triggers active in the zone, for the event (TRIGGER_EVENT_ALL: every slot):
    // its card's and the granted ones it carries. Unregister takes every granted one.
    void Register(CTriggerStore& store, CObject& object, int32_t zone, int32_t event = TRIGGER_EVENT_ALL);
    void Unregister(CTriggerStore& store, CObject& object, int32_t zone, int32_t event = TRIGGER_EVENT_ALL);
    // The object was granted a triggered ability: it listens in the object's zone from now on.
    void RegisterGranted(CTriggerStore& store, CObject& object, const ICardAbility& declared);

private:
    struct Entry {
        CardSpecPtr spec;
        std::vector<std::unique_ptr<CCardEffectAbility>> effects;
    };
    Entry* entryFor(const CObject& object);

    std::map<const CCardSpec*, Entry> m_entries;
};

} // namespace VOR
