/*
 * Runs a queue of automation scripts against the game and reports each run. Update is the frame
 * step: it loads the queue once, starts the next script, drives the current one and asks the host
 * to quit when the queue is empty. Duel scripts apply their actions while the duel is idle;
 * front-end scripts run their commands on a slower tick. During a duel the rules call in for a
 * scripted player's choices, answered from the current action or, in a solve, by the solver. A
 * loaded script finishes in endScript, which writes the report before the duel is left.
 */
#include "game/automation/AutomationManager.h"

#include "engine/data/TextTable.h"
#include "engine/system/Utf.h"
#include "game/automation/DebugOperations.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The manager built last. The destructor clears it only if it still points at the one going away,
// so an older manager's end does not unhook a newer one.
AutomationManager* g_manager = nullptr;

// The one CheckPlayable result on which a card from the hand is played; any other result skips
// that card.
constexpr int32_t PLAYABLE = 13;
constexpr double COMMAND_TICK_SECONDS = 1.0;

// A range test, so it leans on the order of the script kinds: a kind added between these two
// counts as a duel script.
bool isDuelScript(int32_t kind) { return kind >= SCRIPT_KIND_CHALLENGE_BUILD && kind <= SCRIPT_KIND_UNIT; }

// A script's path is relative to the batch that names it; any other path as given.
std::string scriptPath(const AutomationScriptEntry& entry, const std::string& batchPath)
{
    if (!entry.path.empty()) return entry.path;
    std::string path = qv_WStrToUtf8(entry.widePath);
    // Backslashes are turned first, so that paths written in the Windows manner split into folders
    // on any platform. A batch "tests/all.xml" that names "duel\one.xml" gives
    // "tests/duel/one.xml".
    std::replace(path.begin(), path.end(), '\\', '/');
    const fs::path given(path);
    if (given.is_absolute() || batchPath.empty()) return path;
    return (fs::path(batchPath).parent_path() / given).string();
}

} // namespace

std::vector<std::wstring> IAutomationHost::MissingTextKeys() const
{
    std::vector<std::wstring> keys;
    if (const qvTextTable* table = qv_TextTable_Instance())
        for (const auto& missing : qv_TextTable_MissingKeys(table)) keys.push_back(missing.first);
    return keys;
}

// The solver calls the function given here for a solution it has found. The report's number is the
// solution count less one, so numbering from 0 relies on the solver counting the solution before
// it calls. The function holds this manager's address, so the manager must stay where it was
// built.
AutomationManager::AutomationManager(IAutomationHost& host, AutomationReport& reports, Clock realClock,
                                     AutomationSettings settings)
    : m_host(host), m_reports(reports), m_clock(std::move(realClock)), m_settings(settings), m_solver([this](const std::vector<SolutionStep>& steps) {
          VOR::CDuel* duel = m_host.GetDuel();
          if (!duel) return;
          // The time spent writing reports is summed apart from the duel work that SolverDuel
          // measures.
          const double start = m_clock();
          AutomationReportNames names;
          names.kind = SCRIPT_KIND_CHALLENGE_SOLVE;
          names.folderName = m_contents.reportFolderName;
          names.fileName = m_contents.reportFileName;
          names.start = m_startDate;
          names.repeat = m_current ? m_current->repeatCount : 1;
          m_reports.WriteSolution(names, steps, m_solver.GetSolutionCount() - 1, *duel);
          m_solveTiming.reports += m_clock() - start;
      })
{
    g_manager = this;
    m_lastCommandTick = m_clock();
    ResetScriptState();
}

AutomationManager::~AutomationManager()
{
    if (g_manager == this) g_manager = nullptr;
}

AutomationManager* AutomationManager::Get() { return g_manager; }

// ---- state ----------------------------------------------------------------------------------------

void AutomationManager::ResetScriptState()
{
    // A duel a front-end script started may end while the script's command still runs.
    if (m_current && m_current->kind == SCRIPT_KIND_FRONTEND && m_currentCommand >= 0) return;
    m_running = false;
    m_holdsTurn = false;
    m_cleanupAllowed = true;
    m_automated = {};
    m_teams = {};
    // The command list survives the reset, while the rest of the contents goes back to its
    // defaults. startNextScript clears the list itself before it reads another script.
    std::vector<AutomationCommand> commands = std::move(m_contents.commands);
    m_contents = AutomationScriptContents{};
    m_contents.commands = std::move(commands);
    m_actionStartTime = 0.0;
    // An index of -1 together with the finished flag makes the first step go from -1 to 0, so the
    // first action needs no case of its own. The commands below start the same way.
    m_previousAction = m_currentAction = -1;
    m_actionFinished = true;
    m_previousCommand = m_currentCommand = -1;
    m_commandFinished = true;
    m_commandStartTime = 0.0;
    // Not taken yet: checkWinConditions fills it with the turn number at its first real check.
    m_turnBase = -1;
    m_ending = false;
    m_solving = false;
    m_screenshotPath.clear();
    m_screenshots = 0;
}

// Seats 0 to 3 ask about one player, any higher number asks whether at least one of the four is
// automated, and a negative seat is never automated. Callers here pass 4 for the second question.
bool AutomationManager::IsPlayerAutomated(int32_t seat) const
{
    if (!m_running) return false;
    if (seat >= 0 && seat <= 3) return m_automated[size_t(seat)];
    if (seat > 3) return std::any_of(m_automated.begin(), m_automated.end(), [](bool on) { return on; });
    return false;
}

void AutomationManager::SetAllPlayersAutomated() { m_automated.fill(true); }

// A solve counts by itself, because solve takes seat 1 out of the automated seats and the test for
// all four would then fail.
bool AutomationManager::DrivesTheTurn() const
{
    if (!m_running) return false;
    return m_solving || std::all_of(m_automated.begin(), m_automated.end(), [](bool on) { return on; });
}

// Follows the numbering of IsPlayerAutomated: above 3 means all four seats, and a negative slot
// changes nothing.
void AutomationManager::ClearPlayerAutomated(int32_t slot)
{
    if (slot > 3) m_automated.fill(false);
    else if (slot >= 0) m_automated[size_t(slot)] = false;
}

int32_t AutomationManager::ChallengeSolverTeam() const
{
    const AutomationAction* action = GetCurrentAction();
    return action && action->kind == ACTION_SOLVE ? 0 : -1;
}

// Null before the first action, when the index is -1, and after the last, when the index equals
// the number of actions. Both happen in normal runs, so callers must test the result.
const AutomationAction* AutomationManager::GetCurrentAction() const
{
    if (m_currentAction < 0 || size_t(m_currentAction) >= m_contents.actions.size()) return nullptr;
    return &m_contents.actions[size_t(m_currentAction)];
}

// A line of -1 stands for the place the script has reached: the running command if there is one,
// otherwise the current action, otherwise 0. A fatal code also sets m_failed, which endScript
// reads to avoid a second crash report.
void AutomationManager::RecordScriptError(int32_t line, int32_t code)
{
    if (line == -1) {
        if (m_currentCommand >= 0 && size_t(m_currentCommand) < m_contents.commands.size())
            line = m_contents.commands[size_t(m_currentCommand)].line;
        else if (const AutomationAction* action = GetCurrentAction())
            line = action->line;
        else
            line = 0;
    }
    m_contents.errors.push_back({line, code});
    if (code == SCRIPT_ERROR_FATAL_ERROR) m_failed = true;
}

