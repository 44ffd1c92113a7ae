// A player's life and poison: direct and gain-or-lose sets, clamping, vetoes by the consider
// events, undo records and sounds, the shared life of a two-headed team; damage to a player with
// and without infect, badges, the in-duel message, the coin flip and the script methods.
#include "engine/script/LuaTestUtil.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace VOR;
using duel_test::CountRecords;

// Keeps the result of each toss that is shown, in order, so that what the player sees can be
// compared with what FlipCoin returned.
class CoinPresentation : public CHeadlessPresentation {
public:
    void StartCoinToss(int32_t result) override { tosses.push_back(result); }
    std::vector<int32_t> tosses;
};

// Fixture that observes a life change from three sides: the sound played, the events asked and
// fired, and the toss presented. The duels are locals of the tests, so they are gone before these
// members are.
class PlayerLifeTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // The shell gets its configuration before it is installed as the service that a duel will
        // use.
        soundShell.SetGeneralConfig(config.get());
        services.shell = &soundShell;
        services.events = &events;
        services.presentation = &presentation;
    }
    // Searches from the newest record backwards and returns the first of the wanted kind, or null
    // if there is none. The record belongs to the duel's undo buffer, so the pointer must not be
    // kept beyond the duel.
    const CUndoRecord* LastRecord(const CDuel& duel, int32_t kind) const
    {
        for (int32_t i = duel.GetUndoBuffer().GetRecordCount() - 1; i >= 0; --i)
            if (duel.GetUndoBuffer().RecordAt(i)->kind == kind) return duel.GetUndoBuffer().RecordAt(i);
        return nullptr;
    }
    duel_test::SoundShell soundShell;
    duel_test::RecordingEvents events;
    CoinPresentation presentation;
};

TEST_F(PlayerLifeTest, OwnLifeSetsTable)
{
    // A row sets one value from a starting life of 20. With direct the value is simply stored;
    // without it the difference is handled as a gain or a loss, so 26 is a gain of 6 and 12 a loss
    // of 8, and the gain or loss event can refuse it.
    struct Case {
        const char* what;
        int32_t value;
        bool direct;
        // The event kind to refuse, or -1 for none. A refused set returns the old total of 20 and
        // leaves neither sound nor record.
        int32_t overrideKind;
        int32_t expected;
        int32_t sound;   // -1 none
        int32_t records; // UNDO_LIFE_TOTAL records written
    } cases[] = {
        {"direct raise", 25, true, -1, 25, SOUND_LIFE_GAIN, 1},
        {"direct drop", 3, true, -1, 3, SOUND_LIFE_LOST, 1},
        {"same value does nothing", 20, true, -1, 20, -1, 0},
        {"clamped high", 20000, true, -1, CPlayer::MAX_LIFE, SOUND_LIFE_GAIN, 1},
        {"clamped low", -20000, true, -1, CPlayer::MIN_LIFE, SOUND_LIFE_LOST, 1},
        {"vetoed change", 5, true, EVENT_PLAYER_LIFE_CHANGED, 20, -1, 0},
        {"gain by difference", 26, false, -1, 26, SOUND_LIFE_GAIN, 1},
        {"loss by difference", 12, false, -1, 12, SOUND_LIFE_LOST, 1},
        {"vetoed loss", 12, false, EVENT_PLAYER_LOST_LIFE, 20, -1, 0},
        {"vetoed gain", 30, false, EVENT_PLAYER_GAINED_LIFE, 20, -1, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        CPlayer* ash = duel->GetPlayers()[0];
        ASSERT_EQ(ash->GetLifeTotal(), 20);
        // Taken after the build and subtracted later, so that only records written by the set
        // itself count.
        const int32_t before = CountRecords(*duel, UNDO_LIFE_TOTAL);
        soundShell.sounds.clear();
        events.Clear();
        // Set after the duel has been built and withdrawn at the end of the row, so the refusal
        // touches nothing but the call under test.
        events.overrideKind = c.overrideKind;
        EXPECT_EQ(ash->SetLifeTotal(c.value, c.direct), c.expected) << c.what;
        EXPECT_EQ(ash->GetLifeTotal(), c.expected) << c.what;
        EXPECT_EQ(CountRecords(*duel, UNDO_LIFE_TOTAL) - before, c.records) << c.what;
        // Compared with a one-element list, so a second sound would fail the row as well.
        if (c.sound < 0) EXPECT_TRUE(soundShell.sounds.empty()) << c.what;
        else EXPECT_EQ(soundShell.sounds, std::vector<int32_t>{c.sound}) << c.what;
        // The change event and the undo record go together: both appear or neither does, for
        // direct sets and for those by difference.
        EXPECT_EQ(events.WasFired(EVENT_PLAYER_LIFE_CHANGED), c.records == 1) << c.what;
        events.overrideKind = -1;
    }
}

// The return value is what really happened, not what was asked for. It can differ because of a
// zero or negative amount, a rewritten amount, the upper bound or a player who is out.
TEST_F(PlayerLifeTest, GainAndLossReportWhatHappened)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    EXPECT_EQ(ash->GainLife(0), 0);
    EXPECT_EQ(ash->LoseLife(-3), 0);
    EXPECT_EQ(ash->LoseLife(5), 5);
    EXPECT_EQ(ash->GetLifeTotal(), 15);
    EXPECT_EQ(events.fired.back(), EVENT_PLAYER_LOST_LIFE);
    EXPECT_EQ(events.amounts.back(), 5);

    // A rules query may change the amount before it is applied.
    events.rewriteKind = EVENT_PLAYER_GAINED_LIFE;
    // The rewritten amount replaces the 10 asked for, so life goes from 15 to 17 and 2 is
    // reported.
    events.rewriteTo = 2;
    EXPECT_EQ(ash->GainLife(10), 2);
    EXPECT_EQ(ash->GetLifeTotal(), 17);
    events.rewriteKind = -1;

    // Near the bound only what fits is reported as gained.
    ash->SetLifeTotal(9998, true);
    // Adding 10 to 9998 would pass the bound; life stops at 9999, so the gain is 1.
    EXPECT_EQ(ash->GainLife(10), 1);
    EXPECT_EQ(ash->GetLifeTotal(), CPlayer::MAX_LIFE);

    ash->SetOutOfTheGame(true);
    EXPECT_EQ(ash->LoseLife(4), 0);
    EXPECT_EQ(ash->SetLifeTotal(1, true), CPlayer::MAX_LIFE) << "a player out of the game keeps its life";
}

