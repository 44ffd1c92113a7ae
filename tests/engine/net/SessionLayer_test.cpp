// The session layer on the in-memory provider: the test plays the other machines byte by byte
// (the layer is one per process) on a scripted clock.
#include "NetTestKit.h"

#include "engine/net/DataDistInternal.h" // DDRequestDrop: the layer drops a member itself
#include "engine/net/SessionLayer.h"

#include "engine/net/HostMigration.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using namespace NetTestKit;

// A peer's public half of the key agreement in a join, a join reply or an introduction: the
// curve's base point (9, then zeros) is a valid half of a key pair.
constexpr uint8_t kPeerHalf = 9;

// Loopback address, port 39999, handed to the layer as a function that tells it this machine's own
// address.
qvDDAddress Self() { return qv_NAL_Ipv4Address(0x7F000001u, 39999); }

// The provider is built once, on the first call, by installing the session layer's entries over a
// copy of the fake one. Being static, it outlives each fixture, so the pointer stored in a
// connection stays valid through repeated SetUp and TearDown.
qvNALProvider& SessionProvider()
{
    static qvNALProvider p = [] {
        qvNALProvider t = FakeProvider();
        qv_Session_Install(t, Self);
        return t;
    }();
    return p;
}

// These numbers are offsets from the session layer's first message class, not the classes on the
// wire: Cls adds QV_CLASS_LAYER_COUNT and SentTo takes it off again. They must follow the order in
// which the layer registers its classes, so a new class in the middle shifts the ones after it.
enum : int {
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
    kStartGamePeriod = 17,
    kEndGamePeriod = 18,
};

std::vector<std::string>& Events()
{
    static std::vector<std::string> e;
    return e;
}

// Each event becomes a string of its name and its fifth byte, so a member-left event for member 1
// is stored as "left:1". A message shorter than five bytes gives 0 instead of reading past its
// end, and ids from 7 up become "other" because the name table has seven entries.
int OnEvent(const qvDDMessageInfo& info)
{
    const uint16_t id = qv_GetU16(info.message) & QV_MSG_CLASS_MASK;
    const char* names[] = {"created", "createfailed", "destroyed", "transferred", "closed", "joined", "left"};
    Events().push_back(std::string(id < 7 ? names[id] : "other") + ":" + std::to_string(info.length >= 5 ? info.message[4] : 0));
    return 0;
}

// A copy of one message the layer sent, kept so that tests can look at it after the sent list is
// cleared. The id means something only when guaranteed is set.
struct Message {
    int cls = 0;
    std::vector<uint8_t> bytes; // from the header word to the last data byte
    uint16_t id = 0;            // guaranteed id (its trailer)
    bool guaranteed = false;
};

class Session : public ::testing::Test {
protected:
    ScriptedClock clock;
    qvNALConnection connection;
    // SetUp does not clear this map, so when a test restarts the layer by calling TearDown and
    // SetUp itself, a peer's ids go on from where they were instead of starting again at 700.
    std::map<int, uint16_t> nextId; // each peer's guaranteed ids

    // The layer's state is global to the process, so it is shut down and started afresh here. The
    // scripted clock goes in first, so that nothing started below reads real time, and the message
    // classes are registered before the connection starts. Several tests call this again inside a
    // loop to give each case a new layer.
    void SetUp() override
    {
        clock.ms = 0;
        clock.waits = 0;
        clock.onWait = nullptr;
        qv_Time_SetSource(&clock);
        qv_Time_Reset();
        qv_Time_Start();
        Net() = FakeNet{};
        Events().clear();
        DDShutdown();
        ASSERT_EQ(DDInitialise(), 0);
        ASSERT_EQ(qv_Session_RegisterClasses(), 0);
        // The class offsets used by the tests hold only if the session's classes come directly
        // after the lower layer's own, so a shift stops the test here rather than in puzzling
        // failures later.
        ASSERT_EQ(qv_Session_FirstClass(), QV_CLASS_LAYER_COUNT);
        qv_Session_Reset();
        connection.provider = &SessionProvider();
        ASSERT_EQ(DDStartConnection(connection), 0);
        for (uint16_t e : {QV_EVT_PLAYER_CREATED, QV_EVT_PLAYER_CREATE_FAILED, QV_EVT_PLAYER_DESTROYED, QV_EVT_SESSION_CLOSED, QV_EVT_MEMBER_JOINED, QV_EVT_MEMBER_LEFT})
            DDSetEventHandler(e, OnEvent);
    }

    // The layer is shut down while the fake network and the clock are still in place. The time
    // source must be taken away at the end because the clock is a member of the fixture and is
    // destroyed with it.
    void TearDown() override
    {
        for (uint16_t e : {QV_EVT_PLAYER_CREATED, QV_EVT_PLAYER_CREATE_FAILED, QV_EVT_PLAYER_DESTROYED, QV_EVT_SESSION_CLOSED, QV_EVT_MEMBER_JOINED, QV_EVT_MEMBER_LEFT})
            DDSetEventHandler(e, nullptr);
        DDShutdown();
        Net() = FakeNet{};
        qv_Time_SetSource(nullptr);
        qv_Time_Reset();
    }

    static uint16_t Cls(int c) { return uint16_t(QV_CLASS_LAYER_COUNT + c); }

    // The first flush sends what the test's calls have queued, the service step takes in the
    // incoming datagrams, and the second flush sends the answers to them. Without the last one a
    // reply would not show in the sent list until a later frame.
    void Frame()
    {
        DDFlush(0x7F);
        DDService();
        DDFlush(0x7F);
    }

    // A message of class c, L bytes, filled by fill; guaranteed ones get the peer's next id.
    std::vector<uint8_t> Make(int peer, int c, uint32_t length, const std::function<void(uint8_t*)>& fill, bool guaranteed = true)
    {
        // The start-of-period message has a fixed size and so carries no length field. Its bytes 2
        // and 3 are left to the caller's fill function.
        const bool fixed = c == kStartGamePeriod;
        std::vector<uint8_t> m(length, 0);
        uint16_t word = Cls(c);
        if (guaranteed) word |= QV_MSG_GUARANTEED;
        // Lengths up to 255 fit in byte 2, which leaves byte 3 free for content, as the join
        // message uses it. A longer message sets the long flag and spends bytes 2 and 3 on a
        // 16-bit length: 36 is stored as one byte, 300 as two.
        if (!fixed && length > 255) word |= QV_MSG_LONG;
        qv_PutU16(m.data(), word);
        if (!fixed) {
            if (length > 255) qv_PutU16(m.data() + 2, length);
            else m[2] = uint8_t(length);
        }
        if (fill) fill(m.data());
        if (guaranteed) {
            // A peer's first guaranteed message gets id 700 and each later one the next number.
            // The id follows the message as two bytes, low byte first, and is not counted in the
            // length field, so a guaranteed message of 36 bytes takes 38 in the datagram.
            auto [it, fresh] = nextId.try_emplace(peer, uint16_t(700));
            (void)fresh;
            m.push_back(uint8_t(it->second));
            m.push_back(uint8_t(it->second >> 8));
            ++it->second;
        }
        return m;
    }

