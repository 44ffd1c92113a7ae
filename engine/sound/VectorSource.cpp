/*
 * Produces the current vector for a sound's position, velocity or direction whenever it is asked
 * for. Resolve tries the lump first, then the pointer, then the fixed value, so each setter clears
 * what would win over its own choice. Lump placement and velocity come through the shared g_access
 * table. ResolveVelocity keeps state between calls, so a second call in one frame would measure no
 * movement.
 */
#include "engine/sound/VectorSource.h"

#include <cmath>

namespace {

qvSoundLumpAccess g_access;

qvM34 WorldMatrix(const qvLump* lump)
{
    qvM34 m;
    if (g_access.worldMatrix) {
        g_access.worldMatrix(lump, m);
    } else {
        qv_M34_SetIdentity(m);
    }
    return m;
}

bool IsExactly(const qvV3& v, float x, float y, float z) { return v.x == x && v.y == y && v.z == z; }

} // namespace

void qv_Sound_SetLumpAccess(const qvSoundLumpAccess& access) { g_access = access; }

void qvSoundVectorSource::SetSource(qvLump* lumpIn, const qvV3* vector, int defaultAxis)
{
    lump = lumpIn;
    pointer = nullptr;
    if (!vector) {
        axis = defaultAxis;
        return;
    }
    // The rows follow the order of qvSoundAxis, so the matching index is the axis: (0, -1, 0)
    // matches at 3, QV_SOUND_AXIS_NEG_Y.
    static const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i) {
        if (IsExactly(*vector, axes[i][0], axes[i][1], axes[i][2])) {
            axis = i;
            return;
        }
    }
    axis = QV_SOUND_AXIS_LOCAL;
    const float length = std::sqrt(vector->x * vector->x + vector->y * vector->y + vector->z * vector->z);
    // (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8); a zero vector becomes +Z rather than being
    // divided by zero.
    local = length > 0.0f ? qvV3{vector->x / length, vector->y / length, vector->z / length} : qvV3{0.0f, 0.0f, 1.0f};
}

void qvSoundVectorSource::SetPointer(const qvV3* pointerIn)
{
    lump = nullptr;
    pointer = pointerIn;
}

void qvSoundVectorSource::SetFixed(const qvV3* vector)
{
    lump = nullptr;
    pointer = nullptr;
    if (vector) fixed = *vector;
}

qvV3 qvSoundVectorSource::Resolve(bool asPoint) const
{
    if (!lump) return pointer ? *pointer : fixed;
    const qvM34 m = WorldMatrix(lump);
    switch (axis) {
    case QV_SOUND_AXIS_X: return m.X;
    case QV_SOUND_AXIS_NEG_X: return qvV3{-m.X.x, -m.X.y, -m.X.z};
    case QV_SOUND_AXIS_Y: return m.Y;
    case QV_SOUND_AXIS_NEG_Y: return qvV3{-m.Y.x, -m.Y.y, -m.Y.z};
    case QV_SOUND_AXIS_Z: return m.Z;
    case QV_SOUND_AXIS_NEG_Z: return qvV3{-m.Z.x, -m.Z.y, -m.Z.z};
    case QV_SOUND_AXIS_LOCAL: {
        qvV3 out;
        if (asPoint) {
            qv_M34_TransformPoint(m, local, out);
        } else {
            // A direction uses only the X, Y and Z axes and leaves out P, so moving the lump
            // without turning it changes nothing.
            out = qvV3{local.x * m.X.x + local.y * m.Y.x + local.z * m.Z.x, local.x * m.X.y + local.y * m.Y.y + local.z * m.Z.y,
                       local.x * m.X.z + local.y * m.Y.z + local.z * m.Z.z};
        }
        return out;
    }
    default: return m.P;
    }
}

void qvSound3DRecord::ResetListener()
{
    *this = qvSound3DRecord{};
    forward.fixed = qvV3{0.0f, 0.0f, 1.0f};
    up.fixed = qvV3{0.0f, 1.0f, 0.0f};
}

qvV3 qvSound3DRecord::ResolveVelocity(float frameSeconds)
{
    if (!velocity.lump) return velocity.Resolve(false);
    qvV3 v;
    if (g_access.dynamicsVelocity && g_access.dynamicsVelocity(velocity.lump, v)) return v;
    const qvV3 now = WorldMatrix(velocity.lump).P;
    // Moving from x = 2 to x = 2.5 in 0.02 seconds gives 0.5 * 50 = 25; a frame of zero length
    // gives zero velocity.
    const float scale = frameSeconds > 0.0f ? 1.0f / frameSeconds : 0.0f;
    v = qvV3{(now.x - previous.x) * scale, (now.y - previous.y) * scale, (now.z - previous.z) * scale};
    previous = now;
    return v;
}
