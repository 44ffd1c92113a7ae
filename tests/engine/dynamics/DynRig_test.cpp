// Rigs: the chain they join and leave with their object's activity, shared rig values, the
// passes in attachment order, enabling, placement, and the state record.
#include "engine/dynamics/DynRig.h"

#include "DynTestLump.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/Quantise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Shared log of both parts and rig hooks, so one comparison shows how their calls interleave. It
// outlives each test, and a test that compares it must clear it first.
std::vector<std::string> g_calls;

struct Part : qvDynRigAttachment {
    // state is the number of bytes the part adds to its rig's record; the default 0 adds none.
    explicit Part(std::string name, int state = 0) : name(std::move(name)), state(state) {}
    void StepBeforePhysics() override { g_calls.push_back(name + " before"); }
    void StepAfterPhysics() override { g_calls.push_back(name + " after"); }
    void StepEnd() override { g_calls.push_back(name + " end"); }
    void TickStart() override { g_calls.push_back(name + " tick"); }
    void Bind() override
    {
        // Noted at bind time, so a test can tell that the rig and its lump were already reachable
        // when Bind ran.
        bound = Rig() != nullptr && Rig()->RigLump() != nullptr;
        // Part "a" asks in upper case and other parts in lower case; equal pointers then prove
        // that the lookup ignores case.
        gear = Rig()->FindOrAddInt(name == "a" ? "GEAR" : "gear");
    }
    int StateSize() override { return state; }
    // Fills the part's bytes with the first letter of its name, so a record shows who wrote where:
    // "a" with 3 bytes gives "aaa".
    void WriteState(uint8_t* at) override { std::memset(at, name[0], size_t(state)); }
    // Keeps the first byte, enough to show that the part was handed its own offset. It needs a
    // state of at least 1 byte.
    void ReadState(const uint8_t* at) override { read = at[0]; }
    std::string name;
    int state = 0;
    bool bound = false;
    int32_t* gear = nullptr;
    uint8_t read = 0;
};

struct RigHooks : qvIDynRigDelegate {
    void OnNetworkPreStep(qvDynRig*) override { g_calls.push_back("rig network"); }
    void OnStepBeforePhysics(qvDynRig*) override { g_calls.push_back("rig before"); }
    void OnStepEnd(qvDynRig*) override { g_calls.push_back("rig end"); }
    void OnTickStart(qvDynRig*) override { g_calls.push_back("rig tick"); }
    void OnStepAfterPhysics(qvDynRig*) override { g_calls.push_back("rig after"); }
    void OnRigSpare(qvDynRig*) override {}
};

class DynRig : public DynFixture {
protected:
    // The body is attached to the lump first, then its ownership passes to the rig. The hooks stay
    // borrowed and may be null. The check is an EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    std::unique_ptr<qvDynRig> MakeRig(TestLump& lump, qvIDynRigDelegate* hooks)
    {
        auto object = std::make_unique<qvDynSimpleObject>();
        EXPECT_EQ(qv_DynObject_Attach(lump.AsLump(), object.get()), 0);
        return std::make_unique<qvDynRig>(std::move(object), hooks);
    }
    // A fixture member, so it outlives the rigs, which are locals of the test bodies.
    RigHooks hooks;
};

TEST_F(DynRig, RigsJoinTheChainWhenActiveAndLeaveItWhenRemoved)
{
    EXPECT_EQ(qvDynRig::RegisterChannel(), nullptr); // the action replay is off
    auto first = MakeRig(lumps[0], &hooks);
    auto second = MakeRig(lumps[1], nullptr);
    // The rig makes itself its body's delegate; this is how changes in the body's activity reach
    // it and move it in and out of the chain.
    EXPECT_EQ(first->Object()->delegate, first.get());
    EXPECT_FALSE(first->Chained());
    first->Enable();
    EXPECT_EQ(lumps[0].flags & 1u, 1u);
    EXPECT_EQ(first->Object()->activity, QV_DYN_RIG_ENABLE_BITS);
    second->Enable();
    // Joining puts a rig at the front; the first to join is the tail.
    EXPECT_EQ(qvDynRig::ChainHead(), second.get());
    EXPECT_EQ(second->ChainNext(), first.get());
    EXPECT_EQ(qvDynRig::ChainTail(), first.get());

    first->Disable(); // activity to 0: OnRemove, out of the chain
    EXPECT_EQ(lumps[0].flags & 1u, 0u);
    EXPECT_EQ(first->Object()->activity, 0u);
    EXPECT_FALSE(first->Chained());
    // The rig that left was the tail, so the tail has to move to second and second's link has to
    // be cleared.
    EXPECT_EQ(qvDynRig::ChainHead(), second.get());
    EXPECT_EQ(qvDynRig::ChainTail(), second.get());
    EXPECT_EQ(second->ChainNext(), nullptr);

    // second is still enabled here, so the destructor itself has to unlink it and free the lump.
    second.reset(); // destruction leaves the chain
    EXPECT_EQ(qvDynRig::ChainHead(), nullptr);
    EXPECT_EQ(qvDynRig::ChainTail(), nullptr);
    EXPECT_EQ(lumps[1].physics, nullptr);
}