// The third argument suppresses the sound only. The drop from 20 to 4 still takes place, and
// without it the life-lost sound would be played.
TEST_F(PlayerLifeTest, QuietSetsPlayNoSound)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    soundShell.sounds.clear();
    duel->GetPlayers()[0]->SetLifeTotal(4, true, true);
    EXPECT_EQ(duel->GetPlayers()[0]->GetLifeTotal(), 4);
    EXPECT_TRUE(soundShell.sounds.empty());
}

// Poison follows other rules than life: 12000 is stored although it lies above the highest life
// total, and a player who is out of the game still receives it.
TEST_F(PlayerLifeTest, PoisonHasNoBoundAndIgnoresTheOutFlag)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    ash->SetOutOfTheGame(true);
    soundShell.sounds.clear();
    EXPECT_EQ(ash->SetPoisonCounters(12000), 12000);
    EXPECT_EQ(CountRecords(*duel, UNDO_POISON_COUNTERS), 1);
    // More poison is bad news for the player, so it shares the sound of losing life.
    EXPECT_EQ(soundShell.sounds, std::vector<int32_t>{SOUND_LIFE_LOST});
    EXPECT_EQ(events.fired.back(), EVENT_PLAYER_POISON_CHANGED);

    EXPECT_EQ(ash->SetPoisonCounters(12000), 12000);
    EXPECT_EQ(CountRecords(*duel, UNDO_POISON_COUNTERS), 1) << "an unchanged count writes nothing";

    events.overrideKind = EVENT_PLAYER_POISON_CHANGED;
    // A refused change returns the count that stays in force, 12000, and not the one requested.
    EXPECT_EQ(ash->SetPoisonCounters(1), 12000);
    EXPECT_EQ(CountRecords(*duel, UNDO_POISON_COUNTERS), 1);
}

