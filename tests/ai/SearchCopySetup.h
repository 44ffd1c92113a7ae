// A duel copy searched outside the computer opponent, as the level search tests and the search
// benchmark set it up: an opponent whose difficulty rows count life and hand cards once and who
// names the copy's searching team, a host that puts the copy back where the search started and
// scores with plain weights, and the copy started with both seats computer players. It uses no
// test framework, so the benchmark takes it too.
#pragma once

#include "ai/SearchContext.h"
#include "ai/SearchLevel.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <cstring>

namespace ai_test {

// Its difficulty rows count life and hand cards once, unless a test sets other multipliers.
class SearchRowOpponent : public VOR::CHeadlessComputerOpponent {
public:
    bool Available() const override { return true; }
    bool GetDifficultyRow(int32_t, VOR::DifficultyRow& out, float& overrideTime) const override
    {
        overrideTime = 0.0f;
        out = VOR::DifficultyRow();
        std::memcpy(&out.words[6], &lifeMultiplier, sizeof lifeMultiplier);
        std::memcpy(&out.words[8], &handMultiplier, sizeof handMultiplier);
        out.words[5] = 2;
        return true;
    }
    float lifeMultiplier = 1.0f;
    float handMultiplier = 1.0f;
    // The copy knows what the searching team has seen.
    const VOR::CTeam* GetSearchingTeam(const VOR::CDuel&) const override
    {
        return context ? context->searchingTeam.load() : nullptr;
    }
    const AI::CSearchContext* context = nullptr;
};

// Life points count 1 for either side; with permanents, a permanent 10 to whoever holds it.
class SearchHost : public AI::ISearchHost {
public:
    explicit SearchHost(bool permanents = false)
    {
        weights.alliedLife = {1, 1, 1, 1, 1, 1};
        weights.enemyLife = {1, 1, 1, 1, 1, 1};
        weights.lifeTotalModifier = 1.0f;
        weights.opponentLifeWeighting = 1.0f;
        if (permanents) weights.triples[VOR::SCORE_PERMANENT] = {10.0f, 10.0f, 10.0f};
    }
    void ApplySnapshot(VOR::CDuel& copy) override { copy.UndoToPosition(start); }
    const VOR::CPersonaWeights* GetWeights() const override { return &weights; }
    int32_t GetDepthLimit(const VOR::CTeam&) const override { return depthLimit; }
    int32_t start = 0;
    int32_t depthLimit = 2;
    VOR::CPersonaWeights weights;
};

// Sets the copy running with both seats computer players, Ash's team in its first main step.
inline void StartAsComputers(VOR::CDuel& copy, VOR::CPlayer*& ash, VOR::CPlayer*& brine)
{
    copy.SetRunning(true);
    ash = copy.GetSeat(0);
    brine = copy.GetSeat(1);
    for (VOR::CPlayer* player : {ash, brine}) {
        player->SetKind(VOR::PLAYER_KIND_COMPUTER);
        player->GetTeam()->RecomputePlayerKinds();
    }
    copy.GetTurnStructure().Reset(ash->GetTeam());
    copy.GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
}

// The copy runs its card scripts in a state of its own; false when none is left.
inline bool GiveScriptState(VOR::CDuel& copy, VOR::CScriptSystem& scripts)
{
    scripts.ResetClaims();
    QV::CLua* state = nullptr;
    int32_t companion = 0;
    if (!scripts.CreateThreadState(state, companion)) return false;
    copy.SetScriptState(state, companion);
    return true;
}

// The copy's questions are answered by the search's chooser.
inline void AnswerBySearch(VOR::CDuel& copy, AI::CSearchContext& context)
{
    VOR::QueryServices queries;
    queries.chooser = &context.chooser;
    copy.GetQueryPool().SetServices(queries);
}

} // namespace ai_test
