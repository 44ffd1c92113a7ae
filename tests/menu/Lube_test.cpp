// The menu system's host: its own sandboxed, budgeted script state, the globals and enumeration
// tables it publishes, root scripts under "#LUBE", events and reloads, the stacks and focus
// queries, the frame passes' property delivery and floating part (a golden draw log), and the
// shared services counted across hosts.
#include "engine/data/FileSystem.h"
#include "engine/maths/Matrix23.h"
#include "engine/render/TextObject.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaBudget.h"
#include "engine/script/LuaState.h"
#include "engine/system/Thread.h"
#include "menu/draw/LubeScreenInfo.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeClasses.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMethodNames.h"
#include "menu/system/LubeServices.h"
#include "menu/system/PropertyManager.h"

#include "BrannocSourceDir.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kControls[] = {"FRONTEND_UP", "FRONTEND_DOWN", "FRONTEND_LEFT", "FRONTEND_RIGHT", "FRONTEND_ACCEPT",
                                 "FRONTEND_BACK", "START_BUTTON", "SELECT_BUTTON", "ZOOM_IN", "ZOOM_OUT"};
int FakeControlCount() { return 10; }
const char* FakeControlName(int index) { return index >= 0 && index < 10 ? kControls[index] : ""; }

class LubeHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qv_Thread_RecordMainThread(); }
    void SetUp() override
    {
        fixtures = fs::path(BRANNOC_SOURCE_DIR) / "tests" / "menu" / "fixtures" / "lube";
        ASSERT_EQ(qv_FileSystem_MountFolder(fixtures.string(), "#LUBE", 0), 0);
        // A small budget keeps the runaway cases short; every fixture script fits in it easily.
        savedBudget = qv_Lua_GetInstructionBudget();
        qv_Lua_SetInstructionBudget(2000000);
        lube = std::make_unique<QV::CLube>();
        lube->SetControlSource(&FakeControlCount, &FakeControlName);
        lube->Initialise();
    }
    void TearDown() override
    {
        lube.reset();
        qv_Lua_SetInstructionBudget(savedBudget);
        qv_FileSystem_UnmountFolder(fixtures.string());
        if (!scratch.empty()) {
            qv_FileSystem_UnmountFolder(scratch.string());
            fs::remove_all(scratch);
        }
    }
    // Runs a chunk in the script context, protected and budgeted as a host call; "ERR:" and the
    // message when it failed, else the result through tostring.
    std::string Eval(const std::string& code)
    {
        lua_State* L = lube->ScriptContext().Thread();
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=probe");
        if (status == 0) status = qv_Lua_PCall(L, 0, 1, 0);
        std::string out;
        if (status != 0) {
            out = std::string("ERR:") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            lua_getglobal(L, "tostring");
            lua_insert(L, 1);
            lua_call(L, 1, 1);
            out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        }
        lua_settop(L, 0);
        return out;
    }

    fs::path fixtures;
    fs::path scratch;
    uint32_t savedBudget = 0;
    std::unique_ptr<QV::CLube> lube;
};

TEST_F(LubeHost, GlobalsAndControlsArePublished)
{
    for (const char* global : {"ui", "input", "sound", "graphics", "dlg", "animation_data", "properties", "pms"}) {
        // Every global is a script object: a proxy table carrying its class metatable.
        EXPECT_EQ(Eval(std::string("return type(") + global + ") ~= 'nil' and getmetatable(" + global +
                       ") ~= nil"),
                  "true")
            << global;
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Eval(std::string("return CONTROL_") + kControls[i]), std::to_string(i)) << kControls[i];
    EXPECT_EQ(Eval("return CONTROL_NOT_A_CONTROL"), "nil");
}

