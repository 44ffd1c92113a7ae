#include "game/gfx/hud/BoardHudFrame.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/hud/ZoomRecord.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>

namespace GFX {

namespace {

bool HandZoomed(int32_t state) { return state == CardRow::STATE_HAND_ZOOMED || state == CardRow::STATE_HAND_HALF_ZOOMED; }
bool BrowserZoomed(int32_t state) { return state == BROWSER_ZOOMED || state == BROWSER_HALF_ZOOMED; }

// The rules' combat state forbids abilities: declare attackers while attackers are being chosen,
// declare blockers while blockers are, except in an open interrupt window.
bool CombatForbidsAbilities(const VOR::CDuel& duel)
{
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const int32_t combat = duel.GetCombat().GetState();
    const bool declaring = (turn.GetStep() == VOR::STEP_DECLARE_ATTACKERS && combat == 1) ||
                           (turn.GetStep() == VOR::STEP_DECLARE_BLOCKERS && combat == 2);
    return declaring && !turn.IsInterruptWindowOpen(false);
}

void FillAbilities(const VOR::CDuel& duel, const CCard& card, VOR::CPlayer& player, const BoardHudFacts& facts, HudFrame& f)
{
    VOR::CObjectAbilities& set = card.Object().GetAbilitySet();
    int32_t n = 0, entry = 0;
    auto add = [&](const std::vector<std::unique_ptr<VOR::CAbility>>& list) {
        for (const auto& ability : list) {
            if (n >= int32_t(f.abilities.size()))
                return;
            HudAbilityFrame& a = f.abilities[size_t(n++)];
            a = HudAbilityFrame{};
            a.kind = ability->GetKind();
            a.hasText = !ability->GetDeclared().textKey.empty();
            a.badgeExists = a.hasText;
            a.badgeShown = true;
            // An ability with a text is a text entry of the model: its button sits on it.
            HudEntryAnchor anchor;
            if (a.hasText && facts.anchor && facts.anchor(card, entry, anchor)) {
                a.anchored = true;
                a.x = anchor.x, a.y = anchor.y;
                a.textHeight = anchor.height;
                a.badgeShown = anchor.shown;
                f.cardTextWidth = anchor.width;
            }
            if (a.hasText)
                ++entry;
            if (ability->IsActivatedOrUtility())
                a.available = ability->CheckAvailability(nullptr, &player, false) == ZoomRecord::AVAILABLE;
        }
    };
    add(set.GetOwn());
    add(set.GetGranted());
    f.abilityCount = n;
    f.abilitiesBlocked = player.HasOpenQuery() || CombatForbidsAbilities(duel);
}

// The player's target question still waiting for its choices (null: none).
const VOR::CQueryTarget* OpenTargetQuery(const VOR::CPlayer& player)
{
    const VOR::CQueryTarget* query = player.GetQuerySlots().GetTargetQuery();
    if (query == nullptr || query->IsAnswered() || query->IsCancelled() || query->IsSubmitted())
        return nullptr;
    return query;
}

// A roll of the planar die the player's untapped sources could pay now: free, or its generic
// cost (one for each roll this turn) within the mana available.
bool CanPayPlanarRoll(const VOR::CPlayer& player)
{
    const int32_t generic = std::max(0, player.GetPlanarDieRollCount());
    if (generic == 0)
        return true;
    VOR::CManaCost cost, available, remaining, used;
    cost.AddToSlot(VOR::MANA_GENERIC, generic);
    VOR::CCostPlan::CountAvailableMana(player, available, false);
    return VOR::CManaCost::CanPay(&remaining, cost, available, &used);
}

} // namespace

CCard* ZoomedCardOf(TableView& table, int32_t seat)
{
    CardRow& hand = table.GetHandRow(seat);
    if (HandZoomed(hand.state))
        if (CCard* card = hand.GetSelectedCard())
            return card;
    CardRow& browser = table.GetBrowserRow(seat);
    if (BrowserZoomed(browser.state))
        if (CCard* card = browser.GetSelectedCard())
            return card;
    if (table.GetSeatView(seat).code == TableView::STATE_TABLE_ZOOMED)
        return table.GetSeatFocus(seat).card;
    return nullptr;
}

void FillBoardHudFrame(const VOR::CDuel& duel, TableView& table, int32_t seat, VOR::CPlayer* player,
                       const BoardHudFacts& facts, HudFrame& f)
{
    f.hudPlayer = player != nullptr;
    f.gamepad = facts.gamepad;
    f.zoomedCard = false;
    f.hasZoomRecord = false;
    f.abilityCount = 0;
    f.selectedAbility = -1;
    f.moreInfoOffered = f.rollDieOffered = f.scriptPlacement = f.textKind0 = false;
    f.textHeight = f.visibleHeight = f.textScroll = f.cardTextWidth = 0.0f;
    f.panel = PanelQuery{};
    f.slide = 1.0f - std::clamp(facts.presentationDelay, 0.0f, 1.0f);
    if (!player)
        return;
    f.panelBlocked = facts.boxOpen || duel.IsGameOver();
    f.hideInfoBox = facts.hideInfoBox;

    // The rows, the view and the focus.
    CardRow& hand = table.GetHandRow(seat);
    CardRow& browser = table.GetBrowserRow(seat);
    PanelQuery& q = f.panel;
    q.handRowState = hand.state;
    q.handRowNormal = hand.state == CardRow::STATE_CLOSED || hand.state == CardRow::STATE_HAND;
    const CCard* handCard = hand.GetSelectedCard();
    q.handHasSelected = handCard != nullptr;
    q.handSelectedFocus = handCard ? handCard->GetFocusState() : 0;
    q.tutorialAcceptsCard = !handCard || !facts.lessonAllowsPlay || facts.lessonAllowsPlay(handCard->Object());
    q.browserRowNormal = browser.state == CardRow::STATE_CLOSED || browser.state == CardRow::STATE_BROWSER;
    const CCard* browserCard = browser.GetSelectedCard();
    q.browserSelectedFocus = browserCard ? browserCard->GetFocusState() : -1;
    q.focusArea = table.GetSeatFocus(seat).area;
    q.tableViewCode = table.GetSeatView(seat).code;
    q.lastPlayedBySeat = facts.lastPlayedBySeat;
    const VOR::CQueryTarget* target = OpenTargetQuery(*player);
    q.queryCardSet = target != nullptr;
    q.queryCardOrAnswering = target != nullptr || player->HasOpenQuery();
    f.handOpen = !q.handRowNormal && hand.IsOpen();

    // The reticule's card (a library's top card).
    const TableEntity* entity = table.GetReticule(seat).Current();
    const CCard* reticuleCard = nullptr;
    if (entity && entity->kind == TableEntity::KIND_LIBRARY) {
        q.reticuleIsLibrary = true;
        reticuleCard = entity->cards.empty() ? nullptr : entity->cards.back();
    } else if (entity) {
        reticuleCard = entity->card;
    }
    q.reticuleCard = reticuleCard != nullptr;
    q.reticuleCardFocus = reticuleCard ? reticuleCard->GetFocusState() : -1;
    if (reticuleCard) {
        q.tablePlacementKind = reticuleCard->placements[CCard::TABLE_PLACEMENT].kind;
        q.planeBit = reticuleCard->Object().HasCardType(VOR::CARD_TYPE_PLANE);
        q.targetAlreadyChosen = target != nullptr && target->IsChosen(&reticuleCard->Object());
        q.tutorialPromptShown = target != nullptr && facts.lessonPrompt && facts.lessonPrompt(reticuleCard->Object());
    }

    // The zoomed card: a row's or the table's, else the one the last-played display holds up
    // (its panel closes the display).
    CCard* zoomed = ZoomedCardOf(table, seat);
    if (!zoomed && facts.lastPlayedBySeat)
        zoomed = facts.lastPlayedCard;
    if (!zoomed)
        return;
    f.zoomedCard = true;
    VOR::CObject& object = zoomed->Object();
    const int32_t placement = zoomed->placements[CCard::TABLE_PLACEMENT].kind;
    const int32_t zoomPlacement = zoomed->placements[CCard::ZOOM_PLACEMENT].kind;
    f.scriptPlacement = placement == 3 || placement == 4 || zoomPlacement == 3 || zoomPlacement == 4;
    f.textKind0 = zoomed->GetDisplayKind() == CCard::DISPLAY_ORDINARY;
    if (facts.text && !facts.text(*zoomed, f.textHeight, f.visibleHeight, f.textScroll))
        f.textHeight = f.visibleHeight = f.textScroll = 0.0f;
    f.moreInfoOffered = !object.IsFaceDown() && facts.moreInfo && facts.moreInfo(object);
    // No roll button while a roll asked for this plane waits for the host (the no-roll flag).
    f.rollDieOffered = object.HasCardType(VOR::CARD_TYPE_PLANE) && object.GetZone() == VOR::ZONE_ACTIVE_PLANES &&
                       !zoomed->NoRoll(player->GetPlanarDieRollCount(), duel.GetTurnStructure().GetTurnNumber()) &&
                       CanPayPlanarRoll(*player);
    // The abilities are listed for every zoomed card; the selection is the seat's record's when
    // it holds this card (else none is selected).
    f.hasZoomRecord = true;
    FillAbilities(duel, *zoomed, *player, facts, f);
    if (facts.record && facts.record->Card() == &object)
        f.selectedAbility = facts.record->ActivatableIndex();
}

} // namespace GFX
