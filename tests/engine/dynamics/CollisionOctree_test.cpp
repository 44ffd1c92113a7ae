/*
 * Checks the collision octree against slow reference answers that walk over the faces one by one.
 * Most tests make a scene of random triangles, build an octree from its lump tree, and compare the
 * leaves, box queries or ray queries with those answers. Others write an octree to bytes and read
 * it back, sound, outdated, cut or corrupted, or follow a moving member from leaf to leaf. The
 * helpers at the top unfold the octree into leaves and faces and gather what the query callbacks
 * report. Random tests use fixed seeds, and many failure messages carry the round number, so a
 * failing round can be found again. An octree handed to a lump with Attach goes with that lump;
 * the others are destroyed by the test.
 */
#include "engine/dynamics/CollisionOctree.h"

#include "engine/data/File.h"
#include "engine/dynamics/DynFaceCache.h"
#include "engine/dynamics/Progress.h"
#include "engine/render/Material.h"
#include "engine/scene/SceneStream.h"
#include "engine/system/Console.h"
#include "tests/engine/dynamics/DynSceneFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Destroys the octree when the test ends, also when a failed ASSERT returns early. Next to a
// SoupScene it is declared second, so it is destroyed first and the octree goes while its lumps
// still exist. Give it no octree that was attached to a lump, and no octree that another owner
// holds.
struct OctreeOwner {
    qvCollisionOctree* o;
    explicit OctreeOwner(qvCollisionOctree* octree) : o(octree) {}
    ~OctreeOwner() { qv_CollisionOctree_Destroy(o); }
};

// Every leaf of the octree with its box.
void Leaves(const qvCollisionOctreeNode& node, const qvBox& box,
            std::vector<std::pair<const qvCollisionOctreeLeaf*, qvBox>>& out)
{
    for (int i = 0; i < 8; ++i) {
        if (!node.child[i]) continue;
        qvBox b;
        // The walk takes no box from the node: a child's box follows from its parent's box, the
        // parent's split and the child number, so boxes are worked out on the way down from the
        // octree's own box.
        qv_CollisionOctree_ChildBox(box, node.split, i, b);
        // Bit i of leafMask decides which type child i points to, so it has to be tested before
        // the cast. With leafMask 0x05, children 0 and 2 are leaves and the other non-null
        // children are inner nodes.
        if (node.leafMask >> i & 1) out.emplace_back(static_cast<const qvCollisionOctreeLeaf*>(node.child[i]), b);
        else Leaves(*static_cast<const qvCollisionOctreeNode*>(node.child[i]), b, out);
    }
}

// Entry e's face in the octree's frame.
qvDynFace OctreeFace(const qvCollisionOctreeEntry& e, int face)
{
    qvDynFace f;
    qvV3 c[3];
    EXPECT_TRUE(qv_DynFace_ModelFaceCorners(e.model, face, c));
    for (int k = 0; k < 3; ++k) {
        // An entry without a matrix has its corners in the octree's frame already.
        if (e.hasMatrix) qv_M34_TransformPoint(e.matrix, c[k], f.p[k]);
        else f.p[k] = c[k];
    }
    // The plane is taken from the moved corners, so this has to come after the loop.
    qv_DynFace_SetPlane(f, false);
    return f;
}

// The octree's stored form in the given version. A write that does not return 0 fails the test but
// still hands back whatever bytes were written.
std::vector<uint8_t> Stored(const qvCollisionOctree& o, int version)
{
    qvSceneWriter w;
    EXPECT_EQ(qv_CollisionOctree_Write(o, version, true, w), 0);
    return w.bytes;
}

// Reads a stored form against the tree under lump, where the entries' paths are followed to find
// their lumps. Returns null on refusal, with the reason in why if one was passed; otherwise the
// caller has to destroy the octree.
qvCollisionOctree* ReadBack(const std::vector<uint8_t>& bytes, QV::Lump* lump, std::string* why = nullptr)
{
    qvSceneStream s(bytes.data(), bytes.size());
    return qv_CollisionOctree_Read(s, -1, lump, why);
}

qvM34 RandomTurn(std::mt19937& rng, qvV3 position)
{
    std::uniform_real_distribution<float> angle(-180, 180);
    qvM34 m;
    qv_M34_FromEuler(angle(rng), angle(rng), angle(rng), m);
    m.P = position;
    return m;
}

// Face callback for box queries: user is the vector to fill. Returning 0 lets the query go on to
// the next face. Nothing is filtered here, so a face reported twice shows up twice in the vector.
int Collect(qvCollisionOctreeEntry& e, int face, void* user)
{
    auto& out = *static_cast<std::vector<FaceId>*>(user);
    out.push_back(FaceId{e.lump, face});
    return 0;
}

} // namespace

// Two lumps without a model between them: the answer is null and not an octree with no entries, so
// callers of Build have to be ready for null.
TEST(CollisionOctree, ATreeWithoutModelsHasNoOctree)
{
    QV::Lump* root = qv_Lump_New("empty");
    qv_Lump_AttachLast(qv_Lump_New("child"), root);
    EXPECT_EQ(qv_CollisionOctree_Build(root), nullptr);
    qv_Lump_Destroy(root);
}

