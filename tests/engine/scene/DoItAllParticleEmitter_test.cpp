#include "engine/scene/DoItAllParticleEmitter.h"

#include "engine/maths/Random.h"
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/ShaderCache.h"
#include "engine/scene/LightningBolts.h"
#include "engine/scene/Lump.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/SceneStream.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Emitters on a lump, stepped on the engine clock in fixed steps of 50 ms (the frame time the
// clock gives is whole milliseconds) with the shared generator seeded, the lump captured every
// frame.
struct EmitterTest : ::testing::Test {
    void SetUp() override
    {
        qv_Time_SetFixedStep(0.05f);
        qv_Time_FrameUpdate();
        qv_Random_Seed(1);
    }
    void TearDown() override
    {
        for (QV::Lump* l : lumps) qv_Lump_Destroy(l);
        qv_Time_SetFixedStep(0);
        qv_Render_SetDebugFlags(0);
    }
    QV::DoItAllParticleEmitter* Make(uint32_t capacity, uint32_t flags)
    {
        QV::DoItAllParticleEmitter* e = qv_DoItAllParticleEmitter_Create(capacity);
        e->flags = flags;
        e->CalculateStageTimes();
        QV::Lump* l = qv_Lump_CreateWithObject("emitter", e);
        e->Release(); // the lump holds it
        lumps.push_back(l);
        return e;
    }
    // One frame: the clock moves on, the lump counts as drawn, the emitter steps.
    void Frame(QV::DoItAllParticleEmitter* e, bool captured = true)
    {
        qv_Time_FrameUpdate();
        if (captured && e->owner) e->owner->captureFrame = qv_Time_FrameCounter();
        e->Update(0);
    }
    std::vector<QV::Lump*> lumps;
};

std::vector<uint8_t> Saved(QV::LumpObject& o)
{
    qvSceneWriter w;
    o.WriteTagged(0, w);
    return w.bytes;
}

