// The pair secrets and datagram codes: two machines that exchange only their public halves agree
// the same secret (a second process plays the other machine), and a keyed member's datagram is
// taken only with its code, once.
#include "engine/net/PeerAuth.h"

#include "engine/net/DataDistInternal.h" // a member record is made whole here

#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool ReadAll(int fd, void* data, size_t size)
{
    auto* p = static_cast<uint8_t*>(data);
    while (size) {
        const ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size) { return write(fd, data, size) == ssize_t(size); }

const uint8_t kDatagram[] = "a datagram of the session, header and messages";

// What the other machine sends back: its public half, then the code of kDatagram under the pair's
// secret and the code of kDatagram under a secret it agreed with a stranger's half.
TEST(PeerAuth, TwoMachinesAgreeTheSecretFromTheirPublicHalvesAlone)
{
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(up[0]);
        close(down[1]);
        uint8_t theirs[QV_AUTH_PUBLIC_BYTES];
        qvDDMember host, stranger;
        uint8_t tag[QV_AUTH_TAG_BYTES], strangerTag[QV_AUTH_TAG_BYTES];
        uint8_t strangerHalf[QV_AUTH_PUBLIC_BYTES] = {9};
        const bool ok = qv_Auth_NewSessionKey() && WriteAll(up[1], qv_Auth_PublicKey(), QV_AUTH_PUBLIC_BYTES) &&
                        ReadAll(down[0], theirs, sizeof theirs) && qv_Auth_KeyMember(host, theirs, true) &&
                        qv_Auth_Tag(host, kDatagram, sizeof kDatagram, tag) && qv_Auth_KeyMember(stranger, strangerHalf, true) &&
                        qv_Auth_Tag(stranger, kDatagram, sizeof kDatagram, strangerTag) && WriteAll(up[1], tag, sizeof tag) &&
                        WriteAll(up[1], strangerTag, sizeof strangerTag);
        _exit(ok ? 0 : 1);
    }
    close(up[1]);
    close(down[0]);
    ASSERT_TRUE(qv_Auth_NewSessionKey());
    uint8_t theirs[QV_AUTH_PUBLIC_BYTES];
    ASSERT_TRUE(ReadAll(up[0], theirs, sizeof theirs));
    ASSERT_TRUE(WriteAll(down[1], qv_Auth_PublicKey(), QV_AUTH_PUBLIC_BYTES));
    uint8_t tag[QV_AUTH_TAG_BYTES], strangerTag[QV_AUTH_TAG_BYTES];
    ASSERT_TRUE(ReadAll(up[0], tag, sizeof tag));
    ASSERT_TRUE(ReadAll(up[0], strangerTag, sizeof strangerTag));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(up[0]);
    close(down[1]);

    qvDDMember joiner;
    ASSERT_TRUE(qv_Auth_KeyMember(joiner, theirs, false));
    EXPECT_FALSE(qv_Auth_SendsTagged(&joiner)); // until the joiner shows it holds the secret
    std::vector<uint8_t> datagram(kDatagram, kDatagram + sizeof kDatagram);
    datagram.insert(datagram.end(), strangerTag, strangerTag + sizeof strangerTag);
    EXPECT_EQ(qv_Auth_Check(&joiner, datagram.data(), datagram.size(), true, 1), qvAuthVerdict::Drop);
    datagram.resize(sizeof kDatagram);
    datagram.insert(datagram.end(), tag, tag + sizeof tag);
    EXPECT_EQ(qv_Auth_Check(&joiner, datagram.data(), datagram.size(), true, 1), qvAuthVerdict::Authenticated);
    EXPECT_TRUE(qv_Auth_SendsTagged(&joiner));
    // The code this machine makes for the same bytes to the joiner is another (the direction is
    // under the code), and reflected back as the joiner's it is refused.
    uint8_t mine[QV_AUTH_TAG_BYTES];
    ASSERT_TRUE(qv_Auth_Tag(joiner, kDatagram, sizeof kDatagram, mine));
    EXPECT_NE(std::memcmp(mine, tag, sizeof tag), 0);
    datagram.resize(sizeof kDatagram);
    datagram.insert(datagram.end(), mine, mine + sizeof mine);
    EXPECT_EQ(qv_Auth_Check(&joiner, datagram.data(), datagram.size(), true, 2), qvAuthVerdict::Drop);
}

