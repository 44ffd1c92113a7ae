/*
 * Ties the duel's objects to their card models and, frame by frame, sends those models to their
 * places on the table. The rules obtain a model through MakeCardModel and give it up through
 * ReleaseObjectPresentation, while m_cards holds the models registered in between. Update steps
 * the hand rows, browser, combat, coin and table, then LayOutRows groups the cards by seat and
 * zone, sorts each group and starts the moves, and last the cards step. SortCardFromObject puts
 * the address of the model's slot into the sort facts, which is how a row's order reaches PlaceOf.
 * Advice marks live apart in m_advised, as borrowed object pointers.
 */
#include "game/gfx/DuelPresentation.h"

#include "game/gfx/board/BoardMarkers.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace GFX {

namespace {

// Characteristics without a card type answer false for every type, so TypesOf gives 0 for them.
bool HasType(const VOR::CCardCharacteristics& c, int32_t type)
{
    return c.GetCardType() != nullptr && c.GetCardType()->HasType(type);
}

// The bits add up: an artifact creature carries ARTIFACT and CREATURE together, and PlaceOf has to
// choose between rows by its own order of tests.
uint32_t TypesOf(const VOR::CCardCharacteristics& c)
{
    uint32_t types = 0;
    if (HasType(c, VOR::CARD_TYPE_ARTIFACT))
        types |= SortCard::ARTIFACT;
    if (HasType(c, VOR::CARD_TYPE_CREATURE))
        types |= SortCard::CREATURE;
    if (HasType(c, VOR::CARD_TYPE_ENCHANTMENT))
        types |= SortCard::ENCHANTMENT;
    if (HasType(c, VOR::CARD_TYPE_INSTANT))
        types |= SortCard::INSTANT;
    if (HasType(c, VOR::CARD_TYPE_LAND))
        types |= SortCard::LAND;
    if (HasType(c, VOR::CARD_TYPE_SORCERY))
        types |= SortCard::SORCERY;
    return types;
}

// The zones the board shows as rows: battlefield 1, graveyard 4, hand 5, exile 2, library 3.
bool IsShownZone(int32_t zone) { return zone >= 1 && zone <= 5; }

uint32_t RowFlagsOf(int32_t zone)
{
    switch (zone) {
    case 1:
        return CDuelPresentation::BATTLEFIELD_ROW_FLAGS;
    case 5:
        return CDuelPresentation::HAND_ROW_FLAGS;
    // Graveyard, exile and library come here, and so do the plane deck and the active planes,
    // which LayOutRows lets through beside the shown zones.
    default:
        return CDuelPresentation::PILE_ROW_FLAGS;
    }
}

// A place on the table from the layout: the seat's anchor, then the zone's row (toward the
// table's middle) or pile offset, turned by the seat's camera angle; slots run along the row.
// planeDeckHeight: the plane deck pile's height, which the active planes lie on.
qvV3 PlaceOf(const TableLayoutKind& layout, int32_t seat, int32_t zone, int32_t slot, uint32_t types,
             float planeDeckHeight)
{
    float across = 0.0f, inward = 0.0f, up = 0.0f;
    switch (zone) {
    case VOR::ZONE_BATTLEFIELD:
        // The order of the tests decides for mixed types: a land that is also a creature stays in
        // the land row, and an artifact creature goes to the creature row.
        inward = (types & SortCard::LAND) != 0       ? layout.landRow
                 : (types & SortCard::CREATURE) != 0 ? layout.creatureRow
                                                     : layout.otherRow;
        // Slot 0 lies at -4 and the row grows from there without being centred: with a spacing of
        // 1.5, slot 2 lies at -4 + 3 = -1.
        across = -4.0f + layout.slotSpacing * float(slot);
        break;
    case VOR::ZONE_HAND:
        inward = -1.0f;
        across = -4.0f + layout.slotSpacing * float(slot);
        break;
    case VOR::ZONE_PLANE_DECK:
    case VOR::ZONE_ACTIVE_PLANES:
        // The plane deck lies on the seat's left, where the exile pile lies on its right; the
        // active planes face up on top of its pile, the newest uppermost.
        across = -layout.exile.x;
        inward = layout.exile.z;
        // Cards of the plane deck share one height whatever their slot. Active planes start one
        // step above the pile: with a deck height of 0.5, slot 0 adds 0.52 and slot 1 adds 0.54.
        up = layout.exile.y + (zone == VOR::ZONE_ACTIVE_PLANES ? planeDeckHeight + 0.02f * float(slot + 1) : 0.0f);
        break;
    default: {
        const qvV3& pile = zone == VOR::ZONE_LIBRARY     ? layout.library
                           : zone == VOR::ZONE_GRAVEYARD ? layout.graveyard
                                                         : layout.exile;
        across = pile.x;
        inward = pile.z;
        // Each slot lifts a card by 0.02 so that cards at the same point do not coincide: slot 5
        // lies 0.1 above the pile's base.
        up = pile.y + 0.02f * float(slot);
        break;
    }
    }
    return SeatPoint(layout, seat, across, inward, up);
}

} // namespace

