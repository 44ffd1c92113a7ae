// Effect materials on the recording fake: techniques and their annotation, the standard
// parameter bits, user parameters into a parameter block, Begin and the passes with and without
// the shared-parameter block, bad effect files, and textures that are missing.
#include "engine/render/Effect.h"
#include "engine/render/EffectPool.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace QV;

namespace {

// The part that all the test effects share. The matrix starts at vertex register c4 and fills c4
// to c7, the tint is in pixel register c0 and the texture is on sampler s0. Parameters marked
// Shared take their values from the pool's block, the others from the material.
const char* const kSource = R"(<Source><![CDATA[
float4 tint : register(c0);
float4x4 matWorldViewProjection : register(c4);
sampler2D texDiffuse : register(s0);
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VOut vs_main(float4 p : POSITION, float2 uv : TEXCOORD0) { VOut o; o.pos = mul(p, matWorldViewProjection); o.uv = uv; return o; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(texDiffuse, uv) * tint; }
]]></Source>
<Parameter Name="tint" Type="float4" PixelRegister="c0"/>
<Parameter Name="matWorldViewProjection" Type="float4x4" VertexRegister="c4" Shared="true" Semantic="WorldViewProjection"/>
<Parameter Name="texDiffuse" Type="texture" Sampler="s0"/>
<Parameter Name="PassNum" Type="int" Shared="true"/>
)";

std::string EffectText(const char* techniques)
{
    return std::string("<Effect>") + kSource + techniques + "</Effect>";
}

// State 22 is set to 1 so that a test can see on the device that the pass applied its states.
const char* const kPass = R"(<Pass Name="p0" VertexShader="vs_main" PixelShader="ps_main"><State Name="22" Value="1"/></Pass>)";

qvEffectUserParameter User(const char* name, const char* value)
{
    qvEffectUserParameter p;
    p.name = name;
    p.value = value;
    return p;
}

// Puts a fake device in place and gives each test a folder for its effect files. The process id in
// the folder's name keeps test runs at the same time apart.
class EffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        // The device is new for each test, so states remembered from an earlier one must not be
        // taken as already set.
        qv_StateCache_Invalidate();
        folder = std::filesystem::temp_directory_path() / ("effects" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The shared block goes while the device is still installed; the device pointer is cleared
        // last, before the fixture's device is destroyed.
        qv_Effect_Shutdown();
        std::filesystem::remove_all(folder);
        qv_Gfx_SetDevice(nullptr);
    }
    std::string Write(const char* name, const std::string& text)
    {
        const std::string path = (folder / name).string();
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A null annotation leaves the element out altogether, which is not the same as a value of
    // false: without it the material keeps its flag.
    std::string Technique(const char* name, const char* annotation = nullptr)
    {
        std::string t = std::string("<Technique Name=\"") + name + "\">";
        if (annotation) t += std::string("<Annotation Name=\"NeedsTangentFrame\" Value=\"") + annotation + "\"/>";
        return t + kPass + "</Technique>";
    }

    FakeGfxDevice device;
    std::filesystem::path folder;
};

TEST_F(EffectTest, TechniquesDecideValidityAndTheTangentFrame)
{
    const struct {
        std::string techniques;
        // A depth technique alone is found but does not make the material valid. For the
        // annotation, "true" in either case sets the flag, and other values such as "yes" clear
        // it, so both starting values are tried.
        bool before, valid, depth, after;
    } cases[] = {
        {Technique("PC_DX9_DEPTH"), false, false, true, false},
        {Technique("PC_DX9"), true, true, false, true}, // no annotation: the flag stays
        {Technique("PC_DX9") + Technique("PC_DX9_DEPTH"), false, true, true, false},
        {Technique("PC_DX9", "true"), false, true, false, true},
        {Technique("PC_DX9", "TRUE"), false, true, false, true},
        {Technique("PC_DX9", "yes"), true, true, false, false},
        {Technique("PC_DX9", "False"), true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.techniques);
        qvEffectMaterial m;
        m.fileName = Write("t.fx", EffectText(c.techniques.c_str()));
        m.needsTangentFrame = c.before;
        EXPECT_EQ(qv_Effect_Bind(&m), c.valid);
        EXPECT_EQ(m.valid, c.valid);
        EXPECT_EQ(m.depthTechnique >= 0, c.depth);
        EXPECT_EQ(m.needsTangentFrame, c.after);
        if (c.valid) {
            // Bits 7 and 17 stand for the two shared parameters. The tint and the texture are
            // declared too but add no bit.
            EXPECT_EQ(m.standardParameters, 1u << 7 | 1u << 17); // matWorldViewProjection, PassNum
        }
    }
}

TEST_F(EffectTest, BadFilesGiveNoEffect)
{
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"malformed", "<Effect><Source>"},
        {"wrong root", "<Shader/>"},
        {"bad entry", EffectText(R"(<Technique Name="PC_DX9"><Pass VertexShader="no_such_entry"/></Technique>)")},
        {"bad type", R"(<Effect><Parameter Name="x" Type="float9"/></Effect>)"},
        {"bad state", EffectText(R"(<Technique Name="PC_DX9"><Pass><State Name="x" Value="1"/></Pass></Technique>)")},
    };
    // The cases fail at different stages: parsing, the root element, the shader entry point, a
    // parameter's type and a state name that is not a number. Each overwrites the same file and
    // binds a new material.
    for (const auto& c : cases) {
        qvEffectMaterial m;
        m.fileName = Write("bad.fx", c.text);
        EXPECT_FALSE(qv_Effect_Bind(&m)) << c.name;
        EXPECT_FALSE(m.valid);
    }
    qvEffectMaterial missing;
    missing.fileName = (folder / "none.fx").string();
    EXPECT_FALSE(qv_Effect_Bind(&missing));
}

