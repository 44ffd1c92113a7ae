// Leaderboards: request states, the ranges asked for, the friends window, friend positions,
// busy and missing-board results, and the local store's ranking and uploads.
#include "StorefrontDouble.h"

#include "engine/storefront/SteamLeaderboard.h"

#include <gtest/gtest.h>

using namespace storetest;
using QV::qvLeaderboardRow;

namespace {

// Users, ranks and scores all differ, so a check can tell which one a row shows: Entries(3) gives
// users 1 to 3, ranks 10 to 12 and scores 1000 down to 998.
std::vector<QV::StorefrontEntry> Entries(int count, uint64_t firstUser = 1)
{
    std::vector<QV::StorefrontEntry> out;
    for (int i = 0; i < count; ++i) {
        QV::StorefrontEntry e;
        e.user = firstUser + i;
        e.globalRank = 10 + i;
        e.score = 1000 - i;
        out.push_back(e);
    }
    return out;
}

// Runs the board against the scripted double. The store pointer is borrowed: UseDouble moves the
// owning pointer into the Storefront singleton, which outlives each test, so TearDown shuts the
// layer down and then takes the double out.
class LeaderboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = UseDouble();
        ASSERT_EQ(qv_Steam_Initialise("game"), 0);
        board.Initialise();
        board.AddBoard("WINS", 4);
        board.SetPageSize(10);
    }
    void TearDown() override
    {
        qv_Steam_Shutdown();
        QV::Storefront::Instance().SetBackend(nullptr);
    }
    StorefrontDouble* store = nullptr;
    QV::CSteamLeaderboard board;
};

TEST_F(LeaderboardTest, RequestsRunThroughTheirStates)
{
    // The double copies its entries when a page is requested, which happens inside the first pump,
    // so the rows must be in place before it.
    store->entries = Entries(3);
    EXPECT_EQ(board.GetState(), QV::QV_BOARD_NOTHING);
    EXPECT_EQ(board.SelectBoard(4), 0);
    EXPECT_EQ(board.GetState(), QV::QV_BOARD_FINDING);
    EXPECT_TRUE(board.IsBusy());
    EXPECT_EQ(board.SelectBoard(4), QV::QV_ERR_BUSY);
    std::string name;
    board.GetBoardName(name);
    EXPECT_EQ(name, "WINS");
    qv_Steam_RunCallbacks(); // found: the page is asked for
    EXPECT_EQ(board.GetState(), QV::QV_BOARD_DOWNLOADING);
    EXPECT_EQ(board.DownloadRange(0, 10), QV::QV_ERR_BUSY);
    // An answer posted while the pump runs waits for the next pump, so finding and downloading
    // take two calls.
    qv_Steam_RunCallbacks();
    EXPECT_EQ(board.GetState(), QV::QV_BOARD_DONE);
    EXPECT_FALSE(board.IsBusy());
    ASSERT_EQ(board.GetNumRows(), 3);
    std::vector<qvLeaderboardRow> rows;
    board.CopyRows(rows);
    EXPECT_EQ(rows[0].rank, 10);
    EXPECT_EQ(rows[0].name, L"user1");

    // An empty page fails; so does a board the storefront does not find; an unknown id is -1.
    store->entries.clear();
    board.DownloadRange(0, 10);
    qv_Steam_RunCallbacks();
    EXPECT_EQ(board.GetState(), QV::QV_BOARD_FAILED);
    store->findFails = true;
    board.SelectBoard(4);
    qv_Steam_RunCallbacks();
    EXPECT_EQ(board.GetState(), QV::QV_BOARD_FAILED);
    // SelectBoard gives 0 even for an id that was never added; only the state tells, and without a
    // pump.
    EXPECT_EQ(board.SelectBoard(99), 0);
    EXPECT_EQ(board.GetState(), QV::QV_BOARD_UNKNOWN);
    board.GetBoardName(name);
    EXPECT_EQ(name, "");
}

