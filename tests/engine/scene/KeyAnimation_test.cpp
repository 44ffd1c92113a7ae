/*
 * Key lists built by hand are checked at three levels: interpolation of single lists, whole
 * animations posing lumps, and the per-frame update that runs players and the camera sequence.
 * Small builders pack keys into flat float arrays, and TwoTracks combines them into an animation
 * that is written to bytes, read back, adopted, bound to lumps by track name and evaluated into
 * their matrices. Players sit on one list shared by the whole process, and so does the camera
 * sequence, so the fixture clears both after each test. Within a test, players are removed before
 * the lumps they point to are destroyed.
 */
#include "engine/scene/KeyAnimation.h"

#include "engine/maths/Ease.h"
#include "engine/render/PostProcess.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/SceneStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Takes the format from the type, so a caller cannot pair them wrongly. The data is flat and must
// hold as many floats per key as that format needs: a float key takes 3 (value, in-tangent,
// out-tangent), a position key 9 in the same order. Nothing here checks the count.
qvAnimKeyList Keys(uint16_t type, std::vector<float> times, std::vector<float> data)
{
    qvAnimKeyList l;
    l.type = type;
    l.format = qv_AnimKeys_FormatOfType(type);
    l.times = std::move(times);
    l.data = std::move(data);
    return l;
}

