// Timer and tweener parts on the recorded-input host's fake clock: a timer's one event, the
// tweener playing our "btn_pulse" (set-up children, key-frame tracks, "animation_stop", resuming
// inside a key frame, a missing file) and our "fade_in", the key frames' remaining time, the
// shipped animations equal to their sources compiled, and no allocation once a section has
// played.
#include "LubeAnimCompiler.h"
#include "MenuHost.h"

#include "engine/system/Memory.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/parts/LubeMIPGraphic.h"
#include "menu/parts/LubeMIPTimer.h"
#include "menu/parts/LubeMIPTweener.h"
#include "menu/parts/LubePartFactory.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using menuhost::MenuHost;
using Tweener = QV::CLubeMIPLubeAnimationTweener;

std::string AnimationFolder() { return std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Animations"; }

class MenuMotion : public MenuHost {
protected:
    void SetUp() override
    {
        MenuHost::SetUp();
        ASSERT_EQ(qv_FileSystem_MountFolder(AnimationFolder(), "#LUBE_ANIMATION", 0), 0);
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('logged_menu', {name = 'motion'})\n"
                       "m:add_items({{script = 'logged_item', id = 1, x = 10, y = 20, w = 100, h = 30}})\n"
                       "ui:push(m) item = m:get_item_by_index(1) return 0"),
                  "0");
    }
    void TearDown() override
    {
        MenuHost::TearDown();
        qv_FileSystem_UnmountFolder(AnimationFolder());
    }
    // The part events of the item so far ("<name> <argument>").
    std::vector<std::string> Events() const
    {
        std::vector<std::string> out;
        for (const std::string& line : LogOf("on_event 1 ")) {
            const size_t space = line.find(' ', std::string("on_event 1 ").size());
            out.push_back(line.substr(space + 1));
        }
        return out;
    }
    // Frames until the item raises count part events (at most limit); the milliseconds the fake
    // clock advanced until then.
    int64_t MsUntilEvents(size_t count, int limit = 120)
    {
        const int64_t start = clock.ms;
        for (int i = 0; i < limit && Events().size() < count; ++i) RunFrame();
        return clock.ms - start;
    }
};

TEST_F(MenuMotion, ATimerRaisesItsEventOnceAfterItsTime)
{
    ASSERT_EQ(Eval("t = item:create_timer() t:set(500, 'tick') return 0"), "0");
    const int64_t start = clock.ms;
    int64_t firedAt = -1;
    for (int i = 0; i < 60 && firedAt < 0; ++i) {
        RunFrame();
        if (!Events().empty()) firedAt = clock.ms - start;
    }
    // The part sees each frame's time one frame after the clock moved.
    EXPECT_GE(firedAt, 500);
    EXPECT_LE(firedAt, 500 + 2 * 17);
    RunFrames(60);
    EXPECT_EQ(Events(), std::vector<std::string>{"timer tick"});

    // A name of 16 characters keeps 15; 0 never fires; a negative time fires at the next update.
    log.clear();
    Eval("t:set(100, 'abcdefghijklmnop')");
    MsUntilEvents(1);
    Eval("t:set(0, 'never')");
    RunFrames(30);
    Eval("t:set(-5, 'at once')");
    RunFrames(2);
    EXPECT_EQ(Events(), (std::vector<std::string>{"timer abcdefghijklmno", "timer at once"}));
    const char* name = nullptr;
    const char* subname = nullptr;
    QV::CLubeMIPTimer timer;
    timer.GetTypeName(name, subname);
    EXPECT_STREQ(name, "event timer");
}

