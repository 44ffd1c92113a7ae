// Message boxes drawn on the OpenGL device under Xvfb and llvmpipe: every layout kind of our
// files with sample content, at 1920 x 1080 and at 1280 x 720, against committed reference
// pictures (tests/game/gfx/hud/references/box_<kind>_<height>.png). Every image a layout names
// is one white 64 x 64 picture with a soft edge, so frames, buttons and arrows show in their
// layout colours; texts use the built-in font. BRANNOC_UPDATE_REFERENCES=1 writes the references
// instead of comparing.
#include "tests/game/gfx/hud/MessageBoxFixture.h"

#include "engine/render/GLTestWindow.h"
#include "engine/render/PictureCheck.h"

#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderStateOps.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextPlace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace QV;

// A sanitizer build's leak check: SDL's video keeps its desktop-bus connection to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

qvImage* SoftWhite()
{
    qvImage* image = qv_Image_Create("box part", 64, 64, QV_IMAGE_ARGB8888, 0, 0);
    image->flags2 |= QV_IMG2_SINGLE_LEVEL;
    qv_Image_ReleaseDeviceObjects(image);
    EXPECT_EQ(qv_Image_CreateDeviceObjects(image), 0);
    EXPECT_EQ(qv_LockImgMap(image, -1), 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int edge = std::min({x, y, 63 - x, 63 - y});
            qv_Image_SetPixel(image, x, y, uint8_t(edge < 4 ? 120 + edge * 30 : 255), 255, 255, 255);
        }
    EXPECT_EQ(qv_Image_Unlock(image, -1), 0);
    return image;
}

struct PictureServices : mb_test::Services {
    qvImage* Image(uint32_t handle) const override { return handle ? part : nullptr; }
    std::array<float, 4> VisibleArea() const override { return area; }
    qvImage* part = nullptr;
    std::array<float, 4> area = {0, 0, 1920, 1080};
};

class MessageBoxPicture : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
    }
    void TearDown() override
    {
        qv_Text_SetRunSink(nullptr);
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
    }
    qvtest::GLContext* ctx = nullptr;
};

void ShowSample(GFX::MessageBoxManager& manager, int32_t kind, float w, float h)
{
    static const std::wstring titles[3] = {L"Sample title", L"Second page", L"Third page"};
    static const std::wstring bodies[3] = {L"A sample body: the box sizes itself around its texts and buttons.",
                                           L"Line one\nLine two\nLine three\nLine four\nLine five\nLine six\nLine seven\nLine eight\nLine nine\nLine ten",
                                           L"The last page."};
    static const std::wstring damage = L"Assign damage: 3";
    const float position[2] = {w * 0.5f, h * 0.45f};
    GFX::MessageBoxContent content;
    content.ownerSeat = 0;
    content.position = position;
    content.titles = kind == 3 ? &damage : titles;
    content.bodies = kind == 5 ? bodies + 1 : bodies;
    content.pageCount = kind == 5 ? 2 : 1;
    GFX::MessageBox* box = manager.Show(kind, content);
    ASSERT_NE(box, nullptr) << kind;
    for (size_t i = 0; i < box->Choices().size(); ++i) box->SetChoiceText(int32_t(i), L"Choice " + std::to_wstring(i + 1), 0, 0, false);
    if (!box->Choices().empty()) box->SetChoiceCounter(0, 5, 2);
}

TEST_P(MessageBoxPicture, EveryLayoutKindMatchesItsReference)
{
    const int H = GetParam(), W = H == 1080 ? 1920 : 1280;
    GfxDevice* device = ctx->device.get();
    qvPresentParams params;
    params.width = W, params.height = H;
    ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
    PictureServices services;
    services.part = SoftWhite();
    services.area = {0.0f, 0.0f, float(W), float(H)};
    services.devices[0] = 1; // a mouse: the keyboard-and-mouse labels
    mb_test::Images images;
    GFX::LayoutContext context;
    context.screenWidth = float(W);
    context.screenHeight = float(H);
    context.images = &images;
    qvImage* scene = qv_Image_Create("box picture", W, H, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    ASSERT_TRUE(scene);
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    for (int32_t kind = 0; kind <= 30; ++kind) {
        if (GFX::MessageBoxLayoutFiles::SlotOfKind(kind) < 0) continue;
        SCOPED_TRACE(kind);
        GFX::MessageBoxManager manager(services, context);
        mb_test::SetOurLayouts(manager);
        ShowSample(manager, kind, float(W), float(H));
        // The opening fades run out, then one frame is queued and drawn.
        for (int i = 0; i < 5; ++i, services.now += 0.3f) {
            qv_Draw2D_ReturnAll();
            manager.Update();
        }
        qv_Draw2D_ReturnAll();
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
        qv_Text_SetRunSink(qv_Draw2D_TextRun);
        services.hotspots.Prune();
        manager.Update();
        qv_Text_SetRunSink(nullptr);
        // The box stays inside the viewport.
        const GFX::MessageBox& box = *manager.Boxes().back();
        EXPECT_GE(box.PositionX() - 0.5f * box.Layout().currentWidth, -0.5f);
        EXPECT_LE(box.PositionX() + 0.5f * box.Layout().currentWidth, float(W) + 0.5f);
        qv_Draw2D_Draw();
        qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
        qv_Display_EndScene();
        std::vector<uint32_t> got(size_t(W) * size_t(H));
        ASSERT_EQ(qv_LockImgMap(scene, -1, true), 0);
        for (int y = 0; y < H; ++y) std::memcpy(&got[size_t(y) * size_t(W)], scene->pixels + y * scene->pitch, size_t(W) * 4);
        qv_Image_Unlock(scene, -1);
        const std::string name = "box_" + std::to_string(kind) + "_" + std::to_string(H);
        const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/game/gfx/hud/references/" + name + ".png";
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(qvtest::WritePng(reference, got, W, H, false));
            continue;
        }
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
        ASSERT_EQ(w, W);
        ASSERT_EQ(h, H);
        const qvtest::PictureResult result = qvtest::ComparePicture(got, want, W, H, {}, name);
        EXPECT_TRUE(result.passed) << result.message;
    }
    qv_Image_Release(scene);
    qv_Image_Release(services.part);
}

INSTANTIATE_TEST_SUITE_P(Screens, MessageBoxPicture, ::testing::Values(1080, 720));

} // namespace
