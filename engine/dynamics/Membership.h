// Dynamics worlds and the joint hierarchy of lumps. A body is detached (no world, no joint
// parent), top-level in a world (chained from the world's first lump), or a jointed child under
// a parent of the same world (chained from the parent's first child). Its activity flags say how
// it takes part: any bit makes it active (its delegate hears OnActivate and OnRemove), 0x800 puts
// it in the physics list the frame walks (a jointed child under its parent there). The lump
// lists of other records are chains of nodes from one pool. Main thread only.
#pragma once

#include "engine/maths/Matrix.h"

#include <cstdint>

namespace QV {
class Lump;
}
struct qvPhysicsObject;
struct qvPlane;
struct qvPhysWorkspace;
class qvIDynCollisionDelegate;
namespace QV {
struct DynElementRef;
}
using qvDynRef = QV::DynElementRef;

struct qvDynWorld {
    QV::Lump* firstLump = nullptr;      // the top-level bodies' lumps, chained through nextLump
    qvPhysicsObject* physics = nullptr; // the physics list (bodies with 0x800), what qv_Phys_Frame walks
    qvPhysWorkspace* workspace = nullptr;
    uint32_t defaultFlags = 0; // added to the activity flags of every body that joins
    // The collision parameters' defaults, in parameter order: 0 except 2 (every group).
    uintptr_t collisionDefaults[18] = {0, 0, 0xffffffffu};
    struct qvDynFaceList* faceStore = nullptr; // the engine's store, once given
    // The world list: only active worlds are stepped, walked or given a physics frame.
    bool active = false;
    qvDynWorld* next = nullptr;
    qvDynWorld** prevLink = nullptr; // the link that names this world, null while unlisted
};

// Result codes of membership.
enum : int {
    QV_ERR_DYN_IN_WORLD = 214,     // the body is in a world already
    QV_ERR_DYN_NOT_IN_WORLD = 215, // the body is in no world
    QV_ERR_DYN_NO_FORMS = 219,     // simulation asked for a body whose shape has no forms
};

