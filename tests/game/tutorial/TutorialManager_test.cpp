// The tutorial driver over lessons of our own in a data root of their own, a recording world (the
// duel's idle state, the presentation, voice sounds and the log) and handlers that complete an
// action when the test says so (or at once for the kinds listed).
#include "game/tutorial/TutorialManager.h"

#include "engine/data/FileSystem.h"
#include "engine/system/Language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace tutorial;

// Test double with two sides: a test sets the seats, flags, frame time and language, and reads
// back the sounds, log lines and errors that the driver left here.
class RecordingWorld : public ITutorialWorld {
public:
    void* HumanSeat() override { return human; }
    void* ComputerSeat() override { return computer; }
    bool PresentationBusy(bool) override { return busy; }
    bool DuelIdle() override
    {
        // Counted so that a test can tell how often the driver asks, not just what it was told.
        ++idleAsks;
        return idle;
    }
    float FrameSeconds() override { return frame; }
    int Language() override { return language; }
    TutorialSound LoadSound(const std::string& path) override
    {
        // A path containing "missing" plays the part of a file that fails to load; it is not
        // recorded in sounds.
        if (path.find("missing") != std::string::npos) return nullptr;
        sounds.push_back(path);
        loaded.insert(sounds.size());
        // The handle is the sound's position counted from 1, so the first sound is not mistaken
        // for null. The same number goes into loaded, where ReleaseSound finds it again.
        return reinterpret_cast<TutorialSound>(sounds.size());
    }
    void ReleaseSound(TutorialSound s) override { loaded.erase(reinterpret_cast<size_t>(s)); }
    // Shares the list with the log, so the tests pick out what they want by exact text or by
    // prefix.
    void StopVoice() override { lines.push_back("voice stopped"); }
    void Log(const std::string& line) override { lines.push_back(line); }
    void ReportError(const std::string& line) override { errors.push_back(line); }

    void* human = nullptr;
    void* computer = nullptr;
    bool busy = false;
    bool idle = true;
    int idleAsks = 0;
    // Three of these frames make 0.1 s, which the timer expectations below rely on.
    float frame = 1.0f / 30.0f;
    int language = 1;
    std::vector<std::string> sounds;
    std::set<size_t> loaded;
    std::vector<std::string> lines, errors;
};

// Completes every action of a kind in `atOnce` on its first frame; others when `complete` is set.
class ScriptedActions : public ITutorialActions {
public:
    void Run(TutorialManager& m, TutorialAction& a, bool started) override
    {
        // Recorded as the kind's number and whether this is the first frame: "13 start" once, then
        // "13 run" for each further frame.
        runs.push_back(std::to_string(a.kind) + (started ? " start" : " run"));
        // The voice is held before the action can complete further down in the same call.
        if (a.kind == TA_VOICEOVER_UNINTERRUPTIBLE && started) m.HoldVoice(m.VoiceOf(a));
        if (atOnce.count(a.kind) || complete) {
            // The flag pays for one completion only, so the action after this one waits until a
            // test sets it again.
            complete = false;
            // A then-action counts as done by its flag; a main action by the timer.
            TutorialOptionalAction* o = m.RunningOptional();
            // Main actions and then-actions both arrive through Run, and a main action may be
            // waiting while a then-list runs. Only the address tells them apart. The index is
            // checked against the size first, since it may stand past the last then-action.
            if (o && static_cast<size_t>(o->thenIndex) < o->thenActions.size() && &o->thenActions[static_cast<size_t>(o->thenIndex)] == &a)
                o->thenActions[static_cast<size_t>(o->thenIndex)].done = true;
            else m.ArmTimer(0);
        }
    }
    // Only counts the calls. Events are not matched here, so a test sets eventMatched by hand.
    void EvaluateOptionalActions(TutorialManager&) override { ++evaluations; }
    // These kinds never wait for the complete flag, but one of them that runs while it is set
    // still uses it up.
    std::set<int32_t> atOnce = {TA_MESSAGE, TA_VOICEOVER, TA_VOICEOVER_UNINTERRUPTIBLE, 24};
    bool complete = false;
    std::vector<std::string> runs;
    int evaluations = 0;
};

class TutorialManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name into this buffer, so it has to be an array and not a
        // string literal.
        char pattern[] = "/tmp/brannoc_tutorial_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Resolves symbolic links, so the data root is the real path even where /tmp is a link.
        root = std::filesystem::canonical(pattern);
        std::filesystem::create_directories(root / "Tutorial");
        qv_FileSystem_SetDataRoot(root.string());
        qv_FileSystem_Reset();
    }
    void TearDown() override
    {
        qv_FileSystem_Reset();
        // Points the file system away from the folder before it is deleted, so later tests in the
        // same program don't inherit it.
        qv_FileSystem_SetDataRoot("data");
        std::filesystem::remove_all(root);
    }
    void Lesson(const std::string& file, int id, const std::string& actions)
    {
        // The text in actions is pasted in as it is and must be well-formed XML. The stream is a
        // temporary that closes at the end of the statement, so the file is complete before a
        // lesson is selected.
        std::ofstream(root / "Tutorial" / file) << "<tutorial id=\"" << id << "\" name=\"" << file << "\"><players><human deck=\"TUT_EMBER\"/>"
                                                << "<ai deck=\"TUT_THORN\"/></players><actions>" << actions << "</actions></tutorial>";
    }
    // Runs frames until the driver asks nothing more of the duel or the count runs out.
    void Frames(int n)
    {
        // Exactly n updates, whatever state the driver is in; the expectations after each call
        // count on that number.
        for (int i = 0; i < n; ++i) manager.Update();
    }
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test. The order of the log is kept.
        for (const std::string& l : world.lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    std::filesystem::path root;
    RecordingWorld world;
    ScriptedActions actions;
    // Declared after the world and the actions it is built on: members are destroyed in reverse
    // order, so the manager goes first, while both still exist.
    TutorialManager manager{world, actions};
};

TEST_F(TutorialManagerTest, SelectingReadsEveryLessonAndTheFirstOfAnIdStarts)
{
    // Two lessons share id 4, and the one whose name sorts later is written first, so the order of
    // writing can't explain which one wins.
    Lesson("b_second.xml", 4, R"(<timer time="1"/>)");
    Lesson("a_first.xml", 4, R"(<message tag="A"/>)");
    Lesson("c_other.xml", 2, R"(<message tag="C"/>)");
    // An unknown id is refused and leaves no lesson active.
    EXPECT_FALSE(manager.SelectTutorial(9));
    EXPECT_FALSE(manager.IsActive());
    ASSERT_TRUE(manager.SelectTutorial(4));
    ASSERT_EQ(manager.Scripts().size(), 3u);
    EXPECT_EQ(manager.Scripts()[0].id, 2) << "sorted by id";
    ASSERT_NE(manager.Script(), nullptr);
    EXPECT_EQ(manager.Script()->actions.size(), 1u);
    EXPECT_EQ(manager.Script()->actions[0].kind, TA_MESSAGE) << "equal ids keep the order the files were found in";
    // Selected but not begun: -1 stands before action 0, and the first update moves on to it.
    EXPECT_EQ(manager.Script()->currentIndex, -1);
    EXPECT_TRUE(manager.IsActive());
    EXPECT_TRUE(manager.Lockstep());
    EXPECT_EQ(TutorialManager::Instance(), &manager);
}

