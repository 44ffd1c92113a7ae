// Key-frame animations of lump trees and the one camera sequence. An animation file holds named
// tracks, each with key lists for position (3-vector Hermite keys), rotation (quaternion spline
// keys with easing) and attachment (a parent and a matrix); binding it to a lump tree by track
// names makes a player on the one global list that the frame update advances. The camera
// sequence drives a camera lump from a player, optionally aimed at a target lump, with
// field-of-view, fade and event key lists. Every count read from a file is checked against what
// is left of it, track names are compared over their 16 stored bytes, and a zero key gap or a
// zero length never divides. Main thread only.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Quaternion.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qvSceneStream;
struct qvSceneWriter;

namespace QV {
class Lump;
}

enum : uint16_t {
    QV_ANIM_CHANNEL_END = 0,
    QV_ANIM_POSITION = 1,
    QV_ANIM_ROTATION = 2,
    QV_ANIM_ATTACHMENT = 3,
    QV_ANIM_FLOAT = 4,       // float Hermite keys: the camera sequence's field of view
    QV_ANIM_LINEAR = 5,      // linear float keys: the camera sequence's fade
    QV_ANIM_EVENTS = 6,      // word events: the camera sequence's events
    QV_ANIM_VERSION = 0x300, // the only file version read
};

enum : uint16_t {
    QV_KEYS_FLOAT_HERMITE = 1, // value, in-tangent, out-tangent
    QV_KEYS_V3_HERMITE = 2,    // value, in-tangent, out-tangent, 3 floats each
    QV_KEYS_QUAT_SPLINE = 3,   // a float kept, quaternion, outgoing, incoming, arrival, departure
    QV_KEYS_ATTACHMENT = 4,    // track index (a word), 3x4 matrix
    QV_KEYS_LINEAR = 5,        // value
    QV_KEYS_FLOAT_EVENT = 6,   // float
    QV_KEYS_WORD_EVENT = 7,    // word
};

// The largest float as a Hermite key's out-tangent: the key holds its value until the next one.
constexpr float QV_KEY_STEP_TANGENT = 3.4028235e38f;

struct qvAnimKeyList {
    uint16_t type = 0, format = 0;
    std::vector<float> times;
    std::vector<float> data; // Stride() floats a key; words are stored by their bits

    int Count() const { return int(times.size()); }
    int Stride() const;
    const float* Key(int i) const { return data.data() + size_t(i) * size_t(Stride()); }
    uint32_t Word(int i) const; // the first data word of key i (formats 4 and 7)
};

// The bytes of a key's data in a file (the time not counted); 0 for an unknown format.
int qv_AnimKeys_FileBytes(uint16_t format);
// The format a channel type is evaluated with (1 -> 2, 2 -> 3, 3 -> 4, 4 -> 1, 5 -> 5, 6 -> 7); 0
// for other types.
uint16_t qv_AnimKeys_FormatOfType(uint16_t type);
// One key list after its type word: format, count and keys. False (stream failed) when the
// format is unknown or the keys are not all in the stream.
bool qv_AnimKeys_Read(qvSceneStream& in, uint16_t type, qvAnimKeyList& out);
void qv_AnimKeys_Write(const qvAnimKeyList& list, qvSceneWriter& out); // type word included

struct qvAnimValue {
    float f = 0;
    qvV3 v = {};
    qvQuat q = qv_Quat_Identity();
    int key = -1; // the attachment key used
};

// The list's value at t by its type's format: before the first key the first alone, at or after
// the last the last, else the pair around t. False for an empty list or an event list.
bool qv_Animation_EvaluateKeys(const qvAnimKeyList& list, float t, qvAnimValue& out);
// Every event key k with min(from, to) <= k < max(from, to), in key order, to the callback with
// the direction (backwards when to < from). The number of events delivered.
using qvAnimEventCallback = void (*)(void* user, const qvAnimKeyList& list, int key, bool backwards);
int qv_Animation_DeliverEvents(const qvAnimKeyList& list, float from, float to, qvAnimEventCallback callback, void* user);

// Spherical blend without a sign flip for a negative dot product (linear weights near d = 1, and
// for opposite quaternions, whose arc has no plane).
void qv_Anim_QuatSlerp(const qvQuat& from, const qvQuat& to, float t, qvQuat& out);

struct qvAnimTrack {
    std::unique_ptr<qvAnimKeyList> position, rotation, attachment;
};

