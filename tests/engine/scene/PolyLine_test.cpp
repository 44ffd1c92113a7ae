// Poly-lines on the recording fake: the chunks of long and closed lines and the vertices each
// draw sends, segments with colours, the markers' places and colours, and the lump object's
// record, capture and point list.
#include "engine/render/Draw2D.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/ShaderCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/PolyLine.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace QV;

namespace {

// One draw call as the fake device saw it. The positions are copied while the call runs, so they
// can still be compared after DrawLine has destroyed the lump.
struct Drawn {
    uint32_t type, primitives, stride;
    std::vector<float> firstVertex, lastVertex; // x, y, z
    size_t vertices;
};

// Gives each test a display on a fresh fake device whose draw hook fills draws, with an identity
// view-projection.
class PolyLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = 320;
        params.height = 240;
        device = std::make_unique<FakeGfxDevice>(params);
        ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
        // The hook appends one record a call, so draws keeps the order in which the calls were
        // sent. It ignores the third argument and reads from the start of the bytes reported for
        // stream 0.
        device->onDraw = [this](FakeGfxDevice& d, uint32_t type, uint32_t, uint32_t primitives) {
            uint32_t stride = 0;
            size_t size = 0;
            const uint8_t* bytes = d.StreamBytes(0, &size, &stride);
            Drawn drawn{type, primitives, stride, {}, {}, 0};
            // A strip of n lines has n + 1 vertices, a line list 2n and a triangle list 3n, so
            // 1999 strip lines need 2000 vertices. Any other type is counted as a triangle list.
            drawn.vertices = type == PT_LINESTRIP ? primitives + 1 : type == PT_LINELIST ? primitives * 2
                                                                                         : primitives * 3;
            // A stream too short for the call is not read at all. Both vectors then stay empty,
            // which the strip test catches by asking for three floats.
            if (bytes && stride && drawn.vertices * stride <= size) {
                const auto* first = reinterpret_cast<const float*>(bytes);
                const auto* last = reinterpret_cast<const float*>(bytes + (drawn.vertices - 1) * stride);
                drawn.firstVertex.assign(first, first + 3);
                drawn.lastVertex.assign(last, last + 3);
            }
            draws.push_back(drawn);
        };
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        qv_SetCurrentViewProjection(identity);
    }
    void TearDown() override
    {
        qv_SetCurrentViewProjection(nullptr);
        qv_PolyLine_ReleaseMarkers();
        // The hook points into this fixture, so it is cleared before the display closes and before
        // the fixture's members go.
        device->onDraw = nullptr;
        qv_Display_Close();
    }
    // Point i stands at x = i, so a vertex's x tells which point it came from. Its y runs from 0
    // to 6 and starts again, and its colour is i below a full top byte.
    static PolyLine* Line(uint32_t points, uint32_t flags, float size = 1.0f)
    {
        PolyLine* line = qv_PolyLine_Create(flags, size, nullptr);
        for (uint32_t i = 0; i < points; ++i) qv_PolyLine_AddPoint(line, qvV3{float(i), float(i % 7), 0}, 0xFF000000u | i);
        return line;
    }
    void DrawLine(PolyLine* line)
    {
        Lump* lump = qv_Lump_CreateWithObject("line", line);
        // Cleared for each line, so the counts in the tests are those of the latest line only.
        draws.clear();
        qv_PolyLine_Draw(line, lump);
        qv_Lump_Destroy(lump);
    }
    qvPresentParams params;
    std::unique_ptr<FakeGfxDevice> device;
    std::vector<Drawn> draws;
};

TEST_F(PolyLineTest, LongLinesJoinTheirChunksAndClosedOnesReturnOnce)
{
    struct Case {
        uint32_t points, flags;
        std::vector<qvPolyLineChunk> chunks;
    };
    // Each chunk is first point, vertex count and whether it returns to the start. A strip chunk
    // begins on the last point of the one before: 4500 points give 0 to 1999, 1999 to 3998 and
    // 3998 to 4499, the last being 502 vertices. Closing adds one vertex to the last chunk, making
    // 503, and may take a chunk to 2001. Separate segments share no point, so their chunks start
    // at 0, 2000 and 4000, and the closed flag changes nothing there.
    const Case cases[] = {
        {1, 0, {}},
        {2, 0, {{0, 2, false}}},
        {4500, 0, {{0, 2000, false}, {1999, 2000, false}, {3998, 502, false}}},
        {2001, 0, {{0, 2000, false}, {1999, 2, false}}},
        {2000, QV_POLYLINE_CLOSED, {{0, 2001, true}}},
        {4500, QV_POLYLINE_CLOSED, {{0, 2000, false}, {1999, 2000, false}, {3998, 503, true}}},
        {4500, QV_POLYLINE_SEGMENTS | QV_POLYLINE_CLOSED, {{0, 2000, false}, {2000, 2000, false}, {4000, 500, false}}},
    };
    for (const Case& c : cases) {
        const std::vector<qvPolyLineChunk> chunks = qv_PolyLine_Chunks(c.points, c.flags);
        // Fatal on a mismatch, because the loop below uses the returned count to index the
        // expected chunks.
        ASSERT_EQ(chunks.size(), c.chunks.size()) << c.points << " " << c.flags;
        for (size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].first, c.chunks[i].first) << c.points << " chunk " << i;
            EXPECT_EQ(chunks[i].vertices, c.chunks[i].vertices) << c.points << " chunk " << i;
            EXPECT_EQ(chunks[i].closes, c.chunks[i].closes) << c.points << " chunk " << i;
        }
    }
}

