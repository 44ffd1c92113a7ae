// The attack arrow's and target marker's models as the build makes them (data_gfx, drawn by
// gfxart), cloned by the duel overlay. The model files keep no materials, and a group without
// one is never drawn: every clone must draw its group with the model's own picture, see-through,
// from both sides and tinted by its lump's colour.
#include "game/gfx/sfx/SFXDuelOverlay.h"

#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GfxDevice.h"
#include "engine/render/Material.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/RenderLock.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "game/gfx/board/BoardResources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SFXTargetModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        std::string why;
        ASSERT_TRUE(GFX::MountBoardArt(root, why)) << why;
    }
    void TearDown() override
    {
        GFX::UnmountBoardArt(root);
        qv_Model_FreeAll();
        qv_Gfx_SetDevice(nullptr);
    }
    QV::FakeGfxDevice device;
    std::string root = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
};

// The drawn groups of a lump tree, each checked.
int PaintedGroups(QV::Lump* lump)
{
    int groups = 0;
    for (QV::Lump* l = lump; l; l = qv_Lump_NextInTree(l, lump)) {
        QV::Model* model = l->object ? l->object->GetModel() : nullptr;
        if (!model || !model->prep) continue;
        for (int g = 0; g < model->prep->groupCount(); ++g) {
            const QV::Material* material = qv_Model_GetGroupMaterial(model, g, l);
            EXPECT_NE(material, nullptr) << "group " << g << " of " << (l->name ? l->name : "?");
            if (!material) continue;
            ++groups;
            EXPECT_FALSE(material->textureSlots.empty() || material->textureSlots[0].image == nullptr);
            EXPECT_TRUE(material->drawFlags & QV_MDF_DOUBLE_SIDED);
            EXPECT_TRUE(material->drawFlags & QV_MDF_ALWAYS_TRANSLUCENT);
            EXPECT_TRUE(material->drawFlags & 0x1u) << "the lump's colour (the arrow's, the marker's) tints it";
        }
    }
    return groups;
}

} // namespace

TEST_F(SFXTargetModels, EveryCloneDrawsItsGroupWithTheModelsOwnPicture)
{
    QV::Lump* world = qv_Lump_New("WORLD");
    {
        GFX::SFXDuelOverlay overlay; // the default loaders: the models' and pictures' own paths
        overlay.SetWorldRoot(world);
        for (const bool combat : {true, false}) {
            SCOPED_TRACE(combat ? "COMBAT_TARGET" : "TARGET");
            for (int copy = 0; copy < 2; ++copy) {
                auto* lump = static_cast<QV::Lump*>(combat ? overlay.CloneCombatTarget(nullptr) : overlay.CloneTarget(nullptr));
                ASSERT_NE(lump, nullptr);
                EXPECT_EQ(lump->parent, world);
                EXPECT_EQ(PaintedGroups(lump), 1);
            }
        }
        // A clone deleted before the release, the rest by it; the models and paints with them.
        overlay.DeleteLump(world->child);
    }
    EXPECT_EQ(world->child, nullptr);
    qv_Lump_Destroy(world);
}

// A model whose picture is missing keeps its groups unpainted (drawn by nothing) and still
// clones: the arrows keep their places and their lumps.
TEST_F(SFXTargetModels, AModelWithoutItsPictureStillClones)
{
    GFX::SFXDuelOverlay overlay;
    int asked = 0;
    overlay.loadPicture = [&](const std::string&) -> qvImage* { return ++asked, nullptr; };
    auto* lump = static_cast<QV::Lump*>(overlay.CloneCombatTarget(nullptr));
    ASSERT_NE(lump, nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_NE(overlay.CloneCombatTarget(nullptr), nullptr);
    EXPECT_EQ(asked, 1) << "the model is painted once, when it loads";
    overlay.Release();
}
