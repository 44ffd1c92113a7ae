// Script files: module names to paths, the search under "#LUASCRIPT" with ".LOL" before ".LUA",
// dofile and modload with their failure texts, the module cache, and compiled chunks, which run
// from a signed archive and are refused from a loose folder.
#include "engine/data/FileSystem.h"
#include "engine/data/Wad.h"
#include "engine/data/WadTestKit.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaModuleCache.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/PrintService.h"

#include "LuaPrintCapture.h"
#include "LuaTestUtil.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

using qvtest::CompileChunk;

// The name is lower-cased and its dots become backslashes, apart from two kinds of dot that are
// kept: those of a leading ".\" or "..\" and the one before a final "lua" or "lol". "my.luatools"
// therefore splits into "my\luatools", because "luatools" only begins like an extension.
TEST(LuaModuleNames, ModuleNameToPath)
{
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"menus.frontend.main_menu", "menus\\frontend\\main_menu"},
        {".\\menus.frontend.lua", ".\\menus\\frontend.lua"},
        {"..\\a.b.lua", "..\\a\\b.lua"},
        {"my.luatools", "my\\luatools"},
        {"Cards.Common.LOL", "cards\\common.lol"},
        {".\\MENUS.Frontend.Main_Menu.lua", ".\\menus\\frontend\\main_menu.lua"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string path = c.name;
        // The conversion rewrites the string in place, so each case works on its own copy of the
        // name.
        qv_Lua_ModuleNameToPath(path);
        EXPECT_EQ(path, c.path) << c.name;
    }
}

TEST(LuaModuleNames, TemplatesSplitAtSemicolons)
{
    std::vector<std::string> parts;
    // The function is used like strtok: the first call passes the list, and later calls pass
    // nullptr to go on from the remembered position. Empty entries, here from ";;" and the final
    // ";", are skipped.
    for (const char* t = qv_Lua_NextPathTemplate(".\\?.lua;;scripts\\?.lua;"); t; t = qv_Lua_NextPathTemplate(nullptr))
        parts.emplace_back(t);
    EXPECT_EQ(parts, (std::vector<std::string>{".\\?.lua", "scripts\\?.lua"}));
    // Once the list is used up, further calls keep giving nullptr and do not start again.
    EXPECT_EQ(qv_Lua_NextPathTemplate(nullptr), nullptr);
}

TEST(LuaModuleNames, TemplatePositionIsPerThread)
{
    ASSERT_STREQ(qv_Lua_NextPathTemplate("a;b;c"), "a");
    std::string other;
    // The worker runs through a list of its own between two calls of this thread. Joining it first
    // fixes that order and makes reading "other" free of a race.
    std::thread([&other] {
        qv_Lua_NextPathTemplate("x;y");
        other = qv_Lua_NextPathTemplate(nullptr);
    }).join();
    EXPECT_EQ(other, "y");
    // With one position shared by all threads, the worker's "x;y" would have replaced this list
    // and "b" could not come back.
    EXPECT_STREQ(qv_Lua_NextPathTemplate(nullptr), "b");
}

// A temporary data folder mounted under "#LUASCRIPT" for each test.
class LuaModuleFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes that run side by side out of each
        // other's folders.
        root = fs::temp_directory_path() / ("brannoc-luavm-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "menus" / "frontend");
        ASSERT_EQ(qv_FileSystem_MountFolder(root.string(), "#LUASCRIPT", 0), 0);
        // Indexing the map creates the printer for id 1. GetPrinter only looks ids up, so this has
        // to come before Attach.
        service.printers[1];
        machine.Attach(&service, 1);
        // Throws away whatever attaching printed, so that Printed() gives only the test's own
        // output.
        service.printers[1].Take();
    }
    void TearDown() override
    {
        // The folder is unmounted before its files are deleted, so the file system does not keep a
        // mount whose folder is gone.
        qv_FileSystem_UnmountFolder(root.string());
        fs::remove_all(root);
    }
    void Write(const std::string& relative, const std::string& bytes)
    {
        fs::create_directories((root / relative).parent_path());
        // Binary mode keeps the bytes of a compiled chunk unchanged, and trunc lets a test replace
        // a file it wrote earlier. The stream closes on return, so the file is complete before a
        // script loads it.
        std::ofstream out(root / relative, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string Run(const char* code)
    {
        lua_State* L = machine.Thread();
        lua_settop(L, 0);
        // Exactly one result is asked for, so a chunk that returns nothing yields nil and Run
        // gives "nil", while further results are dropped.
        if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_settop(L, 0);
            return "ERR:" + message;
        }
        lua_getglobal(L, "tostring");
        // Moves tostring below the result, because lua_call expects the function under its
        // arguments.
        lua_insert(L, 1);
        lua_call(L, 1, 1);
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, 0);
        return out;
    }
    std::string Printed() { return service.printers[1].Take(); }

    fs::path root;
    qvtest::CaptureService service;
    // Declared after the service, so the machine is destroyed first, while the printer it was
    // attached to still exists.
    QV::CLua machine;
};

