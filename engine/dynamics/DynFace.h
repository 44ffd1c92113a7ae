// Collision faces of static scenery and the lists that hold them. A qvDynFaceList holds faces
// directly or points at faces held elsewhere; a list may also be a window onto a store, a large
// direct list whose entries many windows share as a ring: a window is opened at the store's fill
// position, filled, committed, and stays readable until the ring wraps past it. Box queries take
// a qvDynFaceQuery record on the caller's stack, so two worlds (or a test thread) may query at
// once; the lists themselves are used by one thread at a time.
#pragma once

#include "engine/physics/PhysicsObject.h"

#include <cstdint>

constexpr int QV_ERR_FACE_LIST_FULL = 192; // "dynamics: Face list full"

// Face flag bits that a face keeps from its source.
enum : uint32_t {
    QV_FACE_MESH_KEPT = 0x10e0,        // of a render-mesh face's flag word: the edge bits and 0x1000
    QV_FACE_CORNERS_KEPT = 0xe0,       // of the flag byte given with explicit corners: the edge bits
    QV_FACE_SPECIAL = QV_FACE_IGNORED, // a special surface: the bit world collision skips faces by
    QV_MATERIAL_DOUBLE_SIDED = 0x40,   // material flag word: both sides collide
    QV_MATERIAL_SPECIAL = 0x800000,    // material flag word: a special surface
    QV_SURFACE_SPECIAL = 0x2,          // surface material flag byte: a special surface
};

struct qvDynFaceList {
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t stepOrLimit = 0;        // own data: entries added when full (0 fixed); window: most faces (0 none)
    uint8_t indirect = 0;           // 1: the data holds pointers to faces owned elsewhere
    uint8_t ownsData = 0;           // the data block is the list's own and is freed with it
    qvDynFaceList* store = nullptr; // the store this list is a window onto
    int32_t generation = 0;         // store: wraps so far; window: the store's when opened
    int32_t specialEnd = 0;         // one past the last face its material marked special (0 none)
    void* data = nullptr;

    qvDynFace* Direct() const { return static_cast<qvDynFace*>(data); }
    qvDynFace** Pointers() const { return static_cast<qvDynFace**>(data); }
    // Entry i as a face, whichever the list holds.
    qvDynFace& Face(int i) const { return indirect ? *Pointers()[i] : Direct()[i]; }
};

// A box query in the faces' frame: the query box (in its own frame), its centre and radius, the
// matrix M from the box's frame to the faces' frame, its inverse, and the box and centre carried
// into the faces' frame. Without a box it is unbounded; without a matrix M is the identity.
struct qvDynFaceQuery {
    const qvBox* box = nullptr;
    qvV3 centre{}; // in the faces' frame
    float radius = 0;
    qvM34 matrix{};
    qvM34 inverse{};
    qvBox carried{}; // the query box's bounds in the faces' frame
};

// ---- Lists -----------------------------------------------------------------------------------

// A direct list with its own room for capacity faces, growing by step when full (0: fixed size).
// Null when capacity is negative or the memory is not there.
qvDynFaceList* qv_DynFaceList_New(int capacity, int step = 0);
// An indirect list with room for capacity pointers.
qvDynFaceList* qv_DynFaceList_NewIndirect(int capacity, int step = 0);
// A window onto store holding at most limit faces (0: no limit); empty until opened.
qvDynFaceList* qv_DynFaceList_NewWindow(qvDynFaceList* store, int limit = 0);
// Frees the list and the data it owns (null is ignored).
void qv_DynFaceList_Free(qvDynFaceList* list);
// A fixed direct list for one query, header and faces in one block of the temporary stack (500
// faces serve the scene loader's shape test); freed in the stack's order.
constexpr int QV_DYN_TEMP_FACES = 500;
qvDynFaceList* qv_DynFaceList_NewTemporary(int stack, int capacity = QV_DYN_TEMP_FACES);
int qv_DynFaceList_FreeTemporary(qvDynFaceList* list);

// Prepares a list for collection: empties it, and for a window places it at the store's fill
// position (wrapping the store when fewer than 5 entries remain).
void qv_DynFaceList_Open(qvDynFaceList& list);
// A window's faces become the store's: the fill position moves past them.
void qv_DynFaceList_Commit(qvDynFaceList& list);
// False when the ring has overwritten the window's faces: its owner must collect again.
bool qv_DynFaceList_IsValid(const qvDynFaceList& list);
// Makes room in a full list: 0 when room was made, 1 when not.
int qv_DynFaceList_Grow(qvDynFaceList& list);

// Appends a copy of the face (a direct list) or a pointer to it (an indirect list), growing a
// full list. markedSpecial: the face's material marked it a special surface, so the special end
// moves past it. 0, or 192 when the list is full and cannot grow (the faces held stay).
int qv_DynFaceList_Append(qvDynFaceList& list, qvDynFace& face, bool markedSpecial = false);
// Appends the triangle P, Q, R, carried by matrix when given: flags from flagByte's edge bits, plus
// double-sided when materialFlags has 0x40; plane from the corners, negated for a mirrored source.
// A direct list only (an indirect one holds no faces of its own): 30 otherwise.
int qv_DynFaceList_AddCorners(qvDynFaceList& list, int faceIndex, QV::Lump* lump, bool mirrored, const qvV3& P,
                              const qvV3& Q, const qvV3& R, const qvM34* matrix, const QV::Material* material,
                              uint32_t materialFlags, uint8_t flagByte);

// The flags of a face taken from a render mesh: its flag word's kept bits, 0x8000 for a
// double-sided material, 0x1000 when the material (its flag word, or its surface material's flag
// byte) marks a special surface; markedSpecial tells whether the material did so.
uint32_t qv_DynFace_MeshFaceFlags(uint16_t faceFlags, uint32_t materialFlags, uint8_t surfaceFlags,
                                  bool& markedSpecial);
// The plane through the face's corners (unit normal, n.P = d), negated when mirrored. False for a
// degenerate triangle, whose normal is (1, 0, 0).
bool qv_DynFace_SetPlane(qvDynFace& face, bool mirrored);

// ---- Box queries -----------------------------------------------------------------------------

// Sets up a query for box (null: unbounded) carried by matrix (null: identity) into the faces'
// frame. False when the matrix cannot be inverted (the query then uses the identity inverse).
bool qv_DynFace_SetQueryBox(qvDynFaceQuery& query, const qvBox* box, const qvM34* matrix);
// True when the face overlaps the query's box: the plane's distance from the centre, the carried
// box's axes, then the triangle clipped against the box's six slabs in the box's own frame.
bool qv_DynFace_OverlapsQueryBox(const qvDynFace& face, const qvDynFaceQuery& query);
// Appends every face of source overlapping the box to target (emptied first; copies into a direct
// target, pointers into an indirect one). 0, or 192 when target filled up and could not grow: the
// faces appended so far stay.
int qv_DynFaceList_FilterByBox(const qvDynFaceList& source, qvDynFaceList& target, const qvBox* box,
                               const qvM34* matrix);
// True when any face of the list overlaps the box.
bool qv_DynFaceList_AnyInBox(const qvDynFaceList& list, const qvBox* box, const qvM34* matrix);
