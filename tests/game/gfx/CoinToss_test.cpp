// The coin toss: its resting angles, the flip to each result's face, the fade in and out, and
// results it does not know.
#include "game/gfx/board/CoinToss.h"

#include "engine/maths/Random.h"

#include <gtest/gtest.h>

namespace {

void RunOut(GFX::CoinToss& coin, float& now)
{
    for (int i = 0; i < 400 && coin.Update(now); ++i)
        now += 1.0f / 30.0f;
}

TEST(CoinToss, FlipsToEachResultAndFades)
{
    GFX::CoinToss coin;
    EXPECT_EQ(coin.startAngles.x, 1170.0f);
    EXPECT_EQ(coin.endAngles.x, 0.0f);
    EXPECT_EQ(coin.endAngles.z, 180.0f);
    EXPECT_EQ(coin.colour.a, 0.0f);
    coin.Start(0); // not loaded: nothing
    EXPECT_FALSE(coin.visible);

    struct Case {
        int32_t result;
        float endX;
    };
    for (const Case c : {Case{0, 990.0f}, Case{1, 1170.0f}}) {
        GFX::CoinToss toss;
        toss.Load();
        EXPECT_EQ(toss.position.z, 5.25f);
        EXPECT_EQ(toss.colour.r, 1.0f);
        EXPECT_FALSE(toss.visible);
        toss.Start(c.result);
        EXPECT_TRUE(toss.visible);
        EXPECT_TRUE(toss.angles.x == -990.0f || toss.angles.x == -1170.0f);
        float now = 10.0f;
        toss.Update(now); // the first update records the start
        now += 0.5f;
        toss.Update(now); // within the flip's delay the coin holds, the fade runs
        EXPECT_EQ(toss.position.z, 5.25f);
        EXPECT_GT(toss.colour.a, 0.0f);
        EXPECT_LT(toss.colour.a, 1.0f);
        RunOut(toss, now);
        EXPECT_EQ(toss.angles.x, c.endX) << c.result;
        EXPECT_EQ(toss.angles.y, 0.0f);
        EXPECT_EQ(toss.angles.z, 180.0f);
        EXPECT_EQ(toss.position.z, 2.05f);
        EXPECT_EQ(toss.colour.a, 1.0f);
        EXPECT_TRUE(toss.appliedVisible);

        // A fade-out while the fade-in still runs ends the fade-in first.
        toss.Start(c.result);
        toss.FadeOut();
        EXPECT_EQ(toss.colour.a, 1.0f);
        RunOut(toss, now);
        EXPECT_EQ(toss.colour.a, 0.0f);
    }

    // Both start sides occur.
    bool sides[2] = {false, false};
    for (int i = 0; i < 32; ++i) {
        GFX::CoinToss toss;
        toss.Load();
        toss.Start(1);
        sides[toss.angles.x == -990.0f ? 0 : 1] = true;
    }
    EXPECT_TRUE(sides[0] && sides[1]);

    for (const int32_t result : {-1, 2, 7}) {
        GFX::CoinToss toss;
        toss.Load();
        toss.Start(result);
        EXPECT_FALSE(toss.visible) << result;
        EXPECT_FALSE(toss.fadeTransition->IsActive());
    }
}

} // namespace
