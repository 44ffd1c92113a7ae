// The observe file's writer: a question line when the question changes (not for every frame it
// stays), a "moved" line once its choices have moved far enough and long enough, a beat line every
// BEAT_FRAMES frames, text that stays one valid JSON string whatever it holds, and a path that
// cannot be written refused with its reason.
#include "game/shell/ScreenObserver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Two items of one column, Play at y 200 and Quit at y 280, with the focus on Play. The tests take
// a copy and change single fields, so several expected strings and numbers below rest on these
// values.
ObservedScreen MenuScreen()
{
    ObservedScreen s;
    s.screen = "menus.frontend.main_menu";
    s.promptKind = "menu";
    ObservedChoice play;
    play.kind = "item";
    play.id = "item:1";
    play.label = "Play";
    play.x = 440, play.y = 200, play.w = 400, play.h = 64;
    play.focused = true;
    // Quit starts as a copy of Play, so its focus has to be cleared again or two choices would
    // claim it.
    ObservedChoice quit = play;
    quit.id = "item:2";
    quit.label = "Quit";
    quit.y = 280;
    quit.focused = false;
    s.choices = {play, quit};
    return s;
}

// A file that cannot be opened gives an empty list rather than an error, so callers check the
// count before they index.
std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Opens an observer on a file of its own for each test. The observer is a member and outlives
// TearDown, which may therefore remove the file while it is still open; on POSIX systems that only
// takes away the name.
class ScreenObserverFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time from writing into one file.
        path = fs::temp_directory_path() / ("brannoc_observe_" + std::to_string(::getpid()) + ".jsonl");
        std::string error;
        ASSERT_TRUE(observer.Open(path.string(), error)) << error;
    }
    void TearDown() override { fs::remove(path); }
    fs::path path;
    ScreenObserver observer;
};

TEST(ScreenObserverText, QuotesEveryTextAsOneJsonString)
{
    const struct {
        std::string text, json;
    } cases[] = {
        {"Play", "\"Play\""},
        {"say \"no\"", "\"say \\\"no\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"two\nlines\r\tend", "\"two\\nlines\\r\\tend\""},
        {std::string("bell\x07 and \x1f", 11), "\"bell\\u0007 and \\u001f\""},
        {"Zauberin \xc3\xa4 \xe2\x80\x94 ok", "\"Zauberin \xc3\xa4 \xe2\x80\x94 ok\""}, // UTF-8 kept as it is
        {"", "\"\""},
    };
    // The expected text includes the enclosing quotes, so an empty text still gives two
    // characters.
    for (const auto& c : cases) EXPECT_EQ(ScreenObserver::Quote(c.text), c.json) << c.text;
}

TEST(ScreenObserverText, AQuestionLineNamesTheScreenThePromptAndEachChoiceWithItsRectangle)
{
    ObservedScreen s = MenuScreen();
    s.facts = {{"turn", "3"}};
    s.choices[1].hasPoint = true;
    // Fractions that tell rounding from truncation: 640.4 becomes 640 and 311.6 becomes 312 in the
    // line.
    s.choices[1].atX = 640.4f, s.choices[1].atY = 311.6f;
    s.choices[1].flags = {"target", "land"};
    s.choices[1].zone = "hand";
    s.choices[1].side = "you";
    const std::string line = ScreenObserver::QuestionLine(12, 1.5, 4, s);
    // rfind with position 0 can match only at the start, so this tests a prefix. The time is
    // written with three decimals.
    EXPECT_EQ(line.rfind("{\"type\":\"question\",\"seq\":4,\"frame\":12,\"t\":1.500,", 0), 0u) << line;
    EXPECT_NE(line.find("\"screen\":\"menus.frontend.main_menu\",\"prompt\":{\"kind\":\"menu\",\"text\":\"\"}"), std::string::npos) << line;
    // The focus is no field of the screen: it is the id of the choice marked as focused.
    EXPECT_NE(line.find("\"facts\":{\"turn\":\"3\"},\"focus\":\"item:1\""), std::string::npos) << line;
    // The first choice has no point, zone, side or flags, and its object closes right after
    // "focused": such keys are left out, not written empty.
    EXPECT_NE(line.find("{\"kind\":\"item\",\"id\":\"item:1\",\"label\":\"Play\",\"x\":440,\"y\":200,\"w\":400,\"h\":64,\"focused\":true}"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\"at\":[640,312],\"zone\":\"hand\",\"side\":\"you\",\"flags\":[\"target\",\"land\"]}"), std::string::npos) << line;
    EXPECT_EQ(line.back(), '}');
    // The last argument changes the line's type to "moved".
    EXPECT_EQ(ScreenObserver::QuestionLine(12, 1.5, 5, s, true).rfind("{\"type\":\"moved\",", 0), 0u);
}

