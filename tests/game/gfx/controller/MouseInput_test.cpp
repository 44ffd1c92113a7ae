// Mouse input: the mouse seat elected among the local seats; box-item clicks read by hot-spot
// id and kind; and over a presented duel once the first seat has a card on the table, hover on
// the own hand selects the card, hover on a table entity moves the reticule, hover on the card
// presented to the seat takes the reticule off, a drag of the selected hand card plays it with
// no click left over, and a press on nothing leaves one click.
#include "game/gfx/PresentedDuel.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/MouseInput.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/settings/Hotspots.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using GFX::MouseInput;
using gfx_test::PresentedDuelFixture;

struct FakeMouse : GFX::IMouseServices {
    int32_t mouseSlot = 0;
    GFX::CDuelPresentation* presentation = nullptr;
    const VOR::CObject* presented = nullptr;
    VOR::CObject* drag = nullptr;
    bool dragHeld = false;
    std::vector<GFX::ZoomDropAt> drops;
    void HoldDrag(bool held) override { dragHeld = held; }
    void DropPointedAbility(const VOR::CPlayer&, GFX::ZoomDropAt at) override { drops.push_back(at); }
    // Exactly one input index owns the mouse at a time. Setting mouseSlot to an index that no seat
    // uses is how a test gets an election without a winner.
    bool OwnsMouse(int32_t inputIndex) const override { return inputIndex == mouseSlot; }
    // The model is looked up in the presentation of a running duel. Tests that have no duel leave
    // presentation null and get no model, which is why the cases built on made-up object pointers
    // never look one up here.
    GFX::CCard* CardModel(const VOR::CObject& object) const override
    {
        return presentation != nullptr ? presentation->FindCard(object) : nullptr;
    }
    const VOR::CObject* PresentedCard(int32_t) const override { return presented; }
    // Returned by reference, so MouseInput writes the dragged card straight into drag. The tests
    // use it both ways: they preset it to simulate a drag in progress, and read it to see whether
    // a press took hold of a card.
    VOR::CObject*& DragCard() override { return drag; }
};

// The services' calls, in order, as short words.
struct RecordingMouse : FakeMouse {
    // Only actions are logged. The const queries (open box, open menu, triggered controls and the
    // like) answer from fields and leave no trace, and the inherited HoldDrag and
    // DropPointedAbility write to their own fields instead. An expected list therefore has to name
    // each logged action exactly, in order.
    std::vector<std::string> calls;
    bool menuOpen = false, boxOpen = false;
    int32_t acceptedFlow = -1; // the seat control that acts (-1: none does)
    std::set<int32_t> triggered;
    void Add(const std::string& call) { calls.push_back(call); }
    // Logs the attempt before answering, and accepts just the control equal to acceptedFlow. With
    // -1 the caller runs through its whole chain of attempts; with a real control the log ends at
    // the one that acted.
    bool SeatControl(const VOR::CPlayer&, int32_t area, int32_t control) override
    {
        Add("seat " + std::to_string(area) + " " + std::to_string(control));
        return control == acceptedFlow;
    }
    bool HudAction(const VOR::CPlayer&, int32_t id) override
    {
        Add("hud " + std::to_string(id));
        return true;
    }
    bool ScreenButton(const VOR::CPlayer&, int32_t id) override
    {
        Add("button " + std::to_string(id));
        return true;
    }
    bool HasOpenBox(const VOR::CPlayer&) const override { return boxOpen; }
    bool BoxControl(const VOR::CPlayer&, int32_t control) override
    {
        Add("box " + std::to_string(control));
        return true;
    }
    // When false, zooming out is still logged but reports that nothing happened, while zooming in
    // keeps succeeding. This is what lets a case see the middle button fall back from out to in.
    bool zoomOutActs = true;
    bool Zoom(const VOR::CPlayer&, int32_t area, int32_t direction) override
    {
        Add("zoom " + std::to_string(area) + " " + std::to_string(direction));
        return direction > 0 || zoomOutActs;
    }
    bool looksAtRecent = false, ownsLastPlayed = false;
    bool LooksAtRecentlyPlayed(const VOR::CPlayer&) const override { return looksAtRecent; }
    bool OwnsLastPlayedDisplay(const VOR::CPlayer&) const override { return ownsLastPlayed; }
    bool DismissRecentlyPlayed(const VOR::CPlayer&) override
    {
        Add("dismiss");
        return true;
    }
    // Whether the entity clicked takes the die roll. The attempt is logged either way, so "roll"
    // also heads the list of an ordinary table click, where the roll is declined and the click
    // goes on to the seat controls.
    bool planeUnder = false;
    bool RollPlanarDieAt(const VOR::CPlayer&, GFX::TableEntity&) override
    {
        Add("roll");
        return planeUnder;
    }
    // Whether there is zoomed text to scroll. If false, the scroll is logged and declined, and the
    // same wheel step is then expected to reach the zoom of the focused area: "scroll -1" followed
    // by "zoom".
    bool zoomedCard = false;
    bool ScrollZoomedText(const VOR::CPlayer&, int32_t direction) override
    {
        Add("scroll " + std::to_string(direction));
        return zoomedCard;
    }
    bool ContextMenuOpen() const override { return menuOpen; }
    bool OpenContextMenu(const VOR::CPlayer&, float, float) override
    {
        Add("open");
        return true;
    }
    bool ChooseContextEntry(const VOR::CPlayer&, float, float) override
    {
        Add("choose");
        return true;
    }
    void HideTooltip() override { Add("tooltip off"); }
    void SetHotspotState(const GFX::Hotspot& spot, int32_t state) override
    {
        Add("state " + std::to_string(spot.id) + " " + std::to_string(state));
    }
    void HighlightContextEntry(float, float, bool on) override { Add(on ? "highlight" : "unhighlight"); }
    void HoverAbility(const VOR::CPlayer&, int32_t n) override { Add("ability " + std::to_string(n)); }
    // The input index is ignored: a control counts as triggered for whichever seat is polled, as
    // long as its number is in the set.
    bool ControlTriggered(int32_t, int32_t control) const override { return triggered.count(control) != 0; }
};

