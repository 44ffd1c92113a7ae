// Material passes on the recording fake: the requirement closure and the emulation requirements
// (words in, words out), register tables for requirement words and light layouts, programs kept
// per light layout, applying a pass (shaders, textures, constants, states), texture matrices and
// animation registers, the Material2 rebuild and the text of a Material2 pixel shader.
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/MaterialPass.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/system/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace QV;

namespace {

// The mask for bit n, 0 to 31, so the tables below can name bits by number. The unsigned 1 keeps
// bit 31 well defined.
constexpr uint32_t B(int n) { return 1u << n; }

// Resolves a pair of requirement words and compares the whole result, so an extra bit fails as
// surely as a lost one. The draw mode ends up as a number from 1 to 4 in the top byte of the
// second word: with no input bits and mode 4, the words come out as 0 and 0x04000000.
TEST(ShaderRequirementsTest, TheClosureAddsWhatBitsImply)
{
    const struct {
        uint32_t w0, w1;
        // 1 sets the mode's first flag, 2 its second, 3 gives it a count of 1, and 4 leaves all
        // three unset.
        int mode; // 1..4
        uint8_t points, spots;
        uint32_t out0, out1;
    } cases[] = {
        {0, 0, 4, 0, 0, 0, 4u << 24},
        {0, B(19), 1, 0, 0, 0, 1u << 24}, // the deferred bit is cleared, the draw mode set
        {0x40000000, 0, 2, 0, 0, 0x40000040, 0x10000 | 2u << 24},
        {0, 0x20000, 3, 0, 0, 0x40, 0x20000 | 0x40000 | 0x2000 | 0x10000 | 3u << 24},
        {0, 0, 4, 1, 0, 0x8000000 | 0x20, 0x80 | 0x40 | 4u << 24}, // a point light
        {0, 0, 4, 0, 1, 0, 4u << 24},                              // a spot light alone adds nothing
        {0x8000, 0, 4, 0, 1, 0x8000 | 0x8000000 | 0x20 | 0x20000000 | 0x800 | 0x400, 0x80 | 0x40 | 4u << 24},
        {0x10000, 0, 4, 0, 0, 0x10000 | 0x20000000 | 0x4000000 | 0x800 | 0x2000000 | 0x8000000 | 0x200 | 0x20 | 0x400, 4u << 24},
        {0x80, 0, 4, 0, 0, 0x80 | 0x200 | 0x20, 4u << 24},
        {0x10000000, 0, 4, 0, 0, 0x10000000 | 0x100000 | 0x10, 0x100 | 4u << 24},
        {0x80000000, 0, 4, 0, 0, 0x80000000 | 0x200000 | 0x10, 0x100 | 4u << 24},
    };
    for (const auto& c : cases) {
        qvShaderRequirements r;
        r.words[0] = c.w0;
        r.words[1] = c.w1;
        qvDrawMode mode;
        mode.first = c.mode == 1;
        mode.second = c.mode == 2;
        mode.count = c.mode == 3 ? 1 : 0;
        // The 28-byte light layout: byte 1 counts point lights, byte 2 directional and byte 3 spot
        // lights. This table leaves the directional count at zero.
        uint8_t layout[28] = {};
        layout[1] = c.points;
        layout[3] = c.spots;
        qv_ShaderRequirements_Resolve(r, mode, layout);
        EXPECT_EQ(r.words[0], c.out0) << std::hex << c.w0 << " " << c.w1;
        EXPECT_EQ(r.words[1], c.out1) << std::hex << c.w0 << " " << c.w1;
    }
}

TEST(ShaderRequirementsTest, EmulationRequirements)
{
    // A combiner with one operation that reads the layer alpha. It is shared by all the cases, so
    // what differs between them comes from the words, the pass flags and the lights.
    qvPassCombiner combiner;
    combiner.word0 = 1u << 24;
    combiner.operations[0] = 9u << 27; // reads the layer alpha
    const struct {
        uint32_t w0, w1;
        uint8_t passFlags;
        uint8_t points, dirs;
        // Bits that must be present. Others may be set as well, since the comparison masks the
        // result with these values first.
        uint32_t has0, has1;
    } cases[] = {
        {0, 0x800, 0x20, 0, 0, 0x1, 0x4},
        {0, 0x400, 0x10, 0, 0, 0x2, 0x4},
        {0, 0xC00, 0x00, 0, 0, 0, 0x4},
        {0x8000, 0, 0, 1, 0, 0x20000000 | 0x8000 | 0x800 | 0x10000000 | 0x80000 | 0x100000 | 0x20000 | 0x40000000 | 0x8000000, 0x1 | 0x80 | 0x4},
        {0x10000, 0, 0, 0, 1, 0x4000000 | 0x2000000 | 0x200 | 0x20000000, 0x10 | 0x1},
    };
    for (const auto& c : cases) {
        qvShaderRequirements r;
        r.words[0] = c.w0;
        r.words[1] = c.w1;
        // The render pass flags are a global input to the resolve, not an argument. They are set
        // for each case and cleared after the loop so that later tests start from zero.
        qvRenderPassFlags = c.passFlags;
        uint8_t layout[28] = {};
        layout[1] = c.points;
        layout[2] = c.dirs;
        qv_Emulation_ResolveRequirements(r, qvDrawMode{}, layout, combiner);
        EXPECT_EQ(r.words[0] & c.has0, c.has0) << std::hex << c.w0;
        EXPECT_EQ(r.words[1] & c.has1, c.has1) << std::hex << c.w0;
        // Without pass flags the two lowest bits must stay clear, even when the input asks with
        // 0xC00. With flag 0x20 the input 0x800 gives bit 0x1, and with flag 0x10 the input 0x400
        // gives bit 0x2.
        if (!c.passFlags) {
            EXPECT_EQ(r.words[0] & 0x3, 0u);
        }
    }
    qvRenderPassFlags = 0;
}

TEST(ShaderRequirementsTest, RegisterTablesFollowWordsAndLights)
{
    const struct {
        uint32_t w0, w1;
        const char* layout; // kind counts, then the first light's flags
        // Registers expected for the lights, the eye position and the fog colour; -1 means not
        // assigned. The eye follows the lights directly, at 5 after five registers. With bit 16 of
        // the second word it comes two later: 2 + 2 = 4, and 6 + 2 = 8.
        int lightsSize, eyeReg, fogReg;
    } cases[] = {
        {B(9) | B(0), 0, "000000", -1, 0, 1},
        {B(9) | B(13), B(16), "100000", 2, 4, -1},     // viewport, one point light
        {B(13), 0, "001080", 3 + 1, -1, -1},           // a spot light with shadows
        {B(13) | B(9), 0, "0100D0", 2 + 2 + 1, 5, -1}, // a split-map directional light with a gobo
        {B(13) | B(9), B(16), "300000", 6, 8, -1},     // three point lights
    };
    for (const auto& c : cases) {
        qvShaderRequirements r;
        r.words[0] = c.w0;
        r.words[1] = c.w1;
        uint8_t layout[28] = {};
        // The first three digits are the point, directional and spot counts. The fourth is a
        // spacer and the last two are hexadecimal flags: "0100D0" is one directional light with
        // flags 0xD0.
        for (int k = 0; k < 3; ++k) layout[1 + k] = uint8_t(c.layout[k] - '0');
        const uint8_t flags = uint8_t(std::strtoul(std::string(c.layout + 4, 2).c_str(), nullptr, 16));
        // The first light of a kind has its flags at byte 6 for point, 10 for directional and 14
        // for spot lights. Kinds without lights keep a zero there.
        for (int k = 0; k < 3; ++k)
            if (layout[1 + k]) layout[6 + 4 * k] = flags;
        int32_t table[38];
        qv_RegisterTable_Assign(table, r, layout);
        // The table holds a pair for each constant, the first register and then the number of
        // registers. A constant that is not assigned has the size 0, while its register is -1.
        EXPECT_EQ(table[2 * QV_PCS_LIGHTS + 1], c.lightsSize < 0 ? 0 : c.lightsSize) << c.layout;
        EXPECT_EQ(table[2 * QV_PCS_EYE_POS], c.eyeReg) << c.layout;
        EXPECT_EQ(table[2 * QV_PCS_FOG_COLOUR], c.fogReg) << c.layout;
        EXPECT_EQ(uint32_t(table[35]), c.w0);
        // From entry 28 the table carries the light layout as bytes. Its 28 bytes end with entry
        // 34, just before the first requirement word in entry 35.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(table + 28)[1], layout[1]);
    }
}

class MaterialPassTest : public ::testing::Test {
protected:
    // Each test has its own fake device, while the state cache, constant shadows and shader tables
    // are global. They are emptied here because a value remembered from the last device could make
    // a write look unnecessary, and the new device would never record it.
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_StateCache_Invalidate();
        qv_ResetConstantShadows();
        qv_ShaderMaps_Clear();
        qv_VertexDeclarations_Clear();
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0;
        qvRenderPassFlags = 0;
        image = qv_Image_NewRecord("pass_image");
        // The image needs a real texture, since the tests look for this pointer in the sampler
        // stages.
        image->texture = device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
    }
    // The image and the shader tables let go of their device objects before the device is taken
    // away.
    void TearDown() override
    {
        qv_Image_Release(image);
        qv_VertexShaderTable_Release();
        qv_ShaderMaps_Clear();
        qvShaderFeatures = 0;
        qv_Gfx_SetDevice(nullptr);
    }
    FakeGfxDevice device;
    qvImage* image = nullptr;
};

