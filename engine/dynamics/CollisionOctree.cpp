/*
 * Builds, stores, reads and queries a spatial tree over the faces of a lump's models, and links
 * moving members into its leaves. Building gathers the faces in the octree's frame, halves cells
 * and packs each leaf's faces as words into one shared stream; reading restores that tree after
 * checking its indices. Box and ray queries walk the cells and decode the streams, with face marks
 * and member stamps stopping a second test of what several leaves name. Those marks live in the
 * octree, so both queries open a QueryScope, which saves and restores them when queries nest.
 */
#include "engine/dynamics/CollisionOctree.h"

#include "engine/dynamics/DynFaceCache.h"
#include "engine/dynamics/Progress.h"
#include "engine/maths/VectorValues.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/system/ErrorCodes.h"

#include "engine/data/File.h"
#include "engine/maths/Intersect.h"
#include "engine/render/Material.h"
#include "engine/scene/SceneStream.h"
#include "engine/system/Console.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

using QV::Lump;
using QV::Model;

namespace {

using namespace qvVec;

// The root, and cells of more than kSplitFaces faces at depths 1 to 8, split by where their faces
// lie. Other cells with at least kLeafFaces faces split by width alone, at whatever depth they
// are.
constexpr int kMaxSplitDepth = 9;
constexpr int kMaxDepth = 48;
constexpr int kSplitFaces = 199; // more faces than this keep splitting below the root
constexpr int kLeafFaces = 26;   // fewer faces than this never split past the split depth
constexpr float kWideCell = 100; // past the split depth, x and z split while wider than this
// The root box grows by this on each side, so a flat model lying in an axis plane still gets a box
// with some thickness at ordinary coordinates.
constexpr float kBoxWidening = 0.001f;
constexpr uint32_t kModelNoChecksum = 0x20;

Model* ModelOf(Lump* lump) { return lump && lump->object ? lump->object->GetModel() : nullptr; }

// ---- Leaf streams ------------------------------------------------------------------------------

class StreamWriter {
public:
    // Appends to the vector it is given and keeps a reference to it, so several leaves can write
    // into one block one after another.
    explicit StreamWriter(std::vector<uint16_t>& out) : m_out(out) {}
    // The first two words are an entry and a face; later words are faces, runs or a group word
    // followed by a new entry. Faces 5, 6, 7, 9 of entry 0 and face 2 of entry 1 become 0, 5,
    // RUN+2, 9, GROUP, 1, 2, END.
    void Face(int entry, int face)
    {
        if (m_entry < 0) {
            m_out.push_back(uint16_t(entry));
            m_out.push_back(uint16_t(face));
        } else if (entry == m_entry && face == m_last + 1) {
            // A consecutive face is only counted here. The run reaches the stream when another
            // face breaks it or End is called, so leaving out End would lose the last faces.
            ++m_run;
            m_last = face;
            return;
        } else {
            FlushRun();
            if (entry != m_entry) {
                m_out.push_back(QV_OCTREE_GROUP);
                m_out.push_back(uint16_t(entry));
            }
            m_out.push_back(uint16_t(face));
        }
        m_entry = entry;
        m_last = face;
    }
    void End()
    {
        FlushRun();
        m_out.push_back(QV_OCTREE_END);
    }

private:
    void FlushRun()
    {
        // One run word carries at most 252 faces, and a word of its own stands for 253: a run of
        // 300 is written as RUN253 and RUN+47, a run of exactly 253 as RUN253 alone.
        for (; m_run >= 253; m_run -= 253) m_out.push_back(QV_OCTREE_RUN253);
        if (m_run > 0) m_out.push_back(uint16_t(QV_OCTREE_RUN + m_run));
        m_run = 0;
    }
    std::vector<uint16_t>& m_out;
    int m_entry = -1, m_last = -1, m_run = 0;
};

// ---- Building ------------------------------------------------------------------------------------

struct Builder {
    qvCollisionOctree& octree;
    // The number of each lump in octree.entries, which is what the streams store instead of a
    // pointer.
    std::unordered_map<const Lump*, int> entryOf;
    // Set when an allocation fails. It stops the loops at all levels of the recursion, and Build
    // then throws the whole octree away.
    bool failed = false;
};

// Returns the axes to halve: bit 0 for x, 1 for y, 2 for z, and 0 for none. Its answer depends on
// the face count first, and only then on positions or widths.
uint8_t ChooseSplit(const qvBox& box, const qvDynFaceList& faces, int depth)
{
    const int n = faces.count;
    if (depth < kMaxSplitDepth && (depth < 1 || n > kSplitFaces)) {
        uint8_t split = 0;
        for (int k = 0; k < 3; ++k) {
            // Indexing from the x component relies on x, y and z lying one after another as
            // floats, as do the other component loops here.
            const float centre = 0.5f * ((&box.min.x)[k] + (&box.max.x)[k]);
            int sides = 0;
            for (int i = 0; i < n; ++i) {
                const qvDynFace& f = faces.Face(i);
                const float a = (&f.p[0].x)[k], b = (&f.p[1].x)[k], c = (&f.p[2].x)[k];
                if ((a < centre && b < centre && c < centre) || (a > centre && b > centre && c > centre)) ++sides;
            }
            // An axis is worth halving when more than half of the faces lie wholly on one side of
            // the centre, since the rest go to both halves. Of 300 faces, 160 clear of the centre
            // split the axis and 150 do not; a corner exactly on the centre counts as crossing.
            if (sides * 2 > n) split |= uint8_t(1 << k);
        }
        return split;
    }
    if (n < kLeafFaces) return 0;
    uint8_t split = 0;
    // Height is left out of this rule: a cell 150 wide in x, 500 high and 80 deep gives mask 1, so
    // only x is halved.
    if (box.max.x - box.min.x > kWideCell) split |= 0x1;
    if (box.max.z - box.min.z > kWideCell) split |= 0x4;
    return split;
}

qvCollisionOctreeLeaf* BuildLeaf(Builder& b, const qvDynFaceList& faces)
{
    qvCollisionOctreeLeaf* leaf = b.octree.leaves.Alloc();
    if (!leaf) {
        b.failed = true;
        return nullptr;
    }
    // An empty leaf has no stream at all, not even an end word, and the queries pass over it by
    // its length.
    if (faces.count == 0) return leaf;
    std::vector<uint16_t>& s = b.octree.streams;
    // An offset and not a pointer: the shared vector grows with later leaves and may move its
    // storage.
    leaf->streamOffset = uint32_t(s.size());
    StreamWriter w(s);
    for (int i = 0; i < faces.count; ++i) {
        const qvDynFace& f = faces.Face(i);
        w.Face(b.entryOf[f.sourceLump], f.faceIndex);
    }
    w.End();
    leaf->streamLength = uint32_t(s.size()) - leaf->streamOffset;
    return leaf;
}

// Returns a leaf or a node through the same untyped pointer; isLeaf says which, and the caller
// must record it in its leafMask, because the queries cast by that bit.
void* BuildCell(Builder& b, const qvBox& box, const qvDynFaceList& faces, int depth, bool& isLeaf)
{
    // Past the depth limit a cell stays a leaf: cells of a tree with infinite coordinates would
    // otherwise halve for ever.
    const uint8_t split = depth < kMaxDepth ? ChooseSplit(box, faces, depth) : 0;
    // The root is a node even when no axis is worth splitting, since the queries start from a
    // node. Its one child then covers the same box.
    isLeaf = depth > 0 && split == 0;
    if (isLeaf) return BuildLeaf(b, faces);
    qvCollisionOctreeNode* node = b.octree.nodes.Alloc();
    // Sized for the parent's faces, because a child is filled from that list and cannot get more.
    qvDynFaceList* sub = qv_DynFaceList_NewIndirect(faces.count);
    if (!node || !sub) {
        qv_DynFaceList_Free(sub);
        b.failed = true;
        return nullptr;
    }
    node->split = split;
    qv_Progress_Begin(8);
    for (int i = 0; i < 8 && !b.failed; ++i) {
        if (qv_CollisionOctree_ChildValid(split, i)) {
            qvBox childBox;
            qv_CollisionOctree_ChildBox(box, split, i, childBox);
            qv_DynFaceList_FilterByBox(faces, *sub, &childBox, nullptr);
            // The child's faces move to a list of their own: sub is refilled for the next child.
            qvDynFaceList* mine = qv_DynFaceList_NewIndirect(sub->count);
            // Leaving the loop, and not the function, still frees sub and closes the progress
            // level opened above. The node returned is of no use then, which Build sees from
            // failed.
            if (!mine) {
                b.failed = true;
                break;
            }
            for (int k = 0; k < sub->count; ++k) mine->Pointers()[k] = sub->Pointers()[k];
            mine->count = sub->count;
            bool childLeaf = false;
            // The child gets its own list, which is freed as soon as its subtree is done, so only
            // the lists along the current path exist at a time.
            node->child[i] = BuildCell(b, childBox, *mine, depth + 1, childLeaf);
            qv_DynFaceList_Free(mine);
            if (childLeaf) node->leafMask |= uint8_t(1 << i);
        }
        // Steps for child numbers that the split leaves out too, so that the eight announced steps
        // are reached.
        qv_Progress_Step();
    }
    qv_DynFaceList_Free(sub);
    qv_Progress_End();
    return node;
}

// The marks, and each entry's corners copied out of its model's mesh: the queries read the
// corners of hundreds of faces a leaf, and the mesh keeps them behind two indirections.
void GiveMarks(qvCollisionOctree& octree)
{
    // Has to run before the first query: MarkFace indexes marks and the face tests read corners,
    // neither of which is filled by building or reading the tree. The corners are a copy, so later
    // changes to a mesh do not show in the octree.
    for (qvCollisionOctreeEntry& e : octree.entries) {
        // One bit for each face, rounded up to whole words: 33 faces take 2 words.
        e.marks.assign((size_t(e.faceCount) + 31) / 32, 0);
        e.corners.assign(size_t(e.faceCount) * 3, qvV3{});
        for (int f = 0; f < e.faceCount; ++f) qv_DynFace_ModelFaceCorners(e.model, f, &e.corners[size_t(f) * 3]);
    }
    octree.markedHead = 0;
}

// ---- Query state ----------------------------------------------------------------------------------

thread_local int t_busy = 0;
// The member cursors of the running queries: removing the link a cursor holds moves it on.
thread_local std::vector<qvCollisionOctreeLink**> t_cursors;

// What a query on an octree that is already being queried must put back when it ends: the
// outer query's face marks and member stamps.
struct SavedMarks {
    std::vector<std::vector<uint32_t>> marks;
    std::vector<std::pair<uint16_t, bool>> chain;
    uint16_t head = 0;
    uint32_t stamp = 0;
    std::vector<std::pair<qvCollisionOctreeMember*, uint32_t>> stamps;
};

// Copies the marks of all the entries, so a nested query costs more than a plain one. The member
// stamps are not copied here but saved one by one as the nested query changes them.
void Save(qvCollisionOctree& o, SavedMarks& s)
{
    s.head = o.markedHead;
    s.stamp = o.stamp;
    for (const qvCollisionOctreeEntry& e : o.entries) {
        s.marks.push_back(e.marks);
        s.chain.emplace_back(e.nextMarked, e.chained);
    }
}
void SaveStamp(SavedMarks& s, qvCollisionOctreeMember* m) { s.stamps.emplace_back(m, m->stamp); }

void Restore(qvCollisionOctree& o, SavedMarks& s)
{
    // Pairs the saved marks with the entries by position, so the entries must not change while a
    // query runs.
    for (size_t i = 0; i < o.entries.size(); ++i) {
        o.entries[i].marks = std::move(s.marks[i]);
        o.entries[i].nextMarked = s.chain[i].first;
        o.entries[i].chained = s.chain[i].second;
    }
    o.markedHead = s.head;
}

class QueryScope {
public:
    // The nesting is read from busy before the body raises it. Saving must come before ResetMarks,
    // which would wipe the outer query's marks.
    explicit QueryScope(qvCollisionOctree& o) : m_o(o), m_nested(o.busy > 0)
    {
        if (m_nested) Save(o, m_saved);
        ++o.busy;
        ++t_busy;
        qv_CollisionOctree_ResetMarks(&o);
        // 0 is kept for members that no query has met, the value InsertMember gives, so a counter
        // that wraps goes on at 1.
        if (++o.stamp == 0) o.stamp = 1;
        m_stamp = o.stamp;
    }
    ~QueryScope()
    {
        if (m_nested) {
            Restore(m_o, m_saved);
            // Members this query stamped get the outer query's stamp back where they had it.
            for (auto& [m, stamp] : m_saved.stamps) m->stamp = stamp;
            // The outer scope compares members with the stamp it took at its start, so the
            // octree's counter goes back to that value as well.
            m_o.stamp = m_saved.stamp;
        }
        --m_o.busy;
        --t_busy;
    }
    // Before a member's stamp changes: a nested query keeps what it must put back.
    void Stamping(qvCollisionOctreeMember* m)
    {
        // Callers stamp a member only when its stamp differs from this query's, so one member is
        // saved once and the saved value is the outer query's.
        if (m_nested) SaveStamp(m_saved, m);
        m->stamp = m_stamp;
    }
    uint32_t Stamp() const { return m_stamp; }

private:
    qvCollisionOctree& m_o;
    bool m_nested;
    SavedMarks m_saved;
    uint32_t m_stamp = 0;
};

class CursorScope {
public:
    // Publishes the address of a local cursor. RemoveMember searches these, so a callback may
    // unlink members of the leaf being walked. The cursor must outlive this object, and the scopes
    // end in reverse order, as the stack needs.
    explicit CursorScope(qvCollisionOctreeLink** cursor) { t_cursors.push_back(cursor); }
    ~CursorScope() { t_cursors.pop_back(); }
};

// True the first time a query meets the face, false afterwards. Face 37 is bit 5 of word 1.
bool MarkFace(qvCollisionOctree& o, int entryIndex, int face)
{
    qvCollisionOctreeEntry& e = o.entries[size_t(entryIndex)];
    // The first marked face puts its entry on a chain, so that ResetMarks clears only the entries
    // a query touched. The chain holds the index plus one, because 0 ends it.
    if (!e.chained) {
        e.chained = true;
        e.nextMarked = o.markedHead;
        o.markedHead = uint16_t(entryIndex + 1);
    }
    uint32_t& word = e.marks[size_t(face) >> 5];
    const uint32_t bit = 1u << (face & 31);
    if (word & bit) return false;
    word |= bit;
    return true;
}

bool LumpPasses(const Lump* lump, uint32_t mask, uint32_t value)
{
    // Compares the masked groups as a whole: with mask 6 and value 2, groups 3 pass and groups 6
    // do not. Mask 0 with value 0 lets all lumps through.
    return (qv_DynFace_LumpGroups(lump) & mask) == value;
}

// Segment p + t (q - p), t in [0, 1], against the box: the slab test.
bool SegmentCrossesBox(const qvV3& p, const qvV3& q, const qvBox& box)
{
    // Each axis narrows the interval of t for which the segment is between the two planes: going
    // from x = 0 to 10 past a box from 2 to 4 leaves 0.2 to 0.4. An empty interval is a miss, a
    // single point a touch and so a hit.
    float t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
        const float a = (&p.x)[k], d = (&q.x)[k] - a;
        const float lo = (&box.min.x)[k], hi = (&box.max.x)[k];
        if (d == 0) {
            if (a < lo || a > hi) return false;
            continue;
        }
        float ta = (lo - a) / d, tb = (hi - a) / d;
        if (ta > tb) std::swap(ta, tb);
        if (ta > t0) t0 = ta;
        if (tb < t1) t1 = tb;
        if (t0 > t1) return false;
    }
    return true;
}

