// "-screenshotmode" in the built program on a virtual X display: the fixture batch written as
// JPEG files under the output folder, an unreadable job file (code 1 and its message), and the
// command lines the switch refuses (code 2).
#include "tests/ProgramRun.h"
#include "tests/ReferencePicture.h"

#include "engine/render/GLTestWindow.h"
#include "engine/render/JpegDecode.h"
#include "engine/render/PictureCheck.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs the built program as a child process and judges it from outside, by exit code, captured
// output and the files it leaves. Each case gets an empty folder of its own, made before the body
// and deleted after it, which is handed to every ProgramRun along with a run name. The batch case
// goes furthest: it checks the JPEG sizes, then the file count, then decodes one card and compares
// it with a committed reference.
class ScreenshotProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id separates test processes running at once, and the case name separates
        // cases within one process.
        home = fs::temp_directory_path() / ("brannoc_shots_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids get reused, so a run that died before TearDown may have left this folder
        // behind; its old pictures would upset the file count. A missing folder is not an error
        // here.
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }
    std::string Instance() const { return "shots-" + std::to_string(::getpid()); }
    fs::path home;
};

} // namespace

TEST_F(ScreenshotProgram, TheFixtureBatchIsWrittenUnderTheOutputFolder)
{
    ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok()) << "no X display and Xvfb could not be started";
    const fs::path out = home / "pictures";
    ProgramRun run({"-screenshotmode", "tests/game/fixtures/jobs.xml", "-screenshot-output", out.string(), "-instance", Instance()},
                   home, "batch");
    // Fatal on a nonzero code, because everything below reads files the run should have produced.
    ASSERT_EQ(run.Wait(240), 0) << run.Output();
    EXPECT_NE(run.Output().find("screenshots written: 8"), std::string::npos) << run.Output();
    // Four pictures for each of two languages make the 8 in the message above, so a change to the
    // fixture batch has to change both.
    const struct {
        const char* file;
        int width, height;
    } expected[] = {
        {"cards/en/en_skirmisher.jpg", 1024, 1440},
        {"cards/en/en_CINDERGLASS_WASTES.jpg", 1440, 1024},
        {"cards/en/BRANNOC_LESSON_GROVE/FOREST.jpg", 1024, 1440},
        {"cards/en/BRANNOC_LESSON_GROVE/WILDWOOD_TRACKER.jpg", 1024, 1440},
        {"cards/fr/fr_skirmisher.jpg", 1024, 1440},
        {"cards/fr/fr_CINDERGLASS_WASTES.jpg", 1440, 1024},
        {"cards/fr/BRANNOC_LESSON_GROVE/FOREST.jpg", 1024, 1440},
        {"cards/fr/BRANNOC_LESSON_GROVE/WILDWOOD_TRACKER.jpg", 1024, 1440},
    };
    for (const auto& e : expected) {
        const std::string bytes = ReadAll(out / e.file);
        int w = 0, h = 0;
        char message[128] = {};
        ASSERT_EQ(qv_Jpeg_ReadSize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h, message, sizeof message), 0)
            << e.file << ": " << message;
        EXPECT_EQ(w, e.width) << e.file;
        EXPECT_EQ(h, e.height) << e.file;
    }
    // The loop above has already read each listed file, so an equal count means the batch wrote
    // nothing extra.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file()) ++files;
    EXPECT_EQ(files, std::size(expected));

    // The card is the board's card model: its face over our art (frame, title, cost, art box,
    // type line, text box and power/toughness), against our reference at a quarter of the size.
    const std::string bytes = ReadAll(out / "cards/en/en_skirmisher.jpg");
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int w = 0, h = 0;
    char message[128] = {};
    ASSERT_EQ(qv_Jpeg_ReadSize(data, bytes.size(), &w, &h, message, sizeof message), 0) << message;
    // One uint32_t holds a pixel's four bytes, so a row is w * 4 bytes: 4096 for a width of 1024.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    ASSERT_EQ(qv_Jpeg_DecodeInto(data, bytes.size(), w, h, reinterpret_cast<uint8_t*>(pixels.data()), size_t(w) * 4, message,
                                 sizeof message),
              0)
        << message;
    // Keep this last: a fatal failure or skip inside the helper returns only from the helper, not
    // from this body. 1024x1440 is compared as 256x360.
    game_test::CheckQuarterSizeReference(pixels, w, h, "screenshot_card_face", true);
}

TEST_F(ScreenshotProgram, AnUnreadableJobFileEndsWithCodeOneAndSaysSo)
{
    ProgramRun run({"-screenshotmode", "tests/game/fixtures/no_such_jobs.xml", "-instance", Instance()}, home, "unreadable");
    EXPECT_EQ(run.Wait(60), 1) << run.Output();
    EXPECT_NE(run.Output().find("the screenshot job file tests/game/fixtures/no_such_jobs.xml could not be read"), std::string::npos)
        << run.Output();
}

TEST_F(ScreenshotProgram, CommandLinesTheSwitchRefuses)
{
    // Three rows mix the switch with other modes, one gives an output folder without the switch,
    // and one leaves out the job file.
    const std::vector<std::vector<std::string>> refused = {
        {"-screenshotmode", "jobs.xml", "-headless", "-automation", "x.xml"},
        {"-screenshotmode", "jobs.xml", "-console"},
        {"-screenshotmode", "jobs.xml", "-duel", "-watch"},
        {"-screenshot-output", "out"},
        {"-screenshotmode"},
    };
    int n = 0;
    for (const auto& arguments : refused) {
        // The counter gives the runs, which share one home, distinct names: refused0 to refused4.
        ProgramRun run(arguments, home, "refused" + std::to_string(n++));
        // Non-fatal, so one accepted command line does not hide the rest. The size check guards
        // rows with fewer than three arguments.
        EXPECT_EQ(run.Wait(30), 2) << arguments[0] << " " << (arguments.size() > 2 ? arguments[2] : "");
        EXPECT_NE(run.Output().find("usage: Brannoc"), std::string::npos) << run.Output();
    }
}
