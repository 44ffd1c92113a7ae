// The display's detail on the OpenGL device under Xvfb on llvmpipe: texture detail picks the
// level a texture is read at (a table of sizes drawn and detail levels). Smoothing: a slanted edge drawn into a back buffer
// made with samples shows partial coverage (values in steps of one sample's share), and without
// samples it is hard; a reset changes it either way on the same device; a count the driver does
// not offer is lowered to one it does; copies into the smoothed back buffer and out of a
// multisampled target (the scene's resolve) keep the picture; a multisampled target is not locked.
#include "GLTestWindow.h"

#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderCompiler.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

using namespace QV;

namespace {

constexpr int SIZE = 256;

struct SmoothVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// What an edge shows: the pixels neither background nor fill, and their distinct values.
struct EdgeLook {
    int partial = 0;
    std::set<int> levels;
    bool onSteps = true; // every partial value a whole number of 1/samples shares
};

class GLSmoothingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get(SIZE, SIZE);
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        device = ctx->device.get();
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(device);
        qv_Shader_SetRequiredPixelLevel(1);
        ASSERT_EQ(qv_PixelShader_CreateBuiltIns(), 0);
    }
    void TearDown() override
    {
        // The other tests of the program share the device: it goes back to one sample.
        if (device) Reset(0);
    }
    int32_t Reset(int samples)
    {
        qvPresentParams params;
        params.width = params.height = SIZE;
        params.multisampleType = samples;
        const int32_t result = device->Reset(params);
        PrepareDraw(device->GetBackBuffer().get(), device->GetDepthStencilSurface().get());
        return result;
    }
    void PrepareDraw(GfxSurface* target, GfxSurface* depth)
    {
        device->SetRenderTarget(0, target);
        device->SetDepthStencilSurface(depth);
        const float c0[4] = {0.0f, 0.5f, 0.0f, 1.0f};
        const float c3[4] = {2.0f / float(SIZE), 2.0f / float(SIZE), -0.5f, 1.0f};
        qv_StateCache_Invalidate();
        qv_SetVertexShaderConstants(0, c0, 1);
        qv_SetVertexShaderConstants(3, c3, 1);
        qv_StateCache_SetRenderState(RS_ZENABLE, 0);
        qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
        qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, 0);
        qv_StateCache_SetRenderState(RS_ALPHATESTENABLE, 0);
        qv_StateCache_SetRenderState(RS_SCISSORTESTENABLE, 0);
        device->Clear(CLEAR_TARGET | (depth ? CLEAR_ZBUFFER : 0u), 0xFF000000, 1.0f, 0);
    }
    // A white triangle whose two long edges are slanted (neither level nor upright).
    void SlantedTriangle()
    {
        constexpr qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
        const SmoothVertex v[3] = {{12.3f, 20.1f, 0.5f, 0xFFFFFFFF, 0, 0}, {241.7f, 71.4f, 0.5f, 0xFFFFFFFF, 1, 0}, {30.9f, 236.2f, 0.5f, 0xFFFFFFFF, 0, 1}};
        qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 3);
        ASSERT_NE(vb, nullptr);
        std::memcpy(vb->write, v, sizeof v);
        qv_DynamicVB_Unlock(vb);
        ASSERT_EQ(qv_VertexShader_SelectScreenSpace(format, false), -1);
        qv_PixelShader_SetBuiltIn(32);
        device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
        ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLELIST, 0, 1), GFX_OK);
    }
    // A pre-transformed quad from (x0, y0) to (x1, y1) in pixels with the texture's corners.
    void TexturedQuad(float x0, float y0, float x1, float y1)
    {
        constexpr qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
        const SmoothVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 0xFFFFFFFF, 0, 0}, {x1 - 0.5f, y0 - 0.5f, 0.5f, 0xFFFFFFFF, 1, 0}, {x0 - 0.5f, y1 - 0.5f, 0.5f, 0xFFFFFFFF, 0, 1}, {x1 - 0.5f, y1 - 0.5f, 0.5f, 0xFFFFFFFF, 1, 1}};
        qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
        ASSERT_NE(vb, nullptr);
        std::memcpy(vb->write, v, sizeof v);
        qv_DynamicVB_Unlock(vb);
        ASSERT_EQ(qv_VertexShader_SelectScreenSpace(format, false), -1);
        qv_PixelShader_SetBuiltIn(1); // the texture
        device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
        ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), GFX_OK);
    }
    std::vector<uint32_t> Read(GfxSurface* surface)
    {
        GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(surface->width, surface->height, surface->format, POOL_SYSTEMMEM);
        std::vector<uint32_t> pixels(size_t(surface->width * surface->height));
        EXPECT_EQ(device->GetRenderTargetData(surface, copy.get()), GFX_OK);
        qvLockedRect r;
        if (copy->LockRect(r, LOCK_READONLY) != GFX_OK) return pixels;
        for (int y = 0; y < surface->height; ++y) std::memcpy(&pixels[size_t(y * surface->width)], static_cast<uint8_t*>(r.bits) + y * r.pitch, size_t(surface->width) * 4);
        copy->UnlockRect();
        return pixels;
    }
    static EdgeLook Look(const std::vector<uint32_t>& pixels, int samples)
    {
        EdgeLook look;
        for (uint32_t p : pixels) {
            const int g = int(p >> 8 & 0xFF);
            if (g == 0 || g == 255) continue;
            ++look.partial;
            look.levels.insert(g);
            if (samples >= 2) {
                const float share = float(g) * float(samples) / 255.0f;
                if (std::fabs(share - std::round(share)) > 0.05f) look.onSteps = false;
            }
        }
        return look;
    }
    qvtest::GLContext* ctx = nullptr;
    GLGfxDevice* device = nullptr;
};

