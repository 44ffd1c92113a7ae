// Text on the OpenGL device under Xvfb and llvmpipe, against a committed reference picture: the
// default font and a font fontbake makes from DejaVu Sans, a colour code, a drop shadow, a
// centred block wrapped to a width, a ruby text over its base and a line fitted to a width. Both
// the placed runs and the 8-bit text's runs go to the 2-D draw queue as its text items (blocks on
// their glyph pages), and the queue draws them. BRANNOC_UPDATE_REFERENCES=1 writes the reference
// instead of comparing.
#include "GLTestWindow.h"
#include "PictureCheck.h"

#include "engine/data/FileSystem.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderStateOps.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextDraw.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextPlace.h"
#include "engine/render/TextureFile.h"
#include "engine/render/VertexFormat.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace QV;

namespace {

constexpr int W = 320, H = 192;

class TextPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        device = ctx->device.get();
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = W, params.height = H; // the 2-D queue draws over the whole picture
        ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
        qv_Image_InstallFileReaders();
        folder = std::filesystem::temp_directory_path() / ("textpicture" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "Fonts");
        ASSERT_EQ(qv_FileSystem_MountFolder(folder.string(), "#TEXTURE"), 0);
    }
    void TearDown() override
    {
        qv_Text_SetRunSink(nullptr);
        qv_FileSystem_UnmountFolder(folder.string());
        std::filesystem::remove_all(folder);
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
    }
    qvtest::GLContext* ctx = nullptr;
    GLGfxDevice* device = nullptr;
    std::filesystem::path folder;
};

TEST_F(TextPictureTest, TextMatchesItsReferencePicture)
{
    const char* ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The tool is built beside the test programs, in the build folder's tools.
    const std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tools" / "fontbake" / "fontbake").string();
    ASSERT_TRUE(std::filesystem::exists(ttf)) << "fonts-dejavu-core is missing";
    ASSERT_TRUE(std::filesystem::exists(tool)) << "fontbake is not built";
    const std::string command = tool + " " + ttf + " " + (folder / "Fonts" / "Sans14.img").string() + " --size 14 --version 8 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    qvFont* sans = qv_Font_Load("Fonts\\Sans14");
    ASSERT_TRUE(sans && sans->page && sans->page->texture) << qv_Image_LastFileError();
    qvFont* plain = qv_Font_GetDefault();
    ASSERT_TRUE(plain && plain->page && plain->page->texture);

    qvImage* scene = qv_Image_Create("text picture", W, H, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    ASSERT_TRUE(scene);
    qv_Render_SetTargets(&scene, 1, nullptr);
    qvOutputStateDesc blended;
    blended.hasBlend = true;
    blended.alphaBlend = 1;
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState(blended), 0);
    qvDepthStencilDesc off;
    off.depthEnable = 0;
    off.depthWrite = 0;
    qv_StateCache_ApplyDepthStencilRecord(qv_Intern_DepthStencil(off), 0);
    qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
    device->Clear(CLEAR_TARGET, 0xFF30304A, 1.0f, 0);

    // The display's first open points the run sink at the queue; this test's device is handed in.
    qv_Text_SetRunSink(qv_Draw2D_TextRun);
    qv_Text_SetContinuation(false);
    // The default font's cells hang from the pen; a baked font's glyphs stand on it (their
    // offsets are FreeType's heights above the baseline).
    const std::wstring fox = L"The quick brown fox @C(1)jumps";
    qv_Font_DrawText(fox, plain, 0, 4, 4, 0);
    qv_Font_DrawText(fox, sans, 0, 4, 36, 0);
    // A drop shadow: the shadow's copy first, then the text.
    qv_Font_Print(plain, QV_TEXT_SHADOW, 4, 44, "Shadowed text @C(2)and preset 2");
    // A block centred on x = 160, wrapped to 200 pixels.
    qv_Font_DrawText(L"A centred block of words wraps to the width and each line is centred", sans, 0x4, 160, 80, 0, 200);
    // A ruby reading, in a smaller clone of the font, centred over the character before the
    // directive and raised by 0.9 of the base's line height.
    qvFont* small = qv_Font_Clone(sans, 31);
    ASSERT_TRUE(small);
    qv_Font_SetScale(small, 0.75f);
    qvFont* savedRuby = sans->rubyFont;
    const float savedOffset = sans->rubyOffset;
    sans->rubyFont = small;
    sans->rubyOffset = 0.9f;
    qv_Font_DrawText(L"Ruby over W@(RUBY)abc@(RUBY) and on", sans, 0, 4, 158, 0);
    sans->rubyFont = savedRuby;
    sans->rubyOffset = savedOffset;
    // A line fitted to 220 pixels, across and down.
    qv_Font_DrawText(L"A long line of text fitted into its width", sans, uint32_t(QV_LAYOUT_FIT) | uint32_t(QV_PLACE_FIT_HEIGHT), 4, 182, 220);
    qv_Text_SetRunSink(nullptr);
    size_t runs = 0, glyphs = 0, onPlain = 0;
    for (const qvDraw2DItem* item = qv_Draw2D_Head(); item; item = item->next) {
        EXPECT_EQ(item->kind, QV_DRAW2D_BLOCK);
        EXPECT_TRUE(item->image == plain->page || item->image == sans->page || item->image == small->page);
        ++runs, glyphs += size_t(item->primitives) / 2;
        onPlain += item->image == plain->page;
    }
    EXPECT_GE(runs, 8u);
    EXPECT_GE(onPlain, 3u) << "the default font's line and the shadowed line's two copies";
    EXPECT_GT(glyphs, 150u);
    qv_Draw2D_Draw();
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
    qv_Display_EndScene();

    std::vector<uint32_t> got(size_t(W * H));
    ASSERT_EQ(qv_LockImgMap(scene, -1, true), 0);
    for (int y = 0; y < H; ++y) std::memcpy(&got[size_t(y * W)], scene->pixels + y * scene->pitch, size_t(W) * 4);
    qv_Image_Unlock(scene, -1);
    qv_Image_Release(scene);
    qv_Font_Release(small);
    qv_Font_Release(sans);

    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/render/references/text.png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(qvtest::WritePng(reference, got, W, H, true));
        GTEST_SKIP() << "reference written: " << reference;
    }
    std::vector<uint32_t> want;
    int w = 0, h = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, W, H, {}, "render_text");
    EXPECT_TRUE(result.passed) << result.message;
}

} // namespace