TEST_F(LubeHost, EnumerationTablesHoldTheirValues)
{
    struct Case {
        const char* expression;
        const char* value;
    };
    const Case cases[] = {
        {"blend_mode.modulate_x2", "6"},
        {"blend_mode.none", "9"},
        {"blend_mode.subtractive", "3"},
        {"anchor.bottom_right", "17"},
        {"anchor.none", "0"},
        {"anchor.top_left", "9"},
        {"text_alignment.centre", "4"},
        {"text_alignment.bottom", "8"},
        {"pixel_shader.default", "0"},
        {"pixel_shader.gradient_alpha_mask", "43"},
        {"pixel_shader.monochrome_fader", "45"},
        {"pixel_shader.monochrome_fader_alpha_mask", "46"},
        {"pixel_shader.chrome_edge", "62"},
        {"transition.audio_envelope", "8"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(std::string("return ") + c.expression), c.value) << c.expression;
    // The transition kinds are the numbers 0 to 14 but 2, each once.
    EXPECT_EQ(Eval("local seen, n = {}, 0 for k, v in pairs(transition) do assert(not seen[v]) seen[v] = k n = n + 1 end "
                   "for v = 0, 14 do if v ~= 2 then assert(seen[v], v) end end return n"),
              "14");
}

TEST_F(LubeHost, RootScriptsModulesAndSettings)
{
    EXPECT_TRUE(lube->RunScript("boot"));
    EXPECT_EQ(Eval("return boot_runs"), "1");
    EXPECT_EQ(Eval("return boot_saw_ui"), "true");
    EXPECT_FALSE(lube->RunScript("no_such_script"));

    // An unknown menu is required as a module; nothing is found.
    EXPECT_EQ(lube->FindMenu("scratch_menu"), nullptr);
    EXPECT_EQ(Eval("return scratch_requires"), "1");
    EXPECT_EQ(lube->FindMenu("no_such_menu"), nullptr);

    lube->ReloadScripts();
    EXPECT_EQ(Eval("return types_loads"), "1");
    lube->ReloadScripts();
    EXPECT_EQ(Eval("return types_loads"), "2");

    EXPECT_STREQ(lube->GetPlatformString(), "PC");
    ASSERT_NE(QV::qv_Lube_ScreenInfo(), nullptr);
    EXPECT_EQ(QV::qv_Lube_ScreenInfo()->screenDensity, 72);
    EXPECT_EQ(QV::qv_Lube_ScreenInfo()->densityThreshold, 280);
    EXPECT_EQ(lube->GetInputController(), -1);
    ASSERT_NE(lube->Input(), nullptr);
    EXPECT_EQ(lube->Input()->controllerMode, -3);
    lube->SetAuthoredResolution(1280, 1024);
    EXPECT_EQ(QV::qv_Lube_ScreenInfo()->authoredCentreX, 640.0f);
    EXPECT_EQ(QV::qv_Lube_ScreenInfo()->authoredCentreY, 512.0f);
}

TEST_F(LubeHost, EventsAndScriptFunctions)
{
    ASSERT_EQ(lube->ScriptContext().Require("user"), 0);
    lube->RaiseEvent("user", "tick");
    lube->CallScriptFunction("user.tick");
    EXPECT_EQ(Eval("return ticks"), "2");
    // Missing modules and functions are no error and leave nothing behind.
    lube->RaiseEvent("user", "no_such_event");
    lube->RaiseEvent("no_such_module", "tick");
    lube->CallScriptFunction("no_such_global");
    EXPECT_EQ(lube->GetScriptStack().Size(), 0);
    EXPECT_EQ(Eval("return ticks"), "2");
}

// Menu scripts are data: the same sandbox as the card scripts.
TEST_F(LubeHost, MenuScriptsRunSandboxed)
{
    struct Case {
        const char* expression;
        const char* value;
    };
    const Case cases[] = {
        {"io", "nil"},
        {"os", "nil"},
        {"(loadfile('/etc/passwd'))", "nil"},
        {"debug.sethook", "nil"},
        {"debug.setmetatable", "nil"},
        {"type(debug.traceback)", "function"},
        {"type(debug.getinfo)", "function"},
        {"(package.loadlib('libc.so.6', 'system'))", "nil"},
        {"(dofile('/etc/passwd'))", "ERR:"},
    };
    for (const Case& c : cases) {
        const std::string got = Eval(std::string("return ") + c.expression);
        EXPECT_EQ(got.substr(0, std::strlen(c.value)), c.value) << c.expression << " gave " << got;
    }
    // A compiled chunk handed to the loaders is refused.
    EXPECT_EQ(Eval("return (loadstring(string.dump(function() return 1 end)))"), "nil");
    EXPECT_EQ(Eval("local s = string.dump(function() return 1 end) "
                   "return (load(function() local r = s s = nil return r end))"),
              "nil");
}

TEST_F(LubeHost, CompiledRootScriptIsRefused)
{
    scratch = fs::temp_directory_path() / ("brannoc-lube-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    {
        lua_State* L = luaL_newstate();
        ASSERT_EQ(luaL_loadstring(L, "compiled_ran = true"), 0);
        std::string bytes;
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* out) {
                static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &bytes);
        lua_close(L);
        std::ofstream(scratch / "compiled.lua", std::ios::binary) << bytes;
    }
    ASSERT_EQ(qv_FileSystem_MountFolder(scratch.string(), "#LUBE", 1), 0);
    EXPECT_FALSE(lube->RunScript("compiled"));
    EXPECT_EQ(Eval("return compiled_ran"), "nil");
}

