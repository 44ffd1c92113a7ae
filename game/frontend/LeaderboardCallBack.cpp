/*
 * Each script call here pops its arguments, asks a LeaderboardView or the storefront board inside
 * it, and pushes the answer. The view comes through the services on each call, so any method may
 * find it null. Nothing waits for the storefront: requests are only started, and a script has to
 * keep calling "update", which lets the view take finished downloads and then fetches or clears
 * the player's own entry by the board's state. The own entry, the error category and the board
 * state are kept in the object between calls, while the row getters read the view's current page.
 */
#include "game/frontend/LeaderboardCallBack.h"

#include "game/frontend/FrontEndManager.h"
#include "game/frontend/LeaderboardView.h"
#include "game/frontend/PlayerCallBack.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/shell/Game.h"

#include "engine/script/IStack.h"
#include "engine/storefront/SteamUtility.h"
#include "menu/system/MenuSystem.h"

namespace {

// The 32-bit pattern of -1, so scripts see 4294967295, the same number "update" pushes for a state
// of -1.
constexpr uint32_t NO_VALUE = 0xffffffffu;
// Must stay one below LeaderboardView::BOARD_COUNT (18 boards, ids 0 to 17); change the two
// together.
constexpr int HIGHEST_BOARD = 17;

Player* PrimaryLocal()
{
    CGame* game = CGame::Get();
    return game ? ChoosePlayerSlot(game->GetPlayerSlots(), PlayerSlotChoice::PRIMARY_LOCAL) : nullptr;
}

} // namespace

// Leaves the view function unset, because the default view belongs to the callback object, which
// does not exist yet; the constructor fills it in.
LeaderboardServices LeaderboardServices::Defaults()
{
    LeaderboardServices s;
    s.primarySlot = PrimaryLocal;
    s.online = [] { return qv_Steam_IsLoggedOn(); };
    s.refreshMenus = [] {
        FrontEndMenuHandle* handle = qv_FrontEnd_MenuHandle();
        if (handle && handle->menus) handle->menus->RefreshAll();
    };
    return s;
}

CLeaderboardsCallBack::CLeaderboardsCallBack(LeaderboardServices services) : m_services(std::move(services))
{
    // The lambda keeps a pointer to this object, which holds because the class cannot be copied. A
    // view function handed in by the caller is left in place, and OwnView is then not used through
    // it.
    if (!m_services.view) m_services.view = [this] { return OwnView(); };
}

// Defined here because the header only declares LeaderboardView, and the unique_ptr needs the full
// type to delete it.
CLeaderboardsCallBack::~CLeaderboardsCallBack() = default;

// Making the view also sets up its storefront board and registers the board names, so that work
// waits for the first call that needs a view.
LeaderboardView* CLeaderboardsCallBack::OwnView()
{
    if (!m_ownView) m_ownView = std::make_unique<LeaderboardView>();
    return m_ownView.get();
}

const LuaMethodEntry<CLeaderboardsCallBack>* CLeaderboardsCallBack::LuaMethods()
{
    using C = CLeaderboardsCallBack;
    // The entry with the null name ends the table; new methods go above it.
    static const LuaMethodEntry<C> methods[] = {
        {"update", &C::update},
        {"set_active_board", &C::set_active_board},
        {"get_rank", &C::get_rank},
        {"get_name", &C::get_name},
        {"get_score", &C::get_score},
        {"page_up", &C::page_up},
        {"page_down", &C::page_down},
        {"get_error_code", &C::get_error_code},
        {"get_current_filter", &C::get_current_filter},
        {"process_row_click", &C::process_row_click},
        {"get_my_rank", &C::get_my_rank},
        {"get_my_name", &C::get_my_name},
        {"get_my_score", &C::get_my_score},
        {"get_number_of_ranked_players", &C::get_number_of_ranked_players},
        {"get_total_number_of_ranked_players", &C::get_total_number_of_ranked_players},
        {"get_have_we_got_my_rank", &C::get_have_we_got_my_rank},
        {"get_board_status", &C::get_board_status},
        {"get_Player_info_Status", &C::get_Player_info_Status},
        {"get_Player_info_ErrorCode", &C::get_Player_info_ErrorCode},
        {"SetupAMyScoreDataRequest", &C::SetupAMyScoreDataRequest},
        {"Request_Friends_Only_Information", &C::Request_Friends_Only_Information},
        {"get_Friends_OnlyErrorCode", &C::get_Friends_OnlyErrorCode},
        {"get_Friends_Only_Status", &C::get_Friends_Only_Status},
        {"get_Friends_List_Info", &C::get_Friends_List_Info},
        {nullptr},
    };
    return methods;
}