// The counts asked for in turn on one device: each reset takes effect at once, either way.
TEST_F(GLSmoothingTest, ASlantedEdgeIsSmoothedWithSamplesAndHardWithout)
{
    uint32_t quality = 0;
    const bool four = device->CheckMultiSampleType(FMT_X8R8G8B8, true, 4, quality);
    ASSERT_TRUE(four) << "the driver offers no 4-sample targets";
    // A driver may give more samples than asked (llvmpipe gives 4 for 2): the device says what
    // it got, and the edge shows exactly that many steps.
    struct Case {
        int asked;
        bool smoothed;
    } cases[] = {{0, false}, {4, true}, {2, true}, {0, false}, {1, false}, {4, true}};
    for (const Case& c : cases) {
        ASSERT_EQ(Reset(c.asked), GFX_OK) << c.asked;
        const int samples = device->multisampleType();
        if (c.smoothed) {
            EXPECT_GE(samples, c.asked);
            EXPECT_EQ(samples & (samples - 1), 0) << samples;
        } else {
            EXPECT_EQ(samples, 0) << c.asked;
        }
        EXPECT_EQ(device->GetBackBuffer()->multisample, samples) << c.asked;
        SlantedTriangle();
        const std::vector<uint32_t> pixels = Read(device->GetBackBuffer().get());
        const EdgeLook look = Look(pixels, samples);
        // The fill is there either way: the picture's middle is white, a corner black.
        EXPECT_EQ(pixels[size_t(100 * SIZE + 80)] & 0xFFFFFF, 0xFFFFFFu) << c.asked;
        EXPECT_EQ(pixels[size_t(250 * SIZE + 250)] & 0xFFFFFF, 0u) << c.asked;
        if (!c.smoothed) {
            EXPECT_EQ(look.partial, 0) << "a hard edge has only background and fill";
        } else {
            // Three edges of ~200-250 pixels each: most of their pixels are crossed.
            EXPECT_GT(look.partial, 300) << c.asked;
            EXPECT_TRUE(look.onSteps) << samples << " samples: a partial value off the steps of one sample";
            EXPECT_EQ(int(look.levels.size()), samples - 1) << samples << " samples";
        }
    }
}

TEST_F(GLSmoothingTest, ACountTheDriverDoesNotOfferIsLoweredToOneItDoes)
{
    GLint most = 0;
    auto getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
    ASSERT_NE(getIntegerv, nullptr);
    getIntegerv(GL_MAX_SAMPLES, &most);
    ASSERT_EQ(Reset(64), GFX_OK);
    const int took = device->multisampleType();
    EXPECT_GE(took, 4);
    EXPECT_LE(took, std::max(int(most), 4));
    EXPECT_EQ(took & (took - 1), 0) << took << " is not a power of two";
    SlantedTriangle();
    EXPECT_GT(Look(Read(device->GetBackBuffer().get()), took).partial, 300);
    // A target asked for with more samples than offered is made with the device's most.
    GfxSurfacePtr target = device->CreateRenderTarget(SIZE, SIZE, FMT_A8R8G8B8, 64, 0);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->multisample, took);
}

