// The OpenGL device under Xvfb on llvmpipe: Direct3D's pixel-centre rule, the built-in shaders
// compiled through our HLSL pipeline and linked, known values from a table of built-in slots,
// constant registers, the alpha test, a texture made on a second thread drawn on this one,
// sampler filters kept by each device apart, and rows written into a texture without a lock.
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
#include <thread>
#include <vector>

using namespace QV;

namespace {

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class GLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        device = ctx->device.get();
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(device);
        qv_Shader_SetRequiredPixelLevel(1);
        ASSERT_EQ(qv_PixelShader_CreateBuiltIns(), 0);
        device->SetRenderTarget(0, device->GetBackBuffer().get());
        device->SetDepthStencilSurface(device->GetDepthStencilSurface().get());
        const float c0[4] = {0.0f, 0.5f, 0.0f, 1.0f};
        const float c3[4] = {2.0f / 256.0f, 2.0f / 256.0f, -0.5f, 1.0f};
        qv_SetVertexShaderConstants(0, c0, 1);
        qv_SetVertexShaderConstants(3, c3, 1);
        qv_StateCache_SetRenderState(RS_ZENABLE, 0);
        qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
        qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, 0);
        qv_StateCache_SetRenderState(RS_ALPHATESTENABLE, 0);
        device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    // A pre-transformed quad from (x0, y0) to (x1, y1) in pixels, placed by the -0.5 rule.
    void Quad(float x0, float y0, float x1, float y1, uint32_t colour, qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13)
    {
        const Vertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, colour, 0, 0}, {x1 - 0.5f, y0 - 0.5f, 0.5f, colour, 1, 0}, {x0 - 0.5f, y1 - 0.5f, 0.5f, colour, 0, 1}, {x1 - 0.5f, y1 - 0.5f, 0.5f, colour, 1, 1}};
        qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
        ASSERT_NE(vb, nullptr);
        ASSERT_EQ(vb->stride, int(sizeof(Vertex)));
        std::memcpy(vb->write, v, sizeof v);
        qv_DynamicVB_Unlock(vb);
        ASSERT_EQ(qv_VertexShader_SelectScreenSpace(format, false), -1);
        device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
        ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), GFX_OK);
    }
    std::vector<uint32_t> ReadBack()
    {
        GfxSurfacePtr bb = device->GetBackBuffer();
        GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
        EXPECT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
        qvLockedRect r;
        copy->LockRect(r, LOCK_READONLY);
        std::vector<uint32_t> pixels(size_t(bb->width * bb->height));
        for (int y = 0; y < bb->height; ++y) std::memcpy(&pixels[size_t(y * bb->width)], static_cast<uint8_t*>(r.bits) + y * r.pitch, size_t(bb->width) * 4);
        copy->UnlockRect();
        for (uint32_t& p : pixels) p |= 0xFF000000; // X8R8G8B8
        return pixels;
    }
    qvtest::GLContext* ctx = nullptr;
    GLGfxDevice* device = nullptr;
};

