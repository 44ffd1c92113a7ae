// The 2-D particle effects: definitions and their stages, emission by rate, stages crossed in
// time, the ring's limit, a raised maximum, stages of no length, and drawing as a sprite batch.
#include "engine/maths/Random.h"
#include "engine/render/Draw2D.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/ParticleEffect2D.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"

#include <gtest/gtest.h>

using namespace QV;

namespace {

// The slots run parallel to the emitter's stages; each holds the number of live particles now in
// that stage.
int StageCount(const qvParticleEmitter& e, int s)
{
    return e.slots[size_t(s)].count;
}

TEST(ParticleEffectDef, EmittersAndStagesAreAddedAndRemoved)
{
    qvParticleEffectDef def;
    // Set before any emitter is added, to show that a new emitter takes over the effect's debug
    // and stretch values.
    def.debug = true;
    def.stretch = 2.0f;
    EXPECT_EQ(qv_ParticleEffectDef_GetEmitter(def, -1), nullptr);
    qvParticleEmitterDef* a = qv_ParticleEffectDef_AddEmitter(def, "sparks");
    qvParticleEmitterDef* b = qv_ParticleEffectDef_AddEmitter(def, nullptr);
    EXPECT_TRUE(a->debug);
    EXPECT_FLOAT_EQ(a->stretch, 2.0f);
    EXPECT_EQ(a->name, "sparks");
    EXPECT_EQ(b->name, "<untitled>");
    EXPECT_EQ(a->stages.size(), 2u);
    EXPECT_EQ(a->maxParticles, 500);
    EXPECT_FLOAT_EQ(a->emissionSpeed, 100.0f);
    // Index -1 means the last emitter, and gives null on an empty effect, as checked above.
    EXPECT_EQ(qv_ParticleEffectDef_GetEmitter(def, -1), b);
    EXPECT_EQ(qv_ParticleEffectDef_GetEmitter(def, 2), nullptr);

    // A new stage goes before the end key frame; the last stage is never removed.
    a->stages.back().name = "end";
    qv_ParticleEmitterDef_AddStage(*a);
    ASSERT_EQ(a->stages.size(), 3u);
    EXPECT_EQ(a->stages.back().name, "end");
    // Three removals on three stages go 3, 2, 1 and then stay at 1.
    qv_ParticleEmitterDef_RemoveStage(*a);
    qv_ParticleEmitterDef_RemoveStage(*a);
    qv_ParticleEmitterDef_RemoveStage(*a);
    EXPECT_EQ(a->stages.size(), 1u);

    qv_ParticleEffectDef_RemoveEmitter(def, 0);
    // The emitter behind the removed one moves down to index 0 but keeps its address, so pointers
    // to the remaining emitters stay good.
    EXPECT_EQ(qv_ParticleEffectDef_GetEmitter(def, 0), b);
    qv_ParticleEffectDef_RemoveEmitter(def, 5);
    EXPECT_EQ(def.emitters.size(), 1u);
    qv_ParticleEffectDef_Destroy(def);
    EXPECT_TRUE(def.emitters.empty());
}

// Joins one definition with one running effect. The instance exists only after the first update,
// so Instance() must not be called before it. The fixed seed makes the random values repeat.
class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_Random_Seed(1);
        emitter = qv_ParticleEffectDef_AddEmitter(def, "e");
        effect.def = &def;
    }
    void TearDown() override { qv_ParticleEffectDef_Destroy(def); }
    qvParticleEmitter& Instance() { return *effect.emitters.at(0); }
    qvParticleEffectDef def;
    qvParticleEmitterDef* emitter = nullptr;
    qvParticleEffect effect;
};

