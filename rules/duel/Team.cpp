/*
 * Keeps a team's life, poison, win and loss state, either on the team itself or through its
 * players, depending on m_sharesLife. A shared change runs in a fixed order: the consider event
 * may stop or alter it, the value is clamped, the undo record is written, the value is stored, and
 * then the fire event goes out. GainLife, LoseLife and AddPoisonCounters build on the two setters
 * and report what really changed. Losing goes from CheckLost through LoseGame to Eliminate, which
 * raises m_followUp; Update later acts on that flag once the duel is idle.
 */
#include "rules/duel/Team.h"

#include "rules/duel/AIDecision.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <functional>

namespace VOR {

namespace {

int32_t clampLife(int32_t life)
{
    return std::clamp(life, CTeam::MIN_LIFE, CTeam::MAX_LIFE);
}

// Sum over the players in the game; when that is 0 or less, the sum over those out of it, so a
// team whose remaining players are dead reports the life of its eliminated players.
template <class Get>
int32_t sumOverPlayers(const std::vector<CPlayer*>& players, Get get)
{
    int32_t inGame = 0;
    for (const CPlayer* player : players) {
        if (!player->IsOutOfTheGame()) inGame += get(*player);
    }
    // Totals of 0 or less also fall through: with one player in the game at -3 and one out of it
    // at 0, the result is 0, not -3.
    if (inGame > 0) return inGame;
    int32_t out = 0;
    for (const CPlayer* player : players) {
        if (player->IsOutOfTheGame()) out += get(*player);
    }
    return out;
}

DuelEvent playerEvent(int32_t event, CPlayer* player, int32_t* amount)
{
    // The amount travels as a pointer, so callers can read back a value that was changed while the
    // event was considered.
    return DuelEvent::Of(event, nullptr, player, amount);
}

// Whether a player's characteristics slot forbids the team's win or loss.
bool anyPlayerHas(const std::vector<CPlayer*>& players, int32_t slot)
{
    // One player with the slot set is enough, and players already out of the game count too.
    for (const CPlayer* player : players) {
        if (player->GetCharacteristics().GetBool(slot)) return true;
    }
    return false;
}

} // namespace

CTeam::CTeam(CDuel* duel, std::wstring name, int32_t startingLife, int32_t uniqueId, bool sharesLife)
    : m_startingLife(startingLife),
      m_duel(duel),
      m_name(std::move(name)),
      m_sharesLife(sharesLife),
      m_uniqueId(uniqueId)
{
    // No player has been added yet, so no event is raised here. For a team that does not share
    // life this call changes nothing: m_sharedLife stays 0 and the players' own totals have to be
    // set elsewhere.
    SetLifeTotal(startingLife, true, nullptr, true);
}

CTeam::~CTeam()
{
    // The list is emptied before the players are deleted, so code that reaches the team during a
    // player's destruction finds no players instead of dangling pointers.
    std::vector<CPlayer*> players;
    players.swap(m_players);
    for (CPlayer* player : players) delete player;
}

bool CTeam::isMainDuel() const
{
    return m_duel && m_duel->IsMainDuel();
}

bool CTeam::isReplaying() const
{
    return m_duel && m_duel->GetUndoBuffer().IsReplaying();
}

// ---- players ---------------------------------------------------------------------------------------

CPlayer* CTeam::AddPlayer(std::unique_ptr<CPlayer> owned)
{
    if (!owned) return nullptr;
    CPlayer* player = owned.release();
    player->SetTeam(this);
    player->SetNextInTeam(nullptr);
    // This must come before the push_back: afterwards back() would be the new player, which would
    // then be linked to itself.
    if (!m_players.empty()) m_players.back()->SetNextInTeam(player);
    m_players.push_back(player);
    // The kind flags are cached, so a player whose kind changes later needs another
    // RecomputePlayerKinds call.
    RecomputePlayerKinds();
    return player;
}

void CTeam::RecomputePlayerKinds()
{
    m_hasLocalHuman = m_hasComputer = m_hasRemoteHuman = false;
    for (const CPlayer* player : m_players) {
        switch (player->GetKind()) {
        case PLAYER_KIND_LOCAL_HUMAN: m_hasLocalHuman = true; break;
        case PLAYER_KIND_REMOTE_HUMAN: m_hasRemoteHuman = true; break;
        case PLAYER_KIND_COMPUTER: m_hasComputer = true; break;
        default: break;
        }
    }
}

CPlayer* CTeam::GetPlayerAt(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_players.size()) return nullptr;
    return m_players[static_cast<size_t>(index)];
}

