// The data loader: GetCard's name rules and reload-by-mode rule, languages, land pools, function
// files, the content sequences, lookups from several threads, and GetCard's allocations.
#include "rules/cards/DataLoader.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "engine/system/Strings.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/TypeRegistry.h"

#include "CardDataRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its own interface; GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace fs = std::filesystem;
using namespace VOR;

namespace {

class DataLoaderTest : public test::CardDataRoot {
protected:
    // The empty TITLE and the matching FILENAME are in every file, so a test adds only the
    // elements it is about.
    void Card(const std::string& file, const std::string& body = "")
    {
        test::WriteFile(root / "CARDS" / (file + ".xml"),
                        "<Card_V2><FILENAME text=\"" + file + "\"/><TITLE/>" + body + "</Card_V2>\n");
    }
    // Writes a basic land of the given group and loads it in full. It does not join a pool by
    // this; the test adds it with AddToLandPool.
    CardSpecPtr Land(const std::string& name, int32_t group)
    {
        Card(name, "<TYPE metaname=\"Land\"/><SUPERTYPE metaname=\"Basic\"/><LAND_GROUP value=\"" +
                       std::to_string(group) + "\"/>");
        return loader.GetCard(std::wstring(name.begin(), name.end()), CARD_LOAD_FULL);
    }
};

TEST_F(DataLoaderTest, NamesAreUpperCasedAndCutAtTheirMarkers)
{
    Card("PLAINS");
    CardSpecPtr plains = loader.GetCard(L"Plains", CARD_LOAD_FULL);
    ASSERT_NE(plains, nullptr);
    // The name ends at the first |, # or @, whichever comes first: "PLAINS@FOIL|3" is cut at the @
    // and "plains#x@y" at the #. All of them must give the same spec, not an equal copy.
    for (const wchar_t* name : {L"PLAINS", L"plains|2", L"Plains#", L"PLAINS@FOIL|3", L"plains#x@y"})
        EXPECT_EQ(loader.GetCard(name, CARD_LOAD_FULL), plains) << qv_WStrToStr(name);
    EXPECT_EQ(loader.GetCard(L"NOWHERE", CARD_LOAD_FULL), nullptr);
    EXPECT_EQ(loader.GetCard(L"", CARD_LOAD_FULL), nullptr);
    EXPECT_EQ(loader.GetCardByName(nullptr, CARD_LOAD_FULL), nullptr);
}

TEST_F(DataLoaderTest, SeatCardCountersBelongToLoadedCardsAndSeats)
{
    Card("PLAINS");
    ASSERT_NE(loader.GetCard(L"Plains", CARD_LOAD_FULL), nullptr);
    EXPECT_EQ(loader.AddSeatCardCount(2, L"PLAINS", 1), 1);
    // The call returns the new total, not the amount added: 1 + 2 = 3. Seat 1 counts separately.
    EXPECT_EQ(loader.AddSeatCardCount(2, L"PLAINS", 2), 3);
    EXPECT_EQ(loader.AddSeatCardCount(1, L"PLAINS", 4), 4);
    // Besides the two real counters the rows cover a seat without a count, a negative seat, the
    // first seat past the end and a card that is not loaded. Each of those reads 0.
    struct Case {
        int32_t seat;
        const wchar_t* key;
        int32_t expected;
    } cases[] = {{2, L"PLAINS", 3}, {1, L"PLAINS", 4}, {0, L"PLAINS", 0}, {-1, L"PLAINS", 0}, {CDataLoader::CARD_COUNTER_SEATS, L"PLAINS", 0}, {2, L"NOWHERE", 0}};
    for (const Case& c : cases) EXPECT_EQ(loader.GetSeatCardCount(c.seat, c.key), c.expected) << c.seat;
    EXPECT_EQ(loader.AddSeatCardCount(2, L"NOWHERE", 1), 0) << "a card not loaded has no counters";
    EXPECT_EQ(loader.AddSeatCardCount(-1, L"PLAINS", 1), 0);
    // The refused addition must not have created a counter that a later read would find.
    EXPECT_EQ(loader.GetSeatCardCount(2, L"NOWHERE"), 0);

    loader.ClearSeatCardCounters(2);
    loader.ClearSeatCardCounters(-1); // ignored
    EXPECT_EQ(loader.GetSeatCardCount(2, L"PLAINS"), 0);
    EXPECT_EQ(loader.GetSeatCardCount(1, L"PLAINS"), 4);
    loader.ReleaseCards();
    EXPECT_EQ(loader.GetSeatCardCount(1, L"PLAINS"), 0) << "released cards take their counters along";
}

TEST_F(DataLoaderTest, FileNamesUpTo121CharactersLoad)
{
    const std::string longest(117, 'L'); // 121 characters with ".xml"
    const std::string tooLong(118, 'M');
    // Both files are written, so the null result for the second one comes from the length of its
    // name, 118 + 4 = 122 characters, and not from a missing file.
    Card(longest);
    Card(tooLong);
    EXPECT_NE(loader.GetCard(std::wstring(longest.begin(), longest.end()), CARD_LOAD_FULL), nullptr);
    EXPECT_EQ(loader.GetCard(std::wstring(tooLong.begin(), tooLong.end()), CARD_LOAD_FULL), nullptr);
    EXPECT_FALSE(CDataSetManager::LoadCardFileByName(tooLong + "x.xml", CARD_LOAD_FULL));
}

TEST_F(DataLoaderTest, LighterVersionsAreLoadedAgainForFullerModes)
{
    Card("SHIFT");
    CardSpecPtr summary = loader.GetCard(L"SHIFT", CARD_LOAD_SUMMARY);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->GetVersion(), CARD_VERSION_SUMMARY);
    // The loaded version is enough for the mode, so the same spec comes back without another load.
    EXPECT_EQ(loader.GetCard(L"SHIFT", CARD_LOAD_SUMMARY), summary);
    CardSpecPtr display = loader.GetCard(L"SHIFT", CARD_LOAD_DISPLAY);
    EXPECT_EQ(display->GetVersion(), CARD_VERSION_DISPLAY);
    // A fuller spec also serves lighter requests; a card never goes back to a lighter version
    // because a summary is asked for.
    EXPECT_EQ(loader.GetCard(L"SHIFT", CARD_LOAD_SUMMARY), display);
    CardSpecPtr full = loader.GetCard(L"SHIFT", CARD_LOAD_FULL);
    EXPECT_EQ(full->GetVersion(), CARD_VERSION_FULL_NO_DUEL);
    EXPECT_EQ(loader.GetCard(L"SHIFT", CARD_LOAD_FULL), full);
    EXPECT_EQ(loader.GetCard(L"SHIFT", CARD_LOAD_DISPLAY), full);
    // Once a main duel exists a full request wants a file version of 0 or more.
    loader.SetMainDuelExists(true);
    // The loaded spec is at CARD_VERSION_FULL_NO_DUEL, which no longer satisfies a full request,
    // so the file is read once more and a new spec takes over.
    CardSpecPtr duelFull = loader.GetCard(L"SHIFT", CARD_LOAD_FULL);
    EXPECT_NE(duelFull, full);
    EXPECT_EQ(duelFull->GetVersion(), 0);
    EXPECT_EQ(loader.GetCard(L"SHIFT", CARD_LOAD_FULL), duelFull);