TEST_F(MaterialPassTest, ApplyingAnEmulationPassBindsItsProgramTexturesAndConstants)
{
    Material* m = new Material("Applied", image);
    m->textureSlots[0].opacity = 0.5f;
    // The opacity was changed after the material was built. The rebuild carries it into the pass,
    // from where it reaches the constants.
    qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
    qvDrawMode mode;
    ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode));
    ASSERT_EQ(m->programs[0].size(), 1u);
    const qvProgramRecord* p = m->currentProgram[0];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(device.vertexShader, p->vertexShader);
    EXPECT_EQ(device.pixelShader, p->pixelShader);
    EXPECT_EQ(qv_StateCache_GetTexture(0), image->texture.get());
    // The program keeps the register table it was built with, so the test looks up where the layer
    // alpha went instead of assuming a register. The check for -1 comes before it is used as an
    // index.
    const int layerAlpha = p->registers[2 * QV_PCS_LAYER_ALPHA];
    ASSERT_GE(layerAlpha, 0);
    EXPECT_FLOAT_EQ(device.psConstants[layerAlpha][0], 0.5f);
    EXPECT_FLOAT_EQ(device.vsConstants[23][3], -2.0f); // blended
    EXPECT_EQ(device.renderStates[RS_ALPHABLENDENABLE], 1u);
    // A pass index beyond the last returns false; callers can count on that to end a loop over the
    // passes.
    EXPECT_FALSE(qv_MaterialPass_Apply(m, 1, m->vertexFormat, 0, mode)); // no second pass
    qv_Material_Release(m);
}