TEST_F(LeaderboardTest, RangesAndTheFriendsWindow)
{
    store->entries = Entries(3);
    board.SetFilter(0); // around the user
    board.SelectBoard(4);
    qv_Steam_RunCallbacks();
    EXPECT_EQ(store->lastRequest, QV::STOREFRONT_BOARD_AROUND_USER);
    // A page of 10 around the user is four rows before, the user at 0 and five after.
    EXPECT_EQ(store->lastStart, -4);
    EXPECT_EQ(store->lastEnd, 5);
    qv_Steam_RunCallbacks();
    board.SetFilter(1); // global
    board.SetFilter(7); // ignored
    EXPECT_EQ(board.GetFilter(), 1);
    board.SetFirstRow(0);
    // The caller's range is zero-based with an exclusive end and the store's is one-based and
    // inclusive, so 0..10 becomes 1..10. The board is already found, so the request reaches the
    // double before any pump.
    board.DownloadRange(0, 10);
    EXPECT_EQ(store->lastRequest, QV::STOREFRONT_BOARD_GLOBAL);
    EXPECT_EQ(store->lastStart, 1);
    EXPECT_EQ(store->lastEnd, 10);
    qv_Steam_RunCallbacks();

    board.SetFilter(2);
    struct Case {
        int start, end, count;
        int firstUser, rows; // the first row's user (entries hold users 1..count) and the row count
    };
    // The double answers with all its entries whatever the range, so the board cuts the friends
    // window itself. While count is at least end, the window is start..end-1. A shorter list moves
    // it back by end - count, but not below 0: 5..10 of 8 entries moves back 2 and still has 5
    // rows.
    const Case cases[] = {
        {1, 10, 25, 2, 9}, // indices 1..9
        {1, 10, 12, 2, 9}, // the window still fits: 1..9
        {1, 10, 10, 2, 9}, //
        {1, 10, 5, 1, 5},  // a shorter list: from max(0, 1 + 5 - 10) = 0 to 4
        {5, 10, 8, 4, 5},  // from 5 + 8 - 10 = 3 to 7
        {0, 10, 0, 0, 0},  // nothing: failed
    };
    for (const Case& c : cases) {
        store->entries = Entries(c.count);
        ASSERT_EQ(board.DownloadRange(c.start, c.end), 0);
        qv_Steam_RunCallbacks();
        std::vector<qvLeaderboardRow> rows;
        board.CopyRows(rows);
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows) << c.start << ".." << c.end << " of " << c.count;
        if (c.rows) {
            EXPECT_EQ(rows[0].user, static_cast<uint64_t>(c.firstUser)) << c.count;
        }
        EXPECT_EQ(board.GetState(), c.rows ? QV::QV_BOARD_DONE : QV::QV_BOARD_FAILED);
    }
}

TEST_F(LeaderboardTest, FriendPositionsMyEntryAndUploads)
{
    store->entries = Entries(5, 998); // the local user (1000) is third
    EXPECT_EQ(board.RequestFriendRank(4), 0);
    EXPECT_EQ(board.GetFriendRankState(), QV::QV_BOARD_FINDING);
    qv_Steam_RunCallbacks();
    EXPECT_EQ(board.GetFriendRankState(), QV::QV_BOARD_DOWNLOADING);
    EXPECT_EQ(store->lastRequest, QV::STOREFRONT_BOARD_FRIENDS);
    qv_Steam_RunCallbacks();
    int position = 0, count = 0;
    board.GetFriendRank(position, count);
    // The user's global rank here is 12, so 3 can only be the place in the friends list, counted
    // from 1.
    EXPECT_EQ(position, 3);
    EXPECT_EQ(count, 5);
    store->entries = Entries(1, 1000); // alone
    board.RequestFriendRank(4);
    qv_Steam_RunCallbacks();
    qv_Steam_RunCallbacks();
    board.GetFriendRank(position, count);
    // A list that holds only the user counts as no position: both outputs become -1, not 1 of 1.
    EXPECT_EQ(position, -1);
    EXPECT_EQ(count, -1);

    // My entry: names that come back empty are asked for again.
    store->entries = Entries(1, 1000);
    store->names[1000] = "Me";
    // The next two FriendPersonaName calls come back empty and the third gives "Me", so a name
    // taken from the first answer would not match.
    store->emptyNames = 2;
    board.RequestMyEntry(4);
    qv_Steam_RunCallbacks();
    qv_Steam_RunCallbacks();
    EXPECT_EQ(board.GetMyEntryState(), QV::QV_BOARD_DONE);
    qvLeaderboardRow mine;
    board.GetMyEntry(mine);
    EXPECT_EQ(mine.user, 1000u);
    EXPECT_EQ(mine.name, L"Me");

    // Uploads need a found board, and one at a time.
    const int32_t details[2] = {1, 2};
    // The lookups above for the friend position and the user's entry do not count: an upload needs
    // a board chosen by SelectBoard.
    EXPECT_EQ(board.UploadScore(10, 0, details, 2), QV::QV_ERR_NOT_FOUND_OBJECT);
    board.SelectBoard(4);
    qv_Steam_RunCallbacks();
    qv_Steam_RunCallbacks();
    EXPECT_EQ(board.UploadScore(10, 0, details, 2), 0);
    EXPECT_EQ(board.UploadScore(11, 0, details, 2), QV::QV_ERR_BUSY);
    qv_Steam_RunCallbacks();
    EXPECT_EQ(board.UploadScore(11, 0, nullptr, 0), 0);
}

TEST_F(LeaderboardTest, NamesNotYetKnownAreAskedForABoundedNumberOfTimes)
{
    store->entries = Entries(2);
    store->emptyNames = 100; // never known
    board.SetFilter(1);
    board.SelectBoard(4);
    // One pump finds the board and one brings the page, which leaves ten for repeated name
    // lookups. The board must then be done with its rows although the names stay unknown; an
    // endless retry would keep it busy or leave an answer queued.
    for (int i = 0; i < 12; ++i) qv_Steam_RunCallbacks();
    EXPECT_EQ(board.GetState(), QV::QV_BOARD_DONE);
    EXPECT_FALSE(board.IsBusy());
    EXPECT_EQ(board.GetNumRows(), 2);
    EXPECT_EQ(QV::Storefront::Instance().Pending(), 0u);
}