// The card may be null, which leaves the facts without a slot to write to. The object is borrowed:
// the result holds its address and that of its spec, so it must not outlive them.
SortCard SortCardFromObject(const VOR::CObject& object, CCard* card)
{
    const VOR::CCardCharacteristics& c = object.GetCharacteristics();
    SortCard s;
    s.card = &object;
    s.spec = object.GetSpec();
    // An object without a spec keeps SortCard's own defaults for name, rarity and token, and gets
    // no stack key below.
    if (object.GetSpec() != nullptr) {
        s.nameKey = object.GetSpec()->GetTitleKey();
        s.rarity = object.GetSpec()->GetRarity();
        s.token = object.GetSpec()->IsToken();
    }
    s.timestamp = object.GetZoneChangeStamp();
    s.tapped = object.IsTapped();
    s.types = TypesOf(c);
    s.displayedTypes = s.types;
    s.basic = c.GetSupertype() != nullptr && c.GetSupertype()->HasSupertype(VOR::SUPERTYPE_BASIC);
    const VOR::CSubType* sub = c.GetSubType();
    if (sub != nullptr) {
        if (sub->HasType(VOR::SUBTYPE_FOREST))
            s.landTypes |= SortCard::FOREST;
        if (sub->HasType(VOR::SUBTYPE_ISLAND))
            s.landTypes |= SortCard::ISLAND;
        if (sub->HasType(VOR::SUBTYPE_MOUNTAIN))
            s.landTypes |= SortCard::MOUNTAIN;
        if (sub->HasType(VOR::SUBTYPE_PLAINS))
            s.landTypes |= SortCard::PLAINS;
        if (sub->HasType(VOR::SUBTYPE_SWAMP))
            s.landTypes |= SortCard::SWAMP;
    }
    // Only the low six bits of the mask are kept: 0x41 becomes 0x01.
    s.colours = c.GetColour().GetMask() & 0x3Fu;
    s.attached = object.GetParentObject() != nullptr;
    s.manaCost = c.GetManaCost().GetConvertedTotal();
    s.uniqueId = int32_t(object.GetId());
    s.slot = card != nullptr ? &card->slot : nullptr;
    // Stacking: one card spec, tapped alike, with no counters, attachments or combat.
    if (object.GetSpec() != nullptr && object.GetCounters().empty() && object.GetChildren().empty() &&
        !object.IsAttacking() && !object.IsBlocking())
        s.stackKey = (uint64_t(reinterpret_cast<uintptr_t>(object.GetSpec())) << 1) | (s.tapped ? 1u : 0u);
    return s;
}

