// The context menu: its contents by situation, one table (hand card, table creature while
// attackers or blockers are declared, pending blocker, recently played card, general, combat
// presentation) to the action codes; the ability entries capped so the fixed ones fit; running
// each code calls its action, and during a combat presentation only 50, 53 and 54 act.
#include "game/gfx/controller/ContextMenuActions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using GFX::ContextMenuActions;
using GFX::ContextSituation;

struct Case {
    const char* what;
    // Applied to a default ContextSituation, so a case names just the fields it changes.
    std::function<void(ContextSituation&)> set;
    // Compared in order. A 0 separates groups and is no action, as Run refuses it. It stands
    // between entries, not at the ends: the general case has two, and a list holding just 33 has
    // none.
    std::vector<int32_t> codes;
};

TEST(ContextMenu, ContentsBySituation)
{
    const std::vector<Case> cases = {
        {"hand card, two abilities",
         [](ContextSituation& s) {
             // Abilities take the codes from 2 upwards, so two of them give 2 and 3, placed
             // between playing the card (1) and the zoom (21).
             s.over = ContextSituation::OVER_HAND_CARD;
             s.availableAbilities = 2;
         },
         {1, 2, 3, 21}},
        {"zoomed hand card in a normal row",
         [](ContextSituation& s) {
             s.over = ContextSituation::OVER_HAND_CARD;
             s.handRowNormal = true;
             s.zoomed = true;
         },
         {22, 23}},
        {"zoomed hand card with more info open",
         [](ContextSituation& s) {
             // Two fields differ from the case before: the row is not marked normal, and more info
             // is open. The list gains 1, which plays the card, and loses 23, which asks for more
             // info.
             s.over = ContextSituation::OVER_HAND_CARD;
             s.zoomed = true;
             s.moreInfoOpen = true;
         },
         {1, 22}},
        {"browser card under a query, may leave",
         [](ContextSituation& s) {
             s.over = ContextSituation::OVER_BROWSER_CARD;
             s.queryPresented = true;
             s.mayLeaveBrowser = true;
         },
         {12, 24, 27}},
        {"table creature while attackers are declared",
         [](ContextSituation& s) {
             s.over = ContextSituation::OVER_TABLE;
             s.canDeclareAttacker = true;
             s.canFinishAttackers = true;
         },
         {14, 28, 51}},
        {"declared attacker",
         [](ContextSituation& s) {
             // Withdrawing takes the place of declaring: 15 stands where 14 stood, while 28 and 51
             // stay.
             s.over = ContextSituation::OVER_TABLE;
             s.canWithdrawAttacker = true;
             s.canFinishAttackers = true;
         },
         {15, 28, 51}},
        {"table creature while blockers are declared",
         [](ContextSituation& s) {
             s.over = ContextSituation::OVER_TABLE;
             s.canDeclareBlocker = true;
             s.attackerToBlock = true;
             s.canFinishBlockers = true;
         },
         {16, 28, 52}},
        {"a creature with its blocks used up",
         [](ContextSituation& s) {
             // Neither declaring nor finishing is allowed here, so 16 and 52 are both missing.
             s.over = ContextSituation::OVER_TABLE;
             s.canWithdrawBlocker = true;
         },
         {20, 28}},
        {"attacker under a pending blocker",
         [](ContextSituation& s) {
             // canDeclareBlocker and attackerToBlock are set as in the plain blocker case, which
             // gives 16. The pending blocker must win and turn that into 17; Run sends both codes
             // to DeclareBlockerOnFocused.
             s.over = ContextSituation::OVER_TABLE;
             s.blockerPending = true;
             s.canDeclareBlocker = true;
             s.attackerToBlock = true;
             s.pendingBlockerCanBlockThis = true;
         },
         {17, 28}},
        {"the pending blocker itself",
         [](ContextSituation& s) {
             s.over = ContextSituation::OVER_TABLE;
             s.blockerPending = true;
             s.isPendingBlocker = true;
         },
         {18, 28}},
        {"zoomed table plane",
         [](ContextSituation& s) {
             // The zoomed plane gives 29 alone, without the 28 that the attacker and blocker cases
             // carry.
             s.over = ContextSituation::OVER_TABLE;
             s.zoomed = true;
             s.planeOrPhenomenon = true;
         },
         {29}},
        {"recently played card",
         [](ContextSituation& s) {
             // A recently played card replaces the ordinary table entries, so 28 is absent. In the
             // next case zooming swaps 45 for 46 and 47.
             s.over = ContextSituation::OVER_TABLE;
             s.recentlyPlayed = true;
         },
         {43, 44, 45}},
        {"zoomed recently played card",
         [](ContextSituation& s) {
             s.over = ContextSituation::OVER_TABLE;
             s.recentlyPlayed = true;
             s.zoomed = true;
         },
         {43, 44, 46, 47}},
        {"the seat's last-played card",
         [](ContextSituation& s) {
             s.over = ContextSituation::OVER_TABLE;
             s.ownLastPlayedCard = true;
         },
         {48, 49}},
        {"general",
         [](ContextSituation& s) {
             // The field over keeps its default, which leads to the general menu. 37 appears
             // without aerialCamera being touched, so that field allows the camera unless a case
             // turns it off.
             s.canStopTimer = true;
             s.canContinue = true;
             s.lastPlayedRing = true;
             s.perspectivePlayer = true;
             s.cancellableQueryTable = true;
         },
         {32, 33, 34, 0, 35, 37, 0, 42}},
        {"general in the aerial view",
         [](ContextSituation& s) {
             // In the aerial view 38 takes the place of 37. A cancellable query in the browser
             // gives 41, where one on the table gives 42.
             s.aerialView = true;
             s.cancellableQueryBrowsing = true;
         },
         {38, 0, 41}},
        {"general without a camera that goes above",
         [](ContextSituation& s) {
             s.aerialCamera = false;
             s.canContinue = true;
         },
         {33}},
        {"over the HUD", [](ContextSituation& s) { s.over = ContextSituation::OVER_HUD; }, {}},
        {"combat presentation waiting",
         [](ContextSituation& s) {
             // The cursor is put over the table on purpose: the combat presentation takes
             // precedence, so no 28 appears beside 50.
             s.combatPresentation = true;
             s.combatWaiting = true;
             s.over = ContextSituation::OVER_TABLE;
         },
         {50}},
        {"damage assignment",
         [](ContextSituation& s) {
             // Taking damage back (54) is listed before assigning it (53), so the codes do not
             // rise here.
             s.combatPresentation = true;
             s.damageAssignment = true;
             s.canAssignDamage = true;
             s.canUnassignDamage = true;
         },
         {54, 53}},
        {"ten abilities leave room for the fixed entries",
         [](ContextSituation& s) {
             // The expected menu has ten entries. The fixed 14, 28 and 51 take three of them, so
             // the ten abilities are cut to seven, codes 2 to 8.
             s.over = ContextSituation::OVER_TABLE;
             s.availableAbilities = 10;
             s.canDeclareAttacker = true;
             s.canFinishAttackers = true;
         },
         {2, 3, 4, 5, 6, 7, 8, 14, 28, 51}},
    };
    for (const Case& c : cases) {
        ContextSituation s;
        c.set(s);
        EXPECT_EQ(ContextMenuActions::Contents(s), c.codes) << c.what;
    }
    ContextSituation s;
    // The caption of 51 depends on two fields, changed one at a time: no attackers declared yet,
    // attackers declared against an opponent who could block, then attackers declared against one
    // who could not.
    s.opponentCouldBlock = true;
    EXPECT_STREQ(ContextMenuActions::Caption(51, s), "SKIP_PHASE_ATTACK");
    s.attackersDeclared = true;
    EXPECT_STREQ(ContextMenuActions::Caption(51, s), "DO_PHASE_ATTACK");
    s.opponentCouldBlock = false;
    EXPECT_STREQ(ContextMenuActions::Caption(51, s), "CONTROL_FLOW_FINISHED_DECLARING");
}