TEST_F(ParticleTest, EmissionFollowsTheRateAndNeedsTwoStages)
{
    emitter->emissionRate = 10.0f;
    emitter->stages[0].duration = 10.0f;
    // At 10 a second a particle is due every 0.1 s: 0.35 s yields three, and the 0.05 s left over
    // is carried in emissionTime to the next update.
    qv_ParticleEffect_Update(effect, 0.35f);
    EXPECT_EQ(Instance().live, 3);
    EXPECT_EQ(StageCount(Instance(), 0), 3);
    EXPECT_NEAR(Instance().emissionTime, 0.05f, 1e-5f);

    // One stage: nothing is ever emitted.
    qvParticleEffectDef single;
    qvParticleEmitterDef* one = qv_ParticleEffectDef_AddEmitter(single, "one");
    qv_ParticleEmitterDef_RemoveStage(*one);
    one->emissionRate = 100.0f;
    qvParticleEffect e2;
    e2.def = &single;
    // Five seconds at 100 a second would emit hundreds if a lone stage were enough.
    for (int i = 0; i < 10; ++i) qv_ParticleEffect_Update(e2, 0.5f);
    EXPECT_EQ(e2.emitters.at(0)->live, 0);

    // Blocked, not emitting or frozen: nothing.
    emitter->emissionBlocked = true;
    // One second would add ten particles; blocking stops that but leaves the three live ones in
    // place.
    qv_ParticleEffect_Update(effect, 1.0f);
    EXPECT_EQ(Instance().live, 3);
}

TEST_F(ParticleTest, StagesAreCrossedInTimeAndTheLastOneEndsAParticle)
{
    emitter->stages.assign(4, qvParticleStage{});
    emitter->stages[0].duration = 0.2f;
    emitter->stages[1].duration = 0.2f;
    emitter->stages[2].duration = 1.0f;
    // No emission, so the only particle is the one placed by hand below.
    emitter->emissionRate = 0.0f;
    qv_ParticleEffect_Update(effect, 0.0f); // makes the instance, its slots and ring
    qvParticleEmitter& e = Instance();
    qv_ParticleEmitter_Update(e, 0.0f);
    qvParticle& p = e.ring[0];
    p = {};
    p.vx = 10.0f;
    // The live count and the stage's count must be set together with the ring entry, since the
    // update relies on all three agreeing.
    e.live = 1;
    e.slots[0].count = 1;
    // The 0.5 s uses up 0.2 and 0.2, leaving 0.1 s in stage 2. The value t is the fraction of the
    // stage passed, here 0.1 of 1.0 s, while x moves for the whole step: 10 * 0.5 = 5.
    qv_ParticleEmitter_Update(e, 0.5f);
    EXPECT_EQ(StageCount(e, 0), 0);
    EXPECT_EQ(StageCount(e, 1), 0);
    EXPECT_EQ(StageCount(e, 2), 1);
    EXPECT_NEAR(p.t, 0.1f, 1e-5f);
    EXPECT_NEAR(p.x, 5.0f, 1e-4f);
    // Past the end key frame the particle is gone and the ring start moves on.
    qv_ParticleEmitter_Update(e, 1.0f);
    EXPECT_EQ(e.live, 0);
    EXPECT_EQ(e.start, 1);

    // A stage of no length is passed through at once.
    emitter->stages[0].duration = 0.0f;
    p = {};
    e.live = 1;
    e.slots[0].count = 1;
    // The expired particle moved the start to 1; the new one sits in entry 0 again, so the start
    // must go back with it.
    e.start = 0;
    // Stage 0 takes no time, so all 0.1 s falls into stage 1 of 0.2 s, giving t = 0.5. A plain
    // division by the stage's length would fail here.
    qv_ParticleEmitter_Update(e, 0.1f);
    EXPECT_EQ(StageCount(e, 1), 1);
    EXPECT_NEAR(p.t, 0.5f, 1e-5f);
}

