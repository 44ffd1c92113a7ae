/*
 * Runs layered particle emitters through fixed frames and checks how they spawn, age, draw, load
 * and replay. The fixture hands each emitter to a lump, and Frame moves the engine clock before it
 * updates that one emitter, so births follow from rate times frame length. Results are read from
 * the particle lists of the two layers, from a fake device that notes its draws, or from events
 * copied out of the action replay. Clock step, random seed, display and replay are global, so a
 * test that opens a display or a replay closes it again.
 */
#include "engine/scene/ParticleEmitter.h"

#include "engine/maths/Random.h"
#include "engine/maths/Shape.h"
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/ShaderCache.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/SceneStream.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Layered emitters on lumps, stepped on the engine clock in fixed 50 ms frames.
struct LayeredTest : ::testing::Test {
    void SetUp() override
    {
        qv_Time_SetFixedStep(0.05f);
        qv_Time_FrameUpdate();
        // Seeding here gives a test the same random numbers whichever tests ran before it.
        qv_Random_Seed(1);
        qv_ParticleSystem_Startup();
    }
    void TearDown() override
    {
        // Make kept no reference of its own, so an emitter goes with its lump. The fixed step is
        // global and is put back to 0 so that it does not leak into later tests.
        for (QV::Lump* l : lumps) qv_Lump_Destroy(l);
        qv_Time_SetFixedStep(0);
    }
    QV::ParticleEmitter* Make()
    {
        QV::ParticleEmitter* e = qv_ParticleEmitter_Create();
        QV::Lump* l = qv_Lump_CreateWithObject("layered", e);
        // From here the lump's reference keeps the emitter alive. The returned pointer is
        // borrowed: it is good until the lump is destroyed, and a test must not release it.
        e->Release();
        lumps.push_back(l);
        return e;
    }
    void Frame(QV::ParticleEmitter* e)
    {
        // The clock moves first so that the update sees a new frame. Other emitters of the test
        // stand still meanwhile, although the clock has moved for them too.
        qv_Time_FrameUpdate();
        e->Update(0);
    }
    static uint32_t Count(const QV::ParticleEmitter* e, int layer)
    {
        uint32_t n = 0;
        for (const qvLayerParticle* p = e->layers[layer].particles; p; p = p->next) ++n;
        return n;
    }
    std::vector<QV::Lump*> lumps;
};

// Test-only: an 'EMIT' body of an older version, field by field as that version stored it.
struct OldBody {
    qvSceneWriter w;
    void F(float v) { w.WriteFloat(v); }
    void U(uint32_t v) { w.WriteU32(v); }
};

// Writes the fields in stored order, each condition marking the version in which a field came in
// or changed its form. The order is the format: a field added in the wrong place shifts the ones
// after it, and the offset arithmetic of the bad-texture case below depends on it as well.
std::vector<uint8_t> OldRecord(uint16_t version)
{
    OldBody b;
    b.w.WriteU16(version);
    b.U(2);                            // ring
    if (version >= 0x106) b.U(2);      // streaks
    b.F(3), b.F(0.5f), b.F(4), b.F(6); // radius, core, range, strength
    b.U(0);                            // no texture
    b.F(9), b.F(0), b.F(-1), b.F(0);   // time left, acceleration
    if (version == 0x100) b.F(0.3f);   // one size for both
    else b.F(0.25f), b.F(0.75f);
    b.F(7); // max speed
    // From 0x104 a record holds direction, speed and variation apart. In 0x103 one vector carries
    // direction and speed together, so (0, 10, 0) must be read as direction (0, 1, 0) at speed 10.
    // Older records hold two vectors: the length of their middle is the speed, 3, and their
    // distance the variation, 2.
    if (version >= 0x104) b.F(0), b.F(1), b.F(0), b.F(5), b.F(0.2f);
    else if (version == 0x103) b.F(0), b.F(10), b.F(0), b.F(0.2f);
    else b.F(0), b.F(4), b.F(0), b.F(0), b.F(2), b.F(0); // a and b: mid (0, 3, 0), |a - b| = 2
    b.F(10), b.F(20);                                    // cone
    b.F(1), b.F(2);                                      // the dropped pair
    b.F(1), b.F(2), b.F(30);                             // shape A, B, rate
    if (version >= 0x108) b.F(14);
    b.F(0.5f); // drag
    b.U(0xFF102030u), b.U(0x00405060u);
    b.U(1), b.U(5);                 // layer modes
    b.F(0.6f), b.F(1.5f), b.U(0x8); // switch age, life, flags
    if (version >= 0x102) b.F(0.1f), b.F(0.3f), b.F(2), b.F(1.25f);
    if (version >= 0x107) b.F(-1), b.F(1);
    if (version >= 0x105) b.U(0); // no model
    if (version >= 0x109) b.F(0.75f);
    return b.w.bytes;
}

} // namespace

