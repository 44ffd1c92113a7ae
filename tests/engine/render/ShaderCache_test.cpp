// Shader keys, profiles and levels, the cache folders under the data roots, run-time compiling
// (a failing text is compiled once), the text rewrites of the HLSL front end and the include
// loader, on the fake device.
#include "engine/data/FileSystem.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderCompiler.h"
#include "engine/render/ShaderIncludeLoader.h"
#include "engine/render/StateCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace QV;

namespace {

// The shader maps, the installed device and the required pixel level are process-wide, so the
// fixture sets or resets them around each test. Clearing the maps also brings the compile count
// back to zero, which is why the tests can expect absolute counts such as 1 or 2.
class ShaderCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_ShaderMaps_Clear();
        qv_Gfx_SetDevice(&device);
    }
    void TearDown() override
    {
        // The maps are emptied while the device they were filled with is still installed.
        qv_ShaderMaps_Clear();
        qv_Gfx_SetDevice(nullptr);
        // -1 means that no level was asked for; a level left behind would change what the next
        // test's loader returns.
        qv_Shader_SetRequiredPixelLevel(-1);
    }
    FakeGfxDevice device;
};

TEST(ShaderKeys, TextHashFileNamesAndProfileLevels)
{
    // With no characters there is nothing to mix in, so the start value comes back unchanged.
    EXPECT_EQ(qv_Shader_TextKey(""), 0xCBF29CE484222325ull);
    // FNV-1: multiply, then XOR with the sign-extended character.
    EXPECT_EQ(qv_Shader_TextKey("a"), (0xCBF29CE484222325ull * 0x100000001B3ull) ^ 0x61ull);
    // As a signed char, 0xE9 is -23, and widening it to 64 bits sets the upper 56 bits. Treating
    // the character as unsigned would XOR with 0xE9 alone and give another key, so files named
    // after the key would no longer be found.
    EXPECT_EQ(qv_Shader_TextKey("\xE9"), (0xCBF29CE484222325ull * 0x100000001B3ull) ^ 0xFFFFFFFFFFFFFFE9ull);

    struct Name {
        const char* file;
        uint64_t key;
    } names[] = {{"vs00000000000000ff.sha", 255}, {"vsZZ.sha", 0}, {"ps0123456789ABCDEF.sha", 0x0123456789ABCDEFull}, {"vsabc.sha", 0xABC}, {"v", 0}};
    for (const Name& n : names) EXPECT_EQ(qv_ShaderCache_KeyFromFileName(n.file), n.key) << n.file;

    // Level 0 is both the answer for the 2_0 profile and the fallback for a name that is not
    // known, such as ps_4_0 or an empty one. Letter case does not matter: VS_2_B gives 1.
    struct Profile {
        const char* name;
        int level;
    } profiles[] = {{"vs_2_0", 0}, {"VS_2_B", 1}, {"ps_2_a", 2}, {"ps_3_0", 3}, {"ps_4_0", 0}, {"xx_3_0", 0}, {"", 0}};
    for (const Profile& p : profiles) EXPECT_EQ(qv_ShaderProfile_Level(p.name), p.level) << p.name;
}

