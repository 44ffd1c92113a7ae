/*
 * Spawns, ages, moves and draws particles, either as camera-facing quads, as lightning bolts or as
 * copies of a lump, and stores emitters in scene records. Each frame Update leads through Step to
 * Emit, which fills the particle array up to the live count, and then to UpdateParticles, which
 * advances the timeline and steps or removes particles. Capture and Draw later read that same
 * array. Changed parameters take effect on the timeline only after CalculateStageTimes. Clones
 * come from a shared pool while it has free slots, and go back through the release function for
 * lumps.
 */
#include "engine/scene/DoItAllParticleEmitter.h"

#include "engine/maths/FloatColour.h"
#include "engine/maths/Random.h"
#include "engine/render/GroupDraw.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/scene/LightningBolts.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/World.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace {

using QV::DoItAllParticleEmitter;
using QV::Lump;

// Slots below g_taken are handed out and the rest are free, so taking one is just a step of
// g_taken. Giving one back swaps it with the last taken slot to keep that split. The pool holds
// its own reference to each emitter, taken or not.
DoItAllParticleEmitter* g_pool[QV_EMITTER_POOL_SIZE] = {};
int g_taken = 0;
uint8_t g_debugFlags = 0;
uint32_t g_particlesDrawn = 0;

// The sine and cosine of an angle in degrees, exact at the quarter turns.
void SinCos(float degrees, float& s, float& c)
{
    // fmod keeps the sign of its input, so negative angles are brought up by a full turn before
    // the quarter-turn tests: -90 becomes 270 and gives exactly s = -1, c = 0.
    const float turn = std::fmod(degrees, 360.0f);
    const float a = turn < 0 ? turn + 360.0f : turn;
    if (a == 0.0f) s = 0, c = 1;
    else if (a == 90.0f) s = 1, c = 0;
    else if (a == 180.0f) s = 0, c = -1;
    else if (a == 270.0f) s = -1, c = 0;
    else {
        const float r = a * 0.017453292519943295f;
        s = std::sin(r);
        c = std::cos(r);
    }
}

// Both new components are computed before either is stored, because each needs the old y and z. A
// turn of 90 takes (0, 0, 1) to (0, -1, 0).
void RotateX(qvV3& v, float degrees)
{
    float s, c;
    SinCos(degrees, s, c);
    const float y = c * v.y - s * v.z, z = s * v.y + c * v.z;
    v.y = y;
    v.z = z;
}
// With 90 degrees this takes (0, 0, 1) to (1, 0, 0); the sign of s is on the other term than in
// the X and Z turns.
void RotateY(qvV3& v, float degrees)
{
    float s, c;
    SinCos(degrees, s, c);
    const float x = c * v.x + s * v.z, z = -s * v.x + c * v.z;
    v.x = x;
    v.z = z;
}
void RotateZ(qvV3& v, float degrees)
{
    float s, c;
    SinCos(degrees, s, c);
    const float x = c * v.x - s * v.y, y = s * v.x + c * v.y;
    v.x = x;
    v.y = y;
}

// True for draws up to 16383 (1638300 is below the limit) and false from 16384 on (1638400), which
// halves a draw range of 0 to 32767.
bool CoinFlip() { return qv_Random_Draw() * 100 < 1638350; }

// A rate over a stage; a stage of no length gets none.
float Rate(float from, float to, float length) { return length > 0 ? (to - from) / length : 0.0f; }

qvParticleColour Lerp(const qvParticleColour& a, const qvParticleColour& b, float t)
{
    return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b), a.a + t * (b.a - a.a)};
}

// One draw serves all four channels, so the result lies on the straight line between a and b.
// Between red and blue it gives some purple, never a colour outside that blend.
qvParticleColour RandomColour(const qvParticleColour& a, const qvParticleColour& b)
{
    return Lerp(a, b, float(qv_Random_Draw()) / 32767.0f);
}

// The ceiling is 255 while packing treats 1 as full. A channel can therefore climb past 1 during a
// stage and stay at full brightness until a negative rate has brought it below 1 again.
float Clamp255(float v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Gives null for an empty object pointer and for an object of another class, so callers can pass a
// lump's object without testing it first.
DoItAllParticleEmitter* AsEmitter(QV::LumpObject* object) { return dynamic_cast<DoItAllParticleEmitter*>(object); }

// The pointer is cleared along with the reference, so a second call on the same member does
// nothing.
void ReleaseMaterial(QV::Material*& m)
{
    if (m) m->Release();
    m = nullptr;
}

} // namespace

// ---- debug flags ------------------------------------------------------------------------------

void qv_Render_SetDebugFlags(uint8_t flags) { g_debugFlags = flags; }
uint8_t qv_Render_DebugFlags() { return g_debugFlags; }
uint32_t qv_Render_ParticlesDrawn() { return g_particlesDrawn; }
void qv_Render_ResetParticlesDrawn() { g_particlesDrawn = 0; }
void qv_Render_AddParticlesDrawn(uint32_t n) { g_particlesDrawn += n; }