    struct Case {
        bool duel;
        int32_t version;
        CardLoadMode mode;
        bool enough;
    };
    // The lowest version that satisfies each mode is -3 for a summary, -2 for display and -1 for
    // full. A main duel raises only the last of these, to 0: version -2 is still enough for
    // display in the final row.
    const Case cases[] = {{false, -3, CARD_LOAD_SUMMARY, true}, {false, -3, CARD_LOAD_DISPLAY, false}, {false, -2, CARD_LOAD_DISPLAY, true}, {false, -2, CARD_LOAD_FULL, false}, {false, -1, CARD_LOAD_FULL, true}, {true, -1, CARD_LOAD_FULL, false}, {true, 0, CARD_LOAD_FULL, true}, {true, -2, CARD_LOAD_DISPLAY, true}};
    for (const Case& c : cases) {
        loader.SetMainDuelExists(c.duel);
        EXPECT_EQ(loader.IsVersionEnough(c.version, c.mode), c.enough) << c.version << " " << c.mode;
    }
}

// Each fuller mode reads the card file again; a fault of the file is still one warning.
TEST_F(DataLoaderTest, AFaultMetByEveryLoadModeIsOneWarning)
{
    // The rarity 'Q' is the fault: the card still loads, and the loader records a warning that
    // names the bad value.
    Card("ODD", "<RARITY metaname=\"Q\"/><TYPE metaname=\"Sorcery\"/>");
    loader.ClearWarnings();
    for (CardLoadMode mode : {CARD_LOAD_SUMMARY, CARD_LOAD_DISPLAY, CARD_LOAD_FULL}) ASSERT_NE(loader.GetCard(L"ODD", mode), nullptr);
    // With a main duel the full version loaded above is not enough, which forces a fourth reading
    // of the same faulty file.
    loader.SetMainDuelExists(true);
    ASSERT_NE(loader.GetCard(L"ODD", CARD_LOAD_FULL), nullptr);
    loader.SetMainDuelExists(false);
    ASSERT_EQ(loader.GetWarnings().size(), 1u);
    EXPECT_EQ(loader.GetWarningCount(), 1u);
    EXPECT_NE(loader.GetWarnings()[0].text.find(L"rarity 'Q'"), std::wstring::npos);
    // Another file with the same fault is a warning of its own.
    Card("ODDER", "<RARITY metaname=\"Q\"/><TYPE metaname=\"Sorcery\"/>");
    ASSERT_NE(loader.GetCard(L"ODDER", CARD_LOAD_FULL), nullptr);
    EXPECT_EQ(loader.GetWarningCount(), 2u);
    // After a clear the same fault is new again.
    loader.ClearWarnings();
    // Reported directly this time. The two calls are identical, so the second adds nothing, yet
    // the first is recorded although the file had warned before the clear.
    loader.Warn("CARDS/ODD.xml", L"RARITY", L"again", 3);
    loader.Warn("CARDS/ODD.xml", L"RARITY", L"again", 3);
    EXPECT_EQ(loader.GetWarningCount(), 1u);
}

