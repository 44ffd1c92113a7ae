// The handle table is the recording's one engine-wide table; replay info blocks belong to their
// attribute. Records are written through the action replay's slot interface: one slot, one
// write, one commit a change.
#include "engine/dynamics/DynReplay.h"

#include "engine/dynamics/Extrapolation.h"
#include "engine/maths/Quaternion.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Writes the values of controlled attributes into the action replay and sets them again during
// playback. On the recording side a value is encoded into its replay info's scratch buffer and
// written under a key made of the element's handle slot and the attribute index. Playback takes
// that key apart to find the element and attribute, decodes the sample into the same kind of
// buffer and hands the result to the controller. The handle table joins the two sides, so a slot
// has to keep its reference for as long as recorded keys name it.
struct Handles {
    qvDynRef* slots[QV_DYN_HANDLES] = {};
};

Handles& TheHandles()
{
    static Handles handles;
    return handles;
}

DynControlledAttribute* AttributeOf(const qvDynRef* ref, int index)
{
    const DynClass* cls = qv_DynElement_Class(ref);
    return cls ? qv_DynClass_Attribute(cls, index) : nullptr;
}

bool Recorded(const qvDynRef* ref) { return (qv_DynElement_Flags(ref) & QV_DYN_ELEMENT_RECORDED) != 0; }

// One record of the value; written tells whether the replay took it.
int RecordOne(qvDynRef* ref, DynReplayInfo* info, int index, const DynControlledAttribute* attribute,
              const void* value, bool& written)
{
    written = false;
    if (!info || !attribute || !value) return QV_ERR_INVALID_PARAM;
    const int handle = qv_DynHandle_Get(ref);
    if (handle < 0) return QV_ERR_NO_MEMORY;
    const int slot = qv_ActionReplay_FindChannel(info->channel);
    if (slot == 0) return QV_OK; // not recording, or no slot this frame: nothing is written
    const void* payload = value;
    // The encoded form lives in the info's single scratch buffer, which the next record or decoded
    // sample of this attribute overwrites, so it has to be written out straight after encoding.
    if (info->write) {
        info->write(ref, info->scratch, value, info->payloadSize, attribute->size);
        payload = info->scratch;
    }
    // Slot 5 with attribute 1 gives 0x501. The index has only the low eight bits, and
    // qv_DynHandle_DecodeKey relies on this same split.
    const uint32_t key = uint32_t(handle) << 8 | uint32_t(index & 0xff);
    const int code = qv_ActionReplay_Write(slot, key, payload);
    // The commit runs even after a failed write. The write's code then takes precedence in the
    // result, and written needs both calls to succeed.
    const int committed = qv_ActionReplay_Commit(slot);
    written = code == QV_OK && committed == QV_OK;
    return code ? code : committed;
}

} // namespace

// ---- Replay info ----

int qv_DynAttr_AttachReplay(DynControlledAttribute* attribute)
{
    if (!attribute) return QV_ERR_DYN_REPLAY;
    void* block = qv_Mem_Alloc(sizeof(DynReplayInfo), QV_MEM_ZERO | QV_MEM_NAME, "Action replay info");
    if (!block) return QV_ERR_DYN_REPLAY;
    auto* info = new (block) DynReplayInfo{};
    info->channel = qv_ActionReplay_RegisterChannel("QVD", QV_DYN_REPLAY_PAYLOAD, nullptr, qv_DynReplay_ApplySample,
                                                    4, 6, qv_DynReplay_ApplyPair);
    if (info->channel) {
        // Room for two decoded values side by side: a 48-byte attribute gets 97 bytes, with the
        // second value starting at offset 48.
        info->scratch = static_cast<uint8_t*>(
            qv_Mem_Alloc(size_t(attribute->size) * 2 + 1, QV_MEM_ZERO | QV_MEM_OWNER, static_cast<void*>(info)));
    }
    if (!info->channel || !info->scratch) {
        qv_Mem_Free(info);
        return QV_ERR_DYN_REPLAY;
    }
    info->payloadSize = QV_DYN_REPLAY_PAYLOAD;
    info->write = qv_DynReplay_WriteMatrix;
    info->read = qv_DynReplay_ReadMatrix;
    info->applyOne = qv_DynReplay_ApplyMatrixSample;
    info->applyTwo = qv_DynMatrixCodec_ApplyTwo;
    info->flags = 1;
    // Set last, so a failure above leaves the attribute's replay pointer as it was.
    attribute->replay = info;
    return QV_OK;
}

