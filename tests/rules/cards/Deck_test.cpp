// Deck and unlock files: the shipped decks, the edge cases of the deck format (basic-land
// attribute order, quantity 0, name markers, duplicate names and versions), unlock merging and
// the land-count computation.
#include "rules/cards/Deck.h"

#include "engine/system/Strings.h"
#include "rules/cards/CoreDataFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

using namespace VOR;

// Feeds deck and unlock texts to the one deck table of the process and looks at the decks that
// result. Most tests hand XML straight to ReadDeckText under a made-up file name; the stem of that
// name becomes the deck's name, by which FindDeck returns it. Unlock texts are held back until
// MergeUnlocks joins them to decks by uid. Problems in the input end up in the loader's warning
// list, so tests that check warnings empty that list before they read.
class DeckTest : public cards_test::CoreDataFixture {
protected:
    CDeckTable& decks = CDeckTable::Instance();
};

TEST_F(DeckTest, ShippedDecksLoadWithFortyCardsEach)
{
    for (const wchar_t* name : {L"BRANNOC_DUSKTIDE", L"brannoc_embergrove"}) {
        std::shared_ptr<CDeckDefinition> deck = decks.FindDeck(name);
        ASSERT_NE(deck, nullptr);
        EXPECT_EQ(deck->CountMainCards(), 40);
        EXPECT_EQ(deck->GetDataSetName(), L"BRANNOC_CORE");
        EXPECT_NE(deck->GetDigest(), CDeckDefinition::Digest{});
    }
    // The second name in the loop above is in lower case; lookup by name does not depend on case,
    // as the duplicate-name test also shows.
    std::shared_ptr<CDeckDefinition> dusk = decks.FindDeck(L"BRANNOC_DUSKTIDE");
    EXPECT_EQ(dusk->GetUid(), 7102);
    EXPECT_TRUE(dusk->HasColourFlag(LAND_WHITE));
    EXPECT_TRUE(dusk->HasColourFlag(LAND_BLACK));
    EXPECT_FALSE(dusk->HasColourFlag(LAND_RED));
    EXPECT_EQ(dusk->GetStatistics()[4], 5 + 5 + 7 + 6);
    EXPECT_EQ(dusk->GetPreviewCard(), L"TITHE_COLLECTOR");
    EXPECT_NE(decks.FindDeck(L"DEFAULT_LAND_POOL"), nullptr);
    // An unknown name gives null, so callers have to test the result before using it.
    EXPECT_EQ(decks.FindDeck(L"NO_SUCH_DECK"), nullptr);
}

