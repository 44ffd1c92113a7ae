/*
 * Gathers the collision triangles around a body from a lump tree and keeps them until the body
 * leaves the region they were gathered for. An update first checks the cached region; on a miss it
 * builds a new one, opens the list, walks the tree from the root and commits the list. The walk
 * keeps the query in the list's frame and accumulates a lump-to-list matrix on its way through
 * octrees, pooled lumps, models and children. Faces pass the material filter before they take an
 * entry, and a full list ends the walk with an error code.
 */
#include "engine/dynamics/DynFaceCache.h"

#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Pools.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/render/Material.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

using QV::Lump;
using QV::Material;
using QV::Model;

namespace {

using namespace qvVec;

constexpr uint32_t kBodyListFull = 0x80; // the physics step saw this body's face list overflow

// While this is set, a refill leaves the cache's specialEnd at its previous value instead of
// taking the list's. It is atomic, so it may be switched from another thread than the one updating
// caches.
std::atomic<bool> g_replayPlayback{false};

Model* ModelOf(Lump* lump) { return lump && lump->object ? lump->object->GetModel() : nullptr; }

// Face flags: the source face's flag word for a render-mesh face (0 for editable geometry).
uint16_t MeshFaceFlags(const Model* model, int face)
{
    // Prepared triangles come first; a face index beyond them is looked up in the editable
    // geometry, and 0 is returned when neither has it.
    if (model->prep && face < model->prep->triangleCount()) return model->prep->triangles[size_t(face)].faceFlags;
    if (model->geometry && face < model->geometry->faceCount) return model->geometry->faces[face].faceFlags;
    return 0;
}

struct OctreeFaceUser {
    qvDynFaceList* list;
    const qvM34* lumpToList;
    uint32_t materialMask, materialValue;
    // Used for faces without a material of their own. It belongs to the lump whose tree is
    // queried, not to the lump of the octree entry.
    Material* defaultMaterial;
};

struct MemberUser {
    qvDynFaceList* list;
    const qvM34* lumpToList;
    const qvDynFaceQuery* query;
    uint32_t lumpMask, lumpValue, materialMask, materialValue;
    // 0 collects pooled lumps like ordinary ones, -1 reports the first one found, and another
    // value is a Lump pointer handed to the pool for binding.
    intptr_t binder;
};

// The octree query passes one user pointer to both of its callbacks, so the two records travel
// together and each callback takes its own half.
struct TreeUser {
    OctreeFaceUser faces;
    MemberUser members;
};

// The entry's faces go to the list carried by the entry's matrix and then the tree's.
int AppendOctreeFace(qvCollisionOctreeEntry& entry, int face, void* user)
{
    auto& u = static_cast<TreeUser*>(user)->faces;
    qvM34 m;
    const qvM34* carry = u.lumpToList;
    if (entry.hasMatrix) {
        // The product applies its first matrix first: entry to tree, then tree to list. Swapping
        // the two would put the faces in the wrong place.
        if (u.lumpToList) qv_M34_MulInto(entry.matrix, *u.lumpToList, m);
        else m = entry.matrix;
        carry = &m;
    }
    // Face 2 needs nine stored corners. An entry without a model or with too few corners is passed
    // over without ending the query.
    if (!entry.model || size_t(face) * 3 + 3 > entry.corners.size()) return QV_OK;
    return qv_DynFaceList_AddMeshFace(*u.list, face, entry.lump, entry.model, &entry.corners[size_t(face) * 3], carry,
                                      u.materialMask, u.materialValue, u.defaultMaterial);
}

struct ModelOctreeUser {
    qvDynFaceList* list;
    Lump* lump;
    const qvM34* lumpToList;
    uint32_t materialMask, materialValue;
    Material* defaultMaterial;
};

// A face of a model's own octree: the collecting lump's face.
int AppendModelOctreeFace(qvCollisionOctreeEntry&, int face, void* user)
{
    auto& u = *static_cast<ModelOctreeUser*>(user);
    // The corners are read from the model again and the entry is ignored, because the octree
    // belongs to the model while the face is to be recorded under the collecting lump.
    return qv_DynFaceList_AddModelFace(*u.list, face, u.lump, u.lumpToList, u.materialMask, u.materialValue,
                                       u.defaultMaterial);
}

// A moving member inside the box: with no pool binding its own tree is collected.
int CollectMember(qvCollisionOctreeMember& member, void* user)
{
    auto& u = static_cast<TreeUser*>(user)->members;
    if (member.lump && member.lump->poolNumber != 0) {
        if (u.binder == -1) return QV_COLLECT_POOLED_FOUND;
        if (u.binder != 0) {
            const int bound = qv_DynPool_Bind(member.lump, reinterpret_cast<Lump*>(u.binder));
            // A lump the pool accounts for adds no faces here. When the pool answers that it is
            // not pooled, the code falls through and collects it as ordinary geometry.
            if (bound != QV_POOL_NOT_POOLED) return 0;
        }
    }
    qvM34 m;
    const qvM34* carry = member.matrix;
    if (member.matrix && u.lumpToList) {
        qv_M34_MulInto(*member.matrix, *u.lumpToList, m);
        carry = &m;
    } else if (!member.matrix) {
        // A member without a matrix sits in the tree's own frame, so the tree's matrix alone
        // carries it; that may be null, which stands for the identity.
        carry = u.lumpToList;
    }
    // The query stays in the list's frame; the member's faces reach it by carry.
    return qv_DynFace_CollectFromLumpTree(member.lump, *u.query, u.list, carry, u.lumpMask, u.lumpValue,
                                          u.materialMask, u.materialValue, u.binder);
}

// The region a refill collects, in one frame: the body's box where the step starts, stretched
// by the displacement, joined by its boxes at the previous and the end placements, and grown by
// the margins.
struct Region {
    qvM34 frame, inverse;
    qvBox box;
    float volume;
};

// Builds the region in the given frame. The body's box is brought in first, then stretched and
// joined, and the margins come last so that they lie outside the whole movement.
Region RegionIn(const qvM34& frame, const qvBox& box, const qvM34& matrix, const qvV3* displacement,
                const qvM34* previous, const qvM34* end, const float margins[6])
{
    Region r;
    r.frame = frame;
    // This inverse holds for a frame of unit, perpendicular axes; a scaled frame would not be
    // undone by it.
    qv_M34_InvertOrthonormalInto(frame, r.inverse);
    qvM34 toFrame;
    // Compares addresses, not values. The caller passes the same matrix twice to ask for the
    // body's own frame, where the box needs no transform and so does not grow.
    if (&frame == &matrix) {
        r.box = box; // the body's own frame
    } else {
        qv_M34_MulInto(matrix, r.inverse, toFrame);
        qv_BBox_Transform(box, toFrame, r.box);
    }
    if (displacement) {
        qvV3 d;
        qv_M33_MulV3(frame, *displacement, d); // into the region's frame
        for (int k = 0; k < 3; ++k) {
            const float v = (&d.x)[k];
            // Each axis moves just the side the body travels towards: a side from 0 to 1 with a
            // displacement of -3 becomes -3 to 1.
            if (v < 0) (&r.box.min.x)[k] += v;
            else (&r.box.max.x)[k] += v;
        }
    }
    for (const qvM34* at : {previous, end}) {
        if (!at) continue;
        qv_M34_MulInto(*at, r.inverse, toFrame);
        qvBox there;
        qv_BBox_Transform(box, toFrame, there);
        qv_BBox_Union(r.box, there, r.box);
    }
    // The first three margins are added to the minimum, so they must be negative to widen the box;
    // the last three are added to the maximum.
    for (int k = 0; k < 3; ++k) {
        (&r.box.min.x)[k] += margins[k];
        (&r.box.max.x)[k] += margins[3 + k];
    }
    r.volume = 1;
    // An inverted side counts as zero. Without the clamp, two negative sides would multiply into a
    // positive volume.
    for (int k = 0; k < 3; ++k) r.volume *= std::max(0.0f, (&r.box.max.x)[k] - (&r.box.min.x)[k]);
    return r;
}

// The body's frame turned by the least rotation that brings its axis nearest the sweep onto the
// sweep; false when the body does not move or already moves along an axis.
bool SweepFrame(const qvM34& matrix, const qvV3& sweepWorld, qvM34& out)
{
    qvV3 d;
    qv_M33_MulV3(matrix, sweepWorld, d); // into the body's frame
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negation so that a length that is not a number is refused too.
    if (!(length > 1e-6f)) return false;
    d = qvV3{d.x / length, d.y / length, d.z / length};
    // Picks the axis with the largest component and gives it that component's sign. For d = (0.6,
    // -0.8, 0) this is e = (0, -1, 0), so the turn is never more than about 55 degrees.
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs((&d.x)[i]) > std::fabs((&d.x)[k])) k = i;
    qvV3 e{};
    (&e.x)[k] = (&d.x)[k] < 0 ? -1.0f : 1.0f;
    // Rodrigues' turn of e onto d: u -> u + v x u + v x (v x u) / (1 + c), v = e x d, c = e.d.
    qvV3 v;
    qv_V3_Cross(e, d, v);
    // The squared length of v is the squared sine of the angle, so a sweep within about 1e-5
    // radians of an axis counts as already aligned.
    if (qv_V3_Dot(v, v) < 1e-10f) return false;
    // Because e is the nearest signed axis, c is at least about 0.577 and the divisions by 1 + c
    // below stay well away from zero.
    const float c = qv_V3_Dot(e, d);
    const qvV3* axes[3] = {&matrix.X, &matrix.Y, &matrix.Z};
    qvV3* outAxes[3] = {&out.X, &out.Y, &out.Z};
    // Turns each unit axis in the body's frame and then expresses it through the body's axes. With
    // d = (0.6, -0.8, 0), v is (0, 0, 0.6) and c is 0.8, which takes (0, -1, 0) exactly onto d.
    for (int j = 0; j < 3; ++j) {
        qvV3 u{}, vu, vvu;
        (&u.x)[j] = 1;
        qv_V3_Cross(v, u, vu);
        qv_V3_Cross(v, vu, vvu);
        const qvV3 a{u.x + vu.x + vvu.x / (1 + c), u.y + vu.y + vvu.y / (1 + c), u.z + vu.z + vvu.z / (1 + c)};
        *outAxes[j] = qvV3{a.x * axes[0]->x + a.y * axes[1]->x + a.z * axes[2]->x,
                           a.x * axes[0]->y + a.y * axes[1]->y + a.z * axes[2]->y,
                           a.x * axes[0]->z + a.y * axes[1]->z + a.z * axes[2]->z};
    }
    out.P = matrix.P;
    return true;
}

