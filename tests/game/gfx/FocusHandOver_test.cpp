// The focus hand-over, one table of (operation, start) -> (answer, focus area, table view code,
// hand and browser rows, the focused card's placements), walked in a duel once the first seat
// has a card on the table; and the zone browser over a seat's library.
#include "PresentedDuel.h"

#include "game/gfx/board/FocusHandOver.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using GFX::CardRow;
using GFX::TableView;
using gfx_test::PresentedDuelFixture;

// The states that Arrange can build. A failed row of the table prints its start as a number, so
// TABLE reads as 0 and NONE as 6.
enum Start { TABLE,
             ZOOMED,
             HAND,
             HAND_ZOOMED,
             BROWSER,
             BROWSER_HAND_ZOOMED,
             NONE };

// What one operation leaves behind. The rows of kCases fill it by position, so the order of the
// fields is the order of the table's columns; two neighbouring bools swapped here would still
// compile and change what the rows mean.
struct Seen {
    bool answer = true;
    int32_t area = 0;
    int32_t code = 0;
    int32_t hand = 0;
    bool handFocus = false;
    int32_t browser = 0;
    bool browserFocus = false;
    bool focusedCard = false; // the seat's focused card is the table card
    bool focusPlacement = false;
    bool zoomPlacement = false;
    bool operator==(const Seen&) const = default;
};

// A star marks the row that holds the focus. FocusHand from TABLE should give "true area 3 code 18
// hand 3* browser 0 card -".
std::string Show(const Seen& s)
{
    return std::string(s.answer ? "true" : "false") + " area " + std::to_string(s.area) + " code " +
           std::to_string(s.code) + " hand " + std::to_string(s.hand) + (s.handFocus ? "*" : "") + " browser " +
           std::to_string(s.browser) + (s.browserFocus ? "*" : "") + " card " + (s.focusedCard ? "C" : "-") +
           (s.focusPlacement ? " focus" : "") + (s.zoomPlacement ? " zoom" : "");
}

// Holds references, not copies: an operation through it changes the running duel's table view and
// card, which is why Arrange must put back everything a row can touch.
struct Board {
    TableView& view;
    VOR::CPlayer& player;
    GFX::CCard& card; // on the table, in the last-played ring
    int32_t seat;
};

// A seat put into a start state from scratch.
void Arrange(Board& b, Start start)
{
    CardRow& hand = b.view.GetHandRow(b.seat);
    CardRow& browser = b.view.GetBrowserRow(b.seat);
    GFX::SeatFocus& focus = b.view.GetSeatFocus(b.seat);
    browser.Close();
    browser.state = CardRow::STATE_CLOSED;
    // ASSERT_TRUE returns from the function it stands in, with no value, so Arrange has to return
    // void. TableCard has made sure that there are cards for this row.
    ASSERT_TRUE(hand.Begin(&b.player, VOR::ZONE_HAND));
    hand.focus = false;
    hand.focusReturned = false;
    // The same card serves all rows of the table, so a placement left by one would show up in the
    // focus and zoom columns of the next.
    b.card.placements[GFX::CCard::FOCUS_PLACEMENT] = {};
    b.card.placements[GFX::CCard::ZOOM_PLACEMENT] = {};
    // These three lines are the TABLE start: the focus on the table area with no card chosen. The
    // other starts change what differs from it, which is why the TABLE case is empty.
    focus.card = nullptr;
    focus.area = GFX::AREA_TABLE;
    b.view.SetViewCode(b.player, TableView::STATE_TABLE_HIGHLIGHTED);
    switch (start) {
    case TABLE:
        break;
    case ZOOMED:
        // Focusing the card fills its focus placement and makes it the seat's focused card. The
        // call leaves code 21 here, as its own row from TABLE shows, so the zoomed code must be
        // written after it.
        ASSERT_TRUE(GFX::FocusCardOnTable(b.view, b.player, b.card.Object()));
        // Written directly, without a zoom operation. FocusTable from ZOOMED must clear this
        // placement, while FocusTableDefault must keep it.
        b.card.placements[GFX::CCard::ZOOM_PLACEMENT] = {GFX::AREA_TABLE, true, b.seat, nullptr};
        b.view.SetViewCode(b.player, TableView::STATE_TABLE_ZOOMED);
        break;
    case HAND:
    case HAND_ZOOMED:
        hand.state = start == HAND ? CardRow::STATE_HAND_HIGHLIGHTED : CardRow::STATE_HAND_ZOOMED;
        hand.focus = true;
        focus.area = GFX::AREA_HAND;
        b.view.SetViewCode(b.player, TableView::STATE_TABLE_NORMAL);
        break;
    case BROWSER:
    case BROWSER_HAND_ZOOMED:
        // The hand is zoomed but holds no focus here. That tells the two forms of FocusZoneBrowser
        // apart: with keep the hand stays at 6, without it the hand goes to 5.
        if (start == BROWSER_HAND_ZOOMED)
            hand.state = CardRow::STATE_HAND_ZOOMED;
        ASSERT_TRUE(browser.Begin(&b.player, VOR::ZONE_LIBRARY));
        browser.focus = true;
        focus.area = GFX::AREA_BROWSER;
        b.view.SetViewCode(b.player, TableView::STATE_TABLE_NORMAL);
        break;
    case NONE:
        focus.area = GFX::NO_AREA;
        b.view.SetViewCode(b.player, TableView::STATE_TABLE_NORMAL);
        break;
    }
}

