// Generated pixel shaders: one table of keys, each text compared byte for byte with its
// reference file and compiled (with the include loader, as the pixel-shader map compiles them);
// the constant register order; refused keys; the key's hash naming the compiled shader.
// BRANNOC_UPDATE_REFERENCES=1 rewrites the reference files from the generator.
#include "engine/render/Emulation.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/MaterialPass.h"
#include "engine/render/PixelShaderGen.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderCompiler.h"
#include "engine/render/ShaderIncludeLoader.h"
#include "engine/render/StateCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

// Turns rows of a key table into pixel shader text and checks that text whole, by fragments and by
// compiling it. A row's requirement words, layout bytes and combiner closure pass through Input,
// which makes the generator's input; Generated does this for a row looked up by name. The
// combiner, the pass flags and the shadow settings are global state, so code that changes them
// sets them afresh or puts them back. The last two tests cover register assignment and the map
// that shares compiled shaders.
constexpr uint32_t B(int n) { return 1u << n; }
// The values 1 and 2 of one field that starts at bit 28 of the second word, not two independent
// flags: a key takes at most one of them, since both together would read as 3.
constexpr uint32_t SETS1 = 1u << 28, SETS2 = 2u << 28;

// A combiner built as the emulation passes build theirs.
qvPassCombiner Combiner(const std::function<void()>& build)
{
    // The build closure works on this global, so it is emptied and reset first; without that a row
    // would carry on the operations of the row before.
    qvCurrentCombiner = {};
    qv_Combiner_Reset();
    build();
    return qvCurrentCombiner;
}

// One row of the key table. The name does more than label: it picks the reference file, it is what
// Generated looks up, and a name beginning with lit_pp has its requirement words completed in
// Input.
struct Case {
    const char* name;
    uint32_t w0, w1;
    uint8_t passFlags;
    // The byte index is decimal and the value hexadecimal: 10=D0 puts 0xD0 in layout[10]. Pairs
    // are parted by one space, and an index must be below 28, the size of the callers' arrays.
    const char* layout; // "byte=value" pairs
    std::function<void()> build;
};

// Queues out colour = out colour times the given texture on the current combiner, so it belongs
// inside a build closure, after the reset.
void Modulate(int texture)
{
    qv_Combiner_SetTexture(texture, texture, texture, 0);
    qv_Combiner_AddOperation(QV_OP_OUT_COLOUR, QV_SRC_OUT_COLOUR, 0, QV_SRC_TEXTURE, texture, 0, 0, 0, QV_OP_MULTIPLY);
}

