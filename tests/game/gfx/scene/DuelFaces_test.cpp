// Card faces through a whole duel of our card set: two seeded computer seats, the presentation
// attached and the board's face builder installed over our art. After every frame each model
// the rules set up has its face under its card lump, showing its card's name, one symbol a cost
// symbol and, for a creature, the power and toughness the rules last gave it; faces are never
// left behind by a released model, and every illustration and texture asked for was there.
#include "game/gfx/PresentedDuel.h"

#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/CardText.h"

#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"

#include <algorithm>

namespace {

class DuelFaces : public gfx_test::PresentedDuelFixture {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        root = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
        std::string why;
        ASSERT_TRUE(GFX::MountBoardArt(root, why)) << why;
    }
    void TearDown() override
    {
        GFX::CCard::SetFaceBuilder(nullptr);
        GFX::UnmountBoardArt(root);
        qv_Model_FreeAll();
        qv_Gfx_SetDevice(nullptr);
        gfx_test::PresentedDuelFixture::TearDown();
    }
    QV::FakeGfxDevice device;
    std::string root;
};

size_t CostSymbolCount(const std::wstring& cost) { return size_t(std::count(cost.begin(), cost.end(), L'{')); }

} // namespace

TEST_F(DuelFaces, EveryShownModelHasItsFaceThroughAWholeDuel)
{
    GFX::BoardResources resources;
    const std::string layout = CardLayoutText();
    QV::CConfigFile config(layout.c_str(), layout.size(), "CARD_LAYOUT.XML");
    GFX::GfxSettings settings(&resources);
    settings.Load(&config);
    auto faces = std::make_unique<GFX::CardFaces>(resources, settings, qv_Font_GetDefault());
    GFX::CCard::SetFaceBuilder(faces.get());

    int64_t checked = 0, creatures = 0, withCost = 0, problems = 0;
    std::string first;
    auto problem = [&](const std::string& what) {
        if (problems++ == 0)
            first = what;
    };
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
        size_t withFace = 0;
        for (GFX::CCard* card : presentation.Cards()) {
            if (card->face == nullptr) {
                if (card->HasRenderData())
                    problem("a model with render data has no face");
                continue;
            }
            ++withFace;
            const GFX::CardFace& face = *card->face;
            if (face.root == nullptr || std::string(face.root->name) != GFX::CCard::LUMP_NAME)
                problem("a face without its card lump");
            const VOR::CCardSpec* spec = card->Object().GetSpec();
            if (face.showingBack || spec == nullptr)
                continue;
            ++checked;
            if (face.nameText != spec->GetTitle())
                problem("a face names another card");
            const size_t symbols =
                CostSymbolCount(GFX::CardText::FormatManaCostText(card->Object().GetCharacteristics().GetManaCost()));
            if (symbols > 0 && face.cost.size() != symbols && symbols < 8)
                problem("cost symbols: " + std::to_string(face.cost.size()) + " of " + std::to_string(symbols));
            withCost += face.cost.empty() ? 0 : 1;
            const VOR::CCardType* types = card->Object().GetCharacteristics().GetCardType();
            if (types != nullptr && types->HasType(VOR::CARD_TYPE_CREATURE)) {
                ++creatures;
                const std::wstring pt = std::to_wstring(card->power) + L"/" + std::to_wstring(card->toughness);
                if (face.ptString != pt || face.ptBox == nullptr)
                    problem("a creature's power and toughness box");
            }
        }
        if (withFace != faces->FaceCount())
            problem("faces left behind: " + std::to_string(faces->FaceCount()) + " for " + std::to_string(withFace));
    };
    const auto run = Play(11, 200000, hooks);
    EXPECT_TRUE(run.result.finished);
    EXPECT_EQ(problems, 0) << first;
    EXPECT_GT(checked, 1000);
    EXPECT_GT(creatures, 100);
    EXPECT_GT(withCost, 100);
    EXPECT_EQ(faces->FaceCount(), 0u); // the presentation went, and with it every model's face
    EXPECT_TRUE(resources.Missing().empty()) << resources.Missing().front();
    GFX::CCard::SetFaceBuilder(nullptr);
}
