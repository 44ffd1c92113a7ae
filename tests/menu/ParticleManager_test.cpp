// The particle manager through "pms": one table of Lua probes over the 69 methods, run in a menu
// system's script context, then the loading of definitions by name (scripts found under
// "#LUBE_PARTICLE_EFFECTS" fill the definition they run for) and the manager's own edges.
#include "menu/draw/ParticleManager.h"

#include "engine/data/FileSystem.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaBudget.h"
#include "engine/script/LuaState.h"
#include "engine/system/Thread.h"
#include "menu/system/Lube.h"

#include "BrannocSourceDir.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// An empty control source: the count is 0 and every index gives the same empty literal, so the
// returned pointer stays valid for the whole run.
int FakeControlCount() { return 0; }
const char* FakeControlName(int) { return ""; }

// Each test gets its own menu system and mounted folders, and talks to the particle manager
// through Eval. The manager goes away with the menu system, so what one Eval call sets is still
// there for the next call in the same test, but not for the next test.
class Pms : public ::testing::Test {
protected:
    // Runs once, before the first SetUp, so the main thread is on record before any menu system is
    // built.
    static void SetUpTestSuite() { qv_Thread_RecordMainThread(); }
    void SetUp() override
    {
        fixtures = fs::path(BRANNOC_SOURCE_DIR) / "tests" / "menu" / "fixtures" / "lube";
        // A failed ASSERT here leaves SetUp at once. GoogleTest then skips the test body but still
        // runs TearDown, which therefore has to cope with a half-built fixture.
        ASSERT_EQ(qv_FileSystem_MountFolder(fixtures.string(), "#LUBE", 0), 0);
        // The process id keeps test processes running at the same time apart. Tests within one
        // process share the path, so each relies on the previous TearDown having emptied it.
        effects = fs::temp_directory_path() / ("pms_" + std::to_string(getpid()));
        fs::create_directories(effects);
        ASSERT_EQ(qv_FileSystem_MountFolder(effects.string(), "#LUBE_PARTICLE_EFFECTS", 0), 0);
        lube = std::make_unique<QV::CLube>();
        lube->SetControlSource(&FakeControlCount, &FakeControlName);
        lube->Initialise();
    }
    void TearDown() override
    {
        // The menu system goes first, while its folders are still mounted; the files are deleted
        // only after their folder is unmounted. A test may have reset the pointer already, and a
        // second reset does nothing.
        lube.reset();
        qv_FileSystem_UnmountFolder(effects.string());
        qv_FileSystem_UnmountFolder(fixtures.string());
        fs::remove_all(effects);
    }
    // The chunk's results joined by commas (through tostring); "ERR:" and the message on failure.
    std::string Eval(const std::string& code)
    {
        lua_State* L = lube->ScriptContext().Thread();
        // Starting from an empty stack means that after the call, indices 1 to the top are exactly
        // the chunk's results.
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=probe");
        // A chunk that doesn't compile and one that fails while running both leave their message
        // on top of the stack, so one status serves both.
        if (status == 0) status = qv_Lua_PCall(L, 0, LUA_MULTRET, 0);
        std::string out;
        if (status != 0) out = std::string("ERR:") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        else
            for (int i = 1; i <= lua_gettop(L); ++i) {
                // Going through Lua's own tostring gives text for nil, booleans and userdata too,
                // where lua_tostring alone would return null. For example, the results 'end' and
                // '' become "end,", and nil becomes "nil".
                lua_getglobal(L, "tostring");
                lua_pushvalue(L, i);
                lua_call(L, 1, 1);
                out += (i > 1 ? "," : "") + std::string(lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
                // The loop asks for the stack top on every pass, so the converted text must come
                // off again; left there, it would count as one more result and the loop would not
                // end.
                lua_pop(L, 1);
            }
        lua_settop(L, 0);
        return out;
    }
    fs::path fixtures, effects;
    std::unique_ptr<QV::CLube> lube;
};

} // namespace