bool SameTurn(const qvM34& a, const qvM34& b)
{
    // The comparison is exact on purpose of the shortcut that uses it: any difference in rotation,
    // however small, takes the general transform, which gives the right box in both cases.
    return a.X.x == b.X.x && a.X.y == b.X.y && a.X.z == b.X.z && a.Y.x == b.Y.x && a.Y.y == b.Y.y && a.Y.z == b.Y.z &&
           a.Z.x == b.Z.x && a.Z.y == b.Z.y && a.Z.z == b.Z.z;
}

bool StrictlyInside(const qvBox& inner, const qvBox& outer)
{
    // A box touching the region's bound counts as outside, so the margins are what leave a body at
    // rest the room to reuse its faces.
    return inner.min.x > outer.min.x && inner.min.y > outer.min.y && inner.min.z > outer.min.z &&
           inner.max.x < outer.max.x && inner.max.y < outer.max.y && inner.max.z < outer.max.z;
}

// Copies the list's address and count into the cache. It has to run after anything that may move
// or refill the list, which is why both ways out of an update call it. An indirect list shows a
// count of 0, since its data are pointers and not faces.
void MirrorFaces(qvDynFaceCache& cache)
{
    cache.faces = cache.list ? cache.list->Direct() : nullptr;
    cache.count = cache.list && !cache.list->indirect ? cache.list->count : 0;
}

} // namespace

