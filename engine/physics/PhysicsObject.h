// The records that collision and the constraint solver share with the physics core: the body
// (qvPhysicsObject), its anchor and joint records, and the world's collision faces that the
// dynamics layer gathers around each body. Collision reads these and writes only the fields its
// comments name (flags, touchingWorld, link partners, face flags); the physics core owns and
// fills the rest. A body is the physics record of a lump: qvPhysicsData is its polymorphic root,
// and the dynamics derive their object classes from qvPhysicsObject; Detach hands a body back to
// the dynamics hook that took it out of its lump. Fields start zeroed except the local-control
// option and the null delegate; one world's records are used by one thread at a time.
#pragma once

#include "engine/maths/Shape.h"
#include "engine/physics/PhysJoint.h"

#include <cstdint>

// The body's flag word.
enum : uint32_t {
    QV_PHYS_LEVEL_APPLIES = 0x1,       // the level offset and base apply to this body
    QV_PHYS_OVERLAPPED = 0x200,        // interpenetrating this tick: the pair runs the overlap pass
    QV_PHYS_STILL_OVERLAPPING = 0x400, // carried to the next tick
    QV_PHYS_OVERLAP_MARK = 0x600,      // what a start inside sets on the lighter body
    QV_PHYS_PARENT_ANCHOR = 0x800,     // jointed child using its parent's anchor; its energy is not counted
    QV_PHYS_NO_ROTATE = 0x2000,
    QV_PHYS_NO_TRANSLATE = 0x4000,    // world collision also drops contacts near its centre of mass
    QV_PHYS_LOCAL_CONTROL = 0x800000, // controlled on this machine (every new body)
    QV_PHYS_SEND_CONTROLS = 0x1000000,
};

// The body's second flag byte.
enum : uint8_t {
    QV_PHYS2_NO_ANCHOR_SUPPRESSION = 0x2,
    QV_PHYS2_KEEP_OUTSIDE_VERTICES = 0x4, // keep world-vertex contacts that end outside the form
};

// The flags of a world face.
enum : uint32_t {
    QV_FACE_EXCLUDED = 0x1,    // culled for the current form (written by world collision)
    QV_FACE_EDGE01_OFF = 0x20, // edge p0p1 not collidable
    QV_FACE_EDGE12_OFF = 0x40, // edge p1p2 not collidable
    QV_FACE_EDGE20_OFF = 0x80, // edge p2p0 not collidable
    QV_FACE_IGNORED = 0x1000,
    QV_FACE_BELOW_LEVEL = 0x2000,  // all three corners below the level (written by the level marking)
    QV_FACE_DOUBLE_SIDED = 0x8000, // may be hit from behind, with the normal reversed
};

struct qvPhysOwner {
    const char* name = nullptr;  // printed by the maths-error report; null prints "(none)"
    bool contactConsult = false; // a resting body of this owner asks its delegate before a contact wakes it
};

struct qvPhysAnchor {
    uint8_t kind = 0; // 2 an axis anchor, 3 a point anchor; low two bits set: cannot translate
    uint8_t lock = 0; // low two bits set: cannot rotate
    qvV3 point{};     // local
    qvV3 axis{};      // kind 2
};

struct qvPhysJointRecord {
    uint8_t lock = 0; // low two bits
    qvV3 pivot{};     // local
};

namespace QV {
class Lump;
class Material;
} // namespace QV

// One triangle of the static world: n.p = offset on its plane; corners in world coordinates (in
// the frame of the face list that holds it). The dynamics layer fills the source fields when it
// copies the triangle out of a model; physics reads only the geometry, flags and material.
struct qvDynFace {
    uint32_t flags = 0;
    qvV3 n{};
    float offset = 0;
    qvV3 p[3]{};
    int32_t material = 0;                         // the surface material of the world side of a contact
    QV::Lump* sourceLump = nullptr;               // the lump whose model the triangle came from
    int32_t faceIndex = 0;                        // the triangle's index in that model
    const QV::Material* renderMaterial = nullptr; // the triangle's material, or null
};

struct qvDynFaceList;

