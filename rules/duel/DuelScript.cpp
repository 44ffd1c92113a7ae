// The duel's side of card scripts: the two chunk runners with their effect context, and the
// "__ScriptSystem" methods through which card scripts read and steer the duel.
#include "rules/duel/Duel.h"

#include "engine/data/TextTable.h"
#include "engine/script/IStack.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaChunkEnvironment.h"
#include "engine/script/LuaObjectRef.h"
#include "engine/script/LuaScriptSource.h"
#include "engine/script/LuaStack.h"
#include "engine/system/Log.h"
#include "engine/system/Utf.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/CardTriggerAbility.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/PowerToughnessShortcut.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TargetSorter.h"
#include "rules/duel/Team.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <string>

namespace VOR {

// ---- chunk runs ------------------------------------------------------------------------------------

namespace {

std::string cardName(const CObject* object)
{
    const CCardSpec* spec = object ? object->GetSpec() : nullptr;
    return spec ? qv_WStrToUtf8(spec->GetKey()) : std::string("(no card)");
}

} // namespace

bool CDuel::PushScriptResult(const char* name) const
{
    return m_scriptState && qv_Lua_PushChunkResult(m_scriptState->Thread(), name);
}

bool CDuel::GetScriptResultBool(const char* name, bool& out) const
{
    if (!PushScriptResult(name)) return false;
    QV::CLuaStack stack(m_scriptState->Thread());
    const int top = stack.Size();
    const bool found = stack.IsBool(top);
    if (found) stack.GetAtBool(top - 1, &out);
    qv_Lua_SetTop(m_scriptState->Thread(), top - 1);
    return found;
}

// Only the main duel tells: a search copy runs the same scripts again and again.
void CDuel::noteScriptError(const std::string& text, bool log)
{
    if (!IsMainDuel()) return;
    if (log) qv_ScriptLog_Printf("ERROR: %s", text.c_str());
    if (m_scriptErrors.size() >= MAX_SCRIPT_ERRORS) return;
    // One line each, as the program shows them.
    std::string line;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            if (!line.empty() && line.back() != ' ') line.push_back(' ');
        } else {
            line.push_back(c);
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (std::find(m_scriptErrors.begin(), m_scriptErrors.end(), line) == m_scriptErrors.end()) m_scriptErrors.push_back(line);
}

// Failures are counted by the chunk's name (a card's chunk keeps its name; an address could be
// taken by another chunk once the first is gone), and an ability is disabled by its card data,
// which lasts as long as the duel.
bool CDuel::isScriptDisabled(const QV::CLuaScriptSource& chunk, const ICardAbility* ability) const
{
    if (m_disabledScripts.empty()) return false;
    if (ability && m_disabledAbilities.count(ability)) return true;
    return !ability && m_disabledScripts.count(chunk.Name());
}

void CDuel::countScriptRun(CObject* object, const QV::CLuaScriptSource& chunk, const ICardAbility* ability, bool failed)
{
    if (!failed) {
        if (!m_chunkFailures.empty()) m_chunkFailures.erase(chunk.Name());
        return;
    }
    ++m_scriptFailures;
    m_lastFailedChunk = chunk.Name();
    if (!m_scriptState->LastErrorText().empty())
        noteScriptError("card " + cardName(object) + ": " + m_scriptState->LastErrorText(), false); // logged by the run
    // A script that fails every time it is asked (a loop that always runs past its budget, an
    // error on every run) would be asked again at every check for the rest of the duel.
    if (++m_chunkFailures[chunk.Name()] < SCRIPT_FAILURE_LIMIT) return;
    m_chunkFailures.erase(chunk.Name());
    m_disabledScripts.insert(chunk.Name());
    if (ability) m_disabledAbilities.insert(ability);
    noteScriptError("card " + cardName(object) + ": the script \"" + chunk.Name() + "\" failed " +
                        std::to_string(SCRIPT_FAILURE_LIMIT) + " times in a row; its ability is disabled for this duel",
                    true);
}

void CDuel::runScript(CObject* object, CPlayer* controller, CDataChest* chest, QV::CLuaScriptSource& chunk,
                      const ICardAbility* ability, bool* answer)
{
    if (isScriptDisabled(chunk, ability)) {
        if (answer) *answer = false;
        return;
    }
    IncrementBusy();
    const DuelEffectContext saved = m_effect;
    m_effect.ability = ability;
    m_effect.object = object;
    m_effect.controller = controller;
    if (chest) m_effect.chest = chest;
    ++m_effect.depth;

    QV::CLuaStack stack(m_scriptState->Thread());
    lua_State* L = stack.GetLuaThread();
    const int below = stack.Size();
    // Each run has its own environment: what one card sets is never what another card sees.
    const int environment = qv_Lua_BeginChunkRun(L);
    const int base = stack.Size();
    // Compiled once in place; a chunk that does not compile is reported at each run.
    const bool compiled = m_scriptState->LoadChunk(chunk) == 0;
    if (compiled) {
        m_scriptState->RunKeptChunk(chunk, L, environment);
        // Only a boolean or a number answers; a string, even one that reads as a number, is no.
        if (answer && m_scriptState->LastStatus() == 0 && stack.Size() > base) {
            const int first = base + 1;
            const bool readable = stack.IsBool(first) || stack.IsNumberValue(first);
            if (!readable || !stack.GetAtBool(base, answer)) *answer = false;
        }
    }
    // A script stopped at the memory limit may have stopped the collector too: it runs again,
    // and the garbage goes, so the next script has its room.
    if (compiled && m_scriptState->LastStatus() == LUA_ERRMEM) qv_Lua_RestartCollector(L);
    // The environment stays readable until the next run (GetScriptResultBool); a chunk that made
    // no functions leaves it nowhere else, so it is emptied and used again after that.
    const bool reusable =
        compiled && qv_Lua_ChunkMakesNoFunctions(chunk.Data(), static_cast<size_t>(chunk.Length()));
    qv_Lua_EndChunkRun(L, environment, reusable);
    // What the chunk left goes, with its environment; what lay below belongs to the caller.
    if (stack.Size() > below) qv_Lua_SetTop(L, below);
    countScriptRun(object, chunk, ability, !compiled || m_scriptState->LastStatus() != 0);

    const int32_t depth = m_effect.depth - 1;
    m_effect = saved;
    m_effect.depth = depth < 0 ? 0 : depth;
    DecrementBusy();
}

bool CDuel::RunScriptCondition(CObject* object, CPlayer* controller, CDataChest* chest, QV::CLuaScriptSource* chunk,
                               const ICardAbility* ability)
{
    if (!chunk) return true;
    if (!m_scriptState) return false;
    bool answer = false;
    runScript(object, controller, chest, *chunk, ability, &answer);
    return answer;
}

void CDuel::RunScriptAction(CDataChest* chest, const ICardAbility* ability, QV::CLuaScriptSource* chunk,
                            CObject* object, CPlayer* controller)
{
    if (!chunk || !m_scriptState) return;
    runScript(object, controller, chest, *chunk, ability, nullptr);
}

bool CDuel::RunPowerToughnessShortcut(const PowerToughnessShortcut& shortcut, const ICardAbility* ability,
                                      QV::CLuaScriptSource* chunk, CObject* object)
{
    if (!chunk || !m_scriptState) return true;
    if (isScriptDisabled(*chunk, ability)) return true;
    // The script reads the object the run is for, or the object it is attached to; nil stops it.
    CObject* target = object && shortcut.ofParent ? object->GetParentObject() : object;
    if (target) {
        CCardCharacteristics& characteristics = target->GetCharacteristics();
        if (characteristics.IsScriptReadOnly()) return false;
        if (shortcut.power != 0) characteristics.AddPower(shortcut.power);
        if (shortcut.toughness != 0) characteristics.AddToughness(shortcut.toughness);
    }
    countScriptRun(object, *chunk, ability, false);
    return true;
}

bool CDuel::FireTriggerEvent(int32_t event, CObject* object)
{
    const DuelEvent fired = DuelEvent::Of(event, object);
    if (Events().Consider(*this, fired)) return false;
    Events().Fire(*this, fired);
    return true;
}

// ---- script class "__ScriptSystem" -----------------------------------------------------------------

CDataChest* CDuel::GetDuelDataChest()
{
    if (!m_duelChest && m_loggedChests) m_duelChest = m_loggedChests->Acquire(CHEST_TAG_DUEL, &m_duelChest);
    return m_duelChest;
}

CPlayer* CDuel::GetNthPlayerInTurnOrder(int32_t n) const
{
    if (n < 0 || n >= static_cast<int32_t>(CountPlayers(false))) return nullptr;
    CTeam* team = GetActiveTeam();
    if (!team) team = m_firstTeam;
    if (!team) return nullptr;
    const bool reversed = GetTurnStructure().IsTurnOrderReversed();
    const auto inGame = [](const CPlayer* player) { return player && !player->IsOutOfTheGame(); };
    // Every seat is visited at most once per round, so a bounded walk finds the n-th or gives up.
    const size_t seats = m_players.size();
    size_t index = 0;
    int32_t seen = -1;
    for (size_t visited = 0; visited < seats * 2 + 2; ++visited) {
        if (index >= team->GetPlayerCount()) {
            team = reversed ? team->GetPreviousTeamWrapped() : team->GetNextTeamWrapped();
            if (!team) return nullptr;
            index = 0;
            continue;
        }
        CPlayer* player = team->GetPlayerAt(static_cast<int32_t>(index++));
        if (!inGame(player)) continue;
        if (++seen == n) return player;
    }
    return nullptr;
}

namespace {

// A stack entry's id argument: the entry, or null when the stack has none with that id.
CStackEntry* popStackEntry(CDuel& duel, IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    return duel.GetStack().FindEntryById(id);
}

} // namespace

int CDuel::LuaEffectDataChest(IStack& stack)
{
    CDataChest* chest = m_effect.chest && m_effect.chest->IsInUse() ? m_effect.chest : nullptr;
    CLuaClass<CDataChest>::PushOrNil(stack, chest);
    return 1;
}

int CDuel::LuaEffectController(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, m_effect.controller);
    return 1;
}

