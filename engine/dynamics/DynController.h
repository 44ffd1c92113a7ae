// The dynamic-element controller: engine objects publish typed values (controlled attributes)
// that other code sets, watches and records. An object that takes part owns one
// QV::DynElementRef, whose value is its element record; an attribute is found from the address of
// that reference through a short path of offsets. Every set passes through
// qv_DynElement_SetAttribute, which records the value for the action replay, calls the
// attribute's change call-back, keeps the change pending and passes it along dependency links;
// pending changes reach the class's subscribers when the element is flushed. Records live in
// engine pools made by qv_DynCtrl_CreatePools; everything runs on the thread of the engine frame.
#pragma once

#include <cstdint>

struct qvDynLinkNode;

namespace QV {
struct DynElement;
// One pointer-sized member: the element record of its owner, or null while it has none.
struct DynElementRef {
    DynElement* element = nullptr;
};
} // namespace QV

using qvDynRef = QV::DynElementRef;

// Engine error codes of the controller, its links and its recording.
enum : int {
    QV_ERR_DYN_POOLS = 14,          // a pool cannot be made, or a pool ran dry
    QV_ERR_DYN_BAD_INDEX = 30,      // an attribute index outside 0..31, or an empty slot
    QV_ERR_DYN_HAS_ELEMENT = 201,   // the object already has an element
    QV_ERR_DYN_NO_MEMORY = 204,     // a class or an element cannot be made
    QV_ERR_DYN_PATH = 205,          // an attribute path longer than 6 offsets
    QV_ERR_DYN_SET_FAILED = 207,    // a set wrapper saw the hub fail
    QV_ERR_DYN_NO_SUBSCRIBER = 209, // the subscriber is not in its class's list
    QV_ERR_DYN_DESTROYED = 211,     // the element is marked destroyed
    QV_ERR_DYN_NO_ELEMENT = 212,    // a link's element record is gone
    QV_ERR_DYN_HELD = 217,          // the attribute refuses sets on this element
    QV_ERR_DYN_REPLAY = 227,        // replay info or its channel cannot be made
    QV_ERR_DYN_NO_REPLAY = 228,     // no replay info to free
};

constexpr int QV_DYN_ATTRIBUTES = 32;
constexpr int QV_DYN_MAX_PATH = 6;

// Element flags.
enum : uint32_t {
    QV_DYN_ELEMENT_DESTROYED = 0x1,
    QV_DYN_ELEMENT_RECORDED = 0x2, // changes of replayed attributes are recorded
};

struct DynClass;
struct DynDependency;
struct DynSubscriber;
struct DynReplayInfo;

using DynElementAddedFn = void (*)(qvDynRef* ref, DynClass* cls);
using DynElementFn = void (*)(qvDynRef* ref);
// Called before every tracked change: (class, index, element reference, size, value address, 0).
using DynChangeFn = void (*)(DynClass* cls, int index, qvDynRef* ref, uint32_t size, void* address, int zero);
// Called when a change it provided is flushed: (element reference, index, record's element, value, dependency).
using DynProviderFn = void (*)(qvDynRef* ref, int index, QV::DynElement* element, uint32_t value,
                               DynDependency* provider);
// (element reference, subscriber, changed bits, requested bits, last provider)
using DynSubscriberFn = void (*)(qvDynRef* ref, DynSubscriber* subscriber, uint32_t bits, uint32_t requested,
                                 DynDependency* provider);

struct DynElementClass {
    DynElementAddedFn added = nullptr;
    DynElementAddedFn removed = nullptr;
    DynElementClass* next = nullptr;
    DynElementClass** prevLink = nullptr;
};

struct DynDependencyLink {
    DynDependency* dependency = nullptr;
    DynDependency* provider = nullptr; // stored into the changed records it makes
    DynDependencyLink* next = nullptr;
    DynDependencyLink** prevLink = nullptr;
    uint8_t disabled = 0;
};

struct DynControlledAttribute {
    uint16_t type = 0;
    uint32_t size = 0;
    uint16_t pathLength = 0;
    int16_t offsets[QV_DYN_MAX_PATH] = {};
    DynChangeFn changed = nullptr;
    DynReplayInfo* replay = nullptr;
};

struct DynClass {
    DynElementClass* elementClass = nullptr;
    DynElementFn created = nullptr;
    DynElementFn destroyed = nullptr;
    DynClass* tableOwner = nullptr; // the class whose slots hold the attributes (a root: itself)
    DynClass* base = nullptr;
    DynClass* firstDerived = nullptr;
    DynClass* next = nullptr; // next sibling; for a root, the next root
    DynClass** prevLink = nullptr;
    int16_t lowest = -1, highest = -1;
    DynSubscriber* subscribers = nullptr;
    uint32_t attributeSet = 0; // with the base classes' indices
    uint32_t callbackMask = 0; // indices whose attribute has a change call-back
    DynControlledAttribute* slots[QV_DYN_ATTRIBUTES] = {};
    QV::DynElement* elements = nullptr;
    DynDependencyLink* dependents = nullptr;  // links in which the class is the dependent
    DynDependencyLink* influencers = nullptr; // links in which the class is the influencer
    // Every index an influencer link of the class has ever named: a set whose bits no link reads
    // skips the walk. It only grows while the class lives, so it is never short of a live link.
    uint32_t influencing = 0;
};

