// The render device layer's costs. The state-cache cases run on the counting fake device (no
// driver underneath, so the figures are the layer's own); the constant and dynamic-buffer cases
// need an X display with OpenGL (run under xvfb-run) and compare with raw GL calls. Every case
// puts its own device in place and leaves things as it found them, so the cases run in any order
// (--benchmark_enable_random_interleaving).
#include "bench/BenchGL.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GLCalls.h"
#include "engine/render/GLGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace QV;

namespace {

// Three materials' worth of records, as a frame cycles through them.
struct Material {
    const qvOutputStateRecord* output;
    const qvDepthStencilState* depth;
    const qvSamplerRecord* sampler;
};

std::vector<Material> Materials()
{
    std::vector<Material> m;
    for (int i = 0; i < 3; ++i) {
        qvOutputStateDesc o;
        o.hasBlend = i != 0;
        o.blend.destBlend = i == 2 ? BLEND_ONE : BLEND_INVSRCALPHA;
        o.alphaBlend = i != 0;
        o.alphaTest = i == 1;
        o.alphaFunc = CMP_GREATER;
        qvDepthStencilDesc d;
        d.depthWrite = i == 0;
        qvSamplerDesc s;
        s.addressU = i == 2 ? TADDRESS_CLAMP : TADDRESS_WRAP;
        m.push_back({qv_Intern_OutputState(o), qv_Intern_DepthStencil(d), qv_Intern_Sampler(s)});
    }
    return m;
}

void SendRaw(GfxDevice& d, const Material& m)
{
    const qvOutputStateRecord& o = *m.output;
    d.SetRenderState(RS_ALPHATESTENABLE, o.alphaTest);
    d.SetRenderState(RS_ALPHAFUNC, o.alphaFunc);
    for (uint32_t s : {uint32_t(RS_COLORWRITEENABLE), uint32_t(RS_COLORWRITEENABLE1), uint32_t(RS_COLORWRITEENABLE2), uint32_t(RS_COLORWRITEENABLE3)}) d.SetRenderState(s, 0xF);
    d.SetRenderState(RS_ALPHABLENDENABLE, o.alphaBlend);
    if (o.blend) {
        d.SetRenderState(RS_SRCBLEND, o.blend->srcBlend);
        d.SetRenderState(RS_DESTBLEND, o.blend->destBlend);
        d.SetRenderState(RS_BLENDOP, o.blend->blendOp);
    }
    d.SetRenderState(RS_ALPHAREF, 128);
    const qvDepthStencilState& z = *m.depth;
    for (auto [s, v] : {std::pair<uint32_t, uint32_t>{RS_ZENABLE, z.depthEnable}, {RS_ZWRITEENABLE, z.depthWrite}, {RS_ZFUNC, z.depthFunc}, {RS_STENCILENABLE, z.stencilEnable}, {RS_STENCILWRITEMASK, z.stencilWriteMask}, {RS_STENCILFAIL, z.stencilFail}, {RS_STENCILZFAIL, z.stencilZFail}, {RS_STENCILPASS, z.stencilPass}, {RS_STENCILFUNC, z.stencilFunc}, {RS_STENCILREF, 0}})
        d.SetRenderState(s, v);
    const qvSamplerRecord& r = *m.sampler;
    for (auto [s, v] : {std::pair<uint32_t, uint32_t>{SAMP_ADDRESSU, r.addressU}, {SAMP_ADDRESSV, r.addressV}, {SAMP_MINFILTER, r.minFilter}, {SAMP_MAGFILTER, r.magFilter}, {SAMP_MIPFILTER, r.mipFilter}}) d.SetSamplerState(0, s, v);
    d.DrawPrimitive(PT_TRIANGLELIST, 0, 1);
}

void SendCached(GfxDevice& d, const Material& m)
{
    qv_StateCache_ApplyOutputRecord(m.output, 128);
    qv_StateCache_ApplyDepthStencilRecord(m.depth, 0);
    qv_StateCache_ApplySamplerRecord(0, m.sampler);
    d.DrawPrimitive(PT_TRIANGLELIST, 0, 1);
}

// A case's device for its lifetime: the one in place before comes back after it. The state cache
// describes one device's state, so it starts over on each change.
class DeviceInUse {
public:
    explicit DeviceInUse(GfxDevice* device) : m_previous(qv_Gfx_Device())
    {
        qv_Gfx_SetDevice(device);
        qv_StateCache_Invalidate();
    }
    ~DeviceInUse()
    {
        qv_Gfx_SetDevice(m_previous);
        qv_StateCache_Invalidate();
    }
    DeviceInUse(const DeviceInUse&) = delete;
    DeviceInUse& operator=(const DeviceInUse&) = delete;

private:
    GfxDevice* m_previous;
};

// 10,000 draws, each material used for a run of draws as a sorted frame has them.
template <bool cached>
void BM_StateCache(benchmark::State& state)
{
    FakeGfxDevice device;
    device.keepLog = false;
    DeviceInUse use(&device);
    const std::vector<Material> materials = Materials();
    uint64_t calls = 0, draws = 0;
    for (auto _ : state) {
        device.ResetCallCounts();
        for (int i = 0; i < 10000; ++i) {
            const Material& m = materials[size_t((i / 8) % 3)];
            if (cached) SendCached(device, m);
            else SendRaw(device, m);
        }
        calls += device.calls().total;
        draws += 10000;
    }
    state.counters["device calls per draw"] = double(calls) / double(draws);
}
BENCHMARK_TEMPLATE(BM_StateCache, true)->Name("StateCache/cached")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_StateCache, false)->Name("StateCache/raw")->Unit(benchmark::kMicrosecond);