// Copies the bits instead of converting the number, since integer payloads travel in the float
// array. Word(11) has the bits 0x0000000B, whereas 11.0f would read back as a quite different
// integer.
float Word(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Quaternion spline key data: the kept float, q, outgoing, incoming, arrival, departure.
std::vector<float> QuatKey(const qvQuat& q, float arrive, float depart)
{
    // One key is 15 floats. The outgoing and incoming controls equal q itself, so these keys do
    // not bend the path and the tests can expect plain arcs between the two rotations.
    return {0, q.x, q.y, q.z, q.w, q.x, q.y, q.z, q.w, q.x, q.y, q.z, q.w, arrive, depart};
}

std::vector<float> Join(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file of two tracks: "root" slides along x from 0 to 10 over 2 s and turns 90 degrees about
// y; "a_child_named_16" (16 characters, no terminator in the file) holds an attachment to root
// with a matrix placed at (0, 5, 0). A camera channel (type 5) sits in the first track and is
// dropped on reading.
qvAnimation TwoTracks()
{
    qvAnimation a;
    a.length = 2;
    a.tracks.resize(2);
    // Nine floats per key, so the second key starts at index 9 with x = 10. All tangents are zero,
    // which makes the slide a smooth step: x is exactly 5 at 1 s.
    a.tracks[0].position = std::make_unique<qvAnimKeyList>(Keys(QV_ANIM_POSITION, {0, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A quaternion stores half the angle: for 90 degrees both sin 45 and cos 45 are the square
    // root of 0.5.
    const float s = std::sqrt(0.5f);
    a.tracks[0].rotation = std::make_unique<qvAnimKeyList>(Keys(QV_ANIM_ROTATION, {0, 2}, Join(QuatKey({0, 0, 0, 1}, 0, 0), QuatKey({0, s, 0, s}, 0, 0))));
    // The first word is the index of the track whose lump becomes the parent, here 0 for "root".
    // The twelve floats after it are the matrix rows X, Y, Z and then the position.
    std::vector<float> attach = {Word(0), 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0};
    a.tracks[1].attachment = std::make_unique<qvAnimKeyList>(Keys(QV_ANIM_ATTACHMENT, {0}, attach));
    // Names match tracks by index, so the order here has to follow that of a.tracks.
    a.names = {"root", "a_child_named_16"};
    return a;
}

std::vector<uint8_t> FileWithExtraChannel()
{
    std::vector<uint8_t> bytes = qv_Animation_Write(TwoTracks());
    // Put a linear-float list (type 5, format 5, one key) in front of the first track's lists.
    qvSceneWriter extra;
    qv_AnimKeys_Write(Keys(QV_ANIM_LINEAR, {0.5f}, {0.25f}), extra);
    // The first track's lists begin at byte 12, right after the header. No count is patched,
    // because the header counts tracks and not the lists inside them.
    bytes.insert(bytes.begin() + 12, extra.bytes.begin(), extra.bytes.end());
    return bytes;
}

// Cleans up even when an ASSERT leaves a test early; otherwise its players would still be listed
// in the next test.
struct AnimationTest : ::testing::Test {
    void TearDown() override
    {
        // The sequence goes first because it was started with one of the players removed below.
        qv_CameraSequence_Stop();
        while (qvAnimPlayer* p = qv_AnimPlayers_Head()) qv_AnimPlayer_Remove(p);
    }
};

} // namespace

TEST_F(AnimationTest, TimesWrapOrClampAndAZeroLengthStaysAtZero)
{
    qvAnimation* anim = qv_Animation_Adopt(std::make_unique<qvAnimation>());
    anim->length = 2;
    qvAnimPlayer* p = qv_Animation_Bind(anim, nullptr);
    struct Case {
        uint32_t flags;
        float length, at, shows;
        bool before;
    };
    // The last column is the return value: whether the time is still before the end. Looping wraps
    // both ways: 5.5 - 2 * 2 = 1.5 and -0.5 + 2 = 1.5, and 4.0 lands on 0, not on 2. Playing once
    // clamps, so 3 shows 2 and returns false. A zero or negative length shows 0 and counts as
    // ended, while NaN shows 0 and does not.
    const Case cases[] = {
        {0, 2, 5.5f, 1.5f, true},
        {0, 2, -0.5f, 1.5f, true},
        {0, 2, 4.0f, 0.0f, true},
        {QV_ANIM_PLAY_ONCE, 2, 3, 2, false},
        {QV_ANIM_PLAY_ONCE, 2, -1, 0, true},
        {0, 0, 5, 0, false},
        {QV_ANIM_PLAY_ONCE, 0, 5, 0, false},
        {0, -3, 5, 0, false},
        {0, 2, NAN, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " length " << c.length << " at " << c.at);
        anim->length = c.length;
        p->flags = c.flags;
        EXPECT_EQ(qv_Animation_Evaluate(p, c.at), c.before);
        EXPECT_FLOAT_EQ(p->time, c.shows);
    }
    qv_AnimPlayer_RemoveAllFor(anim);
    EXPECT_EQ(qv_AnimPlayers_Head(), nullptr);
}

TEST_F(AnimationTest, KeyListsInterpolateHoldStepKeysAndEaseLikeHalves)
{
    // Float Hermite keys with zero tangents: a smooth step from 0 to 10.
    qvAnimKeyList h = Keys(QV_ANIM_FLOAT, {1, 3}, {0, 0, 0, 10, 0, 0});
    qvAnimValue v;
    // Times outside the keys give the nearest key's value. At 1.5 the fraction is (1.5 - 1) / 2 =
    // 0.25, so the value is 10 * (3 * 0.0625 - 2 * 0.015625) = 1.5625.
    const float cases[][2] = {{0, 0}, {1, 0}, {2, 5}, {1.5f, 10 * (3 * 0.0625f - 2 * 0.015625f)}, {3, 10}, {9, 10}};
    for (const auto& c : cases) {
        ASSERT_TRUE(qv_Animation_EvaluateKeys(h, c[0], v));
        EXPECT_NEAR(v.f, c[1], 1e-5f) << "at " << c[0];
    }
    // The largest float as out-tangent holds the value until the next key.
    h.data[2] = QV_KEY_STEP_TANGENT;
    for (float t : {1.0f, 2.0f, 2.99f}) {
        ASSERT_TRUE(qv_Animation_EvaluateKeys(h, t, v));
        EXPECT_EQ(v.f, 0) << "at " << t;
    }
    // The hold ends exactly at the next key's time, where that key's own value applies.
    ASSERT_TRUE(qv_Animation_EvaluateKeys(h, 3, v));
    EXPECT_EQ(v.f, 10);
    // A vector step key the same way, by its out-tangent's first component.
    qvAnimKeyList p = Keys(QV_ANIM_POSITION, {0, 1}, {1, 2, 3, 0, 0, 0, QV_KEY_STEP_TANGENT, 0, 0, 9, 9, 9, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(qv_Animation_EvaluateKeys(p, 0.9f, v));
    EXPECT_EQ(v.v.x, 1);
    EXPECT_EQ(v.v.z, 3);
    // Linear floats; equal key times never divide.
    qvAnimKeyList lin = Keys(QV_ANIM_LINEAR, {0, 1, 1, 2}, {0, 4, 8, 10});
    ASSERT_TRUE(qv_Animation_EvaluateKeys(lin, 0.5f, v));
    EXPECT_FLOAT_EQ(v.f, 2);
    // Two keys share time 1, so 4 and 8 are both reasonable answers; the test asks just for a
    // finite one.
    ASSERT_TRUE(qv_Animation_EvaluateKeys(lin, 1.0f, v));
    EXPECT_TRUE(std::isfinite(v.f));
    ASSERT_TRUE(qv_Animation_EvaluateKeys(lin, 1.5f, v));
    EXPECT_FLOAT_EQ(v.f, 9);
    EXPECT_FALSE(qv_Animation_EvaluateKeys(Keys(QV_ANIM_LINEAR, {}, {}), 0, v));

    // Easing 0.7 / 0.7 is scaled to 0.5 / 0.5.
    for (float t : {0.0f, 0.1f, 0.3f, 0.5f, 0.8f, 1.0f}) EXPECT_FLOAT_EQ(qv_Ease_AccelDecel(t, 0.7f, 0.7f), qv_Ease_AccelDecel(t, 0.5f, 0.5f)) << t;
    const float s = std::sqrt(0.5f);
    const qvQuat a{0, 0, 0, 1}, b{0, s, 0, s};
    // Same rotations in both lists, different easing. 0.7 + 0.7 = 1.4 exceeds the whole interval,
    // so each part is divided by 1.4 and becomes 0.5.
    qvAnimKeyList q7 = Keys(QV_ANIM_ROTATION, {0, 1}, Join(QuatKey(a, 0.7f, 0.7f), QuatKey(b, 0.7f, 0.7f)));
    qvAnimKeyList q5 = Keys(QV_ANIM_ROTATION, {0, 1}, Join(QuatKey(a, 0.5f, 0.5f), QuatKey(b, 0.5f, 0.5f)));
    for (float t : {0.2f, 0.5f, 0.75f}) {
        qvAnimValue v7, v5;
        ASSERT_TRUE(qv_Animation_EvaluateKeys(q7, t, v7));
        ASSERT_TRUE(qv_Animation_EvaluateKeys(q5, t, v5));
        EXPECT_FLOAT_EQ(v7.q.y, v5.q.y);
        EXPECT_FLOAT_EQ(v7.q.w, v5.q.w);
    }
    // Halfway with symmetric easing is halfway round: 45 degrees about y.
    ASSERT_TRUE(qv_Animation_EvaluateKeys(q5, 0.5f, v));
    // 45 degrees about y stores sin 22.5 degrees, which is pi / 8 in radians.
    EXPECT_NEAR(v.q.y, std::sin(float(M_PI) / 8), 1e-5f);
    // Opposite quaternions blend without dividing by a zero sine.
    qvQuat out;
    qv_Anim_QuatSlerp(qvQuat{0, 0, 0, 1}, qvQuat{0, 0, 0, -1}, 0.25f, out);
    EXPECT_TRUE(std::isfinite(out.w));
    // No sign flip: a blend towards -q passes through the other arc.
    qv_Anim_QuatSlerp(qvQuat{0, 0, 0, 1}, qvQuat{0, -s, 0, -s}, 0.5f, out);
    // The arc to -q is 135 degrees, and halfway along it y is about -0.92. Flipping the sign to
    // take the short way would give about +0.38.
    EXPECT_LT(out.y, 0);
}

TEST_F(AnimationTest, EventsFireOnceOnEachSideOfTheirTime)
{
    const qvAnimKeyList ev = Keys(QV_ANIM_EVENTS, {1.0f, 2.0f}, {Word(11), Word(22)});
    struct Got {
        std::vector<uint32_t> words;
        std::vector<bool> backwards;
    } got;
    // Captures nothing, so it can serve as a plain callback; its state comes in through the user
    // pointer.
    auto take = [](void* user, const qvAnimKeyList& list, int key, bool backwards) {
        auto* g = static_cast<Got*>(user);
        g->words.push_back(list.Word(key));
        g->backwards.push_back(backwards);
    };
    // Going forwards, the start of the range counts and the end does not. The key at 2.0 is left
    // out here and delivered by the next call, which starts at 2.0, so consecutive frames neither
    // skip nor repeat an event.
    EXPECT_EQ(qv_Animation_DeliverEvents(ev, 0.5f, 2.0f, take, &got), 1);
    EXPECT_EQ(got.words, (std::vector<uint32_t>{11}));
    EXPECT_EQ(qv_Animation_DeliverEvents(ev, 2.0f, 2.5f, take, &got), 1);
    EXPECT_EQ(got.words, (std::vector<uint32_t>{11, 22}));
    // Backwards delivery still goes through the keys in list order, 11 before 22; only the flag
    // tells the direction.
    EXPECT_EQ(qv_Animation_DeliverEvents(ev, 2.5f, 0.0f, take, &got), 2);
    EXPECT_EQ(got.words, (std::vector<uint32_t>{11, 22, 11, 22}));
    EXPECT_EQ(got.backwards, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(qv_Animation_DeliverEvents(ev, 2.0f, 2.0f, take, &got), 0);
    // Interpolated lists deliver nothing.
    EXPECT_EQ(qv_Animation_DeliverEvents(Keys(QV_ANIM_LINEAR, {1}, {1}), 0, 5, take, &got), 0);
}

TEST_F(AnimationTest, AFileBindsByNameAndPosesRotatesAndAttaches)
{
    const std::vector<uint8_t> bytes = FileWithExtraChannel();
    auto read = qv_Animation_Read(bytes.data(), bytes.size(), "two");
    ASSERT_TRUE(read);
    EXPECT_FLOAT_EQ(read->length, 2);
    ASSERT_EQ(read->tracks.size(), 2u);
    EXPECT_TRUE(read->tracks[0].position && read->tracks[0].rotation && !read->tracks[0].attachment);
    EXPECT_TRUE(read->tracks[1].attachment);
    EXPECT_EQ(read->names[1], "a_child_named_16");
    EXPECT_EQ(qv_Animation_Write(*read), qv_Animation_Write(TwoTracks())); // the extra channel is gone

    QV::Lump* world = qv_Lump_New("world");
    QV::Lump* root = qv_Lump_New("root");
    QV::Lump* child = qv_Lump_New("a_child_named_16");
    // Its first 16 characters equal the stored name, so a comparison that stops at the stored
    // length would accept this lump too. Binding has to pick the exact match.
    QV::Lump* longer = qv_Lump_New("a_child_named_16_and_more");
    qv_Lump_Attach(root, world);
    qv_Lump_Attach(longer, world);
    qv_Lump_Attach(child, world);
    qvAnimation* anim = qv_Animation_Adopt(std::move(read));
    qvAnimPlayer* p = qv_Animation_Bind(anim, world);
    ASSERT_EQ(p->lumps.size(), 2u);
    EXPECT_EQ(p->lumps[0], root);
    EXPECT_EQ(p->lumps[1], child);

    EXPECT_TRUE(qv_Animation_Evaluate(p, 1));
    EXPECT_NEAR(root->matrix.P.x, 5, 1e-5f);
    // 45 degrees about y: the x row leans away from +z.
    EXPECT_NEAR(root->matrix.X.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(std::fabs(root->matrix.X.z), std::sqrt(0.5f), 1e-5f);
    // Evaluating moved the lump from world to root, since track 1 holds an attachment key.
    EXPECT_EQ(child->parent, root);
    EXPECT_FLOAT_EQ(child->matrix.P.y, 5);

    // An attachment to the lump's own child is refused and changes nothing else.
    p->lumps[0] = child;
    // With the lumps swapped, track 1 asks for root to hang below child, which already hangs below
    // root. Accepting that would close a loop in the hierarchy.
    p->lumps[1] = root;
    EXPECT_TRUE(qv_Animation_Evaluate(p, 0.5f));
    EXPECT_EQ(child->parent, root);

    // Only lumps drawn in the previous frame move with the drawn-only flag.
    p->lumps = {root, nullptr};
    p->flags = QV_ANIM_DRAWN_ONLY;
    // A frame number far from the current one, so root does not count as drawn in the previous
    // frame.
    root->captureFrame = 0xFFFFFFF0u;
    // A marker value: a pose at 1 s would overwrite it with 5.
    root->matrix.P.x = -1;
    qv_Animation_Evaluate(p, 1);
    EXPECT_EQ(root->matrix.P.x, -1);
    qv_AnimPlayer_RemoveAllFor(anim);
    qv_Lump_Destroy(world);
}

TEST_F(AnimationTest, BadFilesGiveNoAnimation)
{
    const std::vector<uint8_t> good = qv_Animation_Write(TwoTracks());
    // Each proper prefix must fail, from no bytes at all to one byte short.
    for (size_t cut = 0; cut < good.size(); ++cut) EXPECT_FALSE(qv_Animation_Read(good.data(), cut, "cut")) << "cut at " << cut;
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    // Bytes are patched low byte first. The track count is at 8, and the first list has its format
    // at 14 and its key count at 16. The name count lies 36 bytes before the end: 4 for itself
    // plus two names of 16.
    const Case cases[] = {
        {"version 0x301", 0, {0x01, 0x03}},
        {"a huge track count", 8, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"a huge key count", 16, {0xFF, 0xFF}},
        {"an unknown key format", 14, {0x09, 0x00}},
        {"positions in the float format", 14, {0x01, 0x00}},
        {"a huge name count", good.size() - 36, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
        EXPECT_FALSE(qv_Animation_Read(bad.data(), bad.size(), "bad")) << c.what;
    }
    EXPECT_FALSE(qv_Animation_Read(nullptr, 0, "none"));
    EXPECT_EQ(qv_Animation_Load("no such folder\\missing.rba"), nullptr);
    EXPECT_EQ(qv_Animation_Bind(nullptr, nullptr), nullptr);
    // Fewer names than tracks leaves the rest unbound.
    qvAnimation fewer = TwoTracks();
    fewer.names.pop_back();
    const std::vector<uint8_t> bytes = qv_Animation_Write(fewer);
    auto read = qv_Animation_Read(bytes.data(), bytes.size(), "fewer");
    ASSERT_TRUE(read);
    qvAnimPlayer* p = qv_Animation_Bind(qv_Animation_Adopt(std::move(read)), nullptr);
    // The root is null, so even the named track finds no lump. The list still has one entry per
    // track, and evaluating has to pass over the null ones.
    EXPECT_EQ(p->lumps, (std::vector<QV::Lump*>{nullptr, nullptr}));
    EXPECT_TRUE(qv_Animation_Evaluate(p, 1));
    qv_AnimPlayer_RemoveAllFor(p->animation);
}

TEST_F(AnimationTest, TheFrameUpdateAdvancesRunningPlayersAndTheCameraSequence)
{
    qvAnimation* anim = qv_Animation_Adopt(std::make_unique<qvAnimation>(TwoTracks()));
    QV::Lump* root = qv_Lump_New("root");
    qvAnimPlayer* once = qv_Animation_Bind(anim, nullptr);
    qvAnimPlayer* still = qv_Animation_Bind(anim, nullptr);
    qvAnimPlayer* paused = qv_Animation_Bind(anim, nullptr);
    once->flags = QV_ANIM_PLAY_ONCE;
    once->speed = 2;
    still->speed = 0;
    qv_Animation_Pause(paused);
    qv_Animation_UpdateAllBy(0.75f);
    EXPECT_FLOAT_EQ(once->time, 1.5f);
    EXPECT_EQ(still->time, 0);
    EXPECT_EQ(paused->time, 0);
    // 1.5 + 0.75 * 2 = 3 runs past the end, so the time is clamped to 2 and the player is marked
    // stopped.
    qv_Animation_UpdateAllBy(0.75f);
    EXPECT_FLOAT_EQ(once->time, 2);
    EXPECT_TRUE(once->flags & QV_ANIM_STOPPED);
    qv_Animation_Resume(paused);
    qv_Animation_UpdateAllBy(0.25f);
    EXPECT_FLOAT_EQ(paused->time, 0.25f);
    qv_Animation_UpdateAllBy(0);
    EXPECT_FLOAT_EQ(paused->time, 0.25f);

    // The camera sequence: the track moves the camera, the lists set its field of view and the
    // fade, and the events fire as the elapsed time passes them; past the end it stops.
    QV::Lump* camera = qv_Lump_CreateCamera(45);
    // Binding also considers the lump it is given, so this name ties the camera to the first
    // track.
    qv_Lump_SetName(camera, "root");
    QV::Lump* target = qv_Lump_New("target");
    target->worldMatrix.P = qvV3{0, 0, 100};
    qvAnimPlayer* cam = qv_Animation_Bind(anim, camera);
    // At speed 0 the ordinary player update leaves this player alone, and its time comes from the
    // sequence's elapsed time.
    qv_Animation_SetSpeed(cam, 0);
    const qvAnimKeyList fov = Keys(QV_ANIM_FLOAT, {0, 2}, {30, 0, 0, 60, 0, 0});
    const qvAnimKeyList fade = Keys(QV_ANIM_LINEAR, {0, 2}, {0, 1});
    const qvAnimKeyList events = Keys(QV_ANIM_EVENTS, {0.5f}, {Word(7)});
    int fired = 0;
    qvCameraSequenceDesc desc;
    desc.player = cam;
    desc.camera = camera;
    desc.target = target;
    desc.fov = &fov;
    desc.fade = &fade;
    desc.events = &events;
    desc.onEvent = [](void* user, const qvAnimKeyList&, int, bool) { ++*static_cast<int*>(user); };
    desc.user = &fired;
    camera->flags |= LUMP_SCENE_FLAG_2;
    // Taken before the start and compared after the end: LUMP_SCENE_FLAG_3, set while the sequence
    // runs, must be gone again, and LUMP_SCENE_FLAG_2 must survive.
    const uint32_t flags = camera->flags;
    ASSERT_TRUE(qv_CameraSequence_Start(desc));
    camera->flags |= LUMP_SCENE_FLAG_3;
    qv_Animation_UpdateAllBy(1);
    EXPECT_FLOAT_EQ(qv_CameraSequence_Elapsed(), 1);
    EXPECT_NEAR(camera->matrix.P.x, 5, 1e-5f);
    // Turned towards the target from (5, 0, 0): forward leans to -x.
    EXPECT_LT(camera->matrix.Z.x, 0);
    // The direction is (-5, 0, 100), which normalises to about (-0.05, 0, 0.999).
    EXPECT_GT(camera->matrix.Z.z, 0.99f);
    EXPECT_NEAR(static_cast<QV::Camera*>(camera->object)->fov, 45, 1e-4f);
    EXPECT_NEAR(qv_Display_Fade().level, 0.5f, 1e-5f);
    EXPECT_EQ(fired, 1);
    // Without the pause, the 5 s step would carry the sequence past its 2 s end and stop it.
    qv_CameraSequence_Pause(true);
    qv_Animation_UpdateAllBy(5);
    EXPECT_TRUE(qv_CameraSequence_Running());
    qv_CameraSequence_Pause(false);
    // 1 + 1.5 = 2.5 s passes the end. Stopping restores the camera's flags and puts the player's
    // time back to 0, and the event at 0.5 s does not fire again.
    qv_Animation_UpdateAllBy(1.5f);
    EXPECT_FALSE(qv_CameraSequence_Running());
    EXPECT_EQ(camera->flags, flags);
    EXPECT_EQ(cam->time, 0);
    EXPECT_EQ(fired, 1);
    qv_AnimPlayer_RemoveAllFor(anim);
    qv_Lump_Destroy(camera);
    qv_Lump_Destroy(target);
    qv_Lump_Destroy(root);
}
