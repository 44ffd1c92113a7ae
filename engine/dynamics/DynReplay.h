// Recording and replay of controlled attributes. An attribute given replay info has a channel of
// its own ("QVD"); while an element is marked recorded (flag 0x2) every change of such an
// attribute writes one 20-byte record keyed by the element's handle and the attribute index.
// During playback the channel hands the records back and the controller sets the attribute again
// through the set hub, so every dependant sees the replayed value. Element handles are slots of
// one table of 8192 references, claimed on first use and never released. With the action replay
// off no channel exists, attaching replay info fails with 227 and nothing is recorded.
#pragma once

#include "engine/dynamics/DynController.h"

#include <cstdint>

struct qvReplayChannel;

constexpr uint32_t QV_DYN_REPLAY_PAYLOAD = 20;
constexpr int QV_DYN_HANDLES = 8192;

// (element reference, destination, value address, payload size, attribute size)
using DynReplayWriteFn = void (*)(qvDynRef* ref, void* payload, const void* value, uint32_t payloadSize,
                                  uint32_t size);
// (element reference, destination, sample, attribute size, payload size)
using DynReplayReadFn = void (*)(qvDynRef* ref, void* value, const void* sample, uint32_t size, uint32_t payloadSize);
// (element reference, attribute index, second value, current value or none, decoded value)
using DynReplayApplyFn = void (*)(qvDynRef* ref, int index, const void* other, void* decoded);

struct DynReplayInfo {
    uint32_t payloadSize = QV_DYN_REPLAY_PAYLOAD;
    qvReplayChannel* channel = nullptr;
    DynReplayWriteFn write = nullptr;
    DynReplayReadFn read = nullptr;
    DynReplayApplyFn applyOne = nullptr;
    DynReplayApplyFn applyTwo = nullptr;
    uint32_t flags = 0;         // bit 0: the apply call-backs are in use
    uint8_t* scratch = nullptr; // twice the attribute's size: a decoded sample, then a second one
};

// ---- Replay info ----
int qv_DynAttr_AttachReplay(DynControlledAttribute* attribute); // 0, or 227
int qv_DynAttr_FreeReplay(DynControlledAttribute* attribute);   // 0, or 228 when it has none

// ---- Recording ----
// Writes one record of the value. 0 also when the replay gives no slot this frame (nothing is
// written); 14 when the handle table is full; the replay's code when the write fails.
int qv_DynElement_RecordChange(qvDynRef* ref, DynReplayInfo* info, int index, const DynControlledAttribute* attribute,
                               const void* value);
// Records the current value when the element is recorded, the attribute has replay info and the
// replay does not play back. -> 1 when a record was written, else 0.
int qv_DynElement_RecordAttribute(qvDynRef* ref, int index);
// Records every replayed attribute's current value, lowest index first, unless the replay plays
// back. -> the number of records written.
int qv_DynElement_RecordAll(qvDynRef* ref);
int qv_DynElement_Snapshot(qvDynRef* ref);       // RecordAll when the element is recorded
int qv_DynElement_StartRecording(qvDynRef* ref); // RecordAll unless recorded already; -> records written
int qv_DynElement_StopRecording(qvDynRef* ref);  // 0

// ---- Handles and keys ----
int qv_DynHandle_Get(qvDynRef* ref); // the slot, or -1 when every slot holds another reference
qvDynRef* qv_DynHandle_Lookup(int slot);
uint32_t qv_DynHandle_MakeKey(qvDynRef* ref, int index);
qvDynRef* qv_DynHandle_DecodeKey(uint32_t key, int* index);

// ---- Playback: the channel's apply call-backs (the key arrives as the event's object) ----
void qv_DynReplay_ApplySample(const void* sample, float weight, void* key);
void qv_DynReplay_ApplyPair(const void* first, const void* second, float weight, void* key);
void qv_DynReplay_Apply(uint32_t key, const void* sample, const void* second, bool pair);

// ---- The physics-matrix codec (Extrapolation.h): the sample's write, read and one-sample apply ----
// Two samples: the velocities the placements imply are written (zero without a second sample),
// then the decoded matrix is blended toward the second by the playback fraction (positions
// linearly, rotations along the shorter arc).
void qv_DynMatrixCodec_ApplyTwo(qvDynRef* ref, int index, const void* second, void* decoded);
