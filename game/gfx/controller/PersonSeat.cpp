#include "game/gfx/controller/PersonSeat.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/ControllerLatePass.h"
#include "game/gfx/controller/ReticuleNavigation.h"
#include "game/gfx/hud/BoardHudFrame.h"
#include "game/gfx/hud/ContextMenu.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/MessageBox.h"
#include "game/gfx/hud/MessageBoxManager.h"
#include "game/gfx/hud/ZoomRecord.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/TableLayout.h"

#include "engine/input/ControlMappings.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/ManaPayment.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace GFX {

namespace {

// Where Up from the hand lands: the seat's own entity nearest the seat (the row the hand lies
// below, from which Down comes back into the hand), the one nearest the table's middle line in
// that row; a card on the battlefield before a pile. Null: the seat has nothing on the table.
TableEntity* NearestOwnEntity(const TableView& table, int32_t seat, const VOR::CPlayer& player)
{
    std::vector<TableEntity*> entities;
    table.CollectEntities(entities);
    const float radians = table.GetSeatView(seat).cameraAngle * 3.14159265f / 180.0f;
    const float upX = std::sin(radians), upZ = std::cos(radians);
    // Rows of a seat lie half a unit apart and more: a quarter unit is one row.
    constexpr float ROW = 0.25f;
    TableEntity* best = nullptr;
    bool bestCard = false;
    float bestAlong = 0.0f, bestCross = 0.0f;
    for (TableEntity* entity : entities) {
        if (entity == nullptr || entity->GetPlayer() != &player) continue;
        const bool card = entity->kind == TableEntity::KIND_CARD && entity->card != nullptr &&
                          entity->card->Object().GetZone() == VOR::ZONE_BATTLEFIELD;
        const bool pile = entity->kind == TableEntity::KIND_LIBRARY || entity->kind == TableEntity::KIND_GRAVEYARD ||
                          entity->kind == TableEntity::KIND_BROWSER_PILE;
        if (!card && !pile) continue;
        float x = 0.0f, z = 0.0f;
        if (!table.DrawnPoint(*entity, x, z)) continue;
        const float along = x * upX + z * upZ;
        const float cross = std::fabs(x * upZ - z * upX);
        bool better = best == nullptr || (card && !bestCard);
        if (!better && card == bestCard) {
            if (along < bestAlong - ROW) better = true;
            else if (along <= bestAlong + ROW && cross < bestCross) better = true;
        }
        if (better) best = entity, bestCard = card, bestAlong = along, bestCross = cross;
    }
    return best;
}

// The board hooks of a person's seat: the seat follows the duel before the controller reads
// its input, once a frame.
class PersonBoardHooks : public ControllerBoardHooks {
public:
    PersonBoardHooks(PersonSeatHooks& seat, PlayerController& controller, IBoardHooks* next)
        : ControllerBoardHooks(controller, next), m_seat(seat)
    {
    }
    void ControllerUpdate(const VOR::CPlayer& player) override
    {
        const VOR::CDuel* duel = player.GetDuel();
        const bool first = duel && !duel->GetPlayers().empty() && duel->GetPlayers().front() == &player;
        if (first) m_seat.FollowTheDuel();
        ControllerBoardHooks::ControllerUpdate(player);
        // The presentation's delay this frame takes the last-played card as the seat left it.
        if (first) m_seat.PublishLastPlayedProgress();
    }
    // The combat panel's damage assignment shows its instructions (the hint manager's box) while
    // the person assigns.
    void ShowDamageAssignInstructions(const VOR::CPlayer& player, int32_t amount) override
    {
        if (HintManager* hints = HintManager::Get(); hints != nullptr && &player == m_seat.Player())
            hints->ShowDamageAssignInstructions(amount);
        ControllerBoardHooks::ShowDamageAssignInstructions(player, amount);
    }
    void CloseDamageAssignBox(const VOR::CPlayer& player) override
    {
        if (HintManager* hints = HintManager::Get(); hints != nullptr && &player == m_seat.Player()) hints->CloseDamageAssignBox();
        ControllerBoardHooks::CloseDamageAssignBox(player);
    }
    void ZoomToCard(const VOR::CObject& object, const VOR::CPlayer* player) override
    {
        ZoomRequests* zoom = m_seat.Zoom();
        if (zoom != nullptr && player != nullptr) zoom->ZoomToCard(dynamic_cast<const CCard*>(object.GetCardModel()), player);
        ControllerBoardHooks::ZoomToCard(object, player);
    }

private:
    PersonSeatHooks& m_seat;
};

} // namespace

// ---- the hooks --------------------------------------------------------------------------------------

PersonSeatHooks::PersonSeatHooks(VOR::CDuel& duel, TableView* table, int32_t seat, int32_t inputIndex)
    : DuelControllerHooks(duel, table), m_seat(seat & 3), m_inputIndex(inputIndex)
{
    ServeSeat(m_seat, inputIndex);
    VOR::CPlayer* player = Player();
    // A seat without a hand to decide on has nothing to wait for, nor one that takes over a
    // duel already past the start of its first turn (its opening hand was kept for it).
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const bool started = turn.GetTurnNumber() > 0 || turn.GetStep() > VOR::STEP_UPKEEP;
    m_mulliganDecided = player == nullptr || player->GetHand().empty() || started;
}

VOR::CPlayer* PersonSeatHooks::Player() const
{
    for (VOR::CPlayer* player : Duel().GetPlayers())
        if (player && (player->GetSeatIndex() & 3) == m_seat) return player;
    return nullptr;
}

void PersonSeatHooks::playSound(int32_t id)
{
    if (m_board) m_board->PlaySound(id);
}

bool PersonSeatHooks::TakeMulligan(const ControllerSeat& seat)
{
    VOR::CPlayer* player = Player();
    if (!MulliganOpen() || player == nullptr || seat.seat != m_seat) return false;
    if (player->GetHand().size() < 2) return false;
    if (m_openingHand.decide) {
        // The route deals the new hand (and ends the seat's decisions at one card) itself.
        if (!m_openingHand.decide(true)) return false;
        ++m_mulligans;
        playSound(SOUND_MULLIGAN);
        if (HintManager* hints = HintManager::Get()) {
            hints->CloseErrorBox(player, true);
            hints->CloseMoreInfoBox(player, true);
        }
        return true;
    }
    // The opening hand is history no replay goes behind, as the rules' own opening is.
    VOR::CUndoBuffer& undo = Duel().GetUndoBuffer();
    undo.Suppress();
    const bool more = player->Mulligan(false);
    undo.Unsuppress();
    ++m_mulligans;
    playSound(SOUND_MULLIGAN);
    HintManager* hints = HintManager::Get();
    if (hints != nullptr) {
        hints->CloseErrorBox(player, true);
        hints->CloseMoreInfoBox(player, true);
    }
    if (!more) {
        // A hand of one card is kept: the mulligan box has nothing left to ask.
        m_mulliganDecided = true;
        if (hints != nullptr) hints->CloseSeatBox(player, 0);
    }
    return true;
}

bool PersonSeatHooks::Concede(const ControllerSeat& seat)
{
    VOR::CPlayer* player = seat.player;
    VOR::CTeam* team = player != nullptr ? player->GetTeam() : nullptr;
    VOR::CDuel& duel = Duel();
    VOR::CTurnStructure& turn = duel.GetTurnStructure();
    if (team == nullptr || player->IsOutOfTheGame() || turn.IsGameOver()) return false;
    if (m_concede) return m_concede(seat);
    team->LoseGame();
    // Decided now: the rules' own check runs only once nobody owes a decision, and a duel that
    // waits on one (or on the opening hand) would never reach it.
    duel.CheckForGameOver();
    turn.ArmGameOverTimer();
    return true;
}

bool PersonSeatHooks::KeepHand(const ControllerSeat& seat)
{
    if (!MulliganOpen() || seat.seat != m_seat) return false;
    if (m_openingHand.decide && !m_openingHand.decide(false)) return false;
    m_mulliganDecided = true;
    playSound(SOUND_KEEP);
    if (HintManager* hints = HintManager::Get()) hints->CloseSeatBox(Player(), 0);
    return true;
}

bool PersonSeatHooks::HasOpenBoxFor(const ControllerSeat& seat) const
{
    if (seat.seat == m_seat && (MulliganOpen() || OpenPayment())) return true;
    return DuelControllerHooks::HasOpenBoxFor(seat);
}

VOR::CQueryMana* PersonSeatHooks::OpenPayment() const
{
    const VOR::CPlayer* player = Player();
    VOR::CQueryMana* mana = player ? player->GetQuerySlots().GetManaQuery() : nullptr;
    if (mana == nullptr || mana->IsAnswered() || mana->IsCancelled() || mana->IsSubmitted()) return nullptr;
    return mana;
}

bool PersonSeatHooks::MessageBoxInput(int32_t control, const ControllerSeat& seat)
{
    if (seat.seat == m_seat && MulliganOpen()) {
        if (control == Control::MB_CONFIRM) return KeepHand(seat);
        if (control == Control::MB_MULLIGAN) return TakeMulligan(seat);
        return false;
    }
    // The tapping instruction: the arrows aim at the table's cards; confirm taps the source aimed
    // at into the payment or, aimed at nothing it takes, pays the rest from sources the rules
    // choose; finishing the selection always pays the rest; cancel backs out where it may (what
    // was tapped for the payment is untapped by the rules).
    if (VOR::CQueryMana* payment = seat.seat == m_seat ? OpenPayment() : nullptr) {
        if (control == Control::MB_CONFIRM) return TapAimedSource(*payment) || payment->AnswerPaid(true);
        if (control == Control::MB_FINISH_SELECTION) return payment->AnswerPaid(true);
        if (control == Control::MB_CANCEL) return payment->IsCancellable() && payment->Cancel();
        if (const int32_t arrow = PaymentArrow(control); arrow != 0) return AimForPayment(seat, arrow);
    }
    return DuelControllerHooks::MessageBoxInput(control, seat);
}

bool PersonSeatHooks::ContinuePayment(const ControllerSeat& seat)
{
    VOR::CQueryMana* payment = seat.seat == m_seat ? OpenPayment() : nullptr;
    return payment != nullptr && payment->AnswerPaid(true);
}

bool PersonSeatHooks::TapIntoPayment(VOR::CObject& source)
{
    VOR::CQueryMana* payment = OpenPayment();
    if (payment == nullptr || !payment->TapSource(source)) return false;
    MarkActionTime(OwnSeat());
    return true;
}

bool PersonSeatHooks::TapAimedSource(VOR::CQueryMana& payment)
{
    TableView* table = Table();
    if (table == nullptr || payment.GetPlayer() != Player()) return false;
    const int32_t area = table->GetSeatFocus(m_seat).area;
    if (area == AREA_HAND || area == AREA_BROWSER || area == NO_AREA) return false;
    const Reticule& reticule = table->GetReticule(m_seat);
    const TableEntity* entity = reticule.MovePending() ? nullptr : reticule.Current();
    return entity != nullptr && entity->card != nullptr && TapIntoPayment(entity->card->Object());
}

