// Object arguments from scripts: the pops that turn the first argument back into a native object
// pointer and consume it, like the typed pops of IStack.
//
// What a caller must know:
// - qv_Lua_PopTableObject takes a proxy of a CLuaClass<T> object (a table whose field [0] is a
//   userdata holding the object's address); qv_Lua_PopObject takes a CLuaType<T> value (a
//   userdata holding the address).
// - Both check the class: the userdata's block must carry T's class tag (LuaClass.h), which
//   scripts cannot forge or swap, as metatables can be. A value of the right form that holds no
//   object, a dead proxy, an object of another class or a light userdata raises "Invalid object
//   reference passed to C++" (a script error; does not return).
// - A first argument of another form is consumed, the script call stack is reported and the
//   result is null; with no argument at all nothing is removed and the result is null.
// - On a stack that is not a Lua stack (menu animation data) the result is null.
#pragma once

#include "engine/script/LuaType.h"

constexpr const char* QV_LUA_INVALID_OBJECT_TEXT = "Invalid object reference passed to C++";

// The untyped forms. With a class tag the block must carry it; without one (native callers that
// know only the script class name) the value must carry the class metatable registered under the
// name and a block of the binding's shape. A null name and tag check nothing but the form.
void* qv_Lua_PopTableObjectOf(IStack& stack, const char* className, const void* classTag = nullptr);
void* qv_Lua_PopObjectOf(IStack& stack, const char* className, const void* classTag = nullptr);

// Whether the first argument is a proxy table of the class tag's class; nothing is consumed.
bool qv_Lua_IsTableObjectOf(IStack& stack, const void* classTag);

template <class T>
bool qv_Lua_IsTableObject(IStack& stack)
{
    return qv_Lua_IsTableObjectOf(stack, QV::LuaBindingDetail::ClassTag<T>());
}

template <class T>
IStack& qv_Lua_PopTableObject(IStack& stack, T*& out)
{
    out = nullptr;
    out = static_cast<T*>(
        qv_Lua_PopTableObjectOf(stack, LuaClassTraits<T>::Name(), QV::LuaBindingDetail::ClassTag<T>()));
    return stack;
}

// The first argument as an object of the class when it is one; nil (consumed) or no argument at
// all gives null.
template <class T>
T* qv_Lua_PopTableObjectOrNil(IStack& stack)
{
    if (stack.Size() == 0) return nullptr;
    if (stack.IsNil(1)) {
        stack.Drop(1);
        return nullptr;
    }
    T* out = nullptr;
    qv_Lua_PopTableObject(stack, out);
    return out;
}

template <class T>
IStack& qv_Lua_PopObject(IStack& stack, T*& out)
{
    out = nullptr;
    out = static_cast<T*>(qv_Lua_PopObjectOf(stack, LuaTypeTraits<T>::Name(), QV::LuaBindingDetail::ClassTag<T>()));
    return stack;
}

// For a class whose script name differs from its traits (a base class popped from a proxy of a
// class registered under another name): checked by the class metatable only, so the caller must
// know that every object of that script class is a T.
template <class T>
IStack& qv_Lua_PopTableObjectNamed(IStack& stack, T*& out, const char* className)
{
    out = nullptr;
    out = static_cast<T*>(qv_Lua_PopTableObjectOf(stack, className));
    return stack;
}
