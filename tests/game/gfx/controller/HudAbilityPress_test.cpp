// The zoom-card panel's ability buttons pressed for a person's seat over a presented duel: the
// controller's HUD action runs the seat's zoom record on the card the board zoomed, and the rules
// take the activation (the ability's target question, then the stack). The seat's record is the
// duel HUD's, reached through the seat's HUD hooks as the window wires it.
#include "tests/game/gfx/controller/DrawnSeatZoomHud.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/hud/BoardHudFrame.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/ZoomRecord.h"
#include "game/gfx/settings/GfxSettings.h"

#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetQuery.h"

#include "engine/data/ConfigFile.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class HudAbilityPress : public gfx_test::DrawnSeatZoomHudFixture {
protected:
    void SetUp() override
    {
        StartSeatedDuel("battlefield ash   shaman card=SPARKWRIGHT_SHAMAN ready\n"
                        "battlefield ash   m1     card=MOUNTAIN\n"
                        "hand        ash   volley card=EMBERLASH_VOLLEY\n"
                        "battlefield brine brute  card=RIDGE_BRUTE");
        if (HasFatalFailure()) return;
        MakeSeatZoomHud(hudHooks);
        if (HasFatalFailure()) return;
        // The seat's first frame takes it to its hand.
        Frame();
        ASSERT_EQ(Table().GetSeatFocus(seat()).area, GFX::AREA_HAND);
    }
};

// Either number of the first ability's button (62, or its twin 72) activates the shaman's tap
// ability: the target question opens for ash and, the brute chosen, the ability is on the stack.
// While the record flashes the buttons refuse; the zoomed card went back to the table and the seat
// to its hand.
TEST_F(HudAbilityPress, TheZoomedCardsAbilityButtonPutsTheAbilityOnTheStack)
{
    for (int32_t id : {62, 72}) {
        SCOPED_TRACE(id);
        VOR::CObject* shaman = Get("shaman");
        shaman->ClearSummoningSickness();
        shaman->Untap();
        ZoomOnTable(shaman);
        Frame();
        ASSERT_EQ(Table().GetSeatFocus(seat()).area, GFX::AREA_TABLE);
        GFX::ZoomRecord* record = hud->Record();
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->Card(), shaman);
        // Another ability selected first: the button selects its own.
        record->SelectAbility(-1, true);
        ASSERT_EQ(record->ActivatableIndex(), -1);
        now += 1.0f;

        EXPECT_TRUE(person->Controller().HandleControl(Controlled(), id));
        EXPECT_EQ(record->ActivatableIndex(), 0);
        EXPECT_EQ(record->GetState(), GFX::ZoomRecord::STATE_FLASH);
        EXPECT_EQ(person->Hooks().ZoomRecordState(Controlled()), GFX::ZoomRecord::STATE_FLASH);
        EXPECT_FALSE(person->Controller().HandleControl(Controlled(), id)) << "refused while it flashes";
        EXPECT_NE(Table().GetSeatView(seat()).code, GFX::TableView::STATE_TABLE_ZOOMED) << "the card put back";
        EXPECT_EQ(Table().GetSeatFocus(seat()).area, GFX::AREA_HAND);

        for (int i = 0; i < 10 && person->Hooks().OpenTargetQuery() == nullptr; ++i) Work();
        VOR::CQueryTarget* query = person->Hooks().OpenTargetQuery();
        ASSERT_NE(query, nullptr) << "the tap ability's target question";
        AnswerTargets(ash, {{Get("brute"), nullptr}});
        for (int i = 0; i < 10 && (duel->GetStack().IsEmpty() || ash->HasDecisions()); ++i) Work();
        ASSERT_FALSE(ash->HasDecisions()) << ash->GetLastDecisionRefusal();
        ASSERT_EQ(duel->GetStack().GetSize(), 1u);
        const VOR::CStackEntry* entry = duel->GetStack().GetTop();
        EXPECT_TRUE(entry->IsAbility());
        ASSERT_NE(entry->GetDataChest(), nullptr);
        EXPECT_EQ(entry->GetDataChest()->GetCardPtr(-1011), shaman);
        EXPECT_TRUE(shaman->IsTapped()) << "the tap is its cost";
        // Resolved: the brute takes its damage, the stack empties for the next round.
        EXPECT_TRUE(Settle());
        EXPECT_TRUE(duel->GetStack().IsEmpty());
        for (int i = 0; i < 40; ++i) Frame();
    }
}