Material* qv_DynFace_ModelFaceMaterial(const Model* model, int face)
{
    if (!model || face < 0) return nullptr;
    // A null result means the face has no material of its own, and callers then use their default.
    if (model->prep) return qv_Model_GetTriangleMaterial(model, face);
    const qvModelGeometry* g = model->geometry;
    return g && face < g->faceCount ? g->faces[face].material : nullptr;
}

int qv_DynFace_ModelFaceCount(const Model* model)
{
    if (!model) return 0;
    // Uses the same precedence as the corner lookup, prepared data before geometry, so that
    // indices below this count refer to the same source.
    if (model->prep) return model->prep->triangleCount();
    return model->geometry ? model->geometry->faceCount : 0;
}

bool qv_DynFace_ModelFaceCorners(const Model* model, int face, qvV3 corners[3])
{
    if (!model || face < 0) return false;
    if (const qvModelData* prep = model->prep) {
        if (face >= prep->triangleCount()) return false;
        const qvModelTriangle& t = prep->triangles[size_t(face)];
        const std::vector<qvV3>& p = prep->positions[0];
        for (int k = 0; k < 3; ++k) {
            // Each index is checked before use. On a false return some corners may already have
            // been written, so the caller must not read them.
            if (t.v[k] < 0 || size_t(t.v[k]) >= p.size()) return false;
            corners[k] = p[size_t(t.v[k])];
        }
        return true;
    }
    const qvModelGeometry* g = model->geometry;
    if (!g || face >= g->faceCount) return false;
    for (int k = 0; k < 3; ++k) {
        const int v = g->faces[face].corner[k];
        if (v < 0 || v >= g->vertexCount) return false;
        corners[k] = g->vertices[v].position;
    }
    return true;
}

