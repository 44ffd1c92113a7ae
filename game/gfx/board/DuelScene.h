// DuelScene: the duel's scene as the shell's duel passes use it, in one object: our art mounted
// from beside the program with its loader, the card faces' builder installed for every card
// model, the table with its seat cameras (the card layout's field of view), the presentation's
// coin toss given its coin, the planar die's activator (the rules' rolls shown on it) and the
// zoom record's. Load when the playfield loads, Update once a frame after the presentation's
// update, OnDisplayDeviceReset when the display device is made again, Release when the duel
// view goes.
//
// What a caller must know:
// - One at a time (the face builder is the card models' single hook); main thread only.
// - The presentation and its settings outlive the scene's Release; the settings see our art
//   when they were made over Resources() before they were loaded. The scene's root is the
//   caller's to hang under its world.
#pragma once

#include "game/gfx/board/ActivatorModel.h"
#include "game/gfx/board/BoardMarkers.h"
#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/settings/GfxSettings.h"

#include <memory>
#include <string>

struct qvFont;

namespace GFX {

class CDuelPresentation;

class DuelScene {
public:
    static constexpr const char* CARD_FONT = "\\Art_Assets\\fonts\\card_sans";

    DuelScene() = default;
    ~DuelScene();
    DuelScene(const DuelScene&) = delete;
    DuelScene& operator=(const DuelScene&) = delete;

    // Mounts the art (artRoot, "" for data_gfx beside the program) for the settings to load from.
    bool MountArt(const std::string& artRoot, std::string& why);
    // The scene of the presentation's duel at a table layout kind, the coin toss in the frame of
    // the viewing seat's duel camera; false with the reason.
    bool Load(CDuelPresentation& presentation, const GfxSettings& settings, int32_t layoutKind, std::string& why,
              int32_t viewingSeat = 0);
    // Once a frame: the faces seen for the viewing seat's player (the cards hidden from it drawn
    // face down), the board, the markers and the die.
    void Update(float now);
    void OnDisplayDeviceReset();
    void Release();

    bool Loaded() const { return m_presentation != nullptr; }
    QV::Lump* Root() const { return m_board ? m_board->Root() : nullptr; }
    BoardScene* Board() const { return m_board.get(); }
    BoardMarkers* Markers() const { return m_markers.get(); }
    CardFaces* Faces() const { return m_faces.get(); }
    ActivatorModel& Activator() { return m_activator; }
    // The person's zoom record's activator (parked until the record places it).
    ZoomActivator& RecordActivator() { return m_recordActivator; }
    PlanarDie& Die() { return m_die; }
    BoardResources& Resources() { return m_resources; }

private:
    CDuelPresentation* m_presentation = nullptr;
    int32_t m_viewingSeat = 0;
    std::string m_artRoot;
    bool m_mounted = false;
    BoardResources m_resources;
    std::unique_ptr<CardFaces> m_faces;
    std::unique_ptr<BoardScene> m_board;
    std::unique_ptr<BoardMarkers> m_markers; // reticules, counters, piles and player spots
    qvFont* m_font = nullptr;
    ActivatorModel m_activator;
    ZoomActivator m_recordActivator;
    PlanarDie m_die{m_activator};
};

} // namespace GFX
