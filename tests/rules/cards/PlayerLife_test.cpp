// A player's life and poison: direct and gain-or-lose sets, clamping, vetoes by the consider
// events, undo records and sounds, the shared life of a two-headed team, and the removal of a
// player's objects when it leaves.
#include "rules/duel/DuelFixture.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace VOR;

// Test double for the duel's event sink. It logs the kinds that pass through Consider and Fire,
// and can veto one kind and rewrite the amount of one kind. Both are switched off by leaving their
// kind fields at -1.
class RecordingEvents : public IDuelEvents {
public:
    bool Consider(CDuel&, const DuelEvent& event) override
    {
        // Logged before the answer is worked out, so a vetoed event still shows up in considered.
        considered.push_back(event.kind);
        // The amount is reached through a pointer, so writing here changes the number the caller
        // goes on to apply. Events that carry no amount have a null pointer and are left alone.
        if (event.kind == rewriteKind && event.amount) *event.amount = rewriteTo;
        // True means the event is overridden: the vetoed rows of the life table then find the
        // total still at 20.
        return event.kind == overrideKind;
    }
    void Fire(CDuel&, const DuelEvent& event) override
    {
        fired.push_back(event.kind);
        // The -1 keeps amounts the same length as fired, so equal positions, and back() of both,
        // describe the same event.
        amounts.push_back(event.amount ? *event.amount : -1);
    }
    bool WasFired(int32_t kind) const { return std::find(fired.begin(), fired.end(), kind) != fired.end(); }
    // Empties the logs but keeps overrideKind and the rewrite settings; a test must switch those
    // off itself.
    void Clear() { considered.clear(); fired.clear(); amounts.clear(); }
    int32_t              overrideKind = -1;
    int32_t              rewriteKind = -1;
    int32_t              rewriteTo = 0;
    std::vector<int32_t> considered, fired, amounts;
};

class SoundShell : public CHeadlessShell {
public:
    void PlaySound(int32_t event, float) override { sounds.push_back(event); }
    std::vector<int32_t> sounds;
};

class PlayerLifeTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // The config comes from the base fixture, so the base SetUp has to run before this line.
        soundShell.SetGeneralConfig(config.get());
        // The services point at members of this fixture. They are set here, ahead of the Build
        // calls in the tests, so the duels are made with the recording doubles in place.
        services.shell = &soundShell;
        services.events = &events;
    }
    int32_t CountRecords(const CDuel& duel, int32_t kind) const
    {
        int32_t n = 0;
        // Counts by adding the comparison result, 1 for a record of the wanted kind and 0 for
        // another.
        for (int32_t i = 0; i < duel.GetUndoBuffer().GetRecordCount(); ++i)
            n += duel.GetUndoBuffer().RecordAt(i)->kind == kind;
        return n;
    }
    SoundShell      soundShell;
    RecordingEvents events;
};

TEST_F(PlayerLifeTest, OwnLifeSetsTable)
{
    struct Case {
        const char* what;
        int32_t     value;
        // True sets the value outright. False treats the set as a gain or loss of the difference
        // from 20: 26 is a gain of 6, 12 a loss of 8, which is why the gain and loss events can
        // veto those rows.
        bool        direct;
        int32_t     overrideKind;
        // Serves both as the returned value and as the total read afterwards, so a vetoed or
        // unchanged set must return the old 20.
        int32_t     expected;
        int32_t     sound;     // -1 none
        int32_t     records;   // UNDO_LIFE_TOTAL records written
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
        // A fresh duel per row brings the life back to 20, so no row depends on the one before it.
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        CPlayer* ash = duel->GetPlayers()[0];
        ASSERT_EQ(ash->GetLifeTotal(), 20);
        // Rows compare the growth of the count, so records already in the buffer after Build don't
        // matter.
        const int32_t before = CountRecords(*duel, UNDO_LIFE_TOTAL);
        soundShell.sounds.clear();
        events.Clear();
        // The veto is armed after Build, so it acts on the set under test and not on the set-up.
        events.overrideKind = c.overrideKind;
        EXPECT_EQ(ash->SetLifeTotal(c.value, c.direct), c.expected) << c.what;
        EXPECT_EQ(ash->GetLifeTotal(), c.expected) << c.what;
        EXPECT_EQ(CountRecords(*duel, UNDO_LIFE_TOTAL) - before, c.records) << c.what;
        if (c.sound < 0) EXPECT_TRUE(soundShell.sounds.empty()) << c.what;
        else EXPECT_EQ(soundShell.sounds, std::vector<int32_t>{c.sound}) << c.what;
        // The change event and the undo record go together: both appear, or neither does when the
        // value stays the same or is vetoed.
        EXPECT_EQ(events.WasFired(EVENT_PLAYER_LIFE_CHANGED), c.records == 1) << c.what;
        // The events object outlives the loop body, so the veto is lifted before the next row
        // builds its duel.
        events.overrideKind = -1;
    }
}

