/*
 * Builds the Lua states that card scripts run in and gives them out one at a time. A table of
 * class rows drives the registration: each used slot gets a state, the rows with a fill function
 * add their methods to metatables there, and a garbage collection follows. Shared files and chunks
 * then run slot by slot, so that the states hold the same globals. Claiming needs those states to
 * exist and ResetClaims to have been called; it works on a counter under a mutex. Registration and
 * script runs read the slots without that mutex, so no other thread may create or delete states
 * meanwhile.
 */
#include "rules/duel/ScriptSystem.h"

#include "engine/data/TextTable.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaClassRegistry.h"
#include "engine/script/LuaObjectRef.h"
#include "engine/script/LuaScriptSource.h"
#include "engine/script/LuaStack.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Thread.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Damage.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelCharacteristics.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TargetSorter.h"
#include "rules/duel/Team.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/UndoInterrogation.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace VOR {

namespace {

// Names the live script system without owning it. It is atomic, so a reader on another thread gets
// either null or a complete pointer.
std::atomic<CScriptSystem*> g_instance{nullptr};

template <class T>
void Fill(lua_State* L)
{
    CLuaClass<T>::FillMetatable(L);
}

// The registration order of the rules classes. The duel fills "__ScriptSystem" a second time,
// after the script system, so duels and the script system share one script class. Rows without
// a fill function are classes whose script face is not built yet.
constexpr RulesClassEntry RULES_CLASSES[] = {
    {1, "__TemporaryEffect", "VOR::CTemporaryEffect", &Fill<CTemporaryEffect>},
    {2, "__ScriptSystem", "VOR::CScriptSystem", &Fill<CScriptSystem>},
    {3, "__Characteristics", "VOR::CCardCharacteristics", &Fill<CCardCharacteristics>},
    {4, "__PlayerCharacteristics", "VOR::CPlayerCharacteristics", &Fill<CPlayerCharacteristics>},
    {5, "__DuelCharacteristics", "VOR::CDuelCharacteristics", &Fill<CDuelCharacteristics>},
    {6, "__Object", "VOR::CObject", &Fill<CObject>},
    {7, "__CardSpec", "VOR::CCardSpec", &Fill<CCardSpec>},
    {8, "__Team", "VOR::CTeam", &Fill<CTeam>},
    {9, "__Player", "VOR::CPlayer", &Fill<CPlayer>},
    {10, "__CardType", "VOR::CCardType", &Fill<CCardType>},
    {11, "__Supertype", "VOR::CSupertype", &Fill<CSupertype>},
    {12, "__SubType", "VOR::CSubType", &Fill<CSubType>},
    {13, "__Filter", "VOR::CFilter", &Fill<CFilter>},
    {14, "__SubFilter", "VOR::CSubFilter", &Fill<CSubFilter>},
    {15, "__Sorter", "VOR::CTargetSorter", &Fill<CTargetSorter>},
    {16, "__Colour", "VOR::CColour", &Fill<CColour>},
    {17, "__Ability", "VOR::CAbility", &Fill<CAbility>},
    {18, "__ScriptSystem", "VOR::CDuel", &Fill<CDuel>},
    {19, "__Damage", "VOR::CDamage", &Fill<CDamage>},
    {20, "__DataChest", "VOR::CDataChest", &Fill<CDataChest>},
    {21, "__UndoInterrogation", "VOR::CUndoInterrogation", &Fill<CUndoInterrogation>},
};
// Stops the build when a row is added or dropped without changing RULES_CLASS_COUNT in the header.
static_assert(std::size(RULES_CLASSES) == CScriptSystem::RULES_CLASS_COUNT);

// Whether an earlier row of the table, already registered in this pass, has the same name.
bool RegisteredEarlier(size_t row)
{
    // Rows without a fill function are passed over, since they made no metatable to extend. For
    // the duel's row (order 18) the scan meets order 2 with the same name and answers true, so the
    // duel's methods join the existing class.
    for (size_t i = 0; i < row; ++i)
        if (RULES_CLASSES[i].fill && std::strcmp(RULES_CLASSES[i].scriptName, RULES_CLASSES[row].scriptName) == 0)
            return true;
    return false;
}

void RegisterInState(QV::CLua& state)
{
    // RegisteredEarlier looks at the table and not at the state. A second registration of the same
    // state therefore announces the first row of each name as a new class again.
    for (size_t row = 0; row < std::size(RULES_CLASSES); ++row) {
        const RulesClassEntry& entry = RULES_CLASSES[row];
        if (!entry.fill) continue;
        // A second class of the same name fills the metatable the first one made.
        qv_Lua_RegisterClass(state, entry.scriptName, RegisteredEarlier(row), entry.fill);
    }
}

} // namespace

const LuaMethodEntry<CScriptSystem>* CScriptSystem::LuaMethods()
{
    // The script system itself adds no methods: card scripts reach the duel's through the same
    // class name.
    static const LuaMethodEntry<CScriptSystem> methods[] = {{nullptr}};
    return methods;
}

// The clamp keeps later slot loops inside the fixed array of 8. No state exists yet after
// construction: the slots stay null until CreateStates.
CScriptSystem::CScriptSystem(int32_t stateCount) : m_stateCount(ClampStateCount(stateCount))
{
    g_instance.store(this);
}

CScriptSystem::~CScriptSystem()
{
    DestroyStates();
    CScriptSystem* self = this;
    // Withdraws the pointer only if it still names this object, so destroying an older system
    // leaves a newer published one in place. The exchange takes the expected value by reference,
    // hence the local copy of this.
    g_instance.compare_exchange_strong(self, nullptr);
}

