// CLubeMIPParticleEffect ("particle effect"): shows one of the particle manager's 2-D effect
// definitions inside a menu. It runs one instance of each emitter of the definition, advances
// them with the part's updates and draws them through the particle renderer with the part's
// placement; it is never culled. A definition the manager destroys is let go at the next update.
// Main thread only.
#pragma once

#include "engine/render/ParticleEffect2D.h"
#include "engine/script/LuaClass.h"
#include "menu/parts/MenuItemPart.h"

#include <string>

namespace QV {

class CLubeMIPParticleEffect : public CLuaClass<CLubeMIPParticleEffect>, public CLubeMenuItemPart {
public:
    static const char* LuaClassName() { return "QV_LubeMIPParticleEffect"; }
    static const LuaMethodEntry<CLubeMIPParticleEffect>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    CLubeMIPParticleEffect() = default;
    ~CLubeMIPParticleEffect() override;

    int CallMethodById(int methodNumber, IStack& stack) override;
    bool IsOnScreen(const qvM23& placement) const override;
    void UpdateSelf(int32_t elapsedMs) override;
    void Render(const DrawState& state) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    // The manager's definition of the name (loaded when needed); none without a manager. A
    // definition without emitters draws nothing and is logged once by name.
    void AssignEffect(const char* name);
    void ResetActiveEffect();
    void Flush();
    void SetEmitting(bool on);
    void SetFrozen(bool on);
    const qvParticleEffectDef* Effect() const { return m_effect.def; }
    const qvParticleEffect& Running() const { return m_effect; }
    bool Emitting() const { return m_emitting; }
    bool Frozen() const { return m_frozen; }

private:
    bool Valid(); // the definition is still the manager's; a destroyed one is let go

    int assign_effect(IStack& stack);
    int reset_active_effect(IStack& stack);
    int flush(IStack& stack);
    int start_emitting(IStack& stack);
    int stop_emitting(IStack& stack);
    int freeze(IStack& stack);
    int unfreeze(IStack& stack);
    int set_debug(IStack& stack);
    int set_alpha(IStack& stack);
    int set_colour(IStack& stack);

    qvParticleEffect m_effect;
    bool m_emitting = false;
    bool m_frozen = false;
};

} // namespace QV