    // The message is only queued, as a datagram of its own. The layer sees it when it next
    // services the network, so a test has to run a Frame, or a call that services by itself,
    // before it checks the effect.
    void Send(int peer, int c, uint32_t length, const std::function<void(uint8_t*)>& fill = nullptr, bool guaranteed = true)
    {
        Net().incoming.push_back(Incoming{PeerAddress(peer), Datagram({Make(peer, c, length, fill, guaranteed)})});
    }

    // An acknowledgement is four bytes: the class word without flags, then the id being confirmed,
    // low byte first. It bypasses Make because it has no length field and uses up none of the
    // peer's own ids.
    void Ack(int peer, uint16_t id)
    {
        std::vector<uint8_t> m = {QV_CLASS_GUARANTEE_REPLY, 0, uint8_t(id), uint8_t(id >> 8)};
        Net().incoming.push_back(Incoming{PeerAddress(peer), Datagram({m})});
    }

    // Every session message sent to the address (or, for a member, its transport address).
    std::vector<Message> SentTo(const qvDDAddress& to, int cls = -1)
    {
        // The result covers what was sent since the test last cleared the sent list, in sending
        // order, and a resent message appears once for each copy. Tests that count messages
        // therefore clear the list just before the step they examine.
        std::vector<Message> out;
        for (const Sent& s : Net().sent) {
            bool match = qv_NAL_SameAddress(s.destination, to);
            for (const qvDDAddress& t : s.targets) match = match || qv_NAL_SameAddress(t, to);
            if (!match) continue;
            ForEachMessage(s.bytes, [&](const uint8_t* m, uint32_t length, uint16_t word) {
                const int c = int(word & QV_MSG_CLASS_MASK) - QV_CLASS_LAYER_COUNT;
                // Classes below the session's own, such as acknowledgements, give a negative
                // offset and are skipped. With cls left at -1 the remaining classes are all
                // returned.
                if (c < 0 || (cls >= 0 && c != cls)) return;
                Message msg;
                msg.cls = c;
                msg.bytes.assign(m, m + length);
                msg.guaranteed = word & QV_MSG_GUARANTEED;
                // The trailer lies directly behind the message's counted length, so it is read
                // from the original buffer and is not part of the copied bytes.
                if (msg.guaranteed) msg.id = qv_GetU16(m + length);
                out.push_back(msg);
            });
        }
        return out;
    }

    // Opens a session with this machine as host and sole member. A failed ASSERT in here leaves
    // this helper but not the test that called it, so the test's own checks still run afterwards.
    void Host(uint16_t members = 4, uint16_t players = 4, const char* name = "Table")
    {
        qvDDSessionDesc d;
        std::snprintf(d.name, sizeof d.name, "%s", name);
        d.memberLimit = members;
        d.playerLimit = players;
        ASSERT_EQ(DDHostSession(d), 0);
        ASSERT_NE(DDGetLocalMember(), nullptr);
        ASSERT_EQ(DDGetHostMember(), DDGetLocalMember());
        ASSERT_TRUE(qv_Session_AcceptingJoins());
    }

    // Pre-join and join from a peer; the result of the host's reply (0: none) and the id.
    std::pair<int, int> AskToJoin(int peer, bool whenFull = false)
    {
        // Both requests are queued for one frame, so the host handles the pre-join before the
        // join. The sent list is cleared before that frame, so a reply found afterwards belongs to
        // this attempt. In the reply, byte 4 is the result and byte 6 the id given to the new
        // member.
        Send(peer, kPrejoin, 6, [](uint8_t* m) { qv_PutU16(m + 4, 700); });
        Send(peer, kJoin, 36, [whenFull](uint8_t* m) {
            m[3] = whenFull;
            m[4] = kPeerHalf;
        });
        Net().sent.clear();
        Frame();
        const auto replies = SentTo(PeerAddress(peer), kJoinrep);
        if (replies.empty()) return {0, -1};
        return {replies.back().bytes[4], replies.back().bytes[6]};
    }

    void Confirm(int peer)
    {
        Send(peer, kReqMemberInfo, 22, [peer](uint8_t* m) {
            const qvDDAddress a = qv_NAL_Ipv4Address(0x0A000001u, uint16_t(50000 + peer));
            m[4] = a.kind;
            m[5] = a.length;
            std::memcpy(m + 6, a.data, 16);
        });
        Frame();
    }

    // Acknowledges everything sent to the peer so far.
    void AckAll(int peer)
    {
        // Acknowledges what the sent list still holds, so a message sent before the last clear is
        // not covered. The frame at the end lets the layer send what it was holding back until the
        // acknowledgement, such as the players of a member just announced.
        for (const Message& m : SentTo(PeerAddress(peer)))
            if (m.guaranteed) Ack(peer, m.id);
        Frame();
    }
};

// ---- The session text --------------------------------------------------------------------------

