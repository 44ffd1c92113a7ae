/*
 * Keeps the registry of live models and the basic operations on their source geometry.
 * Constructing a model puts it on a global list, and destroying it takes it off and empties its
 * slot in the index table; one lock guards both structures. Geometry is allocated as one block of
 * vertices and one of faces, which the cleanup passes replace with smaller blocks after
 * renumbering or filtering. Lump records store a model by name, and reading one back turns that
 * name into a shared model with a reference for the caller.
 */
#include "engine/scene/Model.h"

#include "engine/scene/Lump.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/ModelData.h"

#include "engine/system/ErrorCodes.h"
#include "engine/system/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct ModelList {
    // Recursive because qv_Model_FreeAll holds it while releasing models, and a release that
    // destroys one comes back through Unlink, which locks again on the same thread.
    std::recursive_mutex lock;
    QV::Model* head = nullptr;     // head->prev is the tail
    std::vector<QV::Model*> table; // index i + 1 names table[i]; null once its model has gone
};

ModelList& List()
{
    // Built on first use, so a model constructed during static initialisation still finds a ready
    // list.
    static ModelList list;
    return list;
}

void Append(QV::Model* model)
{
    ModelList& list = List();
    std::lock_guard guard(list.lock);
    model->next = nullptr;
    if (!list.head) {
        list.head = model;
        // A lone model is its own tail. A listed model therefore has a non-null prev, which Unlink
        // relies on to tell listed from unlisted.
        model->prev = model;
        return;
    }
    QV::Model* tail = list.head->prev;
    tail->next = model;
    model->prev = tail;
    list.head->prev = model;
}

// Empties the table slot without erasing it, since erasing would shift the indices of later
// models. With A, B, C listed, A.prev is C: removing A makes B the head with B.prev = C, while
// removing C leaves B.next null and sets A.prev to B.
void Unlink(QV::Model* model)
{
    ModelList& list = List();
    std::lock_guard guard(list.lock);
    if (model->tableIndex && model->tableIndex <= list.table.size()) list.table[model->tableIndex - 1u] = nullptr;
    model->tableIndex = 0;
    if (!model->prev) return; // never listed
    if (list.head == model) {
        list.head = model->next;
        if (list.head) list.head->prev = model->prev;
    } else {
        model->prev->next = model->next;
        if (model->next) model->next->prev = model->prev;
        else list.head->prev = model->prev;
    }
    model->prev = model->next = nullptr;
}

// Engine blocks holding value-initialised records; null when the heap refuses.
template <class T>
T* AllocRecords(size_t count)
{
    void* block = qv_Mem_Alloc(sizeof(T) * count, QV_MEM_ZERO);
    if (!block) return nullptr;
    T* records = static_cast<T*>(block);
    // Zeroed bytes are not enough: some members have non-zero defaults, such as a bone's parent of
    // -1.
    std::uninitialized_value_construct_n(records, count);
    return records;
}

// Runs no destructors, so a record type that owns memory needs its members freed first, as
// qv_Model_FreeGeometry does for the skin source.
template <class T>
void FreeRecords(T* records)
{
    qv_Mem_Free(records);
}

} // namespace

namespace QV {

Model::Model() { Append(this); }

Model::~Model()
{
    if (void* tree = collisionTree) {
        collisionTree = nullptr;
        if (const auto release = qv_Lump_DynamicsHooks().releaseTree) release(tree);
    }
    // Must come before the name is freed: qv_Model_Find compares names of listed models under the
    // lock, and another thread could otherwise read a freed string.
    Unlink(this);
    qv_Model_FreeGeometry(this);
    qv_Model_FreeRenderData(this);
    qv_Mem_Free(name);
    name = nullptr;
}

// Writes tag, length, name bytes without terminator, then padding, the layout
// qv_Model_ReadLumpRecord expects from version 0x400 on. A model without a name is written with
// length 0.
int Model::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    const uint32_t length = name ? uint32_t(std::strlen(name)) : 0;
    writer.WriteU32(qv_SaveTag("MODL"));
    writer.WriteU32(length);
    writer.WriteBytes(name ? name : "", length);
    writer.Pad4();
    return 0;
}

} // namespace QV

QV::Model* qv_Model_Create(int vertexCount, int faceCount)
{
    QV::Model* model = nullptr;
    try {
        model = new QV::Model();
    } catch (const std::bad_alloc&) {
        qv_SetLastError(14);
        return nullptr;
    }
    if (vertexCount || faceCount) qv_Model_AllocGeometry(model, vertexCount, faceCount);
    return model;
}

