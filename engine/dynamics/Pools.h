// Object pools: many movable props share the physics properties of one template body, and an
// object group supplies ready-made bodies. A pooled lump is bound to a body of its pool's group
// only when a moving body's face cache comes near it, and gives the body back when nothing
// active is near any more (the per-frame sweep). Pools are known by number (slot + 1, 0 for none),
// groups by number 1..50. Main thread only.
#pragma once

#include "engine/maths/Bounds.h"
#include "engine/maths/Matrix.h"

#include <cstdint>
#include <vector>

namespace QV {
class Lump;
}
struct qvPhysicsObject;
struct qvShape;
struct qvDynWorld;

constexpr int QV_DYN_POOL_SLOTS = 512;
constexpr int QV_DYN_POOL_GROUPS = 50;
constexpr int QV_DYN_POOL_SHARED_OBJECTS = 32; // the group the start-up makes current

// Property flags: what a bound body takes from the template.
enum : uint32_t {
    QV_POOL_COPY_MOMENTS = 0x2,
    QV_POOL_COPY_CENTRE = 0x20,
    QV_POOL_COPY_JOINTS = 0x40,
    QV_POOL_SHARE_WEAKNESS = 0x100,
    QV_POOL_COPY_COLLISION = 0x200, // collision parameters 1 and 2
};

// A lump's pool flags.
enum : uint16_t {
    QV_LUMP_POOL_WAS_BOUND = 0x1,
    QV_LUMP_POOL_BOUND = 0x2,
    QV_LUMP_POOL_BREAK_NOTIFIED = 0x8,
    QV_LUMP_POOL_OVERLAP = 0x10,
    QV_LUMP_POOL_STOP_SINKING = 0x20,
    QV_LUMP_POOL_WITH_CHILDREN = 0x40,
    QV_LUMP_POOL_SUBMERGED = 0x80,
    QV_LUMP_POOL_OUT_OF_WORLD = 0x200,
    QV_LUMP_POOL_WEAKNESS_NOTIFIED = 0x400,
};

// Results of a bind request and of a release.
enum : int {
    QV_POOL_NOT_POOLED = 0,
    QV_POOL_HAS_OBJECT = 1, // bind: has a body or is disabled; release: a body that is not pooled
    QV_POOL_BOUND = 3,
    QV_POOL_EXHAUSTED = 4,
    QV_POOL_MAY_NOT_TOUCH = 5,
    QV_POOL_NO_OBJECT = 6, // release: pooled, no body
    QV_POOL_RELEASED = 7,
    QV_POOL_CRUSHED = 8, // release: the first form is a crushable cuboid, the lump keeps its object
};

struct qvDynPoolCallbacks {
    float (*priority)(QV::Lump* lump, int zero) = nullptr;
    void (*exhausted)(int group, QV::Lump* lump) = nullptr;
    void (*bound)(QV::Lump* lump, QV::Lump* binder) = nullptr;
    void (*unbound)(QV::Lump* lump) = nullptr;
    const qvM34* (*anchor)(QV::Lump* lump) = nullptr;
};

struct qvDynObjectPool {
    QV::Lump* templateLump = nullptr;
    uint32_t propertyFlags = 0xffffffffu;
    QV::Lump* sceneRoot = nullptr;
    int group = 0;
    qvDynWorld* world = nullptr;
    uint32_t objectFlags = 0; // 0x40000: the pool's events are recorded
    QV::Lump* collisionRoot = nullptr;
    int32_t environmentMode = 0, environmentKind = 1;
    qvShape* shape = nullptr; // the template's (not owned)
    float mass = 0;
    qvV3 moments{};
    float distribution = 0;
    int32_t material = 0;
    float density = 0;
    qvV3 centre{};
    int lumpCount = 0;
    qvDynPoolCallbacks callbacks;
};

struct qvDynObjectPoolGroup {
    QV::Lump* lump = nullptr;
    int objectCount = 0;
    int boundCount = 0;
    int assignedCount = 0;
    std::vector<qvPhysicsObject*> objects;  // owned
    std::vector<qvPhysicsObject*> freeList; // the top is the next one handed out
};

// Start-up: the group table cleared and the shared group (32 bodies) made current. Shut-down frees
// the pools and groups.
int qv_DynPool_Startup();
void qv_DynPool_Shutdown();

// A pool of the template's properties in the first free slot: its number, or 0 when all 512 are
// taken (last error 14) or the template has no body (last error 30). The group is the current one.
int qv_DynPool_Create(QV::Lump* templateLump, uint32_t objectFlags);
void qv_DynPool_Delete(int pool);
qvDynObjectPool* qv_DynPool_Get(int pool); // null for an unknown number
int qv_DynPool_Count();                    // pools in use

// Groups: count simple bodies made at once. Its number (1..50), or 0 when the table is full.
int qv_DynPoolGroup_Create(int count);
void qv_DynPoolGroup_Destroy(int group); // its bodies must be unbound
qvDynObjectPoolGroup* qv_DynPoolGroup_Get(int group);
void qv_DynPool_SetCurrentGroup(int group);
int qv_DynPool_CurrentGroup();

// Membership: pool 0 takes the lump out of its pool. 0; 30 for an unknown pool or a pool without
// a group.
int qv_DynPool_AssignLump(int pool, QV::Lump* lump);
// The bind request (binder: the lump of the body whose face cache found this one, or null).
int qv_DynPool_Bind(QV::Lump* lump, QV::Lump* binder);
int qv_DynPool_Release(QV::Lump* lump);
// The per-frame sweep: a quarter of every group's bodies a call.
void qv_DynPool_Sweep();
int qv_DynPool_SweepPhase();

// The template's bounds for a pooled lump, or null.
const qvBox* qv_DynPool_TemplateBox(const QV::Lump* lump);
qvShape* qv_DynPool_Shape(int pool);
// Pooled and its break reported: the weakness behaviours leave it alone.
bool qv_DynPool_IsProtected(QV::Lump* lump);
// Notify once (pool flag 0x400, respectively 0x8) through the body's collision delegate's
// OnJointFailure; 1 when the flag was set by this call.
int qv_DynPool_NotifyWeakness(QV::Lump* lump, QV::Lump* other);
int qv_DynPool_NotifyBreak(QV::Lump* lump, QV::Lump* other);
// The replay's records of the pools. A bind record (12 bytes): bind byte (1 bind, 0 unbind), a byte
// set when the lump's matrix was in parent space, then at offset 4 the body as its handle (group <<
// 16 | index in the group: the record's 32-bit field holds no pointer) and at 8 a further word. Playback: a bind played forwards or
// an unbind played backwards binds the lump to that body; the other way round unbinds it.
uint32_t qv_DynPool_Handle(const qvPhysicsObject* body); // 0 for a body of no group
qvPhysicsObject* qv_DynPool_FromHandle(uint32_t handle);
void qv_DynPool_ApplyBindRecord(const void* record, float weight, void* lump);
void qv_DynPool_ApplyLevelRecord(const void* record, float weight, void* lump); // lump flag 0x1 forwards, clear backwards
void qv_DynPool_ApplyVelocityRecord(const void* record, float weight, void* lump);
// A velocity record of the replay: three 16-bit values, each v / 65535 * 1000 - 500.
qvV3 qv_DynPool_DecodeVelocity(const uint16_t v[3]);