TEST_F(LubeHost, RunawayScriptsAreStoppedAndTheHostGoesOn)
{
    EXPECT_FALSE(lube->RunScript("spin"));
    EXPECT_NE(lube->ScriptContext().LastErrorText().find("spin"), std::string::npos)
        << lube->ScriptContext().LastErrorText();
    EXPECT_TRUE(lube->RunScript("boot"));
    EXPECT_EQ(Eval("return boot_runs"), "1");

    // A handler that loops is stopped in its own pass; the next pass runs.
    ASSERT_EQ(lube->ScriptContext().Require("user"), 0);
    lube->RaiseEvent("user", "tick");
    lube->RaiseEvent("user", "spin");
    EXPECT_EQ(lube->GetScriptStack().Size(), 0);
    lube->RaiseEvent("user", "tick");
    EXPECT_EQ(Eval("return ticks"), "2");
}

TEST(LubeClassNames, PendingMethodTables)
{
    struct Case {
        const char* className;
        size_t count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"QV_LuaBaseUI", 102, "create_menu", "info"}, // 103 pairs with the closing one
        {"QV_LubeInput", 18, "control_triggered", "is_input_alive"},
        {"QV_LubeMenu", 154, "show", "reset_forced_controllers"},
        // The item's 124 entries, "get_origin" twice among them.
        {"QV_LubeMenuItem", 124, "create_particles", "set_screen_anchor"},
        {"QV_LubeMenuStack", 51, "set_screen", "contains_menu"},
        {"QV_LubeMIPAnimation", 77, "get_part_id", "set_fb2_set_looping"},
        {"QV_LubeMIPBar", 72, "get_part_id", "set_bar_skew"},
        {"QV_LubeMIPPoly", 61, "get_part_id", "set_box"},
        {"QV_LubeMIPPolyShape", 66, "get_part_id", "set_debug_poly"},
        {"QV_LubeMIPLineEdit", 23, "get_part_id", "get_ime_candidate_pos"},
        {"QV_LubeMIPLubeAnimationTweener", 66, "get_part_id", "set_registration"},
        {"QV_LubeMIPTimer", 1, "set", "set"},
        {"QV_LubeMIPAudio", 14, "load", "get_part_id"},
        {"QV_LubeMIPPositionReporter", 1, "get_screen_position", "get_screen_position"},
        // The part classes' tables as their listings give them; the player's listing holds 68
        // names and the frame's 67 (counted elsewhere as 71 and 69).
        {"QV_LubeMIPGraphic", 77, "show", "get_blue"},
        {"QV_LubeMIPTextGraphic", 76, "show", "get_blue"},
        {"QV_LubeMIPLubeAnimationPlayer", 68, "show", "dump"},
        {"QV_LubeMIPFrame", 67, "show", "get_blue"},
        {"QV_LubeMIPCustomContainer", 55, "show", "set_centred"},
        {"QV_LubeMIPText", 86, "show", "is_text_changing"},
        {"QV_CLubeMIPVideoChatGraphic", 71, "set_origin", "set_camera_mask"},
        {"QV_LubeMIPModel", 68, "show", "show_part"},
        {"QV_LubeMIPParticleEffect", 54, "show", "set_colour"},
        {"QV_LubeMIPMenuContainer", 56, "show", "set_parent_input_notify"},
    };
    for (const Case& c : cases) {
        size_t count = 0;
        const char* const* names = QV::qv_Lube_PendingMethodNames(c.className, count);
        ASSERT_EQ(count, c.count) << c.className;
        EXPECT_STREQ(names[0], c.first) << c.className;
        EXPECT_STREQ(names[count - 1], c.last) << c.className;
    }
    // Aliases stand again under their own names.
    size_t count = 0;
    const char* const* tweener = QV::qv_Lube_PendingMethodNames("QV_LubeMIPLubeAnimationTweener", count);
    EXPECT_EQ(std::count_if(tweener, tweener + count, [](const char* n) { return std::strcmp(n, "set_alpha") == 0; }), 2);
    EXPECT_EQ(QV::qv_Lube_PendingMethodNames("QV_NoSuchClass", count), nullptr);
    EXPECT_EQ(count, 0u);
}