TEST_F(MaterialPassTest, ProgramsAreKeptPerLightLayout)
{
    Material* m = new Material("Layouts", image);
    qvLightLayout none, point;
    // For a layout of point lights alone, the first two key bytes hold the same count.
    point.key[0] = 1;
    point.key[1] = 1;
    qvDrawMode a, b;
    // The draw mode keeps a pointer, so the layout has to outlive the calls that use it.
    a.lights = &none;
    b.lights = &point;
    ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, a));
    const qvProgramRecord* first = m->currentProgram[0];
    ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, b));
    EXPECT_EQ(m->programs[0].size(), 2u);
    EXPECT_NE(m->currentProgram[0], first);
    ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, a));
    EXPECT_EQ(m->programs[0].size(), 2u);
    // Returning to the first layout gives the very same record, not an equal one built again.
    EXPECT_EQ(m->currentProgram[0], first);
    qvRenderPassFlags = 0x20; // another render pass: another program
    ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, a));
    // The render pass flags take part in the choice of program: the same layout under flag 0x20
    // adds a third record.
    EXPECT_EQ(m->programs[0].size(), 3u);
    qvRenderPassFlags = 0;
    qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL); // a rebuild frees them
    // The rebuild has freed the records, so the pointer in first must not be used from here on.
    // The empty list also makes the count of twelve below exact.
    EXPECT_TRUE(m->programs[0].empty());
    EXPECT_EQ(m->currentProgram[0], nullptr);

    // More layouts than the pass has quick slots, in turns: each draw gets the record made for its
    // own layout, and none is made twice.
    qvLightLayout many[12];
    // The records made in the first round, against which the two later rounds compare pointers.
    std::vector<const qvProgramRecord*> made(12);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 12; ++i) {
            // Twelve different keys. The count runs from 1 to 4, and the shadow flags separate the
            // three groups: none for 0 to 3, the first light for 4 to 7, both for 8 to 11. With i
            // = 9 the key has the count 2 and 0x80 in both flag bytes.
            many[i].key[0] = uint8_t(1 + i % 4);
            many[i].key[1] = uint8_t(1 + i % 4);
            many[i].key[6] = uint8_t(i / 4 ? 0x80 : 0); // the first point light casts shadows
            many[i].key[7] = uint8_t(i / 8 ? 0x80 : 0);
            qvDrawMode mode;
            mode.lights = &many[i];
            ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode));
            const qvProgramRecord* p = m->currentProgram[0];
            EXPECT_EQ(std::memcmp(p->key, many[i].key, sizeof many[i].key), 0) << i;
            if (round == 0) made[size_t(i)] = p;
            else EXPECT_EQ(p, made[size_t(i)]) << i;
        }
    EXPECT_EQ(m->programs[0].size(), 12u);
    qv_Material_Release(m);
}