TEST_F(LayeredTest, RecordsOfEveryVersionDecode)
{
    // 0x109 round trip.
    QV::ParticleEmitter* e = Make();
    e->rate = 8;
    e->colourStart = 0x11223344;
    e->layers[0].switchAge = 0.4f;
    e->renderKind = 2;
    qvSceneWriter w;
    qv_ParticleEmitter_Write(*e, w);
    qvSceneStream s(w.bytes.data(), w.bytes.size());
    std::unique_ptr<QV::ParticleEmitter> r(qv_ParticleEmitter_Read("", s, true));
    ASSERT_TRUE(r);
    EXPECT_EQ(s.Left(), 0u);
    // Writing the copy again and comparing bytes checks the stored fields together, without a line
    // for each.
    qvSceneWriter again;
    qv_ParticleEmitter_Write(*r, again);
    EXPECT_EQ(again.bytes, w.bytes);
    EXPECT_EQ(r->layers[0].switchAge, 0.4f);

    for (uint16_t v = 0x100; v <= 0x109; ++v) {
        SCOPED_TRACE(v);
        const std::vector<uint8_t> bytes = OldRecord(v);
        qvSceneStream in(bytes.data(), bytes.size());
        std::unique_ptr<QV::ParticleEmitter> o(qv_ParticleEmitter_Read("", in, true));
        ASSERT_TRUE(o);
        // Nothing may be left over: a reader that skipped a field of this version, or expected one
        // it lacks, would end at the wrong place even if the values checked below came out right.
        EXPECT_EQ(in.Left(), 0u);
        EXPECT_EQ(o->spawnShape, 2u);
        EXPECT_EQ(o->renderKind, v >= 0x106 ? 2u : 0u);
        EXPECT_FLOAT_EQ(o->sizeStart, v == 0x100 ? 0.3f : 0.25f);
        EXPECT_FLOAT_EQ(o->sizeEnd, v == 0x100 ? 0.3f : 0.75f);
        EXPECT_FLOAT_EQ(o->direction.y, 1.0f);
        EXPECT_FLOAT_EQ(o->speed, v >= 0x104 ? 5.0f : v == 0x103 ? 10.0f
                                                                 : 3.0f);
        EXPECT_FLOAT_EQ(o->speedVariation, v >= 0x103 ? 0.2f : 2.0f);
        EXPECT_EQ(o->rate, 30.0f);
        // A field that the version does not store must keep the emitter's default, here 0; the
        // same holds for the streak scale and quad width (1), the random maximum (0) and the
        // material parameter (0.5).
        EXPECT_EQ(o->reserved14, v >= 0x108 ? 14.0f : 0.0f);
        EXPECT_EQ(o->colourEnd, 0x00405060u);
        EXPECT_EQ(o->life, 1.5f);
        EXPECT_EQ(o->flags & 0x8, 0x8u);
        EXPECT_EQ(o->streakScale, v >= 0x102 ? 2.0f : 1.0f);
        EXPECT_EQ(o->quadWidth, v >= 0x102 ? 1.25f : 1.0f);
        EXPECT_EQ(o->randomMax, v >= 0x107 ? 1.0f : 0.0f);
        EXPECT_EQ(o->materialParameter, v >= 0x109 ? 0.75f : 0.5f);
    }
    // 0x10A: a default emitter, the stream just after the version.
    std::vector<uint8_t> future = OldRecord(0x109);
    // The version is stored low byte first, so changing 0x09 to 0x0A turns 0x0109 into 0x010A. The
    // reader takes these two bytes and leaves the rest, and the rate stays 0 instead of the
    // record's 30.
    future[0] = 0x0A;
    qvSceneStream f(future.data(), future.size());
    std::unique_ptr<QV::ParticleEmitter> d(qv_ParticleEmitter_Read("", f, true));
    ASSERT_TRUE(d);
    EXPECT_EQ(f.Left(), future.size() - 2);
    EXPECT_EQ(d->rate, 0.0f);
    EXPECT_EQ(d->sizeEnd, 0.2f);
    // A texture name past the end fails.
    std::vector<uint8_t> bad = OldRecord(0x109);
    const uint32_t huge = 0x7FFFFFF0u;
    // The offset passes the version (2), ring (4), streaks (4) and the four floats of the shape
    // (16), which makes 26. There the record holds the texture name's length, 0 for no texture,
    // and the new length runs far past the end of the stream.
    std::memcpy(bad.data() + 2 + 4 + 4 + 16, &huge, 4);
    qvSceneStream b(bad.data(), bad.size());
    // Cleared first, so that the 30 expected below can come from this read alone.
    qv_SetLastError(0);
    EXPECT_EQ(qv_ParticleEmitter_Read("", b, true), nullptr);
    EXPECT_EQ(qv_GetLastError(), 30);
}

