/*
 * Keeps collision triangles in fixed, growing or ring-shared arrays and tests them against an
 * oriented box. A list is opened, appended to and, when it is a window, committed; after that the
 * store's generation and fill position decide whether the window's entries still stand. Appending
 * to a full list goes through growth, which either replaces the list's own block or moves a window
 * to the start of its store. A box query is set up once and then applied face by face, from cheap
 * rejections to an exact clip.
 */
#include "engine/dynamics/DynFace.h"

#include "engine/maths/VectorValues.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

using namespace qvVec;

// Fewer free entries than this behind a store's fill position make the next window wrap it.
constexpr int kStoreSlack = 5;
// A triangle clipped by six slabs has at most nine vertices.
constexpr int kClipRoom = 9;

size_t EntrySize(bool indirect) { return indirect ? sizeof(qvDynFace*) : sizeof(qvDynFace); }

// A zero-filled block of capacity entries, the faces constructed; null when it does not fit.
void* NewEntries(int capacity, bool indirect)
{
    if (capacity < 0) return nullptr;
    const size_t size = EntrySize(indirect);
    // Dividing the limit by the entry size, rather than multiplying the capacity by it, keeps the
    // check itself from overflowing.
    if (size_t(capacity) > QV_MEM_MAX_HEAP_BLOCK / size) return nullptr;
    // A capacity of zero still takes one entry's room, so a null result means failure and not an
    // empty list.
    void* block = qv_Mem_Alloc(capacity > 0 ? size * size_t(capacity) : size, QV_MEM_ZERO);
    if (!block || indirect) return block;
    qvDynFace* faces = static_cast<qvDynFace*>(block);
    for (int i = 0; i < capacity; ++i) new (&faces[i]) qvDynFace{};
    return block;
}

qvDynFaceList* NewList(int capacity, int step, bool indirect)
{
    if (capacity < 0 || step < 0) return nullptr;
    // The entries are allocated before the header, so a failed header has just this one block to
    // give back.
    void* data = NewEntries(capacity, indirect);
    if (!data) return nullptr;
    void* block = qv_Mem_Alloc(sizeof(qvDynFaceList), QV_MEM_ZERO);
    if (!block) {
        qv_Mem_Free(data);
        return nullptr;
    }
    qvDynFaceList* list = new (block) qvDynFaceList{};
    list->capacity = capacity;
    list->stepOrLimit = step;
    list->indirect = indirect ? 1 : 0;
    list->ownsData = 1;
    list->data = data;
    return list;
}

int WindowRoom(const qvDynFaceList& list, int room)
{
    // With a limit of 20, room for 12 gives 12 and room for 300 gives 20; a limit of 0 leaves the
    // room as it is.
    return list.stepOrLimit > 0 && list.stepOrLimit < room ? list.stepOrLimit : room;
}

// Clips the convex polygon (n vertices) to the side of axis k at value that keep says: coordinate
// >= value for a minimum, <= value for a maximum. The crossing point takes the bound exactly on
// its own axis, so a triangle lying in a box face survives the clip.
int ClipAxis(const qvV3* in, int n, int k, float value, bool minimum, qvV3* out)
{
    // Strict comparisons count a vertex lying on the bound as inside. Indexing from x relies on x,
    // y and z following each other in memory.
    auto outside = [&](const qvV3& v) { return minimum ? (&v.x)[k] < value : (&v.x)[k] > value; };
    int m = 0;
    for (int i = 0; i < n; ++i) {
        // Adding n before the remainder makes vertex 0 look back at vertex n - 1, which closes the
        // polygon.
        const qvV3& prev = in[(i + n - 1) % n];
        const qvV3& cur = in[i];
        const bool prevOut = outside(prev), curOut = outside(cur);
        if (prevOut != curOut && m < kClipRoom) {
            const float a = (&prev.x)[k], b = (&cur.x)[k];
            // One end is strictly outside and the other is not, so b - a cannot be zero. With a =
            // -1, b = 3 and value = 0, t is 0.25. The crossing is written before the current
            // vertex, which keeps the vertices in order around the polygon.
            const float t = (value - a) / (b - a);
            qvV3 x = Add(prev, Mul(Sub(cur, prev), t));
            (&x.x)[k] = value;
            out[m++] = x;
        }
        if (!curOut && m < kClipRoom) out[m++] = cur;
    }
    return m;
}

} // namespace

