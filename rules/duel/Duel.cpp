#include "rules/duel/Duel.h"

#include "engine/script/Lua.h"
#include "engine/script/LuaStack.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TargetSorter.h"
#include "rules/duel/Team.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TokenGroup.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include <mutex>
#include <thread>

namespace VOR {

namespace {

std::atomic<CDuel*> g_mainDuel{nullptr};

std::mutex& duelNumberLock()
{
    static std::mutex lock;
    return lock;
}
// How many live duels hold each duel number. A number is free again once its duel is gone: the
// per-number tables (object serials, land pool cursors) have only a few slots, and numbers that
// only ever grew ran past them once enough copies had come and gone, leaving a copy's cards of
// one kind with the same id.
std::vector<int32_t> g_duelNumbersHeld;

} // namespace

// ---- construction ----------------------------------------------------------------------------------

CDuel::CDuel(const CDuelConfig& config, const DuelServices& services, void* searchContext)
    : m_services(services.Resolved()), m_searchContext(searchContext)
{
    m_triggers = std::make_unique<CTriggerStore>();
    m_temporaryEffects = std::make_unique<CTemporaryEffectList>(*this);
    if (!services.events) m_services.events = m_triggers.get();
    m_triggers->SetFollowed(!searchContext && (services.notices || services.tutorial));
    m_turn = std::make_unique<CTurnStructure>(*this);
    m_scratchChests = std::make_unique<CDataChestPool>(this, CDataChestPool::SCRATCH_SIZE, false);
    m_loggedChests = std::make_unique<CDataChestPool>(this, CDataChestPool::LOGGED_SIZE, true);
    m_stack = std::make_unique<CStack>(*this);
    m_stack->SetSpellRules(&CObject::SpellRules());
    m_queries = std::make_unique<CQueryPool>(*this);
    m_stateBased = std::make_unique<CStateBasedActions>(*this);
    m_combat = std::make_unique<CCombat>(*this);
    m_targetSorter = std::make_unique<CTargetSorter>();
    m_zoneState = std::make_unique<CDuelZoneState>();
    m_config = config;
    m_undo.SetDuel(this);
    m_undo.SetActionSource(&m_actionCount);
    m_interrogation.Link(this);
    // Every new duel starts with the autosave off; only a deliberate switch turns it on.
    SetAutoSaveEnabled(false);
    CDuel* mainDuel = searchContext ? MainDuel() : nullptr;
    m_counterTypes.CopyFromMainDuel(*this, mainDuel ? &mainDuel->m_counterTypes : nullptr);
    IShellServices* shell = m_services.shell;
    IPlayerDataServices* playerData = m_services.playerData;
    m_undo.SetRestoreTest([shell, playerData] {
        return shell->IsRestoringSavedDuel() && !playerData->ChallengeKeepsHistory();
    });
}

std::unique_ptr<CDuel> CDuel::Create(const CDuelConfig& config, const DuelServices& services, std::string& error,
                                     void* searchContext)
{
    error.clear();
    if (!config.Validate(error)) return nullptr;
    std::unique_ptr<CDuel> duel(new CDuel(config, services, searchContext));
    if (!duel->build(error)) return nullptr;
    return duel;
}

bool CDuel::build(std::string& error)
{
    if (!m_searchContext) {
        CDuel* expected = nullptr;
        g_mainDuel.compare_exchange_strong(expected, this);
    }
    assignDuelNumber();

    // Nothing that happens while the duel is being built is history.
    UndoSuppressScope quiet(m_undo);

    m_gameType = m_config.gameType;
    m_setupValueB = m_config.setupValueB;
    m_setupValueC = m_config.setupValueC;
    m_teamsRemaining = m_config.teamCount;

    // The main duel takes the first script state; each search copy, built on its worker's
    // thread, the next one, so no two threads ever run scripts in one state.
    if (CScriptSystem* scripts = CScriptSystem::Instance()) {
        if (IsMainDuel()) scripts->ResetClaims();
        if (!scripts->CreateThreadState(m_scriptState, m_scriptCompanion)) {
            m_scriptState = nullptr;
            m_scriptCompanion = 0;
        }
    }

    m_settings = DuelSettings::Read(m_services.shell->GetGeneralConfig(), m_gameType);
    // The sizes are bounded when read; a machine that still cannot give the room fails the
    // duel with a reason instead of ending the program.
    if (!m_stack->Reserve(m_settings.stackSize)) {
        error = "the stack could not reserve " + std::to_string(m_settings.stackSize) + " entries";
        return false;
    }
    if (!m_undo.ReserveAndRenumber(m_settings.undoSize)) {
        error = "the undo history could not reserve " + std::to_string(m_settings.undoSize) + " records";
        return false;
    }

    if (!createTeams()) {
        error = "the duel's teams could not be made";
        return false;
    }
    // Object ids carry a per-duel serial of their card: starting every duel's serials (and its
    // land pool cursors) afresh gives the same decks the same ids in every duel of that number.
    if (CDataLoader* loader = CDataLoader::Instance()) {
        loader->ResetObjectSerials(m_duelNumber);
        loader->ResetLandPoolCursors(m_duelNumber);
    }
    // The main duel is known to the card reader before its own cards are fetched: a card read
    // while no main duel exists is read again once one does (its counter types and ability
    // identifiers are only registered then), and that read must be this duel's, here, before
    // any search copy is built. Read later, on a worker's thread while it builds its copy, it
    // would put a second card in the table, and the copies' objects would hold other abilities
    // than the main duel's objects of the same ids.
    if (IsMainDuel()) {
        if (CDataLoader* loader = CDataLoader::Instance()) {
            loader->SetMainDuelExists(true);
            // The card reader names counter types in costs and scores while a main duel exists.
            loader->duelHooks.registerCounterType = [this](std::wstring_view name, int32_t) {
                return static_cast<int32_t>(m_counterTypes.Register(name));
            };
        }
        preloadLandPool();
    }
    if (!setup(error)) return false;
    if (m_services.network->IsNetworkGame()) {
        // The seats work on private copies made during set-up; the record keeps only names.
        for (int32_t t = 0; t < m_config.teamCount; ++t) {
            for (int32_t k = 0; k < m_config.teamSizes[static_cast<size_t>(t)]; ++k) {
                m_config.teams[static_cast<size_t>(t)].slots[static_cast<size_t>(k)].deck.reset();
            }
        }
    }

    const int32_t difficulty = m_services.shell->IsStartingUp() ? 0 : m_services.playerData->PrimaryDifficulty();
    SetAIDifficulty((difficulty == 0 || difficulty == 1) ? difficulty : 2);
    m_objectSlots.Create(*this);
    publishScriptObject();
    m_constructed = true;
    return true;
}

void CDuel::SetScriptState(QV::CLua* state, int32_t companion)
{
    m_scriptState = state;
    m_scriptCompanion = companion;
    publishScriptObject();
}

// Card scripts reach their duel through the state's global table under the integer key 5.
void CDuel::publishScriptObject()
{
    if (!m_scriptState) return;
    QV::CLuaStack stack(m_scriptState->Thread());
    if (!CScriptSystem::HasClassMetatable(stack.GetLuaThread(), LuaClassName())) return;
    CLuaClass<CDuel>::PushOrNil(stack, this);
    stack.SetGlobalIndexed(5);
}

void CDuel::assignDuelNumber()
{
    std::lock_guard<std::mutex> guard(duelNumberLock());
    size_t number = 0;
    // The main duel is always number 0; any other duel takes the lowest number no live duel holds.
    if (g_mainDuel.load() != this)
        while (number < g_duelNumbersHeld.size() && g_duelNumbersHeld[number] > 0) ++number;
    if (number >= g_duelNumbersHeld.size()) g_duelNumbersHeld.resize(number + 1, 0);
    ++g_duelNumbersHeld[number];
    m_duelNumber = static_cast<int32_t>(number);
    m_holdsDuelNumber = true;
}

void CDuel::releaseDuelNumber()
{
    if (!m_holdsDuelNumber) return;
    std::lock_guard<std::mutex> guard(duelNumberLock());
    const size_t number = static_cast<size_t>(m_duelNumber);
    if (number < g_duelNumbersHeld.size() && g_duelNumbersHeld[number] > 0) --g_duelNumbersHeld[number];
    m_holdsDuelNumber = false;
}

CDuel* CDuel::MainDuel()
{
    return g_mainDuel.load();
}

bool CDuel::createTeams()
{
    for (int32_t t = 0; t < m_config.teamCount; ++t) {
        const CDuelTeamRecord& record = m_config.teams[static_cast<size_t>(t)];
        const int32_t life = record.startingLife != 0 ? record.startingLife : m_settings.startingLife;
        addTeam(std::make_unique<CTeam>(this, record.name, life, t + 1, m_gameType == GAME_TYPE_TWO_HEADED));
    }
    return static_cast<int32_t>(m_teams.size()) == m_config.teamCount;
}

void CDuel::addTeam(std::unique_ptr<CTeam> team)
{
    CTeam* raw = team.get();
    raw->LinkNeighbours(m_lastTeam, nullptr);
    if (m_lastTeam) m_lastTeam->SetNextTeam(raw);
    else m_firstTeam = raw;
    m_lastTeam = raw;
    m_teams.push_back(std::move(team));
}

// ---- readiness and destruction ---------------------------------------------------------------------

bool CDuel::WaitUntilReady()
{
    if (!m_constructed) return false;
    if (m_running) return true;
    for (CPlayer* player : m_players) m_services.playerData->ClearDuelStatistics(*player);
    if (m_hasAIContext && !m_services.computer->WaitForWorkersIdle(*this, AI_WAIT_TIMEOUT_MS)) return false;
    SetRunning(true);
    return true;
}

CDuel::~CDuel()
{
    m_destroying = true;
    m_running = false;
    // The computer opponent's workers read this duel's objects while they search (a search's
    // decisions name them): they stop before anything here goes.
    if (m_hasAIContext) {
        m_services.computer->DestroyContext(*this);
        m_hasAIContext = false;
    }
    // An open query names its player and may have a box on screen: it is closed while both
    // still exist, not when the pool goes after the teams.
    CancelAllQueries();
    for (size_t i = 0; i < m_zoneIterators.size(); ++i) {
        m_zoneIterators[i].Release();
        m_zoneInUse[i] = false;
    }
    {
        // Chests drop their objects' references while the objects still exist, the
        // last-known-information slots they may name among them.
        UndoSuppressScope quiet(m_undo);
        m_stack->Clear();
        m_triggers->Clear();
        m_temporaryEffects->Clear();
        m_loggedChests->ClearAll();
        m_scratchChests->ClearAll();
    }
    m_objectSlots.DestroyAll();
    // The teams own the players, and the players their objects; they leave the object map as
    // they go, so the map outlives them.
    std::vector<std::unique_ptr<CTeam>> teams;
    teams.swap(m_teams);
    // The plane cards are owned by the duel but name their controller as owner: they go first.
    m_planeDeck.clear();
    m_planeDeckObjects.Release();
    m_planarController = nullptr;
    m_firstTeam = m_lastTeam = nullptr;
    m_players.clear();
    m_seats = {};
    teams.clear();
    // The tokens go as the cards do: after the teams, while the object map they leave still exists.
    m_tokenGroups.clear();
    releaseDuelNumber();
    CDuel* self = this;
    if (g_mainDuel.compare_exchange_strong(self, nullptr)) {
        if (CDataLoader* loader = CDataLoader::Instance()) {
            loader->SetMainDuelExists(false);
            loader->duelHooks.registerCounterType = nullptr;
        }
    }
}

// ---- teams -----------------------------------------------------------------------------------------

CTeam* CDuel::GetActiveTeam() const { return m_turn->GetActiveTeam(); }

CTeam* CDuel::GetTeamAt(int32_t index) const
{
    const uint8_t slot = static_cast<uint8_t>(index);
    if (slot >= m_teams.size()) return nullptr;
    return m_teams[slot].get();
}

CTeam* CDuel::FindTeamById(int32_t id) const
{
    for (const auto& team : m_teams) {
        if (team->GetUniqueId() == id) return team.get();
    }
    return nullptr;
}

bool CDuel::NoLocalTeam() const
{
    for (const auto& team : m_teams) {
        if (team->HasLocalHuman()) return false;
    }
    return true;
}

} // namespace VOR
