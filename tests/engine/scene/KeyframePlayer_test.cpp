#include "engine/scene/KeyframePlayer.h"

#include "engine/maths/Quaternion.h"
#include "engine/scene/Lump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

qvKeyTrack Linear(std::vector<float> times, std::vector<float> values)
{
    qvKeyTrack t;
    t.kinds.assign(times.size(), QV_KEY_LINEAR);
    t.times = std::move(times);
    t.values = std::move(values);
    return t;
}

} // namespace

TEST(KeyframePlayer, ScalarTracks)
{
    qvKeyTrack t = Linear({1, 2, 4}, {10, 20, 0});
    struct Case {
        const char* what;
        uint8_t kind;
        float x, value;
    };
    const Case cases[] = {
        {"before the first key", QV_KEY_LINEAR, 0, 10},
        {"at the first key", QV_KEY_LINEAR, 1, 10},
        {"between", QV_KEY_LINEAR, 1.5f, 15},
        {"second interval", QV_KEY_LINEAR, 3, 10},
        {"after the last key", QV_KEY_LINEAR, 9, 0},
        {"step", QV_KEY_STEP, 1.9f, 10},
        {"an unknown kind holds", 2, 1.5f, 10},
    };
    for (const Case& c : cases) {
        t.kinds[0] = c.kind;
        EXPECT_NEAR(qv_KeyTrack_Evaluate(t, c.x), c.value, 1e-5f) << c.what;
    }
    // A cubic key with handles a third and two thirds of the way: a Bezier segment, weights 3.
    qvKeyTrack b = Linear({0, 3}, {0, 3});
    b.kinds[0] = QV_KEY_CUBIC;
    b.out = {{1, 2}, {0, 0}};
    b.in = {{0, 0}, {2, 2.5f}};
    for (float f : {0.0f, 0.25f, 0.5f, 0.8f}) {
        const float g = 1 - f;
        const float bezier = 3 * f * g * g * 2 + 3 * f * f * g * 2.5f + f * f * f * 3;
        EXPECT_NEAR(qv_KeyTrack_Evaluate(b, 3 * f), bezier, 1e-5f) << f;
    }
    const struct {
        float weight, clamped;
    } weights[] = {{3, 3}, {1e9f, 100}, {INFINITY, 100}, {-2, 0.01f}, {0.001f, 0.01f}, {100, 100}, {0.01f, 0.01f}};
    for (const auto& w : weights) EXPECT_FLOAT_EQ(qv_KeyTrack_ClampWeight(w.weight), w.clamped) << w.weight;
    // A handle at its key's own time: the weight is 100.
    b.out[0] = {0, 1};
    const float f = 0.5f;
    EXPECT_NEAR(qv_KeyTrack_Evaluate(b, 1.5f), 0.125f * 0 + f * 0.25f * 100 * 1 + 0.125f * 3 * 2.5f + 0.125f * 3, 1e-3f);
}

// A player moves a lump between keys: positions linearly, rotations spherically; it loops, or
// clamps, finishes and detaches its root once.
TEST(KeyframePlayer, PlayerMovesALumpAndStopsAtItsEnd)
{
    QV::Lump* parent = qv_Lump_New("parent");
    QV::Lump* root = qv_Lump_New("root");
    qv_Lump_AttachLast(root, parent);
    const qvKeyTrack px = Linear({0, 2}, {0, 4}), py = Linear({0, 2}, {1, 1});
    const qvKeyTrack ry = Linear({0, 2}, {0, 90}), rz = Linear({0, 2}, {0, 0}), rx = Linear({0, 2}, {0, 0});
    qvKeyAnimation animation;
    animation.duration = 2;
    qvLumpTracks tracks;
    tracks.position[0] = &px;
    tracks.position[1] = &py;
    tracks.rotation[0] = &rx;
    tracks.rotation[1] = &ry;
    tracks.rotation[2] = &rz;
    animation.lumps.push_back(tracks);
    qvKeyPlayer player;
    player.animation = &animation;
    player.lumps = {root};
    player.root = root;
    EXPECT_TRUE(qv_KeyPlayer_Advance(player, 0.5f));
    EXPECT_NEAR(root->matrix.P.x, 1, 1e-5f);
    EXPECT_NEAR(root->matrix.P.y, 1, 1e-5f);
    qvQuat q0, q1, want;
    qv_Quat_FromEuler(0, {0, 0, 0}, QV_EULER_XYZ, q0);
    qv_Quat_FromEuler(0, {0, 90, 0}, QV_EULER_XYZ, q1);
    qv_Quat_Slerp(q0, q1, 0.25f, want);
    qvM34 m;
    qv_Quat_ToM34(want, m);
    EXPECT_NEAR(root->matrix.X.x, m.X.x, 1e-5f);
    EXPECT_NEAR(root->matrix.X.z, m.X.z, 1e-5f);
    EXPECT_NEAR(root->matrix.Z.x, m.Z.x, 1e-5f);
    EXPECT_NEAR(root->matrix.X.x, std::cos(22.5f * 3.14159265f / 180), 1e-5f) << "a quarter of the turn";
    // Looping: slightly past the end is near the start; past the middle stays past the middle.
    EXPECT_TRUE(qv_KeyPlayer_Advance(player, 2.1f));
    EXPECT_NEAR(player.time, 0.1f, 1e-5f);
    EXPECT_TRUE(qv_KeyPlayer_Advance(player, 3.6f));
    EXPECT_NEAR(player.time, 1.6f, 1e-5f);
    EXPECT_NEAR(root->matrix.P.x, 3.2f, 1e-4f);
    // Clamped, on the list: it reaches the end, finishes and detaches its root once.
    player.flags = QV_PLAYER_CLAMP | QV_PLAYER_DETACH;
    player.time = 0;
    qv_KeyPlayers_Add(&player);
    qv_KeyPlayers_Update(0); // no step: nothing
    EXPECT_EQ(player.time, 0);
    for (int frame = 0; frame < 200 && !(player.flags & QV_PLAYER_FINISHED); ++frame) qv_KeyPlayers_Update(16);
    EXPECT_TRUE(player.flags & QV_PLAYER_FINISHED);
    EXPECT_FLOAT_EQ(player.time, 2);
    EXPECT_NEAR(root->matrix.P.x, 4, 1e-5f);
    EXPECT_EQ(root->parent, nullptr) << "detached";
    qv_Lump_AttachLast(root, parent);
    qv_KeyPlayers_Update(16);
    EXPECT_EQ(root->parent, parent) << "a finished player does no more";
    // The replay's frame time is the step while it plays back; speed scales it.
    player.flags = QV_PLAYER_CLAMP;
    player.time = 0;
    player.speed = 2;
    qv_KeyPlayers_Update(16, true, 0.25f);
    EXPECT_FLOAT_EQ(player.time, 0.5f);
    qv_KeyPlayers_Remove(&player);
    EXPECT_EQ(qv_KeyPlayers(), nullptr);
    qv_Lump_Destroy(parent);
}
