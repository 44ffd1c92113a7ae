// Sending: send requests become messages written straight into the datagram of their
// destination (a bundle); DDFlush hands the bundles to the provider.
#include "engine/net/DataDistInternal.h"
#include "engine/net/PeerAuth.h"

#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool SameDestination(const qvDDAddress& a, const qvDDAddress& b)
{
    const qvDDLayer& l = DDLayer();
    if (l.haveProvider && l.provider.CompareAddresses) return l.provider.CompareAddresses(a, b);
    return qv_NAL_SameAddress(a, b);
}

qvDDAddress KindAddress(uint8_t kind, uint8_t length)
{
    qvDDAddress a;
    a.kind = kind;
    a.length = length;
    return a;
}

// Copies the message region of one bundle onto the end of another.
bool Append(qvDDBundle& to, const qvDDBundle& from)
{
    const uint32_t bytes = from.used - uint32_t(QV_DATAGRAM_HEADER);
    if (bytes == 0) return true;
    if (to.SpaceLeft() < bytes) return false;
    std::memcpy(to.buffer.data() + to.used, from.buffer.data() + QV_DATAGRAM_HEADER, bytes);
    to.used += bytes;
    qv_PutU16(to.buffer.data(), to.used);
    to.priority = std::max(to.priority, from.priority);
    to.clocked = to.clocked || from.clocked;
    if (from.urgent && (!to.urgent || int32_t(from.urgentSince - to.urgentSince) < 0)) to.urgentSince = from.urgentSince;
    to.urgent = to.urgent || from.urgent;
    return true;
}

void Discard(qvDDBundle*& slot)
{
    if (slot) DDReleaseBundle(slot);
    slot = nullptr;
}

// The program's pacing of datagrams to members (0: none), kept across layer start-ups, and when
// the last paced flush sent one.
uint32_t s_pacingMs = 0;
uint32_t s_lastPacedSend = 0;
bool s_pacedBefore = false;
// The program's gathering of bursts (0: none), kept across layer start-ups.
uint32_t s_gatherMs = 0;
// When the flush before this one to the members ran: the program's frame, as far as the layer
// sees it.
uint32_t s_lastMemberFlush = 0;
bool s_memberFlushedBefore = false;

// True while the oldest urgent message for the members is younger than the gathering window, the
// next flush (a frame as long as the last one away) still falls within the window, and nothing
// waiting reads the clock: their datagrams wait for the rest of the burst. A program whose frames
// are longer than the window (a game at 60 Hz) never waits: the next frame's messages would cost
// a frame.
bool Gathering(uint32_t now)
{
    const qvDDLayer& l = DDLayer();
    if (!s_gatherMs || l.runLevel != 3 || !s_memberFlushedBefore) return false;
    const uint32_t frame = now - s_lastMemberFlush;
    if (frame >= s_gatherMs) return false;
    bool any = false;
    uint32_t oldest = now;
    auto consider = [&](const qvDDBundle* b) {
        if (!b || !b->urgent) return true;
        if (b->clocked) return false;
        if (!any || int32_t(b->urgentSince - oldest) < 0) oldest = b->urgentSince;
        any = true;
        return true;
    };
    if (!consider(l.session) || !consider(l.multi) || !consider(l.host)) return false;
    for (const auto& m : l.members) {
        if (m->flags & (QV_MEMBER_REMOVED | QV_MEMBER_LOCAL)) continue;
        if (!consider(m->bundle)) return false;
    }
    return any && now + frame - oldest <= s_gatherMs;
}

int SendMemberBundle(qvDDMember& m)
{
    const int code = DDSendBundle(m.bundle);
    m.lastSend = DDNow();
    if (code == QV_NAL_UNREACHABLE) m.flags |= QV_MEMBER_UNREACHABLE;
    return code;
}

} // namespace