// ---- OpenGL cases -------------------------------------------------------------------------------

struct GL : bench::GLWindow {
    GLuint program = 0, vbo = 0;
    GLint uniform = -1;
    bool ok = false;

    static GL& Get()
    {
        static GL g;
        return g;
    }

private:
    GL()
    {
        qvPresentParams params;
        if (!OpenWindow("bench_render", params)) return;
        const char* vs = "#version 330\nin vec4 p;\nuniform vec4 u[4];\nvoid main() { gl_Position = p + u[0] + u[3]; }\n";
        const char* fs = "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        program = LinkProgram(vs, fs);
        uniform = gl.GetUniformLocation(program, "u");
        gl.GenBuffers(1, &vbo);
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(device.get());
        qv_Shader_SetRequiredPixelLevel(1);
        ok = qv_PixelShader_CreateBuiltIns() == 0 && uniform >= 0;
        qv_Gfx_SetDevice(nullptr); // each case puts it in place for itself
    }
};

// The GL cases' device, with the renderer's caches started over: the constant cache must not
// believe values another case wrote behind its back, and the dynamic buffers are the case's own.
class GLInUse : public DeviceInUse {
public:
    explicit GLInUse(GL& g) : DeviceInUse(g.device.get()) { qv_DynamicVB_ReleasePool(); }
    ~GLInUse() { qv_DynamicVB_ReleasePool(); }
};

void BM_ConstantsUnchanged(benchmark::State& state)
{
    GL& g = GL::Get();
    if (!g.ok) return state.SkipWithError("needs an X display with OpenGL");
    GLInUse use(g);
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    qv_SetVertexShaderConstants(5, values, 4);
    for (auto _ : state) benchmark::DoNotOptimize(qv_SetVertexShaderConstants(5, values, 4));
}
BENCHMARK(BM_ConstantsUnchanged);

void BM_ConstantsRawUniform(benchmark::State& state)
{
    GL& g = GL::Get();
    if (!g.ok) return state.SkipWithError("needs an X display with OpenGL");
    GLInUse use(g);
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    g.gl.UseProgram(g.program);
    for (auto _ : state) g.gl.Uniform4fv(g.uniform, 4, values);
}
BENCHMARK(BM_ConstantsRawUniform);

using QuadVertex = bench::TexturedVertex;

void BM_DynamicQuad(benchmark::State& state)
{
    GL& g = GL::Get();
    if (!g.ok) return state.SkipWithError("needs an X display with OpenGL");
    GLInUse use(g);
    const QuadVertex quad[4] = {{0, 0, 0, ~0u, 0, 0}, {8, 0, 0, ~0u, 1, 0}, {0, 8, 0, ~0u, 0, 1}, {8, 8, 0, ~0u, 1, 1}};
    const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
    qv_PixelShader_SetBuiltIn(32);
    // The frame holds the render lock for all its drawing; the pool's own locks nest inside it.
    GfxLockGuard frame;
    int n = 0;
    for (auto _ : state) {
        qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
        std::memcpy(vb->write, quad, sizeof quad);
        qv_DynamicVB_Unlock(vb);
        qv_VertexShader_SelectScreenSpace(format, false);
        qv_DynamicVB_Draw(vb, PT_TRIANGLESTRIP, 0, 2, 32);
        if (++n % 256 == 0) qv_DynamicVB_AgeAll(); // a frame of 256 quads
    }
    g.gl.Finish();
}
BENCHMARK(BM_DynamicQuad);

// The same quad, program and vertex layout, sent with the least GL there can be: one buffer
// update and one draw (the layer set the program and attributes up once before the loop).
void BM_DynamicQuadRaw(benchmark::State& state)
{
    GL& g = GL::Get();
    if (!g.ok) return state.SkipWithError("needs an X display with OpenGL");
    GLInUse use(g);
    const QuadVertex quad[4] = {{0, 0, 0, ~0u, 0, 0}, {8, 0, 0, ~0u, 1, 0}, {0, 8, 0, ~0u, 0, 1}, {8, 8, 0, ~0u, 1, 1}};
    const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
    qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
    std::memcpy(vb->write, quad, sizeof quad);
    qv_DynamicVB_Unlock(vb);
    qv_VertexShader_SelectScreenSpace(format, false);
    qv_DynamicVB_Draw(vb, PT_TRIANGLESTRIP, 0, 2, 32);
    GLint buffer = 0;
    g.gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    for (auto _ : state) {
        g.gl.BufferSubData(GL_ARRAY_BUFFER, 0, sizeof quad, quad);
        g.gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    g.gl.Finish();
}
BENCHMARK(BM_DynamicQuadRaw);

} // namespace

BENCHMARK_MAIN();