// Alpha goes in the top byte, then red, green and blue: the default colour {1, 0, 0, 1} packs to
// 0xFFFF0000.
uint32_t qv_Particle_PackColour(const qvParticleColour& c)
{
    // Channels above 1 would carry into their neighbour at packing: each is clamped first.
    const auto byte = [](float v) -> uint32_t {
        // Written as a negated comparison so that NaN also ends up as 0 instead of reaching the
        // integer conversion.
        if (!(v > 0)) return 0;
        if (v >= 1) return 255;
        // The fraction is cut off, not rounded: 0.5 gives 127.
        return uint32_t(v * 255.0f);
    };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

namespace QV {

// Sets parameters only. Capacity, registration as an effect and the first material come from
// Initialise, which has to run before the emitter can spawn anything.
DoItAllParticleEmitter::DoItAllParticleEmitter() { SetDefaults(); }

// Bolts and lumps held by particles are released through the particle records, so that happens
// before the array goes. Bolt storage is freed after the array, when no particle points into it
// any more.
DoItAllParticleEmitter::~DoItAllParticleEmitter()
{
    if (onChain) {
        KillAllParticles();
        Reset();
        qv_LocalisedEffect_Unregister(this);
    }
    Reset();
    particles.reset();
    qv_Bolt_FreeAll(*this);
    ReleaseMaterial(material);
    if (model) model->Release();
    model = nullptr;
}

// Also drops the material, so a caller that wants to draw must follow with EnsureMaterial, as
// Initialise does. The stage times are worked out last because they depend on the flags and keys
// set here.
void DoItAllParticleEmitter::SetDefaults()
{
    flags = QV_EMITTER_DEFAULT_FLAGS;
    emissionExtent[0] = emissionExtent[1] = 0;
    directionAngles[0] = {0, 0, 0};
    directionAngles[1] = {360, 360, 360};
    spare[0] = spare[1] = 0;
    timelineLife[0] = 5;
    timelineLife[1] = 10;
    // Entries 0 and 2 are the range of the first stage boundary, 1 and 3 that of the second, all
    // in percent of a life. These defaults put the boundaries at exactly 10 and 90 percent.
    const float ends[4] = {10, 90, 10, 90};
    std::memcpy(timelineStageEnd, ends, sizeof ends);
    std::memcpy(particleStageEnd, ends, sizeof ends);
    accelerationRange[0] = accelerationRange[1] = {};
    // Within a key, entries 0 and 1 are the lowest and highest speed. Entries 2 and 3 are the
    // range of the emission rate per second, or of the number of particles when the emitter fires
    // once.
    for (auto& k : emissionKeys) {
        k[0] = 1;
        k[1] = 2;
        k[2] = 10;
        k[3] = 20;
    }
    for (int k = 0; k < 4; ++k) {
        attractStrength[k] = orbitRadius[k] = attractRange[k] = 0;
        spinKeys[0][k] = spinKeys[1][k] = {};
        sizeKeys[0][k] = 0;
        sizeKeys[1][k] = 0.1f;
        colourKeys[0][k] = colourKeys[1][k] = {1, 0, 0, 1};
        dragKeys[0][k] = dragKeys[1][k] = 0;
    }
    attractScale = 1.0f;
    particleLife[0] = 1;
    particleLife[1] = 3;
    streakLength = 0.01f;
    quadHeight = 1.0f;
    childHoldStage = 0;
    lightning = qvLightningParams{};
    blendMode = 1;
    ReleaseMaterial(material);
    CalculateStageTimes();
}

// Particle storage is not allocated here; Emit does that on the first spawn. The material is
// ensured at the end because SetDefaults releases whatever was there.
void DoItAllParticleEmitter::Initialise(uint32_t particleCapacity)
{
    accumulator = 0;
    particles.reset();
    liveCount = 0;
    owner = nullptr;
    poolIndex = -1;
    explicitTargetSet = false;
    capacity = particleCapacity;
    SetDefaults();
    qv_LocalisedEffect_Register(this);
    lastActive = 0;
    EnsureMaterial();
}

// Draws a fresh random timeline and puts it back to stage 0. It must run again after the flags,
// the timeline life, the stage ends or the emission keys change, since UpdateTimeline works from
// the durations and rates stored here and not from the keys.
void DoItAllParticleEmitter::CalculateStageTimes()
{
    if (flags & EMITTER_TIMELINE) {
        // A life of 10 seconds with boundaries at 10 and 90 percent gives stages of 1, 8 and 1
        // seconds. Each rate then carries a value from key s to key s + 1 within stage s: a speed
        // going from 1 to 5 over the 8 seconds rises by 0.5 a second.
        const float life = qv_RandomFloatNonZero(timelineLife[0], timelineLife[1]);
        const float e1 = qv_RandomFloat(timelineStageEnd[0], timelineStageEnd[2]) / 100.0f;
        const float e2 = qv_RandomFloat(timelineStageEnd[1], timelineStageEnd[3]) / 100.0f;
        timelineDuration[0] = e1 * life;
        timelineDuration[1] = (e2 - e1) * life;
        timelineDuration[2] = (1 - e2) * life;
        for (int p = 0; p < 4; ++p) {
            for (int s = 0; s < 3; ++s) timelineRate[p][s] = Rate(emissionKeys[s][p], emissionKeys[s + 1][p], timelineDuration[s]);
            timelineCurrent[p] = emissionKeys[0][p];
        }
    } else {
        for (auto& r : timelineRate) r[0] = 0;
    }
    attractScale = 1.0f;
    timelineStage = 0;
}

// Releases the bolts and lumps the particles hold but leaves the live count and the array alone;
// Reset and ReleaseParticles deal with those. It decides by the current flags what a particle can
// hold, so call it before changing the lightning or lump flag. The cleared pointers keep a
// repeated call from releasing twice.
void DoItAllParticleEmitter::KillAllParticles()
{
    if (!particles) return;
    for (uint32_t i = 0; i < liveCount; ++i) {
        qvParticle2& p = particles[i];
        if ((flags & EMITTER_LIGHTNING) && p.bolt) {
            qv_Bolt_Release(*this, p.bolt, true);
            p.bolt = nullptr;
        }
        if ((flags & EMITTER_LUMP_PARTICLES) && p.attached) {
            qv_Lump_Destroy(p.attached);
            p.attached = nullptr;
        }
    }
}

// Keeps parameters, storage and stage durations. Clearing the finished flag lets a one-shot
// emitter fire again on its next step.
void DoItAllParticleEmitter::Reset()
{
    KillAllParticles();
    flags &= ~EMITTER_FINISHED;
    accumulator = 0;
    liveCount = 0;
    timelineStage = 0;
}

void DoItAllParticleEmitter::Restart()
{
    Reset();
    // Update skips an emitter whose lump is not active, so the restart has to wake the lump as
    // well.
    if (owner) owner->flags |= LUMP_ACTIVE;
    CalculateStageTimes();
}

// Has no effect on an emitter that does not attract. Once set, the point takes precedence over the
// owner's child; Reset and Restart leave it in place, and Initialise clears it.
void DoItAllParticleEmitter::SetTarget(const qvV3& point)
{
    if (!(flags & EMITTER_ATTRACT)) return;
    explicitTarget = point;
    explicitTargetSet = true;
}

Lump* DoItAllParticleEmitter::GetTargetLump() const
{
    return (flags & EMITTER_ATTRACT) && owner ? owner->child : nullptr;
}

// Does nothing while an owned emitter still has live particles. With no owner the particles are
// given up even if some are alive, since nothing will step them again.
void DoItAllParticleEmitter::ReleaseParticles()
{
    if (!owner || liveCount == 0) {
        KillAllParticles();
        particles.reset();
        liveCount = 0;
    }
}

void DoItAllParticleEmitter::Update(float)
{
    // Idle storage goes as soon as the last particle has died.
    if (lastActive != 0 && liveCount == 0 && particles) ReleaseParticles();
    if (flags & EMITTER_DISABLED) return;
    if (!owner || !(owner->flags & LUMP_ACTIVE) || owner->captureFrame == 0) return;
    // An emitter whose lump has not been captured for more than 3600 frames, about a minute at 60
    // a second, is no longer stepped. Its particles keep their state and go on from there once the
    // frame stamp is renewed.
    if (qv_Time_FrameCounter() - owner->captureFrame > 3600) return;
    if (!randomSource) {
        Step(owner);
        return;
    }
    // The emitter's own random source is active for exactly this step, so the draws for spawning
    // and for the timeline come from it. It has to be switched off again before returning, or
    // draws elsewhere would use it too.
    qv_Random_Activate(*randomSource);
    Step(owner);
    qv_Random_Deactivate(*randomSource);
}

void DoItAllParticleEmitter::Step(Lump* lump)
{
    frameTime = qv_Time_FrameSeconds();
    // A held emitter is frozen whole: it neither spawns nor moves the particles it has. A parent
    // emitter sets and clears this flag in UpdateTimeline.
    if (flags & EMITTER_HELD) return;
    if ((flags & EMITTER_ATTRACT) && (flags & EMITTER_ATTRACT_ON)) {
        // Kept squared so that each particle can be compared by squared distance, with a root
        // taken only when it is really pulled or pushed.
        orbitRadiusSq = orbitRadius[timelineStage] * orbitRadius[timelineStage];
        attractRangeSq = attractRange[timelineStage] * attractRange[timelineStage];
    }
    (void)lump;
    // Spawning comes first, so a new particle already makes its first move in the step that
    // created it.
    Emit();
    UpdateParticles();
}

// The attraction target of this step: the explicit one, else the world position of the owner's
// first child, else the origin.
static qvV3 TargetOf(const DoItAllParticleEmitter& e)
{
    if (e.explicitTargetSet) return e.explicitTarget;
    if (!e.owner || !e.owner->child) return {0, 0, 0};
    qvM34 m;
    qv_Lump_GetRelativeMatrix(nullptr, e.owner->child, m);
    return m.P;
}

void DoItAllParticleEmitter::Emit()
{
    if (flags & EMITTER_FINISHED) return;
    float n;
    if (flags & EMITTER_TIMELINE) n = qv_RandomFloat(timelineCurrent[2], timelineCurrent[3]) * frameTime;
    else if (flags & EMITTER_LOOP) n = qv_RandomFloat(emissionKeys[0][2], emissionKeys[0][3]) * frameTime;
    else {
        n = qv_RandomFloat(emissionKeys[0][2], emissionKeys[0][3]);
        // Without a timeline or loop the drawn number is a count, not a rate, and is spent in this
        // single step. The flag stops later calls at the top, while the particles already made
        // live on.
        flags |= EMITTER_FINISHED;
    }
    if (!(n == n)) n = 0; // a NaN rate spawns nothing and leaves the accumulator defined
    accumulator += n;
    const float whole = std::trunc(accumulator);
    // The whole part is taken off before the capacity limit is applied, so particles that find no
    // room are dropped and do not pile up for a later burst.
    accumulator -= whole;
    // The comparison with the capacity is made in float, before the cast, because converting a
    // float too large for the integer type is undefined.
    uint32_t count = whole > 0 ? (whole > float(capacity) ? capacity : uint32_t(whole)) : 0;
    if (liveCount + count > capacity) count = capacity - liveCount;
    if (count == 0) return;
    lastActive = qv_Time_SystemSeconds();
    // The array is made at full capacity and never grows. Running bolts hold the address of their
    // particle's position, so the records must not be moved by a reallocation.
    if (!particles) particles.reset(new qvParticle2[capacity]);
    for (uint32_t i = 0; i < count; ++i) SpawnParticle(particles[liveCount + i]);
    liveCount += count;
}

// Fills a record in three steps: it draws four keys for colour, size, drag and spin, turns them
// into a rate per stage, then picks a place and velocity in the emitter's space and takes them to
// the world. The record may have belonged to a dead particle, so what later steps read has to be
// set here. Only the bolt pointer is looked at before it is written.
void DoItAllParticleEmitter::SpawnParticle(qvParticle2& p)
{
    p.flags = 0;
    p.stage = 0;
    const float life = qv_RandomFloatNonZero(particleLife[0], particleLife[1]);
    qvParticleColour colour[4];
    float size[4], drag[4];
    qvV3 spin[4];
    if (flags & EMITTER_STAGED) {
        const float e1 = qv_RandomFloat(particleStageEnd[0], particleStageEnd[2]) / 100.0f;
        const float e2 = qv_RandomFloat(particleStageEnd[1], particleStageEnd[3]) / 100.0f;
        // A life of 2 seconds with boundaries at 0.1 and 0.9 is split into 0.2, 1.6 and 0.2
        // seconds.
        p.stages[0].remaining = e1 * life;
        p.stages[1].remaining = (e2 - e1) * life;
        p.stages[2].remaining = (1 - e2) * life;
        for (int k = 0; k < 4; ++k) {
            colour[k] = RandomColour(colourKeys[0][k], colourKeys[1][k]);
            size[k] = qv_RandomFloat(sizeKeys[0][k], sizeKeys[1][k]);
            drag[k] = qv_RandomFloat(dragKeys[0][k], dragKeys[1][k]);
            // Spin keys are stored in turns a second and used in degrees: 0.5 becomes 180 degrees
            // a second.
            spin[k] = {qv_RandomFloat(spinKeys[0][k].x, spinKeys[1][k].x) * 360.0f,
                       qv_RandomFloat(spinKeys[0][k].y, spinKeys[1][k].y) * 360.0f,
                       qv_RandomFloat(spinKeys[0][k].z, spinKeys[1][k].z) * 360.0f};
        }
    } else {
        // The whole life sits in stage 0. The other two stages have no length, for which Rate
        // gives zero, so they add no change.
        p.stages[0].remaining = life;
        p.stages[1].remaining = p.stages[2].remaining = 0;
        // The first pair of keys has two meanings. With a fade they are the start and end values,
        // reached over the life; without one they bound a random value that the particle keeps.
        if (flags & EMITTER_COLOUR_FADE) {
            colour[0] = colourKeys[0][0];
            colour[1] = colourKeys[1][0];
        } else colour[0] = colour[1] = RandomColour(colourKeys[0][0], colourKeys[1][0]);
        if (flags & EMITTER_SIZE_FADE) {
            size[0] = sizeKeys[0][0];
            size[1] = sizeKeys[1][0];
        } else size[0] = size[1] = qv_RandomFloat(sizeKeys[0][0], sizeKeys[1][0]);
        drag[0] = drag[1] = drag[2] = drag[3] = qv_RandomFloat(dragKeys[0][0], dragKeys[1][0]);
        const qvV3 s{qv_RandomFloat(spinKeys[0][0].x, spinKeys[1][0].x) * 360.0f,
                     qv_RandomFloat(spinKeys[0][0].y, spinKeys[1][0].y) * 360.0f,
                     qv_RandomFloat(spinKeys[0][0].z, spinKeys[1][0].z) * 360.0f};
        spin[0] = spin[1] = spin[2] = spin[3] = s;
        colour[2] = colour[3] = colour[1];
        size[2] = size[3] = size[1];
    }
    // One flip per axis turns the sign of all four keys together, so a particle spins either way
    // round but keeps the course of its keys. This must come before the rates below, which are
    // differences of these keys.
    if (CoinFlip())
        for (auto& s : spin) s.x = -s.x;
    if (CoinFlip())
        for (auto& s : spin) s.y = -s.y;
    if (CoinFlip())
        for (auto& s : spin) s.z = -s.z;
    p.colour = colour[0];
    p.spin = spin[0];
    p.size = size[0];
    p.drag = drag[0];
    p.rotation = {};
    p.acceleration = {};
    if (flags & EMITTER_ACCELERATION)
        p.acceleration = {qv_RandomFloat(accelerationRange[0].x, accelerationRange[1].x),
                          qv_RandomFloat(accelerationRange[0].y, accelerationRange[1].y),
                          qv_RandomFloat(accelerationRange[0].z, accelerationRange[1].z)};
    // Stage s runs from key s to key s + 1: a size going from 0.1 to 0.5 in 2 seconds gets a rate
    // of 0.2 a second.
    for (int s = 0; s < 3; ++s) {
        qvParticle2Stage& st = p.stages[s];
        const float t = st.remaining;
        st.colourRate = {Rate(colour[s].r, colour[s + 1].r, t), Rate(colour[s].g, colour[s + 1].g, t),
                         Rate(colour[s].b, colour[s + 1].b, t), Rate(colour[s].a, colour[s + 1].a, t)};
        st.sizeRate = Rate(size[s], size[s + 1], t);
        st.dragRate = Rate(drag[s], drag[s + 1], t);
        st.spinAcceleration = {Rate(spin[s].x, spin[s + 1].x, t), Rate(spin[s].y, spin[s + 1].y, t),
                               Rate(spin[s].z, spin[s + 1].z, t)};
    }
    if (flags & EMITTER_STREAK) p.streakLength = streakLength;

    // With a timeline the speed range is the one reached at this moment; otherwise it is that of
    // the first key.
    const auto speed = [&] {
        float v = (flags & EMITTER_TIMELINE) ? qv_RandomFloat(timelineCurrent[0], timelineCurrent[1])
                                             : qv_RandomFloat(emissionKeys[0][0], emissionKeys[0][1]);
        return v;
    };
    // The turns are made in the order X, Y, Z, each by its own random angle within the range.
    // Changing the order would change the cone of directions that a given range produces.
    const auto turn = [&](qvV3& v) {
        RotateX(v, qv_RandomFloat(directionAngles[0].x, directionAngles[1].x));
        RotateY(v, qv_RandomFloat(directionAngles[0].y, directionAngles[1].y));
        RotateZ(v, qv_RandomFloat(directionAngles[0].z, directionAngles[1].z));
    };
    qvM34 world = qv_M34_Identity();
    if (owner) qv_Lump_GetRelativeMatrix(nullptr, owner, world);
    qvV3 position{}, velocity{};
    bool directed = false;
    if (flags & EMITTER_RING) {
        // The direction is a unit vector in the XZ plane, so its ring lies flat around the
        // emitter's Y axis. The edge flag tilts it about X by a second random angle, which spreads
        // the points over a shell instead. The extents are then the nearest and farthest radius,
        // not a width and a length.
        const float a1 = float(qv_Random_Draw()) * 360.0f / 32768.0f;
        float s, c;
        SinCos(a1, s, c);
        qvV3 direction{s, 0, c};
        if (flags & EMITTER_EDGE) RotateX(direction, float(qv_Random_Draw()) * 360.0f / 32768.0f);
        const float radius = qv_RandomFloat(emissionExtent[0], emissionExtent[1]);
        position = {direction.x * radius, direction.y * radius, direction.z * radius};
        // Directed particles start along the line from the centre to their place, turned by the
        // direction range, or the opposite way with the inward flag. They take no part of the
        // inherited velocity.
        if (flags & EMITTER_DIRECTED) {
            directed = true;
            float v = speed();
            if (flags & EMITTER_INWARD) v = -v;
            velocity = direction;
            turn(velocity);
            velocity = {velocity.x * v, velocity.y * v, velocity.z * v};
        }
    } else if (flags & EMITTER_EDGE) {
        // Places the particle on the outline of a rectangle: the first flip chooses the pair of
        // sides, the second the side. With extents 4 and 2 that is x = -2 or 2 with z from -1 to
        // 1, or z = -1 or 1 with x from -2 to 2. Both pairs are equally likely, whatever their
        // lengths.
        const bool c1 = CoinFlip(), c2 = CoinFlip();
        if (c1) {
            position.x = emissionExtent[0] * (c2 ? -0.5f : 0.5f);
            position.z = qv_RandomFloat(-0.5f * emissionExtent[1], 0.5f * emissionExtent[1]);
        } else {
            position.z = emissionExtent[1] * (c2 ? -0.5f : 0.5f);
            position.x = qv_RandomFloat(-0.5f * emissionExtent[0], 0.5f * emissionExtent[0]);
        }
    } else {
        position.x = qv_RandomFloat(-0.5f * emissionExtent[0], 0.5f * emissionExtent[0]);
        position.z = qv_RandomFloat(-0.5f * emissionExtent[1], 0.5f * emissionExtent[1]);
    }
    if (!directed) {
        velocity = {0, 0, speed()};
        turn(velocity);
    }
    qvV3 worldPosition, worldVelocity;
    // The position takes the emitter's full matrix, but the velocity only its 3x3 part, since a
    // direction must not be shifted. The inherited velocity is added afterwards because it is
    // already in world space.
    qv_M34_TransformPoint(world, position, worldPosition);
    qv_V3_MulRowM33(world, velocity, worldVelocity);
    if (!directed && inheritedVelocity) qv_V3_Add(worldVelocity, *inheritedVelocity, worldVelocity);
    p.position = worldPosition;
    p.velocity = worldVelocity;
    if ((flags & EMITTER_LIGHTNING) && (!p.bolt || p.bolt->state == BOLT_FREE)) {
        // From the particle along the owner's world Y axis; the fade adds to the first stage.
        if (owner) p.position = owner->matrix.P;
        const qvV3 up = world.Y;
        p.bolt = qv_Bolt_StartRoot(*this, &up, &p.position);
        p.stages[0].remaining += currentFadeFactor;
        if (p.bolt) p.bolt->duration = p.stages[0].remaining;
    } else if (!(flags & EMITTER_LIGHTNING)) p.bolt = nullptr;
    // Set after the lightning branch, which may have moved the particle, so that a streak does not
    // begin at the place drawn before.
    p.previous = p.position;
    p.attached = nullptr;
    if ((flags & EMITTER_LUMP_PARTICLES) && owner && owner->child) {
        // The particle carries its own copy of the owner's first child, hung under the world's
        // root and not under the emitter, so later moves of the emitter leave it behind. The
        // particle owns the copy, which is destroyed when it dies or is killed.
        Lump* copy = qv_Lump_New(nullptr);
        qv_Lump_Clone(copy, owner->child);
        if (qvWorld* w = qv_World_Find("DefaultWorld"); w && w->root) qv_Lump_Attach(copy, w->root);
        p.attached = copy;
    }
    // Flat and velocity-aligned particles start from no orientation; the others keep the emitter's
    // orientation at birth, even if the emitter turns later.
    p.spawnMatrix = (flags & (EMITTER_FLAT | EMITTER_ALIGN_VELOCITY)) ? qv_M34_Identity() : world;
}

// Steps the timeline, then every live particle, and closes the gaps left by dead ones. The
// timeline comes before the test for storage so that it keeps running while there are no
// particles.
void DoItAllParticleEmitter::UpdateParticles()
{
    const float now = qv_Time_SystemSeconds();
    UpdateTimeline();
    if (!particles) return;
    if (!(flags & EMITTER_LUMP_PARTICLES)) {
        // The sorted flag follows the material in use now, and Capture picks the draw list by it.
        const bool sorted = material && (material->drawFlags & QV_MDF_BLENDED);
        flags = sorted ? (flags | EMITTER_SORTED) : (flags & ~EMITTER_SORTED);
    }
    // Filled after UpdateTimeline, which can change the stage and switch the attraction on or off;
    // the particles must see the flags as they are after that.
    ParticleStepValues c;
    c.flags = flags;
    c.frameTime = frameTime;
    c.attracting = (flags & EMITTER_ATTRACT) && (flags & EMITTER_ATTRACT_ON);
    if (c.attracting) {
        // The target does not move while the particles step: it is found once.
        c.target = TargetOf(*this);
        c.attractRangeSq = attractRangeSq;
        c.attractScale = attractScale;
        c.attractStrength = attractStrength[timelineStage];
        c.orbitRadiusSq = orbitRadiusSq;
        c.orbitRadius = orbitRadius[timelineStage];
    }
    // The count, the last step and the activity time live in locals while the particles step, so
    // that they are not stored back for every particle.
    uint32_t i = 0, live = liveCount;
    float lastStep = particleStep;
    bool stepped = false;
    qvParticle2* const records = particles.get();
    while (i < live) {
        qvParticle2& p = records[i];
        // A dead particle is overwritten by the last live one and i stays, so the moved particle
        // still gets its step. With 5 alive and number 1 dying, record 4 moves to 1, the count
        // drops to 4 and record 1 is visited again. The order of particles is therefore not kept.
        lastStep = UpdateParticle(p, c);
        if (p.flags & PARTICLE_DEAD) {
            if (p.bolt && (p.bolt->nodeFlags & BOLT_IN_USE)) qv_Bolt_Release(*this, p.bolt, false);
            p.bolt = nullptr;
            if (p.attached) qv_Lump_Destroy(p.attached);
            p.attached = nullptr;
            if (i != live - 1) {
                p = records[live - 1];
                // The old record gives up its lump and bolt, which now belong to the moved copy.
                // Left in place, the bolt would be taken for a running one when the record is next
                // used for a spawn.
                records[live - 1].attached = nullptr;
                records[live - 1].bolt = nullptr;
                if (p.bolt) p.bolt->start = &p.position; // the root starts where its particle now is
            }
            --live;
        } else {
            stepped = true;
            ++i;
        }
    }
    liveCount = live;
    particleStep = lastStep;
    // Refreshed only when at least one particle survived its step, so the time of last activity
    // stays put once the emitter has run dry.
    if (stepped) lastActive = now;
}

inline float DoItAllParticleEmitter::UpdateParticle(qvParticle2& p, const ParticleStepValues& c)
{
    // The emitter's values come from `c`, copied once a step: the particle's byte stores could
    // otherwise alias them and force a reload of each for every particle.
    const uint32_t f = c.flags;
    qvParticle2Stage& st = p.stages[p.stage];
    // The step ends at the stage's end so that no value runs past its key. With 0.01 s left in a
    // stage and a frame of 0.033 s, the particle advances 0.01 s; the rest of the frame is not
    // passed to the next stage.
    const float step = std::min(c.frameTime, st.remaining);
    if (f & (EMITTER_STAGED | EMITTER_COLOUR_FADE)) {
        p.colour.r = Clamp255(p.colour.r + st.colourRate.r * step);
        p.colour.g = Clamp255(p.colour.g + st.colourRate.g * step);
        p.colour.b = Clamp255(p.colour.b + st.colourRate.b * step);
        p.colour.a = Clamp255(p.colour.a + st.colourRate.a * step);
    }
    if (f & (EMITTER_STAGED | EMITTER_SIZE_FADE)) {
        p.size += st.sizeRate * step;
        // Keeps a shrinking particle from turning inside out or vanishing before its life is over.
        if (p.size <= 0) p.size = 0.01f;
    }
    if (f & EMITTER_ACCELERATION) {
        p.velocity.x += p.acceleration.x * step;
        p.velocity.y += p.acceleration.y * step;
        p.velocity.z += p.acceleration.z * step;
    }
    const qvV3& target = c.target;
    if (c.attracting) {
        qvV3 d;
        qv_V3_Sub(target, p.position, d);
        const float lengthSq = qv_V3_LengthSq(d);
        // On the target itself there is no direction to pull in, and the division by the distance
        // below would fail, so the particle is stopped.
        if (lengthSq == 0) p.velocity = {};
        else if (c.attractRangeSq * c.attractScale > lengthSq) {
            // Dividing by the distance makes the pull equally strong at any distance within range.
            // For an offset of (3, 0, 4), scale 1, strength 10 and a step of 0.1 s, k is 1 / 5 *
            // 10 * 0.1 = 0.2, which adds (0.6, 0, 0.8), a change in speed of 1.
            const float k = c.attractScale / std::sqrt(lengthSq) * c.attractStrength * step;
            p.velocity.x += d.x * k;
            p.velocity.y += d.y * k;
            p.velocity.z += d.z * k;
        }
    }
    if ((f & EMITTER_DRAG) && step > 0) {
        // Drag is the share of velocity lost per second: with drag 2 and a step of 0.1 s the
        // particle keeps 80 percent of it. The drag rate is applied first, so the loss uses the
        // value at the step's end.
        p.drag += st.dragRate * step;
        const float k = p.drag * step;
        p.velocity.x -= p.velocity.x * k;
        p.velocity.y -= p.velocity.y * k;
        p.velocity.z -= p.velocity.z * k;
    }
    // Taken before the move, so that the streak reaches back along the path of this step.
    if (f & EMITTER_STREAK) p.previous = p.position;
    p.position.x += p.velocity.x * step;
    p.position.y += p.velocity.y * step;
    p.position.z += p.velocity.z * step;
    // Orbiting is a minimum distance enforced after the move: a particle that came closer than the
    // radius is pushed straight out to it. At distance 1 with radius 2, k is 2 and the offset
    // doubles. Exactly on the target there is no direction to push in, so it stays.
    if (c.attracting) {
        qvV3 d;
        qv_V3_Sub(p.position, target, d);
        const float lengthSq = qv_V3_LengthSq(d);
        if (lengthSq == 0) p.position = target;
        else if (c.orbitRadiusSq > lengthSq) {
            const float k = c.orbitRadius / std::sqrt(lengthSq);
            p.position = {target.x + d.x * k, target.y + d.y * k, target.z + d.z * k};
        }
    }
    if (f & EMITTER_SPIN) {
        p.spin.x += st.spinAcceleration.x * step;
        p.spin.y += st.spinAcceleration.y * step;
        p.spin.z += st.spinAcceleration.z * step;
        p.rotation.x += p.spin.x * step;
        p.rotation.y += p.spin.y * step;
        p.rotation.z += p.spin.z * step;
    }
    st.remaining -= step;
    // A particle with a bolt lives as long as the bolt does, and its own remaining time does not
    // end it. Without a bolt, a staged particle moves on to its next stage and dies after the
    // third; any other dies when its single stage has run out.
    if (p.bolt) {
        if (!(p.bolt->nodeFlags & BOLT_IN_USE)) {
            p.bolt = nullptr;
            p.flags |= PARTICLE_DEAD;
        }
    } else if (st.remaining <= 0) {
        if ((f & EMITTER_STAGED) && p.stage < 2) ++p.stage;
        else p.flags |= PARTICLE_DEAD;
    }
    if ((f & EMITTER_LIGHTNING) && p.bolt && !(p.flags & PARTICLE_DEAD) && !qv_Bolt_Advance(*this, p.bolt, qv_Time_Seconds()))
        p.bolt = nullptr; // released: the particle dies on its next step
    // Done after the orbit correction, so the carried lump gets the final position of the step.
    if (p.attached && !(p.flags & PARTICLE_DEAD)) qv_Lump_SetPosition(p.attached, p.position);
    return step;
}

// Runs the stage clock, then the hold on the child emitter, then the speed and rate ranges. When
// the last stage ends without looping it returns at once, which leaves the hold and the ranges as
// they were.
void DoItAllParticleEmitter::UpdateTimeline()
{
    if (flags & (EMITTER_TIMELINE | EMITTER_LIGHTNING)) {
        timelineDuration[timelineStage] -= frameTime;
        if (timelineDuration[timelineStage] <= 0) {
            if (timelineStage == 2) {
                // A loop draws new durations, so successive rounds of the same emitter can differ
                // in length.
                if (flags & EMITTER_LOOP) CalculateStageTimes();
                else {
                    flags |= EMITTER_FINISHED;
                    return;
                }
            } else ++timelineStage;
        }
    }
    if (flags & (EMITTER_ATTRACT | EMITTER_HOLD_CHILD)) {
        if (owner && owner->child) {
            DoItAllParticleEmitter* child = AsEmitter(owner->child->object);
            // The fraction of the stored stage is ignored: with 1.7 the child emitter is held
            // during stage 0 and released from stage 1 on. The attraction comes on at the same
            // moment as the child, and is off while there is no child to aim at.
            if (float(timelineStage) < std::trunc(childHoldStage)) {
                if (child) child->flags |= EMITTER_HELD;
                flags &= ~EMITTER_ATTRACT_ON;
            } else {
                if (child) child->flags &= ~EMITTER_HELD;
                flags |= EMITTER_ATTRACT_ON;
            }
        } else flags &= ~EMITTER_ATTRACT_ON;
    }
    // The floor of 0 keeps a falling key from producing negative speeds or rates. The stage may
    // have just changed above, in which case the new stage's rate already counts for this frame.
    for (int p = 0; p < 4; ++p) timelineCurrent[p] = std::max(0.0f, timelineCurrent[p] + timelineRate[p][timelineStage] * frameTime);
}

// Copies the settings and the raw material and model pointers without taking references. The
// caller must release the old ones before and add references after, as Clone does. The live count
// comes across too, but not the particles, so the caller has to zero it.
void DoItAllParticleEmitter::CopyParameters(const DoItAllParticleEmitter& s)
{
    liveCount = s.liveCount;
    lastActive = s.lastActive;
    owner = s.owner;
    capacity = s.capacity;
    explicitTargetSet = s.explicitTargetSet;
    explicitTarget = s.explicitTarget;
    flags = s.flags;
    model = s.model;
    material = s.material;
    frameTime = s.frameTime;
    orbitRadiusSq = s.orbitRadiusSq;
    attractRangeSq = s.attractRangeSq;
    timelineStage = s.timelineStage;
    std::memcpy(emissionExtent, s.emissionExtent, sizeof emissionExtent);
    std::memcpy(directionAngles, s.directionAngles, sizeof directionAngles);
    std::memcpy(spare, s.spare, sizeof spare);
    std::memcpy(timelineLife, s.timelineLife, sizeof timelineLife);
    std::memcpy(timelineStageEnd, s.timelineStageEnd, sizeof timelineStageEnd);
    std::memcpy(accelerationRange, s.accelerationRange, sizeof accelerationRange);
    std::memcpy(emissionKeys, s.emissionKeys, sizeof emissionKeys);
    inheritedVelocity = s.inheritedVelocity;
    std::memcpy(attractStrength, s.attractStrength, sizeof attractStrength);
    std::memcpy(orbitRadius, s.orbitRadius, sizeof orbitRadius);
    std::memcpy(attractRange, s.attractRange, sizeof attractRange);
    attractScale = s.attractScale;
    std::memcpy(timelineDuration, s.timelineDuration, sizeof timelineDuration);
    std::memcpy(timelineRate, s.timelineRate, sizeof timelineRate);
    std::memcpy(timelineCurrent, s.timelineCurrent, sizeof timelineCurrent);
    std::memcpy(particleLife, s.particleLife, sizeof particleLife);
    std::memcpy(particleStageEnd, s.particleStageEnd, sizeof particleStageEnd);
    std::memcpy(spinKeys, s.spinKeys, sizeof spinKeys);
    std::memcpy(sizeKeys, s.sizeKeys, sizeof sizeKeys);
    std::memcpy(colourKeys, s.colourKeys, sizeof colourKeys);
    std::memcpy(dragKeys, s.dragKeys, sizeof dragKeys);
    streakLength = s.streakLength;
    quadHeight = s.quadHeight;
    childHoldStage = s.childHoldStage;
    lightning = s.lightning;
    blendMode = s.blendMode;
}

// Makes an independent emitter with the same settings and no particles, using a pool slot while
// one is free and a new emitter otherwise. Its timeline is drawn anew, so source and copy need not
// run in step.
DoItAllParticleEmitter* DoItAllParticleEmitter::Clone()
{
    DoItAllParticleEmitter* copy;
    const bool pooled = g_taken < QV_EMITTER_POOL_SIZE && g_pool[g_taken];
    if (pooled) {
        copy = g_pool[g_taken];
        // Free slots are kept off the effect chain, so one has to be registered when it is put to
        // use.
        qv_LocalisedEffect_Register(copy);
        copy->lastActive = 0;
    } else {
        copy = new DoItAllParticleEmitter();
        copy->Initialise(capacity);
    }
    // The copy follows its source: when the source is off the chain, the copy is taken off as
    // well.
    if (!onChain && copy->onChain) {
        qv_LocalisedEffect_Unregister(copy);
        copy->Reset();
    }
    copy->KillAllParticles();
    // What the copy holds must be released before CopyParameters overwrites the pointers, or those
    // references would be lost.
    ReleaseMaterial(copy->material);
    if (copy->model) copy->model->Release();
    copy->model = nullptr;
    const bool copyOnChain = copy->onChain;
    copy->CopyParameters(*this);
    if (copy->material) copy->material->AddRef();
    if (copy->model) copy->model->AddRef();
    // The copied flags describe the source's state. The pooled mark is set again below only if
    // this copy came from a slot, and a finished one-shot source gives a copy that can fire.
    copy->flags &= ~(EMITTER_POOLED | EMITTER_FINISHED);
    copy->accumulator = 0;
    copy->particles.reset();
    copy->liveCount = 0;
    copy->timelineStage = 0;
    copy->poolIndex = -1;
    copy->randomSource = randomSource;
    if (pooled) {
        copy->flags |= EMITTER_POOLED;
        // A pooled copy may hold fewer particles than its source, as its capacity is cut to the
        // size the pool's emitters are made with.
        copy->capacity = std::min<uint32_t>(capacity, QV_EMITTER_POOL_SIZE);
        copy->poolIndex = g_taken++;
    }
    (void)copyOnChain;
    copy->CalculateStageTimes();
    return copy;
}

// Builds a new material and drops the old one, so changes made to the old one are not carried
// over. The image is put in the first slot only if the material has slots.
void DoItAllParticleEmitter::ReplaceMaterial(const char* name, qvImage* image, int32_t blend)
{
    ReleaseMaterial(material);
    auto* m = new Material(name);
    if (!m->textureSlots.empty()) {
        m->textureSlots[0].blendMode = uint8_t(blend);
        if (image) qv_MaterialSlot_SetImage(m->textureSlots[0], image);
    }
    m->drawFlags = 0x84;
    m->buildFlags = 0;
    if (flags & EMITTER_MATERIAL_OPTION) m->buildFlags |= 0x400;
    for (MaterialTextureSlot& slot : m->textureSlots) slot.slotFlags |= 0x80;
    // Comes after the slots and flags have been set, so that the rebuild sees them in their final
    // state.
    qv_Material_Rebuild(m, 0xFFFFFFEF);
    material = m;
    blendMode = blend;
}

void DoItAllParticleEmitter::EnsureMaterial()
{
    if (!material) ReplaceMaterial("Created Particle 2 Material", nullptr, 1);
}

} // namespace QV

// ---- records ----------------------------------------------------------------------------------

namespace {

void ReadV3(qvSceneStream& s, qvV3& v)
{
    v.x = s.ReadFloat();
    v.y = s.ReadFloat();
    v.z = s.ReadFloat();
}
void WriteV3(qvSceneWriter& w, const qvV3& v)
{
    w.WriteFloat(v.x);
    w.WriteFloat(v.y);
    w.WriteFloat(v.z);
}

// A name of a signed length with no terminator; false for a negative length or one past the end.
bool ReadRawName(qvSceneStream& s, std::string& out, bool pad)
{
    // The length is signed in the record, so a negative one is refused first; the comparison with
    // the bytes left is made in 64 bits. A failure marks the stream, so later reads are known to
    // be void.
    const int32_t length = s.ReadI32();
    if (s.failed || length < 0 || uint64_t(length) > s.Left()) {
        s.failed = true;
        return false;
    }
    out.assign(reinterpret_cast<const char*>(s.cursor), size_t(length));
    s.Skip(size_t(length));
    // Skips up to the next multiple of four: a name of 5 bytes is followed by 3 bytes of padding,
    // one of 8 by none.
    if (pad && (length & 3)) s.Skip(size_t(4 - (length & 3)));
    out = out.c_str(); // a stored NUL ends the name
    return !s.failed;
}

// The first twenty values, the blend mode, then the rest: the visitor reads or writes in place.
template <class IO>
void ParticleLayout(IO& io, QV::DoItAllParticleEmitter& e, int32_t& blend)
{
    // Reading and writing share this one list, so both keep the same order. That order is the
    // stored format: moving, adding or removing a line makes existing records unreadable.
    io.F(e.emissionExtent[0]);
    io.F(e.emissionExtent[1]);
    io.V(e.directionAngles[0]);
    io.V(e.directionAngles[1]);
    io.F(e.timelineLife[0]);
    io.F(e.timelineLife[1]);
    // Stored as the range of the first boundary, then that of the second, which is why the indices
    // go 0, 2, 1, 3.
    io.F(e.timelineStageEnd[0]);
    io.F(e.timelineStageEnd[2]);
    io.F(e.timelineStageEnd[1]);
    io.F(e.timelineStageEnd[3]);
    io.V(e.accelerationRange[0]);
    io.V(e.accelerationRange[1]);
    io.I(blend);
    // The visitor acts at this point because the blend value has just been read; the reader builds
    // the material from it here.
    io.Blend();
    for (int k = 0; k < 4; ++k) {
        for (int p = 0; p < 4; ++p) io.F(e.emissionKeys[k][p]);
        io.F(e.attractStrength[k]);
        io.F(e.orbitRadius[k]);
        io.F(e.attractRange[k]);
        io.F(e.dragKeys[0][k]);
        io.F(e.dragKeys[1][k]);
        io.V(e.spinKeys[0][k]);
        io.V(e.spinKeys[1][k]);
        io.F(e.sizeKeys[0][k]);
        io.F(e.sizeKeys[1][k]);
        for (int ab = 0; ab < 2; ++ab) {
            io.F(e.colourKeys[ab][k].r);
            io.F(e.colourKeys[ab][k].g);
            io.F(e.colourKeys[ab][k].b);
            io.F(e.colourKeys[ab][k].a);
        }
    }
    io.F(e.particleLife[0]);
    io.F(e.particleLife[1]);
    io.F(e.particleStageEnd[0]);
    io.F(e.particleStageEnd[2]);
    io.F(e.particleStageEnd[1]);
    io.F(e.particleStageEnd[3]);
    io.F(e.streakLength);
    io.F(e.quadHeight);
    io.F(e.childHoldStage);
    io.F(e.spare[0]);
    io.F(e.spare[1]);
    io.Reserved(20);
}

// The lightning counterpart of ParticleLayout, with the same rule that the order is the format. It
// holds no sizes, spins or drags and only the red, green and blue of the first colour key, so
// after reading the rest keep their defaults, such as alpha 1.
template <class IO>
void LightningLayout(IO& io, QV::DoItAllParticleEmitter& e, int32_t& blend)
{
    qvLightningParams& l = e.lightning;
    io.I(l.tubeSides);
    io.I(l.maxGenerations);
    io.F(l.boltWidth[0]);
    io.F(l.fadeFactor[0][0]);
    io.F(l.boltWidth[1]);
    io.F(l.fadeFactor[1][0]);
    io.F(l.boltStep[0][0]);
    io.F(l.rootArrival);
    io.F(l.branchArrival);
    io.F(l.rootJitterA);
    io.F(l.rootJitterB);
    io.F(l.rootHoming);
    io.F(l.rootHomingLimit);
    io.F(l.branchJitterA);
    io.F(l.branchJitterB);
    io.F(l.branchHoming);
    io.F(l.branchHomingLimit);
    io.F(l.reseedIntervalA[0]);
    io.F(l.reseedIntervalA[1]);
    io.F(l.reseedIntervalB[0]);
    io.I(blend);
    io.Blend();
    io.F(l.reseedIntervalB[1]);
    io.I(l.spare1);
    io.I(l.branchStart[0]);
    io.I(l.branchStart[1]);
    io.I(l.rootVertexCount);
    io.I(l.branchVertexCount);
    io.F(l.endJitter[0]);
    io.F(l.endJitter[1]);
    io.F(l.directionJitter[0]);
    io.F(l.directionJitter[1]);
    for (float& v : l.envelope) io.F(v);
    io.I(l.spare2);
    io.F(e.colourKeys[0][0].r);
    io.F(e.colourKeys[0][0].g);
    io.F(e.colourKeys[0][0].b);
    io.F(l.growFraction);
    io.F(l.fadeTime);
    // Starts at 1 because entry 0 was stored among the leading values; the second row has no such
    // early entry and is stored in full. The first fade factors were stored early too, so both of
    // their loops start at 1.
    for (int s = 1; s < 4; ++s) io.F(l.boltStep[0][s]);
    for (int s = 0; s < 4; ++s) io.F(l.boltStep[1][s]);
    for (int s = 1; s < 4; ++s) io.F(l.fadeFactor[0][s]);
    for (int s = 1; s < 4; ++s) io.F(l.fadeFactor[1][s]);
    io.F(e.timelineLife[0]);
    io.F(e.timelineLife[1]);
    io.F(l.rootKeepDirection[0]);
    io.F(l.rootKeepDirection[1]);
    io.F(l.branchKeepDirection[0]);
    io.F(l.branchKeepDirection[1]);
    io.F(e.timelineStageEnd[0]);
    io.F(e.timelineStageEnd[2]);
    io.F(e.timelineStageEnd[1]);
    io.F(e.timelineStageEnd[3]);
    for (int k = 0; k < 4; ++k) {
        for (int p = 0; p < 4; ++p) io.F(e.emissionKeys[k][p]);
        io.F(e.attractStrength[k]);
        io.F(e.orbitRadius[k]);
        io.F(e.attractRange[k]);
    }
    io.F(e.particleLife[0]);
    io.F(e.particleLife[1]);
    io.F(e.emissionExtent[0]);
    io.F(e.emissionExtent[1]);
}

// Reads each value of a layout into place. A value that is not finite does not stop the read: its
// place is noted and the caller refuses the record at the end.
struct Reader {
    qvSceneStream& s;
    std::function<void()> blend;
    // Where the first value that is no finite number was read (bytes left then; 0: none).
    size_t notFiniteLeft = 0;
    void Check(float v)
    {
        // Only the first such value is noted, and none once the stream has failed, since what it
        // returns then says nothing about the record. The 4 adds back the float that has just been
        // read.
        if (!std::isfinite(v) && !s.failed && !notFiniteLeft) notFiniteLeft = s.Left() + 4;
    }
    void F(float& v)
    {
        v = s.ReadFloat();
        Check(v);
    }
    void I(int32_t& v) { v = s.ReadI32(); }
    void V(qvV3& v)
    {
        ReadV3(s, v);
        Check(v.x), Check(v.y), Check(v.z);
    }
    void Blend() { blend(); }
    void Reserved(int n) { s.Skip(size_t(n) * 4); }
};

// The methods take non-const references only to fit the shared layouts; none of them changes a
// value. There is nothing to do for the blend, as the material already exists when writing.
struct Writer {
    qvSceneWriter& w;
    void F(float& v) { w.WriteFloat(v); }
    void I(int32_t& v) { w.WriteU32(uint32_t(v)); }
    void V(qvV3& v) { WriteV3(w, v); }
    void Blend() {}
    void Reserved(int n)
    {
        for (int i = 0; i < n; ++i) w.WriteU32(0);
    }
};

// The file part of a name without folder and extension.
std::string FilePart(const std::string& name)
{
    // The folder is cut off before the dot is looked for, so a dot in a folder name does no harm:
    // "a.b/fire.tga" gives "fire".
    const size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    return base;
}

} // namespace

namespace QV {

// Reads what follows the capacity and version. On false the emitter may be partly filled and
// should be thrown away, as the reading function below does. The stage times are left to the
// caller.
bool DoItAllParticleEmitter::ReadParameters(qvSceneStream& s, const char* folder)
{
    const size_t recordLeft = s.Left() + 6; // the capacity and version were read before
    flags = s.ReadU32() & ~0x80000000u;
    // Passes over the six zero words that WriteRecord puts here.
    s.Skip(24);
    std::string texture, modelName;
    if (!ReadRawName(s, texture, false)) return false;
    if (!ReadRawName(s, modelName, true)) return false;
    qvImage* image = texture.empty() ? nullptr : qv_Image_Load(texture.c_str());
    if (!modelName.empty()) {
        const std::string path = std::string(folder ? folder : "") + modelName;
        // A model that cannot be loaded does not fail the record; the emitter keeps what it had.
        if (Model* m = qv_Model_Load(path.c_str())) {
            if (model) model->Release();
            model = m;
        }
    }
    int32_t blend = 1;
    const bool lightningLayout = flags & EMITTER_LIGHTNING;
    // The lambda holds the blend by reference and therefore sees the value that the layout reads
    // just before calling it. A copy would still be 1.
    Reader r{s, [&] {
                 ReplaceMaterial(lightningLayout ? "Particle 2 Lightning Material" : "Loaded Particle 2 Material", image,
                                 blend);
             }};
    if (lightningLayout) LightningLayout(r, *this, blend);
    else {
        ParticleLayout(r, *this, blend);
        // A height factor of 0 would flatten each quad to a line, so it is read as the neutral
        // value.
        if (quadHeight == 0.0f) quadHeight = 1.0f;
    }
    if (image) qv_Image_Release(image); // the material keeps its own
    // A bolt holds its vertex count of vertices (a tube draws at most 512 of them): a count past
    // any bolt's would only make an allocation the size of the file's whim.
    constexpr int32_t kMostBoltVertices = 65536;
    if (lightningLayout && !s.failed && (lightning.rootVertexCount > kMostBoltVertices || lightning.branchVertexCount > kMostBoltVertices)) {
        qv_ScriptLog_Printf("Particle emitter: bolt vertex counts %d and %d, at most %d are taken", int(lightning.rootVertexCount),
                            int(lightning.branchVertexCount), int(kMostBoltVertices));
        return false;
    }
    if (r.notFiniteLeft && !s.failed) {
        // Such a value would reach every particle the emitter makes: the record is refused.
        qv_ScriptLog_Printf("Particle emitter: the value at byte %zu of the record is not a finite number", recordLeft - r.notFiniteLeft);
        return false;
    }
    return !s.failed;
}

void DoItAllParticleEmitter::WriteRecord(qvSceneWriter& w) const
{
    w.WriteU32(capacity);
    w.WriteU16(0x100);
    w.WriteU32(flags);
    for (int i = 0; i < 6; ++i) w.WriteU32(0);
    std::string texture;
    int32_t blend = blendMode;
    if (material && !material->textureSlots.empty()) {
        // The blend mode is taken from the material, so a change made there after loading is
        // saved; the emitter's own value is used only without a texture slot. The cast through
        // int8_t restores negative modes: a stored 255 is written as -1.
        const MaterialTextureSlot& slot = material->textureSlots[0];
        blend = int32_t(int8_t(slot.blendMode));
        if (slot.image && !slot.image->name.empty()) texture = FilePart(slot.image->name);
    }
    w.WriteU32(uint32_t(texture.size()));
    w.WriteBytes(texture.data(), texture.size());
    const char* modelName = model && model->name && model->name[0] ? model->name : nullptr;
    if (modelName) w.WriteName(modelName);
    else w.WriteU32(0);
    Writer io{w};
    // The layouts take a non-const emitter because they also serve reading. With Writer nothing is
    // stored into it.
    auto& self = const_cast<DoItAllParticleEmitter&>(*this);
    if (flags & EMITTER_LIGHTNING) LightningLayout(io, self, blend);
    else ParticleLayout(io, self, blend);
}

// Writes the save tag in front of the record. The read function below starts at the capacity, so
// the tag has to be consumed before it is called.
int DoItAllParticleEmitter::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("EMT2"));
    WriteRecord(writer);
    return 0;
}

} // namespace QV