// Built from a tree of 2,000 triangles: every triangle is in exactly the leaves whose cells it
// overlaps, by the exact face-against-box test.
TEST(CollisionOctree, EveryTriangleSitsInEveryLeafItOverlaps)
{
    SoupScene scene;
    OctreeOwner tree(qv_CollisionOctree_Build(scene.root));
    ASSERT_NE(tree.o, nullptr);
    ASSERT_EQ(tree.o->entries.size(), 3u);
    std::vector<std::pair<const qvCollisionOctreeLeaf*, qvBox>> leaves;
    Leaves(*tree.o->root, tree.o->box, leaves);
    // A root has eight children at most, so more than eight leaves proves that at least one child
    // was split again.
    ASSERT_GT(leaves.size(), 8u);
    size_t placements = 0;
    for (const auto& [leaf, box] : leaves) {
        // Holds one leaf's faces only. A face may well be listed in several leaves, but a second
        // insert of the same pair here means one leaf lists it twice.
        std::set<std::pair<int, int>> held;
        qv_CollisionOctree_ForEachStreamFace(tree.o->streams.data() + leaf->streamOffset, leaf->streamLength,
                                             [&](int entry, int face) {
                                                 EXPECT_TRUE(held.insert({entry, face}).second) << "listed twice";
                                                 return false;
                                             });
        qvDynFaceQuery query;
        // No matrix is given because the leaf's box and the faces from OctreeFace are both in the
        // octree's frame.
        qv_DynFace_SetQueryBox(query, &box, nullptr);
        for (size_t e = 0; e < tree.o->entries.size(); ++e) {
            const qvCollisionOctreeEntry& entry = tree.o->entries[e];
            for (int f = 0; f < entry.faceCount; ++f) {
                const bool overlaps = qv_DynFace_OverlapsQueryBox(OctreeFace(entry, f), query);
                // Compares both ways: a face that overlaps but is not listed fails, and so does a
                // listed face that does not overlap. The index e serves as the entry number
                // because that is what the streams store.
                ASSERT_EQ(overlaps, held.count({int(e), f}) == 1) << "entry " << e << " face " << f;
            }
        }
        placements += held.size();
    }
    // One place per triangle is the least there can be; a triangle that crosses a cell border adds
    // one for each further leaf.
    EXPECT_GE(placements, 2000u);
}

// Pins the 16-bit words of a leaf stream. It opens with an entry number and a face number; 0xFF00
// + n stands for the n faces after the last one, 0xFFFE says that a new entry and face follow,
// 0xFFFF ends the stream, and another word is a face of the same entry. Faces 10 to 13 of entry 0
// thus become 0, 10, 0xFF03.
TEST(CollisionOctree, LeafStreamsWriteRunsAndGroups)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> faces;
        std::vector<uint16_t> stream;
    };
    // Faces 5 to 305: the first is written out and 300 follow. One run word holds 253 at most,
    // since 0xFFFE and 0xFFFF have other meanings, so the run is split into 0xFFFD for 253 and
    // 0xFF2F for the remaining 47.
    std::vector<std::pair<int, int>> run300{{0, 5}};
    for (int i = 1; i <= 300; ++i) run300.emplace_back(0, 5 + i);
    // Face 0 and 253 followers fill one run word exactly; no empty run word may come after it.
    std::vector<std::pair<int, int>> run253{{1, 0}};
    for (int i = 1; i <= 253; ++i) run253.emplace_back(1, i);
    const Case cases[] = {
        {"a run, then another entry", {{0, 10}, {0, 11}, {0, 12}, {0, 13}, {2, 7}}, {0, 10, 0xFF03, 0xFFFE, 2, 7, 0xFFFF}},
        {"300 after the first", run300, {0, 5, 0xFFFD, 0xFF2F, 0xFFFF}},
        {"exactly 253", run253, {1, 0, 0xFFFD, 0xFFFF}},
        {"a gap breaks the run", {{3, 1}, {3, 2}, {3, 9}, {3, 10}}, {3, 1, 0xFF01, 9, 0xFF01, 0xFFFF}},
        {"back to an entry", {{0, 1}, {1, 1}, {0, 2}}, {0, 1, 0xFFFE, 1, 1, 0xFFFE, 0, 2, 0xFFFF}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> out;
        qv_CollisionOctree_EncodeStream(c.faces, out);
        EXPECT_EQ(out, c.stream) << c.what;
        std::vector<std::pair<int, int>> back;
        // Decoding has to give the same pairs in the same order, including a return to an entry
        // seen before. The callback returns false so that the walk runs to the end of the stream.
        qv_CollisionOctree_ForEachStreamFace(out.data(), uint32_t(out.size()), [&](int e, int f) {
            back.emplace_back(e, f);
            return false;
        });
        EXPECT_EQ(back, c.faces) << c.what;
    }
}

