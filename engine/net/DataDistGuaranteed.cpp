// Guaranteed delivery: pending messages wait in a 40 960-byte budget (each node counted as
// (L + 39) & ~3 bytes, its head and message, whatever the host's record sizes) until every
// destination acknowledges them, resent on a growing timer and given up after 22 transmissions.
// Receivers acknowledge, drop repeats by the last 64 ids of each member, and deliver ordered
// classes in the sender's order per stream. Acknowledgements count only from the destination
// they are for.
#include "engine/net/DataDistInternal.h"

#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/FatalError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool Newer14(uint16_t a, uint16_t b)
{
    const uint16_t d = uint16_t((a - b) & 0x3FFF);
    return d >= 1 && d <= 0x1FFF;
}

std::list<qvDDGuaranteedNode>::iterator Find(qvDDGuaranteedNode* node)
{
    qvDDLayer& l = DDLayer();
    for (auto it = l.nodes.begin(); it != l.nodes.end(); ++it)
        if (&*it == node) return it;
    return l.nodes.end();
}

void Remove(qvDDGuaranteedNode* node)
{
    qvDDLayer& l = DDLayer();
    auto it = Find(node);
    if (it == l.nodes.end()) return;
    l.ringUsed -= it->ringBytes;
    it->linked = false;
    l.spareNodes.splice(l.spareNodes.end(), l.nodes, it);
}

int Notify(qvDDGuaranteedNode& node, bool failed)
{
    const qvDDClassDesc* desc = DDGetMessageClass(node.message.data());
    if (!desc) return QV_DD_ERR_CLASS;
    qvDDMessageInfo info;
    info.destinationKind = node.kind;
    info.length = node.length;
    info.message = node.message.data();
    switch (node.kind) {
    case QV_DEST_HOST:
    case QV_DEST_MEMBER:
        info.destination = node.member;
        if (node.member) info.address = node.member->address;
        break;
    case QV_DEST_ADDRESS: info.address = node.address; break;
    case QV_DEST_SESSION:
    case QV_DEST_MEMBERS:
    case QV_DEST_LOOPBACK: break;
    default: QV_FATAL("DataDist", "Unsupported style"); return QV_DD_ERR_GENERIC;
    }
    const qvDDHandler callback = failed ? desc->failed : desc->delivered;
    return callback ? callback(info) : 0;
}

// Notifies and removes; the node is unlinked first, so a callback that queues new messages or
// walks the ring never meets it.
void Complete(qvDDGuaranteedNode* node, bool failed)
{
    qvDDLayer& l = DDLayer();
    auto it = Find(node);
    if (it == l.nodes.end()) return;
    l.ringUsed -= it->ringBytes;
    it->linked = false;
    l.spareNodes.splice(l.spareNodes.end(), l.nodes, it);
    Notify(*node, failed);
}

bool MaskEmpty(const qvDDAddress& mask)
{
    for (uint8_t b : mask.data)
        if (b) return false;
    return true;
}

// Copies the node's message into a bundle with the guaranteed bit, the mode and the trailers.
bool AppendNode(qvDDBundle*& slot, const qvDDAddress& destination, const qvDDGuaranteedNode& node, uint16_t mode)
{
    const bool ordered = (qv_GetU16(node.message.data()) & QV_MSG_ORDERED) != 0;
    const uint32_t size = node.length + 2 + (ordered ? 2 : 0);
    uint8_t* p = DDReserve(slot, destination, size, node.priority, false);
    if (!p) return false;
    if (node.classFlags & DDCLASS_CLOCKED) slot->clocked = true;
    std::memcpy(p, node.message.data(), node.length);
    qv_PutU16(p, uint16_t(qv_GetU16(p) | QV_MSG_GUARANTEED | mode));
    qv_PutU16(p + node.length, node.id);
    if (ordered) qv_PutU16(p + node.length + 2, node.orderWord);
    return true;
}