// With shared life a player's own calls act on the team, and either head reads back the same
// number. Loss, direct set and poison are each made through one head and checked through the
// other.
TEST_F(PlayerLifeTest, TwoHeadedPlayersUseTheTeamsTotals)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoHeadedConfig());
    ASSERT_NE(duel, nullptr);
    CTeam* team = duel->GetTeamAt(0);
    CPlayer* ash = team->GetPlayerAt(0);
    CPlayer* cinder = team->GetPlayerAt(1);
    ASSERT_TRUE(team->SharesLife());
    // Read from the team rather than assumed, so the test does not depend on the format's starting
    // life.
    const int32_t start = team->GetLifeTotal();
    EXPECT_EQ(ash->LoseLife(4), 4);
    EXPECT_EQ(team->GetLifeTotal(), start - 4);
    EXPECT_EQ(cinder->GetLifeTotal(), start - 4) << "both heads read the shared total";
    EXPECT_EQ(cinder->SetLifeTotal(7, true), 7);
    EXPECT_EQ(ash->GetLifeTotal(), 7);
    EXPECT_EQ(CountRecords(*duel, UNDO_LIFE_TOTAL), 0) << "shared life is recorded on the team";
    EXPECT_EQ(ash->SetPoisonCounters(3), 3);
    EXPECT_EQ(cinder->GetPoisonCounters(), 3);
    EXPECT_EQ(team->GetPoisonCounters(), 3);
}

// The opposite arrangement: the team keeps no total of its own, so setting it has to reach the
// player's.
TEST_F(PlayerLifeTest, TeamOfOwnLivesForwardsToEachPlayer)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CTeam* team = duel->GetTeamAt(1);
    ASSERT_FALSE(team->SharesLife());
    EXPECT_EQ(team->SetLifeTotal(9, true), 9);
    EXPECT_EQ(team->GetPlayerAt(0)->GetLifeTotal(), 9);
}

// Builds a player without any duel, which must be possible: the setters may not rely on one being
// there.
TEST_F(PlayerLifeTest, FlagsForTheTeam)
{
    CPlayer player(nullptr, PLAYER_KIND_LOCAL_HUMAN, L"Ash", nullptr, 7, nullptr, 0x101, 0, nullptr, true, false);
    EXPECT_FALSE(player.IsActive());
    EXPECT_FALSE(player.LosesForTeam());
    player.SetActive(true);
    player.SetLosesForTeam(true);
    EXPECT_TRUE(player.IsActive());
    EXPECT_TRUE(player.LosesForTeam());
    // Without a duel there are no events or records; the value is still clamped.
    EXPECT_EQ(player.SetLifeTotal(-50000, true), CPlayer::MIN_LIFE);
    // The result is the difference between the totals before and after; at the lower bound that is
    // 0.
    EXPECT_EQ(player.LoseLife(1), 0) << "already at the bound";
}

// Follows damage through three stages that can each intervene: the damage query, which may change
// the amount, the life loss, which may be refused, and the record of the damage dealt.
TEST_F(PlayerLifeTest, DamageWithoutInfectLosesLifeAndIsRecorded)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    CObject* source = duel->GetPlayers()[1]->GetLibrary()[0];
    events.Clear();
    EXPECT_EQ(ash->TakeDamage(source, 3, true), 3);
    EXPECT_EQ(ash->GetLifeTotal(), 17);
    EXPECT_EQ(ash->GetPoisonCounters(), 0);
    EXPECT_TRUE(events.WasFired(EVENT_PLAYER_LOST_LIFE_FROM_DAMAGE));
    EXPECT_EQ(events.amounts.back(), 3);
    const CUndoRecord* record = LastRecord(*duel, UNDO_DAMAGE_DEALT);
    ASSERT_NE(record, nullptr);
    // The numbers are positions within the record: the source at 12, the kind of receiver at 16,
    // the player at 20, the amount at 24 and the combat flag at 28. Undo code that reads these
    // records depends on that layout.
    EXPECT_EQ(record->ObjectAt(12), source);
    EXPECT_EQ(record->Int(16), 0) << "the receiver is a player";
    EXPECT_EQ(record->PlayerAt(20), ash);
    EXPECT_EQ(record->Int(24), 3);
    EXPECT_EQ(record->LowHalf(28), 1) << "combat damage";

    // The damage query cannot stop the loss, only change it.
    events.overrideKind = EVENT_PLAYER_LOST_LIFE_FROM_DAMAGE;
    // Refusal and rewrite are both switched on for the same query. The rewrite counts and the
    // refusal is ignored, so damage of 2 costs 5 life, from 17 down to 12.
    events.rewriteKind = EVENT_PLAYER_LOST_LIFE_FROM_DAMAGE;
    events.rewriteTo = 5;
    EXPECT_EQ(ash->TakeDamage(source, 2, false), 5);
    EXPECT_EQ(ash->GetLifeTotal(), 12);
    EXPECT_EQ(LastRecord(*duel, UNDO_DAMAGE_DEALT)->LowHalf(28), 0);
    events.overrideKind = -1;
    events.rewriteKind = -1;

    // A loss query still prevents the life loss itself.
    events.overrideKind = EVENT_PLAYER_LOST_LIFE;
    // Here the refusal sits one stage later, at the loss itself, so the call reports 0 and life
    // stays at 12.
    EXPECT_EQ(ash->TakeDamage(source, 4, false), 0);
    EXPECT_EQ(ash->GetLifeTotal(), 12);
    events.overrideKind = -1;

    // Counted only now, so that the records of the earlier hits are left out. Zero damage,
    // negative damage and damage without a source must all end before a record is written.
    const int32_t records = CountRecords(*duel, UNDO_DAMAGE_DEALT);
    EXPECT_EQ(ash->TakeDamage(source, 0, false), 0);
    EXPECT_EQ(ash->TakeDamage(source, -2, false), 0);
    EXPECT_EQ(ash->TakeDamage(nullptr, 4, false), 0);
    EXPECT_EQ(ash->GetLifeTotal(), 12);
    EXPECT_EQ(CountRecords(*duel, UNDO_DAMAGE_DEALT), records) << "no damage, no record";
}