int qv_DynAttr_FreeReplay(DynControlledAttribute* attribute)
{
    if (!attribute || !attribute->replay) return QV_ERR_DYN_NO_REPLAY;
    // The scratch buffer is the info's child block and goes with it; the channel stays registered.
    qv_Mem_Free(attribute->replay);
    attribute->replay = nullptr;
    return QV_OK;
}

// ---- Recording ----

int qv_DynElement_RecordChange(qvDynRef* ref, DynReplayInfo* info, int index, const DynControlledAttribute* attribute,
                               const void* value)
{
    bool written = false;
    return RecordOne(ref, info, index, attribute, value, written);
}

int qv_DynElement_RecordAttribute(qvDynRef* ref, int index)
{
    DynControlledAttribute* a = AttributeOf(ref, index);
    // Nothing is written during playback, so a value that playback itself sets is not recorded a
    // second time.
    if (!a || !a->replay || !Recorded(ref) || qv_ActionReplay_IsPlayingBack()) return 0;
    const void* address = qv_DynElement_AttributeAddress(ref, index);
    bool written = false;
    if (address) RecordOne(ref, a->replay, index, a, address, written);
    return written ? 1 : 0;
}

int qv_DynElement_RecordAll(qvDynRef* ref)
{
    const DynClass* cls = qv_DynElement_Class(ref);
    if (!cls || cls->lowest < 0) return 0;
    int count = 0;
    // The playback state is tested again before each attribute, so the pass stops as soon as
    // playback is on. The recorded flag is not tested here; that is left to the callers.
    for (int index = cls->lowest; index <= cls->highest && !qv_ActionReplay_IsPlayingBack(); ++index) {
        DynControlledAttribute* a = qv_DynClass_Attribute(cls, index);
        if (!a || !a->replay) continue;
        const void* address = qv_DynElement_AttributeAddress(ref, index);
        bool written = false;
        if (address) RecordOne(ref, a->replay, index, a, address, written);
        if (written) ++count;
    }
    return count;
}

int qv_DynElement_Snapshot(qvDynRef* ref) { return Recorded(ref) ? qv_DynElement_RecordAll(ref) : 0; }

int qv_DynElement_StartRecording(qvDynRef* ref)
{
    if (!ref || !ref->element) return 0;
    int written = 0;
    // Taking every value once gives playback a starting point for attributes that do not change
    // afterwards. An element already marked is not written again, and the result is then 0.
    if (!Recorded(ref)) written = qv_DynElement_RecordAll(ref);
    ref->element->flags |= QV_DYN_ELEMENT_RECORDED;
    return written;
}

int qv_DynElement_StopRecording(qvDynRef* ref)
{
    // Only the flag goes. The element keeps its handle slot, so keys recorded earlier still lead
    // to it.
    if (ref && ref->element) ref->element->flags &= ~QV_DYN_ELEMENT_RECORDED;
    return QV_OK;
}

// ---- Handles and keys ----

int qv_DynHandle_Get(qvDynRef* ref)
{
    if (!ref) return -1;
    Handles& h = TheHandles();
    // Drops the two low address bits and keeps the next thirteen. References at 0x10008 and
    // 0x18008 both start at slot 2, so whichever comes second takes slot 3 if that is free.
    int slot = int((reinterpret_cast<uintptr_t>(ref) >> 2) & (QV_DYN_HANDLES - 1));
    // Slots are never released: once every one holds another reference the search stops.
    for (int probes = 0; probes < QV_DYN_HANDLES; ++probes) {
        if (h.slots[slot] == ref) return slot;
        // An empty slot proves the reference is not in the table, because slots are never emptied
        // again; it is claimed on the spot.
        if (!h.slots[slot]) {
            h.slots[slot] = ref;
            return slot;
        }
        slot = (slot + 1) & (QV_DYN_HANDLES - 1);
    }
    return -1;
}

qvDynRef* qv_DynHandle_Lookup(int slot) { return TheHandles().slots[slot & (QV_DYN_HANDLES - 1)]; }