CScriptSystem* CScriptSystem::Instance() { return g_instance.load(); }

int32_t CScriptSystem::ClampStateCount(int32_t count) { return std::clamp(count, MIN_STATES, MAX_STATES); }

namespace {

ICharacteristicsPlayer* readScriptPlayer(IStack& stack) { return qv_Lua_PopTableObjectOrNil<CPlayer>(stack); }

// A key without a text (or no table yet) is missing: the push shows the key marked as such.
bool lookUpText(const std::wstring& key, std::wstring* text)
{
    if (!qv_TextTable_Instance() || !qv_TextTable_Contains(key)) return false;
    *text = qv_TextTable_Find(key);
    return true;
}

} // namespace

void CScriptSystem::InstallScriptHooks()
{
    CCardCharacteristics::SetScriptPlayerReader(readScriptPlayer);
    qv_Lua_SetTextLookup(lookUpText);
}

int32_t CScriptSystem::DefaultStateCount()
{
    const int processors = GetProcessorCount();
    // One processor gives 1, which the clamp raises to 2; four give 3; sixteen give 15, cut to 8.
    return ClampStateCount(processors > 1 ? processors - 1 : processors);
}

QV::CLua* CScriptSystem::GetState(int32_t slot) const
{
    // The limit is the count in use, not the array size: with 3 states, slot 3 gives null although
    // the array has 8 places. A slot in range also gives null while its state has not been made.
    if (slot < 0 || slot >= m_stateCount) return nullptr;
    return m_states[size_t(slot)].get();
}

void CScriptSystem::CreateStates()
{
    for (int32_t slot = 0; slot < m_stateCount; ++slot)
        if (!m_states[size_t(slot)]) m_states[size_t(slot)] = std::make_unique<QV::CLua>();
}

void CScriptSystem::RegisterRulesClasses()
{
    CreateStates();
    for (int32_t slot = 0; slot < m_stateCount; ++slot)
        if (QV::CLua* state = m_states[size_t(slot)].get()) RegisterInState(*state);
    ForEachState();
}

// Takes no callback despite the name: collecting garbage is all it does. Slots without a state are
// passed over.
void CScriptSystem::ForEachState()
{
    for (int32_t slot = 0; slot < m_stateCount; ++slot)
        if (QV::CLua* state = m_states[size_t(slot)].get()) state->CollectGarbage();
}

int CScriptSystem::RunFileInAllStates(const char* fileName)
{
    if (!fileName || !*fileName) return QV_ERR_NOT_FOUND;
    for (int32_t slot = 0; slot < m_stateCount; ++slot) {
        QV::CLua* state = m_states[size_t(slot)].get();
        // A used slot without a state would silently miss the file's globals.
        if (!state) return QV_ERR_NOT_FOUND;
        const int result = state->DoFile(fileName);
        // Stopping here leaves the earlier slots with the file's globals and the later ones
        // without them; nothing is rolled back.
        if (result != 0) return result;
    }
    return 0;
}

int CScriptSystem::LoadChunkInAllStates(QV::CLuaScriptSource* source)
{
    if (!source) return 0;
    int first = 0;
    for (int32_t slot = 0; slot < m_stateCount; ++slot) {
        QV::CLua* state = m_states[size_t(slot)].get();
        if (!state) continue;
        // The first state compiles the text; the others load the compiled chunk.
        int status = state->LoadChunk(*source);
        // A load that succeeds but leaves no data in the source has nothing to run and counts as
        // success.
        if (status == 0 && source->Data()) status = qv_Lua_RunSourceDroppingResults(*state, *source);
        // Keeps the earliest failure: statuses 0, 2, 3 over three slots return 2.
        if (status != 0 && first == 0) first = status;
    }
    return first;
}

void CScriptSystem::DestroyStates()
{
    // The lock keeps CreateThreadState from picking up a state while it is being deleted. It does
    // not protect a duel that already holds one.
    std::lock_guard<std::mutex> guard(m_claimLock);
    for (auto& state : m_states) state.reset();
    m_claims = -1;
}

void CScriptSystem::ReleaseWorkerStates()
{
    std::lock_guard<std::mutex> guard(m_claimLock);
    // Slot 0 keeps its state and globals. States made later for the other slots have had neither
    // the rules classes nor the shared scripts, so both must be run again before use.
    for (size_t slot = 1; slot < m_states.size(); ++slot) m_states[slot].reset();
    m_claims = -1;
}

void CScriptSystem::ResetClaims()
{
    std::lock_guard<std::mutex> guard(m_claimLock);
    // Restarts the numbering without taking back states handed out before, so the duels holding
    // them must be gone or slot 0 goes out twice.
    m_claims = 0;
}

bool CScriptSystem::CreateThreadState(QV::CLua*& state, int32_t& companion)
{
    std::lock_guard<std::mutex> guard(m_claimLock);
    if (m_claims < 0 || m_claims >= m_stateCount) return false;
    QV::CLua* next = m_states[size_t(m_claims)].get();
    if (!next) return false;
    state = next;
    // The companion is the counter after the claim. With 2 states the calls give slot 0 with
    // companion 1, then slot 1 with companion 2, and the third fails because 2 is not below the
    // count.
    companion = ++m_claims;
    return true;
}

int32_t CScriptSystem::ClaimCounter() const
{
    std::lock_guard<std::mutex> guard(m_claimLock);
    return m_claims;
}

std::span<const RulesClassEntry> CScriptSystem::RulesClassTable() { return RULES_CLASSES; }

bool CScriptSystem::HasClassMetatable(lua_State* L, const char* scriptName)
{
    return qv_Lua_HasClassMetatable(L, scriptName);
}

} // namespace VOR
