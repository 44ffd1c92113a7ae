// The body classes' out-of-line members, the null delegate and the detach hook.
#include "engine/physics/PhysicsObject.h"

namespace {

qvIDynSimpleObjectDelegate& NullDelegate()
{
    // Built on the first call, so a body constructed during another file's static initialisation
    // still gets a finished delegate.
    static qvIDynSimpleObjectDelegate instance;
    return instance;
}

struct DetachHook {
    qvPhysDetachHook hook = nullptr;
};

DetachHook& TheDetachHook()
{
    // One hook serves the whole program; it starts null, which makes Detach do nothing until a
    // hook is set.
    static DetachHook hook;
    return hook;
}

} // namespace

void qvIDynCollisionDelegate::OnImpact(const qvDynImpact&) {}
void qvIDynCollisionDelegate::OnJointFailure(qvPhysicsObject*, qvPhysicsObject*) {}
void qvIDynSimpleObjectDelegate::OnActivate(qvPhysicsObject*) {}
void qvIDynSimpleObjectDelegate::OnRemove(qvPhysicsObject*) {}
void qvIDynSimpleObjectDelegate::OnWake(qvPhysicsObject*) {}
void qvIDynSimpleObjectDelegate::OnSleep(qvPhysicsObject*) {}
void qvIDynSimpleObjectDelegate::OnSettled(qvPhysicsObject*) {}
void qvIDynSimpleObjectDelegate::OnSpare(qvPhysicsObject*) {}
int qvIDynSimpleObjectDelegate::OnContact(qvPhysicsObject*, qvPhysicsObject*) { return QV_PHYS_DEFAULT; }

qvIDynSimpleObjectDelegate* qv_Phys_NullDelegate() { return &NullDelegate(); }

qvPhysicsData::~qvPhysicsData() = default;

// A new body points at the shared do-nothing delegate instead of null, so its callbacks have a
// target before an owner sets one.
qvPhysicsObject::qvPhysicsObject() : flags(QV_PHYS_LOCAL_CONTROL), delegate(qv_Phys_NullDelegate()) {}

qvPhysicsObject::~qvPhysicsObject() = default;

void qvPhysicsObject::Detach()
{
    if (qvPhysDetachHook hook = TheDetachHook().hook) hook(this);
}

// Returns the hook it replaces, null if none was set, so a caller can put it back later; passing
// null turns detaching notices off.
qvPhysDetachHook qv_Phys_SetDetachHook(qvPhysDetachHook hook)
{
    qvPhysDetachHook old = TheDetachHook().hook;
    TheDetachHook().hook = hook;
    return old;
}
