// The controller's globals are one record: its seven pools, the lists of element classes, classes
// and dependencies, the four classes and nine flush points made at start. Records are plain and
// come zero-filled from the pools or the engine allocator, then are value-initialised in place,
// so the sanitizer build's system malloc gives the same state.
#include "engine/dynamics/DynController.h"

#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/DynReplay.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <bit>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// The order here is the order of the rows in kPoolShapes and of the numbers in Controller::pools,
// so a new pool needs its name and its row at the same position. kPools stays last because it
// serves as the count.
enum Pool : int { kElements,
                  kChanged,
                  kDependencies,
                  kDependencyLinks,
                  kFlushPoints,
                  kFlushEvents,
                  kPossessions,
                  kPools };

struct PoolShape {
    size_t size;
    int perBunch, bunches;
};
// Possessions: made and destroyed with the others, never used.
constexpr PoolShape kPoolShapes[kPools] = {
    {sizeof(QV::DynElement), 32, 20},
    {sizeof(DynChangedAttribute), 16, 12},
    {sizeof(DynDependency), 16, 1},
    {sizeof(DynDependencyLink), 16, 2},
    {sizeof(DynFlushPoint), 16, 1},
    {sizeof(DynFlushEvent), 16, 1},
    {16, 32, 8},
};

// A pool number of 0 means the pool does not exist. The start arrays give fixed indices to classes
// and flush points that also hang on the linked lists, so destroying one must both unlink it and
// clear its array entry.
struct Controller {
    int pools[kPools] = {};
    bool started = false;
    DynElementClass* elementClasses = nullptr;
    DynClass* classes = nullptr;
    DynDependency* dependencies = nullptr;
    DynElementClass* startElementClasses[QV_DYN_CLASS_COUNT] = {};
    DynClass* startClasses[QV_DYN_CLASS_COUNT] = {};
    DynFlushPoint* flushPoints = nullptr;
    DynFlushPoint* startFlushPoints[QV_DYN_FLUSH_COUNT] = {};
};

// A function-local static is built on its first use, so a caller running during static
// initialisation still finds a constructed record.
Controller& Ctrl()
{
    static Controller controller;
    return controller;
}

// Returns null both when the pool has not been created and when it cannot give a block, so a
// caller must test the result. Setting an error code is left to the caller.
template <class T>
T* PoolNew(Pool pool)
{
    const int number = Ctrl().pools[pool];
    if (!number) return nullptr;
    void* block = qv_Pool_Alloc(number, QV_MEM_ZERO);
    return block ? new (block) T{} : nullptr;
}

// Null is accepted, which lets a failure path hand over a partly made set of records. The record
// must already be off its lists, because nothing is unlinked here.
template <class T>
void PoolDelete(Pool pool, T* record)
{
    if (!record) return;
    record->~T();
    qv_Pool_Free(Ctrl().pools[pool], record);
}

// For records that are few and long-lived, taken from the engine allocator and not from a pool.
// They must go back through BlockDelete, never PoolDelete.
template <class T>
T* BlockNew(const char* name)
{
    void* block = qv_Mem_Alloc(sizeof(T), QV_MEM_ZERO | QV_MEM_NAME, name);
    return block ? new (block) T{} : nullptr;
}

template <class T>
void BlockDelete(T* record)
{
    if (!record) return;
    record->~T();
    qv_Mem_Free(record);
}

// Intrusive lists: a record's prevLink points at the slot that points at it.
template <class T>
void LinkHead(T*& head, T* record)
{
    // With A at the head, adding B sets B.next to A, A.prevLink to the address of B.next, the head
    // to B and B.prevLink to the address of the head. The old head must be patched before head is
    // overwritten, or its back link would still name the head slot.
    record->next = head;
    if (head) head->prevLink = &record->next;
    head = record;
    record->prevLink = &head;
}

template <class T>
void Unlink(T* record)
{
    // A null prevLink marks a record that is on no list, so unlinking twice does nothing the
    // second time. The head needs no case of its own, since prevLink then points at the head
    // variable itself.
    if (!record->prevLink) return;
    *record->prevLink = record->next;
    if (record->next) record->next->prevLink = record->prevLink;
    record->next = nullptr;
    record->prevLink = nullptr;
}

bool ValidIndex(int index) { return index >= 0 && index < QV_DYN_ATTRIBUTES; }

QV::DynElement* ElementOf(const qvDynRef* ref) { return ref ? ref->element : nullptr; }

// Slots are read from the table owner, which a derived class shares with its base, so an index
// means the same attribute throughout a class family. The result is null for an index out of range
// as well as for an empty slot.
DynControlledAttribute* AttributeOf(const DynClass* cls, int index)
{
    if (!cls || !ValidIndex(index)) return nullptr;
    return cls->tableOwner->slots[index];
}

// Follows the offset path from the reference; null when a pointer on the way is null.
inline uint8_t* AddressOf(qvDynRef* ref, const DynControlledAttribute& a)
{
    uint8_t* at = reinterpret_cast<uint8_t*>(ref);
    // Most attributes lie in the reference's own object: one offset.
    if (a.pathLength == 1) return at + a.offsets[0];
    // Every offset but the last leads to a stored pointer that is followed; the last is added to
    // the final object. With offsets 16 and 8, the pointer stored 16 bytes into the reference is
    // loaded and the value lies 8 bytes into what it points at.
    for (int i = 0; i + 1 < a.pathLength; ++i) {
        uint8_t* next = nullptr;
        std::memcpy(&next, at + a.offsets[i], sizeof next);
        if (!next) return nullptr;
        at = next;
    }
    return at + a.offsets[a.pathLength - 1];
}

