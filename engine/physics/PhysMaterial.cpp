/*
 * Keeps one global table of surface materials, addressed by slot number, and answers what
 * friction, restitution and roughness two touching materials have together. Built-in descriptions
 * are packed into heap records when the defaults are created; further materials take the first
 * free slot. A pair query looks for an override set for that ordered pair and otherwise mixes the
 * two records. The slots own the records while the name map only points at them, so removal has to
 * clear the name and the overrides along with the slot.
 */
#include "engine/physics/PhysMaterial.h"

#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <cmath>
#include <map>

namespace {

struct Builtin {
    qvSurfaceMaterialDesc desc; // desc.name is the name-map key
    const char* lookupName;     // the name qv_PhysMaterial_FromName knows
};

// The built-in list; material n takes slot n. Row 28's map key and lookup name differ, and
// files rely on both spellings.
const Builtin kBuiltins[QV_PHYS_BUILTIN_MATERIALS] = {
    {{1000.0f, 0.3f, 0.3f, 0.0f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.5f, 0.0f}, {0, 0}, 1, "DEFAULT"}, "DEFAULT"},
    {{600.0f, 0.58f, 0.46f, 0.45f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.5f, 0.0f}, {0, 0}, 2, "SOFT_WOOD"}, "SOFT_WOOD"},
    {{600.0f, 0.5f, 0.42f, 0.45f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.5f, 0.0f}, {0, 0}, 3, "PAINTED_SOFT_WOOD"}, "PAINTED_SOFT_WOOD"},
    {{720.0f, 0.55f, 0.5f, 0.46f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.5f, 0.0f}, {0, 0}, 4, "HARD_WOOD"}, "HARD_WOOD"},
    {{700.0f, 0.38f, 0.29f, 0.14f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.2f, 0.0f}, {0, 0}, 5, "CARPETED_FLOOR"}, "CARPETED_FLOOR"},
    {{800.0f, 0.5f, 0.5f, 0.0f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, {0, 0}, 6, "PLANT"}, "PLANT"},
    {{900.0f, 0.5f, 0.5f, -1.0f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, {0, 0}, 7, "FLESH"}, "FLESH"},
    {{1000.0f, 0.63f, 0.58f, 0.5f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.1f, 0.0f}, {0, 0}, 8, "RUBBER"}, "RUBBER"},
    {{300.0f, 0.42f, 0.42f, 0.0f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.05f, 0.0f}, {0, 0}, 9, "TEXTILE_LOOSE"}, "TEXTILE_LOOSE"},
    {{300.0f, 0.25f, 0.25f, 0.71f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.05f, 0.0f}, {0, 0}, 10, "TEXTILE_TAUT"}, "TEXTILE_TAUT"},
    {{1500.0f, 0.25f, 0.21f, 0.77f, 0, 0, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f}, {0, 0}, 14, "CARBON_FIBRE"}, "CARBON_FIBRE"},
    {{950.0f, 0.25f, 0.21f, 0.63f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.5f, 0.8f}, {0, 0}, 16, "PLASTIC"}, "PLASTIC"},
    {{2500.0f, 0.33f, 0.33f, 0.89f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.1f, 1.0f}, {0, 0}, 17, "GLASS"}, "GLASS"},
    {{1650.0f, 0.33f, 0.33f, 0.77f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.9f, 0.0f}, {0, 0}, 19, "BRICKS"}, "BRICKS"},
    {{2300.0f, 0.33f, 0.33f, 0.77f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.9f, 0.0f}, {0, 0}, 20, "SMOOTH_CONCRETE"}, "SMOOTH_CONCRETE"},
    {{2300.0f, 0.67f, 0.5f, 0.77f, 0, 0, {0.005f, 0.02f, 80.0f}, {0.9f, 0.0f}, {0, 0}, 21, "ROUGH_CONCRETE"}, "ROUGH_CONCRETE"},
    {{3750.0f, 0.67f, 0.5f, 0.89f, 0, 0, {0.02f, 0.05f, 100.0f}, {0.9f, 0.0f}, {0, 0}, 22, "STONE"}, "STONE"},
    {{1000.0f, 0.0f, 0.0f, 0.0f, 0, 3, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, {0, 0}, 23, "WATER"}, "WATER"},
    {{750.0f, 0.0f, 0.0f, 0.0f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, {0, 0}, 24, "OIL"}, "OIL"},
    {{750.0f, 0.0f, 0.0f, 0.5f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, {0, 0}, 26, "GREASE"}, "GREASE"},
    {{1000.0f, 0.3f, 0.3f, 0.0f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.8f, 0.0f}, {0, 0}, 40, "STAIRS"}, "STAIRS"},
    {{1000.0f, 0.3f, 0.3f, 0.0f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.5f, 0.0f}, {0, 0}, 41, "STICKY"}, "STICKY"},
    {{1000.0f, 0.3f, 0.3f, 0.0f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.2f, 0.0f}, {0, 0}, 38, "ASTROTURF"}, "ASTROTURF"},
    {{2000.0f, 0.92f, 0.92f, 0.14f, 0, 0, {0.1f, 0.5f, 100.0f}, {0.2f, 0.0f}, {0, 0}, 36, "LONG_GRASS"}, "LONG_GRASS"},
    {{2000.0f, 0.92f, 0.92f, 0.0f, 0, 0, {0.03f, 2.0f, 100.0f}, {0.2f, 0.0f}, {0, 0}, 34, "SOFT_MUD"}, "SOFT_MUD"},
    {{1000.0f, 0.3f, 0.3f, 0.0f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.8f, 0.0f}, {0, 0}, 39, "SOFT_TARMAC"}, "SOFT_TARMAC"},
    {{19000.0f, 0.21f, 0.21f, 0.14f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.7f, 0.0f}, {0, 0}, 11, "GOLD"}, "GOLD"},
    {{7700.0f, 0.25f, 0.25f, 0.32f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.8f, 0.0f}, {0, 0}, 12, "STEEL"}, "STEEL"},
    {{2000.0f, 0.25f, 0.21f, 0.55f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.2f, 0.5f}, {0, 0}, 15, "FIBRE_GLASS"}, "FIBER_GLASS"},
    {{1200.0f, 0.63f, 0.25f, 0.25f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.2f, 0.0f}, {0, 0}, 18, "PERSPEX"}, "PERSPEX"},
    {{2700.0f, 0.29f, 0.29f, 0.24f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.4f, 0.0f}, {0, 0}, 13, "ALUMINIUM"}, "ALUMINIUM"},
    {{750.0f, 0.5f, 0.25f, 0.0f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.5f, 2.0f}, {0, 0}, 27, "GOOP"}, "GOOP"},
    {{2100.0f, 0.77f, 0.71f, 0.58f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.8f, 0.0f}, {0, 0}, 28, "ROAD_TARMAC"}, "ROAD_TARMAC"},
    {{2100.0f, 0.84f, 0.79f, 0.67f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.8f, 0.0f}, {0, 0}, 29, "RACE_TARMAC"}, "RACE_TARMAC"},
    {{3750.0f, 0.25f, 0.17f, 0.0f, 0, 0, {0.05f, 1.0f, 50.0f}, {0.6f, 0.0f}, {0, 0}, 30, "SAND"}, "SAND"},
    {{3750.0f, 0.89f, 0.67f, 0.5f, 0, 0, {0.2f, 1.0f, 100.0f}, {0.9f, 0.0f}, {0, 0}, 31, "ROCK"}, "ROCK"},
    {{3000.0f, 0.58f, 0.58f, 0.14f, 0, 0, {0.05f, 0.5f, 100.0f}, {0.8f, 0.0f}, {0, 0}, 32, "DIRT_TRACK"}, "DIRT_TRACK"},
    {{2500.0f, 0.25f, 0.25f, 0.1f, 0, 0, {0.03f, 2.0f, 100.0f}, {0.8f, 0.0f}, {0, 0}, 33, "MUD"}, "MUD"},
    {{2000.0f, 0.83f, 0.83f, 0.24f, 0, 0, {0.05f, 0.5f, 100.0f}, {0.7f, 0.0f}, {0, 0}, 35, "SHORT_GRASS"}, "SHORT_GRASS"},
    {{3000.0f, 1.0f, 1.0f, 0.0f, 0, 0, {0.05f, 0.02f, 20.0f}, {0.9f, 0.0f}, {0, 0}, 37, "GRAVEL_TRAP"}, "GRAVEL_TRAP"},
    {{950.0f, 0.0f, 0.0f, 0.5f, 0, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f}, {0, 0}, 25, "ICE"}, "ICE"},
};

