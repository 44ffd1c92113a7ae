// The impact table is one fixed array searched linearly; points merge by squared distance, and
// nothing is allocated per contact except event nodes and their entries.
#include "engine/dynamics/Impacts.h"

#include "engine/dynamics/Behaviours.h"
#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/maths/Matrix.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysContact.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysWorld.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/system/Memory.h"

#include <cstddef>
#include <new>

using namespace qvVec;

namespace {

// Solved contacts come in through the contacts-solved hook, and each one that passes the filters
// is merged into a fixed table of body pairs shared by the whole file. Contacts with world faces
// whose material has an event handler also go into event nodes on the body's root, and a node that
// fires takes itself off that list and may ask the physics pass to stop at a fraction. At the end
// of the step the pairs' weighted sums become averages, the pairs go out to delegates, materials
// and links, and the table is emptied. The table holds plain lump pointers between those two
// moments, so a lump destroyed in between has to be dropped from it first.
constexpr uint32_t kReportsContacts = 0x1000;
// For unit normals this is an angle of about 10 degrees; the same two bodies touching in
// directions further apart take separate pairs.
constexpr float kSameDirection = 0.985f;
constexpr float kSamePointSq = 0.0025f; // 0.05 squared
// About 45 degrees for unit normals, far wider than the pair table's limit, so one event node can
// span a gently curved set of faces.
constexpr float kEventDirection = 0.7f;

// Only the first count slots of the table mean anything; later slots keep old data until Gather
// resets them.
struct ImpactState {
    qvDynImpactPair table[QV_DYN_IMPACT_PAIRS];
    int count = 0;
    int (*reportHook)(const qvPhysConstraintRow*, int) = nullptr;
    void (*tableHook)(int, qvDynImpactPair*) = nullptr;
};

ImpactState& State()
{
    static ImpactState s;
    return s;
}

// Null stands for no face, an unknown material or a material without a handler, so callers need
// only one test.
qvIDynEventHandler* HandlerOf(const qvDynFace* face)
{
    if (!face) return nullptr;
    const qvSurfaceMaterial* m = qv_PhysMaterial_Get(face->material);
    return m ? m->eventHandler : nullptr;
}

// The contact's normal on A carried out of A's frame by A's lump's matrix.
qvV3 EventNormal(const qvPhysConstraintRow& c)
{
    // Without a lump or a matrix the normal is returned as it came, still in A's frame.
    const qvM34* m = c.bodyA && c.bodyA->lump ? qv_DynLump_Matrix(c.bodyA->lump) : nullptr;
    if (!m) return c.normalA;
    qvV3 out;
    qv_V3_MulRowM33(*m, c.normalA, out);
    return out;
}

bool Reports(const qvPhysicsObject* body) { return body && (body->activity & kReportsContacts); }

// Appends one contact point, with A's data on side sideA and B's on the other, so a swapped
// contact still lines up with the earlier points. The caller must have checked that the pair has
// room, since nothing here bounds the index.
void AddPoint(qvDynImpactPair& pair, int sideA, const qvPhysConstraintRow& c)
{
    qvDynImpactHalf& a = pair.half[sideA];
    qvDynImpactHalf& b = pair.half[1 - sideA];
    const int k = pair.count;
    a.points[k] = c.pointA;
    b.points[k] = c.pointB;
    a.forms[k] = c.formA;
    b.forms[k] = c.bodyB ? c.formB : nullptr;
    pair.kinds[k] = c.kind;
    // A face is kept only for world contacts; between two bodies the slot is null.
    pair.faces[k] = c.bodyB ? nullptr : c.face;
    ++pair.count;
}

// Merges the contact into the pair with the same bodies and nearly the same normal, in either body
// order, or opens a new pair. The caller guarantees that A has a lump, so a world contact, whose b
// is null, can only match with A on side 0.
void Gather(const qvPhysConstraintRow& c)
{
    ImpactState& s = State();
    QV::Lump* a = c.bodyA->lump;
    QV::Lump* b = c.bodyB ? c.bodyB->lump : nullptr;
    // The solved rows carry their impulse in the depth field.
    const float impulse = c.depth;
    for (int i = 0; i < s.count; ++i) {
        qvDynImpactPair& p = s.table[i];
        int sideA = -1;
        if (p.half[0].body == a && p.half[1].body == b && Dot(p.half[0].normal, c.normalA) > kSameDirection) sideA = 0;
        else if (p.half[0].body == b && p.half[1].body == a && Dot(c.normalB, p.half[0].normal) > kSameDirection)
            sideA = 1;
        if (sideA < 0) continue;
        // A point is stored only while there is room and no stored point lies within 0.05 of it on
        // A's side. Points 0.03 apart give 0.0009, below 0.0025, and count as one.
        if (p.count < QV_DYN_IMPACT_POINTS) {
            bool near = false;
            for (int k = 0; k < p.count && !near; ++k) near = qv_V3_LengthSq(Sub(p.half[sideA].points[k], c.pointA)) < kSamePointSq;
            if (!near) AddPoint(p, sideA, c);
        }
        // The sums grow even when the point was a duplicate or the list was full, so total and
        // average cover every merged contact and not just the ten stored points.
        p.total += impulse;
        p.half[sideA].weighted = Add(p.half[sideA].weighted, Mul(c.pointA, impulse));
        p.half[1 - sideA].weighted = Add(p.half[1 - sideA].weighted, Mul(c.pointB, impulse));
        return;
    }
    if (s.count >= QV_DYN_IMPACT_PAIRS) return; // full: dropped
    qvDynImpactPair& p = s.table[s.count++];
    // The slot may still hold a pair from an earlier step, so it is cleared before it is filled.
    p = qvDynImpactPair{};
    p.total = impulse;
    p.half[0].body = a;
    p.half[1].body = b;
    p.half[0].normal = c.normalA;
    p.half[1].normal = c.normalB;
    p.half[0].weighted = Mul(c.pointA, impulse);
    p.half[1].weighted = Mul(c.pointB, impulse);
    AddPoint(p, 0, c);
}

// Frees the entries and then the node; it does not touch the list the node was in, so the caller
// unlinks it first.
void FreeNode(qvDynEventNode* node)
{
    while (qvDynEventEntry* e = node->first) {
        node->first = e->next;
        qv_Mem_Free(e);
    }
    qv_Mem_Free(node);
}

// Puts a new entry at the front of the node's list and folds its normal and impulse into the node.
// When the allocation fails the node is left unchanged.
void AddEntry(qvDynEventNode& node, const qvPhysConstraintRow& c, const qvV3& normal)
{
    void* block = qv_Mem_Alloc(sizeof(qvDynEventEntry), QV_MEM_ZERO);
    if (!block) return; // skipped
    auto* e = new (block) qvDynEventEntry{};
    e->point = c.pointB;
    e->normal = normal;
    if (c.face) {
        e->sourceLump = c.face->sourceLump;
        e->faceIndex = c.face->faceIndex;
        e->material = c.face->material;
    }
    e->impulse = c.depth;
    e->next = node.first;
    e->backLink = &node.first;
    // The old first entry must now be reached through the new entry's next. In an empty list the
    // new entry is also the last, and it stays last as others are put in front.
    if (node.first) node.first->backLink = &e->next;
    else node.last = e;
    node.first = e;
    const float n = float(node.merged);
    // Running mean over the entries: with two already merged, the old normal counts 2/3 and the
    // new one 1/3. For the first entry n is 0, so the node takes its normal unchanged.
    node.normal = Add(Mul(node.normal, n / (n + 1)), Mul(normal, 1 / (n + 1)));
    node.impulse += c.depth;
    ++node.merged;
}

// Forms carry no surface material of their own here: a point's material is its body's substance.
int PointMaterial(const qvForm*, QV::Lump* lump)
{
    if (!lump) return 0;
    uint32_t size = 0;
    const void* at = qv_DynElement_AttributeAddress(qv_DynLump_Ref(lump), QV_DYN_ATTR_SUBSTANCE, &size);
    if (at && size == sizeof(int32_t)) return *static_cast<const int32_t*>(at);
    const qvPhysicsObject* b = qv_DynLump_Physics(lump);
    return b ? b->material : 0;
}

// Runs once per stored point, so a pair with four points calls the materials four times with the
// same record.
void CallMaterials(const qvDynImpactPair& pair, const qvDynImpact& record)
{
    for (int k = 0; k < pair.count; ++k) {
        const int a = PointMaterial(pair.half[0].forms[k], pair.half[0].body);
        const int b = pair.half[1].body ? PointMaterial(pair.half[1].forms[k], pair.half[1].body)
                                        : (pair.faces[k] ? pair.faces[k]->material : 0);
        // An override for the two materials replaces their own call-backs: all its non-null impact
        // entries run, and the materials' own do not.
        if (const qvSurfaceMaterial* o = qv_PhysMaterial_PairOverride(a, b)) {
            for (auto* fn : o->impact)
                if (fn) fn(record);
            continue;
        }
        // Without an override only the first impact entry of each side runs, A's before B's; two
        // equal materials are therefore called twice.
        for (int m : {a, b})
            if (const qvSurfaceMaterial* r = qv_PhysMaterial_Get(m); r && r->impact[0]) r->impact[0](record);
    }
}

void UpdateImpactLinks(QV::Lump* lump)
{
    // Does nothing when no link type is registered for this trigger or the lump has no element to
    // carry links.
    qvDynLinkType* type = qv_DynBehaviours_Trigger(18);
    qvDynRef* ref = lump ? qv_DynLump_Ref(lump) : nullptr;
    if (type && ref && ref->element) qv_DynLink_UpdateAll(ref, type);
}

// Adapts the batch to the hook's signature; the context and the report's result are dropped.
void ContactsSolved(void*, qvPhysConstraintRow* rows, int count) { qv_Dyn_ContactReport(rows, count); }

} // namespace

