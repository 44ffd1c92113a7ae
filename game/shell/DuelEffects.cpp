#include "game/shell/DuelEffects.h"

#include "engine/data/FileSystem.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/maths/Vector.h"
#include "engine/render/Image.h"
#include "engine/render/Viewport.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/sound/SoundSystem.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/TableLayout.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace GAME {

DuelEffects::DuelEffects() : m_viewer(std::make_unique<GFX::CSFXViewer>(m_definitions))
{
    // The table's target models load from the art root like every other model of the board.
    m_overlay.makeModel = [](const std::string& path) -> QV::Lump* {
        QV::Lump* lump = qv_Lump_Create(("#DATA:" + path).c_str());
        if (!lump) lump = qv_Lump_Create(path.c_str());
        if (!lump) std::fprintf(stderr, "Brannoc: the effects' target model %s did not load: no arrows or markers\n", path.c_str());
        return lump;
    };
    m_overlay.loadPicture = [](const std::string& path) -> qvImage* {
        qvImage* picture = qv_Image_Load(("#DATA:" + path).c_str());
        return picture ? picture : qv_Image_Load(path.c_str());
    };
}

DuelEffects::~DuelEffects()
{
    Detach();
    if (m_bridge) m_bridge->SetViewer(nullptr);
    m_viewer.reset();
    if (m_bridge) m_bridge->Manager().Shutdown();
    ForgetLoader();
    if (!m_audioFolder.empty()) qv_FileSystem_UnmountFolder(m_audioFolder);
    if (!m_spriteFolder.empty()) qv_FileSystem_UnmountFolder(m_spriteFolder);
}

size_t DuelEffects::LoadDefinitions(bool enabled, const std::string& artRoot)
{
    m_enabled = enabled;
    m_registry.SetEnabled(enabled);
    if (enabled && !m_definitionsRead) {
        m_definitionsRead = true;
        // A definition keeps only emitters whose model is known: the models of the art root,
        // not mounted yet, are recorded from its folder first.
        m_definitions.LoadEmitters();
        if (!artRoot.empty()) m_definitions.LoadEmittersFrom(artRoot);
        m_definitions.LoadDefinitions();
        m_definitions.HashDuelEventNames();
        m_definitions.LoadDefaultDefinitions();
        for (const std::string& message : m_definitions.Messages()) std::fprintf(stderr, "Brannoc: %s\n", message.c_str());
        m_definitions.ClearMessages();
    }
    // The effects' sounds are made beside the art: they are found under "#AUDIO" with the
    // other sounds, as long as the effects live.
    if (enabled && m_audioFolder.empty() && !artRoot.empty()) {
        const std::string folder = artRoot + "/AUDIO";
        std::error_code error;
        if (std::filesystem::is_directory(folder, error) && qv_FileSystem_MountFolder(folder, "#AUDIO", 0) == 0) m_audioFolder = folder;
    }
    // The emitters name their particle sprites by file name alone ("spark"): the sprites made
    // beside the art are found under "#TEXTURE" while the effects live.
    if (enabled && m_spriteFolder.empty() && !artRoot.empty()) {
        const std::string folder = artRoot + "/SpecialFX/Textures";
        std::error_code error;
        if (std::filesystem::is_directory(folder, error) && qv_FileSystem_MountFolder(folder, "#TEXTURE", 0) == 0) m_spriteFolder = folder;
    }
    if (VOR::CDataLoader* loader = VOR::CDataLoader::Instance()) {
        loader->SetEffectsRegistry(&m_registry);
        m_registered = true;
    }
    return m_definitions.Definitions().size();
}

void DuelEffects::ForgetLoader()
{
    if (!m_registered) return;
    m_registered = false;
    if (VOR::CDataLoader* loader = VOR::CDataLoader::Instance()) loader->SetEffectsRegistry(nullptr);
}

void DuelEffects::PrepareArt(const QV::CConfigFile* generalConfig)
{
    if (!m_enabled || m_artRead) return;
    m_artRead = true;
    m_definitions.LoadEmitters();
    if (generalConfig) m_definitions.LoadTargetColours(*generalConfig);
    for (const std::string& message : m_definitions.Messages()) std::fprintf(stderr, "Brannoc: %s\n", message.c_str());
    m_definitions.ClearMessages();
}

