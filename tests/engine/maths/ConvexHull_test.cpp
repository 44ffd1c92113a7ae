// The convex hull builder: result codes, the topology of solid hulls built from random clouds,
// flat polygons and the fixed-table limits.
#include "engine/maths/ConvexHull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// A hull over caller-owned arrays sized like a form's.
struct HullBuffers {
    std::vector<qvV3> vertices;
    std::vector<qvHullEdge> edges;
    std::vector<qvPlane> planes;
    std::vector<qvHullEdgeFaces> edgeFaces;
    qvHull hull;

    // A negative capacity picks the size a form would use for this many points; zero or more
    // overrides it, which lets a test run the builder out of room.
    explicit HullBuffers(const std::vector<qvV3>& points, int edgeCap = -1, int planeCap = -1)
    {
        const int n = int(points.size());
        // The builder shrinks the vertex array in place, so it works on a copy and the caller
        // keeps the full input to check against.
        vertices = points;
        edges.resize(edgeCap >= 0 ? edgeCap : qv_Form_EdgeCapacity(n));
        planes.resize(planeCap >= 0 ? planeCap : qv_Form_PlaneCapacity(n));
        edgeFaces.resize(edges.size());
        // On entry this is the number of input points; after Build it is the number of corners
        // kept.
        hull.vertexCount = int16_t(n);
        // The hull holds raw pointers into the vectors above. A copied HullBuffers would still
        // point at the source's arrays, and resizing a vector would leave its pointer dangling.
        hull.vertices = vertices.data();
        hull.edges = edges.data();
        hull.planes = planes.data();
        hull.vertexCapacity = n;
        hull.edgeCapacity = int(edges.size());
        hull.planeCapacity = int(planes.size());
    }
    int Build() { return qv_ConvexHull_Build(hull, edgeFaces.data()); }
};

// Scales the raw 32-bit output by 2^32 instead of using a standard distribution, whose results
// differ between libraries, so a seed gives the same cloud everywhere. Narrowing to float can
// round the top values up to 1, so hi itself can occur.
float Uniform(std::mt19937& rng, float lo, float hi) { return lo + (hi - lo) * float(rng() / 4294967296.0); }

std::vector<qvV3> Cloud(uint32_t seed, int count, float flatness)
{
    std::mt19937 rng(seed);
    std::vector<qvV3> out;
    // Braced initialisers are evaluated left to right, so x, y and z take their random numbers in
    // a fixed order.
    for (int i = 0; i < count; ++i)
        out.push_back(qvV3{Uniform(rng, -1, 1), Uniform(rng, -1, 1), flatness * Uniform(rng, -1, 1)});
    return out;
}

// Checks a solid hull: every input point inside every plane, Euler's formula, two different faces
// on every edge whose planes hold both ends, every corner an end of some edge, unit normals.
void ExpectValidSolid(const HullBuffers& b, const std::vector<qvV3>& input, const char* what)
{
    const qvHull& h = b.hull;
    SCOPED_TRACE(what);
    EXPECT_EQ(h.vertexCount - h.edgeCount + h.faceCount, 2);
    // Tests the original input rather than the hull's corners, so a point that was wrongly dropped
    // from outside the surface is caught. A failing ASSERT leaves only this helper; the calling
    // test goes on.
    for (const qvV3& p : input)
        for (int f = 0; f < h.faceCount; ++f) ASSERT_LE(qv_V3_Dot(h.planes[f].n, p) - h.planes[f].d, 1e-5f) << "face " << f;
    for (int f = 0; f < h.faceCount; ++f) EXPECT_NEAR(qv_V3_Length(h.planes[f].n), 1.0f, 1e-5f);
    std::vector<int> used(h.vertexCount, 0);
    std::set<std::pair<int, int>> pairs;
    for (int e = 0; e < h.edgeCount; ++e) {
        const qvHullEdge edge = h.edges[e];
        // These index checks have to come before used[] and the vertex array are read with them;
        // ASSERT returns at once on a bad index.
        ASSERT_LT(edge.a, h.vertexCount);
        ASSERT_LT(edge.b, h.vertexCount);
        ASSERT_NE(edge.a, edge.b);
        used[edge.a] = used[edge.b] = 1;
        // Ordering the two ends makes a-b and b-a the same key, so an edge stored once in each
        // direction counts as a duplicate.
        EXPECT_TRUE(pairs.insert({std::min(edge.a, edge.b), std::max(edge.a, edge.b)}).second) << "edge twice";
        const qvHullEdgeFaces ef = b.edgeFaces[e];
        ASSERT_LT(ef.f0, h.faceCount);
        ASSERT_LT(ef.f1, h.faceCount);
        EXPECT_NE(ef.f0, ef.f1);
        // Both ends must lie on both planes. The check is two-sided and looser than the 1e-5
        // above, so a corner may sit up to 2e-4 inside a face it belongs to.
        for (uint16_t f : {ef.f0, ef.f1})
            for (uint16_t v : {edge.a, edge.b})
                EXPECT_NEAR(qv_V3_Dot(h.planes[f].n, h.vertices[v]), h.planes[f].d, 2e-4f) << "edge " << e << " face " << f;
    }
    for (int v = 0; v < h.vertexCount; ++v) EXPECT_TRUE(used[v]) << "corner " << v << " unused";
}

