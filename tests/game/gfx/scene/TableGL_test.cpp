// The table on screen: a seeded duel of two computer seats of our set, the presentation moving
// the card models and the board's scene placing their faces on the felt, drawn from seat 0's
// duel camera at 1280 x 720 under Xvfb and llvmpipe and compared with our references at a few
// frames: the felt, lands, creatures and other permanents in both seats' rows, the hand in its
// row before the seat, the piles' cards.
#include "BoardPicture.h"
#include "game/gfx/PresentedDuel.h"

#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/CardFace.h"

#include "engine/render/Font.h"

#include <memory>

namespace {

class TableGL : public gfx_test::PresentedDuelFixture {
protected:
    void SetUp() override
    {
        gfx_test::PresentedDuelFixture::SetUp();
        std::string error;
        ASSERT_TRUE(picture.Start(error)) << error;
        root = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
        ASSERT_TRUE(GFX::MountBoardArt(root, error)) << error;
        font = qv_Font_Load("\\Art_Assets\\fonts\\card_sans");
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        GFX::CCard::SetFaceBuilder(nullptr);
        if (font)
            qv_Font_Release(font);
        picture.Stop();
        qv_Model_FreeAll();
        GFX::UnmountBoardArt(root);
        gfx_test::PresentedDuelFixture::TearDown();
    }
    board_test::BoardPicture picture;
    std::string root;
    qvFont* font = nullptr;
};

} // namespace

TEST_F(TableGL, TwoSeatsAtTheirRows)
{
    GFX::BoardResources resources;
    const std::string layout = CardLayoutText();
    QV::CConfigFile config(layout.c_str(), layout.size(), "CARD_LAYOUT.XML");
    GFX::GfxSettings settings(&resources);
    settings.Load(&config);
    auto faces = std::make_unique<GFX::CardFaces>(resources, settings, font);
    GFX::CCard::SetFaceBuilder(faces.get());
    std::unique_ptr<GFX::BoardScene> scene;
    const struct {
        int64_t frame;
        const char* name;
    } shots[] = {{600, "table_2p_early"}, {1800, "table_2p_later"}};
    int64_t frame = 0;
    size_t next = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
        if (!scene) {
            scene = std::make_unique<GFX::BoardScene>(resources,
                                                      presentation.GetTableLayout().Get(GFX::TableLayout::LAYOUT_2P));
            std::string why;
            ASSERT_TRUE(scene->Load(why)) << why;
            qv_Lump_Attach(scene->Root(), picture.world->root);
        }
        scene->Update(presentation);
        ++frame;
        if (next < std::size(shots) && frame == shots[next].frame) {
            qvImage* target = picture.Target(shots[next].name);
            picture.Draw(target, scene->SeatCamera(0), scene->SeatCameraObject(0));
            picture.Compare(picture.Pixels(target), shots[next].name);
            ++next;
        }
    };
    const auto run = Play(3, 1800, hooks);
    EXPECT_EQ(next, std::size(shots)) << run.result.frames << " frames";
    if (scene) {
        qv_Lump_Detach(scene->Root());
        scene.reset();
    }
    GFX::CCard::SetFaceBuilder(nullptr);
    faces.reset();
}