TEST_F(GLDeviceTest, PreTransformedQuadCoversExactlyItsPixels)
{
    qv_PixelShader_SetBuiltIn(32);
    Quad(10, 10, 20, 20, 0xFFFFFFFF);
    const std::vector<uint32_t> p = ReadBack();
    for (int y = 8; y < 22; ++y)
        for (int x = 8; x < 22; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
            EXPECT_EQ(p[size_t(y * 256 + x)], inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

// Two quads' vertices in one buffer, drawn through index buffers: 16-bit indices reaching the
// second quad through the base vertex and a start index, 32-bit ones through the triangle-list
// operation. Each covers exactly its pixels; a draw past the end of the indices is refused.
// A small pooled buffer is copied at its draw, so the pool hands it out again at once: a quad
// stream of any length keeps two buffers, yet a buffer not yet drawn is never given to another
// caller, and what was drawn stays drawn when its record is filled again. A buffer released while
// still a stream source is no longer read by the next draw.
TEST_F(GLDeviceTest, StreamedPoolBuffersReturnOnceDrawn)
{
    qv_DynamicVB_ReleasePool();
    qv_PixelShader_SetBuiltIn(32);
    const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
    auto fill = [&](float x0, uint32_t colour) {
        qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
        EXPECT_NE(vb, nullptr);
        if (!vb) return vb;
        const Vertex v[4] = {{x0 - 0.5f, -0.5f, 0.5f, colour, 0, 0}, {x0 + 7.5f, -0.5f, 0.5f, colour, 1, 0}, {x0 - 0.5f, 7.5f, 0.5f, colour, 0, 1}, {x0 + 7.5f, 7.5f, 0.5f, colour, 1, 1}};
        std::memcpy(vb->write, v, sizeof v);
        qv_DynamicVB_Unlock(vb);
        return vb;
    };
    auto draw = [&](qvDynamicVB* vb) {
        qv_VertexShader_SelectScreenSpace(format, false);
        qv_DynamicVB_Draw(vb, PT_TRIANGLESTRIP, 0, 2, 32);
    };
    qvDynamicVB* red = fill(0, 0xFFFF0000);
    qvDynamicVB* green = fill(10, 0xFF00FF00); // red is not drawn yet: another record
    ASSERT_TRUE(red && green);
    EXPECT_NE(red, green);
    draw(red);
    draw(green);
    qvDynamicVB* blue = fill(20, 0xFF0000FF);
    EXPECT_EQ(blue, green); // drawn, so taken again at once
    draw(blue);
    for (int i = 0; i < 300; ++i) draw(fill(40 + float(i % 8), 0xFFFFFFFF));
    EXPECT_EQ(qv_DynamicVB_PoolSize(), 2u);

    {
        GfxVertexBufferPtr stray = device->CreateVertexBuffer(256, USAGE_DYNAMIC | USAGE_WRITEONLY, POOL_DEFAULT);
        ASSERT_NE(stray, nullptr);
        device->SetStreamSource(3, stray.get(), 0, sizeof(Vertex));
    }
    draw(fill(30, 0xFFFFFF00));
    const std::vector<uint32_t> p = ReadBack();
    EXPECT_EQ(p[4 * 256 + 4], 0xFFFF0000u);
    EXPECT_EQ(p[4 * 256 + 14], 0xFF00FF00u);
    EXPECT_EQ(p[4 * 256 + 24], 0xFF0000FFu);
    EXPECT_EQ(p[4 * 256 + 34], 0xFFFFFF00u);
    EXPECT_EQ(p[4 * 256 + 50], 0xFFFFFFFFu);
    qv_DynamicVB_ReleasePool();
}

TEST_F(GLDeviceTest, IndexedDrawsCoverExactlyTheirQuads)
{
    qv_PixelShader_SetBuiltIn(32);
    const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
    auto corners = [](float x0, float y0, float x1, float y1, uint32_t c, Vertex* v) {
        v[0] = {x0 - 0.5f, y0 - 0.5f, 0.5f, c, 0, 0}, v[1] = {x1 - 0.5f, y0 - 0.5f, 0.5f, c, 1, 0};
        v[2] = {x0 - 0.5f, y1 - 0.5f, 0.5f, c, 0, 1}, v[3] = {x1 - 0.5f, y1 - 0.5f, 0.5f, c, 1, 1};
    };
    Vertex v[8];
    corners(10, 10, 20, 20, 0xFFFF0000, v);
    corners(30, 12, 36, 40, 0xFF00FF00, v + 4);
    GfxVertexBufferPtr vb = device->CreateVertexBuffer(sizeof v, USAGE_WRITEONLY, POOL_MANAGED);
    void* bytes = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &bytes, 0), GFX_OK);
    std::memcpy(bytes, v, sizeof v);
    vb->Unlock();
    ASSERT_EQ(qv_VertexShader_SelectScreenSpace(format, false), -1);
    device->SetStreamSource(0, vb.get(), 0, sizeof(Vertex));

    // Indices 9 9 9 0 1 2 2 1 3: the first three are skipped by the start index.
    const uint16_t small[9] = {9, 9, 9, 0, 1, 2, 2, 1, 3};
    GfxIndexBufferPtr ib16 = device->CreateIndexBuffer(sizeof small, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED);
    ASSERT_NE(ib16, nullptr);
    ASSERT_EQ(ib16->Lock(0, 0, &bytes, 0), GFX_OK);
    std::memcpy(bytes, small, sizeof small);
    ib16->Unlock();
    qv_StateCache_SetIndices(ib16.get());
    EXPECT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 4, 0, 4, 3, 2), GFX_OK); // the second quad
    EXPECT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 4, 2), GFX_ERR_INVALIDCALL);

    const uint32_t wide[6] = {0, 1, 2, 2, 1, 3};
    GfxIndexBufferPtr ib32 = device->CreateIndexBuffer(sizeof wide, USAGE_WRITEONLY, FMT_INDEX32, POOL_MANAGED);
    ASSERT_NE(ib32, nullptr);
    ASSERT_EQ(ib32->Lock(0, 0, &bytes, LOCK_DISCARD), GFX_OK);
    std::memcpy(bytes, wide, sizeof wide);
    ib32->Unlock();
    qv_StateCache_SetIndices(ib32.get());
    EXPECT_EQ(qv_DrawIndexedTriangleList(0, 4, 2), GFX_OK); // the first quad

    const std::vector<uint32_t> p = ReadBack();
    for (int y = 6; y < 44; ++y)
        for (int x = 6; x < 40; ++x) {
            uint32_t want = 0xFF000000;
            if (x >= 10 && x < 20 && y >= 10 && y < 20) want = 0xFFFF0000;
            if (x >= 30 && x < 36 && y >= 12 && y < 40) want = 0xFF00FF00;
            ASSERT_EQ(p[size_t(y * 256 + x)], want) << x << "," << y;
        }
    qv_StateCache_SetIndices(nullptr);
    EXPECT_EQ(qv_DrawIndexedTriangleList(0, 4, 2), GFX_ERR_INVALIDCALL);
}

