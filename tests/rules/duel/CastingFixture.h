// A headless duel over the core data with the card scripts running, Ash's team in its first main
// phase: casts and activations are worked through the players' decisions and the stack as the
// duel's frames would work them, without the turn moving on.
#pragma once

#include "rules/duel/BoardBuilder.h"
#include "rules/duel/ScriptedDuelFixture.h"

#include "rules/duel/Ability.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

namespace duel_test {

class CastingFixture : public ScriptedDuelFixture {
protected:
    void SetUp() override
    {
        ScriptedDuelFixture::SetUp();
        if (duel) duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
    }

    bool Board(const char* text)
    {
        board = std::make_unique<BoardBuilder>(*duel);
        return board->Build(text);
    }
    VOR::CObject* Get(const char* label) { return board->Get(label); }

    // Works decisions, the stack and the idle pass until nothing moves any more or a question
    // waits for an answer (true when everything settled).
    bool Settle(int32_t frames = 60)
    {
        for (int32_t i = 0; i < frames; ++i) {
            Work();
            if (OpenBox()) return false;
            bool decisions = false;
            for (VOR::CPlayer* player : duel->GetPlayers()) decisions = decisions || player->HasDecisions();
            if (decisions) continue;
            VOR::CStack& stack = duel->GetStack();
            if (stack.IsEmpty() && !duel->GetTriggerStore().HasPendingTriggers(*duel)) {
                duel->ProcessIdle();
                if (stack.IsEmpty()) return true;
            }
            if (duel->GetTriggerStore().HasPendingTriggers(*duel)) duel->GetTriggerStore().PutPendingTriggersOnStack(*duel);
            if (!stack.IsEmpty()) stack.ResolveTop();
            VOR::PerformQueuedZoneMoves(*duel);
            duel->ProcessIdle();
        }
        return false;
    }
    // One frame of the players: the answerer's answers, the queries served, the decisions worked.
    void Work()
    {
        for (int32_t i = 0; i < 4; ++i) {
            answerer.Answer(*duel);
            for (VOR::CPlayer* player : duel->GetPlayers()) player->UpdateQueries();
            for (VOR::CPlayer* player : duel->GetPlayers()) player->ProcessDecisions();
        }
    }
    // The message box a player's decision has open (null when none).
    VOR::CQueryMessageBox* OpenBox()
    {
        for (VOR::CPlayer* player : duel->GetPlayers())
            if (VOR::CQueryMessageBox* box = player->GetQuerySlots().GetMessageBoxQuery(); box && !box->IsAnswered())
                return box;
        return nullptr;
    }
    // The player picks these objects (or players) as the targets of its next target queries,
    // one a query.
    void AnswerTargets(VOR::CPlayer* player, std::vector<VOR::TargetItem> picks)
    {
        for (const VOR::TargetItem& pick : picks) answerer.ChooseTargets(player, {pick});
    }

    std::unique_ptr<BoardBuilder> board;
    VOR::CQueryAnswerer answerer; // scripted answers only: a query without one stays open
};

} // namespace duel_test