qvDDBundle* DDTakeBundle()
{
    qvDDLayer& l = DDLayer();
    qvDDBundle* b = nullptr;
    if (!l.freeBundles.empty()) {
        b = l.freeBundles.back();
        l.freeBundles.pop_back();
    } else {
        l.pool.push_back(std::make_unique<qvDDBundle>());
        b = l.pool.back().get();
    }
    // Room past the messages for the authentication code a provider appends for each member.
    if (b->buffer.size() < l.maxDatagram + QV_AUTH_TAG_BYTES) b->buffer.assign(l.maxDatagram + QV_AUTH_TAG_BYTES, 0);
    b->capacity = l.maxDatagram;
    DDResetBundle(*b);
    b->state = QV_BUNDLE_IN_USE;
    return b;
}

void DDResetBundle(qvDDBundle& b)
{
    b.used = QV_DATAGRAM_HEADER;
    b.priority = 0;
    b.targets.clear();
    b.targetsBuilt = false;
    std::memset(b.sessionSkipMask, 0, sizeof b.sessionSkipMask);
    b.destination = qvDDAddress{};
    b.loopNext = nullptr;
    b.clocked = false;
    b.urgent = false;
    b.since = DDNow();
    b.urgentSince = b.since;
    qv_PutU16(b.buffer.data(), b.used);
}

void DDReleaseBundle(qvDDBundle* b)
{
    if (!b) return;
    qvDDLayer& l = DDLayer();
    b->state = 0;
    l.freeBundles.push_back(b);
}

void DDReleaseAllBundles()
{
    qvDDLayer& l = DDLayer();
    l.broadcast = l.address = l.host = l.loopback = l.session = l.multi = nullptr;
    for (auto& m : l.members) m->bundle = nullptr;
    l.held.clear();
    l.freeBundles.clear();
    l.pool.clear();
}

int DDSendBundle(qvDDBundle*& slot)
{
    qvDDLayer& l = DDLayer();
    qvDDBundle* b = slot;
    if (!b) return 0;
    slot = nullptr;
    if (const uint8_t loss = DDSendLoss(); loss && DDLossDraw() < loss) {
        // Simulated loss keeps the datagram: it goes out, with a new draw, at the next flush.
        ++l.drops.simulatedLoss;
        b->state |= QV_BUNDLE_PENDING;
        l.held.push_back(b);
        return 0;
    }
    DDMaybeDump(*b);
    ++l.stats.datagramsSent;
    DDCountSent(*b);
    const int code = l.haveProvider && l.provider.Send ? l.provider.Send(*b) : QV_NAL_ERR_GENERIC;
    if (b->state & QV_BUNDLE_HELD) {
        b->state |= QV_BUNDLE_RELEASE;
    } else if (b->state & QV_BUNDLE_PENDING) {
        l.held.push_back(b);
    } else {
        DDReleaseBundle(b);
    }
    return code;
}

uint8_t* DDReserve(qvDDBundle*& slot, const qvDDAddress& destination, uint32_t size, uint32_t priority, bool newBundle, bool ridesAlong)
{
    qvDDLayer& l = DDLayer();
    if (size + QV_DATAGRAM_HEADER > l.maxDatagram) return nullptr;
    if (slot && (newBundle || !SameDestination(slot->destination, destination) || slot->SpaceLeft() < size)) {
        // A failure here is the engine's last error; the new message is still placed.
        if (const int code = DDSendBundle(slot)) qv_SetLastError(code);
    }
    if (!slot) {
        slot = DDTakeBundle();
        slot->destination = destination;
    }
    uint8_t* p = slot->buffer.data() + slot->used;
    slot->used += size;
    qv_PutU16(slot->buffer.data(), slot->used);
    slot->priority = std::max(slot->priority, priority);
    if (!ridesAlong && !slot->urgent) slot->urgentSince = DDNow();
    slot->urgent = slot->urgent || !ridesAlong;
    return p;
}

