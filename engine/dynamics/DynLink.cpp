// Links and their trigger nodes come from three engine pools; a type's data from its size-class
// pool or, for small data, the link's own slot.
#include "engine/dynamics/DynLink.h"

#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace {

struct LinkPools {
    int bindings = 0, triggerNodes = 0, behaviourNodes = 0;
};

LinkPools& Pools()
{
    static LinkPools pools;
    return pools;
}

constexpr uint32_t kInlineData = 4;

void* TakeData(const qvDynLinkType* type, uintptr_t& slot)
{
    if (!type) return nullptr;
    if (!type->dataPool) return &slot;
    return qv_Pool_Alloc(type->dataPool, QV_MEM_ZERO);
}

void GiveData(const qvDynLinkType* type, void* data)
{
    if (type && type->dataPool && data) qv_Pool_Free(type->dataPool, data);
}

qvDynLinkType* MakeType(uint32_t dataSize, const qvDynLinkCallbacks* callbacks, bool trigger)
{
    void* block = qv_Mem_Alloc(sizeof(qvDynLinkType), QV_MEM_ZERO | QV_MEM_NAME, "Link type");
    if (!block) return nullptr;
    auto* type = new (block) qvDynLinkType{};
    type->dataSize = dataSize;
    if (callbacks) type->callbacks = *callbacks;
    type->trigger = trigger;
    if (dataSize > kInlineData) {
        type->dataPool = qv_Pool_GetForSize(dataSize);
        if (!type->dataPool) {
            qv_Mem_Free(block);
            return nullptr;
        }
    }
    return type;
}

bool ElementLive(const qvDynLink& link)
{
    if (!link.ref) return true;
    const QV::DynElement* e = link.ref->element;
    return e && !(e->flags & QV_DYN_ELEMENT_DESTROYED);
}

} // namespace

int qv_DynLink_CreatePools()
{
    LinkPools& p = Pools();
    if (!p.bindings) p.bindings = qv_Pool_Create(sizeof(qvDynLink), 16, 4);
    if (!p.triggerNodes) p.triggerNodes = qv_Pool_Create(sizeof(qvDynLinkNode), 16, 3);
    if (!p.behaviourNodes) p.behaviourNodes = qv_Pool_Create(sizeof(qvDynLinkNode), 16, 2);
    if (!p.bindings || !p.triggerNodes || !p.behaviourNodes) {
        qv_DynLink_DestroyPools();
        return QV_ERR_DYN_POOLS;
    }
    return QV_OK;
}

void qv_DynLink_DestroyPools()
{
    LinkPools& p = Pools();
    for (int* pool : {&p.bindings, &p.triggerNodes, &p.behaviourNodes}) {
        if (*pool) qv_Pool_Destroy(*pool);
        *pool = 0;
    }
}

int qv_DynLink_PoolLive(int which)
{
    const LinkPools& p = Pools();
    const int pools[] = {p.bindings, p.triggerNodes, p.behaviourNodes};
    if (which < 0 || which > 2 || !pools[which]) return -1;
    return qv_Pool_LiveBlocks(pools[which]);
}

qvDynLinkType* qv_DynLinkType_Create(uint32_t dataSize, const qvDynLinkCallbacks* callbacks)
{
    return MakeType(dataSize, callbacks, true);
}

qvDynLinkType* qv_DynLinkType_CreateBehaviour(uint32_t dataSize, const qvDynLinkCallbacks* callbacks)
{
    return MakeType(dataSize, callbacks, false);
}

void qv_DynLinkType_Destroy(qvDynLinkType* type)
{
    if (!type) return;
    type->~qvDynLinkType();
    qv_Mem_Free(type);
}

