#include "game/player/PlayerSlots.h"

#include "game/player/PlayerData.h"
#include "game/player/UserOptions.h"

#include "ProfileTestKit.h"

#include <gtest/gtest.h>

using namespace profiletest;

namespace {

struct Slots {
    DataHome home;
    CPlayerSlots slots;
    std::vector<std::array<int32_t, 4>> notices;
    Slots()
    {
        slots.InitPlayerSlots(ProfileConfig{});
        slots.SetMenuControllerCallback([this](const std::array<int32_t, 4>& seats) { notices.push_back(seats); });
    }
};

void PutStatsSlot(CPlayerSlots& slots, int32_t n, const std::vector<int32_t>& values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) PutU32(bytes, 4 * i, static_cast<uint32_t>(values[i]));
    ASSERT_TRUE(slots.Saves().Save(n, {static_cast<uint32_t>(bytes.size()), bytes.data()}, 0, true));
    slots.Saves().ClearPlayer(n);
}

} // namespace

// The seat table step by step: assign, release (plain and pending), save and commit pending seats.
TEST(PlayerSeats, Table)
{
    enum Op { ASSIGN,
              ASSIGN_USER,
              RELEASE,
              RELEASE_PENDING,
              SAVE_PENDING,
              ACTIVATE };
    struct Step {
        Op op;
        int32_t slot, value; // slot for ASSIGN; value: seat or user number
        std::array<int32_t, 4> seats;
        int notices; // callback runs this step
    };
    const Step steps[] = {
        {ASSIGN, 2, 0, {2, -1, -1, -1}, 1},
        {ASSIGN, 2, 0, {2, -1, -1, -1}, 0}, // no change, no notice
        {ASSIGN, 5, 1, {2, 5, -1, -1}, 1},
        {ASSIGN_USER, 5, 0, {2, 5, -1, -1}, 0},
        {ASSIGN, 6, 7, {2, 5, -1, -1}, 0}, // outside 0-3: the slot's field only
        {SAVE_PENDING, 0, 0, {2, 5, -1, -1}, 0},
        {RELEASE_PENDING, 0, 0, {-3, 5, -1, -1}, 1},
        {RELEASE, 0, 1, {-3, -1, -1, -1}, 1},
        // Seat 0's slot 2 lost its seat: it is given back; seat 1's slot 5 likewise.
        {ACTIVATE, 0, 0, {2, 5, -1, -1}, 2},
        {ACTIVATE, 0, 0, {2, 5, -1, -1}, 0}, // nothing pending
        {SAVE_PENDING, 0, 0, {2, 5, -1, -1}, 0},
        {ACTIVATE, 0, 0, {2, 5, -1, -1}, 0}, // both already seated
    };
    Slots s;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(i);
        const size_t before = s.notices.size();
        switch (step.op) {
        case ASSIGN: s.slots.AssignPlayerSeat(step.slot, step.value, true); break;
        case ASSIGN_USER: s.slots.AssignPlayerSeat(step.slot, step.value, false); break;
        case RELEASE: s.slots.ReleasePlayerSeat(step.value, true, false); break;
        case RELEASE_PENDING: s.slots.ReleasePlayerSeat(step.value, true, true); break;
        case SAVE_PENDING: s.slots.SavePendingSeats(); break;
        case ACTIVATE: s.slots.ActivatePendingPlayer(); break;
        }
        EXPECT_EQ(s.slots.Seats(), step.seats);
        EXPECT_EQ(static_cast<int>(s.notices.size() - before), step.notices);
    }
    EXPECT_EQ(s.slots.PendingSeats(), (std::array<int32_t, 4>{-3, -3, -3, -3}));
    EXPECT_EQ(s.slots.FindPlayerSlot(1, true), s.slots.GetPlayer(5));
    EXPECT_EQ(s.slots.FindPlayerSlot(0, false), s.slots.GetPlayer(5));
    EXPECT_EQ(s.slots.FindPlayerSlot(7, true), s.slots.GetPlayer(6));
    EXPECT_EQ(s.slots.FindPlayerSlot(3, true), nullptr);
}