int CDuel::LuaGetCurrentObject(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, m_effect.object);
    return 1;
}

int CDuel::LuaDuelDataChest(IStack& stack)
{
    CLuaClass<CDataChest>::PushOrNil(stack, GetDuelDataChest());
    return 1;
}

int CDuel::LuaGetStep(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(GetTurnStructure().GetStep()));
    return 1;
}

int CDuel::LuaGetPhase(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(GetTurnStructure().GetPhase()));
    return 1;
}

int CDuel::LuaGetTurnNumber(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(GetTurnStructure().GetTurnNumber()));
    return 1;
}

// The id of the extra turn being taken (0 in a normal turn): a script that queued an extra turn
// knows it by the id TakeExtraTurn gave.
int CDuel::LuaGetTurnID(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(GetTurnStructure().GetCurrentExtraTurnId()));
    return 1;
}

int CDuel::LuaTakeAdditionalPhase(IStack& stack)
{
    int32_t phase = 0;
    stack.PopS32(phase);
    GetTurnStructure().AddExtraPhase(phase);
    return 0;
}

int CDuel::LuaSkipStep(IStack&)
{
    GetTurnStructure().SkipStep();
    return 0;
}

int CDuel::LuaSkipPhase(IStack&)
{
    GetTurnStructure().SkipPhase();
    return 0;
}