TEST_F(PlayerLifeTest, GainAndLossReportWhatHappened)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    EXPECT_EQ(ash->GainLife(0), 0);
    // A negative loss is no hidden gain: both calls leave the life at 20, as the 20 - 5 = 15 below
    // confirms.
    EXPECT_EQ(ash->LoseLife(-3), 0);
    EXPECT_EQ(ash->LoseLife(5), 5);
    EXPECT_EQ(ash->GetLifeTotal(), 15);
    // Checks the last event, so the loss has to be reported after anything else LoseLife fires.
    EXPECT_EQ(events.fired.back(), EVENT_PLAYER_LOST_LIFE);
    EXPECT_EQ(events.amounts.back(), 5);

    // A rules query may change the amount before it is applied.
    events.rewriteKind = EVENT_PLAYER_GAINED_LIFE;
    // The 10 asked for below becomes 2 inside Consider, so GainLife returns 2 and the life goes
    // from 15 to 17.
    events.rewriteTo = 2;
    EXPECT_EQ(ash->GainLife(10), 2);
    EXPECT_EQ(ash->GetLifeTotal(), 17);
    events.rewriteKind = -1;

    // Near the bound only what fits is reported as gained.
    ash->SetLifeTotal(9998, true);
    // From 9998 there is room for one point below the bound of 9999, so 1 of the 10 is reported.
    EXPECT_EQ(ash->GainLife(10), 1);
    EXPECT_EQ(ash->GetLifeTotal(), CPlayer::MAX_LIFE);

    ash->SetOutOfTheGame(true);
    // The out flag stops losses and direct sets alike; the refused set returns the life the player
    // already has.
    EXPECT_EQ(ash->LoseLife(4), 0);
    EXPECT_EQ(ash->SetLifeTotal(1, true), CPlayer::MAX_LIFE) << "a player out of the game keeps its life";
}

TEST_F(PlayerLifeTest, QuietSetsPlayNoSound)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    soundShell.sounds.clear();
    // The third argument silences the set. The same drop from 20 without it would play the loss
    // sound.
    duel->GetPlayers()[0]->SetLifeTotal(4, true, true);
    EXPECT_EQ(duel->GetPlayers()[0]->GetLifeTotal(), 4);
    EXPECT_TRUE(soundShell.sounds.empty());
}

TEST_F(PlayerLifeTest, PoisonHasNoBoundAndIgnoresTheOutFlag)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    // Set first, because this flag would block a life change, as the gain and loss test shows, yet
    // must not block poison.
    ash->SetOutOfTheGame(true);
    soundShell.sounds.clear();
    // 12000 lies above the life bound of 9999 and still comes back unclamped.
    EXPECT_EQ(ash->SetPoisonCounters(12000), 12000);
    EXPECT_EQ(CountRecords(*duel, UNDO_POISON_COUNTERS), 1);
    // More poison is bad news for the player, so it uses the sound of lost life.
    EXPECT_EQ(soundShell.sounds, std::vector<int32_t>{SOUND_LIFE_LOST});
    EXPECT_EQ(events.fired.back(), EVENT_PLAYER_POISON_CHANGED);

    EXPECT_EQ(ash->SetPoisonCounters(12000), 12000);
    EXPECT_EQ(CountRecords(*duel, UNDO_POISON_COUNTERS), 1) << "an unchanged count writes nothing";

    events.overrideKind = EVENT_PLAYER_POISON_CHANGED;
    // A vetoed set answers the count that still stands, 12000, and leaves the record count at 1.
    EXPECT_EQ(ash->SetPoisonCounters(1), 12000);
    EXPECT_EQ(CountRecords(*duel, UNDO_POISON_COUNTERS), 1);
}

