/*
 * Simulates and draws 2D particle emitters. An emitter keeps its particles in a ring, oldest first
 * from start, and the slot counts divide that run by stage, later stages in front. An update binds
 * each emitter to its definition, matches slots and ring to it, advances the particles from the
 * last moving stage back to the first, and then emits new ones at the end of the run. Drawing
 * walks the same order and blends each particle between its stage and the next, so the last stage
 * is only an end key frame.
 */
#include "engine/render/ParticleEffect2D.h"

#include "engine/maths/Random.h"
#include "engine/render/Draw2D.h"
#include "engine/render/RenderLock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float DEGREES = 3.14159265358979f / 180.0f;
// Read by qv_ParticleEffect_RenderAll only; a direct qv_ParticleEffect_Render still draws while
// this is off.
bool g_drawing = true;

// A draw of 32767 gives exactly 1 here, while Range divides by 32768 and the same draw stops just
// short of hi.
float Uniform()
{
    return float(qv_Random_Draw()) / 32767.0f;
}

float Range(float lo, float hi)
{
    return lo + (hi - lo) * float(qv_Random_Draw()) * (1.0f / 32768.0f);
}

// The matrix is six floats: the images of the x and y axes in m[0..1] and m[2..3], then the
// translation in m[4..5].
void Transform(const float* m, float x, float y, float& ox, float& oy)
{
    ox = x * m[0] + y * m[2] + m[4];
    oy = x * m[1] + y * m[3] + m[5];
}

int RingSize(const qvParticleEmitter& e)
{
    return int(e.ring.size());
}

// The slots follow the definition's stages; the ring grows to a raised maximum, its live
// particles kept in order (a ring too small would have spawns overwrite live particles).
void Synchronise(qvParticleEmitter& e)
{
    qvParticleEmitterDef& def = *e.def;
    e.slots.resize(def.stages.size());
    // Set again at every update, because adding or removing a stage can move the definition's
    // vector and leave old pointers dangling.
    for (size_t i = 0; i < def.stages.size(); ++i) e.slots[i].stage = &def.stages[i];
    const int wanted = std::max(def.maxParticles, 1);
    // The ring never shrinks here. After a lowered maximum the surplus particles live out their
    // time, and spawning waits until the live count is below it.
    if (RingSize(e) >= wanted) return;
    auto ring = std::vector<qvParticle>(size_t(wanted));
    // Unrolls the old ring to begin at 0: with size 8, start 6 and three live particles, entries
    // 6, 7 and 0 become 0, 1 and 2.
    for (int i = 0; i < e.live && !e.ring.empty(); ++i) ring[size_t(i)] = e.ring[size_t((e.start + i) % RingSize(e))];
    e.ring = std::move(ring);
    e.start = 0;
}

// Ring offset of a slot's first particle: the later stages' particles are older and come first.
int SlotOffset(const qvParticleEmitter& e, int slot)
{
    // The end slot is left out of the sum. With counts 5, 3, 2 and an end slot, slot 2 starts at
    // 0, slot 1 at 2 and slot 0 at 5.
    int offset = 0;
    for (int j = int(e.slots.size()) - 2; j > slot; --j) offset += e.slots[size_t(j)].count;
    return offset;
}

} // namespace

// ---- definitions ----------------------------------------------------------------------------------

qvParticleEmitterDef* qv_ParticleEffectDef_AddEmitter(qvParticleEffectDef& def, const char* name)
{
    // The definition owns the emitter. Each one is allocated on its own, so the returned pointer
    // survives later additions to the list.
    auto emitter = std::make_unique<qvParticleEmitterDef>();
    emitter->debug = def.debug;
    emitter->stretch = def.stretch;
    if (name) emitter->name = name;
    def.emitters.push_back(std::move(emitter));
    return def.emitters.back().get();
}

