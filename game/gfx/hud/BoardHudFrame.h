// BoardHudFrame: the HUD manager's frame fields that the board holds for one seat — the card
// zoomed for it (in its hand row, its browser row or on the table), the panel's row, view,
// focus and reticule facts, and the zoomed card's abilities with the rules' availability for the
// seat's player, and the rows' slide factor from the presentation's delay. The pointer's fields
// stay the caller's. Main thread only.
#pragma once

#include "game/gfx/hud/HudManager.h"

#include <cstdint>
#include <functional>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CCard;
class TableView;
class ZoomRecord;

// Where a text entry of the zoomed card's model shows on screen: its centre in pixels, its height
// and the text box's width in 1080-line pixels, and whether it lies inside the text window.
struct HudEntryAnchor {
    float x = 0.0f, y = 0.0f, height = 0.0f, width = 0.0f;
    bool shown = true;
};

// What the board does not hold: the seat's boxes, its input kind, the more-info test and the
// seat's zoom record (its selected ability).
struct BoardHudFacts {
    bool boxOpen = false;          // a box or mana query of the seat is open: the panel waits
    bool gamepad = false;          // the seat plays with a pad (input kind 1)
    bool lastPlayedBySeat = false; // the last-played display shows a card, opened by this seat
    // The card the last-played display holds up for the seat (null: none): the zoomed card when
    // no row or table zoom gives one.
    CCard* lastPlayedCard = nullptr;
    bool hideInfoBox = false; // a live message box offers the hide-info button
    // The presentation's delay, 0 at rest to 1 as a row starts sliding: the panel fades in as it
    // runs out and its buttons take presses only at rest.
    float presentationDelay = 0.0f;
    std::function<bool(const VOR::CObject&)> moreInfo;
    // The running lesson's say (null: no lesson): whether it lets the hand's card be played now,
    // and whether a card shows the lesson's prompt for the target of the play it teaches.
    std::function<bool(const VOR::CObject&)> lessonAllowsPlay;
    std::function<bool(const VOR::CObject&)> lessonPrompt;
    const ZoomRecord* record = nullptr;
    // The screen place of the card model's text entry (by text index); null or false: the
    // ability's button stands in the panel's column.
    std::function<bool(const CCard&, int32_t entry, HudEntryAnchor&)> anchor;
    // The card model's rules text in the card's units: its whole height, the window's height and
    // how far it is scrolled; null or false: no scroll bar.
    std::function<bool(const CCard&, float& height, float& visible, float& scroll)> text;
};

// Row states of the browser row beyond the hand's (zoomed, zooming to half, half zoomed).
constexpr int32_t BROWSER_ZOOMED = 14, BROWSER_HALF_ZOOM = 15, BROWSER_HALF_ZOOMED = 16;

// The card zoomed for the seat: the hand row's selected card while the row is zoomed or half
// zoomed, else the browser row's likewise, else the table's focused card while the seat's table
// view is zoomed. Null when none. (The frame adds the last-played display's card, a fact.)
CCard* ZoomedCardOf(TableView& table, int32_t seat);

// The frame's board fields for the seat's player (null: no HUD player, nothing zoomed). From the
// rules: the player's open target question (its card set, and whether the reticule's card is
// chosen already; any open question of the player counts as answering), the plane bit of the
// reticule's card, and the roll button for a zoomed active plane whose roll the player's mana
// could pay now. From the lesson: whether the hand's selected card may be played, and whether
// the reticule's card shows the lesson's target prompt (the choose button, with a question open).
void FillBoardHudFrame(const VOR::CDuel& duel, TableView& table, int32_t seat, VOR::CPlayer* player,
                       const BoardHudFacts& facts, HudFrame& f);

} // namespace GFX
