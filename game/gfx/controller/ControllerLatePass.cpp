#include "game/gfx/controller/ControllerLatePass.h"

namespace GFX {

LatePassPlan PlanLatePass(const LatePassFacts& f)
{
    LatePassPlan plan;
    if (f.dragEnded) {
        plan.endDrag = true;
        plan.polls = false;
        return plan;
    }
    plan.acts = f.picked && f.flowRunning && !f.endGameViewed && f.hasPlayer && !f.cardDragged && !f.cardsPicked &&
                !f.drawingRectangle;
    if (!plan.acts)
        return plan;
    plan.canUse = !f.cardPresented && !f.contextMenuOpen && !f.combatPresented;
    const bool browsing = f.browserRowShown || f.zoneBrowserOpen;
    plan.hand = plan.canUse && !f.querying && !f.boxOpen && f.presentationIdle;
    plan.table = !browsing && !f.querying && !f.boxOpen;
    // Resting on nothing: the seat's focus goes off the hand and the table, unless the player is
    // browsing, asked something or shown a box of its own (the box is what it looks at), or the
    // presentation is busy or the hand half-zoomed.
    plan.letGo = plan.canUse && !browsing && !f.querying && !f.pendingQuery && !f.boxOpen && f.presentationIdle &&
                 !f.handHalfZoomed;
    plan.dropZoomSelection = plan.canUse && !browsing && !f.querying && !f.pendingQuery;
    return plan;
}

bool KeepsZoomSelection(const ZoomSelectionFacts& f, ZoomDropAt at)
{
    constexpr int32_t LOCKED = 5, FLASH = 6; // ZoomRecord::STATE_LOCKED, STATE_FLASH
    if (f.recordState == FLASH)
        return true;
    switch (at) {
    case ZoomDropAt::NOTHING: return f.cardFocusState3 || f.handWaiting || (f.hasCard && f.recordState == LOCKED);
    case ZoomDropAt::ROW_CARD: return f.placementHeld || (f.abilitySelected && f.recordState == LOCKED);
    case ZoomDropAt::TABLE_ENTITY: return false;
    }
    return false;
}

} // namespace GFX
