// Animation: a lump track's advance with its wrap and tolerances, jumps and the upright start;
// the skeletal pose of a two-bone bar (sampled, interpolated, computed once, played from a track
// made for other bone order) with its CPU-skinned vertices against positions worked out here;
// the interpolation's near-identity branch and bone picking's first sphere test.
#include "SceneTestModels.h"
#include "engine/scene/AnimFile.h"
#include "engine/scene/AnimPose.h"
#include "engine/scene/Lump.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SkinData.h"
#include "engine/scene/SkinnedModel.h"
#include "engine/system/Memory.h"
#include "engine/system/NameRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

qvQuat AboutZ(float degrees)
{
    qvQuat q;
    qv_Quat_FromAxisAngle({0, 0, 1}, degrees, q);
    return q;
}

// 30 frames at 30 per second; bone "Root" still, bone "Tip" turning 3 degrees a frame about z.
qvSkeletalAnim BendTrack(bool swapped = false, int frames = 30)
{
    qvSkeletalAnim t;
    t.frameRate = 30;
    t.frameCount = frames;
    t.boneCount = 2;
    t.boneNames = swapped ? std::vector<std::string>{"Tip", "Root"} : std::vector<std::string>{"Root", "Tip"};
    char names[64] = {};
    std::strcpy(names, t.boneNames[0].c_str());
    std::strcpy(names + 32, t.boneNames[1].c_str());
    t.nameSet = qv_NameSet_Register(names, 2, 32, nullptr);
    for (int f = 0; f < frames; ++f) {
        t.rootPositions.push_back({0, 0, 0});
        const qvQuat still{0, 0, 0, 1}, bent = AboutZ(3.0f * float(f));
        t.rotations.push_back(swapped ? bent : still);
        t.rotations.push_back(swapped ? still : bent);
    }
    return t;
}

TEST(LumpTrack, AdvanceWrapsWithItsTolerances)
{
    qvSkeletalAnim track = BendTrack(false, 10);
    struct Case {
        float time;
        int frame;
        float fraction;
    } cases[] = {{0.31f, 0, 0.3f}, {0.29995f, 8, 0.9985f}, {0.1f + 0.00002f, 3, 0}, {0.0f, 0, 0}, {-0.02f, 8, 0.4f}};
    for (const Case& c : cases) {
        QV::Lump* lump = qv_Lump_New("Menu");
        qvAnimState state;
        qv_LumpAnim_Start(lump, state, &track, false, false);
        qv_LumpAnim_Advance(lump, state, &track, c.time);
        EXPECT_EQ(state.frame, c.frame) << c.time;
        EXPECT_NEAR(state.fraction, c.fraction, 2e-4f) << c.time;
        EXPECT_EQ(state.flags & QV_ANIM_OUT_OF_DATE, QV_ANIM_OUT_OF_DATE);
        qv_Lump_Destroy(lump);
    }
}

TEST(LumpTrack, JumpsAndTheUprightStart)
{
    qvSkeletalAnim track = BendTrack(true, 10); // bone 0 turns: 27 degrees on the last frame
    for (auto& p : track.rootPositions) p = {0, 0, 1};
    QV::Lump* lump = qv_Lump_New("Menu");
    lump->matrix.P = {5, 0, 0};
    qvAnimState state;
    qv_LumpAnim_Start(lump, state, &track, false, false);
    qv_LumpAnim_JumpToEnd(lump, state, &track);
    qvM34 expected;
    qv_Quat_ToM34(AboutZ(27), expected);
    EXPECT_NEAR(lump->matrix.X.x, expected.X.x, 1e-6f);
    EXPECT_NEAR(lump->matrix.X.y, expected.X.y, 1e-6f);
    EXPECT_NEAR(lump->matrix.P.x, 5, 1e-6f); // the frame's position, then the base
    EXPECT_NEAR(lump->matrix.P.z, 1, 1e-6f);
    EXPECT_EQ(state.frame, -1);
    EXPECT_EQ(state.track, nullptr);
    qv_LumpAnim_Start(lump, state, &track, false, false);
    qv_LumpAnim_JumpToStart(lump, state, &track);
    // the first frame is still, so the lump keeps the base it started from (the turned matrix)
    EXPECT_NEAR(lump->matrix.X.x, expected.X.x, 1e-6f);
    EXPECT_NEAR(lump->matrix.P.z, 2, 1e-6f); // the frame's position on top of the base's

    lump->matrix = qv_M34_Identity();
    lump->matrix.X = {0.6f, 0.8f, 0}; // tilted
    lump->matrix.P = {1, 2, 3};
    qv_LumpAnim_Start(lump, state, &track, true, true);
    EXPECT_EQ(state.base.Y.y, 1.0f);
    EXPECT_NEAR(state.base.Z.x, 0, 1e-6f);
    EXPECT_NEAR(std::fabs(state.base.Z.z), 1, 1e-6f);
    EXPECT_NEAR(std::fabs(state.base.X.x), 1, 1e-6f);
    EXPECT_EQ(state.base.P.y, 2.0f);
    qv_Lump_Destroy(lump);
}

