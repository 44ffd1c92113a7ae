// The duel's scene through a seeded duel of our set: loaded on the first frame over the
// presentation, updated every frame after it; a coin toss started and ended as the rules do
// shows the coin (its model shown while the toss is on screen, hidden again after the fade-out), every placed card's face
// hangs under the board's root, a display device reset builds every face again, and the
// release leaves no face, no coin model and no builder behind. The rules' planar die rolls land
// the table's die on the face rolled while the table is loaded, and reach nothing after.
#include "game/gfx/PresentedBoard.h"

#include "game/gfx/board/DuelScene.h"

#include "engine/data/ConfigFile.h"
#include "engine/maths/Matrix.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "rules/duel/Player.h"

#include <cmath>

namespace {

class DuelSceneRun : public gfx_test::DeviceDuelFixture {};

} // namespace

TEST_F(DuelSceneRun, LoadedUpdatedResetAndReleasedAroundAWholeDuel)
{
    GFX::DuelScene scene;
    std::string why;
    ASSERT_TRUE(scene.MountArt(std::string(BRANNOC_BINARY_DIR) + "/data_gfx", why)) << why;
    int64_t frames = 0, coinShown = 0, misplaced = 0, pilesShown = 0, toldAgain = 0, lifted = 0;
    bool reset = false, released = false;
    size_t facesBeforeReset = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
        if (!scene.Loaded() && !released) {
            ASSERT_NE(GFX::GfxSettings::Get(), nullptr);
            ASSERT_TRUE(scene.Load(presentation, *GFX::GfxSettings::Get(), GFX::TableLayout::LAYOUT_2P, why)) << why;
            EXPECT_EQ(GFX::CCard::FaceBuilder(), scene.Faces());
            EXPECT_NE(presentation.Coin().model, nullptr);
        }
    };
    hooks.afterPresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float now) {
        // From frame 1000 the pointer rests on a card on the table (lifted towards the eye).
        if (frames >= 1000 && scene.Loaded() && scene.Board() != nullptr) {
            const GFX::CCard* rest = nullptr;
            for (GFX::CCard* card : presentation.Cards())
                if (card->face != nullptr && card->Object().GetZone() == VOR::ZONE_BATTLEFIELD) {
                    rest = card;
                    break;
                }
            scene.Board()->SetHovered(0, rest);
        }
        scene.Update(now);
        ++frames;
        // The board's tree is tracked: the same frame updated again moves nothing and tells
        // nothing, so a kept capture of the duel's view finds the tree unchanged.
        if (scene.Loaded()) {
            const uint64_t stamp = qv_Lump_TreeStamp(scene.Root(), nullptr);
            EXPECT_NE(stamp, 0u);
            scene.Update(now);
            if (qv_Lump_TreeStamp(scene.Root(), nullptr) != stamp)
                ++toldAgain;
            if (scene.Board() != nullptr && scene.Board()->LiftedLump() != nullptr)
                ++lifted;
        }
        // The scene's markers follow the board: both libraries' piles stand while they hold cards.
        if (scene.Loaded()) {
            ASSERT_NE(scene.Markers(), nullptr);
            if (scene.Markers()->Library(0).Visible() && scene.Markers()->Library(1).Visible())
                ++pilesShown;
        }
        const GFX::CoinToss& coin = presentation.Coin();
        if (coin.model != nullptr && (coin.model->flags & GFX::CoinToss::MODEL_HIDDEN) == 0)
            ++coinShown;
        for (GFX::CCard* card : presentation.Cards())
            if (card->face != nullptr && card->placements[GFX::CCard::TABLE_PLACEMENT].set &&
                card->face->root->parent != scene.Root())
                ++misplaced;
        if (frames == 900 && !reset) {
            facesBeforeReset = scene.Faces()->FaceCount();
            scene.OnDisplayDeviceReset();
            reset = true;
            EXPECT_EQ(scene.Faces()->FaceCount(), facesBeforeReset);
        }
        // A toss as the rules start and end one (the headless duel tosses none of its own).
        if (frames == 100)
            presentation.StartCoinToss(1);
        if (frames == 250)
            presentation.EndCoinToss();
        if (frames == 1900) {
            EXPECT_TRUE(coin.model == nullptr || (coin.model->flags & GFX::CoinToss::MODEL_HIDDEN) != 0);
            scene.Release();
            released = true;
            EXPECT_EQ(presentation.Coin().model, nullptr);
            EXPECT_EQ(GFX::CCard::FaceBuilder(), nullptr);
            for (GFX::CCard* card : presentation.Cards())
                EXPECT_EQ(card->face, nullptr);
        }
    };
    Play(5, 2000, hooks);
    EXPECT_TRUE(reset);
    EXPECT_GT(facesBeforeReset, 30u);
    EXPECT_GT(coinShown, 30); // the opening toss is on screen for a while
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(toldAgain, 0) << "of " << frames << " frames";
    EXPECT_GT(lifted, 100); // the hovered card's lift was among them
    EXPECT_GT(pilesShown, 1000);
    EXPECT_FALSE(scene.Loaded());
}