// Writes the header word and the length field of a message of L bytes.
void DDWriteMessageHead(uint8_t* m, uint16_t word, uint32_t length, bool fixed)
{
    if (!fixed && length > 255) word |= QV_MSG_LONG;
    qv_PutU16(m, word);
    if (fixed) return;
    if (length > 255)
        qv_PutU16(m + 2, length);
    else
        m[2] = uint8_t(length);
}

int DDSend(qvDDSendRequest& request)
{
    qvDDLayer& l = DDLayer();
    request.message = nullptr;
    uint16_t id = request.classId;
    uint8_t destination = request.destination;
    if (id & QV_MSG_SYMBOLIC) {
        id = DDResolveEventClass(id);
        destination = QV_DEST_LOOPBACK;
    }
    id &= 0x85FF;
    if (id >= l.classes.size()) return qv_Fail(QV_DD_ERR_CLASS);
    const qvDDClassDesc& desc = l.classes[id];
    const uint32_t flags = (request.requestFlags & QV_SEND_FLAGS) ? request.classFlags : desc.flags;
    const uint32_t priority = (request.requestFlags & QV_SEND_PRIORITY) ? request.priority : desc.priority;
    const bool fixed = desc.flags & DDCLASS_FIXED_LENGTH;
    uint32_t length = fixed ? desc.length : (request.requestFlags & QV_SEND_LENGTH) ? request.length
                                                                                    : desc.length;
    // A variable-length message always carries its length byte, so a reader can size it.
    if (!fixed && length < 3) length = 3;
    // The message with its trailers must fit in one datagram.
    const uint32_t trailers = (flags & DDCLASS_GUARANTEED) ? 2 + ((flags & DDCLASS_ORDERED) ? 2 : 0) : 0;
    if (length + trailers + QV_DATAGRAM_HEADER > l.maxDatagram) return qv_Fail(QV_DD_ERR_GENERIC);
    if (flags & DDCLASS_ORDERED) {
        if ((destination != QV_DEST_SESSION && destination != QV_DEST_HOST && destination != QV_DEST_MEMBER) ||
            !(flags & DDCLASS_GUARANTEED))
            return qv_Fail(QV_NAL_ERR_GENERIC);
    }
    request.destination = destination;
    if (flags & DDCLASS_GUARANTEED) {
        const int code = DDPlaceGuaranteed(request, desc, length);
        if (code) return code;
    } else {
        if (l.runLevel < 2) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
        qvDDBundle** slot = nullptr;
        qvDDAddress address;
        qvDDMember* member = nullptr;
        switch (destination) {
        case QV_DEST_PLAYER: {
            qvDDPlayerRecord* player = nullptr;
            if (DDFindPlayer(&player, request.playerId) != 0) return qv_Fail(QV_ERR_INVALID_HANDLE);
            member = player->member;
            break;
        }
        case QV_DEST_BROADCAST:
            slot = &l.broadcast;
            address = KindAddress(QV_ADDR_BROADCAST, 0);
            break;
        case QV_DEST_SESSION:
            slot = &l.session;
            address = KindAddress(QV_ADDR_SESSION, 4);
            break;
        case QV_DEST_HOST:
            if (!l.session_) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
            slot = &l.host;
            address = l.session_->hostAddress;
            break;
        case QV_DEST_ADDRESS:
            slot = &l.address;
            address = request.address;
            break;
        case QV_DEST_LOOPBACK:
            slot = &l.loopback;
            address = KindAddress(QV_ADDR_LOOPBACK, 0);
            break;
        case QV_DEST_MEMBER: member = request.member; break;
        case QV_DEST_MEMBERS:
            slot = &l.multi;
            address = KindAddress(QV_ADDR_MEMBERS, 16);
            for (int i = 0; i < request.memberCount && i < 32; ++i)
                if (request.members[i]) address.MaskSet(request.members[i]->id);
            break;
        default: return qv_Fail(QV_DD_ERR_GENERIC);
        }
        if (destination == QV_DEST_PLAYER || destination == QV_DEST_MEMBER) {
            if (!member || (member->flags & QV_MEMBER_REMOVED)) return qv_Fail(QV_DD_ERR_MEMBER);
            slot = &member->bundle;
            address = member->address;
        }
        const bool ridesAlong = (desc.flags & DDCLASS_RIDES_ALONG) || (request.requestFlags & QV_SEND_RIDES_ALONG);
        uint8_t* m = DDReserve(*slot, address, length, priority, flags & DDCLASS_NEW_BUNDLE, ridesAlong);
        if (!m) return qv_Fail(QV_DD_ERR_GENERIC);
        if (desc.flags & DDCLASS_CLOCKED) (*slot)->clocked = true;
        uint16_t word = id;
        if (flags & DDCLASS_RELAYABLE) word |= destination == QV_DEST_MEMBER ? QV_MSG_MODE_SELF : QV_MSG_MODE_SESSION;
        std::memset(m, 0, length);
        DDWriteMessageHead(m, word, length, fixed);
        request.message = m;
    }
    qvDDClassDesc& c = l.classes[id];
    c.lastSendTime = DDNow();
    ++c.sent;
    c.bytesSent += length;
    ++l.stats.messagesSent;
    request.length = length;
    return 0;
}

