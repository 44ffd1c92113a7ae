// Receiving: each frame's DDService drains the provider, checks every datagram whole before any
// of it is used, and hands each message to its class. A datagram that cannot be walked exactly
// (a size that runs past its end, a length that cannot be read, one byte short) is dropped whole.
#include "engine/net/DataDistInternal.h"

#include "engine/system/ErrorCodes.h"

namespace {

constexpr int kDatagramsPerService = 4096; // a flood cannot hold the frame forever

bool IsLayerEvent(uint16_t id)
{
    return id <= QV_CLASS_MEMBER_INFO || (id >= QV_CLASS_GAME_PERIOD_STARTED && id <= QV_CLASS_PLAYER_LEAVING);
}

uint32_t TrailerBytes(uint16_t word)
{
    uint32_t n = 0;
    if (word & QV_MSG_GUARANTEED) n += 2;
    if (word & QV_MSG_ORDERED) n += 2;
    const uint16_t mode = word & QV_MSG_MODE_MASK;
    if (mode == 0x1000 || mode == 0x4000 || mode == 0x7000) n += 1;
    return n;
}

bool WalkExactly(const uint8_t* p, size_t length)
{
    size_t at = QV_DATAGRAM_HEADER;
    while (at < length) {
        uint32_t l = 0;
        const qvDDClassDesc* desc = nullptr;
        const int size = DDMessageSize(p + at, length - at, l, desc);
        if (size <= 0) return false;
        at += size_t(size);
    }
    return at == length;
}

void ProcessMessage(const qvNALReceiveRecord& record, const uint8_t* m, uint32_t length, const qvDDClassDesc* desc)
{
    qvDDLayer& l = DDLayer();
    const bool loop = record.address.kind == QV_ADDR_LOOPBACK;
    const uint16_t word = qv_GetU16(m);
    ++l.stats.messagesReceived;
    // A reply is never guaranteed, and its 0x200 bit marks the mask of a run of ids that follows
    // it, not an order word.
    const bool reply = desc && desc->id == QV_CLASS_GUARANTEE_REPLY;
    if (reply && (word & QV_MSG_GUARANTEED)) {
        ++l.drops.badReplies;
        return;
    }
    // Every check comes before the message counts: a guaranteed message is acknowledged and its
    // id recorded only once it is one this machine would take, so a message it refuses (of no
    // class, before the session, an event from the network, from a stranger, an id no honest
    // sender could have reached) never makes the true message with that id a repeat.
    if (!desc) {
        ++l.stats.unknownClass;
        return;
    }
    if (l.runLevel != 3 && !(desc->flags & DDCLASS_UNJOINED)) {
        ++l.drops.notJoined;
        return;
    }
    // The layer's events speak of this machine's own records: they come from its loopback queue.
    if (!loop && IsLayerEvent(desc->id)) {
        ++l.drops.foreignEvents;
        return;
    }
    if ((word & QV_MSG_GUARANTEED) && !loop) {
        const uint16_t id = qv_GetU16(m + length);
        // A sender that is no member may only send the classes meant for machines outside a
        // session; anything else from it is neither acknowledged nor filtered.
        if (!record.sender && !(desc->flags & DDCLASS_UNJOINED)) {
            ++l.drops.nonMemberGuaranteed;
            return;
        }
        // An id no honest sender could have reached, or an ordered message new by its id whose
        // place in its stream is behind what was delivered or further ahead than a sender can
        // have in flight: taken, it would make the true message of that id a repeat (and the
        // true one's place would never be filled).
        const bool ordered = (word & QV_MSG_ORDERED) != 0;
        if (!DDGuaranteeIdPlausible(record, id) ||
            (ordered && !DDOrderPlausible(record.sender, qv_GetU16(m + length + 2)) && !DDGuaranteeIdSeen(record, id))) {
            ++l.drops.outsideWindow;
            return;
        }
        // A gap in an ordered stream fills the holds while the missing message is repeated;
        // what does not fit waits at the sender, unacknowledged, rather than costing the
        // sender its place in the session.
        if (ordered && DDOrderedHoldFull(record.sender, qv_GetU16(m + length + 2), length)) {
            ++l.drops.holdOverflow;
            return;
        }
        // Only an ordered stream's acknowledgement waits for a datagram going back: the
        // unordered classes (the session's hand-shakes, data-block chunks) are paced by their
        // acknowledgements and the delivered callbacks these drive, so theirs leave this frame.
        DDSendGuaranteeReply(record, word, id, !(word & QV_MSG_ORDERED));
        if (DDIsDuplicate(record, desc, id)) {
            ++l.drops.repeats;
            return;
        }
    }
    qvDDMessageInfo info;
    info.sender = record.sender;
    info.length = length;
    info.message = m;
    info.address = record.address;
    info.senderClock = record.senderClock;
    info.receiveTime = record.receiveTime;
    info.receiveMs = record.receiveMs;
    if ((word & QV_MSG_ORDERED) && !reply) {
        const uint16_t order = qv_GetU16(m + length + ((word & QV_MSG_GUARANTEED) ? 2 : 0));
        DDDeliverOrdered(*desc, info, order);
    } else {
        DDDeliver(*desc, info);
    }
    if (loop) {
        // The class may have been re-read; the delivered callback follows the handler.
        const qvDDClassDesc* again = DDGetClass(desc->id);
        if (again && again->delivered) again->delivered(info);
    }
}

void ProcessDatagram(const qvNALReceiveRecord& record)
{
    qvDDLayer& l = DDLayer();
    if (const uint8_t loss = DDReceiveLoss(); loss && DDLossDraw() < loss) {
        ++l.drops.simulatedLoss;
        return;
    }
    if (record.length < QV_DATAGRAM_HEADER) {
        ++l.drops.shortDatagram;
        return;
    }
    if (record.length > l.receiveLimit) {
        ++l.drops.longDatagram;
        return;
    }
    if (!qv_NAL_HeaderValid(record.datagram, record.length)) {
        ++l.drops.badMarker;
        return;
    }
    if (!WalkExactly(record.datagram, record.length)) {
        ++l.drops.badSizes;
        return;
    }
    ++l.stats.datagramsReceived;
    if (qvDDMember* m = record.sender) {
        if (m->dropping) return;
        m->flags &= ~QV_MEMBER_STALLED;
        m->silence = 0;
    }
    const uint32_t connection = l.connectionSerial;
    const uint32_t members = l.memberSerial;
    size_t at = QV_DATAGRAM_HEADER;
    while (at < record.length) {
        uint32_t length = 0;
        const qvDDClassDesc* desc = nullptr;
        const int size = DDMessageSize(record.datagram + at, record.length - at, length, desc);
        if (size <= 0) break; // walked once already; cannot happen
        ProcessMessage(record, record.datagram + at, length, desc);
        at += size_t(size);
        // A handler may have stopped the connection (the datagram's buffer is gone with it) or
        // freed the sender's record.
        if (l.connectionSerial != connection) return;
        if (l.memberSerial != members && record.sender && !DDMemberExists(record.sender)) return;
        if (record.sender && record.sender->dropping) break;
    }
}

} // namespace

