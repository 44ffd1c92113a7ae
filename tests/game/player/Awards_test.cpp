// Awards: achievements through the local storefront's store and without a storefront, the
// gates, avatar and title rows, progress, synchronisation and the display keys.
#include "game/player/Awards.h"

#include "game/player/Player.h"
#include "game/player/UserOptions.h"

#include "engine/data/TextTable.h"
#include "engine/storefront/SteamAchievements.h"
#include "engine/storefront/StorefrontDouble.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Awards and UserOptions are set up through static calls, so anything one test installs would
// still be in force for the next. SetUp therefore installs a known state and TearDown takes it
// away again.
class AwardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Supplies 30 avatar records, rows 0 to 29, all locked. An unlock then shows as a change
        // from 1 to 0, and row 30 is the first one outside the table.
        UserOptions::SetPersonaSource([] {
            std::vector<AvatarRecord> list(30);
            for (AvatarRecord& a : list) a.locked = 1;
            return list;
        });
        player.options = std::make_unique<UserOptions>(&player);
        Awards::Install();
    }
    void TearDown() override
    {
        // The services can hold lambdas that refer to locals of the test body, which are gone by
        // the time TearDown runs. Replacing them with an empty set keeps a later call from
        // reaching those locals.
        Awards::SetServices({});
        UserOptions::SetPersonaSource(nullptr);
        UserOptions::SetAwardHook(nullptr);
        UserOptions::SetTitleAwardHook(nullptr);
    }
    // Each achievement takes three consecutive slots and the middle one holds the awarded state,
    // so achievement 5 is read at 3 * 5 + 1 = 16.
    uint8_t Entry(const Player& p, int n) const { return p.achievements[3 * static_cast<size_t>(n) + 1]; }
    Player player;
};

TEST_F(AwardsTest, AchievementsReachTheStorefrontStore)
{
    storetest::LocalStoreFolder folder;
    ASSERT_TRUE(folder.started);
    auto achievements = QV::CSteamAchievements::Create();
    char name[16];
    // The two-digit name carries the same number the game uses, so awarding 5 must show up in the
    // store as "ACH_05".
    for (int n = 0; n < AWARD_ACHIEVEMENT_ROWS; ++n) {
        std::snprintf(name, sizeof name, "ACH_%02d", n);
        achievements->AddAchievement(name, n);
    }
    ASSERT_EQ(achievements->Initialise(), 0);
    // Runs the callbacks before each update, eight rounds in all, so that work answered by a
    // callback has finished before the test looks at the store.
    auto frames = [&] {
        for (int i = 0; i < 8; ++i) {
            qv_Steam_RunCallbacks();
            achievements->Update();
        }
    };
    frames();
    bool packOne = false;
    bool tutorial = false;
    // The lambdas capture the local flags by reference, so setting packOne or tutorial later opens
    // or closes a gate without installing the services again.
    Awards::SetServices({achievements.get(), [&] { return tutorial; }, [&](int32_t pack) { return pack == 1 && packOne; }, nullptr, nullptr, nullptr});

    Awards::AwardAchievement(&player, 5);
    // The player's entry, the changed flag and the just-unlocked bit are set by the call itself.
    // The store is read only after more frames have run.
    EXPECT_EQ(Entry(player, 5), 1);
    EXPECT_TRUE(player.achievementsChanged);
    EXPECT_TRUE(player.options->IsMaskBit64(OptionsAt::JUST_ACHIEVEMENTS, 5));
    frames();
    bool stored = false;
    ASSERT_TRUE(folder.store->GetAchievement("ACH_05", stored));
    EXPECT_TRUE(stored);
    EXPECT_TRUE(Awards::GetAchievementState(5));

    // Bit 5 is still set from the first award. Without clearing it, the check below could not tell
    // a repeated award from a new one.
    player.options->ClearJustUnlocked();
    EXPECT_TRUE(Awards::AwardProfileAchievement(&player, 5)) << "a second award still succeeds";
    EXPECT_FALSE(player.options->IsMaskBit64(OptionsAt::JUST_ACHIEVEMENTS, 5)) << "but is not new";

    // The same award is made on both sides of the packOne switch, so the pack gate is the only
    // thing that can account for the different result.
    Awards::AwardAchievement(&player, 31);
    EXPECT_EQ(Entry(player, 31), 0) << "pack 1 is not installed";
    packOne = true;
    Awards::AwardAchievement(&player, 31);
    EXPECT_EQ(Entry(player, 31), 1);
    tutorial = true;
    Awards::AwardAchievement(&player, 7);
    Awards::AwardTitle(&player, 3);
    EXPECT_EQ(Entry(player, 7), 0) << "a running tutorial blocks every award";
    EXPECT_FALSE(player.options->IsTitleUnlocked(3));
    tutorial = false;
    frames();

    // A profile loaded later copies the storefront's state.
    Player loaded;
    // The new player starts with no awards of its own. Entries 5 and 31 come from the store, while
    // 7 was blocked by the tutorial and stays 0, which makes the count 2.
    Awards::SyncAchievementsFromStorefront(&loaded);
    EXPECT_EQ(Entry(loaded, 5), 1);
    EXPECT_EQ(Entry(loaded, 31), 1);
    EXPECT_EQ(Entry(loaded, 7), 0);
    EXPECT_EQ(Awards::CountAchievedEntries(&loaded), 2);
    achievements.reset();
}

