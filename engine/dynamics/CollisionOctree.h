// The collision octree of a lump tree: the triangles of every model under one lump, sorted into
// the leaves of an octree of that lump's frame, so that box queries (face caches) and ray queries
// (scene picking) touch only the triangles near them. The octree also holds dynamic members:
// moving lumps linked into the leaves their box overlaps. An octree is built from its lump tree
// or read from the stored section of a .CNT scene, and belongs to its lump (the lump's flag
// 0x400000 and collision slot); the lump's release hook destroys it. Queries keep their state on
// the caller's stack and may nest (a callback may start another query); one thread at a time
// uses one octree.
#pragma once

#include "engine/maths/Bounds.h"
#include "engine/maths/Matrix.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QV {
class Lump;
class Model;
} // namespace QV
struct qvSceneStream;
struct qvSceneWriter;
struct qvLumpRayFilter;
struct qvCollisionOctree;
struct qvCollisionOctreeLeaf;
struct qvCollisionOctreeLink;

// The first word of the records a lump's collision slot may hold.
enum : uint32_t {
    QV_OCTREE_TAG = 0x5254434fu,        // an octree ('OCTR')
    QV_OCTREE_MEMBER_TAG = 0x424d434fu, // a dynamic member's record ('OCMB')
};

// Leaf stream words.
enum : uint16_t {
    QV_OCTREE_RUN = 0xFF00, // + n (1..253): the n faces after the previous one
    QV_OCTREE_RUN253 = 0xFFFD,
    QV_OCTREE_GROUP = 0xFFFE, // an entry index follows
    QV_OCTREE_END = 0xFFFF,
};
constexpr int QV_OCTREE_MAX_FACES = 0xFF01; // face indices must stay below this to be encoded

struct qvCollisionOctreeEntry {
    QV::Lump* lump = nullptr;
    QV::Model* model = nullptr; // null: the stored entry names a lump without a model
    uint16_t faceCount = 0;
    uint16_t nextMarked = 0; // index + 1 of the next entry on the marked chain (0: end)
    bool chained = false;    // on the marked chain
    bool hasMatrix = false;  // else the lump's frame is the octree's
    qvM34 matrix{};          // entry lump to octree lump
    qvM34 inverse{};
    std::vector<uint32_t> marks; // one bit a face: tested in the current query
    std::vector<qvV3> corners;   // three a face, in the model's frame, copied when the octree was made
};

struct qvCollisionOctreeNode {
    uint8_t split = 0;    // 0x1 x, 0x2 y, 0x4 z: the axes halved here
    uint8_t leafMask = 0; // bit i: child i is a leaf
    void* child[8] = {};  // a node or a leaf; null for invalid children
};

struct qvCollisionOctreeLeaf {
    uint32_t streamOffset = 0; // into the octree's stream words
    uint32_t streamLength = 0; // 0: the leaf holds no faces
    qvCollisionOctreeLink* members = nullptr;
};

struct qvCollisionOctreeMember {
    uint32_t tag = QV_OCTREE_MEMBER_TAG;
    const qvBox* box = nullptr;    // in the member lump's frame
    const qvM34* matrix = nullptr; // member lump to octree lump; null: identity
    QV::Lump* lump = nullptr;
    qvCollisionOctreeLink* leaves = nullptr; // this member's links, one a leaf
    uint32_t stamp = 0;                      // the query that last reported it
    qvCollisionOctree* octree = nullptr;
    qvCollisionOctreeMember* outsideNext = nullptr; // the octree's outside list
    qvCollisionOctreeMember** outsidePrev = nullptr;
};

// One member in one leaf: on the leaf's list (doubly linked) and on the member's.
struct qvCollisionOctreeLink {
    qvCollisionOctreeMember* member = nullptr;
    qvCollisionOctreeLeaf* leaf = nullptr;
    qvCollisionOctreeLink* nextInLeaf = nullptr;
    qvCollisionOctreeLink** prevInLeaf = nullptr;
    qvCollisionOctreeLink* nextOfMember = nullptr;
};

// Fixed-size records of one octree, freed together with it. A pool has a limit: at the limit
// Alloc gives null and the caller fails cleanly.
template <class T>
class qvOctreePool {
public:
    explicit qvOctreePool(size_t limit) : m_limit(limit) {}
    T* Alloc()
    {
        if (!m_free.empty()) {
            T* t = m_free.back();
            m_free.pop_back();
            *t = T{};
            return t;
        }
        if (m_used == m_chunks.size() * kChunk) {
            if (m_used >= m_limit) return nullptr;
            m_chunks.push_back(std::make_unique<T[]>(kChunk));
        }
        T* t = &m_chunks.back()[m_used % kChunk];
        ++m_used;
        return t;
    }
    void Free(T* t) { m_free.push_back(t); }
    size_t Live() const { return m_used - m_free.size(); }

private:
    static constexpr size_t kChunk = 256;
    std::vector<std::unique_ptr<T[]>> m_chunks;
    std::vector<T*> m_free;
    size_t m_used = 0, m_limit;
};

