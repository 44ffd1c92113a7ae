// Deck analysis over fixture cards: strength, score, land checks, cast probabilities, card
// values, recommended colours, and the cached score against the uncached reference.
#include "game/decks/DeckAnalysis.h"

#include "rules/cards/CardDataRoot.h"
#include "rules/cards/CardSpec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

// Writes a handful of card files to disk, loads them and puts them into deck pools whose analysis
// can be worked out by hand. SetUp writes the cards, Entry and Add turn names into loaded pool
// entries, and TwoColours gives a balanced deck that tests use as it is or vary. Expected results
// are fixed numbers or come by a second route, such as summing cast probabilities or scoring
// without the cache. Pools are filled first and then prepared or scored.
class DeckAnalysisTest : public VOR::test::CardDataRoot {
protected:
    void SetUp() override
    {
        CardDataRoot::SetUp();
        Card("BEAR_G", "Creature", "{1}{G}", "<SEALED_HEURISTICS score_modifier=\"3\"/>");
        Card("BEAR_R", "Creature", "{1}{R}", "<SEALED_HEURISTICS score_modifier=\"3\"/>");
        Card("BLUE_SPELL", "Sorcery", "{U}", "<SEALED_HEURISTICS score_modifier=\"2\"/>");
        Card("GREEN_SPELL", "Sorcery", "{G}", "<SEALED_HEURISTICS score_modifier=\"2\"/>");
        Card("SHOCK", "Instant", "{1}{R}", "<SEALED_HEURISTICS score_modifier=\"4\" is_removal=\"1\"/>");
        Card("GIANT", "Creature", "{3}", "<SEALED_HEURISTICS score_modifier=\"5\"/>");
        Card("HILL", "Land", "", "<SEALED_HEURISTICS score_modifier=\"9\"/>");
        Card("PACK_BEAR", "Creature", "{1}{G}",
             "<SEALED_HEURISTICS score_modifier=\"2\"/><SEALED_SYNERGY_BONUS score_bonus=\"4\" density_cap=\"0.25\"/>");
    }
    void Card(const std::string& file, const std::string& type, const std::string& cost, const std::string& extra)
    {
        // An empty cost leaves out the CASTING_COST element altogether, as for HILL. The extra
        // text goes in unescaped, so PACK_BEAR can carry two elements.
        VOR::test::WriteFile(root / "CARDS" / (file + ".xml"), "<Card_V2><FILENAME text=\"" + file + "\"/><TITLE/><TYPE metaname=\"" + type + "\"/>" +
                                                                   (cost.empty() ? "" : "<CASTING_COST cost=\"" + cost + "\"/>") + extra + "</Card_V2>\n");
    }
    DeckPoolEntry Entry(const wchar_t* name)
    {
        DeckPoolEntry e;
        e.card = loader.GetCard(name, VOR::CARD_LOAD_FULL);
        // EXPECT, because the ASSERT macros need a function returning void. A failed load is
        // reported here and the entry is still returned.
        EXPECT_NE(e.card, nullptr);
        return e;
    }
    void Add(std::vector<DeckPoolEntry>& list, const wchar_t* name, int n)
    {
        for (int i = 0; i < n; ++i) list.push_back(Entry(name));
    }
    // 17 lands, 15 creatures, 8 other spells: a forty-card red and green deck.
    DeckBuildPool TwoColours(int blue = 0)
    {
        // Blue cards replace shocks one for one, so the spells stay at 8 + 7 + 8 = 23 and the deck
        // at 40. The order matters: green bears take places 0 to 7, red bears 8 to 14, and the
        // first shock is at 15.
        DeckBuildPool pool;
        Add(pool.main, L"BEAR_G", 8);
        Add(pool.main, L"BEAR_R", 7);
        Add(pool.main, L"SHOCK", 8 - blue);
        Add(pool.main, L"BLUE_SPELL", blue);
        pool.landCounts = {0, 0, 0, 8, 9};
        return pool;
    }
    DeckColourAnalyser analyser;
};

