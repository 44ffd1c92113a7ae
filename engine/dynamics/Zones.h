// Zone sets: up to 32 sets, each a tree of zones (a zone without a shape contains everything).
// Every body registered with a set has a record of the innermost zone of the tree that contains
// it; each step, every active set whose period has come re-examines its records, walking down
// into child zones and up to parents, and calls the zones' call-backs (a zone's own, else its
// set's: by default the environments'). The body-record pool has its own lock; the rest runs on
// the main thread.
#pragma once

#include "engine/maths/Matrix.h"

#include <cstdint>

namespace QV {
class Lump;
}
struct qvShape;
struct qvDynZoneSet;
struct qvDynWorld;
struct qvPhysicsObject;

constexpr int QV_DYN_ZONE_SETS = 32;

enum : uint32_t {
    QV_ZONE_QUIET = 0x1,        // entering it from its parent does not call the parent's enter/leave call-back
    QV_ZONE_DEFAULT = 0x2,      // the default zone of a set
    QV_ZONE_REPORT_POINT = 0x4, // containment tests report the body's point in zone space
    QV_ZONE_OWNED_BLOCK = 0x10000,
};

using qvZoneCallBack = void (*)(QV::Lump* lump, void* zone, uint8_t flag);
using qvZoneInsideCallBack = void (*)(QV::Lump* lump, void* zone);

struct qvDynZone {
    qvShape* shape = nullptr; // none: contains everything
    qvM34 matrix = qv_M34_Identity();
    uint32_t flags = 0;
    qvZoneCallBack zoneCallBack = nullptr; // each null: the set's
    qvZoneCallBack enterLeaveCallBack = nullptr;
    qvZoneInsideCallBack insideCallBack = nullptr;
    void* owner = nullptr;
    qvDynZoneSet* set = nullptr;
    uint8_t identity = 1; // the matrix is ignored: identity
    qvDynZone* next = nullptr;
    qvDynZone** backLink = nullptr;
    qvDynZone* firstChild = nullptr;
    qvDynZone* parent = nullptr;
};

struct qvDynZoneRecord {
    qvDynZone* zone = nullptr; // the innermost zone containing the body, or none
    qvDynZoneSet* set = nullptr;
    QV::Lump* lump = nullptr;
    int32_t mode = 0; // 0 the body's position, 1 its reference point; 2 and 3 (shape tests) are not inside here
    qvV3 point{};
    qvDynZoneRecord* nextInSet = nullptr;
    qvDynZoneRecord** backInSet = nullptr;
    qvDynZoneRecord* nextOfBody = nullptr;
    qvDynZoneRecord** backOfBody = nullptr;
};

struct qvDynZoneSet {
    qvDynZone* root = nullptr;
    int32_t index = 0; // 1-based slot
    qvDynZoneRecord* records = nullptr;
    uint8_t active = 0;
    uint16_t rooted = 0; // 42 once it has a root
    float period = 0;
    float nextTime = 0;
    qvZoneCallBack zoneCallBack = nullptr;
    qvZoneCallBack enterLeaveCallBack = nullptr;
    qvZoneInsideCallBack insideCallBack = nullptr;
};

// Start-up and shut-down of the slots and the body-record pool. 0, or 14.
int qv_Zone_Startup();
void qv_Zone_Shutdown();

// A set in the first free slot (null when all 32 are taken), with the environments' call-backs
// as its defaults; without a root, a new default zone (0x2) becomes it. Not active until marked.
qvDynZoneSet* qv_Zone_CreateZoneSet(float period, qvDynZone* root);
qvDynZone* qv_Zone_CreateZone(void* ownerBlock); // null without memory
void qv_Zone_AddChild(qvDynZone* parent, qvDynZone* zone);
void qv_Zone_SetRoot(qvDynZoneSet* set, qvDynZone* zone); // the root, or its first child when there is one
void qv_Zone_Unlink(qvDynZone* zone);
// Children's subtree, then the next sibling's, then the zone; the first non-zero result stops it.
int qv_Zone_VisitZones(qvDynZone* zone, int (*fn)(qvDynZone* zone, void* user), void* user);
void qv_Zone_DestroyZone(qvDynZone* zone);
void qv_Zone_DestroyZoneTree(qvDynZoneSet* set);
void qv_Zone_DestroySet(qvDynZoneSet* set); // its zones, its records, its slot
const qvM34& qv_Zone_Matrix(const qvDynZone* zone);

