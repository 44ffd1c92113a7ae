/*
 * Runs the right-button menu for one seat: it gathers the facts about the card, entity and seat
 * into a situation, fills the menu widget from the resulting codes, and carries the chosen entry
 * out. Open remembers the player, card, entity and combat flag, and the actions later work on
 * these remembered values instead of asking again what the pointer rests on. ChooseAt closes the
 * menu and passes the entry to Run, which goes through ContextMenuActions and comes back into this
 * object's action methods. Those mostly send the same controls to the seat or its controller that
 * other input would send.
 */
#include "game/gfx/controller/ContextMenuSeat.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/CombatPresenter.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/ContextMenu.h"
#include "game/gfx/hud/HintManager.h"

#include "engine/data/TextTable.h"
#include "engine/system/Strings.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>

namespace GFX {

namespace {

// Looks for the card by identity. The index is written only on success, so callers start it at -1
// and can tell a miss from position 0.
bool InRow(const CardRow& row, const CCard* card, int32_t& index)
{
    if (card == nullptr) return false;
    const auto& cards = row.Cards();
    const auto at = std::find(cards.begin(), cards.end(), card);
    if (at == cards.end()) return false;
    index = int32_t(at - cards.begin());
    return true;
}

// Widens char by char without decoding, which suits the plain ASCII text keys given to it.
std::wstring Widen(const char* key) { return std::wstring(key, key + std::char_traits<char>::length(key)); }

} // namespace

bool ContextMenuSeat::IsOpen() const { return m_menu != nullptr && m_menu->IsOpen(); }

// Finds whose side the perspective entry names. With seats 0 to 3 taken, the player at seat 2 gets
// seat 1; the player at seat 0 has no lower seat and wraps round to seat 3. With two players it is
// simply the other one. Null without a duel or without another player.
const VOR::CPlayer* ContextMenuSeat::PlayerBeforeLocal(const VOR::CPlayer& player) const
{
    const VOR::CDuel* duel = player.GetDuel();
    if (duel == nullptr) return nullptr;
    // The nearest seat below the player's, else the last seat round the table.
    const VOR::CPlayer* before = nullptr;
    const VOR::CPlayer* last = nullptr;
    for (const VOR::CPlayer* each : duel->GetPlayers()) {
        if (each == nullptr || each == &player) continue;
        if (each->GetSeatIndex() < player.GetSeatIndex() && (before == nullptr || each->GetSeatIndex() > before->GetSeatIndex()))
            before = each;
        if (last == nullptr || each->GetSeatIndex() > last->GetSeatIndex()) last = each;
    }
    return before != nullptr ? before : last;
}

// Builds the situation in steps that depend on each other: the combat state first, then what the
// pointer rests on, then the facts that only matter for that place, and last the seat's own flow.
// Flags not reached keep their defaults, which is how a place without an entity ends up without
// combat entries.
ContextSituation ContextMenuSeat::Situation(const VOR::CPlayer& player, VOR::CObject* card, TableEntity* entity,
                                            bool overHud) const
{
    ContextSituation s;
    TableView& table = m_presentation.Table();
    const int32_t seat = m_seat.Seat();
    const ControllerSeat own = m_seat.OwnSeat();
    s.combatPresentation = m_presentation.IsCombatPresentationRunning();
    // While the person's attacker's damage is assigned the menu assigns it; otherwise a running
    // presentation only waits to be skipped.
    const CombatPresenter& combat = m_presentation.Combat();
    s.damageAssignment = s.combatPresentation && combat.GetState() == CombatPresenter::STATE_ASSIGNING &&
                         combat.Attacker() != nullptr && combat.Attacker()->GetController() == &player;
    // Exactly one of the two flags is set while a presentation runs, and neither otherwise.
    s.combatWaiting = s.combatPresentation && !s.damageAssignment;
    if (s.damageAssignment) {
        const VOR::CObject* under = entity != nullptr && entity->card != nullptr ? &entity->card->Object() : card;
        // When the pointer is not on one of the damage entries, the first entry stands in, and -1
        // means there are none. AssignDamage makes the same choice, so the two must be changed
        // together or the menu would offer one target and act on another.
        const int32_t entry = DamageEntryOf(under) >= 0 ? DamageEntryOf(under) : (combat.DamageEntries().empty() ? -1 : 0);
        // Adding needs damage left to give out; taking back needs this entry to hold some already.
        s.canAssignDamage = entry >= 0 && combat.DamageLeft() > 0;
        s.canUnassignDamage = entry >= 0 && combat.DamageEntries()[size_t(entry)].amount > 0;
    }
    // The camera entries only where the seat has a camera that takes them.
    s.aerialCamera = m_camera != nullptr && m_camera->HasAerialView();
    s.aerialView = m_camera != nullptr && m_camera->AerialView();
    s.perspectivePlayer = m_camera != nullptr && PlayerBeforeLocal(player) != nullptr;
    CardRow& hand = table.GetHandRow(seat);
    CardRow& browser = table.GetBrowserRow(seat);
    CCard* model = card != nullptr ? m_presentation.FindCard(*card) : nullptr;
    int32_t index = -1;
    // The order settles overlaps: the HUD comes first, then an active browser row, the hand, and
    // last any table entity. Both rows need the card's model, so a card without one can only be
    // matched as an entity or by the two checks below.
    if (overHud) s.over = ContextSituation::OVER_HUD;
    else if (model != nullptr && browser.active && InRow(browser, model, index)) s.over = ContextSituation::OVER_BROWSER_CARD;
    else if (model != nullptr && InRow(hand, model, index)) s.over = ContextSituation::OVER_HAND_CARD;
    else if (entity != nullptr) s.over = ContextSituation::OVER_TABLE;
    // The card another player played, shown to the seat: a spell on the stack has no table
    // entity, yet its entries are the table's.
    const VOR::CObject* presented = seat >= 0 && seat < 4 ? m_presentation.Settings().presentedCard[size_t(seat)] : nullptr;
    // Only a card not placed so far is taken here, so one found in a row or through its entity
    // keeps that place.
    if (s.over == ContextSituation::OVER_NOTHING && card != nullptr && card == presented) {
        s.over = ContextSituation::OVER_TABLE;
        s.recentlyPlayed = true;
    }
    // The card of the last-played display this seat opened (up on the seat's spot; a card
    // played from the stack has no table entity either).
    const VOR::CObject* lastPlayed = m_seat.LastPlayedSeat() == seat ? m_seat.LastPlayedCard() : nullptr;
    // If the same card is also the presented one, the check above has already set the place and
    // this one is passed over.
    if (s.over == ContextSituation::OVER_NOTHING && card != nullptr && card == lastPlayed) {
        s.over = ContextSituation::OVER_TABLE;
        s.ownLastPlayedCard = true;
    }
    const HintManager* hints = HintManager::Get();
    s.moreInfoOpen = hints != nullptr && hints->HasMoreInfoFor(&player);
    VOR::CQueryTarget* query = m_seat.OpenTargetQuery();
    s.queryPresented = s.pendingQuery = query != nullptr;
    s.mayLeaveBrowser = browser.shown;
    // In the tests below, step 1 is declaring attackers and step 2 is declaring blockers, so the
    // two groups of flags are never set together.
    const int32_t step = m_seat.DeclarationStep();
    VOR::CObject* object = entity != nullptr ? (entity->card ? &entity->card->Object() : nullptr) : nullptr;
    switch (s.over) {
    case ContextSituation::OVER_HAND_CARD:
        // The play entry is offered when this is false, that is, in any hand row state other than
        // STATE_HAND.
        s.handRowNormal = hand.state == CardRow::STATE_HAND;
        s.zoomed = hand.state == CardRow::STATE_HAND_ZOOMED;
        break;
    case ContextSituation::OVER_BROWSER_CARD: s.zoomed = browser.IsStateInRanges(); break;
    case ContextSituation::OVER_TABLE:
        // Zoom is read from the seat's view, not from the entity, so it also holds for a presented
        // card that has no entity.
        s.zoomed = table.GetSeatView(seat).code == TableView::STATE_TABLE_ZOOMED;
        if (object != nullptr) {
            const CombatFacts facts = FactsOf(*object, player);
            s.canDeclareAttacker = step == 1 && CanDeclareAttacker(facts);
            s.canWithdrawAttacker = step == 1 && CanWithdrawAttacker(facts);
            const TableEntity* pending = table.GetReticule(seat).PendingBlocker();
            // Requiring step 2 keeps a pending blocker from counting outside the blocking step.
            s.blockerPending = step == 2 && pending != nullptr;
            s.canDeclareBlocker = step == 2 && CanDeclareBlocker(facts);
            s.attackerToBlock = step == 2 && FindAttackerToBlock(*object) != nullptr;
            s.isPendingBlocker = s.blockerPending && pending == entity;
            // blockerPending already implies that pending is not null, so it must stay first in
            // this chain. The entity must be a different one from the pending blocker and must be
            // attacking.
            s.pendingBlockerCanBlockThis = s.blockerPending && !s.isPendingBlocker && pending->card != nullptr &&
                                           object->IsAttacking() && pending->card->Object().CanBlockAttacker(nullptr, object);
            s.canWithdrawBlocker = step == 2 && CanWithdrawBlocker(facts);
            s.recentlyPlayed = presented != nullptr && presented == object;
            s.ownLastPlayedCard = lastPlayed != nullptr && lastPlayed == object;
        }
        break;
    default: break;
    }
    // The seat's own flow.
    s.canStopTimer = m_seat.CanInterrupt(own, false);
    // Three different things can be continued: a stopped timer, a main phase that may be finished,
    // or a card being presented. One of them is enough for the entry.
    s.canContinue = m_seat.CanInterrupt(own, true) || m_seat.CanFinishMain(own) || m_seat.RecentlyPlayedCard(own) != nullptr;
    // This flag and the next differ only in whether the browser is shown, so a cancellable query
    // sets exactly one of them.
    s.cancellableQueryTable = query != nullptr && query->IsCancellable() && !browser.shown;
    s.cancellableQueryBrowsing = query != nullptr && query->IsCancellable() && browser.shown;
    s.canFinishAttackers = step == 1 && m_seat.CanFinishDeclaringAttackers(own);
    s.canFinishBlockers = step == 2 && m_seat.CanFinishDeclaringBlockers(own);
    // One pass over the battlefield collects the four facts that choose the wording of the
    // finishing entries. They do not decide whether those entries appear.
    if (const VOR::CDuel* duel = player.GetDuel(); duel != nullptr)
        if (const std::vector<VOR::CObject*>* field = duel->GetDuelZone(VOR::ZONE_BATTLEFIELD))
            for (const VOR::CObject* o : *field) {
                if (o == nullptr) continue;
                // Inside the loop own tells whether the player controls the object; it hides the
                // ControllerSeat of the same name above.
                const bool own = o->GetController() == &player;
                if (own && o->IsAttacking()) s.attackersDeclared = true;
                if (own && o->IsBlocking()) s.blockersDeclared = true;
                // One creature controlled by anyone else is enough; nothing more about it is
                // checked here.
                if (!own && o->HasCardType(VOR::CARD_TYPE_CREATURE)) s.opponentCouldBlock = true;
                if (!own && o->IsAttacking()) s.attackingSideCanAttack = true;
            }
    return s;
}

// Fills and shows the menu at the given point. Refuses without a menu or while one is open, so the
// remembered targets cannot change under an open menu. Also false when the situation offers no
// entries.
bool ContextMenuSeat::Open(const VOR::CPlayer& player, VOR::CObject* card, TableEntity* entity, const Hotspot* spot,
                           float x, float y)
{
    if (m_menu == nullptr || m_menu->IsOpen()) return false;
    m_player = &player;
    m_card = card;
    m_entity = entity;
    // A hot spot counts as the HUD only when there is neither a card nor an entity under the
    // pointer; otherwise these decide.
    const ContextSituation s = Situation(player, card, entity, spot != nullptr && card == nullptr && entity == nullptr);
    // Kept for Run, which filters the chosen code by the combat state at opening time, not at the
    // click.
    m_combat = s.combatPresentation;
    m_codes = ContextMenuActions::Contents(s);
    m_menu->Clear();
    PlayerController* controller = m_seat.Controller();
    for (int32_t code : m_codes) {
        // Separators carry action 0 and the separator flag, and Run ignores them.
        if (code == 0) {
            m_menu->AddEntry(std::wstring(), true, 0);
            continue;
        }
        std::wstring text;
        // Ability entries are numbered from one: code 2 reads #1 and code 11 reads #10. They must
        // be caught here, as Caption returns an empty key for them.
        if (code >= ContextMenuActions::FIRST_ABILITY_CODE &&
            code < ContextMenuActions::FIRST_ABILITY_CODE + ContextMenuActions::ABILITY_CODES)
            text = L"#" + std::to_wstring(code - ContextMenuActions::FIRST_ABILITY_CODE + 1);
        else if (code == 50 && controller != nullptr)
            text = controller->GetText(PlayerController::TEXT_CONTINUE_COPY);
        else if (code == 35) {
            // The perspective text names the player whose side the entry shows.
            text = qv_TextTable_Find(Widen(ContextMenuActions::Caption(code, s)));
            if (const VOR::CPlayer* before = PlayerBeforeLocal(player)) qv_WStrReplaceAll(text, before->GetName(), "%s");
        } else
            text = qv_TextTable_Find(Widen(ContextMenuActions::Caption(code, s)));
        m_menu->AddEntry(text, false, code);
    }
    if (!m_menu->HasEntries()) {
        m_menu->Clear();
        return false;
    }
    m_menu->Open(x, y);
    return true;
}

// A click while the menu is open closes it in any case. True means an entry was hit, not that its
// action succeeded; a click beside the entries gives false.
bool ContextMenuSeat::ChooseAt(float x, float y)
{
    if (!IsOpen()) return false;
    const int32_t id = m_menu->EntryAt(x, y);
    const ContextMenuEntry* entry = id >= 0 ? &m_menu->Entry(id) : nullptr;
    m_menu->Close();
    if (entry == nullptr) return false;
    Run(entry);
    return true;
}

void ContextMenuSeat::HighlightAt(float x, float y, bool on)
{
    if (!IsOpen()) return;
    // Passing -1 stands for no entry, the same value ChooseAt treats as a miss.
    m_menu->HighlightEntry(on ? m_menu->EntryAt(x, y) : -1);
}

void ContextMenuSeat::Run(const ContextMenuEntry* entry)
{
    if (entry == nullptr || entry->separator || m_player == nullptr) return;
    // Recorded before the action runs, so the list also holds actions that turned out to do
    // nothing.
    m_ran.push_back(entry->action);
    // The player is also passed as the hand owner, so the hand zooms work on the player's own
    // hand.
    ContextMenuActions::Run(entry->action, m_combat, m_player, m_player, *this, m_seat.Zoom());
}

// ---- the actions ----------------------------------------------------------------------------------

bool ContextMenuSeat::TableFlow(int32_t control)
{
    // The reticule on what the menu was opened on, as a click there would put it.
    TableView& table = m_presentation.Table();
    Reticule& reticule = table.GetReticule(m_seat.Seat());
    // Without an entity, as for a card on the stack or an empty spot, the reticule stays where it
    // is and the control is sent all the same.
    if (m_entity != nullptr && reticule.Current() != m_entity) reticule.MoveTo(m_entity, m_seat.Now());
    return m_seat.TableControl(m_seat.OwnSeat(), control, 1.0f);
}

bool ContextMenuSeat::Hud(int32_t actionId)
{
    PlayerController* controller = m_seat.Controller();
    return controller != nullptr && controller->HandleControl(m_seat.OwnSeat(), actionId);
}

// HandControl takes no card, so the card the menu was opened on is made the row's selection first.
// If that card is no longer in the hand, the selection is left alone and the play control still
// goes out.
bool ContextMenuSeat::PlaySelectedHandCard()
{
    CardRow& hand = m_presentation.Table().GetHandRow(m_seat.Seat());
    int32_t index = -1;
    CCard* model = m_card != nullptr ? m_presentation.FindCard(*m_card) : nullptr;
    if (InRow(hand, model, index) && hand.selected != index) hand.Select(index, m_seat.Now());
    return m_seat.HandControl(m_seat.OwnSeat(), Control::FLOW_PLAY, 1.0f);
}

// Abilities use consecutive action ids: index 0 sends 62 and index 9 sends 71.
bool ContextMenuSeat::ActivateZoomedAbility(int32_t ability) { return Hud(62 + ability); }
bool ContextMenuSeat::SelectBrowserCard() { return m_seat.BrowserControl(m_seat.OwnSeat(), Control::FLOW_PLAY, 1.0f); }
bool ContextMenuSeat::ActivateFocused() { return TableFlow(Control::FLOW_PLAY); }
bool ContextMenuSeat::DeclareAttackerOnFocused() { return TableFlow(Control::FLOW_DECLARE_ATTACKER); }
bool ContextMenuSeat::WithdrawAttacker() { return TableFlow(Control::FLOW_WITHDRAW_ATTACKER); }
bool ContextMenuSeat::DeclareBlockerOnFocused() { return TableFlow(Control::FLOW_DECLARE_BLOCKER); }
bool ContextMenuSeat::WithdrawBlocker() { return TableFlow(Control::FLOW_WITHDRAW_BLOCKER); }

bool ContextMenuSeat::MoreInfo(int32_t code)
{
    PlayerController* controller = m_seat.Controller();
    if (controller == nullptr) return false;
    // The played cards have their own: the card shown to the seat, the last-played display's.
    if (code == 47) return controller->MoreInfoRecentlyPlayed(m_seat.OwnSeat());
    if (code == 49) return controller->MoreInfoLastPlayed(m_seat.OwnSeat());
    // Codes 47 and 49 have returned by now, so of the codes Run passes in, only 30 reaches the
    // table branch.
    const int32_t handler = code == 23   ? PlayerController::HUD_MORE_INFO_HAND
                            : code == 26 ? PlayerController::HUD_MORE_INFO_BROWSER
                                         : PlayerController::HUD_MORE_INFO_TABLE;
    return controller->ShowMoreInfo(m_seat.OwnSeat(), handler);
}

bool ContextMenuSeat::LeaveBrowser()
{
    PlayerController* controller = m_seat.Controller();
    return controller != nullptr && controller->OnControl(m_seat.OwnSeat(), Control::FLOW_CLOSE_BROWSER, 1.0f);
}

// Acts only on the player's own graveyard pile. Run calls it for each table zoom-in, so false is
// the usual answer for other entities and the zoom goes on without it.
bool ContextMenuSeat::ToggleZoneBrowserForEntity()
{
    PlayerController* controller = m_seat.Controller();
    if (controller == nullptr || m_entity == nullptr || m_entity->kind != TableEntity::KIND_GRAVEYARD ||
        m_entity->pileOwner != m_player)
        return false;
    return controller->ToggleZoneBrowser(m_seat.OwnSeat());
}

// Checks again at the click because the timer may have moved on since the menu was opened. The
// result rests on this check, as nothing is read back from the seat's Interrupt.
bool ContextMenuSeat::Interrupt(bool cancel)
{
    const ControllerSeat seat = m_seat.OwnSeat();
    if (!m_seat.CanInterrupt(seat, cancel)) return false;
    m_seat.Interrupt(seat, cancel);
    return true;
}

bool ContextMenuSeat::Continue() { return Hud(39); }

bool ContextMenuSeat::LastPlayedCard()
{
    PlayerController* controller = m_seat.Controller();
    return controller != nullptr && controller->OnControl(m_seat.OwnSeat(), Control::GAME_LAST_PLAYED_CARD, 1.0f);
}

bool ContextMenuSeat::RemoveQuerySelection() { return TableFlow(Control::FLOW_REMOVE_SELECTION); }
bool ContextMenuSeat::RemoveTableSelection() { return TableFlow(Control::FLOW_REMOVE_SELECTION); }
// Sends the same action id as Continue; the two entries differ only in the menu they appear in.
bool ContextMenuSeat::DismissRecentlyPlayed() { return Hud(39); }
bool ContextMenuSeat::InterruptOnRecentlyPlayed() { return Hud(38); }
bool ContextMenuSeat::ZoomOutRecentlyPlayed() { return Hud(55); }

// Compares by identity and returns the position of the first match, or -1 for null or an object
// that has no entry.
int32_t ContextMenuSeat::DamageEntryOf(const VOR::CObject* object) const
{
    if (object == nullptr) return -1;
    const std::vector<CombatPresenter::DamageEntry>& entries = m_presentation.Combat().DamageEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].object == object) return int32_t(i);
    return -1;
}

