// Zone sets: 32 slots, the default zone, the order of the call-backs as a body moves from one
// child zone into its sibling, the inside call-back of a body that stays, the period, bodies with
// an alternate environment left out of the zones, records removed; and the environments' default
// set giving a body the water of a zone it enters.
#include "engine/dynamics/Zones.h"

#include "DynTestLump.h"
#include "engine/dynamics/DynFace.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Membership.h"
#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/scene/Lump.h"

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
    qv_Env_Leave(L(0));
    EXPECT_EQ(qv_Zone_RecordsLive(), 0);
    qv_Env_Shutdown(); // the lake goes with the default zone it hangs below
    EXPECT_EQ(qv_Env_DefaultZone(), nullptr);
}

} // namespace

namespace {

// Zone contact states on real scene lumps: a box body of half size 0.5 against a water surface
// at y = 0 (one large face of a material that carries the description) in a hand-built cache.
std::vector<std::string> g_contactCalls;

class ZoneContacts : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_DynObject_UseSceneLumps();
        qvFormDesc d;
        d.kind = QV_FORM_ALIGNED_CUBOID;
        d.box = qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
        qvForm* form = nullptr;
        ASSERT_EQ(qv_Form_Create(d, form), 0);
        box.AddForm(form);
        root = qv_Lump_New("root");
        lump = qv_Lump_New("body");
        qv_Lump_AttachLast(lump, root);
        body.mass = 1;
        body.inertia = {1, 1, 1};
        body.shape = &box;
        ASSERT_EQ(qv_DynObject_Attach(lump, &body), 0);

        water.contactBegan = [](qvDynZoneDescription*, QV::Lump*) { g_contactCalls.push_back("contact"); };
        water.immersionBegan = [](qvDynZoneDescription*, QV::Lump*) { g_contactCalls.push_back("immersion"); };
        water.fullyInside = [](qvDynZoneDescription*, QV::Lump*) { g_contactCalls.push_back("inside"); };
        water.noLongerFullyInside = [](qvDynZoneDescription*, QV::Lump*) { g_contactCalls.push_back("out"); };
        qv_PhysMaterial_CreateDefaults();
        qvSurfaceMaterialDesc md;
        material = qv_PhysMaterial_Add(md);
        ASSERT_GT(material, 0);
        ASSERT_EQ(qv_PhysMaterial_SetSecondExtension(material, &water), 0);
        face.n = {0, 1, 0};
        face.offset = 0;
        face.p[0] = {-50, 0, -50};
        face.p[1] = {-50, 0, 50};
        face.p[2] = {50, 0, 0};
        face.material = material;
        list.capacity = list.count = 1;
        list.data = &face;
        cache.list = &list;
        body.faceCache = &cache;
        g_contactCalls.clear();
    }
    void TearDown() override
    {
        qv_PhysMaterial_RemoveAll();
        body.faceCache = nullptr;
        qv_ZoneContact_FreeNodes(&body);
        qv_DynObject_Detach(lump);
        qv_Lump_Destroy(root);
        qv_DynObject_ForgetSceneLumps();
    }
    // Places the body at height y and updates; the node's state.
    int32_t At(float y)
    {
        lump->matrix.P = {0, y, 0};
        qv_ZoneContact_Update(lump);
        const qvDynZoneContactNode* n = qv_ZoneContact_Find(&body, &water);
        return n ? n->state : -1;
    }

    qvShape box;
    QV::Lump* root = nullptr;
    QV::Lump* lump = nullptr;
    qvPhysicsObject body;
    qvDynZoneDescription water;
    int material = 0;
    qvDynFace face;
    qvDynFaceList list;
    qvDynFaceCache cache;
};

TEST_F(ZoneContacts, FaceStatesAndFractionsAsATable)
{
    struct Case {
        float y;
        uint32_t flags;
        int32_t state;
        float fraction;
    };
    // r = sqrt(0.75) = 0.866: beyond it the body is clear of the plane.
    const Case cases[] = {
        {2.0f, 0, QV_ZONE_CONTACT_TOUCHING, 0},
        {-2.0f, 0, QV_ZONE_CONTACT_INSIDE, 1},
        {0.0f, 0, QV_ZONE_CONTACT_PARTLY, 0.5f},    // on the plane
        {0.433f, 0, QV_ZONE_CONTACT_PARTLY, 0.25f}, // d = r / 2
        {-0.433f, 0, QV_ZONE_CONTACT_PARTLY, 0.75f},
        {0.7f, 0, QV_ZONE_CONTACT_TOUCHING, 0},                            // within r, the box clear of the plane
        {0.7f, QV_ZONE_DESC_NO_BOX_TEST, QV_ZONE_CONTACT_PARTLY, 0.0958f}, // no test: partly inside
        {-0.7f, 0, QV_ZONE_CONTACT_INSIDE, 1},
    };
    for (const Case& c : cases) {
        water.flags = c.flags;
        lump->matrix.P = {0, c.y, 0};
        float fraction = -1;
        EXPECT_EQ(qv_ZoneContact_FaceState(lump, face, water, fraction), c.state) << c.y;
        EXPECT_NEAR(fraction, c.fraction, 1e-3) << c.y;
    }
    // A face the body's shape does not reach: the plane cuts the box, the face lies elsewhere.
    water.flags = 0;
    qvDynFace far = face;
    far.p[0] = {10, 0, 10};
    far.p[1] = {10, 0, 12};
    far.p[2] = {12, 0, 10};
    lump->matrix.P = {0, 0.1f, 0};
    float fraction = -1;
    EXPECT_EQ(qv_ZoneContact_FaceState(lump, far, water, fraction), QV_ZONE_CONTACT_TOUCHING);
    water.flags = QV_ZONE_DESC_NO_FACE_TEST;
    EXPECT_EQ(qv_ZoneContact_FaceState(lump, far, water, fraction), QV_ZONE_CONTACT_PARTLY);
    // A body without a shape only touches.
    body.shape = nullptr;
    EXPECT_EQ(qv_ZoneContact_FaceState(lump, face, water, fraction), QV_ZONE_CONTACT_TOUCHING);
    body.shape = &box;
}