TEST_F(AwardsTest, WithoutAStorefrontTheAwardedPlayersBlockDecides)
{
    Player primary;
    // With no storefront object, state queries fall back on the player returned by the fourth
    // service.
    Awards::SetServices({nullptr, nullptr, nullptr, [&] { return &primary; }, nullptr, nullptr});
    // This is slot 13, the awarded state of achievement 4 by the same layout that Entry reads.
    primary.achievements[3 * 4 + 1] = 1;
    // The primary player's entry says nothing about this player's award.
    Awards::AwardAchievement(&player, 4);
    EXPECT_EQ(Entry(player, 4), 1);
    EXPECT_TRUE(player.options->IsMaskBit64(OptionsAt::JUST_ACHIEVEMENTS, 4));
    EXPECT_TRUE(Awards::GetAchievementState(4)) << "the state query reads the primary player";
    EXPECT_FALSE(Awards::GetAchievementState(5));
    // A number past the last achievement reads as not achieved.
    EXPECT_FALSE(Awards::GetAchievementState(38));
    EXPECT_TRUE(Awards::IndicateAchievementProgress(4, 40));
    // Both progress calls pass the same second argument, so the refusal comes from the number 50,
    // which is outside the achievements.
    EXPECT_FALSE(Awards::IndicateAchievementProgress(50, 40));
    Player transient;
    // A transient player takes no award: its entry stays 0 although the same call worked for the
    // ordinary player above.
    transient.transient = true;
    Awards::AwardAchievement(&transient, 4);
    EXPECT_EQ(Entry(transient, 4), 0);
    // A null player must be ignored; returning normally is the whole check.
    Awards::AwardAchievement(nullptr, 4);
}

TEST_F(AwardsTest, EachGrantedUnlockReportsItsMetric)
{
    std::vector<std::pair<int32_t, int32_t>> unlocks;
    bool tutorial = false;
    Awards::Services services;
    services.tutorialRunning = [&] { return tutorial; };
    services.packInstalled = [](int32_t) { return true; };
    // Records each report in call order, so the comparison at the end catches extra, missing and
    // reordered reports alike.
    services.metricsUnlock = [&](int32_t kind, int32_t number) { unlocks.emplace_back(kind, number); };
    Awards::SetServices(services);
    Awards::AwardAchievement(&player, 4);
    Awards::AwardAchievement(&player, 4); // a second award still succeeds, and is reported again
    Awards::AwardAvatar(&player, 2);
    Awards::AwardAvatar(&player, 2); // already unlocked: nothing
    Awards::AwardTitle(&player, 3);
    Awards::AwardTitle(&player, 3);
    Awards::AwardAvatar(&player, 30); // outside the table
    tutorial = true;
    Awards::AwardAchievement(&player, 5);
    Awards::AwardTitle(&player, 6);
    // Kind 0 is an achievement, 3 an avatar and 4 a title. The repeated avatar and title, avatar
    // row 30 and both awards made during the tutorial leave nothing in the list.
    EXPECT_EQ(unlocks, (std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {0, 4}, {3, 2}, {4, 3}}));
}