int CDuel::LuaReverseTurnOrder(IStack&)
{
    GetTurnStructure().ToggleTurnOrder();
    return 0;
}

int CDuel::LuaGetCountersType(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.PushU32(m_counterTypes.FindByName(name));
    return 1;
}

int CDuel::LuaPlusOnePlusOneCounters(IStack& stack)
{
    stack.PushU32(m_counterTypes.PlusOnePlusOne());
    return 1;
}

int CDuel::LuaPlusOnePlusZeroCounters(IStack& stack)
{
    stack.PushU32(m_counterTypes.PlusOnePlusZero());
    return 1;
}

int CDuel::LuaPlusZeroPlusOneCounters(IStack& stack)
{
    stack.PushU32(m_counterTypes.PlusZeroPlusOne());
    return 1;
}

int CDuel::LuaMinusOneMinusOneCounters(IStack& stack)
{
    stack.PushU32(m_counterTypes.MinusOneMinusOne());
    return 1;
}

int CDuel::LuaGetNumberOfPlayers(IStack& stack)
{
    stack.PushU32(CountPlayers(false));
    return 1;
}

int CDuel::LuaGetNthPlayer(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    CLuaClass<CPlayer>::PushOrNil(stack, GetNthPlayerInTurnOrder(n));
    return 1;
}

