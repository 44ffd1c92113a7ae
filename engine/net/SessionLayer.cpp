// The session layer: its twenty classes, the search, hosting and the join handshake, member
// introduction, players, game periods and leaving. Everything runs on the main thread, inside
// the provider's session operations and the layer's DDService.
#include "engine/net/SessionLayer.h"

#include "engine/net/HostMigration.h"
#include "engine/net/PeerAuth.h"

#include "engine/net/DataDistInternal.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Hash.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Offsets of the layer's message classes from the first registered id, which ClassId adds: with
// first at 10, kJoinrep is sent as 11. The order must match the rows of kClasses, because
// registration walks that table. Reordering also changes qv_Session_ProtocolKey, so machines with
// a different order refuse to join each other.
enum Class : int {
    kJoin,
    kJoinrep,
    kLeave,
    kSessionrequest,
    kSessioninfo,
    kCreateplayer,
    kDestroyplayer,
    kReqcreateplayer,
    kReqdestroyplayer,
    kSessionlost,
    kPrejoin,
    kReqMemberInfo,
    kMemberjoined,
    kMemberleft,
    kHeartbeatrequest,
    kHeartbeatreply,
    kHeartbeatresponse,
    kStartGamePeriod,
    kEndGamePeriod,
    kArbitration,
};

// The whole state of the layer, one instance for host and client alike. Handlers mostly record
// what arrived, and the provider operations, called again and again, act on it. qv_Session_Reset
// puts back all but the registration, the address callback and the extra keys, so a new field is
// cleared there unless it is carried over by name.
struct Session {
    bool registered = false;
    uint16_t first = 0;
    qvDDAddress (*localAddress)() = nullptr;
    qvSessionExtraKeys extraKeys = nullptr;
    // roles
    bool accepting = false, lost = false, inSession = false, joinable = true;
    // join handshake
    int joinState = 0;
    // End of the current handshake step on the DDNow clock. It is compared by signed difference,
    // so it may lie beyond the point where the clock wraps.
    uint32_t deadline = 0;
    uint32_t prejoinMs = QV_SESSION_PREJOIN_MS, joinMs = QV_SESSION_JOIN_MS; // the provider's limits
    // noticed says that the fate of the pre-join is known, and delivered which way it went.
    // replied says that the join reply has come and the fields below hold its contents.
    bool delivered = false, noticed = false, replied = false;
    qvDDAddress joinAddress;
    // Copied from the join reply by OnJoinrep and used by JoinStep on its next call. assignedId is
    // the id the host chose for this machine.
    uint8_t result = 0, assignedId = 0, hostId = 0, hostByte = 0;
    uint8_t identity[16] = {};
    uint8_t hostPublic[QV_AUTH_PUBLIC_BYTES] = {}; // the host's half of the key agreement, from its join reply
    uint16_t prejoinMark = 0;                      // the value the current pre-join carries: a stale one's notice does not count
    // a client's leave: 1 waiting for the host's acknowledgement; the outcome as the header says
    int leaving = 0, leaveOutcome = 0;
    // game periods
    int periodState = 0;
    // search
    std::list<qvDDSessionDesc> current, previous;
    // True from the first request until the list is handed out or the search is cancelled. Session
    // answers that arrive outside that time are ignored.
    bool searching = false;
    uint32_t searchStart = 0, lastRequest = 0;
    // Counts only requests that were really sent, so a failed repeat is tried again at the next
    // poll.
    int requests = 0;
    qvSessionDropCounts drops;
    // Player requests from members the host has admitted but not yet introduced (their member
    // information request still on the way): the introduction is what tells the others, and the
    // requester itself, who the member is, so each waits for it. A few for each member.
    struct EarlyCreate {
        // Compared but never followed. RemoveMember drops the entries of a leaving member, so that
        // a new record at the same place does not inherit them.
        const qvDDMember* member = nullptr;
        // The member's identity when the request came; OnReqMemberInfo replays the request only if
        // it still matches.
        uint8_t identity[36] = {};
        std::vector<uint8_t> message;
    };
    std::vector<EarlyCreate> earlyCreates;
};
Session s_session;

// Early player requests wait at most this many for each member.
constexpr size_t kEarlyCreatesPerMember = 4;

// Valid only once the classes are registered, and only because their ids follow one another.
uint16_t ClassId(int c) { return uint16_t(s_session.first + c); }

// ---- Sending ---------------------------------------------------------------------------------
struct Out {
    // The message buffer inside the layer, null when code is not 0. Callers check code first, then
    // write the payload, and flush last.
    uint8_t* m = nullptr;
    int code = 0;
};

// The single way out for the layer's messages. It fills the request for a member, an address or a
// broadcast and returns the buffer to write into. A length of 0 leaves the size to the class; a
// text of variable size passes its own.
Out SendTo(int c, uint8_t destination, qvDDMember* member, const qvDDAddress* address, uint32_t length = 0, bool unguaranteed = false)
{
    qvDDSendRequest r;
    r.classId = ClassId(c);
    r.destination = destination;
    r.member = member;
    if (address) r.address = *address;
    if (length) {
        r.requestFlags |= QV_SEND_LENGTH;
        r.length = length;
    }
    if (unguaranteed) {
        // Overrides the flags for this one message: all those of the class except the guarantee.
        // Search traffic uses it, so lost requests and answers are not resent.
        r.requestFlags |= QV_SEND_FLAGS;
        r.classFlags = DDGetClass(r.classId)->flags & ~DDCLASS_GUARANTEED;
    }
    Out out;
    if (!s_session.registered) {
        // Without its classes every id would name another class.
        out.code = QV_DD_ERR_CLASS;
        return out;
    }
    out.code = DDSend(r);
    out.m = out.code ? nullptr : r.message;
    return out;
}
Out ToMember(int c, qvDDMember* m, uint32_t length = 0) { return SendTo(c, QV_DEST_MEMBER, m, nullptr, length); }
Out ToAddress(int c, const qvDDAddress& a, uint32_t length = 0, bool unguaranteed = false)
{
    return SendTo(c, QV_DEST_ADDRESS, nullptr, &a, length, unguaranteed);
}

// Accepts null, so callers can pass a lookup result directly. A member marked as removed no longer
// counts, although its record may still be in the list.
bool Remote(const qvDDMember* m) { return m && !(m->flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED)); }

// ---- Address blocks --------------------------------------------------------------------------
void PutAddress(uint8_t* p, const qvDDAddress& a)
{
    // An address takes 18 bytes on the wire: kind, length, then 16 data bytes that are copied
    // whole whatever the length says.
    p[0] = a.kind;
    p[1] = a.length;
    std::memcpy(p + 2, a.data, 16);
}

qvDDAddress GetAddress(const uint8_t* p)
{
    qvDDAddress a;
    a.kind = p[0];
    // The length comes from another machine, so it is cut to the 16 bytes that data has: a
    // received 200 becomes 16.
    a.length = std::min<uint8_t>(p[1], 16);
    std::memcpy(a.data, p + 2, 16);
    return a;
}

// Builds the 36-byte identity of a member from two addresses, at offsets 0 and 18. The first is
// the address the machine gives for itself, the second the one it was seen at. Either may be
// empty, and code that looks for the seen address reads from offset 18.
void Block(uint8_t out[36], const qvDDAddress& primary, const qvDDAddress& secondary)
{
    PutAddress(out, primary);
    PutAddress(out + 18, secondary);
}

qvDDAddress LocalAddress() { return s_session.localAddress ? s_session.localAddress() : qvDDAddress{}; }

// The provider's own comparison decides when it has one; qv_NAL_SameAddress is the fallback.
bool SameAddress(const qvDDAddress& a, const qvDDAddress& b)
{
    const qvNALProvider* p = DDGetProvider();
    return p && p->CompareAddresses ? p->CompareAddresses(a, b) : qv_NAL_SameAddress(a, b);
}

// ---- Session text ----------------------------------------------------------------------------
std::string Escape(const std::string& value)
{
    // A backslash separates keys and values in the session text, so it may not appear in a value.
    // The percent sign is escaped as well, which keeps the mapping reversible: the literal text
    // %5C travels as %255C and comes back unchanged. Zero bytes are dropped, since they would end
    // the text early.
    std::string out;
    for (char c : value) {
        if (c == '\\') out += "%5C";
        else if (c == '%') out += "%25";
        else if (c != 0) out += c;
    }
    return out;
}

std::string Unescape(const std::string& value)
{
    // The inverse of Escape. Only the two sequences that Escape writes are turned back, so %41
    // stays as it is. Each match skips two characters here and the third through the loop's own
    // step.
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value.compare(i, 3, "%5C") == 0) {
            out += '\\';
            i += 2;
        } else if (value.compare(i, 3, "%25") == 0) {
            out += '%';
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

bool ParseCount(const std::string& text, const char* key, uint16_t& out)
{
    std::string v;
    // A missing key is no error and reads as 0; only a value that is present but malformed fails.
    if (!qv_Session_TextValue(text, key, v)) {
        out = 0;
        return true;
    }
    // Five digits at most keep the sum below 100000, far from overflow, and the range test then
    // decides: "00123" gives 123, while "32768", "-1" and an empty value fail.
    if (v.empty() || v.size() > 5) return false;
    uint32_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + uint32_t(c - '0');
    }
    if (n > 32767) return false;
    out = uint16_t(n);
    return true;
}

