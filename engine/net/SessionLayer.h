// The session layer both transport providers share: it finds sessions, hosts one, lets a machine
// join through the pre-join, join and member-information handshake, introduces the members to
// each other, creates and destroys players on the host's word, runs game periods and leaves.
// It works only through the data-distribution layer (DDSend, DDFlush, DDService, the member
// and player records) and reports to the game with the layer's events. A provider takes it by
// qv_Session_Install, which fills the session slots of its table.
// Nothing a peer claims is taken on trust: the classes only the host sends are taken only from
// the host member, a join reply only from the address the join went to, a pre-join only from a
// machine that is no member, and every count and text of a session description is checked.
#pragma once

#include "engine/net/DataDist.h"

#include <list>
#include <string>

constexpr uint32_t QV_SESSION_TEXT_LIMIT = 1300; // the session text with its terminating zero
constexpr int QV_SESSION_CLASS_COUNT = 20;
constexpr uint32_t QV_SESSION_SEARCH_REPEAT_MS = 333;
constexpr uint32_t QV_SESSION_SEARCH_END_MS = 1000;
constexpr uint32_t QV_SESSION_STALE_MS = 1501;
constexpr uint32_t QV_SESSION_PREJOIN_MS = 5000;
constexpr uint32_t QV_SESSION_JOIN_MS = 10000;
// How long a leaving client waits for the host to acknowledge its leave (resent meanwhile as
// every guaranteed message is): without it the host would keep the member as a ghost.
constexpr uint32_t QV_SESSION_LEAVE_MS = 2000;
constexpr size_t QV_SESSION_LIST_LIMIT = 256; // listings one search keeps

enum : int {
    QV_SESSION_ERR_NO_ANSWER = 133, // the host never confirmed the pre-join
    QV_SESSION_ERR_REFUSED = 183,   // any other refusal a host may add later
};

// Join reply results on the wire.
enum : uint8_t {
    QV_JOINREP_FULL = 1,
    QV_JOINREP_CLOSED = 3,
    QV_JOINREP_MEMBER = 4,
    QV_JOINREP_ADMITTED = 5,
    QV_JOINREP_REFUSED = 6, // the join's half of the key agreement gives no secret
};

// Registers the twenty session classes; call right after DDInitialise, before any other class,
// so their ids follow the layer's own. 179 when one cannot be registered.
int qv_Session_RegisterClasses();
bool qv_Session_Registered();
uint16_t qv_Session_FirstClass(); // the id of the join class
// Fills the session slots of a provider's table. localAddress names this machine's address.
void qv_Session_Install(qvNALProvider& provider, qvDDAddress (*localAddress)());
// The address the layer names this machine by; each provider sets its own when its connection
// starts (the table a provider filled last need not be the one in use).
void qv_Session_SetLocalAddress(qvDDAddress (*localAddress)());
// Back to no session, no search, no join (the provider's Initialise).
void qv_Session_Reset();
// Gives up a join hand-shake under way (a caller's wait ran out, or it stopped the connection):
// the layer waits for nothing more, and a late notice or reply of the host is not taken.
void qv_Session_CancelJoin();

// Whether joins are taken (the provider's option 21).
void qv_Session_SetJoinable(bool yes);
// How long a joiner waits for the host's notice of the pre-join and for its join reply (5 s and
// 10 s until a provider with slower peers sets others; qv_Session_Reset restores them).
void qv_Session_SetJoinLimits(uint32_t prejoinMs, uint32_t joinMs);

// The game's extra keys, appended to the session text after the layer's own.
using qvSessionExtraKeys = void (*)(std::string& text);
void qv_Session_SetExtraKeys(qvSessionExtraKeys callback);

// The session text: "\key\value" pairs, at most limit bytes with the terminating zero. A value
// holding "\" or "%" carries it as "%5C" or "%25", so a name may hold either.
std::string qv_Session_BuildText(const qvDDSessionDesc& session, uint16_t gcnt, uint32_t limit);
// The value of the first pair with the key (at most 255 bytes, escapes undone); false without it.
bool qv_Session_TextValue(const std::string& text, const char* key, std::string& value);
// A listed session from a host's text; false for a text without a name or with counts that are
// not decimal numbers of 0 to 32767.
bool qv_Session_ParseText(const std::string& text, qvDDSessionDesc& out);
// A hash of the registered class table (names, flags, lengths in order): peers with other
// tables would mis-deliver every message, so a joiner refuses a host with another one.
uint32_t qv_Session_ProtocolKey();

// The list of the last finished search (valid until the next search step).
const std::list<qvDDSessionDesc>& qv_Session_List();
int qv_Session_GamePeriodState(); // 0 none, 3 running
int qv_Session_JoinState();       // 0 idle, 2 waiting for the pre-join, 3 waiting for the reply
// How the last client leave ended: 0 none sent, 1 acknowledged, 2 given up by the ring, 3 out
// of time.
int qv_Session_LeaveOutcome();
bool qv_Session_AcceptingJoins();
bool qv_Session_Lost();
int qv_Session_RequestsSent(); // session requests of the current search
uint32_t qv_Session_ConfirmedMask(const qvDDMember& member);

// What the layer refused, by cause.
struct qvSessionDropCounts {
    uint32_t notFromHost = 0;        // a host-only class from another sender
    uint32_t joinReplyElsewhere = 0; // a join reply from an address the join did not go to
    uint32_t prejoinFromMember = 0;  // a pre-join from a member
    uint32_t notMember = 0;          // a member-only request from a stranger
    uint32_t badText = 0;            // a session text without a name or with bad counts
    uint32_t badMessage = 0;         // a message of the wrong length
    uint32_t heartbeatReplies = 0;   // counted, never answered
    uint32_t badKey = 0;             // a half of the key agreement that gives no secret, or another than before
};
qvSessionDropCounts qv_Session_DropCounts();
