/*
 * Reads, writes and plays clips that move the named lumps of a tree through position and rotation
 * keys. Reading checks the header, the exact size and each value before a clip is handed out, so
 * posing can index the keys without further checks. Attaching matches tracks to lumps by name and
 * keeps the pointers in the clip; posing attaches on its own when the root differs, then turns a
 * time into a frame and a blend and writes each matched lump's matrix. Changed matrices are told
 * to the tracked trees through qv_Lump_NoteIfMoved.
 */
#include "engine/scene/LumpClip.h"
#include "engine/scene/LumpChanges.h"

#include "engine/data/File.h"
#include "engine/scene/Lump.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr char kMagic[4] = {'B', 'C', 'L', 'P'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderBytes = 16;
// Three floats of position, then the rotation as x, y, z, w: 28 bytes a key.
constexpr size_t kKeyBytes = 7 * sizeof(float);
constexpr float kMaxRate = 1000.0f;
constexpr float kMaxPosition = 1.0e6f;

// Little-endian reads from a range already checked to hold them.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Goes through U32 and memcpy, so p needs no alignment and the result does not depend on the
// machine's byte order.
float F32(const uint8_t* p)
{
    const uint32_t bits = U32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Low byte first, the mirror of U16: 0x0102 is written as 02 01.
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(out, bits);
}

// Always returns false, so a check can set the reason and leave in one statement.
bool Fail(std::string& error, std::string reason)
{
    error = std::move(reason);
    return false;
}

// Fills clip from the bytes, or returns false with the reason in error. A failure among the tracks
// leaves clip half filled, so the caller has to discard it. Tracks and frames are numbered from 1
// in the messages.
bool ReadInto(const uint8_t* data, size_t size, qvLumpClip& clip, std::string& error)
{
    if (!data || size < kHeaderBytes) return Fail(error, "shorter than its 16-byte header (" + std::to_string(size) + " bytes)");
    if (std::memcmp(data, kMagic, 4) != 0) return Fail(error, "not a clip file (no \"BCLP\")");
    const uint16_t version = U16(data + 4);
    if (version != kVersion) return Fail(error, "version " + std::to_string(version) + " (this build reads 1)");
    const uint32_t trackCount = U16(data + 6);
    const uint32_t frameCount = U32(data + 8);
    const float rate = F32(data + 12);
    if (trackCount == 0 || trackCount > QV_LUMPCLIP_MAX_TRACKS) return Fail(error, "track count " + std::to_string(trackCount) + " outside 1 to 256");
    if (frameCount == 0 || frameCount > QV_LUMPCLIP_MAX_FRAMES) return Fail(error, "frame count " + std::to_string(frameCount) + " outside 1 to 65536");
    if (!std::isfinite(rate) || rate <= 0.0f || rate > kMaxRate) return Fail(error, "frame rate outside (0, 1000]");
    // Both counts are bounded, so the expected size cannot overflow.
    const size_t trackBytes = QV_LUMPCLIP_NAME_BYTES + size_t(frameCount) * kKeyBytes;
    // With 2 tracks of 10 frames this is 16 + 2 * (the name bytes + 280). The size has to match
    // exactly, and it is tested before the resizes below, so counts that the data does not back up
    // never cause an allocation.
    const size_t expected = kHeaderBytes + size_t(trackCount) * trackBytes;
    if (expected > QV_LUMPCLIP_MAX_BYTES) return Fail(error, "its counts make " + std::to_string(expected) + " bytes, over the 64 MiB a clip may have");
    if (size < expected) return Fail(error, "truncated: " + std::to_string(size) + " of " + std::to_string(expected) + " bytes");
    if (size > expected) return Fail(error, std::to_string(size - expected) + " bytes after the last track");
    clip.frameCount = frameCount;
    clip.frameRate = rate;
    clip.tracks.resize(trackCount);
    const uint8_t* p = data + kHeaderBytes;
    for (uint32_t t = 0; t < trackCount; ++t) {
        qvLumpClipTrack& track = clip.tracks[t];
        size_t length = 0;
        while (length < QV_LUMPCLIP_NAME_BYTES && p[length] != 0) ++length;
        // Bytes after the first zero must be zero too. A name may fill the whole field, in which
        // case it has no terminator, which is why it is assigned by length.
        for (size_t i = length; i < QV_LUMPCLIP_NAME_BYTES; ++i)
            if (p[i] != 0) return Fail(error, "track " + std::to_string(t + 1) + "'s name is not padded with zeros");
        if (length == 0) return Fail(error, "track " + std::to_string(t + 1) + " has no name");
        for (size_t i = 0; i < length; ++i)
            if (p[i] < 0x20 || p[i] > 0x7E) return Fail(error, "track " + std::to_string(t + 1) + "'s name is not printable text");
        track.name.assign(reinterpret_cast<const char*>(p), length);
        p += QV_LUMPCLIP_NAME_BYTES;
        track.keys.resize(frameCount);
        for (uint32_t f = 0; f < frameCount; ++f, p += kKeyBytes) {
            float v[7];
            for (int i = 0; i < 7; ++i) v[i] = F32(p + 4 * i);
            for (int i = 0; i < 7; ++i)
                if (!std::isfinite(v[i]) || (i < 3 && std::fabs(v[i]) > kMaxPosition))
                    return Fail(error, "track " + std::to_string(t + 1) + " frame " + std::to_string(f + 1) + ": a value out of range");
            qvQuat q{v[3], v[4], v[5], v[6]};
            const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
            // Normalising divides by the length, so a rotation of length 0.001 or less is refused
            // first.
            if (!(lengthSquared > 1.0e-6f)) return Fail(error, "track " + std::to_string(t + 1) + " frame " + std::to_string(f + 1) + ": a rotation of zero length");
            // Keys are stored normalised, so PoseTrack can hand them straight to the slerp.
            qv_Quat_Normalise(q);
            track.keys[f] = {qvV3{v[0], v[1], v[2]}, q};
        }
    }
    return true;
}