// The panel's buttons that find nothing to do: no card zoomed, the record has no card and the
// press changes nothing; a sick shaman's ability is refused by the rules (no question, no stack),
// and its text has nothing to scroll.
TEST_F(HudAbilityPress, APressWithNothingToActivateChangesNothing)
{
    Frame();
    ASSERT_NE(hud->Record(), nullptr);
    EXPECT_EQ(hud->Record()->Card(), nullptr);
    EXPECT_TRUE(person->Controller().HandleControl(Controlled(), 62));
    EXPECT_TRUE(person->Controller().HandleControl(Controlled(), 61));
    EXPECT_FALSE(ash->HasOpenQuery());
    EXPECT_TRUE(duel->GetStack().IsEmpty());

    VOR::CObject* shaman = Get("shaman");
    shaman->MarkSummoningSick();
    ZoomOnTable(shaman);
    Frame();
    ASSERT_EQ(hud->Record()->Card(), shaman);
    now += 1.0f;
    EXPECT_TRUE(person->Controller().HandleControl(Controlled(), 62));
    // The text arrows on a card without a face to scroll.
    EXPECT_TRUE(person->Controller().HandleControl(Controlled(), 42));
    EXPECT_TRUE(person->Controller().HandleControl(Controlled(), 43));
    for (int i = 0; i < 5; ++i) Work();
    EXPECT_EQ(person->Hooks().OpenTargetQuery(), nullptr);
    EXPECT_TRUE(duel->GetStack().IsEmpty());
    EXPECT_FALSE(shaman->IsTapped());
}

// Up and down on the zoomed table card step through its abilities on the seat's zoom record:
// down from no selection takes the shaman's one ability, up from it ends the selection; left and
// right do not move the reticule off the zoomed card.
TEST_F(HudAbilityPress, UpAndDownOnTheZoomedTableCardStepItsAbilities)
{
    namespace Control = GFX::Control;
    VOR::CObject* shaman = Get("shaman");
    shaman->ClearSummoningSickness();
    shaman->Untap();
    ZoomOnTable(shaman);
    Frame();
    GFX::ZoomRecord* record = hud->Record();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->Card(), shaman);
    record->SelectAbility(-1, true);
    now += 1.0f;
    GFX::PlayerController& controller = person->Controller();
    EXPECT_TRUE(controller.OnControl(Controlled(), Control::GAME_KBD_DOWN, 1.0f));
    EXPECT_EQ(record->AbilityIndex(), 0);
    now += 1.0f;
    EXPECT_TRUE(controller.OnControl(Controlled(), Control::GAME_KBD_UP, 1.0f));
    EXPECT_EQ(record->AbilityIndex(), -1);
    EXPECT_EQ(Table().GetSeatView(seat()).code, GFX::TableView::STATE_TABLE_ZOOMED);

    // Left and right leave the reticule on the zoomed card: no move waits, none is made.
    GFX::TableEntity* on = Table().GetReticule(seat()).Current();
    ASSERT_NE(on, nullptr);
    Table().GetReticule(seat()).MoveTo(on, person->Hooks().Now()); // its last move on the seat's clock
    for (int32_t control : {Control::GAME_KBD_LEFT, Control::GAME_KBD_RIGHT, Control::GAME_LEFT}) {
        for (int i = 0; i < 15; ++i) Frame();
        controller.OnControl(Controlled(), control, 1.0f);
        EXPECT_EQ(Table().GetReticule(seat()).Pending(), nullptr) << control;
    }
    for (int i = 0; i < 15; ++i) Frame();
    EXPECT_EQ(Table().GetReticule(seat()).Current(), on);
    EXPECT_EQ(Table().GetSeatView(seat()).code, GFX::TableView::STATE_TABLE_ZOOMED);
}