QV::DoItAllParticleEmitter* ReadBack(const std::vector<uint8_t>& bytes, size_t* left = nullptr)
{
    qvSceneStream s(bytes.data(), bytes.size());
    const uint32_t tag = s.ReadU32();
    QV::LumpObject* o = qv_LumpObject_AllocateUsingSaveType(s, "", tag, nullptr, 0x400);
    if (left) *left = s.Left();
    return dynamic_cast<QV::DoItAllParticleEmitter*>(o);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void PutF(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

constexpr size_t kTag = 4, kFlags = kTag + 6, kTextureLength = kTag + 34;

} // namespace

TEST_F(EmitterTest, EmissionBurstsAccumulatesAndClampsToTheCapacity)
{
    // One shot: one burst of a count between the key-0 rates, then finished.
    for (uint32_t capacity : {100u, 5u}) {
        SCOPED_TRACE(capacity);
        QV::DoItAllParticleEmitter* e = Make(capacity, 0);
        qv_Random_Seed(7);
        const float drawn = qv_RandomFloat(10, 20);
        qv_Random_Seed(7);
        e->particleLife[0] = e->particleLife[1] = 10;
        Frame(e);
        EXPECT_EQ(e->liveCount, std::min(capacity, uint32_t(drawn)));
        EXPECT_TRUE(e->flags & EMITTER_FINISHED);
        Frame(e);
        EXPECT_EQ(e->liveCount, std::min(capacity, uint32_t(drawn)));
    }
    // Capacity 10 with 8 live: an accumulator reaching 5.7 spawns 2 and keeps 0.7.
    QV::DoItAllParticleEmitter* e = Make(10, EMITTER_LOOP);
    e->particleLife[0] = e->particleLife[1] = 10;
    e->emissionKeys[0][2] = e->emissionKeys[0][3] = 10; // half a particle a frame
    e->accumulator = 7.5f;
    Frame(e);
    ASSERT_EQ(e->liveCount, 8u);
    e->accumulator = 5.2f;
    Frame(e);
    EXPECT_EQ(e->liveCount, 10u);
    EXPECT_NEAR(e->accumulator, 0.7f, 1e-5f);
    // A disabled emitter never emits, even when drawn; an undrawn one is not stepped.
    QV::DoItAllParticleEmitter* off = Make(10, EMITTER_LOOP | EMITTER_DISABLED);
    off->accumulator = 5;
    Frame(off);
    EXPECT_EQ(off->liveCount, 0u);
    QV::DoItAllParticleEmitter* never = Make(10, EMITTER_LOOP);
    never->accumulator = 5;
    Frame(never, false);
    EXPECT_EQ(never->liveCount, 0u);
    EXPECT_EQ(never->owner->captureFrame, 0u);
}

TEST_F(EmitterTest, AnEmitterStepsFor3600FramesAfterItsLastCapture)
{
    QV::DoItAllParticleEmitter* e = Make(100, EMITTER_LOOP);
    e->emissionKeys[0][2] = e->emissionKeys[0][3] = 20; // one a frame
    e->particleLife[0] = e->particleLife[1] = 1000;
    Frame(e);
    const uint32_t captured = e->owner->captureFrame;
    ASSERT_EQ(e->liveCount, 1u);
    struct Case {
        uint32_t sinceCapture;
        bool steps;
    };
    for (const Case c : {Case{3600, true}, Case{3601, false}}) {
        SCOPED_TRACE(c.sinceCapture);
        while (qv_Time_FrameCounter() < captured + c.sinceCapture - 1) qv_Time_FrameUpdate();
        const uint32_t before = e->liveCount;
        Frame(e, false);
        EXPECT_EQ(qv_Time_FrameCounter() - captured, c.sinceCapture);
        EXPECT_EQ(e->liveCount, before + (c.steps ? 1u : 0u));
    }
}

TEST_F(EmitterTest, StagesAreNeverOverrunAndEndTheParticle)
{
    struct Case {
        const char* what;
        uint32_t flags;
        int framesToDie; // with 0.05 s frames and 0.1 s stages
    };
    const Case cases[] = {
        {"staged: three stages", EMITTER_STAGED, 6},
        {"unstaged: stage 0 only", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QV::DoItAllParticleEmitter* e = Make(4, c.flags);
        e->emissionKeys[0][2] = e->emissionKeys[0][3] = 1;
        e->emissionKeys[0][0] = e->emissionKeys[0][1] = 1;
        e->directionAngles[0] = e->directionAngles[1] = {0, 0, 0}; // velocity (0, 0, 1)
        e->particleLife[0] = e->particleLife[1] = 0.3f;
        e->particleStageEnd[0] = e->particleStageEnd[2] = 100.0f / 3;
        e->particleStageEnd[1] = e->particleStageEnd[3] = 200.0f / 3;
        if (!(c.flags & EMITTER_STAGED)) e->particleLife[0] = e->particleLife[1] = 0.1f;
        int frames = 0;
        Frame(e);
        ++frames;
        ASSERT_EQ(e->liveCount, 1u);
        // Stages 1 and 2 take two frames each: 0.05 s, then the 0.025 s left.
        e->particles[0].stages[1].remaining = e->particles[0].stages[2].remaining = 0.075f;
        // A stage with 0.02 s left in a 0.05 s frame moves the particle by 0.02 s.
        e->particles[0].stages[e->particles[0].stage].remaining = 0.02f;
        const float z = e->particles[0].position.z;
        const uint8_t stage = e->particles[0].stage;
        Frame(e);
        ++frames;
        if (c.flags & EMITTER_STAGED) {
            EXPECT_NEAR(e->particles[0].position.z - z, 0.02f, 1e-6f);
            EXPECT_EQ(e->particles[0].stage, stage + 1);
            while (e->liveCount && frames < 20) {
                Frame(e);
                ++frames;
            }
            EXPECT_EQ(frames, c.framesToDie);
        } else {
            EXPECT_EQ(e->liveCount, 0u);
            EXPECT_EQ(frames, c.framesToDie);
        }
    }
    // A size falling to 0 or below becomes 0.01.
    QV::DoItAllParticleEmitter* e = Make(4, EMITTER_SIZE_FADE);
    e->emissionKeys[0][2] = e->emissionKeys[0][3] = 1;
    e->sizeKeys[0][0] = 0.05f;
    e->sizeKeys[1][0] = -1.0f;
    e->particleLife[0] = e->particleLife[1] = 1;
    Frame(e);
    ASSERT_EQ(e->liveCount, 1u);
    Frame(e);
    EXPECT_FLOAT_EQ(e->particles[0].size, 0.01f);
}

TEST_F(EmitterTest, AttractionHoldsParticlesOnTheTargetOrOutsideTheOrbit)
{
    QV::DoItAllParticleEmitter* e = Make(8, EMITTER_LOOP | EMITTER_ATTRACT);
    QV::Lump* target = qv_Lump_New("target");
    qv_Lump_Attach(target, e->owner);
    target->matrix.P = {0, 0, 0};
    e->emissionKeys[0][2] = e->emissionKeys[0][3] = 20;
    e->emissionKeys[0][0] = e->emissionKeys[0][1] = 0; // born still at the origin: on the target
    e->attractStrength[0] = 5;
    e->attractRange[0] = 100;
    e->particleLife[0] = e->particleLife[1] = 10;
    Frame(e); // the timeline switches attraction on; the first particle is born
    Frame(e);
    ASSERT_GE(e->liveCount, 1u);
    EXPECT_TRUE(e->flags & EMITTER_ATTRACT_ON);
    const qvParticle2& p = e->particles[0];
    EXPECT_EQ(p.position.x, 0.0f);
    EXPECT_EQ(p.position.z, 0.0f);
    EXPECT_EQ(p.velocity.x, 0.0f);
    EXPECT_EQ(p.velocity.z, 0.0f);
    // An orbit radius pushes a particle inside it back onto its sphere.
    e->orbitRadius[0] = 2;
    e->particles[0].position = {0.5f, 0, 0};
    e->particles[0].velocity = {};
    Frame(e);
    EXPECT_NEAR(e->particles[0].position.x, 2.0f, 1e-5f);
    // Without a first child attraction is off.
    qv_Lump_Destroy(target);
    Frame(e);
    EXPECT_FALSE(e->flags & EMITTER_ATTRACT_ON);
}

TEST_F(EmitterTest, TheTimelineDrivesRatesLoopsAndHoldsTheChild)
{
    QV::DoItAllParticleEmitter* e = Make(50, EMITTER_TIMELINE | EMITTER_HOLD_CHILD);
    e->timelineLife[0] = e->timelineLife[1] = 1;
    e->timelineStageEnd[0] = e->timelineStageEnd[2] = 25; // stage 0: 0.25 s
    e->timelineStageEnd[1] = e->timelineStageEnd[3] = 75; // stage 1: 0.5 s, stage 2: 0.25 s
    for (int k = 0; k < 4; ++k) e->emissionKeys[k][2] = e->emissionKeys[k][3] = float(10 * k);
    e->childHoldStage = 2;
    e->CalculateStageTimes();
    EXPECT_FLOAT_EQ(e->timelineDuration[0], 0.25f);
    EXPECT_FLOAT_EQ(e->timelineDuration[1], 0.5f);
    EXPECT_FLOAT_EQ(e->timelineRate[2][0], 40.0f); // 10 over 0.25 s
    EXPECT_FLOAT_EQ(e->timelineRate[2][1], 20.0f);
    EXPECT_FLOAT_EQ(e->timelineCurrent[2], 0.0f);
    QV::DoItAllParticleEmitter* child = qv_DoItAllParticleEmitter_Create(4);
    QV::Lump* childLump = qv_Lump_CreateWithObject("child", child);
    child->Release();
    qv_Lump_Attach(childLump, e->owner);
    Frame(e);
    EXPECT_TRUE(child->flags & EMITTER_HELD);
    EXPECT_NEAR(e->timelineCurrent[2], 40.0f * e->frameTime, 1e-5f);
    // The frame time is whole milliseconds: stage ends are met within one frame.
    float elapsed = e->frameTime;
    while (e->timelineStage < 2 && elapsed < 10) {
        Frame(e);
        elapsed += e->frameTime;
    }
    EXPECT_NEAR(elapsed, 0.75f, 0.0501f);
    EXPECT_FALSE(child->flags & EMITTER_HELD) << "released at stage 2";
    while (!(e->flags & EMITTER_FINISHED) && elapsed < 10) {
        Frame(e);
        elapsed += e->frameTime;
    }
    // Each stage ends on the frame its time runs out; what is left of that frame is not carried.
    EXPECT_NEAR(elapsed, 1.05f, 0.0501f);
    const uint32_t flagsAtEnd = e->flags;
    Frame(e);
    EXPECT_EQ(e->flags, flagsAtEnd) << "a finished timeline emits nothing more";
    // With the loop flag the timeline is drawn again at the end of stage 2.
    e->flags = EMITTER_TIMELINE | EMITTER_LOOP;
    e->CalculateStageTimes();
    int restarts = 0, stage = 0;
    for (int i = 0; i < 61; ++i) {
        Frame(e);
        if (stage == 2 && e->timelineStage == 0) ++restarts;
        stage = e->timelineStage;
    }
    EXPECT_FALSE(e->flags & EMITTER_FINISHED);
    EXPECT_GE(restarts, 2); // 3.05 s of a timeline of about 1.1 s
}

TEST_F(EmitterTest, WorldPositionsClonesAndThePool)
{
    QV::DoItAllParticleEmitter* e = Make(300, EMITTER_LOOP);
    e->owner->matrix.P = {1, 2, 3};
    qv_ParticleEffect_SetWorldPosition(e, qvV3{9, 9, 9});
    EXPECT_EQ(e->owner->matrix.P.x, 1.0f) << "no parent: nothing changes";
    QV::Lump* parent = qv_Lump_New("parent");
    QV::Lump* grand = qv_Lump_New("grand");
    parent->matrix.P = {1, 0, 0};
    grand->matrix.P = {0, 10, 0};
    qv_Lump_Attach(parent, grand);
    lumps.erase(std::find(lumps.begin(), lumps.end(), e->owner));
    qv_Lump_Attach(e->owner, parent);
    lumps.push_back(grand);
    qv_ParticleEffect_SetWorldPosition(e, qvV3{9, 9, 9});
    EXPECT_EQ(e->owner->matrix.P.x, 8.0f);
    EXPECT_EQ(e->owner->matrix.P.y, -1.0f);

    qv_DoItAllParticleEmitter_CreatePool();
    ASSERT_EQ(qv_DoItAllParticleEmitter_PoolTaken(), 0);
    // A pooled clone: capacity at most 200, on the chain, flagged, in slot 0.
    std::vector<QV::Lump*> clones;
    for (int i = 0; i < QV_EMITTER_POOL_SIZE; ++i) {
        QV::Lump* c = qv_Lump_New("clone");
        qv_Lump_Clone(c, e->owner);
        clones.push_back(c);
    }
    auto* first = dynamic_cast<QV::DoItAllParticleEmitter*>(clones[0]->object);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->capacity, 200u);
    EXPECT_TRUE(first->flags & EMITTER_POOLED);
    EXPECT_TRUE(first->onChain);
    EXPECT_EQ(first->poolIndex, 0);
    EXPECT_EQ(qv_DoItAllParticleEmitter_PoolTaken(), 200);
    // With every slot taken a clone is fresh and unpooled with the source's capacity.
    QV::Lump* fresh = qv_Lump_New("fresh");
    qv_Lump_Clone(fresh, e->owner);
    auto* f = dynamic_cast<QV::DoItAllParticleEmitter*>(fresh->object);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->capacity, 300u);
    EXPECT_EQ(f->poolIndex, -1);
    EXPECT_FALSE(f->flags & EMITTER_POOLED);
    qv_Lump_Destroy(fresh);
    // Destroying a lump gives its emitter back; the last taken one moves into its slot.
    auto* last = dynamic_cast<QV::DoItAllParticleEmitter*>(clones.back()->object);
    qv_Lump_Destroy(clones[0]);
    EXPECT_EQ(qv_DoItAllParticleEmitter_PoolTaken(), 199);
    EXPECT_EQ(last->poolIndex, 0);
    EXPECT_EQ(qv_DoItAllParticleEmitter_PoolSlot(0), last);
    EXPECT_FALSE(first->onChain);
    EXPECT_EQ(first->poolIndex, -1);
    // The freed emitter serves the next clone.
    QV::Lump* again = qv_Lump_New("again");
    qv_Lump_Clone(again, e->owner);
    EXPECT_EQ(again->object, first);
    EXPECT_EQ(first->poolIndex, 199);
    qv_Lump_Destroy(again);
    for (size_t i = 1; i < clones.size(); ++i) qv_Lump_Destroy(clones[i]);
    EXPECT_EQ(qv_DoItAllParticleEmitter_PoolTaken(), 0);
    // Every slot given back holds a material of its own again: as many materials live as before
    // the clones, however many slots served one, and a second round leaves the same count.
    const size_t materialsAfterOneRound = qv_Material_Count();
    EXPECT_EQ(first->material != nullptr && first->material != e->material, true);
    EXPECT_EQ(first->model, nullptr);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 50; ++i) {
            QV::Lump* c = qv_Lump_New("clone");
            qv_Lump_Clone(c, e->owner);
            qv_Lump_Destroy(c);
        }
        EXPECT_EQ(qv_Material_Count(), materialsAfterOneRound) << "round " << round;
    }
    qv_DoItAllParticleEmitter_FreePools();

    // Pools freed at shut-down while a lump still holds a pooled clone: the clone stays with its
    // lump, unpooled, and still steps; the lump's destruction frees it (ASan).
    qv_DoItAllParticleEmitter_CreatePool();
    QV::Lump* kept = qv_Lump_New("kept");
    qv_Lump_Clone(kept, e->owner);
    auto* k = dynamic_cast<QV::DoItAllParticleEmitter*>(kept->object);
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->flags & EMITTER_POOLED);
    qv_DoItAllParticleEmitter_FreePools();
    EXPECT_EQ(kept->object, k);
    EXPECT_FALSE(k->flags & EMITTER_POOLED);
    EXPECT_EQ(k->poolIndex, -1);
    Frame(k);
    qv_Lump_Destroy(kept);
}