// Animation data reaches a part's methods by number; each indexed class maps a number to the
// entry of its own table with that name, and a number whose name the class lacks runs nothing.
TEST(LubeClassNames, MethodIndexCaches)
{
    QV::qv_Lube_BuildMethodIndexCaches();
    const char* const indexed[] = {"QV_LubeMIPAnimation", "QV_LubeMIPGraphic", "QV_LubeMIPTextGraphic",
                                   "QV_LubeMIPLubeAnimationPlayer", "QV_LubeMIPFrame",
                                   "QV_LubeMIPCustomContainer", "QV_LubeMIPText"};
    for (const char* name : indexed) {
        const int32_t* index = QV::qv_Lube_MethodIndexCache(name);
        ASSERT_NE(index, nullptr) << name;
        size_t count = 0;
        const char* const* names = QV::qv_Lube_PendingMethodNames(name, count);
        for (int n = 0; n < QV_LUA_OPCODE_COUNT; ++n) {
            const char* method = QV::qv_Lube_PartMethodName(n);
            const char* const* found = method ? std::find_if(names, names + count, [&](const char* m) {
                return std::strcmp(m, method) == 0;
            })
                                              : names + count;
            const int32_t expected = found == names + count ? -1 : static_cast<int32_t>(found - names);
            EXPECT_EQ(index[n], expected) << name << " number " << n;
        }
    }
    struct Case {
        const char* className;
        int number;
        const char* method; // null: nothing runs
    };
    const Case cases[] = {
        {"QV_LubeMIPGraphic", 2, "set_size"},
        {"QV_LubeMIPGraphic", 46, "set_alpha"},
        {"QV_LubeMIPGraphic", 89, "set_blend_mode"},
        {"QV_LubeMIPGraphic", 11, "set_image"},
        {"QV_LubeMIPGraphic", 10, nullptr}, // a number without a name
        {"QV_LubeMIPText", 26, "set_text_alignment"},
        {"QV_LubeMIPText", 83, nullptr},                  // the text part has no set_normalised_origin
        {"QV_LubeMIPLubeAnimationPlayer", 2, "set_size"}, // its own set_size
        {"QV_LubeMIPLubeAnimationPlayer", 25, "set_part_origin"},
        {"QV_LubeMIPFrame", 81, "set_uv"},
        {"QV_LubeMIPCustomContainer", 45, nullptr}, // no colour methods
        {"QV_LubeMIPAnimation", 74, "set_fb2_set_looping"},
        {"QV_LubeMIPGraphic", 127, nullptr},
        {"QV_LubeMIPGraphic", 128, nullptr},
        {"QV_LubeMIPGraphic", -1, nullptr},
    };
    for (const Case& c : cases) {
        const int index = QV::qv_Lube_MethodIndexOf(c.className, c.number);
        if (!c.method) {
            EXPECT_EQ(index, -1) << c.className << " " << c.number;
            continue;
        }
        size_t count = 0;
        const char* const* names = QV::qv_Lube_PendingMethodNames(c.className, count);
        ASSERT_GE(index, 0) << c.className << " " << c.number;
        ASSERT_LT(static_cast<size_t>(index), count);
        EXPECT_STREQ(names[index], c.method) << c.className << " " << c.number;
    }
    // The number table: 79 names, ended by the count.
    int named = 0;
    const qvLuaOpcodeName* op = QV::qv_Lube_PartMethodNumbers();
    for (; op->opcode != QV_LUA_OPCODE_COUNT; ++op) ++named;
    EXPECT_EQ(named, 79);
    EXPECT_STREQ(QV::qv_Lube_PartMethodName(116), "create_part");
    EXPECT_EQ(QV::qv_Lube_MethodIndexCache("QV_LubeMIPBar"), nullptr);
    EXPECT_EQ(QV::qv_Lube_MethodIndexOf("QV_LubeMIPBar", 2), -1);
}

