// The duel's own boxes drawn on the OpenGL device under Xvfb and llvmpipe at 1280 x 720, against
// committed reference pictures (tests/game/gfx/hud/references/hint_<name>_720.png): a three-page
// error box and a hint box, as the hint manager builds them in a duel, and the creatures-or-players
// panel and the four players' list of target questions, with our English texts.
// Every image a layout names is one white 64 x 64 picture with a soft edge; texts use the
// built-in font. BRANNOC_UPDATE_REFERENCES=1 writes the references instead of comparing.
#include "tests/game/gfx/hud/MessageBoxFixture.h"
#include "tests/game/gfx/hud/PictureHarness.h"
#include "tests/rules/duel/DuelFixture.h"

#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/QueryPresenter.h"

#include "engine/data/TextTable.h"

#include "rules/duel/Filter.h"
#include "rules/duel/Player.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

using namespace QV;

namespace {

constexpr int W = 1280, H = 720;

struct PictureServices : mb_test::Services {
    qvImage* Image(uint32_t handle) const override { return handle ? part : nullptr; }
    std::array<float, 4> VisibleArea() const override { return {0, 0, float(W), float(H)}; }
    qvImage* part = nullptr;
};

struct Screen720 : GFX::IHintServices {
    std::array<float, 2> Screen() const override { return {float(W), float(H)}; }
};

class HintPicture : public duel_test::BoardFixture {
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        ctx = hud_picture::OpenContext();
        ASSERT_TRUE(ctx);
        ASSERT_TRUE(hud_picture::UseScreen(*ctx, W, H));
        VOR::CDuelConfig setup = Config();
        setup.teams[0].slots[0].localInfo = std::make_shared<VOR::CPlayerLocalInfo>(0);
        ASSERT_TRUE(StartDuel(setup));
        ash = duel->GetTeamAt(0)->GetPlayerAt(0);
        services.players[0] = ash;
        services.devices[0] = 1;
        // Our English texts of the boxes.
        std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/TEXT_DUELTIME/BRANNOC_CORE.xml", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string data = text.str();
        ASSERT_EQ(qv_TextTable_LoadBuffer(qv_TextTable_Create(), data.data(), data.size(), "BRANNOC_CORE"), 0);
    }
    void TearDown() override
    {
        hud_picture::ReleaseTargets();
        BoardFixture::TearDown();
    }

    // Draws the manager's boxes once their openings ran out and compares with the reference.
    void Check(GFX::MessageBoxManager& manager, const std::string& name)
    {
        qvImage* scene = qv_Image_Create("hint picture", W, H, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        ASSERT_TRUE(scene);
        for (int i = 0; i < 5; ++i, services.now += 0.3f) {
            qv_Draw2D_ReturnAll();
            manager.Update();
        }
        const std::vector<uint32_t> got = hud_picture::DrawFrame(*ctx, scene, W, H, 0xFF30304A, [&] {
            services.hotspots.Prune();
            manager.Update();
        });
        qv_Image_Release(scene);
        hud_picture::CheckReference(got, W, H, "hint_" + name + "_720");
    }

    virtual VOR::CDuelConfig Config()
    {
        return duel_test::TwoPlayerConfig(VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_REMOTE_HUMAN);
    }

    qvtest::GLContext* ctx = nullptr;
    PictureServices services;
    mb_test::Images images;
    Screen720 screen;
    VOR::CPlayer* ash = nullptr;
};

GFX::LayoutContext Context720(mb_test::Images& images)
{
    GFX::LayoutContext c;
    c.screenWidth = float(W);
    c.screenHeight = float(H);
    c.images = &images;
    return c;
}

TEST_F(HintPicture, ThreePageErrorBox)
{
    services.part = hud_picture::SoftWhite();
    const GFX::LayoutContext context = Context720(images);
    GFX::MessageBoxManager manager(services, context);
    mb_test::SetOurLayouts(manager);
    GFX::HintManager hints(manager, screen);
    hints.Init();
    hints.ShowError(ash, nullptr, (1u << 3) | (1u << 9) | (1u << 14), false);
    ASSERT_NE(hints.ErrorBoxOf(ash), nullptr);
    EXPECT_EQ(hints.ErrorBoxOf(ash)->PageCount(), 3);
    Check(manager, "error");
    hints.Shutdown();
    manager.DestroyBoxes();
    qv_Image_Release(services.part);
}

TEST_F(HintPicture, HintBox)
{
    services.part = hud_picture::SoftWhite();
    const GFX::LayoutContext context = Context720(images);
    GFX::MessageBoxManager manager(services, context);
    mb_test::SetOurLayouts(manager);
    GFX::HintManager hints(manager, screen);
    hints.Init();
    ASSERT_TRUE(hints.ShowInGameHint(ash->GetTeam(), 3, true, false));
    ASSERT_NE(hints.HintBoxOf(ash), nullptr);
    Check(manager, "hint");
    hints.Shutdown();
    manager.DestroyBoxes();
    qv_Image_Release(services.part);
}

class TargetPicture : public HintPicture {
protected:
    VOR::CDuelConfig Config() override
    {
        VOR::CDuelConfig config = duel_test::TwoHeadedConfig();
        config.teams[0].slots[1].kind = VOR::PLAYER_KIND_REMOTE_HUMAN;
        config.teams[1].slots[0].kind = VOR::PLAYER_KIND_REMOTE_HUMAN;
        config.teams[1].slots[1].kind = VOR::PLAYER_KIND_REMOTE_HUMAN;
        return config;
    }
    // A target question over the filter type, presented once.
    void Present(GFX::QueryPresenter& presenter, int32_t filterType)
    {
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build("battlefield brine beast types=creature power=2 toughness=2\n"));
        VOR::CFilter filter(duel.get());
        filter.SetFilterType(filterType);
        VOR::TargetQueryRequest request;
        request.player = ash;
        request.source = ash->GetLibrary().front();
        request.filter = &filter;
        request.cancellable = true;
        ASSERT_TRUE(ash->StartTargetQuery(request, true));
        presenter.Update(*ash);
        ASSERT_NE(presenter.BoxOf(ash), nullptr);
    }
};

TEST_F(TargetPicture, CreaturesOrPlayersPanel)
{
    services.part = hud_picture::SoftWhite();
    const GFX::LayoutContext context = Context720(images);
    GFX::MessageBoxManager manager(services, context);
    mb_test::SetOurLayouts(manager);
    {
        GFX::QueryPresenter presenter(manager);
        Present(presenter, VOR::FILTER_TYPE_OBJECTS | VOR::FILTER_TYPE_PLAYERS);
        Check(manager, "creatures_or_players");
        presenter.Forget();
    }
    manager.DestroyBoxes();
    qv_Image_Release(services.part);
}

// A target question over players alone in a duel of four: the list of the four players, each
// a picture choice (one placeholder picture standing for every avatar), one of them highlighted.
TEST_F(TargetPicture, FourPlayerList)
{
    services.part = hud_picture::SoftWhite();
    const GFX::LayoutContext context = Context720(images);
    GFX::MessageBoxManager manager(services, context);
    mb_test::SetOurLayouts(manager);
    {
        GFX::QueryPresenter presenter(manager);
        Present(presenter, VOR::FILTER_TYPE_PLAYERS);
        GFX::MessageBox* box = presenter.BoxOf(ash);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Choices().size(), 4u);
        Check(manager, "four_player_list");
        presenter.Forget();
    }
    manager.DestroyBoxes();
    qv_Image_Release(services.part);
}

} // namespace
