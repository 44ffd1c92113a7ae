// anmpack: turns a key list of ours (XML), or the animation channels of a glTF 2.0 file (read
// through assimp), into an animation file ("ANM").
//
//   anmpack <keys.xml | model.gltf | model.glb> <out.ANM> [--rotations bytes|u16|float]
//           [--offsets bone|frame|none] [--old] [--rate N] [--animation NAME]
//
//   <Animation rate="30" bones="Root Tip">
//     <Frame root="0 0 0" rotations="0 0 0 1  0 0 0.38 0.92"/>   (x y z w per bone)
//     <Offsets values="0 0 0  1 0 0"/>     (per bone, or per frame and bone with --offsets frame)
//   </Animation>
//
// From glTF: the bones are the skins' joints (in node order, parents first, as mdlpack orders
// them); the animation (the first, or the one named) is sampled at --rate frames a second (30
// unless given) from its start to its end inclusive. Each frame holds every bone's rotation in
// the model's space and the root bone's position, in our left-handed space as mdlpack converts
// the model (z flipped). Offsets, when asked for, are the bones' rest offsets from their parents.
//
// Version 0x101; --old writes 0x100, which has no flags word (float rotations, no offsets).
#include "engine/data/XmlTree.h"
#include "engine/maths/Matrix.h"
#include "engine/scene/AnimFile.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A null pointer, as for an attribute that is not there, gives an empty string, so callers need no
// null test: Numbers then returns true with no values, and a check of the count refuses it where a
// fixed count is needed. Characters from 128 up become '?'.
std::string Narrow(const std::wstring* w)
{
    std::string s;
    if (w)
        for (wchar_t c : *w) s += c < 128 ? char(c) : '?';
    return s;
}

// Splits at spaces, tabs, newlines and commas, so "0 0,1" gives three values. Empty text succeeds
// with no values, which is why callers test the count too. On false, out still holds the numbers
// read before the bad one.
bool Numbers(const std::string& text, std::vector<float>& out)
{
    out.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == ',')) ++p;
        if (p == end) break;
        float v = 0;
        // from_chars ignores the locale, so the decimal point is a full stop on every machine. It
        // takes no leading '+', and "+1" therefore fails the whole list, as does a number too
        // large for a float.
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc()) return false;
        out.push_back(v);
        p = r.ptr;
    }
    return true;
}

int Fail(const char* file, const std::string& why)
{
    std::fprintf(stderr, "anmpack: %s: %s\n", file, why.c_str());
    return 1;
}

// Returns the process's exit code. The stream is tested once, after the write: when the file could
// not be opened the write does nothing and the stream is still in its failed state, so both
// failures end in the same message.
int Write(const qvSkeletalAnim& anim, bool old, const char* path)
{
    const std::vector<uint8_t> bytes = qv_SkeletalAnim_Write(anim, old);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) return Fail(path, "cannot be written");
    return 0;
}

// Assimp names its elements by row letter and column number and keeps the translation in the
// fourth column. Each axis is therefore a column read downwards (a1, b1, c1), and P is a4, b4, c4.
// The bottom row is dropped.
qvM34 ToM34(const aiMatrix4x4& m)
{
    qvM34 out;
    out.X = {m.a1, m.b1, m.c1};
    out.Y = {m.a2, m.b2, m.c2};
    out.Z = {m.a3, m.b3, m.c3};
    out.P = {m.a4, m.b4, m.c4};
    return out;
}

// Lists a node before its children, depth first. FromGltf depends on this: it multiplies each node
// by its parent's global matrix, which must already be worked out.
void NodeOrder(const aiNode* node, std::vector<const aiNode*>& order)
{
    order.push_back(node);
    for (unsigned i = 0; i < node->mNumChildren; ++i) NodeOrder(node->mChildren[i], order);
}

