// The card effects in a presented duel of our set: effects start with the rules' events and end,
// and the manager's lists stay bounded over a whole duel.
#include "game/gfx/sfx/SFXDuelBridge.h"

#include "tests/game/gfx/sfx/RootFaces.h"

#include "engine/data/FileSystem.h"
#include "engine/scene/Lump.h"
#include "engine/sound/SoundSystem.h"
#include "game/gfx/PresentedDuel.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/settings/TargetingArrows.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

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

TEST_F(SFXPresentedDuelTest, ArrowsMarkersAndEmitterLumpsOnTheTableAndEachFreedOnce)
{
    GFX::SFXDuelBridge bridge(*definitions);
    GFX::SFXDuelOverlay overlay;
    overlay.makeModel = gfx_test::TargetModel;
    GFX::SFXSceneAssets assets;
    QV::Lump* world = qv_Lump_New("WORLD");
    gfx_test::RootFaces faces(bridge);
    GFX::CCard::SetFaceBuilder(&faces);
    bridge.SetOverlay(&overlay);
    bridge.SetSceneAssets(&assets, world);
    size_t maxArrows = 0, maxMarkers = 0, maxHung = 0, maxCopies = 0;
    int blockerArrows = 0, cardMarkers = 0, hungOnBoard = 0, onTargets = 0, markedAttackers = 0, rumbleChecks = 0;
    int padsAsked = 0;
    bridge.padOf = [&](const VOR::CPlayer&, GFX::SFXRumblePlayer&) { return ++padsAsked, false; };
    bool dimFromLayout = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
        presentation.SetEffects(&bridge);
        bridge.SetPresentation(&presentation);
    };
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        // The table's caster and land-area lumps, by the names the board entries give them.
        for (const VOR::CPlayer* player : duel.GetPlayers())
            if (const GFX::BoardEntry* entry = presentation.Table().DuelBoard_FindByKey(player))
                for (const char* name : {entry->casterLump, entry->landAreaLump})
                    if (name[0] && !qv_Lump_FindByName(name, world)) qv_Lump_AttachLast(qv_Lump_New(name), world);
        const GFX::SFXManager& manager = bridge.Manager();
        const auto& arrows = const_cast<GFX::SFXManager&>(manager).Arrows()->Arrows();
        const auto& markers = const_cast<GFX::SFXManager&>(manager).Markers()->Markers();
        maxArrows = std::max(maxArrows, arrows.size());
        maxMarkers = std::max(maxMarkers, markers.size());
        for (const GFX::AttackArrow& a : arrows) {
            // Every arrow hangs under its attacker's card and shows where it points.
            EXPECT_TRUE(a.toPlayer || a.blocker);
            ASSERT_NE(a.lump, nullptr);
            EXPECT_EQ(static_cast<QV::Lump*>(a.lump)->parent, overlay.CardLump(a.attacker));
            blockerArrows += a.blocker != nullptr;
            // Its effects rumble for its controller and the one it fights: the blocker's
            // controller, else the player it attacks (both seats are the computer's: no pad).
            GFX::SFXRumbleFacts rumble;
            ASSERT_TRUE(bridge.RumbleFacts(a.attacker, rumble));
            const auto& players = duel.GetPlayers();
            auto seatOf = [&](const VOR::CPlayer* p) { return int(std::find(players.begin(), players.end(), p) - players.begin()); };
            EXPECT_EQ(rumble.attacker, seatOf(a.attacker->GetController()));
            EXPECT_EQ(rumble.caster, rumble.attacker);
            if (a.blocker) {
                EXPECT_EQ(rumble.victim, seatOf(a.blocker->GetController()));
            } else {
                EXPECT_EQ(rumble.victim, seatOf(a.attacker->GetAttackedPlayer()));
            }
            rumble.target = GFX::SFXRumbleTarget::AttackerAndVictim;
            EXPECT_TRUE(GFX::SFXRumblePads(rumble).empty());
            ++rumbleChecks;
            qvV3 at;
            EXPECT_EQ(bridge.ObjectPosition(a.attacker, at), overlay.CardLump(a.attacker) != nullptr);
            // The attacker's card model carries the arrow mark.
            if (const auto* card = dynamic_cast<const GFX::CCard*>(a.attacker->GetCardModel())) {
                EXPECT_TRUE(card->arrowMark);
                ++markedAttackers;
            }
        }
        // A dimmed arrow tints its cards with the layout's card filter dim colour.
        const GFX::SettingsColour& dim = presentation.Settings().cardFilterColours[GFX::GfxSettings::FILTER_DIM];
        if (dim.r > 0.0f) {
            EXPECT_FLOAT_EQ(overlay.DimTint().red, dim.r);
            EXPECT_FLOAT_EQ(overlay.DimTint().blue, dim.b);
            dimFromLayout = true;
        }
        for (const GFX::TargetMarker& m : markers) cardMarkers += m.target != nullptr;
        maxHung = std::max(maxHung, assets.HungCount());
        size_t copies = 0;
        for (const auto& effect : manager.Running())
            for (const GFX::SFXRunningEmitter& e : effect->emitters) {
                copies += e.copy;
                const QV::Lump* parent = e.lump ? static_cast<QV::Lump*>(e.lump.Get())->parent : nullptr;
                if (parent && parent != world) ++hungOnBoard;
                if ((e.definition.flags & GFX::SFX_EMITTER_PLAY_ON_TARGET) && (e.state & GFX::SFX_EMITTER_RUNNING)) ++onTargets;
            }
        maxCopies = std::max(maxCopies, copies);
    };
    const gfx_test::PresentedDuelRun run = Play(7, 60000, hooks);
    GFX::CCard::SetFaceBuilder(nullptr);
    EXPECT_GT(run.maxTurn, 2);
    EXPECT_GT(faces.built, 10);
    EXPECT_GT(bridge.Manager().LoadedModelCount(), 0u) << "our emitter models load for the duel's cards";
    EXPECT_GT(run.attacks, 0);
    EXPECT_GT(maxArrows, 0u) << run.attacks << " attackers declared";
    EXPECT_GT(maxHung, 0u);
    EXPECT_GT(hungOnBoard, 0); // under a card, caster or land-area lump
    // The seeded duel blocks and casts a targeted spell: arrows to blockers, a marker per target.
    EXPECT_GT(blockerArrows, 0);
    EXPECT_GT(markedAttackers, 0);
    EXPECT_GT(rumbleChecks, 0);
    EXPECT_EQ(padsAsked, 0) << "only local human players have pads";
    EXPECT_TRUE(dimFromLayout) << "the card layout gives the dim colour";
    // Without a presentation the overlay keeps its own grey.
    EXPECT_FLOAT_EQ(GFX::SFXDuelOverlay().DimTint().red, GFX::SFXDuelOverlay::DIM_TINT.red);
    EXPECT_GT(maxMarkers, 0u);
    EXPECT_GT(cardMarkers, 0);
    EXPECT_GT(onTargets, 0); // per-target emitters play while their spell resolves
    std::printf("arrows %zu (frames with blocker arrows %d), markers %zu (on cards %d), hung %zu, copies %zu, on targets %d, "
                "detached %d\n",
                maxArrows, blockerArrows, maxMarkers, cardMarkers, maxHung, maxCopies, onTargets, faces.detached);
    bridge.StopAll();
    EXPECT_EQ(overlay.LumpCount(), 0u);
    bridge.SetSceneAssets(nullptr, nullptr);
    bridge.SetOverlay(nullptr);
    EXPECT_EQ(assets.HungCount(), 0u);
    qv_Lump_Destroy(world);
}

