// Sealed pools: one slot's nine boosters from its seed (fixture cards of every rarity in a
// temporary data root) against drawing the same 126 numbers from the bare generator.
// Automatic building: a whole build from two kept cards and the other cards as candidates,
// against 110 uncached scores of the same pool.
// Deck analysis: one Score of a 40-card deck (23 spells of our shipped decks and 17 basic lands,
// 60 candidates beside it), with cast probabilities cached by (cost, draws) against the
// uncached reference that works every probability out again.
#include "game/decks/DeckAnalysis.h"
#include "game/decks/DeckBuilder.h"
#include "game/player/UserOptions.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/Deck.h"
#include "rules/cards/TypeRegistry.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Loads the core data once and times deck scoring, automatic building and sealed pools against
// plain reference loops. The constructor turns the non-land entries of three decks into a shared
// pool: the first 23 go to `main`, later ones to `candidates`, which is cut or padded to 60.
// `Data()` keeps that one instance for the whole process, and the scoring and building benchmarks
// work on copies of its pool. The sealed pool benchmark writes its own cards to a temporary folder
// and points the file system there, and the bare generator loop needs no data at all.
struct CoreData {
    CoreData()
    {
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        qv_FileSystem_SetDataRoot((std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string());
        qv_FileSystem_Reset();
        qv_TextTable_Create(QV_LANGUAGE_ENGLISH);
        registry.LoadAll();
        sets.LoadDataSets();
        VOR::CDeckTable::Instance().ReadAll();
        // A deck that is not found is passed over silently, so the pool may come out short;
        // `BM_ScoreCached` checks for that before it times anything.
        for (const wchar_t* name : {L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", L"BRANNOC_SUNWARD"}) {
            std::shared_ptr<VOR::CDeckDefinition> deck = VOR::CDeckTable::Instance().FindDeck(name);
            if (!deck) continue;
            for (const auto& [number, entry] : deck->GetMainCards()) {
                (void)number;
                VOR::CardSpecPtr spec = loader.GetCard(entry.name, VOR::CARD_LOAD_FULL);
                if (!spec || DeckCardIsLand(*spec)) continue;
                DeckPoolEntry e;
                e.card = spec;
                (pool.main.size() < 23 ? pool.main : pool.candidates).push_back(e);
            }
        }
        while (pool.candidates.size() > 60) pool.candidates.pop_back();
        while (!pool.candidates.empty() && pool.candidates.size() < 60) pool.candidates.push_back(pool.candidates.front());
        // 9 + 8 = 17 lands, which with the 23 spells in `main` make a 40-card deck.
        pool.landCounts = {0, 0, 0, 9, 8};
        // Runs last, once the pool holds its final entries; the benchmarks copy the prepared pool
        // and do not call this again.
        DeckColourAnalyser::PrepareCosts(pool);
    }
    VOR::CTypeRegistry registry;
    VOR::CDataLoader loader;
    VOR::CDataSetManager sets;
    DeckBuildPool pool;
};

CoreData& Data()
{
    // Built on the first call and reused afterwards. Callers reach it before their timed loop, so
    // loading never counts towards a result.
    static CoreData data;
    return data;
}

void BM_ScoreCached(benchmark::State& state)
{
    DeckBuildPool pool = Data().pool;
    if (pool.main.size() < 23) {
        state.SkipWithError("the core decks give fewer than 23 spells");
        return;
    }
    // One analyser serves every iteration, so what it keeps between scores carries over;
    // `BM_WholeBuild` makes a new one each time instead.
    DeckColourAnalyser analyser;
    for (auto _ : state) benchmark::DoNotOptimize(analyser.Score(pool));
}
BENCHMARK(BM_ScoreCached)->Unit(benchmark::kMicrosecond);

void BM_ScoreUncachedReference(benchmark::State& state)
{
    DeckBuildPool pool = Data().pool;
    DeckColourAnalyser analyser;
    for (auto _ : state) benchmark::DoNotOptimize(analyser.ScoreUncached(pool));
}
BENCHMARK(BM_ScoreUncachedReference)->Unit(benchmark::kMicrosecond);

// The shipped decks' spells as a pool: two placed in the main deck, the rest to pick from.
DeckBuildPool BuildPool()
{
    DeckBuildPool pool;
    for (const auto* list : {&Data().pool.main, &Data().pool.candidates})
        for (const DeckPoolEntry& e : *list) pool.candidates.push_back(e);
    // Taking from the front keeps the order of the source pool: with 23 + 60 = 83 cards, the first
    // two move to `main` and 81 stay as candidates.
    for (int i = 0; i < 2 && !pool.candidates.empty(); ++i) {
        pool.main.push_back(pool.candidates.front());
        pool.main.back().kept = 1;
        pool.candidates.erase(pool.candidates.begin());
    }
    return pool;
}

void BM_WholeBuild(benchmark::State& state)
{
    const DeckBuildPool start = BuildPool();
    for (auto _ : state) {
        // Every build starts from the same two cards because it works on a fresh copy; the copy
        // and the new analyser are part of the measured time.
        DeckBuildPool pool = start;
        DeckColourAnalyser analyser;
        benchmark::DoNotOptimize(DeckBuilder::Build(analyser, pool, false));
    }
}
BENCHMARK(BM_WholeBuild)->Unit(benchmark::kMillisecond);

void BM_110UncachedScores(benchmark::State& state)
{
    DeckBuildPool pool = Data().pool;
    DeckColourAnalyser analyser;
    // One iteration is all 110 scores, so the reported time compares directly with one whole
    // build.
    for (auto _ : state)
        for (int i = 0; i < 110; ++i) benchmark::DoNotOptimize(analyser.ScoreUncached(pool));
}
BENCHMARK(BM_110UncachedScores)->Unit(benchmark::kMillisecond);

void BM_SealedPool(benchmark::State& state)
{
    // Called before the root is changed below, because the first call sets the data root itself
    // and would point it back at the core data.
    Data();
    // `mkdtemp` writes the final name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/brannoc-bench-pool-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    std::filesystem::create_directories(root / "CARDS");
    std::string pool = "<Deck uid=\"77\">";
    const char* const rarities[] = {"C", "U", "R", "M"};
    const int counts[] = {40, 30, 12, 4};
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; i < counts[r]; ++i) {
            const std::string name = std::string("POOL_") + rarities[r] + std::to_string(i);
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before the card is read.
            std::ofstream(root / "CARDS" / (name + ".xml")) << "<Card_V2><FILENAME text=\"" << name << "\"/><TITLE/><RARITY metaname=\"" << rarities[r]
                                                            << "\"/><TYPE metaname=\"Creature\"/></Card_V2>";
            pool += "<Card name=\"" + name + "\"/>";
        }
    }
    pool += "</Deck>";
    qv_FileSystem_SetDataRoot(root.string());
    qv_FileSystem_Reset();
    VOR::CDeckTable::Instance().ReadDeckText(pool, "Q77_SEALED_POOL.xml", -1);
    UserOptions options(nullptr);
    // The unlock is tested first, so `FindDeck(5)` is only dereferenced after it succeeded.
    // Booster 8 is the ninth counting from 0, and 9 x 14 = 126 cards. After an error the timed
    // loop runs no iterations, and the folder is still removed.
    if (!options.UnlockSealedDeck(5) || options.FindDeck(5)->BoosterSize(8) != 14) state.SkipWithError("no pool");
    for (auto _ : state) benchmark::DoNotOptimize(options.GenerateSealedPool(5));
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_SealedPool)->Unit(benchmark::kMicrosecond);

void BM_BareGenerator126(benchmark::State& state)
{
    uint32_t s = 1;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < 126; ++i) {
            // Unsigned arithmetic wraps modulo 2^32. From s = 1 the next state is 2745024, and its
            // bits 16 to 30 give 41.
            s = s * 214013u + 2531011u;
            sum += s >> 16 & 0x7FFFu;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareGenerator126)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
