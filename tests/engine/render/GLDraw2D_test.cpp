// The 2-D queue on the OpenGL device under Xvfb: one frame holding every kind of item the queue
// draws (image quads plain, rotated and two-textured, lines, outlines, a block, vertex lists),
// framed boxes, a shape, a bar, a sprite batch and the screen rectangle, compared with its
// committed reference picture (PictureCheck.h; BRANNOC_UPDATE_REFERENCES=1 writes it again).
#include "GLTestWindow.h"
#include "PictureCheck.h"

#include "engine/maths/Random.h"
#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/ParticleEffect2D.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"

#include <cstring>

using namespace QV;

namespace {

// Makes a single-level test picture whose colours show how it was mapped. The first channel is a
// checker of 4-pixel cells, the second rises from left to right and the third from top to bottom,
// so a flipped or turned image looks different. The caller owns the result and releases it.
qvImage* Pattern(const char* name, int w, int h, bool cutOut)
{
    qvImage* image = qv_Image_Create(name, w, h, QV_IMAGE_ARGB8888, 0, 0);
    // The flag is set after creation, so the device objects are dropped and made again with it in
    // force, before the pixels are written.
    image->flags2 |= QV_IMG2_SINGLE_LEVEL;
    qv_Image_ReleaseDeviceObjects(image);
    EXPECT_EQ(qv_Image_CreateDeviceObjects(image), 0);
    EXPECT_EQ(qv_LockImgMap(image, -1), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel (5, 2) is in cell 1 + 0 = 1, odd, so light; (5, 6) is in cell 1 + 1 = 2, even,
            // so dark.
            const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
            // The disc's radius comes from the width alone. At 32 pixels the limit is 1024 / 5 =
            // 204, so 14 pixels along an axis from the centre (196) is opaque and 15 (225) is
            // clear.
            const uint8_t alpha = cutOut ? ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < (w * w) / 5 ? 255 : 0) : 255;
            // The ramps divide by the size, not by the size less one: the last of 32 columns gets
            // 31 * 255 / 32 = 247.
            qv_Image_SetPixel(image, x, y, alpha, dark ? 40 : 230, uint8_t(x * 255 / w), uint8_t(y * 255 / h));
        }
    EXPECT_EQ(qv_Image_Unlock(image, -1), 0);
    // True of these pixels because the cut-out wrote only alpha 0 or 255.
    if (cutOut) image->flags1 |= QV_IMG1_ONE_BIT_ALPHA;
    return image;
}

