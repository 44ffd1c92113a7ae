// The campaigns we ship, read from data/Campaign as the game reads them: the Cinder Road's six
// duels in their order (each after the one before, each against an opponent whose persona and deck
// ship, each giving that deck), walked to its end through the campaign manager with the won decks
// in the player's options; and the lessons' campaign naming lessons that ship.
#include "game/campaign/CampaignManager2.h"

#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"

#include "rules/cards/Deck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Built from the source directory given at compile time, so the tests find the data whatever
// directory they are started from.
const fs::path g_shipped = fs::path(BRANNOC_SOURCE_DIR) / "data";

// Campaign ids as written in the shipped files. The tests look campaigns up by these, since the
// order in which a directory is listed is not fixed.
constexpr int32_t ROAD = 1, LESSONS = 6;

std::string ReadShipped(const fs::path& path)
{
    // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty text, not
    // an error, so a missing deck shows up as a card count of 0.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cards a deck file lists, copies counted.
int CardsIn(const std::string& fileName)
{
    const std::string text = ReadShipped(g_shipped / "Data_Core" / "Decks" / fileName);
    // The quantity must follow the name directly, and only names of capitals and underscores are
    // counted. The re delimiter is needed because the pattern itself contains a bracket followed
    // by a quote, which would end a plain raw string.
    const std::regex card(R"re(<Card name="[A-Z_]+" quantity="(\d+)")re");
    int count = 0;
    // The default-made iterator marks the end. Quantities are added up, so entries of 4 and 2
    // count as 6 cards.
    for (std::sregex_iterator it(text.begin(), text.end(), card), end; it != end; ++it) count += std::stoi((*it)[1]);
    return count;
}

// Loads every shipped deck and campaign into a fresh manager for each test, with one player who
// owns the progress. A deck file that cannot be read stops the setup and names its path.
class ShippedCampaign : public ::testing::Test {
protected:
    void SetUp() override
    {
        VOR::CDeckTable::Instance().Clear();
        for (const auto& entry : fs::directory_iterator(g_shipped / "Data_Core" / "Decks"))
            ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckFile(entry.path().string(), entry.path().filename().string())) << entry.path();
        for (const auto& entry : fs::directory_iterator(g_shipped / "Campaign")) manager.AddCampaign(ReadCampaignFile(entry.path().string()));
        player.controllerSeat = 0;
        player.userNumber = 0;
        player.options = std::make_unique<UserOptions>(&player);
        manager.hooks.seatZeroPlayer = [this] { return &player; };
        manager.hooks.primaryPlayer = [this] { return &player; };
        // Wins are recorded at level 1; any level from 0 up would count as won.
        manager.hooks.aiDifficulty = [] { return 1; };
        Awards::SetServices({});
    }
    void TearDown() override { VOR::CDeckTable::Instance().Clear(); }

    Player player;
    CampaignManager2 manager;
};

} // namespace

TEST_F(ShippedCampaign, TheCinderRoadIsSixDuelsEachOpenedByTheOneBefore)
{
    const Campaign2* road = manager.FindCampaign(ROAD);
    ASSERT_NE(road, nullptr);
    // Stops here on a wrong count, because the loop goes through whatever is there and would pass
    // on a shorter road.
    ASSERT_EQ(road->matches.size(), 6u);
    for (size_t i = 0; i < road->matches.size(); ++i) {
        const CampaignMatch2& match = road->matches[i];
        // Adds the duel's number to any failure inside the loop, which would otherwise not say
        // which duel it was.
        SCOPED_TRACE("duel " + std::to_string(i + 1));
        EXPECT_EQ(match.id, int32_t(i + 1));
        EXPECT_EQ(match.type, MATCH_TWO_PLAYER_DUEL);
        EXPECT_GE(match.difficulty, 0);
        EXPECT_LE(match.difficulty, 3);
        if (i == 0) {
            EXPECT_TRUE(match.prereqs.empty());
        } else {
            ASSERT_EQ(match.prereqs.size(), 1u);
            // Ids start at 1 and i at 0, so i is the id of the duel before: at i = 1 duel 2 must
            // need duel 1.
            EXPECT_EQ(match.prereqs[0].id, int32_t(i));
        }
        ASSERT_EQ(match.opponents.size(), 1u);
        const CampaignMatch2AI& opponent = match.opponents[0];
        const auto deck = VOR::CDeckTable::Instance().FindDeck(opponent.deck);
        ASSERT_NE(deck, nullptr) << "the opponent's deck ships";
        EXPECT_EQ(CardsIn(deck->GetFileName()), 40) << "a duel's deck is forty cards";
        // The wide name is narrowed one character at a time, which gives the right file name only
        // for plain ASCII names.
        EXPECT_TRUE(fs::exists(g_shipped / "Data_Core" / "AI_Personalities" / (std::string(opponent.name.begin(), opponent.name.end()) + ".xml")))
            << "the opponent's persona ships";
        EXPECT_EQ(match.unlock_deck, opponent.deck) << "a win gives the opponent's deck";
    }
}

