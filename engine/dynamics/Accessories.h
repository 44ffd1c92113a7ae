// Accessories: reusable scene props loaded from a folder (a lump tree and an optional description
// file whose "[DYNAMICS]" sections make parts physical and whose "[APP_DATA]" sections name
// behaviour classes). The physical parts become object pools, so an instance's parts get bodies
// only when something moves near them; the type hears every bind and unbind. Instances may carry
// an animated delegate that drives their lump each world step. A lump's instance object is kept
// in its dynAttachment field. Main thread only.
#pragma once

#include "engine/dynamics/ClassFactory.h"
#include "engine/maths/Bounds.h"
#include "engine/maths/Matrix.h"
#include "engine/physics/PhysJoint.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV {
class Lump;
}
struct qvTextScript;
class qvDynAccessoryType;
class qvDynAnimatedAccessoryInstance;

// What a lump's instance object hears.
class qvIDynInstance : public qvIClassFactoryBase {
public:
    void Configure(const char*) override {}
    virtual void Attach(QV::Lump* lump, qvDynAccessoryType* type) = 0;
    virtual void OnLumpBound(QV::Lump* lump, QV::Lump* binder) = 0;
    virtual void OnLumpUnbound(QV::Lump* lump) = 0;
    virtual void OnWheelContact(QV::Lump* lump, void* car) = 0;
    virtual void OnLumpReleased(QV::Lump* lump) = 0; // the lump goes: the instance may delete itself
    virtual void OnReplayBound(QV::Lump* lump) = 0;
};

class qvIDynAnimatedAccessoryDelegate : public qvIClassFactoryBase {
public:
    virtual void PrepareInstance(qvDynAnimatedAccessoryInstance* instance) = 0;
    virtual void AnimateLump(qvDynAnimatedAccessoryInstance* instance, qvM34& matrix, uint32_t ms) = 0;
    virtual void GetOctreeState(qvDynAnimatedAccessoryInstance* instance, qvM34& matrix, qvV3& vector) = 0;
};

class qvDynCustomAccessoryType : public qvIClassFactoryBase {
public:
    void Configure(const char*) override {}
    virtual void InitialiseType(qvDynAccessoryType* type, const char* parameters) = 0;
    virtual void OnInstanceCreated(QV::Lump* lump, qvDynAccessoryType* type) = 0;
    virtual void OnLumpOutOfWorld(QV::Lump* lump) = 0;
    virtual void OnPoolExhausted(QV::Lump* lump) = 0;
};

class qvDynAccessoryType {
public:
    qvDynAccessoryType() = default;
    virtual ~qvDynAccessoryType(); // the template lump, the pools, the animated delegate
    qvDynAccessoryType(const qvDynAccessoryType&) = delete;
    qvDynAccessoryType& operator=(const qvDynAccessoryType&) = delete;

    // The script "folder\name.txt" (optional) and the lump "folder\name" (name null: "accessory").
    // 0; 14 when the lump cannot be made; 30 for paths over 511 characters.
    int LoadFromFolder(const char* name, const char* folder);
    // The same with the lump (owned from now on) and the script (may be null) given.
    int LoadFrom(QV::Lump* lump, qvTextScript* script);
    virtual void Load(qvTextScript* script);
    virtual void LoadAppData(qvTextScript*) {}
    void RemoveFromPool(QV::Lump* lump);
    virtual void OnBound(QV::Lump* lump, QV::Lump* binder);
    virtual void OnUnbound(QV::Lump* lump);

    // A copy of the template at the placement (null: the template's matrices). Null, with an error
    // in the script log, for a second instance of an octree accessory.
    QV::Lump* CreateInstance(const qvM34* placement);
    // An instance kept only when it or one of its children binds to its pool (else destroyed).
    QV::Lump* CreateBoundInstance(const qvM34* placement);