TEST_F(EmitterTest, ASparkEmitterWithSeedOneGivesItsGoldenNumbers)
{
    QV::DoItAllParticleEmitter* e = Make(200, EMITTER_LOOP | EMITTER_RING | EMITTER_EDGE | EMITTER_ACCELERATION |
                                                  EMITTER_DRAG | EMITTER_STREAK | EMITTER_COLOUR_FADE);
    e->emissionExtent[0] = 0;
    e->emissionExtent[1] = 0.2f;
    e->emissionKeys[0][0] = 2;
    e->emissionKeys[0][1] = 4;
    e->emissionKeys[0][2] = 80;
    e->emissionKeys[0][3] = 120;
    e->accelerationRange[0] = {0, -9.8f, 0};
    e->accelerationRange[1] = {0, -9.8f, 0};
    e->dragKeys[0][0] = 0.5f;
    e->dragKeys[1][0] = 1.0f;
    e->particleLife[0] = 0.5f;
    e->particleLife[1] = 1.5f;
    e->colourKeys[0][0] = {1, 0.8f, 0.2f, 1};
    e->colourKeys[1][0] = {1, 0.2f, 0, 0};
    // Steps of 1/60 s, which the clock gives as 16 ms frames.
    qv_Time_SetFixedStep(1.0f / 60.0f);
    qv_Random_Seed(1);
    for (int i = 0; i < 120; ++i) Frame(e);
    EXPECT_FLOAT_EQ(e->frameTime, 0.016f);
    ASSERT_EQ(e->liveCount, 96u) << "golden count";
    const qvV3 p = e->particles[0].position;
    EXPECT_NEAR(p.x, 1.7500421f, 1e-4f);
    EXPECT_NEAR(p.y, -3.2631972f, 1e-4f);
    EXPECT_NEAR(p.z, -1.1022391f, 1e-4f);
}

