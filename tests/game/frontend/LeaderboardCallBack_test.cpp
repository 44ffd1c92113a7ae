// The leaderboard screen's script object "LB" and the view behind it: the board states and their
// error categories through "update" (a scripted board), and pages, rows, the own entry, the
// ranked-players line and the friends' values over the local store with a board of 25 players.
#include "engine/storefront/StorefrontDouble.h"

#include "game/frontend/LeaderboardCallBack.h"
#include "game/frontend/LeaderboardView.h"
#include "game/player/Player.h"

#include "engine/data/TextTable.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "engine/storefront/LocalStorefront.h"
#include "engine/storefront/SteamUtility.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

namespace {

// Runs a chunk on the state's thread and joins its results with commas, so "return 2, false" gives
// "2,false". A chunk that returns nothing gives an empty text, and a load or run error comes back
// as "ERR:" plus the message instead of failing the test here.
std::string evalIn(QV::CLuaState& state, const std::string& code)
{
    lua_State* L = state.GetLuaThread();
    // Empties the stack first: the loop below takes everything on it for a result, and a failed
    // earlier chunk leaves its message there.
    lua_settop(L, 0);
    if (luaL_dostring(L, code.c_str()) != 0) return std::string("ERR:") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    std::string out;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (i > 1) out += ",";
        // Lua's own tostring turns nil and booleans into text, which lua_tostring alone answers
        // with a null pointer.
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        out += lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        // The converted text must go before the next pass, because the loop reads lua_gettop again
        // and would count it as one more result.
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    return out;
}

// A board whose states the test sets; it records what it is asked.
class ScriptedBoard : public QV::ILeaderboard {
public:
    int state = QV::QV_BOARD_NOTHING;
    int mineState = QV::QV_BOARD_NOTHING;
    int friendsState = QV::QV_BOARD_NOTHING;
    int boardId = 0;
    bool busy = false;
    QV::qvLeaderboardRow mine;
    // -1 means never asked; a request stores the board id it was made for, so a test can check
    // both that it came and for which board.
    int friendsAsked = -1;
    int mineAsked = -1;

    int Initialise() override { return 0; }
    void AddBoard(const std::string&, int) override {}
    // The comma expression stores the id and then returns 0, the same return the double's other
    // requests give.
    int SelectBoard(int id) override { return boardId = id, 0; }
    int UploadScore(int32_t, int, const int32_t*, int) override { return 0; }
    int RequestMyEntry(int id) override { return mineAsked = id, 0; }
    int DownloadRange(int, int) override { return 0; }
    void GetBoardName(std::string& out) override { out.clear(); }
    int GetBoardId() override { return boardId; }
    int GetNumBoards() override { return 18; }
    int GetState() override { return state; }
    void SetState(int s) override { state = s; }
    int GetMyEntryState() override { return mineState; }
    void SetMyEntryState(int s) override { mineState = s; }
    bool IsMyEntryBusy() override { return false; }
    void SetPageSize(int) override {}
    void SetDetailsPerRow(int) override {}
    int GetNumRows() override { return 0; }
    void CopyRows(std::vector<QV::qvLeaderboardRow>&) override {}
    int GetEntryCount() override { return 0; }
    int GetFirstRow() override { return 0; }
    void SetFirstRow(int) override {}
    void SetFilter(int) override {}
    int GetFilter() override { return 1; }
    bool IsBusy() override { return busy; }
    bool GetFlag() override { return false; }
    void SetFlag(bool) override {}
    void GetMyEntry(QV::qvLeaderboardRow& out) override { out = mine; }
    void ClearMyEntry() override { mine = {}; }
    int GetFriendRankState() override { return friendsState; }
    int RequestFriendRank(int id) override { return friendsAsked = id, 0; }
    // A fixed answer that does not look at friendsState, so a script answer other than 3 and 12
    // shows that the caller checked the state first.
    void GetFriendRank(int& position, int& count) override { position = 3, count = 12; }
};

// A view over a ScriptedBoard with switches for the slot and the storefront. The service lambdas
// hold this object's address, so it must stay in place and outlive the callback object built from
// Services(); the tests declare it first for that.
struct Scripted {
    ScriptedBoard* board = nullptr;
    std::unique_ptr<LeaderboardView> view;
    Player slot;
    bool haveSlot = true;
    bool online = true;
    int refreshed = 0;
    Scripted()
    {
        auto b = std::make_unique<ScriptedBoard>();
        // The plain pointer is taken before the move below hands ownership to the view; it is
        // valid as long as the view lives.
        board = b.get();
        view = std::make_unique<LeaderboardView>(std::move(b));
        slot.slotIndex = 2;
    }
    LeaderboardServices Services()
    {
        LeaderboardServices s;
        s.view = [this] { return view.get(); };
        // A null slot stands for nobody at the primary slot; the tests flip haveSlot between
        // updates, since the lambda reads it at each call.
        s.primarySlot = [this] { return haveSlot ? &slot : nullptr; };
        s.online = [this] { return online; };
        s.refreshMenus = [this] { ++refreshed; };
        return s;
    }
};

} // namespace