// Finds the last key at or before time, for keys in ascending order: with keys at 0, 10 and 20,
// time 12 gives 1 and time 25 gives 2. It also returns 0 when time lies before the first key or
// count is 0, so callers test both cases themselves.
template <class Key>
size_t KeyBefore(const Key* keys, unsigned count, double time)
{
    size_t k = 0;
    while (k + 1 < count && keys[k + 1].mTime <= time) ++k;
    return k;
}

// The node's own transform at time (ticks): its channel's keys interpolated, or its rest transform.
aiMatrix4x4 LocalAt(const aiNode* node, const aiNodeAnim* channel, double time)
{
    if (!channel) return node->mTransformation;
    aiVector3D scaling(1, 1, 1), position;
    aiQuaternion rotation;
    // The rest transform is taken apart first, so a channel with no keys of one sort, say only
    // rotation keys, keeps the rest position and scale for the others.
    aiMatrix4x4 rest = node->mTransformation;
    rest.Decompose(scaling, rotation, position);
    const auto mix = [time](const aiVectorKey* keys, unsigned count, aiVector3D& out) {
        if (!count) return;
        const size_t k = KeyBefore(keys, count, time);
        // Before the first key and from the last key on, the key's value is held; nothing is
        // extrapolated. The test also keeps keys[k + 1] within the array.
        if (k + 1 >= count || time <= keys[k].mTime) {
            out = keys[k].mValue;
            return;
        }
        const double span = keys[k + 1].mTime - keys[k].mTime;
        // The share of the way to the next key: keys at 10 and 20 with time 12 give 0.2.
        const float t = span > 0 ? float((time - keys[k].mTime) / span) : 0.0f;
        out = keys[k].mValue + (keys[k + 1].mValue - keys[k].mValue) * t;
    };
    mix(channel->mPositionKeys, channel->mNumPositionKeys, position);
    mix(channel->mScalingKeys, channel->mNumScalingKeys, scaling);
    if (channel->mNumRotationKeys) {
        const aiQuatKey* keys = channel->mRotationKeys;
        const size_t k = KeyBefore(keys, channel->mNumRotationKeys, time);
        if (k + 1 >= channel->mNumRotationKeys || time <= keys[k].mTime) {
            rotation = keys[k].mValue;
        } else {
            const double span = keys[k + 1].mTime - keys[k].mTime;
            const float t = span > 0 ? float((time - keys[k].mTime) / span) : 0.0f;
            // Rotations are interpolated on the sphere, not component by component as positions
            // are; normalising afterwards takes out the rounding so the matrix built below gains
            // no scale.
            aiQuaternion::Interpolate(rotation, keys[k].mValue, keys[k + 1].mValue, t);
            rotation.Normalize();
        }
    }
    return aiMatrix4x4(scaling, rotation, position);
}

