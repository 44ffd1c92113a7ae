// The zoom requests over a presented duel once the first seat has a card on the table: per
// request, a table over its refusals in their order (each row also sets every later refusal,
// so the first in order must win) gives the result code of the last record, and a refusal
// leaves rows, table, focus and placements as they were and tells nobody; with nothing refusing,
// the request changes what it documents and sends its success notice. Then the recorder (the half zoom-out records nothing, a history of
// 21 after 30 requests, the trace against our golden file) and the hint walk.
#include "game/gfx/PresentedDuel.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/OurBindings.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/controller/ZoomEntity.h"
#include "game/gfx/controller/ZoomRequests.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using GFX::CardRow;
using GFX::CCard;
using GFX::TableView;
using GFX::ZoomRequests;
using gfx_test::PresentedDuelFixture;

// Stands in for the game behind the zoom requests. The plain fields are the answers a test wants
// given, and the vectors and counters record what the requests asked for. With the defaults
// nothing refuses a request: input and unzooming are allowed, no query is open and ability 0 is
// available. Tests change it after the requests object was built on it, so it has to stay the same
// object and is reassigned in place.
struct FakeServices : GFX::IZoomServices {
    float now = 100.0f;
    bool camera = false, dragging = false, partner = false, tutorialInput = true, tutorialUnzoom = true;
    bool boxQuery = false, manaQuery = false;
    CCard* presented = nullptr;
    CCard* queryCard = nullptr;
    // The index handed back as the first available ability. 0 counts as a real ability and is what
    // the ability requests pass on to SelectZoomAbility; kNoAbility sets -1 to make them refuse.
    int32_t ability = 0;
    int32_t zone = 1;
    bool stacked = false;
    std::vector<int32_t> sounds, hints, selected;
    int32_t closes = 0, stamps = 0, handFocus = 0, browserBegun = 0;
    GFX::ZoomHintFacts facts;
    // While this is false HintFacts reports that it has no facts, so a plain hand zoom-in records
    // just HINT_ZOOMED and none of the walk's hints.
    bool haveFacts = false;
    int32_t kind = 0;
    const VOR::CPlayer* local = nullptr;

    float Now() const override { return now; }
    bool CameraMoving() const override { return camera; }
    bool Dragging() const override { return dragging; }
    bool PartnerBusy(const VOR::CPlayer&, int32_t) const override { return partner; }
    bool TutorialAllowsInput() const override { return tutorialInput; }
    bool TutorialAllowsUnzoom() const override { return tutorialUnzoom; }
    bool HasOpenBoxQuery(const VOR::CPlayer&) const override { return boxQuery; }
    bool HasOpenManaQuery(const VOR::CPlayer&) const override { return manaQuery; }
    CCard* QueryCard(const VOR::CPlayer&) const override { return queryCard; }
    CCard* PresentedCard(int32_t) const override { return presented; }
    int32_t FirstAvailableAbility(const CCard&, const VOR::CPlayer&) const override { return ability; }
    bool HasStackedOrAttached(const CCard&) const override { return stacked; }
    int32_t Zone(const CCard&) const override { return zone; }
    void PlaySound(int32_t event) override { sounds.push_back(event); }
    void ShowHint(const VOR::CPlayer&, int32_t hint) override { hints.push_back(hint); }
    void CloseHintBoxes(const VOR::CPlayer&) override { ++closes; }
    void Stamp(const VOR::CPlayer&) override { ++stamps; }
    // Keeps just the ability's index; the seat and the card are dropped, so the expectations on
    // selected compare a bare list of indices.
    void SelectZoomAbility(int32_t, CCard&, int32_t a) override { selected.push_back(a); }
    // Fills out even when it returns false, so the return value alone decides whether the facts
    // count.
    bool HintFacts(const CCard&, const VOR::CPlayer&, bool, GFX::ZoomHintFacts& out) const override
    {
        out = facts;
        return haveFacts;
    }
    int32_t PlayerKind(const VOR::CPlayer&) const override { return kind; }
    const VOR::CPlayer* LocalHuman() const override { return local; }
    void FocusHand(const VOR::CPlayer&) override { ++handFocus; }
    // Counts the call and answers true from the first one on, since the counter is raised before
    // it is compared.
    bool BeginBrowser(CardRow&, VOR::CPlayer*, int32_t) override { return ++browserBegun > 0; }
    // The success notices, in order: "in" (with the card), "out", "last".
    std::vector<std::string> notices;
    // The card named by the latest zoom-in notice, null while none was sent. It is compared by
    // address with the card that Notices() expects.
    const CCard* zoomedIn = nullptr;
    void CardZoomedIn(const VOR::CPlayer&, const CCard& card) override
    {
        notices.push_back("in");
        zoomedIn = &card;
    }
    void CardZoomedOut(const VOR::CPlayer&) override { notices.push_back("out"); }
    void LastPlayedShown(const VOR::CPlayer&) override { notices.push_back("last"); }
    // The card reported as the newest played; null means that nothing has been played.
    CCard* played = nullptr;
    // Answers false both when nothing was played and when the newest card is the one already
    // shown, and leaves the out parameters alone then. The second case is how pressing the
    // last-played key again closes the display: shown equals played, so there is nothing newer to
    // open.
    bool NewestPlayedCard(const CCard* shown, CCard*& card, int32_t& ability) const override
    {
        if (played == nullptr || played == shown) return false;
        card = played;
        ability = -1;
        return true;
    }
};

// What a check works on, bundled so that the steps in the tables can be plain functions of one
// argument. The references point at the running duel and at locals of the frame callback in
// OnBoard, so a Board must not be kept beyond the check.
struct Board {
    TableView& view;
    VOR::CPlayer& player;
    CCard& card; // on the table
    GFX::TableEntity& entity;
    int32_t seat;
    FakeServices& fake;
    ZoomRequests& requests;
    // The presentation's time in the frame of the check. Reset puts the fake clock back to it, so
    // a test that moved fake.now on does not shift the next case.
    float frameNow;
};

// What a refusal must leave as it was.
struct Snapshot {
    // The rows are represented by their state alone and the table by its view code; area is the
    // part of the screen that has the seat's focus.
    int32_t hand = 0, browser = 0, code = 0, area = 0;
    const GFX::TableEntity* reticule = nullptr;
    // Indexed by CCard::FOCUS_PLACEMENT, TABLE_PLACEMENT and ZOOM_PLACEMENT.
    std::array<GFX::CardPlacement, 3> placements = {};
    bool operator==(const Snapshot& o) const
    {
        // Placements are compared on set, kind and seat. The fourth member, which the tests here
        // fill with nullptr, takes no part in the comparison.
        for (size_t i = 0; i < 3; ++i)
            if (placements[i].set != o.placements[i].set || placements[i].kind != o.placements[i].kind ||
                placements[i].seat != o.placements[i].seat)
                return false;
        return hand == o.hand && browser == o.browser && code == o.code && area == o.area && reticule == o.reticule;
    }
};

// Reads the board as it is now. It has to be called after the refusing conditions are set and
// before the request runs, or the setup itself would show up as a change.
Snapshot Take(Board& b)
{
    Snapshot s;
    s.hand = b.view.GetHandRow(b.seat).state;
    s.browser = b.view.GetBrowserRow(b.seat).state;
    s.code = b.view.GetSeatView(b.seat).code;
    s.area = b.view.GetSeatFocus(b.seat).area;
    s.reticule = b.view.GetReticule(b.seat).Current();
    s.placements = b.card.placements;
    return s;
}

void SetCode(Board& b, int32_t code) { b.view.SetViewCode(b.player, code); }

