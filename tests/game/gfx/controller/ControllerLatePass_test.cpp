// The controller's late pass as a plan from the frame's facts: whether the pointer acts at all,
// and then which of the hover on the hand, the hover on the table, the letting go of the seat's
// focus and the dropping of the zoom record's pointed ability it may run — one row a fact that
// stops or allows a step; a drag's end stops the whole pass; and when the zoom record keeps its
// ability selection.
#include "game/gfx/controller/ControllerLatePass.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using GFX::LatePassFacts;
using GFX::LatePassPlan;

// A frame in which everything is allowed: the pick ran, nothing is dragged, shown or asked.
LatePassFacts Open()
{
    LatePassFacts f;
    f.picked = true;
    f.hasPlayer = true;
    return f;
}

TEST(ControllerLatePass, EachFactStopsWhatItShould)
{
    struct Case {
        const char* name;
        std::function<void(LatePassFacts&)> set;
        bool acts, hand, table, letGo, dropZoom;
    };
    const Case cases[] = {
        {"all open", [](LatePassFacts&) {}, true, true, true, true, true},
        // The pointer does nothing at all.
        {"the pick did not run", [](LatePassFacts& f) { f.picked = false; }, false, false, false, false, false},
        {"the game flow is not running", [](LatePassFacts& f) { f.flowRunning = false; }, false, false, false, false, false},
        {"the end-game battlefield is viewed", [](LatePassFacts& f) { f.endGameViewed = true; }, false, false, false, false, false},
        {"no mouse seat", [](LatePassFacts& f) { f.hasPlayer = false; }, false, false, false, false, false},
        {"a card is dragged", [](LatePassFacts& f) { f.cardDragged = true; }, false, false, false, false, false},
        {"table cards are picked", [](LatePassFacts& f) { f.cardsPicked = true; }, false, false, false, false, false},
        {"a rectangle is drawn", [](LatePassFacts& f) { f.drawingRectangle = true; }, false, false, false, false, false},
        // The player may not use the mouse: the table's hover alone.
        {"a card is presented to the seat", [](LatePassFacts& f) { f.cardPresented = true; }, true, false, true, false, false},
        {"the context menu is open", [](LatePassFacts& f) { f.contextMenuOpen = true; }, true, false, true, false, false},
        {"a combat presentation runs", [](LatePassFacts& f) { f.combatPresented = true; }, true, false, true, false, false},
        // Browsing: the hand's hover alone.
        {"the browser row is shown", [](LatePassFacts& f) { f.browserRowShown = true; }, true, true, false, false, false},
        {"the zone browser is open", [](LatePassFacts& f) { f.zoneBrowserOpen = true; }, true, true, false, false, false},
        // Asked or boxed: a box of the seat's own keeps its focus, not the pointed ability.
        {"a question is asked", [](LatePassFacts& f) { f.querying = true; }, true, false, false, false, false},
        {"a box is open", [](LatePassFacts& f) { f.boxOpen = true; }, true, false, false, false, true},
        {"a pending query", [](LatePassFacts& f) { f.pendingQuery = true; }, true, true, true, false, false},
        // The presentation: the focus stays, the pointed ability still goes.
        {"the presentation is busy", [](LatePassFacts& f) { f.presentationIdle = false; }, true, false, true, false, true},
        {"the hand is half-zoomed", [](LatePassFacts& f) { f.handHalfZoomed = true; }, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatePassFacts facts = Open();
        c.set(facts);
        const LatePassPlan plan = GFX::PlanLatePass(facts);
        EXPECT_EQ(plan.acts, c.acts);
        EXPECT_EQ(plan.hand, c.hand);
        EXPECT_EQ(plan.table, c.table);
        EXPECT_EQ(plan.letGo, c.letGo);
        EXPECT_EQ(plan.dropZoomSelection, c.dropZoom);
        EXPECT_FALSE(plan.endDrag);
        EXPECT_TRUE(plan.polls) << "the mouse's controls are polled whatever the pointer may do";
    }
}

TEST(ControllerLatePass, ADragsEndLetsTheCardGoAndNothingElse)
{
    // Whatever else holds, the frame a hand card's drag is let go does only that.
    for (bool allOpen : {true, false}) {
        LatePassFacts facts = allOpen ? Open() : LatePassFacts{};
        facts.cardDragged = true;
        facts.dragEnded = true;
        const LatePassPlan plan = GFX::PlanLatePass(facts);
        EXPECT_TRUE(plan.endDrag);
        EXPECT_FALSE(plan.polls);
        EXPECT_FALSE(plan.acts || plan.hand || plan.table || plan.letGo || plan.dropZoomSelection);
    }
}

TEST(ControllerLatePass, TheZoomRecordKeepsItsSelectionOnlyWhenItMust)
{
    using GFX::ZoomDropAt;
    using GFX::ZoomSelectionFacts;
    struct Case {
        const char* name;
        std::function<void(ZoomSelectionFacts&)> set;
        bool onNothing, onRowCard, onTableEntity; // kept where the pointer is
    };
    const Case cases[] = {
        {"idle, with a card", [](ZoomSelectionFacts&) {}, false, false, false},
        {"shown, with a card", [](ZoomSelectionFacts& f) { f.recordState = 1; }, false, false, false},
        {"the activation flash", [](ZoomSelectionFacts& f) { f.recordState = 6; }, true, true, true},
        {"the flash without a card", [](ZoomSelectionFacts& f) { f.recordState = 6, f.hasCard = false; }, true, true, true},
        {"chosen from outside, selected", [](ZoomSelectionFacts& f) { f.recordState = 5, f.abilitySelected = true; }, true, true, false},
        {"chosen from outside, nothing selected", [](ZoomSelectionFacts& f) { f.recordState = 5; }, true, false, false},
        {"chosen from outside, no card", [](ZoomSelectionFacts& f) { f.recordState = 5, f.hasCard = false, f.abilitySelected = true; }, false, true, false},
        {"the card's model in focus state 3", [](ZoomSelectionFacts& f) { f.cardFocusState3 = true; }, true, false, false},
        {"the hand row waiting", [](ZoomSelectionFacts& f) { f.handWaiting = true; }, true, false, false},
        {"a payment or plane placement", [](ZoomSelectionFacts& f) { f.placementHeld = true; }, false, true, false},
    };
    for (const Case& c : cases) {
        ZoomSelectionFacts facts;
        facts.hasCard = true;
        c.set(facts);
        EXPECT_EQ(GFX::KeepsZoomSelection(facts, ZoomDropAt::NOTHING), c.onNothing) << c.name;
        EXPECT_EQ(GFX::KeepsZoomSelection(facts, ZoomDropAt::ROW_CARD), c.onRowCard) << c.name;
        EXPECT_EQ(GFX::KeepsZoomSelection(facts, ZoomDropAt::TABLE_ENTITY), c.onTableEntity) << c.name;
    }
}

} // namespace
