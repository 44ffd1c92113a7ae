// Splines: the 'SPLN' record's round trip and its refusals, and evaluation with no, one and two
// points, through every point, with the segment index clamped at both ends.
#include "engine/maths/Spline.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/SplineLump.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

namespace {

TEST(Spline, RecordRoundTripsAndDamagedOnesAreRefused)
{
    QV::Spline spline;
    spline.points = {{0, 0, 0}, {1, 2, 3}, {4, 0, -1}};
    spline.flags = 1;
    qvSceneWriter w;
    ASSERT_EQ(spline.WriteTagged(0, w), 0);
    // A 4-byte tag and 12 bytes of header, then three points of 12 bytes.
    EXPECT_EQ(w.bytes.size(), 16u + 36u);
    // The tag is handed over separately, so the stream starts just after it. Nothing may be left
    // at the end: the reader takes exactly what was written.
    qvSceneStream in(w.bytes.data() + 4, w.bytes.size() - 4);
    auto* back = dynamic_cast<QV::Spline*>(qv_LumpObject_AllocateUsingSaveType(in, "", qv_SaveTag("SPLN"), nullptr, 0x400));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->flags, 1u);
    ASSERT_EQ(back->points.size(), 3u);
    EXPECT_EQ(back->points[1].z, 3.0f);
    EXPECT_EQ(in.Left(), 0u);
    back->Release();
    std::vector<uint8_t> bad(w.bytes.begin() + 4, w.bytes.end());
    // This is the low byte of the count, so 3 becomes 255 and the points would need 255 * 12 =
    // 3060 bytes where 36 remain. The reader has to return null and set error 30.
    bad[8] = 0xFF; // a count past the end
    qvSceneStream hostile(bad.data(), bad.size());
    EXPECT_EQ(qv_Spline_Read(hostile, "", nullptr, 0, 0x400), nullptr);
    EXPECT_EQ(qv_GetLastError(), 30);
}

TEST(Spline, EvaluationClampsAndPassesThroughItsPoints)
{
    qvV3 out{9, 9, 9};
    // With no points the call fails and leaves out untouched, which the 9s make visible.
    EXPECT_FALSE(qv_Spline_Evaluate(nullptr, 0, 0, 0.5f, out));
    EXPECT_EQ(out.x, 9.0f);
    const qvV3 one[] = {{1, 2, 3}};
    ASSERT_TRUE(qv_Spline_Evaluate(one, 1, 5, 0.7f, out));
    EXPECT_EQ(out.y, 2.0f);
    const qvV3 two[] = {{0, 0, 0}, {2, 4, 0}};
    ASSERT_TRUE(qv_Spline_Evaluate(two, 2, 0, 0.5f, out));
    EXPECT_FLOAT_EQ(out.x, 1.0f); // the ends repeated: a straight segment
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    const qvV3 four[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
    struct Case {
        int segment;
        float t;
        qvV3 expect;
    } cases[] = {
        {0, 0, {0, 0, 0}},
        {1, 0, {1, 1, 0}},
        {2, 1, {3, 1, 0}},
        {-1, 0, {0, 0, 0}},
        {-1, 1, {1, 1, 0}},
        {7, 1, {3, 1, 0}},
        {7, 0, {2, 0, 0}},
        {1, -3, {1, 1, 0}},
        {1, 4, {2, 0, 0}},
    };
    // Four points make segments 0 to 2, so -1 counts as 0 and 7 as 2. t is held to 0..1 as well:
    // segment 1 gives its start (1, 1) at t = -3 and its end (2, 0) at t = 4.
    for (const Case& c : cases) {
        ASSERT_TRUE(qv_Spline_Evaluate(four, 4, c.segment, c.t, out));
        EXPECT_FLOAT_EQ(out.x, c.expect.x) << c.segment << " " << c.t;
        EXPECT_FLOAT_EQ(out.y, c.expect.y) << c.segment << " " << c.t;
    }
    qvV3 slope;
    ASSERT_TRUE(qv_Spline_Tangent(four, 4, 1, 0, slope));
    EXPECT_FLOAT_EQ(slope.x, 1.0f); // (p2 - p0) / 2
    // One point has a position but no direction, so the tangent fails where evaluation succeeds.
    EXPECT_FALSE(qv_Spline_Tangent(one, 1, 0, 0, slope));
}

} // namespace
