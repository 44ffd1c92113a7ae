// The duel's side of card scripts: the two chunk runners with their effect context, and the
// "__ScriptSystem" methods that read the context or reach the trigger store.
#include "rules/duel/Duel.h"

#include "engine/script/IStack.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaObjectRef.h"
#include "engine/script/LuaScriptSource.h"
#include "engine/script/LuaStack.h"
#include "rules/duel/CardTriggerAbility.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TargetSorter.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"

namespace VOR {

// ---- chunk runs ------------------------------------------------------------------------------------

void CDuel::runScript(CObject* object, CPlayer* controller, CDataChest* chest, QV::CLuaScriptSource& chunk,
                      const ICardAbility* ability, bool* answer)
{
    IncrementBusy();
    const DuelEffectContext saved = m_effect;
    m_effect.ability = ability;
    m_effect.object = object;
    m_effect.controller = controller;
    if (chest) m_effect.chest = chest;
    ++m_effect.depth;

    QV::CLuaStack stack(m_scriptState->Thread());
    const int base = stack.Size();
    // Compiled once in place; a chunk that does not compile is reported at each run.
    if (m_scriptState->LoadChunk(chunk) == 0) {
        m_scriptState->LoadFromReader(chunk, stack.GetLuaThread(), 0, true);
        // A numeric string reads as its number, as the value stack reads every number.
        if (answer && m_scriptState->LastStatus() == 0 && stack.Size() > base && !stack.GetAtBool(base, answer))
            *answer = false;
    }
    // What the chunk left goes; what lay below it belongs to the caller.
    if (const int left = stack.Size() - base; left > 0) {
        stack.InsertAtFront(left);
        stack.Drop(left);
    }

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

bool CDuel::FireTriggerEvent(int32_t event, CObject* object)
{
    const DuelEvent fired = DuelEvent::Of(event, object);
    if (Events().Consider(*this, fired)) return false;
    Events().Fire(*this, fired);
    return true;
}

// ---- script class "__ScriptSystem" -----------------------------------------------------------------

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

int CDuel::LuaGetStep(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(GetTurnStructure().GetStep()));
    return 1;
}

int CDuel::LuaGetActionRepCount(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(m_effect.repetitions));
    return 1;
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

int CDuel::LuaClearInterrogationQuery(IStack& stack)
{
    m_interrogation.Clear();
    CLuaClass<CUndoInterrogation>::PushOrNil(stack, &m_interrogation);
    return 1;
}

// ---- counter types ----------------------------------------------------------------------------------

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

int CDuel::LuaGetTargetSorter(IStack& stack)
{
    CLuaClass<CTargetSorter>::PushOrNil(stack, m_targetSorter.get());
    return 1;
}

const LuaMethodEntry<CDuel>* CDuel::LuaMethods()
{
    // The duel's methods that are built so far, by the names card scripts call.
    static const LuaMethodEntry<CDuel> methods[] = {
        {"EffectDataChest", &CDuel::LuaEffectDataChest},
        {"EffectController", &CDuel::LuaEffectController},
        {"GetCurrentObject", &CDuel::LuaGetCurrentObject},
        {"GetStep", &CDuel::LuaGetStep},
        {"GetActionRepCount", &CDuel::LuaGetActionRepCount},
        {"FireTrigger", &CDuel::LuaFireTrigger},
        {"CreateDelayedTrigger", &CDuel::LuaCreateDelayedTrigger},
        {"RemoveDelayedTrigger", &CDuel::LuaRemoveDelayedTrigger},
        {"OverrideEvent", &CDuel::LuaOverrideEvent},
        {"ClearInterrogationQuery", &CDuel::LuaClearInterrogationQuery},
        {"GetCountersType", &CDuel::LuaGetCountersType},
        {"PlusOnePlusOneCounters", &CDuel::LuaPlusOnePlusOneCounters},
        {"PlusOnePlusZeroCounters", &CDuel::LuaPlusOnePlusZeroCounters},
        {"PlusZeroPlusOneCounters", &CDuel::LuaPlusZeroPlusOneCounters},
        {"MinusOneMinusOneCounters", &CDuel::LuaMinusOneMinusOneCounters},
        {"GetTargetSorter", &CDuel::LuaGetTargetSorter},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