qvParticleEmitterDef* qv_ParticleEffectDef_GetEmitter(qvParticleEffectDef& def, int index)
{
    if (def.emitters.empty()) return nullptr;
    if (index == -1) return def.emitters.back().get();
    if (index < 0 || size_t(index) >= def.emitters.size()) return nullptr;
    return def.emitters[size_t(index)].get();
}

void qv_ParticleEffectDef_RemoveEmitter(qvParticleEffectDef& def, int index)
{
    if (def.emitters.empty()) return;
    if (index == -1) index = int(def.emitters.size()) - 1;
    if (index < 0 || size_t(index) >= def.emitters.size()) return;
    qv_ParticleEmitterDef_SetImage(*def.emitters[size_t(index)], nullptr);
    def.emitters.erase(def.emitters.begin() + index);
}

void qv_ParticleEmitterDef_AddStage(qvParticleEmitterDef& emitter)
{
    // The last stage is the end key frame: a new stage goes in front of it.
    emitter.stages.insert(emitter.stages.empty() ? emitter.stages.end() : emitter.stages.end() - 1, qvParticleStage{});
}

void qv_ParticleEmitterDef_RemoveStage(qvParticleEmitterDef& emitter)
{
    // Takes away the end key frame, so the stage before it becomes the new end. A lone stage is
    // kept.
    if (emitter.stages.size() >= 2) emitter.stages.pop_back();
}

void qv_ParticleEmitterDef_SetImage(qvParticleEmitterDef& emitter, qvImage* image)
{
    // The new reference is taken before the old one is released, so setting the image already held
    // cannot drop its last reference.
    if (image) qv_Image_AddRef(image);
    if (emitter.image) qv_Image_Release(emitter.image);
    emitter.image = image;
}

void qv_ParticleEffectDef_Destroy(qvParticleEffectDef& def)
{
    for (auto& e : def.emitters) qv_ParticleEmitterDef_SetImage(*e, nullptr);
    def.emitters.clear();
    def.name.clear();
}

// ---- simulation -----------------------------------------------------------------------------------

void qv_ParticleEffect_Update(qvParticleEffect& effect, float seconds)
{
    if (!effect.def) {
        effect.emitters.clear();
        return;
    }
    const size_t n = effect.def->emitters.size();
    if (effect.emitters.size() > n) effect.emitters.resize(n);
    while (effect.emitters.size() < n) {
        auto e = std::make_unique<qvParticleEmitter>();
        e->emitting = effect.emittingDefault;
        e->frozen = effect.frozenDefault;
        effect.emitters.push_back(std::move(e));
    }
    for (size_t i = 0; i < n; ++i) {
        qvParticleEmitter& e = *effect.emitters[i];
        // Pairing is by index: removing definition 0 of three leaves emitters 0 and 1 facing other
        // definitions than before, and both lose their particles.
        if (e.def != effect.def->emitters[i].get()) {
            // Bound to another definition: its particles belong to the old one.
            e.def = effect.def->emitters[i].get();
            e.ring.clear();
            e.live = e.start = 0;
            e.slots.clear();
        }
        qv_ParticleEmitter_Update(e, seconds);
    }
}

