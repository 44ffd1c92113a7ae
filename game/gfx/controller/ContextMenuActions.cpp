/*
 * Turns a filled-in situation into a list of menu codes, gives each code its text key, and later
 * carries a chosen code out. Contents and Caption read only the situation, and nothing is kept
 * between calls. Run does not look at the situation again: it checks the combat flag it is given
 * and hands the code to the actions interface or the zoom requests, whose answer becomes its own.
 * A new code therefore needs a line in each of the three functions, or it will be missing, blank
 * or without effect.
 */
#include "game/gfx/controller/ContextMenuActions.h"

#include "game/gfx/controller/ZoomRequests.h"

#include <algorithm>

namespace GFX {

namespace {

void Add(std::vector<int32_t>& out, bool when, int32_t code)
{
    if (when) out.push_back(code);
}

// The combat entries shared by the table and the general menus: finishing the declarations,
// with a separator after when any of the codes 27..52 was added.
void Declarations(std::vector<int32_t>& out, const ContextSituation& s)
{
    Add(out, s.canFinishAttackers, 51);
    Add(out, s.canFinishBlockers, 52);
}

} // namespace

// Collects the situation's own entries in fixed first, then merges the ability entries in, because
// the number of fixed entries decides how many abilities may be shown. A combat presentation is
// handled before that and ignores what the pointer rests on. The result may be empty.
std::vector<int32_t> ContextMenuActions::Contents(const ContextSituation& s)
{
    std::vector<int32_t> out;
    if (s.combatPresentation) {
        // Waiting wins over damage assignment. With neither set, the menu stays empty while the
        // presentation runs.
        if (s.combatWaiting) {
            out.push_back(50);
        } else if (s.damageAssignment) {
            Add(out, s.canUnassignDamage, 54);
            Add(out, s.canAssignDamage, 53);
        }
        return out;
    }
    std::vector<int32_t> fixed;
    switch (s.over) {
    case ContextSituation::OVER_HUD: return out;
    case ContextSituation::OVER_HAND_CARD:
        Add(fixed, !s.handRowNormal, 1);
        Add(fixed, !s.zoomed, 21);
        Add(fixed, s.zoomed, 22);
        Add(fixed, s.zoomed && !s.moreInfoOpen, 23);
        break;
    case ContextSituation::OVER_BROWSER_CARD:
        Add(fixed, s.queryPresented, 12);
        Add(fixed, !s.zoomed, 24);
        Add(fixed, s.zoomed, 25);
        Add(fixed, s.zoomed && !s.planeOrPhenomenon, 26);
        // The separator added here has nothing after it, so the trim at the end removes it again.
        if (s.mayLeaveBrowser) {
            fixed.push_back(27);
            fixed.push_back(0);
        }
        break;
    case ContextSituation::OVER_TABLE:
        // A card presented to the seat, or its own last-played display, replaces the whole table
        // menu: the breaks skip the combat entries and the finishing ones. If both flags are set,
        // the presented card wins.
        if (s.recentlyPlayed) {
            fixed.push_back(43);
            fixed.push_back(44);
            Add(fixed, !s.zoomed, 45);
            Add(fixed, s.zoomed, 46);
            Add(fixed, s.zoomed && !s.moreInfoOpen, 47);
            break;
        }
        if (s.ownLastPlayedCard) {
            fixed.push_back(48);
            Add(fixed, !s.moreInfoOpen, 49);
            break;
        }
        Add(fixed, s.queryPresented && s.pendingQuery, 13);
        Add(fixed, s.canDeclareAttacker, 14);
        Add(fixed, s.canWithdrawAttacker, 15);
        // With no blocker waiting, 16 starts a block. Once one is pending, 17 offers this card as
        // the attacker to block and 18 takes the pending blocker back. Code 20 appears only when
        // none is pending and this card cannot be declared as a blocker.
        Add(fixed, !s.blockerPending && s.canDeclareBlocker && s.attackerToBlock, 16);
        Add(fixed, s.blockerPending && s.pendingBlockerCanBlockThis, 17);
        Add(fixed, s.isPendingBlocker, 18);
        Add(fixed, !s.blockerPending && !s.canDeclareBlocker && s.canWithdrawBlocker, 20);
        Add(fixed, !s.zoomed, 28);
        Add(fixed, s.zoomed, 29);
        Add(fixed, s.zoomed && !s.planeOrPhenomenon && !s.moreInfoOpen, 30);
        Declarations(fixed, s);
        break;
    case ContextSituation::OVER_NOTHING:
        Add(fixed, s.canStopTimer, 32);
        Add(fixed, s.canContinue, 33);
        if (s.lastPlayedRing) {
            fixed.push_back(34);
            fixed.push_back(0);
        }
        Add(fixed, s.perspectivePlayer, 35);
        if (s.aerialCamera) fixed.push_back(s.aerialView ? 38 : 37);
        // Browsing wins when both flags are set, so at most one cancel entry appears.
        if (s.cancellableQueryBrowsing || s.cancellableQueryTable) {
            fixed.push_back(0);
            fixed.push_back(s.cancellableQueryBrowsing ? 41 : 42);
        }
        Declarations(fixed, s);
        break;
    }
    // The ability entries lead a card's menu; only as many as leave room for the fixed entries.
    if (s.over == ContextSituation::OVER_HAND_CARD || s.over == ContextSituation::OVER_TABLE) {
        // Example: a hand card with fixed entries 1 and 21 leaves room for 8. With 3 abilities the
        // menu reads 1, 2, 3, 4, 21; with 12 abilities the cap is min(12, 10, 8) = 8, giving codes
        // 2 to 9 and exactly 10 entries. The max keeps room from going below zero.
        const int32_t room = std::max(0, MENU_ENTRIES - int32_t(fixed.size()));
        const int32_t abilities = std::min({s.availableAbilities, ABILITY_CODES, room});
        // The play entry of a hand card stays first and the abilities follow it. In the other
        // cases at is 0 and the abilities come first.
        const size_t at = s.over == ContextSituation::OVER_HAND_CARD && !fixed.empty() && fixed.front() == 1 ? 1 : 0;
        out.assign(fixed.begin(), fixed.begin() + std::ptrdiff_t(at));
        for (int32_t i = 0; i < abilities; ++i) out.push_back(FIRST_ABILITY_CODE + i);
        out.insert(out.end(), fixed.begin() + std::ptrdiff_t(at), fixed.end());
    } else {
        out = fixed;
    }
    // Cut to size before trimming, since the cut itself can leave a separator as the last entry.
    if (int32_t(out.size()) > MENU_ENTRIES) out.resize(size_t(MENU_ENTRIES));
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
}

const char* ContextMenuActions::Caption(int32_t code, const ContextSituation& s)
{
    switch (code) {
    case 1: return "HUD_MANAGER_PLAY_CARD";
    case 12:
    case 13: return "HUD_MANAGER_CHOOSE_CARD";
    case 14: return "CONTROL_FLOW_DECLARE_ATTACKER";
    case 15: return "CONTROL_FLOW_WITHDRAW_ATTACKER";
    case 16:
    case 17: return "CONTROL_FLOW_DECLARE_BLOCKER";
    case 18: return "CONTROL_FLOW_CANCEL_BLOCK";
    case 20: return "CONTROL_FLOW_WITHDRAW_BLOCKER";
    case 21:
    case 24:
    case 28:
    case 45: return "HUD_MANAGER_ZOOM_IN";
    case 22:
    case 25:
    case 29:
    case 46:
    case 48: return "HUD_MANAGER_ZOOM_OUT";
    case 23:
    case 26:
    case 30:
    case 47:
    case 49: return "HUD_MANAGER_MORE_INFO";
    case 27: return "CONTEXT_MENU_CLOSE_BROWSER";
    case 32:
    case 44: return "HUD_MANAGER_STOP_TIMER";
    case 33:
    case 43: return "HUD_MANAGER_CONTIUNE";
    case 34: return "CONTROL_GAME_LAST_PLAYED_CARD";
    case 35: return "PLAYER_PERSPECTIVE_NOTIFICATION";
    case 37: return "HUD_MANAGER_AERIAL_VIEW";
    case 38: return "HUD_MANAGER_PLAYER_VIEW";
    case 41:
    case 42: return "CONTROL_FLOW_CANCEL_QUERY";
    case 50: return "HUD_MANAGER_CONTIUNE";
    case 51:
        // When no opposing creature was found the text is neutral; otherwise it tells whether
        // finishing now means attacking or skipping the attack. Code 52 follows the same pattern
        // for blocks.
        if (!s.opponentCouldBlock) return "CONTROL_FLOW_FINISHED_DECLARING";
        return s.attackersDeclared ? "DO_PHASE_ATTACK" : "SKIP_PHASE_ATTACK";
    case 52:
        if (!s.attackingSideCanAttack) return "CONTROL_FLOW_FINISHED_DECLARING";
        return s.blockersDeclared ? "DO_PHASE_BLOCK" : "SKIP_PHASE_BLOCK";
    case 53: return "CONTROL_FLOW_ASSIGN_DAMAGE";
    case 54: return "CONTROL_FLOW_UNASSIGN_DAMAGE";
    default: return "";
    }
}

bool ContextMenuActions::Run(int32_t code, bool combatPresentation, const VOR::CPlayer* player,
                             const VOR::CPlayer* handOwner, IContextActions& a, ZoomRequests* zoom)
{
    // Stamped before any check, so even a code that is refused or unknown counts as an action.
    a.MarkActionTime();
    if (combatPresentation && code != 50 && code != 53 && code != 54) return false;
    // Codes 2 to 11 become ability indexes 0 to 9; code 5, for example, runs ability 3.
    if (code >= FIRST_ABILITY_CODE && code < FIRST_ABILITY_CODE + ABILITY_CODES)
        return a.ActivateZoomedAbility(code - FIRST_ABILITY_CODE);
    const VOR::CPlayer* owner = handOwner != nullptr ? handOwner : player;
    // Clearing zoom here lets the zoom cases below dereference player after testing zoom alone.
    if (player == nullptr) zoom = nullptr;
    switch (code) {
    case 1: return a.PlaySelectedHandCard();
    case 12: return a.SelectBrowserCard();
    case 13: return a.ActivateFocused();
    case 14: return a.DeclareAttackerOnFocused();
    case 15: return a.WithdrawAttacker();
    case 16:
    case 17: return a.DeclareBlockerOnFocused();
    case 18:
    case 20: return a.WithdrawBlocker();
    case 21: return zoom != nullptr && zoom->AttemptToZoomInHandCard(*player, owner);
    case 22: return zoom != nullptr && zoom->AttemptToZoomOutHandCard(*player, owner);
    case 24: return zoom != nullptr && zoom->AttemptToZoomInBrowserCard(*player);
    case 25: return zoom != nullptr && zoom->AttemptToZoomOutBrowserCard(*player);
    case 23:
    case 26:
    case 30:
    case 47:
    // One action serves all five entries, so the code goes along to tell which card's details are
    // wanted.
    case 49: return a.MoreInfo(code);
    case 27: return a.LeaveBrowser();
    case 28: {
        // Called on its own line so that the browser toggle and the zoom are both tried; inside
        // the || expression a successful zoom would skip it. Either one succeeding counts as
        // acted.
        const bool browsed = a.ToggleZoneBrowserForEntity();
        return (zoom != nullptr && zoom->AttemptToZoomInTableCard(*player)) || browsed;
    }
    case 29: return zoom != nullptr && zoom->AttemptToZoomOutTableCard(*player);
    case 32: return a.Interrupt(false);
    case 33: return a.Continue();
    case 34: return a.LastPlayedCard();
    case 35: return a.MoveCameraToPlayer();
    case 37:
    case 38: return a.ToggleAerialCamera();
    case 41: return a.RemoveQuerySelection();
    case 42: return a.RemoveTableSelection();
    case 43: return a.DismissRecentlyPlayed();
    case 44: return a.InterruptOnRecentlyPlayed();
    case 45: return zoom != nullptr && zoom->AttemptToZoomInCardRecentlyPlayed(*player);
    case 46: return a.ZoomOutRecentlyPlayed();
    case 48: return zoom != nullptr && zoom->AttemptToZoomOutLastPlayedCard(*player);
    case 50: return a.SkipCombatPresentation();
    case 51: return a.FinishDeclaringAttackers();
    case 52: return a.FinishDeclaringBlockers();
    case 53: return a.AssignDamage(true);
    case 54: return a.AssignDamage(false);
    default: return false;
    }
}

} // namespace GFX
