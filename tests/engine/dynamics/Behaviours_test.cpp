// Behaviours and triggers: waveforms as a table of kinds and times, the registry's types, groups
// and bindings, the plain and timed checks, the occasions of the frame, and drivers that change
// attributes through the controller and a lump's body, on a scripted engine clock.
#include "engine/dynamics/Behaviours.h"

#include "DynTestLump.h"
#include "engine/dynamics/Forces.h"
#include "engine/maths/VectorValues.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

using namespace qvVec;

void ExpectNear(const qvV3& a, const qvV3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class ScriptedClock final : public QV::ITimeSource {
public:
    int64_t ms = 0;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ms; }
    int64_t PreciseFrequency() override { return 1000; }
};

DynWaveform Wave(int32_t kind, float minimum, float maximum, float period, float duty = 0, float phase = 0,
                 float mix = 0, const float* source = nullptr)
{
    DynWaveformDesc d;
    d.kind = kind;
    d.minimum = minimum;
    d.maximum = maximum;
    d.period = period;
    d.duty = duty;
    d.phase = phase;
    d.mix = mix;
    d.source = source;
    return qv_Waveform_FromDesc(d);
}

TEST(Waveforms, EachKindGivesItsShapeOverTheCycle)
{
    const float quarter = 0.25f;
    const struct Case {
        DynWaveform w;
        float t, value;
    } cases[] = {
        {Wave(QV_WAVE_CONSTANT, 1, 3, 2), 0.7f, 2}, // the middle whatever the time
        {Wave(QV_WAVE_CONSTANT, 1, 3, 2), 123, 2},
        {Wave(QV_WAVE_RAMP, 1, 3, 2), 0.5f, 1.5f},
        {Wave(QV_WAVE_RAMP, 1, 3, 2), 1.5f, 2.5f},
        {Wave(QV_WAVE_RAMP, 1, 3, 2), -0.5f, 2.5f},       // before zero: the position wraps into 0..1
        {Wave(QV_WAVE_RAMP, 1, 3, 2, 0, 0.25f), 0, 1.5f}, // the phase shifts the cycle
        {Wave(QV_WAVE_TRIANGLE, 1, 3, 2), 0, 1},
        {Wave(QV_WAVE_TRIANGLE, 1, 3, 2), 0.5f, 3},  // 1 at a quarter
        {Wave(QV_WAVE_TRIANGLE, 1, 3, 2), 1.0f, 1},  // 0 at half
        {Wave(QV_WAVE_TRIANGLE, 1, 3, 2), 1.5f, -1}, // -1 at three quarters
        {Wave(QV_WAVE_SQUARE, 1, 3, 2), 0.9f, 1},
        {Wave(QV_WAVE_SQUARE, 1, 3, 2), 1.1f, 3},
        {Wave(QV_WAVE_SINE, 1, 3, 2), 0, 1},
        {Wave(QV_WAVE_SINE, 1, 3, 2), 0.5f, 2},
        {Wave(QV_WAVE_SINE, 1, 3, 2), 1, 3},
        {Wave(QV_WAVE_BLEND, 1, 3, 2, 0, 0, 1), 1, 3}, // all triangle: 2c, 2(1 - c)
        {Wave(QV_WAVE_BLEND, 1, 3, 2, 0, 0, 1), 0.5f, 2},
        {Wave(QV_WAVE_BLEND, 1, 3, 2, 0, 0, -1), 0, 1},   // all sine
        {Wave(QV_WAVE_BLEND, 1, 3, 2, 0, 0, 0), 0.5f, 2}, // half of each at a quarter
        {Wave(QV_WAVE_SOURCE, 1, 3, 2, 0, 0, 0, &quarter), 5, 1.5f},
        {Wave(9, 1, 3, 2), 0.5f, 1}, // an unknown kind: the base
        // Duty 0.5: three quarters of the cycle for its first half, a quarter for the second.
        {Wave(QV_WAVE_RAMP, 1, 3, 2, 0.5f), 0.75f, 1.5f},
        {Wave(QV_WAVE_RAMP, 1, 3, 2, 0.5f), 1.75f, 2.5f},
        // Duty -1: the first half takes no time, the position starts at one half.
        {Wave(QV_WAVE_RAMP, 1, 3, 2, -1), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.w.kind << " at " << c.t);
        EXPECT_NEAR(WaveformEvaluator(c.w, c.t), c.value, 1e-5f);
    }
    EXPECT_EQ(Wave(QV_WAVE_RAMP, 1, 3, 2).amplitude, 2.0f);
}

