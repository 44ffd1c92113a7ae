// The controller's late pass as a plan from the frame's facts: whether the pointer acts at all,
// and then which of the hover on the hand, the hover on the table and the letting go of the
// seat's focus it may run — one row a fact that stops or allows a step.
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
        bool acts, hand, table, letGo;
    };
    const Case cases[] = {
        {"all open", [](LatePassFacts&) {}, true, true, true, true},
        // The pointer does nothing at all.
        {"the pick did not run", [](LatePassFacts& f) { f.picked = false; }, false, false, false, false},
        {"the game flow is not running", [](LatePassFacts& f) { f.flowRunning = false; }, false, false, false, false},
        {"the end-game battlefield is viewed", [](LatePassFacts& f) { f.endGameViewed = true; }, false, false, false, false},
        {"no mouse seat", [](LatePassFacts& f) { f.hasPlayer = false; }, false, false, false, false},
        {"a card is dragged", [](LatePassFacts& f) { f.cardDragged = true; }, false, false, false, false},
        {"table cards are picked", [](LatePassFacts& f) { f.cardsPicked = true; }, false, false, false, false},
        {"a rectangle is drawn", [](LatePassFacts& f) { f.drawingRectangle = true; }, false, false, false, false},
        // The player may not use the mouse: the table's hover alone.
        {"a card is presented to the seat", [](LatePassFacts& f) { f.cardPresented = true; }, true, false, true, false},
        {"the context menu is open", [](LatePassFacts& f) { f.contextMenuOpen = true; }, true, false, true, false},
        {"a combat presentation runs", [](LatePassFacts& f) { f.combatPresented = true; }, true, false, true, false},
        // Browsing: the hand's hover alone.
        {"the browser row is shown", [](LatePassFacts& f) { f.browserRowShown = true; }, true, true, false, false},
        {"the zone browser is open", [](LatePassFacts& f) { f.zoneBrowserOpen = true; }, true, true, false, false},
        // Asked or boxed.
        {"a question is asked", [](LatePassFacts& f) { f.querying = true; }, true, false, false, false},
        {"a box is open", [](LatePassFacts& f) { f.boxOpen = true; }, true, false, false, false},
        {"a pending query", [](LatePassFacts& f) { f.pendingQuery = true; }, true, true, true, false},
        // The presentation.
        {"the presentation is busy", [](LatePassFacts& f) { f.presentationIdle = false; }, true, false, true, false},
        {"the hand is half-zoomed", [](LatePassFacts& f) { f.handHalfZoomed = true; }, true, true, true, false},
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
    }
}

} // namespace