TEST_F(MaterialPassTest, TextureMatricesAndFrameRegisters)
{
    auto* pass = new EmulationMaterialRenderingPass;
    // Two by two numbers, then an offset. The offset ends up in the third component of the two
    // matrix registers: c79 gets 2 and 0.5, c80 gets 3 and 0.25.
    const float transform[6] = {2, 0, 0, 3, 0.5f, 0.25f};
    pass->sourceRecords[1].present = true;
    pass->sourceRecords[1].transform = transform;
    // A selected frame does not depend on the clock. Frame 3 in a grid of 4 by 2 gives a step of
    // 1/4 across, then 3/4 = 0.75 and 3/2 = 1.5. The last is not rounded down to a row here.
    pass->sourceRecords[1].kind = 2; // a selected frame
    pass->sourceRecords[1].value = 3;
    pass->sourceRecords[1].framesX = 4;
    pass->sourceRecords[1].framesY = 2;
    qv_MaterialPass_WriteTexMatrices(*pass, nullptr);
    EXPECT_FLOAT_EQ(device.vsConstants[79][0], 2.0f);
    EXPECT_FLOAT_EQ(device.vsConstants[79][2], 0.5f);
    EXPECT_FLOAT_EQ(device.vsConstants[80][1], 3.0f);
    EXPECT_FLOAT_EQ(device.vsConstants[80][2], 0.25f);
    EXPECT_FLOAT_EQ(device.vsConstants[28][0], 0.25f);
    EXPECT_FLOAT_EQ(device.vsConstants[28][2], 0.75f);
    EXPECT_FLOAT_EQ(device.vsConstants[28][3], 1.5f);
    // This pass was never handed to a material, so the test deletes it itself.
    delete pass;
}

