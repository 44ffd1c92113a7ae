// A search context with its own duel copy of a two-player duel of computers, Ash's team in its
// first main step, the copy's queries answered by the context's search (the level search and the
// playout tests share it).
#pragma once

#include "ai/SearchContext.h"
#include "ai/WorkerTable.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Player.h"
#include "rules/duel/UndoBuffer.h"
#include "tests/ai/SearchCopySetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ai_test {

class SearchCopyFixture : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        context = std::make_unique<AI::CSearchContext>();
        context->table = &table;
        std::string error;
        context->duelCopy = VOR::CDuel::Create(duel_test::TwoPlayerConfig(), services, error, context.get());
        ASSERT_NE(context->duelCopy, nullptr) << error;
        copy = context->duelCopy.get();
        StartAsComputers(*copy, ash, brine);
        host.start = copy->GetUndoBuffer().GetRecordCount();
        AnswerBySearch(*copy, *context);
    }
    void TearDown() override
    {
        context.reset();
        DuelFixture::TearDown();
    }

    SearchHost host;
    AI::CAIWorkerTable table;
    std::unique_ptr<AI::CSearchContext> context;
    VOR::CDuel* copy = nullptr;
    VOR::CPlayer* ash = nullptr;
    VOR::CPlayer* brine = nullptr;
};

} // namespace ai_test
