/*
 * Births, steps, draws, saves and loads particle emitters. Update picks the signed time step and
 * UpdateParticles walks an emitter's two linked lists, ageing each particle, moving it from layer
 * 0 to layer 1 at switchAge and then adding births; Draw reads the same lists. Records come from
 * one file-wide pool through Take and return through Give. Births and deaths in the update are
 * offered to the action replay, whose callback adds or removes particles during playback. A
 * finished emitter may queue its lump, which goes only when the queue is emptied.
 */
#include "engine/scene/ParticleEmitter.h"

#include "engine/render/GroupDraw.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderStateOps.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/scene/Lump.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelDraw.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

using QV::ParticleEmitter;

namespace {

// ---- the pool ---------------------------------------------------------------------------------

constexpr size_t kBlock = 512;
// Owns the memory of the particles. Each block is a separate array held by pointer, so growing the
// vector moves no record and the links between particles stay valid.
std::vector<std::unique_ptr<qvLayerParticle[]>> g_blocks;
qvLayerParticle* g_free = nullptr;
size_t g_freeCount = 0;
// Goes up by 2 from 1, so the numbers Birth hands out are odd. A particle keeps the low 16 bits,
// so they repeat after 32768 births.
uint32_t g_serial = 1;
// Each emitter's update adds its particle count here, so the sum keeps growing until
// qv_ParticleSystem_ResetLiveCount sets it back to zero.
uint32_t g_live = 0;
// Lumps waiting to be destroyed. The queue does not own them, so a lump that goes earlier must be
// taken out, as Detach does.
std::vector<QV::Lump*> g_doomed;

// Pops the head of the free list, first adding a block of 512 when the list is empty. The record
// is reset to its defaults, which wipes its link, so the caller must set next when it puts the
// record in a list.
qvLayerParticle* Take()
{
    if (!g_free) {
        auto block = std::make_unique<qvLayerParticle[]>(kBlock);
        for (size_t i = 0; i < kBlock; ++i) {
            block[i].next = g_free;
            g_free = &block[i];
        }
        g_freeCount += kBlock;
        g_blocks.push_back(std::move(block));
    }
    qvLayerParticle* p = g_free;
    g_free = p->next;
    --g_freeCount;
    *p = qvLayerParticle{};
    return p;
}

// Dragged particles during a playback: the state their closed-form backward steps start from (the
// birth state of those the playback re-created; for others, their state at the first backward
// step). Keyed by the record and copied, so that ring frames the replay overwrites take nothing
// with them; an entry goes when its particle goes back to the free list.
struct BirthState {
    qvV3 position, velocity;
    float age;
};
std::unordered_map<const qvLayerParticle*, BirthState> g_births;

// Puts a record back at the head of the free list. The caller must have unlinked it first, because
// next is overwritten here. Its birth state is erased too: the same address is handed out again
// later, and a stale entry would give the new particle another one's start.
void Give(qvLayerParticle* p)
{
    if (!g_births.empty()) g_births.erase(p);
    p->next = g_free;
    g_free = p;
    ++g_freeCount;
}

// A draw of 0 gives a and a draw of 32767 gives b itself, so callers that turn the result into an
// index must allow for the upper end.
float Uniform(float a, float b) { return a + (b - a) * float(qv_Random_Draw()) / 32767.0f; }

// Sets up a layer's material for particles. Bit 0x400 follows option, and the rebuild comes last
// so that it sees the new flags; its mask, uint32_t(-17), is every bit except 0x10.
void MarkForParticles(QV::Material* m, bool option)
{
    m->drawFlags = (m->drawFlags | 0x4) & ~0x8u;
    m->buildFlags |= 0x400;
    if (!option) m->buildFlags &= ~0x400u;
    if (!m->textureSlots.empty()) m->textureSlots[0].slotFlags |= 0x80;
    qv_Material_Rebuild(m, uint32_t(-17));
}

// Drops the folder and the last extension: "fx/smoke.old.tga" becomes "smoke.old". Both kinds of
// slash count as separators.
std::string BaseName(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    return base;
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// ---- the action replay's particle channel
// One event a birth or death: the particle's state, its link word 1 for a death and 0 for a
// birth, the age before the step for a death; the emitter is the event's key.
struct ReplayEvent {
    qvV3 position;
    uint32_t link;
    qvV3 velocity;
    float age, random;
    uint32_t serial;
    // Which half is filled depends on whether the emitter has a model. RecordParticle and
    // qv_ParticleEmitter_ApplyReplayEvent make the same test, so the emitter must still have, or
    // still lack, its model when the event is played.
    union {
        struct {
            int16_t delta[4];
            uint32_t colour;
            float spin;
        } colours;
        struct {
            float phase;
            qvV3 axis;
        } turn;
    };
    float ageBefore;
    uint32_t reserved[3];
};
// The channel is registered with this byte count and events are copied as raw bytes, so the
// struct's size must match it exactly.
static_assert(sizeof(ReplayEvent) == QV_PARTICLE_REPLAY_EVENT_BYTES);

qvReplayChannel* g_channel = nullptr;

bool RecordingChannelRegistered() { return g_channel && qv_ActionReplay_ChannelNamed("[anonymous]") == g_channel; }

// The channel while the replay records; the replay's shut-down frees channels, so it is looked
// up again by name before every use.
qvReplayChannel* RecordingChannel()
{
    if (!g_channel || qv_ActionReplay_State().mode != QV_REPLAY_RECORDING) return nullptr;
    if (qv_ActionReplay_ChannelNamed("[anonymous]") != g_channel) g_channel = nullptr;
    return g_channel;
}

// Does nothing unless the replay is recording. The particle must still hold its state, so this
// runs before Give for a death and after the fields are filled for a birth.
void RecordParticle(const QV::ParticleEmitter* e, const qvLayerParticle& p, bool death, float ageBefore)
{
    qvReplayChannel* channel = RecordingChannel();
    if (!channel) return;
    ReplayEvent ev{};
    ev.position = p.position;
    ev.link = death ? 1 : 0;
    ev.velocity = p.velocity;
    ev.age = p.age;
    ev.random = p.random;
    ev.serial = p.serial;
    if (e->model) ev.turn = {p.phase, p.axis};
    else {
        std::memcpy(ev.colours.delta, p.delta, sizeof p.delta);
        ev.colours.colour = p.colour;
        ev.colours.spin = p.spin;
    }
    ev.ageBefore = ageBefore;
    qv_ActionReplay_Record(channel, e, &ev);
}

} // namespace

// The sign of weight is the direction of play. A birth makes a particle when positive and removes
// it when negative; a death brings the particle back when negative and does nothing when positive.
// A weight of zero is ignored, and so is a particle that would exceed maxParticles.
void qv_ParticleEmitter_ApplyReplayEvent(const void* record, float weight, void* object)
{
    auto* e = static_cast<QV::ParticleEmitter*>(object);
    if (!record || !e || weight == 0) return;
    ReplayEvent ev;
    // Copied out rather than read through a cast pointer, so the record needs no particular
    // alignment.
    std::memcpy(&ev, record, sizeof ev);
    const bool death = ev.link != 0;
    if (weight < 0 && !death) {
        // A birth undone: the particle leaves layer 0.
        for (qvLayerParticle** link = &e->layers[0].particles; *link; link = &(*link)->next)
            if ((*link)->serial == uint16_t(ev.serial)) {
                qvLayerParticle* p = *link;
                *link = p->next;
                Give(p);
                if (e->layers[0].count > 0) --e->layers[0].count;
                return;
            }
        return;
    }
    if (weight > 0 && death) return; // forwards, particles die by ageing
    // A birth played forwards, or a death undone: the particle comes back.
    if (e->layers[0].count + e->layers[1].count >= e->maxParticles) return;
    qvLayerParticle* p = Take();
    if (!p) return;
    p->position = ev.position;
    p->velocity = ev.velocity;
    // The age recorded at a death already lies outside 0..1, and the next update would kill the
    // particle again. The age before that step is used instead: a particle that died at 1.004
    // after a step of 0.01 returns at 0.994.
    p->age = death ? ev.ageBefore : ev.age;
    p->random = ev.random;
    p->serial = uint16_t(ev.serial);
    if (e->model) {
        p->phase = ev.turn.phase;
        p->axis = ev.turn.axis;
    } else {
        std::memcpy(p->delta, ev.colours.delta, sizeof p->delta);
        p->colour = ev.colours.colour;
        p->spin = ev.colours.spin;
    }
    // A dragged particle keeps the state its backward steps are recomputed from: its birth state
    // for a birth played forwards; for a death undone, the state the death recorded, which lies
    // on the same path (the ring gives no event by particle, so the birth event is not at hand).
    if (e->flags & PEMIT_DRAG) g_births[p] = BirthState{p->position, p->velocity, p->age};
    // Only a returning death can go straight to layer 1. With switchAge 0.5, one that comes back
    // at 0.994 belongs there, while a replayed birth starts in layer 0.
    qvEmitterLayer& layer = e->layers[(death && p->age > e->layers[0].switchAge) ? 1 : 0];
    p->next = layer.particles;
    layer.particles = p;
    ++layer.count;
    // Update skips an emitter whose lump is inactive, so the lump is woken for the returned
    // particle. PEMIT_STOPPED keeps the emitter from adding births of its own and leads it to
    // Finish once its lists are empty.
    if (e->owner && !(e->owner->flags & LUMP_ACTIVE)) {
        e->owner->flags |= LUMP_ACTIVE;
        e->flags |= PEMIT_STOPPED;
    }
    // Makes Finish put the lump back to inactive instead of queueing it for destruction.
    if (weight < 0) e->flags |= PEMIT_REPLAY_MADE;
    if (!e->onChain) qv_LocalisedEffect_Register(e);
}

// Fills the pool with 16 blocks, 8192 records, only if it has none, so a second call adds no
// memory. The replay channel is registered separately, when the replay is on and the channel known
// here is not the registered one.
void qv_ParticleSystem_Startup()
{
    if (g_blocks.empty()) {
        for (int i = 0; i < 16; ++i) {
            auto block = std::make_unique<qvLayerParticle[]>(kBlock);
            for (size_t k = 0; k < kBlock; ++k) {
                block[k].next = g_free;
                g_free = &block[k];
            }
            g_freeCount += kBlock;
            g_blocks.push_back(std::move(block));
        }
    }
    if (qv_ActionReplay_State().mode != QV_REPLAY_OFF && !RecordingChannelRegistered())
        g_channel = qv_ActionReplay_RegisterChannel(nullptr, QV_PARTICLE_REPLAY_EVENT_BYTES, nullptr, qv_ParticleEmitter_ApplyReplayEvent, 0, 0, nullptr);
}

// Frees the particle memory. Emitters must have released their particles before this, since their
// lists point into these blocks. The birth states go as well, because their keys are addresses of
// the freed records.
void qv_ParticleSystem_Shutdown()
{
    g_births.clear();
    g_blocks.clear();
    g_free = nullptr;
    g_freeCount = 0;
}

// Counts records in use and free together; taking away qv_ParticleSystem_Free gives those in use.
size_t qv_ParticleSystem_Allocated() { return g_blocks.size() * kBlock; }
size_t qv_ParticleSystem_Free() { return g_freeCount; }
uint32_t qv_ParticleSystem_LiveCount() { return g_live; }
void qv_ParticleSystem_ResetLiveCount() { g_live = 0; }

// Null and a lump already waiting are ignored, so no lump is destroyed twice from one queue.
void qv_LocalisedEffect_QueueLumpDestroy(QV::Lump* lump)
{
    if (lump && std::find(g_doomed.begin(), g_doomed.end(), lump) == g_doomed.end()) g_doomed.push_back(lump);
}

void qv_LocalisedEffect_DestroyQueuedLumps()
{
    std::vector<QV::Lump*> doomed;
    // The queue is emptied before the walk. A destroy that reaches Detach then edits g_doomed and
    // not the vector being walked, and a lump queued meanwhile waits for the next call.
    doomed.swap(g_doomed);
    for (QV::Lump* l : doomed) qv_Lump_Destroy(l);
}

// Solves the motion exactly for the whole time at once, so the result does not depend on frame
// length, and a negative time runs it backwards. With drag 1, speed 8, no acceleration and 1
// second, decay is 0.5: the speed becomes 4 and the distance is 8 * 0.5 / 0.6931, about 5.77.
void qv_Particle_DragMotion(const qvV3& position, const qvV3& velocity, const qvV3& acceleration, float drag, double seconds,
                            qvV3& positionOut, qvV3& velocityOut)
{
    // dv/dt = a - k v with k = drag ln 2: the drag factor halves the speed every 1/drag seconds.
    const double k = double(drag) * 0.69314718055994531, t = seconds;
    const double p[3] = {position.x, position.y, position.z}, v[3] = {velocity.x, velocity.y, velocity.z};
    const double a[3] = {acceleration.x, acceleration.y, acceleration.z};
    double po[3], vo[3];
    // The general formula divides by k, so without drag, or over almost no time, plain constant
    // acceleration is used.
    if (std::fabs(k * t) < 1e-9) {
        for (int i = 0; i < 3; ++i) {
            vo[i] = v[i] + a[i] * t;
            po[i] = p[i] + v[i] * t + 0.5 * a[i] * t * t;
        }
    } else {
        // expm1 keeps the digits that 1 - exp(-k t) would lose when k t is small.
        const double decay = std::exp(-k * t), gone = -std::expm1(-k * t); // 1 - decay
        for (int i = 0; i < 3; ++i) {
            // The speed at which drag cancels the acceleration; the difference from it is what
            // decays.
            const double terminal = a[i] / k;
            vo[i] = terminal + (v[i] - terminal) * decay;
            po[i] = p[i] + terminal * t + (v[i] - terminal) * gone / k;
        }
    }
    positionOut = {float(po[0]), float(po[1]), float(po[2])};
    velocityOut = {float(vo[0]), float(vo[1]), float(vo[2])};
}

namespace QV {

// The emitter starts with one reference to each of its two materials and is on the effect chain at
// once. Code that wants it off the chain must unregister it, as ShareOrClone does.
ParticleEmitter::ParticleEmitter()
{
    const char* names[2] = {"Layer_0", "Layer_1"};
    for (int i = 0; i < 2; ++i) {
        layers[i].material = new Material(names[i]);
        MarkForParticles(layers[i].material, true);
    }
    qv_LocalisedEffect_Register(this);
}

// The callback runs first, while particles, materials and model are all still there. The emitter
// then leaves the chain before its records go back to the pool.
ParticleEmitter::~ParticleEmitter()
{
    if (onDestroy) onDestroy(this);
    if (onChain) qv_LocalisedEffect_Unregister(this);
    qv_ParticleEmitter_ReleaseParticles(this);
    flags &= ~PEMIT_CREATED;
    for (qvEmitterLayer& l : layers) {
        if (l.material) l.material->Release();
        l.material = nullptr;
    }
    if (model) model->Release();
    model = nullptr;
}

void ParticleEmitter::Detach(Lump* lump)
{
    // A lump destroyed before the queue is done with it leaves the queue.
    if (lumpQueued && lump) g_doomed.erase(std::remove(g_doomed.begin(), g_doomed.end(), lump), g_doomed.end());
    lumpQueued = false;
    owner = nullptr;
}

// Always makes a new emitter. It takes the settings and shares the materials and model by
// reference, but starts with no particles. The constructor has put the copy on the chain, so it is
// taken off again when the source is not on it.
LumpObject* ParticleEmitter::ShareOrClone()
{
    auto* copy = new ParticleEmitter();
    if (!onChain) qv_LocalisedEffect_Unregister(copy);
    qv_ParticleEmitter_CopySettings(copy, this);
    return copy;
}

uint32_t ParticleEmitter::Capture(Lump* lump, uint32_t classification, void* capture)
{
    if (!classification || !capture) return 0;
    static_cast<qvCaptureLists*>(capture)->Add(2, lump, nullptr, nullptr, this, classification);
    return 0;
}

// Runs when a stopped emitter has no particles left, and the first case that fits decides. An
// onFinished callback replaces all the built-in endings. PEMIT_REPLAY_MADE is tested before
// PEMIT_KEEP, so a replayed emitter only puts its lump to sleep.
void ParticleEmitter::Finish()
{
    flags &= ~(PEMIT_STOPPED | PEMIT_ACTIVE);
    if (onFinished) onFinished(this);
    else if (flags & PEMIT_REPLAY_MADE) owner->flags &= ~LUMP_ACTIVE;
    else if (!(flags & PEMIT_KEEP)) {
        // The lump (and with it this emitter) goes once the effect walk is over.
        if (!lumpQueued) qv_LocalisedEffect_QueueLumpDestroy(owner);
        // From here Update returns at once, and Detach knows it has to take the lump out of the
        // queue.
        lumpQueued = true;
    } else if (flags & PEMIT_LEAVE_CHAIN_WHEN_DONE) {
        qv_LocalisedEffect_Unregister(this);
        qv_ParticleEmitter_ReleaseParticles(this);
        if ((flags & PEMIT_DETACH_WHEN_DONE) && owner->parent) qv_Lump_Detach(owner);
    }
}

// The step comes from the clock, not from the argument. A stopped emitter still steps the
// particles it has and reaches Finish on the first update that finds both lists empty.
void ParticleEmitter::Update(float)
{
    if (!owner || !(owner->flags & LUMP_ACTIVE) || lumpQueued) return;
    // The replay's step during a playback: its frame length, negative while it runs backwards.
    float dt = qv_Time_FrameSeconds();
    if (qv_ActionReplay_PlaybackRate() < 0) dt = -dt;
    if (flags & PEMIT_STOPPED) {
        if (layers[0].particles || layers[1].particles) {
            flags |= PEMIT_ACTIVE;
            UpdateParticles(dt);
        } else Finish();
        return;
    }
    // A refusal is a pause: particles stay in their lists unstepped, and without PEMIT_ACTIVE they
    // are not drawn either.
    if (shouldRun && !shouldRun(this)) {
        flags &= ~PEMIT_ACTIVE;
        return;
    }
    // The time is tested before it is reduced, so expiry is handled one update late. With 0.01
    // left and a step of 0.02, this update leaves -0.01, at which UpdateParticles already holds
    // back births, and the next one calls onExpired or stops the emitter. The callback is called
    // again on each such update while the time stays below zero.
    if (flags & PEMIT_TIMED) {
        if (timeLeft < 0) {
            if (onExpired) onExpired(this);
            else if (!(flags & PEMIT_KEEP)) flags |= PEMIT_STOPPED;
        }
        timeLeft -= dt;
    }
    flags |= PEMIT_ACTIVE;
    UpdateParticles(dt);
}

// One particle's step, defined ahead of the update that calls it for every particle so that
// it is compiled into the update's loop.
[[gnu::always_inline]] inline void ParticleEmitter::PushOutOfCore(qvLayerParticle& p, const qvV3* at) const
{
    if (!at || attractorCore <= 0) return;
    qvV3 d;
    qv_V3_Sub(p.position, *at, d);
    const float lengthSq = qv_V3_LengthSq(d);
    // A particle inside the core is moved out along its own direction onto the core's surface:
    // with core 2 and distance 0.5 the offset is scaled by 4. One exactly at the centre has no
    // direction and stays, which also avoids a division by zero.
    if (lengthSq < attractorCore * attractorCore && lengthSq > 0) {
        const float k = attractorCore / std::sqrt(lengthSq);
        p.position = {at->x + d.x * k, at->y + d.y * k, at->z + d.z * k};
    }
}

// Forwards the velocity is changed first and the particle moves with the result. Backwards it must
// first undo the move with the velocity it still has, and only then change the velocity. With dt 0
// neither move runs.
[[gnu::always_inline]] inline void ParticleEmitter::StepMotion(qvLayerParticle& p, float dt, const qvV3* at, float dragFactor) const
{
    // Backwards the particle moves first, forwards last.
    const auto move = [&] {
        p.position = {p.position.x + p.velocity.x * dt, p.position.y + p.velocity.y * dt, p.position.z + p.velocity.z * dt};
        PushOutOfCore(p, at);
    };
    if (dt < 0) move();
    if (flags & PEMIT_ACCELERATION) p.velocity = {p.velocity.x + acceleration.x * dt, p.velocity.y + acceleration.y * dt, p.velocity.z + acceleration.z * dt};
    if (at) {
        qvV3 d;
        qv_V3_Sub(*at, p.position, d);
        const float lengthSq = qv_V3_LengthSq(d);
        if (lengthSq < attractorRange * attractorRange && lengthSq > 0) {
            // Dividing by the distance leaves a unit direction, so the pull is equally strong
            // everywhere within attractorRange.
            const float k = attractorStrength * dt / std::sqrt(lengthSq);
            p.velocity = {p.velocity.x + d.x * k, p.velocity.y + d.y * k, p.velocity.z + d.z * k};
        }
    }
    if (flags & PEMIT_MAX_SPEED) {
        const float v2 = qv_V3_LengthSq(p.velocity);
        if (v2 > maxSpeed * maxSpeed) {
            const float k = maxSpeed / std::sqrt(v2);
            p.velocity = {p.velocity.x * k, p.velocity.y * k, p.velocity.z * k};
        }
    }
    if (flags & PEMIT_DRAG) p.velocity = {p.velocity.x * dragFactor, p.velocity.y * dragFactor, p.velocity.z * dragFactor};
    if (dt > 0) move();
}

// UpdateParticles has already changed the age when this runs, so the state before the step has age
// p.age - dt / life. With life 2 and dt -0.02, an age of 0.49 gives a start age of 0.50, and t is
// -0.01 * 2 = -0.02 seconds. From a start age of 0 the same particle would get t = 0.98. Later
// steps reuse the stored start, so rounding does not build up.
void ParticleEmitter::BackwardDragStep(qvLayerParticle& p, float dt) const
{
    auto it = g_births.find(&p);
    if (it == g_births.end()) {
        // A particle the playback did not make: its state before this step is the start.
        const float ageBefore = life > 0 ? p.age - dt / life : p.age;
        it = g_births.emplace(&p, BirthState{p.position, p.velocity, ageBefore}).first;
    }
    BirthState& b = it->second;
    // The seconds since the start state: from the ages, or this step alone when particles do not
    // age (the start then moves along with the particle).
    const double t = life > 0 ? (double(p.age) - double(b.age)) * double(life) : double(dt);
    const qvV3 a = (flags & PEMIT_ACCELERATION) ? acceleration : qvV3{0, 0, 0};
    qv_Particle_DragMotion(b.position, b.velocity, a, drag, t, p.position, p.velocity);
    if (life <= 0) b = BirthState{p.position, p.velocity, p.age};
}

[[gnu::always_inline]] inline void ParticleEmitter::StepParticle(qvLayerParticle& p, float dt, const qvV3* at, float dragFactor, float spinStep, float period)
{
    // The previous place containment brings a particle back to: where it was before this step.
    const qvV3 before = p.position;
    if (dt < 0 && (flags & PEMIT_DRAG)) {
        // Backwards, drag cannot be undone step by step without the error growing with every
        // frame: position and velocity come from the particle's birth state in closed form.
        BackwardDragStep(p, dt);
    } else {
        StepMotion(p, dt, at, dragFactor);
    }
    if ((flags & PEMIT_CONTAIN) && containment && dt != 0) Contain(p, before);
    if (flags & PEMIT_SPIN) {
        p.spin += spinStep;
        // A spin of 16.3 with period 16 becomes 0.3. The test for a positive period is needed
        // because subtracting 0 would never end the loop.
        if (period > 0)
            while (p.spin > period) p.spin -= period;
    }
}

// Works in a fixed order: choose the frame, step and sort the two lists, measure the radius, then
// add births. New particles come after the walk, so they keep their birth age and place until the
// next update.
void ParticleEmitter::UpdateParticles(float dt)
{
    // In local space the frame stays the identity and the lump's matrix is applied when drawing. A
    // fixed frame is read from the lump once and kept while PEMIT_FRAME_VALID is set; otherwise
    // the frame is read afresh on each update.
    qvM34 frame = qv_M34_Identity();
    if (flags & PEMIT_LOCAL_SPACE) {
    } else if (flags & PEMIT_FIXED_FRAME) {
        if (!(flags & PEMIT_FRAME_VALID)) {
            qv_Lump_GetRelativeMatrix(nullptr, owner, frameMatrix);
            flags |= PEMIT_FRAME_VALID;
        }
        frame = frameMatrix;
    } else {
        qv_Lump_GetRelativeMatrix(nullptr, owner, frame);
        flags &= ~PEMIT_FRAME_VALID;
    }
    qvV3 attractorAt{};
    const bool attracting = (flags & PEMIT_ATTRACTOR) && attractor;
    if (attracting) {
        qvM34 m;
        qv_Lump_GetRelativeMatrix(nullptr, attractor, m);
        attractorAt = m.P;
    }
    double dragFactor = 1;
    if (flags & PEMIT_DRAG) {
        // The binomial series of (1 + g)^n up to the third power, with n = -16 * drag * dt. For
        // drag 1 and dt 1/16, n is -1 and the sum is 1 - g + g^2 - g^3. A long step can push the
        // cut-off series below zero, which would turn the velocity round, so it stops at 0.
        const double n = -16.0 * double(drag) * double(dt), g = QV_EMITTER_DRAG_G;
        dragFactor = std::max(0.0, 1 + n * g + n * (n - 1) / 2 * g * g + n * (n - 1) * (n - 2) / 6 * g * g * g);
    }
    stepFrame = frame;
    // Without an earlier update to compare with, containment takes the frame as not having moved.
    if (!previousFrameKept) previousFrame = frame;
    // Age is a fraction of life: dt 0.02 with life 2 adds 0.01. Without a positive life particles
    // do not age, so they do not die or change layer through this step.
    const float ageStep = life > 0 ? dt / life : 0;
    const float spinStep = spinSpeed * dt, period = spinPeriodA * spinPeriodB;
    float largest = 1.0f;
    for (int l = 0; l < 2; ++l) {
        qvEmitterLayer& layer = layers[l];
        layer.count = 0;
        // link is the address of the pointer that leads to the current particle, so a record can
        // be taken out without knowing the one before it. It moves on only past particles that
        // stay. The counts are rebuilt from zero during the walk.
        qvLayerParticle** link = &layer.particles;
        while (qvLayerParticle* p = *link) {
            p->age += ageStep;
            // Above 1 a particle has lived out its life; below 0 it has been played back past its
            // birth.
            if (p->age > 1 || p->age < 0) {
                *link = p->next;
                RecordParticle(this, *p, true, p->age - ageStep);
                Give(p);
                continue;
            }
            if (l == 0 && p->age > layers[0].switchAge) {
                *link = p->next;
                p->next = layers[1].particles;
                layers[1].particles = p;
                continue;
            }
            StepParticle(*p, dt, attracting ? &attractorAt : nullptr, float(dragFactor), spinStep, period);
            ++layer.count;
            qvV3 d;
            qv_V3_Sub(p->position, frame.P, d);
            largest = std::max(largest, qv_V3_LengthSq(d));
            link = &p->next;
        }
    }
    // Contain reads previousFrame during the walk above, so it may be replaced only now.
    if (flags & PEMIT_CONTAIN) {
        frameMatrix = frame;
        previousFrame = frame;
        previousFrameKept = true;
    }
    // largest is a squared distance that starts at 1, so the radius is at least 1 plus half of
    // sizeEnd. A farthest particle at 3 with sizeEnd 2 gives 4.
    boundingRadius = std::sqrt(largest) + 0.5f * sizeEnd;
    // No births while time stands still or runs backwards, nor during a playback, where the
    // replay's events bring the particles back instead.
    if (timeLeft >= 0 && !(flags & PEMIT_STOPPED) && rate > 0 && dt > 0 && !qv_ActionReplay_IsPlayingBack()) {
        // In a burst rate is a number of particles, not a number per second: 40 gives 40 births in
        // this update. PEMIT_STOPPED is set at once, so the burst happens a single time per start.
        if (flags & PEMIT_BURST) {
            flags |= PEMIT_STOPPED;
            emitAccumulator = rate;
        } else emitAccumulator += dt * rate;
        qvRandomGenerator local;
        // One draw from the running generator seeds a local one, which is active only around the
        // births. The activate and deactivate calls must stay paired.
        qv_Rng_Seed(uint32_t(qv_Random_Draw()), local);
        qv_Random_Activate(local);
        // The fraction carries over: rate 30 and dt 0.05 give 1.5, so one birth now and 0.5 kept.
        // The count goes down even at the cap, so skipped births do not pile up and burst out
        // later.
        while (emitAccumulator >= 1) {
            emitAccumulator -= 1;
            if (layers[0].count + layers[1].count >= maxParticles) continue; // the cap: the birth is skipped
            Birth(frame, local);
        }
        qv_Random_Deactivate(local);
    }
    g_live += layers[0].count + layers[1].count;
}

// The caller must have checked maxParticles. The order of the random draws matters, since changing
// it changes the particles that a given seed produces.
void ParticleEmitter::Birth(const qvM34& frame, qvRandomGenerator&)
{
    qvLayerParticle* p = Take();
    p->next = layers[0].particles;
    layers[0].particles = p;
    p->serial = uint16_t(g_serial);
    g_serial += 2;
    const float period = spinPeriodA * spinPeriodB;
    // With periods 4 and 4 the start lies between 0 and 15, below the 16 at which StepParticle
    // wraps.
    p->spin = (flags & PEMIT_RANDOM_SPIN) ? Uniform(0, period - 1) : 0;
    p->random = Uniform(randomMin, randomMax);
    qvV3 local{0, 0, 0};
    const size_t n = shapePoints.size();
    // Shape 1 is a flat rectangle, 2 a flat ring, 3 a mix of the given points and 4 a line through
    // them. Other values, and shapes 3 and 4 without points, start at the frame's origin.
    switch (spawnShape) {
    case 1:
        local = {Uniform(-shapeA / 2, shapeA / 2), Uniform(-shapeB / 2, shapeB / 2), 0};
        break;
    case 2: {
        const float a = Uniform(0, 360) * 0.017453292519943295f, r = Uniform(shapeA, shapeB);
        local = {-std::sin(a) * r, std::cos(a) * r, 0};
        break;
    }
    case 3:
        // Eight points are taken as two groups of four. Each group gives a random weighted mean,
        // and the particle starts somewhere between the two. Dividing by the total weight keeps a
        // mean within its points; if all weights are 0 the mean becomes the origin.
        if (n == 8) {
            qvV3 P{}, Q{};
            for (int half = 0; half < 2; ++half) {
                float total = 0;
                qvV3 sum{};
                for (size_t i = 0; i < 4; ++i) {
                    const float w = Uniform(0, 1);
                    total += w;
                    sum = {sum.x + shapePoints[size_t(half) * 4 + i].x * w, sum.y + shapePoints[size_t(half) * 4 + i].y * w,
                           sum.z + shapePoints[size_t(half) * 4 + i].z * w};
                }
                const float k = total > 0 ? 1 / total : 0;
                (half ? Q : P) = {sum.x * k, sum.y * k, sum.z * k};
            }
            const float t = Uniform(0, 1);
            local = {t * P.x + (1 - t) * Q.x, t * P.y + (1 - t) * Q.y, t * P.z + (1 - t) * Q.z};
        } else if (n > 0) {
            float total = 0;
            qvV3 sum{};
            for (const qvV3& q : shapePoints) {
                const float w = Uniform(0, 1);
                total += w;
                sum = {sum.x + q.x * w, sum.y + q.y * w, sum.z + q.z * w};
            }
            const float k = total > 0 ? 1 / total : 0;
            local = {sum.x * k, sum.y * k, sum.z * k};
        }
        break;
    case 4:
        if (n >= 2) {
            const size_t segments = (flags & PEMIT_CLOSED_PATH) ? n : n - 1;
            // Uniform can return its upper end, which would be one past the last segment, hence
            // the min. Four points on a closed path have 4 segments, and number 3 joins point 3
            // back to point 0.
            const size_t i = std::min(segments - 1, size_t(Uniform(0, float(segments))));
            const float t = Uniform(0, 1);
            const qvV3& a = shapePoints[i];
            const qvV3& b = shapePoints[(i + 1) % n];
            local = {t * a.x + (1 - t) * b.x, t * a.y + (1 - t) * b.y, t * a.z + (1 - t) * b.z};
        } else if (n == 1) local = shapePoints[0];
        break;
    default:
        break;
    }
    qv_M34_TransformPoint(frame, local, p->position);
    qvV3 d = direction;
    // The stored angles are halved for the call: a coneAngleMax of 30 is passed as 15.
    if (flags & PEMIT_CONE) qv_RandomDirectionInCone(direction, coneAngleMin / 2, coneAngleMax / 2, d);
    if (!(flags & PEMIT_WORLD_DIRECTIONS)) {
        qvV3 turned;
        qv_V3_MulRowM33(frame, d, turned);
        d = turned;
    }
    if (spawnOffset != 0) p->position = {p->position.x + d.x * spawnOffset, p->position.y + d.y * spawnOffset, p->position.z + d.z * spawnOffset};
    // Speed 10 with variation 0.1 gives between 9 and 11.
    const float s = speed * Uniform(1 - speedVariation, 1 + speedVariation);
    p->velocity = {d.x * s, d.y * s, d.z * s};
    // The velocity is read through the pointer at each birth, so what it points to must live as
    // long as the emitter can give birth.
    if (inheritVelocity) qv_V3_Add(p->velocity, *inheritVelocity, p->velocity);
    p->age = birthAge;
    if (model) {
        p->phase = Uniform(0, 1);
        qvV3 axis{Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
        qv_V3_Normalise(axis);
        // The turning rate is stored in the axis itself: its squared length lies between 5 and 15,
        // and DrawModels reads that as radians per unit of age.
        const float rate = std::sqrt(5 + 10 * Uniform(0, 1));
        p->axis = {axis.x * rate, axis.y * rate, axis.z * rate};
    }
    p->colour = colourStart;
    for (int c = 0; c < 4; ++c) {
        const int shift = c == 3 ? 24 : 16 - 8 * c; // red, green, blue, alpha
        // A signed difference, since a channel may fall as well as rise: alpha 0x20 fading to 0
        // gives -32.
        p->delta[c] = int16_t(int(Channel(colourEnd, shift)) - int(Channel(colourStart, shift)));
    }
    ++layers[0].count;
    RecordParticle(this, *p, false, 0);
}

// Keeps a particle within the union of the containment's forms. If its new place is in none of
// them, the nearest surface crossed on the way there is found and the particle is set just inside
// it. If either frame cannot be inverted, it is left where it is.
void ParticleEmitter::Contain(qvLayerParticle& p, const qvV3& before) const
{
    // Everything in the frame's space: the particle where it is now through this update's frame,
    // where it was through the previous update's.
    qvM34 toFrame, toPreviousFrame;
    if (!qv_M34_Invert(stepFrame, toFrame) || !qv_M34_Invert(previousFrame, toPreviousFrame)) return;
    qvV3 now, then;
    qv_M34_TransformPoint(toFrame, p.position, now);
    qv_M34_TransformPoint(toPreviousFrame, before, then);
    for (const qvForm* f = containment->first; f; f = f->next)
        if (containment->ElementContainsPoint(*f, now)) return;
    const qvV3 delta{now.x - then.x, now.y - then.y, now.z - then.z};
    // Fractions along the segment run from 0 to 1, so 2 means that nothing has been hit yet.
    float best = 2;
    qvV3 hit{}, normal{};
    for (const qvForm* f = containment->first; f; f = f->next) {
        float fraction = 0;
        qvV3 point, n;
        if (containment->IntersectElement(then, delta, 0x1, fraction, *f, point, n) <= 0) {
            // Forms that answer a start inside without the leaving hit: the same surface met
            // from the particle's side, backwards along the segment.
            const qvV3 back{-delta.x, -delta.y, -delta.z};
            if (!containment->ElementContainsPoint(*f, then) || containment->IntersectElement(now, back, 0, fraction, *f, point, n) <= 0)
                continue;
            // The reversed test measures from the far end, so 0.25 there is 0.75 from the start.
            fraction = 1 - fraction;
        }
        if (fraction < best) {
            best = fraction;
            hit = point;
            normal = n;
        }
    }
    // The earlier place is known in the previous frame's space but goes out through the current
    // frame, so the particle travels along with a moving container.
    if (best > 1) {
        // The segment misses the shape: back to the previous place.
        qv_M34_TransformPoint(stepFrame, then, p.position);
        return;
    }
    // Pulled 0.01 back from the surface, against the normal, so that it does not rest exactly on
    // the boundary.
    const qvV3 inside{hit.x - 0.01f * normal.x, hit.y - 0.01f * normal.y, hit.z - 0.01f * normal.z};
    qv_M34_TransformPoint(stepFrame, inside, p.position);
    const qvM34& m = stepFrame;
    // Turns the normal by the frame's axes alone, since a direction takes no translation. A scaled
    // frame changes its length, hence the normalising.
    qvV3 n{m.X.x * normal.x + m.Y.x * normal.y + m.Z.x * normal.z, m.X.y * normal.x + m.Y.y * normal.y + m.Z.y * normal.z,
           m.X.z * normal.x + m.Y.z * normal.y + m.Z.z * normal.z};
    qv_V3_Normalise(n);
    // Takes away half of the speed along the normal and leaves the rest: 4 towards the wall
    // becomes 2, and sliding along it is unaffected.
    const float along = 0.5f * qv_V3_Dot(p.velocity, n);
    p.velocity = {p.velocity.x - along * n.x, p.velocity.y - along * n.y, p.velocity.z - along * n.z};
}

uint32_t ParticleEmitter::BlendColour(const qvLayerParticle& p, bool streak) const
{
    float f = (flags & PEMIT_LINEAR_BLEND) ? p.age : std::max(0.0f, 4 * (p.age - 0.75f));
    if ((flags & PEMIT_FADE_IN) && p.age < 0.25f) f = 1 - 4 * p.age;
    const int32_t k = int32_t(f * (streak ? 256.99899f : 256.0f) * 256.0f);
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const int shift = c == 3 ? 24 : 16 - 8 * c;
        const int32_t v = int32_t(Channel(p.colour, shift)) + ((int32_t(p.delta[c]) * k) >> 16);
        out |= uint32_t(std::clamp(v, 0, 255)) << shift;
    }
    return out;
}

// Gives six vertices of six floats for each particle, 36 in all, which DrawLayers relies on to
// split the array.
std::vector<float> ParticleEmitter::LayerVertices(int l, const qvM34& camera) const
{
    std::vector<float> out;
    const qvV3 X = camera.X, Y = camera.Y, Z = camera.Z;
    const float w = quadWidth;
    const qvV3 TL{Y.x - w * X.x, Y.y - w * X.y, Y.z - w * X.z}, TR{Y.x + w * X.x, Y.y + w * X.y, Y.z + w * X.z};
    const qvV3 BL{-w * X.x - Y.x, -w * X.y - Y.y, -w * X.z - Y.z}, BR{w * X.x - Y.x, w * X.y - Y.y, w * X.z - Y.z};
    for (const qvLayerParticle* p = layers[l].particles; p; p = p->next) {
        const auto put = [&](const qvV3& at, uint32_t colour, float u, float v) {
            float c;
            // The colour's bits are copied unchanged into a float slot; a numeric conversion would
            // alter them.
            std::memcpy(&c, &colour, 4);
            out.insert(out.end(), {at.x, at.y, at.z, c, u, v});
        };
        if (renderKind == 2) {
            qvV3 side;
            qv_V3_Cross(p->velocity, Z, side);
            const float s2 = qv_V3_LengthSq(side);
            // A particle flying straight along the camera's Z has no sideways direction. Its
            // streak then gets no width instead of a division by nearly zero.
            const float sk = s2 > 1.0f / 70368744177664.0f ? streakWidth / 2 / std::sqrt(s2) : 0;
            side = {side.x * sk, side.y * sk, side.z * sk};
            const float v2 = qv_V3_LengthSq(p->velocity);
            const float speedNow = std::sqrt(v2);
            // The tail points against the motion and is speed * streakScale + streakBase long:
            // speed 10, scale 0.1 and base 1 give 2. Its end has alpha 0, so the streak fades out.
            const float bk = speedNow > 0 ? -(speedNow * streakScale + streakBase) / speedNow : 0;
            const qvV3 back{p->velocity.x * bk, p->velocity.y * bk, p->velocity.z * bk};
            const uint32_t c = BlendColour(*p, true), tail = c & 0x00FFFFFFu;
            const qvV3& P = p->position;
            const qvV3 h0{P.x - side.x, P.y - side.y, P.z - side.z}, h1{P.x + side.x, P.y + side.y, P.z + side.z};
            const qvV3 t0{h0.x + back.x, h0.y + back.y, h0.z + back.z}, t1{h1.x + back.x, h1.y + back.y, h1.z + back.z};
            put(h0, c, 0, 0);
            put(t1, tail, 1, 1);
            put(t0, tail, 0, 1);
            put(h0, c, 0, 0);
            put(h1, c, 1, 0);
            put(t1, tail, 1, 1);
            continue;
        }
        // Half the size, because the corners lie one unit either side of the centre: sizes 1 and 3
        // at age 0.5 give a quad 2 high and h = 1.
        const float h = 0.5f * (sizeStart + (sizeEnd - sizeStart) * p->age);
        const uint32_t c = BlendColour(*p, false);
        const qvV3& P = p->position;
        const auto at = [&](const qvV3& corner) { return qvV3{P.x + corner.x * h, P.y + corner.y * h, P.z + corner.z * h}; };
        put(at(TL), c, 0, 0);
        put(at(BR), c, 1, 1);
        put(at(BL), c, 0, 1);
        put(at(TL), c, 0, 0);
        put(at(TR), c, 1, 0);
        put(at(BR), c, 1, 1);
    }
    return out;
}

// Draws quads and streaks, layer 1 before layer 0, and returns the number of batches. Model
// particles are left to DrawModels.
int ParticleEmitter::DrawLayers(const qvM34& camera, const float viewProjection[16])
{
    if (!qv_Gfx_Device() || renderKind == 1) return 0;
    GfxLockGuard lock;
    if ((flags & PEMIT_LOCAL_SPACE) && owner && viewProjection) qv_SetWorldMatrixConstants(&owner->worldMatrix, viewProjection);
    else if (viewProjection) qv_SetVertexShaderConstants(12, viewProjection, 4);
    if (renderKind == 0) qv_StateCache_SetTwoSidedDepthRead();
    int batches = 0;
    for (int l = 1; l >= 0; --l) {
        Material* m = layers[l].material;
        if (m) {
            // Both tests are turned into bool because the two flags are different bits. The
            // material is rebuilt only when they disagree.
            const bool want = flags & PEMIT_CAMERA_ROWS, has = m->buildFlags & 0x400;
            if (want != has) {
                m->buildFlags = want ? (m->buildFlags | 0x400) : (m->buildFlags & ~0x400u);
                qv_Material_Rebuild(m, 0x80);
            }
        }
        const std::vector<float> v = LayerVertices(l, camera);
        const size_t particles = v.size() / 36;
        // Batches hold at most 64 particles, or 384 vertices: 150 particles go out as 64, 64 and
        // 22. If a buffer cannot be had, drawing ends with the batches already made.
        for (size_t first = 0; first < particles; first += 64) {
            const size_t count = std::min<size_t>(64, particles - first);
            qvDynamicVB* vb = qv_DynamicVB_Alloc(0x2804, int(count * 6));
            if (!vb) return batches;
            std::memcpy(vb->write, v.data() + first * 36, count * 36 * sizeof(float));
            qv_DynamicVB_Unlock(vb);
            qvDynamicPassDraw batch{vb, uint32_t(PT_TRIANGLELIST), uint32_t(count * 2)};
            if (m) {
                qvModelGroup group;
                group.vertexFormat = 0x2804;
                qvDrawContext context;
                context.draw = qv_DynamicPassDraw;
                context.drawData = &batch;
                context.lump = owner;
                qv_Material_DrawPasses(m, group, context);
            } else qv_DynamicVB_Draw(vb, PT_TRIANGLELIST, 0, batch.primitives, -1);
            ++batches;
        }
    }
    return batches;
}

int ParticleEmitter::DrawModels(const qvModelDrawView& view)
{
    if (renderKind != 1 || !model || !model->prep || model->prep->groupCount() == 0 || !owner || !qv_Gfx_Device()) return 0;
    // The draw reads the lump's world matrix: each particle's stands in for it, and the lump's
    // own comes back afterwards.
    const qvM34 kept = owner->worldMatrix;
    int drawn = 0;
    for (int l = 0; l < 2; ++l) {
        Material* m = layers[l].material;
        if (!m) continue;
        for (const qvLayerParticle* p = layers[l].particles; p; p = p->next) {
            const float rate = qv_V3_LengthSq(p->axis);
            qvM34 turn = qv_M34_Identity();
            // The angle is the rate times phase plus age, turned from radians into degrees: rate
            // 10 at 0.5 gives 5 radians, about 286.5 degrees.
            if (rate > 0) qv_M34_SetAxisAngle(p->axis, rate * (p->phase + p->age) * 57.29578f, turn);
            turn.P = p->position;
            if (flags & PEMIT_LOCAL_SPACE) qv_M34_MulInto(turn, kept, owner->worldMatrix);
            else owner->worldMatrix = turn;
            // Only the model's first material group is drawn, with the layer's material in place
            // of the group's.
            const qvCaptureItem item{owner, &model->prep->material_groups[0], m, nullptr, 1};
            if (qv_Model_DrawItem(view, item, QV_MODEL_DRAW_FULL, false)) ++drawn;
        }
    }
    owner->worldMatrix = kept;
    return drawn;
}

// view carries a pointer to a qvModelDrawView as an integer. PEMIT_ACTIVE is set by Update, so an
// emitter that has not been stepped draws nothing.
void ParticleEmitter::Draw(uintptr_t view, uintptr_t, uintptr_t)
{
    if (!onChain || !(flags & PEMIT_ACTIVE) || !view) return;
    const qvModelDrawView& v = *reinterpret_cast<const qvModelDrawView*>(view);
    if (renderKind == 1) {
        DrawModels(v);
        return;
    }
    DrawLayers(v.camera, v.viewProjection);
}

int ParticleEmitter::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("EMIT"));
    qv_ParticleEmitter_Write(*this, writer);
    return 0;
}

} // namespace QV