// The glTF file's animation sampled into anim (rate, bones, frames, rest offsets); false with why.
bool FromGltf(const char* path, int rate, const std::string& wanted, qvSkeletalAnim& anim, std::string& why)
{
    // The importer owns the scene, so the node, channel and animation pointers below last only as
    // long as this object. What goes into anim is copied out as names and numbers.
    Assimp::Importer importer;
    // The same conversion as mdlpack's, so the bones' spaces agree with the model's.
    const aiScene* scene = importer.ReadFile(path, aiProcess_ConvertToLeftHanded);
    if (!scene || !scene->mRootNode) {
        why = importer.GetErrorString();
        return false;
    }
    const aiAnimation* animation = nullptr;
    for (unsigned i = 0; i < scene->mNumAnimations && !animation; ++i)
        if (wanted.empty() || wanted == scene->mAnimations[i]->mName.C_Str()) animation = scene->mAnimations[i];
    if (!animation) {
        why = wanted.empty() ? "the file holds no animation" : "no animation named " + wanted;
        return false;
    }
    // Used as a set of names: a joint that several meshes share is entered once, which the count
    // comparison below relies on.
    std::map<std::string, bool> isBone;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        for (unsigned b = 0; b < scene->mMeshes[m]->mNumBones; ++b) isBone[scene->mMeshes[m]->mBones[b]->mName.C_Str()] = true;
    if (isBone.empty()) {
        why = "the file has no skin: no bones to animate";
        return false;
    }
    std::vector<const aiNode*> order;
    NodeOrder(scene->mRootNode, order);
    std::vector<const aiNode*> bones;
    for (const aiNode* node : order)
        if (isBone.count(node->mName.C_Str())) bones.push_back(node);
    // Compares nodes found with names wanted. The counts differ when a bone has no node, and also
    // when two nodes carry one bone's name, as the file could not tell them apart.
    if (bones.size() != isBone.size()) {
        why = "a bone is not a node of the scene";
        return false;
    }
    for (const aiNode* b : bones)
        if (std::strlen(b->mName.C_Str()) > 31) {
            why = std::string("bone name over 31 characters: ") + b->mName.C_Str();
            return false;
        }
    // A channel whose node is not in the tree is left out. Nodes without a channel stay out of the
    // map too, and globalAt gives them their rest transform.
    std::map<const aiNode*, const aiNodeAnim*> channels;
    for (unsigned c = 0; c < animation->mNumChannels; ++c)
        if (const aiNode* n = scene->mRootNode->FindNode(animation->mChannels[c]->mNodeName)) channels[n] = animation->mChannels[c];
    // Assimp leaves the tick rate at 0 when it is not known. Key times are in ticks, so the
    // sampling below works in seconds and multiplies by this at the call of globalAt.
    const double ticks = animation->mTicksPerSecond > 0 ? animation->mTicksPerSecond : 25.0;
    const double seconds = animation->mDuration / ticks;
    // Written as a negation so that a NaN length is refused as well. The limit of a million frames
    // keeps the frame count well inside int32_t.
    if (!(seconds >= 0) || seconds * rate > 1e6) {
        why = "the animation's length is out of range";
        return false;
    }
    anim.frameRate = uint16_t(rate);
    // Rounds to the nearest frame and adds one because both ends are sampled: 2 seconds at 30 give
    // 61 frames, not 60.
    anim.frameCount = int32_t(std::floor(seconds * rate + 0.5)) + 1;
    anim.boneCount = int32_t(bones.size());
    for (const aiNode* b : bones) anim.boneNames.push_back(b->mName.C_Str());
    std::map<const aiNode*, aiMatrix4x4> global;
    const auto globalAt = [&](double time) {
        global.clear();
        for (const aiNode* node : order) {
            const auto c = channels.find(node);
            const aiMatrix4x4 local = LocalAt(node, c == channels.end() ? nullptr : c->second, time);
            // The parent stands on the left because the matrices act on column vectors. Its entry
            // is already filled, as order lists parents first.
            global[node] = node->mParent ? global[node->mParent] * local : local;
        }
    };
    for (int f = 0; f < anim.frameCount; ++f) {
        // The clamp keeps a rounded-up last frame inside the animation: 0.99 seconds at 30 give 31
        // frames, and frame 30 is sampled at 0.99 instead of 1.0.
        globalAt(std::min(double(f) / rate, seconds) * ticks);
        for (size_t b = 0; b < bones.size(); ++b) {
            qvM34 m = ToM34(global[bones[b]]);
            for (qvV3* axis : {&m.X, &m.Y, &m.Z}) qv_V3_Normalise(*axis); // scale is not a rotation
            qvQuat q;
            qv_M34_ToQuat(m, q);
            qv_Quat_Normalise(q);
            anim.rotations.push_back(q);
            // One position a frame, taken from the first joint in node order; the other bones are
            // stored by rotation alone.
            if (b == 0) anim.rootPositions.push_back(m.P);
        }
    }
    // Rest offsets: each bone's rest position in its parent bone's frame.
    for (const aiNode* node : order) {
        // Reuses global, which still holds the last sampled frame. Parents come first, so each
        // entry is overwritten with its rest value before a child reads it.
        const aiMatrix4x4 local = node->mTransformation;
        global[node] = node->mParent ? global[node->mParent] * local : local;
    }
    for (const aiNode* b : bones) {
        const aiNode* parent = nullptr;
        // Climbs past nodes that are not joints to the nearest one that is, so the transforms of
        // nodes in between end up inside the bone's offset.
        for (const aiNode* up = b->mParent; up && !parent; up = up->mParent)
            if (isBone.count(up->mName.C_Str())) parent = up;
        if (!parent) {
            anim.offsets.push_back({0, 0, 0});
            continue;
        }
        aiMatrix4x4 inverse = global[parent];
        inverse.Inverse();
        // Expresses the bone in its parent's axes: with no rotation, a parent at (1, 0, 0) and a
        // bone at (1, 2, 0) give the offset (0, 2, 0).
        const aiMatrix4x4 rel = inverse * global[b];
        anim.offsets.push_back({rel.a4, rel.b4, rel.c4});
    }
    return true;
}

} // namespace