// A current maximum of 0 means that none was set, and the player limit stands in for it.
uint16_t CurrentMax(const qvDDSessionDesc& s) { return s.currentMaxPlayers ? s.currentMaxPlayers : s.playerLimit; }

// ---- Players ---------------------------------------------------------------------------------
void NameToWire(uint8_t* p, const std::wstring& name)
{
    // The buffer starts zeroed and its last byte is forced to zero, so the fixed 128 bytes on the
    // wire end in a terminator however long the name is.
    char buffer[128] = {};
    qv_WStrToUtf8Buffer(name, buffer);
    buffer[127] = 0;
    std::memcpy(p, buffer, 128);
}

std::wstring NameFromWire(const uint8_t* p)
{
    char buffer[128];
    // One byte less than the field is copied and a terminator added, so a name that arrives
    // without one cannot run past the buffer.
    std::memcpy(buffer, p, 127);
    buffer[127] = 0;
    return qv_Utf8ToWStr(buffer);
}

int CountPlayers(bool secondClass)
{
    int n = 0;
    qvDDPlayerRecord* p = nullptr;
    for (DDGetFirstPlayer(&p); p; DDGetNextPlayer(&p))
        if (p->secondClass == secondClass) ++n;
    return n;
}

// Looks only at players that are not second class. With a limit of 16 and 4 playersInGame the
// places are full at 12. The subtraction is signed, so playersInGame above the limit gives a
// negative number and reads as full instead of wrapping to a huge one.
bool PlacesFull(const qvDDSessionDesc& s) { return CountPlayers(false) >= int(s.playerLimit) - int(s.playersInGame); }

// Writes a create-player message about p for the receiver.
void WriteCreate(uint8_t* m, const qvDDPlayerRecord& p, uint8_t flags, bool toRequester)
{
    // OnCreateplayer reads this layout, so both change together: flags at 4, name at 5, owner
    // identity at 133, id at 169, then the game's values up to 196. Flag 0x1 means the receiver
    // owns the player, 0x4 the host does, 0x20 second class; without the first two the identity
    // names the owner.
    m[4] = flags;
    NameToWire(m + 5, p.name);
    if (p.member) std::memcpy(m + 133, p.member->identity, 36);
    m[169] = p.id;
    m[170] = p.gameByte;
    qv_PutU32(m + 172, p.gameWord);
    // The requester's word means something only to the machine that asked, so the others get 0.
    qv_PutU32(m + 176, toRequester ? p.requesterWord : 0);
    std::memcpy(m + 180, p.gameData, 16);
    m[196] = p.gameByte2;
}

int SendCreate(qvDDMember* to, const qvDDPlayerRecord& p, uint8_t flags, bool toRequester)
{
    Out o = ToMember(kCreateplayer, to);
    if (o.code) return o.code;
    WriteCreate(o.m, p, flags, toRequester);
    return 0;
}

int HostDestroy(qvDDPlayerRecord& p, bool flagged)
{
    DDPostPlayerEvent(QV_EVT_PLAYER_DESTROYED, p);
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
        if (!Remote(m)) continue;
        Out o = ToMember(kDestroyplayer, m);
        if (o.code) return o.code;
        o.m[4] = p.id;
        // Bit 0x1 tells that the owner is marked and bit 0x4 that the player is flagged;
        // OnDestroyplayer turns them back into the member's mark and the player's 0x80.
        o.m[5] = uint8_t(((p.member && (p.member->flags & QV_MEMBER_MARKED)) ? 0x1 : 0) | (flagged ? 0x4 : 0));
    }
    return DDFlush(0x7F);
}

// ---- Members ---------------------------------------------------------------------------------
int SendMemberJoined(qvDDMember* to, const qvDDMember& about)
{
    // Tells one member about another: id at 3, sequence at 4, identity at 6, public key at 42. The
    // acknowledgement comes back through OnMemberjoinedDelivered, which reads the id from the same
    // place.
    Out o = ToMember(kMemberjoined, to);
    if (o.code) return o.code;
    o.m[3] = about.id;
    // The receiver begins to expect the described member's session messages at this number. For
    // the host itself that is its own send sequence, for another member the number the host
    // expects from it next.
    const uint16_t counter = (about.flags & QV_MEMBER_LOCAL) ? DDLayer().sessionSendSequence : about.expectSession;
    qv_PutU16(o.m + 4, counter);
    std::memcpy(o.m + 6, about.identity, 36);
    std::memcpy(o.m + 42, (about.flags & QV_MEMBER_LOCAL) ? qv_Auth_PublicKey() : about.publicKey, QV_AUTH_PUBLIC_BYTES);
    return 0;
}

// Removes a member, announcing it to the others when asked.
void RemoveMember(qvDDMember& m, bool announce, bool leaveFlag)
{
    // The order matters. The others are told while the identity is still at hand, then queued
    // requests go, then the game hears of the leaving players before the member itself, and only
    // then is the record marked. A client calls this with announce false, since the host has told
    // everyone.
    DDResetSenderSlot(m.address);
    if (announce) {
        for (qvDDMember* n = DDGetFirstMember(); n; n = DDGetNextMember(n)) {
            if (!Remote(n) || n == &m) continue;
            Out o = ToMember(kMemberleft, n);
            if (o.code) continue;
            o.m[3] = uint8_t(((m.flags & QV_MEMBER_MARKED) ? 0x1 : 0) | (leaveFlag ? 0x2 : 0));
            std::memcpy(o.m + 4, m.identity, 36);
            // n no longer counts as knowing this id, so a later member that is given the same id
            // has to be introduced to n first. Ids from 32 up have no bit in the mask, and
            // shifting by them would be undefined.
            if (m.id < 32) n->migrationMask &= ~(1u << m.id);
        }
    }
    std::erase_if(s_session.earlyCreates, [&m](const Session::EarlyCreate& e) { return e.member == &m; });
    qvDDPlayerRecord* p = nullptr;
    for (DDGetFirstPlayer(&p); p; DDGetNextPlayer(&p))
        if (p->member == &m) DDPostPlayerEvent(QV_EVT_PLAYER_LEAVING, *p, leaveFlag ? 1 : 0);
    DDPostMemberEvent(QV_EVT_MEMBER_LEFT, m);
    // The record is marked now so nothing more is taken from it; the event frees it.
    DDRemoveMemberRecord(m, false);
    DDFlush(0x7F);
}

bool LeaveFlag()
{
    int32_t v = 0;
    DDGetOption(21, v);
    return v != 0;
}

// A host-only class from another sender: dropped and counted.
bool FromHost(const qvDDMessageInfo& info)
{
    // The sender must be the very record of the host. On the host itself this is false as well,
    // because its host member is local, so a host never obeys these messages.
    qvDDMember* host = DDGetHostMember();
    if (info.sender && host && info.sender == host && !(host->flags & QV_MEMBER_LOCAL)) return true;
    ++s_session.drops.notFromHost;
    return false;
}

bool LengthAtLeast(const qvDDMessageInfo& info, uint32_t n)
{
    if (info.length >= n) return true;
    ++s_session.drops.badMessage;
    return false;
}