CPlayer* CTeam::GetActivePlayer() const
{
    // The out-of-game flag is not looked at here, so the result may be a player who has left the
    // game.
    for (CPlayer* player : m_players) {
        if (player->IsActive()) return player;
    }
    return GetFirstPlayer();
}

int32_t CTeam::forEachPlayerInGame(const std::function<int32_t(CPlayer&)>& change)
{
    // The total adds up whatever the callback returns. GainLife and LoseLife pass it on as the
    // team's change, while AddPoisonCounters ignores it and compares totals instead.
    int32_t total = 0;
    for (CPlayer* player : m_players) {
        if (!player->IsOutOfTheGame()) total += change(*player);
    }
    return total;
}

CPlayer* CTeam::GetLocalHumanPlayer() const
{
    for (CPlayer* player : m_players) {
        if (player->GetKind() == PLAYER_KIND_LOCAL_HUMAN) return player;
    }
    return nullptr;
}

// ---- events ----------------------------------------------------------------------------------------

bool CTeam::considerForEachPlayer(int32_t event, int32_t* amount)
{
    if (!m_duel) return false;
    for (CPlayer* player : m_players) {
        if (player->IsOutOfTheGame()) continue;
        // All players share one amount pointer, so a change made for one player is what the next
        // one considers. The first refusal ends the loop, and later players are not asked.
        if (m_duel->Events().Consider(*m_duel, playerEvent(event, player, amount))) return true;
    }
    return false;
}

void CTeam::fireForEachPlayer(int32_t event, int32_t* amount)
{
    if (!m_duel) return;
    for (CPlayer* player : m_players) {
        if (player->IsOutOfTheGame()) continue;
        m_duel->Events().Fire(*m_duel, playerEvent(event, player, amount));
    }
}

// ---- life and poison -------------------------------------------------------------------------------

int32_t CTeam::GetLifeTotal() const
{
    if (m_sharesLife) return m_sharedLife;
    return sumOverPlayers(m_players, [](const CPlayer& p) { return p.GetOwnLifeTotal(); });
}

int32_t CTeam::GetPoisonCounters() const
{
    if (m_sharesLife) return m_sharedPoison;
    return sumOverPlayers(m_players, [](const CPlayer& p) { return p.GetOwnPoisonCounters(); });
}

int32_t CTeam::SetLifeTotal(int32_t life, bool direct, CPlayer* source, bool quiet, bool /*fifth*/)
{
    // Each player still in the game is set to the same life, and the returned value is the sum:
    // two players set to 20 report 40.
    if (!m_sharesLife) {
        for (CPlayer* player : m_players) {
            if (!player->IsOutOfTheGame()) player->SetLifeTotal(life, direct, quiet);
        }
        return GetLifeTotal();
    }
    // An indirect set becomes a gain or loss of the difference, which comes back here as a direct
    // set. Going from 20 to 15 calls LoseLife(5), which calls SetLifeTotal(15, true); the direct
    // flag is what stops the recursion.
    if (!direct) {
        if (life > m_sharedLife) GainLife(SaturatingSubtract(life, m_sharedLife), source);
        else if (life < m_sharedLife) LoseLife(SaturatingSubtract(m_sharedLife, life), source);
        return GetLifeTotal();
    }
    if (life != m_sharedLife) {
        // The events work on a copy because the consider step may rewrite it; m_sharedLife must
        // keep the old total for the comparison and the undo record below.
        int32_t value = life;
        if (considerForEachPlayer(EVENT_PLAYER_LIFE_CHANGED, &value)) return m_sharedLife;
        // The value is compared again because the event may have put it back to the current total,
        // in which case no sound is due. Duel copies are silent as well.
        if (m_duel && isMainDuel() && !quiet && value != m_sharedLife &&
            !m_duel->GetServices().shell->IsLoadingThreadRunning()) {
            m_duel->GetServices().shell->PlaySound(m_sharedLife < value ? SOUND_LIFE_GAIN : SOUND_LIFE_LOST, 1.0f);
        }
        // Clamping follows the consider event so that a value altered there is bounded too. The
        // record must be written before the store, while m_sharedLife still holds the old total.
        value = clampLife(value);
        if (m_duel) m_duel->GetUndoBuffer().RecordTeamLifeTotal(this, m_sharedLife, value, source);
        m_sharedLife = value;
        // The total is already stored, so a handler that writes to the amount now no longer
        // changes the team's life.
        fireForEachPlayer(EVENT_PLAYER_LIFE_CHANGED, &value);
    }
    return GetLifeTotal();
}