// 1,000 random boxes, turned and placed at random: the query reports each face the exact test
// takes, once, and no other.
TEST(CollisionOctree, BoxQueryGivesTheBruteForceSet)
{
    SoupScene scene;
    OctreeOwner tree(qv_CollisionOctree_Build(scene.root));
    ASSERT_NE(tree.o, nullptr);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> at(-22, 22), half(0.2f, 6);
    size_t reported = 0;
    for (int n = 0; n < 1000; ++n) {
        // The lower corner is negative and the upper positive on each axis, so the box holds its
        // own origin and has a side of at least 0.4.
        const qvBox box{{-half(rng), -half(rng), -half(rng)}, {half(rng), half(rng), half(rng)}};
        const qvM34 boxToOctree = RandomTurn(rng, {at(rng), at(rng), at(rng)});
        qvM34 octreeToBox;
        ASSERT_TRUE(qv_M34_Invert(boxToOctree, octreeToBox));
        std::vector<FaceId> got;
        // Takes turns between both matrices, only boxToOctree and only octreeToBox, for n % 3 of
        // 0, 1 and 2. With one missing, the query has to give the same faces from the other.
        const qvM34* given[2] = {n % 3 == 1 ? nullptr : &octreeToBox, n % 3 == 2 ? nullptr : &boxToOctree};
        ASSERT_EQ(qv_CollisionOctree_QueryBox(tree.o, box, given[0], given[1], nullptr, Collect, nullptr, &got, 0, 0), 0);
        qvBox inOctree;
        // The exact test takes the box in its own frame and also its bounds in the octree's frame.
        qv_BBox_Transform(box, boxToOctree, inOctree);
        std::vector<FaceId> want;
        for (qvCollisionOctreeEntry& e : tree.o->entries)
            for (int f = 0; f < e.faceCount; ++f)
                if (qv_CollisionOctree_FaceOverlapsBox(e, f, box, &octreeToBox, inOctree)) want.push_back({e.lump, f});
        // The query reports in the order it meets the faces, so both lists are sorted before they
        // are compared. Sorting also brings equal faces side by side, where adjacent_find sees
        // them.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "a face reported twice, box " << n;
        std::sort(want.begin(), want.end());
        ASSERT_EQ(got, want) << "box " << n;
        reported += got.size();
    }
    // Guards against a test that passes because the boxes met almost nothing and empty lists were
    // compared with empty lists.
    EXPECT_GT(reported, 5000u);
}

// The face-against-box test against the clipping test of the face lists, away from the box's
// boundary where either may round its own way.
TEST(CollisionOctree, FaceAgainstBoxAgreesWithTheClipTest)
{
    SoupScene scene(600, 3);
    OctreeOwner tree(qv_CollisionOctree_Build(scene.root));
    ASSERT_NE(tree.o, nullptr);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(-20, 20), half(0.5f, 5);
    int disagreements = 0, touching = 0;
    for (int n = 0; n < 200; ++n) {
        const qvBox box{{-half(rng), -half(rng), -half(rng)}, {half(rng), half(rng), half(rng)}};
        const qvM34 boxToOctree = RandomTurn(rng, {at(rng), at(rng), at(rng)});
        qvM34 octreeToBox;
        qv_M34_Invert(boxToOctree, octreeToBox);
        qvBox inOctree;
        qv_BBox_Transform(box, boxToOctree, inOctree);
        qvDynFaceQuery query;
        // The two tests get the turn in opposite directions: this query takes boxToOctree, while
        // FaceOverlapsBox below takes the inverse, so their rounding differs near the box's
        // boundary.
        qv_DynFace_SetQueryBox(query, &box, &boxToOctree);
        for (qvCollisionOctreeEntry& e : tree.o->entries)
            for (int f = 0; f < e.faceCount; ++f) {
                const bool a = qv_CollisionOctree_FaceOverlapsBox(e, f, box, &octreeToBox, inOctree);
                const bool b = qv_DynFace_OverlapsQueryBox(OctreeFace(e, f), query);
                // Both counters add a bool, so each face counts as 0 or 1. Touching counts the
                // faces that FaceOverlapsBox accepts.
                touching += a;
                disagreements += a != b;
            }
    }
    EXPECT_GT(touching, 300);
    // One difference per thousand touching faces is let through, plus one. The division is in
    // whole numbers: 2,500 touching faces allow 2 + 1 = 3.
    EXPECT_LE(disagreements, touching / 1000 + 1) << disagreements << " of " << touching;
}

namespace {

// The nearest hit over every face, in double precision, both sides; -1 for none.
double BruteRay(const qvCollisionOctree& o, const qvCollisionRay& ray, float limit, FaceId& hit)
{
    // An accepted t is above 0, so a negative best can stand for no hit yet.
    double best = -1;
    for (const qvCollisionOctreeEntry& e : o.entries)
        for (int f = 0; f < e.faceCount; ++f) {
            const qvDynFace face = OctreeFace(e, f);
            double P[3][3], O[3], D[3];
            for (int k = 0; k < 3; ++k) {
                O[k] = (&ray.origin.x)[k];
                D[k] = (&ray.direction.x)[k];
                for (int c = 0; c < 3; ++c) P[c][k] = (&face.p[c].x)[k];
            }
            // The Möller–Trumbore test: u and v place the hit along the edges from corner 0, and t
            // counts in lengths of the direction. With a direction of length 2, a face 10 away
            // gives t = 5.
            double e1[3], e2[3], w[3];
            for (int k = 0; k < 3; ++k) e1[k] = P[1][k] - P[0][k], e2[k] = P[2][k] - P[0][k], w[k] = O[k] - P[0][k];
            const double pv[3] = {D[1] * e2[2] - D[2] * e2[1], D[2] * e2[0] - D[0] * e2[2], D[0] * e2[1] - D[1] * e2[0]};
            const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
            // A determinant near 0 means a ray parallel to the face, or a face without area. Its
            // sign is not looked at, which is why hits from both sides count.
            if (std::fabs(det) < 1e-12) continue;
            const double u = (w[0] * pv[0] + w[1] * pv[1] + w[2] * pv[2]) / det;
            const double qv[3] = {w[1] * e1[2] - w[2] * e1[1], w[2] * e1[0] - w[0] * e1[2], w[0] * e1[1] - w[1] * e1[0]};
            const double v = (D[0] * qv[0] + D[1] * qv[1] + D[2] * qv[2]) / det;
            const double t = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) / det;
            // The bounds on u and v include the edges of the triangle, but a hit at the origin
            // itself, t = 0, does not count.
            if (u < 0 || v < 0 || u + v > 1 || t <= 0 || t > limit) continue;
            // Strictly less, so of two faces at the same t the one met first stays.
            if (best < 0 || t < best) {
                best = t;
                hit = FaceId{e.lump, f};
            }
        }
    return best;
}

} // namespace