// Builds a hot-spot that is both registered and active, leaving the other fields at their
// defaults, so that the cases differ in id and kind alone.
GFX::Hotspot Spot(int32_t id, int32_t kind)
{
    GFX::Hotspot spot;
    spot.registered = spot.active = true;
    spot.id = id;
    spot.kind = kind;
    return spot;
}

// Checks two steps in a row: the hot-spot becomes a kind of click, and that click becomes the
// control sent to the box. For id 17 of kind 6, an item that is not current gives BOX_SELECT and
// no control, while the current one gives BOX_CONFIRM and MB_CONFIRM_SELECTION.
TEST(MouseInput, BoxItemsClickByHotspotIdAndKind)
{
    struct Case {
        int32_t id, kind;
        bool current;
        MouseInput::BoxClick click;
        // The control BoxControl must return for the click, with -1 where the click maps to none.
        // BOX_BUTTON and BOX_SELECT also give -1, so -1 alone does not mean that the click hit
        // nothing.
        int32_t control;
    };
    namespace C = GFX::Control;
    // Neither id nor kind decides alone: 12 is a button with kind 5 and nothing with kind 6, and
    // 17 is a choice with kind 6 and nothing with kind 5. Left and right each have two ids (9 and
    // 18, 10 and 19), up and down one each.
    const Case cases[] = {
        {12, 5, false, MouseInput::BOX_BUTTON, -1},
        {13, 5, false, MouseInput::BOX_BUTTON, -1},
        {12, 6, false, MouseInput::BOX_NONE, -1}, // a button's id on another kind is no button
        {17, 6, false, MouseInput::BOX_SELECT, -1},
        {17, 6, true, MouseInput::BOX_CONFIRM, C::MB_CONFIRM_SELECTION},
        {17, 5, false, MouseInput::BOX_NONE, -1},
        {9, 3, false, MouseInput::BOX_LEFT, C::MB_LEFT},
        {18, 3, false, MouseInput::BOX_LEFT, C::MB_LEFT},
        {20, 3, false, MouseInput::BOX_UP, C::MB_UP},
        {10, 3, false, MouseInput::BOX_RIGHT, C::MB_RIGHT},
        {19, 3, false, MouseInput::BOX_RIGHT, C::MB_RIGHT},
        {21, 3, false, MouseInput::BOX_DOWN, C::MB_DOWN},
        {26, 7, false, MouseInput::BOX_NONE, -1},
    };
    for (const Case& c : cases) {
        GFX::Hotspot spot;
        spot.id = c.id;
        spot.kind = c.kind;
        const MouseInput::BoxClick click = MouseInput::ClickMessageBoxItem(spot, c.current);
        EXPECT_EQ(click, c.click) << c.id << "/" << c.kind;
        EXPECT_EQ(MouseInput::BoxControl(click), c.control) << c.id << "/" << c.kind;
    }
}

TEST(MouseInput, TheMouseSeatIsElectedAndAPendingClickSentOnce)
{
    GFX::MousePointer pointer;
    GFX::TableView table;
    FakeMouse fake;
    MouseInput input(pointer, table, fake);
    // Seats 0 and 2 share input index 1 on purpose: with the mouse on slot 1, the election has to
    // pass over the remote seat that comes first and return seat 2. The players stay null, so the
    // choice rests on the seat's own numbers.
    std::array<GFX::ControllerSeat, 4> seats = {};
    seats[0] = {0, nullptr, 1, 1};  // remote: never
    seats[1] = {1, nullptr, 0, -1}; // no input slot
    seats[2] = {2, nullptr, 2, 1};  // the computer's slot 1
    seats[3] = {3, nullptr, 0, 0};
    bool click = false;
    fake.mouseSlot = 1;
    // Asserted rather than expected, because the next lines read through the pointer. The election
    // also sets the pointer's hasPlayer, and takes it back further down when no seat matches slot
    // 7.
    const GFX::ControllerSeat* elected = input.ElectMouseSeat(seats, 4, click);
    ASSERT_NE(elected, nullptr);
    EXPECT_EQ(elected->seat, 2);
    EXPECT_TRUE(pointer.hasPlayer);
    fake.mouseSlot = 0;
    EXPECT_EQ(input.ElectMouseSeat(seats, 4, click)->seat, 3);
    fake.mouseSlot = 7;
    EXPECT_EQ(input.ElectMouseSeat(seats, 4, click), nullptr);
    EXPECT_FALSE(pointer.hasPlayer);
    // A press on nothing and its release leave one click, sent by the next election only.
    fake.mouseSlot = 0;
    // The press and the release need a RenderUpdate each, since the change of the button is
    // noticed between two updates. The first, with nothing under the pointer, starts a rectangle
    // drag; the second ends it and leaves the click pending.
    pointer.leftHeld = true;
    input.RenderUpdate(nullptr);
    EXPECT_EQ(pointer.dragMode, MouseInput::DRAG_RECTANGLE);
    pointer.leftHeld = false;
    input.RenderUpdate(nullptr);
    EXPECT_TRUE(input.ClickPending());
    // The election writes its click argument each time. The first call hands over the pending
    // click and uses it up, so the second call must set the same variable back to false.
    input.ElectMouseSeat(seats, 4, click);
    EXPECT_TRUE(click);
    input.ElectMouseSeat(seats, 4, click);
    EXPECT_FALSE(click);
}

