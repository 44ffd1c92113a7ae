// Message boxes drawn on the OpenGL device under Xvfb and llvmpipe: every layout kind of our
// files with sample content, at 1920 x 1080 and at 1280 x 720, against committed reference
// pictures (tests/game/gfx/hud/references/box_<kind>_<height>.png). Every image a layout names
// is one white 64 x 64 picture with a soft edge, so frames, buttons and arrows show in their
// layout colours; texts use the built-in font. BRANNOC_UPDATE_REFERENCES=1 writes the references
// instead of comparing.
#include "tests/game/gfx/hud/MessageBoxFixture.h"
#include "tests/game/gfx/hud/PictureHarness.h"

#include <string>

using namespace QV;

namespace {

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
        ctx = hud_picture::OpenContext();
        ASSERT_TRUE(ctx);
        mb_test::LoadOurDuelTexts();
    }
    void TearDown() override
    {
        hud_picture::ReleaseTargets();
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
    ASSERT_TRUE(hud_picture::UseScreen(*ctx, W, H));
    PictureServices services;
    services.part = hud_picture::SoftWhite();
    services.area = {0.0f, 0.0f, float(W), float(H)};
    services.devices[0] = 1; // a mouse: the keyboard-and-mouse labels
    mb_test::Images images;
    GFX::LayoutContext context;
    context.screenWidth = float(W);
    context.screenHeight = float(H);
    context.images = &images;
    qvImage* scene = qv_Image_Create("box picture", W, H, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    ASSERT_TRUE(scene);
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
        const std::vector<uint32_t> got = hud_picture::DrawFrame(*ctx, scene, W, H, 0xFF30304A, [&] {
            services.hotspots.Prune();
            manager.Update();
            // The box stays inside the viewport.
            const GFX::MessageBox& box = *manager.Boxes().back();
            EXPECT_GE(box.PositionX() - 0.5f * box.Layout().currentWidth, -0.5f);
            EXPECT_LE(box.PositionX() + 0.5f * box.Layout().currentWidth, float(W) + 0.5f);
        });
        hud_picture::CheckReference(got, W, H, "box_" + std::to_string(kind) + "_" + std::to_string(H));
    }
    qv_Image_Release(scene);
    qv_Image_Release(services.part);
}

INSTANTIATE_TEST_SUITE_P(Screens, MessageBoxPicture, ::testing::Values(1080, 720));

} // namespace