TEST_F(MenuMotion, ATweenerPlaysBtnPulseOnTheChildrenItMade)
{
    ASSERT_EQ(Eval("tw = item:create_lube_animation_tweener() tw:load('btn_pulse')\n"
                   "button = tw:get_part_by_name('button') label = tw:get_part_by_name('LABEL')\n"
                   "local w, h = tw:get_authored_size() local bw, bh = button:get_size()\n"
                   "return tw:get_animation() .. ' ' .. tw:get_section() .. ' ' .. w .. 'x' .. h .. ' ' .. bw .. 'x' .. bh"
                   " .. ' ' .. tostring(label ~= nil) .. ' ' .. select('#', tw:get_part_by_name('nope'))"),
              "btn_pulse none 120x40 120x40 true 0");
    EXPECT_EQ(Eval("return tostring(tw:get_part_by_index(1) == button) .. ' ' .. tostring(tw:get_part_by_index(3))"), "true nil");
    ASSERT_EQ(Eval("tw:play('default') return tw:get_section()"), "default");
    RunFrames(8); // about 130 ms: growing and dimming
    const std::string middle = Eval("local x = button:get_scale() return string.format('%.3f %d', x, label:get_alpha())");
    const float scale = std::stof(middle);
    const int alpha = std::stoi(middle.substr(middle.find(' ') + 1));
    EXPECT_GT(scale, 1.02f) << middle;
    EXPECT_LT(scale, 1.09f) << middle;
    EXPECT_GT(alpha, 140) << middle;
    EXPECT_LT(alpha, 245) << middle;
    // Playing the section again while it runs changes nothing.
    Eval("tw:play('default')");
    const int64_t rest = MsUntilEvents(1);
    EXPECT_EQ(Events(), std::vector<std::string>{"animation_stop default"});
    EXPECT_GE(rest + 8 * 16, 500);
    EXPECT_LE(rest + 8 * 17, 500 + 4 * 17);
    EXPECT_EQ(Eval("local x, y = button:get_scale() return string.format('%.3f %.3f %d', x, y, label:get_alpha())"),
              "1.000 1.000 255");
    // After the stop the same section plays again.
    Eval("tw:play('default')");
    MsUntilEvents(2);
    EXPECT_EQ(Events().size(), 2u);
    // A section no file names does nothing.
    Eval("tw:play('missing')");
    RunFrames(40);
    EXPECT_EQ(Events().size(), 2u);
}

// "play" while the values lie inside key frames resumes them for the proportional rest: the
// button half grown (125 ms left, then 250 ms down) and the label already dimmed (its first key
// frame reached at once, 250 ms up) end after about 375 ms instead of 500.
TEST_F(MenuMotion, PlayResumesInsideAKeyFrame)
{
    ASSERT_EQ(Eval("tw = item:create_lube_animation_tweener() tw:load('btn_pulse')\n"
                   "tw:get_part_by_name('button'):set_scale(1.05, 1.05) tw:get_part_by_name('label'):set_alpha(128)\n"
                   "tw:play('default') return 0"),
              "0");
    const int64_t ms = MsUntilEvents(1);
    EXPECT_EQ(Events(), std::vector<std::string>{"animation_stop default"});
    EXPECT_GE(ms, 375);
    EXPECT_LE(ms, 375 + 4 * 17);
}

// Our "fade_in": the set-up leaves the panel clear; "default" brings it to full opacity at an
// even rate over half a second, then the tweener raises "animation_stop".
TEST_F(MenuMotion, ATweenerPlaysFadeInToFullOpacity)
{
    ASSERT_EQ(Eval("tw = item:create_lube_animation_tweener() tw:load('fade_in')\n"
                   "panel = tw:get_part_by_name('panel') local w, h = tw:get_authored_size()\n"
                   "return w .. 'x' .. h .. ' ' .. panel:get_alpha()"),
              "160x90 0");
    ASSERT_EQ(Eval("tw:play('default') return tw:get_section()"), "default");
    RunFrames(16); // about 250 ms of 500: half way
    const int middle = std::stoi(Eval("return panel:get_alpha()"));
    EXPECT_GT(middle, 95);
    EXPECT_LT(middle, 160);
    const int64_t rest = MsUntilEvents(1);
    EXPECT_EQ(Events(), std::vector<std::string>{"animation_stop default"});
    EXPECT_GE(rest + 16 * 16, 500);
    EXPECT_LE(rest + 16 * 17, 500 + 4 * 17);
    // Full opacity exactly (the part keeps alpha as 0..255), and nothing moves it afterwards.
    EXPECT_EQ(Eval("return string.format('%.4f', panel:get_alpha() / 255)"), "1.0000");
    RunFrames(10);
    EXPECT_EQ(Eval("return string.format('%.4f', panel:get_alpha() / 255)"), "1.0000");
    EXPECT_EQ(Events().size(), 1u);
}