TEST(MouseInput, TheFramesMouseControlsInTheirOrderUntilSuspended)
{
    namespace C = GFX::Control;
    // Taken together the cases fix the order: the right button's change, the left press, the wheel
    // up, the wheel down, the middle button. A finished game drops the left press but still lets
    // the wheel through.
    const struct {
        const char* name;
        bool rightWasHeld, rightHeld, leftHeld, gameOver;
        std::set<int32_t> triggered;
        int32_t suspendAfter; // the control after which the controller is suspended (-1 never)
        std::vector<int32_t> sent;
    } cases[] = {
        {"nothing", false, false, false, false, {}, -1, {}},
        {"a right click done, the left pressed, the wheel", true, false, true, false, {C::GAME_MOUSE_SCROLL_UP}, -1, {C::GAME_MOUSE_RIGHT_CLICK_UP, C::GAME_MOUSE_LEFT_CLICK_DOWN, C::GAME_MOUSE_SCROLL_UP}},
        {"the right pressed, wheel down and middle", false, true, false, false, {C::GAME_MOUSE_SCROLL_DOWN, C::GAME_MOUSE_MIDDLE_CLICK_DOWN}, -1, {C::GAME_MOUSE_RIGHT_CLICK_DOWN, C::GAME_MOUSE_SCROLL_DOWN, C::GAME_MOUSE_MIDDLE_CLICK_DOWN}},
        {"suspended by the right click", true, false, true, false, {C::GAME_MOUSE_SCROLL_UP}, C::GAME_MOUSE_RIGHT_CLICK_UP, {C::GAME_MOUSE_RIGHT_CLICK_UP}},
        {"suspended by the wheel up", false, false, false, false, {C::GAME_MOUSE_SCROLL_UP, C::GAME_MOUSE_SCROLL_DOWN}, C::GAME_MOUSE_SCROLL_UP, {C::GAME_MOUSE_SCROLL_UP}},
        {"game over: no left press", false, false, true, true, {C::GAME_MOUSE_SCROLL_UP}, -1, {C::GAME_MOUSE_SCROLL_UP}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GFX::MousePointer pointer;
        GFX::TableView table;
        RecordingMouse fake;
        MouseInput input(pointer, table, fake);
        std::array<GFX::ControllerSeat, 4> seats = {};
        VOR::CPlayer player(nullptr, VOR::PLAYER_KIND_LOCAL_HUMAN, L"Ash", nullptr, 7, nullptr, 0x101, 0, nullptr, true, false);
        seats[0] = {0, &player, 0, 0};
        bool click = false;
        ASSERT_NE(input.ElectMouseSeat(seats, 1, click), nullptr);
        // Each button is set twice because the poll reports changes, not states. The first call
        // gives the earlier state and the second the present one: right held then released sends
        // GAME_MOUSE_RIGHT_CLICK_UP. The left button starts released, so holding it can only be a
        // press.
        pointer.SetRightHeld(c.rightWasHeld, 0.0f);
        pointer.SetRightHeld(c.rightHeld, 0.1f);
        pointer.SetLeftHeld(false, 0.0f);
        pointer.SetLeftHeld(c.leftHeld, 0.1f);
        fake.triggered = c.triggered;
        std::vector<int32_t> sent;
        bool suspended = false;
        // The first callback sends a control and the second is asked whether to stop. In the case
        // suspended by the right click, the left press and the wheel are also due, yet neither may
        // follow GAME_MOUSE_RIGHT_CLICK_UP.
        input.PollMouseControls(
            seats[0], c.gameOver,
            [&](int32_t control) {
                sent.push_back(control);
                // Reassigned for each control, so suspension lasts only until another control is
                // sent. A poll that went on regardless would add that control to sent and fail the
                // comparison.
                suspended = control == c.suspendAfter;
                return true;
            },
            [&] { return suspended; });
        EXPECT_EQ(sent, c.sent);
    }
}

TEST(MouseInput, TheHoverOnHotSpotsIsShownAndUndone)
{
    GFX::MousePointer pointer;
    GFX::TableView table;
    RecordingMouse fake;
    MouseInput input(pointer, table, fake);
    const VOR::CPlayer player(nullptr, VOR::PLAYER_KIND_LOCAL_HUMAN, L"Ash", nullptr, 7, nullptr, 0x101, 0, nullptr, true, false);
    const GFX::Hotspot button = Spot(3, 4), entry = Spot(27, 8), menu = Spot(26, 7), ability = Spot(65, 9), addOn = Spot(74, 9);
    // No frame update moves the hot-spots along in this test. previousHotspot and hoveredHotspot
    // are set by hand before each call, since CancelMousePointerAction judges by the pair what has
    // been left.
    pointer.active = true;
    // A two-state button: hovered, pressed, then left.
    pointer.hoveredHotspot = &button;
    // Applying with a hot-spot under the pointer reports true and logs state 2 for spot 3. With
    // the left button held the same call gives state 3, and cancelling after the pointer has left
    // gives state 0. With no hot-spot, applying returns false and logs nothing.
    EXPECT_TRUE(input.ApplyMousePointerAction(player));
    pointer.leftHeld = true;
    input.ApplyMousePointerAction(player);
    pointer.leftHeld = false;
    pointer.previousHotspot = &button;
    pointer.hoveredHotspot = nullptr;
    input.CancelMousePointerAction();
    EXPECT_FALSE(input.ApplyMousePointerAction(player));
    // A menu entry: highlighted; onto the menu's background it stays, off the menu it goes.
    pointer.hoveredHotspot = &entry;
    input.ApplyMousePointerAction(player);
    pointer.previousHotspot = &entry;
    pointer.hoveredHotspot = &menu;
    // Going from the entry to spot 26 must not remove the highlight, so this call logs nothing.
    // The "unhighlight" in the expected list comes from the next cancel, where the pointer leaves
    // spot 26 for nothing.
    input.CancelMousePointerAction();
    pointer.previousHotspot = &menu;
    pointer.hoveredHotspot = nullptr;
    input.CancelMousePointerAction();
    // The HUD's ability buttons and their add-on spots select the ability.
    pointer.hoveredHotspot = &ability;
    input.ApplyMousePointerAction(player);
    pointer.hoveredHotspot = &addOn;
    input.ApplyMousePointerAction(player);
    // The whole log is compared at the end, so a surplus call anywhere above fails too. Spot 65
    // selects ability 3 and spot 74 ability 2.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"state 3 2", "state 3 3", "state 3 0", "highlight", "unhighlight",
                                                    "ability 3", "ability 2"}));
}

