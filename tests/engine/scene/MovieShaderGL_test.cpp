// A movie frame drawn with the movie shader on the OpenGL device under Xvfb and llvmpipe: the
// colour bars come out as BT.601's RGB, and the colour multiplier scales them; the planes hold
// every frame's bytes on the device and keep them over a display reset.
#include "engine/render/Display.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/Image.h"
#include "engine/render/PictureCheck.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/scene/MovieDecoder.h"
#include "engine/scene/MovieShader.h"
#include "engine/system/Clock.h"
#include "platform/movie/MovieWriter.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace QV;
using namespace QV::MovieDecoder;

namespace {

struct V {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Each test draws on the shared OpenGL test device, opened as the display at the test window's
// size (the 320x240 pictures are drawn across it), from a 0.2 s FFV1 clip it writes first.
class MovieShaderGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::GLContext* ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        device = ctx->device.get();
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = params.height = 256;
        ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
    }

    static qvMovieSpec ClipSpec(bool alpha)
    {
        qvMovieSpec spec;
        spec.codec = "ffv1";
        spec.alpha = alpha;
        spec.seconds = 0.2;
        return spec;
    }

    // The clip's path under the test clips folder; empty (and the test failed) when it could not
    // be written.
    static std::string WriteClip(const char* name, bool alpha)
    {
        const std::filesystem::path dir = std::filesystem::path(BRANNOC_BINARY_DIR) / "test_clips" / "movie_scene_clips";
        std::filesystem::create_directories(dir);
        const std::string path = (dir / name).string();
        std::string error;
        if (qv_Movie_Write(path, ClipSpec(alpha), error)) return path;
        ADD_FAILURE() << error;
        return std::string();
    }

    GLGfxDevice* device = nullptr;
};

TEST_F(MovieShaderGL, ColourBarsComeOutAsTheirRgb)
{
    const std::string path = WriteClip("gl_bars", false);
    ASSERT_FALSE(path.empty());
    qv_Time_Start();
    GfxShader* ps = qv_Shader_CompilePixel(MovieShaderSource(), 0x4D4F564945ull);
    ASSERT_NE(ps, nullptr);
    {
        AVMovie movie(path, 1, nullptr);
        movie.Play(0);
        ASSERT_EQ(movie.Update(), MOVIE_PLAYING) << movie.Error();

        const int rgb[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}};
        for (const float scale : {1.0f, 0.5f}) {
            SCOPED_TRACE(scale);
            qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, 0);
            qv_StateCache_SetRenderState(RS_ALPHATESTENABLE, 0);
            qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
            qv_Display_BeginScene();
            device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFFFF00FF, 1.0f, 0);
            const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
            const V quad[4] = {{-0.5f, -0.5f, 0, 0xFFFFFFFF, 0, 0},
                               {255.5f, -0.5f, 0, 0xFFFFFFFF, 1, 0},
                               {-0.5f, 255.5f, 0, 0xFFFFFFFF, 0, 1},
                               {255.5f, 255.5f, 0, 0xFFFFFFFF, 1, 1}};
            qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
            ASSERT_NE(vb, nullptr);
            std::memcpy(vb->write, quad, sizeof quad);
            qv_DynamicVB_Unlock(vb);
            qv_VertexShader_SelectScreenSpace(format, false);
            qv_StateCache_SetPixelShader(ps);
            for (int i = 0; i < 3; ++i) qv_StateCache_SetTextureStage(i, movie.Plane(i));
            const float c0[4] = {scale, scale, scale, 1.0f};
            qv_SetPixelShaderConstants(0, c0, 1);
            device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
            ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), GFX_OK);
            qv_Display_EndScene();

            GfxSurfacePtr bb = device->GetBackBuffer();
            GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
            ASSERT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
            qvLockedRect r;
            ASSERT_EQ(copy->LockRect(r, LOCK_READONLY), GFX_OK);
            for (int bar = 0; bar < 8; ++bar) {
                const int x = bar * 32 + 16, y = 128; // the bar's centre
                uint32_t p;
                std::memcpy(&p, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
                const int got[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(got[c], rgb[bar][c] * scale, 3) << "bar " << bar << " channel " << c;
                }
            }
            copy->UnlockRect();
        }
    }
    qv_Render_ReleaseTargets();
    qv_Render_TakeBackBufferReferences();
}

