// The message boxes' neighbours on a person's seat, wired as the duel view wires them
// (GAME::SeatBoxWiring): in a presented duel whose ash seat is a person's (GFX::PersonSeat), the
// boxes' controller calls move the seat's focus on the presentation's table, its hint calls reach
// the duel's hint manager, and a lesson's box that closes is told to the lesson.
#include "tests/game/gfx/PresentedBoard.h"
#include "tests/game/gfx/hud/MessageBoxFixture.h"

#include "game/duelscreen/MessageBoxWiring.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/CombatPresenter.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/ContextMenuActions.h"
#include "game/gfx/controller/ContextMenuSeat.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/Notifications.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/controller/ZoomEntity.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/ZoomRecord.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/Hotspots.h"
#include "game/tutorial/MessageBoxTutorialPresentation.h"

#include "engine/data/TextTable.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetQuery.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using GFX::CardRow;
using GFX::MessageBox;

// The sounds the seat plays itself, behind the controller's board hooks.
class SoundCounter : public GFX::IBoardHooks {
public:
    std::vector<int32_t> sounds;
    void PlaySound(int32_t id) override { sounds.push_back(id); }
};

// A target question of the player's: one of the given candidates, which may be submitted.
VOR::CQueryTarget* AskToChooseOne(VOR::CDuel& duel, VOR::CPlayer* player, const std::vector<VOR::CObject*>& given)
{
    VOR::CQueryTarget* target = duel.GetQueryPool().AcquireTargetQuery();
    VOR::TargetQueryRequest request;
    request.player = player;
    request.given = &given;
    request.count = 1;
    request.flags = VOR::TARGET_SUBMITTABLE;
    request.prompts = {"CHOOSE"};
    target->ChooseTarget(duel, request);
    return target;
}

class SeatBoxes : public gfx_test::BoardBoxesFixture {
protected:
    void SetUp() override
    {
        StartPresentedDuel(true);
        if (HasFatalFailure()) return;
        if (!AtTheStart()) duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        boxes.Attach(*duel, presentation, settings);
        mb_test::SetOurLayouts(manager);
        seat = std::make_unique<GFX::PersonSeat>(*duel, 0, 0);
        seat->Attach(presentation, -1, &boardSounds);
        hints = std::make_unique<GFX::DuelHints>(boxes, 1920.0f, 1080.0f);
        lesson = std::make_unique<tutorial::MessageBoxTutorialPresentation>(manager, [] { return 0; });
        lesson->SetCloseListener([this](int32_t box) { lessonHeard.push_back(box); });
        wiring.Wire(boxes, *duel, presentation, seat.get(), hints.get(), lesson.get());
    }
    // The duel stays at its start, the seat's opening hand undecided.
    virtual bool AtTheStart() const { return false; }
    void TearDown() override
    {
        wiring.Unwire();
        lesson.reset();
        hints.reset();
        if (seat) seat->Detach();
        seat.reset();
        boxes.Detach();
        CastingFixture::TearDown();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            shell.AdvanceGameClock(1.0f / 30.0f);
            presentation.Update(shell.GameClockSeconds());
            wiring.BeforeBoxesUpdate();
            manager.Update();
            wiring.AfterBoxesUpdate();
        }
    }
    GFX::TableView& Table() { return presentation.Table(); }
    // A left click let go on the hotspot of the id under the seat's pointer: whether the seat acted.
    bool ClickHotspot(int32_t id)
    {
        GFX::PersonSeatHooks& hooks = seat->Hooks();
        GFX::MousePointer& pointer = hooks.Controller()->Pointer();
        GFX::Hotspot spot;
        spot.registered = spot.active = true;
        spot.id = id;
        pointer.hoveredHotspot = &spot;
        const bool acted = hooks.MouseControl(hooks.OwnSeat(), GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false);
        pointer.hoveredHotspot = nullptr;
        return acted;
    }
    CardRow& AshHand() { return Table().GetHandRow(ash->GetSeatIndex() & 3); }
    int32_t AshArea() { return Table().GetSeatFocus(ash->GetSeatIndex() & 3).area; }
    int32_t AshViewCode() { return Table().GetSeatView(ash->GetSeatIndex() & 3).code; }
    int32_t RowIndexOf(const char* label)
    {
        const std::vector<GFX::CCard*>& cards = AshHand().Cards();
        for (size_t i = 0; i < cards.size(); ++i)
            if (&cards[i]->Object() == Get(label)) return int32_t(i);
        return -1;
    }
    const char* HandBoard() const
    {
        return "hand        ash   first  card=MOUNTAIN\n"
               "hand        ash   volley card=EMBERLASH_VOLLEY\n"
               "battlefield ash   m1     card=MOUNTAIN\n"
               "battlefield brine brute  card=RIDGE_BRUTE";
    }
    // The person's attacker "att" blocked by "b1" and "b2" (three Ridge Brutes), its damage being
    // dealt out in the combat presentation of fight (the caller's: the presentation holds it); the
    // damage to deal (more than 1) in power.
    void AssignAttackersDamage(VOR::CombatFight& fight, int32_t& power)
    {
        ASSERT_TRUE(Board("battlefield ash   att card=RIDGE_BRUTE\n"
                          "battlefield brine b1  card=RIDGE_BRUTE\n"
                          "battlefield brine b2  card=RIDGE_BRUTE"));
        Frames(2);
        GFX::CombatPresenter& combat = presentation.Combat();
        combat.SetCombatAnimations(true);
        fight.creature = Get("att");
        fight.opponents = {Get("b1"), Get("b2")};
        fight.assigning = true;
        fight.amounts = {2, 1};
        ASSERT_TRUE(combat.StartAssignment(fight, shell.GameClockSeconds()));
        ASSERT_EQ(combat.GetState(), GFX::CombatPresenter::STATE_ASSIGNING);
        power = combat.DamageLeft();
        ASSERT_GT(power, 1);
    }

    std::unique_ptr<GFX::PersonSeat> seat;
    std::unique_ptr<GFX::DuelHints> hints;
    std::unique_ptr<tutorial::MessageBoxTutorialPresentation> lesson;
    std::vector<int32_t> lessonHeard;
    SoundCounter boardSounds;
    GAME::SeatBoxWiring wiring;
};

// The wiring fills the host's three seams, and takes them back.
TEST_F(SeatBoxes, TheHostIsWiredToTheSeatTheHintsAndTheLesson)
{
    EXPECT_EQ(host.Controller(), wiring.Controller());
    ASSERT_NE(host.Controller(), nullptr);
    EXPECT_EQ(host.HintBoxes(), &hints->Hints());
    wiring.Unwire();
    EXPECT_EQ(host.Controller(), nullptr);
    EXPECT_EQ(host.HintBoxes(), nullptr);
}

// The zoom to a question's card: a card in the hand is selected in the seat's hand row and
// zoomed (asked for: the row's zoom; at a box's opening: half zoomed); a card on the table takes
// the seat's table focus with the close look; another player's call does nothing; the hand-back
// after the question unzooms an open row and steps a close look back to the table look.
TEST_F(SeatBoxes, TheZoomAndTheHandBackMoveTheSeatsFocus)
{
    ASSERT_TRUE(Board(HandBoard()));
    Frames(2);
    host.ReturnFocusToTable(ash);
    ASSERT_EQ(AshArea(), GFX::AREA_TABLE);
    host.ZoomCard(brine, Get("volley"), true);
    EXPECT_NE(AshArea(), GFX::AREA_HAND) << "brine is not the seat's player";

    host.ZoomCard(ash, Get("volley"), true);
    EXPECT_EQ(AshArea(), GFX::AREA_HAND);
    ASSERT_GE(RowIndexOf("volley"), 0) << "the hand row shows ash's hand";
    EXPECT_EQ(AshHand().selected, RowIndexOf("volley"));
    EXPECT_EQ(AshHand().state, CardRow::STATE_HAND_ZOOM);
    EXPECT_EQ(AshHand().previousState, CardRow::STATE_HAND_HIGHLIGHTED);
    host.ZoomCard(ash, Get("first"), false);
    EXPECT_EQ(AshHand().selected, RowIndexOf("volley")) << "at a box's opening a zooming row is left alone";

    AshHand().SetState(CardRow::STATE_HAND_ZOOMED, nullptr);
    host.RestoreFocusAfterQuery(ash, Get("volley"));
    EXPECT_EQ(AshHand().state, CardRow::STATE_HAND_UNZOOM) << "the open row unzooms";
    AshHand().SetState(CardRow::STATE_HAND_HIGHLIGHTED, nullptr);
    host.ZoomCard(ash, Get("first"), false);
    EXPECT_EQ(AshHand().selected, RowIndexOf("first"));
    EXPECT_EQ(AshHand().state, CardRow::STATE_HAND_HALF_ZOOM);
    EXPECT_EQ(AshHand().previousState, CardRow::STATE_HAND_ZOOMED);

    host.ZoomCard(ash, Get("brute"), true);
    EXPECT_EQ(AshArea(), GFX::AREA_TABLE);
    EXPECT_EQ(AshViewCode(), 22);
    ASSERT_NE(host.Controller()->FocusedCard(), nullptr);
    EXPECT_EQ(host.Controller()->FocusedCard(), Get("brute")->GetSpec());
    Table().SetViewCode(*ash, 24);
    host.RestoreFocusAfterQuery(ash, Get("brute"));
    EXPECT_EQ(AshViewCode(), 23);

    host.FocusHand(ash);
    EXPECT_EQ(AshArea(), GFX::AREA_HAND);
    EXPECT_EQ(host.Controller()->FocusedCard(), AshHand().GetSelectedCard()->Object().GetSpec());
    host.ReturnFocusToTable(ash);
    EXPECT_EQ(AshArea(), GFX::AREA_TABLE);
    EXPECT_TRUE(AshHand().focusReturned);

    EXPECT_FALSE(host.IsHandSelecting(ash));
    AshHand().requestFlag = true;
    EXPECT_TRUE(host.IsHandSelecting(ash));
    AshHand().holdFlag = true;
    EXPECT_FALSE(host.IsHandSelecting(ash)) << "a held row is not choosing";
    EXPECT_FALSE(host.IsHandSelecting(brine));
}

// CANCEL on the choice box over ash's target question backs out of it through the real seat:
// the question is submitted as it stands and the seat's focus goes to the hand.
TEST_F(SeatBoxes, BackingOutOfATargetQuestionFocusesTheSeatsHand)
{
    ASSERT_TRUE(Board(HandBoard()));
    Frames(2);
    host.ReturnFocusToTable(ash);
    ASSERT_EQ(AshArea(), GFX::AREA_TABLE);
    const std::vector<VOR::CObject*> given(ash->GetHand().begin(), ash->GetHand().end());
    VOR::CQueryTarget* target = AskToChooseOne(*duel, ash, given);
    MessageBox* box = mb_test::ShowChooseBox(manager, ash);
    ASSERT_NE(box, nullptr);
    box->SetTargetQuery(target);
    Frames(20);
    box->OnButton(GFX::MB_KEY_CANCEL, 0);
    EXPECT_TRUE(box->IsClosing());
    EXPECT_TRUE(target->IsAnswered() || target->IsSubmitted());
    EXPECT_EQ(AshArea(), GFX::AREA_HAND);
    duel->GetQueryPool().Release(target);
}

// The seat's zoom record as the tests make it: a card without abilities.
class PlainRecordHooks : public GFX::IZoomRecordHooks {
public:
    float Now() const override { return 0.0f; }
    int32_t AbilityCount(const VOR::CObject&) const override { return 0; }
    GFX::ZoomAbility Ability(const VOR::CObject&, int32_t) const override { return {}; }
    int32_t CheckAvailability(const VOR::CObject&, int32_t, int32_t, bool) const override { return 0; }
    int32_t CountAffordableActivations(const VOR::CObject&, int32_t) const override { return 0; }
    bool BadgeExists(const VOR::CObject&, int32_t) const override { return false; }
    bool BadgeShown(const VOR::CObject&, int32_t) const override { return false; }
    void StartActivation(VOR::CObject&, int32_t, int32_t, int32_t) override {}
    bool HasOpenPumpQuery(int32_t) const override { return false; }
    void ActivatorColour(int32_t, float& r, float& g, float& b) const override { r = g = b = 1.0f; }
};