class Behaviours : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        qv_Time_Reset();
        qv_Time_SetSource(&clock);
        qv_Time_Start();
        ASSERT_EQ(qv_DynForce_CreatePools(), 0);
        ASSERT_EQ(qv_DynBehaviours_Register(), 0);
    }
    void TearDown() override
    {
        for (TestLump& l : lumps) {
            qv_DynForce_FreeImmediate(l.AsLump());
            qv_DynObject_Detach(l.AsLump());
        }
        for (Record& r : records) qv_DynElement_Destroy(&r.ref);
        if (cls) qv_DynClass_Destroy(cls);
        qv_DynElementClass_Destroy(elementClass);
        qv_DynBehaviours_Release();
        qv_DynForce_DestroyPools();
        qv_Time_SetSource(nullptr);
        qv_Time_Reset();
        DynFixture::TearDown();
    }
    // The engine frame moves the game clock on by ms.
    void Advance(int ms)
    {
        clock.ms += ms;
        qv_Time_FrameUpdate();
    }

    // An element outside the lumps' class with a float, a 16-bit integer, a 2-D and a 3-D vector
    // and a matrix as its attributes 0..4.
    struct Record {
        void* first = nullptr;
        QV::DynElementRef ref;
        float f = 0;
        int16_t i16 = 0;
        float v2[2] = {1, 0};
        qvV3 v3{3, 4, 0};
        qvM34 m = qv_M34_Identity();
    };
    DynClass* Attributes()
    {
        if (cls) return cls;
        elementClass = qv_DynElementClass_Create();
        cls = qv_DynClass_Create(elementClass);
        const auto at = [](size_t field) { return int16_t(field - offsetof(Record, ref)); };
        const struct {
            size_t offset;
            uint32_t size;
        } fields[] = {{offsetof(Record, f), 4},
                      {offsetof(Record, i16), 2},
                      {offsetof(Record, v2), 8},
                      {offsetof(Record, v3), 12},
                      {offsetof(Record, m), 48}};
        for (const auto& f : fields) {
            const int16_t offset = at(f.offset);
            qv_DynClass_AddAttribute(cls, qv_DynAttr_Descriptor(4, f.size), nullptr, 1, &offset);
        }
        for (Record& r : records) {
            qv_DynElement_Create(&r.ref, cls);
            qv_DynElement_SetTracked(&r.ref, ~0u);
        }
        return cls;
    }
    qvDynLink* Drive(Record& r, int group, int member, const void* init, int occasion = DynHook_FrameUpdate)
    {
        return qv_DynLink_Create(&r.ref, qv_DynBehaviours_Trigger(occasion), qv_DynBehaviours_Behaviour(group, member),
                                 init);
    }

    ScriptedClock clock;
    DynElementClass* elementClass = nullptr;
    DynClass* cls = nullptr;
    Record records[2];
};

TEST_F(Behaviours, TheRegistryMakesTheTriggersTheEightGroupsAndTheBindingsOnce)
{
    for (int n = 1; n <= QV_DYN_TRIGGER_TYPES; ++n) {
        ASSERT_NE(qv_DynBehaviours_Trigger(n), nullptr) << n;
        EXPECT_TRUE(qv_DynBehaviours_Trigger(n)->trigger);
    }
    EXPECT_EQ(qv_DynBehaviours_Trigger(0), nullptr);
    EXPECT_EQ(qv_DynBehaviours_Trigger(23), nullptr);
    const int sizes[QV_DYN_GROUPS] = {8, 2, 4, 5, 11, 11, 4, 9};
    int total = 0, drivers = 0;
    for (int g = 0; g < QV_DYN_GROUPS; ++g) {
        EXPECT_EQ(qv_DynBehaviours_GroupSize(g), sizes[g]);
        for (int m = 0; m < sizes[g]; ++m) ASSERT_NE(qv_DynBehaviours_Behaviour(g, m), nullptr) << g << "/" << m;
        EXPECT_EQ(qv_DynBehaviours_Behaviour(g, sizes[g]), nullptr);
        total += sizes[g];
        if (g <= QV_DYN_GROUP_LUMP_BODY) drivers += sizes[g];
    }
    EXPECT_EQ(total, 54);
    // Every driver with the reset occasion; scalar and matrix drivers also with the frame update.
    EXPECT_EQ(qv_DynBehaviours_BindingCount(), drivers + 8 + 11);
    const qvDynLinkBinding* first = qv_DynBehaviours_Binding(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->first, qv_DynBehaviours_Behaviour(QV_DYN_GROUP_SCALAR, 0));
    EXPECT_EQ(first->second, qv_DynBehaviours_Trigger(DynHook_ResetCounters));
    EXPECT_EQ(first->flag, 0);
    EXPECT_EQ(qv_DynBehaviours_Binding(1)->flag, 1);

    EXPECT_EQ(qv_DynBehaviours_Register(), QV_ERR_INVALID_PARAM); // once
    for (int bad : {0, 10, -1}) EXPECT_EQ(qv_DynHook_Run(bad), QV_ERR_INVALID_PARAM);
    qv_DynBehaviours_Release();
    EXPECT_FALSE(qv_DynBehaviours_Registered());
    EXPECT_EQ(qv_DynBehaviours_Trigger(1), nullptr);
    EXPECT_EQ(qv_DynHook_Run(DynHook_StepStart), QV_ERR_INVALID_PARAM);
    ASSERT_EQ(qv_DynBehaviours_Register(), 0);
}

