/*
 * Holds a camera's lens values and derives its view, projection and view-projection matrices from
 * them on demand. A getter rebuilds a matrix when its valid flag is clear and otherwise returns
 * the cached one. The setters clear the projection and view-projection flags when a value they
 * depend on changes; they leave the view flag alone, since it depends on the owner lump's matrix.
 * The camera also keeps its owner and world pointers, and takes itself out of the world when
 * detached or destroyed.
 */
#include "engine/scene/Camera.h"

#include "engine/scene/Lump.h"
#include "engine/scene/World.h"
#include "engine/system/ErrorCodes.h"

#include <cmath>

namespace {
// Cleared together, because the view-projection is built from the projection and would otherwise
// stay out of date.
constexpr uint32_t kProjectionCaches = QV_CAMERA_VIEWPROJ_VALID | QV_CAMERA_PROJECTION_VALID;
bool Perspective(const QV::Camera* c) { return c->flags & QV_CAMERA_PERSPECTIVE; }
} // namespace

namespace QV {

// Goes through the setters, with perspective before aspect, because qv_Camera_SetAspect ignores an
// orthographic camera.
Camera::Camera()
{
    fovTangent = std::tan(45 * 0.017453292f);
    qv_Camera_SetOrthoSize(this, 1, 1);
    qv_Camera_ProcessInvalidation(this);
    qv_Camera_SetPerspective(this, true);
    qv_Camera_SetNearFar(this, 1, 1000);
    qv_Camera_SetAspect(this, 1.7777778f);
}

Camera::~Camera() { qv_Camera_Unregister(this); }

// Writes tag, format 1, the vertical flag and six floats, in the order qv_Camera_ReadRecord takes
// them; change both together.
int Camera::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("CAML"));
    writer.WriteU32(1);
    writer.WriteU32(verticalFov ? 1 : 0);
    for (float f : {orthoWidth, orthoHeight, nearPlane, farPlane, fov, aspect}) writer.WriteFloat(f);
    return 0;
}

void Camera::Detach(Lump* lump)
{
    // The world knows the camera by its lump, so it is removed while the lump is still at hand.
    // Clearing the world then makes the destructor's qv_Camera_Unregister do nothing.
    if (world) qv_World_RemoveCamera(world, lump);
    world = nullptr;
    owner = nullptr;
}

void Camera::Attach(Lump* lump) { owner = lump; }

} // namespace QV

QV::Camera* qv_Camera_CreateObject(float fieldOfView)
{
    auto* camera = new QV::Camera();
    if (!Perspective(camera)) {
        camera->flags |= QV_CAMERA_PERSPECTIVE;
        camera->flags &= ~(QV_CAMERA_VIEWPROJ_VALID | QV_CAMERA_PROJECTION_VALID);
    }
    qv_Camera_SetFOV(camera, fieldOfView);
    return camera;
}

QV::Camera* qv_Camera_ReadRecord(qvSceneStream& stream)
{
    const uint32_t format = stream.ReadU32();
    const uint32_t vertical = stream.ReadU32();
    float values[6];
    for (float& v : values) v = stream.ReadFloat();
    // Checked once after the last read and before the camera is made, so a failure leaves nothing
    // to free.
    if (stream.failed || format != 1) {
        qv_SetLastError(30);
        return nullptr;
    }
    // A new camera has no matrix flagged valid, so its fields can be written directly without
    // clearing caches.
    auto* camera = new QV::Camera();
    camera->verticalFov = vertical & 1;
    camera->orthoWidth = values[0];
    camera->orthoHeight = values[1];
    camera->nearPlane = values[2];
    camera->farPlane = values[3];
    camera->fov = values[4];
    camera->aspect = values[5];
    return camera;
}

void qv_Camera_SetFOV(QV::Camera* c, float degrees)
{
    if (!c) return;
    // While the angle counts as vertical, the call goes through even with an equal value: setting
    // 45 on a vertical 45 changes the projection, because the angle becomes horizontal.
    if ((degrees == c->fov || !Perspective(c)) && !c->verticalFov) return;
    c->flags &= ~kProjectionCaches;
    c->fov = degrees;
    c->fovTangent = std::tan(degrees * 0.017453292f);
    c->verticalFov = false;
}

void qv_Camera_SetVerticalFov(QV::Camera* c, int on)
{
    // The lowest bit decides: 1 and 3 turn it on, 0 and 2 turn it off.
    if (c) c->verticalFov = on & 1;
}

void qv_Camera_SetPerspective(QV::Camera* c, bool on)
{
    if (!c || Perspective(c) == on) return;
    if (on) c->flags |= QV_CAMERA_PERSPECTIVE;
    else c->flags &= ~QV_CAMERA_PERSPECTIVE;
    c->flags &= ~kProjectionCaches;
}

void qv_Camera_SetOrthoSize(QV::Camera* c, float width, float height)
{
    if (!c || (width == c->orthoWidth && height == c->orthoHeight)) return;
    c->orthoWidth = width;
    c->orthoHeight = height;
    // A perspective projection does not use the size, so its caches stay. Switching to
    // orthographic later clears them anyway.
    if (!Perspective(c)) c->flags &= ~kProjectionCaches;
}