// The zoom to a table card through the real seat: written to the seat's zoom recorder under the
// boxes' label with its result, the card's table placement on the seat by the way it came (asked
// 0; at a box's opening 3 while ash has a message-box question open, else 4); a refused zoom is
// recorded as refused. The hand-back after the question clears the seat's activator and lays
// the card on the table for the seat again.
TEST_F(SeatBoxes, TheZoomIsRecordedAndPlacesTheCardForTheSeat)
{
    ASSERT_TRUE(Board(HandBoard()));
    Frames(2);
    GFX::ZoomEntity* trace = seat->Hooks().ZoomTrace();
    ASSERT_NE(trace, nullptr);
    PlainRecordHooks recordHooks;
    GFX::ZoomRecord record(ash->GetSeatIndex() & 3, recordHooks);
    wiring.SetActivator([&record] { return &record; });
    auto* brute = dynamic_cast<GFX::CCard*>(Get("brute")->GetCardModel());
    ASSERT_NE(brute, nullptr);
    const GFX::CardPlacement& placed = brute->placements[GFX::CCard::TABLE_PLACEMENT];
    const auto lastRecord = [trace]() -> const GFX::ZoomTraceRecord& { return trace->History().back(); };

    VOR::CQueryMessageBox* question = duel->GetQueryPool().AcquireMessageBoxQuery();
    question->SetContext(duel.get(), ash, Get("brute"), nullptr);
    struct Case {
        const char* what;
        bool onRequest;
        bool questionOpen;
        int32_t kind;
    };
    for (const Case& c : {Case{"asked", true, false, 0}, Case{"a box opens, ash is asked", false, true, 3},
                          Case{"a box opens, nothing asked", false, false, 4}}) {
        SCOPED_TRACE(c.what);
        host.ReturnFocusToTable(ash);
        Table().SetViewCode(*ash, 21);
        brute->placements[GFX::CCard::TABLE_PLACEMENT] = GFX::CardPlacement{};
        if (c.questionOpen) duel->GetQueryPool().AddPending(VOR::QUERY_MESSAGE_BOX, question);
        host.ZoomCard(ash, Get("brute"), c.onRequest);
        if (c.questionOpen) duel->GetQueryPool().RemovePending(VOR::QUERY_MESSAGE_BOX, question);
        EXPECT_EQ(AshViewCode(), 22);
        EXPECT_TRUE(placed.set);
        EXPECT_EQ(placed.kind, c.kind);
        EXPECT_EQ(placed.seat, ash->GetSeatIndex() & 3);
        ASSERT_FALSE(trace->History().empty());
        EXPECT_EQ(lastRecord().function, GFX::SeatBoxController::ZOOM_LABEL);
        EXPECT_EQ(lastRecord().result, GFX::ZR_SUCCESS);
        EXPECT_EQ(lastRecord().area, GFX::AREA_TABLE);
        EXPECT_EQ(lastRecord().player, ash);
    }
    duel->GetQueryPool().Release(question);

    // The seat already looks closely: a box's opening leaves it, and says so.
    host.ZoomCard(ash, Get("first"), false);
    EXPECT_EQ(lastRecord().function, GFX::SeatBoxController::ZOOM_LABEL);
    EXPECT_EQ(lastRecord().result, GFX::ZR_FAILED_WRONG_STATE);
    EXPECT_EQ(lastRecord().area, GFX::AREA_HAND);
    const size_t recorded = trace->History().size();
    host.ZoomCard(brine, Get("brute"), true);
    EXPECT_EQ(trace->History().size(), recorded) << "another player's zoom is not the seat's";

    record.SetCard(Get("brute"));
    Table().SetViewCode(*ash, 24);
    brute->placements[GFX::CCard::TABLE_PLACEMENT].kind = 4;
    host.RestoreFocusAfterQuery(ash, Get("brute"));
    EXPECT_EQ(AshViewCode(), 23);
    EXPECT_EQ(record.Card(), nullptr) << "the activator lets the card go";
    EXPECT_EQ(placed.kind, 0);
    EXPECT_TRUE(placed.set);
    record.SetCard(Get("brute"));
    host.RestoreFocusAfterQuery(brine, Get("brute"));
    EXPECT_EQ(record.Card(), Get("brute")) << "not for another player";
    host.RestoreFocusAfterQuery(ash, Get("volley"));
    EXPECT_EQ(record.Card(), nullptr) << "a hand card's hand-back clears it too";
    wiring.SetActivator(nullptr);
    host.RestoreFocusAfterQuery(ash, Get("brute")); // no activator: nothing to clear
}

// The pointer the boxes' scroll drag reads is the seat's mouse pointer, numbered as the boxes
// number their owners; the in-game menu a box opens is the window's, for the seat's own player.
TEST_F(SeatBoxes, ThePointerAndTheInGameMenuAreTheSeatsAndTheWindows)
{
    GFX::MousePointer& mouse = seat->Controller().Pointer();
    EXPECT_FALSE(host.Pointer().present) << "the seat does not own the mouse yet";
    mouse.hasPlayer = true;
    mouse.leftHeld = true;
    mouse.position[1] = 412.0f;
    GFX::Hotspot spot;
    spot.id = 7;
    mouse.hoveredHotspot = &spot;
    GFX::MessageBoxPointer p = host.Pointer();
    EXPECT_TRUE(p.present);
    EXPECT_EQ(p.seat, ash->GetInputIndex());
    EXPECT_TRUE(p.held);
    EXPECT_FLOAT_EQ(p.y, 412.0f);
    EXPECT_EQ(p.hotspotId, 7);
    mouse.hoveredHotspot = nullptr;
    mouse.leftHeld = false;
    p = host.Pointer();
    EXPECT_EQ(p.hotspotId, -1);
    EXPECT_FALSE(p.held);

    std::vector<VOR::CPlayer*> opened;
    host.OpenInGameMenu(ash); // no hook yet: nothing
    wiring.SetInGameMenu([&opened](VOR::CPlayer* player) { opened.push_back(player); });
    host.OpenInGameMenu(brine);
    host.OpenInGameMenu(ash);
    EXPECT_EQ(opened, (std::vector<VOR::CPlayer*>{ash}));
    // A later wiring keeps the hook.
    wiring.Wire(boxes, *duel, presentation, seat.get(), hints.get(), lesson.get());
    host.OpenInGameMenu(ash);
    EXPECT_EQ(opened.size(), 2u);
    mouse.hoveredHotspot = nullptr;
}

// A click on a box item goes by its hot spot's owner, looked up in the box the seat's input
// reaches: a first click on a choice selects it and a second confirms it; a click on a button
// presses its key; a disabled button, or a spot owned by nothing of the box, does nothing.
TEST_F(SeatBoxes, ClicksOnABoxSelectAndConfirmChoicesAndPressButtons)
{
    ASSERT_TRUE(Board(HandBoard()));
    Frames(2);
    const GFX::ControllerSeat own = seat->Hooks().OwnSeat();
    GFX::MousePointer& pointer = seat->Controller().Pointer();
    pointer.hasPlayer = true;
    bool acted = false;
    auto click = [&](int32_t id, int32_t kind, const void* owner) {
        GFX::Hotspot spot;
        spot.registered = spot.active = true;
        spot.id = id;
        spot.kind = kind;
        spot.owner = owner;
        pointer.hoveredHotspot = &spot;
        acted = seat->Hooks().MouseControl(own, GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false);
        pointer.hoveredHotspot = nullptr;
    };
    const int32_t stranger = 0;

    const std::wstring title = L"KICKER";
    GFX::MessageBoxContent content;
    GFX::MessageBoxContent_Init(content);
    content.ownerPlayer = ash;
    content.titles = &title;
    MessageBox* box = manager.Show(24, content);
    ASSERT_NE(box, nullptr);
    Frames(30);
    ASSERT_GE(box->Choices().size(), 2u);
    ASSERT_EQ(box->SelectedChoice(), 0);
    click(17, 6, &stranger);
    EXPECT_TRUE(acted) << "an open box takes the click";
    EXPECT_EQ(box->SelectedChoice(), 0);
    click(17, 6, &box->Choices()[1]);
    EXPECT_EQ(box->SelectedChoice(), 1);
    EXPECT_EQ(box->LastPressedKey(), 0) << "a first click only selects";
    EXPECT_FALSE(box->IsClosing());
    click(17, 6, &box->Choices()[1]);
    EXPECT_NE(box->LastPressedKey() & (GFX::MB_KEY_OK | GFX::MB_KEY_CONFIRM), 0) << "the second click confirms";
    Frames(40);

    box = mb_test::ShowChooseBox(manager, ash);
    ASSERT_NE(box, nullptr);
    Frames(30);
    GFX::MessageBoxButton* cancel = nullptr;
    for (GFX::MessageBoxButton& button : box->Buttons())
        if (button.layout.key == GFX::MB_KEY_CANCEL) cancel = &button;
    ASSERT_NE(cancel, nullptr);
    click(12, 5, &stranger);
    EXPECT_EQ(box->LastPressedKey(), 0);
    cancel->enabled = false;
    click(13, 5, cancel);
    EXPECT_EQ(box->LastPressedKey(), 0) << "a disabled button is not pressed";
    cancel->enabled = true;
    click(13, 5, cancel);
    EXPECT_EQ(box->LastPressedKey(), GFX::MB_KEY_CANCEL);
}

// The rules' hint box is passive: it holds none of the seat's input, so a click on the table
// chooses the target of an open question while it is up; clicks on its own buttons answer it
// (OK closes it; "do not show again" closes it and the reader's profile keeps the kind).
TEST_F(SeatBoxes, TheHintBoxTakesClicksOnItsButtonsAndLeavesTheTableToThePerson)
{
    ASSERT_TRUE(Board(HandBoard()));
    Frames(2);
    const GFX::ControllerSeat own = seat->Hooks().OwnSeat();
    GFX::MousePointer& pointer = seat->Controller().Pointer();
    pointer.hasPlayer = true;
    GFX::HintManager& hintManager = hints->Hints();
    constexpr int32_t KIND = 1;
    auto showHint = [&] {
        EXPECT_TRUE(hintManager.ShowInGameHint(ash->GetTeam(), KIND, false, false));
        Frames(30);
        return hintManager.HintBoxOf(ash);
    };
    auto clickButton = [&](MessageBox& box, int32_t key) {
        GFX::MessageBoxButton* found = nullptr;
        for (GFX::MessageBoxButton& button : box.Buttons())
            if (button.layout.key == key) found = &button;
        if (found == nullptr) return false;
        GFX::Hotspot spot;
        spot.registered = spot.active = true;
        spot.id = 12;
        spot.kind = 5;
        spot.owner = found;
        pointer.hoveredHotspot = &spot;
        const bool acted = seat->Hooks().MouseControl(own, GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false);
        pointer.hoveredHotspot = nullptr;
        return acted;
    };
    MessageBox* box = showHint();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsPassive());
    EXPECT_FALSE(seat->Hooks().HasOpenBoxFor(own)) << "the hint holds none of the seat's input";
    EXPECT_TRUE(seat->Hooks().IsHintPlayer(own));

    // A target of the opponent's clicked on the table under the hint.
    host.ReturnFocusToTable(ash);
    const std::vector<VOR::CObject*> given = {Get("brute")};
    VOR::CQueryTarget* target = AskToChooseOne(*duel, ash, given);
    Frames(2);
    GFX::TableEntity* brute = Table().FindEntityForCard(*Get("brute"));
    ASSERT_NE(brute, nullptr);
    pointer.hoveredEntity = brute;
    for (int click = 0; click < 3 && !target->IsSubmitted() && !target->IsAnswered(); ++click) {
        seat->Hooks().MouseControl(own, GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false);
        Frames(8);
    }
    pointer.hoveredEntity = nullptr;
    EXPECT_TRUE(target->IsSubmitted() || target->IsAnswered()) << "the click chose the target";
    EXPECT_EQ(hintManager.HintBoxOf(ash), box) << "the hint stays up";
    duel->GetQueryPool().Release(target);

    // Its OK button.
    EXPECT_TRUE(clickButton(*box, GFX::MB_KEY_OK));
    EXPECT_EQ(hintManager.HintBoxOf(ash), nullptr);
    EXPECT_FALSE(seat->Hooks().IsHintPlayer(own));
    Frames(30);
    // Again, and its "do not show again".
    box = showHint();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(clickButton(*box, GFX::MB_KEY_DONT_SHOW_AGAIN));
    EXPECT_EQ(hintManager.HintBoxOf(ash), nullptr);
    EXPECT_NE(hints->Profile(ash)->seenHints & (uint64_t(1) << KIND), 0u);
    EXPECT_FALSE(hintManager.ShowInGameHint(ash->GetTeam(), KIND, false, false)) << "not shown again";
}

