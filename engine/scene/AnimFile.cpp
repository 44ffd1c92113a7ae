/*
 * Reads skeletal animations from ANM data into memory and writes them back. The layout is a
 * header, fixed 32-byte bone names, then for each frame a root position and one rotation per bone,
 * and last the optional offsets. The flags word picks the rotation encoding and the offset layout,
 * and reader and writer must test its bits in the same order or the stream goes out of step. The
 * reader checks sizes before it allocates and refuses values that are not finite; a refused file
 * gives null and a log line.
 */
#include "engine/scene/AnimFile.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/scene/SceneStream.h"
#include "engine/system/Log.h"
#include "engine/system/NameRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Scale of the 16-bit rotations. Stored 0 gives -1, 32767 gives almost exactly 0 and 65534 gives
// almost exactly 1; 65535 lands slightly above 1.
constexpr double kStep = 1.5259254723787308e-05; // 32769 / 2^31

qvV3 ReadV3(qvSceneStream& in)
{
    qvV3 v;
    v.x = in.ReadFloat();
    v.y = in.ReadFloat();
    v.z = in.ReadFloat();
    return v;
}

// Stored x, z, y, w.
qvQuat ReadRotation(qvSceneStream& in, uint16_t flags)
{
    float c[4];
    if (flags & QV_ANM_BYTE_ROTATIONS) {
        double d[4], sum = 0;
        for (double& v : d) {
            // Byte 0 gives -1, 127 gives exactly 0 and 254 gives 1; 255 goes slightly over, which
            // the scaling to unit length below takes back.
            v = in.ReadU8() * 2.0 / 254.0 - 1.0;
            sum += v * v;
        }
        const double length = std::sqrt(sum);
        // Four bytes of 127 have length zero and stay a zero quaternion, which avoids dividing by
        // zero.
        for (int k = 0; k < 4; ++k) c[k] = float(length > 0 ? d[k] / length : d[k]);
    } else if (flags & QV_ANM_U16_ROTATIONS) {
        for (float& v : c) v = float(in.ReadU16() * kStep * 2.0 - 1.0);
    } else {
        for (float& v : c) v = in.ReadFloat();
    }
    // The middle two components are swapped back into x, y, z, w order.
    qvQuat q{c[0], c[2], c[1], c[3]};
    // Byte rotations were scaled to unit length above and full floats are kept as stored, so only
    // the 16-bit form is normalised here.
    if (!(flags & QV_ANM_BYTE_ROTATIONS) && (flags & QV_ANM_U16_ROTATIONS)) qv_Quat_Normalise(q);
    return q;
}

size_t RotationBytes(uint16_t flags)
{
    // Bytes for one whole rotation. The byte flag wins when both flags are set, as in
    // ReadRotation; the size check in the reader relies on the two agreeing.
    return (flags & QV_ANM_BYTE_ROTATIONS) ? 4 : (flags & QV_ANM_U16_ROTATIONS) ? 8
                                                                                : 16;
}

bool Finite(const qvV3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const qvQuat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

std::unique_ptr<qvSkeletalAnim> Fail(const char* name)
{
    qv_ScriptLog_Printf("Couldn't load %s", name ? name : "");
    return nullptr;
}

} // namespace

bool qv_SkeletalAnim_ResolvePath(const char* name, std::string& resolved)
{
    return name && qv_FileSystem_ResolvePath(name, "#DATA", qvExtensionList{"ANM"}, resolved);
}

std::unique_ptr<qvSkeletalAnim> qv_SkeletalAnim_Read(const uint8_t* bytes, size_t size, const char* name)
{
    qvSceneStream in(bytes, bytes ? size : 0);
    auto anim = std::make_unique<qvSkeletalAnim>();
    const int16_t version = int16_t(in.ReadU16());
    // Versions below 0x101 have no flags word, so they hold full float rotations and no offsets.
    // The version is compared as signed, so 0x8000 and above also count as old.
    anim->flags = version >= 0x101 ? in.ReadU16() : 0;
    anim->frameRate = in.ReadU16();
    anim->frameCount = in.ReadI32();
    anim->boneCount = in.ReadI32();
    const int32_t frames = anim->frameCount, bones = anim->boneCount;
    if (in.failed || frames < 0 || bones < 0) return Fail(name);
    // Each frame's bytes, and every frame's together, must be in the file before anything is sized.
    const uint64_t frameBytes = 12 + uint64_t(bones) * RotationBytes(anim->flags);
    // The names are tested first, so the subtraction cannot wrap below zero. Dividing the bytes
    // left, instead of multiplying the frames, keeps a huge frame count from overflowing.
    if (!in.Fits(uint64_t(bones), 32) || uint64_t(frames) > (in.Left() - uint64_t(bones) * 32) / frameBytes)
        return Fail(name);
    std::vector<char> names(size_t(bones) * 32);
    in.ReadBytes(names.data(), names.size());
    // A name may fill all 32 bytes with no terminator, so its length is bounded.
    for (int b = 0; b < bones; ++b) anim->boneNames.emplace_back(&names[size_t(b) * 32], strnlen(&names[size_t(b) * 32], 32));
    // A skeleton without bones registers nothing; that case and a registration that returns -1
    // both store name set 0.
    const int16_t set = bones ? qv_NameSet_Register(names.data(), bones, 32, nullptr) : -1;
    anim->nameSet = set == -1 ? 0 : set;
    anim->rootPositions.resize(size_t(frames));
    anim->rotations.resize(size_t(frames) * size_t(bones));
    // A value that is no number would reach every pose the track gives: the file is refused.
    const auto notFinite = [&](const char* what, int frame, int bone) {
        qv_ScriptLog_Printf("%s: frame %d%s%s: the %s is not a finite number", name ? name : "", frame, bone >= 0 ? " bone " : "",
                            bone >= 0 ? anim->boneNames[size_t(bone)].c_str() : "", what);
        return Fail(name);
    };
    for (int f = 0; f < frames; ++f) {
        anim->rootPositions[size_t(f)] = ReadV3(in);
        // The failed test comes first so that running out of data is not reported as a bad number;
        // the check at the end handles it.
        if (!in.failed && !Finite(anim->rootPositions[size_t(f)])) return notFinite("root position", f, -1);
        for (int b = 0; b < bones; ++b) {
            // Rotations are stored frame by frame: with 20 bones, frame 2 bone 5 is element 45.
            qvQuat& q = anim->rotations[size_t(f) * size_t(bones) + size_t(b)];
            q = ReadRotation(in, anim->flags);
            if (!in.failed && !Finite(q)) return notFinite("rotation", f, b);
        }
    }
    // One offset per bone for the whole track, or one per bone in each frame, or none. The
    // per-bone flag wins when both are set.
    const uint64_t offsets = (anim->flags & QV_ANM_BONE_OFFSETS)    ? uint64_t(bones)
                             : (anim->flags & QV_ANM_FRAME_OFFSETS) ? uint64_t(frames) * uint64_t(bones)
                                                                    : 0;
    if (!in.Fits(offsets, 12)) return Fail(name);
    anim->offsets.resize(size_t(offsets));
    for (size_t i = 0; i < anim->offsets.size(); ++i) {
        anim->offsets[i] = ReadV3(in);
        // The index is split back into frame and bone for the message: with 20 bones, offset 45 is
        // frame 2 bone 5. Per-bone offsets always report frame 0.
        if (!in.failed && !Finite(anim->offsets[i])) return notFinite("offset", bones ? int(i / size_t(bones)) : 0, bones ? int(i % size_t(bones)) : -1);
    }
    if (in.failed) return Fail(name);
    return anim;
}