// ---- Handlers --------------------------------------------------------------------------------
int OnJoin(const qvDDMessageInfo& info)
{
    // Answers a join request. The limits give a first result, a search for an existing record may
    // override it, and a new member is added only if the result is still admitted. The key
    // agreement comes last and can turn the answer into a refusal. Requests that do not fit the
    // form or the host's state get no reply.
    qvDDSessionDesc* s = DDGetSession();
    if (info.length != 4 + QV_AUTH_PUBLIC_BYTES || !DDIsHost() || !s_session.accepting || !s) return 0;
    if (info.address.kind != QV_ADDR_PROVIDER) return 0;
    // The joiner's wish to come in although the ordinary places are taken. It lifts only the
    // PlacesFull test; the member limit and the current player maximum hold regardless.
    const bool whenFull = info.message[3] != 0;
    uint8_t result = QV_JOINREP_ADMITTED;
    if (s->memberCount >= s->memberLimit || s->playerCount >= CurrentMax(*s)) result = QV_JOINREP_FULL;
    else if (DDIsClosed() || !s_session.joinable) result = QV_JOINREP_CLOSED;
    else if (PlacesFull(*s) && !whenFull) result = QV_JOINREP_FULL;
    qvDDMember* admitted = nullptr;
    // Looks for a record made by an earlier join from this address, and overrides the result
    // worked out so far. Without this, a joiner that took the last place and repeats its request
    // because the reply was lost would be told that the session is full.
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
        if (!SameAddress(GetAddress(m->identity + 18), info.address) && !(Remote(m) && SameAddress(m->address, info.address))) continue;
        // A repeat of the join that admitted a member which has not asked for its introduction
        // yet gets the same answer; any later join from that address is a second one.
        const bool confirmed = m->id < 32 && ((m->migrationMask >> m->id) & 1);
        admitted = confirmed ? nullptr : m;
        result = confirmed ? QV_JOINREP_MEMBER : QV_JOINREP_ADMITTED;
    }
    if (result == QV_JOINREP_ADMITTED && !admitted) {
        uint8_t block[36];
        Block(block, qvDDAddress{}, info.address);
        if (DDAddMember(&admitted, block, 0, -1) != 0) result = QV_JOINREP_FULL;
        else admitted->address = info.address;
    }
    // The pair's secret comes of the joiner's public half; what the host sends it carries the code
    // once the joiner has shown it holds the secret too (its first datagram after the reply). A
    // repeat of the join must bring the half the member was admitted with.
    if (admitted && !qv_Auth_KeyMember(*admitted, info.message + 4, false)) {
        ++s_session.drops.badKey;
        // A record just added is still without a key and is taken back. A member that was keyed
        // before stays, so a join with a different public half cannot push it out.
        if (!qv_Auth_MemberKeyed(*admitted)) DDRemoveMemberRecord(*admitted, true);
        admitted = nullptr;
        result = QV_JOINREP_REFUSED;
    }
    // Sent to the address and not to the member, since a refused joiner has no record. A refusal
    // fills in the result alone.
    Out o = ToAddress(kJoinrep, info.address);
    if (o.code) return o.code;
    o.m[4] = result;
    if (admitted) {
        qvDDMember* self = DDGetLocalMember();
        o.m[5] = self ? self->id : 0;
        o.m[6] = admitted->id;
        std::memcpy(o.m + 8, s->sessionIdentity, 16);
        o.m[24] = s_session.hostByte;
        std::memcpy(o.m + 28, qv_Auth_PublicKey(), QV_AUTH_PUBLIC_BYTES);
    }
    return DDFlush(0x7F);
}

int OnJoinrep(const qvDDMessageInfo& info)
{
    Session& ss = s_session;
    // Counts only while JoinStep waits for it, and only the first time. The handler just stores
    // the answer; the member records are made by the next call of JoinStep.
    if (ss.joinState != 3 || ss.replied) return 0;
    if (!LengthAtLeast(info, 28 + QV_AUTH_PUBLIC_BYTES)) return 0;
    // Only the host that was asked may answer, or any machine could hand this one its ids and key.
    if (!SameAddress(info.address, ss.joinAddress)) {
        ++ss.drops.joinReplyElsewhere;
        return 0;
    }
    ss.result = info.message[4];
    ss.hostId = info.message[5];
    ss.assignedId = info.message[6];
    std::memcpy(ss.identity, info.message + 8, 16);
    ss.hostByte = info.message[24];
    std::memcpy(ss.hostPublic, info.message + 28, QV_AUTH_PUBLIC_BYTES);
    ss.replied = true;
    return 0;
}

int OnLeave(const qvDDMessageInfo& info)
{
    if (!DDIsHost()) return 0;
    if (!Remote(info.sender)) {
        ++s_session.drops.notMember;
        return 0;
    }
    // A member leaves by its own word only: the sender is the one its datagram's code proves, and
    // the leave is guaranteed (a member that leaves waits for its acknowledgement).
    if (!(qv_GetU16(info.message) & QV_MSG_GUARANTEED)) {
        ++s_session.drops.badMessage;
        return 0;
    }
    RemoveMember(*info.sender, true, LeaveFlag());
    return 0;
}

int OnLeaveDelivered(const qvDDMessageInfo&)
{
    // The outcome is written only while a leave is waiting, so a notice that comes after the wait
    // timed out does not change it. 1 stands for acknowledged, 2 for given up by the layer and 3,
    // set in LeaveAndWait, for out of time.
    if (s_session.leaving) s_session.leaveOutcome = 1;
    s_session.leaving = 0;
    return 0;
}

int OnLeaveFailed(const qvDDMessageInfo&)
{
    if (s_session.leaving) s_session.leaveOutcome = 2;
    s_session.leaving = 0;
    return 0;
}

int OnSessionrequest(const qvDDMessageInfo& info)
{
    qvDDSessionDesc* s = DDGetSession();
    // A host that takes no joins at present stays silent, so searching machines do not list it.
    if (!s || !DDIsHost() || !s_session.accepting || !s_session.joinable || DDIsClosed() || info.address.kind != QV_ADDR_PROVIDER) return 0;
    uint16_t gcnt = DDNextExpectedGuaranteeId(info.address);
    // The text travels in one datagram, so it is bounded by what one can carry.
    const uint32_t limit = std::min<uint32_t>(QV_SESSION_TEXT_LIMIT, DDGetMaxDatagram() - QV_DATAGRAM_HEADER - 4);
    const std::string text = qv_Session_BuildText(*s, gcnt, limit);
    // The length is the text, its terminator and the 4 header bytes: 100 characters make a message
    // of 105.
    Out o = ToAddress(kSessioninfo, info.address, uint32_t(text.size() + 1 + 4), true);
    if (o.code) return o.code;
    std::memcpy(o.m + 4, text.c_str(), text.size() + 1);
    return DDFlush(0x7F);
}