TEST(CollisionOctree, RayQueryFindsTheNearestHit)
{
    SoupScene scene;
    OctreeOwner tree(qv_CollisionOctree_Build(scene.root));
    ASSERT_NE(tree.o, nullptr);
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> at(-25, 25), dir(-1, 1);
    qvCollisionRayFilter twoSided;
    // BruteRay counts both sides of a face, so the query has to be told to do the same or the
    // answers could not agree.
    twoSided.flags = QV_RAY_FILTER_SIDEDNESS | QV_RAY_FILTER_DOUBLE_SIDED;
    int hits = 0;
    for (int n = 0; n < 500; ++n) {
        qvCollisionRay ray;
        ray.origin = {at(rng), at(rng), at(rng)};
        ray.unbounded = n % 2 == 0;
        // A bounded ray ends at its direction vector, which therefore has to be long enough to
        // reach faces: up to 30 along each axis. For an unbounded ray the length sets no end.
        const float length = ray.unbounded ? 1 : 30;
        ray.direction = {dir(rng) * length, dir(rng) * length, dir(rng) * length};
        // The limit is in units of t: the largest float for an unbounded ray, and a little over 1
        // for a segment, so that a face right at its end still counts.
        const float limit = ray.unbounded ? 3.4028235e38f : 1.00001f;
        FaceId want{nullptr, -1};
        const double t = BruteRay(*tree.o, ray, limit, want);
        float distance = limit;
        QV::Lump* lump = nullptr;
        // Neither a face number nor the -1 that stands for a member's box, so a query that leaves
        // it unset is noticed.
        int face = -2;
        const bool hit = qv_CollisionOctree_QueryRay(tree.o, ray, &twoSided, true, false, &distance, &lump, &face, nullptr);
        ASSERT_EQ(hit, t >= 0) << "ray " << n;
        if (!hit) continue;
        ++hits;
        // The tolerance is absolute up to t = 1 and relative above it: at t = 40 the two may
        // differ by 0.0004.
        EXPECT_NEAR(distance, t, 1e-5 * std::max(1.0, t)) << "ray " << n;
        if (std::fabs(distance - t) > 1e-6) continue; // two faces at one distance: either is right
        EXPECT_EQ(lump, want.lump) << "ray " << n;
        EXPECT_EQ(face, want.face) << "ray " << n;
    }
    EXPECT_GT(hits, 100);
}

