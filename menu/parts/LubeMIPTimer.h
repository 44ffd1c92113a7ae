// CLubeMIPTimer ("event timer"): a one-shot countdown part. "set" arms it with a time in
// milliseconds and a name; once the part updates have added up to that time it hands the part
// event "timer" with the name to its item at the next event flush, and is idle again until set
// anew. It draws nothing. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/parts/MenuItemPart.h"

#include <cstdint>

namespace QV {

class CLubeMIPTimer : public CLuaClass<CLubeMIPTimer>, public CLubeMenuItemPart {
public:
    static constexpr size_t NAME_LENGTH = 15;

    static const char* LuaClassName() { return "QV_LubeMIPTimer"; }
    static const LuaMethodEntry<CLubeMIPTimer>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    // ---- part slots
    int CallMethodById(int methodNumber, IStack& stack) override;
    void UpdateSelf(int32_t elapsedMs) override;
    void FlushEvents(CLubeMenuItem* item) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    // Arms the timer: the count starts again; a fired timer not yet flushed still raises.
    void Set(int32_t durationMs, const char* name);
    int set(IStack& stack);

    int32_t Duration() const { return m_duration; }
    int32_t Elapsed() const { return m_elapsed; }
    const char* Name() const { return m_name; }
    bool Fired() const { return m_fired; }

private:
    int32_t m_duration = 0; // 0: not armed
    int32_t m_elapsed = 0;
    char m_name[NAME_LENGTH + 1] = {};
    bool m_fired = false;
};

} // namespace QV
