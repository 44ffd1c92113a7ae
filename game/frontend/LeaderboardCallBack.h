// CLeaderboardsCallBack: the menus' script object "LB" (class "Vor:Qelm_CLeaderboardsCallBack")
// behind the leaderboard screen: the view's rows (1-based from scripts), paging, the player's own
// entry, the board's request states and the error category the screen shows.
//
// What a caller must know:
// - Unlike the other script objects it keeps state: the own entry (fetched once the board's
//   own-entry request is done, cleared while a page is on its way), the last error category and
//   the board state seen by "update" (2 before the first).
// - Board states map to error categories: 0 or 1 -> 1, 2 or 7 -> 3, -1 -> 2, others 0. "update"
//   answers -1 for a board id above 17, and sets category 1 without a primary local slot or
//   while that slot is signed in with the storefront off line (the menus are then refreshed).
// - Without a view (or its board) the row and board methods answer the empty forms: -1 for
//   numbers, the empty text, nil for the total of ranked players, 0 and -1 for the friends list;
//   requests do nothing.
// - Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class LeaderboardView;
struct Player;

struct LeaderboardServices {
    // The application's view; null while the screen holds none.
    std::function<LeaderboardView*()> view;
    // The primary local player slot (null: none) and whether the storefront is on line.
    std::function<Player*()> primarySlot;
    std::function<bool()> online;
    // Every menu of the dialog stack and the numbered stacks marked for refresh.
    std::function<void()> refreshMenus;
    // The running game's: a view of the object's own, the player slots, the storefront, the menus.
    static LeaderboardServices Defaults();
};

class CLeaderboardsCallBack : public CLuaClass<CLeaderboardsCallBack> {
public:
    explicit CLeaderboardsCallBack(LeaderboardServices services = LeaderboardServices::Defaults());
    ~CLeaderboardsCallBack() override;
    CLeaderboardsCallBack(const CLeaderboardsCallBack&) = delete;
    CLeaderboardsCallBack& operator=(const CLeaderboardsCallBack&) = delete;
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CLeaderboardsCallBack"; }
    static const char* LuaGlobalName() { return "LB"; }
    static const LuaMethodEntry<CLeaderboardsCallBack>* LuaMethods();

    // The error category of a board state.
    static int ErrorCategory(int state);
    // "update" without the script: the state seen, or -1 for a board above 17.
    int Update();
    // The own entry taken from the board when its request is done (else nothing changes).
    void FetchMyEntry();

    // The view the default services make (none until the first call that needs it).
    LeaderboardView* OwnView();

    int errorCode = 0;
    int myRank = 0;
    uint64_t myRankSecond = 0;
    std::wstring myName;
    int myScore = 0;
    int myDetail = 0;
    bool gotMyRank = false;
    int boardStatus = 2;

    int update(IStack& stack);
    int set_active_board(IStack& stack);
    int get_rank(IStack& stack);
    int get_name(IStack& stack);
    int get_score(IStack& stack);
    int page_up(IStack& stack);
    int page_down(IStack& stack);
    int get_error_code(IStack& stack);
    int get_current_filter(IStack& stack);
    int process_row_click(IStack& stack);
    int get_my_rank(IStack& stack);
    int get_my_name(IStack& stack);
    int get_my_score(IStack& stack);
    int get_number_of_ranked_players(IStack& stack);
    int get_total_number_of_ranked_players(IStack& stack);
    int get_have_we_got_my_rank(IStack& stack);
    int get_board_status(IStack& stack);
    int get_Player_info_Status(IStack& stack);
    int get_Player_info_ErrorCode(IStack& stack);
    int SetupAMyScoreDataRequest(IStack& stack);
    int Request_Friends_Only_Information(IStack& stack);
    int get_Friends_OnlyErrorCode(IStack& stack);
    int get_Friends_Only_Status(IStack& stack);
    int get_Friends_List_Info(IStack& stack);

private:
    LeaderboardView* View() const { return m_services.view ? m_services.view() : nullptr; }
    int32_t LocalSlot() const;
    void ClearMyEntry();

    LeaderboardServices m_services;
    std::unique_ptr<LeaderboardView> m_ownView;
};
