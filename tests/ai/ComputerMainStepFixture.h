// A two-player duel of Ash (computer) against Brine (human) in Ash's first main step, with a
// board builder: the position the candidate and scheduler tests start from.
#pragma once

#include "rules/duel/ScriptedDuelFixture.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/BoardBuilder.h"

#include <memory>

namespace ai_test {

class ComputerMainStepFixture : public duel_test::ScriptedDuelFixture {
protected:
    void SetUp() override
    {
        ScriptedDuelFixture::SetUp();
        if (HasFatalFailure()) return;
        ash->SetKind(VOR::PLAYER_KIND_COMPUTER);
        ash->GetTeam()->RecomputePlayerKinds();
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
    }
    void TearDown() override
    {
        board.reset();
        ScriptedDuelFixture::TearDown();
    }

    std::unique_ptr<duel_test::BoardBuilder> board;
};

} // namespace ai_test
