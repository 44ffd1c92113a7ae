// Models over the renderer's materials: group references, capture by the material flag words,
// sidedness in ray casts, and the recently-used order.
#include "engine/scene/SceneMaterials.h"

#include "engine/render/Material.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/ModelDraw.h"

#include <gtest/gtest.h>

namespace {
QV::Model* Quad(QV::Material* a, QV::Material* b)
{
    QV::Model* q = qv_Model_Create(4, 2);
    const qvV3 p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) q->geometry->vertices[i].position = p[i];
    const int f[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) q->geometry->faces[i].corner[k] = f[i][k];
    q->geometry->faces[0].material = a;
    q->geometry->faces[1].material = b;
    qv_Model_UpdateVertexBuffers(q, QV_MODEL_COMPILE_ALL);
    return q;
}
} // namespace

TEST(SceneMaterials, GroupsOverRealMaterials)
{
    qv_Scene_UseRenderMaterials();
    auto* a = new QV::Material("scene_a");
    auto* b = new QV::Material("scene_b");
    b->drawFlags |= QV_MDF_BLENDED | QV_MDF_DOUBLE_SIDED;
    QV::Model* m = Quad(a, b);
    ASSERT_EQ(m->prep->groupCount(), 2);
    EXPECT_EQ(a->RefCount(), 1); // the group's reference
    QV::Lump* lump = qv_Lump_CreateWithObject("quad", m);
    m->Release();
    qvCaptureLists lists;
    m->Capture(lump, 1, &lists);
    EXPECT_EQ(lists.lists[0].size(), 1u);
    EXPECT_EQ(lists.lists[2].size(), 1u); // blended, sorted
    // The second flag word's 0x20 moves a blended group to the last list.
    b->buildFlags |= 0x20;
    qvCaptureLists second;
    m->Capture(lump, 1, &second);
    EXPECT_EQ(second.lists[2].size(), 0u);
    EXPECT_EQ(second.lists[4].size(), 1u);
    b->buildFlags &= ~0x20u;

    // From behind only the double-sided half answers.
    qvLumpRayHit hit;
    EXPECT_FALSE(qv_Lump_IntersectRay(lump, {{0.8f, 0.2f, -1}, {0, 0, 2}, false}, nullptr, hit));
    EXPECT_TRUE(qv_Lump_IntersectRay(lump, {{0.2f, 0.8f, -1}, {0, 0, 2}, false}, nullptr, hit));
    // Without its editable faces (as a current model file leaves it) the render triangles answer
    // the same, each with its group's material.
    qv_Model_FreeGeometry(m);
    ASSERT_EQ(m->geometry, nullptr);
    EXPECT_FALSE(qv_Lump_IntersectRay(lump, {{0.8f, 0.2f, -1}, {0, 0, 2}, false}, nullptr, hit));
    EXPECT_TRUE(qv_Lump_IntersectRay(lump, {{0.2f, 0.8f, -1}, {0, 0, 2}, false}, nullptr, hit));
    EXPECT_TRUE(qv_Lump_IntersectRay(lump, {{0.8f, 0.2f, 1}, {0, 0, -2}, false}, nullptr, hit)); // from the front

    QV::Material* first = nullptr;
    qv_Model_TouchMaterials(m, &first);
    EXPECT_EQ(first, a);
    qv_Lump_Destroy(lump);
    EXPECT_EQ(a->RefCount(), 0);
    a->Release();
    b->Release();
    qv_Model_SetMaterialHooks({});
    qv_Lump_SetMaterialQuery(nullptr);
}
