/*
 * Tests the marks that sliding wheels leave: four tracks, each a ring of segments with a left and
 * a right edge. AppendSegment adds to one track directly, while AddSegment takes the state of four
 * wheels and decides whether to start, extend, move or end a strip. The tests go from the ring
 * itself, through the sliding rules and the replay of recorded segments forwards and backwards, to
 * drawing and capture on a fake device. The replay and the display are global, so a test that sets
 * one up also shuts it down.
 */
#include "engine/scene/SkidMarks.h"

#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/ShaderCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/ModelDraw.h"
#include "engine/system/ActionReplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Lays one segment directly, past the wheel logic, as a bar two units long across z at the given
// x. A false continues starts a new strip, so the loops pass a condition that is false only on
// their first step.
void Lay(QV::SkidMarks* m, int wheel, float x, uint32_t colour, bool continues)
{
    const float left[3] = {x, 0, 1}, right[3] = {x, 0, -1};
    qv_SkidMarks_AppendSegment(m, wheel, left, right, colour, continues);
}

std::vector<qvSkidSegment> Segments(const qvSkidTrack& t)
{
    std::vector<qvSkidSegment> out;
    // The walk wraps, and end is one past the newest segment. Equal indices mean an empty track,
    // which is why a track holds at most QV_SKID_RING - 1. After 1001 appends start is 2 and end
    // is 1, which gives slots 2 to 999 and then 0: 999 segments.
    for (int i = t.start; i != t.end; i = (i + 1) % QV_SKID_RING) out.push_back(t.ring[size_t(i)]);
    return out;
}

// A wheel on flat ground at x, the body moving along x (a side vector of length 10).
qvSkidWheel Wheel(float x, float slide)
{
    qvSkidWheel w;
    w.contact = 1;
    w.position = qvV3{x, 0.3f, 0};
    w.slide = slide;
    w.velocity = qvV3{10, 0, 0};
    w.width = 0.4f;
    w.colour = 0xFF202020u;
    return w;
}

// Compares by age rather than by slot, so two rings with the same marks match even if they start
// at different indices. Edge coordinates may differ by 1e-4; colour and state must match exactly.
bool SameSegments(const qvSkidTrack& a, const qvSkidTrack& b)
{
    const auto x = Segments(a), y = Segments(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            if (std::fabs(x[i].left[k] - y[i].left[k]) > 1e-4f || std::fabs(x[i].right[k] - y[i].right[k]) > 1e-4f) return false;
        if (x[i].colour != y[i].colour || x[i].state != y[i].state) return false;
    }
    return true;
}

} // namespace

TEST(SkidMarks, RingsFadeInAndDropTheOldest)
{
    QV::SkidMarks* m = qv_SkidMarks_Create(0.5f, 0.5f, nullptr);
    ASSERT_EQ(m->tracks.size(), 4u);
    EXPECT_FLOAT_EQ(m->spacing, 0.25f);
    EXPECT_EQ(m->tracks[0].lastDistance, QV_SKID_FAR);

    for (int n = 1; n <= 12; ++n) Lay(m, 1, float(n), 0xFFFFFFFFu, n > 1);
    const auto strip = Segments(m->tracks[1]);
    ASSERT_EQ(strip.size(), 12u);
    // Alpha climbs in ninths of the colour's own alpha, cut to a whole number: the third segment
    // gets 255 * 2 / 9 = 56, and from the tenth on it is full.
    const uint32_t alphas[] = {0, 28, 56, 85, 113, 141, 170, 198, 226, 255, 255, 255};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(strip[i].colour >> 24, alphas[i]) << "segment " << i + 1;
        EXPECT_EQ(strip[i].colour & 0xFFFFFFu, 0xFFFFFFu);
        EXPECT_EQ(strip[i].state, i == 0 ? 1u : 2u);
    }
    // Half alpha scales the ramp; with no fade-in only the first is clear.
    Lay(m, 2, 0, 0x80FFFFFFu, false);
    Lay(m, 2, 1, 0x80FFFFFFu, true);
    // One ninth of 128, cut to 14.
    EXPECT_EQ(Segments(m->tracks[2])[1].colour >> 24, 14u);
    m->flags |= QV_SKIDMARKS_NO_FADE;
    Lay(m, 3, 0, 0xFFFFFFFFu, false);
    Lay(m, 3, 1, 0xFFFFFFFFu, true);
    EXPECT_EQ(Segments(m->tracks[3])[0].colour >> 24, 0u);
    EXPECT_EQ(Segments(m->tracks[3])[1].colour >> 24, 255u);
    m->flags = 0;

    // The 1001st segment goes where the first was; the oldest left starts what is left of its strip.
    for (int n = 1; n <= 1001; ++n) Lay(m, 0, float(n), 0xFFFFFFFFu, n > 1);
    const qvSkidTrack& t = m->tracks[0];
    EXPECT_EQ(t.ring[0].left[0], 1001.0f);
    EXPECT_EQ(t.last, 0);
    // One slot stays free to keep end apart from start, so the second segment is lost along with
    // the first and the oldest left is the one laid at x = 3. It was laid as a continuation at
    // full alpha, and has to become a clear strip start in its turn.
    EXPECT_EQ(qv_SkidTrack_Count(t), QV_SKID_RING - 1);
    EXPECT_EQ(t.ring[size_t(t.start)].left[0], 3.0f);
    EXPECT_EQ(t.ring[size_t(t.start)].colour >> 24, 0u);
    EXPECT_EQ(t.ring[size_t(t.start)].state, 1u);
    // Drawn as two triangles between each joined pair.
    EXPECT_EQ(m->StripVertices().size(), size_t(6 * 6) * (998 + 11 + 1 + 1));

    qvSceneWriter w;
    m->WriteTagged(0, w);
    // Only the tag is written, although all four tracks hold marks by now.
    EXPECT_EQ(w.bytes, (std::vector<uint8_t>{'S', 'K', 'I', 'D'}));
    m->Release();
}

