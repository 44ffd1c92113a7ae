// The particle emitters' hot paths against plain references: the all-in-one update of 200
// emitters of 200 particles against one loop over 40,000 records doing the same integration;
// 10,000 particle quads drawn through the emitter's batches against raw quads written into the
// render core's dynamic buffers; the layered update of 20,000 pooled particles against the same
// plain loop; the paired forms time an update and its plain loop back to back and report the
// median ratio. Frames are fixed 16 ms steps of the engine clock; drawing goes to the fake device.
#include "engine/maths/Random.h"
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Lump.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/system/Clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Position, velocity, colour, size and stage time: what one particle step integrates.
struct PlainParticle {
    float p[3], v[3], c[4], dc[4], size, dsize, remaining;
};

void PlainStep(std::vector<PlainParticle>& ps, float dt)
{
    for (PlainParticle& q : ps) {
        const float step = dt < q.remaining ? dt : q.remaining;
        for (int k = 0; k < 4; ++k) q.c[k] += q.dc[k] * step;
        q.size += q.dsize * step;
        q.v[1] -= 9.8f * step;
        for (int k = 0; k < 3; ++k) q.p[k] += q.v[k] * step;
        q.remaining -= step;
        if (q.remaining <= 0) q.remaining = 1000; // keep the set full, as the emitters do
    }
    benchmark::DoNotOptimize(ps.data());
}

std::vector<PlainParticle> PlainSet(size_t n)
{
    std::vector<PlainParticle> ps(n);
    for (size_t i = 0; i < n; ++i) ps[i] = PlainParticle{{0, 0, 0}, {1, 2, 3}, {1, 1, 1, 1}, {0, -0.01f, -0.01f, -0.001f}, 0.1f, 0.001f, 1000};
    return ps;
}

struct Clock {
    Clock()
    {
        qv_Time_SetFixedStep(1.0f / 60.0f);
        qv_Time_FrameUpdate();
    }
    ~Clock() { qv_Time_SetFixedStep(0); }
};

// 200 emitters of 200 live particles each: acceleration, colour and size fades, no emission once
// full.
struct AllInOneSet {
    std::vector<QV::Lump*> lumps;
    std::vector<QV::DoItAllParticleEmitter*> emitters;
    AllInOneSet()
    {
        qv_Random_Seed(1);
        for (int i = 0; i < 200; ++i) {
            QV::DoItAllParticleEmitter* e = qv_DoItAllParticleEmitter_Create(200);
            e->flags = EMITTER_LOOP | EMITTER_ACCELERATION | EMITTER_COLOUR_FADE | EMITTER_SIZE_FADE;
            e->accelerationRange[0] = e->accelerationRange[1] = {0, -9.8f, 0};
            e->particleLife[0] = e->particleLife[1] = 1000;
            e->accumulator = 200;
            lumps.push_back(qv_Lump_CreateWithObject("e", e));
            e->Release();
            emitters.push_back(e);
        }
        Step();
    }
    ~AllInOneSet()
    {
        for (QV::Lump* l : lumps) qv_Lump_Destroy(l);
    }
    void Step()
    {
        for (QV::Lump* l : lumps) l->captureFrame = qv_Time_FrameCounter();
        for (QV::DoItAllParticleEmitter* e : emitters) e->Update(0);
    }
    size_t Live() const
    {
        size_t live = 0;
        for (const QV::DoItAllParticleEmitter* e : emitters) live += e->liveCount;
        return live;
    }
};

void BM_AllInOneUpdate(benchmark::State& state)
{
    Clock clock;
    AllInOneSet set;
    for (auto _ : state) set.Step();
    state.counters["particles"] = double(set.Live());
}
BENCHMARK(BM_AllInOneUpdate)->Unit(benchmark::kMicrosecond);

void BM_PlainUpdate40000(benchmark::State& state)
{
    std::vector<PlainParticle> ps = PlainSet(40000);
    for (auto _ : state) PlainStep(ps, 0.016f);
}
BENCHMARK(BM_PlainUpdate40000)->Unit(benchmark::kMicrosecond);

// The same plain loop over records padded to the all-in-one particle's size: what the record's
// size alone costs the update.
struct PaddedParticle {
    PlainParticle q;
    char rest[sizeof(qvParticle2) - sizeof(PlainParticle)];
};

void BM_PlainUpdate40000Padded(benchmark::State& state)
{
    std::vector<PaddedParticle> ps(40000);
    const std::vector<PlainParticle> plain = PlainSet(40000);
    for (size_t i = 0; i < ps.size(); ++i) ps[i].q = plain[i];
    for (auto _ : state) {
        for (PaddedParticle& r : ps) {
            PlainParticle& q = r.q;
            const float step = 0.016f < q.remaining ? 0.016f : q.remaining;
            for (int k = 0; k < 4; ++k) q.c[k] += q.dc[k] * step;
            q.size += q.dsize * step;
            q.v[1] -= 9.8f * step;
            for (int k = 0; k < 3; ++k) q.p[k] += q.v[k] * step;
            q.remaining -= step;
            if (q.remaining <= 0) q.remaining = 1000;
        }
        benchmark::DoNotOptimize(ps.data());
    }
}
BENCHMARK(BM_PlainUpdate40000Padded)->Unit(benchmark::kMicrosecond);

