// The coin toss on screen: our coin scene (its two faces painted from their pictures) loaded
// under the board's root for the toss, flipped in front of seat 0's duel camera over the felt
// and drawn at 1280 x 720 mid-flip, against our reference; the seeded engine generator picks
// the start side, so the picture is the same every run.
#include "BoardPicture.h"

#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/CoinToss.h"

#include "engine/maths/Random.h"

namespace {

TEST(CoinTossGL, MidFlipInFrontOfTheDuelCamera)
{
    board_test::BoardPicture picture;
    std::string error;
    ASSERT_TRUE(picture.Start(error)) << error;
    const std::string root = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
    ASSERT_TRUE(GFX::MountBoardArt(root, error)) << error;
    {
        GFX::BoardResources resources;
        GFX::TableLayout layouts;
        GFX::BoardScene scene(resources, layouts.Get(GFX::TableLayout::LAYOUT_2P));
        ASSERT_TRUE(scene.Load(error)) << error;
        GFX::CoinToss coin;
        coin.Load();
        ASSERT_TRUE(scene.LoadCoin(coin, 0, error)) << error;
        ASSERT_NE(coin.model, nullptr);
        EXPECT_EQ(coin.model->parent, scene.Root());
        qv_Lump_Attach(scene.Root(), picture.world->root);

        qv_Random_Seed(7);
        coin.Start(1);
        float now = 20.0f;
        coin.Update(now); // the clocks start; the coin stays parked and hidden
        EXPECT_FALSE(coin.visible);
        now += GFX::CoinToss::FLIP_DELAY + 0.9f;
        coin.Update(now);
        EXPECT_TRUE(coin.visible);
        EXPECT_GT(coin.position.z, 2.05f);
        EXPECT_LT(coin.position.z, 5.25f);
        // Its two faces are painted from their own pictures, one a side.
        EXPECT_TRUE(resources.Missing().empty());
        QV::Model* model = coin.model->child->object->GetModel();
        ASSERT_TRUE(model && model->prep && model->prep->groupCount() == 2);
        EXPECT_STREQ(model->prep->material_groups[0].material->baseName(), "coin1_heads");
        EXPECT_STREQ(model->prep->material_groups[1].material->baseName(), "coin1_tails");
        qvImage* target = picture.Target("coin_mid_flip");
        picture.Draw(target, scene.SeatCamera(0), scene.SeatCameraObject(0));
        picture.Compare(picture.Pixels(target), "coin_mid_flip");
        qv_Lump_Detach(scene.Root());
        coin.Release();
    }
    picture.Stop();
    qv_Model_FreeAll();
    GFX::UnmountBoardArt(root);
}

} // namespace