QV::DoItAllParticleEmitter* qv_DoItAllParticleEmitter_Create(uint32_t capacity)
{
    auto* e = new QV::DoItAllParticleEmitter();
    if (e) e->Initialise(capacity);
    return e;
}

QV::LumpObject* qv_DoItAllParticleEmitter_Read(qvSceneStream& stream, const char* folder, QV::Lump*, uint32_t,
                                               uint32_t)
{
    const uint32_t capacity = stream.ReadU32();
    const uint16_t version = stream.ReadU16();
    if (stream.failed || version != 0x100) {
        qv_ScriptLog_Printf("Particle emitter: unreadable record (version 0x%x)", unsigned(version));
        // Marking the stream as well as returning null tells the caller that its position can no
        // longer be relied on.
        stream.failed = true;
        qv_SetLastError(30);
        return nullptr;
    }
    auto* e = qv_DoItAllParticleEmitter_Create(capacity);
    if (!e) {
        qv_SetLastError(14);
        return nullptr;
    }
    if (!e->ReadParameters(stream, folder)) {
        qv_ScriptLog_Printf("Particle emitter: the record is damaged");
        // The destructor takes the emitter off the effect chain, where Create had put it, so no
        // half-read emitter is left to be stepped.
        delete e;
        qv_SetLastError(30);
        return nullptr;
    }
    // Create worked out the stage times from the defaults, so they are drawn again from the values
    // just read.
    e->CalculateStageTimes();
    return e;
}

