// Model group drawing on the recording fake, mostly with a test's geometry callback standing for
// the group's runs: cull modes, the pass loop, the lump colour and material override, the depth
// and shadow-map variants with their vertex-shader keys, the effect-material path, and the group's
// own runs drawn and counted.
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GroupDraw.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace QV;

namespace {

// Log of what the geometry callback was asked to draw, one entry in each vector per call. The
// vectors grow across draws, so a test clears the ones it is about to compare; device has to be
// set before the first callback, which reads through it.
struct Geometry {
    std::vector<int> passes;
    std::vector<qvGroupPart> parts;
    FakeGfxDevice* device = nullptr;
    std::vector<uint32_t> cullModes;
};

// Stands in for the group's runs. The cull mode is sampled here, at the moment of the draw,
// because the fake keeps just the latest value of a render state and a later change would hide the
// one this draw ran with.
bool Draw(void* data, int pass, qvGroupPart part)
{
    auto* g = static_cast<Geometry*>(data);
    g->passes.push_back(pass);
    g->parts.push_back(part);
    g->cullModes.push_back(g->device->renderStates[RS_CULLMODE]);
    return true;
}

// Fixture with a one-texture material, a group using it and a context whose draw goes to the
// callback above. The device is new for each test, while the state cache, shader maps, vertex
// shader table and feature bits are global and have to be reset around it.
class GroupDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        // The device goes in before the caches are invalidated and the built-in shaders made, so
        // that nothing from an earlier test's device carries over to this one.
        qv_Gfx_SetDevice(&device);
        qv_StateCache_Invalidate();
        qv_ShaderMaps_Clear();
        qv_PixelShader_CreateBuiltIns();
        qv_VertexDeclarations_Clear();
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0;
        image = qv_Image_NewRecord("group_image");
        image->texture = device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
        geometry.device = &device;
        material = new Material("Group", image);
        group.material = material;
        group.vertexFormat = material->vertexFormat;
        context.draw = Draw;
        context.drawData = &geometry;
    }
    void TearDown() override
    {
        // Everything made with the device is given back while it is still installed; the global
        // pointer is cleared last, before the fixture's members, the device among them, are
        // destroyed.
        qv_Material_Release(material);
        qv_Image_Release(image);
        qv_VertexShaderTable_Release();
        qv_ShaderMaps_Clear();
        qvShaderFeatures = 0;
        qv_Effect_Shutdown();
        qv_Gfx_SetDevice(nullptr);
    }
    FakeGfxDevice device;
    qvImage* image = nullptr;
    Material* material = nullptr;
    Geometry geometry;
    // Declared after the device and so destroyed before it, which matters when a test leaves index
    // buffers of that device in the group's runs.
    qvModelGroup group;
    qvDrawContext context;
};

TEST_F(GroupDrawTest, CullModesFollowMirroringAndBothFaces)
{
    // The draw's own mirrored bit (-1: none) stands over the group's.
    const struct {
        // Group bit 0x2 turns CCW into CW. Draw flag 0x1 or context flag 0x40 gives CULL_NONE
        // whatever the mirroring. In the sixth row the group's 0x2 alone would give CW, as in the
        // second, but the draw's own 0 brings back CCW.
        uint32_t groupFlags, contextFlags, drawFlags;
        int8_t drawMirrored;
        uint32_t cull;
    } cases[] = {
        {0, 0, 0, -1, CULL_CCW},
        {0x2, 0, 0, -1, CULL_CW},
        {0x2, 0, 0x1, -1, CULL_NONE},
        {0, 0x40, 0, -1, CULL_NONE},
        {0x2, 0x40, 0, -1, CULL_NONE},
        {0x2, 0, 0, 0, CULL_CCW},
        {0, 0, 0, 1, CULL_CW},
        {0, 0x40, 0, 1, CULL_NONE},
    };
    for (const auto& c : cases) {
        geometry.cullModes.clear();
        group.groupFlags = uint8_t(c.groupFlags);
        context.flags = c.contextFlags;
        // The context is shared by all the rows, so each one writes the field, -1 included;
        // otherwise the previous row's choice would stay in force.
        context.record.mirrored = c.drawMirrored;
        ASSERT_TRUE(qv_Model_DrawGroup(context, group, c.drawFlags));
        ASSERT_EQ(geometry.cullModes.size(), 1u);
        EXPECT_EQ(geometry.cullModes[0], c.cull) << c.groupFlags << " " << c.contextFlags << " " << c.drawFlags << " " << int(c.drawMirrored);
        // The depth-type draws cull the same way.
        geometry.cullModes.clear();
        // The depth call takes the group before the context, the reverse of qv_Model_DrawGroup.
        ASSERT_TRUE(qv_Model_DrawGroupDepth(group, context, c.drawFlags));
        ASSERT_EQ(geometry.cullModes.size(), 1u);
        EXPECT_EQ(geometry.cullModes[0], c.cull);
    }
}