TEST_F(SFXPresentedDuelTest, TheViewerPlaysAnEffectOnItsTwoCardsOnTheTable)
{
    GFX::SFXDuelBridge bridge(*definitions);
    GFX::SFXSceneAssets assets;
    QV::Lump* world = qv_Lump_New("WORLD");
    gfx_test::RootFaces faces(bridge);
    GFX::CCard::SetFaceBuilder(&faces);
    bridge.SetSceneAssets(&assets, world);
    GFX::CSFXViewer viewer(*definitions, bridge.Manager());
    bridge.SetViewer(&viewer);
    bool played = false, onTarget = false, onCaster = false;
    int framesSincePlay = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
        presentation.SetEffects(&bridge);
        bridge.SetPresentation(&presentation);
    };
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        for (const VOR::CPlayer* player : duel.GetPlayers())
            if (const GFX::BoardEntry* entry = presentation.Table().DuelBoard_FindByKey(player))
                for (const char* name : {entry->casterLump, entry->landAreaLump})
                    if (name[0] && !qv_Lump_FindByName(name, world)) qv_Lump_AttachLast(qv_Lump_New(name), world);
        if (!viewer.Active() && !played) {
            // The first frame seat 0 has two creatures or lands out: the viewer takes them.
            std::vector<const VOR::CObject*> field;
            for (GFX::CCard* card : presentation.Cards()) {
                const VOR::CObject& object = card->Object();
                const VOR::CPlayer* controller = object.GetController() ? object.GetController() : object.GetOwner();
                if (object.GetZone() == 1 && controller && controller->GetSeatIndex() == 0 && card->face) field.push_back(&object);
            }
            if (field.size() < 2) return;
            viewer.Activate();
            viewer.Refresh(field);
            for (size_t i = 0; i < definitions->Definitions().size() && viewer.GetCurrentSFX() != "FIRE_BOLT"; ++i) viewer.NextSFX();
            ASSERT_EQ(viewer.GetCurrentSFX(), "FIRE_BOLT");
            viewer.PlayCurrentSFX();
            played = true;
            return;
        }
        if (!viewer.Active()) return;
        // The trail starts under the caster's lump; once it runs out the bolt's sparks play on
        // the target card.
        for (const auto& effect : bridge.Manager().Running()) {
            if (effect->name != "FIRE_BOLT" || effect->object != viewer.OwnCard()) continue;
            for (const GFX::SFXRunningEmitter& e : effect->emitters) {
                if (!(e.state & GFX::SFX_EMITTER_RUNNING) || !e.lump) continue;
                const QV::Lump* parent = static_cast<QV::Lump*>(e.lump.Get())->parent;
                if (e.definition.flags & GFX::SFX_EMITTER_PLAY_ON_TARGET)
                    onTarget = onTarget || parent == GFX::TargetingArrows::CardLumpOf(viewer.TargetCard());
                else
                    onCaster = onCaster || (parent && parent != world && parent->name && std::string(parent->name).rfind("caster_", 0) == 0);
            }
        }
        // Its cards are the duel's: the viewer lets them go before the duel moves on far.
        if (++framesSincePlay > 240 || onTarget) viewer.Unload();
    };
    Play(7, 60000, hooks);
    GFX::CCard::SetFaceBuilder(nullptr);
    ASSERT_TRUE(played);
    EXPECT_TRUE(onCaster);
    EXPECT_TRUE(onTarget);
    // The stored definition is as it was read.
    const GFX::SFXEffect* stored = definitions->Find("FIRE_BOLT");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->emitters[0].flags & GFX::SFX_EMITTER_START_ON_CREATE, 0u);
    bridge.SetViewer(nullptr);
    bridge.StopAll();
    bridge.SetSceneAssets(nullptr, nullptr);
    EXPECT_EQ(assets.HungCount(), 0u);
    qv_Lump_Destroy(world);
}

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