void DuelEffects::Attach(GFX::CDuelPresentation& presentation, QV::Lump* sceneRoot)
{
    if (!m_enabled) return;
    if (m_presentation && m_presentation != &presentation) Detach();
    if (!m_bridge) {
        m_bridge = std::make_unique<GFX::SFXDuelBridge>(m_definitions);
        m_viewer->SetManager(&m_bridge->Manager());
        m_bridge->SetViewer(m_viewer.get());
        m_bridge->padOf = [this](const VOR::CPlayer& player, GFX::SFXRumblePlayer& pad) { return PadOf(player, pad); };
    }
    // Effect sounds play through the engine's sound system (none: silent).
    m_assets.SetSoundSystem(qv_SoundSystem());
    m_presentation = &presentation;
    m_sceneRoot = sceneRoot;
    m_overlay.SetPresentation(&presentation);
    m_bridge->SetPresentation(&presentation);
    m_bridge->SetOverlay(&m_overlay);
    m_bridge->SetSceneAssets(&m_assets, sceneRoot);
    presentation.SetEffects(m_bridge.get());
    // A play-location step of the viewer resets its two cards for the player at seat 0.
    m_viewer->resetCards = [this](const VOR::CObject* own, const VOR::CObject* target) { ResetViewerCards(own, target); };
}

void DuelEffects::ResetViewerCards(const VOR::CObject* own, const VOR::CObject* target)
{
    if (!m_presentation) return;
    GFX::TableView& table = m_presentation->Table();
    const VOR::CPlayer* player = table.PlayerAtSeat(0);
    if (!player) return;
    // Off any zoom first: no card stays hovered, the seat's view leaves the table zoom.
    if (GFX::GfxSettings* settings = GFX::GfxSettings::Get()) settings->SetHoveredCard(nullptr);
    table.SetViewCode(*player, GFX::TableView::STATE_TABLE_UNZOOM);
    int reset = 0;
    for (const VOR::CObject* object : {own, target}) {
        auto* card = object ? dynamic_cast<GFX::CCard*>(object->GetCardModel()) : nullptr;
        if (!card) continue;
        // Its moves end where they were going; the table's layout seats it for the player.
        card->FinishTransitions();
        GFX::CardPlacement& placement = card->placements[GFX::CCard::TABLE_PLACEMENT];
        placement.set = true;
        placement.seat = player->GetSeatIndex();
        ++reset;
    }
    std::printf("sfx viewer cards reset: %d, view code %d\n", reset, static_cast<int>(table.GetSeatView(player->GetSeatIndex()).code));
    std::fflush(stdout);
}

void DuelEffects::Detach()
{
    if (!m_presentation) return;
    m_presentation->SetEffects(nullptr);
    m_presentation = nullptr;
    if (!m_bridge) {
        ReleaseBoardLumps();
        return;
    }
    // The viewer's cards and its mark are the duel's: they go with it.
    if (m_viewer) m_viewer->Unload();
    // Every running effect's lumps and the arrows' and markers' lumps go now, before the table.
    m_bridge->StopAll();
    ReleaseBoardLumps();
    m_bridge->SetSceneAssets(nullptr, nullptr);
    m_bridge->SetOverlay(nullptr);
    m_bridge->SetPresentation(nullptr);
    m_overlay.SetPresentation(nullptr);
    m_overlay.SetDuel(nullptr);
    m_overlay.Release();
}

bool DuelEffects::PadOf(const VOR::CPlayer& player, GFX::SFXRumblePlayer& pad) const
{
    const auto& local = player.GetLocalInfo();
    if (!local) return false;
    const int32_t controller = local->GetControllerIndex();
    if (controller < 0 || controller >= QV_CONTROL_PLAYERS) return false;
    int device = qv_Control_GetPlayerActiveDevice(controller);
    const qvInputDevice* devices = qv_Input_Devices();
    auto isPad = [&](int d) {
        return d >= 0 && d < QV_INPUT_MAX_DEVICES && (devices[d].type == QV_DEVICE_CONTROLLER || devices[d].type == QV_DEVICE_JOYSTICK);
    };
    if (!isPad(device)) device = qv_Control_GetPlayerDevice(controller, 1);
    pad.localHuman = true;
    pad.vibrationOn = m_vibrationOn && m_vibrationOn(controller);
    pad.inputType = isPad(device) ? GFX::SFX_INPUT_PAD : 0;
    pad.pad = isPad(device) ? device : -1;
    return true;
}

int DuelEffects::FaceLeaving(const GFX::CCard& card)
{
    if (!m_bridge || !m_presentation) return 0;
    return m_bridge->FaceLeaving(card.Object(), card.face ? card.face->root : nullptr);
}