// Infect on the source turns the whole amount into poison: 3 damage gives 3 counters and leaves
// life at 20. The life-loss query must not be asked, but the damage is still recorded once.
TEST_F(PlayerLifeTest, DamageWithInfectGivesPoisonCounters)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    CObject* source = duel->GetPlayers()[1]->GetLibrary()[0];
    source->GetCharacteristics().SetCharacteristic(CPlayer::INFECT_CHARACTERISTIC, true);
    events.Clear();
    EXPECT_EQ(ash->TakeDamage(source, 3, true), 3);
    EXPECT_EQ(ash->GetPoisonCounters(), 3);
    EXPECT_EQ(ash->GetLifeTotal(), 20);
    EXPECT_TRUE(events.WasFired(EVENT_PLAYER_GAIN_POISON));
    EXPECT_FALSE(events.WasFired(EVENT_PLAYER_LOST_LIFE_FROM_DAMAGE));
    EXPECT_EQ(CountRecords(*duel, UNDO_DAMAGE_DEALT), 1);

    // Two-headed: the poison goes to the team's shared count.
    std::unique_ptr<CDuel> heads = Build(duel_test::TwoHeadedConfig());
    ASSERT_NE(heads, nullptr);
    CObject* infect = heads->GetTeamAt(1)->GetPlayerAt(0)->GetLibrary()[0];
    infect->GetCharacteristics().SetCharacteristic(CPlayer::INFECT_CHARACTERISTIC, true);
    CTeam* team = heads->GetTeamAt(0);
    team->GetPlayerAt(0)->TakeDamage(infect, 4, true);
    EXPECT_EQ(team->GetPoisonCounters(), 4);
    // The head that was not hit reads the same 4, since the count is kept by the team.
    EXPECT_EQ(team->GetPlayerAt(1)->GetPoisonCounters(), 4);
}

// Adding counters first asks whether the player may gain them. A refusal adds none and returns 0,
// while a rewrite changes the number, here from 2 to 4.
TEST_F(PlayerLifeTest, PoisonCountersAskFirst)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    events.overrideKind = EVENT_PLAYER_GAIN_POISON;
    EXPECT_EQ(ash->AddPoisonCounters(2), 0);
    EXPECT_EQ(ash->GetPoisonCounters(), 0);
    events.overrideKind = -1;
    events.rewriteKind = EVENT_PLAYER_GAIN_POISON;
    events.rewriteTo = 4;
    // Clears what was recorded so far but has to leave the rewrite settings in place, as the next
    // call relies on them.
    events.Clear();
    EXPECT_EQ(ash->AddPoisonCounters(2), 4);
    EXPECT_EQ(ash->GetPoisonCounters(), 4);
    EXPECT_EQ(events.fired.back(), EVENT_PLAYER_GAIN_POISON);
    EXPECT_EQ(events.amounts.back(), 4);
}

