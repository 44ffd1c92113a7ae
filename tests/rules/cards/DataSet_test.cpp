// Data sets: definition files and their warnings, versions, inclusion, use counts with loading
// once and unloading everything at the last release, entry containment, the re-entrant lock.
#include "rules/cards/DataSet.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "engine/system/Strings.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/TypeRegistry.h"

#include "CardDataRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

namespace fs = std::filesystem;
using namespace VOR;

namespace {

// Runs data sets against real files in a temporary card tree. Each test writes definition files
// with Sets(), has the set manager read them through LoadDataSets(), and then looks at the sets
// found, at the warnings gathered by the loader, or at the cards and texts that are present after
// CDataSet::Acquire and Release. The manager, the loader and the text table are shared state, so
// the order of acquiring and releasing inside a test decides what its later checks see.
class DataSetTest : public test::CardDataRoot {
protected:
    void WriteTypeFiles() override
    {
        test::WriteFile(root / "Specs/Card_Types.txt", "Artifact\nCreature\n");
    }
    void SetUp() override
    {
        CardDataRoot::SetUp();
        // The file stem, the FILENAME and the en-US title are the same word, so a set that lists
        // ALPHA leads to the file ALPHA.xml, the card key ALPHA and the text ALPHA_TITLE with the
        // value "ALPHA".
        for (const char* name : {"ALPHA", "BETA", "GAMMA", "DELTA"})
            test::WriteFile(root / "CARDS" / (std::string(name) + ".xml"),
                            std::string("<Card_V2><FILENAME text=\"") + name + "\"/><TITLE><LOCALISED_TEXT LanguageCode=\"en-US\">" +
                                name + "</LOCALISED_TEXT></TITLE></Card_V2>");
        test::WriteFile(root / "TEXT_DUELTIME" / "DUEL.xml", "<TextTable><Text key=\"DUEL_KEY\">Duel text</Text></TextTable>");
    }
    void Sets(const std::string& file, const std::string& body)
    {
        test::WriteFile(root / "DataSets" / file, "<?xml version=\"1.0\"?>\n" + body);
    }
    // Returns the warning texts in the order the loader holds them, so that a test can compare
    // both wording and order.
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> out;
        for (const CardFileWarning& w : loader.GetWarnings()) out.push_back(qv_WStrToStr(w.text));
        return out;
    }
    // Flattens a set into strings in entry order. An inclusion becomes "+" and the name of the
    // included set, while card and text entries both give the bare file name and so cannot be told
    // apart here. The set must not be null.
    std::vector<std::string> Names(const CDataSet* set)
    {
        std::vector<std::string> out;
        for (const DataSetEntry& entry : set->GetEntries())
            out.push_back(entry.kind == DATASET_ENTRY_INCLUSION ? "+" + qv_WStrToStr(entry.included->GetName()) : entry.fileName);
        return out;
    }
};

TEST_F(DataSetTest, DefinitionFilesWarnAndGoOn)
{
    const std::string path = (root / "DataSets" / "A.XML").string();
    // Sixty characters are too many for a file name in a definition: the entry is reported as
    // having no filename and is dropped.
    const std::string longName(60, 'N');
    // Inclusions are resolved while reading, so order counts. CORE asks for LATER before LATER has
    // been defined and gets a warning, whereas LATER finds CORE, written in lower case, because
    // CORE is already known.
    Sets("A.XML", "<DataSets>"
                  "<DATASET_DEFINITION name=\"CORE\">"
                  "<CARDS filename=\"ALPHA\"/><CARDS filename=\"BETA.XML\"/><CARDS/><TEXT filename=\"DUEL\"/><TEXT/>"
                  "<CARDS filename=\"" +
                      longName + "\"/>"
                                 "<DATASET_INCLUSION/><DATASET_INCLUSION name=\"LATER\"/><BANANA/>"
                                 "</DATASET_DEFINITION>"
                                 "<SOMETHING><DATASET_DEFINITION name=\"HIDDEN\"/></SOMETHING>"
                                 "<DATASET_DEFINITION/>"
                                 "<DATASET_DEFINITION name=\"LATER\"><DATASET_INCLUSION name=\"core\"/></DATASET_DEFINITION>"
                                 "</DataSets>");
    Sets("B.XML", "<NotDataSets/>");
    sets.LoadDataSets();
    // Three equal lines come first: for the empty CARDS, the empty TEXT and the overlong card
    // name. The rest follow the order of the elements, and those of A.XML stand before the one of
    // B.XML.
    const std::vector<std::string> expected = {
        "No filename in card dataset 'CORE' in file '" + path + "'",
        "No filename in card dataset 'CORE' in file '" + path + "'",
        "No filename in card dataset 'CORE' in file '" + path + "'",
        "No name in inclusion dataset 'CORE' in file '" + path + "'",
        "Can't find inclusion dataset 'LATER' in dataset 'CORE' file '" + path + "'",
        "Unknown entry in DataSet 'CORE' in DataSets file '" + path + "'",
        "Tag other than DATASET_DEFINITION in DataSets file '" + path + "'",
        "No name in DataSet in DataSets file '" + path + "'",
        "Non-DataSets ('NotDataSets') in DataSets file '" + (root / "DataSets" / "B.XML").string() + "'",
    };
    EXPECT_EQ(Warnings(), expected);
    ASSERT_EQ(sets.GetDataSets().size(), 2u);
    CDataSet* core = sets.FindDataSet(L"core");
    ASSERT_NE(core, nullptr);
    // A card name without an extension gains ".xml", one that has an extension keeps it as
    // written, and a text name is stored unchanged.
    EXPECT_EQ(Names(core), (std::vector<std::string>{"ALPHA.xml", "BETA.XML", "DUEL"}));
    EXPECT_EQ(Names(sets.FindDataSet(L"LATER")), (std::vector<std::string>{"+CORE"}));
    // The contents of an unknown tag are skipped, so a definition nested in one creates no set.
    EXPECT_EQ(sets.FindDataSet(L"HIDDEN"), nullptr);
}