// One bit for each of the six planes: 1, 2, 4 below the minimum of x, y, z and 8, 16, 32 above the
// maximum. A point on a plane counts as inside.
int OutCode(const qvV3& p, const qvBox& box, int k)
{
    const float v = (&p.x)[k];
    if (v < (&box.min.x)[k]) return 1 << k;
    if (v > (&box.max.x)[k]) return 8 << k;
    return 0;
}

// The matrix carrying an entry's faces into the query box's frame.
void EntryToBox(const qvCollisionOctreeEntry& e, const qvM34* octreeToBox, qvM34& toBox)
{
    // The entry's own matrix comes first and the octree's second, as corners go from the model to
    // the octree and then to the box.
    if (e.hasMatrix && octreeToBox) qv_M34_MulInto(e.matrix, *octreeToBox, toBox);
    else if (e.hasMatrix) toBox = e.matrix;
    else if (octreeToBox) toBox = *octreeToBox;
    else toBox = qv_M34_Identity();
}

// The octree's face-against-box test: corners c (entry frame) carried by toBox; prefilter, when
// given, is the box in the corners' own frame for a first rejection.
bool FaceOverlaps(const qvV3* c, const qvM34& toBox, const qvBox& box, const qvBox* prefilter)
{
    if (prefilter) {
        for (int k = 0; k < 3; ++k) {
            const float lo = (&prefilter->min.x)[k], hi = (&prefilter->max.x)[k];
            const float a = (&c[0].x)[k], b = (&c[1].x)[k], d = (&c[2].x)[k];
            if ((a < lo && b < lo && d < lo) || (a > hi && b > hi && d > hi)) return false;
        }
    }
    qvV3 p[3];
    for (int i = 0; i < 3; ++i) qv_M34_TransformPoint(toBox, c[i], p[i]);
    int code[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) code[i] |= OutCode(p[i], box, k);
        // Two corners may be outside different planes and the triangle still cross the box; only a
        // plane that all three are beyond proves a miss.
        if (code[0] & code[1] & code[2]) return false;
    }
    if (!(code[0] | code[1] | code[2])) return true; // a corner inside (all three here)
    static const int kEdges[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto& edge : kEdges) {
        // An edge with both ends beyond the same plane cannot reach the box. A triangle with some
        // corners inside and some outside is found here through the edge that joins them.
        if (code[edge[0]] & code[edge[1]]) continue;
        if (SegmentCrossesBox(p[edge[0]], p[edge[1]], box)) return true;
    }
    qvV3 n;
    qv_V3_Cross(Sub(p[1], p[0]), Sub(p[2], p[0]), n);
    // What is left is a triangle whose interior may cut the box while its edges pass outside. One
    // without area has no plane to test, and its edges have been tried already.
    if (!(Dot(n, n) > 0)) return false;
    const float d = Dot(n, p[0]);
    qvV3 far, near;
    // Picks the box corners farthest along the normal and farthest against it; the plane meets the
    // box only if it passes between them. For the unit box and the plane y = 0.25 these are
    // (1,1,1) and (0,0,0), with distances 0.75 and -0.25.
    for (int k = 0; k < 3; ++k) {
        const bool up = (&n.x)[k] >= 0;
        (&far.x)[k] = up ? (&box.max.x)[k] : (&box.min.x)[k];
        (&near.x)[k] = up ? (&box.min.x)[k] : (&box.max.x)[k];
    }
    const float sFar = Dot(n, far) - d, sNear = Dot(n, near) - d;
    if ((sFar > 0 && sNear > 0) || (sFar < 0 && sNear < 0)) return false;
    const float denom = sFar - sNear;
    // In that example t is 0.25 and the point (0.25, 0.25, 0.25). No edge enters the box, so the
    // plane's whole cut through it lies either inside or outside the triangle, and this one point
    // decides. Equal distances mean both are 0, so the near corner itself is on the plane.
    const float t = denom != 0 ? -sNear / denom : 0;
    const qvV3 x = Add(near, Mul(Sub(far, near), t));
    // Inside the triangle on the two axes other than the normal's largest, edges inclusive.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The two axes are taken in cyclic order (y z, z x, x y), so the dropped one is 3 - i0 - i1,
    // and the sign of the normal along it gives the winding of the flattened triangle.
    int i0 = 1, i1 = 2;
    if (ay >= ax && ay >= az) i0 = 2, i1 = 0;
    else if (az >= ax && az >= ay) i0 = 0, i1 = 1;
    const float orient = (&n.x)[3 - i0 - i1];
    float signs[3];
    for (int i = 0; i < 3; ++i) {
        const qvV3& a = p[i];
        const qvV3& b = p[(i + 1) % 3];
        signs[i] = ((&b.x)[i0] - (&a.x)[i0]) * ((&x.x)[i1] - (&a.x)[i1]) -
                   ((&b.x)[i1] - (&a.x)[i1]) * ((&x.x)[i0] - (&a.x)[i0]);
    }
    if (orient > 0) return signs[0] >= 0 && signs[1] >= 0 && signs[2] >= 0;
    return signs[0] <= 0 && signs[1] <= 0 && signs[2] <= 0;
}

