// A test suite around one headless game whose core data is loaded once for the whole suite; a
// failed load fails every test of the suite with its reason.
#pragma once

#include "rules/duel/HeadlessGame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace duel_test {

// Our core data folder in the source tree.
inline std::string CoreDataPath() { return (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string(); }

class LoadedGameFixture : public ::testing::Test {
protected:
    // scriptStates: the game's script-state count (0 keeps its own).
    static void LoadGame(int32_t scriptStates = 0)
    {
        game = new VOR::CHeadlessGame;
        if (scriptStates > 0) game->SetScriptStateCount(scriptStates);
        std::string error;
        loaded = game->LoadData(CoreDataPath(), error);
        loadError = error;
    }
    static void DropGame()
    {
        delete game;
        game = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(loaded) << loadError; }

    static inline VOR::CHeadlessGame* game = nullptr;
    static inline bool loaded = false;
    static inline std::string loadError;
};

} // namespace duel_test
