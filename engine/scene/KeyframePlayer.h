// Key-frame animation players: each moves a group of lumps along stored key-frame tracks
// (positions, rotations as three angles in degrees, scales), looping or clamped at the ends. The
// engine's frame update advances every player on the one list by the frame's step. Tracks and
// animations are plain records owned by whoever made them; a player borrows its animation and
// lumps. Main thread.
#pragma once

#include "engine/maths/Matrix.h"

#include <cstdint>
#include <vector>

namespace QV {
class Lump;
}

enum : uint8_t {
    QV_KEY_LINEAR = 0,
    QV_KEY_STEP = 1,
    QV_KEY_CUBIC = 3, // between the key's out handle and the next key's in handle
};

struct qvKeyHandle {
    float time = 0, value = 0;
};

// One animated value. n keys, times ascending; handles only matter to cubic keys.
struct qvKeyTrack {
    uint16_t word = 0;
    std::vector<uint8_t> kinds;
    std::vector<float> times;
    std::vector<float> values;
    std::vector<qvKeyHandle> out, in;

    uint16_t Count() const { return uint16_t(times.size()); }
};

struct qvLumpTracks {
    const qvKeyTrack* position[3] = {};
    const qvKeyTrack* rotation[3] = {}; // angles about X, Y and Z
    const qvKeyTrack* scale[3] = {};
};

struct qvKeyAnimation {
    float duration = 0;
    std::vector<qvLumpTracks> lumps;
};

enum : uint32_t {
    QV_PLAYER_FINISHED = 0x1,
    QV_PLAYER_DRAWN_ONLY = 0x2, // pose only the lumps drawn this frame
    QV_PLAYER_CLAMP = 0x4,      // stop at the ends instead of looping
    QV_PLAYER_DETACH = 0x8,     // detach the root lump when finished
};

struct qvKeyPlayer {
    qvKeyPlayer* next = nullptr;
    const qvKeyAnimation* animation = nullptr;
    std::vector<QV::Lump*> lumps; // one per lump tracks entry
    QV::Lump* root = nullptr;
    uint32_t flags = 0;
    float time = 0;
    float speed = 1; // 0 stops the player
};

// The key pair around time x and the fraction between them.
void qv_KeyTrack_Find(const qvKeyTrack& track, float x, int& a, int& b, float& fraction);
float qv_KeyTrack_Evaluate(const qvKeyTrack& track, float x);
// The cubic weights' clamp: 0.01 below 0.01, 100 above 100.
float qv_KeyTrack_ClampWeight(float weight);

// Poses the lumps at time x (clamped or wrapped), stores it and answers whether it is below the
// duration.
bool qv_KeyPlayer_Advance(qvKeyPlayer& player, float x);
// Whether a lump was drawn in the current frame (the drawn-only flag asks); none: all are.
void qv_KeyPlayer_SetDrawnQuery(bool (*drawn)(const QV::Lump* lump));

// The players' list and the frame update: the step is the replay's frame time while it plays
// back, else frameMilliseconds x 0.001.
qvKeyPlayer*& qv_KeyPlayers();
void qv_KeyPlayers_Add(qvKeyPlayer* player);
void qv_KeyPlayers_Remove(qvKeyPlayer* player);
void qv_KeyPlayers_Update(float frameMilliseconds, bool replayPlaying = false, float replayFrameTime = 0);
