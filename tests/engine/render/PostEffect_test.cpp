// The post-effect classes the frame's targets meet: the effect base's debug view, the occlusion
// effects' three images released with the effect, a destroyed chain no longer current (so the Z
// pass cannot reach it), the chain's occlusion step, and the kept environment image.
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/PostEffect.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QV;

namespace {

class PostEffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = 64, params.height = 32;
        device = std::make_unique<FakeGfxDevice>(params);
        ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
    }
    void TearDown() override
    {
        qv_PostEffects_SetChain(nullptr);
        qv_Image_SetNameLoader(nullptr);
        qv_Display_Close();
    }
    qvPresentParams params;
    std::unique_ptr<FakeGfxDevice> device;
};

struct Occlusion : OcclusionEffect {
    int computes = 0;
    void Compute() override { ++computes; }
    void Composite() override {}
};

TEST_F(PostEffectTest, OcclusionEffectReleasesItsThreeImages)
{
    const size_t before = qv_Image_Count();
    qvImage* kept = qv_Image_Create("kept", 8, 8, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    qv_Image_AddRef(kept); // a second owner outside the effect
    {
        Occlusion effect;
        EXPECT_TRUE(effect.DebugView());
        effect.SetImages(qv_Image_Create("a", 8, 8, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET), qv_Image_Create("b", 8, 8, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET), kept);
        EXPECT_EQ(qv_Image_Count(), before + 3);
        // Replacing a slot releases what it held.
        effect.SetImages(qv_Image_Create("a2", 8, 8, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET), effect.image(1), kept);
        EXPECT_EQ(qv_Image_Count(), before + 3);
        EXPECT_EQ(effect.image(3), nullptr);
    }
    EXPECT_EQ(qv_Image_Count(), before + 1);
    EXPECT_EQ(kept->references, 1);
    qv_Image_Release(kept);
    EXPECT_EQ(qv_Image_Count(), before);
}

TEST_F(PostEffectTest, ChainRunsItsOcclusionAndIsForgottenWhenDestroyed)
{
    Occlusion effect;
    {
        PPEffectChain chain;
        chain.SetOcclusionEffect(&effect);
        qv_PostEffects_SetChain(&chain);
        qvViewport v;
        v.width = 64, v.height = 32;
        qv_SetViewportInfo(v);
        qv_Render_BeginZPass();
        qv_Render_EndZPass();
        EXPECT_EQ(chain.depthImage(), qv_Render_LinearDepth());
        EXPECT_EQ(effect.computes, 1);
        // Another chain made current is not cleared by this one's end.
        PPEffectChain other;
        qv_PostEffects_SetChain(&other);
        qv_PostEffects_SetChain(&chain);
    }
    EXPECT_EQ(qv_PostEffects_Chain(), nullptr);
    qv_Render_BeginZPass();
    qv_Render_EndZPass(); // no chain any more: nothing reached
    EXPECT_EQ(effect.computes, 1);
}

int g_envLoads = 0;
bool g_envExists = false;

qvImage* LoadEnv(const char* name)
{
    ++g_envLoads;
    return g_envExists ? qv_Image_Create(name, 4, 4, QV_IMAGE_ARGB8888, 0, 0) : nullptr;
}

TEST_F(PostEffectTest, EnvironmentImageIsLoadedOnceFoundAndKept)
{
    qv_Image_SetNameLoader(LoadEnv);
    g_envLoads = 0;
    g_envExists = false;
    EXPECT_EQ(qv_Render_EnvironmentImage(), nullptr);
    g_envExists = true;
    qvImage* env = qv_Render_EnvironmentImage();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->name, "env");
    EXPECT_EQ(qv_Render_EnvironmentImage(), env);
    EXPECT_EQ(g_envLoads, 2);
    EXPECT_EQ(env->references, 1); // one kept reference, however often it is asked for
    const size_t count = qv_Image_Count();
    qv_Render_ReleaseEnvironmentImage();
    EXPECT_EQ(qv_Image_Count(), count - 1);
}

} // namespace