TEST_F(DataLoaderTest, LanguageCodesMatchTheCurrentLanguageAndEnglishAlways)
{
    struct Case {
        int language;
        const wchar_t* code;
        bool matches;
    };
    // Case does not matter, and Korean and Portuguese show that the accepted codes are a fixed
    // list: both ko-KP and ko-KR count as Korean. The English that is accepted everywhere is
    // en-US; en-GB does not match even when the language is English. A null code matches nothing.
    const Case cases[] = {
        {QV_LANGUAGE_GERMAN, L"de-DE", true},
        {QV_LANGUAGE_GERMAN, L"DE-de", true},
        {QV_LANGUAGE_GERMAN, L"en-US", true},
        {QV_LANGUAGE_GERMAN, L"fr-FR", false},
        {QV_LANGUAGE_KOREAN, L"ko-KP", true},
        {QV_LANGUAGE_KOREAN, L"ko-KR", true},
        {QV_LANGUAGE_FRENCH, L"ko-KP", false},
        {QV_LANGUAGE_JAPANESE, L"jp-JA", true},
        {QV_LANGUAGE_ENGLISH, L"en-GB", false},
        {QV_LANGUAGE_ENGLISH, nullptr, false},
        {QV_LANGUAGE_PORTUGUESE, L"pt-BR", true},
    };
    for (const Case& c : cases) {
        qv_SetLanguage(c.language);
        EXPECT_EQ(CDataLoader::MatchesLanguage(c.code), c.matches) << c.language << " " << (c.code ? qv_WStrToStr(c.code) : "null");
    }
}

