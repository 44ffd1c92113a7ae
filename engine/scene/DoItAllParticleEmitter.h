// QV::DoItAllParticleEmitter, the all-in-one particle emitter: a localised effect that sits on a
// lump and spawns, moves and ages up to `capacity` particles. Flags choose the emission shape
// (circle, sphere, rectangle area or edge), one-shot or continuous emission, one or three keyed
// particle stages, an emitter timeline that varies rate and speed, acceleration, drag, spin,
// streaks, attraction to a target with an orbit radius, and particles carrying a clone of a
// lump. Its scene record is 'EMT2': a header, then the particle layout (608 bytes) or, for
// lightning emitters, the lightning layout (396 bytes). Every emitter owns one material.
//
// Emitters are stepped once a frame by the localised-effect walk on the engine clock's frame
// time, drawing from the shared random generator; they run while their lump was captured for
// drawing within the last 3600 frames. A static pool of 200 emitters serves copies made by
// lump cloning. Main thread only.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Random.h"
#include "engine/maths/Vector.h"
#include "engine/scene/LumpObject.h"

#include <cstdint>
#include <memory>

struct qvImage;
struct qvBoltNode;

enum : uint32_t {
    EMITTER_HELD = 0x4,
    EMITTER_FINISHED = 0x8,
    EMITTER_LOOP = 0x10,
    EMITTER_TIMELINE = 0x20,
    EMITTER_ATTRACT = 0x40,
    EMITTER_ATTRACT_ON = 0x80,
    EMITTER_HOLD_CHILD = 0x200,
    EMITTER_INWARD = 0x400,
    EMITTER_FLAT = 0x800,
    EMITTER_RING = 0x1000,
    EMITTER_EDGE = 0x2000,
    EMITTER_LIGHTNING = 0x4000,
    EMITTER_LUMP_PARTICLES = 0x8000,
    EMITTER_ACCELERATION = 0x10000,
    EMITTER_DRAG = 0x20000,
    EMITTER_DIRECTED = 0x40000,
    EMITTER_SPIN = 0x80000,
    EMITTER_STAGED = 0x100000,
    EMITTER_COLOUR_FADE = 0x200000,
    EMITTER_SIZE_FADE = 0x400000,
    EMITTER_STREAK = 0x800000,
    EMITTER_ALIGN_VELOCITY = 0x1000000,
    EMITTER_MATERIAL_OPTION = 0x4000000,
    EMITTER_SORTED = 0x20000000,
    EMITTER_DISABLED = 0x40000000,
    EMITTER_POOLED = 0x80000000,
};

constexpr uint32_t QV_EMITTER_DEFAULT_FLAGS = 0x601010;
constexpr uint8_t PARTICLE_DEAD = 0x2;
constexpr int QV_EMITTER_POOL_SIZE = 200;
constexpr int QV_PARTICLES_PER_BATCH = 64;
// The renderer's debug flag byte: with this bit, emitters neither capture nor draw.
constexpr uint8_t QV_DEBUG_HIDE_PARTICLES = 0x80;

struct qvParticleColour {
    float r = 0, g = 0, b = 0, a = 0;
};

struct qvParticle2Stage {
    qvParticleColour colourRate; // change per second
    float remaining = 0;         // seconds
    qvV3 spinAcceleration = {};
    float sizeRate = 0;
    float dragRate = 0;
};

namespace QV {
class Lump;
class Material;
class Model;
} // namespace QV

// The step reads and writes the fields from `position` to the current stage; they come first so
// that a particle's update touches two cache lines of its record, not all five. What only the
// spawn, spin, streaks or drawing use follows the stages.
struct qvParticle2 {
    qvV3 position = {};
    qvV3 velocity = {};
    qvV3 acceleration = {};
    qvParticleColour colour;
    float size = 0;
    float drag = 0;
    uint8_t flags = 0;
    uint8_t stage = 0;
    QV::Lump* attached = nullptr; // owned
    qvBoltNode* bolt = nullptr;   // the root bolt of a lightning particle
    qvParticle2Stage stages[3];
    qvV3 previous = {};
    qvV3 rotation = {}; // degrees about X, Y, Z
    qvV3 spin = {};     // degrees per second
    float streakLength = 0;
    qvM34 spawnMatrix = qv_M34_Identity();
};