TEST_F(ShaderCacheTest, PixelLevelsGiveTheirErrors)
{
    qv_Shader_SetRequiredPixelLevel(-1);
    // No level has been asked for, and that is an error of its own, distinct from a device that is
    // too weak.
    EXPECT_EQ(PixelShaderSetLoader(), QV_ERR_NO_PIXEL_LEVEL);
    qv_Shader_SetRequiredPixelLevel(1);
    // Version 0x0200 gives the profile ps_2_0, which is level 0 and so below the required 1.
    // Version 0x0300 further down gives level 3 and passes.
    device.mutableCaps().pixelShaderVersion = 0x0200;
    EXPECT_EQ(PixelShaderSetLoader(), QV_ERR_PIXEL_LEVEL_LOW);
    EXPECT_STREQ(qv_PixelShader_ProfileName(), "ps_2_0");
    EXPECT_EQ(qv_PixelShader_CreateBuiltIns(), QV_ERR_PIXEL_LEVEL_LOW);
    // The level is checked before any shader is made, so slot 0 is still empty after the error.
    EXPECT_EQ(qv_PixelShader_BuiltIn(0), nullptr);
    device.mutableCaps().pixelShaderVersion = 0x0300;
    EXPECT_EQ(qv_PixelShader_CreateBuiltIns(), 0);
    for (int slot = 0; slot < QV_BUILTIN_PIXEL_SHADERS; ++slot) EXPECT_NE(qv_PixelShader_BuiltIn(slot), nullptr) << slot;
    // Binding: a slot, none for -1, nothing for anything else.
    qv_PixelShader_SetBuiltIn(5);
    EXPECT_EQ(qv_StateCache_CurrentPixelShader(), qv_PixelShader_BuiltIn(5));
    // The count is one past the last slot. An out-of-range number leaves the shader of slot 5
    // bound, while -1 unbinds it.
    qv_PixelShader_SetBuiltIn(QV_BUILTIN_PIXEL_SHADERS);
    EXPECT_EQ(qv_StateCache_CurrentPixelShader(), qv_PixelShader_BuiltIn(5));
    qv_PixelShader_SetBuiltIn(-1);
    EXPECT_EQ(qv_StateCache_CurrentPixelShader(), nullptr);
}

TEST_F(ShaderCacheTest, AFailedCompileIsRememberedAndCompiledOnce)
{
    const char* bad = "float4 ps_main() : COLOR { return undefined_thing; }";
    // The text uses an undeclared name, so it cannot compile. A key of 0 makes the function file
    // the result under the hash of the text, as the lookup below shows.
    EXPECT_EQ(qv_Shader_CompilePixel(bad, 0), nullptr);
    EXPECT_EQ(qv_Shader_CompileCount(), 1);
    // The failure is kept as an entry without a shader. To tell "failed before" from "never
    // tried", ask whether the key exists; the null pointer says the same for both.
    EXPECT_TRUE(qv_Shader_HasPixelKey(qv_Shader_TextKey(bad)));
    EXPECT_EQ(qv_Shader_CompilePixel(bad, 0), nullptr);
    EXPECT_EQ(qv_Shader_CompileCount(), 1);

    const char* good = "float4 ps_main() : COLOR { return float4(1, 0, 0, 1); }";
    // A key other than 0 is used as given, so the shader is found under 0x1234 and not under its
    // text's hash.
    GfxShader* a = qv_Shader_CompilePixel(good, 0x1234);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(qv_Shader_CompilePixel(good, 0x1234), a);
    // One failed compile and one good one make 2; both repeated calls were answered from the map.
    EXPECT_EQ(qv_Shader_CompileCount(), 2);
    EXPECT_EQ(qv_Shader_FindPixel(0x1234), a);

    // Without a device nothing is compiled or remembered.
    qv_Gfx_SetDevice(nullptr);
    EXPECT_EQ(qv_Shader_CompileVertex("float4 vsmain(float4 p : POSITION) : POSITION { return p; }"), nullptr);
    // The count stays at 2 because the missing device is noticed before a compile is counted.
    EXPECT_EQ(qv_Shader_CompileCount(), 2);
}

