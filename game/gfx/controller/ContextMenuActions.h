// GFX::ContextMenuActions: what the right-button menu offers in a situation and what each entry
// does. Contents is one function of the situation (what the pointer rests on and what the seat
// may do now) giving the action codes in menu order, with separators; Run carries one code out
// through the actions interface (the zoom codes go to the zoom requests).
//
// What a caller must know:
// - The menu holds MENU_ENTRIES entries: the ability entries (codes 2..11) are capped so that
//   the fixed entries of the situation always fit.
// - During a combat presentation only codes 50, 53 and 54 act; a code not listed does nothing.
// - Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace VOR {
class CPlayer;
} // namespace VOR

namespace GFX {

class ZoomRequests;

// What the pointer rests on and what the seat may do; filled by the caller each right press.
struct ContextSituation {
    enum Over : int32_t { OVER_NOTHING,
                          OVER_HAND_CARD,
                          OVER_BROWSER_CARD,
                          OVER_TABLE,
                          OVER_HUD };
    Over over = OVER_NOTHING;
    // Combat presentation.
    bool combatPresentation = false;
    bool combatWaiting = false; // busy, or waiting for the player without a tutorial
    bool damageAssignment = false;
    bool canAssignDamage = false, canUnassignDamage = false;
    // The card under the pointer.
    int32_t availableAbilities = 0; // activatable abilities available now
    bool handRowNormal = false;     // the hand row in STATE_HAND_NORMAL (no play entry)
    bool zoomed = false;
    bool moreInfoOpen = false;
    bool planeOrPhenomenon = false;
    bool queryPresented = false, pendingQuery = false;
    bool mayLeaveBrowser = false;
    bool canDeclareAttacker = false, canWithdrawAttacker = false;
    bool blockerPending = false, canDeclareBlocker = false, attackerToBlock = false;
    bool pendingBlockerCanBlockThis = false, isPendingBlocker = false, canWithdrawBlocker = false;
    bool recentlyPlayed = false;    // the card presented to the seat
    bool ownLastPlayedCard = false; // the card of the last-played display this seat opened
    // The seat.
    bool canStopTimer = false;
    bool canContinue = false;
    bool lastPlayedRing = false;
    bool perspectivePlayer = false;
    bool aerialView = false;
    bool aerialCamera = true; // the camera can go to the view from above and back
    bool cancellableQueryBrowsing = false, cancellableQueryTable = false;
    bool canFinishAttackers = false, canFinishBlockers = false;
    bool attackersDeclared = false, opponentCouldBlock = false;
    bool blockersDeclared = false, attackingSideCanAttack = false;
};

class IContextActions {
public:
    virtual ~IContextActions() = default;
    // One call per action the menu can run; true when it acted. The names are the controller's
    // operations they stand for.
    virtual bool PlaySelectedHandCard() { return false; }
    virtual bool ActivateZoomedAbility(int32_t /*ability*/) { return false; }
    virtual bool SelectBrowserCard() { return false; }
    virtual bool ActivateFocused() { return false; }
    virtual bool DeclareAttackerOnFocused() { return false; }
    virtual bool WithdrawAttacker() { return false; }
    virtual bool DeclareBlockerOnFocused() { return false; }
    virtual bool WithdrawBlocker() { return false; }
    virtual bool MoreInfo(int32_t /*code*/) { return false; }
    virtual bool LeaveBrowser() { return false; }
    virtual bool ToggleZoneBrowserForEntity() { return false; }
    virtual bool Interrupt(bool /*cancel*/) { return false; }
    virtual bool Continue() { return false; }
    virtual bool LastPlayedCard() { return false; }
    virtual bool MoveCameraToPlayer() { return false; }
    virtual bool ToggleAerialCamera() { return false; }
    virtual bool RemoveQuerySelection() { return false; }
    virtual bool RemoveTableSelection() { return false; }
    virtual bool DismissRecentlyPlayed() { return false; }
    virtual bool InterruptOnRecentlyPlayed() { return false; }
    virtual bool ZoomOutRecentlyPlayed() { return false; }
    virtual bool SkipCombatPresentation() { return false; }
    virtual bool FinishDeclaringAttackers() { return false; }
    virtual bool FinishDeclaringBlockers() { return false; }
    virtual bool AssignDamage(bool /*assign*/) { return false; }
    virtual void MarkActionTime() {}
};

class ContextMenuActions {
public:
    static constexpr int32_t MENU_ENTRIES = 10;
    static constexpr int32_t FIRST_ABILITY_CODE = 2;
    static constexpr int32_t ABILITY_CODES = 10;

    // The entries for the situation, in menu order (code 0: a separator line).
    static std::vector<int32_t> Contents(const ContextSituation& s);
    // The caption's text key of a code ("" for the ability entries, whose text is the ability's).
    static const char* Caption(int32_t code, const ContextSituation& s);
    // Runs a code for the player (the hand owner where an action takes one; the zoom codes need a
    // player); false when nothing acted.
    static bool Run(int32_t code, bool combatPresentation, const VOR::CPlayer* player, const VOR::CPlayer* handOwner,
                    IContextActions& actions, ZoomRequests* zoom);
};

} // namespace GFX
