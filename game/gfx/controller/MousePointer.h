// GFX::MousePointer: the duel's one mouse pointer, for the seat whose input slot owns the mouse.
// Every frame Update reads the cursor, and while the mouse moved or the pointer is active picks
// what lies under it — in this order a HUD hot spot, a badge marker of a card shown large, a card
// of a hand or browser row, a table entity, the planar die; the first found wins and the others
// are cleared — keeping each hovered thing's previous value, and raises the tooltip once the
// cursor has rested on the same thing for more than 2 s. The button edges (SetLeftHeld,
// SetRightHeld) record the press times and positions the controller's clicks and drags read.
// Holding the right button freezes the hover.
//
// What a caller must know:
// - What lies under the cursor comes from an IPickSources (the scenes' rays, the hot-spot
//   registry, the rows' fans); FanSlot is the row-slot search those sources use, with a cache
//   per row (FanSlotCache): an unchanged cursor over another row never returns that row's slot.
// - Times are the game clock's seconds, passed in; positions are pixels.
// - Main thread only.
#pragma once

#include <cstdint>

struct qvImage;
namespace VOR {
class CObject;
} // namespace VOR

namespace GFX {

struct Hotspot;
class TableEntity;
class CCard;

// A badge marker of a card model (its card and its place in the model's marker list).
struct PickedMarker {
    const CCard* card = nullptr;
    int32_t index = -1;
    bool operator==(const PickedMarker&) const = default;
    explicit operator bool() const { return card != nullptr; }
};

// The projected ends of a fanned row in pixels: its two end points and the same ends moved out
// by 0.3 on the camera's x axis; the display scale S = height / 1080.
struct FanGeometry {
    float leftX = 0.0f, leftY = 0.0f, rightX = 0.0f, rightY = 0.0f;
    float outerLeftX = 0.0f, outerLeftY = 0.0f, outerRightX = 0.0f, outerRightY = 0.0f;
    float scale = 1.0f;
};

// The last cursor position and slot of one row.
struct FanSlotCache {
    bool valid = false;
    float x = 0.0f, y = 0.0f;
    int32_t slot = -1;
};

// The slot (0..n-1) of a row of n cards with the selected index s (-1: none) under the cursor,
// or -1 outside the row's bounds. expanded: the selected card's neighbours widen (0.6 of the
// selected width and 0.4 of the others').
int32_t FanSlot(const FanGeometry& fan, int32_t selected, int32_t count, bool expanded, float x, float y,
                FanSlotCache* cache = nullptr);

// What the scenes show under a point.
class IPickSources {
public:
    virtual ~IPickSources() = default;
    virtual const Hotspot* HotspotAt(float /*x*/, float /*y*/) { return nullptr; }
    virtual PickedMarker MarkerAt(float /*x*/, float /*y*/) { return {}; }
    virtual VOR::CObject* RowCardAt(float /*x*/, float /*y*/) { return nullptr; }
    virtual TableEntity* TableEntityAt(float /*x*/, float /*y*/) { return nullptr; }
    virtual bool DieAt(float /*x*/, float /*y*/) { return false; }
    // The planar die's model highlighted or not.
    virtual void SetDieHighlight(bool /*on*/) {}
    // A card of a stack entity no longer shows on top for the pointer.
    virtual void LowerStackHover(CCard& /*card*/) {}
    // The tooltip: whether one is shown, and raising it (text mode for a marker).
    virtual bool TooltipShown() const { return false; }
    virtual bool ContextMenuOpen() const { return false; }
    virtual void RaiseTooltip(bool /*textMode*/) {}
};

class MousePointer {
public:
    static constexpr float TOOLTIP_REST = 2.0f;
    static constexpr const char* NORMAL_IMAGE = "\\art_assets\\frontend\\cursor_normal";
    static constexpr const char* PRESSED_IMAGE = "\\art_assets\\frontend\\cursor_pressed";

    // The frame's cursor read: position and the wheel's movement.
    struct Reading {
        float x = 0.0f, y = 0.0f, wheel = 0.0f;
    };