Material* qv_DynFace_LumpMaterial(const Lump* lump)
{
    // The slot holds a material or a plain colour; only a material serves as the default.
    if (!lump || !lump->colour) return nullptr;
    // The cast gives null for a plain colour, which leaves the lump without a default material.
    return dynamic_cast<Material*>(lump->colour);
}

// Callers test (groups & mask) == value: with mask 3 and value 1, groups 5 pass and groups 7 do
// not.
uint32_t qv_DynFace_LumpGroups(const Lump* lump) { return lump ? lump->rayMask : 0; }

int qv_DynFaceList_AddModelFace(qvDynFaceList& list, int face, Lump* lump, const qvM34* matrix, uint32_t materialMask,
                                uint32_t materialValue, Material* defaultMaterial)
{
    Model* model = ModelOf(lump);
    qvV3 corners[3];
    // A missing model, an indirect list or a bad face index counts as nothing to add rather than
    // as an error, so a walk over many faces continues.
    if (!model || list.indirect || !qv_DynFace_ModelFaceCorners(model, face, corners)) return QV_OK;
    return qv_DynFaceList_AddMeshFace(list, face, lump, model, corners, matrix, materialMask, materialValue,
                                      defaultMaterial);
}

int qv_DynFaceList_AddMeshFace(qvDynFaceList& list, int face, Lump* lump, const Model* model, const qvV3 corners[3],
                               const qvM34* matrix, uint32_t materialMask, uint32_t materialValue,
                               Material* defaultMaterial)
{
    // Stores one face with the plane, flags and material that collision needs. The lump must be
    // given, since its mirrored flag is read without a check.
    if (list.indirect) return QV_OK;
    Material* material = qv_DynFace_ModelFaceMaterial(model, face);
    if (!material) material = defaultMaterial;
    uint32_t materialFlags = 0;
    uint8_t surfaceFlags = 0;
    // The filters apply to a material, so a face with neither its own nor a default one gets
    // through whatever the mask and value are.
    if (material) {
        if ((material->surfaceFlags & materialMask) != materialValue) return QV_OK;
        if (material->drawFlags & QV_MATERIAL_NO_COLLISION) return QV_OK;
        materialFlags = material->drawFlags;
        if (const qvSurfaceMaterial* s = qv_PhysMaterial_Get(int(material->substance))) surfaceFlags = s->surfaceFlags;
    }
    // Room is made after the filters, so a rejected face neither grows the list nor reports it
    // full.
    if (list.count >= list.capacity && qv_DynFaceList_Grow(list) != 0) return qv_Fail(QV_ERR_FACE_LIST_FULL);
    qvDynFace& f = list.Direct()[list.count];
    f = qvDynFace{};
    for (int k = 0; k < 3; ++k) {
        if (matrix) qv_M34_TransformPoint(*matrix, corners[k], f.p[k]);
        else f.p[k] = corners[k];
    }
    // The plane comes from the carried corners and is turned over for a mirrored lump, whose
    // transform reverses the corner order.
    qv_DynFace_SetPlane(f, (lump->flags & LUMP_MIRRORED) != 0);
    bool markedSpecial = false;
    f.flags = qv_DynFace_MeshFaceFlags(MeshFaceFlags(model, face), materialFlags, surfaceFlags, markedSpecial);
    f.sourceLump = lump;
    f.faceIndex = face;
    f.renderMaterial = material;
    f.material = material ? int32_t(material->substance) : 0;
    // Counted once it is complete; the special end is set afterwards because it is one past this
    // face.
    ++list.count;
    if (markedSpecial) list.specialEnd = list.count;
    return QV_OK;
}

int qv_DynFaceList_AddTriangle(qvDynFaceList& list, int face, Lump* lump, const qvV3& P, const qvV3& Q, const qvV3& R,
                               const qvM34* matrix, uint32_t materialMask, uint32_t materialValue,
                               Material* defaultMaterial, uint8_t flagByte)
{
    const Model* model = ModelOf(lump);
    const qvModelGeometry* g = model ? model->geometry : nullptr;
    // Looks for the material in the editable geometry alone; prepared triangles are not consulted
    // here.
    Material* material = g && face >= 0 && face < g->faceCount ? g->faces[face].material : nullptr;
    if (!material) material = defaultMaterial;
    if (material) {
        if ((material->surfaceFlags & materialMask) != materialValue) return QV_OK;
        if (material->drawFlags & QV_MATERIAL_NO_COLLISION) return QV_OK;
    }
    const int r = qv_DynFaceList_AddCorners(list, face, lump, lump && (lump->flags & LUMP_MIRRORED), P, Q, R, matrix,
                                            material, material ? material->drawFlags : 0, flagByte);
    // The corner routine does not record the substance, so it is written into the entry just
    // added. Success means the list is direct and has at least one face, which makes the index
    // valid.
    if (r == QV_OK && material) list.Direct()[list.count - 1].material = int32_t(material->substance);
    return r;
}

