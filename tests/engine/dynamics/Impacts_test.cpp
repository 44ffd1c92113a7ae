// Contact reports and impacts: contacts of one pair merge by direction (0.985) and distinct points
// (0.05), bodies given the other way round land in the mirrored half, a full table drops new
// pairs, joint rows and silent bodies are left out; at the step's end each pair reaches both
// collision delegates from their own side, the surface materials' call-backs (or a pair override's)
// and the table hook; event faces gather contacts on the root and fire through their handler.
#include "engine/dynamics/Impacts.h"

#include "DynTestLump.h"
#include "engine/physics/PhysContact.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Recorder : qvIDynCollisionDelegate {
    std::vector<qvDynImpact> impacts;
    std::vector<std::vector<qvV3>> points;
    void OnImpact(const qvDynImpact& i) override
    {
        impacts.push_back(i);
        points.emplace_back(i.points, i.points + i.count);
    }
    void OnBreak(qvPhysicsObject*, qvPhysicsObject*) override {}
};

std::vector<int> g_materialCalls;

class Impacts : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        qv_PhysMaterial_CreateDefaults();
        for (int i = 0; i < 3; ++i) {
            bodies[i].activity = 0x1000;
            bodies[i].collisionDelegate = &recorders[i];
            bodies[i].ownership |= QV_DYN_OWN_COLLISION_BORROWED;
            ASSERT_EQ(qv_DynObject_Attach(L(i), &bodies[i]), 0);
        }
        g_materialCalls.clear();
    }
    void TearDown() override
    {
        qv_Dyn_ProcessImpacts(); // empties the table
        qv_Dyn_SetImpactTableHook(nullptr);
        for (int i = 0; i < 3; ++i) {
            qv_Dyn_FreeEvents(&bodies[i]);
            qv_DynObject_Detach(L(i));
        }
        qv_PhysMaterial_RemoveAll();
        DynFixture::TearDown();
    }
    QV::Lump* L(int i) { return lumps[i].AsLump(); }

    // A contact between bodies a and b (b < 0: the world), normal on a at the angle (degrees about
    // z from +y), impulse j.
    qvPhysConstraintRow Contact(int a, int b, qvV3 point, float degrees, float j)
    {
        qvPhysConstraintRow r;
        r.bodyA = &bodies[a];
        r.bodyB = b >= 0 ? &bodies[b] : nullptr;
        r.kind = b >= 0 ? QV_CONTACT_PAIR_POINT : QV_CONTACT_WORLD_POINT;
        const float t = degrees * 3.14159265f / 180;
        r.normalA = {std::sin(t), std::cos(t), 0};
        r.normalB = {-r.normalA.x, -r.normalA.y, 0};
        r.pointA = point;
        r.pointB = {point.x, point.y + 1, point.z};
        r.depth = j;
        return r;
    }

    qvPhysicsObject bodies[3];
    Recorder recorders[3];
};

