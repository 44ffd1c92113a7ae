/*
 * Tracks where bodies are in two independent ways. In the first, each zone set holds a tree of
 * zones and a list of records, one record tying a body to the set and naming the deepest zone it
 * was last found in; the step update walks the records of the active sets, moves each through the
 * tree and runs the call-backs and links for zones entered and left. In the second, each body
 * carries contact nodes, one per zone description, whose state is worked out from the faces in the
 * body's face cache. The sets, the current set and the record pool are shared state, so start-up
 * must come before any set or record is made.
 */
#include "engine/dynamics/Zones.h"

#include "engine/dynamics/Behaviours.h"
#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynFace.h"
#include "engine/dynamics/DynFaceForm.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/Membership.h"
#include "engine/maths/Shape.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"
#include "engine/system/Thread.h"

#include <algorithm>
#include <cmath>
#include <new>

using namespace qvVec;

namespace {

// Answer of the record removal when the lump has no body or no record matches.
constexpr int kNoRecord = 220;

// A null slot is free, and pool 0 means there is no pool. The lock covers taking blocks from the
// pool and giving them back, not the record lists, which are changed outside it.
struct ZoneState {
    qvDynZoneSet* slots[QV_DYN_ZONE_SETS] = {};
    qvDynZoneSet* current = nullptr;
    int pool = 0;
    QV::CriticalSection poolLock;
};

ZoneState& State()
{
    static ZoneState s;
    return s;
}

// Once the memory system is in its shutdown state blocks are no longer handed back one by one; the
// callers still unlink them.
bool CanFree() { return qv_Mem_State() != QV_MEM_STATE_SHUTDOWN; }

// The three functions from here on are what every new set starts with. This one and the inside
// call read the zone's owner as an environment zone, so a zone that relies on them must have been
// made with such an owner or with none. The boundary call passes the zone itself.
void EnvTransition(QV::Lump* lump, void* zone, uint8_t flag)
{
    qv_Env_TransitionCallBack(lump, static_cast<const qvDynEnvZone*>(static_cast<qvDynZone*>(zone)->owner), flag);
}
void EnvBoundary(QV::Lump* lump, void* zone, uint8_t flag) { qv_Env_BoundaryCallBack(lump, zone, flag); }
void EnvInside(QV::Lump* lump, void* zone)
{
    qv_Env_InsideCallBack(lump, static_cast<const qvDynEnvZone*>(static_cast<qvDynZone*>(zone)->owner));
}

// The zone's own call-back wins, then the set's, then none; the two lookups below follow the same
// order.
qvZoneCallBack ZoneCallBackOf(const qvDynZone* z)
{
    return z->zoneCallBack ? z->zoneCallBack : z->set ? z->set->zoneCallBack
                                                      : nullptr;
}
qvZoneCallBack EnterLeaveOf(const qvDynZone* z)
{
    return z->enterLeaveCallBack ? z->enterLeaveCallBack : z->set ? z->set->enterLeaveCallBack
                                                                  : nullptr;
}
qvZoneInsideCallBack InsideOf(const qvDynZone* z)
{
    return z->insideCallBack ? z->insideCallBack : z->set ? z->set->insideCallBack
                                                          : nullptr;
}

// Runs the body's behaviour links for a trigger number: the tree walk uses 21 on entering a zone
// and 22 on leaving one. A body without an element has no links to run.
void RunLinks(QV::Lump* lump, int trigger)
{
    qvDynLinkType* type = qv_DynBehaviours_Trigger(trigger);
    qvDynRef* ref = qv_DynLump_Ref(lump);
    if (type && ref && ref->element) qv_DynLink_UpdateAll(ref, type);
}

// The forms are a union, so one hit is enough; a shape with no forms contains nothing.
bool ShapeContains(const qvShape& shape, const qvV3& p)
{
    for (const qvForm* f = shape.first; f; f = f->next)
        if (shape.ElementContainsPoint(*f, p)) return true;
    return false;
}

bool Contains(qvDynZoneRecord& r, const qvPhysicsObject& body, const qvDynZone& z)
{
    // A zone without a shape contains everything, which lets such a root catch bodies that are in
    // none of its children.
    if (!z.shape) return true;
    if (r.mode > 1) return false; // shape-against-shape tests: not available
    // Mode 0 tests the body's origin, mode 1 its reference point carried into the world.
    const qvV3 world = r.mode == 0 ? body.physicsMatrix.P : WorldPoint(body.physicsMatrix, body.referencePoint);
    const qvV3 local = LocalPoint(qv_Zone_Matrix(&z), world);
    // Written on each test, hit or miss, so after a walk it belongs to the last zone tested.
    // Without the flag it is zero.
    r.point = (z.flags & QV_ZONE_REPORT_POINT) ? local : qvV3{};
    return ShapeContains(*z.shape, local);
}

// Moves a record through the tree. Going down, it enters z and then the first child that contains
// the body, recursively; otherwise it starts at the zone the body was in and climbs until one
// contains it. Example: a body goes from A to its sibling B under R. A reports leaving and runs
// trigger 22, R contains the body, B is entered with trigger 21, then R's enter-leave call runs
// with 1.
bool Examine(qvDynZoneRecord& r, qvDynZone* z, bool downwards)
{
    for (;;) {
        // Looked up on each turn, because the call-backs and links of the zone just left have run
        // since; a lump without a body ends the walk.
        const qvPhysicsObject* body = qv_DynLump_Physics(r.lump);
        if (!body) return false;
        if (Contains(r, *body, *z)) {
            // Set before the children are tried: a deeper hit overwrites it, and with none this
            // zone is the result.
            r.zone = z;
            qvDynZone* found = nullptr;
            for (qvDynZone* c = z->firstChild; c && !found; c = c->next)
                if (Examine(r, c, true)) found = c;
            // A quiet child still becomes the record's zone; it merely spares its parent the
            // enter-leave call and the flag 1.
            const bool loud = found && !(found->flags & QV_ZONE_QUIET);
            if (loud)
                if (qvZoneCallBack fn = EnterLeaveOf(z)) fn(r.lump, z, 1);
            if (!downwards) {
                // The inside call is for a body that is in this zone and none of its children. A
                // zone just reached by climbing gets it too.
                if (!found)
                    if (qvZoneInsideCallBack fn = InsideOf(z)) fn(r.lump, z);
                return true;
            }
            // The children were entered first, so the calls run from the deepest zone outwards.
            // The flag is 1 when the body went on into a child that is not quiet.
            if (qvZoneCallBack fn = ZoneCallBackOf(z)) fn(r.lump, z, loud ? 1 : 0);
            RunLinks(r.lump, 21);
            return true;
        }
        if (downwards) return false;
        // Cleared before the call-back, which therefore sees the record in no zone. If the root is
        // left as well it stays null, and the next update searches from the root down.
        r.zone = nullptr;
        if (qvZoneCallBack fn = EnterLeaveOf(z)) fn(r.lump, z, 0);
        RunLinks(r.lump, 22);
        if (!z->parent) return false;
        z = z->parent;
    }
}

// Each back link is the address of the pointer that names the record, either the list head or the
// previous record's next field. The record can thus leave both lists without a search or a special
// case for the first one.
void FreeRecord(qvDynZoneRecord* r)
{
    *r->backInSet = r->nextInSet;
    if (r->nextInSet) r->nextInSet->backInSet = r->backInSet;
    *r->backOfBody = r->nextOfBody;
    if (r->nextOfBody) r->nextOfBody->backOfBody = r->backOfBody;
    ZoneState& s = State();
    QV::CriticalSectionGuard guard(s.poolLock);
    if (s.pool) qv_Pool_Free(s.pool, r);
}

// Zero keeps the visit going; any other answer would end it early and leave zones behind.
int DestroyVisit(qvDynZone* z, void*)
{
    qv_Zone_DestroyZone(z);
    return 0;
}

} // namespace