TEST(SkeletalPose, BarBendsAsWorkedOut)
{
    QV::Model* bar = MakeSkinnedBar();
    ASSERT_TRUE(bar->prep && bar->prep->skin);
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "track of the other bone order" : "track of this skeleton");
        qvSkeletalAnim track = BendTrack(swapped);
        QV::SkinnedModel skinned;
        ASSERT_EQ(qv_SkinnedModel_Init(&skinned, bar), 0);
        qvAnimState state;
        state.track = &track;
        state.frame = 15;
        state.fraction = 0;
        ASSERT_TRUE(qv_SkinnedPose_Update(&skinned, state));
        EXPECT_FALSE(qv_SkinnedPose_Update(&skinned, state)); // computed once until out of date
        EXPECT_EQ(state.poseCount, 1u);
        std::vector<float> out;
        qv_SkinnedPose_SkinVertices(bar, &skinned, out);
        const qvQuat q = AboutZ(45);
        for (int v = 0; v < bar->prep->vertexCount; ++v) {
            const qvV3 p = bar->prep->positions[0][size_t(v)];
            // Root stays; Tip sits at (1, 0, 0) turned by q about itself.
            qvV3 turned;
            qv_Quat_RotateV3(q, {p.x - 1, p.y, p.z}, turned);
            const float w = 0.5f * p.x;
            const qvV3 e{(1 - w) * p.x + w * (1 + turned.x), (1 - w) * p.y + w * turned.y, (1 - w) * p.z + w * turned.z};
            EXPECT_NEAR(out[size_t(3 * v)], e.x, 1e-5f) << v;
            EXPECT_NEAR(out[size_t(3 * v + 1)], e.y, 1e-5f) << v;
            EXPECT_NEAR(out[size_t(3 * v + 2)], e.z, 1e-5f) << v;
        }
        // The tip vertex at (2, 0.1), worked out without the quaternion code: turned 45 degrees
        // about (1, 0, 0), it keeps its distance and lies at 45 degrees plus or minus its own angle.
        for (int v = 0; v < bar->prep->vertexCount; ++v) {
            const qvV3 p = bar->prep->positions[0][size_t(v)];
            if (p.x != 2 || p.y != 0.1f) continue;
            const float dx = out[size_t(3 * v)] - 1, dy = out[size_t(3 * v + 1)];
            EXPECT_NEAR(std::hypot(dx, dy), std::hypot(1.0f, 0.1f), 1e-5f);
            const float angle = std::fabs(std::atan2(dy, dx)) * 57.29578f, own = std::atan2(0.1f, 1.0f) * 57.29578f;
            EXPECT_TRUE(std::fabs(angle - (45 + own)) < 1e-3f || std::fabs(angle - (45 - own)) < 1e-3f) << angle;
        }
        // One vertex through its bones' matrices gives the same place.
        qvM34 tipMatrix;
        ASSERT_TRUE(qv_SkinnedPose_BoneMatrix(&skinned, state, 1, tipMatrix));
        int onTip = 0;
        for (int v = 0; v < bar->prep->vertexCount; ++v) {
            const qvV3 p = bar->prep->positions[0][size_t(v)];
            if (p.x != 2) continue; // wholly on the tip
            qvV3 one, byMatrix;
            ASSERT_TRUE(qv_SkinnedPose_VertexPosition(&skinned, v, one));
            qv_M34_TransformPoint(tipMatrix, p, byMatrix);
            EXPECT_NEAR(one.x, byMatrix.x, 1e-5f);
            EXPECT_NEAR(one.y, byMatrix.y, 1e-5f);
            ++onTip;
        }
        EXPECT_EQ(onTip, 2);
        EXPECT_FALSE(qv_SkinnedPose_BoneMatrix(&skinned, state, 2, tipMatrix));
        // On the last frame a fraction interpolates nothing: the pose stays.
        const std::vector<float> before = skinned.pose;
        state.frame = 29;
        state.fraction = 0.5f;
        state.flags |= QV_ANIM_OUT_OF_DATE;
        qv_SkinnedPose_Update(&skinned, state);
        EXPECT_EQ(skinned.pose, before);
        // Between frames 10 and 11 at a half: 31.5 degrees.
        state.frame = 10;
        state.flags |= QV_ANIM_OUT_OF_DATE;
        qv_SkinnedPose_Update(&skinned, state);
        const float* tip = &skinned.pose[8];
        const qvQuat expect = AboutZ(31.5f);
        EXPECT_NEAR(std::fabs(tip[0] * expect.x + tip[1] * expect.y + tip[2] * expect.z + tip[3] * expect.w), 1, 1e-5f);
        // A ray far from the doubled root sphere picks nothing.
        EXPECT_EQ(qv_SkinnedPose_PickBone(&skinned, state, {100, 100, -5}, {0, 0, 1}), -1);
        EXPECT_GE(qv_SkinnedPose_PickBone(&skinned, state, {0.5f, 0, -5}, {0, 0, 1}), 0);
    }
    bar->Release();
}

