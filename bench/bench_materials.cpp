// Material passes on the recording fake device (calls counted, not logged): selecting the
// program of a draw from 20 (pass, light layout) keys against binding stored programs directly
// (apart, and paired in one loop),
// and applying an unchanged pass again against applying it on a device whose state cache was
// just invalidated (every state sent raw).
#include "engine/data/FileSystem.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/MaterialPass.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderGen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace QV;

// Shared set-up that each benchmark here builds as a local. It installs its own fake device as the
// current one and resets shared shader and state tables, so one Scene must end before the next
// begins. The four materials share one image and differ in the blend mode of their first texture
// slot; with the five light layouts they give 4 x 5 = 20 combinations.
struct Scene {
    FakeGfxDevice device;
    qvImage* image = nullptr;
    Material* materials[4] = {};
    qvLightLayout layouts[5];
    Scene()
    {
        device.keepLog = false;
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        // The state cache is shared by the whole process and may still describe what an earlier
        // Scene's device was sent; this device has received nothing yet.
        qv_StateCache_Invalidate();
        qv_VertexShaderTable_Reset();
        image = qv_Image_NewRecord("bench_material");
        image->texture = device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
        for (int i = 0; i < 4; ++i) {
            materials[i] = new Material(("bench" + std::to_string(i)).c_str(), image);
            // Set before the rebuild, so that the material is rebuilt with its own blend mode, 0
            // to 3.
            materials[i]->textureSlots[0].blendMode = uint8_t(i);
            qv_Material_Rebuild(materials[i], QV_MATERIAL_REBUILD_ALL);
        }
        for (int l = 0; l < 5; ++l) {
            layouts[l].key[0] = uint8_t(l);
            layouts[l].key[1] = uint8_t(l);
        }
    }
    ~Scene()
    {
        // Materials go before the image they were created with, and the shader tables after the
        // materials whose programs refer to them. The device is detached last; as a member it is
        // destroyed only after this body, so it is still alive during the releases.
        for (Material* m : materials) qv_Material_Release(m);
        qv_Image_Release(image);
        qv_VertexShaderTable_Release();
        qv_ShaderMaps_Clear();
        qv_Gfx_SetDevice(nullptr);
    }
};

// 10,000 draws cycling 20 keys (4 materials x 5 light layouts) through program selection.
void BM_SelectPrograms(benchmark::State& state)
{
    Scene s;
    qvDrawMode modes[5];
    uint32_t keys[5][7] = {};
    for (int l = 0; l < 5; ++l) {
        modes[l].lights = &s.layouts[l];
        // The layout's key is 28 bytes, which fills the seven 32-bit words that program selection
        // takes.
        std::memcpy(keys[l], s.layouts[l].key, 28);
        // Each of the 20 programs is selected once here, so the timed loop finds them already
        // built and measures no shader building.
        for (Material* m : s.materials) qv_MaterialPass_SelectProgram(m, 0, modes[l], keys[l], m->vertexFormat); // warm-up
    }
    for (auto _ : state)
        for (int d = 0; d < 10000; ++d) {
            // k % 4 picks the material and k / 4 the layout: k = 7 is material 3 with layout 1.
            // The material changes on every draw and the layout on every fourth, and 10,000 draws
            // visit each pair 500 times.
            const int k = d % 20;
            Material* m = s.materials[k % 4];
            benchmark::DoNotOptimize(qv_MaterialPass_SelectProgram(m, 0, modes[k / 4], keys[k / 4], m->vertexFormat));
        }
}
BENCHMARK(BM_SelectPrograms)->Unit(benchmark::kMicrosecond);

// The same 10,000 draws binding the stored programs of those keys directly.
void BM_BindStoredPrograms(benchmark::State& state)
{
    Scene s;
    const qvProgramRecord* programs[20] = {};
    for (int k = 0; k < 20; ++k) {
        qvDrawMode mode;
        mode.lights = &s.layouts[k / 4];
        uint32_t key[7] = {};
        std::memcpy(key, s.layouts[k / 4].key, 28);
        Material* m = s.materials[k % 4];
        // The record stays owned by the material's side: a full rebuild of the material would free
        // it, so none may happen while this array is in use.
        programs[k] = qv_MaterialPass_SelectProgram(m, 0, mode, key, m->vertexFormat);
    }
    for (auto _ : state)
        for (int d = 0; d < 10000; ++d) {
            const qvProgramRecord* p = programs[d % 20];
            qv_VertexShader_Bind(p->vertexShaderIndex);
            qv_StateCache_SetPixelShader(p->pixelShader);
        }
}
BENCHMARK(BM_BindStoredPrograms)->Unit(benchmark::kMicrosecond);

