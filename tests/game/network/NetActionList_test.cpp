// The network duel's action list on a fake duel: order, what blocks, the per-frame limit, and
// the bounds that keep a waiting action from holding the list forever.
#include "game/network/NetActionList.h"
#include "game/network/NetActions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace NET;

struct FakeDuel final : INetActionDuel {
    int32_t position = 10, turn = 1, step = 0;
    bool presenting = false;
    int32_t UndoPosition() const override { return position; }
    int32_t Turn() const override { return turn; }
    int32_t Step() const override { return step; }
    bool PresentationWaiting() const override { return presenting; }
};

// Applies at its undo position (or its turn and step), each run leaving its name in the log;
// a rules-changing one moves the duel on by one position.
struct FakeAction final : INetAction {
    std::vector<std::string>* log = nullptr;
    std::string name;
    NetActionWait wait;
    bool advances = false;
    NetActionWait WaitsFor() const override { return wait; }
    NetActionResult Execute(INetActionDuel& d) override
    {
        auto& duel = static_cast<FakeDuel&>(d);
        if (wait.kind == NetActionWait::UNDO_POSITION && wait.position != duel.position) return NetActionResult::WAIT;
        if (wait.kind == NetActionWait::TURN_AND_STEP && (wait.turn != duel.turn || wait.step != duel.step))
            return NetActionResult::WAIT;
        log->push_back(name);
        if (advances) ++duel.position;
        return NetActionResult::DONE;
    }
};

class ActionList : public ::testing::Test {
protected:
    CNetActionList list;
    FakeDuel duel;
    std::vector<std::string> log;
    uint32_t now = 1000;

    bool Add(const std::string& name, int32_t kind, uint32_t stamp, int sender = 0, int32_t at = -1, int32_t turn = 0)
    {
        auto a = std::make_shared<FakeAction>();
        a->log = &log;
        a->name = name;
        a->advances = NetActionLimitedPerFrame(kind);
        if (at >= 0) a->wait = {NetActionWait::UNDO_POSITION, at, 0, 0};
        if (turn > 0) a->wait = {NetActionWait::TURN_AND_STEP, 0, turn, 0};
        NetQueuedAction q;
        q.kind = kind;
        q.stamp = stamp;
        q.senderMember = sender;
        q.receivedMs = now;
        q.action = a;
        return list.Add(std::move(q));
    }
    std::string Run(bool client = false)
    {
        log.clear();
        list.Run(duel, now, client);
        std::string out;
        for (const std::string& s : log) out += (out.empty() ? "" : " ") + s;
        return out;
    }
};

TEST_F(ActionList, OneSendersActionsRunInStampOrderAndSendersInArrivalOrder)
{
    // Declarations are not limited, so one run shows the whole order.
    Add("a3", NET_ACTION_ATTACK, 3, 1);
    Add("b9", NET_ACTION_ATTACK, 9, 2);
    Add("a1", NET_ACTION_ATTACK, 1, 1);
    Add("b0", NET_ACTION_BLOCK, 0, 2); // stamp 0 of another sender does not jump the queue
    Add("a2", NET_ACTION_ATTACK, 2, 1);
    EXPECT_EQ(Run(), "a1 a2 a3 b0 b9");
    EXPECT_EQ(list.Size(), 0u);
    // Across the counter's wrap the older stamp still runs first.
    Add("late", NET_ACTION_ATTACK, 2, 1);
    Add("early", NET_ACTION_ATTACK, 0xFFFFFFFE, 1);
    EXPECT_EQ(Run(), "early late");
}

TEST_F(ActionList, AWaitingActionHoldsEveryNewerOneBack)
{
    Add("ahead", NET_ACTION_PLAY, 1, 0, 12);
    Add("ready", NET_ACTION_ATTACK, 2, 0);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(list.Size(), 2u);
    duel.position = 12;
    EXPECT_EQ(Run(), "ahead") << "one rules change a frame";
    EXPECT_EQ(Run(), "ready");
    // A continue waits for its turn and step.
    Add("pass", NET_ACTION_CONTINUE, 3, 0, -1, 2);
    EXPECT_EQ(Run(), "");
    duel.turn = 2;
    EXPECT_EQ(Run(), "pass");
    // Nothing runs while a presentation holds the duel.
    Add("held", NET_ACTION_ATTACK, 4, 0);
    duel.presenting = true;
    EXPECT_EQ(Run(), "");
    duel.presenting = false;
    EXPECT_EQ(Run(), "held");
}

TEST_F(ActionList, AtMostOneRulesChangingActionAFrame)
{
    struct Row {
        int32_t kind;
        bool limited;
    } rows[] = {{15, false}, {16, false}, {17, false}, {18, false}, {24, true}, {25, true}, {26, true}, {27, true}, {28, false}, {29, true}, {30, true}, {31, true}, {32, true}, {33, true}, {34, false}, {35, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        list.Clear();
        Add("x", r.kind, 1);
        Add("y", r.kind, 2);
        Add("z", r.kind, 3);
        EXPECT_EQ(Run(), r.limited ? "x" : "x y z");
        EXPECT_EQ(list.Counts().executed, r.limited ? 1u : 3u);
    }
    // A limited action ends the frame's run after the free ones before it.
    list.Clear();
    Add("attack", NET_ACTION_ATTACK, 1);
    Add("play", NET_ACTION_PLAY, 2);
    Add("block", NET_ACTION_BLOCK, 3);
    EXPECT_EQ(Run(), "attack play");
    EXPECT_EQ(Run(), "block");
}

TEST_F(ActionList, ActionsOutOfReachAreDroppedAndAClientAsksToResynchronise)
{
    struct Row {
        const char* name;
        int32_t at, turn;
        uint32_t waitMs;
        bool dropped;
    } rows[] = {
        {"64 positions ahead waits", 10 + NET_ACTION_MAX_LEAD, 0, 0, false},
        {"65 positions ahead is dropped", 11 + NET_ACTION_MAX_LEAD, 0, 0, true},
        {"the next turn waits", -1, 2, 0, false},
        {"two turns ahead is dropped", -1, 3, 0, true},
        {"a past position waits for its time", 5, 0, NET_ACTION_MAX_AGE_MS, false},
        {"and is dropped after it", 5, 0, NET_ACTION_MAX_AGE_MS + 1, true},
    };
    for (bool client : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (client ? " (client)" : " (host)"));
            list.Clear();
            Add("waits", NET_ACTION_PLAY, 1, 0, r.at, r.turn);
            Add("next", NET_ACTION_ATTACK, 2);
            now += r.waitMs;
            EXPECT_EQ(Run(client), r.dropped ? "next" : "");
            EXPECT_EQ(list.Counts().dropped, r.dropped ? 1u : 0u);
            EXPECT_EQ(list.Counts().resyncWanted, r.dropped && client);
            now = 1000;
        }
    }
    // The list holds at most its bound; the rest is refused and counted.
    list.Clear();
    for (size_t i = 0; i < NET_ACTION_LIST_MAX; ++i) EXPECT_TRUE(Add("a", NET_ACTION_PLAY, uint32_t(i), 0, 99));
    EXPECT_FALSE(Add("over", NET_ACTION_PLAY, 999, 0, 99));
    EXPECT_EQ(list.Size(), NET_ACTION_LIST_MAX);
    EXPECT_EQ(list.Counts().refused, 1u);
}

} // namespace
