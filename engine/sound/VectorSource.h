// Vector sources: how the sound system obtains a position, velocity or direction every frame.
// A source follows a lump of the scene (one of its world axes, a local direction turned by its
// world matrix, or its position), an outside vector through a pointer, or a fixed vector. The
// scene sits above the sound system, so lumps are opaque here: the scene installs the access
// functions at start-up and, until it does, a lump reads as the identity placement at rest.
// Main thread only.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Vector.h"

struct qvLump; // a scene-graph node, owned by the scene

struct qvSoundLumpAccess {
    // The lump's world matrix (its cached one when valid, else computed from the root).
    void (*worldMatrix)(const qvLump* lump, qvM34& out) = nullptr;
    // True with the velocity when the lump carries a dynamics object.
    bool (*dynamicsVelocity)(const qvLump* lump, qvV3& out) = nullptr;
};
void qv_Sound_SetLumpAccess(const qvSoundLumpAccess& access);

enum qvSoundAxis : int {
    QV_SOUND_AXIS_X = 0,       // world X axis
    QV_SOUND_AXIS_NEG_X = 1,   // negated
    QV_SOUND_AXIS_Y = 2,       //
    QV_SOUND_AXIS_NEG_Y = 3,   //
    QV_SOUND_AXIS_Z = 4,       //
    QV_SOUND_AXIS_NEG_Z = 5,   //
    QV_SOUND_AXIS_LOCAL = 6,   // the local direction through the world matrix
    QV_SOUND_AXIS_POSITION = 7 // the lump's world position
};

struct qvSoundVectorSource {
    qvLump* lump = nullptr;
    int axis = 0;
    qvV3 local = {0.0f, 0.0f, 0.0f};
    const qvV3* pointer = nullptr;
    qvV3 fixed = {0.0f, 0.0f, 0.0f};

    bool Dynamic() const { return lump != nullptr || pointer != nullptr; }
    // Follow a lump; a vector picks the axis (null gives defaultAxis).
    void SetSource(qvLump* lumpIn, const qvV3* vector, int defaultAxis);
    void SetPointer(const qvV3* pointerIn);
    // Clears lump and pointer; a null vector keeps the fixed value.
    void SetFixed(const qvV3* vector);
    // The vector now; a position source transforms a local direction as a point.
    qvV3 Resolve(bool asPoint) const;
};

// The listener layout, shared by channels and events: position, the previous position the
// velocity of a lump is measured from, velocity and two direction sources.
struct qvSound3DRecord {
    qvSoundVectorSource position;
    qvV3 previous = {0.0f, 0.0f, 0.0f};
    qvSoundVectorSource velocity;
    qvSoundVectorSource forward;
    qvSoundVectorSource up;

    bool Dynamic() const { return position.Dynamic() || velocity.Dynamic() || forward.Dynamic() || up.Dynamic(); }
    // A fresh listener: everything zero, forward (0, 0, 1), up (0, 1, 0).
    void ResetListener();
    // The velocity: a lump's dynamics velocity, else its movement since the last call over
    // frameSeconds (the previous position is then replaced), else the pointer or fixed vector.
    qvV3 ResolveVelocity(float frameSeconds);
};