TEST_F(ParticleTest, AFullRingStopsEmissionAndARaisedMaximumKeepsTheLiveParticles)
{
    emitter->emissionRate = 1000.0f;
    emitter->stages[0].duration = 100.0f;
    // 600 particles are due but the ring holds 500. The time for the other 100 is dropped, not
    // saved, so no burst follows when room appears.
    qv_ParticleEffect_Update(effect, 0.6f);
    qvParticleEmitter& e = Instance();
    EXPECT_EQ(e.live, 500);
    EXPECT_EQ(e.emissionTime, 0.0f);
    qv_ParticleEffect_Update(effect, 0.1f);
    EXPECT_EQ(e.live, 500);
    EXPECT_EQ(e.emissionTime, 0.0f);

    // The oldest particle's place is known; after the raise it is still first in the ring.
    const qvParticle oldest = e.ring[size_t(e.start)];
    emitter->maxParticles = 600;
    // The new maximum takes effect in this update, which also emits 0.05 * 1000 = 50 more, making
    // 550.
    qv_ParticleEffect_Update(effect, 0.05f);
    EXPECT_EQ(e.ring.size(), 600u);
    EXPECT_EQ(e.live, 550);
    EXPECT_FLOAT_EQ(e.ring[size_t(e.start)].rotation, oldest.rotation);
    EXPECT_NEAR(e.ring[size_t(e.start)].x, oldest.x + 0.05f * oldest.vx, 1e-3f);
}

TEST_F(ParticleTest, ASeededBurstIsTheSameEveryTimeAndDrawsAsOneSpriteBatch)
{
    emitter->emissionRate = 50.0f;
    emitter->size[0] = 40.0f, emitter->size[1] = 20.0f;
    emitter->emissionAngleSpread = 90.0f;
    emitter->particleSizeVariation = 0.5f;
    emitter->stages[0].duration = 2.0f;
    emitter->stages[0].alpha = 1.0f;
    // Reseeding and clearing both matter: the seed restarts the random sequence, and the cleared
    // effect builds a new instance whose ring starts at entry 0, which the loop relies on.
    auto run = [&] {
        qv_Random_Seed(7);
        qv_ParticleEffectDef_Clear(effect);
        qv_ParticleEffect_Update(effect, 0.5f);
        std::vector<float> xs;
        for (int i = 0; i < Instance().live; ++i) xs.push_back(Instance().ring[size_t(i)].x);
        return xs;
    };
    const std::vector<float> first = run();
    // On paper 0.5 s at 50 a second makes 25; the expected 24 means that the last one is not yet
    // due when the step ends.
    EXPECT_EQ(first.size(), 24u);
    EXPECT_EQ(run(), first);
    for (float x : first) {
        // Half the width of 40 gives -20 on the left: a spread of 90 degrees sends nothing
        // leftwards. On the right it is 20 + 0.5 * 100 = 70.
        EXPECT_GE(x, -20.0f);
        EXPECT_LE(x, 70.0f); // inside the ellipse, moved on by at most 0.5 s at speed 100
    }

    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = 320, params.height = 240;
    FakeGfxDevice device(params);
    ASSERT_EQ(qv_Display_UseDevice(&device, params), 0);
    emitter->debug = true;
    const float placement[6] = {1, 0, 0, 1, 160, 120};
    qv_ParticleEffect_RenderAll(effect, placement);
    ASSERT_EQ(qv_Draw2D_QueuedCount(), 5u); // the batch and four debug lines
    EXPECT_EQ(qv_Draw2D_Head()->kind, QV_DRAW2D_SPRITES);
    // Two triangles for each of the 24 particles left by the last run.
    EXPECT_EQ(qv_Draw2D_Head()->primitives, 48);
    EXPECT_EQ(qv_Draw2D_Head()->next->kind, QV_DRAW2D_LINE);
    // Empties the queue so that the zero below shows that the second call added nothing.
    qv_Draw2D_ReturnAll();
    qv_ParticleEffect_SetDrawing(false);
    qv_ParticleEffect_RenderAll(effect, placement);
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 0u);
    // The switch takes no effect argument and so outlives this test; it is put back for those that
    // follow.
    qv_ParticleEffect_SetDrawing(true);
    qv_Display_Close();
}

} // namespace