// A team that does not share life gains and loses through its players: its own shared value
// means nothing then, and a set to it would give every player the same life.
int32_t CTeam::GainLife(int32_t amount, CPlayer* source)
{
    // During a replay gains do nothing; recorded totals are put back through RestoreSharedLife.
    if (amount == 0 || isReplaying()) return 0;
    if (!m_sharesLife) return forEachPlayerInGame([amount](CPlayer& p) { return p.GainLife(amount); });
    const int32_t before = GetLifeTotal();
    // The result is the real change, not the requested one: a gain of 10 at 9995 is clamped to
    // 9999 and returns 4, and a refused change returns 0.
    return SetLifeTotal(SaturatingAdd(m_sharedLife, amount), true, source) - before;
}

int32_t CTeam::LoseLife(int32_t amount, CPlayer* source)
{
    if (amount == 0 || isReplaying()) return 0;
    if (!m_sharesLife) return forEachPlayerInGame([amount](CPlayer& p) { return p.LoseLife(amount); });
    const int32_t before = GetLifeTotal();
    // Life may go below zero: losing 5 at 3 stores -2 and returns 5.
    return before - SetLifeTotal(SaturatingSubtract(m_sharedLife, amount), true, source);
}

int32_t CTeam::SetPoisonCounters(int32_t count)
{
    if (!m_sharesLife) {
        for (CPlayer* player : m_players) {
            if (!player->IsOutOfTheGame()) player->SetPoisonCounters(count);
        }
        return GetPoisonCounters();
    }
    if (count != m_sharedPoison) {
        int32_t value = count;
        // The same sequence as for shared life: consider, clamp, record, store, fire. A refusal
        // leaves the count as it was.
        if (considerForEachPlayer(EVENT_PLAYER_POISON_CHANGED, &value)) return GetPoisonCounters();
        value = std::clamp(value, 0, MAX_POISON_COUNTERS);
        if (m_duel && isMainDuel() && value != m_sharedPoison &&
            !m_duel->GetServices().shell->IsLoadingThreadRunning()) {
            m_duel->GetServices().shell->PlaySound(SOUND_LIFE_LOST, 1.0f);
        }
        if (m_duel) m_duel->GetUndoBuffer().RecordTeamPoisonCounters(this, m_sharedPoison, value);
        m_sharedPoison = value;
        fireForEachPlayer(EVENT_PLAYER_POISON_CHANGED, &value);
    }
    return GetPoisonCounters();
}

int32_t CTeam::AddPoisonCounters(int32_t amount)
{
    if (isReplaying()) return 0;
    int32_t value = amount;
    // A shared gain passes two consider events: this one for the gain, which may alter the amount,
    // and then the change event inside SetPoisonCounters. Either can stop it.
    if (considerForEachPlayer(EVENT_PLAYER_GAIN_POISON, &value)) return 0;
    const int32_t before = GetPoisonCounters();
    if (m_sharesLife) {
        SetPoisonCounters(SaturatingAdd(m_sharedPoison, value));
    } else {
        // Each player adds to its own count (the shared count is not kept for such a team).
        forEachPlayerInGame([value](CPlayer& p) { return p.SetPoisonCounters(SaturatingAdd(p.GetOwnPoisonCounters(), value)); });
    }
    // The gain is measured from the totals, so a refused or clamped change is reported at its real
    // size, and the gain event is fired for 1 or more only.
    int32_t gained = GetPoisonCounters() - before;
    if (gained >= 1) fireForEachPlayer(EVENT_PLAYER_GAIN_POISON, &gained);
    return gained;
}

// ---- winning and losing ----------------------------------------------------------------------------