TEST_F(Pms, TheMethodsThroughTheScriptGlobal)
{
    struct Case {
        const char* code;
        // Compared with all the results joined by commas. An empty text matches a chunk that
        // returns nothing as well as one that returns a single empty string.
        const char* expect;
    };
    // The order matters: each case runs on the state the earlier ones left. Emitter and stage
    // indices start at 1. The rate 7 is set on emitter 3, "beta"; once x and y are dropped, beta
    // is emitter 2, and the next case reads 7 there. A stage count of n goes with n + 1 records:
    // with 3 stages, record 4 takes a name and record 5 reads back empty. The loop over number
    // pairs stores 1 to 10 in ten fields, hence the sum 55; emission_angle has its own case above.
    const Case cases[] = {
        // Without an active effect: the failure results.
        {"return pms:get_active_effect_name()", "nil"},
        {"return pms:get_emitters()", ""},
        {"return pms:start_effect()", "false"},
        {"return pms:get_effect_stretch_factor()", "-1"},
        {"return pms:set_emitter_image(0, 'x')", "false"},
        {"return pms:get_number_of_emitters()", "0"},
        // An effect, emitters by count.
        {"pms:set_active_effect('Sparks') return pms:get_active_effect_name()", "Sparks"},
        {"return pms:set_number_of_emitters(3)", "true"},
        {"return pms:get_emitters()", "Emitter 0,Emitter 1,Emitter 2"},
        {"pms:set_number_of_emitters(1) return pms:get_emitters()", "Emitter 0"},
        {"return pms:get_emitter_name(0), pms:get_emitter_name(2)", "INVALID EMITTER,INVALID EMITTER"},
        // set_emitters keeps Alpha and beta in order, drops x and y; a name twice makes two.
        {"pms:set_emitters('Alpha', 'x', 'beta', 'y') pms:set_emitter_emission_rate(3, 7) "
         "pms:set_emitters('alpha', 'BETA') return pms:get_emitters()",
         "Alpha,beta"},
        {"return pms:get_emitter_emission_rate(2)", "7"},
        {"pms:set_emitters('alpha', 'alpha') return pms:get_emitters()", "Alpha,alpha"},
        // Stages: one stage, two records.
        {"return pms:get_emitter_number_of_stages(1)", "1"},
        {"return pms:get_emitter_stage_duration(1, 2), pms:get_emitter_stage_duration(1, 3)", "1,0"},
        {"pms:set_emitter_number_of_stages(1, 0) return pms:get_emitter_number_of_stages(1), "
         "pms:get_emitter_stage_duration(1, 1)",
         "0,1"},
        {"pms:set_emitter_number_of_stages(1, -4) return pms:get_emitter_number_of_stages(1)", "0"},
        {"pms:set_emitter_number_of_stages(1, 3) pms:set_emitter_stage_size(1, 2, 4, 5) "
         "return pms:get_emitter_number_of_stages(1), pms:get_emitter_stage_size(1, 2)",
         "3,4,5"},
        {"pms:set_emitter_stage_name(1, 4, 'end') return pms:get_emitter_stage_name(1, 4), pms:get_emitter_stage_name(1, 5)", "end,"},
        {"pms:set_emitter_stage_colour(1, 1, 255, 128, 0, 255) return pms:get_emitter_stage_colour(1, 1)", "255,128,0,255"},
        {"pms:set_emitter_stage_alpha(1, 2, 0.5) return pms:get_emitter_stage_alpha(1, 2), pms:get_emitter_stage_alpha(9, 1)", "0.5,0"},
        {"pms:set_emitter_stage_acceleration(1, 1, -1, 2) return pms:get_emitter_stage_acceleration(1, 1)", "-1,2"},
        {"pms:set_emitter_stage_rotation_speed(1, 1, 90) return pms:get_emitter_stage_rotation_speed(1, 1)", "90"},
        // Emitter fields and bad indices.
        {"pms:set_emitter_emission_angle(1, 30) return pms:get_emitter_emission_angle(1)", "30"},
        {"return pms:get_emitter_size(9)", "-1,-1"},
        {"return pms:get_emitter_position(9)", "0,0"},
        {"pms:set_emitter_position(1, 3, 4) return pms:get_emitter_position(1)", "3,4"},
        {"pms:set_emitter_size(1, 30, 40) return pms:get_emitter_size(1)", "30,40"},
        {"pms:set_emitter_debug_colour(1, 0x80, 0x10, 0x20, 0x30) return pms:get_emitter_debug_colour(1)", "128,16,32,48"},
        {"return pms:get_emitter_debug_colour(9)", "0,0,0,0"},
        {"pms:set_emitter_blend_mode(1, 3) return pms:get_emitter_blend_mode(1), pms:get_emitter_blend_mode(9)", "3,0"},
        {"pms:set_emitter_global_space(1, true) return pms:get_emitter_global_space(1), pms:get_emitter_global_space(9)", "true,false"},
        {"return pms:stop_emitter(1), pms:start_emitter(1), pms:stop_emitter(9)", "true,true,false"},
        {"return pms:set_emitter_name(2, 'Omega'), pms:get_emitter_name(2)", "true,Omega"},
        {"return pms:get_emitter_image(1)", ""},
        {"return pms:set_emitter_image(0, 'no such image')", "false"},
        {"pms:set_effect_stretch_factor(2) return pms:get_effect_stretch_factor()", "2"},
        {"pms:set_effect_debug(true) return pms:get_effect_debug()", "true"},
        {"return pms:stop_effect(), pms:start_effect()", "true,true"},
        {"return type(pms:get_active_effect())", "userdata"},
        {"return pms:set_active_effect_name('Renamed'), pms:get_active_effect_name()", "true,Renamed"},
        // The eleven number pairs.
        {"local t = {'emission_rate', 'emission_speed', 'emission_speed_spread', 'emission_angle_spread', "
         "'particle_size_factor', 'particle_size_variation', 'particle_rotation', 'particle_rotation_spread', "
         "'particle_rotation_speed_factor', 'particle_rotation_speed_spread'} local sum = 0 "
         "for k, n in ipairs(t) do pms['set_emitter_' .. n](pms, 1, k) sum = sum + pms['get_emitter_' .. n](pms, 1) "
         "assert(pms['get_emitter_' .. n](pms, 9) == 0) end return sum",
         "55"},
        // Destroying the active definition clears it.
        {"pms:destroy_effect('renamed') return pms:get_active_effect_name(), pms:get_number_of_emitters()", "nil,0"},
        {"return pms:set_emitter_name(1)", "ERR:"},
    };
    for (const Case& c : cases) {
        // Names the chunk in any failure message. The checks are EXPECTs, so the later cases still
        // run, though they may then fail only because an earlier one left the wrong state.
        SCOPED_TRACE(c.code);
        const std::string got = Eval(c.code);
        // Only the prefix at position 0 is compared, so the wording of the error message is left
        // open.
        if (std::string(c.expect) == "ERR:") EXPECT_EQ(got.rfind("ERR:", 0), 0u) << got;
        else EXPECT_EQ(got, c.expect);
    }
}

