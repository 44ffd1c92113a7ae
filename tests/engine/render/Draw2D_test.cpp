// The 2-D draw queue on the fake device: what each call queues, the states an item is drawn with,
// the pool and the shared vertex array after a draw, framed boxes, bars and their joints, the
// shape's strip, the sprite batch and the screen-rectangle draw.
#include "engine/render/Draw2D.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace QV;

namespace {

const uint32_t OPAQUE[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
// One corner out of four has alpha 80, which is enough for the whole quad to count as translucent.
const uint32_t HALF[4] = {0xFFFFFFFF, 0x80FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

// Gives each test its own 320x240 fake device, installed as the display's device, and a 24x12
// image. The odd-looking fractions in the tests come from these sizes: a texel is 1/24 wide and
// 1/12 high, and the screen's centre is at 160, 120. The fixture holds one reference to the image,
// so a count of 1 means that nothing else holds it.
class Draw2DTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = 320;
        params.height = 240;
        device = std::make_unique<FakeGfxDevice>(params);
        ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
        image = qv_Image_Create("quad", 24, 12, QV_IMAGE_ARGB8888, 0, 0);
        ASSERT_NE(image, nullptr);
    }
    void TearDown() override
    {
        // Queued items hold references to the image, so they go back to the pool before the
        // fixture lets go of its own reference. The display closes last, while the device it
        // points to still exists.
        qv_Draw2D_ReturnAll();
        qv_Image_Release(image);
        qv_Display_Close();
    }
    // Counts the draw calls in the fake's log since it was last cleared. Clear the log just before
    // the draw under test, or earlier draws are counted too.
    size_t Draws() const
    {
        size_t n = 0;
        for (const qvFakeCall& c : device->log())
            if (c.kind == qvGfxCall::draw) ++n;
        return n;
    }
    qvPresentParams params;
    std::unique_ptr<FakeGfxDevice> device;
    qvImage* image = nullptr;
};

TEST_F(Draw2DTest, AnOpaqueQuadOnACutOutImageUsesTheHighAlphaReference)
{
    // With CMP_GREATER a reference of 254 lets through alpha 255 alone, while a reference of 1
    // lets through 2 and above. The high value suits a cut-out image drawn opaque, but a corner of
    // alpha 128 would fail 128 > 254 and vanish, so translucent colours take the low value even on
    // a cut-out image.
    struct Case {
        const char* what;
        bool cutOut;
        const uint32_t* colours;
        bool withImage;
        uint32_t alphaRef;
    } cases[] = {
        {"opaque on a cut-out image", true, OPAQUE, true, 254},
        {"opaque on another image", false, OPAQUE, true, 1},
        {"translucent on a cut-out image", true, HALF, true, 1},
        {"no image", false, OPAQUE, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one image, so the flag is written both ways and no case inherits it from
        // the one before.
        image->flags1 = c.cutOut ? QV_IMG1_ONE_BIT_ALPHA : 0;
        if (c.withImage) qv_Draw2D_Image(c.colours, image, 10, 10, 0, 0, 0);
        else qv_Draw2D_Rect(0xFFFFFFFF, 10, 10, 5, 5, nullptr);
        ASSERT_EQ(qv_Draw2D_QueuedCount(), 1u);
        device->ClearLog();
        qv_Draw2D_Draw();
        // The fake keeps the last value set for each state, so the states can still be read after
        // the draw has finished.
        EXPECT_EQ(device->renderStates[RS_ALPHAREF], c.alphaRef);
        EXPECT_EQ(device->renderStates[RS_ALPHAFUNC], uint32_t(CMP_GREATER));
        EXPECT_EQ(device->renderStates[RS_ALPHABLENDENABLE], 1u);
        EXPECT_EQ(Draws(), 1u);
    }
    // Blend mode 9 draws without blending or the alpha test.
    qv_Draw2D_Image(OPAQUE, image, 10, 10, 0, 0, 9);
    qv_Draw2D_Draw();
    EXPECT_EQ(device->renderStates[RS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(device->renderStates[RS_ALPHATESTENABLE], 0u);
    EXPECT_EQ(device->renderStates[RS_DESTBLEND], uint32_t(BLEND_ZERO));
}

TEST_F(Draw2DTest, WhatTheCallsQueue)
{
    // A zero size takes the image's; the corners sit half a pixel up and left.
    qv_Draw2D_Image(OPAQUE, image, 10, 20, 0, 0, 0);
    const qvDraw2DItem* item = qv_Draw2D_Head();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, QV_DRAW2D_IMAGE);
    // Worked through: left is 10 - 0.5 = 9.5, right is 9.5 + 24 = 33.5 and bottom is 19.5 + 12 =
    // 31.5. Corners 0 and 1 are the top edge and corner 2 is at the bottom.
    EXPECT_FLOAT_EQ(item->x[0], 9.5f);
    EXPECT_FLOAT_EQ(item->x[1], 9.5f + 24.0f);
    EXPECT_FLOAT_EQ(item->y[2], 19.5f + 12.0f);
    EXPECT_FALSE(item->translucent);
    qv_Draw2D_ReturnAll();

    // Nothing for an image draw without an image, nor for a 0x0 outline; rotated: 30.
    qv_Draw2D_Image(OPAQUE, nullptr, 10, 20, 5, 5, 0);
    qv_Draw2D_RectOutline(10, 10, 0, 0);
    EXPECT_EQ(qv_Draw2D_ImageRotated(OPAQUE, nullptr, 0, 0, 1, 1, 0, 0), 30);
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 0u);

    // State is stamped at the call; lines are translucent; faded images take alpha x 255.
    qv_Draw2D_SetFront(true);
    qv_Draw2D_SetFilter(1);
    qv_Draw2D_Line(0, 0, 10, 10, 0xFFFFFFFF);
    // Front and filter are put back before anything is drawn. The line must keep the old values
    // and the image after it must take the new ones, which fails if the state is read at draw
    // time.
    qv_Draw2D_SetFront(false);
    qv_Draw2D_SetFilter(0);
    EXPECT_EQ(qv_Draw2D_ImageFaded(image, 50, 50, 0, 0, 0, 0.5f, 0), 0);
    // The queue runs in call order: the head is the line, queued first, and its next is the faded
    // image.
    item = qv_Draw2D_Head();
    EXPECT_EQ(item->kind, QV_DRAW2D_LINE);
    EXPECT_TRUE(item->front);
    EXPECT_EQ(item->filter, 1);
    EXPECT_TRUE(item->translucent);
    ASSERT_NE(item->next, nullptr);
    // 0.5 x 255 is 127.5, which is cut down to 127, or 7F, and not rounded up to 80.
    EXPECT_EQ(item->next->colour[0], 0x7FFFFFFFu);
    EXPECT_FALSE(item->next->front);

    // A virtual-screen scale works about the screen's centre.
    qv_Draw2D_ReturnAll();
    qv_Draw2D_SetScale(2.0f, 2.0f);
    qv_Draw2D_Image(OPAQUE, image, 160, 120, 10, 10, 0);
    // The left edge is already on the centre, 160, so scaling leaves it there. The width of 10
    // becomes 20, and the half pixel comes off after the scaling: 179.5.
    EXPECT_FLOAT_EQ(qv_Draw2D_Head()->x[1], 160.0f + 20.0f - 0.5f);
    // The scale applies to the calls that follow it, so it is set back to one.
    qv_Draw2D_SetScale(1.0f, 1.0f);
}

TEST_F(Draw2DTest, AfterTheDrawTheQueueAndTheVerticesAreEmptyAndThePoolKeepsItsBlocks)
{
    for (int i = 0; i < 200; ++i) qv_Draw2D_Rect(0xFF00FF00, i, i, 4, 4, nullptr);
    const qvV2f points[3] = {{0, 0}, {10, 0}, {10, 10}};
    qv_Draw2D_VertexList(points, nullptr, 3, 0xFFFFFFFF, 0, nullptr);
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 201u);
    // 201 items are in use but the pool holds 256, so it grows ahead of need and not item by item.
    EXPECT_EQ(qv_Draw2D_PoolSize(), 256u);
    EXPECT_EQ(qv_Draw2D_Vertices().size(), 3u);
    device->ClearLog();
    qv_Draw2D_Draw();
    // Items are not merged: even rectangles of the same colour and size take a draw call each.
    EXPECT_EQ(Draws(), 201u);
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 0u);
    EXPECT_EQ(qv_Draw2D_Head(), nullptr);
    EXPECT_TRUE(qv_Draw2D_Vertices().empty());
    EXPECT_EQ(qv_Draw2D_PoolSize(), 256u);
    // Free count equal to pool size means that all items came back, with none leaked and none
    // freed to the heap.
    EXPECT_EQ(qv_Draw2D_FreeCount(), 256u);
    EXPECT_EQ(device->renderStates[RS_SEPARATEALPHABLENDENABLE], 0u);
    // Images are held by their items until drawn.
    EXPECT_EQ(image->references, 1);
    qv_Draw2D_Image(OPAQUE, image, 0, 0, 0, 0, 0);
    EXPECT_EQ(image->references, 2);
    qv_Draw2D_Draw();
    EXPECT_EQ(image->references, 1);
}

