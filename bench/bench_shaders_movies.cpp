// Movies and shader programs, each against a reference:
// - a whole 10 s clip decoded into the plane images by the movie's update, against a bare
//   libavcodec decode loop over the same file;
// - the three planes of a 1280x720 frame written into the movie's A8 plane images on the OpenGL
//   device by the movie's plane upload (the texture's WriteRect: the frame's rows straight to the
//   texture), against one glTexSubImage2D per plane from the frame's memory into textures of the
//   same size, both ending with glFinish (needs an X display: run under xvfb-run);
// - WriteClump of a 50-instance clump, against the same text built with snprintf into one string;
// - the program's shader stage on the OpenGL device (the profiles, the cache folders and the
//   engine's own built-in shader set, exactly what the display's device set-up runs), warm: every
//   shader taken from the compiled-shader cache on disk that the cold stage wrote, under the
//   engine's own file names; against the same stage cold: the cache emptied, every shader
//   compiled (HLSL to GLSL, the driver's check compile) and written (needs an X display).
#include "bench/BenchGL.h"
#include "bench/BenchMovie.h"
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GLCalls.h"
#include "engine/render/GLGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderDiskCache.h"
#include "engine/render/StateCache.h"
#include "engine/scene/GPUProgram.h"
#include "engine/scene/MovieDecoder.h"
#include "engine/system/Clock.h"
#include "platform/movie/MovieReader.h"
#include "platform/movie/MovieWriter.h"

#include <SDL.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string& Clip()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "bench_movie_640x360.ogg").string();
        qvMovieSpec spec;
        spec.width = 640;
        spec.height = 360;
        spec.seconds = 10;
        std::string error;
        if (!qv_Movie_Write(p, spec, error)) std::fprintf(stderr, "bench: %s\n", error.c_str());
        return p;
    }();
    return path;
}

