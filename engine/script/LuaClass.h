// Class binding: CLuaSimpleClass<T> and CLuaClass<T> turn a native class into a script class
// whose objects keep one identity per state (a cached proxy table), and LuaMethodEntry /
// LuaClassTraits describe a bound class to every binding template (CLuaType<T> too).
//
// What a caller must know:
// - A bound class T derives from CLuaClass<T> and supplies, through LuaClassTraits<T> (by default
//   static members of T):  static const char* LuaClassName();
//                          static const LuaMethodEntry<T>* LuaMethods();   // ended by a null name
//                          static const char* LuaGlobalName();             // only for Register
//   Build the tables in functions with static locals, never in static objects of another file.
// - Method entries are member functions int (T::*)(IStack&), or free functions
//   int (*)(T&, IStack&) for records that cannot carry members. Names starting "__" are
//   metamethods. A member pops its arguments from the front, pushes its results and returns
//   their count, which must equal the values it leaves.
// - Before the first Push in a state, the class metatable must exist there:
//   qv_Lua_NewClassMetatable(L, name) then CLuaClass<T>::FillMetatable(L), or Register.
// - Push gives the object's proxy: a table P with P[0] a full userdata holding the object's
//   address; both carry the class metatable; the state's object cache maps the address to P, so
//   the same object is always the same Lua value in that state.
// - The object records the main thread of the state of its latest proxy; its destructor forgets
//   the proxy there and clears the proxy's address, so a script holding it afterwards gets the
//   null-object error instead of reaching freed memory. Proxies in other states are not touched.
// - The proxy's userdata is a qvLuaObjectBlock tagged with T. Method thunks accept only a block
//   tagged with their own class (a light userdata or a value of another class never passes); a
//   proxy of another class, a dead proxy, or a '.' call raises "Attempt to call null object (did
//   you type '.' instead of ':') method %s in class %s?".
#pragma once

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectCache.h"
#include "engine/script/LuaState.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

template <class T>
struct LuaMethodEntry {
    const char* name;
    int (T::*method)(IStack&) = nullptr;
    int (*function)(T& self, IStack&) = nullptr; // used when method is null
};

template <class T>
struct LuaClassTraits {
    static const char* Name() { return T::LuaClassName(); }
    static const LuaMethodEntry<T>* Methods() { return T::LuaMethods(); }
    static const char* GlobalName() { return T::LuaGlobalName(); }
};

// One opcode of the menu animation player and the method name it calls; a table of them ends with
// the pair whose opcode is 128.
struct qvLuaOpcodeName {
    int32_t opcode;
    const char* name;
};
constexpr int QV_LUA_OPCODE_COUNT = 128;

// The block of every full userdata the binding makes (proxies' userdata and values of CLuaType
// classes): the object's address first, where every reader of a script object takes it, then the
// identity of the native class the block was made for. A script can swap a metatable only through
// native code, but it can never write a userdata's bytes, so the tag, not the metatable, is what
// proves an object's class before its address is used as that class.
struct qvLuaObjectBlock {
    void* object;
    const void* classTag;
};

namespace QV::LuaBindingDetail {
template <class T>
struct ClassTagHolder {
    static inline char id = 0; // only its address is used: one distinct address per native class
};
template <class T>
const void* ClassTag()
{
    return &ClassTagHolder<T>::id;
}

// Pushes a new full userdata holding the object and the tag (no metatable yet).
inline qvLuaObjectBlock* NewObjectBlock(lua_State* L, void* object, const void* classTag)
{
    auto* block = static_cast<qvLuaObjectBlock*>(lua_newuserdata(L, sizeof(qvLuaObjectBlock)));
    block->object = object;
    block->classTag = classTag;
    return block;
}

// The block of the value at the index when it is a full userdata that the binding made for the
// class tag; null for anything else. A light userdata never passes (lua_objlen reads 0 for it),
// nor does a userdata of another size, such as one made by newproxy.
inline qvLuaObjectBlock* TaggedBlock(lua_State* L, int index, const void* classTag)
{
    auto* block = static_cast<qvLuaObjectBlock*>(lua_touserdata(L, index));
    if (!block || lua_objlen(L, index) != sizeof(qvLuaObjectBlock) || block->classTag != classTag) return nullptr;
    return block;
}

// The block of the value at the index when it is any full userdata of the binding's block shape.
inline qvLuaObjectBlock* AnyObjectBlock(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(qvLuaObjectBlock)) return nullptr;
    return static_cast<qvLuaObjectBlock*>(lua_touserdata(L, index));
}

inline bool IsMetaName(const char* name) { return name[0] == '_' && name[1] == '_'; }
template <class T>
int CallEntry(const LuaMethodEntry<T>& entry, T* object, IStack& stack)
{
    if (entry.method) return (object->*entry.method)(stack);
    if (entry.function) return entry.function(*object, stack);
    return 0;
}
[[noreturn]] void RaiseNullObject(lua_State* L, const char* method, const char* className);
[[noreturn]] void RaiseCountMismatch(lua_State* L, const char* method, const char* className);
} // namespace QV::LuaBindingDetail