void Transmit(qvDDGuaranteedNode& node)
{
    qvDDLayer& l = DDLayer();
    ++node.transmissions;
    const bool relay = node.classFlags & DDCLASS_RELAYABLE;
    switch (node.kind) {
    case QV_DEST_SESSION: {
        qvDDAddress mask = node.mask;
        mask.kind = QV_ADDR_MEMBERS;
        AppendNode(l.multi, mask, node, relay ? QV_MSG_MODE_SESSION : 0);
        break;
    }
    case QV_DEST_HOST:
    case QV_DEST_MEMBER:
        if (!node.member) {
            Remove(&node);
            return;
        }
        if (node.member->flags & QV_MEMBER_UNREACHABLE) {
            node.transmissions = 23;
            return;
        }
        AppendNode(node.member->bundle, node.member->address, node, relay ? QV_MSG_MODE_SELF : 0);
        break;
    case QV_DEST_ADDRESS: {
        qvDDBundle* lone = nullptr;
        if (AppendNode(lone, node.address, node, 0)) {
            if (const int code = DDSendBundle(lone)) qv_SetLastError(code);
        }
        break;
    }
    case QV_DEST_LOOPBACK: {
        qvDDAddress loop;
        loop.kind = QV_ADDR_LOOPBACK;
        if (uint8_t* p = DDReserve(l.loopback, loop, node.length, node.priority, false)) std::memcpy(p, node.message.data(), node.length);
        Remove(&node);
        break;
    }
    case QV_DEST_MEMBERS:
        for (auto& m : l.members)
            if (node.mask.MaskHas(m->id) && !(m->flags & QV_MEMBER_REMOVED))
                AppendNode(m->bundle, m->address, node, relay ? QV_MSG_MODE_SELF : 0);
        break;
    default: QV_FATAL("DataDist", "Unsupported style"); break;
    }
}

qvDDSenderSlot* FindSlot(const qvDDAddress& address)
{
    for (qvDDSenderSlot& s : DDLayer().slots)
        if (s.inUse && qv_NAL_SameAddress(s.address, address)) return &s;
    return nullptr;
}

qvDDSenderSlot* TakeSlot(const qvDDAddress& address, uint32_t now)
{
    qvDDLayer& l = DDLayer();
    qvDDSenderSlot* pick = nullptr;
    for (qvDDSenderSlot& s : l.slots)
        if (!s.inUse) {
            pick = &s;
            break;
        }
    if (!pick) {
        for (qvDDSenderSlot& s : l.slots)
            if (uint32_t(now - s.lastHeard) >= QV_DD_SLOT_TAKEOVER_MS && (!pick || int32_t(s.lastHeard - pick->lastHeard) < 0)) pick = &s;
    }
    if (!pick) return nullptr;
    *pick = qvDDSenderSlot{};
    pick->inUse = true;
    pick->address = address;
    pick->lastHeard = now;
    char text[256];
    DDAddressToText(text, sizeof text, address);
    qv_Console_Printf("New address:%s\n", text);
    return pick;
}

} // namespace

bool qvDDRepeatWindow::Check(uint16_t id)
{
    constexpr int words = QV_DD_REPEAT_WINDOW / 64;
    if (!any) {
        any = true;
        top = id;
        std::memset(bits, 0, sizeof bits);
        bits[0] = 1;
        return false;
    }
    const int ahead = int16_t(uint16_t(id - top));
    if (ahead > 0) {
        // Slide the window so that bit 0 is the new id.
        if (ahead >= QV_DD_REPEAT_WINDOW) {
            std::memset(bits, 0, sizeof bits);
        } else {
            const int whole = ahead / 64, part = ahead % 64;
            for (int i = words - 1; i >= 0; --i) {
                uint64_t v = i - whole >= 0 ? bits[i - whole] << part : 0;
                if (part && i - whole - 1 >= 0) v |= bits[i - whole - 1] >> (64 - part);
                bits[i] = v;
            }
        }
        top = id;
        bits[0] |= 1;
        return false;
    }
    const int back = -ahead;
    if (back >= QV_DD_REPEAT_WINDOW) return true; // too old to be anything but a repeat
    uint64_t& word = bits[back / 64];
    const uint64_t bit = uint64_t(1) << (back % 64);
    if (word & bit) return true;
    word |= bit;
    return false;
}