// Controlled values are a float, a pointer, a vector or a matrix: those sizes copy inline.
inline void CopyValue(uint8_t* to, const void* from, uint32_t size)
{
    // A null source means the value in place is kept, as is the case when the source is the
    // attribute's own address.
    if (!from || from == to) return;
    switch (size) {
    case 4: std::memcpy(to, from, 4); break;
    case 8: std::memcpy(to, from, 8); break;
    case 12: std::memcpy(to, from, 12); break;
    case 48: std::memcpy(to, from, 48); break;
    // An unlisted size may come from a range that overlaps the target, hence memmove.
    default:
        if (size) std::memmove(to, from, size);
    }
}

// An attribute is tracked when its class has a change callback for it or when the element asks for
// it. An untracked one can still be written, but it gets no changed record and starts no
// propagation.
uint32_t TrackedMask(const QV::DynElement& e) { return e.cls->callbackMask | e.tracked; }

void RecordIfReplayed(qvDynRef* ref, const QV::DynElement& e, int index, const DynControlledAttribute& a,
                      const void* value)
{
    // Nothing is recorded during playback, so replayed changes are not fed back into the
    // recording.
    if ((e.flags & QV_DYN_ELEMENT_RECORDED) && a.replay && !qv_ActionReplay_IsPlayingBack())
        qv_DynElement_RecordChange(ref, a.replay, index, &a, value);
}

// The element's changed record for the index, made when missing.
[[gnu::noinline]] DynChangedAttribute* NewChangedRecord(DynChangedAttribute*& record)
{
    // The record is a reference to the element's slot, so the new pointer is stored there
    // directly. On failure the slot stays null and a later change tries again.
    record = PoolNew<DynChangedAttribute>(kChanged);
    if (!record) qv_SetLastError(QV_ERR_POOL_GROW);
    return record;
}

// There is at most one record per attribute, so several changes before a flush share it and the
// later ones overwrite its fields.
inline DynChangedAttribute* ChangedRecord(QV::DynElement& e, int index)
{
    DynChangedAttribute*& record = e.records[index];
    return record ? record : NewChangedRecord(record);
}

// Declared ahead because Propagate and PropagateFrom call each other to follow chains of
// dependencies.
void Propagate(QV::DynElement* source, DynDependencyLink* list, uint32_t changed);

// The masks are a quick test that spares walking the lists for attributes that influence nothing.
// The element's own dependencies run before those of its class, and the lists of base classes are
// not consulted.
inline void PropagateFrom(QV::DynElement* e, uint32_t bit)
{
    if (e->influencing & bit) Propagate(e, e->influencers, bit);
    if (e->cls->influencing & bit) Propagate(e, e->cls->influencers, bit);
}

// Marks the dependent attributes of each matching dependency as changed, then follows each of them
// in turn, depth first. No value is computed here: the provider is only noted in the changed
// record and is run later by qv_DynElement_Flush.
void Propagate(QV::DynElement* source, DynDependencyLink* list, uint32_t changed)
{
    for (DynDependencyLink* link = list; link; link = link->next) {
        if (link->disabled) continue;
        DynDependency* d = link->dependency;
        const uint32_t influencing = d->influencing & changed;
        if (!influencing) continue;
        // A class-level dependency names no dependent element, so its target is the very element
        // whose attribute changed.
        QV::DynElement* target = d->classLevel ? source : d->dependent;
        if (!target || (target->flags & QV_DYN_ELEMENT_DESTROYED)) continue;
        const DynClass* cls = target->cls;
        // The dependent bits from the class's lowest index upwards, one set bit at a time.
        const uint32_t below = cls->lowest > 0 ? qv_DynAttr_Bit(cls->lowest) - 1 : 0;
        // Clearing the lowest set bit moves on to the next index. With a lowest index of 2, the
        // mask 0b1101 loses bit 0 and becomes 0b1100, so indices 2 and 3 are visited and the loop
        // ends at zero.
        for (uint32_t bits = d->dependentMask & ~below; bits; bits &= bits - 1) {
            const int index = std::countr_zero(bits);
            const uint32_t bit = qv_DynAttr_Bit(index);
            DynControlledAttribute* a = AttributeOf(cls, index);
            if (!a) continue;
            uint8_t* address = AddressOf(target->ref, *a);
            if (address) RecordIfReplayed(target->ref, *target, index, *a, address);
            // The replay has already been given the value by now, so an untracked attribute is
            // still recorded. A held one is left unmarked and passes nothing on.
            if (!(TrackedMask(*target) & bit) || (target->held & bit)) continue;
            DynChangedAttribute* record = ChangedRecord(*target, index);
            if (!record) continue;
            if (a->changed) a->changed(target->cls, index, target->ref, a->size, address, 0);
            // The value handed to the provider is the set of influencing bits that changed, so it
            // can tell what caused the call. A dependency without a provider leaves these three
            // fields of the record alone.
            if (link->provider) {
                record->element = target;
                record->value = influencing;
                record->provider = link->provider;
            }
            // A propagated change counts as a plain one, even over an earlier request. The
            // record's request field and the element's requested bit are cleared together because
            // both describe the same pending change.
            record->request = 0;
            target->changed |= bit;
            target->requested &= ~bit;
            PropagateFrom(target, bit);
        }
    }
}