int OnSessioninfo(const qvDDMessageInfo& info)
{
    Session& ss = s_session;
    if (!ss.searching || info.address.kind != QV_ADDR_PROVIDER || info.length < 5) return 0;
    const uint32_t now = DDNow();
    // A host already listed only has its time renewed; text and ping stay as the first answer gave
    // them. This also makes the answer to the repeated request harmless.
    for (qvDDSessionDesc& d : ss.current)
        if (SameAddress(d.hostAddress, info.address)) {
            d.lastHeard = now;
            return 0;
        }
    // Every answering address adds a listing: a flood of answers must not grow it without end.
    if (ss.current.size() >= QV_SESSION_LIST_LIMIT) {
        ++ss.drops.badText;
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(info.message + 4);
    // The text may come without a terminator, so the search for one stops at the end of the
    // message.
    const size_t n = strnlen(text, info.length - 4);
    qvDDSessionDesc d;
    if (!qv_Session_ParseText(std::string(text, n), d)) {
        ++ss.drops.badText;
        return 0;
    }
    d.hostAddress = info.address;
    Block(d.hostIdentity, qvDDAddress{}, info.address);
    d.lastHeard = now;
    // Time from the latest broadcast to this answer: a request at 5000 and an answer at 5040 give
    // 40. An answer to the first request that arrives after the second is measured from the second
    // and reads too short.
    d.pingMs = now - ss.lastRequest;
    ss.current.push_back(std::move(d));
    return 0;
}

int OnCreateplayer(const qvDDMessageInfo& info)
{
    if (!FromHost(info) || !LengthAtLeast(info, 197)) return 0;
    const uint8_t* m = info.message;
    // Id 0xFF is the host's refusal. The requester's word and data come back with it, so the game
    // can tell which of its requests failed.
    if (m[169] == 0xFF) {
        // The failure event carries the request's data for the game.
        qvDDSendRequest r;
        r.classId = QV_EVT_PLAYER_CREATE_FAILED;
        if (DDSend(r) == 0) {
            qv_PutU32(r.message + 4, qv_GetU32(m + 176));
            std::memcpy(r.message + 8, m + 180, 16);
        }
        return DDFlush(0x7F);
    }
    if (m[169] >= QV_DD_MAX_PLAYERS) {
        ++s_session.drops.badMessage;
        return 0;
    }
    qvDDPlayerRecord* p = nullptr;
    // The record is made under the id the host chose, so a player has the same id on every
    // machine.
    if (DDCreatePlayer(&p, m[169]) != 0) return 0;
    p->name = NameFromWire(m + 5);
    p->gameByte = m[170];
    p->gameWord = qv_GetU32(m + 172);
    p->requesterWord = qv_GetU32(m + 176);
    std::memcpy(p->gameData, m + 180, 16);
    p->gameByte2 = m[196];
    p->secondClass = (m[4] & 0x20) != 0;
    // The flags go before the identity, because this machine and the host can be named without
    // comparing address blocks, which may differ from one machine's view to another's.
    if (m[4] & 0x1) p->member = DDGetLocalMember();
    else if (m[4] & 0x4) p->member = DDGetHostMember();
    else p->member = DDFindMemberByIdentity(m + 133);
    if (p->member == DDGetHostMember()) p->flags |= QV_PLAYER_HOST_OWNED;
    if (!p->member) return 0;
    DDPostPlayerEvent(QV_EVT_PLAYER_CREATED, *p);
    return DDFlush(0x7F);
}

int OnDestroyplayer(const qvDDMessageInfo& info)
{
    if (!FromHost(info) || !LengthAtLeast(info, 6)) return 0;
    qvDDPlayerRecord* p = nullptr;
    if (DDFindPlayer(&p, info.message[4]) != 0) return 0;
    // The mark is set on the owner only if that is another machine; a machine never marks itself
    // on the host's word.
    if ((info.message[5] & 0x1) && p->member && !(p->member->flags & QV_MEMBER_LOCAL)) p->member->flags |= QV_MEMBER_MARKED;
    if (info.message[5] & 0x4) p->flags |= 0x80;
    DDPostPlayerEvent(QV_EVT_PLAYER_DESTROYED, *p);
    return DDFlush(0x7F);
}

int OnReqcreateplayer(const qvDDMessageInfo& info)
{
    qvDDSessionDesc* s = DDGetSession();
    if (!s || !DDIsHost() || !s_session.accepting) return 0;
    if (!Remote(info.sender)) {
        ++s_session.drops.notMember;
        return 0;
    }
    if (!LengthAtLeast(info, 161)) return 0;
    const uint8_t* m = info.message;
    qvDDMember* r = info.sender;
    if (r->id < 32 && !((r->migrationMask >> r->id) & 1)) {
        // Admitted but not introduced yet: the player follows the member's introduction (a
        // member beyond the mask's 32 is never marked introduced, and is served as it comes).
        const auto mine = std::count_if(s_session.earlyCreates.begin(), s_session.earlyCreates.end(),
                                        [r](const Session::EarlyCreate& e) { return e.member == r; });
        // Requests beyond the limit are ignored without an answer, which bounds the memory one
        // member can take up.
        if (size_t(mine) >= kEarlyCreatesPerMember) return 0;
        Session::EarlyCreate e;
        e.member = r;
        std::memcpy(e.identity, r->identity, sizeof e.identity);
        // The bytes are copied because the request is handled again later, out of OnReqMemberInfo,
        // when the received message is gone.
        e.message.assign(m, m + info.length);
        s_session.earlyCreates.push_back(std::move(e));
        return 0;
    }
    const bool second = (m[9] & 0x20) != 0;
    // A second-class player needs only room under the current maximum, any other also a free
    // ordinary place. With 16 places all taken, a current maximum of 20 and 17 players, a
    // second-class request is accepted and an ordinary one refused.
    bool accept = second ? s->playerCount < CurrentMax(*s) : !PlacesFull(*s) && s->playerCount < CurrentMax(*s);
    qvDDPlayerRecord* p = nullptr;
    if (accept && DDCreatePlayer(&p, -1) != 0) accept = false;
    if (!accept) {
        Out o = ToMember(kCreateplayer, r);
        if (o.code) return o.code;
        o.m[4] = 0x1;
        // The refusal uses the create message with an id no player can have, and echoes the
        // requester's word and data for OnCreateplayer.
        o.m[169] = 0xFF;
        qv_PutU32(o.m + 176, qv_GetU32(m + 140));
        std::memcpy(o.m + 180, m + 144, 16);
        return DDFlush(0x7F);
    }
    p->secondClass = second;
    p->gameWord = qv_GetU32(m + 4);
    p->gameByte = m[8];
    p->name = NameFromWire(m + 10);
    p->requesterWord = qv_GetU32(m + 140);
    std::memcpy(p->gameData, m + 144, 16);
    p->gameByte2 = m[160];
    p->member = r;
    // Only members that know the owner are told now. One whose introduction is still
    // unacknowledged gets the player from OnMemberjoinedDelivered, so no machine hears of a player
    // before its owner. The requester passes the same test, as its own bit is set when it asks for
    // its introduction.
    for (qvDDMember* n = DDGetFirstMember(); n; n = DDGetNextMember(n)) {
        if (!Remote(n) || r->id >= 32 || !((n->migrationMask >> r->id) & 1)) continue;
        SendCreate(n, *p, uint8_t((n == r ? 0x1 : 0) | (second ? 0x20 : 0)), n == r);
    }
    DDPostPlayerEvent(QV_EVT_PLAYER_CREATED, *p);
    return DDFlush(0x7F);
}

int OnReqdestroyplayer(const qvDDMessageInfo& info)
{
    if (!DDIsHost() || !s_session.accepting || !LengthAtLeast(info, 5)) return 0;
    qvDDPlayerRecord* p = nullptr;
    if (DDFindPlayer(&p, info.message[4]) != 0) return 0;
    if (!Remote(info.sender)) {
        ++s_session.drops.notMember;
        return 0;
    }
    // A member can remove its own players only; a request for another's is ignored.
    if (p->member != info.sender) return 0;
    return HostDestroy(*p, false);
}

int OnSessionlost(const qvDDMessageInfo& info)
{
    if (!FromHost(info)) return 0;
    DDPostEvent(QV_EVT_SESSION_CLOSED);
    DDFlush(0x7F);
    // lost makes a later LeaveSession skip both the leave message and a second closed event.
    s_session.lost = true;
    s_session.inSession = false;
    s_session.periodState = 0;
    return 0;
}

int OnPrejoin(const qvDDMessageInfo& info)
{
    if (info.sender) {
        // A member's pre-join would reset its repeat filter and move the counter mid-session.
        ++s_session.drops.prejoinFromMember;
        return 0;
    }
    if (!DDIsHost() || !s_session.accepting || !LengthAtLeast(info, 6)) return 0;
    // The slot is reset before the new counter is taken, so what this address sent in an earlier
    // session does not make its coming messages look like repeats.
    DDResetSenderSlot(info.address);
    DDSeenGuaranteeId(qv_GetU16(info.message + 4));
    return 0;
}

bool CurrentPrejoin(const qvDDMessageInfo& info)
{
    // The notice carries the message that was sent, so its mark tells which attempt it belongs to.
    // If a pre-join with mark 41 timed out and a new one carries 42, a late notice for 41 is
    // ignored.
    return s_session.joinState == 2 && info.length >= 6 && qv_GetU16(info.message + 4) == s_session.prejoinMark;
}

int OnPrejoinDelivered(const qvDDMessageInfo& info)
{
    if (CurrentPrejoin(info)) s_session.delivered = s_session.noticed = true;
    return 0;
}

int OnPrejoinFailed(const qvDDMessageInfo& info)
{
    if (CurrentPrejoin(info)) {
        s_session.delivered = false;
        s_session.noticed = true;
    }
    return 0;
}

int OnReqMemberInfo(const qvDDMessageInfo& info)
{
    if (!DDIsHost()) return 0;
    // The second half of a join, on the host: the new member gives its own address and is
    // introduced. With host 0 and member 1 already present, member 2 is told of 0 and 1, and
    // member 1 is told of 2. Members that have not asked yet are left out on both sides and get
    // the full picture when they do.
    qvDDMember* m = info.sender;
    if (!Remote(m)) {
        ++s_session.drops.notMember;
        return QV_NAL_ERR_GENERIC;
    }
    if (!LengthAtLeast(info, 22)) return 0;
    // The member's player requests that came before its introduction, in their order (taken
    // before the introduction rewrites the member's identity).
    std::vector<Session::EarlyCreate> waiting;
    auto& early = s_session.earlyCreates;
    for (auto it = early.begin(); it != early.end();) {
        if (it->member != m) {
            ++it;
            continue;
        }
        // Entries of this member leave the queue in either case, but only those made under the
        // same identity are replayed.
        if (std::memcmp(it->identity, m->identity, sizeof it->identity) == 0) waiting.push_back(std::move(*it));
        it = early.erase(it);
    }
    // A member's own bit in its mask means that it has asked for its introduction. OnJoin takes it
    // as the sign that a further join is a second one, and OnReqcreateplayer as leave to create
    // players at once.
    if (m->id < 32) m->migrationMask |= 1u << m->id;
    // The member's own address comes from the message, the second one from the datagram as it
    // arrived. The others use the second to reach it.
    Block(m->identity, GetAddress(info.message + 4), info.address);
    m->address = info.address;
    for (qvDDMember* n = DDGetFirstMember(); n; n = DDGetNextMember(n)) {
        if (n == m) continue;
        const bool confirmed = n->id < 32 && ((n->migrationMask >> n->id) & 1);
        if (confirmed || n == DDGetHostMember() || (n->flags & QV_MEMBER_LOCAL)) SendMemberJoined(m, *n);
    }
    for (qvDDMember* n = DDGetFirstMember(); n; n = DDGetNextMember(n))
        if (n != m && Remote(n) && n->id < 32 && ((n->migrationMask >> n->id) & 1)) SendMemberJoined(n, *m);
    DDPostMemberEvent(QV_EVT_MEMBER_JOINED, *m);
    const int flushed = DDFlush(0x7F);
    // The waiting requests run only after the introductions have been sent. The member is checked
    // each time, because the flush or an earlier request may have led to its removal.
    for (const Session::EarlyCreate& e : waiting) {
        if (!DDMemberExists(m)) break;
        qvDDMessageInfo again = info;
        again.message = e.message.data();
        again.length = uint32_t(e.message.size());
        OnReqcreateplayer(again);
    }
    return flushed;
}

int OnMemberjoinedDelivered(const qvDDMessageInfo& info)
{
    // Runs on the host when member t has acknowledged the introduction of member x. From here on t
    // counts as knowing x, and the players x already has follow. Sending them earlier could name
    // an owner that t cannot find.
    qvDDMember* t = info.destination;
    if (!DDIsHost() || !t || !DDMemberExists(t) || info.length < 4) return 0;
    const uint8_t x = info.message[3];
    if (x < 32) t->migrationMask |= 1u << x;
    qvDDMember* about = DDFindMember(x);
    if (!about) return 0;
    qvDDPlayerRecord* p = nullptr;
    for (DDGetFirstPlayer(&p); p; DDGetNextPlayer(&p))
        if (p->member == about) SendCreate(t, *p, uint8_t(((about->flags & QV_MEMBER_LOCAL) ? 0x4 : 0) | (p->secondClass ? 0x20 : 0)), false);
    return DDFlush(0x7F);
}

int OnMemberjoined(const qvDDMessageInfo& info)
{
    if (!FromHost(info) || !LengthAtLeast(info, 42 + QV_AUTH_PUBLIC_BYTES)) return 0;
    const uint8_t* publicKey = info.message + 42;
    const uint8_t id = info.message[3];
    qvDDMember* host = DDGetHostMember();
    // Three cases: the host's record, made from the join reply, is completed; any other id already
    // in use is an error; a free id gets a new record, unless its identity is known under another
    // one.
    qvDDMember* m = DDFindMember(id);
    if (m && m == host) {
        // The host's own record was made from its join reply; its block comes now (and its half
        // of the key agreement again, which must be the one the reply gave).
        if (!qv_Auth_KeyMember(*m, publicKey, true)) {
            ++s_session.drops.badKey;
            return 0;
        }
        std::memcpy(m->identity, info.message + 6, 36);
    } else if (m) {
        ++s_session.drops.badMessage;
        return 0;
    } else {
        if (DDFindMemberByIdentity(info.message + 6) || DDAddMember(&m, info.message + 6, 0, id) != 0) {
            ++s_session.drops.badMessage;
            return 0;
        }
        m->flags &= ~QV_MEMBER_HOST; // only the reply names the host
        // Adding a record may have changed which member counts as host, so the one from the join
        // reply is put back.
        if (DDGetHostMember() != host) DDSetHostMember(host);
        // The pair's secret with the member the host introduces: both ends learn of each other
        // from the host, so each sends with the code at once.
        if (!qv_Auth_KeyMember(*m, publicKey, true)) {
            ++s_session.drops.badKey;
            DDRemoveMemberRecord(*m, true);
            return 0;
        }
        // Offset 18 inside the identity holds the address the host saw this member at, and that is
        // where datagrams to it go.
        m->address = GetAddress(info.message + 6 + 18);
        DDResetSenderSlot(m->address);
    }
    // Takes up the counter from SendMemberJoined, cut to its low 14 bits: 0x4001 becomes 1.
    m->expectSession = qv_GetU16(info.message + 4) & 0x3FFF;
    m->streamStarted[0] = true;
    DDPostMemberEvent(QV_EVT_MEMBER_JOINED, *m);
    return DDFlush(0x7F);
}

int OnMemberleft(const qvDDMessageInfo& info)
{
    if (!FromHost(info) || !LengthAtLeast(info, 40)) return 0;
    qvDDMember* m = DDFindMemberByIdentity(info.message + 4);
    if (!m || (m->flags & QV_MEMBER_REMOVED)) return 0;
    if (m->flags & QV_MEMBER_LOCAL) return 0; // this machine leaves by its own word only
    if (info.message[3] & 0x1) m->flags |= QV_MEMBER_MARKED;
    // No announcement, since the host sends this message to the others itself.
    RemoveMember(*m, false, (info.message[3] & 0x2) != 0);
    return 0;
}

int OnHeartbeatreply(const qvDDMessageInfo&)
{
    // Answering would reflect this machine's address and port to whoever asks.
    ++s_session.drops.heartbeatReplies;
    return 0;
}

int OnStartGamePeriod(const qvDDMessageInfo& info)
{
    if (!FromHost(info) || !LengthAtLeast(info, 8)) return 0;
    // State 3 means that a period is running and 0 that there is none. The word at offset 4 is the
    // host's clock at the start, passed on unchanged, so it is not comparable with this machine's
    // DDNow.
    s_session.periodState = 3;
    qvDDSendRequest r;
    r.classId = QV_EVT_GAME_PERIOD_STARTED;
    if (DDSend(r) == 0) qv_PutU32(r.message + 4, qv_GetU32(info.message + 4));
    if (const qvNALProvider* p = DDGetProvider(); p && p->OnGamePeriodStarted) p->OnGamePeriodStarted();
    return 0;
}

int PostPeriodEnded(const uint8_t* payload, size_t length)
{
    qvDDSendRequest r;
    r.classId = QV_EVT_GAME_PERIOD_ENDED;
    r.requestFlags = QV_SEND_LENGTH;
    r.length = uint32_t(4 + length);
    const int code = DDSend(r);
    // The copy is skipped for an empty payload, whose pointer may be null.
    if (code == 0 && length) std::memcpy(r.message + 4, payload, length);
    return code;
}

int OnEndGamePeriod(const qvDDMessageInfo& info)
{
    if (!FromHost(info) || !LengthAtLeast(info, 4)) return 0;
    PostPeriodEnded(info.message + 4, info.length - 4);
    const qvNALProvider* p = DDGetProvider();
    // Without an arbitration step, or when it answers 0, the period is over at once. With any
    // other answer the state stays as it is and the ended event is not posted here.
    if (!p || !p->ArbitrateGamePeriod || p->ArbitrateGamePeriod() == 0) {
        s_session.periodState = 0;
        DDPostEvent(QV_EVT_ARBITRATION_ENDED);
    }
    return 0;
}

int Ignore(const qvDDMessageInfo&) { return 0; }
int Refuse(const qvDDMessageInfo&) { return QV_NAL_ERR_GENERIC; }

// One class as it is registered. handler runs when the message arrives; delivered and failed run
// on the sending machine when its fate is known, and null means that nobody waits for that. name,
// flags and length also enter the protocol key, so changing any of them cuts this build off from
// others.
struct ClassRow {
    const char* name;
    uint16_t flags;
    uint16_t length;
    qvDDHandler handler, delivered, failed;
};

// Join, pre-join and the session request come from machines that are no member yet, so they
// carry the flag that lets the layer deliver them outside a session.
const ClassRow kClasses[QV_SESSION_CLASS_COUNT] = {
    {"qvNmNalJoin", 0x21, 4 + QV_AUTH_PUBLIC_BYTES, OnJoin, nullptr, nullptr},
    {"qvNmNalJoinrep", 0x21, 28 + QV_AUTH_PUBLIC_BYTES, OnJoinrep, nullptr, nullptr},
    {"qvNmNalLeave", 0x01, 4, OnLeave, OnLeaveDelivered, OnLeaveFailed},
    {"qvNmNalSessionrequest", 0x01, 4, OnSessionrequest, nullptr, nullptr},
    {"qvNmNalSessioninfo", 0x21, 4, OnSessioninfo, nullptr, nullptr},
    {"qvNmNalCreateplayer", 0x01, 200, OnCreateplayer, nullptr, nullptr},
    {"qvNmNalDestroyplayer", 0x01, 6, OnDestroyplayer, nullptr, nullptr},
    {"qvNmNalReqcreateplayer", 0x01, 164, OnReqcreateplayer, nullptr, nullptr},
    {"qvNmNalReqdestroyplayer", 0x01, 6, OnReqdestroyplayer, nullptr, nullptr},
    {"qvNmNalSessionlost", 0x01, 4, OnSessionlost, nullptr, nullptr},
    {"qvNmNalPrejoin", 0x61, 6, OnPrejoin, OnPrejoinDelivered, OnPrejoinFailed},
    {"qvNmNalReqMemberInfo", 0x01, 22, OnReqMemberInfo, nullptr, nullptr},
    {"qvNmNalMemberjoined", 0x01, 42 + QV_AUTH_PUBLIC_BYTES, OnMemberjoined, OnMemberjoinedDelivered, nullptr},
    {"qvNmNalMemberleft", 0x01, 40, OnMemberleft, nullptr, nullptr},
    {"qvNmNalHeartbeatrequest", 0x00, 4, Ignore, nullptr, nullptr},
    {"qvNmNalHeartbeatreply", 0x00, 8, OnHeartbeatreply, nullptr, nullptr},
    {"qvNmNalHeartbeatresponse", 0x00, 16, Ignore, nullptr, nullptr},
    {"qvNmNalStartGamePeriod", 0x09, 8, OnStartGamePeriod, nullptr, nullptr},
    {"qvNmNalEndGamePeriod", 0x01, 4, OnEndGamePeriod, nullptr, nullptr},
    {"PDNalXLiveArbitration", 0x09, 4, Refuse, nullptr, nullptr},
};

// ---- Provider operations ---------------------------------------------------------------------
void RetireList()
{
    // A moved-from list is valid but its contents are unspecified, so it is cleared explicitly.
    s_session.previous = std::move(s_session.current);
    s_session.current.clear();
}

int BroadcastRequest()
{
    Out o = SendTo(kSessionrequest, QV_DEST_BROADCAST, nullptr, nullptr, 0, true);
    if (o.code) return o.code;
    ++s_session.requests;
    // The time is the base of the ping measured in OnSessioninfo. It is noted only after a
    // successful send.
    s_session.lastRequest = DDNow();
    return DDFlush(0x7F);
}

int EnumSessions(void** head, int, int flags)
{
    // A search driven by repeated calls. The first sends a request and answers pending; later ones
    // poll until the end time has passed and then hand out the list. That ends the search, so the
    // call after it starts a new one and retires the list. Flag 0x20 cancels, and 0x10 retires the
    // list and answers an error.
    Session& ss = s_session;
    if (flags & 0x10) {
        RetireList();
        return QV_NAL_ERR_GENERIC;
    }
    if (flags & 0x20) {
        RetireList();
        ss.searching = false;
        ss.requests = 0;
        return 0;
    }
    const uint32_t now = DDNow();
    if (!ss.searching) {
        RetireList();
        ss.searching = true;
        ss.searchStart = now;
        ss.requests = 0;
        if (const int code = BroadcastRequest()) {
            ss.searching = false;
            return code;
        }
        return QV_NAL_PENDING_SEARCH;
    }
    // Unsigned subtraction gives the right span even if the clock wrapped during the search.
    const uint32_t elapsed = now - ss.searchStart;
    if (elapsed > QV_SESSION_SEARCH_END_MS) {
        if (flags == 0)
            ss.current.remove_if([now](const qvDDSessionDesc& d) { return now - d.lastHeard >= QV_SESSION_STALE_MS; });
        ss.searching = false;
        // The caller gets a pointer to the layer's own list. It must copy what it needs before the
        // next search or reset.
        if (head) *head = &ss.current;
        return 0;
    }
    // One repeat at most, since the count then stands at 2. It reaches hosts that missed the first
    // request.
    if (ss.requests == 1 && elapsed > QV_SESSION_SEARCH_REPEAT_MS) BroadcastRequest();
    // With flags set the call pumps the layer itself, for callers that loop here; with 0 the
    // caller has to keep the layer running.
    if (flags != 0) DDService();
    return QV_NAL_PENDING_SEARCH;
}

int CreateSession(qvDDSessionDesc& d)
{
    Session& ss = s_session;
    // A key pair of this session's own: each member agrees its pair secret with it.
    if (!qv_Auth_NewSessionKey()) return QV_DD_ERR_GENERIC;
    // The key pair comes first because the public half is copied into the member record below. The
    // host fills the first half of its identity with its own address and leaves the second empty.
    d.hostAddress = LocalAddress();
    Block(d.hostIdentity, d.hostAddress, qvDDAddress{});
    qvDDMember* self = nullptr;
    if (const int code = DDAddMember(&self, d.hostIdentity, QV_MEMBER_LOCAL | QV_MEMBER_HOST, -1)) return code;
    self->address = d.hostAddress;
    std::memcpy(self->publicKey, qv_Auth_PublicKey(), QV_AUTH_PUBLIC_BYTES);
    // The host counts as introduced to itself. accepting is set only after its record and host
    // role are in place, as OnJoin and the other host handlers test it first.
    if (self->id < 32) self->migrationMask |= 1u << self->id;
    DDSetHostMember(self);
    ss.accepting = true;
    ss.inSession = true;
    ss.lost = false;
    ss.periodState = 0;
    ss.hostByte = 0;
    return 0;
}

int JoinStep(qvDDSessionDesc& d)
{
    Session& ss = s_session;
    const qvNALProvider* provider = DDGetProvider();
    const uint32_t now = DDNow();
    // Signed difference, so a wrap does no harm: a deadline of 0x10 seen at 0xFFFFFFF0 gives -32,
    // not yet expired.
    auto expired = [&] { return int32_t(now - ss.deadline) >= 0; };
    // A join takes several calls, and each returns pending until it is decided. State 0 checks the
    // listing and sends the pre-join, 2 waits for its acknowledgement and sends the join, 3 waits
    // for the reply and makes the member records. There is no state 1. The final outcome puts the
    // state back to 0, so the next call begins a new attempt.
    switch (ss.joinState) {
    case 0: {
        std::string key;
        char own[16];
        std::snprintf(own, sizeof own, "%08X", qv_Session_ProtocolKey());
        // The key must match as text, all eight digits. A listing without one, or from a machine
        // with other message classes, is turned away before anything is sent.
        if (!qv_Session_TextValue(d.text, "PROTOCOL", key) || key != own) return QV_DD_ERR_RUN_LEVEL;
        if (d.hostAddress.kind != QV_ADDR_PROVIDER) return QV_NAL_ERR_INVALID_ADDRESS;
        (void)provider;
        if (!qv_Auth_NewSessionKey()) return QV_DD_ERR_GENERIC;
        ss.lost = false;
        ss.joinAddress = d.hostAddress;
        // Read before the send, so that the value in the message, the one kept in prejoinMark and
        // the layer's counter at that moment agree.
        const uint16_t next = DDGetGuaranteeCounter();
        Out o = ToAddress(kPrejoin, d.hostAddress);
        if (o.code) return o.code;
        qv_PutU16(o.m + 4, next);
        ss.prejoinMark = next;
        DDFlush(0x7F);
        ss.deadline = now + ss.prejoinMs;
        ss.delivered = ss.noticed = ss.replied = false;
        ss.joinState = 2;
        return QV_NAL_PENDING_JOIN;
    }
    case 2:
        if (!ss.noticed) {
            if (!expired()) return QV_NAL_PENDING_JOIN;
            ss.joinState = 0;
            return QV_SESSION_ERR_NO_ANSWER;
        }
        // The join goes out only once the pre-join was delivered. Until then the host might still
        // judge this machine's messages by what it saw from the address before.
        if (!ss.delivered) {
            ss.joinState = 0;
            return QV_SESSION_ERR_NO_ANSWER;
        }
        {
            Out o = ToAddress(kJoin, d.hostAddress);
            if (o.code) {
                ss.joinState = 0;
                return o.code;
            }
            o.m[3] = d.joinWhenFull ? 1 : 0;
            std::memcpy(o.m + 4, qv_Auth_PublicKey(), QV_AUTH_PUBLIC_BYTES);
        }
        ss.result = 0;
        DDFlush(0x7F);
        ss.deadline = now + ss.joinMs;
        ss.replied = false;
        ss.joinState = 3;
        return QV_NAL_PENDING_JOIN;
    case 3:
        if (!ss.replied) {
            if (!expired()) return QV_NAL_PENDING_JOIN;
            ss.joinState = 0;
            return QV_DD_ERR_GENERIC;
        }
        // Set back before the result is looked at, so each return below leaves the layer ready for
        // another attempt.
        ss.joinState = 0;
        switch (ss.result) {
        case QV_JOINREP_ADMITTED: break;
        case 1:
        case 2: return QV_DD_ERR_FULL;
        case QV_JOINREP_CLOSED: return QV_DD_ERR_CLOSED;
        default: return QV_DD_ERR_GENERIC;
        }
        {
            // The ids come from the reply and are checked before use: both must be in range, and
            // this machine cannot share the host's.
            if (ss.assignedId == ss.hostId || ss.assignedId >= QV_DD_MAX_MEMBERS || ss.hostId >= QV_DD_MAX_MEMBERS) return QV_DD_ERR_GENERIC;
            std::memcpy(d.sessionIdentity, ss.identity, 16);
            const qvDDAddress local = LocalAddress();
            uint8_t block[36];
            Block(block, local, qvDDAddress{});
            qvDDMember* self = nullptr;
            if (const int code = DDAddMember(&self, block, QV_MEMBER_LOCAL, ss.assignedId)) return code;
            self->address = local;
            std::memcpy(self->publicKey, qv_Auth_PublicKey(), QV_AUTH_PUBLIC_BYTES);
            uint8_t hostBlock[36];
            // Only the address the host answered from is known so far. The host's full identity
            // comes with its introduction and replaces this block in OnMemberjoined.
            Block(hostBlock, qvDDAddress{}, d.hostAddress);
            qvDDMember* host = nullptr;
            if (const int code = DDAddMember(&host, hostBlock, QV_MEMBER_HOST, ss.hostId)) {
                DDRemoveMemberRecord(*self, true);
                return code;
            }
            host->address = d.hostAddress;
            // The pair's secret with the host, from its half in the reply: everything from here
            // on carries the code, which shows the host this machine holds the secret.
            if (!qv_Auth_KeyMember(*host, ss.hostPublic, true)) {
                ++ss.drops.badKey;
                // Both records are taken back, so a failed key agreement leaves no half-made
                // session behind.
                DDRemoveMemberRecord(*host, true);
                DDRemoveMemberRecord(*self, true);
                return QV_DD_ERR_GENERIC;
            }
            DDSetHostMember(host);
            // Asks the host for the introductions. Until it arrives the host holds back this
            // member's player requests and does not mention it to the others.
            Out o = ToMember(kReqMemberInfo, host);
            if (o.code) return o.code;
            PutAddress(o.m + 4, local);
            DDFlush(0x7F);
        }
        ss.accepting = false;
        ss.inSession = true;
        return 0;
    default: ss.joinState = 0; return QV_DD_ERR_GENERIC;
    }
}

int JoinSession(qvDDSessionDesc& d) { return JoinStep(d); }

void ServiceTwice()
{
    // Two rounds, so that what the handlers of the first one post or send is still dealt with
    // before the lists are cleared.
    DDFlush(0x7F);
    DDService();
    DDFlush(0x7F);
    DDService();
}

// Sends the leave and pumps the layer, a step of the engine clock at a time, until the host
// acknowledges it, the ring gives it up, the host is lost or the time is out. The ring resends
// it meanwhile; the lists are cleared only afterwards, so a lost first copy is not the end.
void LeaveAndWait(qvDDMember& host)
{
    Session& ss = s_session;
    // 0 means no outcome yet, and it stays so if the message could not even be queued.
    ss.leaveOutcome = 0;
    Out o = ToMember(kLeave, &host);
    if (o.code) return;
    ss.leaving = 1;
    const uint32_t until = DDNow() + QV_SESSION_LEAVE_MS;
    for (;;) {
        DDFlush(0x7F);
        DDService();
        DDFlush(0x7F);
        // leaving is cleared by the delivered or failed notice. The other two tests end the wait
        // when a handler run by DDService has closed the session meanwhile.
        if (!ss.leaving || ss.lost || DDGetRunLevel() != 3) break;
        if (int32_t(DDNow() - until) >= 0) {
            ss.leaveOutcome = 3;
            break;
        }
        qv_Time_Wait(QV_DD_WAIT_STEP_MS);
    }
    ss.leaving = 0;
}

int EndGamePeriod(const void* payload, size_t length);

int LeaveSession(int)
{
    Session& ss = s_session;
    // A handler run while the leave waits for its acknowledgement may ask to leave again: the
    // leave under way finishes the job.
    if (ss.leaving) return 0;
    // A client says goodbye to the host and waits; a host ends a running period, then hands the
    // session over or closes it for everyone. Both post the closed event and serve it before the
    // lists are emptied, because the handlers may still look at members and players.
    ss.joinState = 0;
    if (!DDIsHost()) {
        ss.periodState = 0;
        // If the host already ended the session, OnSessionlost has posted the closed event, and
        // there is nobody left to tell.
        if (!ss.lost) {
            if (qvDDMember* host = DDGetHostMember(); Remote(host)) LeaveAndWait(*host);
            DDPostEvent(QV_EVT_SESSION_CLOSED);
            ServiceTwice();
        }
    } else {
        if (ss.periodState == 3) EndGamePeriod(nullptr, 0);
        // Stops new joins before the farewells go out, so nobody is admitted to a session that is
        // ending.
        ss.accepting = false;
        // With migration the others carry on under a new host; without it the session ends.
        if (DDMigrationRegistered() && DDIsMigrationPossible()) {
            DDSendMigrationStart();
        } else {
            for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m))
                if (Remote(m)) ToMember(kSessionlost, m);
        }
        DDFlush(0x7F);
        DDPostEvent(QV_EVT_SESSION_CLOSED);
        ServiceTwice();
    }
    // What the events did not free goes now: the next session starts with empty lists.
    DDClearGuaranteed();
    DDRemoveAllMembersAndPlayers();
    ss.inSession = false;
    ss.accepting = false;
    ss.periodState = 0;
    return 0;
}

