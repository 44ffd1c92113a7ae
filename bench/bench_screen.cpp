// The screen layer's costs. The 2-D queue and post-chain cases need an X display with OpenGL (run
// under xvfb-run); the particle cases need nothing. Each compares with a reference:
// - 10,000 textured quads through the 2-D queue (queued, then drawn) against the same quads sent
//   one by one through the pooled dynamic-buffer quad of the device layer, each in its steady frame
//   (the pool warmed by four frames first);
// - the glow path of the post chain at 1280x720 against the plain copy, both timed on the GPU with
//   timer queries (the figure is GPU time per frame, set as manual time);
// - one update of 20 emitters of 500 live particles against the same arithmetic on a flat array.
#include "engine/maths/Random.h"
#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/GLCalls.h"
#include "engine/render/GLGfxDevice.h"
#include "engine/render/ParticleEffect2D.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace QV;

namespace {

struct GL {
    SDL_Window* window = nullptr;
    std::unique_ptr<GLGfxDevice> device;
    GLCalls gl;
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
        if (!SDL_getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("bench_screen", 0, 0, 256, 256, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        std::string error;
        qvPresentParams params;
        params.width = params.height = 256;
        device = window ? GLGfxDevice::Create(window, params, error) : nullptr;
        if (!device || !gl.Load(nullptr)) return;
        genQueries = reinterpret_cast<decltype(genQueries)>(SDL_GL_GetProcAddress("glGenQueries"));
        beginQuery = reinterpret_cast<decltype(beginQuery)>(SDL_GL_GetProcAddress("glBeginQuery"));
        endQuery = reinterpret_cast<decltype(endQuery)>(SDL_GL_GetProcAddress("glEndQuery"));
        queryResult = reinterpret_cast<decltype(queryResult)>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"));
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        if (qv_Display_UseDevice(device.get(), params) != 0) return;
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

struct QuadVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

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

// ---- particles ------------------------------------------------------------------------------------

constexpr int EMITTERS = 20, PARTICLES = 500;

void BM_Particles(benchmark::State& state)
{
    qv_Random_Seed(3);
    qvParticleEffectDef def;
    for (int i = 0; i < EMITTERS; ++i) {
        qvParticleEmitterDef* e = qv_ParticleEffectDef_AddEmitter(def, "bench");
        e->emissionRate = 10000.0f;
        e->stages[0].duration = 1e6f; // nobody dies: 500 stay alive
        e->stages[0].acceleration[1] = 10.0f;
        e->stages[0].rotationSpeed = 90.0f;
        e->rotationSpeedFactor = 1.0f;
    }
    qvParticleEffect effect;
    effect.def = &def;
    qv_ParticleEffect_Update(effect, 0.1f); // fills every ring
    for (auto _ : state) qv_ParticleEffect_Update(effect, 1.0f / 60.0f);
    benchmark::DoNotOptimize(effect.emitters[0]->ring[0].x);
    state.SetItemsProcessed(state.iterations() * EMITTERS * PARTICLES);
    qv_ParticleEffectDef_Destroy(def);
}
BENCHMARK(BM_Particles)->Unit(benchmark::kMicrosecond);

// The arithmetic of an update that crosses no stage, on a flat array.
void BM_ParticlesFlat(benchmark::State& state)
{
    std::vector<qvParticle> flat(EMITTERS * PARTICLES);
    for (size_t i = 0; i < flat.size(); ++i) flat[i].vx = float(i % 7), flat[i].vy = float(i % 5), flat[i].rotationSpeed = 1.0f;
    const float dt = 1.0f / 60.0f, inv = 1e-6f, ay = 10.0f, spin = 90.0f;
    for (auto _ : state) {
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
    state.SetItemsProcessed(state.iterations() * EMITTERS * PARTICLES);
}
BENCHMARK(BM_ParticlesFlat)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