// The faces around one body, collected for a region larger than the body and re-used while the
// body stays inside it. The physics reads count and faces (the face list's entries after each
// update); the rest is the dynamics layer's.
struct qvDynFaceCache {
    int count = 0;
    qvDynFace* faces = nullptr;

    QV::Lump* root = nullptr;                                   // the lump tree to collect from (null: nothing)
    qvDynFaceList* list = nullptr;                              // usually a window onto a shared store
    qvDynFaceList* subList = nullptr;                           // optional, indirect: the faces overlapping the current box
    uint32_t lumpMask = 0, lumpValue = 0;                       // a lump takes part when (groups & mask) == value
    uint32_t materialMask = 0, materialValue = 0;               // the same for a face's material
    uint8_t valid = 0;                                          // 0: the next update collects again
    float margins[6] = {-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f}; // added to the cached box's min, max
    qvM34 current{};                                            // the body's matrix (body to root lump) at the last update
    qvBox objectBox{};                                          // the body's local box at the last update
    qvM34 cacheMatrix{};                                        // the body's matrix when the faces were collected
    qvM34 cacheInverse{};                                       // its orthonormal inverse
    qvBox cachedBox{};                                          // the region collected, in the body's frame at collection time
    int32_t specialEnd = 0;
};

struct qvPhysConstraintSet;
struct qvDynAction;
struct qvDynTimedNode;
struct qvDynSpring;
struct qvPhysConstraintRow;
struct qvPhysPairStats;
struct qvPhysWorkspace;
struct qvDynWorld;
struct qvDynEventNode;
struct qvDynEnvironment;
struct qvDynZoneRecord;
struct qvDynZoneContactNode;

// Contact flags of a body: a summary of the tick's solved rows.
enum : uint8_t {
    QV_CONTACT_FLAG_WORLD = 0x01,
    QV_CONTACT_FLAG_BODY = 0x02,
    QV_CONTACT_FLAG_PROXIMITY = 0x04,
    QV_CONTACT_FLAG_SPIN = 0x08,
    QV_CONTACT_FLAG_ANCHOR = 0x20,
    QV_CONTACT_FLAG_SPIN_SOLVED = 0x40,
    QV_CONTACT_FLAG_TARGET = 0x80,
};

// The root of the body classes: nothing but the deleting destructor.
class qvPhysicsData {
public:
    virtual ~qvPhysicsData();
};

// The record's size on the 64-bit build; the static check below fails when a field is added or moved.
constexpr unsigned QV_PHYS_OBJECT_SIZE = 1120;

struct qvPhysicsObject : qvPhysicsData {
    qvPhysicsObject();
    ~qvPhysicsObject() override;
    // Takes the body out of its lump through the dynamics' detach hook (none: nothing happens).
    virtual void Detach();

    const qvPhysOwner* owner = nullptr;
    qvShape* shape = nullptr;

    float mass = 0;
    float inverseMass = 0; // 0 when the body cannot translate
    qvV3 inertia{};        // principal moments
    qvV3 centreOfMass{};   // local

    qvV3 velocity{};            // linear, world
    qvV3 angularVelocity{};     // local
    qvV3 nextAngularVelocity{}; // copied into angularVelocity when world collision finds contacts;
                                // the overlap pass takes it as the body's turning rate
    qvV3 localVelocity{};       // linear, local: the contact approach tests

    qvM34 start{};                // placement at the start of the step
    const qvM34* trial = nullptr; // the placement the step would give the body

    float lowestHeight = 0;
    uint8_t touchingWorld = 0; // set when world collision found the body intersecting the world
    qvDynFaceCache* faceCache = nullptr;

    qvPhysAnchor* anchor = nullptr;
    qvPhysJointRecord* joint = nullptr;
    qvPhysicsObject* linkPartner = nullptr; // bound by an overlap contact; cleared by the core

    uint32_t flags = 0;
    uint8_t flags2 = 0;
    float levelOffset = 0; // 0: no level
    float levelBase = 0;

    qvPhysicsObject* parent = nullptr;
    qvPhysicsObject* firstChild = nullptr;
    qvPhysicsObject* nextSibling = nullptr;
    qvPhysicsObject* nextInRing = nullptr; // the ring of bodies that step together