TEST_F(MenuMotion, TheTweenersOwnMethods)
{
    ASSERT_EQ(Eval("tw = item:create_lube_animation_tweener() tw:load('btn_pulse') tw:set_position(30, 40)\n"
                   "tw:set_size(240, 20) local x, y = tw:get_scale() local w, h = tw:get_size()\n"
                   "return x .. ' ' .. y .. ' ' .. w .. 'x' .. h"),
              "2 0.5 120x40"); // the scale shows the authored size at the size asked; the size stays
    RunFrame();
    EXPECT_EQ(Eval("local x, y = tw:get_screen_position() return x .. ' ' .. y"), "40 60"); // the item at 10, 20
    EXPECT_EQ(Eval("tw:set_part_origin(5, 6) tw:set_registration(12) return tw:get_brightness()"), "1");
    log.clear();
    Eval("tw:dump()");
    EXPECT_EQ(LogOf("Animation details:").size(), 1u);
    EXPECT_EQ(LogOf("file : btn_pulse").size(), 1u);
    EXPECT_EQ(LogOf("named parts").size(), 1u);
}

TEST_F(MenuMotion, AMissingAnimationIsAScriptError)
{
    const std::string error = Eval("local t = item:create_lube_animation_tweener() t:load('no_such_anim') return 0");
    EXPECT_NE(error.find("Could not load no_such_anim"), std::string::npos) << error;
    EXPECT_EQ(Eval("local t = item:create_lube_animation_tweener() return t:get_section() .. ' ' .. t:get_animation()"),
              "none none");
}