TEST_F(EffectTest, UserParametersReachTheDeviceThroughTheBlock)
{
    qvImage* image = qv_Image_NewRecord("effect_diffuse");
    image->texture = device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
    qvEffectMaterial m;
    m.fileName = Write("e.fx", EffectText(Technique("PC_DX9").c_str()));
    // Commas and blanks both separate numbers, so this text gives four floats.
    m.parameters.push_back(User("tint", "0.5, 0.25 1 2"));
    m.parameters.push_back(User("texDiffuse", "effect_diffuse"));
    // A parameter that the effect does not declare is passed over, and the load still succeeds.
    m.parameters.push_back(User("notDeclared", "3"));
    ASSERT_TRUE(qv_Effect_Bind(&m));
    ASSERT_TRUE(qv_Effect_LoadParameters(&m));
    EXPECT_NE(m.block, 0);
    // One reference is the test's own and the other is held for the texture parameter.
    EXPECT_EQ(image->references, 2);
    EXPECT_EQ(m.parameters[0].buffer, (std::vector<float>{0.5f, 0.25f, 1.0f, 2.0f}));

    uint32_t passes = 99;
    EXPECT_FALSE(qv_EffectMaterial_Begin(&m, &passes)); // no shared-parameter block yet
    // A pass cannot start either, since Begin has failed.
    EXPECT_FALSE(qv_EffectMaterial_BeginPass(&m, 0));
    qv_Effect_CreateSharedParameters();
    float wvp[16] = {};
    // Each element holds its own index, which shows where it lands: element 0 in c4.x and element
    // 15 in c7.w, in order and not transposed.
    for (int i = 0; i < 16; ++i) wvp[i] = float(i);
    ASSERT_TRUE(qv_Effect_SetShared("matWorldViewProjection", wvp, 16));

    // Values set on the effect after the block are replaced by the block at Begin.
    const float other[4] = {9, 9, 9, 9};
    m.effect->SetValue(m.effect->FindParameter("tint"), other, 4);
    ASSERT_TRUE(qv_EffectMaterial_Begin(&m, &passes));
    EXPECT_EQ(passes, 1u);
    ASSERT_TRUE(qv_EffectMaterial_BeginPass(&m, 0));
    EXPECT_EQ(device.psConstants[0][0], 0.5f);
    EXPECT_EQ(device.psConstants[0][3], 2.0f);
    EXPECT_EQ(device.vsConstants[4][0], 0.0f);
    EXPECT_EQ(device.vsConstants[7][3], 15.0f);
    EXPECT_EQ(device.renderStates[22], 1u);
    EXPECT_NE(device.vertexShader, nullptr);
    EXPECT_NE(device.pixelShader, nullptr);
    EXPECT_EQ(qv_Effect_SharedValues("PassNum")[0], 0.0f);
    // The effect has one pass, so index 1 is refused. Pass 0 stays open after that, and EndPass
    // still succeeds.
    EXPECT_FALSE(qv_EffectMaterial_BeginPass(&m, 1));
    EXPECT_TRUE(qv_EffectMaterial_EndPass(&m));
    EXPECT_TRUE(qv_EffectMaterial_End(&m));

    m.effect->OnLostDevice();
    m.effect->OnResetDevice();
    EXPECT_EQ(m.effect->lostCalls + m.effect->resetCalls, 2);
    qv_Effect_Release(&m);
    EXPECT_EQ(m.effect, nullptr);
    EXPECT_FALSE(qv_EffectMaterial_Begin(&m, &passes));
    // The image is back to the test's own reference once the effect is released and the parameters
    // are cleared.
    m.parameters.clear();
    EXPECT_EQ(image->references, 1);
    qv_Image_Release(image);
}

TEST_F(EffectTest, WithoutUserParametersThereIsNoBlockAndBeginOnlyBegins)
{
    qv_Effect_CreateSharedParameters();
    qvEffectMaterial m;
    m.fileName = Write("plain.fx", EffectText(Technique("PC_DX9").c_str()));
    ASSERT_TRUE(qv_Effect_Bind(&m));
    ASSERT_TRUE(qv_Effect_LoadParameters(&m));
    // A block of 0 means none was made. Loading still succeeds, and Begin has no values to apply.
    EXPECT_EQ(m.block, 0);
    uint32_t passes = 0;
    EXPECT_TRUE(qv_EffectMaterial_Begin(&m, &passes));
    EXPECT_EQ(passes, 1u);
}

TEST_F(EffectTest, AMissingTextureInvalidatesAtTheNextLoad)
{
    qvEffectMaterial m;
    m.fileName = Write("tex.fx", EffectText(Technique("PC_DX9").c_str()));
    m.parameters.push_back(User("texDiffuse", "no_such_image"));
    // Binding does not look the image up, so the material is valid at first. The name is resolved
    // when the parameters are loaded, and a failure there clears the valid flag.
    ASSERT_TRUE(qv_Effect_Bind(&m));
    EXPECT_TRUE(m.valid);
    EXPECT_FALSE(qv_Effect_LoadParameters(&m));
    EXPECT_FALSE(m.valid);
}

} // namespace