bool CTeam::WinGame()
{
    if (m_duel && m_duel->GetServices().shell->NeverEndGame()) return false;
    if (anyPlayerHas(m_players, PLAYER_NO_TEAM_WIN) || isReplaying()) return false;
    // The place is the number of teams still remaining, so it is 1 once all the others have been
    // counted out.
    if (m_duel) m_place = m_duel->GetTeamsRemaining();
    m_won = true;
    if (m_duel) m_duel->GetUndoBuffer().RecordTeamWon(this);
    return true;
}

bool CTeam::LoseGame()
{
    if (m_duel && m_duel->GetServices().shell->NeverEndGame()) return false;
    if (anyPlayerHas(m_players, PLAYER_CANT_LOSE) || isReplaying()) return false;
    if (isMainDuel()) m_lossActionCount = m_duel->GetActionCount();
    // The place is given once, with -1 meaning none yet, so a repeated loss does not lower the
    // count of remaining teams again. With four teams remaining, the first to lose takes place 4.
    // This must precede Eliminate, which sets the flag tested here.
    if (!m_eliminated && m_place == -1 && m_duel) {
        m_place = m_duel->GetTeamsRemaining();
        m_duel->DecrementTeamsRemaining();
    }
    Eliminate();
    if (isMainDuel()) m_duel->GetServices().playerData->NoteTeamLost(*this);
    return true;
}

void CTeam::MarkWon()
{
    // Unlike WinGame, this sets the win without testing the forbidding slots or a replay, and it
    // leaves the finishing place alone.
    m_won = true;
    if (m_duel) m_duel->GetUndoBuffer().RecordTeamWon(this);
}

void CTeam::Eliminate()
{
    m_eliminated = true;
    if (m_duel) m_duel->GetUndoBuffer().RecordTeamEliminated(this);
    // Only a live elimination in the main duel asks for the players' cards to be removed; duel
    // copies and replays leave the flag unset.
    if (isMainDuel() && !isReplaying()) m_followUp = true;
}

bool CTeam::CheckLost()
{
    // Without this test an empty team would count as having all its players out, and would lose.
    if (m_players.empty()) return false;
    bool allOut = true;
    bool teamLoss = false;
    for (const CPlayer* player : m_players) {
        // The team loses when everyone is out, or as soon as one player who is out loses for the
        // whole team, even if others are still playing.
        if (!player->IsOutOfTheGame()) allOut = false;
        else if (player->LosesForTeam()) teamLoss = true;
    }
    if (!allOut && !teamLoss) return false;
    return LoseGame();
}

void CTeam::RemovePlayersObjects()
{
    for (CPlayer* player : m_players) player->RemoveOwnedObjects();
}

bool CTeam::isPresentationBusy() const
{
    // Dereferences m_duel without a test, so the caller must check it first, as Update does. An
    // open in-game menu holds back every team, while the players' presentation matters just for
    // teams with a local human.
    const DuelServices& services = m_duel->GetServices();
    if (services.presentation->IsInGameMenuOpen()) return true;
    if (!m_hasLocalHuman) return false;
    for (const CPlayer* player : m_players) {
        if (services.presentation->IsPlayerPresentationBusy(player)) return true;
    }
    return false;
}

void CTeam::Update()
{
    if (!m_duel) return;
    if (isMainDuel() && !m_duel->GetServices().network->IsNetworkGame() && isPresentationBusy()) return;
    // Nothing may be pending (queries, a resolution, triggers, decisions), and no card script
    // may be running while the cards leave.
    if (m_duel->IsBusy(true, true) || m_duel->IsBusyCounting() || !m_followUp) return;
    // Until this point the flag stays set, so a busy duel simply delays the work to a later
    // update. Clearing it before the removal makes the work run once per elimination; if the game
    // is over, the request is dropped and the cards stay.
    m_followUp = false;
    if (isMainDuel() && !m_duel->IsGameOver()) RemovePlayersObjects();
}

void CTeam::Reset()
{
    // The won flag, finishing place and loss action count are kept; ClearWon and SetFinishingPlace
    // change the first two.
    m_lossShown = false;
    m_eliminated = false;
    m_followUp = false;
}

// ---- queries ---------------------------------------------------------------------------------------

