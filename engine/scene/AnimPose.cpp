/*
 * Plays key-frame tracks in two ways. The lump functions store the lump's matrix as a base when a
 * track starts, place frames relative to it, and take the track's root offset off again on
 * finishing. The skeletal functions turn the frame and fraction left in qvAnimState by the advance
 * step into one skinning transform a bone, which vertex skinning, ray-cast swapping and bone
 * matrices then read from the skinned model. The out-of-date flag ties the two together: advancing
 * sets it, and computing a pose clears it. Bone picking and vertex skinning read the last computed
 * pose, so the update must run before them.
 */
#include "engine/scene/AnimPose.h"

#include "engine/scene/AnimFile.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SkinData.h"
#include "engine/scene/SkinnedModel.h"
#include "engine/system/NameRegistry.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// A function-local static is built once, on first use, even when several threads arrive together.
// The mutex is recursive, so a thread already holding it can enter again without deadlock.
std::recursive_mutex& AnimationLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// This equals the inverse only for a unit quaternion, so callers pass normalised rotations.
qvQuat Conjugate(const qvQuat& q) { return {-q.x, -q.y, -q.z, q.w}; }
float Dot(const qvQuat& a, const qvQuat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

qvQuat Nlerp(const qvQuat& a, qvQuat b, float t)
{
    // q and -q are the same rotation; flipping the sign when the dot product is negative makes the
    // blend take the shorter arc.
    if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    qvQuat q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    // A straight blend shortens the quaternion: halfway between (0,0,0,1) and (1,0,0,0) the length
    // is about 0.707, which would scale what it rotates.
    qv_Quat_Normalise(q);
    return q;
}

qvV3 Rotate(const qvQuat& q, const qvV3& v)
{
    qvV3 out;
    qv_Quat_RotateV3(q, v, out);
    return out;
}

qvV3 Add(const qvV3& a, const qvV3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// A lump track uses the rotation of bone 0 alone. Without rotations the identity stands in, and
// without root positions the origin does.
void FrameMatrix(const qvSkeletalAnim& track, int frame, qvM34& local)
{
    const int n = std::max(track.frameCount, 1);
    // The remainder is taken twice because % keeps the sign of a negative frame: with n = 10,
    // frame -3 gives -3, then 7. The lower limit of 1 on n prevents division by zero.
    frame = ((frame % n) + n) % n;
    qv_Quat_ToM34(track.rotations.empty() ? qvQuat{0, 0, 0, 1} : track.Rotation(frame, 0), local);
    local.P = track.rootPositions.empty() ? qvV3{} : track.rootPositions[size_t(frame)];
}

// The track's entry for each skeleton bone: itself when made for this skeleton, else by name.
std::vector<int> TrackRows(const qvSkeletalAnim& track, const qvModelSkin& skin)
{
    std::vector<int> rows(size_t(skin.boneCount));
    // A null table, whether the name sets match or the lookup gave none, means bone b reads track
    // entry b.
    const uint8_t* cross = track.nameSet != skin.boneNameSet ? qv_NameSet_CrossIndex(track.nameSet, skin.boneNameSet) : nullptr;
    for (int b = 0; b < skin.boneCount; ++b) rows[size_t(b)] = cross ? cross[b] : b;
    // A row past the track's bones falls back to row 0, so that Rotation cannot index beyond the
    // frame's own rotations.
    for (int& r : rows)
        if (r >= track.boneCount) r = 0;
    return rows;
}

// Offsets are looked for in order: one a bone from the track, then one a bone and frame, then the
// skeleton's own. With the per-bone flag set, a row outside the table goes straight to the
// skeleton's offset, even if the per-frame flag is set too.
qvV3 BoneOffset(const qvSkeletalAnim& track, const qvModelSkin& skin, int bone, int row, int frame)
{
    if ((track.flags & QV_ANM_BONE_OFFSETS) && size_t(row) < track.offsets.size()) return track.offsets[size_t(row)];
    if ((track.flags & QV_ANM_FRAME_OFFSETS) && !(track.flags & QV_ANM_BONE_OFFSETS)) {
        // Frame-major like the rotations: frame 2, row 5 of a 20-bone track is entry 45.
        const size_t at = size_t(frame) * size_t(track.boneCount) + size_t(row);
        if (at < track.offsets.size()) return track.offsets[at];
    }
    return size_t(bone) < skin.boneOffset.size() ? skin.boneOffset[size_t(bone)] : qvV3{};
}

// Positions from the root down, depth first: a bone sits at its parent's position plus the
// parent's rotation applied to its offset.
// The model-space rotation a linked lump gives its bone: through the model lump's inverse for an
// absolute lump, as it stands for a child of the model lump, else on top of the bone's parent.
bool LinkedRotation(const QV::Lump* linked, const QV::Lump* modelLump, const qvQuat* parentRotation, qvQuat& out)
{
    // False leaves out untouched, and the bone keeps the rotation it already had.
    if (!linked || !(linked->flags & LUMP_ACTIVE)) return false;
    qvM34 m = linked->matrix;
    if (linked->flags & LUMP_ABSOLUTE) {
        qvM34 inverse;
        qv_M34_Invert(modelLump->worldMatrix, inverse);
        qv_M34_MulInto(linked->matrix, inverse, m);
    }
    qvQuat q;
    qv_M34_ToQuat(m, q);
    qv_Quat_Normalise(q);
    // A lump that is neither absolute nor a direct child of the model lump is taken as relative to
    // the bone's parent. A bone without a parent keeps the lump's rotation unchanged.
    if (!(linked->flags & LUMP_ABSOLUTE) && linked->parent != modelLump && parentRotation)
        qv_Quat_MulTo(q, *parentRotation, q);
    out = q;
    return true;
}

// Needs the model-space rotations and the root position already in state; it derives the other
// positions from them. Byte 0 of a bone record is the parent, byte 1 the first child, byte 2 the
// next sibling and byte 3 the link index.
void WalkBones(const qvModelSkin& skin, const qvSkeletalAnim& track, const std::vector<int>& rows, int frame,
               qvAnimState& state, bool useOverride, const QV::Lump* lump)
{
    // Linked lumps drive their bones only while the model's lump is attached to the dynamics.
    const bool links = (state.flags & QV_ANIM_LINKS) && lump && lump->dynAttachment;
    const int n = skin.boneCount;
    std::vector<int> stack;
    // The walk starts from each bone without a usable parent: a parent byte of 0xFF reads as -1,
    // and one at or above the bone count is treated alike.
    for (int b = 0; b < n; ++b)
        if (int8_t(skin.BoneRecord(b)[0]) < 0 || skin.BoneRecord(b)[0] >= n) stack.push_back(b);
    std::vector<bool> seen(size_t(n), false);
    while (!stack.empty()) {
        const int b = stack.back();
        stack.pop_back();
        // Handling a bone once stops a damaged hierarchy from looping, and keeps the override from
        // being multiplied in twice.
        if (b < 0 || b >= n || seen[size_t(b)]) continue;
        seen[size_t(b)] = true;
        const int parent = int8_t(skin.BoneRecord(b)[0]);
        // Children are pushed after their parent is finished, so the parent's position and
        // rotation are final here, including any override or link. Rotations are in model space,
        // so changing a parent's rotation moves its children's positions but does not turn their
        // own rotations.
        if (parent >= 0 && parent < n)
            state.bonePosition[size_t(b)] = Add(state.bonePosition[size_t(parent)],
                                                Rotate(state.boneRotation[size_t(parent)],
                                                       BoneOffset(track, skin, b, rows[size_t(b)], frame)));
        // The mask has 32 bits, and shifting by 32 or more would be undefined, so bones from 32 up
        // cannot be overridden.
        if (useOverride && b < 32 && (state.overrideMask & (1u << b))) {
            qvQuat q;
            qv_Quat_MulTo(state.boneRotation[size_t(b)], state.overrideRotation, q);
            state.boneRotation[size_t(b)] = q;
        }
        const uint8_t link = skin.BoneRecord(b)[3];
        // A link index of 8 or more means no link, which also keeps the read inside the eight
        // entries. This comes after the override, so an active linked lump replaces the overridden
        // rotation.
        if (links && link < 8) {
            const bool hasParent = parent >= 0 && parent < n;
            qvQuat q;
            if (LinkedRotation(state.links[link], lump, hasParent ? &state.boneRotation[size_t(parent)] : nullptr, q))
                state.boneRotation[size_t(b)] = q; // its descendants follow from it
        }
        int guard = 0; // a damaged sibling list cannot loop
        for (uint8_t c = skin.BoneRecord(b)[1]; c != 0xFF && c < n && guard < n; c = skin.BoneRecord(c)[2], ++guard)
            stack.push_back(c);
    }
}

// Fills in the rotations and the root position only; WalkBones must follow to place the other
// bones.
void Sample(const qvModelSkin& skin, const qvSkeletalAnim& track, const std::vector<int>& rows, int frame,
            qvAnimState& state)
{
    const int n = std::max(track.frameCount, 1);
    frame = ((frame % n) + n) % n;
    for (int b = 0; b < skin.boneCount; ++b) state.boneRotation[size_t(b)] = track.Rotation(frame, rows[size_t(b)]);
    if (skin.rootBone >= 0) state.bonePosition[size_t(skin.rootBone)] = track.rootPositions[size_t(frame)];
}

} // namespace

qvQuat qv_Anim_Slerp(const qvQuat& q0, const qvQuat& q1in, float t)
{
    qvQuat q1 = q1in;
    float d = Dot(q0, q1);
    if (d < 0) {
        d = -d;
        q1 = {-q1.x, -q1.y, -q1.z, -q1.w};
    }
    float a, b;
    // Close to identical rotations sin(angle) nears zero and the division would lose its
    // precision, so linear weights take over. Elsewhere, for d = 0 and t = 0.5, the angle is 90
    // degrees and both weights are about 0.707.
    if (1 - d > 0.00001f) {
        const float angle = std::acos(std::min(d, 1.0f));
        const float s = std::sin(angle);
        a = std::sin(angle * (1 - t)) / s;
        b = std::sin(angle * t) / s;
    } else {
        // Here d is within 0.00001 of 1, so this is 1 - t to within that margin.
        a = 1 - d * t;
        b = t;
    }
    return {q0.x * a + q1.x * b, q0.y * a + q1.y * b, q0.z * a + q1.z * b, q0.w * a + q1.w * b};
}

namespace {

// Tells the lump's change when the matrix written in place is not the one it had.
struct TellIfMoved {
    // The matrix is copied on entry and compared on scope exit, so early returns are covered too.
    // Declare it before the first write to the lump; a null lump makes it do nothing.
    explicit TellIfMoved(QV::Lump* l) : lump(l), before(l ? l->matrix : qv_M34_Identity()) {}
    ~TellIfMoved()
    {
        if (lump) qv_Lump_NoteIfMoved(lump, before);
    }
    // A copy would report the same move a second time from its own destructor.
    TellIfMoved(const TellIfMoved&) = delete;
    TellIfMoved& operator=(const TellIfMoved&) = delete;
    QV::Lump* lump;
    qvM34 before;
};

} // namespace

void qv_LumpAnim_Start(QV::Lump* lump, qvAnimState& state, const qvSkeletalAnim* track, bool reset, bool face)
{
    if (!lump) return;
    // Finishing first takes the running track's root offset off the lump, so the new base does not
    // include it.
    if (state.track && reset) qv_LumpAnim_Finish(lump, state);
    state.track = track;
    if (state.flags & QV_ANIM_LUMP_FIXED) return;
    // Frames are placed relative to this copy, so a restart after a wrap continues from where the
    // lump then stands.
    state.base = lump->matrix;
    // Keeps the heading and drops the tilt: X = (0.8, 0.6, 0) gives Z = (0, 0, 1) and X = (1, 0,
    // 0). Only the base is turned; the lump follows when a frame is applied.
    if (face) { // upright: Z = X x up, Y = up, X = up x Z
        const qvV3 up{0, 1, 0};
        qvV3 z, x;
        qv_V3_Cross(lump->matrix.X, up, z);
        qv_V3_Normalise(z);
        qv_V3_Cross(up, z, x);
        qv_V3_Normalise(x);
        state.base.X = x;
        state.base.Y = up;
        state.base.Z = z;
    }
}

void qv_LumpAnim_Finish(QV::Lump* lump, qvAnimState& state)
{
    // The track comes from the state, which is cleared below, so a second call finds none and does
    // not take the offset off again.
    const qvSkeletalAnim* track = state.track;
    if (lump && track && track->hasRootOffset && !(track->flags & QV_ANM_NO_ROOT_OFFSET) &&
        !(state.flags & QV_ANIM_LUMP_FIXED)) {
        // The offset's rotation taken off in the lump's own frame, then its position, turned
        // into the lump's space, taken off the lump's position.
        qvM34 undo;
        qv_Quat_ToM34(Conjugate(track->rootOffsetRotation), undo);
        undo.P = {};
        qvM34 turned;
        qv_M34_MulInto(undo, lump->matrix, turned);
        qvV3 offset;
        qv_V3_MulRowM33(turned, track->rootOffsetPosition, offset);
        turned.P = {turned.P.x - offset.x, turned.P.y - offset.y, turned.P.z - offset.z};
        qv_Lump_SetMatrix(lump, turned);
    }
    // A negative frame tells the skeletal pose that there is nothing to sample.
    state.frame = -1;
    state.fraction = 0;
    state.track = nullptr;
}

void qv_LumpAnim_ApplyFrame(const qvSkeletalAnim* track, int frame, const qvAnimState& state, qvM34& out)
{
    if (!track) return;
    qvM34 local;
    FrameMatrix(*track, frame, local);
    // The base is a separate copy, so out may be the lump's own matrix and applying frames
    // repeatedly does not accumulate.
    qv_M34_MulInto(local, state.base, out);
}

void qv_LumpAnim_ApplyBetween(const qvSkeletalAnim* track, int frame, QV::Lump* lump, const qvAnimState& state, float t)
{
    const TellIfMoved tell(lump);
    if (!track || !lump || track->frameCount < 1 || track->rotations.empty()) return;
    const int n = track->frameCount;
    // The last frame blends towards the first: with 10 frames, frame 9 pairs with frame 0.
    const int f0 = ((frame % n) + n) % n, f1 = (f0 + 1) % n;
    qvM34 local;
    qv_Quat_ToM34(qv_Anim_Slerp(track->Rotation(f0, 0), track->Rotation(f1, 0), t), local);
    const qvV3& p0 = track->rootPositions[size_t(f0)];
    const qvV3& p1 = track->rootPositions[size_t(f1)];
    local.P = {(1 - t) * p0.x + t * p1.x, (1 - t) * p0.y + t * p1.y, (1 - t) * p0.z + t * p1.z};
    qv_M34_MulInto(local, state.base, lump->matrix);
}

void qv_LumpAnim_JumpToStart(QV::Lump* lump, qvAnimState& state, const qvSkeletalAnim* track)
{
    const TellIfMoved tell(lump);
    // The frame must be placed before finishing, which takes the root offset off the matrix as it
    // then stands.
    if (lump && track && !(state.flags & QV_ANIM_LUMP_FIXED) && !track->rotations.empty())
        qv_LumpAnim_ApplyFrame(track, 0, state, lump->matrix);
    qv_LumpAnim_Finish(lump, state);
}

void qv_LumpAnim_JumpToEnd(QV::Lump* lump, qvAnimState& state, const qvSkeletalAnim* track)
{
    const TellIfMoved tell(lump);
    if (lump && track && !(state.flags & QV_ANIM_LUMP_FIXED) && !track->rotations.empty())
        qv_LumpAnim_ApplyFrame(track, track->frameCount - 1, state, lump->matrix);
    qv_LumpAnim_Finish(lump, state);
}

// Stores the frame and fraction for later use. The lump itself is moved only on a wrap; between
// wraps the caller applies the frame.
void qv_LumpAnim_Advance(QV::Lump* lump, qvAnimState& state, const qvSkeletalAnim* track, float time)
{
    const TellIfMoved tell(lump);
    if (!track || track->frameCount < 1 || track->frameRate == 0) return;
    const float n = float(track->frameCount), f = float(track->frameRate);
    // The length is counted in steps between frames: 31 frames at 30 a second last 1 second. Time
    // 2.5 then wraps twice to 0.5, which is frame 15 with fraction 0.
    const float cycle = (n - 1) / f;
    // A track of one frame has no length to wrap over.
    for (int guard = 0; cycle > 0 && f * time > (n - 1) + 0.0001f && guard < 1000000; ++guard) {
        // Placing the last frame before the restart makes it the new base, so a track that travels
        // carries the lump on with each cycle. Time exactly at the end does not wrap.
        if (lump && !(state.flags & QV_ANIM_LUMP_FIXED)) qv_LumpAnim_ApplyFrame(track, track->frameCount - 1, state, lump->matrix);
        qv_LumpAnim_Finish(lump, state);
        qv_LumpAnim_Start(lump, state, track, false, false);
        time -= cycle;
    }
    // Negative time goes up by whole cycles: with the 1-second track, -0.25 becomes 0.75, which is
    // frame 22 with fraction 0.5.
    for (int guard = 0; cycle > 0 && time < -0.0001f && guard < 1000000; ++guard) {
        if (lump && !(state.flags & QV_ANIM_LUMP_FIXED)) qv_LumpAnim_ApplyFrame(track, 0, state, lump->matrix);
        qv_LumpAnim_Finish(lump, state);
        qv_LumpAnim_Start(lump, state, track, false, false);
        time += cycle;
    }
    state.track = track;
    // The small bias absorbs float error: 14.9998 becomes 15.0003 and so frame 15, not 14. It is
    // taken out of the fraction again below.
    const float position = time * f + 0.0005f;
    const float frame = std::floor(position);
    float fraction = position - frame - 0.0005f;
    // An exact zero matters, because the pose update compares with 0 to choose the single-frame
    // path, the one that can show the last frame.
    if (fraction < 0.001f) fraction = 0;
    state.frame = int16_t(frame);
    state.fraction = fraction;
    state.flags |= QV_ANIM_OUT_OF_DATE;
}

bool qv_SkinnedPose_Update(QV::SkinnedModel* skinned, qvAnimState& state, const QV::Lump* lump)
{
    if (!skinned || !(state.flags & QV_ANIM_OUT_OF_DATE)) return false;
    const QV::Model* model = skinned->model;
    const qvModelSkin* skin = model && model->prep ? model->prep->skin.get() : nullptr;
    // Without a skeleton the flag stays set, so a later call tries again.
    if (!skin || skin->boneCount <= 0) return false;
    std::lock_guard<std::recursive_mutex> guard(AnimationLock());
    const int bones = skin->boneCount;
    // On first use, or when the bone count differs, the bones start in the bind pose. Otherwise
    // they keep their last pose, which is what shows when there is no track.
    if (state.boneRotation.size() != size_t(bones)) {
        state.boneRotation.assign(size_t(bones), qvQuat{0, 0, 0, 1});
        state.bonePosition.assign(size_t(bones), qvV3{});
        for (int b = 0; b < bones && size_t(8 * b + 7) <= skin->bindPose.size(); ++b) {
            const float* bind = &skin->bindPose[size_t(8 * b)];
            state.boneRotation[size_t(b)] = {bind[0], bind[1], bind[2], bind[3]};
            state.bonePosition[size_t(b)] = {bind[4], bind[5], bind[6]};
        }
    }
    const qvSkeletalAnim* track = state.track;
    if (track && state.frame >= 0 && track->frameCount > 0 && track->boneCount > 0) {
        const std::vector<int> rows = TrackRows(*track, *skin);
        const int frame = state.frame;
        if (state.fraction == 0) {
            Sample(*skin, *track, rows, frame, state);
            WalkBones(*skin, *track, rows, frame, state, true, lump);
        } else if (frame + 1 < track->frameCount) {
            // Rotations and the root position are interpolated, while the bone offsets in the walk
            // below come from the earlier frame.
            for (int b = 0; b < bones; ++b) {
                const qvQuat& q0 = track->Rotation(frame, rows[size_t(b)]);
                const qvQuat& q1 = track->Rotation(frame + 1, rows[size_t(b)]);
                state.boneRotation[size_t(b)] =
                    (state.flags & QV_ANIM_LINEAR) ? Nlerp(q0, q1, state.fraction) : qv_Anim_Slerp(q0, q1, state.fraction);
            }
            if (skin->rootBone >= 0) {
                const qvV3& p0 = track->rootPositions[size_t(frame)];
                const qvV3& p1 = track->rootPositions[size_t(frame + 1)];
                const float t = state.fraction;
                state.bonePosition[size_t(skin->rootBone)] = {(1 - t) * p0.x + t * p1.x, (1 - t) * p0.y + t * p1.y,
                                                              (1 - t) * p0.z + t * p1.z};
            }
            WalkBones(*skin, *track, rows, frame, state, true, lump);
        }
        const qvSkeletalAnim* blend = state.blendTrack;
        if (state.blendWeight != 0 && blend && blend->frameCount > 0 && blend->boneCount > 0) {
            qvAnimState second;
            // Copying the first pose gives the second its array sizes; sampling then replaces the
            // rotations and the root position.
            second.boneRotation = state.boneRotation;
            second.bonePosition = state.bonePosition;
            const std::vector<int> blendRows = TrackRows(*blend, *skin);
            Sample(*skin, *blend, blendRows, state.blendFrame, second);
            // The weight is the share of the second track: 0.25 keeps three quarters of the first
            // pose.
            const float w = state.blendWeight;
            for (int b = 0; b < bones; ++b)
                state.boneRotation[size_t(b)] = Nlerp(state.boneRotation[size_t(b)], second.boneRotation[size_t(b)], w);
            if (skin->rootBone >= 0) {
                const qvV3 a = state.bonePosition[size_t(skin->rootBone)], c = second.bonePosition[size_t(skin->rootBone)];
                state.bonePosition[size_t(skin->rootBone)] = {(1 - w) * a.x + w * c.x, (1 - w) * a.y + w * c.y,
                                                              (1 - w) * a.z + w * c.z};
            }
            // Positions are rebuilt from the blended rotations with the first track's offsets. The
            // override is off because the first pose already carried it into the blend; links are
            // applied again and so win over the blend.
            WalkBones(*skin, *track, rows, frame, state, false, lump);
            // A blend lasts for one computed pose; the caller sets the weight again for the next.
            state.blendWeight = 0;
        }
    }
    // Skinning: the pose after the inverse of the bind transform.
    skinned->pose.assign(size_t(bones) * 8, 0.0f);
    for (int b = 0; b < bones && size_t(8 * b + 7) <= skin->bindPose.size(); ++b) {
        const float* bind = &skin->bindPose[size_t(8 * b)];
        // Takes a vertex from the bind pose into the bone's frame, then out through the posed
        // bone. A bone bound at (0,2,0) and posed at (0,3,0), unrotated in both, gives position
        // (0,1,0); a bone still in its bind pose gives the identity.
        const qvQuat inverse = Conjugate({bind[0], bind[1], bind[2], bind[3]});
        const qvV3 inversePosition = Rotate(inverse, {-bind[4], -bind[5], -bind[6]});
        qvQuat rotation;
        qv_Quat_MulTo(inverse, state.boneRotation[size_t(b)], rotation);
        const qvV3 position = Add(state.bonePosition[size_t(b)], Rotate(state.boneRotation[size_t(b)], inversePosition));
        float* out = &skinned->pose[size_t(8 * b)];
        out[0] = rotation.x, out[1] = rotation.y, out[2] = rotation.z, out[3] = rotation.w;
        out[4] = position.x, out[5] = position.y, out[6] = position.z;
    }
    state.flags &= ~QV_ANIM_OUT_OF_DATE;
    skinned->poseFlags &= uint16_t(~0x2);
    ++state.poseCount;
    return true;
}

void qv_SkinnedPose_SetLinks(QV::SkinnedModel* skinned, qvAnimState& state, QV::Lump* const links[8], bool clear)
{
    if (clear) {
        // Forces a fresh pose. No lump is passed, so the links do not take part and the bones
        // return to their track rotations before the set is forgotten.
        state.flags |= QV_ANIM_OUT_OF_DATE;
        qv_SkinnedPose_Update(skinned, state);
        std::fill(std::begin(state.links), std::end(state.links), nullptr);
        state.flags &= ~QV_ANIM_LINKS;
        return;
    }
    // Setting links does not mark the pose out of date; they show from the next pose computed.
    for (int i = 0; i < 8; ++i) state.links[i] = links ? links[i] : nullptr;
    state.flags |= QV_ANIM_LINKS;
}

bool qv_SkinnedPose_VertexPosition(const QV::SkinnedModel* skinned, int v, qvV3& out)
{
    const QV::Model* model = skinned ? skinned->model : nullptr;
    const qvModelSkin* skin = model && model->prep ? model->prep->skin.get() : nullptr;
    if (!skin || v < 0 || v >= model->prep->vertexCount || size_t(v) >= skin->vertexInfluences.size()) return false;
    const qvModelData& prep = *model->prep;
    // The bind positions: the model's own, also while a ray cast has the skinned ones swapped in.
    const std::vector<qvV3>& bind = skin->temporaryPositions ? skin->ownPositions : prep.positions[0];
    const qvV3 p = size_t(v) < bind.size() ? bind[size_t(v)] : qvV3{};
    const qvSkinInfluenceRun& run = skin->vertexInfluences[size_t(v)];
    qvV3 sum{};
    // Weights are used as stored, without dividing by their sum: weights 0.75 and 0.25 on x = 1
    // and x = 5 give 2. A vertex with no influences ends at the origin.
    for (int k = 0; k < run.count; ++k) {
        const size_t at = size_t(run.first + k);
        if (at >= skin->influenceBone.size()) break;
        const int bone = skin->influenceBone[at];
        // A bone outside the computed pose adds nothing.
        if (size_t(8 * bone + 7) > skinned->pose.size()) continue;
        const float* s = &skinned->pose[size_t(8 * bone)];
        const qvV3 moved = Add(Rotate({s[0], s[1], s[2], s[3]}, p), {s[4], s[5], s[6]});
        const float w = skin->influenceWeight[at];
        sum = {sum.x + w * moved.x, sum.y + w * moved.y, sum.z + w * moved.z};
    }
    out = sum;
    return true;
}

void qv_SkinnedPose_SkinVertices(const QV::Model* model, const QV::SkinnedModel* skinned, std::vector<float>& out)
{
    out.clear();
    // An empty result means the skinned model does not belong to this model; vertices that cannot
    // be skinned stay at zero.
    if (!model || !model->prep || !skinned || skinned->model != model) return;
    out.assign(size_t(model->prep->vertexCount) * 3, 0.0f);
    for (int v = 0; v < model->prep->vertexCount; ++v) {
        qvV3 p;
        if (!qv_SkinnedPose_VertexPosition(skinned, v, p)) continue;
        out[size_t(3 * v)] = p.x, out[size_t(3 * v + 1)] = p.y, out[size_t(3 * v + 2)] = p.z;
    }
}

bool qv_SkinnedPose_TemporaryVertices(QV::Model* model, const QV::SkinnedModel* skinned)
{
    qvModelSkin* skin = model && model->prep ? model->prep->skin.get() : nullptr;
    // Refusing a second swap keeps the skinned positions from being saved as the model's own. Only
    // a caller that got true should restore.
    if (!skin || !skinned || skinned->model != model || skin->temporaryPositions) return false;
    std::vector<float> flat;
    qv_SkinnedPose_SkinVertices(model, skinned, flat);
    qvModelData& prep = *model->prep;
    std::vector<qvV3> posed(prep.positions[0].size());
    for (size_t v = 0; v < posed.size() && 3 * v + 2 < flat.size(); ++v)
        posed[v] = {flat[3 * v], flat[3 * v + 1], flat[3 * v + 2]};
    // The two swaps move the buffers without copying: the model's own positions are kept in the
    // skin and the posed ones take their place.
    skin->ownPositions.swap(prep.positions[0]);
    prep.positions[0].swap(posed);
    skin->ownGeometryPositions.clear();
    if (qvModelGeometry* g = model->geometry) {
        // A geometry vertex follows the first render vertex made from it.
        skin->ownGeometryPositions.resize(size_t(std::max(g->vertexCount, 0)));
        for (int i = 0; i < g->vertexCount; ++i) {
            qvModelVertex& gv = g->vertices[i];
            skin->ownGeometryPositions[size_t(i)] = gv.position;
            if (gv.renderVertexCount > 0 && gv.renderVertices) {
                const int32_t r = gv.renderVertices[0];
                if (r >= 0 && size_t(r) < prep.positions[0].size()) gv.position = prep.positions[0][size_t(r)];
            }
        }
    }
    // From here on VertexPosition takes its bind positions from the saved set, so skinning does
    // not start from already skinned vertices.
    skin->temporaryPositions = true;
    return true;
}

void qv_SkinnedPose_RestoreVertices(QV::Model* model)
{
    qvModelSkin* skin = model && model->prep ? model->prep->skin.get() : nullptr;
    if (!skin || !skin->temporaryPositions) return;
    model->prep->positions[0].swap(skin->ownPositions);
    if (qvModelGeometry* g = model->geometry)
        for (int i = 0; i < g->vertexCount && size_t(i) < skin->ownGeometryPositions.size(); ++i)
            g->vertices[i].position = skin->ownGeometryPositions[size_t(i)];
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<qvV3>().swap(skin->ownPositions);
    std::vector<qvV3>().swap(skin->ownGeometryPositions);
    skin->temporaryPositions = false;
}

bool qv_SkinnedPose_BoneMatrix(QV::SkinnedModel* skinned, qvAnimState& state, int bone, qvM34& out)
{
    if (!skinned) return false;
    // No lump is passed, so a pose computed here leaves linked lumps out; update with the lump
    // first where they must count.
    qv_SkinnedPose_Update(skinned, state);
    if (bone < 0 || size_t(8 * bone + 7) > skinned->pose.size()) return false;
    const float* s = &skinned->pose[size_t(8 * bone)];
    qv_Quat_ToM34({s[0], s[1], s[2], s[3]}, out);
    out.P = {s[4], s[5], s[6]};
    return true;
}

int qv_SkinnedPose_PickBone(const QV::SkinnedModel* skinned, const qvAnimState& state, const qvV3& origin,
                            const qvV3& direction)
{
    const QV::Model* model = skinned ? skinned->model : nullptr;
    const qvModelSkin* skin = model && model->prep ? model->prep->skin.get() : nullptr;
    // The state must already have been posed for this skeleton; this function does not bring it up
    // to date.
    if (!skin || skin->rootBone < 0 || state.bonePosition.size() != size_t(skin->boneCount)) return -1;
    const qvV3 c = state.bonePosition[size_t(skin->rootBone)];
    const float r = 2 * model->radius;
    const qvV3 oc{origin.x - c.x, origin.y - c.y, origin.z - c.z};
    const float a = qv_V3_Dot(direction, direction), b = qv_V3_Dot(oc, direction), cc = qv_V3_Dot(oc, oc) - r * r;
    // The discriminant of the ray and sphere equation. With radius 1 the sphere has r = 2: from 5
    // units away and aimed at the centre, 25 - 21 = 4 passes; shifted 3 sideways, 25 - 30 = -5
    // misses.
    if (a <= 0 || b * b - a * cc < 0) return -1;
    int best = -1;
    float nearest = 3.4e38f;
    for (int bone = 0; bone < skin->boneCount && size_t(2 * bone + 1) < skin->boneBox.size(); ++bone) {
        // The box is in the bone's own frame: the ray goes into the bone's posed frame (the
        // inverse of its posed rotation and position), not only back to the bind pose.
        const qvQuat inverse = Conjugate(state.boneRotation[size_t(bone)]);
        const qvV3& at = state.bonePosition[size_t(bone)];
        const qvV3 o = Rotate(inverse, {origin.x - at.x, origin.y - at.y, origin.z - at.z});
        const qvV3 d = Rotate(inverse, direction);
        const qvV3& lo = skin->boneBox[size_t(2 * bone)];
        const qvV3& hi = skin->boneBox[size_t(2 * bone + 1)];
        // Starting at 0 ignores boxes behind the origin and gives distance 0 to a ray that begins
        // inside one.
        float t0 = 0, t1 = 3.4e38f;
        // A box with its low x above its high x counts as empty and cannot be hit.
        bool hit = lo.x <= hi.x;
        const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z}, l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
        for (int k = 0; k < 3 && hit; ++k) {
            // A ray parallel to this pair of faces cannot be divided by its direction; it hits
            // only if it starts between them.
            if (std::fabs(ds[k]) < 1e-12f) {
                hit = os[k] >= l[k] && os[k] <= h[k];
                continue;
            }
            // Entry and exit for one axis: from -5 along +1 into a box from -1 to 1 gives 4 and 6.
            // A negative direction gives them reversed, hence the swap.
            float ta = (l[k] - os[k]) / ds[k], tb = (h[k] - os[k]) / ds[k];
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            hit = t0 <= t1;
        }
        // Rotation keeps lengths, so distances compare across bones. On a tie the lower bone index
        // stays.
        if (hit && t0 < nearest) {
            nearest = t0;
            best = bone;
        }
    }
    return best;
}