TEST_F(LayeredTest, LifeTimeBurstsAndLayers)
{
    struct Case {
        const char* what;
        float life, timeLeft, rate;
        uint32_t flags;
        uint32_t afterOne, afterTen;
    };
    // At 50 ms a frame, a rate of 20 gives 20 * 0.05 = 1 birth a frame. With a life of 0.2 s a
    // particle ages by 0.25 a frame and is still alive at exactly 1, so the ages 0, 0.25, 0.5,
    // 0.75 and 1 stand together: five particles.
    const Case cases[] = {
        {"life 0: never dies", 0, 0, 20, 0, 1, 10},
        {"time left below 0: never emits", 1, -1, 20, 0, 0, 0},
        {"burst of 3.5: three, then stopped", 10, 0, 3.5f, PEMIT_BURST, 3, 3},
        {"life of 0.2 s: the newborn and four older", 0.2f, 0, 20, 0, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QV::ParticleEmitter* e = Make();
        e->life = c.life;
        e->timeLeft = c.timeLeft;
        e->rate = c.rate;
        e->flags |= c.flags;
        // Starting from 0 makes the number of births depend on the rate and the time alone; a
        // fraction already in the accumulator could bring a birth forward by a frame.
        e->emitAccumulator = 0;
        Frame(e);
        EXPECT_EQ(Count(e, 0) + Count(e, 1), c.afterOne);
        // For a burst the rate is the number of particles itself, not a number per second: 3.5
        // gives three at once, the emitter stops, and the half particle stays in the accumulator.
        if (c.flags & PEMIT_BURST) {
            EXPECT_TRUE(e->flags & PEMIT_STOPPED);
            EXPECT_FLOAT_EQ(e->emitAccumulator, 0.5f);
        }
        for (int i = 0; i < 9; ++i) Frame(e);
        // This line and the next accept afterTen or one fewer, which leaves room for a birth or
        // death that float rounding moves by a frame.
        EXPECT_LE(Count(e, 0) + Count(e, 1), c.afterTen);
        EXPECT_GE(Count(e, 0) + Count(e, 1) + 1, c.afterTen);
    }
    // A timed emitter expires at the first update after its time drops below zero.
    QV::ParticleEmitter* timed = Make();
    timed->flags |= PEMIT_TIMED | PEMIT_KEEP;
    timed->flags &= ~PEMIT_KEEP;
    // Less than one frame: the first update takes the time from 0.01 to -0.04 but still counts as
    // running, and the second finds it below zero and stops the emitter.
    timed->timeLeft = 0.01f;
    timed->rate = 1;
    timed->life = 1;
    Frame(timed);
    EXPECT_FALSE(timed->flags & PEMIT_STOPPED);
    Frame(timed);
    EXPECT_TRUE(timed->flags & PEMIT_STOPPED);

    // switchAge 1.0: never layer 1; 0.5: a particle past half its life is in layer 1.
    for (float switchAge : {1.0f, 0.5f}) {
        SCOPED_TRACE(switchAge);
        QV::ParticleEmitter* e = Make();
        e->life = 1;
        e->rate = 20;
        e->emitAccumulator = 0;
        e->layers[0].switchAge = switchAge;
        // Fifteen frames are 0.75 s of a 1 s life, so nothing has died yet. The oldest particle,
        // born at age 0 in the first frame, has reached 0.7 and is past a switch age of 0.5 but
        // not past 1.
        for (int i = 0; i < 15; ++i) Frame(e);
        if (switchAge == 1.0f) EXPECT_EQ(Count(e, 1), 0u);
        else {
            EXPECT_GT(Count(e, 1), 0u);
            for (const qvLayerParticle* p = e->layers[1].particles; p; p = p->next) EXPECT_GT(p->age, 0.5f);
            // A particle exactly at the switch age still belongs to layer 0; it has to be older to
            // move.
            for (const qvLayerParticle* p = e->layers[0].particles; p; p = p->next) EXPECT_LE(p->age, 0.5f);
        }
    }
}

TEST_F(LayeredTest, ColoursBlendByAgeAndDragFollowsItsSeries)
{
    QV::ParticleEmitter* e = Make();
    qvLayerParticle p;
    p.colour = 0xFF000000u; // start: opaque black
    // A delta is end minus start for one channel, with red at index 0 and alpha at 3. It is
    // signed, because a channel can fall as well as rise.
    p.delta[0] = 255;       // end: red, alpha 0
    p.delta[3] = -255;
    struct Case {
        uint32_t flags;
        float age;
        uint32_t colour;
    };
    // Halfway through the linear blend, red is 0 + 127.5 and becomes 127 (0x7F). Alpha is 255 -
    // 127.5, and as the change rounds down to -128 it also becomes 127; rounding towards zero
    // would give 0x80.
    const Case cases[] = {
        {0, 0.5f, 0xFF000000u}, // the start colour until 0.75
        {0, 0.75f, 0xFF000000u},
        {0, 1.0f, 0x00FF0000u},             // the end colour at 1
        {PEMIT_FADE_IN, 0.0f, 0x00FF0000u}, // rises from the end colour in the first quarter
        {PEMIT_FADE_IN, 0.25f, 0xFF000000u},
        {PEMIT_LINEAR_BLEND, 0.5f, 0x7F7F0000u}, // the shift rounds -127.5 down
        {PEMIT_LINEAR_BLEND, 1.0f, 0x00FF0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags * 100 + int(c.age * 100));
        // Assigned rather than added, so that the blend flag of one case does not carry over into
        // the next.
        e->flags = PEMIT_CREATED | c.flags;
        p.age = c.age;
        EXPECT_EQ(e->BlendColour(p, false), c.colour);
    }
    // The drag series: (1 + g)^16 = 2, and a step of drag 1 over 0.05 s scales by its sum.
    EXPECT_NEAR(std::pow(1.0 + QV_EMITTER_DRAG_G, 16.0), 2.0, 1e-8);
    QV::ParticleEmitter* d = Make();
    d->flags |= PEMIT_DRAG;
    d->drag = 1;
    d->life = 100;
    d->rate = 20;
    d->speed = 1;
    d->direction = {1, 0, 0};
    d->emitAccumulator = 0;
    Frame(d); // born this frame, not yet stepped
    ASSERT_EQ(Count(d, 0), 1u);
    const float before = d->layers[0].particles->velocity.x;
    // With no new births the head of the list is still the particle whose velocity was just noted.
    d->rate = 0;
    Frame(d);
    // Drag 1 halves the velocity each second, so one frame scales it by 2^-0.05, which is (1 +
    // g)^-0.8. The sum below is the first four terms of that power's binomial series, about
    // 0.96593. The velocity is held to the series, and the series in turn to the true power, with
    // a wider tolerance.
    const double n = -16.0 * 0.05, g = QV_EMITTER_DRAG_G;
    const double series = 1 + n * g + n * (n - 1) / 2 * g * g + n * (n - 1) * (n - 2) / 6 * g * g * g;
    EXPECT_NEAR(d->layers[0].particles->velocity.x, before * series, 1e-6);
    EXPECT_NEAR(series, std::pow(2.0, -0.05), 1e-4);
}

TEST_F(LayeredTest, PointEmittersCapsAndFinishing)
{
    // Neither point emitter goes into the fixture's list: this one is destroyed by the walk at the
    // end and the moving one by hand, so TearDown would destroy them a second time.
    QV::Lump* still = qv_Lump_CreatePointEmitter(1, 0, 30, 5);
    auto* e = dynamic_cast<QV::ParticleEmitter*>(still->object);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->direction.x, 1.0f);
    EXPECT_EQ(e->speed, 0.0f);
    EXPECT_EQ(e->colourStart, 0x20808064u);
    EXPECT_TRUE(e->flags & PEMIT_CONE);
    // The second argument is a signed speed along z: -4 becomes a direction with z = -1 and a
    // speed of 4. At 0 there is no direction to take from it, and the emitter above points along
    // x.
    QV::Lump* moving = qv_Lump_CreatePointEmitter(1, -4, 30, 5);
    auto* m = dynamic_cast<QV::ParticleEmitter*>(moving->object);
    EXPECT_EQ(m->direction.z, -1.0f);
    EXPECT_EQ(m->speed, 4.0f);
    qv_Lump_Destroy(moving);

    // Our cap: no more live particles than the emitter allows.
    e->maxParticles = 7;
    // Asks for 1000 * 0.05 = 50 births a frame with a life too long for deaths, so the cap alone
    // holds the count at 7.
    e->rate = 1000;
    e->life = 10;
    for (int i = 0; i < 5; ++i) Frame(e);
    EXPECT_EQ(Count(e, 0) + Count(e, 1), 7u);

    // A stopped emitter without 0x1000 or 0x4000 destroys its lump after the walk; the walk
    // goes on to the other effects.
    QV::ParticleEmitter* other = Make();
    other->life = 10;
    other->rate = 20;
    other->emitAccumulator = 0;
    qv_ParticleEmitter_ReleaseParticles(e);
    e->flags |= PEMIT_STOPPED;
    // The clock is moved by hand because the walk updates the whole chain of effects, where Frame
    // would update one emitter.
    qv_Time_FrameUpdate();
    // The walk frees the point emitter, so e dangles afterwards. The loop at the end may compare
    // its address but must not read through it.
    qv_LocalisedEffect_UpdateAll(0);
    EXPECT_EQ(Count(other, 0), 1u) << "the walk reached the other emitter";
    // The point emitter's lump is gone (ASan checks nothing is left behind).
    for (QV::LocalisedEffect* x = qv_LocalisedEffect_Head(); x; x = x->chainNext) EXPECT_NE(x, e);
}

