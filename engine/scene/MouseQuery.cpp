/*
 * Both functions look up the current mouse afresh and fill only non-null outputs; clearing the
 * pending flag or recentring the cursor happens only when a matching output is asked for.
 */
#include "engine/scene/MouseQuery.h"

#include "engine/input/InputDevice.h"
#include "engine/input/Mouse.h"

void qv_Mouse_GetPosition(int32_t* x, int32_t* y, bool* pending)
{
    qvInputDevice* mouse = qv_Input_CurrentMouse();
    if (!mouse) return;
    if (x) *x = mouse->x;
    if (y) *y = mouse->y;
    if (pending) {
        *pending = mouse->pending;
        mouse->pending = false;
    }
}

void qv_Mouse_TakeMovement(int32_t* x, int32_t* y)
{
    qvInputDevice* mouse = qv_Input_CurrentMouse();
    if (!mouse || (!x && !y)) return;
    if (x) *x = mouse->dx;
    if (y) *y = mouse->dy;
    qv_Mouse_CentreCursor();
}