// A neutral start from scratch: both rows over the player's hand and library and highlighted,
// the table idle, the reticule on the table card, nothing placed, nothing refusing.
void Reset(Board& b)
{
    // Replaces the fake's contents, not the object, so the requests go on using it. Recorded
    // sounds, hints and notices are emptied together with the answers, which lets the checks
    // compare whole lists instead of differences.
    b.fake = FakeServices{};
    b.fake.now = b.frameNow;
    // The recently played zoom needs a presented card to succeed; with null here it ends in
    // ZR_FAILED_NO_CARD.
    b.fake.presented = &b.card;
    // Clears the display and the time it last changed. A time left by an earlier case, say 0.3 s
    // ago, would refuse the next last-played or recently played request as too soon.
    b.requests.LastPlayed() = ZoomRequests::LastPlayedDisplay{};
    b.requests.Flags(b.seat) = ZoomRequests::TableFlags{};
    CardRow& hand = b.view.GetHandRow(b.seat);
    // A row still active from the previous case is kept and just has its fields put back below;
    // Begin runs the first time, or after something closed the row.
    if (!hand.active)
        hand.Begin(&b.player, VOR::ZONE_HAND);
    hand.state = CardRow::STATE_HAND_HIGHLIGHTED;
    // Undoes the 999 of the no-card cases. Index 0 exists because TableCard picks no card until
    // both the hand and the library hold something.
    hand.selected = 0;
    CardRow& browser = b.view.GetBrowserRow(b.seat);
    if (!browser.active)
        browser.Begin(&b.player, VOR::ZONE_LIBRARY);
    // The browser states used in this file: a zoom-in succeeds from 11 and leaves 12, a zoom-out
    // succeeds from 14 and leaves 13.
    browser.state = 11;
    browser.selected = 0;
    // A browser row that is still opening refuses its zoom-in with ZR_FAILED_TOO_SOON.
    browser.opening = false;
    SetCode(b, TableView::STATE_TABLE_HIGHLIGHTED);
    b.view.GetSeatFocus(b.seat).area = GFX::AREA_TABLE;
    GFX::Reticule& reticule = b.view.GetReticule(b.seat);
    // A pending move refuses the table zoom-in even when it points at the entity the reticule is
    // already on, so it is dropped separately from the current entity.
    reticule.SetPending(nullptr);
    if (reticule.Current() != &b.entity)
        reticule.MoveTo(&b.entity, b.frameNow);
    // Drops what earlier cases left on the card, such as another seat's focus, which would refuse
    // the table zoom. The card's recently-played flight is separate from its placements, and a
    // test that starts one ends it itself.
    b.card.placements = {};
}

using Step = std::function<void(Board&)>;
// One reason for a request to refuse: a step that brings the condition about and the code then
// expected from the recorder. The step must not disturb the conditions of the rows before it,
// because rows are applied on top of one another.
struct Refusal {
    const char* what;
    Step set;
    int32_t result;
};
struct Request {
    const char* name;
    // Null when the state after Reset is already one the request succeeds from.
    Step start; // after Reset: the state the request succeeds from
    std::function<bool(Board&)> run;
    // The order is part of what is tested. Adding a condition to a request means inserting its row
    // at the place where the request checks it, not at the end.
    std::vector<Refusal> refusals; // in the request's order
    // Runs after the request returned true and before anything is reset, so it sees the board
    // exactly as the request left it.
    std::function<void(Board&)> succeeded;
};

const Step kCamera = [](Board& b) { b.fake.camera = true; };
const Step kDragging = [](Board& b) { b.fake.dragging = true; };
const Step kTeammate = [](Board& b) { b.fake.partner = true; };
const Step kTutorial = [](Board& b) { b.fake.tutorialInput = false; };
// An index past the end of the hand, so the row has no selected card although the hand itself is
// not empty.
const Step kNoHandCard = [](Board& b) { b.view.GetHandRow(b.seat).selected = 999; };
const Step kNoAbility = [](Board& b) { b.fake.ability = -1; };
// A focus placement that is set and belongs to seat 1, standing for another seat holding the card.
// The same placement with the board's own seat does not refuse, as
// TheSeatsOwnFocusOnATableCardLetsItZoomIn shows.
const Step kCardHeld = [](Board& b) { b.card.placements[CCard::FOCUS_PLACEMENT] = {0, true, 1, nullptr}; };
// Puts the display's last change 0.59 s back, just inside the 0.6 s during which these requests
// refuse. It reads fake.now, so the clock has to be set before this step runs.
const Step kTooSoon = [](Board& b) { b.requests.LastPlayed().changed = b.fake.now - 0.59f; };

