// The waiting panel: its place and fading for the screen, the spinner's turn, and what it queues
// on the 2-D draw queue of the fake device; and the blocking waits' screen drawn the same way.
#include "game/network/NetWaitingOverlay.h"
#include "game/network/NetWaitingScreen.h"

#include "engine/data/FileSystem.h"
#include "engine/render/Draw2D.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/TextDraw.h"
#include "engine/render/TextureFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace NET;
using namespace QV;

TEST(NetWaitingOverlayLayout, ThePanelScalesWithTheScreensHeightAndFades)
{
    struct Case {
        const char* what;
        float width, height;
        uint32_t frame;
        float delay, pulse;
        float x, y, w, h, angle, alpha, textAlpha;
    } cases[] = {
        {"1080 lines", 1920, 1080, 0, 0.0f, 1.0f, 560, 508, 800, 64, 0, 1, 1},
        {"540 lines, a wide screen", 1280, 540, 10, 0.25f, 0.5f, 440, 254, 400, 32, 40, 0.75f, 0.375f},
        {"a whole turn later", 1920, 1080, 90, 0.0f, 1.0f, 560, 508, 800, 64, 0, 1, 1},
        {"frame 89", 1920, 1080, 89, 0.0f, 1.0f, 560, 508, 800, 64, 356, 1, 1},
        {"a presentation longer than the wait hides it", 1920, 1080, 0, 1.5f, 1.0f, 560, 508, 800, 64, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NetOverlayLayout l = NetWaitingOverlayLayout(c.width, c.height, c.frame, c.delay, c.pulse, 18.0f);
        EXPECT_FLOAT_EQ(l.x, c.x);
        EXPECT_FLOAT_EQ(l.y, c.y);
        EXPECT_FLOAT_EQ(l.w, c.w);
        EXPECT_FLOAT_EQ(l.h, c.h);
        EXPECT_FLOAT_EQ(l.angle, c.angle);
        EXPECT_FLOAT_EQ(l.alpha, c.alpha);
        EXPECT_FLOAT_EQ(l.textAlpha, c.textAlpha);
        // The spinner sits at the panel's left, as high as the panel; the text is 36 lines high
        // for every 1080.
        EXPECT_FLOAT_EQ(l.spinnerX, c.x + c.h / 2);
        EXPECT_FLOAT_EQ(l.spinnerSize, c.h);
        EXPECT_FLOAT_EQ(l.textScale, 36.0f * c.height / 1080.0f / 18.0f);
        EXPECT_FLOAT_EQ(l.textX, c.width / 2);
    }
    // No screen yet: nothing to draw.
    const NetOverlayLayout none = NetWaitingOverlayLayout(0, 0, 0, 0, 1, 18);
    EXPECT_FLOAT_EQ(none.w, 0.0f);
    EXPECT_FLOAT_EQ(none.textScale, 0.0f);
}

class NetWaitingOverlayDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = 640;
        params.height = 540;
        device = std::make_unique<FakeGfxDevice>(params);
        ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
        panel = qv_Image_Create("panel", 64, 64, QV_IMAGE_ARGB8888, 0, 0);
        spinner = qv_Image_Create("spinner", 32, 32, QV_IMAGE_ARGB8888, 0, 0);
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(spinner, nullptr);
    }
    void TearDown() override
    {
        overlay.Release();
        qv_Draw2D_ReturnAll();
        qv_Image_Release(panel);
        qv_Image_Release(spinner);
        qv_Display_Close();
    }
    // The queued image quad of the spinner (the one on its image).
    const qvDraw2DItem* SpinnerItem() const
    {
        for (const qvDraw2DItem* i = qv_Draw2D_Head(); i; i = i->next)
            if (i->kind == QV_DRAW2D_IMAGE && i->image == spinner) return i;
        return nullptr;
    }
    qvPresentParams params;
    std::unique_ptr<FakeGfxDevice> device;
    qvImage* panel = nullptr;
    qvImage* spinner = nullptr;
    CNetWaitingOverlay overlay;
};