TEST(GLDraw2D, AFrameOfEveryItemMatchesItsReferencePicture)
{
    qvtest::GLContext& ctx = qvtest::GLContext::Get();
    ASSERT_TRUE(ctx.device != nullptr) << "OpenGL device: " << ctx.error;
    GfxDevice* device = ctx.device.get();
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = params.height = 256;
    ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
    qvImage* tiles = Pattern("tiles", 32, 32, false);
    qvImage* disc = Pattern("disc", 32, 32, true);

    qv_Display_BeginScene();
    // The device is shared by the program's tests, so the back buffer is made the target before
    // the clear.
    qv_Render_RestoreBackBuffer();
    device->Clear(CLEAR_TARGET, 0xFF202830, 1.0f, 0);
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const uint32_t tint[4] = {0xFFFF8080, 0xFF80FF80, 0xFF8080FF, 0x80FFFFFF};
    qv_Draw2D_Image(white, tiles, 8, 8, 0, 0, 0);                 // 1: at its own size
    qv_Draw2D_Image(tint, disc, 48, 8, 48, 32, 0);                // 1: stretched, tinted, translucent corner
    qv_Draw2D_ImageRotated(white, tiles, 130, 24, 24, 24, 30, 1); // 1: rotated, additive
    qv_Draw2D_Rect(0xC000C0FF, 160, 8, 40, 30, nullptr);          // 1: untextured
    // Corners run upper left, upper right, lower left, lower right, not round the edge; uv pairs
    // with them by index and must keep the same order.
    const qvV2f corners[4] = {{210, 8}, {250, 14}, {206, 40}, {246, 44}}, uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    qv_Draw2D_Polygon(corners, uv, nullptr, 0xFFFFFFFF, tiles, nullptr, 0); // 1: a polygon
    qv_Draw2D_Line(8, 56, 120, 70, 0xFFFFFF00);                             // 2
    qv_Draw2D_RectOutline(130, 50, 40, 24);                                 // 4
    {
        qvDynamicVB* block = qv_DynamicVB_Alloc(0x1u | 1u << 11 | 1u << 13, 3);
        ASSERT_NE(block, nullptr);
        const qvDraw2DVertex tri[3] = {{180, 50, 0, 0xFFFF0000, 0, 0}, {240, 56, 0, 0xFF00FF00, 1, 0}, {200, 78, 0, 0xFF0000FF, 0, 1}};
        // The vertices go in as raw bytes, so the format given to the allocation has to describe
        // qvDraw2DVertex exactly and leave room for all three.
        std::memcpy(block->write, tri, sizeof tri);
        qv_DynamicVB_Unlock(block);
        qv_Draw2D_Block(block, 0, 1, 0, nullptr); // 5
    }
    const qvV2f fan[5] = {{10, 90}, {60, 84}, {20, 120}, {70, 126}, {30, 136}};
    qv_Draw2D_VertexList(fan, nullptr, 5, 0xFF40C0FF, 0, nullptr); // 6
    qv_Draw2D_NinePatch(80, 86, 80, 50, tiles, 8, 8, 8, 8, 8, 8, 8, 8, 0xFFFFFFFF);
    qv_Draw2D_NinePatch2(170, 86, 76, 40, disc, 6, 6, 6, 6, 6, 6, 6, 6, 0xFFFFFFFF);
    qvV2f grid[16], grid_uv[16];
    uint32_t grid_colour[16];
    for (int i = 0; i < 16; ++i) {
        const int c = i % 4, r = i / 4;
        // A 4 by 4 grid, row by row, with odd rows pushed 6 pixels right. Point 6 is column 2, row
        // 1: position (62, 162), texture (2/3, 1/3), colour 0xFFA05080. The largest colour step, 3
        // * 80 = 240, still fits its byte.
        grid[i] = {8.0f + c * 24.0f + (r % 2) * 6.0f, 146.0f + r * 16.0f};
        grid_uv[i] = {c / 3.0f, r / 3.0f};
        grid_colour[i] = 0xFF000000u | uint32_t(c * 80) << 16 | uint32_t(r * 80) << 8 | 0x80;
    }
    qv_Draw2D_Shape(grid, grid_colour, grid_uv, tiles, 0);
    const qvV2f path[4] = {{100, 160}, {160, 150}, {200, 190}, {240, 170}};
    EXPECT_EQ(qv_Draw2D_Bar(path, 4, 14, 0xFFFFFFFF, 0, tiles, 6, 16, 6, 0.9f, 0), 0);
    // The count matches the four sprites added below; change both together.
    ASSERT_TRUE(qv_SpriteBatch_Begin(4, nullptr, disc));
    for (int i = 0; i < 4; ++i) qv_SpriteBatch_Add(30.0f + i * 24, 226, 20, 20, float(i * 20), 0xFFFFFFFF, 0, 0, 32, 32, 0); // 9
    qv_SpriteBatch_End();
    qv_Draw2D_Draw();
    // No queue draw follows this call, so the rectangle must reach the back buffer by itself, and
    // it comes after everything queued.
    ASSERT_EQ(qv_Draw2D_DrawScreenRect(tiles, 150, 206, 48, 40, 0xFFFFFFFF, 0, false, nullptr, 0, nullptr), 0);
    qv_Display_EndScene();

    GfxSurfacePtr bb = device->GetBackBuffer();
    // The pixels are read through a system-memory copy of the same size and format.
    GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
    ASSERT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
    qvLockedRect r;
    ASSERT_EQ(copy->LockRect(r, LOCK_READONLY), GFX_OK);
    std::vector<uint32_t> got(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint32_t p;
            // Rows are r.pitch bytes apart, which may be more than 256 * 4, so the address is
            // worked out in bytes.
            std::memcpy(&p, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
            got[size_t(y * 256 + x)] = p | 0xFF000000u; // the back buffer's alpha is not shown
        }
    copy->UnlockRect();
    // Everything is released before the comparison, because the skip and the fatal checks below
    // leave the test at once and would pass over any cleanup placed after them.
    copy.reset();
    bb.reset();
    qv_Image_Release(tiles);
    qv_Image_Release(disc);
    qv_Render_ReleaseTargets();
    qv_Render_TakeBackBufferReferences();

    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/render/references/draw2d.png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    // Only the exact value 1 rewrites the picture; the null check comes first because a
    // std::string cannot be built from null. The run then counts as skipped, since nothing was
    // compared.
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(qvtest::WritePng(reference, got, 256, 256, false));
        GTEST_SKIP() << "reference written: " << reference;
    }
    std::vector<uint32_t> want;
    int w = 0, h = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
    // The comparison is told 256 by 256 for both pictures, so a reference of another size has to
    // stop here.
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    // Alpha is forced on in the reference as it was in the frame, so only colour can differ.
    for (uint32_t& p : want) p |= 0xFF000000u;
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, 256, 256, {}, "draw2d");
    EXPECT_TRUE(result.passed) << result.message;
}