int qv_Zone_Startup()
{
    ZoneState& s = State();
    for (auto*& slot : s.slots) slot = nullptr;
    s.current = nullptr;
    qv_SetLastError(QV_OK);
    // A pool that already exists is kept, so only the first start-up makes one.
    if (!s.pool) s.pool = qv_Pool_Create(sizeof(qvDynZoneRecord), 16, 8);
    return s.pool ? QV_OK : QV_ERR_NO_MEMORY;
}

void qv_Zone_Shutdown()
{
    ZoneState& s = State();
    // The sets go before the pool, because their records are blocks of it.
    for (qvDynZoneSet* set : s.slots)
        if (set) qv_Zone_DestroySet(set);
    s.current = nullptr;
    if (s.pool) qv_Pool_Destroy(s.pool);
    s.pool = 0;
}

// Gives null when all slots are taken or memory runs out. A root passed in is linked only once
// nothing can fail any more, so on failure the caller still has it unchanged.
qvDynZoneSet* qv_Zone_CreateZoneSet(float period, qvDynZone* root)
{
    ZoneState& s = State();
    int slot = 0;
    while (slot < QV_DYN_ZONE_SETS && s.slots[slot]) ++slot;
    if (slot == QV_DYN_ZONE_SETS) return nullptr;
    void* block = qv_Mem_Alloc(sizeof(qvDynZoneSet), QV_MEM_ZERO);
    if (!block) return nullptr;
    auto* set = new (block) qvDynZoneSet{};
    // Counted from 1, so slot 0 has index 1; destroying the set subtracts the 1 again.
    set->index = slot + 1;
    set->period = period;
    set->zoneCallBack = EnvTransition;
    set->enterLeaveCallBack = EnvBoundary;
    set->insideCallBack = EnvInside;
    if (!root) {
        root = qv_Zone_CreateZone(nullptr);
        if (!root) {
            // The set is not in a slot yet, so giving back its block is all the clean-up needed.
            qv_Mem_Free(set);
            return nullptr;
        }
        root->flags |= QV_ZONE_DEFAULT;
    }
    set->root = root;
    root->set = set;
    root->backLink = &set->root;
    set->rooted = 42;
    s.slots[slot] = set;
    return set;
}