// The current set: the one records are added to (the environments' default set).
void qv_Zone_SetCurrentSet(qvDynZoneSet* set);
qvDynZoneSet* qv_Zone_CurrentSet();
void qv_Zone_SetCurrentSetActive();
void qv_Zone_DestroyCurrentSet();
int qv_Zone_AddBodyToCurrentSet(QV::Lump* lump); // 0; 100 when the pool cannot grow; 30 no body or set
// The body's first record of the set (any set for none): 0, or 220 when it has none.
int qv_Zone_RemoveBodyRecords(QV::Lump* lump, qvDynZoneSet* set);
void qv_Zone_RemoveAllBodyRecords(QV::Lump* lump);     // every set's
void qv_Zone_FreeRecordsOfBody(qvPhysicsObject* body); // a body that goes, with or without its lump
int qv_Zone_RecordsLive();                             // -1 without the pool

// The step's update at the dynamics time now.
void qv_Zone_StepUpdate(float now);

// ---- Zone contact states ----
// Special surfaces of the scenery (water, for example) carry a zone description through their
// surface material's second extension. After each dynamics frame a body with contact nodes is
// compared with the planes of the marked faces of its face cache: each node's state and the part
// of the body below the plane are recomputed, and the description's call-backs fire on changes.

struct qvDynZoneDescription;
using qvZoneContactCallBack = void (*)(qvDynZoneDescription* description, QV::Lump* lump);

enum : uint32_t {
    QV_ZONE_DESC_STRAIGHT_INSIDE = 0x4, // fully inside straight from outside or touching
    QV_ZONE_DESC_NO_BOX_TEST = 0x8,
    QV_ZONE_DESC_NO_FACE_TEST = 0x10,
};

enum : int32_t {
    QV_ZONE_CONTACT_NONE = 0,
    QV_ZONE_CONTACT_TOUCHING = 1, // near the plane on its outer side
    QV_ZONE_CONTACT_PARTLY = 2,
    QV_ZONE_CONTACT_INSIDE = 3,
};

struct qvDynZoneDescription {
    int32_t word = 0;
    uint32_t flags = 0;
    qvZoneContactCallBack contactBegan = nullptr;
    qvZoneContactCallBack immersionBegan = nullptr;
    qvZoneContactCallBack fullyInside = nullptr;
    qvZoneContactCallBack noLongerFullyInside = nullptr;
};

struct qvDynZoneContactNode {
    qvDynZoneDescription* description = nullptr;
    int32_t previousState = 0;
    int32_t state = 0;
    float fraction = 0; // of the body below the plane
    qvV3 normal{};      // the plane of the face that gave the state
    float offset = 0;
    int32_t word = 0;
    qvDynZoneContactNode* next = nullptr;
};

// The description a face's material carries, or null.
qvDynZoneDescription* qv_ZoneContact_DescriptionOf(const struct qvDynFace& face);
// The body's node for the description, made at the end of its list when missing (one per
// description); null without memory or body.
qvDynZoneContactNode* qv_ZoneContact_AddNode(qvPhysicsObject* body, qvDynZoneDescription* description);
qvDynZoneContactNode* qv_ZoneContact_Find(const qvPhysicsObject* body, const qvDynZoneDescription* description);
void qv_ZoneContact_FreeNodes(qvPhysicsObject* body);
// The node's state, fraction and plane; false (outputs untouched) when the body has none for it.
bool qv_ZoneContact_Get(const qvPhysicsObject* body, const qvDynZoneDescription* description, int32_t& state,
                        float& fraction, qvV3& normal, float& offset);
// Calls fn(lump, level) when the lump's node for the description has at least that state.
void qv_ZoneContact_CallIfAtLeast(QV::Lump* lump, const qvDynZoneDescription* description, int32_t level,
                                  void (*fn)(QV::Lump* lump, int32_t level));
void qv_ZoneContact_BeginUpdate(qvPhysicsObject* body); // states into previous states, states cleared
// The state of the lump's body against one face with a unit normal; fraction out.
int32_t qv_ZoneContact_FaceState(QV::Lump* lump, const struct qvDynFace& face, const qvDynZoneDescription& description,
                                 float& fraction);
// One body's update from its face cache's list, with the call-backs; nothing without nodes or list.
void qv_ZoneContact_Update(QV::Lump* lump);
// Every body of the world (the dynamics frame's end).
void qv_ZoneContact_UpdateWorld(qvDynWorld* world);