// The action-info box follows the duel: while the other side chooses a target it tells the
// person so, and it closes once nobody is asking; a question of the person's own side shows none.
TEST_F(SeatBoxes, TheActionInfoBoxShowsWhileTheOtherSideChooses)
{
    ASSERT_TRUE(Board(HandBoard()));
    Frames(2);
    GFX::HintManager& hintManager = hints->Hints();
    auto pass = [&] {
        const VOR::CPlayer* asking = nullptr;
        const GFX::ActionInfoBusy busy;
        const GFX::ActionInfoFacts facts = GFX::ActionInfoFactsOf(*duel, *ash, busy, asking);
        const GFX::ActionInfoChoice choice = GFX::ChooseActionInfo(facts);
        GFX::ShowActionInfo(hintManager, choice, asking, busy);
        Frames(1);
        return std::make_pair(asking, choice);
    };
    auto ask = [&](VOR::CPlayer* player) {
        std::vector<VOR::CObject*> given(player->GetHand().begin(), player->GetHand().end());
        given.push_back(Get("brute"));
        VOR::CQueryTarget* target = AskToChooseOne(*duel, player, given);
        player->GetQuerySlots().SetTargetQuery(target); // as the player's own asking fills it
        return target;
    };
    auto answer = [&](VOR::CPlayer* player, VOR::CQueryTarget* target) {
        player->GetQuerySlots().SetTargetQuery(nullptr);
        duel->GetQueryPool().Release(target);
    };
    EXPECT_EQ(pass().second.box, GFX::ActionInfoChoice::CLOSE);
    EXPECT_EQ(hintManager.ActionInfoBox(), nullptr);

    VOR::CQueryTarget* theirs = ask(brine);
    ASSERT_EQ(brine->GetQuerySlots().GetTargetQuery(), theirs);
    const auto [asking, choice] = pass();
    EXPECT_EQ(asking, brine);
    EXPECT_EQ(choice, (GFX::ActionInfoChoice{GFX::ActionInfoChoice::DISCARD, GFX::SLOT_TARGET, false}));
    EXPECT_NE(hintManager.ActionInfoBox(), nullptr) << "the other side is choosing";
    answer(brine, theirs);
    EXPECT_EQ(pass().second.box, GFX::ActionInfoChoice::CLOSE);
    Frames(30);
    EXPECT_EQ(hintManager.ActionInfoBox(), nullptr) << "closed once nobody asks";

    VOR::CQueryTarget* ours = ask(ash);
    const auto own = pass();
    EXPECT_EQ(own.first, ash);
    EXPECT_EQ(own.second.box, GFX::ActionInfoChoice::CLOSE) << "the person's own question needs no notice";
    answer(ash, ours);
}