// Builds the table of requests with their refusals and effects. The lambdas capture nothing and
// get the board as an argument, so the table holds no state of a particular duel. A new request
// needs an entry in Notices() under the same name too.
std::vector<Request> Requests()
{
    using namespace GFX;
    std::vector<Request> out;
    // The missing card is checked before the row's state: in the first round all six conditions
    // hold and the answer must still be ZR_FAILED_NO_CARD.
    out.push_back({"AttemptToZoomInHandCard", nullptr, [](Board& b) { return b.requests.AttemptToZoomInHandCard(b.player, &b.player); }, {{"no card", kNoHandCard, ZR_FAILED_NO_CARD}, {"zoomed", [](Board& b) { b.view.GetHandRow(b.seat).state = CardRow::STATE_HAND_ZOOMED; }, ZR_FAILED_WRONG_STATE}, {"camera", kCamera, ZR_FAILED_CAMERA_TRANSITIONING}, {"dragging", kDragging, ZR_FAILED_DRAGGING_CARD}, {"teammate", kTeammate, ZR_FAILED_TEAMMATE_ZOOMED}, {"tutorial", kTutorial, ZR_FAILED_TUTORIAL_DENIED}}, [](Board& b) {
                       EXPECT_EQ(b.view.GetHandRow(b.seat).state, CardRow::STATE_HAND_ZOOM);
                       // Comparing with a one-element list also proves that the sound was not
                       // played twice.
                       EXPECT_EQ(b.fake.sounds, std::vector<int32_t>{ZoomRequests::SOUND_ZOOM_IN});
                       EXPECT_EQ(b.fake.hints, std::vector<int32_t>{ZoomRequests::HINT_ZOOMED});
                       EXPECT_EQ(b.fake.stamps, 1); }});
    // The wrong state here is STATE_HAND_ZOOM, the state the request itself leaves behind, where
    // the plain hand zoom-in above is tried with STATE_HAND_ZOOMED. The ability is looked at last
    // and its absence gives the general ZR_FAILED.
    out.push_back({"AttemptToZoomInHandCardAbility", nullptr, [](Board& b) { return b.requests.AttemptToZoomInHandCardAbility(b.player); }, {{"no card", kNoHandCard, ZR_FAILED_NO_CARD}, {"zooming", [](Board& b) { b.view.GetHandRow(b.seat).state = CardRow::STATE_HAND_ZOOM; }, ZR_FAILED_WRONG_STATE}, {"camera", kCamera, ZR_FAILED_CAMERA_TRANSITIONING}, {"dragging", kDragging, ZR_FAILED_DRAGGING_CARD}, {"teammate", kTeammate, ZR_FAILED_TEAMMATE_ZOOMED}, {"tutorial", kTutorial, ZR_FAILED_TUTORIAL_DENIED}, {"no ability", kNoAbility, ZR_FAILED}}, [](Board& b) {
                       EXPECT_EQ(b.view.GetHandRow(b.seat).state, CardRow::STATE_HAND_ZOOM);
                       EXPECT_EQ(b.fake.selected, std::vector<int32_t>{0}); }});
    // The first refusal undoes what the start step set, putting the row back to highlighted. The
    // tutorial has a separate answer for unzooming, so this request is refused through
    // tutorialUnzoom and not through tutorialInput.
    out.push_back({"AttemptToZoomOutHandCard",
                   [](Board& b) { b.view.GetHandRow(b.seat).state = CardRow::STATE_HAND_ZOOMED; },
                   [](Board& b) { return b.requests.AttemptToZoomOutHandCard(b.player, &b.player); },
                   {{"not zoomed", [](Board& b) { b.view.GetHandRow(b.seat).state = CardRow::STATE_HAND_HIGHLIGHTED; },
                     ZR_FAILED_WRONG_STATE},
                    {"tutorial", [](Board& b) { b.fake.tutorialUnzoom = false; }, ZR_FAILED_TUTORIAL_DENIED}},
                   [](Board& b) {
                       // The request starts the way out and leaves the row in STATE_HAND_UNZOOM;
                       // it does not put it straight back to highlighted.
                       EXPECT_EQ(b.view.GetHandRow(b.seat).state, CardRow::STATE_HAND_UNZOOM);
                       EXPECT_EQ(b.fake.sounds, std::vector<int32_t>{ZoomRequests::SOUND_ZOOM_OUT});
                       EXPECT_EQ(b.fake.closes, 1);
                   }});
    // Unlike in the hand requests the missing card comes last here: with a teammate zoomed and no
    // card selected, the answer is ZR_FAILED_TEAMMATE_ZOOMED.
    out.push_back({"AttemptToZoomInBrowserCard", nullptr, [](Board& b) { return b.requests.AttemptToZoomInBrowserCard(b.player); }, {{"zoomed", [](Board& b) { b.view.GetBrowserRow(b.seat).state = 14; }, ZR_FAILED_WRONG_STATE}, {"opening", [](Board& b) { b.view.GetBrowserRow(b.seat).opening = true; }, ZR_FAILED_TOO_SOON}, {"dragging", kDragging, ZR_FAILED_DRAGGING_CARD}, {"teammate", kTeammate, ZR_FAILED_TEAMMATE_ZOOMED}, {"no card", [](Board& b) { b.view.GetBrowserRow(b.seat).selected = 999; }, ZR_FAILED_NO_CARD}}, [](Board& b) {
                       EXPECT_EQ(b.view.GetBrowserRow(b.seat).state, 12);
                       EXPECT_EQ(b.fake.sounds, std::vector<int32_t>{ZoomRequests::SOUND_ZOOM_IN}); }});
    out.push_back({"AttemptToZoomOutBrowserCard", [](Board& b) { b.view.GetBrowserRow(b.seat).state = 14; }, [](Board& b) { return b.requests.AttemptToZoomOutBrowserCard(b.player); }, {{"not zoomed", [](Board& b) { b.view.GetBrowserRow(b.seat).state = 11; }, ZR_FAILED_WRONG_STATE}}, [](Board& b) { EXPECT_EQ(b.view.GetBrowserRow(b.seat).state, 13); }});
    // Two rows share ZR_FAILED_WRONG_STATE but stand on either side of the missing entity. In the
    // second round the reticule is on nothing while a move is pending, and ZR_FAILED_NO_CARD must
    // win; in the third the reticule is on the card and the pending move alone makes the state
    // wrong.
    out.push_back({"AttemptToZoomInTableCard", nullptr, [](Board& b) { return b.requests.AttemptToZoomInTableCard(b.player); }, {{"table zoomed", [](Board& b) { SetCode(b, TableView::STATE_TABLE_ZOOMED); }, ZR_FAILED_WRONG_STATE}, {"no entity", [](Board& b) { b.view.GetReticule(b.seat).MoveTo(nullptr, b.fake.now); }, ZR_FAILED_NO_CARD}, {"move pending", [](Board& b) { b.view.GetReticule(b.seat).SetPending(&b.entity); }, ZR_FAILED_WRONG_STATE}, {"camera", kCamera, ZR_FAILED_CAMERA_TRANSITIONING}, {"dragging", kDragging, ZR_FAILED_DRAGGING_CARD}, {"teammate", kTeammate, ZR_FAILED_TEAMMATE_ZOOMED}, {"card held", kCardHeld, ZR_FAILED_WRONG_CARD_STATE}}, [](Board& b) {
                       EXPECT_EQ(b.view.GetSeatView(b.seat).code, TableView::STATE_TABLE_ZOOM);
                       EXPECT_TRUE(b.requests.Flags(b.seat).zoomIn);
                       const auto& zoom = b.card.placements[CCard::ZOOM_PLACEMENT];
                       // The zoom placement must carry the requesting seat.
                       EXPECT_TRUE(zoom.set && zoom.kind == 0 && zoom.seat == b.seat);
                       EXPECT_EQ(b.fake.sounds, std::vector<int32_t>{ZoomRequests::SOUND_ZOOM_IN}); }});
    out.push_back({"AttemptToZoomOutTableCard", [](Board& b) { SetCode(b, TableView::STATE_TABLE_ZOOMED); }, [](Board& b) { return b.requests.AttemptToZoomOutTableCard(b.player); }, {{"table idle", [](Board& b) { SetCode(b, TableView::STATE_TABLE_HIGHLIGHTED); }, ZR_FAILED_WRONG_STATE}, {"no card", [](Board& b) { b.view.GetReticule(b.seat).MoveTo(nullptr, b.fake.now); }, ZR_FAILED_NO_CARD}}, [](Board& b) {
                       EXPECT_EQ(b.view.GetSeatView(b.seat).code, TableView::STATE_TABLE_UNZOOM);
                       EXPECT_FALSE(b.card.placements[CCard::ZOOM_PLACEMENT].set);
                       // The focus placement gets kind -1 while the card goes home. A card in that
                       // condition can be zoomed again by the same seat, which has its own test
                       // below.
                       EXPECT_EQ(b.card.placements[CCard::FOCUS_PLACEMENT].kind, -1);
                       EXPECT_TRUE(b.card.placements[CCard::TABLE_PLACEMENT].set);
                       EXPECT_EQ(b.fake.sounds, std::vector<int32_t>{ZoomRequests::SOUND_ZOOM_OUT}); }});
    // The same request again from another start. The words in brackets keep its key apart in
    // Notices(), and the comparison with the recorded function name cuts them off.
    out.push_back({"AttemptToZoomOutTableCard (shown on the battlefield, a query open)",
                   [](Board& b) {
                       SetCode(b, TableView::STATE_TABLE_ZOOMED);
                       // With kind 3 on the table placement the zoom-out succeeds but ends
                       // differently: the view code becomes STATE_TABLE_ZOOM instead of
                       // STATE_TABLE_UNZOOM and the card keeps a zoom placement of kind 0. An open
                       // mana query is what makes it refuse.
                       b.card.placements[CCard::TABLE_PLACEMENT].kind = 3;
                   },
                   [](Board& b) { return b.requests.AttemptToZoomOutTableCard(b.player); },
                   {{"mana query", [](Board& b) { b.fake.manaQuery = true; }, ZR_FAILED}},
                   [](Board& b) {
                       EXPECT_EQ(b.view.GetSeatView(b.seat).code, TableView::STATE_TABLE_ZOOM);
                       EXPECT_EQ(b.card.placements[CCard::ZOOM_PLACEMENT].kind, 0);
                   }});
    // Refuses in the order card, dragging, teammate, ability. On success it zooms the table card
    // and selects the fake's ability 0, but sends no zoomed-in notice.
    out.push_back({"AttemptToZoomToAbility", nullptr, [](Board& b) { return b.requests.AttemptToZoomToAbility(b.player); }, {{"no card", [](Board& b) { b.view.GetReticule(b.seat).MoveTo(nullptr, b.fake.now); }, ZR_FAILED_NO_CARD}, {"dragging", kDragging, ZR_FAILED_DRAGGING_CARD}, {"teammate", kTeammate, ZR_FAILED_TEAMMATE_ZOOMED}, {"no ability", kNoAbility, ZR_FAILED}}, [](Board& b) {
                       EXPECT_EQ(b.view.GetSeatView(b.seat).code, TableView::STATE_TABLE_ZOOM);
                       EXPECT_TRUE(b.card.placements[CCard::ZOOM_PLACEMENT].set);
                       EXPECT_EQ(b.fake.selected, std::vector<int32_t>{0}); }});
    // The start step takes the reticule off the card, because Reset leaves it there and the check
    // that the request brings it onto the card's entity would otherwise hold without the request
    // doing anything.
    out.push_back({"AttemptToZoomInCardRecentlyPlayed",
                   [](Board& b) { b.view.GetReticule(b.seat).MoveTo(nullptr, b.fake.now); },
                   [](Board& b) { return b.requests.AttemptToZoomInCardRecentlyPlayed(b.player); },
                   {{"no card", [](Board& b) { b.fake.presented = nullptr; }, ZR_FAILED_NO_CARD},
                    {"too soon", kTooSoon, ZR_FAILED_MONKEYING},
                    {"table zoomed", [](Board& b) { SetCode(b, TableView::STATE_TABLE_ZOOMED); }, ZR_FAILED_WRONG_STATE},
                    {"card held", kCardHeld, ZR_FAILED_WRONG_CARD_STATE},
                    {"camera", kCamera, ZR_FAILED_CAMERA_TRANSITIONING},
                    {"dragging", kDragging, ZR_FAILED_DRAGGING_CARD},
                    {"teammate", kTeammate, ZR_FAILED_TEAMMATE_ZOOMED}},
                   [](Board& b) {
                       EXPECT_EQ(b.view.GetReticule(b.seat).Current(), &b.entity);
                       EXPECT_EQ(b.view.GetSeatView(b.seat).code, TableView::STATE_TABLE_ZOOM);
                       EXPECT_TRUE(b.card.placements[CCard::ZOOM_PLACEMENT].set);
                   }});
    out.push_back({"AttemptToZoomOutLastPlayedCard",
                   [](Board& b) {
                       // Opened 0.61 s ago, just past the 0.6 s limit, with the table card's
                       // entity saved as the place the reticule came from. The too-soon refusal
                       // rewrites the time to 0.59 s ago.
                       b.requests.LastPlayed() = {&b.card, b.seat, &b.player, b.fake.now - 0.61f, &b.entity};
                       b.view.GetReticule(b.seat).MoveTo(nullptr, b.fake.now);
                   },
                   [](Board& b) { return b.requests.AttemptToZoomOutLastPlayedCard(b.player); },
                   {{"another seat", [](Board& b) { b.requests.LastPlayed().seat = (b.seat + 1) & 3; },
                     ZR_FAILED_WRONG_PLAYER},
                    {"busy", [](Board& b) { b.requests.Flags(b.seat).busy = true; }, ZR_FAILED},
                    {"camera", kCamera, ZR_FAILED_CAMERA_TRANSITIONING},
                    {"too soon", kTooSoon, ZR_FAILED_MONKEYING},
                    {"nothing shown", [](Board& b) { b.requests.LastPlayed().shown = nullptr; }, ZR_FAILED_NO_CARD}},
                   [](Board& b) {
                       EXPECT_EQ(b.requests.LastPlayed().shown, nullptr);
                       // -1 marks the display as belonging to no seat, so a seat number left
                       // behind would keep the other seats out.
                       EXPECT_EQ(b.requests.LastPlayed().seat, -1);
                       EXPECT_EQ(b.view.GetReticule(b.seat).Current(), &b.entity); // the saved entity back
                       EXPECT_EQ(b.fake.sounds, std::vector<int32_t>{ZoomRequests::SOUND_ZOOM_OUT});
                   }});
    return out;
}

