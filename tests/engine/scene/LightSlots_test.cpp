/*
 * Checks how lights are placed in a shared set of four slots and how their values reach the vertex
 * shader constants. Each test passes a light and a matrix to qv_LightSlots_Add, then compares the
 * returned index, the slot set and the registers recorded by the fake device. The set outlives a
 * single call, so indices and registers run on from one light to the next until
 * qv_LightSlots_Reset.
 */
#include "engine/scene/LightSlots.h"

#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Lump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class LightSlotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        // The device is new for each test but the slot set is global, so state left by an earlier
        // test has to be cleared before a light is added.
        qv_ResetConstantShadows();
        qv_LightSlots_Reset();
        lump = qv_Lump_New("light");
    }
    void TearDown() override
    {
        qv_Lump_Destroy(lump);
        // Detached before the device member is destroyed, so the global pointer does not dangle
        // between tests.
        qv_Gfx_SetDevice(nullptr);
    }
    const float* Register(int r) const { return device.vsConstants[r]; }
    QV::FakeGfxDevice device;
    QV::Lump* lump = nullptr;
};

// Reads four consecutive floats, so callers holding a vector pass the address of its x and rely on
// y, z and w following it.
void ExpectV4(const float* got, float x, float y, float z, float w, const char* what)
{
    EXPECT_NEAR(got[0], x, 1e-6f) << what;
    EXPECT_NEAR(got[1], y, 1e-6f) << what;
    EXPECT_NEAR(got[2], z, 1e-6f) << what;
    EXPECT_NEAR(got[3], w, 1e-6f) << what;
}

} // namespace

// Four lights of the four kinds fill the slots from register 31, three registers a light; the
// fifth is refused and changes nothing.
TEST_F(LightSlotsTest, FourLightsFillTheSlotsFromRegister31)
{
    struct Case {
        int kind, code;
        float range;
        float inverseRange;
    };
    // Codes differ from kinds: 0 and 1 swap, and 4 becomes 3. A range of 4 inverts to 0.25, while
    // 0 and -2 both give 0.001.
    const Case cases[] = {{0, 1, 4, 0.25f}, {1, 0, 0, 0.001f}, {2, 2, 10, 0.1f}, {4, 3, -2, 0.001f}};
    qvSlotLight lights[5];
    for (int i = 0; i < 4; ++i) {
        qvSlotLight& l = lights[i];
        l.kind = cases[i].kind;
        l.range = cases[i].range;
        l.colour[0] = 0.5f, l.colour[1] = 0.25f, l.colour[2] = 1;
        l.intensity = 2;
        l.attenuation[0] = 1, l.attenuation[1] = 0.5f, l.attenuation[2] = 0.25f;
        l.innerDegrees = 60, l.outerDegrees = 120;
        qvM34 m;
        qv_M34_SetRotX(90, m); // the Z axis turned to (0, -1, 0)
        m.Z = {0, -2, 0};      // unnormalised on purpose
        m.P = {1.0f + i, 2, 3};
        ASSERT_EQ(qv_LightSlots_Add(lump, l, m), i);
        const qvLightSlotSet& set = qv_LightSlots();
        EXPECT_EQ(set.kinds[i], cases[i].code | 0x8);
        EXPECT_EQ(set.flags, 1);
        ExpectV4(&set.position[i].x, 1.0f + i, 2, 3, 1, "position");
        ExpectV4(&set.axis[i].x, 0, -1, 0, cases[i].inverseRange, "axis");
        // The fourth light starts at 31 + 9 = 40 and ends at 42, hence nextRegister 43 below.
        const int colour = 31 + 3 * i;
        ExpectV4(Register(colour), 1, 0.5f, 2, cases[i].inverseRange, "colour x intensity");
        const float r = cases[i].range;
        // Only a zero range gives 0. Range 4 gives 1 / (1 + 2 + 4), and -2 gives 1 / (1 - 1 + 1) =
        // 1.
        const float attenuation = r != 0 ? 1 / (1 + 0.5f * r + 0.25f * r * r) : 0;
        ExpectV4(Register(colour + 2), 1, 0.5f, 0.25f, attenuation, "attenuation");
    }
    EXPECT_EQ(qv_LightSlots().nextRegister, 43);
    // The kinds' vectors.
    ExpectV4(&lights[0].vector.x, 1, 2, 3, 0.25f, "point: position");
    ExpectV4(&lights[1].vector.x, 0, -1, 0, 1, "directional: direction");
    // The cone angles are full angles, so their halves are used: 1 / (0.866 - 0.5) is about 2.73.
    const float outer = std::cos(60 * 3.14159265f / 180), inner = std::cos(30 * 3.14159265f / 180);
    EXPECT_NEAR(lights[2].vector.w, 1 / (inner - outer), 1e-4f);
    EXPECT_NEAR(lights[2].position.w, outer, 1e-6f);
    lights[4].kind = 0;
    EXPECT_EQ(qv_LightSlots_Add(lump, lights[4], qv_M34_Identity()), -1);
    EXPECT_EQ(qv_LightSlots().count, 4);
    EXPECT_EQ(qv_LightSlots().nextRegister, 43);
}

TEST_F(LightSlotsTest, LightsThatAreNeverAdded)
{
    qvSlotLight ambient, none, point;
    ambient.kind = 3;
    point.kind = 0;
    EXPECT_EQ(qv_LightSlots_Add(lump, ambient, qv_M34_Identity()), -1);
    EXPECT_EQ(qv_LightSlots_Add(lump, none, qv_M34_Identity()), -1);
    lump->flags &= ~LUMP_ACTIVE;
    EXPECT_EQ(qv_LightSlots_Add(lump, point, qv_M34_Identity()), -1) << "a switched-off light";
    EXPECT_EQ(qv_LightSlots().count, 0);
    lump->flags |= LUMP_ACTIVE;
    point.flags = 1;
    point.shadowFactor = 0.3f;
    // Index 0 shows that the three refusals above used up no slot.
    EXPECT_EQ(qv_LightSlots_Add(lump, point, qv_M34_Identity()), 0);
    EXPECT_FLOAT_EQ(point.keptColour.w, 0.3f);
    qv_LightSlots_Reset();
    EXPECT_EQ(qv_LightSlots().nextRegister, 31);
    EXPECT_EQ(qv_LightSlots().count, 0);
}