// ---- Box query ------------------------------------------------------------------------------------

struct BoxQuery {
    qvCollisionOctree& octree;
    QueryScope& scope;
    // The query box in its own frame, used for the final tests of faces and members.
    const qvBox& box;
    const qvM34* octreeToBox;
    const qvM34* boxToOctree;
    // An axis-aligned box in the octree's frame that is meant to enclose the query box. It only
    // chooses cells and rejects faces early, so it may be larger than needed.
    qvBox inOctree;
    qvOctreeFaceCallback faceCallback;
    qvOctreeMemberCallback memberCallback;
    void* user;
    uint32_t lumpMask, lumpValue;
};

// Walks either a leaf's links or, with head null, the list of members that lie in no leaf. A
// result other than 0 from the callback ends the query and is handed up.
int QueryMembers(BoxQuery& q, qvCollisionOctreeLink* head, qvCollisionOctreeMember* outside)
{
    qvCollisionOctreeLink* cursor = head;
    CursorScope keep(&cursor);
    for (;;) {
        qvCollisionOctreeMember* m = nullptr;
        // When the outside list runs out, outside is null as well, so the next pass comes in here,
        // finds the cursor null and ends the walk.
        if (head || !outside) {
            if (!cursor) return QV_OK;
            m = cursor->member;
            // Moved on before the callback runs, so the callback may remove this member; if it
            // removes the next one, RemoveMember advances the cursor through t_cursors.
            cursor = cursor->nextInLeaf;
        } else {
            m = outside;
            outside = outside->outsideNext;
        }
        if (!m || m->stamp == q.scope.Stamp()) {
            if (!m) return QV_OK;
            continue;
        }
        // Stamped before the filter, so a member that is refused is not looked at again in another
        // leaf.
        q.scope.Stamping(m);
        if (!LumpPasses(m->lump, q.lumpMask, q.lumpValue) || !m->box) continue;
        qvM34 toBox = qv_M34_Identity();
        if (q.boxToOctree) {
            qvM34 octreeToBox;
            // The inverse is worked out per member only when the caller gave no matrix for that
            // direction. If it does not exist the member is passed over.
            if (q.octreeToBox) octreeToBox = *q.octreeToBox;
            else if (!qv_M34_Invert(*q.boxToOctree, octreeToBox)) continue;
            if (m->matrix) qv_M34_MulInto(*m->matrix, octreeToBox, toBox);
            else toBox = octreeToBox;
        } else if (m->matrix) {
            toBox = *m->matrix;
        }
        // The cells only say that the member is near; this compares the two boxes with their
        // orientation.
        if (!qv_Intersect_BoxBox(*m->box, q.box, toBox)) continue;
        if (const int r = q.memberCallback(*m, q.user)) return r;
    }
}

int QueryLeaf(BoxQuery& q, qvCollisionOctreeLeaf& leaf)
{
    qvCollisionOctree& o = q.octree;
    if (q.faceCallback && leaf.streamLength) {
        int result = QV_OK;
        // The stream names faces in groups by entry, so the filter and the matrix are worked out
        // when the entry changes and reused for the faces that follow. Returning false goes on to
        // the next face, true ends the stream.
        int skipped = -1, current = -1;
        qvM34 toBox;
        const qvBox* prefilter = nullptr;
        qv_CollisionOctree_ForEachStreamFace(
            o.streams.data() + leaf.streamOffset, leaf.streamLength, [&](int entry, int face) {
                if (entry == skipped) return false;
                qvCollisionOctreeEntry& e = o.entries[size_t(entry)];
                if (entry != current) {
                    if (!e.model || !LumpPasses(e.lump, q.lumpMask, q.lumpValue)) {
                        skipped = entry;
                        return false;
                    }
                    current = entry;
                    EntryToBox(e, q.octreeToBox, toBox);
                    // The quick rejection compares corners with a box in the octree's frame, which
                    // is right only for an entry without a matrix of its own.
                    prefilter = !e.hasMatrix && q.octreeToBox ? &q.inOctree : nullptr;
                }
                // Marked before the geometry is tested, so a face that misses the box is not
                // tested again in the next leaf that names it.
                if (face >= e.faceCount || !MarkFace(o, entry, face)) return false;
                if (!FaceOverlaps(&e.corners[size_t(face) * 3], toBox, q.box, prefilter)) return false;
                result = q.faceCallback(e, face, q.user);
                return result != QV_OK;
            });
        if (result != QV_OK) return result;
    }
    if (q.memberCallback && leaf.members) return QueryMembers(q, leaf.members, nullptr);
    return QV_OK;
}