qvDynLink* qv_DynLink_Create(qvDynRef* ref, qvDynLinkType* trigger, qvDynLinkType* behaviour, const void* value)
{
    LinkPools& p = Pools();
    if (!p.bindings || !trigger || !behaviour) return nullptr;
    void* linkBlock = qv_Pool_Alloc(p.bindings, QV_MEM_ZERO);
    void* nodeBlock = linkBlock ? qv_Pool_Alloc(p.triggerNodes, 0) : nullptr;
    if (!nodeBlock) {
        if (linkBlock) qv_Pool_Free(p.bindings, linkBlock);
        qv_SetLastError(QV_ERR_POOL_GROW);
        return nullptr;
    }
    auto* link = new (linkBlock) qvDynLink{};
    link->ref = ref;
    link->behaviour = behaviour;
    link->trigger = trigger;
    link->autoDestroy = 1;
    link->behaviourData = TakeData(behaviour, link->behaviourSlot);
    link->triggerData = TakeData(trigger, link->triggerSlot);
    if (!link->behaviourData || !link->triggerData) {
        GiveData(behaviour, link->behaviourData == &link->behaviourSlot ? nullptr : link->behaviourData);
        GiveData(trigger, link->triggerData == &link->triggerSlot ? nullptr : link->triggerData);
        qv_Pool_Free(p.triggerNodes, nodeBlock);
        qv_Pool_Free(p.bindings, linkBlock);
        qv_SetLastError(QV_ERR_POOL_GROW);
        return nullptr;
    }
    if (behaviour->callbacks.init)
        behaviour->callbacks.init(ref, behaviour, trigger, reinterpret_cast<uintptr_t>(value), link->behaviourData);
    else if (value && behaviour->dataSize)
        std::memcpy(link->behaviourData, value, behaviour->dataSize);
    if (trigger->callbacks.init) trigger->callbacks.init(ref, behaviour, trigger, 1, link->triggerData);

    auto* node = new (nodeBlock) qvDynLinkNode{};
    node->link = link;
    link->node = node;
    node->next = trigger->nodes;
    if (trigger->nodes) trigger->nodes->prevLink = &node->next;
    trigger->nodes = node;
    node->prevLink = &trigger->nodes;
    if (qvDynLinkNode** list = qv_DynElement_LinkList(ref)) {
        node->nextOfElement = *list;
        if (*list) (*list)->prevOfElement = &node->nextOfElement;
        *list = node;
        node->prevOfElement = list;
    }
    return link;
}