int qv_DynFace_CollectFromModel(Lump* lump, const qvDynFaceQuery& query, const qvM34* lumpToQuery,
                                const qvM34* lumpToList, uint32_t materialMask, uint32_t materialValue,
                                qvDynFaceList& list, Material* defaultMaterial)
{
    // The lump needs an object with a model; the tree walk ignores this result and goes on.
    if (!lump || !lump->object) return QV_COLLECT_NO_OBJECT;
    Model* model = lump->object->GetModel();
    if (!model) return QV_COLLECT_NO_OBJECT;
    // The query in the model's frame: the box's frame carried on by the inverse of lumpToQuery.
    qvDynFaceQuery local = query;
    // An unbounded query needs no carrying, as it stays unbounded in whichever frame the model
    // uses.
    if (lumpToQuery && query.box) {
        qvM34 toModel, boxToModel;
        // A matrix without an inverse gives no way to place the box in the model's frame, so the
        // model adds no faces and no error is raised.
        if (!qv_M34_Invert(*lumpToQuery, toModel)) return QV_OK;
        qv_M34_MulInto(query.matrix, toModel, boxToModel);
        qv_DynFace_SetQueryBox(local, query.box, &boxToModel);
    }
    if (qvCollisionOctree* octree = qv_CollisionOctree_OfModel(model)) {
        // The model's octree is in the model's frame, which is the lump's.
        qvM34 octreeToBox = query.inverse, boxToOctree = query.matrix;
        // Both directions are composed through the query's frame: model to query to box, and box
        // to query to model. They must stay inverse to each other.
        if (lumpToQuery) {
            qvM34 toModel;
            if (!qv_M34_Invert(*lumpToQuery, toModel)) return QV_OK;
            qv_M34_MulInto(*lumpToQuery, query.inverse, octreeToBox);
            qv_M34_MulInto(query.matrix, toModel, boxToOctree);
        }
        ModelOctreeUser user{&list, lump, lumpToList, materialMask, materialValue, defaultMaterial};
        // With an octree the query returns from here, so the loop over the faces below runs just
        // for models that have none.
        return qv_CollisionOctree_QueryBox(octree, query.box ? *query.box : query.carried, &octreeToBox, &boxToOctree,
                                           &local.carried, AppendModelOctreeFace, nullptr, &user, 0, 0);
    }
    const int n = qv_DynFace_ModelFaceCount(model);
    for (int i = 0; i < n; ++i) {
        qvDynFace f;
        if (!qv_DynFace_ModelFaceCorners(model, i, f.p)) continue;
        // This plane serves the overlap test in the model's frame. The test uses the distance
        // without its sign, so mirroring is left out; the stored face gets its own plane in the
        // list's frame.
        qv_DynFace_SetPlane(f, false);
        if (!qv_DynFace_OverlapsQueryBox(f, local)) continue;
        // Prepared faces go by index and keep their mesh flag bits. Editable faces pass their
        // corners and the low byte of the flag word, so 0x10e0 arrives as 0xe0.
        const int r = model->prep ? qv_DynFaceList_AddModelFace(list, i, lump, lumpToList, materialMask, materialValue,
                                                                defaultMaterial)
                                  : qv_DynFaceList_AddTriangle(list, i, lump, f.p[0], f.p[1], f.p[2], lumpToList,
                                                               materialMask, materialValue, defaultMaterial,
                                                               uint8_t(model->geometry->faces[i].faceFlags));
        if (r != QV_OK) return r;
    }
    return QV_OK;
}

