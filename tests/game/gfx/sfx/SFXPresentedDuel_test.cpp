// The card effects in a presented duel of our set: effects start with the rules' events and end,
// and the manager's lists stay bounded over a whole duel.
#include "game/gfx/sfx/SFXDuelBridge.h"

#include "engine/data/FileSystem.h"
#include "game/gfx/PresentedDuel.h"
#include "rules/cards/DataLoader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class SFXPresentedDuelTest : public gfx_test::PresentedDuelFixture {
protected:
    static void SetUpTestSuite()
    {
        // The effects are read once the data root is mounted and before any card: every card
        // spec then starts with its effect entries.
        definitions = new GFX::SFXDefinitions;
        registry = new GFX::SFXCardRegistry(*definitions);
        game = new VOR::CHeadlessGame;
        game->SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
        VOR::CDataLoader::ContentSteps steps;
        // The computer opponent's personas load as the fixture's own (its seats then play).
        AIPersonalityManager::InstallContentSteps(steps);
        steps.loadPersonalities = [personas = steps.loadPersonalities] {
            personas();
            qv_FileSystem_MountFolder(std::string(BRANNOC_BINARY_DIR) + "/data_gfx", "#DATA", 5, 0);
            definitions->LoadAll(nullptr);
            VOR::CDataLoader::Instance()->SetEffectsRegistry(registry);
        };
        game->SetContentSteps(steps);
        std::string error;
        loaded = game->LoadData(duel_test::CoreDataPath(), error);
        loadError = error;
    }
    static void TearDownTestSuite()
    {
        VOR::CDataLoader::Instance()->SetEffectsRegistry(nullptr);
        PresentedDuelFixture::TearDownTestSuite();
        delete registry;
        delete definitions;
    }
    static inline GFX::SFXDefinitions* definitions = nullptr;
    static inline GFX::SFXCardRegistry* registry = nullptr;
};

} // namespace

TEST_F(SFXPresentedDuelTest, EffectsStartWithTheRulesAndTheListsStayBounded)
{
    ASSERT_GE(definitions->Definitions().size(), GFX::SFX_DUEL_EVENTS);
    // Cards read from here on carry their effect entries.
    VOR::CardSpecPtr salvo = VOR::CDataLoader::Instance()->GetCard(L"BLAZING_SALVO", VOR::CARD_LOAD_FULL);
    ASSERT_NE(salvo, nullptr);
    ASSERT_FALSE(salvo->GetEffectRecords().empty()) << definitions->Definitions().size() << " definitions";
    GFX::SFXDuelBridge bridge(*definitions);
    size_t maxRunning = 0, maxInPlay = 0, maxTracked = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) { presentation.SetEffects(&bridge); };
    hooks.afterPresentation = [&](VOR::CDuel&, GFX::CDuelPresentation&, float) {
        maxRunning = std::max(maxRunning, bridge.Manager().Running().size());
        maxInPlay = std::max(maxInPlay, bridge.Manager().InPlay().size());
        maxTracked = std::max(maxTracked, bridge.TrackedObjects());
    };
    const gfx_test::PresentedDuelRun run = Play(7, 60000, hooks);
    EXPECT_GT(run.maxTurn, 2);
    EXPECT_GT(bridge.EventsSeen(), 100);
    // Our set's defaults (cast, summon, graveyard) and card effects play during a duel.
    EXPECT_GT(bridge.EffectsStarted(), 5);
    // Effects end: the running list never holds more than a few at a time.
    EXPECT_LT(maxRunning, 40u);
    EXPECT_LE(maxInPlay, 60u);
    EXPECT_LE(maxTracked, 120u);
    bridge.StopAll();
    EXPECT_TRUE(bridge.Manager().Running().empty());
    EXPECT_TRUE(bridge.Manager().InPlay().empty());
    EXPECT_EQ(bridge.TrackedObjects(), 0u);
}