TEST_F(ShaderCacheTest, CacheFoldersUnderEveryRootAndTheLaterRootWins)
{
    namespace fs = std::filesystem;
    // The process id keeps two runs on the same machine out of each other's folder.
    const fs::path base = fs::temp_directory_path() / ("brannoc_shader_cache_" + std::to_string(getpid()));
    fs::remove_all(base);
    qvShaderCode code;
    code.stage = qvShaderStage::vertex;
    code.constantRegisters = 4;
    code.attributes.push_back({"qv_in_POSITION0", DECLUSAGE_POSITION, 0});
    // Writes a valid shader file whose GLSL carries the marker as a comment. The marker shows
    // later which root's file was loaded, as the codes are otherwise the same.
    auto write = [&](const fs::path& root, const char* name, const std::string& marker) {
        const fs::path folder = root / "VertexShaders" / "PC" / "vs_3_0";
        fs::create_directories(folder);
        code.glsl = "#version 330\n// " + marker + "\nvoid main()\n{\n}\n";
        std::ofstream(folder / name, std::ios::binary) << qv_ShaderCode_Serialise(code);
    };
    write(base / "one", "vs00000000000000ff.sha", "first");
    // The name differs in case from the one in the first root but parses to the same key, 255, so
    // the two files compete for one map entry.
    write(base / "two", "VS00000000000000FF.SHA", "second");
    // This key exists only in the second root, so finding it proves that the second folder was
    // read too.
    write(base / "two", "vs10.sha", "other");
    {
        const fs::path folder = base / "one" / "VertexShaders" / "PC" / "vs_3_0";
        std::ofstream(folder / "vs20.sha") << "not a shader";
    }
    qv_FileSystem_Reset();
    qv_FileSystem_SetDataRoot((base / "one").string());
    ASSERT_EQ(qv_FileSystem_MountFolder((base / "two").string(), "#DATA", 1), 0);
    const std::vector<std::string> roots = qv_FileSystem_DataRoots();
    // The test must stop here if a root is missing, because roots[1] is read below.
    ASSERT_EQ(roots.size(), 2u);

    // Choosing the profile also loads the files from its folder under each root; the lookups below
    // compile nothing.
    qv_VertexShader_InitProfile();
    EXPECT_STREQ(qv_VertexShader_ProfileName(), "vs_3_0");
    GfxShader* s = qv_Shader_FindVertex(255);
    ASSERT_NE(s, nullptr);
    // The root listed later replaces the earlier one's file of the same key.
    const bool secondWins = roots[1].find("two") != std::string::npos;
    EXPECT_NE(s->code.glsl.find(secondWins ? "second" : "first"), std::string::npos);
    EXPECT_NE(qv_Shader_FindVertex(0x10), nullptr);
    EXPECT_FALSE(qv_Shader_HasVertexKey(0x20)); // refused file: skipped
    EXPECT_EQ(s->code.attributes.size(), 1u);
    // The roots are process-wide and would go on pointing at folders that are removed next.
    qv_FileSystem_Reset();
    fs::remove_all(base);
}

#ifdef BRANNOC_SHADERCACHE_TOOL
TEST_F(ShaderCacheTest, TheToolsFilesLoadAsTheBuiltInsKeys)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("brannoc_shadercache_tool_" + std::to_string(getpid()));
    fs::remove_all(root);
    // The tool writes its files under the root given as its first argument. Its normal output is
    // dropped, so its exit status is what tells whether it worked.
    const std::string command = std::string(BRANNOC_SHADERCACHE_TOOL) + " " + root.string() + " --builtins > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    qv_FileSystem_Reset();
    qv_FileSystem_SetDataRoot(root.string());
    qv_Shader_SetRequiredPixelLevel(1);
    // The loader picks the profile and reads the tool's files into the pixel map, so it has to run
    // after the data root is set.
    ASSERT_EQ(PixelShaderSetLoader(), 0);
    // Taken after loading, so that the comparison below counts just the compiles the loop causes.
    const int compiles = qv_Shader_CompileCount();
    for (int slot = 0; slot < QV_BUILTIN_PIXEL_SHADERS; ++slot) {
        // The tool and the engine must hash exactly the same text. One changed character in a
        // built-in gives a new key, and the file made for the old text is not found.
        const uint64_t key = qv_Shader_TextKey(qv_PixelShader_BuiltInText(slot));
        ASSERT_TRUE(qv_Shader_HasPixelKey(key)) << slot;
        EXPECT_NE(qv_Shader_CompilePixel(qv_PixelShader_BuiltInText(slot), 0), nullptr) << slot;
    }
    EXPECT_EQ(qv_Shader_CompileCount(), compiles); // every one came from a file
    qv_FileSystem_Reset();
    fs::remove_all(root);
}
#endif