template <class T>
class CLuaSimpleClass {
public:
    CLuaSimpleClass() = default;
    CLuaSimpleClass(const CLuaSimpleClass&) {} // a copy is a new object: no proxy yet
    CLuaSimpleClass& operator=(const CLuaSimpleClass&) { return *this; }
    virtual ~CLuaSimpleClass()
    {
        lua_State* state = ProxyState.load(std::memory_order_acquire);
        if (state && qv_Lua_LiveSetExists())
            qv_Lua_ForgetObjectEverywhere(state, ProxyAddress.load(std::memory_order_relaxed));
    }

    lua_State* GetProxyState() const { return ProxyState.load(std::memory_order_acquire); }

protected:
    template <class U>
    friend class CLuaClass;
    // Shared objects (card specs) may be pushed from several threads' states at once,
    // so the record of the latest proxy is atomic.
    std::atomic<lua_State*> ProxyState{nullptr};    // main thread of the state of the latest proxy
    std::atomic<const void*> ProxyAddress{nullptr}; // the address the proxy holds (the T address pushed)
};

template <class T>
class CLuaClass : public CLuaSimpleClass<T> {
public:
    using Traits = LuaClassTraits<T>;

    // Opcode -> method index for the menu animation player, -1 where the class has none.
    inline static int32_t OpcodeMethodIndex[QV_LUA_OPCODE_COUNT] = {};

    // Creates and fills the class metatable on an empty stack, then publishes the object's proxy
    // (nil for a null object) as the global Traits::GlobalName().
    static void Register(IStack& stack, T* object)
    {
        lua_State* L = stack.GetLuaThread();
        qv_Lua_NewClassMetatable(L, Traits::Name());
        FillMetatable(L);
        if (object) Push(L, object);
        else stack.PushNil();
        stack.SetGlobalFromFirst(Traits::GlobalName());
    }

    // The class metatable on the top: fills it from the method table and pops it.
    static void FillMetatable(lua_State* L)
    {
        const LuaMethodEntry<T>* methods = Traits::Methods();
        const int meta = lua_gettop(L);
        bool ownIndex = false;
        for (int i = 0; methods && methods[i].name; ++i) {
            if (!QV::LuaBindingDetail::IsMetaName(methods[i].name)) continue;
            lua_pushstring(L, methods[i].name);
            PushClosure(L, i, meta);
            lua_settable(L, meta);
            if (std::strcmp(methods[i].name, "__index") == 0) ownIndex = true;
        }
        if (!ownIndex) {
            lua_pushstring(L, "__index");
            lua_newtable(L);
            for (int i = 0; methods && methods[i].name; ++i) {
                if (QV::LuaBindingDetail::IsMetaName(methods[i].name)) continue;
                lua_pushstring(L, methods[i].name);
                PushClosure(L, i, meta);
                lua_settable(L, -3);
            }
            lua_settable(L, meta);
        }
        lua_settop(L, meta - 1);
    }

