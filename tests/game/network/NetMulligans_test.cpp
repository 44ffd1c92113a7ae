// The opening hands' step between two real duels in one process, the host's and a client's: each
// seat's owner decides, the host applies and sends every decision on with its duel's random state,
// and the client applies the host's decisions in the host's order whatever order they come in, so
// both deal the same hands. Refusals and the age bound, one table.
#include "engine/net/DataDist.h"
#include "engine/net/DataDistInternal.h"
#include "game/network/NetActionList.h"
#include "game/network/NetMessages.h"
#include "game/network/NetMulligans.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetQueryActions.h"
#include "game/network/NetRequests.h"
#include "game/network/NetTimers.h"
#include "rules/duel/DuelDigest.h"
#include "rules/duel/ScriptedDuelFixture.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace NET;

constexpr int HOST = 1, CLIENT = 2;

struct Sent {
    int classIndex;
    int to;
    std::vector<uint8_t> message;
};

// The host's duel is the fixture's (ash plays on the host), the client's is `peer` (brine plays on
// the client). The participant records are the process's own, so each side's view is set before
// that side acts.
class Mulligans : public duel_test::ScriptedDuelFixture {
protected:
    void SetUp() override
    {
        ScriptedDuelFixture::SetUp();
        if (HasFatalFailure()) return;
        std::swap(duel, peer);
        StartDuel(duel_test::TwoPlayerConfig());
        if (HasFatalFailure()) return;
        peerAsh = duel->GetPlayers()[0];
        peerBrine = duel->GetPlayers()[1];
        std::swap(duel, peer);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        for (VOR::CDuel* d : {duel.get(), peer.get()}) d->StartGame(true, true, 7);
        ASSERT_EQ(duel_test::DuelDigest(*duel), duel_test::DuelDigest(*peer)) << "the same opening on both";

        saved = NetRequestLinkTable();
        NetRequestLinkTable().send = [this](int c, int to, const std::vector<uint8_t>& m) { sent.push_back({c, to, m}); };
        NetRequestLinkTable().nextStamp = [this] { return ++stamp; };
        NetClearPlayers();
        hostMember.id = HOST;
        clientMember.id = CLIENT;
        ashSession.id = 0;
        ashSession.member = &hostMember;
        brineSession.id = 1;
        brineSession.member = &clientMember;
        ashRecord = Participant(*ash, ashSession);
        brineRecord = Participant(*brine, brineSession);
        AsHost();
        hostStep.Begin(*duel);
        AsClient();
        clientStep.Begin(*peer);
    }
    void TearDown() override
    {
        ashRecord->ddPlayer = nullptr;
        brineRecord->ddPlayer = nullptr;
        NetClearPlayers();
        NetRequestLinkTable() = saved;
        peer.reset();
        ScriptedDuelFixture::TearDown();
    }
    NetPlayerInfo* Participant(const VOR::CPlayer& player, qvDDPlayerRecord& session)
    {
        NetPlayerInfo* p = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 0);
        p->teamIndex = (player.GetUniqueId() >> 8) - 1;
        p->playerIndex = (player.GetUniqueId() & 0xFF) - 1;
        EXPECT_EQ(p->NetworkId(), uint32_t(player.GetUniqueId()));
        p->ddPlayer = &session;
        return p;
    }
    void AsHost()
    {
        NetRequestLinkTable().host = true;
        NetRequestLinkTable().localMember = HOST;
        ashRecord->kind = NET_LOCAL_HUMAN;
        brineRecord->kind = NET_REMOTE_HUMAN;
    }
    void AsClient()
    {
        NetRequestLinkTable().host = false;
        NetRequestLinkTable().localMember = CLIENT;
        ashRecord->kind = NET_REMOTE_HUMAN;
        brineRecord->kind = NET_LOCAL_HUMAN;
    }
    // A sent whole message as the receiver's handler reads it.
    static NetMulliganRecord Read(const Sent& s)
    {
        NetMulliganRecord r;
        EXPECT_EQ(s.classIndex, NET_MSG_MULLIGAN);
        EXPECT_TRUE(NetReadMulligan(s.message.data(), s.message.size(), r));
        return r;
    }
    static std::vector<int32_t> Hand(const VOR::CPlayer& p)
    {
        std::vector<int32_t> ids;
        for (const VOR::CObject* o : p.GetHand()) ids.push_back(o->GetId());
        return ids;
    }

    std::unique_ptr<VOR::CDuel> peer;
    VOR::CPlayer* peerAsh = nullptr;
    VOR::CPlayer* peerBrine = nullptr;
    CNetMulliganStep hostStep, clientStep;
    NetRequestLink saved;
    std::vector<Sent> sent;
    uint32_t stamp = 500;
    qvDDMember hostMember, clientMember;
    qvDDPlayerRecord ashSession, brineSession;
    NetPlayerInfo* ashRecord = nullptr;
    NetPlayerInfo* brineRecord = nullptr;
};

} // namespace