std::unique_ptr<qvSkeletalAnim> qv_SkeletalAnim_Load(const char* name)
{
    std::string resolved;
    // A name that does not resolve gives null with no log line from here, unlike a file that is
    // found but cannot be read.
    if (!qv_SkeletalAnim_ResolvePath(name, resolved)) return nullptr;
    std::vector<uint8_t> image;
    std::string why;
    if (!qv_File_ReadAll(resolved, image, QV_FILE_LOAD_MAX, why)) return Fail(name);
    return qv_SkeletalAnim_Read(image.data(), image.size(), name);
}

std::vector<uint8_t> qv_SkeletalAnim_Write(const qvSkeletalAnim& anim, bool old)
{
    qvSceneWriter out;
    // The old form has no flags word, so zero flags here make the rotations full floats and leave
    // the offsets out, whatever the animation holds.
    const uint16_t flags = old ? 0 : anim.flags;
    out.WriteU16(old ? 0x100 : 0x101);
    if (!old) out.WriteU16(flags);
    out.WriteU16(anim.frameRate);
    out.WriteU32(uint32_t(anim.frameCount));
    out.WriteU32(uint32_t(anim.boneCount));
    for (int b = 0; b < anim.boneCount; ++b) {
        char name[32] = {};
        // At most 31 characters are copied, so the field always ends in a zero; a bone without a
        // name gets 32 zero bytes.
        if (size_t(b) < anim.boneNames.size()) anim.boneNames[size_t(b)].copy(name, 31);
        out.WriteBytes(name, 32);
    }
    // Maps -1 to 1 onto 0 to 1 and clamps the rest, so rounding stays within the stored type. In
    // byte form 0.5 becomes 0.75, then 190.5, stored as 191, which reads back as about 0.504.
    const auto quantise = [](float c) { return std::clamp((double(c) + 1.0) / 2.0, 0.0, 1.0); };
    for (int f = 0; f < anim.frameCount; ++f) {
        // The root positions must hold at least frameCount entries; the index is not checked here.
        const qvV3& p = anim.rootPositions[size_t(f)];
        out.WriteFloat(p.x);
        out.WriteFloat(p.y);
        out.WriteFloat(p.z);
        for (int b = 0; b < anim.boneCount; ++b) {
            const qvQuat& q = anim.Rotation(f, b);
            const float stored[4] = {q.x, q.z, q.y, q.w}; // x, z, y, w
            for (float c : stored) {
                if (flags & QV_ANM_BYTE_ROTATIONS) {
                    const uint8_t byte = uint8_t(std::lround(quantise(c) * 254.0));
                    out.WriteBytes(&byte, 1);
                } else if (flags & QV_ANM_U16_ROTATIONS) {
                    out.WriteU16(uint16_t(std::lround(quantise(c) / kStep)));
                } else {
                    out.WriteFloat(c);
                }
            }
        }
    }
    const size_t offsets = (flags & QV_ANM_BONE_OFFSETS)    ? size_t(anim.boneCount)
                           : (flags & QV_ANM_FRAME_OFFSETS) ? size_t(anim.frameCount) * size_t(anim.boneCount)
                                                            : 0;
    for (size_t i = 0; i < offsets; ++i) {
        // A list shorter than the flags call for is filled up with zero offsets, so the file has
        // the length the reader expects.
        const qvV3 o = i < anim.offsets.size() ? anim.offsets[i] : qvV3{};
        out.WriteFloat(o.x);
        out.WriteFloat(o.y);
        out.WriteFloat(o.z);
    }
    return out.bytes;
}
