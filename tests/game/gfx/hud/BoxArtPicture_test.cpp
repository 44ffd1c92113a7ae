// Message boxes drawn with our baked art and fonts, on the OpenGL device under Xvfb and llvmpipe
// at 1280 x 720: the art folder and the menus' folder mounted as the game mounts them, images
// through the real box host, texts in the fonts of our US font definition. A few layouts with
// sample content against committed references (tests/game/gfx/hud/references/art_<kind>_720.png);
// BRANNOC_UPDATE_REFERENCES=1 writes the references instead of comparing.
#include "tests/game/gfx/hud/MessageBoxFixture.h"
#include "tests/game/gfx/hud/PictureHarness.h"

#include "game/gfx/hud/FontRegistry.h"
#include "game/gfx/hud/MessageBoxHost.h"

#include "engine/data/FileSystem.h"
#include "engine/render/TextureFile.h"
#include "engine/system/Language.h"

#include <string>

using namespace QV;

namespace {

const std::string g_data = std::string(BRANNOC_SOURCE_DIR) + "/data";
const std::string g_art = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";

struct ArtServices : mb_test::Services {
    qvImage* Image(uint32_t handle) const override { return host->Image(handle); }
    std::array<float, 4> VisibleArea() const override { return {0.0f, 0.0f, 1280.0f, 720.0f}; }
    GFX::MessageBoxHost* host = nullptr;
};

TEST(BoxArtPicture, BoxesDrawnWithOurArtMatchTheirReferences)
{
    qvtest::GLContext* ctx = hud_picture::OpenContext();
    ASSERT_TRUE(ctx);
    const int W = 1280, H = 720;
    ASSERT_TRUE(hud_picture::UseScreen(*ctx, W, H));

    qv_FileSystem_SetDataRoot(g_data);
    qv_Image_InstallFileReaders();
    ASSERT_EQ(qv_FileSystem_MountFolder(g_art, "#TEXTURE", 0), 0);
    ASSERT_EQ(qv_FileSystem_MountFolder(g_data + "/Menus", "#TEXTURE", 0), 0);
    const int language = qv_CurrentLanguage();
    qv_SetLanguage(QV_LANGUAGE_ENGLISH);
    GFX::FontRegistry fonts;
    fonts.Load();
    mb_test::LoadOurDuelTexts();
    ASSERT_TRUE(fonts.Reports().empty()) << fonts.Reports().front();

    GFX::MessageBoxHost host;
    ArtServices services;
    services.host = &host;
    services.devices[0] = 1; // a mouse: the keyboard-and-mouse labels
    GFX::LayoutContext context;
    context.screenWidth = float(W);
    context.screenHeight = float(H);
    context.images = &host;
    context.fonts = &fonts;
    qvImage* scene = qv_Image_Create("box art picture", W, H, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    ASSERT_TRUE(scene);
    // An error box, the mulligan box, the colour choice, the paged info panel, a list of choices and
    // a hint box (its "Don't show again" our longest button label).
    for (int32_t kind : {4, 1, 15, 5, 29, 6}) {
        SCOPED_TRACE(kind);
        GFX::MessageBoxManager manager(services, context);
        mb_test::SetOurLayouts(manager);
        static const std::wstring titles[2] = {L"Choose one: {W} or {U}", L"Second page"};
        static const std::wstring bodies[2] = {L"Each box is drawn from our own plates, buttons and arrows, with its text in our fonts. Pay {2}{G}.",
                                               L"Line one\nLine two\nLine three\nLine four\nLine five\nLine six\nLine seven\nLine eight"};
        const float position[2] = {W * 0.5f, H * 0.45f};
        GFX::MessageBoxContent content;
        content.ownerSeat = 0;
        content.position = position;
        content.titles = titles;
        content.bodies = kind == 5 ? bodies + 1 : bodies;
        content.pageCount = 1;
        GFX::MessageBox* box = manager.Show(kind, content);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->Layout().missingImages.empty());
        for (size_t i = 0; i < box->Choices().size(); ++i) box->SetChoiceText(int32_t(i), L"Choice " + std::to_wstring(i + 1), 0, 0, false);
        if (kind == 29) box->SelectNextChoice();
        for (int i = 0; i < 5; ++i, services.now += 0.3f) {
            qv_Draw2D_ReturnAll();
            manager.Update();
        }
        // The felt's green under the box.
        const std::vector<uint32_t> got = hud_picture::DrawFrame(*ctx, scene, W, H, 0xFF2A4A36, [&] {
            services.hotspots.Prune();
            manager.Update();
        });
        hud_picture::CheckReference(got, W, H, "art_" + std::to_string(kind) + "_720");
    }
    qv_Image_Release(scene);
    host.ReleaseImages();
    fonts.Clear();
    qv_SetLanguage(language);
    qv_FileSystem_UnmountFolder(g_data + "/Menus");
    qv_FileSystem_UnmountFolder(g_art);
    hud_picture::ReleaseTargets();
}

} // namespace