// ---- records ----------------------------------------------------------------------------------

QV::ParticleEmitter* qv_ParticleEmitter_Create() { return new QV::ParticleEmitter(); }

namespace {

qvV3 ReadV3(qvSceneStream& s)
{
    qvV3 v;
    v.x = s.ReadFloat();
    v.y = s.ReadFloat();
    v.z = s.ReadFloat();
    return v;
}

// Without an image the slots keep what they have, but the blend modes are still set and the
// materials rebuilt.
void SetLayerTexture(QV::ParticleEmitter& e, qvImage* image, const uint32_t modes[2])
{
    for (int l = 0; l < 2; ++l) {
        QV::Material* m = e.layers[l].material;
        if (!m || m->textureSlots.empty()) continue;
        if (image) qv_MaterialSlot_SetImage(m->textureSlots[0], image);
        m->textureSlots[0].blendMode = uint8_t(modes[l]);
        MarkForParticles(m, true);
    }
}

} // namespace

// Reads versions 0x100 to 0x109, each field in the order it was written. Most reads are not
// checked one by one: a failure is noted in the stream and acted on at the end, where the emitter
// is deleted, error 30 is set and null is returned. An unknown version yields an emitter with
// defaults.
QV::ParticleEmitter* qv_ParticleEmitter_Read(const char* folder, qvSceneStream& s, bool longNames)
{
    auto* e = qv_ParticleEmitter_Create();
    e->materialParameter = 0.5f;
    e->randomMin = e->randomMax = 0;
    const uint16_t v = s.ReadU16();
    if (s.failed) {
        delete e;
        qv_SetLastError(30);
        return nullptr;
    }
    if (v < 0x100 || v > 0x109) return e; // defaults; the stream stays after the version
    e->spawnShape = s.ReadU32();
    if (v >= 0x106) e->renderKind = s.ReadU32();
    e->boundingRadius = s.ReadFloat();
    e->attractorCore = s.ReadFloat();
    e->attractorRange = s.ReadFloat();
    e->attractorStrength = s.ReadFloat();
    const uint32_t n = s.ReadU32();
    std::string texture;
    // The length comes from the data, so it is compared with what is left before the bytes are
    // touched. The text is then cut at its first zero byte.
    if (!s.failed && n > s.Left()) s.failed = true;
    if (!s.failed) {
        texture.assign(reinterpret_cast<const char*>(s.cursor), n);
        texture = texture.c_str();
        s.Skip(n);
    }
    e->timeLeft = s.ReadFloat();
    e->acceleration = ReadV3(s);
    if (v == 0x100) e->sizeStart = e->sizeEnd = s.ReadFloat();
    else {
        e->sizeStart = s.ReadFloat();
        e->sizeEnd = s.ReadFloat();
    }
    e->maxSpeed = s.ReadFloat();
    if (v >= 0x104) {
        e->direction = ReadV3(s);
        e->speed = s.ReadFloat();
        e->speedVariation = s.ReadFloat();
    } else if (v == 0x103) {
        const qvV3 velocity = ReadV3(s);
        e->speed = std::sqrt(qv_V3_LengthSq(velocity));
        e->direction = e->speed > 0 ? qvV3{velocity.x / e->speed, velocity.y / e->speed, velocity.z / e->speed} : qvV3{};
        e->speedVariation = s.ReadFloat();
    } else {
        const qvV3 a = ReadV3(s), b = ReadV3(s);
        const qvV3 mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
        e->speed = std::sqrt(qv_V3_LengthSq(mid));
        e->direction = mid;
        if (e->speed > 0) qv_V3_Normalise(e->direction);
        qvV3 d;
        qv_V3_Sub(a, b, d);
        e->speedVariation = std::sqrt(qv_V3_LengthSq(d));
    }
    e->coneAngleMin = s.ReadFloat();
    e->coneAngleMax = s.ReadFloat();
    s.Skip(8); // the repeated shape pair
    e->shapeA = s.ReadFloat();
    e->shapeB = s.ReadFloat();
    e->rate = s.ReadFloat();
    if (v >= 0x108) e->reserved14 = s.ReadFloat();
    e->drag = s.ReadFloat();
    e->colourStart = s.ReadU32();
    e->colourEnd = s.ReadU32();
    // Values in braces are evaluated from left to right, so layer 0's mode is read first.
    const uint32_t modes[2] = {s.ReadU32(), s.ReadU32()};
    qvImage* image = nullptr;
    if (!texture.empty() && !s.failed) {
        const std::string path = v >= 0x105 ? texture : std::string(folder ? folder : "") + texture;
        image = qv_Image_Load(path.c_str());
    }
    SetLayerTexture(*e, image, modes);
    if (image) qv_Image_Release(image); // the materials keep theirs
    e->layers[0].switchAge = s.ReadFloat();
    e->life = s.ReadFloat();
    e->flags = s.ReadU32() | PEMIT_CREATED;
    if (v >= 0x102) {
        e->streakBase = s.ReadFloat();
        e->streakWidth = s.ReadFloat();
        e->streakScale = s.ReadFloat();
        e->quadWidth = s.ReadFloat();
    } else {
        e->streakBase = e->streakWidth = e->quadWidth = 1.0f;
    }
    if (v >= 0x107) {
        e->randomMin = s.ReadFloat();
        e->randomMax = s.ReadFloat();
    }
    if (v >= 0x105) {
        const uint32_t modelFlag = s.ReadU32();
        if (modelFlag & 1) {
            std::string name;
            if (longNames) {
                const uint32_t m = s.ReadU32();
                if (!s.failed && m > s.Left()) s.failed = true;
                if (!s.failed) {
                    name.assign(reinterpret_cast<const char*>(s.cursor), m);
                    name = name.c_str();
                    s.Skip(m);
                    // Long names are padded to a multiple of four bytes: a length of 10 skips 2
                    // more.
                    if (m & 3) s.Skip(4 - (m & 3));
                }
            } else {
                char fixed[33] = {};
                s.ReadBytes(fixed, 32); // at most 32 bytes, terminated or not
                name = fixed;
            }
            if (!s.failed && !name.empty()) {
                const std::string path = std::string(folder ? folder : "") + name;
                e->model = qv_Model_Load(path.c_str());
            }
            if (!s.failed) {
                // Set even if the model could not be loaded; DrawModels tests for a null model and
                // draws nothing.
                e->renderKind = 1;
                QV::Material* first = e->model && e->model->prep && !e->model->prep->material_groups.empty()
                                          ? e->model->prep->material_groups[0].material
                                          : nullptr;
                if (!first) {
                    if (e->layers[0].material) e->layers[0].material->Release();
                    e->layers[0].material = new QV::Material("Emitter material", e->colourStart);
                } else {
                    if (e->layers[0].material) e->layers[0].material->Release();
                    // Layer 0 takes over the material of the model's first group and needs its own
                    // reference, as the destructor releases it.
                    e->layers[0].material = first;
                    e->layers[0].material->AddRef();
                }
            }
        }
    }
    if (v >= 0x109) e->materialParameter = s.ReadFloat();
    if (s.failed) {
        delete e;
        qv_SetLastError(30);
        return nullptr;
    }
    return e;
}