// A click, the right press and the wheel by what the pointer rests on and the seat's focus.
TEST(MouseInput, EachMouseControlGoesWhereThePointerRests)
{
    namespace C = GFX::Control;
    const std::string hand = std::to_string(GFX::AREA_HAND), tableArea = std::to_string(GFX::AREA_TABLE);
    const GFX::Hotspot hudContinue = Spot(39, 9), handArrow = Spot(31, 0), boxArrow = Spot(9, 4), boxChoice = Spot(17, 6);
    const GFX::Hotspot panelText = Spot(40, 9), panelAbility = Spot(81, 9), otherHud = Spot(82, 9);
    // Stands for whatever table item the pointer rests on. It has a kind but no card behind it,
    // which is enough because the services that would act on it are the recording ones.
    GFX::TableEntity entity;
    entity.kind = GFX::TableEntity::KIND_CARD;
    VOR::CObject* dragged = reinterpret_cast<VOR::CObject*>(&entity); // only compared with null
    // The cases show what goes before what. An open menu takes the left click and swallows the
    // wheel; an open box takes the wheel even over the zoom panel's text, and a click on nothing
    // as well. After these come hot-spots under the pointer, and last the area that has the seat's
    // focus.
    const struct {
        const char* name;
        int32_t area;
        int32_t control;
        const GFX::Hotspot* spot;
        bool onEntity, menuOpen, boxOpen, dragging;
        // The seat control the fake accepts. With -1 a table click tries withdrawing and declaring
        // an attacker, the same for a blocker, then FLOW_PLAY, and reports false. With
        // FLOW_DECLARE_ATTACKER it stops at the second attempt and reports true.
        int32_t acceptedFlow;
        bool acted;
        std::vector<std::string> calls;
        // The last two members have defaults, so most cases leave them out: a zoomed card is there
        // to scroll, and no plane deck lies under the pointer.
        bool zoomedCard = true;
        bool planeUnder = false;
    } cases[] = {
        {"a click on the plane deck rolls the die", GFX::AREA_TABLE, C::GAME_MOUSE_LEFT_CLICK_UP, nullptr, true, false, false, false, -1, true, {"roll"}, true, true},
        {"the wheel over the plane deck does not", GFX::AREA_TABLE, C::GAME_MOUSE_SCROLL_UP, nullptr, true, false, false, false, -1, true, {"zoom " + tableArea + " 1"}, true, true},
        {"the wheel up over the zoom panel's text", GFX::AREA_HAND, C::GAME_MOUSE_SCROLL_UP, &panelText, false, false, false, false, -1, true, {"scroll -1"}},
        {"the wheel down over an ability button", GFX::AREA_TABLE, C::GAME_MOUSE_SCROLL_DOWN, &panelAbility, true, false, false, false, -1, true, {"scroll 1"}},
        {"the zoom panel without a zoomed card: the focus zooms", GFX::AREA_HAND, C::GAME_MOUSE_SCROLL_UP, &panelText, false, false, false, false, -1, true, {"scroll -1", "zoom " + hand + " 1"}, false},
        {"the wheel over another HUD item", GFX::AREA_HAND, C::GAME_MOUSE_SCROLL_UP, &otherHud, false, false, false, false, -1, true, {"zoom " + hand + " 1"}},
        {"an open box takes the wheel first", GFX::AREA_HAND, C::GAME_MOUSE_SCROLL_UP, &panelText, false, false, true, false, -1, true, {}},
        {"the menu open: a left click chooses", GFX::AREA_HAND, C::GAME_MOUSE_LEFT_CLICK_UP, nullptr, false, true, false, false, -1, true, {"choose"}},
        {"the menu open: the wheel does nothing", GFX::AREA_HAND, C::GAME_MOUSE_SCROLL_UP, nullptr, false, true, false, false, -1, false, {}},
        {"a right press opens the menu", GFX::AREA_TABLE, C::GAME_MOUSE_RIGHT_CLICK_DOWN, nullptr, true, false, false, false, -1, true, {"open", "tooltip off"}},
        {"not while a card is dragged", GFX::AREA_HAND, C::GAME_MOUSE_RIGHT_CLICK_DOWN, nullptr, false, false, false, true, -1, false, {}},
        {"the HUD's continue button", GFX::AREA_HAND, C::GAME_MOUSE_LEFT_CLICK_UP, &hudContinue, false, false, false, false, -1, true, {"hud 39"}},
        {"the hand's scroll arrow", GFX::AREA_TABLE, C::GAME_MOUSE_LEFT_CLICK_UP, &handArrow, false, false, false, false, -1, true, {"button 31"}},
        {"a box arrow clicked", GFX::AREA_HAND, C::GAME_MOUSE_LEFT_CLICK_UP, &boxArrow, false, false, true, false, -1, true, {"box " + std::to_string(C::MB_LEFT)}},
        {"the wheel over a box item", GFX::AREA_HAND, C::GAME_MOUSE_SCROLL_DOWN, &boxChoice, false, false, true, false, -1, true, {"box " + std::to_string(C::MB_MWHEEL_DOWN)}},
        {"an open box takes a click on nothing", GFX::AREA_HAND, C::GAME_MOUSE_LEFT_CLICK_UP, nullptr, false, false, true, false, -1, true, {}},
        {"the hand: a click on no card zooms out", GFX::AREA_HAND, C::GAME_MOUSE_LEFT_CLICK_UP, nullptr, false, false, false, false, -1, true, {"zoom " + hand + " -1"}},
        {"the hand: the wheel up zooms in", GFX::AREA_HAND, C::GAME_MOUSE_SCROLL_UP, nullptr, false, false, false, false, -1, true, {"zoom " + hand + " 1"}},
        {"the table: a click on nothing", GFX::AREA_TABLE, C::GAME_MOUSE_LEFT_CLICK_UP, nullptr, false, false, false, false, -1, false, {}},
        {"the table: withdrawals, declarations, then play", GFX::AREA_TABLE, C::GAME_MOUSE_LEFT_CLICK_UP, nullptr, true, false, false, false, -1, false, {"roll", "seat " + tableArea + " " + std::to_string(C::FLOW_WITHDRAW_ATTACKER), "seat " + tableArea + " " + std::to_string(C::FLOW_DECLARE_ATTACKER), "seat " + tableArea + " " + std::to_string(C::FLOW_WITHDRAW_BLOCKER), "seat " + tableArea + " " + std::to_string(C::FLOW_DECLARE_BLOCKER), "seat " + tableArea + " " + std::to_string(C::FLOW_PLAY)}},
        {"the table: the first that acts ends it", GFX::AREA_TABLE, C::GAME_MOUSE_LEFT_CLICK_UP, nullptr, true, false, false, false, C::FLOW_DECLARE_ATTACKER, true, {"roll", "seat " + tableArea + " " + std::to_string(C::FLOW_WITHDRAW_ATTACKER), "seat " + tableArea + " " + std::to_string(C::FLOW_DECLARE_ATTACKER)}},
        {"the table: the wheel down zooms out", GFX::AREA_TABLE, C::GAME_MOUSE_SCROLL_DOWN, nullptr, true, false, false, false, -1, true, {"zoom " + tableArea + " -1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GFX::MousePointer pointer;
        GFX::TableView table;
        RecordingMouse fake;
        MouseInput input(pointer, table, fake);
        const VOR::CPlayer player(nullptr, VOR::PLAYER_KIND_LOCAL_HUMAN, L"Ash", nullptr, 7, nullptr, 0x101, 0, nullptr, true, false);
        // The focus area is what separates cases that are otherwise alike. A click on nothing
        // zooms the hand out when the hand has the focus, but does nothing when the table has it.
        table.GetSeatFocus(0).area = c.area;
        pointer.hoveredHotspot = c.spot;
        pointer.hoveredEntity = c.onEntity ? &entity : nullptr;
        fake.menuOpen = c.menuOpen;
        fake.boxOpen = c.boxOpen;
        fake.drag = c.dragging ? dragged : nullptr;
        fake.acceptedFlow = c.acceptedFlow;
        fake.zoomedCard = c.zoomedCard;
        fake.planeUnder = c.planeUnder;
        EXPECT_EQ(input.HandleMouseControl(player, c.control, false), c.acted);
        EXPECT_EQ(fake.calls, c.calls);
        // A left click on a table entity also puts the seat's reticule on it, whether or not a
        // seat control then accepts. The plane deck is left out here, because its click is used up
        // by the die roll.
        if (c.onEntity && c.control == C::GAME_MOUSE_LEFT_CLICK_UP && !c.planeUnder) {
            EXPECT_EQ(table.GetReticule(0).Current(), &entity);
        }
    }
}

// The played cards under the pointer: the card another player played, while the seat looks at
// it (a click lets it go, the wheel zooms it, the middle button zooms it out or else in); the
// last-played display this seat opened (a click on no card, the wheel down or the middle button
// close it). Otherwise the clicks go where the focus sends them.
TEST(MouseInput, TheClicksOnThePlayedCards)
{
    namespace C = GFX::Control;
    const std::string crp = std::to_string(GFX::AREA_CRP), lcp = std::to_string(GFX::AREA_LCP);
    const std::string tableArea = std::to_string(GFX::AREA_TABLE);
    // Two bytes give two distinct addresses that pass for cards. They must never be read through,
    // as no object lives there.
    static char objects[2];
    VOR::CObject* shown = reinterpret_cast<VOR::CObject*>(&objects[0]); // only compared
    VOR::CObject* other = reinterpret_cast<VOR::CObject*>(&objects[1]);
    // Two situations are crossed with the controls: looks, where the seat views the card another
    // player played, and owns, where it opened the last-played display. In the first, the hovered
    // card must also be the one presented; in the second, a card under the pointer matters only
    // for a click.
    const struct {
        const char* name;
        VOR::CObject* hovered;
        bool looks, owns, dragging, zoomOutActs;
        int32_t control;
        bool acted;
        std::vector<std::string> calls;
    } cases[] = {
        {"a click on the card shown lets it go", shown, true, false, false, true, C::GAME_MOUSE_LEFT_CLICK_UP, true, {"dismiss"}},
        {"the wheel down zooms it out", shown, true, false, false, true, C::GAME_MOUSE_SCROLL_DOWN, true, {"zoom " + crp + " -1"}},
        {"the wheel up zooms it in", shown, true, false, false, true, C::GAME_MOUSE_SCROLL_UP, true, {"zoom " + crp + " 1"}},
        {"the middle button zooms it out", shown, true, false, false, true, C::GAME_MOUSE_MIDDLE_CLICK_DOWN, true, {"zoom " + crp + " -1"}},
        {"the middle button, not zoomed: in", shown, true, false, false, false, C::GAME_MOUSE_MIDDLE_CLICK_DOWN, true, {"zoom " + crp + " -1", "zoom " + crp + " 1"}},
        {"another card under the pointer: the table's", other, true, false, false, true, C::GAME_MOUSE_SCROLL_DOWN, true, {"zoom " + tableArea + " -1"}},
        {"the seat not looking at it: the table's", shown, false, false, false, true, C::GAME_MOUSE_SCROLL_DOWN, true, {"zoom " + tableArea + " -1"}},
        {"the display's click on no card closes it", nullptr, false, true, false, true, C::GAME_MOUSE_LEFT_CLICK_UP, true, {"zoom " + lcp + " -1"}},
        {"the display: the wheel down closes it", other, false, true, false, true, C::GAME_MOUSE_SCROLL_DOWN, true, {"zoom " + lcp + " -1"}},
        {"the display: the middle button closes it", other, false, true, false, true, C::GAME_MOUSE_MIDDLE_CLICK_DOWN, true, {"zoom " + lcp + " -1"}},
        {"the display: a click on a card is the table's", other, false, true, false, true, C::GAME_MOUSE_LEFT_CLICK_UP, false, {}},
        {"the display: not while a card is dragged", nullptr, false, true, true, true, C::GAME_MOUSE_LEFT_CLICK_UP, false, {}},
        {"another seat's display: the table's", nullptr, false, false, false, true, C::GAME_MOUSE_SCROLL_DOWN, true, {"zoom " + tableArea + " -1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GFX::MousePointer pointer;
        GFX::TableView table;
        RecordingMouse fake;
        MouseInput input(pointer, table, fake);
        const VOR::CPlayer player(nullptr, VOR::PLAYER_KIND_LOCAL_HUMAN, L"Ash", nullptr, 7, nullptr, 0x101, 0, nullptr, true, false);
        // Focus and looksAtRecent are set together, as a seat looking at the played card has its
        // focus there. Even so, the wheel over another card is expected to zoom AREA_TABLE, not
        // the focused area.
        table.GetSeatFocus(0).area = c.looks ? GFX::AREA_CRP : GFX::AREA_TABLE;
        // Only the hovered card is set, never a hovered entity. That is why a click passed on to
        // the table ends with false and an empty log: the table finds nothing under the pointer to
        // act on.
        pointer.hoveredCard = c.hovered;
        fake.presented = shown;
        fake.looksAtRecent = c.looks;
        fake.ownsLastPlayed = c.owns;
        fake.drag = c.dragging ? other : nullptr;
        fake.zoomOutActs = c.zoomOutActs;
        EXPECT_EQ(input.HandleMouseControl(player, c.control, false), c.acted);
        EXPECT_EQ(fake.calls, c.calls);
    }
}

// Finds a card the hover test can use: on the battlefield, controlled by the player, without a
// parent object, and already given an entity in the view. It also wants two cards in hand, for the
// hand part of that test. Null means "not yet", and the caller tries again after a later
// presentation.
VOR::CObject* TableCard(VOR::CDuel& duel, VOR::CPlayer& player, GFX::TableView& view)
{
    if (player.GetHand().size() < 2) return nullptr;
    const std::vector<VOR::CObject*>* field = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (field == nullptr) return nullptr;
    for (VOR::CObject* object : *field)
        if (object->GetController() == &player && object->GetParentObject() == nullptr &&
            view.FindEntityForCard(*object) != nullptr)
            return object;
    return nullptr;
}

TEST_F(PresentedDuelFixture, HoverMovesTheFocusAndADraggedHandCardIsPlayed)
{
    // Set once the checks have started, so they run a single time however often the hook is
    // called. It is also expected at the end: a duel that never offers a suitable table card fails
    // the test instead of passing with nothing checked.
    bool done = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (done) return;
        VOR::CPlayer& player = *duel.GetPlayers()[0];
        GFX::TableView& view = presentation.Table();
        VOR::CObject* object = TableCard(duel, player, view);
        if (object == nullptr) return;
        done = true;
        // The mask keeps the index within the four seats, 0 to 3.
        const int32_t seat = player.GetSeatIndex() & 3;
        GFX::MousePointer pointer;
        FakeMouse fake;
        fake.presentation = &presentation;
        MouseInput input(pointer, view, fake);
        bool clickSent = false;
        GFX::CardRow& hand = view.GetHandRow(seat);
        if (!hand.active) hand.Begin(&player, VOR::ZONE_HAND);
        // State and selection are forced so that the checks start from a known row, whatever the
        // duel was doing: highlighted, with card 0 selected. Hovering card 1 then makes a visible
        // change.
        hand.state = GFX::CardRow::STATE_HAND_HIGHLIGHTED;
        hand.selected = 0;
        // A failed assertion leaves just this lambda. The duel plays on, and the failure stays
        // recorded.
        ASSERT_GE(hand.Cards().size(), 2u);

        // Hovering the second hand card selects it and puts the focus in the hand.
        view.GetSeatFocus(seat).area = GFX::AREA_TABLE;
        pointer.hoveredCard = &hand.Cards()[1]->Object();
        EXPECT_TRUE(input.HandleMouseOnHand(player, now));
        EXPECT_EQ(hand.selected, 1);
        EXPECT_EQ(view.GetSeatFocus(seat).area, GFX::AREA_HAND);
        pointer.hoveredCard = nullptr;
        EXPECT_FALSE(input.HandleMouseOnHand(player, now));
        // One drop for two calls: it belongs to the change of selection, and the call with no card
        // under the pointer adds none.
        EXPECT_EQ(fake.drops, std::vector<GFX::ZoomDropAt>{GFX::ZoomDropAt::ROW_CARD}) << "the pointed ability, once";
        fake.drops.clear();

        // Hovering the table card moves the reticule onto it, the focus to the table.
        GFX::TableEntity* entity = view.FindEntityForCard(*object);
        // Emptied first, so that finding the entity there afterwards proves the hover moved it.
        view.GetReticule(seat).MoveTo(nullptr, now);
        pointer.hoveredEntity = entity;
        EXPECT_TRUE(input.HandleMouseOnTable(player, now));
        EXPECT_EQ(view.GetReticule(seat).Current(), entity);
        EXPECT_EQ(view.GetSeatFocus(seat).area, GFX::AREA_TABLE);
        // The same card presented to the seat: the reticule goes off the table.
        fake.presented = object;
        EXPECT_TRUE(input.HandleMouseOnTable(player, now));
        EXPECT_EQ(view.GetReticule(seat).Current(), nullptr);
        fake.presented = nullptr;
        pointer.hoveredEntity = nullptr;
        EXPECT_FALSE(input.HandleMouseOnTable(player, now));
        // Three calls but two drops, as many as the reticule's moves: onto the entity, then off
        // it. The last call finds nothing hovered and changes nothing.
        EXPECT_EQ(fake.drops, std::vector<GFX::ZoomDropAt>(2, GFX::ZoomDropAt::TABLE_ENTITY));
        fake.drops.clear();

        // A press on the selected hand card and a drag: the card is dragged; the release plays
        // it through the hand row and leaves no click, and the card waits at its drop place until
        // the drag's end is taken.
        FocusHand(view, player);
        hand.state = GFX::CardRow::STATE_HAND_HIGHLIGHTED;
        // Back to card 0, because the hover above left card 1 selected and a press takes hold of
        // the selected card only.
        hand.selected = 0;
        GFX::CCard* first = hand.Cards()[0];
        pointer.hoveredCard = &first->Object();
        // Pressed and let go where it was pressed: a click on the card, nothing dragged or played.
        pointer.position[0] = 400.0f;
        pointer.position[1] = 650.0f;
        pointer.leftHeld = true;
        input.RenderUpdate(&player);
        // The press alone takes the card, before any movement. Whether it becomes a click or a
        // play is settled on release.
        EXPECT_EQ(fake.drag, &first->Object());
        // Moving 3 units still counts as a click, while the 120 units further down count as a
        // drag, so the limit lies somewhere between. The second press starts from x = 403, since
        // the position is not put back.
        pointer.position[0] += 3.0f;
        pointer.leftHeld = false;
        input.RenderUpdate(&player);
        EXPECT_EQ(fake.drag, nullptr);
        EXPECT_FALSE(input.DragEnded());
        EXPECT_EQ(input.PlayedByDrag(), nullptr);
        EXPECT_TRUE(input.ClickPending()) << "the release is a click";
        // Uses up the click just made. Left pending, it would spoil the later check that a played
        // drag leaves no click behind.
        input.ElectMouseSeat(std::array<GFX::ControllerSeat, 4>{GFX::ControllerSeat{seat, &player, 0, 0}}, 1, clickSent);
        EXPECT_TRUE(clickSent);
        // Pressed and dragged away: the release plays it.
        pointer.leftHeld = true;
        input.RenderUpdate(&player);
        EXPECT_EQ(pointer.dragMode, MouseInput::DRAG_PLAY);
        EXPECT_EQ(fake.drag, &first->Object());
        EXPECT_FALSE(fake.dragHeld);
        EXPECT_FALSE(input.DragEnded());
        EXPECT_FALSE(input.EndDrag()) << "no drag has ended while the button is held";
        EXPECT_EQ(fake.drag, &first->Object());
        // Moves from y = 650 to y = 530 with the button still held. An update runs at the new
        // place before the release, as it would over two frames.
        pointer.position[1] -= 120.0f;
        input.RenderUpdate(&player);
        pointer.leftHeld = false;
        input.RenderUpdate(&player);
        EXPECT_EQ(input.PlayedByDrag(), first);
        EXPECT_EQ(fake.drag, &first->Object());
        // After the release the card remains the dragged one and is held in place. EndDrag is what
        // clears the card, lets go of the hold and resets DragEnded, so it returns true once and
        // false after that.
        EXPECT_TRUE(fake.dragHeld);
        EXPECT_TRUE(input.DragEnded());
        EXPECT_FALSE(input.ClickPending());
        EXPECT_EQ(pointer.dragMode, MouseInput::DRAG_NONE);
        EXPECT_TRUE(input.EndDrag());
        EXPECT_EQ(fake.drag, nullptr);
        EXPECT_FALSE(fake.dragHeld);
        EXPECT_FALSE(input.DragEnded());
        EXPECT_FALSE(input.EndDrag()) << "taken once";

        // A press on a card that is not the row's selected one drags nothing: a click.
        pointer.hoveredCard = &hand.Cards()[1]->Object();
        pointer.leftHeld = true;
        input.RenderUpdate(&player);
        EXPECT_EQ(fake.drag, nullptr);
        pointer.leftHeld = false;
        input.RenderUpdate(&player);
        EXPECT_TRUE(input.ClickPending());

        // The row, the focus and the reticule belong to the running duel, which continues after
        // the hook returns. They are put back here so that the rest of the game does not start
        // from the state forced above.
        hand.Close();
        hand.state = GFX::CardRow::STATE_CLOSED;
        view.GetSeatFocus(seat) = GFX::SeatFocus{};
        view.GetReticule(seat).MoveTo(nullptr, now);
    };
    // The hook captures done by reference, which holds because Play runs the duel before this
    // function returns. The error is checked first: a broken run would make the check on done
    // meaningless.
    const auto run = Play(3, 200000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_TRUE(done);
}

// A click on a hand card selects it and opens its menu (what the card can do); a second click on
// it soon after and near the first plays it, the menu going without running an entry. A second
// click late or away from the first is a click of its own (the open menu takes it).
TEST_F(PresentedDuelFixture, AClickOnAHandCardShowsWhatItCanDoAndADoubleClickPlaysIt)
{
    // Adds a clock the test moves by hand and a menu that remembers being open. The second click's
    // route depends on both: the time since the first click, and whether a menu is there to take
    // it.
    struct ClickMouse : FakeMouse {
        std::vector<std::string> calls;
        float now = 0.0f;
        bool menuOpen = false;
        float Now() const override { return now; }
        bool SeatControl(const VOR::CPlayer&, int32_t area, int32_t control) override
        {
            // Playing is accepted under one name only: FLOW_PLAY sent for the hand. Any other area
            // or control is logged as "seat", which no case expects.
            calls.push_back(area == GFX::AREA_HAND && control == GFX::Control::FLOW_PLAY ? "play" : "seat");
            return true;
        }
        bool ContextMenuOpen() const override { return menuOpen; }
        bool OpenContextMenu(const VOR::CPlayer&, float, float) override
        {
            calls.push_back("menu");
            return menuOpen = true;
        }
        bool ChooseContextEntry(const VOR::CPlayer&, float x, float) override
        {
            // A choice at a hugely negative x cannot hit an entry; it is how the menu is closed
            // without running one. The log keeps the two apart, so a double-click that ran an
            // entry by mistake would show as "menu entry".
            calls.push_back(x < -1.0e8f ? "menu gone" : "menu entry");
            menuOpen = false;
            return false;
        }
    };
    const struct {
        const char* name;
        // Offsets of the second click from the first, in time and along x. In the first case the
        // clicks fall at 10.0 and 10.2, at x = 300 and 302, and the card is played. A delay of 0.8
        // or a distance of 40 is enough to make it a separate click.
        float later, away;
        std::vector<std::string> calls;
    } cases[] = {
        {"a double-click plays", 0.2f, 2.0f, {"menu", "menu gone", "play"}},
        {"too late: the menu takes the click", 0.8f, 0.0f, {"menu", "menu entry"}},
        {"too far: the menu takes the click", 0.2f, 40.0f, {"menu", "menu entry"}},
    };
    bool done = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        if (done) return;
        VOR::CPlayer& player = *duel.GetPlayers()[0];
        GFX::TableView& view = presentation.Table();
        const int32_t seat = player.GetSeatIndex() & 3;
        GFX::CardRow& hand = view.GetHandRow(seat);
        if (!hand.active) hand.Begin(&player, VOR::ZONE_HAND);
        if (hand.Cards().size() < 2) return;
        done = true;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Pointer, services and input are new for each case, so the time and place of the
            // previous case's click cannot pair up with this one's.
            GFX::MousePointer pointer;
            ClickMouse fake;
            fake.presentation = &presentation;
            MouseInput input(pointer, view, fake);
            FocusHand(view, player);
            hand.state = GFX::CardRow::STATE_HAND_HIGHLIGHTED;
            hand.selected = 0;
            pointer.hoveredCard = &hand.Cards()[1]->Object();
            pointer.position[0] = 300.0f, pointer.position[1] = 650.0f;
            fake.now = 10.0f;
            EXPECT_TRUE(input.HandleMouseControl(player, GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false));
            EXPECT_EQ(hand.selected, 1) << "the click selects the card";
            EXPECT_EQ(fake.calls, std::vector<std::string>{"menu"}) << "and shows what it can do, playing nothing";
            // The menu lies over the card now: the second click finds no card under the pointer.
            pointer.hoveredCard = nullptr;
            pointer.position[0] += c.away;
            fake.now += c.later;
            input.HandleMouseControl(player, GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false);
            EXPECT_EQ(fake.calls, c.calls);
            // The selection must outlast the second click. With no card under the pointer any
            // more, the selected row card is what tells which one is meant.
            EXPECT_EQ(hand.selected, 1);
        }
        // As the duel plays on after the hook, the row is closed and the seat's focus returned to
        // its default.
        hand.Close();
        hand.state = GFX::CardRow::STATE_CLOSED;
        view.GetSeatFocus(seat) = GFX::SeatFocus{};
    };
    const auto run = Play(3, 200000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_TRUE(done);
}

} // namespace
