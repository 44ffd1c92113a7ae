// The duel's heartbeat: the per-frame update, the idle pass that runs the state-based actions and
// the game-over check once no player owes a decision, the busy test and the presentation pauses.
#include "rules/duel/Duel.h"

#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

namespace VOR {

namespace {

// Game-clock seconds a pause lasts.
constexpr float PLAIN_PAUSE_SECONDS = 3.0f;
constexpr float COIN_TOSS_SECONDS = 4.5f;

// A player out of the game decides nothing more: what it left queued holds nobody up.
bool hasPendingDecision(const CPlayer& player)
{
    if (player.IsOutOfTheGame()) return false;
    const std::vector<DecisionRecord>& decisions = player.GetDecisions();
    return !decisions.empty() && !decisions.front().cancelled;
}

} // namespace

bool CDuel::IsGameOver() const
{
    return m_turn->IsGameOver() || m_winner != nullptr || m_teamsRemaining <= 1;
}

bool CDuel::IsBusy(bool checkStack, bool checkTriggers, uint64_t* mask) const
{
    uint64_t found = 0;
    auto note = [&](uint64_t reason) {
        found |= reason;
        return mask == nullptr; // without a mask the first reason answers
    };
    if (m_queries->HasPendingQueries() && note(BUSY_QUERY)) return true;
    if (checkStack && m_stack->IsResolving() && note(BUSY_RESOLVING)) return true;
    if (checkTriggers && m_turn->GetStep() != STEP_UNTAP && m_services.events->HasPendingTriggers(*this) &&
        note(BUSY_TRIGGERS)) {
        return true;
    }
    if (IsPresentationPauseRunning() && note(BUSY_PAUSE)) return true;
    for (const CPlayer* player : m_players) {
        if (hasPendingDecision(*player)) {
            if (note(BUSY_DECISION)) return true;
            break;
        }
    }
    if (mask) *mask |= found;
    return found != 0;
}

bool CDuel::IsHeldByShell() const
{
    const IShellServices& shell = *m_services.shell;
    return shell.IsHoldingDuel() && !m_services.network->IsNetworkGame() && shell.GameFlowType() != GAME_FLOW_UNHELD;
}

bool CDuel::SendsToPeers(bool fromNetworkOrScript) const
{
    if (fromNetworkOrScript || !IsMainDuel() || m_undo.IsReplaying()) return false;
    return m_services.network->IsNetworkGame() &&
           m_services.shell->GameFlowState() == IShellServices::GAME_FLOW_NETWORK_PLAYING;
}

bool CDuel::IsLocalPresentationBusy() const
{
    const IPresentationServices& presentation = *m_services.presentation;
    for (const CPlayer* player : m_players) {
        if (!player->IsLocalHuman()) continue;
        const CTeam* team = player->GetTeam();
        if (!team || team->GetPlayerCount() <= 1) return presentation.IsPlayerPresentationBusy(player);
        for (const CPlayer* any : m_players) {
            if (presentation.IsPlayerPresentationBusy(any)) return true;
        }
        return false;
    }
    return false;
}

bool CDuel::Update()
{
    if (!m_running) return false;
    if (m_services.shell->IsDuelInProgress() && !IsHeldByShell()) {
        // Remote players' queries take their default answers when the network's timer ran out.
        m_queries->AnswerTimedOutQueries();
        m_stack->Update();
        m_turn->Update();
        if (m_hasAIContext) m_services.computer->Update(*this);
    }
    // Teams and players update on every frame of a running duel, held or not.
    for (const auto& team : m_teams) {
        team->Update();
        for (CPlayer* player : team->GetPlayers()) player->Update();
    }
    return m_running;
}

bool CDuel::ProcessIdle()
{
    // Not idle while a script runs, or while a query, a resolution, a pause or a decision is pending.
    if (!m_running || m_busy != 0 || IsBusy(true, false)) return false;
    if (!m_undo.IsRewinding() && !m_turn->IsGameOver()) {
        ++m_idleDepth;
        if (IsMainDuel()) CountAction();
        // Nested passes (from inside the state-based actions) leave the loop to the outer one.
        if (m_idleDepth == 1) m_stateBased->Process();
        --m_idleDepth;
    }
    for (CPlayer* player : m_players) player->InvalidatePlayableActionCache();
    if (!IsMainDuel()) return true;
    if (m_idleDepth == 0 && !m_undo.IsRewinding() && !m_turn->IsGameOver() && m_services.notices)
        m_services.notices->NoteDuelIdle(*this);
    if (m_idleDepth == 0 && !m_undo.IsRewinding()) AutoSave();
    CheckForGameOver();
    return true;
}

void CDuel::StartPresentationPause(int32_t kind)
{
    if (!IsMainDuel()) return;
    m_pause.kind = kind;
    m_pause.start = m_services.shell->GameClockSeconds();
    if (kind & PAUSE_COIN_TOSS) m_services.presentation->StartCoinToss(m_pause.coinTossResult);
}

bool CDuel::UpdatePresentationPause()
{
    if (!IsMainDuel()) return false;
    const float elapsed = m_services.shell->GameClockSeconds() - m_pause.start;
    if (m_pause.kind == PAUSE_PLAIN && elapsed > PLAIN_PAUSE_SECONDS) {
        if (m_pause.effect) m_services.presentation->TriggerDuelEffect(false, 0);
        m_pause.kind = PAUSE_NONE;
        ProcessIdle();
    } else if (m_pause.kind == PAUSE_COIN_TOSS && elapsed > COIN_TOSS_SECONDS) {
        m_pause.kind = PAUSE_NONE;
        m_services.presentation->EndCoinToss();
        m_services.presentation->TriggerDuelEffect(true, m_pause.coinTossResult);
    }
    return IsPresentationPauseRunning();
}

bool CDuel::UndoToPosition(int32_t position, bool putTriggers)
{
    CancelAllQueries();
    m_queries->ClearPendingQueries();
    if (putTriggers) m_services.events->PutPendingTriggersOnStack(*this);
    m_stack->CancelTopResolution();
    if (position == m_undo.GetPosition() || position < 0 || position > m_undo.GetRecordCount()) return false;
    const int32_t before = m_undo.GetPosition();
    m_undo.MoveToIndex(position);
    const bool moved = m_undo.GetPosition() != before;
    m_undo.DropRedoTail();
    m_undo.Resume(false);
    m_objectSlots.SnapshotInUse();
    if (moved) resumeUndecidedGame();
    return moved;
}

void CDuel::resumeUndecidedGame()
{
    // The winner, the game-over flag, the count of teams left and a fallen team's place are
    // no part of the history: a game decided only in what was undone (a search copy trying a
    // winning line) plays on from here.
    int32_t standing = 0;
    for (const auto& team : m_teams) {
        if (team->IsEliminated()) continue;
        ++standing;
        if (!team->IsWon()) team->SetFinishingPlace(-1);
    }
    if (standing > m_teamsRemaining) m_teamsRemaining = standing;
    if (!m_winner && !m_turn->IsGameOver()) return;
    for (const auto& team : m_teams)
        if (team->IsWon() || team->IsLastTeamStanding()) return;
    if (standing <= 1) return;
    m_winner = nullptr;
    m_turn->SetGameOverTimer(0.0f);
    m_turn->SetGameOver(false);
}

void CDuel::CancelAllQueries()
{
    for (CPlayer* player : m_players) {
        const CPlayerQuerySlots& slots = player->GetQuerySlots();
        CQueryBase* const open[] = {slots.GetPumpQuery(), slots.GetColourQuery(), slots.GetMessageBoxQuery(),
                                    slots.GetManaQuery(), slots.GetTargetQuery(), slots.GetChooseItemQuery()};
        // Releasing a query empties the slots that name it and takes it off the pending list.
        for (CQueryBase* query : open) m_queries->Release(query);
    }
}

} // namespace VOR