qvDynZone* qv_Zone_CreateZone(void* ownerBlock)
{
    // The engine allocator has no child blocks: the zone is a block of its own, and its owner
    // (who frees it with the zone) is remembered.
    void* block = qv_Mem_Alloc(sizeof(qvDynZone), QV_MEM_ZERO);
    if (!block) return nullptr;
    auto* z = new (block) qvDynZone{};
    z->owner = ownerBlock;
    return z;
}

// Puts the zone at the front, so the newest child is tested first and wins where siblings overlap.
// The zone must not be in another list, as its old neighbours are not repaired here.
void qv_Zone_AddChild(qvDynZone* parent, qvDynZone* zone)
{
    if (!parent || !zone) return;
    zone->next = parent->firstChild;
    if (zone->next) zone->next->backLink = &zone->next;
    zone->backLink = &parent->firstChild;
    parent->firstChild = zone;
    zone->parent = parent;
    for (qvDynZone* z = zone; z; z = z->firstChild) z->set = parent->set; // the new branch's spine
    zone->set = parent->set;
}

void qv_Zone_SetRoot(qvDynZoneSet* set, qvDynZone* zone)
{
    if (!set || !zone) return;
    if (!set->root) {
        set->root = zone;
        zone->set = set;
        zone->backLink = &set->root;
        set->rooted = 42;
    } else {
        // A set has one root, so a further zone goes below it instead of replacing it.
        qv_Zone_AddChild(set->root, zone);
    }
}

// Takes the zone out of its sibling list, or out of the set's root field, through the back link.
// It stays allocated and keeps its own children.
void qv_Zone_Unlink(qvDynZone* zone)
{
    if (!zone) return;
    if (zone->backLink) *zone->backLink = zone->next;
    if (zone->next) zone->next->backLink = zone->backLink;
    zone->next = nullptr;
    zone->backLink = nullptr;
    zone->parent = nullptr;
    // Records must not go on naming a zone that may be freed next; with null their bodies are
    // searched for from the root again. The set is needed for this, so it is cleared last.
    if (qvDynZoneSet* set = zone->set)
        for (qvDynZoneRecord* r = set->records; r; r = r->nextInSet)
            if (r->zone == zone) r->zone = nullptr;
    zone->set = nullptr;
}

