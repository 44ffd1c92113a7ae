// "Build for me" over our own card data: sealed slots of several seeds open the shipped pool's six
// boosters, and automatic building makes each into a deck of 40 to 42 cards whose spells keep to
// at most two colours, the strongest the pool holds, and whose basic lands are of exactly those
// colours in proportion to the coloured mana the spells ask for.
#include "game/decks/DeckBuilder.h"

#include "game/player/DeckRecord.h"
#include "game/player/UserOptions.h"

#include "rules/cards/CardSpec.h"
#include "rules/duel/HeadlessGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <numeric>
#include <string>

namespace {

class SealedPoolBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        game = new VOR::CHeadlessGame;
        std::string error;
        loaded = game->LoadData((std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string(), error);
        if (!loaded) ADD_FAILURE() << error;
    }
    static void TearDownTestSuite()
    {
        delete game;
        game = nullptr;
    }
    // The opened pool of a sealed slot of that seed, with nothing placed by hand.
    static DeckBuildPool OpenedPool(uint32_t seed)
    {
        UserOptions options(nullptr);
        options.SetU32(OptionsAt::SEEDS, seed);
        EXPECT_TRUE(options.UnlockSealedDeck(0));
        DeckRecord* record = options.FindDeck(0);
        if (!record) return {};
        for (int32_t b = 0; b < DECK_BOOSTERS && record->BoostersLeft() > 0; ++b) options.OpenNextBooster(0);
        EXPECT_EQ(record->SideboardSize(), 6 * DECK_BOOSTER_CARDS) << "six boosters of fourteen";
        return DeckBuilder::PoolFromSealedRecord(*record);
    }
    static bool Has(uint32_t mask, size_t colour) { return (mask >> (colour + 1) & 1u) != 0; }

    static VOR::CHeadlessGame* game;
    static bool loaded;
};
VOR::CHeadlessGame* SealedPoolBuild::game = nullptr;
bool SealedPoolBuild::loaded = false;

TEST_F(SealedPoolBuild, TheDeckKeepsToTheStrongestColoursWithLandsInProportion)
{
    ASSERT_TRUE(loaded);
    ASSERT_NE(DeckRecord::FindSealedPoolDefinition(), nullptr) << "the sealed pool ships";
    const uint32_t seeds[] = {3, 71, 404, 9090, 123457, 2718281};
    for (const uint32_t seed : seeds) {
        SCOPED_TRACE("pool seed " + std::to_string(seed));
        DeckBuildPool pool = OpenedPool(seed);
        ASSERT_EQ(pool.candidates.size(), 84u);
        // The pool's colours by the weight the deck editor recommends them by.
        DeckColourAnalyser::PrepareCosts(pool);
        std::array<float, 5> weight = {};
        for (size_t c = 0; c < 5; ++c) weight[c] = DeckColourAnalyser::ColourWeight(pool, static_cast<int32_t>(c + 1));
        std::array<size_t, 5> order = {0, 1, 2, 3, 4};
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weight[a] > weight[b]; });

        DeckColourAnalyser analyser;
        DeckBuilder::Build(analyser, pool, false);
        const int32_t lands = std::accumulate(pool.landCounts.begin(), pool.landCounts.end(), 0);
        const int32_t size = static_cast<int32_t>(pool.main.size()) + lands;
        EXPECT_GE(size, 40);
        EXPECT_LE(size, 42);

        uint32_t spellColours = 0;
        std::array<int32_t, 5> symbols = {};
        int32_t landCards = 0;
        for (const DeckPoolEntry& e : pool.main) {
            if (DeckCardIsLand(*e.card)) {
                ++landCards;
                continue;
            }
            spellColours |= DeckCardColourMask(*e.card);
            for (size_t c = 0; c < 5; ++c) symbols[c] += e.cost.symbols[c];
        }
        const int32_t asked = std::accumulate(symbols.begin(), symbols.end(), 0);
        ASSERT_GT(asked, 0);
        int32_t colours = 0;
        for (size_t c = 0; c < 5; ++c) colours += Has(spellColours, c);
        EXPECT_GE(colours, 1);
        EXPECT_LE(colours, 2) << "the spells of the colours the pruning keeps";
        EXPECT_TRUE(Has(spellColours, order[0]) || Has(spellColours, order[1])) << "one of the pool's two strongest colours";
        for (size_t c = 0; c < 5; ++c) {
            if (Has(spellColours, c)) {
                EXPECT_NE(c, order[4]) << "never the pool's weakest colour";
            }
        }
        const int32_t sources = lands + landCards;
        EXPECT_GE(sources, 15) << "a land share a deck can play";
        EXPECT_LE(sources, 19);
        for (size_t c = 0; c < 5; ++c) {
            EXPECT_EQ(pool.landCounts[c] > 0, symbols[c] > 0) << "basic lands of colour " << c << " exactly where spells ask for it";
            const double share = static_cast<double>(lands) * symbols[c] / asked;
            EXPECT_NEAR(pool.landCounts[c], share, 2.6) << "colour " << c << ": " << pool.landCounts[c] << " of " << lands
                                                        << " lands for " << symbols[c] << " of " << asked << " symbols";
        }
        // The colours kept are played out: no spell of theirs worth a place waits in the pool
        // while the deck plays a spell of the same colours worth less.
        float weakest = 1e9f;
        for (const DeckPoolEntry& e : pool.main)
            if (!DeckCardIsLand(*e.card)) weakest = std::min(weakest, analyser.CardValue(e, pool));
        int32_t better = 0;
        for (const DeckPoolEntry& e : pool.candidates) {
            const uint32_t mask = DeckCardColourMask(*e.card);
            if (DeckCardIsLand(*e.card) || (mask & ~spellColours & 0x3Eu) != 0) continue;
            better += analyser.CardValue(e, pool) > weakest + 0.5f;
        }
        EXPECT_LE(better, 2) << "spells of the kept colours clearly better than the deck's weakest left in the pool";
    }
}

} // namespace
