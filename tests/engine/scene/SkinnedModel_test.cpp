// Skinned models: the built skin's hierarchy and influences from a skin source, the pose a lump
// gets with and without the model's geometry, each clone's own pose, the pose upload at c75,
// lighting and culling by the root bone, and the 'SKIN' record.
#include "engine/render/FakeGfxDevice.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/SkinData.h"
#include "engine/scene/SkinnedModel.h"
#include "engine/scene/World.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// A fan of triangles around the origin whose vertex v weighs on bones as weights(v) gives, over
// a skeleton of `bones` bones: bone 0 the root at `rootAt`, the others its children one unit
// apart along x.
QV::Model* MakeSkinned(int bones, const qvV3& rootAt = {0, 0, 0}, int influences = 1)
{
    const int vertices = 6;
    QV::Model* m = qv_Model_Create(vertices, vertices - 2);
    qvModelGeometry& g = *m->geometry;
    for (int v = 0; v < vertices; ++v) g.vertices[v].position = {float(v), float(v % 2), 0};
    for (int f = 0; f < vertices - 2; ++f) {
        g.faces[f].corner[0] = 0;
        g.faces[f].corner[1] = f + 2;
        g.faces[f].corner[2] = f + 1;
        for (qvV3& n : g.faces[f].cornerNormal) n = {0, 0, -1};
    }
    auto* source = static_cast<qvModelSkinSource*>(qv_Mem_Alloc(sizeof(qvModelSkinSource), QV_MEM_ZERO));
    source->boneCount = int16_t(bones);
    source->bones = static_cast<qvModelBone*>(qv_Mem_Alloc(sizeof(qvModelBone) * size_t(bones), QV_MEM_ZERO));
    for (int b = 0; b < bones; ++b) {
        std::snprintf(source->bones[b].name, 32, "Bone%d", b);
        source->bones[b].parent = int8_t(b == 0 ? -1 : 0);
        source->bones[b].matrix = qv_M34_Identity();
        source->bones[b].matrix.P = b == 0 ? rootAt : qvV3{float(b), 0, 0};
    }
    source->weightCount = vertices;
    source->weights = static_cast<qvModelVertexWeights*>(qv_Mem_Alloc(sizeof(qvModelVertexWeights) * vertices, QV_MEM_ZERO));
    for (int v = 0; v < vertices; ++v) {
        qvModelVertexWeights& w = source->weights[v];
        w.count = int16_t(v == 0 ? influences : 1);
        for (int k = 0; k < w.count; ++k) {
            w.bone[k] = int16_t(k % bones);
            w.weight[k] = 1.0f / float(w.count);
        }
    }
    g.skinSource = source;
    g.geometryFlags |= 0x4;
    m->flags |= QV_MODEL_SKIN_SOURCE;
    qv_Model_SetName(m, "Rig");
    EXPECT_EQ(qv_Model_UpdateVertexBuffers(m, 0x01 | 0x08 | 0x20), 0);
    return m;
}

class SkinnedModel : public ::testing::Test {
protected:
    void TearDown() override { qv_Model_FreeAll(); }
};

TEST_F(SkinnedModel, BuiltSkinLinksNewestChildFirstAndKeepsEveryInfluence)
{
    QV::Model* m = MakeSkinned(3, {0, 0, 0}, 5);
    ASSERT_TRUE(m->prep && m->prep->skin);
    const qvModelSkin& skin = *m->prep->skin;
    EXPECT_EQ(skin.rootBone, 0);
    EXPECT_EQ(skin.BoneRecord(0)[1], 2);   // bone 2 is bone 0's first child
    EXPECT_EQ(skin.BoneRecord(2)[2], 1);   // and bone 1 its next sibling
    EXPECT_EQ(skin.BoneRecord(1)[2], 255); // the last of the list
    EXPECT_EQ(skin.maxInfluences, 4);
    int five = 0;
    for (const qvSkinInfluenceRun& run : skin.vertexInfluences) five += run.count == 5;
    EXPECT_GE(five, 1);
    EXPECT_GE(skin.boneNameSet, 0);
    m->Release();
}

TEST_F(SkinnedModel, PoseIsTheSameWithAndWithoutGeometry)
{
    QV::Model* withGeometry = MakeSkinned(3, {0, 2, 0});
    qvSceneWriter out;
    ASSERT_EQ(qv_Model_WriteMDL(out, withGeometry, false, true), 0);
    QV::Model* fromFile = qv_Model_ReadMDL("MODELS\\Rig", out.bytes.data(), out.bytes.size(), 3);
    ASSERT_TRUE(fromFile && fromFile->prep && fromFile->prep->skin && !fromFile->geometry);
    QV::SkinnedModel a, b;
    ASSERT_EQ(qv_SkinnedModel_Init(&a, withGeometry), 0);
    ASSERT_EQ(qv_SkinnedModel_Init(&b, fromFile), 0);
    ASSERT_EQ(a.pose.size(), 24u);
    for (size_t i = 0; i < 24; ++i)
        if (i % 8 != 7) {
            EXPECT_FLOAT_EQ(a.pose[i], b.pose[i]) << i;
        }
    EXPECT_EQ(a.pose[5], 2.0f);
    EXPECT_EQ(a.poseFlags & 0x2, 0x2);
    EXPECT_EQ(a.animIndex, -1);
    // A model with geometry but no skeleton is refused.
    QV::Model* plain = qv_Model_Create(3, 1);
    QV::SkinnedModel c;
    EXPECT_NE(qv_SkinnedModel_Init(&c, plain), 0);
    plain->Release();
    withGeometry->Release();
    fromFile->Release();
}