// The viewer's duel, saved by the rules' own save code when the build runs: found in the art
// root by the rules' save name, it restores, and the first local player's battlefield gives the
// viewer its own card and its target.
TEST_F(SFXPresentedDuelTest, TheViewersSavedDuelGivesItItsTwoCards)
{
    std::string path;
    ASSERT_TRUE(qv_FileSystem_ResolveDataPath(VOR::CDuel::SFX_VIEWER_SAVE_NAME, path));
    GFX::SFXDuelBridge bridge(*definitions);
    GFX::CSFXViewer viewer(*definitions, bridge.Manager());
    size_t fieldSize = 0;
    bool refreshed = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.adjust = [&](AI::ComputerOpponentOptions&, VOR::HeadlessGameOptions& options, bool&) { options.restoreFile = path; };
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation&, float) {
        if (refreshed) return;
        refreshed = true;
        std::vector<const VOR::CObject*> field;
        for (const auto& object : duel.GetPlayers().at(0)->GetObjects())
            if (object->GetZone() == 1) field.push_back(object.get());
        fieldSize = field.size();
        viewer.Activate();
        viewer.Refresh(field);
        if (field.size() >= 2) {
            EXPECT_EQ(viewer.OwnCard(), field[0]);
            EXPECT_EQ(viewer.TargetCard(), field[1]);
        }
        viewer.Unload();
    };
    // The restored run counts its frames on from the saved ones: it plays the rest of the duel.
    const gfx_test::PresentedDuelRun run = Play(4, 100000, hooks);
    EXPECT_TRUE(refreshed);
    EXPECT_GE(fieldSize, 2u) << "the saved duel's first seat has two permanents out";
    EXPECT_GE(run.maxTurn, 5);
}

