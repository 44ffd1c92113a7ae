// The shader-program language on the OpenGL device under Xvfb and llvmpipe: the display's hook
// builds it once, and a clump's text compiles, links and computes what its graph says.
#include "engine/render/Display.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/scene/GPUProgram.h"

#include <cstring>

using namespace QV;

namespace {

// One corner of the test quad. The fields must stay in this order and without gaps, because the
// array is copied byte for byte into a vertex buffer: 12 bytes of position, 4 of colour and 8 of
// texture coordinates make 24 bytes a vertex.
struct V {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

TEST(GPUProgramGL, TheHookBuildsTheLanguageOnceAndAClumpDrawsItsSums)
{
    qvtest::GLContext* ctx = &qvtest::GLContext::Get();
    ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
    GLGfxDevice* device = ctx->device.get();
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    // The hook has to be in place before the device is handed over, since the language is expected
    // to exist as soon as the first qv_Display_UseDevice returns.
    qv_GPUProgram_InstallLanguageHook();
    qvPresentParams params;
    params.width = params.height = 256;
    ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
    IGPUProgramLanguage* language = IGPUProgramLanguage::Instance();
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->SpecialOpCount(), 12u);
    IGPUProgramOperation* add = language->SpecialOp("*add*");
    ASSERT_EQ(qv_Display_UseDevice(device, params), 0); // a reset keeps the language and its operations
    EXPECT_EQ(IGPUProgramLanguage::Instance(), language);
    EXPECT_EQ(language->SpecialOp("*add*"), add);

    // tint(base, amount): sum = base + amount, scaled = base * amount.
    GPUProgramClump clump(language->Library());
    clump.name = "tint";
    clump.clumpId = 7;
    clump.comment = "Sample clump.";
    // The clump takes the socket over; the returned plain pointer serves as a connection source
    // further down.
    auto in = [&](const char* name) {
        return clump.AddInput(std::make_unique<GPUProgramLinkSocket>(&clump, "FLOAT 3", name, false, false));
    };
    GPUProgramLinkSocket* base = in("base");
    GPUProgramLinkSocket* amount = in("amount");
    for (const char* out : {"sum", "scaled"})
        clump.AddOutput(std::make_unique<GPUProgramLinkSocket>(&clump, "FLOAT 3", out, false, false));
    const char* keys[] = {"*add*", "*mul*"};
    // The index ties an operation to an output: 0 sends the addition to "sum", 1 sends the product
    // to "scaled". Both instances carry the number 0.
    for (int i = 0; i < 2; ++i) {
        GPUProgramOpInstance* instance = clump.AddInstance(language->SpecialOp(keys[i]), 0);
        for (auto [socket, into] : {std::pair{base, "lhs"}, std::pair{amount, "rhs"}}) {
            auto c = std::make_unique<GPUProgramConnection>();
            c->source = socket;
            c->destination = instance->operation->FindInput(into);
            c->clump = &clump;
            instance->AddConnection(std::move(c));
        }
        auto c = std::make_unique<GPUProgramConnection>();
        c->source = instance->operation->FindOutput("result");
        c->sourceInstance = instance;
        c->destination = clump.outputs[size_t(i)];
        c->clump = &clump;
        clump.AddOutputConnection(std::move(c));
    }
    std::string text;
    ASSERT_TRUE(language->WriteClump(clump, text));
    // The entry point goes after the generated text because HLSL wants a function declared before
    // it is called. It relies on the generated names: op_ plus clump name and id, and the outputs
    // as structure members.
    text += "float4 ps_main(float2 uv : TEXCOORD0) : COLOR\n{\n"
            "\top_tint_7_resultStruct r = op_tint_7(float3(0.25, 0.5, 0.125), float3(0.25, 0.25, 0.5));\n"
            "\treturn float4(r.sum * 0.5 + r.scaled, 1.0);\n}\n";
    GfxShader* ps = qv_Shader_CompilePixel(text.c_str(), 0x434C554D50ull);
    ASSERT_NE(ps, nullptr) << text;

    // With blending, alpha test and culling off, the pixel read back is the shader's own result,
    // whichever way the strip winds.
    qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, 0);
    qv_StateCache_SetRenderState(RS_ALPHATESTENABLE, 0);
    qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
    qv_Display_BeginScene();
    // The clear colour is far from the expected result, so a draw that covers nothing fails the
    // red, green and blue checks below.
    device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFFFF00FF, 1.0f, 0);
    const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
    // The corners sit half a pixel outside the whole numbers 0 to 255, so these fall inside the
    // quad and the sampled pixel is well away from an edge.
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
    device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
    ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), GFX_OK);
    qv_Display_EndScene();

    GfxSurfacePtr bb = device->GetBackBuffer();
    GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
    ASSERT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
    qvLockedRect r;
    ASSERT_EQ(copy->LockRect(r, LOCK_READONLY), GFX_OK);
    uint32_t p;
    // Picks row 128, column 128, at four bytes a pixel. Rows are stepped by the locked pitch,
    // which may be wider than 256 * 4.
    std::memcpy(&p, static_cast<uint8_t*>(r.bits) + 128 * r.pitch + 128 * 4, 4);
    copy->UnlockRect();
    // (0.5, 0.75, 0.625) / 2 + (0.0625, 0.125, 0.0625) = (0.3125, 0.5, 0.375)
    EXPECT_NEAR(int(p >> 16 & 0xFF), 80, 2);
    // Half of 255 is 127.5, and the other channels come to 79.7 and 95.6; the margin of 2 absorbs
    // rounding.
    EXPECT_NEAR(int(p >> 8 & 0xFF), 128, 2);
    EXPECT_NEAR(int(p & 0xFF), 96, 2);

    qv_Render_ReleaseTargets();
    qv_Render_TakeBackBufferReferences();
    // The hook is cleared before the language is destroyed, and the singleton must then be null,
    // the state OneLanguageAtATimeThroughTheSingleton starts from.
    qv_Display_SetProgramLanguageHook(nullptr);
    qv_GPUProgram_DestroyLanguage();
    EXPECT_EQ(IGPUProgramLanguage::Instance(), nullptr);
}

} // namespace
