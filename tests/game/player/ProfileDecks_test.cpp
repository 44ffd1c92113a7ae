// A player's decks in the profile: an edited deck and a sealed slot saved with the profile come
// back in a fresh set of slots, and the rules' deck questions answer from them.
#include "game/player/PlayerData.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "game/player/DeckFixture.h"

#include "ProfileTestKit.h"

#include <gtest/gtest.h>

namespace {

class ProfileDecksTest : public deck_test::DeckFixture {};

TEST_F(ProfileDecksTest, EditedAndSealedDecksSurviveTheProfile)
{
    profiletest::DataHome home;
    std::shared_ptr<VOR::CDeckDefinition> red = VOR::CDeckTable::Instance().FindDeck(L"RED");
    std::vector<DeckCardEntryRef> booster;
    {
        CPlayerSlots slots;
        slots.InitPlayerSlots(ProfileConfig{});
        slots.SetActiveSlot(0);
        ASSERT_TRUE(slots.CreateDefaultProfile());
        Player& p = *slots.GetPlayer(0);
        ASSERT_NE(p.options, nullptr);
        ASSERT_TRUE(p.options->UnlockDeck(red.get(), false));
        DeckRecord* r = p.options->FindDeckExtra(900);
        ASSERT_TRUE(r->MoveToSideboard(0));
        r->SetLandCounts({0, 0, 0, 10, 7}, true);
        p.options->SetU32(OptionsAt::SEEDS + 4 * 3, 4242);
        ASSERT_TRUE(p.options->UnlockSealedDeck(3));
        ASSERT_TRUE(p.options->OpenNextBooster(3));
        booster = p.options->FindDeck(3)->boosters[4];
        ASSERT_TRUE(p.options->SaveToSaveSlots(slots.Saves(), 0, true));
        slots.SaveChangedProfiles();
    }
    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    ASSERT_TRUE(slots.LoadPlayerSlotListedProfile(2, 0));
    slots.AssignPlayerSeat(2, 0, true);
    Player& p = *slots.GetPlayer(2);
    ASSERT_NE(p.options, nullptr);
    const DeckRecord* r = p.options->FindDeckExtra(900);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->main, (DeckCardVector{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(r->sideboard, (DeckCardVector{{0, 1}}));
    const DeckRecord* sealed = p.options->FindDeck(3);
    ASSERT_NE(sealed, nullptr);
    EXPECT_EQ(sealed->SideboardSize(), 14);
    EXPECT_EQ(sealed->boosters[4], booster) << "the same boosters from the slot's seed";

    CPlayerData data(slots);
    std::shared_ptr<const VOR::CDeckDefinition> played = data.FindProfileDeck(0, *red);
    ASSERT_NE(played, nullptr);
    std::vector<std::wstring> names;
    for (const auto& [number, entry] : played->GetMainCards()) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"C01", L"C03", L"U00"})) << "one copy of C01 went to the sideboard";
    std::array<int32_t, 5> lands = {};
    ASSERT_TRUE(data.GetProfileLandChoice(0, *red, lands));
    EXPECT_EQ(lands, (std::array<int32_t, 5>{0, 0, 0, 10, 7}));
    EXPECT_FALSE(data.IsDeckHighlighted(0, *red));
    EXPECT_EQ(data.FindProfileDeck(1, *red), nullptr) << "no profile on seat 1";
    std::shared_ptr<VOR::CDeckDefinition> pool = VOR::CDeckTable::Instance().FindDeck(L"Q77_SEALED_POOL");
    EXPECT_EQ(data.FindProfileDeck(0, *pool), nullptr) << "no record of that deck";
}

// The games a profile has won, which the library's difficulty filter asks about: the win counters
// (statistics 1 to 21) summed, nothing else; a seat without a profile has won none.
TEST_F(ProfileDecksTest, GamesWonSumTheWinCounters)
{
    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    slots.SetActiveSlot(0);
    ASSERT_TRUE(slots.CreateDefaultProfile());
    slots.AssignPlayerSeat(0, 0, true);
    Player& p = *slots.GetPlayer(0);
    CPlayerData data(slots);
    EXPECT_EQ(data.ProfileCounterTotal(0), 0) << "a new profile";
    p.AddStat(0, 40);
    p.AddStat(22, 7);
    EXPECT_EQ(data.ProfileCounterTotal(0), 0) << "other statistics do not count";
    p.AddStat(1, 1);
    p.AddStat(21, 2);
    EXPECT_EQ(data.ProfileCounterTotal(0), 3);
    EXPECT_EQ(data.ProfileCounterTotal(1), 0) << "no profile on seat 1";
    EXPECT_EQ(data.ProfileCounterTotal(-1), 0);
}

} // namespace
