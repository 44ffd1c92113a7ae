// Element links: what an update answers and runs, where link data lives, walks that survive a
// link destroying itself, links dying with their element, and pools that keep their counts.
#include "engine/dynamics/DynLink.h"

#include "DynTestLump.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Call-backs write their names here in the order they run, and tests compare the whole list. These
// are globals because lambdas without captures cannot carry state; they outlive a test, so SetUp
// resets them.
std::vector<std::string> g_calls;
bool g_triggerAnswer = true;
bool g_behaviourAnswer = false;

// Makes call-backs that record their calls and answer with the matching global, read at call time,
// so a test can change the answer of links that already exist. The behaviour's update reads its
// data as an int, so a type using it must carry at least that much.
qvDynLinkCallbacks Noting(bool trigger)
{
    qvDynLinkCallbacks c;
    c.unlink = [](qvDynRef*, qvDynLinkType*, qvDynLinkType*, void*) { g_calls.push_back("unlink"); };
    if (trigger) {
        c.update = [](qvDynRef*, qvDynLinkType*, qvDynLinkType*, void*) {
            g_calls.push_back("trigger");
            return g_triggerAnswer;
        };
    } else {
        c.update = [](qvDynRef*, qvDynLinkType*, qvDynLinkType*, void* data) {
            g_calls.push_back("behaviour " + std::to_string(*static_cast<int*>(data)));
            return g_behaviourAnswer;
        };
    }
    return c;
}

// Two trigger types with the same call-backs, so that a test can tell a walk over one type from a
// walk over the other, and one behaviour type with 4 bytes of data.
class DynLink : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        const qvDynLinkCallbacks t = Noting(true), b = Noting(false);
        trigger = qv_DynLinkType_Create(0, &t);
        other = qv_DynLinkType_Create(0, &t);
        behaviour = qv_DynLinkType_CreateBehaviour(4, &b);
        g_calls.clear();
        g_triggerAnswer = true;
        g_behaviourAnswer = false;
    }
    void TearDown() override
    {
        // Elements go before the types: destroying an element unlinks its links, and that still
        // calls into their trigger and behaviour types.
        for (TestLump& l : lumps) qv_DynElement_Destroy(&l.ref);
        for (qvDynLinkType* type : {trigger, other, behaviour}) qv_DynLinkType_Destroy(type);
        DynFixture::TearDown();
    }
    qvDynLinkType *trigger = nullptr, *other = nullptr, *behaviour = nullptr;
};

TEST_F(DynLink, UpdateAnswersForTheElementAndRunsTriggerThenBehaviour)
{
    TestLump& lump = lumps[0];
    ASSERT_EQ(qv_DynElement_Create(&lump.ref, Objects()), 0);
    int value = 7;
    qvDynLink* link = qv_DynLink_Create(&lump.ref, trigger, behaviour, &value);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->autoDestroy, 1);
    EXPECT_EQ(link->behaviourData, &link->behaviourSlot); // 4 bytes live in the link itself
    EXPECT_EQ(link->triggerData, &link->triggerSlot);

    struct Case {
        bool trigger, behaviour;
        uint8_t autoDestroy;
        std::vector<std::string> calls;
        bool survives;
    } const cases[] = {
        {false, true, 1, {"trigger"}, true},                // the trigger holds the behaviour back
        {true, false, 1, {"trigger", "behaviour 7"}, true}, // not finished
        {true, true, 0, {"trigger", "behaviour 7"}, true},  // finished, but kept
        {true, true, 1, {"trigger", "behaviour 7", "unlink", "unlink"}, false},
    };
    // The rows share one link and their order matters. The first three leave it alive and the last
    // destroys it, so a row added after that one would not be reached. Two unlinks are expected
    // there, one for the trigger type and one for the behaviour type.
    for (const Case& k : cases) {
        g_calls.clear();
        g_triggerAnswer = k.trigger;
        g_behaviourAnswer = k.behaviour;
        link->autoDestroy = k.autoDestroy;
        EXPECT_EQ(qv_DynLink_Update(link), 0);
        EXPECT_EQ(g_calls, k.calls);
        EXPECT_EQ(lump.ref.element->links != nullptr, k.survives);
        if (!k.survives) break;
    }

    // A destroyed element answers 211, a reference whose element is gone 212; neither runs anything.
    link = qv_DynLink_Create(&lump.ref, trigger, behaviour, &value);
    g_calls.clear();
    lump.ref.element->flags |= QV_DYN_ELEMENT_DESTROYED;
    EXPECT_EQ(qv_DynLink_Update(link), QV_ERR_DYN_DESTROYED);
    // The mark was set by hand to get the answer 211. It is taken off again so that the clean-up
    // deals with an ordinary live element.
    lump.ref.element->flags &= ~QV_DYN_ELEMENT_DESTROYED;
    QV::DynElementRef gone;
    qvDynLink* orphan = qv_DynLink_Create(&gone, trigger, behaviour, &value);
    EXPECT_EQ(qv_DynLink_Update(orphan), QV_ERR_DYN_NO_ELEMENT);
    EXPECT_TRUE(g_calls.empty());
    // Neither update ran anything, so both links still exist and are destroyed by hand, the orphan
    // while its reference is still in scope.
    qv_DynLink_Destroy(orphan);
    qv_DynLink_Destroy(link);
}