qvDynFaceList* qv_DynFaceList_New(int capacity, int step) { return NewList(capacity, step, false); }
qvDynFaceList* qv_DynFaceList_NewIndirect(int capacity, int step) { return NewList(capacity, step, true); }

qvDynFaceList* qv_DynFaceList_NewWindow(qvDynFaceList* store, int limit)
{
    // The store must hold faces itself: an indirect list or another window is refused, because
    // opening a window does face arithmetic on the store's own block.
    if (!store || store->indirect || store->store || limit < 0) return nullptr;
    void* block = qv_Mem_Alloc(sizeof(qvDynFaceList), QV_MEM_ZERO);
    if (!block) return nullptr;
    qvDynFaceList* list = new (block) qvDynFaceList{};
    list->store = store;
    list->stepOrLimit = limit;
    return list;
}

void qv_DynFaceList_Free(qvDynFaceList* list)
{
    if (!list) return;
    // Windows leave ownsData at 0, so the store's block outlives them. A temporary list must go
    // through qv_DynFaceList_FreeTemporary instead, as its header is part of a temporary stack
    // block.
    if (list->ownsData) qv_Mem_Free(list->data);
    qv_Mem_Free(list);
}

qvDynFaceList* qv_DynFaceList_NewTemporary(int stack, int capacity)
{
    // The faces start right behind the header, so the header's size has to be a multiple of their
    // alignment. ownsData stays 0, which also makes growth refuse such a list.
    static_assert(sizeof(qvDynFaceList) % alignof(qvDynFace) == 0, "the faces follow the header");
    if (capacity < 0 || size_t(capacity) > QV_MEM_MAX_HEAP_BLOCK / sizeof(qvDynFace)) return nullptr;
    const size_t size = sizeof(qvDynFaceList) + sizeof(qvDynFace) * size_t(capacity);
    void* block = qv_TempStack_Alloc(stack, size, QV_MEM_ZERO);
    if (!block) return nullptr;
    qvDynFaceList* list = new (block) qvDynFaceList{};
    qvDynFace* faces = reinterpret_cast<qvDynFace*>(static_cast<char*>(block) + sizeof(qvDynFaceList));
    for (int i = 0; i < capacity; ++i) new (&faces[i]) qvDynFace{};
    list->capacity = capacity;
    list->data = faces;
    return list;
}

int qv_DynFaceList_FreeTemporary(qvDynFaceList* list) { return list ? qv_TempStack_Free(list) : QV_OK; }

void qv_DynFaceList_Open(qvDynFaceList& list)
{
    list.count = 0;
    qvDynFaceList* store = list.store;
    if (!store) return;
    // With a capacity of 1000, a fill position of 995 still opens there with five entries left,
    // while 996 wraps to 0 and raises the generation.
    if (store->capacity - kStoreSlack < store->count) {
        ++store->generation;
        store->count = 0;
    }
    // Opening does not move the fill position. A window has to be committed before the next one is
    // opened on the same store, or both would start at the same entry.
    list.data = store->Direct() + store->count;
    list.capacity = WindowRoom(list, store->capacity - store->count);
    list.generation = store->generation;
}

void qv_DynFaceList_Commit(qvDynFaceList& list)
{
    if (!list.store) return;
    list.store->count += list.count;
    // Cutting the capacity to the count sends a later append through growth, so it cannot write
    // into entries that the next window may have taken.
    list.capacity = list.count;
}

bool qv_DynFaceList_IsValid(const qvDynFaceList& list)
{
    const qvDynFaceList* store = list.store;
    if (!store || list.generation == store->generation) return true;
    // One wrap later a window still stands while the fill position has not passed its start: a
    // window starting at entry 600 is valid with the store filled to 400, but not with 700. Two
    // wraps later it is given up without looking.
    return store->generation == list.generation + 1 &&
           static_cast<const qvDynFace*>(list.data) >= store->Direct() + store->count;
}