// TheMapKeepsOneShaderPerKey takes row 2 by index, so a row added before it changes the key that
// test uses. Each new row also needs a reference file, which a run in update mode writes.
const Case kCases[] = {
    {"no_operations", 0, 0, 0, "", [] {}},
    {"doubled_colour", 0, 0, 0, "", [] { qvCurrentCombiner.word0 &= ~0xFu; }},
    {"emulation_modes_0_6", 0, SETS2 | B(2), 0, "",
     [] {
         Modulate(0);
         qv_Combiner_AddOperation(QV_OP_OUT_ALPHA, QV_SRC_LAYER_ALPHA, 0, 0, 0, 0, 0, 4, QV_OP_ASSIGN);
         qv_Combiner_SetTexture(1, 1, 1, 0);
         qv_Combiner_AddOperation(QV_OP_OUT_COLOUR, QV_SRC_OUT_COLOUR, 0, QV_SRC_TEXTURE, 1, QV_SRC_LAYER_ALPHA, 1, 0, QV_OP_MULTIPLY);
         qv_Combiner_AddOperation(QV_OP_OUT_COLOUR, QV_SRC_OUT_COLOUR, 0, QV_SRC_TWO, 0, 0, 0, 0, QV_OP_MULTIPLY);
     }},
    {"alpha_only_texture_lerp", 0, SETS1 | B(2), 0, "",
     [] {
         qv_Combiner_SetTexture(0, 0, 0, 12);
         qv_Combiner_AddOperation(QV_OP_STAGE_COLOUR, QV_SRC_TEXTURE, 0, 0, 0, 0, 0, 0, QV_OP_ASSIGN);
         // Comes out as lerp( in_diffuse.rgba, stage_colour.rgba, tex0.rgba.a ), so it reads the
         // stage colour that the operation before it assigns; their order matters.
         qv_Combiner_AddOperation(QV_OP_OUT_COLOUR, 5, 0, 1, 0, QV_SRC_TEXTURE, 0, 4, QV_OP_LERP);
         qv_Combiner_AddOperation(QV_OP_OUT_ALPHA, 3, 0, 10, 2, 4, 0, 1, QV_OP_LERP);
         qv_Combiner_AddOperation(QV_OP_OUT_ALPHA, 3, 0, 12, 0, 0, 0, 0, QV_OP_SUBTRACT);
     }},
    {"alpha_test_layer", 0, SETS1 | B(2), 0, "",
     [] {
         Modulate(0);
         // The top two bits of word0 choose the alpha test: 1 clips against LayerAlpha.x, 2 in the
         // next row against the fixed 0.99, and 3 in the row after writes no clip at all.
         qvCurrentCombiner.word0 |= 1u << 30;
     }},
    {"alpha_test_fixed", 0, SETS1, 0, "",
     [] {
         Modulate(0);
         qvCurrentCombiner.word0 |= 2u << 30;
     }},
    {"alpha_test_none", 0, SETS1, 0, "",
     [] {
         Modulate(0);
         qvCurrentCombiner.word0 |= 3u << 30;
     }},
    {"two_sets_both_fogs", B(0), SETS2 | B(11) | B(10), 0x30, "", [] { Modulate(1); }},
    {"one_set_fog", B(0), SETS1 | B(11), 0x20, "", [] { Modulate(0); }},
    {"alpha_fog_only", 0, SETS1 | B(10), 0x10, "", [] { Modulate(0); }},
    {"deferred", B(0) | B(14), SETS1 | B(11) | B(19), 0x20, "", [] { Modulate(0); }},
    {"vertex_specular", B(14), SETS1, 0, "", [] { Modulate(0); }},
    {"lit_lights_shadows_gobo", B(13) | B(24), SETS1, 0, "0=3 1=1 2=1 3=1 6=80 10=D0 14=40", [] { Modulate(0); }},
    {"accessors", B(3) | B(4) | B(5) | B(6) | B(9) | B(12) | B(17) | B(20), SETS1 | B(0) | B(1) | B(13) | B(16) | B(17) | B(18), 0, "", [] { Modulate(0); }},
    {"normals_pass", 0, SETS1, 0x40, "", [] { Modulate(0); }},
    // Per-pixel lighting, its words completed as an emulation pass completes them.
    {"lit_pp_point_spot_fog", 0x8000 | 0x10000, SETS1 | B(11) | B(4), 0x20, "0=2 1=1 3=1", [] { Modulate(0); }},
    {"lit_pp_shadows_splits_gobo", 0x8000 | B(24), SETS1, 0, "0=3 1=1 2=1 3=1 6=80 10=D8 14=C0", [] { Modulate(0); }},
    // Deferred output (the closure clears the deferred bit, so these words are given whole).
    {"deferred_lit", 0x8000 | 0x20000000 | 0x800 | 0x10000000 | 0x80000 | 0x100000 | 0x20000 | 0x40000000 | 0x8000000 | 0x400 | 0x10 | 0x20, SETS1 | B(19) | 0x1 | 0x80 | 0x40 | 0x100, 0,
     "0=1 1=1", [] { Modulate(0); }},
};

