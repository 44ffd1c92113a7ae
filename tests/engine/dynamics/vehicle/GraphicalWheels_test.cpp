// The graphical wheels: lumps raised by their offsets within their limits, spun and steered, the
// hub variant, a missing lump or wheel, the text-script set-up and the state record.
#include "WheelsTestRig.h"
#include "engine/data/TextScript.h"
#include "engine/dynamics/vehicle/GraphicalWheels.h"
#include "engine/system/ActionReplay.h"

#include <cmath>
#include <cstring>

namespace {

class GraphicalWheels : public WheelsRigFixture {
protected:
    void SetUp() override
    {
        WheelsRigFixture::SetUp();
        hubL = AddLump("hub_l", {-0.7f, 0.1f, 1.4f});
        hubR = AddLump("hub_r", {0.7f, 0.1f, 1.4f});
        w[0] = AddLump("fl", {0, 0.05f, 0}, hubL);
        w[1] = AddLump("fr", {0, 0.05f, 0}, hubR);
        w[2] = AddLump("rl", {-0.7f, 0.3f, -1.4f});
        w[3] = AddLump("rr", {0.7f, 0.3f, -1.4f});
    }
    void SetValues(const float offsets[4], const float rotations[4], float steer)
    {
        const char* o[4] = {"WHEEL_OFFSET_FL", "WHEEL_OFFSET_FR", "WHEEL_OFFSET_RL", "WHEEL_OFFSET_RR"};
        const char* r[4] = {"WHEEL_ROTATION_FL", "WHEEL_ROTATION_FR", "WHEEL_ROTATION_RL", "WHEEL_ROTATION_RR"};
        for (int k = 0; k < 4; ++k) {
            *rig->FindOrAddFloat(o[k], 0) = offsets[k];
            *rig->FindOrAddFloat(r[k], 0) = rotations[k];
        }
        *rig->FindOrAddFloat("STEER_ANGLE", 0) = steer;
    }
    QV::Lump* hubL = nullptr;
    QV::Lump* hubR = nullptr;
    QV::Lump* w[4]{};
};

void ExpectV3(const qvV3& a, const qvV3& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST_F(GraphicalWheels, OffsetsAreLimitedAndWheelsSpinAndSteer)
{
    struct Case {
        const char* text;
        float offsets[4];
        float heights[4]; // the wheel lumps' y afterwards
    } cases[] = {
        // No limits given: all 100, offsets applied as they are.
        {"wheel_names fl fr rl rr", {0.1f, -0.05f, 0.2f, -0.3f}, {0.15f, 0.0f, 0.5f, 0.0f}},
        // A limit of 0 keeps a wheel from rising above its rest height but lets it drop.
        {"wheel_names fl fr rl rr\ngraphical_wheel_limits 0,0.05,0,100", {0.1f, 0.2f, -0.1f, 0.2f}, {0.05f, 0.1f, 0.2f, 0.5f}},
        // Limits that do not parse past the second keep the default for the rest.
        {"wheel_names fl fr rl rr\ngraphical_wheel_limits 0.01,0.02", {0.1f, 0.1f, 0.1f, 0.1f}, {0.06f, 0.07f, 0.4f, 0.4f}},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) w[k]->matrix = qv_M34_Identity();
        w[0]->matrix.P = w[1]->matrix.P = {0, 0.05f, 0};
        w[2]->matrix.P = {-0.7f, 0.3f, -1.4f};
        w[3]->matrix.P = {0.7f, 0.3f, -1.4f};
        auto* g = AttachClass<qvDynSimpleGraphicalWheels>("SimpleGraphicsWheels", c.text);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Root(), lumps[0].AsLump());
        const float rotations[4] = {90, 0, 30, 0};
        SetValues(c.offsets, rotations, 0);
        g->FrameUpdate();
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(w[k]->matrix.P.y, c.heights[k], 1e-6f) << c.text << " wheel " << k;
        // A spin of 90 degrees about x: rows (1,0,0), (0,0,1), (0,-1,0).
        ExpectV3(w[0]->matrix.Y, {0, 0, 1}, 1e-6f, "spun Y");
        ExpectV3(w[0]->matrix.Z, {0, -1, 0}, 1e-6f, "spun Z");
        ExpectV3(w[2]->matrix.Y, {0, std::cos(0.5235988f), std::sin(0.5235988f)}, 1e-6f, "rear spun Y");
        delete g;
    }
    // Steering turns the front wheels about their own y axis, the rear ones not at all.
    auto* g = AttachClass<qvDynSimpleGraphicalWheels>("SimpleGraphicsWheels", "wheel_names fl fr rl rr");
    const float none[4] = {0, 0, 0, 0};
    SetValues(none, none, 30);
    g->FrameUpdate();
    for (int k = 0; k < 2; ++k) {
        qvV3 z;
        qv_V3_MulRowM33(w[k]->matrix, {0, 0, 1}, z);
        EXPECT_NEAR(std::fabs(z.x), 0.5f, 1e-5f) << k;
        EXPECT_NEAR(z.y, 0, 1e-6f) << k;
    }
    ExpectV3(w[2]->matrix.Z, {0, 0, 1}, 1e-6f, "rear unsteered");
    EXPECT_FLOAT_EQ(hubL->matrix.P.y, 0.1f); // the simple class leaves the hubs alone
}