TEST_F(PolyLineTest, A4500PointLineDrawsThreeJoinedStrips)
{
    DrawLine(Line(4500, 0));
    ASSERT_EQ(draws.size(), 3u);
    // One line fewer than each chunk's vertices. Together they make 4499, the number of lines
    // between 4500 points, so no line is missing or sent twice.
    const uint32_t lines[3] = {1999, 1999, 501};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[i].type, uint32_t(PT_LINESTRIP));
        EXPECT_EQ(draws[i].primitives, lines[i]);
        // Three floats of position and nothing else, as the line has no colours flag.
        EXPECT_EQ(draws[i].stride, 12u);
        ASSERT_EQ(draws[i].firstVertex.size(), 3u);
    }
    // Each chunk starts where the one before ended: no gap between them.
    EXPECT_EQ(draws[1].firstVertex, draws[0].lastVertex);
    EXPECT_EQ(draws[2].firstVertex, draws[1].lastVertex);
    // x is the point's index, so this shows that the last point was reached.
    EXPECT_FLOAT_EQ(draws[2].lastVertex[0], 4499.0f);
}

TEST_F(PolyLineTest, AClosedLineOfUpTo2000PointsIsOneStripBackToItsStart)
{
    // 2000 is the most points that still close within one strip. A closed line has as many lines
    // as points, and its extra vertex repeats point 0.
    for (uint32_t points : {3u, 2000u}) {
        DrawLine(Line(points, QV_POLYLINE_CLOSED | QV_POLYLINE_COLOURS));
        ASSERT_EQ(draws.size(), 1u) << points;
        EXPECT_EQ(draws[0].primitives, points) << points;
        EXPECT_EQ(draws[0].stride, 16u); // with colours
        EXPECT_EQ(draws[0].lastVertex, draws[0].firstVertex) << points;
    }
    // Seven points pair up into three segments; the seventh has no partner and is not drawn.
    DrawLine(Line(7, QV_POLYLINE_SEGMENTS));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, uint32_t(PT_LINELIST));
    EXPECT_EQ(draws[0].primitives, 3u);
    // One point makes no line, so no draw is sent at all.
    DrawLine(Line(1, 0));
    EXPECT_TRUE(draws.empty());
}