TEST_F(Mulligans, BothPeersDealTheSameHandsWhateverOrderTheHostsDecisionsArriveIn)
{
    const std::vector<int32_t> clientHandBefore = Hand(*peerBrine);
    // The host's own seat mulligans at once; the client's asks the host and waits.
    AsHost();
    ASSERT_TRUE(hostStep.Decide(*duel, *ash, true));
    EXPECT_EQ(ash->GetHand().size(), 7u) << "the first mulligan keeps the hand's size";
    AsClient();
    ASSERT_TRUE(clientStep.Decide(*peer, *peerBrine, true));
    EXPECT_FALSE(clientStep.Decide(*peer, *peerBrine, true)) << "one decision on its way at a time";
    EXPECT_FALSE(clientStep.Decide(*peer, *peerAsh, false)) << "not this machine's seat";
    EXPECT_TRUE(clientStep.AwaitingHost(*peerBrine));
    EXPECT_EQ(Hand(*peerBrine), clientHandBefore) << "a client applies nothing of its own";
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].to, -1);
    EXPECT_EQ(sent[0].message.size(), NET_LEN_MULLIGAN_HOST);
    EXPECT_EQ(sent[1].to, NET_TO_HOST);
    EXPECT_EQ(sent[1].message.size(), NET_LEN_MULLIGAN_CLIENT);
    EXPECT_EQ(Read(sent[1]).sessionPlayer, 2) << "brine's session player + 1";

    // The host takes the client's request on its next run, then keeps its own hand; brine a
    // second mulligan (one card fewer), then a keep.
    AsHost();
    const NetMulliganRecord request = Read(sent[1]);
    ASSERT_TRUE(hostStep.Take(request, false, CLIENT, 0));
    EXPECT_EQ(hostStep.Run(*duel, 0), 1);
    ASSERT_TRUE(hostStep.Decide(*duel, *ash, false));
    EXPECT_FALSE(hostStep.Deciding(*ash));
    AsClient();
    std::vector<Sent> fromHost = {sent[0], sent[2], sent[3]};
    sent.clear();
    // They arrive backwards: the client waits for each decision's place.
    for (auto it = fromHost.rbegin(); it != fromHost.rend(); ++it) ASSERT_TRUE(clientStep.Take(Read(*it), true, HOST, 0));
    EXPECT_EQ(clientStep.Run(*peer, 0), 3);
    EXPECT_FALSE(clientStep.AwaitingHost(*peerBrine));
    EXPECT_EQ(clientStep.MulligansTaken(*peerBrine), 1);
    ASSERT_TRUE(clientStep.Decide(*peer, *peerBrine, true));
    EXPECT_FALSE(clientStep.Decide(*peer, *peerBrine, false));
    AsHost();
    ASSERT_TRUE(hostStep.Take(Read(sent.back()), false, CLIENT, 0));
    EXPECT_EQ(hostStep.Run(*duel, 0), 1);
    EXPECT_EQ(brine->GetHand().size(), 6u) << "the second mulligan is one card fewer";
    AsClient();
    ASSERT_TRUE(clientStep.Take(Read(sent.back()), true, HOST, 0));
    EXPECT_EQ(clientStep.Run(*peer, 0), 1);
    ASSERT_TRUE(clientStep.Decide(*peer, *peerBrine, false));
    AsHost();
    ASSERT_TRUE(hostStep.Take(Read(sent.back()), false, CLIENT, 0));
    EXPECT_EQ(hostStep.Run(*duel, 0), 1);
    EXPECT_FALSE(hostStep.Open());
    AsClient();
    ASSERT_TRUE(clientStep.Take(Read(sent.back()), true, HOST, 0));
    EXPECT_EQ(clientStep.Run(*peer, 0), 1);
    EXPECT_FALSE(clientStep.Open());

    EXPECT_EQ(Hand(*ash), Hand(*peerAsh));
    EXPECT_EQ(Hand(*brine), Hand(*peerBrine));
    EXPECT_NE(Hand(*peerBrine), clientHandBefore);
    EXPECT_EQ(duel->GetRandomState(), peer->GetRandomState());
    EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), peer->GetUndoBuffer().GetRecordCount());
    EXPECT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));
    const std::string a = duel_test::DuelDigest(*duel), b = duel_test::DuelDigest(*peer);
    EXPECT_EQ(a, b) << duel_test::DigestDiff(a, b);
    EXPECT_EQ(hostStep.Counts().refused + clientStep.Counts().refused, 0u);
    EXPECT_EQ(hostStep.Counts().applied, clientStep.Counts().applied);
}