TEST_F(LubeHost, StackAndDataManagerMethodsAnswer)
{
    // The stack's transform methods; a name the class lacks is nil.
    EXPECT_EQ(Eval("return tostring(dlg:is_moving())"), "false");
    EXPECT_EQ(Eval("return dlg.no_such_method"), "nil");
    EXPECT_EQ(Eval("dlg:set_scale(2, 2) return (dlg:get_scale())"), "2");
    EXPECT_EQ(Eval("return animation_data:is_loading()"), "false");
}

// ui:add_font registers by name with the file and sizes in script order; a second registration
// of the name replaces the first; the list goes with the host.
TEST_F(LubeHost, AddFontRegistersByName)
{
    ASSERT_TRUE(qv_FontList_Exists());
    EXPECT_EQ(Eval("ui:add_font('Title', 'TitleFont', 12, 14.5) return 1"), "1");
    EXPECT_EQ(Eval("ui:add_font('Title', 'Other', 3, 4) return 1"), "1");
    EXPECT_EQ(qv_FontList_Count(), 1u);
    qvTextObject* title = qv_Font_FindByName("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->file, "Other");
    EXPECT_FLOAT_EQ(title->width, 3.0f);
    EXPECT_FLOAT_EQ(title->height, 4.0f);
    EXPECT_EQ(title->font, nullptr) << "no such file: the text parts keep their own font";
    EXPECT_EQ(qv_Font_FindByName("title"), nullptr);
    EXPECT_NE(Eval("ui:add_font('x')").find("ERR:"), std::string::npos) << "missing arguments are a script error";
    lube.reset();
    EXPECT_FALSE(qv_FontList_Exists());
}

TEST(LubeClassNames, RegistrationOrder)
{
    size_t count = 0;
    const char* const* names = QV::qv_Lube_ClassNames(count);
    ASSERT_EQ(count, 30u);
    EXPECT_STREQ(names[0], "QV_LuaBaseUI");
    EXPECT_STREQ(names[5], "QV_CLubePropertyManager");
    EXPECT_STREQ(names[18], "QV_LubeMIPDataManager");
    EXPECT_STREQ(names[29], "QV_LubeMIPTimer");
}

TEST(LubeScreenInfoShared, CountedAcrossHosts)
{
    EXPECT_EQ(QV::qv_Lube_ScreenInfo(), nullptr);
    {
        QV::CLube first;
        QV::CLube second;
        ASSERT_NE(QV::qv_Lube_ScreenInfo(), nullptr);
        QV::qv_Lube_ScreenInfo()->screenDensity = 300;
        first.Shutdown();
        EXPECT_EQ(QV::qv_Lube_ScreenInfo()->screenDensity, 300);
    }
    EXPECT_EQ(QV::qv_Lube_ScreenInfo(), nullptr);
}

} // namespace

namespace {

// The layouts come before each root script, so the asset folders follow the screen, and an
// authored size set by a first script is seen by the next layout.
TEST_F(LubeHost, ScreensLayoutsAndClamps)
{
    QV::LubeViewport screen{1920, 1080, 1.0f};
    const QV::LubeViewport* screens[] = {&screen};
    lube->SetScreens(nullptr, 1); // kept: nothing set yet
    EXPECT_EQ(lube->Layout(0), nullptr);
    lube->SetScreens(screens, 1);
    EXPECT_TRUE(lube->RunScript("boot"));
    EXPECT_EQ(QV::qv_Lube_ScreenInfo()->visibleHeight, 1080.0f);
    EXPECT_EQ(lube->Layout(0)->rootTransform.a, 1.0f); // no authored size yet: identity
    lube->SetAuthoredResolution(1280, 720);
    EXPECT_TRUE(lube->ComputeLayouts());
    EXPECT_NEAR(lube->Layout(0)->rootTransform.a, 1.5f, 1e-5f);
    EXPECT_FALSE(lube->ComputeLayouts());
    lube->SetScreenOrigin(0, 10, 20);
    lube->SetScreenOrigin(5, 10, 20); // out of range: ignored
    EXPECT_TRUE(lube->ComputeLayouts());
    EXPECT_NEAR(lube->Layout(0)->rootTransform.tx, 10.0f, 1e-4f);
    lube->SetHorizontalScaleClamp(true);
    lube->SetVerticalScaleClamp(true); // only the vertical clamp stays
    screen.width = 2560;
    EXPECT_TRUE(lube->ComputeLayouts());
    EXPECT_NEAR(lube->Layout(0)->rootTransform.a, 1.5f, 1e-5f);
    lube->SetVerticalScaleClamp(false);
}

} // namespace