bool BoxesTouch(const qvBox& a, const qvBox& b)
{
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

int QueryNode(BoxQuery& q, qvCollisionOctreeNode& node, const qvBox& box)
{
    // Cells do not store their boxes: each is halved again from the root's on the way down, by the
    // same function that building used, so the two agree exactly.
    for (int i = 0; i < 8; ++i) {
        if (!node.child[i] || !qv_CollisionOctree_ChildValid(node.split, i)) continue;
        qvBox childBox;
        qv_CollisionOctree_ChildBox(box, node.split, i, childBox);
        if (!BoxesTouch(childBox, q.inOctree)) continue;
        const int r = (node.leafMask >> i & 1) ? QueryLeaf(q, *static_cast<qvCollisionOctreeLeaf*>(node.child[i]))
                                               : QueryNode(q, *static_cast<qvCollisionOctreeNode*>(node.child[i]), childBox);
        if (r) return r;
    }
    return QV_OK;
}

// ---- Ray query -------------------------------------------------------------------------------------

bool RayBox(const qvBox& box, const qvV3& o, const qvV3& d, float limit, float& tEnter)
{
    // The slab test on t from 0 to limit. tEnter is 0 when the origin is already inside the box,
    // and a cell that begins beyond the best hit is refused.
    float t0 = 0, t1 = limit;
    for (int k = 0; k < 3; ++k) {
        const float a = (&o.x)[k], v = (&d.x)[k];
        const float lo = (&box.min.x)[k], hi = (&box.max.x)[k];
        // An almost zero component is treated as parallel to the planes, which keeps the division
        // below from giving huge or undefined values.
        if (std::fabs(v) <= 1.1920929e-7f) {
            if (a < lo || a > hi) return false;
            continue;
        }
        float ta = (lo - a) / v, tb = (hi - a) / v;
        if (ta > tb) std::swap(ta, tb);
        if (ta > t0) t0 = ta;
        if (tb < t1) t1 = tb;
        if (t0 > t1) return false;
    }
    tEnter = t0;
    return true;
}

// The ray against one triangle in its model's frame: t in (0, limit], u and v barycentric.
bool RayTriangle(const qvV3 c[3], const qvV3& o, const qvV3& d, bool twoSided, float limit, float& t, float& u,
                 float& v)
{
    // The Möller-Trumbore test: solves for the distance and the two barycentric weights with cross
    // products and one division. t, u and v may have been written even when the result is false.
    const qvV3 e1 = Sub(c[1], c[0]), e2 = Sub(c[2], c[0]);
    qvV3 pv, qv, n;
    qv_V3_Cross(d, e2, pv);
    const float det = Dot(e1, pv);
    qv_V3_Cross(e1, e2, n);
    if (!(Dot(n, n) > 0)) return false;
    // The front is the side whose normal points against the ray.
    const bool front = Dot(n, d) < 0;
    if (!front && !twoSided) return false;
    // det is the normal's dot product with the direction, negated, so dividing by both lengths
    // gives a cosine. Scaling the limit by the lengths makes it the same for small and large
    // triangles; a ray lying almost in the plane is refused before the division.
    if (std::fabs(det) <= 1e-12f * std::sqrt(Dot(n, n)) * std::sqrt(Dot(d, d))) return false;
    const float inv = 1.0f / det;
    const qvV3 w = Sub(o, c[0]);
    u = Dot(w, pv) * inv;
    if (u < 0 || u > 1) return false;
    qv_V3_Cross(w, e1, qv);
    v = Dot(d, qv) * inv;
    if (v < 0 || u + v > 1) return false;
    t = Dot(e2, qv) * inv;
    // A hit at the origin itself does not count, one exactly at the limit does.
    return t > 0 && t <= limit;
}

bool FrontFacing(const qvV3 c[3], const qvV3& d)
{
    qvV3 n;
    qv_V3_Cross(Sub(c[1], c[0]), Sub(c[2], c[0]), n);
    return Dot(n, d) < 0;
}

bool MaterialSidedness(const qvCollisionRayFilter* filter, const QV::Material* material, bool& twoSided)
{
    // A face without a material has no groups and is one-sided, unless the filter sets the
    // sidedness, which goes before the material's.
    const uint32_t groups = material ? material->surfaceFlags : 0;
    if (filter && (filter->flags & QV_RAY_FILTER_MATERIALS) && (groups & filter->materialMask) != filter->materialValue)
        return false;
    if (filter && (filter->flags & QV_RAY_FILTER_SIDEDNESS)) twoSided = (filter->flags & QV_RAY_FILTER_DOUBLE_SIDED) != 0;
    else twoSided = material && (material->drawFlags & QV_MATERIAL_DOUBLE_SIDED);
    return true;
}

bool FilterLump(const qvCollisionRayFilter* filter, const Lump* lump)
{
    return !filter || !(filter->flags & QV_RAY_FILTER_LUMPS) || LumpPasses(lump, filter->lumpMask, filter->lumpValue);
}

// The scope of the running ray query, for RayMembers, which gets only the ray state. It must be
// set before a walk that tests members; QueryRay sets it and puts the outer query's back.
thread_local QueryScope* t_rayScope = nullptr;

bool RayMembers(qvCollisionRayState& s, qvCollisionOctreeLink* head, qvCollisionOctreeMember* outside)
{
    const qvCollisionRayFilter* filter = s.filter;
    qvCollisionOctreeLink* cursor = head;
    CursorScope keep(&cursor);
    for (;;) {
        qvCollisionOctreeMember* m = nullptr;
        if (head || !outside) {
            if (!cursor) return false;
            m = cursor->member;
            cursor = cursor->nextInLeaf;
        } else {
            m = outside;
            outside = outside->outsideNext;
        }
        if (!m) return false;
        if (m->stamp == t_rayScope->Stamp() || !FilterLump(filter, m->lump)) continue;
        t_rayScope->Stamping(m);
        qvM34 toMember = qv_M34_Identity();
        // A member whose matrix has no inverse cannot be reached by the ray and is passed over.
        if (m->matrix && !qv_M34_Invert(*m->matrix, toMember)) continue;
        qvV3 o, d;
        qv_M34_TransformPoint(toMember, s.ray->origin, o);
        // The direction is carried over without translation and not normalised, so a value of t
        // means the same point in both frames and can be compared with s.limit.
        qv_V3_MulRowM33(toMember, s.ray->direction, d);
        // Members in the filter's chosen groups are hit by their box alone, with face -1 and
        // weights 0; for the others the ray goes on into the lump's own faces.
        if (filter && (filter->flags & QV_RAY_FILTER_MEMBER_BOXES) &&
            (qv_DynFace_LumpGroups(m->lump) & filter->formMask) == filter->formValue) {
            float t = 0;
            if (!m->box || !RayBox(*m->box, o, d, s.limit, t) || !(t < s.limit)) continue;
            // Each hit lowers the limit, so later tests accept only what is nearer and the last
            // one recorded is the nearest.
            s.limit = t;
            s.hit = 1;
            s.hitLump = m->lump;
            s.hitFace = -1;
            s.result[0] = s.result[1] = 0;
        } else {
            qvLumpRay ray{o, d, true};
            qvLumpRayFilter lumpFilter;
            qvLumpRayHit hit;
            if (!qv_Lump_IntersectRay(m->lump, ray, &lumpFilter, hit) || !(hit.distance < s.limit)) continue;
            s.limit = hit.distance;
            s.hit = 1;
            s.hitLump = hit.lump;
            s.hitFace = hit.triangle;
            s.result[0] = hit.u;
            s.result[1] = hit.v;
        }
        if (s.firstHit) return true;
    }
}

bool RayLeaf(qvCollisionRayState& s, qvCollisionOctreeLeaf& leaf)
{
    qvCollisionOctree& o = *s.octree;
    bool stop = false;
    if (s.testFaces && leaf.streamLength) {
        int skipped = -1, current = -1;
        qvV3 origin = s.ray->origin, dir = s.ray->direction;
        qv_CollisionOctree_ForEachStreamFace(
            o.streams.data() + leaf.streamOffset, leaf.streamLength, [&](int entry, int face) {
                if (entry == skipped) return false;
                qvCollisionOctreeEntry& e = o.entries[size_t(entry)];
                if (entry != current) {
                    if (!e.model || !FilterLump(s.filter, e.lump)) {
                        skipped = entry;
                        return false;
                    }
                    current = entry;
                    origin = s.ray->origin;
                    dir = s.ray->direction;
                    // The ray goes into the model's frame instead of the corners into the
                    // octree's: one transformation for an entry and not three for a face. t stays
                    // comparable, as the direction keeps its scaled length.
                    if (e.hasMatrix) {
                        qv_M34_TransformPoint(e.inverse, s.ray->origin, origin);
                        qv_V3_MulRowM33(e.inverse, s.ray->direction, dir);
                    }
                }
                if (face >= e.faceCount || !MarkFace(o, entry, face)) return false;
                // The geometry first, both sides: most faces miss, and only a hit asks the
                // material for its filter and sidedness.
                const qvV3* c = &e.corners[size_t(face) * 3];
                float t = 0, u = 0, v = 0;
                if (!RayTriangle(c, origin, dir, true, s.limit, t, u, v)) return false;
                bool twoSided = false;
                if (!MaterialSidedness(s.filter, qv_DynFace_ModelFaceMaterial(e.model, face), twoSided)) return false;
                // The geometry test accepted both sides, so a one-sided face hit from behind is
                // dropped here, before it can shorten the limit and hide a face further on.
                if (!twoSided && !FrontFacing(c, dir)) return false;
                s.limit = t;
                s.hit = 1;
                s.hitLump = e.lump;
                s.hitFace = face;
                s.result[0] = u;
                s.result[1] = v;
                // With firstHit the first accepted face ends the whole walk, whether or not it is
                // the nearest.
                stop = s.firstHit != 0;
                return stop;
            });
        if (stop) return true;
    }
    if (s.testMembers && leaf.members) return RayMembers(s, leaf.members, nullptr);
    return false;
}

// ---- Members -----------------------------------------------------------------------------------------

void Link(qvCollisionOctreeMember* m, qvCollisionOctreeLeaf* leaf, qvCollisionOctreeLink* link)
{
    // Puts the link at the front of two lists, the leaf's and the member's. prevInLeaf holds the
    // address of the pointer that leads to this link, so removal is the same for the first link as
    // for one further on.
    link->member = m;
    link->leaf = leaf;
    link->nextInLeaf = leaf->members;
    if (leaf->members) leaf->members->prevInLeaf = &link->nextInLeaf;
    link->prevInLeaf = &leaf->members;
    leaf->members = link;
    link->nextOfMember = m->leaves;
    m->leaves = link;
}

// Goes down into each child the member's enclosing box touches and links it to the leaves its
// oriented box really overlaps. One member can thus be in many leaves; the stamp keeps a query
// from testing it twice.
bool InsertInto(qvCollisionOctreeMember* m, qvCollisionOctreeNode& node, const qvBox& box, const qvBox& memberBox,
                const qvM34& memberToOctree)
{
    bool placed = false;
    for (int i = 0; i < 8; ++i) {
        if (!node.child[i] || !qv_CollisionOctree_ChildValid(node.split, i)) continue;
        qvBox childBox;
        qv_CollisionOctree_ChildBox(box, node.split, i, childBox);
        if (!BoxesTouch(childBox, memberBox)) continue;
        if (node.leafMask >> i & 1) {
            if (!qv_Intersect_BoxBox(*m->box, childBox, memberToOctree)) continue;
            qvCollisionOctreeLink* link = m->octree->links.Alloc();
            if (!link) continue; // out of links: the member is found through fewer leaves
            Link(m, static_cast<qvCollisionOctreeLeaf*>(node.child[i]), link);
            placed = true;
        } else {
            // The operator does not short-circuit, so the call is made even when the member has a
            // place already.
            placed |= InsertInto(m, *static_cast<qvCollisionOctreeNode*>(node.child[i]), childBox, memberBox,
                                 memberToOctree);
        }
    }
    return placed;
}

// ---- Stored form -------------------------------------------------------------------------------------

struct Reader {
    qvSceneStream& s;
    const uint8_t* start;
    std::string* why;
    bool failed = false;

    size_t Offset() const { return size_t(s.cursor - start); }
    // Keeps the first reason only, since later failures mostly follow from it, and returns false
    // so that it can stand in a condition.
    bool Fail(const char* reason)
    {
        if (!failed && why) *why = std::string(reason) + " at offset " + std::to_string(Offset());
        failed = true;
        return false;
    }
    bool Need(size_t n) { return s.Left() >= n || Fail("section ends early"); }
    // After a failed read the value is 0, not garbage; callers still have to look at failed before
    // they trust a count or a flag.
    uint8_t U8()
    {
        uint8_t b = 0;
        if (Need(1)) s.ReadBytes(&b, 1);
        return b;
    }
    uint32_t U32() { return Need(4) ? s.ReadU32() : 0; }
    float F32() { return Need(4) ? s.ReadFloat() : 0; }
    bool Skip(size_t n) { return Need(n) && s.Skip(n); }
    void Matrix(qvM34& m)
    {
        // Reads twelve floats straight through the matrix, in the order WriteMatrix stores them.
        float* f = &m.X.x;
        for (int i = 0; i < 12; ++i) f[i] = F32();
    }
};

// A stored placement the queries can use: finite, within reach of the scene, and invertible.
bool MatrixUsable(const qvM34& m)
{
    const float* f = &m.X.x;
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(f[i]) || std::fabs(f[i]) > 1e7f) return false;
    const float det = m.X.x * (m.Y.y * m.Z.z - m.Y.z * m.Z.y) - m.X.y * (m.Y.x * m.Z.z - m.Y.z * m.Z.x) +
                      m.X.z * (m.Y.x * m.Z.y - m.Y.y * m.Z.x);
    // The determinant shrinks with the cube of a uniform scale: 0.001 gives 1e-9 and passes,
    // 0.00001 gives 1e-15 and is refused.
    return std::isfinite(det) && std::fabs(det) > 1e-12f;
}

// Every group's entry and every face a leaf's stream names must exist, and the stream must
// start with a group.
bool StreamValid(const qvCollisionOctree& o, uint32_t offset, uint32_t length)
{
    const uint16_t* w = o.streams.data() + offset;
    uint32_t i = 0;
    while (i < length) {
        const uint16_t entry = w[i++];
        if (entry >= o.entries.size()) return false;
        // An entry whose lump has no model offers no faces, so a stream that names one of its
        // faces is refused.
        const int count = o.entries[entry].model ? o.entries[entry].faceCount : 0;
        int last = -1;
        while (i < length) {
            const uint16_t word = w[i++];
            // The end word must be the last of the stated length and follow at least one face. The
            // decoder can then rely on both.
            if (word == QV_OCTREE_END) return i == length && last >= 0;
            if (word == QV_OCTREE_GROUP) break;
            // Words below QV_OCTREE_MAX_FACES are face numbers and the rest are runs, which need a
            // face to start from. Only a run's last face needs checking: face 5 and RUN+2 end at 7
            // and need a count of at least 8.
            if (word < QV_OCTREE_MAX_FACES) last = word;
            else if (last < 0) return false;
            else last += word == QV_OCTREE_RUN253 ? 253 : word - QV_OCTREE_RUN;
            if (last >= count) return false;
        }
        if (last < 0) return false;
    }
    return false; // no end word
}