TEST_F(Behaviours, PlainChecksPassForcedLinksOtherElementsAndActiveLumps)
{
    Attributes();
    TestLump& lump = lumps[0];
    qvDynRef* lumpRef = &lump.ref;
    ASSERT_EQ(qv_DynElement_Create(lumpRef, Objects()), 0);
    EXPECT_TRUE(qv_DynTrigger_PlainCheck(lumpRef, 1)); // forced: any element
    EXPECT_FALSE(qv_DynTrigger_PlainCheck(lumpRef, 0));
    lump.flags = 0x4000;
    EXPECT_TRUE(qv_DynTrigger_PlainCheck(lumpRef, 0));
    lump.flags = 0x8000;
    EXPECT_TRUE(qv_DynTrigger_PlainCheck(lumpRef, 0));
    lump.flags = 0x3fff;
    EXPECT_FALSE(qv_DynTrigger_PlainCheck(lumpRef, 0));
    EXPECT_TRUE(qv_DynTrigger_PlainCheck(&records[0].ref, 0)); // not a lump
    qv_DynElement_Destroy(lumpRef);
}

TEST_F(Behaviours, ATimedCheckPassesOnceAnIntervalAndResumesFiveIntervalsBackAfterASilence)
{
    DynTimedTriggerData d;
    d.force = 1;
    d.interval = 1;
    const struct {
        float now;
        bool passes;
        float next;
    } steps[] = {
        {10, true, 11},     // the first check sets the next time and passes
        {10.5f, false, 11}, // then a pass needs a whole interval past the next time
        {11, false, 11},
        {12, true, 12},
        {12.9f, false, 12},
        {13, true, 13},
        {30, true, 25}, // 18 intervals of silence: five back, not all of them
        {30, true, 26}, // then one interval a check until it catches up
        {30, true, 27},
        {30, true, 28},
        {30, true, 29},
        {30, true, 30},
        {30, false, 30},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(qv_DynTrigger_TimedCheck(nullptr, d, s.now), s.passes) << s.now;
        EXPECT_FLOAT_EQ(d.next, s.next) << s.now;
    }
    // Without an interval the check is the plain one.
    DynTimedTriggerData plain;
    EXPECT_TRUE(qv_DynTrigger_TimedCheck(nullptr, plain, 1));
}

int g_calls[10] = {};

template <int Occasion>
bool CountCall(qvDynRef*, qvDynLinkType*)
{
    return ++g_calls[Occasion] >= 3; // finished on the third run
}