// Always writes version 0x109, in the order in which qv_ParticleEmitter_Read takes it for that
// version, so the two must change together.
void qv_ParticleEmitter_Write(const QV::ParticleEmitter& e, qvSceneWriter& w)
{
    w.WriteU16(0x109);
    w.WriteU32(e.spawnShape);
    w.WriteU32(e.renderKind);
    w.WriteFloat(e.boundingRadius);
    w.WriteFloat(e.attractorCore);
    w.WriteFloat(e.attractorRange);
    w.WriteFloat(e.attractorStrength);
    std::string texture;
    const QV::Material* m0 = e.layers[0].material;
    if (m0 && !m0->textureSlots.empty() && m0->textureSlots[0].image) texture = BaseName(m0->textureSlots[0].image->name);
    w.WriteU32(uint32_t(texture.size()));
    w.WriteBytes(texture.data(), texture.size());
    w.WriteFloat(e.timeLeft);
    // The shape pair goes out twice, because the reader skips the first eight bytes of it and
    // takes the second.
    for (float f : {e.acceleration.x, e.acceleration.y, e.acceleration.z, e.sizeStart, e.sizeEnd, e.maxSpeed, e.direction.x,
                    e.direction.y, e.direction.z, e.speed, e.speedVariation, e.coneAngleMin, e.coneAngleMax, e.shapeA,
                    e.shapeB, e.shapeA, e.shapeB, e.rate, e.reserved14, e.drag})
        w.WriteFloat(f);
    w.WriteU32(e.colourStart);
    w.WriteU32(e.colourEnd);
    for (const qvEmitterLayer& l : e.layers) {
        // The mode is widened with its sign: 0xFF is written as 0xFFFFFFFF, and the reader's cut
        // to eight bits gives 0xFF again.
        const int8_t mode = l.material && !l.material->textureSlots.empty() ? int8_t(l.material->textureSlots[0].blendMode) : 0;
        w.WriteU32(uint32_t(int32_t(mode)));
    }
    w.WriteFloat(e.layers[0].switchAge);
    w.WriteFloat(e.life);
    // These flags describe the running state, so they stay out of the record. Without
    // PEMIT_FRAME_VALID a fixed frame is worked out anew after loading.
    w.WriteU32(e.flags & ~(PEMIT_FRAME_VALID | PEMIT_STOPPED | PEMIT_ACTIVE));
    for (float f : {e.streakBase, e.streakWidth, e.streakScale, e.quadWidth, e.randomMin, e.randomMax}) w.WriteFloat(f);
    const bool hasModel = e.renderKind == 1;
    w.WriteU32(hasModel ? 1 : 0);
    if (hasModel) w.WriteName(e.model && e.model->name ? e.model->name : "");
    w.WriteFloat(e.materialParameter);
}

