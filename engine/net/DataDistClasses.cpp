// The class registry, the layer's own classes, and the layer's start-up and shut-down.
#include "engine/net/DataDistInternal.h"
#include "engine/net/NetConsole.h"

#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"

namespace {

// The one instance behind DDLayer(). DDInitialise assigns a fresh value to it, so settings that
// must outlast a restart have to be carried over there.
qvDDLayer s_layer;

struct EventEntry {
    uint16_t symbolic;
    uint16_t id;
};
// Maps symbolic event ids to class ids, which are positions in kLayerClasses: 0x8003 gives 4,
// "qvNmDdSessionclosed". Moving a row of that table means changing the ids here.
constexpr EventEntry kEvents[] = {
    {0x8003, 4},
    {0x8005, 0},
    {0x8006, 2},
    {0x8007, 5},
    {0x8008, 6},
    {0x8009, 7},
    {0x800A, 11},
    {0x800B, 12},
    {0x800C, 13},
    {0x800D, 14},
    {0x800E, 3},
    {0x800F, 15},
    {0x8010, 16},
    {0x8011, 17},
    {0x8012, 1},
};

struct LayerClass {
    const char* name;
    uint16_t flags;
    uint16_t length;
    uint32_t priority;
    qvDDHandler handler;
    qvDDHandler delivered;
    qvDDHandler failed;
};

// The event classes' own work runs in their delivered callbacks, after the game's handler has
// seen the record.
int EventDelivered(const qvDDMessageInfo& info)
{
    // One callback serves several event classes, so the class is recovered from the message
    // itself.
    const qvDDClassDesc* desc = DDGetMessageClass(info.message);
    return desc ? DDHandleLayerEvent(*desc, info) : QV_DD_ERR_CLASS;
}

// Row order is part of the contract: registration hands out ids in sequence from 0, so a row's
// index becomes its class id. The data block row has length 0 because its sender gives a length
// with each message.
const LayerClass kLayerClasses[] = {
    {"qvNmDdPlayercreated", 0x001, 8, 0, nullptr, EventDelivered, nullptr},
    {"qvNmDdPlayercreatefailed", 0x001, 24, 0, nullptr, nullptr, nullptr},
    {"qvNmDdPlayerdestroyed", 0x021, 8, 0, nullptr, EventDelivered, nullptr},
    {"qvNmDdPlayertransfered", 0x021, 8, 0, nullptr, EventDelivered, nullptr},
    {"qvNmDdSessionclosed", 0x021, 4, 0, nullptr, EventDelivered, nullptr},
    {"qvNmDdMemberjoined", 0x001, 8, 0, nullptr, nullptr, nullptr},
    {"qvNmDdMemberleft", 0x021, 8, 0, nullptr, EventDelivered, nullptr},
    {"qvNmDdMemberinfo", 0x001, 16, 0, nullptr, nullptr, nullptr},
    {"qvNmDdGuaranteereply", 0x028, 4, 0, DDOnGuaranteeReply, nullptr, nullptr},
    {"qvNmDdObservers", 0x009, 6, 0, DDOnObservers, nullptr, nullptr},
    {"qvNmDdDebugBreak", 0x028, 4, 255, DDOnDebugBreak, nullptr, nullptr},
    {"qvNmDdGamePeriodStarted", 0x008, 8, 0, nullptr, nullptr, nullptr},
    {"qvNmDdGamePeriodEnded", 0x020, 4, 0, nullptr, nullptr, nullptr},
    {"qvNmDdArbitrationStarted", 0x008, 4, 0, nullptr, nullptr, nullptr},
    {"qvNmDdArbitrationEnded", 0x008, 4, 0, nullptr, nullptr, nullptr},
    {"qvNmDdMigrationStarted", 0x008, 4, 0, nullptr, nullptr, nullptr},
    {"qvNmDdMigrationEnded", 0x008, 4, 0, nullptr, nullptr, nullptr},
    {"qvNmDdPlayerLeaving", 0x008, 8, 0, nullptr, EventDelivered, nullptr},
    {"qvNmDdDataBlock", 0x001, 0, 0, DDOnDataBlock, DDOnDataBlockDelivered, DDOnDataBlockFailed},
    {"Guarantee Test", 0x003, 8, 0, DDOnGuaranteeTest, DDOnGuaranteeTestDelivered, DDOnGuaranteeTestFailed},
};
static_assert(sizeof kLayerClasses / sizeof kLayerClasses[0] == QV_CLASS_LAYER_COUNT);

int RegisterLayerClass(const LayerClass& c)
{
    qvDDClassDesc desc;
    desc.name = c.name;
    desc.flags = c.flags;
    desc.length = c.length;
    desc.priority = c.priority;
    desc.handler = c.handler;
    desc.delivered = c.delivered;
    desc.failed = c.failed;
    return DDRegisterMessageClass(desc);
}

} // namespace

qvDDLayer& DDLayer() { return s_layer; }
uint32_t DDNow() { return uint32_t(qv_Time_RealMillisecondsRaw()); }

