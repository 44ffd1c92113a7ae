// The game the menu-duel tests start their duels in: a folder of the test's own for the game's
// files, and a game in automation mode (headless, the fake clock, -seed 1) that runs our
// life-and-draw script over our data, whose menu duels the test then starts.
#pragma once

#include "game/shell/Game.h"

#include "BrannocSourceDir.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace game_test {

// A new folder under the system's temporary one, named with the process, the game's user data
// (XDG_DATA_HOME) below it.
inline std::filesystem::path MakeGameFolder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
    return folder;
}

// The game's options for a headless automation run of `script` (a path below
// tests/automation) over our data, unseeded, its results in `results`.
inline GameOptions AutomationOptions(const std::string& script, const std::filesystem::path& results,
                                     double batchTimeout = 60.0)
{
    GameOptions options;
    options.mode = GameOptions::AUTOMATION;
    options.automationFile = std::string(BRANNOC_SOURCE_DIR) + "/tests/automation/" + script;
    options.dataRoot = std::string(BRANNOC_SOURCE_DIR) + "/data";
    options.loadWaitMs = 0;
    options.batchTimeout = batchTimeout;
    options.resultsFolder = results.string();
    return options;
}

// The life-and-draw script, its results in the folder's "results".
inline GameOptions LifeAndDrawRun(const std::filesystem::path& folder)
{
    return AutomationOptions("scripts/unit_life_and_draw.xml", folder / "results");
}

// The game's options: the life-and-draw script over our data, seeded, its results in the folder.
inline GameOptions LifeAndDrawOptions(const std::filesystem::path& folder)
{
    GameOptions options = LifeAndDrawRun(folder);
    options.hasSeed = true;
    options.seed = 1;
    return options;
}

// Frames until the game's menu duel is on (true) or the bound passes.
// Frames until the menu duel is there: at most limit frames once nothing loads; the load itself
// is waited for up to two minutes (a loaded machine loads slowly).
inline bool RunUntilMenuDuelLoaded(CGame& game, int limit = 600)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int i = 0; i < limit && !game.MenuDuel() && std::chrono::steady_clock::now() < until;) {
        game.RunHeadlessFrame();
        if (game.IsLoading())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        else
            ++i;
    }
    return game.MenuDuel() != nullptr;
}

} // namespace game_test