TEST_F(EmitterTest, RecordsRoundTripAndKeepTheirLayout)
{
    // A fresh emitter written and read back is equal; so is a lightning one.
    for (uint32_t flags : {QV_EMITTER_DEFAULT_FLAGS, QV_EMITTER_DEFAULT_FLAGS | EMITTER_LIGHTNING}) {
        SCOPED_TRACE(flags);
        QV::DoItAllParticleEmitter* e = Make(37, flags);
        e->emissionExtent[1] = 2.5f;
        e->timelineStageEnd[1] = 80; // stage-2 minimum
        e->particleStageEnd[2] = 20; // stage-1 maximum
        e->lightning.tubeSides = -1;
        e->lightning.envelope[6] = 0.25f;
        const std::vector<uint8_t> bytes = Saved(*e);
        const size_t layout = (flags & EMITTER_LIGHTNING) ? 396 : 608;
        EXPECT_EQ(bytes.size(), kTag + 42 + layout);
        size_t left = 1;
        QV::DoItAllParticleEmitter* r = ReadBack(bytes, &left);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(r->capacity, 37u);
        EXPECT_EQ(r->flags, flags);
        EXPECT_EQ(Saved(*r), bytes);
        EXPECT_EQ(r->emissionExtent[1], 2.5f);
        EXPECT_EQ(r->timelineStageEnd[1], 80.0f);
        EXPECT_EQ(r->particleStageEnd[2], (flags & EMITTER_LIGHTNING) ? 10.0f : 20.0f);
        EXPECT_EQ(r->lightning.tubeSides, (flags & EMITTER_LIGHTNING) ? -1 : 1);
        delete r;
    }
    // Bit 31 reads clear; a stored quad height of 0 reads 1.0.
    QV::DoItAllParticleEmitter* e = Make(5, QV_EMITTER_DEFAULT_FLAGS);
    std::vector<uint8_t> bytes = Saved(*e);
    PutU32(bytes, kFlags, QV_EMITTER_DEFAULT_FLAGS | 0x80000000u);
    PutF(bytes, kTag + 42 + 512, 0.0f);
    QV::DoItAllParticleEmitter* r = ReadBack(bytes);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, QV_EMITTER_DEFAULT_FLAGS);
    EXPECT_EQ(r->quadHeight, 1.0f);
    delete r;
    // A lightning record restores only the RGB of key 0's colour A.
    e->flags |= EMITTER_LIGHTNING;
    e->colourKeys[0][0] = {0.1f, 0.2f, 0.3f, 0.4f};
    r = ReadBack(Saved(*e));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->colourKeys[0][0].r, 0.1f);
    EXPECT_EQ(r->colourKeys[0][0].b, 0.3f);
    EXPECT_EQ(r->colourKeys[0][0].a, 1.0f);
    delete r;
}

