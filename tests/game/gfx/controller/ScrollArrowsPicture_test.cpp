// The last-played display's arrows drawn with our baked art on the OpenGL device under Xvfb and
// llvmpipe at 1280 x 720, the art folder mounted as the game mounts it, against a committed
// reference (tests/game/gfx/hud/references/scroll_arrows_720.png): on the felt's green the left
// arrow fully in, the right one half way (alpha 127), both at the settings' offsets of our card
// layout. BRANNOC_UPDATE_REFERENCES=1 writes the reference.
#include "tests/game/gfx/hud/PictureHarness.h"

#include "game/gfx/controller/ScrollArrows.h"

#include "engine/data/FileSystem.h"
#include "engine/render/TextureFile.h"

#include <string>

using namespace QV;

namespace {

const std::string g_art = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";

TEST(ScrollArrowsPicture, BothArrowsDrawnWithOurArtMatchTheirReference)
{
    qvtest::GLContext* ctx = hud_picture::OpenContext();
    ASSERT_TRUE(ctx);
    const int W = 1280, H = 720;
    ASSERT_TRUE(hud_picture::UseScreen(*ctx, W, H));
    qv_Image_InstallFileReaders();
    ASSERT_EQ(qv_FileSystem_MountFolder(g_art, "#TEXTURE", 0), 0);
    {
        GFX::ScrollArrows arrows;
        ASSERT_TRUE(arrows.Loaded()) << "the arrows' pictures are baked under Art_Assets/HUD";
        GFX::ScrollArrowFacts facts;
        facts.kind = 0;
        facts.left = facts.right = true;
        facts.strength = 0.5f;
        facts.screenWidth = float(W);
        facts.screenHeight = float(H);
        facts.leftX = -330;
        facts.rightX = 330;
        arrows.FillImageSizes(facts);
        EXPECT_EQ(facts.leftWidth, 48.0f);
        EXPECT_EQ(facts.rightHeight, 64.0f);
        GFX::ScrollArrowDraw layout = GFX::LayOutScrollArrows(facts);
        layout.arrows[0].alpha = 255; // the left one fully in beside its half-way twin
        qvImage* scene = qv_Image_Create("scroll arrows picture", W, H, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        ASSERT_TRUE(scene);
        const std::vector<uint32_t> got = hud_picture::DrawFrame(*ctx, scene, W, H, 0xFF2A4A36, [&] { arrows.Draw(layout, nullptr); });
        qv_Image_Release(scene);
        hud_picture::CheckReference(got, W, H, "scroll_arrows_720");
    }
    qv_FileSystem_UnmountFolder(g_art);
    hud_picture::ReleaseTargets();
}

} // namespace