// An entry in overrides is 0 for no override, or else the index in overrideRecords plus one. As
// the entry is a byte, at most 255 overrides can exist at once. The name map is created on first
// use.
struct Table {
    qvSurfaceMaterial* slots[QV_PHYS_MATERIAL_SLOTS] = {};
    int builtinNumbers[QV_PHYS_BUILTIN_MATERIALS] = {};
    std::map<std::string, qvSurfaceMaterial*>* names = nullptr;
    uint8_t overrides[QV_PHYS_MATERIAL_SLOTS][QV_PHYS_MATERIAL_SLOTS] = {};
    qvSurfaceMaterial* overrideRecords[QV_PHYS_MATERIAL_SLOTS * QV_PHYS_MATERIAL_SLOTS] = {}; // by entry - 1
};

Table g_table;

bool Valid(int n) { return n >= 0 && n < QV_PHYS_MATERIAL_SLOTS; }

// Never fails: a bad number or an empty slot yields a shared default record, so the mixing
// functions need no null checks.
const qvSurfaceMaterial& Record(int n)
{
    static const qvSurfaceMaterial kNone{};
    return Valid(n) && g_table.slots[n] ? *g_table.slots[n] : kNone;
}

// Accepts null. Once the memory system reports shutdown, the record is no longer handed back to
// it.
void FreeRecord(qvSurfaceMaterial* record)
{
    if (record && qv_Mem_State() != QV_MEM_STATE_SHUTDOWN) qv_Mem_Free(record);
}

