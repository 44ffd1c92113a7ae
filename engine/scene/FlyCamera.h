// The developers' free-flying camera: a camera lump steered with the mouse (or a pad's right
// stick) and keys, with an optional lump to look at while the look control is held. The shell
// steps it every frame while the debug camera is on. Controls are key codes of the keyboard's
// table (240 and 241 are the mouse's left and right buttons). Main thread only.
#pragma once

#include <cstdint>

namespace QV {
class Lump;
}

enum : uint8_t {
    QV_FLYCAMERA_NO_MOVE = 0x1,     // the position stays
    QV_FLYCAMERA_KEEP_TURN = 0x2,   // the orientation is not rebuilt from yaw and pitch
    QV_FLYCAMERA_NO_SIDEWAYS = 0x4, // no movement along the X axis
};

struct qvFlyCamera {
    QV::Lump* lump = nullptr;       // the lump that is moved; its matrix rows are its X, Y and Z axes
    QV::Lump* target = nullptr;     // looked at while the look control is down
    float yawSpeed = 0.5f;          // degrees per unit of horizontal look input
    float pitchSpeed = 0.5f;        // degrees per unit of vertical look input
    float moveSpeed = 10.0f;        // per second
    float yaw = 0.0f, pitch = 0.0f; // degrees: yaw in [-180, 180], pitch in [-90, 90]
    int forward = 240, back = 241, left = 30, right = 32, up = 31, down = 45;
    int look = 38, hold = 15, slow = 29, fast = 42;
    float speedFactor = 5.0f;   // fast multiplies the movement by it, slow divides
    uint8_t mode = 0;           // QV_FLYCAMERA_...
    uint8_t restorePending = 0; // the hold control froze the camera: the cursor comes back next step
};

// A camera on lump with the defaults above; null with engine error 14 when memory runs out.
qvFlyCamera* qv_FlyCamera_Create(QV::Lump* lump);
void qv_FlyCamera_Destroy(qvFlyCamera* camera);
// One step of frameTime seconds (0 counts as 0.04); nothing for a null camera.
void qv_FlyCamera_Update(qvFlyCamera* camera, float frameTime);