TEST(SkeletalPose, SlerpTakesTheNearIdentityBranch)
{
    const qvQuat a = AboutZ(10);
    const qvQuat same = qv_Anim_Slerp(a, a, 0.3f);
    // the near branch: a (1 - d t) + a t, d = 1 within rounding
    EXPECT_NEAR(same.z, a.z, 1e-6f);
    EXPECT_NEAR(same.w, a.w, 1e-6f);
    const qvQuat half = qv_Anim_Slerp(AboutZ(0), AboutZ(90), 0.5f);
    const qvQuat e = AboutZ(45);
    EXPECT_NEAR(half.z, e.z, 1e-6f);
    EXPECT_NEAR(half.w, e.w, 1e-6f);
    const qvQuat neg{-e.x, -e.y, -e.z, -e.w}; // the shorter way round
    const qvQuat back = qv_Anim_Slerp(AboutZ(0), neg, 1.0f);
    EXPECT_NEAR(back.z, e.z, 1e-6f);
}

TEST(LumpTrack, FinishingTakesTheRootOffsetBackOff)
{
    // The lump stands at base M0; the offset (a quarter turn about y, then (1, 2, 0) in the
    // lump's space) was put on top of it. Finishing leaves M0, unless the track says it has no
    // offset to undo or the track does not move the lump.
    qvM34 m0;
    qv_Quat_ToM34(AboutZ(30), m0);
    m0.P = {4, 5, 6};
    qvQuat quarter;
    qv_Quat_FromAxisAngle({0, 1, 0}, 90, quarter);
    qvM34 offset;
    qv_Quat_ToM34(quarter, offset);
    offset.P = {1, 2, 0};
    qvM34 carried;
    qv_M34_MulInto(offset, m0, carried);
    struct Case {
        const char* what;
        uint16_t trackFlags;
        uint32_t stateFlags;
        bool hasOffset;
        bool undone;
    } cases[] = {{"offset undone", 0, 0, true, true},
                 {"track without an offset", 0, 0, false, false},
                 {"flag 0x200", QV_ANM_NO_ROOT_OFFSET, 0, true, false},
                 {"lump not moved by the track", 0, QV_ANIM_LUMP_FIXED, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvSkeletalAnim track = BendTrack(false, 10);
        track.flags = c.trackFlags;
        track.hasRootOffset = c.hasOffset;
        track.rootOffsetRotation = quarter;
        track.rootOffsetPosition = offset.P;
        QV::Lump* lump = qv_Lump_New("Menu");
        qvAnimState state;
        state.flags |= c.stateFlags;
        qv_LumpAnim_Start(lump, state, &track, false, false);
        lump->matrix = carried;
        qv_LumpAnim_Finish(lump, state);
        const qvM34& want = c.undone ? m0 : carried;
        const qvV3* got[4] = {&lump->matrix.X, &lump->matrix.Y, &lump->matrix.Z, &lump->matrix.P};
        const qvV3* exp[4] = {&want.X, &want.Y, &want.Z, &want.P};
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(got[r]->x, exp[r]->x, 1e-5f) << r;
            EXPECT_NEAR(got[r]->y, exp[r]->y, 1e-5f) << r;
            EXPECT_NEAR(got[r]->z, exp[r]->z, 1e-5f) << r;
        }
        EXPECT_EQ(state.track, nullptr);
        qv_Lump_Destroy(lump);
    }
}