TEST_F(ZoneContacts, ASinkingBodyPassesThroughPartlyInsideAndStaysInsideWithoutAFace)
{
    // Without a node the body is not compared.
    EXPECT_EQ(At(0), -1);
    ASSERT_NE(qv_ZoneContact_AddNode(&body, &water), nullptr);
    EXPECT_EQ(qv_ZoneContact_AddNode(&body, &water), body.zoneContacts); // one node per description
    EXPECT_EQ(body.zoneContacts->next, nullptr);

    EXPECT_EQ(At(2), QV_ZONE_CONTACT_TOUCHING);
    EXPECT_EQ(g_contactCalls, (std::vector<std::string>{"contact"}));
    // Straight from touching to deep below: not fully inside yet without the flag.
    g_contactCalls.clear();
    EXPECT_EQ(At(-2), QV_ZONE_CONTACT_NONE);
    EXPECT_TRUE(g_contactCalls.empty()) << g_contactCalls.size();
    EXPECT_EQ(At(-0.3f), QV_ZONE_CONTACT_PARTLY);
    EXPECT_EQ(g_contactCalls, (std::vector<std::string>{"contact", "immersion"}));
    g_contactCalls.clear();
    EXPECT_EQ(At(-2), QV_ZONE_CONTACT_INSIDE);
    EXPECT_EQ(g_contactCalls, (std::vector<std::string>{"inside"}));
    // The face leaves the cache: below the remembered plane the body stays inside, quietly.
    g_contactCalls.clear();
    list.count = 0;
    EXPECT_EQ(At(-3), QV_ZONE_CONTACT_INSIDE);
    EXPECT_TRUE(g_contactCalls.empty());
    list.count = 1;
    EXPECT_EQ(At(-0.3f), QV_ZONE_CONTACT_PARTLY);
    EXPECT_EQ(g_contactCalls, (std::vector<std::string>{"immersion", "out"}));
    // Partly inside, then deep below with no face near: fully inside all the same.
    g_contactCalls.clear();
    list.count = 0;
    EXPECT_EQ(At(-3), QV_ZONE_CONTACT_INSIDE);
    EXPECT_EQ(g_contactCalls, (std::vector<std::string>{"inside"}));
    list.count = 1;
    g_contactCalls.clear();
    EXPECT_EQ(At(2), QV_ZONE_CONTACT_TOUCHING);
    EXPECT_EQ(g_contactCalls, (std::vector<std::string>{"out"}));

    // With the flag, straight in; the state and plane come out.
    water.flags = QV_ZONE_DESC_STRAIGHT_INSIDE;
    g_contactCalls.clear();
    EXPECT_EQ(At(-2), QV_ZONE_CONTACT_INSIDE);
    EXPECT_EQ(g_contactCalls, (std::vector<std::string>{"immersion", "inside"}));
    int32_t state = 0;
    float fraction = 0, offset = 1;
    qvV3 normal{};
    ASSERT_TRUE(qv_ZoneContact_Get(&body, &water, state, fraction, normal, offset));
    EXPECT_EQ(state, QV_ZONE_CONTACT_INSIDE);
    EXPECT_EQ(fraction, 1);
    EXPECT_EQ(normal.y, 1);
    EXPECT_EQ(offset, 0);
    static int calls = 0;
    qv_ZoneContact_CallIfAtLeast(lump, &water, 3, [](QV::Lump*, int32_t) { ++calls; });
    qv_ZoneContact_CallIfAtLeast(lump, &water, 4, [](QV::Lump*, int32_t) { ++calls; });
    EXPECT_EQ(calls, 1);
    g_contactCalls.clear();
    EXPECT_EQ(At(2), QV_ZONE_CONTACT_TOUCHING);
    EXPECT_EQ(g_contactCalls, (std::vector<std::string>{"out"}));
}

} // namespace
