// The duel's side of a planar game: the plane deck's order, who holds it, and the hand-off of
// the plane cards when the active team's player leaves the game.
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>

namespace VOR {

bool CDuel::HasPlanes() const { return !m_planeDeck.empty() || !m_activePlanes.empty(); }

CObject* CDuel::GetPlaneDeckCard(int32_t n) const
{
    if (n < 0 || static_cast<size_t>(n) >= m_planeDeck.size()) return nullptr;
    return m_planeDeck[static_cast<size_t>(n)];
}

CObject* CDuel::GetPlaneDeckBottom() const { return m_planeDeck.empty() ? nullptr : m_planeDeck.back(); }

CObject* CDuel::GetActivePlane() const { return m_activePlanes.empty() ? nullptr : m_activePlanes.front(); }

void CDuel::ShufflePlaneDeck()
{
    if (m_planeDeck.empty()) return;
    const std::vector<CObject*> before = m_planeDeck;
    ShuffleObjectVector(m_planeDeck, -1, *this);
    // The game opens on a plane: phenomena on top go under. A deck of phenomena alone would turn
    // for ever, so one round through it is the most that is moved.
    for (size_t moved = 0; moved < m_planeDeck.size() && m_planeDeck.front()->HasCardType(CARD_TYPE_PHENOMENON);
         ++moved) {
        std::rotate(m_planeDeck.begin(), m_planeDeck.begin() + 1, m_planeDeck.end());
    }
    if (!m_undo.IsRewinding()) m_undo.RecordPlaneDeckOrder(m_planarController, before, m_planeDeck);
}

void CDuel::RestorePlaneDeckOrder(const std::vector<CObject*>& order)
{
    std::vector<CObject*> restored;
    restored.reserve(m_planeDeck.size());
    for (CObject* object : order) {
        if (std::find(m_planeDeck.begin(), m_planeDeck.end(), object) != m_planeDeck.end())
            InsertObjectUnique(restored, object, -1);
    }
    // Cards that joined the plane deck after the ordering keep their places behind it.
    for (CObject* object : m_planeDeck)
        if (std::find(restored.begin(), restored.end(), object) == restored.end()) restored.push_back(object);
    m_planeDeck = std::move(restored);
}

void CDuel::SetPlanarController(CPlayer* player)
{
    if (player == m_planarController) {
        if (player && !player->GetSharedPlaneDeck()) player->BindPlaneDeck(&m_planeDeck, m_planeDeckSource);
        return;
    }
    IPresentationServices& presentation = *m_services.presentation;
    if (m_planarController) {
        m_planarController->BindPlaneDeck(nullptr, nullptr);
        if (IsMainDuel()) presentation.ReleaseAvatarSeat(*m_planarController);
    }
    if (player) {
        player->BindPlaneDeck(&m_planeDeck, m_planeDeckSource);
        if (IsMainDuel()) presentation.TakeAvatarSeat(*player);
    }
    m_planarController = player;
}

void CDuel::GivePlanesTo(CPlayer* player)
{
    if (!player) return;
    const bool record = !m_undo.IsRewinding();
    for (std::vector<CObject*>* list : {&m_planeDeck, &m_activePlanes}) {
        // A copy: a refused control change must not disturb the walk.
        const std::vector<CObject*> cards = *list;
        for (CObject* plane : cards) {
            if (!plane) continue;
            CPlayer* controller = plane->GetController();
            if (record && controller && controller != player) m_undo.RecordController(plane, controller, player);
            // One record carries owner and base controller: undo gives both back together.
            if (record && (plane->GetOwner() != player || plane->GetBaseControllerPlayer() != player))
                m_undo.RecordBaseController(plane, plane->GetBaseControllerPlayer(), player);
            plane->SetOwner(player);
            plane->SetBaseControllerPlayer(player);
            if (!player->IsOutOfTheGame()) plane->ChangeController(player);
            if (IsMainDuel()) m_services.presentation->HighlightCard(plane);
        }
    }
}

void CDuel::NotePlanarRoll(int32_t outcome)
{
    m_lastPlanarRoll = outcome;
    if (!IsMainDuel()) return;
    SetPresentationPauseEffect(outcome == CPlayer::PLANAR_CHAOS);
    StartPresentationPause(PAUSE_PLAIN);
}

} // namespace VOR