// Looks the entry up again instead of keeping the index from opening time, since the list may have
// changed in between. The entity's card is preferred over the remembered card, and the first entry
// is used when neither is listed.
bool ContextMenuSeat::AssignDamage(bool assign)
{
    CombatPresenter& combat = m_presentation.Combat();
    const VOR::CObject* under = m_entity != nullptr && m_entity->card != nullptr ? &m_entity->card->Object() : m_card;
    int32_t entry = DamageEntryOf(under);
    if (entry < 0 && !combat.DamageEntries().empty()) entry = 0;
    if (entry < 0) return false;
    return assign ? combat.AssignDamage(size_t(entry)) : combat.UnassignDamage(size_t(entry));
}

bool ContextMenuSeat::SkipCombatPresentation()
{
    // Whether the presentation moved on (a lesson may hold it).
    const int32_t before = m_presentation.Combat().GetState();
    // The state has to be read before this call; comparing it afterwards is the only way the
    // method learns whether anything happened.
    m_seat.SkipCombatPresentation(m_seat.OwnSeat());
    return m_presentation.Combat().GetState() != before;
}

// Goes through the controller's flow control, not through TableFlow, because finishing concerns
// the whole declaration and no reticule needs to be moved. False without a controller.
bool ContextMenuSeat::FinishDeclaringAttackers()
{
    PlayerController* controller = m_seat.Controller();
    return controller != nullptr && controller->RunFlowControl(m_seat.OwnSeat(), Control::FLOW_FINISHED_DECLARING_ATTACKERS);
}

bool ContextMenuSeat::FinishDeclaringBlockers()
{
    PlayerController* controller = m_seat.Controller();
    return controller != nullptr && controller->RunFlowControl(m_seat.OwnSeat(), Control::FLOW_FINISHED_DECLARING_BLOCKERS);
}

void ContextMenuSeat::MarkActionTime() { m_seat.MarkActionTime(m_seat.OwnSeat()); }

} // namespace GFX
