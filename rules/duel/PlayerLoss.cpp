// A player losing the game and leaving the duel: the state-based loss checks, the loss itself
// (plane hand-off, the player's objects leaving, the permanents it controls exiled, the team's
// elimination) and the removal of everything the player owns.
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"

#include <algorithm>
#include <atomic>

namespace VOR {

namespace {

// One switch for the whole program, not per duel: the automation harness sets it before any duel
// exists and every duel (and the computer opponent's copies) must see the same answer.
std::atomic<bool> g_emptyLibraryLossSuppressed{false};

// Turn order has at most four teams; more steps than that means the chain is broken.
constexpr int32_t MAX_TEAM_STEPS = 4;

} // namespace

void CPlayer::SetEmptyLibraryLossSuppressed(bool on) { g_emptyLibraryLossSuppressed = on; }

bool CPlayer::IsEmptyLibraryLossSuppressed() { return g_emptyLibraryLossSuppressed; }

// ---- the state-based checks --------------------------------------------------------------------

// A check that holds: whether the loss took the player out (it may be prevented).
bool CPlayer::loseByStateCheck()
{
    const bool wasOut = m_lifeState.outOfGame;
    LoseGame();
    return !wasOut && m_lifeState.outOfGame;
}

bool CPlayer::CheckLifeLoss()
{
    if (GetLifeTotal() > 0 || m_characteristics.GetBool(PLAYER_NO_LOSS_AT_ZERO_LIFE)) return false;
    return loseByStateCheck();
}

bool CPlayer::CheckEmptyLibraryLoss()
{
    if (IsEmptyLibraryLossSuppressed() || !m_drewFromEmpty) return false;
    // Cleared first: a prevented loss must not come back on every later pass.
    m_drewFromEmpty = false;
    return loseByStateCheck();
}

bool CPlayer::CheckPoisonLoss()
{
    const int32_t threshold = sharesTeamLife() ? SHARED_POISON_LOSS : POISON_LOSS;
    if (GetPoisonCounters() < threshold) return false;
    return loseByStateCheck();
}

bool CPlayer::CheckLossConditions()
{
    if (IsOutOrLeaving()) return false;
    // A player that already lost by one condition is out: the later checks must not make it lose
    // a second time (a second loss would fire the loss event again and count the team twice).
    bool changed = CheckLifeLoss();
    if (!m_lifeState.outOfGame) changed = CheckEmptyLibraryLoss() || changed;
    if (!m_lifeState.outOfGame) changed = CheckPoisonLoss() || changed;
    return changed;
}

// ---- losing ------------------------------------------------------------------------------------

bool CPlayer::LoseGame()
{
    if (m_lifeState.outOfGame) return false;
    if (m_characteristics.GetBool(PLAYER_CANT_LOSE)) return false;
    if (considerPlayerEvent(EVENT_PLAYER_LOSES_GAME, nullptr)) return false;
    if (!m_duel) {
        MarkOutOfGame();
        return m_team ? m_team->CheckLost() : false;
    }

    handOverPlanes();

    const bool main = m_duel->IsMainDuel();
    // A copy of the computer opponent plays on past the end it foresees.
    const bool endsGame = main && !isComputerCopy() && m_duel->WouldLossEndGame(this);
    if (main && !endsGame) RemoveOwnedObjects();

    MarkOutOfGame();
    m_duel->NotePlayerChanged(*this);
    m_duel->GetLoggedChests().ForgetPlayer(this);

    if (main && !endsGame) {
        m_duel->GetStateBasedActions().ReevaluateContinuousEffects();
        exileControlledPermanents();
        m_duel->Events().RemovePlayerTriggers(*m_duel, *this);
    }

    firePlayerEvent(EVENT_PLAYER_LOSES_GAME, nullptr);
    return m_team ? m_team->CheckLost() : false;
}

void CPlayer::WinGame()
{
    if (m_team) m_team->WinGame();
}

void CPlayer::MarkOutOfGame()
{
    m_lifeState.outOfGame = true;
    if (m_duel) m_duel->GetUndoBuffer().RecordPlayerOut(this);
}

void CPlayer::ClearOutOfGame() { m_lifeState.outOfGame = false; }

void CPlayer::handOverPlanes()
{
    if (!m_duel->HasPlanes() || !m_team || m_duel->GetActiveTeam() != m_team) return;

    CTeam* team = m_team;
    CTeam* heir = nullptr;
    for (int32_t step = 0; step < MAX_TEAM_STEPS; ++step) {
        team = team->GetNextTeamWrapped();
        if (!team || team == m_team) break;
        if (team->IsEliminated()) continue;
        heir = team;
        break;
    }
    CPlayer* receiver = heir ? heir->GetActivePlayer() : nullptr;
    if (receiver) m_duel->GivePlanesTo(receiver);
}

void CPlayer::exileControlledPermanents()
{
    const std::vector<CObject*>* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return;
    // Collected first: each exile takes the object out of the list being read.
    ObjectVector doomed;
    for (CObject* object : *battlefield) {
        if (object && !object->IsZoneMovePending() && object->GetController() == this) doomed.push_back(object);
    }
    for (CObject* object : doomed) object->Exile();
}

// ---- leaving the duel --------------------------------------------------------------------------

void CPlayer::RemoveOwnedObjects()
{
    // Collected first: ceasing to exist takes each object out of the list being read.
    ObjectVector doomed;
    const ZoneNumber zones[] = {ZONE_BATTLEFIELD, ZONE_EXILE, ZONE_LIBRARY, ZONE_GRAVEYARD, ZONE_HAND, ZONE_STACK};
    for (ZoneNumber zone : zones) {
        const ObjectVector* list = GetZoneList(zone);
        if (!list && m_duel) list = m_duel->GetDuelZone(zone);
        if (!list) continue;
        for (CObject* object : *list) {
            if (object && object->GetOwner() == this) doomed.push_back(object);
        }
    }
    for (CObject* object : doomed) object->CeaseToExist();
    if (m_duel) removeStackEntries();
}

void CPlayer::removeStackEntries()
{
    CStack& stack = m_duel->GetStack();
    // Each removal may reorder what is left (a spell takes its entry with it through its zone
    // change), so the scan starts again from the top. Every entry is handled once: a spell whose
    // object refuses to cease to exist must not be tried for ever.
    std::vector<int32_t> handled;
    for (size_t guard = stack.GetSize() + 1; guard > 0; --guard) {
        const std::vector<CStackEntry>& entries = stack.GetEntries();
        const CStackEntry* found = nullptr;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->GetSourcePlayer() != this) continue;
            if (std::find(handled.begin(), handled.end(), it->GetId()) != handled.end()) continue;
            found = &*it;
            break;
        }
        if (!found) return;
        handled.push_back(found->GetId());
        if (found->IsSpell()) {
            if (CObject* object = found->GetObject()) object->CeaseToExist();
            continue;
        }
        m_duel->GetUndoBuffer().RecordStackRemove(found->GetObject(), found->GetAbility(), -1, found->GetPlayer(),
                                                  found->GetId());
        stack.RemoveEntry(found);
    }
}

} // namespace VOR
