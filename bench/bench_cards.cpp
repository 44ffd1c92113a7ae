// Card loading: the shipped core set read in full mode through its data set, 1,000 generated
// cards (abilities with triggers, targets, costs and script texts) likewise, and GetCard of a
// loaded card. "per_card" is the time of one card file, parse and registration included; each
// iteration loads every card and the last release drops them all again.
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/TypeRegistry.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace VOR;

namespace {

// The shipped core set, found beside this source file (or named by BRANNOC_DATA_CORE).
std::string CoreSet()
{
    // Any value that is set wins, even an empty one, since only a null result falls through to the
    // path below.
    if (const char* path = std::getenv("BRANNOC_DATA_CORE")) return path;
    return (fs::path(__FILE__).parent_path().parent_path() / "data" / "Data_Core").string();
}

// Creates the missing parent folders first, because opening an output stream does not. An existing
// file is replaced, and the temporary stream closes at the end of the statement, so the text is on
// disk before anything reads it.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Only the name, title, ORRERYID, generic cost and power depend on i; the abilities are the same
// in each card, so the parsing work hardly varies. Card 7 gets ORRERYID 20007, cost {2}{R} (7 % 5)
// and power 1 (7 % 6).
std::string GeneratedCard(int i)
{
    const std::string key = "GENERATED_" + std::to_string(i);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Card_V2 version=\"1\" ExportVersion=\"1\">\n"
           "  <FILENAME text=\"" +
           key + "\"/>\n  <CARDNAME text=\"" + key + "\"/>\n"
                                                     "  <TITLE><LOCALISED_TEXT LanguageCode=\"en-US\"><![CDATA[Generated " +
           std::to_string(i) +
           "]]></LOCALISED_TEXT></TITLE>\n"
           "  <FLAVOURTEXT><LOCALISED_TEXT LanguageCode=\"en-US\"><![CDATA[Made by the benchmark.]]></LOCALISED_TEXT></FLAVOURTEXT>\n"
           "  <ORRERYID value=\"" +
           std::to_string(20000 + i) + "\"/>\n  <RARITY metaname=\"U\"/>\n"
                                       "  <ARTIST name=\"Bench\"/>\n  <CASTING_COST cost=\"{" +
           std::to_string(i % 5) + "}{R}\"/>\n"
                                   "  <TYPE metaname=\"Creature\"/>\n  <SUB_TYPE metaname=\"Drake\"/>\n"
                                   "  <POWER value=\"" +
           std::to_string(i % 6) + "\"/>\n  <TOUGHNESS value=\"3\"/>\n"
                                   "  <STATIC_ABILITY>\n    <LOCALISED_TEXT LanguageCode=\"en-US\"><![CDATA[Flying]]></LOCALISED_TEXT>\n"
                                   "    <INTRINSIC characteristic=\"CHARACTERISTIC_FLYING\"/>\n  </STATIC_ABILITY>\n"
                                   "  <TRIGGERED_ABILITY active_zone=\"ZONE_BATTLEFIELD\">\n"
                                   "    <LOCALISED_TEXT LanguageCode=\"en-US\"><![CDATA[When it enters, it deals 2 damage to target creature.]]></LOCALISED_TEXT>\n"
                                   "    <TRIGGER value=\"ZONECHANGE_END\" simple_qualifier=\"Self\" to_zone=\"ZONE_BATTLEFIELD\"/>\n"
                                   "    <TARGET_DEFINITION id=\"0\"><![CDATA[\n      local f = EffectSource():GetFilter()\n      f:Clear()\n"
                                   "      f:Add(FE_TYPE, OP_EQUALS, CARD_TYPE_CREATURE)\n    ]]></TARGET_DEFINITION>\n"
                                   "    <TARGET definition=\"0\" compartment=\"0\" count=\"1\" tag=\"CARD_QUERY_CHOOSE_DEAL_2_DAMAGE\"/>\n"
                                   "    <RESOLUTION_TIME_ACTION><![CDATA[\n      local card = FirstTarget(0)\n"
                                   "      if card ~= nil then EffectSource():DealDamageTo(2, card) end\n    ]]></RESOLUTION_TIME_ACTION>\n"
                                   "    <AI_SIMPLIFIED_TARGETING compartment=\"0\" hint=\"HINT_ENEMY\"/>\n  </TRIGGERED_ABILITY>\n"
                                   "  <ACTIVATED_ABILITY>\n    <COST type=\"Mana\" mana_cost=\"{2}\"/>\n    <COST type=\"TapSelf\"/>\n"
                                   "    <RESOLUTION_TIME_ACTION>EffectSource():Untap()</RESOLUTION_TIME_ACTION>\n  </ACTIVATED_ABILITY>\n"
                                   "  <AI_BASE_SCORE zone=\"ZONE_BATTLEFIELD\" score=\"320\"/>\n"
                                   "  <SEALED_HEURISTICS score_modifier=\"3\" is_removal=\"true\"/>\n</Card_V2>\n";
}

// A data root with the type files of the core set and 1,000 generated cards in one data set.
struct Generated {
    fs::path root;
    Generated()
    {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/brannoc_bench_cards_XXXXXX";
        root = fs::path(::mkdtemp(pattern));
        const fs::path core = CoreSet();
        fs::copy(core / "Specs", root / "Specs", fs::copy_options::recursive);
        std::string set = "<DataSets><DATASET_DEFINITION name=\"GENERATED\">";
        for (int i = 0; i < 1000; ++i) {
            Write(root / "CARDS" / ("GENERATED_" + std::to_string(i) + ".xml"), GeneratedCard(i));
            // The name listed here must stay equal to the file's stem written above and to the
            // FILENAME inside the card, all built from the same number.
            set += "<CARDS filename=\"GENERATED_" + std::to_string(i) + "\"/>";
        }
        Write(root / "DataSets" / "GENERATED.XML", set + "</DATASET_DEFINITION></DataSets>");
    }
    // The one instance is a function-local static, so the folder lasts through all runs of its
    // benchmark and goes at normal process exit.
    ~Generated() { fs::remove_all(root); }
};

// Sets up process-wide state (language, data root, text table) along with its own objects, so two
// of these should not overlap. The root is set before the file system is reset and before anything
// is loaded from it.
struct Content {
    CTypeRegistry registry;
    CDataLoader loader;
    CDataSetManager sets;
    explicit Content(const std::string& root)
    {
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        qv_FileSystem_SetDataRoot(root);
        qv_FileSystem_Reset();
        qv_TextTable_Create(QV_LANGUAGE_ENGLISH);
        registry.LoadAll();
        sets.LoadDataSets();
    }
    // The body runs before the members are destroyed, so the sets are cleared and the text table
    // is dropped while the loader and registry still exist.
    ~Content()
    {
        sets.Clear();
        qv_TextTable_Destroy();
    }
};

void LoadSet(benchmark::State& state, const std::string& root, const wchar_t* setName)
{
    Content content(root);
    CDataSet* set = content.sets.FindDataSet(setName);
    if (!set) {
        state.SkipWithError("data set not found");
        return;
    }
    size_t cards = 0;
    for (auto _ : state) {
        CDataSet::Acquire(set);
        // Read between acquire and release, because the count is wanted while the cards are
        // loaded. The last iteration's value feeds the counters below.
        cards = content.loader.GetCardCount();
        CDataSet::Release(set);
    }
    state.counters["cards"] = double(cards);
    // The two flags multiply by the iterations, divide by the time and then invert, giving seconds
    // per card: 1,000 cards over 10 iterations in 0.5 s come out as 0.5 / 10,000, or 50
    // microseconds.
    state.counters["per_card"] = benchmark::Counter(double(cards), benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
    // Checked after the loop so it covers all iterations; a run with any warning is reported as an
    // error instead of a timing.
    if (content.loader.GetWarningCount() != 0) state.SkipWithError("warnings while loading");
}

void BM_LoadCoreSetFull(benchmark::State& state)
{
    LoadSet(state, CoreSet(), L"BRANNOC_CORE");
}
BENCHMARK(BM_LoadCoreSetFull)->Unit(benchmark::kMillisecond);

void BM_LoadGeneratedCardsFull(benchmark::State& state)
{
    // Static because the library may call this function several times while settling the iteration
    // count; the 1,000 files are written once, before the timed loop.
    static Generated generated;
    LoadSet(state, generated.root.string(), L"GENERATED");
}
BENCHMARK(BM_LoadGeneratedCardsFull)->Unit(benchmark::kMillisecond);

void BM_GetCardLoaded(benchmark::State& state)
{
    Content content(CoreSet());
    CDataSet* set = content.sets.FindDataSet(L"BRANNOC_CORE");
    if (!set) {
        state.SkipWithError("data set not found");
        return;
    }
    // Held across the whole loop so that GetCard is measured on a card already loaded, not on its
    // parse.
    CDataSet::Acquire(set);
    for (auto _ : state) {
        // The returned pointer goes out of scope in each iteration, so letting it go is part of
        // the measured time.
        CardSpecPtr spec = content.loader.GetCard(L"Thornhide_Behemoth|2", CARD_LOAD_FULL);
        benchmark::DoNotOptimize(spec.get());
    }
    CDataSet::Release(set);
}
BENCHMARK(BM_GetCardLoaded);

} // namespace

BENCHMARK_MAIN();
