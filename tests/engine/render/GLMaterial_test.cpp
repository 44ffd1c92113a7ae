// Materials drawn on the OpenGL device under Xvfb and llvmpipe: a test's quad drawn through a
// model group's material passes, so generated vertex and pixel shaders compile, link and draw,
// compared with a reference picture as the render core's scene test is (PictureCheck.h).
// BRANNOC_UPDATE_REFERENCES=1 rewrites the reference.
#include "GLTestWindow.h"
#include "PictureCheck.h"
#include "engine/render/Display.h"
#include "engine/render/GroupDraw.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/system/Clock.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace QV;

namespace {

struct Quad {
    GfxDevice* device = nullptr;
    qvVertexFormat format = 0;
    float x0 = -1, y0 = -1, x1 = 1, y1 = 1, z = 0.5f;
    bool bindDeclaration = false;
};

// The scene code's per-pass draw: one quad in clip space with texture coordinates 0..1 in every
// set, packed as 1/256ths when the format packs them; the declaration is bound when no vertex
// shader selection did it (the effect path).
bool DrawQuad(void* data, int, qvGroupPart)
{
    auto* q = static_cast<Quad*>(data);
    const int stride = qv_VertexFormat_Stride(q->format);
    const bool packed = (q->format & QV_VF_PACKED_TEXCOORDS) != 0;
    const int sets = int(qv_VF_TexSets(q->format));
    qvDynamicVB* vb = qv_DynamicVB_Alloc(q->format, 4);
    if (!vb) return false;
    const float xs[4] = {q->x0, q->x1, q->x0, q->x1}, ys[4] = {q->y1, q->y1, q->y0, q->y0};
    const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        uint8_t* v = vb->write + i * stride;
        const float p[3] = {xs[i], ys[i], q->z};
        std::memcpy(v, p, 12);
        for (int set = 0; set < sets; ++set) {
            if (packed) {
                const int16_t t[2] = {int16_t(us[i] * 256), int16_t(vs[i] * 256)};
                std::memcpy(v + 12 + 4 * set, t, 4);
            } else {
                const float t[2] = {us[i], vs[i]};
                std::memcpy(v + 12 + 8 * set, t, 8);
            }
        }
    }
    qv_DynamicVB_Unlock(vb);
    if (q->bindDeclaration) qv_StateCache_SetDeclarationFor(q->format);
    q->device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(stride));
    return q->device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2) == GFX_OK;
}

// A quad facing the viewer with packed normals, for a lit Material2 pass; the draw also uploads
// the two lights into the registers the pass's program gives them (the lights' own code does this
// in the game).
struct LitQuad {
    GfxDevice* device = nullptr;
    Material* material = nullptr;
    const uint8_t* layout = nullptr;
};

bool DrawLitQuad(void* data, int pass, qvGroupPart)
{
    auto* q = static_cast<LitQuad*>(data);
    const qvProgramRecord* program = q->material->currentProgram[pass];
    if (!program) return false;
    qvShaderRequirements resolved;
    resolved.words[0] = uint32_t(program->registers[35]);
    resolved.words[1] = uint32_t(program->registers[36]);
    const qvPixelConstants pc = qv_PixelShader_AssignConstants(resolved, q->layout);

    // Light 0, a point light: colour (w the inverse range) and position.
    const float point[8] = {1.0f, 0.6f, 0.3f, 0.9f, -0.45f, 0.4f, -0.3f, 0};
    qv_SetPixelShaderConstants(pc.lightRegister[0], point, 2);
    // Light 1, a spot light: colour, position (w the cosine of half the outer angle), direction
    // (w the reciprocal of the inner and outer cosines' difference).
    const float spot[12] = {0.3f, 0.5f, 1.0f, 0.5f, 0.4f, -0.35f, -0.6f, 0.93f, 0, 0, 1, 1.0f / (0.99f - 0.93f)};
    qv_SetPixelShaderConstants(pc.lightRegister[1], spot, 3);
    const qvVertexFormat format = q->material->vertexFormat;
    const int stride = qv_VertexFormat_Stride(format);
    qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
    if (!vb) return false;
    const float xs[4] = {-0.9f, 0.9f, -0.9f, 0.9f}, ys[4] = {0.9f, 0.9f, -0.9f, -0.9f};
    for (int i = 0; i < 4; ++i) {
        uint8_t* v = vb->write + i * stride;
        const float p[3] = {xs[i], ys[i], 0.5f};
        std::memcpy(v, p, 12);
        const uint32_t normal = 0xFF808000; // (0, 0, -1) packed as (n + 1) / 2
        std::memcpy(v + 12, &normal, 4);
    }
    qv_DynamicVB_Unlock(vb);
    q->device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(stride));
    return q->device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2) == GFX_OK;
}