qvCollisionOctreeLeaf* ReadLeaf(Reader& r, qvCollisionOctree& o, int version, uint32_t& wordCursor)
{
    if (version == 0 && !r.Skip(24)) return nullptr;
    const uint32_t words = r.U32();
    if (r.failed) return nullptr;
    qvCollisionOctreeLeaf* leaf = o.leaves.Alloc();
    if (!leaf) {
        r.Fail("too many leaves");
        return nullptr;
    }
    if (version >= 4) {
        // Compared by subtraction: wordCursor does not pass the size, while adding a damaged count
        // to it could wrap round.
        if (words > o.streams.size() - wordCursor) {
            r.Fail("leaf stream past the stream block");
            return nullptr;
        }
        // The offset is not stored but summed up from the lengths read so far: lengths 10, 0, 6
        // give the offsets 0, 10, 10.
        leaf->streamOffset = wordCursor;
        leaf->streamLength = words;
        wordCursor += words;
        if (words && !StreamValid(o, leaf->streamOffset, words)) {
            r.Fail("leaf stream names a face that is not there");
            return nullptr;
        }
    } else if (version < 2) {
        if (words > r.s.Left() / 4) {
            r.Fail("leaf size past the section");
            return nullptr;
        }
        // The oldest two forms keep a leaf's data in place, four bytes an item. Forms 2 and 3 have
        // it in a block that Read has skipped already.
        r.Skip(size_t(words) * 4);
    }
    return leaf;
}

qvCollisionOctreeNode* ReadNode(Reader& r, qvCollisionOctree& o, int version, int depth, uint32_t& wordCursor)
{
    // Bounds the recursion for a damaged section; building itself stops splitting at depth 48.
    if (depth > 64) {
        r.Fail("nodes nested too deep");
        return nullptr;
    }
    if (version == 0 && !r.Skip(24)) return nullptr;
    const uint8_t present = r.U8();
    uint8_t leafMask = r.U8();
    // Version 0 stores no split mask, and its nodes are halved along all three axes.
    const uint8_t split = version > 0 ? r.U8() : 0x7;
    if (r.failed) return nullptr;
    if (split > 7) {
        r.Fail("bad split mask");
        return nullptr;
    }
    qvCollisionOctreeNode* node = o.nodes.Alloc();
    if (!node) {
        r.Fail("too many nodes");
        return nullptr;
    }
    node->split = split;
    for (int i = 0; i < 8 && !r.failed; ++i) {
        const bool valid = qv_CollisionOctree_ChildValid(split, i);
        if (present >> i & 1) {
            if (!valid) {
                r.Fail("child outside the split");
                return nullptr;
            }
            if (leafMask >> i & 1) node->child[i] = ReadLeaf(r, o, version, wordCursor);
            else node->child[i] = ReadNode(r, o, version, depth + 1, wordCursor);
        } else if (valid) {
            // A child that the split allows but the section leaves out becomes an empty leaf, so
            // that a member lying there finds a leaf to be linked to.
            node->child[i] = o.leaves.Alloc();
            if (!node->child[i]) r.Fail("too many leaves");
            leafMask |= uint8_t(1 << i);
        } else {
            // Clears leaf bits for children that the split does not have, so the mask speaks only
            // of cells that exist.
            leafMask &= uint8_t(~(1 << i));
        }
    }
    node->leafMask = leafMask;
    return r.failed ? nullptr : node;
}

// Writes seven bits a byte, highest group first, with the top bit set on all but the last byte:
// 300 is 2 * 128 + 44 and becomes 0x82, 0x2C. Zero still takes one byte, and 32 bits need at most
// five.
void WriteIndex(qvSceneWriter& w, uint32_t v)
{
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    for (int i = n - 1; i >= 0; --i) {
        const uint8_t b = uint8_t(groups[i] | (i ? 0x80 : 0));
        w.WriteBytes(&b, 1);
    }
}

void WriteU8(qvSceneWriter& w, uint8_t b) { w.WriteBytes(&b, 1); }

void WriteMatrix(qvSceneWriter& w, const qvM34& m)
{
    const float* f = &m.X.x;
    for (int i = 0; i < 12; ++i) w.WriteFloat(f[i]);
}

void WriteCell(qvSceneWriter& w, const void* cell, bool leaf)
{
    if (leaf) {
        // A leaf stores only its length; its words are in the block written earlier.
        w.WriteU32(static_cast<const qvCollisionOctreeLeaf*>(cell)->streamLength);
        return;
    }
    const auto* node = static_cast<const qvCollisionOctreeNode*>(cell);
    uint8_t present = 0;
    for (int i = 0; i < 8; ++i)
        if (node->child[i]) present |= uint8_t(1 << i);
    // The three masks go out in the order in which ReadNode takes them, before the children.
    WriteU8(w, present);
    WriteU8(w, node->leafMask);
    WriteU8(w, node->split);
    for (int i = 0; i < 8; ++i)
        if (node->child[i]) WriteCell(w, node->child[i], node->leafMask >> i & 1);
}

// The leaf streams in the order the stored form walks the leaves.
void GatherStreams(const qvCollisionOctree& o, const void* cell, bool leaf, std::vector<uint16_t>& out)
{
    // Must visit the children in the order WriteCell does, because the reader finds each leaf's
    // words by adding up the lengths before it.
    if (leaf) {
        const auto* l = static_cast<const qvCollisionOctreeLeaf*>(cell);
        out.insert(out.end(), o.streams.begin() + l->streamOffset,
                   o.streams.begin() + l->streamOffset + l->streamLength);
        return;
    }
    const auto* node = static_cast<const qvCollisionOctreeNode*>(cell);
    for (int i = 0; i < 8; ++i)
        if (node->child[i]) GatherStreams(o, node->child[i], node->leafMask >> i & 1, out);
}

bool IndexPath(const Lump* root, const Lump* lump, std::vector<uint32_t>& path)
{
    // Climbs from the lump and notes its place among its siblings at each level, then reverses the
    // list: the third child of the root's first child gives 0, 2. The root itself gives an empty
    // path, and a lump outside the tree gives false.
    path.clear();
    for (const Lump* l = lump; l != root; l = l->parent) {
        if (!l || !l->parent) return false;
        uint32_t index = 0;
        for (const Lump* c = l->parent->child; c && c != l; c = c->next) ++index;
        path.push_back(index);
    }
    std::reverse(path.begin(), path.end());
    return true;
}

// Releases whatever a lump's collision slot holds.
void (*g_otherReleaseTree)(void*) = nullptr;
// The hooks that were installed before ours. They get the slots whose tag is not known here.
int (*g_otherRayTest)(void*, const qvLumpRay&, const qvLumpRayFilter*, bool, float&, Lump*&, int&, float&,
                      float&) = nullptr;

void ReleaseSlot(void* tree)
{
    // What a slot holds is told by its first word, so each kind of record kept there must begin
    // with its tag.
    const uint32_t tag = *static_cast<const uint32_t*>(tree);
    if (tag == QV_OCTREE_TAG) qv_CollisionOctree_Destroy(static_cast<qvCollisionOctree*>(tree));
    else if (tag == QV_OCTREE_MEMBER_TAG) {
        auto* m = static_cast<qvCollisionOctreeMember*>(tree);
        // The record is only unlinked and loses its lump; its memory belongs to the octree's pool
        // and goes with the octree, which then has no pointer to a lump that may be gone.
        qv_CollisionOctree_RemoveMember(m);
        m->lump = nullptr;
    } else if (g_otherReleaseTree) g_otherReleaseTree(tree);
}

int RayTestSlot(void* tree, const qvLumpRay& ray, const qvLumpRayFilter* filter, bool closest, float& distance,
                Lump*& hitLump, int& triangle, float& u, float& v)
{
    if (*static_cast<const uint32_t*>(tree) != QV_OCTREE_TAG)
        return g_otherRayTest ? g_otherRayTest(tree, ray, filter, closest, distance, hitLump, triangle, u, v) : 0;
    qvCollisionRayFilter f;
    if (filter) {
        // These flags have the same bits in both kinds of filter and are copied as they are. The
        // object filter has another bit and is translated below.
        f.flags = filter->flags & (QV_RAY_FILTER_MATERIALS | QV_RAY_FILTER_SIDEDNESS | QV_RAY_FILTER_DOUBLE_SIDED);
        if (filter->flags & 0x1) f.flags |= QV_RAY_FILTER_LUMPS;
        f.materialMask = filter->materialMask;
        f.materialValue = filter->materialValue;
        f.lumpMask = filter->objectMask;
        f.lumpValue = filter->objectValue;
    }
    if (!closest) f.flags |= QV_RAY_FILTER_FIRST_HIT;
    const qvCollisionRay r{ray.origin, ray.direction, ray.unbounded};
    float result[2] = {};
    // The caller's distance is the starting limit, so a hit beyond what it has found already is
    // ignored, and the outputs are set only for a nearer one.
    float d = distance;
    if (!qv_CollisionOctree_QueryRay(static_cast<qvCollisionOctree*>(tree), r, &f, true, true, &d, &hitLump, &triangle,
                                     result))
        return 0;
    distance = d;
    u = result[0];
    v = result[1];
    return 1;
}

} // namespace

// ---- Public: structure ---------------------------------------------------------------------------------

void qv_CollisionOctree_ChildBox(const qvBox& box, uint8_t split, int i, qvBox& out)
{
    // Bit k of the child number picks the upper half along axis k, and an unsplit axis keeps its
    // full length. For a box from 0 to 8, split 5 and child 4, the result is x 0 to 4, y 0 to 8, z
    // 4 to 8.
    out = box;
    for (int k = 0; k < 3; ++k) {
        if (!(split >> k & 1)) continue;
        const float centre = 0.5f * ((&box.min.x)[k] + (&box.max.x)[k]);
        if (i >> k & 1) (&out.min.x)[k] = centre;
        else (&out.max.x)[k] = centre;
    }
}