TEST(LeaderboardCallBack, UpdateMapsTheBoardStateToTheScreensErrorAndOwnEntry)
{
    struct Case {
        int state;
        int errorCode;
        bool fetches; // the own entry is taken (mine is done)
        bool clears;  // the own entry is emptied
    };
    // The own entry is DONE in each row, so the board's state alone decides what happens to it.
    // States 0 and 1 give error 1, 2 and 7 give 3, -1 gives 2, the others 0. Error and entry are
    // independent: state 2 is an error and still fetches, while -2 is no error and leaves the
    // entry alone.
    const Case cases[] = {
        {0, 1, false, false},
        {1, 1, false, false},
        {2, 3, true, false},
        {7, 3, true, false},
        {-1, 2, false, false},
        {6, 0, true, false},
        {3, 0, false, true},
        {4, 0, false, true},
        {5, 0, false, true},
        {-2, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // A fresh set for each row, so the starting values checked below hold and no row sees the
        // entry of the one before.
        Scripted s;
        CLeaderboardsCallBack lb(s.Services());
        EXPECT_EQ(lb.boardStatus, 2);
        EXPECT_EQ(lb.errorCode, 0);
        EXPECT_FALSE(lb.gotMyRank);
        // Leftover values tell the three outcomes apart: a fetch gives rank 4, a clear gives 0 and
        // an empty name, and an untouched entry keeps rank 9.
        lb.myName = L"earlier";
        lb.myRank = 9;
        s.board->state = c.state;
        s.board->mineState = QV::QV_BOARD_DONE;
        // The last field, 55, is the one that arrives in myRankSecond; the local store test finds
        // the user's id there.
        s.board->mine = QV::qvLeaderboardRow{4, L"Tamsin", 770, 55};
        EXPECT_EQ(lb.Update(), c.state);
        EXPECT_EQ(lb.errorCode, c.errorCode);
        EXPECT_EQ(lb.boardStatus, c.state);
        EXPECT_EQ(lb.gotMyRank, c.fetches);
        if (c.fetches) {
            EXPECT_EQ(lb.myRank, 4);
            EXPECT_EQ(lb.myName, L"Tamsin");
            EXPECT_EQ(lb.myScore, 770);
            EXPECT_EQ(lb.myRankSecond, 55u);
        } else if (c.clears) {
            EXPECT_EQ(lb.myRank, 0);
            EXPECT_TRUE(lb.myName.empty());
        } else {
            EXPECT_EQ(lb.myRank, 9);
        }
    }
}

TEST(LeaderboardCallBack, UpdateRefusesHighBoardsAndNeedsAnOnlineSlot)
{
    Scripted s;
    CLeaderboardsCallBack lb(s.Services());
    s.board->state = QV::QV_BOARD_DONE;
    // 18 equals the double's GetNumBoards, the first id past the end; 17 below is the last one
    // accepted. The refusal shows in the return value alone, as boardStatus keeps its starting 2.
    s.board->boardId = 18;
    EXPECT_EQ(lb.Update(), -1);
    EXPECT_EQ(lb.boardStatus, 2) << "a refused board changes nothing";
    s.board->boardId = 17;
    EXPECT_EQ(lb.Update(), 6);
    EXPECT_EQ(lb.errorCode, 0);

    s.haveSlot = false;
    // The board still says DONE, but without a slot the update answers 0 with error 1 and not the
    // board's 6.
    EXPECT_EQ(lb.Update(), 0);
    EXPECT_EQ(lb.errorCode, 1);

    // Signed in with the storefront off line: category 1, the menus refreshed, the state still read.
    s.haveSlot = true;
    s.slot.signedIn = true;
    s.online = false;
    EXPECT_EQ(lb.Update(), 6);
    EXPECT_EQ(lb.errorCode, 1);
    EXPECT_EQ(s.refreshed, 1);
    s.online = true;
    // The same board state gives error 0 once the storefront is back, so the error is worked out
    // anew at each update; the refresh count stays at 1.
    lb.Update();
    EXPECT_EQ(lb.errorCode, 0);
    EXPECT_EQ(s.refreshed, 1);

    // A busy board or an own entry not yet done leaves the entry as it was.
    s.board->mineState = QV::QV_BOARD_DOWNLOADING;
    // The earlier updates ran with the own entry's state still NOTHING, so gotMyRank is false up
    // to here, and each of the two blocked fetches must leave it so.
    lb.FetchMyEntry();
    EXPECT_FALSE(lb.gotMyRank);
    s.board->mineState = QV::QV_BOARD_DONE;
    s.board->busy = true;
    lb.FetchMyEntry();
    EXPECT_FALSE(lb.gotMyRank);
    s.board->busy = false;
    lb.FetchMyEntry(); // an absent entry still counts as fetched
    EXPECT_TRUE(lb.gotMyRank);
    EXPECT_EQ(lb.myRank, 0);
}

TEST(LeaderboardCallBack, TheScriptMethodsOfTheBoardsRequests)
{
    Scripted s;
    QV::CLuaState state;
    luaL_openlibs(state.GetLuaThread());
    qv_Lua_RegisterWideString(state.GetLuaThread());
    CLeaderboardsCallBack lb(s.Services());
    lb.Publish(state);
    state.Clear();
    EXPECT_EQ(evalIn(state, "return LB:get_board_status(), LB:get_error_code(), LB:get_have_we_got_my_rank()"), "2,0,false");
    // A plain 7 gives error 3 here and the friends' 0 gives error 1 below, the same pairs as the
    // board's states have in the update test.
    s.board->mineState = 7;
    s.board->friendsState = 0;
    EXPECT_EQ(evalIn(state, "return LB:get_Player_info_Status(), LB:get_Player_info_ErrorCode()"), "7,3");
    EXPECT_EQ(evalIn(state, "return LB:get_Friends_Only_Status(), LB:get_Friends_OnlyErrorCode()"), "0,1");
    // The board would answer 3 and 12, but its friends' state is not DONE yet, so the script gets
    // 0 and -1.
    EXPECT_EQ(evalIn(state, "return LB:get_Friends_List_Info()"), "0,-1");
    s.board->friendsState = 6;
    EXPECT_EQ(evalIn(state, "return LB:get_Friends_List_Info()"), "3,12");
    EXPECT_EQ(evalIn(state, "LB:Request_Friends_Only_Information(5)"), "");
    EXPECT_EQ(s.board->friendsAsked, 5);
    EXPECT_EQ(evalIn(state, "return LB:get_current_filter()"), "1");
    // The own score is asked for on the view's next update, once.
    EXPECT_EQ(evalIn(state, "LB:SetupAMyScoreDataRequest()"), "");
    EXPECT_TRUE(s.view->MyScoreRequested());
    // Board 3 differs from the -1 that mineAsked starts with, so the check below proves which
    // board the request went to.
    s.view->SetBoardId(3);
    s.board->state = QV::QV_BOARD_DONE;
    // SetupAMyScoreDataRequest only raised a flag in the view; this update passes the request to
    // the board and lowers the flag.
    EXPECT_EQ(evalIn(state, "return LB:update()"), "6");
    EXPECT_EQ(s.board->mineAsked, 3);
    EXPECT_FALSE(s.view->MyScoreRequested());
    // "set_active_board" with reset true forgets that the own entry was seen.
    lb.gotMyRank = true;
    EXPECT_EQ(evalIn(state, "LB:set_active_board(1, 2)"), "");
    EXPECT_TRUE(lb.gotMyRank);
    EXPECT_EQ(evalIn(state, "LB:set_active_board(1, 2, true) return LB:get_have_we_got_my_rank()"), "false");
}

TEST(LeaderboardCallBack, WithoutAViewTheMethodsAnswerTheEmptyForms)
{
    LeaderboardServices services;
    // The service is set and returns null. That is not the same as leaving it out, as the
    // LocalBoard fixture does, where the object has a view of its own.
    services.view = [] { return static_cast<LeaderboardView*>(nullptr); };
    services.primarySlot = [] { return static_cast<Player*>(nullptr); };
    QV::CLuaState state;
    luaL_openlibs(state.GetLuaThread());
    qv_Lua_RegisterWideString(state.GetLuaThread());
    CLeaderboardsCallBack lb(std::move(services));
    lb.Publish(state);
    state.Clear();
    EXPECT_EQ(evalIn(state, "return LB:get_total_number_of_ranked_players(), LB:get_rank(1), LB:get_score(1), LB:get_current_filter()"),
              "nil,-1,-1,-1");
    // Both wide strings are empty, so only the joining comma is left.
    EXPECT_EQ(evalIn(state, "return LB:get_name(1):tostring(), LB:get_number_of_ranked_players():tostring()"), ",");
    // An empty answer also shows that none of the four calls raised an error, which would come
    // back as "ERR:".
    EXPECT_EQ(evalIn(state, "LB:page_up() LB:page_down() LB:process_row_click(1) LB:set_active_board(0, 0, true)"), "");
    EXPECT_EQ(evalIn(state, "return LB:update(), LB:get_error_code()"), "0,1");
}

// Our fixture board "DUELS_WON" in a local store: 25 players with scores 2500, 2400, ... 100;
// player 13 is the store's own user.
class LocalBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.started);
        qv_TextTable_Create();
        // The numbers are the page's first rank, its last rank and the total; "%%" prints as a
        // single percent sign.
        qv_TextTable_AddText(qv_TextTable_Instance(), L"UI_LEADERBOARDS_PLAYERS_RANKED", L"Ranks %d to %d of %d players ranked (100%%)");
        self = qv_Steam_GetSteamID();
        uint64_t handle = 0;
        // The callback puts the board's handle into the same variable, by reference, so the
        // callbacks must be pumped before the handle is used.
        folder.store->FindLeaderboard(&handle, "DUELS_WON", [&](bool, uint64_t b) { handle = b; });
        qv_Steam_RunCallbacks();
        ASSERT_NE(handle, 0u);
        for (int i = 1; i <= 25; ++i) {
            // Player i scores 2600 - 100 * i, so the rank equals i: player 1 has 2500, player 13
            // has 1300 and player 25 has 100. User 13 is not added below, being the store's own
            // user.
            const uint64_t user = i == 13 ? self : uint64_t(1000 + i);
            if (i != 13) {
                ASSERT_TRUE(folder.store->AddUser(user, "player" + std::to_string(i)));
            }
            ASSERT_TRUE(folder.store->UploadFor(user, handle, QV::STOREFRONT_UPLOAD_FORCE, 2600 - 100 * i));
        }
        slot.slotIndex = 0;
        // The view service is left unset, so the object works through its own view, which the row
        // test reaches with OwnView().
        LeaderboardServices s;
        s.primarySlot = [this] { return &slot; };
        s.online = [] { return true; };
        lb = std::make_unique<CLeaderboardsCallBack>(std::move(s));
        luaL_openlibs(state.GetLuaThread());
        qv_Lua_RegisterWideString(state.GetLuaThread());
        lb->Publish(state);
        state.Clear();
    }
    void TearDown() override
    {
        // The script object goes while the text table and the store still exist; left to the
        // member destructors, it would outlive the table.
        lb.reset();
        qv_TextTable_Destroy();
    }
    // Pumps the storefront until the board has answered, then "update".
    std::string Settle()
    {
        // Requests to the store are answered through callbacks, so rows read before this may be
        // the old ones. The eight rounds are a fixed bound, and the tests expect "6", DONE, to
        // show that they were enough.
        for (int i = 0; i < 8; ++i) qv_Steam_RunCallbacks();
        return evalIn(state, "return LB:update()");
    }
    // Asks for all ten rows of a page by their 1-based script index, so a short page shows its
    // missing rows as -1.
    std::string Ranks() { return evalIn(state, "local r = {} for i = 1, 10 do r[#r + 1] = LB:get_rank(i) end return table.concat(r, ' ')"); }

    storetest::LocalStoreFolder folder;
    uint64_t self = 0;
    Player slot;
    QV::CLuaState state;
    std::unique_ptr<CLeaderboardsCallBack> lb;
};