TEST_F(GroupDrawTest, ThePassLoopDrawsEachDrawablePassAndTheOverrideReplacesTheMaterial)
{
    Material* twoPass = new Material("TwoPass");
    qv_Material_SetTextureSlotCount(twoPass, 2);
    qv_MaterialSlot_SetImage(twoPass->textureSlots[0], image);
    qv_MaterialSlot_SetImage(twoPass->textureSlots[1], image);
    twoPass->textureSlots[1].blendMode = QV_BLEND_MODE_ADDITIVE;
    // The pass count is derived from the slots: with an additive second slot the rebuilt material
    // has two passes, and the checks below tell it from the fixture's one-pass material by that.
    qv_Material_Rebuild(twoPass, QV_MATERIAL_REBUILD_ALL);
    ASSERT_EQ(twoPass->passCount, 2u);
    group.materialOverride = twoPass;
    // Bit 0x2 makes the override count. With the flags at 0 further down, the pointer is still set
    // but the group's own material draws, giving pass 0 alone.
    group.overrideFlags = 0x2;
    // The group keeps a pointer to the colour, not a copy, so the array must outlive the draws.
    // Green is the component compared: 0.25 here against 0.125 for the draw's own colour.
    const float colour[4] = {0.5f, 0.25f, 1, 1};
    group.colour = colour;
    context.flags = 0x1;
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0));
    EXPECT_EQ(geometry.passes, (std::vector<int>{0, 1}));
    EXPECT_FLOAT_EQ(qv_Material_DrawState().objectColour[1], 0.25f);
    group.overrideFlags = 0;
    geometry.passes.clear();
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0));
    EXPECT_EQ(geometry.passes, (std::vector<int>{0}));

    // A draw's own material and colour stand over the group's (its override included), and the
    // group record is left as it was.
    const float drawColour[4] = {0.75f, 0.125f, 0, 1};
    // The group's override is now the one-pass material, so passes 0 and 1 can come only from the
    // material in the draw record.
    group.overrideFlags = 0x2;
    group.materialOverride = material;
    context.record.material = twoPass;
    context.record.colour = drawColour;
    geometry.passes.clear();
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0));
    EXPECT_EQ(geometry.passes, (std::vector<int>{0, 1}));
    EXPECT_FLOAT_EQ(qv_Material_DrawState().objectColour[1], 0.125f);
    EXPECT_EQ(group.materialOverride, material);
    EXPECT_EQ(group.colour, colour);
    // The context still points at this material, so the release has to follow the last draw.
    qv_Material_Release(twoPass);
}