// One player walks the whole road, so each round depends on the wins before it. When duel 3 comes
// up, 1 to 3 must be open and 4 to 6 shut, and winning it must change that for the next round.
TEST_F(ShippedCampaign, WinningEachDuelOpensTheNextAndKeepsItsDeck)
{
    Campaign2* road = manager.FindCampaign(ROAD);
    ASSERT_NE(road, nullptr);
    for (CampaignMatch2& match : road->matches) {
        SCOPED_TRACE("duel " + std::to_string(match.id));
        for (const CampaignMatch2& later : road->matches)
            EXPECT_EQ(manager.IsMatchAvailable(later), later.id <= match.id) << "duel " << later.id;
        const auto deck = VOR::CDeckTable::Instance().FindDeck(match.unlock_deck);
        ASSERT_NE(deck, nullptr);
        // Checked before the win, so the same question afterwards proves that this duel gave the
        // deck. It also means no two duels may give the same one.
        EXPECT_EQ(player.options->FindOwnedDeckFor(deck.get()), nullptr);
        ASSERT_TRUE(manager.StartMatch(ROAD, match.id, true));
        manager.ApplyMatchRewards(&player);
        // An unwon match reports -1, so 0 or more means a win at some level.
        EXPECT_GE(manager.GetMatchState(match), 0);
        EXPECT_NE(player.options->FindOwnedDeckFor(deck.get()), nullptr) << "the won deck is the player's";
    }
}

TEST_F(ShippedCampaign, TheLessonsCampaignNamesLessonsThatShip)
{
    const Campaign2* lessons = manager.FindCampaign(LESSONS);
    ASSERT_NE(lessons, nullptr);
    ASSERT_FALSE(lessons->matches.empty());
    // A set, so two lesson files with the same id count once and the comparison of sizes at the
    // end would fail.
    std::set<int32_t> shipped;
    // Takes the id from a tutorial tag. The word boundary keeps an attribute whose name merely
    // ends in _id from matching.
    const std::regex id(R"re(<tutorial[^>]*\bid="(\d+)")re");
    for (const auto& entry : fs::directory_iterator(g_shipped / "Tutorial")) {
        const std::string text = ReadShipped(entry.path());
        std::smatch m;
        // Only the first match in a file is used, and a file without one adds nothing.
        if (std::regex_search(text, m, id)) shipped.insert(std::stoi(m[1]));
    }
    for (const CampaignMatch2& match : lessons->matches) {
        EXPECT_EQ(match.type, MATCH_TUTORIAL);
        EXPECT_TRUE(match.always_available) << "every lesson can be taken at any time";
        // A lesson match points to its lesson through data, not through its own id.
        EXPECT_EQ(shipped.count(match.data), 1u) << "lesson " << match.data;
        EXPECT_TRUE(manager.IsMatchAvailable(match));
    }
    // The loop showed that each match names a shipped lesson; equal sizes add the other direction,
    // that no lesson is left out, provided none is named twice.
    EXPECT_EQ(lessons->matches.size(), shipped.size()) << "every shipped lesson is in the tutorial menu";
}
