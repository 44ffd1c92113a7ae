// QV::CLuaTable and QV::CLuaKey: a native handle that keeps a script table alive in the registry
// of its state (table 7, keyed by the handle's address), and a key naming one field of it.
//
// What a caller must know:
// - A handle is made on a stack, bound (Bind, SetObjectTable, SetTable, or implicitly by the first
//   field operation, which gives an unbound handle a new empty table), used, and released by
//   Release or its destructor. Release it before its state closes.
// - Field reads and writes go through lua_gettable/lua_settable (metamethods apply) and leave the
//   thread's stack as it was. Typed reads of a field of the wrong kind, or of an absent field,
//   raise the value-stack mismatch errors; the boolean conversion of a key tests presence first.
// - Text keys point at text owned by the caller (or at a script string while the table holds it).
// - Bind of a value that is no table removes it and raises "expected table".
#pragma once

#include "engine/script/LuaStack.h"

#include <cstdint>

namespace QV {

class CLuaTable;

class CLuaKey {
public:
    enum Kind : int { KIND_NONE = 0,
                      KIND_TEXT = 1,
                      KIND_NUMBER = 2,
                      KIND_POINTER = 3 };

    CLuaKey() = default;
    explicit CLuaKey(CLuaTable* owner) : m_owner(owner) {}
    CLuaKey(CLuaTable* owner, const char* text) : m_owner(owner), m_text(text), m_kind(KIND_TEXT) {}
    CLuaKey(CLuaTable* owner, int32_t number) : m_owner(owner), m_number(number), m_kind(KIND_NUMBER) {}
    static CLuaKey FromString(CLuaTable* owner, const char* text) { return CLuaKey(owner, text); }
    static CLuaKey FromNumber(CLuaTable* owner, int32_t number) { return CLuaKey(owner, number); }
    static CLuaKey FromPointer(CLuaTable* owner, void* pointer);

    bool operator==(const CLuaKey& other) const;
    bool operator!=(const CLuaKey& other) const { return !(*this == other); }

    CLuaTable* Owner() const { return m_owner; }
    Kind GetKind() const { return m_kind; }
    const char* Text() const { return m_text; }
    int32_t Number() const { return m_number; }
    void* Pointer() const { return m_pointer; }

    // Typed access to the field this key names.
    explicit operator bool() const; // false when the field is absent
    operator int32_t() const;
    operator uint32_t() const;
    operator float() const;
    operator const char*() const;
    CLuaKey& operator=(int32_t value);
    CLuaKey& operator=(uint32_t value);
    CLuaKey& operator=(bool value);

    void Push(lua_State* L) const; // pushes the key value (nothing for kind none)

private:
    friend class CLuaTable;
    CLuaTable* m_owner = nullptr;
    const char* m_text = nullptr;
    int32_t m_number = 0;
    void* m_pointer = nullptr;
    Kind m_kind = KIND_NONE;
};

class CLuaTable {
public:
    explicit CLuaTable(CLuaStack* stack);
    CLuaTable(const CLuaTable& other); // same stack, bound to the other's table
    CLuaTable& operator=(const CLuaTable&) = delete;
    ~CLuaTable();

    CLuaStack* Stack() const { return m_stack; }
    lua_State* Thread() const { return m_stack ? m_stack->GetLuaThread() : nullptr; }
    bool IsBound() const;

    // Takes the first argument of the stack as this handle's table and removes it.
    static IStack& Bind(IStack& stack, CLuaTable& handle);
    IStack& Bind(IStack& stack) { return Bind(stack, *this); }
    static IStack& PushFor(IStack& stack, const CLuaTable& handle); // table, or nil when unbound
    static void PushTable(lua_State* L, CLuaTable& handle);         // an unbound handle gets a table
    static void Release(lua_State* L, CLuaTable& handle);
    void Release();

    size_t Length();
    void SetObjectTable(CLuaTable& other);
    void SetTable(const CLuaKey& key);

    CLuaKey FirstKey(CLuaKey* out = nullptr);
    static CLuaKey& NextKey(CLuaKey& key);
    static void PushValue(lua_State* L, const CLuaKey& key);
    static bool HasKey(const CLuaKey& key);
    static bool IsNumber(const CLuaKey& key);

    static void SetInt(const CLuaKey& key, int32_t value);
    static void SetUInt(const CLuaKey& key, uint32_t value);
    static void SetBool(const CLuaKey& key, bool value);
    static bool GetBool(const CLuaKey& key);
    static uint32_t GetUInt(const CLuaKey& key);
    static int32_t GetInt(const CLuaKey& key);
    static float GetScalar(const CLuaKey& key);
    static const char* GetString(const CLuaKey& key);

    // Keys of this table.
    CLuaKey operator[](const char* text) { return CLuaKey(this, text); }
    CLuaKey operator[](int32_t number) { return CLuaKey(this, number); }

private:
    CLuaStack* m_stack = nullptr;
    CLuaKey* m_key = nullptr; // the handle's own key record
};

} // namespace QV