// Visits children, then later siblings, then the zone itself, so fn may free the zone it gets:
// nothing reads it afterwards. A root R with children A and B, in that order, is visited as B, A,
// R. The first nonzero answer ends the visit and is returned.
int qv_Zone_VisitZones(qvDynZone* zone, int (*fn)(qvDynZone*, void*), void* user)
{
    if (!zone) return 0;
    if (int r = qv_Zone_VisitZones(zone->firstChild, fn, user)) return r;
    if (int r = qv_Zone_VisitZones(zone->next, fn, user)) return r;
    return fn(zone, user);
}

void qv_Zone_DestroyZone(qvDynZone* zone)
{
    if (!zone) return;
    if (zone->set || zone->backLink) qv_Zone_Unlink(zone);
    // A zone that lies inside its owner's block is only unlinked; the memory is the owner's to
    // free.
    if (!(zone->flags & QV_ZONE_OWNED_BLOCK) && CanFree()) qv_Mem_Free(zone);
}

void qv_Zone_DestroyZoneTree(qvDynZoneSet* set)
{
    if (set) qv_Zone_VisitZones(set->root, DestroyVisit, nullptr);
}

void qv_Zone_DestroySet(qvDynZoneSet* set)
{
    if (!set) return;
    // The zones go while the records still exist, since unlinking a zone walks the records of its
    // set. Freeing a record moves the list head on, which ends the loop after this.
    qv_Zone_DestroyZoneTree(set);
    while (set->records) FreeRecord(set->records);
    ZoneState& s = State();
    if (set->index >= 1 && set->index <= QV_DYN_ZONE_SETS && s.slots[set->index - 1] == set) s.slots[set->index - 1] = nullptr;
    if (s.current == set) s.current = nullptr;
    if (CanFree()) qv_Mem_Free(set);
}

// With the identity mark set, the stored matrix is not read and may hold anything.
const qvM34& qv_Zone_Matrix(const qvDynZone* zone) { return zone->identity ? qv_M34_Identity() : zone->matrix; }

void qv_Zone_SetCurrentSet(qvDynZoneSet* set) { State().current = set; }
qvDynZoneSet* qv_Zone_CurrentSet() { return State().current; }

// The step update skips a set until it is marked active.
void qv_Zone_SetCurrentSetActive()
{
    if (State().current) State().current->active = 1;
}

void qv_Zone_DestroyCurrentSet() { qv_Zone_DestroySet(State().current); }

// The new record names no zone, so the first update searches from the root down. Nothing looks for
// an earlier record: adding a lump twice gives it two.
int qv_Zone_AddBodyToCurrentSet(QV::Lump* lump)
{
    ZoneState& s = State();
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body || !s.current || !s.pool) return qv_Fail(QV_ERR_INVALID_PARAM);
    void* block = nullptr;
    {
        QV::CriticalSectionGuard guard(s.poolLock);
        block = qv_Pool_Alloc(s.pool, QV_MEM_ZERO);
    }
    if (!block) return qv_Fail(QV_ERR_POOL_GROW);
    auto* r = new (block) qvDynZoneRecord{};
    r->set = s.current;
    r->lump = lump;
    r->nextInSet = s.current->records;
    if (r->nextInSet) r->nextInSet->backInSet = &r->nextInSet;
    r->backInSet = &s.current->records;
    s.current->records = r;
    r->nextOfBody = body->zoneRecords;
    if (r->nextOfBody) r->nextOfBody->backOfBody = &r->nextOfBody;
    r->backOfBody = &body->zoneRecords;
    body->zoneRecords = r;
    return QV_OK;
}

// Frees one record, the first match, and returns at once because the loop could not step on from a
// freed one. A null set matches any, which gives the body's newest record.
int qv_Zone_RemoveBodyRecords(QV::Lump* lump, qvDynZoneSet* set)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body) return kNoRecord;
    for (qvDynZoneRecord* r = body->zoneRecords; r; r = r->nextOfBody)
        if (!set || r->set == set) {
            FreeRecord(r);
            return QV_OK;
        }
    return kNoRecord;
}

