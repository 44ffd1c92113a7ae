// The effect viewer: stepping, the two cards, playing a prepared copy on the timer, unloading.
#include "game/gfx/sfx/CSFXViewer.h"

#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "engine/system/Hash.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <lua.hpp>

#include <string>

using namespace GFX;

namespace {

// Exercises the effect viewer in three settings: driven from code, driven by Lua scripts, and
// built before there is a manager. Each test parses a small definition text into an
// SFXDefinitions, and the viewer steps through that store and plays on an SFXManager over a world
// with fixed answers. Emitter models must be added before the text is parsed, and the viewer needs
// to be active and refreshed with two cards before it plays. Playing sets a timer which the test
// moves on by hand, and the emitters' states in the manager show what that did.
class World : public ISFXWorld {
public:
    SFXObjectFacts Facts(const VOR::CObject*) const override { return {}; }
    bool CanPlay(uint32_t) const override { return true; }
    int LiveParticles(const void*, int) const override { return live; }
    // The answer is the same for whichever emitter is asked about, so in these tests no effect
    // ends by running out of particles.
    int live = 5;
};

const VOR::CObject* Object(int n)
{
    // Distinct addresses only, with no object behind them; the number must stay below 8.
    static char storage[8];
    return reinterpret_cast<const VOR::CObject*>(&storage[n]);
}

} // namespace