TEST_F(DeckTest, EdgeCasesOfTheFormat)
{
    // The literal opens with the XML declaration directly after the bracket, since nothing may
    // stand before a declaration. Tag names are matched without regard to case: deck, BasicLand
    // and BASICLAND are all accepted.
    const std::string text = R"(<?xml version="1.0"?>
<deck version="3" uid="55" is_red="yes" is_green="TRUE" always_available="true" content_pack="4">
  <BasicLand name="forest" quantity="3"/>
  <BasicLand quantity="2" name="plains"/>
  <BASICLAND name="ISLAND" quantity="1" colour="blue"/>
  <Card name="ALPHA" quantity="2" deckOrderId="7"/>
  <Card name="BETA" quantity="0"/>
  <Card name="GAMMA|F#"/>
  <Card quantity="1"/>
  <LandConfig minForest="4" ignoreCmcOver="6" numSpellsThatCountAsLand="2"/>
  <LAND_GROUP value="2"/>
  <LANDFALL/>
  <AVATAR_AWARD value="12"/>
  <Sideboard/>
</deck>)";
    // The list may hold warnings from earlier reading, so it is emptied to leave just those of
    // this text.
    loader.ClearWarnings();
    ASSERT_TRUE(decks.ReadDeckText(text, "EDGE.xml", -1));
    std::shared_ptr<CDeckDefinition> deck = decks.FindDeck(L"EDGE");
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(deck->GetVersion(), 3);
    EXPECT_EQ(deck->GetUid(), 55);
    EXPECT_EQ(deck->GetContentPack(), 4);
    EXPECT_TRUE(deck->IsAlwaysAvailable());
    EXPECT_TRUE(deck->HasColourFlag(LAND_RED));
    EXPECT_FALSE(deck->HasColourFlag(LAND_GREEN)) << "only \"true\" and \"yes\" are true";
    // The name must come before the quantity; unknown attributes warn.
    EXPECT_EQ(deck->GetBasicLandCounts(), (std::array<int32_t, 5>{0, 1, 0, 0, 3}));
    // Two ALPHA and one GAMMA, whose missing quantity counts as 1. Basic lands are counted apart,
    // BETA has quantity 0 and the unnamed card is dropped.
    EXPECT_EQ(deck->CountMainCards(), 3);
    // Main cards are stored one entry per copy under their deckOrderId, so quantity 2 gives two
    // entries with key 7.
    EXPECT_EQ(deck->GetMainCards().count(7), 2u);
    // A card with quantity 0 is not lost: it goes to the listed cards instead of the main deck.
    ASSERT_EQ(deck->GetListedCards().size(), 1u);
    EXPECT_EQ(deck->GetListedCards().begin()->second.name, L"BETA");
    EXPECT_EQ(deck->GetMinimumLands()[LAND_GREEN], 4);
    EXPECT_EQ(deck->GetIgnoreCostOver(), 6);
    EXPECT_EQ(deck->GetSpellsThatCountAsLand(), 2);
    EXPECT_EQ(deck->GetLandGroup(), 2);
    EXPECT_TRUE(deck->HasLandfall());
    EXPECT_EQ(deck->GetAvatarAwardValue(), 12);
    std::vector<CardFileWarning> warnings = loader.GetWarnings();
    // Compares the whole text, so the wording of a warning is part of what is tested.
    auto has = [&](const std::wstring& text) {
        return std::any_of(warnings.begin(), warnings.end(), [&](const CardFileWarning& w) { return w.text == text; });
    };
    EXPECT_TRUE(has(L"Unexplained attributes (attr = 'colour'), in BasicLand in deck 'EDGE'"));
    EXPECT_TRUE(has(L"Unnamed card in deck 'EDGE'"));
    EXPECT_TRUE(has(L"Unexplained tag ('Sideboard') in deck file 'EDGE.xml'"));
}

// A quantity that is not a count of cards is warned about and its card left out; a deck cannot
// grow past its limit however large the quantities.
TEST_F(DeckTest, BadQuantitiesAreWarnedAboutAndBounded)
{
    // The warning is a piece to look for, not the full text, so most cases quote just the start
    // that names the attribute and its value.
    struct Case {
        const char* card;
        int32_t cards; // in the deck after reading
        const wchar_t* warning;
    };
    // The accepted range is 0 to 250, and the whole value must be a number, which rules out "3x"
    // and the empty value. In the last case four cards of 250 copies fill the deck to 1000, so the
    // 7 copies of E no longer fit.
    const Case cases[] = {
        {R"(<Card name="A" quantity="-1"/>)", 0, L"'quantity' is '-1', not a whole number from 0 to 250, in Card in deck 'Q': left out"},
        {R"(<Card name="A" quantity=""/>)", 0, L"'quantity' is '', not a whole number"},
        {R"(<Card name="A" quantity="two"/>)", 0, L"'quantity' is 'two'"},
        {R"(<Card name="A" quantity="2147483647"/>)", 0, L"'quantity' is '2147483647'"},
        {R"(<Card name="A" quantity="3x"/>)", 0, L"'quantity' is '3x'"},
        {R"(<BasicLand name="forest" quantity="-4"/>)", 0, L"'quantity' is '-4'"},
        {R"(<LandConfig minForest="many"/>)", 0, L"'minForest' is 'many'"},
        {R"(<Card name="A" quantity="250"/><Card name="B" quantity="250"/><Card name="C" quantity="250"/>)"
         R"(<Card name="D" quantity="250"/><Card name="E" quantity="7"/>)",
         1000, L"Card 'E' in deck 'Q': a deck holds at most 1000 cards; 7 copies are left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        // Every case uses the name Q. Emptying the table keeps the version rule from having an
        // earlier Q to weigh against the new one.
        decks.Clear();
        loader.ClearWarnings();
        // A bad quantity does not make the reading fail; the deck is still created without the
        // faulty part.
        ASSERT_TRUE(decks.ReadDeckText(std::string("<Deck>") + c.card + "</Deck>", "Q.xml", -1));
        std::shared_ptr<CDeckDefinition> deck = decks.FindDeck(L"Q");
        ASSERT_NE(deck, nullptr);
        EXPECT_EQ(deck->CountMainCards(), c.cards);
        // A refused land quantity or minimum leaves its count at zero instead of storing a
        // negative or partly read number.
        EXPECT_EQ(deck->GetBasicLandCounts(), (std::array<int32_t, 5>{}));
        EXPECT_EQ(deck->GetMinimumLands(), (std::array<int32_t, 5>{}));
        const std::vector<CardFileWarning> warnings = loader.GetWarnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].file, "Q.xml");
        EXPECT_NE(warnings[0].text.find(c.warning), std::wstring::npos) << qv_WStrToStr(warnings[0].text);
    }
}

