// The "__Player" and "__PlayerCharacteristics" script methods.
#include "rules/duel/Player.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/duel/DamagePrevention.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"

namespace VOR {

// ---- script class "__Player" -------------------------------------------------------------------

int CPlayer::LuaLoseLife(IStack& stack)
{
    int32_t amount = 0;
    stack.PopS32(amount);
    stack.PushS32(LoseLife(amount));
    return 1;
}

int CPlayer::LuaGainLife(IStack& stack)
{
    int32_t amount = 0;
    stack.PopS32(amount);
    stack.PushS32(GainLife(amount));
    return 1;
}

int CPlayer::LuaSetLifeTotal(IStack& stack)
{
    int32_t value = 0;
    stack.PopS32(value);
    SetLifeTotal(value, false);
    return 0;
}

int CPlayer::LuaGetLifeTotal(IStack& stack)
{
    stack.PushS32(GetLifeTotal());
    return 1;
}

int CPlayer::LuaAddPoisonCounters(IStack& stack)
{
    int32_t amount = 0;
    stack.PopS32(amount);
    if (amount > 0) AddPoisonCounters(amount);
    return 0;
}

int CPlayer::LuaAddBadge(IStack& stack)
{
    int32_t id = 0;
    std::string key;
    stack.PopS32(id);
    stack.PopString(key);
    if (!isComputerCopy()) AddBadge(id, key);
    return 0;
}

int CPlayer::LuaDisplayMessage(IStack& stack)
{
    std::string key;
    stack.PopString(key);
    DisplayMessage(key);
    return 0;
}

int CPlayer::LuaFlipCoin(IStack&)
{
    FlipCoin();
    return 0;
}

int CPlayer::LuaGetFlipResult(IStack& stack)
{
    stack.PushS32(GetFlipResult());
    return 1;
}

int CPlayer::LuaPlayerDataChest(IStack& stack)
{
    CLuaClass<CDataChest>::PushOrNil(stack, GetDataChest());
    return 1;
}

int CPlayer::LuaLoseGame(IStack&)
{
    LoseGame();
    return 0;
}

int CPlayer::LuaWinGame(IStack&)
{
    WinGame();
    return 0;
}

int CPlayer::LuaSacrifice(IStack& stack)
{
    CObject* object = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    stack.PushBool(object && object->Sacrifice(this));
    return 1;
}

// ---- damage-prevention shields -----------------------------------------------------------------------

void CPlayer::AddPreventShield(int32_t amount, bool excludesCombat)
{
    m_shields.AddPreventDamage(amount, excludesCombat, CFilterShieldTest::FromRunningScript(m_duel, false));
}

void CPlayer::AddPreventNextShield(int32_t amount, bool excludesCombat, CObject* source)
{
    m_shields.AddPreventNextDamage(amount, excludesCombat, nullptr,
                                   source ? std::make_unique<CSourceObjectShieldTest>(source)
                                          : CFilterShieldTest::FromRunningScript(m_duel, false));
}

void CPlayer::AddProtectionShield() { m_shields.AddProtection(CFilterShieldTest::FromRunningScript(m_duel, true)); }

bool CPlayer::IsProtectedFrom(const CObject* source)
{
    const float now = m_duel ? m_duel->GetServices().shell->GameClockSeconds() : 0.0f;
    return m_shields.IsProtectedFrom(source, now);
}

int CPlayer::LuaPreventDamage(IStack& stack)
{
    int32_t amount = 0;
    int32_t flag = 0;
    stack.PopS32(amount).PopS32(flag);
    AddPreventShield(amount, flag != 0);
    return 0;
}

int CPlayer::LuaPreventNextDamage(IStack& stack)
{
    int32_t amount = 0;
    int32_t flag = 0;
    stack.PopS32(amount).PopS32(flag);
    AddPreventNextShield(amount, flag != 0, qv_Lua_PopTableObjectOrNil<CObject>(stack));
    return 0;
}

int CPlayer::LuaProtection(IStack&)
{
    AddProtectionShield();
    return 0;
}

const LuaMethodEntry<CPlayer>* CPlayer::LuaMethods()
{
    static const LuaMethodEntry<CPlayer> methods[] = {
        {"LoseLife", &CPlayer::LuaLoseLife},
        {"PreventDamage", &CPlayer::LuaPreventDamage},
        {"PreventNextDamage", &CPlayer::LuaPreventNextDamage},
        {"Protection", &CPlayer::LuaProtection},
        {"GainLife", &CPlayer::LuaGainLife},
        {"SetLifeTotal", &CPlayer::LuaSetLifeTotal},
        {"GetLifeTotal", &CPlayer::LuaGetLifeTotal},
        {"AddPoisonCounters", &CPlayer::LuaAddPoisonCounters},
        {"AddBadge", &CPlayer::LuaAddBadge},
        {"DisplayMessage", &CPlayer::LuaDisplayMessage},
        {"FlipCoin", &CPlayer::LuaFlipCoin},
        {"GetFlipResult", &CPlayer::LuaGetFlipResult},
        {"PlayerDataChest", &CPlayer::LuaPlayerDataChest},
        {"LoseGame", &CPlayer::LuaLoseGame},
        {"WinGame", &CPlayer::LuaWinGame},
        {"Sacrifice", &CPlayer::LuaSacrifice},
        {"BeginNewMultipleChoice", &CPlayer::LuaBeginNewMultipleChoice},
        {"BeginNewNumericalChoice", &CPlayer::LuaBeginNewNumericalChoice},
        {"AddMultipleChoiceAnswer", &CPlayer::LuaAddMultipleChoiceAnswer},
        {"GetMultipleChoiceResult", &CPlayer::LuaGetMultipleChoiceResult},
        {"ChooseColour", &CPlayer::LuaChooseColour},
        {"SetItemCount", &CPlayer::LuaSetItemCount},
        {"SetCustomQueryInstructionValue", &CPlayer::LuaSetCustomQueryInstructionValue},
        {"SetCustomQueryInstructionCardPtr", &CPlayer::LuaSetCustomQueryInstructionCardPtr},
        {nullptr},
    };
    return methods;
}

// ---- script class "__PlayerCharacteristics" ---------------------------------------------------------

namespace {

// A "__Player" argument, or nil or nothing (clears). Another class is the script's error.
int luaSetAttackController(CPlayerCharacteristics& self, IStack& stack)
{
    self.SetAttackController(qv_Lua_PopTableObjectOrNil<CPlayer>(stack));
    return 0;
}

int luaSetBlockController(CPlayerCharacteristics& self, IStack& stack)
{
    self.SetBlockController(qv_Lua_PopTableObjectOrNil<CPlayer>(stack));
    return 0;
}

} // namespace

const LuaMethodEntry<CPlayerCharacteristics>* CPlayer::CharacteristicsLuaMethods()
{
    using C = CPlayerCharacteristics;
    static const LuaMethodEntry<C> methods[] = {
        {"SetAttackController", nullptr, &luaSetAttackController},
        {"SetBlockController", nullptr, &luaSetBlockController},
        {nullptr},
    };
    return methods;
}

const LuaMethodEntry<CPlayerCharacteristics>* CPlayerCharacteristics::LuaMethods()
{
    return CPlayer::CharacteristicsLuaMethods();
}

} // namespace VOR