TEST_F(EmitterTest, NamesAndMaterialsOfTheRecord)
{
    // A 5-character texture name is followed directly by the model-name length.
    QV::DoItAllParticleEmitter* e = Make(5, QV_EMITTER_DEFAULT_FLAGS);
    qvImage* image = qv_Image_CreateCPU("art\\spark.tdx", 4, 4, QV_IMAGE_ARGB8888);
    ASSERT_NE(image, nullptr);
    qv_MaterialSlot_SetImage(e->material->textureSlots[0], image);
    std::vector<uint8_t> bytes = Saved(*e);
    ASSERT_GE(bytes.size(), kTextureLength + 13);
    uint32_t length;
    std::memcpy(&length, bytes.data() + kTextureLength, 4);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + kTextureLength + 4), 5), "spark");
    std::memcpy(&length, bytes.data() + kTextureLength + 9, 4);
    EXPECT_EQ(length, 0u);
    // A 5-character model name is followed by 3 zero bytes, then the layout.
    std::vector<uint8_t> named(bytes.begin(), bytes.begin() + long(kTextureLength + 9));
    const uint8_t model[] = {5, 0, 0, 0, 's', 'm', 'o', 'k', 'e', 0, 0, 0};
    named.insert(named.end(), model, model + sizeof model);
    named.insert(named.end(), bytes.begin() + long(kTextureLength + 13), bytes.end());
    size_t left = 1;
    QV::DoItAllParticleEmitter* r = ReadBack(named, &left);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(r->model, nullptr); // no such model file: the emitter goes without
    ASSERT_NE(r->material, nullptr);
    // The three materials and their flag words.
    EXPECT_EQ(r->material->name, "Loaded Particle 2 Material");
    EXPECT_EQ(e->material->name, "Created Particle 2 Material");
    delete r;
    struct Case {
        uint32_t flags;
        const char* name;
        uint32_t secondWord;
    };
    const Case cases[] = {
        {QV_EMITTER_DEFAULT_FLAGS, "Loaded Particle 2 Material", 0},
        {QV_EMITTER_DEFAULT_FLAGS | EMITTER_MATERIAL_OPTION, "Loaded Particle 2 Material", 0x400},
        {QV_EMITTER_DEFAULT_FLAGS | EMITTER_LIGHTNING, "Particle 2 Lightning Material", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e->flags = c.flags;
        r = ReadBack(Saved(*e));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->material->name, c.name);
        EXPECT_EQ(r->material->drawFlags & 0xFF, 0x84u);
        EXPECT_EQ(r->material->buildFlags & 0x400, c.secondWord);
        for (const QV::MaterialTextureSlot& s : r->material->textureSlots) EXPECT_TRUE(s.slotFlags & 0x80);
        delete r;
    }
    qv_Image_Release(image);
}

TEST_F(EmitterTest, HostileRecordsFailTheLoadWithNothingKept)
{
    QV::DoItAllParticleEmitter* e = Make(5, QV_EMITTER_DEFAULT_FLAGS);
    const std::vector<uint8_t> good = Saved(*e);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t cut; // bytes kept (0: all)
    };
    const Case cases[] = {
        {"negative texture length", kTextureLength, 0xFFFFFFF0u, 0},
        {"oversized texture length", kTextureLength, 0x7FFFFFFFu, 0},
        {"texture length past the end", kTextureLength, 700, 0},
        {"negative model length", kTextureLength + 4, 0x80000000u, 0},
        {"model length past the end", kTextureLength + 4, 605, 0},
        {"version 0x101", kTag + 4, 0x00050101u, 0},
        {"cut inside the layout", 0, 0, 300},
        {"cut inside the header", 0, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        if (c.at) {
            if (c.at == kTag + 4) {
                bytes[c.at] = 0x01;
                bytes[c.at + 1] = 0x01;
            } else PutU32(bytes, c.at, c.value);
        }
        if (c.cut) bytes.resize(c.cut);
        qv_SetLastError(0);
        EXPECT_EQ(ReadBack(bytes), nullptr);
        EXPECT_EQ(qv_GetLastError(), 30);
    }
    // Bolt vertex counts size each bolt's vertices: past any bolt's, the record is refused.
    for (int32_t count : {600, 1 << 30}) {
        SCOPED_TRACE(count);
        QV::DoItAllParticleEmitter* bolts = Make(4, EMITTER_LIGHTNING);
        bolts->lightning.branchVertexCount = count;
        qv_SetLastError(0);
        QV::DoItAllParticleEmitter* back = ReadBack(Saved(*bolts));
        EXPECT_EQ(back != nullptr, count == 600);
        if (back) back->Release();
        else EXPECT_EQ(qv_GetLastError(), 30);
    }
    // A layout value that is no finite number: the first, one of the keys, the last before the
    // 20 reserved words.
    const size_t layout = kTextureLength + 8; // no texture and no model name
    for (size_t at : {layout, layout + 300, good.size() - 84}) {
        for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
            SCOPED_TRACE(at);
            std::vector<uint8_t> bytes = good;
            PutF(bytes, at, bad);
            qv_SetLastError(0);
            EXPECT_EQ(ReadBack(bytes), nullptr);
            EXPECT_EQ(qv_GetLastError(), 30);
        }
    }
}

