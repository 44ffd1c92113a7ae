// VOR::CTemporaryEffect and CTemporaryEffectList: continuous effects with a duration that card
// scripts leave behind (until end of turn, while their source lasts, for ever, or while a script
// says so), applied again every time the duel re-evaluates continuous effects until their end
// check reports the end. Kinds 0 and 1 apply their ability's continuous actions (kind 0 layer by
// layer, ending by the duration; kind 1 once in the copy layer, never checked, or without an
// ability the copiable values in its chest, CObject::ApplyCopiableValues); kinds 2 and 3
// change the affected object's power and toughness by (kind 2) or to (kind 3) the effect's two
// further values. Script class "__TemporaryEffect" (no methods: scripts only hold and pass one).
//
// What a caller must know:
// - The list is the duel's (CDuel::GetTemporaryEffects). It reads an ability only through
//   ITemporaryEffectAbility; the ability must outlive its effects.
// - Adding and ending write UNDO_TEMPORARY_EFFECT_ADD / _REMOVE (kinds 28 and 29); undo and
//   redo come back through ApplyRecord and write nothing. While the undo buffer replays,
//   effects are neither end-checked nor recorded.
// - During the discarding part of the cleanup step nothing ends: an until-end-of-turn effect
//   outlives the discard and ends at the next re-evaluation of the cleanup step.
// - While an effect of an until-end-of-turn ability applies, its affected object answers
//   IsApplyingUntilEndOfTurnEffect (its power and toughness changes then last until the turn ends).
// - Effects hold counted references to their chests; Clear must run before the duel's pools go.
#pragma once

#include "engine/script/LuaClass.h"
#include "rules/duel/DataChest.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>

namespace VOR {

class CDuel;
class CObject;
class CPlayer;
class CTemporaryEffect;
struct CUndoRecord;

enum TemporaryEffectKind : int32_t {
    TEMPORARY_EFFECT_LAYERS = 0, // the ability's continuous actions, each layer of its mask
    TEMPORARY_EFFECT_COPY = 1,   // the ability's continuous actions in layer 1, never checked
    TEMPORARY_EFFECT_ADD_PT = 2, // value 2 and value 3 added to power and toughness
    TEMPORARY_EFFECT_SET_PT = 3, // power and toughness become value 2 and value 3
};

// The ability's simple duration.
enum EffectDuration : int32_t {
    DURATION_SCRIPT = 0, // the duration script decides
    DURATION_UNTIL_END_OF_TURN = 1,
    DURATION_EFFECT_SOURCE = 2, // while -1011 of the chest holds an object
    DURATION_FOREVER = 3,
};

// A kind-0 effect's FILTER: the id of the FILTER whose actions it applies, or one of these.
inline constexpr int32_t EFFECT_FILTER_NONE = -1;  // the ability's actions without a FILTER
inline constexpr int32_t EFFECT_FILTER_EVERY = -2; // every action of the layer, filtered or not

// What a temporary effect asks of the ability that made it (implemented by the duel's abilities).
class ITemporaryEffectAbility {
public:
    virtual ~ITemporaryEffectAbility() = default;
    // The id by which undo records name the ability; -1 for one the history cannot name.
    virtual int32_t GetAbilityId() const { return -1; }
    virtual int32_t GetDuration() const = 0;
    // The duration script as a condition; an ability without one has ended at once.
    virtual bool HasDurationScript() const { return false; }
    virtual bool DurationScriptHolds(CDuel& duel, CObject* source, CPlayer* player, CDataChest* chest) = 0;
    // Bits 0-8: the layers its continuous actions work in.
    virtual uint32_t GetLayerMask() const = 0;
    // Applies the continuous actions of the layer for the effect (its chest holds the affected
    // object and player under -1008 and -1009 meanwhile).
    virtual void ApplyContinuous(CDuel& duel, CTemporaryEffect& effect, int32_t layer) = 0;
    // Bit s: the actions of the layer use sub-layer s (0 none, 1 to 5 the letters "a" to "e").
    virtual uint32_t GetSublayerMask(int32_t layer) const
    {
        (void)layer;
        return 1u;
    }
    // The actions of one sub-layer of the layer. An ability that tells no sub-layers apart works
    // its whole layer as sub-layer 0.
    virtual void ApplyContinuousSublayer(CDuel& duel, CTemporaryEffect& effect, int32_t layer, int32_t sublayer)
    {
        if (sublayer == 0) ApplyContinuous(duel, effect, layer);
    }
};

class CTemporaryEffect : public CLuaClass<CTemporaryEffect> {
public:
    int32_t GetKind() const { return kind; }
    ITemporaryEffectAbility* GetAbility() const { return ability; }
    CObject* GetSource() const { return source; }
    CPlayer* GetPlayer() const { return player; }
    CDataChest* GetChest() const { return chest.get(); }
    int32_t GetId() const { return id; }
    CObject* GetAffectedObject() const { return affectedObject; }
    CPlayer* GetAffectedPlayer() const { return affectedPlayer; }
    int32_t GetValue() const { return value; }
    int32_t GetValue2() const { return value2; }
    int32_t GetValue3() const { return value3; }
    // Kind 0: which of the ability's actions the effect applies (EFFECT_FILTER_...). A filtered
    // effect with an affected object or player applies to that one; without one its FILTER
    // reevaluates and the actions apply to each match, every time the effect applies.
    int32_t GetFilterId() const { return filterId; }

