// The lump layout and the attribute masks are the object classes' engine-wide tables; the detach
// hook that the physics record's Detach calls is installed with the attributes.
#include "engine/dynamics/DynObject.h"

#include "engine/dynamics/Behaviours.h"
#include "engine/dynamics/CollisionParams.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynReplay.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Impacts.h"
#include "engine/dynamics/Joints.h"
#include "engine/dynamics/Membership.h"
#include "engine/dynamics/NetStates.h"
#include "engine/dynamics/Springs.h"
#include "engine/dynamics/Startup.h"
#include "engine/dynamics/Zones.h"
#include "engine/physics/PhysWorld.h"
#include "engine/scene/Lump.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/ErrorCodes.h"

#include <cstring>
#include <initializer_list>

namespace {

// The process-wide state behind this code. The layout comes from qv_DynObject_SetLumpLayout and
// serves the qv_DynLump_ accessors, which give null until hasLayout is set; the masks, motionMask
// and replayResult are filled by qv_DynObject_RegisterAttributes and zeroed again by
// qv_DynObject_ForgetAttributes.
struct ObjectTables {
    qvDynLumpLayout layout;
    bool hasLayout = false;
    uint32_t masks[QV_DYN_OBJECT_ATTRIBUTES] = {};
    uint32_t motionMask = 0;
    int replayResult = 0;
};

ObjectTables& Tables()
{
    static ObjectTables tables;
    return tables;
}

template <class T>
T* At(qvDynRef* ref, int16_t offset)
{
    // Offsets count bytes from the lump's qvDynRef, not from the start of the lump, and are signed
    // because a field may lie before the reference.
    return ref ? reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(ref) + offset) : nullptr;
}

// A field's offset within the body, measured on a real object (the record is not standard layout).
int16_t FieldOffset(const qvPhysicsObject& body, const void* field)
{
    // The distance is narrowed to 16 bits, so a field must lie within 32767 bytes of the start of
    // the body.
    return int16_t(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&body));
}

// The physics record's Detach: out of the lump and the world, then deleted with what it owns.
void DetachBody(qvPhysicsObject* body)
{
    // The queues and springs go while body->lump is still set, because qv_DynObject_Detach clears
    // it. A body without a lump may still be on a world list, hence the other branch below. The
    // delete comes last, since each step before it still reads the body.
    qv_DynObject_FreeQueuesAndSprings(body);
    if (body->lump) qv_DynObject_Detach(body->lump);
    else qv_DynObject_RemoveFromWorld(body);
    qv_DynObject_Orphan(body);
    qv_DynJoint_FreeAll(body);
    qv_DynCollision_FreeCacheOf(body);
    qv_Dyn_FreeEvents(body);
    delete body;
}

} // namespace

void qv_DynObject_SetLumpLayout(const qvDynLumpLayout& layout)
{
    qv_DynObject_ForgetSceneLumps(); // a scene lump's clean-up would read it through this layout
    Tables().layout = layout;
    Tables().hasLayout = true;
}

bool qv_DynObject_HasLumpLayout() { return Tables().hasLayout; }

const qvDynLumpLayout& qv_DynObject_LumpLayout() { return Tables().layout; }

qvDynLumpLayout qv_DynObject_SceneLumpLayout()
{
    // Measured once on a real lump: the class has a virtual table, so offsetof does not apply.
    struct Offsets {
        int16_t matrix, physics, flags;
    };
    // The probe lump lives only while this initialiser runs; just the offsets are kept. They are
    // measured from dynElement because that is the base At adds them to.
    static const Offsets offsets = [] {
        const QV::Lump probe;
        const auto from = [&](const void* field) {
            return int16_t(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&probe.dynElement));
        };
        return Offsets{from(&probe.matrix), from(&probe.dynObject), from(&probe.flags)};
    }();
    qvDynLumpLayout layout;
    layout.matrix = offsets.matrix;
    layout.physics = offsets.physics;
    layout.flags = offsets.flags;
    layout.parent = [](QV::Lump* lump) { return lump->parent; };
    layout.relative = [](QV::Lump* to, QV::Lump* from, qvM34& out) { qv_Lump_GetRelativeMatrix(to, from, out); };
    layout.inWorldSpace = [](QV::Lump* lump) { return (lump->flags & LUMP_ABSOLUTE) != 0; };
    // Both changes are recorded for the action replay ("MAKE_MATRIX_GLOBAL": 3 global, 2 local).
    layout.toWorldSpace = [](QV::Lump* lump, const qvM34& world) {
        lump->matrix = world;
        lump->flags |= LUMP_ABSOLUTE;
        const uint8_t value = 3;
        if (qvReplayChannel* channel = qv_Dyn_MakeGlobalChannel()) qv_ActionReplay_Record(channel, lump, &value);
    };
    // A lump with an octree or an octree member record, or one of a pool, stays in world space.
    layout.toParentSpace = [](QV::Lump* lump) {
        if (!(lump->flags & LUMP_ABSOLUTE) || lump->collisionTree || lump->poolNumber || lump->poolFlags) return;
        qv_Lump_SetRelative(lump);
        const uint8_t value = 2;
        if (qvReplayChannel* channel = qv_Dyn_MakeGlobalChannel()) qv_ActionReplay_Record(channel, lump, &value);
    };
    return layout;
}

