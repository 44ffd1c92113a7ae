// Pictures on the OpenGL device under Xvfb and llvmpipe: every accepted texture format makes the
// round trip through the GPU, a 1:1 blit reproduces its source bit for bit, the Z pass writes the
// scaled view depth, and a test scene matches its committed reference picture, alpha included
// (PictureCheck.h: within 2 a channel, at most 8 wrong pixels in any 8x8 window). A failing
// comparison writes the picture and a difference image into the build folder; the reference
// changes only with BRANNOC_UPDATE_REFERENCES=1.
#include "GLTestWindow.h"
#include "PictureCheck.h"

#include "engine/render/Display.h"
#include "engine/render/Image.h"
#include "engine/render/Movie.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"

#include <cstdio>
#include <cstring>

using namespace QV;

namespace {

// The device is shared between tests, while images and render targets belong to one test and are
// given back in TearDown. The helpers build a known source image, draw screen-space quads and read
// pixels back.
class GLPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        device = ctx->device.get();
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = params.height = 256;
        ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
    }
    void TearDown() override
    {
        for (qvImage* i : made) qv_Image_Release(i);
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
    }
    // Records the image for release in TearDown and returns it unchanged, null included.
    qvImage* Keep(qvImage* i)
    {
        if (i) made.push_back(i);
        return i;
    }
    qvImage* Checkerboard(int size, int cell)
    {
        qvImage* image = Keep(qv_Image_Create("checker", size, size, QV_IMAGE_ARGB8888, 0, 0));
        // The flag is set after creation, so the device objects are released and built again for
        // it to take effect. With a single level, no smaller level can be sampled in place of
        // these pixels.
        image->flags2 |= QV_IMG2_SINGLE_LEVEL;
        qv_Image_ReleaseDeviceObjects(image);
        EXPECT_EQ(qv_Image_CreateDeviceObjects(image), 0);
        EXPECT_EQ(qv_LockImgMap(image, -1), 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Cells alternate along both axes: with cells of 8, pixel (0, 0) is dark, (8, 0)
                // light and (8, 8) dark again.
                const bool dark = ((x / cell) + (y / cell)) % 2 == 0;
                // Blue rises with the column, so a shift or a mirrored copy shows even inside a
                // cell. The byte holds 63 * 4 = 252 at size 64 and would wrap in wider images.
                qv_Image_SetPixel(image, x, y, 255, dark ? 30 : 220, dark ? 60 : 200, uint8_t(x * 4));
            }
        EXPECT_EQ(qv_Image_Unlock(image, -1), 0);
        return image;
    }
    // Gives the pixels without row padding, so two images of equal size can be compared as plain
    // vectors whatever their pitch.
    std::vector<uint32_t> Pixels(qvImage* image)
    {
        std::vector<uint32_t> out(size_t(image->width) * size_t(image->height));
        EXPECT_EQ(qv_LockImgMap(image, -1, true), 0);
        for (int y = 0; y < image->height; ++y) std::memcpy(&out[size_t(y * image->width)], image->pixels + y * image->pitch, size_t(image->width) * 4);
        qv_Image_Unlock(image, -1);
        return out;
    }
    // The vertex as it lies in the buffer: position, colour, one texture coordinate pair, 24
    // bytes. It is copied in raw, so its order and size must agree with the format bits used by
    // Draw and by the Z pass test.
    struct V {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // Draws four corners as a strip of two triangles, in the order top left, top right, bottom
    // left, bottom right. It chooses the shaders but neither targets nor blend, depth or cull
    // state, which the caller must have set.
    void Draw(const V (&quad)[4], int builtIn)
    {
        const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
        qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
        ASSERT_NE(vb, nullptr);
        std::memcpy(vb->write, quad, sizeof quad);
        // The write pointer is finished with here; the buffer has to be unlocked before the draw
        // reads it.
        qv_DynamicVB_Unlock(vb);
        qv_VertexShader_SelectScreenSpace(format, false);
        qv_PixelShader_SetBuiltIn(builtIn);
        device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
        ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), GFX_OK);
    }
    void Rect(float x0, float y0, float x1, float y1, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, int builtIn)
    {
        // Corners move by half a pixel because pixel centres lie on whole coordinates in the
        // Direct3D 9 convention. A rectangle from 8 to 248 then covers columns 8 to 247 exactly,
        // with no centre on an edge.
        const V quad[4] = {{x0 - 0.5f, y0 - 0.5f, 0, c0, 0, 0}, {x1 - 0.5f, y0 - 0.5f, 0, c1, 1, 0}, {x0 - 0.5f, y1 - 0.5f, 0, c2, 0, 1}, {x1 - 0.5f, y1 - 0.5f, 0, c3, 1, 1}};
        Draw(quad, builtIn);
    }
    qvtest::GLContext* ctx = nullptr;
    GLGfxDevice* device = nullptr;
    std::vector<qvImage*> made;
};