class ScriptedClock final : public ITimeSource {
public:
    int64_t Milliseconds() override { return 1000; }
    int64_t PreciseTicks() override { return 1000; }
    int64_t PreciseFrequency() override { return 1000; }
};

class GLMaterialTest : public ::testing::Test {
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
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0;
        qvRenderPassFlags = 0;
    }
    void TearDown() override
    {
        for (Material* m : materials) qv_Material_Release(m);
        for (qvImage* i : made) qv_Image_Release(i);
        qv_VertexShaderTable_Release();
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
    }
    qvImage* Checkerboard(const char* name, int size, int cell, uint8_t alpha)
    {
        qvImage* image = qv_Image_Create(name, size, size, QV_IMAGE_ARGB8888, 0, 0);
        made.push_back(image);
        image->flags2 |= QV_IMG2_SINGLE_LEVEL;
        qv_Image_ReleaseDeviceObjects(image);
        EXPECT_EQ(qv_Image_CreateDeviceObjects(image), 0);
        EXPECT_EQ(qv_LockImgMap(image, -1), 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const bool dark = ((x / cell) + (y / cell)) % 2 == 0;
                qv_Image_SetPixel(image, x, y, alpha, dark ? 40 : 230, dark ? 90 : 180, dark ? 160 : 40);
            }
        EXPECT_EQ(qv_Image_Unlock(image, -1), 0);
        return image;
    }
    std::vector<uint32_t> Pixels(qvImage* image)
    {
        std::vector<uint32_t> out(size_t(image->width) * size_t(image->height));
        EXPECT_EQ(qv_LockImgMap(image, -1, true), 0);
        for (int y = 0; y < image->height; ++y) std::memcpy(&out[size_t(y * image->width)], image->pixels + y * image->pitch, size_t(image->width) * 4);
        qv_Image_Unlock(image, -1);
        return out;
    }
    void Compare(qvImage* scene, const char* name)
    {
        const std::vector<uint32_t> got = Pixels(scene);
        const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/render/references/" + name + ".png";
        const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(qvtest::WritePng(reference, got, 256, 256, true));
            GTEST_SKIP() << "reference written: " << reference;
        }
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
        const qvtest::PictureResult result = qvtest::ComparePicture(got, want, 256, 256, {}, name);
        EXPECT_TRUE(result.passed) << result.message;
    }
    // Identity transforms and the scales the generated shaders read.
    void FrameConstants()
    {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        qv_SetVertexShaderConstants(12, identity, 4);
        qv_SetVertexShaderConstants(16, identity, 3);
        qv_SetVertexShaderConstants(9, identity, 3);
        const float util0[4] = {0, 0.5f, 2, 1}, util1[4] = {0, 0, 0, 1}, util2[4] = {1, 1.0f / 256, 1.0f / 256, 0};
        qv_SetVertexShaderConstants(0, util0, 1);
        qv_SetVertexShaderConstants(1, util1, 1);
        qv_SetVertexShaderConstants(2, util2, 1);
    }

    qvtest::GLContext* ctx = nullptr;
    GLGfxDevice* device = nullptr;
    std::vector<qvImage*> made;
    std::vector<Material*> materials;
};