TEST_F(DataLoaderTest, LandPoolsCycleByGroupWithACursorPerDuel)
{
    std::vector<CardSpecPtr> lands;
    // Groups alternate, so the even lands are group 0 and the odd ones group 1.
    for (int i = 0; i < 6; ++i) lands.push_back(Land("PLAINS_" + std::to_string(i), i % 2));
    for (const CardSpecPtr& land : lands) loader.AddToLandPool(1, 0, land);
    // Group 1 only, in pool order, round and round.
    const CardSpecPtr expected[] = {lands[1], lands[3], lands[5], lands[1]};
    // Lands of the other group are stepped over, and after lands[5] the search wraps round to
    // lands[1].
    for (const CardSpecPtr& land : expected) EXPECT_EQ(loader.GetLandPoolEntry(1, 1, 0, 0), land);
    // Another duel number keeps its own cursor; any group walks all.
    EXPECT_EQ(loader.GetLandPoolEntry(1, -1, 0, 1), lands[1]);
    // The cursor moves before it picks, so a fresh one starts at lands[1] and reaches lands[0]
    // only after going round.
    EXPECT_EQ(loader.GetLandPoolEntry(1, -1, 0, 1), lands[2]);
    // No land of the group, an empty pool, bad indexes: none, and never a loop without end.
    EXPECT_EQ(loader.GetLandPoolEntry(1, 7, 0, 0), nullptr);
    // Pool 2 exists but is empty. The calls after it each put one index out of range: the pool,
    // the land type and the duel number.
    EXPECT_EQ(loader.GetLandPoolEntry(2, -1, 0, 0), nullptr);
    EXPECT_EQ(loader.GetLandPoolEntry(4, -1, 0, 0), nullptr);
    EXPECT_EQ(loader.GetLandPoolEntry(1, -1, 5, 0), nullptr);
    EXPECT_EQ(loader.GetLandPoolEntry(1, -1, 0, 8), nullptr);
    // The default-lands setting asks for group 0.
    loader.SetDefaultLandsOnly(true);
    // The caller asks for group 1, but the setting overrides the argument and a land of group 0
    // comes back.
    EXPECT_EQ(loader.GetLandPoolEntry(1, 1, 0, 2)->GetLandGroup(), 0);
    loader.SetDefaultLandsOnly(false);
    loader.ResetLandPoolCursors(0);
    EXPECT_EQ(loader.GetLandPoolEntry(1, -1, 0, 0), lands[1]);
    // The entry is found by its address and exchanged in place. A fresh cursor picks the second
    // slot first, as seen above, and now finds lands[0] there.
    loader.ReplaceInLandPools(lands[1].get(), lands[0]);
    loader.ResetLandPoolCursors(0);
    EXPECT_EQ(loader.GetLandPoolEntry(1, -1, 0, 0), lands[0]);
    loader.ClearLandPools();
    EXPECT_EQ(loader.GetLandPoolSize(1, 0), 0u);
}

TEST_F(DataLoaderTest, FunctionFilesPreferCompiledOnes)
{
    // Written in reverse order, so that A.LUA coming first below shows the files are sorted by
    // name.
    test::WriteFile(root / "Functions" / "B.LUA", "x = 1");
    test::WriteFile(root / "Functions" / "A.LUA", "y = 1");
    std::vector<std::string> handed;
    // The comma expression stores the path and then returns true; the loader counts two files
    // handed over.
    EXPECT_EQ(loader.LoadFunctionFiles([&](const std::string& path) { return handed.push_back(path), true; }), 2);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_NE(handed[0].find("A.LUA"), std::string::npos);
    // One .LOL file is enough to hide all the .LUA files: the search returns one file, not three.
    test::WriteFile(root / "Functions" / "C.LOL", "z = 1");
    const std::vector<std::string> files = CDataLoader::FindFunctionFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("C.LOL"), std::string::npos);
}

TEST_F(DataLoaderTest, ContentSequencesRunInOrder)
{
    test::WriteFile(root / "DataSets" / "SETS.XML",
                    "<DataSets><DATASET_DEFINITION name=\"CORE\"><CARDS filename=\"PLAINS\"/></DATASET_DEFINITION></DataSets>");
    test::WriteFile(root / "Text_Resident" / "RESIDENT.xml",
                    "<?xml version=\"1.0\"?><TextTable><Text key=\"RESIDENT_KEY\">Kept</Text></TextTable>");
    std::vector<std::string> steps;
    CDataLoader::ContentSteps hooks;
    hooks.loadPersonalities = [&] { steps.push_back("personalities"); };
    // Looks at the sets and types from inside the step, so the recorded text itself proves that
    // both were already loaded when the decks are read. The lower-case name shows that sets are
    // found regardless of case.
    hooks.readDecksAndUnlocks = [&] {
        steps.push_back(sets.FindDataSet(L"core") && registry.GetCardTypeCount() == 10 ? "decks after sets and types" : "decks");
    };
    hooks.refreshProfiles = [&] { steps.push_back("profiles"); };
    hooks.rebuildDeckList = [&] { steps.push_back("deck list"); };
    hooks.unloadPersonalities = [&] { steps.push_back("drop personalities"); };
    hooks.clearDecksAndUnlocks = [&] { steps.push_back("drop decks"); };
    loader.SetContentSteps(hooks);
    // Emptied first, so that the ten card types the hook expects can only have been read by
    // LoadContent.
    registry.Clear();
    loader.LoadContent();
    EXPECT_EQ(steps, (std::vector<std::string>{"personalities", "decks after sets and types", "profiles", "deck list"}));
    EXPECT_EQ(loader.GetResidentTextFiles().size(), 1u);
    EXPECT_EQ(qv_TextTable_Find(L"RESIDENT_KEY"), L"Kept");
    steps.clear();
    // Unloading undoes all that was checked above: the hooks drop personalities and decks, and the
    // data sets, the card types and the resident text go as well.
    loader.UnloadContent();
    EXPECT_EQ(steps, (std::vector<std::string>{"drop personalities", "drop decks"}));
    EXPECT_EQ(sets.FindDataSet(L"CORE"), nullptr);
    EXPECT_EQ(registry.GetCardTypeCount(), 0u);
    EXPECT_TRUE(loader.GetResidentTextFiles().empty());
    EXPECT_FALSE(qv_TextTable_Contains(L"RESIDENT_KEY"));
}