float TurnAboutZ(const qvQuat& q) // degrees, for a rotation about z
{
    return 2 * std::atan2(q.z, q.w) * 57.29578f;
}

TEST(SkeletalPose, LinkedLumpsDriveTheirBones)
{
    QV::Model* bar = MakeSkinnedBar();
    ASSERT_TRUE(qv_Model_SetBoneLink(bar, 1, 0)); // Tip follows linked lump 0
    EXPECT_FALSE(qv_Model_SetBoneLink(bar, 2, 0));
    EXPECT_FALSE(qv_Model_SetBoneLink(bar, 1, 8));
    // The track holds Root at 20 degrees and bends Tip 3 degrees a frame: 15 at frame 5.
    qvSkeletalAnim track = BendTrack(false, 10);
    for (int f = 0; f < track.frameCount; ++f) track.rotations[size_t(2 * f)] = AboutZ(20);

    QV::Lump* holder = qv_Lump_New("Holder");
    QV::Lump* body = qv_Lump_New("Body");
    qv_Lump_AttachLast(body, holder);
    qvQuat turn;
    qv_Quat_FromAxisAngle({0, 1, 0}, 30, turn);
    qv_Quat_ToM34(turn, body->worldMatrix);
    body->worldMatrix.P = {3, 0, 1};
    int attachment = 0;
    enum Where { Child,
                 Absolute,
                 Elsewhere };
    struct Case {
        const char* what;
        Where where;
        bool attached, active, links;
        float tip; // degrees about z in the model's space
    } cases[] = {
        {"a child of the model lump: its matrix as it stands", Child, true, true, true, 45},
        {"an absolute lump: through the model lump's inverse", Absolute, true, true, true, 45},
        {"another lump: on top of the bone's parent", Elsewhere, true, true, true, 65},
        {"model lump not attached to the dynamics", Child, false, true, true, 15},
        {"inactive linked lump", Child, true, false, true, 15},
        {"links off", Child, true, true, false, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QV::Lump* linked = qv_Lump_New("Hand");
        qv_Lump_AttachLast(linked, c.where == Child ? body : holder);
        qv_Quat_ToM34(AboutZ(45), linked->matrix);
        if (c.where == Absolute) {
            qvM34 local = linked->matrix;
            qv_M34_MulInto(local, body->worldMatrix, linked->matrix);
            linked->flags |= LUMP_ABSOLUTE;
        }
        if (!c.active) linked->flags &= ~LUMP_ACTIVE;
        body->dynAttachment = c.attached ? &attachment : nullptr;
        QV::SkinnedModel skinned;
        ASSERT_EQ(qv_SkinnedModel_Init(&skinned, bar), 0);
        qvAnimState& state = skinned.anim;
        state.track = &track;
        state.frame = 5;
        QV::Lump* set[8] = {linked};
        qv_SkinnedPose_SetLinks(&skinned, state, set, false);
        if (!c.links) qv_SkinnedPose_SetLinks(&skinned, state, nullptr, true);
        EXPECT_EQ((state.flags & QV_ANIM_LINKS) != 0, c.links);
        state.flags |= QV_ANIM_OUT_OF_DATE;
        ASSERT_TRUE(qv_SkinnedPose_Update(&skinned, state, body));
        EXPECT_NEAR(TurnAboutZ(state.boneRotation[0]), 20, 1e-3f);
        EXPECT_NEAR(TurnAboutZ(state.boneRotation[1]), c.tip, 1e-3f);
        // The driven bone still hangs off its parent: one unit along the parent's x.
        EXPECT_NEAR(state.bonePosition[1].x, std::cos(20 / 57.29578f), 1e-5f);
        EXPECT_NEAR(state.bonePosition[1].y, std::sin(20 / 57.29578f), 1e-5f);
        qv_Lump_Detach(linked);
        qv_Lump_Destroy(linked);
    }
    body->dynAttachment = nullptr;
    qv_Lump_Destroy(holder);
    bar->Release();
}

bool SamePositions(const std::vector<qvV3>& a, const std::vector<qvV3>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(qvV3)) == 0);
}