void qvIDynEventHandler::Reserved() {}

// The optional hook sees the whole batch before any filtering, and its result is returned without
// influencing what is gathered here.
int qv_Dyn_ContactReport(const qvPhysConstraintRow* contacts, int count)
{
    ImpactState& s = State();
    const int result = s.reportHook ? s.reportHook(contacts, count) : 0;
    qvPhysicsObject* root = nullptr;
    for (int i = 0; i < count; ++i) {
        const qvPhysConstraintRow& c = contacts[i];
        if (!c.bodyA || !c.bodyA->lump || (c.bodyB && !c.bodyB->lump)) continue; // not a dynamics body
        // One reporting body is enough to keep the contact.
        if (!Reports(c.bodyA) && !Reports(c.bodyB)) continue;
        if (c.kind & 0x20) continue; // joint, limit and spin rows
        if (!c.bodyB && HandlerOf(c.face)) {
            // Events are collected on the top of the physics tree, so contacts of different parts
            // of one jointed body can share a node.
            qvPhysicsObject* r = c.bodyA;
            while (r->parent) r = r->parent;
            qv_Dyn_AddEventContact(c, r);
            root = r;
        }
        Gather(c);
    }
    if (root) {
        for (qvDynEventNode* n = root->events; n;) {
            qvDynEventNode* next = n->next; // a firing node is freed
            const float fraction = qv_Dyn_EvaluateEvent(n, root);
            // A nonzero fraction ends the search, leaving the later nodes on the list. A node that
            // did not fire, or fired with a value of 0, lets the loop go on.
            if (fraction != 0) {
                if (root->workspace) qv_Phys_RequestFraction(*root->workspace, root, fraction);
                break;
            }
            n = next;
        }
    }
    return result;
}