// Update writes the same mapping out in its own switch, next to the work each state needs, so a
// changed category must be changed in both places.
int CLeaderboardsCallBack::ErrorCategory(int state)
{
    switch (state) {
    case 0:
    case 1:
        return 1;
    case 2:
    case 7:
        return 3;
    case -1:
        return 2;
    default:
        return 0;
    }
}

int32_t CLeaderboardsCallBack::LocalSlot() const
{
    const Player* p = m_services.primarySlot ? m_services.primarySlot() : nullptr;
    return p ? p->slotIndex : -1;
}

void CLeaderboardsCallBack::ClearMyEntry()
{
    myName.clear();
    myRank = 0;
    myRankSecond = 0;
    myScore = 0;
    myDetail = 0;
}

// Called by Update and also by the three own-entry getters, so a getter can pick up an entry that
// finished after the last "update". While the page or the own-entry request is still running, the
// values fetched earlier stay.
void CLeaderboardsCallBack::FetchMyEntry()
{
    LeaderboardView* view = View();
    QV::ILeaderboard* board = view ? view->Board() : nullptr;
    if (!board || board->IsBusy() || board->IsMyEntryBusy() || board->GetMyEntryState() != QV::QV_BOARD_DONE) return;
    view->CopyMyEntry();
    const LeaderboardEntry& mine = view->MyEntry();
    // An absent entry (rank 0 and user 0) leaves the fields alone, yet gotMyRank is still raised
    // below: the flag says that the request was answered, not that the player is ranked.
    if (mine.Present()) {
        myName = mine.name;
        myScore = mine.score;
        myDetail = mine.detail;
        myRank = mine.rank;
        // Despite its name this holds the entry's storefront user, not a rank.
        myRankSecond = mine.user;
    }
    gotMyRank = true;
}

int CLeaderboardsCallBack::Update()
{
    errorCode = 0;
    LeaderboardView* view = View();
    QV::ILeaderboard* board = view ? view->Board() : nullptr;
    // This return and the one for a missing slot come before boardStatus is written, so
    // "get_board_status" goes on answering the state of the last full update.
    if (board && board->GetBoardId() > HIGHEST_BOARD) return -1;
    Player* slot = m_services.primarySlot ? m_services.primarySlot() : nullptr;
    if (!slot) {
        errorCode = 1;
        return 0;
    }
    // An unset online function counts as off line. The method goes on after this, so the switch
    // below still replaces the category for states -1, 2 and 7, while state 6 leaves it at 1.
    if (slot->signedIn && !(m_services.online && m_services.online())) {
        errorCode = 1;
        if (m_services.refreshMenus) m_services.refreshMenus();
    }
    // Without a board there is nothing to ask: its state counts as none.
    const int state = board ? board->GetState() : -1;
    // The state was read before this call, so the switch and the returned value describe the board
    // as it stood on entry, even if the view starts a request here.
    if (view) view->Update(slot->slotIndex);
    switch (state) {
    case 0:
    case 1:
        errorCode = 1;
        break;
    case -1:
        errorCode = 2;
        break;
    case 2:
    case 7:
        errorCode = 3;
        FetchMyEntry();
        break;
    case 6:
        FetchMyEntry();
        break;
    // The own entry goes back to rank 0, score 0 and an empty name until a later fetch fills it.
    case 3:
    case 4:
    case 5:
        ClearMyEntry();
        break;
    default:
        break;
    }
    boardStatus = state;
    return state;
}