// A record doesn't know its name, so the map is searched by pointer. One match is enough, since
// Add enters a record under one name at most; a record whose name was already taken isn't in the
// map, and nothing happens.
void EraseName(const qvSurfaceMaterial* record)
{
    if (!g_table.names) return;
    for (auto it = g_table.names->begin(); it != g_table.names->end(); ++it) {
        if (it->second == record) {
            g_table.names->erase(it);
            return;
        }
    }
}

float Sqrt(float x) { return std::sqrt(x); }

} // namespace

// An index out of range gives the first entry, DEFAULT.
const qvSurfaceMaterialDesc& qv_PhysMaterial_Builtin(int index)
{
    return kBuiltins[index >= 0 && index < QV_PHYS_BUILTIN_MATERIALS ? index : 0].desc;
}

// Gives an index into the built-in list, not a slot number; qv_PhysMaterial_BuiltinNumber turns
// one into the other. An unknown name gives 0, the same as DEFAULT. It matches the lookup
// spelling, so FIBER_GLASS gives 28 but FIBRE_GLASS gives 0.
int qv_PhysMaterial_FromName(const std::string& name)
{
    for (int i = 0; i < QV_PHYS_BUILTIN_MATERIALS; ++i)
        if (name == kBuiltins[i].lookupName) return i;
    return 0;
}

// Copies the plain values only. The name is left to Add, and the record's call-backs, tyre block
// and second extension are not touched.
void qv_PhysMaterial_Pack(const qvSurfaceMaterialDesc& d, qvSurfaceMaterial& out)
{
    out.density = d.density;
    out.staticFriction = d.staticFriction;
    out.slidingFriction = d.slidingFriction;
    out.restitution = d.restitution;
    // Cut to eight bits here and in the next line, so a value of 256 would be stored as 0.
    out.unclampedRestitution = uint8_t(d.unclampedRestitution);
    out.surfaceFlags = uint8_t(d.surfaceFlags);
    for (int i = 0; i < 3; ++i) out.roughness[i] = d.roughness[i];
    out.factor[0] = d.factor[0];
    out.factor[1] = d.factor[1];
    out.value[0] = d.value[0];
    out.value[1] = d.value[1];
    out.id = d.id;
}

// The reverse of Pack, except that the name is not filled in. An unknown number also answers 0 and
// describes the default record.
int qv_PhysMaterial_Describe(int number, qvSurfaceMaterialDesc& d)
{
    const qvSurfaceMaterial& r = Record(number);
    d = qvSurfaceMaterialDesc{};
    d.density = r.density;
    d.staticFriction = r.staticFriction;
    d.slidingFriction = r.slidingFriction;
    d.restitution = r.restitution;
    d.unclampedRestitution = r.unclampedRestitution;
    d.surfaceFlags = r.surfaceFlags;
    for (int i = 0; i < 3; ++i) d.roughness[i] = r.roughness[i];
    d.factor[0] = r.factor[0];
    d.factor[1] = r.factor[1];
    d.value[0] = r.value[0];
    d.value[1] = r.value[1];
    d.id = r.id;
    return 0;
}

