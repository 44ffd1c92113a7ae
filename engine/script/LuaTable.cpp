// Script table handles (registry table 7, keyed by the handle's address) and their keys.
#include "engine/script/LuaTable.h"

#include "engine/script/LuaState.h"

#include <cstring>
#include <new>

namespace QV {

namespace {

// Pushes registry table 7, creating it for states made elsewhere.
void PushHandles(lua_State* L)
{
    qv_Lua_EnsureRegistryTable(L, QV_LUA_REG_TABLES);
    lua_rawgeti(L, LUA_REGISTRYINDEX, QV_LUA_REG_TABLES);
}

// Stores the value at the top as the handle's table (nil unbinds) and pops it.
void StoreHandleTable(lua_State* L, const CLuaTable& handle)
{
    PushHandles(L);                                            // v handles
    lua_pushlightuserdata(L, const_cast<CLuaTable*>(&handle)); // v handles key
    // lua_rawset consumes the key and the value, so it gets a copy of v; the original leaves with
    // the handles table in the final pop of two.
    lua_pushvalue(L, -3);                                      // v handles key v
    lua_rawset(L, -3);                                         // v handles
    lua_pop(L, 2);
}

// Pushes exactly one value: the handle's table, or nil when it is unbound. Unlike
// CLuaTable::PushTable it creates nothing, so queries and copies can use it without binding the
// handle.
void PushHandleTable(lua_State* L, const CLuaTable& handle)
{
    PushHandles(L);
    lua_pushlightuserdata(L, const_cast<CLuaTable*>(&handle));
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// Null when the key has no owner or the owner has no stack; the callers test for this before they
// touch Lua.
lua_State* OwnerThread(const CLuaKey& key) { return key.Owner() ? key.Owner()->Thread() : nullptr; }

// Pushes the owner's table and the field under the key; false (nothing pushed) without an owner.
bool PushField(const CLuaKey& key)
{
    lua_State* L = OwnerThread(key);
    if (!L) return false;
    CLuaTable::PushTable(L, *key.Owner());
    // CLuaKey::Push adds nothing for kind none, but lua_gettable still pops a key. The explicit
    // nil keeps the stack balanced, and a plain table answers it with nil.
    if (key.GetKind() == CLuaKey::KIND_NONE) lua_pushnil(L);
    else key.Push(L);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    return true;
}

// Moves the field value to the front and takes it with the value-stack pop.
template <class Pop>
void TakeField(const CLuaKey& key, Pop pop)
{
    lua_State* L = OwnerThread(key);
    if (!L) return;
    PushField(key);
    // The field was pushed on top, while the value stack pops from index 1. With caller values a
    // b, the stack goes from a b f to f a b, and the pop brings it back to a b.
    lua_insert(L, 1);
    CLuaStack view(L);
    pop(view);
}

template <class Push>
void WriteField(const CLuaKey& key, Push push)
{
    lua_State* L = OwnerThread(key);
    // A plain Lua table raises an error when nil is stored as a key, so a write through kind none
    // is dropped here.
    if (!L || key.GetKind() == CLuaKey::KIND_NONE) return;
    CLuaTable::PushTable(L, *key.Owner());
    key.Push(L);
    CLuaStack view(L);
    // The callback must push exactly one value, because lua_settable expects the table at -3, the
    // key at -2 and the value at -1.
    push(view);
    lua_settable(L, -3);
    lua_pop(L, 1);
}

// Converts the key at the index into the record.
void ReadKey(lua_State* L, int index, CLuaKey& key)
{
    CLuaTable* owner = key.Owner();
    switch (lua_type(L, index)) {
    case LUA_TLIGHTUSERDATA:
    case LUA_TUSERDATA:
        key = CLuaKey::FromPointer(owner, lua_touserdata(L, index));
        break;
    case LUA_TNUMBER: {
        const double value = lua_tonumber(L, index);
        int32_t number = 0;
        // The range is tested before the cast because converting an out-of-range double to int32_t
        // is undefined. 3000000000 fails the test and gives key 0.
        if (value >= -2147483648.0 && value < 2147483648.0) number = static_cast<int32_t>(value);
        key = CLuaKey(owner, number);
        break;
    }
    case LUA_TSTRING:
        // The record keeps Lua's own pointer, not a copy, so the text lasts only as long as the
        // script string does.
        key = CLuaKey(owner, lua_tostring(L, index));
        break;
    default:
        // Booleans, tables, functions and other key types have no record form and become kind
        // none, the same kind that marks the end of a traversal.
        key = CLuaKey(owner);
        break;
    }
}

} // namespace

// ---- keys --------------------------------------------------------------------------------------------

CLuaKey CLuaKey::FromPointer(CLuaTable* owner, void* pointer)
{
    CLuaKey key(owner);
    key.m_pointer = pointer;
    key.m_kind = KIND_POINTER;
    return key;
}

// Owners are compared by handle address, so equal names taken from two handles differ even when
// both handles are bound to one table. Text is compared by content, and a null text equals
// nothing, itself included.
bool CLuaKey::operator==(const CLuaKey& other) const
{
    if (m_kind != other.m_kind || m_owner != other.m_owner) return false;
    switch (m_kind) {
    case KIND_NONE: return true;
    case KIND_TEXT: return m_text && other.m_text && std::strcmp(m_text, other.m_text) == 0;
    case KIND_NUMBER: return m_number == other.m_number;
    case KIND_POINTER: return m_pointer == other.m_pointer;
    }
    return false;
}

void CLuaKey::Push(lua_State* L) const
{
    switch (m_kind) {
    // lua_pushstring turns a null pointer into nil, so the fallback keeps a text key a string.
    case KIND_TEXT: lua_pushstring(L, m_text ? m_text : ""); break;
    case KIND_NUMBER: lua_pushnumber(L, m_number); break;
    case KIND_POINTER: lua_pushlightuserdata(L, m_pointer); break;
    case KIND_NONE: break;
    }
}

// The presence test must come first, since GetBool on an absent field raises a mismatch error. A
// present field is read twice, so an __index metamethod may run twice.
CLuaKey::operator bool() const { return CLuaTable::HasKey(*this) && CLuaTable::GetBool(*this); }
CLuaKey::operator int32_t() const { return CLuaTable::GetInt(*this); }
CLuaKey::operator uint32_t() const { return CLuaTable::GetUInt(*this); }
CLuaKey::operator float() const { return CLuaTable::GetScalar(*this); }
CLuaKey::operator const char*() const { return CLuaTable::GetString(*this); }
// Assigning a plain value writes the field in the owner's table and leaves the key record
// unchanged. Assigning another CLuaKey replaces the record and does not touch the table.
CLuaKey& CLuaKey::operator=(int32_t value)
{
    CLuaTable::SetInt(*this, value);
    return *this;
}
CLuaKey& CLuaKey::operator=(uint32_t value)
{
    CLuaTable::SetUInt(*this, value);
    return *this;
}
CLuaKey& CLuaKey::operator=(bool value)
{
    CLuaTable::SetBool(*this, value);
    return *this;
}

// ---- handles ---------------------------------------------------------------------------------------

CLuaTable::CLuaTable(CLuaStack* stack) : m_stack(stack), m_key(new (std::nothrow) CLuaKey(this)) {}

// The copy gets its own registry entry for the same table: field writes through either handle are
// seen by both, while rebinding or releasing one leaves the other bound. A copy of an unbound
// handle stays unbound and does not share a table created later.
CLuaTable::CLuaTable(const CLuaTable& other) : m_stack(other.m_stack), m_key(new (std::nothrow) CLuaKey(this))
{
    lua_State* L = Thread();
    if (!L) return;
    PushHandleTable(L, other);
    if (lua_istable(L, -1)) StoreHandleTable(L, *this);
    else lua_pop(L, 1);
}

CLuaTable::~CLuaTable()
{
    // Release needs m_stack to find the thread, so it runs before the members are cleared. It also
    // removes the entry under this address; otherwise a later handle built at the same address
    // would appear bound to the old table.
    if (m_stack) Release();
    delete m_key;
    m_key = nullptr;
    m_stack = nullptr;
}

bool CLuaTable::IsBound() const
{
    lua_State* L = Thread();
    if (!L) return false;
    PushHandleTable(L, *this);
    const bool bound = lua_istable(L, -1);
    lua_pop(L, 1);
    return bound;
}

IStack& CLuaTable::Bind(IStack& stack, CLuaTable& handle)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) return stack;
    if (!stack.IsTable(1)) {
        stack.Drop(1);
        stack.Error("expected table");
    }
    // StoreHandleTable pops what it stores, so it is given a copy. The argument itself is then
    // removed from index 1, which makes the next argument the first.
    lua_pushvalue(L, 1);
    StoreHandleTable(L, handle);
    lua_remove(L, 1);
    return stack;
}