// Writes its report and run record itself, because endScript does nothing unless a script is
// running, and at start-up there may be none. Without a current script the errors are filed under
// the unit kind.
void AutomationManager::NoteFatalStartupError()
{
    RecordScriptError(0, SCRIPT_ERROR_FATAL_ERROR);
    m_endTime = m_clock();
    AutomationReportNames names;
    names.kind = m_current ? m_current->kind : SCRIPT_KIND_UNIT;
    names.start = m_startDate;
    const std::string report = m_reports.WriteScriptErrors(names, m_contents.errors);
    m_host.WriteCrashReport();
    recordRun(false, report, "fatal start-up error");
}

// ---- the script list -------------------------------------------------------------------------------

void AutomationManager::BuildScriptList(const std::string& folder)
{
    m_scriptList.clear();
    std::error_code error;
    // The error-code forms keep a missing or unreadable folder from throwing: the loop stops and
    // the list holds what was read so far, or nothing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        std::string extension = it->path().extension().string();
        // The character goes through unsigned char because tolower is undefined for negative
        // values. Lower case lets ".XML" match as well.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (extension != ".xml") continue;
        AutomationScriptEntry entry;
        entry.path = it->path().string();
        entry.displayName = it->path().filename().string();
        m_scriptList.push_back(entry);
    }
    // The listing's order is the file system's: sorted, the menus show the same list every time.
    std::sort(m_scriptList.begin(), m_scriptList.end(),
              [](const AutomationScriptEntry& a, const AutomationScriptEntry& b) { return a.displayName < b.displayName; });
}

// The menus' numbers start at 1: 1 gives the first entry, while 0 and one past the count are
// refused and leave displayName untouched.
bool AutomationManager::GetScriptByIndex(int32_t n, std::string& displayName) const
{
    if (n < 1 || n > GetScriptCount()) return false;
    displayName = m_scriptList[size_t(n - 1)].displayName;
    return true;
}

bool AutomationManager::StartScriptByIndex(int32_t n)
{
    if (n < 1 || n > GetScriptCount()) return false;
    // This only tells the host which script is selected. Nothing runs here; Update reads the
    // host's selection when it loads the queue, which it does once.
    m_host.SelectScript(m_scriptList[size_t(n - 1)].path);
    return true;
}

// ---- the rules' questions ------------------------------------------------------------------------

int32_t AutomationManager::CurrentCommand(int32_t seat) const
{
    // Only the three kinds that need the rules' help are shown to them, and only until the action
    // is finished, so a command already consumed is not offered again. -1 means there is no
    // command.
    if (!IsPlayerAutomated(seat)) return -1;
    const AutomationAction* action = GetCurrentAction();
    if (!action || m_actionFinished) return -1;
    if (action->kind == ACTION_PLAY_QUERY_CARD || action->kind == ACTION_EQUIP_CARD || action->kind == ACTION_SOLVE)
        return action->kind;
    return -1;
}

// Outside a solve the first option is taken, which keeps scripted duels repeatable; in a solve the
// solver picks among count options.
int32_t AutomationManager::AnswerIndex(int32_t, int32_t count) { return m_solving ? m_solver.TakeChoice(count) : 0; }

int32_t AutomationManager::AnswerColour(int32_t)
{
    if (m_solving) return m_solver.TakeColourChoice();
    const AutomationAction* action = GetCurrentAction();
    return action && action->kind == ACTION_PLAY_QUERY_CARD ? action->colour : AUTOMATION_NO_COLOUR;
}

// The maximum is itself a valid answer, hence the extra one: a maximum of 3 gives the solver four
// choices, 0 to 3.
int32_t AutomationManager::AnswerNumber(int32_t, int32_t maximum)
{
    return m_solving ? m_solver.TakeChoice(maximum + 1) : 0;
}

// Gives the target that applyAction looked up and stored in the action, so it is null until that
// lookup has succeeded. The finished flag is not tested, so the target can still be read after
// ConsumeCommand until the next action begins.
VOR::CObject* AutomationManager::CommandObject(int32_t) const
{
    const AutomationAction* action = GetCurrentAction();
    if (!m_running || !action) return nullptr;
    if (action->kind != ACTION_PLAY_QUERY_CARD && action->kind != ACTION_EQUIP_CARD) return nullptr;
    return action->targetCard;
}

VOR::CPlayer* AutomationManager::CommandPlayer(int32_t) const
{
    const AutomationAction* action = GetCurrentAction();
    if (!m_running || !action) return nullptr;
    if (action->kind != ACTION_PLAY_QUERY_CARD && action->kind != ACTION_EQUIP_CARD) return nullptr;
    return action->targetPlayerObject;
}

// Called by the rules once they have used the command. For EQUIP_CARD, and for a PLAY_QUERY_CARD
// that has a target or a colour, this is what finishes the action; without it the script stays on
// that action until the time-out.
void AutomationManager::ConsumeCommand(int32_t)
{
    if (GetCurrentAction()) m_actionFinished = true;
}

// Targets matter only to a solution's record, so other scripts ignore them. An object is noted by
// its spec's key and its id, a player by name; when both are given the object wins.
void AutomationManager::NoteChosenTarget(int32_t, VOR::CObject* object, VOR::CPlayer* player)
{
    if (!m_solving) return;
    SolutionStep::Target target;
    if (object) {
        const VOR::CCardSpec* spec = object->GetSpec();
        target.name = spec ? spec->GetKey() : L"?";
        target.id = uint32_t(object->GetId());
    } else if (player) {
        target.name = player->GetName();
        target.player = true;
    } else {
        return;
    }
    // Ours: every target a play takes is kept, not only the last.
    m_solver.NoteTarget(target);
}

void AutomationManager::FinishGame(VOR::CDuel&, const VOR::CTeam*)
{
    // Called from inside the duel's update: the script ends on the runner's next frame.
    if (m_running) m_ending = true;
}

// ---- the runner ----------------------------------------------------------------------------------