TEST_F(Impacts, ContactsOfAPairMergeByDirectionAndDistinctPoints)
{
    const qvPhysConstraintRow rows[] = {
        Contact(0, 1, {0, 0, 0}, 0, 2),
        Contact(0, 1, {0.1f, 0, 0}, 5, 1),   // 5 degrees: same record, a second point
        Contact(0, 1, {0.12f, 0, 0}, 0, 1),  // closer than 0.05 to the second: totals only
        Contact(0, 1, {0, 0, 0}, 10, 4),     // 10 degrees: a record of its own
        Contact(1, 0, {0.5f, 0, 0}, 180, 3), // the same pair the other way round: mirrored
        Contact(0, -1, {0, -1, 0}, 0, 5),    // the world
    };
    qvPhysConstraintRow joint = Contact(0, 1, {0, 0, 0}, 0, 9);
    joint.kind = 33; // a limit row: never reported
    qvPhysConstraintRow silent = Contact(2, -1, {0, 0, 0}, 0, 9);
    bodies[2].activity = 0;
    EXPECT_EQ(qv_Dyn_ContactReport(rows, 6), 0);
    EXPECT_EQ(qv_Dyn_ContactReport(&joint, 1), 0);
    EXPECT_EQ(qv_Dyn_ContactReport(&silent, 1), 0);

    ASSERT_EQ(qv_Dyn_ImpactCount(), 3);
    const qvDynImpactPair& p = qv_Dyn_ImpactTable()[0];
    EXPECT_EQ(p.count, 3);
    EXPECT_FLOAT_EQ(p.total, 7);
    EXPECT_EQ(p.half[0].body, L(0));
    EXPECT_EQ(p.half[1].body, L(1));
    EXPECT_FLOAT_EQ(p.half[0].points[1].x, 0.1f);
    // The mirrored contact's point on body 1 went into the B half.
    EXPECT_FLOAT_EQ(p.half[1].points[2].x, 0.5f);
    EXPECT_FLOAT_EQ(p.half[0].points[2].y, 1);
    EXPECT_EQ(qv_Dyn_ImpactTable()[1].count, 1);
    EXPECT_EQ(qv_Dyn_ImpactTable()[2].half[1].body, nullptr);

    // At the step's end: weighted average points, both sides' delegates, the world's one side.
    qv_Dyn_ProcessImpacts();
    EXPECT_EQ(qv_Dyn_ImpactCount(), 0);
    ASSERT_EQ(recorders[0].impacts.size(), 3u);
    ASSERT_EQ(recorders[1].impacts.size(), 2u);
    const qvDynImpact& a = recorders[0].impacts[0];
    EXPECT_EQ(a.self, &bodies[0]);
    EXPECT_EQ(a.other, &bodies[1]);
    EXPECT_EQ(a.count, 3);
    EXPECT_NE(a.faces, nullptr);
    // (2 * 0 + 1 * 0.1 + 1 * 0.12 + 3 * 0.5) / 7 on A's side.
    EXPECT_NEAR(a.point.x, (0.1f + 0.12f + 1.5f) / 7, 1e-6);
    const qvDynImpact& b = recorders[1].impacts[0];
    EXPECT_EQ(b.self, &bodies[1]);
    EXPECT_EQ(b.other, &bodies[0]);
    EXPECT_EQ(b.faces, nullptr);
    EXPECT_FLOAT_EQ(b.normal.y, -1);
    EXPECT_FLOAT_EQ(recorders[1].points[0][2].x, 0.5f);
    EXPECT_EQ(recorders[0].impacts[2].other, nullptr);
}

TEST_F(Impacts, AFullTableDropsNewPairsAndANothingTotalReportsNothing)
{
    // Directions spread over the sphere, no two within the merging angle: a pair record each.
    std::vector<qvPhysConstraintRow> rows;
    const int n = QV_DYN_IMPACT_PAIRS + 5;
    for (int i = 0; i < n; ++i) {
        qvPhysConstraintRow r = Contact(0, 1, {0, 0, 0}, 0, 1);
        const float y = 1 - 2 * (i + 0.5f) / n, ring = std::sqrt(1 - y * y), t = 2.39996323f * i;
        r.normalA = {ring * std::cos(t), y, ring * std::sin(t)};
        r.normalB = {-r.normalA.x, -r.normalA.y, -r.normalA.z};
        for (const qvPhysConstraintRow& o : rows) ASSERT_LT(qv_V3_Dot(o.normalA, r.normalA), 0.985f);
        rows.push_back(r);
    }
    qv_Dyn_ContactReport(rows.data(), int(rows.size()));
    EXPECT_EQ(qv_Dyn_ImpactCount(), QV_DYN_IMPACT_PAIRS);
    qv_Dyn_ProcessImpacts();
    EXPECT_EQ(recorders[0].impacts.size(), size_t(QV_DYN_IMPACT_PAIRS));

    const qvPhysConstraintRow none = Contact(0, 1, {0, 0, 0}, 0, 0);
    qv_Dyn_ContactReport(&none, 1);
    recorders[0].impacts.clear();
    qv_Dyn_ProcessImpacts();
    EXPECT_TRUE(recorders[0].impacts.empty());
}

void FirstCall(const qvDynImpact&) { g_materialCalls.push_back(1); }
void SecondCall(const qvDynImpact&) { g_materialCalls.push_back(2); }
int g_tableCount = 0;