TEST_F(Pms, DefinitionsLoadByNameFromTheirScripts)
{
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before the load below reads it.
    std::ofstream(effects / "Smoke.lua") << "pms:set_number_of_emitters(2) pms:set_emitter_name(2, 'puff')\n";
    std::ofstream(effects / "Embers.lol") << "pms:set_emitters('ember')\n";
    qvParticleEffectDef* smoke = qv_ParticleEffectDef_Load("Smoke");
    ASSERT_NE(smoke, nullptr);
    ASSERT_EQ(smoke->emitters.size(), 2u);
    // The script's emitter 2 is element 1 here, since scripts count from 1.
    EXPECT_EQ(smoke->emitters[1]->name, "puff");
    qvParticleEffectDef* embers = qv_ParticleEffectDef_Load("Embers");
    ASSERT_NE(embers, nullptr);
    ASSERT_EQ(embers->emitters.size(), 1u);
    // A name present is activated, not read again.
    std::ofstream(effects / "Smoke.lua") << "pms:set_number_of_emitters(9)\n";
    // The name matches whatever its case. Had the rewritten script been run, the definition would
    // now hold 9 emitters instead of 2.
    EXPECT_EQ(qv_ParticleEffectDef_Load("SMOKE"), smoke);
    EXPECT_EQ(smoke->emitters.size(), 2u);
    // Embers was loaded last, so this shows that asking for a present name also moves the active
    // pointer back.
    EXPECT_EQ(qv_ParticleManager_Get()->active, smoke);
    // No script for an empty name, nor for a name without a file.
    EXPECT_TRUE(qv_ParticleEffectDef_Load("")->emitters.empty());
    // Both loads still return a definition, only without emitters, and both stay in the manager's
    // list.
    EXPECT_TRUE(qv_ParticleEffectDef_Load("Nothing")->emitters.empty());
    // Destroying by name keeps the rest in order.
    qv_ParticleManager_DestroyEffect("smoke");
    // Four definitions were made: Smoke, Embers, the empty name and Nothing. Without Smoke three
    // remain, and Embers moves up to the front.
    ASSERT_EQ(qv_ParticleManager_Get()->effects.size(), 3u);
    EXPECT_EQ(qv_ParticleManager_Get()->effects[0]->name, "Embers");
    // The single acquisition is the menu system's: resetting it below leaves no manager to get.
    EXPECT_EQ(qv_ParticleManager_AcquireCount(), 1);
    lube.reset();
    EXPECT_EQ(qv_ParticleManager_Get(), nullptr);
    // With no manager, TryLoad reports null rather than creating one.
    EXPECT_EQ(qv_ParticleEffectDef_TryLoad("x"), nullptr);
    qv_ParticleManager_Release(); // at 0: nothing
}