TEST_F(MaterialPassTest, Material2RebuildAndPixelShaderText)
{
    // Built by hand: the texture slots are removed, so that what the rebuild derives comes from
    // the pass set up here.
    Material* m = new Material();
    qv_Material_SetTextureSlotCount(m, 0);
    auto* pass = new Material2RenderingPass;
    pass->requirements.words[0] = 0x4 | 0x8; // translucent, vertex colour
    pass->code = "\tli.DiffuseColour = 1;\n";
    pass->constants.push_back({0, "Tint", "float4", {1, 0, 0, 1}});
    pass->SamplerEntry(0).name = "SAMPLER_Detail";
    // From here the material owns the pass and frees it on release, which is why no delete
    // follows. The pass count has to be set along with it.
    m->passes[0] = pass;
    m->passCount = 1;
    m->version = 0x10002;
    ASSERT_EQ(qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL), 0);
    EXPECT_NE(m->drawFlags & QV_MDF_BLENDED, 0u);
    ASSERT_NE(pass->depthStencil, nullptr);
    // The translucent bit also makes the rebuild create a depth state that does not write depth.
    EXPECT_EQ(pass->depthStencil->depthWrite, 0);
    EXPECT_EQ(pass->features & 0x5, 0x5);
    pass->requirements.words[0] &= ~0x4u;
    qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
    // With the bit removed the blended flag goes away, so a rebuild works it out afresh and does
    // not add to the old flags.
    EXPECT_EQ(m->drawFlags & QV_MDF_BLENDED, 0u);

    // A copy, so the extra bit for the shader text does not alter the pass's own requirements.
    qvShaderRequirements resolved = pass->requirements;
    resolved.words[1] |= 0x200;
    int32_t table[38];
    uint8_t layout[28] = {};
    qv_RegisterTable_Assign(table, resolved, layout);
    std::string text;
    qv_Material2_BuildPixelShaderText(m, text, *pass, resolved, table, layout);
    // Three positions are taken to prove the order: the function opens, the material's own code
    // runs, then lighting and fog finish. Lighting reads li, so code placed after it would have no
    // effect on the result.
    const size_t open = text.find("PS_OUT ps_main( PS_IN In ) { PS_OUT Out = InitialiseOut(); _LightingInfo li = InitLightingInfo();\n");
    const size_t code = text.find(pass->code);
    const size_t close = text.find("\tOut = _DoLighting( li, In );\n\tOut = DoFog( Out, In );\n\treturn Out;\n}\n");
    ASSERT_NE(open, std::string::npos);
    EXPECT_LT(open, code);
    EXPECT_LT(code, close);
    // Entry 0 of the samplers becomes s0, and constant 0 becomes c0, both under the names given
    // above.
    EXPECT_NE(text.find("sampler SAMPLER_Detail: register(s0);\n"), std::string::npos);
    EXPECT_NE(text.find("float4 Tint: register(c0);\n"), std::string::npos);
    // The lower version selects the older form of the shader, in which ps_main returns a plain
    // colour instead of an output structure.
    m->version = 0x10001;
    qv_Material2_BuildPixelShaderText(m, text, *pass, resolved, table, layout);
    EXPECT_NE(text.find("float4 ps_main( PS_IN In ) : COLOR0 {\n\tfloat4 Out = 0.0f;"), std::string::npos);
    qv_Material_Release(m);
}

} // namespace

namespace {

// With prewarming on, the first apply builds programs for all the preset light layouts. A layout
// outside the presets costs one program more, and a preset used later costs none.
TEST_F(MaterialPassTest, PrewarmBuildsThePresetLayoutsOnce)
{
    Material* m = new Material("Prewarmed", image);
    qv_MaterialPass_SetPrewarm(true);
    qvLightLayout odd;
    // Three point lights are not among the presets, hence the one program on top of
    // QV_PREWARM_KEYS.
    odd.key[0] = 3, odd.key[1] = 3;
    qvDrawMode mode;
    mode.lights = &odd;
    ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode));
    EXPECT_EQ(m->programs[0].size(), size_t(QV_PREWARM_KEYS) + 1);
    mode.lights = &qv_MaterialPass_PrewarmLayout(4); // two point lights: made ahead
    ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode));
    EXPECT_EQ(m->programs[0].size(), size_t(QV_PREWARM_KEYS) + 1);
    // The switch is global; left on, it would upset the program counts in other tests.
    qv_MaterialPass_SetPrewarm(false);
    qv_Material_Release(m);
}

} // namespace

namespace {

// A time source that moves when the test changes ms and at no other time. Both readings come from
// the same number, and a frequency of 1000 makes one tick one millisecond.
class StepClock final : public ITimeSource {
public:
    int64_t ms = 1000;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ms; }
    int64_t PreciseFrequency() override { return 1000; }
};