Seen Look(Board& b, bool answer)
{
    Seen s;
    s.answer = answer;
    s.area = b.view.GetSeatFocus(b.seat).area;
    s.code = b.view.GetSeatView(b.seat).code;
    s.hand = b.view.GetHandRow(b.seat).state;
    s.handFocus = b.view.GetHandRow(b.seat).focus;
    s.browser = b.view.GetBrowserRow(b.seat).state;
    s.browserFocus = b.view.GetBrowserRow(b.seat).focus;
    // Compared by address with the test's card: a focus on another card of the table counts as no
    // focused card.
    s.focusedCard = b.view.GetSeatFocus(b.seat).card == &b.card;
    s.focusPlacement = b.card.placements[GFX::CCard::FOCUS_PLACEMENT].set;
    s.zoomPlacement = b.card.placements[GFX::CCard::ZOOM_PLACEMENT].set;
    return s;
}

// The operation must match a string in RunOperation letter for letter; the words after the name
// pick the arguments.
struct Case {
    const char* operation;
    Start start;
    Seen expect;
};

// Maps a row's text to a call. Where an operation is used without an answer, the comma operator
// runs the call and then yields true, so the answer column of those rows is true by construction.
bool RunOperation(Board& b, const std::string& op)
{
    if (op == "FocusHand")
        return GFX::FocusHand(b.view, b.player);
    if (op == "FocusTable")
        return GFX::FocusTable(b.view, b.player), true;
    if (op == "FocusTableDefault")
        return GFX::FocusTableDefault(b.view, b.player), true;
    if (op == "FocusTableFromHand")
        return GFX::FocusTableFromHand(b.view, b.player);
    if (op == "FocusZoneBrowser keep")
        return GFX::FocusZoneBrowser(b.view, b.player, true);
    if (op == "FocusZoneBrowser")
        return GFX::FocusZoneBrowser(b.view, b.player, false);
    // The first flag takes in the hand. From HAND_ZOOMED, true drops the hand to state 5 without
    // focus, while the form below leaves it at 6 with its focus; in both forms the area goes to 0.
    if (op == "FocusNone")
        return GFX::FocusNone(b.view, b.player, true, true), true;
    if (op == "FocusNone browser")
        return GFX::FocusNone(b.view, b.player, false, true), true;
    if (op == "FocusCardOnTable")
        return GFX::FocusCardOnTable(b.view, b.player, b.card.Object());
    if (op == "ReturnFocusToTable")
        return GFX::ReturnFocusToTable(b.view, b.player), true;
    if (op == "DropHandFocus")
        return GFX::DropHandFocus(b.view, b.view.GetHandRow(b.seat)), true;
    // With true the browser row ends closed, in state 0; with false it loses the focus but stays
    // open at 9.
    if (op == "DropBrowserFocus close")
        return GFX::DropBrowserFocus(b.view, b.player, true), true;
    if (op == "DropBrowserFocus")
        return GFX::DropBrowserFocus(b.view, b.player, false), true;
    // A misspelt operation fails with its own text instead of passing for a call that answered
    // false.
    ADD_FAILURE() << op;
    return false;
}