TEST_F(PolyLineTest, MarkersTakeTheirPlacesAndColours)
{
    // The top byte is zero here while the points' colours have it full, so a marker that took its
    // point's colour would fail.
    const uint32_t magenta = 0xFF00FF, yellow = 0xFFFF00, green = 0x00FF00, red = 0xFF0000;
    struct Case {
        uint32_t flags;
        std::vector<std::pair<bool, uint32_t>> markers; // arrow?, colour
    };
    // Four points, three lines between them. Diamonds stand on every point and come before the
    // arrows. With the ends flag the first and last diamonds turn green and red, and each line
    // gets a yellow arrow. Ends alone put an arrow on the first and last points; adding arrows
    // puts one yellow arrow between them, on the middle line. As segments the points make two
    // lines and so two arrows, and a closed line has a fourth arrow for its way back.
    const Case cases[] = {
        {QV_POLYLINE_DIAMONDS, {{false, magenta}, {false, magenta}, {false, magenta}, {false, magenta}}},
        {QV_POLYLINE_DIAMONDS | QV_POLYLINE_ENDS, {{false, green}, {false, magenta}, {false, magenta}, {false, red}, {true, yellow}, {true, yellow}, {true, yellow}}},
        {QV_POLYLINE_ENDS, {{true, green}, {true, red}}},
        {QV_POLYLINE_ENDS | QV_POLYLINE_ARROWS, {{true, green}, {true, yellow}, {true, red}}},
        {QV_POLYLINE_ARROWS | QV_POLYLINE_SEGMENTS, {{true, yellow}, {true, yellow}}},
        {QV_POLYLINE_ARROWS | QV_POLYLINE_CLOSED, {{true, yellow}, {true, yellow}, {true, yellow}, {true, yellow}}},
    };
    for (const Case& c : cases) {
        PolyLine* line = Line(4, c.flags);
        const std::vector<qvPolyLineMarker> markers = qv_PolyLine_Markers(line, qv_M34_Identity());
        ASSERT_EQ(markers.size(), c.markers.size()) << c.flags;
        for (size_t i = 0; i < markers.size(); ++i) {
            EXPECT_EQ(markers[i].arrow, c.markers[i].first) << c.flags << " marker " << i;
            EXPECT_EQ(markers[i].colour, c.markers[i].second) << c.flags << " marker " << i;
        }
        line->Release();
    }
    // An arrow lies along its segment, centred on its middle, scaled by the size; the end arrows
    // sit on the end points.
    PolyLine* line = qv_PolyLine_Create(QV_POLYLINE_ENDS | QV_POLYLINE_ARROWS, 2.0f, nullptr);
    for (float x : {0.0f, 10.0f, 20.0f, 30.0f}) qv_PolyLine_AddPoint(line, qvV3{x, 0, 0}, 0xFFFFFFFF);
    const std::vector<qvPolyLineMarker> arrows = qv_PolyLine_Markers(line, qv_M34_Identity());
    ASSERT_EQ(arrows.size(), 3u);
    // The middle arrow belongs to the line from 10 to 20. Its origin is at 13 and its axis is 2
    // long, so local y = 1 falls on 15.
    const float centres[3] = {0.0f, 15.0f, 30.0f};
    for (size_t i = 0; i < 3; ++i) {
        const qvM34& m = arrows[i].transform;
        EXPECT_NEAR(m.Y.x, 2.0f, 1e-5f) << i; // the cone's axis along +X, twice as long
        EXPECT_NEAR(m.Y.y, 0.0f, 1e-5f) << i;
        EXPECT_NEAR(m.P.x + m.Y.x, centres[i], 1e-4f) << i; // its middle (local y = 1) on the place
        EXPECT_NEAR(m.P.y, 0.0f, 1e-5f) << i;
    }
    // Drawn: the strip, then each marker as its own triangle list.
    DrawLine(line);
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].type, uint32_t(PT_LINESTRIP));
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(draws[i].type, uint32_t(PT_TRIANGLELIST));
        EXPECT_EQ(draws[i].primitives, 20u); // the cone's sides and base
    }
}

TEST_F(PolyLineTest, TheObjectWritesItsTagCapturesItselfAndFreesItsPoints)
{
    PolyLine* empty = qv_PolyLine_Create(0, 1.0f, nullptr);
    // Clearing a line that has no points must leave it a valid empty list, which the points added
    // further down then rely on.
    qv_PolyLine_Clear(empty);
    EXPECT_EQ(empty->count, 0u);
    EXPECT_EQ(empty->head, nullptr);
    EXPECT_EQ(empty->tail, nullptr);
    qvSceneWriter writer;
    // The record is the four tag bytes alone; no point data follows.
    EXPECT_EQ(empty->WriteTagged(0, writer), 0);
    ASSERT_EQ(writer.bytes.size(), 4u);
    EXPECT_EQ(std::memcmp(writer.bytes.data(), "LINE", 4), 0);
    EXPECT_EQ(writer.byteCount, 4u);
    EXPECT_EQ(empty->GetModel(), nullptr);
    EXPECT_EQ(empty->LineKind(), 2u);

    Lump* lump = qv_Lump_CreateWithObject("line", empty);
    qvCaptureLists lists;
    // A line goes into the list kept for poly-lines, whatever the word, and none of the numbered
    // lists receives it. The word is only stored with the item. The line is still empty here, so
    // capture does not depend on its points.
    EXPECT_EQ(empty->Capture(lump, 0x55, &lists), 0u);
    ASSERT_EQ(lists.polyLines.size(), 1u);
    EXPECT_EQ(lists.polyLines[0].lump, lump);
    EXPECT_EQ(lists.polyLines[0].word, 0x55u);
    EXPECT_EQ(lists.polyLines[0].group, nullptr);
    for (auto& list : lists.lists) EXPECT_TRUE(list.empty());

    ASSERT_EQ(qv_PolyLine_AddPoint(empty, qvV3{1, 2, 3}, 0xFF112233), 0);
    ASSERT_EQ(qv_PolyLine_AddPoint(empty, qvV3{4, 5, 6}, 0xFF445566), 0);
    EXPECT_EQ(empty->count, 2u);
    // Points are linked in the order they were added, so with two of them the head leads straight
    // to the tail.
    EXPECT_EQ(empty->head->next, empty->tail);
    EXPECT_FLOAT_EQ(empty->tail->position.z, 6.0f);
    // A null line is refused with an error code instead of being followed.
    EXPECT_EQ(qv_PolyLine_AddPoint(nullptr, qvV3{}, 0), 30);
    qv_Lump_Destroy(lump); // frees the line and its points (the sanitiser build checks)
    // A line without points or a lump: its release frees nothing else.
    qv_PolyLine_Create(QV_POLYLINE_CLOSED, 1.0f, nullptr)->Release();
}

} // namespace
