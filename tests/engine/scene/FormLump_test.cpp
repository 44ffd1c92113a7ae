// Lumps that show collision forms, placed as the forms lie, and shapes made for models.
#include "engine/scene/FormLump.h"

#include "SceneTestModels.h"
#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
qvForm* Make(const qvFormDesc& d)
{
    qvForm* f = nullptr;
    EXPECT_EQ(qv_Form_Create(d, f), 0);
    return f;
}
qvBox BoundsOf(QV::Lump* lump)
{
    qvBox b;
    EXPECT_EQ(qv_Lump_GetBounds(lump, b), 0);
    return b;
}
} // namespace

TEST(FormLump, EachKindPlaced)
{
    qvFormDesc box;
    box.kind = QV_FORM_ALIGNED_CUBOID;
    box.box = {{0, 0, 0}, {1, 2, 3}};
    qvFormDesc sphere;
    sphere.kind = QV_FORM_SPHERE;
    sphere.centre = {5, 0, 0};
    sphere.radius = 1;
    qvFormDesc capsule;
    capsule.kind = QV_FORM_TICTAC;
    capsule.ends[0] = {0, 0, 0};
    capsule.ends[1] = {0, 3, 0};
    capsule.radius = 1;
    const qvV3 cube[8] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    qvFormDesc hull;
    hull.kind = QV_FORM_POLYHEDRON;
    hull.points = cube;
    hull.pointCount = 8;
    struct Case {
        qvFormDesc desc;
        qvBox expected;
    } cases[] = {
        {box, {{0, 0, 0}, {1, 2, 3}}},
        {sphere, {{4, -1, -1}, {6, 1, 1}}},
        {capsule, {{-1, -1, -1}, {1, 4, 1}}}, // along y from the first end
        {hull, {{0, 0, 0}, {1, 1, 1}}},
    };
    for (const Case& k : cases) {
        qvForm* form = Make(k.desc);
        QV::Lump* lump = qv_Lump_CreateFromForm(form);
        ASSERT_NE(lump, nullptr) << k.desc.kind;
        const qvBox b = BoundsOf(lump);
        // The sphere's mesh has no vertex on the x and z axes: its box falls short by 2%.
        const float tolerance = k.desc.kind == QV_FORM_SPHERE ? 0.03f : 2e-3f;
        EXPECT_NEAR(b.min.x, k.expected.min.x, tolerance) << k.desc.kind;
        EXPECT_NEAR(b.max.y, k.expected.max.y, tolerance) << k.desc.kind;
        EXPECT_NEAR(b.max.z, k.expected.max.z, tolerance) << k.desc.kind;
        if (k.desc.kind == QV_FORM_POLYHEDRON) {
            EXPECT_EQ(lump->object->GetModel()->geometry->faceCount, 12); // two triangles a side
        }
        qv_Lump_Destroy(lump);
        qv_Form_Destroy(form);
    }

    qvForm none;
    EXPECT_EQ(qv_Lump_CreateFromForm(&none), nullptr);
    qvForm odd;
    odd.kind = 42;
    qv_SetLastError(0);
    EXPECT_EQ(qv_Lump_CreateFromForm(&odd), nullptr);
    EXPECT_EQ(qv_GetLastError(), 30);
}

TEST(FormLump, ShapesForModels)
{
    QV::Model* m = MakeBoxModel({-1, -2, -3}, {1, 2, 3});
    qvShape* s = qv_Shape_CreateForModel(0, m);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->FormCount(), 1);
    EXPECT_EQ(s->first->kind, QV_FORM_ALIGNED_CUBOID);
    EXPECT_EQ(s->first->box.max.z, 3);
    s->Clear();
    delete s;
    EXPECT_EQ(qv_Shape_CreateForModel(9, m), nullptr);
    m->Release();
}
