// The screen layer's costs. The 2-D queue and post-chain cases need an X display with OpenGL (run
// under xvfb-run); the particle cases need nothing. Each compares with a reference:
// - 10,000 textured quads through the 2-D queue (queued, then drawn) against the same quads sent
//   one by one through the pooled dynamic-buffer quad of the device layer, each in its steady frame
//   (the pool warmed by four frames first);
// - the glow path of the post chain at 1280x720 against the plain copy, both timed on the GPU with
//   timer queries (the figure is GPU time per frame, set as manual time), apart and paired in
//   one iteration;
// - one update of 20 emitters of 500 live particles against the same arithmetic on a flat array,
//   apart and paired in one iteration (the median ratio of the pairs is the figure under load);
// - the dynamic-buffer pool's first frames from empty, through the 2-D queue and on its own.
#include "bench/BenchGL.h"
#include "engine/maths/Random.h"
#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GLCalls.h"
#include "engine/render/GLGfxDevice.h"
#include "engine/render/ParticleEffect2D.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace QV;

namespace {

struct GL : bench::GLWindow {
    qvImage* image = nullptr;
    bool ok = false;
    // Timer queries, looked up by name.
    void (*genQueries)(int, unsigned*) = nullptr;
    void (*beginQuery)(unsigned, unsigned) = nullptr;
    void (*endQuery)(unsigned) = nullptr;
    void (*queryResult)(unsigned, unsigned, uint64_t*) = nullptr;

    static GL& Get()
    {
        static GL g;
        return g;
    }
    void Use(int w, int h)
    {
        qvPresentParams params;
        params.width = w, params.height = h;
        qv_Display_UseDevice(device.get(), params);
        device->Reset(params);
        qv_Render_TakeBackBufferReferences();
    }

private:
    GL()
    {
        qvPresentParams params;
        if (!OpenWindow("bench_screen", params)) return;
        genQueries = reinterpret_cast<decltype(genQueries)>(SDL_GL_GetProcAddress("glGenQueries"));
        beginQuery = reinterpret_cast<decltype(beginQuery)>(SDL_GL_GetProcAddress("glBeginQuery"));
        endQuery = reinterpret_cast<decltype(endQuery)>(SDL_GL_GetProcAddress("glEndQuery"));
        queryResult = reinterpret_cast<decltype(queryResult)>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"));
        if (!UseDisplay(params)) return;
        image = qv_Image_Create("bench quad", 16, 16, QV_IMAGE_ARGB8888, 0, 0);
        ok = image != nullptr;
    }
};

constexpr int QUADS = 10000;

void BM_QueueQuads(benchmark::State& state)
{
    GL& g = GL::Get();
    if (!g.ok) return state.SkipWithError("needs an X display with OpenGL");
    g.Use(256, 256);
    const uint32_t white[4] = {~0u, ~0u, ~0u, ~0u};
    auto frame = [&] {
        for (int i = 0; i < QUADS; ++i) qv_Draw2D_Image(white, g.image, float(i % 240), float((i / 240) % 240), 8, 8, 0);
        qv_Draw2D_Draw();
        qv_DynamicVB_AgeAll();
    };
    // The dynamic buffers reach their steady frame first: a buffer is reused three frames on.
    for (int i = 0; i < 4; ++i) frame();
    for (auto _ : state) frame();
    g.gl.Finish();
    state.SetItemsProcessed(state.iterations() * QUADS);
}
BENCHMARK(BM_QueueQuads)->Unit(benchmark::kMillisecond);

// The first frames of the same quads on an empty pool, where every buffer is new: the four frames
// that bring the pool to its steady size, timed together.
void BM_QueueQuadsCold(benchmark::State& state)
{
    GL& g = GL::Get();
    if (!g.ok) return state.SkipWithError("needs an X display with OpenGL");
    g.Use(256, 256);
    const uint32_t white[4] = {~0u, ~0u, ~0u, ~0u};
    for (auto _ : state) {
        state.PauseTiming();
        g.gl.Finish();
        qv_DynamicVB_ReleasePool();
        state.ResumeTiming();
        for (int frame = 0; frame < 4; ++frame) {
            for (int i = 0; i < QUADS; ++i) qv_Draw2D_Image(white, g.image, float(i % 240), float((i / 240) % 240), 8, 8, 0);
            qv_Draw2D_Draw();
            qv_DynamicVB_AgeAll();
        }
        g.gl.Finish();
    }
    state.SetItemsProcessed(state.iterations() * 4 * QUADS);
}
BENCHMARK(BM_QueueQuadsCold)->Unit(benchmark::kMillisecond);

// The pool alone on the recording device, whose buffers are never copied at a draw: one frame
// of 10,000 quad buffers taken from an empty pool, then three frames on, the same frame from the
// buffers it left (the reference).
void PoolFrames(benchmark::State& state, bool cold)
{
    FakeGfxDevice device;
    GfxDevice* previous = qv_Gfx_Device();
    qv_Gfx_SetDevice(&device);
    qv_DynamicVB_ReleasePool();
    const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
    auto frame = [&] {
        for (int i = 0; i < QUADS; ++i) qv_DynamicVB_Unlock(qv_DynamicVB_Alloc(format, 4));
        qv_DynamicVB_AgeAll();
    };
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            qv_DynamicVB_ReleasePool();
            state.ResumeTiming();
            frame();
        } else {
            state.PauseTiming();
            if (qv_DynamicVB_PoolSize() == 0)
                for (int i = 0; i < 3; ++i) frame();
            state.ResumeTiming();
            frame();
        }
    }
    state.SetItemsProcessed(state.iterations() * QUADS);
    qv_DynamicVB_ReleasePool();
    qv_Gfx_SetDevice(previous);
}