// While the person's attacker's damage is dealt out, the right-click menu assigns it: one point
// more on the blocker the menu was opened over (else the one shown first), one less once some
// lies there; a presentation that only runs offers its skip alone.
TEST_F(SeatBoxes, TheContextMenuAssignsTheAttackersDamage)
{
    VOR::CombatFight fight;
    int32_t power = 0;
    ASSERT_NO_FATAL_FAILURE(AssignAttackersDamage(fight, power));
    GFX::ContextMenuSeat& menu = *seat->Hooks().SeatMenu();
    GFX::CombatPresenter& combat = presentation.Combat();
    EXPECT_TRUE(seat->Hooks().IsCombatPresentationRunning()) << "the controller hears of the panel";

    GFX::TableEntity* second = Table().FindEntityForCard(*Get("b2"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(menu.DamageEntryOf(Get("b2")), 1);
    EXPECT_EQ(menu.DamageEntryOf(Get("att")), -1);
    auto codes = [&](GFX::TableEntity* entity) {
        return GFX::ContextMenuActions::Contents(menu.Situation(*ash, nullptr, entity, false));
    };
    EXPECT_EQ(codes(nullptr), (std::vector<int32_t>{53})) << "nothing assigned yet";
    EXPECT_TRUE(menu.AssignDamage(true));
    EXPECT_EQ(combat.DamageEntries()[0].amount, 1) << "without a blocker under the pointer: the first";
    EXPECT_EQ(codes(nullptr), (std::vector<int32_t>{54, 53}));
    EXPECT_EQ(codes(second), (std::vector<int32_t>{53})) << "nothing on the second yet";
    EXPECT_TRUE(menu.AssignDamage(false));
    EXPECT_FALSE(menu.AssignDamage(false)) << "nothing left to take off";
    EXPECT_EQ(combat.DamageLeft(), power);

    // The other side's presentation: only its skip.
    combat.SetDone();
    Frames(1);
    VOR::CombatFight theirs;
    theirs.creature = Get("b1");
    theirs.opponents = {Get("att")};
    if (combat.Start(theirs, shell.GameClockSeconds())) {
        EXPECT_NE(combat.GetState(), GFX::CombatPresenter::STATE_ASSIGNING);
        EXPECT_EQ(codes(nullptr), (std::vector<int32_t>{50}));
    }
}

// The combat panel under the mouse while the person's attacker's damage is dealt out: a click or
// the wheel up puts a point on the blocker under the pointer (else the first), the wheel down
// takes it back; the panel's done button (83) ends the assignment only once every point lies,
// and its continue button (1) skips the shown fight and ends the panel, as the menu's continue
// (code 50) does.
TEST_F(SeatBoxes, TheCombatPanelTakesTheMouseAndItsTwoButtons)
{
    VOR::CombatFight fight;
    int32_t power = 0;
    ASSERT_NO_FATAL_FAILURE(AssignAttackersDamage(fight, power));
    GFX::CombatPresenter& combat = presentation.Combat();
    GFX::PlayerController& controller = seat->Controller();
    GFX::MousePointer& pointer = controller.Pointer();
    const GFX::ControllerSeat own = seat->Hooks().OwnSeat();
    GFX::Hotspot done, proceed;
    done.id = GFX::COMBAT_PANEL_DONE;
    proceed.id = GFX::COMBAT_PANEL_CONTINUE;
    done.registered = done.active = proceed.registered = proceed.active = true;
    auto send = [&](int32_t control, const GFX::Hotspot* spot, GFX::TableEntity* entity) {
        pointer.hoveredHotspot = spot;
        pointer.hoveredEntity = entity;
        pointer.hoveredCard = nullptr;
        return controller.OnControl(own, control, 1.0f);
    };
    GFX::TableEntity* second = Table().FindEntityForCard(*Get("b2"));
    ASSERT_NE(second, nullptr);
    const auto& entries = combat.DamageEntries();
    EXPECT_FALSE(send(GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, &done, nullptr)) << "nothing assigned yet";
    EXPECT_TRUE(send(GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, nullptr, second));
    EXPECT_EQ(entries[1].amount, 1) << "the blocker under the pointer";
    EXPECT_TRUE(send(GFX::Control::GAME_MOUSE_SCROLL_UP, nullptr, nullptr));
    EXPECT_EQ(entries[0].amount, 1) << "over no blocker: the first";
    EXPECT_TRUE(send(GFX::Control::GAME_MOUSE_SCROLL_DOWN, nullptr, second));
    EXPECT_EQ(entries[1].amount, 0);
    EXPECT_EQ(combat.DamageLeft(), power - 1);
    EXPECT_FALSE(send(GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, &proceed, nullptr)) << "the assignment is not skipped";
    EXPECT_EQ(combat.GetState(), GFX::CombatPresenter::STATE_ASSIGNING);
    while (combat.DamageLeft() > 0)
        ASSERT_TRUE(send(GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, nullptr, second));
    EXPECT_TRUE(send(GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, &done, nullptr));
    EXPECT_NE(combat.GetState(), GFX::CombatPresenter::STATE_ASSIGNING) << "the assignment is done";
    combat.Step(fight); // the rules take the person's shares
    EXPECT_FALSE(fight.presenting);
    EXPECT_EQ(fight.amounts, (std::vector<int32_t>{1, power - 1}));
    fight = VOR::CombatFight{};
    fight.creature = Get("att");
    fight.opponents = {Get("b1"), Get("b2")};
    ASSERT_TRUE(combat.Start(fight, shell.GameClockSeconds()));
    ASSERT_TRUE(combat.IsRunning());

    // The fight shown: the continue button skips it and the panel is done.
    EXPECT_TRUE(send(GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, &proceed, nullptr));
    EXPECT_EQ(combat.GetState(), GFX::CombatPresenter::STATE_DONE);
    EXPECT_FALSE(send(GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, &proceed, nullptr)) << "nothing left to skip";

    // The menu's continue over the next fight shown, and a left press on the table, each end it.
    VOR::CombatFight* shown = &fight;
    VOR::CombatFight theirs;
    for (const char* how : {"menu", "press"}) {
        SCOPED_TRACE(how);
        combat.Step(*shown); // the rules hear the presentation is done
        ASSERT_FALSE(combat.IsRunning());
        Frames(1);
        theirs = VOR::CombatFight{};
        shown = &theirs;
        theirs.creature = Get("b1");
        theirs.opponents = {Get("att")};
        ASSERT_TRUE(combat.Start(theirs, shell.GameClockSeconds()));
        Frames(1);
        ASSERT_NE(combat.GetState(), GFX::CombatPresenter::STATE_ASSIGNING);
        if (std::string(how) == "menu")
            EXPECT_TRUE(seat->Hooks().SeatMenu()->SkipCombatPresentation());
        else
            EXPECT_TRUE(send(GFX::Control::GAME_MOUSE_LEFT_CLICK_DOWN, nullptr, nullptr));
        EXPECT_EQ(combat.GetState(), GFX::CombatPresenter::STATE_DONE);
    }
}

// The person's damage assignment by its keys (the controller hands them to the seat): its
// instructions are up from its start and follow the points left; left and right pick the
// creature, a point goes to it and back; its end is refused while points are left; continue (its
// key, or a click on the HUD's continue button) puts the points left where the rules' damage
// order has them and ends it, the box going with it.
TEST_F(SeatBoxes, TheDamageAssignmentShowsItsInstructionsAndTakesItsKeys)
{
    namespace C = GFX::Control;
    VOR::CombatFight fight;
    int32_t power = 0;
    ASSERT_NO_FATAL_FAILURE(AssignAttackersDamage(fight, power));
    GFX::CombatPresenter& combat = presentation.Combat();
    GFX::PersonSeatHooks& hooks = seat->Hooks();
    const GFX::ControllerSeat own = hooks.OwnSeat();
    Frames(1);
    const GFX::MessageBox* box = hints->Hints().DamageAssignBox();
    ASSERT_NE(box, nullptr) << "the instructions show";
    const std::wstring first = box->Title();
    EXPECT_NE(first.find(std::to_wstring(power)), std::wstring::npos) << qv_WStrToUtf8(first);
    const auto& entries = combat.DamageEntries();
    EXPECT_TRUE(hooks.CombatPanelControl(own, C::MB_RIGHT));
    EXPECT_EQ(hooks.DamageEntryPicked(), 1u);
    EXPECT_TRUE(hooks.CombatPanelControl(own, C::FLOW_ASSIGN_DAMAGE));
    EXPECT_EQ(entries[1].amount, 1);
    EXPECT_EQ(combat.DamageLeft(), power - 1);
    EXPECT_NE(hints->Hints().DamageAssignBox()->Title(), first) << "the points left";
    EXPECT_TRUE(hooks.CombatPanelControl(own, C::MB_RIGHT));
    EXPECT_EQ(hooks.DamageEntryPicked(), 0u) << "round to the first";
    EXPECT_FALSE(hooks.CombatPanelControl(own, C::FLOW_UNASSIGN_DAMAGE)) << "nothing on the first";
    EXPECT_TRUE(hooks.CombatPanelControl(own, C::MB_LEFT));
    EXPECT_TRUE(hooks.CombatPanelControl(own, C::FLOW_UNASSIGN_DAMAGE));
    EXPECT_EQ(combat.DamageLeft(), power);
    EXPECT_FALSE(hooks.CombatPanelControl(own, C::FLOW_END_DAMAGE_ASSIGNMENT)) << "points are left";
    EXPECT_EQ(combat.GetState(), GFX::CombatPresenter::STATE_ASSIGNING);
    // The HUD's continue button clicked (as continue's key does).
    GFX::MousePointer& pointer = hooks.Controller()->Pointer();
    GFX::Hotspot proceed;
    proceed.registered = proceed.active = true;
    proceed.id = 39;
    proceed.kind = 9;
    pointer.hoveredHotspot = &proceed;
    EXPECT_TRUE(hooks.MouseControl(own, C::GAME_MOUSE_LEFT_CLICK_UP, false));
    pointer.hoveredHotspot = nullptr;
    EXPECT_NE(combat.GetState(), GFX::CombatPresenter::STATE_ASSIGNING) << "the fight is shown";
    int32_t dealt = 0;
    for (const auto& entry : combat.DamageEntries())
        dealt += entry.amount;
    EXPECT_EQ(dealt, power) << "every point lies";
    Frames(1);
    EXPECT_EQ(hints->Hints().DamageAssignBox(), nullptr) << "the instructions go";
    EXPECT_FALSE(hooks.CombatPanelControl(own, C::FLOW_CONTINUE)) << "nothing left to assign";
}

// The right-click menu over the card the other side played, shown to the person (a spell on the
// stack has no table entity): continue, stop the timer and zoom in; over nothing, continue is
// offered while the card is shown. The menu's continue lets the card go; afterwards the same card
// has no entries of its own.
TEST_F(SeatBoxes, TheContextMenuOverTheRecentlyPlayedCardLetsItGo)
{
    ASSERT_TRUE(Board("hand brine volley card=EMBERLASH_VOLLEY"));
    Frames(30); // past the played cards' guard
    GFX::ContextMenuSeat& menu = *seat->Hooks().SeatMenu();
    VOR::CObject* volley = Get("volley");
    const size_t own = size_t(seat->Hooks().Seat());
    presentation.Settings().presentedCard[own] = volley;
    auto codes = [&](VOR::CObject* card) {
        return GFX::ContextMenuActions::Contents(menu.Situation(*ash, card, nullptr, false));
    };
    EXPECT_EQ(codes(volley), (std::vector<int32_t>{43, 44, 45}));
    const std::vector<int32_t> overNothing = codes(nullptr);
    EXPECT_NE(std::find(overNothing.begin(), overNothing.end(), 33), overNothing.end()) << "continue lets it go";
    EXPECT_TRUE(GFX::ContextMenuActions::Run(43, false, ash, ash, menu, seat->Hooks().Zoom()));
    EXPECT_EQ(presentation.Settings().presentedCard[own], nullptr);
    const std::vector<int32_t> after = codes(volley);
    EXPECT_EQ(std::find(after.begin(), after.end(), 43), after.end());
}

// The card the other side played, shown to the person whose seat looks at it: a left click on it
// lets it go (its two sounds), and the seat is back in its hand; the wheel over it while the seat
// looks elsewhere does not reach it.
TEST_F(SeatBoxes, AClickOnTheCardShownToThePersonLetsItGo)
{
    ASSERT_TRUE(Board("hand ash first card=MOUNTAIN\n"
                      "hand brine volley card=EMBERLASH_VOLLEY"));
    Frames(30); // past the played cards' guard
    GFX::PersonSeatHooks& hooks = seat->Hooks();
    const GFX::ControllerSeat own = hooks.OwnSeat();
    VOR::CObject* volley = Get("volley");
    VOR::CObject*& presented = presentation.Settings().presentedCard[size_t(hooks.Seat())];
    presented = volley;
    GFX::MousePointer& pointer = hooks.Controller()->Pointer();
    pointer.hoveredCard = volley;
    hooks.Controller()->SetFocusMode(own.seat, GFX::AREA_HAND, -1);
    hooks.MouseControl(own, GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false);
    EXPECT_EQ(presented, volley) << "the seat looks at its hand";
    hooks.Controller()->SetFocusMode(own.seat, GFX::AREA_CRP, -1);
    boardSounds.sounds.clear();
    EXPECT_TRUE(hooks.MouseControl(own, GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false));
    pointer.hoveredCard = nullptr;
    EXPECT_EQ(presented, nullptr);
    EXPECT_EQ(boardSounds.sounds, (std::vector<int32_t>{39, 8}));
    EXPECT_EQ(AshArea(), GFX::AREA_HAND);
}

// Zoomed, the card shown to the person offers zoom-out and more info; the menu's more info is the
// card's own box (a spell on the stack: no table card is zoomed for it).
TEST_F(SeatBoxes, TheContextMenusMoreInfoOverTheZoomedRecentlyPlayedCardIsItsOwn)
{
    ASSERT_TRUE(Board("hand brine volley card=EMBERLASH_VOLLEY"));
    Frames(30); // past the played cards' guard
    GFX::ContextMenuSeat& menu = *seat->Hooks().SeatMenu();
    VOR::CObject* volley = Get("volley");
    presentation.Settings().presentedCard[size_t(seat->Hooks().Seat())] = volley;
    Table().SetViewCode(*ash, GFX::TableView::STATE_TABLE_ZOOMED);
    const auto codes = GFX::ContextMenuActions::Contents(menu.Situation(*ash, volley, nullptr, false));
    EXPECT_EQ(codes, (std::vector<int32_t>{43, 44, 46, 47}));
    GFX::HintManager& hintManager = hints->Hints();
    ASSERT_FALSE(hintManager.HasMoreInfoFor(ash));
    menu.Open(*ash, volley, nullptr, nullptr, 100.0f, 100.0f);
    EXPECT_TRUE(GFX::ContextMenuActions::Run(47, false, ash, ash, menu, seat->Hooks().Zoom()));
    EXPECT_TRUE(hintManager.HasMoreInfoFor(ash));
}

// The last-played display this seat opened, over its card: zoom out and, with no more-info box
// open, more info; the menu's zoom-out closes the display and the card goes back (the table no
// longer zoomed for the seat, the card no longer up). Another seat's display offers nothing.
TEST_F(SeatBoxes, TheContextMenuOverTheLastPlayedDisplaysCardClosesIt)
{
    ASSERT_TRUE(Board(HandBoard()));
    Frames(30); // past the played cards' guard
    GFX::ContextMenuSeat& menu = *seat->Hooks().SeatMenu();
    GFX::ZoomRequests& zoom = *seat->Hooks().Zoom();
    const int32_t own = seat->Hooks().Seat();
    VOR::CObject* land = Get("m1");
    GFX::CCard* model = presentation.FindCard(*land);
    GFX::TableEntity* entity = Table().FindEntityForCard(*land);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(entity, nullptr);
    auto codes = [&] { return GFX::ContextMenuActions::Contents(menu.Situation(*ash, nullptr, entity, false)); };
    const std::vector<int32_t> before = codes();
    EXPECT_EQ(std::find(before.begin(), before.end(), 48), before.end()) << "no display open";

    // The display as the last-played key opens it: the card up on the seat's spot.
    zoom.LastPlayed() = {model, own + 1, ash, shell.GameClockSeconds() - 1.0f, nullptr};
    const std::vector<int32_t> another = codes();
    EXPECT_EQ(std::find(another.begin(), another.end(), 48), another.end()) << "another seat's display";
    zoom.LastPlayed().seat = own;
    model->placements[GFX::CCard::ZOOM_PLACEMENT] = {0, true, own, nullptr};
    Table().GetSeatFocus(own).area = GFX::AREA_TABLE;
    Table().SetViewCode(*ash, GFX::TableView::STATE_TABLE_ZOOMED);
    EXPECT_EQ(codes(), (std::vector<int32_t>{48, 49}));
    GFX::HintManager& hintManager = hints->Hints();
    menu.Open(*ash, nullptr, entity, nullptr, 100.0f, 100.0f);
    EXPECT_TRUE(GFX::ContextMenuActions::Run(49, false, ash, ash, menu, &zoom));
    EXPECT_TRUE(hintManager.HasMoreInfoFor(ash)) << "the display's card's box";
    EXPECT_EQ(codes(), (std::vector<int32_t>{48})) << "its box is open";
    EXPECT_TRUE(GFX::ContextMenuActions::Run(48, false, ash, ash, menu, &zoom));
    EXPECT_EQ(zoom.LastPlayed().shown, nullptr);
    EXPECT_FALSE(model->placements[GFX::CCard::ZOOM_PLACEMENT].set) << "the card went back";
    Frames(30);
    EXPECT_NE(AshViewCode(), GFX::TableView::STATE_TABLE_ZOOMED) << "the table unzoomed with it";
    EXPECT_NE(AshViewCode(), GFX::TableView::STATE_TABLE_UNZOOM);
}

// The last-played display's arrow spots under the pointer: a click on the left one (29) steps to
// the older played card, on the right one (30) back to the newer, each under the display's guard
// (not within 0.6 s of its last change, not while the seat's table zooms); the arrows the seat is
// shown follow the cards on either side of the shown one.
TEST_F(SeatBoxes, TheLastPlayedDisplaysArrowSpotsStepThroughThePlayedCards)
{
    ASSERT_TRUE(Board(HandBoard()));
    Frames(30);
    GFX::PersonSeatHooks& hooks = seat->Hooks();
    const GFX::ControllerSeat own = hooks.OwnSeat();
    GFX::GfxSettings& played = presentation.Settings();
    played.RecordPlayedCard(Get("m1"), nullptr, false);
    played.RecordPlayedCard(Get("brute"), nullptr, false);
    ASSERT_TRUE(hooks.GetLastPlayedCard(own));
    ASSERT_EQ(hooks.LastPlayedCard(), Get("brute")) << "the newest";
    EXPECT_FALSE(ClickHotspot(29)) << "too soon after it opened";
    EXPECT_EQ(hooks.LastPlayedCard(), Get("brute"));
    Frames(30);
    ASSERT_EQ(AshViewCode(), GFX::TableView::STATE_TABLE_ZOOMED);
    // The arrows the seat is shown: on the newest card only the left one, fully in once the
    // card stands still, at the settings' offsets.
    GFX::ScrollArrowFacts facts = hooks.LastPlayedArrowFacts();
    EXPECT_EQ(facts.kind, GFX::PlayerController::ARROWS_LAST_PLAYED);
    EXPECT_TRUE(facts.left);
    EXPECT_FALSE(facts.right);
    EXPECT_EQ(facts.strength, 1.0f);
    EXPECT_FALSE(facts.paused || facts.moreInfoOpen);
    EXPECT_EQ(facts.leftX, played.lcpLeftArrowX);
    EXPECT_EQ(facts.rightY, played.lcpRightArrowY);
    EXPECT_TRUE(ClickHotspot(29));
    EXPECT_EQ(hooks.LastPlayedCard(), Get("m1")) << "the older";
    Frames(30);
    facts = hooks.LastPlayedArrowFacts();
    EXPECT_FALSE(facts.left) << "the oldest card";
    EXPECT_TRUE(facts.right);
    EXPECT_TRUE(ClickHotspot(30));
    EXPECT_EQ(hooks.LastPlayedCard(), Get("brute")) << "the newer";
    Frames(30);
    EXPECT_TRUE(hooks.GetLastPlayedCard(own)) << "closed again";
    EXPECT_EQ(hooks.LastPlayedArrowFacts().kind, GFX::PlayerController::ARROWS_NONE) << "no arrows once it is closed";
}

// The hand row's and the browser row's arrows: shown while the seat's focus is in the row, a
// card to step to on either side of the selection, fully in at rest; none while a request of the
// row is out or the seat is on the table; a click on the left (31, 33) or the right one (32, 34)
// steps the row's selection.
TEST_F(SeatBoxes, TheRowsArrowsFollowTheSelectionAndStepItWhenClicked)
{
    ASSERT_TRUE(Board("hand        ash   first  card=MOUNTAIN\n"
                      "hand        ash   volley card=EMBERLASH_VOLLEY\n"
                      "hand        ash   second card=MOUNTAIN\n"
                      "battlefield brine brute  card=RIDGE_BRUTE"));
    Frames(30);
    GFX::PersonSeatHooks& hooks = seat->Hooks();
    const GFX::ControllerSeat own = hooks.OwnSeat();
    struct Seen {
        int32_t kind;
        bool left, right;
        bool operator==(const Seen&) const = default;
    };
    auto seen = [&] {
        const GFX::ScrollArrowFacts facts = hooks.SeatArrowFacts();
        return Seen{facts.kind, facts.left, facts.right};
    };
    constexpr int32_t HAND = GFX::PlayerController::ARROWS_HAND, BROWSER = GFX::PlayerController::ARROWS_BROWSER;
    constexpr int32_t NONE = GFX::PlayerController::ARROWS_NONE;

    host.ReturnFocusToTable(ash);
    EXPECT_EQ(seen(), (Seen{NONE, false, false})) << "on the table";
    host.FocusHand(ash);
    ASSERT_EQ(AshArea(), GFX::AREA_HAND);
    ASSERT_EQ(AshHand().Cards().size(), 3u);
    ASSERT_TRUE(AshHand().Select(0, shell.GameClockSeconds()));
    Frames(10);
    EXPECT_EQ(seen(), (Seen{HAND, false, true})) << "the first card";
    const GFX::ScrollArrowFacts facts = hooks.SeatArrowFacts();
    EXPECT_EQ(facts.strength, 1.0f) << "in at rest";
    EXPECT_EQ(facts.leftX, presentation.Settings().lcpLeftArrowX);
    EXPECT_EQ(facts.rightY, presentation.Settings().lcpRightArrowY);
    EXPECT_FALSE(ClickHotspot(31)) << "nothing before the first card";
    EXPECT_TRUE(ClickHotspot(32));
    EXPECT_EQ(AshHand().selected, 1);
    Frames(10);
    EXPECT_EQ(seen(), (Seen{HAND, true, true}));
    EXPECT_TRUE(ClickHotspot(32));
    Frames(10);
    EXPECT_EQ(seen(), (Seen{HAND, true, false})) << "the last card";
    EXPECT_TRUE(ClickHotspot(31));
    EXPECT_EQ(AshHand().selected, 1);
    AshHand().requestFlag = true;
    EXPECT_EQ(seen(), (Seen{NONE, false, false})) << "a request of the row is out";
    AshHand().requestFlag = false;
    AshHand().SetState(CardRow::STATE_HAND_HALF_ZOOM, nullptr);
    EXPECT_EQ(seen(), (Seen{NONE, false, false})) << "the row waits";
    AshHand().SetState(CardRow::STATE_HAND_HIGHLIGHTED, nullptr);

    // The browser row over the hand's cards, the seat's focus in it.
    CardRow& browser = Table().GetBrowserRow(ash->GetSeatIndex() & 3);
    const std::vector<VOR::CObject*> listed = {Get("first"), Get("volley"), Get("second")};
    ASSERT_TRUE(browser.Begin(ash, listed));
    browser.SetState(CardRow::STATE_BROWSER, nullptr);
    hooks.Controller()->SetFocusMode(own.seat, GFX::AREA_BROWSER, -1);
    ASSERT_TRUE(browser.Select(2, shell.GameClockSeconds()));
    EXPECT_EQ(seen(), (Seen{BROWSER, true, false}));
    EXPECT_TRUE(ClickHotspot(33));
    EXPECT_EQ(browser.selected, 1);
    EXPECT_EQ(seen(), (Seen{BROWSER, true, true}));
    EXPECT_TRUE(ClickHotspot(34));
    EXPECT_EQ(browser.selected, 2);
}

// The presentation's delay follows the card of the last-played display up before the seat: 0 from
// it while the card rests on the table, its leg's share of the way while it flies in, 1 while it
// is held there, nothing of it once it has gone back.
TEST_F(SeatBoxes, TheLastPlayedDisplaysCardSetsThePresentationsDelay)
{
    ASSERT_TRUE(Board(HandBoard()));
    Frames(30);
    GFX::ZoomRequests& zoom = *seat->Hooks().Zoom();
    GFX::PlayerController& controller = *seat->Hooks().Controller();
    const int32_t own = seat->Hooks().Seat();
    GFX::CCard* model = presentation.FindCard(*Get("volley"));
    ASSERT_NE(model, nullptr);
    const float quiet = presentation.GetLongestPresentationDelay(); // the hand row's own
    ASSERT_LT(quiet, 0.5f);
    zoom.LastPlayed() = {model, own, ash, shell.GameClockSeconds() - 1.0f, nullptr};
    Frames(1);
    EXPECT_EQ(controller.GetLastPlayedCardProgress(), 0.0f) << "not presented: it rests where it is";
    EXPECT_FLOAT_EQ(presentation.GetLongestPresentationDelay(), quiet);

    model->ShowRecentlyPlayed(own);
    Frames(8); // about half of the 0.5 s leg in
    const float mid = controller.GetLastPlayedCardProgress();
    EXPECT_GT(mid, 0.3f);
    EXPECT_LT(mid, 0.7f);
    EXPECT_FLOAT_EQ(presentation.GetLongestPresentationDelay(), std::max(quiet, mid));
    Frames(20);
    EXPECT_FLOAT_EQ(presentation.GetLongestPresentationDelay(), 1.0f) << "held before the seat";

    model->LeaveRecentlyPlayed();
    Frames(20);
    EXPECT_FALSE(model->RecentlyPlayed().shown);
    EXPECT_EQ(controller.GetLastPlayedCardProgress(), 0.0f);
    EXPECT_FLOAT_EQ(presentation.GetLongestPresentationDelay(), quiet);
    zoom.LastPlayed() = {};
}

// A colour question of the person, with the duel's query presenter showing the number and colour
// questions: its box opens and holds the seat's keys, the seat's defaults leave it open, and the
// person's confirm key answers it there.
TEST_F(SeatBoxes, AColourQuestionWaitsInItsBoxForThePersonsKey)
{
    seat->Hooks().SetBoxesPresented(true);
    seat->Hooks().SetPanelsPresented(true);
    const GFX::ControllerSeat own = seat->Hooks().OwnSeat();
    ASSERT_TRUE(ash->StartColourQuery("CHOOSE_COLOUR", nullptr, nullptr, nullptr, false));
    VOR::CQueryColour* query = ash->GetQuerySlots().GetColourQuery();
    ASSERT_NE(query, nullptr);
    for (int i = 0; i < 30; ++i) {
        seat->BeforeUpdate();
        hints->Update();
        Frames(1);
    }
    ASSERT_NE(hints->Queries().BoxOf(ash), nullptr) << "the question's box";
    EXPECT_FALSE(query->IsAnswered()) << "no default was taken for the person";
    EXPECT_TRUE(seat->Hooks().HasOpenBoxFor(own)) << "the box holds the seat's keys";
    seat->Hooks().MessageBoxInput(GFX::Control::MB_CONFIRM, own);
    for (int i = 0; i < 5 && !query->IsAnswered(); ++i) {
        hints->Update();
        Frames(1);
    }
    EXPECT_TRUE(query->IsAnswered());
}

// A lesson's box that the player closes is told to the lesson once, after the boxes' frame; one
// the lesson closes itself is told once too.
TEST_F(SeatBoxes, TheLessonHearsOfItsBoxesClosingOnce)
{
    tutorial::TutorialBoxRequest request;
    request.layout = tutorial::BOX_MESSAGE;
    request.title = L"LESSON";
    request.text = L"Play a land.";
    const int32_t first = lesson->ShowBox(request);
    const int32_t second = lesson->ShowBox(request);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    Frames(20);
    MessageBox* box = lesson->Find(first);
    ASSERT_NE(box, nullptr);
    box->Close();
    EXPECT_TRUE(lessonHeard.empty()) << "not from inside the box's close";
    Frames(1);
    EXPECT_EQ(lessonHeard, (std::vector<int32_t>{first}));
    lesson->CloseBox(second);
    Frames(2);
    EXPECT_EQ(lessonHeard, (std::vector<int32_t>{first, second}));
}

class SeatBoxesAtTheStart : public SeatBoxes {
protected:
    bool AtTheStart() const override { return true; }
    // The seat made again, and wired, once ash holds an opening hand of four.
    void ReseatWithOpeningHand()
    {
        ASSERT_TRUE(Board("hand ash h1 card=MOUNTAIN\n"
                          "hand ash h2 card=MOUNTAIN\n"
                          "hand ash h3 card=MOUNTAIN\n"
                          "hand ash h4 card=EMBERLASH_VOLLEY"));
        wiring.Unwire();
        seat->Detach();
        seat = std::make_unique<GFX::PersonSeat>(*duel, 0, 0);
        seat->Attach(presentation, -1, &boardSounds);
        wiring.Wire(boxes, *duel, presentation, seat.get(), hints.get(), lesson.get());
    }
};

// The mulligan box's buttons decide the seat's opening hand; the box plays its sound, once.
TEST_F(SeatBoxesAtTheStart, TheMulliganBoxDecidesTheSeatsOpeningHand)
{
    ReseatWithOpeningHand();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(seat->Hooks().MulliganOpen()) << "turn " << duel->GetTurnStructure().GetTurnNumber() << ", hand "
                                              << ash->GetHand().size();
    boardSounds.sounds.clear();
    const size_t hand = ash->GetHand().size();
    host.TakeMulligan(brine);
    EXPECT_EQ(ash->GetHand().size(), hand) << "brine is not the seat's player";
    host.TakeMulligan(ash);
    EXPECT_EQ(ash->GetHand().size(), hand - 1);
    EXPECT_EQ(seat->Hooks().MulligansTaken(), 1);
    EXPECT_TRUE(seat->Hooks().MulliganOpen());
    host.KeepHand(ash);
    EXPECT_FALSE(seat->Hooks().MulliganOpen());
    EXPECT_TRUE(boardSounds.sounds.empty()) << "the seat plays no opening-hand sound of its own for a box";
    EXPECT_TRUE(seat->Controller().SentThisFrame().empty());
}

// The game flow shows the undecided opening hand in the seat's mulligan box (passive: the seat's
// keys decide, the box's buttons answer clicks): the mulligan key takes a mulligan and the same box
// asks again with the new hand's number; its keep button keeps the hand and the box goes, not to
// come back. Each decision sounds once.
TEST_F(SeatBoxesAtTheStart, TheMulliganBoxShowsTheOpeningHandUntilItIsDecided)
{
    ReseatWithOpeningHand();
    if (HasFatalFailure()) return;
    std::vector<int32_t> boxSounds;
    host.SetSoundOutput([&boxSounds](int32_t event, float) { boxSounds.push_back(event); });
    ASSERT_TRUE(seat->Hooks().MulliganOpen());
    const auto bodyFor = [](int32_t number) {
        std::wstring body = qv_TextTable_GetNarrow("MULLIGAN_BODY_TEXT_ONE");
        qv_WStrReplaceAll(body, std::to_wstring(number), "%d");
        return body;
    };
    GFX::HintManager& hintManager = hints->Hints();
    Frames(1);
    MessageBox* box = hintManager.SeatBoxOf(ash);
    ASSERT_NE(box, nullptr) << "the undecided hand opens the mulligan box";
    EXPECT_EQ(box->Type(), 1);
    EXPECT_EQ(box->OwnerPlayer(), ash);
    EXPECT_EQ(box->Body(), bodyFor(3));
    EXPECT_EQ(hintManager.SeatBoxOf(brine), nullptr) << "only the person's seat";
    for (int i = 0; i < 300 && !box->IsVisible(); ++i) Frames(1);
    ASSERT_TRUE(box->IsVisible()) << "the box shows once the table is still";
    Frames(15);

    GFX::ControllerSeat own;
    own.seat = seat->Hooks().Seat();
    own.player = ash;
    EXPECT_TRUE(seat->Hooks().HasOpenBoxFor(own)) << "the seat's keys go to its boxes";
    boardSounds.sounds.clear();
    EXPECT_TRUE(seat->Hooks().MessageBoxInput(GFX::Control::MB_MULLIGAN, own));
    EXPECT_EQ(ash->GetHand().size(), 3u);
    EXPECT_TRUE(seat->Hooks().MulliganOpen());
    Frames(2);
    EXPECT_EQ(hintManager.SeatBoxOf(ash), box) << "the same box asks again";
    EXPECT_EQ(box->Body(), bodyFor(2)) << "its number follows the new hand";
    EXPECT_EQ(boardSounds.sounds, (std::vector<int32_t>{GFX::PersonSeatHooks::SOUND_MULLIGAN}));

    // The box's keep button (a click on it).
    boardSounds.sounds.clear();
    box->OnButton(GFX::MB_KEY_KEEP_HAND, own.seat);
    EXPECT_FALSE(seat->Hooks().MulliganOpen()) << "keep decides the hand";
    EXPECT_EQ(ash->GetHand().size(), 3u);
    EXPECT_EQ(hintManager.SeatBoxOf(ash), nullptr);
    EXPECT_TRUE(box->IsClosing());
    EXPECT_TRUE(boardSounds.sounds.empty()) << "the seat plays no sound of its own for the box's button";
    Frames(30);
    EXPECT_EQ(hintManager.SeatBoxOf(ash), nullptr) << "a decided hand is not asked again";
    EXPECT_FALSE(manager.HasOpenBoxFor(own.seat, false));
    EXPECT_EQ(seat->Hooks().MessageBoxInput(GFX::Control::MB_MULLIGAN, own), false) << "no mulligan after the keep";
    EXPECT_EQ(ash->GetHand().size(), 3u);
}

// The seat's confirm key keeps the hand and takes the shown box away; a mulligan down to one card
// keeps the hand too, box or none.
TEST_F(SeatBoxesAtTheStart, TheKeepKeyAndALastCardEachEndTheBox)
{
    ASSERT_TRUE(Board("hand ash h1 card=MOUNTAIN\n"
                      "hand ash h2 card=MOUNTAIN"));
    for (const bool lastCard : {false, true}) {
        SCOPED_TRACE(lastCard ? "a mulligan to one card" : "the keep key");
        wiring.Unwire();
        seat->Detach();
        seat = std::make_unique<GFX::PersonSeat>(*duel, 0, 0);
        seat->Attach(presentation, -1, &boardSounds);
        wiring.Wire(boxes, *duel, presentation, seat.get(), hints.get(), lesson.get());
        ASSERT_TRUE(seat->Hooks().MulliganOpen());
        Frames(1);
        MessageBox* box = hints->Hints().SeatBoxOf(ash);
        ASSERT_NE(box, nullptr);
        GFX::ControllerSeat own;
        own.seat = seat->Hooks().Seat();
        own.player = ash;
        boardSounds.sounds.clear();
        EXPECT_TRUE(seat->Hooks().MessageBoxInput(lastCard ? GFX::Control::MB_MULLIGAN : GFX::Control::MB_CONFIRM, own));
        EXPECT_EQ(ash->GetHand().size(), lastCard ? 1u : 2u);
        EXPECT_FALSE(seat->Hooks().MulliganOpen());
        EXPECT_EQ(boardSounds.sounds, (std::vector<int32_t>{lastCard ? GFX::PersonSeatHooks::SOUND_MULLIGAN
                                                                     : GFX::PersonSeatHooks::SOUND_KEEP}));
        EXPECT_EQ(hints->Hints().SeatBoxOf(ash), nullptr);
        EXPECT_TRUE(box->IsClosing());
        Frames(30);
        EXPECT_EQ(hints->Hints().SeatBoxOf(ash), nullptr) << "no box for a decided hand";
    }
}

// A payment the person makes shows the tapping instruction, titled with the card paid for, while
// it waits for the person's lands; paid, the box goes. A payment with nothing to choose is
// settled at once and shows nothing.
TEST_F(SeatBoxes, APaymentWithAChoiceOfLandsShowsTheTappingInstructionUntilItIsPaid)
{
    struct Case {
        const char* name;
        const wchar_t* cost;
        bool waits;
    };
    // Those settled at once pay nothing, so the lands stay untapped for the next.
    const Case cases[] = {
        {"the green of the only forest", L"{G}", false},
        {"more than the lands give", L"{3}", false},
        {"a mountain or a forest for one", L"{1}", true},
    };
    ASSERT_TRUE(Board("battlefield ash m1     card=MOUNTAIN\n"
                      "battlefield ash f1     card=FOREST\n"
                      "hand        ash volley card=EMBERLASH_VOLLEY"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frames(2);
        ASSERT_EQ(hints->Hints().InstructionBox(), nullptr);
        ASSERT_TRUE(ash->StartManaQuery(Get("volley"), nullptr, VOR::CManaCost(c.cost)));
        VOR::CQueryMana* query = ash->GetQuerySlots().GetManaQuery();
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->IsAnswered(), !c.waits);
        Frames(2);
        MessageBox* box = hints->Hints().InstructionBox();
        if (!c.waits) {
            EXPECT_EQ(box, nullptr) << "nothing to choose, nothing to show";
            ash->UpdateQueries();
            EXPECT_EQ(ash->GetQuerySlots().GetManaQuery(), nullptr);
            EXPECT_FALSE(Get("m1")->IsTapped() || Get("f1")->IsTapped());
            continue;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->AnswerTarget(), query);
        EXPECT_EQ(box->Title(), Get("volley")->GetSpec()->GetTitle()) << "titled with the card paid for";
        EXPECT_EQ(box->Title().find(L'['), std::wstring::npos) << "a card's key, not its name";
        EXPECT_FALSE(box->Body().empty());
        Frames(3);
        EXPECT_EQ(hints->Hints().InstructionBox(), box) << "a steady payment keeps its box";
        // Confirmed on the box itself (a click on it), the payment is paid.
        box->OnButton(GFX::MB_KEY_CONFIRM, seat->Hooks().Seat());
        ASSERT_TRUE(query->IsAnswered());
        ash->UpdateQueries();
        EXPECT_TRUE(ash->WasLastManaPaid());
        EXPECT_EQ(int(Get("m1")->IsTapped()) + int(Get("f1")->IsTapped()), 1) << "one land pays the one";
        Frames(2);
        EXPECT_EQ(hints->Hints().InstructionBox(), nullptr) << "the payment over, its box goes";
    }
}

// A real cast by a person who pays by hand: with a mountain or the forest for the generic part,
// the payment waits on the tapping instruction and nothing is tapped; a plain cast's payment
// cannot be backed out of, so cancel leaves it waiting; the person's confirm pays from the lands
// and the spell goes on the stack.
TEST_F(SeatBoxes, APersonPaysForACastByConfirmingTheTappingInstruction)
{
    ASSERT_TRUE(Board("hand        ash raider card=CINDERFOOT_RAIDER\n"
                      "battlefield ash m1     card=MOUNTAIN\n"
                      "battlefield ash m2     card=MOUNTAIN\n"
                      "battlefield ash f1     card=FOREST"));
    ash->SetPaysByHand(true);
    VOR::CObject* raider = Get("raider");
    const auto tapped = [&] {
        return int(Get("m1")->IsTapped()) + int(Get("m2")->IsTapped()) + int(Get("f1")->IsTapped());
    };
    GFX::ControllerSeat own;
    own.seat = seat->Hooks().Seat();
    own.player = ash;
    ASSERT_TRUE(raider->Play(ash, false, false, false, nullptr)) << ash->GetLastDecisionRefusal();
    VOR::CQueryMana* query = nullptr;
    for (int32_t frame = 0; frame < 60 && query == nullptr; ++frame) {
        Work();
        query = ash->GetQuerySlots().GetManaQuery();
    }
    ASSERT_NE(query, nullptr) << "the person is asked to pay";
    EXPECT_EQ(query->GetCost().GetConvertedTotal(), 2);
    const auto waitsUnpaid = [&](const char* when) {
        for (int32_t frame = 0; frame < 5; ++frame) Work();
        Frames(2);
        EXPECT_EQ(ash->GetQuerySlots().GetManaQuery(), query) << when;
        EXPECT_EQ(tapped(), 0) << when;
        EXPECT_FALSE(duel->GetUndoBuffer().IsDuelIdle()) << "no undo while the payment waits, as for any question";
        EXPECT_TRUE(seat->Hooks().HasOpenBoxFor(own)) << "the seat's keys go to the payment";
        MessageBox* box = hints->Hints().InstructionBox();
        ASSERT_NE(box, nullptr) << when;
        EXPECT_EQ(box->AnswerTarget(), query);
    };
    waitsUnpaid("before any answer");
    EXPECT_FALSE(seat->Hooks().MessageBoxInput(GFX::Control::MB_CANCEL, own)) << "a plain cast is not backed out of";
    waitsUnpaid("after cancel");
    EXPECT_TRUE(seat->Hooks().MessageBoxInput(GFX::Control::MB_CONFIRM, own));
    for (int32_t frame = 0; frame < 60 && (ash->GetQuerySlots().GetManaQuery() || ash->HasDecisions()); ++frame)
        Work();
    EXPECT_EQ(ash->GetQuerySlots().GetManaQuery(), nullptr);
    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_EQ(raider->GetZone(), VOR::ZONE_STACK);
    EXPECT_EQ(tapped(), 2) << "paid from the lands";
    EXPECT_TRUE(Get("m1")->IsTapped() || Get("m2")->IsTapped()) << "the red from a mountain";
    Frames(2);
    EXPECT_EQ(hints->Hints().InstructionBox(), nullptr) << "the payment over, its box goes";
    EXPECT_FALSE(seat->Hooks().HasOpenBoxFor(own));
}

// The continue button (or its key) while the person's own payment waits pays the rest from the
// lands, as finishing the selection does: the way out of a payment for the mouse alone, whose
// clicks on sources that fit nothing left tap nothing. Without a payment open, continue is the
// duel's own (nothing is paid for a payment that is not there).
TEST_F(SeatBoxes, ContinuePaysTheRestOfThePersonsPayment)
{
    ASSERT_TRUE(Board("hand        ash raider card=CINDERFOOT_RAIDER\n"
                      "battlefield ash m1     card=MOUNTAIN\n"
                      "battlefield ash m2     card=MOUNTAIN\n"
                      "battlefield ash f1     card=FOREST"));
    ash->SetPaysByHand(true);
    GFX::ControllerSeat own;
    own.seat = seat->Hooks().Seat();
    own.player = ash;
    EXPECT_FALSE(seat->Hooks().ContinuePayment(own)) << "no payment open";
    VOR::CObject* raider = Get("raider");
    ASSERT_TRUE(raider->Play(ash, false, false, false, nullptr)) << ash->GetLastDecisionRefusal();
    VOR::CQueryMana* query = nullptr;
    for (int32_t frame = 0; frame < 60 && query == nullptr; ++frame) {
        Work();
        query = ash->GetQuerySlots().GetManaQuery();
    }
    ASSERT_NE(query, nullptr) << "the person is asked to pay";
    // A forest first: it pays the generic part, the red is left.
    EXPECT_TRUE(seat->Hooks().TapIntoPayment(*Get("f1")));
    EXPECT_FALSE(query->IsAnswered());
    GFX::ControllerSeat other = own;
    other.seat = own.seat + 1;
    EXPECT_FALSE(seat->Hooks().ContinuePayment(other)) << "another seat's continue pays nothing of the person's";
    EXPECT_TRUE(seat->Controller().OnControl(own, GFX::Control::FLOW_CONTINUE, 1.0f));
    for (int32_t frame = 0; frame < 60 && (ash->GetQuerySlots().GetManaQuery() || ash->HasDecisions()); ++frame)
        Work();
    EXPECT_EQ(ash->GetQuerySlots().GetManaQuery(), nullptr);
    EXPECT_EQ(raider->GetZone(), VOR::ZONE_STACK) << "the rest paid, the spell cast";
    EXPECT_TRUE(Get("f1")->IsTapped());
    EXPECT_TRUE(Get("m1")->IsTapped() || Get("m2")->IsTapped()) << "the red from a mountain";
}

// A person paying by hand taps sources one at a time while the tapping instruction is open: a
// source takes the part of the rest it fits (the two-colour glade the colour asked for, a mountain
// or a forest the generic part), and a source already tapped, one whose mana fits nothing left,
// or one of the other player's is refused with nothing tapped. Cancelled, the
// payment gives its sources back untapped.
TEST_F(SeatBoxes, SourcesTappedOneAtATimePayTheirPartAndComeBackOnCancel)
{
    ASSERT_TRUE(Board("battlefield ash   m1     card=MOUNTAIN\n"
                      "battlefield ash   m2     card=MOUNTAIN\n"
                      "battlefield ash   f1     card=FOREST\n"
                      "battlefield ash   f2     card=FOREST\n"
                      "battlefield ash   glade  card=THORNFIELD_GLADE\n"
                      "battlefield brine m3     card=MOUNTAIN\n"
                      "hand        ash   volley card=EMBERLASH_VOLLEY"));
    for (const char* label : {"m1", "m2", "f1", "f2", "glade", "m3"})
        if (Get(label)->IsTapped()) Get(label)->Untap();
    struct Tap {
        const char* source;
        bool taken;
        const wchar_t* rest; // the rest after the tap
    };
    struct Case {
        const char* name;
        const wchar_t* cost;
        std::vector<Tap> taps;
    };
    const Case cases[] = {
        {"the glade gives the green asked for, a mountain the generic",
         L"{2}{G}",
         {{"glade", true, L"{2}"}, {"glade", false, L"{2}"}, {"m1", true, L"{1}"}}},
        {"the other player's mountain is not the person's; a forest pays nothing of red",
         L"{1}{R}",
         {{"m3", false, L"{1}{R}"}, {"f1", true, L"{R}"}, {"f2", false, L"{R}"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ash->StartManaQuery(Get("volley"), nullptr, VOR::CManaCost(c.cost)));
        VOR::CQueryMana* query = ash->GetQuerySlots().GetManaQuery();
        ASSERT_NE(query, nullptr);
        ASSERT_FALSE(query->IsAnswered());
        query->SetCancellable(true);
        Frames(2);
        std::vector<VOR::CObject*> tappedHere;
        for (const Tap& tap : c.taps) {
            VOR::CObject* source = Get(tap.source);
            const bool wasTapped = source->IsTapped();
            EXPECT_EQ(seat->Hooks().TapIntoPayment(*source), tap.taken) << tap.source;
            EXPECT_EQ(source->IsTapped(), tap.taken || wasTapped) << tap.source;
            if (tap.taken) tappedHere.push_back(source);
            EXPECT_TRUE(query->GetRest().Equals(VOR::CManaCost(tap.rest))) << tap.source << " leaves " << qv_WStrToUtf8(query->GetRest().ToText());
            EXPECT_FALSE(query->IsAnswered()) << "something is left to pay";
        }
        EXPECT_EQ(query->GetTappedSources(), tappedHere);
        GFX::ControllerSeat own = seat->Hooks().OwnSeat();
        EXPECT_TRUE(seat->Hooks().MessageBoxInput(GFX::Control::MB_CANCEL, own));
        ash->UpdateQueries();
        EXPECT_EQ(ash->GetQuerySlots().GetManaQuery(), nullptr);
        for (const char* label : {"m1", "m2", "f1", "f2", "glade", "m3"})
            EXPECT_FALSE(Get(label)->IsTapped()) << label << " is given back";
        Frames(2);
    }
}

// A real cast paid by hand: a click on the forest taps it for the generic part, the box's arrows
// take the seat from its hand onto the table and move the reticule, the reticule on a mountain
// and confirm taps the red, and with nothing left the spell goes on the stack paid
// with exactly those two; the other mountains stay untapped. Another payment: one source tapped
// by hand, then confirm aimed at a tapped land pays the rest from a source the rules choose.
TEST_F(SeatBoxes, APersonTapsTheSourcesOfACastByClickAndByKey)
{
    ASSERT_TRUE(Board("hand        ash raider card=CINDERFOOT_RAIDER\n"
                      "battlefield ash m1     card=MOUNTAIN\n"
                      "battlefield ash m2     card=MOUNTAIN\n"
                      "battlefield ash m4     card=MOUNTAIN\n"
                      "battlefield ash f1     card=FOREST\n"
                      "battlefield ash f3     card=FOREST"));
    ash->SetPaysByHand(true);
    GFX::PersonSeatHooks& hooks = seat->Hooks();
    const GFX::ControllerSeat own = hooks.OwnSeat();
    const auto openPayment = [&](VOR::CObject* card) -> VOR::CQueryMana* {
        EXPECT_TRUE(card->Play(ash, false, false, false, nullptr)) << ash->GetLastDecisionRefusal();
        VOR::CQueryMana* query = nullptr;
        for (int32_t frame = 0; frame < 60 && query == nullptr; ++frame) {
            Work();
            query = ash->GetQuerySlots().GetManaQuery();
        }
        Frames(2);
        return query;
    };
    const auto settle = [&] {
        for (int32_t frame = 0; frame < 60 && (ash->GetQuerySlots().GetManaQuery() || ash->HasDecisions()); ++frame)
            Work();
    };
    VOR::CQueryMana* query = openPayment(Get("raider"));
    ASSERT_NE(query, nullptr) << "the person is asked to pay";
    ASSERT_TRUE(hooks.HasOpenBoxFor(own));
    // A click on the forest's entity.
    GFX::MousePointer& pointer = hooks.Controller()->Pointer();
    pointer.hoveredEntity = Table().FindEntityForCard(*Get("f1"));
    ASSERT_NE(pointer.hoveredEntity, nullptr);
    EXPECT_TRUE(hooks.MouseControl(own, GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false));
    pointer.hoveredEntity = nullptr;
    EXPECT_TRUE(Get("f1")->IsTapped());
    EXPECT_TRUE(query->GetRest().Equals(VOR::CManaCost(L"{R}")));
    // The seat in its hand: up takes it onto the table, where the box's arrows move the reticule.
    hooks.Controller()->SetFocusMode(own.seat, GFX::AREA_HAND, -1);
    ASSERT_EQ(AshArea(), GFX::AREA_HAND);
    EXPECT_FALSE(hooks.MessageBoxInput(GFX::Control::MB_DOWN, own));
    EXPECT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_UP, own));
    EXPECT_NE(AshArea(), GFX::AREA_HAND);
    GFX::Reticule& reticule = Table().GetReticule(own.seat);
    reticule.MoveTo(Table().FindEntityForCard(*Get("m4")), 0.0f);
    Frames(12);
    const GFX::TableEntity* before = reticule.Current();
    bool aimed = false;
    for (int32_t arrow : {GFX::Control::MB_LEFT, GFX::Control::MB_RIGHT, GFX::Control::MB_UP, GFX::Control::MB_DOWN})
        if (!aimed) aimed = hooks.MessageBoxInput(arrow, own);
    EXPECT_TRUE(aimed);
    Frames(12); // the reticule's move waits 0.35 s
    EXPECT_NE(reticule.Current(), before) << "the arrows aim elsewhere";
    EXPECT_TRUE(query->GetRest().Equals(VOR::CManaCost(L"{R}"))) << "aiming taps nothing";
    // The reticule on the first mountain, then the confirm key.
    reticule.MoveTo(Table().FindEntityForCard(*Get("m1")), 0.0f);
    Frames(1);
    EXPECT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_CONFIRM, own));
    EXPECT_TRUE(Get("m1")->IsTapped());
    EXPECT_TRUE(query->IsAnswered()) << "nothing is left: paid";
    settle();
    EXPECT_EQ(Get("raider")->GetZone(), VOR::ZONE_STACK);
    EXPECT_FALSE(Get("m2")->IsTapped() || Get("m4")->IsTapped() || Get("f3")->IsTapped()) << "only what the person tapped";
    EXPECT_TRUE(ash->GetLastPaidMana().Equals(VOR::CManaCost(L"{G}{R}")));

    // One mountain tapped by hand, then confirm aimed at a tapped land pays the rest.
    ASSERT_TRUE(ash->StartManaQuery(Get("raider"), nullptr, VOR::CManaCost(L"{2}")));
    query = ash->GetQuerySlots().GetManaQuery();
    ASSERT_NE(query, nullptr);
    Frames(2);
    EXPECT_TRUE(hooks.TapIntoPayment(*Get("m2")));
    reticule.MoveTo(Table().FindEntityForCard(*Get("f1")), 0.0f);
    Frames(1);
    EXPECT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_CONFIRM, own));
    ash->UpdateQueries();
    EXPECT_EQ(ash->GetQuerySlots().GetManaQuery(), nullptr);
    EXPECT_TRUE(ash->WasLastManaPaid());
    EXPECT_TRUE(Get("m2")->IsTapped());
    EXPECT_EQ(int(Get("m4")->IsTapped()) + int(Get("f3")->IsTapped()), 1) << "the rest from one more land";
    EXPECT_EQ(ash->GetLastPaidMana().GetConvertedTotal(), 2);
    EXPECT_EQ(ash->GetLastPaidMana().GetSlot(VOR::MANA_RED), Get("m4")->IsTapped() ? 2 : 1) << "the mountain's red counted";
    EXPECT_TRUE(ash->WasLastManaPaid());
}