void qv_CollisionOctree_EncodeStream(const std::vector<std::pair<int, int>>& faces, std::vector<uint16_t>& out)
{
    out.clear();
    // No faces give no words, the same form BuildLeaf uses for an empty leaf.
    if (faces.empty()) return;
    StreamWriter w(out);
    for (const auto& [entry, face] : faces) w.Face(entry, face);
    w.End();
}

qvCollisionOctree* qv_CollisionOctree_Build(Lump* lump)
{
    if (!lump) return nullptr;
    auto octree = std::make_unique<qvCollisionOctree>();
    octree->lump = lump;
    int count = 0;
    qv_Lump_CollectModels(lump, &count);
    if (count == 0) return nullptr;
    // Depth first through the visible part of the tree, the world matrices relative to lump.
    Builder b{*octree, {}};
    int sum = 0;
    for (Lump* l = lump; l;) {
        // A hidden lump is left out with all that is below it: the loop climbs until it finds a
        // next sibling and stops at the top lump. A hidden top lump leaves no entries, and the
        // result is null.
        if (l->flags & LUMP_HIDDEN) {
            Lump* next = nullptr;
            for (Lump* a = l; a && a != lump && !next; a = a->parent) next = a->next;
            l = l == lump ? nullptr : next;
            continue;
        }
        if (Model* model = ModelOf(l)) {
            const int faces = qv_DynFace_ModelFaceCount(model);
            // Face numbers share the 16-bit words with the run, group and end codes, so a model
            // may have only as many faces as there are words below the codes.
            if (faces > QV_OCTREE_MAX_FACES) {
                qv_Fail(QV_ERR_INVALID_PARAM);
                return nullptr;
            }
            qvCollisionOctreeEntry e;
            e.lump = l;
            e.model = model;
            e.faceCount = uint16_t(faces);
            qvM34 m = qv_M34_Identity();
            if (l != lump) qv_Lump_GetRelativeMatrix(lump, l, m);
            // An identity is not stored, so that queries can skip the multiplication and use the
            // early rejection for such entries.
            if (!qv_M34_IsIdentity(m)) {
                e.hasMatrix = true;
                e.matrix = m;
                if (!qv_M34_Invert(m, e.inverse)) qv_M34_SetIdentity(e.inverse);
            }
            b.entryOf[l] = int(octree->entries.size());
            octree->entries.push_back(std::move(e));
            sum += faces;
        }
        l = qv_Lump_NextInTree(l, lump);
    }
    // The mark chain keeps an entry's index plus one in 16 bits, which bounds the number of
    // entries.
    if (octree->entries.empty() || octree->entries.size() > 0xFFFE) return nullptr;
    qvBox bounds;
    if (qv_Lump_GetVisibleBounds(lump, bounds) != 0) return nullptr;
    octree->box = qvBox{Sub(bounds.min, {kBoxWidening, kBoxWidening, kBoxWidening}),
                        Add(bounds.max, {kBoxWidening, kBoxWidening, kBoxWidening})};
    // Room for all the faces of the gathered models and some to spare; should the list fill up all
    // the same, the build is given up and no faces are silently lost.
    qvDynFaceList* all = qv_DynFaceList_New(sum + 100);
    if (!all) return nullptr;
    qvDynFaceQuery query;
    qv_DynFace_SetQueryBox(query, &octree->box, nullptr);
    // The faces are collected in the octree's frame: each entry's own matrix carries them.
    for (qvCollisionOctreeEntry& e : octree->entries) {
        if (qv_DynFace_CollectFromModel(e.lump, query, e.hasMatrix ? &e.matrix : nullptr,
                                        e.hasMatrix ? &e.matrix : nullptr, 0, 0, *all,
                                        qv_DynFace_LumpMaterial(e.lump)) == QV_ERR_FACE_LIST_FULL) {
            qv_DynFaceList_Free(all);
            return nullptr;
        }
    }
    bool rootLeaf = false;
    // The cast holds because a cell of depth 0 is made as a node, so rootLeaf stays false and
    // needs no look.
    octree->root = static_cast<qvCollisionOctreeNode*>(BuildCell(b, octree->box, *all, 0, rootLeaf));
    qv_DynFaceList_Free(all);
    if (b.failed || !octree->root) {
        qv_Fail(QV_ERR_NO_MEMORY);
        return nullptr;
    }
    GiveMarks(*octree);
    octree->stamp = 0;
    return octree.release();
}

void qv_CollisionOctree_Destroy(qvCollisionOctree* octree)
{
    if (!octree) return;
    // The member records die with the octree: their lumps forget them.
    for (qvCollisionOctreeMember* m : octree->allMembers)
        if (m->lump && m->lump->collisionTree == m) m->lump->collisionTree = nullptr;
    // Clears the lump's slot and flag before the memory goes, but only if the slot still names
    // this octree and has not been given to another.
    if (octree->attached && octree->lump && octree->lump->collisionTree == octree) {
        octree->lump->collisionTree = nullptr;
        octree->lump->flags &= ~LUMP_HAS_COLLISION;
    }
    delete octree;
}

uint32_t qv_CollisionOctree_Checksum(qvCollisionOctree* octree, int version)
{
    if (!octree) return 0;
    uint32_t sum = 0;
    // Joined by exclusive or, so the order of the entries does not matter. An entry without a
    // model flips all the bits and so still counts.
    for (const qvCollisionOctreeEntry& e : octree->entries) {
        if (!e.model) {
            sum ^= 0xFFFFFFFFu;
            continue;
        }
        // 0 for the whole octree means that it cannot be compared; Read then accepts whatever sum
        // was stored.
        if (e.model->flags & kModelNoChecksum) return 0;
        sum ^= qv_Model_Checksum(e.model, version >= 5, version >= 5);
    }
    return sum;
}

void qv_CollisionOctree_Attach(Lump* lump, qvCollisionOctree* octree)
{
    if (!lump) return;
    // An attached octree goes with its lump: the release hook must be in.
    if (qv_Lump_DynamicsHooks().releaseTree != ReleaseSlot) qv_CollisionOctree_InstallLumpHooks();
    // The flag says that the slot holds an octree; without it the slot may hold a member record.
    // Passing null therefore destroys the octree attached before. This comes before the slot is
    // set, since Destroy clears the slot and the flag.
    if ((lump->flags & LUMP_HAS_COLLISION) && lump->collisionTree && lump->collisionTree != octree)
        qv_CollisionOctree_Destroy(static_cast<qvCollisionOctree*>(lump->collisionTree));
    lump->collisionTree = octree;
    if (octree) {
        octree->lump = lump;
        octree->attached = true;
        lump->flags |= LUMP_HAS_COLLISION;
    } else {
        lump->flags &= ~LUMP_HAS_COLLISION;
    }
}

void qv_CollisionOctree_InstallLumpHooks()
{
    qvLumpDynamicsHooks hooks = qv_Lump_DynamicsHooks();
    // A second call finds our own function in place and must not save it as the other one, or the
    // function would call itself without end for an unknown tag.
    if (hooks.releaseTree != ReleaseSlot) g_otherReleaseTree = hooks.releaseTree;
    if (hooks.rayTest != RayTestSlot) g_otherRayTest = hooks.rayTest;
    hooks.releaseTree = ReleaseSlot;
    hooks.rayTest = RayTestSlot;
    qv_Lump_SetDynamicsHooks(hooks);
}

qvCollisionOctree* qv_CollisionOctree_BuildForModel(Model* model)
{
    if (!model) return nullptr;
    // A lump of our own holds the model while its faces are gathered; the faces come from the
    // model itself, not from an octree it already carries.
    Lump* holder = qv_Lump_New("model octree");
    if (!holder) return nullptr;
    void* carried = model->collisionTree;
    // The model's slot is emptied while it sits on the holder and put back below, so neither the
    // build nor the holder's end touches the octree it carries.
    model->collisionTree = nullptr;
    qv_Lump_SetObject(holder, model);
    qvCollisionOctree* octree = qv_CollisionOctree_Build(holder);
    qv_Lump_SetObject(holder, nullptr);
    qv_Lump_Destroy(holder);
    model->collisionTree = carried;
    if (octree) {
        octree->lump = nullptr;
        // The entries point at the holder, which no longer exists, so they must forget it.
        for (qvCollisionOctreeEntry& e : octree->entries) e.lump = nullptr;
    }
    return octree;
}

void qv_CollisionOctree_AttachToModel(Model* model, qvCollisionOctree* octree)
{
    if (!model) return;
    if (qv_Lump_DynamicsHooks().releaseTree != ReleaseSlot) qv_CollisionOctree_InstallLumpHooks();
    // The slot may hold an octree or another kind of tree, so the old content is released by its
    // tag.
    if (model->collisionTree && model->collisionTree != octree) ReleaseSlot(model->collisionTree);
    model->collisionTree = octree;
    if (octree) {
        octree->lump = nullptr;
        // Not attached to a lump: Destroy then looks for no lump's slot or flag to clear.
        octree->attached = false;
    }
}

qvCollisionOctree* qv_CollisionOctree_OfModel(const Model* model)
{
    auto* octree = model ? static_cast<qvCollisionOctree*>(model->collisionTree) : nullptr;
    return octree && octree->tag == QV_OCTREE_TAG ? octree : nullptr;
}

// ---- Public: stored form ------------------------------------------------------------------------------

