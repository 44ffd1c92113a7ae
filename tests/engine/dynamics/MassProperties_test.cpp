// Mass properties of box-shaped bodies: the box formula, mass from volume and fill, the moments of
// a shape's box with a centre of mass and a distribution, and moments set through the controller.
#include "engine/dynamics/MassProperties.h"

#include "DynTestLump.h"
#include "engine/physics/PhysShape.h"

#include <gtest/gtest.h>

namespace {

// Compares component by component with an absolute tolerance; EXPECT lets all three differences be
// reported.
void ExpectNear(const qvV3& a, const qvV3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A shape of one aligned box with the given corners.
struct BoxShape {
    BoxShape(qvV3 min, qvV3 max)
    {
        qvFormDesc d;
        d.kind = QV_FORM_ALIGNED_CUBOID;
        d.box = qvBox{min, max};
        qvForm* form = nullptr;
        // EXPECT rather than ASSERT: a fatal assertion returns from its function, which a
        // constructor does not allow.
        EXPECT_EQ(qv_Form_Create(d, form), 0);
        shape.AddForm(form);
    }
    ~BoxShape() { shape.Clear(); }
    qvShape shape;
};

TEST(MassProperties, BoxesAndFillsGiveTheirMasses)
{
    qvV3 out;
    // With mass 12 the factor mass / 12 is 1, leaving the sums of squares of the other two sides:
    // 4 + 9, 1 + 9, 1 + 4.
    BoxInertia(out, 1, 2, 3, 12);
    ExpectNear(out, {13, 10, 5});
    const struct {
        // The fraction is twice the distance of the fill from the nearer of 0 and 1, but at least
        // 0.01: 0.1 gives 0.2, 0.75 gives 0.5, and 0.004 would give 0.008 and is raised to 0.01.
        float fill, fraction;
    } fills[] = {{0.5f, 1}, {0.25f, 0.5f}, {0.75f, 0.5f}, {0, 0.01f}, {1, 0.01f}, {0.004f, 0.01f}, {0.1f, 0.2f}};
    for (const auto& f : fills) EXPECT_NEAR(MassFromVolume(8, 1000, f.fill), 8000 * f.fraction, 1e-2f) << f.fill;
    BoxShape box({-1, -1, -1}, {1, 1, 1});
    EXPECT_NEAR(qv_Shape_Volume(&box.shape), 8, 1e-5f);
    // Volume 8 times density 500; a fill of 0.5 keeps the whole mass.
    EXPECT_NEAR(MassFromShape(&box.shape, 500, 0.5f), 4000, 1e-2f);
    EXPECT_EQ(qv_Shape_Volume(nullptr), 0.0f);
}

TEST(MassProperties, ShapeMomentsMoveWithTheCentreAndBlendWithTheDistribution)
{
    BoxShape box({-1, -1, -1}, {1, 1, 1}); // 2 x 2 x 2
    // The near centre counts in full: each axis loses 12 times the squares of the other two
    // offsets, so x loses 12 * (0 + 0.04).
    const qvV3 far{10, 0, 0}, near{0.1f, 0, 0.2f}, hollow{0, 0, 0}, half{0, 0.5f, 0.5f};
    const struct Case {
        const qvV3 *centre, *distribution;
        const qvShape* shape;
        qvV3 moments;
    } cases[] = {
        {nullptr, nullptr, &box.shape, {8, 8, 8}},
        {nullptr, nullptr, nullptr, {2, 2, 2}}, // a unit cube
        // Far outside: the offset counts for a sixth of the size, 1/3.
        {&far, nullptr, &box.shape, {8, 8 - 12.0f / 9, 8 - 12.0f / 9}},
        {&near, nullptr, &box.shape, {8 - 12 * 0.04f, 8 - 12 * 0.05f, 8 - 12 * 0.01f}},
        {nullptr, &hollow, &box.shape, {12, 12, 12}}, // the hollow box
        {nullptr, &half, &box.shape, {4, 4, 4}},      // half the solid box
    };
    for (const Case& c : cases) {
        qvV3 out;
        // Mass 12 again makes the factor 1, so the solid 2 x 2 x 2 box has 4 + 4 = 8 about each
        // axis.
        EXPECT_EQ(ShapeMoments(c.centre, out, c.distribution, c.shape, 12), 0);
        ExpectNear(out, c.moments);
    }
}

using MassAttributes = DynFixture;

// Globals, because the subscriber's lambda captures nothing and could not reach the test's locals.
int g_notified = 0;
uint32_t g_bits = 0;

TEST_F(MassAttributes, MomentsSetThroughTheControllerReachSubscribers)
{
    // Declared before the body, which points at its shape, so it outlives the body. Its middle is
    // (1, 1, 1), not the origin.
    BoxShape box({0, 0, 0}, {2, 2, 2});
    qvPhysicsObject body;
    body.shape = &box.shape;
    ASSERT_EQ(qv_DynObject_Attach(lumps[0].AsLump(), &body), 0);
    qvDynRef* ref = &lumps[0].ref;
    const uint32_t massBits = qv_DynAttr_Bit(QV_DYN_ATTR_MASS) | qv_DynAttr_Bit(QV_DYN_ATTR_CENTRE) |
                              qv_DynAttr_Bit(QV_DYN_ATTR_MOMENTS) | qv_DynAttr_Bit(QV_DYN_ATTR_DENSITY) |
                              qv_DynAttr_Bit(QV_DYN_ATTR_SUBSTANCE);
    qv_DynElement_SetTracked(ref, massBits);
    DynSubscriber* s = qv_DynClass_AddSubscriber(
        Objects(), massBits,
        [](qvDynRef*, DynSubscriber*, uint32_t bits, uint32_t, DynDependency*) {
            ++g_notified;
            g_bits |= bits;
        },
        nullptr);
    // Reset after subscribing, so the counts cover only the changes made below.
    g_notified = 0;
    g_bits = 0;
    const float mass = 6, density = 750;
    const int32_t substance = 3;
    const qvV3 centre{1, 1, 1};
    qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_MASS, &mass, 0, 0, nullptr);
    // This is the box's middle, so no offset is taken off the moments.
    qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_CENTRE, &centre, 0, 0, nullptr);
    qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_DENSITY, &density, 0, 0, nullptr);
    qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_SUBSTANCE, &substance, 0, 0, nullptr);
    // Needs the mass and centre set above, since the expected moments follow from both.
    ASSERT_EQ(SetBodyMoments(lumps[0].AsLump(), nullptr), 0);
    ExpectNear(body.inertia, {4, 4, 4}); // 6 / 12 (4 + 4), centred
    EXPECT_EQ(body.mass, 6.0f);
    EXPECT_EQ(body.density, 750.0f);
    EXPECT_EQ(body.material, 3);
    qv_DynElement_Flush(ref, ~0u);
    // All five changes arrive merged in a single call.
    EXPECT_EQ(g_notified, 1);
    // The moments bit can only come from SetBodyMoments; the test sets the other four attributes
    // itself.
    EXPECT_EQ(g_bits, massBits);
    // A lump with no body attached: setting moments must report an error.
    TestLump bare;
    EXPECT_NE(SetBodyMoments(bare.AsLump(), nullptr), 0);
    qv_DynClass_RemoveSubscriber(s);
    // The body is a local, so it leaves the fixture's lump before it goes out of scope.
    qv_DynObject_Detach(lumps[0].AsLump());
}

} // namespace