TEST_F(DynRig, PassesRunInAttachmentOrderAndADisabledRigSkipsOnlyStepAfterPhysics)
{
    auto rig = MakeRig(lumps[0], &hooks);
    rig->Attach(std::make_unique<Part>("a", 3));
    rig->Attach(std::make_unique<Part>("b", 2));
    // Borrowed pointers: the rig owns both parts and lists them in the order they were attached.
    auto* a = static_cast<Part*>(rig->Attachments()[0]);
    auto* b = static_cast<Part*>(rig->Attachments()[1]);
    EXPECT_TRUE(a->bound && b->bound);
    // "GEAR" and "gear" are one value, shared by both.
    EXPECT_EQ(a->gear, b->gear);
    *a->gear = 4;
    EXPECT_EQ(*rig->FindOrAddInt("Gear"), 4);
    float* throttle = rig->FindOrAddFloat("THROTTLE", 0.25f);
    EXPECT_EQ(*throttle, 0.25f);
    // The name exists by now, so the new default 9.0 creates nothing and the same pointer comes
    // back.
    EXPECT_EQ(rig->FindOrAddFloat("throttle", 9.0f), throttle);

    rig->Enable();
    // A velocity of length 5 (3, 0, 4), which makes the expected speed below 5 * 3600 / 1600 =
    // 11.25.
    rig->Object()->velocity = {3, 0, 4};
    g_calls.clear();
    qvDynRig::TickStartAll();
    qvDynRig::StepBeforePhysicsAll();
    qvDynRig::StepAfterPhysicsAll();
    qvDynRig::StepEndAll();
    qvDynRig::NetworkPreStepAll();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"rig tick", "a tick", "b tick", "rig before", "a before", "b before",
                                                 "rig after", "a after", "b after", "rig end", "a end", "b end",
                                                 "rig network"}));
    // No physics runs between the passes, so the velocities kept before and after are the same.
    EXPECT_EQ(rig->VelocityBefore().x, 3.0f);
    EXPECT_EQ(rig->VelocityAfter().z, 4.0f);
    EXPECT_NEAR(rig->Speed(), 5.0f * 3600 / 1600, 1e-4f);

    // Disabled (bit 0 of the lump's flags clear) but still in the chain.
    lumps[0].flags &= ~1u;
    // The bit was cleared directly because Disable() would also set the activity to 0 and take the
    // rig out of the chain, and the pass would never reach it.
    g_calls.clear();
    qvDynRig::StepAfterPhysicsAll();
    // The rig's own hook still runs; the attachments are what the pass skips.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"rig after"}));

    // The state record: 8 bytes, then each attachment's state in order.
    EXPECT_EQ(rig->StateSize(), 13);
    // x and y sit on the two ends of the quantised range and z in its middle.
    lumps[0].matrix.P = {10000, -10000, 0};
    rig->Object()->contactFlags = 0x21;
    std::vector<uint8_t> record(size_t(rig->StateSize()));
    rig->WriteState(record.data());
    const float position[3] = {10000, -10000, 0};
    uint16_t q[3];
    qv_QuantiseV3_16(position, -10000, 10000, q);
    // Each coordinate takes two bytes, low byte first: x in bytes 0 and 1, y in 2 and 3, z in 4
    // and 5.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(record[size_t(2 * i)] | record[size_t(2 * i + 1)] << 8, q[i]) << i;
    EXPECT_EQ(record[6], 0);
    EXPECT_EQ(record[7], 0x21);
    EXPECT_EQ(std::string(record.begin() + 8, record.end()), "aaabb");
    // Cleared so that the value checked below can come only from the record.
    rig->Object()->contactFlags = 0;
    rig->ReadState(record.data());
    EXPECT_EQ(rig->Object()->contactFlags, 0x21);
    // "a" reads from byte 8 and "b" from byte 8 + 3 = 11.
    EXPECT_EQ(a->read, 'a');
    EXPECT_EQ(b->read, 'b');

    // An attachment destroyed on its own leaves the rig's list.
    delete a;
    // The part's destructor took it off the list, so the rig will not delete it again. The size
    // falls to 8 + 2 = 10.
    ASSERT_EQ(rig->Attachments().size(), 1u);
    EXPECT_EQ(rig->Attachments()[0], b);
    EXPECT_EQ(rig->StateSize(), 10);
}