struct qvCollisionOctree {
    uint32_t tag = QV_OCTREE_TAG;
    qvCollisionOctreeNode* root = nullptr;
    QV::Lump* lump = nullptr;
    qvBox box{};
    std::vector<qvCollisionOctreeEntry> entries;
    uint32_t stamp = 0; // advanced by every query, never 0 after an advance
    qvOctreePool<qvCollisionOctreeNode> nodes{1u << 20};
    qvOctreePool<qvCollisionOctreeLeaf> leaves{1u << 21};
    qvOctreePool<qvCollisionOctreeMember> members{1u << 16};
    qvOctreePool<qvCollisionOctreeLink> links{1u << 20};
    qvOctreePool<qvBox> boxes{1u << 16};
    qvOctreePool<qvM34> matrices{1u << 16};
    std::vector<uint16_t> streams; // every leaf's stream, one after another
    qvCollisionOctreeMember* outside = nullptr;
    std::vector<qvCollisionOctreeMember*> allMembers; // every record made, registered or not
    uint16_t markedHead = 0;                          // index + 1 of the first marked entry
    int busy = 0;                                     // queries running on this octree
    bool attached = false;                            // held in its lump's collision slot: destroying it clears the slot
};

// ---- Building, storing, reading -----------------------------------------------------------------

// The octree of the lump's tree; null when the tree carries no model, a model has more faces
// than a leaf stream can name, or a pool ran out.
qvCollisionOctree* qv_CollisionOctree_Build(QV::Lump* lump);
void qv_CollisionOctree_Destroy(qvCollisionOctree* octree);
uint32_t qv_CollisionOctree_Checksum(qvCollisionOctree* octree, int version);

// Reads a stored octree for lump at the stream's cursor, advancing it; version -1 reads the
// version from the stream. Versions below 4 are read past and the octree is built afresh.
// Null, with why set (the offset of the fault from the stream's start when it came from the
// bytes), for a truncated or inconsistent section, an entry path leaving the tree, a checksum
// that differs from the computed one, or a stored tree that does not match the lump's.
qvCollisionOctree* qv_CollisionOctree_Read(qvSceneStream& stream, int version, QV::Lump* lump,
                                           std::string* why = nullptr);
// The stored-form version of a scene file's root octree from the file's version: -2 for files
// before 2.3 (no octree), 0 and 1 for 2.3 and 2.4, 2 for 2.5 to 2.7, -1 (in the stream) from 2.8.
int qv_CollisionOctree_SceneVersion(int major, int minor);
// The same for the section of a scene file: length bytes at offset, read through the file layer
// and checked against the file's size. Errors are logged naming the scene and the offset.
qvCollisionOctree* qv_CollisionOctree_ReadFile(const char* path, uint64_t offset, uint64_t length, int version,
                                               QV::Lump* lump);
// Writes the stored form (version 4 or 5; withVersion puts the version word first), the layout
// that Read takes. 0, or 30 for another version.
int qv_CollisionOctree_Write(const qvCollisionOctree& octree, int version, bool withVersion, qvSceneWriter& writer);

// Attaches the octree to its lump (flag 0x400000, collision slot), destroying one it had; installs
// the lump hooks below when they are not in yet.
void qv_CollisionOctree_Attach(QV::Lump* lump, qvCollisionOctree* octree);
// Installs the lump hooks that release octrees and member records with their lumps and let the
// lump ray cast use octrees. Keeps the hooks other parts installed.
void qv_CollisionOctree_InstallLumpHooks();
// The octree of one model's faces in the model's own frame: its entry names the model and no
// lump. Null as for a lump tree.
qvCollisionOctree* qv_CollisionOctree_BuildForModel(QV::Model* model);
// The model carries the octree (null takes it away); an octree it carried before is destroyed.
// The model's destructor destroys the one it carries. Face collection from the model then runs
// through the octree.
void qv_CollisionOctree_AttachToModel(QV::Model* model, qvCollisionOctree* octree);
// The octree a model carries, or null.
qvCollisionOctree* qv_CollisionOctree_OfModel(const QV::Model* model);

// The box of child i of a node with box and split mask.
void qv_CollisionOctree_ChildBox(const qvBox& box, uint8_t split, int i, qvBox& out);
inline bool qv_CollisionOctree_ChildValid(uint8_t split, int i) { return (i & ~split) == 0; }
// The leaf stream of (entry, face) pairs in the order given.
void qv_CollisionOctree_EncodeStream(const std::vector<std::pair<int, int>>& faces, std::vector<uint16_t>& out);
// Calls f(entry, face) for every face code of a leaf stream, in stream order, until f gives true.
template <class F>
void qv_CollisionOctree_ForEachStreamFace(const uint16_t* s, uint32_t length, F&& f);

