// Duel statistics and award checks on real headless duels: events reach the statistics through
// the trigger store as the rules fire them, the result through the game-over steps.
#include "game/player/DuelStatistics.h"

#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace VOR;

namespace {

class DuelStatisticsTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        UserOptions::SetPersonaSource([] {
            std::vector<AvatarRecord> list(30);
            for (AvatarRecord& a : list) a.locked = 1;
            return list;
        });
        Awards::SetServices({nullptr, [this] { return tutorial; }, [](int32_t) { return true; }, nullptr, nullptr, nullptr});
        for (int32_t i = 0; i < 2; ++i) {
            slots[size_t(i)].slotIndex = i;
            slots[size_t(i)].options = std::make_unique<UserOptions>(&slots[size_t(i)]);
        }
        services.notices = &statistics;
        services.playerData = &playerData;
    }
    void TearDown() override
    {
        duel.reset();
        Awards::SetServices({});
        UserOptions::SetPersonaSource(nullptr);
        DuelFixture::TearDown();
    }

    // Ash (controller 0) is a local human; the others are remote humans, or a second local human
    // on controller 1 when asked.
    CDuelConfig Config(int32_t teams = 2, bool secondLocal = false)
    {
        CDuelConfig config = duel_test::TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN);
        if (teams >= 3) config = duel_test::ThreeTeamConfig(config);
        config.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(0);
        if (secondLocal) {
            config.teams[1].slots[0].kind = PLAYER_KIND_LOCAL_HUMAN;
            config.teams[1].slots[0].localInfo = CPlayerLocalInfo::Create(1);
        }
        return config;
    }
    bool Start(const CDuelConfig& config, const std::string& board)
    {
        duel = Build(config);
        if (!duel) return false;
        duel->StartGame(false, false, 1);
        duel->SetRunning(true);
        builder = std::make_unique<duel_test::BoardBuilder>(*duel);
        return builder->Build(board);
    }
    CPlayer* Ash() const { return duel->GetPlayers()[0]; }
    CPlayer* Brine() const { return duel->GetPlayers()[1]; }
    CObject* Get(const char* label) const { return builder->Get(label); }
    void Fire(int32_t kind, CObject* object, CPlayer* player)
    {
        duel->Events().Fire(*duel, DuelEvent::Of(kind, object, player));
    }
    void Damage(CObject* source, int32_t amount, CObject* toObject, CPlayer* toPlayer, bool combat)
    {
        duel->GetStateBasedActions().QueueDamage(amount, source, toObject, toPlayer, combat ? DAMAGE_COMBAT : 0u);
        duel->GetStateBasedActions().ResolveDamageEvents(false);
    }
    bool Achieved(int32_t slot, int32_t row) const { return slots[size_t(slot)].achievements[3 * size_t(row) + 1] != 0; }
    bool Avatar(int32_t slot, int32_t row) const { return slots[size_t(slot)].options->IsAvatarUnlocked(row); }

    bool tutorial = false;
    std::array<Player, 2> slots;
    CDuelStatistics statistics{{[this](int32_t n) { return n >= 0 && n < 2 ? &slots[size_t(n)] : nullptr; },
                                [this] { return network; }, [this] { return ranked; }, nullptr,
                                [this](CDuelStatistics::PlayingMatch& m) {
                                    m = match;
                                    return playing;
                                },
                                [this](Player* slot) { rewarded.push_back(slot ? slot->slotIndex : -1); }, nullptr}};
    bool playing = false;
    CDuelStatistics::PlayingMatch match;
    std::vector<int32_t> rewarded;
    CStatisticsPlayerData playerData{statistics};
    bool network = false;
    bool ranked = false;
    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> builder;
};

constexpr char BOARD[] = R"(
battlefield ash   bear   types=creature power=2 toughness=2 colours=green ready
battlefield ash   pyre   types=creature power=3 toughness=3 colours=red ready
battlefield brine wall   types=creature power=0 toughness=4 colours=blue
hand        ash   blast  types=sorcery colours=red,green
hand        ash   dual   types=land subtypes=4007,4002 supertypes=basic
hand        ash   swamp  types=land subtypes=4009 supertypes=basic
)";