int qv_Model_AllocGeometry(QV::Model* model, int vertexCount, int faceCount)
{
    // Bad counts are refused before anything is freed, so the old geometry survives this failure;
    // past this point it is gone, even if allocation fails.
    if (!model || vertexCount < 0 || faceCount < 0) return qv_Fail(30);
    qv_Model_FreeGeometry(model);
    auto* g = AllocRecords<qvModelGeometry>(1);
    // A count of zero leaves its array null, which is not an error; the check below only treats
    // null as failure when records were asked for.
    qvModelVertex* vertices = vertexCount ? AllocRecords<qvModelVertex>(size_t(vertexCount)) : nullptr;
    qvModelFace* faces = faceCount ? AllocRecords<qvModelFace>(size_t(faceCount)) : nullptr;
    if (!g || (vertexCount && !vertices) || (faceCount && !faces)) {
        // The model stays, without geometry: its callers find nothing to compile.
        FreeRecords(g);
        FreeRecords(vertices);
        FreeRecords(faces);
        return qv_Fail(14);
    }
    g->model = model;
    g->vertexCount = vertexCount;
    g->faceCount = faceCount;
    g->vertices = vertices;
    g->faces = faces;
    model->geometry = g;
    return 0;
}

void qv_Model_FreeGeometry(QV::Model* model)
{
    if (!model || !model->geometry) return;
    qvModelGeometry* g = model->geometry;
    FreeRecords(g->faces);
    FreeRecords(g->vertices);
    qv_Mem_Free(g->faceOfTriangle);
    qv_Mem_Free(g->faceOrder);
    qv_Mem_Free(g->renderVertexList);
    if (g->skinSource) {
        FreeRecords(g->skinSource->bones);
        FreeRecords(g->skinSource->weights);
        FreeRecords(g->skinSource);
    }
    FreeRecords(g);
    model->geometry = nullptr;
}

// Adds no reference for the caller; one that keeps the model must call AddRef itself.
QV::Model* qv_Model_Find(const char* name, uint32_t pathKey)
{
    if (!name) return nullptr;
    ModelList& list = List();
    std::lock_guard guard(list.lock);
    for (QV::Model* m = list.head; m; m = m->next)
        if (m->name && qv_StrEqualsNoCaseAscii(m->name, name) && (!pathKey || m->pathKey == pathKey)) return m;
    return nullptr;
}

void qv_Model_SetName(QV::Model* model, const char* name)
{
    if (!model) return;
    qv_Mem_Free(model->name);
    model->name = nullptr;
    if (!name) return;
    model->name = qv_StrDup(name);
    model->nameSize = int32_t(std::strlen(name) + 1);
}

QV::Model* qv_Model_ListHead()
{
    std::lock_guard guard(List().lock);
    return List().head;
}

uint16_t qv_ModelTable_Enter(QV::Model* model)
{
    if (!model) return 0;
    ModelList& list = List();
    std::lock_guard guard(list.lock);
    if (model->tableIndex) return model->tableIndex;
    // The largest index handed out is 65535, which still fits 16 bits. Slots of destroyed models
    // are not reused, so they count towards this limit.
    if (list.table.size() >= 0xFFFF) return 0;
    list.table.push_back(model);
    model->tableIndex = uint16_t(list.table.size());
    return model->tableIndex;
}

QV::Model* qv_ModelTable_Get(uint16_t index)
{
    ModelList& list = List();
    std::lock_guard guard(list.lock);
    return index && index <= list.table.size() ? list.table[index - 1u] : nullptr;
}

void qv_Model_FreeAll()
{
    ModelList& list = List();
    std::lock_guard guard(list.lock);
    for (QV::Model* m = list.head; m;) {
        // Read before Release, which may destroy m. A model with other references outlives this
        // call and stays listed.
        QV::Model* next = m->next;
        m->Release();
        m = next;
    }
}

// The first axis that differs by more than the tolerance decides. Equality does not chain: x
// values 0, 0.00008 and 0.00016 match pairwise as neighbours, yet the first and last compare as
// -1. It is therefore no valid ordering for std::sort.
int qv_Vertex_Compare(const qvV3& a, const qvV3& b)
{
    constexpr float tolerance = 0.0001f;
    const float d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
    for (float di : d) {
        if (di > tolerance) return 1;
        if (di < -tolerance) return -1;
    }
    return 0;
}

