// A whole duel of our card set with the presentation attached: two computer seats (the
// single-threaded search, seeded), the presentation settings from our card layout file, and a
// GFX::CDuelPresentation as the duel's presentation and event notices, updated after every
// frame on the scripted clock. The run records the board trace: per turn, per card, its id,
// zone, slot and table placement. Later presentation tests add their objects to the frame
// through the hooks, which start null.
#pragma once

#include "ai/ComputerOpponent.h"
#include "ai/Workers.h"
#include "engine/data/ConfigFile.h"
#include "game/gfx/DuelPresentation.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace gfx_test {

struct PresentedDuelRun {
    VOR::HeadlessGameResult result;
    std::vector<std::string> boardTrace;
    int64_t framesBusy = 0;          // frames in which a card was moving
    int64_t objectsWithoutModel = 0; // objects in a shown zone without a card model named "card"
    int32_t releasedModels = 0;
    int32_t liveModelsAtEnd = 0;
    int32_t maxTurn = 0;
};

// What a later issue's object runs inside the frame; null does nothing.
struct PresentedDuelHooks {
    std::function<void(VOR::CDuel&, GFX::CDuelPresentation&, float now)> beforePresentation;
    std::function<void(VOR::CDuel&, GFX::CDuelPresentation&, float now)> afterPresentation;
    // A person plays the local seats: the caller's objects decide for them (see
    // VOR::HeadlessGameOptions::callerPlaysLocalSeats), and may hold the rules' update.
    bool callerPlaysLocalSeats = false;
    std::function<bool(VOR::CDuel&)> holdUpdate;
};

class PresentedDuelFixture : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite() { LoadGame(VOR::CScriptSystem::MAX_STATES); }
    static void TearDownTestSuite() { DropGame(); }
    void TearDown() override { AI::SetSingleThreaded(false); }

    static std::string CardLayoutText() { return ConfigText("CARD_LAYOUT.XML"); }
    static std::string ConfigText(const char* name)
    {
        std::ifstream in(std::filesystem::path(duel_test::CoreDataPath()) / "CONFIGS" / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A duel of the seed on frames of 1/30 s, stopped at maxFrames when it has not ended.
    // setup: the seats (null: two computer seats of the headless game's decks).
    static PresentedDuelRun Play(uint32_t seed, int64_t maxFrames = 200000, const PresentedDuelHooks& hooks = {},
                                 const VOR::CDuelConfig* setup = nullptr)
    {
        PresentedDuelRun run;
        const std::string layout = CardLayoutText();
        QV::CConfigFile config(layout.c_str(), layout.size(), "CARD_LAYOUT.XML");
        GFX::GfxSettings settings;
        settings.Load(&config);
        GFX::CDuelPresentation presentation(settings);
        const std::string tableText = ConfigText("TABLE_LAYOUT.XML");
        QV::CConfigFile tableConfig(tableText.c_str(), tableText.size(), "TABLE_LAYOUT.XML");
        GFX::TableLayout tableLayout;
        tableLayout.Load(&tableConfig);
        presentation.SetTableLayout(tableLayout);

        AI::ComputerOpponentOptions options;
        options.workers = true;
        options.singleThreaded = true;
        options.schedule = true;
        options.searchPassesPerFrame = 20;
        AI::CComputerOpponent opponent(options);

        VOR::HeadlessGameOptions duelOptions;
        duelOptions.seed = seed;
        duelOptions.frameSeconds = 1.0f / 30.0f;
        duelOptions.maxFrames = maxFrames;
        duelOptions.computer = &opponent;
        duelOptions.presentation = &presentation;
        duelOptions.notices = &presentation;
        duelOptions.setup = setup;
        duelOptions.callerPlaysLocalSeats = hooks.callerPlaysLocalSeats;
        duelOptions.holdUpdate = hooks.holdUpdate;
        int32_t tracedTurn = -1;
        duelOptions.onFrame = [&](VOR::CDuel& duel) {
            const float now = duel.GetServices().shell->GameClockSeconds();
            if (hooks.beforePresentation)
                hooks.beforePresentation(duel, presentation, now);
            presentation.Update(now);
            if (hooks.afterPresentation)
                hooks.afterPresentation(duel, presentation, now);
            if (presentation.IsBusy())
                ++run.framesBusy;
            const int32_t turn = duel.GetTurnStructure().GetTurnNumber();
            run.maxTurn = std::max(run.maxTurn, turn);
            if (turn != tracedTurn) {
                tracedTurn = turn;
                Trace(duel, presentation, turn, run);
            }
        };
        run.result = game->Run(duelOptions);
        run.releasedModels = presentation.ReleasedModels();
        run.liveModelsAtEnd = int32_t(presentation.Cards().size());
        return run;
    }

    static void Trace(VOR::CDuel& duel, GFX::CDuelPresentation& presentation, int32_t turn, PresentedDuelRun& run)
    {
        for (VOR::CPlayer* player : duel.GetPlayers()) {
            for (int32_t zone = 1; zone <= 5; ++zone) {
                // The battlefield and exile are the duel's lists: a player's part of them is
                // what it controls (battlefield) or owns (exile).
                const std::vector<VOR::CObject*>* objects = player->GetZoneList(VOR::ZoneNumber(zone));
                const bool shared = objects == nullptr;
                if (shared)
                    objects = duel.GetDuelZone(VOR::ZoneNumber(zone));
                if (objects == nullptr)
                    continue;
                for (VOR::CObject* object : *objects) {
                    if (shared && (zone == VOR::ZONE_BATTLEFIELD ? object->GetController() : object->GetOwner()) != player)
                        continue;
                    GFX::CCard* card = object ? presentation.FindCard(*object) : nullptr;
                    if (card == nullptr || card->LumpName() != GFX::CCard::LUMP_NAME) {
                        ++run.objectsWithoutModel;
                        continue;
                    }
                    const auto& table = card->placements[GFX::CCard::TABLE_PLACEMENT];
                    run.boardTrace.push_back("turn " + std::to_string(turn) + " card " +
                                             std::to_string(object->GetId()) + " zone " + std::to_string(zone) +
                                             " slot " + std::to_string(card->slot) + " placed " +
                                             std::to_string(table.kind) + "/" + std::to_string(table.seat));
                }
            }
        }
    }
};

} // namespace gfx_test
