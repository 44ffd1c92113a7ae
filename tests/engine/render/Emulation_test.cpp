// Emulation passes on the recording fake: how slots group into passes and combiner operations,
// the blended decision, the coordinate-set reassignment, the blend, alpha-test and depth-write
// choices as device state records, the coordinate bytes, and the per-draw constants.
#include "engine/render/Emulation.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"

#include <gtest/gtest.h>

using namespace QV;

namespace {

// Runs material rebuilds and per-draw constant writes against a recording device and checks the
// passes, flags and state records that come out. The fixture installs the device, invalidates the
// state cache and makes two images; Make puts those images on the slots of a new material and
// rebuilds it, and Pass looks at a built pass as an emulation pass. Tests that must set slot
// fields before the rebuild build the material by hand. Materials belong to the test that made
// them and are released before the fixture releases the images.
class EmulationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        // The device is a member of the fixture and so new for each test, while the state cache
        // outlives it; without this, state remembered from the last test's device could be taken
        // as already set on this one.
        qv_StateCache_Invalidate();
        a = qv_Image_NewRecord("emu_a");
        b = qv_Image_NewRecord("emu_b");
    }
    void TearDown() override
    {
        qv_Image_Release(a);
        qv_Image_Release(b);
        // The feature word is global, so it goes back to 0 here and no value carries over into the
        // next test.
        qvShaderFeatures = 0;
        // The global device pointer is cleared before the fixture, which holds the device, is
        // destroyed.
        qv_Gfx_SetDevice(nullptr);
    }
    // A material of slots with these blend modes, an image on each.
    Material* Make(std::initializer_list<uint8_t> modes, uint32_t drawFlags = 0)
    {
        // The caller owns the result and gives it back through qv_Material_Release.
        Material* m = new Material("Emulated");
        qv_Material_SetTextureSlotCount(m, modes.size());
        size_t i = 0;
        for (uint8_t mode : modes) {
            m->textureSlots[i].blendMode = mode;
            // Even slots get a and odd slots b, so neighbouring slots differ: modes {0, 1, 1, 1}
            // give a, b, a, b.
            qv_MaterialSlot_SetImage(m->textureSlots[i], i % 2 ? b : a);
            ++i;
        }
        // Added to the flags the material already has, and before the rebuild, which reads them
        // when it decides on blending.
        m->drawFlags |= drawFlags;
        // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_EQ(qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL), 0);
        return m;
    }
    // Gives null when the pass is of another type, so the tests assert on it before reading. The
    // index is not checked and must be below passCount.
    static const EmulationMaterialRenderingPass* Pass(const Material* m, int i) { return dynamic_cast<const EmulationMaterialRenderingPass*>(m->passes[i]); }

    FakeGfxDevice device;
    qvImage* a = nullptr;
    qvImage* b = nullptr;
};

TEST_F(EmulationTest, SlotsGroupIntoPasses)
{
    const struct {
        std::initializer_list<uint8_t> modes;
        uint32_t passes;
        int operations0, textures0;
    } cases[] = {
        {{0, 6}, 1, 4, 2},       // a modulating slot joins the pass: colour, alpha, then x texture x layer alpha, x 2
        {{0, 8}, 1, 3, 2},       // mode 8 without the doubling
        {{0, 1}, 2, 3, 1},       // a new pass; the next slot's alpha operation closes the first
        {{0, 1, 1, 1}, 3, 3, 1}, // the fourth slot gets no pass
        {{0}, 1, 2, 1},
    };
    for (const auto& c : cases) {
        Material* m = Make(c.modes);
        EXPECT_EQ(m->passCount, c.passes);
        ASSERT_NE(Pass(m, 0), nullptr);
        EXPECT_EQ(Pass(m, 0)->combiner.OperationCount(), c.operations0);
        EXPECT_EQ(Pass(m, 0)->combiner.TextureCount(), c.textures0);
        // Slot 0 is even, so the first pass starts with a whatever the modes are.
        EXPECT_EQ(Pass(m, 0)->Texture(0), a);
        qv_Material_Release(m);
    }
    Material* m = Make({0, 6});
    const qvPassCombiner& c = Pass(m, 0)->combiner;
    // Cuts a field of some bits out of a word, starting at bit at: for (27, 5) the shift leaves
    // the top five bits and the mask is 31. The width must stay below 32 for the shift to be
    // defined.
    auto field = [](uint32_t w, int at, int bits) { return (w >> at) & ((1u << bits) - 1); };
    // out_colour = out_colour x tex0; out_alpha = layer alpha 0; out_colour x tex1 x layer alpha 1; x 2.
    const uint32_t expected[4][5] = {{1, 3, 2, 4, 0}, {2, 5, 9, 0, 0}, {1, 3, 2, 4, 9}, {1, 3, 2, 16, 0}};
    // The columns of expected are bits 3-4, 5-7, 27-31, 20-24 and 13-17 of an operation word. Rows
    // 0, 2 and 3 agree in the first three and differ in the last two: 4 and 0, 4 and 9, 16 and 0.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(field(c.operations[i], 3, 2), expected[i][0]) << i;
        EXPECT_EQ(field(c.operations[i], 5, 3), expected[i][1]) << i;
        EXPECT_EQ(field(c.operations[i], 27, 5), expected[i][2]) << i;
        EXPECT_EQ(field(c.operations[i], 20, 5), expected[i][3]) << i;
        EXPECT_EQ(field(c.operations[i], 13, 5), expected[i][4]) << i;
    }
    EXPECT_EQ(field(c.operations[2], 18, 2), 1u); // the second texture
    EXPECT_EQ(c.textures[1], 0x11);               // set 1, sampler 1
    EXPECT_EQ(Pass(m, 0)->sources.bytes[1], 1);
    // The shift leaves the top four bits of the word, which must be 2 for this two-texture pass.
    EXPECT_EQ(Pass(m, 0)->requirements.words[1] >> 28, 2u);
    qv_Material_Release(m);
}