TEST_F(Draw2DTest, FramedBoxes)
{
    // A height of zero queues nothing, whereas a width of zero still queues the three rows.
    qv_Draw2D_NinePatch(10, 10, 100, 0, image, 4, 4, 4, 4, 2, 2, 2, 2, 0xFFFFFFFF);
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 0u);
    qv_Draw2D_NinePatch(10, 10, 0, 50, image, 4, 4, 4, 4, 2, 2, 2, 2, 0xFFFFFFFF);
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 3u);
    // Returning the items also empties the shared vertex array, so the 24 vertices counted below
    // belong to the next box alone.
    qv_Draw2D_ReturnAll();

    // The margins differ on all four sides so that a mix-up shows. The position is rounded to
    // whole pixels, 10.4 to 10 and 20.6 to 21. Columns then fall at 10, 10 + 4, 110 - 6 and 110,
    // and the middle row runs from 21 + 5 = 26 to 71 - 7 = 64.
    qv_Draw2D_NinePatch(10.4f, 20.6f, 100, 50, image, 4, 5, 6, 7, 2, 3, 4, 5, 0xFFFFFFFF);
    ASSERT_EQ(qv_Draw2D_QueuedCount(), 3u);
    const std::vector<qvDraw2DVertex>& v = qv_Draw2D_Vertices();
    ASSERT_EQ(v.size(), 24u);
    // The middle row: columns 10, 14, 104, 110 and rows 26 to 64; texture columns in half texels.
    const float xs[4] = {10, 14, 104, 110};
    const float du = 1.0f / 24.0f, dv = 1.0f / 12.0f;
    // In 48ths of the texture these are 1, 5, 41 and 49. The half texel is added at the right edge
    // as well, so the last column lies just past 1.
    const float us[4] = {du / 2, 2 * du + du / 2, 1 + du / 2 - 4 * du, 1 + du / 2};
    for (int c = 0; c < 4; ++c) {
        // Each row is a strip of 8 vertices, so the middle one starts at 8. Every column gives an
        // upper vertex and then a lower one, hence the step of two.
        EXPECT_FLOAT_EQ(v[8 + size_t(c) * 2].x, xs[c]);
        EXPECT_FLOAT_EQ(v[8 + size_t(c) * 2].u, us[c]);
        EXPECT_FLOAT_EQ(v[8 + size_t(c) * 2].y, 26.0f);
        EXPECT_FLOAT_EQ(v[8 + size_t(c) * 2 + 1].y, 64.0f);
    }
    EXPECT_FLOAT_EQ(v[8].v, 3 * dv + dv / 2);
    const qvDraw2DItem* item = qv_Draw2D_Head();
    EXPECT_EQ(item->kind, QV_DRAW2D_VERTICES);
    EXPECT_EQ(item->count, 8);
    // A strip of 8 vertices makes 8 - 2 = 6 triangles.
    EXPECT_EQ(item->primitives, 6);
    EXPECT_EQ(item->blendMode, 0);
    qv_Draw2D_ReturnAll();
    qv_Draw2D_NinePatch2(0, 0, 10, 10, image, 1, 1, 1, 1, 1, 1, 1, 1, 0xFFFFFFFF);
    // Here the second variant is told from the first by its blend mode, 1 in place of 0.
    EXPECT_EQ(qv_Draw2D_Head()->blendMode, 1);
}