// Moves one particle through dt seconds, across as many stages as that covers. The particle stays
// in its ring entry; only the counts shift the border between stages. This works because the
// particle leaving a stage is the oldest in it, next to the later stage's run: callers must go
// oldest first.
void qv_ParticleEmitter_AdvanceParticle(qvParticleEmitter& e, qvParticle& p, int stage, float dt)
{
    const int last = int(e.slots.size()) - 1;
    if (stage < 0 || stage >= last) return;
    const qvParticleStage& s = *e.slots[size_t(stage)].stage;
    // A stage of no length is crossed at once.
    const float t = s.duration > 0.0f ? p.t + dt * s.invDuration : 2.0f;
    if (t <= 1.0f) {
        // Position uses the velocity from before this step's acceleration. The short path in
        // qv_ParticleEmitter_Update keeps the same order, so both give the same motion.
        p.x += dt * p.vx, p.y += dt * p.vy;
        p.vx += dt * s.acceleration[0], p.vy += dt * s.acceleration[1];
        p.t = t;
    } else {
        // The part of dt still spent in this stage; the rest is passed on to the next. With
        // duration 2, p.t 0.75 and dt 1, d is 0.5 and the next stage gets the other 0.5.
        const float d = s.duration > 0.0f ? (1.0f - p.t) * s.duration : 0.0f;
        p.x += d * p.vx, p.y += d * p.vy;
        p.vx += d * s.acceleration[0], p.vy += d * s.acceleration[1];
        --e.slots[size_t(stage)].count;
        // Reaching the end key frame ends the particle. It is the oldest in the ring, so moving
        // start on by one is enough to free its entry.
        if (stage + 1 == last) {
            --e.live;
            e.start = RingSize(e) ? (e.start + 1) % RingSize(e) : 0;
        } else {
            ++e.slots[size_t(stage) + 1].count;
            p.t = 0.0f;
            qv_ParticleEmitter_AdvanceParticle(e, p, stage + 1, dt - d);
        }
    }
    p.rotation += dt * s.rotationSpeed * p.rotationSpeed;
}

void qv_ParticleEmitter_Spawn(qvParticleEmitter& e, qvParticle& p)
{
    const qvParticleEmitterDef& def = *e.def;
    const float* m = e.transform;
    if (def.size[0] != 0.0f || def.size[1] != 0.0f) {
        const float angle = Range(0.0f, 360.0f) * DEGREES;
        // The square root spreads the particles evenly over the ellipse: a draw of 0.25 gives
        // radius 0.5, so a quarter of them fall in the inner half, which has a quarter of the
        // area.
        const float r = std::sqrt(Uniform());
        const float lx = (def.size[0] * 0.5f * std::cos(angle) * r + def.position[0]) * def.stretch;
        const float ly = (def.size[1] * 0.5f * std::sin(angle) * r + def.position[1]) * def.stretch;
        Transform(m, lx, ly, p.x, p.y);
    } else {
        p.x = m[4], p.y = m[5];
    }
    p.t = 0.0f;
    float angle = def.emissionAngle;
    // The spread is centred on the emission angle: 30 degrees gives up to 15 either way.
    if (def.emissionAngleSpread != 0.0f) angle += Uniform() * def.emissionAngleSpread - def.emissionAngleSpread * 0.5f;
    const float speed = (Uniform() - 0.5f) * def.emissionSpeedSpread + def.emissionSpeed;
    const float vx = speed * std::cos(angle * DEGREES), vy = speed * std::sin(angle * DEGREES);
    // A direction is turned and scaled by the matrix but not translated.
    p.vx = vx * m[0] + vy * m[2];
    p.vy = vx * m[1] + vy * m[3];
    p.sizeX = p.sizeY = def.particleSizeFactor;
    if (def.particleSizeVariation != 0.0f) {
        const float v = Range(-1.0f, 1.0f) * def.particleSizeVariation;
        // Growing and shrinking are balanced as ratios: v of 0.5 gives 1.5 and v of -0.5 gives
        // 1/1.5. The factor stays positive however large the variation is.
        const float f = v >= 0.0f ? 1.0f + v : 1.0f / (1.0f - v);
        p.sizeX *= f, p.sizeY *= f;
    }
    p.rotation = def.particleRotation + Range(-def.particleRotationSpread * 0.5f, def.particleRotationSpread * 0.5f);
    p.rotationSpeed = (Uniform() - 0.5f) * def.rotationSpeedSpread + def.rotationSpeedFactor;
    // Frames are handed out in turn: with four frames, 3 is followed by 0. A frame count of 0
    // always gives frame 0.
    uint16_t frame = uint16_t(e.lastFrame + 1);
    if (frame >= def.frameCount) frame = 0;
    p.frame = e.lastFrame = frame;
}