TEST_F(GLPictureTest, EveryAcceptedFormatMakesTheRoundTrip)
{
    struct Form {
        uint32_t format;
        // R5G6B5 is kept in a wider internal form, yet the loop below still expects its 16-bit
        // texels back unchanged.
        uint32_t internal;
    } forms[] = {{FMT_A8R8G8B8, 0x8058 /* RGBA8 */}, {FMT_R5G6B5, 0x8051 /* RGB8 */}, {FMT_A16B16G16R16F, 0x881A /* RGBA16F */}, {FMT_D24S8, 0x88F0 /* DEPTH24_STENCIL8 */}, {FMT_DXT5, 0x83F3}};
    for (const Form& f : forms) {
        uint32_t internal = 0, pixel = 0, type = 0;
        ASSERT_TRUE(GLGfxDevice::GLForm(f.format, internal, pixel, type)) << std::hex << f.format;
        EXPECT_EQ(internal, f.internal) << std::hex << f.format;
    }
    // These are refused as plain textures, with no usage given. The two checks after the loop show
    // formats that are accepted for a special use: INTZ as depth-stencil and NULL as a render
    // target surface.
    const uint32_t refused[] = {FMT_P8, FMT_A8P8, FMT_YUY2, FMT_UYVY, FMT_L6V5U5, FMT_DF24, FMT_DF16};
    for (uint32_t format : refused) EXPECT_FALSE(device->CheckDeviceFormat(0, RTYPE_TEXTURE, format)) << std::hex << format;
    EXPECT_TRUE(device->CheckDeviceFormat(USAGE_DEPTHSTENCIL, RTYPE_TEXTURE, FMT_INTZ));
    EXPECT_TRUE(device->CheckDeviceFormat(USAGE_RENDERTARGET, RTYPE_SURFACE, FMT_NULL));

    const uint32_t textures[] = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_X4R4G4B4, FMT_R3G3B2, FMT_A8, FMT_L8, FMT_A8L8, FMT_A2B10G10R10, FMT_A8B8G8R8,
                                 FMT_G16R16, FMT_A16B16G16R16, FMT_R16F, FMT_G16R16F, FMT_A16B16G16R16F, FMT_R32F, FMT_G32R32F, FMT_A32B32G32R32F, FMT_DXT1, FMT_DXT3, FMT_DXT5};
    for (uint32_t format : textures) {
        ASSERT_TRUE(device->CheckDeviceFormat(0, RTYPE_TEXTURE, format)) << std::hex << format;
        // A 4x4 texture is exactly one block for the DXT formats, so the smallest size already
        // works for all entries.
        GfxTexturePtr t = device->CreateTexture(4, 4, 1, 0, format, POOL_MANAGED, false);
        ASSERT_NE(t, nullptr) << std::hex << format;
        qvLockedRect r;
        ASSERT_EQ(t->LockRect(0, 0, r, 0), GFX_OK);
        // The size is row pitch times rows as the format counts them, so a block format is
        // measured in rows of blocks rather than of pixels.
        const int bytes = qv_Format_RowPitch(format, 4) * qv_Format_Rows(format, 4);
        std::vector<uint8_t> pattern(static_cast<size_t>(bytes), 0);
        // Because 37 is odd, the bytes do not repeat within 256, which is the size of the largest
        // texture here (16 pixels of 16 bytes). Swapped channels or rows therefore show up as a
        // difference.
        for (int i = 0; i < bytes; ++i) pattern[size_t(i)] = uint8_t(i * 37 + 11);
        // The odd bytes are the high halves. The mask clears the sign and two exponent bits, so
        // the exponent cannot be all ones: 0xFF becomes 0x3B. A NaN might not keep its bits
        // through a conversion.
        if (format == FMT_R16F || format == FMT_G16R16F || format == FMT_A16B16G16R16F)
            for (int i = 1; i < bytes; i += 2) pattern[size_t(i)] &= 0x3B; // finite halves
        // The same care for 32-bit floats: clearing the sign and the top exponent bit in the high
        // byte rules out infinities and NaNs.
        if (format == FMT_R32F || format == FMT_G32R32F || format == FMT_A32B32G32R32F)
            for (int i = 3; i < bytes; i += 4) pattern[size_t(i)] &= 0x3F; // finite floats
        std::memcpy(r.bits, pattern.data(), pattern.size());
        ASSERT_EQ(t->UnlockRect(0, 0), GFX_OK);
        std::vector<uint8_t> back;
        ASSERT_TRUE(device->ReadTexture(t.get(), 0, 0, back)) << std::hex << format;
        // Padding bits that the format does not store come back as the device keeps them.
        if (format == FMT_X8R8G8B8)
            for (int i = 3; i < bytes; i += 4) back[size_t(i)] = pattern[size_t(i)];
        // Only the top bit of each 16-bit texel is padding; it is taken from the pattern, so the
        // fifteen colour bits are still compared.
        if (format == FMT_X1R5G5B5)
            for (int i = 1; i < bytes; i += 2) back[size_t(i)] = uint8_t((back[size_t(i)] & 0x7F) | (pattern[size_t(i)] & 0x80));
        // Here the padding is the high four bits of each texel, and the other twelve must match.
        if (format == FMT_X4R4G4B4)
            for (int i = 1; i < bytes; i += 2) back[size_t(i)] = uint8_t((back[size_t(i)] & 0x0F) | (pattern[size_t(i)] & 0xF0));
        EXPECT_EQ(back, pattern) << std::hex << format;
    }
}