// The filter's flags, one at a time, on a column of two triangles facing +z at z = 0 (lump
// "near" from the ray's side... it starts at z = 5 going down) and z = -1 (lump "far").
TEST(CollisionOctree, RayFilterFlags)
{
    QV::Material nearMaterial("near"), farMaterial("far");
    nearMaterial.surfaceFlags = 0x1;
    farMaterial.surfaceFlags = 0x2;
    QV::Lump* root = qv_Lump_New("root");
    const qvV3 a{-1, -1, 0}, b{1, -1, 0}, c{0, 1, 0};
    QV::Lump* nearLump = ModelLump(MakeMesh({Tri{a, b, c, &nearMaterial}}), root, qv_M34_Identity(), "near");
    qvM34 down = qv_M34_Identity();
    down.P = {0, 0, -1};
    QV::Lump* farLump = ModelLump(MakeMesh({Tri{a, b, c, &farMaterial}}), root, down, "far");
    // With lumpValue 0, a lump is left out when its rayMask shares a bit with lumpMask. Mask 0x10
    // drops the near lump and keeps 0x20 and 0x40; mask 0x50 drops the near lump and the member.
    // The materials' surfaceFlags work the same way with materialMask.
    nearLump->rayMask = 0x10;
    farLump->rayMask = 0x20;
    // A moving member between the two planes, its box 0.2 wide around (0, 0, -0.5).
    QV::Lump* memberLump = qv_Lump_New("member");
    qv_Lump_AttachLast(memberLump, root);
    qvCollisionOctree* octree = qv_CollisionOctree_Build(root);
    ASSERT_NE(octree, nullptr);
    // From here the octree belongs to the root, so no OctreeOwner holds it; that would destroy it
    // twice.
    qv_CollisionOctree_Attach(root, octree);
    const qvBox memberBox{{-0.1f, -0.1f, -0.6f}, {0.1f, 0.1f, -0.4f}};
    const qvM34& identity = qv_M34_Identity();
    ASSERT_NE(qv_CollisionOctree_AddMember(memberLump, &memberBox, &identity), nullptr);
    memberLump->rayMask = 0x40;

    // One ray along the z axis with its filter and the expected answer. Distances follow from the
    // planes: from z = 5 the near face is 5 away, the far face 6 and the top of the member's box,
    // at z = -0.4, is 5.4. From z = -5 the far face comes first, 4 away. A hit on a member's box
    // gives face -1.
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t lumpMask, lumpValue, materialMask, materialValue;
        float fromZ;
        bool members;
        const QV::Lump* lump; // null: no hit
        int face;
        float distance;
    };
    const Case cases[] = {
        {"no filter: the near face", 0, 0, 0, 0, 0, 5, false, nearLump, 0, 5},
        {"lumps: the near lump left out", QV_RAY_FILTER_LUMPS, 0x10, 0, 0, 0, 5, false, farLump, 0, 6},
        {"materials: the near material left out", QV_RAY_FILTER_MATERIALS, 0, 0, 0x1, 0, 5, false, farLump, 0, 6},
        {"from behind, one-sided by default", 0, 0, 0, 0, 0, -5, false, nullptr, 0, 0},
        {"from behind, the filter says one-sided", QV_RAY_FILTER_SIDEDNESS, 0, 0, 0, 0, -5, false, nullptr, 0, 0},
        {"from behind, the filter says two-sided", QV_RAY_FILTER_SIDEDNESS | QV_RAY_FILTER_DOUBLE_SIDED, 0, 0, 0, 0, -5,
         false, farLump, 0, 4},
        {"members by their box", QV_RAY_FILTER_LUMPS | QV_RAY_FILTER_MEMBER_BOXES, 0x10, 0, 0, 0, 5, true, memberLump,
         -1, 5.4f},
        {"members, the member lump left out", QV_RAY_FILTER_LUMPS | QV_RAY_FILTER_MEMBER_BOXES, 0x50, 0, 0, 0, 5, true,
         farLump, 0, 6},
        {"first hit", QV_RAY_FILTER_FIRST_HIT, 0, 0, 0, 0, 5, false, nearLump, 0, 5},
    };
    for (const Case& c : cases) {
        qvCollisionRayFilter filter;
        filter.flags = c.flags;
        filter.lumpMask = c.lumpMask;
        filter.lumpValue = c.lumpValue;
        filter.materialMask = c.materialMask;
        filter.materialValue = c.materialValue;
        // The direction points towards z = 0 from either start and has length 1, so t is also the
        // distance.
        const qvCollisionRay ray{{0, 0, c.fromZ}, {0, 0, c.fromZ > 0 ? -1.0f : 1.0f}, true};
        float distance = 100;
        QV::Lump* lump = nullptr;
        int face = -2;
        const bool hit = qv_CollisionOctree_QueryRay(octree, ray, &filter, true, c.members, &distance, &lump, &face, nullptr);
        EXPECT_EQ(hit, c.lump != nullptr) << c.what;
        if (!hit || !c.lump) continue;
        EXPECT_EQ(lump, c.lump) << c.what;
        EXPECT_EQ(face, c.face) << c.what;
        EXPECT_NEAR(distance, c.distance, 1e-5f) << c.what;
    }
    // A segment reaches t = 1.00001 only.
    const qvCollisionRay segment{{0, 0, 5}, {0, 0, -4.99f}, false};
    // The near face would be met at t = 5 / 4.99, about 1.002, which is past the end. The longer
    // segment below meets it at 5 / 5.00001, just under 1. These two calls also pass null for the
    // filter and for each result.
    EXPECT_FALSE(qv_CollisionOctree_QueryRay(octree, segment, nullptr, true, false, nullptr, nullptr, nullptr, nullptr));
    const qvCollisionRay longer{{0, 0, 5}, {0, 0, -5.00001f}, false};
    EXPECT_TRUE(qv_CollisionOctree_QueryRay(octree, longer, nullptr, true, false, nullptr, nullptr, nullptr, nullptr));
    // The lump ray cast goes through the octree once the hooks are in.
    qv_CollisionOctree_InstallLumpHooks();
    qvLumpRayHit lumpHit;
    ASSERT_TRUE(qv_Lump_IntersectRay(root, qvLumpRay{{0, 0, 5}, {0, 0, -1}, true}, nullptr, lumpHit));
    EXPECT_NEAR(lumpHit.distance, 5, 1e-5f);
    qv_Lump_Destroy(root); // the release hook destroys the octree and forgets the member
}

