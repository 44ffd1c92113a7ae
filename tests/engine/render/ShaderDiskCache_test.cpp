// The compiled-shader cache on disk: a compile writes the shader's file and the next start takes
// it back without compiling; another driver, another source or a changed #include makes a file
// stale; a damaged file is refused, compiled again and written over; the built-in shader set
// through the shader maps; and the program itself, started twice on a virtual X display to its
// main menu, compiles nothing the second time.
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderDiskCache.h"
#include "engine/render/StateCache.h"
#include "tests/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

using namespace QV;
namespace fs = std::filesystem;

namespace {

const char* const kPixel = "float4 ps_main(float4 c : COLOR0) : COLOR\n{\n    return c * 0.5;\n}\n";
// TINT comes from an include, so the same source can give different GLSL when the include's text
// changes.
const char* const kPixelInclude = "#include \"tint.h\"\nfloat4 ps_main(float4 c : COLOR0) : COLOR\n{\n    return c * TINT;\n}\n";

// An include source held in memory. A test can change a file's text between two translations,
// which is how an edited include is played through; an unknown name returns false and leaves text
// as it was.
class Includes : public IShaderInclude {
public:
    bool Open(const std::string& name, std::string& text) override
    {
        auto it = files.find(name);
        if (it == files.end()) return false;
        text = it->second;
        return true;
    }
    std::map<std::string, std::string> files;
};

// Gives each test an empty cache folder, a fake device with a fixed driver identity, and empty
// shader maps. The members are public because the table of changes in the stale-file test holds
// lambdas that reach device and includes through a reference to this class. The folder is not
// created here; the cache makes it when it first writes.
class ShaderDiskCacheTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The process id and the test's name together keep parallel runs and neighbouring tests
        // apart.
        folder = fs::temp_directory_path() / ("qv_shader_disk_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        // The identity is written into each file's header and compared on reading. Without one the
        // cache keeps nothing, so it has to be set before the first translation.
        device.driverIdentity = "Test vendor | test renderer | 3.3 (1.0)";
        qv_ShaderMaps_Clear();
        qv_Gfx_SetDevice(&device);
        qv_ShaderDiskCache_SetFolder(folder.string());
        qv_ShaderDiskCache_ResetStats();
        includes.files["tint.h"] = "#define TINT float4(1, 0.5, 0.25, 1)\n";
    }
    void TearDown() override
    {
        qv_ShaderMaps_Clear();
        qv_Gfx_SetDevice(nullptr);
        qv_Shader_SetRequiredPixelLevel(-1);
        qv_ShaderDiskCache_SetFolder("");
        fs::remove_all(folder);
    }
    // One translation of a pixel text under name; cached tells whether it came from the file.
    bool Translate(const std::string& name, const char* text, bool& cached, qvShaderCode& code)
    {
        std::string error;
        const bool ok = qv_ShaderDiskCache_Translate(name, text, qvShaderStage::pixel, "ps_main", {}, &includes, code, error, cached);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // The cache names its file after the shader's name with .sha added.
    fs::path File(const std::string& name) const { return folder / (name + ".sha"); }
    static void Put(const fs::path& path, const std::string& text)
    {
        // Truncating replaces the whole old file, and binary mode keeps the bytes as given, which
        // the damage cases depend on.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    fs::path folder;
    FakeGfxDevice device;
    Includes includes;
};

TEST_F(ShaderDiskCacheTest, ACompileWritesItsFileAndTheNextTranslationReadsItBack)
{
    qvShaderCode first, second;
    // Starts as true, so the check for false shows that the call set it.
    bool cached = true;
    ASSERT_TRUE(Translate("ps0000000000000001", kPixel, cached, first));
    EXPECT_FALSE(cached);
    ASSERT_TRUE(fs::exists(File("ps0000000000000001")));
    const std::string text = ReadAll(File("ps0000000000000001"));
    // A reverse search limited to position 0 is a "starts with" test: the two header lines must
    // come first.
    EXPECT_EQ(text.rfind("#qvc shader cache 1\n#qvc name ps0000000000000001\n", 0), 0u) << text;
    EXPECT_NE(text.find("#qvc driver Test vendor | test renderer | 3.3 (1.0)\n"), std::string::npos) << text;
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);

    ASSERT_TRUE(Translate("ps0000000000000001", kPixel, cached, second));
    EXPECT_TRUE(cached);
    EXPECT_EQ(second.glsl, first.glsl);
    EXPECT_EQ(second.samplerMask, first.samplerMask);
    EXPECT_EQ(second.constantRegisters, first.constantRegisters);
    // Two calls make one compile, one hit and one write, so a hit does not write the file again.
    EXPECT_EQ(qv_ShaderDiskCache_Stats().compiles, 1);
    EXPECT_EQ(qv_ShaderDiskCache_Stats().hits, 1);
    EXPECT_EQ(qv_ShaderDiskCache_Stats().written, 1);
}

TEST_F(ShaderDiskCacheTest, AnotherDriverSourceOrIncludeMakesTheFileStaleAndItIsWrittenAgain)
{
    // A row changes either the surroundings, through change, or the source, through text. The
    // first translation uses the same include source in each row, so one thing differs at a time.
    struct Case {
        const char* what;
        std::function<void(ShaderDiskCacheTest&)> change;
        const char* text;
    } cases[] = {
        {"driver version", [](ShaderDiskCacheTest& t) { t.device.driverIdentity = "Test vendor | test renderer | 3.3 (1.1)"; }, kPixelInclude},
        {"renderer", [](ShaderDiskCacheTest& t) { t.device.driverIdentity = "Test vendor | other renderer | 3.3 (1.0)"; }, kPixelInclude},
        {"source", [](ShaderDiskCacheTest&) {}, "#include \"tint.h\"\nfloat4 ps_main(float4 c : COLOR0) : COLOR\n{\n    return c * TINT * 2;\n}\n"},
        {"include text", [](ShaderDiskCacheTest& t) { t.includes.files["tint.h"] = "#define TINT float4(0, 1, 0, 1)\n"; }, kPixelInclude},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string driver = device.driverIdentity;
        const auto files = includes.files;
        qvShaderCode before, after, again;
        bool cached = true;
        ASSERT_TRUE(Translate("psstale", kPixelInclude, cached, before));
        c.change(*this);
        // Reset after the first translation, so the counts below belong to the second one alone.
        qv_ShaderDiskCache_ResetStats();
        ASSERT_TRUE(Translate("psstale", c.text, cached, after));
        EXPECT_FALSE(cached);
        EXPECT_EQ(qv_ShaderDiskCache_Stats().stale, 1);
        EXPECT_EQ(qv_ShaderDiskCache_Stats().compiles, 1);
        // Another driver makes the file stale without changing the translation, so different GLSL
        // is expected just for the source and the include.
        if (std::string(c.what) == "include text" || std::string(c.what) == "source") {
            EXPECT_NE(after.glsl, before.glsl);
        }
        // Written over for the new one: the next translation takes it.
        ASSERT_TRUE(Translate("psstale", c.text, cached, again));
        EXPECT_TRUE(cached);
        EXPECT_EQ(again.glsl, after.glsl);
        // Puts the driver and the includes back and removes the file, so the next row starts from
        // the same point with nothing cached.
        device.driverIdentity = driver;
        includes.files = files;
        fs::remove_all(folder);
    }
}

TEST_F(ShaderDiskCacheTest, ADamagedFileIsRefusedCompiledAgainAndWrittenOver)
{
    qvShaderCode good;
    bool cached = false;
    ASSERT_TRUE(Translate("psdamage", kPixel, cached, good));
    const std::string whole = ReadAll(File("psdamage"));
    // The cache's own header lines start with #qvc; the shader code proper begins at its stage
    // line. The cuts and replacements below are placed relative to this point.
    const size_t body = whole.find("#qv stage");
    ASSERT_NE(body, std::string::npos);
    std::string flipped = whole;
    // Flips one bit near the end. The length still fits, so it is left to the checksum to notice.
    flipped[flipped.size() - 3] ^= 0x20;
    std::string badLength = whole;
    // "#qvc body " is 10 characters long, so this replaces the first digit of the length: 512,
    // say, would become 912.
    badLength.replace(badLength.find("#qvc body ") + 10, 1, "9");
    std::string otherName = whole;
    // The new name is as long as the old one, so the rest of the file keeps its place and content.
    otherName.replace(otherName.find("psdamage"), 8, "psdamagf");
    std::string badCode = whole.substr(0, body) + std::string(whole.size() - body, '#');
    // The noise row passes its length of 10 explicitly because the literal contains zero bytes,
    // where a plain C string would end.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut in the header", whole.substr(0, body / 2)},
        {"cut in the body", whole.substr(0, whole.size() - 10)},
        {"a byte changed in the body", flipped},
        {"a wrong body length", badLength},
        {"another shader's name", otherName},
        {"not a cache file", "float4 ps_main() : COLOR { return 0; }\n"},
        {"binary noise", std::string("\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00", 10) + std::string(300, '\xff')},
        {"a body whose checksum fits but is no code", badCode},
        {"longer than any shader", whole + std::string(1u << 20, ' ')},
    };
    // The damaged body's checksum is made to fit, so the code parser is what refuses it.
    {
        // Index 8 is the row with the unreadable code body. A row added or moved above it means
        // changing this number too.
        std::string& text = cases[8].text;
        const std::string newBody = text.substr(body);
        // The file's checksum takes each byte as unsigned and XORs before multiplying. The text
        // key multiplies first and sign-extends, so qv_Shader_TextKey cannot stand in here.
        uint64_t h = 0xCBF29CE484222325ull;
        for (unsigned char ch : newBody) {
            h ^= ch;
            h *= 0x100000001B3ull;
        }
        // Sixteen hex digits and the closing zero.
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
        const size_t line = text.find("#qvc body ");
        const size_t end = text.find('\n', line);
        // Replaces the line up to but not including its line break, with the new body's length and
        // checksum.
        text.replace(line, end - line, "#qvc body " + std::to_string(newBody.size()) + " " + hex);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(File("psdamage"), c.text);
        qv_ShaderDiskCache_ResetStats();
        qvShaderCode code;
        ASSERT_TRUE(Translate("psdamage", kPixel, cached, code));
        EXPECT_FALSE(cached);
        // Damage counts as refused, not as stale; stale is for intact files made under other
        // conditions.
        EXPECT_EQ(qv_ShaderDiskCache_Stats().refused, 1);
        EXPECT_EQ(qv_ShaderDiskCache_Stats().compiles, 1);
        EXPECT_EQ(code.glsl, good.glsl);
        // The new file equals the first one byte for byte, so it holds nothing that varies between
        // runs, and each row starts from a known state.
        EXPECT_EQ(ReadAll(File("psdamage")), whole);
    }
}

