// The stack: pushing ability entries (with their ids and events) and resolving them through the
// three stages, in a headless duel whose windows are 0 (undo recording off so the history does
// not grow).
#include "rules/cards/CardSpec.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"

#include "bench/BenchDuel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace VOR;

namespace {

class NothingAbility : public IStackAbility {
public:
    int32_t GetAbilityKind() const override { return ABILITY_TRIGGERED; }
    bool Resolve(CStack&, CStackEntry&, ResolvingAbilityList&, bool) override { return false; }
};

void BM_PushAndResolve(benchmark::State& state)
{
    std::string error;
    std::unique_ptr<CDuel> duel = CDuel::Create(bench::BenchConfig(), DuelServices{}, error);
    CPlayer* player = duel->GetPlayers()[0];
    CStack& stack = duel->GetStack();
    NothingAbility ability;
    duel->GetUndoBuffer().Suppress();
    const int64_t depth = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < depth; ++i) stack.PushAbility(0, player, &ability, nullptr, nullptr);
        while (!stack.IsEmpty()) stack.ResolveTop();
    }
    state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_PushAndResolve)->Arg(1)->Arg(8);

} // namespace

BENCHMARK_MAIN();
