/*
 * Keeps a row of card models, taken either from a player's zone or from a list handed in, with one
 * of them selected. Update drives it: a zone row is collected afresh each time, while a list row
 * only loses cards. Playing takes two steps, as TryPlayCard checks the selected card and remembers
 * it, and the next Update carries out the play. Changing the selection starts a fan movement that
 * Update advances.
 */
#include "game/gfx/board/CardRow.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/settings/GfxSettings.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>

namespace GFX {

namespace {

CCard* ModelOf(const VOR::CObject* object)
{
    return object != nullptr ? dynamic_cast<CCard*>(object->GetCardModel()) : nullptr;
}

// A player's own list of a zone (library, graveyard, hand), or for a zone the duel keeps
// (exile), the duel's list, of which the row shows the player's cards.
const std::vector<VOR::CObject*>* ZoneListOf(const VOR::CPlayer* player, int32_t zone, bool& shared)
{
    // Tells the caller that the list mixes several players' cards and must be filtered by owner.
    // It is set only for exile, and only when the player has no list of that zone.
    shared = false;
    if (player == nullptr)
        return nullptr;
    if (const VOR::ObjectVector* own = player->GetZoneList(VOR::ZoneNumber(zone)))
        return own;
    if (zone != VOR::ZONE_EXILE || player->GetDuel() == nullptr)
        return nullptr;
    shared = true;
    return player->GetDuel()->GetDuelZone(VOR::ZoneNumber(zone));
}

} // namespace

bool CardRow::Begin(VOR::CPlayer* who, int32_t zoneNumber, int32_t parameter0, int32_t parameter1, uint8_t flags)
{
    bool shared = false;
    if (ZoneListOf(who, zoneNumber, shared) == nullptr)
        return false;
    // CollectZone reads player and zone from the members, so the new values have to go in before
    // it is known whether they yield any cards; the old ones are kept to be put back.
    VOR::CPlayer* const oldPlayer = player;
    const int32_t oldZone = zone;
    const bool oldList = m_list;
    player = who;
    zone = zoneNumber;
    m_list = false;
    CollectZone();
    if (m_cards.empty()) {
        // Nothing to show: the row stays on what it showed.
        player = oldPlayer;
        zone = oldZone;
        m_list = oldList;
        if (!m_list)
            CollectZone();
        return false;
    }
    zoneParameters[0] = parameter0;
    zoneParameters[1] = parameter1;
    beginFlags = flags;
    previousState = state;
    state = zoneNumber == VOR::ZONE_HAND ? STATE_HAND : STATE_BROWSER;
    selected = 0;
    shown = true;
    active = true;
    opening = state == STATE_BROWSER;
    closing = false;
    closeWhenEmpty = true;
    return true;
}

bool CardRow::Begin(VOR::CPlayer* who, const std::vector<VOR::CObject*>& objects)
{
    m_cards.clear();
    m_listZones.clear();
    for (VOR::CObject* object : objects)
        if (CCard* card = ModelOf(object)) {
            m_cards.push_back(card);
            // Runs parallel to m_cards: entry i is the zone card i was in when the row opened.
            // Whatever removes a card must remove the same index here, or Update compares cards
            // with the wrong zones.
            m_listZones.push_back(object->GetZone());
        }
    if (m_cards.empty())
        return false;
    player = who;
    zone = 0;
    m_list = true;
    previousState = state;
    state = STATE_BROWSER;
    selected = 0;
    shown = true;
    active = true;
    opening = true;
    closing = false;
    closeWhenEmpty = true;
    return true;
}

void CardRow::CollectZone()
{
    m_cards.clear();
    bool shared = false;
    const std::vector<VOR::CObject*>* list = ZoneListOf(player, zone, shared);
    if (list == nullptr)
        return;
    for (const VOR::CObject* object : *list)
        if (CCard* card = ModelOf(object); card != nullptr && (!shared || object->GetOwner() == player))
            m_cards.push_back(card);
    // By slot, then by object: an order of its own without the stable sort's buffer, so a frame
    // allocates nothing.
    std::sort(m_cards.begin(), m_cards.end(), [](const CCard* a, const CCard* b) {
        // The id settles equal slots, so the order does not change between frames. Slots 2, 0, 2
        // with ids 7, 9, 4 come out as ids 9, 4, 7.
        return a->slot != b->slot ? a->slot < b->slot : a->Object().GetId() < b->Object().GetId();
    });
}

void CardRow::Update(float now)
{
    if (state == STATE_CLOSED)
        return;
    if (m_list) {
        // A card that left the zone it was offered in leaves the row.
        size_t kept = 0;
        // Compacts both vectors in place; kept never runs ahead of i, so no entry is overwritten
        // before it is read.
        for (size_t i = 0; i < m_cards.size(); ++i)
            if (m_cards[i]->Object().GetZone() == m_listZones[i]) {
                m_cards[kept] = m_cards[i];
                m_listZones[kept] = m_listZones[i];
                ++kept;
            }
        m_cards.resize(kept);
        m_listZones.resize(kept);
    } else {
        CollectZone();
    }
    // With five cards and index 4 selected, losing two cards moves the selection to index 2. An
    // empty row leaves the index alone, and GetSelectedCard then returns null.
    if (!m_cards.empty())
        selected = std::clamp(selected, 0, int32_t(m_cards.size()) - 1);
    if (m_fan.IsActive())
        m_fan.Update(now);
    opening = false;
    if (m_pendingPlay != nullptr) {
        CCard* card = m_pendingPlay;
        // Cleared before the play, so one accepted request leads to at most one play, even when
        // the card is gone. The pointer is used only after it is found in the row.
        m_pendingPlay = nullptr;
        requestFlag = false;
        // The card may have left the hand since the check; then there is nothing to play.
        if (player != nullptr && std::find(m_cards.begin(), m_cards.end(), card) != m_cards.end()) {
            // A network client sends the request instead of playing the card itself.
            if (m_hooks != nullptr && m_hooks->IsNetworkClient())
                m_hooks->SendPlayRequest(*player, card->Object());
            else
                card->Object().Play(player, false, false, false, nullptr);
        }
    }
    if (closeWhenEmpty && m_cards.empty())
        Close();
}

void CardRow::Close()
{
    previousState = state;
    state = STATE_CLOSED;
    shown = false;
    active = false;
    closing = true;
    closeCounter = 1;
    closeKind = 0;
    requestFlag = false;
    requestRefs = {};
    focus = false;
    m_pendingPlay = nullptr;
    if (m_fan.IsActive())
        m_fan.Finish();
}

void CardRow::SetState(int32_t newState, GfxSettings* settings)
{
    previousState = state;
    state = newState;
    if (settings != nullptr)
        settings->SetHoveredCard(nullptr);
}

void CardRow::StartFan(float now)
{
    if (m_fan.IsActive())
        m_fan.Finish();
    m_fanStart = m_fanOffset;
    // The target depends on selected, so Select sets the index first; index 3 lies three spacings
    // to the negative side.
    m_fanEnd = -FAN_SPACING * float(selected);
    m_fan.Start(&m_fanOffset, m_fanEnd, FAN_SECONDS, 0.0f, UTL_EASE_QUAD, UTL_EASE_OUT);
    m_fan.Update(now);
}

bool CardRow::Select(int32_t index, float now)
{
    if (index < 0 || index >= int32_t(m_cards.size()))
        return false;
    if (index == selected)
        return true;
    selected = index;
    if (m_hooks != nullptr)
        m_hooks->PlaySound(SOUND_SELECT);
    StartFan(now);
    return true;
}

bool CardRow::RequestPlay()
{
    if (IsWaiting() || state == STATE_CLOSED)
        return false;
    requestFlag = true;
    return true;
}

bool CardRow::TryPlayCard()
{
    CCard* card = GetSelectedCard();
    // Close leaves m_cards filled, so a selected card alone does not prove the row is open.
    if (card == nullptr || player == nullptr || state == STATE_CLOSED)
        return false;
    // Emptied before the check, so the mask given to ShowPlayError holds no reasons from an
    // earlier one.
    player->ClearReasonMask();
    const int32_t check = card->Object().CheckPlayable(player, nullptr, false, false, false, nullptr, true);
    if (check != PLAYABLE) {
        if (m_hooks != nullptr)
            m_hooks->ShowPlayError(*player, check, player->GetReasonMask());
        return false;
    }
    m_pendingPlay = card;
    requestFlag = true;
    return true;
}

// The share of the fan movement still to go, from 1 at its start to 0 at its end or when nothing
// runs. From 0 to -3 with the offset at -1, it is (-3 + 1) / -3, about 0.67. A zero span is caught
// before the division.
float CardRow::GetFanOffset() const
{
    if (!m_fan.IsRunning())
        return 0.0f;
    const float span = m_fanEnd - m_fanStart;
    if (span == 0.0f)
        return 0.0f;
    return std::clamp((m_fanEnd - m_fanOffset) / span, 0.0f, 1.0f);
}

void CardRow::PlayModeSound() const
{
    if (m_hooks == nullptr)
        return;
    if (modeWords[0] == 3)
        m_hooks->PlaySound(SOUND_MODE_3);
    else if (modeWords[0] == 4)
        m_hooks->PlaySound(SOUND_MODE_4);
}

void CardRow::RemoveCard(const CCard& card)
{
    for (size_t i = 0; i < m_cards.size();)
        if (m_cards[i] == &card) {
            // The next card slides into index i, so i stays put after an erase. The selected index
            // is not adjusted here; the next Update brings it back into range.
            m_cards.erase(m_cards.begin() + std::ptrdiff_t(i));
            if (m_pendingPlay == &card)
                m_pendingPlay = nullptr;
            if (m_list)
                m_listZones.erase(m_listZones.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
}

bool CardRow::IsBusy() const
{
    // A raised flag or a single non-null reference counts as a request, but holdFlag overrides
    // both and the row then reports not busy.
    const bool requested =
        requestFlag || std::any_of(requestRefs.begin(), requestRefs.end(), [](const void* r) { return r != nullptr; });
    return requested && !holdFlag;
}

CCard* CardRow::GetSelectedCard() const
{
    return selected >= 0 && selected < int32_t(m_cards.size()) ? m_cards[size_t(selected)] : nullptr;
}

} // namespace GFX
