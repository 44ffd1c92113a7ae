// Skeletal animation files ("ANM"): per frame a root position and one rotation a bone, sampled
// at a fixed frame rate, with optional per-bone or per-frame offsets. The loaded record is the
// track the skeletal pose and the lump tracks play (AnimPose.h). Every count and size is checked
// against the file: a file that does not hold what its header says gives null and a script-log
// line, as an unreadable one does.
#pragma once

#include "engine/maths/Quaternion.h"
#include "engine/maths/Vector.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum : uint16_t {
    QV_ANM_BYTE_ROTATIONS = 0x1,
    QV_ANM_U16_ROTATIONS = 0x2,
    QV_ANM_BONE_OFFSETS = 0x4,
    QV_ANM_FRAME_OFFSETS = 0x8,
    QV_ANM_NO_ROOT_OFFSET = 0x200, // lump tracks: no root offset to undo on finishing
};

struct qvSkeletalAnim {
    uint16_t frameRate = 0;
    int16_t nameSet = 0;
    uint16_t flags = 0;
    int32_t frameCount = 0;
    int32_t boneCount = 0;
    std::vector<qvV3> rootPositions; // one a frame
    std::vector<qvQuat> rotations;   // frame-major, boneCount a frame
    std::vector<qvV3> offsets;       // boneCount, or frameCount x boneCount; empty for none
    std::vector<std::string> boneNames;
    // A lump track's root offset (the file format has none: whoever builds the track sets it):
    // finishing the track takes it back off the lump unless QV_ANM_NO_ROOT_OFFSET is set.
    bool hasRootOffset = false;
    qvQuat rootOffsetRotation{0, 0, 0, 1};
    qvV3 rootOffsetPosition{};

    const qvQuat& Rotation(int frame, int bone) const { return rotations[size_t(frame) * size_t(boneCount) + size_t(bone)]; }
};

// True when the name resolves under "#DATA" with the type "ANM"; the path is given in resolved.
bool qv_SkeletalAnim_ResolvePath(const char* name, std::string& resolved);
// The track of that name, or null: silently when the name does not resolve, with "Couldn't load
// %s" in the script log when the file cannot be read or does not hold what its header says.
std::unique_ptr<qvSkeletalAnim> qv_SkeletalAnim_Load(const char* name);
// The file image of a track: version 0x101 (or 0x100, which has no flags word and so only float
// rotations and no offsets). The flags choose the rotation coding and the offsets block.
std::vector<uint8_t> qv_SkeletalAnim_Write(const qvSkeletalAnim& anim, bool old);
// The same from a file image; name labels the log line.
std::unique_ptr<qvSkeletalAnim> qv_SkeletalAnim_Read(const uint8_t* bytes, size_t size, const char* name);