int qv_CollisionOctree_Write(const qvCollisionOctree& o, int version, bool withVersion, qvSceneWriter& w)
{
    // Both versions have the same layout here; the number only changes how the models' checksum is
    // taken.
    if (version != 4 && version != 5) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (withVersion) w.WriteU32(uint32_t(version));
    w.WriteU32(uint32_t(o.entries.size()));
    std::vector<uint32_t> path;
    for (const qvCollisionOctreeEntry& e : o.entries) {
        // Lumps are stored as child positions from the octree's lump, so the tree must have the
        // same shape when it is read. A lump that has left the tree fails the write, with the
        // earlier entries already in the writer.
        if (!IndexPath(o.lump, e.lump, path)) return qv_Fail(QV_ERR_INVALID_PARAM);
        WriteIndex(w, uint32_t(path.size()));
        for (uint32_t i : path) WriteIndex(w, i);
        WriteU8(w, e.hasMatrix ? 1 : 0);
        if (e.hasMatrix) WriteMatrix(w, e.matrix);
    }
    w.WriteFloat(o.box.min.x), w.WriteFloat(o.box.min.y), w.WriteFloat(o.box.min.z);
    w.WriteFloat(o.box.max.x), w.WriteFloat(o.box.max.y), w.WriteFloat(o.box.max.z);
    // The words go out as one block before the nodes, so the reader can check each leaf's share
    // against them as soon as it meets the leaf.
    std::vector<uint16_t> streams;
    if (o.root) GatherStreams(o, o.root, false, streams);
    w.WriteU32(uint32_t(streams.size()));
    for (uint16_t s : streams) {
        // Low byte first, whatever the machine's own order, as the reader puts them together.
        const uint8_t b[2] = {uint8_t(s), uint8_t(s >> 8)};
        w.WriteBytes(b, 2);
    }
    if (o.root) WriteCell(w, o.root, false);
    w.WriteU32(qv_CollisionOctree_Checksum(const_cast<qvCollisionOctree*>(&o), version));
    return QV_OK;
}

qvCollisionOctree* qv_CollisionOctree_Read(qvSceneStream& stream, int version, Lump* lump, std::string* why)
{
    Reader r{stream, stream.cursor, why};
    if (!lump) {
        r.Fail("no lump for the octree");
        return nullptr;
    }
    // With -1 the version is the section's first word, as Write puts it with withVersion.
    if (version == -1) version = int(r.U32());
    if (r.failed) return nullptr;
    if (version < 0 || version > 5) {
        r.Fail("unknown octree version");
        return nullptr;
    }
    auto o = std::make_unique<qvCollisionOctree>();
    o->lump = lump;
    const uint32_t entryCount = r.U32();
    // An entry takes at least two bytes (its path's depth and its flag).
    if (r.failed || entryCount > 0xFFFE || entryCount > r.s.Left() / 2) {
        r.Fail("entry count past the section");
        return nullptr;
    }
    o->entries.resize(entryCount);
    for (qvCollisionOctreeEntry& e : o->entries) {
        if (version < 4) {
            // Older entries are only stepped over: a path with its length in front, a flag, and
            // for a set flag the 48 bytes of twelve floats.
            r.Skip(r.U8());
            if (r.U8()) r.Skip(48);
            if (r.failed) return nullptr;
            continue;
        }
        const uint8_t* start = r.s.cursor;
        Lump* l = qv_Lump_FindByIndexPath(lump, r.s.cursor, r.s.end);
        if (!l) {
            // The search has moved the cursor along the path; going back makes the reported offset
            // that of the entry's start.
            r.s.cursor = start;
            r.Fail("entry path leaves the tree");
            return nullptr;
        }
        e.lump = l;
        const uint8_t flag = r.U8();
        if (!r.failed && flag > 1) {
            r.Fail("entry matrix flag is neither 0 nor 1");
            return nullptr;
        }
        const bool hasMatrix = flag != 0;
        qvM34 m;
        if (hasMatrix) r.Matrix(m);
        if (r.failed) return nullptr;
        if (hasMatrix && !MatrixUsable(m)) {
            r.Fail("entry matrix is not finite or cannot be inverted");
            return nullptr;
        }
        Model* model = ModelOf(l);
        // The entry stays, without a model, because the streams name entries by position. Its
        // matrix has been read by now, so the cursor is right for the next one.
        if (!model) continue;
        const int faces = qv_DynFace_ModelFaceCount(model);
        if (faces > QV_OCTREE_MAX_FACES) {
            r.Fail("entry model has too many faces");
            return nullptr;
        }
        e.model = model;
        e.faceCount = uint16_t(faces);
        if (hasMatrix) {
            e.hasMatrix = true;
            e.matrix = m;
            if (!qv_M34_Invert(m, e.inverse)) qv_M34_SetIdentity(e.inverse);
        }
    }
    if (version > 0) {
        // Values in braces are evaluated from left to right, so x, y and z are read in that order;
        // in a plain argument list the order would be open.
        o->box.min = {r.F32(), r.F32(), r.F32()};
        o->box.max = {r.F32(), r.F32(), r.F32()};
        if (r.failed) return nullptr;
        const float* b = &o->box.min.x;
        bool finite = true;
        for (int i = 0; i < 6; ++i) finite = finite && std::isfinite(b[i]) && std::fabs(b[i]) <= 1e7f;
        if (!finite || o->box.min.x > o->box.max.x || o->box.min.y > o->box.max.y || o->box.min.z > o->box.max.z) {
            r.Fail("octree box is not finite or not minimum then maximum");
            return nullptr;
        }
    }
    if (version >= 4) {
        const uint32_t words = r.U32();
        // Checked against the bytes that are left before resize, so a damaged count cannot ask for
        // more memory than the section could fill.
        if (r.failed || words > r.s.Left() / 2) {
            r.Fail("stream block past the section");
            return nullptr;
        }
        o->streams.resize(words);
        for (uint32_t i = 0; i < words; ++i) {
            uint8_t b[2];
            r.s.ReadBytes(b, 2);
            o->streams[i] = uint16_t(b[0] | b[1] << 8);
        }
    } else if (version >= 2) {
        const uint32_t n = r.U32();
        if (r.failed || n > r.s.Left() / 3) {
            r.Fail("old stream block past the section");
            return nullptr;
        }
        r.Skip(size_t(n) * 3);
    }
    uint32_t wordCursor = 0;
    o->root = ReadNode(r, *o, version, 0, wordCursor);
    if (r.failed || !o->root) return nullptr;
    // Each word must belong to a leaf; words left over mean that the lengths and the block do not
    // fit together.
    if (version >= 4 && wordCursor != o->streams.size()) {
        r.Fail("leaves do not cover the stream block");
        return nullptr;
    }
    uint32_t stored = 0;
    if (version > 2) stored = r.U32();
    if (r.failed) return nullptr;
    // The old tree has still been walked to its end, which leaves the stream's cursor behind the
    // section for whoever reads on.
    if (version < 4) {
        // An old stored form is read past and the octree built afresh.
        return qv_CollisionOctree_Build(lump);
    }
    GiveMarks(*o);
    const uint32_t computed = qv_CollisionOctree_Checksum(o.get(), version);
    // Face numbers mean something only for the very meshes the octree was built from, so a
    // differing sum refuses it.
    if (computed != 0 && computed != stored) {
        r.Fail("checksum differs from the scene's models");
        return nullptr;
    }
    return o.release();
}

int qv_CollisionOctree_SceneVersion(int major, int minor)
{
    // Joins the two parts into one number: 2.6 is 206 and gives 2, 3.0 is 300 and gives -1, which
    // tells Read to take the version from the stream. The -2 for scenes before 2.3 is a version
    // Read refuses.
    const int v = major * 100 + minor;
    if (v < 203) return -2;
    if (v == 203) return 0;
    if (v == 204) return 1;
    if (v <= 207) return 2;
    return -1;
}

