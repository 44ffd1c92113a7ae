// Members, players, run levels, link timers and the layer's events through the loopback queue.
#include "NetTestKit.h"

#include <gtest/gtest.h>

namespace {

using namespace NetTestKit;

// Kept in a function-local static so that TestPlayer's callbacks and GameHandler append to one
// list, which makes their relative order checkable. It outlives each test, so SetUp clears it.
std::vector<std::string>& Trail()
{
    static std::vector<std::string> t;
    return t;
}

// Stands in for a game's player object and does nothing but log the layer's callbacks. A plus sign
// after "leaving" marks a transferred leave.
class TestPlayer : public QV::NetworkPlayer {
public:
    void OnCreated() override { Trail().push_back("created"); }
    void OnDestroyed() override { Trail().push_back("destroyed"); }
    void OnLeaving(bool transferred) override { Trail().push_back(transferred ? "leaving+" : "leaving"); }
};
std::unique_ptr<QV::NetworkPlayer> MakePlayer() { return std::make_unique<TestPlayer>(); }

// Logs the event code from byte 0 and the id from byte 4, so a created event for player 4 reads
// "game:0:4".
int GameHandler(const qvDDMessageInfo& info)
{
    Trail().push_back("game:" + std::to_string(info.message[0]) + ":" + std::to_string(info.message[4]));
    return 0;
}

class Members : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        Trail().clear();
        // The factory is set after the base SetUp, so the player objects the layer makes during a
        // test are TestPlayers that write to the trail.
        DDSetPlayerFactory(MakePlayer);
    }
    void TearDown() override
    {
        DDSetPlayerFactory(nullptr);
        LayerTest::TearDown();
    }
    // One turn of the loopback queue: the flush moves posted events out and the service dispatches
    // them. The ASSERTs return from this helper only, so a failure here marks the test failed but
    // does not stop the calling test.
    void Frame()
    {
        ASSERT_EQ(DDFlush(0x7F), 0);
        ASSERT_EQ(DDService(), 0);
    }
};

TEST_F(Members, IdsAndLimits)
{
    JoinWithPeers(0);
    uint8_t identity[36] = {};
    qvDDMember* m = nullptr;
    for (int id : {1, 3}) {
        // Each record needs its own identity, since a second record with a listed one is refused.
        identity[1] = uint8_t(id);
        ASSERT_EQ(DDAddMember(&m, identity, 0, id), 0);
    }
    identity[1] = 50;
    // An id of -1 asks the layer to choose. With 0, 1 and 3 taken it hands out 2, the lowest free
    // id.
    ASSERT_EQ(DDAddMember(&m, identity, 0, -1), 0);
    EXPECT_EQ(m->id, 2);                                             // 0 is the local member
    EXPECT_EQ(DDAddMember(&m, identity, 0, -1), QV_NAL_ERR_GENERIC); // same identity
    identity[1] = 51;
    EXPECT_EQ(DDAddMember(&m, identity, 0, 3), QV_DD_ERR_MEMBER);   // id taken
    EXPECT_EQ(DDAddMember(&m, identity, 0, 100), QV_DD_ERR_MEMBER); // outside 0..99
    // The local member plus ids 1, 2 and 3: none of the three refused calls left a record behind.
    EXPECT_EQ(DDGetSessionMemberCount(), 4);

    qvDDPlayerRecord* p = nullptr;
    // Fills the whole player table, ids 0 to 31, so the next request has no slot to take.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(DDCreatePlayer(&p, -1), 0);
    EXPECT_EQ(p->id, 31);
    EXPECT_EQ(DDCreatePlayer(&p, -1), QV_DD_ERR_GENERIC);
    EXPECT_EQ(DDDestroyPlayer(7), 0);
    EXPECT_EQ(DDDestroyPlayer(7), QV_ERR_INVALID_HANDLE);
    // Only slot 7 is free now, so the automatic choice must reuse it.
    ASSERT_EQ(DDCreatePlayer(&p, -1), 0);
    EXPECT_EQ(p->id, 7);
    EXPECT_EQ(DDFindPlayer(&p, 40), QV_ERR_INVALID_HANDLE);
    int walked = 0;
    // The walk ends when DDGetNextPlayer sets the pointer to null after the last record.
    for (DDGetFirstPlayer(&p); p; DDGetNextPlayer(&p)) ++walked;
    EXPECT_EQ(walked, 32);

    ASSERT_EQ(DDLeaveSession(), 0);
    // A non-null junk value, never dereferenced, proves that the failing call itself writes null.
    p = reinterpret_cast<qvDDPlayerRecord*>(1);
    EXPECT_EQ(DDGetFirstPlayer(&p), QV_DD_ERR_RUN_LEVEL);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(DDGetSessionMemberCount(), 0);
}