struct DynChangedAttribute {
    uint8_t request = 0;
    QV::DynElement* element = nullptr;
    uint32_t value = 0;
    DynDependency* provider = nullptr;
};

namespace QV {
struct DynElement {
    DynElementRef* ref = nullptr;
    DynClass* cls = nullptr;
    uint32_t flags = 0;
    uint32_t changed = 0;
    uint32_t requested = 0;
    uint32_t tracked = 0; // tracked for this element besides the class's call-back mask
    DynChangedAttribute* records[QV_DYN_ATTRIBUTES] = {};
    DynElement* next = nullptr;
    DynElement** prevLink = nullptr;
    DynDependencyLink* dependents = nullptr;
    DynDependencyLink* influencers = nullptr;
    uint32_t held = 0; // indices that refuse sets
    qvDynLinkNode* links = nullptr;
    uint32_t influencing = 0; // as the class's: indices the element's influencer links have named
};
} // namespace QV

struct DynDependency {
    uint8_t classLevel = 0; // non-zero: the dependent attributes are those of the element that changed
    QV::DynElement* dependent = nullptr;
    uint32_t influencing = 0;
    uint32_t dependentMask = 0;
    DynDependencyLink* influencerLink = nullptr;
    DynDependencyLink* dependentLink = nullptr;
    DynDependency* next = nullptr;
    DynDependency** prevLink = nullptr;
    DynProviderFn provide = nullptr;
};

struct DynSubscriber {
    DynSubscriber* next = nullptr;
    uint32_t mask = 0;
    DynSubscriberFn callback = nullptr;
    DynClass* cls = nullptr;
    void* user = nullptr;
};

struct DynFlushEvent {
    QV::DynElement* element = nullptr;
    DynClass* cls = nullptr;
    DynFlushEvent* next = nullptr;
    DynFlushEvent** prevLink = nullptr;
};

struct DynFlushPoint {
    DynFlushEvent* events = nullptr;
    DynFlushPoint* next = nullptr;
    DynFlushPoint** prevLink = nullptr;
};

// The four classes made at start, in order, and the nine flush points.
enum : int {
    QV_DYN_CLASS_OBJECTS = 0, // lumps with a physics body: the physics object's attributes
    QV_DYN_CLASS_MODELS = 1,
    QV_DYN_CLASS_MATERIALS = 2,
    QV_DYN_CLASS_SHAPES = 3,
    QV_DYN_CLASS_COUNT = 4,
};
enum : int {
    QV_DYN_FLUSH_RENDER_START = 0,
    QV_DYN_FLUSH_BEFORE_LUMP_RENDER,
    QV_DYN_FLUSH_RENDER_END,
    QV_DYN_FLUSH_BEFORE_CORE,
    QV_DYN_FLUSH_BEFORE_COLLISION,
    QV_DYN_FLUSH_BEFORE_DYNAMICS,
    QV_DYN_FLUSH_AFTER_DYNAMICS,
    QV_DYN_FLUSH_FRAME_START,
    QV_DYN_FLUSH_FRAME_END,
    QV_DYN_FLUSH_COUNT = 9,
};

// ---- Life of the controller ----
int qv_DynCtrl_CreatePools(); // 0, or 14 when a pool cannot be made
// Element classes, the four root classes (the first gets the physics object's attributes) and
// the flush points.
int qv_DynCtrl_Start();
int qv_DynCtrl_Initialise();
int qv_DynCtrl_DestroyObjects();
int qv_DynCtrl_DestroyPools();
int qv_DynCtrl_ShutDown();
bool qv_DynCtrl_Running();
DynClass* qv_DynCtrl_Class(int which);
DynElementClass* qv_DynCtrl_ElementClass(int which);
DynFlushPoint* qv_DynCtrl_FlushPoint(int which);
// Live records of one pool, in creation order: elements, changed attributes, dependencies,
// dependency links, flush points, flush events, possessions; -1 for none.
int qv_DynCtrl_PoolLive(int which);