// Fills a generator input from a row. The input is handed the array's address, so the array has to
// live as long as the input is used. It must arrive zeroed, because only the bytes named in the
// row are written.
qvPixelShaderInput Input(const Case& c, uint8_t* layout)
{
    qvPixelShaderInput in;
    in.requirements.words[0] = c.w0;
    in.requirements.words[1] = c.w1;
    in.passFlags = c.passFlags;
    std::string pairs = c.layout;
    size_t at = 0;
    while (at < pairs.size()) {
        // The last pair has no space after it, so the end of the string closes it. With 0=2 1=1
        // 3=1 the ends are 3, 7 and 11, and the next start, 12, is past the length and stops the
        // loop.
        size_t end = pairs.find(' ', at);
        if (end == std::string::npos) end = pairs.size();
        const std::string pair = pairs.substr(at, end - at);
        const size_t eq = pair.find('=');
        layout[std::stoi(pair.substr(0, eq))] = uint8_t(std::strtoul(pair.substr(eq + 1).c_str(), nullptr, 16));
        at = end + 1;
    }
    in.layout = layout;
    in.combiner = Combiner(c.build);
    in.sources.bytes[1] = 1;
    if (std::string(c.name).rfind("lit_pp", 0) == 0) {
        // The global pass flags stand at this row's value just for the resolving call and go back
        // to 0, so they do not carry into later rows. The call takes the finished combiner, so it
        // must follow the build.
        qvRenderPassFlags = c.passFlags;
        qv_Emulation_ResolveRequirements(in.requirements, qvDrawMode{}, layout, in.combiner);
        qvRenderPassFlags = 0;
    }
    return in;
}

std::string ReferencePath(const char* name)
{
    return std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/render/references/shaders/ps_" + name + ".hlsl";
}

// Names in the check tables must match a row of kCases exactly: an unknown name gives an empty
// text, in which no fragment can be found.
std::string Generated(const char* name)
{
    for (const Case& c : kCases)
        if (std::string(c.name) == name) {
            uint8_t layout[28] = {};
            std::string text;
            qv_PixelShader_GenerateText(Input(c, layout), text);
            return text;
        }
    return {};
}

TEST(PixelShaderGenTest, EveryKeyMatchesItsReferenceAndCompiles)
{
    const bool update = std::getenv("BRANNOC_UPDATE_REFERENCES") != nullptr;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        uint8_t layout[28] = {};
        std::string text;
        ASSERT_TRUE(qv_PixelShader_GenerateText(Input(c, layout), text));
        // The stream is a temporary, closed at the end of this statement, so the read below sees
        // the whole new file. Binary mode matters on both sides because the texts mix CR LF and LF
        // line ends, which a text-mode stream can change.
        if (update) std::ofstream(ReferencePath(c.name), std::ios::binary) << text;
        std::ifstream in(ReferencePath(c.name), std::ios::binary);
        ASSERT_TRUE(in) << "no reference " << ReferencePath(c.name);
        const std::string reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, reference);
        QV::qvShaderCode code;
        std::string error;
        QV::ShaderIncludeLoader include;
        EXPECT_TRUE(QV::ShaderCompiler::Compile(text, QV::qvShaderStage::pixel, "ps_main", {{"COMPILING_SHADER", "(1)"}}, &include, code, error)) << error;
    }
}