CDuelPresentation::CDuelPresentation(GfxSettings& settings) : m_settings(settings)
{
    // Starting capacities, not limits: a larger duel makes the vectors grow once, and clear()
    // keeps what they have grown to.
    m_row.reserve(64);
    m_layout.reserve(256);
    m_table.SetPlayedCards(&settings.playedCards);
}

// HighlightCard later asks the table for these hooks, so the table's copy serves this class too.
void CDuelPresentation::SetHooks(IBoardHooks* hooks)
{
    m_table.SetHooks(hooks);
    m_combat.SetHooks(hooks);
}

// The loop walks m_cards itself, so detaching a model must not erase it from the set, which would
// invalidate the iterator.
CDuelPresentation::~CDuelPresentation()
{
    // Models that outlive the presentation must not call back into it.
    for (CCard* card : m_cards)
        card->DetachPresentation();
    // A later duel must never be handed a player of this one.
    ClearLocalHumanPlayerCache();
}

// Takes out what could still reach the model or its object: the set, the table, the registered
// rows, and the hover and drag pointers in the settings.
void CDuelPresentation::UnregisterCard(CCard& card)
{
    m_cards.erase(&card);
    m_table.RemoveCard(card);
    for (CardRow* row : m_rows)
        row->RemoveCard(card);
    m_settings.ForgetObject(&card.Object());
    if (m_settings.hoveredCard == &card.Object())
        m_settings.hoveredCard = nullptr;
    // The pointer and the held flag go together, or the settings would report a held drag with no
    // card.
    if (m_settings.dragCard == &card.Object()) {
        m_settings.dragCard = nullptr;
        m_settings.dragHeld = false;
    }
}

std::unique_ptr<VOR::ICardModel> CDuelPresentation::MakeCardModel(VOR::CObject& object)
{
    return std::make_unique<CCard>(object, this);
}

// Runs while the object can still be reached. The model stays in m_cards here; UnregisterCard is
// what takes it out.
void CDuelPresentation::ReleaseObjectPresentation(VOR::CObject& object, VOR::CardModelEffectList*)
{
    ++m_released;
    // ClearAdvice and MarkAdvice dereference these pointers, so a leaving object must go from the
    // list. An object named twice by one advice loses both entries.
    std::erase(m_advised, &object);
    if (m_effects) m_effects->ObjectLeaving(object);
    m_settings.ForgetObject(&object);
    m_combat.ForgetObject(object);
    // No model means no rows to clean, but the steps above, which go by the object, have been done
    // all the same.
    if (CCard* card = FindCard(object)) {
        m_settings.RemoveBusyEntity(card, true);
        m_table.RemoveCard(*card);
        for (CardRow* row : m_rows)
            row->RemoveCard(*card);
    }
}

void CDuelPresentation::RecordPlayedCard(VOR::CObject* card, const VOR::CPlayer*, int32_t flag)
{
    // The player is not passed on, and any flag other than 0 counts as true.
    m_settings.RecordPlayedCard(card, nullptr, flag != 0);
}

void CDuelPresentation::StartCoinToss(int32_t result)
{
    m_coinTossResult = result;
    // Loading waits for the first toss, so a duel without one never pays for it.
    if (!m_coin.loaded)
        m_coin.Load();
    m_coin.Start(result);
}

// The mark set here is not entered in m_advised, so closing an advice takes it off only if that
// advice names the same object. The hook below is called even when the object has no model.
void CDuelPresentation::HighlightCard(VOR::CObject* object)
{
    if (object == nullptr)
        return;
    if (CCard* card = FindCard(*object))
        card->SetHighlighted(true);
    // A permanent that came onto the battlefield offers the hints its card calls for, to its
    // controller (else its owner); a token the rules have only just made is nowhere yet.
    const VOR::CPlayer* player = object->GetController();
    if (player == nullptr)
        player = object->GetOwner();
    IBoardHooks* hooks = m_table.Hooks();
    if (hooks != nullptr && player != nullptr && object->GetZone() == VOR::ZONE_BATTLEFIELD)
        hooks->ZoomToCard(*object, player);
}