void AutomationManager::Update()
{
    // Nothing moves while the game loads, the time-out tests included.
    if (!m_host.IsAutomationRequested() || m_host.IsLoading()) return;
    if (!m_initialised) loadQueue();
    // The limit runs from the loading of the queue and covers all its scripts together; a limit of
    // 0 or less turns it off.
    if (m_batchStart >= 0.0 && m_settings.batchTimeout > 0.0 && m_clock() - m_batchStart > m_settings.batchTimeout &&
        m_running && !m_reportWritten) {
        RecordScriptError(-1, SCRIPT_ERROR_BAD_ACTION);
        // The queue is cut to the running entry with one run left, so the next countdown takes it
        // from 1 to 0, removes it and finds the queue empty, which leads to the quit request.
        // Shrinking does not move the front entry, so m_current stays valid.
        m_queue.resize(m_queue.empty() ? 0 : 1);
        if (m_current) m_current->repeatCount = 1;
        // A front-end script's running command would keep the script alive past its report:
        // it is stopped, so the run ends (it would time out again every frame otherwise).
        m_currentCommand = -1;
        endScript();
        return;
    }
    if (m_running) {
        // Set by FinishGame from inside the duel's update, or by a duel that could not be
        // configured. Ending here keeps the duel from being left while its own code is still
        // running.
        if (m_ending) {
            endScript();
            return;
        }
        if (isDuelScript(RunningScriptKind())) {
            if (VOR::CDuel* duel = m_host.GetDuel()) runScriptedDuel(*duel);
        } else if (RunningScriptKind() == SCRIPT_KIND_FRONTEND) {
            runFrontEndScript();
        }
        return;
    }
    // Reached on the first frame after a script has ended. An entry stays at the front until its
    // repeats are used up: a count of 3 goes to 2 and 1, each starting another run, and at 0 the
    // entry is removed, three runs in all. m_current points into the queue and must be cleared
    // with the erase.
    if (m_current) {
        if (--m_current->repeatCount <= 0) {
            m_queue.erase(m_queue.begin());
            m_current = nullptr;
        }
    }
    // Repeats of one entry keep the start of its first run, so their reports share one date and
    // their elapsed time counts from there.
    if (!m_current) {
        m_startDate = m_reports.GetClock().Now();
        m_startTime = m_clock();
    }
    m_endTime = 0.0;
    if (!m_queue.empty()) {
        startNextScript();
        return;
    }
    m_host.RequestQuit();
}

void AutomationManager::loadQueue()
{
    // Set before reading, so that a file that cannot be read is reported once and not tried again
    // every frame.
    m_initialised = true;
    m_batchStart = m_clock();
    m_batchPath = m_host.SelectedScriptPath();
    AutomationScriptContents contents;
    XMLAutomationScriptHandler handler(XMLAutomationScriptHandler::QUEUE, contents, m_queue, m_batchPath);
    std::string error;
    // A script whose root was read has its entry: its own run reports what is wrong with it.
    if (!ReadAutomationScript(m_batchPath, handler, error) && (m_queue.empty() || handler.GetRootKind() == SCRIPT_KIND_BATCH)) {
        // A selected file that cannot be read is a failed run, not an empty success.
        AutomationRunRecord run;
        run.path = m_batchPath;
        run.note = error;
        m_runs.push_back(run);
        return;
    }
    // Each SCRIPT element the batch reader refused gets a run record of its own, with path and
    // line joined as in "all.xml:12", and the scripts that were accepted still run.
    for (const AutomationScriptError& refused : contents.errors) {
        AutomationRunRecord run;
        run.kind = SCRIPT_KIND_BATCH;
        run.path = m_batchPath + ":" + std::to_string(refused.line);
        run.note = "refused SCRIPT element";
        m_runs.push_back(run);
    }
}

void AutomationManager::startNextScript()
{
    if (m_running || m_queue.empty()) return;
    // The reset must come first, as it clears the running flag and the automated seats set below.
    // It keeps the old commands, which is why they are cleared separately; otherwise a front-end
    // script could start with those of the script before it.
    ResetScriptState();
    m_contents.commands.clear();
    m_auids.clear();
    m_reportWritten = false;
    m_running = true;
    m_automated.fill(true);
    m_current = &m_queue.front();
    // loadScript has already recorded the failed run. The reset drops the running flag while
    // m_current stays set, so the next Update counts this entry down and moves on.
    if (!loadScript(*m_current)) {
        ResetScriptState();
        return;
    }
    // Must follow loadScript, which copies the script's progress state into the entry.
    m_host.ApplyPlayerProfile(m_current->playerProgressState);
    if (m_current->kind == SCRIPT_KIND_FRONTEND) {
        // The last tick is set one interval back, so the first command can run on the next frame
        // instead of a second later.
        m_lastCommandTick = m_clock() - COMMAND_TICK_SECONDS;
        return;
    }
    startScriptDuel();
}

bool AutomationManager::loadScript(AutomationScriptEntry& entry)
{
    const std::string path = scriptPath(entry, m_batchPath);
    std::vector<AutomationScriptEntry> unused;
    XMLAutomationScriptHandler handler(XMLAutomationScriptHandler::RUN, m_contents, unused, path);
    std::string error;
    const bool read = ReadAutomationScript(path, handler, error);
    // Taken even from a failed read, so that the error report carries the script's kind if the
    // reader got that far.
    entry.kind = m_contents.kind;
    if (read && m_contents.kind != SCRIPT_KIND_BATCH) {
        entry.playerProgressState = m_contents.playerProgressState;
        return true;
    }
    // Ours: an unreadable script is an error report {0, 0} and a failed run.
    m_contents.errors.push_back({0, SCRIPT_ERROR_UNKNOWN});
    // A script without a usable kind of its own has its errors filed as a unit script's.
    if (entry.kind == SCRIPT_KIND_NONE || entry.kind == SCRIPT_KIND_BATCH) entry.kind = SCRIPT_KIND_UNIT;
    AutomationReportNames names;
    names.kind = entry.kind;
    names.folderName = m_contents.reportFolderName;
    names.fileName = m_contents.reportFileName;
    names.start = m_startDate;
    names.repeat = entry.repeatCount;
    const std::string report = m_reports.WriteScriptErrors(names, m_contents.errors);
    recordRun(false, report, error.empty() ? "the script is a batch inside a batch" : error);
    return false;
}

// Turns the script's setup into a duel configuration. On a false return the error holds a text for
// the run record and config may be half filled, so it must not be used.
bool AutomationManager::BuildDuelConfig(const AutomationSetup& setup, VOR::CDuelConfig& config, std::string& error)
{
    config.Clear();
    const int32_t teams = setup.TeamCount();
    for (int32_t t = 0; t < teams; ++t) {
        // A starting life of 0 is read as a team number the script skipped.
        if (setup.teams[size_t(t)].startingLife == 0) {
            error = "the script's teams are not numbered from 0 without a gap";
            return false;
        }
    }
    if (teams < 2) {
        error = "the script sets up fewer than two teams";
        return false;
    }
    config.teamCount = teams;
    // Only team 0's size decides between the two game types: two teams with two players in team 0
    // make a two-headed game, and everything else is a free-for-all.
    config.gameType = teams == 2 && setup.teams[0].size == 2 ? VOR::GAME_TYPE_TWO_HEADED : VOR::GAME_TYPE_FREE_FOR_ALL;
    for (int32_t t = 0; t < teams; ++t) {
        const AutomationSetup::Team& team = setup.teams[size_t(t)];
        VOR::CDuelTeamRecord& record = config.teams[size_t(t)];
        record.name = L"Team " + std::to_wstring(t);
        record.startingLife = team.startingLife;
        record.turnFlag = t == 0 ? 1 : 0;
        int32_t size = 0;
        for (int32_t p = 0; p < 4; ++p) {
            const AutomationSeat& seat = team.seats[size_t(p)];
            if (!seat.used) continue;
            // size counts the used seats so far, so a used seat must have exactly that number.
            // With seats 0 and 2 used, seat 2 is reached while size is 1 and the setup is refused.
            if (p != size) {
                error = "team " + std::to_string(t) + " numbers its players with a gap";
                return false;
            }
            VOR::CDuelPlayerSlot& slot = record.slots[size_t(p)];
            slot.name = L"Player " + std::to_wstring(t) + L"." + std::to_wstring(p);
            slot.kind = VOR::PLAYER_KIND_COMPUTER;
            slot.openingHandSize = 7;
            slot.playerFlag = seat.primary ? 1 : 0;
            slot.persona = seat.persona;
            // A deck named by the script wins over cards listed in it; a seat with neither is an
            // error.
            if (!seat.deckName.empty()) {
                slot.deckName = seat.deckName;
            } else if (seat.hasDeck) {
                std::wstring dataSet;
                if (VOR::CDataSetManager* sets = VOR::CDataSetManager::Instance(); sets && !sets->GetDataSets().empty())
                    dataSet = sets->GetDataSets().front()->GetName();
                auto deck = std::make_shared<VOR::CDeckDefinition>(L"manual_automation_deck", false, 1, dataSet);
                static const wchar_t* const lands[] = {L"PLAINS", L"ISLAND", L"SWAMP", L"MOUNTAIN", L"FOREST"};
                // The deck takes one entry for each copy, so a quantity of 4 adds the name four
                // times. The basic lands below go the same way, and the order of the names in
                // lands must match the order of the counts in basicLands.
                for (const auto& [name, quantity] : seat.deck.cards)
                    for (int32_t k = 0; k < quantity; ++k) deck->AddCardName(-1, name);
                for (size_t c = 0; c < 5; ++c)
                    for (int32_t k = 0; k < seat.deck.basicLands[c]; ++k) deck->AddCardName(-1, lands[c]);
                slot.deck = std::move(deck);
            } else {
                error = "player " + std::to_string(p) + " of team " + std::to_string(t) + " has no deck";
                return false;
            }
            ++size;
        }
        config.teamSizes[size_t(t)] = int8_t(size);
    }
    return config.Validate(error);
}

