/*
 * Turns a cursor reading and the button states into what the pointer rests on, and maps a cursor
 * position to a slot of a fanned row. Update stores the position, Pick queries an IPickSources
 * there and passes the results through setters that shift old values into the previous fields, and
 * the tooltip timer then reads those results. The button setters copy the position stored by the
 * last Update. Hot spots, cards and entities are held as raw pointers the pointer does not own,
 * while the two cursor images are references it releases.
 */
#include "game/gfx/controller/MousePointer.h"

#include "game/gfx/board/TableEntity.h"
#include "game/gfx/settings/Hotspots.h"

#include "engine/render/Draw2D.h"
#include "engine/render/Image.h"

namespace GFX {

// ---- the row's fan ----------------------------------------------------------------------------------

int32_t FanSlot(const FanGeometry& fan, int32_t selected, int32_t count, bool expanded, float x, float y, FanSlotCache* cache)
{
    if (count < 1) return -1;
    const int32_t n = count;
    float span = fan.rightX - fan.leftX;
    if (span <= 0.0f) span = fan.outerRightX - fan.outerLeftX;
    // Half of what the outer bounds add to the span. The first and last slots each get it below,
    // so they reach out to the row's outer edges.
    float margin = ((fan.outerRightX - fan.outerLeftX) - span) * 0.5f;
    const float S = fan.scale;
    const float k = n == 2 ? 1.0f : (n == 3 || n == 4) ? 0.25f
                                : n == 5               ? 0.1f
                                                       : 0.0f;
    // The selected card gets an even share plus a bonus that k reduces for short rows. With n = 5,
    // span 1000 and S = 1 this is 200 + 94 = 294, and the others get (1000 - 294) / 4 = 176.5.
    const float wSel = span / float(n) + S * (100.0f - 60.0f * k);
    const float wOther = n == 1 ? wSel : (span - wSel) / float(n % 2 == 0 ? n : n - 1);
    float wNext = wOther;
    if (expanded) {
        wNext = 0.6f * wSel + 0.4f * wOther;
        // With the numbers above wNext is 0.6 * 294 + 0.4 * 176.5 = 247, a gain of 70.5. The
        // margin is applied at both ends, so taking one gain off it makes up for both neighbours
        // of a card inside the row.
        if (selected > 0) margin -= wNext - wOther;
    }
    const float h = S * 125.0f;
    if (x < fan.outerLeftX || x > fan.outerRightX || y < fan.outerLeftY - h || y > fan.outerRightY + h) return -1;
    // Selecting a card changes the widths, so an unmoved cursor could otherwise fall into another
    // slot on the next call. The slot is checked against n because the row may have shrunk since
    // it was stored. The bounds test comes first, so a point outside gives -1 whatever the cache
    // holds.
    if (cache && cache->valid && cache->x == x && cache->y == y && cache->slot >= 0 && cache->slot < n) return cache->slot;
    auto width = [&](int32_t i) {
        if (i == selected) return wSel;
        if (i == selected - 1 || i == selected + 1) return wNext;
        return wOther;
    };
    int32_t slot = n - 1; // on a boundary: the last slot
    float start = fan.outerLeftX;
    for (int32_t i = 0; i < n; ++i) {
        float end = start + width(i);
        if (i == 0) end += margin;
        if (i == n - 1) end += margin;
        // Both comparisons are strict, so an x exactly on an edge between two slots matches
        // neither and keeps the default.
        if (start < x && x < end) {
            slot = i;
            break;
        }
        start = end;
    }
    if (cache) *cache = FanSlotCache{true, x, y, slot};
    return slot;
}

// ---- buttons --------------------------------------------------------------------------------------------

void MousePointer::SetLeftHeld(bool held, float now)
{
    // Press data changes on an edge, so repeated calls with the button down keep the original time
    // and position.
    if (held && !leftHeld) {
        leftPressTime = now;
        for (int i = 0; i < 3; ++i)
            leftPressPosition[i] = position[i];
    } else if (!held && leftHeld) {
        leftPressTime = 0.0f;
        pressedEntity = nullptr;
        // The mode is saved before it is reset, so code running after the release can still tell
        // which drag has just ended.
        previousDragMode = dragMode;
        dragMode = -1;
        for (float& v : leftPressPosition)
            v = 0.0f;
    }
    // Updated on every call, not just on edges: LeftClicked holds from the releasing call until
    // the next one, so a second call with the same state ends the click.
    leftHeldBefore = leftHeld;
    leftHeld = held;
}

void MousePointer::SetRightHeld(bool held, float now)
{
    if (held && !rightHeld) {
        rightPressTime = now;
        for (int i = 0; i < 3; ++i)
            rightPressPosition[i] = position[i];
    } else if (!held && rightHeld) {
        rightPressTime = 0.0f;
        for (float& v : rightPressPosition)
            v = 0.0f;
    }
    rightHeldBefore = rightHeld;
    rightHeld = held;
}

// ---- the hovered fields: each change keeps the old value ----------------------------------------------------

void MousePointer::setHotspot(const Hotspot* spot)
{
    if (spot == hoveredHotspot) return;
    previousHotspot = hoveredHotspot;
    hoveredHotspot = spot;
}

void MousePointer::setCard(VOR::CObject* card)
{
    if (card == hoveredCard) return;
    previousCard = hoveredCard;
    hoveredCard = card;
}

void MousePointer::setMarker(PickedMarker marker)
{
    if (marker == hoveredMarker) return;
    previousMarker = hoveredMarker;
    hoveredMarker = marker;
}

void MousePointer::setEntity(TableEntity* entity)
{
    // Overwritten on every pick, also when the entity stays.
    previousEntity = hoveredEntity;
    hoveredEntity = entity;
}

void MousePointer::setDie(bool on, IPickSources& sources)
{
    if (dieHighlighted == on) return;
    dieHighlighted = on;
    sources.SetDieHighlight(on);
}

// ---- the frame ------------------------------------------------------------------------------------------------

bool MousePointer::IsBoxSurface(const Hotspot& spot)
{
    // A box's background (2, drawn as kind 2), title (4) and body (5, both kind 3).
    return (spot.id == 2 && spot.kind == 2) || ((spot.id == 4 || spot.id == 5) && spot.kind == 3);
}

void MousePointer::Pick(IPickSources& sources)
{
    if (rightHeld) return;
    const float x = position[0], y = position[1];
    if (const Hotspot* spot = sources.HotspotAt(x, y)) {
        setHotspot(spot);
        setCard(nullptr);
        setMarker({});
        setEntity(nullptr);
        setDie(false, sources);
        // A row card at the point hides the table behind the box, so no entity is reported then.
        entityUnderBox = IsBoxSurface(*spot) && sources.RowCardAt(x, y) == nullptr ? sources.TableEntityAt(x, y) : nullptr;
        return;
    }
    entityUnderBox = nullptr;
    // Each lookup is skipped once an earlier one has hit, so at most one hovered field ends up
    // set. The setters still run for the empty ones, which clears them and keeps their previous
    // values.
    const PickedMarker marker = sources.MarkerAt(x, y);
    VOR::CObject* card = marker ? nullptr : sources.RowCardAt(x, y);
    TableEntity* entity = marker || card ? nullptr : sources.TableEntityAt(x, y);
    const bool die = !marker && !card && !entity && sources.DieAt(x, y);
    setHotspot(nullptr);
    setCard(card);
    setMarker(marker);
    setEntity(entity);
    if (entity != nullptr) clearStackHover(sources);
    setDie(die, sources);
}

void MousePointer::clearStackHover(IPickSources& sources)
{
    // Relies on setEntity having just moved the last pick's entity into previousEntity, so it must
    // run after it.
    if (previousEntity == nullptr || previousEntity->card == nullptr) return;
    if (hoveredEntity == nullptr || hoveredEntity->card != previousEntity->card) sources.LowerStackHover(*previousEntity->card);
}

void MousePointer::updateTooltipTimer(float now, IPickSources& sources)
{
    if (sources.TooltipShown() || !active || sources.ContextMenuOpen()) return;
    // The anchor is where the last tooltip was raised, wheel value included. While the cursor
    // stays there the cleared tracked fields are not refilled, so the same tooltip is not raised
    // again until it moves.
    const bool still = position[0] == tooltipAnchor[0] && position[1] == tooltipAnchor[1] && position[2] == tooltipAnchor[2];
    if (!still) {
        // The rest time restarts when the hovered thing changes, not on movement: moving within
        // one card keeps the count running.
        if (hoveredCard != trackedCard) trackedCard = hoveredCard, hoverSince = now;
        if (hoveredEntity != trackedEntity) trackedEntity = hoveredEntity, hoverSince = now;
        if (hoveredHotspot != trackedHotspot) trackedHotspot = hoveredHotspot, hoverSince = now;
        if (!(hoveredMarker == trackedMarker)) trackedMarker = hoveredMarker, hoverSince = now;
    }
    // With nothing tracked the start time follows the clock, so time over empty space does not
    // count towards a tooltip.
    if (!trackedCard && !trackedEntity && !trackedHotspot && !trackedMarker) hoverSince = now;
    if (now - hoverSince > TOOLTIP_REST) {
        sources.RaiseTooltip(bool(hoveredMarker));
        ++tooltipsRaised;
        for (int i = 0; i < 3; ++i)
            tooltipAnchor[i] = position[i];
        trackedCard = nullptr;
        trackedEntity = nullptr;
        trackedHotspot = nullptr;
        trackedMarker = {};
    }
}

void MousePointer::ForgetHotspot(const Hotspot* spot)
{
    if (spot == nullptr)
        return;
    for (const Hotspot** ref : {&hoveredHotspot, &previousHotspot, &trackedHotspot})
        if (*ref == spot)
            *ref = nullptr;
}

void MousePointer::ForgetEntity(const TableEntity* entity)
{
    if (entity == nullptr)
        return;
    // The previous entity is included because clearStackHover reads its card on a later pick.
    for (TableEntity** ref : {&hoveredEntity, &previousEntity, &trackedEntity, &entityUnderBox})
        if (*ref == entity)
            *ref = nullptr;
}

bool MousePointer::Update(const Reading& reading, float now, bool blocked, IPickSources& sources)
{
    picked = false;
    moved = false;
    // The stored position stays as it was, so movement made while blocked shows up as moved in the
    // first frame that is not.
    if (!hasPlayer || blocked) return false;
    moved = reading.x != position[0] || reading.y != position[1] || reading.wheel != position[2];
    if (moved) active = true;
    // Once active, the pick repeats even for a still cursor, since the things under it can change
    // by themselves.
    if (moved || active) {
        position[0] = reading.x;
        position[1] = reading.y;
        position[2] = reading.wheel;
        Pick(sources);
        picked = true;
        lastPickTime = now;
    }
    // Must follow the pick, whose hovered values it compares with the tracked ones.
    updateTooltipTimer(now, sources);
    currentImage = leftHeld || rightHeld ? pressedImage : normalImage;
    DrawCursor();
    return picked;
}

// ---- the cursor's images -------------------------------------------------------------------------------------

MousePointer::~MousePointer() { ReleaseImages(); }

bool MousePointer::LoadImages()
{
    // An image already loaded is kept, so repeated calls do not take a second reference.
    if (normalImage == nullptr) normalImage = qv_Image_Load(NORMAL_IMAGE);
    if (pressedImage == nullptr) pressedImage = qv_Image_Load(PRESSED_IMAGE);
    currentImage = normalImage;
    return normalImage != nullptr && pressedImage != nullptr;
}

void MousePointer::ReleaseImages()
{
    if (normalImage != nullptr) qv_Image_Release(normalImage);
    if (pressedImage != nullptr) qv_Image_Release(pressedImage);
    // Cleared so that the destructor releases nothing twice after an explicit call, and DrawCursor
    // finds no image to draw.
    normalImage = pressedImage = currentImage = nullptr;
}

void MousePointer::DrawCursor() const
{
    if (currentImage == nullptr || platformCursor) return;
    static const uint32_t WHITE[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // At its own size, centred so that its top-left pixel (the arrow's tip) is at the cursor.
    const float halfWidth = float(currentImage->width) * 0.5f, halfHeight = float(currentImage->height) * 0.5f;
    qv_Draw2D_ImageRotated(WHITE, currentImage, position[0] + halfWidth, position[1] + halfHeight, 0.0f, 0.0f, 0.0f, 0);
}

} // namespace GFX