// Puts the lump's body at the top level of the world with the activity flags (or the world's
// defaults), placed at a - b (a alone, -b alone, or where it is when neither is given); its
// jointed descendants join the world with it. 0; 212 no body or no element; 214 in a world
// already; 219 0x800 asked for and the shape is missing or has no forms. Nothing changes on an
// error.
int qv_DynWorld_AddObject(qvDynWorld* world, QV::Lump* lump, const qvV3* a, const qvV3* b, uint32_t flags);
// Takes every body out of the world (each tree, children first), so that none keeps pointing at
// it; call before the world goes.
void qv_DynWorld_Clear(qvDynWorld* world);
// Takes the lump's body out of its world: its queued actions go, it becomes inactive, and each
// jointed child becomes a top-level body of the same world with its own flags. 0; 212 no body;
// 215 not in a world (its queued actions are freed all the same).
int qv_DynWorld_RemoveObject(QV::Lump* lump);
// Hangs the child under the parent (first child), in the parent's world with the world's default
// flags; a child without a parent joint gets a point joint at the two bodies' current placements.
// 0; 212 the child has no body or element, or the parent has no body; 30 child and parent are the
// same lump or the parent hangs below the child.
int qv_DynObject_JoinChild(QV::Lump* parent, QV::Lump* child);
// Moves a jointed child to the top level of its world, keeping its activity flags; a borrowed
// parent joint is forgotten, an owned one freed of its constraints (kind 0). 0; 30 no body or no
// joint parent. A child outside the physics list is unjointed all the same.
int qv_DynObject_Unjoint(QV::Lump* lump);
// Removes the lump's subtree of jointed bodies, children before the lump; the first error stops
// the walk and is returned.
int qv_DynObject_RemoveTree(QV::Lump* lump);
// Sets the lump's activity flags: becoming active puts the lump's matrix in world space (where
// the layout can) and tells the delegate; becoming inactive puts it back and tells the delegate;
// 0x800 enters or leaves the physics list; 0x40000 records the element for the action replay.
// Nothing without a body.
void qv_DynObject_SetFlags(QV::Lump* lump, uint32_t flags);
// The same on a body, with or without its lump.
void qv_DynObject_SetActivity(qvPhysicsObject* body, uint32_t flags);
// The lump's world matrix: its placement relative to the nearest active physics ancestor, times
// that ancestor's physics matrix (the lump's placement in the scene's world without one).
void qv_DynObject_GlobalMatrix(QV::Lump* lump, qvM34& out);
// Moves the lump's body (and the bodies jointed below it, rigidly) to the matrix: pair
// statistics emptied, physics and lump matrices set, face caches made to collect again, world
// bounds from the shape, and a resting body woken (deferred while its frame runs).
void qv_DynObject_PlaceAt(QV::Lump* lump, const qvM34& matrix);
// Link call-back: unjoints the element's body when it has a joint parent. Finished (true).
bool qv_DynObject_UnjointCallBack(qvDynRef* ref, struct qvDynLinkType* trigger);
// Link call-back: pins the element's body once its lump's position is at or above the zone plane
// its body stores (the support plane of the special surface it met): motion stopped, timed
// actions cleared, every link of the element destroyed (the running one when its update ends),
// the world joint's linear count 3 with its angular count kept. False below the plane and for a
// body with no stored plane.
bool qv_DynObject_PinBelowPlaneCallBack(qvDynRef* ref, struct qvDynLinkType* trigger);
// A collision delegate the body uses but does not own (not deleted with it).
void qv_DynObject_SetBorrowedCollisionDelegate(qvPhysicsObject* body, qvIDynCollisionDelegate* delegate);
qvIDynCollisionDelegate* qv_DynObject_GetCollisionDelegate(const qvPhysicsObject* body);
// The scene graph destroys the lump: its links go, its body is detached (a body the dynamics made
// is deleted with it) and leaves its world; a pooled lump gives its body back to the group and
// leaves its pool, whose record is returned (null for a lump in no pool).
void* qv_DynObject_ReleaseLump(QV::Lump* lump);
// Installs the scene graph's lump layout and routes a destroyed lump's clean-up through
// qv_DynObject_ReleaseLump (other lump hooks kept). Installing another layout later takes the
// clean-up out again.
void qv_DynObject_UseSceneLumps();
void qv_DynObject_ForgetSceneLumps(); // the clean-up hook out (when it is ours)
// A body that goes away without its lump: its children in the physics tree and the partner
// joints naming it forget it, and it leaves its parent's child list.
void qv_DynObject_Orphan(qvPhysicsObject* body);
// The engine-wide list of bodies holding a zone plane: linking puts the body at the head unless
// it is already listed; unlinking takes it out (nothing when it is not listed).
void qv_DynObject_LinkZone(qvPhysicsObject* body);
void qv_DynObject_UnlinkZone(qvPhysicsObject* body);
qvPhysicsObject* qv_DynObject_FirstInZoneList();
// The physics hook for a support plane stored by the world cache: the body joins the zone list.
void qv_DynObject_ZonePlaneStored(void* user, qvPhysicsObject* body, const qvPlane& plane, int channel);

// Lump lists kept by other records: nodes {lump, next} from one pool (32 a bunch).
struct qvDynListNode {
    QV::Lump* lump = nullptr;
    qvDynListNode* next = nullptr;
};
struct qvDynList {
    qvDynListNode* head = nullptr;
    int count = 0;
};
// The node at the head, or null with 14 as the last error when no node can be had.
qvDynListNode* qv_DynList_Add(qvDynList* list, QV::Lump* lump);
int qv_DynList_AddIfPhysical(QV::Lump* lump, qvDynList* list); // 0; only lumps with a body are added
void qv_DynList_Clear(qvDynList* list);
bool qv_DynList_Remove(qvDynList* list, const QV::Lump* lump); // every node of the lump; true when any went
bool qv_DynList_Contains(const qvDynList* list, const QV::Lump* lump);
// A watched list loses a lump's nodes when the lump is released (qv_DynObject_ReleaseLump), and
// is emptied when the node pool is destroyed. Unwatch it before it goes.
void qv_DynList_Watch(qvDynList* list);
void qv_DynList_Unwatch(qvDynList* list);
int qv_DynList_CreatePool(); // 0, or 14
void qv_DynList_DestroyPool();
int qv_DynList_PoolLive(); // -1 without the pool