TEST(PixelShaderGenTest, KeyFeaturesReachTheText)
{
    const struct {
        const char* name;
        const char* contains;
        bool present;
    } checks[] = {
        {"no_operations", "\tout_colour = in_diffuse;\r\n\t// There are no 'operations' in this shader\r\n", true},
        {"no_operations", "\tOut.RT0.rgba = out_colour.rgba;\r\n", true},
        {"no_operations", "in_diffuse.rgb *= 2.0f;", false},
        {"doubled_colour", "\tin_diffuse.rgb *= 2.0f;\r\n", true},
        {"emulation_modes_0_6", "\tout_colour = out_colour.rgba * (tex1.rgba * (tex1.a * LayerAlpha.y * In.Diffuse.a).xxxx);\r\n", true},
        {"emulation_modes_0_6", "\tout_colour = out_colour.rgba * (2.00f).xxxx;\r\n", true},
        {"emulation_modes_0_6", "\thalf4 tex1 = half4(tex2D( SAMPLER_1, Get2DTexCoord( 1, In ) ));\r\n", true},
        {"emulation_modes_0_6", "\t// Override the alpha with the result of the alpha opps \r\n\tout_colour.a = out_alpha;\r\n", true},
        {"alpha_only_texture_lerp", "\ttex0.rgb = 1;\r\n", true},
        {"alpha_only_texture_lerp", "\tout_colour = lerp( in_diffuse.rgba, stage_colour.rgba, tex0.rgba.a );\r\n", true},
        {"alpha_only_texture_lerp", "\tout_alpha = half(lerp( out_alpha, (LayerAlpha.z), tex0.a.r ));\r\n", true},
        {"alpha_test_layer", "\tclip(Out.RT0.a-(LayerAlpha.x));\r\n", true},
        {"alpha_test_fixed", "\tclip(Out.RT0.a-0.99);\r\n", true},
        {"alpha_test_none", "clip(", false},
        {"two_sets_both_fogs", "clamp(In.FogValues.x,0.0f,1.0f)", true},
        {"two_sets_both_fogs", "clamp(In.FogValues.y,0.0f,1.0f)", true},
        {"one_set_fog", "clamp(In.Texcoords.z,0.0f,1.0f)", true},
        {"alpha_fog_only", "\tpOut.RT0.a *= clamp(In.Texcoords.z,0.0f,1.0f);\r\n", true},
        {"deferred", "\tOut = DoFog( Out, In );", false},
        {"deferred", "VertexSpecular.rgb;\r\n", false},
        {"deferred", "\tfloat4 RT2\t: COLOR2;", true},
        {"vertex_specular", "\tOut.RT0.rgb += In.VertexSpecular.rgb;\r\n", true},
        {"lit_lights_shadows_gobo", "_light_1_struct light_1 : register( c3 );\n", true},
        {"lit_lights_shadows_gobo", "\tfloat4\tsplit_planes;\n", true},
        {"lit_lights_shadows_gobo", "sampler SAMPLER_gobo2 : register(s6);\n", true},
        {"lit_lights_shadows_gobo", "sampler2D SAMPLER_0 : register(s7);", true}, // textures follow the light samplers
        {"accessors", "float GetSceneDepth( PS_IN In )", true},
        {"accessors", "float4 SoftClippingContrast", false},
        {"accessors", "float SoftClippingContrast : register( c", true},
        {"normals_pass", "\tOut.Normal = In.Normal;\r\n", true},
        {"lit_pp_point_spot_fog", "\t//Add a spot lights contribution to the total\r\n\t{\r\n", true},
        {"lit_pp_point_spot_fog", "\tOut = _DoLighting( li, In );\r\n", true},
        {"lit_pp_point_spot_fog", "\tli.EmissiveLight = tex0.rgb * GetEmissiveLight();\r\n", true},
        {"lit_pp_shadows_splits_gobo", "\tfloat4 GOBO_coords1 : TEXCOORD", true},
        {"lit_pp_shadows_splits_gobo", "ShadowSpaceVertexPos5 : TEXCOORD", true},
        {"lit_pp_shadows_splits_gobo", "\t\t\tgobo_colour = tex2D( SAMPLER_gobo1, ((In.GOBO_coords1", true},
        {"lit_pp_shadows_splits_gobo", "* float3( 0.2, 1.0, 0.2 )", true}, // the split debug tint
        // A split map is picked by its coordinates holding the pixel, where the light has it.
        {"lit_pp_shadows_splits_gobo", "\t\telse if( planes.y > 0 && InShadowMap( In.ShadowSpaceVertexPos2 ) )\n", true},
        // The spot light's one coordinate serves its gobo and its map: the view-projection's
        // coordinates are mapped to the map's for the shadow lookup alone.
        {"lit_pp_shadows_splits_gobo", "\t\tfloat4 shadow_pos = In.ShadowSpaceVertexPos5;\n\t\tshadow_pos.xy = shadow_pos.xy * float2( 0.5, -0.5 ) + shadow_pos.w * ( 0.5 + 0.5 * GetShadowInfo( 2, In ).xy );\n\t\tfloat3 shadow = SampleShadowMap( In, shadow_pos, SAMPLER_shadow2_0", true},
        {"lit_pp_shadows_splits_gobo", "((In.ShadowSpaceVertexPos5.xy/In.ShadowSpaceVertexPos5.w)*(0.5).xx", true},
        {"lit_pp_shadows_splits_gobo", "SampleShadowMap( In, In.ShadowSpaceVertexPos0, SAMPLER_shadow0_0", true},
        {"deferred_lit", "\tOut.RT1.rgb = EncodeNormal(pLighting_info.Normal);\r\n", true},
        {"deferred_lit", "\tOut = DoFog( Out, In );", false},
    };
    for (const auto& c : checks) EXPECT_EQ(Generated(c.name).find(c.contains) != std::string::npos, c.present) << c.name << ": " << c.contains;
}