qvDynRef* qv_DynLump_Ref(QV::Lump* lump) { return qv_DynElement_RefOfObject(lump); }

qvM34* qv_DynLump_Matrix(QV::Lump* lump)
{
    // The result points into the lump itself, so writing through it moves the lump without telling
    // its element; qv_DynLump_Place is the route that does tell it.
    return lump && Tables().hasLayout ? At<qvM34>(qv_DynLump_Ref(lump), Tables().layout.matrix) : nullptr;
}

static qvPhysicsObject** PhysicsSlot(QV::Lump* lump)
{
    // Gives the address of the lump's body pointer, not the body, so that attach and detach can
    // write it. Null means no lump or no layout; a lump without a body gives a valid slot holding
    // null.
    return lump && Tables().hasLayout ? At<qvPhysicsObject*>(qv_DynLump_Ref(lump), Tables().layout.physics) : nullptr;
}

qvPhysicsObject* qv_DynLump_Physics(QV::Lump* lump)
{
    qvPhysicsObject** slot = PhysicsSlot(lump);
    return slot ? *slot : nullptr;
}

uint32_t* qv_DynLump_Flags(QV::Lump* lump)
{
    return lump && Tables().hasLayout ? At<uint32_t>(qv_DynLump_Ref(lump), Tables().layout.flags) : nullptr;
}

void qv_DynLump_Place(QV::Lump* lump, const qvM34& matrix)
{
    if (!lump || !Tables().hasLayout) return;
    // A layout may bring its own way to place a lump, which then replaces the default below
    // entirely.
    if (Tables().layout.place) {
        Tables().layout.place(lump, matrix);
        return;
    }
    qvDynRef* ref = qv_DynLump_Ref(lump);
    // With an element the matrix is set as an attribute, so the change goes through the
    // controller; a lump without one has its matrix written directly.
    if (ref->element) qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_LUMP_MATRIX, &matrix, 0, 0, nullptr);
    else *qv_DynLump_Matrix(lump) = matrix;
}

int qv_DynObject_RegisterAttributes(DynClass* cls)
{
    ObjectTables& t = Tables();
    if (!cls || !t.hasLayout) return QV_ERR_INVALID_PARAM;
    // A default body that serves only to measure offsets. Nothing registered below keeps its
    // address, so it may end with the function.
    const qvPhysicsObject probe;
    struct Field {
        const void* address;
        uint32_t size;
    };
    // The order of this table is the attribute numbering. The lump matrix is added first as 0, so
    // physicsMatrix becomes 1, velocity 2 and angularVelocity 3. An entry inserted or moved here
    // shifts the later indices and breaks the QV_DYN_ATTR_ constants and the motion mask.
    const Field fields[QV_DYN_OBJECT_ATTRIBUTES - 1] = {
        {&probe.physicsMatrix, 48},
        {&probe.velocity, 12},
        {&probe.angularVelocity, 12},
        {&probe.mass, 4},
        {&probe.centreOfMass, 12},
        {&probe.inertia, 12},
        {&probe.density, 4},
        {&probe.shape, sizeof(void*)},
        {&probe.material, 4},
        {&probe.controlledVector, 12},
        {&probe.relative, 48},
    };
    qv_DynClass_AddMatrixAttribute(cls, t.layout.matrix);
    for (const Field& f : fields) {
        // A path of two steps: from the reference to the lump's body pointer, then from the body
        // to the field. The attribute thus follows whichever body the lump carries at the time.
        const int16_t path[2] = {t.layout.physics, FieldOffset(probe, f.address)};
        qv_DynClass_AddAttribute(cls, qv_DynAttr_Descriptor(4, f.size), nullptr, 2, path);
    }
    for (int i = 0; i < QV_DYN_OBJECT_ATTRIBUTES; ++i) t.masks[i] = qv_DynAttr_Bit(i);
    // Bits 1, 2 and 3 are the physics matrix, the velocity and the angular velocity, by the order
    // of the table above.
    t.motionMask = t.masks[1] | t.masks[2] | t.masks[3];
    t.replayResult = qv_DynAttr_AttachReplay(qv_DynClass_Attribute(cls, QV_DYN_ATTR_PHYSICS_MATRIX));
    qv_Phys_SetDetachHook(DetachBody);
    return QV_OK;
}

