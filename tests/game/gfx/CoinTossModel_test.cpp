// The coin toss's model steps over a coin scene built here (a "coin1" lump over its model lump):
// parked and hidden after Load and on the first frame after Start, shown and coloured once the
// fade gives it alpha, its hidden flag changed once each way, placed from its angles in front
// of a moving camera, and released with everything it owns.
#include "game/gfx/board/CoinToss.h"

#include "engine/maths/Matrix.h"
#include "engine/scene/Lump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t HIDDEN = GFX::CoinToss::MODEL_HIDDEN;

struct CoinScene {
    CoinScene()
    {
        root = qv_Lump_New("Duel");
        coin = qv_Lump_New("coin1");
        face = qv_Lump_New("coin1_model");
        qv_Lump_Attach(face, coin);
    }
    ~CoinScene() { qv_Lump_Destroy(root); }
    QV::Lump* root;
    QV::Lump* coin;
    QV::Lump* face;
};

bool Near(const qvM34& a, const qvM34& b)
{
    const float* x = &a.X.x;
    const float* y = &b.X.x;
    for (int i = 0; i < 12; ++i)
        if (std::fabs(x[i] - y[i]) > 1e-4f)
            return false;
    return true;
}

// Counts how often the hidden flag of the coin's lumps changes while the test steps frames.
struct FlagWatch {
    explicit FlagWatch(QV::Lump* l) : lump(l), last(l->flags & HIDDEN) {}
    void Step()
    {
        const uint32_t now = lump->flags & HIDDEN;
        if (now != last)
            ++changes;
        last = now;
    }
    QV::Lump* lump;
    uint32_t last;
    int changes = 0;
};

TEST(CoinTossModel, ParkedHiddenThenShownOnceThenHiddenOnce)
{
    CoinScene scene;
    GFX::CoinToss toss;
    toss.Load();
    toss.AttachModel(scene.coin, scene.root);
    EXPECT_EQ(scene.coin->parent, scene.root);
    EXPECT_NE(scene.coin->flags & HIDDEN, 0u);
    EXPECT_NE(scene.face->flags & HIDDEN, 0u);
    EXPECT_NE(scene.coin->flags & GFX::CoinToss::MODEL_NO_PICK, 0u);
    EXPECT_EQ(toss.position.z, 5.25f);
    EXPECT_EQ(toss.colour.a, 0.0f);
    EXPECT_FALSE(toss.visible);

    float now = 3.0f;
    toss.Start(1);
    toss.Update(now); // the fade only starts its clock: alpha is still 0
    EXPECT_FALSE(toss.visible);
    EXPECT_EQ(toss.position.x, 0.0f);
    EXPECT_EQ(toss.position.z, 5.25f);
    EXPECT_NE(scene.face->flags & HIDDEN, 0u);

    FlagWatch coinFlag(scene.coin), faceFlag(scene.face);
    for (int i = 0; i < 150; ++i) { // 5 s: the flip has landed, the coin stays shown
        now += 1.0f / 30.0f;
        toss.Update(now);
        coinFlag.Step();
        faceFlag.Step();
    }
    EXPECT_TRUE(toss.visible);
    EXPECT_EQ(coinFlag.changes, 1);
    EXPECT_EQ(faceFlag.changes, 1);
    EXPECT_EQ(scene.face->flags & HIDDEN, 0u);
    EXPECT_EQ(scene.face->colour, &toss.colour);
    EXPECT_EQ(scene.face->flags & 0x600u, 0x600u);
    EXPECT_EQ(toss.colour.RefCount(), 2); // the record's own and the face's, however many frames

    toss.FadeOut();
    for (int i = 0; i < 90; ++i) { // the fade ends within 1.5 s; further hidden frames change nothing
        now += 1.0f / 30.0f;
        toss.Update(now);
        coinFlag.Step();
        faceFlag.Step();
    }
    EXPECT_FALSE(toss.visible);
    EXPECT_EQ(toss.position.z, 5.25f);
    EXPECT_EQ(coinFlag.changes, 2);
    EXPECT_EQ(faceFlag.changes, 2);
    EXPECT_NE(scene.face->flags & HIDDEN, 0u);
}

TEST(CoinTossModel, PlacedFromItsAnglesInFrontOfAMovingCamera)
{
    CoinScene scene;
    GFX::CoinToss toss;
    toss.Load();
    toss.AttachModel(scene.coin, scene.root);
    toss.colour.a = 1.0f; // shown, every transition idle
    qvM34 eye = qv_M34_Identity();
    toss.camera = &eye;

    // Whole turns do not change the placement.
    toss.angles = {1170.0f, 0.0f, 180.0f};
    toss.Update(1.0f);
    const qvM34 first = scene.coin->matrix;
    toss.angles = {90.0f, 0.0f, 180.0f};
    toss.Update(1.1f);
    EXPECT_TRUE(Near(first, scene.coin->matrix));

    // Scale before rotation: the axes are 1.3 long, the position row is the position.
    const float length = std::sqrt(first.X.x * first.X.x + first.X.y * first.X.y + first.X.z * first.X.z);
    EXPECT_NEAR(length, 1.3f, 1e-5f);
    EXPECT_NEAR(first.P.z, 5.25f, 1e-6f);

    // The camera moves and turns: the coin goes with it, frame after frame.
    toss.position = {0.0f, 0.0f, 2.05f};
    for (const float turn : {0.0f, 30.0f, 90.0f}) {
        qv_M34_FromEuler(0.0f, turn, 0.0f, eye);
        eye.P = {1.0f, 2.0f, 3.0f};
        toss.Update(2.0f);
        qvM34 placed;
        qv_M34_FromEuler(90.0f, 0.0f, 180.0f, placed);
        placed.P = toss.position;
        qvM34 scale = qv_M34_Identity();
        scale.X.x = scale.Y.y = scale.Z.z = 1.3f;
        qvM34 local, expected;
        qv_M34_MulInto(scale, placed, local);
        qv_M34_MulInto(local, eye, expected);
        EXPECT_TRUE(Near(expected, scene.coin->matrix)) << turn;
    }
}

TEST(CoinTossModel, ACoinWithoutItsModelLumpIsShownUncolouredAndReleaseFreesAll)
{
    QV::Lump* root = qv_Lump_New("Duel");
    QV::Lump* bare = qv_Lump_New("coin1");
    GFX::CoinToss toss;
    toss.Load();
    toss.AttachModel(bare, root);
    toss.colour.a = 0.5f;
    toss.Update(1.0f);
    toss.Update(1.1f);
    EXPECT_TRUE(toss.visible);
    EXPECT_TRUE(toss.reportedNoChild);
    EXPECT_EQ(bare->colour, nullptr);
    EXPECT_EQ(bare->flags & HIDDEN, 0u);

    toss.Release();
    EXPECT_EQ(toss.model, nullptr);
    EXPECT_EQ(root->child, nullptr); // destroyed and out of the scene
    EXPECT_EQ(toss.angleTransition, nullptr);
    EXPECT_EQ(toss.fadeTransition, nullptr);
    toss.Release(); // without a model: nothing more
    qv_Lump_Destroy(root);

    // A record that goes away with a shown, coloured coin gives its colour back without freeing it.
    CoinScene scene;
    {
        GFX::CoinToss shown;
        shown.Load();
        shown.AttachModel(scene.coin, scene.root);
        shown.colour.a = 1.0f;
        shown.Update(1.0f);
        EXPECT_EQ(shown.colour.RefCount(), 2);
    }
    EXPECT_EQ(scene.root->child, nullptr);
}

} // namespace