// The tapping instruction's arrows step through the person's own untapped sources that pay part
// of the rest, and nothing else: up from the hand lands on one of them wherever the reticule was
// before (here on the other side's land), left and right walk them round, a forest that pays
// nothing of a red cost is passed over, and confirm taps the one aimed at. The walk follows what
// is left: a mountain tapped drops out of it.
TEST_F(SeatBoxes, ThePaymentsArrowsStepThroughThePersonsSourcesThatPay)
{
    ASSERT_TRUE(Board("hand        ash   raider card=CINDERFOOT_RAIDER\n"
                      "battlefield ash   m1     card=MOUNTAIN\n"
                      "battlefield ash   m2     card=MOUNTAIN\n"
                      "battlefield ash   f1     card=FOREST\n"
                      "battlefield ash   f2     card=FOREST\n"
                      "battlefield brine m3     card=MOUNTAIN"));
    for (const char* label : {"m1", "m2", "f1", "f2", "m3"})
        if (Get(label)->IsTapped()) Get(label)->Untap();
    ash->SetPaysByHand(true);
    GFX::PersonSeatHooks& hooks = seat->Hooks();
    const GFX::ControllerSeat own = hooks.OwnSeat();
    GFX::Reticule& reticule = Table().GetReticule(own.seat);
    reticule.MoveTo(Table().FindEntityForCard(*Get("m3")), 0.0f);
    ASSERT_TRUE(Get("raider")->Play(ash, false, false, false, nullptr)) << ash->GetLastDecisionRefusal();
    VOR::CQueryMana* query = nullptr;
    for (int32_t frame = 0; frame < 60 && query == nullptr; ++frame) {
        Work();
        query = ash->GetQuerySlots().GetManaQuery();
    }
    Frames(2);
    ASSERT_NE(query, nullptr) << "the person is asked to pay";
    hooks.Controller()->SetFocusMode(own.seat, GFX::AREA_HAND, -1);
    ASSERT_EQ(AshArea(), GFX::AREA_HAND);
    const auto aimed = [&]() -> std::string {
        const GFX::TableEntity* on = reticule.Current();
        for (const char* label : {"m1", "m2", "f1", "f2", "m3"})
            if (on != nullptr && on == Table().FindEntityForCard(*Get(label))) return label;
        return on == nullptr ? "nothing" : "another entity";
    };
    EXPECT_FALSE(hooks.MessageBoxInput(GFX::Control::MB_RIGHT, own)) << "from the hand only up goes to the table";
    EXPECT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_UP, own));
    EXPECT_NE(AshArea(), GFX::AREA_HAND);
    const std::string first = aimed();
    EXPECT_TRUE(first == "m1" || first == "m2" || first == "f1" || first == "f2") << "up aimed at " << first;
    // Round the person's four lands (each pays a part of {1}{R}) and back to the first.
    std::set<std::string> walked{first};
    for (int32_t step = 0; step < 4; ++step) {
        EXPECT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_RIGHT, own));
        walked.insert(aimed());
    }
    EXPECT_EQ(walked, (std::set<std::string>{"m1", "m2", "f1", "f2"}));
    EXPECT_EQ(aimed(), first) << "four steps right go round the four sources";
    EXPECT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_LEFT, own));
    EXPECT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_RIGHT, own));
    EXPECT_EQ(aimed(), first) << "left undoes right";
    // A forest tapped for the generic part: the red is left, which the other forest cannot pay;
    // the walk keeps the two mountains.
    for (int32_t step = 0; step < 4 && aimed() != "f1"; ++step)
        ASSERT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_RIGHT, own));
    ASSERT_EQ(aimed(), "f1");
    EXPECT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_CONFIRM, own));
    EXPECT_TRUE(Get("f1")->IsTapped());
    ASSERT_FALSE(query->IsAnswered());
    EXPECT_TRUE(query->GetRest().Equals(VOR::CManaCost(L"{R}")));
    walked.clear();
    for (const int32_t arrow : {GFX::Control::MB_RIGHT, GFX::Control::MB_RIGHT, GFX::Control::MB_LEFT, GFX::Control::MB_UP}) {
        EXPECT_TRUE(hooks.MessageBoxInput(arrow, own));
        walked.insert(aimed());
    }
    EXPECT_EQ(walked, (std::set<std::string>{"m1", "m2"})) << "only the mountains pay the red";
    const std::string last = aimed();
    EXPECT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_CONFIRM, own));
    EXPECT_TRUE(Get(last.c_str())->IsTapped());
    EXPECT_TRUE(query->IsAnswered());
    EXPECT_EQ(int(Get("m1")->IsTapped()) + int(Get("m2")->IsTapped()), 1);
    EXPECT_FALSE(Get("f2")->IsTapped() || Get("m3")->IsTapped()) << "only what the person aimed at";
}

