// Sound event projects: our XML format, events by group and index, parameters and curves,
// finishing, and malformed projects.
#include "SoundTestKit.h"

#include "engine/sound/SoundEvent.h"

#include <cstring>

using namespace soundtest;

namespace {

// Writes a small project of three groups into the temporary audio folder beside two generated
// tones, then loads it through a sound system on the loopback output. Events are addressed by
// group and event index in document order, so "placed" is event 5 of group 2. Playback tests start
// events, render output so that time passes, and then look at the system's started list and the
// event's channel. The malformed cases mostly go straight to the parser, which needs no system.
const char* const kProject = R"(<?xml version="1.0"?>
<project>
  <group name="menu">
    <event name="click" sound="blip"/>
  </group>
  <group name="duel">
    <event name="hum" sound="hum" loop="1" volume="0.5"/>
  </group>
  <group name="board">
    <event name="e0" sound="blip"/>
    <event name="e1" sound="blip"/>
    <event name="e2" sound="blip"/>
    <event name="e3" sound="blip"/>
    <event name="e4" sound="blip"/>
    <event name="placed" sound="hum" loop="1" threed="0" pitch="1.0">
      <parameter name="speed" min="0" max="10" value="0">
        <curve property="pitch" from="1" to="2"/>
        <curve property="volume" from="1" to="0.5"/>
      </parameter>
    </event>
  </group>
</project>
)";

class SoundEventTest : public LoopbackTest {
protected:
    // The base runs first because the tests load through the system it opens. "blip" lasts 441 /
    // 44100 s = 10 ms and ends within a short render; "hum" lasts a second and is looped by the
    // project.
    void SetUp() override
    {
        LoopbackTest::SetUp();
        ASSERT_TRUE(WriteSound(folder.File("blip.wav"), Tone(441, 441), 1, 44100, WAV16));
        ASSERT_TRUE(WriteSound(folder.File("hum.wav"), Tone(44100, 441), 1, 44100, WAV16));
        // The temporary stream is closed at the end of this statement, so the whole project is on
        // disk before a test loads it.
        std::ofstream(folder.File("board.events.xml")) << kProject;
    }
};

TEST_F(SoundEventTest, GetEventGrowsTheArraysAndGivesTheSameObject)
{
    qvSoundEventProject* project = system->LoadEventProject("board", false);
    ASSERT_NE(project, nullptr);
    qvSoundEvent* event = project->GetEvent(2, 5);
    ASSERT_NE(event, nullptr);
    // Slots reach just far enough for the index asked for: group 2 needs 3 group slots, and event
    // 5 needs 6 event slots in that group.
    EXPECT_EQ(project->GroupSlots(), 3);
    EXPECT_EQ(project->EventSlots(2), 6);
    EXPECT_EQ(project->GetEvent(2, 5), event);
    EXPECT_EQ(event->GetInfo()->name, "placed");
    // Event 6 and group 3 are each one past the last in the project. Indices out of range give
    // null, negative ones included.
    EXPECT_EQ(project->GetEvent(2, 6), nullptr);
    EXPECT_EQ(project->GetEvent(3, 0), nullptr);
    EXPECT_EQ(project->GetEvent(-1, 0), nullptr);
    EXPECT_EQ(event->GetNumParameters(), 1);
    EXPECT_EQ(event->GetParameter(-1), nullptr);
    EXPECT_EQ(event->GetParameter(1), nullptr);
    system->ReleaseEventProject(project);
}

TEST_F(SoundEventTest, FinishingRunsTheCallbackAndLeavesTheStartedList)
{
    qvSoundEventProject* project = system->LoadEventProject("board.events.xml", true);
    ASSERT_NE(project, nullptr);
    qvSoundEvent* click = project->GetEvent(0, 0);
    qvSoundEvent* hum = project->GetEvent(1, 0);
    // A static local can be used by the lambdas without a capture. It is set to zero again below
    // because its value survives when the test is repeated in one process.
    static int s_finished = 0;
    s_finished = 0;
    click->SetEndCallback([](qvSoundEvent*) { ++s_finished; });
    click->Start(); // a callback set before the start is lost
    hum->Start();
    click->Start(); // started again: the first play finishes
    click->SetEndCallback([](qvSoundEvent*) { ++s_finished; });
    // Restarting moves "click" behind "hum" and does not list it twice, so the order is hum,
    // click.
    ASSERT_EQ(system->StartedEvents().size(), 2u);
    EXPECT_EQ(system->StartedEvents()[0], hum);
    // 4096 frames are about 93 ms, well past the 10 ms of "click", while "hum" loops on. The count
    // is 1 because only the callback set after the last start is still in place.
    Render(4096);
    EXPECT_EQ(s_finished, 1);
    ASSERT_EQ(system->StartedEvents().size(), 1u);
    EXPECT_EQ(system->StartedEvents()[0], hum);
    EXPECT_FLOAT_EQ(hum->Channel()->GetVolume(), 0.5f);
    // Stop takes the event off the list at once, with no frame update in between.
    hum->Stop();
    EXPECT_TRUE(system->StartedEvents().empty());
    EXPECT_FALSE(hum->Playing());
    system->ReleaseEventProject(project);
    EXPECT_EQ(system->CacheEntryCount(), 0) << "the project's sounds are released with it";
}

