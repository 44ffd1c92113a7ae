// Automatic building over fixture cards: lands only for red and for colourless cards, a whole
// build of a three-colour pool into a 40-card two-colour deck that keeps the player's cards, and
// the same deck again from the same random state.
#include "game/decks/DeckBuilder.h"

#include "game/player/UserOptions.h"
#include "rules/cards/Deck.h"

#include "rules/cards/CardDataRoot.h"
#include "rules/cards/CardSpec.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace {

// Runs the automatic deck builder over small pools of made-up cards and checks the decks that come
// out. Each test fills main with cards already placed and candidates with cards on offer, sets the
// analyser's random state and calls Build, which changes the pool in place and returns its score.
// The checks then read the same pool: size, land counts by colour, kept cards and mana symbols.
// Setting the random state before a build is what makes its result repeatable.
class DeckBuilderTest : public VOR::test::CardDataRoot {
protected:
    void SetUp() override
    {
        CardDataRoot::SetUp();
        Card("BEAR_G", "Creature", "{1}{G}", "3");
        Card("BEAR_R", "Creature", "{1}{R}", "3");
        Card("OGRE_R", "Creature", "{3}{R}", "4");
        Card("BLUE_SPELL", "Sorcery", "{U}", "1");
        Card("GIANT", "Creature", "{3}", "5");
        Card("WHITE_KNIGHT", "Creature", "{1}{W}{W}", "4");
        Card("BLACK_RAT", "Creature", "{B}", "2");
    }
    void Card(const std::string& file, const std::string& type, const std::string& cost, const std::string& score)
    {
        VOR::test::WriteFile(root / "CARDS" / (file + ".xml"), "<Card_V2><FILENAME text=\"" + file + "\"/><TITLE/><TYPE metaname=\"" + type + "\"/><CASTING_COST cost=\"" + cost +
                                                                   "\"/><SEALED_HEURISTICS score_modifier=\"" + score + "\"/></Card_V2>\n");
    }
    // The card is loaded once and the entry copied n times. A failed ASSERT leaves only this
    // helper, so the test itself runs on with the cards missing.
    void Add(std::vector<DeckPoolEntry>& list, const wchar_t* name, int n, uint8_t kept = 0)
    {
        DeckPoolEntry e;
        e.card = loader.GetCard(name, VOR::CARD_LOAD_FULL);
        ASSERT_NE(e.card, nullptr);
        e.kept = kept;
        for (int i = 0; i < n; ++i) list.push_back(e);
    }
    int Count(const std::vector<DeckPoolEntry>& list, const wchar_t* name)
    {
        VOR::CardSpecPtr spec = loader.GetCard(name, VOR::CARD_LOAD_FULL);
        // Cards are matched by pointer, not by name, which relies on the loader giving the same
        // spec again for the same name.
        return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const DeckPoolEntry& e) { return e.card == spec; }));
    }
    int Lands(const DeckBuildPool& pool)
    {
        int n = 0;
        for (int c : pool.landCounts) n += c;
        return n;
    }
    DeckColourAnalyser analyser;
};

TEST_F(DeckBuilderTest, LandsOnlyFillTheDeckTo40)
{
    // 23 placed cards leave room for exactly 17 lands. Index 3 is red and index 0 is white, where
    // the lands of a colourless deck go.
    struct Case {
        const wchar_t* card;
        size_t colour;
    } cases[] = {{L"BEAR_R", 3}, {L"GIANT", 0}};
    for (const Case& c : cases) {
        DeckBuildPool pool;
        // The cards are marked as kept and there are no candidates, so lands are the one thing
        // left to add.
        Add(pool.main, c.card, 23, 1);
        analyser.randomState = 1;
        DeckBuilder::Build(analyser, pool, true);
        EXPECT_EQ(static_cast<int>(pool.main.size()) + Lands(pool), 40);
        EXPECT_EQ(pool.landCounts[c.colour], 17) << "every land of the card's colour (Plains for colourless)";
        EXPECT_EQ(pool.main.size(), 23u);
    }
}