TEST_F(DynLink, LargeDataComesFromAPoolAndInitSeesTheInitialValue)
{
    // Two doubles are 16 bytes, too large for the slot inside the link that holds the 4-byte data
    // of the other tests.
    struct Data {
        double a, b;
    };
    // No call-backs are set, so the initial value reaches the new block by a plain copy, which the
    // two comparisons below check.
    const qvDynLinkCallbacks none{};
    qvDynLinkType* big = qv_DynLinkType_CreateBehaviour(sizeof(Data), &none);
    ASSERT_NE(big->dataPool, 0);
    const Data start{1.5, 2.5};
    qvDynLink* link = qv_DynLink_Create(nullptr, trigger, big, &start);
    ASSERT_NE(link->behaviourData, &link->behaviourSlot);
    const auto* data = static_cast<const Data*>(link->behaviourData);
    EXPECT_EQ(data->a, 1.5);
    EXPECT_EQ(data->b, 2.5);
    // Counted while the link is alive and compared after its destruction, which shows that the
    // data block goes back to its pool together with the link.
    const int live = qv_Pool_LiveBlocks(big->dataPool);
    qv_DynLink_Destroy(link);
    EXPECT_EQ(qv_Pool_LiveBlocks(big->dataPool), live - 1);

    // An init call-back takes the place of the copy; the trigger's init gets 1.
    static uintptr_t seen[2];
    qvDynLinkCallbacks init{};
    // A call that has a second type writes seen[0], and one that has none writes seen[1]. The
    // array is static so that a lambda without captures can reach it.
    init.init = [](qvDynRef*, qvDynLinkType*, qvDynLinkType* t, uintptr_t value, void*) { seen[t ? 0 : 1] = value; };
    qvDynLinkType* t2 = qv_DynLinkType_Create(0, &init);
    qvDynLinkType* b2 = qv_DynLinkType_CreateBehaviour(0, &init);
    qvDynLinkType* b3 = qv_DynLinkType_CreateBehaviour(4, &init);
    qvDynLink* l2 = qv_DynLink_Create(nullptr, t2, b3, &start);
    EXPECT_EQ(seen[0], 1u); // the trigger's init ran last
    // The init call-back writes nothing into the slot, so it stays 0 although an initial value was
    // passed in.
    EXPECT_EQ(l2->behaviourSlot, 0u);
    qv_DynLink_Destroy(l2);
    for (qvDynLinkType* type : {big, t2, b2, b3}) qv_DynLinkType_Destroy(type);

    qvDynLinkBinding* binding = qv_DynLink_Binding(trigger, behaviour, 0x81);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->first, trigger);
    EXPECT_EQ(binding->second, behaviour);
    // In 0x81 the top bit of a byte is set; a signed 8-bit field would hand it back as -127 and
    // fail here.
    EXPECT_EQ(binding->flag, 0x81);
    qv_DynLink_FreeBlock(binding);
}