int CLeaderboardsCallBack::update(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(Update()));
    return 1;
}

int CLeaderboardsCallBack::set_active_board(IStack& stack)
{
    int32_t board = 0, filter = 0;
    stack.PopS32(board).PopS32(filter);
    // The reset flag is optional and is popped only when exactly one argument is left after the
    // first two.
    if (stack.Size() == 1) {
        bool reset = false;
        stack.PopBool(reset);
        if (reset) gotMyRank = false;
    }
    if (LeaderboardView* view = View()) view->Refresh(LocalSlot());
    return 0;
}

// Scripts count rows from 1 and the view from 0: row 1 reads index 0, while row 0 becomes index
// -1, for which the view answers its empty entry and NO_VALUE is pushed.
int CLeaderboardsCallBack::get_rank(IStack& stack)
{
    int32_t row = 0;
    stack.PopS32(row);
    const LeaderboardView* view = View();
    const LeaderboardEntry* e = view ? &view->Row(row - 1) : nullptr;
    stack.PushU32(e && e->Present() ? static_cast<uint32_t>(e->rank) : NO_VALUE);
    return 1;
}

int CLeaderboardsCallBack::get_score(IStack& stack)
{
    int32_t row = 0;
    stack.PopS32(row);
    const LeaderboardView* view = View();
    const LeaderboardEntry* e = view ? &view->Row(row - 1) : nullptr;
    stack.PushU32(e && e->Present() ? static_cast<uint32_t>(e->score) : NO_VALUE);
    return 1;
}

int CLeaderboardsCallBack::get_name(IStack& stack)
{
    int32_t row = 0;
    stack.PopS32(row);
    const LeaderboardView* view = View();
    const LeaderboardEntry* e = view ? &view->Row(row - 1) : nullptr;
    stack.PushWideStringAsWidestr(e && e->Present() ? e->name : std::wstring());
    return 1;
}

int CLeaderboardsCallBack::page_up(IStack&)
{
    if (LeaderboardView* view = View()) view->PageUp(LocalSlot());
    return 0;
}

int CLeaderboardsCallBack::page_down(IStack&)
{
    if (LeaderboardView* view = View()) view->PageDown(LocalSlot());
    return 0;
}

// Answers the category the last Update left; asking does not look at the board again.
int CLeaderboardsCallBack::get_error_code(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(errorCode));
    return 1;
}

int CLeaderboardsCallBack::get_current_filter(IStack& stack)
{
    LeaderboardView* view = View();
    QV::ILeaderboard* board = view ? view->Board() : nullptr;
    stack.PushU32(board ? static_cast<uint32_t>(board->GetFilter()) : NO_VALUE);
    return 1;
}

// With 10 rows, 1 to 10 are accepted and passed on as 0 to 9; other rows leave the selection as it
// was.
int CLeaderboardsCallBack::process_row_click(IStack& stack)
{
    int32_t row = 0;
    stack.PopS32(row);
    LeaderboardView* view = View();
    if (view && row >= 1 && row <= view->RowCount()) view->RowClick(row - 1);
    return 0;
}

int CLeaderboardsCallBack::get_my_rank(IStack& stack)
{
    FetchMyEntry();
    stack.TryPushU32(static_cast<uint32_t>(myRank));
    return 1;
}

int CLeaderboardsCallBack::get_my_name(IStack& stack)
{
    FetchMyEntry();
    stack.PushWideStringAsWidestr(myName);
    return 1;
}