void qv_ParticleEmitter_Emit(qvParticleEmitter& e, float dt)
{
    const qvParticleEmitterDef& def = *e.def;
    // The product test also keeps a zero rate out of the division below. Time is not gathered
    // while emission is off or blocked, so no burst follows when it resumes.
    if (def.emissionRate * dt == 0.0f || !e.emitting || def.emissionBlocked) return;
    const float period = 1.0f / def.emissionRate;
    e.emissionTime += dt;
    // More than one stage is required because slot 0 would otherwise be the end slot, which holds
    // no moving particles.
    while (e.emissionTime > period && def.stages.size() > 1 && e.live < def.maxParticles && e.live < RingSize(e)) {
        e.emissionTime -= period;
        qvParticle& p = e.ring[size_t((e.start + e.live) % RingSize(e))];
        p = {};
        qv_ParticleEmitter_Spawn(e, p);
        ++e.live;
        ++e.slots[0].count;
        // Gives the particle the age it would have had if emitted on time. At rate 10 with 0.25
        // seconds gathered, two are spawned, aged about 0.15 and 0.05, and 0.05 is kept for the
        // next update.
        qv_ParticleEmitter_AdvanceParticle(e, p, 0, e.emissionTime);
    }
    // At the maximum the gathered time is dropped; otherwise the backlog would burst out as soon
    // as entries came free.
    if (e.live >= def.maxParticles) e.emissionTime = 0.0f;
}

void qv_ParticleEmitter_Update(qvParticleEmitter& e, float dt)
{
    if (e.frozen || !e.def) return;
    Synchronise(e);
    const int stages = int(e.slots.size());
    // Later stages go first: a particle that crosses into one is already carried through its
    // leftover time by the full advance and must not be stepped again. Their invDuration is then
    // also up to date when the advance reaches them.
    for (int s = stages - 2; s >= 0; --s) {
        qvParticleStage& stage = *e.slots[size_t(s)].stage;
        stage.invDuration = stage.duration > 0.0f ? 1.0f / stage.duration : 0.0f;
        const int size = RingSize(e);
        const int count = e.slots[size_t(s)].count;
        if (count <= 0 || size == 0) continue;
        // Particles retired by the later stages do not disturb this: each moved start up by one
        // and lowered the offset by one.
        size_t index = size_t((e.start + SlotOffset(e, s)) % size);
        // The common step stays inside the stage and is done here; a particle that leaves it
        // takes the full advance.
        const float step = dt * stage.invDuration, ax = dt * stage.acceleration[0], ay = dt * stage.acceleration[1];
        const float spin = dt * stage.rotationSpeed;
        const bool timed = stage.duration > 0.0f;
        for (int i = 0; i < count; ++i) {
            qvParticle& p = e.ring[index];
            if (++index == size_t(size)) index = 0;
            const float t = p.t + step;
            if (timed && t <= 1.0f) {
                p.x += dt * p.vx, p.y += dt * p.vy;
                p.vx += ax, p.vy += ay;
                p.t = t;
                p.rotation += spin * p.rotationSpeed;
            } else {
                qv_ParticleEmitter_AdvanceParticle(e, p, s, dt);
            }
        }
    }
    qv_ParticleEmitter_Emit(e, dt);
}

// ---- drawing --------------------------------------------------------------------------------------

void qv_ParticleEmitter_Evaluate(const qvParticleEmitter& e, const qvParticle& p, int stage, int alpha, float& width, float& height, uint32_t& colour)
{
    // Reads the following slot too, so stage must not be the end slot. At p.t 0.25, sizes 10 and
    // 20 blend to 12.5 before the particle's own factor.
    const qvParticleStage& a = *e.slots[size_t(stage)].stage;
    const qvParticleStage& b = *e.slots[size_t(stage) + 1].stage;
    const float t = p.t, u = 1.0f - t;
    width = (a.size[0] * u + b.size[0] * t) * p.sizeX;
    height = (a.size[1] * u + b.size[1] * t) * p.sizeY;
    auto channel = [](float v) { return uint32_t(std::clamp(int(v), 0, 255)); };
    const uint32_t r = channel((a.colour[0] * u + b.colour[0] * t) * 255.0f);
    const uint32_t g = channel((a.colour[1] * u + b.colour[1] * t) * 255.0f);
    const uint32_t bl = channel((a.colour[2] * u + b.colour[2] * t) * 255.0f);
    const uint32_t al = channel((a.alpha * u + b.alpha * t) * (float(alpha) / 255.0f) * 255.0f);
    colour = al << 24 | r << 16 | g << 8 | bl;
}