// Freeing the head record moves the body's list on, so the loop ends when it is empty. No leave
// call-backs run.
void qv_Zone_FreeRecordsOfBody(qvPhysicsObject* body)
{
    while (body && body->zoneRecords) FreeRecord(body->zoneRecords);
}

void qv_Zone_RemoveAllBodyRecords(QV::Lump* lump)
{
    const qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body || !body->zoneRecords) return; // a body in no zone set: nothing to look for
    for (qvDynZoneSet* set : State().slots)
        if (set) qv_Zone_RemoveBodyRecords(lump, set);
}

// Gives -1 without a pool, to tell that apart from a pool with no records in use.
int qv_Zone_RecordsLive()
{
    const int pool = State().pool;
    return pool ? qv_Pool_LiveBlocks(pool) : -1;
}

void qv_Zone_StepUpdate(float now)
{
    for (qvDynZoneSet* set : State().slots) {
        if (!set || !set->active) continue;
        // A next time of 0 means the set has not run yet and is due at once; a period of 0 makes
        // it due at every step.
        if (!(set->nextTime == 0 || set->period == 0 || now >= set->nextTime)) continue;
        // Later times count from the planned time, not from now, so lateness does not add up. With
        // period 0.1 and a first run at 2.0 the next is due at 2.1; if that run comes at 2.12, the
        // one after is still due at 2.2.
        if (set->period != 0) set->nextTime = set->nextTime == 0 ? now + set->period : set->nextTime + set->period;
        for (qvDynZoneRecord* r = set->records; r;) {
            qvDynZoneRecord* next = r->nextInSet;
            qvPhysicsObject* body = qv_DynLump_Physics(r->lump);
            // An alternate environment overrides the zones: it is applied again at each update,
            // the change is reported only when the environment differs, and the record's zone is
            // left as it was.
            if (body && body->alternateEnvironment) {
                qvDynEnvironment* before = body->environment;
                body->environment = body->alternateEnvironment;
                qv_Env_Apply(r->lump, body->environment, body->environmentMode, false, body->environmentKind == 1);
                if (before != body->environment) qv_Env_NotifyChange(r->lump, before, body->environment);
            } else if (r->zone) {
                Examine(*r, r->zone, false);
            } else if (set->root) {
                Examine(*r, set->root, true);
            }
            r = next;
        }
    }
}

// ---- Zone contact states ----

qvDynZoneDescription* qv_ZoneContact_DescriptionOf(const qvDynFace& face)
{
    // Null for a material without a zone description; the contact update then passes over the
    // face.
    return static_cast<qvDynZoneDescription*>(qv_PhysMaterial_SecondExtension(face.material));
}

qvDynZoneContactNode* qv_ZoneContact_Find(const qvPhysicsObject* body, const qvDynZoneDescription* description)
{
    for (qvDynZoneContactNode* n = body ? body->zoneContacts : nullptr; n; n = n->next)
        if (n->description == description) return n;
    return nullptr;
}

// Keeps one node per description and answers with the existing one if there is one. New nodes go
// to the end, so the call-backs run in the order the descriptions were added.
qvDynZoneContactNode* qv_ZoneContact_AddNode(qvPhysicsObject* body, qvDynZoneDescription* description)
{
    if (!body || !description) return nullptr;
    if (qvDynZoneContactNode* n = qv_ZoneContact_Find(body, description)) return n;
    void* block = qv_Mem_Alloc(sizeof(qvDynZoneContactNode), QV_MEM_ZERO);
    if (!block) return nullptr;
    auto* node = new (block) qvDynZoneContactNode{};
    node->description = description;
    qvDynZoneContactNode** at = &body->zoneContacts;
    while (*at) at = &(*at)->next;
    *at = node;
    return node;
}

void qv_ZoneContact_FreeNodes(qvPhysicsObject* body)
{
    if (!body) return;
    while (qvDynZoneContactNode* n = body->zoneContacts) {
        body->zoneContacts = n->next;
        if (CanFree()) qv_Mem_Free(n);
    }
}

