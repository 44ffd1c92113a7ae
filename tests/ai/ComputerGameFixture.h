// Whole headless games between two computer players on the shipped decks: the data loads once
// per test program, each game gets its own computer opponent (the difficulty table from the
// shipped sheet) and records the decisions it carries out as readable lines.
#pragma once

#include "ai/AIPersonalityManager.h"
#include "ai/ComputerOpponent.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ai_test {

// One decision as a trace line: its kind, the deciding seat, the card's object id and the
// number of pairings.
inline std::string DecisionLine(const VOR::CAIDecision& decision)
{
    return std::to_string(decision.kind) + " seat " + std::to_string(decision.GetSeat()) + " object " +
           std::to_string(decision.object ? static_cast<int64_t>(decision.object->GetId()) : -1) + " pairs " +
           std::to_string(decision.pairings.size());
}

struct ComputerGame {
    VOR::HeadlessGameResult result;
    AI::ComputerOpponentTotals totals;
    std::vector<std::string> decisions;

    // Decisions the rules refused, each replaced by a pass or an empty declaration. A search the
    // clock cut short before it had a result hands over to the simple decisions instead: on a
    // loaded machine that happens often and is no refusal.
    int64_t Refused() const { return totals.fallbacks - totals.noResultFallbacks; }
};

class ComputerGameFixture : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite()
    {
        // A script state for the game's duel and one for each worker's copy.
        LoadGame(VOR::CScriptSystem::MAX_STATES);
        if (loaded) AIPersonalityManager::Create().Load();
    }
    static void TearDownTestSuite()
    {
        AIPersonalityManager::Destroy();
        DropGame();
    }

    // A fast game (windows 0, a quarter second a frame) of the two decks with the seed, with
    // the workers the options ask for (none by default).
    static ComputerGame Play(uint32_t seed, const wchar_t* deckA = L"BRANNOC_EMBERGROVE",
                             const wchar_t* deckB = L"BRANNOC_DUSKTIDE", AI::ComputerOpponentOptions options = {})
    {
        ComputerGame played;
        options.onExecuted = [&](const VOR::CAIDecision& d) { played.decisions.push_back(DecisionLine(d)); };
        AI::CComputerOpponent opponent(options);
        VOR::HeadlessGameOptions run;
        run.deckA = deckA;
        run.deckB = deckB;
        run.seed = seed;
        run.frameSeconds = 0.25f;
        run.maxFrames = 20000;
        run.computer = &opponent;
        played.result = game->Run(run);
        played.totals = opponent.GetTotals();
        return played;
    }
};

} // namespace ai_test