int DuelEffects::UpdateSeatPoints(qvViewport* viewport, const GFX::TableLayoutKind& table, const std::array<int, 4>& boardSeat)
{
    if (!m_bridge || !m_presentation) return 0;
    PlaceBoardLumps(table);
    if (!viewport || !viewport->camera) return 0;
    const qvV3 camera = viewport->camera->worldMatrix.P;
    // Effects turned to the camera or to a seat take this frame's camera.
    m_assets.SetCamera(viewport->camera->worldMatrix);
    // The table's centre: the middle of its seat anchors, at their height.
    qvV3 centre = {0.0f, 0.0f, 0.0f};
    for (const GFX::SeatLayout& seat : table.seats) qv_V3_Add(centre, seat.anchor, centre);
    qv_V3_Scale(centre, 1.0f / static_cast<float>(table.seats.size()), centre);
    const GFX::SFXScreenToWorld toWorld = [viewport](float x, float y, float depth) {
        const float pixel[2] = {x, y};
        qvV3 out = {0.0f, 0.0f, 0.0f};
        qv_Viewport_ScreenToWorld(viewport, pixel, depth, out);
        return out;
    };
    GFX::SFXSeatPoints& points = m_bridge->Manager().SeatPoints();
    int placed = 0;
    for (int seat = 0; seat < GFX::SFX_SEATS; ++seat) {
        const int on = boardSeat[static_cast<size_t>(seat)];
        if (on < 0 || on >= static_cast<int>(table.seats.size())) continue;
        float screen[4] = {};
        if (!qv_Viewport_WorldToScreen(viewport, table.seats[static_cast<size_t>(on)].anchor, screen)) continue;
        // The raised point first: it moves the seat point to the table's distance on the way.
        points.UpdateRaised(seat, screen[0], screen[1], camera, centre, toWorld);
        points.Update(seat, screen[0], screen[1], GFX::SFX_SEAT_DEPTH, toWorld);
        ++placed;
    }
    m_seatsPlaced = placed;
    return placed;
}

void DuelEffects::PlaceBoardLumps(const GFX::TableLayoutKind& table)
{
    if (!m_sceneRoot || !m_presentation) return;
    const GFX::TableView& view = m_presentation->Table();
    auto place = [&](const char* name, const qvV3& at) {
        if (!name[0]) return;
        QV::Lump* lump = qv_Lump_FindByName(name, m_sceneRoot);
        if (!lump) {
            lump = qv_Lump_New(name);
            qv_Lump_AttachLast(lump, m_sceneRoot);
            m_boardLumps.push_back(lump);
        }
        // A lump of the table's own model stays where the model has it; ours move through the
        // setter (the board's tree is tracked).
        if (std::find(m_boardLumps.begin(), m_boardLumps.end(), lump) != m_boardLumps.end()) qv_Lump_SetPosition(lump, at);
    };
    for (int32_t seat = 0; seat < GFX::TableView::SEATS; ++seat) {
        const VOR::CPlayer* player = view.PlayerAtSeat(seat);
        const GFX::BoardEntry* entry = player ? view.DuelBoard_FindByKey(player) : nullptr;
        if (!entry || entry->seat < 0 || entry->seat >= static_cast<int32_t>(table.seats.size())) continue;
        // The player's casting spot is the middle of its creature row; its land area the
        // middle of its land row.
        place(entry->casterLump, GFX::SeatPoint(table, entry->seat, 0.0f, table.creatureRow, 0.0f));
        place(entry->landAreaLump, GFX::SeatPoint(table, entry->seat, 0.0f, table.landRow, 0.0f));
    }
}

void DuelEffects::ReleaseBoardLumps()
{
    for (QV::Lump* lump : m_boardLumps) {
        // Emitters still hung there are the manager's: they come off first.
        m_assets.DetachUnder(lump);
        qv_Lump_Detach(lump);
        qv_Lump_Destroy(lump);
    }
    m_boardLumps.clear();
    m_sceneRoot = nullptr;
}

void DuelEffects::EffectNotices::NoteSpecialEffectEvent(VOR::CDuel& duel, int32_t entry, int32_t event, VOR::CPlayer* player,
                                                        VOR::CObject* object, VOR::CObject*, int32_t toZone)
{
    if (m_effects.m_bridge && m_effects.m_presentation) m_effects.m_bridge->NoteEvent(duel, entry, event, player, object, toZone);
}

void DuelEffects::EffectNotices::NoteStackPopped(VOR::CDuel& duel, int32_t entry, bool real)
{
    if (real && m_effects.m_bridge && m_effects.m_presentation) m_effects.m_bridge->NoteStackPopped(duel, entry);
}

std::string DuelEffects::Describe() const
{
    char line[320];
    std::snprintf(line, sizeof line, "definitions %zu, emitter models %zu, effects started %lld, running %zu, seats placed %d, board lumps %zu, sounds %zu, sounds played %lld",
                  m_definitions.Definitions().size(), m_definitions.EmitterModels().size(),
                  static_cast<long long>(m_bridge ? m_bridge->EffectsStarted() : 0),
                  m_bridge ? m_bridge->Manager().Running().size() : size_t(0), m_seatsPlaced, m_boardLumps.size(),
                  m_bridge ? m_bridge->Manager().LoadedSounds().size() : size_t(0), static_cast<long long>(m_assets.SoundsPlayed()));
    return line;
}

} // namespace GAME