TEST_F(ShaderDiskCacheTest, NothingIsKeptWithoutAFolderADriverOrForABadName)
{
    qvShaderCode code;
    bool cached = true;
    device.driverIdentity.clear();
    ASSERT_TRUE(Translate("psnodriver", kPixel, cached, code));
    // The second call shows that the first left nothing behind to be found.
    ASSERT_TRUE(Translate("psnodriver", kPixel, cached, code));
    EXPECT_FALSE(cached);
    device.driverIdentity = "Test vendor | test renderer | 3.3 (1.0)";
    // The name becomes part of a path, so separators, blanks, an empty name and one of 41
    // characters are turned down. The shader is still translated, just not stored.
    for (const char* name : {"../escape", "a/b", "", "name with space", "x1234567890123456789012345678901234567890"}) {
        ASSERT_TRUE(Translate(name, kPixel, cached, code)) << name;
        EXPECT_FALSE(cached) << name;
    }
    EXPECT_FALSE(fs::exists(folder)) << "nothing written";
    // A text that does not compile writes nothing either.
    std::string error;
    EXPECT_FALSE(qv_ShaderDiskCache_Translate("psbroken", "float4 ps_main( : COLOR {", qvShaderStage::pixel, "ps_main", {}, nullptr, code, error, cached));
    EXPECT_FALSE(fs::exists(File("psbroken")));
}