// Both links leave their lists before they are freed. The influencer keeps its influencing mask,
// which may then be wider than its remaining dependencies need; that costs only a list walk, since
// Propagate tests the bits of each dependency.
void FreeDependency(DynDependency* d)
{
    for (DynDependencyLink* link : {d->influencerLink, d->dependentLink}) {
        if (!link) continue;
        Unlink(link);
        PoolDelete(kDependencyLinks, link);
    }
    Unlink(d);
    PoolDelete(kDependencies, d);
}

// Frees every dependency named by a list, each once (freeing unlinks it from every list).
void FreeDependenciesOf(DynDependencyLink*& list)
{
    while (list) FreeDependency(list->dependency);
}

// A derived class holds copies of these fields, so an attribute added to a base after the
// derivation has to be carried down. A negative lowest means no attribute yet; with a range of 3
// to 5, adding index 1 makes it 1 to 5.
void UpdateDerived(DynClass* cls, uint32_t bit, int index, bool callback)
{
    cls->attributeSet |= bit;
    if (callback) cls->callbackMask |= bit;
    if (cls->lowest < 0 || index < cls->lowest) cls->lowest = int16_t(index);
    if (index > cls->highest) cls->highest = int16_t(index);
    for (DynClass* d = cls->firstDerived; d; d = d->next) UpdateDerived(d, bit, index, callback);
}

void FreeChangedRecords(QV::DynElement& e, uint32_t mask)
{
    for (int index = 0; index < QV_DYN_ATTRIBUTES; ++index) {
        if (!(mask & qv_DynAttr_Bit(index)) || !e.records[index]) continue;
        PoolDelete(kChanged, e.records[index]);
        // The slot must be cleared, because ChangedRecord takes any pointer in it for a live
        // record.
        e.records[index] = nullptr;
    }
}

// Runs the dependants of one attribute for the elements of this class and of every class derived
// from it. The attribute itself is not marked as changed on those elements.
void NotifyClassElements(DynClass* cls, int index)
{
    const uint32_t bit = qv_DynAttr_Bit(index);
    for (QV::DynElement* e = cls->elements; e; e = e->next)
        if (!(e->flags & QV_DYN_ELEMENT_DESTROYED)) PropagateFrom(e, bit);
    for (DynClass* d = cls->firstDerived; d; d = d->next) NotifyClassElements(d, index);
}

} // namespace

// ---- Life of the controller ----

int qv_DynCtrl_CreatePools()
{
    Controller& c = Ctrl();
    for (int i = 0; i < kPools; ++i) {
        // Pools that already exist are kept, so a repeated call only fills gaps. A failure,
        // however, destroys all pools, including those made by an earlier call.
        if (c.pools[i]) continue;
        c.pools[i] = qv_Pool_Create(kPoolShapes[i].size, kPoolShapes[i].perBunch, kPoolShapes[i].bunches);
        if (!c.pools[i]) {
            qv_DynCtrl_DestroyPools();
            return QV_ERR_DYN_POOLS;
        }
    }
    return QV_OK;
}

int qv_DynCtrl_Start()
{
    Controller& c = Ctrl();
    // The element pool stands for all of them, because qv_DynCtrl_CreatePools leaves either every
    // pool or none.
    if (c.started || !c.pools[kElements]) return QV_ERR_INVALID_PARAM;
    // A failure from here on returns with started still false and leaves what was made in the
    // start arrays, where qv_DynCtrl_DestroyObjects finds it.
    for (auto& ec : c.startElementClasses) {
        ec = qv_DynElementClass_Create();
        if (!ec) return QV_ERR_DYN_NO_MEMORY;
    }
    // Class i uses element class i, so all the element classes have to exist before this loop.
    for (int i = 0; i < QV_DYN_CLASS_COUNT; ++i) {
        c.startClasses[i] = qv_DynClass_Create(c.startElementClasses[i]);
        if (!c.startClasses[i]) return QV_ERR_DYN_NO_MEMORY;
        if (i == QV_DYN_CLASS_OBJECTS) qv_DynObject_RegisterAttributes(c.startClasses[i]);
    }
    for (auto& point : c.startFlushPoints) {
        point = PoolNew<DynFlushPoint>(kFlushPoints);
        if (!point) return QV_ERR_DYN_POOLS;
        LinkHead(c.flushPoints, point);
    }
    c.started = true;
    return QV_OK;
}

int qv_DynCtrl_Initialise()
{
    const int code = qv_DynCtrl_CreatePools();
    return code ? code : qv_DynCtrl_Start();
}

// Classes go before element classes, because destroying a class destroys its remaining elements,
// and each of those calls the removed hook of its element class. Null entries are skipped, so a
// start that stopped halfway can be cleaned up too.
int qv_DynCtrl_DestroyObjects()
{
    Controller& c = Ctrl();
    for (auto& point : c.startFlushPoints) {
        if (!point) continue;
        // Unlinking moves point->events on to the next event, so reading the head again each time
        // empties the list.
        while (DynFlushEvent* event = point->events) {
            Unlink(event);
            PoolDelete(kFlushEvents, event);
        }
        Unlink(point);
        PoolDelete(kFlushPoints, point);
        point = nullptr;
    }
    for (auto& cls : c.startClasses) {
        if (cls) qv_DynClass_Destroy(cls);
        cls = nullptr;
    }
    for (auto& ec : c.startElementClasses) {
        if (ec) qv_DynElementClass_Destroy(ec);
        ec = nullptr;
    }
    qv_DynObject_ForgetAttributes();
    c.started = false;
    return QV_OK;
}