TEST(ScreenObserverText, AQuestionChangesWithWhatItAsksNotWithWhereItsChoicesStand)
{
    const ObservedScreen base = MenuScreen();
    const struct {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*change)(ObservedScreen&);
        bool changed;
    } cases[] = {
        {"nothing", [](ObservedScreen&) {}, false},
        {"a rectangle moved", [](ObservedScreen& s) { s.choices[0].x += 50; }, false},
        {"a point found", [](ObservedScreen& s) { s.choices[0].hasPoint = true; }, false},
        {"another screen", [](ObservedScreen& s) { s.screen = "menus.frontend.deck_picker"; }, true},
        {"another prompt", [](ObservedScreen& s) { s.promptKind = "mulligan"; }, true},
        {"another text", [](ObservedScreen& s) { s.promptText = "Keep?"; }, true},
        {"the focus moved", [](ObservedScreen& s) { s.choices[0].focused = false, s.choices[1].focused = true; }, true},
        {"a choice gone", [](ObservedScreen& s) { s.choices.pop_back(); }, true},
        {"a label", [](ObservedScreen& s) { s.choices[1].label = "Exit"; }, true},
        {"a flag", [](ObservedScreen& s) { s.choices[1].flags.push_back("tapped"); }, true},
        {"a fact", [](ObservedScreen& s) { s.facts.emplace_back("step", "main1"); }, true},
    };
    for (const auto& c : cases) {
        // Each case changes a fresh copy, so no change carries over into the next case.
        ObservedScreen now = base;
        c.change(now);
        EXPECT_EQ(ScreenObserver::QuestionChanged(base, now), c.changed) << c.what;
    }
    ObservedScreen moved = base;
    moved.choices[1].y += 7;
    moved.choices[0].w -= 3;
    // One choice moved by 7 and the other shrank by 3: the result is the largest single
    // difference, not the sum of 10.
    EXPECT_FLOAT_EQ(ScreenObserver::Moved(base, moved), 7.0f);
}

TEST_F(ScreenObserverFile, WritesAQuestionOnceAMoveLateAndABeatEveryBeatFrames)
{
    ObservedScreen s = MenuScreen();
    // Only frame 1 writes a line; frames 2 to 5 show the same question in the same place.
    for (int64_t frame = 1; frame <= 5; ++frame) observer.Frame(frame, 0.1 * double(frame), s);
    // A small slide gives nothing; a far one only once MOVE_FRAMES have passed since the line.
    s.choices[0].x += 3;
    observer.Frame(6, 0.6, s);
    s.choices[0].x += 20;
    // Play is now 23 away from where the last line put it, but only 6 frames have passed since
    // that line.
    observer.Frame(7, 0.7, s);
    // Exactly MOVE_FRAMES after the line of frame 1, so the bound itself already counts as long
    // enough.
    observer.Frame(ScreenObserver::MOVE_FRAMES + 1, 1.1, s);
    // The question changes: at once.
    s.choices[0].focused = false, s.choices[1].focused = true;
    // One frame after the "moved" line: a changed question does not wait for MOVE_FRAMES.
    observer.Frame(ScreenObserver::MOVE_FRAMES + 2, 1.2, s);
    for (int64_t frame = ScreenObserver::MOVE_FRAMES + 3; frame <= ScreenObserver::BEAT_FRAMES * 2; ++frame)
        observer.Frame(frame, 0.1 * double(frame), s);
    // The observer is still open here, so its lines must reach the file without a close.
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("{\"type\":\"question\",\"seq\":1,\"frame\":1,", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("{\"type\":\"moved\",\"seq\":2,\"frame\":" + std::to_string(ScreenObserver::MOVE_FRAMES + 1) + ",", 0), 0u)
        << lines[1];
    // 440 + 3 + 20: the line carries the position at the time of writing, both slides included.
    EXPECT_NE(lines[1].find("\"x\":463"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("{\"type\":\"question\",\"seq\":3,", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("\"focus\":\"item:2\""), std::string::npos) << lines[2];
    // A beat repeats the number of the last question or "moved" line and takes none itself, so
    // both beats say 3.
    EXPECT_EQ(lines[3], "{\"type\":\"beat\",\"frame\":30,\"t\":3.000,\"seq\":3}");
    EXPECT_EQ(lines[4], "{\"type\":\"beat\",\"frame\":60,\"t\":6.000,\"seq\":3}");
    // Beats count here, unlike in seq: two questions, one "moved" and two beats.
    EXPECT_EQ(observer.LinesWritten(), 5);
}

TEST(ScreenObserverOpen, APathThatCannotBeWrittenIsRefusedWithItsReason)
{
    ScreenObserver observer;
    std::string error;
    // The parent folder does not exist, and Open does not create it.
    EXPECT_FALSE(observer.Open((fs::temp_directory_path() / "no_such_folder_for_brannoc" / "observe.jsonl").string(), error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    EXPECT_FALSE(observer.IsOpen());
    // Nothing is written, nothing fails.
    observer.Frame(1, 0.0, ObservedScreen{});
    EXPECT_EQ(observer.LinesWritten(), 0);
}

} // namespace