// Answers 0 when the table is full or memory runs out, which is also the number of the first slot,
// so the answer alone doesn't show a failure. Slots freed by Remove are used again, and an old
// number may come to mean another material.
int qv_PhysMaterial_Add(const qvSurfaceMaterialDesc& desc)
{
    int slot = 0;
    while (slot < QV_PHYS_MATERIAL_SLOTS && g_table.slots[slot]) ++slot;
    if (slot == QV_PHYS_MATERIAL_SLOTS) return 0;
    auto* record = static_cast<qvSurfaceMaterial*>(qv_Mem_Alloc(sizeof(qvSurfaceMaterial), QV_MEM_ZERO));
    if (!record) return 0;
    // The allocator returns bare memory, so the object is constructed in place before Pack writes
    // to it.
    new (record) qvSurfaceMaterial;
    qv_PhysMaterial_Pack(desc, *record);
    g_table.slots[slot] = record;
    if (desc.name) {
        if (!g_table.names) g_table.names = new std::map<std::string, qvSurfaceMaterial*>;
        g_table.names->emplace(desc.name, record); // a name already present stays with its first record
    }
    return slot;
}

// Fills builtinNumbers, the link from list index to slot number. On an empty table the two are
// equal; if materials were added first, the built-ins take whatever slots are free.
void qv_PhysMaterial_CreateDefaults()
{
    if (!g_table.names) g_table.names = new std::map<std::string, qvSurfaceMaterial*>;
    for (int i = 0; i < QV_PHYS_BUILTIN_MATERIALS; ++i) {
        // Made again, the built-ins already in the table stay where they are: a second call adds
        // no copies (which would fill the table and leave later built-ins without a number).
        if (const qvSurfaceMaterial* known = qv_PhysMaterial_ByName(kBuiltins[i].desc.name)) {
            // Records don't hold their slot number, so it is found by comparing pointers.
            int held = 0;
            while (held < QV_PHYS_MATERIAL_SLOTS && g_table.slots[held] != known) ++held;
            if (held < QV_PHYS_MATERIAL_SLOTS) {
                g_table.builtinNumbers[i] = held;
                continue;
            }
        }
        int slot = 0;
        while (slot < QV_PHYS_MATERIAL_SLOTS && g_table.slots[slot]) ++slot;
        // A full table records 0 for the material, as Add's answer says.
        g_table.builtinNumbers[i] = slot < QV_PHYS_MATERIAL_SLOTS ? qv_PhysMaterial_Add(kBuiltins[i].desc) : 0;
    }
}

// Does nothing for a bad number or an empty slot, so repeated calls do no harm. Pointers obtained
// earlier from Get or ByName are dead afterwards.
void qv_PhysMaterial_Remove(int number)
{
    if (!Valid(number) || !g_table.slots[number]) return;
    // The name goes first, while the slot still holds the pointer to search for; otherwise the map
    // would keep pointing at a freed record.
    EraseName(g_table.slots[number]);
    FreeRecord(g_table.slots[number]);
    g_table.slots[number] = nullptr;
    // Overrides are stored by ordered pair, so both the row and the column of this number are
    // cleared. A material that takes the slot later would otherwise inherit them.
    for (int i = 0; i < QV_PHYS_MATERIAL_SLOTS; ++i) {
        qv_PhysMaterial_RemovePairOverride(number, i);
        qv_PhysMaterial_RemovePairOverride(i, number);
    }
}

void qv_PhysMaterial_RemoveAll()
{
    // Several entries may hold the same number, for instance 0; the repeats find an empty slot and
    // do nothing.
    for (int i = 0; i < QV_PHYS_BUILTIN_MATERIALS; ++i) qv_PhysMaterial_Remove(g_table.builtinNumbers[i]);
    // Materials added beyond the built-in list go as well, so a later start begins empty.
    for (int n = 0; n < QV_PHYS_MATERIAL_SLOTS; ++n) qv_PhysMaterial_Remove(n);
    delete g_table.names;
    g_table.names = nullptr;
    // Numbers left from the old table would otherwise point at whatever fills those slots next.
    for (int& n : g_table.builtinNumbers) n = 0;
}

const qvSurfaceMaterial* qv_PhysMaterial_Get(int number) { return Valid(number) ? g_table.slots[number] : nullptr; }

