// The display's open and reset on the fake device: the order of their steps, the sizes, flags and
// aspect they settle, the windowed-change callback, the null device of headless runs, the errors,
// and the wait after a reset that failed because the device was lost.
#include "FakeModeList.h"

#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/TextPlace.h"
#include "engine/system/Clock.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace QV;

namespace {

// Stands in for the engine's time while a test waits for a lost device. Wait adds the requested
// milliseconds to ms and returns at once, so a wait loop runs to its end without sleeping, and the
// test then reads how often and how long it waited.
class ScriptedClock final : public ITimeSource {
public:
    int64_t ms = 1000;
    int waits = 0;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ms; }
    int64_t PreciseFrequency() override { return 1000; }
    void Wait(int64_t wait) override
    {
        ms += wait;
        ++waits;
    }
};

// Flags of a window left alone (no window in these tests) with a stencil and a 32-bit display.
constexpr uint32_t NO_WINDOW = 0x20 | 0x3;

// Both flags are written by the windowed-change callback. SetUp clears g_changeCalled but not
// g_changeWindowed, so the second one has a meaning only once the first is true.
bool g_changeCalled = false;
bool g_changeWindowed = false;

// Wires the one global display to a scripted mode list, a device factory that makes fakes, and a
// log of step names. Tests then go through qv_Display_Open as a caller would and read the results
// from the display, the fake and the log.
class DisplayOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qv_Display_SetModeList(&list);
        qvDisplay& d = qv_Display();
        // The open asks this factory for its device. The counter goes up before the refusal check,
        // so made counts attempts, refused ones included.
        d.makeDevice = [this](SDL_Window*, const qvPresentParams& p, std::string& error) -> std::unique_ptr<GfxDevice> {
            ++made;
            if (refuseDevice) {
                error = "refused";
                return nullptr;
            }
            auto device = std::make_unique<FakeGfxDevice>(p);
            // Ownership goes to the display through the returned pointer, so fake is only an
            // observer: it is valid while that device is open and must not be used after a close
            // until another open has set it again.
            fake = device.get();
            return device;
        };
        d.windowedChangeCallback = [](bool windowed) {
            g_changeCalled = true;
            g_changeWindowed = windowed;
        };
        // The display gets a pointer to a member of this fixture, so it must be dropped before the
        // fixture goes; TearDown does that by assigning a fresh qvDisplay.
        d.stepLog = &steps;
        d.pump = [] { return qvPumpResult{}; };
        d.lostSleepMs = 1000;
        g_changeCalled = false;
    }
    void TearDown() override
    {
        // The order matters: the close runs while the hooks and the mode list are still in place,
        // then the assignment drops the lambdas that captured this fixture, and last the list and
        // the clock are taken out of the engine's globals.
        qv_Display_Close();
        qv_Display() = qvDisplay{};
        qv_Display_SetModeList(nullptr);
        qv_Time_SetSource(nullptr);
    }
    // Window sizes left at 0 are filled in by the open from the back buffer's size, so most tests
    // give just one pair.
    qvPresentParams Params(int w, int h, uint32_t flags, int ww = 0, int wh = 0)
    {
        qvPresentParams p;
        p.width = w, p.height = h, p.flags = flags, p.windowWidth = ww, p.windowHeight = wh;
        return p;
    }
    qvtest::FakeModeList list;
    std::vector<std::string> steps;
    // Stays null when the device did not come from the factory, as in the headless test.
    FakeGfxDevice* fake = nullptr;
    int made = 0;
    bool refuseDevice = false;
};