// Badges are addressed by position, and positions shift: a new badge takes index 0 and pushes the
// others back, so id 7 moves from 0 to 1 when 9 is added.
TEST_F(PlayerLifeTest, BadgesAreUniqueAndNewestFirst)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    qv_TextTable_AddText(table, L"BADGE_TEST_A", L"Warded");
    ash->AddBadge(7, "BADGE_TEST_A");
    // The same id with another key. The first badge wins, as its name "Warded" still shows further
    // down.
    ash->AddBadge(7, "BADGE_TEST_B");
    EXPECT_EQ(ash->GetBadgeCount(), 1) << "one badge per id";
    ash->AddBadge(9, "BADGE_TEST_B");
    ASSERT_EQ(ash->GetBadgeCount(), 2);
    EXPECT_EQ(ash->GetCharacteristics().GetBadges()[0].id, 9) << "a new badge comes first";
    EXPECT_EQ(ash->GetBadgeName(1), L"Warded");
    // A key without a text is shown in square brackets; an index outside the list gives an empty
    // name instead.
    EXPECT_EQ(ash->GetBadgeName(0), L"[BADGE_TEST_B]");
    EXPECT_EQ(ash->GetBadgeName(2), L"");
    EXPECT_EQ(ash->GetBadgeName(-1), L"");
    // Removing at an index outside the list, on either side, has to leave the badges alone.
    ash->RemoveBadge(2);
    ash->RemoveBadge(-1);
    EXPECT_EQ(ash->GetBadgeCount(), 2);
    ash->RemoveBadge(0);
    ASSERT_EQ(ash->GetBadgeCount(), 1);
    EXPECT_EQ(ash->GetCharacteristics().GetBadges()[0].id, 7);

    // The extra-turn badge goes to the team whose extra turn was queued last.
    CPlayer* brine = duel->GetPlayers()[1];
    // Neither a missing team nor the opponent's team may give Brine the badge; only its own does.
    brine->ShowExtraTurnBadge(nullptr);
    brine->ShowExtraTurnBadge(ash->GetTeam());
    EXPECT_FALSE(brine->HasBadge(CPlayer::BADGE_EXTRA_TURN));
    brine->ShowExtraTurnBadge(brine->GetTeam());
    EXPECT_TRUE(brine->HasBadge(CPlayer::BADGE_EXTRA_TURN));
    EXPECT_EQ(brine->GetCharacteristics().GetBadges()[0].key, L"PLAYER_EXTRA_TURN_ICON");
}

// The remote player's call returns false and stores nothing, so the caller can tell that the
// message was not shown.
TEST_F(PlayerLifeTest, MessagesReachOnlyALocalHuman)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN));
    ASSERT_NE(duel, nullptr);
    qv_TextTable_AddText(table, L"MSG_TEST", L"The tide turns");
    EXPECT_TRUE(duel->GetPlayers()[0]->DisplayMessage("MSG_TEST"));
    EXPECT_EQ(duel->GetPlayers()[0]->GetLastDisplayedMessage(), L"The tide turns");
    EXPECT_FALSE(duel->GetPlayers()[1]->DisplayMessage("MSG_TEST"));
    EXPECT_EQ(duel->GetPlayers()[1]->GetLastDisplayedMessage(), L"");
}

// Starts from a fixed random state so that the outcome can be repeated, then links the returned
// result, the stored one and the one presented.
TEST_F(PlayerLifeTest, CoinFlipShowsTheTossAndKeepsTheLastResult)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    duel->SetRandomState(12345);
    // Counts heads and tails by result. Both must occur within the 32 flips, which a coin stuck on
    // one side would fail.
    int32_t seen[2] = {0, 0};
    for (int32_t i = 0; i < 32; ++i) {
        const int32_t result = ash->FlipCoin();
        ASSERT_TRUE(result == 0 || result == 1);
        EXPECT_EQ(ash->GetFlipResult(), result) << "only the last flip is kept";
        ++seen[result];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_TRUE(duel->IsPresentationPauseRunning());
    ASSERT_EQ(presentation.tosses.size(), 32u);
    EXPECT_EQ(presentation.tosses.back(), ash->GetFlipResult());

    // The same seed flips the same coins.
    duel->SetRandomState(12345);
    std::vector<int32_t> again;
    for (int32_t i = 0; i < 32; ++i) again.push_back(ash->FlipCoin());
    // The presentation has gone on collecting and holds 64 tosses by now, so only the first 32 are
    // compared with the second run.
    EXPECT_EQ(std::vector<int32_t>(presentation.tosses.begin(), presentation.tosses.begin() + 32), again);
}