TEST_F(Behaviours, StoredCallsRunAtTheirOccasionsUntilTheyFinish)
{
    Attributes();
    for (int& c : g_calls) c = 0;
    qvDynRef* ref = &records[0].ref;
    qv_DynBehaviours_QueueCall(ref, DynHook_FrameStart, CountCall<DynHook_FrameStart>);
    qv_DynBehaviours_QueueCall(ref, DynHook_StepStart, CountCall<DynHook_StepStart>);
    qv_DynBehaviours_QueueCall(ref, DynHook_BeforePhysics, CountCall<DynHook_BeforePhysics>);
    qv_DynBehaviours_QueueCall(ref, DynHook_AfterPhysics, CountCall<DynHook_AfterPhysics>);
    qv_DynBehaviours_QueueCall(ref, DynHook_FrameEnd, CountCall<DynHook_FrameEnd>);
    qv_DynBehaviours_QueueCall(ref, DynHook_IdleFrame, CountCall<DynHook_IdleFrame>);
    // A frame of two ticks: the step occasions run twice, the frame's once, the idle one not.
    for (int frame = 0; frame < 5; ++frame) {
        qv_DynHook_Run(DynHook_FrameStart);
        for (int tick = 0; tick < 2; ++tick) {
            qv_DynHook_Run(DynHook_StepStart);
            qv_DynHook_Run(DynHook_BeforePhysics);
            qv_DynHook_Run(DynHook_AfterPhysics);
        }
        qv_DynHook_Run(DynHook_FrameEnd);
        if (frame == 0) {
            EXPECT_EQ(g_calls[DynHook_FrameStart], 1);
            EXPECT_EQ(g_calls[DynHook_StepStart], 2);
            EXPECT_EQ(g_calls[DynHook_IdleFrame], 0);
        }
    }
    qv_DynHook_Run(DynHook_IdleFrame);
    for (int occasion : {1, 2, 3, 8, 9}) EXPECT_EQ(g_calls[occasion], 3) << occasion; // then finished
    EXPECT_EQ(g_calls[DynHook_IdleFrame], 1);
    EXPECT_EQ(qv_DynBehaviours_Trigger(DynHook_StepStart)->nodes, nullptr);

    // A timed partner runs right after its plain type at the same occasion, once an interval.
    int timed = 0;
    static int* counter;
    counter = &timed;
    qvDynLink* link = qv_DynLink_Create(ref, qv_DynBehaviours_Trigger(10), qv_DynBehaviours_Behaviour(QV_DYN_GROUP_CALL, 0),
                                        reinterpret_cast<const void*>(+[](qvDynRef*, qvDynLinkType*) {
                                            ++*counter;
                                            return false;
                                        }));
    ASSERT_NE(link, nullptr);
    static_cast<DynTimedTriggerData*>(link->triggerData)->interval = 0.1f;
    for (int tick = 0; tick < 25; ++tick) {
        Advance(40);
        qv_DynHook_Run(DynHook_StepStart);
    }
    EXPECT_GE(timed, 9); // a second of 40 ms ticks at 0.1 s
    EXPECT_LE(timed, 11);
}

TEST_F(Behaviours, ValueDriversWriteTheWaveformIntoTheAttributeThroughTheController)
{
    Attributes();
    Record& r = records[0];
    const DynWaveformDesc middle{QV_WAVE_CONSTANT, 1, 0, 0, 5, 0, 0, nullptr};
    const DynIndexedDriverInit toFloat{0, &middle}, toInt16{1, &middle}, toLength{3, &middle};
    Drive(r, QV_DYN_GROUP_SCALAR, 7, &toFloat);
    Drive(r, QV_DYN_GROUP_SCALAR, 3, &toInt16);
    Drive(r, QV_DYN_GROUP_VECTOR_LENGTH, 1, &toLength);
    qv_DynElement_ClearMasks(&r.ref);
    qv_DynHook_Run(DynHook_FrameUpdate);
    EXPECT_EQ(r.f, 2.5f);
    EXPECT_EQ(r.i16, 3); // rounded
    ExpectNear(r.v3, {1.5f, 2, 0});
    EXPECT_EQ(qv_DynElement_ChangedMask(&r.ref), 0x1u | 0x2u | 0x8u);

    // A delta rotation turns the 2-D vector by the change of a ramp 0..90 over a second.
    const DynWaveformDesc ramp{QV_WAVE_RAMP, 1, 0, 0, 90, 0, 0, nullptr};
    const DynIndexedDriverInit toVector{2, &ramp};
    Drive(r, QV_DYN_GROUP_DELTA_ROTATION, 0, &toVector, DynHook_FrameEnd);
    qv_DynHook_Run(DynHook_FrameEnd); // the first run only stores the value
    EXPECT_EQ(r.v2[0], 1.0f);
    Advance(500);
    qv_DynElement_ClearMasks(&r.ref);
    qv_DynHook_Run(DynHook_FrameEnd);
    EXPECT_NEAR(r.v2[0], std::cos(0.7853982f), 1e-5f);
    EXPECT_NEAR(r.v2[1], std::sin(0.7853982f), 1e-5f);
    EXPECT_EQ(qv_DynElement_ChangedMask(&r.ref), 0x4u);
    qv_DynElement_ClearMasks(&r.ref);
    qv_DynHook_Run(DynHook_FrameEnd); // no change, no set
    EXPECT_EQ(qv_DynElement_ChangedMask(&r.ref), 0u);

    // Matrix drivers: a rotation about Z by the waveform's angle keeps the position; one
    // translation component.
    const DynWaveformDesc ninety{QV_WAVE_CONSTANT, 1, 0, 90, 90, 0, 0, nullptr};
    const DynIndexedDriverInit toMatrix{4, &ninety};
    Record& s = records[1];
    s.m.P = {7, 8, 9};
    Drive(s, QV_DYN_GROUP_MATRIX, 6, &toMatrix, DynHook_ResetCounters);
    Drive(s, QV_DYN_GROUP_MATRIX, 1, &toMatrix, DynHook_ResetCounters);
    qv_DynHook_Run(DynHook_ResetCounters);
    ExpectNear(s.m.X, {0, 1, 0});
    ExpectNear(s.m.P, {90, 8, 9});
}