TEST_F(DynRig, PlacementsOrthonormaliseAndHeadingNinetyIsTheIdentity)
{
    auto bare = MakeRig(lumps[0], nullptr);
    EXPECT_EQ(bare->StateSize(), 8);
    bare->SetPlacement(0, 0, 0, 90);
    ASSERT_EQ(lumps[0].placements.size(), 1u);
    const qvM34& m = lumps[0].placements[0];
    const qvM34& id = qv_M34_Identity();
    const float* x = &m.X.x;
    const float* y = &id.X.x;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], y[i], 1e-6f) << i;

    qvM34 skewed = qv_M34_Identity();
    skewed.X = {2, 0, 0};
    skewed.Y = {0.1f, 3, 0};
    skewed.P = {5, 6, 7};
    // X shrinks to length 1. Y loses its 0.1 along X, leaving {0, 3, 0}, and is then scaled to {0,
    // 1, 0}. The position passes through unchanged. The new entry may move the vector's storage,
    // so m must not be read after this call.
    bare->SetMatrix(skewed);
    const qvM34& placed = lumps[0].placements.back();
    EXPECT_NEAR(placed.X.x, 1.0f, 1e-6f);
    EXPECT_NEAR(placed.Y.x, 0.0f, 1e-6f);
    EXPECT_NEAR(placed.Y.y, 1.0f, 1e-6f);
    EXPECT_EQ(placed.P.z, 7.0f);

    // Released from its lump, a rig has nothing left to place.
    bare->Release();
    EXPECT_EQ(lumps[0].physics, nullptr);
    bare->SetPlacement(1, 2, 3, 0);
    // Still the two placements from before the release.
    EXPECT_EQ(lumps[0].placements.size(), 2u);
}

} // namespace