TEST_F(DeckBuilderTest, APoolBecomesAPlayableTwoColourDeck)
{
    DeckBuildPool pool;
    // Two red bears are the player's own. With the 34 candidates below the pool holds 36 cards, so
    // the builder has a real choice to make.
    Add(pool.main, L"BEAR_R", 2, 1);
    Add(pool.candidates, L"BEAR_R", 8);
    Add(pool.candidates, L"OGRE_R", 6);
    Add(pool.candidates, L"BEAR_G", 10);
    Add(pool.candidates, L"BLUE_SPELL", 6);
    Add(pool.candidates, L"GIANT", 4);
    // The copy must be taken before the first build, which moves cards and sets land counts in the
    // pool itself.
    DeckBuildPool again = pool;
    analyser.randomState = 1;
    const float score = DeckBuilder::Build(analyser, pool, false);
    const int size = static_cast<int>(pool.main.size()) + Lands(pool);
    EXPECT_GE(size, 40);
    EXPECT_LE(size, 42);
    // The weakest colour is pruned: no lands of it, so its cards are worth nothing.
    EXPECT_EQ(pool.excludedColours[1], 1);
    // Index 1 is blue, whose six cards score 1 each against 3 or more for the red and green ones.
    EXPECT_EQ(pool.landCounts[1], 0);
    int colours = 0;
    for (int c : pool.landCounts) colours += c > 0;
    EXPECT_EQ(colours, 2);
    EXPECT_GE(Count(pool.main, L"BEAR_G") + Count(pool.main, L"OGRE_R"), 8);
    EXPECT_GE(Count(pool.main, L"BEAR_R"), 2) << "the player's cards stay";
    // Cards the builder adds carry kept = 0, so the sum is exactly the two the player placed.
    int kept = 0;
    for (const DeckPoolEntry& e : pool.main) kept += e.kept;
    EXPECT_EQ(kept, 2);
    EXPECT_GT(DeckColourAnalyser::Strength(pool), 0.5f);
    // The state is set again so that the second build starts from the same point, whatever the
    // first did to it.
    analyser.randomState = 1;
    // Exact equality is right here: the same pool and the same state go through the same float
    // operations.
    EXPECT_EQ(DeckBuilder::Build(analyser, again, false), score) << "the same pool and state give the same deck";
    EXPECT_EQ(again.landCounts, pool.landCounts);
    EXPECT_EQ(again.main.size(), pool.main.size());
}

// Pools over every colour: the built deck's spells come from the colours the pruning keeps (at
// most two; a pruned colour's spells leave with its lands and are not added back), its lands are
// of exactly those colours and follow the coloured mana its spells ask for, colour by colour,
// within two lands of their share (the climb's score chooses the split).
TEST_F(DeckBuilderTest, TheLandsFollowTheSpellsOfTheColoursKept)
{
    struct Pool {
        const char* what;
        std::vector<std::pair<const wchar_t*, int>> cards;
    };
    const Pool pools[] = {
        {"five colours, green the deepest",
         {{L"BEAR_G", 13}, {L"BEAR_R", 5}, {L"OGRE_R", 3}, {L"BLUE_SPELL", 5}, {L"WHITE_KNIGHT", 5}, {L"BLACK_RAT", 5}, {L"GIANT", 2}}},
        {"red and white even, the rest thin", {{L"BEAR_R", 8}, {L"OGRE_R", 4}, {L"WHITE_KNIGHT", 10}, {L"BEAR_G", 3}, {L"BLACK_RAT", 3}, {L"BLUE_SPELL", 3}}},
        {"black deep, blue and green beside it", {{L"BLACK_RAT", 14}, {L"BLUE_SPELL", 6}, {L"BEAR_G", 7}, {L"WHITE_KNIGHT", 4}, {L"GIANT", 3}}},
    };
    for (const Pool& p : pools) {
        SCOPED_TRACE(p.what);
        DeckBuildPool pool;
        // Everything starts as a candidate and nothing is kept, so the builder alone decides which
        // colours survive.
        for (const auto& [name, n] : p.cards) Add(pool.candidates, name, n);
        analyser.randomState = 7;
        DeckBuilder::Build(analyser, pool, false);
        const int size = static_cast<int>(pool.main.size()) + Lands(pool);
        EXPECT_GE(size, 40);
        EXPECT_LE(size, 42);
        std::array<int, 5> symbols = {};
        uint32_t spellColours = 0;
        for (const DeckPoolEntry& e : pool.main) {
            spellColours |= DeckCardColourMask(*e.card);
            // Add does not fill in an entry's cost, so the symbols read here were put there by
            // Build. A WHITE_KNIGHT counts two white symbols, a GIANT none.
            for (size_t c = 0; c < 5; ++c) symbols[c] += e.cost.symbols[c];
        }
        int colours = 0, asked = 0;
        for (size_t c = 0; c < 5; ++c) {
            // Colour c sits at bit c + 1 of the mask, so red, index 3, is bit 4.
            colours += (spellColours >> (c + 1) & 1u) != 0;
            asked += symbols[c];
        }
        EXPECT_LE(colours, 2) << "the spells of the colours kept";
        // Guards the division below: a deck of colourless cards alone would ask for no symbols.
        ASSERT_GT(asked, 0);
        for (size_t c = 0; c < 5; ++c) {
            const bool spells = (spellColours >> (c + 1) & 1u) != 0;
            EXPECT_EQ(pool.landCounts[c] > 0, spells) << "lands of colour " << c << " exactly where its spells are";
            const double share = static_cast<double>(Lands(pool)) * symbols[c] / asked;
            // With 17 lands and 12 red and 8 green symbols, the shares are 10.2 and 6.8. Red may
            // then have 9 to 12 lands and green 5 to 8.
            EXPECT_NEAR(pool.landCounts[c], share, 2.1) << "colour " << c;
        }
    }
}

