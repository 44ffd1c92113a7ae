// Collecting collision faces out of the models of a lump tree, and the face caches of bodies.
// Collection copies every triangle that overlaps a query box into a face list, in the list's
// frame, with its material's filtering; lumps carrying a collision octree answer through the
// octree instead of their subtree. A body's face cache holds the faces of a region larger than
// the body (its box, its motion and margins) and collects again only when the body's box leaves
// that region or the shared store overwrote its window. Dynamics thread; the query box is a
// record on the caller's stack.
#pragma once

#include "engine/dynamics/DynFace.h"

#include <cstdint>

namespace QV {
class Lump;
class Material;
class Model;
} // namespace QV

enum : int {
    QV_COLLECT_NULL_LUMP = -1,
    QV_COLLECT_NO_OBJECT = 72,
    QV_COLLECT_POOLED_FOUND = 193,
    QV_ERR_NO_FACE_CACHE = 195, // "dynamics: Object has no cache"
};
enum : uint32_t {
    QV_MATERIAL_NO_COLLISION = 0x4000, // material flag word: faces never collected
};

// The material of a face: the face map's editable face when there is one, else the group's.
QV::Material* qv_DynFace_ModelFaceMaterial(const QV::Model* model, int face);
// The triangle's corners in the model's frame (the render mesh, else the editable geometry).
bool qv_DynFace_ModelFaceCorners(const QV::Model* model, int face, qvV3 corners[3]);
int qv_DynFace_ModelFaceCount(const QV::Model* model);

// Appends triangle face of the lump's model, carried by matrix (null: as it is), when its
// material (or the default) passes the filter and collides. 0, or 192 when the list is full.
int qv_DynFaceList_AddModelFace(qvDynFaceList& list, int face, QV::Lump* lump, const qvM34* matrix,
                                uint32_t materialMask, uint32_t materialValue, QV::Material* defaultMaterial);
// Appends a triangle given by its corners (a model without a render mesh): its material is the
// editable face's (or the default), filtered as above; flags from flagByte's edge bits and the
// material's sidedness, the plane turned round for a mirrored lump. 0, or 192 when full.
int qv_DynFaceList_AddTriangle(qvDynFaceList& list, int face, QV::Lump* lump, const qvV3& P, const qvV3& Q,
                               const qvV3& R, const qvM34* matrix, uint32_t materialMask, uint32_t materialValue,
                               QV::Material* defaultMaterial, uint8_t flagByte);
// The same with the corners (model frame) at hand.
int qv_DynFaceList_AddMeshFace(qvDynFaceList& list, int face, QV::Lump* lump, const QV::Model* model,
                               const qvV3 corners[3], const qvM34* matrix, uint32_t materialMask,
                               uint32_t materialValue, QV::Material* defaultMaterial);
// Appends the faces of one lump's model that overlap the query (in the query's faces' frame,
// carried by lumpToQuery); their corners go to the list by lumpToList. 0, 192, or 72 without an
// object.
int qv_DynFace_CollectFromModel(QV::Lump* lump, const qvDynFaceQuery& query, const qvM34* lumpToQuery,
                                const qvM34* lumpToList, uint32_t materialMask, uint32_t materialValue,
                                qvDynFaceList& list, QV::Material* defaultMaterial);
// Walks the tree from lump appending the faces overlapping the query (whose faces' frame is
// lump's). list may be null (only pooled lumps are looked for); lumpToList null is the identity.
// binder: 0, -1 (only look for a pooled lump) or the lump of the body whose cache is being built.
// 0, -1 for a null lump, 192 when the list filled up, 193 for a pooled lump found with binder -1.
int qv_DynFace_CollectFromLumpTree(QV::Lump* lump, const qvDynFaceQuery& query, qvDynFaceList* list,
                                   const qvM34* lumpToList, uint32_t lumpMask, uint32_t lumpValue,
                                   uint32_t materialMask, uint32_t materialValue, intptr_t binder);
// The lump's material slot when it holds a material, else null.
QV::Material* qv_DynFace_LumpMaterial(const QV::Lump* lump);
// A lump's collision-group bits.
uint32_t qv_DynFace_LumpGroups(const QV::Lump* lump);

// ---- Face caches ---------------------------------------------------------------------------------

// A cache for root with its own face list of capacity faces (growing by step), or a window onto
// store when one is given. Null when the memory is not there.
qvDynFaceCache* qv_DynFaceCache_New(QV::Lump* root, int capacity, int step, qvDynFaceList* store = nullptr,
                                    int limit = 0);
void qv_DynFaceCache_Free(qvDynFaceCache* cache);
// Brings the cache up to date for the body's box (body frame) at matrix (body to root lump).
// previous: the matrix of the step before (its box joins the region); displacement: the motion
// the region reaches ahead, in the root's frame; end: where the step takes the body (null: it
// stays at matrix). The faces are collected again whenever the box swept from matrix to end is
// not inside the cached region, so a body never meets a face the cache left out, however fast
// it moves. rebuilt tells whether the faces were collected again. 0 when they were re-used,
// else the collection's result.
int qv_DynFaceCache_Update(qvDynFaceCache& cache, const qvM34* previous, const qvBox& box, const qvM34& matrix,
                           const qvV3* displacement, intptr_t binder, bool& rebuilt, const qvM34* end = nullptr);
// True when the box swept from matrix to end (null: the box at matrix alone) is not strictly
// inside the cached region, or the cache is not valid.
bool qv_DynFaceCache_NeedsRefill(const qvDynFaceCache& cache, const qvBox& box, const qvM34& matrix,
                                 const qvM34* end = nullptr);
int qv_DynFaceCache_TakeRootLump(qvDynFaceCache* cache, QV::Lump** out);
// Whether the cache is valid and its region overlaps box (in the root's frame).
bool qv_DynFaceCache_CoversBox(qvDynFaceCache& cache, const qvBox& box, bool awake);
// The face cache of the lump's body, or null.
qvDynFaceCache* qv_DynObject_GetFaceCache(QV::Lump* lump);
// Clears the valid byte of the lump's body's cache: 0, or 195 without a body or a cache.
int qv_DynObject_InvalidateFaceCache(QV::Lump* lump);
// Whether the body, or a body jointed below it, has a valid cache whose region overlaps box (in
// the root's frame); a resting body whose window was overwritten loses its cache's valid byte.
bool qv_DynObject_CacheCoversBox(qvPhysicsObject* body, const qvBox& box);
// While set, a collection keeps the cache's special end (action replay playback).
void qv_DynFaceCache_SetReplayPlayback(bool playing);