// ---- Classes and attributes ----
DynElementClass* qv_DynElementClass_Create(); // null with the last error 204
void qv_DynElementClass_Destroy(DynElementClass* ec);
DynClass* qv_DynClass_Alloc(DynElementClass* ec);
DynClass* qv_DynClass_Create(DynElementClass* ec); // a root class at the head of the class list
// A class derived from base: same element class and attribute table, the base's attributes.
DynClass* qv_DynClass_CreateDerived(DynClass* base);
// descriptor = type << 24 | size. -> index 0..31; 205 for a path above 6 offsets (checked first),
// -1 when the table is full or the block cannot be made.
int qv_DynClass_AddAttribute(DynClass* cls, uint32_t descriptor, DynChangeFn changed, int pathLength,
                             const int16_t* offsets);
int qv_DynClass_AddMatrixAttribute(DynClass* cls, int16_t matrixOffset); // type 4, 48 bytes
DynControlledAttribute* qv_DynClass_Attribute(const DynClass* cls, int index);
DynSubscriber* qv_DynClass_AddSubscriber(DynClass* cls, uint32_t mask, DynSubscriberFn callback, void* user);
int qv_DynClass_RemoveSubscriber(DynSubscriber* subscriber); // 209 when not in its class's list
void qv_DynClass_NotifyDependents(DynClass* cls, int index);
void qv_DynClass_Destroy(DynClass* cls);
constexpr uint32_t qv_DynAttr_Bit(int index) { return 1u << index; }
constexpr uint32_t qv_DynAttr_Descriptor(uint32_t type, uint32_t size) { return type << 24 | (size & 0xffffffu); }

// ---- Dependencies ----
// The change of influencing indices of an influencer (an element, or every element of a class
// when element is null) marks the dependent mask of the dependent element, or, with dependent
// null, of the element that changed. -> the dependency, or null (14).
DynDependency* qv_DynDependency_Create(qvDynRef* influencer, DynClass* influencerClass, uint32_t influencing,
                                       qvDynRef* dependent, uint32_t dependentMask, DynProviderFn provide);
void qv_DynDependency_Destroy(DynDependency* dependency);
void qv_DynDependency_Enable(DynDependency* dependency, bool enabled);

// ---- Elements ----
int qv_DynElement_Create(qvDynRef* ref, DynClass* cls);         // 0, or 204 when the pool is dry
int qv_DynElement_CreateForObject(void* object, DynClass* cls); // the reference after the first word; 201
void qv_DynElement_Destroy(qvDynRef* ref);
void qv_DynElement_DestroyForObject(void* object);
inline qvDynRef* qv_DynElement_RefOfObject(void* object)
{
    // The reference is the word after the object's first word.
    return object ? reinterpret_cast<qvDynRef*>(static_cast<uint8_t*>(object) + sizeof(void*)) : nullptr;
}
// The hub of every set. 0; 217 held; 30 a bad index; 14 no changed record could be made.
int qv_DynElement_SetAttribute(qvDynRef* ref, int index, const void* source, int request, uint32_t value,
                               DynDependency* provider);
int qv_DynElement_SetAttributeFrom(const void* source, qvDynRef* ref, int index); // 0 or 207
int qv_DynElement_SetAttributeRaw(qvDynRef* ref, int index, const void* source);  // 0 or 207, no notification
int qv_DynElement_GetAttribute(void* destination, int index, qvDynRef* ref);      // 0 or 30
void* qv_DynElement_AttributeAddress(qvDynRef* ref, int index, uint32_t* size = nullptr);
float qv_DynElement_GetAttributeFloat(qvDynRef* ref, int index);
int qv_DynElement_MarkChanged(qvDynRef* ref, int index, uint32_t value, DynDependency* provider);
int qv_DynElement_Flush(qvDynRef* ref, uint32_t mask); // 0, or 211 when destroyed
void qv_DynElement_NotifyDependents(qvDynRef* ref, int index);
int qv_DynElement_State(const qvDynRef* ref); // 0 no element, 1 live, 2 destroyed
void qv_DynElement_ClearMasks(qvDynRef* ref);
void qv_DynElement_SetTracked(qvDynRef* ref, uint32_t mask);
void qv_DynElement_SetHeld(qvDynRef* ref, uint32_t mask);
DynClass* qv_DynElement_Class(const qvDynRef* ref);
DynElementClass* qv_DynElement_ElementClass(const qvDynRef* ref);
qvDynLinkNode** qv_DynElement_LinkList(qvDynRef* ref);
uint32_t qv_DynElement_ChangedMask(const qvDynRef* ref);
uint32_t qv_DynElement_RequestMask(const qvDynRef* ref);
uint32_t qv_DynElement_Flags(const qvDynRef* ref);

// ---- Flush points ----
int qv_DynFlushPoint_AddEvent(DynFlushPoint* point, qvDynRef* ref, DynClass* cls); // 0 or 14
// Flushes every event's element (or every element of the event's class) for all indices.
void qv_DynFlushPoint_Run(DynFlushPoint* point);
