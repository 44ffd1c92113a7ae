// Generated vertex shaders: one table of keys, each text compared byte for byte (CR LF lines)
// with its reference file and then compiled by the shader compiler; the refused keys; the
// QuaternionList length; the line appender and the fixed skinning and light lines.
// BRANNOC_UPDATE_REFERENCES=1 rewrites the reference files from the generator.
#include "engine/render/ShaderCompiler.h"
#include "engine/render/VertexShaderGen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Checks the vertex shader generator from plain key rows. Entry turns a row of kCases into a
// generator key, decoding hex strings through Hex and taking pass flags from PassFlags by the
// row's name. The first test generates each row's text, compares it with the file ReferencePath
// names and compiles it; the second generates rows again by name and searches them for single
// lines. The other tests use small inputs of their own. The row name ties row, pass flags,
// searched lines and reference file together, so a rename must reach all four.
constexpr uint32_t B(int n) { return 1u << n; }

// One key in compact form. The strings name just the bytes a row needs, and Entry leaves the
// others as default construction made them. vertexKinds also gives the light count, one light per
// pair: "000103" means three lights of kinds 0, 1 and 3.
struct Case {
    const char* name;
    qvVertexFormat format;
    uint32_t w0, w1;
    uint16_t features;
    const char* sources;     // output set source bytes, as hex pairs
    const char* layout;      // "byte=value" pairs of the light layout key
    const char* vertexKinds; // vertex light kinds, as hex pairs
};

// Each constant is a value in a multi-bit field, not a flag: the N values start at bit 7, the C
// values at bit 11, the T values at bit 13. Combine at most one from each, since C1 | C2 would
// read as 3.
constexpr qvVertexFormat POS = 0x4, N1 = 1u << 7, N3 = 3u << 7, C1 = 1u << 11, C2 = 2u << 11, T1 = 1u << 13, T2 = 1u << 14;
constexpr uint32_t SETS1 = 1u << 28, SETS2 = 2u << 28;

// Shifts bind tighter than |, so POS | 2u << 4 | N1 puts 2 into the field at bit 4. In a layout
// string the index is decimal but the value hexadecimal: 10=D0 stores 208 at index 10. A new row
// needs its own reference file before the comparison can pass.
const Case kCases[] = {
    {"unlit", POS | T1, 0, SETS1, 0, "00", "", ""},
    {"vertex_colour", POS | C1 | T1, 0, SETS1, 0x0F, "00", "", ""},
    {"two_sets_both_fogs", POS | T2, 0, SETS2 | B(11) | B(10), 0x0C, "0001", "", ""},
    {"one_set_both_fogs", POS | T1, 0, SETS1 | B(11) | B(10), 0, "00", "", ""},
    {"depth_pass", POS | T1, B(5), SETS1, 0, "00", "", ""},
    {"skin_1", POS | 1u << 4 | N1 | T1, B(13), SETS1, B(5), "00", "", "00"},
    {"skin_2", POS | 2u << 4 | N1 | T1, B(13), SETS1, B(5), "00", "", "00"},
    {"skin_3", POS | 3u << 4 | T1, 0, SETS1, B(5), "00", "", ""},
    {"skin_4", POS | 4u << 4 | N1 | C1 | T1, B(13), SETS1, B(5) | B(2), "00", "", "01"},
    {"vertex_lights_specular", POS | N1 | C2 | T1, B(14), SETS1, 0x0F, "00", "", "000103"},
    {"vertex_light_per_pixel", POS | N1 | T1, B(14), SETS1, 0x08, "00", "", "0809"},
    {"shadows_splits_gobo", POS | N1 | T1, B(5) | B(15) | B(24), SETS1, 0x08, "00", "0=3 1=1 2=1 3=1 6=80 10=D0 14=40", ""},
    {"packed_normals_tangent_frame", POS | N3 | 1u << 9 | T1 | QV_VF_PACKED_TEXCOORDS, B(4) | B(20) | B(21), SETS1, 0, "00", "", ""},
    {"generated_coordinates", POS | N1 | T2, 0, SETS2, 0, "0406", "", ""},
    {"reflection_and_normal", POS | N1 | T1, 0, SETS2, 0, "0507", "", ""},
    {"matrix_scroll_animation", POS | T2 | QV_VF_PACKED_TEXCOORDS, 0, SETS2, 0, "0841", "", ""},
    {"animated_offset", POS | T1, 0, SETS1, 0, "10", "", ""},
    {"frame_animation_colour1", POS | C2 | T1, 0, SETS2, 0, "3080", "", ""},
    {"billboard", POS | C1 | T1, 0, SETS1, B(4) | B(2), "00", "", ""},
    {"particles_1", POS | C2 | T1, 0, SETS1, 1u << 11, "00", "", ""},
    {"particles_2_lit", POS | T1, B(13), SETS1, 2u << 11, "00", "", ""},
    {"wobble_wave_far", POS | C1, 0, 0, B(14) | B(15) | B(6), "", "", ""},
    {"extrude_direction", POS | N1, 0, 0, B(7), "", "", ""},
    {"extrude_point", POS | N1, 0, 0, B(7) | 1u << 8, "", "", ""},
    {"instanced_screen_matrix", POS | T1 | QV_VF_INSTANCE_4X4, 0, SETS1, 0, "00", "", ""},
    {"instanced_camera_colour", POS | N1 | T1 | QV_VF_INSTANCE_4X3 | QV_VF_INSTANCE_COLOUR, B(13), SETS1 | B(13), 0x08, "00", "", "00"},
    {"clip_plane_alpha", POS | N1, B(13), 0, B(10) | 0x08, "", "", "00"},
    {"normals_pass", POS | N1 | T1, 0, SETS1, 0, "00", "", ""},
};
// Render pass flags per case name where not zero.
uint8_t PassFlags(const std::string& name)
{
    if (name == "two_sets_both_fogs" || name == "one_set_both_fogs") return 0x30;
    if (name == "depth_pass") return 0x80;
    if (name == "normals_pass") return 0x40;
    return 0;
}