// The movie step covers the whole screen in black and draws the movie's picture across the full
// width from the display's movie position, at its height; the frame callback follows.
TEST_F(GLPictureTest, MovieFrameCoversTheScreenAndDrawsThePictureInItsBand)
{
    // The smallest movie that can be made current: one fixed picture, always frame 0 and status 0.
    // It does not own the image, which the fixture releases.
    struct StillMovie : qvMovie {
        int Frame() const override { return 0; }
        const qvImage* image = nullptr;
        void Stop() override {}
        int Status() override { return 0; }
        const qvImage* Image() override { return image; }
    };
    // One solid colour means that stretching 16 pixels over the screen gives the same value
    // everywhere, whatever the filter.
    qvImage* picture = Keep(qv_Image_Create("movie frame", 16, 16, QV_IMAGE_ARGB8888, 0, 0));
    ASSERT_EQ(qv_LockImgMap(picture, -1), 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) qv_Image_SetPixel(picture, x, y, 255, 10, 200, 30);
    ASSERT_EQ(qv_Image_Unlock(picture, -1), 0);
    auto movie = std::make_shared<StillMovie>();
    movie->image = picture;
    qv_Movie_SetCurrent(movie);
    qvDisplay& d = qv_Display();
    // The picture should fill rows 100 to 149, and the loop below tests exactly those bounds.
    d.movieY = 100, d.movieHeight = 50;
    int callbacks = 0;
    d.movieFrameCallback = [&] { ++callbacks; };
    // Blending, alpha test and culling are switched off so that state left from earlier drawing
    // cannot change the result.
    qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, 0);
    qv_StateCache_SetRenderState(RS_ALPHATESTENABLE, 0);
    qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
    qv_Display_BeginScene();
    // The screen starts red, so a pixel that the movie step fails to cover is neither black nor
    // the picture's colour.
    device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0);
    qv_Movie_FrameStep();
    qv_Display_EndScene();
    // The callback holds a reference to a local counter, and the movie points at an image that
    // TearDown releases, so both are taken out of the global state before the test ends.
    d.movieFrameCallback = nullptr;
    qv_Movie_SetCurrent(nullptr);
    EXPECT_EQ(callbacks, 1);

    GfxSurfacePtr bb = device->GetBackBuffer();
    // The back buffer is read through a copy in system memory, made with the same size and format,
    // which can then be locked.
    GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
    ASSERT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
    qvLockedRect r;
    ASSERT_EQ(copy->LockRect(r, LOCK_READONLY), GFX_OK);
    int wrong = 0;
    // Every row is checked, so the edges of the band are exact, but only one column in five.
    for (int y = 0; y < bb->height; ++y)
        for (int x = 0; x < bb->width; x += 5) {
            uint32_t p;
            std::memcpy(&p, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
            // The expected colour is the picture's 10, 200, 30 in hex; alpha is masked off.
            const uint32_t want = y >= 100 && y < 150 ? 0x0AC81Eu : 0x000000u;
            // The counter rises on each mismatch, but only the first four are reported one by one.
            if ((p & 0xFFFFFF) != want && ++wrong < 5) ADD_FAILURE() << x << "," << y << ": " << std::hex << p;
        }
    copy->UnlockRect();
    EXPECT_EQ(wrong, 0);
}