TEST_F(GLDeviceTest, EveryBuiltInShaderTranslatesAndLinks)
{
    for (int slot = 0; slot < QV_BUILTIN_PIXEL_SHADERS; ++slot) {
        GfxShader* ps = qv_PixelShader_BuiltIn(slot);
        ASSERT_NE(ps, nullptr) << "slot " << slot;
        GfxShader* vs = qv_Shader_CompileVertex(qv_VertexShader_ScreenSpaceText(true, 2, false));
        ASSERT_NE(vs, nullptr);
        std::string error;
        EXPECT_TRUE(device->LinkProgram(vs, ps, error)) << "slot " << slot << ": " << error;
    }
    const struct {
        bool colours;
        int sets;
        bool translated;
    } screen[] = {{true, 0, false}, {true, 1, false}, {true, 1, true}, {true, 2, false}, {false, 1, true}, {false, 1, false}, {false, 2, false}};
    for (const auto& s : screen) {
        GfxShader* vs = qv_Shader_CompileVertex(qv_VertexShader_ScreenSpaceText(s.colours, s.sets, s.translated));
        ASSERT_NE(vs, nullptr) << s.colours << s.sets << s.translated;
        std::string error;
        EXPECT_TRUE(device->LinkProgram(vs, qv_PixelShader_BuiltIn(16), error)) << error;
    }
    GfxShader* movie = qv_Shader_CompileVertex(qv_VertexShader_MovieText());
    ASSERT_NE(movie, nullptr);
    std::string error;
    EXPECT_TRUE(device->LinkProgram(movie, qv_PixelShader_BuiltIn(1), error)) << error;
}

// Direct3D 9 pixel shaders may declare their screen position as a float2 VPOS (the generated
// lighting shaders do); the fragment position it becomes has four components.
TEST_F(GLDeviceTest, APixelShaderReadingATwoComponentVposTranslates)
{
    const char* text = "struct PS_IN\n{\n\thalf4 Diffuse : COLOR0;\n\tfloat2 VPOS : VPOS;\n};\n"
                       "float4 ps_main(PS_IN In) : COLOR0 { return float4(In.VPOS.xy * 0.001f, 0, 1) * In.Diffuse; }\n";
    GfxShader* ps = qv_Shader_CompilePixel(text, 0);
    ASSERT_NE(ps, nullptr);
    GfxShader* vs = qv_Shader_CompileVertex(qv_VertexShader_ScreenSpaceText(true, 0, false));
    ASSERT_NE(vs, nullptr);
    std::string error;
    EXPECT_TRUE(device->LinkProgram(vs, ps, error)) << error;
}

} // namespace

namespace {

GfxTexturePtr SolidTexture(GfxDevice* device, uint32_t argb)
{
    GfxTexturePtr t = device->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
    if (!t) return nullptr;
    qvLockedRect r;
    if (t->LockRect(0, 0, r, 0) != GFX_OK) return nullptr;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, &argb, 4);
    t->UnlockRect(0, 0);
    return t;
}

bool Near(uint32_t a, uint32_t b, int tolerance = 2)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
    return true;
}