// Decisions a machine never takes, or that name a seat that does not decide, change nothing and
// are counted; a host decision that never finds its place is dropped after the age limit and asks
// for a resynchronisation.
TEST_F(Mulligans, DecisionsOutOfPlaceAreRefusedOrAgeOut)
{
    AsHost();
    ASSERT_TRUE(hostStep.Decide(*duel, *ash, false)); // the host's seat has kept
    sent.clear();
    struct Row {
        const char* what;
        bool host;     // the receiving side
        bool hostForm; // the message's form
        uint8_t index; // the seat
        int sender;
        bool takenAtOnce; // Take's answer
    } rows[] = {
        {"the host's form on the host", true, true, 1, CLIENT, true},
        {"a client's form on a client", false, false, 1, HOST, true},
        {"a client deciding for the host's seat", true, false, 0, CLIENT, true},
        {"a member deciding for a seat it does not play", true, false, 1, 7, true},
        {"a seat that does not exist", true, false, 3, CLIENT, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.host) AsHost();
        else AsClient();
        CNetMulliganStep& step = row.host ? hostStep : clientStep;
        VOR::CDuel& d = row.host ? *duel : *peer;
        const std::string before = duel_test::DuelDigest(d);
        const uint32_t refused = step.Counts().refused;
        NetMulliganRecord r;
        r.playerIndex = row.index;
        r.decision = 1;
        r.seed = d.GetRandomState();
        EXPECT_EQ(step.Take(r, row.hostForm, row.sender, 0), row.takenAtOnce);
        step.Run(d, 0);
        EXPECT_EQ(step.Counts().refused, refused + 1);
        EXPECT_EQ(duel_test::DuelDigest(d), before);
        EXPECT_TRUE(sent.empty());
    }
    // A host decision made on another state waits, and past the age limit is dropped.
    AsClient();
    NetMulliganRecord r;
    r.playerIndex = 1;
    r.decision = 1;
    r.seed = peer->GetRandomState() + 1;
    ASSERT_TRUE(clientStep.Take(r, true, HOST, 1000));
    EXPECT_EQ(clientStep.Run(*peer, 1000), 0);
    EXPECT_FALSE(clientStep.Counts().resyncWanted);
    EXPECT_EQ(clientStep.Run(*peer, 1000 + NET_ACTION_MAX_AGE_MS + 1), 0);
    EXPECT_EQ(clientStep.Counts().dropped, 1u);
    EXPECT_TRUE(clientStep.Counts().resyncWanted);
    // Once the step has ended nothing more is taken.
    clientStep.End();
    EXPECT_FALSE(clientStep.Take(r, true, HOST, 0));
    EXPECT_FALSE(clientStep.Open());
}