TEST_F(ShaderDiskCacheTest, TheBuiltInShaderSetComesBackFromTheCacheWithoutACompile)
{
    qv_Shader_SetRequiredPixelLevel(0);
    qv_VertexShader_InitProfile();
    ASSERT_EQ(qv_PixelShader_CreateBuiltIns(), 0);
    const int cold = qv_Shader_CompileCount();
    // A lower bound, so that the comparisons after the restart cannot pass on an empty set.
    EXPECT_GT(cold, 60);
    EXPECT_EQ(qv_Shader_CacheHitCount(), 0);
    std::vector<std::string> glsl;
    for (int slot = 0; slot < QV_BUILTIN_PIXEL_SHADERS; ++slot) {
        ASSERT_NE(qv_PixelShader_BuiltIn(slot), nullptr) << slot;
        // The GLSL is copied out because clearing the maps below lets go of the shaders.
        glsl.push_back(qv_PixelShader_BuiltIn(slot)->code.glsl);
        // The file name is built from the key of the built-in's text, with false as the first
        // argument for a pixel shader.
        EXPECT_TRUE(fs::exists(File(qv_ShaderDiskCache_MapName(false, qv_Shader_TextKey(qv_PixelShader_BuiltInText(slot)))))) << slot;
    }
    // The next start: the maps are empty again, the files are there.
    qv_ShaderMaps_Clear();
    qv_VertexShader_InitProfile();
    ASSERT_EQ(qv_PixelShader_CreateBuiltIns(), 0);
    EXPECT_EQ(qv_Shader_CompileCount(), 0);
    // As many hits as there were compiles: nothing was skipped and nothing was translated anew.
    EXPECT_EQ(qv_Shader_CacheHitCount(), cold);
    for (int slot = 0; slot < QV_BUILTIN_PIXEL_SHADERS; ++slot) {
        ASSERT_NE(qv_PixelShader_BuiltIn(slot), nullptr) << slot;
        EXPECT_EQ(qv_PixelShader_BuiltIn(slot)->code.glsl, glsl[size_t(slot)]) << slot;
    }
}