int CreatePlayer(void* description, int* handle)
{
    auto* d = static_cast<qvNetworkPlayerDesc*>(description);
    // The host creates the player at once and returns its id. A client only sends a request: the
    // handle stays at -1, a return of 0 means no more than that the request is on its way, and the
    // created or failed event brings the outcome.
    if (handle) *handle = -1;
    if (!d) return QV_NAL_ERR_GENERIC;
    d->name[sizeof d->name - 1] = 0;
    if (DDIsHost()) {
        qvDDPlayerRecord* p = nullptr;
        if (const int code = DDCreatePlayer(&p, -1)) return code;
        p->name = qv_Utf8ToWStr(d->name);
        p->gameByte = d->gameByte;
        p->gameByte2 = d->gameByte2;
        p->gameWord = d->gameWord;
        p->requesterWord = d->requesterWord;
        std::memcpy(p->gameData, d->gameData, 16);
        p->secondClass = (d->flags & QV_NETPLAYER_SECOND_CLASS) != 0;
        p->member = DDGetLocalMember();
        p->flags |= QV_PLAYER_HOST_OWNED;
        DDPostPlayerEvent(QV_EVT_PLAYER_CREATED, *p);
        // Same rule as in OnReqcreateplayer: only members that acknowledged the host's
        // introduction are told now, the rest when they do.
        for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m))
            if (Remote(m) && p->member && p->member->id < 32 && ((m->migrationMask >> p->member->id) & 1))
                SendCreate(m, *p, uint8_t(0x4 | (p->secondClass ? 0x20 : 0)), false);
        d->handle = p->id;
        if (handle) *handle = p->id;
        return DDFlush(0x7F);
    }
    qvDDMember* host = DDGetHostMember();
    if (!Remote(host)) return QV_DD_ERR_MEMBER;
    Out o = ToMember(kReqcreateplayer, host);
    if (o.code) return o.code;
    // The request has its own layout, read by OnReqcreateplayer: word at 4, byte at 8, flags at 9,
    // name from 10 to 137, requester's word at 140, data at 144 and a last byte at 160.
    qv_PutU32(o.m + 4, d->gameWord);
    o.m[8] = d->gameByte;
    o.m[9] = uint8_t(d->flags);
    std::memcpy(o.m + 10, d->name, 128);
    o.m[137] = 0;
    qv_PutU32(o.m + 140, d->requesterWord);
    std::memcpy(o.m + 144, d->gameData, 16);
    o.m[160] = d->gameByte2;
    return DDFlush(0x7F);
}