void qv_Dyn_FillContactHook(qvPhysHooks& hooks) { hooks.contactsSolved = ContactsSolved; }

// The contact joins the first node that accepts it; only when none does is a new node put at the
// front of the root's list.
void qv_Dyn_AddEventContact(const qvPhysConstraintRow& contact, qvPhysicsObject* root)
{
    if (!root) return;
    for (qvDynEventNode* n = root->events; n; n = n->next)
        if (qv_Dyn_EventNodeMatches(*n, contact)) return;
    void* block = qv_Mem_Alloc(sizeof(qvDynEventNode), QV_MEM_ZERO);
    if (!block) return; // skipped
    auto* node = new (block) qvDynEventNode{};
    node->handler = HandlerOf(contact.face);
    node->next = root->events;
    node->backLink = &root->events;
    if (root->events) root->events->backLink = &node->next;
    else root->lastEvent = node;
    root->events = node;
    AddEntry(*node, contact, EventNormal(contact));
}

// More than a test: on a match the contact is merged into the node before true is returned, so it
// must not be called twice for one contact.
bool qv_Dyn_EventNodeMatches(qvDynEventNode& node, const qvPhysConstraintRow& contact)
{
    if (node.handler != HandlerOf(contact.face)) return false;
    const qvV3 normal = EventNormal(contact);
    if (Dot(normal, node.normal) < kEventDirection) return false;
    for (qvDynEventEntry* e = node.first; e; e = e->next)
        if (contact.face && e->sourceLump == contact.face->sourceLump && e->faceIndex == contact.face->faceIndex &&
            qv_V3_LengthSq(Sub(e->point, contact.pointB)) < kSamePointSq) {
            // The same face near the same point only adds impulse; the entry count and the average
            // normal stay as they are.
            e->impulse += contact.depth;
            node.impulse += contact.depth;
            return true;
        }
    AddEntry(node, contact, normal);
    return true;
}