namespace {

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The emitter's draws on the fake device: each batch's vertices as sent.
struct DrawTest : EmitterTest {
    void SetUp() override
    {
        EmitterTest::SetUp();
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = params.height = 64;
        device = std::make_unique<QV::FakeGfxDevice>(params);
        ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
        device->onDraw = [&](QV::FakeGfxDevice& d, uint32_t type, uint32_t, uint32_t primitives) {
            uint32_t stride = 0;
            size_t size = 0;
            const uint8_t* bytes = d.StreamBytes(0, &size, &stride);
            std::vector<Vertex> v;
            if (type == QV::PT_TRIANGLELIST && stride == sizeof(Vertex) && bytes && size >= primitives * 3 * stride) {
                v.resize(primitives * 3);
                std::memcpy(v.data(), bytes, v.size() * sizeof(Vertex));
            }
            draws.push_back(v);
        };
    }
    void TearDown() override
    {
        device->onDraw = nullptr;
        qv_Display_Close();
        EmitterTest::TearDown();
    }
    // An emitter with n still particles of size 1 at the origin.
    QV::DoItAllParticleEmitter* WithParticles(uint32_t n, uint32_t flags)
    {
        QV::DoItAllParticleEmitter* e = Make(n, flags);
        e->particles.reset(new qvParticle2[n]);
        for (uint32_t i = 0; i < n; ++i) {
            e->particles[i].size = 1;
            e->particles[i].colour = {1, 1, 1, 1};
            e->particles[i].position = {float(i), 0, 0};
            e->particles[i].previous = e->particles[i].position;
            e->particles[i].streakLength = 1;
        }
        e->liveCount = n;
        return e;
    }
    void DrawOnce(QV::DoItAllParticleEmitter* e)
    {
        qvCaptureItem item{e->owner, nullptr, nullptr, e, 1};
        e->Draw(reinterpret_cast<uintptr_t>(&view), reinterpret_cast<uintptr_t>(&item), 0);
    }
    QV::qvPresentParams params;
    std::unique_ptr<QV::FakeGfxDevice> device;
    std::vector<std::vector<Vertex>> draws;
    qvModelDrawView view;
};

float Height(const std::vector<Vertex>& v)
{
    float lo = 1e9f, hi = -1e9f;
    for (const Vertex& x : v) lo = std::min(lo, x.y), hi = std::max(hi, x.y);
    return hi - lo;
}
float Width(const std::vector<Vertex>& v)
{
    float lo = 1e9f, hi = -1e9f;
    for (const Vertex& x : v) lo = std::min(lo, x.x), hi = std::max(hi, x.x);
    return hi - lo;
}

} // namespace