// ---- pool and lumps ---------------------------------------------------------------------------

void qv_DoItAllParticleEmitter_CreatePool()
{
    // Old slots are let go first, since the loop overwrites the pointers.
    qv_DoItAllParticleEmitter_FreePools();
    for (auto*& slot : g_pool) {
        slot = qv_DoItAllParticleEmitter_Create(QV_EMITTER_POOL_SIZE);
        // Create registers each emitter, but a free slot must not be updated or drawn, so it is
        // taken off the chain until Clone needs it.
        qv_LocalisedEffect_Unregister(slot);
        slot->Reset();
    }
    g_taken = 0;
}

void qv_DoItAllParticleEmitter_FreePools()
{
    for (int i = 0; i < QV_EMITTER_POOL_SIZE; ++i) {
        DoItAllParticleEmitter*& slot = g_pool[i];
        if (!slot) continue;
        // The index alone tells whether a slot is handed out. Without the pooled mark, such an
        // emitter is not put back into a later pool when its lump lets go of it.
        if (i < g_taken) {
            // Taken: a lump holds it, and it stays with the lump as an ordinary emitter.
            slot->flags &= ~EMITTER_POOLED;
            slot->poolIndex = -1;
        } else {
            slot->particles.reset();
            slot->liveCount = 0;
        }
        slot->Release(); // the pool's reference
        slot = nullptr;
    }
    g_taken = 0;
}