TEST_F(EmulationTest, OpacityBlendsUnlessOpaque)
{
    // Rows two and three differ in the opaque flag alone, which wins over opacity 0.5. The last
    // two have full opacity and still blend, one through its mode and one through its flag.
    const struct {
        float opacity;
        uint8_t mode;
        uint32_t drawFlags;
        bool blended;
    } cases[] = {
        {1.0f, 0, 0, false},
        {0.5f, 0, 0, true},
        {0.5f, 0, QV_MDF_OPAQUE, false},
        {1.0f, 1, 0, true},
        {1.0f, 0, QV_MDF_ALWAYS_TRANSLUCENT, true},
    };
    for (const auto& c : cases) {
        Material* m = new Material("Opacity");
        qv_MaterialSlot_SetImage(m->textureSlots[0], a);
        // Opacity and mode must be in place before the rebuild, since that is where the decision
        // is made and written into drawFlags.
        m->textureSlots[0].opacity = c.opacity;
        m->textureSlots[0].blendMode = c.mode;
        m->drawFlags |= c.drawFlags;
        qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
        EXPECT_EQ((m->drawFlags & QV_MDF_BLENDED) != 0, c.blended) << c.opacity << " " << int(c.mode);
        qv_Material_Release(m);
    }
}

TEST_F(EmulationTest, TheFullMaskReassignsGeneratedSets)
{
    // The same slot is rebuilt under both masks. The full mask moves it from set 0 to set 4; mask
    // 4 leaves the set at 0, yet both mark the material as having generated coordinates.
    for (uint32_t mask : {QV_MATERIAL_REBUILD_ALL, 4u}) {
        Material* m = new Material("Sets");
        qv_MaterialSlot_SetImage(m->textureSlots[0], a);
        m->textureSlots[0].coordKind = 5;
        qv_Material_Rebuild(m, mask);
        EXPECT_EQ(m->textureSlots[0].uvSet, mask == 4u ? 0 : 4);
        EXPECT_NE(m->drawFlags & QV_MDF_GENERATED_COORDS, 0u);
        qv_Material_Release(m);
    }
}