// Flip-book frames follow the render clock and the drawn lump's phase; scrolling follows the game
// clock.
TEST_F(MaterialPassTest, FlipBookAndScrollFollowTheScriptedClocks)
{
    StepClock clock;
    qv_Time_Reset();
    qv_Time_SetSource(&clock);
    // The clock starts at 1000 and is moved on by 1500 before the frame update, which is what
    // makes the new time visible to the readers below.
    qv_Time_Start();
    clock.ms += 1500;
    qv_Time_FrameUpdate();
    const float t = qv_Time_FrameSecondsB();
    // The time is read back, not assumed to be 1.5 seconds. At zero the frame and scroll checks
    // would pass without proving anything, so the test stops here.
    ASSERT_GT(t, 0.0f);

    auto* pass = new EmulationMaterialRenderingPass;
    qvTexCoordSourceRecord& flip = pass->sourceRecords[0];
    flip.present = true;
    flip.kind = 1;
    flip.value = 2.0f; // frames a second
    flip.framesX = 4;
    flip.framesY = 2;
    flip.flipBookOption = true;
    qvTexCoordSourceRecord& scroll = pass->sourceRecords[2];
    scroll.present = true;
    scroll.kind = 4;
    scroll.scrollX = 0.5f;
    scroll.scrollY = -1.0f;

    const float frames = 8.0f;
    // The expected frame: seconds times two frames a second, wrapped at the eight frames of the
    // book, plus the phase as a share of the book, rounded down. If t is 1.5, phase 0 gives frame
    // 3 and phase 0.25 gives 3 + 2 = 5.
    auto frameOf = [&](float phase) {
        float p = t * 2.0f - frames * std::floor(t * 2.0f / frames) + frames * phase;
        return std::floor(p);
    };
    qv_MaterialPass_WriteTexMatrices(*pass, nullptr);
    // Source 0 writes register 27 and source 2 writes register 29. The first two values are the
    // size of one frame in the 4 by 2 grid.
    EXPECT_FLOAT_EQ(device.vsConstants[27][0], 0.25f);
    EXPECT_FLOAT_EQ(device.vsConstants[27][1], 0.5f);
    EXPECT_FLOAT_EQ(device.vsConstants[27][2], frameOf(0) / 4.0f);
    const float phase = 0.25f; // the lump's phase moves the book on by two frames
    qv_MaterialPass_WriteTexMatrices(*pass, &phase);
    EXPECT_FLOAT_EQ(device.vsConstants[27][2], frameOf(phase) / 4.0f);
    EXPECT_FLOAT_EQ(device.vsConstants[27][3], frameOf(phase) / 2.0f);
    const float game = qv_Time_Seconds();
    ASSERT_GT(game, 0.0f);
    EXPECT_FLOAT_EQ(device.vsConstants[29][0], game * 0.5f);
    // The scroll speed is in units a second, so a speed of -1 gives the negated game time.
    EXPECT_FLOAT_EQ(device.vsConstants[29][1], -game);
    delete pass;
    // The source points to a local object, so it is taken out before that object goes out of
    // scope.
    qv_Time_SetSource(nullptr);
    qv_Time_Reset();
}

} // namespace