// The lightning emitter's parameters, kept by every emitter and stored in the lightning layout.
struct qvLightningParams {
    int32_t tubeSides = 1; // 1: a flat ribbon
    int32_t maxGenerations = 3;
    float boltWidth[2] = {1.5f, 2.5f};
    float fadeFactor[2][4] = {{0.8f, 0.8f, 0.8f, 0.8f}, {0.8f, 0.8f, 0.8f, 0.8f}}; // minimum, maximum per stage
    float boltStep[2][4] = {{5, 5, 5, 5}, {5, 5, 5, 5}};
    float rootArrival = 2.5f, branchArrival = 10;
    float rootJitterA = 0.2f, rootJitterB = 0.005f, rootHoming = 20, rootHomingLimit = 0.6f;
    float branchJitterA = 0.5f, branchJitterB = 0.005f, branchHoming = 5, branchHomingLimit = 0.4f;
    float reseedIntervalA[2] = {0.01f, 0.3f};
    float reseedIntervalB[2] = {0.01f, 0.05f};
    int32_t spare1 = 6;
    int32_t branchStart[2] = {15, 85}; // percent of the parent's vertices
    int32_t rootVertexCount = 100, branchVertexCount = 20;
    float endJitter[2] = {0.1f, 3};
    float directionJitter[2] = {0.01f, 0.3f};
    float envelope[7] = {0.333f, 0.75f, 0.01f, 0.5f, 2.0f, 0.1f, 0.5f};
    int32_t spare2 = 1;
    float growFraction = 0.7f;
    float fadeTime = 2.0f;
    float rootKeepDirection[2] = {0, 0};
    float branchKeepDirection[2] = {0, 0};
};

namespace QV {

class DoItAllParticleEmitter : public LocalisedEffect {
public:
    DoItAllParticleEmitter();
    ~DoItAllParticleEmitter() override;
    DoItAllParticleEmitter(const DoItAllParticleEmitter&) = delete;
    DoItAllParticleEmitter& operator=(const DoItAllParticleEmitter&) = delete;

    // ---- lump-object slots
    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override; // 'EMT2' and the record
    Model* GetModel() override { return model; }
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override;
    // a: a qvModelDrawView, b: the captured item.
    void Draw(uintptr_t view, uintptr_t item, uintptr_t word) override;
    void SetOwner(Lump* lump) override { owner = lump; }
    // A copy for a cloned lump, with the reference the caller drops after attaching it.
    LumpObject* ShareOrClone() override
    {
        DoItAllParticleEmitter* copy = Clone();
        if (copy->poolIndex >= 0) copy->AddRef(); // the pool keeps its own
        return copy;
    }
    void Detach(Lump*) override { owner = nullptr; }
    void Attach(Lump* lump) override { owner = lump; }
    void UpdateEffect(float seconds) override { Update(seconds); }
    void ReleaseParticleResources() override { ReleaseParticles(); }

    void Initialise(uint32_t particleCapacity);
    void SetDefaults();
    void CalculateStageTimes();
    void KillAllParticles();
    void Reset();
    void Restart();
    void SetTarget(const qvV3& point);
    Lump* GetTargetLump() const;
    void Update(float ignored);
    void ReleaseParticles();
    // A copy: the next free pool emitter while any is left (its count is the pool's), else a
    // new one (its count is the caller's).
    DoItAllParticleEmitter* Clone();
    // Gives an emitter without a material the default one.
    void EnsureMaterial();
    // The record after the version: flags, names, layout. False when the stream failed.
    bool ReadParameters(qvSceneStream& stream, const char* folder);
    void WriteRecord(qvSceneWriter& writer) const;

    // The quads of the live particles for a camera (right, up axes in world space and its world
    // rotation rows), six vertices a particle of x, y, z, colour, u, v: what DrawQuads sends.
    void QuadVertices(const qvM34& camera, float* out, uint32_t first, uint32_t count) const;
    void DrawQuads(const qvM34& camera, const float viewProjection[16]);
    // Every bolt tree of the live particles as tubes; the strips drawn.
    int DrawBolts(const float viewProjection[16]);