int qv_DynCtrl_DestroyPools()
{
    Controller& c = Ctrl();
    for (int& pool : c.pools) {
        if (pool) qv_Pool_Destroy(pool);
        // With the number back at 0, PoolNew returns null and qv_DynCtrl_CreatePools can make the
        // pool again.
        pool = 0;
    }
    return QV_OK;
}

int qv_DynCtrl_ShutDown()
{
    // Objects go first: their records lie in pool blocks, and PoolDelete needs the pool numbers
    // that destroying the pools sets to 0.
    const int code = qv_DynCtrl_DestroyObjects();
    return code ? code : qv_DynCtrl_DestroyPools();
}

bool qv_DynCtrl_Running() { return Ctrl().started; }

DynClass* qv_DynCtrl_Class(int which)
{
    return which >= 0 && which < QV_DYN_CLASS_COUNT ? Ctrl().startClasses[which] : nullptr;
}

DynElementClass* qv_DynCtrl_ElementClass(int which)
{
    return which >= 0 && which < QV_DYN_CLASS_COUNT ? Ctrl().startElementClasses[which] : nullptr;
}

DynFlushPoint* qv_DynCtrl_FlushPoint(int which)
{
    return which >= 0 && which < QV_DYN_FLUSH_COUNT ? Ctrl().startFlushPoints[which] : nullptr;
}

int qv_DynCtrl_PoolLive(int which)
{
    // A result of -1 tells a missing pool or a bad index from an existing pool with 0 live blocks.
    if (which < 0 || which >= kPools || !Ctrl().pools[which]) return -1;
    return qv_Pool_LiveBlocks(Ctrl().pools[which]);
}

// ---- Classes and attributes ----

DynElementClass* qv_DynElementClass_Create()
{
    DynElementClass* ec = BlockNew<DynElementClass>("Element class");
    if (!ec) {
        qv_SetLastError(QV_ERR_DYN_NO_MEMORY);
        return nullptr;
    }
    LinkHead(Ctrl().elementClasses, ec);
    return ec;
}

void qv_DynElementClass_Destroy(DynElementClass* ec)
{
    if (!ec) return;
    Unlink(ec);
    BlockDelete(ec);
}

// Leaves the class unlinked, since a root class goes on the controller's list and a derived one on
// its base's. As its own table owner it starts with a separate slot table;
// qv_DynClass_CreateDerived redirects that to the base's.
DynClass* qv_DynClass_Alloc(DynElementClass* ec)
{
    DynClass* cls = BlockNew<DynClass>("Dynamics class");
    if (!cls) return nullptr;
    cls->elementClass = ec;
    cls->tableOwner = cls;
    return cls;
}

DynClass* qv_DynClass_Create(DynElementClass* ec)
{
    DynClass* cls = qv_DynClass_Alloc(ec);
    if (!cls) {
        qv_SetLastError(QV_ERR_DYN_NO_MEMORY);
        return nullptr;
    }
    LinkHead(Ctrl().classes, cls);
    return cls;
}

DynClass* qv_DynClass_CreateDerived(DynClass* base)
{
    if (!base) return nullptr;
    DynClass* cls = qv_DynClass_Alloc(base->elementClass);
    if (!cls) {
        qv_SetLastError(QV_ERR_DYN_NO_MEMORY);
        return nullptr;
    }
    // Sharing the slot table gives the new class the base's attributes under the same indices. The
    // range and masks are copies, which UpdateDerived keeps in step when the base gains attributes
    // later.
    cls->tableOwner = base->tableOwner;
    cls->base = base;
    cls->lowest = base->lowest;
    cls->highest = base->highest;
    cls->attributeSet = base->attributeSet;
    cls->callbackMask = base->callbackMask;
    LinkHead(base->firstDerived, cls);
    return cls;
}

int qv_DynClass_AddAttribute(DynClass* cls, uint32_t descriptor, DynChangeFn changed, int pathLength,
                             const int16_t* offsets)
{
    if (pathLength > QV_DYN_MAX_PATH) return QV_ERR_DYN_PATH;
    if (!cls || pathLength < 1 || !offsets) return -1;
    // The free slot is sought in the table shared by the whole family, so no two related classes
    // use one index for different attributes. If the base holds 0 to 2 and a sibling took 3, this
    // class gets 4.
    DynClass* owner = cls->tableOwner;
    int index = 0;
    while (index < QV_DYN_ATTRIBUTES && owner->slots[index]) ++index;
    if (index == QV_DYN_ATTRIBUTES) return -1;
    DynControlledAttribute* a = BlockNew<DynControlledAttribute>("Controlled attribute");
    if (!a) return -1;
    // The top 8 bits are the type and the low 24 the size in bytes: 0x04000030 gives type 4 and
    // size 48.
    a->type = uint16_t(descriptor >> 24);
    a->size = descriptor & 0xffffffu;
    a->pathLength = uint16_t(pathLength);
    std::memcpy(a->offsets, offsets, sizeof(int16_t) * size_t(pathLength));
    a->changed = changed;
    owner->slots[index] = a;
    // Starts at the class itself, not at the table owner, so the base and siblings sharing the
    // table do not take the attribute as theirs. With a callback, the attribute becomes tracked on
    // every element of the class and its derived classes.
    UpdateDerived(cls, qv_DynAttr_Bit(index), index, changed != nullptr);
    return index;
}