TEST_F(Session, TextKeepsNamesAndEveryKey)
{
    // The names contain the characters the text format itself uses: the backslash that separates
    // keys and values, and a percent sign followed by hex digits, which must come back literally
    // and not be decoded.
    struct Case {
        const char* name;
        const char* gameType;
        uint32_t limit;
        bool typeKept;
    } cases[] = {
        {"Friday duel", "duel", 1300, true},
        {"back\\slash and 100% \\players\\9", "duel", 1300, true},
        {"%5C stays itself", "", 1300, false},
        {"Long type", nullptr, 1300, false}, // a game type too long for the text is left out
        {"Tight", "duel", 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvDDSessionDesc s;
        std::snprintf(s.name, sizeof s.name, "%s", c.name);
        s.playerCount = 2;
        s.playerLimit = 4;
        s.memberCount = 3;
        s.memberLimit = 8;
        // A null game type stands for one of 1400 characters, longer than the 1300 the text may
        // have. The builder has to leave out that pair as a whole, and the parsed type is then
        // empty.
        s.gameType = c.gameType ? c.gameType : std::string(1400, 't');
        s.gameVariant = "two-headed";
        const std::string text = qv_Session_BuildText(s, 812, c.limit);
        // The limit includes the terminating zero, hence the added 1.
        EXPECT_LE(text.size() + 1, c.limit);
        qvDDSessionDesc back;
        ASSERT_TRUE(qv_Session_ParseText(text, back));
        EXPECT_STREQ(back.name, c.name);
        EXPECT_EQ(back.playerCount, 2);
        EXPECT_EQ(back.playerLimit, 4);
        EXPECT_EQ(back.currentMaxPlayers, 4);
        EXPECT_EQ(back.memberCount, 3);
        EXPECT_EQ(back.memberLimit, 8);
        EXPECT_EQ(back.gameType, c.typeKept ? s.gameType : std::string());
        std::string gcnt, protocol;
        // With a limit of 120 the name, the counts and the type must still fit, but nothing is
        // asked of the later keys, so these are checked for the roomy limit alone.
        if (c.limit == 1300) {
            EXPECT_EQ(back.gameVariant, "two-headed"); // keys after a skipped one still come
            ASSERT_TRUE(qv_Session_TextValue(text, "gcnt", gcnt));
            EXPECT_EQ(gcnt, "812");
            EXPECT_TRUE(qv_Session_TextValue(text, "PROTOCOL", protocol));
        }
    }
}

TEST_F(Session, BadTextsAreRefused)
{
    // Each of these texts breaks one rule: nothing at all, no name, a count that is not a number,
    // one that is too large, a negative one, and a key with an empty value. The parser refuses the
    // whole text and does not fall back to a default for the bad field.
    qvDDSessionDesc d;
    for (const char* text : {"", "\\players\\2", "\\name\\x\\players\\abc", "\\name\\x\\members\\99999", "\\name\\x\\max_players\\-1",
                             "\\name\\x\\players\\"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(qv_Session_ParseText(text, d));
    }
    ASSERT_TRUE(qv_Session_ParseText("\\name\\x\\players\\1\\name\\y", d));
    EXPECT_STREQ(d.name, "x"); // the first pair of a key counts
    const std::string longName = "\\name\\" + std::string(300, 'n');
    ASSERT_TRUE(qv_Session_ParseText(longName, d));
    // A name that is too long is cut and not refused: of 300 characters 127 remain, followed by
    // the terminator.
    EXPECT_EQ(std::strlen(d.name), 127u);
}

// ---- Search ------------------------------------------------------------------------------------

TEST_F(Session, SearchRepeatsAt333AndEndsAt1000)
{
    const qvNALProvider* p = DDGetProvider();
    void* head = nullptr;
    // Counts the search requests in everything sent so far. The list is not cleared during the
    // search, so the number is a running total.
    auto requests = [] {
        int n = 0;
        for (const Sent& s : Net().sent)
            ForEachMessage(s.bytes, [&](const uint8_t*, uint32_t, uint16_t word) { n += (word & QV_MSG_CLASS_MASK) == Cls(kSessionrequest); });
        return n;
    };
    EXPECT_EQ(p->EnumSessions(&head, 0, 1), QV_NAL_PENDING_SEARCH);
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(Net().sent.back().destination.kind, QV_ADDR_BROADCAST);
    // A host answers twice (to both requests): one listing, refreshed.
    const std::string text = "\\name\\Alpha\\players\\1\\max_players\\2\\members\\1\\max_members\\2";
    // The length is the text, its terminating zero and the four header bytes before it. The answer
    // is sent without a guarantee, so it has no trailer.
    auto answer = [&](int peer, const std::string& t) {
        Send(
            peer, kSessioninfo, uint32_t(t.size() + 1 + 4), [&](uint8_t* m) { std::memcpy(m + 4, t.c_str(), t.size() + 1); }, false);
    };
    answer(1, text);
    clock.ms = 333;
    EXPECT_EQ(p->EnumSessions(&head, 0, 1), QV_NAL_PENDING_SEARCH);
    EXPECT_EQ(requests(), 1);
    // The repeat comes when more than 333 ms have passed, so nothing new is sent at 333 and the
    // second request goes out at 334. No Frame runs in this part of the test: the search step
    // itself takes in the queued answers.
    clock.ms = 334;
    EXPECT_EQ(p->EnumSessions(&head, 0, 1), QV_NAL_PENDING_SEARCH);
    EXPECT_EQ(requests(), 2);
    answer(1, text);
    answer(2, "\\players\\1"); // no name: ignored
    answer(3, "\\name\\Beta\\players\\x");
    clock.ms = 1000;
    EXPECT_EQ(p->EnumSessions(&head, 0, 1), QV_NAL_PENDING_SEARCH);
    // The second request is 666 ms old here and still no third one goes out. The end has the same
    // strict comparison as the repeat: pending at 1000 ms, finished at 1001.
    EXPECT_EQ(requests(), 2);
    clock.ms = 1001;
    ASSERT_EQ(p->EnumSessions(&head, 0, 1), 0);
    ASSERT_EQ(head, &qv_Session_List());
    ASSERT_EQ(qv_Session_List().size(), 1u);
    const qvDDSessionDesc& d = qv_Session_List().front();
    EXPECT_STREQ(d.name, "Alpha");
    EXPECT_TRUE(qv_NAL_SameAddress(d.hostAddress, PeerAddress(1)));
    EXPECT_EQ(d.memberLimit, 2);
    // The two rejected answers are the one from peer 2, which has no name, and the one from peer
    // 3, whose player count is not a number.
    EXPECT_EQ(qv_Session_DropCounts().badText, 2u);
    // A flood of answers from ever new addresses stops at the list's bound.
    EXPECT_EQ(p->EnumSessions(&head, 0, 1), QV_NAL_PENDING_SEARCH);
    // Ten more hosts answer than the list may hold, each from its own address so that none merges
    // with an earlier entry. The surplus is dropped and the search goes on.
    for (int peer = 0; peer < int(QV_SESSION_LIST_LIMIT) + 10; ++peer) answer(100 + peer, text);
    Frame();
    EXPECT_EQ(qv_Session_List().size(), QV_SESSION_LIST_LIMIT);
    clock.ms += 1001;
    ASSERT_EQ(p->EnumSessions(&head, 0, 1), 0);
    // The next step starts a new search with an empty list.
    EXPECT_EQ(p->EnumSessions(&head, 0, 1), QV_NAL_PENDING_SEARCH);
    EXPECT_TRUE(qv_Session_List().empty());
}

TEST_F(Session, HostAnswersWithItsText)
{
    // The backslash in the name shows that the host escapes it when it builds the answer, since
    // the parsed name has to match again. The text starts behind the four header bytes, and the
    // string constructor stops at its terminating zero.
    Host(4, 2, "Back\\slash");
    Send(5, kSessionrequest, 4, nullptr, false);
    Frame();
    const auto info = SentTo(PeerAddress(5), kSessioninfo);
    ASSERT_EQ(info.size(), 1u);
    const std::string text(reinterpret_cast<const char*>(info[0].bytes.data() + 4));
    qvDDSessionDesc d;
    ASSERT_TRUE(qv_Session_ParseText(text, d));
    EXPECT_STREQ(d.name, "Back\\slash");
    EXPECT_EQ(d.memberCount, 1);
    EXPECT_EQ(d.memberLimit, 4);
    // Closed to joiners: no answer.
    DDSetJoinable(false);
    Net().sent.clear();
    Send(5, kSessionrequest, 4, nullptr, false);
    Frame();
    EXPECT_TRUE(SentTo(PeerAddress(5), kSessioninfo).empty());
}

// ---- Admission on the host ---------------------------------------------------------------------

TEST_F(Session, AdmissionResults)
{
    // The player limit is compared with the players that exist. With two places and one player a
    // place is free, so the joiner is admitted. With one place and one player it is refused, and
    // its wish to join even when full does not change that. The member limit counts the host, so a
    // limit of 1 leaves no room for anybody.
    struct Case {
        const char* what;
        uint16_t members, players;
        int playersBefore; // created by the host first
        bool closed, whenFull;
        int result;
    } cases[] = {
        {"admitted", 4, 4, 0, false, false, QV_JOINREP_ADMITTED},
        {"members full", 1, 4, 0, false, false, QV_JOINREP_FULL},
        {"closed", 4, 4, 0, true, false, QV_JOINREP_CLOSED},
        {"places full", 4, 2, 1, false, false, QV_JOINREP_ADMITTED},
        {"places full, no join when full", 4, 1, 1, false, false, QV_JOINREP_FULL},
        {"player limit reached even when full", 4, 1, 1, false, true, QV_JOINREP_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an unused layer, so the fixture is taken down and set up again by hand.
        // The test framework's own SetUp and TearDown still enclose the whole loop.
        TearDown();
        SetUp();
        Host(c.members, c.players);
        for (int i = 0; i < c.playersBefore; ++i) {
            qvNetworkPlayerDesc p;
            int handle = -1;
            ASSERT_EQ(DDGetProvider()->CreatePlayer(&p, &handle), 0);
        }
        // Closing has to come after Host, which asserts that a new session accepts joins.
        if (c.closed) DDSetJoinable(false);
        const auto [result, id] = AskToJoin(1, c.whenFull);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(DDGetSessionMemberCount(), c.result == QV_JOINREP_ADMITTED ? 2 : 1); // a refusal leaves no record
        if (c.result == QV_JOINREP_ADMITTED) {
            EXPECT_NE(DDFindMember(id), nullptr);
        }
    }
}

TEST_F(Session, SecondJoinFromOneAddressAndRepeatedJoin)
{
    Host();
    const auto first = AskToJoin(1);
    ASSERT_EQ(first.first, QV_JOINREP_ADMITTED);
    // The joiner repeats its join before its introduction: the same admission again.
    Send(1, kJoin, 36, [](uint8_t* m) { m[4] = kPeerHalf; });
    // Clearing the list removes the first reply, so the single one found below answers the
    // repeated join. It must carry the same id, because a second record for one joiner would use
    // up a member place.
    Net().sent.clear();
    Frame();
    auto again = SentTo(PeerAddress(1), kJoinrep);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].bytes[4], QV_JOINREP_ADMITTED);
    EXPECT_EQ(again[0].bytes[6], first.second);
    Confirm(1);
    // Once introduced, another join from that address is a second one.
    Send(1, kJoin, 36, [](uint8_t* m) { m[4] = kPeerHalf; });
    Net().sent.clear();
    Frame();
    again = SentTo(PeerAddress(1), kJoinrep);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].bytes[4], QV_JOINREP_MEMBER);
    EXPECT_EQ(DDGetSessionMemberCount(), 2);
}