TEST_F(Impacts, MaterialsHearEveryPointEvenWithoutADelegateAndAnOverrideReplacesThem)
{
    qvSurfaceMaterialDesc d;
    const int rock = qv_PhysMaterial_Add(d), wood = qv_PhysMaterial_Add(d);
    ASSERT_GT(rock, 0);
    ASSERT_EQ(qv_PhysMaterial_SetImpactReports(rock, FirstCall, nullptr, nullptr), 0);
    ASSERT_EQ(qv_PhysMaterial_SetImpactReports(wood, SecondCall, nullptr, nullptr), 0);
    bodies[0].material = rock;
    bodies[1].material = wood;
    bodies[0].collisionDelegate = nullptr;
    qv_Dyn_SetImpactTableHook([](int count, qvDynImpactPair*) { g_tableCount = count; });
    const qvPhysConstraintRow rows[] = {Contact(0, 1, {0, 0, 0}, 0, 1), Contact(0, 1, {1, 0, 0}, 0, 1)};
    qv_Dyn_ContactReport(rows, 2);
    qv_Dyn_ProcessImpacts();
    EXPECT_EQ(g_tableCount, 1);
    EXPECT_EQ(g_materialCalls, (std::vector<int>{1, 2, 1, 2})); // per point, A's then B's
    EXPECT_EQ(recorders[1].impacts.size(), 1u);                 // B still has its delegate

    qvSurfaceMaterial both;
    both.impact[0] = SecondCall;
    both.impact[1] = SecondCall;
    ASSERT_EQ(qv_PhysMaterial_SetPairOverride(rock, wood, both), 0);
    g_materialCalls.clear();
    qv_Dyn_ContactReport(rows, 1);
    qv_Dyn_ProcessImpacts();
    EXPECT_EQ(g_materialCalls, (std::vector<int>{2, 2}));
}

struct Fuse : qvIDynEventHandler {
    float value = 3;
    int asked = 0;
    float GetEventValue(const qvDynEventNode&, qvPhysicsObject*) override { return value; }
    bool ShouldFireEvent(const qvDynEventNode&, qvPhysicsObject*) override { return ++asked > 0; }
};

TEST_F(Impacts, EventFacesGatherContactsOnTheRootAndFireThroughTheirHandler)
{
    Fuse fuse;
    qvSurfaceMaterialDesc d;
    const int trap = qv_PhysMaterial_Add(d);
    ASSERT_EQ(qv_PhysMaterial_SetImpactReports(trap, nullptr, nullptr, &fuse), 0);
    qvDynFace face;
    face.material = trap;
    face.faceIndex = 4;
    // Body 1 hangs below body 0: its contacts go to the root.
    bodies[1].parent = &bodies[0];
    qvPhysWorkspace* ws = qv_PhysWorkspace_Create();
    ASSERT_NE(ws, nullptr);
    bodies[0].workspace = ws;
    ws->requestedFraction = 100;
    qvDynFaceCache cache;
    cache.valid = 1;
    bodies[0].faceCache = &cache;

    qvPhysConstraintRow c = Contact(1, -1, {0, 0, 0}, 0, 1);
    c.face = &face;
    qv_Dyn_ContactReport(&c, 1); // 1 below the handler's 3: gathered, not fired
    ASSERT_NE(bodies[0].events, nullptr);
    EXPECT_EQ(bodies[0].events->merged, 1);
    EXPECT_EQ(ws->requestedFraction, 100);
    qvPhysConstraintRow sideways = Contact(1, -1, {5, 0, 0}, 90, 1); // another direction: a node of its own
    sideways.face = &face;
    qv_Dyn_ContactReport(&sideways, 1);
    ASSERT_NE(bodies[0].events->next, nullptr);
    EXPECT_EQ(bodies[0].lastEvent, bodies[0].events->next);

    // The same face point again: its entry's impulse grows, and at 4 >= 3 the node fires.
    c.depth = 3;
    qv_Dyn_ContactReport(&c, 1);
    EXPECT_FLOAT_EQ(ws->requestedFraction, 0.75f); // value / impulse sum
    EXPECT_EQ(ws->requestedBy, &bodies[0]);
    EXPECT_EQ(cache.valid, 0);
    ASSERT_NE(bodies[0].events, nullptr); // the sideways node is left
    EXPECT_EQ(bodies[0].events->next, nullptr);
    EXPECT_EQ(bodies[0].lastEvent, bodies[0].events);
    EXPECT_EQ(qv_Dyn_ImpactCount(), 2);

    bodies[0].faceCache = nullptr;
    bodies[0].workspace = nullptr;
    bodies[1].parent = nullptr;
    qv_PhysWorkspace_Destroy(ws);
}

} // namespace