TEST_F(DisplayOpenTest, OpenAndResetRunTheirStepsInOrder)
{
    // Made before the open so that there is an entry in the number table for the open to clear.
    // The table loses the number, but the font itself still belongs to the test, which releases it
    // below.
    qvFont* numbered = qv_Font_Clone(nullptr, 3);
    ASSERT_EQ(qv_Font_ByNumber(3), numbered);
    // The scene layer's first-open step runs at the first open only.
    static int firstOpens;
    // Zeroed by hand because a static keeps its count when the test is repeated in one process.
    firstOpens = 0;
    qv_Display_SetFirstOpenHook([] { ++firstOpens; });
    ASSERT_EQ(qv_Display_Open(Params(800, 600, NO_WINDOW)), 0);
    EXPECT_EQ(firstOpens, 1);
    // The font set-up: the number table cleared, the presets and the default font in place; the
    // text placed from now on goes to the 2-D queue.
    EXPECT_EQ(qv_Font_ByNumber(3), nullptr);
    qv_Font_Release(numbered);
    EXPECT_EQ(qv_Font_Preset(4).corners[0], 0xC8000000u);
    EXPECT_TRUE(qv_Font_GetDefault()->page);
    // Setting a sink returns the one set before. The test swaps in an empty one to look at what
    // the open installed, then moves the original back so that text still reaches its queue.
    qvTextRunSink sink = qv_Text_SetRunSink(nullptr);
    EXPECT_TRUE(static_cast<bool>(sink));
    qv_Text_SetRunSink(std::move(sink));
    EXPECT_EQ(steps, (std::vector<std::string>{"mode choice", "device", "fpu", "vertex shaders", "surfaces", "constant shadow", "render-state tables", "mouse move",
                                               "multisample state", "input and fonts", "screen globals", "aspect", "first open"}));
    EXPECT_EQ(made, 1);
    qvDisplay& d = qv_Display();
    EXPECT_TRUE(d.opened);
    EXPECT_EQ(d.device, fake);
    EXPECT_FALSE(d.isExDevice);
    EXPECT_EQ(d.behaviour, 0x44u | 0x10u);
    EXPECT_EQ(d.params.width, 800);
    EXPECT_EQ(d.params.depthFormat, uint32_t(FMT_D24S8));
    EXPECT_TRUE(d.depthHasStencil);
    EXPECT_EQ(d.stencilWanted, 1u);
    EXPECT_EQ(d.halfWidth, 400);
    EXPECT_EQ(d.defaultViewport.width, 800u);
    EXPECT_EQ(d.targetFormat, 38);
    // The same count that 256 registers give in the constant shadow test below: 256 - 8 = 248.
    EXPECT_EQ(qv_DeviceResources().vsConstantCount, 248);
    EXPECT_NE(qv_DeviceResources().flags & QV_DEVICE_SCENE_TARGETS, 0u);

    // Emptied so that the next comparison sees the second open alone. That open keeps the device:
    // its list has a reset where the first had the device creation and the set-up steps behind it.
    steps.clear();
    // A baseline, so that the check below counts just the resets made by the second open.
    const int resets = fake->resetCount;
    ASSERT_EQ(qv_Display_Open(Params(1024, 768, NO_WINDOW)), 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"mode choice", "reset", "release default pool", "device reset", "reset done", "aspect", "re-open"}));
    EXPECT_EQ(firstOpens, 1);
    qv_Display_SetFirstOpenHook(nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(fake->resetCount, resets + 1);
    EXPECT_EQ(fake->backBufferWidth(), 1024);
    EXPECT_EQ(d.halfHeight, 384);
    EXPECT_FLOAT_EQ(d.aspect, 1024.0f / 768.0f);
    EXPECT_FALSE(g_changeCalled); // the same windowed state: no callback
}