TEST_F(GroupDrawTest, ShadowMapKeysDifferWithHardwareShadowMaps)
{
    ASSERT_TRUE(qv_Model_DrawGroupShadowMap(group, context, 0, true));
    EXPECT_EQ(device.pixelShader, qv_PixelShader_BuiltIn(44));
    ASSERT_EQ(group.vertexShaderIndices.size(), 1u);
    // The table index is saved, not its position: the group's list is kept sorted, so adding the
    // second key may move the first.
    const int hardware = group.vertexShaderIndices[0];
    ASSERT_TRUE(qv_Model_DrawGroupShadowMap(group, context, 0, false));
    EXPECT_EQ(device.pixelShader, qv_PixelShader_BuiltIn(36));
    ASSERT_EQ(group.vertexShaderIndices.size(), 2u);
    EXPECT_TRUE(std::is_sorted(group.vertexShaderIndices.begin(), group.vertexShaderIndices.end()));
    EXPECT_EQ(qv_VertexShaderTable_Entry(hardware)->requirements.words[1], 0u);
    ASSERT_TRUE(qv_Model_DrawGroupShadowMap(group, context, 0, true)); // found in the group's own list
    EXPECT_EQ(group.vertexShaderIndices.size(), 2u);
    // Reusing a key must also bind its shader again, since the draw in between bound the other
    // variant's.
    EXPECT_EQ(device.vertexShader, qv_VertexShaderTable_Entry(hardware)->shader);
    group.material = nullptr; // without a material's first pass the depth variant's own states stand
    // Draw flag 0x2 asks for the skinned variant, a key not seen before, so the group's list grows
    // from two to three.
    ASSERT_TRUE(qv_Model_DrawGroupDepth(group, context, 0x2));
    group.material = material;
    EXPECT_EQ(group.vertexShaderIndices.size(), 3u);
    EXPECT_NE(qvShaderFeatures & 0x20, 0); // skinned
    EXPECT_EQ(device.renderStates[RS_ZFUNC], uint32_t(CMP_LESS));
}

TEST_F(GroupDrawTest, AnEffectMaterialTakesTheGroup)
{
    // The process id in the name keeps test programs running at the same time from writing each
    // other's file.
    const std::string path = (std::filesystem::temp_directory_path() / ("group_fx" + std::to_string(getpid()) + ".fx")).string();
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete when the bind below reads it.
    std::ofstream(path) << R"(<Effect><Source><![CDATA[
float4 vs_main(float4 p : POSITION) : POSITION { return p; }
float4 ps_main() : COLOR { return 1; }
]]></Source><Technique Name="PC_DX9"><Pass Name="a" VertexShader="vs_main" PixelShader="ps_main"/><Pass Name="b" VertexShader="vs_main" PixelShader="ps_main"/></Technique></Effect>)";
    qvEffectMaterial effect;
    effect.fileName = path;
    ASSERT_TRUE(qv_Effect_Bind(&effect));
    context.effect = &effect;
    // Without the shared-parameter block the effect does not draw and the material does.
    using P = qvGroupPart;
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0));
    EXPECT_EQ(geometry.passes, (std::vector<int>{0}));
    EXPECT_EQ(geometry.parts, (std::vector<P>{P::whole})); // a material pass asks for both runs
    qv_Effect_CreateSharedParameters();
    geometry.passes.clear();
    geometry.parts.clear();
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0));
    EXPECT_EQ(geometry.passes, (std::vector<int>{0, 0, 1, 1})); // strips and lists of both passes
    EXPECT_EQ(geometry.parts, (std::vector<P>{P::strip, P::list, P::strip, P::list}));
    // Each console switch skips its own part.
    const struct {
        bool noStrips, noLists;
        std::vector<int> passes;
        std::vector<P> parts;
    } skips[] = {{true, false, {0, 1}, {P::list, P::list}}, {false, true, {0, 1}, {P::strip, P::strip}}};
    for (const auto& k : skips) {
        // The switches are global and outlast the fixture; they are put back after the loop, or
        // later tests would lose strips or lists.
        qv_Model_SetDebugSkips(k.noStrips, k.noLists);
        geometry.passes.clear();
        geometry.parts.clear();
        qv_Model_DrawGroup(context, group, 0);
        EXPECT_EQ(geometry.passes, k.passes) << k.noStrips << k.noLists;
        EXPECT_EQ(geometry.parts, k.parts) << k.noStrips << k.noLists;
    }
    qv_Model_SetDebugSkips(false, false);
    // The depth and shadow-map draws ask for the whole group too.
    geometry.parts.clear();
    // The effect is still set here, yet each of these draws makes a single request for both runs
    // instead of one for strips and one for lists.
    ASSERT_TRUE(qv_Model_DrawGroupDepth(group, context, 0));
    ASSERT_TRUE(qv_Model_DrawGroupShadowMap(group, context, 0, false));
    EXPECT_EQ(geometry.parts, (std::vector<P>{P::whole, P::whole}));
    std::filesystem::remove(path);
}

