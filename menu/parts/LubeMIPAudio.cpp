/*
 * Turns script calls into requests to the menu sound manager, holding one loaded sound id and one
 * instance id, with -1 for none in each. Play can start something only after a successful Load,
 * and both stop the current instance before going on. The manager can be absent, so every use of
 * it is guarded. The volume and pan setters share one path that changes the part's own fields, and
 * the getters read those fields back.
 */
#include "menu/parts/LubeMIPAudio.h"

#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"
#include "menu/system/UISoundManager.h"

#include <cstring>
#include <string>
#include <vector>

namespace QV {

CLubeMIPAudio::~CLubeMIPAudio()
{
    // Playback ends while the sound is still loaded; the unload comes second.
    Stop();
    if (m_sound != -1)
        if (UISoundManager* sounds = UISoundManager::Get()) sounds->UnloadSound(m_sound);
}

bool CLubeMIPAudio::Load(const char* name)
{
    Stop();
    UISoundManager* sounds = UISoundManager::Get();
    int32_t id = -1;
    if (sounds && name) {
        // Only a backslash splits the name: menu\click gets the short name click, while a name
        // without one serves as both short and full name.
        const char* slash = std::strrchr(name, '\\');
        id = sounds->LoadSound(slash ? slash + 1 : name, name, false);
    }
    // The old sound goes only after the new one is loaded. If both ids match, as when the same
    // name is loaded again, nothing is unloaded, since that would drop the sound just asked for. A
    // failed load gives -1, which lets the old sound go and leaves the part with none.
    if (id != m_sound && m_sound != -1 && sounds) sounds->UnloadSound(m_sound);
    m_sound = id;
    return id != -1;
}

bool CLubeMIPAudio::Play(bool loop, float level)
{
    Stop();
    // A transition still running on volume would move it off the new level, so it is removed
    // first. The level is kept even when no instance starts.
    RemoveTransition(&volume);
    volume = level;
    UISoundManager* sounds = UISoundManager::Get();
    if (!sounds || m_sound == -1) return false;
    m_instance = sounds->PlayLooped(m_sound, loop);
    return m_instance != -1;
}

void CLubeMIPAudio::Stop()
{
    if (m_instance == -1) return;
    if (UISoundManager* sounds = UISoundManager::Get()) sounds->Stop(m_instance);
}

int CLubeMIPAudio::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

void CLubeMIPAudio::GetTypeName(const char*& name, const char*& /*subname*/) const { name = "audio"; }

void CLubeMIPAudio::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPAudio>::Push(L, this);
    else stack.PushNil();
}

// ---- script methods -------------------------------------------------------------------------------

int CLubeMIPAudio::load(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    stack.PushBool(Load(name.c_str()));
    return 1;
}

int CLubeMIPAudio::play(IStack& stack)
{
    bool loop = false;
    float level = 1.0f;
    // A nil in the loop's place is dropped so that the level moves to the front: (nil, 0.5) plays
    // unlooped at 0.5, and (true) loops at 1.0.
    if (stack.Size() > 0 && !stack.IsNil(1)) stack.PopBool(loop);
    else if (stack.Size() > 0) stack.Drop(1);
    if (stack.Size() > 0 && !stack.IsNil(1)) stack.PopScalar(level);
    stack.Clear();
    stack.PushBool(Play(loop, level));
    return 1;
}

int CLubeMIPAudio::stop(IStack& stack)
{
    stack.Clear();
    Stop();
    return 0;
}

int CLubeMIPAudio::pause(IStack& stack)
{
    stack.Clear();
    if (UISoundManager* sounds = UISoundManager::Get()) sounds->Pause(m_instance);
    return 0;
}

int CLubeMIPAudio::resume(IStack& stack)
{
    stack.Clear();
    if (UISoundManager* sounds = UISoundManager::Get()) sounds->Resume(m_instance);
    return 0;
}

// Takes the value first, then the transition's time and kind, which start as 0 and none. The
// field's address is what ties a transition to it, as in Play's removal for volume.
int CLubeMIPAudio::SetTimed(IStack& stack, float* target)
{
    float value = 0;
    stack.PopScalar(value);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    stack.Clear();
    SetValue(target, value, ms, kind);
    return 0;
}

int CLubeMIPAudio::set_volume(IStack& stack) { return SetTimed(stack, &volume); }
int CLubeMIPAudio::set_pan(IStack& stack) { return SetTimed(stack, &pan); }
int CLubeMIPAudio::set_fb_pan(IStack& stack) { return SetTimed(stack, &frontBackPan); }

int CLubeMIPAudio::PushValue(IStack& stack, float value)
{
    stack.Clear();
    stack.PushScalar(value);
    return 1;
}

int CLubeMIPAudio::get_volume(IStack& stack) { return PushValue(stack, volume); }
int CLubeMIPAudio::get_pan(IStack& stack) { return PushValue(stack, pan); }
int CLubeMIPAudio::get_fb_pan(IStack& stack) { return PushValue(stack, frontBackPan); }

const LuaMethodEntry<CLubeMIPAudio>* CLubeMIPAudio::LuaMethods()
{
    using T = CLubeMIPAudio;
    // Built on the first call and unchanged afterwards, so the pointer handed out stays valid.
    static const std::vector<LuaMethodEntry<T>> table = [] {
        static const LuaMethodEntry<T> own[] = {
            {"load", &T::load},
            {"play", &T::play},
            {"stop", &T::stop},
            {"pause", &T::pause},
            {"resume", &T::resume},
            {"set_volume", &T::set_volume},
            {"set_pan", &T::set_pan},
            {"set_fb_pan", &T::set_fb_pan},
            {"get_volume", &T::get_volume},
            {"get_pan", &T::get_pan},
            {"get_fb_pan", &T::get_fb_pan},
            {nullptr},
        };
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<T>(names, count, own);
    }();
    return table.data();
}

} // namespace QV