// The program, as a player starts it: the first start writes the cache and says what its shader
// stage compiled; the second reaches the main menu compiling nothing (its stage's time is the
// benchmark's business, bench_shaders_movies); a damaged file is refused and compiled again by the
// third.
TEST(ShaderDiskCacheProgram, ASecondStartOfTheGameCompilesNoShader)
{
    ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok()) << "no X display and Xvfb could not be started";
    // The three starts share this home folder, and the cache in it is what carries over from one
    // start to the next.
    const fs::path home = fs::temp_directory_path() / ("qv_shader_program_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    const fs::path cache = home / "cache" / "Brannoc" / "shaders";
    // The fields start at -1 so that a missing report line fails the checks. Starting at 0, a
    // program that printed nothing would pass as having compiled nothing.
    struct Stage {
        int compiled = -1, cached = -1, refused = -1;
        double ms = -1;
        int later = 0; // "shader compiled:" lines after the stage
    };
    // Runs the program until the main menu has the focus, stops it and reads the figures from its
    // output. A start that never gets there fails the expectation but still returns what was
    // found.
    auto start = [&](const std::string& name) {
        ProgramRun run({"-window", "-quit-after", "60", "-instance", "shadercache" + std::to_string(::getpid())}, home, name);
        EXPECT_TRUE(run.WaitFor("focus item: menus.frontend.main_menu", 120)) << run.Output();
        run.Stop();
        const std::string output = run.Output();
        Stage s;
        std::smatch m;
        // For example, "shader stage: 70 compiled, 0 from the cache, 0 refused, 0 stale, 850.5 ms"
        // gives compiled 70, cached 0, refused 0 and ms 850.5. The stale figure has to be there
        // but is not kept.
        if (std::regex_search(output, m, std::regex("shader stage: (\\d+) compiled, (\\d+) from the cache, (\\d+) refused, \\d+ stale, ([0-9.]+) ms"))) {
            s.compiled = std::stoi(m[1]);
            s.cached = std::stoi(m[2]);
            s.refused = std::stoi(m[3]);
            s.ms = std::stod(m[4]);
        }
        // Keeps the output before the menu line. If that line is missing, find returns npos and
        // the whole output is searched.
        const std::string menu = output.substr(0, output.find("focus item: menus.frontend.main_menu"));
        for (size_t at = menu.find("shader compiled: "); at != std::string::npos; at = menu.find("shader compiled: ", at + 1)) ++s.later;
        return s;
    };
    const Stage cold = start("cold");
    ASSERT_GT(cold.compiled, 60);
    EXPECT_EQ(cold.cached, 0);
    ASSERT_TRUE(fs::is_directory(cache));
    const Stage warm = start("warm");
    EXPECT_EQ(warm.compiled, 0);
    EXPECT_EQ(warm.later, 0) << "a shader was compiled on the way to the main menu";
    // Each shader compiled by the first start has to be answered from the cache in the second.
    EXPECT_EQ(warm.cached, cold.compiled);
    EXPECT_GE(warm.ms, 0.0) << "the warm stage said no time";

    // One file damaged: that one is refused and compiled again, the rest come from the cache.
    const fs::path victim = cache / (qv_ShaderDiskCache_MapName(false, qv_Shader_TextKey(qv_PixelShader_BuiltInText(0))) + ".sha");
    ASSERT_TRUE(fs::exists(victim));
    {
        // Opening for reading and writing keeps the content. The last four bytes are overwritten
        // in place, so the length stays right and the body no longer fits its checksum.
        std::fstream file(victim, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-4, std::ios::end);
        file.write("####", 4);
    }
    const Stage mended = start("mended");
    EXPECT_EQ(mended.refused, 1);
    EXPECT_EQ(mended.compiled, 1);
    // If the first start compiled 70 shaders, this one takes 69 from the cache and compiles the
    // damaged one.
    EXPECT_EQ(mended.cached, cold.compiled - 1);
    fs::remove_all(home);
}

} // namespace