    // ---- The physics core's own fields: the frame, rows, rest and wake ----
    // The scene matrix is the placement trial names; the core writes through sceneMatrix, which
    // names the same matrix (collision only reads it).
    qvM34* sceneMatrix = nullptr;
    qvPhysicsObject* next = nullptr; // the world's list (for a child: its next sibling is nextSibling)
    qvPhysicsObject* previous = nullptr;
    qvPhysicsObject* effective = nullptr; // the nearest ancestor (or itself) not welded to its parent
    qvPhysicsObject* candidateLink = nullptr;
    qvPhysicsObject* pendingLink = nullptr;
    qvPhysicsJoint* jointToParent = nullptr;
    qvPhysicsJoint* secondJoint = nullptr; // its partner is secondJoint->other
    qvPhysicsJoint* jointToWorld = nullptr;
    qvPhysJointSolveRecord* jointSolve = nullptr;
    qvPhysConstraintSet* constraintSet = nullptr;
    qvPhysConstraintRow* treeRows = nullptr;
    uint8_t treeRowCount = 0;
    uint8_t dirty = 0;
    qvM34 relative{}; // a welded child's placement in its parent's frame
    qvV3 relativeSpin{};

    qvIDynSimpleObjectDelegate* delegate = nullptr;
    qvIDynBreakableObject* breakable = nullptr;
    qvIDynCollisionDelegate* collisionDelegate = nullptr;
    // (owner, 1000 or the reduced impulse, -1 or the impulse) -> 10 unchanged
    int (*contactCallback)(const void* owner, float a, float b) = nullptr;
    int (*afterIntegration)(qvPhysicsObject* body) = nullptr;
    // (owner, free rows, room) -> rows added
    int (*extraContacts)(const void* owner, qvPhysConstraintRow* rows, int room) = nullptr;
    // (owner, other owner, world face, friction impulse, speed, normal impulse, direction, point, other point)
    void (*collisionCallback)(const void* owner, const void* other, const qvDynFace* face, float friction, float speed,
                              float normal, const qvV3* direction, const qvV3* point, const qvV3* otherPoint) = nullptr;

    qvV3 startAngularVelocity{};
    qvV3 frameStartVelocity{}; // world
    qvV3 frameStartAngularVelocity{};
    qvV3 inverseInertia{};
    qvV3 appliedVelocity{}; // this tick's change from applied forces and impulses (the force step)
    qvV3 appliedSpin{};
    qvV3 worldCentre{};
    qvV3 worldAnchor{};    // a world joint's world point
    qvV3 referencePoint{}; // world slides
    float spinScale = 1;
    float restSpeedThreshold = 0;
    float lastLinearSq = 0, lastAngularSq = 0;
    float proximityRadius = 0;
    qvBox box{}, swept{}, composite{};
    uint32_t options = 0; // bit 0 spin clamp, 1 keep cached terms, 3 rest without grace, 4 contact filter
    uint32_t yields = 0;  // bit 0x10: yields in pairs
    uint32_t category = 0, excluded = 0;
    uint32_t sceneFlags = 0; // bit 0x8000 rests without grace
    int32_t state = 0;       // 2: moved from outside
    int32_t creation = 0;    // creation number: the lower owns a pair's statistics between equals
    int32_t material = 0;    // the default surface material
    int32_t sleepStamp = 0;
    uint16_t stepStamp = 0, firstStamp = 0;
    uint8_t resting = 0, restingAtStart = 0, processing = 0, island = 0;
    uint8_t contactFlags = 0, restValue = 0, queued = 0, frictionLog = 0;
    uint8_t restCounter = 0, savedContactFlags = 0, worldFallback = 0, invalid = 0;
    uint8_t frictionSlipped = 0; // a world contact's friction reached its limit this frame: the body slides
    qvPhysPairStats* pairs = nullptr;
    int32_t pairCount = 0;
    qvPhysWorkspace* workspace = nullptr; // the world's workspace (set when the body joins a world)
    uint32_t visit = 0;                   // contact collection: the pass that last collected this member
    qvPlane supportPlane{};               // the last supporting plane its face cache reported
    uint8_t hasSupportPlane = 0;

