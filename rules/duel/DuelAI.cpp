// The duel's side of the computer opponent: the difficulty row, the action count that tells the
// opponent the duel has changed, and the two decision records through which a decision travels
// from the opponent's workers to the main thread (offered, asked, due, taken, reverted).
// Nothing here waits without end: without a computer opponent's context every question answers
// at once.
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"

#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

namespace VOR {

namespace {

constexpr int32_t ROW_FIXED = 2;      // challenges, network games, game flows 12 and 14
constexpr int32_t ROW_AUTOMATION = 3; // the harness's endless games
constexpr int32_t AUTOMATION_ENDLESS = 2;
constexpr int32_t FLOW_ROW_FIXED_A = 12;
constexpr int32_t FLOW_ROW_FIXED_B = 14;
// Length of the pause made after a seat is handed over and again after a decision that changed the
// duel is rewound.
constexpr int32_t HAND_OVER_SLEEP_MS = 10;

// The difficulty-row fields read from row 2 while the computer opponent plays for the player.
constexpr int32_t FIELDS_FOLLOWING_PLAYER[] = {0, 2, 5, 6, 8};

bool fieldFollowsPlayer(int32_t field)
{
    return std::find(std::begin(FIELDS_FOLLOWING_PLAYER), std::end(FIELDS_FOLLOWING_PLAYER), field) !=
           std::end(FIELDS_FOLLOWING_PLAYER);
}

// Separates decisions that leave something to rewind from those that do not. A card play without a
// card and a declaration without pairings count as doing nothing, so TakeAIDecision records no
// undo position and hands over no seat for them.
bool decisionChangesDuel(const CAIDecision& decision)
{
    switch (decision.kind) {
    case CAIDecision::PLAY_CARD:
        return decision.object != nullptr;
    case CAIDecision::ACTIVATE_ABILITY:
        return true;
    case CAIDecision::DECLARE_ATTACKS:
    case CAIDecision::DECLARE_BLOCKS:
        return !decision.pairings.empty();
    default:
        return false;
    }
}

} // namespace

// The count rises in every duel, but the decision timer starts just for the main duel, and there
// only with an opponent's context.
void CDuel::CountAction()
{
    ++m_actionCount;
    if (IsMainDuel() && m_hasAIContext) m_services.computer->StartDecisionTimer(*this);
}

void CDuel::SetAIDifficulty(int32_t difficulty)
{
    // The requested difficulty is kept even where the row is forced. In a network game set to 0,
    // GetDifficultyOf answers 0 for a team without its own setting while GetDifficultyRowOf
    // answers 2.
    m_difficulty = difficulty;
    const IShellServices& shell = *m_services.shell;
    if (m_services.playerData->IsChallengeActive() || shell.GameFlowType() == FLOW_ROW_FIXED_A ||
        shell.GameFlowType() == FLOW_ROW_FIXED_B || m_services.network->IsNetworkGame()) {
        m_difficultyRow = ROW_FIXED;
        return;
    }
    const IAutomationServices& automation = *m_services.automation;
    if (automation.IsRunning()) {
        if (automation.RunningScriptKind() == AUTOMATION_ENDLESS) {
            m_difficultyRow = ROW_AUTOMATION;
        } else {
            const int32_t own = automation.OwnDifficulty();
            // A negative answer from the harness means it has no difficulty of its own, so the
            // requested one stands.
            m_difficultyRow = own >= 0 ? own : difficulty;
        }
        return;
    }
    m_difficultyRow = difficulty;
}

void CDuel::SetTeamDifficulty(int32_t teamIndex, int32_t difficulty)
{
    if (teamIndex < 0 || teamIndex >= TEAM_DIFFICULTY_SLOTS) return;
    // Every negative value is stored as -1, the mark for a team that follows the duel's setting.
    m_teamDifficulty[size_t(teamIndex)] = difficulty < 0 ? -1 : difficulty;
}

int32_t CDuel::GetTeamDifficulty(int32_t teamIndex) const
{
    return teamIndex >= 0 && teamIndex < TEAM_DIFFICULTY_SLOTS ? m_teamDifficulty[size_t(teamIndex)] : -1;
}

int32_t CDuel::GetDifficultyOf(const CTeam* team) const
{
    const int32_t own = team ? GetTeamDifficulty(team->GetIndex()) : -1;
    return own >= 0 ? own : m_difficulty;
}

// A team's own difficulty is used directly as its row and wins over the duel's row, even one fixed
// by SetAIDifficulty: with the duel on row 2, a team set to 1 reads row 1.
int32_t CDuel::GetDifficultyRowOf(const CTeam* team) const
{
    const int32_t own = team ? GetTeamDifficulty(team->GetIndex()) : -1;
    return own >= 0 ? own : m_difficultyRow;
}

// The row field f reads: row 2 for the fields that follow a player the opponent plays for.
bool CDuel::readDifficultyRow(int32_t field, const CPlayer* player, DifficultyRow& values, float& overrideTime) const
{
    // The hand-over is tested before the team's difficulty. For a handed-over player whose team is
    // set to 0, field 5 comes from row 2 but field 1 from row 0. Without a player the duel's own
    // row is used.
    const bool follows = player && fieldFollowsPlayer(field) && player->IsHandedOver();
    overrideTime = 0.0f;
    const int32_t row = follows ? ROW_FIXED : GetDifficultyRowOf(player ? player->GetTeam() : nullptr);
    return m_services.computer->GetDifficultyRow(row, values, overrideTime);
}

int32_t CDuel::GetDifficultyRowInt(int32_t field, const CPlayer* player) const
{
    DifficultyRow values;
    float overrideTime = 0.0f;
    return readDifficultyRow(field, player, values, overrideTime) ? values.Int(field) : 0;
}

float CDuel::GetDifficultyRowFloat(int32_t field, const CPlayer* player) const
{
    DifficultyRow values;
    float overrideTime = 0.0f;
    // An unreadable row gives 0 before the override is looked at, so an override does not stand in
    // for a missing row.
    if (!readDifficultyRow(field, player, values, overrideTime)) return 0.0f;
    // The decision-time budget can be overridden for the whole table.
    if (field == DIFFICULTY_DECISION_TIME && overrideTime != 0.0f) return overrideTime;
    return values.Float(field);
}

// On false, limit keeps whatever the caller had in it, so the result must be tested before limit
// is used.
bool CDuel::GetLibraryCardLimit(const CTeam* team, int32_t& limit) const
{
    DifficultyRow values;
    float overrideTime = 0.0f;
    // A team with a local human gets row 2 whatever difficulty the team or the duel has.
    const int32_t row = team && team->HasLocalHuman() ? ROW_FIXED : GetDifficultyRowOf(team);
    if (!m_services.computer->GetDifficultyRow(row, values, overrideTime)) return false;
    limit = values.Int(DIFFICULTY_LIBRARY_CARD_LIMIT);
    return true;
}

float CDuel::GetAnswerTimeout(const CTeam* team) const
{
    DifficultyRow values;
    float overrideTime = 0.0f;
    const int32_t row = team && team->HasLocalHuman() ? ROW_FIXED : GetDifficultyRowOf(team);
    if (!m_services.computer->GetDifficultyRow(row, values, overrideTime)) return 0.0f;
    return values.Float(DIFFICULTY_ANSWER_TIME);
}

void CDuel::NotePlanarRollForComputer()
{
    if (!IsMainDuel() || !m_hasAIContext) return;
    // With a decision taken, the count is raised directly and not through CountAction, so that the
    // timer starts once, after the restart. Otherwise the waiting offer is dropped, but asked
    // stays set and the next offer can still fall due.
    if (m_aiHandOver.taken) ++m_actionCount;
    else m_aiHandOver.ready = m_aiHandOver.forced = false;
    m_services.computer->Restart(*this, m_actionCount);
    m_services.computer->StartDecisionTimer(*this);
}

void CDuel::RefreshComputerView()
{
    if (IsMainDuel() && m_hasAIContext) m_services.computer->RefreshDuelView(*this);
}

void CDuel::SetAIDecision(const CAIDecision* decision)
{
    // Null withdraws the offer by clearing ready alone; asked, forced and the old record stay as
    // they were.
    if (!decision) {
        m_aiHandOver.ready = false;
        return;
    }
    m_aiHandOver.offered = *decision;
    m_aiHandOver.ready = true;
}

// An open query of any player holds the decision back, even a forced one, because that test comes
// first. After it the decision must be both offered and asked for. Forced then skips the thinking
// time, which must otherwise exceed AI_DECISION_DUE_SECONDS.
bool CDuel::IsAIDecisionDue() const
{
    for (const CPlayer* player : m_players) {
        if (player->GetQuerySlots().HasOpenQuery()) return false;
    }
    if (!m_aiHandOver.ready || !m_aiHandOver.asked) return false;
    if (m_aiHandOver.forced) return true;
    if (!m_hasAIContext) return false;
    return m_services.computer->ElapsedThinkSeconds(*this) > AI_DECISION_DUE_SECONDS;
}

// Starts the opponent's thinking once no player has an open query; it returns no answer to the
// caller.
void CDuel::IsAnyPlayerChoosing()
{
    if (!IsMainDuel() || !m_hasAIContext) return;
    for (const CPlayer* player : m_players)
        if (player->GetQuerySlots().HasOpenQuery()) return;
    m_services.computer->BeginThinking(*this);
}

void CDuel::TakeAIDecision()
{
    // One decision is held at a time: until taken is cleared by ApplyNetworkRewind, further calls
    // do nothing.
    if (m_aiHandOver.taken || !IsAIDecisionDue()) return;
    // The decision is copied to its own record because a later SetAIDecision may overwrite the
    // offered one while this one is still needed for the rewind.
    m_aiHandOver.takenDecision = m_aiHandOver.offered;
    m_aiHandOver.taken = true;
    // The window and its holder are noted before the decision is executed, so that they describe
    // the turn as it was when the decision was taken.
    m_aiHandOver.takenWindowOpen = m_turn->IsWindowOpen();
    m_aiHandOver.takenWindowPlayer = m_turn->GetInterruptHolder();
    // Position 0 tells ApplyNetworkRewind that there is nothing to rewind and no seat to take
    // back.
    m_aiHandOver.takenUndoPosition = 0;
    if (decisionChangesDuel(m_aiHandOver.takenDecision)) {
        // The record count is read before ExecuteDecision runs, so rewinding to it removes what
        // the execution recorded.
        m_aiHandOver.takenUndoPosition = static_cast<int32_t>(m_undo.GetRecordCount());
        CPlayer* player = GetPlayerByIndex(m_aiHandOver.takenDecision.GetSeat());
        // The decision is executed here just for a local human's seat, which is first handed to
        // the opponent. For other seats the call goes straight on to the hint.
        if (player && player->GetKind() == PLAYER_KIND_LOCAL_HUMAN) {
            player->HandOverToAI(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(HAND_OVER_SLEEP_MS));
            m_services.computer->ExecuteDecision(*this, m_aiHandOver.takenDecision);
        }
    }
    m_services.presentation->ShowAIHint(m_aiHandOver.takenDecision);
}

// Undoes the decision held by TakeAIDecision and puts the turn back as it was noted there. False
// means either that no decision was taken or that the undo failed; in the second case the
// remaining steps still run and taken is still cleared.
bool CDuel::ApplyNetworkRewind()
{
    if (!m_aiHandOver.taken) return false;
    m_services.presentation->CloseClosableMessageBoxes();
    bool rewound = true;
    if (m_aiHandOver.takenUndoPosition != 0) {
        CPlayer* player = GetPlayerByIndex(m_aiHandOver.takenDecision.GetSeat());
        // Back to where the decision was taken, and the step entered there is entered again.
        rewound = m_undo.RewindTo(m_aiHandOver.takenUndoPosition);
        if (rewound) m_undo.Resume(true);
        if (player) {
            player->TakeBackFromAI();
            // A declaration decision puts the player's whole team back into declaring attackers or
            // blockers. For the other kinds the state is -1 and the modes are left alone.
            const int32_t state = m_aiHandOver.takenDecision.kind == CAIDecision::DECLARE_ATTACKS  ? COMBAT_STATE_DECLARING_ATTACKERS
                                  : m_aiHandOver.takenDecision.kind == CAIDecision::DECLARE_BLOCKS ? COMBAT_STATE_DECLARING_BLOCKERS
                                                                                                   : -1;
            if (state >= 0) {
                for (CPlayer* mate : m_players) {
                    if (mate->GetTeam() == player->GetTeam()) mate->SetDeclarationMode(state);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(HAND_OVER_SLEEP_MS));
    }
    // The window is opened before the interrupt is given back to its holder, and both come after
    // the rewind, so the rewind works on the turn as the decision left it.
    if (m_aiHandOver.takenWindowOpen) m_turn->OpenInterruptWindow();
    if (m_aiHandOver.takenWindowPlayer) {
        m_turn->BeginInterrupt(m_aiHandOver.takenWindowPlayer);
        m_services.presentation->CloseHintBox(m_aiHandOver.takenWindowPlayer);
    }
    m_aiHandOver.taken = false;
    return rewound;
}

// Offers the taken decision again with all three flags set, so it is due without thinking time
// once no query is open. It must run while taken is still set, before ApplyNetworkRewind clears
// it; otherwise it wipes the exchange.
void CDuel::ReofferTakenDecision()
{
    if (m_aiHandOver.taken) {
        m_aiHandOver.ready = m_aiHandOver.asked = m_aiHandOver.forced = true;
        m_aiHandOver.offered = m_aiHandOver.takenDecision;
    } else {
        m_aiHandOver.ready = m_aiHandOver.asked = m_aiHandOver.forced = false;
    }
}

void CDuel::RestartAI()
{
    if (!IsMainDuel() || !m_hasAIContext) return;
    m_services.computer->Restart(*this, m_actionCount);
    if (m_aiHandOver.taken) {
        m_aiHandOver.ready = m_aiHandOver.asked = m_aiHandOver.forced = true;
        m_aiHandOver.offered = m_aiHandOver.takenDecision;
    } else {
        // Unlike ReofferTakenDecision, asked survives here: a decision that was asked for before
        // the restart is still wanted from the new thinking.
        m_aiHandOver.ready = m_aiHandOver.forced = false;
    }
}

void CDuel::NoteHistoryTruncated()
{
    if (!IsMainDuel() || !m_hasAIContext) return;
    m_services.computer->Restart(*this, m_actionCount);
    m_services.computer->NoteHistoryCutBack(*this);
    // A decision being carried out is offered again; anything else the opponent offered was
    // thought out on the history that is going.
    if (m_aiHandOver.taken) m_aiHandOver.offered = m_aiHandOver.takenDecision;
    else m_aiHandOver.ready = m_aiHandOver.asked = false;
}

float CDuel::GetAIProgress(float& detail) const
{
    detail = 0.0f;
    if (!m_hasAIContext) return 0.0f;
    const float progress = m_services.computer->GetProgress(*this, detail);
    // The progress is held to 0..1, so 1.2 is reported as 1; detail is passed on as the opponent
    // gave it.
    return progress < 0.0f ? 0.0f : progress > 1.0f ? 1.0f
                                                    : progress;
}

void CDuel::NoteCombatDeclarationChanged(CPlayer* player, CObject* object)
{
    (void)object;
    if (player) player->SetCombatMark(true);
    // The declarations are started again in the two declare steps only; in other steps the turn is
    // left as it is.
    if (m_turn->GetStep() == STEP_DECLARE_ATTACKERS) m_turn->StartAttackDeclarations();
    else if (m_turn->GetStep() == STEP_DECLARE_BLOCKERS) m_turn->StartBlockDeclarations(nullptr);
    // Changes made by a computer player stop here, so the opponent's own declarations do not
    // restart its thinking. A null player goes on and does restart it.
    if (player && player->GetKind() == PLAYER_KIND_COMPUTER) return;
    RestartAI();
    CountAction();
}

void CDuel::NotePlayerAffected(CPlayer& player)
{
    // The opponent is told about players just from duels other than the main one;
    // NotePlayerChanged and RefreshObjectChecksums keep the same rule.
    if (!IsMainDuel()) m_services.computer->NotePlayerAffected(*this, player);
}

void CDuel::NotePlayerChanged(CPlayer& player)
{
    if (!IsMainDuel()) m_services.computer->NotePlayerChanged(*this, player);
}

// Compares each object's characteristics with the checksum stored at the last refresh and returns
// how many differ. The new checksum is stored at once, so a second call with nothing changed
// returns 0. The count and the stored values are the same whether or not note is set.
int32_t CDuel::RefreshObjectChecksums(bool note)
{
    const bool tell = note && !IsMainDuel();
    int32_t changed = 0;
    for (const auto& [key, object] : m_objects) {
        if (!object) continue;
        const uint32_t checksum = object->GetCharacteristics().Hash();
        if (checksum == object->GetCharacteristicsChecksum()) continue;
        object->SetCharacteristicsChecksum(checksum);
        ++changed;
        if (tell) m_services.computer->NoteObjectChanged(*this, *object);
    }
    return changed;
}

int32_t CDuel::GetSearchContextKey() const
{
    if (!m_searchContext) return 0;
    // The context is read through its first four bytes, so whatever is stored there must begin
    // with an int32_t. Without a context the key is 0.
    return *static_cast<const int32_t*>(m_searchContext);
}

// Asks the workers to stop and does not wait for them; ShutDownAI also waits until they are idle.
void CDuel::StopAI()
{
    if (m_hasAIContext) m_services.computer->StopAllWorkers(*this);
}

void CDuel::ShutDownAI()
{
    if (!m_hasAIContext) return;
    m_services.computer->StopAllWorkers(*this);
    // The stop request must come first, or the wait could use up its whole time limit on workers
    // still thinking.
    m_services.computer->WaitForWorkersIdle(*this, AI_WAIT_TIMEOUT_MS);
}

} // namespace VOR
