// Achievements and statistics: one unlock in flight at a time, confirmation by a fresh receipt,
// result codes, other games' callbacks, missing services, and states kept across a restart.
#include "StorefrontDouble.h"

#include "engine/storefront/SteamAchievements.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace storetest;

namespace {

// Runs the achievements object against a scripted storefront. Tests set what the double answers,
// step whole frames, and then read its log of calls, where each entry is a string such as "set
// FIRST_DUEL". The fixture owns the achievements object, while store is a plain pointer it never
// deletes.
class AchievementsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = UseDouble();
        ASSERT_EQ(qv_Steam_Initialise("game"), 0);
        Remake();
    }
    // A fresh object, as at start-up: its first request goes out from Initialise.
    void Remake()
    {
        // The old object is destroyed first; assignment alone would build the new one while the
        // old one was still alive.
        achievements.reset();
        achievements = QV::CSteamAchievements::Create();
        // Names are the storefront's and numbers are the game's. All are registered before
        // Initialise.
        achievements->AddAchievement("FIRST_DUEL", 3);
        achievements->AddAchievement("TEN_WINS", 5);
        achievements->AddAchievement("UNUSED", 9);
        achievements->AddStat("WINS", 1);
        ASSERT_EQ(achievements->Initialise(), 0);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the object goes while the storefront is still running, and the
        // backend is removed last.
        achievements.reset();
        qv_Steam_Shutdown();
        QV::Storefront::Instance().SetBackend(nullptr);
    }
    // One game frame: the storefront's pump, then the update.
    void Frame()
    {
        // Callbacks run first, so a receipt that arrives in this frame is acted on by the same
        // frame's Update.
        qv_Steam_RunCallbacks();
        achievements->Update();
    }
    int Calls(const std::string& call) { return static_cast<int>(std::count(store->calls.begin(), store->calls.end(), call)); }
    // Index of the first such call, or the length of the log when it was never made.
    size_t Position(const std::string& call)
    {
        return static_cast<size_t>(std::find(store->calls.begin(), store->calls.end(), call) - store->calls.begin());
    }

    StorefrontDouble* store = nullptr;
    std::unique_ptr<QV::CSteamAchievements> achievements;
};

TEST_F(AchievementsTest, UnlocksGoOutOneAtATimeAndWaitForConfirmation)
{
    EXPECT_EQ(achievements->GameId(), 0x345678u);
    achievements->QueueUnlock(3);
    achievements->QueueUnlock(5);
    EXPECT_EQ(achievements->GetFirstPendingUnlock(), 3);
    Frame(); // statistics received, and 3 is sent
    EXPECT_EQ(Calls("set FIRST_DUEL"), 1);
    EXPECT_EQ(achievements->GetState(3), QV::QV_ACHIEVEMENT_SENT);
    // A sent unlock already counts as unlocked for the game, but as stored only after
    // confirmation.
    EXPECT_TRUE(achievements->IsAchievementUnlocked(3));
    EXPECT_FALSE(achievements->IsAchievementStored(3));
    EXPECT_EQ(Calls("set TEN_WINS"), 0);
    // The state of 3 has to be checked in the very frame that sends 5, since later it would be
    // confirmed anyway. The limit of 10 frames turns a stalled queue into a failed test, not an
    // endless one.
    for (int i = 0; i < 10 && Calls("set TEN_WINS") == 0; ++i) {
        Frame();
        if (Calls("set TEN_WINS") == 1) {
            EXPECT_EQ(achievements->GetState(3), QV::QV_ACHIEVEMENT_UNLOCKED) << "5 goes out only once 3 is confirmed";
        }
    }
    // Time for 5 to be confirmed, and for any repeated call to show up in the counts below.
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(achievements->GetState(3), QV::QV_ACHIEVEMENT_UNLOCKED);
    EXPECT_TRUE(achievements->IsAchievementStored(3));
    EXPECT_EQ(Calls("set TEN_WINS"), 1);
    EXPECT_EQ(Calls("set FIRST_DUEL"), 1);
    EXPECT_GT(Position("set TEN_WINS"), Position("set FIRST_DUEL"));
    EXPECT_EQ(achievements->GetState(5), QV::QV_ACHIEVEMENT_UNLOCKED);
    EXPECT_EQ(achievements->GetFirstPendingUnlock(), -1);
}

TEST_F(AchievementsTest, UnlockedOrUnknownIdsLeaveTheQueueWithoutACall)
{
    // Set after Initialise sent its request but before the receipt is handled, so the state read
    // on receipt is the unlocked one.
    store->achieved["TEN_WINS"] = true;
    Frame();
    EXPECT_EQ(achievements->GetState(5), QV::QV_ACHIEVEMENT_UNLOCKED);
    achievements->QueueUnlock(5);
    // 42 was never registered; it must be dropped and not block the queue.
    achievements->QueueUnlock(42);
    Frame();
    Frame();
    EXPECT_EQ(achievements->GetFirstPendingUnlock(), -1);
    EXPECT_EQ(Calls("set TEN_WINS"), 0);
    EXPECT_EQ(Calls("store"), 0);
    // Clearing a locked achievement calls nothing; clearing an unlocked one does.
    EXPECT_FALSE(achievements->ClearAchievement(3));
    EXPECT_EQ(Calls("clear FIRST_DUEL"), 0);
    EXPECT_TRUE(achievements->ClearAchievement(5));
    EXPECT_EQ(Calls("clear TEN_WINS"), 1);
    // The state changes at once, without waiting for a frame.
    EXPECT_EQ(achievements->GetState(5), QV::QV_ACHIEVEMENT_LOCKED);
}