int CDuel::LuaGetNumberOfStartingPlayers(IStack& stack)
{
    stack.PushU32(CountPlayers(true));
    return 1;
}

int CDuel::LuaGetNthStartingPlayer(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    CPlayer* first = GetFirstPlayer();
    CPlayer* player = n >= 0 ? first : nullptr;
    for (int32_t step = 0; player && step < n; ++step) {
        player = player->GetNextPlayer();
        if (player == first) player = nullptr; // a full round
    }
    CLuaClass<CPlayer>::PushOrNil(stack, player);
    return 1;
}

int CDuel::LuaGetPlayerByGlobalIndex(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    CPlayer* player = GetPlayerByIndex(index);
    if (player && (player->IsOutOfTheGame() || (player->GetTeam() && player->GetTeam()->IsEliminated())))
        player = nullptr;
    CLuaClass<CPlayer>::PushOrNil(stack, player);
    return 1;
}

int CDuel::LuaGetNumberOfTeams(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(GetTeamCount()));
    return 1;
}

int CDuel::LuaGetNthTeam(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    CTeam* team = n >= 0 ? m_firstTeam : nullptr;
    // Past the last team the walk starts again at the first, so only n modulo the count matters.
    const int32_t steps = GetTeamCount() > 0 && n > 0 ? n % GetTeamCount() : 0;
    for (int32_t step = 0; team && step < steps; ++step) team = team->GetNextTeamWrapped();
    CLuaClass<CTeam>::PushOrNil(stack, team);
    return 1;
}

int CDuel::LuaGetGameType(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(m_gameType));
    return 1;
}

int CDuel::LuaGetCurrentCharacteristics(IStack& stack)
{
    CLuaClass<CDuelCharacteristics>::PushOrNil(stack, &m_characteristics);
    return 1;
}

int CDuel::LuaDropIntoDebugger(IStack&) { return 0; }

int CDuel::LuaGetCurrentTeam(IStack& stack)
{
    CLuaClass<CTeam>::PushOrNil(stack, GetTurnStructure().GetActiveTeam());
    return 1;
}

int CDuel::LuaGetActionRepCount(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(m_effect.repetitions));
    return 1;
}

// The "IF" and "ELSE" actions that follow in the same run read the answer: a condition that
// holds runs the IF actions and skips the ELSE ones, one that fails the other way round.
int CDuel::LuaSetActionCondition(IStack& stack)
{
    bool holds = false;
    stack.PopBool(holds);
    if (m_effect.conditionFlag) *m_effect.conditionFlag = !holds;
    return 0;
}

int CDuel::LuaFireTrigger(IStack& stack)
{
    uint32_t event = 0;
    stack.PopU32(event);
    CObject* object = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    stack.PushBool(FireTriggerEvent(static_cast<int32_t>(event), object));
    return 1;
}

int CDuel::LuaCreateDelayedTrigger(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    CDataChest* chest = qv_Lua_PopTableObjectOrNil<CDataChest>(stack);
    if (!m_effect.object) return 0;
    ITriggerAbility* ability = GetTriggerStore().GetCardTriggers().Find(*m_effect.object, index);
    if (ability) GetTriggerStore().AddDelayedTrigger(*this, chest, *ability, *m_effect.object, m_effect.controller);
    return 0;
}

int CDuel::LuaRemoveDelayedTrigger(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    if (!m_effect.object) return 0;
    ITriggerAbility* ability = GetTriggerStore().GetCardTriggers().Find(*m_effect.object, index);
    if (ability)
        GetTriggerStore().RemoveDelayedTrigger(*this, *m_effect.object, *ability, m_effect.controller, nullptr, true);
    return 0;
}