// Runs the same rules through Lua, to check that the script methods reach the player and hand back
// its results.
class PlayerLifeScriptTest : public PlayerLifeTest, public qvtest::ScriptFixture {
protected:
    // Registers the player class with the Lua state before pushing the player, then offers it to
    // scripts as the global "player". The stack is emptied in between, so nothing from the
    // registration is left on it.
    void Publish(CPlayer* player)
    {
        qv_Lua_NewClassMetatable(L, LuaClassTraits<CPlayer>::Name());
        CLuaClass<CPlayer>::FillMetatable(L);
        lua_settop(L, 0);
        CLuaClass<CPlayer>::Push(L, player);
        lua_setglobal(L, "player");
    }
};

TEST_F(PlayerLifeScriptTest, LifeAndPoisonMethods)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    Publish(ash);
    events.Clear();
    ASSERT_EQ(RunScript("player:SetLifeTotal(25)"), 0) << lastError;
    EXPECT_EQ(ash->GetLifeTotal(), 25);
    // One script call gives two events in a fixed order: the change with the new total, 25, and
    // then the gain with the difference, 5.
    ASSERT_EQ(events.fired.size(), 2u);
    EXPECT_EQ(events.fired[0], EVENT_PLAYER_LIFE_CHANGED);
    EXPECT_EQ(events.amounts[0], 25);
    EXPECT_EQ(events.fired[1], EVENT_PLAYER_GAINED_LIFE);
    EXPECT_EQ(events.amounts[1], 5);
    EXPECT_EQ(Number("player:GetLifeTotal()"), 25);
    EXPECT_EQ(Number("player:LoseLife(4)"), 4);
    EXPECT_EQ(Number("player:GainLife(2)"), 2);
    // The total is 25 less 4 plus 2; the two calls above returned the amounts that were applied.
    EXPECT_EQ(ash->GetLifeTotal(), 23);

    // Amounts of zero and below are ignored without a script error.
    ASSERT_EQ(RunScript("player:AddPoisonCounters(0) player:AddPoisonCounters(-3)"), 0) << lastError;
    EXPECT_EQ(ash->GetPoisonCounters(), 0);
    ASSERT_EQ(RunScript("player:AddPoisonCounters(2)"), 0) << lastError;
    EXPECT_EQ(ash->GetPoisonCounters(), 2);

    ash->SetOutOfTheGame(true);
    // For a player who is out, the call succeeds and changes nothing. A wrong argument type, in
    // contrast, stops the script.
    ASSERT_EQ(RunScript("player:SetLifeTotal(1)"), 0) << lastError;
    EXPECT_EQ(ash->GetLifeTotal(), 23);
    EXPECT_NE(RunScript("player:LoseLife('many')"), 0) << "a wrong argument is a script error";
}

TEST_F(PlayerLifeScriptTest, BadgeFlipChestAndGameMethods)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    Publish(ash);
    ASSERT_EQ(RunScript("player:AddBadge(5, 'BADGE_TEST') player:DisplayMessage('MSG_TEST')"), 0) << lastError;
    EXPECT_TRUE(ash->HasBadge(5));
    EXPECT_EQ(ash->GetLastDisplayedMessage(), L"[MSG_TEST]");
    ASSERT_EQ(RunScript("player:FlipCoin()"), 0) << lastError;
    EXPECT_EQ(Number("player:GetFlipResult()"), ash->GetFlipResult());
    // The flip result is kept in the player's own chest.
    qv_Lua_NewClassMetatable(L, "__DataChest");
    // The chest's class has to be known to Lua before a script asks a player for its chest.
    CLuaClass<CDataChest>::FillMetatable(L);
    lua_settop(L, 0);
    EXPECT_EQ(Number("player:PlayerDataChest():Get_Int(-1104)"), ash->GetFlipResult());
    // Two separate calls have to give values that Lua regards as equal, so that a script may
    // compare chests.
    EXPECT_EQ(Text("player:PlayerDataChest() == player:PlayerDataChest()"), "true");
    ASSERT_EQ(RunScript("player:LoseGame()"), 0) << lastError;
    EXPECT_TRUE(ash->IsOutOfTheGame());
    // Ash is the only player of this team, so losing the game takes the team out as well.
    EXPECT_TRUE(ash->GetTeam()->IsEliminated());
}

} // namespace