// Per request, the notices its success sends and the card a zoom-in names.
using Notice = std::pair<std::vector<std::string>, std::function<const CCard*(Board&)>>;
// Looked up by Request::name. The second half of an entry is an empty function when there is no
// zoomed card to compare, and the caller tests for that before calling it.
const std::map<std::string, Notice>& Notices()
{
    // Evaluated after the request ran, so it gives the card selected in the row at that moment.
    const auto handCard = [](Board& b) -> const CCard* { return b.view.GetHandRow(b.seat).GetSelectedCard(); };
    const auto browserCard = [](Board& b) -> const CCard* { return b.view.GetBrowserRow(b.seat).GetSelectedCard(); };
    const auto tableCard = [](Board& b) -> const CCard* { return &b.card; };
    // Built on the first call and shared afterwards. That works because the functions in it take
    // the board as an argument and capture nothing.
    static const std::map<std::string, Notice> notices = {
        {"AttemptToZoomInHandCard", {{"in"}, handCard}},
        {"AttemptToZoomInHandCardAbility", {{"in"}, handCard}},
        {"AttemptToZoomOutHandCard", {{"out"}, nullptr}},
        {"AttemptToZoomInBrowserCard", {{"in"}, browserCard}},
        {"AttemptToZoomOutBrowserCard", {{"out"}, nullptr}},
        {"AttemptToZoomInTableCard", {{"in"}, tableCard}},
        {"AttemptToZoomOutTableCard", {{"out"}, nullptr}},
        // The card stays up for the battlefield's display: nothing was put back.
        {"AttemptToZoomOutTableCard (shown on the battlefield, a query open)", {{}, nullptr}},
        {"AttemptToZoomToAbility", {{}, nullptr}},
        {"AttemptToZoomInCardRecentlyPlayed", {{}, nullptr}},
        {"AttemptToZoomOutLastPlayedCard", {{"out"}, nullptr}},
    };
    return notices;
}

// Finds a permanent of the player's that a zoom can work on, or null if this frame has none yet;
// the caller then tries again on a later frame.
VOR::CObject* TableCard(VOR::CDuel& duel, VOR::CPlayer& player, TableView& view)
{
    // Reset opens one row over the hand and one over the library and selects card 0 in both, so
    // neither may be empty.
    if (player.GetHand().empty() || player.GetLibrary().empty())
        return nullptr;
    const std::vector<VOR::CObject*>* field = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (field == nullptr)
        return nullptr;
    // Takes the first object that the player controls, that has no parent object and that already
    // has an entity on the table; Board dereferences that entity without another test.
    for (VOR::CObject* object : *field)
        if (object->GetController() == &player && object->GetParentObject() == nullptr &&
            view.FindEntityForCard(*object) != nullptr)
            return object;
    return nullptr;
}

// Fixture that plays a duel and halts it, in effect, for one frame: the check runs inside the
// frame callback, so neither the rules nor the presentation move on while it works. States that
// normally change over several frames therefore have to be set by hand in the checks.
class ZoomBoard : public PresentedDuelFixture {
protected:
    // Runs the check once, on the first frame the first seat has a card on the table.
    template <typename Check>
    static void OnBoard(Check check)
    {
        bool done = false;
        gfx_test::PresentedDuelHooks hooks;
        hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
            if (done)
                return;
            VOR::CPlayer& player = *duel.GetPlayers()[0];
            TableView& view = presentation.Table();
            VOR::CObject* object = TableCard(duel, player, view);
            if (object == nullptr)
                return;
            // Set before the check runs, so that a check that stops early at a failed ASSERT is
            // not started again on the next frame. Such an ASSERT leaves just the check, and the
            // clean-up below still runs.
            done = true;
            FakeServices fake;
            GFX::ZoomEntity entity(&view);
            // The recorder and the requests are new for this check, so the history holds nothing
            // but the check's own requests.
            ZoomRequests requests(view, entity, fake);
            // The mask keeps the seat within 0 to 3, the same range in which the cases compute
            // another seat: (seat + 1) & 3 turns 3 into 0.
            Board b{view, player, *presentation.FindCard(*object), *view.FindEntityForCard(*object),
                    player.GetSeatIndex() & 3, fake, requests, now};
            check(b, entity);
            // Leave the seat as the duel expects it.
            view.GetHandRow(b.seat).Close();
            // Written directly after Close so that the row is at STATE_CLOSED in this very frame,
            // whatever state the check left it in.
            view.GetHandRow(b.seat).state = CardRow::STATE_CLOSED;
            view.GetBrowserRow(b.seat).Close();
            view.GetBrowserRow(b.seat).state = CardRow::STATE_CLOSED;
            view.GetSeatFocus(b.seat) = GFX::SeatFocus{};
            view.GetReticule(b.seat).MoveTo(nullptr, now);
            // The duel plays on after the check, so no zoom or focus made up by a test may stay on
            // the real card.
            b.card.placements = {};
            view.SetViewCode(player, TableView::STATE_TABLE_HIGHLIGHTED);
        };
        const auto run = Play(3, 200000, hooks);
        ASSERT_TRUE(run.result.error.empty()) << run.result.error;
        // Without this the test would pass when no frame ever offered a usable card, because the
        // check would not have run.
        EXPECT_TRUE(done);
    }
};

// Runs a request once per refusal and once more with nothing refusing. For the hand zoom-in that
// is seven runs: six refusals, from all six conditions set down to the tutorial alone, and then
// the success.
TEST_F(ZoomBoard, EachZoomRequestRefusesInItsOrderAndChangesNothingWhenItDoes)
{
    OnBoard([](Board& b, GFX::ZoomEntity& entity) {
        for (const Request& r : Requests()) {
            for (size_t first = 0; first < r.refusals.size(); ++first) {
                // A fresh start per refusal, since the steps overwrite the state that the
                // request's start step put up.
                Reset(b);
                if (r.start)
                    r.start(b);
                // Sets this refusal and the ones after it. With first = 2 for the hand zoom-in,
                // camera, dragging, teammate and tutorial all hold, and the camera's code must
                // come out; a request that checked dragging earlier would give the wrong one.
                for (size_t i = first; i < r.refusals.size(); ++i)
                    r.refusals[i].set(b);
                // Taken with the conditions already in place, so the comparison below sees nothing
                // but what the request did.
                const Snapshot before = Take(b);
                EXPECT_FALSE(r.run(b)) << r.name << ": " << r.refusals[first].what;
                EXPECT_EQ(entity.LastResult(), r.refusals[first].result) << r.name << ": " << r.refusals[first].what;
                EXPECT_TRUE(Take(b) == before) << r.name << ": " << r.refusals[first].what << " changed the board";
                EXPECT_TRUE(b.fake.sounds.empty()) << r.name << ": " << r.refusals[first].what;
                EXPECT_TRUE(b.fake.notices.empty()) << r.name << ": " << r.refusals[first].what;
                // A refusal must close its record as well, or the next request would go on writing
                // into it.
                EXPECT_FALSE(entity.IsOpen());
            }
            Reset(b);
            if (r.start)
                r.start(b);
            EXPECT_TRUE(r.run(b)) << r.name;
            EXPECT_EQ(entity.LastResult(), GFX::ZR_SUCCESS) << r.name;
            // The request's name is cut to the length of the recorded function before comparing.
            // For the entry with a query open, the 25 characters of AttemptToZoomOutTableCard
            // remain and the words in brackets fall away.
            EXPECT_EQ(entity.History().back().function, std::string(r.name).substr(0, entity.History().back().function.size()));
            SCOPED_TRACE(r.name);
            r.succeeded(b);
            // The notice a success sends (the card zoomed: the row's selected card or the table's).
            const auto notice = Notices().find(r.name);
            // A request without an entry in Notices() fails here instead of being skipped, and the
            // ASSERT keeps the iterator from being dereferenced at the end of the map.
            ASSERT_NE(notice, Notices().end()) << r.name;
            EXPECT_EQ(b.fake.notices, notice->second.first) << r.name;
            // Zoom-outs and requests that send no notice have an empty function here; calling one
            // would throw.
            if (notice->second.second) {
                EXPECT_EQ(b.fake.zoomedIn, notice->second.second(b)) << r.name;
            }
        }
    });
}