uint32_t Pack(float r, float g, float b)
{
    auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}

uint32_t ToneMapped(bool blueShift)
{
    float rgb[3] = {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f};
    const float bloom[3] = {rgb[0], rgb[1], rgb[2]};
    const float adapted = 0x33 / 255.0f;
    if (blueShift) {
        const float k = std::clamp(1.0f - (adapted + 1.5f) / 4.1f, 0.0f, 1.0f);
        const float rod = rgb[0] * 0.2125f + rgb[1] * 0.7154f + rgb[2] * 0.0721f;
        const float shift[3] = {1.05f, 0.97f, 1.27f};
        for (int i = 0; i < 3; ++i) rgb[i] = rgb[i] + (rod * shift[i] - rgb[i]) * k;
    }
    for (int i = 0; i < 3; ++i) {
        rgb[i] *= 0.72f / (adapted + 0.001f);
        rgb[i] /= 1.0f + rgb[i];
        rgb[i] += bloom[i];
    }
    return Pack(rgb[0], rgb[1], rgb[2]);
}

TEST_F(GLDeviceTest, BuiltInSlotsRenderKnownValues)
{
    GfxTexturePtr texture = SolidTexture(device, 0xFF336699);
    ASSERT_NE(texture, nullptr);
    for (int stage = 0; stage < 3; ++stage) qv_StateCache_SetTexture(stage, texture.get(), false);
    const float zero[16 * 4] = {};
    float weights13[13 * 4];
    for (float& w : weights13) w = 1.0f / 13.0f;
    const float lum[4] = {0.5f, 0.25f, 0.25f, 0.0f};
    const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    struct Case {
        int slot;
        uint32_t colour;
        bool b0;
        uint32_t expected;
    } cases[] = {
        {0, 0xFF402010, false, 0xFF804020},
        {1, 0xFFFFFFFF, false, 0xFF336699},
        {22, 0xFFFFFFFF, false, Pack(0.35f, 0.35f, 0.35f)},
        {36, 0xFFFFFFFF, false, 0xFF808080},
        {38, 0xFFFFFFFF, false, 0xFF336699},
        {52, 0xFFFFFFFF, false, 0xFF336699},
        {65, 0xFFFFFFFF, false, 0xFF336699},
        {66, 0xFFFFFFFF, false, 0xFF336699},
        {75, 0xFFFFFFFF, false, ToneMapped(false)},
        {75, 0xFFFFFFFF, true, ToneMapped(true)},
    };
    for (const Case& c : cases) {
        qv_SetPixelShaderConstants(0, zero, 16);
        if (c.slot == 22) qv_SetPixelShaderConstants(2, lum, 1);
        if (c.slot == 38) qv_SetPixelShaderConstants(0, clear, 1);
        if (c.slot == 52) qv_SetPixelShaderConstants(16, weights13, 13);
        qv_SetPixelShaderBool(0, c.b0);
        qv_PixelShader_SetBuiltIn(c.slot);
        device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f, 0);
        if (c.slot == 36) {
            // Depth ratio x / y from the first coordinate set.
            const Vertex v[4] = {{-0.5f, -0.5f, 0.5f, c.colour, 0.25f, 0.5f}, {63.5f, -0.5f, 0.5f, c.colour, 0.25f, 0.5f}, {-0.5f, 63.5f, 0.5f, c.colour, 0.25f, 0.5f}, {63.5f, 63.5f, 0.5f, c.colour, 0.25f, 0.5f}};
            qvDynamicVB* vb = qv_DynamicVB_Alloc(0x1u | 1u << 11 | 1u << 13, 4);
            std::memcpy(vb->write, v, sizeof v);
            qv_DynamicVB_Unlock(vb);
            qv_VertexShader_SelectScreenSpace(vb->format, false);
            device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
            device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
        } else {
            Quad(0, 0, 64, 64, c.colour);
        }
        const uint32_t got = ReadBack()[32 * 256 + 32];
        EXPECT_TRUE(Near(got, c.expected)) << "slot " << c.slot << " b0 " << c.b0 << ": got " << std::hex << got << " expected " << c.expected;
    }
    qv_SetPixelShaderBool(0, false);
    for (int stage = 0; stage < 3; ++stage) qv_StateCache_SetTexture(stage, nullptr, false);
}