CCard* CDuelPresentation::FindCard(const VOR::CObject& object) const
{
    // Null both when the object has no model and when its model is of another kind, so callers
    // must test the result.
    return dynamic_cast<CCard*>(object.GetCardModel());
}

bool CDuelPresentation::IsPlayerPresentationBusy(const VOR::CPlayer* player) const
{
    // A null player matches any moving card, even one without a controller; otherwise only cards
    // that player controls count, wherever they lie.
    return std::any_of(m_cards.begin(), m_cards.end(), [player](const CCard* card) {
        return card->IsAnimating() && (player == nullptr || card->Object().GetController() == player);
    });
}

void CDuelPresentation::ShowAIHint(const VOR::CAIDecision& decision)
{
    MarkAdvice(decision);
    if (m_hints) m_hints->OnAIHint(decision);
}

void CDuelPresentation::MarkAdvice(const VOR::CAIDecision& decision)
{
    // The old marks must go before the list is refilled, since the list is the only record of
    // which cards to unmark.
    ClearAdvice();
    if (decision.object) m_advised.push_back(decision.object);
    for (const VOR::AIPairing& pairing : decision.pairings)
        if (pairing.object) m_advised.push_back(pairing.object);
    // An object without a model stays in the list, so IsAdvised answers true for it though nothing
    // is marked.
    for (const VOR::CObject* object : m_advised)
        if (CCard* card = FindCard(*object)) card->SetHighlighted(true);
}

bool CDuelPresentation::IsAdvised(const VOR::CObject& object) const
{
    return std::find(m_advised.begin(), m_advised.end(), &object) != m_advised.end();
}

void CDuelPresentation::ClearAdvice()
{
    for (const VOR::CObject* object : m_advised)
        if (CCard* card = FindCard(*object)) card->SetHighlighted(false);
    m_advised.clear();
}

bool CDuelPresentation::IsBusy() const { return IsPlayerPresentationBusy(nullptr); }