TEST_F(LayeredTest, The65thParticleOpensASecondBatch)
{
    qv_Shader_SetRequiredPixelLevel(1);
    QV::qvPresentParams params;
    params.width = params.height = 64;
    auto device = std::make_unique<QV::FakeGfxDevice>(params);
    ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
    std::vector<uint32_t> primitives;
    // The callback holds a reference to the local list, so it is taken off again before the test
    // ends.
    device->onDraw = [&](QV::FakeGfxDevice&, uint32_t, uint32_t, uint32_t n) { primitives.push_back(n); };
    QV::ParticleEmitter* e = Make();
    e->life = 100;
    e->rate = 64 * 20; // 64 a frame
    e->emitAccumulator = 0;
    Frame(e);
    ASSERT_EQ(Count(e, 0), 64u);
    EXPECT_EQ(e->DrawLayers(qv_M34_Identity(), nullptr), 1);
    e->rate = 20;
    Frame(e);
    ASSERT_EQ(Count(e, 0), 65u);
    primitives.clear();
    EXPECT_EQ(e->DrawLayers(qv_M34_Identity(), nullptr), 2);
    // A particle is a quad of two triangles and a batch takes 64 of them: 65 particles make one
    // draw of 128 triangles and one of 2.
    EXPECT_EQ(primitives, (std::vector<uint32_t>{128, 2}));
    const std::vector<float> v = e->LayerVertices(0, qv_M34_Identity());
    EXPECT_EQ(v.size(), 65u * 36);
    device->onDraw = nullptr;
    // The display was given a bare pointer to a device that this test owns, so it has to let go
    // before the device is destroyed at the end of the scope.
    qv_Display_Close();
}