TEST(CSFXViewerTest, StepsPlaysACopyOnTheTimerAndUnloads)
{
    SFXDefinitions defs;
    defs.AddEmitterModel("GLOW", "GLOW");
    ASSERT_TRUE(defs.ParseDefinitionText(R"(<SFXSpecialFX>
      <SpecialFX name="CAST"><Emitter name="GLOW" start="SPELL_PLAYED" watchStackForMove="1"/>
        <Emitter name="GLOW" start="SPELL_RESOLVED"/></SpecialFX>
      <SpecialFX name="OTHER"><Emitter name="GLOW" start="DREW_CARD"/></SpecialFX></SFXSpecialFX>)",
                                         "viewer.xml"));
    World world;
    SFXManager manager(defs, world);
    CSFXViewer viewer(defs, manager);
    viewer.Activate();

    // Stepping stops at both ends.
    viewer.PreviousSFX();
    EXPECT_EQ(viewer.EffectIndex(), 0);
    // The definitions are stored by the hash of their name, so the test does not assume which of
    // the two comes first.
    const std::string first = viewer.GetCurrentSFX();
    viewer.NextSFX();
    viewer.NextSFX();
    // Two steps over two effects: the first reaches index 1, the last, and the second stays there.
    EXPECT_EQ(viewer.EffectIndex(), 1);
    EXPECT_NE(viewer.GetCurrentSFX(), first);
    viewer.PreviousPlayLocation();
    EXPECT_EQ(viewer.GetCurrentPlayLocation(), "CARD_IN_PLAY");
    // Five steps are more than the list has locations, so this ends on the last one whatever the
    // start.
    for (int i = 0; i < 5; ++i) viewer.NextPlayLocation();
    EXPECT_EQ(viewer.GetCurrentPlayLocation(), "CARD_IN_PLAY_AGAINST_PLAYER");

    // The first two of the battlefield; a later refresh changes nothing.
    viewer.Refresh({Object(1), Object(2), Object(3)});
    EXPECT_EQ(viewer.OwnCard(), Object(1));
    EXPECT_EQ(viewer.TargetCard(), Object(2));
    viewer.Refresh({Object(4), Object(5)});
    EXPECT_EQ(viewer.OwnCard(), Object(1));

    // Every location step resets both cards on the table, one that stays at an end too.
    std::vector<std::pair<const VOR::CObject*, const VOR::CObject*>> resets;
    // The callback holds resets by reference. resets is declared after the viewer and so is
    // destroyed before it, which is why the callback is taken off again below.
    viewer.resetCards = [&](const VOR::CObject* own, const VOR::CObject* target) { resets.emplace_back(own, target); };
    viewer.NextPlayLocation();
    viewer.PreviousPlayLocation();
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0].first, Object(1));
    EXPECT_EQ(resets[0].second, Object(2));
    // The forward step stayed at the end and still reset the cards; the backward one moved to the
    // location before the last.
    EXPECT_EQ(viewer.GetCurrentPlayLocation(), "CARD_IN_COMBAT_AGAINST_CARD");
    viewer.NextSFX();
    EXPECT_EQ(resets.size(), 2u) << "stepping the effects resets nothing";
    viewer.resetCards = nullptr;

    // Play CAST: the 3 s wait, the resolve emitter chained to the first one's stop, the stored
    // definition unchanged; playing again begins the same running effect.
    while (viewer.GetCurrentSFX() != "CAST") viewer.PreviousSFX();
    viewer.PlayCurrentSFX();
    viewer.PlayCurrentSFX();
    EXPECT_FLOAT_EQ(viewer.Timer(), CSFXViewer::STACK_WAIT_SECONDS);
    // Playing twice leaves a single running effect rather than adding a second.
    ASSERT_EQ(manager.Running().size(), 1u);
    const auto& running = manager.Running()[0]->emitters;
    EXPECT_TRUE(running[0].state & SFX_EMITTER_RUNNING);
    EXPECT_FALSE(running[1].state & SFX_EMITTER_STARTED);
    const SFXEffect* stored = defs.Find("CAST");
    // The text sets only watchStackForMove, but the stored emitter carries both watch flags.
    EXPECT_EQ(stored->emitters[0].flags, SFX_EMITTER_WATCH_STACK_FOR_END | SFX_EMITTER_WATCH_STACK_FOR_MOVE);
    EXPECT_EQ(stored->emitters[1].flags, 0u);
    // No spell resolves in the viewer, so in the played copy the SPELL_RESOLVED emitter starts
    // when the one before it stops. The stored definition keeps flags 0, and real play is not
    // affected.
    EXPECT_EQ(viewer.LastPlayed()->emitters[1].flags, SFX_EMITTER_START_ON_STOP);
    // Two of the three seconds pass and 1 is left, so the first emitter keeps running.
    viewer.UpdateTimer(2.0f);
    EXPECT_TRUE(running[0].state & SFX_EMITTER_RUNNING);
    viewer.UpdateTimer(2.0f);
    // The second step overshoots by one second, and the timer ends at 0 rather than at -1. That
    // same call stops the first emitter and starts the chained one.
    EXPECT_FLOAT_EQ(viewer.Timer(), 0.0f);
    EXPECT_TRUE(running[0].state & SFX_EMITTER_STOPPING);
    EXPECT_TRUE(running[1].state & SFX_EMITTER_RUNNING);

    // Past the end of the store, or unloaded: nothing to play and no cards kept.
    viewer.Unload();
    EXPECT_FALSE(viewer.Active());
    EXPECT_EQ(viewer.OwnCard(), nullptr);
    EXPECT_EQ(viewer.LastPlayed(), nullptr);
    SFXDefinitions empty;
    CSFXViewer blank(empty, manager);
    // With no definitions there is no name to return, so a fixed text is given instead.
    EXPECT_EQ(blank.GetCurrentSFX(), "blanky_sfx");
    blank.NextSFX();
    EXPECT_EQ(blank.EffectIndex(), 0);
    blank.PlayCurrentSFX();
    // The one running effect is CAST from before: unloading the first viewer did not end it, and
    // the blank viewer added nothing.
    EXPECT_EQ(manager.Running().size(), 1u);
}

