/*
 * Runs one particle effect as a menu part: its definition is looked up by name, its emitters are
 * advanced in UpdateSelf and drawn in Render. The definition belongs to the particle manager and
 * can vanish between calls, so Valid must be asked before it is used. The emitting and frozen
 * flags are kept in the part as well as in the effect, which carries them over from one assigned
 * effect to the next.
 */
#include "menu/parts/LubeMIPParticleEffect.h"

#include "engine/system/Log.h"
#include "menu/draw/MenuDraw.h"
#include "menu/draw/ParticleManager.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include <set>
#include <string>
#include <vector>

namespace QV {

namespace {

// Names of definitions without emitters already reported.
std::set<std::string>& Reported()
{
    // One set shared by all parts, so a definition is reported once however many parts show it.
    static std::set<std::string> names;
    return names;
}

} // namespace

CLubeMIPParticleEffect::~CLubeMIPParticleEffect() { Flush(); }

// The pointer is only handed to the manager for comparison until it is known to be held; reading
// through it earlier could touch a definition already gone. When it is gone the effect is cleared,
// and later calls stop at the first test.
bool CLubeMIPParticleEffect::Valid()
{
    if (!m_effect.def) return false;
    if (qv_ParticleManager_Holds(m_effect.def)) return true;
    m_effect.def = nullptr;
    qv_ParticleEffectDef_Clear(m_effect);
    return false;
}

// The old effect goes first, so without a particle manager the part ends up empty. A null name is
// loaded as an empty one.
void CLubeMIPParticleEffect::AssignEffect(const char* name)
{
    Flush();
    if (!qv_ParticleManager_Get()) return;
    m_effect.def = qv_ParticleEffectDef_Load(name ? name : "");
    // The part's flags are copied into the new effect: one assigned after stop_emitting starts
    // with emitting off.
    m_effect.emittingDefault = m_emitting;
    m_effect.frozenDefault = m_frozen;
    // insert gives true in second only for a name not yet in the set, so assigning the same empty
    // definition twice logs one line. The tests before it keep a null definition from being read.
    if (m_effect.def && m_effect.def->emitters.empty() && Reported().insert(m_effect.def->name).second)
        qv_ScriptLog_Printf("Lube: the particle effect '%s' has no emitters: nothing is drawn", m_effect.def->name.c_str());
}

void CLubeMIPParticleEffect::ResetActiveEffect()
{
    if (!Valid()) return;
    // A copy is needed because AssignEffect flushes first and lets go of the definition the name
    // is read from.
    const std::string name = m_effect.def->name;
    AssignEffect(name.c_str());
}

void CLubeMIPParticleEffect::Flush()
{
    qv_ParticleEffectDef_Clear(m_effect);
    m_effect.def = nullptr;
}

// Three places are written: the part's flag for effects assigned later, the current effect's
// default, and the emitters that already exist. Leaving one out would let them disagree. SetFrozen
// follows the same pattern.
void CLubeMIPParticleEffect::SetEmitting(bool on)
{
    m_emitting = on;
    m_effect.emittingDefault = on;
    for (auto& e : m_effect.emitters) e->emitting = on;
}

void CLubeMIPParticleEffect::SetFrozen(bool on)
{
    m_frozen = on;
    m_effect.frozenDefault = on;
    for (auto& e : m_effect.emitters) e->frozen = on;
}

// ---- part slots -----------------------------------------------------------------------------------

int CLubeMIPParticleEffect::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

// Answers yes for every placement, since nothing here works out how far the particles reach from
// the part.
bool CLubeMIPParticleEffect::IsOnScreen(const qvM23& /*placement*/) const { return true; }

void CLubeMIPParticleEffect::UpdateSelf(int32_t elapsedMs)
{
    // The effect is advanced in seconds: 16 ms becomes 0.016.
    if (Valid()) qv_ParticleEffect_Update(m_effect, float(elapsedMs) / 1000.0f);
}

void CLubeMIPParticleEffect::Render(const DrawState& state)
{
    IMenuDraw* draw = qv_MenuDraw();
    if (!draw || !Valid()) return;
    const qvM23& t = state.transform;
    // All emitters share the part's transform, passed in the order a, b, c, d, tx, ty.
    const float placement[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    for (auto& e : m_effect.emitters) draw->Particles(*e, placement, int(state.alpha));
}

void CLubeMIPParticleEffect::GetTypeName(const char*& name, const char*& /*subname*/) const { name = "particle effect"; }

void CLubeMIPParticleEffect::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPParticleEffect>::Push(L, this);
    else stack.PushNil();
}

// ---- script methods -------------------------------------------------------------------------------

int CLubeMIPParticleEffect::assign_effect(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    AssignEffect(name.c_str());
    return 0;
}

int CLubeMIPParticleEffect::reset_active_effect(IStack& stack)
{
    stack.Clear();
    ResetActiveEffect();
    return 0;
}

int CLubeMIPParticleEffect::flush(IStack& stack)
{
    stack.Clear();
    Flush();
    return 0;
}

int CLubeMIPParticleEffect::start_emitting(IStack& stack)
{
    stack.Clear();
    SetEmitting(true);
    return 0;
}

int CLubeMIPParticleEffect::stop_emitting(IStack& stack)
{
    stack.Clear();
    SetEmitting(false);
    return 0;
}

int CLubeMIPParticleEffect::freeze(IStack& stack)
{
    stack.Clear();
    SetFrozen(true);
    return 0;
}

int CLubeMIPParticleEffect::unfreeze(IStack& stack)
{
    stack.Clear();
    SetFrozen(false);
    return 0;
}

// The children's debug flags; the part's own stays as it is.
int CLubeMIPParticleEffect::set_debug(IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    stack.Clear();
    // Direct assignment to each child returned by Children; their own children are not visited
    // here.
    for (CLubeMenuItemPart* child : Children()) child->debug = on;
    return 0;
}

// Taken and left without effect: an effect's look comes from its definition's stages.
int CLubeMIPParticleEffect::set_alpha(IStack& stack)
{
    int32_t index = 0;
    float value = 0;
    stack.PopS32(index);
    stack.PopScalar(value);
    stack.Clear();
    return 0;
}

// The index and three components are read and dropped, so a later get_colour still reports the
// packedColour from before.
int CLubeMIPParticleEffect::set_colour(IStack& stack)
{
    int32_t index = 0;
    float rgb[3] = {};
    stack.PopS32(index);
    for (float& v : rgb) stack.PopScalar(v);
    stack.Clear();
    return 0;
}

namespace {
// Red, green and blue of the part's packed colour (0..255 each).
int GetColourOf(CLubeMenuItemPart& part, IStack& stack)
{
    stack.Clear();
    // Shifts bind tighter than the mask, so each line moves its byte down and then cuts it out:
    // 0x80FF20 gives 128, 255, 32.
    stack.PushS32(int32_t(part.packedColour >> 16 & 0xFF));
    stack.PushS32(int32_t(part.packedColour >> 8 & 0xFF));
    stack.PushS32(int32_t(part.packedColour & 0xFF));
    return 3;
}
// Gives the shared reader the exact class type that the method table's function slot takes.
int GetColour(CLubeMIPParticleEffect& self, IStack& stack) { return GetColourOf(self, stack); }
} // namespace

const LuaMethodEntry<CLubeMIPParticleEffect>* CLubeMIPParticleEffect::LuaMethods()
{
    using T = CLubeMIPParticleEffect;
    // The table is filled once, on the first call. get_colour has a null member pointer because it
    // is served by the free function in the third field; the other named entries use member
    // functions.
    static const std::vector<LuaMethodEntry<T>> table = [] {
        static const LuaMethodEntry<T> own[] = {
            {"get_colour", nullptr, &GetColour},
            {"assign_effect", &T::assign_effect},
            {"reset_active_effect", &T::reset_active_effect},
            {"flush", &T::flush},
            {"start_emitting", &T::start_emitting},
            {"stop_emitting", &T::stop_emitting},
            {"freeze", &T::freeze},
            {"unfreeze", &T::unfreeze},
            {"set_debug", &T::set_debug},
            {"set_alpha", &T::set_alpha},
            {"set_colour", &T::set_colour},
            {nullptr},
        };
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<T>(names, count, own);
    }();
    return table.data();
}

} // namespace QV
