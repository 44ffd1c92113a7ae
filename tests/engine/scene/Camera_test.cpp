// The camera: defaults and projections, which setters drop which caches, another aspect's
// matrices, the view from the owner lump, and the 'CAML' record.
#include "engine/scene/Camera.h"

#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// With the field of view at 45 the tangent is 1, so the angle is measured from the axis to the
// edge. The matrix takes row vectors: depth is (z * 1000/999 - 1000/999) / w with w = z, which
// gives 0 at the near plane 1 and 1 at the far plane 1000.
TEST(Camera, DefaultsAndProjections)
{
    QV::Camera* c = qv_Camera_CreateObject(45);
    EXPECT_EQ(c->fov, 45);
    EXPECT_FLOAT_EQ(c->fovTangent, 1);
    EXPECT_EQ(c->nearPlane, 1);
    EXPECT_EQ(c->farPlane, 1000);
    EXPECT_FLOAT_EQ(c->aspect, 1.7777778f);
    EXPECT_TRUE(c->flags & QV_CAMERA_PERSPECTIVE);
    const qvM44& p = qv_Camera_GetProjectionMatrix(c);
    EXPECT_NEAR(p.m[0][0], 1, 1e-6f);
    EXPECT_NEAR(p.m[1][1], 1.7777778f, 1e-6f);
    EXPECT_NEAR(p.m[2][2], 1000.0f / 999.0f, 1e-6f);
    EXPECT_EQ(p.m[2][3], 1);
    EXPECT_NEAR(p.m[3][2], -1000.0f / 999.0f, 1e-5f);

    qv_Camera_SetVerticalFov(c, 1);
    qv_Camera_SetFOV(c, 45); // the vertical form rebuilds even for the same angle
    EXPECT_FALSE(c->flags & QV_CAMERA_PROJECTION_VALID);
    EXPECT_FALSE(c->verticalFov); // setting a field of view clears the vertical form
    // Writing the field directly runs no setter, so the cached projection has to be marked stale
    // by hand. Otherwise the next call could hand back the matrix built before the change.
    c->verticalFov = true;
    c->flags &= ~QV_CAMERA_PROJECTION_VALID;
    const qvM44& v = qv_Camera_GetProjectionMatrix(c);
    // In the vertical form the angle fixes the height and the aspect shrinks the width: 1 /
    // 1.7777778 = 0.5625 across and 1 down. The horizontal form above has 1 across and 1.7777778
    // down.
    EXPECT_NEAR(v.m[0][0], 1 / 1.7777778f, 1e-6f);
    EXPECT_NEAR(v.m[1][1], 1, 1e-6f);

    qv_Camera_SetPerspective(c, false);
    qv_Camera_SetOrthoSize(c, 4, 2);
    qv_Camera_SetNearFar(c, 1, 11);
    const qvM44& o = qv_Camera_GetProjectionMatrix(c);
    // The orthographic scales are 2 / 4 = 0.5, 2 / 2 = 1 and 1 / (11 - 1) = 0.1. A point at z = 11
    // gets depth 11 * 0.1 - 0.1 = 1.
    EXPECT_FLOAT_EQ(o.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(o.m[1][1], 1);
    EXPECT_FLOAT_EQ(o.m[2][2], 0.1f);
    EXPECT_FLOAT_EQ(o.m[3][2], -0.1f); // the near plane at depth 0
    EXPECT_EQ(o.m[3][3], 1);
    c->Release();
}

TEST(Camera, CachesFollowTheSetters)
{
    struct Case {
        const char* what;
        bool orthographic;
        void (*change)(QV::Camera*);
        // True when the change must leave both the projection and the view-projection marked
        // stale. The two flags are expected to fall together.
        bool rebuilt;
    };
    const Case cases[] = {
        {"same field of view", false, [](QV::Camera* c) { qv_Camera_SetFOV(c, 45); }, false},
        {"new field of view", false, [](QV::Camera* c) { qv_Camera_SetFOV(c, 60); }, true},
        {"field of view, orthographic", true, [](QV::Camera* c) { qv_Camera_SetFOV(c, 60); }, false},
        {"field of view, orthographic, vertical", true,
         [](QV::Camera* c) {
             // The vertical form makes the same SetFOV call drop the caches in an orthographic
             // camera too, unlike the case before it.
             qv_Camera_SetVerticalFov(c, 1);
             qv_Camera_SetFOV(c, 60);
         },
         true},
        {"aspect", false, [](QV::Camera* c) { qv_Camera_SetAspect(c, 1.5f); }, true},
        {"aspect, orthographic", true, [](QV::Camera* c) { qv_Camera_SetAspect(c, 1.5f); }, false},
        {"same aspect", false, [](QV::Camera* c) { qv_Camera_SetAspect(c, 1.7777778f); }, false},
        {"ortho size, perspective", false, [](QV::Camera* c) { qv_Camera_SetOrthoSize(c, 3, 3); }, false},
        {"ortho size, orthographic", true, [](QV::Camera* c) { qv_Camera_SetOrthoSize(c, 3, 3); }, true},
        {"far", false, [](QV::Camera* c) { qv_Camera_SetFar(c, 50); }, true},
        {"invalidation", false, [](QV::Camera* c) {
             c->flags |= QV_CAMERA_INVALIDATE;
             qv_Camera_ProcessInvalidation(c);
         },
         true},
    };
    for (const Case& k : cases) {
        QV::Camera* c = qv_Camera_CreateObject(45);
        // The mode is chosen before the caches are filled, so a cache dropped by the mode switch
        // is not counted against the change under test.
        qv_Camera_SetPerspective(c, !k.orthographic);
        const float aspect = c->aspect;
        qv_Camera_UpdateViewMatrix(c);
        // If the projection were not valid here, every case that expects a rebuild would pass
        // without its setter doing anything.
        ASSERT_TRUE(c->flags & QV_CAMERA_PROJECTION_VALID);
        k.change(c);
        EXPECT_EQ(!(c->flags & QV_CAMERA_PROJECTION_VALID), k.rebuilt) << k.what;
        EXPECT_EQ(!(c->flags & QV_CAMERA_VIEWPROJ_VALID), k.rebuilt) << k.what;
        if (k.orthographic) {
            // An orthographic camera also ignores the value given to SetAspect: after a call with
            // 1.5 the field still holds the aspect it started with.
            EXPECT_EQ(c->aspect, aspect) << k.what;
        }
        c->Release();
    }
}

TEST(Camera, AnotherAspectAndTheView)
{
    QV::Lump* lump = qv_Lump_CreateCamera(45);
    auto* c = dynamic_cast<QV::Camera*>(lump->object);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(lump->name, "camera");
    EXPECT_EQ(c->owner, lump);
    EXPECT_EQ(c->RefCount(), 0);
    // The camera stands 10 units behind the origin. The view is the inverse of this matrix, hence
    // the +10 in the translation checked below.
    lump->worldMatrix.P = {0, 0, -10};

    // Held by value, not by reference, so that the byte comparison further down sets the earlier
    // matrix against whatever the cache holds after the calls for another aspect.
    const qvM44 cached = qv_Camera_UpdateViewMatrix(c);
    qvM44 wide;
    qv_Camera_GetProjectionForAspect(c, wide, 2.0f);
    EXPECT_FLOAT_EQ(wide.m[1][1], 2.0f);
    EXPECT_FLOAT_EQ(qv_Camera_GetProjectionMatrix(c).m[1][1], 1.7777778f); // the cache stays
    qvM44 wideVP;
    qv_Camera_GetViewProjectionForAspect(c, wideVP, 2.0f);
    EXPECT_NEAR(wideVP.m[3][3], 10, 1e-5f); // w of the origin: its depth in front of the camera
    EXPECT_EQ(std::memcmp(&cached, &c->viewProjection, sizeof cached), 0);
    EXPECT_FLOAT_EQ(qv_Camera_GetViewMatrix(c).P.z, 10);
    qv_Lump_Destroy(lump);
}

TEST(Camera, RecordRoundTripAndBadFormat)
{
    QV::Camera* c = qv_Camera_CreateObject(30);
    c->verticalFov = true;
    qv_Camera_SetNearFar(c, 0.5f, 200);
    c->orthoWidth = 7;
    qvSceneWriter w;
    c->WriteTagged(0, w);
    // Four bytes of tag and 32 of record. The streams below start at byte 4 because the allocator
    // is given the tag as an argument.
    ASSERT_EQ(w.bytes.size(), 36u);
    qvSceneStream stream(w.bytes.data() + 4, w.bytes.size() - 4);
    QV::LumpObject* read = qv_LumpObject_AllocateUsingSaveType(stream, "", qv_SaveTag("CAML"), nullptr, 0x300);
    auto* copy = dynamic_cast<QV::Camera*>(read);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->verticalFov);
    EXPECT_EQ(copy->fov, 30);
    EXPECT_EQ(copy->nearPlane, 0.5f);
    EXPECT_EQ(copy->farPlane, 200);
    EXPECT_EQ(copy->orthoWidth, 7);
    // 1 is the tangent of 45 degrees. An angle of 30 would give about 0.577, so reading fov does
    // not recompute the tangent.
    EXPECT_FLOAT_EQ(copy->fovTangent, 1); // the record touches no cache
    EXPECT_TRUE(copy->flags & QV_CAMERA_PERSPECTIVE);
    copy->Release();

    w.bytes[4] = 2; // format 2
    qvSceneStream bad(w.bytes.data() + 4, w.bytes.size() - 4);
    EXPECT_EQ(qv_LumpObject_AllocateUsingSaveType(bad, "", qv_SaveTag("CAML"), nullptr, 0x300), nullptr);
    qvSceneStream cut(w.bytes.data() + 4, 10);
    EXPECT_EQ(qv_Camera_ReadRecord(cut), nullptr);
    c->Release();
}