    bool hasPlayer = false; // a seat owns the mouse
    bool active = false;
    bool picked = false;
    bool moved = false;
    float lastPickTime = 0.0f;
    float position[3] = {0.0f, 0.0f, 0.0f};

    bool leftHeld = false, leftHeldBefore = false;
    float leftPressTime = 0.0f;
    float leftPressPosition[3] = {0.0f, 0.0f, 0.0f};
    int32_t dragMode = -1, previousDragMode = -1;
    TableEntity* pressedEntity = nullptr;
    bool rightHeld = false, rightHeldBefore = false;
    float rightPressTime = 0.0f;
    float rightPressPosition[3] = {0.0f, 0.0f, 0.0f};

    const Hotspot* hoveredHotspot = nullptr;
    VOR::CObject* hoveredCard = nullptr;
    TableEntity* hoveredEntity = nullptr;
    // The table's entity under a message box's plain surface (its background, title or body)
    // where the pointer rests on one: a box drawn over the table (the tapping instruction) hides
    // the person's sources, which a payment's click still takes. Null elsewhere.
    TableEntity* entityUnderBox = nullptr;
    PickedMarker hoveredMarker;
    bool dieHighlighted = false;
    const Hotspot* previousHotspot = nullptr;
    VOR::CObject* previousCard = nullptr;
    TableEntity* previousEntity = nullptr;
    PickedMarker previousMarker;

    const Hotspot* trackedHotspot = nullptr;
    VOR::CObject* trackedCard = nullptr;
    TableEntity* trackedEntity = nullptr;
    PickedMarker trackedMarker;
    float tooltipAnchor[3] = {0.0f, 0.0f, 0.0f};
    float hoverSince = 0.0f;
    int32_t tooltipsRaised = 0;

    // The cursor images (one reference each while loaded); current is one of the other two.
    qvImage* normalImage = nullptr;
    qvImage* pressedImage = nullptr;
    qvImage* currentImage = nullptr;
    // The platform's own cursor is shown (the case on this platform): the images are chosen
    // every frame but not drawn.
    bool platformCursor = true;

    MousePointer() = default;
    ~MousePointer();
    MousePointer(const MousePointer&) = delete;
    MousePointer& operator=(const MousePointer&) = delete;
    // Loads whichever of the two images is not loaded yet; the normal one becomes current.
    // False when either is missing.
    bool LoadImages();
    void ReleaseImages();
    // Queues the current image at the cursor, unless the platform's cursor is shown.
    void DrawCursor() const;

    void SetLeftHeld(bool held, float now);
    void SetRightHeld(bool held, float now);
    // A completed click (the held-before flag set, the held flag not).
    bool LeftClicked() const { return leftHeldBefore && !leftHeld; }
    bool RightClicked() const { return rightHeldBefore && !rightHeld; }

    // The frame: false (nothing but picked and moved changed) without a player or while blocked
    // (paused, end-game view, attack-all dialogue). Returns picked.
    bool Update(const Reading& reading, float now, bool blocked, IPickSources& sources);
    // The pick at the stored position; nothing while the right button is held.
    void Pick(IPickSources& sources);
    // A hot spot that goes (pruned): the pointer's three references to it are cleared.
    void ForgetHotspot(const Hotspot* spot);
    // A table entity that goes (its card left the table): the same for the entity's references.
    void ForgetEntity(const TableEntity* entity);
    // Whether a hot spot is a message box's plain surface: its background, title or body (what
    // a click on it does nothing with).
    static bool IsBoxSurface(const Hotspot& spot);

private:
    void setHotspot(const Hotspot* spot);
    void setCard(VOR::CObject* card);
    void setMarker(PickedMarker marker);
    void setEntity(TableEntity* entity);
    void setDie(bool on, IPickSources& sources);
    // The card the pointer left on a stack entity no longer shows on top.
    void clearStackHover(IPickSources& sources);
    void updateTooltipTimer(float now, IPickSources& sources);
};

} // namespace GFX
