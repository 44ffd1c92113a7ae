// GFX::ScenePickSources: what the mouse pointer finds under the cursor on the drawn duel. A pick
// ray starts at the viewing seat's duel camera and goes through the cursor's pixel (the duel
// viewport's screen-to-world conversion at depth 1.0); it is cast through the board's root over
// the layers a lump mask names and the nearest lump hit is walked up to what it shows: a card's
// lump ("card"), a library's pile ("library"), the planar die ("die"). From these the pointer's
// pickers follow: the card of a hand or browser row, a table entity (piles for cards in a
// graveyard or exile, none for a basic land in focus state 5, stacks of kinds 5 and 6 showing the
// hovered card on top) and the die. Hot spots come from the settings' registry.
//
// What a caller must know:
// - The scene, presentation and settings are borrowed; SetScene after the scene loaded and
//   again whenever it or the viewport changes (an empty PickScene picks nothing).
// - BeginFrame once a frame before the pointer's update, with the seat owning the mouse; a ray
//   is cast once per mask and frame for a cursor position, whatever asks for it.
// - The ray is made in the root's space from the camera lump's matrices, so it holds also
//   before the first frame drew the scene (the world matrices are then stale).
// - Card lumps hang directly under the root, piles directly under the overlay; the die under
//   the root. Badge markers hang under their card's lump and are cast with it.
// - Main thread only; a steady frame allocates nothing.
#pragma once

#include "game/gfx/controller/MousePointer.h"

#include "engine/scene/Lump.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct qvViewport;
namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CardRow;
class CCard;
class CDuelPresentation;
class DuelScene;
class GfxSettings;
class TableEntity;
class TableView;

// The lumps a pick searches and the viewport it looks through.
struct PickScene {
    QV::Lump* root = nullptr;                // the board's root: the cards, fanned hands, stack and die
    QV::Lump* overlay = nullptr;             // the markers and piles over the board
    std::array<QV::Lump*, 4> libraries = {}; // each seat's library pile
    QV::Lump* planeDeck = nullptr;           // a planar duel's plane deck pile
    QV::Lump* die = nullptr;
    qvViewport* viewport = nullptr; // its camera the viewing seat's duel camera
    // The card lump drawn nearer the camera for the pointer, cast where it lies on the table.
    QV::Lump* lifted = nullptr;
    qvM34 liftedFrom = {};
    // The planar die's activator highlighted or not (null: nothing to switch).
    std::function<void(bool)> dieHighlight;
};

// The pick scene of a loaded duel scene through a viewport.
PickScene PickSceneOf(DuelScene& scene, qvViewport* viewport);

class ScenePickSources : public IPickSources {
public:
    // The layers of the lump masks: the cards' lumps with their badge markers (4), the markers
    // (8), the table's piles and the die (32). Table and card rays use 44, marker rays 12.
    static constexpr uint32_t LAYER_CARDS = 4;
    static constexpr uint32_t LAYER_MARKERS = 8;
    static constexpr uint32_t LAYER_TABLE = 32;
    static constexpr uint32_t TABLE_MASK = 44;
    static constexpr uint32_t MARKER_MASK = 12;
    // The card focus states the table pick treats on its own.
    static constexpr int32_t FOCUS_STATE_PILE = 2;
    static constexpr int32_t FOCUS_STATE_BASIC_LAND = 5;

    // The seat that owns the mouse this frame: its seat index and player, its focus area, and
    // whether its presentation is busy with a card shown large (markers are picked, table
    // entities and the die are not) or busy at all (rows are searched by ray).
    struct Seat {
        int32_t seat = -1;
        const VOR::CPlayer* player = nullptr;
        int32_t focusArea = 10;
        bool busyLarge = false;
        bool busy = false;
    };

    ScenePickSources(CDuelPresentation& presentation, const GfxSettings* settings);

    void SetScene(const PickScene& scene);
    const PickScene& Scene() const { return m_scene; }
    void BeginFrame(const Seat& seat);
    const Seat& CurrentSeat() const { return m_seat; }

    // The pick ray through a pixel, in the root's space (unbounded); false without a scene, a
    // viewport or its camera.
    bool RayThrough(float x, float y, qvLumpRay& ray) const;
    // The nearest lump of the mask's layers under a pixel, or null (the ray's parameter in
    // distance). Cached for the frame and the position.
    QV::Lump* Cast(float x, float y, uint32_t mask, float* distance = nullptr);

    // The lump walks.
    CCard* CardFromLump(const QV::Lump* lump) const;
    PickedMarker MarkerFromLump(const QV::Lump* lump) const;
    // The library pile or the plane deck a lump of the piles belongs to, or null.
    TableEntity* LibraryPileFromLump(const QV::Lump* lump) const;
    // The table entity a card under the cursor stands for (the card rules of the table pick).
    TableEntity* EntityForCard(CCard& card);
    // Whether a card shows on top of its stack for the pointer.
    bool StackHovered(const CCard& card) const;

    // ---- IPickSources ------------------------------------------------------------------------
    const Hotspot* HotspotAt(float x, float y) override;
    PickedMarker MarkerAt(float x, float y) override;
    VOR::CObject* RowCardAt(float x, float y) override;
    TableEntity* TableEntityAt(float x, float y) override;
    bool DieAt(float x, float y) override;
    void SetDieHighlight(bool on) override;
    void LowerStackHover(CCard& card) override;
    bool TooltipShown() const override { return tooltipShown ? tooltipShown() : false; }
    bool ContextMenuOpen() const override { return contextMenuOpen ? contextMenuOpen() : false; }
    void RaiseTooltip(bool textMode) override
    {
        if (raiseTooltip) raiseTooltip(textMode);
    }

    // The tooltip and the context menu (null: none shown, none open, nothing raised).
    std::function<bool()> tooltipShown;
    std::function<bool()> contextMenuOpen;
    std::function<void(bool)> raiseTooltip;
    // The markers of a card model: the index in its marker list of a marker lump, or -1 (null:
    // the card models carry no marker list).
    std::function<int32_t(const CCard&, const QV::Lump*)> markerIndex;

private:
    struct CachedCast {
        bool valid = false;
        uint32_t frame = 0;
        float x = 0.0f, y = 0.0f;
        QV::Lump* lump = nullptr;
        float distance = 0.0f;
    };
    void CastLayer(QV::Lump* lump, const qvM34& parentToRoot, const qvLumpRay& ray, QV::Lump*& best, float& bestDistance);
    void ClearStackHoverOf(const TableEntity& entity);
    void RaiseStackHover(const CCard& card);
    bool RowCounts(const CardRow& row) const;

    CDuelPresentation& m_presentation;
    const GfxSettings* m_settings = nullptr;
    PickScene m_scene;
    Seat m_seat;
    uint32_t m_frame = 0;
    std::array<CachedCast, 2> m_cache{}; // table and card rays, marker rays
    std::vector<const CCard*> m_stackHover;
};

} // namespace GFX