TEST_F(GLDeviceTest, ConstantRegisterReachesTheShaderAndAlphaTestCuts)
{
    GfxShader* ps = qv_Shader_CompilePixel("float4 Value : register(c21);\nfloat4 ps_main() : COLOR\n{\n    return Value;\n}\n", 0);
    ASSERT_NE(ps, nullptr);
    const float value[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    ASSERT_EQ(qv_SetPixelShaderConstants(21, value, 1), 0);
    qv_StateCache_SetPixelShader(ps);
    Quad(0, 0, 16, 16, 0xFFFFFFFF);
    EXPECT_TRUE(Near(ReadBack()[8 * 256 + 8], 0xFF336699));

    // Alpha test 254 GREATER: alpha 254 is cut, 255 is drawn.
    qv_PixelShader_SetBuiltIn(32);
    qv_StateCache_SetRenderState(RS_ALPHATESTENABLE, 1);
    qv_StateCache_SetRenderState(RS_ALPHAFUNC, CMP_GREATER);
    qv_StateCache_SetRenderState(RS_ALPHAREF, 254);
    Quad(20, 0, 30, 10, 0xFEFF0000);
    Quad(40, 0, 50, 10, 0xFF00FF00);
    qv_StateCache_SetRenderState(RS_ALPHATESTENABLE, 0);
    const std::vector<uint32_t> p = ReadBack();
    EXPECT_EQ(p[5 * 256 + 25], 0xFF000000u);
    EXPECT_EQ(p[5 * 256 + 45], 0xFF00FF00u);
}

TEST_F(GLDeviceTest, TextureMadeOnAnotherThreadDrawsHere)
{
    GfxTexturePtr texture;
    std::thread loader([&] {
        GfxLockGuard lock;
        texture = SolidTexture(device, 0xFF0080FF);
    });
    loader.join();
    ASSERT_NE(texture, nullptr);
    qv_StateCache_SetTexture(0, texture.get(), false);
    qv_PixelShader_SetBuiltIn(1);
    Quad(0, 0, 32, 32, 0xFFFFFFFF);
    EXPECT_EQ(ReadBack()[16 * 256 + 16], 0xFF0080FFu);
    qv_StateCache_SetTexture(0, nullptr, false);
}

TEST_F(GLDeviceTest, PresentToAnotherWindowLeavesTheDeviceOnItsOwn)
{
    SDL_Window* other = SDL_CreateWindow("Brannoc second view", 0, 0, 128, 96, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(other, nullptr) << SDL_GetError();
    device->Clear(CLEAR_TARGET, 0xFF10E020, 1.0f, 0);
    EXPECT_EQ(device->Present(other), GFX_OK);
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), ctx->window);
    // The device draws on as before: its targets and its context are its own again.
    qv_PixelShader_SetBuiltIn(32); // the diffuse colour
    Quad(10, 10, 20, 20, 0xFFFFFFFF);
    const std::vector<uint32_t> pixels = ReadBack();
    EXPECT_EQ(pixels[15 * 256 + 15], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[5 * 256 + 5], 0xFF10E020u);
    EXPECT_EQ(device->Present(nullptr), GFX_OK);
    EXPECT_EQ(device->Present(ctx->window), GFX_OK);
    SDL_DestroyWindow(other);
}

// The filter a sampler unit of the current context minifies with, read from GL itself.
GLint CurrentMinFilter(GLuint unit)
{
    auto activeTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(SDL_GL_GetProcAddress("glActiveTexture"));
    auto getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
    auto getSampler = reinterpret_cast<PFNGLGETSAMPLERPARAMETERIVPROC>(SDL_GL_GetProcAddress("glGetSamplerParameteriv"));
    if (!activeTexture || !getIntegerv || !getSampler) return -1;
    activeTexture(GL_TEXTURE0 + unit);
    GLint sampler = 0, mode = -1;
    getIntegerv(GL_SAMPLER_BINDING, &sampler);
    getSampler(GLuint(sampler), GL_TEXTURE_MIN_FILTER, &mode);
    activeTexture(GL_TEXTURE0);
    return mode;
}