// Exits with 2 for a wrong command line, 1 when a file cannot be used or written, and 0 once the
// animation is out. The input's extension picks the glTF path; any other extension is read as a
// key list.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: anmpack <keys.xml | model.gltf | model.glb> <out.ANM> [--rotations bytes|u16|float]"
                             " [--offsets bone|frame|none] [--old] [--rate N] [--animation NAME]\n");
        return 2;
    }
    uint16_t flags = 0;
    bool old = false;
    int rate = 30;
    std::string animationName;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        // The value is only looked at here and is consumed by the ++i of the branch that accepts
        // it. A refused value drops to the last branch, so "--rotations half" is reported as the
        // unknown option --rotations.
        const std::string v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--rotations" && (v == "bytes" || v == "u16" || v == "float")) {
            flags |= v == "bytes" ? QV_ANM_BYTE_ROTATIONS : v == "u16" ? QV_ANM_U16_ROTATIONS
                                                                       : 0;
            ++i;
        } else if (a == "--offsets" && (v == "bone" || v == "frame" || v == "none")) {
            flags |= v == "bone" ? QV_ANM_BONE_OFFSETS : v == "frame" ? QV_ANM_FRAME_OFFSETS
                                                                      : 0;
            ++i;
        } else if (a == "--old") {
            old = true;
        } else if (a == "--rate" && !v.empty()) {
            // atoi gives 0 for text that is no number, which the range check then refuses. The
            // upper bound is what fits the uint16_t frame rate.
            rate = std::atoi(v.c_str());
            if (rate < 1 || rate > 65535) {
                std::fprintf(stderr, "anmpack: --rate takes 1 to 65535\n");
                return 2;
            }
            ++i;
        } else if (a == "--animation" && !v.empty()) {
            animationName = v;
            ++i;
        } else {
            std::fprintf(stderr, "anmpack: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::string extension = std::filesystem::path(argv[1]).extension().string();
    // The cast matters: tolower is undefined for a negative char. Lower-casing makes "MODEL.GLB"
    // count as glTF.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".gltf" || extension == ".glb") {
        qvSkeletalAnim anim;
        anim.flags = flags;
        std::string why;
        if (!FromGltf(argv[1], rate, animationName, anim, why)) return Fail(argv[1], why);
        // FromGltf leaves one offset a bone whatever the flags say, so the list is made to fit
        // them here: kept, repeated for each frame (20 bones and 61 frames give 1220), or emptied.
        if (flags & QV_ANM_BONE_OFFSETS) {
            // the rest offsets as they are
        } else if (flags & QV_ANM_FRAME_OFFSETS) {
            std::vector<qvV3> perFrame;
            for (int f = 0; f < anim.frameCount; ++f) perFrame.insert(perFrame.end(), anim.offsets.begin(), anim.offsets.end());
            anim.offsets.swap(perFrame);
        } else {
            anim.offsets.clear();
        }
        return Write(anim, old, argv[2]);
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The deleter frees the tree on each of the early returns below. The root and child nodes are
    // used only while this pointer lives.
    std::unique_ptr<qvXmlTree, void (*)(qvXmlTree*)> tree(qv_XmlTree_Parse(text.data(), text.size(), argv[1]), qv_XmlTree_Free);
    qvXmlNode* root = qv_XmlTree_Root(tree.get());
    if (!root || root->name != L"Animation") return Fail(argv[1], "not an <Animation> key list");
    qvSkeletalAnim anim;
    anim.flags = flags;
    std::vector<float> v;
    if (!Numbers(Narrow(qv_XmlNode_GetAttribute(root, L"rate")), v) || v.size() != 1 || v[0] < 1 || v[0] > 65535)
        return Fail(argv[1], "rate must be one number from 1 to 65535");
    // The fraction is cut off, so a rate of 29.97 is stored as 29.
    anim.frameRate = uint16_t(v[0]);
    std::istringstream names(Narrow(qv_XmlNode_GetAttribute(root, L"bones")));
    for (std::string n; names >> n;) {
        if (n.size() > 31) return Fail(argv[1], "bone name over 31 characters: " + n);
        anim.boneNames.push_back(n);
    }
    anim.boneCount = int32_t(anim.boneNames.size());
    if (anim.boneCount == 0) return Fail(argv[1], "no bones");
    for (auto& child : root->children) {
        if (child->name == L"Frame") {
            if (!Numbers(Narrow(qv_XmlNode_GetAttribute(child.get(), L"root")), v) || v.size() != 3)
                return Fail(argv[1], "frame " + std::to_string(anim.frameCount) + ": root needs 3 numbers");
            anim.rootPositions.push_back({v[0], v[1], v[2]});
            // v is reused for each attribute, so the root position has to be stored before this
            // call overwrites it.
            if (!Numbers(Narrow(qv_XmlNode_GetAttribute(child.get(), L"rotations")), v) || v.size() != size_t(anim.boneCount) * 4)
                return Fail(argv[1], "frame " + std::to_string(anim.frameCount) + ": rotations need 4 numbers a bone");
            // Quaternions are taken as written; unlike the glTF path, nothing normalises them
            // here.
            for (size_t k = 0; k < v.size(); k += 4) anim.rotations.push_back({v[k], v[k + 1], v[k + 2], v[k + 3]});
            // Raised only after both attributes have passed, so the messages above name the frame
            // being read.
            ++anim.frameCount;
        } else if (child->name == L"Offsets") {
            if (!Numbers(Narrow(qv_XmlNode_GetAttribute(child.get(), L"values")), v) || v.size() % 3)
                return Fail(argv[1], "offsets need 3 numbers each");
            // Appends, so per-frame offsets may be spread over several elements; only the total is
            // checked, after the loop.
            for (size_t k = 0; k < v.size(); k += 3) anim.offsets.push_back({v[k], v[k + 1], v[k + 2]});
        }
    }
    // For 2 bones and 10 frames this is 2 with bone offsets, 20 with frame offsets and 0 with
    // neither. It has to wait until all the frames are counted.
    const size_t wanted = (flags & QV_ANM_BONE_OFFSETS)    ? size_t(anim.boneCount)
                          : (flags & QV_ANM_FRAME_OFFSETS) ? size_t(anim.frameCount) * size_t(anim.boneCount)
                                                           : 0;
    if (!old && wanted && anim.offsets.size() != wanted)
        return Fail(argv[1], "offsets: " + std::to_string(wanted) + " wanted, " + std::to_string(anim.offsets.size()) + " given");
    return Write(anim, old, argv[2]);
}