TEST_F(TutorialManagerTest, ActionsAdvanceOnIdleFramesAndABusyDuelIsAskedEveryTenthOfASecond)
{
    Lesson("l.xml", 1, R"(<message tag="A"/><ability count="1"/><waitfor step="STEP_MAIN_2"/><ui_show_player_avatar/><ability count="1"/>)");
    // Only the addresses matter; two locals give two distinct seats to recognise later.
    int human = 0, computer = 0;
    world.human = &human;
    world.computer = &computer;
    ASSERT_TRUE(manager.SelectTutorial(1));
    manager.Update(); // timer 0 runs out: action 0 starts and completes with delay 0
    EXPECT_EQ(manager.Script()->currentIndex, 0);
    EXPECT_EQ(manager.playerSeat, &human);
    EXPECT_EQ(manager.aiSeat, &computer);
    manager.Update(); // the next idle frame: action 1
    EXPECT_EQ(manager.Script()->currentIndex, 1);
    Frames(3);
    EXPECT_EQ(manager.Script()->currentIndex, 1) << "waits for the player";
    EXPECT_EQ(actions.runs.back(), "13 run");

    // Completed while the duel is busy: asked again every 0.1 s.
    world.idle = false;
    actions.complete = true;
    manager.Update(); // arms 0
    // The update above completed the action and armed a timer of 0, so the next one runs out and
    // asks the duel.
    const int before = world.idleAsks;
    manager.Update(); // runs out, busy: re-armed with 0.1
    EXPECT_EQ(world.idleAsks, before + 1);
    EXPECT_NEAR(manager.TimerLeft(), 0.1f, 1e-6);
    // Two frames are about 0.067 s, still short of 0.1 s.
    Frames(2);
    EXPECT_EQ(world.idleAsks, before + 1) << "not before 0.1 s";
    manager.Update(); // 3 frames of 1/30 s
    EXPECT_EQ(world.idleAsks, before + 2);
    world.idle = true;
    // The last refusal armed another 0.1 s. Three frames use it up and the fourth leaves room for
    // rounding.
    Frames(4);
    EXPECT_EQ(manager.Script()->currentIndex, 2);
    EXPECT_FALSE(manager.Lockstep()) << "off while waitfor runs";
    actions.complete = true;
    Frames(3); // completes; the avatar action starts and completes at once; the next one starts
    EXPECT_EQ(manager.Script()->currentIndex, 4) << "the avatar action completes at once";
    EXPECT_TRUE(manager.Lockstep()) << "on again after waitfor";
    actions.complete = true;
    Frames(2);
    // Five actions have indices 0 to 4, so 5 means the lesson has run out.
    EXPECT_EQ(manager.Script()->currentIndex, 5);
    EXPECT_FALSE(manager.Lockstep()) << "past the end";
    EXPECT_EQ(Lines("Tutorial Action: "),
              (std::vector<std::string>{"Tutorial Action: TA_MESSAGE", "Tutorial Action: TA_ABILITY", "Tutorial Action: TA_WAIT_FOR_STEP",
                                        "Tutorial Action: TA_UI_SHOW_PLAYER_AVATAR", "Tutorial Action: TA_ABILITY"}));
    EXPECT_EQ(Lines("Tutorial: NextAction").back(), "Tutorial: NextAction: Now at action 5 of 5");
    // One line per change, not per action: on at selection, off for waitfor, on after it, off at
    // the end.
    EXPECT_EQ(Lines("Tutorial LOCKSTEP"), (std::vector<std::string>{"Tutorial LOCKSTEP now Enabled", "Tutorial LOCKSTEP now Disabled",
                                                                    "Tutorial LOCKSTEP now Enabled", "Tutorial LOCKSTEP now Disabled"}));

    // A second selection restarts at action 0 and keeps the seats.
    ASSERT_TRUE(manager.SelectTutorial(1));
    EXPECT_EQ(manager.Script()->currentIndex, -1);
    EXPECT_EQ(manager.playerSeat, &human);
    manager.Update();
    EXPECT_EQ(manager.Script()->currentIndex, 0);
    // Unlike a new selection, Reset also forgets the seats.
    EXPECT_TRUE(manager.Reset());
    EXPECT_EQ(manager.playerSeat, nullptr);
    EXPECT_FALSE(manager.Lockstep());
    EXPECT_FALSE(manager.IsActive());
}

TEST_F(TutorialManagerTest, ABusyPresentationHoldsTheDriverButNotTheKindsThatRunThroughIt)
{
    Lesson("l.xml", 1, R"(<ability/><display_infographic infographic="a.png"/>)");
    ASSERT_TRUE(manager.SelectTutorial(1));
    world.busy = true;
    Frames(3);
    EXPECT_EQ(manager.Script()->currentIndex, -1) << "no action yet: the wait holds";
    world.busy = false;
    manager.Update();
    EXPECT_EQ(manager.Script()->currentIndex, 0);
    world.busy = true;
    actions.complete = true;
    // The ability uses up the flag and completes, then the infographic starts. The presentation is
    // busy throughout, as it was when the index stayed at -1 above.
    Frames(3);
    EXPECT_EQ(manager.Script()->currentIndex, 1) << "the infographic comes through a busy presentation";
}

