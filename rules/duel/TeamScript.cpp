// The "__Team" script methods.
#include "rules/duel/Team.h"

#include "engine/script/IStack.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"

namespace VOR {

// As with the other methods here, the return value is the number of results left on the script
// stack.
int CTeam::LuaGetUniqueID(IStack& stack)
{
    stack.PushS32(m_uniqueId);
    return 1;
}

int CTeam::LuaTakeExtraTurn(IStack& stack)
{
    // A team without a duel has no turn order to extend, so the script gets 0 and nothing is
    // scheduled.
    const int32_t id = m_duel ? m_duel->GetTurnStructure().AddExtraTurn(this, 0) : 0;
    stack.PushU32(static_cast<uint32_t>(id));
    return 1;
}

int CTeam::LuaGetNumberOfPlayers(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(m_players.size()));
    return 1;
}

int CTeam::LuaGetNthPlayer(IStack& stack)
{
    // The index starts at -1 for the lookup. A null player reaches the script as nil, still
    // counted as one result.
    int32_t index = -1;
    stack.PopS32(index);
    CLuaClass<CPlayer>::PushOrNil(stack, GetPlayerAt(index));
    return 1;
}

int CTeam::LuaIsSharedLifeTotal(IStack& stack)
{
    stack.PushBool(m_sharesLife);
    return 1;
}

const LuaMethodEntry<CTeam>* CTeam::LuaMethods()
{
    // Built once, on the first call; the entry with a null name ends the table.
    static const LuaMethodEntry<CTeam> methods[] = {
        {"GetUniqueID", &CTeam::LuaGetUniqueID},
        {"TakeExtraTurn", &CTeam::LuaTakeExtraTurn},
        {"GetNumberOfPlayers", &CTeam::LuaGetNumberOfPlayers},
        {"GetNthPlayer", &CTeam::LuaGetNthPlayer},
        {"IsSharedLifeTotal", &CTeam::LuaIsSharedLifeTotal},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
