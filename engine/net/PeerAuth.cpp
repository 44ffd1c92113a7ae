// The pair secrets of a session and the codes of its datagrams, with OpenSSL: X25519 for the
// agreement, SHA-256 to make a key of the shared secret and both public halves, HMAC-SHA-256 for
// the codes. Each member keeps a keyed HMAC context that is set back to its key for each datagram
// (no key set-up per datagram).
#include "engine/net/PeerAuth.h"

#include "engine/net/DataDistInternal.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstring>
#include <memory>

struct qvDDPeerKey {
    EVP_MAC_CTX* mac = nullptr;
    uint8_t peerPublic[QV_AUTH_PUBLIC_BYTES] = {};
    // Which way a datagram goes, first under the code: the sender's half is the lower of the two
    // (L) or not (H). Without it a datagram this machine sent could be reflected back to it as the
    // peer's.
    uint8_t sending = 'H', receiving = 'H';
    ~qvDDPeerKey() { EVP_MAC_CTX_free(mac); }
};

namespace {

constexpr char kKeyLabel[] = "Brannoc datagram key 1";

struct LocalKey {
    EVP_PKEY* pair = nullptr;
    uint8_t publicKey[QV_AUTH_PUBLIC_BYTES] = {};
    ~LocalKey() { EVP_PKEY_free(pair); }
};
LocalKey s_local;

EVP_MAC* Hmac()
{
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

bool Shared(const uint8_t peerPublic[QV_AUTH_PUBLIC_BYTES], uint8_t out[32])
{
    if (!s_local.pair) return false;
    EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublic, QV_AUTH_PUBLIC_BYTES);
    if (!peer) return false;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(s_local.pair, nullptr);
    size_t size = 32;
    const bool ok = ctx && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1 &&
                    EVP_PKEY_derive(ctx, out, &size) == 1 && size == 32;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    if (!ok) return false;
    // A point of small order gives the all-zero secret, which anyone can compute.
    uint8_t any = 0;
    for (size_t i = 0; i < 32; ++i) any = uint8_t(any | out[i]);
    return any != 0;
}

// SHA-256 of the label, the shared secret and the two public halves in byte order, so both
// machines of the pair make the same key.
bool PairKey(const uint8_t shared[32], const uint8_t peerPublic[QV_AUTH_PUBLIC_BYTES], uint8_t key[32])
{
    const uint8_t* a = s_local.publicKey;
    const uint8_t* b = peerPublic;
    if (std::memcmp(a, b, QV_AUTH_PUBLIC_BYTES) > 0) std::swap(a, b);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    unsigned size = 0;
    const bool ok = md && EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(md, kKeyLabel, sizeof kKeyLabel) == 1 && EVP_DigestUpdate(md, shared, 32) == 1 &&
                    EVP_DigestUpdate(md, a, QV_AUTH_PUBLIC_BYTES) == 1 && EVP_DigestUpdate(md, b, QV_AUTH_PUBLIC_BYTES) == 1 &&
                    EVP_DigestFinal_ex(md, key, &size) == 1 && size == 32;
    EVP_MD_CTX_free(md);
    return ok;
}

EVP_MAC_CTX* KeyedMac(const uint8_t key[32])
{
    if (!Hmac()) return nullptr;
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(Hmac());
    if (!ctx) return nullptr;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(ctx, key, 32, params) != 1) {
        EVP_MAC_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

bool Compute(EVP_MAC_CTX* mac, uint8_t direction, const uint8_t* data, size_t length, uint8_t tag[QV_AUTH_TAG_BYTES])
{
    uint8_t full[32];
    size_t size = 0;
    // A null key sets the context back to the key it holds.
    if (EVP_MAC_init(mac, nullptr, 0, nullptr) != 1 || EVP_MAC_update(mac, &direction, 1) != 1 || EVP_MAC_update(mac, data, length) != 1 ||
        EVP_MAC_final(mac, full, &size, sizeof full) != 1 || size != sizeof full)
        return false;
    std::memcpy(tag, full, QV_AUTH_TAG_BYTES);
    return true;
}

} // namespace

bool qv_Auth_NewSessionKey()
{
    EVP_PKEY_free(s_local.pair);
    s_local.pair = nullptr;
    std::memset(s_local.publicKey, 0, sizeof s_local.publicKey);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
    EVP_PKEY* pair = nullptr;
    const bool made = ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &pair) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!made) return false;
    size_t size = QV_AUTH_PUBLIC_BYTES;
    if (EVP_PKEY_get_raw_public_key(pair, s_local.publicKey, &size) != 1 || size != QV_AUTH_PUBLIC_BYTES) {
        EVP_PKEY_free(pair);
        std::memset(s_local.publicKey, 0, sizeof s_local.publicKey);
        return false;
    }
    s_local.pair = pair;
    return true;
}

