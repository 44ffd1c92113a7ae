// The built skin of a compiled model (prep.skin): the bone hierarchy with each bone's name, the
// bind pose, the per-bone boxes and offsets, and each render vertex's run of bone influences.
// Skinned lumps read it to pose their bones; the shader receives each bone as two constant
// registers, which is why bone numbers in the blend bytes are doubled. A skin is filled either
// by the model-file reader or by the build from the model's skin source, and is freed with the
// compiled form that holds it.
#pragma once

#include "engine/maths/Vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QV {
class Model;
}

constexpr int QV_SKIN_HIERARCHY_BYTES = 37; // parent, first child, next sibling, link, 33 name bytes
constexpr int QV_SKIN_MAX_INFLUENCES = 4;   // the blend bytes of one render vertex
constexpr int QV_SKIN_MAX_BONES = 90;       // two constant registers each from c75 fill the file

struct qvSkinInfluenceRun {
    int16_t count = 0;
    int32_t first = 0;
};

struct qvModelSkin {
    int16_t maxInfluences = 0;
    int16_t boneCount = 0;
    int16_t rootBone = -1;
    int16_t boneNameSet = -1;
    std::vector<uint8_t> hierarchy; // boneCount records of QV_SKIN_HIERARCHY_BYTES
    std::vector<qvV3> boneBox;      // two a bone: minimum, maximum
    std::vector<float> bindPose;    // eight a bone: rotation x, y, z, w, position x, y, z, unused
    std::vector<int16_t> influenceBone;
    std::vector<float> bindPositions; // three a render vertex; empty for a skin read from a file
    std::vector<float> influenceWeight;
    std::vector<qvSkinInfluenceRun> vertexInfluences;
    std::vector<qvV3> boneOffset;
    std::vector<float> bindNormals;
    const qvV3* positionStream = nullptr; // position stream 0 of the compiled form
    // While a ray cast has the skinned positions swapped in: the model's own ones.
    bool temporaryPositions = false;
    std::vector<qvV3> ownPositions;         // position stream 0
    std::vector<qvV3> ownGeometryPositions; // the geometry's vertices

    uint8_t* BoneRecord(int bone) { return hierarchy.data() + size_t(bone) * QV_SKIN_HIERARCHY_BYTES; }
    const uint8_t* BoneRecord(int bone) const
    {
        return hierarchy.data() + size_t(bone) * QV_SKIN_HIERARCHY_BYTES;
    }
    const char* BoneName(int bone) const { return reinterpret_cast<const char*>(BoneRecord(bone) + 4); }
};

// Recomputes the blend bytes of every render vertex from the built skin (the vertex format's
// blend kind set to the skin's largest influence count) and rewrites the vertex buffer.
void qv_Model_RefreshSkinBytes(QV::Model* model);
// Ties bone to linked lump index (0 to 7, or 0xFF for none) of the skinned poses; false for a
// model without a built skin or a bone or index outside it.
bool qv_Model_SetBoneLink(QV::Model* model, int bone, int linkIndex);
// Builds prep.skin from the geometry's skin source (geometry flag 0x4; otherwise the skin is
// dropped): hierarchy linked newest child first, bind pose from the bone matrices, boxes of the
// vertices each bone moves with a weight above 0.1, each render vertex's influences. 0, or 30 for
// a model without compiled form or a skeleton of more than 90 bones.
int qv_Model_BuildSkin(QV::Model* model);