// The blend factors of each mode, and the alpha-test and depth-write choices, as the records the
// pass applies.
TEST_F(EmulationTest, BlendAlphaTestAndDepthWrites)
{
    // Depth writes are on exactly in the rows where blending is off. Mode 0 still records its
    // source-alpha factors with blending disabled, and mode 3 is the one row that subtracts. The
    // last two rows reach the alpha test by different ways, coordinate kind 9 and the image's
    // one-bit alpha flag.
    const struct {
        uint8_t mode, kind;
        uint8_t alphaFlags;
        uint32_t src, dest, op, alphaSrc, alphaDest;
        bool blend, alphaTest, depthWrite;
    } cases[] = {
        {0, 0, 0, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD, BLEND_SRCALPHA, BLEND_INVSRCALPHA, false, false, true},
        {1, 0, 0, BLEND_SRCALPHA, BLEND_ONE, BLENDOP_ADD, BLEND_SRCALPHA, BLEND_ONE, true, false, false},
        {2, 0, 0, BLEND_ZERO, BLEND_SRCCOLOR, BLENDOP_ADD, BLEND_ZERO, BLEND_SRCALPHA, true, false, false},
        {3, 0, 0, BLEND_SRCALPHA, BLEND_ONE, BLENDOP_REVSUBTRACT, BLEND_ZERO, BLEND_SRCALPHA, true, false, false},
        {4, 0, 0, BLEND_ZERO, BLEND_INVSRCCOLOR, BLENDOP_ADD, BLEND_ZERO, BLEND_INVSRCCOLOR, true, false, false},
        {5, 0, 0, BLEND_ONE, BLEND_ONE, BLENDOP_ADD, BLEND_ONE, BLEND_ONE, true, false, false},
        {7, 0, 0, BLEND_INVSRCALPHA, BLEND_SRCALPHA, BLENDOP_ADD, BLEND_INVSRCALPHA, BLEND_SRCALPHA, true, false, false},
        {0, 9, 0, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD, BLEND_SRCALPHA, BLEND_INVSRCALPHA, false, true, true},
        {0, 0, QV_IMG1_ONE_BIT_ALPHA, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD, BLEND_SRCALPHA, BLEND_INVSRCALPHA, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " kind " << int(c.kind));
        // The flag sits on the shared image, so it is set before the rebuild that reads it and
        // cleared at the end of the round.
        a->flags1 = c.alphaFlags;
        Material* m = new Material("Blend");
        qv_MaterialSlot_SetImage(m->textureSlots[0], a);
        m->textureSlots[0].blendMode = c.mode;
        m->textureSlots[0].coordKind = c.kind;
        qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
        const EmulationMaterialRenderingPass* p = Pass(m, 0);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->output, nullptr);
        ASSERT_NE(p->output->blend, nullptr);
        EXPECT_EQ(p->output->blend->srcBlend, c.src);
        EXPECT_EQ(p->output->blend->destBlend, c.dest);
        EXPECT_EQ(p->output->blend->blendOp, c.op);
        EXPECT_EQ(p->output->blend->alphaSrcBlend, c.alphaSrc);
        EXPECT_EQ(p->output->blend->alphaDestBlend, c.alphaDest);
        EXPECT_EQ(p->output->alphaBlend != 0, c.blend);
        EXPECT_EQ(p->output->alphaTest != 0, c.alphaTest);
        ASSERT_NE(p->depthStencil, nullptr);
        EXPECT_EQ(p->depthStencil->depthWrite != 0, c.depthWrite);
        // The top two bits of the combiner word tell the kinds of alpha test apart: 1 for
        // coordinate kind 9, 2 for the image flag, 0 for none.
        EXPECT_EQ(p->combiner.word0 >> 30, c.alphaTest ? (c.kind == 9 ? 1u : 2u) : 0u);
        qv_Material_Release(m);
        a->flags1 = 0;
    }
}

TEST_F(EmulationTest, PerDrawConstants)
{
    // The colour is packed alpha first: 0x80 is alpha and 0x40 red, which is why component 0 of
    // register 21 is expected to be 0x40 / 255 below.
    Material* m = new Material("Constants", 0x80402010);
    qv_MaterialSlot_SetImage(m->textureSlots[0], a);
    m->textureSlots[0].opacity = 0.5f;
    m->emissive.Set(0.1f, 0.2f, 0.3f, 1.0f);
    qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
    // Opacity 0.5 makes the material blended, and the -2 expected in register 23 depends on that.
    ASSERT_NE(m->drawFlags & QV_MDF_BLENDED, 0u);
    qvEmulationRegisters regs;
    // The register number is the caller's choice; the layer alphas must then turn up in pixel
    // constant 13.
    regs.layerAlpha = 13;
    const float object[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    qv_Emulation_WriteConstants(m, 0, regs, object);
    EXPECT_FLOAT_EQ(device.psConstants[13][0], 0.5f);
    EXPECT_FLOAT_EQ(device.psConstants[13][1], 1.0f);          // no second slot
    EXPECT_FLOAT_EQ(device.vsConstants[21][0], 0x40 / 255.0f); // diffuse alone (draw flag 0x2 without 0x1)
    EXPECT_FLOAT_EQ(device.vsConstants[23][2], 0.3f);
    EXPECT_FLOAT_EQ(device.vsConstants[23][3], -2.0f); // blended
    // No rebuild follows: the flag is read at each constant write. With it the object colour
    // multiplies the diffuse, so alpha becomes 128 / 255 x 0.5, about 0.251.
    m->drawFlags |= 0x1;
    qv_Emulation_WriteConstants(m, 0, regs, object);
    EXPECT_FLOAT_EQ(device.vsConstants[21][3], (0x80 / 255.0f) * 0.5f);
    qv_Material_Release(m);
}

} // namespace