// The last-played display opened (L) on the shaman, the newest card played, then stepped (right)
// to the shaman's tap ability played after it: the seat's zoom record holds the shaman with that
// ability shown, and shown only — Enter activates nothing. Down picks the ability the seat may
// activate; Enter then activates it: its target question opens. The target is then chosen from
// the zone browser's row.
TEST_F(HudAbilityPress, TheLastPlayedAbilityIsShownOnTheRecordAndDownPicksItToPlay)
{
    namespace Control = GFX::Control;
    VOR::CObject* shaman = Get("shaman");
    shaman->ClearSummoningSickness();
    shaman->Untap();
    const VOR::CAbilityList* abilities = shaman->GetCharacteristics().GetAbilities();
    ASSERT_TRUE(abilities != nullptr && !abilities->empty());
    settings.playedCards.Record(shaman, nullptr, false);
    settings.playedCards.Record(shaman, shaman->FindAbility(abilities->front().ability), false);
    GFX::PlayerController& controller = person->Controller();
    auto frames = [this](int n) {
        for (int i = 0; i < n; ++i) Frame();
    };
    frames(30); // past the display's guard
    ASSERT_TRUE(controller.OnControl(Controlled(), Control::GAME_LAST_PLAYED_CARD, 0.0f));
    frames(30);
    ASSERT_EQ(person->Hooks().LastPlayedCard(), shaman);
    EXPECT_EQ(person->Hooks().ShownPlayedEntry().ability, nullptr);
    ASSERT_TRUE(controller.OnControl(Controlled(), Control::GAME_KBD_RIGHT, 1.0f));
    ASSERT_NE(person->Hooks().ShownPlayedEntry().ability, nullptr);
    frames(30);
    GFX::ZoomRecord* record = hud->Record();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Card(), shaman);
    EXPECT_EQ(record->AbilityIndex(), 0);
    EXPECT_EQ(record->GetState(), GFX::ZoomRecord::STATE_LOCKED);

    EXPECT_FALSE(controller.OnControl(Controlled(), Control::FLOW_PLAY, 0.0f));
    frames(3);
    EXPECT_EQ(person->Hooks().OpenTargetQuery(), nullptr);
    EXPECT_TRUE(controller.OnControl(Controlled(), Control::GAME_KBD_DOWN, 1.0f));
    EXPECT_EQ(record->AbilityIndex(), 0);
    EXPECT_NE(record->GetState(), GFX::ZoomRecord::STATE_LOCKED);
    EXPECT_TRUE(controller.OnControl(Controlled(), Control::FLOW_PLAY, 0.0f));
    frames(3);
    VOR::CQueryTarget* query = person->Hooks().OpenTargetQuery();
    ASSERT_NE(query, nullptr) << "the tap ability asks for its target";
    EXPECT_EQ(person->Hooks().LastPlayedCard(), nullptr) << "the display went with the activation";

    // The target taken from the zone browser's row: it shows the brute, Enter chooses it, the
    // question has its one choice and the seat goes back to its hand.
    VOR::CObject* brute = Get("brute");
    GFX::CardRow& row = Table().GetBrowserRow(seat());
    ASSERT_TRUE(row.Begin(ash, std::vector<VOR::CObject*>{brute}));
    row.state = GFX::CardRow::STATE_BROWSER;
    row.selected = 0;
    ASSERT_TRUE(GFX::FocusZoneBrowser(Table(), *ash, false));
    ASSERT_EQ(Table().GetSeatFocus(seat()).area, GFX::AREA_BROWSER);
    EXPECT_TRUE(controller.OnControl(Controlled(), Control::FLOW_PLAY, 0.0f));
    EXPECT_TRUE(query->IsFinished() || query->IsAnswered());
    EXPECT_EQ(Table().GetSeatFocus(seat()).area, GFX::AREA_HAND);
    for (int i = 0; i < 10 && (duel->GetStack().IsEmpty() || ash->HasDecisions()); ++i) Work();
    ASSERT_EQ(duel->GetStack().GetSize(), 1u);
    EXPECT_TRUE(Settle());
    EXPECT_EQ(brute->GetDamage(), 1) << "the shaman's damage went to the brute chosen in the browser";
}

