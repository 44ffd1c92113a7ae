// The game's message catalogue: its place after the engine's classes, its rows, and the
// dispatcher's allowed-sender and length checks, with members the layer really holds.
#include "engine/net/NetTestKit.h"

#include "engine/net/HostMigration.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/TimeSync.h"
#include "game/network/NetMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace NET;

// Keeps the game class indexes in the order their messages got through, for Record to fill and the
// tests to read. The static outlives a test, so SetUp empties it and the table tests empty it
// again before each message.
std::vector<int>& Handled()
{
    static std::vector<int> h;
    return h;
}

// Stands in as the handler of every game class. It takes the class from the message's own first
// two bytes, with the bits outside QV_MSG_CLASS_MASK removed, so an entry tells what the message
// said it was.
int Record(const qvDDMessageInfo& info)
{
    Handled().push_back(NetGameClassIndex(uint16_t(qv_GetU16(info.message) & QV_MSG_CLASS_MASK)));
    return 0;
}

class NetMessagesTest : public ::testing::Test {
protected:
    NetTestKit::ScriptedClock clock;
    qvDDMember* self = nullptr;
    qvDDMember* host = nullptr;
    qvDDMember* other = nullptr;

    void SetUp() override
    {
        qv_Time_SetSource(&clock);
        qv_Time_Reset();
        qv_Time_Start();
        // Ends whatever layer an earlier test left running, so that the registrations below start
        // from an empty class table.
        DDShutdown();
        ASSERT_EQ(DDInitialise(), 0);
        // The order of these registrations fixes the class ids. The engine's classes must all be
        // in before NetRegisterGameMessages, or the catalogue would not begin at 55.
        ASSERT_EQ(qv_Session_RegisterClasses(), 0);
        ASSERT_EQ(DDRegisterMigrationMessages(), 0);
        ASSERT_EQ(NetRegisterTimeSyncMessages(), 0);
        // A value other than zero, so that the catalogue test can see the registration set the
        // counter back to 0.
        NetRequestCounter = 9;
        ASSERT_EQ(NetRegisterGameMessages(), 0);
        NetResetMessageDrops();
        Handled().clear();
        for (int i = 0; i < NET_GAME_CLASS_COUNT; ++i) NetSetGameHandler(i, Record);
    }
    void TearDown() override
    {
        // Handlers and named-player readers are set per class outside the fixture, so each one is
        // taken out here; otherwise the reader that the owner test installs would still be in
        // place for the next test.
        for (int i = 0; i < NET_GAME_CLASS_COUNT; ++i) {
            NetSetGameHandler(i, nullptr);
            NetSetNamedPlayer(i, nullptr);
        }
        DDShutdown();
        // The clock is a member of this fixture and dies with it, so the time code must let go of
        // it first.
        qv_Time_SetSource(nullptr);
        qv_Time_Reset();
    }

    // This machine as member 2, the host as member 0 and another client as member 1.
    void Members()
    {
        // One block serves all three members: only its first byte changes, to the same number that
        // is passed as the last argument.
        uint8_t block[36] = {};
        block[0] = 2;
        ASSERT_EQ(DDAddMember(&self, block, QV_MEMBER_LOCAL, 2), 0);
        block[0] = 0;
        ASSERT_EQ(DDAddMember(&host, block, QV_MEMBER_HOST, 0), 0);
        block[0] = 1;
        ASSERT_EQ(DDAddMember(&other, block, 0, 1), 0);
        DDSetHostMember(host);
    }

    // Runs the class's registered handler as the layer would for a message from the sender.
    void Deliver(int index, qvDDMember* from, uint32_t length)
    {
        // The buffer has at least four bytes so that the class id always fits, while info.length
        // below still carries the length the row asks for.
        std::vector<uint8_t> m(length < 4 ? 4 : length, 0);
        qv_PutU16(m.data(), NetGameClassId(index));
        qvDDMessageInfo info;
        info.sender = from;
        info.message = m.data();
        info.length = length;
        // Calls the handler straight from the class table, so whether Record is reached depends on
        // the dispatcher's checks alone and not on any queue or acknowledgement.
        DDGetClass(NetGameClassId(index))->handler(info);
    }
};

TEST_F(NetMessagesTest, CatalogueFollowsTheEngineClasses)
{
    // 0-44 the layer, session and migration classes, 45-54 time synchronisation, then ours.
    EXPECT_EQ(NetGameClassId(0), 55);
    // Ids run on without a gap: 55 + 77 = 132, so the catalogue has 78 classes, and ids 0 to 132
    // make the 133 counted next.
    EXPECT_EQ(NetGameClassId(NET_GAME_CLASS_COUNT - 1), 132);
    EXPECT_EQ(DDGetClassCount(), 133) << "133-139 are left to the deck archive classes";
    EXPECT_EQ(NetRequestCounter, 0u);
    struct Row {
        int index;
        const char* name;
        uint16_t flags, length;
    } rows[] = {
        {0, "Start Loading Game", NET_CLASS_G, 64},
        {1, "Status Message", NET_CLASS_F, 18},
        {2, "UndoMessage", NET_CLASS_F | DDCLASS_RIDES_ALONG, 10},
        {8, "Local Spec", NET_CLASS_GF, 13},
        {10, "Content Spec", NET_CLASS_GF, 20},
        {12, "Local Spec", NET_CLASS_GF, 4},
        {26, "Target Notification", NET_CLASS_G, 196},
        {43, "Target Notification", NET_CLASS_G, 196},
        {57, "Slot Assigning", NET_CLASS_G, 8},
        {62, "Game Setting Changed", NET_CLASS_G, 12},
        {22, "Request/instruction to play a card", NET_CLASS_G | DDCLASS_UNHURRIED_ACK, 32},
        {55, "READY FOR RESOLUTION", NET_CLASS_G, 4}, // its delivery is waited on
        {64, nullptr, NET_CLASS_G | DDCLASS_UNHURRIED_ACK, 32},
        {67, nullptr, NET_CLASS_GF, 4},
        {69, "Frequently sent deck info", NET_CLASS_G, 48},
        {70, "Infrequently sent deck info", NET_CLASS_G, 160},
        {72, "PlayerDetails", NET_CLASS_G, 24},
        {73, "SwitchSlots", NET_CLASS_G, 7},
        {77, "Mana Query Notification", NET_CLASS_G, 28},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        const qvDDClassDesc* d = DDGetClass(NetGameClassId(r.index));
        ASSERT_NE(d, nullptr);
        if (r.name) EXPECT_STREQ(d->name, r.name);
        else EXPECT_EQ(d->name, nullptr) << "registered with an empty name";
        EXPECT_EQ(d->flags, r.flags);
        EXPECT_EQ(d->length, r.length);
        // The way back from id to index must agree with the way there, since Record and the
        // dispatcher's tests name classes by index.
        EXPECT_EQ(NetGameClassIndex(d->id), r.index);
    }
    // The two ids just outside the catalogue, one on each side, belong to no game class.
    EXPECT_EQ(NetGameClassIndex(54), -1);
    EXPECT_EQ(NetGameClassIndex(133), -1);
}

