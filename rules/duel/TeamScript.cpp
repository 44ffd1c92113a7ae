// The "__Team" script methods.
#include "rules/duel/Team.h"

#include "engine/script/IStack.h"
#include "rules/duel/Player.h"

namespace VOR {

int CTeam::LuaGetUniqueID(IStack& stack)
{
    stack.PushS32(m_uniqueId);
    return 1;
}

int CTeam::LuaGetNumberOfPlayers(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(m_players.size()));
    return 1;
}

int CTeam::LuaGetNthPlayer(IStack& stack)
{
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
    // TakeExtraTurn joins the table with the turn structure it queues the turn in.
    static const LuaMethodEntry<CTeam> methods[] = {
        {"GetUniqueID", &CTeam::LuaGetUniqueID},
        {"GetNumberOfPlayers", &CTeam::LuaGetNumberOfPlayers},
        {"GetNthPlayer", &CTeam::LuaGetNthPlayer},
        {"IsSharedLifeTotal", &CTeam::LuaIsSharedLifeTotal},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