uint32_t qv_DynHandle_MakeKey(qvDynRef* ref, int index)
{
    const int slot = qv_DynHandle_Get(ref);
    return slot < 0 ? 0 : uint32_t(slot) << 8 | uint32_t(index & 0xff);
}

qvDynRef* qv_DynHandle_DecodeKey(uint32_t key, int* index)
{
    if (index) *index = int(key & 0xff);
    return qv_DynHandle_Lookup(int((key >> 8) & (QV_DYN_HANDLES - 1)));
}

// ---- Playback ----

void qv_DynReplay_ApplySample(const void* sample, float, void* key)
{
    if (sample) qv_DynReplay_Apply(uint32_t(reinterpret_cast<uintptr_t>(key)), sample, nullptr, false);
}

void qv_DynReplay_ApplyPair(const void* first, const void* second, float, void* key)
{
    // The pair flag stays true even when second is null, so the two-sample call-back still runs
    // and can deal with the missing sample.
    if (first) qv_DynReplay_Apply(uint32_t(reinterpret_cast<uintptr_t>(key)), first, second, true);
}

void qv_DynReplay_Apply(uint32_t key, const void* sample, const void* second, bool pair)
{
    int index = 0;
    qvDynRef* ref = qv_DynHandle_DecodeKey(key, &index);
    if (!ref || !ref->element) return; // a key whose element is gone: the sample is dropped
    DynControlledAttribute* a = AttributeOf(ref, index);
    if (!a || !a->replay) return;
    DynReplayInfo& info = *a->replay;
    DynReplayApplyFn apply = pair ? info.applyTwo : info.applyOne;
    // With bit 0 clear the call-backs are ignored and the sample is only decoded and stored.
    if (!(info.flags & 1u)) apply = nullptr;
    void* address = qv_DynElement_AttributeAddress(ref, index);
    if (!address) return;
    if (info.read && apply) {
        // Both halves of the scratch buffer are used: the value to be set goes first, the later
        // sample behind it. The call-back may change the first half in place before it is set.
        uint8_t* first = info.scratch;
        uint8_t* other = info.scratch + a->size;
        info.read(ref, first, sample, a->size, info.payloadSize);
        if (second) {
            info.read(ref, other, second, a->size, info.payloadSize);
            apply(ref, index, other, first);
        } else {
            // A single sample is applied against the attribute's current value; a pair lacking its
            // second sample passes null instead.
            apply(ref, index, pair ? nullptr : address, first);
        }
        qv_DynElement_SetAttribute(ref, index, first, 0, 0, nullptr);
    } else if (info.read) {
        // With no call-back to run, the sample is decoded straight over the live value, so the
        // change has to be announced separately.
        info.read(ref, address, sample, a->size, info.payloadSize);
        qv_DynElement_MarkChanged(ref, index, 0, nullptr);
    } else {
        if (apply) apply(ref, index, address, const_cast<void*>(sample));
        qv_DynElement_SetAttribute(ref, index, sample, 0, 0, nullptr);
    }
}

// ---- The physics-matrix codec ----

void qv_DynMatrixCodec_ApplyTwo(qvDynRef* ref, int index, const void* second, void* decoded)
{
    // The velocities the two placements imply (zero without a second), then the blend of the
    // placements by the playback fraction.
    qv_DynReplay_ApplyMatrixPair(ref, index, second, decoded);
    if (!second || !decoded) return;
    const float t = qv_ActionReplay_PlaybackFraction();
    // At fraction 0 the first placement already is the result, so decoded stays untouched.
    if (t <= 0) return;
    qvM34 a, b;
    // Works on copies, since decoded is both an input and the output. At a fraction of 0.25,
    // positions 0 and 8 on one axis give 2.
    std::memcpy(&a, decoded, sizeof a);
    std::memcpy(&b, second, sizeof b);
    qvQuat qa, qb, q;
    qv_M34_ToQuat(a, qa);
    qv_M34_ToQuat(b, qb);
    qv_Quat_Nlerp(qa, qb, t, q);
    qvM34 out;
    qv_Quat_ToM34(q, out);
    qv_V3_Lerp(a.P, b.P, t, out.P);
    std::memcpy(decoded, &out, sizeof out);
}