// Each event, fired as the rules fire it, counts into the local human's statistics and awards.
TEST_F(DuelStatisticsTest, EventsCountIntoTheLocalHumansStatistics)
{
    ASSERT_TRUE(Start(Config(), BOARD));
    Player& ash = slots[0];

    // A two-colour spell counts for both colours.
    Fire(EVENT_SPELL_RESOLVED, Get("blast"), Ash());
    EXPECT_EQ(ash.GetStat(25), 1) << "red";
    EXPECT_EQ(ash.GetStat(26), 1) << "green";
    EXPECT_EQ(ash.GetStat(22) + ash.GetStat(23) + ash.GetStat(24), 0);
    EXPECT_TRUE(ash.statisticsChanged);

    // A land of two basic types counts twice when played ...
    Fire(EVENT_LAND_PLAYED, Get("dual"), Ash());
    EXPECT_EQ(ash.GetStat(27), 1);
    EXPECT_EQ(ash.GetStat(28), 1);
    EXPECT_EQ(ash.GetStat(29), 0);

    // Damage by table: non-combat ten at once gives achievement 36, combat damage does not.
    struct Case {
        const char* what;
        const char* source;
        int32_t amount;
        bool combat;
        bool toWall;
        bool achievement36;
        uint32_t otherToPlayers, combatToPlayers, dealt;
    } cases[] = {
        {"combat damage of ten to a player", "bear", 10, true, false, false, 0, 10, 10},
        {"nine non-combat to a player", "pyre", 9, false, false, false, 9, 10, 19},
        {"ten non-combat at once", "pyre", 10, false, false, true, 19, 10, 29},
        {"damage to a creature", "pyre", 3, false, true, true, 19, 10, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Damage(Get(c.source), c.amount, c.toWall ? Get("wall") : nullptr, c.toWall ? nullptr : Brine(), c.combat);
        EXPECT_EQ(Achieved(0, 36), c.achievement36);
        EXPECT_EQ(statistics.Turn(0).otherDamageToPlayers, c.otherToPlayers);
        EXPECT_EQ(statistics.Turn(0).combatDamageToPlayers, c.combatToPlayers);
        EXPECT_EQ(statistics.Turn(0).damageDealt, c.dealt);
        EXPECT_EQ(ash.GetStat(41), int32_t(c.dealt));
    }
    EXPECT_EQ(statistics.Turn(0).damageToCreatures, 3u);
    EXPECT_EQ(statistics.Seat(0).creaturesKilled, 0u) << "three of the wall's four";
    Damage(Get("pyre"), 1, Get("wall"), nullptr, true);
    EXPECT_EQ(statistics.Seat(0).creaturesKilled, 1u) << "exactly the toughness left is lethal";
    EXPECT_EQ(ash.GetStat(35), 1);
    EXPECT_EQ(statistics.Turn(0).combatDamageToCreatures, 1u);

    // Damage to the local human counts on its seat, not as damage it dealt.
    Damage(Get("wall"), 2, nullptr, Ash(), false);
    EXPECT_EQ(statistics.Seat(0).damageTaken, 2u);
    EXPECT_EQ(statistics.Turn(0).damageDealt, 33u);

    // The turn's counters go into the one-turn records at the next turn's beginning.
    Fire(EVENT_BEGINNING_OF_TURN, nullptr, nullptr);
    EXPECT_EQ(ash.GetStat(36), 10);
    EXPECT_EQ(ash.GetStat(38), 29);
    EXPECT_EQ(ash.GetStat(40), 33);
    EXPECT_EQ(statistics.Turn(0).damageDealt, 0u);

    // The other player's events count nowhere: Brine is no local human.
    Fire(EVENT_SPELL_RESOLVED, Get("wall"), Brine());
    EXPECT_EQ(ash.GetStat(23), 0);
    EXPECT_EQ(slots[1].GetStat(23), 0);
}

// The battlefield survey counts a land once, under its first basic type: sixteen Plains-Islands
// and four Islands are 16 Plains and 4 Islands (twenty basic lands, none of one type 17 times).
TEST_F(DuelStatisticsTest, TheBattlefieldSurveyCountsEachLandOnce)
{
    std::string board = "battlefield ash bear types=creature power=2 toughness=2 ready\n"
                        "battlefield ash elk types=creature power=3 toughness=3 ready\n";
    // Half the lands come from Brine's library under Ash's control: a library holds too few.
    for (int i = 0; i < 16; ++i)
        board += std::string(i < 8 ? "battlefield ash" : "battlefield brine") + " dual" + std::to_string(i) +
                 " types=land subtypes=4007,4002 supertypes=basic controller=ash\n";
    for (int i = 0; i < 4; ++i)
        board += "battlefield brine isle" + std::to_string(i) + " types=land subtypes=4002 supertypes=basic controller=ash\n";
    ASSERT_TRUE(Start(Config(), board));
    Fire(EVENT_ZONECHANGE_END, Get("bear"), nullptr);
    EXPECT_EQ(slots[0].GetStat(34), 2) << "two creatures in play";
    EXPECT_EQ(statistics.Seat(0).creaturesEntered, 1u);
    EXPECT_TRUE(Avatar(0, 23)) << "twenty basic lands";
    EXPECT_FALSE(Achieved(0, 21)) << "no type counted 17 times";
    Fire(EVENT_ZONECHANGE_END, Get("dual0"), nullptr);
    EXPECT_EQ(statistics.Seat(0).creaturesEntered, 1u) << "a land is no creature";
}

// The idle pass reads the local human's board: the highest power, power well above the printed
// one, counters on one permanent; another player's creatures count nowhere.
TEST_F(DuelStatisticsTest, TheIdlePassReadsTheLocalHumansBoard)
{
    ASSERT_TRUE(Start(Config(), R"(
battlefield ash   giant types=creature power=12 toughness=12 ready attacking counters=1:6,2:4
battlefield ash   bear  types=creature power=2 toughness=2 ready
battlefield brine titan types=creature power=25 toughness=25
)"));
    statistics.NoteDuelIdle(*duel);
    EXPECT_EQ(slots[0].GetStat(42), 12) << "brine's titan is not ash's";
    EXPECT_TRUE(Achieved(0, 34)) << "attacking with power 10";
    EXPECT_TRUE(Achieved(0, 9)) << "ten counters on one permanent";
    EXPECT_FALSE(slots[0].options->IsTitleUnlocked(24)) << "no power 20";

    // The rules tell of each idle pass of the main duel.
    slots[0].stats.assign(PLAYER_STAT_COUNT, 0);
    duel->ProcessIdle();
    EXPECT_EQ(slots[0].GetStat(42), 12);
}

// Only real events count: a considered one changes nothing.
TEST_F(DuelStatisticsTest, ConsideredEventsCountNothing)
{
    ASSERT_TRUE(Start(Config(), BOARD));
    duel->Events().Consider(*duel, DuelEvent::Of(EVENT_SPELL_RESOLVED, Get("blast"), Ash()));
    EXPECT_EQ(slots[0].GetStat(25), 0);
}

// The result statistic by teams, variant and network, and the awards of a won duel.
TEST_F(DuelStatisticsTest, AWonDuelRaisesItsResultStatisticAndAwards)
{
    struct Case {
        const char* what;
        int32_t teams;
        bool network, ranked;
        int32_t statistic;
        int32_t variant = -1; // -1: the configuration's own
    } cases[] = {
        {"a local two-team duel", 2, false, false, 1},
        {"a local three-team duel counts with four players", 3, false, false, 3},
        {"a network two-team duel", 2, true, false, 8},
        {"a ranked network two-team duel", 2, true, true, 15},
        {"a ranked planar network two-team duel", 2, true, true, 18, GAME_TYPE_PLANAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        slots[0].stats.assign(PLAYER_STAT_COUNT, 0);
        network = c.network;
        ranked = c.ranked;
        CDuelConfig config = Config(c.teams);
        if (c.variant != -1) config.gameType = c.variant;
        ASSERT_TRUE(Start(config, ""));
        for (int32_t t = 1; t < duel->GetTeamCount(); ++t) ASSERT_TRUE(duel->GetTeamAt(t)->LoseGame());
        duel->CheckForGameOver();
        ASSERT_EQ(duel->GetWinner(), duel->GetTeamAt(0));
        for (int32_t i = 1; i < PLAYER_STAT_COUNT && i <= 21; ++i)
            EXPECT_EQ(slots[0].GetStat(i), i == c.statistic ? 1 : 0) << "statistic " << i;
        EXPECT_EQ(Achieved(0, 2), c.network) << "a network win";
        duel.reset();
    }
    // Planar ranked network win, two teams: 18; five or more teams count nothing.
    EXPECT_EQ(CDuelStatistics::ResultStatistic(2, GAME_TYPE_PLANAR, true, true), 18);
    EXPECT_EQ(CDuelStatistics::ResultStatistic(2, GAME_TYPE_TWO_HEADED, false, false), 7);
    EXPECT_EQ(CDuelStatistics::ResultStatistic(4, GAME_TYPE_PLANAR, true, false), 13);
    EXPECT_EQ(CDuelStatistics::ResultStatistic(5, GAME_TYPE_FREE_FOR_ALL, false, false), -1);
    EXPECT_EQ(CDuelStatistics::ResultStatistic(1, GAME_TYPE_FREE_FOR_ALL, false, false), -1);
}

// A win at one life gives avatar 27 and achievement 37, a win without damage taken 8; during a
// tutorial the statistics still count and no award is given.
TEST_F(DuelStatisticsTest, AWinAtOneLifeAwardsUnlessATutorialRuns)
{
    for (const bool inTutorial : {false, true}) {
        SCOPED_TRACE(inTutorial ? "in a tutorial" : "a plain duel");
        tutorial = inTutorial;
        slots[0].stats.assign(PLAYER_STAT_COUNT, 0);
        slots[0].achievements = {};
        slots[0].options = std::make_unique<UserOptions>(&slots[0]);
        ASSERT_TRUE(Start(Config(), ""));
        Ash()->SetLifeTotalDirect(1);
        ASSERT_TRUE(duel->GetTeamAt(1)->LoseGame());
        duel->CheckForGameOver();
        EXPECT_EQ(slots[0].GetStat(1), 1);
        EXPECT_EQ(Achieved(0, 37), !inTutorial);
        EXPECT_EQ(Avatar(0, 27), !inTutorial);
        EXPECT_EQ(Achieved(0, 8), !inTutorial) << "no damage taken";
        EXPECT_EQ(Achieved(0, 17), !inTutorial) << "no creature killed";
        duel.reset();
    }
}

// A loss records nothing for the loser; the team-loss achievement waits for the listed match.
TEST_F(DuelStatisticsTest, ALocalLossRecordsNoWin)
{
    ASSERT_TRUE(Start(Config(2, true), ""));
    ASSERT_TRUE(duel->GetTeamAt(0)->LoseGame());
    duel->CheckForGameOver();
    EXPECT_EQ(slots[0].GetStat(1), 0) << "ash lost";
    EXPECT_EQ(slots[1].GetStat(1), 1) << "the second local human won";
    EXPECT_FALSE(Achieved(0, 18));
    EXPECT_EQ(rewarded, std::vector<int32_t>{1}) << "the winner's match rewards only";
}

// The campaign's playing match decides the match awards: a challenge's win gives 0 and none of
// the not-in-a-challenge awards; losing the listed mini duel gives 18, another mini duel nothing.
TEST_F(DuelStatisticsTest, ThePlayingMatchDecidesTheMatchAwards)
{
    struct Case {
        const char* what;
        CDuelStatistics::PlayingMatch match;
        bool localWins;
        std::vector<int32_t> achieved, notAchieved;
    } cases[] = {
        {"a challenge won", {1, 2, 1, 1, 1, 0, false}, true, {0}, {11, 17, 8, 4, 18}},
        {"a mini duel with one opponent and one ally won", {1, 4, 12, 1, 1, 1, false}, true, {4, 11}, {0, 18}},
        {"a sealed boss fight won", {2, 5, 13, 1, 1, 0, true}, true, {1, 5}, {0}},
        {"the listed mini duel lost", {1, 3, 12, 1, 1, 0, false}, false, {18}, {0, 4}},
        {"another mini duel lost", {1, 4, 12, 1, 1, 0, false}, false, {}, {18}},
    };
    playing = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        match = c.match;
        slots[0].achievements = {};
        ASSERT_TRUE(Start(Config(), ""));
        ASSERT_TRUE(duel->GetTeamAt(c.localWins ? 1 : 0)->LoseGame());
        duel->CheckForGameOver();
        for (int32_t row : c.achieved) EXPECT_TRUE(Achieved(0, row)) << row;
        for (int32_t row : c.notAchieved) EXPECT_FALSE(Achieved(0, row)) << row;
        duel.reset();
    }
}

} // namespace