// Works through the recorder in three parts that use separate recorders: the record a half
// zoom-out leaves open, the written trace against the reference, and the limit on the history.
TEST_F(ZoomBoard, TheZoomRecorderHalfZoomsUnderAQueryKeepsTwentyOneAndWritesItsTrace)
{
    OnBoard([](Board& b, GFX::ZoomEntity& entity) {
        // A hand zoom-out while a message-box question is open: only half, nothing recorded.
        Reset(b);
        b.view.GetHandRow(b.seat).state = CardRow::STATE_HAND_ZOOMED;
        b.fake.boxQuery = true;
        const size_t before = entity.History().size();
        // The request answers false although it changed the row: the hand goes to
        // STATE_HAND_HALF_ZOOM, so false does not mean here that nothing happened.
        EXPECT_FALSE(b.requests.AttemptToZoomOutHandCard(b.player, &b.player));
        EXPECT_EQ(b.view.GetHandRow(b.seat).state, CardRow::STATE_HAND_HALF_ZOOM);
        EXPECT_EQ(entity.History().size(), before + 1); // the opening only: no result
        // -1 stands for a record without a result, which sets it apart from a refusal with its own
        // ZR_ code.
        EXPECT_EQ(entity.LastResult(), -1);
        EXPECT_FALSE(entity.IsOpen());
        // The next request is written into the record the half zoom-out opened.
        b.fake.boxQuery = false;
        b.view.GetHandRow(b.seat).state = CardRow::STATE_HAND_ZOOMED;
        EXPECT_TRUE(b.requests.AttemptToZoomOutHandCard(b.player, &b.player));
        // One record more, not two: a request normally adds an opening and a result, but here the
        // opening from the half zoom-out is used and just the result is new.
        EXPECT_EQ(entity.History().size(), before + 2);

        // The golden trace: a hand zoom in and out, a table zoom-out opened by its control and
        // refused.
        ASSERT_TRUE(gfx_test::LoadOurBindings());
        // A recorder of its own over the same view, so that the requests made above do not appear
        // in the trace.
        GFX::ZoomEntity golden(&b.view);
        {
            ZoomRequests requests(b.view, golden, b.fake);
            Reset(b);
            EXPECT_TRUE(requests.AttemptToZoomInHandCard(b.player, &b.player));
            // No frames pass inside the check, so the row would stay in STATE_HAND_ZOOM from the
            // zoom-in; the zoom-out needs it to have arrived.
            b.view.GetHandRow(b.seat).state = CardRow::STATE_HAND_ZOOMED;
            EXPECT_TRUE(requests.AttemptToZoomOutHandCard(b.player, &b.player));
            // Opens a record the way a control does, before the request is made, so that the trace
            // also covers a record with a control in it. The request then refuses because Reset
            // left the table highlighted and not zoomed.
            golden.Assign(&b.entity, nullptr, &b.player, GFX::Control::FLOW_ZOOM_OUT);
            EXPECT_FALSE(requests.AttemptToZoomOutTableCard(b.player));
        }
        const std::string path = testing::TempDir() + "Zoom_Output.txt";
        ASSERT_TRUE(golden.WriteTrace(path));
        // Read and written in binary throughout, so that line ends are compared as they are and
        // not translated by the platform.
        std::ifstream written(path, std::ios::binary);
        std::stringstream text;
        text << written.rdbuf();
        std::string trace = text.str();
        // The player's and card's names come from the duel: put in as placeholders.
        const auto replaceAll = [&](const std::string& from, const std::string& to) {
            // The search goes on behind the text just put in, so a replacement that contained the
            // searched text would not be found again without end. An empty search text matches at
            // every position, which is why it ends the loop at once.
            for (size_t at = trace.find(from); !from.empty() && at != std::string::npos; at = trace.find(from, at + to.size()))
                trace.replace(at, from.size(), to);
        };
        std::string playerName(b.player.GetName().begin(), b.player.GetName().end());
        const std::string cardName = b.card.Object().GetSpec()->GetCardName();
        // The field's label is part of the searched text, so the same name elsewhere in the trace
        // stays as it is.
        replaceAll("PLAYER:\t" + playerName, "PLAYER:\t<player>");
        replaceAll("OBJECT:\t" + cardName, "OBJECT:\t<card>");
        const std::string reference =
            std::string(BRANNOC_SOURCE_DIR) + "/tests/game/gfx/controller/references/Zoom_Output.txt";
        // With the environment variable set, the trace becomes the new reference and the
        // comparison below passes by itself. The stream is a temporary and is closed at the end of
        // its statement, before the file is read again.
        if (std::getenv("BRANNOC_UPDATE_REFERENCES") != nullptr) {
            std::ofstream(reference, std::ios::binary) << trace;
        }
        std::ifstream goldenFile(reference, std::ios::binary);
        std::stringstream expected;
        expected << goldenFile.rdbuf();
        // A reference file that cannot be opened reads as an empty text, so it shows up here as a
        // difference.
        EXPECT_EQ(trace, expected.str());
        std::remove(path.c_str());

        // 30 requests: the history holds 21, the newest last.
        GFX::ZoomEntity thirty(&b.view);
        ZoomRequests requests(b.view, thirty, b.fake);
        Reset(b);
        // Refused, since Reset leaves the browser row highlighted; a refusal is recorded like a
        // success, which is enough to fill the history.
        for (int32_t i = 0; i < 30; ++i)
            requests.AttemptToZoomOutBrowserCard(b.player);
        EXPECT_EQ(thirty.History().size(), 21u);
        // Stage 1 is the record written on opening and stage 2 the one with the result, so the
        // newest record is the last request's result and the oldest ones were dropped.
        EXPECT_EQ(thirty.History().back().stage, 2);
        EXPECT_EQ(thirty.History().back().result, GFX::ZR_FAILED_WRONG_STATE);
    });
}

// The seat's own focus on the table card under its reticule (the table's focus came to the card
// after a play, or the card is on its way home from the seat's last zoom) keeps nothing from the
// zoom; another seat's focus does (the refusals' table above).
TEST_F(ZoomBoard, TheSeatsOwnFocusOnATableCardLetsItZoomIn)
{
    OnBoard([](Board& b, GFX::ZoomEntity& entity) {
        // The two kinds are a focus that rests on the table card and the -1 that a zoom-out leaves
        // on a card going home.
        for (const int32_t kind : {int32_t(GFX::AREA_TABLE), -1}) {
            SCOPED_TRACE(kind);
            Reset(b);
            // Differs from kCardHeld in the seat: with the board's own seat the request must
            // succeed where seat 1 makes it refuse.
            b.card.placements[CCard::FOCUS_PLACEMENT] = {kind, true, b.seat, nullptr};
            EXPECT_TRUE(b.requests.AttemptToZoomInTableCard(b.player));
            EXPECT_EQ(entity.LastResult(), GFX::ZR_SUCCESS);
            EXPECT_EQ(b.view.GetSeatView(b.seat).code, TableView::STATE_TABLE_ZOOM);
            EXPECT_TRUE(b.card.placements[CCard::ZOOM_PLACEMENT].set);
            b.card.placements = {};
            b.view.SetViewCode(b.player, TableView::STATE_TABLE_HIGHLIGHTED);
        }
    });
}

TEST_F(ZoomBoard, TooSoonHoldsForSixTenthsOfASecond)
{
    OnBoard([](Board& b, GFX::ZoomEntity& entity) {
        // 0.59 and 0.61 lie close on both sides of the limit. Exactly 0.6 is left out, because
        // subtracting it from a float clock and back need not give 0.6 again.
        for (float ago : {0.0f, 0.3f, 0.59f, 0.61f, 2.0f}) {
            Reset(b);
            // The recently played request is started with the reticule off the card, as in its
            // entry in Requests().
            b.view.GetReticule(b.seat).MoveTo(nullptr, b.fake.now);
            b.requests.LastPlayed().changed = b.fake.now - ago;
            const bool zoomed = b.requests.AttemptToZoomInCardRecentlyPlayed(b.player);
            EXPECT_EQ(zoomed, ago >= 0.6f) << ago;
            EXPECT_EQ(entity.LastResult(), ago >= 0.6f ? GFX::ZR_SUCCESS : GFX::ZR_FAILED_MONKEYING) << ago;
        }
    });
}