int qv_DoItAllParticleEmitter_PoolTaken() { return g_taken; }
QV::DoItAllParticleEmitter* qv_DoItAllParticleEmitter_PoolSlot(int index)
{
    return index >= 0 && index < QV_EMITTER_POOL_SIZE ? g_pool[index] : nullptr;
}

// Walks down the line of first children, without visiting siblings, and ends the particles of each
// emitter found. Pooled emitters return to the pool and leave their lump; others stay as the
// lump's object but lose their owner, so Update no longer steps them.
void qv_Lump_ReleaseDoItAllEmitters(QV::Lump* lump)
{
    for (QV::Lump* l = lump; l; l = l->child) {
        DoItAllParticleEmitter* e = AsEmitter(l->object);
        if (!e) continue;
        e->KillAllParticles();
        // The slot must still hold this very emitter, so one from a pool that has since been freed
        // or rebuilt is not put back.
        if ((e->flags & EMITTER_POOLED) && e->poolIndex >= 0 && e->poolIndex < g_taken && g_pool[e->poolIndex] == e) {
            qv_LocalisedEffect_Unregister(e);
            e->Reset();
            e->Reset();
            e->particles.reset();
            // The copy's material and model were its source's: the slot lets go of them and holds
            // a material of its own again, as when the pool was made (else every slot that once
            // served a copy would keep its last source's material alive).
            ReleaseMaterial(e->material);
            if (e->model) e->model->Release();
            e->model = nullptr;
            e->EnsureMaterial();
            // Swaps the emitter with the last taken slot. With 5 taken and slot 1 returned, slot
            // 4's emitter moves to 1, this one goes to 4, and 4 remain taken. If it is itself the
            // last, the swap changes nothing, and its index is cleared afterwards so that it ends
            // as -1 in that case too.
            const int slot = e->poolIndex, last = g_taken - 1;
            g_pool[slot] = g_pool[last];
            g_pool[slot]->poolIndex = slot;
            g_pool[last] = e;
            e->poolIndex = -1;
            --g_taken;
            e->flags &= ~EMITTER_POOLED;
            // The lump's pointer is cleared because its reference is given up below; left in
            // place, it would count a reference the lump no longer has.
            l->object = nullptr;
            e->owner = nullptr;
            e->Release(); // the lump's reference; the pool keeps its own
            continue;
        }
        e->owner = nullptr;
    }
}