// Every datagram of a keyed member, as it arrives: what is taken, and what is dropped under which
// count. Each row is a datagram after the one with sequence 5 was taken, the member's first code.
TEST(PeerAuth, AKeyedMembersDatagramsCountOnlyWithTheirCodeAndOnce)
{
    // A member keyed with this machine's own half: the codes made here read as the member's (both
    // directions are the same then), which is all this test needs of a peer.
    ASSERT_TRUE(qv_Auth_NewSessionKey());
    uint8_t half[QV_AUTH_PUBLIC_BYTES];
    std::memcpy(half, qv_Auth_PublicKey(), sizeof half);
    qvDDMember member;
    ASSERT_TRUE(qv_Auth_KeyMember(member, half, true));
    auto coded = [&](std::vector<uint8_t> body) {
        uint8_t tag[QV_AUTH_TAG_BYTES];
        EXPECT_TRUE(qv_Auth_Tag(member, body.data(), body.size(), tag));
        body.insert(body.end(), tag, tag + sizeof tag);
        return body;
    };
    const std::vector<uint8_t> body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const std::vector<uint8_t> good = coded(body);
    // Before its first code the member's plain datagrams are a stranger's (what it sent before it
    // knew the secret); from the first code on, every datagram must carry one.
    EXPECT_EQ(qv_Auth_Check(&member, body.data(), body.size(), false, 4), qvAuthVerdict::Stranger);
    ASSERT_EQ(qv_Auth_Check(&member, good.data(), good.size(), true, 5), qvAuthVerdict::Authenticated);

    std::vector<uint8_t> flipped = good;
    flipped[3] ^= 0x40;
    std::vector<uint8_t> badTag = good;
    badTag.back() ^= 1;
    const std::vector<uint8_t> other = coded({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    const std::vector<uint8_t> shortOne = {1, 2, 3};
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool tagged;
        uint16_t sequence;
        qvAuthVerdict verdict;
        uint32_t qvDDDropCounts::*counter;
    } rows[] = {
        {"no code", body, false, 6, qvAuthVerdict::Drop, &qvDDDropCounts::unauthenticated},
        {"a byte of the datagram changed", flipped, true, 6, qvAuthVerdict::Drop, &qvDDDropCounts::badTag},
        {"a byte of the code changed", badTag, true, 6, qvAuthVerdict::Drop, &qvDDDropCounts::badTag},
        {"shorter than a code", shortOne, true, 6, qvAuthVerdict::Drop, &qvDDDropCounts::unauthenticated},
        {"the taken datagram again", good, true, 5, qvAuthVerdict::Drop, &qvDDDropCounts::replayed},
        {"a new datagram", other, true, 6, qvAuthVerdict::Authenticated, nullptr},
        {"a late one, not seen before", other, true, 4, qvAuthVerdict::Authenticated, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const qvDDDropCounts before = DDGetDropCounts();
        EXPECT_EQ(qv_Auth_Check(&member, r.bytes.data(), r.bytes.size(), r.tagged, r.sequence), r.verdict);
        if (r.counter) {
            EXPECT_EQ(DDGetDropCounts().*r.counter, before.*r.counter + 1);
        }
    }

    // A machine no secret is agreed with: plain datagrams as before, a coded one nobody can check.
    qvDDMember stranger;
    EXPECT_EQ(qv_Auth_Check(&stranger, body.data(), body.size(), false, 1), qvAuthVerdict::Plain);
    EXPECT_EQ(qv_Auth_Check(nullptr, body.data(), body.size(), false, 0), qvAuthVerdict::Plain);
    EXPECT_EQ(qv_Auth_Check(nullptr, good.data(), good.size(), true, 0), qvAuthVerdict::Drop);
}

// A half that gives no secret (the all-zero one and another point of small order) is refused, and
// so is a second, different half for a member already keyed.
TEST(PeerAuth, HalvesThatGiveNoSecretOrChangeAreRefused)
{
    ASSERT_TRUE(qv_Auth_NewSessionKey());
    const uint8_t zero[QV_AUTH_PUBLIC_BYTES] = {};
    const uint8_t one[QV_AUTH_PUBLIC_BYTES] = {1};
    for (const uint8_t* half : {zero, one}) {
        qvDDMember m;
        EXPECT_FALSE(qv_Auth_KeyMember(m, half, true));
        EXPECT_FALSE(qv_Auth_MemberKeyed(m));
    }
    qvDDMember m;
    const uint8_t nine[QV_AUTH_PUBLIC_BYTES] = {9};
    uint8_t other[QV_AUTH_PUBLIC_BYTES];
    std::memcpy(other, qv_Auth_PublicKey(), sizeof other);
    ASSERT_TRUE(qv_Auth_KeyMember(m, nine, false));
    EXPECT_TRUE(qv_Auth_KeyMember(m, nine, false)); // a repeat of the same introduction
    EXPECT_FALSE(qv_Auth_KeyMember(m, other, true));
}

} // namespace