// Sets the lump's matrix to the mix of key frame and the one after it, with blend from 0 to 1.
// frame must be a valid index into the track's keys.
void PoseTrack(QV::Lump* lump, const qvLumpClipTrack& track, uint32_t frame, float blend)
{
    const qvLumpClipKey& a = track.keys[frame];
    // The last key is paired with itself, so the pose holds there instead of blending back to the
    // first key.
    const qvLumpClipKey& b = track.keys[frame + 1 < track.keys.size() ? frame + 1 : frame];
    qvQuat q;
    qv_Quat_Slerp(a.rotation, b.rotation, blend, q);
    // Copied because the matrix is rewritten in place, and the comparison at the end needs the old
    // value.
    const qvM34 before = lump->matrix;
    qv_Quat_ToM34(q, lump->matrix);
    lump->matrix.P = qvV3{a.position.x + (b.position.x - a.position.x) * blend, a.position.y + (b.position.y - a.position.y) * blend,
                          a.position.z + (b.position.z - a.position.z) * blend};
    qv_Lump_NoteIfMoved(lump, before);
}

} // namespace

// The caller owns the clip returned and gives it back with qv_LumpClip_Release. On null, error
// holds the reason.
qvLumpClip* qv_LumpClip_Read(const uint8_t* data, size_t size, std::string& error)
{
    auto* clip = new qvLumpClip;
    if (!ReadInto(data, size, *clip, error)) {
        delete clip;
        return nullptr;
    }
    return clip;
}

qvLumpClip* qv_LumpClip_Load(std::string_view path)
{
    size_t size = 0;
    // A file longer than any clip is read only one byte past that, enough to refuse it.
    void* block = qv_File_LoadWhole(path, &size, QV_LUMPCLIP_MAX_BYTES + 1);
    if (!block) {
        // The path is a string_view and may lack a terminator, so it is printed with its length.
        qv_ScriptLog_Printf("Lump clip %.*s: cannot be read (missing, unreadable or over 64 MiB)", int(path.size()), path.data());
        return nullptr;
    }
    std::string error;
    qvLumpClip* clip = qv_LumpClip_Read(static_cast<const uint8_t*>(block), size, error);
    // Can be freed here whether or not the read succeeded, as the clip holds copies of the names
    // and keys.
    qv_Mem_Free(block);
    if (!clip) qv_ScriptLog_Printf("Lump clip %.*s: %s", int(path.size()), path.data(), error.c_str());
    return clip;
}

