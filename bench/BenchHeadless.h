// What the board and controller benchmarks' duels start from: the headless game with our core
// data loaded once for the program (every script state), and the board filled from the players'
// libraries in one frame.
#pragma once

#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/ZoneContainers.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// Null when the core data does not load.
inline VOR::CHeadlessGame* LoadedCoreGame()
{
    static VOR::CHeadlessGame* game = [] {
        auto* loaded = new VOR::CHeadlessGame;
        loaded->SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
        std::string error;
        const std::string core = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();
        if (!loaded->LoadData(core, error)) {
            delete loaded;
            return static_cast<VOR::CHeadlessGame*>(nullptr);
        }
        return loaded;
    }();
    return game;
}

// The loaded core game, or null with the benchmark skipped.
inline VOR::CHeadlessGame* CoreGameOrSkip(benchmark::State& state)
{
    VOR::CHeadlessGame* game = LoadedCoreGame();
    if (game == nullptr) state.SkipWithError("the core data did not load");
    return game;
}

// A short seeded duel's options: seed 3, 30 frames a second, 12 frames.
inline VOR::HeadlessGameOptions ShortDuelOptions()
{
    VOR::HeadlessGameOptions options;
    options.seed = 3;
    options.frameSeconds = 1.0f / 30.0f;
    options.maxFrames = 12;
    return options;
}

// Each player's first `onField` library permanents put onto the battlefield and the next
// `toHand` library cards into the hand (distinct cards: a card whose move is under way refuses
// another); the battlefield moves are queued and land here at once.
inline void DealFromLibraries(VOR::CDuel& duel, int32_t onField, int32_t toHand)
{
    for (VOR::CPlayer* player : duel.GetPlayers()) {
        const std::vector<VOR::CObject*> library = player->GetLibrary();
        int32_t fielded = 0, handed = 0;
        for (VOR::CObject* object : library) {
            if (fielded < onField && !object->IsInstantOrSorcery()) {
                object->PutOntoBattlefield(player);
                ++fielded;
            } else if (handed < toHand) {
                object->MoveToZone(VOR::ZONE_HAND, player, 0, 0, false);
                ++handed;
            }
        }
    }
    VOR::PerformQueuedZoneMoves(duel);
}

} // namespace bench