TEST_F(GraphicalWheels, TheHubVariantRaisesAndSteersTheHubsAndSpinsTheWheelsInside)
{
    auto* g = AttachClass<qvDynGraphicalWheelsWithHubs>("GraphicsWheelsWithHubs", "wheel_names fl fr rl rr");
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->RestHeight(0), 0.1f); // the hub's height
    EXPECT_FLOAT_EQ(g->RestHeight(2), 0.3f);
    const float offsets[4] = {0.02f, -0.04f, 0.1f, 0};
    const float rotations[4] = {180, 180, 0, 0};
    SetValues(offsets, rotations, 90);
    g->FrameUpdate();
    EXPECT_NEAR(hubL->matrix.P.y, 0.12f, 1e-6f);
    EXPECT_NEAR(hubR->matrix.P.y, 0.06f, 1e-6f);
    EXPECT_NEAR(w[0]->matrix.P.y, 0.05f, 1e-6f); // the wheel keeps its place in the hub
    EXPECT_NEAR(w[2]->matrix.P.y, 0.4f, 1e-6f);
    // The hub turned by 90 degrees about y: rows (0,0,-1), (0,1,0), (1,0,0).
    ExpectV3(hubL->matrix.X, {0, 0, -1}, 1e-6f, "hub X");
    ExpectV3(hubL->matrix.Z, {1, 0, 0}, 1e-6f, "hub Z");
    // The wheel inside spun half a turn and was not steered itself.
    ExpectV3(w[0]->matrix.X, {1, 0, 0}, 1e-6f, "wheel X");
    ExpectV3(w[0]->matrix.Y, {0, -1, 0}, 1e-5f, "wheel Y");
}

TEST_F(GraphicalWheels, AMissingLumpOrWheelIsRefusedOrLeftStill)
{
    qvDynSimpleGraphicalWheels bare;
    bare.Configure("");
    EXPECT_FALSE(bare.InitialiseWheels(nullptr, "fl", "fr", "rl", "rr"));
    EXPECT_EQ(bare.Root(), nullptr);
    bare.FrameUpdate(); // not bound: nothing to move, and no fault
    // A name that finds nothing: that wheel stays still, the others move.
    auto* g = AttachClass<qvDynSimpleGraphicalWheels>("SimpleGraphicsWheels", "wheel_names fl nothing rl rr");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Wheel(1), nullptr);
    const float offsets[4] = {0.1f, 0.1f, 0.1f, 0.1f}, rotations[4] = {0, 0, 0, 0};
    SetValues(offsets, rotations, 10);
    g->FrameUpdate();
    EXPECT_NEAR(w[0]->matrix.P.y, 0.15f, 1e-6f);
    EXPECT_NEAR(w[1]->matrix.P.y, 0.05f, 1e-6f);
    uint8_t record[QV_GRAPHICAL_WHEELS_STATE];
    std::memset(record, 0x5A, sizeof record);
    g->WriteState(record);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(record[i], 0x5A) << i; // the missing wheel's bytes
    // While the replay plays back the wheels are left to the state records.
    qvActionReplayState& replay = qv_ActionReplay_State();
    const qvActionReplayState saved = replay;
    replay.mode = QV_REPLAY_PLAYING;
    replay.playback = true;
    const float raised[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    SetValues(raised, rotations, 0);
    g->FrameUpdate();
    replay = saved;
    EXPECT_NEAR(w[0]->matrix.P.y, 0.15f, 1e-6f);
    g->FrameUpdate();
    EXPECT_NEAR(w[0]->matrix.P.y, 0.35f, 1e-6f);
}

