// Billboards and trails on the recording fake: the corners of a billboard facing a camera, the
// slots filled, drawn at the start of the 2-D pass and empty after it, re-created slots releasing
// their images, and trail ribbons with their cuts and the trails too short to draw.
#include "engine/render/Draw2D.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/scene/Billboards.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"

#include <gtest/gtest.h>

using namespace QV;

namespace {

// Runs billboards and trails against a fake device and checks what would reach the hardware. The
// fixture takes the display over with that device, creates the billboard slots, one image and one
// camera, and hooks the device's draw callback so that a draw call lands in draws. The tests
// either call the geometry builders directly and compare vertices, or trigger a draw and read
// draws back. That list grows until a test clears it, so a second check within a test has to clear
// it first.
class BillboardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = 320;
        params.height = 240;
        device = std::make_unique<FakeGfxDevice>(params);
        ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
        qv_Display_InitImageSlots();
        image = qv_Image_Create("spark", 8, 8, QV_IMAGE_ARGB8888, 0, 0);
        camera = qv_Lump_CreateCamera(60.0f);
        // The stride is read inside the callback because stream 0 is still bound as the draw uses
        // it; asked for later it could describe another draw.
        device->onDraw = [this](FakeGfxDevice& d, uint32_t type, uint32_t, uint32_t primitives) {
            uint32_t stride = 0;
            d.StreamBytes(0, nullptr, &stride);
            draws.push_back({type, primitives, stride});
        };
    }
    // The order matters: the callback captures this, so it goes first, the slots give up their
    // image references before the fixture drops its own, and the display closes while the device
    // still exists.
    void TearDown() override
    {
        device->onDraw = nullptr;
        qv_Display_ReleaseImageSlots();
        qv_Lump_Destroy(camera);
        qv_Image_Release(image);
        qv_Display_Close();
    }
    struct Drawn {
        uint32_t type, primitives, stride;
    };
    qvPresentParams params;
    // Owned here, while the display gets only the raw pointer; it is destroyed with the fixture,
    // after TearDown has closed the display.
    std::unique_ptr<FakeGfxDevice> device;
    qvImage* image = nullptr;
    Lump* camera = nullptr;
    std::vector<Drawn> draws;
};

// Size is the full edge length: with size 2 around (10, 20, 30) the corners lie one unit either
// way along right and up, hence 9 to 11 and 19 to 21. The six vertices are two triangles sharing
// the diagonal from the first corner to the opposite one.
TEST_F(BillboardsTest, CornersFaceTheCameraAndTurnWithTheRotation)
{
    qvBillboard b;
    b.x = 10, b.y = 20, b.z = 30, b.size = 2;
    // Four different values, so a vertex that takes its colour from the wrong corner shows up.
    for (int i = 0; i < 4; ++i) b.colour[i] = 0xFF000000u | uint32_t(i + 1);
    struct Case {
        float rotation;
        qvV3 right, up;
        float corners[6][3];
    };
    const Case cases[] = {
        {0, {1, 0, 0}, {0, 1, 0}, {{9, 19, 30}, {11, 21, 30}, {9, 21, 30}, {9, 19, 30}, {11, 19, 30}, {11, 21, 30}}},
        {0, {0, 0, 1}, {1, 0, 0}, {{9, 20, 29}, {11, 20, 31}, {11, 20, 29}, {9, 20, 29}, {9, 20, 31}, {11, 20, 31}}},
        // A quarter turn: the right corner vector becomes the up axis.
        {90, {1, 0, 0}, {0, 1, 0}, {{11, 19, 30}, {9, 21, 30}, {9, 19, 30}, {11, 19, 30}, {11, 21, 30}, {9, 21, 30}}},
    };
    for (const Case& c : cases) {
        b.rotation = c.rotation;
        qvBillboardVertex v[6];
        qv_Billboard_Corners(b, c.right, c.up, v);
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(v[i].x, c.corners[i][0], 1e-5f) << c.rotation << " corner " << i;
            EXPECT_NEAR(v[i].y, c.corners[i][1], 1e-5f) << c.rotation << " corner " << i;
            EXPECT_NEAR(v[i].z, c.corners[i][2], 1e-5f) << c.rotation << " corner " << i;
        }
    }
    qvBillboardVertex v[6];
    // The rotation is still 90 from the last case, so this also shows that texture coordinates
    // stay with their corner and do not turn with the billboard.
    qv_Billboard_Corners(b, {1, 0, 0}, {0, 1, 0}, v);
    const float uv[6][2] = {{0, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}};
    const uint32_t colours[6] = {b.colour[0], b.colour[2], b.colour[3], b.colour[0], b.colour[1], b.colour[3]};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].u, uv[i][0]) << i;
        EXPECT_EQ(v[i].v, uv[i][1]) << i;
        EXPECT_EQ(v[i].colour, colours[i]) << i;
    }
}