CTeam* CTeam::GetNextTeamWrapped() const
{
    // The last team has no next link, so the search goes round to the duel's first team; in a duel
    // with one team that is the team itself.
    if (m_next) return m_next;
    return m_duel ? m_duel->GetFirstTeam() : nullptr;
}

CTeam* CTeam::GetPreviousTeamWrapped() const
{
    if (m_previous) return m_previous;
    return m_duel ? m_duel->GetLastTeam() : nullptr;
}

// ---- combat suggestions --------------------------------------------------------------------------

bool CTeam::RunCombatSuggestion(bool attacks, bool& stands)
{
    if (!m_duel || !m_duel->IsMainDuel()) return false;
    if (m_duel->GetTurnStructure().GetStep() != (attacks ? STEP_DECLARE_ATTACKERS : STEP_DECLARE_BLOCKERS)) return false;
    ICombatSearches* searches = m_duel->GetServices().combat;
    if (!searches) return false;
    // A suggestion is for a local human who decides some of the team's declaration: one of its
    // players, or the player deciding for one of them while that player is in the game.
    const bool forHuman = std::any_of(m_players.begin(), m_players.end(), [attacks](const CPlayer* player) {
        // A decider who has left the game, or none at all, hands the choice back to the player,
        // whose own kind is then tested.
        const CPlayer* decider = attacks ? player->GetAttackController() : player->GetBlockController();
        if (!decider || decider->IsOutOfTheGame()) decider = player;
        return decider->GetKind() == PLAYER_KIND_LOCAL_HUMAN;
    });
    if (!forHuman) return false;
    std::vector<AIPairing> suggestion;
    // The search writes to a local value, so the caller's stands changes only after an answer.
    bool found = true;
    const bool answered = attacks ? searches->SuggestAttacks(*m_duel, *this, suggestion, found)
                                  : searches->SuggestBlocks(*m_duel, *this, suggestion, found);
    if (!answered) return false;
    m_duel->GetServices().presentation->ShowCombatSuggestion(*this, attacks, suggestion);
    stands = found;
    return true;
}

bool CTeam::SuggestAttackers()
{
    bool stands = true;
    RunCombatSuggestion(true, stands);
    return stands;
}

bool CTeam::SuggestBlockers()
{
    bool stands = true;
    RunCombatSuggestion(false, stands);
    return stands;
}

CTeam* CTeam::GetNeighbourTeam(bool previous) const
{
    const CTeam* team = this;
    // Walks past eliminated teams, for at most four steps so that the loop must end. With A, B, C
    // and D in a circle and B and C eliminated, the next neighbour of A is D; if D is out as well,
    // the fourth step returns to A.
    for (int step = 0; step < 4; ++step) {
        const CTeam* next = previous ? team->GetPreviousTeamWrapped() : team->GetNextTeamWrapped();
        if (!next) break;
        team = next;
        if (team == this || !team->m_eliminated) break;
    }
    return const_cast<CTeam*>(team);
}

bool CTeam::IsLastTeamStanding() const
{
    if (m_eliminated || !m_duel) return false;
    for (int32_t i = 0; i < m_duel->GetTeamCount(); ++i) {
        const CTeam* other = m_duel->GetTeamAt(i);
        // One other team that is not eliminated is enough to answer false. With no other team in
        // the duel the answer is true, and HasWon then reports a win.
        if (other && other != this && !other->m_eliminated) return false;
    }
    return true;
}

bool CTeam::IsOnlyPlayerLeft(const CPlayer* player) const
{
    if (!player || player->GetTeam() != this) return false;
    // The setup flag answers true at once, whether or not teammates are still in the game.
    if (player->GetSetupFlag()) return true;
    for (const CPlayer* other : m_players) {
        if (other != player && !other->IsOutOfTheGame()) return false;
    }
    return true;
}

bool CTeam::IsActive() const
{
    if (!m_duel || !m_duel->GetActiveTeam()) return false;
    return m_duel->GetActiveTeam()->GetUniqueId() == m_uniqueId;
}

const std::wstring& CTeam::GetDisplayName() const
{
    // An unnamed team borrows its first player's name. The result is a reference, so it must not
    // be kept beyond the life of the team or that player.
    if (m_name.empty() && !m_players.empty()) return m_players.front()->GetName();
    return m_name;
}

} // namespace VOR