// A climbed deck has no better change: a further step finds none and leaves every list and land
// count as it was (a deck over 40 cards stays over 40; the trial changes are all taken back).
TEST_F(DeckBuilderTest, ADeckWithoutABetterChangeStaysAsItIs)
{
    // A multiset ignores the order of a list but keeps the number of copies, so a card taken out
    // and put back at another place still compares equal.
    const auto names = [&](const std::vector<DeckPoolEntry>& list) {
        std::multiset<std::wstring> out;
        for (const DeckPoolEntry& e : list) out.insert(e.card->GetFileName());
        return out;
    };
    struct Case {
        const char* what;
        bool landsOnly;
        // The expected total, lands included. With 24 cards placed, 42 means 18 lands.
        int size;
    } cases[] = {{"a whole build", false, 40}, {"lands only, 24 cards placed", true, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeckBuildPool pool;
        Add(pool.main, L"BEAR_R", 2, 1);
        // In the whole build n is 0 and nothing is added; the lands-only case gets 2 + 22 = 24
        // placed cards.
        Add(pool.main, L"GIANT", c.landsOnly ? 22 : 0, 1);
        Add(pool.candidates, L"BEAR_R", 8);
        Add(pool.candidates, L"OGRE_R", 6);
        Add(pool.candidates, L"BEAR_G", 10);
        Add(pool.candidates, L"GIANT", 5);
        analyser.randomState = 1;
        const float score = DeckBuilder::Build(analyser, pool, c.landsOnly);
        const int size = static_cast<int>(pool.main.size()) + Lands(pool);
        EXPECT_EQ(size, c.size);
        // Taken after Build and before Improve, so the comparison shows what the extra step alone
        // did.
        const auto main = names(pool.main), candidates = names(pool.candidates);
        const auto lands = pool.landCounts;
        EXPECT_FALSE(DeckBuilder::Improve(analyser, pool, c.landsOnly));
        EXPECT_EQ(names(pool.main), main);
        EXPECT_EQ(names(pool.candidates), candidates);
        EXPECT_EQ(pool.landCounts, lands);
        EXPECT_EQ(static_cast<int>(pool.main.size()) + Lands(pool), size);
        // Scoring the pool afresh must give the very number Build returned, so that number belongs
        // to the final deck and not to a trial change.
        EXPECT_EQ(analyser.Score(pool), score);
    }
}

} // namespace

namespace {

TEST(SealedSlots, StatusAndPlayableDecks)
{
    // The deck table is a single shared object, so decks left by another test are dropped first.
    VOR::CDeckTable::Instance().Clear();
    UserOptions o(nullptr);
    EXPECT_EQ(DeckBuilder::SealedDeckStatus(o, 40), 2);
    // Asking for the status creates the slot's record, which the FindDeck below depends on.
    EXPECT_EQ(DeckBuilder::SealedDeckStatus(o, 3), 0) << "unlocked on the way: a new pool";
    DeckRecord* r = o.FindDeck(3);
    ASSERT_NE(r, nullptr);
    r->sideboard.assign(14, {1, 0}); // one booster opened
    EXPECT_EQ(DeckBuilder::SealedDeckStatus(o, 3), 1);
    EXPECT_FALSE(DeckBuilder::IsSealedDeckPlayable(o, 3));
    // 23 cards and 16 lands make 39, one short. The 17th land below reaches 40, and the same slot
    // becomes playable.
    r->main.assign(23, {1, 0});
    r->SetLandCounts({0, 0, 0, 16, 0}, true);
    EXPECT_FALSE(DeckBuilder::IsSealedDeckPlayable(o, 3)) << "39 cards";
    r->SetLandCounts({0, 0, 0, 17, 0}, true);
    EXPECT_TRUE(DeckBuilder::IsSealedDeckPlayable(o, 3));
    EXPECT_TRUE(DeckBuilder::HasValidSealedDeck(o));
    r->SetLandCounts({0, 0, 0, 0, 0}, true);
    // 45 cards are enough in number, so the refusal comes from the missing lands alone.
    r->main.assign(45, {1, 0});
    EXPECT_FALSE(DeckBuilder::IsSealedDeckPlayable(o, 3)) << "no lands";
}

} // namespace