TEST_F(Session, IntroductionAndPlayers)
{
    Host();
    qvNetworkPlayerDesc hostPlayer;
    std::snprintf(hostPlayer.name, sizeof hostPlayer.name, "Ann");
    int handle = -1;
    ASSERT_EQ(DDGetProvider()->CreatePlayer(&hostPlayer, &handle), 0);
    ASSERT_EQ(AskToJoin(1).first, QV_JOINREP_ADMITTED);
    Net().sent.clear();
    Confirm(1);
    // B learns of the host; the host's player follows once B acknowledges.
    auto joined = SentTo(PeerAddress(1), kMemberjoined);
    ASSERT_EQ(joined.size(), 1u);
    // Byte 3 of this message is the id of the member being announced, here the host itself.
    EXPECT_EQ(joined[0].bytes[3], DDGetLocalMember()->id);
    AckAll(1);
    auto created = SentTo(PeerAddress(1), kCreateplayer);
    ASSERT_EQ(created.size(), 1u);
    // Byte 4 tells the receiver whose player this is: 0x4 marks a player of the host, 0x1 goes to
    // the member that asked for the player, and 0 to the other members. The name starts at byte 5.
    EXPECT_EQ(created[0].bytes[4], 0x4);
    EXPECT_STREQ(reinterpret_cast<const char*>(created[0].bytes.data() + 5), "Ann");
    // C joins later: it learns of the host and B, and B learns of C.
    ASSERT_EQ(AskToJoin(2).first, QV_JOINREP_ADMITTED);
    Net().sent.clear();
    Confirm(2);
    EXPECT_EQ(SentTo(PeerAddress(2), kMemberjoined).size(), 2u);
    const auto aboutC = SentTo(PeerAddress(1), kMemberjoined);
    ASSERT_EQ(aboutC.size(), 1u);
    EXPECT_EQ(aboutC[0].bytes[3], DDFindMemberByAddress(PeerAddress(2))->id);
    AckAll(1);
    AckAll(2);
    // B asks for a player: every confirmed member hears of it, the requester's word only B.
    Net().sent.clear();
    Send(1, kReqcreateplayer, 164, [](uint8_t* m) {
        // The value at byte 4 belongs to the player and reaches every member, at byte 172 of the
        // answer. The word at byte 140 is for the requester to recognise its own request by, so it
        // comes back to B at byte 176 and reads 0 for C. Copying four bytes of the name includes
        // its terminator.
        qv_PutU32(m + 4, 0x11223344);
        std::memcpy(m + 10, "Bob", 4);
        qv_PutU32(m + 140, 0xCAFEF00D);
    });
    Frame();
    const auto toB = SentTo(PeerAddress(1), kCreateplayer);
    const auto toC = SentTo(PeerAddress(2), kCreateplayer);
    ASSERT_EQ(toB.size(), 1u);
    ASSERT_EQ(toC.size(), 1u);
    EXPECT_EQ(toB[0].bytes[4], 0x1);
    EXPECT_EQ(qv_GetU32(toB[0].bytes.data() + 176), 0xCAFEF00Du);
    EXPECT_EQ(toC[0].bytes[4], 0x0);
    EXPECT_EQ(qv_GetU32(toC[0].bytes.data() + 176), 0u);
    EXPECT_EQ(qv_GetU32(toC[0].bytes.data() + 172), 0x11223344u);
    qvDDPlayerRecord* bob = nullptr;
    ASSERT_EQ(DDFindPlayer(&bob, toB[0].bytes[169]), 0);
    // The name travels as single bytes and is kept in the record as a wide string.
    EXPECT_EQ(bob->name, L"Bob");
    EXPECT_EQ(bob->member, DDFindMemberByAddress(PeerAddress(1)));
    // C may not destroy B's player; B may.
    Send(2, kReqdestroyplayer, 6, [&](uint8_t* m) { m[4] = bob->id; });
    Frame();
    // The request from C came from a member that does not own the player, so the record must still
    // be there.
    EXPECT_EQ(DDFindPlayer(nullptr, toB[0].bytes[169]), 0);
    // The id is taken from the saved message and not from the record, which this request is about
    // to destroy.
    Send(1, kReqdestroyplayer, 6, [&](uint8_t* m) { m[4] = toB[0].bytes[169]; });
    Frame();
    Frame();
    EXPECT_NE(DDFindPlayer(nullptr, toB[0].bytes[169]), 0);
    // B leaves: C hears it, and the record goes.
    Net().sent.clear();
    Send(1, kLeave, 4);
    Frame();
    Frame();
    // The host passes the news on to C exactly once, and the two members left are the host and C.
    EXPECT_EQ(SentTo(PeerAddress(2), kMemberleft).size(), 1u);
    EXPECT_EQ(DDFindMemberByAddress(PeerAddress(1)), nullptr);
    EXPECT_EQ(DDGetSessionMemberCount(), 2);
}

