// GameCamera: the application's camera record, a lump named "camera" carrying a perspective
// camera, placed in world space (no parent). LookAt turns it towards a point with world up and no
// roll; its field of view is the horizontal one the viewports read. The front-end camera's field
// of view is given for a 16:9 display and widened or narrowed for the display's aspect
// (FrontEndFieldOfView). Main thread only.
#pragma once

#include "engine/maths/Vector.h"

namespace QV {
class Camera;
class Lump;
} // namespace QV

// The front-end field of view for the display's aspect (width / height): 0 means 35 degrees; the
// result is atan(tan(x) * aspect / (16 / 9)), so a 16:9 display keeps x.
float FrontEndFieldOfView(float degrees, float aspect);

class GameCamera {
public:
    explicit GameCamera(float fieldOfView = 35.0f);
    ~GameCamera();
    GameCamera(const GameCamera&) = delete;
    GameCamera& operator=(const GameCamera&) = delete;

    QV::Lump* GetLump() const { return m_lump; }
    QV::Camera* GetCamera() const;

    void SetPosition(const qvV3& position);
    qvV3 GetPosition() const;
    // Turns the camera towards the point, up staying up (no roll); nothing changes when the point
    // is where the camera is.
    void LookAt(const qvV3& point);
    void SetFieldOfView(float degrees);
    float GetFieldOfView() const;
    void SetNearFar(float nearPlane, float farPlane);

    bool active = false;

private:
    QV::Lump* m_lump = nullptr;
};
