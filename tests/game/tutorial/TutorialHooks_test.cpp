// The action handlers' boxes, voices and fades over a lesson of our own, driven without a duel
// (the seats stay empty, the duel is idle) on a display of 1920 x 1080, with the recording
// presentation standing for the screen.
#include "game/tutorial/TutorialHooks.h"

#include "tests/game/tutorial/LessonOverDuel.h"

#include "engine/data/FileSystem.h"
#include "game/tutorial/TutorialKinds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cwchar>
#include <filesystem>
#include <fstream>

namespace {

using namespace tutorial;
namespace fs = std::filesystem;

class QuietWorld : public ITutorialWorld {
public:
    void* HumanSeat() override { return nullptr; }
    void* ComputerSeat() override { return nullptr; }
    bool PresentationBusy(bool) override { return false; }
    bool DuelIdle() override { return true; }
    float FrameSeconds() override { return 0.05f; }
    int Language() override { return 1; }
    TutorialSound LoadSound(const std::string& path) override
    {
        sounds.push_back(path);
        return reinterpret_cast<TutorialSound>(sounds.size());
    }
    void ReleaseSound(TutorialSound) override {}
    void StopVoice() override { voice.push_back("stop"); }
    bool PlayVoice(TutorialSound sound) override
    {
        voice.push_back("play " + sounds[reinterpret_cast<size_t>(sound) - 1]);
        return true;
    }
    void Log(const std::string& line) override { lines.push_back(line); }
    void ReportError(const std::string&) override {}
    std::vector<std::string> sounds, voice, lines;
};

using tutorial_test::Forward;

// A lesson's manager whose actions our hooks run, on the recording screen, in the quiet world
// with no duel.
struct HookedLesson {
    explicit HookedLesson(TutorialReadSettings display = {})
        : lessons(world, forward, display), hooks(lessons, screen, [] { return nullptr; })
    {
        forward.to = &hooks;
    }
    QuietWorld world;
    Forward forward;
    TutorialManager lessons;
    RecordingTutorialPresentation screen;
    TutorialHooks hooks;
};

class TutorialHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("brannoc_hooks_" + std::to_string(::getpid()));
        fs::create_directories(root / "Tutorial");
        std::ofstream(root / "Tutorial" / "boxes.xml") << R"(<tutorial id="3"><actions>
            <message/>
            <play card="X"/>
            <play card="A" tag="PA"/>
            <play card="B" persist="1"/>
            <display_infographic infographic="arrow" name="N" tag="T" posX="100"/>
            <voiceover source="a.ogg"/>
            <voiceover source="b.ogg"/>
            <timer time="0.5" tag="W"/>
            <hide_all_inforgraphics fadetime="0.3"/>
          </actions></tutorial>)";
        ASSERT_EQ(qv_FileSystem_MountFolder(root.string(), "#DATA"), 0);
    }
    void TearDown() override
    {
        qv_FileSystem_UnmountFolder(root.string());
        fs::remove_all(root);
    }
    // Frames until the current action is of the kind.
    bool RunTo(TutorialManager& m, int32_t kind)
    {
        for (int i = 0; i < 200; ++i) {
            if (m.CurrentMainAction() && m.CurrentMainAction()->kind == kind) return true;
            m.Update();
        }
        return false;
    }
    fs::path root;
};

TEST_F(TutorialHooksTest, BoxesVoicesAndFadesFollowTheirActions)
{
    HookedLesson lesson(TutorialReadSettings{1920, 1080, 1});
    auto& [world, forward, lessons, screen, hooks] = lesson;
    ASSERT_TRUE(lessons.SelectTutorial(3));
    const auto& boxes = screen.Boxes();

    // A message with neither title nor tag: the reader's default title, an empty body.
    ASSERT_TRUE(RunTo(lessons, TA_MESSAGE));
    lessons.Update();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.layout, BOX_MESSAGE);
    EXPECT_EQ(boxes[0].request.title, L"TUT1_MAIN_TITLE");
    EXPECT_EQ(boxes[0].request.text, L"");
    ASSERT_TRUE(screen.Press(boxes[0].id));

    // A play with neither shows nothing; it completes on the play.
    ASSERT_TRUE(RunTo(lessons, TA_PLAY_CARD));
    lessons.Update();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(lessons.CurrentMainAction()->box, 0);
    hooks.TriggerEvent(VOR::EVENT_LAND_PLAYED);
    EXPECT_TRUE(lessons.TimerArmed());

    // A play whose next action persists keeps its box open for that action.
    for (int i = 0; i < 100 && lessons.CurrentMainAction()->card != L"A"; ++i) lessons.Update();
    ASSERT_EQ(lessons.CurrentMainAction()->card, L"A");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].request.layout, BOX_PROMPT);
    EXPECT_EQ(boxes[1].request.title, L"TUT1_TITLE_ACTION");
    hooks.TriggerEvent(VOR::EVENT_SPELL_PLAYED);
    for (int i = 0; i < 100 && lessons.CurrentMainAction()->card != L"B"; ++i) lessons.Update();
    ASSERT_EQ(lessons.CurrentMainAction()->card, L"B");
    EXPECT_EQ(lessons.CurrentMainAction()->box, boxes[1].id);
    EXPECT_TRUE(boxes[1].open);
    EXPECT_EQ(boxes.size(), 2u);
    hooks.TriggerEvent(VOR::EVENT_SPELL_PLAYED);
    EXPECT_FALSE(boxes[1].open);

    // The infographic's box: its offset scaled to the display, from the screen's centre.
    ASSERT_TRUE(RunTo(lessons, TA_SHOW_INFOGRAPHIC));
    lessons.Update();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].request.layout, BOX_INFOGRAPHIC);
    EXPECT_FLOAT_EQ(boxes[2].request.x, 100.0f * 1920.0f / 1440.0f + 960.0f);
    EXPECT_FLOAT_EQ(boxes[2].request.y, -1.0f);
    EXPECT_EQ(boxes[2].request.image, "Art_Assets/Infographics/EN/arrow");
    EXPECT_EQ(boxes[2].request.title, L"N");
    ASSERT_TRUE(screen.Press(boxes[2].id));

    // Two voice-overs: the second stops the first before it plays.
    ASSERT_TRUE(RunTo(lessons, TA_TIMED));
    const std::vector<std::string> voice = {"stop", "play tutorial/EN/a.ogg", "stop", "play tutorial/EN/b.ogg"};
    ASSERT_GE(world.voice.size(), voice.size());
    EXPECT_EQ(std::vector<std::string>(world.voice.begin(), world.voice.begin() + 4), voice);

    // The timer's box closes after its time; the fade of every overlay completes after its own.
    int frames = 0;
    while (lessons.CurrentMainAction() && lessons.CurrentMainAction()->kind == TA_TIMED && frames < 100) {
        lessons.Update();
        ++frames;
    }
    EXPECT_GE(frames, 10) << "0.5 s in frames of 0.05 s";
    EXPECT_LE(frames, 14);
    EXPECT_FALSE(boxes[3].open);
    ASSERT_NE(lessons.CurrentMainAction(), nullptr);
    EXPECT_EQ(lessons.CurrentMainAction()->kind, TA_HIDE_ALL_INFOGRAPHICS);
    for (int i = 0; i < 20 && lessons.CurrentMainAction(); ++i) lessons.Update();
    EXPECT_EQ(lessons.CurrentMainAction(), nullptr) << "the fade ends the lesson";
    EXPECT_EQ(screen.Requests().back(), "fade * 0.3");
}