void qv_DynObject_ForgetAttributes()
{
    ObjectTables& t = Tables();
    // The layout is left in place, so the attributes can be registered again without setting it
    // anew.
    std::memset(t.masks, 0, sizeof t.masks);
    t.motionMask = 0;
    t.replayResult = 0;
    qv_Phys_SetDetachHook(nullptr);
}

uint32_t qv_DynObject_AttributeMask(int index)
{
    // An index out of range gives 0, and so does a valid one before registration, so a zero mask
    // does not tell the two apart.
    return index >= 0 && index < QV_DYN_OBJECT_ATTRIBUTES ? Tables().masks[index] : 0;
}

int qv_DynObject_ReplayAttachResult() { return Tables().replayResult; }

// ---- Classes ----

qvDynSimpleObject::qvDynSimpleObject() { collisionDelegate = nullptr; }

qvDynSimpleObject::~qvDynSimpleObject()
{
    if (!(ownership & QV_DYN_OWN_COLLISION_BORROWED)) delete collisionDelegate;
    collisionDelegate = nullptr;
    // The queues and springs first, while the lump still finds the springs that name it.
    qv_DynObject_FreeQueuesAndSprings(this);
    // qv_DynObject_Detach also takes the body off its world list; the other branch does only that,
    // for a body that has no lump.
    if (lump) qv_DynObject_Detach(lump);
    else qv_DynObject_RemoveFromWorld(this);
    qv_DynObject_Orphan(this); // nothing keeps pointing at it
    qv_DynObject_UnlinkZone(this);
    qv_ZoneContact_FreeNodes(this);
    qv_Zone_FreeRecordsOfBody(this); // a body outside any world may still be a zone set's member
    qv_DynJoint_FreeAll(this);       // the joints it owns, with their limits and weakness records
    qv_DynCollision_FreeCacheOf(this);
    qv_DynNet_FreeHistory(this);
    qv_Dyn_FreeEvents(this);
    // A breakable may be shared: it is given up, not deleted.
    if (breakable) breakable->Release();
    breakable = nullptr;
    // Without this bit the shape is left alone, as it belongs to someone else. The bit may be set
    // only while shape is non-null.
    if (ownership & QV_DYN_OWN_SHAPE) {
        shape->Clear();
        delete shape;
        shape = nullptr;
    }
}

void qv_DynObject_FreeQueuesAndSprings(qvPhysicsObject* body)
{
    qv_DynForce_FreeAllOf(body);
    qv_DynSpring_RemoveOfBody(body);
}

void qvDynSimpleObject::Detach()
{
    // The body outlives this call and stays with its owner; only the tie to the lump is undone.
    if (lump) qv_DynObject_Detach(lump);
}

void qvDynSimpleObjectBackwardsCompatible::Detach()
{
    qvDynSimpleObject::Detach();
    // The caller's pointer is dead after this call, so the body must have been made with new. The
    // destructor then finds lump already null and skips the second detach.
    delete this;
}

// ---- Lumps and bodies ----

int qv_DynObject_Attach(QV::Lump* lump, qvPhysicsObject* body)
{
    qvPhysicsObject** slot = PhysicsSlot(lump);
    if (!slot || !body) return QV_ERR_INVALID_PARAM;
    if (*slot) return QV_ERR_DYN_HAS_ELEMENT; // one body a lump
    *slot = body;
    body->lump = lump;
    // Both matrix pointers alias the lump's own matrix rather than a copy, which is why detaching
    // has to null them.
    body->sceneMatrix = qv_DynLump_Matrix(lump);
    body->trial = body->sceneMatrix;
    qvDynRef* ref = qv_DynLump_Ref(lump);
    // An element is made only when the lump has none and the objects class exists. Otherwise the
    // body is attached all the same, but the physics hooks below skip it, as ElementRefOf gives
    // null.
    if (!ref->element && qv_DynCtrl_Class(QV_DYN_CLASS_OBJECTS))
        qv_DynElement_Create(ref, qv_DynCtrl_Class(QV_DYN_CLASS_OBJECTS));
    return QV_OK;
}