// Fires the node when its impulse has reached the handler's value and the handler agrees, then
// unlinks and frees it, so the pointer is dead after a nonzero result. The result is the share of
// the impulse needed: a value of 30 against an impulse of 120 gives 0.25.
float qv_Dyn_EvaluateEvent(qvDynEventNode* node, qvPhysicsObject* root)
{
    if (!node || !node->handler || !root) return 0;
    const float value = node->handler->GetEventValue(*node, root);
    // Written as a negated comparison so that a NaN value does not fire.
    if (!(value <= node->impulse) || !node->handler->ShouldFireEvent(*node, root)) return 0;
    if (root->faceCache) root->faceCache->valid = 0;
    // Unlinked; the list's last node moves back when this one was last.
    if (root->lastEvent == node)
        root->lastEvent = node->backLink == &root->events
                              ? nullptr
                              : reinterpret_cast<qvDynEventNode*>(reinterpret_cast<uint8_t*>(node->backLink) -
                                                                  offsetof(qvDynEventNode, next));
    *node->backLink = node->next;
    if (node->next) node->next->backLink = node->backLink;
    // Read before the node is freed, because the result still needs it.
    const float sum = node->impulse;
    FreeNode(node);
    return sum != 0 ? value / sum : 0;
}

void qv_Dyn_FreeEvents(qvPhysicsObject* body)
{
    if (!body) return;
    while (qvDynEventNode* n = body->events) {
        body->events = n->next;
        FreeNode(n);
    }
    body->lastEvent = nullptr;
}

// Builds the record afresh for each body with a delegate, A first, and leaves the side written
// last in it for the caller. Without delegates only total and count are filled. Its point arrays
// lie inside the pair, so a delegate must copy what it wants to keep.
void qv_Dyn_ReportImpact(const qvDynImpactPair& pair, qvDynImpact& record)
{
    qvPhysicsObject* a = qv_DynLump_Physics(pair.half[0].body);
    qvPhysicsObject* b = pair.half[1].body ? qv_DynLump_Physics(pair.half[1].body) : nullptr;
    record = qvDynImpact{};
    record.total = pair.total;
    record.count = pair.count;
    if (a && a->collisionDelegate) {
        record.self = a;
        record.other = b;
        record.normal = pair.half[0].normal;
        record.point = pair.half[0].weighted;
        record.points = pair.half[0].points;
        record.otherPoints = pair.half[1].points;
        record.faces = pair.faces;
        a->collisionDelegate->OnImpact(record);
    }
    if (b && b->collisionDelegate) {
        record.self = b;
        record.other = a;
        record.normal = pair.half[1].normal;
        record.point = pair.half[1].weighted;
        record.points = pair.half[1].points;
        record.otherPoints = pair.half[0].points;
        record.faces = nullptr;
        b->collisionDelegate->OnImpact(record);
    }
}

// Averages come first for the whole table, so that the table hook and the delegates see points and
// not sums.
void qv_Dyn_ProcessImpacts()
{
    ImpactState& s = State();
    for (int i = 0; i < s.count; ++i) {
        qvDynImpactPair& p = s.table[i];
        // Below this the division is skipped and weighted remains a sum. Above it, impulses 1 and
        // 3 at x = 0 and x = 4 sum to 12 and average to 3.
        if (p.total > 1.1920929e-7f)
            for (qvDynImpactHalf& h : p.half) h.weighted = Mul(h.weighted, 1 / p.total);
    }
    if (s.tableHook && s.count > 0) s.tableHook(s.count, s.table);
    for (int i = 0; i < s.count; ++i) {
        const qvDynImpactPair& p = s.table[i];
        // A pair is passed over when either named lump no longer has a physics body.
        if (!qv_DynLump_Physics(p.half[0].body)) continue;
        if (p.half[1].body && !qv_DynLump_Physics(p.half[1].body)) continue;
        if (p.total == 0) continue;
        qvDynImpact record;
        qv_Dyn_ReportImpact(p, record);
        CallMaterials(p, record);
        UpdateImpactLinks(p.half[0].body);
        if (p.half[1].body) UpdateImpactLinks(p.half[1].body);
    }
    // Skipped pairs are discarded too; nothing carries over to the next step.
    s.count = 0;
}

// Compacts the table in place and keeps the order; kept never passes i, so no pair is overwritten
// before it has been looked at.
void qv_Dyn_ForgetImpactsOf(QV::Lump* lump)
{
    ImpactState& s = State();
    int kept = 0;
    for (int i = 0; i < s.count; ++i)
        if (s.table[i].half[0].body != lump && s.table[i].half[1].body != lump) s.table[kept++] = s.table[i];
    s.count = kept;
}

void qv_Dyn_SetContactReportHook(int (*hook)(const qvPhysConstraintRow*, int)) { State().reportHook = hook; }
void qv_Dyn_SetImpactTableHook(void (*hook)(int, qvDynImpactPair*)) { State().tableHook = hook; }
int qv_Dyn_ImpactCount() { return State().count; }
// Only the first qv_Dyn_ImpactCount() pairs are valid, and they change with the next report or
// processing.
const qvDynImpactPair* qv_Dyn_ImpactTable() { return State().table; }