TEST(LeaderboardLocal, RankingTiesForcedUploadsAndBoardsMadeOnLookUp)
{
    LocalStoreFolder folder;
    ASSERT_TRUE(folder.started);
    QV::LocalStorefront& store = *folder.store;
    const uint64_t self = qv_Steam_GetSteamID();
    for (uint64_t u = 1; u <= 4; ++u) ASSERT_TRUE(store.AddUser(u, "player" + std::to_string(u)));
    ASSERT_TRUE(store.AddFriend(self, 2));
    ASSERT_TRUE(store.AddFriend(self, 3));

    QV::CSteamLeaderboard board;
    board.Initialise();
    board.AddBoard("Season'; DROP TABLE entries; --", 1); // a name, nothing more
    board.SetPageSize(10);
    board.SetFilter(1);
    board.SelectBoard(1);
    qv_Steam_RunCallbacks();
    qv_Steam_RunCallbacks();
    EXPECT_EQ(board.GetState(), QV::QV_BOARD_FAILED) << "a new board has no rows";
    EXPECT_EQ(board.GetEntryCount(), 0);

    // Scores of other users, as their own uploads would store them.
    uint64_t handle = 0;
    // The callback writes to the local handle, so the pump has to run while it is in scope. The
    // same text must lead to the board that the look-up above made.
    store.FindLeaderboard(&handle, "Season'; DROP TABLE entries; --", [&](bool, uint64_t b) { handle = b; });
    qv_Steam_RunCallbacks();
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(store.UploadFor(1, handle, QV::STOREFRONT_UPLOAD_KEEP_BEST, 500));
    ASSERT_TRUE(store.UploadFor(2, handle, QV::STOREFRONT_UPLOAD_KEEP_BEST, 300));
    ASSERT_TRUE(store.UploadFor(3, handle, QV::STOREFRONT_UPLOAD_KEEP_BEST, 300));
    ASSERT_TRUE(store.UploadFor(1, handle, QV::STOREFRONT_UPLOAD_KEEP_BEST, 100)); // not better: kept
    ASSERT_TRUE(store.UploadFor(4, handle, QV::STOREFRONT_UPLOAD_FORCE, 900));
    ASSERT_TRUE(store.UploadFor(4, handle, QV::STOREFRONT_UPLOAD_FORCE, 50)); // forced: replaced
    const int32_t details[3] = {7, 8, 9};
    // The empty page left the state at failed, but the board itself was found, so the upload is
    // accepted.
    ASSERT_EQ(board.UploadScore(300, 0, details, 3), 0); // ties with 2 and 3, uploaded later
    qv_Steam_RunCallbacks();
    EXPECT_FALSE(board.UploadPending());

    board.DownloadRange(0, 10);
    qv_Steam_RunCallbacks();
    std::vector<qvLeaderboardRow> rows;
    board.CopyRows(rows);
    ASSERT_EQ(rows.size(), 5u);
    // User 1 keeps 500, users 2, 3 and self tie at 300 in upload order, and user 4 ends on the
    // forced 50. Ties do not share a rank: the ranks run from 1 to 5.
    const uint64_t order[5] = {1, 2, 3, self, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i].user, order[i]) << i;
        EXPECT_EQ(rows[i].rank, i + 1);
    }
    EXPECT_EQ(rows[0].score, 500);
    EXPECT_EQ(rows[4].score, 50);
    EXPECT_EQ(rows[1].name, L"player2");

    board.RequestFriendRank(1);
    qv_Steam_RunCallbacks();
    qv_Steam_RunCallbacks();
    int position = 0, count = 0;
    board.GetFriendRank(position, count);
    // Friends 2 and 3 plus the user make three; users 1 and 4 are left out, so global rank 4
    // becomes position 3.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(position, 3);

    board.SetFilter(0);
    // The range around the user comes from the page size, so the empty range passed here does not
    // narrow it.
    board.DownloadRange(0, 0);
    qv_Steam_RunCallbacks();
    rows.clear();
    board.CopyRows(rows);
    ASSERT_EQ(rows.size(), 5u) << "ranks 1..5 lie within -4..5 of the user's rank 4";
    // More than 64 details are refused.
    std::vector<int32_t> many(65, 1);
    // Starts as true so that the check passes only if the callback ran and delivered false.
    bool ok = true;
    store.UploadScore(&ok, handle, QV::STOREFRONT_UPLOAD_FORCE, 1, many.data(), 65, [&](bool r) { ok = r; });
    qv_Steam_RunCallbacks();
    EXPECT_FALSE(ok);
}

} // namespace
