// "Brannoc -lesson N" in the built program's window: our first lesson on the drawn table with the
// person at the keyboard. Its welcome shows as a message box on screen (the lesson's boxes handed
// from the recording stand-in to the table's message boxes once they attach), Return closes it and
// the lesson goes on to its next box, and the run ends cleanly with the boxes handed back before
// they go. A short lesson of our own that wins its duel ends the run with 0 once its box is closed.
// A lesson that does not exist ends with 3; bad command lines end with 2 and the usage.
#include "tests/game/XWindowDriver.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using xwindow::XWindowTest;

class LessonWindow : public XWindowTest {
protected:
    static bool WaitAfter(ProgramRun& run, const std::string& text, size_t from, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (run.Output().find(text, from) == std::string::npos && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return run.Output().find(text, from) != std::string::npos;
    }
};

} // namespace

TEST_F(LessonWindow, TheFirstBoxShowsOnScreenAndReturnTakesTheLessonOn)
{
    const std::string shot = (home / "lesson.png").string();
    ProgramRun run({"-lesson", "1", "-instance", Instance("lesson"), "-screenshot-at", "60:" + shot}, home, "lesson");
    const Window window = WaitForWindow(60);
    ASSERT_NE(window, 0u) << run.Output();
    ASSERT_TRUE(WaitAfter(run, "lesson box shown: TUT_GROVE_WELCOME\n", 0, 120)) << run.Output();
    ASSERT_TRUE(WaitAfter(run, "screenshot of duel frame 60: ", 0, 180)) << run.Output();
    // The welcome is on screen in the middle of the table (the picture checked by eye once):
    // below its text the box's dark panel covers the table's green.
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(qvtest::ReadPng(shot, pixels, w, h)) << shot;
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    int green = 0, all = 0;
    for (int y = 400; y < 450; ++y)
        for (int x = 470; x < 810; ++x, ++all) {
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            green += g > r + 30 && g > b + 30 ? 1 : 0;
        }
    EXPECT_LT(green, all / 10) << "the table shows where the welcome box should be";
    EXPECT_EQ(run.Output().find("lesson box shown: TUT_GROVE_PLAY_LAND"), std::string::npos)
        << "the lesson waits on its welcome";

    // Return closes the welcome: the lesson hears of it through the table's boxes and shows the
    // next one once its duel reaches the first main phase.
    const size_t before = run.Output().size();
    for (int tries = 0; tries < 5 && run.Output().find("lesson box shown: TUT_GROVE_PLAY_LAND", before) == std::string::npos;
         ++tries) {
        Press(window, XK_Return);
        WaitAfter(run, "lesson box shown: TUT_GROVE_PLAY_LAND", before, 6);
    }
    EXPECT_NE(run.Output().find("lesson box shown: TUT_GROVE_PLAY_LAND", before), std::string::npos) << run.Output();

    run.Signal(SIGTERM);
    const int code = run.Wait(30);
    EXPECT_EQ(code, 0) << run.Output();
    EXPECT_EQ(run.Output().find("lesson finished"), std::string::npos);
}

// A copy of our data (2 MB; the file layer follows no links) with a lesson 1 of our own in place of
// the shipped lessons: the welcome box, then the lesson wins its duel. Return closes the box; the
// lesson's end ends the run.
TEST_F(LessonWindow, ALessonThatWinsItsDuelEndsTheRunWithZero)
{
    namespace fs = std::filesystem;
    const fs::path data = home / "lesson_data";
    fs::create_directories(data / "Tutorial");
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(BRANNOC_SOURCE_DIR) / "data"))
        if (entry.path().filename() != "Tutorial")
            fs::copy(entry.path(), data / entry.path().filename(), fs::copy_options::recursive);
    std::ofstream(data / "Tutorial" / "SHORT.xml")
        << R"(<tutorial id="1"><players><human deck="BRANNOC_LESSON_GROVE"/>)"
        << R"(<ai deck="BRANNOC_LESSON_SHORE" personality="ORRIN_DUSKWELL"/><human_plays_first/></players>)"
        << R"(<actions><message title="TUT_GROVE_TITLE" tag="TUT_GROVE_WELCOME"/><wingame/></actions></tutorial>)";

    ProgramRun run({"-lesson", "1", "-data", data.string(), "-instance", Instance("short")}, home, "short");
    const Window window = WaitForWindow(60);
    ASSERT_NE(window, 0u) << run.Output();
    ASSERT_TRUE(WaitAfter(run, "lesson box shown: TUT_GROVE_WELCOME\n", 0, 120)) << run.Output();
    EXPECT_EQ(run.Output().find("lesson finished"), std::string::npos) << "the lesson waits on its box";
    for (int tries = 0; tries < 5 && run.Output().find("lesson finished") == std::string::npos; ++tries) {
        Press(window, XK_Return);
        WaitAfter(run, "lesson finished", 0, 10);
    }
    // With no profile signed in, the line says the lesson was not kept.
    EXPECT_NE(run.Output().find("lesson finished, not kept: no profile is signed in\n"), std::string::npos) << run.Output();
    const int code = run.Wait(30);
    EXPECT_EQ(code, 0) << run.Output();
}

TEST_F(LessonWindow, ALessonThatDoesNotExistEndsWithThree)
{
    ProgramRun run({"-lesson", "99", "-instance", Instance("none")}, home, "none");
    const int code = run.Wait(120);
    EXPECT_EQ(code, 3) << run.Output();
    EXPECT_NE(run.Output().find("the lesson 99 did not start"), std::string::npos) << run.Output();
}

TEST_F(LessonWindow, BadCommandLinesEndWithTheUsage)
{
    const std::vector<std::vector<std::string>> lines = {
        {"-lesson"},
        {"-lesson", "0"},
        {"-lesson", "one"},
        {"-lesson", "1", "-duel", "-watch"},
        {"-lesson", "1", "-no-menus"},
        {"-headless", "-lesson", "1"},
        {"-console", "-lesson", "1"},
        {"-lesson", "1", "-frames", "10"},
    };
    for (const std::vector<std::string>& line : lines) {
        std::string joined;
        for (const std::string& part : line) joined += part + " ";
        ProgramRun run(line, home, "bad");
        EXPECT_EQ(run.Wait(30), 2) << joined << "\n"
                                   << run.Output();
        EXPECT_NE(run.Output().find("usage: Brannoc"), std::string::npos) << joined << "\n"
                                                                          << run.Output();
    }
}
