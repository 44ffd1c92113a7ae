// The rig chain is one engine-wide list; a rig's previous link is the slot that points at it
// (the head for the first rig), so leaving needs no special case.
#include "engine/dynamics/DynRig.h"

#include "engine/system/ActionReplay.h"
#include "engine/system/Memory.h"
#include "engine/system/Quantise.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Keeps the active rigs in one chain and drives them through the passes of a tick: tick start,
// before and after physics, step end, frame update and network pre-step. A rig owns its body and
// its attachments and acts as the body's collision delegate, so the body's activation puts the rig
// into the chain and its removal takes it out. Most passes call the rig's own delegate first and
// then its attachments in list order. After physics, while the replay records, the state of every
// chained rig goes into one replay slot, and playback reads it back through the channel's
// call-back.
struct RigChain {
    qvDynRig* head = nullptr;
    qvDynRig* tail = nullptr;
    qvReplayChannel* channel = nullptr;
};

RigChain& Chain()
{
    static RigChain chain;
    return chain;
}

// Stands in when a rig is made without a delegate, which lets the passes call m_delegate without
// testing it.
qvDynRigNullDelegate& NullRigDelegate()
{
    static qvDynRigNullDelegate instance;
    return instance;
}

constexpr float kQuantiseRange = 10000.0f;

} // namespace

// ---- Attachments ----

qvDynRigAttachment::~qvDynRigAttachment() { DetachFromRig(); }

// Also run by the attachment's destructor, which is how the rig's destructor empties its list. The
// attachment is not deleted here, so whoever detaches a living one takes over its ownership.
void qvDynRigAttachment::DetachFromRig()
{
    if (!m_rig) return;
    std::vector<qvDynRigAttachment*>& list = m_rig->m_attachments;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] != this) continue;
        list.erase(list.begin() + std::ptrdiff_t(i));
        break;
    }
    m_rig = nullptr;
}

// ---- The rig ----

qvDynRig::qvDynRig(std::unique_ptr<qvDynSimpleObject> object, qvIDynRigDelegate* rigDelegate)
    : m_object(std::move(object)), m_delegate(rigDelegate ? rigDelegate : &NullRigDelegate())
{
    // From here on the body's OnActivate and OnRemove reach this rig, and with them its joining
    // and leaving of the chain.
    if (m_object) m_object->delegate = this;
}

qvDynRig::~qvDynRig()
{
    // Leaves first, so no pass can reach a half-destroyed rig. The attachments go next, while the
    // body still exists.
    LeaveChain();
    while (!m_attachments.empty()) delete m_attachments.back(); // each detaches itself
    if (m_object) {
        // The object must not call back into a rig that is going away.
        if (m_object->lump && m_object->activity) m_object->activity = 0;
        // Swapped before the body is destroyed, so whatever its destructor reports goes to the
        // null delegate.
        m_object->delegate = qv_Phys_NullDelegate();
        m_object.reset();
    }
}

void qvDynRig::OnActivate(qvPhysicsObject*) { JoinChain(); }

void qvDynRig::OnRemove(qvPhysicsObject*) { LeaveChain(); }

void qvDynRig::JoinChain()
{
    // A non-null m_prevLink is the mark of membership, so joining twice changes nothing.
    if (m_prevLink) return;
    RigChain& c = Chain();
    m_next = c.head;
    m_prev = nullptr;
    if (c.head) {
        // The old head must be pointed at this rig's m_next before c.head moves on. When B joins a
        // chain holding A, A's link becomes B's m_next, B's link becomes the head, and A remains
        // the tail.
        c.head->m_prevLink = &m_next;
        c.head->m_prev = this;
    } else {
        c.tail = this;
    }
    c.head = this;
    m_prevLink = &c.head;
}

void qvDynRig::LeaveChain()
{
    if (!m_prevLink) return;
    RigChain& c = Chain();
    // Needs m_prev, so it comes before the links are cleared. For the only rig in the chain,
    // m_prev is null and the tail becomes null with it.
    if (c.tail == this) c.tail = m_prev;
    *m_prevLink = m_next;
    if (m_next) {
        m_next->m_prevLink = m_prevLink;
        m_next->m_prev = m_prev;
    }
    m_next = nullptr;
    m_prev = nullptr;
    m_prevLink = nullptr;
}

bool qvDynRig::Enabled() const
{
    const uint32_t* flags = qv_DynLump_Flags(RigLump());
    return flags && (*flags & 1u);
}

void qvDynRig::Enable()
{
    QV::Lump* lump = RigLump();
    if (uint32_t* flags = qv_DynLump_Flags(lump)) *flags |= 1u;
    // If this takes the body's activity from zero to non-zero, OnActivate puts the rig into the
    // chain.
    if (qvPhysicsObject* body = qv_DynLump_Physics(lump)) qv_DynObject_SetFlags(body, QV_DYN_RIG_ENABLE_BITS, 0);
}