// Starts at the version word, after the tag that WriteTagged puts in front. Container versions
// from 0x400 use the long form of model names.
QV::LumpObject* qv_ParticleEmitter_ReadTagged(qvSceneStream& stream, const char* folder, QV::Lump*, uint32_t,
                                              uint32_t version)
{
    return qv_ParticleEmitter_Read(folder, stream, version >= 0x400);
}

// dst drops its particles, materials and model, then takes references to those of src. It keeps
// its owner, frame and emission remainder. The attractor, containment and inherited velocity are
// copied as plain pointers, so both emitters depend on the same objects. Nothing happens when both
// are the same emitter.
void qv_ParticleEmitter_CopySettings(QV::ParticleEmitter* dst, const QV::ParticleEmitter* src)
{
    if (!dst || !src || dst == src) return;
    for (qvEmitterLayer& l : dst->layers)
        if (l.material) l.material->Release();
    if (dst->model) dst->model->Release();
    qv_ParticleEmitter_ReleaseParticles(dst);
    const float accumulator = dst->emitAccumulator;
    const qvM34 frame = dst->frameMatrix;
    QV::Lump* owner = dst->owner;
    dst->boundingRadius = src->boundingRadius;
    dst->reserved14 = src->reserved14;
    dst->spawnShape = src->spawnShape;
    dst->shapeA = src->shapeA;
    dst->shapeB = src->shapeB;
    dst->shapePoints = src->shapePoints;
    dst->renderKind = src->renderKind;
    dst->flags = src->flags;
    for (int i = 0; i < 2; ++i) {
        dst->layers[i].material = src->layers[i].material;
        dst->layers[i].switchAge = src->layers[i].switchAge;
        if (dst->layers[i].material) dst->layers[i].material->AddRef();
    }
    dst->life = src->life;
    dst->model = src->model;
    if (dst->model) dst->model->AddRef();
    dst->direction = src->direction;
    dst->speed = src->speed;
    dst->speedVariation = src->speedVariation;
    dst->coneAngleMin = src->coneAngleMin;
    dst->coneAngleMax = src->coneAngleMax;
    dst->quadWidth = src->quadWidth;
    dst->birthAge = src->birthAge;
    dst->sizeStart = src->sizeStart;
    dst->sizeEnd = src->sizeEnd;
    dst->colourStart = src->colourStart;
    dst->colourEnd = src->colourEnd;
    dst->spawnOffset = src->spawnOffset;
    dst->randomMin = src->randomMin;
    dst->randomMax = src->randomMax;
    dst->materialParameter = src->materialParameter;
    dst->streakBase = src->streakBase;
    dst->streakWidth = src->streakWidth;
    dst->streakScale = src->streakScale;
    dst->spinSpeed = src->spinSpeed;
    dst->spinPeriodA = src->spinPeriodA;
    dst->spinPeriodB = src->spinPeriodB;
    dst->inheritVelocity = src->inheritVelocity;
    dst->rate = src->rate;
    dst->timeLeft = src->timeLeft;
    dst->acceleration = src->acceleration;
    dst->attractor = src->attractor;
    dst->attractorCore = src->attractorCore;
    dst->attractorRange = src->attractorRange;
    dst->attractorStrength = src->attractorStrength;
    dst->drag = src->drag;
    dst->maxSpeed = src->maxSpeed;
    dst->shouldRun = src->shouldRun;
    dst->onExpired = src->onExpired;
    dst->onFinished = src->onFinished;
    dst->onDestroy = src->onDestroy;
    dst->maxParticles = src->maxParticles;
    dst->targetName = src->targetName;
    dst->containment = src->containment;
    dst->emitAccumulator = accumulator;
    dst->frameMatrix = frame;
    dst->owner = owner;
}