TEST_F(AwardsTest, AvatarAndTitleRows)
{
    Awards::SetServices({nullptr, nullptr, [](int32_t) { return true; }, nullptr, nullptr, nullptr});
    // The rows sit on both sides of each bound: avatars run from 0 to 29 and titles from 0 to 25.
    struct Case {
        int row;
        bool avatar, accepted;
    } cases[] = {{0, true, true}, {29, true, true}, {30, true, false}, {-1, true, false}, {0, false, true}, {25, false, true}, {26, false, false}};
    for (const Case& c : cases) {
        if (c.avatar) {
            Awards::AwardAvatar(&player, c.row);
            EXPECT_EQ(player.options->IsAvatarUnlocked(c.row), c.accepted) << "avatar " << c.row;
            // The lock query has three answers: 0 for unlocked, 1 for a row still locked and -1
            // for a row outside the table. Row 29 gives 0 here, while rows 30 and -1 give -1.
            EXPECT_EQ(player.options->AvatarEntryLocked(c.row), c.accepted ? 0 : c.row < 30 && c.row >= 0 ? 1
                                                                                                          : -1);
            EXPECT_EQ(player.options->IsMaskBit64(OptionsAt::JUST_AVATARS, c.row), c.accepted);
        } else {
            Awards::AwardTitle(&player, c.row);
            EXPECT_EQ(player.options->IsTitleUnlocked(c.row), c.accepted) << "title " << c.row;
            // This query answers true while the flag is clear, hence the negation.
            EXPECT_EQ(!player.options->IsTitleFlagNotSet(c.row), c.accepted);
        }
    }
    // A restored record unlocks what its masks name.
    UserOptions restored(&player);
    const std::vector<uint8_t> block = player.options->SnapshotOptions();
    ASSERT_TRUE(restored.RestoreOptions({static_cast<uint32_t>(block.size()), block.data()}));
    // Restoring brings back the masks but not yet the avatar list, so row 29 stays locked until
    // ApplyUnlockMasks runs. Avatar 28 and title 24 were never awarded and show that only named
    // rows change.
    EXPECT_EQ(restored.AvatarEntryLocked(29), 1);
    restored.ApplyUnlockMasks();
    EXPECT_EQ(restored.AvatarEntryLocked(29), 0);
    EXPECT_EQ(restored.AvatarEntryLocked(28), 1);
    EXPECT_FALSE(restored.IsTitleFlagNotSet(25));
    EXPECT_TRUE(restored.IsTitleFlagNotSet(24));

    // The options record's all-planes title comes through the installed hook.
    for (int plane = 1; plane <= 7; ++plane) player.options->SetTravelledToPlane(plane);
    // No title is awarded directly here; marking planes 1 to 7 as visited is what earns it.
    EXPECT_TRUE(player.options->IsTitleUnlocked(OPTIONS_ALL_PLANES_TITLE));
}

TEST_F(AwardsTest, DisplayKeys)
{
    qv_TextTable_Create(0);
    qv_TextTable_AddText(qv_TextTable_Instance(), L"ACHIEVEMENT_NAME_06", L"Sixth");
    qv_TextTable_AddText(qv_TextTable_Instance(), L"ACHIEVEMENT_NAME_05", L"Fifth");
    // The text query counts from one, so index 5 looks up "06". The key query below uses the
    // number as given and finds "05".
    EXPECT_EQ(Awards::GetAchievementNameText(5), L"Sixth");
    EXPECT_EQ(Awards::GetAchievementNameText(38), L"ERROR");
    EXPECT_EQ(Awards::GetAchievementNameKey(5), L"Fifth");
    // A key with no entry comes back in brackets, which also shows the number that was looked up:
    // index 0 became 01.
    EXPECT_EQ(Awards::GetAchievementDescText(0), L"[ACHIEVEMENT_DESC_01]");
    EXPECT_EQ(Awards::GetAchievementHowToKey(38), L"[ACHIEVEMENT_HOWTO_38]");
    qv_TextTable_Destroy();
}

} // namespace