int qv_DynClass_AddMatrixAttribute(DynClass* cls, int16_t matrixOffset)
{
    // Without a change callback the matrix is tracked only on elements that ask for it through
    // qv_DynElement_SetTracked.
    return qv_DynClass_AddAttribute(cls, qv_DynAttr_Descriptor(4, 48), nullptr, 1, &matrixOffset);
}

DynControlledAttribute* qv_DynClass_Attribute(const DynClass* cls, int index) { return AttributeOf(cls, index); }

DynSubscriber* qv_DynClass_AddSubscriber(DynClass* cls, uint32_t mask, DynSubscriberFn callback, void* user)
{
    if (!cls) return nullptr;
    DynSubscriber* s = BlockNew<DynSubscriber>("Subscriber");
    if (!s) return nullptr;
    s->mask = mask;
    s->callback = callback;
    s->cls = cls;
    s->user = user;
    // Subscribers are called in the order they subscribed.
    DynSubscriber** at = &cls->subscribers;
    while (*at) at = &(*at)->next;
    *at = s;
    return s;
}

int qv_DynClass_RemoveSubscriber(DynSubscriber* subscriber)
{
    if (!subscriber || !subscriber->cls) return QV_ERR_DYN_NO_SUBSCRIBER;
    // Walks the slots that hold the pointers, so the first subscriber is removed like any other.
    // The block is freed only when it is found on its class's list.
    for (DynSubscriber** at = &subscriber->cls->subscribers; *at; at = &(*at)->next) {
        if (*at != subscriber) continue;
        *at = subscriber->next;
        BlockDelete(subscriber);
        return QV_OK;
    }
    return QV_ERR_DYN_NO_SUBSCRIBER;
}

void qv_DynClass_NotifyDependents(DynClass* cls, int index)
{
    if (cls && ValidIndex(index)) NotifyClassElements(cls, index);
}

void qv_DynClass_Destroy(DynClass* cls)
{
    if (!cls) return;
    while (cls->firstDerived) qv_DynClass_Destroy(cls->firstDerived);
    Controller& c = Ctrl();
    while (c.dependencies) FreeDependency(c.dependencies);
    FreeDependenciesOf(cls->dependents);
    FreeDependenciesOf(cls->influencers);
    while (cls->subscribers) qv_DynClass_RemoveSubscriber(cls->subscribers);
    // Elements still in the class outlive it only as references: they are destroyed first.
    while (cls->elements) qv_DynElement_Destroy(cls->elements->ref);
    // Only the attributes this class added are freed, as inherited ones belong to the base that
    // still uses them. A set of 0b1111 over a base's 0b0111 leaves 0b1000, so just slot 3 is
    // released.
    const uint32_t own = cls->base ? cls->attributeSet & ~cls->base->attributeSet : cls->attributeSet;
    for (int index = 0; index < QV_DYN_ATTRIBUTES; ++index) {
        if (!(own & qv_DynAttr_Bit(index))) continue;
        DynControlledAttribute*& slot = cls->tableOwner->slots[index];
        if (!slot) continue;
        // The replay data hangs on the attribute, so it must go before the block that points to
        // it.
        if (slot->replay) qv_DynAttr_FreeReplay(slot);
        BlockDelete(slot);
        slot = nullptr;
    }
    for (DynFlushPoint* point = c.flushPoints; point; point = point->next) {
        for (DynFlushEvent* event = point->events; event;) {
            DynFlushEvent* next = event->next;
            // Only class-wide events are left to find here; those naming an element went when that
            // element was destroyed.
            if (!event->element && event->cls == cls) {
                Unlink(event);
                PoolDelete(kFlushEvents, event);
            }
            event = next;
        }
    }
    // The back link takes the class off whichever list holds it, the controller's or its base's
    // derived list. The latter is what lets the loop over firstDerived in the base's own
    // destruction come to an end.
    Unlink(cls);
    BlockDelete(cls);
}

// ---- Dependencies ----

DynDependency* qv_DynDependency_Create(qvDynRef* influencer, DynClass* influencerClass, uint32_t influencing,
                                       qvDynRef* dependent, uint32_t dependentMask, DynProviderFn provide)
{
    QV::DynElement* from = ElementOf(influencer);
    QV::DynElement* to = ElementOf(dependent);
    // A dependent reference without an element is refused; otherwise the dependency would silently
    // become a class-level one. When both an influencing element and a class are given, the
    // element is used.
    if ((!from && !influencerClass) || (dependent && !to)) return nullptr;
    DynDependency* d = PoolNew<DynDependency>(kDependencies);
    DynDependencyLink* in = PoolNew<DynDependencyLink>(kDependencyLinks);
    DynDependencyLink* out = PoolNew<DynDependencyLink>(kDependencyLinks);
    if (!d || !in || !out) {
        // Any of the three may be null here. None is on a list yet, so they can be freed without
        // unlinking.
        PoolDelete(kDependencies, d);
        PoolDelete(kDependencyLinks, in);
        PoolDelete(kDependencyLinks, out);
        qv_SetLastError(QV_ERR_DYN_POOLS);
        return nullptr;
    }
    d->classLevel = to ? 0 : 1;
    d->dependent = to;
    d->influencing = influencing;
    d->dependentMask = dependentMask;
    d->provide = provide;
    d->influencerLink = in;
    d->dependentLink = out;
    in->dependency = out->dependency = d;
    // Set only when there is a provider function, so Propagate can decide by this field alone
    // whether to fill in the record's provider.
    in->provider = provide ? d : nullptr;
    // Dependants are run in the order they were made: links go to the end of the list.
    DynDependencyLink** list = from ? &from->influencers : &influencerClass->influencers;
    (from ? from->influencing : influencerClass->influencing) |= influencing;
    while (*list) list = &(*list)->next;
    *list = in;
    in->prevLink = list;
    // Filing the second link with the dependent lets its destruction find and free the dependency
    // too. With no dependent it is filed with the influencer.
    DynDependencyLink*& dependents = to ? to->dependents : (from ? from->dependents : influencerClass->dependents);
    LinkHead(dependents, out);
    LinkHead(Ctrl().dependencies, d);
    return d;
}

