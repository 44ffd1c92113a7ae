/*
 * Copies a game camera record to and from a camera lump, and resets the record's size fields for a
 * new viewport.
 */
#include "game/shell/GameLifetime.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"

namespace {

// Gives null when the lump carries no object or one of another type; Apply and Capture then handle
// the matrix alone, and Capture keeps the record's earlier parameters and field of view.
QV::Camera* engineCamera(const QV::Lump& lump) { return dynamic_cast<QV::Camera*>(lump.object); }

} // namespace

void GameCameraRecord::Apply(QV::Lump& cameraLump) const
{
    qvM34& m = cameraLump.matrix;
    m.X = {view[0], view[1], view[2]};
    m.Y = {view[3], view[4], view[5]};
    m.Z = {view[6], view[7], view[8]};
    m.P = {view[9], view[10], view[11]};
    if (QV::Camera* camera = engineCamera(cameraLump)) {
        camera->nearPlane = parameters[0];
        camera->farPlane = parameters[1];
        camera->orthoWidth = parameters[2];
        if (fieldOfView != -1.0f) qv_Camera_SetFOV(camera, fieldOfView);
    }
}

void GameCameraRecord::Capture(const QV::Lump& cameraLump)
{
    const qvM34& m = cameraLump.matrix;
    view = {m.X.x, m.X.y, m.X.z, m.Y.x, m.Y.y, m.Y.z, m.Z.x, m.Z.y, m.Z.z, m.P.x, m.P.y, m.P.z};
    if (const QV::Camera* camera = engineCamera(cameraLump)) {
        parameters = {camera->nearPlane, camera->farPlane, camera->orthoWidth};
        fieldOfView = camera->fov;
    }
}

void GameCameraRecord::SetViewportSize(int32_t w, int32_t h, float displayAspectFactor)
{
    width = initialWidth = w;
    height = initialHeight = h;
    offsetX = offsetY = 0.0f;
    // For example, 1920 x 1080 with factor 1 gives about 1.78; a zero height gives 0 instead of a
    // division by zero.
    aspect = h != 0 ? float(w) / float(h) * displayAspectFactor : 0.0f;
}
