// CLuaType<T>: the binding of script values. Each value is a bare full userdata whose block holds
// the address of one native T (and T's class tag); there is no proxy and no identity cache, so
// every push makes a new Lua value. The class serves operators (metamethods) as well as methods, has a global
// constructor named like the class, and by default the script collector deletes the object with
// its value.
//
// What a caller must know:
// - T is described by LuaTypeTraits<T> (defaults: LuaClassTraits<T> plus Construct = new T()):
//     static const char* Name();                     // script class name, also the constructor
//     static const LuaMethodEntry<T>* Methods();     // ended by a null name
//     static T* Construct(IStack& args);             // a new object from the script's arguments
// - A class whose objects belong to native code supplies its own "__gc" entry; the default
//   collector then never runs for it.
// - A value's userdata is a qvLuaObjectBlock tagged with T (LuaClass.h). Thunks accept only values
//   whose block carries this class's tag, whatever their metatable says: a metamethod fetched by a
//   script (getmetatable(v).__add(w)) and handed a value of another class, or a light userdata,
//   raises "Attempt to call null object (did you type '.' instead of ':') ?", like a '.' call.
// - A member must consume every value Lua passes, including the extra operand Lua 5.1 gives to
//   unary minus and length; otherwise "call parameter mismatch - too many or too few a parameter
//   count declared in call back" is raised.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstring>
#include <memory>

template <class T>
struct LuaTypeTraits : LuaClassTraits<T> {
    static T* Construct(IStack&) { return new T(); }
};

namespace QV::LuaBindingDetail {
[[noreturn]] void RaiseValueNullObject(lua_State* L);
[[noreturn]] void RaiseValueCountMismatch(lua_State* L);
// A two-operand metamethod whose receiver was the right operand sees a light userdata of its own
// object first (CLuaType::CallMethod swaps the operands so): drops it and gives true.
inline bool DropOwnReference(const void* self, IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    if (L && lua_type(L, 1) == LUA_TLIGHTUSERDATA && lua_touserdata(L, 1) == self) {
        stack.Drop(1);
        return true;
    }
    return false;
}
} // namespace QV::LuaBindingDetail

template <class T>
class CLuaType {
public:
    using Traits = LuaTypeTraits<T>;

    // Publishes Construct as the global named like the class, creates the class metatable and
    // fills it. Leaves the stack as it was.
    static void Register(lua_State* L)
    {
        const int top = lua_gettop(L);
        lua_pushcfunction(L, &Construct);
        lua_setfield(L, LUA_GLOBALSINDEX, Traits::Name());
        qv_Lua_NewClassMetatable(L, Traits::Name());
        const int meta = lua_gettop(L);
        const LuaMethodEntry<T>* methods = Traits::Methods();
        bool ownCollector = false;
        for (int i = 0; methods && methods[i].name; ++i) {
            if (std::strcmp(methods[i].name, "__gc") == 0) ownCollector = true;
            if (std::strcmp(methods[i].name, "__index") == 0) {
                lua_pushnumber(L, i);
                lua_setfield(L, meta, "__0");
                continue;
            }
            lua_pushnumber(L, i);
            lua_pushvalue(L, meta);
            lua_pushcclosure(L, &CallMethod, 2);
            lua_setfield(L, meta, methods[i].name);
        }
        if (!ownCollector) {
            lua_pushvalue(L, meta);
            lua_pushcclosure(L, &Collect, 1);
            lua_setfield(L, meta, "__gc");
        }
        // The class's own "__index" position rides with the dispatcher as well, so a read that
        // finds no method does not look "__0" up by name each time.
        lua_pushvalue(L, meta);
        lua_getfield(L, meta, "__0");
        lua_pushcclosure(L, &Index, 2);
        lua_setfield(L, meta, "__index");
        lua_settop(L, top);
    }

    // The constructor global: one new value of a new object.
    static int Construct(lua_State* L)
    {
        QV::CLuaStack view(L);
        T* object = Traits::Construct(view);
        lua_settop(L, 0);
        NewUserData(L, object);
        return 1;
    }

    // Pushes a new value holding the object's address (the object is not changed).
    static void NewUserData(lua_State* L, T* object)
    {
        QV::LuaBindingDetail::NewObjectBlock(L, static_cast<void*>(object), QV::LuaBindingDetail::ClassTag<T>());
        qv_Lua_GetClassMetatable(L, Traits::Name());
        lua_setmetatable(L, -2);
    }

    static void PushOrNil(IStack& stack, T* object)
    {
        lua_State* L = stack.GetLuaThread();
        if (object && L) NewUserData(L, object);
        else stack.PushNil();
    }

    // "__index" dispatcher (upvalue 1: the class metatable, upvalue 2: the position of the
    // class's own "__index" entry, nil without one).
    static int Index(lua_State* L)
    {
        qvLuaObjectBlock* block = OwnBlock(L, 1);
        if (!block) {
            lua_settop(L, 0);
            lua_pushnil(L);
            return 1;
        }
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(1));
        if (!lua_isnil(L, -1)) return 1;
        if (lua_isnil(L, lua_upvalueindex(2))) return 1;
        const int index = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
        lua_settop(L, 2);
        lua_remove(L, 1);
        return CallFunction(L, index, block);
    }

    // Method and metamethod thunk (upvalue 1: the method index, upvalue 2: the class metatable).
    static int CallMethod(lua_State* L)
    {
        const int index = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
        if (qvLuaObjectBlock* block = OwnBlock(L, 1)) {
            lua_remove(L, 1);
            return CallFunction(L, index, block);
        }
        if (lua_gettop(L) == 2) {
            if (qvLuaObjectBlock* block = OwnBlock(L, 2)) {
                lua_remove(L, 2);
                lua_pushlightuserdata(L, block->object);
                lua_insert(L, 1);
                return CallFunction(L, index, block);
            }
        }
        return CallFunction(L, index, nullptr);
    }

    static int CallFunction(lua_State* L, int index, qvLuaObjectBlock* block)
    {
        QV::CLuaStack view(L);
        if (!block || !block->object) QV::LuaBindingDetail::RaiseValueNullObject(L);
        const int count = QV::LuaBindingDetail::CallEntry(Traits::Methods()[index], static_cast<T*>(block->object), view);
        if (count != lua_gettop(L)) QV::LuaBindingDetail::RaiseValueCountMismatch(L);
        return count;
    }

    // Default collector (upvalue 1: the class metatable). The block is cleared, so a script that
    // calls the collector itself cannot free the object twice.
    static int Collect(lua_State* L)
    {
        qvLuaObjectBlock* block = OwnBlock(L, 1);
        if (block && block->object) {
            T* object = static_cast<T*>(block->object);
            block->object = nullptr;
            delete object;
        }
        return 0;
    }

    // The block of the value at the index when it is a value of this class.
    static qvLuaObjectBlock* OwnBlock(lua_State* L, int index)
    {
        return QV::LuaBindingDetail::TaggedBlock(L, index, QV::LuaBindingDetail::ClassTag<T>());
    }
};