int DDMessageSize(const uint8_t* m, size_t available, uint32_t& length, const qvDDClassDesc*& desc)
{
    length = 0;
    desc = nullptr;
    if (available < 2) return -1;
    const uint16_t word = qv_GetU16(m);
    desc = DDGetMessageClass(m);
    if (desc && (desc->flags & DDCLASS_FIXED_LENGTH)) {
        length = desc->length;
    } else if (word & QV_MSG_LONG) {
        if (available < 4) return -1;
        length = qv_GetU16(m + 2);
        if (length < 4) return -1;
    } else {
        if (available < 3) return -1;
        length = m[2];
        if (length < 3) return -1;
    }
    const size_t size = size_t(length) + TrailerBytes(word);
    if (size > available) return -1;
    return int(size);
}

int DDGetMessageLength(const uint8_t* message, size_t available)
{
    uint32_t length = 0;
    const qvDDClassDesc* desc = nullptr;
    if (!message || DDMessageSize(message, available, length, desc) < 0 || !desc) return -1;
    return int(length);
}

void DDDeliver(const qvDDClassDesc& desc, const qvDDMessageInfo& info)
{
    qvDDLayer& l = DDLayer();
    const uint16_t id = desc.id;
    const qvDDHandler handler = desc.handler;
    if (handler)
        handler(info);
    else
        ++l.stats.unhandled;
    // A handler may register classes, which moves the registry: look the class up again.
    if (qvDDClassDesc* c = id < l.classes.size() ? &l.classes[id] : nullptr) {
        ++c->received;
        c->bytesReceived += info.length;
    }
}

int DDService()
{
    qvDDLayer& l = DDLayer();
    if (l.runLevel < 2) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
    if (!l.haveProvider || !l.provider.Receive) return qv_Fail(QV_NAL_ERR_GENERIC);
    DDUpdateLinkTimers();
    for (int n = 0; n < kDatagramsPerService; ++n) {
        qvNALReceiveRecord record;
        const int code = l.provider.Receive(record);
        if (code) return code;
        if (!record.datagram) break;
        DDCountReceived(record);
        const uint32_t connection = l.connectionSerial;
        ProcessDatagram(record);
        if (l.connectionSerial != connection) return 0;
        if (record.owner) {
            record.owner->state &= ~QV_BUNDLE_HELD;
            DDReleaseBundle(record.owner);
        }
        DDFinishDrops();
        if (l.runLevel < 2) return 0; // a handler stopped the connection
    }
    if (l.haveProvider && l.provider.OnReceiveIdle) l.provider.OnReceiveIdle();
    DDUpdateBandwidth();
    DDFinishDrops();
    return 0;
}
