// Our convex hull builder against Bullet's hull computer on the same points: the same corners
// and, once coplanar faces are merged on both sides, the same planes.
#include "engine/maths/ConvexHull.h"
#include "xcheck/Xcheck.h"

#include <LinearMath/btConvexHullComputer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Plane {
    double n[3];
    double d;
};

// Adds a plane unless one already there has the same normal and distance (a coplanar face).
void AddPlane(std::vector<Plane>& planes, const Plane& p)
{
    for (const Plane& q : planes)
        if (q.n[0] * p.n[0] + q.n[1] * p.n[1] + q.n[2] * p.n[2] > 1 - 1e-6 && std::fabs(q.d - p.d) < 1e-5) return;
    planes.push_back(p);
}

struct Reference {
    std::vector<qvV3> corners;
    std::vector<Plane> planes;
};

Reference BulletHull(const std::vector<qvV3>& points)
{
    std::vector<double> coords;
    for (const qvV3& p : points) coords.insert(coords.end(), {double(p.x), double(p.y), double(p.z)});
    btConvexHullComputer hc;
    hc.compute(coords.data(), 3 * sizeof(double), int(points.size()), 0, 0);
    Reference r;
    // Bullet rounds its output corners to its integer grid (errors near 1e-4), so the reference
    // takes the input points they came from.
    auto corner = [&](int v) { return points[size_t(hc.original_vertex_index[v])]; };
    for (int i = 0; i < hc.vertices.size(); ++i) r.corners.push_back(corner(i));
    for (int f = 0; f < hc.faces.size(); ++f) {
        // Newell's normal of the face polygon, outward for Bullet's counter-clockwise faces.
        const btConvexHullComputer::Edge* first = &hc.edges[hc.faces[f]];
        const btConvexHullComputer::Edge* e = first;
        double n[3] = {0, 0, 0}, c[3] = {0, 0, 0};
        int count = 0;
        do {
            const qvV3 a = corner(e->getSourceVertex());
            const qvV3 b = corner(e->getTargetVertex());
            n[0] += (double(a.y) - double(b.y)) * (double(a.z) + double(b.z));
            n[1] += (double(a.z) - double(b.z)) * (double(a.x) + double(b.x));
            n[2] += (double(a.x) - double(b.x)) * (double(a.y) + double(b.y));
            c[0] += double(a.x);
            c[1] += double(a.y);
            c[2] += double(a.z);
            ++count;
            e = e->getNextEdgeOfFace();
        } while (e != first);
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        Plane p{{n[0] / len, n[1] / len, n[2] / len}, 0};
        p.d = (p.n[0] * c[0] + p.n[1] * c[1] + p.n[2] * c[2]) / count;
        AddPlane(r.planes, p);
    }
    return r;
}

// Each plane of `planes` has one of `in` with the same normal and distance.
void ExpectPlanesIn(const std::vector<Plane>& planes, const std::vector<Plane>& in, const char* whose, int round)
{
    for (const Plane& p : planes) {
        double best = -2, bestD = 0;
        for (const Plane& q : in) {
            const double dot = p.n[0] * q.n[0] + p.n[1] * q.n[1] + p.n[2] * q.n[2];
            if (dot > best) best = dot, bestD = q.d;
        }
        EXPECT_TRUE(best > 1 - 1e-5 && std::fabs(p.d - bestD) < 1e-5)
            << whose << " plane " << p.n[0] << " " << p.n[1] << " " << p.n[2] << " " << p.d << " nearest dot " << best
            << " distance " << bestD << " round " << round;
    }
}

// Every plane of a hull bounds the other hull's corners (1e-5) and holds at least three of them:
// the two hulls are the same solid whichever way they split a nearly flat patch.
void ExpectSupporting(const std::vector<Plane>& planes, const std::vector<qvV3>& corners, const char* whose, int round)
{
    for (const Plane& p : planes) {
        int on = 0;
        double worst = -1e300;
        for (const qvV3& c : corners) {
            const double s = p.n[0] * c.x + p.n[1] * c.y + p.n[2] * c.z - p.d;
            worst = std::max(worst, s);
            if (std::fabs(s) <= 1e-5) ++on;
        }
        EXPECT_LE(worst, 1e-5) << whose << " plane cuts the other hull, round " << round;
        EXPECT_GE(on, 3) << whose << " plane touches the other hull at " << on << " corners, round " << round;
    }
}

// Some point lies nearly on a plane of the hull but not on it (1e-6 to 1e-3 away): two faces
// nearly flat to each other, or a point nearly on a face, which either builder may resolve
// either way.
bool NearlyOnAPlane(const std::vector<Plane>& planes, const std::vector<qvV3>& points)
{
    for (const Plane& p : planes)
        for (const qvV3& c : points) {
            const double s = std::fabs(p.n[0] * c.x + p.n[1] * c.y + p.n[2] * c.z - p.d);
            if (s > 1e-6 && s < 1e-3) return true;
        }
    return false;
}