// The reticule moved on from the card the table's focus came to (the shaman) onto the brute, which
// the seat then zooms: the zoomed card is the brute — the record, the more-info card and the text
// scroll all follow it — and its zoom-out puts it back with the seat on the table.
TEST_F(HudAbilityPress, TheCardZoomedOnTheTableIsTheOneUnderTheReticule)
{
    VOR::CObject* shaman = Get("shaman");
    VOR::CObject* brute = Get("brute");
    GFX::FocusTable(Table(), *ash);
    Table().GetSeatFocus(seat()).card = presentation.FindCard(*shaman);
    Table().GetReticule(seat()).MoveTo(Table().FindEntityForCard(*brute), now - 1.0f);
    Table().SetViewCode(*ash, GFX::TableView::STATE_TABLE_HIGHLIGHTED);
    for (int i = 0; i < 20; ++i) Frame();
    ASSERT_EQ(Table().GetReticule(seat()).Current(), Table().FindEntityForCard(*brute));
    ASSERT_TRUE(person->Hooks().Zoom()->AttemptToZoomInTableCard(*ash));
    for (int i = 0; i < 20 && Table().GetSeatView(seat()).code != GFX::TableView::STATE_TABLE_ZOOMED; ++i) Frame();
    ASSERT_EQ(Table().GetSeatView(seat()).code, GFX::TableView::STATE_TABLE_ZOOMED);
    GFX::CCard* zoomed = person->Hooks().ZoomedCard();
    ASSERT_NE(zoomed, nullptr);
    EXPECT_EQ(&zoomed->Object(), brute);
    ASSERT_NE(hud->Record(), nullptr);
    EXPECT_EQ(hud->Record()->Card(), brute);
    EXPECT_EQ(person->Controller().MoreInfoCard(Controlled(), GFX::PlayerController::HUD_MORE_INFO_TABLE), brute);
    ASSERT_TRUE(person->Hooks().Zoom()->AttemptToZoomOutTableCard(*ash));
    for (int i = 0; i < 20 && Table().GetSeatView(seat()).code != GFX::TableView::STATE_TABLE_HIGHLIGHTED; ++i) Frame();
    EXPECT_EQ(Table().GetSeatView(seat()).code, GFX::TableView::STATE_TABLE_HIGHLIGHTED);
    EXPECT_EQ(person->Hooks().ZoomedCard(), nullptr);
    EXPECT_FALSE(zoomed->placements[GFX::CCard::ZOOM_PLACEMENT].set);
}

// Free look on the zoomed shaman, with the mountain attached to it: down and left find nothing
// below the card; up steps the zoom onto the attached mountain (the record, the seat's focused
// card and the zoom placement go with it) and the card snaps back; a step within 0.6 s of the
// last is refused; down steps back. Zoomed out from the mountain, the mountain is home and held by
// nobody. Free look up in the hand scrolls (here: nothing to scroll) and leaves the hand alone.
TEST_F(HudAbilityPress, FreeLookStepsTheZoomThroughTheCardsStackOfAttachedCards)
{
    namespace Control = GFX::Control;
    VOR::CObject* shaman = Get("shaman");
    VOR::CObject* mountain = Get("m1");
    GFX::PlayerController& controller = person->Controller();
    ASSERT_FALSE(controller.OnControl(Controlled(), Control::GAME_KBD_FREE_LOOK_UP, 1.0f));
    EXPECT_EQ(Table().GetSeatFocus(seat()).area, GFX::AREA_HAND) << "free look is not the hard up";

    mountain->AttachTo(shaman);
    for (int i = 0; i < 5; ++i) Frame();
    GFX::TableEntity* entity = Table().FindEntityForCard(*shaman);
    ASSERT_NE(entity, nullptr);
    ASSERT_EQ(entity->cards.size(), 1u) << "the mountain is attached to the shaman";
    GFX::CCard* shamanCard = presentation.FindCard(*shaman);
    GFX::CCard* mountainCard = presentation.FindCard(*mountain);
    ZoomOnTable(shaman);
    shamanCard->placements[GFX::CCard::ZOOM_PLACEMENT] = GFX::CardPlacement{0, true, seat(), nullptr};
    for (int i = 0; i < 20; ++i) Frame();
    ASSERT_EQ(hud->Record()->Card(), shaman);
    auto settle = [&] {
        for (int i = 0; i < 30 && Table().GetSeatView(seat()).code != GFX::TableView::STATE_TABLE_ZOOMED; ++i) Frame();
        EXPECT_EQ(Table().GetSeatView(seat()).code, GFX::TableView::STATE_TABLE_ZOOMED);
    };

    EXPECT_FALSE(controller.OnControl(Controlled(), Control::GAME_KBD_FREE_LOOK_DOWN, 1.0f)) << "nothing below the card";
    EXPECT_FALSE(controller.OnControl(Controlled(), Control::GAME_KBD_FREE_LOOK_LEFT, 1.0f));
    EXPECT_TRUE(controller.OnControl(Controlled(), Control::GAME_KBD_FREE_LOOK_UP, 1.0f));
    EXPECT_EQ(Table().GetSeatFocus(seat()).card, mountainCard);
    EXPECT_TRUE(mountainCard->placements[GFX::CCard::ZOOM_PLACEMENT].set);
    EXPECT_FALSE(shamanCard->placements[GFX::CCard::ZOOM_PLACEMENT].set) << "the card snapped back";
    EXPECT_FALSE(controller.OnControl(Controlled(), Control::GAME_KBD_FREE_LOOK_DOWN, 1.0f)) << "within 0.6 s";
    settle();
    EXPECT_EQ(hud->Record()->Card(), mountain);
    EXPECT_EQ(Table().GetReticule(seat()).Current(), entity) << "the reticule stays on the stack";
    EXPECT_FALSE(controller.OnControl(Controlled(), Control::GAME_FREE_LOOK_RIGHT, 1.0f)) << "the stack's top";

    for (int i = 0; i < 20; ++i) Frame(); // past the guard
    EXPECT_TRUE(controller.OnControl(Controlled(), Control::GAME_FREE_LOOK_DOWN, 0.9f));
    settle();
    EXPECT_EQ(hud->Record()->Card(), shaman);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(controller.OnControl(Controlled(), Control::GAME_KBD_FREE_LOOK_RIGHT, 1.0f));
    settle();
    ASSERT_TRUE(person->Hooks().Zoom()->AttemptToZoomOutTableCard(*ash));
    for (int i = 0; i < 30 && Table().GetSeatView(seat()).code != GFX::TableView::STATE_TABLE_HIGHLIGHTED; ++i) Frame();
    EXPECT_EQ(Table().GetSeatView(seat()).code, GFX::TableView::STATE_TABLE_HIGHLIGHTED);
    EXPECT_FALSE(GFX::ZoomRequests::IsHeldUp(*mountainCard)) << "the attached card is home";
    EXPECT_FALSE(GFX::ZoomRequests::IsHeldUp(*shamanCard));
}