void qv_DynObject_Detach(QV::Lump* lump)
{
    qvPhysicsObject** slot = PhysicsSlot(lump);
    qvPhysicsObject* body = slot ? *slot : nullptr;
    // A lump without a body is left untouched, so detaching twice does no harm.
    if (!body) return;
    // The loop relies on a successful unjoint moving firstChildLump on; a failed one clears the
    // head, which ends the loop.
    while (QV::Lump* child = body->firstChildLump)
        if (qv_DynObject_Unjoint(child) != QV_OK) body->firstChildLump = nullptr; // a child without a body
    if (body->jointParent) qv_DynObject_Unjoint(lump);
    if (body->world || body->backLink) qv_DynWorld_RemoveObject(lump);
    if (body->activity) {
        // Cleared before the call-back, so OnRemove sees an inactive body and is not called again
        // by a later detach. The body still has its lump at this point.
        body->activity = 0;
        if (body->delegate) body->delegate->OnRemove(body);
    }
    qv_DynObject_RemoveFromWorld(body);
    qv_DynSpring_RemoveOf(lump);
    *slot = nullptr;
    body->lump = nullptr;
    body->sceneMatrix = nullptr;
    body->trial = nullptr;
    // Last, once the lump's slot is empty: anything that runs as the element and its links go
    // finds a lump without a body.
    qv_DynElement_Destroy(qv_DynLump_Ref(lump));
}

void qv_DynObject_SetFlags(qvPhysicsObject* body, uint32_t set, uint32_t clear)
{
    // Bits are cleared first and set second, so a bit in both masks ends up set. With activity 6,
    // clear 2 and set 3: 6 & ~2 = 4, then 4 | 3 = 7.
    if (body) qv_DynObject_SetActivity(body, (body->activity & ~clear) | set);
}

void qv_DynObject_AddFlags(QV::Lump* lump, uint32_t bits) { qv_DynObject_SetFlags(qv_DynLump_Physics(lump), bits, 0); }

void qv_DynObject_ClearSimFlags(QV::Lump* lump)
{
    // Clearing the complement leaves just the QV_DYN_SIM_FLAGS_KEPT bits of the activity.
    qv_DynObject_SetFlags(qv_DynLump_Physics(lump), 0, ~QV_DYN_SIM_FLAGS_KEPT);
}

void qv_DynObject_AddToWorld(qvPhysicsObject* body, qvPhysicsObject** head, qvPhysWorkspace* workspace)
{
    // worldHead doubles as the mark of membership: a body already on a list is ignored, even when
    // another head is given, until qv_DynObject_RemoveFromWorld clears it.
    if (!body || !head || body->worldHead) return;
    qv_PhysWorld_Add(head, body, workspace);
    body->worldHead = head;
}

void qv_DynObject_RemoveFromWorld(qvPhysicsObject* body)
{
    if (!body || !body->worldHead) return;
    // The head moves only when this body is first. Taking A out of A, B, C makes B the head and
    // gives it a null previous; taking B out joins A and C and leaves the head alone.
    if (*body->worldHead == body) *body->worldHead = body->next;
    if (body->previous) body->previous->next = body->next;
    if (body->next) body->next->previous = body->previous;
    body->next = body->previous = nullptr;
    body->worldHead = nullptr;
}

static void WakeNow(qvPhysicsObject* body)
{
    // The body list to place against: that of the body's world if it has one, else the list it was
    // added to directly, else none.
    qvPhysicsObject* first = body->world ? body->world->physics : body->worldHead ? *body->worldHead
                                                                                  : nullptr;
    qv_Phys_UpdateObjectPlacement(body, first);
    body->resting = 0;
}

static bool FrameRunning(const qvPhysicsObject* body) { return body->workspace && qv_Phys_InFrame(*body->workspace); }

