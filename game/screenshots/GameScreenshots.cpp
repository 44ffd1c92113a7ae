// The application's screenshot batch ("-screenshotmode FILE"): the window starts in its reduced
// mode, the content loads, and the batch of card pictures runs in place of the normal frames.
#include "game/screenshots/ScreenshotCardContent.h"
#include "game/screenshots/ScreenshotGenerator.h"
#include "game/shell/Game.h"
#include "game/shell/GameFrame.h"

#include "engine/data/File.h"
#include "engine/scene/World.h"
#include "engine/system/Memory.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// How long the content may take to load before the batch gives up.
constexpr double CONTENT_WAIT_SECONDS = 300.0;

// The job file's text: a host file, else a file of the data folders.
bool ReadJobFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (in) {
        text.assign(std::istreambuf_iterator<char>(in), {});
        return !in.bad();
    }
    size_t size = 0;
    void* data = qv_File_LoadWhole(path.c_str(), &size);
    if (!data) return false;
    text.assign(static_cast<const char*>(data), size);
    qv_Mem_Free(data);
    return true;
}

} // namespace

int CGame::runScreenshotMode()
{
    std::string text;
    if (!ReadJobFile(m_options.screenshotJobs, text)) {
        std::fprintf(stderr, "Brannoc: the screenshot job file %s could not be read\n", m_options.screenshotJobs.c_str());
        return 1;
    }
    std::string error;
    if (!Initialise(error)) {
        std::fprintf(stderr, "Brannoc could not start: %s\n", error.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    while (!m_quit && !m_contentReady) {
        if (!m_frame->Run(1.0f / 60.0f)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > CONTENT_WAIT_SECONDS) break;
    }
    if (!m_contentReady) {
        std::fprintf(stderr, "Brannoc: the content did not load for the screenshot batch\n");
        return 1;
    }
    ScreenshotGenerator generator(std::make_unique<DataSetScreenshotContent>(), m_options.screenshotOutput);
    if (!generator.ParseJobs(text, m_options.screenshotJobs, error)) {
        std::fprintf(stderr, "Brannoc: %s\n", error.c_str());
        return 1;
    }
    qvWorld* world = qv_World_Find("screenshots");
    if (!world) world = qv_World_Create("screenshots");
    if (!generator.Setup(world, ScreenshotGenerator::ReadFieldOfViewSetting())) {
        std::fprintf(stderr, "Brannoc: the screenshot viewport could not be made\n");
        return 1;
    }
    generator.Run(&ScreenshotGenerator::RenderFrame);
    std::printf("screenshots written: %zu\n", generator.Written().size());
    std::fflush(stdout);
    generator.Teardown();
    return 0;
}