int DDPlaceGuaranteed(qvDDSendRequest& request, const qvDDClassDesc& desc, uint32_t length)
{
    qvDDLayer& l = DDLayer();
    if (l.runLevel < 1) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
    const uint32_t bytes = DDGuaranteedNodeBytes(length);
    const uint8_t destination = request.destination;
    qvDDMember* member = nullptr;
    qvDDAddress mask;
    mask.kind = QV_ADDR_MEMBERS;
    mask.length = 16;
    switch (destination) {
    case QV_DEST_PLAYER: {
        qvDDPlayerRecord* player = nullptr;
        if (DDFindPlayer(&player, request.playerId) != 0 || !player->member) return qv_Fail(QV_ERR_INVALID_HANDLE);
        member = player->member;
        break;
    }
    case QV_DEST_BROADCAST: QV_FATAL("DataDist", "Can't guarantee a broadcast"); return qv_Fail(QV_DD_ERR_GENERIC);
    case QV_DEST_SESSION:
        for (auto& m : l.members)
            if (!(m->flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED))) mask.MaskSet(m->id);
        break;
    case QV_DEST_HOST:
        member = l.hostMember;
        if (!member) return qv_Fail(QV_DD_ERR_MEMBER);
        break;
    case QV_DEST_ADDRESS:
    case QV_DEST_LOOPBACK: break;
    case QV_DEST_MEMBER:
        member = request.member;
        if (!member || (member->flags & QV_MEMBER_REMOVED)) return qv_Fail(QV_DD_ERR_MEMBER);
        break;
    case QV_DEST_MEMBERS:
        for (int i = 0; i < request.memberCount && i < 32; ++i)
            if (request.members[i]) mask.MaskSet(request.members[i]->id);
        break;
    default: QV_FATAL("DataDist", "Unsupported style %d", int(destination)); return qv_Fail(QV_DD_ERR_GENERIC);
    }
    const uint16_t id = desc.id;
    if ((destination == QV_DEST_SESSION || destination == QV_DEST_MEMBERS) && MaskEmpty(mask)) {
        // Nobody to reach: the caller still writes its data, into scratch space.
        l.scratch.assign(length, 0);
        request.message = l.scratch.data();
        DDWriteMessageHead(request.message, id, length, desc.flags & DDCLASS_FIXED_LENGTH);
        return 0;
    }
    // A full ring gives up its oldest messages.
    while (l.ringUsed + bytes > QV_DD_RING_BYTES && !l.nodes.empty()) Complete(&l.nodes.front(), true);
    if (l.spareNodes.empty()) l.spareNodes.emplace_back();
    l.nodes.splice(l.nodes.end(), l.spareNodes, l.spareNodes.begin());
    qvDDGuaranteedNode& node = l.nodes.back();
    const bool alone = l.nodes.size() == 1;
    node.kind = destination == QV_DEST_PLAYER ? uint8_t(QV_DEST_MEMBER) : destination;
    node.transmissions = 0;
    node.id = l.counter++;
    node.member = member;
    node.address = request.address;
    node.mask = mask;
    node.priority = (request.requestFlags & QV_SEND_PRIORITY) ? request.priority : desc.priority;
    node.classFlags = uint16_t((request.requestFlags & QV_SEND_FLAGS) ? request.classFlags : desc.flags);
    node.orderWord = 0;
    node.trailing = 0;
    node.last = 0;
    node.interval = 0;
    node.length = length;
    node.ringBytes = bytes;
    node.serial = ++l.nodeSerial;
    node.linked = true;
    node.message.assign(length, 0);
    l.ringUsed += bytes;
    l.ringHighWater = std::max(l.ringHighWater, l.ringUsed);
    uint16_t word = id;
    if (node.classFlags & DDCLASS_ORDERED) {
        word |= QV_MSG_ORDERED;
        if (node.kind == QV_DEST_SESSION) {
            node.orderWord = l.sessionSendSequence;
            l.sessionSendSequence = uint16_t((l.sessionSendSequence + 1) & 0x3FFF);
        } else {
            node.orderWord = uint16_t(member->sendDirect | 0x8000);
            member->sendDirect = uint16_t((member->sendDirect + 1) & 0x3FFF);
        }
        if (alone) node.orderWord |= 0x4000;
    }
    DDWriteMessageHead(node.message.data(), word, length, desc.flags & DDCLASS_FIXED_LENGTH);
    request.message = node.message.data();
    return 0;
}

