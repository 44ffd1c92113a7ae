// Zone sets: 32 slots, the default zone, the order of the call-backs as a body moves from one
// child zone into its sibling, the inside call-back of a body that stays, the period, bodies with
// an alternate environment left out of the zones, records removed; and the environments' default
// set giving a body the water of a zone it enters.
#include "engine/dynamics/Zones.h"

#include "DynTestLump.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/Forces.h"
#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;
const void* g_names[3] = {};

std::string NameOf(void* zone)
{
    for (int i = 0; i < 3; ++i)
        if (g_names[i] == zone) return std::string(1, char('A' + i));
    return "?";
}

class Zones : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        ASSERT_EQ(qv_DynForce_CreatePools(), 0);
        ASSERT_EQ(qv_Zone_Startup(), 0);
        ASSERT_EQ(qv_DynObject_Attach(L(0), &body), 0);
        g_calls.clear();
    }
    void TearDown() override
    {
        qv_Zone_Shutdown();
        qv_DynForce_FreeAllOf(&body);
        qv_DynObject_Detach(L(0));
        qv_DynForce_DestroyPools();
        DynFixture::TearDown();
        for (qvShape* s : shapes) {
            s->Clear();
            delete s;
        }
    }
    QV::Lump* L(int i) { return lumps[i].AsLump(); }
    // A box zone from lo to hi.
    qvDynZone* BoxZone(qvV3 lo, qvV3 hi)
    {
        auto* shape = new qvShape;
        qvFormDesc d;
        d.kind = QV_FORM_ALIGNED_CUBOID;
        d.box = qvBox{lo, hi};
        qvForm* form = nullptr;
        EXPECT_EQ(qv_Form_Create(d, form), 0);
        shape->AddForm(form);
        shapes.push_back(shape);
        qvDynZone* z = qv_Zone_CreateZone(nullptr);
        z->shape = shape;
        return z;
    }
    void MoveTo(qvV3 p) { body.physicsMatrix.P = p; }

    qvPhysicsObject body;
    std::vector<qvShape*> shapes;
};

TEST_F(Zones, SlotsAndTheDefaultZone)
{
    std::vector<qvDynZoneSet*> sets;
    for (int i = 0; i < QV_DYN_ZONE_SETS; ++i) sets.push_back(qv_Zone_CreateZoneSet(0, nullptr));
    EXPECT_NE(sets.back(), nullptr);
    EXPECT_EQ(sets.back()->index, QV_DYN_ZONE_SETS);
    EXPECT_EQ(qv_Zone_CreateZoneSet(0, nullptr), nullptr); // a 33rd
    EXPECT_TRUE(sets[0]->root->flags & QV_ZONE_DEFAULT);
    EXPECT_EQ(sets[0]->rooted, 42);
    EXPECT_EQ(sets[0]->active, 0);
}

TEST_F(Zones, MovingIntoASiblingCallsTheCallBacksInOrder)
{
    qvDynZone* parent = BoxZone({-10, -10, -10}, {10, 10, 10});
    qvDynZoneSet* set = qv_Zone_CreateZoneSet(0, parent);
    qvDynZone* left = BoxZone({-10, -10, -10}, {0, 10, 10});
    qvDynZone* right = BoxZone({0.001f, -10, -10}, {10, 10, 10});
    qv_Zone_AddChild(parent, right);
    qv_Zone_AddChild(parent, left);
    g_names[0] = parent, g_names[1] = left, g_names[2] = right;
    set->zoneCallBack = [](QV::Lump*, void* z, uint8_t f) { g_calls.push_back("zone " + NameOf(z) + std::to_string(f)); };
    set->enterLeaveCallBack = [](QV::Lump*, void* z, uint8_t f) { g_calls.push_back("edge " + NameOf(z) + std::to_string(f)); };
    set->insideCallBack = [](QV::Lump*, void* z) { g_calls.push_back("in " + NameOf(z)); };
    qv_Zone_SetCurrentSet(set);
    qv_Zone_SetCurrentSetActive();
    ASSERT_EQ(qv_Zone_AddBodyToCurrentSet(L(0)), 0);

    MoveTo({-5, 0, 0});
    qv_Zone_StepUpdate(0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"zone B0", "edge A1", "zone A1"}));
    EXPECT_EQ(body.zoneRecords->zone, left);
    g_calls.clear();
    qv_Zone_StepUpdate(0); // staying: the inside call-back only
    EXPECT_EQ(g_calls, (std::vector<std::string>{"in B"}));
    g_calls.clear();
    MoveTo({5, 0, 0});
    qv_Zone_StepUpdate(0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"edge B0", "zone C0", "edge A1"}));
    EXPECT_EQ(body.zoneRecords->zone, right);

    // A period of 0.5: examined when the clock reaches the next time.
    set->period = 0.5f;
    g_calls.clear();
    qv_Zone_StepUpdate(10); // first: next time 10.5
    qv_Zone_StepUpdate(10.2f);
    EXPECT_EQ(g_calls.size(), 1u);
    qv_Zone_StepUpdate(10.5f);
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(set->nextTime, 11);

    // An alternate environment keeps the body out of the zones.
    set->period = 0;
    ASSERT_EQ(qv_Env_Startup(), 0); // (makes its own set: the test's set stays in its slot)
    body.alternateEnvironment = qv_Env_Water();
    g_calls.clear();
    qv_Zone_StepUpdate(0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(body.environment, qv_Env_Water());
    body.alternateEnvironment = nullptr;
    qv_Env_Leave(L(0));
    qv_Env_Shutdown();

    EXPECT_EQ(qv_Zone_RemoveBodyRecords(L(0), set), 0);
    EXPECT_EQ(qv_Zone_RemoveBodyRecords(L(0), set), 220);
    EXPECT_EQ(qv_Zone_RecordsLive(), 0);
}

TEST_F(Zones, TheEnvironmentsDefaultSetGivesTheWaterOfAZone)
{
    ASSERT_EQ(qv_Env_Startup(), 0);
    body.mass = 1;
    qv_Env_Join(3, 0, L(0));
    EXPECT_EQ(qv_Zone_RecordsLive(), 1);
    qvDynEnvZone* lake = qv_Env_MakeZone(qv_Env_Water());
    ASSERT_NE(lake, nullptr);
    auto* zone = static_cast<qvDynZone*>(lake->zone);
    qvDynZone* box = BoxZone({-1, -5, -1}, {1, 0, 1});
    zone->shape = box->shape;
    qv_Zone_DestroyZone(box);
    qv_Zone_AddChild(static_cast<qvDynZone*>(qv_Env_DefaultZone()->zone), zone);
    MoveTo({0, 3, 0});
    qv_Zone_StepUpdate(0);
    EXPECT_EQ(body.environment, qv_Env_Air());
    MoveTo({0, -2, 0});
    qv_Zone_StepUpdate(0);
    EXPECT_EQ(body.environment, qv_Env_Water());
    ASSERT_NE(body.gravityLink, nullptr);
    EXPECT_NEAR(body.gravityLink->action->v.y, -9.80665f, 1e-5); // submerged fraction 0: the outer air's factors
    EXPECT_EQ(qv_Env_FreeZone(qv_Env_DefaultZone()), 221);       // the lake still hangs below it
    qv_Zone_Unlink(zone);
    EXPECT_EQ(qv_Env_FreeZone(lake), 0);
    qv_Env_Leave(L(0));
    EXPECT_EQ(qv_Zone_RecordsLive(), 0);
    qv_Env_Shutdown();
}

} // namespace
