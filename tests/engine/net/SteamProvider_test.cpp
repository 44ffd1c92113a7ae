// The storefront transport in one process: this process's layer runs over the local store as
// user A, and the test plays user B through a second store of the same folder, byte by byte.
// Packets both ways, voice packets, own and foreign packets, sequence accounting, session
// requests, lobby data read into session descriptions, and hosting a session as a lobby.
#include "engine/net/MessagePacking.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/SteamProvider.h"
#include "engine/storefront/LocalLobbies.h"
#include "engine/storefront/LocalStorefront.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamNetworking.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> g_voice;
std::vector<int> g_voiceMembers;

void TakeVoice(const uint8_t* data, size_t size, int member, void*)
{
    g_voice.emplace_back(data, data + size);
    g_voiceMembers.push_back(member);
}

class SteamProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brannoc-steamnet-XXXXXX";
        folder = mkdtemp(pattern);
        setenv("BRANNOC_STOREFRONT_DIR", folder.c_str(), 1);
        unsetenv("BRANNOC_STOREFRONT_APP_ID");
        setenv("BRANNOC_STOREFRONT_USER", "bob.conf", 1);
        b = std::make_unique<QV::LocalStorefront>();
        ASSERT_TRUE(b->Start());
        setenv("BRANNOC_STOREFRONT_USER", "alice.conf", 1);
        QV::Storefront::Instance().SetBackend(std::make_unique<QV::LocalStorefront>());
        ASSERT_EQ(qv_Steam_Initialise("game"), 0);
        unsetenv("BRANNOC_STOREFRONT_USER");
        a = qv_Steam_GetSteamID();
        ASSERT_EQ(qv_Steam_StartTransport(), 0);
        EXPECT_EQ(qv_Steam_StartTransport(), QV_NAL_ERR_GENERIC) << "installed once";
        qvNALConnection* list = nullptr;
        ASSERT_EQ(DDEnumerateConnections(&list, 1), 0);
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list->name, "Steam");
        ASSERT_EQ(DDStartConnection(*list), 0);
        qv_NAL_FreeConnections(list);
        qv_Steam_SetVoiceReceiver(TakeVoice, nullptr);
        g_voice.clear();
        g_voiceMembers.clear();
    }
    void TearDown() override
    {
        qv_Steam_SetVoiceReceiver(nullptr, nullptr);
        DDShutdown();
        qv_Steam_StopTransport();
        qv_Steam_Shutdown();
        QV::Storefront::Instance().SetBackend(nullptr);
        b.reset();
        unsetenv("BRANNOC_STOREFRONT_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // A's socket is opened by its first network call; B must know where it is.
    void OpenA() { QV::Storefront::Instance().Backend()->SendP2PPacket(b->UserId(), "x", 1, 5); }
    static std::vector<uint8_t> Datagram(uint16_t sequence, size_t size = 40)
    {
        std::vector<uint8_t> d(size, 0);
        qv_NAL_WriteHeader(d.data(), uint16_t(size), sequence, 1234);
        return d;
    }
    // Reads what the provider hands the layer (bounded: loopback delivery is immediate).
    bool ReceiveOne(qvNALReceiveRecord& r)
    {
        for (int i = 0; i < 2000; ++i) {
            qv_Steam_RunCallbacks();
            qv_Steam_Provider().Receive(r);
            if (r.datagram) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }
    bool PumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000; ++i) {
            qv_Steam_RunCallbacks();
            std::vector<QV::StorefrontEvent> events;
            b->PumpNetwork(events);
            for (const auto& e : events) bEvents.push_back(e);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    std::string folder;
    std::unique_ptr<QV::LocalStorefront> b;
    std::vector<QV::StorefrontEvent> bEvents;
    uint64_t a = 0;
};

TEST_F(SteamProviderTest, PacketsVoiceOwnAndForeignPacketsAndSequences)
{
    OpenA();
    b->AcceptP2PSession(a);
    b->SendP2PPacket(a, "not a datagram at all", 21, 0);
    std::vector<uint8_t> voice(20, 0);
    qv_PutU32(voice.data() + 4, QV_DATAGRAM_MARKER);
    voice[9] = 7;
    b->SendP2PPacket(a, voice.data(), uint32_t(voice.size()), 0);
    const std::vector<uint8_t> first = Datagram(4);
    b->SendP2PPacket(a, first.data(), uint32_t(first.size()), 0);

    // B is no member of A's lobby (there is none): its session is refused and nothing arrives.
    qvNALReceiveRecord r;
    for (int i = 0; i < 50; ++i) {
        qv_Steam_RunCallbacks();
        qv_Steam_Provider().Receive(r);
        ASSERT_EQ(r.datagram, nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(qv_Steam_DropCounts().refusedSession, 1u);

    // A accepts B (it sends to it): the waiting packets come through in order.
    ASSERT_TRUE(qv_Steam_SendP2PPacket(b->UserId(), "y", 1, 5));
    ASSERT_TRUE(QV::Storefront::Instance().Backend()->AcceptP2PSession(b->UserId()));
    ASSERT_TRUE(ReceiveOne(r));
    EXPECT_EQ(qv_Steam_DropCounts().badMarker, 1u) << "the foreign packet";
    ASSERT_EQ(g_voice.size(), 1u) << "the voice packet went to voice chat, not to the layer";
    EXPECT_EQ(g_voice[0], voice);
    EXPECT_EQ(g_voiceMembers[0], -1);
    EXPECT_EQ(r.length, first.size());
    EXPECT_EQ(r.sender, nullptr) << "no member: delivered without a sender";
    EXPECT_EQ(qv_Steam_AddressUser(r.address), b->UserId());
    EXPECT_EQ(r.senderClock, 1234u);

    // A member's sequence gap: 7 after 4 counts two lost datagrams.
    uint8_t block[36] = {};
    qvDDMember* m = nullptr;
    ASSERT_EQ(DDAddMember(&m, block, 0, 5), 0);
    m->address = qv_Steam_UserAddress(b->UserId());
    m->lastSequence = 4;
    m->flags |= QV_MEMBER_SILENT;
    const std::vector<uint8_t> later = Datagram(7);
    b->SendP2PPacket(a, later.data(), uint32_t(later.size()), 0);
    ASSERT_TRUE(ReceiveOne(r));
    EXPECT_EQ(r.sender, m);
    EXPECT_EQ(m->lostDatagrams, 2u);
    EXPECT_FALSE(m->flags & QV_MEMBER_SILENT);
    b->SendP2PPacket(a, voice.data(), uint32_t(voice.size()), 0);
    b->SendP2PPacket(a, later.data(), uint32_t(later.size()), 0);
    ASSERT_TRUE(ReceiveOne(r));
    EXPECT_EQ(g_voiceMembers.back(), 5) << "a member's voice names the member";

    // Voice sends to a member reach it on channel 0.
    std::vector<uint8_t> words(30, 0);
    qv_PutU32(words.data() + 4, QV_DATAGRAM_MARKER);
    ASSERT_TRUE(qv_Steam_SendToMember(5, 65, words.data(), words.size(), nullptr));
    EXPECT_FALSE(qv_Steam_SendToMember(9, 65, words.data(), words.size(), nullptr)) << "no such member";
    uint32_t size = 0;
    ASSERT_TRUE(PumpUntil([&] { return b->P2PPacketAvailable(size, 0); }));
    uint8_t got[1200];
    uint64_t from = 0;
    ASSERT_TRUE(b->ReadP2PPacket(got, sizeof got, size, from, 0));
    EXPECT_EQ(std::vector<uint8_t>(got, got + size), words);
    EXPECT_EQ(from, a);

    // The provider's own datagrams travel with the compact head: tag, the member's sequence and,
    // for a datagram holding a message that reads the clock, the clock; then the messages; own
    // packets are dropped. Received, each is the layer's datagram again: the full header (the
    // length field less itself), the sender's sequence and clock (0 when it did not travel), the
    // same messages.
    qvDDBundle bundle;
    bundle.buffer.assign(1200, 0xAB);
    bundle.capacity = 1200;
    bundle.used = 100;
    bundle.destination = qv_Steam_UserAddress(b->UserId());
    struct Form {
        bool clocked;
        uint8_t tag;
        uint32_t head;
    };
    const Form forms[] = {{false, QV_STEAM_SHORT_TAG, QV_STEAM_SHORT_HEAD}, {true, QV_STEAM_COMPACT_TAG, QV_STEAM_COMPACT_HEAD}};
    uint16_t sequence = 0;
    for (const Form& f : forms) {
        SCOPED_TRACE(f.clocked ? "with the clock" : "without the clock");
        bundle.clocked = f.clocked;
        ASSERT_EQ(qv_Steam_Provider().Send(bundle), 0);
        ++sequence;
        ASSERT_TRUE(PumpUntil([&] { return b->P2PPacketAvailable(size, 0); }));
        ASSERT_TRUE(b->ReadP2PPacket(got, sizeof got, size, from, 0));
        ASSERT_EQ(size, 100u - QV_DATAGRAM_HEADER + f.head);
        EXPECT_EQ(got[0], f.tag);
        EXPECT_EQ(qv_GetU16(got + 1), sequence);
        if (f.clocked) {
            EXPECT_EQ(qv_GetU32(got + 3), qv_GetU32(bundle.buffer.data() + 8));
        }
        EXPECT_EQ(std::vector<uint8_t>(got + f.head, got + size), std::vector<uint8_t>(88, 0xAB));
        m->lastSequence = 0;
        b->SendP2PPacket(a, got, size, 0);
        ASSERT_TRUE(ReceiveOne(r));
        ASSERT_EQ(r.length, 100u);
        EXPECT_EQ(qv_GetU16(r.datagram), 98u);
        EXPECT_EQ(qv_GetU16(r.datagram + 2), sequence);
        EXPECT_EQ(qv_GetU32(r.datagram + 4), QV_DATAGRAM_MARKER);
        EXPECT_EQ(r.senderClock, f.clocked ? qv_GetU32(got + 3) : 0u);
        EXPECT_EQ(std::vector<uint8_t>(r.datagram + 12, r.datagram + 100), std::vector<uint8_t>(88, 0xAB));
    }
    bundle.clocked = true;
    // A compact head cut short, and a packet with neither the tag nor the marker, are dropped.
    const uint32_t bad = qv_Steam_DropCounts().badMarker;
    b->SendP2PPacket(a, got, QV_STEAM_COMPACT_HEAD - 1, 0);
    got[0] = QV_STEAM_SHORT_TAG;
    b->SendP2PPacket(a, got, QV_STEAM_SHORT_HEAD - 1, 0);
    got[0] = 0x11;
    b->SendP2PPacket(a, got, size, 0);
    b->SendP2PPacket(a, later.data(), uint32_t(later.size()), 0);
    ASSERT_TRUE(ReceiveOne(r));
    EXPECT_EQ(r.length, later.size());
    EXPECT_EQ(qv_Steam_DropCounts().badMarker, bad + 3);

    // A compact head that would read as the full form (the clock's upper bytes and the first
    // message byte spelling the marker) goes in the full form, and arrives as sent.
    {
        struct SetClock final : QV::ITimeSource {
            int64_t ms = 1000;
            int64_t Milliseconds() override { return ms; }
            void Wait(int64_t) override {}
            int64_t PreciseTicks() override { return 0; }
            int64_t PreciseFrequency() override { return 1000; }
        } clock;
        qv_Time_SetSource(&clock);
        qv_Time_Reset();
        qv_Time_Start();
        clock.ms += 0x53524107;
        bundle.buffer[12] = 0x45;
        const int code = qv_Steam_Provider().Send(bundle);
        qv_Time_SetSource(nullptr);
        qv_Time_Reset();
        qv_Time_Start();
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(PumpUntil([&] { return b->P2PPacketAvailable(size, 0); }));
        ASSERT_TRUE(b->ReadP2PPacket(got, sizeof got, size, from, 0));
        ASSERT_EQ(size, 100u);
        EXPECT_EQ(qv_GetU16(got), 98u);
        EXPECT_EQ(qv_GetU32(got + 4), QV_DATAGRAM_MARKER);
        EXPECT_EQ(qv_GetU16(got + 2), uint16_t(sequence + 1));
        b->SendP2PPacket(a, got, size, 0);
        ASSERT_TRUE(ReceiveOne(r));
        EXPECT_EQ(r.length, 100u);
        EXPECT_EQ(r.datagram[12], 0x45);
        bundle.buffer[12] = 0xAB;
    }

    qvDDBundle self;
    self.buffer.assign(1200, 0);
    self.capacity = 1200;
    self.used = 40;
    self.destination = qv_Steam_UserAddress(a);
    ASSERT_EQ(qv_Steam_Provider().Send(self), 0);
    for (int i = 0; i < 200 && qv_Steam_DropCounts().own == 0; ++i) {
        qv_Steam_Provider().Receive(r);
        EXPECT_EQ(r.datagram, nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(qv_Steam_DropCounts().own, 1u);

    qvDDBundle nowhere;
    nowhere.buffer.assign(1200, 0);
    nowhere.capacity = 1200;
    nowhere.destination.kind = 9;
    EXPECT_EQ(qv_Steam_Provider().Send(nowhere), QV_NAL_ERR_INVALID_ADDRESS);
}

TEST_F(SteamProviderTest, LobbyDataBecomesASessionDescriptionOnlyWhenSound)
{
    ASSERT_TRUE(b->CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, 4));
    std::vector<QV::StorefrontEvent> events;
    b->PumpNetwork(events);
    ASSERT_FALSE(events.empty());
    const uint64_t lobby = events.back().lobby;
    struct Key {
        const char* key;
        const char* value;
    };
    const Key good[] = {{"NAME", "bob's Game"}, {"GAME_TYPE", "duel"}, {"MAX_MEMBER", "4"}, {"MAX_PLAYER", "2"}, {"GAME_VARIANT", "classic"}, {"MATCH_TYPE", "MATCH_TYPE_RANKED"}, {"PROTOCOL", "0123ABCD"}};
    auto reset = [&] {
        for (const Key& k : good) b->SetLobbyData(lobby, k.key, k.value);
        b->SetLobbyData(lobby, "AI_TAKEOVER", "");
    };
    reset();
    qvDDSessionDesc d;
    EXPECT_FALSE(qv_Steam_ReadLobbyInfo(lobby, d)) << "no game server yet";
    ASSERT_TRUE(b->SetLobbyGameServer(lobby, 0, 0, b->UserId()));
    ASSERT_TRUE(qv_Steam_ReadLobbyInfo(lobby, d));
    EXPECT_STREQ(d.name, "bob's Game");
    EXPECT_EQ(d.playerLimit, 2);
    EXPECT_EQ(d.memberLimit, 4);
    EXPECT_EQ(d.memberCount, 1);
    EXPECT_EQ(d.playersInGame, 1) << "member limit - player limit - 1";
    EXPECT_TRUE(d.ranked);
    EXPECT_FALSE(d.aiTakeover);
    EXPECT_EQ(d.lobbyId, lobby);
    EXPECT_EQ(qv_Steam_AddressUser(d.hostAddress), b->UserId());

    struct Case {
        const char* key;
        const char* value;
        bool accepted;
        bool aiTakeover;
    };
    const Case cases[] = {
        {"AI_TAKEOVER", "YES", true, true},
        {"AI_TAKEOVER", "yes", true, false},
        {"NAME", "", false, false},
        {"GAME_VARIANT", "", false, false},
        {"MATCH_TYPE", "", false, false},
        {"MAX_PLAYER", "0", false, false},
        {"MAX_PLAYER", "5", false, false},
        {"MAX_PLAYER", "2x", false, false},
        {"MAX_MEMBER", "101", false, false},
        {"MAX_MEMBER", "100", true, false},
        {"PROTOCOL", "", false, false},
        {"NAME", "bad \xff name", false, false},
    };
    for (const Case& c : cases) {
        reset();
        ASSERT_TRUE(b->SetLobbyData(lobby, c.key, c.value));
        qvDDSessionDesc out;
        EXPECT_EQ(qv_Steam_ReadLobbyInfo(lobby, out), c.accepted) << c.key << "=" << c.value;
        if (c.accepted) {
            EXPECT_EQ(out.aiTakeover, c.aiTakeover) << c.key << "=" << c.value;
        }
    }
    reset();
    ASSERT_TRUE(b->SetLobbyData(lobby, "NAME", std::string(256, 'n')));
    EXPECT_FALSE(qv_Steam_ReadLobbyInfo(lobby, d)) << "a name over 255 bytes";
}

TEST_F(SteamProviderTest, HostingMakesALobbyWithTheHostKeys)
{
    qvDDSessionDesc session;
    std::snprintf(session.name, sizeof session.name, "ignored");
    session.playerLimit = 4;
    session.memberLimit = 4;
    session.playersInGame = 4;
    session.reservedPlayers = 3;
    session.gameType = "duel";
    session.gameVariant = "classic";
    ASSERT_EQ(DDHostSessionWait(session), 0);
    const uint64_t lobby = qv_Steam_CurrentLobby();
    ASSERT_NE(lobby, 0u);
    EXPECT_TRUE(DDIsHost());
    EXPECT_EQ(qv_Steam_GetLobbyOwner(lobby), a);
    EXPECT_EQ(b->LobbyData(lobby, "NAME"), "alice's Game") << "the persona's, not the machine's";
    EXPECT_EQ(b->LobbyData(lobby, "PUBLIC_SLOTS"), "0") << "4 players of 4";
    EXPECT_EQ(b->LobbyData(lobby, "MATCH_TYPE"), "MATCH_TYPE_PLAYER");
    EXPECT_EQ(b->LobbyData(lobby, "CURRENT_AIPLAYERS"), "0");
    EXPECT_FALSE(b->LobbyData(lobby, "PROTOCOL").empty());
    uint32_t ip = 0;
    uint16_t port = 0;
    uint64_t server = 0;
    ASSERT_TRUE(b->LobbyGameServer(lobby, ip, port, server));
    EXPECT_EQ(server, a);

    // Not listed while its places are taken; listed once the option makes room.
    QV::StorefrontLobbyFilter slots;
    slots.key = "PUBLIC_SLOTS";
    slots.numeric = true;
    slots.number = 1;
    slots.comparison = QV::STOREFRONT_CMP_GREATER_OR_EQUAL;
    ASSERT_TRUE(b->RequestLobbyList({slots}));
    std::vector<QV::StorefrontEvent> events;
    b->PumpNetwork(events);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().count, 0u);
    DDSetPlayersInGame(1); // the layer passes it on as option 23
    EXPECT_EQ(b->LobbyData(lobby, "PUBLIC_SLOTS"), "3");

    // Closing the session closes the lobby at once (and again later, by the upkeep).
    qvNALOption option{21, 0};
    qv_Steam_Provider().SetOption(option);
    EXPECT_FALSE(qv_Steam_LobbyJoinableFlag());
    EXPECT_EQ(qv_Steam_LobbyJoinableRepeats(), 5);
    ASSERT_TRUE(b->JoinLobby(lobby));
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& e : bEvents) {
            if (e.kind == QV::STOREFRONT_LOBBY_ENTER) return true;
        }
        return false;
    }));
    EXPECT_EQ(bEvents.back().response, QV::STOREFRONT_ENTER_LOCKED);

    // The host-changed hook: with data it only reports; without it the lobby names this machine.
    int value = 1;
    EXPECT_TRUE(qv_Steam_HostChanged(nullptr, &value));
    EXPECT_TRUE(qv_Steam_HostChanged(nullptr, nullptr));
    ASSERT_EQ(DDLeaveSession(), 0);
    EXPECT_EQ(qv_Steam_CurrentLobby(), 0u);
    EXPECT_EQ(b->LobbyOwner(lobby), 0u) << "the lobby went with its only member";
    EXPECT_FALSE(qv_Steam_HostChanged(nullptr, nullptr)) << "no lobby";
}