TEST_F(Draw2DTest, BarsRefuseBadArgumentsAndJoinTheirSegments)
{
    const qvV2f path[3] = {{0, 0}, {100, 0}, {100, 100}};
    // A missing path, a count of zero and a body length of zero share one result, and a missing
    // image has another. The refusal must come before anything is queued, as the count below
    // checks.
    EXPECT_EQ(qv_Draw2D_Bar(nullptr, 0, 10, 0xFFFFFFFF, 0, image, 2, 8, 2, 1, 0), 79);
    EXPECT_EQ(qv_Draw2D_Bar(path, 0, 10, 0xFFFFFFFF, 0, image, 2, 8, 2, 1, 0), 79);
    EXPECT_EQ(qv_Draw2D_Bar(path, 3, 10, 0xFFFFFFFF, 0, image, 2, 0, 2, 1, 0), 79);
    EXPECT_EQ(qv_Draw2D_Bar(path, 3, 10, 0xFFFFFFFF, 0, nullptr, 2, 8, 2, 1, 0), 30);
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 0u);

    // Joints: straight on, a right-hand and a left-hand right-angle turn (slant 0).
    struct Case {
        const char* what;
        qvV2f points[3];
        qvV2f offset;
    } cases[] = {
        {"straight", {{0, 0}, {10, 0}, {20, 0}}, {0, -5}},          // halfWidth x n_in
        {"turn one way", {{0, 0}, {10, 0}, {10, 10}}, {5, -5}},     // halfWidth x (n_in + d_in)
        {"turn the other", {{0, 0}, {10, 0}, {10, -10}}, {-5, -5}}, // halfWidth x (n_in - d_in)
    };
    for (const Case& c : cases) {
        // The offset leads to the point where the outer edges of both segments meet. In the first
        // turn the incoming edge lies at y = -5 and the outgoing one at x = 10 + 5, so the joint
        // at (10, 0) moves by (5, -5).
        const qvV2f o = qv_Draw2D_BarJoint(1, c.points, 3, 0.0f, 5.0f);
        EXPECT_NEAR(o.x, c.offset.x, 1e-4f) << c.what;
        EXPECT_NEAR(o.y, c.offset.y, 1e-4f) << c.what;
    }
    // An end point touches one segment, so its offset is that segment's normal times the half
    // width. The first segment runs along x and is offset in y; the last runs along y and is
    // offset in x.
    const qvV2f first = qv_Draw2D_BarJoint(0, cases[1].points, 3, 0.0f, 5.0f), last = qv_Draw2D_BarJoint(2, cases[1].points, 3, 0.0f, 5.0f);
    EXPECT_NEAR(first.y, -5.0f, 1e-5f);
    EXPECT_NEAR(last.x, 5.0f, 1e-5f);

    // A bar with a head and a tail: two vertices a point and two for each cap end.
    ASSERT_EQ(qv_Draw2D_Bar(path, 3, 12, 0xFFFFFFFF, 0, image, 2, 8, 2, 1.0f, 0), 0);
    ASSERT_EQ(qv_Draw2D_QueuedCount(), 1u);
    EXPECT_EQ(qv_Draw2D_Head()->count, (3 + 2) * 2);
    const std::vector<qvDraw2DVertex>& v = qv_Draw2D_Vertices();
    EXPECT_FLOAT_EQ(v[0].v, 0.5f / 12.0f);
    EXPECT_FLOAT_EQ(v[1].v, 1.0f - 0.5f / 12.0f);
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    // Head, body and tail take 2 + 8 + 2 = 12 texels of an image 24 wide, so the far end of the
    // tail is at u = 12/24.
    EXPECT_FLOAT_EQ(v.back().u, 12.0f / 24.0f);
    // A quarter filled: the band ends halfway along the first segment, square to it.
    qv_Draw2D_ReturnAll();
    // The path is 200 long, so a quarter is 50, which lies within the first segment. Without caps
    // that leaves two points of two vertices, and the last vertex is half the width of 12 to the
    // side.
    ASSERT_EQ(qv_Draw2D_Bar(path, 3, 12, 0xFFFFFFFF, 0, image, 0, 8, 0, 0.25f, 0), 0);
    EXPECT_EQ(qv_Draw2D_Vertices().size(), 4u);
    EXPECT_FLOAT_EQ(qv_Draw2D_Vertices().back().x, 50.0f);
    EXPECT_FLOAT_EQ(qv_Draw2D_Vertices().back().y, 6.0f);
}