// The first frame drawn at its own size, 320x240, into a target: the picture (bars and the frame
// bar code) matches its committed reference, and the bars are BT.601's RGB.
TEST_F(MovieShaderGL, AFrameAtItsSizeMatchesItsReferencePicture)
{
    const std::string path = WriteClip("gl_reference", false);
    ASSERT_FALSE(path.empty());
    qv_Time_Start();
    GfxShader* ps = qv_Shader_CompilePixel(MovieShaderSource(), 0x4D4F564945ull);
    ASSERT_NE(ps, nullptr);
    const int w = 320, h = 240;
    qvImage* target = qv_Image_Create("movie frame", w, h, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    ASSERT_NE(target, nullptr);
    std::vector<uint32_t> got(size_t(w) * h);
    {
        AVMovie movie(path, 1, nullptr);
        movie.Play(0);
        ASSERT_EQ(movie.Update(), MOVIE_PLAYING) << movie.Error();
        qv_Display_BeginScene();
        qv_Render_SetTargets(&target, 1, nullptr);
        qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, 0);
        qv_StateCache_SetRenderState(RS_ALPHATESTENABLE, 0);
        qv_StateCache_SetRenderState(RS_ZENABLE, 0);
        qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
        device->Clear(CLEAR_TARGET, 0xFFFF00FF, 1.0f, 0);
        const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
        const V quad[4] = {{-0.5f, -0.5f, 0, 0xFFFFFFFF, 0, 0},
                           {w - 0.5f, -0.5f, 0, 0xFFFFFFFF, 1, 0},
                           {-0.5f, h - 0.5f, 0, 0xFFFFFFFF, 0, 1},
                           {w - 0.5f, h - 0.5f, 0, 0xFFFFFFFF, 1, 1}};
        qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
        ASSERT_NE(vb, nullptr);
        std::memcpy(vb->write, quad, sizeof quad);
        qv_DynamicVB_Unlock(vb);
        qv_VertexShader_SelectScreenSpace(format, false);
        qv_StateCache_SetPixelShader(ps);
        for (int i = 0; i < 3; ++i) qv_StateCache_SetTextureStage(i, movie.Plane(i));
        const float c0[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        qv_SetPixelShaderConstants(0, c0, 1);
        device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
        ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), GFX_OK);
        qv_Display_EndScene();
        for (int i = 0; i < 3; ++i) qv_StateCache_SetTextureStage(i, nullptr);
    }
    ASSERT_EQ(qv_LockImgMap(target, -1, true), 0);
    for (int y = 0; y < h; ++y) std::memcpy(&got[size_t(y) * w], target->pixels + y * target->pitch, size_t(w) * 4);
    qv_Image_Unlock(target, -1);
    for (uint32_t& p : got) p |= 0xFF000000u; // the shader writes alpha 1; the target keeps it as is

    const int rgb[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}};
    for (int bar = 0; bar < 8; ++bar) {
        const uint32_t p = got[size_t(h / 2) * w + size_t(bar * w / 8 + w / 16)];
        const int channels[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(channels[c], rgb[bar][c], 3) << "bar " << bar << " channel " << c;
    }

    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/scene/references/movie_bars.png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(qvtest::WritePng(reference, got, w, h, false));
        qv_Image_Release(target);
        GTEST_SKIP() << "reference written: " << reference;
    }
    std::vector<uint32_t> want;
    int rw = 0, rh = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, rw, rh)) << "no reference picture " << reference;
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, w, h, {}, "movie_bars");
    EXPECT_TRUE(result.passed) << result.message;
    qv_Image_Release(target);
    qv_Render_ReleaseTargets();
    qv_Render_TakeBackBufferReferences();
}

// 30,000 ticks a second: a 30 fps frame is exactly 1,000.
class ScriptedSource final : public ITimeSource {
public:
    int64_t ticks = 7000;
    int64_t Milliseconds() override { return ticks / 30; }
    int64_t PreciseTicks() override { return ticks; }
    int64_t PreciseFrequency() override { return 30000; }
};

// One level of a plane as the GPU holds it, and as a read lock of its image shows it.
std::vector<uint8_t> GpuBytes(GLGfxDevice* device, qvImage* plane)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(device->ReadTexture(plane->texture.get(), 0, 0, out));
    return out;
}
std::vector<uint8_t> LockedBytes(qvImage* plane)
{
    std::vector<uint8_t> out;
    EXPECT_EQ(qv_LockImgMap(plane, 0, true), 0);
    for (int row = 0; row < plane->height; ++row) {
        out.insert(out.end(), plane->pixels + size_t(row) * plane->pitch, plane->pixels + size_t(row) * plane->pitch + plane->width);
    }
    qv_Image_Unlock(plane, 0);
    return out;
}

// The planes on the OpenGL device, whose frames go straight from the decoder's rows into the
// textures: every frame's bytes equal the source's on the GPU and through a read lock, and stay
// so over a display reset, after which the next frame arrives as before.
TEST_F(MovieShaderGL, PlanesOnTheDeviceHoldEveryFrameAndKeepItOverAReset)
{
    ScriptedSource clock;
    qv_Time_SetSource(&clock);
    qv_Time_Reset();
    qv_Time_Start();

    const std::string path = WriteClip("gl_planes", true);
    ASSERT_FALSE(path.empty());
    {
        AVMovie movie(path, 1, nullptr);
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(movie.Plane(i), nullptr);
            ASSERT_NE(movie.Plane(i)->texture, nullptr);
        }
        auto check = [&](int n) {
            SCOPED_TRACE(::testing::Message() << "frame " << n);
            qvMoviePlanes source;
            qv_MovieSource_Frame(ClipSpec(true), n, source);
            const std::vector<uint8_t>* want[4] = {&source.y, &source.cr, &source.cb, &source.a};
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(MOVIE_PLANE_NAMES[i]);
                EXPECT_EQ(GpuBytes(device, movie.Plane(i)), *want[i]);
                EXPECT_EQ(LockedBytes(movie.Plane(i)), *want[i]);
            }
        };
        movie.Play(0);
        clock.ticks += 500; // mid-frame: a short clip's rate is a little under 30
        for (int n = 0; n < 3; ++n, clock.ticks += 1000) {
            ASSERT_EQ(movie.Update(), MOVIE_PLAYING) << movie.Error();
            ASSERT_EQ(movie.Frame(), n);
            check(n);
        }
        ASSERT_EQ(qv_Display_ResetDevice(), 0);
        check(2);
        ASSERT_EQ(movie.Update(), MOVIE_PLAYING) << movie.Error();
        check(3);
    }
    qv_Time_Reset();
    qv_Time_SetSource(nullptr);
    qv_Render_ReleaseTargets();
    qv_Render_TakeBackBufferReferences();
}

} // namespace