namespace {

// What FindMember collects. Setting octree asks for one query from inside the callback;
// nestedFaces is -1 until that query has run and then holds its face count, which also keeps it
// from running again.
struct MemberFinds {
    std::vector<const QV::Lump*> found;
    qvCollisionOctree* octree = nullptr;
    int nestedFaces = -1;
};

int FindMember(qvCollisionOctreeMember& m, void* user)
{
    auto& f = *static_cast<MemberFinds*>(user);
    f.found.push_back(m.lump);
    if (f.octree && f.nestedFaces < 0) {
        // A query from inside a callback runs to completion; the outer one goes on unchanged.
        std::vector<FaceId> faces;
        const qvBox all{{-100, -100, -100}, {100, 100, 100}};
        qv_CollisionOctree_QueryBox(f.octree, all, nullptr, nullptr, nullptr, Collect, nullptr, &faces, 0, 0);
        f.nestedFaces = int(faces.size());
    }
    return 0;
}

// A box query hands one user pointer to both of its callbacks, so it points to a pair here: the
// face callback fills the first half, the member callback the second.
int CollectBoth(qvCollisionOctreeEntry& e, int face, void* user)
{
    return Collect(e, face, &static_cast<std::pair<std::vector<FaceId>, MemberFinds>*>(user)->first);
}
int FindMemberBoth(qvCollisionOctreeMember& m, void* user)
{
    return FindMember(m, &static_cast<std::pair<std::vector<FaceId>, MemberFinds>*>(user)->second);
}

} // namespace

// Follows one member through three places, inside the octree, at the other end and outside, and
// then makes it larger than the scene. The pointer from AddMember stays good through the moves.
TEST(CollisionOctree, DynamicMembersMoveBetweenLeaves)
{
    SoupScene scene(1500, 21);
    qvCollisionOctree* octree = qv_CollisionOctree_Build(scene.root);
    ASSERT_NE(octree, nullptr);
    qv_CollisionOctree_Attach(scene.root, octree);
    QV::Lump* mover = qv_Lump_New("mover");
    qv_Lump_AttachLast(mover, scene.lumps[1]); // registers with the nearest owner above
    const qvBox box{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    qvM34 place = qv_M34_Identity();
    place.P = {-15, -15, -15};
    qvCollisionOctreeMember* m = qv_CollisionOctree_AddMember(mover, &box, &place);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->leaves, nullptr);
    // Counts the members a box of side 2 around centre meets. The face callback is null, so only
    // members are reported.
    const auto findAt = [&](qvV3 centre) {
        MemberFinds f;
        const qvBox probe{{centre.x - 1, centre.y - 1, centre.z - 1}, {centre.x + 1, centre.y + 1, centre.z + 1}};
        qv_CollisionOctree_QueryBox(octree, probe, nullptr, nullptr, nullptr, nullptr, FindMember, &f, 0, 0);
        return f.found.size();
    };
    EXPECT_EQ(findAt({-15, -15, -15}), 1u);
    EXPECT_EQ(findAt({15, 15, 15}), 0u);
    place.P = {15, 15, 15};
    qv_CollisionOctree_MoveMember(mover, &box, &place);
    EXPECT_EQ(findAt({-15, -15, -15}), 0u) << "gone from the old leaves";
    EXPECT_EQ(findAt({15, 15, 15}), 1u) << "found after the move";
    // Outside the octree's box: on the outside list, still found by box queries.
    place.P = {500, 0, 0};
    qv_CollisionOctree_MoveMember(mover, &box, &place);
    // No leaf holds the member now, so the outside list is the only way for a query to reach it.
    EXPECT_EQ(m->leaves, nullptr);
    EXPECT_EQ(octree->outside, m);
    EXPECT_EQ(findAt({500, 0, 0}), 1u);
    // A large member spans many leaves and is reported once; a nested query inside the callback
    // leaves the outer query's face marks alone.
    const qvBox big{{-30, -30, -30}, {30, 30, 30}};
    place.P = {0, 0, 0};
    qv_CollisionOctree_MoveMember(mover, &big, &place);
    std::pair<std::vector<FaceId>, MemberFinds> both;
    both.second.octree = octree;
    const qvBox all{{-100, -100, -100}, {100, 100, 100}};
    qv_CollisionOctree_QueryBox(octree, all, nullptr, nullptr, nullptr, CollectBoth, FindMemberBoth, &both, 0, 0);
    EXPECT_EQ(both.second.found.size(), 1u);
    // The nested query sees all 1,500 faces of the scene even though the outer one is still under
    // way.
    EXPECT_EQ(both.second.nestedFaces, 1500);
    std::vector<FaceId> faces = both.first;
    std::sort(faces.begin(), faces.end());
    EXPECT_EQ(std::adjacent_find(faces.begin(), faces.end()), faces.end());
    // Together with the check for duplicates: the outer query neither lost nor repeated a face
    // because of the nested one.
    EXPECT_EQ(faces.size(), 1500u);
    // The busy state has to end with the outermost query.
    EXPECT_FALSE(qv_CollisionOctree_IsBusy());
    qv_Lump_Destroy(mover); // leaves the octree before it
}

TEST(CollisionOctree, StoredFormRoundTripsByteIdentical)
{
    SoupScene scene;
    OctreeOwner built(qv_CollisionOctree_Build(scene.root));
    ASSERT_NE(built.o, nullptr);
    for (const int version : {4, 5}) {
        const std::vector<uint8_t> bytes = Stored(*built.o, version);
        std::string why;
        OctreeOwner read(ReadBack(bytes, scene.root, &why));
        ASSERT_NE(read.o, nullptr) << why;
        // Equal bytes after writing the read octree again show that reading kept everything the
        // stored form holds.
        EXPECT_EQ(Stored(*read.o, version), bytes) << "version " << version;
        EXPECT_NE(qv_CollisionOctree_Checksum(read.o, version), 0u);
        // The read octree answers as the built one.
        const qvBox probe{{-5, -5, -5}, {6, 4, 5}};
        std::vector<FaceId> a, b;
        qv_CollisionOctree_QueryBox(built.o, probe, nullptr, nullptr, nullptr, Collect, nullptr, &a, 0, 0);
        qv_CollisionOctree_QueryBox(read.o, probe, nullptr, nullptr, nullptr, Collect, nullptr, &b, 0, 0);
        // Compared without sorting: the read octree has to report the same faces in the same
        // order, not just the same set.
        EXPECT_EQ(a, b);
        EXPECT_GT(a.size(), 10u);
    }
}