void CDuelPresentation::LayOutRows(float now)
{
    // Rows by (seat, zone), each in a fixed order so that two runs lay out alike. One kept list
    // of (row, card) sorted by row then object: no allocation in a steady frame.
    m_layout.clear();
    // The duel is reached through any registered card; with no cards it is null, and the layout
    // below falls back to two players.
    const VOR::CDuel* duel = m_cards.empty() ? nullptr : (*m_cards.begin())->Object().GetDuel();
    size_t planeDeckCards = 0;
    for (CCard* card : m_cards) {
        const VOR::CObject& object = card->Object();
        const int32_t zone = object.GetZone();
        // Counted before any card is skipped, because the deck's height must be known before the
        // active planes are placed on it.
        planeDeckCards += zone == VOR::ZONE_PLANE_DECK ? 1 : 0;
        const VOR::CPlayer* player = card->GetTablePlayer();
        // The plane deck and the active planes lie before the planar controller.
        const bool planar = zone == VOR::ZONE_PLANE_DECK || zone == VOR::ZONE_ACTIVE_PLANES;
        // The planar controller takes precedence over the card's own table player; the owner steps
        // in only when neither is there.
        if (planar && duel != nullptr && duel->GetPlanarController() != nullptr)
            player = duel->GetPlanarController();
        else if (planar && player == nullptr)
            player = object.GetOwner();
        // A card left out here gets no new target and keeps its old layoutZone until it is next
        // laid out.
        if (!(IsShownZone(zone) || planar) || player == nullptr)
            continue;
        m_layout.push_back({player->GetGlobalIndex(), zone, card});
    }
    // m_cards is ordered by address, which differs between runs, so the object id breaks ties.
    // Sorting also puts each row's cards side by side, which the loop below relies on.
    std::sort(m_layout.begin(), m_layout.end(), [](const LayoutEntry& a, const LayoutEntry& b) {
        if (a.seat != b.seat)
            return a.seat < b.seat;
        if (a.zone != b.zone)
            return a.zone < b.zone;
        return a.card->Object().GetId() < b.card->Object().GetId();
    });
    m_layoutKind =
        TableLayout::KindFor(duel != nullptr ? duel->GetPlayers().size() : 2, duel != nullptr && duel->IsTwoHeaded());
    const TableLayoutKind& layout = m_tableLayout.Get(m_layoutKind);
    m_table.SetLayout(&layout);
    // Takes one run of equal seat and zone at a time: (0,1) (0,1) (0,5) (1,1) gives the ranges 0
    // to 2, 2 to 3 and 3 to 4, ends excluded.
    for (size_t begin = 0; begin < m_layout.size();) {
        const int32_t seat = m_layout[begin].seat;
        const int32_t zone = m_layout[begin].zone;
        size_t end = begin;
        while (end < m_layout.size() && m_layout[end].seat == seat && m_layout[end].zone == zone)
            ++end;
        m_row.clear();
        for (size_t i = begin; i < end; ++i)
            m_row.push_back(SortCardFromObject(m_layout[i].card->Object(), m_layout[i].card));
        // Must come before the placing loop, which reads card->slot. m_layout itself stays in id
        // order, so its index is not the slot.
        ZoneCards::Sort(m_row, RowFlagsOf(zone), ROW_KIND_TABLE);
        for (size_t i = begin; i < end; ++i) {
            CCard* card = m_layout[i].card;
            CardPlacement& table = card->placements[CCard::TABLE_PLACEMENT];
            const qvV3 target = PlaceOf(layout, seat, zone, card->slot, TypesOf(card->Object().GetCharacteristics()),
                                        LibraryDeckModel::HeightFor(planeDeckCards));
            const bool moved = card->layoutZone != zone || table.seat != seat;
            const qvV3& at = card->Position();
            // A moving card is not redirected. Its zone and seat are recorded below all the same,
            // and once it stops, the comparison of positions sends it on if its target has changed
            // meanwhile.
            if (moved || at.x != target.x || at.y != target.y || at.z != target.z) {
                if (!card->IsAnimating())
                    card->MoveTo(target, MOVE_SECONDS);
            }
            card->layoutZone = zone;
            table.set = true;
            table.seat = seat;
        }
        begin = end;
    }
    (void)now;
}

void CDuelPresentation::Update(float now)
{
    const VOR::CDuel* duel = m_cards.empty() ? nullptr : (*m_cards.begin())->Object().GetDuel();
    // Kept for the combat calls the rules make between frames, which bring no time of their own.
    m_now = now;
    if (m_effects) m_effects->Update(now);
    // Rows, then the combat presentation and the coin, then the table view.
    float delay = 0.0f;
    for (int32_t seat = 0; seat < TableView::SEATS; ++seat) {
        CardRow& hand = m_table.GetHandRow(seat);
        hand.Update(now);
        // Only a hand row between its rest states adds its fan offset; the largest one counts, not
        // the sum.
        if (hand.state != CardRow::STATE_HAND && hand.state != CardRow::STATE_CLOSED)
            delay = std::max(delay, hand.GetFanOffset());
    }
    m_browser.Update(now);
    m_combat.Update(now);
    m_coin.Update(now);
    m_table.Update(duel, m_cards);
    LayOutRows(now);
    // Comes after LayOutRows so that a move started this frame also takes its first step in it.
    for (CCard* card : m_cards)
        card->Update(now);
    // The larger of the two, held to 0 to 1: a fan offset of 0.4 and a progress of 0.7 give 0.7,
    // and 1.3 would give 1.
    m_longestDelay = std::clamp(std::max(delay, m_lastPlayedProgress), 0.0f, 1.0f);
}

} // namespace GFX