TEST(ShaderCodeFiles, RoundTripAndRefusals)
{
    qvShaderCode code;
    code.stage = qvShaderStage::pixel;
    code.constantRegisters = 17;
    code.usesBool0 = true;
    // 0x5 has bits 0 and 2 set, meaning samplers 0 and 2.
    code.samplerMask = 0x5;
    code.glsl = "#version 330\nvoid main()\n{\n}\n";
    qvShaderCode back;
    ASSERT_TRUE(qv_ShaderCode_Parse(qv_ShaderCode_Serialise(code), back));
    EXPECT_EQ(back.glsl, code.glsl);
    EXPECT_EQ(back.constantRegisters, 17);
    EXPECT_TRUE(back.usesBool0);
    EXPECT_EQ(back.samplerMask, 5u);
    // The texts are, in order: nothing at all, a header without a GLSL part, an unknown stage, too
    // many constant registers, no header, and a GLSL part without a main function.
    const char* bad[] = {"", "#qv stage vertex\n", "#qv stage sideways\n#qv glsl\nvoid main(){}", "#qv constants 999\n#qv stage pixel\n#qv glsl\nvoid main(){}", "garbage", "#qv stage pixel\n#qv glsl\nno entry"};
    for (const char* text : bad) EXPECT_FALSE(qv_ShaderCode_Parse(text, back)) << text;
}

TEST(ShaderCompilerRewrite, DirectXNineFormsBecomeWhatTheFrontEndReads)
{
    // Each row gives a fragment the rewritten text must contain and one it must no longer contain;
    // a null mustLack skips the second check. In the vertex row POSITION changes in the struct
    // that vsmain returns but stays in its input struct, so one long fragment checks both.
    struct Case {
        qvShaderStage stage;
        const char* in;
        const char* mustHave;
        const char* mustLack;
    } cases[] = {
        {qvShaderStage::pixel, "const float4 X : register(c3);", "uniform float4 X : register(c3);", "const float4 X"},
        {qvShaderStage::pixel, "static const float Y = 2.0;", "static const float Y = 2.0;", "uniform"},
        {qvShaderStage::pixel, "float4 ps_main(float2 p : VPOS) : COLOR", ": SV_Position", "VPOS"},
        {qvShaderStage::vertex, "struct VS_OUTPUT { float4 P : POSITION; };\nstruct VS_INPUT { float4 P : POSITION; };\nVS_OUTPUT vsmain(VS_INPUT In)", "struct VS_OUTPUT { float4 P : SV_Position; };\nstruct VS_INPUT { float4 P : POSITION; };", nullptr},
        {qvShaderStage::pixel, "bool flag : register(b0);\nfloat4 f() { return flag ? 1 : 0; }", "(qv_Bool0.x != 0.0) ? 1 : 0", "bool flag"},
    };
    for (const Case& c : cases) {
        // The entry function's name is passed along with the stage, and it has to match the name
        // used in the row's text.
        const std::string out = ShaderCompiler::Rewrite(c.in, c.stage, c.stage == qvShaderStage::vertex ? "vsmain" : "ps_main");
        EXPECT_NE(out.find(c.mustHave), std::string::npos) << out;
        if (c.mustLack) {
            EXPECT_EQ(out.find(c.mustLack), std::string::npos) << out;
        }
    }
}