TEST_F(DrawTest, QuadsGoOutInBatchesOf64WithTheViewProjectionAndNoCulling)
{
    QV::DoItAllParticleEmitter* e = WithParticles(130, QV_EMITTER_DEFAULT_FLAGS);
    for (int i = 0; i < 16; ++i) view.viewProjection[i] = float(i + 1);
    device->renderStates[QV::RS_CULLMODE] = 3;
    qv_Render_ResetParticlesDrawn();
    DrawOnce(e);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].size(), 64u * 6);
    EXPECT_EQ(draws[1].size(), 64u * 6);
    EXPECT_EQ(draws[2].size(), 2u * 6);
    EXPECT_EQ(qv_Render_ParticlesDrawn(), 130u);
    EXPECT_EQ(device->vsConstants[12][0], 1.0f);
    EXPECT_EQ(device->vsConstants[15][3], 16.0f);
    EXPECT_EQ(device->renderStates[QV::RS_CULLMODE], uint32_t(QV::CULL_NONE));
    // The particle's corners: top left first, h = 0.5 along the camera's axes.
    const std::vector<Vertex>& q = draws[2];
    EXPECT_FLOAT_EQ(q[0].x, 128 - 0.5f);
    EXPECT_FLOAT_EQ(q[0].y, 0.5f);
    EXPECT_EQ(q[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(q[1].u, 1.0f);
    EXPECT_EQ(q[1].v, 1.0f);
    // Off the effect chain nothing is drawn; with the hiding bit nothing is queued.
    draws.clear();
    qv_LocalisedEffect_Unregister(e);
    DrawOnce(e);
    EXPECT_TRUE(draws.empty());
    qv_LocalisedEffect_Register(e);
    qv_Render_SetDebugFlags(QV_DEBUG_HIDE_PARTICLES);
    qvCaptureLists lists;
    EXPECT_EQ(e->Capture(e->owner, 1, &lists), 2u);
    DrawOnce(e);
    EXPECT_TRUE(draws.empty());
    EXPECT_TRUE(lists.lists[0].empty() && lists.lists[2].empty());
    qv_Render_SetDebugFlags(0);
    // A sorted material takes the sorted list, else the default one.
    EXPECT_EQ(e->Capture(e->owner, 1, &lists), 0u);
    e->flags |= EMITTER_SORTED;
    EXPECT_EQ(e->Capture(e->owner, 1, &lists), 0u);
    ASSERT_EQ(lists.lists[0].size(), 1u);
    ASSERT_EQ(lists.lists[2].size(), 1u);
    EXPECT_EQ(lists.lists[2][0].object, e);
}

TEST_F(DrawTest, QuadShapesFollowHeightSpinAndStreaks)
{
    struct Case {
        const char* what;
        uint32_t flags;
        float quadHeight, width, height;
    };
    const Case cases[] = {
        {"unrotated, height 2: twice as tall", QV_EMITTER_DEFAULT_FLAGS, 2, 1, 2},
        {"spun: square", QV_EMITTER_DEFAULT_FLAGS | EMITTER_SPIN, 2, 1, 1},
        // The tail T = P: the quad between P + hA, P + hB and T + hC, T + hD is the plain one.
        {"a streak that has not moved collapses to its head", QV_EMITTER_DEFAULT_FLAGS | EMITTER_STREAK, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        draws.clear();
        QV::DoItAllParticleEmitter* e = WithParticles(1, c.flags);
        e->quadHeight = c.quadHeight;
        DrawOnce(e);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NEAR(Width(draws[0]), c.width, 1e-5f);
        EXPECT_NEAR(Height(draws[0]), c.height, 1e-5f);
    }
    // A streak stretches from its head back along its last move times its length.
    draws.clear();
    QV::DoItAllParticleEmitter* streak = WithParticles(1, QV_EMITTER_DEFAULT_FLAGS | EMITTER_STREAK);
    streak->particles[0].previous = {0, -1, 0};
    streak->particles[0].streakLength = 2;
    DrawOnce(streak);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NEAR(Height(draws[0]), 3, 1e-5f); // from 0.5 above P down to 0.5 below T = P - (0, 2, 0)
    EXPECT_NEAR(draws[0][1].y, -2.5f, 1e-5f);
    // A spun quad turned a quarter about the view axis swaps its corners.
    draws.clear();
    QV::DoItAllParticleEmitter* e = WithParticles(1, QV_EMITTER_DEFAULT_FLAGS | EMITTER_SPIN);
    e->particles[0].rotation.z = 90;
    DrawOnce(e);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NEAR(draws[0][0].x, 0.5f, 1e-6f); // (-1, -1) turned: -X' - Y' with X' = Y, Y' = -X
    EXPECT_NEAR(draws[0][0].y, -0.5f, 1e-6f);
}

TEST(ParticleColour, ChannelsClampBeforePacking)
{
    struct Case {
        qvParticleColour c;
        uint32_t packed;
    };
    const Case cases[] = {
        {{1, 0.5f, 0, 1}, 0xFFFF7F00u},
        {{1.5f, 0, 0, 1}, 0xFFFF0000u}, // 1.5 packs as 255 and leaves alpha alone
        {{0, 0, 1.5f, 0.5f}, 0x7F0000FFu},
        {{-1, 200, 0, 0}, 0x0000FF00u},
    };
    for (const Case& c : cases) EXPECT_EQ(qv_Particle_PackColour(c.c), c.packed);
}

// ---- lightning --------------------------------------------------------------------------------

namespace {

std::vector<qvV3> PathOf(const qvBoltNode& n)
{
    std::vector<qvV3> out;
    for (int i = 0; i < n.count; ++i) out.push_back({n.vertices[size_t(i)].x, n.vertices[size_t(i)].y, n.vertices[size_t(i)].z});
    return out;
}

bool Same(const std::vector<qvV3>& a, const std::vector<qvV3>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    return true;
}

} // namespace

TEST_F(EmitterTest, BoltsGrowAimAndBranchByGeneration)
{
    // With growFraction 0 a bolt is live on its first update; without a target it runs to
    // (0, -5, 0).
    QV::DoItAllParticleEmitter* e = Make(1, EMITTER_LOOP | EMITTER_LIGHTNING);
    e->emissionKeys[0][2] = e->emissionKeys[0][3] = 20;
    e->lightning.growFraction = 0;
    e->owner->matrix.P = {0, 5, 0};
    Frame(e);
    ASSERT_EQ(e->liveCount, 1u);
    qvBoltNode* root = e->particles[0].bolt;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->state, BOLT_LIVE);
    EXPECT_EQ(root->generation, 1);
    EXPECT_EQ(root->end.y, -5.0f);
    EXPECT_GT(root->count, 1);
    // A first child at the lump's own position: still (0, -5, 0); elsewhere: the child's place.
    QV::Lump* target = qv_Lump_New("target");
    qv_Lump_Attach(target, e->owner);
    target->matrix.P = e->owner->matrix.P;
    qv_Bolt_Update(*e, root, 0.5f, qv_Time_Seconds());
    EXPECT_EQ(root->end.y, -5.0f);
    target->matrix.P = {3, 0, 0};
    qv_Bolt_Update(*e, root, 0.5f, qv_Time_Seconds());
    EXPECT_EQ(root->end.x, 3.0f);
    EXPECT_EQ(root->end.y, 5.0f);
    qv_Lump_Destroy(target);

    // Branches: never from generation 3, nor at or above maxGenerations.
    struct Case {
        int generation, maxGenerations;
        bool branches;
    };
    const Case cases[] = {{1, 3, true}, {2, 3, true}, {3, 5, false}, {1, 1, false}, {2, 2, false}};
    const float walk[5] = {0.2f, 0.005f, 20, 0.6f, 1};
    const float keep[2] = {0, 0};
    const qvV3 start{0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generation * 10 + c.maxGenerations);
        e->lightning.maxGenerations = c.maxGenerations;
        e->lightning.boltStep[0][0] = e->lightning.boltStep[1][0] = 1;
        const qvV3 up{0, 1, 0};
        qvBoltNode* n = qv_Bolt_Start(*e, 50, &up, nullptr, &start, qvV3{0, -20, 0}, -1, c.generation, 0, walk, keep);
        qv_Bolt_Update(*e, n, 0.5f, qv_Time_Seconds() + 1);
        EXPECT_EQ(n->firstChild != nullptr, c.branches);
        if (n->firstChild) {
            EXPECT_EQ(n->firstChild->generation, c.generation + 1);
            EXPECT_EQ(n->firstChild->parent, n);
            EXPECT_GT(n->firstChild->endTime, 0.0f);
        }
        qv_Bolt_Release(*e, n, false);
        EXPECT_EQ(n->state, BOLT_FREE);
    }
}