    // ---- state, in the order the record and the copy need
    uint32_t liveCount = 0;
    float lastActive = 0;
    Lump* owner = nullptr;
    uint32_t capacity = 0;
    float accumulator = 0;
    std::unique_ptr<qvParticle2[]> particles;
    bool explicitTargetSet = false;
    qvV3 explicitTarget = {};
    uint32_t flags = QV_EMITTER_DEFAULT_FLAGS;
    Model* model = nullptr;       // one reference
    Material* material = nullptr; // one reference
    float frameTime = 0;
    float particleStep = 0;
    float orbitRadiusSq = 0;
    float attractRangeSq = 0;
    int32_t timelineStage = 0;
    float emissionExtent[2] = {0, 0};
    qvV3 directionAngles[2] = {{0, 0, 0}, {360, 360, 360}};
    float spare[2] = {0, 0};
    float timelineLife[2] = {5, 10};
    float timelineStageEnd[4] = {10, 90, 10, 90}; // stage-1 min, stage-2 min, stage-1 max, stage-2 max
    qvV3 accelerationRange[2] = {};
    float emissionKeys[4][4] = {}; // [key][speed min, speed max, rate min, rate max]
    const qvV3* inheritedVelocity = nullptr;
    float attractStrength[4] = {};
    float orbitRadius[4] = {};
    float attractRange[4] = {};
    float attractScale = 1.0f;
    float timelineDuration[3] = {};
    float timelineRate[4][3] = {}; // [parameter][stage]
    float timelineCurrent[4] = {};
    float particleLife[2] = {1, 3};
    float particleStageEnd[4] = {10, 90, 10, 90};
    qvV3 spinKeys[2][4] = {};          // [min, max][key], turns per second
    float sizeKeys[2][4] = {};         // [min, max][key]
    qvParticleColour colourKeys[2][4]; // [A, B][key]
    float dragKeys[2][4] = {};
    float streakLength = 0.01f;
    float quadHeight = 1.0f;
    float childHoldStage = 0;
    qvLightningParams lightning;
    float currentFadeFactor = 0.8f, currentWidthFactor = 1.0f;
    qvBoltNode* boltList = nullptr; // every node this emitter made; freed with it
    int32_t blendMode = 1;          // of the material's first slot, as read
    int32_t poolIndex = -1;
    // Where the emitter's random draws come from while it steps: the active record when null.
    // A system that needs its particles the same in every run gives its emitters a record of its
    // own (it must outlive them); a clone draws from its original's.
    qvRandomGenerator* randomSource = nullptr;

private:
    void Step(Lump* lump);
    void Emit();
    void SpawnParticle(qvParticle2& p);
    void UpdateParticles();
    // What one particle step reads of the emitter, copied once a step.
    struct ParticleStepValues {
        uint32_t flags = 0;
        float frameTime = 0;
        bool attracting = false;
        qvV3 target = {};
        float attractRangeSq = 0, attractScale = 0, attractStrength = 0, orbitRadiusSq = 0, orbitRadius = 0;
    };
    // One particle's step; the time it advanced.
    float UpdateParticle(qvParticle2& p, const ParticleStepValues& c);
    void UpdateTimeline();
    void ReplaceMaterial(const char* name, qvImage* image, int32_t blend);
    void CopyParameters(const DoItAllParticleEmitter& s);
};

} // namespace QV

// ---- the pool, the lump hook, placement ------------------------------------------------------

void qv_DoItAllParticleEmitter_CreatePool();
void qv_DoItAllParticleEmitter_FreePools();
int qv_DoItAllParticleEmitter_PoolTaken();
QV::DoItAllParticleEmitter* qv_DoItAllParticleEmitter_PoolSlot(int index);
// The lump destructor's step: the emitters on the lump and down its first-child chain give up
// their particles, and pooled ones go back to the pool.
void qv_Lump_ReleaseDoItAllEmitters(QV::Lump* lump);
// Places the owner lump so that its world position is the point (ancestors' rotations ignored);
// nothing for a lump without a parent. Returns 0.
int qv_ParticleEffect_SetWorldPosition(QV::DoItAllParticleEmitter* emitter, const qvV3& point);

// A new emitter (on the effect chain, defaults, default material) of the capacity.
QV::DoItAllParticleEmitter* qv_DoItAllParticleEmitter_Create(uint32_t capacity);
// The 'EMT2' reader of the save-tag table: the record after the tag. A version other than
// 0x100, a name length that is negative or runs past the record, or a short record fails with
// error 30 and nothing kept.
QV::LumpObject* qv_DoItAllParticleEmitter_Read(qvSceneStream& stream, const char* folder, QV::Lump* lump,
                                               uint32_t tag, uint32_t version);

// The renderer's debug flag byte (QV_DEBUG_HIDE_PARTICLES) and the count of drawn particles.
void qv_Render_SetDebugFlags(uint8_t flags);
uint8_t qv_Render_DebugFlags();
uint32_t qv_Render_ParticlesDrawn();
void qv_Render_ResetParticlesDrawn();

// A particle colour packed 0xAARRGGBB, each channel clamped to 0..1 first.
uint32_t qv_Particle_PackColour(const qvParticleColour& c);