int CLeaderboardsCallBack::get_my_score(IStack& stack)
{
    FetchMyEntry();
    stack.TryPushU32(static_cast<uint32_t>(myScore));
    return 1;
}

int CLeaderboardsCallBack::get_number_of_ranked_players(IStack& stack)
{
    const LeaderboardView* view = View();
    stack.PushWideStringAsWidestr(view ? view->RankedPlayersText() : std::wstring());
    return 1;
}

// Nil means there is no view. A view that has not taken a page yet has a total of -1, which
// arrives as 4294967295.
int CLeaderboardsCallBack::get_total_number_of_ranked_players(IStack& stack)
{
    const LeaderboardView* view = View();
    if (view) stack.PushU32(static_cast<uint32_t>(view->TotalRankedPlayers()));
    else stack.PushNil();
    return 1;
}

int CLeaderboardsCallBack::get_have_we_got_my_rank(IStack& stack)
{
    stack.TryPushBool(gotMyRank);
    return 1;
}

int CLeaderboardsCallBack::get_board_status(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(boardStatus));
    return 1;
}

// Read from the board at the moment of the call, unlike "get_board_status", which answers a stored
// value.
int CLeaderboardsCallBack::get_Player_info_Status(IStack& stack)
{
    LeaderboardView* view = View();
    QV::ILeaderboard* board = view ? view->Board() : nullptr;
    stack.PushU32(board ? static_cast<uint32_t>(board->GetMyEntryState()) : NO_VALUE);
    return 1;
}

// A missing board counts as state -1 and so gives category 2.
int CLeaderboardsCallBack::get_Player_info_ErrorCode(IStack& stack)
{
    LeaderboardView* view = View();
    QV::ILeaderboard* board = view ? view->Board() : nullptr;
    stack.PushU32(static_cast<uint32_t>(ErrorCategory(board ? board->GetMyEntryState() : -1)));
    return 1;
}

int CLeaderboardsCallBack::get_Friends_Only_Status(IStack& stack)
{
    LeaderboardView* view = View();
    QV::ILeaderboard* board = view ? view->Board() : nullptr;
    stack.PushU32(board ? static_cast<uint32_t>(board->GetFriendRankState()) : NO_VALUE);
    return 1;
}

int CLeaderboardsCallBack::get_Friends_OnlyErrorCode(IStack& stack)
{
    LeaderboardView* view = View();
    QV::ILeaderboard* board = view ? view->Board() : nullptr;
    stack.PushU32(static_cast<uint32_t>(ErrorCategory(board ? board->GetFriendRankState() : -1)));
    return 1;
}

// Pushes the position first and the count second, and the returned 2 must match those pushes.
// Until the friend request is done the script gets 0 and 4294967295, so the count tells it that
// there is no answer yet.
int CLeaderboardsCallBack::get_Friends_List_Info(IStack& stack)
{
    LeaderboardView* view = View();
    QV::ILeaderboard* board = view ? view->Board() : nullptr;
    int position = 0, count = -1;
    if (board && board->GetFriendRankState() == QV::QV_BOARD_DONE) {
        board->GetFriendRank(position, count);
    } else {
        position = 0;
        count = -1;
    }
    stack.PushU32(static_cast<uint32_t>(position));
    stack.PushU32(static_cast<uint32_t>(count));
    return 2;
}

// Only starts the request; the script follows it with "get_Friends_Only_Status" and then reads
// "get_Friends_List_Info".
int CLeaderboardsCallBack::Request_Friends_Only_Information(IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    LeaderboardView* view = View();
    if (QV::ILeaderboard* board = view ? view->Board() : nullptr) board->RequestFriendRank(id);
    return 0;
}

// Only sets a flag in the view. The request goes out from the view's Update, so nothing happens
// unless the script keeps calling "update".
int CLeaderboardsCallBack::SetupAMyScoreDataRequest(IStack&)
{
    if (LeaderboardView* view = View()) view->RequestMyScoreData();
    return 0;
}