int32_t PersonSeatHooks::PaymentArrow(int32_t control)
{
    switch (control) {
    case Control::MB_UP: return Control::GAME_KBD_UP;
    case Control::MB_DOWN: return Control::GAME_KBD_DOWN;
    case Control::MB_LEFT: return Control::GAME_KBD_LEFT;
    case Control::MB_RIGHT: return Control::GAME_KBD_RIGHT;
    default: return 0;
    }
}

bool PersonSeatHooks::AimForPayment(const ControllerSeat&, int32_t arrow)
{
    TableView* table = Table();
    VOR::CPlayer* player = Player();
    VOR::CQueryMana* payment = OpenPayment();
    if (table == nullptr || player == nullptr || m_controller == nullptr || payment == nullptr) return false;
    // The arrows step through the person's sources that would pay part of the rest, in the
    // order they lie along the table: the table's other entities (piles, the other side's
    // cards) pay nothing, and a walk over them could leave the reticule where confirm pays the
    // whole rest from sources the rules choose.
    std::vector<TableEntity*> entities;
    table->CollectEntities(entities);
    std::vector<TableEntity*> sources;
    for (TableEntity* entity : entities) {
        if (entity == nullptr || entity->kind != TableEntity::KIND_CARD || entity->card == nullptr) continue;
        const VOR::CObject& object = entity->card->Object();
        if (object.GetZone() != VOR::ZONE_BATTLEFIELD || object.GetController() != player || object.IsTapped()) continue;
        VOR::CManaCost made, left;
        if (VOR::CManaPayment::SourceTowards(*player, object, payment->GetRest(), made, left)) sources.push_back(entity);
    }
    if (sources.empty()) return false;
    std::stable_sort(sources.begin(), sources.end(), [](const TableEntity* a, const TableEntity* b) {
        return a->card->Position().x < b->card->Position().x;
    });
    // A payment opened by a play from the hand: only up takes the seat onto the table.
    const int32_t area = table->GetSeatFocus(m_seat).area;
    const bool offTable = area == AREA_HAND || area == AREA_BROWSER || area == NO_AREA;
    if (offTable && arrow != Control::GAME_KBD_UP) return false;
    if (offTable) ReturnFocusToTable(*table, *player);
    Reticule& reticule = table->GetReticule(m_seat);
    const TableEntity* on = reticule.MovePending() && reticule.Pending() ? reticule.Pending() : reticule.Current();
    const auto at = std::find(sources.begin(), sources.end(), on);
    TableEntity* next = sources.front();
    if (at != sources.end()) {
        const bool back = arrow == Control::GAME_KBD_LEFT || arrow == Control::GAME_KBD_DOWN;
        const size_t i = size_t(at - sources.begin());
        next = sources[back ? (i + sources.size() - 1) % sources.size() : (i + 1) % sources.size()];
    }
    reticule.SetPending(nullptr);
    reticule.MoveTo(next, Now());
    return true;
}

VOR::CQueryTarget* PersonSeatHooks::OpenTargetQuery() const
{
    const VOR::CPlayer* player = Player();
    for (const VOR::PendingQuery& entry : Duel().GetQueryPool().GetPending()) {
        VOR::CQueryBase* query = entry.query;
        if (query == nullptr || query->GetPlayer() != player || query->GetKind() != VOR::QUERY_TARGET) continue;
        if (query->IsAnswered() || query->IsCancelled() || query->IsSubmitted()) continue;
        return static_cast<VOR::CQueryTarget*>(query);
    }
    return nullptr;
}

int32_t PersonSeatHooks::QueryAskerSeat() const
{
    const VOR::CPlayer* player = Player();
    for (const VOR::PendingQuery& entry : Duel().GetQueryPool().GetPending()) {
        const VOR::CQueryBase* query = entry.query;
        if (query == nullptr || query->IsAnswered() || query->IsCancelled() || query->IsSubmitted()) continue;
        if (query->GetPlayer() == player) return m_seat;
    }
    return -1;
}

void PersonSeatHooks::HintRequested(const ControllerSeat& seat)
{
    const VOR::CPlayer* player = Player();
    if (seat.seat != m_seat || player == nullptr) return;
    VOR::CDuel& duel = Duel();
    const bool network = duel.GetServices().network && duel.GetServices().network->IsNetworkGame();
    const bool shown = duel.IsAIDecisionTaken();
    if (RequestHint(duel, *player, m_presentation, network)) m_hintAsked = !shown && !duel.IsAIDecisionTaken();
}

bool PersonSeatHooks::TakeDueHint()
{
    VOR::CDuel& duel = Duel();
    if (!m_hintAsked || duel.IsAIDecisionTaken() || !duel.IsAIDecisionDue()) return false;
    duel.TakeAIDecision();
    m_hintAsked = false;
    // The advice's cards marked on the seat's own table (the duel's presentation may be another).
    if (m_presentation && duel.IsAIDecisionTaken()) m_presentation->MarkAdvice(duel.GetTakenAIDecision());
    return true;
}

bool PersonSeatHooks::HintKeyBlocks(const ControllerSeat& seat, bool start)
{
    if (seat.seat != m_seat) return false;
    TakeDueHint();
    if (!Duel().IsAIDecisionTaken()) return false;
    // The advice's box is closed by its confirm key as by the hint key: the advice is taken back.
    if (qv_Control_IsTriggered(Control::MB_CONFIRM, seat.inputIndex) != 0 && !qv_Control_IsTriggered(Control::HINT_ACTIVATE, seat.inputIndex))
        HintRequested(seat);
    if (!Duel().IsAIDecisionTaken()) return false;
    if (m_controller) m_controller->HandleStartButton(seat, start);
    return true;
}

int32_t PersonSeatHooks::AnswerUnpresented()
{
    const VOR::CPlayer* player = Player();
    // A question presentation installed on the duel's queries shows the message boxes.
    const bool boxes = m_boxesPresented || Duel().GetQueryPool().GetServices().presentation != nullptr;
    std::vector<VOR::CQueryBase*> open;
    for (const VOR::PendingQuery& entry : Duel().GetQueryPool().GetPending()) {
        VOR::CQueryBase* query = entry.query;
        if (query == nullptr || query->GetPlayer() != player) continue;
        if (query->IsAnswered() || query->IsCancelled() || query->IsSubmitted()) continue;
        const VOR::QueryKind kind = query->GetKind();
        if (kind == VOR::QUERY_TARGET || (kind == VOR::QUERY_MESSAGE_BOX && boxes)) continue;
        // A payment by hand waits for the person's confirm on the tapping instruction.
        if (kind == VOR::QUERY_MANA && boxes && player->PaysByHand()) continue;
        // A number or a colour the person picks in its own box.
        if ((kind == VOR::QUERY_PUMP || kind == VOR::QUERY_COLOUR) && m_panelsPresented) continue;
        open.push_back(query);
    }
    int32_t answered = 0;
    for (VOR::CQueryBase* query : open)
        if (VOR::CQueryAnswerer::AnswerWithDefault(*query)) ++answered;
    return answered;
}

void PersonSeatHooks::SettleTableZoom()
{
    TableView* table = Table();
    VOR::CPlayer* player = Player();
    if (table == nullptr || player == nullptr || m_zoom == nullptr) return;
    const int32_t code = table->GetSeatView(m_seat).code;
    if (code == TableView::STATE_TABLE_ZOOMED) {
        // The zoomed card left the table while it was up (it died, went back to a hand): its
        // entity went with it and the reticule rests on nothing, and the seat's view would stay
        // zoomed on a card the table no longer holds, where neither the arrows nor the zoom-out
        // key have anything to act on. The card is let go and the table is the seat's again.
        CCard* zoomed = ZoomedCard(nullptr);
        if (table->GetReticule(m_seat).Current() == nullptr) {
            if (zoomed != nullptr) {
                CardPlacement& up = zoomed->placements[CCard::ZOOM_PLACEMENT];
                if (up.set && up.seat == m_seat) up = CardPlacement{};
            }
            m_zoom->Flags(m_seat).zoomIn = false;
            table->SetViewCode(*player, TableView::STATE_TABLE_HIGHLIGHTED);
            return;
        }
    }
    if (code != TableView::STATE_TABLE_ZOOM && code != TableView::STATE_TABLE_UNZOOM) return;
    // The card on its way stays in the transition until it stands.
    const TableEntity* entity = table->GetReticule(m_seat).Current();
    if (entity != nullptr && entity->card != nullptr && entity->card->IsAnimating()) return;
    ZoomRequests::TableFlags& flags = m_zoom->Flags(m_seat);
    if (code == TableView::STATE_TABLE_ZOOM) {
        flags.zoomIn = false;
        table->SetViewCode(*player, TableView::STATE_TABLE_ZOOMED);
    } else {
        flags.zoomOut = false;
        table->SetViewCode(*player, TableView::STATE_TABLE_HIGHLIGHTED);
        // The card set back is home: its return (a focus of kind -1) is over — the entity's
        // card's, or the attached card's the zoom had stepped to.
        for (CCard* card : {entity != nullptr ? entity->card : nullptr, table->GetSeatFocus(m_seat).card}) {
            if (card == nullptr) continue;
            CardPlacement& focus = card->placements[CCard::FOCUS_PLACEMENT];
            if (focus.set && focus.kind == -1 && focus.seat == m_seat) focus = CardPlacement{};
        }
    }
}

void PersonSeatHooks::SettleHandZoom()
{
    TableView* table = Table();
    if (table == nullptr) return;
    CardRow& hand = table->GetHandRow(m_seat);
    // Zooming in, or going half up (held for a box's question, or let half down by the zoom-out
    // key while one is open): at rest once the card stands, zoomed or half zoomed. Nothing else
    // ends the half zoom's way up, and on its way the card is neither the seat's zoomed card nor
    // one its zoom-out key takes back.
    if (hand.state != CardRow::STATE_HAND_ZOOM && hand.state != CardRow::STATE_HAND_HALF_ZOOM) return;
    const CCard* card = hand.GetSelectedCard();
    if (card != nullptr && card->IsAnimating()) return;
    hand.SetState(hand.state == CardRow::STATE_HAND_ZOOM ? CardRow::STATE_HAND_ZOOMED : CardRow::STATE_HAND_HALF_ZOOMED, nullptr);
}

bool PersonSeatHooks::ResumeByStart(bool startPressed)
{
    if (!m_startResumes || !startPressed || !Gate().paused) return false;
    TogglePause();
    // The same press does not pause the seat again when the controller reads it.
    PauseSuppress() = true;
    return true;
}