void qv_Camera_SetAspect(QV::Camera* c, float aspect)
{
    // An orthographic camera does not even store the new aspect, so switch to perspective first.
    if (!c || !Perspective(c) || aspect == c->aspect) return;
    c->aspect = aspect;
    c->flags &= ~kProjectionCaches;
}

void qv_Camera_SetNear(QV::Camera* c, float nearPlane)
{
    if (!c || nearPlane == c->nearPlane) return;
    c->nearPlane = nearPlane;
    c->flags &= ~kProjectionCaches;
}

void qv_Camera_SetFar(QV::Camera* c, float farPlane)
{
    if (!c || farPlane == c->farPlane) return;
    c->farPlane = farPlane;
    c->flags &= ~kProjectionCaches;
}

void qv_Camera_SetNearFar(QV::Camera* c, float nearPlane, float farPlane)
{
    qv_Camera_SetNear(c, nearPlane);
    qv_Camera_SetFar(c, farPlane);
}

// Handles a pending request once: the request bit goes together with the projection caches, and a
// second call does nothing.
void qv_Camera_ProcessInvalidation(QV::Camera* c)
{
    if (c && (c->flags & QV_CAMERA_INVALIDATE)) c->flags &= ~(QV_CAMERA_INVALIDATE | kProjectionCaches);
}

const qvM34& qv_Camera_GetViewMatrix(QV::Camera* c)
{
    if (!(c->flags & QV_CAMERA_VIEW_VALID)) {
        // This inverse is for a rotation and a position without scale; a scaled owner would give a
        // wrong view.
        if (c->owner) qv_M34_InvertOrthonormalInto(c->owner->worldMatrix, c->view);
        else c->view = qv_M34_Identity();
        c->flags |= QV_CAMERA_VIEW_VALID;
    }
    return c->view;
}

namespace {
// The projection's depth runs 0 at the near plane to 1 at the far one, both forms alike.
void BuildProjection(const QV::Camera* c, float aspect, qvM44& out)
{
    if (Perspective(c)) qv_M44_SetPerspective(c->fov, c->nearPlane, c->farPlane, aspect, c->verticalFov, out);
    else qv_M44_SetOrtho(c->orthoWidth, c->orthoHeight, c->nearPlane, c->farPlane, out);
}
} // namespace

const qvM44& qv_Camera_GetProjectionMatrix(QV::Camera* c)
{
    if (!(c->flags & QV_CAMERA_PROJECTION_VALID)) {
        BuildProjection(c, c->aspect, c->projection);
        c->flags |= QV_CAMERA_PROJECTION_VALID;
    }
    return c->projection;
}

// Writes the result to the caller's matrix and leaves the cached projection alone. An orthographic
// camera ignores the aspect asked for.
void qv_Camera_GetProjectionForAspect(QV::Camera* c, qvM44& out, float aspect)
{
    if (Perspective(c) && aspect != c->aspect) {
        // Another aspect keeps the horizontal field of view.
        qv_M44_SetPerspective(c->fov, c->nearPlane, c->farPlane, aspect, false, out);
        return;
    }
    out = qv_Camera_GetProjectionMatrix(c);
}

const qvM44& qv_Camera_UpdateViewMatrix(QV::Camera* c)
{
    // Looks at its own flag alone, so code that drops the view cache must drop this one too, or
    // the old view stays in use.
    if (!(c->flags & QV_CAMERA_VIEWPROJ_VALID)) {
        const qvM34& view = qv_Camera_GetViewMatrix(c);
        // View first, then projection. The returned reference is the camera's own storage and
        // changes at the next rebuild.
        qv_M34_MulM44Into(view, qv_Camera_GetProjectionMatrix(c), c->viewProjection);
        c->flags |= QV_CAMERA_VIEWPROJ_VALID;
    }
    return c->viewProjection;
}

// For a perspective camera at another aspect the product is worked out anew on each call;
// otherwise the cached matrix is copied.
void qv_Camera_GetViewProjectionForAspect(QV::Camera* c, qvM44& out, float aspect)
{
    if (Perspective(c) && aspect != c->aspect) {
        qvM44 projection;
        qv_Camera_GetProjectionForAspect(c, projection, aspect);
        qv_M34_MulM44Into(qv_Camera_GetViewMatrix(c), projection, out);
        return;
    }
    out = qv_Camera_UpdateViewMatrix(c);
}

void qv_Camera_Unregister(QV::Camera* c)
{
    if (!c || !c->world) return;
    // Without an owner there is no lump to look up in the world's list, so just the pointer is
    // cleared.
    if (c->owner) qv_World_RemoveCamera(c->world, c->owner);
    c->world = nullptr;
}

QV::Lump* qv_Lump_CreateCamera(float fieldOfView)
{
    QV::Camera* camera = qv_Camera_CreateObject(fieldOfView);
    QV::Lump* lump = qv_Lump_CreateWithObject("camera", camera);
    // The lump holds its own reference, so the one from creation is given up and the camera lives
    // as long as the lump keeps it.
    camera->Release();
    return lump;
}