// Without a geometry draw of the context the group's own runs are drawn and counted in the frame
// statistics: through the material's pass, and through each pass of an effect, strips then lists.
// A level-of-detail choice narrows the list run before the passes, from the world matrix.
TEST_F(GroupDrawTest, TheGroupsOwnRunsAreDrawnAndCounted)
{
    qvModelData prep;
    // Room for 64 vertices of 32 bytes, the stride set on the group below.
    prep.vb = device.CreateVertexBuffer(64 * 32, 0, POOL_MANAGED);
    group.prep = &prep;
    group.vertexStride = 32;
    // Six 16-bit indices take 12 bytes and make a strip of 6 - 2 = 4 triangles. The list's 12
    // indices take 24 bytes and make 12 / 3 = 4 triangles over 9 vertices. Hence the 4 + 4
    // primitives and 6 + 9 vertices expected below.
    group.tri_strip = {6, 6, 0, 0, {}, device.CreateIndexBuffer(12, 0, FMT_INDEX16, POOL_MANAGED)};
    group.tri_list = {12, 9, 6, 0, {}, device.CreateIndexBuffer(24, 0, FMT_INDEX16, POOL_MANAGED)};
    context.draw = nullptr;
    qvDeviceResources& stats = qv_DeviceResources();
    // The fake's count runs on from the start of the test, so draws are measured as a difference
    // from a saved value.
    auto draws = [&] { return device.calls()[qvGfxCall::draw]; };

    stats.primitivesDrawn = stats.verticesDrawn = 0;
    uint64_t before = draws();
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0));
    EXPECT_EQ(draws() - before, 2u);
    EXPECT_EQ(stats.primitivesDrawn, 4 + 4);
    EXPECT_EQ(stats.verticesDrawn, 6 + 9);

    // Static, so that the lambda can write to it without a capture.
    static qvM34 seenWorld;
    group.range.choose = [](void*, const qvModelGroup&, const qvM34& world, int32_t* start, int32_t* count) {
        seenWorld = world;
        *start = 3, *count = 6;
    };
    qvM34 world = qv_M34_Identity();
    world.P = {0, 2, 0};
    context.worldMatrix = &world;
    stats.primitivesDrawn = 0;
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0));
    // The strip keeps its 4 triangles; the chosen 6 indices of the list make 2. The list is drawn
    // after the strip, so the last indexed draw is the list's and starts at index 3.
    EXPECT_EQ(stats.primitivesDrawn, 4 + 2);
    EXPECT_EQ(seenWorld.P.y, 2);
    EXPECT_EQ(device.lastIndexed.startIndex, 3u);
    // Without the choice the list is back to its full 12 indices for the effect counts: two passes
    // of two runs make 4 draws and 2 * (4 + 4) primitives.
    group.range = {};

    const std::string path = (std::filesystem::temp_directory_path() / ("group_runs" + std::to_string(getpid()) + ".fx")).string();
    std::ofstream(path) << R"(<Effect><Source><![CDATA[