TEST_F(GLPictureTest, OneToOneBlitReproducesTheCheckerboard)
{
    qvImage* source = Checkerboard(64, 8);
    qvImage* target = Keep(qv_Image_Create("blit target", 64, 64, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET));
    ASSERT_NE(target->surface, nullptr);
    qvScreenPass pass;
    ASSERT_TRUE(qv_Render_ImageBlit(target, source, pass));
    qv_Display_EndScene();
    const std::vector<uint32_t> got = Pixels(target);
    const std::vector<uint32_t> want = Pixels(source);
    // Whole pixels are compared, alpha included, with no tolerance.
    EXPECT_EQ(got, want);
}

TEST_F(GLPictureTest, ZPassWritesScaledViewDepthIntoRed)
{
    // The shader places the quad on screen through the HomoSpace constant and passes a fixed view
    // depth of 50 in the third texture coordinate, so the expected output does not depend on a
    // camera.
    GfxShader* vs = qv_Shader_CompileVertex("float4 HomoSpace : register(c3);\n"
                                            "struct O { float4 p : POSITION; float3 d : TEXCOORD0; };\n"
                                            "O vsmain(float4 p : POSITION, float2 t : TEXCOORD0) {\n"
                                            "    O o; o.p = float4(p.x * HomoSpace.x - 1, -(p.y * HomoSpace.y - 1), 0.5, 1);\n"
                                            "    o.d = float3(t.x, t.y, 50.0); return o; }\n");
    ASSERT_NE(vs, nullptr);
    qvViewport v;
    // The far plane is the divisor the test expects: a view depth of 50 over 100 gives 0.5.
    v.width = v.height = 256, v.nearPlane = 1.0f, v.farPlane = 100.0f;
    qv_SetViewportInfo(v);
    qvImage* depth = qv_Render_ScreenDepth();
    ASSERT_NE(depth, nullptr);
    qv_Render_SetTargets(&depth, 0, depth->surface.get());
    qvImage* linear = qv_Render_LinearDepth();
    qv_Render_SetTargets(&linear, 1, depth->surface.get());
    // Only the Z buffer is cleared here. The 1.0 expected outside the quad does not come from this
    // call.
    device->Clear(CLEAR_ZBUFFER, 0, 1.0f, 0);
    qv_Render_BeginZPass();
    // Culling is turned off after the pass has begun, so that a cull mode chosen at its start
    // cannot remove the quad.
    qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
    // The quad covers pixels 0 to 63 both ways, so the probe at (10, 10) lies inside it and the
    // one at (100, 100) outside.
    const V quad[4] = {{-0.5f, -0.5f, 0, 0, 0, 0}, {63.5f, -0.5f, 0, 0, 0, 0}, {-0.5f, 63.5f, 0, 0, 0, 0}, {63.5f, 63.5f, 0, 0, 0, 0}};
    const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
    qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
    std::memcpy(vb->write, quad, sizeof quad);
    qv_DynamicVB_Unlock(vb);
    qv_StateCache_SetFVF(qv_VertexFormat_FVF(format));
    // The test's own vertex shader replaces the screen-space one, so the Draw helper is not used.
    // No pixel shader is set, as the one under test is the pass's own.
    qv_StateCache_SetVertexShader(vs);
    device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
    ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), GFX_OK);
    qv_Render_EndZPass();
    ASSERT_EQ(qv_LockImgMap(linear, -1, true), 0);
    float inside, outside;
    // Rows are stepped by pitch in bytes and columns by four, as a texel is one float.
    std::memcpy(&inside, linear->pixels + 10 * linear->pitch + 10 * 4, 4);
    std::memcpy(&outside, linear->pixels + 100 * linear->pitch + 100 * 4, 4);
    qv_Image_Unlock(linear, -1);
    EXPECT_FLOAT_EQ(inside, 0.5f);
    EXPECT_FLOAT_EQ(outside, 1.0f); // the clear to white
}