// A file cut short keeps the sets complete before the fault and says where it broke (the line
// counts the declaration the fixture writes first).
TEST_F(DataSetTest, AMalformedFileKeepsTheSetsBeforeTheFaultAndSaysWhere)
{
    Sets("C.XML", "<DataSets>\n<DATASET_DEFINITION name=\"WHOLE\"><CARDS filename=\"ALPHA\"/></DATASET_DEFINITION>\n"
                  "<DATASET_DEFINITION name=\"CUT\"><CARDS filename=\"BETA\">\n</DATASET_DEFINITION></DataSets>");
    sets.LoadDataSets();
    EXPECT_NE(sets.FindDataSet(L"WHOLE"), nullptr);
    // CUT had already been given a name and a card, but a set whose definition was not finished is
    // not kept.
    EXPECT_EQ(sets.FindDataSet(L"CUT"), nullptr);
    const std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("The data-set file is not well-formed (line 5: mismatched tag)"), std::string::npos)
        << warnings[0];
}

TEST_F(DataSetTest, TheGreaterVersionOfANameStays)
{
    struct Case {
        const char* first;
        const char* second;
        float kept;
        const char* keptCard;
    };
    // The three cases are a greater version second, a lower one second, and a tie. On a tie the
    // first definition stays, so "2" then "2" keeps ALPHA. Deck files settle a tie the other way
    // round.
    const Case cases[] = {{"1", "1.5", 1.5f, "BETA.xml"}, {"1.5", "1", 1.5f, "ALPHA.xml"}, {"2", "2", 2.0f, "ALPHA.xml"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        // The names differ in case, "S" and "s", and still count as one name.
        Sets("V.XML", std::string("<DataSets><DATASET_DEFINITION name=\"S\" version=\"") + c.first +
                          "\"><CARDS filename=\"ALPHA\"/></DATASET_DEFINITION><DATASET_DEFINITION name=\"s\" version=\"" +
                          c.second + "\"><CARDS filename=\"BETA\"/></DATASET_DEFINITION></DataSets>");
        // Starts each case from an empty table. If the first case's set were still there, its
        // version 1.5 with BETA would tie with the 1.5 of the second case and win as the older
        // one, and the expected ALPHA would not appear.
        sets.Clear();
        sets.LoadDataSets();
        ASSERT_EQ(sets.GetDataSets().size(), 1u);
        EXPECT_FLOAT_EQ(sets.GetDataSets()[0]->GetVersion(), c.kept);
        EXPECT_EQ(Names(sets.GetDataSets()[0].get()), std::vector<std::string>{c.keptCard});
    }
}

TEST_F(DataSetTest, ReplacedSetsStayValidForTheSetsThatIncludeThem)
{
    // TOP is read between the two versions of BASE, so its inclusion is bound to version 1.
    // Version 2 then takes over the name, but the replaced set must live on because TOP still
    // points to it.
    Sets("R.XML", "<DataSets>"
                  "<DATASET_DEFINITION name=\"BASE\" version=\"1\"><CARDS filename=\"ALPHA\"/></DATASET_DEFINITION>"
                  "<DATASET_DEFINITION name=\"TOP\"><DATASET_INCLUSION name=\"BASE\"/></DATASET_DEFINITION>"
                  "<DATASET_DEFINITION name=\"BASE\" version=\"2\"><CARDS filename=\"BETA\"/></DATASET_DEFINITION>"
                  "</DataSets>");
    sets.LoadDataSets();
    CDataSet* top = sets.FindDataSet(L"TOP");
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(CDataSet::Acquire(top));
    EXPECT_NE(loader.FindLoadedCard(L"ALPHA"), nullptr); // through the first BASE
    EXPECT_EQ(loader.FindLoadedCard(L"BETA"), nullptr);
    CDataSet::Release(top);
    // The card that came in through the replaced set is unloaded with the rest.
    EXPECT_EQ(loader.GetCardCount(), 0u);
}

TEST_F(DataSetTest, UsesLoadOnceAndTheLastReleaseUnloadsEverything)
{
    // B is defined before A because an inclusion finds only sets already read. BETA is listed by
    // both A and B in different spelling, and ALPHA by both A and C, to show that a shared file is
    // loaded once.
    Sets("U.XML", "<DataSets>"
                  "<DATASET_DEFINITION name=\"B\"><CARDS filename=\"BETA\"/><TEXT filename=\"DUEL\"/></DATASET_DEFINITION>"
                  "<DATASET_DEFINITION name=\"A\"><CARDS filename=\"ALPHA\"/><CARDS filename=\"beta.xml\"/>"
                  "<DATASET_INCLUSION name=\"B\"/></DATASET_DEFINITION>"
                  "<DATASET_DEFINITION name=\"C\"><CARDS filename=\"GAMMA\"/><CARDS filename=\"ALPHA\"/></DATASET_DEFINITION>"
                  "</DataSets>");
    sets.LoadDataSets();
    CDataSet* a = sets.FindDataSet(L"A");
    CDataSet* b = sets.FindDataSet(L"B");
    CDataSet* c = sets.FindDataSet(L"C");
    ASSERT_TRUE(a && b && c);

    ASSERT_TRUE(CDataSet::Acquire(a));
    EXPECT_EQ(b->GetUseCount(), 1);
    EXPECT_EQ(loader.GetCardCount(), 2u);
    EXPECT_EQ(sets.GetLoadedCardFiles(), (std::vector<std::string>{"ALPHA.xml", "beta.xml"})); // B's BETA.xml: the same file
    EXPECT_EQ(qv_TextTable_Find(L"DUEL_KEY"), L"Duel text");
    EXPECT_EQ(qv_TextTable_Find(L"ALPHA_TITLE"), L"ALPHA");
    // Holding the pointer lets the checks below tell whether ALPHA is still the same object or has
    // been loaded again.
    CardSpecPtr alpha = loader.FindLoadedCard(L"ALPHA");

    ASSERT_TRUE(CDataSet::Acquire(c)); // only GAMMA is new
    EXPECT_EQ(loader.GetCardCount(), 3u);
    EXPECT_EQ(loader.FindLoadedCard(L"ALPHA"), alpha);
    ASSERT_TRUE(CDataSet::Acquire(a));
    CDataSet::Release(a);
    EXPECT_EQ(a->GetUseCount(), 1);
    // The three are A, B through A, and C. The second Acquire of A has been undone by one Release,
    // so A is back at one use.
    EXPECT_EQ(sets.GetHeldCount(), 3);
    CDataSet::Release(a); // A and, through it, B are free; C still holds
    EXPECT_EQ(b->GetUseCount(), 0);
    // Nothing is unloaded while a set is still held, not even BETA, which C does not list.
    // Unloading waits until the held count reaches zero and then takes everything at once.
    EXPECT_EQ(loader.GetCardCount(), 3u);
    EXPECT_EQ(sets.GetHeldCount(), 1);

    CDataSet::Release(c);
    EXPECT_EQ(sets.GetHeldCount(), 0);
    EXPECT_EQ(loader.GetCardCount(), 0u);
    EXPECT_EQ(loader.GetCardNumberCount(), 0u);
    EXPECT_FALSE(qv_TextTable_Contains(L"DUEL_KEY"));
    EXPECT_FALSE(qv_TextTable_Contains(L"ALPHA_TITLE"));
    EXPECT_TRUE(sets.GetLoadedCardFiles().empty());
    EXPECT_TRUE(sets.GetLoadedTextFiles().empty());
    EXPECT_EQ(alpha->GetKey(), L"ALPHA"); // its holder keeps it
    CDataSet::Release(c);                 // not in use: nothing
    EXPECT_EQ(sets.GetHeldCount(), 0);

    ASSERT_TRUE(CDataSet::Acquire(a)); // loads everything anew
    EXPECT_EQ(loader.GetCardCount(), 2u);
    // The old object is still alive through alpha, so a newly loaded card cannot share its address
    // and the comparison is a real proof of reloading.
    EXPECT_NE(loader.FindLoadedCard(L"ALPHA"), alpha);
    EXPECT_EQ(qv_TextTable_Find(L"DUEL_KEY"), L"Duel text");
    EXPECT_FALSE(CDataSet::Acquire(nullptr));
}

// The deck editor's close reads the duel-time texts in use again: a key the duel replaced and
// a file changed on disk come back as the file says; a text of a set not in use stays away.
TEST_F(DataSetTest, RefreshTextReadsTheTextFilesInUseAgain)
{
    // OTHER.xml exists on disk, so if its key is absent later, that is because set O was not
    // acquired and not because the file could not be found.
    test::WriteFile(root / "TEXT_DUELTIME" / "OTHER.xml", "<TextTable><Text key=\"OTHER_KEY\">Other</Text></TextTable>");
    Sets("R.XML", "<DataSets><DATASET_DEFINITION name=\"R\"><TEXT filename=\"DUEL\"/></DATASET_DEFINITION>"
                  "<DATASET_DEFINITION name=\"O\"><TEXT filename=\"OTHER\"/></DATASET_DEFINITION></DataSets>");
    sets.LoadDataSets();
    CDataSet* r = sets.FindDataSet(L"R");
    ASSERT_TRUE(r && CDataSet::Acquire(r));
    qvTextTable* table = qv_TextTable_Instance();
    ASSERT_NE(table, nullptr);
    // SetMode returns the mode that was active before, which is needed to put the table back after
    // the text has been added.
    const int previous = qv_TextTable_SetMode(table, QV_TEXT_MODE_CARDS);
    qv_TextTable_AddText(table, L"DUEL_KEY", L"Changed in the duel");
    qv_TextTable_SetMode(table, previous);
    test::WriteFile(root / "TEXT_DUELTIME" / "DUEL.xml",
                    "<TextTable><Text key=\"DUEL_KEY\">Duel text</Text><Text key=\"NEW_KEY\">New</Text></TextTable>");
    sets.RefreshText();
    EXPECT_EQ(qv_TextTable_Find(L"DUEL_KEY"), L"Duel text");
    EXPECT_EQ(qv_TextTable_Find(L"NEW_KEY"), L"New");
    EXPECT_FALSE(qv_TextTable_Contains(L"OTHER_KEY"));
    // The refresh must leave the table in the mode in which it found it.
    EXPECT_EQ(qv_TextTable_GetMode(table), previous);
    CDataSet::Release(r);
    EXPECT_FALSE(qv_TextTable_Contains(L"DUEL_KEY"));
    sets.RefreshText(); // nothing in use: nothing read
    EXPECT_FALSE(qv_TextTable_Contains(L"DUEL_KEY"));
}

TEST_F(DataSetTest, MissingFilesStayRememberedAndLoadNothing)
{
    Sets("M.XML", "<DataSets><DATASET_DEFINITION name=\"M\"><CARDS filename=\"GHOST\"/><TEXT filename=\"NONE\"/>"
                  "</DATASET_DEFINITION></DataSets>");
    sets.LoadDataSets();
    // Acquire succeeds although neither file exists: a missing file does not make a set unusable.
    ASSERT_TRUE(CDataSet::Acquire(sets.FindDataSet(L"M")));
    EXPECT_EQ(loader.GetCardCount(), 0u);
    EXPECT_EQ(sets.GetLoadedCardFiles(), std::vector<std::string>{"GHOST.xml"});
    // False means that the name is remembered already. NONE was noted when the set was acquired,
    // and the comparison ignores case.
    EXPECT_FALSE(sets.RememberTextFile("none"));
}

TEST_F(DataSetTest, ContainsEntryLooksThroughInclusions)
{
    Sets("C.XML", "<DataSets>"
                  "<DATASET_DEFINITION name=\"DEEP\"><CARDS filename=\"DELTA\"/></DATASET_DEFINITION>"
                  "<DATASET_DEFINITION name=\"MID\"><DATASET_INCLUSION name=\"DEEP\"/></DATASET_DEFINITION>"
                  "<DATASET_DEFINITION name=\"TOP\"><DATASET_INCLUSION name=\"MID\"/><CARDS filename=\"ALPHA\"/></DATASET_DEFINITION>"
                  "<DATASET_DEFINITION name=\"OTHER\"><CARDS filename=\"DELTA\"/><CARDS filename=\"GAMMA\"/>"
                  "<DATASET_INCLUSION name=\"MID\"/></DATASET_DEFINITION>"
                  "</DataSets>");
    sets.LoadDataSets();
    CDataSet* top = sets.FindDataSet(L"TOP");
    CDataSet* other = sets.FindDataSet(L"OTHER");
    // These are loose entries, built by hand as probes. DELTA.xml lies two inclusions below TOP,
    // by way of MID and DEEP.
    const DataSetEntry delta{DATASET_ENTRY_CARD, "DELTA.xml", nullptr};
    const DataSetEntry deltaLower{DATASET_ENTRY_CARD, "delta.xml", nullptr};
    const DataSetEntry deltaText{DATASET_ENTRY_TEXT, "DELTA.xml", nullptr};
    const DataSetEntry mid{DATASET_ENTRY_INCLUSION, "", sets.FindDataSet(L"MID")};
    EXPECT_TRUE(CDataSet::ContainsEntry(top, &delta));
    // Entry names are compared with case, unlike the list of loaded files, where beta.xml and
    // BETA.xml are one.
    EXPECT_FALSE(CDataSet::ContainsEntry(top, &deltaLower));
    // A text entry matches a card entry of the same file name, so the kind does not separate the
    // two.
    EXPECT_TRUE(CDataSet::ContainsEntry(top, &deltaText));
    EXPECT_TRUE(CDataSet::ContainsEntry(top, &mid));
    // A null entry counts as contained.
    EXPECT_TRUE(CDataSet::ContainsEntry(top, nullptr));
    // Adds to the second set what it lacks from the first. DELTA.xml is already reachable through
    // MID and MID itself is present, so GAMMA.xml alone is appended at the end.
    CDataSet::MergeEntries(other, top);
    EXPECT_EQ(Names(top), (std::vector<std::string>{"+MID", "ALPHA.xml", "GAMMA.xml"}));
}

TEST_F(DataSetTest, CardFileNamesOf122CharactersAreRefused)
{
    // The limit includes the extension: 117 + 4 = 121 characters pass, while 118 + 4 = 122 are
    // refused.
    const std::string fits(117, 'F');
    test::WriteFile(root / "CARDS" / (fits + ".xml"), "<Card_V2><FILENAME text=\"" + fits + "\"/></Card_V2>");
    EXPECT_TRUE(CDataSetManager::LoadCardFileByName(fits + ".xml", CARD_LOAD_FULL));
    EXPECT_NE(loader.FindLoadedCard(std::wstring(fits.begin(), fits.end())), nullptr);
    EXPECT_FALSE(CDataSetManager::LoadCardFileByName(std::string(118, 'F') + ".xml", CARD_LOAD_FULL));
    // True does not mean that a card was loaded; a file that does not exist gives true as well.
    // False is the answer for the overlong name.
    EXPECT_TRUE(CDataSetManager::LoadCardFileByName("ABSENT.xml", CARD_LOAD_FULL));
    EXPECT_EQ(loader.GetCardLoadMode(), CARD_LOAD_FULL);
}

TEST_F(DataSetTest, TheLoaderLockIsReentrantAndSerialisesThreads)
{
    Sets("L.XML", "<DataSets><DATASET_DEFINITION name=\"L\"><CARDS filename=\"ALPHA\"/></DATASET_DEFINITION></DataSets>");
    sets.LoadDataSets();
    DataLoaderLock outer;
    {
        DataLoaderLock inner; // the same thread may take it again
        ASSERT_TRUE(CDataSet::Acquire(sets.FindDataSet(L"L")));
    }
    // Another thread waits while this one holds the lock.
    auto other = std::async(std::launch::async, [] {
        // Runs on a thread of its own because of std::launch::async. A deferred task would not
        // start by itself, and wait_for would report deferred instead of timeout.
        DataLoaderLock lock;
        return true;
    });
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Gives up the hold of outer by hand so that the other thread can go on. Without this, the
    // future, which is destroyed before outer, would wait for a task that is itself waiting for
    // outer.
    CDataLoader::Unlock();
    // This check must not leave the test on failure, because the lock has to be taken again before
    // outer is destroyed.
    EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    CDataLoader::Lock(); // for the guard's release
}

} // namespace