void BM_MovieUpdate(benchmark::State& state)
{
    bench::FakeDeviceAndClock current;
    bench::ScriptedClock& clock = current.clock;
    int frames = 0;
    {
        QV::MovieDecoder::AVMovie movie(Clip(), 1, nullptr);
        for (auto _ : state) {
            movie.Rewind();
            movie.Play(0);
            while (movie.Update() == QV::MovieDecoder::MOVIE_PLAYING) clock.ticks += 1000;
            frames = movie.Frame() + 1;
        }
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_MovieUpdate)->Unit(benchmark::kMillisecond);

void BM_BareDecode(benchmark::State& state)
{
    int frames = 0;
    for (auto _ : state) {
        frames = bench::DecodeAllFrames(Clip());
        if (frames < 0) {
            state.SkipWithError("cannot open the clip");
            return;
        }
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond);

// ---- plane upload ----------------------------------------------------------------------------------

struct GL : bench::GLWindow {
    bool ok = false;

    static GL& Get()
    {
        static GL g;
        return g;
    }

private:
    GL()
    {
        QV::qvPresentParams params;
        ok = OpenWindow("bench_shaders_movies", params) && UseDisplay(params);
    }
};

// One 1280x720 frame of our colour bars, as the reader gives it.
struct Frame720 {
    qvMoviePlanes source;
    qvMovieFrame frame;
    Frame720()
    {
        qvMovieSpec spec;
        spec.width = 1280;
        spec.height = 720;
        qv_MovieSource_Frame(spec, 12, source);
        frame.plane[0] = source.y.data();
        frame.plane[1] = source.cb.data();
        frame.plane[2] = source.cr.data();
        frame.pitch[0] = 1280;
        frame.pitch[1] = frame.pitch[2] = 640;
    }
};

void BM_PlaneUpload(benchmark::State& state)
{
    GL& g = GL::Get();
    if (!g.ok) {
        state.SkipWithError("no OpenGL display (run under xvfb-run)");
        return;
    }
    const Frame720 f;
    // The movie's own planes: a 1280x720 FFV1 clip opened (not played) makes them.
    const std::string path = (std::filesystem::temp_directory_path() / "bench_movie_1280x720.mkv").string();
    qvMovieSpec spec;
    spec.codec = "ffv1";
    spec.width = 1280;
    spec.height = 720;
    spec.seconds = 0.1;
    spec.tracks = 0;
    std::string error;
    if (!qv_Movie_Write(path, spec, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    qv_Gfx_SetDevice(g.device.get()); // another case may have left its own
    QV::MovieDecoder::AVMovie movie(path, 1, nullptr);
    qvImage* planes[4] = {movie.Plane(0), movie.Plane(1), movie.Plane(2), nullptr};
    if (!planes[0] || !planes[1] || !planes[2] || !planes[0]->texture) {
        state.SkipWithError("the movie made no plane textures");
        return;
    }
    for (auto _ : state) {
        qv_MovieDecoder_UploadPlanes(planes, f.frame);
        g.gl.Finish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (1280 * 720 + 2 * 640 * 360));
}
BENCHMARK(BM_PlaneUpload)->Unit(benchmark::kMicrosecond);

void BM_PlaneTexSubImage(benchmark::State& state)
{
    GL& g = GL::Get();
    if (!g.ok) {
        state.SkipWithError("no OpenGL display (run under xvfb-run)");
        return;
    }
    const Frame720 f;
    const int sizes[3][2] = {{1280, 720}, {640, 360}, {640, 360}};
    GLuint textures[3] = {};
    g.gl.GenTextures(3, textures);
    for (int i = 0; i < 3; ++i) {
        g.gl.BindTexture(GL_TEXTURE_2D, textures[i]);
        g.gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, sizes[i][0], sizes[i][1], 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    }
    g.gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int source[3] = {0, 2, 1};
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            g.gl.BindTexture(GL_TEXTURE_2D, textures[i]);
            g.gl.PixelStorei(GL_UNPACK_ROW_LENGTH, f.frame.pitch[source[i]]);
            g.gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sizes[i][0], sizes[i][1], GL_RED, GL_UNSIGNED_BYTE,
                               f.frame.plane[source[i]]);
        }
        g.gl.Finish();
    }
    g.gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g.gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g.gl.BindTexture(GL_TEXTURE_2D, 0);
    g.gl.DeleteTextures(3, textures);
    state.SetBytesProcessed(int64_t(state.iterations()) * (1280 * 720 + 2 * 640 * 360));
}
BENCHMARK(BM_PlaneTexSubImage)->Unit(benchmark::kMicrosecond);

// ---- text assembly ---------------------------------------------------------------------------------

// A clump of 50 instances alternating add and multiply over two inputs, each feeding an output.
struct BigClump {
    QV::GPUProgramClumpLibrary library;
    QV::HLSL_and_CG_GPUProgramLanguage language{&library};
    QV::GPUProgramClump clump{&library};
    static constexpr int kInstances = 50;

    BigClump()
    {
        library.SetLanguage(&language);
        language.RegisterSpecialOps();
        clump.name = "mix";
        clump.clumpId = 5;
        clump.comment = "Fifty sums and products.";
        auto* a = clump.AddInput(std::make_unique<QV::GPUProgramLinkSocket>(&clump, "FLOAT 4", "a", false, false));
        auto* b = clump.AddInput(std::make_unique<QV::GPUProgramLinkSocket>(&clump, "FLOAT 4", "b", false, false));
        for (int i = 0; i < kInstances; ++i) {
            auto* out = clump.AddOutput(std::make_unique<QV::GPUProgramLinkSocket>(
                &clump, "FLOAT 4", "o" + std::to_string(i), false, false));
            QV::GPUProgramOpInstance* instance = clump.AddInstance(language.SpecialOp(i % 2 ? "*mul*" : "*add*"), i / 2);
            for (auto [socket, into] : {std::pair{a, "lhs"}, std::pair{b, "rhs"}}) {
                auto c = std::make_unique<QV::GPUProgramConnection>();
                c->source = socket;
                c->destination = instance->operation->FindInput(into);
                c->clump = &clump;
                instance->AddConnection(std::move(c));
            }
            auto c = std::make_unique<QV::GPUProgramConnection>();
            c->source = instance->operation->FindOutput("result");
            c->sourceInstance = instance;
            c->destination = out;
            c->clump = &clump;
            clump.AddOutputConnection(std::move(c));
        }
    }
};

void BM_WriteClump(benchmark::State& state)
{
    BigClump big;
    std::string text;
    for (auto _ : state) {
        big.language.WriteClump(big.clump, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_WriteClump)->Unit(benchmark::kMicrosecond);

// The same text, written with snprintf into one buffer.
void BM_ClumpSnprintf(benchmark::State& state)
{
    std::string text;
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        char* p = buffer.data();
        char* end = p + buffer.size();
        auto put = [&](const char* format, auto... args) { p += std::snprintf(p, size_t(end - p), format, args...); };
        put("/*\n\tDeclare both the structure that the result will be stored and the clump its self\n*/\n");
        put("struct op_mix_5_resultStruct\n{\n");
        for (int i = 0; i < BigClump::kInstances; ++i) put("\tfloat4 o%d;\n", i);
        put("};\n/*\tFifty sums and products.*/\n");
        put("op_mix_5_resultStruct op_mix_5(float4 a, float4 b)\n{\n");
        put("\t// Declare an instance of the output structure that will be filled with values and returned.\n");
        put("\top_mix_5_resultStruct Out;\n\n");
        for (int i = 0; i < BigClump::kInstances; ++i) {
            const char* op = i % 2 ? "multiply" : "add";
            put("\tfloat4 op_%s_instance_%d_result = a %s b;\n", op, i / 2, i % 2 ? "*" : "+");
        }
        for (int i = 0; i < BigClump::kInstances; ++i) {
            put("\tOut.o%d = op_%s_instance_%d_result;\n%s", i, i % 2 ? "multiply" : "add", i / 2,
                i + 1 < BigClump::kInstances ? "\n" : "");
        }
        put("\n\t// return the output structure.\n\treturn Out;\n}\n");
        text.assign(buffer.data(), p);
        benchmark::DoNotOptimize(text.data());
    }
    // The two texts must agree, or the comparison means nothing.
    BigClump big;
    std::string written;
    big.language.WriteClump(big.clump, written);
    if (written != text) state.SkipWithError("the snprintf text differs from WriteClump's");
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ClumpSnprintf)->Unit(benchmark::kMicrosecond);

// ---- shader stage ----------------------------------------------------------------------------------

const std::filesystem::path& StageCache()
{
    static const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("bench_shader_stage_" + std::to_string(::getpid()));
    return folder;
}

// One shader stage of a start on the GL device, the maps emptied before it (untimed).
void RunShaderStage(benchmark::State& state, bool warm)
{
    GL& g = GL::Get();
    if (!g.ok) {
        state.SkipWithError("no OpenGL display (run under xvfb-run)");
        return;
    }
    qv_Gfx_SetDevice(g.device.get());
    qv_ShaderDiskCache_SetFolder(StageCache().string());
    if (warm) { // the cold start that fills the cache, untimed
        qv_ShaderMaps_Clear();
        qv_VertexShader_InitProfile();
        qv_PixelShader_CreateBuiltIns();
    }
    int compiles = 0, hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qv_ShaderMaps_Clear();
        if (!warm) std::filesystem::remove_all(StageCache());
        state.ResumeTiming();
        qv_VertexShader_InitProfile();
        if (qv_PixelShader_CreateBuiltIns() != 0) {
            state.SkipWithError("the built-in shaders were not made");
            break;
        }
        g.gl.Finish();
        compiles = qv_Shader_CompileCount();
        hits = qv_Shader_CacheHitCount();
    }
    state.counters["compiles"] = compiles;
    state.counters["from_cache"] = hits;
    std::error_code ec;
    std::filesystem::remove_all(StageCache(), ec);
    qv_ShaderDiskCache_SetFolder("");
}

void BM_ShaderStageWarm(benchmark::State& state) { RunShaderStage(state, true); }
BENCHMARK(BM_ShaderStageWarm)->Unit(benchmark::kMillisecond);

void BM_ShaderStageCold(benchmark::State& state) { RunShaderStage(state, false); }
BENCHMARK(BM_ShaderStageCold)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
