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
struct qvDynFaceCache;
struct qvDynFaceList;
struct qvDynWorld;
struct qvPlane;

constexpr int QV_DYN_COLLISION_PARAMETERS = 18;

// The flag-word bit a flag parameter (0, 9, 10, 16, 17) or the cache request of 12 acts on; 0 for
// the others.
constexpr uint32_t QV_DYN_WANTS_PARENT_CACHE = 0x100; // remembered until the body is jointed
uint32_t qv_DynCollision_FlagOf(int number);

// Values are pointer-sized: 13 and 14 carry the address of six floats (a box or margins: min x, y,
// z then max), 15 the address of a face store (qvDynFaceList); 0 asks for the derived or default
// form. 0 with the value; 30 (and a log line, nothing changed) for a number outside 0..17 or a
// lump without a body. Set 12 on a jointed child that has its own cache keeps that cache and
// gives 30. The face-cache parameters (3..6, 14, 15) read 0 and set nothing without a cache; Get
// 7 clears the cache's valid byte (the next update collects again).
int qv_DynCollision_Get(int number, QV::Lump* lump, uintptr_t* value);
int qv_DynCollision_Set(int number, QV::Lump* lump, uintptr_t value);
// Marks the parameter as the body's own (defaults no longer reach it), then sets it.
int qv_DynCollision_SetExplicitly(QV::Lump* lump, int number, uintptr_t value);
bool qv_DynCollision_IsExplicit(QV::Lump* lump, int number);

// World defaults (the body's world's table; none outside a world: nothing happens).
// Sets the world's default unless the parameter is the body's own.
int qv_DynCollision_ResetToDefault(QV::Lump* lump, int number);
void qv_DynCollision_ResetAllToDefaults(QV::Lump* lump); // 0..17 in order
// Sets the world's default whatever the body's own marks say.
int qv_DynCollision_ApplyDefault(QV::Lump* lump, int number);
// The source's own value becomes the target's own; a default on the source gives the target its
// world's default.
int qv_DynCollision_Copy(QV::Lump* source, int number, QV::Lump* target);
int qv_DynCollision_SetCacheRootExplicitly(QV::Lump* lump, QV::Lump* root);
int qv_DynCollision_SetBoxExplicitly(QV::Lump* lump, const float* box); // null: from the shape

// The body's face cache, made on first use (a cache with its own face list, or a window onto its
// world's store, then the world's defaults of 14, 15, 5, 6, 3 and 4). Null without a body or
// memory. A cache made here is freed with the body.
qvDynFaceCache* qv_DynCollision_MakeFaceCache(QV::Lump* lump);
// Gives the world the engine's face store (1000 faces, made once for every world) and its bodies,
// and those jointed below them, the store as their default of 15. 0, or 14 without memory.
int qv_DynCollision_GiveWorldFaceStore(qvDynWorld* world);
// The engine's face store, or null before the first world got it; freed at shut-down.
qvDynFaceList* qv_DynCollision_FaceStore();
void qv_DynCollision_FreeFaceStore();
// After the lump was jointed or unjointed: it and the bodies jointed below it share their new
// root's cache (a body left without a root keeps the request for its next joint), and a request
// remembered while unjointed is granted.
void qv_DynCollision_FollowJoints(QV::Lump* lump);
// The physics step's face-cache hook: the body's cache brought up to date for its box where the
// step starts, in its root lump's frame. The collection's result (0 when nothing was wrong), or 1
// with the plane of the last special-surface face when a new collection met one.
int qv_DynCollision_UpdateFaceCacheHook(void* user, qvPhysicsObject* body, qvPlane* plane);
// Frees the body's own cache (a shared one is the root's); called when the body goes.
void qv_DynCollision_FreeCacheOf(qvPhysicsObject* body);