// The bar as built (triangles of its editable faces) and as a current model file gives it back
// (no geometry: the render triangles over the posed render positions).
TEST(SkeletalPose, RayCastsMeetTheBarWhereThePosePutsIt)
{
    QV::Model* built = MakeSkinnedBar();
    qvSceneWriter file;
    ASSERT_EQ(qv_Model_WriteMDL(file, built, false, true), 0);
    QV::Model* read = qv_Model_ReadMDL("BarFile", file.bytes.data(), file.bytes.size(), 0);
    ASSERT_TRUE(read && read->prep && read->prep->skin);
    EXPECT_EQ(read->geometry, nullptr);
    qvLumpRayFilter twoSided;
    twoSided.flags = 0x4 | 0x8;
    struct Case {
        qvV3 at;
        bool hit;
    } cases[] = {{{0.5f, 0, 0}, true},         // the still part
                 {{1.9f, 0, 0}, false},        // where the tip was
                 {{1 + 0.6f, 0.6f, 0}, true}}; // where the tip is now
    qvSkeletalAnim track = BendTrack();
    for (QV::Model* model : {read, built}) {
        SCOPED_TRACE(model == read ? "read from a file" : "built");
        const std::vector<qvV3> own = model->prep->positions[0];
        QV::Lump* lump = qv_Lump_New("Bar");
        QV::SkinnedModel* skinned = qv_Lump_WrapSkinned(lump, model);
        ASSERT_NE(skinned, nullptr);
        skinned->anim.track = &track;
        skinned->anim.frame = 15; // the tip bent 45 degrees about (1, 0, 0)
        for (const Case& c : cases) {
            qvLumpRay ray;
            ray.origin = {c.at.x, c.at.y, -5};
            ray.direction = {0, 0, 1};
            ray.unbounded = true;
            qvLumpRayHit hit;
            EXPECT_EQ(qv_Lump_IntersectRay(lump, ray, &twoSided, hit), c.hit) << c.at.x << ", " << c.at.y;
            if (c.hit) {
                EXPECT_NEAR(hit.distance, 5, 1e-4f);
                EXPECT_EQ(hit.lump, lump);
                EXPECT_GE(hit.triangle, 0);
            }
            EXPECT_TRUE(SamePositions(model->prep->positions[0], own)); // the model's own positions are back
            EXPECT_FALSE(model->prep->skin->temporaryPositions);
        }
        qv_Lump_Destroy(lump);
    }
    read->Release();
    QV::Model* bar = built;
    const std::vector<qvV3> own = bar->prep->positions[0];
    QV::Lump* lump = qv_Lump_New("Bar");
    QV::SkinnedModel* skinned = qv_Lump_WrapSkinned(lump, bar);
    ASSERT_NE(skinned, nullptr);
    skinned->anim.track = &track;
    skinned->anim.frame = 15;
    ASSERT_TRUE(qv_SkinnedPose_Update(skinned, skinned->anim, lump));
    // Picking meets the bent tip in its posed frame, and the still part in the root's.
    EXPECT_EQ(qv_SkinnedPose_PickBone(skinned, skinned->anim, {1.6f, 0.6f, -5}, {0, 0, 1}), 1);
    EXPECT_EQ(qv_SkinnedPose_PickBone(skinned, skinned->anim, {1.9f, 0, -5}, {0, 0, 1}), -1);
    // The swap itself: skinned positions in, once; the restore gives the own ones back.
    ASSERT_TRUE(qv_SkinnedPose_TemporaryVertices(bar, skinned));
    EXPECT_FALSE(qv_SkinnedPose_TemporaryVertices(bar, skinned)); // already the skinned ones
    std::vector<float> expected;
    qv_SkinnedPose_SkinVertices(bar, skinned, expected); // still from the model's own positions
    for (size_t v = 0; v < own.size(); ++v) {
        EXPECT_NEAR(bar->prep->positions[0][v].x, expected[3 * v], 1e-6f);
        EXPECT_NEAR(bar->prep->positions[0][v].y, expected[3 * v + 1], 1e-6f);
    }
    qv_SkinnedPose_RestoreVertices(bar);
    EXPECT_TRUE(SamePositions(bar->prep->positions[0], own));
    qv_Lump_Destroy(lump);
}

} // namespace