void AutomationManager::startScriptDuel()
{
    VOR::CDuelConfig config;
    std::string error;
    if (!BuildDuelConfig(m_contents.setup, config, error)) {
        // The error joins the script's list and m_ending is set, so the next Update goes through
        // endScript, which writes the error report.
        RecordScriptError(0, SCRIPT_ERROR_BAD_ACTION);
        m_ending = true;
        recordRun(false, "", error);
        return;
    }
    // The settings' seed wins over the script's. With neither, the seed is 1, so that a script
    // without a seed still gets the same one on every run.
    const uint32_t seed = m_settings.hasSeed ? m_settings.seed : (m_contents.hasSeed ? m_contents.seed : 1u);
    m_host.StartScriptDuel(config, seed);
    m_holdsTurn = true;
    m_cleanupAllowed = false;
    m_host.SetDebugSwitches(true);
}

// Waiting for an empty stack as well keeps a script's action from landing while something is still
// to be resolved.
bool AutomationManager::isDuelIdle(const VOR::CDuel& duel) const
{
    return !duel.IsBusy(true, true) && duel.GetStack().IsEmpty();
}

// Duel and build scripts are timed even after their last action, because they then wait for
// something else to end them. A solve script has no limit for each action, only the one for the
// batch.
bool AutomationManager::checkActionTimeout()
{
    if (RunningScriptKind() == SCRIPT_KIND_CHALLENGE_SOLVE) return false;
    const bool waitingAfterLast =
        !GetCurrentAction() && (RunningScriptKind() == SCRIPT_KIND_DUEL || RunningScriptKind() == SCRIPT_KIND_CHALLENGE_BUILD);
    if (!GetCurrentAction() && !waitingAfterLast) return false;
    // A start time of 0 means that no action has begun yet, so there is nothing to measure.
    if (m_actionStartTime == 0.0 || m_clock() - m_actionStartTime <= m_settings.actionTimeout) return false;
    int32_t line = 0;
    if (const AutomationAction* action = GetCurrentAction()) line = action->line;
    else if (m_previousAction >= 0) line = m_contents.actions[size_t(m_previousAction)].line;
    RecordScriptError(line, SCRIPT_ERROR_BAD_ACTION);
    endScript();
    return true;
}

bool AutomationManager::checkWinConditions(VOR::CDuel& duel)
{
    const AutomationAction* action = GetCurrentAction();
    const bool solving = action && action->kind == ACTION_SOLVE;
    // The conditions rest while the script still plays: while a seat is automated or the turn is
    // held. After relinquish both are over and the limits count. A solve is checked regardless.
    if (!solving && (IsPlayerAutomated(4) || m_holdsTurn)) return false;
    const int32_t turn = duel.GetTurnStructure().GetTurnNumber();
    if (m_turnBase == -1) m_turnBase = turn;
    for (const AutomationWinCondition& condition : m_contents.winConditions) {
        // Turns count from the first one checked: with a base of 5 and a value of 3, turns 5 to 7
        // pass and the condition is met at turn 8. Kinds other than 1 are passed over.
        if (condition.kind != 1 || condition.value + m_turnBase > turn) continue;
        if (m_teams[0]) m_teams[0]->LoseGame();
        // In a solve script the loss does not end the script; the loop goes on and the solver
        // continues.
        if (RunningScriptKind() != SCRIPT_KIND_CHALLENGE_SOLVE) {
            endScript();
            return true;
        }
    }
    return false;
}

void AutomationManager::runScriptedDuel(VOR::CDuel& duel)
{
    // Tested before the idle check, so a duel that never settles is also ended by the time-out.
    if (checkActionTimeout()) return;
    const AutomationAction* current = GetCurrentAction();
    if (!isDuelIdle(duel)) {
        // A busy duel needs this push to go on; under a solve it is left to move by itself.
        if (!current || current->kind != ACTION_SOLVE) duel.ProcessIdle();
        return;
    }
    // The teams are noted on the first idle frame and kept. Until then GetScriptPlayer finds
    // nobody.
    for (int32_t t = 0; t < 4; ++t)
        if (!m_teams[size_t(t)]) m_teams[size_t(t)] = duel.GetTeamAt(t) && t < duel.GetTeamCount() ? duel.GetTeamAt(t) : nullptr;
    if (checkWinConditions(duel)) return;
    if (m_actionFinished) {
        m_previousAction = m_currentAction;
        // One past the last action means none: the script waits for its end.
        m_currentAction = std::min(m_currentAction + 1, int32_t(m_contents.actions.size()));
        m_actionStartTime = m_clock();
        m_actionFinished = false;
    }
    AutomationAction* action = size_t(m_currentAction) < m_contents.actions.size()
                                   ? &m_contents.actions[size_t(m_currentAction)]
                                   : nullptr;
    if (!action) {
        // Unit and solve scripts end on the first idle frame after their last action; duel and
        // build scripts wait for their end (SAVE_AND_QUIT, game over, a turn limit, the time-out).
        if (RunningScriptKind() == SCRIPT_KIND_UNIT || RunningScriptKind() == SCRIPT_KIND_CHALLENGE_SOLVE) endScript();
        m_actionFinished = false;
        return;
    }
    // An action can end the script and leave the duel, as SAVE_AND_QUIT does. The duel is
    // therefore touched afterwards only if the script still runs and the host still holds the same
    // duel, and the action, which lives in m_contents, is read last.
    applyAction(duel, *action);
    // What an action changed settles as any change does: the state-based actions run.
    // (A solve waits for the duel to move by itself.)
    if (m_running && !m_ending && m_host.GetDuel() == &duel && action->kind != ACTION_SOLVE) duel.ProcessIdle();
}