int qv_ParticleEffect_SetWorldPosition(QV::DoItAllParticleEmitter* emitter, const qvV3& point)
{
    if (!emitter || !emitter->owner || !emitter->owner->parent) return 0;
    qvV3 sum{0, 0, 0};
    // Only the positions of the ancestors are added up, so the emitter lands on the point when
    // none of them is turned or scaled. With parents at (1, 0, 0) and (0, 2, 0), the point (5, 5,
    // 5) gives a local position of (4, 3, 5). The result is 0 even when nothing could be moved.
    for (const QV::Lump* a = emitter->owner->parent; a; a = a->parent) qv_V3_Add(sum, a->matrix.P, sum);
    qv_V3_Sub(point, sum, emitter->owner->matrix.P);
    return 0;
}

// ---- capture and drawing ----------------------------------------------------------------------

namespace {

constexpr qvVertexFormat kQuadFormat = 0x2804; // position, colour, one texture set: 24 bytes

// Writes one vertex of six floats and moves the output pointer on. The colour is packed bits
// carried in a float and must be passed through without arithmetic.
void Put(float*& out, const qvV3& p, const qvV3& corner, float h, float colour, float u, float v)
{
    *out++ = p.x + corner.x * h;
    *out++ = p.y + corner.y * h;
    *out++ = p.z + corner.z * h;
    *out++ = colour;
    *out++ = u;
    *out++ = v;
}

// The lump's matrix for a particle: orientation, turns about X, Y, Z, scale by size, position.
void ParticleMatrix(const QV::DoItAllParticleEmitter& e, const qvParticle2& p, qvM34& m)
{
    if (e.flags & EMITTER_ALIGN_VELOCITY) {
        qv_M34_FromTwoVectors(qvV3{0, 0, 1}, p.velocity, m);
        // The position stays zero while the turns and the scale are applied; the particle's own is
        // written at the end, so none of them can shift it.
        m.P = {0, 0, 0};
    } else m = p.spawnMatrix;
    qv_M34_PreRotX(p.rotation.x, m);
    qvM34 r, t;
    qv_M34_SetRotY(p.rotation.y, r);
    qv_M34_MulInto(r, m, t);
    qv_M34_SetRotZ(p.rotation.z, r);
    qv_M34_MulInto(r, t, m);
    qv_M34_ScaleAxes(p.size, p.size, p.size, m);
    m.P = p.position;
}

} // namespace