namespace {

// A shell's frames of the step on fresh steps: the host's frame holds the duel until the client's
// seat has kept too; a seat whose decider has nothing yet waits; the steps end once every hand is
// kept and do not begin again on the same match.
TEST_F(Mulligans, AShellsFramesHoldTheDuelUntilEveryHandIsKept)
{
    CNetMulliganStep host, client;
    int clientChoice = -1; // the client's seat: no decision yet
    const CNetMulliganStep::Decider hostKeeps = [](VOR::CPlayer&, int32_t) { return 0; };
    const CNetMulliganStep::Decider clientDecides = [&clientChoice](VOR::CPlayer&, int32_t taken) {
        return taken >= 1 ? 0 : clientChoice; // after one mulligan it keeps
    };
    AsHost();
    EXPECT_TRUE(host.Frame(*duel, 0, hostKeeps)) << "brine has not decided";
    EXPECT_FALSE(host.Deciding(*ash));
    AsClient();
    // The host's keep arrives before the client has begun its step: kept until a run applies it.
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(client.Take(Read(sent[0]), true, HOST, 0));
    EXPECT_TRUE(client.Frame(*peer, 0, clientDecides));
    EXPECT_FALSE(client.Deciding(*peerAsh)) << "the host's keep applied";
    EXPECT_EQ(sent.size(), 1u) << "nothing decided for brine yet";
    clientChoice = 1;
    EXPECT_TRUE(client.Frame(*peer, 0, clientDecides));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(client.AwaitingHost(*peerBrine));

    // The host applies brine's mulligan and relays it; the client applies it and keeps.
    AsHost();
    ASSERT_TRUE(host.Take(Read(sent[1]), false, CLIENT, 0));
    EXPECT_TRUE(host.Frame(*duel, 0, hostKeeps));
    ASSERT_EQ(sent.size(), 3u);
    AsClient();
    ASSERT_TRUE(client.Take(Read(sent[2]), true, HOST, 0));
    EXPECT_TRUE(client.Frame(*peer, 0, clientDecides)) << "the keep is on its way to the host";
    ASSERT_EQ(sent.size(), 4u);
    AsHost();
    ASSERT_TRUE(host.Take(Read(sent[3]), false, CLIENT, 0));
    EXPECT_FALSE(host.Frame(*duel, 0, hostKeeps)) << "every hand kept: the host's duel moves on";
    AsClient();
    ASSERT_TRUE(client.Take(Read(sent.back()), true, HOST, 0));
    EXPECT_FALSE(client.Frame(*peer, 0, clientDecides));
    EXPECT_FALSE(client.Frame(*peer, 0, clientDecides)) << "not begun again on the same match";
    EXPECT_FALSE(client.Active());

    EXPECT_EQ(Hand(*brine), Hand(*peerBrine));
    EXPECT_EQ(Hand(*ash), Hand(*peerAsh));
    EXPECT_EQ(duel->GetRandomState(), peer->GetRandomState());
    EXPECT_EQ(host.Counts().applied, client.Counts().applied);
    EXPECT_EQ(host.Counts().refused + client.Counts().refused, 0u);
}

} // namespace