int DDFlush(uint32_t flags)
{
    qvDDLayer& l = DDLayer();
    if (l.runLevel < 2) return qv_Fail(QV_DD_ERR_RUN_LEVEL);
    int result = 0;
    auto note = [&](int code) {
        if (code) result = code;
    };
    DDResendGuaranteed();
    // Bundles the provider kept back (hold-until) or the loss draw kept: another attempt.
    std::vector<qvDDBundle*> held;
    held.swap(l.held);
    for (qvDDBundle* b : held) {
        b->state &= ~QV_BUNDLE_PENDING;
        qvDDBundle* slot = b;
        note(DDSendBundle(slot));
    }
    note(DDSendBundle(l.loopback));
    // Paced: what a burst of frames sends to the members gathers in their datagrams until the
    // window since the last datagram has passed. A message after a quiet spell leaves at once.
    const uint32_t now = DDNow();
    const bool atOnce = flags & QV_DD_FLUSH_NOW;
    const bool paced = !atOnce && s_pacingMs && l.runLevel == 3 && (flags & 0x01) && s_pacedBefore && now - s_lastPacedSend < s_pacingMs;
    const bool gathering = !atOnce && (flags & 0x01) && Gathering(now);
    if ((flags & 0x01) && l.runLevel == 3) {
        s_lastMemberFlush = now;
        s_memberFlushedBefore = true;
    }
    if (paced || gathering) flags &= ~0x07u;
    const uint32_t sentBefore = l.stats.datagramsSent;
    if ((flags & 0x01) && l.runLevel == 3) {
        for (auto& owned : l.members) {
            qvDDMember& m = *owned;
            if (m.flags & (QV_MEMBER_REMOVED | QV_MEMBER_LOCAL)) continue;
            if (m.flags & QV_MEMBER_STALLED) {
                Discard(m.bundle);
                m.sessionServed = true;
            }
            const bool session = (flags & 0x02) && l.session && !m.sessionServed;
            const bool multi = l.multi && l.multi->destination.MaskHas(m.id);
            const bool host = &m == l.hostMember && l.host;
            const int others = int(session) + int(multi) + int(host);
            // Owed acknowledgements ride along when a datagram goes to the member anyway, and
            // leave alone once the oldest has waited its time or there are many.
            if (!m.owedAcks.empty() && !(m.flags & QV_MEMBER_STALLED) &&
                ((m.bundle && m.bundle->urgent) || others > 0 || m.owedAcks.size() >= QV_DD_ACK_BATCH ||
                 int32_t(DDNow() - m.owedDue) >= 0))
                DDPlaceOwedAcks(m);
            // Messages for the member from more than one bundle travel in one datagram, in the
            // order their own datagrams would have left: the multi-member bundle's first.
            if (!m.bundle && others > 1 && !(m.flags & QV_MEMBER_STALLED)) {
                m.bundle = DDTakeBundle();
                m.bundle->destination = m.address;
                if (multi && Append(*m.bundle, *l.multi)) l.multi->destination.MaskClear(m.id);
            }
            if (!m.bundle) continue;
            // Only messages that ride along: they wait for other traffic, within their time.
            if (!m.bundle->urgent && others == 0 && now - m.bundle->since < QV_DD_RIDE_MS) continue;
            if (session && Append(*m.bundle, *l.session)) m.sessionServed = true;
            if (l.multi && l.multi->destination.MaskHas(m.id) && Append(*m.bundle, *l.multi)) l.multi->destination.MaskClear(m.id);
            if (&m == l.hostMember && l.host && Append(*m.bundle, *l.host)) Discard(l.host);
            note(SendMemberBundle(m));
        }
        note(DDSendBundle(l.multi));
    }
    if (flags & 0x02) {
        if (l.session) {
            bool anyLeft = false;
            for (auto& m : l.members) {
                if (m->sessionServed) l.session->sessionSkipMask[m->id >> 5] |= 1u << (m->id & 31);
                if (!m->sessionServed && !(m->flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED))) anyLeft = true;
            }
            // Every member took the session's messages in its own datagram.
            if (!anyLeft && l.runLevel == 3 && (flags & 0x01)) Discard(l.session);
        }
        note(DDSendBundle(l.session));
    }
    for (auto& m : l.members) m->sessionServed = false;
    if (flags & 0x04) {
        if (l.host) {
            const int code = DDSendBundle(l.host);
            if (l.hostMember) {
                l.hostMember->lastSend = DDNow();
                if (code == QV_NAL_UNREACHABLE) l.hostMember->flags |= QV_MEMBER_UNREACHABLE;
            }
            note(code);
        }
    }
    if (s_pacingMs && (flags & 0x01) && l.stats.datagramsSent != sentBefore) {
        s_lastPacedSend = now;
        s_pacedBefore = true;
    }
    if (flags & 0x08) note(DDSendBundle(l.address));
    if (flags & 0x10) note(DDSendBundle(l.broadcast));
    return result;
}

