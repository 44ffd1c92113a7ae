// Breakable behaviours: a body whose contact impulses in one physics step pass its break impulse
// breaks. "qvDynBreakableDisappear" makes it vanish (moved far below the world, its boxes
// emptied, at rest and still); "qvDynBreakableReplace" would first put the broken pieces (an
// accessory) in its place and blast them outwards, then vanish. One behaviour may be shared by
// many bodies: it counts its owners and goes with the last Release. Main thread (inside the
// physics frame).
#pragma once

#include "engine/dynamics/ClassFactory.h"
#include "engine/physics/PhysJoint.h"

#include <string>

namespace QV {
class Lump;
}
struct qvPhysicsObject;

class qvDynBreakableDisappear : public qvIDynBreakableObject, public qvIClassFactoryBase {
public:
    // "break_impulse": the impulse sum above which the body breaks. A negative value (the
    // default, -1) never breaks.
    void Configure(const char* parameters) override;
    bool ShouldBreak(const void* owner, float impulse, qvPhysConstraintRow* rows, int count, float& fraction) override;
    void OnImpulseScale(float) override {}
    void Break(const void* owner) override;
    void Release() override; // the count down, or destroyed at 0
    void AddRef() { ++m_refs; }
    int References() const { return m_refs; }
    float BreakImpulse() const { return m_breakImpulse; }
    static void Vanish(QV::Lump* lump);

protected:
    int m_refs = 0;
    float m_breakImpulse = -1.0f;
};

class qvDynAccessoryType;

class qvDynBreakableReplace : public qvDynBreakableDisappear {
public:
    ~qvDynBreakableReplace() override; // destroys the accessory type
    // "break_impulse", "replace" (the pieces' accessory folder, optionally "\name"), "explode_force".
    void Configure(const char* parameters) override;
    void Break(const void* owner) override;
    const std::string& Replacement() const { return m_replace; }
    float ExplodeForce() const { return m_explodeForce; }
    qvDynAccessoryType* Pieces() const { return m_type; }
    void SetPieces(qvDynAccessoryType* type); // owned from now on (an earlier one is destroyed)
    // Puts the pieces at the broken body's place, blasting them away from its centre; the new lump.
    QV::Lump* Replace(QV::Lump* broken);

private:
    std::string m_replace;
    qvDynAccessoryType* m_type = nullptr;
    float m_explodeForce = 0.0f;
};

// Gives the body a further share of a behaviour that another body holds already (the owner count
// up), releasing the one it had. A behaviour made for one body is stored as it is (count 0).
void qv_DynObject_ShareBreakable(qvPhysicsObject* body, qvDynBreakableDisappear* breakable);