TEST_F(BillboardsTest, SlotsDrawAtThePassStartAndAreEmptyAfterEveryFrame)
{
    // Slot 2 is the one expected to draw: three billboards of two triangles make the 6 primitives
    // below, in a single call. The stride of 24 is three position values, a colour and two texture
    // coordinates at four bytes each.
    ASSERT_EQ(qv_Billboards_SetSlot(2, image, camera, 1, 0), 0);
    ASSERT_EQ(qv_Billboards_SetSlot(5, image, nullptr, 0, 0), 0); // no camera: never drawn
    qvBillboard b;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(qv_Billboards_Add(2, b), 0);
    ASSERT_EQ(qv_Billboards_Add(5, b), 0);
    // 30 is the answer to a slot index outside the range, at either end.
    EXPECT_EQ(qv_Billboards_Add(16, b), 30);
    EXPECT_EQ(qv_Billboards_SetSlot(-1, image, camera, 0, 0), 30);
    qv_Draw2D_Draw(); // the 2-D pass, with nothing queued
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, uint32_t(PT_TRIANGLELIST));
    EXPECT_EQ(draws[0].primitives, 6u);
    EXPECT_EQ(draws[0].stride, 24u);
    // Slot 5 is emptied too, although it was not drawn, so billboards in a slot without a camera
    // do not pile up over frames.
    for (int s = 0; s < QV_BILLBOARD_SLOTS; ++s) EXPECT_EQ(qv_Billboards_Slot(s)->count, 0) << s;
    draws.clear();
    qv_Draw2D_Draw();
    EXPECT_TRUE(draws.empty());

    // A full slot refuses the next billboard.
    for (int i = 0; i < QV_BILLBOARD_CAPACITY; ++i) ASSERT_EQ(qv_Billboards_Add(2, b), 0);
    // 21 means the slot is full, as distinct from 30 for a bad index. ResetCounts then empties it
    // without a draw.
    EXPECT_EQ(qv_Billboards_Add(2, b), 21);
    qv_Billboards_ResetCounts();
    EXPECT_EQ(qv_Billboards_Slot(2)->count, 0);
}

TEST_F(BillboardsTest, RecreatingTheSlotsReleasesTheirImages)
{
    // The count a reference more and one less gives, read without changing it.
    const auto count = [this] {
        qv_Image_AddRef(image);
        return qv_Image_Release(image);
    };
    const int before = count();
    ASSERT_EQ(qv_Billboards_SetSlot(0, image, camera, 0, 0), 0);
    ASSERT_EQ(qv_Billboards_SetSlot(1, image, camera, 0, 0), 0);
    // Both slots hold the same image, and each takes a reference of its own.
    EXPECT_EQ(count(), before + 2);
    // Called a second time over slots in use: it has to drop their references before clearing
    // them, or the image would outlive its last user.
    qv_Display_InitImageSlots();
    EXPECT_EQ(count(), before);
    for (int s = 0; s < QV_BILLBOARD_SLOTS; ++s) {
        EXPECT_EQ(qv_Billboards_Slot(s)->image, nullptr);
        EXPECT_EQ(qv_Billboards_Slot(s)->capacity, QV_BILLBOARD_CAPACITY);
    }
}