TEST_F(LocalBoard, PagesOfTenRowsUpAndDown)
{
    EXPECT_EQ(evalIn(state, "LB:set_active_board(0, 0)"), "");
    EXPECT_EQ(Settle(), "6");
    EXPECT_EQ(Ranks(), "1 2 3 4 5 6 7 8 9 10");
    // Row 10 holds player 10: 2600 - 1000 = 1600.
    EXPECT_EQ(evalIn(state, "return LB:get_name(1):tostring(), LB:get_score(1), LB:get_score(10)"), "player1,2500,1600");
    EXPECT_EQ(evalIn(state, "return LB:get_total_number_of_ranked_players(), LB:get_number_of_ranked_players():tostring()"),
              "25,Ranks 1 to 10 of 25 players ranked (100%)");
    // Up from the first page stays there.
    EXPECT_EQ(evalIn(state, "LB:page_up()"), "");
    EXPECT_EQ(Settle(), "6");
    EXPECT_EQ(Ranks(), "1 2 3 4 5 6 7 8 9 10");
    evalIn(state, "LB:page_down()");
    EXPECT_EQ(Settle(), "6");
    EXPECT_EQ(Ranks(), "11 12 13 14 15 16 17 18 19 20");
    evalIn(state, "LB:page_down()");
    EXPECT_EQ(Settle(), "6");
    // The third page starts at rank 21 and 25 players leave it five rows, so rows 6 to 10 are
    // empty.
    EXPECT_EQ(Ranks(), "21 22 23 24 25 -1 -1 -1 -1 -1") << "rows past the board have no entry (4294967295)";
    EXPECT_EQ(evalIn(state, "return LB:get_name(6):tostring(), LB:get_score(6)"), ",-1");
    // Down from the last page stays there.
    evalIn(state, "LB:page_down()");
    // Another step would start at rank 31, past the 25 players, so the page must not move.
    EXPECT_EQ(Settle(), "6");
    EXPECT_EQ(Ranks(), "21 22 23 24 25 -1 -1 -1 -1 -1");
    evalIn(state, "LB:page_up()");
    EXPECT_EQ(Settle(), "6");
    EXPECT_EQ(Ranks(), "11 12 13 14 15 16 17 18 19 20");
    EXPECT_EQ(evalIn(state, "return LB:get_number_of_ranked_players():tostring()"), "Ranks 11 to 20 of 25 players ranked (100%)");
}