TEST_F(DeckAnalysisTest, StrengthScoreAndLandCodes)
{
    DeckBuildPool empty;
    EXPECT_EQ(DeckColourAnalyser::Strength(empty), 0.0f);
    // -(0.42500001192092896 - 0)^2 x 10000 in double, stored as the float next to -1806.25.
    EXPECT_FLOAT_EQ(analyser.Score(empty), -1806.25f);
    EXPECT_EQ(DeckColourAnalyser::ValidateLand(empty), 1);

    DeckBuildPool two = TwoColours();
    EXPECT_EQ(DeckColourAnalyser::Strength(two), 1.0f);
    DeckBuildPool three = TwoColours(3);
    EXPECT_EQ(DeckColourAnalyser::Strength(three), 9.0f / 12.0f) << "a third colour of 3 cards";
    EXPECT_EQ(DeckColourAnalyser::ValidateLand(three), 4) << "no island for the blue card";
    EXPECT_EQ(DeckColourAnalyser::ValidateLand(two), 0);

    // The first four rows pin the edges of the land share: 0.333 passes and 0.3329 gives 2, 0.666
    // passes and 0.667 gives 3. One land in two cards is a share of 0.5 and still gives 2, so the
    // share alone does not decide the code.
    struct Case {
        int lands, main, code;
    } cases[] = {{333, 667, 0}, {3329, 6671, 2}, {667, 333, 3}, {666, 334, 0}, {1, 1, 2}};
    for (const Case& c : cases) {
        DeckBuildPool pool;
        // GIANT asks for no coloured mana, so code 4 for a missing basic land does not come into
        // these cases.
        Add(pool.main, L"GIANT", c.main);
        pool.landCounts = {c.lands, 0, 0, 0, 0};
        EXPECT_EQ(DeckColourAnalyser::ValidateLand(pool), c.code) << c.lands << "/" << c.main;
    }
}

TEST_F(DeckAnalysisTest, CastProbabilitiesAndCardValues)
{
    EXPECT_EQ(DeckColourAnalyser::AtLeast(7, 10, 40, 0), 1.0f);
    // Exactly 2 of 17 lands in 7 cards from 40: C(23,5) x C(17,2) / C(40,7), about 0.245.
    EXPECT_FLOAT_EQ(DeckColourAnalyser::Hyp(40, 17, 7, 2), 33649.0f * 136.0f / 18643560.0f);
    EXPECT_EQ(DeckColourAnalyser::Binomial(5, 7), 0.0f);
    EXPECT_FLOAT_EQ(DeckColourAnalyser::Binomial(40, 7), 18643560.0f);

    DeckBuildPool few;
    Add(few.main, L"GIANT", 38);
    // Two lands can never pay a cost of three, so the chance must stay 0 even with all 40 cards
    // drawn.
    few.landCounts = {2, 0, 0, 0, 0};
    DeckColourAnalyser::Prepare(few);
    const DeckBuildCost three = DeckCardBuildCost(*few.main[0].card);
    for (int draws = 0; draws <= 40; ++draws) EXPECT_EQ(DeckColourAnalyser::CastProbability(few, three, draws), 0.0f) << draws;
    EXPECT_EQ(analyser.CardValue(few.main[0], few), 0.0f);

    DeckBuildPool pool = TwoColours();
    DeckColourAnalyser::Prepare(pool);
    // Place 15 is the first shock, after the 8 green and 7 red bears.
    const DeckPoolEntry& shock = pool.main[15];
    const DeckBuildCost cost = DeckCardBuildCost(*shock.card);
    float sum = 0.0f;
    // Ten turns are summed, with t + 5 cards drawn: 11 at turn 6, 20 at turn 15. The divisor stays
    // 15, so the turns before 6 count as zero. The comparison is exact, so the order of the float
    // operations matters.
    for (int t = 6; t <= 15; ++t) sum += DeckColourAnalyser::CastProbability(pool, cost, t + 5);
    EXPECT_EQ(analyser.CardValue(shock, pool), 4.0f * (sum / 15.0f)) << "removal counts from turn 6, over 15";
    EXPECT_GT(DeckColourAnalyser::CastProbability(pool, cost, 11), 0.5f);

    // A land is worth 1 whatever its score; a synergy bonus adds up to its density cap.
    DeckBuildPool lands = TwoColours();
    // The two extra cards land at places 23 and 24, behind the 23 spells.
    lands.main.push_back(Entry(L"HILL"));
    lands.main.push_back(Entry(L"PACK_BEAR"));
    DeckColourAnalyser::Prepare(lands);
    DeckPoolEntry hill = lands.main[23];
    const float landValue = analyser.CardValue(hill, lands);
    EXPECT_GT(landValue, 0.0f);
    // Sixteen turns of at most 1 each, divided by 15, bound the value at about 1.067.
    EXPECT_LE(landValue, 16.0f / 15.0f) << "turns 0 to 15 over a horizon of 15";
    DeckColourAnalyser::Prepare(lands);
    const float pack = analyser.CardValue(lands.main[24], lands);
    DeckColourAnalyser::Prepare(lands);
    const float bear = analyser.CardValue(lands.main[0], lands);
    // Both bears cost {1}{G}, so dividing the plain one by its score of 3 leaves the shared
    // castability. PACK_BEAR is then worth 2 + 4 = 6 times that, twice the plain bear.
    EXPECT_FLOAT_EQ(pack, bear / 3.0f * (2.0f + 4.0f)) << "every card matches: the capped fraction gives the whole bonus";
}