std::vector<qvV3> Cloud(std::mt19937& rng, int kind, int count)
{
    auto uni = [&](double lo, double hi) { return float(lo + (hi - lo) * (double(rng()) / 4294967296.0)); };
    std::vector<qvV3> out;
    if (kind == 2) // a cube's corners and points on its faces, which are no corners
        for (int i = 0; i < 8; ++i) out.push_back(qvV3{i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    while (int(out.size()) < count) {
        qvV3 p{uni(-1, 1), uni(-1, 1), uni(-1, 1)};
        if (kind == 1) { // on a sphere: every point is a corner
            const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            if (len < 0.1f) continue;
            p = qvV3{p.x / len, p.y / len, p.z / len};
        } else if (kind == 2) {
            float* axis[3] = {&p.x, &p.y, &p.z};
            *axis[rng() % 3] = rng() & 1 ? 1.0f : -1.0f;
        }
        out.push_back(p);
    }
    return out;
}

TEST(XcheckHull, SameCornersAndPlanesAsBullet)
{
    struct Case {
        int kind; // 0 inside a cube, 1 on a sphere, 2 a cube with points on its faces
        int count;
        int strictPercent; // at least this share of rounds free of points nearly on a face
        const char* what;
    };
    const Case cases[] = {
        {0, 4, 50, "four in a cube"},
        {0, 8, 50, "eight in a cube"},
        {0, 10, 50, "ten in a cube"},
        {0, 11, 50, "eleven in a cube"},
        {0, 32, 50, "32 in a cube"},
        {0, 100, 20, "100 in a cube"},
        {1, 12, 50, "twelve on a sphere"},
        {1, 64, 0, "64 on a sphere"},
        {2, 8, 50, "a cube's corners"},
        {2, 20, 50, "a cube with face points"},
    };
    std::mt19937 rng(107);
    const int rounds = 10 * xcheck_Repeat();
    for (const Case& c : cases) {
        int strict = 0;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(c.what);
            const std::vector<qvV3> input = Cloud(rng, c.kind, c.count);
            const Reference ref = BulletHull(input);

            std::vector<qvV3> vertices = input;
            std::vector<qvHullEdge> edges(size_t(qv_Form_EdgeCapacity(c.count)));
            std::vector<qvPlane> planes(size_t(qv_Form_PlaneCapacity(c.count)));
            qvHull hull;
            hull.vertexCount = int16_t(c.count);
            hull.vertices = vertices.data();
            hull.edges = edges.data();
            hull.planes = planes.data();
            hull.vertexCapacity = c.count;
            hull.edgeCapacity = int(edges.size());
            hull.planeCapacity = int(planes.size());
            ASSERT_EQ(qv_ConvexHull_Build(hull, nullptr), QV_HULL_SOLID) << "round " << round;

            std::vector<Plane> ours;
            for (int f = 0; f < hull.faceCount; ++f)
                AddPlane(ours, Plane{{planes[size_t(f)].n.x, planes[size_t(f)].n.y, planes[size_t(f)].n.z},
                                     planes[size_t(f)].d});
            // Bullet merges faces that are flat on its own coarser grid and takes a point nearly on
            // a face or not as it falls, so there the hulls are only checked to be the same solid.
            ExpectSupporting(ours, ref.corners, "ours", round);
            if (NearlyOnAPlane(ours, input)) continue;
            ++strict;
            ASSERT_EQ(int(hull.vertexCount), int(ref.corners.size())) << "round " << round;
            for (int i = 0; i < hull.vertexCount; ++i) {
                const qvV3& v = vertices[size_t(i)];
                bool found = false;
                for (const qvV3& r : ref.corners)
                    found = found || (std::fabs(r.x - v.x) <= 1e-6f && std::fabs(r.y - v.y) <= 1e-6f &&
                                      std::fabs(r.z - v.z) <= 1e-6f);
                EXPECT_TRUE(found) << "corner " << i << " at " << v.x << " " << v.y << " " << v.z << " round " << round;
            }
            ExpectSupporting(ref.planes, input, "Bullet's", round);
            EXPECT_EQ(ours.size(), ref.planes.size()) << "round " << round;
            ExpectPlanesIn(ours, ref.planes, "ours", round);
            ExpectPlanesIn(ref.planes, ours, "Bullet's", round);
        }
        if (c.strictPercent > 0) {
            EXPECT_GE(100 * strict, c.strictPercent * rounds) << c.what << ": too few rounds compared corner by corner";
        }
    }
}

} // namespace
