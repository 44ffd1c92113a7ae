// The player's own card movements: drawing, shuffling (with the opening smoothing), mulligans,
// milling, discarding the hand, moving a zone, revealing, restoring a recorded library order.
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include <algorithm>

namespace VOR {

namespace {

constexpr int32_t kSmoothingTries = 10;
constexpr int32_t kLandCardType = 4;
constexpr int32_t kNewcomerGames = 2; // at most this many games won: the filter still helps

DuelEvent playerEvent(int32_t kind, CPlayer* player, CObject* object)
{
    return DuelEvent::Of(kind, object, player);
}

bool considered(CDuel* duel, int32_t kind, CPlayer* player, CObject* object)
{
    return duel && duel->Events().Consider(*duel, playerEvent(kind, player, object));
}

void fire(CDuel* duel, int32_t kind, CPlayer* player, CObject* object)
{
    if (duel) duel->Events().Fire(*duel, playerEvent(kind, player, object));
}

bool landsOutsideSmoothing(int32_t lands) { return lands < 2 || lands > 4; }

} // namespace

// ---- drawing -----------------------------------------------------------------------------------

void CPlayer::DrawCard(bool silent)
{
    CObject* card = m_library.empty() ? nullptr : m_library.front();
    if (considered(m_duel, EVENT_DREW_CARD, this, card)) return;
    if (!card) {
        bool automated = m_duel && m_duel->GetServices().automation->IsPlayerAutomated(m_seatIndex);
        if (!isReplaying() && !automated) m_drewFromEmpty = true;
        return;
    }
    if (m_characteristics.GetBool(PLAYER_TOP_CARD_REVEALED)) card->RevealTo(CObject::VISIBLE_TO_ALL);
    if (!card->IsZoneMovePending() && card->GetOwner() && !(card->GetZone() == ZONE_HAND && card->GetOwner() == this))
        card->MoveToZone(ZONE_HAND, this, -1, MOVE_DRAWN, false);
    if (silent) return;
    if (m_duel && m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(45, 1.0f);
    fire(m_duel, EVENT_DREW_CARD, this, card);
}

int32_t CPlayer::DrawCards(int32_t count)
{
    if (count == 0) count = m_openingHandSize;
    for (int32_t k = 0; k < count; ++k) {
        CObject* card = m_library.empty() ? nullptr : m_library.front();
        if (considered(m_duel, EVENT_DREW_CARD, this, card)) continue;
        if (!card) {
            if (!isReplaying()) m_drewFromEmpty = true;
            continue;
        }
        if (m_characteristics.GetBool(PLAYER_TOP_CARD_REVEALED)) card->RevealTo(CObject::VISIBLE_TO_ALL);
        if (card->IsZoneMovePending() || !card->GetOwner()) continue;
        card->MoveToZone(ZONE_HAND, this, -1, MOVE_DRAWN, false);
    }
    return count;
}

// ---- mulligans ---------------------------------------------------------------------------------

bool CPlayer::Mulligan(bool keepCount)
{
    int32_t n = static_cast<int32_t>(m_hand.size());
    m_mulliganTime = 0.0f;
    m_mulliganInProgress = true;
    if (!keepCount) --n;
    if (n > 0) {
        ObjectVector hand = m_hand;
        for (CObject* card : hand) card->PutInLibrary(nullptr, 0);
        ShuffleLibrary(false, IsLocalHuman());
        DrawCards(n);
    }
    if (n == 1) m_mulliganedToOne = true;
    return m_hand.size() > 1;
}

int32_t CPlayer::TakeOpeningHand(const MulliganAnswerer& answerer)
{
    DrawCards(0);
    int32_t taken = 0;
    while (answerer && m_hand.size() > 1 && taken < m_openingHandSize && answerer(*this, taken)) {
        ++taken;
        if (!Mulligan(false)) break;
    }
    return taken;
}

// ---- shuffling ---------------------------------------------------------------------------------

int32_t CPlayer::countLandsInTopSeven() const
{
    int32_t lands = 0;
    for (size_t k = 0; k < std::min<size_t>(7, m_library.size()); ++k)
        if (m_library[k]->HasCardType(kLandCardType)) ++lands;
    return lands;
}

void CPlayer::ShuffleLibrary(bool rulesShuffle, bool sound)
{
    if (!rulesShuffle && considered(m_duel, EVENT_SPELL_OR_ABILITY_CAUSED_SHUFFLE, this, nullptr)) return;
    if (m_libraryRevealedTo) {
        RevealLibrary(false, nullptr);
    } else {
        for (CObject* card : m_library) {
            if (card->GetVisibility() == 0) continue;
            if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordRevealMask(card, card->GetVisibility(), 0);
            card->SetVisibility(0);
        }
    }
    if (!m_library.empty()) {
        std::vector<CObject*> before = m_library;
        if (m_duel && m_duel->IsMainDuel() && !rulesShuffle && sound) m_duel->GetServices().shell->PlaySound(20, 1.0f);
        RandomBetweenFn random;
        if (m_duel) random = [this](int32_t lo, int32_t hi) { return m_duel->RandomBetween(lo, hi); };
        // In the challenge game flows a computer player without a local human teammate keeps its
        // library as the challenge laid it out (no challenge here names a kept-card count).
        int32_t keep = -1;
        const int32_t flow = m_duel ? m_duel->GetServices().shell->GameFlowType() : 0;
        if ((flow == 12 || flow == 14) && IsComputer() && m_team && !m_team->HasLocalHuman())
            keep = static_cast<int32_t>(m_library.size());
        int32_t tries = 0;
        do {
            ShuffleObjectVector(m_library, keep, random);
            ++tries;
        } while (rulesShuffle && m_smoothing && tries < kSmoothingTries &&
                 landsOutsideSmoothing(countLandsInTopSeven()));
        int32_t limit = 0;
        if (libraryLevelLimit(limit)) filterLibraryByDifficulty(limit);
        if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordLibraryOrder(this, before, m_library);
    }
    if (!rulesShuffle) fire(m_duel, EVENT_SPELL_OR_ABILITY_CAUSED_SHUFFLE, this, nullptr);
}

// The library's difficulty filter: outside a network game, a computer player's library and a
// newcomer's (a local human whose profile has won at most two games) keep the cards of high deck
// levels out of reach. A computer teammate of a local human reads row 2 of the difficulty table.
bool CPlayer::libraryLevelLimit(int32_t& limit) const
{
    if (!m_duel || m_duel->GetServices().network->IsNetworkGame()) return false;
    if (!IsComputer()) {
        if (!IsLocalHuman()) return false;
        const int32_t controller = m_localInfo ? m_localInfo->GetControllerIndex() : NO_INPUT_INDEX;
        const int32_t total = m_duel->GetServices().playerData->ProfileCounterTotal(controller);
        if (total > kNewcomerGames) return false;
    }
    return m_duel->GetLibraryCardLimit(m_team, limit);
}

// A library holds its owner's cards only (a card put into a library goes to its owner's), so the
// bottom of this library is the bottom of each card's owner's library.
void CPlayer::filterLibraryByDifficulty(int32_t limit)
{
    const int64_t highestKept = static_cast<int64_t>(limit) + 1;
    const size_t steps = m_library.size();
    size_t index = 0;
    for (size_t step = 0; step < steps && index < m_library.size(); ++step) {
        CObject* card = m_library[index];
        const int32_t level = card->GetDeckLevel();
        if (level < 0 || level <= highestKept) {
            ++index;
            continue;
        }
        // To the bottom; the next card has moved up into this place.
        std::rotate(m_library.begin() + static_cast<std::ptrdiff_t>(index),
                    m_library.begin() + static_cast<std::ptrdiff_t>(index) + 1, m_library.end());
    }
}

// ---- library, hand and zone operations ---------------------------------------------------------

void CPlayer::PutInLibrary(CObject* card, int32_t position)
{
    if (card) card->PutInLibrary(this, position);
}

void CPlayer::RevealLibrary(bool reveal, CPlayer* viewer)
{
    if (isComputerCopy() && viewer && viewer->GetTeam() != m_team) {
        m_libraryRevealedTo = reveal ? viewer : nullptr;
        return;
    }
    uint16_t mask = (reveal && viewer) ? viewer->teamBit() : 0;
    for (CObject* card : m_library) {
        if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordRevealMask(card, card->GetVisibility(), mask);
        card->SetVisibility(mask);
    }
    m_libraryRevealedTo = reveal ? viewer : nullptr;
}

void CPlayer::RevealHand()
{
    for (CObject* card : m_hand) card->RevealTo(CObject::VISIBLE_TO_ALL);
}

void CPlayer::RestoreLibraryOrder(const std::vector<CObject*>& order)
{
    m_library.clear();
    for (CObject* card : order)
        if (card) InsertObjectUnique(m_library, card, -1);
}

int32_t CPlayer::MillCards(int32_t count)
{
    ObjectVector top(m_library.begin(), m_library.begin() + std::clamp<std::ptrdiff_t>(count, 0, static_cast<std::ptrdiff_t>(m_library.size())));
    int32_t moved = 0;
    for (CObject* card : top) {
        card->MoveToZone(ZONE_GRAVEYARD, card->GetOwner(), -1, 0, false);
        if (card->GetZone() == ZONE_GRAVEYARD) ++moved;
    }
    return moved;
}

int32_t CPlayer::DiscardHand()
{
    ObjectVector hand = m_hand;
    int32_t left = 0;
    for (CObject* card : hand) {
        card->Discard();
        if (card->GetZone() != ZONE_HAND) ++left;
    }
    return left;
}

void CPlayer::MoveLocalZone(ZoneNumber fromZone, ZoneNumber toZone, int32_t position)
{
    if (fromZone == toZone || fromZone < 0 || toZone < 0 || fromZone >= ZONE_COUNT || toZone >= ZONE_COUNT) return;
    const ObjectVector* list = GetZoneList(fromZone);
    if (!list && m_duel) list = m_duel->GetDuelZone(fromZone);
    if (!list) return;
    ObjectVector objects = *list;
    for (CObject* object : objects) object->MoveToZone(toZone, this, position, 0, false);
}

void CPlayer::ClearSummoningSickness()
{
    if (!m_duel) return;
    const ObjectVector* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return;
    for (CObject* object : *battlefield) {
        if (object->GetController() == this) object->ClearSummoningSickness();
    }
}

// ---- turn steps --------------------------------------------------------------------------------

void CPlayer::BeginStep(TurnStep previousStep, TurnStep step, bool canDeclare)
{
    m_passed = false;
    if (previousStep == 5 || previousStep == 6) m_declarationMode = 0;
    const bool active = IsMyTurn();
    if (step == 0) {
        // The active player's permanents untap; every player's declared mark clears.
        UntapPermanents(false);
    } else if (step == 2) {
        if (active && !isReplaying()) DrawCard(false);
    } else if (step == 5) {
        if (canDeclare) m_declarationMode = 1;
    } else if (step == 6) {
        if (canDeclare) m_declarationMode = 2;
    }
}

void CPlayer::ResetForTurn()
{
    if (isReplaying()) return;
    if (IsMyTurn()) ClearSummoningSickness();
    if (m_landsPlayed != 0 && m_duel) m_duel->GetUndoBuffer().RecordLandsPlayed(this, m_landsPlayed, 0);
    m_landsPlayed = 0;
}

// The count is history: a search copy that tries a land and steps back, or a restored duel
// replaying its turn, must come back to the count the turn really has.
void CPlayer::CountLandPlay()
{
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordLandsPlayed(this, m_landsPlayed, m_landsPlayed + 1);
    ++m_landsPlayed;
}

} // namespace VOR