TEST_F(DynLink, WalksSurviveLinksThatFinishAndLeaveOtherTriggerTypesAlone)
{
    TestLump& lump = lumps[0];
    ASSERT_EQ(qv_DynElement_Create(&lump.ref, Objects()), 0);
    int values[4] = {1, 2, 3, 4};
    for (int& v : values) qv_DynLink_Create(&lump.ref, trigger, behaviour, &v);
    qvDynLink* elsewhere = qv_DynLink_Create(&lump.ref, other, behaviour, &values[0]);
    // Created without an element, this link is in the lists of its types alone. A walk over the
    // element must pass it by, while a walk over the trigger type reaches it.
    qvDynLink* free = qv_DynLink_Create(nullptr, trigger, behaviour, &values[1]);

    // Every link of the element with this trigger finishes and is destroyed during the walk.
    g_behaviourAnswer = true;
    qv_DynLink_UpdateAll(&lump.ref, trigger);
    int behaviours = 0;
    // rfind with position 0 tests whether the text starts with the word, so the data value after
    // "behaviour" does not matter.
    for (const std::string& c : g_calls) behaviours += c.rfind("behaviour", 0) == 0;
    EXPECT_EQ(behaviours, 4);
    ASSERT_NE(lump.ref.element->links, nullptr);
    EXPECT_EQ(lump.ref.element->links->link, elsewhere);
    EXPECT_EQ(lump.ref.element->links->nextOfElement, nullptr);
    EXPECT_EQ(trigger->nodes->link, free); // the free link is still in its type's list

    // Without an element, the type's whole list runs.
    g_calls.clear();
    qv_DynLink_UpdateAll(nullptr, trigger);
    // The 2 is values[1], the data of the free link, which shows that it is the one link this
    // trigger type had left.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"trigger", "behaviour 2", "unlink", "unlink"}));
    EXPECT_EQ(trigger->nodes, nullptr);
    qv_DynLink_UpdateType(other);
    EXPECT_EQ(other->nodes, nullptr);
}