TEST_F(LuaModuleFiles, ModloadPrefersLolOverLua)
{
    Write("menus/frontend/main_menu.LUA", "return 'from lua'");
    EXPECT_EQ(Run("return modload('menus.frontend.main_menu')()"), "from lua");
    // This .LOL file holds plain source, so the extension decides only the search order and not
    // whether the content is compiled. The new file is picked up at once because modload keeps no
    // text unless cache_require asked for it.
    Write("menus/frontend/main_menu.LOL", "return 'from lol'");
    EXPECT_EQ(Run("return modload('menus.frontend.main_menu')()"), "from lol");
    // modload compiles only; nothing ran until the call above.
    Write("side.lua", "side_effect = true return 1");
    EXPECT_EQ(Run("local f = modload('side') return side_effect"), "nil");
    EXPECT_EQ(machine.ModuleCache().ModuleNames().count("side"), 1u);
}

TEST_F(LuaModuleFiles, MissingFilesGiveTheExactTexts)
{
    struct Case {
        const char* code;
        const char* text;
    };
    const Case cases[] = {
        {"modload('no.such.module')", "\nCLua::modLoad - Could not load \"no.such.module\" from \".\\?.lua;\" \n"},
        {"dofile('x')", "\nCLua::parseFile - Could not load \"x\"\n"},
        {"dofile('empty.lua')", "\nCLua::parseFile - Could not load \"empty.lua\"\n"},
        {"modload('empty')", "\nCLua::modLoad - Could not load \"empty\""},
        {"dofile('broken.lua')", "lua_dofile error parsing file broken.lua"},
    };
    // An empty file is reported like a missing one, by dofile and modload alike, while a file with
    // a syntax error gets a parsing message of its own.
    Write("empty.lua", "");
    Write("broken.lua", "return +");
    for (const Case& c : cases) {
        const std::string result = Run(c.code);
        EXPECT_EQ(result.rfind("ERR:", 0), 0u) << c.code;
        EXPECT_NE(result.find(c.text), std::string::npos) << c.code << " gave " << result;
    }
    // The compile message of the broken file was printed before the raise.
    EXPECT_NE(Printed().find("[string \"broken.lua\"]:1:"), std::string::npos);
}

TEST_F(LuaModuleFiles, DofilePassesThePathAndDiscardsResults)
{
    Write("scripts/setter.lua", "got = ... return 5");
    // The doubled escapes leave a single backslash in the path the script sees. dofile hands back
    // no results, so the file's 5 is lost and Run shows "nil".
    EXPECT_EQ(Run("return dofile('scripts\\\\setter.lua')"), "nil");
    EXPECT_EQ(Run("return got"), "scripts\\setter.lua");
    EXPECT_EQ(machine.DoFile("scripts\\setter.lua"), 0);
    // Called from C++, a missing file is an error code and not a raised script error.
    EXPECT_EQ(machine.DoFile("scripts\\missing.lua"), QV_ERR_NOT_FOUND);
}