TEST_F(Members, SilentAndStalledMarks)
{
    JoinWithPeers(2);
    peers[1]->flags |= QV_MEMBER_MONITORED;
    // All silences below are measured from time 1, so a clock of 302 means 301 ms without a
    // datagram.
    for (qvDDMember* m : peers) m->lastReceive = 1;
    clock.ms = 1;
    ASSERT_EQ(DDService(), 0);
    clock.ms = 301;
    ASSERT_EQ(DDService(), 0);
    EXPECT_FALSE(peers[1]->flags & QV_MEMBER_STALLED); // 300 ms of silence: not yet
    clock.ms = 302;
    ASSERT_EQ(DDService(), 0);
    EXPECT_TRUE(peers[1]->flags & QV_MEMBER_STALLED);
    EXPECT_FALSE(peers[0]->flags & QV_MEMBER_STALLED); // not monitored
    // The silent mark follows the same strict comparison with a longer limit: 1000 ms of silence
    // at clock 1001 is not enough, 1001 ms at clock 1002 is. It needs no monitoring flag.
    clock.ms = 1001;
    ASSERT_EQ(DDService(), 0);
    EXPECT_FALSE(peers[0]->flags & QV_MEMBER_SILENT);
    clock.ms = 1002;
    ASSERT_EQ(DDService(), 0);
    EXPECT_TRUE(peers[0]->flags & QV_MEMBER_SILENT);

    // A stalled member's pending datagram is discarded at the flush.
    qvDDSendRequest r;
    r.classId = QV_CLASS_GUARANTEE_TEST + 0;
    r.requestFlags = QV_SEND_FLAGS;
    r.classFlags = 0;
    r.destination = QV_DEST_MEMBER;
    r.member = peers[1];
    // The send to a stalled member is still accepted; the message is dropped later, when the flush
    // finds the mark.
    ASSERT_EQ(DDSend(r), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    EXPECT_TRUE(Net().sent.empty());
    // Any datagram from it clears the stall.
    Inject(1, Datagram({{QV_CLASS_OBSERVERS, 0, 1, 2, 3, 4}}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_FALSE(peers[1]->flags & QV_MEMBER_STALLED);
    EXPECT_FALSE(peers[1]->flags & QV_MEMBER_SILENT);
    // The four payload bytes follow the two leading bytes of the message, so the last of them, 4,
    // lands in index 3.
    EXPECT_EQ(peers[1]->observers[3], 4);
}

TEST_F(Members, LayerEventsReachHandlersCarryingIds)
{
    JoinWithPeers(2);
    // The same handler serves three events; the event code in the trail tells them apart.
    DDSetEventHandler(QV_EVT_PLAYER_DESTROYED, GameHandler);
    DDSetEventHandler(QV_EVT_MEMBER_LEFT, GameHandler);
    DDSetEventHandler(QV_EVT_PLAYER_CREATED, GameHandler);
    qvDDPlayerRecord* a = nullptr;
    qvDDPlayerRecord* b = nullptr;
    ASSERT_EQ(DDCreatePlayer(&a, 4), 0);
    ASSERT_EQ(DDCreatePlayer(&b, 9), 0);
    a->member = peers[0];
    ASSERT_EQ(DDPostPlayerEvent(QV_EVT_PLAYER_CREATED, *a), 0);
    ASSERT_EQ(DDPostPlayerEvent(QV_EVT_PLAYER_DESTROYED, *b), 0);
    ASSERT_EQ(DDPostMemberEvent(QV_EVT_MEMBER_LEFT, *peers[1]), 0);
    // The id is copied now because the service in Frame removes the member's record, after which
    // the pointer must not be read.
    const uint8_t leftId = peers[1]->id;
    Frame();
    // For each player event the game's handler runs before the layer acts on it. "created" appears
    // once, after its event, though two records were made: DDCreatePlayer alone does not call
    // OnCreated.
    EXPECT_EQ(Trail(), (std::vector<std::string>{"game:0:4", "created", "game:2:9", "destroyed", "game:6:" + std::to_string(leftId)}));
    qvDDPlayerRecord* found = nullptr;
    EXPECT_EQ(DDFindPlayer(&found, 9), QV_ERR_INVALID_HANDLE);
    EXPECT_EQ(DDFindMember(leftId), nullptr);

    // An event for a record that was replaced meanwhile (same id, new generation) is dropped.
    Trail().clear();
    // The event is queued against the present record; destroying and recreating id 4 before the
    // frame gives that id a new generation.
    ASSERT_EQ(DDPostPlayerEvent(QV_EVT_PLAYER_DESTROYED, *a), 0);
    ASSERT_EQ(DDDestroyPlayer(4), 0);
    ASSERT_EQ(DDCreatePlayer(&a, 4), 0);
    const uint32_t stale = DDGetDropCounts().staleEvents;
    Frame();
    EXPECT_EQ(DDGetDropCounts().staleEvents, stale + 1);
    // The replacement survives, which it would not if events were matched by id alone.
    EXPECT_EQ(DDFindPlayer(&found, 4), 0);

    // The session closing: players destroyed, members gone, back to run level 2.
    ASSERT_EQ(DDPostEvent(QV_EVT_SESSION_CLOSED), 0);
    Frame();
    EXPECT_EQ(DDGetRunLevel(), 2);
    // The first frame handles the closing and queues the layer's own announcements for members and
    // players; it takes a second one to service those and empty the member list.
    Frame();
    EXPECT_EQ(DDGetFirstMember(), nullptr);
}

TEST_F(Members, RunLevelsThroughTheProvider)
{
    // The fixture leaves the layer connected but outside a session, so both starting a connection
    // again and leaving a session are refused.
    EXPECT_EQ(DDGetRunLevel(), 2);
    EXPECT_EQ(DDStartConnection(connection), QV_DD_ERR_RUN_LEVEL);
    EXPECT_EQ(DDLeaveSession(), QV_DD_ERR_RUN_LEVEL);
    qvDDSessionDesc d;
    d.playerLimit = 4;
    // More reserved places than the limit allows: the 9 is stored as 4.
    d.reservedPlayers = 9;
    ASSERT_EQ(DDHostSession(d), 0);
    EXPECT_TRUE(DDIsHost());
    EXPECT_EQ(DDGetReservedPlayers(), 4);
    // A count above the limit of 4 is ignored rather than clamped, so the earlier 0 stays; exactly
    // 4 is accepted.
    DDSetPlayersInGame(5);
    EXPECT_EQ(DDGetPlayersInGame(), 0);
    DDSetPlayersInGame(4);
    EXPECT_EQ(DDGetPlayersInGame(), 4);
    DDSetJoinable(false);
    EXPECT_TRUE(DDIsClosed());
    DDSetJoinable(true);
    EXPECT_FALSE(DDIsClosed());
    // Stopping works straight from a hosted session, with no separate leave first.
    ASSERT_EQ(DDStopConnection(), 0);
    EXPECT_EQ(DDGetRunLevel(), 1);
    EXPECT_EQ(DDGetProvider(), nullptr);
    ASSERT_EQ(DDShutdown(), 0);
    EXPECT_EQ(DDGetRunLevel(), 0);
    EXPECT_EQ(DDGetClassCount(), 0);
}

TEST_F(Members, RemovingTheHostLeavesNoHost)
{
    JoinWithPeers(1);
    DDSetHostMember(peers[0]);
    EXPECT_EQ(DDGetHostMember(), peers[0]);
    ASSERT_EQ(DDRemoveMember(peers[0]->address, true), 0);
    // Removal must also clear the host pointer, or it would go on pointing at a record no longer
    // listed.
    EXPECT_EQ(DDGetHostMember(), nullptr);
    EXPECT_EQ(DDRemoveMember(PeerAddress(77), true), QV_DD_ERR_GENERIC);
}

// A session closed under this machine whose game stops the connection before the layer's own
// announcements of its members and players are serviced (the leave on the host's end) keeps no
// member record for the next session: its own record would otherwise refuse this machine's
// record there as one already listed, and no session could be hosted or joined.
TEST_F(Members, AStoppedConnectionKeepsNoMemberOfTheClosedSession)
{
    JoinWithPeers(1);
    qvDDPlayerRecord* p = nullptr;
    ASSERT_EQ(DDCreatePlayer(&p, 3), 0);
    // Ties the player to this machine's own member, so both kinds of record are outstanding when
    // the session closes.
    p->member = local;
    ASSERT_EQ(DDPostEvent(QV_EVT_SESSION_CLOSED), 0);
    // One frame only: a second would service the queued announcements and remove the records the
    // ordinary way, and the test would no longer exercise DDStopConnection's own cleanup.
    Frame();
    ASSERT_EQ(DDGetRunLevel(), 2);
    ASSERT_EQ(DDStopConnection(), 0);
    EXPECT_EQ(DDGetRunLevel(), 1);
    EXPECT_EQ(DDGetFirstMember(), nullptr);
    EXPECT_EQ(DDGetLocalMember(), nullptr);
    qvDDPlayerRecord* found = nullptr;
    EXPECT_EQ(DDFindPlayer(&found, 3), QV_ERR_INVALID_HANDLE);
    // The next session takes this machine's record again.
    ASSERT_EQ(DDStartConnection(connection), 0);
    qvDDSessionDesc d;
    d.playerLimit = 2;
    ASSERT_EQ(DDHostSession(d), 0);
    uint8_t identity[36] = {};
    identity[0] = 0xAA;
    qvDDMember* again = nullptr;
    // Succeeds only if no listed member already carries this identity.
    EXPECT_EQ(DDAddMember(&again, identity, QV_MEMBER_LOCAL, -1), 0);
}

} // namespace
