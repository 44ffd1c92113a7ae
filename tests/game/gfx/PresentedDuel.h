// A whole duel of our card set with the presentation attached: two computer seats (the
// single-threaded search, seeded), the presentation settings from our card layout file, and a
// GFX::CDuelPresentation as the duel's presentation and event notices, updated after every
// frame on the scripted clock. The run records the board trace: per turn, per card, its id,
// zone, slot and table placement. Later presentation tests add their objects to the frame
// through the hooks, which start null.
#pragma once

#include "ai/AIPersonalityManager.h"
#include "ai/ComputerOpponent.h"
#include "ai/Workers.h"
#include "engine/data/ConfigFile.h"
#include "game/gfx/DuelPresentation.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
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
    AI::ComputerOpponentTotals totals;           // what the computer opponent did
    std::array<int64_t, 8> decisionsByKind = {}; // decisions carried out, by VOR::CAIDecision kind
    int64_t casts = 0;                           // spells cast, from the duel's trace
    int64_t attacks = 0;                         // attackers declared, from the duel's trace
    std::set<int32_t> creatureSpells;            // the creature spells seen on the stack (object ids)
};

// What a later issue's object runs inside the frame; null does nothing.
struct PresentedDuelHooks {
    std::function<void(VOR::CDuel&, GFX::CDuelPresentation&, float now)> beforePresentation;
    std::function<void(VOR::CDuel&, GFX::CDuelPresentation&, float now)> afterPresentation;
    // A person plays the local seats: the caller's objects decide for them (see
    // VOR::HeadlessGameOptions::callerPlaysLocalSeats), and may hold the rules' update.
    bool callerPlaysLocalSeats = false;
    std::function<bool(VOR::CDuel&)> holdUpdate;
    // Experiments: change the opponent's and the duel's options before the duel starts.
    std::function<void(AI::ComputerOpponentOptions&, VOR::HeadlessGameOptions&, bool& present)> adjust;
};

class PresentedDuelFixture : public duel_test::LoadedGameFixture {
protected:
    // The game's data with the computer opponent's personas and difficulty table, as the game and
    // the tools load it: without the table a computer seat has no think time and no search depth.
    static void SetUpTestSuite()
    {
        game = new VOR::CHeadlessGame;
        VOR::CDataLoader::ContentSteps steps;
        AIPersonalityManager::InstallContentSteps(steps);
        game->SetContentSteps(steps);
        game->SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
        std::string error;
        loaded = game->LoadData(duel_test::CoreDataPath(), error);
        loadError = error;
    }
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
        std::function<void(const VOR::CAIDecision&)> count = [&run](const VOR::CAIDecision& d) {
            if (d.kind >= 0 && d.kind < int32_t(run.decisionsByKind.size()))
                ++run.decisionsByKind[size_t(d.kind)];
        };
        options.onExecuted = count;
        VOR::HeadlessGameOptions duelOptions;
        duelOptions.seed = seed;
        duelOptions.frameSeconds = 1.0f / 30.0f;
        duelOptions.maxFrames = maxFrames;
        bool present = true;
        if (hooks.adjust) hooks.adjust(options, duelOptions, present);
        AI::CComputerOpponent opponent(options);
        EXPECT_TRUE(opponent.HasDifficultyTable());
        duelOptions.computer = &opponent;
        duelOptions.presentation = present ? &presentation : nullptr;
        duelOptions.notices = present ? &presentation : nullptr;
        duelOptions.setup = setup;
        duelOptions.callerPlaysLocalSeats = hooks.callerPlaysLocalSeats;
        duelOptions.holdUpdate = hooks.holdUpdate;
        int32_t tracedTurn = -1;
        duelOptions.onFrame = [&](VOR::CDuel& duel) {
            const float now = duel.GetServices().shell->GameClockSeconds();
            if (hooks.beforePresentation)
                hooks.beforePresentation(duel, presentation, now);
            if (present) presentation.Update(now);
            if (hooks.afterPresentation)
                hooks.afterPresentation(duel, presentation, now);
            if (presentation.IsBusy())
                ++run.framesBusy;
            for (const VOR::CStackEntry& entry : duel.GetStack().GetEntries()) {
                const VOR::CCardType* types =
                    entry.GetObject() ? entry.GetObject()->GetCharacteristics().GetCardType() : nullptr;
                if (entry.IsSpell() && types != nullptr && types->HasType(VOR::CARD_TYPE_CREATURE))
                    run.creatureSpells.insert(entry.GetObject()->GetId());
            }
            const int32_t turn = duel.GetTurnStructure().GetTurnNumber();
            run.maxTurn = std::max(run.maxTurn, turn);
            if (turn != tracedTurn) {
                tracedTurn = turn;
                Trace(duel, presentation, turn, run);
            }
        };
        run.result = game->Run(duelOptions);
        run.totals = opponent.GetTotals();
        for (const std::string& line : run.result.trace) {
            if (line.find(" casts ") != std::string::npos) ++run.casts;
            if (line.find(" attacks ") != std::string::npos) ++run.attacks;
        }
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
