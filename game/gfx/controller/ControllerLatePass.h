// GFX::ControllerLatePass: what the player controller's late pass of the mouse may do this frame,
// decided from the frame's facts once the pointer has picked (after the table view's update).
// The frame a hand card's drag is let go the pass only lets the dragged card go (the hand row
// plays it): no hover, no hot-spot look, no mouse control. Otherwise the pointer acts only when its pick ran, the game flow is running, the duel's end-of-game
// battlefield is not being viewed, the pointer has a player, no card is dragged, no table cards
// are picked and no rectangle is being drawn. Then, for the pointer's player: the hover on the
// hand when the player may use the mouse (no card presented to the seat, the context menu
// closed, no combat presentation), nothing is asked, no box is open and the presentation is
// idle; the hover on the table when the player is not browsing, nothing is asked and no box is
// open; and, when the pointer rests on nothing, the seat's focus let go (hand and browser) when
// the player may use the mouse, is not browsing, is asked nothing, has no pending query and no
// box of its own open, and the presentation is idle with the hand not half-zoomed. Resting on
// nothing, the seat's zoom record also drops the ability the pointer picked on the HUD (its badge
// and activatable indices) when the player may use the mouse, is not browsing and is asked
// nothing, unless KeepsZoomSelection says the record keeps it (the hover on a row card or a table
// entity drops it by its own rules).
// The late pass then polls the mouse's controls, whatever was decided here (but for a drag's end).
//
// What a caller must know:
// - Pure: the caller reads the facts and carries the plan out in its order (hand, table, the
//   pointer's hot spot, the focus let go); a step that acted ends the pass.
#pragma once

#include <cstdint>

namespace GFX {

struct LatePassFacts {
    bool dragEnded = false; // a hand card's drag was let go this frame
    // The pointer.
    bool picked = false;        // its pick ran this frame
    bool flowRunning = true;    // the game flow in its running state
    bool endGameViewed = false; // the duel over and its end-of-game battlefield viewed
    bool hasPlayer = false;
    bool cardDragged = false;
    bool cardsPicked = false;      // the settings' selection list holds cards
    bool drawingRectangle = false; // drag mode 3
    // Its player.
    bool cardPresented = false; // a card is being presented to the seat
    bool contextMenuOpen = false;
    bool combatPresented = false;
    bool browserRowShown = false;
    bool zoneBrowserOpen = false;
    bool querying = false; // a pointer query or a message-box question is pending for the player
    bool boxOpen = false;
    bool pendingQuery = false;    // the player has a pending query
    bool presentationIdle = true; // run level 3, no local human, or the local team idle
    bool handHalfZoomed = false;
};

struct LatePassPlan {
    bool endDrag = false; // the dragged card let go, and nothing else this frame
    bool polls = true;    // the mouse's controls are polled
    bool acts = false;    // the pointer acts at all
    bool canUse = false;  // the player may use the mouse
    bool hand = false;    // the hover on the hand
    bool table = false;   // the hover on the table
    bool letGo = false;   // resting on nothing, the seat's focus is let go
    // Resting on nothing, the zoom record's ability picked by the pointer is dropped (unless kept).
    bool dropZoomSelection = false;
};

LatePassPlan PlanLatePass(const LatePassFacts& facts);

// Where the pointer is when the seat's zoom record may drop the ability it picked on the HUD:
// resting on nothing (the late pass), on a card of a row, or on a table entity.
enum class ZoomDropAt : int32_t { NOTHING,
                                  ROW_CARD,
                                  TABLE_ENTITY };

// The seat's zoom record, as the drop reads it.
struct ZoomSelectionFacts {
    int32_t recordState = 0;      // ZoomRecord::State
    bool hasCard = false;         // the record holds a card
    bool abilitySelected = false; // its ability index is set
    bool cardFocusState3 = false; // the card's model is in focus state 3
    bool placementHeld = false;   // the card's model has a zoom or table placement of kind 3 or 4
    bool handWaiting = false;     // the seat's hand row waits (half-zoom states)
};

// Whether the record keeps its ability selection (else its badge and activatable indices go).
// The activation flash always keeps it. Resting on nothing: also the card's model in focus state
// 3, the hand row waiting, or a card held with an ability chosen from outside (state 5, the rules
// ask about it). On a row card: also a card placed for a payment or a plane (placement kind 3 or
// 4), or an ability chosen from outside and selected. On a table entity: the flash alone.
bool KeepsZoomSelection(const ZoomSelectionFacts& facts, ZoomDropAt at = ZoomDropAt::NOTHING);

} // namespace GFX