void qv_DynDependency_Destroy(DynDependency* dependency)
{
    if (dependency) FreeDependency(dependency);
}

void qv_DynDependency_Enable(DynDependency* dependency, bool enabled)
{
    // The flag sits on the influencer's link because that is the list Propagate walks. The
    // dependency stays linked, so enabling it again keeps its place in the order.
    if (dependency && dependency->influencerLink) dependency->influencerLink->disabled = enabled ? 0 : 1;
}

// ---- Elements ----

int qv_DynElement_Create(qvDynRef* ref, DynClass* cls)
{
    // The reference must not have an element yet, as its pointer is overwritten below;
    // qv_DynElement_CreateForObject makes that check.
    if (!ref || !cls) return QV_ERR_INVALID_PARAM;
    QV::DynElement* e = PoolNew<QV::DynElement>(kElements);
    if (!e) return QV_ERR_DYN_NO_MEMORY;
    ref->element = e;
    e->ref = ref;
    e->cls = cls;
    LinkHead(cls->elements, e);
    // The hooks run from the element's own class up to the root, once the reference and the class
    // list are set, so they can already use the element.
    for (DynClass* c = cls; c; c = c->base) {
        if (c->elementClass && c->elementClass->added) c->elementClass->added(ref, cls);
        if (c->created) c->created(ref);
    }
    return QV_OK;
}

int qv_DynElement_CreateForObject(void* object, DynClass* cls)
{
    qvDynRef* ref = qv_DynElement_RefOfObject(object);
    if (!ref) return QV_ERR_INVALID_PARAM;
    if (ref->element) return QV_ERR_DYN_HAS_ELEMENT;
    return qv_DynElement_Create(ref, cls);
}

void qv_DynElement_Destroy(qvDynRef* ref)
{
    QV::DynElement* e = ElementOf(ref);
    if (!e) return;
    e->changed = 0;
    e->requested = 0;
    // Marked before any teardown, so that propagation passes the element by and
    // qv_DynElement_Flush refuses it while callbacks run.
    e->flags |= QV_DYN_ELEMENT_DESTROYED;
    // Done while the reference still leads to the element, because qv_DynElement_LinkList finds
    // the links through it.
    qv_DynLink_DestroyAllOf(ref);
    // From here on the hooks see a reference without an element, and a nested destroy of the same
    // reference returns at once.
    ref->element = nullptr;
    DynClass* cls = e->cls;
    for (DynClass* c = cls; c; c = c->base) {
        if (c->destroyed) c->destroyed(ref);
        if (c->elementClass && c->elementClass->removed) c->elementClass->removed(ref, cls);
    }
    FreeDependenciesOf(e->dependents);
    FreeDependenciesOf(e->influencers);
    for (DynFlushPoint* point = Ctrl().flushPoints; point; point = point->next) {
        for (DynFlushEvent* event = point->events; event;) {
            DynFlushEvent* next = event->next;
            // Events hold a bare element pointer, which would dangle in qv_DynFlushPoint_Run if
            // they stayed. The next event is read beforehand because this one may be freed.
            if (event->element == e) {
                Unlink(event);
                PoolDelete(kFlushEvents, event);
            }
            event = next;
        }
    }
    Unlink(e);
    FreeChangedRecords(*e, ~0u);
    PoolDelete(kElements, e);
}

void qv_DynElement_DestroyForObject(void* object)
{
    if (object) qv_DynElement_Destroy(qv_DynElement_RefOfObject(object));
}

