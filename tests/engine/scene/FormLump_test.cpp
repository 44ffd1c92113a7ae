// Lumps that show collision forms, placed as the forms lie, and shapes made for models.
#include "engine/scene/FormLump.h"

#include "SceneTestModels.h"
#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
    EXPECT_EQ(qv_Shape_CreateForModel(-1, m), nullptr);
    EXPECT_EQ(qv_Shape_CreateForModel(1, nullptr), nullptr);

    // The capsule holds the box: along z from face to face, the half diagonal of x and y round it.
    s = qv_Shape_CreateForModel(7, m);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->first->kind, QV_FORM_TICTAC);
    EXPECT_FLOAT_EQ(s->first->radius, std::sqrt(5.0f));
    EXPECT_FLOAT_EQ(s->first->ends[0].z, -3);
    EXPECT_FLOAT_EQ(s->first->ends[1].z, 3);
    for (int c = 0; c < 8; ++c) {
        const qvV3 corner{(c & 1) ? 1.0f : -1.0f, (c & 2) ? 2.0f : -2.0f, (c & 4) ? 3.0f : -3.0f};
        EXPECT_TRUE(s->ElementContainsPoint(*s->first, corner)) << c;
    }
    s->Clear();
    delete s;
    m->Release();
}

// The hulls of the five details: more of the full hull's corners as the detail grows, each a
// corner of the full hull (here on the sphere), the last the full hull itself; the sphere shape
// reaches the farthest vertex.
TEST(FormLump, HullsForModelsByDetail)
{
    QV::Lump* ball = qv_FormLump_Sphere(2);
    QV::Model* m = ball->object->GetModel();
    ASSERT_NE(m, nullptr);
    std::vector<int> counts;
    for (int kind = 1; kind <= 5; ++kind) {
        qvShape* s = qv_Shape_CreateForModel(kind, m);
        ASSERT_NE(s, nullptr) << kind;
        ASSERT_EQ(s->first->kind, QV_FORM_POLYHEDRON);
        const qvHull& h = s->first->hull;
        counts.push_back(h.vertexCount);
        for (int v = 0; v < h.vertexCount; ++v) EXPECT_NEAR(qv_V3_Length(h.vertices[v]), 2.0f, 1e-4f);
        // A solid hull: its centre is inside.
        EXPECT_TRUE(s->ElementContainsPoint(*s->first, {0, 0, 0})) << kind;
        s->Clear();
        delete s;
    }
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(counts[4], 102); // every welded position of the sphere mesh is a hull corner
    EXPECT_EQ(counts[1], int(std::ceil(102 * 0.25)));
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    // The same model, the same hull every time.
    qvShape* a = qv_Shape_CreateForModel(2, m);
    qvShape* b = qv_Shape_CreateForModel(2, m);
    ASSERT_EQ(a->first->hull.vertexCount, b->first->hull.vertexCount);
    for (int v = 0; v < a->first->hull.vertexCount; ++v) EXPECT_EQ(a->first->hull.vertices[v].z, b->first->hull.vertices[v].z);
    for (qvShape* s : {a, b}) {
        s->Clear();
        delete s;
    }

    qvShape* sphere = qv_Shape_CreateForModel(6, m);
    ASSERT_NE(sphere, nullptr);
    ASSERT_EQ(sphere->first->kind, QV_FORM_SPHERE);
    EXPECT_NEAR(sphere->first->radius, 2.0f, 1e-3f); // about the model's centre, not quite 0
    for (int v = 0; v < m->geometry->vertexCount; ++v)
        EXPECT_TRUE(sphere->ElementContainsPoint(*sphere->first, m->geometry->vertices[v].position)) << v;
    sphere->Clear();
    delete sphere;
    qv_Lump_Destroy(ball);
}
