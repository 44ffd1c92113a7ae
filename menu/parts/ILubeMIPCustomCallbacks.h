// The two interfaces between a custom container part and the native object it shows: the content
// (a card model of the duel, or any object of the game's) implements ILubeMIPCustomCallbacks;
// the container gives it an ILubeContentEventHandler to report named events, which reach the
// container's menu item as part events at the next event flush.
//
// What a content class must know:
// - The container keeps a plain pointer and never deletes its content: clear the content
//   (set_content(nil)) or destroy the container before the content goes.
// - Event names are stored, not copied, until the next flush: pass texts that live that long
//   (literals).
// - A content class that scripts hand to "set_content" registers itself once with
//   qv_LubeContent_RegisterClass<T>() (T a CLuaClass whose objects are ILubeMIPCustomCallbacks).
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/draw/ScreenLayout.h"

class IStack;

namespace QV {

class ILubeInput;

class ILubeContentEventHandler {
public:
    virtual ~ILubeContentEventHandler() = default;
    virtual void QueueEvent(const char* name) = 0;
};

class ILubeMIPCustomCallbacks {
public:
    virtual ~ILubeMIPCustomCallbacks() = default;
    // Pushes the content's own script value.
    virtual void PushToScript(IStack& stack) = 0;
    virtual void Update() = 0;
    // The container's composed draw state, its width and height, and the draw state's alpha.
    virtual void Draw(const DrawState& state, const qvV2* size, int alpha) = 0;
    virtual bool HandleControlInput(ILubeInput* input) = 0;
    virtual bool HandlePointerInput(const qvV2& point, ILubeInput* input) = 0;
    virtual void AttachEventHandler(ILubeContentEventHandler* handler) = 0;
};

// The content classes scripts may hand to a container, by their binding's class tag.
using LubeContentCast = ILubeMIPCustomCallbacks* (*)(void* object);
void qv_LubeContent_RegisterClass(const char* className, const void* classTag, LubeContentCast cast);

template <class T>
void qv_LubeContent_RegisterClass()
{
    qv_LubeContent_RegisterClass(LuaClassTraits<T>::Name(), LuaBindingDetail::ClassTag<T>(),
                                 [](void* object) -> ILubeMIPCustomCallbacks* { return static_cast<T*>(object); });
}

// The first argument as a registered content, consumed. Raises the binding's invalid-object
// error for a table that holds no registered content; null for nil.
ILubeMIPCustomCallbacks* qv_LubeContent_Pop(IStack& stack);

} // namespace QV