void PersonSeatHooks::FollowTheDuel()
{
    ResumeByStart(m_startResumes && qv_Control_IsTriggered(Control::GAME_START, m_inputIndex) != 0);
    NotePlays();
    SettleTableZoom();
    SettleHandZoom();
    TableView* table = Table();
    VOR::CPlayer* player = Player();
    if (table == nullptr || player == nullptr || MulliganOpen()) return;
    if (!m_handFocused) {
        m_handFocused = FocusHand(*table, *player);
        return;
    }
    const int32_t step = DeclarationStep();
    if (step != m_lastStep && m_controller) {
        m_controller->SetWaitingAttacker(m_seat, nullptr);
        const bool active = player->GetTeam() == Duel().GetTurnStructure().GetActiveTeam();
        if (step == 1 && active) {
            FocusTable(*table, *player);
            m_controller->SetAllOutAttack(m_seat, false);
            SelectNextAttacker(*m_controller, *table, m_seat, *player);
        } else if (step == 2 && !active) {
            FocusTable(*table, *player);
            SelectNextBlocker(*table, m_seat, *player);
        } else if (step == 0 && m_lastStep != 0) {
            table->GetReticule(m_seat).ClearPending();
            FocusHand(*table, *player);
        }
        m_lastStep = step;
    }
    // A target question goes to the table, the reticule on its first card.
    VOR::CQueryTarget* query = OpenTargetQuery();
    if (query != m_lastQuery) {
        m_lastQuery = query;
        if (query) {
            FocusTable(*table, *player);
            for (const VOR::TargetCandidate& candidate : query->GetCandidates()) {
                if (TableEntity* entity = TargetEntityOf(*table, candidate.item)) {
                    Reticule& reticule = table->GetReticule(m_seat);
                    reticule.SetPending(nullptr);
                    reticule.MoveTo(entity, Now());
                    break;
                }
            }
        } else if (step == 0) {
            FocusHand(*table, *player);
        }
    }
}

// ---- the played cards -------------------------------------------------------------------------------

namespace {

// An ability kind of the card files: activated.
constexpr int32_t ABILITY_KIND_ACTIVATED = 2;

} // namespace

void PersonSeatHooks::PublishLastPlayedProgress()
{
    if (m_presentation != nullptr && m_controller != nullptr)
        m_presentation->SetLastPlayedProgress(m_controller->GetLastPlayedCardProgress());
}