int CDuel::LuaOverrideEvent(IStack&)
{
    GetTriggerStore().OverrideEvent();
    return 0;
}

// Statistics events have no receiver in this game; the text is taken so the call balances.
int CDuel::LuaReportStatsEvent(IStack& stack)
{
    std::string text;
    stack.PopString(text);
    return 0;
}

int CDuel::LuaMessageAllPlayers(IStack& stack)
{
    std::string key;
    stack.PopString(key);
    // A search copy plays nothing out, so only the main duel shows the text.
    if (IsMainDuel()) m_broadcastMessage = qv_TextTable_GetNarrow(key.c_str());
    return 0;
}

int CDuel::LuaSetPlanarDiceNothingOverload(IStack& stack)
{
    int32_t value = 0;
    stack.PopS32(value);
    SetPlanarDieOverride(value);
    return 0;
}

// ---- tokens -----------------------------------------------------------------------------------------

namespace {

// The card of a script's narrow card name, widened character by character; null when unknown.
CardSpecPtr popTokenCard(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader) return nullptr;
    const std::wstring wide(name.begin(), name.end());
    return loader->GetCardByName(wide.c_str(), CARD_LOAD_FULL);
}

int32_t popCount(IStack& stack)
{
    int32_t count = 0;
    stack.PopS32(count);
    return count;
}

CDuel::TokenAttackTarget popAttackTarget(IStack& stack)
{
    CDuel::TokenAttackTarget target;
    if (stack.Size() < 1) return target;
    if (stack.IsNil(1)) stack.Drop(1);
    else if (qv_Lua_IsTableObject<CPlayer>(stack)) target.player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    else if (qv_Lua_IsTableObject<CObject>(stack)) target.starwarden = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    return target;
}

// The optional last argument: read only when one is there.
CDataChest* popOptionalChest(IStack& stack)
{
    return stack.Size() > 0 ? qv_Lua_PopTableObjectOrNil<CDataChest>(stack) : nullptr;
}

} // namespace

int CDuel::LuaPutTokensOntoBattlefield(IStack& stack)
{
    const CardSpecPtr spec = popTokenCard(stack);
    const int32_t count = popCount(stack);
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    CDataChest* chest = popOptionalChest(stack);
    PutTokens(count, spec, player, chest, TokenAttackTarget{}, false);
    return 0;
}

int CDuel::LuaPutTokensOntoBattlefieldTapped(IStack& stack)
{
    const CardSpecPtr spec = popTokenCard(stack);
    const int32_t count = popCount(stack);
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    CDataChest* chest = popOptionalChest(stack);
    PutTokens(count, spec, player, chest, TokenAttackTarget{}, true);
    return 0;
}

int CDuel::LuaPutTokensOntoBattlefieldTappedAndAttacking(IStack& stack)
{
    const CardSpecPtr spec = popTokenCard(stack);
    const int32_t count = popCount(stack);
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    const TokenAttackTarget target = popAttackTarget(stack);
    CDataChest* chest = popOptionalChest(stack);
    PutTokens(count, spec, player, chest, target, true);
    return 0;
}

int CDuel::LuaPutPTTokensOntoBattlefield(IStack& stack)
{
    const CardSpecPtr spec = popTokenCard(stack);
    const int32_t count = popCount(stack);
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    int32_t power = 0;
    int32_t toughness = 0;
    stack.PopS32(power);
    stack.PopS32(toughness);
    CDataChest* chest = popOptionalChest(stack);
    PutPTTokens(chest, spec, player, count, power, toughness);
    return 0;
}

int CDuel::LuaPutTokenCopiesOntoBattlefield(IStack& stack)
{
    CObject* source = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    const int32_t count = popCount(stack);
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    CDataChest* chest = popOptionalChest(stack);
    PutTokenCopies(source, count, player, chest, TokenAttackTarget{}, false);
    return 0;
}