TEST_F(DuelSceneRun, EachLoadAndReleaseLeavesTheRenderResourcesAsTheyWere)
{
    // The same scene loaded and released three times over a presentation of no cards: from the
    // second time on the engine's images and materials come back to their count.
    const std::string layout = CardLayoutText();
    QV::CConfigFile config(layout.c_str(), layout.size(), "CARD_LAYOUT.XML");
    std::vector<std::pair<size_t, size_t>> after;
    for (int round = 0; round < 3; ++round) {
        GFX::DuelScene scene;
        std::string why;
        ASSERT_TRUE(scene.MountArt(std::string(BRANNOC_BINARY_DIR) + "/data_gfx", why)) << why;
        {
            GFX::GfxSettings settings(&scene.Resources());
            settings.Load(&config);
            GFX::CDuelPresentation presentation(settings);
            ASSERT_TRUE(scene.Load(presentation, settings, GFX::TableLayout::LAYOUT_2P, why)) << why;
            presentation.StartCoinToss(0);
            scene.Update(1.0f);
            scene.Release();
        }
        after.emplace_back(qv_Image_Count(), qv_Material_Count());
    }
    EXPECT_EQ(after[1], after[0]);
    EXPECT_EQ(after[2], after[1]);
}

TEST_F(DuelSceneRun, TheRulesRollsLandTheTablesDieOnTheFaceRolled)
{
    // The die numbers a roll as the rules do.
    static_assert(GFX::PlanarDie::RESULT_BLANK == VOR::CPlayer::PLANAR_BLANK);
    static_assert(GFX::PlanarDie::RESULT_CHAOS == VOR::CPlayer::PLANAR_CHAOS);
    static_assert(GFX::PlanarDie::RESULT_RIFT == VOR::CPlayer::PLANAR_RIFTWALK);
    const std::string layout = CardLayoutText();
    QV::CConfigFile config(layout.c_str(), layout.size(), "CARD_LAYOUT.XML");
    GFX::DuelScene scene;
    std::string why;
    ASSERT_TRUE(scene.MountArt(std::string(BRANNOC_BINARY_DIR) + "/data_gfx", why)) << why;
    GFX::GfxSettings settings(&scene.Resources());
    settings.Load(&config);
    EXPECT_EQ(settings.fieldOfView16x9, 45.0f); // our card layout's
    settings.fieldOfView16x9 = 38.0f;
    GFX::CDuelPresentation presentation(settings);
    // Without a table a roll shows nothing (and is still the last the rules showed).
    presentation.ShowPlanarDie(nullptr, VOR::CPlayer::PLANAR_CHAOS);
    EXPECT_EQ(presentation.LastPlanarDieResult(), VOR::CPlayer::PLANAR_CHAOS);
    ASSERT_TRUE(scene.Load(presentation, settings, GFX::TableLayout::LAYOUT_2P, why)) << why;
    EXPECT_EQ(presentation.PlanarDieView(), &scene.Die());
    EXPECT_EQ(scene.Board()->SeatCameraObject(0)->fov, 38.0f); // the cameras take the settings' field of view
    QV::Lump* die = scene.Activator().Lump();
    ASSERT_NE(die, nullptr);
    // It stands under the board's overlay, drawn after the table's cards, its faces painted with
    // our die's picture (read without a material library the model has none).
    EXPECT_EQ(die->parent, scene.Board()->Overlay());
    size_t groups = 0, painted = 0;
    for (QV::Lump* l = die; l != nullptr; l = qv_Lump_NextInTree(l, die)) {
        const QV::Model* model = l->object != nullptr ? l->object->GetModel() : nullptr;
        if (model == nullptr || model->prep == nullptr)
            continue;
        for (const qvModelGroup& group : model->prep->material_groups) {
            ++groups;
            const QV::Material* m = group.material;
            if (m != nullptr && !m->textureSlots.empty() && m->textureSlots[0].image != nullptr)
                ++painted;
        }
    }
    EXPECT_GT(groups, 0u);
    EXPECT_EQ(painted, groups);
    // A duel without planes hides it (neither drawn nor picked); shown again, it is drawn.
    const auto hiddenParts = [die] {
        size_t n = 0;
        for (QV::Lump* l = die; l != nullptr; l = qv_Lump_NextInTree(l, die))
            n += (l->flags & LUMP_OBJECT_HIDDEN) != 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(hiddenParts(), 0u);
    scene.Activator().SetShown(false);
    EXPECT_FALSE(scene.Activator().IsShown());
    EXPECT_GT(hiddenParts(), 0u);
    EXPECT_EQ(hiddenParts(), [die] { size_t n = 0; for (QV::Lump* l = die; l; l = qv_Lump_NextInTree(l, die)) ++n; return n; }());
    scene.Activator().SetShown(true);
    EXPECT_EQ(hiddenParts(), 0u);
    const qvV3 at = die->matrix.P;
    float now = 2.0f;
    for (const int32_t rolled : {VOR::CPlayer::PLANAR_RIFTWALK, VOR::CPlayer::PLANAR_BLANK, VOR::CPlayer::PLANAR_CHAOS}) {
        SCOPED_TRACE(rolled);
        // As the rules show a roll: through the presentation services.
        static_cast<VOR::IPresentationServices&>(presentation).ShowPlanarDie(nullptr, rolled);
        const qvV3 rest = GFX::PlanarDie::RestingAngles(rolled);
        qvM34 want;
        qv_M34_FromEuler(rest.x, rest.y, rest.z, want);
        const auto resting = [&] {
            const float* got = &die->matrix.X.x;
            const float* expected = &want.X.x;
            for (int i = 0; i < 9; ++i)
                if (std::fabs(got[i] - expected[i]) > 1e-3f)
                    return false;
            return true;
        };
        for (int frame = 0; frame < 10; ++frame)
            scene.Update(now += 1.0f / 30.0f);
        EXPECT_FALSE(resting());                 // still tumbling a third of a second in
        for (int frame = 0; frame < 35; ++frame) // the roll takes a second
            scene.Update(now += 1.0f / 30.0f);
        EXPECT_EQ(scene.Die().LastResult(), rolled);
        EXPECT_TRUE(resting());
        EXPECT_EQ(die->matrix.P.x, at.x); // it tumbles where it stands
        EXPECT_EQ(die->matrix.P.z, at.z);
    }
    // The three faces differ, so each result above landed on its own.
    EXPECT_NE(GFX::PlanarDie::RestingAngles(0).x, GFX::PlanarDie::RestingAngles(1).x);
    EXPECT_NE(GFX::PlanarDie::RestingAngles(1).x, GFX::PlanarDie::RestingAngles(2).x);
    scene.Release();
    EXPECT_EQ(presentation.PlanarDieView(), nullptr);
    presentation.ShowPlanarDie(nullptr, VOR::CPlayer::PLANAR_BLANK); // reaches no released die
    EXPECT_EQ(presentation.LastPlanarDieResult(), VOR::CPlayer::PLANAR_BLANK);
}
