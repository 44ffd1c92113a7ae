/*
 * Decides whether a player's request to zoom a card in or out may go ahead, and carries it out on
 * the hand row, the browser row or the table. Most requests open a trace record, name themselves
 * in it, run their checks in order of precedence and end in Refuse or Succeed, which commit the
 * one result. The checks come before the changes, so a refused request leaves rows, view codes and
 * placements as they were. Table zooms are spread over the seat's view code, the card's placements
 * and the seat's focus card, which have to agree. The last-played display is a further state, kept
 * in m_lastPlayed and shared by the requests near the end.
 */
#include "game/gfx/controller/ZoomRequests.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "rules/duel/Player.h"

namespace GFX {

namespace {

// Browser row states (the hand row's are CardRow::State).
constexpr int32_t BROWSER_HIGHLIGHTED = 11;
constexpr int32_t BROWSER_ZOOM = 12;
constexpr int32_t BROWSER_UNZOOM = 13;
constexpr int32_t BROWSER_ZOOMED = 14;
constexpr int32_t BROWSER_HALF_ZOOMED = 16;

// The mask keeps the result within 0 to 3, so it can index per-seat tables.
int32_t SeatOf(const VOR::CPlayer& player) { return player.GetSeatIndex() & 3; }

// The selection is an index that may be negative or past the end of the row; both give null, as
// does an empty slot.
CCard* SelectedCard(const CardRow& row)
{
    const auto& cards = row.Cards();
    if (row.selected < 0 || size_t(row.selected) >= cards.size())
        return nullptr;
    return cards[size_t(row.selected)];
}

// Covers rows at rest in a full or half zoom, not rows still moving there. HandRefusal therefore
// tests STATE_HAND_ZOOM separately, and a hand row that is still zooming cannot be zoomed out.
bool ZoomedRowState(int32_t state)
{
    return state == CardRow::STATE_HAND_ZOOMED || state == CardRow::STATE_HAND_HALF_ZOOMED ||
           state == BROWSER_ZOOMED || state == BROWSER_HALF_ZOOMED;
}

} // namespace

// Returns hint numbers in the order they are to be shown, and repeats are kept. Two activated
// abilities with hint 3, without sickness, give 0, 3, 0, 3. Note that ZoomToCard passes
// localVariant as true when the player's kind is not 0.
std::vector<int32_t> ZoomHintWalk(const ZoomHintFacts& f, bool localVariant)
{
    std::vector<int32_t> hints;
    if (f.controlledByPlayer) {
        for (const ZoomHintAbility& ability : f.abilities) {
            if (ability.activated) {
                hints.push_back(0);
                // The sickness hint ends the whole walk over the abilities, including this one's
                // own hint. A sick card whose first ability is activated, flagged and has hint 5
                // gives 0, 7 and never 5; the keyword hints below still follow.
                if (f.summoningSick && ability.sicknessFlag) {
                    hints.push_back(7);
                    break;
                }
            }
            if (ability.hint >= 1 && ability.hint <= 36)
                hints.push_back(ability.hint);
        }
    }
    if (localVariant && f.kicked > 0)
        hints.push_back(28);
    if (f.haste > 0)
        hints.push_back(12);
    // Double strike takes the place of first strike: a card with both gets 30 and not 11.
    if (f.doubleStrike > 0)
        hints.push_back(30);
    else if (f.firstStrike > 0)
        hints.push_back(11);
    if (f.effectFlag0)
        hints.push_back(14);
    if (f.trample > 0)
        hints.push_back(13);
    if (!localVariant && f.onBattlefield && f.badge6)
        hints.push_back(22);
    if (f.supertypeFixed1)
        hints.push_back(9);
    if (f.subtypeFixed1)
        hints.push_back(10);
    return hints;
}

// Shows the card's hints to the player who zoomed when that player is of kind 0, else to the local
// human. With no local human, or when HintFacts declines, no hint is shown; the callers do not
// depend on it.
void ZoomRequests::ZoomToCard(const CCard* card, const VOR::CPlayer* player)
{
    if (card == nullptr || player == nullptr)
        return;
    const bool local = m_services.PlayerKind(*player) == 0;
    const VOR::CPlayer* shownTo = local ? player : m_services.LocalHuman();
    if (shownTo == nullptr)
        return;
    ZoomHintFacts facts;
    if (!m_services.HintFacts(*card, *player, !local, facts))
        return;
    for (int32_t hint : ZoomHintWalk(facts, !local))
        m_services.ShowHint(*shownTo, hint);
}

// Refuse and Succeed close the open trace record, so a request must go through exactly one of them
// for each SetRequest. A path that skipped both would leave the record open, and the next
// request's label would be ignored.
bool ZoomRequests::Refuse(int32_t result)
{
    m_entity.CommitResult(result);
    return false;
}

bool ZoomRequests::Succeed()
{
    m_entity.CommitResult(ZR_SUCCESS);
    return true;
}

// Leaves a row alone that is already in the state, so SetState does not start it a second time.
void ZoomRequests::MoveRow(CardRow& row, int32_t state)
{
    if (row.state != state)
        row.SetState(state, nullptr);
}

void ZoomRequests::MoveTable(const VOR::CPlayer& player, int32_t code) { m_table.SetViewCode(player, code); }

// Only starts the move, with code 22. The rest state STATE_TABLE_ZOOMED is not set by these
// requests, so a check for it right after this call does not hold.
void ZoomRequests::TableZoomIn(const VOR::CPlayer& player)
{
    Flags(SeatOf(player)).zoomIn = true;
    MoveTable(player, TableView::STATE_TABLE_ZOOM);
}

// The counterpart of TableZoomIn: raises the seat's other flag and starts the unzoom with code 23.
void ZoomRequests::TableZoomOut(const VOR::CPlayer& player)
{
    Flags(SeatOf(player)).zoomOut = true;
    MoveTable(player, TableView::STATE_TABLE_UNZOOM);
}

// Marks the record as set whatever the kind is. The held-up tests look at the mark and the seat,
// not at the kind, so even kind -1 counts as held up until ClearPlacement resets the record.
void ZoomRequests::SetPlacement(CCard& card, int32_t record, int32_t seat, int32_t kind)
{
    CardPlacement& p = card.placements[size_t(record)];
    p.kind = kind;
    p.set = true;
    p.seat = seat;
}

void ZoomRequests::ClearPlacement(CCard& card, int32_t record) { card.placements[size_t(record)] = CardPlacement{}; }

// True for a hold by any seat, the asking one included; HeldUpByAnotherSeat is the milder test
// that lets a seat's own hold pass.
bool ZoomRequests::IsHeldUp(const CCard& card)
{
    return card.placements[CCard::FOCUS_PLACEMENT].set || card.placements[CCard::ZOOM_PLACEMENT].set;
}

bool ZoomRequests::HeldUpByAnotherSeat(const CCard& card, int32_t seat)
{
    // The table placement is where the board keeps the card on its controller's side; only a
    // focus or a zoom holds it up for a seat.
    for (int32_t record : {CCard::FOCUS_PLACEMENT, CCard::ZOOM_PLACEMENT}) {
        const CardPlacement& p = card.placements[size_t(record)];
        if (p.set && p.seat != seat) return true;
    }
    return false;
}

// Each of these turns a condition into a result code, so that callers can list several and report
// the first that is not ZR_SUCCESS.
int32_t ZoomRequests::Camera() const { return m_services.CameraMoving() ? ZR_FAILED_CAMERA_TRANSITIONING : ZR_SUCCESS; }
int32_t ZoomRequests::Dragging() const { return m_services.Dragging() ? ZR_FAILED_DRAGGING_CARD : ZR_SUCCESS; }
int32_t ZoomRequests::Teammate(const VOR::CPlayer& player, int32_t flag) const
{
    return m_services.PartnerBusy(player, flag) ? ZR_FAILED_TEAMMATE_ZOOMED : ZR_SUCCESS;
}
int32_t ZoomRequests::Tutorial() const { return m_services.TutorialAllowsInput() ? ZR_SUCCESS : ZR_FAILED_TUTORIAL_DENIED; }

// ZR_SUCCESS here means that nothing stands in the way, and also that the row has a selected card;
// both hand zooms rely on that when they dereference it. The row may be a partner's, while the
// player is the one asking.
int32_t ZoomRequests::HandRefusal(const CardRow& row, const VOR::CPlayer& player) const
{
    if (SelectedCard(row) == nullptr)
        return ZR_FAILED_NO_CARD;
    if (row.state == CardRow::STATE_HAND_ZOOM || ZoomedRowState(row.state))
        return ZR_FAILED_WRONG_STATE;
    // All four conditions are asked before the loop starts; the order in the list only decides
    // which refusal is reported when several apply.
    for (int32_t code : {Camera(), Dragging(), Teammate(player, 0), Tutorial()})
        if (code != ZR_SUCCESS)
            return code;
    return ZR_SUCCESS;
}

// A null rowOwner means the player's own row. With an owner given, that owner's row is zoomed and
// the owner is stamped, while sound, hints and the zoom notice still belong to the asking player.
bool ZoomRequests::AttemptToZoomInHandCard(const VOR::CPlayer& player, const VOR::CPlayer* rowOwner)
{
    m_entity.OpenFor(&player);
    m_entity.SetRequest("AttemptToZoomInHandCard", ZA_ZOOM_IN, AREA_HAND);
    CardRow& row = m_table.GetHandRow(SeatOf(rowOwner != nullptr ? *rowOwner : player));
    if (const int32_t code = HandRefusal(row, player); code != ZR_SUCCESS)
        return Refuse(code);
    CCard* card = SelectedCard(row);
    row.SetState(CardRow::STATE_HAND_ZOOM, nullptr);
    m_services.PlaySound(SOUND_ZOOM_IN);
    m_services.ShowHint(player, HINT_ZOOMED);
    ZoomToCard(card, &player);
    if (rowOwner != nullptr)
        m_services.Stamp(*rowOwner);
    m_services.CardZoomedIn(player, *card);
    return Succeed();
}

// Like the plain hand zoom, but always on the player's own row, and it also selects the first
// available ability on the zoomed card.
bool ZoomRequests::AttemptToZoomInHandCardAbility(const VOR::CPlayer& player)
{
    m_entity.OpenFor(&player);
    m_entity.SetRequest("AttemptToZoomInHandCardAbility", ZA_ZOOM_IN, AREA_HAND);
    CardRow& row = m_table.GetHandRow(SeatOf(player));
    if (const int32_t code = HandRefusal(row, player); code != ZR_SUCCESS)
        return Refuse(code);
    CCard* card = SelectedCard(row);
    // Looked up before the row is touched, so a card without an available ability is refused while
    // still unzoomed.
    const int32_t ability = m_services.FirstAvailableAbility(*card, player);
    if (ability < 0)
        return Refuse(ZR_FAILED);
    row.SetState(CardRow::STATE_HAND_ZOOM, nullptr);
    m_services.PlaySound(SOUND_ZOOM_IN);
    m_services.SelectZoomAbility(SeatOf(player), *card, ability);
    m_services.ShowHint(player, HINT_ZOOMED);
    ZoomToCard(card, &player);
    m_services.Stamp(player);
    m_services.CardZoomedIn(player, *card);
    return Succeed();
}

bool ZoomRequests::AttemptToZoomOutHandCard(const VOR::CPlayer& player, const VOR::CPlayer* rowOwner)
{
    m_entity.Assign(nullptr, nullptr, &player, -1);
    CardRow& row = m_table.GetHandRow(SeatOf(rowOwner != nullptr ? *rowOwner : player));
    // An open question outranks the request: a fully zoomed row drops to half zoom, and a row in
    // another state stays as it is.
    if (m_services.HasOpenBoxQuery(player)) {
        // The card stays half up while the question is answered; nothing is recorded.
        if (row.state == CardRow::STATE_HAND_ZOOMED)
            MoveRow(row, CardRow::STATE_HAND_HALF_ZOOM);
        // No request has been set yet, so there is no result to commit.
        return false;
    }
    m_entity.SetRequest("AttemptToZoomOutHandCard", ZA_ZOOM_OUT, AREA_HAND);
    // A half-zoomed row may be put back as well as a fully zoomed one.
    if (!ZoomedRowState(row.state))
        return Refuse(ZR_FAILED_WRONG_STATE);
    if (!m_services.TutorialAllowsUnzoom())
        return Refuse(ZR_FAILED_TUTORIAL_DENIED);
    m_services.CloseHintBoxes(player);
    m_services.PlaySound(SOUND_ZOOM_OUT);
    MoveRow(row, CardRow::STATE_HAND_UNZOOM);
    if (rowOwner != nullptr)
        m_services.Stamp(*rowOwner);
    m_services.CardZoomedOut(player);
    return Succeed();
}

// Has no camera or tutorial check, unlike the hand zoom, but refuses while the browser is still
// opening, when its selection may not be looked at yet.
bool ZoomRequests::AttemptToZoomInBrowserCard(const VOR::CPlayer& player)
{
    m_entity.OpenFor(&player);
    m_entity.SetRequest("AttemptToZoomInBrowserCard", ZA_ZOOM_IN, AREA_BROWSER);
    CardRow& row = m_table.GetBrowserRow(SeatOf(player));
    if (row.state == BROWSER_ZOOM || row.state == BROWSER_ZOOMED)
        return Refuse(ZR_FAILED_WRONG_STATE);
    if (row.opening)
        return Refuse(ZR_FAILED_TOO_SOON);
    for (int32_t code : {Dragging(), Teammate(player, 0)})
        if (code != ZR_SUCCESS)
            return Refuse(code);
    CCard* card = SelectedCard(row);
    if (card == nullptr)
        return Refuse(ZR_FAILED_NO_CARD);
    // The row moves only out of its highlighted state, 11. From another state that passed the
    // checks the row stays, and the rest of the request still runs.
    if (row.state == BROWSER_HIGHLIGHTED)
        MoveRow(row, BROWSER_ZOOM);
    m_services.PlaySound(SOUND_ZOOM_IN);
    if (!m_services.IsPlaneOrPhenomenon(*card))
        m_services.ShowHint(player, HINT_ZOOMED);
    ZoomToCard(card, &player);
    m_services.CardZoomedIn(player, *card);
    return Succeed();
}

bool ZoomRequests::AttemptToZoomOutBrowserCard(const VOR::CPlayer& player)
{
    m_entity.OpenFor(&player);
    m_entity.SetRequest("AttemptToZoomOutBrowserCard", ZA_ZOOM_OUT, AREA_BROWSER);
    CardRow& row = m_table.GetBrowserRow(SeatOf(player));
    // Only a row at rest in full zoom (14) is let out; half zoomed (16) or still zooming (12) is
    // refused.
    if (row.state != BROWSER_ZOOMED)
        return Refuse(ZR_FAILED_WRONG_STATE);
    m_services.CloseHintBoxes(player);
    MoveRow(row, BROWSER_UNZOOM);
    m_services.PlaySound(SOUND_ZOOM_OUT);
    m_services.CardZoomedOut(player);
    return Succeed();
}

// What happens depends on the entity under the reticule. A library zooms its front card, a browser
// pile opens the browser instead of zooming, and another entity zooms its own card. The current
// entity is handed to Assign first, so that even a refusal is traced with its description.
bool ZoomRequests::AttemptToZoomInTableCard(const VOR::CPlayer& player)
{
    const int32_t seat = SeatOf(player);
    Reticule& reticule = m_table.GetReticule(seat);
    TableEntity* entity = reticule.Current();
    m_entity.Assign(entity, nullptr, &player, -1);
    m_entity.SetRequest("AttemptToZoomInTableCard", ZA_ZOOM_IN, AREA_TABLE);
    if (m_table.GetSeatView(seat).code != TableView::STATE_TABLE_HIGHLIGHTED)
        return Refuse(ZR_FAILED_WRONG_STATE);
    if (entity == nullptr)
        return Refuse(ZR_FAILED_NO_CARD);
    if (reticule.MovePending())
        return Refuse(ZR_FAILED_WRONG_STATE);
    for (int32_t code : {Camera(), Dragging(), Teammate(player, 0)})
        if (code != ZR_SUCCESS)
            return Refuse(code);
    CCard* card = nullptr;
    if (entity->kind == TableEntity::KIND_LIBRARY) {
        if (entity->GetDisplayState() != TableEntity::LIBRARY_ZOOMABLE || entity->cards.empty() ||
            entity->cards.front() == nullptr)
            return Refuse(ZR_FAILED_NO_CARD);
        card = entity->cards.front();
    } else if (entity->kind == TableEntity::KIND_BROWSER_PILE) {
        // Stays -1 for a pile that has no browser, which is refused below before the row is
        // touched.
        int32_t zone = -1;
        switch (entity->pileKind) {
        case TableEntity::PILE_GRAVEYARD: zone = 4; break;
        case TableEntity::PILE_EXILE: zone = 2; break;
        default: break;
        }
        if (int32_t(entity->pileKind) == 9)
            zone = 6;
        if (zone < 0)
            return Refuse(ZR_FAILED_NO_CARD);
        if (m_services.PartnerBusy(player, 2))
            return Refuse(ZR_FAILED_TEAMMATE_ZOOMED);
        CardRow& row = m_table.GetBrowserRow(seat);
        // A row that is opening, closing or already spoken for is refused, so two openings never
        // overlap.
        if (row.opening || row.closing || row.requestFlag || row.holdFlag)
            return Refuse(ZR_FAILED);
        m_services.PlaySound(SOUND_OPEN_GRAVEYARD_BROWSER);
        // A browser that is already active is reused as it stands; only an inactive one is filled
        // from the pile.
        if (!row.active)
            m_services.BeginBrowser(row, entity->pileOwner, zone);
        // From here the seat's focus is in the browser: the row is highlighted, the table look
        // returns to normal and the reticule's colour is reset. The branch returns early because
        // no card has been zoomed.
        m_table.GetSeatFocus(seat).area = AREA_BROWSER;
        MoveRow(row, BROWSER_HIGHLIGHTED);
        MoveTable(player, TableView::STATE_TABLE_NORMAL);
        if (reticule.ColourState() != 0)
            reticule.SetColourState(0);
        m_services.Stamp(player);
        return Succeed();
    } else {
        card = entity->card;
        if (card == nullptr)
            return Refuse(ZR_FAILED_NO_CARD);
        // A card another seat has focused or zoomed is that seat's. This seat's own focus on it
        // (the table's focus came to it after a play, or it is on its way home from the last
        // zoom) keeps nothing from the zoom: else the card the seat looks at could never be
        // zoomed by its key.
        if (HeldUpByAnotherSeat(*card, seat))
            return Refuse(ZR_FAILED_WRONG_CARD_STATE);
    }
    if (!m_services.IsPlaneOrPhenomenon(*card))
        m_services.ShowHint(player, HINT_ZOOMED);
    ZoomToCard(card, &player);
    m_services.PlaySound(SOUND_ZOOM_IN);
    TableZoomIn(player);
    // The card zoomed is the seat's focused card from now on (the reticule may have moved on
    // from the one the focus came to the table with): the zoom panel and its text follow it.
    SeatFocus& focus = m_table.GetSeatFocus(seat);
    // When the focus changes cards, the old one must lose both its focus and its zoom placement,
    // or it would go on counting as held up by this seat. If the card is the same, its placements
    // are kept.
    if (focus.card != card) {
        if (focus.card != nullptr) {
            ClearPlacement(*focus.card, CCard::FOCUS_PLACEMENT);
            ClearPlacement(*focus.card, CCard::ZOOM_PLACEMENT);
        }
        focus.card = card;
    }
    SetPlacement(*card, CCard::ZOOM_PLACEMENT, seat, 0);
    m_services.Stamp(player);
    m_services.CardZoomedIn(player, *card);
    return Succeed();
}

// Usually sends the zoomed card home, but the outcome depends on the card's table placement and
// the open questions. The card may stay up for a message-box question, be zoomed again, or hand
// the focus to the player's hand. Only a table fully at rest in its zoom (24) is accepted.
bool ZoomRequests::AttemptToZoomOutTableCard(const VOR::CPlayer& player)
{
    const int32_t seat = SeatOf(player);
    TableEntity* entity = m_table.GetReticule(seat).Current();
    m_entity.Assign(entity, nullptr, &player, -1);
    m_entity.SetRequest("AttemptToZoomOutTableCard", ZA_ZOOM_OUT, AREA_TABLE);
    if (m_table.GetSeatView(seat).code != TableView::STATE_TABLE_ZOOMED)
        return Refuse(ZR_FAILED_WRONG_STATE);
    CCard* card = nullptr;
    if (entity != nullptr) {
        if (entity->kind == TableEntity::KIND_LIBRARY) {
            card = entity->cards.empty() ? nullptr : entity->cards.front();
        } else if (entity->kind == TableEntity::KIND_GRAVEYARD || entity->kind == TableEntity::KIND_CARD_LIST) {
            // The loop does not stop at a match, so the last one wins: with table kinds 0, 2 and 3
            // in the list, the third card is taken. An empty slot counts as -1 and never matches.
            for (CCard* c : entity->cards) {
                const int32_t kind = c != nullptr ? c->placements[CCard::TABLE_PLACEMENT].kind : -1;
                if (kind == 3 || kind == 0 || kind == 4)
                    card = c;
            }
        } else {
            card = ZoomedCardOfEntity(*entity, seat);
        }
    }
    // With nothing found under the reticule, the card of the player's question is used before
    // giving up.
    if (card == nullptr)
        card = m_services.QueryCard(player);
    if (card == nullptr)
        return Refuse(ZR_FAILED_NO_CARD);
    m_services.CloseHintBoxes(player);
    const bool boxQuery = m_services.HasOpenBoxQuery(player);
    const int32_t tableKind = card->placements[CCard::TABLE_PLACEMENT].kind;
    // Kinds 3 and 4 take the lower half of this method; the others are ordinary table cards that
    // can go home.
    if (tableKind != 3 && tableKind != 4) {
        if (boxQuery) {
            // The card stays up while the question is answered.
            TableZoomIn(player);
            SetPlacement(*card, CCard::ZOOM_PLACEMENT, seat, 3);
            return Succeed();
        }
        // Read again, since service calls have run after the first check: the unzoom is started
        // only if the table is still zoomed or unzooming.
        const int32_t code = m_table.GetSeatView(seat).code;
        if (code == TableView::STATE_TABLE_UNZOOM || code == TableView::STATE_TABLE_ZOOMED)
            TableZoomOut(player);
        ClearPlacement(*card, CCard::ZOOM_PLACEMENT);
        SetPlacement(*card, CCard::TABLE_PLACEMENT, seat, 0);
        // The focus placement stays marked for this seat with kind -1. Until it is cleared, other
        // seats find the card held up, while this seat can zoom it again.
        SetPlacement(*card, CCard::FOCUS_PLACEMENT, seat, -1);
        m_services.PlaySound(SOUND_ZOOM_OUT);
        m_services.CardZoomedOut(player);
        return Succeed();
    }
    // With no question open, a card in this zone is zoomed afresh with kind 0 and the activating
    // ability is dropped, so here the zoom-out request ends in a zoom in.
    if (m_services.Zone(*card) == 1 && !boxQuery && !m_services.HasOpenManaQuery(player)) {
        TableZoomIn(player);
        SetPlacement(*card, CCard::ZOOM_PLACEMENT, seat, 0);
        m_services.ClearActivatingAbility(seat);
        m_services.PlaySound(SOUND_ZOOM_IN);
        return Succeed();
    }
    // An open box or mana question keeps the card where it is; without one the focus goes to the
    // hand.
    if (boxQuery || m_services.HasOpenManaQuery(player))
        return Refuse(ZR_FAILED);
    m_services.FocusHand(player);
    return Succeed();
}

// An attached card is the answer only if it is the seat's focus card and its zoom placement
// belongs to this seat; otherwise the entity's main card is returned, which may be null.
CCard* ZoomRequests::ZoomedCardOfEntity(const TableEntity& entity, int32_t seat) const
{
    const CCard* focused = m_table.GetSeatFocus(seat).card;
    for (CCard* attached : entity.cards) {
        if (attached == nullptr || attached != focused) continue;
        const CardPlacement& zoom = attached->placements[CCard::ZOOM_PLACEMENT];
        if (zoom.set && zoom.seat == seat)
            return attached;
    }
    return entity.card;
}

// Moves the zoom one card along a card and its attachments, without wrapping at either end. It
// writes no trace record; a false return means nothing changed.
bool ZoomRequests::StepTableStack(const VOR::CPlayer& player, int32_t direction)
{
    const int32_t seat = SeatOf(player);
    if (m_table.GetSeatView(seat).code != TableView::STATE_TABLE_ZOOMED || direction == 0)
        return false;
    const float now = m_services.Now();
    // Only a completed step updates m_lastStackStep, so a refused try does not lengthen the wait.
    if (now - m_lastStackStep < TOO_SOON_SECONDS)
        return false;
    Reticule& reticule = m_table.GetReticule(seat);
    TableEntity* entity = reticule.Current();
    if (entity == nullptr || entity->kind != TableEntity::KIND_CARD || entity->card == nullptr || entity->cards.empty())
        return false;
    // The stack in its order: the card, then what is attached to it.
    CCard* shown = ZoomedCardOfEntity(*entity, seat);
    // Position 0 is the main card and position i + 1 is cards[i]. With two attachments and
    // cards[0] shown, at is 1: a step forward gives 2, which is cards[1], and a step back gives 0,
    // the main card. From 2 a further step forward gives 3, past the size of 2, and is refused.
    int32_t at = 0;
    for (size_t i = 0; i < entity->cards.size(); ++i)
        if (entity->cards[i] == shown)
            at = int32_t(i) + 1;
    const int32_t next = at + (direction < 0 ? -1 : 1);
    if (next < 0 || next > int32_t(entity->cards.size()))
        return false;
    CCard* card = next == 0 ? entity->card : entity->cards[size_t(next - 1)];
    if (card == nullptr || HeldUpByAnotherSeat(*card, seat))
        return false;
    m_services.CloseErrorBox(player);
    m_services.CloseHintBoxes(player);
    TableZoomIn(player);
    // The card shown goes straight back; the next one is up in its place.
    ClearPlacement(*shown, CCard::ZOOM_PLACEMENT);
    ClearPlacement(*shown, CCard::FOCUS_PLACEMENT);
    shown->SnapToTarget();
    SetPlacement(*card, CCard::ZOOM_PLACEMENT, seat, 0);
    card->SnapToTarget();
    // The focus card has to follow, because ZoomedCardOfEntity recognises a shown attachment only
    // by it. Without this the next step would count from the main card again.
    m_table.GetSeatFocus(seat).card = card;
    m_services.SetHovered(card);
    if (!m_services.IsPlaneOrPhenomenon(*card))
        m_services.ShowHint(player, HINT_ZOOMED);
    ZoomToCard(card, &player);
    reticule.MoveTo(entity, now);
    m_services.Stamp(player);
    m_lastStackStep = now;
    return true;
}

// Zooms the reticule's card for its first available ability. The table's view code and the camera
// are not checked here, and a card without such an ability is refused before anything moves.
bool ZoomRequests::AttemptToZoomToAbility(const VOR::CPlayer& player)
{
    const int32_t seat = SeatOf(player);
    TableEntity* entity = m_table.GetReticule(seat).Current();
    m_entity.Assign(entity, nullptr, &player, -1);
    m_entity.SetRequest("AttemptToZoomToAbility", ZA_ZOOM_IN, AREA_TABLE);
    CCard* card = entity != nullptr ? entity->card : nullptr;
    if (card == nullptr)
        return Refuse(ZR_FAILED_NO_CARD);
    for (int32_t code : {Dragging(), Teammate(player, 0)})
        if (code != ZR_SUCCESS)
            return Refuse(code);
    const int32_t ability = m_services.FirstAvailableAbility(*card, player);
    if (ability < 0)
        return Refuse(ZR_FAILED);
    m_services.PlaySound(SOUND_ZOOM_IN);
    TableZoomIn(player);
    SetPlacement(*card, CCard::ZOOM_PLACEMENT, seat, 0);
    // The ability is preselected only for a card that stands alone; with stacked or attached cards
    // the zoom opens without a selection.
    if (!m_services.HasStackedOrAttached(*card))
        m_services.SelectZoomAbility(seat, *card, ability);
    return Succeed();
}

// Zooms the card presented to the seat, wherever the reticule is. The card's entity is looked up
// before the record is opened so that the trace can describe it.
bool ZoomRequests::AttemptToZoomInCardRecentlyPlayed(const VOR::CPlayer& player)
{
    const int32_t seat = SeatOf(player);
    CCard* card = m_services.PresentedCard(seat);
    TableEntity* entity = card != nullptr ? m_table.FindEntityForCard(card->Object()) : nullptr;
    m_entity.Assign(entity, nullptr, &player, -1);
    m_entity.SetRequest("AttemptToZoomInCardRecentlyPlayed", ZA_ZOOM_IN, AREA_CRP);
    if (card == nullptr || entity == nullptr)
        return Refuse(ZR_FAILED_NO_CARD);
    if (IsLastPlayedRecent())
        return Refuse(ZR_FAILED_MONKEYING);
    const int32_t code = m_table.GetSeatView(seat).code;
    if (code == TableView::STATE_TABLE_ZOOM || code == TableView::STATE_TABLE_UNZOOM ||
        code == TableView::STATE_TABLE_ZOOMED)
        return Refuse(ZR_FAILED_WRONG_STATE);
    // Stricter than the zoom under the reticule: a hold by this seat refuses the request too.
    if (IsHeldUp(*card))
        return Refuse(ZR_FAILED_WRONG_CARD_STATE);
    for (int32_t refusal : {Camera(), Dragging(), Teammate(player, 1)})
        if (refusal != ZR_SUCCESS)
            return Refuse(refusal);
    // The reticule is brought to the zoomed card, because the zoom out takes its card from the
    // reticule's current entity.
    Reticule& reticule = m_table.GetReticule(seat);
    if (reticule.Current() != entity)
        reticule.MoveTo(entity, m_services.Now());
    TableZoomIn(player);
    SetPlacement(*card, CCard::ZOOM_PLACEMENT, seat, 0);
    m_services.PlaySound(SOUND_ZOOM_IN);
    if (!m_services.IsPlaneOrPhenomenon(*card))
        m_services.ShowHint(player, HINT_ZOOMED);
    ZoomToCard(card, &player);
    return Succeed();
}

// Ends the last-played display and returns the focus. A display seat of -1 belongs to nobody and
// passes the first check; a display opened by another seat is refused.
bool ZoomRequests::AttemptToZoomOutLastPlayedCard(const VOR::CPlayer& player)
{
    const int32_t seat = SeatOf(player);
    m_entity.OpenFor(&player);
    m_entity.SetRequest("AttemptToZoomOutLastPlayedCard", ZA_ZOOM_OUT, AREA_LCP);
    if (m_lastPlayed.seat >= 0 && m_lastPlayed.seat != seat)
        return Refuse(ZR_FAILED_WRONG_PLAYER);
    if (Flags(seat).busy)
        return Refuse(ZR_FAILED);
    if (const int32_t code = Camera(); code != ZR_SUCCESS)
        return Refuse(code);
    if (IsLastPlayedRecent())
        return Refuse(ZR_FAILED_MONKEYING);
    if (m_lastPlayed.shown == nullptr)
        return Refuse(ZR_FAILED_NO_CARD);
    // Back where the seat came from: its hand, the card another player played that is still
    // up before it, else the table.
    const SeatFocus& focus = m_table.GetSeatFocus(seat);
    if (focus.previousArea == AREA_HAND && m_table.GetReticule(seat).Pending() == nullptr)
        m_services.FocusHand(player);
    else if (focus.previousArea == AREA_CRP && IsPresentedCardUp(seat))
        FocusTableDefault(m_table, player);
    else
        ReturnFocusToTable(m_table, player);
    SendShownCardBack(player);
    // Taken out before the reset below, which would lose it. SendShownCardBack has to come before
    // the reset as well, since it reads the shown card from m_lastPlayed.
    TableEntity* saved = m_lastPlayed.savedEntity;
    m_lastPlayed = LastPlayedDisplay{};
    m_lastPlayed.changed = m_services.Now();
    if (saved != nullptr)
        m_table.GetReticule(seat).MoveTo(saved, m_services.Now());
    m_services.PlaySound(SOUND_ZOOM_OUT);
    m_services.CardZoomedOut(player);
    return Succeed();
}

// Drops the display without moving the focus, the table view or the reticule. The time of the last
// change is carried over, so this does not count as a new change.
void ZoomRequests::ClearLastPlayedDisplay()
{
    if (m_lastPlayed.shown == nullptr) return;
    ClearPlacement(*m_lastPlayed.shown, CCard::ZOOM_PLACEMENT);
    const float changed = m_lastPlayed.changed;
    m_lastPlayed = LastPlayedDisplay{};
    m_lastPlayed.changed = changed;
}

void ZoomRequests::SendShownCardBack(const VOR::CPlayer& player)
{
    // The display's card is up on the seat's spot as a zoom of the table: it goes back, and a
    // table left zooming or zoomed for it unzooms (a seat gone to its hand has left the table).
    CCard* shown = m_lastPlayed.shown;
    if (shown == nullptr) return;
    ClearPlacement(*shown, CCard::ZOOM_PLACEMENT);
    // Only a table that is zooming or zoomed is sent back; one already unzooming, or left for the
    // hand, is not disturbed.
    const int32_t code = m_table.GetSeatView(SeatOf(player)).code;
    if (code == TableView::STATE_TABLE_ZOOM || code == TableView::STATE_TABLE_ZOOMED) TableZoomOut(player);
}

void ZoomRequests::OpenOnTable(int32_t seat)
{
    // The area the seat leaves is where the display's end takes it back; a hand dropped just
    // before has left its mark already (its area went to nowhere).
    SeatFocus& focus = m_table.GetSeatFocus(seat);
    // A seat coming from its hand gets previousArea AREA_HAND and area AREA_TABLE. A seat already
    // on the table, or with no area, keeps the older previousArea, so opening twice does not
    // overwrite the way back.
    if (focus.area != NO_AREA && focus.area != AREA_TABLE) focus.previousArea = focus.area;
    focus.area = AREA_TABLE;
}

bool ZoomRequests::IsPresentedCardUp(int32_t seat) const
{
    const CCard* card = m_services.PresentedCard(seat);
    return card != nullptr && card->IsPresentedToSeat();
}

// Here a presented card that is still up comes first, whatever area the seat came from.
// AttemptToZoomOutLastPlayedCard asks for the hand first and for the presented card only when the
// seat came from it.
void ZoomRequests::ReturnFocusFromLastPlayed(const VOR::CPlayer& player)
{
    const int32_t seat = SeatOf(player);
    const SeatFocus& focus = m_table.GetSeatFocus(seat);
    if (IsPresentedCardUp(seat))
        FocusTableDefault(m_table, player);
    else if (focus.previousArea == AREA_HAND && m_table.GetReticule(seat).Pending() == nullptr)
        m_services.FocusHand(player);
    else
        ReturnFocusToTable(m_table, player);
}

// One request that both opens and closes the last-played display. If a card is shown, it closes
// the display; otherwise any zoom in the way is ended first and the newest played card is zoomed.
// It returns true when the display was opened or closed, and false when there was nothing to show.
bool ZoomRequests::AttemptToGetLastPlayedCard(const VOR::CPlayer& player)
{
    const int32_t seat = SeatOf(player);
    // Silent refusals: nothing is recorded.
    if ((m_lastPlayed.seat >= 0 && m_lastPlayed.seat != seat) || Flags(seat).busy || m_services.CameraMoving() ||
        m_services.Dragging() || m_services.PartnerBusy(player, 0) || IsLastPlayedRecent())
        return false;
    m_entity.Assign(nullptr, nullptr, &player, -1);
    CCard* next = nullptr;
    int32_t ability = -1;
    // Searched before the display is changed, because the search is given the card now shown.
    const bool found = m_services.NewestPlayedCard(m_lastPlayed.shown, next, ability) && next != nullptr;
    Reticule& reticule = m_table.GetReticule(seat);
    const float now = m_services.Now();
    // Resets the display but hands back the saved entity, so that the caller can choose whether
    // the reticule returns to it.
    const auto clearDisplay = [&] {
        TableEntity* saved = m_lastPlayed.savedEntity;
        m_lastPlayed = LastPlayedDisplay{};
        m_lastPlayed.changed = now;
        return saved;
    };
    // The shared last step of both ways to open: it records the card, the seat and the time, then
    // shows the played ability.
    const auto open = [&](CCard& card) {
        m_lastPlayed = LastPlayedDisplay{&card, seat, &player, now, nullptr};
        m_services.ShowPlayedAbility(seat, card, ability);
        m_services.LastPlayedShown(player);
        return true;
    };
    if (m_table.GetSeatView(seat).code == TableView::STATE_TABLE_ZOOMED) {
        if (m_lastPlayed.shown != nullptr) {
            ReturnFocusFromLastPlayed(player);
            // Must run before clearDisplay, which forgets the card to send back.
            SendShownCardBack(player);
            if (TableEntity* saved = clearDisplay()) reticule.MoveTo(saved, now);
            m_services.PlaySound(SOUND_ZOOM_OUT);
            return true;
        }
        TableEntity* current = reticule.Current();
        CCard* zoomed = current != nullptr ? current->card : nullptr;
        if (zoomed == nullptr) return false;
        // The newest card is already the zoomed one, so it becomes the display as it stands,
        // without an unzoom and a second zoom.
        if (found && next == zoomed) {
            OpenOnTable(seat);
            m_services.PlaySound(SOUND_ZOOM_OUT);
            return open(*next);
        }
        // The zoomed card is put back first.
        m_entity.SetRequest("AttemptToGetLastPlayedCard", ZA_ZOOM_OUT, AREA_LCP);
        zoomed->SnapToTarget();
        SetPlacement(*zoomed, CCard::FOCUS_PLACEMENT, seat, -1);
        m_services.CloseHintBoxes(player);
        TableZoomOut(player);
        // Sets the table to highlighted at once instead of waiting for the unzoom, so the code
        // below can start the next zoom in this same call.
        MoveTable(player, TableView::STATE_TABLE_HIGHLIGHTED);
        // Closes the zoom-out's record, so that the zoom in further down can set its own request;
        // the trace then shows both.
        m_entity.CommitResult(ZR_SUCCESS);
    }
    // Catches a zoom still on its way in. After the block above the table has been moved to
    // highlighted, so this handles the other case, where the table had not yet come to rest.
    if (m_table.GetSeatView(seat).code == TableView::STATE_TABLE_ZOOM && reticule.Current() != nullptr &&
        reticule.Current()->card != nullptr) {
        CCard& card = *reticule.Current()->card;
        if (card.placements[CCard::TABLE_PLACEMENT].set || card.placements[CCard::ZOOM_PLACEMENT].set) {
            card.SnapToTarget();
            // The zoom was cut short, so its flag is lowered before the unzoom raises the other
            // one.
            Flags(seat).zoomIn = false;
            ClearPlacement(card, CCard::ZOOM_PLACEMENT);
            SetPlacement(card, CCard::TABLE_PLACEMENT, seat, 0);
            SetPlacement(card, CCard::FOCUS_PLACEMENT, seat, -1);
        }
        m_services.CloseHintBoxes(player);
        TableZoomOut(player);
        MoveTable(player, TableView::STATE_TABLE_HIGHLIGHTED);
        m_entity.SetRequest("AttemptToGetLastPlayedCard", ZA_ZOOM_OUT, AREA_LCP);
        m_entity.CommitResult(ZR_SUCCESS);
    }
    // A display that outlived its table zoom is only cleared; the request counts as the closing
    // one, and a further request is needed to open the next card.
    if (m_lastPlayed.shown != nullptr) {
        clearDisplay();
        m_services.PlaySound(SOUND_ZOOM_OUT);
        m_entity.SetRequest("AttemptToGetLastPlayedCard", ZA_ZOOM_OUT, AREA_LCP);
        m_entity.CommitResult(ZR_SUCCESS);
        return true;
    }
    if (!found) return false;
    if (HeldUpByAnotherSeat(*next, seat)) return false;
    // The hand and the browser let go before OpenOnTable runs: dropping the hand leaves the mark
    // of where the seat came from, and OpenOnTable keeps it when the area is already empty.
    DropHandFocus(m_table, m_table.GetHandRow(seat));
    DropBrowserFocus(m_table, player, true);
    m_entity.SetRequest("AttemptToGetLastPlayedCard", ZA_ZOOM_IN, AREA_LCP);
    OpenOnTable(seat);
    TableZoomIn(player);
    SetPlacement(*next, CCard::ZOOM_PLACEMENT, seat, 0);
    // A card without an entity is still zoomed, but the reticule then stays where it was.
    if (next->tableEntity != nullptr && reticule.Current() != next->tableEntity) reticule.MoveTo(next->tableEntity, now);
    m_entity.CommitResult(ZR_SUCCESS);
    return open(*next);
}

} // namespace GFX