// The two above back to back in each iteration, timed apart, so both see the same load: the
// counters give each one's time for 10,000 draws and their ratio.
void BM_SelectAgainstBindPaired(benchmark::State& state)
{
    Scene s;
    qvDrawMode modes[5];
    uint32_t keys[5][7] = {};
    const qvProgramRecord* programs[20] = {};
    for (int l = 0; l < 5; ++l) {
        modes[l].lights = &s.layouts[l];
        std::memcpy(keys[l], s.layouts[l].key, 28);
    }
    for (int k = 0; k < 20; ++k) {
        Material* m = s.materials[k % 4];
        programs[k] = qv_MaterialPass_SelectProgram(m, 0, modes[k / 4], keys[k / 4], m->vertexFormat); // warm-up
    }
    double selecting = 0, binding = 0;
    for (auto _ : state) {
        // Both loops walk the 20 programs in the same order, and the clock is read only around
        // whole loops, so its own cost is spread over 10,000 draws. The benchmark's reported time
        // covers both loops together; only the counters separate them.
        const auto t0 = std::chrono::steady_clock::now();
        for (int d = 0; d < 10000; ++d) {
            const int k = d % 20;
            Material* m = s.materials[k % 4];
            benchmark::DoNotOptimize(qv_MaterialPass_SelectProgram(m, 0, modes[k / 4], keys[k / 4], m->vertexFormat));
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (int d = 0; d < 10000; ++d) {
            const qvProgramRecord* p = programs[d % 20];
            qv_VertexShader_Bind(p->vertexShaderIndex);
            qv_StateCache_SetPixelShader(p->pixelShader);
        }
        const auto t2 = std::chrono::steady_clock::now();
        selecting += std::chrono::duration<double, std::micro>(t1 - t0).count();
        binding += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    // The sums run over all iterations, so dividing gives the mean microseconds per 10,000 draws.
    // With 300 for selecting and 100 for binding the ratio is 3.
    state.counters["select_us"] = selecting / n;
    state.counters["bind_us"] = binding / n;
    state.counters["ratio"] = binding > 0 ? selecting / binding : 0;
}
BENCHMARK(BM_SelectAgainstBindPaired)->Unit(benchmark::kMicrosecond);

// Device calls of one pass applied again unchanged, and of the same pass with the cache
// invalidated first (every state reaches the device).
void BM_ApplyUnchangedPass(benchmark::State& state)
{
    Scene s;
    qvDrawMode mode;
    Material* m = s.materials[1];
    // Applied once before timing, so that even the first counted apply repeats a pass the cache
    // has already seen.
    qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode);
    uint64_t calls = 0, applies = 0;
    for (auto _ : state) {
        // The device's total keeps running from the Scene's set-up on, so only the difference
        // across the call belongs to this apply.
        const uint64_t before = s.device.calls().total;
        qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode);
        calls += s.device.calls().total - before;
        ++applies;
    }
    state.counters["device_calls"] = double(calls) / double(applies);
}
BENCHMARK(BM_ApplyUnchangedPass);

void BM_ApplyPassRaw(benchmark::State& state)
{
    Scene s;
    qvDrawMode mode;
    Material* m = s.materials[1];
    qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode);
    uint64_t calls = 0, applies = 0;
    for (auto _ : state) {
        qv_StateCache_Invalidate();
        // Shader constants have shadows of their own beside the state cache, so both are dropped
        // before each apply. These resets are inside the timed part, but they come before the call
        // count is read and add nothing to device_calls.
        qv_ResetConstantShadows();
        const uint64_t before = s.device.calls().total;
        qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode);
        calls += s.device.calls().total - before;
        ++applies;
    }
    state.counters["device_calls"] = double(calls) / double(applies);
}
BENCHMARK(BM_ApplyPassRaw);

// The six preset programs of one material built from nothing (every shader compiled), and built
// again after the shader maps were filled from cache folders holding those shaders.
void BuildPresets(Material* m)
{
    // Calls the build step directly instead of going through selection, so no lookup of an
    // existing program takes part. The caller must have run Restart on the material first if it
    // wants a start from nothing.
    for (int i = 0; i < QV_PREWARM_KEYS; ++i) {
        qvDrawMode mode;
        mode.lights = &qv_MaterialPass_PrewarmLayout(i);
        uint32_t key[7];
        std::memcpy(key, mode.lights->key, 28);
        benchmark::DoNotOptimize(qv_MaterialPass_BuildProgram(0, key, mode, m, m->vertexFormat));
    }
}

