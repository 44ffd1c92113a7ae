// The dynamics object classes over the physics record: qvPhysicsData, qvPhysicsObject (the
// physics layer's body), qvDynSimpleObject (a body with a collision delegate that a lump owns)
// and qvDynSimpleObjectBackwardsCompatible (made when a lump gets a body without one being
// supplied). A lump carries at most one body; through the controller the lump's element exposes
// twelve of the body's fields as controlled attributes. The lump itself belongs to the scene
// graph: the dynamics reach it only through the layout its owner installs (where the lump's
// matrix, physics-object slot and flags word lie relative to its element reference, and how a
// lump is placed). Main thread only.
#pragma once

#include "engine/dynamics/DynController.h"
#include "engine/physics/PhysicsObject.h"

#include <cstdint>

namespace QV {
class Lump;
}
struct qvDynLinkType;
struct qvPhysHooks;

// The controlled attributes of a body, in the order they are registered.
enum : int {
    QV_DYN_ATTR_LUMP_MATRIX = 0,
    QV_DYN_ATTR_PHYSICS_MATRIX = 1,
    QV_DYN_ATTR_VELOCITY = 2,
    QV_DYN_ATTR_ANGULAR_VELOCITY = 3,
    QV_DYN_ATTR_MASS = 4,
    QV_DYN_ATTR_CENTRE = 5,
    QV_DYN_ATTR_MOMENTS = 6,
    QV_DYN_ATTR_DENSITY = 7,
    QV_DYN_ATTR_SHAPE = 8,
    QV_DYN_ATTR_SUBSTANCE = 9,
    QV_DYN_ATTR_VECTOR = 10,
    QV_DYN_ATTR_RELATIVE = 11,
    QV_DYN_OBJECT_ATTRIBUTES = 12,
};
constexpr uint32_t QV_DYN_MOTION_MASK = 0xe; // placement and both velocities

// Ownership flags of a body.
enum : uint32_t {
    QV_DYN_OWN_PARENT_JOINT_BORROWED = 0x2,
    QV_DYN_OWN_WORLD_JOINT_BORROWED = 0x4,
    QV_DYN_OWN_COLLISION_BORROWED = 0x800,
    QV_DYN_OWN_SHAPE = 0x10000, // the body's shape was made for it (an object file's) and goes with it
};

// Activity flags of a body (any bit: active in its world).
enum : uint32_t {
    QV_DYN_ACTIVE_LISTED = 0x800, // in the world's physics list, simulated
};

// Where a lump keeps what the dynamics use, as byte offsets from its element reference (the word
// after the lump's first word), and how it is placed.
struct qvDynLumpLayout {
    int16_t matrix = 0;  // the parent-space matrix (qvM34)
    int16_t physics = 0; // the qvPhysicsObject* slot
    int16_t flags = 0;   // the 32-bit flags word (bit 0: a rig on it is enabled)
    // Places the lump at a matrix; none: the matrix attribute is set through the controller.
    void (*place)(QV::Lump* lump, const qvM34& matrix) = nullptr;
    // The lump tree (each optional: without them a lump has no parent and its own matrix is its
    // world placement). relative maps from's space into to's (to null: the world).
    QV::Lump* (*parent)(QV::Lump* lump) = nullptr;
    void (*relative)(QV::Lump* to, QV::Lump* from, qvM34& out) = nullptr;
    // Whether the lump's matrix is held in world space; storing a world matrix there and marking
    // it so; and turning it back into parent space when nothing else needs it in world space.
    bool (*inWorldSpace)(QV::Lump* lump) = nullptr;
    void (*toWorldSpace)(QV::Lump* lump, const qvM34& world) = nullptr;
    void (*toParentSpace)(QV::Lump* lump) = nullptr;
};
void qv_DynObject_SetLumpLayout(const qvDynLumpLayout& layout);
bool qv_DynObject_HasLumpLayout();
const qvDynLumpLayout& qv_DynObject_LumpLayout();
// The layout of the scene graph's lumps (QV::Lump), with its tree and world-space hooks.
qvDynLumpLayout qv_DynObject_SceneLumpLayout();

// The lump's parts as the layout finds them (null for no lump).
qvDynRef* qv_DynLump_Ref(QV::Lump* lump);
qvM34* qv_DynLump_Matrix(QV::Lump* lump);
qvPhysicsObject* qv_DynLump_Physics(QV::Lump* lump);
uint32_t* qv_DynLump_Flags(QV::Lump* lump);
void qv_DynLump_Place(QV::Lump* lump, const qvM34& matrix);