// Empties both lists without recording deaths in the replay. The head moves on before Give, which
// overwrites the record's link. The emitter can be used again afterwards.
void qv_ParticleEmitter_ReleaseParticles(QV::ParticleEmitter* e)
{
    if (!e) return;
    for (qvEmitterLayer& l : e->layers) {
        while (qvLayerParticle* p = l.particles) {
            l.particles = p->next;
            Give(p);
        }
        l.count = 0;
    }
}

// Covers the lump and those below it. Emitters that are not on the chain are passed over,
// particles and flags included.
void qv_Lump_ReleaseEmitters(QV::Lump* lump)
{
    for (QV::Lump* l = lump; l; l = qv_Lump_NextInTree(l, lump)) {
        auto* e = dynamic_cast<QV::ParticleEmitter*>(l->object);
        if (!e || !e->onChain) continue;
        qv_LocalisedEffect_Unregister(e);
        e->flags &= ~PEMIT_STOPPED;
        qv_ParticleEmitter_ReleaseParticles(e);
    }
}

QV::Lump* qv_Lump_CreatePointEmitter(float life, float speedZ, float coneAngle, float rate)
{
    auto* e = qv_ParticleEmitter_Create();
    QV::Lump* lump = qv_Lump_CreateWithObject("point_emitter", e);
    // Drops the creating reference, which leaves the lump's; e stays usable below because the lump
    // keeps it alive.
    e->Release(); // the lump's
    e->flags |= PEMIT_CONE;
    const qvV3 d{0, 0, speedZ};
    // Below about 1.2e-7 the speed counts as zero and a fixed direction is used, as the other
    // branch divides by the speed. A speedZ of -3 gives speed 3 and direction (0, 0, -1).
    if (qv_V3_LengthSq(d) <= 1.0f / 70368744177664.0f) {
        e->direction = {1, 0, 0};
        e->speed = 0;
    } else {
        e->speed = std::fabs(speedZ);
        e->direction = {0, 0, speedZ / e->speed};
    }
    e->speedVariation = 0.1f;
    e->rate = rate;
    // Start and end differ only in the top byte, alpha, which goes from 0x20 to 0: particles fade
    // without changing hue.
    e->colourStart = 0x20808064;
    e->colourEnd = 0x00808064;
    e->life = life;
    e->coneAngleMin = 0;
    e->coneAngleMax = coneAngle;
    e->spawnShape = 0;
    e->quadWidth = 1.0f;
    qv_M34_FromEuler(-90, 0, 0, lump->matrix);
    return lump;
}