// A duel restored from a save ends the lesson's lock-step, with its line.
TEST_F(TutorialHooksTest, ARestoredDuelEndsTheLockStep)
{
    HookedLesson lesson;
    auto& [world, forward, lessons, screen, hooks] = lesson;
    ASSERT_TRUE(lessons.SelectTutorial(3));
    ASSERT_TRUE(lessons.Lockstep());
    world.lines.clear();
    static_cast<VOR::ITutorialServices&>(hooks).OnDuelRestored();
    EXPECT_FALSE(lessons.Lockstep());
    EXPECT_EQ(world.lines, std::vector<std::string>{"Tutorial LOCKSTEP now Disabled"});
}

// The kinds that wait on the person: a select prompt is asked every frame until the hand's
// selected card is the one it names; a numbered tap-and-play counts the plays up to its number.
TEST_F(TutorialHooksTest, ASelectPromptWaitsForItsCardAndATapAndPlayCountsItsPlays)
{
    std::ofstream(root / "Tutorial" / "select.xml") << R"(<tutorial id="5"><actions>
        <selectcard card="A" tag="S"/>
        <tap_and_play card="B" number="2" tag="TP"/>
        <tap_and_play card="C" tag="ONE"/>
        <timer time="100"/>
      </actions></tutorial>)";
    HookedLesson lesson(TutorialReadSettings{1920, 1080, 1});
    auto& [world, forward, lessons, screen, hooks] = lesson;
    ASSERT_TRUE(lessons.SelectTutorial(5));
    const auto& boxes = screen.Boxes();

    ASSERT_TRUE(RunTo(lessons, TA_SELECT_CARD));
    for (const wchar_t* selected : {L"", L"B", L"a"}) {
        screen.selectedCard = selected;
        for (int i = 0; i < 5; ++i) lessons.Update();
        ASSERT_NE(lessons.CurrentMainAction(), nullptr);
        EXPECT_EQ(lessons.CurrentMainAction()->kind, TA_SELECT_CARD) << "still waiting with " << std::string(selected, selected + std::wcslen(selected));
    }
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().request.text, L"S");
    EXPECT_TRUE(boxes.back().open);
    screen.selectedCard = L"A";
    lessons.Update();
    EXPECT_FALSE(boxes.back().open) << "the named card selected: the prompt closes";
    ASSERT_TRUE(RunTo(lessons, TA_TAP_AND_PLAY));
    EXPECT_EQ(lessons.CurrentMainAction()->tag, L"TP");

    // The first play of two leaves the action waiting; the second completes it.
    lessons.Update();
    hooks.TriggerEvent(VOR::EVENT_LAND_PLAYED);
    EXPECT_FALSE(lessons.TimerArmed()) << "one play of two";
    for (int i = 0; i < 5; ++i) lessons.Update();
    EXPECT_EQ(lessons.CurrentMainAction()->tag, L"TP");
    hooks.TriggerEvent(VOR::EVENT_SPELL_PLAYED);
    EXPECT_TRUE(lessons.TimerArmed()) << "the second play";
    for (int i = 0; i < 100 && lessons.CurrentMainAction()->tag == L"TP"; ++i) lessons.Update();
    ASSERT_EQ(lessons.CurrentMainAction()->tag, L"ONE");

    // Without a number, the first play completes it.
    lessons.Update();
    hooks.TriggerEvent(VOR::EVENT_SPELL_PLAYED);
    EXPECT_TRUE(lessons.TimerArmed());
    ASSERT_TRUE(RunTo(lessons, TA_TIMED));
}

} // namespace