// An opaque checkerboard material, then a half-transparent one blended over part of it.
TEST_F(GLMaterialTest, ABlendedMaterialOverAnOpaqueOne)
{
    qvImage* scene = qv_Image_Create("material_scene", 256, 256, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    made.push_back(scene);
    Material* opaque = new Material("GLOpaque", Checkerboard("gl_checker", 64, 8, 255));
    Material* blended = new Material("GLBlended", Checkerboard("gl_overlay", 64, 16, 255));
    materials = {opaque, blended};
    blended->textureSlots[0].opacity = 0.5f;
    qv_Material_Rebuild(blended, QV_MATERIAL_REBUILD_ALL);
    ASSERT_EQ(opaque->drawFlags & QV_MDF_BLENDED, 0u);
    ASSERT_NE(blended->drawFlags & QV_MDF_BLENDED, 0u);

    qv_Render_SetTargets(&scene, 1, nullptr);
    device->Clear(CLEAR_TARGET, 0xFF203040, 1.0f, 0);
    FrameConstants();
    Quad quad;
    quad.device = device;
    quad.format = opaque->vertexFormat;
    quad.x0 = -0.875f, quad.y0 = -0.875f, quad.x1 = 0.5f, quad.y1 = 0.5f;
    qvModelGroup group;
    group.material = opaque;
    group.vertexFormat = opaque->vertexFormat;
    qvDrawContext context;
    context.draw = DrawQuad;
    context.drawData = &quad;
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0x1));
    Quad over = quad;
    over.x0 = -0.25f, over.y0 = -0.25f, over.x1 = 0.875f, over.y1 = 0.875f;
    group.material = blended;
    context.drawData = &over;
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0x1));
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
    qv_Display_EndScene();
    Compare(scene, "material_blended");
}

// Two slots in one pass (the second modulates the first, doubled), the second scrolled by a
// quarter of its width after half a second of the scripted game clock.
TEST_F(GLMaterialTest, AModulatingSlotScrolledAtAScriptedTime)
{
    ScriptedClock clock;
    qv_Time_Reset();
    qv_Time_SetSource(&clock);
    qv_Time_SetFixedStep(0.25f);
    qv_Time_Start();
    qv_Time_FrameUpdate();
    qv_Time_FrameUpdate();
    ASSERT_FLOAT_EQ(qv_Time_Seconds(), 0.5f);

    qvImage* scene = qv_Image_Create("modulate_scene", 256, 256, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    made.push_back(scene);
    Material* m = new Material("GLModulate", Checkerboard("gl_base", 64, 8, 255));
    materials = {m};
    qv_Material_SetTextureSlotCount(m, 2);
    qv_MaterialSlot_SetImage(m->textureSlots[1], Checkerboard("gl_detail", 64, 32, 255));
    m->textureSlots[1].blendMode = QV_BLEND_MODE_MODULATEX2;
    m->textureSlots[1].slotFlags |= 0x10;
    m->textureSlots[1].scrollX = 0.5f;
    ASSERT_EQ(qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL), 0);
    ASSERT_EQ(m->passCount, 1u);

    qv_Render_SetTargets(&scene, 1, nullptr);
    device->Clear(CLEAR_TARGET, 0xFF203040, 1.0f, 0);
    FrameConstants();
    Quad quad;
    quad.device = device;
    quad.format = m->vertexFormat;
    quad.x0 = -0.75f, quad.y0 = -0.75f, quad.x1 = 0.75f, quad.y1 = 0.75f;
    qvModelGroup group;
    group.material = m;
    group.vertexFormat = m->vertexFormat;
    qvDrawContext context;
    context.draw = DrawQuad;
    context.drawData = &quad;
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0x1));
    qv_Display_EndScene();
    qv_Time_SetSource(nullptr);
    qv_Time_SetFixedStep(0);
    qv_Time_Reset();
    Compare(scene, "material_modulate_scroll");
}