int DestroyPlayer(void* description)
{
    auto* d = static_cast<qvNetworkPlayerDesc*>(description);
    if (!d) return QV_NAL_ERR_GENERIC;
    qvDDPlayerRecord* p = nullptr;
    // A player that is already gone counts as destroyed, so repeating the call is harmless.
    if (DDFindPlayer(&p, d->handle) != 0) return 0;
    if (DDIsHost()) return HostDestroy(*p, (d->flags & QV_NETPLAYER_FLAGGED) != 0);
    // A client may ask only for its own players. The record stays until the host's destroy message
    // comes back.
    if (!p->member || !(p->member->flags & QV_MEMBER_LOCAL)) return QV_DD_ERR_PLAYER;
    qvDDMember* host = DDGetHostMember();
    if (!Remote(host)) return QV_DD_ERR_MEMBER;
    Out o = ToMember(kReqdestroyplayer, host);
    if (o.code) return o.code;
    o.m[4] = p->id;
    return DDFlush(0x7F);
}

int StartGamePeriod(qvDDMemberFilter filter)
{
    // One clock value is used throughout, so the members and the local event all carry the same
    // start time.
    const uint32_t now = DDNow();
    s_session.periodState = 3;
    int sent = 0;
    // Stops after 32 members that were really sent to; those skipped by the filter do not count. A
    // null filter takes everyone.
    for (qvDDMember* m = DDGetFirstMember(); m && sent < 32; m = DDGetNextMember(m)) {
        if (!Remote(m) || (filter && !filter(*m))) continue;
        Out o = ToMember(kStartGamePeriod, m);
        if (o.code) return o.code;
        qv_PutU32(o.m + 4, now);
        ++sent;
    }
    qvDDSendRequest r;
    r.classId = QV_EVT_GAME_PERIOD_STARTED;
    if (DDSend(r) == 0) qv_PutU32(r.message + 4, now);
    return DDFlush(0x7F);
}