TEST_F(DeckTest, NonDeckRootIsRefused)
{
    loader.ClearWarnings();
    // A wrong root element makes the reading fail, leaves one warning and adds no deck to the
    // table.
    EXPECT_FALSE(decks.ReadDeckText("<Cards><Card name=\"X\"/></Cards>", "BAD.xml", -1));
    EXPECT_EQ(decks.FindDeck(L"BAD"), nullptr);
    ASSERT_EQ(loader.GetWarningCount(), 1u);
    EXPECT_EQ(loader.GetWarnings()[0].text, L"Non-Deck ('Cards') in Deck file 'BAD.xml'");
    // Text that breaks off inside a tag is refused too. It comes after the count of warnings so
    // that it cannot disturb it.
    EXPECT_FALSE(decks.ReadDeckText("<Deck><Card name=", "BROKEN.xml", -1));
}

TEST_F(DeckTest, NameMarkers)
{
    // Both '@' and '|' end the base name, and '#' marks a foil. Where two markers follow one
    // another the last one counts, so "ALPHA|1@4" gives 4. Variant is 0 both without a marker and
    // for "@0", whereas level tells them apart with -1 and 0. A character that is no digit still
    // goes through the subtraction: 'x' - '0' = 120 - 48 = 72, while the level stays -1.
    struct Case {
        const wchar_t* name;
        const wchar_t* base;
        int32_t variant;
        bool foil;
        int32_t level; // the deck level: the marker's digit, else -1
    } cases[] = {
        {L"ALPHA", L"ALPHA", 0, false, -1},
        {L"ALPHA@3", L"ALPHA", 3, false, 3},
        {L"ALPHA|2", L"ALPHA", 2, false, 2},
        {L"ALPHA|F#", L"ALPHA", -1, true, -1},
        {L"ALPHA#", L"ALPHA", 0, true, -1},
        {L"ALPHA|1@4", L"ALPHA", 4, false, 4},
        {L"ALPHA@", L"ALPHA", 0, false, -1},
        {L"ALPHA@9", L"ALPHA", 9, false, 9},
        {L"ALPHA@0#", L"ALPHA", 0, true, 0},
        {L"ALPHA@x", L"ALPHA", L'x' - L'0', false, -1},
    };
    for (const Case& c : cases) {
        CardNameMarkers markers = ParseCardNameMarkers(c.name);
        EXPECT_EQ(markers.baseName, c.base) << qv_WStrToStr(c.name);
        EXPECT_EQ(markers.variant, c.variant) << qv_WStrToStr(c.name);
        EXPECT_EQ(markers.foil, c.foil) << qv_WStrToStr(c.name);
        EXPECT_EQ(markers.level, c.level) << qv_WStrToStr(c.name);
    }
}

TEST_F(DeckTest, DuplicateNamesFollowTheVersionRule)
{
    // The three spellings of the file name, DUP, Dup and dup, all mean the same deck.
    ASSERT_TRUE(decks.ReadDeckText(R"(<Deck version="2" content_pack="9"><Card name="A"/></Deck>)", "DUP.xml", -1));
    decks.ReadDeckText(R"(<Deck version="1"><Card name="A"/><Card name="B"/></Deck>)", "Dup.xml", -1);
    EXPECT_EQ(decks.FindDeck(L"DUP")->CountMainCards(), 1) << "a lower version is discarded";
    // A tie goes to the deck read later, so the 3 copies of C replace the single A. The content
    // pack is carried over from the replaced deck: 9 stays and the new 3 is ignored.
    decks.ReadDeckText(R"(<Deck version="2" content_pack="3"><Card name="C" quantity="3"/></Deck>)", "dup.xml", 0);
    std::shared_ptr<CDeckDefinition> deck = decks.FindDeck(L"DUP");
    EXPECT_EQ(deck->CountMainCards(), 3) << "an equal version read later wins";
    EXPECT_EQ(deck->GetContentPack(), 9) << "and keeps the first one's content pack";
    // A greater version replaces the deck whatever was there before.
    decks.ReadDeckText(R"(<Deck version="5"><Card name="D"/></Deck>)", "DUP.xml", -1);
    EXPECT_EQ(decks.FindDeck(L"DUP")->GetVersion(), 5);
}