// A joiner's player request can overtake its member information request on a lossy link (the
// information request lost and sent again): the host creates the player once the member is
// introduced, so the requester and the members already there all hear of it.
TEST_F(Session, APlayerAskedForBeforeTheIntroductionFollowsIt)
{
    Host();
    // C is fully in the session before B joins, so there is somebody who could wrongly hear of B's
    // player too early.
    ASSERT_EQ(AskToJoin(2).first, QV_JOINREP_ADMITTED);
    Confirm(2);
    AckAll(2);
    ASSERT_EQ(AskToJoin(1).first, QV_JOINREP_ADMITTED);
    Net().sent.clear();
    // B has been admitted but has not introduced itself, so the host must keep this request and
    // not answer it yet.
    Send(1, kReqcreateplayer, 164, [](uint8_t* m) {
        std::memcpy(m + 10, "Bob", 4);
        qv_PutU32(m + 140, 0xCAFEF00D);
    });
    Frame();
    // Nobody is told of a player whose member nobody knows yet.
    EXPECT_TRUE(SentTo(PeerAddress(1), kCreateplayer).empty());
    EXPECT_TRUE(SentTo(PeerAddress(2), kCreateplayer).empty());
    Confirm(1);
    const auto toB = SentTo(PeerAddress(1), kCreateplayer);
    const auto toC = SentTo(PeerAddress(2), kCreateplayer);
    ASSERT_EQ(toB.size(), 1u);
    EXPECT_EQ(toB[0].bytes[4], 0x1);
    EXPECT_EQ(qv_GetU32(toB[0].bytes.data() + 176), 0xCAFEF00Du);
    // C hears of B first, and of B's player once it has taken that in.
    EXPECT_TRUE(toC.empty());
    ASSERT_EQ(SentTo(PeerAddress(2), kMemberjoined).size(), 1u);
    AckAll(2);
    ASSERT_EQ(SentTo(PeerAddress(2), kCreateplayer).size(), 1u);
    // Byte 169 is the player's id, and it must be the same in both messages so that B and C speak
    // of one player.
    EXPECT_EQ(SentTo(PeerAddress(2), kCreateplayer)[0].bytes[169], toB[0].bytes[169]);
    qvDDPlayerRecord* bob = nullptr;
    ASSERT_EQ(DDFindPlayer(&bob, toB[0].bytes[169]), 0);
    EXPECT_EQ(bob->member, DDFindMemberByAddress(PeerAddress(1)));
    // The introduction asked again creates nothing more.
    Net().sent.clear();
    Confirm(1);
    EXPECT_TRUE(SentTo(PeerAddress(1), kCreateplayer).empty());
}

TEST_F(Session, HostPlayerRequestRefusedWhenFull)
{
    Host(4, 1);
    qvNetworkPlayerDesc p;
    ASSERT_EQ(DDGetProvider()->CreatePlayer(&p, nullptr), 0);
    // The joiner asks to be let in even when full, and the host's own player already holds the one
    // place, so it is still refused.
    ASSERT_EQ(AskToJoin(1, true).first, QV_JOINREP_FULL);
    TearDown();
    SetUp();
    Host(4, 2);
    ASSERT_EQ(DDGetProvider()->CreatePlayer(&p, nullptr), 0);
    ASSERT_EQ(AskToJoin(1).first, QV_JOINREP_ADMITTED);
    Confirm(1);
    AckAll(1);
    // B was admitted while one of the two places was free. The host now takes that place, so B is
    // a member but there is no room left for its player.
    ASSERT_EQ(DDGetProvider()->CreatePlayer(&p, nullptr), 0); // the host takes the last place
    Net().sent.clear();
    Send(1, kReqcreateplayer, 164, [](uint8_t* m) { qv_PutU32(m + 140, 77); });
    Frame();
    const auto answer = SentTo(PeerAddress(1), kCreateplayer);
    ASSERT_FALSE(answer.empty());
    // A refusal uses the same message as a success, with 0xFF in place of the player id. The
    // requester's word, 77, is returned with it so that the requester can tell which request
    // failed.
    EXPECT_EQ(answer.back().bytes[169], 0xFF);
    EXPECT_EQ(qv_GetU32(answer.back().bytes.data() + 176), 77u);
}

