// CEffectRecords: one layer of the continuous-effect pass. For the layer at hand the pass collects
// every continuous action that works in it - the static abilities of objects in the zones where
// static abilities work, the duel's temporary effects, the counters on objects - puts them in
// order and applies them; then the next layer is collected, so what an earlier layer changed
// (control, types, abilities) decides what a later one finds. Layers run 1, 0, 2, 3 ... 8: copies
// come before everything else.
//
// What a caller must know:
// - Order within a layer: sub-layer first; then, in layer 2, a record goes after every record it
//   depends on; then timestamp (an object's zone-change stamp, a temporary effect's id: both come
//   from the duel's zone-change counter, so statics and temporary effects interleave by age);
//   then collection order.
// - A layer-2 record depends on another one that refers to its source object (applies to it, is
//   attached to it, or holds it in its chest), unless its action is marked independent. Loops of
//   dependencies are broken by dropping every dependency along the loop.
// - Temporary effects with a layer mask make one record per layer and sub-layer their actions
//   use; power and toughness effects work in layer 7 (setting in 7b, adding in 7c); counters in 7d.
// - Records borrow pointers into the duel and live for one layer only.
#pragma once

#include "rules/duel/DataChest.h"

#include <cstdint>
#include <vector>

namespace VOR {

class CAbility;
class CDuel;
class CObject;
class CPlayer;
class CTemporaryEffect;
struct AbilityActionRecord;

enum EffectRecordKind : int32_t {
    EFFECT_RECORD_STATIC = 0,    // a continuous action of a static ability
    EFFECT_RECORD_TEMPORARY = 1, // a temporary effect's share of the layer
    EFFECT_RECORD_COUNTERS = 2,  // the power and toughness the object's counters give
};

// The sub-layers of layer 7 that the duel's own records use.
inline constexpr int32_t LAYER_POWER_TOUGHNESS = 7;
inline constexpr int32_t SUBLAYER_SET_POWER_TOUGHNESS = 2;    // "7b"
inline constexpr int32_t SUBLAYER_CHANGE_POWER_TOUGHNESS = 3; // "7c"
inline constexpr int32_t SUBLAYER_COUNTERS = 4;               // "7d"
inline constexpr int32_t LAYER_CONTROL = 2;

struct EffectRecord {
    EffectRecordKind kind = EFFECT_RECORD_STATIC;
    const AbilityActionRecord* action = nullptr; // static: the continuous action
    const CAbility* ability = nullptr;           // static: the source's ability
    CTemporaryEffect* effect = nullptr;          // temporary: the effect
    CObject* source = nullptr;
    CPlayer* controller = nullptr;
    CObject* object = nullptr; // what it applies to, when known (at most one of the two)
    CPlayer* player = nullptr;
    int32_t layer = 0;
    int32_t sublayer = 0;
    CDataChestRef chest;
    int32_t timestamp = 0;
    int32_t index = 0;     // within the layer's collection
    int32_t walkMark = -1; // position on the loop walk's path, -1 off it
    bool independent = false;
    std::vector<int32_t> dependsOn; // indices of the records it must follow
};

class CEffectRecords {
public:
    // The order in which the pass works the layers.
    static constexpr int32_t LAYER_ORDER[] = {1, 0, 2, 3, 4, 5, 6, 7, 8};

    explicit CEffectRecords(CDuel& duel) : m_duel(duel) {}

    // Gathers the layer's records: the static abilities of the given objects (those in a zone
    // where statics work and in their ability's zone), the temporary effects, the counters of the
    // objects. scratch is the pass's chest that static abilities run with.
    void Collect(int32_t layer, const std::vector<CObject*>& objects, CDataChest* scratch);
    // The same, told which of the objects (their places in the list, in order) had any static
    // ability when nothing had run since: the others are passed over until a static ability's
    // filter has run in this layer (its scripts may give abilities), and from there on every
    // object is looked at as above.
    void Collect(int32_t layer, const std::vector<CObject*>& objects, const std::vector<uint32_t>& withStatics,
                 CDataChest* scratch);
    void Add(EffectRecord record);
    // Layer 2: who depends on whom, then the loops broken.
    void FindDependencies();
    void RemoveDependencyLoops();
    // Puts the records in the order they apply (see above).
    void Sort();
    void Apply(CDataChest* scratch);
    void Clear()
    {
        m_records.clear();
        m_ranStatics = false;
    }
    // Whether the gathering since Clear looked into an object's static abilities (and so may
    // have run their filters' scripts).
    bool RanStatics() const { return m_ranStatics; }
    // The objects the records applied since ClearAppliedTo named (possibly more than once).
    const std::vector<CObject*>& GetAppliedTo() const { return m_appliedTo; }
    void ClearAppliedTo() { m_appliedTo.clear(); }

    const std::vector<EffectRecord>& Get() const { return m_records; }
    // Whether one record refers to an object in the ways that make a dependency.
    static bool RefersTo(const EffectRecord& record, const CObject* object);

private:
    // Gathers the object's statics of the layer when it has any that work where it is; true if so.
    bool collectObject(int32_t layer, CObject* object, CDataChest* scratch);
    void collectStatics(int32_t layer, CObject& object, CDataChest* scratch);
    void collectCountersAndTemporary(int32_t layer, const std::vector<CObject*>& objects);
    void collectTemporary(int32_t layer);
    void walk(int32_t index, std::vector<int32_t>& path, std::vector<bool>& done);
    // The records' indices in base order rearranged so each follows what it depends on.
    std::vector<int32_t> orderByDependencies(const std::vector<int32_t>& order) const;
    void applyStatic(const EffectRecord& record, CDataChest* scratch);
    void applyCounters(CObject& object);

    CDuel& m_duel;
    std::vector<EffectRecord> m_records;
    std::vector<CObject*> m_appliedTo;
    bool m_ranStatics = false;
};

} // namespace VOR