int CDuel::LuaPutTokenCopiesOntoBattlefieldTappedAndAttacking(IStack& stack)
{
    CObject* source = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    const int32_t count = popCount(stack);
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    const TokenAttackTarget target = popAttackTarget(stack);
    CDataChest* chest = popOptionalChest(stack);
    PutTokenCopies(source, count, player, chest, target, true);
    return 0;
}

int CDuel::LuaGetTargetSorter(IStack& stack)
{
    CLuaClass<CTargetSorter>::PushOrNil(stack, m_targetSorter.get());
    return 1;
}

int CDuel::LuaRandomNumberBetween(IStack& stack)
{
    int32_t a = 0;
    int32_t b = 0;
    stack.PopS32(a).PopS32(b);
    stack.PushU32(static_cast<uint32_t>(RandomBetween(a, b)));
    return 1;
}

int CDuel::LuaClearFilterMark(IStack&)
{
    NextFilterMark();
    return 0;
}

int CDuel::LuaCounterStackObject(IStack& stack)
{
    if (CStackEntry* entry = popStackEntry(*this, stack)) GetStack().CounterEntry(entry, 0, false);
    return 0;
}

int CDuel::LuaGetStackObjectCard(IStack& stack)
{
    CStackEntry* entry = popStackEntry(*this, stack);
    CLuaClass<CObject>::PushOrNil(stack, entry ? entry->GetObject() : nullptr);
    return 1;
}

int CDuel::LuaGetStackObjectController(IStack& stack)
{
    CStackEntry* entry = popStackEntry(*this, stack);
    CPlayer* player = entry ? entry->GetPlayer() : nullptr;
    if (entry && !player && (entry->IsSpell() || entry->IsAbility()) && entry->GetObject()) {
        CObject* object = entry->GetObject();
        player = object->GetController() ? object->GetController() : object->GetOwner();
    }
    CLuaClass<CPlayer>::PushOrNil(stack, player);
    return 1;
}

int CDuel::LuaIsMainDuel(IStack& stack)
{
    stack.PushBool(IsMainDuel());
    return 1;
}

int CDuel::LuaSetTargetCount(IStack& stack)
{
    // Anything but a number stays on the stack, and the binding reports the unbalanced call.
    if (stack.Size() > 0 && stack.IsNumber(1)) stack.PopS32(m_targetCount);
    return 0;
}

int CDuel::LuaSetTargetAnswerer(IStack& stack)
{
    if (stack.Size() > 0 && stack.IsNil(1)) {
        stack.Drop(1);
        m_targetAnswerer = nullptr;
    } else if (qv_Lua_IsTableObject<CPlayer>(stack)) {
        m_targetAnswerer = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    }
    return 0;
}

int CDuel::LuaClearInterrogationQuery(IStack& stack)
{
    m_interrogation.Clear();
    CLuaClass<CUndoInterrogation>::PushOrNil(stack, &m_interrogation);
    return 1;
}

int CDuel::LuaReevaluateContinuousEffects(IStack&)
{
    GetStateBasedActions().ReevaluateContinuousEffects();
    return 0;
}

int CDuel::LuaSetOnlyCreaturesCanBeEnchanted(IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    m_onlyCreaturesCanBeEnchanted = on;
    return 0;
}