// Statistics from save slot 0: an old version resets, a longer slot is cut, the comparisons are
// unsigned and indices past the count do nothing.
TEST(PlayerStats, LoadAndChange)
{
    Slots s;
    ASSERT_NE(s.slots.CreatePlayerProfileInSlot(0, u"Ash"), nullptr);
    Player& p = *s.slots.GetPlayer(0);
    std::vector<int32_t> v2(51, 9);
    v2[0] = 2;
    PutStatsSlot(s.slots, 0, v2);
    s.slots.LoadStats(p);
    EXPECT_EQ(p.stats[0], 3);
    EXPECT_EQ(std::count(p.stats.begin(), p.stats.end(), 0), 50);

    std::vector<int32_t> long75(75);
    for (size_t i = 0; i < long75.size(); ++i) long75[i] = static_cast<int32_t>(i * 10);
    long75[0] = 3;
    PutStatsSlot(s.slots, 0, long75);
    s.slots.LoadStats(p);
    SaveSlot slot;
    ASSERT_TRUE(s.slots.Saves().GetSaveSlot(0, 0, slot));
    EXPECT_EQ(slot.size, 204);
    EXPECT_EQ(p.GetStat(50), 500);
    EXPECT_EQ(p.GetStat(51), 0);

    p.statisticsChanged = false;
    p.ReplaceStatIfGreater(7, -1); // 0xFFFFFFFF is above 70
    EXPECT_EQ(p.GetStat(7), -1);
    EXPECT_TRUE(p.statisticsChanged);
    p.ReplaceStatIfGreater(7, 5);
    EXPECT_EQ(p.GetStat(7), -1);
    p.ReplaceStatIfGreater(50, 600); // no name: still raised
    EXPECT_EQ(p.GetStat(50), 600);
    p.statisticsChanged = false;
    p.AddStat(51, 1);
    p.AddStat(-1, 1);
    p.ReplaceStatIfGreater(51, 1);
    EXPECT_FALSE(p.statisticsChanged);
    p.AddStat(43, 2);
    EXPECT_EQ(p.GetStat(43), 432);

    // Saved by the per-frame pass unless the shell holds statistics saves back.
    bool held = true;
    s.slots.hooks.statisticsSuppressed = [&] { return held; };
    s.slots.SaveChangedProfiles();
    EXPECT_TRUE(p.statisticsChanged);
    held = false;
    s.slots.SaveChangedProfiles();
    EXPECT_FALSE(p.statisticsChanged);
    s.slots.Saves().ClearPlayer(0);
    ASSERT_TRUE(s.slots.Saves().GetSaveSlot(0, 0, slot));
    EXPECT_EQ(static_cast<int32_t>(qv_Player_ReadU32(slot.data.data() + 43 * 4)), 432);
}

// A reset returns the slot to its first state but keeps the cloud fields and progress block.
TEST(PlayerSlotsReset, KeepsTheCloudNumber)
{
    Slots s;
    Player& p = *s.slots.CreatePlayerProfileInSlot(4, u"Ash");
    p.cloudNumber = 4242;
    p.cloud = true;
    p.progress[10] = 7;
    p.stats[3] = 5;
    s.slots.AssignPlayerSeat(4, 2, true);
    s.slots.ResetPlayerSlot(4);
    EXPECT_EQ(p.cloudNumber, 4242u);
    EXPECT_TRUE(p.cloud);
    EXPECT_EQ(p.progress[10], 7);
    EXPECT_FALSE(p.loaded);
    EXPECT_TRUE(p.IsDefaultName());
    EXPECT_EQ(p.controllerSeat, -1);
    EXPECT_EQ(p.stats[3], 0);
    EXPECT_EQ(p.options, nullptr);
}

// The rules' profile questions answered from the slots.
TEST(PlayerDataServices, ProfileQuestions)
{
    Slots s;
    CPlayerData data(s.slots);
    VOR::ProfileOptions options;
    EXPECT_FALSE(data.HasProfile(0));
    EXPECT_FALSE(data.GetProfileOptions(0, options));
    EXPECT_EQ(data.PrimaryDifficulty(), -1);
    s.slots.SetActiveSlot(2);
    ASSERT_TRUE(s.slots.CreateDefaultProfile());
    s.slots.AssignPlayerSeat(2, 1, true);
    s.slots.AssignPlayerSeat(2, 0, false);
    Player& p = *s.slots.GetPlayer(2);
    ASSERT_NE(p.options, nullptr);
    p.options->SetByte(OptionsAt::FIRST_SORT, 4);
    p.options->SetByte(OptionsAt::SECOND_SORT, 5);
    p.options->SetByte(OptionsAt::AI_DIFFICULTY, 2);
    p.options->SetOptionFlag(1, true);
    EXPECT_FALSE(data.HasProfile(0));
    EXPECT_TRUE(data.HasProfile(1));
    EXPECT_FALSE(data.HasProfile(4));
    ASSERT_TRUE(data.GetProfileOptions(1, options));
    EXPECT_EQ(options.word, p.options->U32(OptionsAt::FLAGS_A));
    EXPECT_NE(options.word & VOR::ProfileOptions::HOLD_PRIORITY, 0u);
    EXPECT_EQ(options.firstSort, 4);
    EXPECT_EQ(options.secondSort, 5);
    EXPECT_EQ(data.PrimaryDifficulty(), 2);
}

// The default profile's slot: seat 1's when the configuration's second flag byte says so, else
// the first slot still showing the default name; the active slot otherwise.
TEST(PlayerSlotsCreate, DefaultProfileSlot)
{
    {
        Slots s;
        EXPECT_FALSE(s.slots.CreateDefaultProfile()); // no active slot
        s.slots.SetActiveSlot(3);
        ASSERT_TRUE(s.slots.CreateDefaultProfile());
        EXPECT_EQ(s.slots.GetPlayer(3)->DisplayName(), u"Ruvizu ZiRizu");
        EXPECT_TRUE(s.slots.GetPlayer(3)->loaded);
    }
    {
        DataHome home;
        CPlayerSlots slots;
        ProfileConfig config;
        config.flags = 0x100;
        slots.InitPlayerSlots(config);
        slots.GetPlayer(0)->SetDisplayName(u"Someone");
        ASSERT_TRUE(slots.CreateDefaultProfile());
        EXPECT_EQ(slots.GetPlayer(1)->DisplayName(), u"Ruvizu ZiRizu");
    }
}
