// The game-over decision: after every idle pass the duel looks at its teams' flags and decides
// whether one team has won, every team has fallen, or only a local team has fallen while others
// play on; it then records the result and tells the application and the presentation.
#include "rules/duel/Duel.h"

#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

namespace VOR {

namespace {

constexpr int32_t SOUND_LOCAL_WINNER = 42;
constexpr int32_t SOUND_OTHER_WINNER = 43;
constexpr int32_t SOUND_NO_WINNER = 46;
constexpr int32_t RESULT_LOCAL_WIN = 9;
constexpr int32_t RESULT_OTHER_END = 10;
// The harness's script kind whose games never end.
constexpr int32_t AUTOMATION_ENDLESS = 2;

} // namespace

void CDuel::CheckForGameOver()
{
    if (m_turn->IsGameOver()) return;
    CTeam* winner = nullptr;     // W
    CTeam* localLoser = nullptr; // L
    CTeam* playing = nullptr;    // A
    int32_t stillPlaying = 0;    // n
    for (const auto& owned : m_teams) {
        CTeam* team = owned.get();
        if (team->IsWon() || team->IsLastTeamStanding()) winner = team;
        if (team->IsEliminated() && !team->IsMarked() && team->HasLocalHuman()) localLoser = team;
        if (!team->IsWon() && !team->IsLastTeamStanding() && !team->IsEliminated()) {
            playing = team;
            ++stillPlaying;
        }
    }
    auto keepPlaying = [this] {
        m_winner = nullptr;
        m_turn->SetGameOverTimer(0.0f);
        m_turn->SetGameOver(false);
    };
    if (!winner) {
        if (localLoser && stillPlaying > 1) {
            if (!m_services.shell->IsAnalysingSavedDuel())
                m_services.presentation->ShowGameOver(nullptr, localLoser, false, m_gameType);
            localLoser->SetMarked();
            keepPlaying();
            return;
        }
        if (stillPlaying > 1) {
            keepPlaying();
            return;
        }
        if (stillPlaying == 1) winner = playing;
    }
    IAutomationServices& automation = *m_services.automation;
    const int32_t scriptKind = automation.IsRunning() ? automation.RunningScriptKind() : -1;
    if (scriptKind == AUTOMATION_ENDLESS) {
        for (const auto& team : m_teams) team->ClearAutomationFlag();
        automation.NoteUndoneWin(*this, winner);
        keepPlaying();
        return;
    }
    CTeam* loser = winner ? GetSoleOpponentTeam(winner) : nullptr;
    m_services.playerData->RecordGameResult(*this, winner);
    m_winner = winner;
    m_turn->SetGameOver(true);
    m_services.shell->NoteDuelEnded(*this);
    PlayGameOverMusic(winner);
    m_services.presentation->ClearGameOverPresentation(*this);
    if (scriptKind >= 0) {
        automation.FinishGame(*this, winner);
        return;
    }
    const bool localWinner = winner && winner->HasLocalHuman();
    if (!m_services.shell->IsAnalysingSavedDuel())
        m_services.presentation->ShowGameOver(winner, loser, localWinner, m_gameType);
    m_services.shell->SetResultSoundState(localWinner ? RESULT_LOCAL_WIN : RESULT_OTHER_END);
}

CTeam* CDuel::GetSoleOpponentTeam(const CTeam* team) const
{
    CTeam* other = nullptr;
    for (const auto& owned : m_teams) {
        if (owned.get() == team) continue;
        if (other) return nullptr;
        other = owned.get();
    }
    return other;
}

bool CDuel::WouldLossEndGame(const CPlayer* player) const
{
    const CTeam* own = player ? player->GetTeam() : nullptr;
    bool ownFalls = false;
    if (own) {
        // The team falls with this player when it shares its life, or when nobody else of it
        // is still in the game.
        ownFalls = own->SharesLife() || player->LosesForTeam();
        if (!ownFalls) {
            ownFalls = true;
            for (const CPlayer* mate : own->GetPlayers()) {
                if (mate != player && !mate->IsOutOfTheGame()) ownFalls = false;
            }
        }
    }
    int32_t standing = 0;
    for (const auto& team : m_teams) {
        if (team->IsEliminated()) continue;
        if (team.get() == own && ownFalls) continue;
        ++standing;
    }
    return standing <= 1;
}

bool CDuel::HasWinningTeam() const
{
    for (const CPlayer* player : m_players) {
        const CTeam* team = player->GetTeam();
        if (team && (team->IsWon() || team->IsLastTeamStanding())) return true;
    }
    return false;
}

void CDuel::PlayGameOverMusic(const CTeam* winner)
{
    m_services.shell->StopMusic();
    const int32_t sound = !winner ? SOUND_NO_WINNER : winner->HasLocalHuman() ? SOUND_LOCAL_WINNER
                                                                              : SOUND_OTHER_WINNER;
    m_services.shell->PlaySound(sound, 1.0f);
}

} // namespace VOR