// Produces the layout ReadInto expects, field by field; a change to one needs the same change in
// the other, and a new kVersion.
std::vector<uint8_t> qv_LumpClip_Write(const qvLumpClip& clip)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU16(out, kVersion);
    PutU16(out, uint16_t(clip.tracks.size()));
    PutU32(out, clip.frameCount);
    PutF32(out, clip.frameRate);
    for (const qvLumpClipTrack& track : clip.tracks) {
        uint8_t name[QV_LUMPCLIP_NAME_BYTES] = {};
        // A longer name is cut to the field, a shorter one keeps the zeros that the reader insists
        // on.
        std::memcpy(name, track.name.data(), std::min(track.name.size(), QV_LUMPCLIP_NAME_BYTES));
        out.insert(out.end(), name, name + QV_LUMPCLIP_NAME_BYTES);
        for (uint32_t f = 0; f < clip.frameCount; ++f) {
            // A track with fewer keys than frameCount is filled up with identity keys at the
            // origin, so that each track has the same size in the file.
            const qvLumpClipKey key = f < track.keys.size() ? track.keys[f] : qvLumpClipKey{qvV3{0, 0, 0}, qv_Quat_Identity()};
            for (float v : {key.position.x, key.position.y, key.position.z, key.rotation.x, key.rotation.y, key.rotation.z, key.rotation.w}) PutF32(out, v);
        }
    }
    return out;
}

void qv_LumpClip_Release(qvLumpClip* clip) { delete clip; }

// True when at least one track found its lump; the others stay null and are skipped when posing.
// The pointers are not refreshed while the root stays the same, so call this again after lumps
// below it are destroyed, added or renamed.
bool qv_LumpClip_Attach(QV::Lump* root, qvLumpClip* clip)
{
    if (!clip) return false;
    clip->attachedTo = root;
    clip->lumps.assign(clip->tracks.size(), nullptr);
    bool any = false;
    // The search includes root and stops at the first match in walk order, so of several lumps
    // with one name only the first is moved.
    for (size_t t = 0; t < clip->tracks.size(); ++t)
        for (QV::Lump* l = root; l; l = qv_Lump_NextInTree(l, root))
            if (l->name && clip->tracks[t].name == l->name) {
                clip->lumps[t] = l;
                any = true;
                break;
            }
    return any;
}

// Poses the tree at seconds, looped over the clip's length, and returns the looped time. Needs a
// frameCount of at least 1 and as many keys in each track, which qv_LumpClip_Read ensures.
float qv_LumpClip_Pose(QV::Lump* root, qvLumpClip* clip, float seconds)
{
    if (!clip || !root) return 0.0f;
    if (clip->attachedTo != root || clip->lumps.size() != clip->tracks.size()) qv_LumpClip_Attach(root, clip);
    const float length = clip->Length();
    float t = std::isfinite(seconds) ? seconds : 0.0f;
    if (length > 0.0f) {
        t = std::fmod(t, length);
        // std::fmod keeps the sign of its first argument: for -0.5 in a clip of length 2 it gives
        // -0.5, which becomes 1.5 here.
        if (t < 0.0f) t += length;
    } else {
        t = 0.0f;
    }
    // At 10 frames a second, t = 1.25 gives 12.5: frame 12, blended half way towards frame 13.
    const float at = t * clip->frameRate;
    uint32_t frame = uint32_t(at);
    // Rounding can bring t up to the full length, so the index is held to the last frame.
    if (frame >= clip->frameCount) frame = clip->frameCount - 1;
    const float blend = std::fmin(std::fmax(at - float(frame), 0.0f), 1.0f);
    for (size_t i = 0; i < clip->tracks.size(); ++i)
        if (QV::Lump* lump = clip->lumps[i]) PoseTrack(lump, clip->tracks[i], frame, blend);
    return t;
}