// The device's shadow sampling form changes only the sampling function.
TEST(PixelShaderGenTest, ShadowSamplingForms)
{
    const struct {
        qvShadowSettings settings;
        const char* contains;
    } cases[] = {
        {{false, false, false}, "\t\treturn (clamp( (pVertex_pos.z-pShadow_epsilon), 0.0, 1.0) <= tex2D(pShadow_map, pVertex_pos.xy).r);\r\n"},
        {{false, false, true}, "\t\treturn (pVertex_pos.z <= tex2D(pShadow_map, pVertex_pos.xy).r);\r\n"},
        {{false, true, false}, "\t\t\treturn dot( clamp( pVertex_pos.z, 0.0, 1.0) <= shadowMapVals, float4( 0.25, 0.25, 0.25, 0.25 ) );\r\n"},
        {{true, false, false}, "\tfloat4  quadOffsets[4]={ {-0.5, -0.5, 0, 0}, { 0.5, -0.5, 0, 0}, {-0.5,  0.5, 0, 0}, { 0.5,  0.5, 0, 0}, };\r\n"},
    };
    for (const auto& c : cases) {
        qv_PixelShader_SetShadowSettings(c.settings);
        const std::string text = Generated("lit_pp_shadows_splits_gobo");
        EXPECT_NE(text.find(c.contains), std::string::npos) << c.contains;
        QV::qvShaderCode code;
        std::string error;
        QV::ShaderIncludeLoader include;
        EXPECT_TRUE(QV::ShaderCompiler::Compile(text, QV::qvShaderStage::pixel, "ps_main", {{"COMPILING_SHADER", "(1)"}}, &include, code, error)) << error;
    }
    // Back to the default form, since the settings outlast the test and would change the text
    // other tests compare. The loop uses EXPECT, which does not return early, so this line is
    // reached after a failed check too.
    qv_PixelShader_SetShadowSettings({});
}