qvCollisionOctree* qv_CollisionOctree_ReadFile(const char* path, uint64_t offset, uint64_t length, int version,
                                               Lump* lump)
{
    qvFile* file = path ? qv_File_Open(path, "rb") : nullptr;
    if (!file) {
        qv_Console_Printf("Collision octree: cannot open scene %s", path ? path : "(none)");
        return nullptr;
    }
    const uint64_t size = qv_File_Size(file);
    std::vector<uint8_t> bytes;
    // The length is compared with what is left after the offset, since the sum of two large values
    // could wrap round and pass.
    bool ok = offset <= size && length <= size - offset && length <= QV_FILE_LOAD_MAX;
    if (ok) {
        bytes.resize(size_t(length));
        ok = qv_File_Seek(file, int64_t(offset), SEEK_SET) == 0 &&
             qv_File_Read(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    qv_File_Close(file);
    if (!ok) {
        qv_Console_Printf("Collision octree: scene %s: section at offset %llu (%llu bytes) is past the file's end",
                          path, static_cast<unsigned long long>(offset), static_cast<unsigned long long>(length));
        return nullptr;
    }
    qvSceneStream stream(bytes.data(), bytes.size());
    std::string why;
    qvCollisionOctree* o = qv_CollisionOctree_Read(stream, version, lump, &why);
    if (!o)
        qv_Console_Printf("Collision octree: scene %s: section at offset %llu: %s", path,
                          static_cast<unsigned long long>(offset), why.c_str());
    return o;
}

// ---- Public: queries ------------------------------------------------------------------------------------

void qv_CollisionOctree_ResetMarks(qvCollisionOctree* o)
{
    if (!o) return;
    uint16_t i = o->markedHead;
    // Bounds the walk by the number of entries, so a chain that ran in a circle could not hold it
    // for ever.
    int guard = int(o->entries.size());
    while (i && guard-- >= 0) {
        qvCollisionOctreeEntry& e = o->entries[size_t(i - 1)];
        std::fill(e.marks.begin(), e.marks.end(), 0u);
        i = e.nextMarked;
        e.nextMarked = 0;
        e.chained = false;
    }
    o->markedHead = 0;
}

bool qv_CollisionOctree_IsBusy() { return t_busy > 0; }

bool qv_CollisionOctree_FaceOverlapsBox(const qvCollisionOctreeEntry& e, int face, const qvBox& box,
                                        const qvM34* octreeToBox, const qvBox& boxInOctree)
{
    // Works on the copied corners alone and sets no marks, so it can be asked during a query
    // without changing what that query has seen.
    if (size_t(face) * 3 + 3 > e.corners.size()) return false;
    qvM34 toBox;
    EntryToBox(e, octreeToBox, toBox);
    return FaceOverlaps(&e.corners[size_t(face) * 3], toBox, box, !e.hasMatrix && octreeToBox ? &boxInOctree : nullptr);
}

int qv_CollisionOctree_QueryBox(qvCollisionOctree* octree, const qvBox& box, const qvM34* octreeToBox,
                                const qvM34* boxToOctree, const qvBox* boxInOctree, qvOctreeFaceCallback faceCallback,
                                qvOctreeMemberCallback memberCallback, void* user, uint32_t lumpMask,
                                uint32_t lumpValue)
{
    if (!octree || !octree->root || (!faceCallback && !memberCallback)) return QV_OK;
    QueryScope scope(*octree);
    qvM34 faceMatrix, carry;
    const qvM34* toBox = octreeToBox;
    // Faces need the matrix into the box's frame. If the caller gave only the other direction, its
    // inverse is used; faceMatrix must live as long as q, which keeps a pointer to it.
    if (!toBox && boxToOctree && qv_M34_Invert(*boxToOctree, faceMatrix)) toBox = &faceMatrix;
    BoxQuery q{*octree, scope, box, toBox, boxToOctree, box, faceCallback, memberCallback, user, lumpMask, lumpValue};
    // The box for choosing cells comes from the caller if given, else from boxToOctree, else from
    // the inverse of octreeToBox. With no matrix at all the box is taken to be in the octree's
    // frame.
    if (boxInOctree) {
        q.inOctree = *boxInOctree;
    } else if (boxToOctree) {
        qv_BBox_Transform(box, *boxToOctree, q.inOctree);
    } else if (octreeToBox && qv_M34_Invert(*octreeToBox, carry)) {
        qv_BBox_Transform(box, carry, q.inOctree);
        q.boxToOctree = nullptr;
    }
    // Members are tested through the matrix from their frame into the box's.
    qvM34 boxToOctreeOwn;
    if (!q.boxToOctree && octreeToBox && qv_M34_Invert(*octreeToBox, boxToOctreeOwn)) q.boxToOctree = &boxToOctreeOwn;
    int r = QueryNode(q, *octree->root, octree->box);
    // Members that lie in no leaf are not found by the walk and are tried separately, unless a
    // callback has already ended the query.
    if (r == QV_OK && memberCallback && octree->outside) r = QueryMembers(q, nullptr, octree->outside);
    return r;
}

bool qv_CollisionOctree_WalkRay(qvCollisionOctreeNode* node, const qvBox& box, qvCollisionRayState& s)
{
    struct Cell {
        float t;
        int i;
        qvBox box;
    };
    Cell cells[8];
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        if (!node->child[i] || !qv_CollisionOctree_ChildValid(node->split, i)) continue;
        qvBox childBox;
        qv_CollisionOctree_ChildBox(box, node->split, i, childBox);
        float t = 0;
        if (!RayBox(childBox, s.ray->origin, s.ray->direction, s.limit, t)) continue;
        // Keeps the cells sorted by where the ray enters them, by insertion: entries at 5, 2 and 3
        // end up as 2, 3, 5. The early end of the loop below depends on this order.
        int at = n++;
        while (at > 0 && cells[at - 1].t > t) {
            cells[at] = cells[at - 1];
            --at;
        }
        cells[at] = Cell{t, i, childBox};
    }
    for (int c = 0; c < n; ++c) {
        // A nearer hit found in an earlier cell ends the walk at the cells behind it.
        if (cells[c].t > s.limit) break;
        s.point = Add(s.ray->origin, Mul(s.ray->direction, cells[c].t));
        void* child = node->child[cells[c].i];
        const bool stop = (node->leafMask >> cells[c].i & 1)
                              ? RayLeaf(s, *static_cast<qvCollisionOctreeLeaf*>(child))
                              : qv_CollisionOctree_WalkRay(static_cast<qvCollisionOctreeNode*>(child), cells[c].box, s);
        if (stop) return true;
    }
    return false;
}

bool qv_CollisionOctree_QueryRay(qvCollisionOctree* octree, const qvCollisionRay& ray,
                                 const qvCollisionRayFilter* filter, bool testFaces, bool testMembers, float* distance,
                                 Lump** hitLump, int* hitFace, float result[2])
{
    if (!octree || !octree->root || (!testFaces && !testMembers)) return false;
    QueryScope scope(*octree);
    QueryScope* outerScope = t_rayScope;
    t_rayScope = &scope;
    qvCollisionRayState s;
    s.octree = octree;
    s.ray = &ray;
    s.point = ray.origin;
    // Distances are in multiples of the direction, so 1 is the end of a bounded ray, and the small
    // excess keeps a hit right at the end from being lost to rounding.
    s.limit = distance ? *distance : (ray.unbounded ? 3.4028235e38f : 1.00001f);
    s.filter = filter;
    s.testFaces = testFaces;
    s.testMembers = testMembers;
    s.firstHit = filter && (filter->flags & QV_RAY_FILTER_FIRST_HIT);
    bool stop = qv_CollisionOctree_WalkRay(octree->root, octree->box, s);
    // Also runs when a face has been hit, because an outside member may be nearer; the lowered
    // limit decides.
    if (!stop && testMembers && octree->outside) RayMembers(s, nullptr, octree->outside);
    t_rayScope = outerScope;
    // On a miss the outputs keep what the caller had in them.
    if (!s.hit) return false;
    if (distance) *distance = s.limit;
    if (hitLump) *hitLump = s.hitLump;
    if (hitFace) *hitFace = s.hitFace;
    if (result) result[0] = s.result[0], result[1] = s.result[1];
    return true;
}

// ---- Public: members ---------------------------------------------------------------------------------------

qvCollisionOctreeMember* qv_CollisionOctree_MemberOf(Lump* lump)
{
    // The flag rules out a slot that holds an octree, and the tag one that holds another kind of
    // tree.
    if (!lump || (lump->flags & LUMP_HAS_COLLISION) || !lump->collisionTree) return nullptr;
    auto* m = static_cast<qvCollisionOctreeMember*>(lump->collisionTree);
    return m->tag == QV_OCTREE_MEMBER_TAG ? m : nullptr;
}

qvCollisionOctreeMember* qv_CollisionOctree_AddMember(Lump* lump, const qvBox* box, const qvM34* matrix)
{
    if (!lump || (lump->flags & LUMP_HAS_COLLISION)) return nullptr;
    // A lump that is a member already keeps its box and matrix; MoveMember is the way to change
    // them.
    if (qvCollisionOctreeMember* existing = qv_CollisionOctree_MemberOf(lump)) return existing;
    Lump* owner = lump->parent;
    while (owner && !((owner->flags & LUMP_HAS_COLLISION) && owner->collisionTree)) owner = owner->parent;
    if (!owner) return nullptr;
    auto* o = static_cast<qvCollisionOctree*>(owner->collisionTree);
    if (o->tag != QV_OCTREE_TAG) return nullptr;
    qvCollisionOctreeMember* m = o->members.Alloc();
    if (!m) return nullptr;
    o->allMembers.push_back(m);
    m->lump = lump;
    m->octree = o;
    // A box given by the caller is kept as a pointer and must live as long as the member uses it.
    // Without one the lump's present bounds are copied into the octree's pool and do not follow
    // later changes.
    if (!box) {
        qvBox* own = o->boxes.Alloc();
        if (!own) {
            o->members.Free(m);
            return nullptr;
        }
        if (qv_Lump_GetBounds(lump, *own) != 0) *own = qvBox{};
        box = own;
    }
    if (!matrix) {
        qvM34* own = o->matrices.Alloc();
        if (!own) {
            o->members.Free(m);
            return nullptr;
        }
        // Taken once, relative to the lump that has the octree, so a member that moves needs a
        // matrix of the caller's or a call of MoveMember.
        qv_Lump_GetRelativeMatrix(owner, lump, *own);
        matrix = own;
    }
    m->box = box;
    m->matrix = matrix;
    lump->collisionTree = m;
    qv_CollisionOctree_InsertMember(m);
    return m;
}

void qv_CollisionOctree_InsertMember(qvCollisionOctreeMember* m)
{
    // The member must be in no list yet, as its links would otherwise be added a second time;
    // MoveMember removes it first.
    if (!m || !m->octree || !m->box) return;
    qvCollisionOctree& o = *m->octree;
    qvBox inOctree;
    if (m->matrix) qv_BBox_Transform(*m->box, *m->matrix, inOctree);
    else inOctree = *m->box;
    const bool placed =
        o.root && InsertInto(m, *o.root, o.box, inOctree, m->matrix ? *m->matrix : qv_M34_Identity());
    // A member that touches no leaf, or for which no link could be had, goes on the outside list,
    // which the queries try after the tree. A member is thus in leaves or on this list, not both.
    if (!placed) {
        m->outsideNext = o.outside;
        if (o.outside) o.outside->outsidePrev = &m->outsideNext;
        m->outsidePrev = &o.outside;
        o.outside = m;
    }
    // As if met by no query, so a query that is running can still find the member at its new
    // place.
    m->stamp = 0;
}

void qv_CollisionOctree_RemoveMember(qvCollisionOctreeMember* m)
{
    if (!m) return;
    if (m->leaves) {
        for (qvCollisionOctreeLink* link = m->leaves; link;) {
            qvCollisionOctreeLink* next = link->nextOfMember;
            // A query standing on this link is moved to the next one before the link is freed, or
            // it would go on from freed memory.
            for (qvCollisionOctreeLink** cursor : t_cursors)
                if (*cursor == link) *cursor = link->nextInLeaf;
            *link->prevInLeaf = link->nextInLeaf;
            if (link->nextInLeaf) link->nextInLeaf->prevInLeaf = link->prevInLeaf;
            if (m->octree) m->octree->links.Free(link);
            link = next;
        }
        m->leaves = nullptr;
    } else if (m->outsidePrev) {
        *m->outsidePrev = m->outsideNext;
        if (m->outsideNext) m->outsideNext->outsidePrev = m->outsidePrev;
        m->outsideNext = nullptr;
        m->outsidePrev = nullptr;
    }
}

void qv_CollisionOctree_MoveMember(Lump* lump, const qvBox* box, const qvM34* matrix)
{
    qvCollisionOctreeMember* m = qv_CollisionOctree_MemberOf(lump);
    if (!m) return;
    // Only the pointers are stored here. With a null box InsertMember returns at once, so the
    // member is then in no list and no query finds it until it is moved again.
    m->box = box;
    m->matrix = matrix;
    if (!m->octree) return;
    qv_CollisionOctree_RemoveMember(m);
    qv_CollisionOctree_InsertMember(m);
}