// Takes the last-played key through its life: silent refusals, nothing to show, opening, a press
// too soon after, and closing.
TEST_F(ZoomBoard, TheLastPlayedDisplayOpensAndClosesAndIsRefusedSilently)
{
    OnBoard([](Board& b, GFX::ZoomEntity& entity) {
        // The result codes are 0 and are not looked at, since these refusals write no record that
        // could carry one. The conditions are set one at a time here, so their order is not
        // tested.
        const std::vector<Refusal> silent = {
            {"another seat's display", [](Board& b) { b.requests.LastPlayed().seat = (b.seat + 1) & 3; }, 0},
            {"table busy", [](Board& b) { b.requests.Flags(b.seat).busy = true; }, 0},
            {"camera", kCamera, 0},
            {"dragging", kDragging, 0},
            {"teammate", kTeammate, 0},
            {"too soon", kTooSoon, 0},
        };
        for (const Refusal& r : silent) {
            Reset(b);
            b.view.GetReticule(b.seat).MoveTo(nullptr, b.fake.now);
            // There is a card to show in these cases, so the condition under test is the one thing
            // that can keep the display closed.
            b.fake.played = &b.card;
            r.set(b);
            const Snapshot before = Take(b);
            const size_t records = entity.History().size();
            EXPECT_FALSE(b.requests.AttemptToGetLastPlayedCard(b.player)) << r.what;
            EXPECT_EQ(entity.History().size(), records) << r.what;
            EXPECT_TRUE(Take(b) == before) << r.what;
            EXPECT_TRUE(b.fake.notices.empty()) << r.what;
        }
        // Nothing played: nothing opens, nothing committed.
        Reset(b);
        b.view.GetReticule(b.seat).MoveTo(nullptr, b.fake.now);
        const int32_t lastResult = entity.LastResult();
        EXPECT_FALSE(b.requests.AttemptToGetLastPlayedCard(b.player));
        EXPECT_EQ(entity.LastResult(), lastResult);
        // Drops whatever the request without a played card left open in the recorder, so that the
        // opening below gets a record of its own.
        entity.ClearCurrent();

        // Opening: the card zooms in for the seat with the reticule on it.
        b.fake.played = &b.card;
        // The clock now counts from here: opening stores the time of the change, and the next
        // press is measured against it.
        ASSERT_TRUE(b.requests.AttemptToGetLastPlayedCard(b.player));
        EXPECT_EQ(b.requests.LastPlayed().shown, &b.card);
        EXPECT_EQ(b.requests.LastPlayed().seat, b.seat);
        EXPECT_EQ(b.view.GetSeatView(b.seat).code, TableView::STATE_TABLE_ZOOM);
        EXPECT_TRUE(b.card.placements[CCard::ZOOM_PLACEMENT].set);
        EXPECT_EQ(b.view.GetReticule(b.seat).Current(), &b.entity);
        EXPECT_EQ(entity.History().back().function, "AttemptToGetLastPlayedCard");
        EXPECT_EQ(entity.History().back().action, GFX::ZA_ZOOM_IN);
        EXPECT_EQ(entity.LastResult(), GFX::ZR_SUCCESS);
        EXPECT_EQ(b.fake.notices, std::vector<std::string>{"last"}) << "the display opened";
        // At once again: too soon, nothing happens; 0.7 s on it closes.
        EXPECT_FALSE(b.requests.AttemptToGetLastPlayedCard(b.player));
        // The second press came at the same clock reading, 0 s after the change, so the display is
        // still up.
        EXPECT_EQ(b.requests.LastPlayed().shown, &b.card);
        // 0.7 s is past the 0.6 s limit. The fake still reports the same card as the newest, so
        // the key finds nothing newer to show and closes the display.
        b.fake.now += 0.7f;
        EXPECT_TRUE(b.requests.AttemptToGetLastPlayedCard(b.player));
        EXPECT_EQ(b.requests.LastPlayed().shown, nullptr);
        // The table goes straight to highlighted. It was still in STATE_TABLE_ZOOM because no
        // frame has run; the test after this one closes from STATE_TABLE_ZOOMED and gets
        // STATE_TABLE_UNZOOM.
        EXPECT_EQ(b.view.GetSeatView(b.seat).code, TableView::STATE_TABLE_HIGHLIGHTED);
        EXPECT_FALSE(b.card.placements[CCard::ZOOM_PLACEMENT].set);
        EXPECT_EQ(entity.History().back().action, GFX::ZA_ZOOM_OUT);
        EXPECT_EQ(b.fake.notices, std::vector<std::string>{"last"}) << "closing it is no new display";
    });
}

// Where the seat's focus goes when the last-played display closes, by the area it came from and
// the card another player played that is shown to the seat (the card model's recently-played
// display: up before the seat, on its way back, or none): the zoom-out request prefers the hand
// the seat came from, the last-played key's close prefers that card while it is still up; a
// reticule move on its way keeps the seat on the table. Either way the display's card goes back
// and the table unzooms for it. Opening the display keeps the area it was opened from.
TEST_F(ZoomBoard, TheLastPlayedDisplaysEndTakesTheSeatBackWhereItCameFrom)
{
    enum Presented { NONE,
                     UP,
                     LEAVING };
    OnBoard([](Board& b, GFX::ZoomEntity&) {
        // The last two columns say whether the focus goes to the hand, first for the zoom-out
        // request and then for the last-played key. They differ in one case, the recently played
        // card being up: the zoom-out goes to the hand and the key does not.
        const struct {
            const char* name;
            Presented presented;
            int32_t from;
            bool pending;
            bool handByZoomOut, handByKey;
        } cases[] = {
            {"from the hand", NONE, GFX::AREA_HAND, false, true, true},
            {"from the hand, a reticule move on its way", NONE, GFX::AREA_HAND, true, false, false},
            {"from the hand, the recently played card up", UP, GFX::AREA_HAND, false, true, false},
            {"from the hand, the recently played card going back", LEAVING, GFX::AREA_HAND, false, true, true},
            {"from the recently played card, still up", UP, GFX::AREA_CRP, false, false, false},
            {"from the table", NONE, GFX::AREA_TABLE, false, false, false},
        };
        for (const auto& c : cases) {
            for (const bool byKey : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (byKey ? ", closed by the last-played key" : ", zoomed out"));
                Reset(b);
                // NONE has no presented card at all. LEAVING still has one, but it is already on
                // its way back, and that is enough for the key to choose the hand again.
                b.fake.presented = c.presented == NONE ? nullptr : &b.card;
                if (c.presented != NONE) b.card.ShowRecentlyPlayed(b.seat);
                // A card can leave only after it was shown, so this case runs through both calls.
                if (c.presented == LEAVING) b.card.LeaveRecentlyPlayed();
                // The display open and settled on the seat's spot.
                b.requests.LastPlayed() = {&b.card, b.seat, &b.player, b.fake.now - 0.61f, nullptr};
                b.card.placements[CCard::ZOOM_PLACEMENT] = {0, true, b.seat, nullptr};
                SetCode(b, TableView::STATE_TABLE_ZOOMED);
                // The area the display was opened from. The closing request reads it to decide
                // where the seat goes, as the cases that differ in nothing else show.
                b.view.GetSeatFocus(b.seat).previousArea = c.from;
                if (c.pending) b.view.GetReticule(b.seat).SetPending(&b.entity);
                EXPECT_TRUE(byKey ? b.requests.AttemptToGetLastPlayedCard(b.player)
                                  : b.requests.AttemptToZoomOutLastPlayedCard(b.player));
                EXPECT_EQ(b.requests.LastPlayed().shown, nullptr);
                const bool toHand = byKey ? c.handByKey : c.handByZoomOut;
                // The fake counts the wish to focus the hand but moves no focus, so for the hand
                // the count is checked, and the seat's area is checked just for the cases that
                // stay on the table.
                EXPECT_EQ(b.fake.handFocus, toHand ? 1 : 0);
                if (!toHand) {
                    EXPECT_EQ(b.view.GetSeatFocus(b.seat).area, GFX::AREA_TABLE);
                }
                EXPECT_FALSE(b.card.placements[CCard::ZOOM_PLACEMENT].set) << "the card went back";
                EXPECT_EQ(b.view.GetSeatView(b.seat).code, TableView::STATE_TABLE_UNZOOM) << "the table unzooms";
                EXPECT_TRUE(b.requests.Flags(b.seat).zoomOut);
                b.view.GetReticule(b.seat).SetPending(nullptr);
                // The flight of the recently played card outlasts Reset, which clears placements
                // only. It is ended here so that the next case starts with the card at rest.
                b.card.LeaveRecentlyPlayed();
                b.card.FinishTransitions();
            }
        }
        // Opened from the recently played card or from the hand (whose focus is dropped first),
        // the display's end knows where the seat was.
        for (const int32_t from : {GFX::AREA_CRP, GFX::AREA_HAND}) {
            SCOPED_TRACE(from);
            Reset(b);
            b.fake.played = &b.card;
            b.view.GetSeatFocus(b.seat).area = from;
            // A hand that has the focus carries its own flag as well as the area, so both are set
            // to make the state complete.
            if (from == GFX::AREA_HAND) b.view.GetHandRow(b.seat).focus = true;
            ASSERT_TRUE(b.requests.AttemptToGetLastPlayedCard(b.player));
            EXPECT_EQ(b.view.GetSeatFocus(b.seat).area, GFX::AREA_TABLE);
            // The area is already the table by now, so where the seat came from survives just in
            // previousArea, which the closing cases above depend on.
            EXPECT_EQ(b.view.GetSeatFocus(b.seat).previousArea, from);
            b.requests.LastPlayed() = {};
        }
    });
}