TEST_F(Session, DroppedMemberIsAnnouncedToTheOthers)
{
    Host();
    for (int peer : {1, 2}) {
        ASSERT_EQ(AskToJoin(peer).first, QV_JOINREP_ADMITTED);
        Confirm(peer);
        AckAll(peer);
    }
    qvDDMember* gone = DDFindMemberByAddress(PeerAddress(1));
    ASSERT_NE(gone, nullptr);
    // The id is copied now because the record is gone by the time the checks below need it.
    const uint8_t goneId = gone->id;
    Net().sent.clear();
    // This call only asks for the drop. The member is removed and the others are told while the
    // following frames run.
    DDRequestDrop(*gone);
    Frame();
    Frame();
    const auto left = SentTo(PeerAddress(2), kMemberleft);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].bytes[3] & 0x1, 0x1); // departing
    EXPECT_EQ(DDFindMember(goneId), nullptr);
    EXPECT_NE(std::find(Events().begin(), Events().end(), "left:" + std::to_string(goneId)), Events().end());
}

// ---- The joiner --------------------------------------------------------------------------------

class Joiner : public Session {
protected:
    // The entry this machine joins, as a search would have listed it. Peer 0 plays the host in all
    // the joiner tests.
    qvDDSessionDesc listed;

    void SetUp() override
    {
        Session::SetUp();
        std::snprintf(listed.name, sizeof listed.name, "Listed");
        listed.hostAddress = PeerAddress(0);
        listed.memberLimit = 4;
        listed.playerLimit = 4;
        // The text is built last because it is made from the fields above. Being made by this
        // machine's own builder, it also carries the PROTOCOL value of the classes registered
        // here, without which a join is refused at once.
        listed.text = qv_Session_BuildText(listed, 0, 1300);
    }

    // Moves the join forward by one step and returns at once, so a test can change the clock or
    // the network between two steps.
    int Step() { return DDJoinSession(listed); }

    // Runs the handshake to the join reply; the reply (0: none) is given by the host (peer 0)
    // or, for a forged one, by another peer.
    int Handshake(int result, int from = 0)
    {
        // The order is fixed: a pre-join goes out, the host's acknowledgement of it lets the join
        // go out, and the reply decides the result. With a result of 0 no reply is sent and the
        // join stays pending, which the time limit test relies on. A return of -1 means no
        // pre-join was sent.
        Net().sent.clear();
        EXPECT_EQ(Step(), QV_NAL_PENDING_JOIN);
        Frame();
        const auto pre = SentTo(PeerAddress(0), kPrejoin);
        if (pre.empty()) return -1;
        for (const Message& m : pre) Ack(0, m.id); // a stale pre-join of an earlier attempt too
        Frame();
        EXPECT_EQ(Step(), QV_NAL_PENDING_JOIN);
        Frame();
        EXPECT_EQ(SentTo(PeerAddress(0), kJoin).size(), 1u);
        if (result) {
            Send(from, kJoinrep, 60, [result](uint8_t* m) {
                m[4] = uint8_t(result);
                m[28] = kPeerHalf;
                m[5] = 0; // the host's id
                m[6] = 2; // ours
            });
            Frame();
        }
        return Step();
    }
};

TEST_F(Joiner, Results)
{
    // Two reply values, QV_JOINREP_FULL and 2, both end as "full", while 9 shows that an unknown
    // value becomes the generic error and is not taken for an admission.
    struct Case {
        int reply;
        int code;
    } cases[] = {{QV_JOINREP_ADMITTED, 0}, {QV_JOINREP_FULL, QV_DD_ERR_FULL}, {2, QV_DD_ERR_FULL}, {QV_JOINREP_CLOSED, QV_DD_ERR_CLOSED}, {QV_JOINREP_MEMBER, QV_DD_ERR_GENERIC}, {9, QV_DD_ERR_GENERIC}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        TearDown();
        SetUp();
        EXPECT_EQ(Handshake(c.reply), c.code);
        if (c.code == 0) {
            EXPECT_EQ(DDGetRunLevel(), 3);
            ASSERT_NE(DDGetLocalMember(), nullptr);
            EXPECT_EQ(DDGetLocalMember()->id, 2);
            ASSERT_NE(DDGetHostMember(), nullptr);
            EXPECT_EQ(DDGetHostMember()->id, 0);
            Frame();
            EXPECT_EQ(SentTo(PeerAddress(0), kReqMemberInfo).size(), 1u);
        } else {
            // A refused joiner falls back to run level 2, with the connection still up but no
            // member records left behind, so it can try another session.
            EXPECT_EQ(DDGetRunLevel(), 2);
            EXPECT_EQ(DDGetFirstMember(), nullptr);
        }
    }
}

TEST_F(Joiner, TimeLimitsOnTheScriptedClock)
{
    // The socket transport's limits, and the storefront's slower ones.
    struct Case {
        uint32_t prejoin, join;
    } cases[] = {{QV_SESSION_PREJOIN_MS, QV_SESSION_JOIN_MS}, {25000, 30000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prejoin);
        TearDown();
        SetUp();
        if (c.prejoin != QV_SESSION_PREJOIN_MS) qv_Session_SetJoinLimits(c.prejoin, c.join);
        // No confirmation of the pre-join in time: 133.
        EXPECT_EQ(Step(), QV_NAL_PENDING_JOIN);
        // The limit is reached at exactly its own length: one millisecond earlier the join is
        // still pending. With a limit of 25000 that means pending at 24999 and failed at 25000.
        clock.ms += c.prejoin - 1;
        EXPECT_EQ(Step(), QV_NAL_PENDING_JOIN);
        clock.ms += 1;
        EXPECT_EQ(Step(), QV_SESSION_ERR_NO_ANSWER);
        // No reply to the join in time; a reply from another address does not count.
        EXPECT_EQ(Handshake(0), QV_NAL_PENDING_JOIN);
        // This reply is well formed and says "admitted", but it comes from peer 7 and not from the
        // host. It is counted and dropped, and it neither completes the join nor restarts its
        // limit: the clock has not moved since the join was sent, so the wait still ends after the
        // full join time.
        Send(7, kJoinrep, 60, [](uint8_t* m) {
            m[4] = QV_JOINREP_ADMITTED;
            m[28] = kPeerHalf;
        });
        Frame();
        EXPECT_EQ(qv_Session_DropCounts().joinReplyElsewhere, 1u);
        clock.ms += c.join - 1;
        EXPECT_EQ(Step(), QV_NAL_PENDING_JOIN);
        clock.ms += 1;
        EXPECT_EQ(Step(), QV_DD_ERR_GENERIC);
    }
}