// When the body has no such node the four outputs are left untouched.
bool qv_ZoneContact_Get(const qvPhysicsObject* body, const qvDynZoneDescription* description, int32_t& state,
                        float& fraction, qvV3& normal, float& offset)
{
    const qvDynZoneContactNode* n = qv_ZoneContact_Find(body, description);
    if (!n) return false;
    state = n->state;
    fraction = n->fraction;
    normal = n->normal;
    offset = n->offset;
    return true;
}

void qv_ZoneContact_CallIfAtLeast(QV::Lump* lump, const qvDynZoneDescription* description, int32_t level,
                                  void (*fn)(QV::Lump* lump, int32_t level))
{
    const qvDynZoneContactNode* n = qv_ZoneContact_Find(qv_DynLump_Physics(lump), description);
    // The call-back is given the level asked for, not the state reached, which may be higher.
    if (n && fn && n->state >= level) fn(lump, level);
}

// Must run once per update: a second call would replace the previous state with none. Normal,
// offset and fraction are kept, as the stays-inside rule needs the last plane.
void qv_ZoneContact_BeginUpdate(qvPhysicsObject* body)
{
    for (qvDynZoneContactNode* n = body ? body->zoneContacts : nullptr; n; n = n->next) {
        n->previousState = n->state;
        n->state = QV_ZONE_CONTACT_NONE;
    }
}

namespace {

// The lump's placement in the frame of its body's face cache (the cache root's).
qvM34 FaceFrameMatrix(QV::Lump* lump, const qvPhysicsObject* body)
{
    qvM34 world;
    qv_DynObject_GlobalMatrix(lump, world);
    const qvDynFaceCache* c = body->faceCache;
    // Without a cache root the world matrix is used as it is.
    if (!c || !c->root) return world;
    qvM34 worldToRoot, out;
    qv_Lump_GetRelativeMatrix(c->root, nullptr, worldToRoot);
    qv_M34_MulInto(world, worldToRoot, out);
    return out;
}

// Decides the state when the shape does not cross the face. Above the plane it is touching and the
// fraction stays 0; on or below it the body is inside.
int32_t Outside(float d, float& fraction)
{
    if (d > 0) return QV_ZONE_CONTACT_TOUCHING;
    fraction = 1;
    return QV_ZONE_CONTACT_INSIDE;
}

} // namespace