void PersonSeatHooks::NotePlays()
{
    if (m_presentation == nullptr) return;
    VOR::CDuel& duel = Duel();
    // Spells and activated abilities: the stack's entries not there last frame.
    m_stackNow.clear();
    for (const VOR::CStackEntry& entry : duel.GetStack().GetEntries()) {
        m_stackNow.push_back(entry.GetId());
        if (!m_playsPrimed || std::find(m_stackSeen.begin(), m_stackSeen.end(), entry.GetId()) != m_stackSeen.end()) continue;
        VOR::CObject* card = entry.GetObject();
        if (card == nullptr) continue;
        // A spell's entry names no player: its caster controls it on the stack.
        const VOR::CPlayer* player = entry.GetPlayer() ? entry.GetPlayer() : card->GetController();
        if (entry.IsSpell()) {
            notePlayed(*card, nullptr, player, false);
        } else if (entry.IsAbility()) {
            auto* ability = dynamic_cast<VOR::CAbility*>(entry.GetAbility());
            if (ability != nullptr && ability->GetKind() == ABILITY_KIND_ACTIVATED) notePlayed(*card, ability, player, false);
        }
    }
    m_stackSeen.swap(m_stackNow);
    // Lands: new on the battlefield (a land never passes the stack).
    m_fieldNow.clear();
    if (const std::vector<VOR::CObject*>* field = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (VOR::CObject* object : *field) {
            if (object == nullptr) continue;
            m_fieldNow.push_back(object);
            if (m_playsPrimed && object->HasCardType(VOR::CARD_TYPE_LAND) &&
                !std::binary_search(m_fieldSeen.begin(), m_fieldSeen.end(), object))
                notePlayed(*object, nullptr, object->GetController(), true);
        }
    std::sort(m_fieldNow.begin(), m_fieldNow.end());
    m_fieldSeen.swap(m_fieldNow);
    m_playsPrimed = true;
    // The recently played card is shown while its spell waits on the stack.
    VOR::CObject*& presented = m_presentation->Settings().presentedCard[size_t(m_seat)];
    if (presented != nullptr && presented->GetZone() != VOR::ZONE_STACK) presented = nullptr;
    followRecentlyPlayed(presented);
}

void PersonSeatHooks::followRecentlyPlayed(const VOR::CObject* presented)
{
    TableView* table = Table();
    VOR::CPlayer* player = Player();
    if (table == nullptr || player == nullptr || m_controller == nullptr) return;
    const int32_t area = m_controller->GetFocusArea(m_seat);
    if (presented == nullptr) {
        // The card gone (resolved, countered, let go): the seat is back in its hand.
        m_focusedPresented = nullptr;
        if (area == AREA_CRP) FocusHand(*table, *player);
        return;
    }
    if (presented == m_focusedPresented) return;
    // Each card takes the seat's attention once, and only from a seat at rest: its opening hand
    // kept, no question of its own open, nothing zoomed, no declaration running.
    const int32_t code = table->GetSeatView(m_seat).code;
    const int32_t hand = table->GetHandRow(m_seat).state;
    const bool atRest = m_mulliganDecided && QueryAskerSeat() < 0 && DeclarationStep() == 0 &&
                        (area == AREA_HAND || area == AREA_TABLE || area == NO_AREA) &&
                        hand != CardRow::STATE_HAND_ZOOMED && hand != CardRow::STATE_HAND_HALF_ZOOMED &&
                        code != TableView::STATE_TABLE_ZOOM && code != TableView::STATE_TABLE_ZOOMED &&
                        code != TableView::STATE_TABLE_UNZOOM && m_zoom != nullptr && m_zoom->LastPlayed().shown == nullptr;
    if (!atRest) return;
    m_focusedPresented = presented;
    m_controller->SetFocusMode(m_seat, AREA_CRP, -1);
}

void PersonSeatHooks::notePlayed(VOR::CObject& card, VOR::CAbility* ability, const VOR::CPlayer* player, bool land)
{
    GfxSettings& settings = m_presentation->Settings();
    settings.RecordPlayedCard(&card, ability, false);
    if (player == nullptr) return;
    settings.playerLastCard[size_t(player->GetSeatIndex() & 3)] = &card;
    // Another team's spell is shown to the seat.
    const VOR::CPlayer* person = Player();
    if (ability == nullptr && !land && person != nullptr && player->GetTeam() != person->GetTeam())
        settings.presentedCard[size_t(m_seat)] = &card;
}

VOR::CObject* PersonSeatHooks::RecentlyPlayedCard(const ControllerSeat& seat) const
{
    if (m_presentation == nullptr || seat.seat != m_seat) return nullptr;
    return m_presentation->Settings().presentedCard[size_t(m_seat)];
}

void PersonSeatHooks::ClearRecentlyPlayed(const ControllerSeat& seat)
{
    if (m_presentation != nullptr && seat.seat == m_seat) m_presentation->Settings().presentedCard[size_t(m_seat)] = nullptr;
}

bool PersonSeatHooks::GetLastPlayedCard(const ControllerSeat& seat)
{
    if (m_zoom == nullptr || m_presentation == nullptr || seat.player == nullptr || seat.seat != m_seat) return false;
    const bool acted = m_zoom->AttemptToGetLastPlayedCard(*seat.player);
    const CCard* shown = m_zoom->LastPlayed().shown;
    if (shown == nullptr) {
        m_shownEntry = PlayedCardEntry{};
    } else if (acted) {
        // The entry opened: the newest played card (the request's own choice).
        PlayedCardEntry entry;
        if (m_presentation->Settings().StepPlayedCard(0, entry, nullptr) && entry.card == &shown->Object()) m_shownEntry = entry;
        else m_shownEntry = PlayedCardEntry{nullptr, &shown->Object(), false};
    }
    return acted;
}

ScrollArrowFacts PersonSeatHooks::LastPlayedArrowFacts() const
{
    ScrollArrowFacts facts;
    TableView* table = Table();
    if (m_zoom == nullptr || m_presentation == nullptr || table == nullptr) return facts;
    const ZoomRequests::LastPlayedDisplay& display = m_zoom->LastPlayed();
    if (display.shown == nullptr || display.seat != m_seat || m_shownEntry.card == nullptr) return facts;
    const GfxSettings& settings = m_presentation->Settings();
    PlayedCardEntry step;
    facts.kind = PlayerController::ARROWS_LAST_PLAYED;
    facts.left = settings.playedCards.Step(-1, step, &m_shownEntry) && step.card != nullptr;
    facts.right = settings.playedCards.Step(1, step, &m_shownEntry) && step.card != nullptr;
    // The presentation's delay follows a card that flies up before the seat; a card of the table
    // the display zoomed for the seat is in as well once it stands still.
    facts.strength = m_presentation->GetLongestPresentationDelay();
    if (!display.shown->IsMoving() && !display.shown->IsFlying()) facts.strength = 1.0f;
    fillArrowSurroundings(facts);
    return facts;
}

void PersonSeatHooks::fillArrowSurroundings(ScrollArrowFacts& facts) const
{
    const ControllerGate gate = Gate();
    facts.paused = gate.paused;
    facts.endGameViewed = gate.endGameViewed;
    const HintManager* hints = HintManager::Get();
    const VOR::CPlayer* player = Player();
    facts.moreInfoOpen = hints != nullptr && player != nullptr && hints->HasMoreInfoFor(player);
    const GfxSettings& settings = m_presentation->Settings();
    facts.leftX = settings.lcpLeftArrowX;
    facts.leftY = settings.lcpLeftArrowY;
    facts.rightX = settings.lcpRightArrowX;
    facts.rightY = settings.lcpRightArrowY;
}

ScrollArrowFacts PersonSeatHooks::SeatArrowFacts()
{
    ScrollArrowFacts facts = LastPlayedArrowFacts();
    TableView* table = Table();
    if (facts.kind != PlayerController::ARROWS_NONE || table == nullptr || m_presentation == nullptr) return facts;
    const int32_t area = table->GetSeatFocus(m_seat).area;
    const int32_t kindOfArea = area == AREA_HAND      ? PlayerController::ARROWS_HAND
                               : area == AREA_BROWSER ? PlayerController::ARROWS_BROWSER
                                                      : PlayerController::ARROWS_NONE;
    // Kept arrows go with the row they were for: a seat that left it has none to click.
    if (m_layoutKind != TableLayout::LAYOUT_2HG || m_rowArrows.kind != kindOfArea) {
        m_rowArrows = ScrollArrowFacts{};
        CardRow* row = area == AREA_HAND ? &table->GetHandRow(m_seat) : area == AREA_BROWSER ? &table->GetBrowserRow(m_seat)
                                                                                             : nullptr;
        if (row != nullptr && row->GetSelectedCard() != nullptr && row->shown && !row->IsWaiting() && !row->IsBusy()) {
            const std::vector<CCard*>& cards = row->Cards();
            const auto selected = size_t(row->selected);
            m_rowArrows.kind = kindOfArea;
            m_rowArrows.left = std::any_of(cards.begin(), cards.begin() + std::ptrdiff_t(selected), [](const CCard* c) { return c != nullptr; });
            m_rowArrows.right = std::any_of(cards.begin() + std::ptrdiff_t(selected) + 1, cards.end(), [](const CCard* c) { return c != nullptr; });
            m_rowArrows.strength = 1.0f;
        }
    }
    if (m_rowArrows.kind == PlayerController::ARROWS_NONE) return m_rowArrows;
    facts = m_rowArrows;
    fillArrowSurroundings(facts);
    return facts;
}

bool PersonSeatHooks::StepLastPlayed(const ControllerSeat& seat, int32_t direction)
{
    if (m_zoom == nullptr || m_presentation == nullptr || seat.player == nullptr || seat.seat != m_seat) return false;
    if (m_zoom->LastPlayed().shown == nullptr || m_shownEntry.card == nullptr) return false;
    PlayedCardEntry entry;
    if (!m_presentation->Settings().StepPlayedCard(direction < 0 ? -1 : 1, entry, &m_shownEntry) || entry.card == nullptr)
        return false;
    return showLastPlayedEntry(*seat.player, entry);
}

CCard* PersonSeatHooks::ZoomedCard(bool* zoomingIn) const
{
    TableView* table = Table();
    if (zoomingIn) *zoomingIn = false;
    if (table == nullptr) return nullptr;
    const int32_t code = table->GetSeatView(m_seat).code;
    if (zoomingIn) *zoomingIn = code == TableView::STATE_TABLE_ZOOM;
    if (CCard* card = ZoomedCardOf(*table, m_seat)) return card;
    if (m_zoom == nullptr || code != TableView::STATE_TABLE_ZOOMED) return nullptr;
    const ZoomRequests::LastPlayedDisplay& display = m_zoom->LastPlayed();
    return display.seat == m_seat ? display.shown : nullptr;
}

namespace {

// The up and down controls that step a zoomed card's abilities (the stick's and the arrows').
int32_t AbilityStepOf(int32_t control)
{
    if (control == Control::GAME_UP || control == Control::GAME_KBD_UP) return -1;
    if (control == Control::GAME_DOWN || control == Control::GAME_KBD_DOWN) return 1;
    return 0;
}

// The free-look controls, the pad's and the keyboard's: up -1, down +1 (FreeLookUpDownOf), left
// -1, right +1 (FreeLookSideOf), 0 for any other control.
int32_t FreeLookUpDownOf(int32_t control)
{
    if (control == Control::GAME_FREE_LOOK_UP || control == Control::GAME_KBD_FREE_LOOK_UP) return -1;
    if (control == Control::GAME_FREE_LOOK_DOWN || control == Control::GAME_KBD_FREE_LOOK_DOWN) return 1;
    return 0;
}
int32_t FreeLookSideOf(int32_t control)
{
    if (control == Control::GAME_FREE_LOOK_LEFT || control == Control::GAME_KBD_FREE_LOOK_LEFT) return -1;
    if (control == Control::GAME_FREE_LOOK_RIGHT || control == Control::GAME_KBD_FREE_LOOK_RIGHT) return 1;
    return 0;
}

} // namespace

bool PersonSeatHooks::ScrollZoomedText(bool up, bool fastStep)
{
    TableView* table = Table();
    CCard* card = table != nullptr ? ZoomedCardOf(*table, m_seat) : nullptr;
    if (card == nullptr || !CardFaces::CanScrollText(*card)) return false;
    return up ? CardFaces::ScrollTextStepUp(*card, fastStep) : CardFaces::ScrollTextStepDown(*card, fastStep);
}

bool PersonSeatHooks::stepZoomedAbility(int32_t step)
{
    ZoomRecord* record = m_hud.record ? m_hud.record() : nullptr;
    if (record == nullptr || record->Card() == nullptr) return false;
    record->CycleAbility(step < 0);
    return true;
}

bool PersonSeatHooks::CycleZoomAbility(const ControllerSeat& seat, bool backwards)
{
    ZoomRecord* record = seat.seat == m_seat && m_hud.record ? m_hud.record() : nullptr;
    if (record == nullptr || record->Card() == nullptr) return false;
    record->ResetAbilitySelection();
    record->CycleAbility(backwards);
    return true;
}

bool PersonSeatHooks::showLastPlayedEntry(const VOR::CPlayer& player, const PlayedCardEntry& entry)
{
    TableView* table = Table();
    ZoomRequests::LastPlayedDisplay& display = m_zoom->LastPlayed();
    CCard* next = m_presentation->FindCard(*entry.card);
    if (table == nullptr || next == nullptr || display.shown == nullptr) return false;
    // A card another seat holds up stays with it.
    if (ZoomRequests::HeldUpByAnotherSeat(*next, m_seat)) return false;
    const float now = Now();
    if (next != display.shown) {
        // The card shown goes back to its table spot with its boxes; the next one comes up on
        // the seat's.
        if (HintManager* hints = HintManager::Get()) {
            hints->CloseMoreInfoBox(&player, true);
            hints->CloseErrorBox(&player, true);
        }
        CCard& shown = *display.shown;
        shown.placements[CCard::ZOOM_PLACEMENT] = CardPlacement{};
        shown.placements[CCard::TABLE_PLACEMENT] = CardPlacement{0, true, m_seat, nullptr};
        shown.placements[CCard::FOCUS_PLACEMENT] = CardPlacement{-1, true, m_seat, nullptr};
        if (m_controller) m_controller->SetFocusMode(m_seat, AREA_TABLE, -1);
        m_zoom->Flags(m_seat).zoomIn = true;
        table->SetViewCode(player, TableView::STATE_TABLE_ZOOM);
        next->placements[CCard::ZOOM_PLACEMENT] = CardPlacement{0, true, m_seat, nullptr};
        Reticule& reticule = table->GetReticule(m_seat);
        if (next->tableEntity != nullptr && reticule.Current() != next->tableEntity) reticule.MoveTo(next->tableEntity, now);
    }
    display.shown = next;
    display.seat = m_seat;
    display.player = &player;
    display.changed = now;
    m_shownEntry = entry;
    // The seat's zoom record shows the entry's card with the ability it played (none: cleared).
    if (m_zoomServices) m_zoomServices->ShowPlayedAbility(m_seat, *next, DuelZoomServices::AbilityIndexOf(entry));
    return true;
}

bool PersonSeatHooks::ZoomOutLastPlayed(const ControllerSeat& seat)
{
    if (m_zoom == nullptr || seat.player == nullptr || seat.seat != m_seat) return false;
    const bool acted = m_zoom->AttemptToZoomOutLastPlayedCard(*seat.player);
    if (m_zoom->LastPlayed().shown == nullptr) m_shownEntry = PlayedCardEntry{};
    return acted;
}

VOR::CQueryBase* PersonSeatHooks::InstructedQuery(const ControllerSeat& seat) const
{
    if (seat.seat != m_seat) return nullptr;
    // A payment the person makes comes before a target question.
    if (VOR::CQueryMana* mana = OpenPayment()) return mana;
    return OpenTargetQuery();
}

bool PersonSeatHooks::OpenFocusedCardMenu()
{
    TableView* table = Table();
    VOR::CPlayer* player = Player();
    if (table == nullptr || player == nullptr || m_controller == nullptr || m_menuSeat == nullptr || m_menuSeat->IsOpen())
        return false;
    VOR::CObject* card = nullptr;
    TableEntity* entity = nullptr;
    const VOR::CObject* shown = nullptr;
    if (m_controller->GetFocusArea(m_seat) == AREA_HAND) {
        CCard* selected = table->GetHandRow(m_seat).GetSelectedCard();
        if (selected == nullptr) return false;
        card = &selected->Object();
        shown = card;
    } else {
        entity = table->GetReticule(m_seat).Current();
        if (entity == nullptr || entity->kind == TableEntity::KIND_EMPTY) return false;
        if (entity->card != nullptr) shown = &entity->card->Object();
        else if (!entity->cards.empty() && entity->cards.front() != nullptr) shown = &entity->cards.front()->Object();
    }
    // Beside the card as the screen shows it (the menu keeps itself on the screen); a pile
    // without a card on view gets it in the screen's top corner.
    float x = 0.0f, y = 0.0f;
    const CardScreenBox* box = shown != nullptr && m_presentation != nullptr ? m_presentation->Settings().cardBoxes.Find(shown) : nullptr;
    if (box != nullptr && box->onScreen) x = box->right, y = box->top;
    return m_menuSeat->Open(*player, card, entity, nullptr, x, y);
}

bool PersonSeatHooks::HandControl(const ControllerSeat& seat, int32_t control, float value)
{
    TableView* table = Table();
    VOR::CPlayer* player = Player();
    if (control == Control::GAME_X && seat.seat == m_seat) return OpenFocusedCardMenu();
    // Free look up and down scroll the zoomed card's text by the slow step.
    if (seat.seat == m_seat && FreeLookUpDownOf(control) != 0) return ScrollZoomedText(FreeLookUpDownOf(control) < 0, false);
    if (table && player && seat.seat == m_seat && DirectionClass(control) == 0 && value > PlayerController::HARD_DOWN) {
        // Up beyond 0.8 (a key counts 1.0) leaves an unzoomed hand for the table.
        const int32_t state = table->GetHandRow(m_seat).state;
        if (state == CardRow::STATE_HAND_ZOOMED || state == CardRow::STATE_HAND_HALF_ZOOMED) return false;
        // Onto the person's own row above the hand, not onto the card played last (often the
        // opponent's, across the table).
        TableEntity* own = NearestOwnEntity(*table, m_seat, *player);
        if (own == nullptr) {
            ReturnFocusToTable(*table, *player);
            return true;
        }
        FocusTable(*table, *player);
        table->GetHandRow(m_seat).focusReturned = true;
        if (own->kind != TableEntity::KIND_CARD || !FocusCardOnTable(*table, *player, own->card->Object()))
            table->GetReticule(m_seat).MoveTo(own, 0.0f);
        return true;
    }
    // Up and down step the abilities of the zoomed hand card.
    if (table && seat.seat == m_seat && AbilityStepOf(control) != 0 &&
        table->GetHandRow(m_seat).state == CardRow::STATE_HAND_ZOOMED)
        return stepZoomedAbility(AbilityStepOf(control));
    // A card is played from the seat's own hand only, once the opening hand is decided and no
    // box of the seat is open (a partner's hand shown in layout 3 is only looked at).
    if (control == Control::FLOW_PLAY && table && seat.seat == m_seat &&
        (MulliganOpen() || table->GetHandRow(m_seat).player != player || DuelControllerHooks::HasOpenBoxFor(seat)))
        return false;
    // The zoomed card's more-info box (the hand row's zooms go to the zoom requests first).
    if (table && player && seat.seat == m_seat && m_zoom && m_controller) {
        if (control == Control::FLOW_MORE_INFO) return m_controller->ShowMoreInfo(seat, PlayerController::HUD_MORE_INFO_HAND);
    }
    return DuelControllerHooks::HandControl(seat, control, value);
}

bool PersonSeatHooks::BrowserControl(const ControllerSeat& seat, int32_t control, float /*value*/)
{
    TableView* table = Table();
    VOR::CPlayer* player = Player();
    if (table == nullptr || player == nullptr || seat.seat != m_seat || m_zoom == nullptr || m_controller == nullptr) return false;
    CardRow& row = table->GetBrowserRow(m_seat);
    if (row.state == CardRow::STATE_CLOSED) return false;
    if (FreeLookUpDownOf(control) != 0) return ScrollZoomedText(FreeLookUpDownOf(control) < 0, false);
    // Up and down step the zoomed browser card's abilities, outside combat.
    if (AbilityStepOf(control) != 0 && DeclarationStep() == 0 && Duel().GetCombat().GetState() == 0)
        return stepZoomedAbility(AbilityStepOf(control));
    // An open target question takes the browser's card as its choice.
    if (VOR::CQueryTarget* query = OpenTargetQuery()) {
        switch (control) {
        case Control::FLOW_PLAY: return ChooseBrowserCard(*query, row);
        case Control::FLOW_REMOVE_SELECTION:
            if (query->GetChoices().empty() || row.IsBusy()) return false;
            query->RemoveLastChoice(true);
            PauseSuppress() = true;
            return true;
        case Control::FLOW_FINISH_SELECTION:
            if (row.IsBusy() || !SubmitTargets(*query)) return false;
            ReturnFocusToTable(*table, *player);
            return true;
        default: break;
        }
    }
    if (const int32_t step = RowSelectionStepOf(control)) return row.Select(row.selected + step, Now());
    return control == Control::FLOW_MORE_INFO && m_controller->ShowMoreInfo(seat, PlayerController::HUD_MORE_INFO_BROWSER);
}

bool PersonSeatHooks::ChooseBrowserCard(VOR::CQueryTarget& query, CardRow& row)
{
    TableView* table = Table();
    VOR::CPlayer* player = Player();
    CCard* card = row.GetSelectedCard();
    if (table == nullptr || player == nullptr || card == nullptr || row.IsBusy()) return false;
    // A zoomed card goes back into the row first.
    if (row.state == BROWSER_ZOOMED) {
        if (HintManager* hints = HintManager::Get()) hints->CloseMoreInfoBox(player, true);
        constexpr int32_t BROWSER_UNZOOM = 13;
        row.SetState(BROWSER_UNZOOM, m_presentation ? &m_presentation->Settings() : nullptr);
    }
    if (!ChooseCardForQuery(query, card->Object())) return false;
    if (query.IsAnswered() || query.IsFinished()) FocusHand(*table, *player);
    return true;
}

bool PersonSeatHooks::TableControl(const ControllerSeat& seat, int32_t control, float /*value*/)
{
    TableView* table = Table();
    VOR::CPlayer* player = Player();
    if (table == nullptr || player == nullptr || seat.seat != m_seat || m_controller == nullptr) return false;
    if (control == Control::GAME_X) return OpenFocusedCardMenu();
    // A target question whose card is held up zoomed for its instruction box (the spell on the
    // stack, placement kind 4): an arrow puts it back, so that the next moves the reticule over
    // the choices (held up, the table keeps the reticule on it and the keys could reach nothing).
    if (DirectionClass(control) >= 0 && table->GetSeatView(m_seat).code == TableView::STATE_TABLE_ZOOMED &&
        OpenTargetQuery() != nullptr && m_zoom != nullptr) {
        if (CCard* held = table->GetSeatFocus(m_seat).card; held != nullptr && held->placements[CCard::TABLE_PLACEMENT].kind == 4)
            held->placements[CCard::TABLE_PLACEMENT].kind = 0;
        if (m_zoom->AttemptToZoomOutTableCard(*player)) return true;
    }
    // A zoomed table card: free look scrolls its text by the slow step; where there is nothing
    // to scroll it steps through the card's stack of attached cards (up and right towards the
    // last attachment, down and left back to the card).
    if (table->GetSeatView(m_seat).code == TableView::STATE_TABLE_ZOOMED) {
        const int32_t look = FreeLookUpDownOf(control), side = FreeLookSideOf(control);
        if (look != 0 || side != 0) {
            if (look != 0 && ScrollZoomedText(look < 0, false)) return true;
            return m_zoom != nullptr && m_zoom->StepTableStack(*player, look != 0 ? -look : side);
        }
    }
    // A zoomed table card: up and down step its abilities (taken) outside combat; in combat they
    // move the reticule as ever.
    if (AbilityStepOf(control) != 0 && table->GetSeatView(m_seat).code == TableView::STATE_TABLE_ZOOMED &&
        Duel().GetCombat().GetState() == 0) {
        stepZoomedAbility(AbilityStepOf(control));
        return true;
    }
    if (VOR::CQueryTarget* query = OpenTargetQuery()) {
        switch (control) {
        case Control::FLOW_PLAY: return ChooseFocusedTarget(*query, table->GetReticule(m_seat).Current());
        case Control::FLOW_REMOVE_SELECTION:
            if (query->GetChoices().empty()) return false;
            query->RemoveLastChoice(true);
            return true;
        case Control::FLOW_FINISH_SELECTION: return SubmitTargets(*query);
        default: break;
        }
    }
    switch (control) {
    case Control::FLOW_PLAY: return m_controller->ActivateFocused(seat);
    case Control::FLOW_MORE_INFO: return m_controller->ShowMoreInfo(seat, PlayerController::HUD_MORE_INFO_TABLE);
    case Control::FLOW_DECLARE_ATTACKER:
        if (DeclarationStep() != 1) return false;
        return AttackWithFocused(*m_controller, *table, m_seat, *player, m_layoutKind);
    case Control::FLOW_WITHDRAW_ATTACKER:
        if (DeclarationStep() != 1) return false;
        return WithdrawFocusedAttacker(*m_controller, *table, m_seat, *player);
    case Control::FLOW_DECLARE_BLOCKER:
        if (DeclarationStep() != 2) return false;
        return DeclareBlockerOnFocused(*m_controller, *table, m_seat, *player);
    case Control::FLOW_WITHDRAW_BLOCKER:
        if (DeclarationStep() != 2) return false;
        return WithdrawFocusedBlocker(*m_controller, *table, m_seat, *player);
    default: return false;
    }
}

// ---- the HUD's actions ------------------------------------------------------------------------------

int32_t PersonSeatHooks::ZoomRecordState(const ControllerSeat& seat) const
{
    const ZoomRecord* record = seat.seat == m_seat && m_hud.record ? m_hud.record() : nullptr;
    return record ? record->GetState() : 0;
}

bool PersonSeatHooks::ActivateZoomedAbility(const ControllerSeat& seat, bool fromBrowser, bool fromHand)
{
    TableView* table = Table();
    VOR::CPlayer* player = Player();
    ZoomRecord* record = m_hud.record ? m_hud.record() : nullptr;
    if (table == nullptr || player == nullptr || seat.seat != m_seat || record == nullptr || record->Card() == nullptr)
        return false;
    // A question of the seat is answered first; the declarations take no activations.
    if (QueryAskerSeat() >= 0 || DeclarationStep() != 0) return false;
    const bool acted = record->ActivateSelectedAbility();
    // Activated (the record flashes) from the last-played display: the display goes, so that the
    // seat's next controls answer the activation's questions.
    if (record->GetState() == ZoomRecord::STATE_FLASH && m_zoom != nullptr && m_zoom->LastPlayed().shown != nullptr &&
        m_zoom->LastPlayed().seat == m_seat) {
        m_zoom->ClearLastPlayedDisplay();
        m_shownEntry = PlayedCardEntry{};
    }
    if (acted) return true;
    if (record->AbilityIndex() < 0) return false;
    // The rules took the activation (or refused it): the zoomed card is put away where it shows.
    const int32_t hand = table->GetHandRow(m_seat).state;
    const int32_t browser = table->GetBrowserRow(m_seat).state;
    const bool handZoomed = hand == CardRow::STATE_HAND_ZOOMED || hand == CardRow::STATE_HAND_HALF_ZOOMED;
    const bool browserZoomed = browser == BROWSER_ZOOMED || browser == BROWSER_HALF_ZOOMED;
    if (m_zoom != nullptr) {
        if (fromBrowser || (!fromHand && !handZoomed && browserZoomed)) {
            m_zoom->AttemptToZoomOutBrowserCard(*player);
        } else if (fromHand || handZoomed) {
            m_zoom->AttemptToZoomOutHandCard(*player, table->GetHandRow(m_seat).player);
        } else {
            // A battlefield card goes back to its table spot; the seat returns to its hand.
            if (table->GetSeatView(m_seat).code == TableView::STATE_TABLE_ZOOMED) m_zoom->AttemptToZoomOutTableCard(*player);
            FocusHand(*table, *player);
            return false;
        }
    }
    FocusHand(*table, *player);
    return true;
}

void PersonSeatHooks::RunHudAction(const ControllerSeat& seat, int32_t handler, int32_t ability)
{
    TableView* table = Table();
    VOR::CPlayer* player = Player();
    if (table == nullptr || player == nullptr || seat.seat != m_seat || m_controller == nullptr) return;
    ZoomRecord* record = m_hud.record ? m_hud.record() : nullptr;
    switch (handler) {
    case PlayerController::HUD_SCROLL_UP:
    case PlayerController::HUD_SCROLL_DOWN:
        // The zoomed card's rules text by the fast step.
        ScrollZoomedText(handler == PlayerController::HUD_SCROLL_UP, true);
        return;
    case PlayerController::HUD_PLAY_CARD: {
        // The seat's own hand only; a zoomed card with an ability selected activates it.
        CardRow& row = table->GetHandRow(m_seat);
        if (row.player != player) return;
        const bool zoomed = row.state == CardRow::STATE_HAND_ZOOMED || row.state == CardRow::STATE_HAND_HALF_ZOOMED;
        if (zoomed && record && record->Card() && record->AbilityIndex() >= 0) {
            ActivateZoomedAbility(seat, false, true);
            return;
        }
        HandControl(seat, Control::FLOW_PLAY, 0.0f);
        return;
    }
    case PlayerController::HUD_ZOOM_OUT_HAND:
        if (m_zoom) m_zoom->AttemptToZoomOutHandCard(*player, table->GetHandRow(m_seat).player);
        return;
    case PlayerController::HUD_CHOOSE_BROWSER_CARD: BrowserControl(seat, Control::FLOW_PLAY, 0.0f); return;
    case PlayerController::HUD_ZOOM_OUT_BROWSER:
        if (m_zoom) m_zoom->AttemptToZoomOutBrowserCard(*player);
        return;
    case PlayerController::HUD_ACTIVATE: m_controller->ActivateFocused(seat); return;
    case PlayerController::HUD_ZOOM_OUT_TABLE:
        if (m_zoom) m_zoom->AttemptToZoomOutTableCard(*player);
        return;
    case PlayerController::HUD_ZOOM_OUT_LAST_PLAYED:
        if (m_zoom) m_zoom->AttemptToZoomOutLastPlayedCard(*player);
        return;
    case PlayerController::HUD_ABILITY:
        // The button's number counts the card's activatable abilities.
        if (record && record->Card() && ability >= 0 && ability != record->ActivatableIndex())
            record->SelectAbility(ability, true);
        ActivateZoomedAbility(seat, false, false);
        return;
    case PlayerController::HUD_ACTIVATE_SELECTED: ActivateZoomedAbility(seat, false, false); return;
    case PlayerController::HUD_BLOCK_AND_ZOOM_OUT:
        BlockFocusedAttacker(*m_controller, *table, m_seat, *player);
        if (m_zoom) m_zoom->AttemptToZoomOutTableCard(*player);
        return;
    case PlayerController::HUD_BLOCK_AND_RETURN:
        BlockFocusedAttacker(*m_controller, *table, m_seat, *player);
        FocusTable(*table, *player);
        return;
    default: return;
    }
}

// ---- the seat ---------------------------------------------------------------------------------------

PersonSeat::PersonSeat(VOR::CDuel& duel, int32_t seat, int32_t inputIndex, HooksMaker makeHooks)
    : m_duel(duel), m_seat(seat & 3), m_inputIndex(inputIndex), m_makeHooks(std::move(makeHooks))
{
}

PersonSeat::~PersonSeat() { Detach(); }

namespace {

// The mouse of the person's seat: the keyboard's input slot owns it. Its clicks reach the seat's
// hooks with the controls the keys send (the hand, browser and table handlers), the controller's
// HUD actions and the zoom requests.
class PersonMouse : public IMouseServices {
public:
    PersonMouse(PersonSeatHooks& seat, CDuelPresentation& presentation) : m_seat(seat), m_presentation(presentation) {}
    bool OwnsMouse(int32_t inputIndex) const override { return inputIndex == 0; }
    CCard* CardModel(const VOR::CObject& object) const override { return m_presentation.FindCard(object); }
    const VOR::CObject* PresentedCard(int32_t seat) const override
    {
        return seat >= 0 && seat < 4 ? m_presentation.Settings().presentedCard[size_t(seat)] : nullptr;
    }
    bool HasOpenBox(const VOR::CPlayer&) const override { return m_seat.HasOpenBoxFor(m_seat.OwnSeat()); }
    bool TapIntoPayment(const VOR::CPlayer& player, VOR::CObject& source) override
    {
        return &player == m_seat.Player() && m_seat.TapIntoPayment(source);
    }
    VOR::CObject*& DragCard() override { return m_presentation.Settings().dragCard; }
    void HoldDrag(bool held) override { m_presentation.Settings().dragHeld = held; }
    // An ability button of the zoom panel under the pointer selects that ability (unless the
    // activation flash runs or it is already the one selected).
    void HoverAbility(const VOR::CPlayer&, int32_t n) override
    {
        ZoomRecord* record = m_seat.SeatZoomRecord();
        if (record == nullptr || record->Card() == nullptr || record->GetState() == ZoomRecord::STATE_FLASH) return;
        record->SelectAbilityIfChanged(n, true);
    }
    void DropPointedAbility(const VOR::CPlayer&, ZoomDropAt at) override { m_seat.DropPointedAbility(m_seat.OwnSeat(), at); }
    float Now() const override { return m_seat.Now(); }
    bool ControlTriggered(int32_t inputIndex, int32_t control) const override
    {
        return qv_Control_IsTriggered(control, inputIndex) != 0;
    }

    bool SeatControl(const VOR::CPlayer&, int32_t area, int32_t control) override
    {
        const ControllerSeat seat = m_seat.OwnSeat();
        switch (area) {
        case AREA_HAND: return m_seat.HandControl(seat, control, 1.0f);
        case AREA_BROWSER: return m_seat.BrowserControl(seat, control, 1.0f);
        default: return m_seat.TableControl(seat, control, 1.0f);
        }
    }
    bool HudAction(const VOR::CPlayer&, int32_t id) override
    {
        PlayerController* controller = m_seat.Controller();
        return controller != nullptr && controller->HandleControl(m_seat.OwnSeat(), id);
    }
    bool ScreenButton(const VOR::CPlayer&, int32_t id) override
    {
        const ControllerSeat seat = m_seat.OwnSeat();
        PlayerController* controller = m_seat.Controller();
        ICameraService* camera = m_seat.CameraService();
        switch (id) {
        // The camera buttons: the view from above on and off, the camera on the previous and
        // the next player's side.
        case 22:
        case 23: return camera != nullptr && camera->ToggleAerialView();
        case 24: return camera != nullptr && camera->MoveToPlayer(false);
        case 25: return camera != nullptr && camera->MoveToPlayer(true);
        // The last-played display's arrows step to the older and the newer played card, under
        // the display's own guard.
        case 29: return controller != nullptr && controller->HandleLastPlayedControl(seat, Control::GAME_LEFT);
        case 30: return controller != nullptr && controller->HandleLastPlayedControl(seat, Control::GAME_RIGHT);
        case 31: return m_seat.HandControl(seat, Control::GAME_LEFT, 1.0f);
        case 32: return m_seat.HandControl(seat, Control::GAME_RIGHT, 1.0f);
        case 33: return m_seat.BrowserControl(seat, Control::GAME_LEFT, 1.0f);
        case 34: return m_seat.BrowserControl(seat, Control::GAME_RIGHT, 1.0f);
        case 35: return m_seat.TableControl(seat, Control::GAME_FREE_LOOK_LEFT, 1.0f);
        case 36: return m_seat.TableControl(seat, Control::GAME_FREE_LOOK_RIGHT, 1.0f);
        // The combat panel's two buttons: its continue (the fight's animations skipped and the
        // panel done) and the end of the seat's damage assignment.
        case COMBAT_PANEL_CONTINUE: {
            if (!m_seat.IsCombatPresentationRunning()) return false;
            const int32_t before = m_presentation.Combat().GetState();
            m_seat.SkipCombatPresentation(seat);
            return m_presentation.Combat().GetState() != before;
        }
        case COMBAT_PANEL_DONE: return m_seat.FinishDamageAssignment(seat);
        default: return false;
        }
    }
    bool AttackPlayerAt(const VOR::CPlayer& player, const Hotspot& spot) override
    {
        // The spot's owner is the player it stands for, taken only if it is one of the duel's.
        PlayerController* controller = m_seat.Controller();
        const VOR::CDuel* duel = player.GetDuel();
        if (controller == nullptr || duel == nullptr) return false;
        for (VOR::CPlayer* each : duel->GetPlayers())
            if (each != nullptr && each == spot.owner) return controller->AttackPlayerAtSpot(m_seat.OwnSeat(), each);
        return false;
    }
    bool MoreInfoOpen(const VOR::CPlayer& player) const override
    {
        const HintManager* hints = HintManager::Get();
        return hints != nullptr && hints->HasMoreInfoFor(&player);
    }
    void CloseMoreInfo(const VOR::CPlayer& player) override
    {
        if (HintManager* hints = HintManager::Get()) hints->CloseMoreInfoBox(&player, true);
    }
    bool BoxControl(const VOR::CPlayer& player, int32_t control) override
    {
        // A second click on the selected choice confirms it: with the box's confirm-selection
        // button where it has one, else with its confirm (the answer of a choice box).
        if (control == Control::MB_CONFIRM_SELECTION) {
            int32_t seat = -1;
            const MessageBox* box = InputBox(&player, seat);
            if (box != nullptr && !(box->ButtonSet() & MB_KEY_CONFIRM_SELECTION)) control = Control::MB_CONFIRM;
        }
        return m_seat.MessageBoxInput(control, m_seat.OwnSeat());
    }
    bool BoxButton(const VOR::CPlayer& player, const Hotspot& spot) override
    {
        // The spot's owner is a button of the box the player's input reaches; found by address
        // only, so a spot left from a box that went matches nothing.
        // A passive box (the hint box, which takes no keys) takes the clicks on its buttons.
        int32_t seat = -1;
        MessageBox* box = InputBox(&player, seat);
        for (MessageBox* each : {box, ButtonBox(&player, spot, seat)}) {
            if (each == nullptr) continue;
            for (MessageBoxButton& button : each->Buttons()) {
                if (&button != spot.owner) continue;
                if (!button.visible || !button.enabled || !each->IsInteractive() || !each->AcceptsClickFrom(seat)) return false;
                each->OnButton(button.layout.key, seat);
                return true;
            }
        }
        return false;
    }
    bool IsCurrentBoxChoice(const Hotspot& spot) const override
    {
        int32_t seat = -1;
        MessageBox* box = InputBox(m_seat.Player(), seat);
        const int32_t index = box != nullptr ? ChoiceIndex(*box, spot) : -1;
        return index >= 0 && index == box->SelectedChoice();
    }
    void SetHotspotState(const Hotspot& spot, int32_t state) override
    {
        int32_t seat = -1;
        MessageBox* box = InputBox(m_seat.Player(), seat);
        if (box == nullptr) return;
        for (MessageBoxButton& button : box->Buttons())
            if (&button == spot.owner) {
                button.pressed = state == 3 && button.enabled;
                return;
            }
        const int32_t index = ChoiceIndex(*box, spot);
        if (index < 0) return;
        MessageBoxChoice& choice = box->Choices()[size_t(index)];
        choice.highlighted = state != 0 && choice.enabled;
        choice.pressed = state == 3 && choice.enabled;
    }
    bool SelectBoxChoice(const VOR::CPlayer& player, const Hotspot& spot) override
    {
        int32_t seat = -1;
        MessageBox* box = InputBox(&player, seat);
        const int32_t index = box != nullptr ? ChoiceIndex(*box, spot) : -1;
        if (index < 0 || !box->Choices()[size_t(index)].enabled || !box->IsInteractive() || !box->AcceptsClickFrom(seat))
            return false;
        box->SetSelection(index, true);
        return box->SelectedChoice() == index;
    }
    bool BrowsePile(const VOR::CPlayer& player, TableEntity& pile) override
    {
        // The zone browser opens on the seat's own graveyard.
        PlayerController* controller = m_seat.Controller();
        if (controller == nullptr || pile.kind != TableEntity::KIND_GRAVEYARD || pile.pileOwner != &player) return false;
        return controller->ToggleZoneBrowser(m_seat.OwnSeat());
    }
    bool RollPlanarDieAt(const VOR::CPlayer& player, TableEntity& entity) override
    {
        // The controller rolls for the plane under the seat's reticule: it goes there first.
        // A click on the plane deck rolls for the plane on top of it.
        PlayerController* controller = m_seat.Controller();
        TableEntity* target = &entity;
        if (entity.pileKind == TableEntity::PILE_PLANE_DECK)
            target = player.GetDuel() != nullptr ? m_presentation.Table().FindActivePlane(*player.GetDuel()) : nullptr;
        if (controller == nullptr || target == nullptr || target->card == nullptr ||
            target->card->GetDisplayKind() != CCard::DISPLAY_PLANE)
            return false;
        const ControllerSeat seat = m_seat.OwnSeat();
        Reticule& reticule = m_presentation.Table().GetReticule(seat.seat);
        if (reticule.Current() != target) reticule.MoveTo(target, m_seat.Now());
        return reticule.Current() == target && controller->RollPlanarDie(seat);
    }
    bool CombatPanelControl(const VOR::CPlayer& player, int32_t control, const VOR::CObject* under) override
    {
        if (!m_seat.IsCombatPresentationRunning()) return false;
        CombatPresenter& combat = m_presentation.Combat();
        const bool assigning = combat.GetState() == CombatPresenter::STATE_ASSIGNING;
        if (!assigning) {
            if (control != Control::GAME_MOUSE_LEFT_CLICK_DOWN) return false;
            const int32_t before = combat.GetState();
            m_seat.SkipCombatPresentation(m_seat.OwnSeat());
            return combat.GetState() != before;
        }
        if (combat.Attacker() == nullptr || combat.Attacker()->GetController() != &player) return false;
        const std::vector<CombatPresenter::DamageEntry>& entries = combat.DamageEntries();
        if (entries.empty()) return false;
        size_t entry = 0;
        for (size_t i = 0; i < entries.size(); ++i)
            if (under != nullptr && entries[i].object == under) entry = i;
        if (control == Control::GAME_MOUSE_LEFT_CLICK_UP || control == Control::GAME_MOUSE_SCROLL_UP)
            return combat.AssignDamage(entry);
        if (control == Control::GAME_MOUSE_SCROLL_DOWN) return combat.UnassignDamage(entry);
        return false;
    }
    bool ScrollZoomedText(const VOR::CPlayer&, int32_t direction) override
    {
        CCard* card = ZoomedCardOf(m_presentation.Table(), m_seat.OwnSeat().seat);
        if (card == nullptr) return false;
        if (direction < 0) CardFaces::ScrollTextStepUp(*card, true);
        else CardFaces::ScrollTextStepDown(*card, true);
        return true;
    }
    bool Zoom(const VOR::CPlayer& player, int32_t area, int32_t direction) override
    {
        ZoomRequests* zoom = m_seat.Zoom();
        if (zoom == nullptr) return false;
        PlayerController* controller = m_seat.Controller();
        const ControllerSeat seat = m_seat.OwnSeat();
        switch (area) {
        case AREA_CRP:
            if (direction > 0) return m_seat.ZoomInRecentlyPlayed(seat);
            return controller != nullptr && controller->ZoomOutRecentlyPlayed(seat);
        case AREA_LCP: return m_seat.ZoomOutLastPlayed(seat);
        case AREA_HAND:
            return direction > 0 ? zoom->AttemptToZoomInHandCard(player, &player) : zoom->AttemptToZoomOutHandCard(player, &player);
        case AREA_BROWSER: return direction > 0 ? zoom->AttemptToZoomInBrowserCard(player) : zoom->AttemptToZoomOutBrowserCard(player);
        default: return direction > 0 ? zoom->AttemptToZoomInTableCard(player) : zoom->AttemptToZoomOutTableCard(player);
        }
    }

    bool LooksAtRecentlyPlayed(const VOR::CPlayer&) const override
    {
        const PlayerController* controller = m_seat.Controller();
        if (controller == nullptr) return false;
        const int32_t seat = m_seat.Seat();
        const bool lastPlayedOpen = m_seat.LastPlayedCard() != nullptr;
        return (controller->GetFocusArea(seat) == AREA_CRP && !lastPlayedOpen) ||
               (controller->GetPreviousFocusArea(seat) == AREA_CRP && lastPlayedOpen);
    }
    bool OwnsLastPlayedDisplay(const VOR::CPlayer&) const override
    {
        return m_seat.LastPlayedCard() != nullptr && m_seat.LastPlayedSeat() == m_seat.Seat();
    }
    bool DismissRecentlyPlayed(const VOR::CPlayer&) override
    {
        PlayerController* controller = m_seat.Controller();
        const ControllerSeat seat = m_seat.OwnSeat();
        return controller != nullptr && m_seat.RecentlyPlayedCard(seat) != nullptr && controller->DismissRecentlyPlayed(seat);
    }
    bool ContextMenuOpen() const override { return m_seat.IsContextMenuOpen(); }
    bool OpenContextMenu(const VOR::CPlayer& player, float x, float y) override
    {
        ContextMenuSeat* menu = m_seat.SeatMenu();
        const MouseInput* mouse = m_seat.Mouse();
        return menu != nullptr && mouse != nullptr && menu->Open(player, mouse->MenuCard(), mouse->MenuEntity(), mouse->MenuHotspot(), x, y);
    }
    bool ChooseContextEntry(const VOR::CPlayer&, float x, float y) override
    {
        ContextMenuSeat* menu = m_seat.SeatMenu();
        return menu != nullptr && menu->ChooseAt(x, y);
    }
    void HighlightContextEntry(float x, float y, bool on) override
    {
        if (ContextMenuSeat* menu = m_seat.SeatMenu()) menu->HighlightAt(x, y, on);
    }

private:
    // The box the player's input reaches, and the seat the boxes know the player by.
    static MessageBox* InputBox(const VOR::CPlayer* player, int32_t& seat)
    {
        MessageBoxManager* manager = MessageBoxManager::Get();
        if (manager == nullptr || player == nullptr) return nullptr;
        seat = manager->Services().SeatOf(player);
        for (const auto& box : manager->Boxes())
            if (manager->TakesInputFrom(*box, seat)) return box.get();
        return nullptr;
    }
    // The shown box of the player's seat (passive or not) that holds the spot's button.
    static MessageBox* ButtonBox(const VOR::CPlayer* player, const Hotspot& spot, int32_t& seat)
    {
        MessageBoxManager* manager = MessageBoxManager::Get();
        if (manager == nullptr || player == nullptr) return nullptr;
        seat = manager->Services().SeatOf(player);
        for (const auto& box : manager->Boxes()) {
            if (!box->IsInteractive()) continue;
            for (const MessageBoxButton& button : box->Buttons())
                if (&button == spot.owner) return box.get();
        }
        return nullptr;
    }
    static int32_t ChoiceIndex(MessageBox& box, const Hotspot& spot)
    {
        std::vector<MessageBoxChoice>& choices = box.Choices();
        for (size_t i = 0; i < choices.size(); ++i)
            if (&choices[i] == spot.owner) return int32_t(i);
        return -1;
    }

    PersonSeatHooks& m_seat;
    CDuelPresentation& m_presentation;
};

} // namespace

namespace {

bool Open(const VOR::CQueryBase* query) { return query != nullptr && !query->IsAnswered() && !query->IsSubmitted(); }

} // namespace

LatePassFacts PersonSeatHooks::LatePassFactsFor(const ControllerSeat& seat) const
{
    LatePassFacts f;
    const MousePointer& pointer = m_controller->Pointer();
    const ControllerGate gate = Gate();
    f.dragEnded = m_mouse->DragEnded();
    f.picked = pointer.picked;
    f.flowRunning = gate.flowState == 0;
    f.endGameViewed = Duel().IsGameOver() && gate.endGameViewed;
    f.hasPlayer = pointer.hasPlayer && seat.player != nullptr;
    f.cardDragged = m_mouseServices->DragCard() != nullptr;
    f.cardsPicked = !m_mouse->Picked().empty();
    f.drawingRectangle = pointer.dragMode == MouseInput::DRAG_RECTANGLE;
    if (seat.player == nullptr) return f;
    const VOR::CPlayer& player = *seat.player;
    f.cardPresented = m_mouseServices->PresentedCard(seat.seat) != nullptr;
    f.contextMenuOpen = m_mouseServices->ContextMenuOpen();
    f.combatPresented = m_presentation != nullptr && m_presentation->IsCombatPresentationRunning();
    if (TableView* table = Table()) f.browserRowShown = table->GetBrowserRow(seat.seat).shown;
    f.zoneBrowserOpen = m_presentation != nullptr && m_presentation->ZoneBrowser().IsOpen(player);
    const VOR::CPlayerQuerySlots& slots = player.GetQuerySlots();
    f.querying = Open(slots.GetMessageBoxQuery());
    f.boxOpen = HasOpenBoxFor(seat);
    f.pendingQuery = f.querying || Open(slots.GetTargetQuery()) || Open(slots.GetChooseItemQuery()) ||
                     Open(slots.GetColourQuery()) || Open(slots.GetManaQuery()) || Open(slots.GetPumpQuery());
    f.presentationIdle = !m_mouseServices->LocalPresentationBusy();
    if (TableView* table = Table())
        f.handHalfZoomed = table->GetHandRow(seat.seat).state == CardRow::STATE_HAND_HALF_ZOOMED;
    return f;
}

bool PersonSeatHooks::IsCombatPresentationRunning() const
{
    return m_presentation != nullptr && m_presentation->IsCombatPresentationRunning();
}

void PersonSeatHooks::SkipCombatPresentation(const ControllerSeat& seat)
{
    if (!IsCombatPresentationRunning()) return;
    CombatPresenter& combat = m_presentation->Combat();
    // The damage assignment is the person's to finish; it is not skipped.
    if (combat.GetState() == CombatPresenter::STATE_ASSIGNING) return;
    combat.Skip(seat.player);
    combat.SetDone();
}

bool PersonSeatHooks::FinishDamageAssignment(const ControllerSeat& seat)
{
    if (!IsCombatPresentationRunning() || seat.player == nullptr) return false;
    CombatPresenter& combat = m_presentation->Combat();
    if (combat.GetState() != CombatPresenter::STATE_ASSIGNING || combat.Attacker() == nullptr ||
        combat.Attacker()->GetController() != seat.player)
        return false;
    if (!combat.FinishAssignment(Now())) return false;
    m_damageEntry = 0;
    return true;
}

bool PersonSeatHooks::AssignRestOfDamage(CombatPresenter& combat)
{
    // Each creature up to what the rules' damage order assigns it, what remains to the last.
    const std::vector<CombatPresenter::DamageEntry>& entries = combat.DamageEntries();
    for (size_t i = 0; i < entries.size() && combat.DamageLeft() > 0; ++i) {
        const int32_t wanted = entries[i].object != nullptr ? entries[i].object->GetAssignedCombatDamage() : 0;
        while (combat.DamageLeft() > 0 && entries[i].amount < wanted && combat.AssignDamage(i)) {
        }
    }
    while (!entries.empty() && combat.DamageLeft() > 0 && combat.AssignDamage(entries.size() - 1)) {
    }
    return combat.DamageLeft() == 0;
}

bool PersonSeatHooks::CombatPanelControl(const ControllerSeat& seat, int32_t control)
{
    if (!IsCombatPresentationRunning() || seat.player == nullptr || seat.seat != m_seat) return false;
    CombatPresenter& combat = m_presentation->Combat();
    if (combat.GetState() != CombatPresenter::STATE_ASSIGNING || combat.Attacker() == nullptr ||
        combat.Attacker()->GetController() != seat.player)
        return false;
    const size_t count = combat.DamageEntries().size();
    if (count == 0) return false;
    m_damageEntry = std::min(m_damageEntry, count - 1);
    switch (control) {
    case Control::MB_LEFT: m_damageEntry = (m_damageEntry + count - 1) % count; return true;
    case Control::MB_RIGHT: m_damageEntry = (m_damageEntry + 1) % count; return true;
    case Control::FLOW_ASSIGN_DAMAGE: return combat.AssignDamage(m_damageEntry);
    case Control::FLOW_UNASSIGN_DAMAGE: return combat.UnassignDamage(m_damageEntry);
    case Control::FLOW_END_DAMAGE_ASSIGNMENT: return FinishDamageAssignment(seat);
    case Control::FLOW_CONTINUE: return AssignRestOfDamage(combat) && FinishDamageAssignment(seat);
    default: return false;
    }
}

void PersonSeatHooks::ContextMenuInput(const ControllerSeat& seat)
{
    if (m_menuSeat && m_menuSeat->Menu()) m_menuSeat->Menu()->HandleInput(seat.inputIndex);
}

bool PersonSeatHooks::ClickOpeningHandBox(const ControllerSeat& seat)
{
    const Hotspot* spot = m_controller ? m_controller->Pointer().hoveredHotspot : nullptr;
    MessageBoxManager* manager = MessageBoxManager::Get();
    // A box button's plate (12) or label (13), its owner the button.
    if (!MulliganOpen() || spot == nullptr || spot->kind != 5 || (spot->id != 12 && spot->id != 13) || manager == nullptr)
        return false;
    for (const auto& box : manager->Boxes()) {
        if (!box || !box->IsInteractive()) continue;
        for (const MessageBoxButton& button : box->Buttons()) {
            if (&button != spot->owner || !button.visible || !button.enabled) continue;
            if (button.layout.key == MB_KEY_KEEP_HAND) return MessageBoxInput(Control::MB_CONFIRM, seat);
            if (button.layout.key == MB_KEY_MULLIGAN) return MessageBoxInput(Control::MB_MULLIGAN, seat);
            return false;
        }
    }
    return false;
}

ControllerSeat PersonSeatHooks::OwnSeat() const
{
    std::array<ControllerSeat, 4> seats = {};
    const int32_t count = LocalSeats(seats);
    for (int32_t i = 0; i < count && i < 4; ++i)
        if (seats[size_t(i)].seat == m_seat) return seats[size_t(i)];
    ControllerSeat seat;
    seat.seat = m_seat;
    seat.player = Player();
    seat.inputIndex = m_inputIndex;
    return seat;
}

void PersonSeatHooks::MouseLatePass(float now)
{
    if (!m_mouse || m_controller == nullptr) return;
    std::array<ControllerSeat, 4> seats = {};
    const int32_t count = LocalSeats(seats);
    bool click = false;
    const ControllerSeat* elected = m_mouse->ElectMouseSeat(seats, count, click);
    if (elected == nullptr || elected->player == nullptr) return;
    const ControllerSeat seat = *elected;
    const VOR::CPlayer& player = *seat.player;
    const bool over = Duel().IsGameOver();
    // The click the last release left: sent once, before this frame's gestures. While the opening
    // hand is undecided the table takes no click, but the opening hand's box does on its Keep and
    // Mulligan buttons, as their keys do.
    if (click && !MulliganOpen()) m_controller->OnControl(seat, Control::GAME_MOUSE_LEFT_CLICK_UP, 1.0f);
    else if (click) ClickOpeningHandBox(seat);
    m_mouse->RenderUpdate(&player);
    const MousePointer& pointer = m_controller->Pointer();
    const LatePassPlan plan = PlanLatePass(LatePassFactsFor(seat));
    // The frame a hand card's drag is let go the hand row has its play: the dragged card is let
    // go and the pointer does nothing more (its hover would move the focus off the hand).
    if (plan.endDrag) {
        m_mouse->EndDrag();
        return;
    }
    // The cursor's first reading is where it happened to be, not a move; and a resting cursor
    // leaves the keyboard's and pad's focus alone.
    const bool firstReading = !m_mouseRead;
    m_mouseRead = true;
    m_mouse->CancelMousePointerAction();
    if (plan.acts && pointer.moved && !firstReading && !over) {
        bool acted = plan.hand && m_mouse->HandleMouseOnHand(player, now);
        if (!acted) acted = plan.table && m_mouse->HandleMouseOnTable(player, now);
        // On a card or an entity the hover may not take, or on a HUD element, the focus stays.
        const bool onSomething = pointer.hoveredCard != nullptr || pointer.hoveredEntity != nullptr ||
                                 pointer.hoveredHotspot != nullptr ||
                                 (m_menuButtonAt && m_menuButtonAt(pointer.position[0], pointer.position[1]));
        if (!acted && !onSomething) {
            if (plan.letGo && Table() != nullptr) FocusNone(*Table(), player, true, true);
            if (plan.dropZoomSelection) DropPointedAbility(seat, ZoomDropAt::NOTHING);
        }
    }
    m_mouse->ApplyMousePointerAction(player);
    if (MulliganOpen()) return;
    PlayerController& controller = *m_controller;
    m_mouse->PollMouseControls(
        seat, over, [&](int32_t control) { return controller.OnControl(seat, control, 1.0f); },
        [&] { return controller.IsSuspended(); });
    controller.SetSuspended(false);
}

ZoomRecord* PersonSeatHooks::SeatZoomRecord() const { return m_hud.record ? m_hud.record() : nullptr; }

bool PersonSeatHooks::DropPointedAbility(const ControllerSeat& seat, ZoomDropAt at)
{
    ZoomRecord* record = seat.seat == m_seat ? SeatZoomRecord() : nullptr;
    if (record == nullptr) return false;
    ZoomSelectionFacts facts;
    facts.recordState = record->GetState();
    facts.hasCard = record->Card() != nullptr;
    facts.abilitySelected = record->AbilityIndex() != -1;
    if (record->Card() != nullptr && m_presentation != nullptr)
        if (const CCard* card = m_presentation->FindCard(*record->Card())) {
            facts.cardFocusState3 = card->GetFocusState() == 3;
            for (const int32_t which : {CCard::ZOOM_PLACEMENT, CCard::TABLE_PLACEMENT}) {
                const int32_t kind = card->placements[size_t(which)].kind;
                facts.placementHeld = facts.placementHeld || kind == 3 || kind == 4;
            }
        }
    if (TableView* table = Table()) facts.handWaiting = table->GetHandRow(seat.seat).IsWaiting();
    if (KeepsZoomSelection(facts, at)) return false;
    record->ClearBadgeSelection();
    return true;
}

bool PersonSeatHooks::MouseControl(const ControllerSeat& seat, int32_t control, bool endGameView)
{
    if (!m_mouse || seat.seat != m_seat || seat.player == nullptr) return false;
    return m_mouse->HandleMouseControl(*seat.player, control, endGameView || Duel().IsGameOver());
}

void PersonSeatHooks::AttachZoom(CDuelPresentation& presentation)
{
    m_zoom.reset();
    m_presentation = &presentation;
    m_playsPrimed = false;
    m_shownEntry = PlayedCardEntry{};
    m_zoomServices = std::make_unique<DuelZoomServices>(Duel(), &presentation, &presentation.Settings());
    m_zoomServices->SetClock([this] { return Now(); });
    m_zoomServices->SetSound([this](int32_t event) { playSound(event); });
    m_zoomServices->SetTutorialGate([this] { return LessonAllowsZoom(); });
    m_zoomServices->SetRecord([this](int32_t seat) { return seat == m_seat && m_hud.record ? m_hud.record() : nullptr; });
    DuelZoomServices::ZoomNotices notices;
    notices.zoomedIn = [this](const VOR::CObject& object) { LessonCardZoomed(object); };
    notices.zoomedOut = [this] { LessonZoomEnded(); };
    notices.lastPlayedShown = [this] { LessonLastPlayedShown(); };
    m_zoomServices->SetZoomNotices(std::move(notices));
    CDuelPresentation* shown = &presentation;
    m_zoomServices->SetHintSink([shown](const VOR::CPlayer& player, int32_t hint) { shown->ShowInGameHint(&player, hint); });
    m_zoomEntity = std::make_unique<ZoomEntity>(&presentation.Table());
    m_zoom = std::make_unique<ZoomRequests>(presentation.Table(), *m_zoomEntity, *m_zoomServices);
    m_mouse.reset();
    m_menuSeat = std::make_unique<ContextMenuSeat>(*this, presentation);
    m_menuSeat->SetCamera(m_camera);
    m_mouseServices = std::make_unique<PersonMouse>(*this, presentation);
    if (m_controller != nullptr)
        m_mouse = std::make_unique<MouseInput>(m_controller->Pointer(), presentation.Table(), *m_mouseServices);
}

void PersonSeatHooks::SetCameraService(ICameraService* camera)
{
    m_camera = camera;
    if (m_menuSeat) m_menuSeat->SetCamera(camera);
}

HudCameraFacts PersonSeatHooks::CameraButtons() const
{
    HudCameraFacts facts;
    if (m_camera == nullptr) return facts;
    facts.aerialView = m_camera->HasAerialView();
    facts.aerialOn = facts.aerialView && m_camera->AerialView();
    const VOR::CPlayer* own = OwnSeat().player;
    for (const VOR::CPlayer* player : Duel().GetPlayers())
        if (player != nullptr && player != own && !player->IsOutOfTheGame()) facts.otherSides = true;
    return facts;
}

ControllerGate PersonSeatHooks::Gate() const
{
    ControllerGate gate = DuelControllerHooks::Gate();
    if (m_dialogs && m_dialogs->AnyOpen()) gate.attackAllDialogOpen = true;
    if (m_scriptDialogue && m_scriptDialogue()) gate.attackAllDialogOpen = true;
    return gate;
}

void PersonSeatHooks::SetMenuHost(IDuelMenuHost* host)
{
    m_dialogs = host != nullptr ? std::make_unique<DuelDialogs>(*host) : nullptr;
}

bool PersonSeatHooks::ZoomToAbility(const ControllerSeat& seat, VOR::CObject&)
{
    return m_zoom != nullptr && seat.player != nullptr && m_zoom->AttemptToZoomToAbility(*seat.player);
}

bool PersonSeatHooks::ZoomPlaneForPayment(const ControllerSeat& seat, VOR::CObject& plane)
{
    return ZoomToAbility(seat, plane);
}

void PersonSeat::Attach(CDuelPresentation& presentation, int32_t bindingSlot, IBoardHooks* next)
{
    Detach();
    m_presentation = &presentation;
    m_previousHooks = next;
    m_hooks = m_makeHooks ? m_makeHooks(m_duel, &presentation.Table(), m_seat, m_inputIndex)
                          : std::make_unique<PersonSeatHooks>(m_duel, &presentation.Table(), m_seat, m_inputIndex);
    m_hooks->SetLayoutKind(presentation.LayoutKind());
    m_controller = std::make_unique<PlayerController>(*m_hooks, &presentation.Table());
    m_controller->Setup(bindingSlot);
    m_controller->SetZoneBrowser(&presentation.ZoneBrowser());
    m_hooks->SetController(m_controller.get());
    m_board = std::make_unique<PersonBoardHooks>(*m_hooks, *m_controller, next);
    m_hooks->SetBoardHooks(m_board.get());
    m_hooks->AttachZoom(presentation);
    presentation.SetHooks(m_board.get());
    // An entity the table drops (its card left the battlefield) is no longer under the pointer:
    // its memory may hold the next card's entity, which the pointer would then name.
    MousePointer* pointer = &m_controller->Pointer();
    presentation.Table().entityDropped = [pointer](const TableEntity* entity) { pointer->ForgetEntity(entity); };
}

void PersonSeat::Detach()
{
    if (m_presentation) {
        m_presentation->SetHooks(m_previousHooks);
        m_presentation->SetLastPlayedProgress(0.0f);
        m_presentation->Table().entityDropped = nullptr;
    }
    m_presentation = nullptr;
    m_previousHooks = nullptr;
    m_board.reset();
    m_controller.reset();
    m_hooks.reset();
}

void PersonSeat::BeforeUpdate()
{
    if (!m_hooks) return;
    m_hooks->AnswerUnpresented();
    m_hooks->TakeDueHint();
}

} // namespace GFX