TEST(SkidMarks, WheelsLayWhileSlidingWithHysteresisAndEndOffTheGround)
{
    QV::SkidMarks* m = qv_SkidMarks_Create(0.5f, 0.5f, nullptr);
    qvSkidWheel wheels[4] = {};
    const qvSkidTrack& t = m->tracks[0];
    float x = 0;
    // Refills wheel 0 before each call, so a contact cleared by hand is back at the next step.
    // Wheels 1 to 3 stay zeroed and off the ground.
    const auto step = [&](float slide, float advance = 1) {
        x += advance;
        wheels[0] = Wheel(x, slide);
        m->AddSegment(wheels, 4);
    };
    step(0.5f);
    EXPECT_EQ(qv_SkidTrack_Count(t), 0) << "0.5 does not exceed the threshold";
    step(0.6f);
    ASSERT_EQ(qv_SkidTrack_Count(t), 1);
    EXPECT_TRUE(m->flags & QV_SKIDMARKS_LAYING);
    // The first segment sits 0.01 above the ground, across the motion, as wide as the wheel.
    const qvSkidSegment& first = t.ring[0];
    EXPECT_NEAR(first.left[1], 0.01f, 1e-6f);
    EXPECT_NEAR(first.left[2] - first.right[2], 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(first.left[0], 2);
    EXPECT_NEAR(t.strength, 0.05f, 1e-6f);
    step(0.3f); // above half the threshold while laying
    EXPECT_EQ(qv_SkidTrack_Count(t), 2);
    for (int i = 0; i < 7; ++i) step(0.1f); // a strip of fewer than ten goes on
    EXPECT_EQ(qv_SkidTrack_Count(t), 9);
    step(0.1f);
    EXPECT_EQ(qv_SkidTrack_Count(t), 10);
    // The bar for going on is half the starting one, 0.5 / 2 = 0.25, and has to be exceeded. It
    // was not applied below ten segments, which is how the steps at 0.1 went on.
    step(0.25f); // ten segments: 0.25 ends it
    EXPECT_EQ(qv_SkidTrack_Count(t), 10);
    EXPECT_FALSE(t.flags & QV_SKID_STRIP_ACTIVE);
    EXPECT_FALSE(m->flags & QV_SKIDMARKS_LAYING);
    EXPECT_EQ(t.ring[9].colour >> 24, 0u) << "an ended strip's last segment is clear";
    // 0.4 would have kept a strip going, but with none active the full threshold of 0.5 applies
    // again.
    step(0.4f);
    EXPECT_EQ(qv_SkidTrack_Count(t), 10);

    // A new strip; a step shorter than the spacing moves the continuing segment instead.
    step(0.9f);
    step(0.9f);
    EXPECT_EQ(qv_SkidTrack_Count(t), 12);
    // 0.1 is less than the spacing of 0.25, so the segment in slot 11 is carried along to x = 15.1
    // and the count stays at 12.
    step(0.9f, 0.1f);
    EXPECT_EQ(qv_SkidTrack_Count(t), 12);
    EXPECT_NEAR(t.ring[11].left[0], x, 1e-5f);
    // Leaving the ground, or touching a moving body, ends the strip at once.
    wheels[0].contact = 0;
    m->AddSegment(wheels, 4);
    EXPECT_FALSE(t.flags & QV_SKID_STRIP_ACTIVE);
    // Starts a strip again; otherwise the flag would already be clear and the next check would
    // prove nothing.
    step(0.9f);
    wheels[0].surfaceIsBody = true;
    m->AddSegment(wheels, 4);
    EXPECT_FALSE(t.flags & QV_SKID_STRIP_ACTIVE);
    // A standing vehicle lays nothing.
    const int before = qv_SkidTrack_Count(t);
    // Contact, slide and a five-unit move would all allow a mark, so only the zero velocity holds
    // it back.
    wheels[0] = Wheel(x + 5, 0.9f);
    wheels[0].velocity = qvV3{0, 0, 0};
    m->AddSegment(wheels, 4);
    EXPECT_EQ(qv_SkidTrack_Count(t), before);
    m->Release();
}

TEST(SkidMarks, TheSkidAndDentChannelsReplayWhatWasLaid)
{
    qvActionReplaySettings settings;
    settings.frames = 4;
    settings.slots = 4;
    settings.slotBytes = 1 << 16;
    ASSERT_EQ(qv_ActionReplay_Setup(settings), 0);
    QV::SkidMarks* laid = qv_SkidMarks_Create(0.5f, 0.5f, nullptr);
    QV::SkidMarks* replayed = qv_SkidMarks_Create(0.5f, 0.5f, nullptr);
    ASSERT_NE(qv_SkidMarks_Channel(), nullptr);
    qvSkidWheel wheels[4] = {};
    float x = 0;
    for (int i = 0; i < 30; ++i) {
        x += (i % 3 == 0) ? 0.1f : 1.0f; // appends and moves
        // The slide drops to zero from step 20, so the recording also holds the end of a strip.
        wheels[1] = Wheel(x, i < 20 ? 0.9f : 0.0f);
        laid->AddSegment(wheels, 4);
    }
    for (int n = 0; n < 1003; ++n) Lay(laid, 2, float(n), 0xFFFFFFFFu, n > 0); // drops the oldest
    // The laid segments are read back from the frame this call produces, so it has to follow all
    // the laying.
    qv_ActionReplay_Update();
    ASSERT_GE(qv_ActionReplay_FrameCount(), 1);
    qvReplayFrameView frame;
    ASSERT_TRUE(qv_ActionReplay_GetFrame(qv_ActionReplay_FrameCount() - 1, frame));
    std::vector<const uint8_t*> records;
    const int number = qv_SkidMarks_Channel()->number;
    // A frame is a run of blocks: a channel number and an event count of 4 bytes each, then the
    // events, each an 8-byte key and its record. The stride takes every event to be a skid record,
    // so nothing may record on another channel before this walk.
    for (size_t at = 0; at + 8 <= frame.bytes;) {
        uint32_t channel, count;
        std::memcpy(&channel, frame.events + at, 4);
        std::memcpy(&count, frame.events + at + 4, 4);
        at += 8;
        for (uint32_t e = 0; e < count; ++e, at += 8 + QV_SKID_RECORD_BYTES)
            if (int(channel) == number) records.push_back(frame.events + at + 8);
    }
    // Wheel 2 alone accounts for 1003 records, so a higher number shows that wheel 1 was recorded
    // too.
    ASSERT_GT(records.size(), 1003u);
    // Applied in the order laid, because an append or a move builds on the track as the earlier
    // records left it.
    for (const uint8_t* r : records) qv_SkidMarks_ApplyRecord(r, 1, replayed);
    for (int w = 0; w < 4; ++w) EXPECT_TRUE(SameSegments(laid->tracks[size_t(w)], replayed->tracks[size_t(w)])) << "wheel " << w;
    // Played backwards, the wheel without a full ring goes back to nothing.
    for (auto it = records.rbegin(); it != records.rend(); ++it) qv_SkidMarks_ApplyRecord(*it, -1, replayed);
    EXPECT_EQ(qv_SkidTrack_Count(replayed->tracks[1]), 0);
    laid->Release();
    replayed->Release();

    // A dent recorded and applied with a factor moves each render vertex by its weight.
    QV::Model* model = qv_Model_Create(0, 0);
    model->prep = new qvModelData;
    model->prep->positions[0] = {qvV3{0, 0, 0}, qvV3{1, 0, 0}, qvV3{2, 0, 0}};
    // A vertex moves by direction * 0.5 * factor * weight. With the factor 2 used below, the first
    // goes -1 * 0.5 * 2 * 1 = -1 and the second, at weight 0.5, half as far. The fourth weight has
    // no vertex to move.
    ASSERT_EQ(qv_Dents_Record(model, qvV3{0, -1, 0}, 0.5f, {1.0f, 0.5f, 0.0f, 9.0f}), 0);
    qv_ActionReplay_Update();
    ASSERT_TRUE(qv_ActionReplay_GetFrame(qv_ActionReplay_FrameCount() - 1, frame));
    uint32_t channel;
    std::memcpy(&channel, frame.events, 4);
    EXPECT_EQ(int(channel), qv_Dents_Channel()->number);
    const uint8_t* dent = frame.events + 8 + 8 + 4; // key, then the event's size word
    qv_Dents_Apply(dent, 2, model);
    EXPECT_FLOAT_EQ(model->prep->positions[0][0].y, -1.0f);
    EXPECT_FLOAT_EQ(model->prep->positions[0][1].y, -0.5f);
    EXPECT_FLOAT_EQ(model->prep->positions[0][2].y, 0.0f);
    EXPECT_FALSE(model->prep->state & QV_PREP_POSITIONS_UPDATING);
    qv_Model_FreeAll();
    qv_ActionReplay_Shutdown();
    // The channel goes away with the replay, so its number has to be read before the shutdown.
    EXPECT_EQ(qv_SkidMarks_Channel(), nullptr);
}

TEST(SkidMarks, StripsAreDrawnAsTwoTrianglesBetweenJoinedSegmentsAndCapturedAsBlended)
{
    qv_Shader_SetRequiredPixelLevel(1);
    QV::qvPresentParams params;
    params.width = params.height = 64;
    auto device = std::make_unique<QV::FakeGfxDevice>(params);
    ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
    struct Drawn {
        uint32_t primitives = 0;
        float first[3] = {};
        uint32_t colour = 0;
    };
    std::vector<Drawn> draws;
    // Copies the first vertex out while the draw is under way. A vertex is 24 bytes, with three
    // floats of position and then the colour at byte 12.
    device->onDraw = [&](QV::FakeGfxDevice& d, uint32_t, uint32_t, uint32_t primitives) {
        uint32_t stride = 0;
        size_t size = 0;
        const uint8_t* bytes = d.StreamBytes(0, &size, &stride);
        Drawn drawn;
        drawn.primitives = primitives;
        if (bytes && stride == 24 && size >= 24) {
            std::memcpy(drawn.first, bytes, 12);
            std::memcpy(&drawn.colour, bytes + 12, 4);
        }
        draws.push_back(drawn);
    };
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    qv_SetCurrentViewProjection(identity);
    QV::SkidMarks* m = qv_SkidMarks_Create(0.5f, 0.5f, nullptr);
    QV::Lump* lump = qv_Lump_CreateWithObject("skids", m);
    // Draw receives the address of this item as an integer, so the item must outlive both calls.
    qvCaptureItem item{lump, nullptr, nullptr, m, 1};
    m->Draw(0, reinterpret_cast<uintptr_t>(&item), 0);
    EXPECT_TRUE(draws.empty()) << "no segments, no draw";
    Lay(m, 0, 1, 0xFFFFFFFFu, false);
    Lay(m, 0, 2, 0xFFFFFFFFu, true);
    Lay(m, 0, 3, 0xFFFFFFFFu, true);
    Lay(m, 1, 7, 0xFFFFFFFFu, false); // a lone strip start joins nothing
    m->Draw(0, reinterpret_cast<uintptr_t>(&item), 0);
    ASSERT_EQ(draws.size(), 1u);
    // Three joined segments make two pairs, so 2 * 2 = 4 triangles, and the lone start on track 1
    // adds none.
    EXPECT_EQ(draws[0].primitives, 4u);
    EXPECT_EQ(draws[0].first[0], 1);
    EXPECT_EQ(draws[0].first[2], 1);
    EXPECT_EQ(draws[0].colour >> 24, 0u); // the strip fades in from its first segment

    qvCaptureLists lists;
    EXPECT_EQ(m->Capture(lump, 0, &lists), 0u);
    EXPECT_TRUE(lists.lists[2].empty());
    m->Capture(lump, 1, &lists);
    ASSERT_EQ(lists.lists[2].size(), 1u);
    EXPECT_EQ(lists.lists[2][0].object, m);
    // Destroying the lump leaves m alive, since the test still holds a reference of its own to
    // release.
    qv_Lump_Destroy(lump);
    m->Release();
    qv_SetCurrentViewProjection(nullptr);
    // The callback refers to the local draws, so it is unhooked before the display closes. The
    // device itself must live until after the close, because the display was given only a raw
    // pointer.
    device->onDraw = nullptr;
    qv_Display_Close();
}
