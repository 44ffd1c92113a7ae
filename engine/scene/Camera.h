// QV::Camera, the lump object that gives a point of view: its place is the carrying lump's world
// matrix, and it adds a perspective (field of view) or orthographic (width and height) projection
// with near and far planes and an aspect ratio. The view, projection and view-projection are
// cached under flag bits and rebuilt after a setter changed what they depend on; each world
// preparation drops the view caches of the cameras registered with it.
#pragma once

#include "engine/maths/Matrix44.h"
#include "engine/scene/LumpObject.h"

struct qvWorld;

enum : uint32_t {
    QV_CAMERA_INVALIDATE = 0x1,  // processing it drops the view-projection and projection
    QV_CAMERA_PERSPECTIVE = 0x2, // else orthographic
    QV_CAMERA_VIEW_VALID = 0x4,
    QV_CAMERA_VIEWPROJ_VALID = 0x8,
    QV_CAMERA_PROJECTION_VALID = 0x10,
};

namespace QV {

class Camera : public LumpObject {
public:
    Camera();
    ~Camera() override;
    bool SteadyCapture() const override { return true; } // a camera adds nothing to a capture

    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    void Detach(Lump* lump) override;
    void Attach(Lump* lump) override;

    uint32_t perCameraWord = 0; // read and written by the viewports
    qvM44 viewProjection = {};
    qvM44 projection = {};
    qvM34 view = qv_M34_Identity();
    Lump* owner = nullptr;
    float orthoWidth = 1, orthoHeight = 1;
    uint32_t flags = 0;
    float nearPlane = 1, farPlane = 1000;
    float fov = 45, fovTangent = 1;
    float aspect = 1.7777778f;
    qvWorld* world = nullptr;
    bool verticalFov = false;
    float farRange = 0; // 1000 once a scene capture has looked through the camera
};

} // namespace QV

QV::Camera* qv_Camera_CreateObject(float fieldOfView);
// The 'CAML' record after its tag; a format other than 1, or a record cut short, gives null.
QV::Camera* qv_Camera_ReadRecord(qvSceneStream& stream);
void qv_Camera_SetFOV(QV::Camera* camera, float degrees);
void qv_Camera_SetVerticalFov(QV::Camera* camera, int on);
void qv_Camera_SetPerspective(QV::Camera* camera, bool on);
void qv_Camera_SetOrthoSize(QV::Camera* camera, float width, float height);
void qv_Camera_SetAspect(QV::Camera* camera, float aspect);
void qv_Camera_SetNear(QV::Camera* camera, float nearPlane);
void qv_Camera_SetFar(QV::Camera* camera, float farPlane);
void qv_Camera_SetNearFar(QV::Camera* camera, float nearPlane, float farPlane);
void qv_Camera_ProcessInvalidation(QV::Camera* camera);
// Without an owner lump the view is the identity (the camera sits at the origin).
const qvM34& qv_Camera_GetViewMatrix(QV::Camera* camera);
const qvM44& qv_Camera_GetProjectionMatrix(QV::Camera* camera);
void qv_Camera_GetProjectionForAspect(QV::Camera* camera, qvM44& out, float aspect);
const qvM44& qv_Camera_UpdateViewMatrix(QV::Camera* camera);
void qv_Camera_GetViewProjectionForAspect(QV::Camera* camera, qvM44& out, float aspect);
void qv_Camera_Unregister(QV::Camera* camera);
// A lump named "camera" carrying a new camera of that field of view.
QV::Lump* qv_Lump_CreateCamera(float fieldOfView);
