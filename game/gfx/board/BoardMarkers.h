// BoardMarkers: what the board draws over the cards, from the table view's and the duel's state
// each frame: every seat's reticule ring on the entity it is on, in its colour state's colour;
// on every battlefield card a counter icon per counter type it carries, with a number badge of
// the count beside it; the players' piles: a library's LibraryDeckModel, its height the cards in
// it, the pile-top picture on it, and a planar duel's plane deck as such a pile before the planar
// controller; and each seat's player spot, the place on the table that
// stands for its player (what the board's targeting arrows point at when a player is targeted).
// The targeting arrows themselves are the board's arrow pool's (TargetingArrows), made here by
// MakeArrow.
//
// What a caller must know:
// - Load after the scene's Load (the markers hang under its overlay); it owns every lump it made
//   and takes them off the root when destroyed. Destroy it before the scene and the loader, and
//   free every arrow aimed at a player spot first.
// - Update after the scene's Update, once a frame; lumps come from pools that grow to the most
//   a frame has needed, so a steady frame allocates nothing.
#pragma once

#include "game/gfx/board/BoardScene.h"

#include "engine/maths/FloatColour.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QV {
class Lump;
class Material;
} // namespace QV
namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class BoardResources;
class CDuelPresentation;
class GfxSettings;
class TableEntity;

// A player's library on the table: a pile of card edges as high as the cards in it with the
// pile-top picture on it over the back of its top card (a library is hidden from everyone: its
// cards lie face down), hidden when the library is empty. Its display state is 4 while the library's
// entity may be zoomed, else 2.
class LibraryDeckModel {
public:
    static constexpr float CARD_HEIGHT = 0.006f; // a card's share of the pile's height
    static constexpr float MIN_HEIGHT = 0.012f;
    static constexpr float PILE_HEIGHT = 1.0f; // the pile model's own height

    LibraryDeckModel();
    ~LibraryDeckModel();
    LibraryDeckModel(const LibraryDeckModel&) = delete;
    LibraryDeckModel& operator=(const LibraryDeckModel&) = delete;

    // name: the pile lump's name, by which the pointer's pick knows the pile ("library",
    // "plane_deck").
    bool Load(BoardResources& resources, BoardScene& scene, std::string& why, const char* name = "library");
    // A pile's height for its cards (0 for none).
    static float HeightFor(size_t cards) { return cards > 0 ? std::max(MIN_HEIGHT, CARD_HEIGHT * float(cards)) : 0.0f; }
    // The pile at its place for a library of this many cards, its entity zoomable or not.
    void Update(const qvV3& at, int32_t seat, const TableLayoutKind& layout, size_t cards, bool zoomable);
    // While pulsing (a library being searched, a card drawn) the pile glows on and off.
    void Animate(float now);
    void SetPulse(bool on) { m_pulse = on; }
    bool Pulsing() const { return m_pulse; }
    // A hidden pile is not drawn whatever its library holds (a lesson hides the piles).
    void SetHidden(bool hidden) { m_hidden = hidden; }
    bool Hidden() const { return m_hidden; }
    int32_t GetDisplayState() const { return m_displayState; }
    bool Visible() const { return m_visible; }
    float Height() const { return m_height; }
    QV::Lump* Lump() const { return m_lump; }
    QV::Lump* Top() const { return m_top; }

private:
    QV::Lump* m_lump = nullptr;
    QV::Lump* m_top = nullptr;  // under m_lump
    QV::Lump* m_back = nullptr; // the top card's back, under the pile-top picture
    QV::Material* m_topMaterial = nullptr;
    QV::Material* m_backMaterial = nullptr;
    QV::FloatColour m_colour;
    int32_t m_displayState = 2;
    float m_height = 0.0f;
    bool m_visible = false;
    bool m_pulse = false;
    bool m_hidden = false;
};

class BoardMarkers {
public:
    static constexpr float RETICULE_LIFT = 0.02f;
    static constexpr float SPOT_LIFT = 0.02f; // a player spot this far above its seat's anchor
    static constexpr float COUNTER_STEP = 0.24f;