TEST_F(LocalBoard, RowClicksAndTheOwnEntry)
{
    // The view belongs to the script object, so this reference is good until TearDown resets it.
    LeaderboardView& view = *lb->OwnView();
    evalIn(state, "LB:set_active_board(0, 0)");
    Settle();
    // Row records by 0-based index; a click on row 0 or past the rows does nothing.
    EXPECT_EQ(view.Row(12).rank, 0);
    // The view counts rows from 0 and the scripts from 1: index 2 is the script's row 3, and the
    // click on row 4 below selects index 3.
    EXPECT_EQ(view.Row(2).rank, 3);
    EXPECT_EQ(view.Row(2).name, L"player3");
    EXPECT_FALSE(view.Row(-1).Present());
    // A page has ten rows, so 0 and 11 are the nearest numbers outside it on either side.
    evalIn(state, "LB:process_row_click(0) LB:process_row_click(11)");
    EXPECT_EQ(view.SelectedRow(), -1);
    evalIn(state, "LB:process_row_click(4)");
    EXPECT_EQ(view.SelectedRow(), 3);

    // The own entry: asked for through the request flag, taken when the board has it.
    EXPECT_EQ(evalIn(state, "return LB:get_my_rank(), LB:get_have_we_got_my_rank()"), "0,false");
    evalIn(state, "LB:SetupAMyScoreDataRequest()");
    // Settle pumps the callbacks before it updates. The first one's update only sends the request,
    // so the answer can come no earlier than the second one's pumping, and that one's update takes
    // the entry.
    Settle(); // asks
    Settle(); // answered
    EXPECT_EQ(evalIn(state, "return LB:get_my_rank(), LB:get_my_score(), LB:get_have_we_got_my_rank()"), "13,1300,true");
    // For an entry from the store the second value is the user's id, which ties the row to the
    // store's own user and not just to rank 13.
    EXPECT_EQ(lb->myRankSecond, self);
    EXPECT_EQ(evalIn(state, "return LB:get_Player_info_Status(), LB:get_Player_info_ErrorCode()"), "6,0");
}