std::vector<int32_t> qv_Vertex_GroupSorted(const std::vector<qvV3>& sorted, std::vector<qvV3>* representatives)
{
    // A sweep along x. Representatives are made in sorted order, so they form runs of one exact
    // x, each run ordered by (y, z). Only runs within the tolerance behind the current x can
    // hold a match; inside a run a binary search finds the first y within reach. Runs and their
    // members are visited in the order they were made, so the first match is the earliest.
    constexpr float tolerance = 0.0001f;
    std::vector<qvV3> reps;
    reps.reserve(sorted.size());
    std::vector<int32_t> runs; // first representative of each run of one x
    size_t window = 0;         // first run not yet out of reach
    std::vector<int32_t> group(sorted.size());
    // Positions are compared with representatives, not with other members, so groups cannot creep.
    // With equal y and z, x values 0, 0.00005 and 0.00012 give groups 0, 0, 1: the third is near
    // the second but too far from the first.
    for (size_t i = 0; i < sorted.size(); ++i) {
        const qvV3& p = sorted[i];
        // An exact repeat of the previous position has the same candidates: the same group.
        if (i > 0 && p.x == sorted[i - 1].x && p.y == sorted[i - 1].y && p.z == sorted[i - 1].z) {
            group[i] = group[i - 1];
            continue;
        }
        while (window < runs.size() && p.x - reps[size_t(runs[window])].x > tolerance) ++window;
        int32_t best = -1;
        for (size_t r = window; r < runs.size() && best < 0; ++r) {
            const auto first = reps.begin() + runs[r];
            const auto last = r + 1 < runs.size() ? reps.begin() + runs[r + 1] : reps.end();
            // Valid because y ascends within a run. The scan that follows stops once y is out of
            // reach above; z still needs the full comparison, as it is ordered only among equal y.
            auto it = std::partition_point(first, last, [&](const qvV3& q) { return p.y - q.y > tolerance; });
            for (; it != last && !(p.y - it->y < -tolerance); ++it)
                if (qv_Vertex_Compare(p, *it) == 0) {
                    best = int32_t(it - reps.begin());
                    break;
                }
        }
        if (best < 0) {
            best = int32_t(reps.size());
            // Tests the last representative before p is added; the empty check keeps back() off an
            // empty vector.
            if (runs.empty() || reps.back().x != p.x) runs.push_back(best);
            reps.push_back(p);
        }
        group[i] = best;
    }
    if (representatives) *representatives = std::move(reps);
    return group;
}

