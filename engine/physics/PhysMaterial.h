// Surface materials: up to 64 numbered materials, of which the first 41 are built in at dynamics
// start-up in a fixed order (material n of the built-in list takes slot n), and the rules that
// combine two materials of a contact into its friction, restitution and roughness. Render
// materials and bodies name a material by number; names map to numbers exactly as written. The
// table is engine-wide and used from the main thread (the physics frame only reads it).
#pragma once

#include <cstdint>
#include <string>

constexpr int QV_PHYS_MATERIAL_SLOTS = 64;
constexpr int QV_PHYS_BUILTIN_MATERIALS = 41;

struct TyreSurfaceProperties;

struct qvDynImpact;
class qvIDynEventHandler;

struct qvSurfaceMaterial {
    float density = 0;
    float staticFriction = 0; // a body that was resting when the tick began
    float slidingFriction = 0;
    float restitution = 0;
    uint8_t unclampedRestitution = 0; // lets a pair's restitution exceed 1
    uint8_t surfaceFlags = 0;         // the face collectors' filter bits
    float roughness[3] = {};          // bump size, bump spacing, carried
    float factor[2] = {};
    int32_t value[2] = {};
    uint16_t id = 0;
    TyreSurfaceProperties* tyre = nullptr; // made on demand, freed with the record
    void* secondExtension = nullptr;
    // The dynamics' impact reports: a material's own uses the first; a pair override calls both.
    void (*impact[2])(const qvDynImpact& impact) = {};
    qvIDynEventHandler* eventHandler = nullptr; // faces of this material raise events (not owned)
};

struct qvSurfaceMaterialDesc {
    float density = 0;
    float staticFriction = 0;
    float slidingFriction = 0;
    float restitution = 0;
    uint32_t unclampedRestitution = 0;
    uint32_t surfaceFlags = 0;
    float roughness[3] = {};
    float factor[2] = {};
    int32_t value[2] = {};
    uint16_t id = 0;
    const char* name = nullptr;
};

// Built-in material numbers used by the physics core and tests.
enum : int {
    QV_MATERIAL_DEFAULT = 0,
    QV_MATERIAL_PLANT = 5,
    QV_MATERIAL_FLESH = 6,
    QV_MATERIAL_RUBBER = 7,
    QV_MATERIAL_GLASS = 12,
    QV_MATERIAL_STONE = 16,
    QV_MATERIAL_STEEL = 27,
    QV_MATERIAL_ROAD_TARMAC = 32,
    QV_MATERIAL_SAND = 34,
    QV_MATERIAL_ROCK = 35,
    QV_MATERIAL_ICE = 40,
};

// The built-in descriptions in list order (name = the name the lookup by name knows).
const qvSurfaceMaterialDesc& qv_PhysMaterial_Builtin(int index);

// The number of the first built-in name equal to name (case-sensitive), else 0.
int qv_PhysMaterial_FromName(const std::string& name);
void qv_PhysMaterial_CreateDefaults();
// The lowest free slot with a record made from desc (name entered when absent), or 0 when the
// 64 slots are taken.
int qv_PhysMaterial_Add(const qvSurfaceMaterialDesc& desc);
void qv_PhysMaterial_Remove(int number);
void qv_PhysMaterial_RemoveAll();
// The record of a number, null for a free or invalid slot; the record of a name in the map.
const qvSurfaceMaterial* qv_PhysMaterial_Get(int number);
// The dynamics' reports on a material: its impact call-backs and its faces' event handler. 0, or
// 30 for a number without a record.
int qv_PhysMaterial_SetImpactReports(int number, void (*first)(const qvDynImpact&), void (*second)(const qvDynImpact&),
                                     qvIDynEventHandler* handler);
const qvSurfaceMaterial* qv_PhysMaterial_ByName(const std::string& name);
int qv_PhysMaterial_BuiltinNumber(int index); // 0 when its add found no slot

// Pair overrides: null or the record whose values replace the rules for (a, b). Nothing in this
// system makes one; SetPairOverride exists for the dynamics layer and tests.
const qvSurfaceMaterial* qv_PhysMaterial_PairOverride(int a, int b);
int qv_PhysMaterial_SetPairOverride(int a, int b, const qvSurfaceMaterial& values);
int qv_PhysMaterial_RemovePairOverride(int a, int b); // 0, or 224 when the pair has none

float qv_PhysMaterial_PairStaticFriction(int a, int b);
float qv_PhysMaterial_PairSlidingFriction(int a, int b);
float qv_PhysMaterial_PairRestitution(int a, int b);
int qv_PhysMaterial_PairRoughness(int a, int b, float out[3]);
void qv_PhysMaterial_PairValues(int a, int b, int32_t out[2]);
// The same rules on two records.
float qv_PhysMaterial_StaticFrictionOf(const qvSurfaceMaterial& a, const qvSurfaceMaterial& b);
float qv_PhysMaterial_SlidingFrictionOf(const qvSurfaceMaterial& a, const qvSurfaceMaterial& b);
float qv_PhysMaterial_RestitutionOf(const qvSurfaceMaterial& a, const qvSurfaceMaterial& b);

int qv_PhysMaterial_Describe(int number, qvSurfaceMaterialDesc& out);
void qv_PhysMaterial_Pack(const qvSurfaceMaterialDesc& desc, qvSurfaceMaterial& out);
TyreSurfaceProperties* qv_PhysMaterial_TyreProperties(int number);
void* qv_PhysMaterial_SecondExtension(int number);
int qv_PhysMaterial_SetSecondExtension(int number, void* extension); // 0, or 30 for no material
// Allocates the tyre block attached to the record (bytes given by the tyre model's owner).
TyreSurfaceProperties* qv_PhysMaterial_MakeTyreProperties(int number, size_t bytes);