int qv_DynFaceList_Grow(qvDynFaceList& list)
{
    if (qvDynFaceList* store = list.store) {
        // A window already at the ring's start has the whole store before it, and one at its limit
        // may not grow, so moving would gain nothing in either case.
        const bool atStart = list.data == store->data;
        const bool belowLimit = list.stepOrLimit == 0 || list.count < list.stepOrLimit;
        if (atStart || !belowLimit) return 1;
        // The window's faces move to the ring's start: whatever lay there is overwritten, which
        // the generation step tells every older window.
        if (list.count > 0) std::memmove(store->data, list.data, sizeof(qvDynFace) * size_t(list.count));
        list.data = store->data;
        list.capacity = WindowRoom(list, store->capacity);
        ++list.generation;
        ++store->generation;
        store->count = 0;
        return 0;
    }
    if (!list.ownsData || list.stepOrLimit <= 0) return 1;
    // Comparing against the maximum less the step avoids overflowing the signed sum.
    if (list.capacity > std::numeric_limits<int32_t>::max() - list.stepOrLimit) return 1;
    const int capacity = list.capacity + list.stepOrLimit;
    // The new block is obtained before the old one is released, so a failure leaves the list as it
    // was. On success the faces change address, and pointers to them held by indirect lists no
    // longer hold.
    void* data = NewEntries(capacity, list.indirect != 0);
    if (!data) return 1;
    if (list.count > 0) std::memcpy(data, list.data, EntrySize(list.indirect != 0) * size_t(list.count));
    qv_Mem_Free(list.data);
    list.data = data;
    list.capacity = capacity;
    return 0;
}

int qv_DynFaceList_Append(qvDynFaceList& list, qvDynFace& face, bool markedSpecial)
{
    if (list.count >= list.capacity && qv_DynFaceList_Grow(list) != 0) return qv_Fail(QV_ERR_FACE_LIST_FULL);
    // An indirect list stores the address of the caller's face, so that face must stay in place
    // for as long as the entry is used.
    if (list.indirect) list.Pointers()[list.count] = &face;
    else list.Direct()[list.count] = face;
    ++list.count;
    if (markedSpecial) list.specialEnd = list.count;
    return QV_OK;
}

bool qv_DynFace_SetPlane(qvDynFace& face, bool mirrored)
{
    qvPlane plane;
    // The corner order decides which side the normal points to. Negating both normal and offset
    // for a mirrored source describes the same plane facing the other way.
    const bool ok = qv_Plane_FromPoints(face.p[1], face.p[0], face.p[2], plane);
    face.n = plane.n;
    face.offset = plane.d;
    if (mirrored) {
        face.n = Mul(face.n, -1);
        face.offset = -face.offset;
    }
    return ok;
}

int qv_DynFaceList_AddCorners(qvDynFaceList& list, int faceIndex, QV::Lump* lump, bool mirrored, const qvV3& P,
                              const qvV3& Q, const qvV3& R, const qvM34* matrix, const QV::Material* material,
                              uint32_t materialFlags, uint8_t flagByte)
{
    if (list.indirect) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (list.count >= list.capacity && qv_DynFaceList_Grow(list) != 0) return qv_Fail(QV_ERR_FACE_LIST_FULL);
    // The entry is fetched after growth, which may have moved the data, and is cleared first
    // because a reused entry can still hold an older face.
    qvDynFace& f = list.Direct()[list.count];
    f = qvDynFace{};
    const qvV3 corners[3] = {P, Q, R};
    for (int i = 0; i < 3; ++i) {
        if (matrix) qv_M34_TransformPoint(*matrix, corners[i], f.p[i]);
        else f.p[i] = corners[i];
    }
    // The plane is taken from the carried corners, so it is in the list's frame. A degenerate
    // triangle is stored as well, since the result is not looked at.
    qv_DynFace_SetPlane(f, mirrored);
    f.flags = flagByte & QV_FACE_CORNERS_KEPT;
    if (materialFlags & QV_MATERIAL_DOUBLE_SIDED) f.flags |= QV_FACE_DOUBLE_SIDED;
    f.sourceLump = lump;
    f.faceIndex = faceIndex;
    f.renderMaterial = material;
    ++list.count;
    return QV_OK;
}