VOR::CPlayer* AutomationManager::GetScriptPlayer(int32_t team, int32_t index) const
{
    if (team < 0 || team > 3 || index < 0) return nullptr;
    const VOR::CTeam* slot = m_teams[size_t(team)];
    if (!slot || size_t(index) >= slot->GetPlayers().size()) return nullptr;
    return slot->GetPlayers()[size_t(index)];
}

// Finds the card an action acts with (own) or acts on. A script's auid is tied to the object found
// at its first use, and from then on that same object is returned whatever zone is asked for: a
// card first found in the hand as 7 is still 7 on the battlefield. Only cards without a tie are
// searched for by name in the zone.
VOR::CObject* AutomationManager::FindActionCard(const AutomationAction& action, bool own, int32_t zone)
{
    const int32_t auid = own ? action.auid : action.targetAuid;
    if (auid != -1) {
        auto found = m_auids.find(auid);
        if (found != m_auids.end() && found->second) return found->second;
    }
    VOR::CPlayer* player = own ? GetScriptPlayer(action.team, action.player)
                               : GetScriptPlayer(action.targetTeam, action.targetPlayer);
    if (!player) return nullptr;
    const std::wstring& name = own ? action.cardName : action.targetCardName;
    const int32_t landType = own ? action.landType : -1;
    VOR::CObject* object = DebugOperations::FindInZone(*player, zone, name, landType);
    // A tie is made once and not replaced, so later lookups of the number cannot drift to another
    // card of the same name.
    if (object && auid != -1 && !m_auids.count(auid)) m_auids[auid] = object;
    return object;
}

// The amount counts the repeats after the first success: 2 goes to 1, then 0, and the third
// success finishes the action. With an amount of 0 or more a miss changes nothing, so the step is
// tried again on later idle frames until it works or times out.
void AutomationManager::repeatStep(AutomationAction& action, bool found)
{
    if (found) {
        if (action.amount == 0) m_actionFinished = true;
        else if (action.amount > 0) --action.amount;
        // -1 repeats until nothing matches
    } else if (action.amount == -1) {
        m_actionFinished = true;
    }
}

// With no seat automated and the turn released, the duel goes on without the script and
// checkWinConditions starts to count turns.
void AutomationManager::relinquish()
{
    m_holdsTurn = false;
    m_automated.fill(false);
    m_host.SetDebugSwitches(false);
    m_cleanupAllowed = true;
}