TEST_F(Behaviours, BodyDriversFlagBehavioursAndHeldFlagsWorkOnTheLumpsBody)
{
    TestLump& lump = lumps[1];
    qvPhysicsObject body;
    ASSERT_EQ(qv_DynObject_Attach(lump.AsLump(), &body), 0);
    body.physicsMatrix = qv_M34_Identity();
    body.flags = 0x20;
    const DynWaveformDesc three{QV_WAVE_CONSTANT, 1, 0, 3, 3, 0, 0, nullptr};
    qvDynLinkType* frame = qv_DynBehaviours_Trigger(DynHook_FrameUpdate);
    qv_DynLink_Create(&lump.ref, frame, qv_DynBehaviours_Behaviour(QV_DYN_GROUP_LUMP_BODY, 2), &three);
    qvDynLink* set = qv_DynLink_Create(&lump.ref, frame, qv_DynBehaviours_Behaviour(QV_DYN_GROUP_CALL, 1), nullptr);
    qvDynLink* stop = qv_DynLink_Create(&lump.ref, frame, qv_DynBehaviours_Behaviour(QV_DYN_GROUP_CALL, 3), nullptr);
    qv_DynHook_Run(DynHook_FrameUpdate); // link creation forces the trigger: the lump need not be active
    EXPECT_EQ(body.physicsMatrix.P.y, 3.0f);
    EXPECT_TRUE(body.pendingAttributes & qv_DynAttr_Bit(QV_DYN_ATTR_PHYSICS_MATRIX));
    EXPECT_EQ(body.flags & QV_DYN_FLAG_BEHAVIOUR_BITS, QV_DYN_FLAG_BEHAVIOUR_BITS);
    ASSERT_NE(body.actions, nullptr); // zero velocities queued for the tree
    EXPECT_EQ(body.actions->kind, QV_DYN_ACT_SET_ANGULAR);
    EXPECT_EQ(body.actions->subtree, 1);
    qv_DynLink_Destroy(set);
    qv_DynLink_Destroy(stop);
    qv_DynLink_Create(&lump.ref, frame, qv_DynBehaviours_Behaviour(QV_DYN_GROUP_CALL, 2), nullptr);
    qv_DynHook_Run(DynHook_FrameUpdate);
    EXPECT_EQ(body.flags & QV_DYN_FLAG_BEHAVIOUR_BITS, 0u);

    // While linked to the flag-holding trigger, bit 0x1000 is set; unlinking puts the saved
    // flags back over the current ones.
    body.flags = 0x3;
    qvDynLink* hold = qv_DynLink_Create(&lump.ref, qv_DynBehaviours_Trigger(QV_DYN_TRIGGER_HOLD_FLAGS),
                                        qv_DynBehaviours_Behaviour(QV_DYN_GROUP_CALL, 2), nullptr);
    EXPECT_EQ(body.flags, 0x1003u);
    body.flags = 0x1010;
    qv_DynLink_Destroy(hold);
    EXPECT_EQ(body.flags, 0x13u);

    // Texture-animation records hold a record of the shared pool while linked.
    const DynIndexedDriverInit init{0, &three};
    qvDynLink* record =
        qv_DynLink_Create(&lump.ref, frame, qv_DynBehaviours_Behaviour(QV_DYN_GROUP_TEXTURE_ANIMATION, 0), &init);
    EXPECT_EQ(qv_DynBehaviours_TextureRecordsLive(), 1);
    qv_DynLink_Destroy(record);
    EXPECT_EQ(qv_DynBehaviours_TextureRecordsLive(), 0);
    qv_DynForce_FreeImmediate(lump.AsLump());
    qv_DynObject_Detach(lump.AsLump());
}

} // namespace