// Replaces all three settings together, so a null clears the one it is passed for. They last until
// the material is removed.
int qv_PhysMaterial_SetImpactReports(int number, void (*first)(const qvDynImpact&), void (*second)(const qvDynImpact&),
                                     qvIDynEventHandler* handler)
{
    qvSurfaceMaterial* r = Valid(number) ? g_table.slots[number] : nullptr;
    if (!r) return qv_Fail(QV_ERR_INVALID_PARAM);
    r->impact[0] = first;
    r->impact[1] = second;
    r->eventHandler = handler;
    return QV_OK;
}

// Searches the names given to Add, including materials outside the built-in list. For built-ins
// that is the map key, so FIBRE_GLASS is found here and FIBER_GLASS is not, the opposite of
// FromName.
const qvSurfaceMaterial* qv_PhysMaterial_ByName(const std::string& name)
{
    if (!g_table.names) return nullptr;
    auto it = g_table.names->find(name);
    return it == g_table.names->end() ? nullptr : it->second;
}

int qv_PhysMaterial_BuiltinNumber(int index)
{
    return index >= 0 && index < QV_PHYS_BUILTIN_MATERIALS ? g_table.builtinNumbers[index] : 0;
}

// The order matters: an override for (a, b) is not found when asking for (b, a).
const qvSurfaceMaterial* qv_PhysMaterial_PairOverride(int a, int b)
{
    if (!Valid(a) || !Valid(b) || !g_table.overrides[a][b]) return nullptr;
    return g_table.overrideRecords[g_table.overrides[a][b] - 1];
}

// Copies the values into a record of its own, for this order of the pair only; a caller that wants
// both orders must set both. 224 means a bad number, no free entry or no memory.
int qv_PhysMaterial_SetPairOverride(int a, int b, const qvSurfaceMaterial& values)
{
    if (!Valid(a) || !Valid(b)) return 224;
    // The old override goes first, which also frees its entry for use below. If the allocation
    // then fails, the pair is left with no override and falls back to mixing.
    qv_PhysMaterial_RemovePairOverride(a, b);
    // Stops at 255 because the entry is stored as i + 1 in a byte, where 0 means none.
    for (int i = 0; i < 255; ++i) {
        if (g_table.overrideRecords[i]) continue;
        auto* record = static_cast<qvSurfaceMaterial*>(qv_Mem_Alloc(sizeof(qvSurfaceMaterial), QV_MEM_ZERO));
        if (!record) return 224;
        *new (record) qvSurfaceMaterial = values;
        g_table.overrideRecords[i] = record;
        g_table.overrides[a][b] = uint8_t(i + 1);
        return 0;
    }
    return 224;
}

int qv_PhysMaterial_RemovePairOverride(int a, int b)
{
    if (!Valid(a) || !Valid(b) || !g_table.overrides[a][b]) return 224;
    // A reference to the table entry, so setting it to null below makes that entry free for the
    // next override.
    qvSurfaceMaterial*& record = g_table.overrideRecords[g_table.overrides[a][b] - 1];
    FreeRecord(record);
    record = nullptr;
    g_table.overrides[a][b] = 0;
    return 0;
}

// Geometric mean: friction 1.0 against 0.25 gives 0.5, and a material with zero friction makes the
// pair frictionless whatever the other is.
float qv_PhysMaterial_StaticFrictionOf(const qvSurfaceMaterial& a, const qvSurfaceMaterial& b)
{
    return Sqrt(a.staticFriction * b.staticFriction);
}

float qv_PhysMaterial_SlidingFrictionOf(const qvSurfaceMaterial& a, const qvSurfaceMaterial& b)
{
    return Sqrt(a.slidingFriction * b.slidingFriction);
}

float qv_PhysMaterial_RestitutionOf(const qvSurfaceMaterial& a, const qvSurfaceMaterial& b)
{
    float r = float((a.restitution + b.restitution) * 0.5f);
    // Written this way round to catch NaN as well as negative averages. FLESH at -1 against GLASS
    // at 0.89 averages -0.055 and becomes 0.
    if (!(r > 0)) r = 0;
    // One material flagged as unclamped is enough to lift the cap for the pair. Without the flag,
    // 1.6 and 0.8 average 1.2 and are cut to 1.
    if (!a.unclampedRestitution && !b.unclampedRestitution && r > 1) r = 1;
    return r;
}

