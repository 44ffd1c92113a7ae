// Screen hot spots: placement by alignment, registering and re-registering across frames, the
// newest active spot found first with edges included, inactive spots never found, the prune
// dropping what was not registered again and the pointer's four references with it, and a
// steady frame that allocates nothing.
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/Hotspots.h"

#include "engine/system/Memory.h"

#include <gtest/gtest.h>

namespace {

using GFX::Hotspot;
using GFX::HotspotRegistry;

TEST(Hotspots, PlacementByAlignment)
{
    const struct {
        int32_t h, v;
        float left, top;
    } cases[] = {
        {0, 0, 80, 40},   // centred both ways
        {1, 3, 60, 30},   // the anchor at the right and bottom edges
        {2, 2, 100, 50},  // left and top
        {7, -1, 100, 50}, // any other code: left and top
        {0, 3, 80, 30},
        {1, 1, 60, 50},  // 1 is "far edge" only horizontally
        {3, 0, 100, 40}, // 3 is "far edge" only vertically
    };
    for (const auto& c : cases) {
        Hotspot s;
        s.x = 100, s.y = 50, s.width = 40, s.height = 20;
        GFX::GfxSettings::PlaceHotspot(s, c.h, c.v);
        EXPECT_FLOAT_EQ(s.left, c.left) << c.h << "," << c.v;
        EXPECT_FLOAT_EQ(s.top, c.top) << c.h << "," << c.v;
    }
}

TEST(Hotspots, RegisterFindAndPrune)
{
    GFX::GfxSettings settings;
    int ownerA = 0, ownerB = 0;
    Hotspot* a = settings.RegisterHotspot(1, 10, 10, -100, -50, 5, 2, 2, true, &ownerA);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->width, 100) << "sizes are stored as absolute values";
    EXPECT_FLOAT_EQ(a->height, 50);
    EXPECT_EQ(a->index, 0);
    Hotspot* b = settings.RegisterHotspot(2, 60, 30, 100, 50, 5, 2, 2, true, &ownerB);
    EXPECT_EQ(b->index, 1);
    Hotspot* hidden = settings.RegisterHotspot(3, 0, 0, 500, 500, 5, 2, 2, false, &ownerB);

    // Overlap: the later registration lies on top; the inactive one above both is never found.
    EXPECT_EQ(settings.FindHotspotAt(80, 40), b);
    EXPECT_EQ(settings.FindHotspotAt(20, 20), a);
    EXPECT_EQ(settings.FindHotspotAt(110, 20), a) << "the right edge hits";
    EXPECT_EQ(settings.FindHotspotAt(30, 60), a) << "the bottom edge hits";
    EXPECT_EQ(settings.FindHotspotAt(110.01f, 20), nullptr);
    EXPECT_EQ(settings.FindHotspotAt(400, 400), nullptr) << "an inactive spot is never found";
    (void)hidden;

    // The pointer refers to all three; a and b are registered again, the inactive one is not.
    GFX::PointerHotspots pointer;
    settings.hotspots.SetPointer(&pointer);
    settings.PruneHotspots();
    pointer.hovered() = a, pointer.pressed() = b, pointer.previous() = hidden, pointer.captured() = hidden;
    EXPECT_EQ(settings.FindHotspotAt(20, 20), nullptr) << "nothing is found before this frame's registrations";
    EXPECT_EQ(settings.RegisterHotspot(1, 12, 10, 100, 50, 5, 2, 2, true, &ownerA), a) << "the same record comes back";
    EXPECT_FLOAT_EQ(a->x, 12);
    EXPECT_EQ(settings.RegisterHotspot(2, 60, 30, 100, 50, 5, 2, 2, true, &ownerB), b);
    EXPECT_EQ(settings.hotspots.Count(), 3u);
    settings.PruneHotspots();
    EXPECT_EQ(settings.hotspots.Count(), 2u);
    EXPECT_EQ(pointer.hovered(), a);
    EXPECT_EQ(pointer.pressed(), b);
    EXPECT_EQ(pointer.previous(), nullptr) << "all four references let go of a pruned spot";
    EXPECT_EQ(pointer.captured(), nullptr);

    // A different owner or kind is a different spot; the same key twice in a frame makes two.
    Hotspot* other = settings.RegisterHotspot(1, 12, 10, 100, 50, 5, 2, 2, true, &ownerB);
    EXPECT_NE(other, a);
    EXPECT_TRUE(GFX::SameHotspot(other, a)) << "the pointer compares by (id, kind)";
    EXPECT_FALSE(GFX::SameHotspot(a, b));
    EXPECT_EQ(settings.RegisterHotspot(1, 12, 10, 100, 50, 5, 2, 2, true, &ownerA), a);
    Hotspot* second = settings.RegisterHotspot(1, 12, 10, 100, 50, 5, 2, 2, true, &ownerA);
    EXPECT_NE(second, a);
    EXPECT_EQ(settings.hotspots.FrameCount(), 3u);
    settings.PruneHotspots();
    EXPECT_EQ(settings.hotspots.Count(), 3u) << "b went; a, other and second stay";
    EXPECT_EQ(pointer.pressed(), nullptr);
    EXPECT_EQ(settings.FindHotspotAt(20, 20), nullptr);
}

TEST(Hotspots, ASteadyFrameAllocatesNothing)
{
    HotspotRegistry registry;
    int owners[150] = {};
    auto frame = [&] {
        for (int i = 0; i < 150; ++i)
            registry.Register(i % 10, float(i), float(i), 20, 20, i % 3, 0, 0, true, &owners[i]);
        EXPECT_NE(registry.FindAt(75, 75), nullptr);
        registry.Prune();
    };
    frame();
    frame();
    const uint64_t before = qv_Mem_ThreadNewCount();
    frame();
    EXPECT_EQ(qv_Mem_ThreadNewCount(), before);
    EXPECT_EQ(registry.Count(), 150u);
}

} // namespace