    QV::Lump* Template() const { return m_lump; }
    const std::vector<uint16_t>& Pools() const { return m_pools; }
    qvIDynAnimatedAccessoryDelegate* AnimatedDelegate() const { return m_animated; }
    qvDynCustomAccessoryType* CustomType() const { return m_custom; }
    const std::string& InstanceClass() const { return m_instanceClass; }
    const std::string& InstanceParameters() const { return m_instanceParameters; }
    void AddPoolFlags(uint32_t flags); // ORed into the object flags of every pool of the type

    void (*boundHook)(qvDynAccessoryType* type, QV::Lump* lump) = nullptr;
    void (*unboundHook)(qvDynAccessoryType* type, QV::Lump* lump) = nullptr;
    bool octreeOption = true;

private:
    QV::Lump* m_lump = nullptr;
    qvDynCustomAccessoryType* m_custom = nullptr; // not owned
    std::vector<uint16_t> m_pools;
    qvIDynAnimatedAccessoryDelegate* m_animated = nullptr;
    std::string m_instanceClass, m_instanceParameters;
    uint8_t m_hookState = 1;
};

class qvDynAnimatedAccessoryInstance : public qvIDynInstance, public qvIDynSimpleObjectDelegate {
public:
    qvDynAnimatedAccessoryInstance(QV::Lump* lump, qvDynAccessoryType* type, qvIDynAnimatedAccessoryDelegate* delegate);
    ~qvDynAnimatedAccessoryInstance() override; // leaves the list; the body gets the default delegate
    void Attach(QV::Lump* lump, qvDynAccessoryType* type) override;
    void OnLumpBound(QV::Lump* lump, QV::Lump* binder) override;
    void OnLumpUnbound(QV::Lump*) override {}
    void OnWheelContact(QV::Lump* lump, void* car) override;
    void OnLumpReleased(QV::Lump* lump) override; // deletes the instance
    void OnReplayBound(QV::Lump*) override {}
    int OnContact(qvPhysicsObject* body, qvPhysicsObject* other) override;
    // Once a world step: a lump without a body is animated; a bound one is moved by the animation
    // until a contact hands it to the physics.
    void StepAnimation();
    void AnimateRealTime();
    void AnimationIdle() {}
    // Asks the delegate again for the lump's place in its collision octree (as at creation) and
    // moves the lump there when it is a member.
    void RefreshAnimation();
    QV::Lump* Lump() const { return m_lump; }
    qvDynAccessoryType* Type() const { return m_type; }
    bool Holding() const { return m_hold; }
    float maxSpin = 30.0f;
    // What the delegate gives at creation for the lump's place in its collision octree: the
    // matrix from the lump to the octree's lump and the half extents of the lump's box about its
    // origin. A lump that is an octree member is moved there with them (the member keeps
    // pointing at octreeMatrix and octreeBox while the instance lives).
    qvM34 octreeMatrix = qv_M34_Identity();
    qvV3 octreeVector{};
    qvBox octreeBox{};

private:
    qvDynAccessoryType* m_type = nullptr;
    QV::Lump* m_lump = nullptr;
    bool m_hold = true;
    qvV3 m_reference{};
    qvIDynAnimatedAccessoryDelegate* m_delegate = nullptr;
};

// The process-wide tables.
qvDynAccessoryType* qv_DynAccessory_TypeOfPool(int pool);
qvDynAccessoryType* qv_DynAccessory_TypeOf(const QV::Lump* lump);
int qv_DynAccessory_BoundCount();
bool qv_DynAccessory_IsPart(const QV::Lump* lump);
void qv_DynAccessory_MarkPart(QV::Lump* lump);
qvIDynInstance* qv_DynAccessory_Instance(const QV::Lump* lump);
// Every animated instance's StepAnimation, in creation order (the world step).
void qv_DynAccessory_StepAnimations();
int qv_DynAccessory_AnimatedCount();
// The lump goes: its instance hears OnLumpReleased and the field is cleared.
void qv_DynAccessory_LumpReleased(QV::Lump* lump);
// The pool binding's calls on an instance.
void qv_DynAccessory_InstanceBound(QV::Lump* lump, QV::Lump* binder);
void qv_DynAccessory_InstanceUnbound(QV::Lump* lump);
void qv_DynAccessory_Shutdown(); // the tables cleared