struct qvAnimation {
    float length = 0;
    std::vector<qvAnimTrack> tracks;
    std::vector<std::string> names; // at most 16 characters, one per track (trailing ones may lack)
};

// A file image. None (and a script-log line naming the file) for a version other than 0x300, a
// count or key list past the end, or a key list of position, rotation or attachment in another
// format than its own; lists of other channel types are read and dropped.
std::unique_ptr<qvAnimation> qv_Animation_Read(const uint8_t* bytes, size_t size, const char* name);
std::vector<uint8_t> qv_Animation_Write(const qvAnimation& animation);
// Through the file layer; none when the file cannot be read or qv_Animation_Read refuses it.
// Free with qv_AnimPlayer_RemoveAllFor.
qvAnimation* qv_Animation_Load(const char* name);
// Adopts an animation built in memory (the camera paths' and tests'); same ownership as a load.
qvAnimation* qv_Animation_Adopt(std::unique_ptr<qvAnimation> animation);

enum : uint32_t {
    QV_ANIM_STOPPED = 0x1,
    QV_ANIM_DRAWN_ONLY = 0x2, // only lumps drawn in the previous frame
    QV_ANIM_PLAY_ONCE = 0x4,  // else looping
};

struct qvAnimPlayer {
    qvAnimation* animation = nullptr;
    std::vector<QV::Lump*> lumps; // one a track, null where no lump has its name
    float time = 0;
    float speed = 1; // 0: not advanced by the frame update
    uint32_t flags = 0;
    qvAnimPlayer* next = nullptr;
};

// A player at the head of the active list: per track the lump of the track's name in the tree
// under root (compared over at most 16 characters). None for no animation.
qvAnimPlayer* qv_Animation_Bind(qvAnimation* animation, QV::Lump* root);
// Applies the animation at time (clamped to [0, length] when playing once, else wrapped into
// it; 0 for a zero length) and answers whether the time is before the end.
bool qv_Animation_Evaluate(qvAnimPlayer* player, float time);
bool qv_Animation_Advance(qvAnimPlayer* player, float step);
// The tracks at an evaluated time (no wrapping).
void qv_Animation_ApplyTracks(qvAnimPlayer* player, float time);
void qv_Animation_Stop(qvAnimPlayer* player); // time and speed 0
void qv_Animation_Pause(qvAnimPlayer* player);
void qv_Animation_Resume(qvAnimPlayer* player);
void qv_Animation_SetSpeed(qvAnimPlayer* player, float speed);
void qv_AnimPlayer_Remove(qvAnimPlayer* player);
// Removes every player of the animation, then frees it.
void qv_AnimPlayer_RemoveAllFor(qvAnimation* animation);
qvAnimPlayer* qv_AnimPlayers_Head();
// The frame's pass with the frame's step (the fixed step in fixed-step mode): every running
// player advanced by step x speed, a play-once player that reached 0 or its end marked stopped;
// then the camera sequence unless paused. Nothing happens for a step of 0.
void qv_Animation_UpdateAll();
void qv_Animation_UpdateAllBy(float seconds);

// ---- Camera sequence --------------------------------------------------------------------------

struct qvCameraSequenceDesc {
    qvAnimPlayer* player = nullptr;        // the sequence resets its time and speed when it ends
    QV::Lump* camera = nullptr;            // carries a QV::Camera
    QV::Lump* target = nullptr;            // the camera looks at it, or none
    const qvAnimKeyList* fov = nullptr;    // type 4 keys, or none
    const qvAnimKeyList* fade = nullptr;   // type 5 keys, or none
    const qvAnimKeyList* events = nullptr; // type 6 keys, or none
    qvAnimEventCallback onEvent = nullptr;
    void* user = nullptr;
};

// Starts the one sequence (ending a running one first); false without a player or camera. The
// key lists are copied.
bool qv_CameraSequence_Start(const qvCameraSequenceDesc& desc);
bool qv_CameraSequence_Running();
void qv_CameraSequence_Pause(bool paused);
// Past the player's animation length the sequence ends; otherwise the camera is posed at the
// elapsed time, turned to its target, given its field of view and fade, and the events since the
// last update are delivered.
void qv_CameraSequence_Update(float seconds);
void qv_CameraSequence_Stop();
float qv_CameraSequence_Elapsed();