TEST_F(NetWaitingOverlayDraw, ThePanelTheTurningSpinnerAndTheTextAreQueued)
{
    overlay.Use(panel, spinner, nullptr, "");
    overlay.Draw(640, 540, 0.0f);
    // The frame's three strips and the spinner.
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 4u);
    const qvDraw2DItem* first = SpinnerItem();
    ASSERT_NE(first, nullptr);
    const float x0 = first->x[0], y0 = first->y[0];
    EXPECT_EQ(first->colour[0] >> 24, 0xFFu);
    qv_Draw2D_ReturnAll();
    // The next frame the spinner has turned by 4 degrees about its centre.
    overlay.Draw(640, 540, 0.5f);
    const qvDraw2DItem* next = SpinnerItem();
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(std::fabs(next->x[0] - x0) < 0.01f && std::fabs(next->y[0] - y0) < 0.01f);
    EXPECT_NEAR(double(next->colour[0] >> 24), 128.0, 1.0); // half faded
    EXPECT_EQ(overlay.Frames(), 2u);
    qv_Draw2D_ReturnAll();
    // Hidden behind a long presentation: nothing queued.
    overlay.Draw(640, 540, 1.0f);
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 0u);
    // Without images nothing of theirs is drawn; the text goes through the font, whose scale and
    // colours stay as they were.
    qvFont* font = qv_Font_GetDefault();
    ASSERT_NE(font, nullptr);
    const float scaleX = font->scaleX;
    const uint32_t corner = font->corners[0];
    size_t glyphs = 0;
    const qvGlyphEmitter before = qv_Text_SetEmitter([&](const qvTextQuad&) { ++glyphs; });
    overlay.Use(nullptr, nullptr, font, "WAIT");
    overlay.Draw(640, 540, 0.0f);
    qv_Text_SetEmitter(before);
    EXPECT_EQ(glyphs, 4u);
    EXPECT_EQ(SpinnerItem(), nullptr);
    EXPECT_FLOAT_EQ(font->scaleX, scaleX);
    EXPECT_EQ(font->corners[0], corner);
}

// The waiting screen's renderer sink over the same device: one frame queues the background over
// the screen's height, the panel's three strips and the text, then runs the present hook once.
class NetWaitingScreenDrawTest : public NetWaitingOverlayDraw {
protected:
    void SetUp() override
    {
        NetWaitingOverlayDraw::SetUp();
        background = qv_Image_Create("background", 64, 32, QV_IMAGE_ARGB8888, 0, 0);
        ASSERT_NE(background, nullptr);
        sink.present = [this] {
            ++presents;
            queuedAtPresent = qv_Draw2D_QueuedCount();
        };
    }
    void TearDown() override
    {
        NetWaitingScreen() = {};
        sink.Release();
        qv_Image_Release(background);
        NetWaitingOverlayDraw::TearDown();
    }
    std::vector<const qvDraw2DItem*> ItemsOn(const qvImage* image) const
    {
        std::vector<const qvDraw2DItem*> out;
        for (const qvDraw2DItem* i = qv_Draw2D_Head(); i; i = i->next)
            if (i->image == image) out.push_back(i);
        return out;
    }
    qvImage* background = nullptr;
    CNetWaitingScreenDraw sink;
    int presents = 0;
    size_t queuedAtPresent = 0;
};

TEST_F(NetWaitingScreenDrawTest, AFrameQueuesTheBackgroundThePanelAndTheTextThenPresents)
{
    qvFont* font = qv_Font_GetDefault();
    ASSERT_NE(font, nullptr);
    const float scaleX = font->scaleX;
    const uint32_t corner = font->corners[0];
    sink.Use(background, panel, font);
    NetWaitingScreenContext& s = NetWaitingScreen();
    s = {};
    sink.Install(s, "en", 640, 540);
    EXPECT_EQ(s.sink, &sink);
    EXPECT_FLOAT_EQ(s.backgroundHeight, 32.0f);
    EXPECT_TRUE(s.panelAndFont);
    s.pulse = [] { return 1.0f; };
    std::vector<qvTextQuad> glyphs;
    const qvGlyphEmitter before = qv_Text_SetEmitter([&](const qvTextQuad& q) { glyphs.push_back(q); });
    EXPECT_TRUE(NetWaitingScreenFrame("CREATE_SESSION_MESSAGE"));
    qv_Text_SetEmitter(before);
    EXPECT_EQ(presents, 1);
    // The background, 32 pixels high, is scaled to the 540 lines and centred: 1080 wide.
    const std::vector<const qvDraw2DItem*> back = ItemsOn(background);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->kind, QV_DRAW2D_IMAGE);
    EXPECT_NEAR(back[0]->x[0], 320.0f - 540.0f - 0.5f, 0.01f);
    EXPECT_NEAR(back[0]->y[0], -0.5f, 0.01f);
    EXPECT_NEAR(back[0]->x[2], 320.0f + 540.0f - 0.5f, 0.01f);
    EXPECT_NEAR(back[0]->y[2], 540.0f - 0.5f, 0.01f);
    EXPECT_EQ(back[0]->colour[0], 0xFFFFFFFFu);
    // The panel's strips: 400 by 32 for 540 lines, its left edge at 320 - 0.52 x 400, its centre
    // 100 lines above the bottom, opaque white.
    const std::vector<const qvDraw2DItem*> strips = ItemsOn(panel);
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 4u);
    EXPECT_EQ(queuedAtPresent, 4u) << "everything is queued before the frame is presented";
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    const std::vector<qvDraw2DVertex>& vertices = qv_Draw2D_Vertices();
    for (const qvDraw2DItem* strip : strips) {
        for (int v = strip->first; v < strip->first + strip->count; ++v) {
            EXPECT_EQ(vertices[size_t(v)].colour >> 24, 0xFFu);
            left = std::min(left, vertices[size_t(v)].x);
            right = std::max(right, vertices[size_t(v)].x);
            top = std::min(top, vertices[size_t(v)].y);
            bottom = std::max(bottom, vertices[size_t(v)].y);
        }
    }
    EXPECT_NEAR(left, 112.0f, 1.0f);
    EXPECT_NEAR(right, 512.0f, 1.0f);
    EXPECT_NEAR(top, 424.0f, 1.0f);
    EXPECT_NEAR(bottom, 456.0f, 1.0f);
    // The text in 0xCCCCCC, centred on the panel's middle, in the font it was given, which keeps
    // its own scale and colours.
    ASSERT_FALSE(glyphs.empty());
    float textLeft = 1e9f, textRight = -1e9f, textTop = 1e9f, textBottom = -1e9f;
    for (const qvTextQuad& q : glyphs) {
        EXPECT_EQ(q.colours[0], 0xFFCCCCCCu);
        textLeft = std::min(textLeft, q.left);
        textRight = std::max(textRight, q.right);
        textTop = std::min(textTop, q.top);
        textBottom = std::max(textBottom, q.bottom);
    }
    EXPECT_NEAR((textLeft + textRight) / 2, 320.0f, 8.0f);
    EXPECT_NEAR((textTop + textBottom) / 2, 440.0f, 8.0f);
    EXPECT_FLOAT_EQ(font->scaleX, scaleX);
    EXPECT_EQ(font->corners[0], corner);
    qv_Draw2D_ReturnAll();

    // Nothing loaded: the frame is presented with nothing queued.
    sink.Use(nullptr, nullptr, nullptr);
    sink.Install(s, "en", 640, 540);
    EXPECT_FLOAT_EQ(s.backgroundHeight, 0.0f);
    EXPECT_FALSE(s.panelAndFont);
    EXPECT_TRUE(NetWaitingScreenFrame("JOINING_SESSION_MESSAGE"));
    EXPECT_EQ(presents, 2);
    EXPECT_EQ(queuedAtPresent, 0u);
    // A quit asked for: nothing drawn, nothing presented, the caller's loop told to end.
    sink.Use(background, panel, font);
    sink.Install(s, "en", 640, 540);
    s.quitAsked = [] { return true; };
    EXPECT_FALSE(NetWaitingScreenFrame("JOINING_SESSION_MESSAGE"));
    EXPECT_EQ(presents, 2);
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 0u);
}