TEST_F(GLDeviceTest, SamplerFiltersAreEachDevicesOwn)
{
    // The first device asks for trilinear filtering on unit 3.
    device->CreateVertexBuffer(64, 0, POOL_DEFAULT); // makes this device's context current
    ASSERT_EQ(device->SetSamplerState(3, SAMP_MIPFILTER, TEXF_LINEAR), GFX_OK);
    ASSERT_EQ(device->SetSamplerState(3, SAMP_MINFILTER, TEXF_LINEAR), GFX_OK);
    EXPECT_EQ(CurrentMinFilter(3), GL_LINEAR_MIPMAP_LINEAR);

    // A second device has set no mip filter: its linear minification stays without mipmaps.
    SDL_Window* window = SDL_CreateWindow("Brannoc second device", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    qvPresentParams params;
    params.width = 64;
    params.height = 64;
    std::string error;
    std::unique_ptr<GLGfxDevice> second = GLGfxDevice::Create(window, params, error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_EQ(CurrentMinFilter(3), GL_NEAREST);
    ASSERT_EQ(second->SetSamplerState(3, SAMP_MINFILTER, TEXF_LINEAR), GFX_OK);
    EXPECT_EQ(CurrentMinFilter(3), GL_LINEAR);
    ASSERT_EQ(second->SetSamplerState(3, SAMP_MIPFILTER, TEXF_POINT), GFX_OK);
    EXPECT_EQ(CurrentMinFilter(3), GL_LINEAR_MIPMAP_NEAREST);
    second.reset();
    SDL_DestroyWindow(window);

    // The first device kept its own pair; back to point filtering for the tests after this one.
    device->CreateVertexBuffer(64, 0, POOL_DEFAULT);
    ASSERT_EQ(device->SetSamplerState(3, SAMP_MINFILTER, TEXF_POINT), GFX_OK);
    EXPECT_EQ(CurrentMinFilter(3), GL_NEAREST_MIPMAP_LINEAR);
    device->SetSamplerState(3, SAMP_MIPFILTER, TEXF_NONE);
    EXPECT_EQ(CurrentMinFilter(3), GL_NEAREST);
}

// Rows written into a texture without a lock: the GPU holds them (straight from the caller's rows,
// or through a lock where the pitch is not whole texels), a later lock sees them, its unlock keeps
// them beside its own change, and a smaller block replaces only its corner. Writes that cannot be
// done are refused and change nothing.
TEST_F(GLDeviceTest, WrittenRowsReachTheTextureAndLaterLocksSeeThem)
{
    struct Case {
        uint32_t format;
        int width, height, pitch;
    } const cases[] = {{FMT_A8, 37, 21, 48}, {FMT_A8R8G8B8, 5, 3, 24}, {FMT_A8R8G8B8, 5, 3, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " pitch " << c.pitch);
        const int bpp = qv_Format_BytesPerPixel(c.format), row = c.width * bpp;
        GfxTexturePtr t = device->CreateTexture(c.width, c.height, 1, 0, c.format, POOL_MANAGED, false);
        ASSERT_NE(t, nullptr);
        qvLockedRect r;
        // A copy on this side exists first: the lock path fills the level with 0x11.
        ASSERT_EQ(t->LockRect(0, 0, r, 0), GFX_OK);
        std::memset(r.bits, 0x11, size_t(r.pitch) * size_t(c.height));
        ASSERT_EQ(t->UnlockRect(0, 0), GFX_OK);

        std::vector<uint8_t> rows(size_t(c.pitch) * size_t(c.height));
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7 + 3);
        std::vector<uint8_t> want;
        for (int y = 0; y < c.height; ++y) want.insert(want.end(), &rows[size_t(y * c.pitch)], &rows[size_t(y * c.pitch + row)]);
        ASSERT_EQ(t->WriteRect(0, 0, c.width, c.height, rows.data(), c.pitch), GFX_OK);
        std::vector<uint8_t> gpu;
        ASSERT_TRUE(device->ReadTexture(t.get(), 0, 0, gpu));
        EXPECT_EQ(gpu, want);

        ASSERT_EQ(t->LockRect(0, 0, r, LOCK_READONLY), GFX_OK);
        std::vector<uint8_t> seen;
        for (int y = 0; y < c.height; ++y) seen.insert(seen.end(), static_cast<uint8_t*>(r.bits) + y * r.pitch, static_cast<uint8_t*>(r.bits) + y * r.pitch + row);
        EXPECT_EQ(seen, want);
        // Refused: a locked level, a block too wide or too tall, a short pitch, no rows, no level.
        EXPECT_EQ(t->WriteRect(0, 0, c.width, c.height, rows.data(), c.pitch), GFX_ERR_INVALIDCALL);
        ASSERT_EQ(t->UnlockRect(0, 0), GFX_OK);
        EXPECT_EQ(t->WriteRect(0, 0, c.width + 1, c.height, rows.data(), c.pitch + bpp), GFX_ERR_INVALIDCALL);
        EXPECT_EQ(t->WriteRect(0, 0, c.width, c.height + 1, rows.data(), c.pitch), GFX_ERR_INVALIDCALL);
        EXPECT_EQ(t->WriteRect(0, 0, c.width, c.height, rows.data(), row - bpp), GFX_ERR_INVALIDCALL);
        EXPECT_EQ(t->WriteRect(0, 0, c.width, c.height, nullptr, c.pitch), GFX_ERR_INVALIDCALL);
        EXPECT_EQ(t->WriteRect(1, 0, 1, 1, rows.data(), c.pitch), GFX_ERR_INVALIDCALL);

        // A lock that changes row 1 keeps the written rows around it.
        ASSERT_EQ(t->LockRect(0, 0, r, 0), GFX_OK);
        std::memset(static_cast<uint8_t*>(r.bits) + r.pitch, 0xEE, size_t(row));
        ASSERT_EQ(t->UnlockRect(0, 0), GFX_OK);
        std::fill(want.begin() + row, want.begin() + 2 * row, uint8_t(0xEE));
        ASSERT_TRUE(device->ReadTexture(t.get(), 0, 0, gpu));
        EXPECT_EQ(gpu, want);

        // A 2x2 block replaces its corner only, and the next lock sees the whole level as it is.
        const std::vector<uint8_t> corner(size_t(c.pitch) * 2, 0x5A);
        ASSERT_EQ(t->WriteRect(0, 0, 2, 2, corner.data(), c.pitch), GFX_OK);
        for (int y = 0; y < 2; ++y) std::fill(want.begin() + y * row, want.begin() + y * row + 2 * bpp, uint8_t(0x5A));
        ASSERT_TRUE(device->ReadTexture(t.get(), 0, 0, gpu));
        EXPECT_EQ(gpu, want);
        ASSERT_EQ(t->LockRect(0, 0, r, LOCK_READONLY), GFX_OK);
        seen.clear();
        for (int y = 0; y < c.height; ++y) seen.insert(seen.end(), static_cast<uint8_t*>(r.bits) + y * r.pitch, static_cast<uint8_t*>(r.bits) + y * r.pitch + row);
        EXPECT_EQ(seen, want);
        ASSERT_EQ(t->UnlockRect(0, 0), GFX_OK);
    }
    const uint8_t texel[4] = {};
    GfxTexturePtr depth = device->CreateTexture(4, 4, 1, USAGE_DEPTHSTENCIL, FMT_D24S8, POOL_DEFAULT, false);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->WriteRect(0, 0, 1, 1, texel, 4), GFX_ERR_INVALIDCALL);
}

} // namespace