    BoardMarkers(BoardResources& resources, BoardScene& scene, const GfxSettings& settings);
    ~BoardMarkers();
    BoardMarkers(const BoardMarkers&) = delete;
    BoardMarkers& operator=(const BoardMarkers&) = delete;

    // The reticules, the libraries' piles and the player spots; false with the reason when a
    // model is missing.
    bool Load(std::string& why);
    void Update(CDuelPresentation& presentation, float now);

    // What the last Update showed, for the tests and the HUD.
    QV::Lump* ReticuleLump(int32_t seat) const { return m_reticules[size_t(seat & 3)].lump; }
    bool ReticuleShown(int32_t seat) const { return m_reticules[size_t(seat & 3)].shown; }
    const QV::FloatColour& ReticuleColour(int32_t seat) const { return m_reticules[size_t(seat & 3)].colour; }
    // The lump a seat's player stands for on the table (no model: a point at the seat's anchor),
    // and the one of a player's seat; null before Load.
    QV::Lump* PlayerSpot(int32_t seat) const { return m_playerSpots[size_t(seat & 3)]; }
    QV::Lump* PlayerSpotOf(const VOR::CPlayer& player) const { return PlayerSpot(SeatOf(player)); }
    // One targeting arrow model (see-through outside its shape), not hung anywhere: the caller
    // owns it. Null when the model is missing.
    QV::Lump* MakeArrow();
    size_t CountersShown() const { return m_countersShown; }
    size_t BadgesShown() const { return m_badgesShown; }
    LibraryDeckModel& Library(int32_t seat) { return m_libraries[size_t(seat & 3)]; }
    const LibraryDeckModel& Library(int32_t seat) const { return m_libraries[size_t(seat & 3)]; }
    LibraryDeckModel& LibraryOf(const VOR::CPlayer& player) { return Library(SeatOf(player)); }
    // The plane deck of a planar duel: a face-down pile of its cards before the planar
    // controller (the active plane lies on it); hidden without planes.
    LibraryDeckModel& PlaneDeck() { return m_planeDeck; }
    const LibraryDeckModel& PlaneDeck() const { return m_planeDeck; }
    // Where an entity lies on the table (a card's face, a pile's place); false for none.
    bool EntityPoint(const TableEntity& entity, qvV3& at) const;

private:
    struct Marker {
        QV::Lump* lump = nullptr;
        std::string path;
        QV::FloatColour colour;
        Marker();
    };
    struct Reticule {
        QV::Lump* lump = nullptr;
        QV::FloatColour colour;
        bool shown = false;
        Reticule();
    };

    // A marker of the model from the pool (made when none is free), shown this frame.
    Marker* Take(std::vector<std::unique_ptr<Marker>>& pool, size_t& used, std::string_view path,
                 std::string_view folder, std::string_view picture);
    void HideFrom(std::vector<std::unique_ptr<Marker>>& pool, size_t used);
    qvV3 PilePoint(const VOR::CPlayer& player, int32_t pile) const;
    qvV3 PlaneDeckPoint(const VOR::CPlayer& controller) const;
    int32_t SeatOf(const VOR::CPlayer& player) const;
    std::string CounterModel(const std::string& name, std::string& picture) const;
    // A counter type's model path and picture, found once per type.
    const std::pair<std::string, std::string>& CounterOf(const VOR::CObject& object, int32_t type);

    BoardResources& m_resources;
    BoardScene& m_scene;
    const GfxSettings& m_settings;
    CDuelPresentation* m_presentation = nullptr;
    std::array<Reticule, 4> m_reticules;
    std::array<LibraryDeckModel, 4> m_libraries;
    LibraryDeckModel m_planeDeck;
    std::array<QV::Lump*, 4> m_playerSpots = {};
    std::vector<std::unique_ptr<Marker>> m_counters, m_badges;
    std::map<int32_t, std::pair<std::string, std::string>> m_counterModels;
    std::vector<std::pair<std::string, std::string>> m_badgeModels; // by number: path, picture
    size_t m_countersShown = 0, m_badgesShown = 0;
};

} // namespace GFX