// A join given up while its hand-shake with the lobby's game server is pending (its caller's wait
// ran out, or the connection stopped) leaves the lobby it entered, so the host's lobby no longer
// lists this user, and ends the session layer's hand-shake: a later join starts from its first
// step, not the abandoned one's.
TEST_F(SteamProviderTest, AJoinGivenUpLeavesTheLobbyAndEndsTheHandShake)
{
    OpenA();
    ASSERT_TRUE(b->ListenForLobbyEvents());
    ASSERT_TRUE(b->CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, 4));
    uint64_t lobby = 0;
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& e : bEvents)
            if (e.kind == QV::STOREFRONT_LOBBY_CREATED) lobby = e.lobby;
        return lobby != 0;
    }));
    // B names itself the game server but never answers the pre-join.
    ASSERT_TRUE(b->SetLobbyGameServer(lobby, 0, 0, b->UserId()));
    char key[16];
    std::snprintf(key, sizeof key, "%08X", qv_Session_ProtocolKey());
    ASSERT_TRUE(b->SetLobbyData(lobby, "PROTOCOL", key));
    auto member = [&] {
        for (int i = 0; i < b->LobbyMemberCount(lobby); ++i)
            if (b->LobbyMemberByIndex(lobby, i) == a) return true;
        return false;
    };
    struct Case {
        const char* what;
        std::function<void()> giveUp;
        bool started; // the connection after it
    } cases[] = {
        {"the caller's wait ran out", [] { qv_Steam_CancelJoin(); }, true},
        {"the connection stopped", [] { ASSERT_EQ(DDStopConnection(), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (DDGetRunLevel() < 2) {
            qvNALConnection* list = nullptr;
            ASSERT_EQ(DDEnumerateConnections(&list, 1), 0);
            ASSERT_EQ(DDStartConnection(*list), 0);
            qv_NAL_FreeConnections(list);
        }
        qvDDSessionDesc d;
        d.lobbyId = lobby;
        ASSERT_EQ(DDJoinSession(d), QV_NAL_PENDING_JOIN);
        EXPECT_EQ(qv_Steam_JoinStep(), 1) << "the lobby asked to be entered";
        ASSERT_TRUE(PumpUntil([&] {
            DDJoinSession(d);
            return qv_Steam_JoinStep() == 2;
        })) << "step "
            << qv_Steam_JoinStep();
        EXPECT_EQ(qv_Session_JoinState(), 2) << "the pre-join is waiting for its notice";
        EXPECT_EQ(qv_Steam_CurrentLobby(), lobby);
        ASSERT_TRUE(PumpUntil(member));

        c.giveUp();
        EXPECT_EQ(qv_Steam_JoinStep(), 0);
        EXPECT_EQ(qv_Session_JoinState(), 0);
        EXPECT_EQ(qv_Steam_CurrentLobby(), 0u);
        EXPECT_TRUE(PumpUntil([&] { return !member(); })) << "the host's lobby still lists this user";
        EXPECT_EQ(DDGetRunLevel() >= 2, c.started);
    }
    // Nothing pending: giving up changes nothing.
    qv_Steam_CancelJoin();
    EXPECT_EQ(qv_Steam_JoinStep(), 0);
}

} // namespace

namespace {

// The layer's own data-block class (guaranteed, of variable length) and a plain acknowledgement
// (the reply class, fixed at 4 bytes) in the layer's form: word, length, data 0x60 + index, id.
std::vector<uint8_t> LayerMessages()
{
    std::vector<uint8_t> m;
    for (uint16_t id : {300, 301}) {
        const uint16_t word = uint16_t(QV_CLASS_DATA_BLOCK) | uint16_t(QV_MSG_GUARANTEED);
        m.insert(m.end(), {uint8_t(word), uint8_t(word >> 8), 6, 0x63, 0x64, 0x65, uint8_t(id), uint8_t(id >> 8)});
    }
    m.insert(m.end(), {QV_CLASS_GUARANTEE_REPLY, 0, 0x2C, 0x01});
    return m;
}

} // namespace

// A datagram of messages the layer wrote goes packed (its own tag, each message's kind byte,
// length and data, the second id as a step), and the receiver hands the layer the datagram as it
// was. A packed datagram that does not unpack is dropped whole and counted, and what follows it
// comes through.
TEST_F(SteamProviderTest, MessagesTravelPackedAndAPackingThatDoesNotUnpackIsDropped)
{
    OpenA();
    b->AcceptP2PSession(a);
    b->SendP2PPacket(a, "not a datagram at all", 21, 0);
    qvNALReceiveRecord r;
    for (int i = 0; i < 20; ++i) {
        qv_Steam_RunCallbacks();
        qv_Steam_Provider().Receive(r);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(qv_Steam_SendP2PPacket(b->UserId(), "y", 1, 5));
    ASSERT_TRUE(QV::Storefront::Instance().Backend()->AcceptP2PSession(b->UserId()));
    const std::vector<uint8_t> messages = LayerMessages();
    qvDDBundle bundle;
    bundle.buffer.assign(1200, 0);
    bundle.capacity = 1200;
    std::memcpy(bundle.buffer.data() + QV_DATAGRAM_HEADER, messages.data(), messages.size());
    bundle.used = uint32_t(QV_DATAGRAM_HEADER + messages.size());
    bundle.destination = qv_Steam_UserAddress(b->UserId());
    ASSERT_EQ(qv_Steam_Provider().Send(bundle), 0);
    uint32_t size = 0;
    ASSERT_TRUE(PumpUntil([&] { return b->P2PPacketAvailable(size, 0); }));
    uint8_t got[1200];
    uint64_t from = 0;
    ASSERT_TRUE(b->ReadP2PPacket(got, sizeof got, size, from, 0));
    const std::vector<uint8_t> packed = {QV_STEAM_PACKED_SHORT_TAG, 0, 0, QV_CLASS_DATA_BLOCK, 6, 0x63, 0x64, 0x65, 0x2C, 0x01,
                                         QV_CLASS_DATA_BLOCK, 6, 0x63, 0x64, 0x65, 0x02, QV_CLASS_GUARANTEE_REPLY, 0x2C, 0x01};
    EXPECT_EQ(std::vector<uint8_t>(got, got + size), packed);
    EXPECT_LT(size, bundle.used - QV_DATAGRAM_HEADER + QV_STEAM_SHORT_HEAD);

    // Back to A: the layer's datagram, byte for byte after the header.
    b->SendP2PPacket(a, got, size, 0);
    ASSERT_TRUE(ReceiveOne(r));
    ASSERT_EQ(r.length, bundle.used);
    EXPECT_EQ(qv_GetU32(r.datagram + 4), QV_DATAGRAM_MARKER);
    EXPECT_EQ(std::vector<uint8_t>(r.datagram + QV_DATAGRAM_HEADER, r.datagram + r.length), messages);

    // Messages whose packed form would read as the full header (the length 65 and the data after
    // it spelling the marker at bytes 4 to 7) go in the layer's form instead, and arrive as sent.
    {
        std::vector<uint8_t> spelling(65, 0);
        qv_PutU16(spelling.data(), uint16_t(QV_CLASS_DATA_BLOCK) | uint16_t(QV_MSG_GUARANTEED));
        spelling[2] = uint8_t(QV_DATAGRAM_MARKER); // the length, 65, is the marker's first byte
        spelling[3] = uint8_t(QV_DATAGRAM_MARKER >> 8);
        spelling[4] = uint8_t(QV_DATAGRAM_MARKER >> 16);
        spelling[5] = uint8_t(QV_DATAGRAM_MARKER >> 24);
        spelling.insert(spelling.end(), {0x2C, 0x01});
        qvDDBundle marked = bundle;
        std::memcpy(marked.buffer.data() + QV_DATAGRAM_HEADER, spelling.data(), spelling.size());
        marked.used = uint32_t(QV_DATAGRAM_HEADER + spelling.size());
        ASSERT_EQ(qv_Steam_Provider().Send(marked), 0);
        ASSERT_TRUE(PumpUntil([&] { return b->P2PPacketAvailable(size, 0); }));
        ASSERT_TRUE(b->ReadP2PPacket(got, sizeof got, size, from, 0));
        EXPECT_EQ(got[0], QV_STEAM_SHORT_TAG);
        EXPECT_EQ(size, spelling.size() + QV_STEAM_SHORT_HEAD);
        b->SendP2PPacket(a, got, size, 0);
        ASSERT_TRUE(ReceiveOne(r));
        ASSERT_EQ(r.length, marked.used);
        EXPECT_EQ(std::vector<uint8_t>(r.datagram + QV_DATAGRAM_HEADER, r.datagram + r.length), spelling);
    }

    // Damaged packings: a kind that stands for nothing, a length past the end, a head cut short.
    std::vector<uint8_t> meaningless = packed, pastEnd = packed;
    meaningless[3] = QV_PACK_REGISTERED_LENGTH + QV_CLASS_GUARANTEE_REPLY; // a fixed class has no registered length
    pastEnd[4] = 60;
    std::vector<uint8_t> cut(packed.begin(), packed.begin() + 2);
    const uint32_t before = qv_Steam_DropCounts().badPacking;
    for (const std::vector<uint8_t>* p : {&meaningless, &pastEnd, &cut}) b->SendP2PPacket(a, p->data(), uint32_t(p->size()), 0);
    b->SendP2PPacket(a, packed.data(), uint32_t(packed.size()), 0);
    ASSERT_TRUE(ReceiveOne(r));
    EXPECT_EQ(r.length, bundle.used) << "the good one after them";
    EXPECT_EQ(qv_Steam_DropCounts().badPacking, before + 3);
}
