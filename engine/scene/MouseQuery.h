// The cursor as the fly camera and the duel's player controller read it: the position with the
// pending flag (cleared when read), and the movement since the last poll (reading it puts a held
// cursor back at its point). With no current mouse nothing is read and no output is touched.
#pragma once

#include <cstdint>

void qv_Mouse_GetPosition(int32_t* x, int32_t* y, bool* pending);
void qv_Mouse_TakeMovement(int32_t* x, int32_t* y);