void BM_PoolColdFrame(benchmark::State& state)
{
    PoolFrames(state, true);
}
BENCHMARK(BM_PoolColdFrame)->Unit(benchmark::kMillisecond);

void BM_PoolSteadyFrame(benchmark::State& state)
{
    PoolFrames(state, false);
}
BENCHMARK(BM_PoolSteadyFrame)->Unit(benchmark::kMillisecond);

using QuadVertex = bench::TexturedVertex;

void BM_PooledQuads(benchmark::State& state)
{
    GL& g = GL::Get();
    if (!g.ok) return state.SkipWithError("needs an X display with OpenGL");
    g.Use(256, 256);
    const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
    qv_StateCache_SetTextureStage(0, g.image);
    auto frame = [&] {
        for (int i = 0; i < QUADS; ++i) {
            const float x = float(i % 240), y = float((i / 240) % 240);
            const QuadVertex quad[4] = {{x, y, 0, ~0u, 0, 0}, {x + 8, y, 0, ~0u, 1, 0}, {x, y + 8, 0, ~0u, 0, 1}, {x + 8, y + 8, 0, ~0u, 1, 1}};
            qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
            std::memcpy(vb->write, quad, sizeof quad);
            qv_DynamicVB_Unlock(vb);
            qv_VertexShader_SelectScreenSpace(format, false);
            qv_DynamicVB_Draw(vb, PT_TRIANGLESTRIP, 0, 2, 16);
        }
        qv_DynamicVB_AgeAll();
    };
    for (int i = 0; i < 4; ++i) frame();
    for (auto _ : state) frame();
    g.gl.Finish();
    state.SetItemsProcessed(state.iterations() * QUADS);
}
BENCHMARK(BM_PooledQuads)->Unit(benchmark::kMillisecond);