int32_t qv_ZoneContact_FaceState(QV::Lump* lump, const qvDynFace& face, const qvDynZoneDescription& description,
                                 float& fraction)
{
    fraction = 0;
    const qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body || !body->shape) return QV_ZONE_CONTACT_TOUCHING;
    const qvM34 m = FaceFrameMatrix(lump, body);
    // Signed distance of the lump's origin from the plane, positive on the side the normal points
    // to.
    const float d = Dot(face.n, m.P) - face.offset;
    const qvBox& b = body->shape->bounds;
    // Square of the distance from the lump's origin to the farthest box corner. A box from (-1,
    // -2, 0) to (3, 2, 1) gives 9 + 4 + 1 = 14.
    const float r2 = std::max(b.min.x * b.min.x, b.max.x * b.max.x) + std::max(b.min.y * b.min.y, b.max.y * b.max.y) +
                     std::max(b.min.z * b.min.z, b.max.z * b.max.z);
    // The cheap test first: a sphere of that radius does not reach the plane. With 14, a distance
    // of 4 ends here as touching and -4 as inside, since 16 is more than 14.
    if (r2 < d * d) return Outside(d, fraction);
    // This flag turns off the face test nested below as well, which leaves the sphere test alone
    // to decide.
    if (!(description.flags & QV_ZONE_DESC_NO_BOX_TEST)) {
        // The plane in the lump's frame must cut the shape's box.
        const qvV3 n{Dot(face.n, m.X), Dot(face.n, m.Y), Dot(face.n, m.Z)};
        const float offset = face.offset - Dot(face.n, m.P);
        float lo = INFINITY, hi = -INFINITY;
        // The three bits of i choose max or min per axis: i = 5 takes max x, min y, max z. The
        // plane cuts the box when its offset lies between the smallest and largest corner value.
        for (int i = 0; i < 8; ++i) {
            const qvV3 c{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
            const float v = Dot(n, c);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (offset < lo || offset > hi) return Outside(d, fraction);
        // The box test treats the face as an endless plane; this one tests the face itself,
        // against the shape's first form.
        if (!(description.flags & QV_ZONE_DESC_NO_FACE_TEST) &&
            !(body->shape->first && qv_DynFace_IntersectsForm(&m, face, *body->shape->first)))
            return Outside(d, fraction);
    }
    // Runs from 0 with the origin one radius above the plane to 1 one radius below. With radius 2,
    // a distance of 1 gives 0.25, 0 gives 0.5 and -1 gives 0.75.
    fraction = 0.5f - (d / std::sqrt(r2)) * 0.5f;
    return QV_ZONE_CONTACT_PARTLY;
}

void qv_ZoneContact_Update(QV::Lump* lump)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    // Leaves before the states are reset, so a body without cached faces keeps its last states and
    // no call-back runs.
    if (!body || !body->zoneContacts || !body->faceCache || !body->faceCache->list) return;
    qv_ZoneContact_BeginUpdate(body);
    const qvDynFaceList& list = *body->faceCache->list;
    for (int i = 0; i < list.count; ++i) {
        const qvDynFace& face = list.Face(i);
        qvDynZoneDescription* description = qv_ZoneContact_DescriptionOf(face);
        if (!description) continue;
        // Only descriptions the body already has a node for are followed; other zone faces are
        // ignored.
        qvDynZoneContactNode* node = qv_ZoneContact_Find(body, description);
        if (!node) continue;
        float fraction = 0;
        const int32_t state = qv_ZoneContact_FaceState(lump, face, *description, fraction);
        // Without the straight-inside flag a body becomes fully inside only through partly inside.
        if (state > node->state && ((description->flags & QV_ZONE_DESC_STRAIGHT_INSIDE) ||
                                    state != QV_ZONE_CONTACT_INSIDE || node->previousState == QV_ZONE_CONTACT_PARTLY)) {
            node->state = state;
            node->fraction = fraction;
            node->normal = face.n;
            node->offset = face.offset;
        }
    }
    const qvV3 p = FaceFrameMatrix(lump, body).P;
    for (qvDynZoneContactNode* n = body->zoneContacts; n; n = n->next) {
        // A body that was inside stays inside until it is seen above the plane.
        if (n->state <= QV_ZONE_CONTACT_TOUCHING && n->previousState >= QV_ZONE_CONTACT_PARTLY &&
            Dot(n->normal, p) - n->offset < 0) {
            n->state = QV_ZONE_CONTACT_INSIDE;
            n->fraction = 1;
        }
        if (n->state == n->previousState) continue;
        qvDynZoneDescription* d = n->description;
        const int32_t was = n->previousState, is = n->state;
        // The calls depend on both states. From none to partly runs contact began and immersion
        // began; from partly to inside runs fully inside alone; from partly back to touching runs
        // none of them.
        if (d->contactBegan && was == QV_ZONE_CONTACT_NONE) d->contactBegan(d, lump);
        if (d->immersionBegan && is >= QV_ZONE_CONTACT_PARTLY && was != QV_ZONE_CONTACT_PARTLY) d->immersionBegan(d, lump);
        if (d->fullyInside && is == QV_ZONE_CONTACT_INSIDE) d->fullyInside(d, lump);
        if (d->noLongerFullyInside && is <= QV_ZONE_CONTACT_PARTLY && was == QV_ZONE_CONTACT_INSIDE)
            d->noLongerFullyInside(d, lump);
    }
}

void qv_ZoneContact_UpdateWorld(qvDynWorld* world)
{
    if (!world) return;
    for (QV::Lump* l = world->firstLump; l;) {
        qvPhysicsObject* body = qv_DynLump_Physics(l);
        // Read before the update, whose call-backs may take the lump off the world's list. A lump
        // without a body ends the walk, since the link to the next one is in the body.
        QV::Lump* next = body ? body->nextLump : nullptr;
        qv_ZoneContact_Update(l);
        l = next;
    }
}