TEST(CSFXViewerTest, TheMenuScriptsReachItsSevenMethods)
{
    SFXDefinitions defs;
    defs.AddEmitterModel("GLOW", "GLOW");
    ASSERT_TRUE(defs.ParseDefinitionText(R"(<SFXSpecialFX>
      <SpecialFX name="FIRST"><Emitter name="GLOW" start="SPELL_PLAYED" watchStackForEnd="1"/></SpecialFX>
      <SpecialFX name="SECOND"><Emitter name="GLOW" start="DREW_CARD"/></SpecialFX></SFXSpecialFX>)",
                                         "script.xml"));
    World world;
    SFXManager manager(defs, world);
    CSFXViewer viewer(defs, manager);
    viewer.Activate();
    viewer.Refresh({Object(1), Object(2)});
    QV::CLuaState state;
    lua_State* L = state.GetLuaThread();
    luaL_openlibs(L);
    {
        // The inner block ends this helper's life before the scripts below work on the Lua stack
        // directly.
        QV::CLuaStack stack(L);
        CSFXViewer::Register(stack, &viewer);
    }
    // Runs a chunk and returns its first result as text, an empty string if that is not a string
    // or number, or the message after "error: " if compiling or running failed. The stack is
    // emptied before and after, so one chunk leaves nothing for the next.
    auto run = [&](const char* chunk) -> std::string {
        lua_settop(L, 0);
        int status = luaL_loadstring(L, chunk);
        if (status == 0) status = qv_Lua_PCall(L, 0, 1, 0);
        if (status != 0) {
            // The text is copied before the pop, because the pointer that Lua returns is only good
            // while the value is on the stack.
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return out;
    };
    const std::string first = run("return SFXViewer:GetCurrentSFX()");
    EXPECT_TRUE(first == "FIRST" || first == "SECOND") << first;
    // Stepping from the script stops at the ends as from the code.
    EXPECT_EQ(run("SFXViewer:NextSFX() SFXViewer:NextSFX() SFXViewer:PreviousSFX() SFXViewer:PreviousSFX() return SFXViewer:GetCurrentSFX()"), first);
    // Two steps forward and one back from location 0 end on index 1, which the next check reads
    // from the C++ side.
    EXPECT_EQ(run("SFXViewer:NextPlayLocation() SFXViewer:NextPlayLocation() SFXViewer:PreviousPlayLocation() "
                  "return SFXViewer:GetCurrentPlayLocation()"),
              "CARD_IN_COMBAT_AGAINST_PLAYER");
    EXPECT_EQ(viewer.PlayLocation(), 1);
    // The previous scripts left the viewer on the first effect, so walking forward must meet
    // FIRST, whichever place the hash order gives it.
    EXPECT_EQ(run("while SFXViewer:GetCurrentSFX() ~= 'FIRST' do SFXViewer:NextSFX() end SFXViewer:PlayCurrentSFX() return 'played'"), "played");
    EXPECT_FLOAT_EQ(viewer.Timer(), CSFXViewer::STACK_WAIT_SECONDS);
    ASSERT_EQ(manager.Running().size(), 1u);
    EXPECT_EQ(manager.Running()[0]->object, Object(1));
    // A '.' call is refused with the binding's error, and nothing changes.
    const std::string dotted = run("SFXViewer.NextSFX()");
    // A search with rfind from position 0 can match only at the very start, so this tests for the
    // prefix.
    EXPECT_EQ(dotted.rfind("error: ", 0), 0u) << dotted;
    EXPECT_EQ(viewer.GetCurrentSFX(), "FIRST");
}

// The viewer the application makes before any duel: it steps and names the effects, plays
// nothing and keeps no wait until a manager is given; then it plays on that manager.
TEST(CSFXViewerTest, BeforeADuelItStepsButPlaysNothing)
{
    SFXDefinitions defs;
    defs.AddEmitterModel("GLOW", "GLOW");
    ASSERT_TRUE(defs.ParseDefinitionText(R"(<SFXSpecialFX>
      <SpecialFX name="WAITS"><Emitter name="GLOW" start="SPELL_PLAYED" watchStackForEnd="1"/></SpecialFX></SFXSpecialFX>)",
                                         "early.xml"));
    CSFXViewer viewer(defs);
    viewer.Activate();
    viewer.Refresh({Object(1), Object(2)});
    EXPECT_EQ(viewer.GetCurrentSFX(), "WAITS");
    viewer.PlayCurrentSFX();
    // The effect asks for the stack wait, but nothing was played, so no wait was started either.
    EXPECT_FLOAT_EQ(viewer.Timer(), 0.0f);
    EXPECT_EQ(viewer.LastPlayed(), nullptr);
    // The timer step and the unloading must both work while the viewer has no manager.
    viewer.UpdateTimer(1.0f);
    viewer.Unload();

    World world;
    SFXManager manager(defs, world);
    viewer.SetManager(&manager);
    // Unload ended the active state and dropped the cards, so both are set up again before
    // playing.
    viewer.Activate();
    viewer.Refresh({Object(1), Object(2)});
    viewer.PlayCurrentSFX();
    EXPECT_FLOAT_EQ(viewer.Timer(), CSFXViewer::STACK_WAIT_SECONDS);
    EXPECT_EQ(manager.Running().size(), 1u);
    // The manager is declared after the viewer and is destroyed first, so the viewer must let go
    // of it here.
    viewer.SetManager(nullptr);
}