namespace {

// A pass that reads the local cube map and lights with a shadow map and a gobo has its own
// textures bound after those samplers, where its pixel shader declares them.
TEST_F(MaterialPassTest, TexturesFollowTheExtraAndLightSamplers)
{
    Material* m = new Material("Samplers", image);
    // The pass is changed directly and not rebuilt afterwards, since a rebuild could derive the
    // requirements again and drop the bits added below.
    auto* pass = dynamic_cast<EmulationMaterialRenderingPass*>(m->passes[0]);
    ASSERT_NE(pass, nullptr);
    pass->requirements.words[0] |= 0x80 | 0x8000 | 0x01000000; // cube map, per-pixel diffuse, shadows received
    qvLightLayout lights;
    lights.key[0] = 1, lights.key[1] = 1, lights.key[6] = 0xC0; // a point light with a shadow map and a gobo
    qvDrawMode mode;
    mode.lights = &lights;
    ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode));
    EXPECT_EQ(qv_StateCache_GetTexture(0), nullptr); // the cube map's sampler, offsets applied
    // Applying the pass leaves stage offsets behind that shift later stage numbers. With them at
    // zero, stage 4 below is the real one: 0 occlusion, 1 cube map, 2 shadow map, 3 gobo, then the
    // material's own texture.
    qv_StateCache_SetStageOffsets(0, 0);
    // Per-pixel lighting brings the ambient (occlusion) sampler: occlusion, cube map, shadow map, gobo.
    EXPECT_EQ(qv_StateCache_GetTexture(4), image->texture.get());

    // With a light list the installed writer gets the first light sampler and the lights' register.
    static struct {
        // Static so that the lambda below can reach it without a capture; a lambda with captures
        // would not convert to a plain function pointer.
        const void* list = nullptr;
        int sampler = -1, reg = -1, calls = 0;
    } seen;
    qv_MaterialPass_SetLightWriter([](const void* list, int sampler, int reg) { seen = {list, sampler, reg, seen.calls + 1}; });
    const int lightsAt = m->currentProgram[0]->registers[2 * QV_PCS_LIGHTS];
    ASSERT_GE(lightsAt, 0);
    ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode)); // no list: not called
    EXPECT_EQ(seen.calls, 0);
    // The list is an opaque pointer to the pass code. The test compares its address alone, so any
    // object will do.
    const int list = 7;
    mode.lightList = &list;
    ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.list, &list);
    EXPECT_EQ(seen.sampler, 2); // after the occlusion and cube-map samplers
    EXPECT_EQ(seen.reg, lightsAt);
    // Writer and stage offsets are global, so both are put back before the next test.
    qv_MaterialPass_SetLightWriter(nullptr);
    qv_StateCache_SetStageOffsets(0, 0);
    qv_Material_Release(m);
}

} // namespace

namespace {

TEST_F(MaterialPassTest, TheShadowPassDrawsWithTheDepthBody)
{
    Material* slots = new Material("NoShadowPass", image);
    // A material without a shadow pass reports false and draws nothing.
    EXPECT_FALSE(qv_Material_ApplyShadowPass(slots, qvDrawMode{}, slots->vertexFormat)); // texture-slot materials have none
    qv_Material_Release(slots);

    Material* m = new Material();
    qv_Material_SetTextureSlotCount(m, 0);
    auto* shadow = new Material2RenderingPass;
    shadow->code = "\tOut *= 1.0f;";
    // Owned by the material from here on, and kept apart from the numbered passes.
    m->shadowPass = shadow;
    m->version = 0x10002;
    qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
    qvShaderRequirements resolved;
    int32_t table[38];
    uint8_t layout[28] = {};
    qv_RegisterTable_Assign(table, resolved, layout);
    std::string text;
    // The material's code goes between computing the depth and returning it, so it can still
    // change Out. The text check covers that whole sequence.
    qv_MaterialPass_BuildDepthPixelShaderText(m, text, *shadow, resolved, table, layout);
    EXPECT_NE(text.find("float4 ps_main( PS_IN In ) : COLOR0\n{\n\tfloat Out = In.Depth.x/In.Depth.y;\n\tOut *= 1.0f;\n\treturn Out.xxxx;\n}\n"), std::string::npos);
    EXPECT_NE(text.find("\tfloat2 Depth : TEXCOORD0;"), std::string::npos); // the depth input the body reads

    qvRenderPassFlags = 0x80; // a depth pass: the vertex shader writes the depth
    // The vertex format is given by the caller and can be smaller than the material's own; a
    // position is enough here.
    ASSERT_TRUE(qv_Material_ApplyShadowPass(m, qvDrawMode{}, QV_VF_POSITION));
    ASSERT_EQ(m->shadowPrograms.size(), 1u);
    EXPECT_EQ(device.pixelShader, m->shadowPrograms[0]->pixelShader);
    ASSERT_TRUE(qv_Material_ApplyShadowPass(m, qvDrawMode{}, QV_VF_POSITION));
    // The second draw finds the program made by the first. Shadow programs have a list of their
    // own, separate from those of the passes.
    EXPECT_EQ(m->shadowPrograms.size(), 1u);
    qvRenderPassFlags = 0;
    qv_Material_Release(m);
}

} // namespace