// The progress of the last-played display's card that the presentation's delay takes, through
// the controller: 0 with the display closed and while its card rests on the table; while the
// card flies in before the seat or back, its leg's elapsed share (0 for a leg not yet stepped);
// 1 while it is held there; 0 once it is back.
TEST_F(ZoomBoard, TheLastPlayedCardsProgressFollowsItsFlight)
{
    struct Hooks : GFX::IControllerHooks {
        ZoomRequests* zoom = nullptr;
        // A pointer to the fake's clock and not a copy, so moving fake.now on is seen by the
        // controller at its next question.
        const float* now = nullptr;
        ZoomRequests* Zoom() override { return zoom; }
        float Now() const override { return *now; }
    };
    OnBoard([](Board& b, GFX::ZoomEntity&) {
        Reset(b);
        Hooks hooks;
        hooks.zoom = &b.requests;
        hooks.now = &b.fake.now;
        // Built without a table view: the progress is worked out from the display, the card and
        // the clock that the hooks supply.
        GFX::PlayerController controller(hooks);
        const float t0 = b.fake.now;
        const auto progress = [&] { return controller.GetLastPlayedCardProgress(); };
        EXPECT_EQ(progress(), 0.0f) << "closed";
        b.requests.LastPlayed() = {&b.card, b.seat, &b.player, t0, nullptr};
        EXPECT_EQ(progress(), 0.0f) << "on the table";
        b.card.ShowRecentlyPlayed(b.seat);
        EXPECT_EQ(progress(), 0.0f) << "set out, not yet stepped";
        // The first step fixes the start of the flight at t0; until then the progress is 0 however
        // much time goes by on the clock.
        b.card.Update(t0);
        // The flight takes half a second, so the share is the elapsed time divided by 0.5: 0.125 s
        // gives 0.25 and 0.4 s gives 0.8.
        const struct {
            float at;
            float expected;
        } legIn[] = {{0.0f, 0.0f}, {0.125f, 0.25f}, {0.25f, 0.5f}, {0.4f, 0.8f}};
        for (const auto& step : legIn) {
            b.fake.now = t0 + step.at;
            EXPECT_NEAR(progress(), step.expected, 1e-4f) << step.at;
        }
        // 0.6 s would be 1.2 of the flight. The card has not been updated since t0 and still
        // counts as flying, so the cap is what gives 1.
        b.fake.now = t0 + 0.6f;
        EXPECT_EQ(progress(), 1.0f) << "past its end before its next step: capped";
        // This step lands the card. From here on the answer is 1 because the card is held, no
        // longer because of elapsed time, as the jump to 5 s shows.
        b.card.Update(b.fake.now);
        ASSERT_FALSE(b.card.IsFlying());
        b.fake.now = t0 + 5.0f;
        EXPECT_EQ(progress(), 1.0f) << "held before the seat";
        b.card.LeaveRecentlyPlayed();
        // Starts the way back at t0 + 5, so the share counts from 0 again and reaches 0.25 after
        // 0.125 s.
        b.card.Update(b.fake.now);
        b.fake.now += 0.125f;
        EXPECT_NEAR(progress(), 0.25f, 1e-4f) << "on its way back";
        // 0.625 s in all on the way back, more than the half second it takes, so the next update
        // ends the flight.
        b.fake.now += 0.5f;
        b.card.Update(b.fake.now);
        EXPECT_FALSE(b.card.RecentlyPlayed().shown);
        EXPECT_EQ(progress(), 0.0f) << "back on the table";
        // The static form takes the card directly and must accept null, which stands for no card
        // shown.
        EXPECT_EQ(GFX::PlayerController::LastPlayedCardProgress(nullptr, b.fake.now), 0.0f);
        b.requests.LastPlayed() = {};
    });
}

