// Screen layouts: authored sizes mapped onto screens with and without auto-scale and clamps, the
// change test, anchors and quads.
#include "menu/draw/LubeScreenInfo.h"
#include "menu/draw/ScreenLayout.h"

#include <gtest/gtest.h>

namespace {

// The screen info is shared state, acquired and released around each test. ChangesAreNoticed needs
// it to start without an authored size, although other tests set one, so the two calls must stay
// paired.
class Layouts : public ::testing::Test {
protected:
    void SetUp() override { info = &QV::qv_Lube_AcquireScreenInfo(); }
    void TearDown() override { QV::qv_Lube_ReleaseScreenInfo(); }
    // ComputeScreenLayout takes no design size as an argument; it reaches the function through
    // this shared record.
    void Authored(float w, float h)
    {
        info->authoredWidth = w;
        info->authoredHeight = h;
    }
    QV::LubeScreenInfo* info = nullptr;
};

TEST_F(Layouts, AutoScaleAndClamps)
{
    struct Case {
        bool horizontal, vertical;
        float scaleX, scaleY, tx, ty;
    };
    // v fits the design's height to the screen and h its width. With neither clamp the smaller
    // one, h = 0.6667, is used: the design becomes 1280 by 720, leaving (1024 - 720) / 2 = 152
    // above it. The vertical clamp takes v = 0.948, so the design is about 1820 wide and tx is
    // about -270, past both sides.
    const float v = 1024.0f / 1080.0f;
    const float h = 1280.0f / 1920.0f;
    const Case cases[] = {
        {false, false, h, h, 0.0f, (1024.0f - 1080.0f * h) * 0.5f},
        {false, true, v, v, (1280.0f - 1920.0f * v) * 0.5f, 0.0f},
        {true, false, h, h, 0.0f, (1024.0f - 1080.0f * h) * 0.5f},
    };
    for (const Case& c : cases) {
        Authored(1920, 1080);
        // A new layout for each row makes the call report a change.
        QV::ScreenLayout layout;
        qvV2 position{0, 0};
        ASSERT_TRUE(QV::ComputeScreenLayout(1280, 1024, position, layout, c.horizontal, c.vertical));
        EXPECT_NEAR(layout.rootTransform.a, c.scaleX, 1e-5f);
        EXPECT_NEAR(layout.rootTransform.d, c.scaleY, 1e-5f);
        EXPECT_NEAR(layout.rootTransform.tx, c.tx, 1e-3f);
        EXPECT_NEAR(layout.rootTransform.ty, c.ty, 1e-3f);
        EXPECT_EQ(info->visibleWidth, 1280.0f);
        // The inverse maps the screen back into the design.
        qvV2 back;
        qv_M23_TransformPoint(layout.rootInverse, qvV2{c.tx, c.ty}, back);
        EXPECT_NEAR(back.x, 0.0f, 1e-3f);
        EXPECT_NEAR(back.y, 0.0f, 1e-3f);
    }
    QV::ScreenLayout layout;
    qvV2 position{0, 0};
    QV::ComputeScreenLayout(1280, 1024, position, layout, false, false);
    // The same case as the first row, checked against plain numbers instead of the formula.
    EXPECT_NEAR(layout.rootTransform.a, 0.6667f, 1e-4f);
    EXPECT_NEAR(layout.rootTransform.ty, 152.0f, 0.05f);
}

TEST_F(Layouts, ChangesAreNoticed)
{
    QV::ScreenLayout layout;
    qvV2 position{0, 0};
    // The first layout may come before the root script sets the authored size.
    EXPECT_TRUE(QV::ComputeScreenLayout(1280, 1024, position, layout, false, false));
    EXPECT_EQ(layout.rootTransform.a, 1.0f);
    EXPECT_FALSE(QV::ComputeScreenLayout(1280, 1024, position, layout, false, false));
    Authored(1920, 1080);
    // The arguments are the same as before; the change noticed is the authored size in the shared
    // record.
    EXPECT_TRUE(QV::ComputeScreenLayout(1280, 1024, position, layout, false, false));
    EXPECT_NEAR(layout.rootTransform.a, 0.6667f, 1e-4f);
    EXPECT_TRUE(QV::ComputeScreenLayout(1280, 1024, position, layout, false, false, 0.75f));
    EXPECT_FALSE(QV::ComputeScreenLayout(1280, 1024, position, layout, false, false, 0.75f));
    // A zero last argument gives scale 1, not a design shrunk to nothing.
    EXPECT_TRUE(QV::ComputeScreenLayout(1280, 1024, position, layout, false, false, 0.0f));
    EXPECT_EQ(layout.rootTransform.a, 1.0f);
    position = {10, 20};
    EXPECT_TRUE(QV::ComputeScreenLayout(1280, 1024, position, layout, false, false));
    EXPECT_NEAR(layout.rootTransform.tx, 10.0f, 1e-4f);
    EXPECT_TRUE(QV::ComputeScreenLayout(1920, 1080, position, layout, false, false));
}

TEST_F(Layouts, WithoutAutoScaleTheOriginIsTheCentre)
{
    Authored(1920, 1080);
    info->autoscale = false;
    QV::ScreenLayout layout;
    qvV2 position{5, 5};
    ASSERT_TRUE(QV::ComputeScreenLayout(800, 600, position, layout, false, false));
    // Position is also an output here: the {5, 5} passed in is replaced by the middle of the 800
    // by 600 screen.
    EXPECT_EQ(position.x, 400.0f);
    EXPECT_EQ(position.y, 300.0f);
    EXPECT_EQ(layout.rootTransform.a, 1.0f);
    EXPECT_EQ(layout.rootTransform.tx, 400.0f);
    EXPECT_EQ(layout.rootTransform.ty, 300.0f);
    // Anchors are in screen pixels: the bottom right is the far corner, the top one sits halfway
    // along the top edge, the left one halfway down.
    EXPECT_EQ(layout.anchors[QV::LUBE_ANCHOR_BOTTOM_RIGHT].tx, 800.0f);
    EXPECT_EQ(layout.anchors[QV::LUBE_ANCHOR_BOTTOM_RIGHT].ty, 600.0f);
    EXPECT_EQ(layout.anchors[QV::LUBE_ANCHOR_TOP].tx, 400.0f);
    EXPECT_EQ(layout.anchors[QV::LUBE_ANCHOR_LEFT].ty, 300.0f);
}

TEST_F(Layouts, QuadsAndDrawStates)
{
    QV::LubeQuad quad;
    QV::InitQuad(quad, qvV2{10, 20}, qvM23{2, 0, 0, 3, 5, 7});
    // The far corner is 2 * 10 + 5 = 25 across and 3 * 20 + 7 = 67 down; corner 1 has height 0, so
    // its y is the offset 7.
    EXPECT_EQ(quad.corners[3].x, 25.0f);
    EXPECT_EQ(quad.corners[3].y, 67.0f);
    EXPECT_EQ(quad.corners[1].y, 7.0f);
    EXPECT_EQ(QV::TransformOrigin(qvM23{2, 0, 0, 3, 5, 7}).x, 5.0f);
    QV::DrawState state = QV::InitDrawState();
    EXPECT_EQ(QV::EffectiveBlendMode(state), 0);
    state.blendMode = 1;
    EXPECT_EQ(QV::EffectiveBlendMode(state), 1);
    QV::ScaleBrightness(state, 0.5f);
    QV::ScaleTint(state, 0.5f, 1, 2);
    EXPECT_EQ(state.brightness, 0.5f);
    // Tint starts at 1 and is multiplied, so a factor of 2 gives 2 without being capped at 1.
    EXPECT_EQ(state.tint[2], 2.0f);
}

} // namespace