TEST_F(Draw2DTest, TheShapeIsOneStripThroughItsRows)
{
    qvV2f points[16], uvs[16];
    uint32_t colours[16];
    // Builds a 4x4 grid 10 apart. The low byte of each colour holds the point's index, so a vertex
    // in the strip can be traced back to its grid point.
    for (int i = 0; i < 16; ++i) {
        points[i] = {float(i % 4) * 10, float(i / 4) * 10};
        uvs[i] = {float(i), 0};
        colours[i] = 0xFF000000u | uint32_t(i);
    }
    qv_Draw2D_Shape(points, colours, uvs, image, 0);
    // The strip runs right along the first row of cells, back left along the second and right
    // again along the third. Nine cells need 18 triangles; the other two, 3-7-11 and 4-8-12, lie
    // on a grid edge, have no area and carry the strip round the turns.
    const int order[22] = {0, 4, 1, 5, 2, 6, 3, 7, 11, 6, 10, 5, 9, 4, 8, 12, 9, 13, 10, 14, 11, 15};
    const std::vector<qvDraw2DVertex>& v = qv_Draw2D_Vertices();
    ASSERT_EQ(v.size(), 22u);
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(v[size_t(i)].colour & 0xFF, uint32_t(order[i])) << i;
        EXPECT_FLOAT_EQ(v[size_t(i)].u, float(order[i]) + 0.5f / 24.0f) << i;
    }
    EXPECT_EQ(qv_Draw2D_Head()->primitives, 20);
}

