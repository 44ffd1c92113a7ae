// The set-up both combat search suites share: a two-player duel of Ash against Brine with a
// board built from text, hand-made weights that make every puzzle's answer countable by hand, and
// an untimed clock, so a search repeats exactly.
#pragma once

#include "ai/CombatScoring.h"

#include "rules/duel/DuelFixture.h"
#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/BoardBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace combat_test {

// A creature is worth twice its power and toughness, a life point one, and winning or losing a
// hundred; the position itself scores 0.
inline AI::CombatScoring PuzzleScoring()
{
    AI::CombatScoring scoring;
    scoring.winGame = 100.0f;
    scoring.loseGame = -100.0f;
    scoring.lifeScore = [](int32_t life, bool) { return static_cast<float>(life); };
    scoring.creatureScore = [](const VOR::CObject& creature) {
        return 2.0f * static_cast<float>(creature.GetCharacteristics().GetPower() + creature.GetCharacteristics().GetToughness());
    };
    return scoring;
}

inline AI::SearchClock Untimed()
{
    AI::SearchClock clock;
    clock.untimed = true;
    return clock;
}

class CombatSearchFixture : public duel_test::DuelFixture {
protected:
    // A fresh duel with the board; the player of the seat given (none: -1) is computer-controlled,
    // and the turn stands in the declare-attackers step.
    void MakeBoard(const std::string& text, int computerSeat)
    {
        duel = Build(duel_test::TwoPlayerConfig(VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_LOCAL_HUMAN));
        ASSERT_NE(duel, nullptr);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        if (computerSeat >= 0) duel->GetPlayers()[static_cast<size_t>(computerSeat)]->SetKind(VOR::PLAYER_KIND_COMPUTER);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(text));
        duel->GetTurnStructure().EnterStep(VOR::STEP_DECLARE_ATTACKERS);
    }

    std::unique_ptr<VOR::CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    VOR::CPlayer* ash = nullptr;
    VOR::CPlayer* brine = nullptr;
};

} // namespace combat_test