TEST_F(GraphicalWheels, TheStateRecordRestoresEachWheelWithinAQuantum)
{
    auto* g = AttachClass<qvDynSimpleGraphicalWheels>("SimpleGraphicsWheels", "wheel_names fl fr rl rr");
    const float offsets[4] = {0.1f, -0.2f, 0.05f, 0}, rotations[4] = {33, 290, 181, 5};
    SetValues(offsets, rotations, -17);
    g->FrameUpdate();
    w[3]->matrix.P = {12, -11, 3}; // beyond the record's range: clamped to 10
    qvM34 before[4];
    for (int k = 0; k < 4; ++k) before[k] = w[k]->matrix;
    uint8_t record[QV_GRAPHICAL_WHEELS_STATE]{};
    ASSERT_EQ(g->StateSize(), QV_GRAPHICAL_WHEELS_STATE);
    g->WriteState(record);
    for (int k = 0; k < 4; ++k) w[k]->matrix = qv_M34_Identity();
    g->ReadState(record);
    const float position = 20.0f / 2097150.0f;
    for (int k = 0; k < 4; ++k) {
        qvV3 p = before[k].P;
        p = {std::clamp(p.x, -10.0f, 10.0f), std::clamp(p.y, -10.0f, 10.0f), std::clamp(p.z, -10.0f, 10.0f)};
        ExpectV3(w[k]->matrix.P, p, position, "position");
        ExpectV3(w[k]->matrix.X, before[k].X, 1e-4f, "X");
        ExpectV3(w[k]->matrix.Y, before[k].Y, 1e-4f, "Y");
        ExpectV3(w[k]->matrix.Z, before[k].Z, 1e-4f, "Z");
    }
}

TEST_F(GraphicalWheels, ATextScriptNamesTheWheelsAndTheirLimits)
{
    const char text[] = "[wheel_names]\nfl\nfr\nrl\nrr\n[graphical_wheel_limits]\n0.5\n0.25\n1\n2\n";
    qvTextScript* script = qv_Script_OpenBuffer(text, sizeof text - 1, "wheels.txt");
    ASSERT_NE(script, nullptr);
    qvDynGraphicalWheelsWithHubs g;
    ASSERT_TRUE(g.InitialiseFromScript(lumps[0].AsLump(), script));
    EXPECT_EQ(g.Wheel(0), w[0]);
    EXPECT_EQ(g.Wheel(3), w[3]);
    EXPECT_FLOAT_EQ(g.Limit(0), 0.5f);
    EXPECT_FLOAT_EQ(g.Limit(1), 0.25f);
    EXPECT_FLOAT_EQ(g.Limit(3), 2.0f);
    // Without a script the names are empty: no wheel, but a root.
    ASSERT_TRUE(g.InitialiseFromScript(lumps[0].AsLump(), nullptr));
    EXPECT_EQ(g.Wheel(0), nullptr);
    EXPECT_FLOAT_EQ(g.Limit(0), QV_GRAPHICAL_WHEEL_LIMIT);
    qv_Script_Close(script);
}

} // namespace