// A click on a land that a message box's plain surface covers (the tapping instruction is drawn
// over the table's middle) taps it into the open payment; a click there on the box's button is
// the button's, and without a payment open the click taps nothing.
TEST_F(SeatBoxes, AClickOnALandUnderABoxsSurfaceTapsItIntoThePayment)
{
    ASSERT_TRUE(Board("hand        ash raider card=CINDERFOOT_RAIDER\n"
                      "battlefield ash m1     card=MOUNTAIN\n"
                      "battlefield ash m2     card=MOUNTAIN\n"
                      "battlefield ash f1     card=FOREST"));
    for (const char* label : {"m1", "m2", "f1"})
        if (Get(label)->IsTapped()) Get(label)->Untap();
    ash->SetPaysByHand(true);
    GFX::PersonSeatHooks& hooks = seat->Hooks();
    const GFX::ControllerSeat own = hooks.OwnSeat();
    GFX::MousePointer& pointer = hooks.Controller()->Pointer();
    GFX::Hotspot body;
    body.id = 5, body.kind = 3;
    GFX::Hotspot plate;
    plate.id = 12, plate.kind = 5;
    const auto clickUnder = [&](const GFX::Hotspot& spot, const char* land) {
        pointer.hoveredHotspot = &spot;
        pointer.hoveredEntity = nullptr;
        pointer.entityUnderBox = Table().FindEntityForCard(*Get(land));
        hooks.MouseControl(own, GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false);
        pointer.hoveredHotspot = nullptr;
        pointer.entityUnderBox = nullptr;
    };
    clickUnder(body, "m1");
    EXPECT_FALSE(Get("m1")->IsTapped()) << "no payment open: the click taps nothing";
    ASSERT_TRUE(Get("raider")->Play(ash, false, false, false, nullptr)) << ash->GetLastDecisionRefusal();
    VOR::CQueryMana* query = nullptr;
    for (int32_t frame = 0; frame < 60 && query == nullptr; ++frame) {
        Work();
        query = ash->GetQuerySlots().GetManaQuery();
    }
    Frames(2);
    ASSERT_NE(query, nullptr) << "the person is asked to pay";
    clickUnder(plate, "m1");
    EXPECT_FALSE(Get("m1")->IsTapped()) << "a click on a box's button is the button's";
    clickUnder(body, "m1");
    EXPECT_TRUE(Get("m1")->IsTapped()) << "the land under the box's body is tapped";
    EXPECT_TRUE(query->GetRest().Equals(VOR::CManaCost(L"{1}")));
    clickUnder(body, "f1");
    EXPECT_TRUE(Get("f1")->IsTapped());
    EXPECT_TRUE(query->IsAnswered()) << "paid by the two clicks";
    EXPECT_FALSE(Get("m2")->IsTapped());
}