TEST_F(Joiner, HostWithAnotherClassTableIsRefused)
{
    // One text has a different PROTOCOL value and the other has none at all. Both are refused from
    // the listing alone, before a datagram is sent to the host.
    listed.text = "\\name\\Other\\PROTOCOL\\00000000";
    EXPECT_EQ(Step(), QV_DD_ERR_RUN_LEVEL);
    listed.text = "\\name\\Old";
    EXPECT_EQ(Step(), QV_DD_ERR_RUN_LEVEL);
    EXPECT_TRUE(Net().sent.empty());
}

TEST_F(Joiner, ForgedSendersAreDropped)
{
    ASSERT_EQ(Handshake(QV_JOINREP_ADMITTED), 0);
    // The host introduces member 1 at peer 1.
    Send(0, kMemberjoined, 74, [](uint8_t* m) {
        m[3] = 1;
        m[42] = kPeerHalf;
        const qvDDAddress a = PeerAddress(1);
        m[24] = a.kind;
        m[25] = a.length;
        std::memcpy(m + 26, a.data, 16);
    });
    Frame();
    // Peer 1 has to be a real member for what follows. Its messages are then refused because it is
    // not the host, and not merely because its address is unknown.
    ASSERT_NE(DDFindMember(1), nullptr);
    EXPECT_TRUE(qv_NAL_SameAddress(DDFindMember(1)->address, PeerAddress(1)));
    struct Row {
        const char* what;
        int cls;
        uint32_t length;
    } rows[] = {
        {"member joined", kMemberjoined, 74},
        {"member left", kMemberleft, 40},
        {"create player", kCreateplayer, 200},
        {"destroy player", kDestroyplayer, 6},
        {"session lost", kSessionlost, 4},
        {"start period", kStartGamePeriod, 8},
        {"end period", kEndGamePeriod, 4},
    };
    uint32_t expected = qv_Session_DropCounts().notFromHost;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row is sent by peer 1 in the form the host would use, which for the start of a
        // period means without a guarantee. The counter has to rise by one per row, so a class
        // that skips the sender check fails under its own name.
        Send(
            1, r.cls, r.length, [](uint8_t* m) { m[3] = 9; }, r.cls != kStartGamePeriod);
        Frame();
        EXPECT_EQ(qv_Session_DropCounts().notFromHost, ++expected);
    }
    EXPECT_EQ(DDGetRunLevel(), 3);
    EXPECT_FALSE(qv_Session_Lost());
    EXPECT_EQ(qv_Session_GamePeriodState(), 0);
    // A pre-join from a member is dropped too.
    Send(1, kPrejoin, 6);
    Frame();
    EXPECT_EQ(qv_Session_DropCounts().prejoinFromMember, 1u);
    // From the host, the same classes are taken.
    Send(0, kCreateplayer, 200, [](uint8_t* m) {
        // Here 0x4 marks the host's own player and byte 169 gives it id 3. The record must then
        // belong to the host member.
        m[4] = 0x4;
        std::memcpy(m + 5, "Hostess", 8);
        m[169] = 3;
    });
    Send(
        0, kStartGamePeriod, 8, [](uint8_t* m) { qv_PutU32(m + 4, 1234); }, false);
    Frame();
    qvDDPlayerRecord* p = nullptr;
    ASSERT_EQ(DDFindPlayer(&p, 3), 0);
    EXPECT_EQ(p->member, DDGetHostMember());
    EXPECT_EQ(qv_Session_GamePeriodState(), 3);
    // An id of 0xFF is the host's refusal of a player, and it reaches the game as a "create
    // failed" event instead of a new record.
    Send(0, kCreateplayer, 200, [](uint8_t* m) { m[169] = 0xFF; });
    Frame();
    Frame();
    EXPECT_NE(std::find(Events().begin(), Events().end(), "createfailed:0"), Events().end());
    // The host ends the game period.
    Send(0, kEndGamePeriod, 6, [](uint8_t* m) { m[4] = 0x42; });
    Frame();
    EXPECT_EQ(qv_Session_GamePeriodState(), 0);
    // The host closes the session.
    Send(0, kSessionlost, 4);
    Frame();
    Frame();
    EXPECT_TRUE(qv_Session_Lost());
    EXPECT_EQ(DDGetRunLevel(), 2);
}