// Stops at the end of the text, at a single digit left over, or after max bytes. Bytes of out
// beyond that are not touched, so the caller must initialise them. count, when given, receives the
// number written, 0 for an empty string.
void Hex(const char* text, uint8_t* out, size_t max, size_t* count = nullptr)
{
    size_t n = 0;
    // Each pair is copied into its own string because strtoul reads as many digits as it finds:
    // given "000103" directly, it would return 0x103 for the first byte instead of 0.
    for (const char* p = text; p[0] && p[1] && n < max; p += 2) out[n++] = uint8_t(std::strtoul(std::string(p, 2).c_str(), nullptr, 16));
    if (count) *count = n;
}

qvVertexShaderEntry Entry(const Case& c)
{
    qvVertexShaderEntry e;
    e.format = c.format;
    e.requirements.words[0] = c.w0;
    e.requirements.words[1] = c.w1;
    e.features = c.features;
    e.passFlags = PassFlags(c.name);
    Hex(c.sources, e.sources.bytes, 8);
    size_t lights = 0;
    Hex(c.vertexKinds, e.vertexLightKinds, 8, &lights);
    e.vertexLightCount = uint32_t(lights);
    std::istringstream pairs(c.layout);
    std::string pair;
    // Extraction splits at white space, so an empty layout runs the loop zero times. The index
    // must be a decimal number inside lightLayout; stoi throws when there is no number.
    while (pairs >> pair) {
        const size_t eq = pair.find('=');
        e.lightLayout[std::stoi(pair.substr(0, eq))] = uint8_t(std::strtoul(pair.substr(eq + 1).c_str(), nullptr, 16));
    }
    return e;
}

std::string ReferencePath(const char* name)
{
    return std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/render/references/shaders/vs_" + name + ".hlsl";
}