// The reticule's look follows the seat's attention: on the table it marks its entity (normal
// select) once no move waits; in the hand, on a recently played card or nowhere it has none; a
// computer's seat never shows one.
TEST_F(HudAbilityPress, TheReticulesLookFollowsTheSeatsAttention)
{
    GFX::Reticule& reticule = Table().GetReticule(seat());
    GFX::FocusTable(Table(), *ash);
    reticule.MoveTo(Table().FindEntityForCard(*Get("brute")), person->Hooks().Now()); // on the seat's clock
    Frame();
    EXPECT_EQ(reticule.ColourState(), GFX::Reticule::COLOUR_NORMAL_SELECT);
    reticule.SetPending(Table().FindEntityForCard(*Get("shaman")));
    reticule.SetColourState(GFX::Reticule::COLOUR_OFF);
    Frame();
    EXPECT_EQ(reticule.ColourState(), GFX::Reticule::COLOUR_OFF) << "not while its move waits";
    for (int i = 0; i < 15; ++i) Frame();
    EXPECT_EQ(reticule.Current(), Table().FindEntityForCard(*Get("shaman")));
    EXPECT_EQ(reticule.ColourState(), GFX::Reticule::COLOUR_NORMAL_SELECT);
    person->Controller().SetFocusMode(seat(), GFX::AREA_CRP, -1);
    Frame();
    EXPECT_EQ(reticule.ColourState(), GFX::Reticule::COLOUR_OFF) << "a recently played card";
    GFX::FocusHand(Table(), *ash);
    Frame();
    EXPECT_EQ(reticule.ColourState(), GFX::Reticule::COLOUR_OFF) << "the hand";

    VOR::CPlayer* brine = Get("brute")->GetController();
    brine->SetKind(VOR::PLAYER_KIND_COMPUTER);
    GFX::Reticule& theirs = Table().GetReticule(brine->GetSeatIndex() & 3);
    theirs.MoveTo(Table().FindEntityForCard(*Get("brute")), now);
    theirs.SetColourState(GFX::Reticule::COLOUR_NORMAL_SELECT);
    Frame();
    EXPECT_EQ(theirs.ColourState(), GFX::Reticule::COLOUR_OFF);
}

} // namespace