// Stores a copy with zeroed counters and its own name string, and writes the new id back into the
// caller's descriptor. Growing the registry can move its entries, so class pointers obtained
// earlier must not be kept across a registration.
int DDRegisterMessageClass(qvDDClassDesc& desc)
{
    qvDDLayer& l = s_layer;
    // A message starts with a 16-bit word that names its class, so a fixed length below 2 could
    // not hold it.
    if ((desc.flags & DDCLASS_FIXED_LENGTH) && desc.length < 2) return qv_Fail(QV_DD_ERR_CLASS);
    // The id travels in 9 bits.
    if (l.classes.size() >= 512) return qv_Fail(QV_DD_ERR_CLASS);
    // Capacity grows in steps of 64: the 65th class raises it from 64 to 128.
    if (int(l.classes.size()) >= l.capacity) {
        l.capacity += 64;
        l.classes.reserve(size_t(l.capacity));
    }
    desc.id = uint16_t(l.classes.size());
    desc.lastSendTime = 0;
    qvDDClassDesc copy = desc;
    copy.sent = copy.received = copy.bytesSent = copy.bytesReceived = copy.unsolicited = 0;
    if (desc.name && *desc.name) {
        l.names.emplace_back(desc.name);
        // The registry points into the stored string, so names must keep its strings in place as
        // it grows and must live as long as the classes.
        copy.name = l.names.back().c_str();
    } else {
        copy.name = nullptr;
    }
    l.classes.push_back(copy);
    return 0;
}

uint16_t DDResolveEventClass(uint16_t symbolicId)
{
    for (const EventEntry& e : kEvents)
        if (e.symbolic == symbolicId) return e.id;
    // Lies beyond the 512 possible ids, so lookups by this value find no class.
    return 0xFFFF;
}

// Replaces only the handler; the layer's delivered callback stays in place. An unknown event is
// ignored, as is a call made before the classes are registered.
void DDSetEventHandler(uint16_t symbolicId, qvDDHandler handler)
{
    const uint16_t id = DDResolveEventClass(symbolicId);
    if (id < s_layer.classes.size()) s_layer.classes[id].handler = handler;
}

int DDGetClassCount() { return int(s_layer.classes.size()); }
int DDGetRegistryCapacity() { return s_layer.capacity; }

void DDResetClassStatistics()
{
    for (qvDDClassDesc& c : s_layer.classes) c.sent = c.received = c.bytesSent = c.bytesReceived = c.unsolicited = 0;
}

const qvDDClassDesc* DDGetClass(int id)
{
    return id >= 0 && size_t(id) < s_layer.classes.size() ? &s_layer.classes[size_t(id)] : nullptr;
}

const char* DDGetClassName(int id)
{
    const qvDDClassDesc* c = DDGetClass(id);
    return c && c->name ? c->name : "(unnamed)";
}

// Reads the first two bytes, which must be present. A symbolic word goes through the event table,
// so 0x8007 yields class 5; otherwise the masked bits are the id. Null or an unregistered id gives
// null.
const qvDDClassDesc* DDGetMessageClass(const uint8_t* message)
{
    if (!message) return nullptr;
    const uint16_t word = qv_GetU16(message);
    const uint16_t id = (word & QV_MSG_SYMBOLIC) ? DDResolveEventClass(uint16_t(word & ~QV_MSG_LONG)) : uint16_t(word & QV_MSG_CLASS_MASK);
    return DDGetClass(id);
}

int DDGetClassDesc(qvDDClassDesc& destination, const uint8_t* message)
{
    const qvDDClassDesc* c = DDGetMessageClass(message);
    if (!c) return qv_Fail(QV_DD_ERR_CLASS);
    // The copy still shares the registry's name pointer, which DDShutdown invalidates.
    destination = *c;
    return 0;
}

qvDDMember::~qvDDMember() = default;

// Does nothing when already started. Otherwise it resets the layer and keeps only the block
// handler, player factory and generation; the data block limit returns to its default, so it has
// to be set again after a restart.
int DDInitialise()
{
    qvDDLayer& l = s_layer;
    if (l.runLevel > 0) return 0;
    const qvDDBlockHandler handler = l.blockHandler;
    const qvDDPlayerFactory factory = l.factory;
    const uint16_t generation = l.generation;
    l.members.clear();
    l.players.clear();
    l = qvDDLayer{};
    l.blockHandler = handler;
    l.factory = factory;
    l.generation = generation;
    DDResetOptionsForInit();
    // The last table row is registered separately at the end, after the run level is raised. The
    // literal 19 appears in both places and must follow the table's size.
    for (int i = 0; i < 19; ++i) {
        const int code = RegisterLayerClass(kLayerClasses[i]);
        if (code) return code;
    }
    l.runLevel = 1;
    // The console's network commands come with the layer (a second start registers none).
    qv_Net_RegisterConsoleCommands();
    return RegisterLayerClass(kLayerClasses[19]);
}

// Order matters: the connection stops first, then the providers. Pending guaranteed messages are
// dropped without callbacks before the members they point to are removed, and the classes go
// before the strings their names point into.
int DDShutdown()
{
    qvDDLayer& l = s_layer;
    if (l.runLevel >= 2) DDStopConnection();
    for (qvNALProvider* p = qv_NAL_FirstProvider(); p; p = p->next)
        if (p->Shutdown) p->Shutdown();
    DDClearGuaranteed();
    DDRemoveAllMembersAndPlayers();
    DDReleaseAllBundles();
    l.classes.clear();
    l.names.clear();
    l.capacity = 0;
    l.runLevel = 0;
    l.sessionFlags = 0;
    return 0;
}
