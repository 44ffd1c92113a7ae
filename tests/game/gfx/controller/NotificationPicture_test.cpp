// The perspective and reveal notes drawn on the OpenGL device under Xvfb and llvmpipe at
// 1280 x 720 with the painter the duel uses, against committed reference pictures
// (tests/game/gfx/hud/references/notification_<kind>_720.png): the plate is a dark 64 x 64 part
// with a lighter rim, the text the built-in font. BRANNOC_UPDATE_REFERENCES=1 writes the
// references.
#include "tests/game/gfx/hud/PictureHarness.h"

#include "game/gfx/controller/Notifications.h"

#include "engine/render/Font.h"

using namespace QV;

namespace {

constexpr int W = 1280, H = 720;

// A dark plate whose outer rows lighten, so that the white text and the corners show.
qvImage* DarkPlate()
{
    qvImage* image = qv_Image_Create("notification plate", 64, 64, QV_IMAGE_ARGB8888, 0, 0);
    image->flags2 |= QV_IMG2_SINGLE_LEVEL;
    qv_Image_ReleaseDeviceObjects(image);
    EXPECT_EQ(qv_Image_CreateDeviceObjects(image), 0);
    EXPECT_EQ(qv_LockImgMap(image, -1), 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int edge = std::min({x, y, 63 - x, 63 - y});
            const uint8_t shade = uint8_t(edge < 4 ? 150 - edge * 30 : 20);
            qv_Image_SetPixel(image, x, y, 230, shade, shade, uint8_t(shade + 10));
        }
    EXPECT_EQ(qv_Image_Unlock(image, -1), 0);
    return image;
}

class NotificationPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = hud_picture::OpenContext();
        ASSERT_TRUE(ctx);
        ASSERT_TRUE(hud_picture::UseScreen(*ctx, W, H));
        plate = DarkPlate();
    }
    void TearDown() override
    {
        if (plate)
            qv_Image_Release(plate);
        hud_picture::ReleaseTargets();
    }
    void Check(GFX::Notifications& notes, const GFX::NotificationFacts& facts, const std::string& name)
    {
        qvImage* scene = qv_Image_Create("notification picture", W, H, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        ASSERT_TRUE(scene);
        qvFont* font = qv_Font_GetDefault();
        GFX::NotificationPainter painter(plate, font, font);
        const std::vector<uint32_t> got =
            hud_picture::DrawFrame(*ctx, scene, W, H, 0xFF30304A, [&] { notes.Draw(facts, painter); });
        qv_Image_Release(scene);
        hud_picture::CheckReference(got, W, H, "notification_" + name + "_720");
    }
    qvtest::GLContext* ctx = nullptr;
    qvImage* plate = nullptr;
};

TEST_F(NotificationPicture, ThePerspectiveNoteAtItsBrightest)
{
    GFX::Notifications notes(L"You are watching from %s's side", L"Revealed");
    GFX::NotificationFacts facts;
    facts.screenWidth = float(W);
    facts.screenHeight = float(H);
    facts.localIsViewpoint = false;
    facts.localName = L"Ysolde";
    facts.gameSeconds = 0.25f; // the pulse's top
    Check(notes, facts, "perspective");
}

TEST_F(NotificationPicture, ARevealHalfFaded)
{
    GFX::Notifications notes(L"%s", L"Revealed");
    int entry = 0;
    GFX::NotificationFacts facts;
    facts.screenWidth = float(W);
    facts.screenHeight = float(H);
    facts.presentation = 1.0f;
    facts.gameSeconds = 0.25f;
    facts.revealedEntry = &entry;
    facts.systemSeconds = 5.0f;
    notes.Update(facts); // starts
    facts.systemSeconds = 6.75f;
    Check(notes, facts, "reveal_half");
}

} // namespace