void DDResendGuaranteed()
{
    qvDDLayer& l = DDLayer();
    const uint32_t now = DDNow();
    // A callback may queue or complete messages: walk a snapshot and skip what changed.
    std::vector<std::pair<qvDDGuaranteedNode*, uint32_t>> walk;
    walk.reserve(l.nodes.size());
    for (qvDDGuaranteedNode& n : l.nodes) walk.emplace_back(&n, n.serial);
    for (auto [node, serial] : walk) {
        if (!node->linked || node->serial != serial) continue;
        if (node->transmissions == 0) {
            Transmit(*node);
            // An unhurried class's receiver may hold the acknowledgement: the first resend waits
            // for it.
            node->last = (node->classFlags & DDCLASS_UNHURRIED_ACK) ? now + (QV_DD_UNHURRIED_RESEND_MS - 100) : now;
            node->interval = 100;
        } else if (node->transmissions >= 23) {
            Complete(node, true);
        } else if (int32_t(now - node->last - node->interval) >= 0) {
            if (node->transmissions < QV_DD_MAX_TRANSMISSIONS)
                Transmit(*node);
            else
                node->transmissions = 23;
            node->last += node->interval;
            node->interval = uint32_t(double(node->interval) * 1.2);
        }
    }
}

void DDClearGuaranteed()
{
    qvDDLayer& l = DDLayer();
    for (qvDDGuaranteedNode& n : l.nodes) n.linked = false;
    l.spareNodes.splice(l.spareNodes.end(), l.nodes);
    l.ringUsed = 0;
}

void DDForgetMemberGuarantees(qvDDMember& member)
{
    qvDDLayer& l = DDLayer();
    std::vector<std::pair<qvDDGuaranteedNode*, uint32_t>> walk;
    for (qvDDGuaranteedNode& n : l.nodes) walk.emplace_back(&n, n.serial);
    for (auto [node, serial] : walk) {
        if (!node->linked || node->serial != serial) continue;
        if (node->kind == QV_DEST_SESSION || node->kind == QV_DEST_MEMBERS) {
            node->mask.MaskClear(member.id);
            if (MaskEmpty(node->mask)) Complete(node, false);
        } else if ((node->kind == QV_DEST_HOST || node->kind == QV_DEST_MEMBER) && node->member == &member) {
            Complete(node, false);
        }
    }
}

namespace {

void PlaceReply(qvDDSendRequest& r, uint16_t id)
{
    r.classId = QV_CLASS_GUARANTEE_REPLY;
    if (DDSend(r) == 0) qv_PutU16(r.message + 2, id);
}

} // namespace

// A member's acknowledgement is owed and rides in the next datagram that goes to it (DDFlush);
// one for a sender that is no member, or asked for now, goes into the bundle at once.
void DDSendGuaranteeReply(const qvNALReceiveRecord& record, uint16_t header, uint16_t id, bool now)
{
    // Routing is direct: the reply takes no relay mode. The header names the class, whose flags
    // say how long its acknowledgement may wait.
    qvDDSendRequest r;
    if (!record.sender) {
        r.destination = QV_DEST_ADDRESS;
        r.address = record.address;
        PlaceReply(r, id);
        return;
    }
    qvDDMember& m = *record.sender;
    if (now || DDLayer().runLevel != 3) {
        r.destination = QV_DEST_MEMBER;
        r.member = &m;
        PlaceReply(r, id);
        return;
    }
    // A repeat already owed is acknowledged once.
    if (std::find(m.owedAcks.begin(), m.owedAcks.end(), id) != m.owedAcks.end()) return;
    const qvDDLayer& l = DDLayer();
    const uint16_t classId = header & QV_MSG_CLASS_MASK;
    const bool unhurried = classId < l.classes.size() && (l.classes[classId].flags & DDCLASS_UNHURRIED_ACK);
    const uint32_t due = DDNow() + (unhurried ? QV_DD_UNHURRIED_ACK_MS : QV_DD_ACK_DELAY_MS);
    if (m.owedAcks.empty() || int32_t(due - m.owedDue) < 0) m.owedDue = due;
    m.owedAcks.push_back(id);
}

