// CLubeMIPCustomContainer ("custom container"): a part that lets a native object live inside a
// menu. The container is laid out, moved, scaled and faded like any part; it hands its update,
// its drawing (with its composed draw state) and its input to its content, and raises the
// content's queued events as part events of its item, in the order queued, at each event flush
// while a content is set. It does not own its content. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/parts/ILubeMIPCustomCallbacks.h"
#include "menu/parts/MenuItemPart.h"

#include <vector>

namespace QV {

class CLubeMIPCustomContainer : public CLuaClass<CLubeMIPCustomContainer>,
                                public CLubeMenuItemPart,
                                public ILubeContentEventHandler {
public:
    static const char* LuaClassName() { return "QV_LubeMIPCustomContainer"; }
    static const LuaMethodEntry<CLubeMIPCustomContainer>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    // ---- part slots
    int CallMethodById(int methodNumber, IStack& stack) override;
    void UpdateSelf(int32_t elapsedMs) override;
    void Render(const DrawState& state) override;
    bool HandleInput(int control) override;
    bool HandlePointer(const qvV2& point, int input) override;
    void FlushEvents(CLubeMenuItem* item) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    void QueueEvent(const char* name) override;

    void SetContent(ILubeMIPCustomCallbacks* content) { m_content = content; }
    ILubeMIPCustomCallbacks* Content() const { return m_content; }
    // Size (w, h), then origin and position both at its centre, at once.
    void SetCentred(float width, float height, int32_t ms, uint32_t kind);
    size_t QueuedEvents() const { return m_events.size(); }

private:
    int set_content(IStack& stack);
    int get_content(IStack& stack);
    int set_centred(IStack& stack);

    ILubeMIPCustomCallbacks* m_content = nullptr;
    std::vector<const char*> m_events;
};

} // namespace QV