// A cost with a hybrid symbol ({1}{R/G}) paid by hand: a mountain clicked pays the red-or-green
// part, the forest aimed at by the keys and confirmed pays the generic part, and nothing else is
// tapped. A land that paid the generic part first must not leave the hybrid symbol to no land.
TEST_F(SeatBoxes, AHybridSymbolIsPaidByTheLandsThePersonTaps)
{
    ASSERT_TRUE(Board("hand        ash skirmisher card=ASHGROVE_SKIRMISHER\n"
                      "battlefield ash m1         card=MOUNTAIN\n"
                      "battlefield ash m2         card=MOUNTAIN\n"
                      "battlefield ash f1         card=FOREST"));
    ash->SetPaysByHand(true);
    GFX::PersonSeatHooks& hooks = seat->Hooks();
    const GFX::ControllerSeat own = hooks.OwnSeat();
    ASSERT_TRUE(Get("skirmisher")->Play(ash, false, false, false, nullptr)) << ash->GetLastDecisionRefusal();
    VOR::CQueryMana* query = nullptr;
    for (int32_t frame = 0; frame < 60 && query == nullptr; ++frame) {
        Work();
        query = ash->GetQuerySlots().GetManaQuery();
    }
    Frames(2);
    ASSERT_NE(query, nullptr) << "the person is asked to pay";
    ASSERT_TRUE(query->GetRest().Equals(VOR::CManaCost(L"{1}{R/G}")));
    GFX::MousePointer& pointer = hooks.Controller()->Pointer();
    pointer.hoveredEntity = Table().FindEntityForCard(*Get("m1"));
    ASSERT_NE(pointer.hoveredEntity, nullptr);
    EXPECT_TRUE(hooks.MouseControl(own, GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false));
    pointer.hoveredEntity = nullptr;
    EXPECT_TRUE(Get("m1")->IsTapped());
    EXPECT_TRUE(query->GetRest().Equals(VOR::CManaCost(L"{1}"))) << "the mountain's red paid the hybrid symbol";
    hooks.Controller()->SetFocusMode(own.seat, GFX::AREA_TABLE, -1);
    GFX::Reticule& reticule = Table().GetReticule(own.seat);
    reticule.MoveTo(Table().FindEntityForCard(*Get("f1")), 0.0f);
    Frames(1);
    EXPECT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_CONFIRM, own));
    EXPECT_TRUE(Get("f1")->IsTapped());
    EXPECT_TRUE(query->IsAnswered()) << "nothing is left: paid";
    for (int32_t frame = 0; frame < 60 && (ash->GetQuerySlots().GetManaQuery() || ash->HasDecisions()); ++frame)
        Work();
    EXPECT_EQ(Get("skirmisher")->GetZone(), VOR::ZONE_STACK);
    EXPECT_FALSE(Get("m2")->IsTapped()) << "only what the person tapped";

    // The forest first: it pays the hybrid symbol by its green, and the mountain the rest.
    for (const char* label : {"m1", "m2", "f1"})
        Get(label)->Untap();
    ASSERT_TRUE(ash->StartManaQuery(Get("skirmisher"), nullptr, VOR::CManaCost(L"{1}{R/G}")));
    query = ash->GetQuerySlots().GetManaQuery();
    ASSERT_NE(query, nullptr);
    Frames(2);
    EXPECT_TRUE(hooks.TapIntoPayment(*Get("f1")));
    EXPECT_EQ(query->GetRest().GetConvertedTotal(), 1);
    EXPECT_TRUE(hooks.TapIntoPayment(*Get("m2"))) << "the last unit, whichever symbol it is, is the mountain's";
    EXPECT_TRUE(query->IsAnswered());
}