TEST_F(DeckTest, UnlocksMergeByContentPack)
{
    // The uid is what ties unlocks to a deck: both unlock texts name 900, not the deck's name.
    decks.ReadDeckText(R"(<Deck uid="900"><Card name="A"/></Deck>)", "UNLOCKED.xml", -1);
    decks.ReadUnlockText(R"(<unlocks uid="1" deck_uid="900" content_pack="0">
        <Card name="EXTRA" deckOrderId="4" unlockOrderId="2"/><Card name="MORE" deckOrderId="5"/></unlocks>)",
                         "U1.xml");
    // Deck and content pack can also be given as child elements instead of attributes. The unknown
    // attribute and the unknown tag do not stop the card from being read.
    decks.ReadUnlockText(R"(<unlocks uid="2"><DECKUID id="900"/><CONTENTID id="7"/>
        <Card name="PACKED" deckOrderId="6" bogus="1"/><Other/></unlocks>)",
                         "U2.xml");
    decks.MergeUnlocks();
    std::shared_ptr<CDeckDefinition> deck = decks.FindDeck(L"UNLOCKED");
    // The cards of content pack 0 become unlockable, while the card of pack 7 is put with the
    // unavailable ones.
    ASSERT_EQ(deck->GetUnlockableCards().size(), 2u);
    EXPECT_EQ(deck->GetUnlockableCards()[0].name, L"EXTRA");
    EXPECT_EQ(deck->GetUnlockableCards()[0].unlockOrder, 2);
    ASSERT_EQ(deck->GetUnavailableCards().size(), 1u);
    EXPECT_EQ(deck->GetUnavailableCards()[0].contentPack, 7);
    std::wstring name;
    // The search by id reaches unavailable cards as well, since 6 belongs to PACKED. An id that no
    // card has gives false.
    EXPECT_TRUE(deck->GetCardName(6, name));
    EXPECT_EQ(name, L"PACKED");
    EXPECT_FALSE(deck->GetCardName(99, name));
}

TEST_F(DeckTest, UnlockDataSetJoinsTheDecksDataSet)
{
    const std::string path = ::testing::TempDir() + "cast2_unlock_sets.xml";
    {
        // The inner block closes the stream, so the text is on disk before the file is read.
        std::ofstream file(path);
        file << R"(<DataSets>
            <DATASET_DEFINITION name="DECKSET" version="1"><CARDS filename="PLAINS"/><CARDS filename="HELD"/></DATASET_DEFINITION>
            <DATASET_DEFINITION name="UNLOCKSET" version="1"><CARDS filename="HELD"/><CARDS filename="NEWCARD"/></DATASET_DEFINITION>
            </DataSets>)";
    }
    sets.ReadDataSetsFile(path, "cast2_unlock_sets.xml");
    // The sets are in memory by now, so the file can go before the checks, which may end the test
    // early.
    std::remove(path.c_str());
    CDataSet* deckSet = sets.FindDataSet(L"DECKSET");
    ASSERT_NE(deckSet, nullptr);
    ASSERT_EQ(deckSet->GetEntries().size(), 2u);

    // Both decks use DECKSET, so a change to that set through one of them would show in the other.
    decks.ReadDeckText(R"(<Deck uid="901"><Dataset name="DECKSET"/><Card name="A"/></Deck>)", "WITHSET.xml", -1);
    decks.ReadDeckText(R"(<Deck uid="902"><Dataset name="DECKSET"/><Card name="A"/></Deck>)", "OTHERSET.xml", -1);
    ASSERT_EQ(decks.FindDeck(L"WITHSET")->GetDataSetName(), L"DECKSET");
    decks.ReadUnlockText(R"(<unlocks uid="11" deck_uid="901" content_pack="0"><Dataset name="UNLOCKSET"/>
        <Card name="NEWCARD" deckOrderId="3"/></unlocks>)",
                         "U11.xml");
    // An unlock whose data set is unknown changes nothing.
    decks.ReadUnlockText(R"(<unlocks uid="12" deck_uid="902" content_pack="0"><Dataset name="NO_SUCH_SET"/>
        <Card name="X" deckOrderId="3"/></unlocks>)",
                         "U12.xml");
    decks.MergeUnlocks();

    // HELD is in both sets and is not added twice: PLAINS and HELD, plus NEWCARD, make 3. The
    // pointer was fetched before the merge and still shows the result, because the set is changed
    // in place.
    ASSERT_EQ(deckSet->GetEntries().size(), 3u) << "only the entry the deck's set lacked is added";
    EXPECT_EQ(deckSet->GetEntries()[2].fileName, "NEWCARD.xml");
    // The unknown data set does not cost the deck its unlock: card X is still added.
    EXPECT_EQ(decks.FindDeck(L"OTHERSET")->GetUnlockableCards().size(), 1u);
}

