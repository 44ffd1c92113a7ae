// Built decks in the arena: the names that ask for one, and a deck "Build for me" makes of a
// sealed slot of the shipped pool entered into the deck table and played to the end.
#include "tools/arena/ArenaGame.h"
#include "tools/arena/ArenaSealed.h"

#include "ai/AIPersonalityManager.h"
#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "rules/cards/Deck.h"
#include "rules/duel/ScriptSystem.h"
#include "tests/rules/duel/LoadedGameFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

TEST(ArenaSealedNames, OnlySealedAndANumberNameABuiltDeck)
{
    struct Case {
        const char* text;
        bool built;
        uint32_t seed;
    } cases[] = {
        {"SEALED:0", true, 0},
        {"SEALED:4000000000", true, 4000000000u},
        {"SEALED:", false, 0},
        {"SEALED:12a", false, 0},
        {"sealed:5", false, 0},
        {"BRANNOC_SUNWARD", false, 0},
        {"SEALED:4294967295", true, 4294967295u},
        {"SEALED:4294967296", false, 0},
        {"SEALED:-1", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t seed = 99;
        EXPECT_EQ(arena::ParseSealedDeck(c.text, seed), c.built) << c.text;
        if (c.built) {
            EXPECT_EQ(seed, c.seed) << c.text;
        }
    }
    EXPECT_EQ(arena::SealedDeckName(42), L"BUILT_SEALED_42");
}

class ArenaSealedGames : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite()
    {
        LoadGame(VOR::CScriptSystem::MAX_STATES);
        if (loaded) AIPersonalityManager::Create().Load();
    }
    static void TearDownTestSuite()
    {
        AIPersonalityManager::Destroy();
        DropGame();
    }
};

// The built deck is a deck of 40 to 42 cards of the pool's cards and basic lands, and it plays
// whole games against a shipped deck.
TEST_F(ArenaSealedGames, ABuiltDeckIsEnteredAndPlayed)
{
    std::string text, error;
    ASSERT_TRUE(arena::EnterSealedDeck(61, text, error)) << error;
    const auto deck = VOR::CDeckTable::Instance().FindDeck(arena::SealedDeckName(61));
    ASSERT_NE(deck, nullptr) << text;
    EXPECT_GE(deck->CountMainCards(), 40) << text;
    EXPECT_LE(deck->CountMainCards(), 42) << text;
    const std::regex land(R"re(<Card name="(PLAINS|ISLAND|SWAMP|MOUNTAIN|FOREST)" quantity="(\d+)"/>)re");
    int32_t lands = 0, kinds = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), land), end; m != end; ++m) {
        lands += std::stoi((*m)[2]);
        ++kinds;
    }
    EXPECT_GE(lands, 12) << text;
    EXPECT_LE(kinds, 2) << "basic lands of the two colours kept at most: " << text;

    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(qv_File_ReadAll(qv_File_ResolvePath("CONFIGS\\GENERAL_CONFIG.XML"), bytes, 1u << 20, why)) << why;
    const QV::CConfigFile config(reinterpret_cast<const char*>(bytes.data()), bytes.size(), "GENERAL_CONFIG.XML");
    arena::Tournament t;
    t.players = 2;
    arena::Policy simple;
    ASSERT_TRUE(arena::ParsePolicy("simple", simple));
    t.policies = {simple};
    t.decks = {arena::SealedDeckName(61), L"BRANNOC_EMBERGROVE"};
    for (const arena::GameSpec& spec : arena::MakeGames(t, {0, 0}, 7301, 2)) {
        SCOPED_TRACE(spec.seed);
        const arena::GameResult r = arena::PlayGame(t, spec, config);
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_TRUE(r.finished);
    }
}

} // namespace
