/*
 * Steers a lump's matrix directly from mouse, pad and keyboard state, one step per call to
 * qv_FlyCamera_Update. A step first deals with the hold control, then adds the look input to the
 * stored yaw and pitch, rebuilds the matrix from them or aims it at the target, and last moves the
 * position along the fresh rows. The angles are kept in the camera between steps, so turning adds
 * up there and not in the matrix.
 */
#include "engine/scene/FlyCamera.h"

#include "engine/input/InputDevice.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Mouse.h"
#include "engine/scene/Lump.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <cmath>
#include <new>

namespace {

constexpr float kDegrees = 57.29577951f;

bool Down(int code) { return qv_Keyboard_IsKeyDown(code); }

// The look input of this step: the mouse's movement, else a pad's right stick (scaled to
// mouse-like steps, pushed up to look up).
void LookInput(float& horizontal, float& vertical)
{
    horizontal = vertical = 0.0f;
    if (qv_Input_CurrentMouse()) {
        // A current mouse ends the search even when it has not moved; pads are read only without
        // one.
        int dx = 0, dy = 0;
        qv_Mouse_TakeMovement(&dx, &dy);
        horizontal = float(dx);
        vertical = float(dy);
        return;
    }
    qvInputDevice* devices = qv_Input_Devices();
    for (int i = 0; i < qv_Input_DeviceCount(); ++i) {
        const qvInputDevice& d = devices[i];
        // The first joystick or controller in the list is used, even with its stick at rest.
        if (d.type != QV_DEVICE_JOYSTICK && d.type != QV_DEVICE_CONTROLLER) continue;
        horizontal = d.value[QV_PAD_RSTICK_X] * 10.0f;
        vertical = -d.value[QV_PAD_RSTICK_Y] * 10.0f;
        return;
    }
}

// Yaw and pitch of a rotation whose Z row is the viewing direction (as qv_M34_FromAnglesXYZ
// builds it from pitch about X, then yaw about Y).
void AnglesOf(const qvM34& m, float& yaw, float& pitch)
{
    // A Z row of (0, 0, 1) gives yaw 0, and (1, 0, 0) gives 90.
    yaw = std::atan2(m.Z.x, m.Z.z) * kDegrees;
    // Positive pitch looks down: a Z row of (0, -1, 0) gives 90. The square root is not negative,
    // which keeps the result within -90 to 90.
    pitch = std::atan2(-m.Z.y, std::sqrt(m.Z.x * m.Z.x + m.Z.z * m.Z.z)) * kDegrees;
}

void Move(qvV3& position, const qvV3& axis, float distance)
{
    position.x += axis.x * distance;
    position.y += axis.y * distance;
    position.z += axis.z * distance;
}

// With both controls down plus wins; they do not cancel out.
float Amount(bool plus, bool minus, float step) { return plus ? step : minus ? -step
                                                                             : 0.0f; }

} // namespace

qvFlyCamera* qv_FlyCamera_Create(QV::Lump* lump)
{
    void* block = qv_Mem_New(sizeof(qvFlyCamera), QV_MEM_ZERO);
    if (!block) {
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return nullptr;
    }
    // The constructor puts the defaults into the raw block, so qv_FlyCamera_Destroy has to run the
    // destructor and free the block separately.
    qvFlyCamera* camera = new (block) qvFlyCamera{};
    camera->lump = lump;
    return camera;
}

void qv_FlyCamera_Destroy(qvFlyCamera* camera)
{
    if (!camera) return;
    camera->~qvFlyCamera();
    qv_Mem_Free(camera);
}

void qv_FlyCamera_Update(qvFlyCamera* camera, float frameTime)
{
    if (!camera || !camera->lump) return;
    if (frameTime == 0.0f) frameTime = 0.04f;
    // While the hold control is down nothing moves (a pending key-release wait answers "up").
    if (camera->hold < 256 && Down(camera->hold)) {
        camera->restorePending = 1;
        return;
    }
    if (camera->restorePending) {
        int x = 0, y = 0;
        qv_Mouse_GetPosition(&x, &y, nullptr);
        if (const qvInputDevice* mouse = qv_Input_CurrentMouse()) qv_Mouse_SetCursorPos(x, y, mouse->z);
        camera->restorePending = 0;
    }

    float horizontal, vertical;
    LookInput(horizontal, vertical);
    camera->yaw += camera->yawSpeed * horizontal;
    // The remainder is taken to the nearest multiple of 360, so 190 becomes -170 and -200 becomes
    // 160.
    if (camera->yaw > 180.0f || camera->yaw < -180.0f) camera->yaw = std::remainder(camera->yaw, 360.0f);
    camera->pitch += camera->pitchSpeed * vertical;
    camera->pitch = std::fmin(90.0f, std::fmax(-90.0f, camera->pitch));

    qvM34& m = camera->lump->matrix;
    if (Down(camera->look) && camera->target) {
        // The target's position in the space the camera's matrix is in.
        qvM34 relative;
        qv_Lump_GetRelativeMatrix(camera->lump->parent, camera->target, relative);
        qv_M34_LookAtFrom(m.P, relative.P, 0.0f, m);
        // Taking the angles back from the matrix replaces this step's look input and lets the view
        // carry on from here without a jump once the look control is released.
        AnglesOf(m, camera->yaw, camera->pitch);
    } else if (!(camera->mode & QV_FLYCAMERA_KEEP_TURN)) {
        qv_M34_FromAnglesXYZ(camera->pitch, camera->yaw, 0.0f, m);
    }

    const float step = camera->moveSpeed * frameTime;
    float forward = Amount(Down(camera->forward), Down(camera->back), step);
    float sideways = Amount(Down(camera->right), Down(camera->left), step);
    float upward = Amount(Down(camera->up), Down(camera->down), step);
    // Fast wins when both are down. With the defaults the speed of 10 becomes 50, or 2 when slow.
    if (Down(camera->fast)) {
        forward *= camera->speedFactor, sideways *= camera->speedFactor, upward *= camera->speedFactor;
    } else if (Down(camera->slow)) {
        forward /= camera->speedFactor, sideways /= camera->speedFactor, upward /= camera->speedFactor;
    }
    if (camera->mode & QV_FLYCAMERA_NO_MOVE) return;
    Move(m.P, m.Z, forward);
    if (!(camera->mode & QV_FLYCAMERA_NO_SIDEWAYS)) Move(m.P, m.X, sideways);
    Move(m.P, m.Y, upward);
}