namespace {

class DynRigRecording : public DynRig {
protected:
    void SetUp() override
    {
        qvActionReplaySettings settings;
        settings.frames = 2;
        settings.slots = 1;
        settings.slotBytes = 256;
        // The replay is running before the base fixture sets up, so whatever that attaches to the
        // replay finds it. A failure here returns before the base setup.
        ASSERT_EQ(qv_ActionReplay_Setup(settings), 0);
        DynRig::SetUp();
    }
    void TearDown() override
    {
        DynRig::TearDown();
        // The channel belongs to the rig class rather than to one rig, so it would otherwise carry
        // over into later tests after the replay has shut down.
        qvDynRig::SetChannel(nullptr);
        qv_ActionReplay_Shutdown();
    }
};

TEST_F(DynRigRecording, EachEnabledStepRecordsEveryRigsStateAndPlaybackPutsItBack)
{
    qvDynRig::SetChannel(nullptr);
    qvReplayChannel* channel = qvDynRig::RegisterChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_STREQ(channel->name, "[anonymous]");
    auto bare = MakeRig(lumps[0], nullptr);
    auto full = MakeRig(lumps[1], nullptr);
    full->Attach(std::make_unique<Part>("c", 5));
    // Enabling turns on the elements' recording, which records their attributes: that frame is
    // closed first, so the next holds the rig channel alone.
    bare->Enable();
    full->Enable();
    qv_ActionReplay_Update();
    // Different flags tell the two payloads apart.
    bare->Object()->contactFlags = 0x11;
    full->Object()->contactFlags = 0x22;
    // One pass writes one event for each of the two rigs.
    qvDynRig::StepAfterPhysicsAll();
    qv_ActionReplay_Update();

    qvReplayFrameView view;
    ASSERT_TRUE(qv_ActionReplay_GetFrame(qv_ActionReplay_FrameCount() - 1, view));
    // Find the rig channel's block: channel number, count, then key, size and payload each.
    size_t at = 0;
    uint32_t number = 0, count = 0;
    while (at + 8 <= view.bytes) {
        // Events are packed bytes, and memcpy reads them at any alignment.
        std::memcpy(&number, view.events + at, 4);
        std::memcpy(&count, view.events + at + 4, 4);
        at += 8;
        // Leaves at on the first event. If the block is another channel's, the next line ends the
        // loop and the number check after it fails.
        if (number == uint32_t(channel->number)) break;
        at = view.bytes; // no other channel records here
    }
    ASSERT_EQ(number, uint32_t(channel->number));
    ASSERT_EQ(count, 2u);
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> events;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t key = 0;
        uint32_t size = 0;
        std::memcpy(&key, view.events + at, 8);
        std::memcpy(&size, view.events + at + 8, 4);
        // Past the 8-byte key and 4-byte size; the payload follows. The frame is 8 + (12 + 16) +
        // (12 + 8) = 56 bytes.
        at += 12;
        events.emplace_back(key, std::vector<uint8_t>(view.events + at, view.events + at + size));
        at += size;
    }
    // Ending exactly at the frame's size shows that no other block follows.
    EXPECT_EQ(at, view.bytes);
    // The chain runs from the last rig to join: the full rig first, its 13 bytes rounded to 16.
    EXPECT_EQ(events[0].first, reinterpret_cast<uintptr_t>(full.get()));
    EXPECT_EQ(events[0].second.size(), 16u);
    EXPECT_EQ(events[0].second[7], 0x22);
    // The part's 5 bytes fill 8 to 12; bytes 13 to 15 are the rounding.
    EXPECT_EQ(events[0].second[8], 'c');
    EXPECT_EQ(events[1].second.size(), 8u); // a rig without attachments records 8 bytes
    EXPECT_EQ(events[1].second[7], 0x11);

    full->Object()->contactFlags = 0;
    // The key is the rig's address turned back into a pointer, so the rig must still be alive when
    // its sample is applied.
    channel->apply(events[0].second.data(), 1.0f, reinterpret_cast<void*>(events[0].first));
    EXPECT_EQ(full->Object()->contactFlags, 0x22);
    EXPECT_EQ(static_cast<Part*>(full->Attachments()[0])->read, 'c');
}

} // namespace

namespace {

struct Named : qvDynRigAttachment {
    void Configure(const char* text) override { configured = text; }
    void Bind() override { bound = Rig() != nullptr; }
    std::string configured;
    bool bound = false;
};
// The registry can make this class, but it does not derive from qvDynRigAttachment, so a rig has
// to refuse it.
struct NotAnAttachment : qvIClassFactoryBase {
    void Configure(const char*) override {}
};

TEST_F(DynRig, AttachmentsMadeByNameAreConfiguredThenBound)
{
    qvClassRegistry registry;
    registry.Register<Named>("Named");
    registry.Register<NotAnAttachment>("Other");
    auto rig = MakeRig(lumps[0], nullptr);
    EXPECT_TRUE(rig->AttachByName(registry, "Named", "gears 5\nratio 3.2"));
    EXPECT_FALSE(rig->AttachByName(registry, "Other", ""));
    // Class names are matched by case, unlike the names of rig values.
    EXPECT_FALSE(rig->AttachByName(registry, "named", ""));
    // Neither refused call left anything in the list, which also makes the cast to Named below
    // valid.
    ASSERT_EQ(rig->Attachments().size(), 1u);
    auto* named = static_cast<Named*>(rig->Attachments()[0]);
    EXPECT_EQ(named->configured, "gears 5\nratio 3.2");
    EXPECT_TRUE(named->bound);
    EXPECT_EQ(named->Rig(), rig.get());
}

} // namespace