TEST(TweenerKeyFrames, RemainingTimeAndReached)
{
    const QV::LubeKeyFrame rising{0.0f, 1.0f, 1000, 1}, falling{1.0f, 0.0f, 1000, 1};
    struct Case {
        const QV::LubeKeyFrame* frame;
        float value;
        int32_t remaining;
    };
    const Case cases[] = {
        {&rising, 0.0f, 1000},
        {&rising, 0.5f, 500},
        {&rising, 0.9989f, 1},
        {&rising, 0.9991f, Tweener::KEYFRAME_REACHED}, // within 0.001 of the target
        {&rising, 1.5f, Tweener::KEYFRAME_REACHED},    // beyond it in the frame's direction
        {&rising, -0.5f, Tweener::KEYFRAME_BEFORE},
        {&falling, 1.0f, 1000},
        {&falling, 0.25f, 250},
        {&falling, 0.0009f, Tweener::KEYFRAME_REACHED},
        {&falling, -1.0f, Tweener::KEYFRAME_REACHED},
        {&falling, 1.5f, Tweener::KEYFRAME_BEFORE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tweener::Remaining(*c.frame, c.value), c.remaining) << c.frame->start << " -> " << c.frame->target << " at " << c.value;
}

TEST(TweenerData, TheShippedAnimationsAreTheirSourcesCompiled)
{
    for (const char* name : {"btn_pulse", "fade_in", "curve_test", "spinner", "projectile", "sub_animation", "trigger_test"}) {
        SCOPED_TRACE(name);
        std::ifstream source(AnimationFolder() + "/" + name + ".txt", std::ios::binary);
        std::ifstream binary(AnimationFolder() + "/" + name + ".BIN", std::ios::binary);
        ASSERT_TRUE(source && binary);
        const std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
        const std::vector<uint8_t> shipped((std::istreambuf_iterator<char>(binary)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> made;
        std::string error;
        ASSERT_TRUE(lubeanim::Compile(text, made, error)) << error;
        EXPECT_EQ(made, shipped);
    }
}

// Once a section has played, playing it again and every frame of it allocate nothing.
TEST(TweenerData, PlayingAllocatesNothingAfterTheFirstPlay)
{
    qv_Thread_RecordMainThread();
    ASSERT_EQ(qv_FileSystem_MountFolder(AnimationFolder(), "#LUBE_ANIMATION", 0), 0);
    QV::LubeAnimationDataManager::Acquire();
    {
        Tweener tweener;
        ASSERT_TRUE(tweener.Load("btn_pulse"));
        ASSERT_EQ(tweener.Children().size(), 2u);
        for (int round = 0; round < 2; ++round) {
            const uint64_t before = qv_Mem_ThreadNewCount();
            tweener.Play("default");
            EXPECT_TRUE(tweener.IsPlayingSection());
            int frames = 0;
            for (; frames < 100 && !tweener.StopPending(); ++frames) tweener.Update(16);
            EXPECT_TRUE(tweener.StopPending());
            EXPECT_GE(frames, 500 / 16);
            tweener.FlushEvents(nullptr);
            if (round == 1) {
                EXPECT_EQ(qv_Mem_ThreadNewCount() - before, 0u) << "allocations in the second play";
            }
        }
        const char* name = nullptr;
        const char* subname = nullptr;
        tweener.GetTypeName(name, subname);
        EXPECT_STREQ(name, "lube tweener");
        EXPECT_STREQ(subname, "btn_pulse");
    }
    QV::LubeAnimationDataManager::Unacquire();
    qv_FileSystem_UnmountFolder(AnimationFolder());
}

// A compiled animation in a temporary folder mounted as the animations' place.
class TemporaryAnimations {
public:
    TemporaryAnimations()
    {
        qv_Thread_RecordMainThread();
        root = fs::temp_directory_path() / ("brannoc-tween-" + std::to_string(::getpid()));
        fs::create_directories(root);
        qv_FileSystem_MountFolder(root.string(), "#LUBE_ANIMATION", 0);
        QV::LubeAnimationDataManager::Acquire();
    }
    ~TemporaryAnimations()
    {
        QV::LubeAnimationDataManager::Unacquire();
        qv_FileSystem_UnmountFolder(root.string());
        fs::remove_all(root);
    }
    void Write(const std::string& name, const std::string& source)
    {
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(lubeanim::Compile(source, file, error)) << error;
        std::ofstream(root / (name + ".BIN"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    fs::path root;
};

// The tracks a section's property instructions make: absolute and relative values, the working
// values that untimed instructions set, brightness and tint rules, part id 0 and untimed frames;
// and the set-up section's own codes (part origin, bring to front).
TEST(TweenerData, PropertyInstructionsBecomeKeyFrameTracks)
{
    TemporaryAnimations animations;
    animations.Write("tracks", "string default\n"
                               "section 0\n  op 80 1\n  op 80 2\n  op 25 0 3 4\n  op 91 1\n  end\n"
                               "section 129\n"
                               "  op 3 1 10 20\n"
                               "  op 13 1 kind 5 0.5 1\n"
                               "  op 14 1 kind -4 0.25 3\n"
                               "  op 5 1 kind 90 1 1\n"
                               "  op 6 1 kind -30 1 1\n"
                               "  op 85 1 kind -0.25 0.5 1\n"
                               "  op 86 1 kind 2 0.5 0.5 1\n"
                               "  op 86 1 kind 5 0.5 0.5 1\n"
                               "  op 46 0 kind 9 1 1\n"
                               "  op 23 1 0.5\n"
                               "  op 23 1 kind 2 0 1\n"
                               "  end\n");
    Tweener tweener;
    ASSERT_TRUE(tweener.Load("tracks"));
    ASSERT_EQ(tweener.Children().size(), 2u);
    EXPECT_EQ(tweener.Children()[0]->partId, 2); // 91 brought part 1 to the front
    EXPECT_EQ(tweener.Children()[1]->partId, 1);
    EXPECT_FLOAT_EQ(tweener.partOrigin.x, 3.0f);
    EXPECT_FLOAT_EQ(tweener.partOrigin.y, 4.0f);

    const auto section = tweener.Tracks().find(129);
    ASSERT_NE(section, tweener.Tracks().end());
    EXPECT_EQ(section->second.count(0), 0u); // part id 0 makes no track
    const auto& part = section->second.at(1);
    struct Expected {
        int property;
        std::vector<QV::LubeKeyFrame> frames;
        bool timed;
    };
    const Expected expected[] = {
        {QV::LUBE_TWEEN_POSITION_X, {{10, 15, 500, 1}}, true},
        {QV::LUBE_TWEEN_POSITION_Y, {{20, 16, 250, 3}}, true},
        {QV::LUBE_TWEEN_ROTATION, {{0, 90, 1000, 1}, {90, 60, 1000, 1}}, true},
        {QV::LUBE_TWEEN_SCALE_X, {{0.5f, 2, 0, 1}}, false},
        {QV::LUBE_TWEEN_TINT_2, {{0, 0.5f, 500, 1}}, true},
        {QV::LUBE_TWEEN_BRIGHTNESS, {{0, 0.75f, 500, 1}}, true},
    };
    EXPECT_EQ(part.size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.property);
        auto track = part.find(e.property);
        ASSERT_NE(track, part.end());
        EXPECT_EQ(track->second.timed, e.timed);
        ASSERT_EQ(track->second.keyFrames.size(), e.frames.size());
        for (size_t i = 0; i < e.frames.size(); ++i) {
            EXPECT_FLOAT_EQ(track->second.keyFrames[i].start, e.frames[i].start);
            EXPECT_FLOAT_EQ(track->second.keyFrames[i].target, e.frames[i].target);
            EXPECT_EQ(track->second.keyFrames[i].durationMs, e.frames[i].durationMs);
            EXPECT_EQ(track->second.keyFrames[i].ease, e.frames[i].ease);
        }
    }

    // Played, every track ends on its last key frame: the falling rotation (90 to 60) turns its
    // own way; turned by its target's sign it would head for 420 and the section never end.
    tweener.Play("default");
    for (int i = 0; i < 200 && !tweener.StopPending(); ++i) tweener.Update(16);
    ASSERT_TRUE(tweener.StopPending());
    const QV::CLubeMenuItemPart& child = *tweener.Children()[1];
    EXPECT_NEAR(child.rotation, 60.0f, 0.01f);
    EXPECT_NEAR(child.position.x, 15.0f, 0.01f);
    EXPECT_NEAR(child.position.y, 16.0f, 0.01f);
    EXPECT_NEAR(child.tint[2], 0.5f, 0.01f);
    EXPECT_NEAR(child.brightness, 0.75f, 0.01f);
}

// A child the script takes away while its section plays is simply no longer driven.
TEST(TweenerData, AChildRemovedWhilePlayingIsLeftOut)
{
    TemporaryAnimations animations;
    animations.Write("two", "string default\nsection 0\n  op 80 1\n  op 80 2\n  end\n"
                            "section 129\n  op 17 1 kind 100 1 1\n  op 17 2 kind 50 0.25 1\n  end\n");
    Tweener tweener;
    ASSERT_TRUE(tweener.Load("two"));
    tweener.Play("default");
    tweener.Update(16);
    QV::CLubeMenuItemPart* first = tweener.Children()[0];
    ASSERT_TRUE(tweener.RemoveFromTree(first));
    delete first;
    int frames = 0;
    for (; frames < 200 && !tweener.StopPending(); ++frames) tweener.Update(16);
    EXPECT_TRUE(tweener.StopPending());
    EXPECT_LT(frames, 30); // the quarter-second track alone
    EXPECT_NEAR(tweener.Children()[0]->position.x, 50.0f, 0.01f);
}

} // namespace