TEST(CollisionOctree, ReadRefusesAStoredFormThatDoesNotMatch)
{
    SoupScene scene;
    OctreeOwner built(qv_CollisionOctree_Build(scene.root));
    ASSERT_NE(built.o, nullptr);
    const std::vector<uint8_t> good = Stored(*built.o, 5);
    std::vector<uint8_t> badSum = good;
    // A single changed bit in the last byte is enough for the checksum to disagree.
    badSum.back() ^= 0x01;
    std::string why;
    EXPECT_EQ(ReadBack(badSum, scene.root, &why), nullptr);
    EXPECT_NE(why.find("checksum"), std::string::npos) << why;
    // The same stored form for another tree of the same shape, its models holding other faces.
    SoupScene other(2000, 8);
    EXPECT_EQ(ReadBack(good, other.root, &why), nullptr);
    EXPECT_NE(why.find("checksum"), std::string::npos) << why;
    // A tree without the entries' lumps: the paths leave it.
    QV::Lump* lone = qv_Lump_New("lone");
    EXPECT_EQ(ReadBack(good, lone, &why), nullptr);
    EXPECT_NE(why.find("path"), std::string::npos) << why;
    qv_Lump_Destroy(lone);
}

// A stored form older than version 4 is read past and the octree built afresh.
TEST(CollisionOctree, AnOldStoredFormIsBuiltAfresh)
{
    // The stored form written below names one entry, while this scene has three models. The count
    // at the end thus tells a fresh build from one made out of the old bytes.
    SoupScene scene(300, 4);
    qvSceneWriter w;
    w.WriteU32(3); // version
    w.WriteU32(1); // one entry: a name and a matrix, both skipped
    const uint8_t name[] = {3, 'a', 'b', 'c', 1};
    w.WriteBytes(name, sizeof name);
    for (int i = 0; i < 12; ++i) w.WriteFloat(float(i));
    for (int i = 0; i < 6; ++i) w.WriteFloat(float(i));
    w.WriteU32(2); // two old stream records of 3 bytes
    const uint8_t old[6] = {};
    w.WriteBytes(old, 6);
    const uint8_t root[3] = {0x1, 0x1, 0x0}; // child 0, a leaf
    w.WriteBytes(root, 3);
    w.WriteU32(0); // the leaf's word count
    w.WriteU32(0x12345678);
    std::string why;
    qvSceneStream s(w.bytes.data(), w.bytes.size());
    OctreeOwner read(qv_CollisionOctree_Read(s, -1, scene.root, &why));
    ASSERT_NE(read.o, nullptr) << why;
    // The old form has to be consumed to its last byte, so that a reader placed after it would
    // start at the right spot.
    EXPECT_EQ(s.Left(), 0u);
    EXPECT_EQ(read.o->entries.size(), 3u) << "a fresh build";
}

// Every truncation and a few thousand corruptions of a stored form: an error naming the offset
// or an octree that answers queries, never a crash (the sanitiser build runs this too).
TEST(CollisionOctree, TruncatedOrCorruptedSectionsGiveErrors)
{
    SoupScene scene(200, 9);
    OctreeOwner built(qv_CollisionOctree_Build(scene.root));
    ASSERT_NE(built.o, nullptr);
    const std::vector<uint8_t> good = Stored(*built.o, 5);
    // Cuts run from an empty buffer to one byte short; the whole form is left out because it reads
    // well.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        std::string why;
        qvCollisionOctree* o = ReadBack(cut, scene.root, &why);
        ASSERT_EQ(o, nullptr) << "cut at " << n;
        EXPECT_NE(why.find("offset"), std::string::npos) << why;
    }
    std::mt19937 rng(99);
    int refused = 0;
    for (int n = 0; n < 3000; ++n) {
        std::vector<uint8_t> bad = good;
        const int flips = 1 + int(rng() % 4);
        // The new byte may equal the old one, so a form can come through unchanged and be
        // accepted. That is why the test asks for more than 1,500 refusals out of 3,000 and not
        // for all of them.
        for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] = uint8_t(rng());
        std::string why;
        qvCollisionOctree* o = ReadBack(bad, scene.root, &why);
        if (!o) {
            ++refused;
            EXPECT_FALSE(why.empty());
            continue;
        }
        const qvBox all{{-50, -50, -50}, {50, 50, 50}};
        std::vector<FaceId> faces;
        // What the queries find in a corrupted but accepted octree is not checked; they only have
        // to come to an end without harm.
        qv_CollisionOctree_QueryBox(o, all, nullptr, nullptr, nullptr, Collect, nullptr, &faces, 0, 0);
        const qvCollisionRay ray{{-30, 0.5f, 0.25f}, {1, 0.01f, 0.02f}, true};
        qv_CollisionOctree_QueryRay(o, ray, nullptr, true, true, nullptr, nullptr, nullptr, nullptr);
        qv_CollisionOctree_Destroy(o);
    }
    EXPECT_GT(refused, 1500);
}

