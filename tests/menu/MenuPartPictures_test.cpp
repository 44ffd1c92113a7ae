// Menu parts that move, on screen: our "spinner" animation played by an animation player,
// drawn by its parts through the renderer's menu draw seam into the 2-D queue on the OpenGL
// device under Xvfb and llvmpipe. Three moments of the turn differ from each other, and the
// middle one matches its committed reference. BRANNOC_UPDATE_REFERENCES=1 writes the reference
// instead of comparing.
#include "engine/render/GLTestWindow.h"
#include "engine/render/PictureCheck.h"

#include "engine/data/FileSystem.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/draw/MenuDraw.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/parts/LubeMIPAnimationPlayer.h"

#include "BrannocSourceDir.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace QV;

namespace {

constexpr int W = 640, H = 360;

// Returns W * H pixels, row by row, or an empty vector when the readback or the lock fails; the
// caller's size check turns that into a test failure.
std::vector<uint32_t> Draw(GfxDevice* device, CLubeMenuItemPart& root)
{
    qv_Display_BeginScene();
    qv_Render_RestoreBackBuffer();
    device->Clear(CLEAR_TARGET, 0xFF102030, 1.0f, 0);
    // The renderer's seam is set only while the tree is walked. The parts fill the 2-D queue, and
    // the picture exists in the back buffer only once qv_Draw2D_Draw has run, so the readback has
    // to come after it.
    qv_MenuDraw_Set(qv_MenuDraw_Renderer());
    root.RenderAsRoot(DrawState{});
    qv_MenuDraw_Set(nullptr);
    qv_Draw2D_Draw();
    qv_Display_EndScene();

    GfxSurfacePtr bb = device->GetBackBuffer();
    // The pixels are read through a system-memory copy with the back buffer's own size and format,
    // as GetRenderTargetData needs a matching surface.
    GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
    std::vector<uint32_t> got(size_t(W * H));
    if (device->GetRenderTargetData(bb.get(), copy.get()) != GFX_OK) return {};
    qvLockedRect r;
    if (copy->LockRect(r, LOCK_READONLY) != GFX_OK) return {};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t p;
            // Rows are stepped by the surface's pitch, which may be larger than the 640 * 4 = 2560
            // bytes of pixels in a row.
            std::memcpy(&p, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
            // Alpha is forced to opaque so that pictures differ by colour alone: 0x00102030 is
            // kept as 0xFF102030.
            got[size_t(y * W + x)] = p | 0xFF000000u;
        }
    copy->UnlockRect();
    return got;
}

TEST(MenuPartPictures, TheSpinnerTurnsOnScreen)
{
    qvtest::GLContext& ctx = qvtest::GLContext::Get(W, H);
    ASSERT_TRUE(ctx.device != nullptr) << "OpenGL device: " << ctx.error;
    GfxDevice* device = ctx.device.get();
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = W, params.height = H;
    ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
    const std::string animations = std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Animations";
    ASSERT_EQ(qv_FileSystem_MountFolder(animations, "#LUBE_ANIMATION", 0), 0);
    LubeAnimationDataManager::Acquire();
    LubeImageRegistry::Acquire();

    std::vector<uint32_t> pictures[3];
    {
        // The inner block destroys the part tree before the image registry and the animation
        // manager are given up below.
        CLubeMenuItemPart root;
        auto* player = new CLubeMIPLubeAnimationPlayer;
        root.AppendChild(player);
        ASSERT_TRUE(player->Load("spinner"));
        // With the 640 x 360 window this is (192, 52).
        player->position = {W / 2 - 128, H / 2 - 128};
        player->scale = {2, 2};
        player->Play("default", 0);
        for (int i = 0; i < 3; ++i) {
            // The first picture is taken before any update, so the three show the animation at 0,
            // 250 and 500, and the rotation checked after the loop belongs to 500.
            if (i > 0) root.Update(250);
            pictures[i] = Draw(device, root);
            ASSERT_EQ(pictures[i].size(), size_t(W * H));
        }
        EXPECT_NEAR(player->FindChild(1)->rotation, 90.0f, 0.01f);
    }
    LubeImageRegistry::Unacquire();
    LubeAnimationDataManager::Unacquire();
    qv_FileSystem_UnmountFolder(animations);

    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    // Comparing neighbours alone would miss a turn that came back to its starting picture.
    EXPECT_NE(pictures[0], pictures[2]);
    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/menu/references/spinner_250.png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    // Only the exact value "1" rewrites the reference; the run is then skipped rather than passed,
    // since nothing was compared.
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(qvtest::WritePng(reference, pictures[1], W, H, false));
        GTEST_SKIP() << "reference written: " << reference;
    }
    std::vector<uint32_t> want;
    int w = 0, h = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
    // The size must match first, because the comparison is told W and H for both pictures.
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    const qvtest::PictureResult result = qvtest::ComparePicture(pictures[1], want, W, H, {}, "spinner_250");
    EXPECT_TRUE(result.passed) << result.message;
}

} // namespace