namespace {

// Six services, one object each, shared by every host: the second host's "sound", "graphics" and
// "pms" are the first one's; the first host's shut-down leaves them to the second; the last
// shut-down frees them.
TEST(LubeServicesShared, CountedAcrossHosts)
{
    using QV::LubeService;
    const LubeService all[] = {LubeService::FontList, LubeService::AnimationData, LubeService::Sound, LubeService::ScriptClasses, LubeService::ImageSets, LubeService::Particles};
    for (LubeService s : all) EXPECT_EQ(QV::qv_LubeService_Count(s), 0);
    auto first = std::make_unique<QV::CLube>();
    QV::CLubeSoundInterface* sound = QV::qv_LubeService_Sound();
    QV::CLubeGFXInterface* graphics = QV::qv_LubeService_Graphics();
    QV::CLubeParticleManagerInterface* particles = QV::qv_LubeService_Particles();
    ASSERT_TRUE(sound && graphics && particles);
    auto second = std::make_unique<QV::CLube>();
    for (LubeService s : all) EXPECT_EQ(QV::qv_LubeService_Count(s), 2);
    EXPECT_EQ(QV::qv_LubeService_Sound(), sound);
    first->Initialise();
    second->Initialise();
    lua_State* L = second->ScriptState().Thread();
    lua_getglobal(L, "sound");
    CLuaClass<QV::CLubeSoundInterface>::Push(L, sound); // the state's one proxy of the object
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    first->Shutdown();
    for (LubeService s : all) EXPECT_EQ(QV::qv_LubeService_Count(s), 1);
    EXPECT_EQ(QV::qv_LubeService_Graphics(), graphics);
    EXPECT_EQ(QV::qv_LubeService_Particles(), particles);
    EXPECT_TRUE(qv_FontList_Exists());
    first.reset(); // a second shut-down counts nothing more
    EXPECT_EQ(QV::qv_LubeService_Count(LubeService::Sound), 1);
    second.reset();
    for (LubeService s : all) EXPECT_EQ(QV::qv_LubeService_Count(s), 0);
    EXPECT_EQ(QV::qv_LubeService_Sound(), nullptr);
    EXPECT_EQ(QV::qv_LubeService_Particles(), nullptr);
    EXPECT_FALSE(qv_FontList_Exists());
}

// The focus stack after construction is none; rebuilding the stacks makes the first one focus
// stack and previous focus stack; indices out of range change nothing. The queries read the
// stacks' lists (a test's placeholder menus stand in for pushed ones).
TEST_F(LubeHost, StacksFocusAndTheirQueries)
{
    EXPECT_EQ(lube->StackCount(), 1u);
    EXPECT_EQ(lube->GetFocusStackIndex(), -1);
    EXPECT_FALSE(lube->Update());                   // no focus stack, no dialog
    EXPECT_TRUE(lube->IsFocusMenu("no_such_menu")); // no menu, no focus menu: equal
    lube->InitialiseStacks(2);
    EXPECT_EQ(lube->StackCount(), 2u);
    EXPECT_EQ(lube->GetFocusStackIndex(), 0);
    EXPECT_EQ(lube->PreviousFocusStack(), lube->Stack(0));
    EXPECT_TRUE(lube->Stack(0)->hasFocus);
    lube->SetFocusStack(1);
    EXPECT_EQ(lube->GetFocusStackIndex(), 1);
    EXPECT_FALSE(lube->Stack(0)->hasFocus);
    EXPECT_TRUE(lube->Stack(1)->hasFocus);
    lube->SetFocusStack(2);
    lube->SetFocusStack(-1);
    EXPECT_EQ(lube->GetFocusStackIndex(), 1);
    EXPECT_EQ(lube->PushMenuOnStack("no_such_menu", 0), nullptr);
    EXPECT_EQ(lube->PushMenuOnStack("no_such_menu", 7), nullptr);
    EXPECT_EQ(lube->PushMenuByName("no_such_menu"), nullptr);
    EXPECT_FALSE(lube->ShowDialog("no_such_menu"));
    EXPECT_EQ(lua_gettop(lube->ScriptContext().Thread()), 0);

    // One real menu (of a class no module defines: it has no handlers) stands on the lists.
    EXPECT_EQ(Eval("ui:create_menu('no_handlers', {name = 'placeholder'}) return 0"), "0");
    QV::CLubeMenu* placeholder = lube->FindListedMenu("placeholder");
    ASSERT_NE(placeholder, nullptr);
    QV::CLubeMenuStack& focus = *lube->Stack(1);
    QV::CLubeMenuStack& dialog = lube->DialogStack();
    struct Case {
        const char* what;
        bool focusShown, focusMenu, focusActive, firstPopping, dialogShown, dialogPopping, dialogActive;
        bool focusStackActive, hasFocusMenu, dialogActiveAnswer, anyPopping, update;
    };
    const Case cases[] = {
        {"all empty", false, false, true, false, false, false, true, false, false, false, false, false},
        {"a shown focus menu", true, true, true, false, false, false, true, true, true, false, false, false},
        {"an inactive focus stack", true, true, false, false, false, false, true, false, false, false, false, false},
        {"a dialog up", false, false, true, false, true, false, true, false, false, true, false, true},
        {"a popping dialog", false, false, true, false, false, true, true, false, false, true, true, true},
        {"an inactive dialog stack", false, false, true, false, true, true, false, false, false, false, false, false},
        {"popping on the first stack", false, false, true, true, false, false, true, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QV::CLubeMenuStack& first = *lube->Stack(0);
        focus.shown.assign(c.focusShown ? 1 : 0, placeholder);
        focus.focus = c.focusMenu ? placeholder : nullptr;
        focus.active = c.focusActive;
        first.popping.assign(c.firstPopping ? 1 : 0, placeholder);
        dialog.shown.assign(c.dialogShown ? 1 : 0, placeholder);
        dialog.popping.assign(c.dialogPopping ? 1 : 0, placeholder);
        dialog.active = c.dialogActive;
        EXPECT_EQ(lube->IsFocusStackActive(), c.focusStackActive);
        EXPECT_EQ(lube->HasFocusMenu(), c.hasFocusMenu);
        EXPECT_EQ(lube->IsDialogActive(), c.dialogActiveAnswer);
        EXPECT_EQ(lube->IsAnyPopping(), c.anyPopping);
        EXPECT_EQ(lube->Update(), c.update);
        // Housekeeping hands the focus to the dialog stack while it holds menus and is active.
        lube->Housekeeping();
        EXPECT_EQ(lube->PreviousFocusStack(), c.dialogActiveAnswer ? &dialog : &focus);
        EXPECT_EQ(dialog.hasFocus, c.dialogActiveAnswer);
        first.popping.clear();
    }
    focus.shown.clear(), focus.popping.clear(), focus.focus = nullptr, focus.active = false;
    dialog.shown.clear(), dialog.popping.clear(), dialog.active = false;
    lube->PopAllStacks();
    lube->PopAllDialogs();
    EXPECT_TRUE(focus.active);
    EXPECT_TRUE(dialog.active);
    lube->EnterLayoutEditMode();
    EXPECT_TRUE(lube->Update()); // the edit pass holds the input
    lube->LeaveLayoutEditMode();
}

struct NameLog : QV::IPropertyListener {
    std::vector<std::string> names;
    void PropertyChanged(const char* name) override { names.push_back(name); }
};

// Housekeeping gives every listener the name of each changed top-level property, in name order (a
// nested table when anything in it changed), then clears the marks; disabled listeners hear
// nothing, and enabling them again first clears the marks. The tooltip table is inactive without
// a focus menu; its first values count as a change.
TEST_F(LubeHost, HousekeepingDeliversPropertyChanges)
{
    NameLog a, b;
    lube->AddPropertyListener(&a);
    lube->AddPropertyListener(&b);
    lube->AddPropertyListener(nullptr);
    lube->Housekeeping(); // the tooltip table's first values
    EXPECT_EQ(a.names, (std::vector<std::string>{"tooltip"}));
    a.names.clear(), b.names.clear();
    lube->Housekeeping();
    EXPECT_TRUE(a.names.empty());
    QV::CLubeProperties nested;
    lube->UserProperties().GetProperty("options")->SetTable(&nested);
    lube->Housekeeping();
    EXPECT_EQ(a.names, (std::vector<std::string>{"options"}));
    a.names.clear(), b.names.clear();
    EXPECT_EQ(Eval("properties.zeta = 1; properties.alpha = 'x'; return 0"), "0");
    nested.GetProperty("volume")->SetFloat(0.5f);
    lube->Housekeeping();
    const std::vector<std::string> expected{"alpha", "options", "zeta"};
    EXPECT_EQ(a.names, expected);
    EXPECT_EQ(b.names, expected);
    EXPECT_FALSE(lube->UserProperties().AnyChanged());
    lube->Housekeeping();
    EXPECT_EQ(a.names.size(), 3u);

    lube->SetPropertyListenersEnabled(false);
    EXPECT_EQ(Eval("properties.zeta = 2; return 0"), "0");
    lube->Housekeeping();
    EXPECT_EQ(a.names.size(), 3u);
    EXPECT_FALSE(lube->UserProperties().AnyChanged()); // cleared all the same
    EXPECT_EQ(Eval("properties.zeta = 3; return 0"), "0");
    lube->SetPropertyListenersEnabled(true); // the pending mark is dropped
    lube->Housekeeping();
    EXPECT_EQ(a.names.size(), 3u);
    lube->RemovePropertyListener(&b);
    EXPECT_EQ(Eval("properties.zeta = 4; return 0"), "0");
    lube->Housekeeping();
    EXPECT_EQ(a.names.size(), 4u);
    EXPECT_EQ(b.names.size(), 3u);
    EXPECT_EQ(Eval("return properties.tooltip.active"), "false");
    lube->UserProperties().GetProperty("options")->SetTable(nullptr);
}

// A part that draws its bounds, a quad and a text run with its composed state.
struct DrawingPart : QV::CLubeMenuItemPart {
    std::string image;
    void Render(const QV::DrawState& state) override
    {
        QV::IMenuDraw* draw = QV::qv_MenuDraw();
        QV::MenuImageQuad quad;
        const qvV2 corners[4] = {{0, 0}, {size.x, 0}, {0, size.y}, {size.x, size.y}};
        const qvV2 uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            qv_M23_TransformPoint(state.transform, corners[i], quad.corners[i]);
            quad.uvs[i] = uvs[i];
        }
        quad.colour = ModulateColour(packedColour, state);
        quad.blend = state.blendMode;
        quad.image = image;
        draw->ImageQuad(quad);
        DrawBounds(debugColour, state.transform, size.x, size.y);
        draw->TextRun(L"Caf\u00e9", quad.corners[0], quad.colour);
    }
};

// The floating part is drawn above the menus on the primary screen's layout: with its own pixel
// shader for its own draw only (restored after), then its children; a hidden one draws nothing.
// The log is compared with its golden file (BRANNOC_UPDATE_REFERENCES=1 rewrites it).
TEST_F(LubeHost, TheFloatingPartsDrawMatchesItsGoldenLog)
{
    QV::LubeViewport screen{1920, 1080, 1.0f};
    const QV::LubeViewport* screens[] = {&screen};
    lube->SetScreens(screens, 1);
    lube->SetAuthoredResolution(1280, 720);
    lube->Housekeeping();
    QV::RecordingMenuDraw recording;
    QV::qv_MenuDraw_Set(&recording);
    QV::qv_MenuPixelShader_Set(0);
    auto* root = new DrawingPart;
    root->image = "panel";
    root->position = {100, 50};
    root->size = {200, 80};
    root->pixelShader = 45;
    root->blendMode = 1;
    auto* child = new DrawingPart;
    child->image = "icon";
    child->position = {10, 10};
    child->size = {32, 32};
    child->colour[3] = 128;
    child->UpdateColour();
    root->AppendChild(child);
    lube->Render(); // no floating part: nothing
    EXPECT_TRUE(recording.items.empty());
    lube->SetFloatingPart(root);
    lube->Render();
    EXPECT_EQ(QV::qv_MenuPixelShader(), 0);
    ASSERT_EQ(recording.items.size(), 12u);
    EXPECT_EQ(recording.items[0].shader, 45);
    EXPECT_EQ(recording.items[6].shader, 0);
    const std::string log = recording.Log();
    const fs::path golden = fs::path(BRANNOC_SOURCE_DIR) / "tests" / "menu" / "golden" / "floating_part.log";
    if (std::getenv("BRANNOC_UPDATE_REFERENCES")) {
        fs::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << log;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(log, expected.str());
    recording.items.clear();
    root->visible = false;
    lube->Render();
    EXPECT_TRUE(recording.items.empty());
    lube->SetFloatingPart(nullptr);
    QV::qv_MenuDraw_Set(nullptr);
    delete root;
}

} // namespace