// Brings the material and the shared shader stores back to an empty start. The programs are freed
// first, while the table and maps they refer to are still filled; without clearing those two, the
// next build could reuse earlier shaders.
void Restart(Material* m)
{
    qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL); // frees the programs
    qv_VertexShaderTable_Reset();
    qv_ShaderMaps_Clear();
}

void BM_PresetsCold(benchmark::State& state)
{
    Scene s;
    Material* m = s.materials[0];
    for (auto _ : state) {
        // Clearing is kept out of the measurement; only the building of the presets is timed.
        state.PauseTiming();
        Restart(m);
        state.ResumeTiming();
        BuildPresets(m);
    }
    state.counters["compiles"] = double(qv_Shader_CompileCount());
}
BENCHMARK(BM_PresetsCold)->Unit(benchmark::kMillisecond);

// Works in two phases: an untimed one that builds the presets once and writes their shaders to a
// temporary data root, then iterations that empty everything, load those files and build again.
// Loading is part of the measured time.
void BM_PresetsWarmStart(benchmark::State& state)
{
    Scene s;
    Material* m = s.materials[0];
    // Compile once and write what was compiled as the cache folders of a data root.
    Restart(m);
    // The profile must be settled before the build, since its name also goes into the folder path
    // and the regenerated shader text below.
    qv_VertexShader_InitProfile();
    BuildPresets(m);
    // The process id keeps two runs at the same time from writing to or deleting each other's
    // folder.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("bench_materials" + std::to_string(getpid()));
    const std::filesystem::path vs = root / "VertexShaders" / "PC" / qv_VertexShader_ProfileName();
    const std::filesystem::path ps = root / "PixelShaders" / "PC" / qv_PixelShader_ProfileName();
    std::filesystem::create_directories(vs);
    std::filesystem::create_directories(ps);
    char name[64];
    for (size_t i = 1; i < qv_VertexShaderTable_Count(); ++i) {
        const qvVertexShaderEntry* e = qv_VertexShaderTable_Entry(int(i));
        std::string text;
        // Entries without a shader, or whose text cannot be generated again, get no file.
        if (!e || !e->shader || !qv_VertexShader_GenerateText(*e, qv_VertexShader_ProfileName(), 256, text)) continue;
        // The file name is the key of the shader text as 16 hexadecimal digits padded with zeros:
        // a key of 0x2a gives vs000000000000002a.sha. The text therefore has to be generated with
        // the same profile as the folder.
        std::snprintf(name, sizeof name, "vs%016llx.sha", static_cast<unsigned long long>(qv_Shader_TextKey(text.c_str())));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything loads it.
        std::ofstream(vs / name, std::ios::binary) << qv_ShaderCode_Serialise(e->shader->code);
    }
    for (const auto& p : m->programs[0]) {
        auto* pass = dynamic_cast<EmulationMaterialRenderingPass*>(m->passes[0]);
        qvLightLayout layout;
        // The program record keeps the light layout only as key words, so the layout is restored
        // from them to compute the pixel shader's key, whose hash names the file.
        std::memcpy(layout.key, p->key, 28);
        qvPixelShaderKey key;
        qv_PixelShaderKey_Build(key, pass->sources, layout, pass->combiner, uint8_t(p->passFlags));
        std::snprintf(name, sizeof name, "ps%016llx.sha", static_cast<unsigned long long>(qv_PixelShaderKey_Hash(key)));
        std::ofstream(ps / name, std::ios::binary) << qv_ShaderCode_Serialise(p->pixelShader->code);
    }
    qv_FileSystem_SetDataRoot(root.string());
    int compiles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Restart(m);
        state.ResumeTiming();
        // Loading has to stand between Restart, which empties the shader maps, and BuildPresets,
        // which looks for its shaders there. Since every iteration restarts, every iteration reads
        // the folders again.
        qv_ShaderCache_LoadFolder("VertexShaders");
        qv_ShaderCache_LoadFolder("PixelShaders");
        BuildPresets(m);
        compiles += qv_Shader_CompileCount();
    }
    state.counters["compiles"] = double(compiles);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_PresetsWarmStart)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