// ---- Queries ------------------------------------------------------------------------------------

using qvOctreeFaceCallback = int (*)(qvCollisionOctreeEntry& entry, int face, void* user);
using qvOctreeMemberCallback = int (*)(qvCollisionOctreeMember& member, void* user);

// Reports each face overlapping box (in its own frame) once, then the members whose boxes overlap
// it. octreeToBox / boxToOctree: either, both or neither; boxInOctree: the box carried into the
// octree's frame, when the caller has it. 0, or the first non-zero callback result.
int qv_CollisionOctree_QueryBox(qvCollisionOctree* octree, const qvBox& box, const qvM34* octreeToBox,
                                const qvM34* boxToOctree, const qvBox* boxInOctree, qvOctreeFaceCallback faceCallback,
                                qvOctreeMemberCallback memberCallback, void* user, uint32_t lumpMask,
                                uint32_t lumpValue);
// The exact test of one face of an entry against the query box.
bool qv_CollisionOctree_FaceOverlapsBox(const qvCollisionOctreeEntry& entry, int face, const qvBox& box,
                                        const qvM34* octreeToBox, const qvBox& boxInOctree);

enum : uint32_t {
    QV_RAY_FILTER_LUMPS = 0x1,
    QV_RAY_FILTER_MATERIALS = 0x2,
    QV_RAY_FILTER_SIDEDNESS = 0x4,
    QV_RAY_FILTER_DOUBLE_SIDED = 0x8,
    QV_RAY_FILTER_MEMBER_BOXES = 0x10,
    QV_RAY_FILTER_FIRST_HIT = 0x20,
};
struct qvCollisionRayFilter {
    uint32_t flags = 0;
    uint32_t materialMask = 0, materialValue = 0;
    uint32_t lumpMask = 0, lumpValue = 0;
    uint32_t formMask = 0, formValue = 0;
};
struct qvCollisionRay {
    qvV3 origin{}, direction{};
    bool unbounded = false; // else a segment: t up to 1.00001
};
struct qvCollisionRayState {
    qvCollisionOctree* octree = nullptr;
    const qvCollisionRay* ray = nullptr;
    qvV3 point{};
    float limit = 0;
    uint8_t hit = 0;
    const qvCollisionRayFilter* filter = nullptr;
    uint8_t testFaces = 0, testMembers = 0, firstHit = 0;
    QV::Lump* hitLump = nullptr;
    int hitFace = -1;
    float result[2] = {}; // barycentric u, v of a face hit
};

// The nearest face or member the ray meets (with first hit, the first found). On a hit the
// outputs given are set; distance, when given, is also the starting limit.
bool qv_CollisionOctree_QueryRay(qvCollisionOctree* octree, const qvCollisionRay& ray,
                                 const qvCollisionRayFilter* filter, bool testFaces, bool testMembers, float* distance,
                                 QV::Lump** hitLump, int* hitFace, float result[2]);
// Walks a node's children in the order the ray enters them; true when the walk should stop.
bool qv_CollisionOctree_WalkRay(qvCollisionOctreeNode* node, const qvBox& box, qvCollisionRayState& state);
void qv_CollisionOctree_ResetMarks(qvCollisionOctree* octree);
bool qv_CollisionOctree_IsBusy();

// ---- Dynamic members ----------------------------------------------------------------------------

// Registers lump with the octree of its nearest ancestor that owns one; null when none does.
// A null box or matrix is replaced by the octree's own copy of the lump's bounds or its matrix
// relative to the octree's lump; given ones are used by reference.
qvCollisionOctreeMember* qv_CollisionOctree_AddMember(QV::Lump* lump, const qvBox* box, const qvM34* matrix);
void qv_CollisionOctree_InsertMember(qvCollisionOctreeMember* member);
void qv_CollisionOctree_RemoveMember(qvCollisionOctreeMember* member);
// Stores the new box and matrix pointers and places the member again.
void qv_CollisionOctree_MoveMember(QV::Lump* lump, const qvBox* box, const qvM34* matrix);
qvCollisionOctreeMember* qv_CollisionOctree_MemberOf(QV::Lump* lump);

// ---- Inline ------------------------------------------------------------------------------------

template <class F>
void qv_CollisionOctree_ForEachStreamFace(const uint16_t* s, uint32_t length, F&& f)
{
    uint32_t i = 0;
    while (i < length) {
        const int entry = s[i++];
        int last = -1;
        while (i < length) {
            const uint16_t w = s[i++];
            if (w == QV_OCTREE_END) return;
            if (w == QV_OCTREE_GROUP) break;
            if (w < QV_OCTREE_MAX_FACES) {
                last = w;
                if (f(entry, last)) return;
            } else {
                const int n = w == QV_OCTREE_RUN253 ? 253 : w - QV_OCTREE_RUN;
                for (int k = 0; k < n; ++k)
                    if (f(entry, ++last)) return;
            }
        }
    }
}
