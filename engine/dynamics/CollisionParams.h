// How a body collides, as eighteen numbered parameters (0..17): flags of the body, its group
// masks, its collision box and its face cache's settings. The flags live in the physics core's
// flag word at the core's own bit values (stored files and the frame read those), so the
// parameters reach them through one table. Main thread.
#pragma once

#include <cstdint>

namespace QV {
class Lump;
}
struct qvPhysicsObject;

constexpr int QV_DYN_COLLISION_PARAMETERS = 18;

// The flag-word bit a flag parameter (0, 9, 10, 16, 17) or the cache request of 12 acts on; 0 for
// the others.
constexpr uint32_t QV_DYN_WANTS_PARENT_CACHE = 0x100; // remembered until the body is jointed
uint32_t qv_DynCollision_FlagOf(int number);

// 0 with the value; 30 (and a log line, nothing changed) for a number outside 0..17 or a lump
// without a body; 30 also for the face-cache parameters (3..7, 13..15), which this body record
// does not keep yet. Set 12 on a jointed child that has its own cache keeps that cache and gives
// 30.
int qv_DynCollision_Get(int number, QV::Lump* lump, uint32_t* value);
int qv_DynCollision_Set(int number, QV::Lump* lump, uint32_t value);
// Marks the parameter as the body's own (defaults no longer reach it), then sets it.
int qv_DynCollision_SetExplicitly(QV::Lump* lump, int number, uint32_t value);
bool qv_DynCollision_IsExplicit(QV::Lump* lump, int number);