void qvDynRig::Disable()
{
    QV::Lump* lump = RigLump();
    if (uint32_t* flags = qv_DynLump_Flags(lump)) *flags &= ~1u;
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (body && body->activity) qv_DynObject_SetFlags(body, 0, QV_DYN_RIG_DISABLE_BITS);
}

void qvDynRig::SetMatrix(const qvM34& matrix)
{
    QV::Lump* lump = RigLump();
    if (!lump) return;
    qvM34 placed;
    qv_M34_Orthonormalise(matrix, placed);
    // The position is taken from the given matrix again, so only the axes are changed by the
    // orthonormalising.
    placed.P = matrix.P;
    qv_DynLump_Place(lump, placed);
    // Follows the placing, so attachments reset themselves against the new placement.
    ResetAttachments();
}

void qvDynRig::FrameUpdate()
{
    for (qvDynRigAttachment* a : m_attachments) a->FrameUpdate();
}

void qvDynRig::ResetAttachments()
{
    for (qvDynRigAttachment* a : m_attachments) a->Reset();
}

void qvDynRig::FrameUpdateAll()
{
    for (qvDynRig* r = Chain().head; r; r = r->m_next) r->FrameUpdate();
}

void qvDynRig::SetPlacement(float x, float y, float z, float headingDegrees)
{
    const float angle = headingDegrees * 0.017453292f;
    const float s = std::sin(angle), c = std::cos(angle);
    qvM34 m;
    // Heading 0 gives X = (0, 0, -1) and Z = (1, 0, 0); heading 90 gives the unscaled, unturned
    // axes.
    m.X = {s, 0, -c};
    m.Y = {0, 1, 0};
    m.Z = {c, 0, s};
    m.P = {x, y, z};
    SetMatrix(m);
}

void qvDynRig::Attach(std::unique_ptr<qvDynRigAttachment> attachment)
{
    if (!attachment) return;
    qvDynRigAttachment* a = attachment.release();
    m_attachments.push_back(a);
    // Set before Bind, so the attachment can reach its rig from there.
    a->m_rig = this;
    a->Bind();
}

bool qvDynRig::AttachByName(qvClassRegistry& registry, const char* className, const char* parameters)
{
    qvDynRigAttachment* made = nullptr;
    if (!registry.CreateAs(className, &made, parameters)) return false;
    Attach(std::unique_ptr<qvDynRigAttachment>(made));
    return true;
}

// Names match without regard to case, and initial counts only when the name is new. Each value is
// allocated separately, so returned pointers stay valid while m_values grows.
uint32_t* qvDynRig::FindOrAdd(const char* name, uint32_t initial)
{
    if (!name) return nullptr;
    for (const auto& v : m_values)
        if (strcasecmp(v->name, name) == 0) return &v->bits;
    auto value = std::make_unique<Value>();
    value->bits = initial;
    value->name = name; // names are literals that outlive the rig
    m_values.push_back(std::move(value));
    return &m_values.back()->bits;
}

// Looks without adding. Integers and floats share one 32-bit store, so a name added as an integer
// is found here too, with its bits read as a float.
float* qvDynRig::FindFloat(const char* name)
{
    if (!name) return nullptr;
    for (const auto& v : m_values)
        if (strcasecmp(v->name, name) == 0) return reinterpret_cast<float*>(&v->bits);
    return nullptr;
}

int32_t* qvDynRig::FindOrAddInt(const char* name) { return reinterpret_cast<int32_t*>(FindOrAdd(name, 0)); }

float* qvDynRig::FindOrAddFloat(const char* name, float initial)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &initial, sizeof bits);
    return reinterpret_cast<float*>(FindOrAdd(name, bits));
}

void qvDynRig::Release()
{
    if (!m_object || !m_object->lump) return;
    // Taking the body out of its lump tells an active body's delegate first.
    qv_DynObject_Detach(m_object->lump);
}

float qvDynRig::Speed() const
{
    if (!m_object) return 0;
    const qvV3& v = m_object->velocity;
    // A velocity of length 40 gives 90.
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * 3600.0f / 1600.0f;
}

int qvDynRig::StateSize() const
{
    // Eight fixed bytes, then the attachments in list order. Attachments of 4 and 12 bytes make 24
    // in all, the second one starting at offset 12.
    int size = 8;
    for (qvDynRigAttachment* a : m_attachments) size += a->StateSize();
    return size;
}

void qvDynRig::WriteState(uint8_t* record) const
{
    std::memset(record, 0, 8);
    const qvM34* matrix = qv_DynLump_Matrix(RigLump());
    if (matrix) {
        const float p[3] = {matrix->P.x, matrix->P.y, matrix->P.z};
        uint16_t q[3];
        qv_QuantiseV3_16(p, -kQuantiseRange, kQuantiseRange, q);
        // Each component is stored low byte first: 0x1234 becomes 0x34, 0x12. Bytes 0 to 5 hold
        // the position and byte 6 stays zero.
        for (int i = 0; i < 3; ++i) {
            record[2 * i] = uint8_t(q[i]);
            record[2 * i + 1] = uint8_t(q[i] >> 8);
        }
    }
    record[7] = m_object ? m_object->contactFlags : 0;
    int at = 8;
    for (qvDynRigAttachment* a : m_attachments) {
        a->WriteState(record + at);
        at += a->StateSize();
    }
}