int EndGamePeriod(const void* payload, size_t length)
{
    // A null payload is treated as empty whatever length says.
    if (!payload) length = 0;
    // The payload has to fit one datagram with its headers. The test comes before the local event,
    // so an oversized one changes nothing.
    if (length > DDGetMaxDatagram() - QV_DATAGRAM_HEADER - 8) return QV_NAL_ERR_GENERIC;
    const int posted = PostPeriodEnded(static_cast<const uint8_t*>(payload), length);
    Out o = SendTo(kEndGamePeriod, QV_DEST_SESSION, nullptr, nullptr, uint32_t(4 + length));
    if (posted || o.code) return QV_NAL_ERR_GENERIC;
    if (length) std::memcpy(o.m + 4, payload, length);
    const qvNALProvider* p = DDGetProvider();
    if (p && p->ArbitrateGamePeriod)
        if (const int code = p->ArbitrateGamePeriod()) return code;
    s_session.periodState = 0;
    DDPostEvent(QV_EVT_ARBITRATION_ENDED);
    return 0;
}

int DropMember(qvDDMember& member)
{
    // The layer removes the record itself after this call; only the announcement is ours.
    if (!s_session.accepting || !DDIsHost()) return 0;
    for (qvDDMember* n = DDGetFirstMember(); n; n = DDGetNextMember(n)) {
        if (!Remote(n) || n == &member) continue;
        Out o = ToMember(kMemberleft, n);
        if (o.code) continue;
        // Bit 0x1 is always set here, so the receivers mark the member; on an ordinary leave
        // RemoveMember sets it only for one marked before.
        o.m[3] = uint8_t(0x1 | (LeaveFlag() ? 0x2 : 0));
        std::memcpy(o.m + 4, member.identity, 36);
    }
    return DDFlush(0x7F);
}

} // namespace