TEST_F(LayeredTest, ContainmentBringsParticlesBackInsideTheShape)
{
    // A sphere of radius 2 about the emitter, whose frame stands at (5, 0, 0); one particle,
    // placed for each case and stepped one 50 ms frame.
    qvFormDesc d;
    d.kind = QV_FORM_SPHERE;
    d.radius = 2;
    qvForm* sphere = nullptr;
    ASSERT_EQ(qv_Form_Create(d, sphere), 0);
    qvShape shape;
    shape.AddForm(sphere);
    QV::ParticleEmitter* e = Make();
    e->owner->matrix.P = {5, 0, 0};
    e->life = 100;
    e->rate = 20;
    e->emitAccumulator = 0;
    e->flags |= PEMIT_CONTAIN;
    e->containment = &shape;
    Frame(e);
    ASSERT_EQ(Count(e, 0), 1u);
    // One birth is enough: the three cases move this same particle about, and a second one could
    // take its place at the head of the list.
    e->rate = 0;
    struct Case {
        const char* what;
        qvV3 position, velocity, wantPosition, wantVelocity;
    };
    // The sphere's surface crosses the x axis at 5 + 2 = 7. From 6.5 at speed 20 a frame covers 1
    // and would end at 7.5, so the particle hits at 7, is set back to 6.99 and slows to 10. The
    // second starts outside at 8 and moves along y past the sphere, so its step is undone but its
    // velocity kept. The third moves 1 * 0.05 to 5.05.
    const Case cases[] = {
        {"leaving: 0.01 inside at the hit, half the normal speed lost", {6.5f, 0, 0}, {20, 0, 0}, {6.99f, 0, 0}, {10, 0, 0}},
        {"outside and missing: back where it was", {8, 0, 0}, {0, 20, 0}, {8, 0, 0}, {0, 20, 0}},
        {"inside: left alone", {5, 0, 0}, {1, 0, 0}, {5.05f, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvLayerParticle* p = e->layers[0].particles;
        p->position = c.position;
        p->velocity = c.velocity;
        Frame(e);
        EXPECT_NEAR(p->position.x, c.wantPosition.x, 1e-4f);
        EXPECT_NEAR(p->position.y, c.wantPosition.y, 1e-4f);
        EXPECT_NEAR(p->velocity.x, c.wantVelocity.x, 1e-4f);
        EXPECT_NEAR(p->velocity.y, c.wantVelocity.y, 1e-4f);
    }
    // The shape lives on this test's stack while the emitter lasts until TearDown, so the pointer
    // must not stay behind.
    e->containment = nullptr;
    shape.Clear();
}

TEST_F(LayeredTest, ModelParticlesDrawTheModelOncePerParticle)
{
    qv_Shader_SetRequiredPixelLevel(1);
    QV::qvPresentParams params;
    params.width = params.height = 64;
    auto device = std::make_unique<QV::FakeGfxDevice>(params);
    ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
    const float box[6] = {-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f};
    QV::Lump* boxLump = qv_FormLump_Box("pebble", box);
    lumps.push_back(boxLump);
    QV::Model* pebble = boxLump->object->GetModel();
    ASSERT_TRUE(pebble && pebble->prep && pebble->prep->groupCount() > 0);
    QV::ParticleEmitter* e = Make();
    // The emitter gets a reference of its own. TearDown destroys the box's lump first, and the
    // model has to outlive it for the emitter's sake.
    pebble->AddRef();
    e->model = pebble;
    e->renderKind = 1;
    e->life = 100;
    e->rate = 60; // three a frame
    e->emitAccumulator = 0;
    e->owner->matrix.P = {1, 2, 3};
    e->owner->worldMatrix = e->owner->matrix;
    Frame(e);
    ASSERT_EQ(Count(e, 0), 3u);
    // Each particle turns at a rate of 5 to 15 about its axis, from its own phase.
    for (const qvLayerParticle* p = e->layers[0].particles; p; p = p->next) {
        // The axis is not a unit vector: its squared length carries the turning rate, which is why
        // the limits are compared with the square.
        EXPECT_GE(qv_V3_LengthSq(p->axis), 5 - 1e-3f);
        EXPECT_LE(qv_V3_LengthSq(p->axis), 15 + 1e-3f);
        EXPECT_GE(p->phase, 0.0f);
        EXPECT_LE(p->phase, 1.0f);
    }
    EXPECT_EQ(e->DrawLayers(qv_M34_Identity(), nullptr), 0) << "no quads for model particles";
    qvModelDrawView view;
    // Emptied here so that the draws counted below come from DrawModels alone.
    device->ClearLog();
    EXPECT_EQ(e->DrawModels(view), 3);
    int draws = 0;
    for (const QV::qvFakeCall& c : device->log()) draws += c.kind == QV::qvGfxCall::draw;
    EXPECT_EQ(draws, 3);
    // Drawing the particles must leave the owner's world matrix as it found it, or whatever is
    // drawn from the lump next would stand at the last particle's place.
    EXPECT_EQ(e->owner->worldMatrix.P.x, 1.0f) << "the lump's own matrix comes back";
    EXPECT_EQ(e->owner->worldMatrix.P.z, 3.0f);
    qv_Display_Close();
}

TEST_F(LayeredTest, TheReplayChannelRecordsBirthsAndDeathsAndPlaysThemBack)
{
    qvActionReplaySettings settings;
    settings.frames = 16;
    settings.slots = 8;
    settings.slotBytes = 4096;
    ASSERT_EQ(qv_ActionReplay_Setup(settings), 0);
    // The fixture's startup ran before this replay was set up, so it is called again, and the
    // channel is then looked up by name.
    qv_ParticleSystem_Startup();
    qvReplayChannel* channel = qv_ActionReplay_ChannelNamed("[anonymous]");
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->payloadSize, 72u);
    EXPECT_EQ(channel->apply, &qv_ParticleEmitter_ApplyReplayEvent);

    // One birth a frame; each particle dies in its third frame.
    QV::ParticleEmitter* e = Make();
    e->life = 0.1f;
    e->rate = 20;
    e->emitAccumulator = 0;
    for (int i = 0; i < 5; ++i) {
        Frame(e);
        // Closes the replay frame after the emitter has written its events. With room for 16
        // frames, the five recorded here all stay in the buffer.
        qv_ActionReplay_Update();
    }
    struct Event {
        uint64_t key;
        uint8_t payload[72];
    };
    std::vector<Event> births, deaths;
    for (int f = 0; f < qv_ActionReplay_FrameCount(); ++f) {
        qvReplayFrameView view;
        ASSERT_TRUE(qv_ActionReplay_GetFrame(f, view));
        // A frame's events come in runs: a channel number and a count, four bytes each, then that
        // many events. With an 8-byte key before the 72-byte payload an event takes 80 bytes, so a
        // run with a single birth is 88 bytes long.
        for (size_t at = 0; at + 8 <= view.bytes;) {
            uint32_t number, count;
            std::memcpy(&number, view.events + at, 4);
            std::memcpy(&count, view.events + at + 4, 4);
            at += 8;
            const size_t eventBytes = (channel->options & QV_REPLAY_NO_KEY) ? 72 : 80;
            for (uint32_t i = 0; i < count && number == uint32_t(channel->number); ++i) {
                Event ev;
                std::memcpy(&ev.key, view.events + at + i * eventBytes, 8);
                std::memcpy(ev.payload, view.events + at + i * eventBytes + 8, 72);
                // The word at payload offset 12 tells the two kinds apart: zero for a birth,
                // anything else for a death.
                uint32_t link;
                std::memcpy(&link, ev.payload + 12, 4);
                (link ? deaths : births).push_back(ev);
            }
            at += size_t(count) * (number == uint32_t(channel->number) ? eventBytes : 0);
            if (number != uint32_t(channel->number)) break; // another channel's events: sizes unknown here
        }
    }
    ASSERT_EQ(births.size(), 5u);
    ASSERT_GE(deaths.size(), 1u);
    EXPECT_EQ(births[0].key, uint64_t(reinterpret_cast<uintptr_t>(e)));
    float ageBefore;
    // A life of 0.1 s ages a particle by 0.5 a frame: 0, 0.5, then 1, where it still lives. The
    // next step would pass 1 and kills it, so the event holds 1.
    std::memcpy(&ageBefore, deaths[0].payload + 56, 4);
    EXPECT_NEAR(ageBefore, 1.0f, 1e-4f) << "the age before the fatal step";

    // Playback on an emitter whose lump is inactive: a birth forwards re-creates the particle and
    // wakes the lump; undone, it goes again; a death undone brings the particle back.
    QV::ParticleEmitter* played = Make();
    played->owner->flags &= ~LUMP_ACTIVE;
    played->rate = 0;
    // The sign of the second argument is the direction of play: 1 applies the event and -1 undoes
    // it.
    qv_ParticleEmitter_ApplyReplayEvent(births[0].payload, 1.0f, played);
    ASSERT_EQ(Count(played, 0), 1u);
    uint32_t serial;
    std::memcpy(&serial, births[0].payload + 36, 4);
    EXPECT_EQ(played->layers[0].particles->serial, uint16_t(serial));
    EXPECT_TRUE(played->owner->flags & LUMP_ACTIVE);
    EXPECT_TRUE(played->flags & PEMIT_STOPPED);
    qv_ParticleEmitter_ApplyReplayEvent(births[0].payload, -1.0f, played);
    EXPECT_EQ(Count(played, 0), 0u);
    qv_ParticleEmitter_ApplyReplayEvent(deaths[0].payload, -1.0f, played);
    // The particle returns at age 1, so it may belong to either layer, and both are counted.
    ASSERT_EQ(Count(played, 0) + Count(played, 1), 1u);
    EXPECT_TRUE(played->flags & PEMIT_REPLAY_MADE);
    qv_ActionReplay_Shutdown();
}

TEST(DragMotion, ClosedFormAgainstSmallSteps)
{
    // Each case: drag, acceleration, seconds. The closed form against 100,000 small steps of the
    // exact per-step decay, and back again to the start.
    struct Case {
        float drag;
        qvV3 a;
        double t;
    } cases[] = {{0, {0, -9.8f, 0}, 1.5}, {1, {0, 0, 0}, 2}, {2, {1, -9.8f, 0.5f}, 1}, {0.25f, {0, -9.8f, 0}, -0.75}};
    // The case without drag needs plain ballistic motion, since a formula that divides by the drag
    // would break down there: y is 2 + 5 * 1.5 - 4.9 * 2.25 = -1.525. With drag 1 and no
    // acceleration, two seconds take z velocity from -6 to -1.5. In the last case time is
    // negative, so the step is too and the decay factor is above 1.
    for (const Case& c : cases) {
        const qvV3 p0{1, 2, 3}, v0{4, 5, -6};
        qvV3 p, v;
        qv_Particle_DragMotion(p0, v0, c.a, c.drag, c.t, p, v);
        const int n = 100000;
        const double h = c.t / n, decay = std::exp2(-double(c.drag) * h);
        double P[3] = {p0.x, p0.y, p0.z}, V[3] = {v0.x, v0.y, v0.z};
        const double A[3] = {c.a.x, c.a.y, c.a.z};
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                const double vNext = (V[k] + A[k] * h) * decay;
                // Moves by the mean of the velocities before and after the step, which keeps the
                // error of the sum far below the tolerance.
                P[k] += 0.5 * (V[k] + vNext) * h;
                V[k] = vNext;
            }
        EXPECT_NEAR(p.x, P[0], 1e-3) << c.drag;
        EXPECT_NEAR(p.y, P[1], 1e-3) << c.drag;
        EXPECT_NEAR(v.z, V[2], 1e-3) << c.drag;
        qvV3 back, backV;
        qv_Particle_DragMotion(p, v, c.a, c.drag, -c.t, back, backV);
        EXPECT_NEAR(back.y, p0.y, 1e-4) << c.drag;
        EXPECT_NEAR(backV.x, v0.x, 1e-4) << c.drag;
    }
}