// Runs on each idle frame until something sets m_actionFinished. Leaving the flag false is how an
// action waits for its moment or repeats, with the action time-out as the limit, so a new kind
// must set it on every path that is done.
void AutomationManager::applyAction(VOR::CDuel& duel, AutomationAction& action)
{
    using namespace VOR;
    const int32_t kind = action.kind;
    const bool needsPlayer = kind != ACTION_SAVE_AND_QUIT && kind != ACTION_TRIGGERED_ABILITIES_SET_ENABLED &&
                             kind != ACTION_STATE_BASED_ACTIONS_SET_ENABLED && kind != ACTION_RELINQUISH_CONTROL &&
                             kind != ACTION_SOLVE;
    CPlayer* player = needsPlayer && action.team != -1 ? GetScriptPlayer(action.team, action.player) : nullptr;
    if (needsPlayer && !player) return; // waits: the time-out names the line
    switch (kind) {
    case ACTION_SET_LIFE:
        player->SetLifeTotal(action.amount, true);
        m_actionFinished = true;
        break;
    case ACTION_DRAW_CARDS:
        // An amount of -1 draws the whole library.
        player->DrawCards(action.amount == -1 ? player->GetLibraryCount() : action.amount);
        m_actionFinished = true;
        break;
    case ACTION_GO_TO_TURN_STEP: goToTurnStep(duel, action, player); break;
    case ACTION_UNTAP_LAND:
        // With neither an amount nor a land type given, one call does the whole job; otherwise
        // each idle frame handles one step through repeatStep.
        if (action.amount == -1 && action.landType == -1) {
            player->UntapPermanents(true);
            m_actionFinished = true;
        } else {
            repeatStep(action, DebugOperations::SetLandTapped(*player, action.landType, false));
        }
        break;
    case ACTION_TAP_LAND:
        if (action.amount == -1 && action.landType == -1) {
            DebugOperations::TapAllLands(*player);
            m_actionFinished = true;
        } else {
            repeatStep(action, DebugOperations::SetLandTapped(*player, action.landType, true));
        }
        break;
    case ACTION_UNTAP_CARD: repeatStep(action, DebugOperations::SetTapped(*player, action.cardName, false)); break;
    case ACTION_TAP_CARD: repeatStep(action, DebugOperations::SetTapped(*player, action.cardName, true)); break;
    case ACTION_PLAY_LAND: {
        // The script may play more lands than a turn allows.
        if (player->GetLandsPlayed() != 0 && action.amount >= -1) player->SetLandsPlayed(player->GetLandsPlayed() - 1);
        bool anyInHand = false;
        bool played = false;
        // The list is a copy, because playing a card takes it out of the hand while the loop runs.
        const std::vector<CObject*> hand = player->GetHand();
        for (CObject* object : hand) {
            if (!object->HasCardType(CARD_TYPE_LAND)) continue;
            if (action.landType != -1 && DebugOperations::LandType(*object) != action.landType) continue;
            if (!action.cardName.empty() && !DebugOperations::NameMatches(*object, action.cardName)) continue;
            anyInHand = true;
            if (object->CheckPlayable(player, nullptr, false, false, false, nullptr, false) != PLAYABLE) continue;
            played = object->Play(player, false, false, false, nullptr);
            if (played) break;
        }
        if (action.amount == -1 && !anyInHand) m_actionFinished = true;
        else repeatStep(action, played);
        break;
    }
    case ACTION_PLAY_CARD:
    case ACTION_PLAY_QUERY_CARD: {
        // The target is found before the card is played, since the rules ask for it through
        // CommandObject and CommandPlayer while the card is being played. It is stored in the
        // action, so later frames do not search again. A named card is looked for on the
        // battlefield first, then in the hand.
        if (kind == ACTION_PLAY_QUERY_CARD && action.targetTeam != -1 && !action.targetCard && !action.targetPlayerObject) {
            if (!action.targetCardName.empty()) {
                action.targetCard = FindActionCard(action, false, ZONE_BATTLEFIELD);
                if (!action.targetCard) action.targetCard = FindActionCard(action, false, ZONE_HAND);
            } else if (action.targetPlayer != -1) {
                action.targetPlayerObject = GetScriptPlayer(action.targetTeam, action.targetPlayer);
            }
        }
        bool played = false;
        const std::vector<CObject*> hand = player->GetHand();
        for (CObject* object : hand) {
            if (!DebugOperations::NameMatches(*object, action.cardName)) continue;
            if (object->CheckPlayable(player, nullptr, false, false, false, nullptr, false) != PLAYABLE) continue;
            // Tied before the play, while the object is at hand, so that later actions can follow
            // the card by its number once it has left the hand.
            if (action.auid != -1 && !m_auids.count(action.auid)) m_auids[action.auid] = object;
            played = object->Play(player, false, false, false, nullptr);
            if (played) break;
        }
        // The rules answer the card's questions from a PLAY_QUERY_CARD action and finish it.
        if (kind == ACTION_PLAY_CARD) repeatStep(action, played);
        else if (played && !action.targetCard && !action.targetPlayerObject && action.colour == AUTOMATION_NO_COLOUR)
            m_actionFinished = true;
        break;
    }
    case ACTION_MOVE_CARD:
        if (FindActionCard(action, true, ZONE_HAND)) {
            repeatStep(action, DebugOperations::MoveCardToZone(*player, action.cardName, action.zone, false));
        } else {
            repeatStep(action, DebugOperations::MoveCardToZone(*player, action.cardName, action.zone, false));
        }
        break;
    case ACTION_MOVE_CARD_FROM_PLAY:
        repeatStep(action, DebugOperations::MoveCardToZone(*player, action.cardName, action.zone, true));
        break;
    case ACTION_MOVE_LAND:
    case ACTION_MOVE_LAND_FROM_PLAY: {
        CObject* land = FindActionCard(action, true, kind == ACTION_MOVE_LAND ? ZONE_HAND : ZONE_BATTLEFIELD);
        repeatStep(action, DebugOperations::PutObject(duel, land, action.zone));
        break;
    }
    case ACTION_ADD_COUNTER:
    case ACTION_REMOVE_COUNTER: {
        const int32_t amount = kind == ACTION_ADD_COUNTER ? action.amount : -action.amount;
        DebugOperations::ChangeCounters(*player, action.cardName, action.counterName, amount);
        m_actionFinished = true;
        break;
    }
    case ACTION_SAVE_AND_QUIT:
        m_actionFinished = true;
        // endScript may clear m_contents, which holds this very action, so the action must not be
        // used after this call.
        endScript();
        break;
    case ACTION_CURE_CARD:
        DebugOperations::ClearSummoningSickness(*player, action.cardName);
        m_actionFinished = true;
        break;
    case ACTION_OBTAIN_TOKEN: {
        CObject* token = duel.CreateObjectFromSpecName(action.cardName.c_str(), player);
        if (token) token->PutOntoBattlefield(player);
        repeatStep(action, token != nullptr);
        break;
    }
    case ACTION_EQUIP_CARD:
        // A target that stays set keeps the ability from being activated again on the next frames.
        // If the activation is refused the target is cleared, and lookup and activation are tried
        // afresh. The action itself ends when the rules call ConsumeCommand.
        if (!action.targetCard) {
            action.targetCard = FindActionCard(action, false, ZONE_BATTLEFIELD);
            CObject* equipment = FindActionCard(action, true, ZONE_BATTLEFIELD);
            if (action.targetCard && equipment && !DebugOperations::ActivateFirstAbility(*player, *equipment))
                action.targetCard = nullptr;
        }
        break;
    case ACTION_TRIGGERED_ABILITIES_SET_ENABLED:
        duel.GetTriggerStore().SetEnabled(action.enabled);
        m_actionFinished = true;
        break;
    case ACTION_STATE_BASED_ACTIONS_SET_ENABLED:
        duel.GetStateBasedActions().SetStateChecksEnabled(action.enabled);
        m_actionFinished = true;
        break;
    case ACTION_RELINQUISH_CONTROL:
        relinquish();
        m_actionFinished = true;
        break;
    case ACTION_ATTACK_PLAYER: {
        CPlayer* target = GetScriptPlayer(action.targetTeam, action.targetPlayer);
        // Without the target player the action stays unfinished and waits, without counting as a
        // miss.
        if (!target) break;
        CObject* attacker = FindActionCard(action, true, ZONE_BATTLEFIELD);
        bool declared = false;
        if (attacker && !attacker->IsAttacking() && attacker->CanAttack(false) && attacker->CanAttackPlayer(target)) {
            attacker->DeclareAttackOnPlayer(target, false);
            // The result is read back from the attacker, as the declaration may not have taken; a
            // failed one is tried again. Blocks below work the same way.
            declared = attacker->IsAttacking();
        }
        repeatStep(action, declared);
        break;
    }
    case ACTION_BLOCK_ATTACKER: {
        if (!GetScriptPlayer(action.targetTeam, action.targetPlayer)) break;
        CObject* attacker = FindActionCard(action, false, ZONE_BATTLEFIELD);
        CObject* blocker = FindActionCard(action, true, ZONE_BATTLEFIELD);
        bool declared = false;
        if (attacker && blocker && attacker->IsAttacking() && !blocker->IsBlocking() && blocker->CanBlock(false) &&
            blocker->CanBlockAttacker(nullptr, attacker)) {
            blocker->DeclareBlocker(attacker, false);
            declared = blocker->IsBlocking();
        }
        repeatStep(action, declared);
        break;
    }
    case ACTION_SWITCH_CONTROLLER: {
        CPlayer* target = GetScriptPlayer(action.targetTeam, action.targetPlayer);
        if (!target) break;
        CObject* object = FindActionCard(action, true, ZONE_BATTLEFIELD);
        // The base controller's change is an undo record, so stepping back gives the card back.
        if (object && object->GetController() != target) object->SetBaseController(target);
        repeatStep(action, object != nullptr);
        break;
    }
    case ACTION_SOLVE: solve(duel, action); break;
    case ACTION_FOIL_CARD:
    case ACTION_ACTIVATE_EXILE_SHADER:
    case ACTION_ACTIVATE_CARD_ANIMATION:
        // Card models exist only on screen: headless, the card is looked up and the action ends.
        FindActionCard(action, true, ZONE_BATTLEFIELD);
        m_actionFinished = true;
        break;
    // An unknown kind is skipped at once, so that it does not hold the script until the time-out.
    default: m_actionFinished = true; break;
    }
}

// The solver's hold on the duel: the history rolled back to a frame's position, the computer
// opponent settled on it (its workers idle, its thinking restarted).
class AutomationManager::SolverDuel : public ISolverDuel {
public:
    SolverDuel(VOR::CDuel& duel, const Clock& clock, SolveTiming& timing)
        : m_duel(duel), m_clock(clock), m_timing(timing)
    {
    }
    // The position is the number of undo records so far, and RollBack takes the same number to
    // return to that point.
    int32_t UndoPosition() override { return m_duel.GetUndoBuffer().GetRecordCount(); }
    void RollBack(int32_t position) override
    {
        const double start = m_clock();
        // The duel's own roll-back: queries cancelled, the history moved back and the game
        // resumed when the undone line had decided it.
        m_duel.UndoToPosition(position, false);
        VOR::IComputerOpponent& computer = *m_duel.GetServices().computer;
        // The computer's workers may still be thinking about the line just undone, so they are
        // waited for before the thinking restarts from the duel's present action count.
        computer.WaitForWorkersIdle(m_duel, 1000);
        computer.Restart(m_duel, m_duel.GetActionCount());
        m_timing.duelWork += m_clock() - start;
        ++m_timing.rollBacks;
    }
    bool Execute(VOR::CAIDecision& decision) override
    {
        const double start = m_clock();
        const bool done = decision.Execute();
        m_timing.duelWork += m_clock() - start;
        ++m_timing.decisions;
        return done;
    }

private:
    // Held by reference only: solve builds one of these for each step, and it must not outlive
    // that call.
    VOR::CDuel& m_duel;
    const Clock& m_clock;
    SolveTiming& m_timing;
};

