// The data-distribution layer's state, shared by its source files and by nothing else.
#pragma once

#include "engine/net/DataDist.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

struct qvDDBlockReceive {
    uint16_t blockId = 0;
    uint32_t length = 0;
    uint32_t checksum = 0;
    bool compressed = false;
    uint32_t uncompressedLength = 0;
    uint32_t chunksOutstanding = 0;
    uint32_t bytesReceived = 0;
    std::vector<uint8_t> buffer;
};

// One pending guaranteed message. Nodes are recycled, so their buffers keep their capacity and
// steady traffic allocates nothing.
struct qvDDGuaranteedNode {
    uint8_t kind = 0;
    uint8_t transmissions = 0; // 23: given up
    uint16_t id = 0;
    qvDDMember* member = nullptr; // kinds 4 and 7
    int slot = -1;                // kind 5: the address slot
    qvDDAddress address;          // kind 5: where it goes
    qvDDAddress mask;             // kinds 3 and 8: member ids still to acknowledge
    uint32_t priority = 0;
    uint16_t classFlags = 0;
    uint16_t orderWord = 0;
    uint8_t trailing = 0;
    uint32_t last = 0;
    uint32_t interval = 0;
    uint32_t length = 0; // L
    uint32_t ringBytes = 0;
    std::vector<uint8_t> message;
    uint32_t serial = 0; // tells a recycled node from the one a walk started with
    bool linked = false;
};

// Repeat filter of a sender that is no member (only for the classes such a sender may send).
struct qvDDSenderSlot {
    bool inUse = false;
    qvDDAddress address;
    uint32_t lastHeard = 0;
    qvDDRepeatWindow seen;
};
constexpr int QV_DD_SENDER_SLOTS = 32;
constexpr uint32_t QV_DD_SLOT_TAKEOVER_MS = 30000;

struct qvDDBlockSend {
    int inFlight = 0;
    qvDDMember* member = nullptr;
    bool toSession = false;
    std::vector<uint8_t> data;
    uint32_t sent = 0;
    uint16_t blockId = 0;
};

struct qvDDLayer {
    uint8_t runLevel = 0;
    uint16_t sessionFlags = 0;
    std::vector<qvDDClassDesc> classes;
    std::list<std::string> names;
    int capacity = 0;
    qvNALProvider provider;
    bool haveProvider = false;
    uint32_t maxDatagram = QV_DD_MAX_DATAGRAM;
    uint32_t receiveLimit = QV_DD_MAX_DATAGRAM;
    // bundles
    std::vector<std::unique_ptr<qvDDBundle>> pool;
    std::vector<qvDDBundle*> freeBundles;
    qvDDBundle* broadcast = nullptr;
    qvDDBundle* address = nullptr;
    qvDDBundle* host = nullptr;
    qvDDBundle* loopback = nullptr;
    qvDDBundle* session = nullptr;
    qvDDBundle* multi = nullptr;
    // members and players
    std::list<std::unique_ptr<qvDDMember>> members; // newest first
    qvDDMember* hostMember = nullptr;
    std::list<std::unique_ptr<qvDDPlayerRecord>> players;
    uint32_t playerMask = 0;
    uint16_t generation = 0;
    qvDDPlayerFactory factory = nullptr;
    std::unique_ptr<qvDDSessionDesc> session_;
    uint32_t migrationFlags = 0; // what host migration starts from
    uint32_t lastService = 0;
    bool serviced = false;
    // counters
    qvDDState stats;
    qvDDDropCounts drops;
    // guaranteed
    std::list<qvDDGuaranteedNode> nodes;      // oldest first
    std::list<qvDDGuaranteedNode> spareNodes; // recycled by splicing: no allocation in steady use
    uint32_t nodeSerial = 0;
    uint32_t connectionSerial = 0; // moves when a connection stops: buffers in hand are gone
    uint32_t memberSerial = 0;     // moves when a member record is freed
    // Where the last member walk's answer sat (DDGetNextMember), good while memberSerial has not
    // moved: a walk then costs a step a member instead of a search from the front.
    std::list<std::unique_ptr<qvDDMember>>::iterator walkAt;
    uint32_t walkSerial = 0;
    bool walkKnown = false;
    uint16_t sessionSendSequence = 0;
    std::vector<uint8_t> scratch;  // where a message placed nowhere is written by its caller
    std::vector<qvDDBundle*> held; // bundles kept back by the provider or the loss draw
    uint32_t ringUsed = 0;
    uint32_t ringHighWater = 0;
    uint16_t counter = QV_DD_GUARANTEE_START;
    qvDDSenderSlot slots[QV_DD_SENDER_SLOTS];
    // blocks
    qvDDBlockSend blockSend;
    qvDDBlockHandler blockHandler = nullptr;
    uint32_t blockLimit = QV_DD_BLOCK_LIMIT;
};