TEST_F(TutorialManagerTest, VoiceOversLastUntilTheActionAfterThemEnds)
{
    Lesson("l.xml", 1,
           R"(<voiceover source="vo_a.ogg"/><ability/><voiceover_uninterruptible source="vo_b.ogg" source_controller="vo_bc.ogg"/>)"
           R"(<ability dont_interrupt="TRUE"/><ability/><voiceover source="missing.ogg"/>)");
    world.language = 12;
    ASSERT_TRUE(manager.SelectTutorial(1));
    // Sounds are loaded at selection, before any frame runs, in lesson order and from the folder
    // for the language. The second voice-over names two sources, which makes three sounds.
    EXPECT_EQ(world.sounds, (std::vector<std::string>{"tutorial/PT_BR/vo_a.ogg", "tutorial/PT_BR/vo_b.ogg", "tutorial/PT_BR/vo_bc.ogg"}));
    // A sound that can't be loaded is reported, but the selection still succeeds.
    EXPECT_EQ(world.errors, (std::vector<std::string>{"Could not load sound 'tutorial/PT_BR/missing.ogg'"}));
    // Counts afresh on each call, so one lambda serves every stage of the test.
    const auto stops = [&] { return std::count(world.lines.begin(), world.lines.end(), "voice stopped"); };
    Frames(2); // the voice-over completes at once; the ability starts
    EXPECT_EQ(manager.Script()->currentIndex, 1);
    EXPECT_EQ(stops(), 0) << "not cut when the voice-over completes";
    actions.complete = true;
    Frames(3); // the ability ends: the plain voice is cut; the held voice-over starts, completes, and the next starts
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(manager.Script()->currentIndex, 3);
    // Action 2 put this voice on hold, and it is still held although action 2 is over and action 3
    // is running.
    ASSERT_NE(manager.HeldVoice(), nullptr);
    actions.complete = true;
    Frames(2); // the dont_interrupt action ends: the held voice survives
    EXPECT_EQ(manager.Script()->currentIndex, 4);
    EXPECT_EQ(stops(), 1);
    actions.complete = true;
    Frames(2); // the next action without it ends: cut
    EXPECT_EQ(stops(), 2);
    EXPECT_EQ(manager.HeldVoice(), nullptr);
    // Loaded holds the handles not yet given back. Reset must return them all, including the
    // controller's sound, which this test never played.
    manager.Reset();
    EXPECT_TRUE(world.loaded.empty()) << "every loaded sound released";
}

TEST_F(TutorialManagerTest, AFinishedEventOptionalActionIsArmedAgain)
{
    std::ofstream(root / "Tutorial" / "o.xml") << R"(<tutorial id="3"><actions><ability/></actions><optional_actions>
        <optional_action><event event_type="ATTEMPT_TO_PLAY_CARD" card_name="X"/><then><message tag="N"/></then></optional_action>
        </optional_actions></tutorial>)";
    ASSERT_TRUE(manager.SelectTutorial(3));
    // Brings the main ability to its wait. Nothing sets the complete flag in this test, so it
    // stays there.
    Frames(2);
    // A reference into the selected script, good only while that script stays in place; the test
    // makes no further selection.
    TutorialOptionalAction& o = manager.Script()->optionalActions[0];
    // The second round is the proof: it can only run if the first one left the action ready for
    // another event.
    for (int round = 0; round < 2; ++round) {
        o.eventMatched = true;
        // Enough frames for the message to start, complete at once by its kind, and for the list
        // to be wound back.
        Frames(3);
        EXPECT_FALSE(o.eventMatched) << round;
        EXPECT_FALSE(o.finished) << "armed again, round " << round;
        EXPECT_EQ(o.thenIndex, 0);
        EXPECT_FALSE(o.thenActions[0].started);
    }
    // Counts first frames only, so further frames of the same message would not add to the two.
    EXPECT_EQ(std::count(actions.runs.begin(), actions.runs.end(), "0 start"), 2) << "the then-list ran once per event";
    EXPECT_EQ(manager.Script()->currentIndex, 0) << "the main action still waits";
    EXPECT_GT(actions.evaluations, 0);
}

} // namespace