namespace {

// A depth texture reads its depth through either lookup, a projected one at x / w and y / w: the
// device makes no comparison of its own, so the generated shadow lookups compare in the shader.
// The projected form is the generated shaders': the sampler handed to a function with a second
// sampler on its register, the lookup in a loop.
TEST_F(GLDeviceTest, ADepthTextureReadsItsDepthThroughEitherLookup)
{
    GfxTexturePtr depth = device->CreateTexture(16, 16, 1, USAGE_DEPTHSTENCIL, FMT_D24S8, POOL_DEFAULT, false);
    ASSERT_NE(depth, nullptr);
    GfxSurfacePtr colour = device->CreateRenderTarget(16, 16, FMT_A8R8G8B8, 0, 0);
    ASSERT_NE(colour, nullptr);
    ASSERT_EQ(device->SetRenderTarget(0, colour.get()), GFX_OK);
    GfxSurfacePtr depthSurface = depth->GetSurface(0, 0); // the device keeps no reference of its own
    ASSERT_NE(depthSurface, nullptr);
    ASSERT_EQ(device->SetDepthStencilSurface(depthSurface.get()), GFX_OK);
    ASSERT_EQ(device->Clear(CLEAR_ZBUFFER, 0, 0.25f, 0), GFX_OK);
    ASSERT_EQ(device->SetViewport({0, 0, 8, 16, 0, 1}), GFX_OK);
    ASSERT_EQ(device->Clear(CLEAR_ZBUFFER, 0, 0.75f, 0), GFX_OK); // the left half
    device->SetRenderTarget(0, device->GetBackBuffer().get());
    device->SetDepthStencilSurface(device->GetDepthStencilSurface().get());
    device->SetViewport({0, 0, 256, 256, 0, 1});

    const char* projected = "float4 Reference : register(c0);\n"
                            "sampler SAMPLER_shadow : register(s0);\n"
                            "sampler2D texSAMPLER_shadow : register(s0);\n"
                            "float Lookup(float4 p, sampler map, sampler2D tex)\n{\n"
                            "\tfloat4 offsets[2] = { {-0.01, 0, 0, 0}, {0.01, 0, 0, 0} };\n"
                            "\tfloat s = 0.0f;\n"
                            "\tfor (int i = 0; i < 2; i++)\n"
                            "\t\ts += tex2Dproj(map, p + offsets[i] * p.w).r;\n"
                            "\treturn s * 0.5f;\n}\n"
                            "float4 ps_main() : COLOR\n{\n"
                            "\treturn float4(Lookup(Reference, SAMPLER_shadow, texSAMPLER_shadow).rrr, 1);\n}\n";
    const char* plain = "float4 Reference : register(c0);\n"
                        "sampler2D Depth : register(s0);\n"
                        "float4 ps_main() : COLOR\n{\n"
                        "\treturn float4(tex2D(Depth, Reference.xy).rrr, 1);\n}\n";
    GfxShader* projective = qv_Shader_CompilePixel(projected, 0);
    ASSERT_NE(projective, nullptr);
    GfxShader* reads = qv_Shader_CompilePixel(plain, 0);
    ASSERT_NE(reads, nullptr);
    struct Case {
        GfxShader* shader;
        float reference[4];
        uint32_t want;
    } const cases[] = {
        {reads, {0.75f, 0.5f, 0, 1}, 0xFF404040},
        {reads, {0.25f, 0.5f, 0, 1}, 0xFFBFBFBF},
        {projective, {0.75f, 0.5f, 0.9f, 1}, 0xFF404040},
        {projective, {1.5f, 1.0f, 0.1f, 2}, 0xFF404040}, // x / w = 0.75; z plays no part
        {projective, {0.5f, 1.0f, 0.1f, 2}, 0xFFBFBFBF},
    };
    qv_StateCache_SetTexture(0, depth.get(), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.shader == reads ? "plain " : "projected ") << c.reference[0] << " / " << c.reference[3]);
        qv_SetPixelShaderConstants(0, c.reference, 1);
        qv_StateCache_SetPixelShader(c.shader);
        device->Clear(CLEAR_TARGET, 0xFF203040, 1.0f, 0);
        Quad(0, 0, 16, 16, 0xFFFFFFFF);
        const uint32_t got = ReadBack()[8 * 256 + 8];
        EXPECT_TRUE(Near(got, c.want)) << std::hex << got << " want " << c.want;
    }
    qv_StateCache_SetTexture(0, nullptr, false);
    qv_PixelShader_SetBuiltIn(32);
}