namespace {

// One reply for an id and the owed ids of the 16 after it (mask bit k: id + 1 + k).
void PlaceReplyRun(qvDDMember& m, uint16_t id, uint16_t mask)
{
    if (!mask) {
        qvDDSendRequest r;
        r.destination = QV_DEST_MEMBER;
        r.member = &m;
        PlaceReply(r, id);
        return;
    }
    qvDDLayer& l = DDLayer();
    uint8_t* p = DDReserve(m.bundle, m.address, QV_DD_REPLY_RUN_BYTES, 0, false);
    if (!p) return;
    qv_PutU16(p, uint32_t(QV_CLASS_GUARANTEE_REPLY) | uint32_t(QV_MSG_ORDERED));
    qv_PutU16(p + 2, id);
    qv_PutU16(p + 4, mask);
    qvDDClassDesc& c = l.classes[QV_CLASS_GUARANTEE_REPLY];
    c.lastSendTime = DDNow();
    ++c.sent;
    c.bytesSent += QV_DD_REPLY_RUN_BYTES;
    ++l.stats.messagesSent;
}

} // namespace

void DDPlaceOwedAcks(qvDDMember& m)
{
    std::vector<uint16_t> owed;
    owed.swap(m.owedAcks);
    if (owed.empty()) return;
    // In the sender's order (16-bit ids wrap), then in runs: one reply for each id that starts
    // a run and the owed ids within 16 after it.
    const uint16_t origin = owed.front();
    std::sort(owed.begin(), owed.end(), [origin](uint16_t a, uint16_t b) { return int16_t(a - origin) < int16_t(b - origin); });
    for (size_t i = 0; i < owed.size();) {
        const uint16_t id = owed[i++];
        uint16_t mask = 0;
        for (; i < owed.size(); ++i) {
            const uint16_t ahead = uint16_t(owed[i] - id);
            if (ahead > 16) break;
            if (ahead) mask = uint16_t(mask | (1u << (ahead - 1)));
        }
        PlaceReplyRun(m, id, mask);
    }
}

namespace {

void AcknowledgeId(const qvDDMessageInfo& info, uint16_t id)
{
    qvDDLayer& l = DDLayer();
    for (bool again = true; again;) {
        again = false;
        for (qvDDGuaranteedNode& n : l.nodes) {
            if (n.id != id) continue;
            // Only the destination a message went to can acknowledge it.
            switch (n.kind) {
            case QV_DEST_SESSION:
            case QV_DEST_MEMBERS:
                if (!info.sender || !n.mask.MaskHas(info.sender->id)) continue;
                n.mask.MaskClear(info.sender->id);
                if (!MaskEmpty(n.mask)) continue;
                break;
            case QV_DEST_HOST:
            case QV_DEST_MEMBER:
                if (!info.sender || info.sender != n.member) continue;
                break;
            case QV_DEST_ADDRESS:
                if (!qv_NAL_SameAddress(info.address, n.address)) continue;
                break;
            default: continue;
            }
            Complete(&n, false);
            again = true; // the callback may have changed the ring: look again by id
            break;
        }
    }
}

} // namespace

int DDOnGuaranteeReply(const qvDDMessageInfo& info)
{
    // A run reply's mask follows the message (its size was checked with the datagram's).
    const uint16_t first = qv_GetU16(info.message + 2);
    const uint16_t mask = (qv_GetU16(info.message) & QV_MSG_ORDERED) ? qv_GetU16(info.message + info.length) : 0;
    AcknowledgeId(info, first);
    for (int k = 0; k < 16; ++k)
        if (mask & (1u << k)) AcknowledgeId(info, uint16_t(first + 1 + k));
    return 0;
}

bool qvDDRepeatWindow::Plausible(uint16_t id) const
{
    // A jump of a whole window would forget every id still in flight: no honest sender's counter
    // moves so far between two messages to one machine.
    return !any || int(int16_t(uint16_t(id - top))) < QV_DD_REPEAT_WINDOW;
}

bool qvDDRepeatWindow::Has(uint16_t id) const
{
    if (!any) return false;
    const int back = -int(int16_t(uint16_t(id - top)));
    if (back < 0) return false;
    if (back >= QV_DD_REPEAT_WINDOW) return true;
    return (bits[back / 64] >> (back % 64)) & 1;
}