TEST_F(DataLoaderTest, LookupsFromSeveralThreadsWhileCardsLoad)
{
    constexpr int CARDS = 40;
    for (int i = 0; i < CARDS; ++i) Card("THREADED_" + std::to_string(i), "<TYPE metaname=\"Land\"/>");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // One row per thread, sized in advance. Each thread writes only to its own row, so no lock is
    // needed, and the main thread reads the rows after the joins. Raw pointers will do because
    // they are only compared.
    std::vector<std::vector<CCardSpec*>> seen(4, std::vector<CCardSpec*>(CARDS));
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < CARDS; ++i) {
                    // The threads start 7 cards apart, at 0, 7, 14 and 21, so they load different
                    // cards at the same moment and later run into cards another thread has loaded
                    // or is loading.
                    const int index = (i + t * 7) % CARDS;
                    const std::string name = "threaded_" + std::to_string(index);
                    CardSpecPtr spec = loader.GetCard(std::wstring(name.begin(), name.end()), CARD_LOAD_FULL);
                    // The pointer is noted in the last round only, when this thread has already
                    // asked for every card twice.
                    if (!spec) ++failures;
                    else if (round == 2) seen[size_t(t)][size_t(index)] = spec.get();
                }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(loader.GetCardCount(), size_t(CARDS));
    // Equal rows mean that all threads ended up with one and the same spec for each card, even
    // where two of them asked for it at once.
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[size_t(t)], seen[0]);
}

#if defined(__SANITIZE_ADDRESS__)
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
// Runs inside every allocation of the process while installed, so it must not allocate itself. The
// flag limits the count to the stretch under test, and relaxed order is enough for a plain count.
void CountAllocation(const volatile void*, size_t)
{
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*) {}
#endif

TEST_F(DataLoaderTest, GetCardOfALoadedCardAllocatesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers every engine block is its own malloc block, so the hook sees them all.
    static const int installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
    // The static installs the hooks once per process, even if the test is repeated. A result of 0
    // means they were not accepted.
    ASSERT_NE(installed, 0);
    Card("COUNTED_CARD_WITH_A_LONG_NAME");
    // The first request reads the file and allocates, so it has to be over before counting starts.
    ASSERT_NE(loader.GetCard(L"counted_card_with_a_long_name", CARD_LOAD_FULL), nullptr);
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 100; ++i) {
        // The mixed case and the "|2" make each call do the full work of cutting and upper-casing
        // the name. The name is long enough that a temporary string copy of it would need a heap
        // block and be counted.
        CardSpecPtr spec = loader.GetCard(L"Counted_Card_With_A_Long_Name|2", CARD_LOAD_FULL);
        if (!spec) break;
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    // The hook does see engine allocations.
    g_counting = true;
    std::wstring probe(100, L'x');
    g_counting = false;
    // Without this check a hook that never fired would also have produced the 0 expected above.
    EXPECT_GT(g_allocations.load(), 0);
#else
    GTEST_SKIP() << "allocation counting needs the sanitizer build (every block a malloc block)";
#endif
}

} // namespace