// A register declared as two samplers (the generated shadow lookups declare a map so) reads its
// own unit through either name; the second name once read unit 0.
TEST_F(GLDeviceTest, BothSamplersOfOneRegisterReadItsUnit)
{
    GfxTexturePtr other = SolidTexture(device, 0xFFFF0000), own = SolidTexture(device, 0xFF00FF00);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(own, nullptr);
    const char* text = "sampler First : register(s1);\n"
                       "sampler2D Second : register(s1);\n"
                       "float4 ps_main(float2 uv : TEXCOORD0) : COLOR\n{\n"
                       "\treturn tex2D(First, uv) * 0.5f + tex2D(Second, uv) * 0.5f;\n}\n";
    GfxShader* ps = qv_Shader_CompilePixel(text, 0);
    ASSERT_NE(ps, nullptr);
    qv_StateCache_SetTexture(0, other.get(), false);
    qv_StateCache_SetTexture(1, own.get(), false);
    qv_StateCache_SetPixelShader(ps);
    Quad(0, 0, 16, 16, 0xFFFFFFFF);
    const uint32_t got = ReadBack()[8 * 256 + 8];
    EXPECT_TRUE(Near(got, 0xFF00FF00)) << std::hex << got;
    qv_StateCache_SetTexture(0, nullptr, false);
    qv_StateCache_SetTexture(1, nullptr, false);
    qv_PixelShader_SetBuiltIn(32);
}

} // namespace
