// The effect pool's shared parameters: nothing changes while the block does not exist; with it,
// each setter writes its parameters; the display's set-up gives the screen size and a reset
// unsets the shared textures. Also the value parser's type kinds.
#include "engine/render/Display.h"
#include "engine/render/EffectPool.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"

#include <gtest/gtest.h>

#include <vector>

using namespace QV;

namespace {

// Copies the first n floats of a shared parameter. Where there are no values the result is empty,
// so a comparison fails cleanly and no null pointer is read. The length is not checked here, so n
// must not exceed the parameter's size.
std::vector<float> Values(const char* name, int n)
{
    const float* v = qv_Effect_SharedValues(name);
    return v ? std::vector<float>(v, v + n) : std::vector<float>{};
}

TEST(EffectPool, ParameterTypeKinds)
{
    const struct {
        uint32_t type;
        // 18 is the last type tested that has a kind of its own; 19 and the largest positive value
        // both fall into the unsupported kind.
        qvEffectParamType kind;
    } cases[] = {{0, QV_EPT_VOID}, {3, QV_EPT_FLOAT}, {5, QV_EPT_TEXTURE}, {18, QV_EPT_VERTEXFRAGMENT}, {19, QV_EPT_UNSUPPORTED}, {0x7FFFFFFF, QV_EPT_UNSUPPORTED}};
    for (const auto& c : cases) EXPECT_EQ(qv_Effect_ParameterTypeKind(c.type), c.kind) << c.type;
}

// The block is shared by the whole process, so it is dropped after each test. The first test below
// depends on that, as it asserts that no block exists.
class EffectPoolTest : public ::testing::Test {
protected:
    void TearDown() override { qv_Effect_Shutdown(); }
};

TEST_F(EffectPoolTest, SettersChangeNothingWithoutTheBlock)
{
    ASSERT_FALSE(qv_Effect_HasSharedParameters());
    qv_Effect_SetScreenWidth(640);
    qv_Effect_SetDynamicGamma(2, 4, 8, 1);
    const float one = 1.0f;
    EXPECT_FALSE(qv_Effect_SetShared("fDeltaTime", &one, 1));
    EXPECT_EQ(qv_Effect_SharedValues("fScreenWidth"), nullptr);
    // Made later, the block starts from zero: nothing was kept from before.
    qv_Effect_CreateSharedParameters();
    EXPECT_EQ(Values("fScreenWidth", 1), std::vector<float>{0.0f});
    EXPECT_EQ(Values("vecDynamicGamma", 4), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(EffectPoolTest, EachSetterWritesItsParameters)
{
    qv_Effect_CreateSharedParameters();
    qv_Effect_SetScreenWidth(640);
    qv_Effect_SetScreenHeight(400);
    EXPECT_EQ(Values("fScreenWidth", 1), std::vector<float>{640.0f});
    // The setter also writes the reciprocal, so size and reciprocal cannot drift apart.
    EXPECT_EQ(Values("fScreenWidth_recip", 1), std::vector<float>{1.0f / 640.0f});
    EXPECT_EQ(Values("fScreenHeight_recip", 1), std::vector<float>{1.0f / 400.0f});

    qv_Effect_SetDynamicGamma(2, 4, 0.5f, 3);
    // The first three values are stored as reciprocals, 1/2, 1/4 and 1/0.5 = 2, and the fourth is
    // stored as given.
    EXPECT_EQ(Values("vecDynamicGamma", 4), (std::vector<float>{0.5f, 0.25f, 2.0f, 3.0f}));
    qv_Effect_ResetDynamicGamma();
    EXPECT_EQ(Values("vecDynamicGamma", 4), (std::vector<float>{1, 1, 1, 0}));

    const float fog[4] = {0.1f, 50, 0.2f, 80}, colour[4] = {1, 0.5f, 0, 0};
    qv_Effect_SetFog(fog, colour, true);
    EXPECT_EQ(Values("fFogValues", 4), std::vector<float>(fog, fog + 4));
    EXPECT_EQ(Values("fFogColour", 4), std::vector<float>(colour, colour + 4));
    EXPECT_EQ(Values("iFogEnabled", 1), std::vector<float>{1.0f});
    qv_Effect_SetFogEnabled(false);
    EXPECT_EQ(Values("iFogEnabled", 1), std::vector<float>{0.0f});

    const float ambient[4] = {0.25f, 0.5f, 0.75f, 9.0f};
    qv_Effect_SetAmbient(ambient);
    // Four floats go in but the parameter holds three, so the 9 is dropped.
    EXPECT_EQ(Values("colAmbient", 3), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_FALSE(qv_Effect_SetShared("colAmbient", ambient, 4)); // a float3 takes three
    // An unknown name is refused, and so are plain floats for a texture parameter.
    EXPECT_FALSE(qv_Effect_SetShared("colAmbience", ambient, 3));
    EXPECT_FALSE(qv_Effect_SetShared("texZBuffer", ambient, 1));
    const float offsets[40] = {};
    EXPECT_TRUE(qv_Effect_SetShared("vecShadowOffsets", offsets, 40));

    qv_Effect_Shutdown();
    EXPECT_FALSE(qv_Effect_HasSharedParameters());
    EXPECT_EQ(qv_Effect_SharedValues("fScreenWidth"), nullptr);
}

TEST_F(EffectPoolTest, DeviceSetUpGivesTheScreenSizeAndAResetUnsetsTheTextures)
{
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = 320;
    params.height = 200;
    FakeGfxDevice device(params);
    // The block has to exist before the device is set up. Set-up writes the screen size into it,
    // and the setters have no effect without a block.
    qv_Effect_CreateSharedParameters();
    ASSERT_EQ(qv_Display_UseDevice(&device, params), 0);
    EXPECT_EQ(Values("fScreenWidth", 1), std::vector<float>{320.0f});
    EXPECT_EQ(Values("fScreenHeight", 1), std::vector<float>{200.0f});
    GfxTexturePtr texture = device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
    EXPECT_TRUE(qv_Effect_SetSharedTexture("texZBuffer", texture.get()));
    // The reverse mismatch is refused as well: a float parameter does not take a texture.
    EXPECT_FALSE(qv_Effect_SetSharedTexture("fScreenWidth", texture.get()));
    EXPECT_EQ(qv_Effect_SharedTexture("texZBuffer"), texture.get());
    // The test still owns the texture here, so the null below comes from the reset clearing the
    // parameter and not from the texture going away.
    ASSERT_EQ(qv_Display_ResetDevice(), 0);
    EXPECT_EQ(qv_Effect_SharedTexture("texZBuffer"), nullptr);
    qv_Display_Close();
    // Closing the display drops the block, with no separate shutdown call.
    EXPECT_FALSE(qv_Effect_HasSharedParameters());
}

} // namespace
