// Who a datagram is from. An address names a machine but proves nothing: anyone on the path, or
// anyone who writes the address into a datagram of its own, can send from it. So each pair of a
// session's machines agrees a secret when they meet (an X25519 key agreement: each machine makes
// a key pair for the session and the pair exchange their public halves through the join and the
// host's member introductions, so watching them gives nothing away), and every datagram between
// the two carries a message authentication code of the secret (HMAC-SHA-256 truncated to its
// first 10 bytes, the standard truncated form: 80 bits, so a forger's chance per datagram is
// 2^-80) over the datagram's direction and the whole datagram. A datagram from a keyed member without the code, with a wrong
// one, or a replay of one already taken (its datagram sequence seen) is dropped and counted
// before any of it counts. The providers call this for every datagram they send to a member and
// every one they receive.
#pragma once

#include "engine/net/DataDist.h"

#include <cstddef>
#include <cstdint>

constexpr size_t QV_AUTH_TAG_BYTES = 10;
constexpr size_t QV_AUTH_PUBLIC_BYTES = 32;

// A new key pair for this machine (each session it hosts or joins); false when none can be made.
bool qv_Auth_NewSessionKey();
// The public half of the current key pair (32 bytes; zeros without one).
const uint8_t* qv_Auth_PublicKey();

// Agrees the pair's secret with a member from its public half. sendsTagged: whether datagrams to
// it carry the code at once (else only once the member has shown it holds the secret: a host
// answers a joiner's join before the joiner can know the secret). From now on the member's
// datagrams are taken only with a good code. False for a public half that gives no secret (a
// point of small order), one the member had agreed already differently, or without a key pair.
bool qv_Auth_KeyMember(qvDDMember& member, const uint8_t peerPublic[QV_AUTH_PUBLIC_BYTES], bool sendsTagged);
bool qv_Auth_MemberKeyed(const qvDDMember& member);

// Whether a datagram to the member carries the code.
bool qv_Auth_SendsTagged(const qvDDMember* member);
// The code of length bytes for the member (false without its key).
bool qv_Auth_Tag(const qvDDMember& member, const uint8_t* data, size_t length, uint8_t tag[QV_AUTH_TAG_BYTES]);

// What a provider does with a received datagram: data and length as they arrived, tagged when
// its last QV_AUTH_TAG_BYTES are a code, sequence the datagram's own. Plain: from a machine no
// pair secret is agreed with (no member, or not keyed yet), taken as such; Stranger: without a
// code from a keyed member that has not yet sent one (a joiner's datagrams from before it learnt
// the secret, the host's answers from before the joiner showed it): taken as from a machine that
// is no member, which may send only what such a machine may; Authenticated: a keyed member's
// with a good code, not seen before (the code's bytes are then no part of the datagram); Drop:
// counted, nothing of it to be used (once a member has sent one good code, everything it sends
// must carry one).
enum class qvAuthVerdict { Plain,
                           Stranger,
                           Authenticated,
                           Drop };
qvAuthVerdict qv_Auth_Check(qvDDMember* member, const uint8_t* data, size_t length, bool tagged, uint16_t sequence);

// The pair key's own state, kept with the member record.
struct qvDDPeerKey;