const LuaMethodEntry<CDuel>* CDuel::LuaMethods()
{
    // Card scripts depend on these names; the token methods join after the counter types.
    static const LuaMethodEntry<CDuel> methods[] = {
        {"EffectDataChest", &CDuel::LuaEffectDataChest},
        {"EffectController", &CDuel::LuaEffectController},
        {"GetCurrentObject", &CDuel::LuaGetCurrentObject},
        {"DuelDataChest", &CDuel::LuaDuelDataChest},
        {"GetStep", &CDuel::LuaGetStep},
        {"GetPhase", &CDuel::LuaGetPhase},
        {"GetTurnNumber", &CDuel::LuaGetTurnNumber},
        {"GetTurnID", &CDuel::LuaGetTurnID},
        {"TakeAdditionalPhase", &CDuel::LuaTakeAdditionalPhase},
        {"SkipStep", &CDuel::LuaSkipStep},
        {"SkipPhase", &CDuel::LuaSkipPhase},
        {"ReverseTurnOrder", &CDuel::LuaReverseTurnOrder},
        {"GetCountersType", &CDuel::LuaGetCountersType},
        {"PlusOnePlusOneCounters", &CDuel::LuaPlusOnePlusOneCounters},
        {"PlusOnePlusZeroCounters", &CDuel::LuaPlusOnePlusZeroCounters},
        {"PlusZeroPlusOneCounters", &CDuel::LuaPlusZeroPlusOneCounters},
        {"MinusOneMinusOneCounters", &CDuel::LuaMinusOneMinusOneCounters},
        {"PutTokensOntoBattlefield", &CDuel::LuaPutTokensOntoBattlefield},
        {"PutTokensOntoBattlefieldTapped", &CDuel::LuaPutTokensOntoBattlefieldTapped},
        {"PutTokensOntoBattlefieldTappedAndAttacking", &CDuel::LuaPutTokensOntoBattlefieldTappedAndAttacking},
        {"PutPTTokensOntoBattlefield", &CDuel::LuaPutPTTokensOntoBattlefield},
        {"PutTokenCopiesOntoBattlefield", &CDuel::LuaPutTokenCopiesOntoBattlefield},
        {"PutTokenCopiesOntoBattlefieldTappedAndAttacking", &CDuel::LuaPutTokenCopiesOntoBattlefieldTappedAndAttacking},
        {"GetNumberOfPlayers", &CDuel::LuaGetNumberOfPlayers},
        {"GetNthPlayer", &CDuel::LuaGetNthPlayer},
        {"GetNumberOfStartingPlayers", &CDuel::LuaGetNumberOfStartingPlayers},
        {"GetNthStartingPlayer", &CDuel::LuaGetNthStartingPlayer},
        {"GetPlayerByGlobalIndex", &CDuel::LuaGetPlayerByGlobalIndex},
        {"GetNumberOfTeams", &CDuel::LuaGetNumberOfTeams},
        {"GetNthTeam", &CDuel::LuaGetNthTeam},
        {"GetGameType", &CDuel::LuaGetGameType},
        {"GetCurrentCharacteristics", &CDuel::LuaGetCurrentCharacteristics},
        {"DropIntoDebugger", &CDuel::LuaDropIntoDebugger},
        {"GetCurrentTeam", &CDuel::LuaGetCurrentTeam},
        {"GetActionRepCount", &CDuel::LuaGetActionRepCount},
        {"SetActionCondition", &CDuel::LuaSetActionCondition},
        {"FireTrigger", &CDuel::LuaFireTrigger},
        {"CreateDelayedTrigger", &CDuel::LuaCreateDelayedTrigger},
        {"RemoveDelayedTrigger", &CDuel::LuaRemoveDelayedTrigger},
        {"OverrideEvent", &CDuel::LuaOverrideEvent},
        {"ReportStatsEvent", &CDuel::LuaReportStatsEvent},
        {"MessageAllPlayers", &CDuel::LuaMessageAllPlayers},
        {"SetPlanarDiceNothingOverload", &CDuel::LuaSetPlanarDiceNothingOverload},
        {"GetTargetSorter", &CDuel::LuaGetTargetSorter},
        {"RandomNumberBetween", &CDuel::LuaRandomNumberBetween},
        {"ClearFilterMark", &CDuel::LuaClearFilterMark},
        {"CounterStackObject", &CDuel::LuaCounterStackObject},
        {"GetStackObjectCard", &CDuel::LuaGetStackObjectCard},
        {"GetStackObjectController", &CDuel::LuaGetStackObjectController},
        {"IsMainDuel", &CDuel::LuaIsMainDuel},
        {"SetTargetCount", &CDuel::LuaSetTargetCount},
        {"SetTargetAnswerer", &CDuel::LuaSetTargetAnswerer},
        {"ClearInterrogationQuery", &CDuel::LuaClearInterrogationQuery},
        {"ReevaluateContinuousEffects", &CDuel::LuaReevaluateContinuousEffects},
        {"BESPOKE_Retether_SetOnlyCreaturesCanBeEnchantedFlag", &CDuel::LuaSetOnlyCreaturesCanBeEnchanted},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