TEST_F(Draw2DTest, QuadBatchesDrawFirstAndAreEmptyAfterEveryDraw)
{
    qvQuadBatch* a = qv_QuadBatch_Get(image, 0, nullptr, 1);
    ASSERT_NE(a, nullptr);
    // Asking again with the same arguments returns the same batch, while another last argument
    // makes a second one. Each batch holds the image, so with the fixture's own there are three
    // references.
    EXPECT_EQ(qv_QuadBatch_Get(image, 0, nullptr, 1), a);
    EXPECT_NE(qv_QuadBatch_Get(image, 0, nullptr, 0), a);
    EXPECT_EQ(image->references, 3);
    const qvDraw2DVertex corners[4] = {{0, 0, 0, ~0u, 0, 0}, {8, 0, 0, ~0u, 1, 0}, {8, 8, 0, ~0u, 1, 1}, {0, 8, 0, ~0u, 0, 1}};
    for (int i = 0; i < 3; ++i) qv_QuadBatch_Add(a, corners);
    qv_Draw2D_Line(0, 0, 5, 5, ~0u);
    device->ClearLog();
    qv_Draw2D_Draw();
    std::vector<qvFakeCall> draws;
    for (const qvFakeCall& c : device->log())
        if (c.kind == qvGfxCall::draw) draws.push_back(c);
    // The second batch was never filled and makes no draw call. The three quads go out together as
    // one list of six triangles.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].a, uint32_t(PT_TRIANGLELIST)); // the batch, before the queue's line
    EXPECT_EQ(draws[0].c, 6u);
    EXPECT_EQ(draws[1].a, uint32_t(PT_LINELIST));
    EXPECT_EQ(a->count, 0);
    device->ClearLog();
    qv_Draw2D_Draw();
    EXPECT_EQ(Draws(), 0u);
    // Clearing drops both batches' image references. The batch pointer must not be used after
    // this.
    qv_QuadBatches_Clear();
    EXPECT_EQ(qv_QuadBatches_Count(), 0u);
    EXPECT_EQ(image->references, 1);
}