    // ---- The dynamics layer's fields (the frame does not read them) ----
    QV::Lump* lump = nullptr;              // the lump that carries this body
    float density = 0;                     // mass per unit of shape volume
    qvM34 physicsMatrix{};                 // the placement as the physics sees it
    qvV3 controlledVector{};               // the physics step's tenth controlled value
    qvPhysicsObject** worldHead = nullptr; // the list of the world the body is in, or none
    uint32_t activity = 0;                 // 0: not active in a world
    uint32_t pendingAttributes = 0;        // controlled attributes still to be flushed
    uint32_t behaviourOptions = 0;         // 0x20 ignores environments, 0x40 part of the world, 0x80 drivable
    uint32_t ownership = 0;                // 0x2 parent joint borrowed, 0x4 world joint borrowed, 0x800 collision delegate borrowed
    // Queued actions (the force step): applied once, and applied every step for a while.
    qvDynAction* actions = nullptr;
    qvDynTimedNode* timedActions = nullptr;
    qvV3 timedVelocityChange{}; // what the timed actions changed in the last step
    qvV3 timedSpinChange{};
    // The environments' own timed actions: gravity, linear and angular drag.
    qvDynTimedNode* gravityLink = nullptr;
    qvDynTimedNode* linearDragLink = nullptr;
    qvDynTimedNode* angularDragLink = nullptr;
    qvDynSpring* springs = nullptr;  // the springs this body owns, in the order they were made
    uint32_t explicitParameters = 0; // bit i: collision parameter i was set for this body, not by default
    uint8_t stopSinking = 0;         // set by "stop_sinking_into_ground" and by a broken world joint
    // World membership and the joint hierarchy of lumps: a top-level body is chained from its
    // world's first lump, a jointed child from its joint parent's first child, both through
    // nextLump; backLink is the slot that names this body's lump.
    qvDynWorld* world = nullptr;
    QV::Lump* nextLump = nullptr;
    QV::Lump** backLink = nullptr;
    QV::Lump* jointParent = nullptr;
    QV::Lump* firstChildLump = nullptr;
    qvBox collisionBox{}; // body frame: the collision parameters' box (13)
    // Contacts with event faces gathered on a root body until their handler fires.
    qvDynEventNode* events = nullptr;
    qvDynEventNode* lastEvent = nullptr;
    // Environments: the current and the alternate one, how they apply (mode bit 0 gravity, bit 1
    // drag; kind 1 spreads to the jointed children, 2 joins them one by one), the gravity last
    // queued and the part of the body inside its environment.
    qvDynEnvironment* environment = nullptr;
    qvDynEnvironment* alternateEnvironment = nullptr;
    int32_t environmentMode = 0;
    int32_t environmentKind = 0;
    qvV3 gravityForce{};
    float submergedFraction = 0;
    qvDynZoneRecord* zoneRecords = nullptr; // the body's records in the zone sets
    // The engine-wide list of bodies that hold a zone plane (the support plane of a special
    // surface their world cache met).
    qvPhysicsObject* nextInZoneList = nullptr;
    qvPhysicsObject** zoneListBack = nullptr;
    qvDynZoneContactNode* zoneContacts = nullptr; // the body's states against special surfaces
    // Network sessions: the body's place in its jointed hierarchy, its network id and owner
    // (member index + 1), the size of a state-history slot (0: computed), the latest tick whose
    // state is final, the step that last stamped it, and the history of its last 25 ticks.
    uint8_t hierarchyIndex = 0;
    uint8_t netOwner = 0;
    uint16_t netId = 0;
    uint32_t netSlotSize = 0;
    int32_t confirmedTime = 0;
    uint32_t lastUpdateMs = 0; // the dynamics clock of the last step that stamped it (activity 0x20000)
    struct qvDynNetHistory* netHistory = nullptr;
};

// The frame's hot fields keep their places: a change of this size means a field moved.
static_assert(sizeof(qvPhysicsObject) == QV_PHYS_OBJECT_SIZE, "the physics record changed size");

// The dynamics' hook for Detach: (body). Installed by the dynamics when they start.
using qvPhysDetachHook = void (*)(qvPhysicsObject* body);
qvPhysDetachHook qv_Phys_SetDetachHook(qvPhysDetachHook hook);