// Called on each idle frame while the solve is the current action. The first call hands over seat
// 1, releases the turn and starts the solver; each call then makes one step until the solver says
// it is done.
void AutomationManager::solve(VOR::CDuel& duel, AutomationAction&)
{
    if (!m_solving) {
        m_holdsTurn = false;
        m_automated[1] = false;
        m_host.SetDebugSwitches(false);
        m_solver.Begin();
        // From here on the rules' questions are answered by the solver instead of by the action.
        m_solving = true;
        m_solveStart = m_clock();
    }
    SolverDuel control(duel, m_clock, m_solveTiming);
    if (m_solver.Step(duel, control)) {
        m_solving = false;
        m_actionFinished = true;
        m_solveTiming.total += m_clock() - m_solveStart;
    }
}

// Moves the duel towards the wanted step a little on each idle frame. It is done only when the
// step matches and the active team is the player's own, so the same step in another team's turn is
// passed through.
void AutomationManager::goToTurnStep(VOR::CDuel& duel, AutomationAction& action, VOR::CPlayer* player)
{
    using namespace VOR;
    CTurnStructure& turn = duel.GetTurnStructure();
    const int32_t step = turn.GetStep();
    if (turn.GetActiveTeam() == player->GetTeam() && step == action.step) {
        m_actionFinished = true;
        return;
    }
    // A declaration that is still open would hold the step, so each player still declaring who is
    // allowed to finish does so.
    if (step == STEP_DECLARE_ATTACKERS && duel.GetCombat().GetState() == COMBAT_STATE_DECLARING_ATTACKERS) {
        for (CPlayer* each : duel.GetPlayers())
            if (each->GetDeclarationMode() == COMBAT_STATE_DECLARING_ATTACKERS && each->CanFinishDeclaringAttackers(false))
                each->FinishDeclaringAttackers(false);
    } else if (step == STEP_DECLARE_BLOCKERS && duel.GetCombat().GetState() == COMBAT_STATE_DECLARING_BLOCKERS) {
        for (CPlayer* each : duel.GetPlayers())
            if (each->GetDeclarationMode() == COMBAT_STATE_DECLARING_BLOCKERS && each->CanFinishDeclaringBlockers(false))
                each->FinishDeclaringBlockers(false);
    }
    AutomationAction* previous =
        m_previousAction >= 0 ? &m_contents.actions[size_t(m_previousAction)] : nullptr;
    // After an attack or a block the hold on the turn is released so that combat can go on. The
    // handled mark makes this happen once, as this method runs again on later frames with the same
    // previous action.
    if (previous && !previous->handled &&
        (previous->kind == ACTION_ATTACK_PLAYER || previous->kind == ACTION_BLOCK_ATTACKER) && step >= 4 && step <= 8) {
        m_holdsTurn = false;
        if (RunningScriptKind() != SCRIPT_KIND_CHALLENGE_SOLVE) m_cleanupAllowed = false;
        previous->handled = true;
    }
    // This comes after the block above on purpose: for an attack it overrides the false just set
    // there, while after a block in a script that is not a solve the flag stays false.
    if (previous && previous->kind == ACTION_ATTACK_PLAYER) m_cleanupAllowed = true;
    if (m_holdsTurn) {
        if (step == STEP_END_OF_COMBAT && IsPlayerAutomated(4)) m_cleanupAllowed = true;
    } else if (step == STEP_MAIN_2) {
        m_holdsTurn = true;
    }
    // Nobody else passes for the script's players: a main step that is not the one wanted
    // passes for the active team.
    if ((step == STEP_MAIN_1 || step == STEP_MAIN_2) && turn.GetActiveTeam()) {
        for (CPlayer* each : turn.GetActiveTeam()->GetPlayers())
            if (!each->IsOutOfTheGame()) each->SetPassed(true);
    }
}

// Writes what the duel shows into each assertion's actual value; the comparison comes later, in
// endScript. It needs the teams and objects of a live duel, so it runs before the duel is left. An
// assertion whose player or creature is not found keeps the value it had.
void AutomationManager::EvaluateAssertions()
{
    for (AutomationAssertion& assertion : m_contents.assertions) {
        VOR::CPlayer* player = GetScriptPlayer(assertion.team, assertion.player);
        if (!player) continue;
        switch (assertion.kind) {
        case ASSERT_LIFE_TOTAL: {
            const VOR::CTeam* team = player->GetTeam();
            // When the team shares its life the total is the team's, not the single player's.
            assertion.actual = team && team->SharesLife() ? team->GetLifeTotal() : player->GetLifeTotal();
            break;
        }
        case ASSERT_CARDS_IN_ZONE:
            assertion.actual = DebugOperations::CountInZone(*player, assertion.zone, L"");
            break;
        case ASSERT_CARD_IN_ZONE:
            assertion.actual = DebugOperations::CountInZone(*player, assertion.zone, assertion.cardName);
            break;
        case ASSERT_CREATURE_POWER:
        case ASSERT_CREATURE_TOUGHNESS:
        case ASSERT_CREATURE_DAMAGE: {
            const VOR::CObject* object = DebugOperations::FindInZone(*player, VOR::ZONE_BATTLEFIELD, assertion.cardName, -1);
            if (!object) break;
            const int32_t value = assertion.kind == ASSERT_CREATURE_POWER       ? DebugOperations::CombatPower(*object)
                                  : assertion.kind == ASSERT_CREATURE_TOUGHNESS ? DebugOperations::Toughness(*object)
                                                                                : object->GetDamage();
            // A result of -10000 is taken as 0; other negative values stay as they are, so -2 is
            // compared as -2.
            assertion.actual = value == -10000 ? 0 : value;
            break;
        }
        default: break;
        }
    }
}