// Reads the back buffer (alpha set: the back buffer's alpha is not shown) and compares it with a
// reference picture of the references folder.
void ExpectBackBufferMatches(GfxDevice* device, const char* name)
{
    GfxSurfacePtr bb = device->GetBackBuffer();
    GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
    // A fatal check or skip in this helper ends the helper alone; its caller goes on to its own
    // cleanup.
    ASSERT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
    qvLockedRect r;
    ASSERT_EQ(copy->LockRect(r, LOCK_READONLY), GFX_OK);
    const int w = bb->width, h = bb->height;
    // The size follows the back buffer here, and the reference has to match it.
    std::vector<uint32_t> got(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p;
            std::memcpy(&p, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
            got[size_t(y * w + x)] = p | 0xFF000000u;
        }
    copy->UnlockRect();
    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/render/references/" + name + ".png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(qvtest::WritePng(reference, got, w, h, false));
        GTEST_SKIP() << "reference written: " << reference;
    }
    std::vector<uint32_t> want;
    int rw = 0, rh = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, rw, rh)) << "no reference picture " << reference;
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    for (uint32_t& p : want) p |= 0xFF000000u;
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, w, h, {}, name);
    EXPECT_TRUE(result.passed) << result.message;
}

// The picture repeats because the random seed, the step length and the number of steps are all
// fixed; changing one of them calls for a new reference.
TEST(GLDraw2D, ASeededParticleBurstMatchesItsReferencePicture)
{
    qvtest::GLContext& ctx = qvtest::GLContext::Get();
    ASSERT_TRUE(ctx.device != nullptr) << "OpenGL device: " << ctx.error;
    GfxDevice* device = ctx.device.get();
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = params.height = 256;
    ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
    qvImage* disc = Pattern("spark", 32, 32, true);

    // Seeded before the first update, so numbers drawn by earlier tests have no effect on this
    // one.
    qv_Random_Seed(11);
    qvParticleEffectDef def;
    qvParticleEmitterDef* e = qv_ParticleEffectDef_AddEmitter(def, "burst");
    qv_ParticleEmitterDef_SetImage(*e, disc);
    // Has to come before the stage values below, which index stages 0 to 2 directly.
    qv_ParticleEmitterDef_AddStage(*e); // three stages: grow, fade, end
    e->emissionRate = 80.0f;
    e->size[0] = 30.0f, e->size[1] = 10.0f;
    e->emissionAngle = -90.0f;
    e->emissionAngleSpread = 120.0f;
    e->emissionSpeed = 120.0f;
    e->emissionSpeedSpread = 40.0f;
    e->particleSizeVariation = 0.4f;
    e->blendMode = 1;
    // Stages are filled by position, so the values depend on the order of the stage's fields.
    e->stages[0] = {0.6f, 1.0f, {4, 4}, {0, 60}, {1.0f, 0.8f, 0.2f}, 1.0f, 90, ""};
    e->stages[1] = {0.8f, 1.0f, {16, 16}, {0, 120}, {1.0f, 0.3f, 0.1f}, 0.8f, 0, ""};
    e->stages[2] = {1.0f, 1.0f, {24, 24}, {0, 0}, {0.3f, 0.1f, 0.6f}, 0.0f, 0, ""};
    e->debug = true;
    e->debugColour = 0xFF00FF00;
    qvParticleEffect effect;
    // The effect keeps a pointer to the local definition, which must outlive its use.
    effect.def = &def;
    // Forty steps of 1/30 s make about 1.33 s; at 80 particles a second that is time for some 106
    // to be emitted.
    for (int i = 0; i < 40; ++i) qv_ParticleEffect_Update(effect, 1.0f / 30.0f);

    qv_Display_BeginScene();
    qv_Render_RestoreBackBuffer();
    device->Clear(CLEAR_TARGET, 0xFF101018, 1.0f, 0);
    // An identity 2 by 2 part, then the offset: the effect's origin lands at (128, 180), centred
    // and below the middle.
    const float placement[6] = {1, 0, 0, 1, 128, 180};
    qv_ParticleEffect_RenderAll(effect, placement);
    qv_Draw2D_Draw();
    qv_Display_EndScene();
    ExpectBackBufferMatches(device, "particles");

    // The effect is cleared while its definition still exists, then the definition goes, and the
    // image it was given last.
    qv_ParticleEffectDef_Clear(effect);
    qv_ParticleEffectDef_Destroy(def);
    qv_Image_Release(disc);
    qv_Render_ReleaseTargets();
    qv_Render_TakeBackBufferReferences();
}

} // namespace