IStack& CLuaTable::PushFor(IStack& stack, const CLuaTable& handle)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) return stack;
    PushHandleTable(L, handle);
    return stack;
}

void CLuaTable::PushTable(lua_State* L, CLuaTable& handle)
{
    PushHandleTable(L, handle);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    // One reference goes into the registry and the other stays on the stack as the result.
    lua_pushvalue(L, -1);
    StoreHandleTable(L, handle);
}

void CLuaTable::Release(lua_State* L, CLuaTable& handle)
{
    if (!L) return;
    lua_pushnil(L);
    StoreHandleTable(L, handle);
}

void CLuaTable::Release() { Release(Thread(), *this); }

size_t CLuaTable::Length()
{
    lua_State* L = Thread();
    if (!L) return 0;
    PushTable(L, *this);
    // lua_objlen ignores metamethods on tables and does not count named fields: a table holding
    // 10, 20 and x = 1 gives 2.
    const size_t length = lua_objlen(L, -1);
    lua_pop(L, 1);
    return length;
}

void CLuaTable::SetObjectTable(CLuaTable& other)
{
    lua_State* L = Thread();
    if (!L) return;
    // An unbound source is given a new table first, so both handles end up sharing it. Both are
    // looked up through this handle's thread and must therefore belong to the same state.
    PushTable(L, other);
    StoreHandleTable(L, *this);
}