// Tests the walk as a plain function of the facts, without a duel. The lists are compared whole,
// so the order of the hints counts as much as their presence.
TEST(ZoomHints, TheWalkOrdersItsHints)
{
    using GFX::ZoomHintAbility;
    using GFX::ZoomHintFacts;
    struct Case {
        const char* what;
        ZoomHintFacts facts;
        bool localVariant;
        std::vector<int32_t> hints;
    };
    ZoomHintFacts sick;
    sick.controlledByPlayer = true;
    sick.summoningSick = true;
    sick.abilities = {{true, true, 0}, {false, false, 5}};
    sick.trample = 1;
    // A copy that differs in one flag, so any difference between the two results comes from
    // summoning sickness: 0, 7, 13 for the sick card and 0, 5, 13 for the awake one.
    ZoomHintFacts awake = sick;
    awake.summoningSick = false;
    ZoomHintFacts strikes;
    strikes.doubleStrike = 1;
    strikes.firstStrike = 1;
    strikes.haste = 1;
    // Taking the double strike away lets the first strike's hint through: 12, 30 becomes 12, 11,
    // though firstStrike was set in both.
    ZoomHintFacts first = strikes;
    first.doubleStrike = 0;
    ZoomHintFacts kicked;
    kicked.kicked = 1;
    kicked.onBattlefield = true;
    kicked.badge6 = true;
    kicked.effectFlag0 = true;
    kicked.supertypeFixed1 = true;
    kicked.subtypeFixed1 = true;
    // The abilities are still listed but give no hints for a card that someone else controls; 13
    // remains, so that hint does not depend on the controller.
    ZoomHintFacts notMine = awake;
    notMine.controlledByPlayer = false;
    const std::vector<Case> cases = {
        {"summoning-sick activated ability stops the ability walk", sick, false, {0, 7, 13}},
        {"the same card awake", awake, false, {0, 5, 13}},
        {"double strike before first strike", strikes, false, {12, 30}},
        {"first strike alone", first, false, {12, 11}},
        {"kicked for the local-player variant", kicked, true, {28, 14, 9, 10}},
        {"kicked for the player itself", kicked, false, {14, 22, 9, 10}},
        {"abilities of a card the player does not control", notMine, false, {13}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GFX::ZoomHintWalk(c.facts, c.localVariant), c.hints) << c.what;
}

// Checks which variant of the walk is shown and to whom, by changing the player's kind and the
// local human between calls on the same facts.
TEST_F(ZoomBoard, ZoomToCardShowsTheWalkToTheLocalHuman)
{
    OnBoard([](Board& b, GFX::ZoomEntity&) {
        Reset(b);
        b.fake.haveFacts = true;
        b.fake.facts.kicked = 2;
        b.fake.facts.haste = 1;
        b.requests.ZoomToCard(&b.card, &b.player);
        // Kind 0 gets the player's own variant, in which the kicked count adds nothing here and
        // the haste hint stands alone.
        EXPECT_EQ(b.fake.hints, (std::vector<int32_t>{12}));
        b.fake.hints.clear();
        b.fake.kind = 2; // a computer's card: the local human gets the local variant
        b.requests.ZoomToCard(&b.card, &b.player);
        EXPECT_TRUE(b.fake.hints.empty()); // no local human
        b.fake.local = &b.player;
        b.requests.ZoomToCard(&b.card, &b.player);
        // The same facts in the local variant put 28 in front of 12. The calls before it had to
        // leave hints empty, or this list would be longer.
        EXPECT_EQ(b.fake.hints, (std::vector<int32_t>{28, 12}));
    });
}

// The controller's zoom controls: each control is opened in the trace with the control that
// raised it, then reaches the request that the seat's attention names.
struct ZoomHooks : GFX::IControllerHooks {
    // Neither pointer is owned; both refer to the check's requests and recorder and have to
    // outlive the controller that uses these hooks.
    ZoomRequests* requests = nullptr;
    GFX::ZoomEntity* trace = nullptr;
    float now = 0.0f;
    float Now() const override { return now; }
    ZoomRequests* Zoom() override { return requests; }
    GFX::ZoomEntity* ZoomTrace() override { return trace; }
};

TEST_F(ZoomBoard, TheZoomControlsReachTheRequestOfTheSeatsAttention)
{
    OnBoard([](Board& b, GFX::ZoomEntity& entity) {
        namespace C = GFX::Control;
        struct Case {
            const char* what;
            // The area that has the seat's focus, which picks the request: FLOW_ZOOM_IN reaches
            // four different ones in the cases below. An open last-played display goes before it,
            // as the case with AREA_HAND and FLOW_ZOOM_OUT shows.
            int32_t area;
            Step start;
            int32_t control;
            const char* function; // the request's label; null: no request
            // Compared twice, with what OnControl returns and with whether the recorded result is
            // a success.
            bool acts;
            // True in the cases where a zoom-out worked, through either key. A refused zoom-out
            // and the zoom-ins leave the pause alone.
            bool suppressesPause;
        };
        const Step handZoomed = [](Board& x) { x.view.GetHandRow(x.seat).state = CardRow::STATE_HAND_ZOOMED; };
        const Step tableZoomed = [](Board& x) { SetCode(x, TableView::STATE_TABLE_ZOOMED); };
        const Step played = [](Board& x) { x.fake.played = &x.card; };
        // The display was opened 1 s ago, past the 0.6 s limit, so the zoom-out is not refused as
        // too soon.
        const Step displayOpen = [](Board& x) {
            x.requests.LastPlayed() = {&x.card, x.seat, &x.player, x.fake.now - 1.0f, nullptr};
            SetCode(x, TableView::STATE_TABLE_ZOOMED);
        };
        const Step noEntity = [](Board& x) { x.view.GetReticule(x.seat).MoveTo(nullptr, x.fake.now); };
        const std::vector<Case> cases = {
            {"hand in", GFX::AREA_HAND, nullptr, C::FLOW_ZOOM_IN, "AttemptToZoomInHandCard", true, false},
            {"hand out", GFX::AREA_HAND, handZoomed, C::FLOW_ZOOM_OUT, "AttemptToZoomOutHandCard", true, true},
            {"hand out (second key)", GFX::AREA_HAND, handZoomed, C::FLOW_ZOOM_OUT_B, "AttemptToZoomOutHandCard", true, true},
            {"hand out refused", GFX::AREA_HAND, nullptr, C::FLOW_ZOOM_OUT, "AttemptToZoomOutHandCard", false, false},
            {"browser in", GFX::AREA_BROWSER, nullptr, C::FLOW_ZOOM_IN, "AttemptToZoomInBrowserCard", true, false},
            {"browser out", GFX::AREA_BROWSER, [](Board& x) { x.view.GetBrowserRow(x.seat).state = 14; }, C::FLOW_ZOOM_OUT,
             "AttemptToZoomOutBrowserCard", true, true},
            {"table in", GFX::AREA_TABLE, nullptr, C::FLOW_ZOOM_IN, "AttemptToZoomInTableCard", true, false},
            {"table out", GFX::AREA_TABLE, tableZoomed, C::FLOW_ZOOM_OUT, "AttemptToZoomOutTableCard", true, true},
            {"table ability", GFX::AREA_TABLE, nullptr, C::FLOW_ZOOM_TO_ABILITY, "AttemptToZoomToAbility", true, false},
            {"table card browsed", GFX::AREA_TABLE, nullptr, C::FLOW_BROWSE_CARDS, nullptr, false, false},
            {"table, nothing under the reticule", GFX::AREA_TABLE, noEntity, C::FLOW_ZOOM_IN, nullptr, false, false},
            {"recently played", GFX::AREA_CRP, noEntity, C::FLOW_ZOOM_IN, "AttemptToZoomInCardRecentlyPlayed", true, false},
            {"last played opens", GFX::AREA_HAND, played, C::GAME_LAST_PLAYED_CARD, "AttemptToGetLastPlayedCard", true, false},
            {"last played zooms out", GFX::AREA_HAND, displayOpen, C::FLOW_ZOOM_OUT, "AttemptToZoomOutLastPlayedCard", true, true},
            {"the open display takes the arrows", GFX::AREA_HAND, displayOpen, C::GAME_LEFT, nullptr, false, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Reset(b);
            // New hooks and a new controller per case, so a pause suppressed by one zoom-out
            // cannot be mistaken for the next case's doing.
            ZoomHooks hooks;
            hooks.requests = &b.requests;
            hooks.trace = &entity;
            hooks.now = b.fake.now;
            GFX::PlayerController controller(hooks, &b.view);
            // Has to come after Reset, which puts the focus on the table, and before the start
            // step and the control.
            b.view.GetSeatFocus(b.seat).area = c.area;
            if (c.start)
                c.start(b);
            const GFX::ControllerSeat seat{b.seat, &b.player, 0, 0};
            EXPECT_EQ(controller.OnControl(seat, c.control, 0.0f), c.acts);
            EXPECT_EQ(hooks.PauseSuppress(), c.suppressesPause);
            // (The history is full by now: each request's records are its last ones.)
            const auto& history = entity.History();
            // The request's two records are read from the end as size - 2 and back(), so there
            // must be at least two. Their place from the front says nothing, since the history
            // drops old records at its limit.
            ASSERT_GE(history.size(), 2u);
            if (c.function == nullptr) {
                // The arrow is no zoom control: nothing is opened for it in the recorder, where
                // FLOW_BROWSE_CARDS and a zoom-in with nothing under the reticule do leave an open
                // record.
                if (c.control == C::GAME_LEFT) {
                    EXPECT_EQ(entity.Current().player, nullptr);
                } else {
                    // Opened for the control, and kept for the next request.
                    EXPECT_EQ(history.back().stage, 1);
                    EXPECT_EQ(history.back().control, c.control);
                    EXPECT_EQ(entity.Current().player, &b.player);
                    // The open record would otherwise be taken up by the next case's control, and
                    // that case would not find an opening of its own.
                    entity.ClearCurrent();
                }
                continue;
            }
            const GFX::ZoomTraceRecord& opened = history[history.size() - 2];
            EXPECT_EQ(opened.stage, 1);
            EXPECT_EQ(opened.control, c.control);
            EXPECT_EQ(history.back().function, c.function);
            // The result carries the control too, although the request is not told it: it is taken
            // over from the record opened for the control.
            EXPECT_EQ(history.back().control, c.control);
            EXPECT_EQ(history.back().result == GFX::ZR_SUCCESS, c.acts);
            EXPECT_FALSE(entity.IsOpen());
        }
    });
}

// The rules highlight a permanent as it comes onto the battlefield from the stack: the board's
// hooks are asked for its zoom hints, with its controller.
struct HighlightLog : GFX::IBoardHooks {
    // Pointers into the running duel. They are followed in the same frame in which the call was
    // logged, before the rules move on.
    struct Call {
        const VOR::CObject* card;
        const VOR::CPlayer* player;
    };
    std::vector<Call> calls;
    void ZoomToCard(const VOR::CObject& card, const VOR::CPlayer* player) override { calls.push_back({&card, player}); }
};

TEST_F(PresentedDuelFixture, AResolvedPermanentAsksTheBoardForItsZoomHints)
{
    HighlightLog log;
    // Counted and compared once at the end, so a fault that repeats through a long duel gives one
    // failure and not hundreds.
    int32_t wrong = 0;
    // Kept across frames, so a call is checked once, in the frame it was made; later the card may
    // have left the battlefield, which would be no fault.
    size_t seen = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
        // Sets the hooks before the presentation runs and again if the table has others by then,
        // so that calls made during the frame reach the log.
        if (presentation.Table().Hooks() != &log)
            presentation.SetHooks(&log);
    };
    hooks.afterPresentation = [&](VOR::CDuel&, GFX::CDuelPresentation&, float) {
        // Checked in the frame of the call: the card is on the battlefield, the player its own.
        for (; seen < log.calls.size(); ++seen) {
            const HighlightLog::Call& call = log.calls[seen];
            // The controller goes first and the owner stands in for a card without one, so the
            // expected player follows the card if control of it has changed.
            const VOR::CPlayer* expected = call.card->GetController() ? call.card->GetController() : call.card->GetOwner();
            if (call.player != expected || call.card->GetZone() != VOR::ZONE_BATTLEFIELD)
                ++wrong;
        }
    };
    const auto run = Play(3, 30000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    // With no call logged, wrong would stay 0 and prove nothing.
    EXPECT_GT(log.calls.size(), 0u);
    EXPECT_EQ(wrong, 0);
}

} // namespace
