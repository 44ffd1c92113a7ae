/*
 * Forwards the script's three calls to the operations given at construction. Each lua method calls
 * its C++ counterpart, pushes the result if there is one and returns how many values it pushed; an
 * operation left empty yields 0, false or no action instead of a call.
 */
#include "game/automation/ChallengeAutomation.h"

int32_t ChallengeAutomationCallback::GetNumChallenges() const
{
    return m_operations.countChallenges ? m_operations.countChallenges() : 0;
}

void ChallengeAutomationCallback::StartAuto()
{
    if (m_operations.startAuto) m_operations.startAuto();
}

bool ChallengeAutomationCallback::Start() { return m_operations.startDuel && m_operations.startDuel(); }

const LuaMethodEntry<ChallengeAutomationCallback>* ChallengeAutomationCallback::LuaMethods()
{
    // The entry with the null name ends the table, so new methods go above it.
    static const LuaMethodEntry<ChallengeAutomationCallback> methods[] = {
        {"GetNumChallenges", &ChallengeAutomationCallback::luaNumChallenges},
        {"StartAuto", &ChallengeAutomationCallback::luaStartAuto},
        {"Start", &ChallengeAutomationCallback::luaStart},
        {nullptr}};
    return methods;
}

int ChallengeAutomationCallback::luaNumChallenges(IStack& stack)
{
    stack.PushS32(GetNumChallenges());
    return 1;
}

int ChallengeAutomationCallback::luaStartAuto(IStack&)
{
    StartAuto();
    return 0;
}

int ChallengeAutomationCallback::luaStart(IStack& stack)
{
    stack.PushBool(Start());
    return 1;
}
