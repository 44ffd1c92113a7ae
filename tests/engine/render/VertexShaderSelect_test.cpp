// Vertex-shader selection on the recording fake: the remembered entry, the table search, new
// entries with generated and compiled shaders, keys that give none, and the pre-transformed
// formats that take a built-in shader or only the fixed-function code.
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderGen.h"
#include "engine/render/VertexShaderTable.h"

#include <gtest/gtest.h>

using namespace QV;

namespace {

class VertexShaderSelectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_StateCache_Invalidate();
        qv_ShaderMaps_Clear();
        qv_VertexDeclarations_Clear();
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0x0C;
        qvRenderPassFlags = 0;
        qvVertexLights = {};
        requirements.words[1] = 1u << 28;
    }
    void TearDown() override
    {
        qv_VertexShaderTable_Release();
        qv_VertexDeclarations_Clear();
        qv_ShaderMaps_Clear();
        qvShaderFeatures = 0;
        qvRenderPassFlags = 0;
        qv_Gfx_SetDevice(nullptr);
    }
    int Select(int remembered, qvVertexFormat f) { return qv_VertexShader_Select(remembered, f, layout, sources, requirements, false); }

    FakeGfxDevice device;
    qvVertexFormat format = 0x4 | 1u << 7 | 1u << 13;
    qvLightLayout layout;
    qvTexCoordSources sources;
    qvShaderRequirements requirements;
};

TEST_F(VertexShaderSelectTest, EqualKeysShareAnEntryAndOneCompiledShader)
{
    const int compiles = qv_Shader_CompileCount();
    const int first = Select(0, format);
    ASSERT_GT(first, 0);
    const qvVertexShaderEntry* e = qv_VertexShaderTable_Entry(first);
    ASSERT_NE(e->shader, nullptr);
    EXPECT_NE(e->declaration, 0);
    EXPECT_EQ(device.vertexShader, e->shader);
    EXPECT_EQ(qv_Shader_CompileCount(), compiles + 1);

    EXPECT_EQ(Select(first, format), first); // remembered
    EXPECT_EQ(Select(0, format), first);     // searched
    EXPECT_EQ(Select(77, format), first);    // a stale index is searched past
    EXPECT_EQ(qv_VertexShaderTable_Count(), 2u);
    EXPECT_EQ(qv_Shader_CompileCount(), compiles + 1);
}

// A depth pass differs from its remembered entry only in the pass flags: it gets its own entry
// and shader, and the first key still finds the first entry.
TEST_F(VertexShaderSelectTest, AKeyDifferingOnlyInPassFlagsGetsItsOwnEntry)
{
    const int colour = Select(0, format);
    qvRenderPassFlags = 0x80;
    const int depth = Select(colour, format);
    ASSERT_GT(depth, 0);
    EXPECT_NE(depth, colour);
    EXPECT_NE(qv_VertexShaderTable_Entry(depth)->shader, qv_VertexShaderTable_Entry(colour)->shader);
    EXPECT_EQ(device.vertexShader, qv_VertexShaderTable_Entry(depth)->shader);
    qvRenderPassFlags = 0;
    EXPECT_EQ(Select(depth, format), colour);
    EXPECT_EQ(device.vertexShader, qv_VertexShaderTable_Entry(colour)->shader);
    qvShaderFeatures = 0x0D;
    EXPECT_EQ(qv_VertexShader_Create(format, layout, sources, requirements), 3);
}

TEST_F(VertexShaderSelectTest, ARefusedKeyKeepsAnEntryWithoutAShader)
{
    const int before = Select(0, format);
    const qvVertexFormat skinned = format | 2u << 4;
    sources.bytes[0] = 0x08; // a material matrix over the bones' registers
    qvShaderFeatures |= 1u << 5;
    EXPECT_EQ(Select(0, skinned), 0);
    ASSERT_EQ(qv_VertexShaderTable_Count(), 3u);
    EXPECT_EQ(qv_VertexShaderTable_Entry(2)->shader, nullptr);
    // Later draws find the entry and bind nothing new.
    EXPECT_EQ(Select(0, skinned), 2);
    EXPECT_EQ(qv_VertexShaderTable_Count(), 3u);
    EXPECT_EQ(device.vertexShader, qv_VertexShaderTable_Entry(before)->shader);
}

TEST_F(VertexShaderSelectTest, PreTransformedFormatsUseTheBuiltInShaders)
{
    const struct {
        qvVertexFormat format;
        bool translated;
        int expected;
    } cases[] = {
        {0x1 | 1u << 11, false, -1},           // colours, no sets
        {0x1 | 1u << 11 | 1u << 13, true, -1}, // colours, one set, translated
        {0x1 | 1u << 13, false, -1},           // one set, constant colour
        {0x1 | 1u << 11 | 3u << 13, false, 0}, // colours and three sets: the code alone
    };
    for (const auto& c : cases) {
        device.ClearLog();
        qv_StateCache_Invalidate();
        device.SetVertexShader(nullptr);
        EXPECT_EQ(qv_VertexShader_Select(0, c.format, layout, sources, requirements, c.translated), c.expected) << std::hex << c.format;
        bool fvf = false;
        for (const qvFakeCall& call : device.log()) fvf |= call.kind == qvGfxCall::fvf;
        EXPECT_TRUE(fvf);
        EXPECT_EQ(device.vertexShader != nullptr, c.expected == -1);
    }
    EXPECT_EQ(qv_VertexShaderTable_Count(), 1u);
}

} // namespace