void CLuaTable::SetTable(const CLuaKey& key)
{
    lua_State* L = Thread();
    if (!L) return;
    // The field is read before this handle is rebound, so a handle can step down into its own
    // child, as in t.SetTable(t["child"]).
    if (!PushField(key)) return;
    lua_State* from = OwnerThread(key);
    // The key's owner may run on another coroutine; lua_xmove carries the value across, which
    // requires both threads to share one global state.
    if (from != L) lua_xmove(from, L, 1);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        // A field that is not a table unbinds this handle instead of leaving it on its previous
        // table.
        lua_pushnil(L);
    }
    StoreHandleTable(L, *this);
}

CLuaKey CLuaTable::FirstKey(CLuaKey* out)
{
    CLuaKey key(this);
    lua_State* L = Thread();
    if (L) {
        PushTable(L, *this);
        lua_pushnil(L);
        // On success lua_next leaves the key and value above the table, hence the pop of two and
        // then one. For an empty table it pushes nothing, and the key stays kind none.
        if (lua_next(L, -2)) {
            ReadKey(L, -2, key);
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
    }
    if (out) *out = key;
    return key;
}

// Advances the record in place and returns it, with kind none at the end. The previous key is
// pushed again from the record, so no iteration state stays on the stack between calls; lua_next
// raises an error if the table does not know that key.
CLuaKey& CLuaTable::NextKey(CLuaKey& key)
{
    lua_State* L = OwnerThread(key);
    if (!L || key.GetKind() == CLuaKey::KIND_NONE) {
        key = CLuaKey(key.Owner());
        return key;
    }
    PushTable(L, *key.Owner());
    key.Push(L);
    if (lua_next(L, -2)) {
        ReadKey(L, -2, key);
        lua_pop(L, 2);
    } else {
        key = CLuaKey(key.Owner());
    }
    lua_pop(L, 1);
    return key;
}

// Leaves exactly one value on L, nil when the key has no owner. With a null L the value stays on
// the owner's thread.
void CLuaTable::PushValue(lua_State* L, const CLuaKey& key)
{
    lua_State* from = OwnerThread(key);
    if (!from || !PushField(key)) {
        if (L) lua_pushnil(L);
        return;
    }
    if (L && from != L) lua_xmove(from, L, 1);
}

namespace {
// A test of the field under the key; false without an owner or for kind none.
template <class Test>
bool TestField(const CLuaKey& key, Test test)
{
    lua_State* L = OwnerThread(key);
    if (!L || key.GetKind() == CLuaKey::KIND_NONE) return false;
    PushField(key);
    const bool result = test(L);
    lua_pop(L, 1);
    return result;
}
} // namespace

bool CLuaTable::HasKey(const CLuaKey& key)
{
    // A field holding false counts as present; only nil is absent.
    return TestField(key, [](lua_State* L) { return !lua_isnil(L, -1); });
}

bool CLuaTable::IsNumber(const CLuaKey& key)
{
    // lua_isnumber also accepts strings that convert to a number, so a field holding "12" passes.
    return TestField(key, [](lua_State* L) { return lua_isnumber(L, -1) != 0; });
}

void CLuaTable::SetInt(const CLuaKey& key, int32_t value)
{
    WriteField(key, [&](CLuaStack& s) { s.PushS32(value); });
}
void CLuaTable::SetUInt(const CLuaKey& key, uint32_t value)
{
    WriteField(key, [&](CLuaStack& s) { s.PushU32(value); });
}
void CLuaTable::SetBool(const CLuaKey& key, bool value)
{
    WriteField(key, [&](CLuaStack& s) { s.PushBool(value); });
}

bool CLuaTable::GetBool(const CLuaKey& key)
{
    // Without an owner the pop does not run and this initial value is returned; the other typed
    // getters work the same way.
    bool value = false;
    TakeField(key, [&](CLuaStack& s) { s.PopBool(value); });
    return value;
}

uint32_t CLuaTable::GetUInt(const CLuaKey& key)
{
    uint32_t value = 0;
    TakeField(key, [&](CLuaStack& s) { s.PopU32(value); });
    return value;
}

int32_t CLuaTable::GetInt(const CLuaKey& key)
{
    int32_t value = 0;
    TakeField(key, [&](CLuaStack& s) { s.PopS32(value); });
    return value;
}

float CLuaTable::GetScalar(const CLuaKey& key)
{
    float value = 0;
    TakeField(key, [&](CLuaStack& s) { s.PopScalar(value); });
    return value;
}

const char* CLuaTable::GetString(const CLuaKey& key)
{
    const char* value = nullptr;
    TakeField(key, [&](CLuaStack& s) { s.PopText(value); });
    return value;
}

} // namespace QV