void qv_ParticleEffect_SetDrawing(bool on)
{
    g_drawing = on;
}

void qv_ParticleEffect_RenderAll(qvParticleEffect& effect, const float* placement)
{
    if (!g_drawing) return;
    for (auto& e : effect.emitters) qv_ParticleEffect_Render(*e, placement, 255);
}

void qv_ParticleEffect_Render(qvParticleEmitter& e, const float* placement, int alpha)
{
    // An emitter that has not been updated since it was bound has no slots yet and draws nothing.
    if (!e.def || e.slots.size() < 2) return;
    const qvParticleEmitterDef& def = *e.def;
    static const float identity[6] = {1, 0, 0, 1, 0, 0};
    if (!placement) placement = identity;
    QV::GfxLockGuard lock;
    const float* drawMatrix = placement;
    if (def.globalSpace) {
        // Particles live where they were emitted: the placement moves the emitter only.
        std::copy(placement, placement + 6, e.transform);
        drawMatrix = nullptr;
    }
    qvImage* image = def.image;
    // The batch is begun last in the condition, so it is opened only when there is something to
    // draw, and ended only if it was opened.
    if (e.live > 0 && !e.ring.empty() && qv_SpriteBatch_Begin(e.live, drawMatrix, image)) {
        const float iw = image ? float(image->width) : 1.0f, ih = image ? float(image->height) : 1.0f;
        // The frames lie side by side across the image: at width 256 with four frames a cell is 64
        // wide and frame 2 starts at 128.
        const float cell = def.frameCount ? iw / float(def.frameCount) : iw;
        for (int s = int(e.slots.size()) - 2; s >= 0; --s) {
            const int first = e.start + SlotOffset(e, s);
            for (int i = 0; i < e.slots[size_t(s)].count; ++i) {
                const qvParticle& p = e.ring[size_t((first + i) % RingSize(e))];
                float w, h;
                uint32_t colour;
                qv_ParticleEmitter_Evaluate(e, p, s, alpha, w, h, colour);
                const float tx = def.frameCount ? float(p.frame) * cell : 0.0f;
                qv_SpriteBatch_Add(p.x, p.y, w, h, p.rotation, colour, tx, 0.0f, cell, ih, def.blendMode);
            }
        }
        qv_SpriteBatch_End();
    }
    if (def.debug) {
        const float l = def.position[0] - def.size[0] * 0.5f, r = def.position[0] + def.size[0] * 0.5f;
        const float t = def.position[1] - def.size[1] * 0.5f, b = def.position[1] + def.size[1] * 0.5f;
        const float* m = def.globalSpace ? e.transform : placement;
        float x[4], y[4];
        Transform(m, l, t, x[0], y[0]);
        Transform(m, r, t, x[1], y[1]);
        Transform(m, r, b, x[2], y[2]);
        Transform(m, l, b, x[3], y[3]);
        // The corners run round the rectangle, and the modulo joins the fourth back to the first.
        for (int i = 0; i < 4; ++i) qv_Draw2D_Line(x[i], y[i], x[(i + 1) % 4], y[(i + 1) % 4], def.debugColour);
    }
}

void qv_ParticleEffectDef_Clear(qvParticleEffect& effect)
{
    // Drops the running emitters and their particles but leaves the definition alone: while one is
    // set, the next update makes the emitters anew with the default flags.
    effect.emitters.clear();
}