TEST_F(Draw2DTest, TextRunsAreQueuedAsBlocksOnTheirPage)
{
    qvTextRun run;
    run.page = image;
    run.blend = 1;
    // Two triangles sharing a diagonal, as a triangle list: corners 0, 1, 2 and then 0, 2, 3.
    qvGlyphVertex quad[6] = {{0, 0, 0, ~0u, 0, 0}, {8, 0, 0, ~0u, 1, 0}, {8, 8, 0, ~0u, 1, 1}, {0, 0, 0, ~0u, 0, 0}, {8, 8, 0, ~0u, 1, 1}, {0, 8, 0, ~0u, 0, 1}};
    qv_Draw2D_TextRun(run, quad, 6);
    ASSERT_EQ(qv_Draw2D_QueuedCount(), 1u);
    const qvDraw2DItem* item = qv_Draw2D_Head();
    EXPECT_EQ(item->kind, QV_DRAW2D_BLOCK);
    EXPECT_EQ(item->primitives, 2);
    EXPECT_EQ(item->blendMode, 1);
    EXPECT_EQ(item->image, image);
    EXPECT_EQ(image->references, 2);
    device->ClearLog();
    qv_Draw2D_Draw();
    EXPECT_EQ(Draws(), 1u);
    EXPECT_EQ(image->references, 1);
}

TEST_F(Draw2DTest, SpriteBatchesAndTheScreenRectangle)
{
    ASSERT_TRUE(qv_SpriteBatch_Begin(3, nullptr, image));
    // The sprites added between Begin and End become one queued item, two triangles for each
    // sprite.
    for (int i = 0; i < 3; ++i) qv_SpriteBatch_Add(50.0f + i * 10, 50, 8, 8, 90, 0xFFFFFFFF, 0, 0, 24, 12, 1);
    qv_SpriteBatch_End();
    ASSERT_EQ(qv_Draw2D_QueuedCount(), 1u);
    const qvDraw2DItem* item = qv_Draw2D_Head();
    EXPECT_EQ(item->kind, QV_DRAW2D_SPRITES);
    EXPECT_EQ(item->primitives, 6);
    EXPECT_EQ(item->blendMode, 1);
    device->ClearLog();
    qv_Draw2D_Draw();
    EXPECT_EQ(Draws(), 1u);

    image->pendingBytes = {1, 2, 3}; // still queued on the loader
    // An image with bytes still pending is refused with the same result as a missing image.
    EXPECT_EQ(qv_Draw2D_DrawScreenRect(image, 0, 0, 10, 10, 0xFFFFFFFF, 0, true, nullptr, 0, nullptr), 30);
    image->pendingBytes.clear();
    device->ClearLog();
    // This call draws at once: the log shows the draw although the queue is never flushed.
    EXPECT_EQ(qv_Draw2D_DrawScreenRect(image, 0, 0, 0, 0, 0xFFFFFFFF, 0, true, nullptr, 0, nullptr), 0);
    ASSERT_EQ(Draws(), 1u);
    for (const qvFakeCall& c : device->log()) {
        if (c.kind == qvGfxCall::draw) {
            EXPECT_EQ(c.a, uint32_t(PT_TRIANGLEFAN));
        }
    }
    EXPECT_EQ(device->viewport.width, 320u);
    EXPECT_EQ(device->renderStates[RS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(device->renderStates[RS_ZWRITEENABLE], 0u);
}

} // namespace
