/*
 * Checks how an array of quads becomes triangles, from the vertices it computes to the draw it
 * sends. Vertices turns each block into six vertices from a right and an up vector, Sort reorders
 * the blocks in place by distance from the camera, and Draw sends the whole array in the lump's
 * space. The first two tests need no device and call the steps directly; the last installs the
 * recording fake and reads back the stream. The spin is shared by all arrays, so the test that
 * sets it also puts it back to 0.
 */
#include "engine/scene/QuadBlockArray.h"

#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/ShaderCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/SceneStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// One vertex as the array lays it out, 24 bytes. The colour's bits take the place of one float, so
// a vertex counts as six floats.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Copies the bytes instead of converting the values, which keeps the colour's bits as they are.
// One quad is 36 floats and gives six vertices.
std::vector<Vertex> Split(const std::vector<float>& f)
{
    std::vector<Vertex> out(f.size() / 6);
    std::memcpy(out.data(), f.data(), out.size() * sizeof(Vertex));
    return out;
}

} // namespace

TEST(QuadBlockArray, AtlasCellsLiftAndTurnTheQuads)
{
    // Four columns, each cell a quarter wide and half high. Frame 6 is column 6 % 4 = 2 and row 6
    // / 4 = 1, so its cell runs from u 0.5 to 0.75 and from v 0.5 to 1.
    QV::QuadBlockArray* a = qv_QuadBlockArray_Create(nullptr, 4, 0.25f, 0.5f);
    a->blocks.push_back(qvQuadBlock{{1, 2, 3}, 6, 2, 4, 0x80FF0000u, 0});
    struct Case {
        const char* what;
        float heightFactor, rotation;
        float bottom, top, leftX;
    };
    // The quad is 4 high and stands at y = 2. Centred it spans 0 to 4; a factor of 0.5 lifts it by
    // 0.5 * 4 = 2, to 2 to 6.
    const Case cases[] = {
        {"centred", 0, 0, 0, 4, 0},
        {"standing on its point", 0.5f, 0, 2, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->heightFactor = c.heightFactor;
        const std::vector<Vertex> v = Split(a->Vertices(qvV3{1, 0, 0}, qvV3{0, 1, 0}));
        ASSERT_EQ(v.size(), 6u);
        // Frame 6 of 4 columns: column 2 of row 1.
        EXPECT_FLOAT_EQ(v[0].u, 0.5f);
        EXPECT_FLOAT_EQ(v[0].v, 0.5f);
        EXPECT_FLOAT_EQ(v[1].u, 0.75f);
        EXPECT_FLOAT_EQ(v[1].v, 1.0f);
        // Vertex 0 is the top left, 1 the bottom right.
        EXPECT_FLOAT_EQ(v[0].x, 0);
        EXPECT_FLOAT_EQ(v[1].x, 2);
        EXPECT_FLOAT_EQ(v[0].y, c.top);
        EXPECT_FLOAT_EQ(v[1].y, c.bottom);
        EXPECT_FLOAT_EQ(v[0].z, 3);
        for (const Vertex& x : v) EXPECT_EQ(x.colour, 0x80FF0000u); // the quad's own colour
    }
    // Turned 90 degrees: right becomes -up, up becomes right.
    a->heightFactor = 0;
    a->blocks[0].rotation = 90;
    std::vector<Vertex> v = Split(a->Vertices(qvV3{1, 0, 0}, qvV3{0, 1, 0}));
    // Top left: P - R + U+ = P + (0, 1, 0) + (2, 0, 0).
    EXPECT_NEAR(v[0].x, 3, 1e-5f);
    EXPECT_NEAR(v[0].y, 3, 1e-5f);
    // The spin adds to every quad's turn with the flag only.
    qv_QuadBlocks_SetSpin(-90);
    v = Split(a->Vertices(qvV3{1, 0, 0}, qvV3{0, 1, 0}));
    EXPECT_NEAR(v[0].x, 3, 1e-5f);
    a->sortFlags = QV_QUADS_SPIN;
    v = Split(a->Vertices(qvV3{1, 0, 0}, qvV3{0, 1, 0}));
    EXPECT_NEAR(v[0].x, 0, 1e-5f);
    qv_QuadBlocks_SetSpin(0);
    a->blocks.clear();
    EXPECT_TRUE(a->Vertices(qvV3{1, 0, 0}, qvV3{0, 1, 0}).empty());
    a->Draw(0, 0, 0); // nothing to draw, no device: nothing happens

    qvSceneWriter w;
    a->WriteTagged(0, w);
    EXPECT_EQ(w.bytes, (std::vector<uint8_t>{'Q', 'U', 'A', 'D'}));
    a->Release();
}

TEST(QuadBlockArray, SortsNearestFirstWhenItsFlagsAskAndCapturesIntoTheSortedList)
{
    QV::QuadBlockArray* a = qv_QuadBlockArray_Create(nullptr, 1, 1, 1);
    QV::Lump* lump = qv_Lump_CreateWithObject("sparkles", a);
    QV::Lump* camera = qv_Lump_New("camera");
    lump->matrix.P = qvV3{0, 0, 10};
    camera->matrix.P = qvV3{0, 0, 20}; // (0, 0, 10) in the array's space
    // Refilled before each case because Sort changes the blocks themselves. The frame number
    // repeats z, so it serves as the block's name when the order is read back.
    const auto fill = [&] {
        a->blocks.clear();
        for (float z : {0.0f, 9.0f, 30.0f, 12.0f}) a->blocks.push_back(qvQuadBlock{{0, 0, z}, uint16_t(z), 1, 1, 0xFFFFFFFF, 0});
    };
    const auto order = [&] {
        std::vector<int> o;
        for (const qvQuadBlock& b : a->blocks) o.push_back(b.frame);
        return o;
    };
    // Seen from z = 10 the distances of 0, 9, 30 and 12 are 10, 1, 20 and 2, which gives 9, 12, 0,
    // 30.
    const std::vector<int> unsorted{0, 9, 30, 12}, sorted{9, 12, 0, 30};
    struct Case {
        const char* what;
        uint32_t flags;
        bool renderTarget;
        uint32_t visited, sortedAt, frame;
        std::vector<int> expect;
        uint32_t visitedAfter;
    };
    // The plain flag sorts at each visit. The gap flag sorts only if the array was not visited in
    // the frame before and has not been sorted in this one, and it wins when both are set. Drawing
    // into an image neither sorts nor records the visit, so it cannot hide a gap from the main
    // view.
    const Case cases[] = {
        {"every visit", QV_QUADS_SORT, false, 9, 9, 10, sorted, 10},
        {"no flags", 0, false, 9, 9, 10, unsorted, 10},
        {"into an image", QV_QUADS_SORT, true, 7, 7, 10, unsorted, 7},
        {"after a gap", QV_QUADS_SORT_AFTER_GAP, false, 5, 5, 10, sorted, 10},
        {"visited last frame", QV_QUADS_SORT_AFTER_GAP, false, 9, 5, 10, unsorted, 10},
        {"sorted this frame", QV_QUADS_SORT_AFTER_GAP, false, 5, 10, 10, unsorted, 10},
        {"both flags: the gap rule", QV_QUADS_SORT | QV_QUADS_SORT_AFTER_GAP, false, 9, 5, 10, unsorted, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        a->sortFlags = c.flags;
        a->visitedFrame = c.visited;
        a->sortedFrame = c.sortedAt;
        a->Sort(lump, camera, c.renderTarget, c.frame);
        EXPECT_EQ(order(), c.expect);
        EXPECT_EQ(a->visitedFrame, c.visitedAfter);
    }

    qvCaptureLists lists;
    EXPECT_EQ(a->Capture(lump, 0, &lists), 0u);
    EXPECT_EQ(a->Capture(lump, 2, &lists), 0u);
    ASSERT_EQ(lists.lists[2].size(), 1u);
    EXPECT_EQ(lists.lists[2][0].lump, lump);
    EXPECT_EQ(lists.lists[2][0].object, a);
    EXPECT_EQ(lists.lists[2][0].word, 2u);

    // The bounds: a sphere of the radius about the lump's world position.
    QV::CullVolume volume{};
    // A point is inside when its dot product with the normal is at least the plane's distance.
    // These planes let through everything near the origin, so plane 0 alone decides.
    for (qvPlane& p : volume.planes) p = qvPlane{{1, 0, 0}, -100};
    volume.planes[0] = qvPlane{{0, 0, -1}, -5}; // inside while z <= 5
    lump->worldMatrix.P = qvV3{0, 0, 6};
    a->radius = 0.5f;
    // The centre at z = 6 is 1 beyond the plane. A radius of 0.5 does not reach it and the array
    // is culled; a radius of 2 reaches back to z = 4.
    EXPECT_EQ(a->Classify(&volume, lump, nullptr), 0);
    a->radius = 2;
    EXPECT_NE(a->Classify(&volume, lump, nullptr), 0);
    qv_Lump_Destroy(lump);
    qv_Lump_Destroy(camera);
    a->Release(); // the lump took a reference of its own
}

TEST(QuadBlockArray, ADrawSendsSixVerticesAQuadFacingTheCameraInTheLumpsSpace)
{
    qv_Shader_SetRequiredPixelLevel(1);
    QV::qvPresentParams params;
    params.width = params.height = 64;
    auto device = std::make_unique<QV::FakeGfxDevice>(params);
    ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
    std::vector<std::vector<Vertex>> draws;
    device->onDraw = [&](QV::FakeGfxDevice& d, uint32_t type, uint32_t, uint32_t primitives) {
        uint32_t stride = 0;
        size_t size = 0;
        const uint8_t* bytes = d.StreamBytes(0, &size, &stride);
        std::vector<Vertex> v;
        // A draw of another type or layout is recorded as an empty list, so it still counts as a
        // draw but fails the vertex count.
        if (type == QV::PT_TRIANGLELIST && stride == sizeof(Vertex) && bytes && size >= primitives * 3 * stride) {
            v.resize(primitives * 3);
            std::memcpy(v.data(), bytes, v.size() * sizeof(Vertex));
        }
        draws.push_back(v);
    };
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    qv_SetCurrentViewProjection(identity);

    QV::QuadBlockArray* a = qv_QuadBlockArray_Create(nullptr, 1, 1, 1);
    QV::Lump* lump = qv_Lump_CreateWithObject("dust", a);
    // The lump is turned a quarter about y: the camera's right (world x) is the lump's z.
    lump->worldMatrix.X = qvV3{0, 0, -1};
    lump->worldMatrix.Z = qvV3{1, 0, 0};
    qvModelDrawView view;
    // Draw takes the view and the item as integers that hold their addresses.
    qvCaptureItem item{lump, nullptr, nullptr, a, 1};
    a->Draw(reinterpret_cast<uintptr_t>(&view), reinterpret_cast<uintptr_t>(&item), 0);
    EXPECT_TRUE(draws.empty()) << "no quads, no draw";
    a->blocks.push_back(qvQuadBlock{{0, 0, 0}, 0, 2, 2, 0xFF00FF00u, 0});
    a->blocks.push_back(qvQuadBlock{{5, 0, 0}, 0, 2, 2, 0xFF0000FFu, 0});
    a->Draw(reinterpret_cast<uintptr_t>(&view), reinterpret_cast<uintptr_t>(&item), 0);
    // Both quads go in a single call; vertex 6 is the first corner of the second quad.
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].size(), 12u);
    // Top left of the first quad: P - right + up, right being the lump's z.
    EXPECT_NEAR(draws[0][0].x, 0, 1e-5f);
    EXPECT_NEAR(draws[0][0].y, 1, 1e-5f);
    EXPECT_NEAR(draws[0][0].z, -1, 1e-5f);
    EXPECT_EQ(draws[0][0].colour, 0xFF00FF00u);
    EXPECT_EQ(draws[0][6].colour, 0xFF0000FFu);
    EXPECT_NEAR(draws[0][6].x, 5, 1e-5f);
    qv_Lump_Destroy(lump);
    a->Release();
    qv_SetCurrentViewProjection(nullptr);
    // The hook refers to the local draws, which is destroyed before the device, so it is cleared
    // first.
    device->onDraw = nullptr;
    qv_Display_Close();
}