const uint8_t* qv_Auth_PublicKey() { return s_local.publicKey; }

bool qv_Auth_KeyMember(qvDDMember& member, const uint8_t peerPublic[QV_AUTH_PUBLIC_BYTES], bool sendsTagged)
{
    if (member.peerKey) {
        // Agreed once for the session: a second introduction may only repeat it.
        if (std::memcmp(member.peerKey->peerPublic, peerPublic, QV_AUTH_PUBLIC_BYTES) != 0) return false;
        member.sendsTagged = member.sendsTagged || sendsTagged;
        return true;
    }
    uint8_t shared[32], key[32];
    if (!Shared(peerPublic, shared) || !PairKey(shared, peerPublic, key)) return false;
    auto made = std::make_shared<qvDDPeerKey>();
    made->mac = KeyedMac(key);
    OPENSSL_cleanse(shared, sizeof shared);
    OPENSSL_cleanse(key, sizeof key);
    if (!made->mac) return false;
    std::memcpy(made->peerPublic, peerPublic, QV_AUTH_PUBLIC_BYTES);
    made->sending = std::memcmp(s_local.publicKey, peerPublic, QV_AUTH_PUBLIC_BYTES) < 0 ? 'L' : 'H';
    made->receiving = std::memcmp(peerPublic, s_local.publicKey, QV_AUTH_PUBLIC_BYTES) < 0 ? 'L' : 'H';
    std::memcpy(member.publicKey, peerPublic, QV_AUTH_PUBLIC_BYTES);
    member.peerKey = std::move(made);
    member.sendsTagged = sendsTagged;
    member.keyProven = false;
    member.datagramsSeen = qvDDRepeatWindow{};
    return true;
}

bool qv_Auth_MemberKeyed(const qvDDMember& member) { return member.peerKey != nullptr; }

bool qv_Auth_SendsTagged(const qvDDMember* member) { return member && member->peerKey && member->sendsTagged; }

bool qv_Auth_Tag(const qvDDMember& member, const uint8_t* data, size_t length, uint8_t tag[QV_AUTH_TAG_BYTES])
{
    return member.peerKey && Compute(member.peerKey->mac, member.peerKey->sending, data, length, tag);
}

qvAuthVerdict qv_Auth_Check(qvDDMember* member, const uint8_t* data, size_t length, bool tagged, uint16_t sequence)
{
    qvDDDropCounts& drops = DDLayer().drops;
    const bool keyed = member && member->peerKey;
    if (!tagged) {
        if (!keyed) return qvAuthVerdict::Plain;
        if (!member->keyProven) return qvAuthVerdict::Stranger;
        ++drops.unauthenticated;
        return qvAuthVerdict::Drop;
    }
    if (!keyed || length < QV_AUTH_TAG_BYTES) {
        // A code nobody here can check: a stranger's datagram that claims a session with us.
        ++drops.unauthenticated;
        return qvAuthVerdict::Drop;
    }
    uint8_t tag[QV_AUTH_TAG_BYTES];
    const size_t body = length - QV_AUTH_TAG_BYTES;
    if (!Compute(member->peerKey->mac, member->peerKey->receiving, data, body, tag) || CRYPTO_memcmp(tag, data + body, QV_AUTH_TAG_BYTES) != 0) {
        ++drops.badTag;
        return qvAuthVerdict::Drop;
    }
    if (member->datagramsSeen.Check(sequence)) {
        ++drops.replayed;
        return qvAuthVerdict::Drop;
    }
    // It holds the secret: what goes back to it carries the code from now on, and what it sends
    // must.
    member->sendsTagged = true;
    member->keyProven = true;
    return qvAuthVerdict::Authenticated;
}