void PostChain(benchmark::State& state, bool glow)
{
    GL& g = GL::Get();
    if (!g.ok || !g.genQueries || !g.beginQuery || !g.endQuery || !g.queryResult) return state.SkipWithError("needs an X display with OpenGL timer queries");
    g.Use(1280, 720);
    qv_PostProcess_CreateChain();
    qvImage* scene = qv_Image_Create("bench scene", 1280, 720, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    if (glow) qv_Render_GlowOn();
    else qv_Render_GlowOff();
    qv_PostProcess_Apply(scene); // the images are made outside the timing
    g.gl.Finish();
    unsigned query = 0;
    g.genQueries(1, &query);
    for (auto _ : state) {
        g.beginQuery(0x88BF, query); // GL_TIME_ELAPSED
        qv_PostProcess_Apply(scene);
        g.endQuery(0x88BF);
        uint64_t ns = 0;
        g.queryResult(query, 0x8866, &ns); // GL_QUERY_RESULT
        state.SetIterationTime(double(ns) * 1e-9);
    }
    qv_Render_GlowOff();
    qv_PostProcess_DestroyChain();
    qv_Image_Release(scene);
    g.Use(256, 256);
}

void BM_PostGlow(benchmark::State& state)
{
    PostChain(state, true);
}
BENCHMARK(BM_PostGlow)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PostPlainCopy(benchmark::State& state)
{
    PostChain(state, false);
}
BENCHMARK(BM_PostPlainCopy)->UseManualTime()->Unit(benchmark::kMillisecond);

// The glow path and the plain copy's draw (the same screen rectangle of the scene, blend mode 9)
// back to back in every iteration, each timed on the GPU, so that both meet the same load: the
// time is the glow path's, and "ratio" the median over the iterations of glow / copy.
void BM_PostGlowPaired(benchmark::State& state)
{
    GL& g = GL::Get();
    if (!g.ok || !g.genQueries || !g.beginQuery || !g.endQuery || !g.queryResult) return state.SkipWithError("needs an X display with OpenGL timer queries");
    g.Use(1280, 720);
    qv_PostProcess_CreateChain();
    qvImage* scene = qv_Image_Create("bench scene", 1280, 720, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    qv_Render_GlowOn();
    qv_PostProcess_Apply(scene); // the images are made outside the timing
    g.gl.Finish();
    unsigned queries[2] = {};
    g.genQueries(2, queries);
    auto timed = [&](unsigned query, auto&& work) {
        g.beginQuery(0x88BF, query); // GL_TIME_ELAPSED
        work();
        g.endQuery(0x88BF);
        uint64_t ns = 0;
        g.queryResult(query, 0x8866, &ns); // GL_QUERY_RESULT
        return double(ns) * 1e-9;
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        const double glow = timed(queries[0], [&] { qv_PostProcess_Apply(scene); });
        const double copy = timed(queries[1], [&] {
            qv_Render_RestoreBackBuffer();
            qv_Draw2D_DrawScreenRect(scene, 0, 0, 1280, 720, 0xFFFFFFFF, 9, false, nullptr, 0, nullptr);
        });
        state.SetIterationTime(glow);
        if (copy > 0) ratios.push_back(glow / copy);
    }
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(ratios.size() / 2), ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }
    qv_Render_GlowOff();
    qv_PostProcess_DestroyChain();
    qv_Image_Release(scene);
    g.Use(256, 256);
}
BENCHMARK(BM_PostGlowPaired)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- particles ------------------------------------------------------------------------------------

constexpr int EMITTERS = 20, PARTICLES = 500;

// 20 emitters that fill their rings with 500 particles that never die and never cross a stage.
struct ParticleScene {
    qvParticleEffectDef def;
    qvParticleEffect effect;
    ParticleScene()
    {
        qv_Random_Seed(3);
        for (int i = 0; i < EMITTERS; ++i) {
            qvParticleEmitterDef* e = qv_ParticleEffectDef_AddEmitter(def, "bench");
            e->emissionRate = 10000.0f;
            e->stages[0].duration = 1e6f; // nobody dies: 500 stay alive
            e->stages[0].acceleration[1] = 10.0f;
            e->stages[0].rotationSpeed = 90.0f;
            e->rotationSpeedFactor = 1.0f;
        }
        effect.def = &def;
        qv_ParticleEffect_Update(effect, 0.1f); // fills every ring
    }
    ~ParticleScene() { qv_ParticleEffectDef_Destroy(def); }
    void Update() { qv_ParticleEffect_Update(effect, 1.0f / 60.0f); }
};

// The arithmetic of an update that crosses no stage, on a flat array.
struct FlatParticles {
    std::vector<qvParticle> flat = std::vector<qvParticle>(EMITTERS * PARTICLES);
    FlatParticles()
    {
        for (size_t i = 0; i < flat.size(); ++i) flat[i].vx = float(i % 7), flat[i].vy = float(i % 5), flat[i].rotationSpeed = 1.0f;
    }
    void Update()
    {
        const float dt = 1.0f / 60.0f, inv = 1e-6f, ay = 10.0f, spin = 90.0f;
        for (qvParticle& p : flat) {
            const float t = p.t + dt * inv;
            if (t <= 1.0f) {
                p.x += dt * p.vx, p.y += dt * p.vy;
                p.vy += dt * ay;
                p.t = t;
            }
            p.rotation += dt * spin * p.rotationSpeed;
        }
        benchmark::ClobberMemory();
    }
};

void BM_Particles(benchmark::State& state)
{
    ParticleScene scene;
    for (auto _ : state) scene.Update();
    benchmark::DoNotOptimize(scene.effect.emitters[0]->ring[0].x);
    state.SetItemsProcessed(state.iterations() * EMITTERS * PARTICLES);
}
BENCHMARK(BM_Particles)->Unit(benchmark::kMicrosecond);

void BM_ParticlesFlat(benchmark::State& state)
{
    FlatParticles flat;
    for (auto _ : state) flat.Update();
    state.SetItemsProcessed(state.iterations() * EMITTERS * PARTICLES);
}
BENCHMARK(BM_ParticlesFlat)->Unit(benchmark::kMicrosecond);

// The two updates back to back in every iteration, so that both meet the same load: the time is
// the emitters' update, and "ratio" the median over the iterations of emitters / flat array.
void BM_ParticlesPaired(benchmark::State& state)
{
    ParticleScene scene;
    FlatParticles flat;
    std::vector<double> ratios;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        scene.Update();
        const auto t1 = Clock::now();
        flat.Update();
        const auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count(), b = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
        if (b > 0) ratios.push_back(a / b);
    }
    benchmark::DoNotOptimize(scene.effect.emitters[0]->ring[0].x);
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(ratios.size() / 2), ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }
    state.SetItemsProcessed(state.iterations() * EMITTERS * PARTICLES);
}
BENCHMARK(BM_ParticlesPaired)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
