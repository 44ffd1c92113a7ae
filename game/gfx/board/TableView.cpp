/*
 * Keeps the table's entities, board entries and target highlights in step with the duel and the
 * set of card models. Update drives a frame: highlights and focus first, then Refresh, then the
 * controllers. Refresh empties the entities' card lists and refills them by zone, so the lists
 * hold plain borrowed pointers, and RemoveCard has to run before a model is destroyed. The
 * entities are owned here, while a card's tableEntity is a back pointer that is cleared whenever
 * its entity is erased. Seat numbers are masked with 3 before they index the per-seat arrays.
 */
#include "game/gfx/board/TableView.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TablePlaces.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <cstdio>

namespace GFX {

// Each reticule is given its own index, the same number GetReticule looks it up by.
TableView::TableView() : m_reticules{Reticule(0), Reticule(1), Reticule(2), Reticule(3)} {}

// The pointer goes on to the rows of every seat too, null included, so the table and its rows are
// switched together.
void TableView::SetHooks(IBoardHooks* hooks)
{
    m_hooks = hooks;
    for (CardRow& row : m_handRows)
        row.SetHooks(hooks);
    for (CardRow& row : m_browserRows)
        row.SetHooks(hooks);
}

void TableView::Update(const VOR::CDuel* duel, const std::set<CCard*>& cards)
{
    if (m_hooks != nullptr)
        m_hooks->HideAllBoardArrows();
    // Marked by seat and only for this frame; it carries the presenter's answer across Refresh to
    // the controller loop below.
    std::array<bool, SEATS> skipped{};
    if (duel != nullptr)
        for (const VOR::CPlayer* player : duel->GetPlayers()) {
            // Without hooks every player counts as QUERY_CONTINUE, so the table's own highlights
            // still work. A skipped player's highlights are left as they were, since neither other
            // branch runs for it.
            const int32_t answer =
                m_hooks != nullptr ? m_hooks->QueryPresenterUpdate(*player) : IBoardHooks::QUERY_CONTINUE;
            if (answer == IBoardHooks::QUERY_SKIP_PLAYER)
                skipped[size_t(player->GetSeatIndex() & 3)] = true;
            else if (answer == IBoardHooks::QUERY_FOCUS_TABLE)
                FocusTable(*this, *player);
            else
                UpdateTargetHighlights(*player, cards);
        }
    // The answers above were handled with the entities of the previous Refresh. The controllers
    // below run after this one, so they meet entities that match the current zones.
    Refresh(duel, cards);
    if (m_hooks == nullptr)
        return;
    // Only a skipped player misses its controller; one whose focus was just moved to the table
    // still gets its update.
    if (duel != nullptr)
        for (const VOR::CPlayer* player : duel->GetPlayers())
            if (!skipped[size_t(player->GetSeatIndex() & 3)])
                m_hooks->ControllerUpdate(*player);
    m_hooks->QueryPresenterFrameHook();
    m_hooks->UpdateCardBoxes();
}

void TableView::SetViewCode(const VOR::CPlayer& player, int32_t code)
{
    SeatView& view = m_seats[size_t(player.GetSeatIndex() & 3)];
    // Setting the same code again must not disturb previousCode or close the hint boxes. Going 21,
    // 22, 22 leaves previousCode at 21, not 22.
    if (view.code == code)
        return;
    view.previousCode = view.code;
    view.code = code;
    view.changed = true;
    if (m_hooks != nullptr)
        m_hooks->CloseHintBoxes(player);
}

void TableView::UpdateTargetHighlights(const VOR::CPlayer& player, const std::set<CCard*>& cards)
{
    // Only a local human's seat is shown what it may target; a query already answered or
    // submitted offers nothing more.
    const int32_t seat = player.GetSeatIndex() & 3;
    const VOR::CQueryTarget* query = player.IsLocalHuman() ? player.GetQuerySlots().GetTargetQuery() : nullptr;
    if (query != nullptr && (query->IsAnswered() || query->IsSubmitted()))
        query = nullptr;
    // Nothing offered and nothing lit for the seat: no card to visit.
    if (query == nullptr && !m_highlightsShown[size_t(seat)])
        return;
    // Collected anew on each pass, so it ends true only if at least one card is offered now.
    bool shown = false;
    for (CCard* card : cards) {
        bool offered = false;
        if (query != nullptr) {
            VOR::TargetItem item;
            item.object = &card->Object();
            // A card already chosen is no longer offered, so it loses its light while the query is
            // still open.
            offered = query->IsCandidate(item) && !query->IsChosen(&card->Object());
        }
        // SetHighlighted is called only on a change. A light is switched off only when it belongs
        // to this seat; one held for another seat is left for that seat's own pass.
        if (offered && !(card->Highlighted() && card->HighlightSeat() == seat))
            card->SetHighlighted(true, seat);
        else if (!offered && card->Highlighted() && card->HighlightSeat() == seat)
            card->SetHighlighted(false, seat);
        shown = shown || offered;
    }
    // Stays true after the pass that lit cards, so when the query closes one more pass goes
    // through and puts them out. That pass stores false, and later ones return early.
    m_highlightsShown[size_t(seat)] = shown;
}

const VOR::CPlayer* TableView::PlayerAtSeat(int32_t seat) const
{
    // Entries from m_boardCount on may still hold players of an earlier, larger duel, so the
    // search must stop there.
    for (size_t i = 0; i < m_boardCount; ++i)
        if (m_board[i].seat == seat)
            return m_board[i].player;
    return nullptr;
}

int32_t TableView::SeatOfRow(const CardRow& row) const
{
    // Rows are told apart by address, so the argument has to be the table's own row; a copy of it
    // gives -1.
    for (int32_t seat = 0; seat < SEATS; ++seat)
        if (&m_handRows[size_t(seat)] == &row || &m_browserRows[size_t(seat)] == &row)
            return seat;
    return -1;
}

const BoardEntry* TableView::DuelBoard_FindByKey(const VOR::CPlayer* player) const
{
    for (size_t i = 0; i < m_boardCount; ++i)
        if (m_board[i].player == player && player != nullptr)
            return &m_board[i];
    return nullptr;
}

void TableView::RefreshBoard(const VOR::CDuel& duel)
{
    // Seats around the table at even angles; two local humans split the screen, the lower
    // seat on the left.
    const auto& players = duel.GetPlayers();
    // Players beyond the four board entries are left out of the board.
    const size_t count = std::min(players.size(), m_board.size());
    m_twoHeaded = duel.IsTwoHeaded();
    int32_t localHumans = 0;
    for (size_t i = 0; i < count; ++i)
        localHumans += players[i]->IsLocalHuman() ? 1 : 0;
    // The local human with the lowest seat index takes the left half, whatever the order of the
    // player list.
    const VOR::CPlayer* left = nullptr;
    for (size_t i = 0; i < count; ++i)
        if (players[i]->IsLocalHuman() &&
            (left == nullptr || players[i]->GetSeatIndex() < left->GetSeatIndex()))
            left = players[i];
    m_boardCount = count;
    for (size_t i = 0; i < count; ++i) {
        const VOR::CPlayer* player = players[i];
        BoardEntry& entry = m_board[i];
        // Only exactly two local humans split the screen; with one, three or four of them everyone
        // gets the shared layout.
        const bool split = localHumans == 2 && player->IsLocalHuman();
        const bool leftSide = split && player == left;
        const int32_t seat = player->GetSeatIndex() & 3;
        // A split screen gives each half its own land area and caster; a shared screen has one
        // per seat. The names are written again only when the entry changes.
        const bool renamed = entry.landAreaLump[0] == '\0' || entry.player != player || entry.seat != seat ||
                             entry.split != (split ? SPLIT_SCREEN : 0) || entry.leftSide != leftSide;
        entry.player = player;
        entry.seat = seat;
        entry.split = split ? SPLIT_SCREEN : 0;
        entry.leftSide = leftSide;
        entry.mode = m_twoHeaded ? BOARD_MODE_TWO_HEADED : 1;
        if (renamed) {
            // Eight bytes hold the longest word, "right", with its terminator. A left half gets
            // "land_area_left" and "caster_left"; seat 2 on a shared screen gets "land_area_2" and
            // "caster_2".
            char suffix[8];
            if (split)
                std::snprintf(suffix, sizeof(suffix), "%s", leftSide ? "left" : "right");
            else
                std::snprintf(suffix, sizeof(suffix), "%d", int(entry.seat));
            std::snprintf(entry.landAreaLump, sizeof(entry.landAreaLump), "land_area_%s", suffix);
            std::snprintf(entry.casterLump, sizeof(entry.casterLump), "caster_%s", suffix);
        }
        // With two players, seats 0 and 1 get 0 and 180 degrees; with four, seat 3 gets 360 * 3 /
        // 4 = 270.
        m_seats[size_t(entry.seat)].cameraAngle = 360.0f * float(entry.seat) / float(count);
        // Code 0 means the seat has had no view code yet. The first one is written directly, so it
        // neither sets the changed mark nor closes hint boxes.
        if (m_seats[size_t(entry.seat)].code == 0)
            m_seats[size_t(entry.seat)].code = STATE_TABLE_HIGHLIGHTED;
        // Filled only while empty, so a seat that is looking into another player's hand keeps that
        // target from frame to frame.
        if (m_focus[size_t(entry.seat)].target == nullptr)
            m_focus[size_t(entry.seat)].target = player;
    }
}

// The order of the steps matters: piles and plane deck must exist and be empty, and outdated
// entities be gone, before the cards are dealt out. Attached cards come last, because they need
// their host's entity.
void TableView::Refresh(const VOR::CDuel* duel, const std::set<CCard*>& cards)
{
    if (duel != nullptr)
        RefreshBoard(*duel);
    if (duel != nullptr)
        for (VOR::CPlayer* player : duel->GetPlayers()) {
            // The lookup adds three null pointers for a new player. The three piles are made
            // together, so the first one tells whether all exist. Their order (library, graveyard,
            // exile) is the index FindPile is called with.
            auto& piles = m_piles[player];
            if (piles[0])
                continue;
            const std::pair<TableEntity::PileKind, TableEntity::Kind> kinds[3] = {
                {TableEntity::PILE_LIBRARY, TableEntity::KIND_LIBRARY},
                {TableEntity::PILE_GRAVEYARD, TableEntity::KIND_BROWSER_PILE},
                {TableEntity::PILE_EXILE, TableEntity::KIND_BROWSER_PILE}};
            for (size_t i = 0; i < 3; ++i) {
                piles[i] = std::make_unique<TableEntity>();
                piles[i]->SetPile(player, kinds[i].first, kinds[i].second);
            }
        }
    for (auto& [player, piles] : m_piles)
        for (auto& pile : piles)
            pile->cards.clear();
    // Has to come before the card loop, which puts plane deck cards only into a deck that already
    // exists.
    RefreshPlaneDeck(duel);

    // Entities of the battlefield's cards that are attached to nothing (the rest ride along), of
    // the spells on the stack (the card just played is zoomed and its chosen modes are read
    // through the reticule, as a permanent's), and of the active planes. (Every card here is a
    // live model: one that goes leaves through RemoveCard first.)
    const auto hasEntity = [](const VOR::CObject& object) {
        const int32_t zone = object.GetZone();
        return (zone == VOR::ZONE_BATTLEFIELD || zone == VOR::ZONE_STACK || zone == VOR::ZONE_ACTIVE_PLANES) &&
               object.GetParentObject() == nullptr;
    };
    for (auto it = m_cardEntities.begin(); it != m_cardEntities.end();) {
        // The map's key is const, but the model's back pointer has to be cleared before its entity
        // is freed.
        CCard* card = const_cast<CCard*>(it->first);
        const bool stays = hasEntity(card->Object());
        if (stays) {
            it->second->cards.clear();
            ++it;
        } else {
            // DropEntity comes before the erase, so that the reticules and the entityDropped
            // listener are handed a pointer to an entity that still lives. The erase returns the
            // next iterator, as the current one becomes invalid.
            DropEntity(it->second.get());
            card->tableEntity = nullptr;
            it = m_cardEntities.erase(it);
        }
    }
    // Remembers the last owner's piles, which spares a map lookup while neighbouring cards share
    // an owner. Both start as null, so cards without an owner find no piles and are passed over.
    const VOR::CPlayer* lastOwner = nullptr;
    std::array<std::unique_ptr<TableEntity>, 3>* lastPiles = nullptr;
    m_attached.clear();
    for (CCard* card : cards) {
        const VOR::CObject& object = card->Object();
        const int32_t zone = object.GetZone();
        if (zone == VOR::ZONE_BATTLEFIELD && object.GetParentObject() != nullptr) {
            // Put off until the loop ends: the set is ordered by pointer, so the host may come
            // later and have no entity yet.
            m_attached.push_back(card);
        } else if (hasEntity(object)) {
            if (card->tableEntity == nullptr) {
                auto& entity = m_cardEntities[card];
                if (!entity) {
                    entity = std::make_unique<TableEntity>();
                    entity->Set(card, TableEntity::KIND_CARD);
                }
                card->tableEntity = entity.get();
            }
        } else if (zone == VOR::ZONE_LIBRARY || zone == VOR::ZONE_GRAVEYARD || zone == VOR::ZONE_EXILE) {
            const VOR::CPlayer* owner = object.GetOwner();
            if (owner != lastOwner) {
                auto found = owner != nullptr ? m_piles.find(owner) : m_piles.end();
                lastOwner = owner;
                lastPiles = found != m_piles.end() ? &found->second : nullptr;
            }
            if (lastPiles != nullptr) {
                // Must match the order in which the piles were created: 0 library, 1 graveyard, 2
                // exile.
                const size_t pile = zone == VOR::ZONE_LIBRARY ? 0 : zone == VOR::ZONE_GRAVEYARD ? 1
                                                                                                : 2;
                (*lastPiles)[pile]->cards.push_back(card);
            }
        } else if (zone == VOR::ZONE_PLANE_DECK && m_planeDeck) {
            m_planeDeck->cards.push_back(card);
        }
    }
    for (CCard* card : m_attached) {
        const VOR::CObject* parent = card->Object().GetParentObject();
        // The cast gives null for a parent without a card model. A parent that has no entity of
        // its own takes no cards either.
        if (auto* host = dynamic_cast<CCard*>(parent->GetCardModel()); host != nullptr && host->tableEntity != nullptr)
            host->tableEntity->cards.push_back(card);
    }
    // A library may be zoomed while it holds cards.
    for (auto& [player, piles] : m_piles)
        piles[0]->zoomable = !piles[0]->cards.empty();
}

void TableView::RefreshPlaneDeck(const VOR::CDuel* duel)
{
    // The plane deck lies before the planar controller; it goes with the planes.
    const bool planes = duel != nullptr && duel->HasPlanes();
    if (!planes) {
        if (m_planeDeck) {
            // The listeners let go first, while the deck still exists; only then is it freed.
            DropEntity(m_planeDeck.get());
            m_planeDeck.reset();
        }
        return;
    }
    if (!m_planeDeck) m_planeDeck = std::make_unique<TableEntity>();
    // Set again on every refresh, because the planar controller can change while the same entity
    // lives on.
    m_planeDeck->SetPile(duel->GetPlanarController(), TableEntity::PILE_PLANE_DECK, TableEntity::KIND_OTHER);
    m_planeDeck->cards.clear();
}

// Gives null as well when the plane's model has no entity, as before the first Refresh that sees
// it.
TableEntity* TableView::FindActivePlane(const VOR::CDuel& duel) const
{
    const VOR::CObject* plane = duel.GetActivePlane();
    if (plane == nullptr) return nullptr;
    const CCard* model = dynamic_cast<const CCard*>(plane->GetCardModel());
    return model != nullptr ? model->tableEntity : nullptr;
}

// Only tells others to let go; it frees nothing. The caller has to destroy the entity afterwards,
// not before.
void TableView::DropEntity(const TableEntity* entity)
{
    for (auto& reticule : m_reticules)
        reticule.Detach(entity);
    if (entityDropped) entityDropped(entity);
}

// Clears every place in the table's entities, rows and seat focuses that may hold the card. The
// card must still be alive, since its back pointer is written here.
void TableView::RemoveCard(const CCard& card)
{
    auto found = m_cardEntities.find(&card);
    if (found != m_cardEntities.end()) {
        DropEntity(found->second.get());
        const_cast<CCard&>(card).tableEntity = nullptr;
        m_cardEntities.erase(found);
    }
    // The card may also ride as an attachment in another card's entity, so all remaining lists are
    // searched, not just its own.
    for (auto& [owner, entity] : m_cardEntities)
        std::erase(entity->cards, &card);
    for (auto& [player, piles] : m_piles)
        for (auto& pile : piles)
            std::erase(pile->cards, &card);
    if (m_planeDeck) std::erase(m_planeDeck->cards, &card);
    for (SeatFocus& focus : m_focus)
        if (focus.card == &card)
            focus.card = nullptr;
    for (CardRow& row : m_handRows)
        row.RemoveCard(card);
    for (CardRow& row : m_browserRows)
        row.RemoveCard(card);
}

TableEntity* TableView::FindEntityForCard(const VOR::CObject& object) const
{
    // Only card entities are asked. A card that lies in a library, graveyard, exile or the plane
    // deck gives null here.
    for (const auto& [card, entity] : m_cardEntities)
        if (entity->Holds(object))
            return entity.get();
    return nullptr;
}

void TableView::CollectEntities(std::vector<TableEntity*>& out) const
{
    for (const auto& [card, entity] : m_cardEntities)
        out.push_back(entity.get());
    for (const auto& [player, piles] : m_piles)
        for (const auto& pile : piles)
            if (pile) out.push_back(pile.get());
    if (m_planeDeck) out.push_back(m_planeDeck.get());
}

TableEntity* TableView::FindPile(const VOR::CPlayer& player, size_t pile) const
{
    auto found = m_piles.find(&player);
    // The pile index is not checked and must be 0 to 2. A player that Refresh has not met yet
    // gives null.
    return found == m_piles.end() ? nullptr : found->second[pile].get();
}

bool TableView::DrawnPoint(const TableEntity& entity, float& x, float& z) const
{
    // A card entity stands for its own card; a pile has none and is placed by the first card in
    // its list. With neither, x and z are left untouched.
    const CCard* card = entity.card ? entity.card : (entity.cards.empty() ? nullptr : entity.cards.front());
    if (card == nullptr) return false;
    qvV3 at = card->Position();
    const CardPlacement& table = card->placements[CCard::TABLE_PLACEMENT];
    // Piles, cards whose table placement is not set, and a table without a layout keep the model's
    // own position.
    if (m_layout != nullptr && entity.card != nullptr && table.set) {
        if (card->Object().GetZone() == VOR::ZONE_STACK) {
            // Its place from the stack's bottom, as the board draws the stack.
            int32_t below = 0;
            // Counts the placed spells that went onto the stack earlier. With two of them below is
            // 2, and the depth becomes 0.6 - 0.3 * 2 = 0.
            for (const auto& [other, otherEntity] : m_cardEntities)
                if (other != card && other->Object().GetZone() == VOR::ZONE_STACK &&
                    other->placements[CCard::TABLE_PLACEMENT].set && StackedBefore(*other, *card))
                    ++below;
            at = StackTablePoint(below, *m_layout);
        } else {
            at = CardTablePoint(*card, *m_layout);
        }
    }
    x = at.x;
    z = at.z;
    return true;
}

} // namespace GFX
