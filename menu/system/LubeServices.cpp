/*
 * Counts the holders of each shared menu service in one program-wide record and makes or frees the
 * objects as a count leaves zero or returns to it. A holder calls qv_LubeServices_AcquireFirst,
 * then qv_LubeServices_AcquireParticles, and gives both back with one qv_LubeServices_Release. The
 * counts are plain integers without a lock, so these calls must not overlap between threads. The
 * getters for the script objects give null while nobody holds the service.
 */
#include "menu/system/LubeServices.h"

#include "engine/render/TextObject.h"
#include "menu/draw/ParticleManager.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/system/LubeClasses.h"
#include "menu/system/UISoundManager.h"

#include <memory>

namespace QV {

namespace {

// The script class registry's entries (the menus' and items' script classes and their handlers)
// are kept by the menus; here it is the counted holder they share.
struct LubeScriptClassRegistry {};

struct Services {
    int count[LUBE_SERVICE_COUNT] = {};
    std::unique_ptr<LubeScriptClassRegistry> classes;
    std::unique_ptr<CLubeGFXInterface> graphics;
    std::unique_ptr<CLubeParticleManagerInterface> particles;
};

Services& S()
{
    static Services services;
    return services;
}

int& Count(LubeService s) { return S().count[int(s)]; }

// One more count; true for the first.
bool Take(LubeService s) { return ++Count(s) == 1; }
// One count less; true when it reached zero (never below).
bool Drop(LubeService s)
{
    // A count already at zero stays there and gives false, so an extra release does not free a
    // service twice.
    int& c = Count(s);
    if (c == 0) return false;
    return --c == 0;
}

} // namespace

void qv_LubeServices_AcquireFirst()
{
    Services& s = S();
    if (Take(LubeService::FontList)) {
        qv_FontList_Acquire();
        qv_Font_SetFontFolder();
    }
    Take(LubeService::AnimationData);
    // Called for every holder, not just the first, so the release has to call Unacquire once for
    // each count too.
    LubeAnimationDataManager::Acquire();
    if (Take(LubeService::Sound)) UISoundManager::Acquire();
    if (Take(LubeService::ScriptClasses)) s.classes = std::make_unique<LubeScriptClassRegistry>();
    if (Take(LubeService::ImageSets)) {
        LubeImageRegistry::Acquire();
        s.graphics = std::make_unique<CLubeGFXInterface>();
    }
}

void qv_LubeServices_AcquireParticles(CLua* owner)
{
    if (Take(LubeService::Particles)) S().particles = std::make_unique<CLubeParticleManagerInterface>();
    qv_ParticleManager_Acquire(owner);
}

void qv_LubeServices_Release()
{
    Services& s = S();
    if (Drop(LubeService::FontList)) qv_FontList_Release();
    if (Count(LubeService::AnimationData) > 0) {
        Drop(LubeService::AnimationData);
        LubeAnimationDataManager::Unacquire();
    }
    if (Drop(LubeService::Sound)) UISoundManager::Release();
    if (Drop(LubeService::ScriptClasses)) s.classes.reset();
    if (Drop(LubeService::ImageSets)) {
        // The reverse of the order in which they were made: the graphics object goes before the
        // registry.
        s.graphics.reset();
        LubeImageRegistry::Unacquire();
    }
    // The particle manager is released once per holder, and before the count that guards this call
    // is dropped.
    if (Count(LubeService::Particles) > 0) qv_ParticleManager_Release();
    if (Drop(LubeService::Particles)) s.particles.reset();
}

int qv_LubeService_Count(LubeService service) { return Count(service); }
CLubeSoundInterface* qv_LubeService_Sound()
{
    UISoundManager* manager = Count(LubeService::Sound) > 0 ? UISoundManager::Get() : nullptr;
    return manager ? manager->GetScriptObject() : nullptr;
}
CLubeGFXInterface* qv_LubeService_Graphics() { return S().graphics.get(); }
CLubeParticleManagerInterface* qv_LubeService_Particles() { return S().particles.get(); }

} // namespace QV
