// Host migration on the scripted clock, with this machine as a survivor of a host (member 0)
// that went away: the client's path and the new host's path through the states, the time limits,
// the next candidate after a silent chosen host, the refusals that end in a leave, and messages
// from members that may not send them.
#include "NetTestKit.h"

#include "engine/net/HostMigration.h"
#include "engine/net/SessionLayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using namespace NetTestKit;

namespace {

// Plays the other machines of a session by queueing forged datagrams, then moves the migration on
// one step at a time and checks the state after it. Survivors builds the member list on the
// connection SetUp started, DDStartMigration or a kInitiate message begins the migration, and
// Send, Report and Advance supply what the next Step reads. The host-changed hook writes to
// globals that SetUp resets. These enum values are offsets from DDMigrationFirstClass(), so their
// order must match the order in which the layer registers the classes.
enum { kInitiate,
       kFailed,
       kNotify,
       kCompleted,
       kStateChange };

std::vector<std::pair<int, bool>> g_hookCalls; // (new host id, with data)
// What the hook answers. False stands for a provider that cannot re-advertise and ends the
// migration in a leave. SetUp puts it back to true, so a test sets it after SetUp.
bool g_hookAnswer = true;

bool Hook(qvDDMember* host, const void* data)
{
    // A null host is logged as -1, which no member id uses, so such a call still shows up in the
    // list.
    g_hookCalls.emplace_back(host ? host->id : -1, data != nullptr);
    return g_hookAnswer;
}

class Migration : public ::testing::Test {
protected:
    ScriptedClock clock;
    qvNALConnection connection;
    // The next guaranteed-message id for each peer. Every peer is a sender of its own, so the ids
    // count separately.
    std::map<int, uint16_t> nextId;
    // Members as the layer handed them out. Nothing removes an entry when the layer drops a
    // member, so after a drop ask DDFindMember and leave the stored pointer alone.
    std::map<int, qvDDMember*> members;

    void SetUp() override
    {
        qv_Time_SetSource(&clock);
        qv_Time_Reset();
        qv_Time_Start();
        Net() = FakeNet{};
        DDShutdown();
        ASSERT_EQ(DDInitialise(), 0);
        // The order of registration fixes the class ids: the layer's own come first, then the
        // session's, then the migration's. Swapping these two calls would move the first migration
        // class and fail the check below.
        ASSERT_EQ(qv_Session_RegisterClasses(), 0);
        ASSERT_EQ(DDRegisterMigrationMessages(), 0);
        EXPECT_EQ(DDMigrationFirstClass(), QV_CLASS_LAYER_COUNT + QV_SESSION_CLASS_COUNT) << "ids 40-44";
        qv_Session_Reset();
        connection.provider = &FakeProvider();
        ASSERT_EQ(DDStartConnection(connection), 0);
        g_hookCalls.clear();
        g_hookAnswer = true;
        DDSetHostChangedHook(Hook);
    }
    // RefusedMigrationsEndInALeave also calls this by hand between cases, so it must leave a state
    // from which SetUp can run again.
    void TearDown() override
    {
        DDSetHostChangedHook(nullptr);
        DDShutdown();
        Net() = FakeNet{};
        // The clock is a member of the fixture and dies with it, so the time source must let go of
        // it here.
        qv_Time_SetSource(nullptr);
        qv_Time_Reset();
    }

    // A session of the given ids whose host, member 0, went away; self is this machine's id.
    void Survivors(int self, std::vector<int> others, uint32_t flags = QV_MIGRATE_ALWAYS, bool closed = true)
    {
        // Hosting is the short way into a session; the host flag is then cleared and member 0 put
        // in as host. Survivors(2, {1}) gives ids 0, 1 and 2, with 0 the lost host and 2 this
        // machine.
        qvDDSessionDesc d;
        d.playerLimit = 4;
        d.memberLimit = 4;
        d.migrationFlags = flags;
        ASSERT_EQ(DDHostSession(d), 0);
        DDClearHostFlag();
        others.insert(others.begin(), 0);
        std::vector<int> all = others;
        all.push_back(self);
        for (int id : all) {
            uint8_t identity[36] = {};
            // One byte is enough to tell the identities apart: id 0 gets 1, id 3 gets 4.
            identity[0] = uint8_t(id + 1);
            qvDDMember* m = nullptr;
            ASSERT_EQ(DDAddMember(&m, identity, id == self ? QV_MEMBER_LOCAL : (id == 0 ? QV_MEMBER_HOST : 0), id), 0);
            m->address = PeerAddress(id);
            members[id] = m;
        }
        DDSetHostMember(members[0]);
        if (closed) DDSetJoinable(false);
        ASSERT_EQ(DDResetMigration(flags), 0);
    }