TEST(ShaderCompilerTranslation, RegistersSamplersAndSemanticsAreRecorded)
{
    qvShaderCode code;
    std::string error;
    ASSERT_TRUE(ShaderCompiler::Compile("float4 A : register(c2);\nsampler2D T : register(s3);\nfloat4 ps_main(float2 uv : TEXCOORD1) : COLOR { return tex2D(T, uv) * A; }", qvShaderStage::pixel, "ps_main", {}, nullptr, code, error)) << error;
    // The count is the highest register used plus one: c2 alone gives 3, and the uniform array is
    // declared with that size although c0 and c1 are unused.
    EXPECT_EQ(code.constantRegisters, 3);
    // The mask has one bit per sampler register, so s3 gives 8.
    EXPECT_EQ(code.samplerMask, 1u << 3);
    EXPECT_NE(code.glsl.find("uniform vec4 ps_c[3]"), std::string::npos) << code.glsl;
    EXPECT_NE(code.glsl.find("qv_s3"), std::string::npos);
    EXPECT_NE(code.glsl.find("in vec2 qv_v_TEXCOORD1"), std::string::npos);
    // The HLSL text says nothing of an alpha test; the translation adds it to the pixel shader by
    // itself.
    EXPECT_NE(code.glsl.find("qv_AlphaTest"), std::string::npos);

    ASSERT_TRUE(ShaderCompiler::Compile("float4 M[4] : register(c5);\nstruct O { float4 p : POSITION; float4 c : COLOR0; };\nO vsmain(float4 p : POSITION, float4 c : COLOR1) { O o; o.p = mul(p, float4x4(M[0], M[1], M[2], M[3])); o.c = c; return o; }", qvShaderStage::vertex, "vsmain", {}, nullptr, code, error)) << error;
    // The array of four starts at c5 and takes c5 to c8, which makes 9 registers.
    EXPECT_EQ(code.constantRegisters, 9);
    ASSERT_EQ(code.attributes.size(), 2u);
    EXPECT_EQ(code.attributes[1].usage, DECLUSAGE_COLOR);
    // The semantic COLOR1 is split into the usage COLOR and the index 1. Attributes follow the
    // order of the parameters, so the position comes first.
    EXPECT_EQ(code.attributes[1].usageIndex, 1);
    EXPECT_NE(code.glsl.find("qv_PixelOffset"), std::string::npos);
    // The translation also adds the pixel offset and turns the vertical axis over at the end of a
    // vertex shader.
    EXPECT_NE(code.glsl.find("gl_Position.y = -gl_Position.y"), std::string::npos);

    EXPECT_FALSE(ShaderCompiler::Compile("float4 ps_main() : COLOR { return nothing; }", qvShaderStage::pixel, "ps_main", {}, nullptr, code, error));
    EXPECT_FALSE(error.empty());
}

TEST(ShaderIncludes, BuiltInsNeverTouchFilesOthersAreReadEachTime)
{
    ShaderIncludeLoader loader;
    // The counter is static and shared by all loaders in the process, so the test compares
    // differences from this start.
    const int reads = ShaderIncludeLoader::FileReads();
    std::string text;
    EXPECT_TRUE(loader.Open("HLSL_Util.h", text));
    EXPECT_NE(text.find("HLSL_UTIL_H"), std::string::npos);
    EXPECT_TRUE(loader.Open("HLSL_Lighting.h", text));
    EXPECT_EQ(ShaderIncludeLoader::FileReads(), reads);
    EXPECT_FALSE(loader.Open("hlsl_util.h", text)); // names compare exactly
    EXPECT_FALSE(loader.Open("NoSuchInclude.h", text));
    // The two failed names count as two reads: the counter goes up for the attempt, whether or not
    // a file is found. The differently cased name also took the file path, since it matches no
    // built-in.
    EXPECT_EQ(ShaderIncludeLoader::FileReads(), reads + 2);

    // Both built-in includes compile in a pixel shader.
    qvShaderCode code;
    std::string error;
    // The entry calls EncodeNormal and DecodeNormal, so the included functions have to translate
    // as well as be found.
    EXPECT_TRUE(ShaderCompiler::Compile("#include \"HLSL_Lighting.h\"\nfloat4 ps_main(float3 n : TEXCOORD0) : COLOR { return float4(EncodeNormal(DecodeNormal(n)), 1); }", qvShaderStage::pixel, "ps_main", {{"COMPILING_SHADER", "(1)"}}, &loader, code, error)) << error;
}

} // namespace