void qv_DynObject_Wake(QV::Lump* lump)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body) return;
    // A body that is already awake, or whose state is not 0, just has the byte cleared, with no
    // new placement.
    if (!body->resting || body->state != 0) {
        body->resting = 0;
        return;
    }
    // The running frame owns its queues: the wake waits until its physics is over, and the
    // resting byte stays for that wake.
    qvDynRef* ref = qv_DynLump_Ref(lump);
    // The call is queued by element reference, so it needs an element and the registered
    // behaviours; lacking either, the wake happens at once even within a frame.
    if (FrameRunning(body) && ref->element && qv_DynBehaviours_Registered()) {
        qv_DynBehaviours_QueueCall(ref, DynHook_AfterPhysics, qv_DynObject_WakeCallBack);
        return;
    }
    WakeNow(body);
}

bool qv_DynObject_WakeCallBack(qvDynRef* ref, qvDynLinkType*)
{
    // The reference is the word after the lump's first word.
    auto* lump = reinterpret_cast<QV::Lump*>(reinterpret_cast<uint8_t*>(ref) - sizeof(void*));
    // The body is looked up anew, since the lump may have lost it between the queueing and this
    // call.
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (body && body->resting) WakeNow(body); // woken twice in one frame: once is enough
    return true;
}

void qv_DynObject_SetAsleep(bool asleep, QV::Lump* lump)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body) return;
    if (asleep && !body->resting) {
        // A body with the listed bit only gets its resting byte set; its forces are not stopped
        // and the workspace is not told.
        if (!(body->activity & QV_DYN_ACTIVE_LISTED)) {
            qv_DynForce_Stop(lump, true);
            if (body->workspace) qv_Phys_SleepObject(body->workspace, body);
        }
        body->resting = 1;
    } else if (!asleep && body->resting) {
        // This wake may be put off until after the physics, so the body can still read as resting
        // on return.
        qv_DynObject_Wake(lump);
    }
}

// ---- The physics core's hooks ----

namespace {

qvDynRef* ElementRefOf(qvPhysicsObject* body)
{
    // The common filter of the hooks below: a body without a lump, or whose lump has no element,
    // gives null and is passed over.
    if (!body || !body->lump) return nullptr;
    qvDynRef* ref = qv_DynLump_Ref(body->lump);
    return ref->element ? ref : nullptr;
}

void MarkMotion(void*, qvPhysicsObject* body)
{
    qvDynRef* ref = ElementRefOf(body);
    if (!ref) return;
    // The change is noted twice: as bits on the body itself, and for each of the three attributes
    // on its element.
    body->pendingAttributes |= QV_DYN_MOTION_MASK;
    for (int index : {QV_DYN_ATTR_PHYSICS_MATRIX, QV_DYN_ATTR_VELOCITY, QV_DYN_ATTR_ANGULAR_VELOCITY})
        qv_DynElement_MarkChanged(ref, index, 0, nullptr);
}

void RunLinks(qvPhysicsObject* body, qvDynLinkType* type)
{
    qvDynRef* ref = ElementRefOf(body);
    // The test of ref matters: qv_DynLink_UpdateAll takes a null reference to mean all links of
    // the trigger type, so one body's wake would run the links of every other element.
    if (ref && type) qv_DynLink_UpdateAll(ref, type);
}

void WakeLinks(void* user, qvPhysicsObject* body)
{
    if (user) RunLinks(body, static_cast<const qvDynPhysLinks*>(user)->wake);
}

void SleepLinks(void* user, qvPhysicsObject* body)
{
    if (user) RunLinks(body, static_cast<const qvDynPhysLinks*>(user)->sleep);
}

void RecordBody(void*, qvPhysicsObject* body)
{
    if (qvDynRef* ref = ElementRefOf(body)) qv_DynElement_Snapshot(ref);
}

} // namespace

void qv_DynObject_FillPhysHooks(qvPhysHooks& hooks, const qvDynPhysLinks* links)
{
    // The pointer is kept, not copied, so the links must outlive the hooks. The const is cast away
    // only to fit the field, and the call-backs put it back. With null links the wake and sleep
    // hooks do nothing, while the others work as usual.
    hooks.user = const_cast<qvDynPhysLinks*>(links);
    hooks.attributeMarks = MarkMotion;
    hooks.wakeLinks = WakeLinks;
    hooks.sleepLinks = SleepLinks;
    hooks.record = RecordBody;
    hooks.updateFaceCache = qv_DynCollision_UpdateFaceCacheHook;
    hooks.hasFlaggedSpring = qv_DynSpring_HasFlaggedHook;
    hooks.planeReplay = qv_DynObject_ZonePlaneStored;
    qv_Dyn_FillContactHook(hooks);
}