namespace {
// Null for a null lump, one without an object, or one whose object is something else; the calls
// below then do nothing and still return 0.
QV::ParticleEmitter* On(QV::Lump* lump) { return lump ? dynamic_cast<QV::ParticleEmitter*>(lump->object) : nullptr; }
} // namespace

int qv_Lump_StartEmitter(QV::Lump* lump)
{
    if (QV::ParticleEmitter* e = On(lump)) {
        e->flags &= ~PEMIT_STOPPED;
        lump->flags |= LUMP_ACTIVE;
        qv_LocalisedEffect_Register(e);
    }
    return 0;
}

// Starting clears PEMIT_STOPPED, so the next update can emit the burst and stop again. The
// velocity is kept as a pointer and read at the births, so it must outlive this call.
int qv_Lump_BurstEmitter(QV::Lump* lump, const qvV3* velocity)
{
    if (QV::ParticleEmitter* e = On(lump)) {
        qv_Lump_StartEmitter(lump);
        e->flags |= PEMIT_BURST;
        e->inheritVelocity = velocity;
    }
    return 0;
}

// Particles already out live on. The remainder of 1 means that, after a restart, the first update
// able to emit gives a birth at once.
int qv_Lump_StopEmitter(QV::Lump* lump)
{
    if (QV::ParticleEmitter* e = On(lump)) {
        e->flags |= PEMIT_STOPPED;
        e->emitAccumulator = 1.0f;
    }
    return 0;
}

// Stops births and lets the remaining particles run out with the linear blend. Unless onFinished
// takes over, PEMIT_REPLAY_MADE then makes Finish deactivate the lump, which is not destroyed.
int qv_Lump_FinishEmitter(QV::Lump* lump)
{
    if (QV::ParticleEmitter* e = On(lump)) e->flags |= PEMIT_KEEP | PEMIT_REPLAY_MADE | PEMIT_LINEAR_BLEND | PEMIT_STOPPED;
    return 0;
}