// ---- the reference scene ---------------------------------------------------------------------------

TEST_F(GLPictureTest, SceneMatchesItsReferencePicture)
{
    const int size = 256;
    qvImage* scene = Keep(qv_Image_Create("scene", size, size, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET));
    qvImage* checker = Checkerboard(64, 8);
    qvImage* blurred = Keep(qv_Image_Create("blurred", 64, 64, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET));
    // The blur is made before the scene is begun, since it draws into another target.
    ASSERT_TRUE(qv_Render_GaussianBlur(blurred, checker));

    // Binds the scene and returns to plain drawing: default output state, no depth test or write,
    // no culling. It has to run again after the blits, which draw with a target and state of their
    // own.
    auto toScene = [&] {
        qv_Render_SetTargets(&scene, 1, nullptr);
        qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
        qvDepthStencilDesc off;
        off.depthEnable = 0;
        off.depthWrite = 0;
        qv_StateCache_ApplyDepthStencilRecord(qv_Intern_DepthStencil(off), 0);
        qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
    };
    toScene();
    device->Clear(CLEAR_TARGET, 0xFF203040, 1.0f, 0);
    // A vertex-coloured strip.
    Rect(8, 8, 248, 48, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 32);
    // A textured blit into a rectangle of the scene.
    qvScreenPass pass;
    pass.hasDestination = true;
    // The rectangle is given as left, top, right, bottom, so it is 64x64 and the checkerboard is
    // drawn at its own size.
    pass.destination = {8, 64, 72, 128};
    ASSERT_TRUE(qv_Render_ImageBlit(scene, checker, pass));
    // The blurred picture beside it.
    pass.destination = {88, 64, 152, 128};
    ASSERT_TRUE(qv_Render_ImageBlit(scene, blurred, pass));
    toScene();
    // An alpha-tested quad: alpha runs from 240 to 255 and 254 GREATER keeps the last part.
    qvOutputStateDesc tested;
    tested.alphaTest = 1;
    tested.alphaFunc = CMP_GREATER;
    // The reference value 254 is given along with the record, not in it. Only alpha above it
    // passes, which leaves a narrow strip at the right edge of the quad.
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState(tested), 254);
    Rect(168, 64, 248, 128, 0xF0FFFF00, 0xFFFFFF00, 0xF0FFFF00, 0xFFFFFF00, 32);
    // A blended quad over the strip and the checkerboard.
    qvOutputStateDesc blended;
    blended.hasBlend = true;
    blended.alphaBlend = 1;
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState(blended), 0);
    // Alpha falls from 0x80 at the top to 0x40 at the bottom, so the quad fades from about a half
    // to a quarter. It reaches over parts of all four earlier pieces, so the result depends on the
    // drawing order.
    Rect(40, 32, 216, 160, 0x80FF00FF, 0x80FF00FF, 0x4000FFFF, 0x4000FFFF, 32);
    // Blending is put back to the default so that it does not carry over into later drawing on the
    // shared device.
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
    qv_Display_EndScene();

    // The scene target has alpha: it is compared with the rest.
    const std::vector<uint32_t> got = Pixels(scene);
    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/render/references/scene.png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        // Alpha is written to the reference here, as the comparison below covers it.
        ASSERT_TRUE(qvtest::WritePng(reference, got, size, size, true));
        // An update run ends as skipped, not passed, so it cannot be mistaken for a successful
        // comparison.
        GTEST_SKIP() << "reference written: " << reference;
    }
    std::vector<uint32_t> want;
    int w = 0, h = 0;
    // A missing reference fails the test instead of being created silently.
    ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
    ASSERT_EQ(w, size);
    ASSERT_EQ(h, size);
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, size, size, {}, "render_scene");
    EXPECT_TRUE(result.passed) << result.message;
}

} // namespace