TEST_F(Joiner, ClientLeaveWaitsForTheHostsAcknowledgement)
{
    // The host acknowledges the n-th copy of the leave (0: never); the first copies are lost.
    struct Case {
        const char* what;
        // The value is the number of the copy that gets the acknowledgement, counted from 1. With
        // 2 the first copy counts as lost and the answer comes after the resend.
        size_t ackCopy;
        bool hostLost;
        int outcome;
    } cases[] = {
        {"first copy acknowledged", 1, false, 1},
        {"first copy lost, the resent one acknowledged", 2, false, 1},
        {"never acknowledged", 0, false, 3},
        {"the host ends the session meanwhile", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_EQ(Handshake(QV_JOINREP_ADMITTED), 0);
        Net().sent.clear();
        const int64_t start = clock.ms;
        bool acked = false, told = false;
        // DDLeaveSession blocks until it has an outcome, so the test cannot act between steps. The
        // clock calls this function at each wait instead, and there the test plays the host. The
        // two flags make it answer once, since the copies remain in the sent list and would match
        // again on the next wait.
        clock.onWait = [&] {
            const auto copies = SentTo(PeerAddress(0), kLeave);
            if (c.ackCopy && !acked && copies.size() >= c.ackCopy) {
                Ack(0, copies.back().id);
                acked = true;
            }
            if (c.hostLost && !told && !copies.empty()) {
                Send(0, kSessionlost, 4);
                told = true;
            }
        };
        ASSERT_EQ(DDLeaveSession(), 0);
        // The function refers to local variables of this loop pass, so it is removed before they
        // go out of scope.
        clock.onWait = nullptr;
        const auto copies = SentTo(PeerAddress(0), kLeave);
        ASSERT_FALSE(copies.empty());
        for (const Message& m : copies) EXPECT_EQ(m.id, copies[0].id) << "resent, not sent anew";
        // The outcomes seen here are 1 for an acknowledged leave, 3 for one that ran out of time,
        // and 0 when the host ended the session first and there was nothing left to wait for.
        EXPECT_EQ(qv_Session_LeaveOutcome(), c.outcome);
        const int64_t waited = clock.ms - start;
        if (c.outcome == 3) {
            EXPECT_GE(waited, int64_t(QV_SESSION_LEAVE_MS));
            // Time moves in wait steps, so the end may overshoot the limit a little. Two steps are
            // allowed for that.
            EXPECT_LE(waited, int64_t(QV_SESSION_LEAVE_MS) + 2 * QV_DD_WAIT_STEP_MS);
            EXPECT_GE(copies.size(), 5u); // the ring's growing timer over two seconds
        } else {
            EXPECT_LT(waited, 1000);
            if (c.ackCopy) {
                EXPECT_EQ(copies.size(), c.ackCopy);
            }
        }
        EXPECT_EQ(DDGetRunLevel(), 2);
        EXPECT_EQ(DDGetFirstMember(), nullptr);
        // However the leave ended, no guaranteed message may stay queued, or it would be resent to
        // a host this machine no longer belongs to.
        EXPECT_EQ(DDGuaranteedPending(), 0);
    }
}

TEST_F(Joiner, JoinWaitRunsOnTheEngineClock)
{
    // The host (peer 0) answers the pre-join and the join while the wait blocks, or stays silent.
    struct Case {
        const char* what;
        bool answers;
        int reply;
        int code;
    } cases[] = {
        {"admitted", true, QV_JOINREP_ADMITTED, 0},
        {"full", true, QV_JOINREP_FULL, QV_DD_ERR_FULL},
        {"silent host", false, 0, QV_SESSION_ERR_NO_ANSWER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Net().sent.clear();
        bool prejoinAcked = false, replied = false;
        // The blocking join is answered from inside its waits. The join goes out only after the
        // pre-join is acknowledged, so the two answers fall in different waits, and each flag
        // keeps its answer from being given twice.
        clock.onWait = [&] {
            if (!c.answers) return;
            if (const auto pre = SentTo(PeerAddress(0), kPrejoin); !pre.empty() && !prejoinAcked) {
                Ack(0, pre.back().id);
                prejoinAcked = true;
            }
            if (!SentTo(PeerAddress(0), kJoin).empty() && !replied) {
                const int reply = c.reply;
                Send(0, kJoinrep, 60, [reply](uint8_t* m) {
                    m[4] = uint8_t(reply);
                    m[28] = kPeerHalf;
                    m[5] = 0;
                    m[6] = 2;
                });
                replied = true;
            }
        };
        EXPECT_EQ(DDJoinSessionWait(listed), c.code);
        clock.onWait = nullptr;
        EXPECT_GT(clock.waits, 0) << "each pass waits on the clock";
        if (c.answers) {
            EXPECT_LT(clock.ms, 1000);
        } else {
            // SetUp put the clock at 0, so its reading is the time spent. A silent host uses up
            // the pre-join limit and the join limit never begins.
            EXPECT_GE(clock.ms, int64_t(QV_SESSION_PREJOIN_MS));
            EXPECT_LE(clock.ms, int64_t(QV_SESSION_PREJOIN_MS) + 2 * QV_DD_WAIT_STEP_MS);
        }
        EXPECT_EQ(DDGetRunLevel(), c.code == 0 ? 3 : 2);
    }
}

TEST_F(Session, HostLeaveWithMigrationHandsTheSessionOn)
{
    // The migration classes are registered after the session's own, which SetUp has already done.
    // The first of them therefore has the offset QV_SESSION_CLASS_COUNT, the number used with
    // SentTo below.
    ASSERT_EQ(DDRegisterMigrationMessages(), 0);
    Host();
    ASSERT_EQ(AskToJoin(1).first, QV_JOINREP_ADMITTED);
    Confirm(1);
    ASSERT_EQ(DDResetMigration(QV_MIGRATE_ALWAYS), 0);
    DDSetJoinable(false);
    ASSERT_TRUE(DDIsMigrationPossible());
    Net().sent.clear();
    ASSERT_EQ(DDLeaveSession(), 0);
    EXPECT_EQ(SentTo(PeerAddress(1), QV_SESSION_CLASS_COUNT).size(), 1u) << "InitiateHostArbitration";
    // A session-lost message would make the remaining member end the session, so it must not go
    // out when the session is handed over.
    EXPECT_TRUE(SentTo(PeerAddress(1), kSessionlost).empty()) << "the session goes on without this machine";
    EXPECT_EQ(DDGetRunLevel(), 2);
}

TEST_F(Session, HostLeaveWithoutMigrationLosesTheSession)
{
    Host();
    ASSERT_EQ(AskToJoin(1).first, QV_JOINREP_ADMITTED);
    Confirm(1);
    // A game period is running when the host leaves, so the leave has two things to announce: the
    // end of the period and the end of the session. The member must get each of them once.
    ASSERT_EQ(DDGetProvider()->StartGamePeriod(nullptr), 0);
    EXPECT_EQ(qv_Session_GamePeriodState(), 3);
    Net().sent.clear();
    ASSERT_EQ(DDLeaveSession(), 0);
    EXPECT_EQ(SentTo(PeerAddress(1), kSessionlost).size(), 1u);
    EXPECT_EQ(SentTo(PeerAddress(1), kEndGamePeriod).size(), 1u);
    EXPECT_EQ(qv_Session_GamePeriodState(), 0);
    // After the leave this machine is no longer a host, so it must stop admitting joiners although
    // the connection itself stays up at run level 2.
    EXPECT_FALSE(qv_Session_AcceptingJoins());
    EXPECT_EQ(DDGetRunLevel(), 2);
}

} // namespace