bool DDGuaranteeIdPlausible(const qvNALReceiveRecord& record, uint16_t id)
{
    if (const qvDDMember* m = record.sender) return m->seen.Plausible(id);
    const qvDDSenderSlot* s = FindSlot(record.address);
    return !s || s->seen.Plausible(id);
}

bool DDGuaranteeIdSeen(const qvNALReceiveRecord& record, uint16_t id)
{
    if (const qvDDMember* m = record.sender) return m->seen.Has(id);
    const qvDDSenderSlot* s = FindSlot(record.address);
    return s && s->seen.Has(id);
}

bool DDOrderPlausible(const qvDDMember* m, uint16_t orderWord)
{
    if (!m) return true;
    const int stream = (orderWord & 0x8000) ? 1 : 0;
    if (!m->streamStarted[stream]) return true; // its base is not known yet: it is held
    const uint16_t seq = orderWord & 0x3FFF;
    const uint16_t expected = stream ? m->expectDirect : m->expectSession;
    return seq == expected || (Newer14(seq, expected) && uint16_t((seq - expected) & 0x3FFF) < QV_DD_ORDER_AHEAD_LIMIT);
}

bool DDIsDuplicate(const qvNALReceiveRecord& record, const qvDDClassDesc* desc, uint16_t id)
{
    const uint32_t now = DDNow();
    uint32_t lastHeard = 0;
    bool heard = false;
    bool repeat = false;
    if (qvDDMember* m = record.sender) {
        heard = m->seen.any;
        lastHeard = m->lastHeard;
        m->lastHeard = now;
        repeat = m->seen.Check(id);
    } else {
        qvDDSenderSlot* s = FindSlot(record.address);
        if (s) {
            heard = true;
            lastHeard = s->lastHeard;
            s->lastHeard = now;
        } else {
            s = TakeSlot(record.address, now);
        }
        if (!s) return true;
        repeat = s->seen.Check(id);
    }
    if (repeat && desc && (desc->flags & DDCLASS_REPEAT_AFTER_SILENCE) && heard && uint32_t(now - lastHeard) > 2000) return false;
    return repeat;
}

void DDDetachSenderSlots(qvDDMember& member)
{
    for (qvDDSenderSlot& s : DDLayer().slots)
        if (s.inUse && qv_NAL_SameAddress(s.address, member.address)) s = qvDDSenderSlot{};
}

uint16_t DDNextExpectedGuaranteeId(const qvDDAddress& address)
{
    const qvDDRepeatWindow* w = nullptr;
    if (qvDDMember* m = DDFindMemberByAddress(address))
        w = &m->seen;
    else if (qvDDSenderSlot* s = FindSlot(address))
        w = &s->seen;
    if (!w || !w->any || w->top == 0xFFFF) return 0;
    return uint16_t(w->top + 1);
}

void DDResetSenderSlot(const qvDDAddress& address)
{
    if (qvDDMember* m = DDFindMemberByAddress(address)) m->seen = qvDDRepeatWindow{};
    if (qvDDSenderSlot* s = FindSlot(address)) s->seen = qvDDRepeatWindow{};
}

uint32_t DDSenderSilence(const qvDDAddress& address)
{
    const uint32_t now = DDNow();
    if (qvDDMember* m = DDFindMemberByAddress(address)) return m->seen.any ? now - m->lastHeard : 100000;
    if (qvDDSenderSlot* s = FindSlot(address)) return now - s->lastHeard;
    return 100000;
}

uint32_t DDGuaranteedRingUsed() { return DDLayer().ringUsed; }
uint32_t DDGuaranteedRingHighWater() { return DDLayer().ringHighWater; }
int DDGuaranteedPending() { return int(DDLayer().nodes.size()); }
uint16_t DDGetGuaranteeCounter() { return DDLayer().counter; }
void DDSetGuaranteeCounter(uint16_t value) { DDLayer().counter = value; }