uint32_t qv_DynFace_MeshFaceFlags(uint16_t faceFlags, uint32_t materialFlags, uint8_t surfaceFlags, bool& markedSpecial)
{
    uint32_t flags = faceFlags & QV_FACE_MESH_KEPT;
    if (materialFlags & QV_MATERIAL_DOUBLE_SIDED) flags |= QV_FACE_DOUBLE_SIDED;
    // A face whose own word already has 0x1000 keeps that bit while markedSpecial stays false:
    // 0x1020 without material flags gives 0x1020 and does not move the special end.
    markedSpecial = (materialFlags & QV_MATERIAL_SPECIAL) || (surfaceFlags & QV_SURFACE_SPECIAL);
    if (markedSpecial) flags |= QV_FACE_SPECIAL;
    return flags;
}

bool qv_DynFace_SetQueryBox(qvDynFaceQuery& query, const qvBox* box, const qvM34* matrix)
{
    bool ok = true;
    // The box is kept by address, so it must outlive the query.
    query.box = box;
    if (matrix) {
        query.matrix = *matrix;
        ok = qv_M34_Invert(*matrix, query.inverse);
        if (!ok) qv_M34_SetIdentity(query.inverse);
    } else {
        qv_M34_SetIdentity(query.matrix);
        qv_M34_SetIdentity(query.inverse);
    }
    if (!box) {
        query.carried = qvBox{{-FLT_MAX, -FLT_MAX, -FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX}};
        query.centre = qvV3{0, 0, 0};
        query.radius = FLT_MAX;
        return ok;
    }
    const qvV3 centre = Mul(Add(box->min, box->max), 0.5f);
    // Half the diagonal: a box of 2 by 4 by 4 gives 3. It is measured before the matrix is applied
    // and so counts on a matrix that keeps lengths.
    query.radius = 0.5f * qv_V3_Length(Sub(box->max, box->min));
    qv_BBox_Transform(*box, query.matrix, query.carried);
    qv_M34_TransformPoint(query.matrix, centre, query.centre);
    return ok;
}

bool qv_DynFace_OverlapsQueryBox(const qvDynFace& face, const qvDynFaceQuery& query)
{
    // Signed distance from the box's centre to the face's plane. Beyond the radius of the sphere
    // around the box, the plane cannot reach the box.
    const float s = Dot(face.n, Sub(face.p[0], query.centre));
    if (std::fabs(s) > query.radius) return false;
    for (int k = 0; k < 3; ++k) {
        const float a = (&face.p[0].x)[k], b = (&face.p[1].x)[k], c = (&face.p[2].x)[k];
        const float lo = (&query.carried.min.x)[k], hi = (&query.carried.max.x)[k];
        if ((a < lo && b < lo && c < lo) || (a > hi && b > hi && c > hi)) return false;
    }
    if (!query.box) return true;
    qvV3 poly[kClipRoom], next[kClipRoom];
    for (int i = 0; i < 3; ++i) qv_M34_TransformPoint(query.inverse, face.p[i], poly[i]);
    int n = 3;
    for (int k = 0; k < 3; ++k) {
        // The two buffers take turns, so each axis ends with its polygon back in poly. A triangle
        // touching a bound with one corner, the others outside, still yields three coincident
        // points and counts as overlapping.
        n = ClipAxis(poly, n, k, (&query.box->min.x)[k], true, next);
        if (n < 3) return false;
        n = ClipAxis(next, n, k, (&query.box->max.x)[k], false, poly);
        if (n < 3) return false;
    }
    return true;
}

int qv_DynFaceList_FilterByBox(const qvDynFaceList& source, qvDynFaceList& target, const qvBox* box,
                               const qvM34* matrix)
{
    qvDynFaceQuery query;
    qv_DynFace_SetQueryBox(query, box, matrix);
    // Emptied by its count alone, without opening it. Source and target must be different lists,
    // or the source would be empty before the loop starts.
    target.count = 0;
    for (int i = 0; i < source.count; ++i) {
        qvDynFace& f = source.Face(i);
        if (!qv_DynFace_OverlapsQueryBox(f, query)) continue;
        if (qv_DynFaceList_Append(target, f) != QV_OK) return QV_ERR_FACE_LIST_FULL;
    }
    return QV_OK;
}

bool qv_DynFaceList_AnyInBox(const qvDynFaceList& list, const qvBox* box, const qvM34* matrix)
{
    qvDynFaceQuery query;
    qv_DynFace_SetQueryBox(query, box, matrix);
    for (int i = 0; i < list.count; ++i)
        if (qv_DynFace_OverlapsQueryBox(list.Face(i), query)) return true;
    return false;
}
