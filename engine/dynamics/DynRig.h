// Rigs: a rig is the delegate of one dynamics object it owns, with a list of attachments (engine
// sound, wheels, graphical wheels), a small board of named 32-bit values through which the
// attachments share data, and a rig delegate for game hooks. A rig joins the process-wide rig
// chain when its object becomes active and leaves it when the object stops being active; the
// world step walks the chain at fixed points of every step (tick start, before physics, after
// physics, step end). Rig values are found by name without regard to case and keep their
// addresses for the rig's life. Main thread only.
#pragma once

#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/DynObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class qvDynRig;
struct qvReplayChannel;

// Game hooks of a rig, one per rig pass.
class qvIDynRigDelegate {
public:
    virtual void OnNetworkPreStep(qvDynRig* rig) = 0;
    virtual void OnStepBeforePhysics(qvDynRig* rig) = 0;
    virtual void OnStepEnd(qvDynRig* rig) = 0;
    virtual void OnTickStart(qvDynRig* rig) = 0;
    virtual void OnStepAfterPhysics(qvDynRig* rig) = 0;
    virtual void OnRigSpare(qvDynRig* rig) = 0;

protected:
    ~qvIDynRigDelegate() = default; // never deleted through this interface
};

class qvDynRigNullDelegate final : public qvIDynRigDelegate {
public:
    void OnNetworkPreStep(qvDynRig*) override {}
    void OnStepBeforePhysics(qvDynRig*) override {}
    void OnStepEnd(qvDynRig*) override {}
    void OnTickStart(qvDynRig*) override {}
    void OnStepAfterPhysics(qvDynRig*) override {}
    void OnRigSpare(qvDynRig*) override {}
};

// A part of a rig, made by name and configured from parameter text. Its destructor detaches it.
class qvDynRigAttachment : public qvIClassFactoryBase {
public:
    void Configure(const char*) override {}
    ~qvDynRigAttachment() override;
    virtual void FrameUpdate() {}
    virtual void StepBeforePhysics() {}
    virtual void StepEnd() {}
    virtual void TickStart() {}
    virtual void StepAfterPhysics() {} // only while the rig is enabled
    virtual void Bind() {}             // the attachment has joined its rig, whose object has its lump
    virtual void Reset() {}
    virtual int StateSize() { return 0; }
    virtual void WriteState(uint8_t*) {}
    virtual void ReadState(const uint8_t*) {}

    qvDynRig* Rig() const { return m_rig; }
    void DetachFromRig();

private:
    friend class qvDynRig;
    qvDynRig* m_rig = nullptr;
};

class qvDynRig : public qvIDynSimpleObjectDelegate {
public:
    // The rig owns its object and becomes its delegate; a null rig delegate means the null one.
    qvDynRig(std::unique_ptr<qvDynSimpleObject> object, qvIDynRigDelegate* rigDelegate);
    ~qvDynRig() override;
    qvDynRig(const qvDynRig&) = delete;
    qvDynRig& operator=(const qvDynRig&) = delete;

    void OnActivate(qvPhysicsObject* body) override; // joins the rig chain
    void OnRemove(qvPhysicsObject* body) override;   // leaves it
    virtual void Enable();
    virtual void Disable();
    // Places the rig's object (a jump, not a motion): the attachments are reset afterwards.
    virtual void SetMatrix(const qvM34& matrix);
    virtual void SetPlacement(float x, float y, float z, float headingDegrees);

    // Appends the attachment (the rig owns it), sets its rig and binds it.
    void Attach(std::unique_ptr<qvDynRigAttachment> attachment);
    // Makes the attachment by class name through the registry, configured from its parameter
    // text, and attaches it. False when the name is unknown or the class is no attachment.
    bool AttachByName(qvClassRegistry& registry, const char* className, const char* parameters);
    int32_t* FindOrAddInt(const char* name);                // a new value starts at 0
    float* FindOrAddFloat(const char* name, float initial); // a new value starts at initial
    float* FindFloat(const char* name);                     // lookup only: null when absent
    void Release();                                         // gives the object up from its lump
    float Speed() const;                                    // miles an hour

    qvDynSimpleObject* Object() const { return m_object.get(); }
    QV::Lump* RigLump() const { return m_object ? m_object->lump : nullptr; }
    bool Chained() const { return m_prevLink != nullptr; }
    bool Enabled() const;
    const std::vector<qvDynRigAttachment*>& Attachments() const { return m_attachments; }
    int StateSize() const; // 8 + the attachments' state sizes
    void WriteState(uint8_t* record) const;
    void ReadState(const uint8_t* record);
    const qvV3& VelocityBefore() const { return m_velocityBefore; }
    const qvV3& VelocityAfter() const { return m_velocityAfter; }

    // Every attachment's FrameUpdate (once a drawn frame) and Reset (after the rig is placed
    // anew), in attachment order.
    void FrameUpdate();
    void ResetAttachments();

    // The passes over the chain, each rig in chain order.
    static void FrameUpdateAll(); // the dynamics' frame end, after the ticks
    static void TickStartAll();
    static void StepBeforePhysicsAll();
    static void StepAfterPhysicsAll();
    static void StepEndAll();
    static void NetworkPreStepAll();
    static qvDynRig* ChainHead();
    static qvDynRig* ChainTail();
    qvDynRig* ChainNext() const { return m_next; }
    // The replay channel of rig states: registered when the action replay is set up (none while
    // it is off), one record a rig and recorded step, keyed by the rig and sized by its state.
    static qvReplayChannel* RegisterChannel();
    static void SetChannel(qvReplayChannel* channel);
    static qvReplayChannel* Channel();

private:
    struct Value {
        uint32_t bits = 0; // an integer or a float
        const char* name = nullptr;
    };
    friend class qvDynRigAttachment;
    void JoinChain();
    void LeaveChain();
    uint32_t* FindOrAdd(const char* name, uint32_t initial);
    void RecordState(int slot) const;

    qvDynRig* m_next = nullptr;
    qvDynRig** m_prevLink = nullptr;
    qvDynRig* m_prev = nullptr; // the rig before in the chain (none for the first)
    std::vector<qvDynRigAttachment*> m_attachments;
    std::vector<std::unique_ptr<Value>> m_values;
    std::unique_ptr<qvDynSimpleObject> m_object;
    qvIDynRigDelegate* m_delegate = nullptr;
    qvV3 m_velocityBefore{};
    qvV3 m_velocityAfter{};
};

// Rig activity bits that Enable sets, and those Disable clears.
constexpr uint32_t QV_DYN_RIG_ENABLE_BITS = 0x55807;
constexpr uint32_t QV_DYN_RIG_DISABLE_BITS = 0x5D807;
