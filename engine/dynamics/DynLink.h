// Element links: a link binds an element of the controller (or none) to a trigger type, which
// decides on each update whether the link acts, and a behaviour type, which acts and may report
// that it has finished (the link is then destroyed when its auto-destroy flag is set). Link types
// are records of call-backs made at start-up and kept for the whole run; a type whose data does
// not fit in 4 bytes takes it from the engine's size-class pool for that size. An element's links
// die with it. Links are made and run on the thread of the engine frame.
#pragma once

#include "engine/dynamics/DynController.h"

#include <cstdint>

struct qvDynLinkType;
struct qvDynLink;

// (element reference, behaviour type, trigger type, initial value, data); the initial value is the
// caller's for the behaviour side (an address of its data) and 1 for the trigger side.
using qvDynLinkInitFn = void (*)(qvDynRef* ref, qvDynLinkType* behaviour, qvDynLinkType* trigger, uintptr_t value,
                                 void* data);
using qvDynLinkUnlinkFn = void (*)(qvDynRef* ref, qvDynLinkType* behaviour, qvDynLinkType* trigger, void* data);
using qvDynLinkUpdateFn = bool (*)(qvDynRef* ref, qvDynLinkType* behaviour, qvDynLinkType* trigger, void* data);

struct qvDynLinkCallbacks {
    qvDynLinkInitFn init = nullptr;
    qvDynLinkUnlinkFn unlink = nullptr;
    qvDynLinkUpdateFn update = nullptr;
};

struct qvDynLinkNode {
    qvDynLink* link = nullptr;
    qvDynLinkNode* next = nullptr; // within the trigger type's list
    qvDynLinkNode** prevLink = nullptr;
    qvDynLinkNode* nextOfElement = nullptr; // within the element's list
    qvDynLinkNode** prevOfElement = nullptr;
};

struct qvDynLinkType {
    uint32_t dataSize = 0;
    int dataPool = 0; // a size-class pool for sizes above 4; 0: the data lives in the link
    qvDynLinkCallbacks callbacks;
    qvDynLinkNode* nodes = nullptr; // trigger types: the links of this trigger type
    bool trigger = false;
};

struct qvDynLink {
    qvDynRef* ref = nullptr;
    qvDynLinkType* behaviour = nullptr;
    qvDynLinkType* trigger = nullptr;
    uint8_t autoDestroy = 0;
    void* behaviourData = nullptr; // a pool block, or the address of behaviourSlot
    void* triggerData = nullptr;
    qvDynLinkNode* node = nullptr;
    void* behaviourNode = nullptr; // never made here
    uintptr_t behaviourSlot = 0;
    uintptr_t triggerSlot = 0;
};

// A pairing of two types with an 8-bit flag, as the registrations of triggers and behaviours keep.
struct qvDynLinkBinding {
    qvDynLinkType* first = nullptr;
    qvDynLinkType* second = nullptr;
    uint8_t flag = 0;
};

int qv_DynLink_CreatePools(); // 0, or 14 when a pool cannot be made
void qv_DynLink_DestroyPools();
// Live records of the binding, trigger-node and behaviour-node pools (which 0..2); -1 for none.
int qv_DynLink_PoolLive(int which);

// Types: the call-backs are copied (all cleared when none are given). Null when out of memory.
qvDynLinkType* qv_DynLinkType_Create(uint32_t dataSize, const qvDynLinkCallbacks* callbacks);
qvDynLinkType* qv_DynLinkType_CreateBehaviour(uint32_t dataSize, const qvDynLinkCallbacks* callbacks);
void qv_DynLinkType_Destroy(qvDynLinkType* type); // its links must be gone

// -> the link, or null (last error 100) when a pool cannot give a record.
qvDynLink* qv_DynLink_Create(qvDynRef* ref, qvDynLinkType* trigger, qvDynLinkType* behaviour, const void* value);
int qv_DynLink_Update(qvDynLink* link); // 0; 212 the element record is gone; 211 it is destroyed
void qv_DynLink_UpdateAll(qvDynRef* ref, qvDynLinkType* trigger);
void qv_DynLink_UpdateType(qvDynLinkType* trigger);
void qv_DynLink_Destroy(qvDynLink* link);
void qv_DynLink_DestroyAllOf(qvDynRef* ref);
void qv_DynLink_FreeBlock(void* block);
qvDynLinkBinding* qv_DynLink_Binding(qvDynLinkType* first, qvDynLinkType* second, uint8_t flag);