bool qv_Model_SetBoundsFromGeometry(QV::Model* model)
{
    if (!model || !model->geometry || model->geometry->vertexCount <= 0) return false;
    const qvModelGeometry& g = *model->geometry;
    qvV3 lo = g.vertices[0].position, hi = lo;
    for (int i = 1; i < g.vertexCount; ++i) {
        const qvV3& p = g.vertices[i].position;
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    model->boxMin = lo;
    model->boxMax = hi;
    model->centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    const qvV3 d{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    // Corners (0,0,0) and (2,4,4) give centre (1,2,2) and a diagonal of 6, so radius 3: the sphere
    // encloses the whole box.
    model->radius = 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return true;
}

int qv_Model_RemoveUnusedVertices(QV::Model* model)
{
    if (!model || !model->geometry) return 0;
    qvModelGeometry& g = *model->geometry;
    // Holds -1 for unused and 0 for used, then is renumbered in place. With four vertices of which
    // 0 and 2 are used, {0,-1,0,-1} becomes {0,-1,1,-1}, so vertex 2 moves to slot 1 and order is
    // kept.
    std::vector<int32_t> newIndex(size_t(g.vertexCount), -1);
    for (int f = 0; f < g.faceCount; ++f)
        for (int32_t c : g.faces[f].corner)
            if (c >= 0 && c < g.vertexCount) newIndex[size_t(c)] = 0;
    int kept = 0;
    for (int32_t& n : newIndex)
        if (n == 0) n = kept++;
    if (kept == g.vertexCount) return 0;
    qvModelVertex* vertices = kept ? AllocRecords<qvModelVertex>(size_t(kept)) : nullptr;
    // Nothing has been changed yet, so a failed allocation leaves the geometry as it was.
    if (kept && !vertices) return qv_Fail(14);
    for (int i = 0; i < g.vertexCount; ++i)
        if (newIndex[size_t(i)] >= 0) vertices[newIndex[size_t(i)]] = g.vertices[i];
    FreeRecords(g.vertices);
    g.vertices = vertices;
    g.vertexCount = kept;
    // Corners still carry old numbers, so they are checked against the old count held by newIndex,
    // since vertexCount has already shrunk. Out-of-range corners are left alone.
    for (int f = 0; f < g.faceCount; ++f)
        for (int32_t& c : g.faces[f].corner)
            if (c >= 0 && size_t(c) < newIndex.size()) c = newIndex[size_t(c)];
    return 0;
}

int qv_Model_RemoveDegenerateFaces(QV::Model* model)
{
    if (!model || !model->geometry) return 0;
    qvModelGeometry& g = *model->geometry;
    // Corners are range-checked before they index the vertices, so a face with a bad corner is
    // dropped too. The cross product's length is twice the area: perpendicular edges of 0.001 give
    // 0.000001 and stay, edges of 0.0001 give 0.00000001 and go.
    const auto keeps = [&](const qvModelFace& face) {
        for (int32_t c : face.corner)
            if (c < 0 || c >= g.vertexCount) return false;
        const qvV3& a = g.vertices[face.corner[0]].position;
        const qvV3& b = g.vertices[face.corner[1]].position;
        const qvV3& c = g.vertices[face.corner[2]].position;
        const qvV3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        const qvV3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        return std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) > 1.1920929e-7f;
    };
    int kept = 0;
    for (int f = 0; f < g.faceCount; ++f) kept += keeps(g.faces[f]) ? 1 : 0;
    // With no face left the faces stay as they are: an all-degenerate model keeps its mesh.
    if (kept == 0 || kept == g.faceCount) return 0;
    qvModelFace* faces = AllocRecords<qvModelFace>(size_t(kept));
    if (!faces) return qv_Fail(14);
    int out = 0;
    for (int f = 0; f < g.faceCount; ++f)
        if (keeps(g.faces[f])) faces[out++] = g.faces[f];
    FreeRecords(g.faces);
    g.faces = faces;
    g.faceCount = kept;
    return 0;
}

QV::Model* qv_Model_ReadLumpRecord(const char*, QV::Lump* lump, qvSceneStream& stream, uint32_t version)
{
    std::string name;
    if (version < 0x400) {
        // One byte more than is read, so a name filling all 32 bytes is still terminated.
        char fixed[33] = {};
        stream.ReadBytes(fixed, 32);
        name = fixed;
    } else {
        const uint32_t length = stream.ReadU32();
        // Checked before the bytes are touched, so a corrupt length cannot read past the stream's
        // end.
        if (length > stream.Left()) {
            stream.failed = true;
        } else {
            name.assign(reinterpret_cast<const char*>(stream.cursor), length);
            stream.Skip(length);
            // Skips the writer's padding to four bytes: length 5 skips 3, length 8 skips none.
            stream.Skip((4 - length % 4) % 4);
        }
    }
    if (stream.failed) {
        qv_SetLastError(30);
        return nullptr;
    }
    // Found or loaded from its file; a model that only a builder made is found by name. The lump
    // names it in the model table too.
    QV::Model* model = qv_Model_Load(name.c_str());
    if (!model) {
        model = qv_Model_Find(name.c_str(), 0);
        if (!model) {
            qv_SetLastError(57);
            return nullptr;
        }
        // qv_Model_Find gave no reference, so the one owed to the caller is taken here.
        model->AddRef();
    }
    if (lump) lump->modelIndex = qv_ModelTable_Enter(model);
    return model;
}

bool qv_Model_ReplaceMaterial(QV::Model* model, QV::Material* newMaterial, QV::Material* oldMaterial)
{
    if (!model) return false;
    bool replaced = false;
    // Compiled groups hold counted references, so each change goes through the material hooks;
    // faces hold plain pointers and are simply overwritten. A null oldMaterial matches faces using
    // the default material.
    if (model->prep)
        for (qvModelGroup& group : model->prep->material_groups) {
            if (group.material != oldMaterial) continue;
            qv_Material_ReleaseHook(oldMaterial);
            qv_Material_AddRefHook(newMaterial);
            group.material = newMaterial;
            replaced = true;
        }
    if (qvModelGeometry* g = model->geometry)
        for (int f = 0; f < g->faceCount; ++f) {
            if (g->faces[f].material != oldMaterial) continue;
            g->faces[f].material = newMaterial;
            replaced = true;
        }
    return replaced;
}