// The art we ship: the screen finds its background and panel under the names it loads, and sets
// its message in a copy of the default font where the language's own font is not shipped (the
// default font itself keeps its scale). The loaded-peer overlay finds its panel and spinner.
TEST_F(NetWaitingScreenDrawTest, TheShippedArtIsFoundAndTheMessageFallsBackToTheDefaultFont)
{
    const std::string art = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
    qv_Image_InstallFileReaders();
    ASSERT_EQ(qv_FileSystem_MountFolder(art, "#TEXTURE", 0), 0);
    qvFont* shared = qv_Font_GetDefault();
    ASSERT_NE(shared, nullptr);
    const float sharedScale = shared->scaleX;
    for (const char* language : {"en", "ja", "ru"}) {
        SCOPED_TRACE(language);
        sink.Load(language, 1280, 720);
        NetWaitingScreenContext& s = NetWaitingScreen();
        s = {};
        sink.Install(s, language, 1280, 720);
        EXPECT_FLOAT_EQ(s.backgroundHeight, 540.0f);
        EXPECT_TRUE(s.panelAndFont);
        s.pulse = [] { return 1.0f; };
        size_t glyphs = 0;
        const qvGlyphEmitter before = qv_Text_SetEmitter([&](const qvTextQuad&) { ++glyphs; });
        EXPECT_TRUE(NetWaitingScreenFrame("CREATE_SESSION_MESSAGE"));
        qv_Text_SetEmitter(before);
        // The background's quad and the panel's three strips, on real pictures, then the text.
        size_t images = 0;
        for (const qvDraw2DItem* i = qv_Draw2D_Head(); i; i = i->next)
            if (i->image) {
                ++images;
                EXPECT_GT(i->image->width, 0u);
            }
        EXPECT_EQ(images, 4u);
        EXPECT_EQ(queuedAtPresent, 4u);
        EXPECT_GT(glyphs, 0u);
        EXPECT_FLOAT_EQ(shared->scaleX, sharedScale);
        qv_Draw2D_ReturnAll();
        sink.Release();
        EXPECT_FLOAT_EQ(shared->scaleX, sharedScale);
    }
    qv_ImageLoader_PushSync();
    overlay.Load();
    qv_ImageLoader_PopSync();
    overlay.Draw(1280, 720, 0.0f);
    size_t overlayImages = 0;
    for (const qvDraw2DItem* i = qv_Draw2D_Head(); i; i = i->next)
        if (i->image) ++overlayImages;
    EXPECT_EQ(overlayImages, 4u) << "the panel's three strips and the spinner";
    overlay.Release();
    qv_Draw2D_ReturnAll();
    qv_FileSystem_UnmountFolder(art);
}

} // namespace