TEST_F(LayeredTest, BackwardPlaybackRecomputesDraggedParticlesFromTheirBirth)
{
    qv_Time_SetFixedStep(1.0f / 60.0f); // whole milliseconds: 16 ms frames
    qv_Time_FrameUpdate();
    // The real frame length is read back from the clock, because 1/60 s is cut to 16 ms and the
    // sums below must use what the emitter gets.
    const float dt = qv_Time_FrameSeconds();
    ASSERT_NEAR(dt, 0.016f, 1e-6f);
    qvActionReplaySettings settings;
    settings.frames = 8;
    settings.slots = 8;
    settings.slotBytes = 4096;
    ASSERT_EQ(qv_ActionReplay_Setup(settings), 0);
    qv_ParticleSystem_Startup();
    const auto setUp = [](QV::ParticleEmitter* e) {
        e->life = 2;
        e->direction = {0, 1, 0};
        e->speed = 6;
        e->flags |= PEMIT_ACCELERATION | PEMIT_DRAG;
        e->acceleration = {0, -9.8f, 0};
        e->drag = 1.5f;
    };
    // The recording: one particle born in the first frame, then 90 frames of its flight.
    QV::ParticleEmitter* recorded = Make();
    setUp(recorded);
    // Asks for one and a half births in a single frame: one particle comes out and half a one
    // stays in the accumulator. A plain 1 / dt could fall just short of a whole particle through
    // rounding.
    recorded->rate = 1.5f / dt;
    recorded->emitAccumulator = 0;
    qvReplayChannel* channel = qv_ActionReplay_ChannelNamed("[anonymous]");
    ASSERT_NE(channel, nullptr);
    Frame(recorded);
    recorded->rate = 0;
    ASSERT_EQ(Count(recorded, 0), 1u);
    uint8_t birth[72] = {};
    {
        qv_ActionReplay_Update();
        qvReplayFrameView view;
        ASSERT_TRUE(qv_ActionReplay_GetFrame(qv_ActionReplay_FrameCount() - 1, view));
        ASSERT_GE(view.bytes, 8u + 8u + 72u);
        uint32_t number;
        std::memcpy(&number, view.events, 4);
        ASSERT_EQ(number, uint32_t(channel->number));
        std::memcpy(birth, view.events + 16, 72); // channel, count, key, then the payload
    }
    // The birth event has been copied out, so the replay can close before the flight, which is
    // kept in path instead. Entry f is the position after f + 1 steps, and 90 steps of 16 ms are
    // 1.44 s, within the life of 2 s.
    qv_ActionReplay_Shutdown();
    std::vector<qvV3> path;
    for (int f = 0; f < 90; ++f) {
        Frame(recorded);
        path.push_back(recorded->layers[0].particles->position);
    }

    // Playback on another emitter: the birth forwards, the same 90 frames forwards, then back.
    QV::ParticleEmitter* played = Make();
    setUp(played);
    played->rate = 0;
    qvActionReplayState& replay = qv_ActionReplay_State();
    // The replay state is global. It is set by hand to look like playback at normal speed, and the
    // copy puts it back at the end.
    const qvActionReplayState saved = replay;
    replay.mode = QV_REPLAY_PLAYING;
    replay.playback = true;
    replay.speed = 1;
    replay.clock[QV_REPLAY_CLOCK_FRAME_SECONDS] = double(dt);
    qv_ParticleEmitter_ApplyReplayEvent(birth, 1.0f, played);
    ASSERT_EQ(Count(played, 0), 1u);
    // Update is called without moving the clock, as the frame length was put into the replay state
    // above.
    for (int f = 0; f < 90; ++f) played->Update(0);
    const qvLayerParticle* p = played->layers[0].particles;
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->position.y, path.back().y, 1e-4f) << "forwards the playback steps as the game did";

    // Backwards: each frame's position and velocity are the closed form's from the birth event,
    // within one frame's travel of the path the forward steps took (they move with the velocity
    // after the step, half a step ahead of the exact motion).
    replay.speed = -1;
    float worst = 0;
    // Playback stands at 90 frames after birth. The first step back lands on 89, which is
    // path[88], and the last on 1, which is path[0]; stopping there keeps the particle alive
    // throughout.
    for (int f = 88; f >= 0; --f) {
        played->Update(0);
        ASSERT_EQ(Count(played, 0), 1u) << f;
        p = played->layers[0].particles;
        const float error = std::fabs(p->position.y - path[size_t(f)].y);
        worst = std::max(worst, error);
        qvV3 expected, velocity, p0, v0;
        std::memcpy(&p0, birth, 12);
        // The start velocity lies at offset 16, not 12: the word that marks a birth or a death
        // sits between it and the position.
        std::memcpy(&v0, birth + 16, 12);
        qv_Particle_DragMotion(p0, v0, played->acceleration, played->drag, double(f + 1) * dt, expected, velocity);
        EXPECT_NEAR(p->position.y, expected.y, 1e-4f) << f;
        EXPECT_NEAR(p->velocity.y, velocity.y, 1e-4f) << f;
    }
    // One frame's travel at the starting speed is 6 * 0.016 = 0.096.
    EXPECT_LT(worst, played->speed * dt);
    replay = saved;
}