struct Recorder : GFX::IContextActions {
    // Arguments are kept in the text, so the right method called with the wrong argument fails
    // too.
    std::vector<std::string> calls;
    // Counted apart from calls, so marking the time does not disturb the comparison with the one
    // expected call.
    int32_t stamps = 0;
    bool Note(std::string name)
    {
        calls.push_back(std::move(name));
        // Each action reports success, so a false from Run means that the code was refused.
        return true;
    }
    bool PlaySelectedHandCard() override { return Note("PlaySelectedHandCard"); }
    bool ActivateZoomedAbility(int32_t a) override { return Note("ActivateZoomedAbility " + std::to_string(a)); }
    bool SelectBrowserCard() override { return Note("SelectBrowserCard"); }
    bool ActivateFocused() override { return Note("ActivateFocused"); }
    bool DeclareAttackerOnFocused() override { return Note("DeclareAttackerOnFocused"); }
    bool WithdrawAttacker() override { return Note("WithdrawAttacker"); }
    bool DeclareBlockerOnFocused() override { return Note("DeclareBlockerOnFocused"); }
    bool WithdrawBlocker() override { return Note("WithdrawBlocker"); }
    bool MoreInfo(int32_t code) override { return Note("MoreInfo " + std::to_string(code)); }
    bool LeaveBrowser() override { return Note("LeaveBrowser"); }
    bool ToggleZoneBrowserForEntity() override { return Note("ToggleZoneBrowserForEntity"); }
    bool Interrupt(bool cancel) override { return Note(cancel ? "Interrupt true" : "Interrupt false"); }
    bool Continue() override { return Note("Continue"); }
    bool LastPlayedCard() override { return Note("LastPlayedCard"); }
    bool MoveCameraToPlayer() override { return Note("MoveCameraToPlayer"); }
    bool ToggleAerialCamera() override { return Note("ToggleAerialCamera"); }
    bool RemoveQuerySelection() override { return Note("RemoveQuerySelection"); }
    bool RemoveTableSelection() override { return Note("RemoveTableSelection"); }
    bool DismissRecentlyPlayed() override { return Note("DismissRecentlyPlayed"); }
    bool InterruptOnRecentlyPlayed() override { return Note("InterruptOnRecentlyPlayed"); }
    bool ZoomOutRecentlyPlayed() override { return Note("ZoomOutRecentlyPlayed"); }
    bool SkipCombatPresentation() override { return Note("SkipCombatPresentation"); }
    bool FinishDeclaringAttackers() override { return Note("FinishDeclaringAttackers"); }
    bool FinishDeclaringBlockers() override { return Note("FinishDeclaringBlockers"); }
    bool AssignDamage(bool assign) override { return Note(assign ? "AssignDamage" : "UnassignDamage"); }
    void MarkActionTime() override { ++stamps; }
};