TEST(VertexShaderGenTest, EveryKeyMatchesItsReferenceAndCompiles)
{
    // Only the presence of the variable counts: setting it to 0 also turns rewriting on.
    const bool update = std::getenv("BRANNOC_UPDATE_REFERENCES") != nullptr;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string text;
        ASSERT_TRUE(qv_VertexShader_GenerateText(Entry(c), "vs_3_0", 256, text));
        // The temporary stream is closed at the end of this statement, before the file is opened
        // for reading below. Binary mode on both sides keeps CR LF as it is. In an update run the
        // comparison reads back what was just written, so the line-end and compile checks carry
        // the weight.
        if (update) std::ofstream(ReferencePath(c.name), std::ios::binary) << text;
        std::ifstream in(ReferencePath(c.name), std::ios::binary);
        ASSERT_TRUE(in) << "no reference " << ReferencePath(c.name);
        const std::string reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, reference);
        // Every line ends in CR LF.
        for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "at " << i;

        QV::qvShaderCode code;
        std::string error;
        EXPECT_TRUE(QV::ShaderCompiler::Compile(text, QV::qvShaderStage::vertex, "vsmain", {}, nullptr, code, error)) << error;
    }
}

// What the cases above must show, checked on the text itself rather than only on the reference.
TEST(VertexShaderGenTest, KeyFeaturesReachTheText)
{
    // Generates the text afresh for a row found by name. An unknown name gives an empty string, in
    // which nothing is found, so a check for absence depends on the name being spelled as in
    // kCases.
    auto text = [](const char* name) {
        for (const Case& c : kCases)
            if (std::string(c.name) == name) {
                std::string t;
                qv_VertexShader_GenerateText(Entry(c), "vs_3_0", 256, t);
                return t;
            }
        return std::string();
    };
    // contains is matched as a plain substring. A trailing CR LF pins a statement to the end of
    // its line, while a bare word such as ShadowSpaceVertexPos6 with present false excludes it
    // from the entire text.
    const struct {
        const char* name;
        const char* contains;
        bool present;
    } checks[] = {
        {"unlit", "unpacked_normal =", false},
        {"unlit", "\tfloat2 texcoords : TEXCOORD0;\r\n", true},
        {"two_sets_both_fogs", "\tOut.FogValues.x = fog_factor;\r\n", true},
        {"two_sets_both_fogs", "\tOut.FogValues.y = alpha_fog_factor;\r\n", true},
        {"one_set_both_fogs", "\tOut.texcoords.z = fog_factor;\r\n", true},
        {"one_set_both_fogs", "\tOut.texcoords.w = alpha_fog_factor;\r\n", true},
        {"depth_pass", "\tfloat2 Depth : TEXCOORD0;\r\n\tfloat4 col : COLOR0;\r\n\tfloat2 texcoords : TEXCOORD1;\r\n", true},
        {"depth_pass", "\tOut.WorldPos = world_space_vertex;", false},
        {"skin_1", "\tquaternion = QuaternionList[index.x];\r\n", true},
        {"skin_1", "\tvector_source.xyz += q_out.xyz;\r\n", true},
        {"skin_4", "\tquaternion = QuaternionList[index.w];\r\n", true},
        {"skin_4", "\tvector_source.xyz += q_out.xyz * In.bone_index0.www;\r\n", true},
        {"skin_4", "const float4\t\tQuaternionList[172] : register(c75);\r\n", true},
        {"skin_3", "\tfloat4 bone_index1 : BLENDINDICES1;\r\n", true},
        {"skin_3", "\tunpacked_normal.xyz = q_temp.xyz", false}, // no normals, no normal skinning
        {"vertex_lights_specular", "\tattenuation = dot(attenuation.xyz, light2_attenuation.xyz);\r\n", true},
        {"vertex_lights_specular", "\tvector_temp = light2_colour * temp_mat_diffuse;\r\n", true},
        {"vertex_light_per_pixel", "\tNdotH = dot(light0_attenuation.xyz, -unpacked_normal.xyz);\r\n", true},
        {"vertex_light_per_pixel", "light1_pos - vertex_pos_lighting_space", false},
        {"shadows_splits_gobo", "\tfloat4 GOBO_coords1 : TEXCOORD", true},
        {"shadows_splits_gobo", "\tOut.GOBO_coords1 = ApplyTranspose( float4(world_space_vertex, 1), shadow_matrix1 );\r\n", true},
        {"shadows_splits_gobo", "\tOut.ShadowSpaceVertexPos5 = ApplyTranspose( float4(world_space_vertex, 1), shadow_matrix6 );\r\n", true},
        {"shadows_splits_gobo", "ShadowSpaceVertexPos6", false},
        {"matrix_scroll_animation", "const float4\tmaterial_matrix_0_x : register(c75);\r\n", true},
        {"matrix_scroll_animation", "material_matrix_1", false},
        {"matrix_scroll_animation", "\tvector_temp.y += frac(material_animation_info_1.y);\r\n", true},
        {"animated_offset", "\tvector_temp.xy = frac(material_animation_info_0.zw);\r\n", true},
        {"instanced_screen_matrix", "\tfloat4x4 model_screen_matrix=In.s2mat;\r\n", true},
        {"instanced_camera_colour", "\tqvM43 model_camera_matrix=In.s2m2c;\r\n", true},
        {"instanced_camera_colour", "\tfloat4 material_diffuse=In.s2colour;\r\n", true},
        {"clip_plane_alpha", "const float4\t\tvsc_clip_plane : register(c24);\r\n", true},
        {"normals_pass", "float3 Normal : TEXCOORD0;", true},
        {"normals_pass", "Set2DTexcoordValue", false},
        {"extrude_point", "\tOut.position = ApplyMatrix(vector_source, model_screen_matrix);\r\n", true},
        {"wobble_wave_far", "\tOut.position = Out.position.xyww;\r\n", true},
    };
    for (const auto& c : checks) EXPECT_EQ(text(c.name).find(c.contains) != std::string::npos, c.present) << c.name << ": " << c.contains;
}