// ---- Public ----------------------------------------------------------------------------------
int qv_Session_RegisterClasses()
{
    Session& ss = s_session;
    // Stays false until the whole table is in. If a row fails, SendTo refuses every message
    // instead of sending under ids that belong to other classes.
    ss.registered = false;
    for (int i = 0; i < QV_SESSION_CLASS_COUNT; ++i) {
        const ClassRow& row = kClasses[i];
        qvDDClassDesc d;
        d.name = row.name;
        d.flags = row.flags;
        d.length = row.length;
        d.handler = row.handler;
        d.delivered = row.delivered;
        d.failed = row.failed;
        if (DDRegisterMessageClass(d) != 0) return qv_Fail(QV_DD_ERR_CLASS);
        // Only the first id is kept. The rest are computed from it, so nothing else may register a
        // class while this loop runs.
        if (i == 0) ss.first = d.id;
    }
    ss.registered = true;
    return 0;
}

bool qv_Session_Registered() { return s_session.registered; }
uint16_t qv_Session_FirstClass() { return s_session.first; }

void qv_Session_Install(qvNALProvider& p, qvDDAddress (*localAddress)())
{
    // Fills in the session operations and leaves the provider's other entries alone. The address
    // callback is shared state, so the provider installed last decides it.
    s_session.localAddress = localAddress;
    p.EnumSessions = EnumSessions;
    p.CreateSession = CreateSession;
    p.JoinSession = JoinSession;
    p.LeaveSession = LeaveSession;
    p.CreatePlayer = CreatePlayer;
    p.DestroyPlayer = DestroyPlayer;
    p.StartGamePeriod = StartGamePeriod;
    p.EndGamePeriod = EndGamePeriod;
    p.DropMember = DropMember;
}

void qv_Session_Reset()
{
    Session& ss = s_session;
    // Carried over by hand because the assignment below wipes the rest, including the drop counts.
    // The join limits and the joinable switch return to their defaults too, so a caller that
    // changed them sets them again after a reset.
    const bool registered = ss.registered;
    const uint16_t first = ss.first;
    auto local = ss.localAddress;
    auto extra = ss.extraKeys;
    ss = Session{};
    ss.registered = registered;
    ss.first = first;
    ss.localAddress = local;
    ss.extraKeys = extra;
}

void qv_Session_CancelJoin()
{
    Session& ss = s_session;
    // The host is not told. With the state at 0, CurrentPrejoin and OnJoinrep ignore whatever
    // still arrives for the abandoned attempt.
    ss.joinState = 0;
    ss.deadline = 0;
    ss.delivered = ss.noticed = ss.replied = false;
    ss.result = 0;
    ss.joinAddress = qvDDAddress{};
}

// Closes the session to new joins and hides it from searches; members already in are not affected.
void qv_Session_SetJoinable(bool yes) { s_session.joinable = yes; }
void qv_Session_SetLocalAddress(qvDDAddress (*localAddress)()) { s_session.localAddress = localAddress; }

void qv_Session_SetJoinLimits(uint32_t prejoinMs, uint32_t joinMs)
{
    s_session.prejoinMs = prejoinMs;
    s_session.joinMs = joinMs;
}

void qv_Session_SetExtraKeys(qvSessionExtraKeys callback) { s_session.extraKeys = callback; }

std::string qv_Session_BuildText(const qvDDSessionDesc& s, uint16_t gcnt, uint32_t limit)
{
    std::string text;
    auto append = [&](const char* key, const std::string& value) {
        // The 2 in the sum stands for the two backslashes and the 1 for the final terminator:
        // "players" with value 4 adds 10 characters and is taken only if 11 still fit.
        const std::string v = Escape(value);
        // A pair that does not fit is left out; later, shorter ones may still fit.
        if (text.size() + std::strlen(key) + v.size() + 2 + 1 > limit) return;
        text += '\\';
        text += key;
        text += '\\';
        text += v;
    };
    // One byte more than the field, so a name that fills it completely still ends in a zero.
    char name[sizeof s.name + 1] = {};
    std::memcpy(name, s.name, sizeof s.name);
    append("name", name);
    append("players", std::to_string(s.playerCount));
    append("max_players", std::to_string(s.playerLimit));
    append("current_max_players", std::to_string(CurrentMax(s)));
    append("members", std::to_string(s.memberCount));
    append("max_members", std::to_string(s.memberLimit));
    if (!s.gameType.empty()) append("game_type", s.gameType);
    if (!s.gameVariant.empty()) append("game_variant", s.gameVariant);
    if (gcnt) append("gcnt", std::to_string(gcnt));
    char key[16];
    std::snprintf(key, sizeof key, "%08X", qv_Session_ProtocolKey());
    append("PROTOCOL", key);
    if (s_session.extraKeys) {
        std::string extra;
        s_session.extraKeys(extra);
        // The extra pairs are added whole or not at all, since a cut could leave a key without its
        // value. The callback supplies them ready-made, with separators and escapes.
        if (text.size() + extra.size() + 1 <= limit) text += extra;
    }
    return text;
}

bool qv_Session_TextValue(const std::string& text, const char* key, std::string& value)
{
    // Pairs: "\key\value", repeated; a key is compared whole, so a value that holds the text
    // of a later key changes nothing.
    size_t at = 0;
    while (at < text.size() && text[at] == '\\') {
        // In "\name\Bob\players\3" a search for players finds the first key ending at 5 and its
        // value at 9, sees name, moves to 9, and then reads 3. A key without a value ends the
        // search as not found, with value untouched.
        const size_t keyEnd = text.find('\\', at + 1);
        if (keyEnd == std::string::npos) return false;
        const size_t valueEnd = std::min(text.find('\\', keyEnd + 1), text.size());
        if (text.compare(at + 1, keyEnd - at - 1, key) == 0) {
            // The limit of 255 applies to the escaped text, before Unescape shortens it.
            value = Unescape(text.substr(keyEnd + 1, std::min<size_t>(valueEnd - keyEnd - 1, 255)));
            return true;
        }
        at = valueEnd;
    }
    return false;
}

bool qv_Session_ParseText(const std::string& text, qvDDSessionDesc& out)
{
    std::string name;
    // The name is the one key a listing must have. Missing counts read as 0, but a malformed one
    // rejects the whole text, and out may then be partly filled.
    if (!qv_Session_TextValue(text, "name", name)) return false;
    out = qvDDSessionDesc{};
    std::snprintf(out.name, sizeof out.name, "%s", name.c_str());
    if (!ParseCount(text, "players", out.playerCount) || !ParseCount(text, "max_players", out.playerLimit) ||
        !ParseCount(text, "current_max_players", out.currentMaxPlayers) || !ParseCount(text, "members", out.memberCount) ||
        !ParseCount(text, "max_members", out.memberLimit))
        return false;
    qv_Session_TextValue(text, "game_type", out.gameType);
    qv_Session_TextValue(text, "game_variant", out.gameVariant);
    // The raw text is kept because JoinStep reads the PROTOCOL value from it later.
    out.text = text;
    return true;
}

uint32_t qv_Session_ProtocolKey()
{
    // Hashes all registered classes in order, not just the session layer's, so both machines must
    // have registered the same ones by the time keys are compared. The name goes in with its
    // terminator, which keeps neighbouring fields apart.
    uint32_t h = QV_FNV32_BASIS;
    for (int i = 0; i < DDGetClassCount(); ++i) {
        const qvDDClassDesc* c = DDGetClass(i);
        if (!c) continue;
        const char* name = c->name ? c->name : "";
        h = qv_Fnv1a_32(name, std::strlen(name) + 1, h);
        h = qv_Fnv1a_32Word(h, c->flags);
        h = qv_Fnv1a_32Word(h, c->length);
    }
    return h;
}

// The live list, not a copy: it grows as answers arrive and empties when a search starts.
const std::list<qvDDSessionDesc>& qv_Session_List() { return s_session.current; }
int qv_Session_GamePeriodState() { return s_session.periodState; }
int qv_Session_JoinState() { return s_session.joinState; }
int qv_Session_LeaveOutcome() { return s_session.leaveOutcome; }
bool qv_Session_AcceptingJoins() { return s_session.accepting; }
bool qv_Session_Lost() { return s_session.lost; }
int qv_Session_RequestsSent() { return s_session.requests; }
// Bit x is set once the member acknowledged the introduction of member x, and its own bit once it
// asked to be introduced.
uint32_t qv_Session_ConfirmedMask(const qvDDMember& member) { return member.migrationMask; }
qvSessionDropCounts qv_Session_DropCounts() { return s_session.drops; }
