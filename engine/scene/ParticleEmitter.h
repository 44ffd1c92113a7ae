// QV::ParticleEmitter, the layered emitter of scene files ('EMIT'): simple particles sprayed from
// a spawn shape (point, rectangle, ring, point set, path), pushed by acceleration, an attractor
// and drag, blended from a start colour to an end colour, and drawn as camera-facing quads or
// velocity streaks through two material layers ("Layer_0", "Layer_1"): a particle moves to
// layer 1 once its age passes layer 0's switch age. Particles come from one engine pool in
// blocks of 512 and go back to one global free list, so nothing is allocated per particle in
// steady state; each emitter holds at most `maxParticles` live ones. A stopped emitter whose
// particles are all gone destroys its lump unless its flags keep it; the lump goes after the
// frame's effect walk, not inside it. Records of versions 0x100 to 0x109 are read; 0x109 is
// written. Main thread only.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Random.h"
#include "engine/maths/Shape.h"
#include "engine/maths/Vector.h"
#include "engine/scene/LumpObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV {
class Lump;
class Material;
class Model;
} // namespace QV

struct qvModelDrawView;

struct qvLayerParticle {
    qvV3 position = {};
    qvLayerParticle* next = nullptr;
    qvV3 velocity = {};
    float age = 0;
    float random = 0;
    uint16_t serial = 0;
    int16_t delta[4] = {}; // end - start: red, green, blue, alpha
    uint32_t colour = 0;   // the start colour
    float spin = 0;        // degrees
    // Model particles: the turn's phase in [0, 1] and the axis, whose squared length is the rate.
    float phase = 0;
    qvV3 axis = {};
};

struct qvEmitterLayer {
    QV::Material* material = nullptr; // one reference
    float switchAge = 1.0f;
    qvLayerParticle* particles = nullptr;
    uint32_t count = 0;
};

enum : uint32_t {
    PEMIT_CREATED = 0x1,
    PEMIT_ACCELERATION = 0x2,
    PEMIT_TIMED = 0x4,
    PEMIT_CONE = 0x8,
    PEMIT_ATTRACTOR = 0x10,
    PEMIT_MAX_SPEED = 0x20,
    PEMIT_FADE_IN = 0x40,
    PEMIT_DRAG = 0x80,
    PEMIT_CONTAIN = 0x100,
    PEMIT_WORLD_DIRECTIONS = 0x200,
    PEMIT_CLOSED_PATH = 0x400,
    PEMIT_LINEAR_BLEND = 0x800,
    PEMIT_KEEP = 0x1000,
    PEMIT_FIXED_FRAME = 0x2000,
    PEMIT_REPLAY_MADE = 0x4000,
    PEMIT_SPIN = 0x8000,
    PEMIT_RANDOM_SPIN = 0x10000,
    PEMIT_BURST = 0x20000,
    PEMIT_CAMERA_ROWS = 0x40000,
    PEMIT_LOCAL_SPACE = 0x80000,
    PEMIT_DETACH_WHEN_DONE = 0x8000000,
    PEMIT_LEAVE_CHAIN_WHEN_DONE = 0x10000000,
    PEMIT_FRAME_VALID = 0x20000000,
    PEMIT_STOPPED = 0x40000000,
    PEMIT_ACTIVE = 0x80000000,
};

// The drag series' step: (1 + g)^16 = 2.
constexpr double QV_EMITTER_DRAG_G = 0.04427378252148628;
constexpr uint32_t QV_EMITTER_DEFAULT_CAP = 10000;

namespace QV {

class ParticleEmitter : public LocalisedEffect {
public:
    ParticleEmitter();
    ~ParticleEmitter() override;
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    Model* GetModel() override { return model; }
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override;
    void Draw(uintptr_t view, uintptr_t item, uintptr_t word) override;
    void SetOwner(Lump* lump) override { owner = lump; }
    LumpObject* ShareOrClone() override;
    int Classify(const CullVolume*, Lump*, uint32_t*) override { return 2; }
    int ClassifySwept(const CullVolume*, const CullVolume*, Lump*, uint32_t*) override { return 4; }
    void Detach(Lump* lump) override;
    void Attach(Lump* lump) override { owner = lump; }
    void UpdateEffect(float seconds) override { Update(seconds); }

    void Update(float ignored);
    // The six vertices a particle of one layer (x, y, z, colour, u, v) for camera axes.
    std::vector<float> LayerVertices(int layer, const qvM34& camera) const;
    // Draws both layers (layer 1 first); the batches drawn.
    int DrawLayers(const qvM34& camera, const float viewProjection[16]);
    // Render kind 1: the model's first group for each particle of both layers, turned about the
    // particle's axis, with the layer's material and the owner's light record; the draws made.
    int DrawModels(const qvModelDrawView& view);
    // The packed colour of a particle for quads (streaks: streak true).
    uint32_t BlendColour(const qvLayerParticle& p, bool streak) const;