// An activation paid by hand and backed out of: the charm's tap is paid before its mana, a
// mountain is tapped by hand into the payment, and cancel on the tapping instruction drops the
// activation with every land and the charm untapped and nothing on the stack.
TEST_F(SeatBoxes, AnActivationBackedOutOfGivesBackTheSourcesTappedForIt)
{
    ASSERT_TRUE(Board("battlefield ash charm card=WAYFARERS_CHARM\n"
                      "battlefield ash m1    card=MOUNTAIN\n"
                      "battlefield ash m2    card=MOUNTAIN\n"
                      "battlefield ash f1    card=FOREST"));
    ash->SetPaysByHand(true);
    VOR::CAbility* gain = Get("charm")->GetAbilitySet().FindByIndex(0);
    ASSERT_NE(gain, nullptr);
    const int32_t life = ash->GetLifeTotal();
    ASSERT_TRUE(gain->Activate(ash)) << ash->GetLastDecisionRefusal();
    VOR::CQueryMana* query = nullptr;
    for (int32_t frame = 0; frame < 60 && query == nullptr; ++frame) {
        Work();
        query = ash->GetQuerySlots().GetManaQuery();
    }
    ASSERT_NE(query, nullptr) << "the person is asked to pay";
    ASSERT_TRUE(query->IsCancellable()) << "an activation may be backed out of";
    EXPECT_TRUE(Get("charm")->IsTapped()) << "the tap is paid first";
    Frames(2);
    GFX::PersonSeatHooks& hooks = seat->Hooks();
    EXPECT_TRUE(hooks.TapIntoPayment(*Get("m1")));
    EXPECT_TRUE(Get("m1")->IsTapped());
    EXPECT_TRUE(hooks.MessageBoxInput(GFX::Control::MB_CANCEL, hooks.OwnSeat()));
    for (int32_t frame = 0; frame < 60 && (ash->GetQuerySlots().GetManaQuery() || ash->HasDecisions()); ++frame) Work();
    EXPECT_EQ(ash->GetQuerySlots().GetManaQuery(), nullptr);
    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_TRUE(duel->GetStack().IsEmpty());
    for (const char* label : {"m1", "m2", "f1"})
        EXPECT_FALSE(Get(label)->IsTapped()) << label << " is given back";
    EXPECT_FALSE(Get("charm")->IsTapped()) << "the activation is undone";
    EXPECT_EQ(ash->GetLifeTotal(), life);
}

// A creature spell cast for real is on the stack with a table entity of its own; shown to the
// person as the recently played card, the zoom key zooms it in on the table and the reticule
// goes to it.
TEST_F(SeatBoxes, ARecentlyPlayedSpellOnTheStackZoomsInOnTheTable)
{
    ASSERT_TRUE(Board("hand        ash raider card=CINDERFOOT_RAIDER\n"
                      "battlefield ash m1     card=MOUNTAIN\n"
                      "battlefield ash m2     card=MOUNTAIN"));
    VOR::CObject* raider = Get("raider");
    ASSERT_TRUE(raider->Play(ash, false, false, false, nullptr)) << ash->GetLastDecisionRefusal();
    for (int32_t frame = 0; frame < 60 && (raider->GetZone() != VOR::ZONE_STACK || ash->HasDecisions()); ++frame) Work();
    ASSERT_EQ(raider->GetZone(), VOR::ZONE_STACK);
    Frames(30); // past the played cards' guard
    GFX::TableEntity* entity = Table().FindEntityForCard(*raider);
    ASSERT_NE(entity, nullptr) << "the spell on the stack is an entity of the table";
    EXPECT_EQ(entity->card, presentation.FindCard(*raider));
    GFX::PersonSeatHooks& hooks = seat->Hooks();
    const GFX::ControllerSeat own = hooks.OwnSeat();
    presentation.Settings().presentedCard[size_t(own.seat)] = raider;
    host.ReturnFocusToTable(ash);
    Frames(1);
    EXPECT_TRUE(hooks.ZoomInRecentlyPlayed(own));
    EXPECT_EQ(Table().GetReticule(own.seat).Current(), entity);
    EXPECT_EQ(AshViewCode(), GFX::TableView::STATE_TABLE_ZOOM);
}

// The card zoomed under the person's reticule lists the modes chosen for it in the badge box,
// while it stays zoomed; a card without chosen modes shows none. The modal spell is cast for
// real, its second mode chosen, and looked at on the stack.
TEST_F(SeatBoxes, TheZoomedCardsChosenModesAreListedInTheBadgeBox)
{
    ASSERT_TRUE(Board("hand        ash road card=ASHEN_CROSSROADS\n"
                      "battlefield ash m1   card=MOUNTAIN\n"
                      "battlefield ash m2   card=MOUNTAIN"));
    VOR::CObject* road = Get("road");
    ASSERT_TRUE(road->Play(ash, false, false, false, nullptr));
    VOR::CQueryMessageBox* modes = nullptr;
    for (int32_t frame = 0; frame < 60 && modes == nullptr; ++frame) {
        Work();
        modes = OpenBox();
    }
    ASSERT_NE(modes, nullptr) << ash->GetLastDecisionRefusal();
    ASSERT_TRUE(modes->AnswerMask(1u << 1)); // the second mode: no target
    for (int32_t frame = 0; frame < 60 && (duel->GetStack().IsEmpty() || ash->HasDecisions()); ++frame) Work();
    ASSERT_EQ(road->GetZone(), VOR::ZONE_STACK);
    Frames(2);
    host.ReturnFocusToTable(ash);
    GFX::Reticule& reticule = Table().GetReticule(ash->GetSeatIndex() & 3);
    // The spell on the stack is an entity of the table, as a card on the battlefield is.
    ASSERT_NE(Table().FindEntityForCard(*road), nullptr);
    EXPECT_EQ(Table().FindEntityForCard(*road)->kind, GFX::TableEntity::KIND_CARD);
    const auto zoomOn = [&](const char* label, int32_t code) {
        GFX::TableEntity* entity = Table().FindEntityForCard(*Get(label));
        ASSERT_NE(entity, nullptr) << label;
        reticule.MoveTo(entity, 0.0f);
        Table().SetViewCode(*ash, code);
        Frames(1);
    };
    zoomOn("road", GFX::TableView::STATE_TABLE_UNZOOM);
    EXPECT_EQ(hints->Hints().BadgeInfoBox(), nullptr) << "not zoomed: no list";
    zoomOn("road", GFX::TableView::STATE_TABLE_ZOOMED);
    MessageBox* badge = hints->Hints().BadgeInfoBox();
    ASSERT_NE(badge, nullptr);
    EXPECT_NE(badge->Body().find(qv_TextTable_Get(std::wstring_view(L"ASHEN_CROSSROADS_MEND"))), std::wstring::npos);
    EXPECT_EQ(badge->Body().find(qv_TextTable_Get(std::wstring_view(L"ASHEN_CROSSROADS_BURN"))), std::wstring::npos)
        << "only the chosen mode";
    Frames(3);
    EXPECT_EQ(hints->Hints().BadgeInfoBox(), badge) << "the same card keeps its box";
    zoomOn("m1", GFX::TableView::STATE_TABLE_ZOOMED);
    EXPECT_EQ(hints->Hints().BadgeInfoBox(), nullptr) << "a land has no modes";
    zoomOn("road", GFX::TableView::STATE_TABLE_ZOOMED);
    ASSERT_NE(hints->Hints().BadgeInfoBox(), nullptr);
    zoomOn("road", GFX::TableView::STATE_TABLE_UNZOOM);
    EXPECT_EQ(hints->Hints().BadgeInfoBox(), nullptr) << "zoomed out, the list goes";
    // The reticule leaves the test's entity, and forgets it as its previous one.
    zoomOn("m1", GFX::TableView::STATE_TABLE_UNZOOM);
    zoomOn("m2", GFX::TableView::STATE_TABLE_UNZOOM);
}

} // namespace