namespace QV {

// An emitter of quads or bolts enters itself in a draw list, blended ones in list 2 and others in
// list 0. One that carries lumps enters nothing for itself: it brings each copy's colour and
// matrices up to date and lets the objects in the copies enter themselves.
uint32_t DoItAllParticleEmitter::Capture(Lump* lump, uint32_t classification, void* capture)
{
    if (g_debugFlags & QV_DEBUG_HIDE_PARTICLES) return 2;
    auto* lists = static_cast<qvCaptureLists*>(capture);
    if (!(flags & EMITTER_LUMP_PARTICLES)) {
        if (lists) lists->Add((flags & EMITTER_SORTED) ? 2 : 0, lump, nullptr, nullptr, this, classification);
        return 0;
    }
    if (!particles) return 2;
    if (owner) owner->captureFrame = qv_Time_FrameCounter();
    for (uint32_t i = 0; i < liveCount; ++i) {
        qvParticle2& p = particles[i];
        if (!p.attached) continue;
        auto* colour = new FloatColour(p.colour.r, p.colour.g, p.colour.b, p.colour.a);
        qv_Lump_SetColourRecursive(p.attached, colour);
        // Gives up the reference from creation, so the colour lives on only through the lumps it
        // was set on.
        colour->Release();
        ParticleMatrix(*this, p, p.attached->matrix);
        p.attached->worldMatrix = p.attached->matrix;
        // The carried subtree's objects are offered to the same lists; its matrices follow the
        // particle's.
        for (Lump* l = p.attached; l; l = qv_Lump_NextInTree(l, p.attached)) {
            // Uses the parent's world matrix, so the walk has to reach a parent before its
            // children. The top lump is left out because its matrix is already in world space.
            if (l != p.attached) qv_M34_MulInto(l->matrix, l->parent->worldMatrix, l->worldMatrix);
            if (l->object && lists) l->object->Capture(l, 1, capture);
        }
    }
    return 2;
}

// Writes six vertices, two triangles, for each particle from first on; out must have room for
// count * 6 vertices of six floats. The corners come from the camera's axes, so the quads face it.
// With size 2 and height factor 1.5, a plain quad is 2 wide and 3 high.
void DoItAllParticleEmitter::QuadVertices(const qvM34& camera, float* out, uint32_t first, uint32_t count) const
{
    const qvV3 R = camera.X;
    const qvV3 U{camera.Y.x * quadHeight, camera.Y.y * quadHeight, camera.Y.z * quadHeight};
    const qvV3 A{U.x - R.x, U.y - R.y, U.z - R.z}, B{R.x + U.x, R.y + U.y, R.z + U.z};
    const qvV3 C{-R.x - U.x, -R.y - U.y, -R.z - U.z}, D{R.x - U.x, R.y - U.y, R.z - U.z};
    static const float kSpun[6][2] = {{-1, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    static const float kUV[6][2] = {{0, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (uint32_t i = first; i < first + count; ++i) {
        const qvParticle2& p = particles[i];
        const float h = p.size * 0.5f;
        const uint32_t packed = qv_Particle_PackColour(p.colour);
        float c;
        // Copies the bits as they are; a conversion to float would change the packed colour.
        std::memcpy(&c, &packed, 4);
        const qvV3& P = p.position;
        if (flags & EMITTER_STREAK) {
            // One edge stays at the particle and the opposite edge is shifted towards its previous
            // place. The default length of 0.01 covers one hundredth of the last step's path.
            const qvV3 T{P.x + (p.previous.x - P.x) * p.streakLength, P.y + (p.previous.y - P.y) * p.streakLength,
                         P.z + (p.previous.z - P.z) * p.streakLength};
            Put(out, P, A, h, c, 0, 0);
            Put(out, T, D, h, c, 1, 1);
            Put(out, T, C, h, c, 0, 1);
            Put(out, P, A, h, c, 0, 0);
            Put(out, P, B, h, c, 1, 0);
            Put(out, T, D, h, c, 1, 1);
        } else if (flags & EMITTER_SPIN) {
            // Turns a copy of the camera's axes by the particle's rotation and builds the corners
            // from them. The height factor is not applied here, so spinning quads are square.
            qvV3 X = camera.X, Y = camera.Y, Z = camera.Z;
            const auto turn = [](qvV3& a, qvV3& b, float degrees, float sign) {
                float s, cs;
                SinCos(degrees, s, cs);
                const qvV3 a2{cs * a.x + sign * s * b.x, cs * a.y + sign * s * b.y, cs * a.z + sign * s * b.z};
                const qvV3 b2{-sign * s * a.x + cs * b.x, -sign * s * a.y + cs * b.y, -sign * s * a.z + cs * b.z};
                a = a2;
                b = b2;
            };
            turn(X, Y, p.rotation.z, 1);
            // A flat particle turns only about the viewing axis and stays parallel to the screen;
            // the other two turns tilt it out of that plane.
            if (!(flags & EMITTER_FLAT)) {
                turn(X, Z, p.rotation.y, -1);
                turn(Y, Z, p.rotation.x, 1);
            }
            for (int v = 0; v < 6; ++v) {
                const qvV3 corner{kSpun[v][0] * X.x + kSpun[v][1] * Y.x, kSpun[v][0] * X.y + kSpun[v][1] * Y.y,
                                  kSpun[v][0] * X.z + kSpun[v][1] * Y.z};
                Put(out, P, corner, h, c, kUV[v][0], kUV[v][1]);
            }
        } else {
            Put(out, P, A, h, c, 0, 0);
            Put(out, P, D, h, c, 1, 1);
            Put(out, P, C, h, c, 0, 1);
            Put(out, P, A, h, c, 0, 0);
            Put(out, P, B, h, c, 1, 0);
            Put(out, P, D, h, c, 1, 1);
        }
    }
}

void DoItAllParticleEmitter::DrawQuads(const qvM34& camera, const float viewProjection[16])
{
    if (liveCount == 0 || !particles || !qv_Gfx_Device()) return;
    GfxLockGuard lock;
    if (viewProjection) qv_SetVertexShaderConstants(12, viewProjection, 4);
    // Each batch gets its own dynamic buffer, with 6 vertices and 2 triangles for every particle.
    // If no buffer can be had, the remaining particles are not drawn this time.
    for (uint32_t first = 0; first < liveCount; first += QV_PARTICLES_PER_BATCH) {
        const uint32_t count = std::min<uint32_t>(QV_PARTICLES_PER_BATCH, liveCount - first);
        qvDynamicVB* vb = qv_DynamicVB_Alloc(kQuadFormat, int(count * 6));
        if (!vb) return;
        QuadVertices(camera, reinterpret_cast<float*>(vb->write), first, count);
        // Culling is off because a spinning quad can turn its back to the camera and would
        // otherwise disappear.
        if (qv_StateCache_GetRenderState(RS_CULLMODE) != CULL_NONE) qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
        qv_DynamicVB_Unlock(vb);
        // The context below points to this local, which works because the passes are drawn before
        // it goes out of scope.
        qvDynamicPassDraw batch{vb, uint32_t(PT_TRIANGLELIST), count * 2};
        if (material) {
            qvModelGroup group;
            group.vertexFormat = kQuadFormat;
            qvDrawContext context;
            context.draw = qv_DynamicPassDraw;
            context.drawData = &batch;
            context.lump = owner;
            context.worldMatrix = owner ? &owner->worldMatrix : nullptr;
            qv_Material_DrawPasses(material, group, context);
        } else qv_DynamicVB_Draw(vb, PT_TRIANGLELIST, 0, batch.primitives, -1);
        g_particlesDrawn += count;
    }
}

// Draws each particle's bolt with all its branches as tubes and returns the sum of what the tube
// calls report. An explicit stack replaces recursion, so deep branching does not use up the call
// stack.
int DoItAllParticleEmitter::DrawBolts(const float viewProjection[16])
{
    if (liveCount == 0 || !particles || !qv_Gfx_Device()) return 0;
    GfxLockGuard lock;
    if (viewProjection) qv_SetVertexShaderConstants(12, viewProjection, 4);
    int strips = 0;
    // Each tree: the bolt, then each child with its siblings, depth first.
    std::vector<const qvBoltNode*> stack;
    for (uint32_t i = 0; i < liveCount; ++i) {
        const qvBoltNode* root = particles[i].bolt;
        // A particle may still point to a bolt that has been released; it clears the pointer only
        // on its next step, so the bolt's own flag decides here.
        if (!root || !(root->nodeFlags & BOLT_IN_USE)) continue;
        stack.assign(1, root);
        while (!stack.empty()) {
            const qvBoltNode* n = stack.back();
            stack.pop_back();
            strips += qv_DrawTube(lightning.tubeSides, n->vertices.data(), n->count, -1, material, 0, 0, 0);
            for (const qvBoltNode* c = n->firstChild; c; c = c->nextSibling) stack.push_back(c);
        }
    }
    return strips;
}

void DoItAllParticleEmitter::Draw(uintptr_t view, uintptr_t item, uintptr_t)
{
    if (g_debugFlags & QV_DEBUG_HIDE_PARTICLES) return;
    if (!onChain || !view) return;
    // The view arrives as an integer that holds the address of a qvModelDrawView; the caller must
    // pass exactly that type, as nothing here can check it.
    const qvModelDrawView& v = *reinterpret_cast<const qvModelDrawView*>(view);
    (void)item;
    if (flags & EMITTER_LIGHTNING) DrawBolts(v.viewProjection);
    else DrawQuads(v.camera, v.viewProjection);
}

} // namespace QV