void DDSetSendPacing(uint32_t ms)
{
    s_pacingMs = std::min<uint32_t>(ms, QV_DD_PACING_LIMIT_MS);
    s_pacedBefore = false;
}

uint32_t DDGetSendPacing() { return s_pacingMs; }

void DDSetSendGather(uint32_t ms)
{
    s_gatherMs = std::min<uint32_t>(ms, QV_DD_PACING_LIMIT_MS);
    s_memberFlushedBefore = false;
}

uint32_t DDGetSendGather() { return s_gatherMs; }

void DDSetMaxDatagram(uint32_t bytes)
{
    DDLayer().maxDatagram = std::clamp<uint32_t>(bytes, 64, QV_DATAGRAM_HARD_LIMIT);
}

uint32_t DDGetMaxDatagram() { return DDLayer().maxDatagram; }

int DDAddressToText(char* text, size_t size, const qvDDAddress& address)
{
    if (!text || size == 0) return 0;
    const qvDDLayer& l = DDLayer();
    switch (address.kind) {
    case 0: text[0] = 0; return 0;
    case 1:
    case 2: return 0;
    case QV_ADDR_PROVIDER:
        if (l.haveProvider && l.provider.AddressToText) return l.provider.AddressToText(text, size, address);
        std::snprintf(text, size, "Unknown");
        return 0;
    case QV_ADDR_BROADCAST: std::snprintf(text, size, "Broadcast"); return 0;
    case QV_ADDR_LOOPBACK: std::snprintf(text, size, "Loopback"); return 0;
    case QV_ADDR_SESSION: std::snprintf(text, size, "Session"); return 0;
    default: std::snprintf(text, size, "Unknown"); return 0;
    }
}