TEST_F(SoundEventTest, ParametersDriveLinearCurvesAndPlacementMakesThemThreeD)
{
    qvSoundEventProject* project = system->LoadEventProject("board", false);
    qvSoundEvent* event = project->GetEvent(2, 5);
    const qvV3 right = {5.0f, 0.0f, 0.0f};
    // The project says threed="0"; giving the event a position before its start is what makes it
    // 3-D.
    event->SetPosition3D(&right);
    event->Start();
    ASSERT_TRUE(event->Playing());
    EXPECT_TRUE(event->Is3D());
    qvSoundEventParameter* speed = event->GetParameter(0);
    EXPECT_EQ(speed->GetMinimum(), 0.0f);
    EXPECT_EQ(speed->GetMaximum(), 10.0f);
    // 5 is halfway through 0 to 10, so the speed is 1 + 0.5 * (2 - 1) = 1.5 and the volume 1 + 0.5
    // * (0.5 - 1) = 0.75.
    speed->SetValue(5.0f);
    EXPECT_FLOAT_EQ(event->Channel()->GetSpeed(), 1.5f);
    EXPECT_FLOAT_EQ(event->Channel()->GetVolume(), 0.75f);
    speed->SetValue(40.0f); // clamped
    EXPECT_EQ(speed->GetValue(), 10.0f);
    EXPECT_FLOAT_EQ(event->Channel()->GetSpeed(), 2.0f);
    std::vector<float> heard = Render(8192);
    EXPECT_GT(Rms(heard, 1), 2.0 * Rms(heard, 0)) << "placed on the right";
    // The looping event is still playing here; releasing its project also takes it off the started
    // list.
    system->ReleaseEventProject(project);
    EXPECT_TRUE(system->StartedEvents().empty());
}

TEST_F(SoundEventTest, MalformedProjectsAreReportedAndGiveNull)
{
    struct Case {
        const char* text;
        const char* reason; // part of the report
    };
    // Each row holds one fault, and its reason need only be a part of the report. The entity row
    // is refused although the entity is declared and never used.
    const Case cases[] = {
        {"<project><group><event name='x'/></group></project>", "event: no sound"},
        {"<project><event sound='x'/></project>", "event: outside a group"},
        {"<project><group><event sound='x' volume='loud'/></group></project>", "event: bad volume"},
        {"<project><group><event sound='x' pitch='0'/></group></project>", "event: bad pitch"},
        {"<project><group><event sound='x' loop='2'/></group></project>", "event: loop"},
        {"<project><group><event sound='x'><parameter min='2' max='1'/></event></group></project>", "parameter: min above max"},
        {"<project><group><event sound='x'><parameter><curve property='pan'/></parameter></event></group></project>", "curve: property"},
        {"<project><group><wobble/></group></project>", "wobble: unknown element"},
        {"<project><group>", "line 1"},
        {"", "no element found"},
        {"<!DOCTYPE project [<!ENTITY s 'blip'>]><project/>", "entity declarations are not accepted"},
    };
    for (const Case& c : cases) {
        // A fresh info and report for each row, so nothing from the row before can satisfy the
        // checks. A failed parse must leave no groups behind.
        qvSoundEventProjectInfo info;
        std::string why;
        EXPECT_FALSE(qv_SoundEvent_Parse(c.text, std::strlen(c.text), info, why)) << c.text;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << " -> " << why;
        EXPECT_TRUE(info.groups.empty());
    }
    // Through the system a project that does not parse and one that has no file look the same to
    // the caller: both give null.
    std::ofstream(folder.File("broken.events.xml")) << "<project><group>";
    EXPECT_EQ(system->LoadEventProject("broken", true), nullptr);
    EXPECT_EQ(system->LoadEventProject("absent", true), nullptr);
}

} // namespace