float4 vs_main(float4 p : POSITION) : POSITION { return p; }
float4 ps_main() : COLOR { return 1; }
]]></Source><Technique Name="PC_DX9"><Pass Name="a" VertexShader="vs_main" PixelShader="ps_main"/><Pass Name="b" VertexShader="vs_main" PixelShader="ps_main"/></Technique></Effect>)";
    qvEffectMaterial effect;
    effect.fileName = path;
    ASSERT_TRUE(qv_Effect_Bind(&effect));
    qv_Effect_CreateSharedParameters();
    context.effect = &effect;
    stats.primitivesDrawn = stats.verticesDrawn = 0;
    before = draws();
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0));
    EXPECT_EQ(draws() - before, 4u);
    EXPECT_EQ(stats.primitivesDrawn, 2 * (4 + 4));
    qv_Model_SetDebugSkips(false, true);
    stats.primitivesDrawn = 0;
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0));
    EXPECT_EQ(stats.primitivesDrawn, 2 * 4);
    qv_Model_SetDebugSkips(false, false);
    prep.vb.reset(); // no vertex data: the effect does not take the group, nor does anything draw
    EXPECT_FALSE(qv_Model_DrawGroup(context, group, 0));
    // The effect and the model data are locals, while the context and group belong to the fixture
    // and outlive them, so these pointers are dropped here.
    context.effect = nullptr;
    group.prep = nullptr;
    std::filesystem::remove(path);
}

TEST_F(GroupDrawTest, TexturedDynamicDraw)
{
    qv_DynamicVB_InitPool();
    // Four vertices are what a line strip of three lines needs. Nothing is written to them, as the
    // test looks only at draw counts and states.
    qvDynamicVB* vb = qv_DynamicVB_Alloc(0x2804, 4);
    ASSERT_NE(vb, nullptr);
    qv_DynamicVB_Unlock(vb);
    const uint64_t draws = device.calls()[qvGfxCall::draw];
    qv_Render_DrawDynamicTextured(vb, PT_LINESTRIP, 3, image->texture.get(), 0x2 | 0x8, false, true);
    // One call makes two draws with these flags, so the states checked below are those left after
    // the second.
    EXPECT_EQ(device.calls()[qvGfxCall::draw], draws + 2);
    EXPECT_EQ(device.renderStates[RS_CULLMODE], uint32_t(CULL_CCW));
    EXPECT_EQ(device.renderStates[RS_ALPHAFUNC], uint32_t(CMP_GREATER));
    EXPECT_EQ(device.renderStates[RS_ALPHAREF], 1u);
    EXPECT_EQ(device.renderStates[RS_ZWRITEENABLE], 0u);
    // Of the masked bits, 0x1 and 0x4 must be set and 0x2, 0x8 and 0x2000 clear.
    EXPECT_EQ(qvShaderFeatures & 0x200F, 0x5);
    EXPECT_NE(device.vertexShader, nullptr);
    EXPECT_EQ(qv_StateCache_GetTexture(0), image->texture.get());
    // The pool is released while the device is still installed, before TearDown takes it away.
    qv_DynamicVB_ReleasePool();
}

TEST_F(GroupDrawTest, TheClipPlaneReachesTheGeneratedShadersRegister)
{
    const float plane[4] = {0, 1, 0, -2};
    qv_Display_SetClipPlane(plane);
    EXPECT_EQ(device.renderStates[RS_CLIPPLANEENABLE], 1u);
    // The plane arrives in register 24 unchanged, so exact comparison holds.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(device.vsConstants[24][i], plane[i]);
}

TEST_F(GroupDrawTest, FlatColourSetUp)
{
    // The packed colour is alpha, red, green, blue from the top byte down, and the register takes
    // it as red, green, blue, alpha: 0xFF becomes 1.0 in component 0, 0x40 about 0.251 in
    // component 1 and 0x80 about 0.502 in component 3.
    qv_Render_SetupFlatColour(0x80FF4000);
    EXPECT_FLOAT_EQ(device.vsConstants[21][0], 1.0f);
    EXPECT_FLOAT_EQ(device.vsConstants[21][1], 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(device.vsConstants[21][3], 0x80 / 255.0f);
    // Bits 0x2 and 0x8 are set; 0x20, the skinned bit, is in the mask to show that it stays clear.
    EXPECT_EQ(qvShaderFeatures & 0x2F, 0x0A);
    EXPECT_EQ(device.renderStates[RS_CULLMODE], uint32_t(CULL_NONE));
    EXPECT_NE(device.vertexShader, nullptr);
}

} // namespace