TEST_F(PlayerLifeTest, TwoHeadedPlayersUseTheTeamsTotals)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoHeadedConfig());
    ASSERT_NE(duel, nullptr);
    CTeam*   team = duel->GetTeamAt(0);
    CPlayer* ash = team->GetPlayerAt(0);
    CPlayer* cinder = team->GetPlayerAt(1);
    ASSERT_TRUE(team->SharesLife());
    // Read from the team instead of written as a number, so the test holds for whatever total the
    // two-headed configuration starts with.
    const int32_t start = team->GetLifeTotal();
    EXPECT_EQ(ash->LoseLife(4), 4);
    EXPECT_EQ(team->GetLifeTotal(), start - 4);
    EXPECT_EQ(cinder->GetLifeTotal(), start - 4) << "both heads read the shared total";
    // The set goes through the other head this time, which shows that writes from both players
    // land in the one total.
    EXPECT_EQ(cinder->SetLifeTotal(7, true), 7);
    EXPECT_EQ(ash->GetLifeTotal(), 7);
    EXPECT_EQ(CountRecords(*duel, UNDO_LIFE_TOTAL), 0) << "shared life is recorded on the team";
    // Poison follows the same rule as life: set through one head, read through the other and
    // through the team.
    EXPECT_EQ(ash->SetPoisonCounters(3), 3);
    EXPECT_EQ(cinder->GetPoisonCounters(), 3);
    EXPECT_EQ(team->GetPoisonCounters(), 3);
}

TEST_F(PlayerLifeTest, TeamOfOwnLivesForwardsToEachPlayer)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CTeam* team = duel->GetTeamAt(1);
    ASSERT_FALSE(team->SharesLife());
    // With one player and no shared total, the team passes the set on and returns that player's
    // resulting life.
    EXPECT_EQ(team->SetLifeTotal(9, true), 9);
    EXPECT_EQ(team->GetPlayerAt(0)->GetLifeTotal(), 9);
}

TEST_F(PlayerLifeTest, FlagsForTheTeam)
{
    // Built on its own, outside any duel, so the setters below must cope without an event sink or
    // undo buffer.
    CPlayer player(nullptr, PLAYER_KIND_LOCAL_HUMAN, L"Ash", nullptr, 7, nullptr, 0x101, 0, nullptr, true, false);
    EXPECT_FALSE(player.IsActive());
    EXPECT_FALSE(player.LosesForTeam());
    player.SetActive(true);
    player.SetLosesForTeam(true);
    EXPECT_TRUE(player.IsActive());
    EXPECT_TRUE(player.LosesForTeam());
    // Without a duel there are no events or records; the value is still clamped.
    EXPECT_EQ(player.SetLifeTotal(-50000, true), CPlayer::MIN_LIFE);
    // At the lower bound nothing more can be taken, so the reported loss is 0 and not the 1 asked
    // for.
    EXPECT_EQ(player.LoseLife(1), 0) << "already at the bound";
}

TEST_F(PlayerLifeTest, RemoveOwnedObjectsEmptiesEveryZoneOfThePlayer)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    CPlayer* brine = duel->GetPlayers()[1];
    ash->DrawCards(3);
    // These calls, with the draw above, give the player something in the graveyard, exile,
    // battlefield and hand, so the removal has work in each zone.
    ash->GetLibrary()[0]->PutInGraveyard();
    ash->GetLibrary()[0]->Exile();
    ash->GetLibrary()[0]->PutOntoBattlefield(ash);
    brine->GetLibrary()[0]->PutOntoBattlefield(brine);
    // Moves onto the battlefield wait in a queue, so they must be carried out before the counts
    // below mean anything.
    PerformQueuedZoneMoves(*duel);
    const size_t brineLibrary = brine->GetLibrary().size();
    // The count is 2 although each player put one permanent there: this zone is counted for the
    // whole duel, not by owner. The expected 1 after the removal follows from the same rule.
    ASSERT_EQ(ash->CountObjectsInZone(ZONE_BATTLEFIELD), 2);

    ash->RemoveOwnedObjects();
    // Leaving the battlefield waits in the state-based queue like every such move.
    EXPECT_EQ(PerformQueuedZoneMoves(*duel), 1);
    EXPECT_TRUE(ash->GetLibrary().empty());
    EXPECT_TRUE(ash->GetHand().empty());
    EXPECT_TRUE(ash->GetGraveyard().empty());
    EXPECT_EQ(ash->CountObjectsInZone(ZONE_EXILE), 0);
    EXPECT_EQ(ash->CountObjectsInZone(ZONE_BATTLEFIELD), 1) << "the opponent's permanent stays";
    EXPECT_EQ(brine->GetLibrary().size(), brineLibrary);
    // The player's object list isn't emptied; what remains in it must be in zone 0 or have ceased
    // to exist.
    for (const auto& object : ash->GetObjects()) {
        const int32_t zone = object->GetZone();
        EXPECT_TRUE(zone == 0 || zone == ZONE_CEASED) << "zone " << zone;
    }
}

} // namespace