// The starting lump's own matrix is not applied: with a null lumpToList the list's frame is that
// lump's frame. A null list still walks the tree to find or bind pooled lumps, without storing
// faces.
int qv_DynFace_CollectFromLumpTree(Lump* lump, const qvDynFaceQuery& query, qvDynFaceList* list,
                                   const qvM34* lumpToList, uint32_t lumpMask, uint32_t lumpValue,
                                   uint32_t materialMask, uint32_t materialValue, intptr_t binder)
{
    if (!lump) return QV_COLLECT_NULL_LUMP;
    // Returning here leaves out the hidden lump's children as well.
    if (lump->flags & LUMP_HIDDEN) return QV_OK;
    // A collision tree stands in for the lump's own model and its children: this branch returns in
    // each case, so neither is walked below.
    if ((lump->flags & LUMP_HAS_COLLISION) && lump->collisionTree) {
        auto* octree = static_cast<qvCollisionOctree*>(lump->collisionTree);
        if (octree->tag != QV_OCTREE_TAG) return QV_OK;
        // The query's faces' frame is the tree's: the octree's frame is this lump's.
        qvM34 octreeToBox = query.inverse, boxToOctree = query.matrix;
        // Carries the query's two matrices into the tree's frame, so that the octree can be
        // searched without moving its contents.
        if (lumpToList) {
            qvM34 toLump;
            if (!qv_M34_Invert(*lumpToList, toLump)) return QV_OK;
            qv_M34_MulInto(*lumpToList, query.inverse, octreeToBox);
            qv_M34_MulInto(query.matrix, toLump, boxToOctree);
        }
        TreeUser user{{list, lumpToList, materialMask, materialValue, qv_DynFace_LumpMaterial(lump)},
                      {list, lumpToList, &query, lumpMask, lumpValue, materialMask, materialValue, binder}};
        const qvBox unbounded = query.carried;
        // Without a list there is no face callback, but members are still visited so that pooled
        // ones can be bound.
        const int r = qv_CollisionOctree_QueryBox(octree, query.box ? *query.box : unbounded, &octreeToBox,
                                                  &boxToOctree, nullptr, list ? AppendOctreeFace : nullptr,
                                                  CollectMember, &user, lumpMask, lumpValue);
        // A member without a lump is no reason to fail the collection.
        return r == QV_COLLECT_NULL_LUMP ? QV_OK : r;
    }
    if (binder != 0 && lump->poolNumber != 0) {
        // A pooled lump: its body collides for itself once bound; a nearby one is bound (or, for
        // binder -1, reported).
        if (qv_DynLump_Physics(lump)) return QV_OK;
        // A pooled lump without a template box is not handled here; it falls through and is
        // collected like an ordinary one.
        if (const qvBox* box = qv_DynPool_TemplateBox(lump)) {
            qvBox carried;
            if (lumpToList) qv_BBox_Transform(*box, *lumpToList, carried);
            else carried = *box;
            if (!qv_BBox_Overlap(carried, query.carried)) return QV_OK;
            // The group filter applies to reporting; binding below goes by the overlap of the
            // boxes alone.
            if (binder == -1)
                return (qv_DynFace_LumpGroups(lump) & lumpMask) == lumpValue ? int(QV_COLLECT_POOLED_FOUND) : int(QV_OK);
            qv_DynPool_Bind(lump, reinterpret_cast<Lump*>(binder));
            return QV_OK;
        }
    }
    Model* model = ModelOf(lump);
    if (model && list && (qv_DynFace_LumpGroups(lump) & lumpMask) == lumpValue) {
        qvBox modelBox{model->boxMin, model->boxMax}, carried;
        if (lumpToList) qv_BBox_Transform(modelBox, *lumpToList, carried);
        else carried = modelBox;
        // Compares bounds in the list's frame first, so a model far from the query costs one box
        // transform and not a pass over its faces.
        if (qv_BBox_Overlap(carried, query.carried)) {
            // Just a full list ends the walk; the other results of this call are dropped and the
            // children are still visited.
            if (qv_DynFace_CollectFromModel(lump, query, lumpToList, lumpToList, materialMask, materialValue, *list,
                                            qv_DynFace_LumpMaterial(lump)) == QV_ERR_FACE_LIST_FULL)
                return QV_ERR_FACE_LIST_FULL;
        }
    }
    for (Lump* c = lump->child; c; c = c->next) {
        qvM34 m;
        const qvM34* childMatrix = &c->matrix;
        // An absolute child's matrix does not depend on its parents, so it is used as it stands.
        // Otherwise the child's matrix is applied first and the parent's after it.
        if (!(c->flags & LUMP_ABSOLUTE) && lumpToList) {
            qv_M34_MulInto(c->matrix, *lumpToList, m);
            childMatrix = &m;
        }
        const int r = qv_DynFace_CollectFromLumpTree(c, query, list, childMatrix, lumpMask, lumpValue, materialMask,
                                                     materialValue, binder);
        // A full list or a reported pooled lump stops the siblings too and is passed up to the
        // caller.
        if (r != QV_OK && r != QV_COLLECT_NULL_LUMP) return r;
    }
    return QV_OK;
}

// ---- Face caches ---------------------------------------------------------------------------------

