// Building a seat's deck objects: n copies of one card made into objects and put into the library.
// The cost per copy must stay flat as n grows (the complexity line reads O(N)).
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/Deck.h"
#include "rules/cards/TypeRegistry.h"
#include "rules/duel/DeckObjects.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/UndoBuffer.h"

#include "bench/BenchDuel.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace VOR;

namespace {

void BM_DeckObjectsOfCopies(benchmark::State& state)
{
    qv_SetLanguage(QV_LANGUAGE_ENGLISH);
    qv_FileSystem_SetDataRoot((std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string());
    qv_FileSystem_Reset();
    qv_TextTable_Create(QV_LANGUAGE_ENGLISH);
    CTypeRegistry registry;
    registry.LoadAll();
    CDataLoader loader;
    CDataSetManager sets;
    sets.LoadDataSets();
    if (!loader.GetCard(L"FOREST", CARD_LOAD_FULL)) {
        state.SkipWithError("the core data has no FOREST");
        return;
    }
    std::string error;
    std::unique_ptr<CDuel> duel = CDuel::Create(bench::BenchConfig(1), DuelServices{}, error);
    if (!duel) {
        state.SkipWithError(error.c_str());
        return;
    }
    CDeckDefinition deck(L"COPIES", false, 1, L"");
    for (int64_t i = 0; i < state.range(0); ++i) deck.AddCardName(-1, L"FOREST");
    CPlayer& player = *duel->GetPlayers().front();
    // As while a duel is built: no history of the moves into the library.
    UndoSuppressScope quiet(duel->GetUndoBuffer());
    for (auto _ : state) {
        DeckObjects objects;
        benchmark::DoNotOptimize(objects.CreateForPlayer(deck, player));
        state.PauseTiming();
        // The library lets go of the objects before they go.
        if (ObjectVector* library = player.GetZoneList(ZONE_LIBRARY)) library->clear();
        objects.Release();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    sets.Clear();
    qv_TextTable_Destroy();
    qv_FileSystem_Reset();
}
BENCHMARK(BM_DeckObjectsOfCopies)->RangeMultiplier(4)->Range(250, 16000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