    void Send(int peer, int c, uint32_t length, const std::function<void(uint8_t*)>& fill = nullptr)
    {
        // Classes of fixed length have no length byte, so byte 2 is left to the payload. For the
        // others it holds the length without the two-byte id at the end: a state report says 6 and
        // takes 8 bytes.
        const bool fixed = c == kInitiate || c == kCompleted;
        std::vector<uint8_t> m(length, 0);
        qv_PutU16(m.data(), uint16_t(DDMigrationFirstClass() + c) | QV_MSG_GUARANTEED);
        if (!fixed) m[2] = uint8_t(length);
        // Runs before the id is appended, so the callback may write below length only, and has to
        // leave the first bytes, the class word and any length byte, as they are.
        if (fill) fill(m.data());
        // A peer's first message gets id 700, sent low byte first as BC 02, and the next gets 701.
        // try_emplace leaves a count that is already there alone.
        auto [it, fresh] = nextId.try_emplace(peer, uint16_t(700));
        (void)fresh;
        m.push_back(uint8_t(it->second));
        m.push_back(uint8_t(it->second >> 8));
        ++it->second;
        Net().incoming.push_back(Incoming{PeerAddress(peer), Datagram({m})});
    }
    void Report(int peer, int state)
    {
        Send(peer, kStateChange, 6, [state](uint8_t* m) { qv_PutU16(m + 4, uint16_t(state)); });
    }
    // Steps until the state changes or the bound ends; the state reached.
    int Step(int frames = 1)
    {
        // All the frames run, and a state passed on the way is not seen by the caller. Step(2)
        // therefore suits places where just the last state matters.
        for (int i = 0; i < frames; ++i) DDMigrationStep();
        return DDGetMigrationState();
    }
    // Messages of a migration class this machine sent.
    int SentCount(int c)
    {
        int n = 0;
        // Counts messages, not datagrams, since the last time sent was cleared. The mask takes off
        // flag bits such as the guaranteed one, and a notice to two members counts as two.
        for (const Sent& s : Net().sent) {
            ForEachMessage(s.bytes, [&](const uint8_t*, uint32_t, uint16_t word) {
                n += (word & QV_MSG_CLASS_MASK) == DDMigrationFirstClass() + c;
            });
        }
        return n;
    }
    void Advance(int64_t ms) { clock.ms += ms; }
};

TEST_F(Migration, StateNames)
{
    const char* names[] = {"QV_MSTATE_NONE",
                           "QV_MSTATE_MIGRATION_INITIATED",
                           "QV_MSTATE_START_MIGRATING",
                           "QV_MSTATE_MIGRATING",
                           "QV_MSTATE_HOST_NOTIFYING",
                           "QV_MSTATE_CLIENT_NOTIFYING",
                           "QV_MSTATE_WAITING_FOR_HOST",
                           "QV_MSTATE_WATING_FOR_MIGRANTS",
                           "QV_MSTATE_ERROR_IN_MIGRATION",
                           "QV_MSTATE_HOST_UNRESPONSIVE",
                           "QV_MSTATE_THROW_HOST",
                           "QV_MSTATE_FINISHED",
                           "QV_MSTATE_MIGRATION_SUCCESSFUL",
                           "QV_MSTATE_MIGRATION_FAILED",
                           "QV_MSTATE_COUNT"};
    // The bound is inclusive because the count value, 14, has a name too; 15 is the first unknown
    // one.
    for (int i = 0; i <= QV_MSTATE_COUNT; ++i) EXPECT_STREQ(DDGetMigrationStateName(i), names[i]);
    EXPECT_STREQ(DDGetMigrationStateName(15), "MSTATE unknown");
    EXPECT_STREQ(DDGetMigrationStateName(-1), "MSTATE unknown");
}

TEST_F(Migration, AClientWaitsForTheLowestIdAndFinishesOnItsWord)
{
    Survivors(2, {1});
    DDStartMigration();
    EXPECT_EQ(DDGetMigrationState(), QV_MSTATE_MIGRATION_INITIATED);
    // The old host keeps its flag: the detection waits 2 s for it.
    Advance(1000);
    EXPECT_EQ(Step(), QV_MSTATE_MIGRATION_INITIATED);
    Advance(1000);
    EXPECT_EQ(Step(), QV_MSTATE_MIGRATION_INITIATED);
    // The limit must be passed, not just reached: at 2000 ms the state stays, at 2001 it moves.
    // That is why the other tests advance by 2001.
    Advance(1);
    EXPECT_EQ(Step(), QV_MSTATE_START_MIGRATING);
    EXPECT_EQ(DDGetOldHostId(), 0);
    EXPECT_EQ(Step(), QV_MSTATE_WAITING_FOR_HOST);
    ASSERT_EQ(DDGetHostMember(), members[1]) << "the lowest id";
    Step();
    EXPECT_EQ(DDFindMember(0), nullptr) << "the old host is dropped";
    EXPECT_GT(SentCount(kStateChange), 0) << "each state is reported";

    // The chosen host's notice: state 3, and at once (not the host) state 11.
    Send(1, kNotify, 40);
    EXPECT_EQ(Step(), QV_MSTATE_FINISHED);
    ASSERT_EQ(g_hookCalls.size(), 1u);
    // A client's hook call carries the data of the notice; the new host's own call, in the next
    // test, has none.
    EXPECT_EQ(g_hookCalls[0], std::make_pair(1, true));
    Send(1, kCompleted, 4);
    EXPECT_EQ(Step(), QV_MSTATE_MIGRATION_SUCCESSFUL);
    EXPECT_FALSE(DDMigrationInProgress());
    EXPECT_EQ(DDGetRunLevel(), 3);
}

TEST_F(Migration, TheNewHostNotifiesCompletesAndDropsTheSilent)
{
    Survivors(1, {2, 3});
    DDStartMigration();
    Advance(2001);
    EXPECT_EQ(Step(), QV_MSTATE_START_MIGRATING);
    EXPECT_EQ(Step(), QV_MSTATE_MIGRATING) << "this machine has the lowest id";
    EXPECT_TRUE(DDIsHost());
    ASSERT_EQ(g_hookCalls.size(), 1u);
    EXPECT_EQ(g_hookCalls[0], std::make_pair(1, false)) << "re-advertised as this machine";
    EXPECT_EQ(Step(), QV_MSTATE_HOST_NOTIFYING);
    // Until every client waits (or 10 s pass), no notice goes out.
    Report(2, QV_MSTATE_WAITING_FOR_HOST);
    // Member 3 has not reported, so the 10 s limit has to run out here. Both members then get the
    // notice, the silent one included.
    Net().sent.clear();
    EXPECT_EQ(Step(), QV_MSTATE_HOST_NOTIFYING);
    Advance(10000);
    EXPECT_EQ(Step(), QV_MSTATE_HOST_NOTIFYING);
    Advance(1);
    EXPECT_EQ(Step(), QV_MSTATE_WATING_FOR_MIGRANTS);
    EXPECT_EQ(SentCount(kNotify), 2);

    // Member 3 says nothing for 25 s: it is dropped; member 2 finishes.
    Report(2, QV_MSTATE_FINISHED);
    Step();
    // Silence is set by hand so that the clock, and the time limits that hang on it, stand still.
    // The step that marks the member does not finish the migration; the next one drops it and
    // does.
    members[3]->silence = QV_MIGRATION_SILENCE_MS;
    EXPECT_EQ(Step(), QV_MSTATE_WATING_FOR_MIGRANTS) << "not over 25 s";
    members[3]->silence = QV_MIGRATION_SILENCE_MS + 1;
    EXPECT_EQ(Step(), QV_MSTATE_WATING_FOR_MIGRANTS) << "a member marked in this step";
    EXPECT_TRUE(members[3]->flags & QV_MEMBER_MARKED);
    Net().sent.clear();
    EXPECT_EQ(Step(), QV_MSTATE_FINISHED);
    EXPECT_EQ(DDFindMember(3), nullptr) << "dropped";
    EXPECT_EQ(Step(), QV_MSTATE_MIGRATION_SUCCESSFUL);
    EXPECT_EQ(SentCount(kCompleted), 1);
    EXPECT_EQ(DDGetRunLevel(), 3);
}

TEST_F(Migration, ASilentChosenHostMakesTheClientTryTheNextId)
{
    Survivors(3, {1, 2});
    DDStartMigration();
    Advance(2001);
    Step(2);
    ASSERT_EQ(DDGetMigrationState(), QV_MSTATE_WAITING_FOR_HOST);
    ASSERT_EQ(DDGetHostMember(), members[1]);
    Advance(10000);
    EXPECT_EQ(Step(), QV_MSTATE_WAITING_FOR_HOST) << "10 s are not yet over";
    Advance(1);
    EXPECT_EQ(Step(), QV_MSTATE_HOST_UNRESPONSIVE);
    EXPECT_EQ(Step(), QV_MSTATE_THROW_HOST);
    // Giving up on host 1 starts the 2 s detection again, this time for that host.
    Advance(2001);
    Step(2);
    // One bit per id: 1 << 0 and 1 << 1 make 0x3. Id 2 is already the chosen host but has no bit
    // yet.
    EXPECT_EQ(DDGetTriedHosts(), 0x3u) << "ids 0 and 1 tried";
    EXPECT_EQ(DDGetHostMember(), members[2]) << "the next lowest id";
    EXPECT_EQ(DDGetMigrationState(), QV_MSTATE_WAITING_FOR_HOST);
}

TEST_F(Migration, RefusedMigrationsEndInALeave)
{
    struct Case {
        const char* what;
        uint32_t flags;
        bool closed;
        std::vector<int> others;
        bool hookAnswer;
    };
    const Case cases[] = {
        {"open to joiners", QV_MIGRATE_ALWAYS, false, {2}, true},
        {"two candidates wanted, one found", QV_MIGRATE_TWO_CANDIDATES, true, {}, true},
        {"no migration flags", 0, true, {2}, true},
        {"the provider cannot re-advertise", QV_MIGRATE_ALWAYS, true, {2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once, so each case first takes that down. The stored
        // members belong to the old layer and are cleared with it.
        TearDown();
        members.clear();
        nextId.clear();
        SetUp();
        g_hookAnswer = c.hookAnswer;
        Survivors(1, c.others, c.flags, c.closed);
        DDStartMigration();
        Advance(2001);
        int state = QV_MSTATE_MIGRATION_INITIATED;
        // The refusals may come at different steps, so the loop runs until the failure, with ten
        // steps as its bound.
        for (int i = 0; i < 10 && state != QV_MSTATE_MIGRATION_FAILED; ++i) state = Step();
        EXPECT_EQ(state, QV_MSTATE_MIGRATION_FAILED);
        EXPECT_EQ(DDGetRunLevel(), 2) << "the machine left";
    }
    // Two candidates with flags 0x4 do migrate.
    TearDown();
    members.clear();
    SetUp();
    Survivors(1, {2}, QV_MIGRATE_TWO_CANDIDATES);
    // Member 2 and this machine make two candidates; the lost host, though still in the list, is
    // not counted.
    EXPECT_TRUE(DDIsMigrationPossibleCountingSelf());
    EXPECT_FALSE(DDIsMigrationPossible()) << "without this machine only one";
}

TEST_F(Migration, MessagesFromTheWrongMemberAreDropped)
{
    Survivors(2, {1, 3});
    struct Row {
        const char* what;
        int from;
        int cls;
        uint32_t length;
        uint32_t qvMigrationDropCounts::*counter;
    };
    // Before a migration: only the host starts one, and states are not taken.
    const Row before[] = {
        {"a start from a member", 3, kInitiate, 4, &qvMigrationDropCounts::startNotFromHost},
        {"a state outside a migration", 3, kStateChange, 6, &qvMigrationDropCounts::stateOutsideMigration},
        {"a notice outside a migration", 1, kNotify, 40, &qvMigrationDropCounts::notFromChosenHost},
    };
    for (const Row& r : before) {
        // Several rows share a counter, so each one checks the rise and not the total.
        const uint32_t was = DDGetMigrationDropCounts().*r.counter;
        Send(r.from, r.cls, r.length);
        Step();
        EXPECT_EQ(DDGetMigrationDropCounts().*r.counter, was + 1) << r.what;
        EXPECT_EQ(DDGetMigrationState(), QV_MSTATE_NONE) << r.what;
    }
    // The leaving host's word starts it.
    Send(0, kInitiate, 4);
    EXPECT_EQ(Step(), QV_MSTATE_MIGRATION_INITIATED);
    Advance(2001);
    Step(2);
    ASSERT_EQ(DDGetMigrationState(), QV_MSTATE_WAITING_FOR_HOST);
    const Row during[] = {
        {"a notice from a member that is not the chosen host", 3, kNotify, 40, &qvMigrationDropCounts::notFromChosenHost},
        {"a completion from a member that is not the chosen host", 3, kCompleted, 4,
         &qvMigrationDropCounts::notFromChosenHost},
        {"a failure from a member that is not the chosen host", 3, kFailed, 4, &qvMigrationDropCounts::notFromChosenHost},
    };
    // The clock stands still through these rows, so the 10 s wait for the chosen host cannot end
    // and change the state.
    for (const Row& r : during) {
        const uint32_t was = DDGetMigrationDropCounts().*r.counter;
        Send(r.from, r.cls, r.length);
        Step();
        EXPECT_EQ(DDGetMigrationDropCounts().*r.counter, was + 1) << r.what;
        EXPECT_EQ(DDGetMigrationState(), QV_MSTATE_WAITING_FOR_HOST) << r.what;
    }
    // A state report counts during the migration.
    Report(3, QV_MSTATE_WAITING_FOR_HOST);
    Step();
    EXPECT_EQ(members[3]->migrationState, QV_MSTATE_WAITING_FOR_HOST);
    // The chosen host's completion before its notice is out of order: the migration fails.
    Send(1, kCompleted, 4);
    // This step takes in the message; the failed state is checked after the next.
    Step();
    EXPECT_EQ(Step(), QV_MSTATE_MIGRATION_FAILED);
}

} // namespace