TEST_F(NetMessagesTest, ForgedAndShortMessagesAreDroppedAndCounted)
{
    Members();
    // The field taken says whether Record must be reached. A short row is one byte under a length
    // its class needs, such as 63 for the 64 of start loading.
    struct Row {
        const char* what;
        int index;
        bool fromHost;
        uint32_t length;
        bool taken;
    } rows[] = {
        {"start loading from the host", NET_MSG_START_LOADING, true, 64, true},
        {"start loading from a client", NET_MSG_START_LOADING, false, 64, false},
        {"start loading a byte short", NET_MSG_START_LOADING, true, 63, false},
        {"local spec from a client", NET_MSG_LOCAL_SPEC, false, 13, false},
        {"slot assigning from a client", NET_MSG_SLOT_ASSIGNING, false, 8, false},
        {"slot assigning a byte short", NET_MSG_SLOT_ASSIGNING, true, 7, false},
        {"switch slots from a client", NET_MSG_SWITCH_SLOTS, false, 7, false},
        {"game type from a client", NET_MSG_GAME_TYPE, false, 8, false},
        {"content spec from a client", NET_MSG_CONTENT_SPEC, false, 20, false},
        {"deck info from the host", NET_MSG_DECK_INFO, true, 48, true},
        {"deck info about nobody from a client", NET_MSG_DECK_INFO, false, 48, false},
        {"deck info a byte short", NET_MSG_DECK_INFO, true, 47, false},
        {"text a byte short", NET_MSG_TEXT, false, 8, false},
        {"text from a member", NET_MSG_TEXT, false, 25, true},
        {"request deck info from a member", NET_MSG_REQUEST_DECK_INFO, false, 12, false},
        {"request deck info from the host", NET_MSG_REQUEST_DECK_INFO, true, 12, true},
    };
    // The drop counts are not reset between rows, so the expected total grows along with them: 0
    // after the first row, 1 after the second, 2 after the third.
    uint32_t refused = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Handled().clear();
        Deliver(r.index, r.fromHost ? host : other, r.length);
        EXPECT_EQ(Handled().size(), r.taken ? 1u : 0u);
        if (!r.taken) ++refused;
        const NetMessageDrops& d = NetGetMessageDrops();
        // The sum of both reasons is compared, so a row passes whichever of the two checks refuses
        // it first.
        EXPECT_EQ(d.wrongSender + d.tooShort, refused);
    }
    EXPECT_GT(NetGetMessageDrops().perClass[NET_MSG_START_LOADING], 0u);
    Handled().clear();
    Deliver(NET_MSG_START_LOADING, nullptr, 64); // no member at all
    EXPECT_TRUE(Handled().empty());
}

TEST_F(NetMessagesTest, OwnerRowsTakeTheParticipantsOwnMember)
{
    Members();
    qvDDPlayerRecord* p = nullptr;
    ASSERT_EQ(DDCreatePlayer(&p, 5), 0);
    // Ties session player 5 to member 1, which is the link the owner check follows from the named
    // participant to the sender.
    p->member = other;
    // The deck info names session player 5 (held by member 1) in its first payload byte.
    NetSetNamedPlayer(NET_MSG_DECK_INFO, [](const qvDDMessageInfo& info) { return info.length > 4 ? int(info.message[4]) : -1; });
    // Like Deliver, but names a participant in byte 4, the first after the header, and answers
    // whether the handler let the message through.
    auto send = [&](qvDDMember* from, uint8_t named) {
        std::vector<uint8_t> m(48, 0);
        qv_PutU16(m.data(), NetGameClassId(NET_MSG_DECK_INFO));
        m[4] = named;
        qvDDMessageInfo info;
        info.sender = from;
        info.message = m.data();
        info.length = 48;
        Handled().clear();
        DDGetClass(NetGameClassId(NET_MSG_DECK_INFO))->handler(info);
        return !Handled().empty();
    };
    EXPECT_TRUE(send(other, 5)) << "the owner";
    EXPECT_TRUE(send(host, 5)) << "the host relays";
    EXPECT_FALSE(send(other, 6)) << "a participant nobody holds";
    // The same message is sent again, now that player 6 exists and belongs to the host: refused
    // before for want of a participant, it is now refused because the sender is not its holder.
    DDCreatePlayer(&p, 6);
    p->member = host;
    EXPECT_FALSE(send(other, 6)) << "another member's participant";
}

} // namespace
