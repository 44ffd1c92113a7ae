// Mass properties written through the controller in their order, subtree states, leaving an
// island ring, the shape's centre in the world and enlarged boxes.
#include "engine/dynamics/SimpleObject.h"

#include "DynTestLump.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysShape.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void ExpectNear(const qvV3& a, const qvV3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

std::vector<int> g_order;

// Only the index is kept, so g_order shows which attributes were written and in what order.
void Changed(DynClass*, int index, qvDynRef*, uint32_t, void*, int) { g_order.push_back(index); }

using SimpleObjects = DynFixture;

TEST_F(SimpleObjects, MassPropertiesAreSetThroughTheControllerInTheirOrder)
{
    // Every attribute's change call-back records its index.
    for (int i = 0; i < QV_DYN_OBJECT_ATTRIBUTES; ++i) qv_DynClass_Attribute(Objects(), i)->changed = Changed;
    qvPhysicsObject bare;
    // Starts non-zero so that the zero velocity checked below can only come from the setter.
    bare.velocity = {1, 2, 3};
    ASSERT_EQ(qv_DynObject_Attach(lumps[0].AsLump(), &bare), 0);
    qv_DynElement_SetTracked(&lumps[0].ref, ~0u);
    // Cleared after the attach and the tracking change, so only the writes of SetMassProperties
    // are recorded.
    g_order.clear();
    ASSERT_EQ(qv_DynObject_SetMassProperties(lumps[0].AsLump(), 6, 0, 4, nullptr, nullptr), 0);
    EXPECT_EQ(g_order, (std::vector<int>{4, 7, 5, 6, 9, 2, 3}));
    // No shape: density 1, centre zero, the moments of a unit cube.
    EXPECT_EQ(bare.mass, 6.0f);
    EXPECT_EQ(bare.density, 1.0f);
    ExpectNear(bare.centreOfMass, {0, 0, 0});
    ExpectNear(bare.inertia, {1, 1, 1});
    EXPECT_EQ(bare.material, 4);
    ExpectNear(bare.velocity, {0, 0, 0});

    // A 2 x 1 x 4 box of mass 12 from (0, 0, 0): density from its volume, the box's centre and moments.
    qvShape shape;
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{0, 0, 0}, {2, 1, 4}};
    qvForm* form = nullptr;
    ASSERT_EQ(qv_Form_Create(d, form), 0);
    shape.AddForm(form);
    qvPhysicsObject boxed;
    boxed.shape = &shape;
    ASSERT_EQ(qv_DynObject_Attach(lumps[1].AsLump(), &boxed), 0);
    ASSERT_EQ(qv_DynObject_SetMassProperties(lumps[1].AsLump(), 12, 0, 0, nullptr, nullptr), 0);
    // A density of 0 asks for one worked out from the shape: 12 / (2 x 1 x 4) = 1.5.
    EXPECT_EQ(boxed.density, 1.5f);
    ExpectNear(boxed.centreOfMass, {1, 0.5f, 2});
    // Mass / 12 is 1, so each moment is the sum of the squares of the other two sides: 1 + 16, 4 +
    // 16 and 4 + 1.
    ExpectNear(boxed.inertia, {17, 20, 5});
    const qvV3 centre{0, 0, 1}, moments{1, 2, 3};
    ASSERT_EQ(qv_DynObject_SetMassProperties(lumps[1].AsLump(), 12, 900, 0, &centre, &moments), 0);
    // Explicit values win over the shape: 900 is kept although mass over volume is still 1.5.
    EXPECT_EQ(boxed.density, 900.0f);
    ExpectNear(boxed.centreOfMass, centre);
    ExpectNear(boxed.inertia, moments);
    boxed.physicsMatrix = qv_M34_Identity();
    boxed.physicsMatrix.P = {10, 0, 0};
    // The centre comes from the shape, (1, 0.5, 2) moved by 10 along x, and not from centreOfMass,
    // which is now (0, 0, 1).
    ExpectNear(qv_DynObject_ShapeCentreInWorld(&boxed), {11, 0.5f, 2});
    ExpectNear(qv_DynObject_ShapeCentreInWorld(&bare), {0, 0, 0});
    TestLump none;
    EXPECT_NE(qv_DynObject_SetMassProperties(none.AsLump(), 1, 0, 0, nullptr, nullptr), 0);
    // The bodies are locals, so the lumps must let go of them before they go out of scope.
    qv_DynObject_Detach(lumps[0].AsLump());
    qv_DynObject_Detach(lumps[1].AsLump());
    shape.Clear();
}

TEST(SimpleObjectOperations, SubtreeStatesRingsAndBoxes)
{
    qvPhysicsObject root, child, grandchild, sibling;
    // root holds child and sibling, and grandchild hangs below child.
    root.firstChild = &child;
    child.nextSibling = &sibling;
    child.firstChild = &grandchild;
    qv_DynObject_SetStateOfSubtree(&root, 2);
    for (const qvPhysicsObject* b : {&root, &child, &grandchild, &sibling}) EXPECT_EQ(b->state, 2);
    // The walk must go down from child without following child's own nextSibling, or sibling would
    // change too.
    qv_DynObject_SetStateOfSubtree(&child, 0);
    EXPECT_EQ(root.state, 2);
    EXPECT_EQ(grandchild.state, 0);
    EXPECT_EQ(sibling.state, 2); // a sibling is not in the subtree

    const qvBox grown = qv_Box_Enlarge(qvBox{{0, 0, 0}, {1, 2, 3}}, 0.015f);
    // The margin is added on both sides, so each extent grows by 0.03.
    ExpectNear(grown.min, {-0.015f, -0.015f, -0.015f});
    ExpectNear(grown.max, {1.015f, 2.015f, 3.015f});
}

TEST_F(SimpleObjects, LeavingTheIslandRingEmptiesTheOthersPairStatistics)
{
    qvPhysicsObject a, b, c, below;
    // The ring is linked one way only, a to b to c and back to a, so taking a out means changing
    // c, the body that points at it.
    a.nextInRing = &b;
    b.nextInRing = &c;
    c.nextInRing = &a;
    c.firstChild = &below;
    // below is not in the ring itself. Its count shows that the clearing also reaches the children
    // of ring members.
    for (qvPhysicsObject* o : {&a, &b, &c, &below}) o->pairCount = 3;
    ASSERT_EQ(qv_DynObject_Attach(lumps[0].AsLump(), &a), 0);
    qv_DynObject_LeaveIslandRing(lumps[0].AsLump());
    EXPECT_EQ(a.nextInRing, nullptr);
    EXPECT_EQ(c.nextInRing, &b); // the ring closes without it
    EXPECT_EQ(b.pairCount, 0);
    EXPECT_EQ(c.pairCount, 0);
    EXPECT_EQ(below.pairCount, 0);
    // The body that leaves keeps its own count.
    EXPECT_EQ(a.pairCount, 3);
    // below is destroyed before c, as locals go in reverse order, so the link is cut first.
    c.firstChild = nullptr;
    qv_DynObject_Detach(lumps[0].AsLump());
}

} // namespace