qvDDLayer& DDLayer();

// Bundles
qvDDBundle* DDTakeBundle();
void DDReleaseBundle(qvDDBundle* bundle);
void DDResetBundle(qvDDBundle& bundle);
int DDSendBundle(qvDDBundle*& slot);
void DDReleaseAllBundles();
// Reserves size bytes in the bundle of a slot for the destination, sending what is pending
// first when it is for another destination or full. Null when it cannot be placed.
uint8_t* DDReserve(qvDDBundle*& slot, const qvDDAddress& destination, uint32_t size, uint32_t priority, bool newBundle, bool ridesAlong = false);

// Guaranteed
int DDPlaceGuaranteed(qvDDSendRequest& request, const qvDDClassDesc& desc, uint32_t length);
void DDResendGuaranteed();
void DDClearGuaranteed();
void DDForgetMemberGuarantees(qvDDMember& member);
int DDOnGuaranteeReply(const qvDDMessageInfo& info);
void DDSendGuaranteeReply(const qvNALReceiveRecord& record, uint16_t header, uint16_t id, bool now);
// Places the member's owed acknowledgements in its bundle (DDFlush: when a datagram goes to it
// anyway, or the oldest has waited long enough).
void DDPlaceOwedAcks(qvDDMember& member);
// False for an id so far ahead of the sender's window that taking it would forget the window.
bool DDGuaranteeIdPlausible(const qvNALReceiveRecord& record, uint16_t id);
// True for an id the sender's window holds (nothing is recorded).
bool DDGuaranteeIdSeen(const qvNALReceiveRecord& record, uint16_t id);
// False for an ordered message's place that is behind the member's stream, or further ahead than
// a sender's ring can hold messages (a started stream only).
constexpr uint16_t QV_DD_ORDER_AHEAD_LIMIT = 2048;
bool DDOrderPlausible(const qvDDMember* member, uint16_t orderWord);
bool DDIsDuplicate(const qvNALReceiveRecord& record, const qvDDClassDesc* desc, uint16_t id);
void DDDeliverOrdered(const qvDDClassDesc& desc, const qvDDMessageInfo& info, uint16_t orderWord);
// True when an ordered message from the member would have to be held and its holds are full:
// the message is then neither acknowledged nor recorded, so the sender repeats it later.
bool DDOrderedHoldFull(const qvDDMember* member, uint16_t orderWord, uint32_t length);
void DDDetachSenderSlots(qvDDMember& member);

// Blocks
int DDOnDataBlock(const qvDDMessageInfo& info);
int DDOnDataBlockDelivered(const qvDDMessageInfo& info);
int DDOnDataBlockFailed(const qvDDMessageInfo& info);
void DDBlocksMemberGone(qvDDMember& member);
void DDBlocksReset();

// Members and events
void DDUpdateLinkTimers();
int DDHandleLayerEvent(const qvDDClassDesc& desc, const qvDDMessageInfo& info);
void DDRemoveAllMembersAndPlayers();
void DDRequestDrop(qvDDMember& member);
void DDRemoveMemberRecord(qvDDMember& member, bool free);
void DDFinishDrops();
// Host migration back to no migration, nothing reported (a session starts or ends).
void DDMigrationForget();
bool DDMemberExists(const qvDDMember* member);

// Options and statistics
uint8_t DDSendLoss();
uint8_t DDReceiveLoss();
int DDDisplayMode();
void DDCountSent(const qvDDBundle& bundle);
void DDCountReceived(const qvNALReceiveRecord& record);
void DDMaybeDump(const qvDDBundle& bundle);
bool DDDebugAidsOn();
void DDResetOptionsForInit();
int DDOnDebugBreak(const qvDDMessageInfo& info);
int DDOnGuaranteeTest(const qvDDMessageInfo& info);
int DDOnGuaranteeTestDelivered(const qvDDMessageInfo& info);
int DDOnGuaranteeTestFailed(const qvDDMessageInfo& info);
int DDOnObservers(const qvDDMessageInfo& info);
void DDDebugLine(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Message layout
void DDWriteMessageHead(uint8_t* message, uint16_t word, uint32_t length, bool fixed);
// The size of the message at m in the datagram (trailers included) and its L, or -1 when it
// cannot be sized within available bytes.
int DDMessageSize(const uint8_t* m, size_t available, uint32_t& length, const qvDDClassDesc*& desc);
// Hands one message to its class (handler, statistics).
void DDDeliver(const qvDDClassDesc& desc, const qvDDMessageInfo& info);