TEST_F(LuaModuleFiles, RequireSearchesTheModuleCache)
{
    Write("menus/frontend/main_menu.lua", "loads = (loads or 0) + 1 return { name = ... }");
    EXPECT_EQ(machine.Require("menus.frontend.main_menu"), 0);
    EXPECT_TRUE(machine.IsLoaded("menus.frontend.main_menu"));
    // The module ran once, under Require, and received its own name as "...". This require gets
    // the stored table, so "loads" stays at 1 until Reload runs the file again.
    EXPECT_EQ(Run("return require('menus.frontend.main_menu').name"), "menus.frontend.main_menu");
    EXPECT_EQ(Run("return loads"), "1");
    machine.Reload("menus.frontend.main_menu");
    EXPECT_EQ(Run("return loads"), "2");
}

TEST_F(LuaModuleFiles, CacheRequireKeepsTheFirstTextUntilReleased)
{
    Write("cached.lua", "return 1");
    Run("cache_require('cached')");
    EXPECT_EQ(machine.ModuleCache().CachedCount(), 1u);
    Write("cached.lua", "return 2");
    // The text kept by cache_require wins over the changed file until it is released. In the
    // second round below, the cache holds "return 2" and hides "return 3" until cache_purge
    // empties it.
    EXPECT_EQ(Run("return modload('cached')()"), "1");
    Run("cache_release('cached')");
    EXPECT_EQ(machine.ModuleCache().CachedCount(), 0u);
    EXPECT_EQ(Run("return modload('cached')()"), "2");

    Run("cache_require('cached')");
    Write("cached.lua", "return 3");
    EXPECT_EQ(Run("return modload('cached')()"), "2");
    Run("cache_purge()");
    EXPECT_EQ(Run("return modload('cached')()"), "3");
    // A module that cannot be found leaves no entry in the cache.
    Run("cache_require('does.not.exist')");
    EXPECT_EQ(machine.ModuleCache().CachedCount(), 0u);

    Run("cache_dump()");
    const std::string names = Printed();
    // The cache is empty by now, yet "cached" is still listed, so the dump covers module names
    // seen earlier and not just the texts held at the moment.
    EXPECT_NE(names.find("cached\n"), std::string::npos) << names;
}

TEST_F(LuaModuleFiles, CompiledChunkInALooseFolderIsRefused)
{
    Write("compiled.LOL", CompileChunk("return 'ran'"));
    // The refusal is the same by all three routes but is reported differently: modload says it
    // could not load the module, dofile gives its parsing error, and Require returns a nonzero
    // code.
    const std::string result = Run("return modload('compiled')");
    EXPECT_NE(result.find("CLua::modLoad - Could not load \"compiled\""), std::string::npos) << result;
    EXPECT_NE(Printed().find(QV_LUA_BINARY_REFUSED), std::string::npos);
    const std::string viaDofile = Run("return dofile('compiled.lol')");
    EXPECT_NE(viaDofile.find("lua_dofile error parsing file compiled.lol"), std::string::npos) << viaDofile;
    EXPECT_NE(machine.Require("compiled"), 0);
}

TEST_F(LuaModuleFiles, CompiledChunkInASignedArchiveRuns)
{
    // Declared first, so the test key object lives from before the archive is packed until after
    // it is unmounted.
    WadTestKit::UseTestKey key;
    const std::string compiled = CompileChunk("return 'signed ' .. (... or '')");
    const std::vector<uint8_t> image = WadTestKit::Pack({{"SIGNED\\MODULE.LOL", {compiled.begin(), compiled.end()}}});
    // The archive is mounted under the same "#LUASCRIPT" name as the folder, so the ordinary
    // module search finds it.
    ASSERT_EQ(qv_FileSystem_MountWadImage("LUAVM_TEST", image.data(), image.size(), "TEST", "#LUASCRIPT", 0), 0);
    EXPECT_EQ(Run("return modload('signed.module')('x')"), "signed x");
    // require passes the module name as "...", and the string the chunk returns becomes the
    // module's value.
    EXPECT_EQ(Run("return require('signed.module')"), "signed signed.module");
    // TearDown unmounts only the folder, so the archive has to be removed here.
    qv_FileSystem_UnmountWad("LUAVM_TEST");
}

} // namespace