// Our effects' sounds are in the art root under the names the definitions give, and an effect
// that starts with a sound plays it on a channel of the sound system (OpenAL Soft's loopback).
TEST_F(SFXPresentedDuelTest, OurEffectSoundsLoadAndPlayOnAChannel)
{
    qvSoundSystem system(true, 8, QV_SOUND_OUTPUT_LOOPBACK);
    ASSERT_TRUE(system.Initialised());
    qv_SoundSystem_Set(&system);
    {
        GFX::SFXSceneAssets assets(&system);
        QV::Lump* world = qv_Lump_New("WORLD");
        assets.SetWorldRoot(world);
        GFX::SFXDuelBridge bridge(*definitions);
        GFX::SFXManager& manager = bridge.Manager();
        manager.SetAssets(&assets);
        int named = 0;
        for (const auto& [hash, d] : definitions->Definitions())
            for (const GFX::SFXInstance& e : d->emitters) {
                if (e.soundName.empty()) continue;
                ++named;
                void* sound = assets.LoadSound(e.soundName, e.soundLoops, e.soundStreamed);
                EXPECT_NE(sound, nullptr) << e.soundName << " of " << d->name;
                if (sound) assets.ReleaseSound(sound);
            }
        EXPECT_GE(named, 4);
        // The planar die's starward roll: one emitter on the world root with its sound.
        const GFX::SFXEffect* starward = definitions->Find("STARWARD");
        ASSERT_NE(starward, nullptr);
        manager.PlayDefinitionFor(*starward, nullptr);
        ASSERT_EQ(manager.Running().size(), 1u);
        const GFX::SFXRunningEmitter& e = manager.Running()[0]->emitters[0];
        EXPECT_TRUE(e.state & GFX::SFX_EMITTER_RUNNING);
        ASSERT_TRUE(e.sound && e.sound->channel) << "its sound plays";
        EXPECT_EQ(system.PlayingChannelCount(), 1);
        EXPECT_FLOAT_EQ(static_cast<qvSoundChannel*>(e.sound->channel)->GetVolume(), qv_EffectsVolume * e.definition.volume);
        manager.StopAll();
        EXPECT_EQ(system.PlayingChannelCount(), 0);
        manager.SetAssets(nullptr);
        qv_Lump_Destroy(world);
    }
    qv_SoundSystem_Set(nullptr);
}