// A Material2 pass lit per pixel by a point light and a spot light, with fog.
TEST_F(GLMaterialTest, AMaterial2PassLitPerPixelWithFog)
{
    qvImage* scene = qv_Image_Create("lit_scene", 256, 256, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    made.push_back(scene);
    Material* m = new Material();
    materials = {m};
    qv_Material_SetTextureSlotCount(m, 0);
    auto* pass = new Material2RenderingPass;
    pass->requirements.words[0] = 0x8000 | 0x80000 | 0x10000000 | 0x1; // per-pixel diffuse, diffuse colour, lighting-space normal, fog
    pass->requirements.words[1] = 0x800;
    pass->code = "\tli.Normal = GetLightingSpaceVertexNormal( In );\n\tli.DiffuseColour = float3( 0.9f, 0.85f, 0.8f );\n";
    m->passes[0] = pass;
    m->passCount = 1;
    m->version = 0x10002;
    ASSERT_EQ(qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL), 0);
    ASSERT_EQ(m->vertexFormat, QV_VF_POSITION | 0x280);

    qvLightLayout lights;
    lights.key[0] = 2, lights.key[1] = 1, lights.key[3] = 1; // a point light and a spot light
    qvRenderPassFlags = 0x20;                                // fog on
    qvMaterialDrawState& state = qv_Material_DrawState();
    const float fogColour[4] = {0.55f, 0.6f, 0.7f, 1}, fogValues[4] = {1.0f, 2.0f, 0, 0};
    std::memcpy(state.fogColour, fogColour, sizeof fogColour);
    std::memcpy(state.fogValues, fogValues, sizeof fogValues);

    qv_Render_SetTargets(&scene, 1, nullptr);
    device->Clear(CLEAR_TARGET, 0xFF101418, 1.0f, 0);
    FrameConstants();
    qv_SetVertexShaderConstants(25, fogValues, 1);
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
    LitQuad quad{device, m, lights.key};
    qvModelGroup group;
    group.material = m;
    group.vertexFormat = m->vertexFormat;
    qvDrawContext context;
    context.draw = DrawLitQuad;
    context.drawData = &quad;
    context.mode.lights = &lights;
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0x1));
    qv_Display_EndScene();
    qvRenderPassFlags = 0;
    Compare(scene, "material2_lit_fog");
}

// An effect material takes the group: its own shaders, a user tint and texture.
TEST_F(GLMaterialTest, AnEffectMaterial)
{
    const std::string path = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/render/references/material_effect.fx.xml";
    qvImage* scene = qv_Image_Create("effect_scene", 256, 256, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    made.push_back(scene);
    Checkerboard("gl_effect_texture", 64, 16, 255);
    qv_Effect_CreateSharedParameters();
    qvEffectMaterial effect;
    effect.fileName = path;
    qvEffectUserParameter tint;
    tint.name = "tint";
    tint.value = "1 0.5 0.5 1";
    qvEffectUserParameter texture;
    texture.name = "texDiffuse";
    texture.value = "gl_effect_texture";
    effect.parameters = {tint, texture};
    ASSERT_TRUE(qv_Effect_Bind(&effect));
    ASSERT_TRUE(qv_Effect_LoadParameters(&effect));

    qv_Render_SetTargets(&scene, 1, nullptr);
    device->Clear(CLEAR_TARGET, 0xFF203040, 1.0f, 0);
    // The effect names no sampler states, so its sampler keeps whatever the device had: the
    // tests of one process share the device, so the picture must not depend on which ran first.
    device->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
    device->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
    device->SetSamplerState(0, SAMP_MIPFILTER, TEXF_NONE);
    device->SetSamplerState(0, SAMP_ADDRESSU, TADDRESS_CLAMP);
    device->SetSamplerState(0, SAMP_ADDRESSV, TADDRESS_CLAMP);
    Quad quad;
    quad.device = device;
    quad.format = QV_VF_POSITION | 1u << 13;
    quad.bindDeclaration = true;
    quad.x0 = -0.75f, quad.y0 = -0.5f, quad.x1 = 0.75f, quad.y1 = 0.5f;
    qvModelGroup group;
    group.vertexFormat = quad.format;
    qvDrawContext context;
    context.draw = DrawQuad;
    context.drawData = &quad;
    context.effect = &effect;
    qv_Model_SetDebugSkips(false, true); // one draw a pass: the test's geometry has no list part
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0x1));
    qv_Model_SetDebugSkips(false, false);
    qv_Display_EndScene();
    qv_Effect_Release(&effect);
    qv_Effect_Shutdown();
    Compare(scene, "material_effect");
}

} // namespace
