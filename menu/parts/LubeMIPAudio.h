// CLubeMIPAudio ("audio"): a part that plays one menu sound through the menu sound manager. Its
// volume, pan and front-back pan are values scripts set (with transitions) and read back; they
// are kept, not handed to the sound. It draws nothing. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/parts/MenuItemPart.h"

#include <cstdint>

namespace QV {

class CLubeMIPAudio : public CLuaClass<CLubeMIPAudio>, public CLubeMenuItemPart {
public:
    static const char* LuaClassName() { return "QV_LubeMIPAudio"; }
    static const LuaMethodEntry<CLubeMIPAudio>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    CLubeMIPAudio() = default;
    ~CLubeMIPAudio() override;

    int CallMethodById(int methodNumber, IStack& stack) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    // The sound by its short name (after the last backslash) and full name; true when found.
    bool Load(const char* name);
    // True when an instance was started.
    bool Play(bool loop, float volume);
    void Stop();
    int32_t Instance() const { return m_instance; }
    int32_t Sound() const { return m_sound; }

    float volume = 1.0f;
    float pan = 0.0f;
    float frontBackPan = 0.0f;

private:
    int load(IStack& stack);
    int play(IStack& stack);
    int stop(IStack& stack);
    int pause(IStack& stack);
    int resume(IStack& stack);
    int set_volume(IStack& stack);
    int set_pan(IStack& stack);
    int set_fb_pan(IStack& stack);
    int get_volume(IStack& stack);
    int get_pan(IStack& stack);
    int get_fb_pan(IStack& stack);
    int SetTimed(IStack& stack, float* target);
    int PushValue(IStack& stack, float value);

    int32_t m_instance = -1;
    int32_t m_sound = -1;
};

} // namespace QV