// Registers the twelve attributes on the class (the controller's start calls it for its first
// class), fills the mask table and attaches replay recording to the physics matrix (which fails
// quietly, 227, while the action replay is off). -> 0, or 30 when no lump layout is installed.
int qv_DynObject_RegisterAttributes(DynClass* cls);
void qv_DynObject_ForgetAttributes();
uint32_t qv_DynObject_AttributeMask(int index); // 1 << index for 0..11, else 0
int qv_DynObject_ReplayAttachResult();          // what attaching the physics matrix's recording gave

// What a body owns besides its joints, given back when it is destroyed: its queued actions and
// the springs it owns or (while it has a lump) that name its lump on either side.
void qv_DynObject_FreeQueuesAndSprings(qvPhysicsObject* body);

// Destroying a simple object also frees its queues, its springs and the joints it owns (not the
// borrowed ones).
class qvDynSimpleObject : public qvPhysicsObject {
public:
    qvDynSimpleObject();
    ~qvDynSimpleObject() override;
    // Tells an active body's delegate it is removed, then takes the body out of its lump and
    // forgets the lump. Nothing without a lump.
    void Detach() override;
};

class qvDynSimpleObjectBackwardsCompatible : public qvDynSimpleObject {
public:
    void Detach() override; // as the simple object's, then deletes itself
};

// Lumps and bodies.
// Gives the lump the body (and an element of the controller's first class when it has none).
// 0; 201 when the lump already carries a body; 30 for no layout, lump or body.
int qv_DynObject_Attach(QV::Lump* lump, qvPhysicsObject* body);
// Takes the lump's body out: its jointed children become top-level bodies of its world, it leaves
// its joint parent and its world (an active body's delegate hears OnRemove once), the springs
// naming the lump go, and the lump's slot and element. The body itself is not deleted.
void qv_DynObject_Detach(QV::Lump* lump);
// Sets and clears activity bits; 0 to non-zero calls the delegate's OnActivate, non-zero to 0
// its OnRemove.
void qv_DynObject_SetFlags(qvPhysicsObject* body, uint32_t set, uint32_t clear);
// The lump's forms: bits added to the activity flags, and the simulation's bits (forces, the
// physics list, contact reports, extrapolation, network history, replay) cleared. Nothing
// without a body.
void qv_DynObject_AddFlags(QV::Lump* lump, uint32_t bits);
void qv_DynObject_ClearSimFlags(QV::Lump* lump);
constexpr uint32_t QV_DYN_SIM_FLAGS_KEPT = 0xfffa27f8;
// World membership: the physics list of a world, with its workspace.
void qv_DynObject_AddToWorld(qvPhysicsObject* body, qvPhysicsObject** head, qvPhysWorkspace* workspace);
void qv_DynObject_RemoveFromWorld(qvPhysicsObject* body);

// Wakes the lump's resting body (with its jointed tree and touching neighbours) when its state is
// 0: at once, or, while its world's physics frame runs, through a call link after the frame's
// physics (the resting byte is then left for that wake). Otherwise only clears its resting byte.
// Nothing without a body.
void qv_DynObject_Wake(QV::Lump* lump);
// The deferred wake's call link: wakes the element's body when it still rests. Finishes its link.
bool qv_DynObject_WakeCallBack(qvDynRef* ref, qvDynLinkType* trigger);
// Puts a body to sleep (a body outside the physics list is stopped, subtree too, and laid to rest
// by the physics) or wakes it as qv_DynObject_Wake; asking for the state it has changes nothing.
void qv_DynObject_SetAsleep(bool asleep, QV::Lump* lump);

// The physics core's services from the dynamics: a moved body marks its motion attributes
// (placement and both velocities) changed on its lump's element, a woken or sleeping body runs
// its element's links of the wake or sleep trigger type, and a woken body's replayed attributes
// are recorded while its element is recorded, a body's face cache follows it, and solved contacts
// go to the impact table. The link types are the caller's (none: no links run).
struct qvDynPhysLinks {
    qvDynLinkType* wake = nullptr;
    qvDynLinkType* sleep = nullptr;
};
void qv_DynObject_FillPhysHooks(qvPhysHooks& hooks, const qvDynPhysLinks* links);