// answer, area, code, hand, hand focus, browser, browser focus, focused card, focus, zoom
const Case kCases[] = {
    {"FocusHand", TABLE, {true, 3, 18, 3, true, 0, false, false, false, false}},
    {"FocusHand", ZOOMED, {true, 3, 18, 3, true, 0, false, false, false, false}},
    {"FocusHand", HAND_ZOOMED, {true, 3, 18, 6, true, 0, false, false, false, false}},
    {"FocusHand", BROWSER, {true, 3, 18, 3, true, 0, false, false, false, false}},
    {"FocusHand", NONE, {true, 3, 18, 3, true, 0, false, false, false, false}},
    {"FocusTable", TABLE, {true, 10, 21, 1, false, 0, false, false, false, false}},
    {"FocusTable", ZOOMED, {true, 10, 23, 1, false, 0, false, false, false, false}},
    {"FocusTable", HAND, {true, 10, 19, 1, false, 0, false, false, false, false}},
    {"FocusTable", HAND_ZOOMED, {true, 10, 19, 5, false, 0, false, false, false, false}},
    {"FocusTable", BROWSER_HAND_ZOOMED, {true, 10, 19, 5, false, 0, false, false, false, false}},
    {"FocusTable", NONE, {true, 10, 19, 1, false, 0, false, false, false, false}},
    {"FocusTableDefault", TABLE, {true, 10, 21, 1, false, 0, false, true, true, false}},
    {"FocusTableDefault", ZOOMED, {true, 10, 24, 1, false, 0, false, true, true, true}},
    {"FocusTableDefault", HAND, {true, 10, 19, 1, false, 0, false, true, true, false}},
    {"FocusTableDefault", BROWSER, {true, 10, 19, 1, false, 0, false, true, true, false}},
    {"FocusTableFromHand", HAND, {true, 10, 19, 1, false, 0, false, true, true, false}},
    {"FocusTableFromHand", HAND_ZOOMED, {true, 10, 19, 5, false, 0, false, true, true, false}},
    {"FocusTableFromHand", TABLE, {false, 10, 21, 1, false, 0, false, false, false, false}},
    {"FocusTableFromHand", BROWSER, {false, 2, 18, 1, false, 9, true, false, false, false}},
    {"FocusZoneBrowser keep", BROWSER, {true, 2, 18, 1, false, 9, true, false, false, false}},
    {"FocusZoneBrowser keep", BROWSER_HAND_ZOOMED, {true, 2, 18, 6, false, 9, true, false, false, false}},
    {"FocusZoneBrowser keep", TABLE, {false, 10, 21, 1, false, 0, false, false, false, false}},
    {"FocusZoneBrowser", BROWSER_HAND_ZOOMED, {true, 2, 18, 5, false, 9, true, false, false, false}},
    {"FocusZoneBrowser", ZOOMED, {false, 10, 24, 1, false, 0, false, true, true, true}},
    {"FocusNone", TABLE, {true, 0, 18, 1, false, 0, false, false, false, false}},
    {"FocusNone", ZOOMED, {true, 0, 18, 1, false, 0, false, false, false, false}},
    {"FocusNone", HAND_ZOOMED, {true, 0, 18, 5, false, 0, false, false, false, false}},
    {"FocusNone", BROWSER_HAND_ZOOMED, {true, 0, 18, 5, false, 0, false, false, false, false}},
    {"FocusNone browser", HAND_ZOOMED, {true, 0, 18, 6, true, 0, false, false, false, false}},
    {"FocusNone browser", BROWSER, {true, 0, 18, 1, false, 0, false, false, false, false}},
    {"FocusCardOnTable", TABLE, {true, 10, 21, 1, false, 0, false, true, true, false}},
    {"FocusCardOnTable", ZOOMED, {true, 10, 24, 1, false, 0, false, true, true, true}},
    {"FocusCardOnTable", HAND, {true, 10, 19, 1, false, 0, false, true, true, false}},
    {"FocusCardOnTable", BROWSER, {true, 10, 19, 1, false, 0, false, true, true, false}},
    {"ReturnFocusToTable", TABLE, {true, 10, 21, 1, false, 0, false, true, true, false}},
    {"ReturnFocusToTable", ZOOMED, {true, 10, 24, 1, false, 0, false, true, true, true}},
    {"ReturnFocusToTable", HAND_ZOOMED, {true, 10, 19, 5, false, 0, false, true, true, false}},
    {"ReturnFocusToTable", BROWSER_HAND_ZOOMED, {true, 10, 19, 5, false, 0, false, true, true, false}},
    {"ReturnFocusToTable", NONE, {true, 10, 19, 1, false, 0, false, true, true, false}},
    {"DropHandFocus", HAND, {true, 0, 18, 1, false, 0, false, false, false, false}},
    {"DropHandFocus", HAND_ZOOMED, {true, 0, 18, 5, false, 0, false, false, false, false}},
    {"DropHandFocus", TABLE, {true, 10, 21, 1, false, 0, false, false, false, false}},
    {"DropBrowserFocus close", BROWSER, {true, 0, 18, 1, false, 0, false, false, false, false}},
    {"DropBrowserFocus close", TABLE, {true, 10, 21, 1, false, 0, false, false, false, false}},
    {"DropBrowserFocus", BROWSER, {true, 0, 18, 1, false, 9, false, false, false, false}},
};