float qv_PhysMaterial_PairStaticFriction(int a, int b)
{
    if (const qvSurfaceMaterial* o = qv_PhysMaterial_PairOverride(a, b)) return o->staticFriction;
    return qv_PhysMaterial_StaticFrictionOf(Record(a), Record(b));
}

float qv_PhysMaterial_PairSlidingFriction(int a, int b)
{
    if (const qvSurfaceMaterial* o = qv_PhysMaterial_PairOverride(a, b)) return o->slidingFriction;
    return qv_PhysMaterial_SlidingFrictionOf(Record(a), Record(b));
}

float qv_PhysMaterial_PairRestitution(int a, int b)
{
    // The override's value is returned as stored, without the limits that RestitutionOf applies.
    if (const qvSurfaceMaterial* o = qv_PhysMaterial_PairOverride(a, b)) return o->restitution;
    return qv_PhysMaterial_RestitutionOf(Record(a), Record(b));
}

// When neither surface is rough only out[0] is written, so callers must check it before reading
// the other two.
int qv_PhysMaterial_PairRoughness(int a, int b, float out[3])
{
    if (const qvSurfaceMaterial* o = qv_PhysMaterial_PairOverride(a, b)) {
        for (int i = 0; i < 3; ++i) out[i] = o->roughness[i];
        return 0;
    }
    const qvSurfaceMaterial &ma = Record(a), &mb = Record(b);
    const float sum = ma.roughness[0] + mb.roughness[0];
    if (!(sum > 0)) {
        out[0] = 0;
        return 0;
    }
    out[0] = sum;
    // The first values add up and the others are averaged: ROUGH_CONCRETE with STONE gives 0.025,
    // 0.035 and 90.
    if (ma.roughness[0] != 0 && mb.roughness[0] != 0) {
        out[1] = (ma.roughness[1] + mb.roughness[1]) * 0.5f;
        out[2] = (ma.roughness[2] + mb.roughness[2]) * 0.5f;
    } else {
        // With one rough surface its own figures are used, since averaging with the smooth one's
        // zeros would halve them. STONE against GLASS keeps 0.05 and 100.
        const qvSurfaceMaterial& m = ma.roughness[0] != 0 ? ma : mb;
        out[1] = m.roughness[1];
        out[2] = m.roughness[2];
    }
    return 0;
}

void qv_PhysMaterial_PairValues(int a, int b, int32_t out[2])
{
    if (const qvSurfaceMaterial* o = qv_PhysMaterial_PairOverride(a, b)) {
        // An override holds the values for both sides in one record: the first for a, the second
        // for b.
        out[0] = o->value[0];
        out[1] = o->value[1];
        return;
    }
    // Without an override each material supplies its own first value; value[1] of a plain material
    // is not used here.
    out[0] = Record(a).value[0];
    out[1] = Record(b).value[0];
}

// Null until qv_PhysMaterial_MakeTyreProperties has made the block for this material.
TyreSurfaceProperties* qv_PhysMaterial_TyreProperties(int number) { return Valid(number) && g_table.slots[number] ? g_table.slots[number]->tyre : nullptr; }

void* qv_PhysMaterial_SecondExtension(int number)
{
    return Valid(number) && g_table.slots[number] ? g_table.slots[number]->secondExtension : nullptr;
}

// Stores the pointer only, and a previous one is overwritten without being released, so the caller
// has to look after what it points to.
int qv_PhysMaterial_SetSecondExtension(int number, void* extension)
{
    qvSurfaceMaterial* r = Valid(number) ? g_table.slots[number] : nullptr;
    if (!r) return qv_Fail(QV_ERR_INVALID_PARAM);
    r->secondExtension = extension;
    return QV_OK;
}

// Makes the block once: later calls return the first one even if they ask for another size. If the
// allocation fails the pointer stays null, and the next call tries again. A size of 0 is raised to
// 1.
TyreSurfaceProperties* qv_PhysMaterial_MakeTyreProperties(int number, size_t bytes)
{
    if (!Valid(number) || !g_table.slots[number]) return nullptr;
    qvSurfaceMaterial* record = g_table.slots[number];
    if (!record->tyre)
        record->tyre = static_cast<TyreSurfaceProperties*>(qv_Mem_Alloc(bytes ? bytes : 1, QV_MEM_ZERO | QV_MEM_OWNER, record));
    return record->tyre;
}