// An update that destroys every link of its element, or the element itself, mid-walk: the walk
// goes on with the links that remain (none of the element's), each link is unlinked once, the
// running one after its update, and the pools keep their counts (ASan: no freed node is read).
TEST_F(DynLink, AnUpdateMayDestroyItsElementsLinksOrTheElement)
{
    struct Case {
        const char* what;
        bool destroyElement;
        int walk; // 0 the trigger type's list, 1 the element's list, 2 one link
    };
    const Case cases[] = {
        {"links, type walk", false, 0},
        {"links, element walk", false, 1},
        {"links, one link", false, 2},
        {"element, type walk", true, 0},
        {"element, element walk", true, 1},
        {"element, one link", true, 2},
    };
    static TestLump* s_lump = nullptr;
    static bool s_destroyElement = false;
    static int s_runs = 0;
    qvDynLinkCallbacks c;
    c.unlink = [](qvDynRef*, qvDynLinkType*, qvDynLinkType*, void*) { g_calls.push_back("unlink"); };
    // The links or the element are destroyed while one of those links is running. The call-back
    // then still answers true, so the caller also wants to destroy a finished link that has been
    // swept away already, and must not unlink it twice.
    c.update = [](qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void*) {
        ++s_runs;
        if (s_destroyElement) qv_DynElement_Destroy(&s_lump->ref);
        else qv_DynLink_DestroyAllOf(ref);
        return true;
    };
    qvDynLinkType* sweeping = qv_DynLinkType_CreateBehaviour(4, &c);
    // Taken after the types are made and before any link exists. The comparison at the end comes
    // before the sweeping type is destroyed, so links are all that can shift the counts.
    const int live[] = {qv_DynLink_PoolLive(0), qv_DynLink_PoolLive(1), qv_DynLink_PoolLive(2)};
    for (const Case& k : cases) {
        TestLump& lump = lumps[0];
        ASSERT_EQ(qv_DynElement_Create(&lump.ref, Objects()), 0) << k.what;
        s_lump = &lump;
        s_destroyElement = k.destroyElement;
        s_runs = 0;
        int value = 7;
        qv_DynLink_Create(&lump.ref, trigger, behaviour, &value);
        // Created between two others of the same trigger type, so the list has links on both sides
        // of it and the walk's next step is among those destroyed.
        qvDynLink* sweeper = qv_DynLink_Create(&lump.ref, trigger, sweeping, &value);
        qv_DynLink_Create(&lump.ref, trigger, behaviour, &value);
        qv_DynLink_Create(&lump.ref, other, behaviour, &value);
        qvDynLink* free = qv_DynLink_Create(nullptr, trigger, behaviour, &value);
        g_calls.clear();
        // The free link also has this trigger and is reached by the type walk. It survives because
        // its behaviour answers false, the value SetUp gave.
        if (k.walk == 0) qv_DynLink_UpdateType(trigger);
        else if (k.walk == 1) qv_DynLink_UpdateAll(&lump.ref, trigger);
        else qv_DynLink_Update(sweeper);
        EXPECT_EQ(s_runs, 1) << k.what;
        int unlinks = 0;
        for (const std::string& call : g_calls) unlinks += call == "unlink";
        // Four element links, each with two unlink call-backs (the sweeper's behaviour has one too).
        EXPECT_EQ(unlinks, 8) << k.what;
        // When the links alone were swept, the element is still there and is destroyed here, so
        // that the next case can create it again on the same lump.
        if (!k.destroyElement) {
            EXPECT_EQ(lump.ref.element->links, nullptr) << k.what;
            qv_DynElement_Destroy(&lump.ref);
        }
        EXPECT_EQ(other->nodes, nullptr) << k.what;
        ASSERT_NE(trigger->nodes, nullptr) << k.what;
        EXPECT_EQ(trigger->nodes->link, free) << k.what;
        EXPECT_EQ(trigger->nodes->next, nullptr) << k.what;
        qv_DynLink_Destroy(free);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qv_DynLink_PoolLive(i), live[i]) << i;
    qv_DynLinkType_Destroy(sweeping);
}

TEST_F(DynLink, AnElementsLinksDieWithItAndPoolsKeepTheirCounts)
{
    const int live[] = {qv_DynLink_PoolLive(0), qv_DynLink_PoolLive(1), qv_DynLink_PoolLive(2)};
    TestLump& lump = lumps[0];
    ASSERT_EQ(qv_DynElement_Create(&lump.ref, Objects()), 0);
    int value = 3;
    qv_DynLink_Create(&lump.ref, trigger, behaviour, &value);
    qv_DynLink_Create(&lump.ref, other, behaviour, &value);
    g_calls.clear();
    qv_DynElement_Destroy(&lump.ref);
    // Two links with two types each make four unlink calls, and no update may run on the way.
    EXPECT_EQ(g_calls, (std::vector<std::string>(4, "unlink")));
    EXPECT_EQ(trigger->nodes, nullptr);
    EXPECT_EQ(other->nodes, nullptr);

    ASSERT_EQ(qv_DynElement_Create(&lump.ref, Objects()), 0);
    g_calls.reserve(8);
    // Odd rounds sweep the element's links together and even rounds destroy the one link directly,
    // so both ways of giving blocks back are repeated. The second link has no element and is never
    // part of the sweep. The log is emptied each round so that it does not grow by four entries a
    // time.
    for (int i = 0; i < 10000; ++i) {
        qvDynLink* a = qv_DynLink_Create(&lump.ref, trigger, behaviour, &value);
        qvDynLink* b = qv_DynLink_Create(nullptr, other, behaviour, &value);
        ASSERT_TRUE(a && b);
        if (i % 2) qv_DynLink_DestroyAllOf(&lump.ref);
        else qv_DynLink_Destroy(a);
        qv_DynLink_Destroy(b);
        g_calls.clear();
    }
    // Checked while the element is still alive, so the counts must have come back through the
    // destruction of the links alone.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qv_DynLink_PoolLive(i), live[i]) << i;
    qv_DynElement_Destroy(&lump.ref);
}

} // namespace
