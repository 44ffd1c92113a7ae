// The six program-wide services of the menu system, each one object with an instance count: the
// registered font list, the animation data manager, the sound manager (holding the scripts'
// "sound" object), the script class registry of menus and items, the image-set manager (holding
// "graphics") and the particle editor holder (holding "pms"). The first menu system to be built
// makes each; every further one counts it; the shut-down that drops a count to zero frees it.
#pragma once

namespace QV {

class CLubeSoundInterface;
class CLubeGFXInterface;
class CLubeParticleManagerInterface;
class CLua;

enum class LubeService {
    FontList,
    AnimationData,
    Sound,
    ScriptClasses,
    ImageSets,
    Particles,
};
constexpr int LUBE_SERVICE_COUNT = 6;

// The fonts, the animation data, the sound, the class registry and the image sets (one count each).
void qv_LubeServices_AcquireFirst();
// The particle editor holder and the particle manager, counted last, after the script state is
// built; owner runs the definition scripts.
void qv_LubeServices_AcquireParticles(CLua* owner = nullptr);
// Drops one count of each service this holder took, freeing those that reach zero.
void qv_LubeServices_Release();

int qv_LubeService_Count(LubeService service);
CLubeSoundInterface* qv_LubeService_Sound();
CLubeGFXInterface* qv_LubeService_Graphics();
CLubeParticleManagerInterface* qv_LubeService_Particles();

} // namespace QV