TEST_F(BillboardsTest, TrailRibbonsCutAtNewPiecesAndSkipShortTrails)
{
    // The points form a ring of 8, and first and end are both inclusive indices into it. A ribbon
    // needs at least three points, and each gives two vertices: 6 to 1 wraps over four points, so
    // 8 vertices. A cut adds two more, so 0 to 3 with a cut gives 10.
    qvTrail trail;
    trail.points.resize(8);
    for (int i = 0; i < 8; ++i) {
        trail.points[size_t(i)].a = qvV3{float(i), 0, 0};
        trail.points[size_t(i)].b = qvV3{float(i), 1, 0};
    }
    struct Case {
        int first, end, cutAt;
        size_t vertices;
    };
    const Case cases[] = {
        {0, 0, -1, 0}, // one point
        {0, 1, -1, 0}, // first and end one apart
        {5, 6, -1, 0},
        {0, 2, -1, 6},
        {6, 1, -1, 8}, // wraps: 6, 7, 0, 1
        {0, 3, 2, 10}, // a new piece at point 2
        {0, 3, 0, 8},  // kind 1 on the first point cuts nothing
    };
    for (const Case& c : cases) {
        // The trail is shared by the cases, so the previous cut has to be wiped first.
        for (qvTrailPoint& p : trail.points) p.kind = 0;
        if (c.cutAt >= 0) trail.points[size_t(c.cutAt)].kind = 1;
        trail.first = c.first;
        trail.end = c.end;
        std::vector<qvBillboardVertex> strip;
        qv_Trail_BuildStrip(trail, strip);
        EXPECT_EQ(strip.size(), c.vertices) << c.first << "-" << c.end;
        draws.clear();
        EXPECT_EQ(qv_Trail_Draw(trail, nullptr), c.vertices > 0);
        if (c.vertices == 0) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].type, uint32_t(PT_TRIANGLESTRIP));
        // A strip of n vertices holds n - 2 triangles, counting the flat ones a cut puts in.
        EXPECT_EQ(draws[0].primitives, uint32_t(c.vertices - 2));
        EXPECT_EQ(strip[0].u, 0.0f);
        EXPECT_EQ(strip[1].u, 1.0f);
    }
    // The cut repeats the last vertex before it and the first after it.
    trail.first = 0, trail.end = 3;
    for (qvTrailPoint& p : trail.points) p.kind = 0;
    trail.points[2].kind = 1;
    std::vector<qvBillboardVertex> strip;
    qv_Trail_BuildStrip(trail, strip);
    ASSERT_EQ(strip.size(), 10u);
    // Vertices 0 to 3 are points 0 and 1, 4 repeats 3, 5 repeats 6, and 6 to 9 are points 2 and 3.
    // The four triangles spanning the gap each contain a repeated vertex, so they have no area and
    // the pieces look separate. Adding two vertices also keeps the second piece on an even index,
    // which preserves its winding.
    EXPECT_EQ(strip[4].x, strip[3].x);
    EXPECT_EQ(strip[4].y, strip[3].y);
    EXPECT_EQ(strip[5].x, 2.0f);
    EXPECT_EQ(strip[6].x, 2.0f);
    EXPECT_EQ(strip[5].y, strip[6].y);
    std::vector<qvTrail> set(3, trail);
    // Points 0 and 1 alone are too short, so the middle trail is skipped; the result counts the
    // trails drawn, not those passed in.
    set[1].end = 1;
    draws.clear();
    EXPECT_EQ(qv_Trails_Draw(set, nullptr), 2);
    EXPECT_EQ(draws.size(), 2u);
}

} // namespace