namespace {

// The link whose update is running (one per nesting level, main thread only): destroying it from
// inside its own update, directly or through its element's links, waits until the update is over,
// so the walk that runs it never steps through a freed node.
struct RunningLink {
    qvDynLink* link = nullptr;
    bool doomed = false;
    RunningLink* outer = nullptr;
};
RunningLink* g_running = nullptr;

bool DeferIfRunning(qvDynLink* link)
{
    for (RunningLink* r = g_running; r; r = r->outer)
        if (r->link == link) {
            r->doomed = true;
            return true;
        }
    return false;
}

// A walk's place in the running chain, for its whole length: each update marks its link in it,
// and the mark is cleared before a finished link is destroyed.
struct RunningScope {
    RunningLink record;
    RunningScope()
    {
        record.outer = g_running;
        g_running = &record;
    }
    ~RunningScope() { g_running = record.outer; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
};

// One update within a walk's scope; the walks and qv_DynLink_Update share it. next (when given)
// is read after the update, when the walk's following link is known still to exist.
inline int UpdateLink(RunningLink& running, qvDynLink* link, qvDynLinkNode** next = nullptr, bool ofElement = false)
{
    if (link->ref) {
        const QV::DynElement* e = link->ref->element;
        const int refused = !e ? int(QV_ERR_DYN_NO_ELEMENT) : (e->flags & QV_DYN_ELEMENT_DESTROYED) ? int(QV_ERR_DYN_DESTROYED)
                                                                                                    : 0;
        if (refused) {
            if (next) *next = ofElement ? link->node->nextOfElement : link->node->next;
            return refused;
        }
    }
    running.link = link;
    running.doomed = false;
    qvDynLinkType* t = link->trigger;
    qvDynLinkType* b = link->behaviour;
    bool done = false;
    qvDynRef* ref = link->ref;
    if (!t->callbacks.update || t->callbacks.update(ref, b, t, link->triggerData))
        done = b->callbacks.update && b->callbacks.update(ref, b, t, link->behaviourData) && link->autoDestroy;
    running.link = nullptr;
    if (next) *next = ofElement ? link->node->nextOfElement : link->node->next;
    if (done || running.doomed) qv_DynLink_Destroy(link);
    return QV_OK;
}

// The trigger type's walk: the same update, for a link reached through its own node, whose next
// node is read from that node (not through the link: a record fewer to wait for).
inline void UpdateTypeLink(RunningLink& running, qvDynLinkType* t, qvDynLinkNode* node, qvDynLinkNode** next)
{
    qvDynLink* link = node->link;
    if (const qvDynRef* ref = link->ref) {
        const QV::DynElement* e = ref->element;
        if (!e || (e->flags & QV_DYN_ELEMENT_DESTROYED)) {
            *next = node->next;
            return;
        }
    }
    running.link = link;
    running.doomed = false;
    qvDynLinkType* b = link->behaviour; // t is the link's trigger: the walk is of its list
    bool done = false;
    qvDynRef* ref = link->ref;
    if (!t->callbacks.update || t->callbacks.update(ref, b, t, link->triggerData))
        done = b->callbacks.update && b->callbacks.update(ref, b, t, link->behaviourData) && link->autoDestroy;
    running.link = nullptr;
    *next = node->next; // the running link's node stays until the link is destroyed below
    if (done || running.doomed) qv_DynLink_Destroy(link);
}

} // namespace

int qv_DynLink_Update(qvDynLink* link)
{
    if (!link) return QV_ERR_INVALID_PARAM;
    RunningScope scope;
    return UpdateLink(scope.record, link);
}

void qv_DynLink_UpdateAll(qvDynRef* ref, qvDynLinkType* trigger)
{
    if (!trigger) return;
    if (!ref) {
        qv_DynLink_UpdateType(trigger);
        return;
    }
    qvDynLinkNode** list = qv_DynElement_LinkList(ref);
    RunningScope scope;
    for (qvDynLinkNode* node = list ? *list : nullptr; node;) {
        qvDynLink* link = node->link;
        if (link->trigger != trigger || !ElementLive(*link)) {
            node = node->nextOfElement;
            continue;
        }
        qvDynLinkNode* next = nullptr;
        UpdateLink(scope.record, link, &next, true);
        node = next;
    }
}

void qv_DynLink_UpdateType(qvDynLinkType* trigger)
{
    if (!trigger) return;
    RunningScope scope;
    for (qvDynLinkNode* node = trigger->nodes; node;) {
        qvDynLinkNode* next = nullptr;
        UpdateTypeLink(scope.record, trigger, node, &next);
        node = next;
    }
}

void qv_DynLink_Destroy(qvDynLink* link)
{
    if (!link || DeferIfRunning(link)) return;
    qvDynLinkType* b = link->behaviour;
    qvDynLinkType* t = link->trigger;
    if (b->callbacks.unlink) b->callbacks.unlink(link->ref, b, t, link->behaviourData);
    if (t->callbacks.unlink) t->callbacks.unlink(link->ref, b, t, link->triggerData);
    LinkPools& p = Pools();
    if (qvDynLinkNode* node = link->node) {
        if (node->prevLink) *node->prevLink = node->next;
        if (node->next) node->next->prevLink = node->prevLink;
        if (node->prevOfElement) *node->prevOfElement = node->nextOfElement;
        if (node->nextOfElement) node->nextOfElement->prevOfElement = node->prevOfElement;
        qv_Pool_Free(p.triggerNodes, node);
    }
    if (link->behaviourNode) qv_Pool_Free(p.behaviourNodes, link->behaviourNode);
    GiveData(b, link->behaviourData);
    GiveData(t, link->triggerData);
    link->~qvDynLink();
    qv_Pool_Free(p.bindings, link);
}

void qv_DynLink_DestroyAllOf(qvDynRef* ref)
{
    qvDynLinkNode** list = qv_DynElement_LinkList(ref);
    // A running link stays on the list until its update ends (it is marked to go then).
    while (list) {
        qvDynLinkNode* node = *list;
        if (!node) break;
        if (DeferIfRunning(node->link)) {
            // Off the element's list now, so the element may go before the update ends; the link
            // then goes without it.
            *node->prevOfElement = node->nextOfElement;
            if (node->nextOfElement) node->nextOfElement->prevOfElement = node->prevOfElement;
            node->prevOfElement = nullptr;
            node->nextOfElement = nullptr;
            node->link->ref = nullptr;
            continue;
        }
        qv_DynLink_Destroy(node->link);
    }
}

void qv_DynLink_FreeBlock(void* block)
{
    if (block && qv_Mem_State() != QV_MEM_STATE_SHUTDOWN) qv_Mem_Free(block);
}

qvDynLinkBinding* qv_DynLink_Binding(qvDynLinkType* first, qvDynLinkType* second, uint8_t flag)
{
    void* block = qv_Mem_Alloc(sizeof(qvDynLinkBinding), QV_MEM_ZERO | QV_MEM_NAME, "Link binding");
    if (!block) return nullptr;
    auto* binding = new (block) qvDynLinkBinding{};
    binding->first = first;
    binding->second = second;
    binding->flag = flag;
    return binding;
}
