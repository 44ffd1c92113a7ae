// Key-frame animation of what lumps show. A lump track moves a lump's own matrix along a
// track's frames (one rotation a frame) relative to the matrix it had when the track started.
// A skeletal pose samples a track (optionally blended with a second, with bones overridden by a
// rotation) into the skinned model's pose: one skinning transform a bone, pose after inverse
// bind, eight floats each as the shader receives them. Tracks made for another skeleton play on
// bones of the same names. Poses are computed under one process-wide animation lock, since
// render tasks and ray casts may ask for the same pose in the same frame; a pose is computed once
// until it is marked out of date again.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Quaternion.h"

#include <cstdint>
#include <vector>

struct qvSkeletalAnim;
namespace QV {
class Lump;
class Model;
class SkinnedModel;
} // namespace QV

enum : uint32_t {
    QV_ANIM_LINKS = 0x1,
    QV_ANIM_OUT_OF_DATE = 0x2,
    QV_ANIM_LINEAR = 0x4,     // bone rotations interpolated linearly, else spherically
    QV_ANIM_LUMP_FIXED = 0x8, // the lump track does not move the lump
};

struct qvAnimState {
    uint32_t flags = QV_ANIM_OUT_OF_DATE;
    int16_t frame = -1; // negative: none
    const qvSkeletalAnim* blendTrack = nullptr;
    uint32_t overrideMask = 0; // bone i when bit i is set
    qvQuat overrideRotation{0, 0, 0, 1};
    const qvSkeletalAnim* track = nullptr;
    float blendWeight = 0, fraction = 0;
    int32_t blendFrame = 0;
    qvM34 base = qv_M34_Identity();
    QV::Lump* links[8] = {};
    std::vector<qvQuat> boneRotation; // the posed bones in model space
    std::vector<qvV3> bonePosition;
    uint32_t poseCount = 0; // poses computed, for the curious
};

// Spherical interpolation with the near-identity branch (1 - d <= 0.00001: linear weights).
qvQuat qv_Anim_Slerp(const qvQuat& q0, const qvQuat& q1, float t);

// ---- lump tracks --------------------------------------------------------------------------------
void qv_LumpAnim_Start(QV::Lump* lump, qvAnimState& state, const qvSkeletalAnim* track, bool reset, bool face);
void qv_LumpAnim_Finish(QV::Lump* lump, qvAnimState& state);
void qv_LumpAnim_JumpToStart(QV::Lump* lump, qvAnimState& state, const qvSkeletalAnim* track);
void qv_LumpAnim_JumpToEnd(QV::Lump* lump, qvAnimState& state, const qvSkeletalAnim* track);
// out = (the frame's rotation with its position) then the base matrix; the frame modulo the count.
void qv_LumpAnim_ApplyFrame(const qvSkeletalAnim* track, int frame, const qvAnimState& state, qvM34& out);
void qv_LumpAnim_ApplyBetween(const qvSkeletalAnim* track, int frame, QV::Lump* lump, const qvAnimState& state, float t);
// Moves the state to time seconds into the track, wrapping (finishing and restarting) past
// either end; the frame and fraction are stored and the pose marked out of date.
void qv_LumpAnim_Advance(QV::Lump* lump, qvAnimState& state, const qvSkeletalAnim* track, float time);

// ---- skeletal poses -----------------------------------------------------------------------------
// Poses the skinned model's skeleton into its pose when out of date; true when it was computed.
// lump is the model's lump: with links on and the lump attached to the dynamics, each bone with a
// link index (qv_Model_SetBoneLink) takes its rotation from that linked lump when it is active.
bool qv_SkinnedPose_Update(QV::SkinnedModel* skinned, qvAnimState& state, const QV::Lump* lump = nullptr);
// The clearing form is a separate flag: set stores the eight lumps and turns links on; clear
// poses the skeleton, forgets the set and turns them off.
void qv_SkinnedPose_SetLinks(QV::SkinnedModel* skinned, qvAnimState& state, QV::Lump* const links[8], bool clear);
// Every render vertex skinned by the pose (3 floats a vertex into out).
void qv_SkinnedPose_SkinVertices(const QV::Model* model, const QV::SkinnedModel* skinned, std::vector<float>& out);
// For a ray cast: when the model still has its own positions, its position stream 0 (and the
// geometry's vertex positions) become the skinned positions of this pose; true when they were
// swapped in. The restore gives the model its own positions back and frees the skinned ones.
bool qv_SkinnedPose_TemporaryVertices(QV::Model* model, const QV::SkinnedModel* skinned);
void qv_SkinnedPose_RestoreVertices(QV::Model* model);
// The bone's skinning transform (model space) as a matrix, the pose brought up to date first;
// false for a bone outside the skeleton.
bool qv_SkinnedPose_BoneMatrix(QV::SkinnedModel* skinned, qvAnimState& state, int bone, qvM34& out);
// One render vertex skinned by the pose; false outside the vertices or without a skin.
bool qv_SkinnedPose_VertexPosition(const QV::SkinnedModel* skinned, int vertex, qvV3& out);
// The nearest bone whose box the ray (model space) hits, or -1; the ray must first meet a sphere
// of twice the model's radius about the posed root.
int qv_SkinnedPose_PickBone(const QV::SkinnedModel* skinned, const qvAnimState& state, const qvV3& origin,
                            const qvV3& direction);