TEST(CollisionOctree, ASceneFileSectionIsReadThroughTheFileLayer)
{
    SoupScene scene(300, 2);
    OctreeOwner built(qv_CollisionOctree_Build(scene.root));
    ASSERT_NE(built.o, nullptr);
    // Puts 37 bytes in front of the section, so reading works only if the offset is respected.
    std::vector<uint8_t> file(37, 0xAB); // the scene's other records
    const std::vector<uint8_t> section = Stored(*built.o, 5);
    file.insert(file.end(), section.begin(), section.end());
    // A writable array, since mkstemp puts the real name in place of the X characters.
    char path[] = "/tmp/brannoc-octree-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, file.data(), file.size()), ssize_t(file.size()));
    close(fd);
    OctreeOwner read(qv_CollisionOctree_ReadFile(path, 37, section.size(), -1, scene.root));
    EXPECT_NE(read.o, nullptr);
    std::string printed;
    // The console text goes to printed through the user pointer. The redirect is taken back before
    // printed goes out of scope.
    qv_Console_SetRedirect([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &printed);
    // First a length that cuts off the section's last 9 bytes, then one that reaches a byte past
    // the end of the file. Both have to give null and a message with the path and the offset.
    EXPECT_EQ(qv_CollisionOctree_ReadFile(path, 37, section.size() - 9, -1, scene.root), nullptr);
    EXPECT_EQ(qv_CollisionOctree_ReadFile(path, 37, section.size() + 1, -1, scene.root), nullptr);
    qv_Console_SetRedirect(nullptr, nullptr);
    EXPECT_NE(printed.find(path), std::string::npos) << printed;
    EXPECT_NE(printed.find("offset 37"), std::string::npos) << printed;
    std::remove(path);
}

namespace {
// The meter's hooks are lambdas that capture nothing, so they record into a global, which the test
// clears before it builds.
struct MeterLog {
    int begins = 0, ends = 0;
    std::vector<float> fractions;
};
MeterLog g_meter;
} // namespace

// Building reports its progress through the loading meter, from 0 to 1, once opened and closed.
TEST(CollisionOctree, BuildingMovesTheLoadingMeter)
{
    SoupScene scene(800, 6);
    g_meter = MeterLog{};
    qvProgressHooks hooks;
    hooks.begin = [] { ++g_meter.begins; };
    hooks.end = [] { ++g_meter.ends; };
    hooks.update = [](float f) { g_meter.fractions.push_back(f); };
    qv_Progress().SetHooks(hooks);
    OctreeOwner tree(qv_CollisionOctree_Build(scene.root));
    // Empty hooks go back in before the first ASSERT, so an early return cannot leave these in
    // place for later tests.
    qv_Progress().SetHooks(qvProgressHooks{});
    ASSERT_NE(tree.o, nullptr);
    EXPECT_EQ(g_meter.begins, 1);
    EXPECT_EQ(g_meter.ends, 1);
    ASSERT_FALSE(g_meter.fractions.empty());
    // Equal neighbours count as sorted: the meter may stand still but not go back.
    EXPECT_TRUE(std::is_sorted(g_meter.fractions.begin(), g_meter.fractions.end()));
    EXPECT_NEAR(g_meter.fractions.back(), 1, 1e-5f);
    EXPECT_EQ(qv_Progress().Level(), 0);
}

TEST(CollisionOctree, TheSceneFileVersionGivesTheStoredVersion)
{
    const struct {
        int major, minor, version;
    } cases[] = {{1, 9, -2}, {2, 2, -2}, {2, 3, 0}, {2, 4, 1}, {2, 5, 2}, {2, 7, 2}, {2, 8, -1}, {3, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(qv_CollisionOctree_SceneVersion(c.major, c.minor), c.version) << c.major << "." << c.minor;
}

// A model with an infinite corner builds an octree that ends (its cells stop halving at a depth
// limit) and answers queries.
TEST(CollisionOctree, AnInfiniteCornerStillBuilds)
{
    std::vector<Tri> tris = RandomTriangles(300, 20, 3, 12);
    // A single bad coordinate among 300 triangles is enough to make bounds taken over the corners
    // infinite.
    tris[5].b.x = INFINITY;
    QV::Lump* root = qv_Lump_New("root");
    ModelLump(MakeMesh(tris), root, qv_M34_Identity());
    OctreeOwner tree(qv_CollisionOctree_Build(root));
    // A null octree is accepted as well: the test asks that the build ends and, if there is an
    // octree, that both kinds of query end too.
    if (tree.o) {
        std::vector<FaceId> faces;
        const qvBox probe{{-5, -5, -5}, {5, 5, 5}};
        qv_CollisionOctree_QueryBox(tree.o, probe, nullptr, nullptr, nullptr, Collect, nullptr, &faces, 0, 0);
        const qvCollisionRay ray{{-30, 0, 0}, {1, 0.01f, 0}, true};
        qv_CollisionOctree_QueryRay(tree.o, ray, nullptr, true, false, nullptr, nullptr, nullptr, nullptr);
    }
    qv_Lump_Destroy(root);
}
