// The mouse pointer: the fan-slot search as a table (n = 1..6, expanded or not, no selection, a
// boundary, outside the bounds) and its cache per row; the pick order over scripted sources (hot
// spot, marker, row card, table entity, die; the first found wins, the previous values kept);
// the right button freezing the hover; the button edges; the tooltip raised once per rest.
#include "game/gfx/controller/MousePointer.h"

#include "game/gfx/board/TableEntity.h"
#include "game/gfx/settings/Hotspots.h"

#include <gtest/gtest.h>

namespace {

using GFX::FanGeometry;
using GFX::FanSlot;

// A row from x 100 to 500 at y 500, its outer ends 60 and 540: span 400, margin 40, S 1.
FanGeometry Row(float shift = 0.0f)
{
    FanGeometry fan;
    fan.leftX = 100.0f + shift;
    fan.rightX = 500.0f + shift;
    fan.outerLeftX = 60.0f + shift;
    fan.outerRightX = 540.0f + shift;
    fan.leftY = fan.rightY = fan.outerLeftY = fan.outerRightY = 500.0f;
    fan.scale = 1.0f;
    return fan;
}

TEST(MousePointer, FanSlots)
{
    struct Case {
        const char* name;
        int32_t n, selected;
        bool expanded;
        float x, y;
        int32_t slot;
    };
    const Case cases[] = {
        {"no cards", 0, 0, false, 300, 500, -1},
        {"one card", 1, 0, false, 300, 500, 0},
        // n = 2: k 1, the selected 240 wide, the other 80.
        {"two, on the selected", 2, 0, false, 300, 500, 0},
        {"two, on the other", 2, 0, false, 400, 500, 1},
        // n = 3: k 0.25, the selected 218.3, the others (400 - 218.3) / 2.
        {"three, second", 3, 0, false, 400, 500, 1},
        // n = 4: k 0.25, the selected 185, the others / 4.
        {"four, before the selected", 4, 1, false, 150, 500, 0},
        {"four, after the selected", 4, 1, false, 350, 500, 2},
        // n = 5: k 0.1, the selected 80 + 94 wide, the others 56.5.
        {"five, first", 5, 2, false, 100, 500, 0},
        {"five, second", 5, 2, false, 200, 500, 1},
        {"five, selected", 5, 2, false, 300, 500, 2},
        {"five, last", 5, 2, false, 500, 500, 4},
        {"five expanded: the neighbour widens", 5, 2, true, 100, 500, 1},
        {"five expanded, no selection: slot 0 takes the neighbour width", 5, -1, true, 150, 500, 0},
        {"five expanded, no selection: past the slots gives the last", 5, -1, true, 520, 500, 4},
        {"five, on a boundary: the last slot", 5, 2, false, 213, 500, 4},
        // n = 6: k 0, the selected 166.7, the others (400 - 166.7) / 6.
        {"six, fourth", 6, 5, false, 250, 500, 3},
        {"six, selected last", 6, 5, false, 400, 500, 5},
        {"left of the outer end", 5, 2, false, 50, 500, -1},
        {"below the row's height", 5, 2, false, 300, 626, -1},
        {"within the height", 5, 2, false, 300, 624, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FanSlot(Row(), c.selected, c.n, c.expanded, c.x, c.y), c.slot) << c.name;
}

TEST(MousePointer, TheFanSlotCacheBelongsToItsRow)
{
    GFX::FanSlotCache first, second;
    EXPECT_EQ(FanSlot(Row(), 2, 5, false, 100, 500, &first), 0);
    // Another row under the same cursor, placed so that the cursor is on its selected card.
    EXPECT_EQ(FanSlot(Row(-200.0f), 2, 5, false, 100, 500, &second), 2);
    // Each cache answers for its own row on an unchanged cursor.
    EXPECT_EQ(FanSlot(Row(), 2, 5, false, 100, 500, &first), 0);
    EXPECT_EQ(FanSlot(Row(-200.0f), 2, 5, false, 100, 500, &second), 2);
    // A cached slot beyond a shorter row's count is not used.
    EXPECT_EQ(FanSlot(Row(), 0, 1, false, 100, 500, &second), 0);
}

// Sources that report what the case says lies under every point.
struct Sources : GFX::IPickSources {
    const GFX::Hotspot* hotspot = nullptr;
    GFX::PickedMarker marker;
    VOR::CObject* card = nullptr;
    GFX::TableEntity* entity = nullptr;
    bool die = false, tooltipShown = false;
    int32_t dieChanges = 0, raised = 0;
    bool lastTextMode = false;
    const GFX::Hotspot* HotspotAt(float, float) override { return hotspot; }
    GFX::PickedMarker MarkerAt(float, float) override { return marker; }
    VOR::CObject* RowCardAt(float, float) override { return card; }
    GFX::TableEntity* TableEntityAt(float, float) override { return entity; }
    bool DieAt(float, float) override { return die; }
    void SetDieHighlight(bool) override { ++dieChanges; }
    bool TooltipShown() const override { return tooltipShown; }
    void RaiseTooltip(bool textMode) override
    {
        ++raised;
        lastTextMode = textMode;
    }
};

TEST(MousePointer, ThePickOrderAndThePreviousValues)
{
    GFX::Hotspot spot;
    GFX::TableEntity entity;
    int cardStandIn = 0;
    VOR::CObject* card = reinterpret_cast<VOR::CObject*>(&cardStandIn); // compared, never read
    const GFX::PickedMarker marker{reinterpret_cast<const GFX::CCard*>(&cardStandIn), 1};
    struct Case {
        const char* name;
        bool hotspot, marker, card, entity, die;
        char wins; // h, m, c, e, d or '-' for nothing
    };
    const Case cases[] = {
        {"everything: the hot spot", true, true, true, true, true, 'h'},
        {"a marker before a row card", false, true, true, true, true, 'm'},
        {"a row card before the table", false, false, true, true, true, 'c'},
        {"a table entity before the die", false, false, false, true, true, 'e'},
        {"the die", false, false, false, false, true, 'd'},
        {"nothing", false, false, false, false, false, '-'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sources sources;
        sources.hotspot = c.hotspot ? &spot : nullptr;
        sources.marker = c.marker ? marker : GFX::PickedMarker{};
        sources.card = c.card ? card : nullptr;
        sources.entity = c.entity ? &entity : nullptr;
        sources.die = c.die;
        GFX::MousePointer pointer;
        pointer.hasPlayer = true;
        // Start over the table entity, then move onto the case's point.
        Sources table;
        table.entity = &entity;
        ASSERT_TRUE(pointer.Update({10, 10, 0}, 1.0f, false, table));
        ASSERT_TRUE(pointer.Update({20, 20, 0}, 1.1f, false, sources));
        EXPECT_EQ(pointer.hoveredHotspot != nullptr, c.wins == 'h');
        EXPECT_EQ(bool(pointer.hoveredMarker), c.wins == 'm');
        EXPECT_EQ(pointer.hoveredCard != nullptr, c.wins == 'c');
        EXPECT_EQ(pointer.hoveredEntity != nullptr, c.wins == 'e');
        EXPECT_EQ(pointer.dieHighlighted, c.wins == 'd');
        EXPECT_EQ(pointer.previousEntity, &entity) << "the entity before is kept";
    }
}

// A message box's plain surface (background, title, body) over the table keeps the entity under
// it at hand (a payment's click takes the source there); a box's button, another hot spot, a row
// card in front or no spot at all leave none.
TEST(MousePointer, TheEntityUnderABoxsPlainSurfaceIsKept)
{
    GFX::TableEntity entity;
    int cardStandIn = 0;
    VOR::CObject* card = reinterpret_cast<VOR::CObject*>(&cardStandIn); // compared, never read
    struct Case {
        const char* name;
        int32_t id, kind; // the spot's (kind -1: no spot)
        bool rowCard;
        bool kept;
    };
    const Case cases[] = {
        {"a box's background", 2, 2, false, true},
        {"a box's title", 4, 3, false, true},
        {"a box's body", 5, 3, false, true},
        {"a box button's plate", 12, 5, false, false},
        {"a box button's label", 13, 5, false, false},
        {"a choice's label", 16, 3, false, false},
        {"a HUD item", 39, 9, false, false},
        {"a body with a hand card in front of the table", 5, 3, true, false},
        {"no spot: the entity is hovered itself", -1, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GFX::Hotspot spot;
        spot.id = c.id, spot.kind = c.kind;
        Sources sources;
        sources.hotspot = c.kind >= 0 ? &spot : nullptr;
        sources.card = c.rowCard ? card : nullptr;
        sources.entity = &entity;
        GFX::MousePointer pointer;
        pointer.hasPlayer = true;
        ASSERT_TRUE(pointer.Update({20, 20, 0}, 1.0f, false, sources));
        EXPECT_EQ(pointer.entityUnderBox, c.kept ? &entity : nullptr);
        // Moved off the box onto bare table: nothing is kept under a box any more.
        Sources bare;
        ASSERT_TRUE(pointer.Update({30, 30, 0}, 1.1f, false, bare));
        EXPECT_EQ(pointer.entityUnderBox, nullptr);
        // An entity the table drops is forgotten there too.
        ASSERT_TRUE(pointer.Update({20, 20, 0}, 1.2f, false, sources));
        pointer.ForgetEntity(&entity);
        EXPECT_EQ(pointer.entityUnderBox, nullptr);
    }
}

TEST(MousePointer, TheRightButtonFreezesTheHoverAndTheEdgesRecordThePress)
{
    GFX::TableEntity first, second;
    Sources sources;
    sources.entity = &first;
    GFX::MousePointer pointer;
    EXPECT_FALSE(pointer.Update({5, 5, 0}, 0.5f, false, sources)) << "no seat owns the mouse";
    pointer.hasPlayer = true;
    pointer.Update({10, 10, 0}, 1.0f, false, sources);
    EXPECT_EQ(pointer.hoveredEntity, &first);
    pointer.SetRightHeld(true, 1.0f);
    EXPECT_FLOAT_EQ(pointer.rightPressTime, 1.0f);
    EXPECT_FLOAT_EQ(pointer.rightPressPosition[0], 10.0f);
    sources.entity = &second;
    pointer.Update({30, 30, 0}, 1.2f, false, sources);
    EXPECT_EQ(pointer.hoveredEntity, &first) << "frozen while the right button is held";
    pointer.SetRightHeld(false, 1.3f);
    EXPECT_TRUE(pointer.RightClicked());
    EXPECT_FLOAT_EQ(pointer.rightPressTime, 0.0f);
    pointer.Update({30, 30, 0}, 1.4f, false, sources);
    EXPECT_EQ(pointer.hoveredEntity, &second);
    EXPECT_FALSE(pointer.Update({40, 40, 0}, 1.5f, true, sources)) << "blocked: paused";
    EXPECT_EQ(pointer.hoveredEntity, &second);

    pointer.dragMode = 2;
    pointer.pressedEntity = &first;
    pointer.SetLeftHeld(true, 2.0f);
    EXPECT_FLOAT_EQ(pointer.leftPressTime, 2.0f);
    pointer.SetLeftHeld(true, 2.1f);
    EXPECT_TRUE(pointer.leftHeldBefore);
    EXPECT_FALSE(pointer.LeftClicked());
    pointer.SetLeftHeld(false, 2.2f);
    EXPECT_TRUE(pointer.LeftClicked());
    EXPECT_EQ(pointer.previousDragMode, 2);
    EXPECT_EQ(pointer.dragMode, -1);
    EXPECT_EQ(pointer.pressedEntity, nullptr);
    pointer.SetLeftHeld(false, 2.3f);
    EXPECT_FALSE(pointer.LeftClicked());
}

TEST(MousePointer, ARestOfMoreThanTwoSecondsRaisesTheTooltipOnce)
{
    GFX::TableEntity entity, other;
    Sources sources;
    sources.entity = &entity;
    GFX::MousePointer pointer;
    pointer.hasPlayer = true;
    float now = 10.0f;
    pointer.Update({100, 100, 0}, now, false, sources);
    for (int frame = 0; frame < 55; ++frame) // 1.8 s: not yet
        pointer.Update({100, 100, 0}, now += 1.0f / 30.0f, false, sources);
    EXPECT_EQ(sources.raised, 0);
    for (int frame = 0; frame < 90; ++frame)
        pointer.Update({100, 100, 0}, now += 1.0f / 30.0f, false, sources);
    EXPECT_EQ(sources.raised, 1) << "once for the rest";
    EXPECT_FALSE(sources.lastTextMode);
    // Another entity slides under the resting cursor: not tracked.
    sources.entity = &other;
    for (int frame = 0; frame < 90; ++frame)
        pointer.Update({100, 100, 0}, now += 1.0f / 30.0f, false, sources);
    EXPECT_EQ(sources.raised, 1);
    // A move starts a new rest.
    for (int frame = 0; frame < 90; ++frame)
        pointer.Update({120, 100, 0}, now += 1.0f / 30.0f, false, sources);
    EXPECT_EQ(sources.raised, 2);
}

} // namespace

// The pointer over the hot-spot registry of the frame: a spot that its element keeps registering
// stays the same record under the pointer from frame to frame; once its element stops drawing
// it, the prune after the frame frees it and the pointer's references to it are cleared (none
// is left to a freed record).
TEST(MousePointer, APrunedHotspotIsForgottenByThePointer)
{
    struct Registry : GFX::IPickSources {
        GFX::HotspotRegistry spots;
        const GFX::Hotspot* HotspotAt(float x, float y) override { return spots.FindAt(x, y); }
    } registry;
    GFX::MousePointer pointer;
    pointer.hasPlayer = true;
    auto draw = [&registry](bool button, bool box) {
        if (button) registry.spots.Register(62, 100, 100, 50, 20, 9, GFX::HOTSPOT_ALIGN_LEFT, GFX::HOTSPOT_ALIGN_TOP, true, &registry);
        if (box) registry.spots.Register(17, 300, 300, 80, 40, 6, GFX::HOTSPOT_ALIGN_LEFT, GFX::HOTSPOT_ALIGN_TOP, true, &registry);
    };
    auto prune = [&] { registry.spots.Prune([&pointer](const GFX::Hotspot* s) { pointer.ForgetHotspot(s); }); };
    // Two frames over the button, then onto the box: the button is the previous spot.
    draw(true, true);
    ASSERT_TRUE(pointer.Update({110, 110, 0}, 1.0f, false, registry));
    const GFX::Hotspot* button = pointer.hoveredHotspot;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->id, 62);
    prune();
    draw(true, true);
    ASSERT_TRUE(pointer.Update({111, 110, 0}, 1.1f, false, registry));
    EXPECT_EQ(pointer.hoveredHotspot, button) << "the same record while it is drawn";
    prune();
    draw(true, true);
    ASSERT_TRUE(pointer.Update({310, 310, 0}, 1.2f, false, registry));
    ASSERT_NE(pointer.hoveredHotspot, nullptr);
    EXPECT_EQ(pointer.hoveredHotspot->id, 17);
    EXPECT_EQ(pointer.previousHotspot, button);
    prune();
    // The button's element stops drawing it: the prune after the next frame frees the record
    // and the pointer no longer names it; the box, drawn on, stays under the pointer.
    draw(false, true);
    prune();
    EXPECT_EQ(registry.spots.Count(), 1u);
    EXPECT_EQ(pointer.previousHotspot, nullptr);
    ASSERT_NE(pointer.hoveredHotspot, nullptr);
    EXPECT_EQ(pointer.hoveredHotspot->id, 17);
    // The box goes too: nothing is left under the pointer, and the next pick finds nothing.
    prune();
    EXPECT_EQ(registry.spots.Count(), 0u);
    EXPECT_EQ(pointer.hoveredHotspot, nullptr);
    EXPECT_EQ(pointer.trackedHotspot, nullptr);
    EXPECT_TRUE(pointer.Update({312, 310, 0}, 1.3f, false, registry));
    EXPECT_EQ(pointer.hoveredHotspot, nullptr);
    // A registry pruned every frame keeps one record per spot drawn, however many frames pass.
    for (int frame = 0; frame < 100; ++frame) {
        draw(true, true);
        pointer.Update({312.0f + float(frame % 2), 310, 0}, 1.4f + 0.01f * float(frame), false, registry);
        prune();
    }
    EXPECT_EQ(registry.spots.Count(), 2u);
}