// Writes a value and, for a tracked attribute, notes the change and passes it to the dependants. A
// null source keeps the stored value and only marks it, with an optional provider to supply it at
// the flush; a provider given along with a source is not used.
int qv_DynElement_SetAttribute(qvDynRef* ref, int index, const void* source, int request, uint32_t value,
                               DynDependency* provider)
{
    QV::DynElement* e = ElementOf(ref);
    // An index from data outside the slot table is refused rather than written past it.
    DynControlledAttribute* a = e ? AttributeOf(e->cls, index) : nullptr;
    if (!a) return qv_Fail(QV_ERR_DYN_BAD_INDEX);
    const uint32_t bit = qv_DynAttr_Bit(index);
    for (;;) {
        // Worked out afresh on each pass, since the callbacks of a flush may have changed a
        // pointer on the path.
        uint8_t* address = AddressOf(ref, *a);
        if (!address) return qv_Fail(QV_ERR_DYN_BAD_INDEX);
        RecordIfReplayed(ref, *e, index, *a, source ? source : address);
        if (!(TrackedMask(*e) & bit)) {
            CopyValue(address, source, a->size);
            return QV_OK;
        }
        // A held attribute is refused before the copy, so its old value stays.
        if (e->held & bit) return QV_ERR_DYN_HELD;
        DynChangedAttribute* record = e->records[index];
        if (record && request && !record->request) {
            // A request over a pending plain change: the pending change is delivered first.
            qv_DynElement_Flush(ref, bit);
            continue;
        }
        if (!record) record = ChangedRecord(*e, index);
        if (!record) return QV_ERR_DYN_POOLS;
        // Called before the copy, so with a source the callback still finds the old value at the
        // address.
        if (a->changed) a->changed(e->cls, index, ref, a->size, address, 0);
        if (source) {
            CopyValue(address, source, a->size);
        } else if (provider) {
            record->element = e;
            record->value = value;
            record->provider = provider;
        }
        // A plain change over a pending request turns the pending change into a plain one; the
        // reverse case was flushed above. The element's requested bit has to follow the same
        // choice.
        record->request = uint8_t(request ? 1 : 0);
        e->changed |= bit;
        if (request) e->requested |= bit;
        else e->requested &= ~bit;
        PropagateFrom(e, bit);
        return QV_OK;
    }
}

int qv_DynElement_SetAttributeFrom(const void* source, qvDynRef* ref, int index)
{
    // Every failure, a held attribute included, is reported as the one code.
    return qv_DynElement_SetAttribute(ref, index, source, 0, 0, nullptr) ? int(QV_ERR_DYN_SET_FAILED) : int(QV_OK);
}

// Writes past the whole change mechanism: no record, callback, replay entry or propagation, and
// held attributes are written too.
int qv_DynElement_SetAttributeRaw(qvDynRef* ref, int index, const void* source)
{
    QV::DynElement* e = ElementOf(ref);
    DynControlledAttribute* a = e ? AttributeOf(e->cls, index) : nullptr;
    uint8_t* address = a ? AddressOf(ref, *a) : nullptr;
    if (!address || !source) return QV_ERR_DYN_SET_FAILED;
    if (a->size && source != address) std::memmove(address, source, a->size);
    return QV_OK;
}

void* qv_DynElement_AttributeAddress(qvDynRef* ref, int index, uint32_t* size)
{
    QV::DynElement* e = ElementOf(ref);
    DynControlledAttribute* a = e ? AttributeOf(e->cls, index) : nullptr;
    // The size is given whenever the attribute exists, even if a null pointer on its path makes
    // the returned address null. A caller must therefore test the address, not the size.
    if (size) *size = a ? a->size : 0;
    return a ? AddressOf(ref, *a) : nullptr;
}

int qv_DynElement_GetAttribute(void* destination, int index, qvDynRef* ref)
{
    uint32_t size = 0;
    const void* address = qv_DynElement_AttributeAddress(ref, index, &size);
    if (!address || !destination) return qv_Fail(QV_ERR_DYN_BAD_INDEX);
    // The destination must have room for the attribute's full size, 48 bytes for a matrix.
    if (size) std::memcpy(destination, address, size);
    return QV_OK;
}

float qv_DynElement_GetAttributeFloat(qvDynRef* ref, int index)
{
    uint32_t size = 0;
    const void* address = qv_DynElement_AttributeAddress(ref, index, &size);
    float value = 0;
    // A missing attribute or one under four bytes reads as 0. From a larger one, such as a vector,
    // the first float is returned.
    if (address && size >= sizeof value) std::memcpy(&value, address, sizeof value);
    return value;
}

// For a value that was already changed in place, or that a provider will supply at the flush.
// Unlike qv_DynElement_SetAttribute, it accepts an attribute whose address cannot be reached and
// never flushes a pending change first.
int qv_DynElement_MarkChanged(qvDynRef* ref, int index, uint32_t value, DynDependency* provider)
{
    QV::DynElement* e = ElementOf(ref);
    DynControlledAttribute* a = e ? AttributeOf(e->cls, index) : nullptr;
    if (!a) return qv_Fail(QV_ERR_DYN_BAD_INDEX);
    const uint32_t bit = qv_DynAttr_Bit(index);
    uint8_t* address = AddressOf(ref, *a);
    if (address) RecordIfReplayed(ref, *e, index, *a, address);
    if (!(TrackedMask(*e) & bit)) return QV_OK;
    if (e->held & bit) return QV_ERR_DYN_HELD;
    DynChangedAttribute* record = ChangedRecord(*e, index);
    if (!record) return QV_ERR_DYN_POOLS;
    if (a->changed) a->changed(e->cls, index, ref, a->size, address, 0);
    if (provider) {
        record->element = e;
        record->value = value;
        record->provider = provider;
    }
    record->request = 0;
    e->changed |= bit;
    e->requested &= ~bit;
    PropagateFrom(e, bit);
    return QV_OK;
}