struct FakeDisplay {
    std::unique_ptr<QV::FakeGfxDevice> device;
    FakeDisplay()
    {
        qv_Shader_SetRequiredPixelLevel(1);
        QV::qvPresentParams params;
        params.width = params.height = 64;
        device = std::make_unique<QV::FakeGfxDevice>(params);
        device->keepLog = false;
        qv_Display_UseDevice(device.get(), params);
    }
    ~FakeDisplay() { qv_Display_Close(); }
};

void BM_DrawEmitterQuads10000(benchmark::State& state)
{
    FakeDisplay display;
    QV::DoItAllParticleEmitter* e = qv_DoItAllParticleEmitter_Create(10000);
    e->particles.reset(new qvParticle2[10000]);
    for (int i = 0; i < 10000; ++i) {
        e->particles[i].position = {float(i % 100), float(i / 100), 0};
        e->particles[i].size = 0.5f;
        e->particles[i].colour = {1, 0.5f, 0.25f, 1};
    }
    e->liveCount = 10000;
    const qvM34 camera = qv_M34_Identity();
    const float vp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto _ : state) e->DrawQuads(camera, vp);
    delete e;
}
BENCHMARK(BM_DrawEmitterQuads10000)->Unit(benchmark::kMicrosecond);

void BM_DrawRawQuads10000(benchmark::State& state)
{
    FakeDisplay display;
    std::vector<float> quad(36);
    for (auto _ : state)
        for (int b = 0; b < 10000; b += 64) {
            const int n = b + 64 <= 10000 ? 64 : 10000 - b;
            qvDynamicVB* vb = qv_DynamicVB_Alloc(0x2804, n * 6);
            auto* out = reinterpret_cast<float*>(vb->write);
            for (int i = 0; i < n; ++i) {
                const float x = float((b + i) % 100), y = float((b + i) / 100);
                const float corners[6][2] = {{-1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
                for (int v = 0; v < 6; ++v) {
                    const uint32_t colour = 0xFFFF7F3Fu;
                    out[0] = x + corners[v][0] * 0.25f;
                    out[1] = y + corners[v][1] * 0.25f;
                    out[2] = 0;
                    std::memcpy(&out[3], &colour, 4);
                    out[4] = corners[v][0] > 0 ? 1.0f : 0.0f;
                    out[5] = corners[v][1] > 0 ? 0.0f : 1.0f;
                    out += 6;
                }
            }
            qv_DynamicVB_Unlock(vb);
            qv_DynamicVB_Draw(vb, QV::PT_TRIANGLELIST, 0, uint32_t(n * 2), -1);
        }
}
BENCHMARK(BM_DrawRawQuads10000)->Unit(benchmark::kMicrosecond);

// 20,000 pooled particles of one layered emitter (acceleration), all born in the first frame.
struct LayeredSet {
    QV::ParticleEmitter* e = nullptr;
    QV::Lump* lump = nullptr;
    LayeredSet()
    {
        qv_ParticleSystem_Startup();
        e = qv_ParticleEmitter_Create();
        lump = qv_Lump_CreateWithObject("layered", e);
        e->Release();
        e->life = 1000;
        e->rate = 20000 / 0.016f; // the whole set in the first 16 ms frame
        e->speed = 1;
        e->direction = {0, 1, 0};
        e->flags |= PEMIT_ACCELERATION;
        e->acceleration = {0, -9.8f, 0};
        e->maxParticles = 20000;
        e->emitAccumulator = 0;
        qv_Time_FrameUpdate();
        e->Update(0);
        e->rate = 0;
    }
    ~LayeredSet() { qv_Lump_Destroy(lump); }
};

void BM_LayeredUpdate20000(benchmark::State& state)
{
    Clock clock;
    LayeredSet set;
    const size_t allocatedBefore = qv_ParticleSystem_Allocated();
    for (auto _ : state) set.e->Update(0);
    state.counters["particles"] = double(set.e->layers[0].count + set.e->layers[1].count);
    state.counters["pool_growth"] = double(qv_ParticleSystem_Allocated() - allocatedBefore);
}
BENCHMARK(BM_LayeredUpdate20000)->Unit(benchmark::kMicrosecond);

void BM_PlainUpdate20000(benchmark::State& state)
{
    std::vector<PlainParticle> ps = PlainSet(20000);
    for (auto _ : state) PlainStep(ps, 0.016f);
}
BENCHMARK(BM_PlainUpdate20000)->Unit(benchmark::kMicrosecond);

// The emitters' update and the plain loop back to back in every iteration; the counter "ratio" is
// the median of the pairs' ratios, which a loaded machine disturbs far less than the two separate
// timings.
template <typename Emitters>
void Paired(benchmark::State& state, Emitters&& step, std::vector<PlainParticle>& plain)
{
    using Steady = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Steady::now();
        step();
        const auto t1 = Steady::now();
        PlainStep(plain, 0.016f);
        const auto t2 = Steady::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        const double reference = std::chrono::duration<double>(t2 - t1).count();
        if (reference > 0) ratios.push_back(std::chrono::duration<double>(t1 - t0).count() / reference);
    }
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(ratios.size() / 2), ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }
}

void BM_AllInOnePaired(benchmark::State& state)
{
    Clock clock;
    AllInOneSet set;
    std::vector<PlainParticle> plain = PlainSet(40000);
    Paired(
        state, [&] { set.Step(); }, plain);
}
BENCHMARK(BM_AllInOnePaired)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LayeredPaired(benchmark::State& state)
{
    Clock clock;
    LayeredSet set;
    std::vector<PlainParticle> plain = PlainSet(20000);
    Paired(
        state, [&] { set.e->Update(0); }, plain);
}
BENCHMARK(BM_LayeredPaired)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