void qvDynRig::ReadState(const uint8_t* record)
{
    // The position in bytes 0 to 5 is not put back here. The attachments must be the same, in the
    // same order and with the same sizes, as when the record was written, or the offsets no longer
    // match.
    if (m_object) m_object->contactFlags = record[7];
    int at = 8;
    for (qvDynRigAttachment* a : m_attachments) {
        a->ReadState(record + at);
        at += a->StateSize();
    }
}

void qvDynRig::RecordState(int slot) const
{
    const int size = StateSize();
    auto* record = static_cast<uint8_t*>(qv_TempStack_Alloc(0, size_t(size), QV_MEM_ZERO));
    if (!record) return;
    WriteState(record);
    // The rig's address is the key, which the channel's call-backs turn back into the rig.
    qv_ActionReplay_Write(slot, reinterpret_cast<uintptr_t>(this), record);
    qv_TempStack_Free(record);
}

// ---- Passes ----

qvDynRig* qvDynRig::ChainHead() { return Chain().head; }

qvDynRig* qvDynRig::ChainTail() { return Chain().tail; }

void qvDynRig::SetChannel(qvReplayChannel* channel) { Chain().channel = channel; }

qvReplayChannel* qvDynRig::Channel() { return Chain().channel; }

qvReplayChannel* qvDynRig::RegisterChannel()
{
    // Playback puts a record back into the rig that wrote it (the event's key).
    const auto apply = [](const void* record, float, void* rig) {
        if (record && rig) static_cast<qvDynRig*>(rig)->ReadState(static_cast<const uint8_t*>(record));
    };
    qvReplayChannel* channel = qv_ActionReplay_RegisterChannel(nullptr, 0, nullptr, apply, 0, 3, nullptr);
    if (channel) {
        // Record lengths differ from rig to rig, so the channel asks for the size by key instead
        // of using a fixed payload size.
        channel->size = [](uintptr_t rig, const void*) {
            return uint32_t(reinterpret_cast<const qvDynRig*>(rig)->StateSize());
        };
    }
    Chain().channel = channel;
    return channel;
}

void qvDynRig::TickStartAll()
{
    for (qvDynRig* r = Chain().head; r; r = r->m_next) {
        const qvV3 now = r->m_object ? r->m_object->velocity : qvV3{};
        // Must come before m_velocityAfter is overwritten. With 10 stored and 8 now, backward
        // playback gives before 10 and after 8; otherwise both become 8.
        r->m_velocityBefore = qv_ActionReplay_PlaybackRate() < 0 ? r->m_velocityAfter : now;
        r->m_velocityAfter = now;
        r->m_delegate->OnTickStart(r);
        for (qvDynRigAttachment* a : r->m_attachments) a->TickStart();
    }
}

void qvDynRig::StepBeforePhysicsAll()
{
    for (qvDynRig* r = Chain().head; r; r = r->m_next) {
        // Replaces the value from the tick's start, so before holds the velocity this physics step
        // begins with.
        if (r->m_object) r->m_velocityBefore = r->m_object->velocity;
        r->m_delegate->OnStepBeforePhysics(r);
        for (qvDynRigAttachment* a : r->m_attachments) a->StepBeforePhysics();
    }
}

void qvDynRig::StepAfterPhysicsAll()
{
    for (qvDynRig* r = Chain().head; r; r = r->m_next) {
        r->m_delegate->OnStepAfterPhysics(r);
        // The delegate is called for every chained rig, but the attachments only while the lump's
        // enable bit is set.
        if (r->Enabled())
            for (qvDynRigAttachment* a : r->m_attachments) a->StepAfterPhysics();
    }
    RigChain& c = Chain();
    if (!c.channel || qv_ActionReplay_State().mode != QV_REPLAY_RECORDING) return;
    // One slot and one commit serve the whole chain. This follows the call-backs above, so the
    // records hold the state they leave behind.
    const int slot = qv_ActionReplay_FindChannel(c.channel);
    if (!slot) return;
    for (qvDynRig* r = c.head; r; r = r->m_next) r->RecordState(slot);
    qv_ActionReplay_Commit(slot);
}

void qvDynRig::StepEndAll()
{
    for (qvDynRig* r = Chain().head; r; r = r->m_next) {
        r->m_delegate->OnStepEnd(r);
        for (qvDynRigAttachment* a : r->m_attachments) a->StepEnd();
    }
}

void qvDynRig::NetworkPreStepAll()
{
    for (qvDynRig* r = Chain().head; r; r = r->m_next) r->m_delegate->OnNetworkPreStep(r);
}