// Every row is a first open of its own. The want fields are what the open settles: the back
// buffer's size, the window's size and the aspect. In the 5x5 row the two sizes part: the buffer
// becomes 640x480 while the window's size stays 5x5. In the 0x200 row the aspect is taken from
// 800x600, about 1.33, before the buffer gets the window's 1000x500, whose own ratio would be 2.
TEST_F(DisplayOpenTest, SizesFlagsAndTheAspectOfTheFirstOpen)
{
    struct Case {
        const char* what;
        int w, h, ww, wh;
        uint32_t flags;
        float aspect;
        int wantW, wantH, wantWW, wantWH;
        float wantAspect;
    } cases[] = {
        {"sizes of 0 take each other's", 0, 0, 1000, 500, NO_WINDOW, 0.0f, 1000, 500, 1000, 500, 2.0f},
        {"back buffer given, window taken from it", 800, 600, 0, 0, NO_WINDOW, 0.0f, 800, 600, 800, 600, 800.0f / 600.0f},
        {"both below 10: 640x480", 5, 5, 0, 0, NO_WINDOW, 0.0f, 640, 480, 5, 5, 640.0f / 480.0f},
        {"a given aspect is kept", 800, 600, 0, 0, NO_WINDOW, 1.5f, 800, 600, 800, 600, 1.5f},
        {"0x200: the window's size, the aspect from before", 800, 600, 1000, 500, NO_WINDOW | 0x200, 0.0f, 1000, 500, 1000, 500, 800.0f / 600.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvPresentParams p = Params(c.w, c.h, c.flags, c.ww, c.wh);
        p.aspect = c.aspect;
        ASSERT_EQ(qv_Display_Open(p), 0);
        const qvDisplay& d = qv_Display();
        EXPECT_EQ(d.params.width, c.wantW);
        EXPECT_EQ(d.params.height, c.wantH);
        EXPECT_EQ(fake->backBufferWidth(), c.wantW);
        EXPECT_EQ(d.windowWidth, c.wantWW);
        EXPECT_EQ(d.windowHeight, c.wantWH);
        EXPECT_FLOAT_EQ(d.aspect, c.wantAspect);
        // Closed, and the resource flags zeroed, so that the next row starts as a first open and
        // not as a reset of this row's device.
        qv_Display_Close();
        qv_DeviceResources().flags = 0;
    }
}

// All three opens ask for 800x600, so the windowed state is the one thing that changes: 0x4 asks
// for full screen, and leaving it out goes back to a window.
TEST_F(DisplayOpenTest, SwitchingBetweenWindowAndFullScreenCallsTheCallback)
{
    ASSERT_EQ(qv_Display_Open(Params(800, 600, NO_WINDOW)), 0);
    ASSERT_EQ(qv_Display_Open(Params(800, 600, NO_WINDOW | 0x4)), 0);
    EXPECT_TRUE(g_changeCalled);
    EXPECT_FALSE(g_changeWindowed);
    EXPECT_FALSE(qv_Display().params.windowed);
    // The log still holds the steps of the first open too, so the test searches for the step
    // instead of comparing the whole list.
    EXPECT_NE(std::find(steps.begin(), steps.end(), "windowed change"), steps.end());
    // Cleared so that the next true can come only from the switch back.
    g_changeCalled = false;
    ASSERT_EQ(qv_Display_Open(Params(800, 600, NO_WINDOW)), 0);
    EXPECT_TRUE(g_changeCalled);
    EXPECT_TRUE(g_changeWindowed);
    EXPECT_TRUE(qv_Display().params.windowed);
}

TEST_F(DisplayOpenTest, HeadlessRunsGetTheNullDevice)
{
    list.desktopReadable = false; // no desktop needed
    // The flag 0x2000 selects the null device. The 1280x720 asked for is not used: the back buffer
    // and the settled sizes are 1x1.
    ASSERT_EQ(qv_Display_Open(Params(1280, 720, NO_WINDOW | 0x2000)), 0);
    const qvDisplay& d = qv_Display();
    // The null device is not made through the makeDevice hook, so the factory is not called and
    // the device has to be reached through the display.
    EXPECT_EQ(made, 0);
    ASSERT_NE(dynamic_cast<FakeGfxDevice*>(d.device), nullptr);
    EXPECT_TRUE(d.isExDevice);
    EXPECT_EQ(d.deviceType, uint32_t(QV_DEVTYPE_REF));
    EXPECT_EQ(d.device->backBufferWidth(), 1);
    EXPECT_EQ(d.params.width, 1);
    EXPECT_EQ(d.params.height, 1);
    EXPECT_EQ(d.behaviour & 0x10u, 0u); // not the hardware device
}

// Two failures at different depths: a device that cannot be made gives 9, and caps with too low a
// pixel shader version give 274. Neither leaves the display open.
TEST_F(DisplayOpenTest, ErrorsOfTheOpen)
{
    refuseDevice = true;
    EXPECT_EQ(qv_Display_Open(Params(800, 600, NO_WINDOW)), 9);
    EXPECT_FALSE(qv_Display_IsOpen());
    EXPECT_FALSE(qv_Display().opened);
    refuseDevice = false;
    list.caps.pixelShaderVersion = 0x0104;
    EXPECT_EQ(qv_Display_Open(Params(800, 600, NO_WINDOW)), 274);
    // Still 1, from the refused attempt above: the version check fails before the factory is asked
    // for a device.
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(qv_Display_IsOpen());
}

TEST_F(DisplayOpenTest, AResetThatFindsTheDeviceLostWaitsItOutOnTheEnginesClock)
{
    ScriptedClock clock;
    qv_Time_SetSource(&clock);
    ASSERT_EQ(qv_Display_Open(Params(800, 600, NO_WINDOW)), 0);
    // Lost for two tests, then ready to be reset.
    fake->SetCooperativeLevel(GFX_ERR_DEVICELOST);
    // The hook runs inside each cooperative-level test, after the test is counted and before it
    // answers. The first test still finds the device lost and the second finds it ready for a
    // reset. One wait comes before each test, so the clock goes from 1000 to 1000 + 2 * 1000 =
    // 3000.
    fake->onTest = [](FakeGfxDevice& f) {
        if (f.testCount >= 2) f.SetCooperativeLevel(GFX_ERR_DEVICENOTRESET);
    };
    ASSERT_EQ(qv_Display_Open(Params(1024, 768, NO_WINDOW)), 0);
    EXPECT_EQ(clock.waits, 2);
    EXPECT_EQ(clock.ms, 3000);
    EXPECT_EQ(fake->backBufferWidth(), 1024);

    // Another error of the reset ends the wait at once: the open still succeeds.
    fake->onTest = nullptr;
    // The level is usable again, so the error set next is the only trouble the reset meets.
    fake->SetCooperativeLevel(GFX_OK);
    fake->failReset = GFX_ERR_OUTOFVIDEOMEMORY;
    clock.waits = 0;
    EXPECT_EQ(qv_Display_Open(Params(640, 480, NO_WINDOW)), 0);
    EXPECT_EQ(clock.waits, 0);
}

// Needs no open device: the builder takes the caps and fills the global table of blend modes. Each
// row names the entries that vary: add is entry 1, modulate entries 2 and 6, subtract entry 3 and
// four entry 4. The others are expected to be the same for all caps.
TEST(DeviceResources, TheBlendTableOfFourCapsSets)
{
    using B = qvBlendMode;
    const B normal{BLEND_SRCALPHA, BLENDOP_ADD, BLEND_INVSRCALPHA};
    // Blend factors are numbered from 1 and factor f has bit f - 1 in the caps, so factor 1 is bit
    // 0. An f of 0 would be an invalid shift.
    auto bit = [](uint32_t f) { return 1u << (f - 1); };
    // With misc 0 there is no reverse subtract, so subtract falls back to an add with ZERO and
    // INVSRCCOLOR, which darkens by dest * (1 - src). Modulate may change its factors without
    // changing its result: DESTCOLOR with ZERO gives src * dest, and so does ZERO with SRCCOLOR.
    struct Case {
        const char* what;
        uint32_t src, dest, misc;
        B add, modulate, subtract, four;
    } cases[] = {
        {"everything", 0x3FFF, 0x3FFF, 0x800, {BLEND_SRCALPHA, BLENDOP_ADD, BLEND_ONE}, {BLEND_DESTCOLOR, BLENDOP_ADD, BLEND_ZERO}, {BLEND_SRCALPHA, BLENDOP_REVSUBTRACT, BLEND_ONE}, {BLEND_ZERO, BLENDOP_ADD, BLEND_INVSRCCOLOR}},
        {"no blend operations, source ONE only", bit(BLEND_ONE) | bit(BLEND_ZERO), 0x3FFF, 0, {BLEND_ONE, BLENDOP_ADD, BLEND_ONE}, {BLEND_ZERO, BLENDOP_ADD, BLEND_SRCCOLOR}, {BLEND_ZERO, BLENDOP_ADD, BLEND_INVSRCCOLOR}, {BLEND_ZERO, BLENDOP_ADD, BLEND_INVSRCCOLOR}},
        {"source colour only", bit(BLEND_SRCCOLOR), bit(BLEND_INVSRCCOLOR), 0x800, normal, {BLEND_SRCCOLOR, BLENDOP_ADD, BLEND_INVSRCCOLOR}, normal, {BLEND_ZERO, BLENDOP_ADD, BLEND_ZERO}},
        {"nothing", 0, 0, 0, normal, normal, normal, {BLEND_ZERO, BLENDOP_ADD, BLEND_ZERO}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvDeviceCaps caps;
        caps.srcBlendCaps = c.src, caps.destBlendCaps = c.dest, caps.primitiveMiscCaps = c.misc;
        qv_Display_BuildBlendTable(caps);
        const B* t = qv_DeviceResources().blend;
        EXPECT_EQ(t[0], normal);
        EXPECT_EQ(t[1], c.add);
        EXPECT_EQ(t[2], c.modulate);
        EXPECT_EQ(t[6], c.modulate);
        EXPECT_EQ(t[3], c.subtract);
        EXPECT_EQ(t[4], c.four);
        EXPECT_EQ(t[5], (B{BLEND_ONE, BLENDOP_ADD, BLEND_ONE}));
        EXPECT_EQ(t[7], normal);
        EXPECT_EQ(t[8], (B{BLEND_ONE, BLENDOP_ADD, BLEND_ONE}));
        EXPECT_EQ(t[9], (B{BLEND_ONE, BLENDOP_ADD, BLEND_ZERO}));
    }
}

TEST_F(DisplayOpenTest, AVertexRangeIsUnlockedAndDrawnFromItsFirstVertex)
{
    ASSERT_EQ(qv_Display_Open(Params(320, 240, NO_WINDOW)), 0);
    // The buffer comes back locked for writing. Nobody unlocks it here, because drawing the range
    // does so, even when there is nothing to draw.
    qvDynamicVB* vb = qv_DynamicVB_Alloc(0x1u | 1u << 11 | 1u << 13, 10);
    ASSERT_NE(vb, nullptr);
    ASSERT_GT(vb->lockCount, 0);
    qvVertexRange range{vb, 4, 0, PT_TRIANGLESTRIP, 0};
    fake->ClearLog();
    qv_VertexRange_Draw(range); // no primitives: unlocked, nothing drawn
    EXPECT_EQ(vb->lockCount, 0);
    EXPECT_TRUE(fake->log().empty() || fake->log().back().kind != qvGfxCall::draw);
    range.primitives = 3;
    // The counter is global and keeps running, so the test compares differences.
    const int before = qv_DeviceResources().primitivesDrawn;
    qv_VertexRange_Draw(range);
    ASSERT_FALSE(fake->log().empty());
    EXPECT_EQ(fake->log().back().kind, qvGfxCall::draw);
    EXPECT_EQ(fake->log().back().a, uint32_t(PT_TRIANGLESTRIP));
    EXPECT_EQ(fake->log().back().c, 3u);
    EXPECT_EQ(qv_DeviceResources().primitivesDrawn - before, 3);
    // The first vertex is passed on as a byte offset of the vertex stream: vertex 4 with a 24-byte
    // stride, for example, starts at byte 96.
    bool offset = false;
    for (const qvFakeCall& c : fake->log())
        if (c.kind == qvGfxCall::streamSource && c.b == uint32_t(4 * vb->stride)) offset = true;
    EXPECT_TRUE(offset);
}

// A group has a strip run and a list run, each drawn only if it has an index buffer and is not
// switched off. The 10 strip indices give 10 - 2 = 8 triangles and the 12 list indices give 12 / 3
// = 4, so both together count 12 primitives and 10 + 8 = 18 vertices.
TEST_F(DisplayOpenTest, AGroupDrawsAndCountsTheRunsItHas)
{
    ASSERT_EQ(qv_Display_Open(Params(320, 240, NO_WINDOW)), 0);
    const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
    qvModelData prep;
    prep.vb = fake->CreateVertexBuffer(64 * 24, 0, POOL_MANAGED);
    qvModelGroup group;
    group.prep = &prep;
    group.vertexFormat = format;
    group.vertexStride = 24;
    group.tri_strip = {10, 10, 4, 0, {}, fake->CreateIndexBuffer(10 * 2, 0, FMT_INDEX16, POOL_MANAGED)};
    group.tri_list = {12, 8, 16, 0, {}, nullptr}; // no list index buffer
    struct Case {
        const char* what;
        bool listBuffer, skipStrips, skipLists;
        int draws, primitives, vertices;
    } cases[] = {
        {"strips without a list buffer", false, false, false, 1, 8, 10},
        {"strips and a list", true, false, false, 2, 12, 18},
        {"the strips switched off", true, true, false, 1, 4, 8},
        {"both switched off", true, true, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        group.tri_list.buffer = c.listBuffer ? fake->CreateIndexBuffer(12 * 2, 0, FMT_INDEX16, POOL_MANAGED) : nullptr;
        qvDeviceResources& r = qv_DeviceResources();
        // The switches live in the global resources, so each row sets both and clears them at its
        // end; left on, they would silence the draws of later checks.
        r.skipStrips = c.skipStrips, r.skipLists = c.skipLists;
        r.primitivesDrawn = r.verticesDrawn = 0;
        fake->ClearLog();
        qv_ModelGroup_Draw(group);
        int draws = 0;
        for (const qvFakeCall& call : fake->log())
            if (call.kind == qvGfxCall::draw) ++draws;
        EXPECT_EQ(draws, c.draws);
        EXPECT_EQ(r.primitivesDrawn, c.primitives);
        EXPECT_EQ(r.verticesDrawn, c.vertices);
        r.skipStrips = r.skipLists = false;
    }
    EXPECT_NE(group.vertexDeclaration, 0); // made from the format on first use
    // A group without model data draws nothing, returns false and makes no device call.
    qvModelGroup empty;
    fake->ClearLog();
    EXPECT_FALSE(qv_ModelGroup_Draw(empty));
    EXPECT_TRUE(fake->log().empty());
    // A range inside the list run narrows it; one reaching past its end is ignored.
    group.tri_list.buffer = fake->CreateIndexBuffer(12 * 2, 0, FMT_INDEX16, POOL_MANAGED);
    // Indices 3 to 8 lie within the 12 of the run and give 6 / 3 = 2 triangles. A start of 9 with
    // 6 more would end at 15, past the run, so the whole list is drawn: 12 / 3 = 4.
    for (const auto& [start, count, primitives] : {std::tuple{3, 6, 2}, std::tuple{9, 6, 4}}) {
        group.range.startIndex = start, group.range.indexCount = count;
        qv_DeviceResources().primitivesDrawn = 0;
        EXPECT_TRUE(qv_ModelGroup_DrawList(group));
        EXPECT_EQ(qv_DeviceResources().primitivesDrawn, primitives) << start;
    }
}

TEST(DeviceResources, TheConstantShadowRefusesCountsTheBoneListsCannotUse)
{
    struct Case {
        // The rows pin both edges of the refused span: 83 - 8 = 75 and 145 - 8 = 137 are accepted,
        // 84 - 8 = 76 and 144 - 8 = 136 give error 21 and a count of 0. Eight registers leave
        // nothing and are refused too. With vertex version 0 the count is 247 although the caps
        // report no registers.
        int registers; // the caps' count; the shadow has 8 fewer
        uint32_t vertexVersion;
        int result, count;
    } cases[] = {{83, 0x300, 0, 75}, {84, 0x300, 21, 0}, {144, 0x300, 21, 0}, {145, 0x300, 0, 137}, {256, 0x300, 0, 248}, {8, 0x300, 21, 0}, {0, 0, 0, 247}};
    for (const Case& c : cases) {
        qvDeviceResources& r = qv_DeviceResources();
        // Released first, because creating over an existing shadow only clears it and would not
        // take up this row's register count.
        qv_VSConstants_Release();
        qv_Display().caps.maxVertexShaderConst = c.registers;
        qv_Display().caps.vertexShaderVersion = c.vertexVersion;
        EXPECT_EQ(qv_VSConstants_CreateShadow(), c.result) << c.registers;
        EXPECT_EQ(r.vsConstantCount, c.count) << c.registers;
        // Made once: a second creation (a reset) only clears it.
        if (c.result == 0) {
            EXPECT_EQ(qv_VSConstants_CreateShadow(), 0);
        }
    }
    // This test has no fixture, so it puts the shared shadow and caps back itself.
    qv_VSConstants_Release();
    qv_Display().caps = {};
}

} // namespace