qvDynFaceCache* qv_DynFaceCache_New(Lump* root, int capacity, int step, qvDynFaceList* store, int limit)
{
    // With a store the list is a window, and capacity and step go unused; without one the list has
    // its own data, and limit goes unused.
    qvDynFaceList* list = store ? qv_DynFaceList_NewWindow(store, limit) : qv_DynFaceList_New(capacity, step);
    if (!list) return nullptr;
    void* block = qv_Mem_Alloc(sizeof(qvDynFaceCache), QV_MEM_ZERO);
    if (!block) {
        qv_DynFaceList_Free(list);
        return nullptr;
    }
    qvDynFaceCache* cache = new (block) qvDynFaceCache{};
    cache->root = root;
    cache->list = list;
    qv_M34_SetIdentity(cache->current);
    qv_M34_SetIdentity(cache->cacheMatrix);
    qv_M34_SetIdentity(cache->cacheInverse);
    return cache;
}

void qv_DynFaceCache_Free(qvDynFaceCache* cache)
{
    if (!cache) return;
    qv_DynFaceList_Free(cache->list);
    // The second list is freed with the cache, so it must not be shared with another owner. The
    // root lump is left alone, as is the store behind a window.
    qv_DynFaceList_Free(cache->subList);
    qv_Mem_Free(cache);
}

bool qv_DynFaceCache_NeedsRefill(const qvDynFaceCache& cache, const qvBox& box, const qvM34& matrix, const qvM34* end)
{
    // A window can lose its faces to other windows of the store while the cache still calls itself
    // valid, so both are checked.
    if (!cache.valid || (cache.list && !qv_DynFaceList_IsValid(*cache.list))) return true;
    // The cached region is a box, so a sweep whose two ends lie inside it lies inside it too.
    qvM34 toCached;
    qv_M34_MulInto(matrix, cache.cacheInverse, toCached);
    qvBox carried;
    qv_BBox_Transform(box, toCached, carried);
    if (!StrictlyInside(carried, cache.cachedBox)) return true;
    if (!end) return false;
    // With a region from -2 to 2 and a box from -1 to 1, a move of 0.5 ends at 1.5 and keeps the
    // faces, while a move of 1 ends at 2, touches the bound and asks for a refill.
    if (SameTurn(*end, matrix)) {
        // Moved without turning (the usual step): the same box, carried along the move.
        const qvV3 move{end->P.x - matrix.P.x, end->P.y - matrix.P.y, end->P.z - matrix.P.z};
        qvV3 d;
        qv_M33_MulV3(cache.cacheMatrix, move, d);
        carried.min = qvV3{carried.min.x + d.x, carried.min.y + d.y, carried.min.z + d.z};
        carried.max = qvV3{carried.max.x + d.x, carried.max.y + d.y, carried.max.z + d.z};
    } else {
        qv_M34_MulInto(*end, cache.cacheInverse, toCached);
        qv_BBox_Transform(box, toCached, carried);
    }
    return !StrictlyInside(carried, cache.cachedBox);
}