TEST(ConvexHullBuild, CubeAndSimplexHaveTheirCorners)
{
    std::vector<qvV3> cube;
    for (int i = 0; i < 8; ++i) cube.push_back(qvV3{float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    cube.push_back(qvV3{0.5f, 0.5f, 0.5f}); // inside: dropped
    cube.push_back(qvV3{0.5f, 0.5f, 1.0f}); // on a face: dropped
    HullBuffers b(cube);
    ASSERT_EQ(b.Build(), QV_HULL_SOLID);
    EXPECT_EQ(b.hull.vertexCount, 8);
    ExpectValidSolid(b, cube, "cube");
    // A cube's faces are squares: the coplanar triangles are merged into 6 faces and 12 edges.
    EXPECT_EQ(b.hull.faceCount, 6);
    EXPECT_EQ(b.hull.edgeCount, 12);

    std::vector<qvV3> tetra = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    HullBuffers t(tetra);
    ASSERT_EQ(t.Build(), QV_HULL_SOLID);
    EXPECT_EQ(t.hull.faceCount, 4);
    EXPECT_EQ(t.hull.edgeCount, 6);
    ExpectValidSolid(t, tetra, "tetrahedron");
}

TEST(ConvexHullBuild, RandomCloudsGiveValidHulls)
{
    struct Case {
        const char* what;
        int count;
        float flatness;
    };
    const Case cases[] = {
        {"small cloud", 7, 1.0f},
        {"ten points", 10, 1.0f},
        {"eleven points", 11, 1.0f},
        {"large cloud", 200, 1.0f},
        {"nearly coplanar", 40, 1e-3f},
    };
    for (const Case& c : cases)
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            // Adding the count keeps the cases apart: the same seed number starts a different
            // random sequence for 10 points than for 11.
            const std::vector<qvV3> input = Cloud(seed * 7919u + uint32_t(c.count), c.count, c.flatness);
            HullBuffers b(input);
            const int r = b.Build();
            ASSERT_EQ(r, QV_HULL_SOLID) << c.what << " seed " << seed;
            ExpectValidSolid(b, input, c.what);
        }
}

TEST(ConvexHullBuild, ThinCloudsGiveASurfaceOrFailCleanly)
{
    // Clouds only a few tolerances thick: the build either closes a convex surface round every
    // point or reports 8 with nothing left behind.
    for (float flatness : {1e-4f, 2e-5f})
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            const std::vector<qvV3> input = Cloud(seed * 104729u, 40, flatness);
            HullBuffers b(input);
            const int r = b.Build();
            if (r == QV_HULL_FAILED) {
                EXPECT_EQ(b.hull.vertexCount + b.hull.edgeCount + b.hull.faceCount, 0);
                continue;
            }
            ASSERT_TRUE(r == QV_HULL_SOLID || r == QV_HULL_PLANAR) << r;
            // Euler's formula holds only for solids. A flat result with n corners has n edges and
            // n + 2 planes, so a triangle would give 3 - 3 + 5 = 5.
            if (r == QV_HULL_SOLID) {
                EXPECT_EQ(b.hull.vertexCount - b.hull.edgeCount + b.hull.faceCount, 2);
            }
            for (const qvV3& p : input) {
                for (int f = 0; f < b.hull.faceCount; ++f)
                    EXPECT_LE(qv_V3_Dot(b.hull.planes[f].n, p) - b.hull.planes[f].d, 1e-4f);
            }
        }
}

TEST(ConvexHullBuild, SphereCloudKeepsEveryPoint)
{
    std::vector<qvV3> points;
    // z runs from -63/64 to 63/64 and never reaches a pole, so r stays above zero and the points
    // stay distinct. All lie on the unit sphere, where none can be inside the hull of the others,
    // hence 64 corners out.
    for (int i = 0; i < 64; ++i) {
        const float z = -1.0f + (2.0f * float(i) + 1.0f) / 64.0f;
        const float r = std::sqrt(1 - z * z), a = 2.39996323f * float(i);
        points.push_back(qvV3{r * std::cos(a), r * std::sin(a), z});
    }
    HullBuffers b(points);
    ASSERT_EQ(b.Build(), QV_HULL_SOLID);
    EXPECT_EQ(b.hull.vertexCount, 64);
    ExpectValidSolid(b, points, "sphere");
}

