// The particle manager: the process-wide set of 2-D particle effect definitions that the menus'
// particle-effect items draw, and the script class "_ParticleManager" (the global "pms") whose
// 69 methods read and write the active definition, its emitters and their stage records. A
// definition is loaded by name: one already present (names compared without regard to case) is
// made active; otherwise a new one is made active and its script, found under
// "#LUBE_PARTICLE_EFFECTS" (".LUA", then ".LOL"), runs in the owner's script state and fills
// it through "pms". Holders share the manager through an acquisition count. Main thread only.
#pragma once

#include "engine/render/ParticleEffect2D.h"

#include <memory>
#include <string>
#include <vector>

namespace QV {
class CLua;
}

struct qvParticleManager {
    qvParticleEffectDef* active = nullptr; // not owned
    std::vector<std::unique_ptr<qvParticleEffectDef>> effects;
    QV::CLua* owner = nullptr; // runs definition scripts; may be none
};

void qv_ParticleManager_Acquire(QV::CLua* owner);
void qv_ParticleManager_Release();
int qv_ParticleManager_AcquireCount();
qvParticleManager* qv_ParticleManager_Get();
qvParticleEffectDef* qv_ParticleManager_CreateEffect(qvParticleManager& manager, const char* name);
// The definition of the name (a manager must exist; null without one).
qvParticleEffectDef* qv_ParticleEffectDef_Load(const char* name);
qvParticleEffectDef* qv_ParticleEffectDef_TryLoad(const char* name);
// Whether the definition is still one of the manager's (a part's cached pointer may outlive it).
bool qv_ParticleManager_Holds(const qvParticleEffectDef* def);
// Destroys the first definition of the name; the active effect goes with it when it is that one.
void qv_ParticleManager_DestroyEffect(const char* name);
void qv_ParticleManager_TryDestroyEffect(const char* name);
// 1-based: emitter i of the active effect, record s of that emitter; null when nothing is selected.
qvParticleEmitterDef* qv_ParticleManager_GetEmitter(int i);
qvParticleStage* qv_ParticleManager_GetStage(int i, int s);