// The first frame at which the first seat has an unattached card on the table, cards in hand
// and in its library.
VOR::CObject* TableCard(VOR::CDuel& duel, VOR::CPlayer& player, TableView& view)
{
    // Arrange begins a row on the hand and one on the library and asserts that both succeed, so a
    // frame with either empty is passed over.
    if (player.GetHand().empty() || player.GetLibrary().empty())
        return nullptr;
    const std::vector<VOR::CObject*>* field = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (field == nullptr)
        return nullptr;
    // The entity matters as much as the controller: FocusCardOnTable refuses a card that has none
    // on the table. The parent check skips attached cards, and the first match in battlefield
    // order is taken.
    for (VOR::CObject* object : *field)
        if (object->GetController() == &player && object->GetParentObject() == nullptr &&
            view.FindEntityForCard(*object) != nullptr)
            return object;
    return nullptr;
}

TEST_F(PresentedDuelFixture, FocusHandOverFollowsItsTableFromEveryStart)
{
    bool walked = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        if (walked)
            return;
        VOR::CPlayer& player = *duel.GetPlayers()[0];
        TableView& view = presentation.Table();
        VOR::CObject* object = TableCard(duel, player, view);
        if (object == nullptr)
            return;
        // Set before any check, because a failed ASSERT leaves just this lambda; the next frame
        // would otherwise start the walk again.
        walked = true;
        // Arrange clears the seat's focused card, yet the rows of FocusTableDefault and
        // ReturnFocusToTable expect this card to be focused. Recording it as played beforehand
        // makes it the one to fall back on.
        presentation.Settings().RecordPlayedCard(object, nullptr, false);
        Board b{view, player, *presentation.FindCard(*object), player.GetSeatIndex() & 3};
        for (const Case& c : kCases) {
            Arrange(b, c.start);
            const bool answer = RunOperation(b, c.operation);
            const Seen seen = Look(b, answer);
            EXPECT_EQ(seen, c.expect) << c.operation << " from " << int(c.start) << ": " << Show(seen) << " wanted "
                                      << Show(c.expect);
        }
        // The focused card carries the reticule; a card with no table entity cannot be focused;
        // the focus hand-over marks the hand row when it takes the focus back.
        Arrange(b, HAND);
        ASSERT_TRUE(GFX::FocusCardOnTable(view, player, b.card.Object()));
        EXPECT_EQ(view.GetReticule(b.seat).Current(), view.FindEntityForCard(b.card.Object()));
        EXPECT_EQ(b.card.placements[GFX::CCard::FOCUS_PLACEMENT].seat, b.seat);
        EXPECT_FALSE(GFX::FocusCardOnTable(view, player, *player.GetHand().front()));
        Arrange(b, HAND);
        GFX::ReturnFocusToTable(view, player);
        EXPECT_TRUE(view.GetHandRow(b.seat).focusReturned);
        // Leaves an ordinary state for the duel to play on from. Arrange clears the placements but
        // begins the hand row again, so the rows are closed after it, and the seat's focus goes
        // back to its defaults last.
        Arrange(b, TABLE);
        view.GetHandRow(b.seat).Close();
        view.GetHandRow(b.seat).state = CardRow::STATE_CLOSED;
        view.GetBrowserRow(b.seat).Close();
        view.GetSeatFocus(b.seat) = GFX::SeatFocus{};
    };
    // The hook does its work inside this call. An error of the duel is reported first; walked then
    // fails the test if no frame had a suitable card, which would otherwise pass with nothing
    // checked.
    const auto run = Play(3, 200000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_TRUE(walked);
}

