// The two-sided depth-read state on the recording fake device, and the keys of shader cache
// file names.
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderStateOps.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace QV;

namespace {

// The fixture installs a recording device for the length of one test, so the state cache's calls
// end up in its log and in its table of current values. TearDown takes the device out again while
// the member still exists, so the global pointer never outlives it.
class RenderStateOpsTest : public ::testing::Test {
protected:
    void SetUp() override { qv_Gfx_SetDevice(&device); }
    void TearDown() override { qv_Gfx_SetDevice(nullptr); }
    // Returns the state numbers in the order they were sent, without their values; a test reads
    // those from device.renderStates.
    std::vector<uint32_t> RenderStatesSent() const
    {
        std::vector<uint32_t> states;
        for (const qvFakeCall& c : device.log())
            if (c.kind == qvGfxCall::renderState) states.push_back(c.a);
        return states;
    }
    FakeGfxDevice device;
};

TEST_F(RenderStateOpsTest, TwoSidedDepthReadSetsCullNoneDepthTestNoWrites)
{
    // The start differs from the target in all four states, so a cache that skips equal values
    // still has to send each of them.
    qv_StateCache_SetRenderState(RS_CULLMODE, CULL_CCW);
    qv_StateCache_SetDepthState(false, true, CMP_ALWAYS);
    device.ClearLog();
    qv_StateCache_SetTwoSidedDepthRead();
    EXPECT_EQ(device.renderStates[RS_CULLMODE], uint32_t(CULL_NONE));
    EXPECT_EQ(device.renderStates[RS_ZENABLE], 1u);
    EXPECT_EQ(device.renderStates[RS_ZWRITEENABLE], 0u);
    EXPECT_EQ(device.renderStates[RS_ZFUNC], uint32_t(CMP_LESSEQUAL));
    // Comparing whole vectors checks the order as well, and that no state is sent twice.
    EXPECT_EQ(RenderStatesSent(), (std::vector<uint32_t>{RS_CULLMODE, RS_ZENABLE, RS_ZWRITEENABLE, RS_ZFUNC}));

    // Already in that state: nothing reaches the device, but a record applied before is applied
    // in full afterwards (its shortcut was dropped).
    qvDepthStencilState record;
    qv_StateCache_ApplyDepthStencilRecord(&record, 0);
    qv_StateCache_SetTwoSidedDepthRead();
    device.ClearLog();
    qv_StateCache_SetTwoSidedDepthRead();
    EXPECT_TRUE(RenderStatesSent().empty());
    // It is the same record pointer as before. If the cache still took it for the current one,
    // this call could be skipped and depth writes would stay off.
    qv_StateCache_ApplyDepthStencilRecord(&record, 0);
    const std::vector<uint32_t> sent = RenderStatesSent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), uint32_t(RS_ZWRITEENABLE)), sent.end())
        << "the record's depth write came back";
    EXPECT_EQ(device.renderStates[RS_ZWRITEENABLE], 1u);
    // A depth record carries no cull mode, so the two-sided setting survives it.
    EXPECT_EQ(device.renderStates[RS_CULLMODE], uint32_t(CULL_NONE));
}

TEST(RenderStateOps, ShaderKeysFromFileNames)
{
    struct Case {
        const char* name;
        // A key of 0 is ambiguous: "vs0.sha" is a valid name with key 0, while "vsZZ.sha" is
        // refused and also gives 0. Only this flag tells them apart.
        bool ok;
        uint64_t key;
    };
    const Case cases[] = {
        {"ps1a2b.sha", true, 0x1A2B},
        {"vs00ff.sha", true, 255},
        {"VS00FF.SHA", true, 255},
        {"ps0123456789abcdef.sha", true, 0x0123456789ABCDEFull},
        {"vsffffffffffffffff.sha", true, ~0ull},
        {"ps 0x1f.sha", true, 0x1F}, // blanks and a 0x before the digits, as a stream reads them
        {"vs0.sha", true, 0},
        {"ps1ffffffffffffffff.sha", false, 0}, // seventeen digits: does not fit
        {"vsZZ.sha", false, 0},
        {"ps.sha", false, 0},
        {"ps", false, 0},
        {"v", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, so a refused name must really write 0 instead of
        // leaving the variable alone.
        uint64_t key = 99;
        EXPECT_EQ(qv_Shader_ParseKeyFromFileName(c.name, key), c.ok) << c.name;
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(qv_Shader_KeyFromFileName(c.name), c.key) << c.name;
        EXPECT_EQ(qv_ShaderCache_KeyFromFileName(c.name), c.key) << "the loaders read the same key: " << c.name;
    }
    uint64_t key = 1;
    EXPECT_FALSE(qv_Shader_ParseKeyFromFileName(nullptr, key));
    EXPECT_EQ(key, 0u);
}

} // namespace