    static const char* LuaClassName() { return "__TemporaryEffect"; }
    static const LuaMethodEntry<CTemporaryEffect>* LuaMethods();

private:
    friend class CTemporaryEffectList;
    int32_t kind = TEMPORARY_EFFECT_LAYERS;
    ITemporaryEffectAbility* ability = nullptr;
    CObject* source = nullptr;
    CPlayer* player = nullptr;
    CDataChestRef chest;
    int32_t id = 0;
    CObject* affectedObject = nullptr;
    CPlayer* affectedPlayer = nullptr;
    int32_t value = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    int32_t filterId = EFFECT_FILTER_EVERY;
};

// The values that name one effect to Add and Remove.
struct TemporaryEffectValues {
    int32_t kind = TEMPORARY_EFFECT_LAYERS;
    CObject* source = nullptr;
    CPlayer* player = nullptr;
    ITemporaryEffectAbility* ability = nullptr;
    CObject* affectedObject = nullptr;
    CPlayer* affectedPlayer = nullptr;
    int32_t value = 0;
    int32_t id = 0; // 0: the duel's next change number
    int32_t value2 = 0;
    int32_t value3 = 0;
    int32_t filterId = EFFECT_FILTER_EVERY;
};

class CTemporaryEffectList {
public:
    explicit CTemporaryEffectList(CDuel& duel) : m_duel(duel) {}
    ~CTemporaryEffectList();
    CTemporaryEffectList(const CTemporaryEffectList&) = delete;
    CTemporaryEffectList& operator=(const CTemporaryEffectList&) = delete;

    // Appends the effect unless its end check already holds (null then, and nothing recorded).
    // copyChest: the effect keeps its own copy of the chest, else a reference to it.
    CTemporaryEffect* Add(const TemporaryEffectValues& values, CDataChest* chest, bool copyChest);
    // Undo and redo: the first effect with these values (the id is not compared) whose chest has
    // the id (-1: an effect without a chest) goes, without a record.
    bool Remove(int32_t chestId, const TemporaryEffectValues& values);
    // The object leaves: every effect on it goes, each recorded. With keepTokenValues a token
    // keeps the values the duel made it with (effects without an ability whose source is the
    // token itself: a copy's copied values, the set power and toughness): they are what it is.
    void RemoveForObject(const CObject& object, bool keepTokenValues = false);
    // One re-evaluation: every effect in list order is end-checked (kind 0) and applied.
    void Apply();
    // The continuous-effect pass works effects layer by layer beside the static abilities: first
    // every effect whose end check holds ends (kind 0, recorded), then ApplyPart applies one
    // layer and sub-layer of an effect. The layers and sub-layers an effect works in are those
    // ForEachPart names (kind 1 in layer 1, power and toughness kinds in 7b and 7c).
    void EndExpired();
    static void ForEachPart(const CTemporaryEffect& effect, int32_t layer, const std::function<void(int32_t sublayer)>& part);
    void ApplyPart(CTemporaryEffect& effect, int32_t layer, int32_t sublayer);
    bool Contains(const CTemporaryEffect* effect) const;
    // The end check: by the ability's duration, never during the cleanup step's discarding.
    bool HasEnded(ITemporaryEffectAbility* ability, CObject* source, CPlayer* player, CDataChest* chest);

    // Whether the effect being applied now is an until-end-of-turn one working on the object.
    bool IsApplyingUntilEndOfTurn(const CObject& object) const;
    // Whether any effect is being applied now (none is, the question above answers no).
    bool IsApplying() const { return m_applying != nullptr; }
    const std::list<std::unique_ptr<CTemporaryEffect>>& GetEffects() const { return m_effects; }
    size_t Count() const { return m_effects.size(); }
    void Clear();

    // Undo (backwards) or redo of kinds 28 and 29.
    void ApplyRecord(const CUndoRecord& record, bool backwards);
    // The ability a record names: one an effect here had, else one of the object's card abilities.
    ITemporaryEffectAbility* FindAbility(CObject* source, int32_t id);

private:
    void record(int32_t kind, const CTemporaryEffect& effect) const;
    bool replaying() const;
    // Sets or clears -1008 and -1009 of the effect's chest around a check or an application.
    void markAffected(CTemporaryEffect& effect, bool on) const;
    void applyOne(CTemporaryEffect& effect);
    // Applies the layer and sub-layer of the effect; false when the effect went meanwhile.
    bool applyPart(CTemporaryEffect& effect, int32_t layer, int32_t sublayer);

    CDuel& m_duel;
    std::list<std::unique_ptr<CTemporaryEffect>> m_effects;
    const CTemporaryEffect* m_applying = nullptr;
    std::map<int32_t, ITemporaryEffectAbility*> m_known;
};

} // namespace VOR
