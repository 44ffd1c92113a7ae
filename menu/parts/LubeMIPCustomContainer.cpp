/*
 * Keeps a list of native content classes and lets a container part host one object of such a
 * class. A class is registered with its tag and cast; after that qv_LubeContent_Pop can turn a
 * script value into the content interface for set_content. The update, draw and input slots pass
 * their work straight to m_content and do nothing, or answer false, without one. Events go the
 * other way: QueueEvent collects name pointers and FlushEvents hands them to the item.
 */
#include "menu/parts/LubeMIPCustomContainer.h"

#include "engine/script/LuaObjectRef.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeMethodNames.h"

#include <vector>

namespace QV {

namespace {

// The tag identifies the class; the cast turns the untyped object pointer into the content
// interface, which may lie at another address inside the object.
struct ContentClass {
    const char* name;
    const void* tag;
    LubeContentCast cast;
};

// Built on first use, so a class registered during static initialisation finds the list ready.
std::vector<ContentClass>& ContentClasses()
{
    static std::vector<ContentClass> classes;
    return classes;
}

} // namespace

void qv_LubeContent_RegisterClass(const char* className, const void* classTag, LubeContentCast cast)
{
    if (!classTag || !cast) return;
    // The first registration of a tag stands; a repeat with another name or cast changes nothing.
    for (const ContentClass& c : ContentClasses())
        if (c.tag == classTag) return;
    // The name is kept as a pointer, so it must outlive the list.
    ContentClasses().push_back(ContentClass{className, classTag, cast});
}

ILubeMIPCustomCallbacks* qv_LubeContent_Pop(IStack& stack)
{
    // An empty stack and a nil both mean no content, without an error.
    if (stack.Size() == 0) return nullptr;
    if (stack.IsNil(1)) {
        stack.Drop(1);
        return nullptr;
    }
    for (const ContentClass& c : ContentClasses()) {
        if (!qv_Lua_IsTableObjectOf(stack, c.tag)) continue;
        void* object = qv_Lua_PopTableObjectOf(stack, c.name, c.tag);
        return object ? c.cast(object) : nullptr;
    }
    // Anything else is no content: the same error as a pop of the wrong object.
    stack.Error("%s", QV_LUA_INVALID_OBJECT_TEXT);
    return nullptr;
}

// ---- part slots -----------------------------------------------------------------------------------

int CLubeMIPCustomContainer::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

void CLubeMIPCustomContainer::UpdateSelf(int32_t /*elapsedMs*/)
{
    if (m_content) m_content->Update();
}

void CLubeMIPCustomContainer::Render(const DrawState& state)
{
    if (m_content) m_content->Draw(state, &size, int(state.alpha));
}

bool CLubeMIPCustomContainer::HandleInput(int /*control*/)
{
    return m_content && m_content->HandleControlInput(qv_Lube_CurrentInput());
}

bool CLubeMIPCustomContainer::HandlePointer(const qvV2& point, int /*input*/)
{
    return m_content && m_content->HandlePointerInput(point, qv_Lube_CurrentInput());
}

void CLubeMIPCustomContainer::FlushEvents(CLubeMenuItem* item)
{
    if (!m_content) return; // queued names wait for a content
    m_content->AttachEventHandler(this);
    // Taken first: a handler may queue again, for the next flush.
    std::vector<const char*> events;
    events.swap(m_events);
    // With no item the names already taken are dropped.
    if (item)
        for (const char* name : events) item->PartEvent(partId, name, "");
    if (m_events.empty()) {
        events.clear();
        m_events.swap(events); // the capacity is kept for the next frame
    }
}

void CLubeMIPCustomContainer::GetTypeName(const char*& name, const char*& /*subname*/) const { name = "custom container"; }

void CLubeMIPCustomContainer::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPCustomContainer>::Push(L, this);
    else stack.PushNil();
}

void CLubeMIPCustomContainer::QueueEvent(const char* name)
{
    // Only the pointer is stored and the flush may be many frames away, so the text must stay
    // valid until then.
    if (name) m_events.push_back(name);
}

void CLubeMIPCustomContainer::SetCentred(float width, float height, int32_t ms, uint32_t kind)
{
    SetPair(&size.x, width, height, ms, kind);
    // The centre comes from size as SetPair leaves it, not from the arguments: a size of 200 by
    // 100 puts origin and position at 100, 50.
    const float cx = size.x * 0.5f, cy = size.y * 0.5f;
    // A transition still running on these would overwrite the values set below.
    RemoveTransition(&origin.x);
    RemoveTransition(&origin.y);
    RemoveTransition(&position.x);
    RemoveTransition(&position.y);
    origin = qvV2{cx, cy};
    position = qvV2{cx, cy};
}

// ---- script methods -------------------------------------------------------------------------------

int CLubeMIPCustomContainer::set_content(IStack& stack)
{
    // A nil or no argument removes the content.
    ILubeMIPCustomCallbacks* content = qv_LubeContent_Pop(stack);
    stack.Clear();
    m_content = content;
    return 0;
}

int CLubeMIPCustomContainer::get_content(IStack& stack)
{
    stack.Clear();
    if (m_content) m_content->PushToScript(stack);
    else stack.PushNil();
    return 1;
}

int CLubeMIPCustomContainer::set_centred(IStack& stack)
{
    float width = 0, height = 0;
    stack.PopScalar(width);
    stack.PopScalar(height);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    stack.Clear();
    SetCentred(width, height, ms, kind);
    return 0;
}

const LuaMethodEntry<CLubeMIPCustomContainer>* CLubeMIPCustomContainer::LuaMethods()
{
    using T = CLubeMIPCustomContainer;
    // Built once, on the first call; being static, the vector keeps the returned pointer valid.
    static const std::vector<LuaMethodEntry<T>> table = [] {
        static const LuaMethodEntry<T> own[] = {
            {"set_content", &T::set_content},
            {"get_content", &T::get_content},
            {"set_centred", &T::set_centred},
            {nullptr},
        };
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<T>(names, count, own);
    }();
    return table.data();
}

} // namespace QV
