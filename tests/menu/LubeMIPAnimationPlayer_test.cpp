// The animation player on the recorded-input host (fake clock, 1/60 s a frame), with animations
// of ours: waits and the end of a section, loops, timed play, the stop code, section names,
// projectiles, the fixed order of its events, a player inside a player, and no allocation while
// it plays.
#include "LubeAnimCompiler.h"
#include "MenuHost.h"

#include "engine/system/Memory.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/parts/LubeMIPAnimationPlayer.h"
#include "menu/system/LubeMenuItem.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using menuhost::MenuHost;

std::string ShippedAnimations() { return std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Animations"; }

// Gives each test one menu with one item that holds an empty player. Tests reach that player both
// from script, as the global "player", and through the C++ pointer of the same name, which points
// into the menu's part tree and does not own it.
class AnimationPlayers : public MenuHost {
protected:
    void SetUp() override
    {
        MenuHost::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        temporary = fs::temp_directory_path() / ("brannoc-player-" + std::to_string(::getpid()));
        fs::create_directories(temporary);
        // Both folders are mounted under one name, so the shipped animations and those written
        // here load alike, by bare name.
        ASSERT_EQ(qv_FileSystem_MountFolder(ShippedAnimations(), "#LUBE_ANIMATION", 0), 0);
        ASSERT_EQ(qv_FileSystem_MountFolder(temporary.string(), "#LUBE_ANIMATION", 0), 0);
        // A named section's number is 128 plus the place of its name among the strings, counted
        // from 1: "default" is 129, "menu:intro" 130 and "halts" 131. Reordering the strings would
        // tie the names to other sections.
        Write("waits", "string default\nstring menu:intro\nstring halts\n"
                       "section 0\n  op 1 0 400 200\n  op 80 1\n  end\n"
                       "section 129\n  op 60 0 0.5\n  timeline_end\n"
                       "section 130\n  op 60 0 0.25\n  timeline_end\n"
                       "section 131\n  op 60 0 0.1\n  halt\n");
        // "item" and "player" are left global on purpose, since every later Eval uses them.
        // Comparing with "0" also catches a script error, whose text would come back instead.
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('logged_menu', {name = 'players'})\n"
                       "m:add_items({{script = 'logged_item', id = 1, w = 300, h = 100}})\n"
                       "ui:push(m) item = m:get_item_by_index(1)\n"
                       "player = item:create_lube_animation_player() return 0"),
                  "0");
        player = dynamic_cast<QV::CLubeMIPLubeAnimationPlayer*>(lube->FindListedMenu("players")->items.At(0)->Root().Children().at(0));
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        MenuHost::TearDown();
        qv_FileSystem_UnmountFolder(temporary.string());
        qv_FileSystem_UnmountFolder(ShippedAnimations());
        fs::remove_all(temporary);
    }
    // A failed ASSERT here ends only this function, not the caller. The stream is a temporary, so
    // the file is closed and complete before a script loads it.
    void Write(const std::string& name, const std::string& source)
    {
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(lubeanim::Compile(source, file, error)) << error;
        std::ofstream(temporary / (name + ".BIN"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    // Frames until the log has a line starting with the text (at most limit); -1 when none came.
    int FramesUntil(const std::string& prefix, int limit)
    {
        // The log is searched after each frame, so 1 means the first frame. A matching line left
        // from before would also give 1, which is why callers clear the log first.
        for (int i = 1; i <= limit; ++i) {
            RunFrame();
            if (!LogOf(prefix).empty()) return i;
        }
        return -1;
    }
    // The part id is asked of the script, so no test depends on its number.
    std::string Event(const std::string& rest) { return "on_event 1 " + Eval("return player:get_part_id()") + " " + rest; }

    fs::path temporary;
    QV::CLubeMIPLubeAnimationPlayer* player = nullptr;
};

TEST_F(AnimationPlayers, WaitsEndsLoopsAndTheStopCode)
{
    EXPECT_NE(Eval("player:load('no_such_animation')").find("Could not load no_such_animation"), std::string::npos);
    ASSERT_EQ(Eval("player:load('waits') return player:get_animation()"), "waits");
    EXPECT_EQ(Eval("local w, h = player:get_authored_size() return w .. 'x' .. h"), "400x200");
    // The scale is the set size over the authored size: 200 / 400 and 100 / 200.
    EXPECT_EQ(Eval("player:set_size(200, 100) local x, y = player:get_scale() return x .. ',' .. y"), "0.5,0.5");

    struct Case {
        const char* what;
        const char* play;
        int earliest, latest; // frames to the stop event (-1: none within latest)
        const char* section;
        int mode; // after
    };
    // At 60 frames a second the 0.5 s wait takes 30 frames and the 0.25 s wait 15. In the timed
    // case passes end at about 500, 1000 and 1500 ms; the first end past 1200 ms is the third, at
    // frame 90. Its mode stays TIMED after the stop event. All cases share one player, so the
    // timed play also has to replace the loop still running.
    const Case cases[] = {
        {"once: the wait, then the end", "player:play('default')", 30, 32, "default", QV::CLubeMIPLubeAnimationPlayer::IDLE},
        {"a loop never stops", "player:play('default', -1)", -1, 120, "default", QV::CLubeMIPLubeAnimationPlayer::LOOP},
        {"timed: the first end after 1200 ms", "player:play('default', 1200)", 90, 94, "default", QV::CLubeMIPLubeAnimationPlayer::TIMED},
        {"after its first colon", "player:play('menu:intro')", 15, 17, "intro", QV::CLubeMIPLubeAnimationPlayer::IDLE},
        {"a missing section plays default", "player:play('no_such_section')", 30, 32, "default", QV::CLubeMIPLubeAnimationPlayer::IDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        Eval(c.play);
        EXPECT_EQ(Eval("return player:get_section()"), c.section);
        const int frames = FramesUntil("on_event 1", c.latest);
        if (c.earliest < 0) {
            EXPECT_EQ(frames, -1);
        } else {
            EXPECT_GE(frames, c.earliest);
            EXPECT_LE(frames, c.latest);
            EXPECT_EQ(LogOf("on_event 1"), std::vector<std::string>{Event("animation_stop " + std::string(c.section))});
        }
        EXPECT_EQ(player->GetMode(), c.mode);
    }
    // A halt stops the player for good: later plays do nothing.
    log.clear();
    // The wait of 0.1 s is six frames, and the event is expected on the seventh.
    Eval("player:play('halts')");
    EXPECT_EQ(FramesUntil("on_event 1", 10), 7);
    EXPECT_EQ(player->GetMode(), QV::CLubeMIPLubeAnimationPlayer::STOPPED);
    log.clear();
    // Loading again does not lift the stop either, so this has to stay the last part of the test.
    // Sixty frames are twice the wait of "default".
    Eval("player:play('default') player:load('waits') player:play('default')");
    EXPECT_EQ(FramesUntil("on_event 1", 60), -1);
    EXPECT_EQ(player->GetMode(), QV::CLubeMIPLubeAnimationPlayer::STOPPED);
}

TEST_F(AnimationPlayers, TheDefaultProjectileFliesAndLands)
{
    ASSERT_EQ(Eval("player:load('projectile') return 0"), "0");
    QV::CLubeMenuItemPart* token = player->FindChild(1);
    ASSERT_NE(token, nullptr);
    log.clear();
    Eval("player:play('default')");
    EXPECT_TRUE(token->visible);
    EXPECT_EQ(player->ProjectilesInFlight(), 1u);
    RunFrames(15); // 250 ms
    // Halfway through a flight of about 30 frames, x is half of 1280. The average is about 43 a
    // frame, so the tolerance is less than one frame of travel.
    EXPECT_NEAR(token->position.x, 1280.0f - 640.0f, 15.0f);
    EXPECT_LT(token->position.y, 100.0f - 10.0f); // up the arc
    const int landed = FramesUntil("on_event 1", 30);
    // Counted on top of the 15 frames already run, so the whole flight takes 29 to 32.
    EXPECT_GE(landed, 14);
    EXPECT_LE(landed, 17);
    // The log must hold this line alone: the section's stop event has not come yet when the
    // projectile lands.
    EXPECT_EQ(LogOf("on_event 1"), std::vector<std::string>{Event("animation_trigger projectile")});
    EXPECT_NEAR(token->position.x, 0.0f, 0.01f);
    EXPECT_NEAR(token->position.y, 100.0f, 0.5f);
    EXPECT_FALSE(token->visible); // hidden on landing
    EXPECT_EQ(player->ProjectilesInFlight(), 0u);
    EXPECT_NE(FramesUntil("on_event 1 " + Eval("return player:get_part_id()") + " animation_stop", 20), -1);
}

TEST_F(AnimationPlayers, EventsOfOneFrameComeInTheirFixedOrder)
{
    ASSERT_EQ(Eval("player:load('trigger_test') player:set_projectile_parms(32, 0, 0) return 0"), "0");
    log.clear();
    Eval("player:play('default')");
    RunFrame();
    // All three events fall on the first frame. The projectile's trigger comes after the stop, so
    // a script must expect a trigger even once the animation has stopped.
    EXPECT_EQ(LogOf("on_event 1"), (std::vector<std::string>{Event("animation_trigger simple_trigger"),
                                                             Event("animation_stop default"),
                                                             Event("animation_trigger projectile")}));
}

TEST_F(AnimationPlayers, APlayerInsideAPlayerPlaysItsOwnAnimation)
{
    ASSERT_EQ(Eval("player:load('sub_animation') return 0"), "0");
    auto* inner = dynamic_cast<QV::CLubeMIPLubeAnimationPlayer*>(player->FindChild(2));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Eval("return player:get_part_by_name('inner'):get_animation()"), "spinner");
    // Part ids are looked up within one player: this 1 belongs to the inner animation, as the 2
    // above belongs to the outer.
    QV::CLubeMenuItemPart* bar = inner->FindChild(1);
    ASSERT_NE(bar, nullptr);
    Eval("player:play('default')");
    EXPECT_TRUE(inner->visible);
    EXPECT_TRUE(bar->visible);
    RunFrames(15); // 250 ms into the inner spinner's quarter turn
    // Half of the 90 degrees after 250 ms, at about 3 degrees a frame. The 20 frames that follow
    // pass the end of the turn, and the bar stays at 90.
    EXPECT_NEAR(bar->rotation, 45.0f, 2.0f);
    RunFrames(20);
    EXPECT_NEAR(bar->rotation, 90.0f, 0.01f);
}

TEST_F(AnimationPlayers, PlayingAgainAllocatesNothing)
{
    ASSERT_EQ(Eval("player:load('spinner') return 0"), "0");
    // The first round may allocate; only the second must not.
    for (int round = 0; round < 2; ++round) {
        const uint64_t before = qv_Mem_ThreadNewCount();
        // The player is driven directly, without Eval or the host's frames, so that their
        // allocations are not counted. Seventy updates of 16 ms, 1120 ms in all, bound the loop
        // should IDLE never come.
        player->Play("default", 0);
        for (int i = 0; i < 70 && player->GetMode() != QV::CLubeMIPLubeAnimationPlayer::IDLE; ++i) {
            player->Update(16);
            player->FlushEvents(nullptr);
        }
        EXPECT_EQ(player->GetMode(), QV::CLubeMIPLubeAnimationPlayer::IDLE);
        if (round == 1) {
            EXPECT_EQ(qv_Mem_ThreadNewCount() - before, 0u) << "allocations in the second play";
        }
    }
}

// The record a player plays stays while the player holds it, even when the data manager lets
// go of every animation (as a menu reset does).
TEST_F(AnimationPlayers, ThePlayerKeepsItsRecordWhenTheManagerFlushes)
{
    ASSERT_EQ(Eval("player:load('waits') return 0"), "0");
    QV::LubeAnimationData* record = player->DataPlayer().Animation();
    ASSERT_NE(record, nullptr);
    QV::LubeAnimationDataManager::Get()->FlushAll();
    // An equal address alone would not show that the record is still usable, so the section is
    // also played to its end, with 40 frames allowed for a wait of 30.
    EXPECT_EQ(player->DataPlayer().Animation(), record);
    log.clear();
    Eval("player:play('default')");
    EXPECT_NE(FramesUntil("on_event 1", 40), -1);
    EXPECT_EQ(LogOf("on_event 1"), std::vector<std::string>{Event("animation_stop default")});
}

} // namespace
