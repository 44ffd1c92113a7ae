// Breakable behaviours: a body breaks when the impulse of one contact passes its break impulse.
// A contact's impulse is summed over the steps it lasts (a hit that the solver spreads over two
// or four steps counts whole), less the share that only carries the body's weight, so a body
// resting under gravity never breaks by lying still. "qvDynBreakableDisappear" makes it vanish
// (moved far below the world, its boxes emptied, at rest and still); "qvDynBreakableReplace"
// would first put the broken pieces (an accessory) in its place and blast them outwards, then
// vanish. One behaviour may be shared by many bodies: it counts its owners and goes with the
// last Release, and keeps each owner's contact apart. Main thread (inside the physics frame).
#pragma once

#include "engine/dynamics/ClassFactory.h"
#include "engine/physics/PhysJoint.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV {
class Lump;
}
struct qvPhysicsObject;

class qvDynBreakableDisappear : public qvIDynBreakableObject, public qvIClassFactoryBase {
public:
    // "break_impulse": the impulse of a contact above which the body breaks. A negative value
    // (the default, -1) never breaks. A value that is no finite number is refused: ConfigFault
    // then says why, and the reader makes no object.
    void Configure(const char* parameters) override;
    const std::string& ConfigFault() const { return m_fault; }
    bool ShouldBreak(const void* owner, float impulse, qvPhysConstraintRow* rows, int count, float& fraction) override;
    // The judgement of one step of the owner's contact: impulse is the step's sum on the body,
    // load the part of it that only carries its weight, step the physics step's number (the
    // contact goes on from the step before, or starts again after a gap). True when the contact's
    // impulse passes the limit; fraction then scales the step's impulses so that the sum reaches
    // the limit exactly.
    bool JudgeStep(const void* owner, float impulse, float load, uint32_t step, float& fraction);
    // The impulse the owner's contact has gathered over its steps so far (0 without one).
    float ContactImpulse(const void* owner) const;
    void OnImpulseScale(float) override {}
    void Break(const void* owner) override;
    void Release() override; // the count down, or destroyed at 0
    void AddRef() { ++m_refs; }
    int References() const { return m_refs; }
    float BreakImpulse() const { return m_breakImpulse; }
    static void Vanish(QV::Lump* lump);

protected:
    // A strict reading of a number key: false with fault set for a value that is no finite number.
    bool ReadNumber(const char* parameters, const char* key, float& out);

    struct Contact {
        const void* owner = nullptr;
        uint32_t step = 0;
        float before = 0; // the steps before this one
        float now = 0;    // this step's (the last pass of the step counts)
    };
    int m_refs = 0;
    float m_breakImpulse = -1.0f;
    std::string m_fault;
    std::vector<Contact> m_contacts;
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