TEST_F(DeckAnalysisTest, RecommendedColoursKeepTheEarlierOnTies)
{
    struct Case {
        std::vector<const wchar_t*> cards;
        std::array<bool, 5> expected;
    } cases[] = {
        {{L"BEAR_R"}, {true, false, false, true, false}},
        {{L"BLUE_SPELL", L"GREEN_SPELL"}, {false, true, false, false, true}},
        {{}, {true, false, false, false, false}},
        {{L"BEAR_R", L"BEAR_G", L"BEAR_G"}, {false, false, false, true, true}},
    };
    // With one red card the other four colours tie at nothing, and white, the earliest, takes the
    // second place. An empty pool gives white alone.
    for (const Case& c : cases) {
        DeckBuildPool pool;
        for (const wchar_t* name : c.cards) pool.candidates.push_back(Entry(name));
        EXPECT_EQ(DeckColourAnalyser::RecommendedColours(pool), c.expected) << c.cards.size();
    }
}

TEST_F(DeckAnalysisTest, CachedScoreMatchesTheReferenceBitForBit)
{
    std::vector<DeckBuildPool> pools = {TwoColours(), TwoColours(3), DeckBuildPool{}};
    // 26 cards and 15 lands that bring a land card, a synergy bonus, a colourless card and a
    // splash of blue into one pool.
    DeckBuildPool mixed = TwoColours(1);
    mixed.main.push_back(Entry(L"HILL"));
    mixed.main.push_back(Entry(L"PACK_BEAR"));
    mixed.main.push_back(Entry(L"GIANT"));
    mixed.landCounts = {1, 1, 0, 7, 6};
    pools.push_back(mixed);
    DeckBuildPool thin = TwoColours();
    thin.landCounts = {0, 0, 0, 2, 1};
    pools.push_back(thin);
    for (size_t i = 0; i < pools.size(); ++i) {
        // Each path gets its own copy, because scoring writes the card values into the pool's
        // entries.
        DeckBuildPool a = pools[i];
        DeckBuildPool b = pools[i];
        const float cached = analyser.Score(a);
        const float reference = analyser.ScoreUncached(b);
        // Comparing the bits is stricter than comparing floats: 0.0 and -0.0 would be equal as
        // floats but differ here.
        EXPECT_EQ(std::bit_cast<uint32_t>(cached), std::bit_cast<uint32_t>(reference)) << "pool " << i;
        for (size_t k = 0; k < a.main.size(); ++k) EXPECT_EQ(a.main[k].value, b.main[k].value) << i << "/" << k;
    }
}

} // namespace