    // Pushes the object's proxy in L's state (made on the first push). The object is never null.
    static void Push(lua_State* L, T* object)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, 1);                 // cache
        lua_pushlightuserdata(L, static_cast<void*>(object)); // cache key
        lua_gettable(L, -2);                                  // cache proxy?
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            CreateProxy(L, object); // cache P
            lua_pushlightuserdata(L, static_cast<void*>(object));
            lua_pushvalue(L, -2); // cache P key P
            lua_settable(L, -4);  // cache P
        }
        lua_remove(L, -2);
    }

    // Pushes the object's proxy on the stack's thread, or nil for a null object or a stack
    // without a script thread.
    static void PushOrNil(IStack& stack, T* object)
    {
        lua_State* L = stack.GetLuaThread();
        if (object && L) Push(L, object);
        else stack.PushNil();
    }

    // Records the state in the object and pushes a new proxy. Used by Push only.
    static void CreateProxy(lua_State* L, T* object)
    {
        CLuaSimpleClass<T>* base = object;
        base->ProxyAddress.store(static_cast<const void*>(object), std::memory_order_relaxed);
        base->ProxyState.store(qv_Lua_MainThread(L), std::memory_order_release);
        lua_newtable(L);                                                                                          // P
        lua_pushnumber(L, 0);                                                                                     // P 0
        QV::LuaBindingDetail::NewObjectBlock(L, static_cast<void*>(object), QV::LuaBindingDetail::ClassTag<T>()); // P 0 U
        qv_Lua_GetClassMetatable(L, Traits::Name());
        lua_setmetatable(L, -2);
        lua_settable(L, -3); // P
        qv_Lua_GetClassMetatable(L, Traits::Name());
        lua_setmetatable(L, -2);
    }

    // The method thunk: upvalue 1 the method index, upvalue 2 the class metatable.
    static int CallMethod(lua_State* L) { return Dispatch(L, static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)))); }

    // The body of the thunk for entry index. The receiver's block must carry T's tag; a call
    // of a proxy costs one raw read and one compare before the member runs.
    static int Dispatch(lua_State* L, int index)
    {
        const int arguments = lua_gettop(L);
        qvLuaObjectBlock* block = nullptr;
        if (arguments > 0 && lua_type(L, 1) == LUA_TTABLE) {
            // Proxies hold their userdata raw; a table without one is indexed the ordinary way.
            lua_rawgeti(L, 1, 0);
            block = QV::LuaBindingDetail::TaggedBlock(L, -1, QV::LuaBindingDetail::ClassTag<T>());
            if (!block && lua_isnil(L, -1)) block = IndexedBlock(L);
        } else {
            // Anything else is indexed the ordinary way, which gives the language's own error for
            // a value that cannot be indexed; with no arguments the receiver reads as nil.
            if (arguments == 0) lua_pushnil(L);
            lua_pushnil(L);
            block = IndexedBlock(L);
        }
        // The fetched value and the receiver leave; the script's arguments start at 1.
        if (arguments <= 1) {
            lua_settop(L, 0);
        } else {
            lua_settop(L, arguments);
            lua_remove(L, 1);
        }
        QV::CLuaStack view(L);
        const LuaMethodEntry<T>& entry = Traits::Methods()[index];
        if (!block || !block->object) QV::LuaBindingDetail::RaiseNullObject(L, entry.name, Traits::Name());
        const int count = QV::LuaBindingDetail::CallEntry(entry, static_cast<T*>(block->object), view);
        if (count != lua_gettop(L)) QV::LuaBindingDetail::RaiseCountMismatch(L, entry.name, Traits::Name());
        return count;
    }

    // Fills OpcodeMethodIndex from the opcode name table (ended by opcode 128); the first
    // method of a name wins.
    static void BuildMethodIndex(const qvLuaOpcodeName* opcodes)
    {
        for (int32_t& slot : OpcodeMethodIndex) slot = -1;
        const LuaMethodEntry<T>* methods = Traits::Methods();
        for (int i = 0; methods && methods[i].name; ++i) {
            for (const qvLuaOpcodeName* op = opcodes; op && op->opcode != QV_LUA_OPCODE_COUNT; ++op) {
                if (op->opcode < 0 || op->opcode >= QV_LUA_OPCODE_COUNT || !op->name) continue;
                if (OpcodeMethodIndex[op->opcode] == -1 && std::strcmp(op->name, methods[i].name) == 0)
                    OpcodeMethodIndex[op->opcode] = i;
            }
        }
    }

    // Calls the method of an opcode directly (menu animation player); 0 when the class has none.
    static int CallOpcode(T* object, int opcode, IStack& stack)
    {
        if (!object || opcode < 0 || opcode >= QV_LUA_OPCODE_COUNT) return 0;
        const int index = OpcodeMethodIndex[opcode];
        if (index < 0) return 0;
        return QV::LuaBindingDetail::CallEntry(Traits::Methods()[index], object, stack);
    }

private:
    // The slow path of CallMethod: the value at the top (nil) is replaced by the receiver's field
    // 0 read the ordinary way (metamethods apply), which must be a block of this class.
    static qvLuaObjectBlock* IndexedBlock(lua_State* L)
    {
        lua_pop(L, 1);
        lua_pushnumber(L, 0);
        lua_gettable(L, 1);
        return QV::LuaBindingDetail::TaggedBlock(L, -1, QV::LuaBindingDetail::ClassTag<T>());
    }

    static void PushClosure(lua_State* L, int index, int metaIndex)
    {
        lua_pushnumber(L, index);
        lua_pushvalue(L, metaIndex);
        lua_pushcclosure(L, Thunk(index), 2);
    }

    // The first entries of a table get a thunk that knows its index, so a call does not read its
    // upvalue (the closure carries the index all the same); later ones share CallMethod.
    static constexpr int FAST_THUNKS = 64;
    template <int I>
    static int CallMethodAt(lua_State* L)
    {
        return Dispatch(L, I);
    }
    template <int... I>
    static lua_CFunction ThunkOf(int index, std::integer_sequence<int, I...>)
    {
        static constexpr lua_CFunction thunks[] = {&CallMethodAt<I>...};
        return thunks[index];
    }
    static lua_CFunction Thunk(int index)
    {
        if (index < 0 || index >= FAST_THUNKS) return &CallMethod;
        return ThunkOf(index, std::make_integer_sequence<int, FAST_THUNKS>{});
    }
};