// The zone browser: opened on the seat's library it takes the focus into the browser; the same
// pile again closes it and the focus is back on the table, as does Close on any pile; an empty
// pile does not open.
TEST_F(PresentedDuelFixture, TheZoneBrowserOpensClosesAndHandsTheFocusBack)
{
    bool checked = false;
    int64_t frame = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        // Counts callbacks and acts on the fortieth alone, so the body cannot run twice. checked
        // is set at its end and thus also shows that no ASSERT left it early.
        if (++frame != 40)
            return;
        VOR::CPlayer& player = *duel.GetPlayers()[0];
        TableView& view = presentation.Table();
        GFX::CZoneBrowser& browser = presentation.ZoneBrowser();
        const int32_t seat = player.GetSeatIndex() & 3;
        ASSERT_FALSE(player.GetLibrary().empty());
        if (player.GetZoneList(VOR::ZONE_EXILE) != nullptr && player.GetZoneList(VOR::ZONE_EXILE)->empty()) {
            EXPECT_FALSE(browser.OpenOrClose(player, VOR::ZONE_EXILE));
        }
        EXPECT_FALSE(browser.OpenOrClose(player, VOR::ZONE_HAND)); // not a pile
        EXPECT_FALSE(browser.IsOpen(player));
        ASSERT_TRUE(browser.OpenOrClose(player, VOR::ZONE_LIBRARY));
        EXPECT_TRUE(browser.IsOpen(player));
        EXPECT_EQ(view.GetBrowserRow(seat).state, CardRow::STATE_BROWSER);
        EXPECT_EQ(view.GetBrowserRow(seat).Cards().size(), player.GetLibrary().size());
        EXPECT_EQ(view.GetSeatFocus(seat).area, GFX::AREA_BROWSER);
        EXPECT_EQ(view.GetSeatView(seat).code, TableView::STATE_TABLE_NORMAL);
        // The first update after opening answers true and the next, given the same time, false:
        // the opening is reported once and does not wait for time to pass.
        EXPECT_TRUE(browser.Update(now)); // opening
        EXPECT_FALSE(browser.Update(now));
        ASSERT_TRUE(browser.OpenOrClose(player, VOR::ZONE_LIBRARY));
        EXPECT_FALSE(browser.IsOpen(player));
        EXPECT_EQ(view.GetSeatFocus(seat).area, GFX::AREA_TABLE);
        EXPECT_EQ(view.GetSeatView(seat).code, TableView::STATE_TABLE_HIGHLIGHT);
        // Closed on whatever it shows (the other player's library here): the focus back
        // on the table; closing a closed browser does nothing.
        VOR::CPlayer& other = *duel.GetPlayers()[1];
        if (!other.GetLibrary().empty()) {
            // The third argument names whose pile is shown. The browser still belongs to the first
            // seat, so IsOpen, Close and the focus are asked with player, not with other.
            ASSERT_TRUE(browser.OpenOrClose(player, VOR::ZONE_LIBRARY, &other));
            EXPECT_TRUE(browser.Close(player));
            EXPECT_FALSE(browser.IsOpen(player));
            EXPECT_EQ(view.GetSeatFocus(seat).area, GFX::AREA_TABLE);
        }
        EXPECT_FALSE(browser.Close(player));
        checked = true;
    };
    const auto run = Play(5, 400, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_TRUE(checked);
}

} // namespace
