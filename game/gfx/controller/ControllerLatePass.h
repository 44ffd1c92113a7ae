// GFX::ControllerLatePass: what the player controller's late pass of the mouse may do this frame,
// decided from the frame's facts once the pointer has picked (after the table view's update).
// The pointer acts only when its pick ran, the game flow is running, the duel's end-of-game
// battlefield is not being viewed, the pointer has a player, no card is dragged, no table cards
// are picked and no rectangle is being drawn. Then, for the pointer's player: the hover on the
// hand when the player may use the mouse (no card presented to the seat, the context menu
// closed, no combat presentation), nothing is asked, no box is open and the presentation is
// idle; the hover on the table when the player is not browsing, nothing is asked and no box is
// open; and, when the pointer rests on nothing, the seat's focus let go (hand and browser) when
// the player may use the mouse, is not browsing, is asked nothing, has no pending query and no
// box of its own open, and the presentation is idle with the hand not half-zoomed.
// The late pass then polls the mouse's controls, whatever was decided here.
//
// What a caller must know:
// - Pure: the caller reads the facts and carries the plan out in its order (hand, table, the
//   pointer's hot spot, the focus let go); a step that acted ends the pass.
#pragma once

namespace GFX {

struct LatePassFacts {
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
    bool acts = false;   // the pointer acts at all
    bool canUse = false; // the player may use the mouse
    bool hand = false;   // the hover on the hand
    bool table = false;  // the hover on the table
    bool letGo = false;  // resting on nothing, the seat's focus is let go
};

LatePassPlan PlanLatePass(const LatePassFacts& facts);

} // namespace GFX
