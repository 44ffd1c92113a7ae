// Model clips: the key frames of a few named lumps of a model, sampled at a fixed rate, posed on
// a lump tree by time. A clip file ("BCLP", docs/formats/lump-clip.md) is read whole and checked
// before anything is made from it: a short, long or damaged file gives no clip and a reason.
// Main thread only.
#pragma once

#include "engine/maths/Quaternion.h"
#include "engine/maths/Vector.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QV {
class Lump;
}

constexpr size_t QV_LUMPCLIP_NAME_BYTES = 16;              // a track's lump name, NUL-padded
constexpr uint32_t QV_LUMPCLIP_MAX_TRACKS = 256;           // lumps one clip may move
constexpr uint32_t QV_LUMPCLIP_MAX_FRAMES = 65536;         // key frames a track may hold
constexpr size_t QV_LUMPCLIP_MAX_BYTES = size_t(64) << 20; // a whole clip file

struct qvLumpClipKey {
    qvV3 position;
    qvQuat rotation; // unit length once loaded
};

struct qvLumpClipTrack {
    std::string name;                // the lump it moves, at most 16 bytes
    std::vector<qvLumpClipKey> keys; // one a frame
};

struct qvLumpClip {
    uint32_t frameCount = 0;
    float frameRate = 0; // frames a second
    std::vector<qvLumpClipTrack> tracks;
    // What the last attach found: the tree it was attached to and each track's lump there.
    QV::Lump* attachedTo = nullptr;
    std::vector<QV::Lump*> lumps;

    // Seconds from the first frame to the last.
    float Length() const { return frameCount > 1 && frameRate > 0 ? float(frameCount - 1) / frameRate : 0.0f; }
};

// The clip in a file's bytes, or null with the reason in `error`.
qvLumpClip* qv_LumpClip_Read(const uint8_t* data, size_t size, std::string& error);
// The clip file at that path (through the file system), or null; the reason is logged once a
// call as "Lump clip <path>: <reason>".
qvLumpClip* qv_LumpClip_Load(std::string_view path);
// The file's bytes for a clip (what our tools write and the tests use).
std::vector<uint8_t> qv_LumpClip_Write(const qvLumpClip& clip);
void qv_LumpClip_Release(qvLumpClip* clip);

// Finds each track's lump in the tree under `root` (root included) by name; tracks without one
// are left unposed. True when at least one track found its lump.
bool qv_LumpClip_Attach(QV::Lump* root, qvLumpClip* clip);
// Poses the tree at `seconds` (attaching first when the clip is attached elsewhere): each found
// lump's position and rotation become the clip's, blended between the two frames around that
// time. Times wrap into the clip's length; the time used is returned.
float qv_LumpClip_Pose(QV::Lump* root, qvLumpClip* clip, float seconds);