// The menus' backdrop is copied into the back buffer; the smoothed scene is copied out of its
// multisampled target into a texture the effects read. Both keep the picture.
TEST_F(GLSmoothingTest, CopiesIntoTheSmoothedBackBufferAndOutOfAMultisampledTargetKeepThePicture)
{
    ASSERT_EQ(Reset(4), GFX_OK);
    // Out of a multisampled target: its samples resolved into a texture level.
    GfxSurfacePtr sampled = device->CreateRenderTarget(SIZE, SIZE, FMT_A8R8G8B8, 4, 0);
    ASSERT_NE(sampled, nullptr);
    GfxSurfacePtr sampledDepth = device->CreateDepthStencilSurface(SIZE, SIZE, FMT_D24S8, 4, 0);
    PrepareDraw(sampled.get(), sampledDepth.get());
    SlantedTriangle();
    qvLockedRect locked;
    EXPECT_NE(sampled->LockRect(locked, LOCK_READONLY), GFX_OK) << "a multisampled target has no pixels to lock";
    GfxTexturePtr resolved = device->CreateTexture(SIZE, SIZE, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, false);
    ASSERT_NE(resolved, nullptr);
    GfxSurfacePtr level = resolved->GetSurface(0, 0);
    // The scene's multisampled depth stays bound, as it does when the effects resolve the scene:
    // the copy does not take it with the single-sampled target.
    device->SetRenderTarget(0, level.get());
    ASSERT_EQ(device->CopyToTarget(sampled.get()), GFX_OK);
    const EdgeLook out = Look(Read(level.get()), 4);
    EXPECT_GT(out.partial, 300);
    EXPECT_TRUE(out.onSteps);

    // Into the smoothed back buffer: the copied picture (partial values and all) is what the
    // back buffer then reads.
    GfxTexturePtr plain = device->CreateTexture(SIZE, SIZE, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, false);
    ASSERT_NE(plain, nullptr);
    GfxSurfacePtr plainLevel = plain->GetSurface(0, 0);
    PrepareDraw(plainLevel.get(), nullptr);
    SlantedTriangle();
    const std::vector<uint32_t> hard = Read(plainLevel.get());
    EXPECT_EQ(Look(hard, 0).partial, 0);
    PrepareDraw(device->GetBackBuffer().get(), device->GetDepthStencilSurface().get());
    ASSERT_EQ(device->CopyToTarget(plainLevel.get()), GFX_OK);
    std::vector<uint32_t> back = Read(device->GetBackBuffer().get());
    for (uint32_t& p : back) p &= 0xFFFFFF;
    std::vector<uint32_t> expected = hard;
    for (uint32_t& p : expected) p &= 0xFFFFFF;
    EXPECT_EQ(back, expected) << "the copy into the smoothed back buffer changed the picture";
    // Presenting resolves and shows it; the back buffer still holds the picture after.
    EXPECT_EQ(device->Present(), GFX_OK);
    back = Read(device->GetBackBuffer().get());
    for (uint32_t& p : back) p &= 0xFFFFFF;
    EXPECT_EQ(back, expected);
}

// An 8x8 texture whose largest level is white and whose next is red, read with point filters:
// at Low detail the largest level is skipped even where the texture is magnified; at Medium the
// level is the one its size on screen asks for; at High reading is half a level sharper, so a
// texture shown a little smaller than its size still reads its largest level. The detail is
// kept across a reset.
TEST_F(GLSmoothingTest, TextureDetailPicksTheLevelATextureIsReadAt)
{
    ASSERT_EQ(Reset(0), GFX_OK);
    GfxTexturePtr texture = device->CreateTexture(8, 8, 2, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
    ASSERT_NE(texture, nullptr);
    for (int level = 0; level < 2; ++level) {
        GfxSurfacePtr surface = texture->GetSurface(level, 0);
        ASSERT_NE(surface, nullptr);
        qvLockedRect r;
        ASSERT_EQ(surface->LockRect(r, 0), GFX_OK);
        for (int y = 0; y < surface->height; ++y)
            for (int x = 0; x < surface->width; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] = level == 0 ? 0xFFFFFFFFu : 0xFFFF0000u;
        ASSERT_EQ(surface->UnlockRect(), GFX_OK);
    }
    constexpr uint32_t WHITE = 0xFFFFFF, RED = 0xFF0000;
    struct Case {
        int detail;
        float size; // pixels the 8 texels are drawn over
        uint32_t colour;
    } cases[] = {
        {1, 16, WHITE}, {1, 5, RED}, // Medium: magnified reads level 0, 8 over 5 reads level 1
        {0, 16, RED},
        {0, 5, RED}, // Low: level 0 is never read
        {2, 16, WHITE},
        {2, 5, WHITE}, // High: 8 over 5 is sharp enough for level 0
    };
    for (const Case& c : cases) {
        device->SetTextureDetail(c.detail);
        EXPECT_EQ(device->textureDetail(), c.detail);
        PrepareDraw(device->GetBackBuffer().get(), device->GetDepthStencilSurface().get());
        qv_StateCache_SetTexture(0, texture.get(), false);
        for (uint32_t state : {SAMP_MINFILTER, SAMP_MAGFILTER, SAMP_MIPFILTER}) device->SetSamplerState(0, state, TEXF_POINT);
        TexturedQuad(100, 100, 100 + c.size, 100 + c.size);
        const std::vector<uint32_t> pixels = Read(device->GetBackBuffer().get());
        EXPECT_EQ(pixels[size_t(102 * SIZE + 102)] & 0xFFFFFF, c.colour) << "detail " << c.detail << ", size " << c.size;
    }
    device->SetTextureDetail(0);
    ASSERT_EQ(Reset(0), GFX_OK);
    EXPECT_EQ(device->textureDetail(), 0);
    device->SetTextureDetail(1);
    qv_StateCache_SetTexture(0, nullptr, false);
    device->SetSamplerState(0, SAMP_MIPFILTER, TEXF_NONE);
}

} // namespace