TEST_F(AchievementsTest, ResultCodesAndOtherGames)
{
    // A failed receipt is asked for again on the next frame.
    store->receivedResults = {QV::STOREFRONT_RESULT_FAIL};
    Remake();
    // The log is restarted with a single request, so a count of 2 below means exactly one repeat.
    store->calls = {"request"};
    Frame();
    EXPECT_FALSE(achievements->Received());
    Frame();
    EXPECT_EQ(Calls("request"), 2);
    Frame();
    EXPECT_TRUE(achievements->Received());

    // A receipt for another game changes nothing.
    store->achieved["FIRST_DUEL"] = true;
    // The double now holds FIRST_DUEL as achieved while the object still has it locked. Any
    // reading of the states would show as unlocked, so a locked state proves that the receipt was
    // ignored.
    store->Broadcast(QV::STOREFRONT_STATS_RECEIVED, QV::STOREFRONT_RESULT_OK, 0x999);
    Frame();
    EXPECT_EQ(achievements->GetState(3), QV::QV_ACHIEVEMENT_LOCKED);
    // A store the storefront refused (8) reads every state again; other results do not.
    store->Broadcast(QV::STOREFRONT_STATS_STORED, QV::STOREFRONT_RESULT_FAIL);
    Frame();
    EXPECT_EQ(achievements->GetState(3), QV::QV_ACHIEVEMENT_LOCKED);
    store->Broadcast(QV::STOREFRONT_STATS_STORED, QV::STOREFRONT_RESULT_INVALID_PARAM);
    Frame();
    EXPECT_EQ(achievements->GetState(3), QV::QV_ACHIEVEMENT_UNLOCKED);

    EXPECT_TRUE(achievements->SetStat(1, 12));
    EXPECT_EQ(achievements->GetStat(1), 12);
    // Statistic 2 was never registered: setting it is refused and reading it gives 0.
    EXPECT_FALSE(achievements->SetStat(2, 12));
    EXPECT_EQ(achievements->GetStat(2), 0);
}

TEST(AchievementsServices, MissingServicesGive69)
{
    // Each pass uses a new double lacking one of the two services. The storefront itself still
    // starts; only the achievements refuse to.
    for (QV::StorefrontInterface missing : {QV::STOREFRONT_USER_STATS, QV::STOREFRONT_USER}) {
        StorefrontDouble* store = UseDouble();
        store->missing[missing] = true;
        ASSERT_EQ(qv_Steam_Initialise("game"), 0);
        auto achievements = QV::CSteamAchievements::Create();
        EXPECT_EQ(achievements->Initialise(), QV::QV_ERR_UNSUPPORTED);
        EXPECT_FALSE(achievements->IsInitialised());
        // Without a successful Initialise, queueing and updating must not reach the storefront at
        // all.
        achievements->QueueUnlock(1);
        achievements->Update();
        EXPECT_TRUE(store->calls.empty());
        achievements.reset();
        qv_Steam_Shutdown();
    }
    QV::Storefront::Instance().SetBackend(nullptr);
}

TEST(AchievementsLocal, StatesAndStatisticsSurviveARestart)
{
    LocalStoreFolder folder;
    ASSERT_TRUE(folder.started);
    {
        auto achievements = QV::CSteamAchievements::Create();
        achievements->AddAchievement("FIRST_DUEL", 3);
        achievements->AddStat("WINS", 1);
        ASSERT_EQ(achievements->Initialise(), 0);
        achievements->QueueUnlock(3);
        // Runs until the queue is empty, which happens once 3 is confirmed, or for 10 frames at
        // most.
        for (int i = 0; i < 10 && achievements->GetFirstPendingUnlock() != -1; ++i) {
            qv_Steam_RunCallbacks();
            achievements->Update();
        }
        EXPECT_EQ(achievements->GetState(3), QV::QV_ACHIEVEMENT_UNLOCKED);
        // No frame follows this call before the object is destroyed and the store restarted, yet
        // the 7 must still be there afterwards.
        EXPECT_TRUE(achievements->SetStat(1, 7));
    }
    folder.Restart();
    auto again = QV::CSteamAchievements::Create();
    again->AddAchievement("FIRST_DUEL", 3);
    // Registered only in the second run, so the store has no unlock for it and it must read as
    // locked.
    again->AddAchievement("OTHER", 4);
    again->AddStat("WINS", 1);
    ASSERT_EQ(again->Initialise(), 0);
    // One pump without an Update is enough to take in the receipt and fill the states.
    qv_Steam_RunCallbacks();
    EXPECT_TRUE(again->Received());
    EXPECT_EQ(again->GetState(3), QV::QV_ACHIEVEMENT_UNLOCKED);
    EXPECT_EQ(again->GetState(4), QV::QV_ACHIEVEMENT_LOCKED);
    EXPECT_EQ(again->GetStat(1), 7);
}

} // namespace