// Run turns an ability code into an index by taking off 2: code 2 activates ability 0 and code 11
// ability 9. Some codes share an action, such as 18 and 20. The more-info codes 23, 26, 30, 47 and
// 49 are passed along, so the receiver can tell them apart.
TEST(ContextMenu, RunningEachCodeCallsItsAction)
{
    // The zoom codes (21, 22, 24, 25, 28's zoom, 29, 45, 48) go to the zoom requests, tested
    // with them; without requests they act not (28 still toggles the browser).
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {1, "PlaySelectedHandCard"},
        {2, "ActivateZoomedAbility 0"},
        {11, "ActivateZoomedAbility 9"},
        {12, "SelectBrowserCard"},
        {13, "ActivateFocused"},
        {14, "DeclareAttackerOnFocused"},
        {15, "WithdrawAttacker"},
        {16, "DeclareBlockerOnFocused"},
        {17, "DeclareBlockerOnFocused"},
        {18, "WithdrawBlocker"},
        {20, "WithdrawBlocker"},
        {23, "MoreInfo 23"},
        {26, "MoreInfo 26"},
        {27, "LeaveBrowser"},
        {28, "ToggleZoneBrowserForEntity"},
        {30, "MoreInfo 30"},
        {32, "Interrupt false"},
        {33, "Continue"},
        {34, "LastPlayedCard"},
        {35, "MoveCameraToPlayer"},
        {37, "ToggleAerialCamera"},
        {38, "ToggleAerialCamera"},
        {41, "RemoveQuerySelection"},
        {42, "RemoveTableSelection"},
        {43, "DismissRecentlyPlayed"},
        {44, "InterruptOnRecentlyPlayed"},
        {46, "ZoomOutRecentlyPlayed"},
        {47, "MoreInfo 47"},
        {49, "MoreInfo 49"},
        {50, "SkipCombatPresentation"},
        {51, "FinishDeclaringAttackers"},
        {52, "FinishDeclaringBlockers"},
        {53, "AssignDamage"},
        {54, "UnassignDamage"},
    };
    const VOR::CPlayer* player = nullptr; // only the zoom codes read it
    for (const auto& [code, call] : cases) {
        Recorder r;
        EXPECT_TRUE(ContextMenuActions::Run(code, false, player, nullptr, r, nullptr)) << code;
        // Comparing the whole list also catches a second, unwanted call.
        EXPECT_EQ(r.calls, std::vector<std::string>{call}) << code;
        EXPECT_EQ(r.stamps, 1) << code;
        // During a combat presentation only 50, 53 and 54 act.
        Recorder combat;
        // The flag narrows what may run and enables nothing new: 50, 53 and 54 have just acted
        // without it. A recorder of its own keeps the earlier call out of the count.
        const bool acted = ContextMenuActions::Run(code, true, player, nullptr, combat, nullptr);
        const bool combatCode = code == 50 || code == 53 || code == 54;
        EXPECT_EQ(acted, combatCode) << code;
        EXPECT_EQ(combat.calls.size(), combatCode ? 1u : 0u) << code;
    }
    // The separator 0, gaps in the numbering and codes past 54. A refused code must also leave the
    // recorder empty, since a false alone would not show that no action ran.
    for (int32_t unlisted : {0, 19, 31, 36, 39, 40, 55, 99}) {
        Recorder r;
        EXPECT_FALSE(ContextMenuActions::Run(unlisted, false, player, nullptr, r, nullptr)) << unlisted;
        EXPECT_TRUE(r.calls.empty()) << unlisted;
    }
}

} // namespace
