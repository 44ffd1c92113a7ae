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

namespace {

using GFX::MouseInput;
using gfx_test::PresentedDuelFixture;

struct FakeMouse : GFX::IMouseServices {
    int32_t mouseSlot = 0;
    GFX::CDuelPresentation* presentation = nullptr;
    const VOR::CObject* presented = nullptr;
    VOR::CObject* drag = nullptr;
    bool OwnsMouse(int32_t inputIndex) const override { return inputIndex == mouseSlot; }
    GFX::CCard* CardModel(const VOR::CObject& object) const override
    {
        return presentation != nullptr ? presentation->FindCard(object) : nullptr;
    }
    const VOR::CObject* PresentedCard(int32_t) const override { return presented; }
    VOR::CObject*& DragCard() override { return drag; }
};

TEST(MouseInput, BoxItemsClickByHotspotIdAndKind)
{
    struct Case {
        int32_t id, kind;
        bool current;
        MouseInput::BoxClick click;
        int32_t control;
    };
    namespace C = GFX::Control;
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
    std::array<GFX::ControllerSeat, 4> seats = {};
    seats[0] = {0, nullptr, 1, 1};  // remote: never
    seats[1] = {1, nullptr, 0, -1}; // no input slot
    seats[2] = {2, nullptr, 2, 1};  // the computer's slot 1
    seats[3] = {3, nullptr, 0, 0};
    bool click = false;
    fake.mouseSlot = 1;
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
    pointer.leftHeld = true;
    input.RenderUpdate(nullptr);
    EXPECT_EQ(pointer.dragMode, MouseInput::DRAG_RECTANGLE);
    pointer.leftHeld = false;
    input.RenderUpdate(nullptr);
    EXPECT_TRUE(input.ClickPending());
    input.ElectMouseSeat(seats, 4, click);
    EXPECT_TRUE(click);
    input.ElectMouseSeat(seats, 4, click);
    EXPECT_FALSE(click);
}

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
    bool done = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (done) return;
        VOR::CPlayer& player = *duel.GetPlayers()[0];
        GFX::TableView& view = presentation.Table();
        VOR::CObject* object = TableCard(duel, player, view);
        if (object == nullptr) return;
        done = true;
        const int32_t seat = player.GetSeatIndex() & 3;
        GFX::MousePointer pointer;
        FakeMouse fake;
        fake.presentation = &presentation;
        MouseInput input(pointer, view, fake);
        GFX::CardRow& hand = view.GetHandRow(seat);
        if (!hand.active) hand.Begin(&player, VOR::ZONE_HAND);
        hand.state = GFX::CardRow::STATE_HAND_HIGHLIGHTED;
        hand.selected = 0;
        ASSERT_GE(hand.Cards().size(), 2u);

        // Hovering the second hand card selects it and puts the focus in the hand.
        view.GetSeatFocus(seat).area = GFX::AREA_TABLE;
        pointer.hoveredCard = &hand.Cards()[1]->Object();
        EXPECT_TRUE(input.HandleMouseOnHand(player, now));
        EXPECT_EQ(hand.selected, 1);
        EXPECT_EQ(view.GetSeatFocus(seat).area, GFX::AREA_HAND);
        pointer.hoveredCard = nullptr;
        EXPECT_FALSE(input.HandleMouseOnHand(player, now));

        // Hovering the table card moves the reticule onto it, the focus to the table.
        GFX::TableEntity* entity = view.FindEntityForCard(*object);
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

        // A press on the selected hand card and a drag: the card is dragged; the release plays
        // it through the hand row and leaves no click.
        FocusHand(view, player);
        hand.state = GFX::CardRow::STATE_HAND_HIGHLIGHTED;
        hand.selected = 0;
        GFX::CCard* first = hand.Cards()[0];
        pointer.hoveredCard = &first->Object();
        pointer.leftHeld = true;
        input.RenderUpdate(&player);
        EXPECT_EQ(pointer.dragMode, MouseInput::DRAG_PLAY);
        EXPECT_EQ(fake.drag, &first->Object());
        pointer.leftHeld = false;
        input.RenderUpdate(&player);
        EXPECT_EQ(input.PlayedByDrag(), first);
        EXPECT_EQ(fake.drag, nullptr);
        EXPECT_FALSE(input.ClickPending());
        EXPECT_EQ(pointer.dragMode, MouseInput::DRAG_NONE);

        // A press on a card that is not the row's selected one drags nothing: a click.
        pointer.hoveredCard = &hand.Cards()[1]->Object();
        pointer.leftHeld = true;
        input.RenderUpdate(&player);
        EXPECT_EQ(fake.drag, nullptr);
        pointer.leftHeld = false;
        input.RenderUpdate(&player);
        EXPECT_TRUE(input.ClickPending());

        hand.Close();
        hand.state = GFX::CardRow::STATE_CLOSED;
        view.GetSeatFocus(seat) = GFX::SeatFocus{};
        view.GetReticule(seat).MoveTo(nullptr, now);
    };
    const auto run = Play(3, 200000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_TRUE(done);
}

} // namespace