// Delivers pending changes in two stages: providers bring the values up to date, then subscribers
// are told, so a subscriber reads finished values. An element with none of the masked attributes
// both tracked and changed is left alone.
int qv_DynElement_Flush(qvDynRef* ref, uint32_t mask)
{
    QV::DynElement* e = ElementOf(ref);
    if (!e) return QV_OK;
    if (e->flags & QV_DYN_ELEMENT_DESTROYED) return QV_ERR_DYN_DESTROYED;
    if (!(mask & TrackedMask(*e)) || !(mask & e->changed)) return QV_OK;
    const DynClass* cls = e->cls;
    DynDependency* last = nullptr;
    // A negative lowest means the class has no attributes; otherwise the range limits the scan to
    // indices it may use.
    if (cls->lowest >= 0) {
        for (int index = cls->lowest; index <= cls->highest; ++index) {
            if (!(mask & qv_DynAttr_Bit(index))) continue;
            DynChangedAttribute* record = e->records[index];
            if (!record || !record->provider || !record->provider->provide) continue;
            record->provider->provide(ref, index, record->element, record->value, record->provider);
            // Subscribers receive only the provider that ran last, which is the one of the highest
            // index.
            last = record->provider;
        }
    }
    for (const DynClass* c = cls; c; c = c->base) {
        for (DynSubscriber* s = c->subscribers; s; s = s->next) {
            // Each subscriber gets a single call for all its bits: a mask of 0b0011 under a flush
            // of 0b0110 gives 0b0010. Subscribers of the element's own class come before those of
            // its bases.
            const uint32_t shared = s->mask & mask;
            if (shared && s->callback) s->callback(ref, s, shared, shared & e->requested, last);
        }
    }
    // The records are kept until now because the providers are read from them. The pointer in last
    // names a dependency and not a record.
    FreeChangedRecords(*e, mask);
    e->requested &= ~mask;
    return QV_OK;
}

void qv_DynElement_NotifyDependents(qvDynRef* ref, int index)
{
    QV::DynElement* e = ElementOf(ref);
    if (e && ValidIndex(index) && !(e->flags & QV_DYN_ELEMENT_DESTROYED)) PropagateFrom(e, qv_DynAttr_Bit(index));
}

// 0 means no element, 1 a live one and 2 one being destroyed, which is seen only until the
// reference is cleared.
int qv_DynElement_State(const qvDynRef* ref)
{
    const QV::DynElement* e = ElementOf(ref);
    if (!e) return 0;
    return (e->flags & QV_DYN_ELEMENT_DESTROYED) ? 2 : 1;
}

void qv_DynElement_ClearMasks(qvDynRef* ref)
{
    if (QV::DynElement* e = ElementOf(ref)) e->changed = e->requested = 0;
}

void qv_DynElement_SetTracked(qvDynRef* ref, uint32_t mask)
{
    // Replaces the element's whole mask. Attributes with a class callback stay tracked whatever is
    // passed, since TrackedMask joins the two.
    if (QV::DynElement* e = ElementOf(ref)) e->tracked = mask;
}

void qv_DynElement_SetHeld(qvDynRef* ref, uint32_t mask)
{
    if (QV::DynElement* e = ElementOf(ref)) e->held = mask;
}

DynClass* qv_DynElement_Class(const qvDynRef* ref)
{
    const QV::DynElement* e = ElementOf(ref);
    return e ? e->cls : nullptr;
}

DynElementClass* qv_DynElement_ElementClass(const qvDynRef* ref)
{
    const DynClass* cls = qv_DynElement_Class(ref);
    return cls ? cls->elementClass : nullptr;
}

qvDynLinkNode** qv_DynElement_LinkList(qvDynRef* ref)
{
    QV::DynElement* e = ElementOf(ref);
    // Returns the address of the list head, so the caller can change the list itself. It is valid
    // only as long as the element lives.
    return e ? &e->links : nullptr;
}

uint32_t qv_DynElement_ChangedMask(const qvDynRef* ref)
{
    const QV::DynElement* e = ElementOf(ref);
    return e ? e->changed : 0;
}

uint32_t qv_DynElement_RequestMask(const qvDynRef* ref)
{
    const QV::DynElement* e = ElementOf(ref);
    return e ? e->requested : 0;
}

uint32_t qv_DynElement_Flags(const qvDynRef* ref)
{
    const QV::DynElement* e = ElementOf(ref);
    return e ? e->flags : 0;
}

// ---- Flush points ----

int qv_DynFlushPoint_AddEvent(DynFlushPoint* point, qvDynRef* ref, DynClass* cls)
{
    if (!point) return QV_ERR_INVALID_PARAM;
    DynFlushEvent* event = PoolNew<DynFlushEvent>(kFlushEvents);
    if (!event) return QV_ERR_DYN_POOLS;
    event->element = ElementOf(ref);
    // A reference with an element makes the event that element's alone and the class argument is
    // ignored. Otherwise the event covers the given class.
    event->cls = event->element ? event->element->cls : cls;
    // Events are added at the head, so qv_DynFlushPoint_Run takes the newest first.
    LinkHead(point->events, event);
    return QV_OK;
}

void qv_DynFlushPoint_Run(DynFlushPoint* point)
{
    if (!point) return;
    for (DynFlushEvent* event = point->events; event; event = event->next) {
        if (event->element) {
            qv_DynElement_Flush(event->element->ref, ~0u);
            continue;
        }
        // Reaches the elements created with exactly this class, as those of derived classes are on
        // their own class's lists. An event with neither element nor class does nothing.
        for (QV::DynElement* e = event->cls ? event->cls->elements : nullptr; e; e = e->next)
            qv_DynElement_Flush(e->ref, ~0u);
    }
}