TEST_F(DeckTest, LandCountsFromColourWeightsAndFlags)
{
    struct Case {
        const char* text;
        int32_t deckSize;
        // Lands fill the deck up to its size: 60 - 25 = 35, or 40 - 25 = 15. Without a colour flag
        // they go to the first slot. With blue and green, 35 is shared as 18 and 17, the odd one
        // going to the earlier colour.
        std::array<int32_t, 5> expected;
    } cases[] = {
        // Cards the loader does not know add no colour: the colour flags decide.
        {R"(<Deck is_red="true"><Card name="UNKNOWN_X" quantity="25"/></Deck>)", 60, {0, 0, 0, 35, 0}},
        {R"(<Deck><Card name="UNKNOWN_X" quantity="25"/></Deck>)", 60, {35, 0, 0, 0, 0}},
        {R"(<Deck><Card name="UNKNOWN_X" quantity="25"/></Deck>)", 40, {15, 0, 0, 0, 0}},
        {R"(<Deck is_blue="true" is_green="true"><Card name="UNKNOWN_X" quantity="25"/></Deck>)", 60, {0, 18, 0, 0, 17}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new file name per case gives every case a deck of its own, LANDS0, LANDS1 and so on,
        // with no need to clear the table.
        std::string file = "LANDS" + std::to_string(n++) + ".xml";
        ASSERT_TRUE(decks.ReadDeckText(c.text, file, -1));
        std::array<int32_t, 5> counts = {};
        decks.FindDeck(qv_StrToWStr(file.substr(0, file.find('.'))))->ComputeLandCounts(nullptr, counts, c.deckSize);
        EXPECT_EQ(counts, c.expected) << c.text << " size " << c.deckSize;
    }
}

TEST_F(DeckTest, CardIdsByRarity)
{
    ASSERT_TRUE(decks.ReadDeckText(R"(<Deck><Card name="FOREST" deckOrderId="3"/><Card name="NOPE" deckOrderId="4"/></Deck>)",
                                   "RARITY.xml", -1));
    std::array<std::vector<int32_t>, 4> lists;
    decks.FindDeck(L"RARITY")->GetCardIdsByRarity(lists);
    // The rarity is taken from the loaded card and not written down here, so the checks below
    // follow the card data if it changes.
    const int32_t rarity = loader.GetCard(L"FOREST", CARD_LOAD_FULL)->GetRarity();
    size_t total = 0;
    for (const auto& list : lists) total += list.size();
    // A rarity of 3 or above 4 is put in no list. Otherwise FOREST gives one id, and NOPE adds
    // none.
    EXPECT_EQ(total, (rarity == 3 || rarity > 4) ? 0u : 1u) << "the unknown card is passed over";
    if (rarity >= 0 && rarity <= 2) {
        // The lists hold deckOrderIds, hence 3, and rarities 0 to 2 are used directly as the list
        // index.
        EXPECT_EQ(lists[static_cast<size_t>(rarity)], std::vector<int32_t>{3});
    }
}

} // namespace