TEST_F(SkinnedModel, ClonesOwnTheirPoseAndTheUploadFillsTwoRegistersABone)
{
    QV::Model* m = MakeSkinned(26);
    QV::Lump* lump = qv_Lump_New("Body");
    QV::SkinnedModel* skinned = qv_Lump_WrapSkinned(lump, m);
    ASSERT_TRUE(skinned);
    m->Release(); // the skinned model's reference remains
    auto* copy = dynamic_cast<QV::SkinnedModel*>(skinned->ShareOrClone());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, skinned);
    EXPECT_EQ(copy->model, skinned->model);
    copy->pose[4] = 42;
    EXPECT_NE(skinned->pose[4], 42.0f);

    QV::FakeGfxDevice device;
    ASSERT_EQ(qv_SkinnedModel_UploadPose(skinned, &device), 0);
    ASSERT_FALSE(device.log().empty());
    const QV::qvFakeCall& call = device.log().back();
    EXPECT_EQ(call.kind, QV::qvGfxCall::vsConstants);
    EXPECT_EQ(call.a, 75u);
    EXPECT_EQ(call.b, 52u);
    EXPECT_EQ(device.vsConstants[75 + 2][0], skinned->pose[8]); // bone 1 starts two registers on
    copy->Release();
    qv_Lump_Destroy(lump);
}

class PointLight : public QV::SceneLight {
public:
    int LightKind() const override { return 0; }
    float Range() const override { return 1; }
};

TEST_F(SkinnedModel, LightingAndCullingFollowTheRootBone)
{
    QV::Model* m = MakeSkinned(2, {5, 0, 0});
    m->radius = 0.5f;
    QV::Lump* body = qv_Lump_New("Body");
    QV::SkinnedModel* skinned = qv_Lump_WrapSkinned(body, m);
    m->Release();
    body->worldMatrix.P = {0, 0, 10};
    const qvV3 root = qv_SkinnedModel_RootPosition(skinned, body);
    EXPECT_EQ(root.x, 5.0f);
    EXPECT_EQ(root.z, 10.0f);

    QV::Lump* lamp = qv_Lump_New("Lamp");
    lamp->object = new PointLight();
    lamp->worldMatrix.P = {5.5f, 0, 10};
    EXPECT_TRUE(skinned->IsLitBy(lamp, body));
    lamp->worldMatrix.P = {0, 0, 10}; // beside the lump, far from the root
    EXPECT_FALSE(skinned->IsLitBy(lamp, body));

    QV::CullVolume box; // x in [4, 6]; every other plane far away
    box.planes[0] = {{1, 0, 0}, 4};
    box.planes[1] = {{-1, 0, 0}, -6};
    for (int i = 2; i < 6; ++i) box.planes[i] = {{0, i % 2 ? -1.0f : 1.0f, 0}, -100};
    // Seen, the lump is posed (once: a second look finds the pose up to date); culled, never.
    uint32_t result = 0;
    EXPECT_EQ(skinned->anim.poseCount, 0u);
    EXPECT_NE(skinned->Classify(&box, body, &result) & 0x2, 0);
    EXPECT_EQ(skinned->anim.poseCount, 1u);
    EXPECT_EQ(skinned->poseFlags & 0x2, 0);
    EXPECT_EQ(qv_SkinnedModel_RootPosition(skinned, body).x, 5.0f); // the posed root is where it was
    skinned->Classify(&box, body, &result);
    EXPECT_EQ(skinned->anim.poseCount, 1u);
    box.planes[0] = {{1, 0, 0}, 7};
    skinned->anim.flags |= QV_ANIM_OUT_OF_DATE;
    EXPECT_EQ(skinned->Classify(&box, body, &result), 0); // outside
    EXPECT_EQ(skinned->anim.poseCount, 1u);
    qv_Lump_Destroy(lamp);
    qv_Lump_Destroy(body);
}

TEST_F(SkinnedModel, SkinRecordNamesTheModel)
{
    QV::Model* m = MakeSkinned(2);
    QV::SkinnedModel skinned;
    ASSERT_EQ(qv_SkinnedModel_Init(&skinned, m), 0);
    qvSceneWriter w;
    ASSERT_EQ(skinned.WriteTagged(0, w), 0);
    const std::vector<uint8_t> expected{'S', 'K', 'I', 'N', 3, 0, 0, 0, 'R', 'i', 'g', 0};
    EXPECT_EQ(w.bytes, expected);
    qvSceneStream in(w.bytes.data() + 4, w.bytes.size() - 4);
    QV::LumpObject* read = qv_LumpObject_AllocateUsingSaveType(in, "", qv_SaveTag("SKIN"), nullptr, 0x400);
    auto* back = dynamic_cast<QV::SkinnedModel*>(read);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->model, m);
    EXPECT_EQ(back->pose, skinned.pose);
    back->Release();
    m->Release();
}

} // namespace
