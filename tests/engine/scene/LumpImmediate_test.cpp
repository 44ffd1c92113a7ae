// Immediate drawing of a lump subtree on the recording fake: one draw per model group, the
// materials forced into the fixed state once, the walk's order, its end at an inactive lump, and
// the world matrices it leaves.
#include "engine/scene/LumpImmediate.h"

#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GroupDraw.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SceneMaterials.h"

#include <gtest/gtest.h>

#include <vector>

using namespace QV;

namespace {

// A model of count triangles in a row, triangle i with materials[i % materials.size()].
Model* Strip(int count, const std::vector<Material*>& materials, float z)
{
    Model* m = qv_Model_Create(count * 3, count);
    for (int f = 0; f < count; ++f) {
        const qvV3 p[3] = {{float(f), 0, z}, {float(f) + 1, 0, z}, {float(f), 1, z}};
        for (int k = 0; k < 3; ++k) {
            m->geometry->vertices[f * 3 + k].position = p[k];
            m->geometry->faces[f].corner[k] = f * 3 + k;
        }
        m->geometry->faces[f].material = materials[size_t(f) % materials.size()];
    }
    EXPECT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0);
    EXPECT_EQ(qv_Model_RecreateBuffers(m), 0);
    return m;
}

Lump* Carrying(Model* model, Lump* parent, float x)
{
    Lump* l = qv_Lump_New();
    if (model) {
        qv_Lump_SetObject(l, model);
        model->Release();
    }
    l->matrix.P = {x, 0, 0};
    if (parent) qv_Lump_AttachLast(l, parent);
    return l;
}

class LumpImmediateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_StateCache_Invalidate();
        qv_ShaderMaps_Clear();
        qv_PixelShader_CreateBuiltIns();
        qv_VertexDeclarations_Clear();
        qv_VertexShaderTable_Reset();
        qv_Scene_UseRenderMaterials();
        qvShaderFeatures = 0;
        image = qv_Image_NewRecord("immediate_image");
        image->texture = device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
        for (const char* name : {"ImmediateA", "ImmediateB", "ImmediateC"}) materials.push_back(new Material(name, image));
        materials[2]->drawFlags |= 0x4000000 | 0x800;
    }
    void TearDown() override
    {
        for (Material* m : materials) qv_Material_Release(m);
        qv_Image_Release(image);
        qv_VertexShaderTable_Release();
        qv_ShaderMaps_Clear();
        qvShaderFeatures = 0;
        qv_Gfx_SetDevice(nullptr);
    }
    int Draws() const
    {
        int n = 0;
        for (const qvFakeCall& c : device.log()) n += c.kind == qvGfxCall::draw;
        return n;
    }
    FakeGfxDevice device;
    qvImage* image = nullptr;
    std::vector<Material*> materials;
};

} // namespace

TEST_F(LumpImmediateTest, OneDrawPerModelGroupWithTheForcedState)
{
    // root: two groups; its child: one group, with a grandchild of three groups; then an inactive
    // lump whose model is never drawn, and whose subtree and later siblings are not reached.
    Lump* root = Carrying(Strip(4, {materials[0], materials[1]}, 0), nullptr, 1);
    Lump* child = Carrying(Strip(2, {materials[1]}, 1), root, 2);
    Carrying(Strip(3, {materials[0], materials[1], materials[2]}, 2), child, 3);
    Carrying(Strip(1, {materials[2]}, 5), root, 6); // the child's next sibling
    Lump* off = Carrying(Strip(1, {materials[0]}, 3), root, 4);
    Carrying(Strip(1, {materials[0]}, 4), root, 5);
    off->flags &= ~LUMP_ACTIVE;
    ASSERT_EQ(root->object->GetModel()->prep->groupCount(), 2);
    const float viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    qvImmediateView view;
    view.position = {0, 0, -5};
    view.viewProjection = viewProjection;
    device.ClearLog();
    EXPECT_EQ(qv_Lump_DrawSubtreeImmediate(root, &view), 7);
    EXPECT_EQ(Draws(), 7) << "one draw a group: 2 + 1 + 3 + 1";
    for (Material* m : materials) {
        EXPECT_EQ(m->drawFlags & QV_IMMEDIATE_FLAGS_SET, QV_IMMEDIATE_FLAGS_SET) << m->name;
        EXPECT_EQ(m->drawFlags & QV_IMMEDIATE_FLAGS_CLEAR, 0u) << m->name;
        EXPECT_NE(m->buildFlags & QV_IMMEDIATE_SECOND_SET, 0u) << m->name;
        EXPECT_FALSE(qv_Material_ForceImmediateState(m)) << "already in the state: no rebuild";
    }
    EXPECT_EQ(qvShaderFeatures & 0x10, 0);
    // The draw transform: the lump's own rotation at the view's position; the world matrices of
    // the walk composed from the start lump.
    EXPECT_FLOAT_EQ(qv_CurrentWorldMatrix().P.z, -5);
    EXPECT_FLOAT_EQ(child->worldMatrix.P.x, 3);
    EXPECT_FLOAT_EQ(child->child->worldMatrix.P.x, 6);
    // Started below: only that subtree, not the start lump's next sibling.
    device.ClearLog();
    EXPECT_EQ(qv_Lump_DrawSubtreeImmediate(child, &view), 4);
    EXPECT_EQ(Draws(), 4);
    // An inactive start lump, or no view: nothing.
    EXPECT_EQ(qv_Lump_DrawSubtreeImmediate(off, &view), 0);
    EXPECT_EQ(qv_Lump_DrawSubtreeImmediate(root, nullptr), 0);
    qv_Lump_Destroy(root);
}

// Each group's list run reaches its own vertices: the vertex stream is bound at the run's first
// vertex, so indices relative to it read that group's corners and not the first group's.
TEST_F(LumpImmediateTest, EachGroupDrawsItsOwnVertices)
{
    Lump* root = Carrying(Strip(4, {materials[0], materials[1]}, 0), nullptr, 1);
    const qvModelData& prep = *root->object->GetModel()->prep;
    ASSERT_EQ(prep.groupCount(), 2);
    const float viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    qvImmediateView view;
    view.viewProjection = viewProjection;
    device.ClearLog();
    EXPECT_EQ(qv_Lump_DrawSubtreeImmediate(root, &view), 2);
    std::vector<uint32_t> offsets;
    uint32_t bound = ~0u;
    for (const qvFakeCall& c : device.log()) {
        if (c.kind == qvGfxCall::streamSource && c.a == 0) bound = c.b;
        if (c.kind == qvGfxCall::draw) offsets.push_back(bound);
    }
    std::vector<uint32_t> expected;
    for (const qvModelGroup& g : prep.material_groups) expected.push_back(uint32_t(g.tri_list.firstVertex * prep.vertexStride));
    EXPECT_EQ(offsets, expected);
    EXPECT_NE(expected[1], 0u);
    EXPECT_EQ(device.lastIndexed.vertexCount, uint32_t(prep.material_groups[1].tri_list.vertexCount));
    qv_Lump_Destroy(root);
}