namespace {

// The person's controls decide this machine's seat: nothing pressed leaves the duel waiting, the
// mulligan controls take a mulligan, the keep controls keep (keep first when both are pressed),
// a press at another input slot is another person's, and a hand of one card offers no mulligan.
TEST_F(Mulligans, ThePersonsKeepAndMulliganControlsDecideThisMachinesSeat)
{
    struct Row {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> pressed; // control, input slot
        int expected;
        std::vector<int32_t> sounds; // the box's keep and mulligan sounds
    };
    const Row rows[] = {
        {"nothing pressed", {}, -1, {}},
        {"the box's confirm", {{NET_CONTROL_KEEP, 0}}, 0, {51}},
        {"the flow's close-mulligan", {{NET_CONTROL_FLOW_KEEP, 0}}, 0, {51}},
        {"the box's mulligan", {{NET_CONTROL_MULLIGAN, 0}}, 1, {52}},
        {"the flow's mulligan", {{NET_CONTROL_FLOW_MULLIGAN, 0}}, 1, {52}},
        {"keep and mulligan together", {{NET_CONTROL_MULLIGAN, 0}, {NET_CONTROL_KEEP, 0}}, 0, {51}},
        {"another slot's keep", {{NET_CONTROL_KEEP, 1}}, -1, {}},
        {"an unrelated control", {{116, 0}}, -1, {}},
    };
    std::vector<std::pair<int32_t, int32_t>> pressed;
    std::vector<int32_t> sounds;
    const CNetMulliganStep::Decider person = NetPersonMulliganDecider(
        [&pressed](int32_t control, int32_t slot) {
            return std::find(pressed.begin(), pressed.end(), std::make_pair(control, slot)) != pressed.end();
        },
        [&sounds](int32_t sound) { sounds.push_back(sound); });
    AsHost();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pressed = row.pressed;
        sounds.clear();
        EXPECT_EQ(person(*ash, 0), row.expected);
        EXPECT_EQ(sounds, row.sounds);
    }
    sounds.clear();

    // Through the shell's frames: the duel waits until the person presses; a mulligan deals a
    // new hand and the seat decides again; the keep ends the seat's decisions.
    CNetMulliganStep step;
    pressed.clear();
    EXPECT_TRUE(step.Frame(*duel, 0, person));
    EXPECT_TRUE(step.Deciding(*ash));
    EXPECT_TRUE(sent.empty()) << "nothing decided";
    const std::vector<int32_t> before = Hand(*ash);
    pressed = {{NET_CONTROL_MULLIGAN, 0}};
    EXPECT_TRUE(step.Frame(*duel, 0, person));
    EXPECT_EQ(step.MulligansTaken(*ash), 1);
    EXPECT_NE(Hand(*ash), before);
    EXPECT_TRUE(step.Deciding(*ash)) << "it decides again on the new hand";
    pressed = {{NET_CONTROL_KEEP, 0}};
    EXPECT_TRUE(step.Frame(*duel, 0, person)) << "brine, on the other machine, still decides";
    EXPECT_FALSE(step.Deciding(*ash));
    EXPECT_EQ(sent.size(), 2u) << "the mulligan and the keep went to the peer";

    // A hand of one card: the mulligan press offers nothing.
    while (peerAsh->GetHand().size() > 1) peerAsh->GetHand().back()->MoveToZone(VOR::ZONE_LIBRARY, peerAsh, 0, 0, false);
    sounds.clear();
    pressed = {{NET_CONTROL_MULLIGAN, 0}};
    EXPECT_EQ(person(*peerAsh, 0), -1);
    EXPECT_TRUE(sounds.empty()) << "no mulligan, no sound";
}

} // namespace

namespace {

// The network's mulligan timer (slot 6) runs from the step's first frame, is not started again by
// the frames after, and pauses when the step ends.
TEST_F(Mulligans, TheMulliganTimerRunsFromTheStepsFirstFrameToItsEnd)
{
    NetTimers().CreateAll();
    const NetTimer* timer = NetTimers().Get(NET_TIMER_SLOT_MULLIGAN);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->paused) << "made paused";
    CNetMulliganStep step;
    const CNetMulliganStep::Decider waits = [](VOR::CPlayer&, int32_t) { return -1; };
    AsHost();
    EXPECT_TRUE(step.Frame(*duel, 2000, waits));
    EXPECT_FALSE(timer->paused);
    EXPECT_FLOAT_EQ(timer->lastStamp, 2.0f);
    NetTimers().Update(7.0f);
    EXPECT_FLOAT_EQ(timer->elapsed, 5.0f);
    EXPECT_TRUE(step.Frame(*duel, 7000, waits));
    EXPECT_FLOAT_EQ(timer->elapsed, 5.0f) << "not started again";
    step.End();
    EXPECT_TRUE(timer->paused);
    NetTimers().Update(9.0f);
    EXPECT_FLOAT_EQ(timer->elapsed, 5.0f);
    NetTimers().FreeAll();
}

} // namespace