int qv_DynFaceCache_Update(qvDynFaceCache& cache, const qvM34* previous, const qvBox& box, const qvM34& matrix,
                           const qvV3* displacement, intptr_t binder, bool& rebuilt, const qvM34* end)
{
    rebuilt = false;
    if (cache.subList) {
        cache.objectBox = box;
        cache.current = matrix;
    }
    if (!qv_DynFaceCache_NeedsRefill(cache, box, matrix, end)) {
        // The body moves within the cached region, so its smaller list is filtered again even when
        // the faces are reused.
        if (cache.subList && cache.list) qv_DynFaceList_FilterByBox(*cache.list, *cache.subList, &box, &matrix);
        MirrorFaces(cache);
        return QV_OK;
    }
    rebuilt = true;
    // The region is a box in a frame of its own: the body's, or, for a body sweeping across its
    // axes, the body's frame turned onto the sweep when that box is the smaller (a diagonal
    // sweep's box in the body's frame holds about twice the floor the sweep crosses).
    Region region = RegionIn(matrix, box, matrix, displacement, previous, end, cache.margins);
    // The displacement decides the sweep's direction when given; otherwise it is the way from the
    // start to the end placement.
    qvV3 sweep{};
    if (displacement) sweep = *displacement;
    else if (end) sweep = qvV3{end->P.x - matrix.P.x, end->P.y - matrix.P.y, end->P.z - matrix.P.z};
    qvM34 turned;
    if (SweepFrame(matrix, sweep, turned)) {
        const Region along = RegionIn(turned, box, matrix, displacement, previous, end, cache.margins);
        // A turned frame's box holds the body's box less tightly and its queries test faces
        // against a turned box, so it is taken only where it saves a quarter of the region.
        if (along.volume < 0.75f * region.volume) region = along;
    }
    cache.cacheMatrix = region.frame;
    cache.cacheInverse = region.inverse;
    cache.cachedBox = region.box;
    // Set before collecting and whatever the outcome, so after an overflow the same region is not
    // collected again until the body leaves it or the cache is invalidated. The caller learns of
    // the failure from the result.
    cache.valid = 1;
    int result = QV_OK;
    if (!cache.root) {
        if (cache.list) {
            // Without a root there is nothing to collect. Opening empties the list and gives a
            // window a current generation, so it does not ask for a refill at once.
            qv_DynFaceList_Open(*cache.list);
            cache.list->specialEnd = 0;
        }
        cache.specialEnd = 0;
    } else if (cache.list) {
        qvDynFaceQuery query;
        qv_DynFace_SetQueryBox(query, &cache.cachedBox, &cache.cacheMatrix);
        // Opening does not clear the special end, so it is done here; a value left from the last
        // fill could lie past the new count.
        cache.list->specialEnd = 0;
        const qvPhysicsObject* body =
            binder && binder != -1 && qv_DynObject_HasLumpLayout() ? qv_DynLump_Physics(reinterpret_cast<Lump*>(binder))
                                                                   : nullptr;
        qv_DynFaceList_Open(*cache.list);
        // For a body marked with an overflowed list the tree is walked without a list: nearby
        // pooled lumps still get bound, and the list stays empty.
        if (body && (body->flags & kBodyListFull)) {
            result = qv_DynFace_CollectFromLumpTree(cache.root, query, nullptr, nullptr, cache.lumpMask,
                                                    cache.lumpValue, cache.materialMask, cache.materialValue, binder);
        } else {
            result = qv_DynFace_CollectFromLumpTree(cache.root, query, cache.list, nullptr, cache.lumpMask,
                                                    cache.lumpValue, cache.materialMask, cache.materialValue, binder);
            // Committed also when the list filled up, so the faces gathered until then stay
            // reserved in the store.
            qv_DynFaceList_Commit(*cache.list);
        }
        if (result == QV_COLLECT_NULL_LUMP) result = QV_OK;
        if (!g_replayPlayback.load()) cache.specialEnd = cache.list->specialEnd;
    }
    if (cache.subList && cache.list) qv_DynFaceList_FilterByBox(*cache.list, *cache.subList, &box, &matrix);
    MirrorFaces(cache);
    return result;
}

// Hands out the root and marks the cache for a refill, since the caller may change what lies
// beneath it. The cache keeps its own pointer to the root.
int qv_DynFaceCache_TakeRootLump(qvDynFaceCache* cache, Lump** out)
{
    if (!cache) {
        if (out) *out = nullptr;
        return QV_OK;
    }
    cache->valid = 0;
    if (out) *out = cache->root;
    return QV_OK;
}

// Asks whether the box meets the region, not whether it lies inside. An awake body is answered
// from the region alone; for a resting one, overwritten faces clear the valid flag and give false.
bool qv_DynFaceCache_CoversBox(qvDynFaceCache& cache, const qvBox& box, bool awake)
{
    if (!cache.valid) return false;
    qvBox carried;
    qv_BBox_Transform(box, cache.cacheInverse, carried);
    if (!qv_BBox_Overlap(carried, cache.cachedBox)) return false;
    if (awake || (cache.list && qv_DynFaceList_IsValid(*cache.list))) return true;
    cache.valid = 0;
    return false;
}

qvDynFaceCache* qv_DynObject_GetFaceCache(Lump* lump)
{
    const qvPhysicsObject* body = lump && qv_DynObject_HasLumpLayout() ? qv_DynLump_Physics(lump) : nullptr;
    // Null stands equally for no lump, no body and a body without a cache.
    return body ? body->faceCache : nullptr;
}

int qv_DynObject_InvalidateFaceCache(Lump* lump)
{
    qvDynFaceCache* cache = qv_DynObject_GetFaceCache(lump);
    if (!cache) return qv_Fail(QV_ERR_NO_FACE_CACHE);
    // The faces stay where they are; the next update sees the flag and collects anew.
    cache->valid = 0;
    return QV_OK;
}

bool qv_DynObject_CacheCoversBox(qvPhysicsObject* body, const qvBox& box)
{
    if (!body) return false;
    // Searches the body and then its children depth first, stopping at the first hit. The check
    // can clear the valid flag of a resting body's cache on the way.
    if (body->faceCache && qv_DynFaceCache_CoversBox(*body->faceCache, box, body->resting == 0)) return true;
    for (qvPhysicsObject* c = body->firstChild; c; c = c->nextSibling)
        if (qv_DynObject_CacheCoversBox(c, box)) return true;
    return false;
}

void qv_DynFaceCache_SetReplayPlayback(bool playing) { g_replayPlayback.store(playing); }
