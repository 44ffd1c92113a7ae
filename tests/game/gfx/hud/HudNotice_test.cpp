// The network's notice over the duel: where it goes for a line's width on screens of several
// sizes (headless), and one notice drawn on the OpenGL device under Xvfb and llvmpipe at
// 1280 x 720 with the built-in font, against tests/game/gfx/hud/references/hud_notice_720.png
// (BRANNOC_UPDATE_REFERENCES=1 writes it instead).
#include "game/gfx/hud/HudNotice.h"

#include "tests/game/gfx/hud/PictureHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The band stays centred with the text in it, the text at 2.4 per 1080 lines unless the band
// would pass 90 % of the width; nothing is placed for no text or no screen.
TEST(HudNoticeLayout, TheBandIsCentredAndShrinksToTheScreen)
{
    struct Case {
        float textWidth, w, h;
        bool shown;
        float scale;
    };
    const Case cases[] = {
        {200.0f, 1920.0f, 1080.0f, true, 2.4f},
        {200.0f, 1280.0f, 720.0f, true, 1.6f},
        // 1000 units at 2.4 would pass the 1728 - 56 pixels of room: shrunk to fit.
        {1000.0f, 1920.0f, 1080.0f, true, (1920.0f * 0.9f - 56.0f) / 1000.0f},
        {0.0f, 1920.0f, 1080.0f, false, 0.0f},
        {200.0f, 0.0f, 1080.0f, false, 0.0f},
        {200.0f, 1920.0f, 0.0f, false, 0.0f},
        {200.0f, 40.0f, 1080.0f, false, 0.0f}, // no room beside the margins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.textWidth) + " on " + std::to_string(c.w) + "x" + std::to_string(c.h));
        const GFX::HudNoticeLayout l = GFX::HudNoticeLayoutFor(c.textWidth, c.w, c.h);
        ASSERT_EQ(l.shown, c.shown);
        if (!c.shown) continue;
        const float s = c.h / 1080.0f;
        EXPECT_NEAR(l.scale, c.scale, 1e-4f);
        EXPECT_NEAR(l.bandX + l.bandW * 0.5f, c.w * 0.5f, 0.01f);
        EXPECT_NEAR(l.bandW, c.textWidth * l.scale + 56.0f * s, 0.01f);
        EXPECT_LE(l.bandW, c.w * 0.9f + 0.01f);
        EXPECT_NEAR(l.bandY, 150.0f * s, 0.01f);
        EXPECT_NEAR(l.bandH, 64.0f * s, 0.01f);
        EXPECT_NEAR(l.textX, l.bandX + 28.0f * s, 0.01f);
        EXPECT_NEAR(l.textY, l.bandY + l.bandH * 0.5f, 0.01f);
    }
}

constexpr int W = 1280, H = 720;

TEST(HudNoticePicture, APlayerTakenOverIsShownAcrossTheTop)
{
    qvtest::GLContext* ctx = hud_picture::OpenContext();
    ASSERT_TRUE(ctx);
    ASSERT_TRUE(hud_picture::UseScreen(*ctx, W, H));
    qvImage* scene = qv_Image_Create("notice picture", W, H, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    ASSERT_TRUE(scene);
    const std::wstring text = L"Orrin has left. The computer plays on for Orrin.";
    hud_picture::CheckReference(hud_picture::DrawFrame(*ctx, scene, W, H, 0xFF30304A,
                                                       [&] {
                                                           GFX::DrawHudNotice(text, float(W), float(H));
                                                           GFX::DrawHudNotice(L"", float(W), float(H)); // nothing
                                                       }),
                                W, H, "hud_notice_720");
    qv_Image_Release(scene);
    hud_picture::ReleaseTargets();
}

} // namespace