void DDTakeGuaranteeCounter(const char* text)
{
    if (!text) return;
    const char* p = std::strstr(text, "gcnt");
    if (!p || !p[4]) return;
    p += 5; // one separator character
    if (*p < '0' || *p > '9') return;
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9' && value <= 0xFFFF) value = value * 10 + uint32_t(*p++ - '0');
    if (value > 0xFFFF) return;
    qvDDLayer& l = DDLayer();
    if (int16_t(uint16_t(value) - l.counter) > 0) l.counter = uint16_t(value);
}

void DDSeenGuaranteeId(uint16_t id)
{
    qvDDLayer& l = DDLayer();
    if (uint16_t(id - l.counter) < 8000) l.counter = uint16_t(id + 1);
}

bool DDOrderedHoldFull(const qvDDMember* m, uint16_t orderWord, uint32_t length)
{
    if (!m) return false;
    const int stream = (orderWord & 0x8000) ? 1 : 0;
    const uint16_t seq = orderWord & 0x3FFF;
    const uint16_t expected = stream ? m->expectDirect : m->expectSession;
    if (!m->streamStarted[stream] || seq == expected || !Newer14(seq, expected)) return false;
    const std::vector<qvDDHeldMessage>& holds = m->holds[stream];
    for (const qvDDHeldMessage& h : holds)
        if (h.sequence == seq) return false; // held already: its repeat is acknowledged again
    return holds.size() >= QV_DD_HOLD_MESSAGES || m->holdBytes + length > QV_DD_HOLD_BYTES;
}

void DDDeliverOrdered(const qvDDClassDesc& desc, const qvDDMessageInfo& info, uint16_t orderWord)
{
    qvDDMember* m = info.sender;
    if (!m) return;
    const int stream = (orderWord & 0x8000) ? 1 : 0;
    const uint16_t seq = orderWord & 0x3FFF;
    uint16_t& expected = stream ? m->expectDirect : m->expectSession;
    // The base flag may set the expectation only until the stream has delivered its first
    // message: later, it would let a peer skip or replay any message of the stream. (A member
    // that joins while the stream runs holds what it gets until a base message starts it.)
    if (!m->streamStarted[stream] && (orderWord & 0x4000)) expected = seq;
    std::vector<qvDDHeldMessage>& holds = m->holds[stream];
    if (seq != expected && !Newer14(seq, expected)) {
        // Behind the stream: a late repeat of what was delivered already.
        ++DDLayer().drops.repeats;
        return;
    }
    if (seq == expected) {
        expected = uint16_t((expected + 1) & 0x3FFF);
        m->streamStarted[stream] = true;
        const uint32_t members = DDLayer().memberSerial;
        DDDeliver(desc, info);
        // A handler may have freed the member, and its hold lists with it.
        if (DDLayer().memberSerial != members && !DDMemberExists(m)) return;
    } else {
        if (holds.size() >= QV_DD_HOLD_MESSAGES || m->holdBytes + info.length > QV_DD_HOLD_BYTES) {
            ++DDLayer().drops.holdOverflow;
            DDRequestDrop(*m);
            return;
        }
        for (const qvDDHeldMessage& h : holds)
            if (h.sequence == seq) return; // already held
        auto at = std::find_if(holds.begin(), holds.end(), [&](const qvDDHeldMessage& h) { return Newer14(h.sequence, seq); });
        at = holds.insert(at, qvDDHeldMessage{});
        at->sequence = seq;
        at->bytes.assign(info.message, info.message + info.length);
        at->info = info;
        at->info.message = at->bytes.data();
        m->holdBytes += info.length;
        return;
    }
    // Release the run that is now in order.
    while (!holds.empty() && !Newer14(holds.front().sequence, expected)) {
        qvDDHeldMessage h = std::move(holds.front());
        holds.erase(holds.begin());
        m->holdBytes -= h.bytes.size();
        if (h.sequence != expected) continue; // behind the stream: a repeat
        expected = uint16_t((expected + 1) & 0x3FFF);
        h.info.message = h.bytes.data();
        const qvDDClassDesc* c = DDGetMessageClass(h.bytes.data());
        const uint32_t members = DDLayer().memberSerial;
        if (c) DDDeliver(*c, h.info);
        // A handler may have freed the member, and its hold lists with it.
        if (DDLayer().memberSerial != members && !DDMemberExists(m)) return;
        if (m->dropping) return;
    }
}