TEST(VertexShaderGenTest, KeysWhoseRegistersOverlapAreRefused)
{
    // The material matrix of source byte 08 and QuaternionList both start at c75, as the checks
    // above show for matrix_scroll_animation and skin_4, so one key cannot hold both. The name x
    // is unknown to PassFlags, which gives 0.
    qvVertexShaderEntry bonesAndMatrix = Entry({"x", POS | 2u << 4 | T1, 0, SETS1, B(5), "08", "", ""});
    qvVertexShaderEntry bonesAndParticles = Entry({"x", POS | 1u << 4 | C2 | T1, 0, SETS1, B(5) | 1u << 11, "00", "", ""});
    // Starting with text in the string shows that a refusal empties it rather than leaving old
    // contents.
    std::string text = "left over";
    EXPECT_FALSE(qv_VertexShader_GenerateText(bonesAndMatrix, "vs_3_0", 256, text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(qv_VertexShader_GenerateText(bonesAndParticles, "vs_3_0", 256, text));
    // A small device's list ends before the particle constants.
    EXPECT_TRUE(qv_VertexShader_GenerateText(bonesAndParticles, "vs_3_0", 116, text));
}

TEST(VertexShaderGenTest, QuaternionListFollowsTheDevice)
{
    // In the skin_4 text the list starts at c75, so 172 entries take c75 to c246, the end of 247
    // usable registers. From the same start, the 12 entries for 96 constants would end at c86.
    EXPECT_EQ(qv_VertexShader_QuaternionCount(256), 172);
    EXPECT_EQ(qv_VertexShader_QuaternionCount(0), 172); // 255 assumed: 247 usable
    EXPECT_EQ(qv_VertexShader_QuaternionCount(96), 12);
}

TEST(VertexShaderGenTest, FormattedLinesGrowAndEndInCrLf)
{
    std::string out;
    const std::string big(5000, 'a');
    qv_HLSL_AppendFormattedLine(out, "\t%s;", big.c_str());
    // 5000 letters plus the tab, the semicolon, CR and LF make 5004. Formatting into a smaller
    // fixed buffer would cut the text and lose the line end tested next.
    EXPECT_EQ(out.size(), 5000u + 4);
    EXPECT_EQ(out.substr(out.size() - 3), ";\r\n");
    out.clear();
    qv_HLSL_AppendFormattedLine(out, "%d_%s", 7, "x");
    EXPECT_EQ(out, "7_x\r\n");
}

} // namespace