TEST_F(EmitterTest, ABoltKeepsItsShapeUntilAReseed)
{
    QV::DoItAllParticleEmitter* e = Make(1, EMITTER_LIGHTNING);
    e->lightning.reseedIntervalA[0] = e->lightning.reseedIntervalA[1] = 10;
    e->lightning.reseedIntervalB[0] = e->lightning.reseedIntervalB[1] = 10;
    e->lightning.maxGenerations = 1; // no branches drawing from the shared generator
    const float walk[5] = {0.3f, 0.05f, 20, 0.6f, 1};
    const float keep[2] = {0, 0};
    const qvV3 start{0, 0, 0}, up{0, 1, 0};
    const float t = qv_Time_Seconds();
    qvBoltNode* n = qv_Bolt_Start(*e, 100, &up, nullptr, &start, qvV3{0, -5, 0}, -1, 1, 0, walk, keep);
    qv_Bolt_Update(*e, n, 0.5f, t + 1);
    const std::vector<qvV3> first = PathOf(*n);
    ASSERT_GT(first.size(), 2u);
    qv_Random_Draw(); // the shared generator moving on changes nothing
    qv_Bolt_Update(*e, n, 0.6f, t + 2);
    EXPECT_TRUE(Same(PathOf(*n), first));
    qv_Bolt_Update(*e, n, 0.7f, t + 20); // past both reseeds
    EXPECT_FALSE(Same(PathOf(*n), first));
    const std::vector<qvV3> second = PathOf(*n);
    qv_Bolt_Update(*e, n, 0.7f, t + 21);
    EXPECT_TRUE(Same(PathOf(*n), second));
    // A clone keeps its own bolt list; the emitter's nodes go with it.
    const int nodes = qv_Bolt_ListLength(*e);
    EXPECT_GE(nodes, 1);
    QV::DoItAllParticleEmitter* copy = e->Clone();
    EXPECT_EQ(qv_Bolt_ListLength(*copy), 0);
    EXPECT_EQ(copy->boltList, nullptr);
    delete copy;
    EXPECT_EQ(qv_Bolt_ListLength(*e), nodes);
}

TEST_F(DrawTest, TubesDrawOneStripASideFromAtMost512Points)
{
    std::vector<qvBoltVertex> points(600);
    for (size_t i = 0; i < points.size(); ++i) {
        points[i].y = float(i) * 0.1f;
        points[i].width = 0.5f;
        points[i].colour = points[i].colour2 = 0xFFFFFFFFu;
    }
    struct Case {
        int sides, count, strips;
    };
    const Case cases[] = {{0, 10, 3}, {-1, 10, 8}, {1, 10, 1}, {5, 600, 5}, {4, 1, 0}, {4, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sides * 1000 + c.count);
        draws.clear();
        EXPECT_EQ(qv_DrawTube(c.sides, points.data(), c.count, -1, nullptr, 0, 0, 0), c.strips);
        EXPECT_EQ(draws.size(), size_t(c.strips));
    }
    // A ribbon's two edges sit one width either side of each point.
    draws.clear();
    device->onDraw = [&](QV::FakeGfxDevice& d, uint32_t type, uint32_t, uint32_t primitives) {
        uint32_t stride = 0;
        size_t size = 0;
        const uint8_t* bytes = d.StreamBytes(0, &size, &stride);
        EXPECT_EQ(type, uint32_t(QV::PT_TRIANGLESTRIP));
        std::vector<Vertex> v(primitives + 2);
        if (bytes && stride == sizeof(Vertex) && size >= v.size() * stride) std::memcpy(v.data(), bytes, v.size() * stride);
        draws.push_back(v);
    };
    ASSERT_EQ(qv_DrawTube(1, points.data(), 3, -1, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].size(), 6u);
    const float span = std::hypot(draws[0][0].x - draws[0][1].x, draws[0][0].z - draws[0][1].z);
    EXPECT_NEAR(span, 1.0f, 1e-5f);
    EXPECT_NEAR(draws[0][0].y, 0.0f, 1e-5f);
}