    float boundingRadius = 1.0f;
    float reserved14 = 0;
    uint32_t spawnShape = 0;
    float shapeA = 0, shapeB = 0;
    std::vector<qvV3> shapePoints; // shapes 3 and 4
    uint32_t renderKind = 0;       // 0 quads, 1 models, 2 streaks
    uint32_t flags = PEMIT_CREATED;
    qvEmitterLayer layers[2];
    float life = 0;
    Model* model = nullptr;
    qvV3 direction = {};
    float speed = 0, speedVariation = 0;
    float coneAngleMin = 0, coneAngleMax = 0;
    float quadWidth = 1.0f;
    float birthAge = 0;
    float sizeStart = 0.1f, sizeEnd = 0.2f;
    uint32_t colourStart = 0, colourEnd = 0;
    float spawnOffset = 0;
    float randomMin = 0, randomMax = 0;
    float materialParameter = 0;
    float streakBase = 1.0f, streakWidth = 0.2f, streakScale = 1.0f;
    float spinSpeed = 0, spinPeriodA = 0, spinPeriodB = 0;
    const qvV3* inheritVelocity = nullptr;
    float rate = 0;
    float timeLeft = 0;
    qvV3 acceleration = {};
    Lump* attractor = nullptr;
    float attractorCore = 0, attractorRange = 0, attractorStrength = 0;
    float drag = 0;
    float maxSpeed = 0;
    bool (*shouldRun)(ParticleEmitter*) = nullptr;
    void (*onExpired)(ParticleEmitter*) = nullptr;
    void (*onFinished)(ParticleEmitter*) = nullptr;
    void (*onDestroy)(ParticleEmitter*) = nullptr;
    float emitAccumulator = 1.0f;
    qvM34 frameMatrix = {};
    // With flag 0x100: the volume, in the emitter frame's space, that particles stay inside. Not
    // owned: whoever sets it keeps it alive while the emitter uses it.
    const qvShape* containment = nullptr;
    Lump* owner = nullptr;
    uint32_t maxParticles = QV_EMITTER_DEFAULT_CAP; // ours: live particles of both layers
    std::string targetName;                         // entry records name their attractor
    bool lumpQueued = false;

private:
    void UpdateParticles(float dt);
    void Birth(const qvM34& frame, qvRandomGenerator& local);
    void StepParticle(qvLayerParticle& p, float dt, const qvV3* attractorAt, float dragFactor, float spinStep, float period);
    // Steps 1 to 6 of a particle's step: velocity changes and the move.
    void StepMotion(qvLayerParticle& p, float dt, const qvV3* attractorAt, float dragFactor) const;
    // A dragged particle stepping backwards (dt < 0): position and velocity recomputed from the
    // state its playback keeps for it.
    void BackwardDragStep(qvLayerParticle& p, float dt) const;
    void PushOutOfCore(qvLayerParticle& p, const qvV3* attractorAt) const;
    void Contain(qvLayerParticle& p, const qvV3& before) const;
    void Finish();
    // This update's frame and the previous update's (containment maps through both).
    qvM34 stepFrame = qv_M34_Identity(), previousFrame = qv_M34_Identity();
    bool previousFrameKept = false;
};

} // namespace QV

// ---- creation, records, lumps -----------------------------------------------------------------

QV::ParticleEmitter* qv_ParticleEmitter_Create();
// One 'EMIT' body at the stream (after the tag). A version outside 0x100-0x109 gives a default
// emitter with the stream just after the version. A name length past the record fails the
// stream (null, error 30).
QV::ParticleEmitter* qv_ParticleEmitter_Read(const char* folder, qvSceneStream& stream, bool longNames);
void qv_ParticleEmitter_Write(const QV::ParticleEmitter& emitter, qvSceneWriter& writer);
// The 'EMIT' reader of the save-tag table.
QV::LumpObject* qv_ParticleEmitter_ReadTagged(qvSceneStream& stream, const char* folder, QV::Lump* lump, uint32_t tag,
                                              uint32_t version);
void qv_ParticleEmitter_CopySettings(QV::ParticleEmitter* dst, const QV::ParticleEmitter* src);
void qv_ParticleEmitter_ReleaseParticles(QV::ParticleEmitter* emitter);
void qv_Lump_ReleaseEmitters(QV::Lump* lump);
QV::Lump* qv_Lump_CreatePointEmitter(float life, float speedZ, float coneAngle, float rate);
// The lump walks' operations; each returns 0.
int qv_Lump_StartEmitter(QV::Lump* lump);
int qv_Lump_BurstEmitter(QV::Lump* lump, const qvV3* velocity);
int qv_Lump_StopEmitter(QV::Lump* lump);
int qv_Lump_FinishEmitter(QV::Lump* lump);

// The particle pool (blocks of 512) and its global free list.
// The particle channel of the action replay ("[anonymous]"): one event of this size for every
// birth and death while the replay records; its playback call-back re-creates born particles
// going forwards, and going backwards removes those whose birth is undone and brings back those
// whose death is undone. The start-up registers it when the replay is set up.
constexpr uint32_t QV_PARTICLE_REPLAY_EVENT_BYTES = 72;
void qv_ParticleEmitter_ApplyReplayEvent(const void* record, float weight, void* object);
// The motion the layered particles' drag follows, in closed form: from position and velocity,
// `seconds` later (negative: earlier) under the acceleration and a drag that halves the speed
// every 1/drag seconds.
void qv_Particle_DragMotion(const qvV3& position, const qvV3& velocity, const qvV3& acceleration, float drag, double seconds,
                            qvV3& positionOut, qvV3& velocityOut);
void qv_ParticleSystem_Startup();
void qv_ParticleSystem_Shutdown();
size_t qv_ParticleSystem_Allocated();   // particles the pool has made
size_t qv_ParticleSystem_Free();        // on the free list
uint32_t qv_ParticleSystem_LiveCount(); // the last frame's statistic
void qv_ParticleSystem_ResetLiveCount();

// Lumps that emitters give up during the effect walk: destroyed once the walk is done.
void qv_LocalisedEffect_QueueLumpDestroy(QV::Lump* lump);
void qv_LocalisedEffect_DestroyQueuedLumps();