TEST(PixelShaderGenTest, ConstantsTakeRegistersInSlotOrder)
{
    qvShaderRequirements r;
    r.words[0] = B(0) | B(9) | B(12) | B(13);
    r.words[1] = B(16) | B(2) | B(17) | B(9);
    uint8_t layout[28] = {};
    layout[0] = 2, layout[1] = 1, layout[3] = 1; // a point light and a spot light
    layout[14] = 0xC0;                           // the spot light casts shadows and a gobo
    const qvPixelConstants pc = qv_PixelShader_AssignConstants(r, layout);
    // Registers are handed out in slot order. The lights start at 2: the point light takes 2 and
    // 3, the spot light 4 to 8, and the eye position follows at 9.
    EXPECT_EQ(pc.reg[QV_PCS_VIEWPORT], 0);
    EXPECT_EQ(pc.lightRegister[0], 2);
    EXPECT_EQ(pc.lightRegister[1], 4);
    EXPECT_EQ(pc.size[QV_PCS_LIGHTS], 2 + 5);
    EXPECT_EQ(pc.reg[QV_PCS_EYE_POS], 9);
    EXPECT_EQ(pc.reg[QV_PCS_LAYER_ALPHA], 10);
    EXPECT_EQ(pc.reg[QV_PCS_TIME], 11);
    EXPECT_EQ(pc.reg[QV_PCS_FOG_COLOUR], 12);
    EXPECT_EQ(pc.reg[QV_PCS_FOG_VALUES], 13);
    EXPECT_EQ(pc.reg[QV_PCS_SOFT_CLIP], 14);
    // The named slot gets the next free register, 15, although its size is 0; -1, as for the
    // ambient slot below, means no register.
    EXPECT_EQ(pc.reg[QV_PCS_NAMED], 15);
    EXPECT_EQ(pc.size[QV_PCS_NAMED], 0);
    EXPECT_EQ(pc.reg[QV_PCS_AMBIENT], -1);
}

TEST(PixelShaderGenTest, TheMapKeepsOneShaderPerKey)
{
    qv_RenderLock_Create();
    QV::FakeGfxDevice device;
    qv_Gfx_SetDevice(&device);
    // A shader kept from an earlier test could satisfy the first request without a compile, so the
    // map starts empty.
    qv_ShaderMaps_Clear();
    uint8_t layout[28] = {};
    qvPixelShaderInput in = Input(kCases[2], layout);
    // The counter may already stand above 0, so only its growth is compared: two requests for one
    // key, one compile.
    const int compiles = qv_Shader_CompileCount();
    QV::GfxShader* first = qv_PixelShader_Generate(in);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(qv_PixelShader_Generate(in), first);
    EXPECT_EQ(qv_Shader_CompileCount(), compiles + 1);
    in.passFlags = 0x30;
    EXPECT_NE(qv_PixelShader_Generate(in), first);
    // The requirement words and the shadow form change the text, so they name another shader:
    // a pass lit per vertex and one lit per pixel once shared the shader made first.
    in.passFlags = 0;
    in.requirements.words[0] |= B(12);
    QV::GfxShader* timed = qv_PixelShader_Generate(in);
    EXPECT_NE(timed, first);
    EXPECT_EQ(qv_PixelShader_Generate(in), timed);
    qvPixelShaderKey key;
    // The key is built without the requirement words and without the shadow settings, so the name
    // has to take both in separately: the words as an argument, the settings from global state.
    ASSERT_TRUE(qv_PixelShaderKey_Build(key, in.sources, qvLightLayout{}, in.combiner, in.passFlags));
    const uint64_t name = qv_PixelShader_Name(key, in.requirements);
    qvShadowSettings shadow = qv_PixelShader_ShadowSettings();
    const qvShadowSettings kept = shadow;
    // Only one setting is flipped and the key stays the same, so a changed name can come from the
    // setting alone. Restoring it must bring the first name back.
    shadow.hardware = !shadow.hardware;
    qv_PixelShader_SetShadowSettings(shadow);
    EXPECT_NE(qv_PixelShader_Name(key, in.requirements), name);
    qv_PixelShader_SetShadowSettings(kept);
    EXPECT_EQ(qv_PixelShader_Name(key, in.requirements), name);
    // The map is emptied while the device is still set. The device is local to this test, so
    // neither its shaders nor its address may stay behind.
    qv_ShaderMaps_Clear();
    qv_Gfx_SetDevice(nullptr);
}

} // namespace