TEST(ConvexHullBuild, DegenerateInputs)
{
    struct Case {
        const char* what;
        std::vector<qvV3> points;
        int result, corners, edges, faces;
    };
    // Flat results have one side plane per edge plus two for the faces of the sheet: 3 + 2 = 5, 4
    // + 2 = 6, 6 + 2 = 8. In the coincident case a gap of 0.0005 still counts as one point.
    const Case cases[] = {
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, QV_HULL_PLANAR, 3, 3, 5},
        {"square with inner point", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}}, QV_HULL_PLANAR, 4, 4, 6},
        {"hexagon in a tilted plane",
         {{1, 0, 1}, {0.5f, 0.866f, 0.5f}, {-0.5f, 0.866f, -0.5f}, {-1, 0, -1}, {-0.5f, -0.866f, -0.5f}, {0.5f, -0.866f, 0.5f}},
         QV_HULL_PLANAR,
         6,
         6,
         8},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {-2, -2, -2}, {2, 2, 2}}, QV_HULL_COLLINEAR, 2, 1, 0},
        {"coincident", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3.0005f}, {1, 2, 3}}, QV_HULL_COINCIDENT, 1, 0, 0},
        {"single point", {{1, 2, 3}}, QV_HULL_COINCIDENT, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HullBuffers b(c.points);
        EXPECT_EQ(b.Build(), c.result);
        EXPECT_EQ(b.hull.vertexCount, c.corners);
        EXPECT_EQ(b.hull.edgeCount, c.edges);
        EXPECT_EQ(b.hull.faceCount, c.faces);
        if (c.result == QV_HULL_PLANAR) {
            // Every input point lies within the slab and the side planes.
            for (const qvV3& p : c.points)
                for (int f = 0; f < b.hull.faceCount; ++f)
                    EXPECT_LE(qv_V3_Dot(b.hull.planes[f].n, p) - b.hull.planes[f].d, 1e-5f);
            // The first two planes are the two sides of the sheet; with opposite normals, opposite
            // d values mean no thickness between them.
            EXPECT_NEAR(b.hull.planes[0].d, -b.hull.planes[1].d, 1e-6f);
        }
        if (c.result == QV_HULL_COLLINEAR) {
            // The extremes of the line.
            std::set<float> xs{b.hull.vertices[0].x, b.hull.vertices[1].x};
            // Compared as a set because either extreme may come first.
            EXPECT_EQ(xs, (std::set<float>{-2.0f, 3.0f}));
        }
    }
}

TEST(ConvexHullBuild, FullTablesFailWithEight)
{
    // A flat polygon of more corners than the flat builder holds.
    std::vector<qvV3> circle;
    for (int i = 0; i < 400; ++i)
        circle.push_back(qvV3{std::cos(float(i) * 2.39996323f), std::sin(float(i) * 2.39996323f), 0});
    // Default capacities are used here, so it is the flat builder's own table that runs out and
    // not the caller's arrays.
    HullBuffers flat(circle);
    EXPECT_EQ(flat.Build(), QV_HULL_FAILED);
    EXPECT_EQ(flat.hull.vertexCount, 0);
    EXPECT_EQ(flat.hull.edgeCount, 0);

    // A solid hull whose arrays are too small for its edges and planes.
    const std::vector<qvV3> cloud = Cloud(99, 60, 1.0f);
    // A hull of triangles with V corners has 3V - 6 edges and 2V - 4 faces, so 20 edges and 12
    // planes suffice for 8 corners at most, fewer than this cloud has.
    HullBuffers small(cloud, 20, 12);
    EXPECT_EQ(small.Build(), QV_HULL_FAILED);
    EXPECT_EQ(small.hull.vertexCount, 0);
    EXPECT_EQ(small.hull.faceCount, 0);
}

TEST(ConvexHullDerive, EdgeFacesFromPlanes)
{
    std::vector<qvV3> cube;
    for (int i = 0; i < 8; ++i) cube.push_back(qvV3{float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    HullBuffers b(cube);
    ASSERT_EQ(b.Build(), QV_HULL_SOLID);
    qvHullEdgeFaces table[QV_HULL_EDGE_FACE_TABLE];
    ASSERT_EQ(qv_ConvexHull_DeriveEdgeFaces(b.hull, table, QV_HULL_EDGE_FACE_TABLE), 0);
    for (int e = 0; e < b.hull.edgeCount; ++e) {
        // Which face comes first on an edge may differ between the builder and the derivation, so
        // each pair is compared without order.
        const std::set<int> derived{table[e].f0, table[e].f1}, built{b.edgeFaces[e].f0, b.edgeFaces[e].f1};
        EXPECT_EQ(derived, built) << "edge " << e;
    }
    EXPECT_EQ(qv_ConvexHull_DeriveEdgeFaces(b.hull, table, 4), 1); // more edges than the table
}

} // namespace