void AutomationManager::endScript()
{
    // Several paths lead here, and m_running can stay set for a while after the duel is told to
    // end. The written mark keeps such later calls from producing a second report.
    if (!m_running || m_reportWritten) return;
    m_reportWritten = true;
    m_ending = false;
    m_endTime = m_clock();
    EvaluateAssertions();
    AutomationReportNames names;
    names.kind = RunningScriptKind();
    names.folderName = m_contents.reportFolderName;
    names.fileName = m_contents.reportFileName;
    names.outputName = m_contents.outputName;
    names.start = m_startDate;
    names.repeat = m_current ? m_current->repeatCount : 1;
    const double elapsed = m_endTime - m_startTime;
    // Script errors come first: if there are any, or an error report was written, no normal report
    // follows and the run fails.
    std::string report = m_reports.WriteScriptErrors(names, m_contents.errors);
    const bool clean = report.empty() && m_contents.errors.empty();
    bool passed = clean;
    std::string note;
    if (clean) {
        VOR::CDuel* duel = m_host.GetDuel();
        switch (names.kind) {
        case SCRIPT_KIND_CHALLENGE_BUILD:
            if (duel) report = m_reports.WriteChallengeSave(names, *duel);
            break;
        case SCRIPT_KIND_CHALLENGE_SOLVE: report = m_reports.WriteSolveOverall(names, elapsed); break;
        case SCRIPT_KIND_DUEL:
            if (duel) report = m_reports.WriteDuel(names, elapsed, *duel);
            break;
        case SCRIPT_KIND_UNIT:
            report = m_reports.WriteUnit(names, elapsed, m_contents.assertions);
            for (const AutomationAssertion& a : m_contents.assertions) {
                if (a.expected != a.actual) {
                    passed = false;
                    // Each failure overwrites the note, so it names the last failed assertion; the
                    // report is given them all.
                    note = "assertion at line " + std::to_string(a.line) + " failed";
                }
            }
            break;
        case SCRIPT_KIND_FRONTEND: report = m_reports.WriteFrontEnd(names, elapsed, m_host.MissingTextKeys()); break;
        default: break;
        }
        // A clean script must still leave a report. A duel script whose duel has already gone
        // writes none and so counts as failed.
        if (report.empty()) {
            passed = false;
            note = "no report was written";
        }
    } else {
        note = "script errors";
    }
    for (const AutomationScriptError& error : m_contents.errors) {
        if (error.code != SCRIPT_ERROR_FATAL_ERROR) continue;
        // RecordScriptError has already set m_failed for the errors it took, so this catches fatal
        // ones that entered the list another way, and writes one crash report at most.
        if (!m_failed) m_host.WriteCrashReport();
        m_failed = true;
    }
    m_contents.errors.clear();
    recordRun(passed, report, note);
    // A duel script that still has its duel only asks for it to be left here, without resetting;
    // in all other cases the state is cleared at once so that the next Update can go on.
    if (isDuelScript(names.kind) && m_host.GetDuel()) m_host.LeaveDuel();
    else ResetScriptState();
}

// Without a current script, as in a start-up failure, the record names the batch's path with
// repeat 0.
void AutomationManager::recordRun(bool passed, const std::string& report, const std::string& note)
{
    AutomationRunRecord run;
    run.kind = m_current ? m_current->kind : SCRIPT_KIND_NONE;
    run.path = m_current ? scriptPath(*m_current, m_batchPath) : m_batchPath;
    run.repeat = m_current ? m_current->repeatCount : 0;
    run.passed = passed;
    run.report = report;
    run.seconds = m_clock() - m_startTime;
    run.note = note;
    m_runs.push_back(run);
}

// ---- front-end scripts -----------------------------------------------------------------------------

void AutomationManager::commandStepDone(AutomationCommand& command)
{
    // The count is the number of runs: 3 goes to 2, then 1, and the third run finishes the
    // command. A count of 0 or less never finishes here, so the command repeats until a forced
    // reset or the time-out.
    if (command.count == 1) m_commandFinished = true;
    else if (command.count > 1) --command.count;
}

void AutomationManager::runFrontEndScript()
{
    // When the host has reset its forced controls, the current command is cut short and the script
    // goes on with the next one at the coming tick.
    if (m_host.TakeForcedControlsReset()) {
        if (m_currentCommand >= 0 && size_t(m_currentCommand) < m_contents.commands.size())
            m_contents.commands[size_t(m_currentCommand)].count = 1;
        m_commandFinished = true;
    }
    const double now = m_clock();
    // Checked on every frame, ahead of the tick test. The index is set to -1 before endScript
    // because ResetScriptState refuses to reset while a front-end command is running.
    if (m_currentCommand >= 0 && size_t(m_currentCommand) < m_contents.commands.size() &&
        now - m_commandStartTime > m_settings.actionTimeout) {
        RecordScriptError(m_contents.commands[size_t(m_currentCommand)].line, SCRIPT_ERROR_BAD_ACTION);
        m_currentCommand = -1;
        endScript();
        return;
    }
    if (now - m_lastCommandTick < COMMAND_TICK_SECONDS) return;
    m_lastCommandTick = now;
    if (m_commandFinished) {
        m_previousCommand = m_currentCommand;
        const int32_t next = m_currentCommand + 1;
        // Past the last command the index becomes -1, which ends the script just below and also
        // lets the reset through.
        m_currentCommand = size_t(next) < m_contents.commands.size() ? next : -1;
        m_commandStartTime = now;
        m_commandFinished = false;
    }
    if (m_currentCommand < 0) {
        endScript();
        return;
    }
    AutomationCommand& command = m_contents.commands[size_t(m_currentCommand)];
    switch (command.kind) {
    case COMMAND_WAIT:
        // A negative start time means the wait has not begun. The wait is measured in the host's
        // game seconds, not by the manager's clock.
        if (command.startTime < 0.0f) command.startTime = m_host.GameSeconds();
        if (m_host.GameSeconds() - command.startTime > command.waitTime) commandStepDone(command);
        return;
    case COMMAND_SCREENSHOT:
        // The path doubles as the sign of a request under way: it is set when the picture is asked
        // for and cleared when the host has taken it, so later ticks only poll. If no path can be
        // built it stays empty and the next tick tries again.
        if (m_screenshotPath.empty()) {
            AutomationReportNames names;
            names.kind = SCRIPT_KIND_FRONTEND;
            names.folderName = m_contents.reportFolderName;
            names.fileName = m_contents.reportFileName;
            names.start = m_startDate;
            names.repeat = m_current ? m_current->repeatCount : 1;
            std::filesystem::path folder, base;
            if (m_reports.BuildPaths(AutomationReport::SubFolder(SCRIPT_KIND_FRONTEND), names, folder, base)) {
                // The number counts the pictures taken by this script, so the names end in 0.jpg,
                // 1.jpg and so on.
                m_screenshotPath = base.string() + std::to_string(m_screenshots) + ".jpg";
                m_host.RequestScreenshot(m_screenshotPath);
            }
        }
        if (m_host.TakeScreenshotTaken()) {
            commandStepDone(command);
            ++m_screenshots;
            m_screenshotPath.clear();
        }
        return;
    case COMMAND_CHEAT_WIN_DUEL:
    case COMMAND_CHEAT_LOSE_DUEL:
        if (VOR::CDuel* duel = m_host.GetDuel()) {
            VOR::CTeam* team = duel->GetTeamAt(0);
            // Both cheats act for the first player of team 0: a win goes through that player's
            // team, a loss through the player. Without a duel the command still counts as done.
            VOR::CPlayer* first = team && !team->GetPlayers().empty() ? team->GetPlayers().front() : nullptr;
            if (first && command.kind == COMMAND_CHEAT_WIN_DUEL) first->GetTeam()->WinGame();
            else if (first) first->LoseGame();
            duel->ProcessIdle();
        }
        break;
    default:
        // A kind without a menu control gives a negative number and simply counts as done.
        if (const int32_t control = AutomationNames::ForcedControl(command.kind); control >= 0)
            m_host.ForceMenuControl(control, command.kind != COMMAND_CONTROLLER_START);
        break;
    }
    commandStepDone(command);
}
