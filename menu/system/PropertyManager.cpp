/*
 * Stores named values of mixed kinds and lets scripts read, write, remove and print them as fields
 * of a userdata. A property holds one kind at a time; its setters skip equal stores and otherwise
 * mark the change, and its getters convert between kinds. The table owns its properties in a
 * sorted map and finds script keys through a small cache of pointers into that map, which has to
 * be emptied whenever a property is erased. The script methods work directly on the Lua stack,
 * while changes in nested tables are found by walking down into them.
 */
#include "menu/system/PropertyManager.h"

#include <lua.hpp>

#include <charconv>
#include <cstring>

namespace QV {

namespace {

// A text read as a decimal number: leading blanks and a sign, then as much as fits ("C" locale).
const char* SkipToNumber(const char* text, bool& negative)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') ++text;
    // The sign is taken off here because from_chars accepts no plus sign, and no minus for an
    // unsigned value; the callers negate the result.
    negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    return text;
}

int64_t TextAsInteger(const char* text)
{
    if (!text) return 0;
    bool negative = false;
    const char* digits = SkipToNumber(text, negative);
    uint64_t value = 0;
    // Reading stops at the first character that is no digit, so "12ab" gives 12. Without digits,
    // or with a number too large for 64 bits, from_chars leaves value at 0.
    std::from_chars(digits, digits + std::strlen(digits), value);
    const int64_t magnitude = int64_t(value);
    return negative ? -magnitude : magnitude;
}

double TextAsFloat(const char* text)
{
    if (!text) return 0.0;
    bool negative = false;
    const char* digits = SkipToNumber(text, negative);
    double value = 0.0;
    // Exponents are read, so "1e3" gives 1000. As above, a text that does not read or fit leaves
    // 0.
    std::from_chars(digits, digits + std::strlen(digits), value, std::chars_format::general);
    return negative ? -value : value;
}

// Wide text narrowed as the script wide strings narrow it: characters above 255 become 0xA4.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    // The cast to unsigned also sends a negative wchar_t above 255. So 0xE9 stays one byte 0xE9,
    // while 0x20AC becomes 0xA4.
    for (wchar_t c : text) out.push_back(uint32_t(c) > 255 ? char(0xA4) : char(c));
    return out;
}

} // namespace

// ---- one property --------------------------------------------------------------------------------

void CLubeProperty::Release()
{
    // Drops the text, the wide string and the table reference. The number and bool fields keep old
    // values, which the getters never read because they go by m_kind. Kind and change mark are
    // left to the calling setter.
    m_text.reset();
    m_string.clear();
    m_table = nullptr;
}

void CLubeProperty::SetString(const std::wstring& value)
{
    // This early return also covers a caller passing this property's own string, which Release
    // would otherwise clear before it is copied.
    if (m_kind == LubePropertyKind::String && m_string == value) return;
    Release();
    m_kind = LubePropertyKind::String;
    m_string = value;
    m_changed = true;
}

void CLubeProperty::SetBool(bool value)
{
    if (m_kind == LubePropertyKind::Bool && m_bool == value) return;
    Release();
    m_kind = LubePropertyKind::Bool;
    m_bool = value;
    m_changed = true;
}

void CLubeProperty::SetText(const char* value)
{
    if (m_kind == LubePropertyKind::Text) {
        // Null and empty are different texts: null over null changes nothing, but "" over null is
        // a new value and sets the mark.
        if (!value && !m_text) return;
        if (value && m_text && *m_text == value) return;
    }
    // The old text is freed before value is copied, so value must not point into the middle of it.
    // Passing back the whole of GetText() has already returned above.
    Release();
    m_kind = LubePropertyKind::Text;
    if (value) m_text = value;
    m_changed = true;
}

void CLubeProperty::SetFloat(float value)
{
    // A NaN never equals itself, so storing one marks the property each time.
    if (m_kind == LubePropertyKind::Scalar && m_scalar == value) return;
    Release();
    m_kind = LubePropertyKind::Scalar;
    m_scalar = value;
    m_changed = true;
}

void CLubeProperty::SetS32(int32_t value)
{
    // The kind counts as part of the value: storing signed 5 over unsigned 5 replaces it and sets
    // the mark.
    if (m_kind == LubePropertyKind::S32 && m_s32 == value) return;
    Release();
    m_kind = LubePropertyKind::S32;
    m_s32 = value;
    m_changed = true;
}

void CLubeProperty::SetU32(uint32_t value)
{
    if (m_kind == LubePropertyKind::U32 && m_u32 == value) return;
    Release();
    m_kind = LubePropertyKind::U32;
    m_u32 = value;
    m_changed = true;
}

void CLubeProperty::SetTable(CLubeProperties* table)
{
    // Compares the reference only. Changes inside the same table are marked on its own properties
    // and found by walking into it.
    if (m_kind == LubePropertyKind::Table && m_table == table) return;
    Release();
    m_kind = LubePropertyKind::Table;
    m_table = table;
    m_changed = true;
}

bool CLubeProperty::EqualsString(const std::wstring& value) const
{
    return m_kind == LubePropertyKind::String && m_string == value;
}

bool CLubeProperty::EqualsText(const char* value) const
{
    // GetText is null for other kinds, so the number 5 does not equal the text "5" here, although
    // EqualsU32(5) holds for a property with the text "5".
    const char* own = GetText();
    return own && value && std::strcmp(own, value) == 0;
}

uint32_t CLubeProperty::GetU32() const
{
    switch (m_kind) {
    case LubePropertyKind::U32: return m_u32;
    case LubePropertyKind::S32: return uint32_t(m_s32);
    // Goes through 64 bits because converting a negative float straight to unsigned is undefined;
    // this way -1.0 wraps to 4294967295 and -1.5 gives the same.
    case LubePropertyKind::Scalar: return uint32_t(int64_t(m_scalar));
    case LubePropertyKind::Text: return uint32_t(TextAsInteger(GetText()));
    case LubePropertyKind::Bool: return m_bool ? 1u : 0u;
    default: return 0;
    }
}

int32_t CLubeProperty::GetS32() const
{
    switch (m_kind) {
    // The same 32 bits read as signed: 4294967295 becomes -1.
    case LubePropertyKind::U32: return int32_t(m_u32);
    case LubePropertyKind::S32: return m_s32;
    case LubePropertyKind::Scalar: return int32_t(int64_t(m_scalar));
    case LubePropertyKind::Text: return int32_t(TextAsInteger(GetText()));
    case LubePropertyKind::Bool: return m_bool ? 1 : 0;
    default: return 0;
    }
}

float CLubeProperty::GetFloat() const
{
    switch (m_kind) {
    // A float holds whole numbers exactly only up to 16777216, so 16777217 reads as 16777216.
    // GetDouble passes through here and has the same limit.
    case LubePropertyKind::U32: return float(m_u32);
    case LubePropertyKind::S32: return float(m_s32);
    case LubePropertyKind::Scalar: return m_scalar;
    case LubePropertyKind::Text: return float(TextAsFloat(GetText()));
    case LubePropertyKind::Bool: return m_bool ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

const char* CLubeProperty::GetText() const
{
    return m_kind == LubePropertyKind::Text && m_text ? m_text->c_str() : nullptr;
}

bool CLubeProperty::GetBool() const
{
    switch (m_kind) {
    case LubePropertyKind::U32: return m_u32 != 0;
    case LubePropertyKind::S32: return m_s32 != 0;
    case LubePropertyKind::Scalar: return m_scalar != 0.0f;
    case LubePropertyKind::Bool: return m_bool;
    default: return false;
    }
}

const std::wstring* CLubeProperty::GetString() const
{
    return m_kind == LubePropertyKind::String ? &m_string : nullptr;
}

void CLubeProperty::MarkChanged()
{
    // A nested table shows its changes through the marks of its own properties; the reference
    // itself is marked only by SetTable.
    if (m_kind != LubePropertyKind::Table) m_changed = true;
}

// ---- the table -----------------------------------------------------------------------------------

const LuaMethodEntry<CLubeProperties>* CLubeProperties::LuaMethods()
{
    // Static because callers receive a bare pointer to the array; the entry with a null name comes
    // last.
    static const LuaMethodEntry<CLubeProperties> methods[] = {
        {"__index", &CLubeProperties::Index},
        {"__newindex", &CLubeProperties::NewIndex},
        {"__tostring", &CLubeProperties::ToString},
        {"__len", &CLubeProperties::Length},
        {"__gc", &CLubeProperties::Collect},
        {"is_changed", &CLubeProperties::IsChangedMethod},
        {nullptr},
    };
    return methods;
}

void CLubeProperties::RegisterClass(lua_State* L)
{
    CLuaType<CLubeProperties>::Register(L);
    // Tables belong to the program: scripts get no constructor.
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, LuaClassName());
}

void CLubeProperties::Push(lua_State* L, CLubeProperties* table)
{
    // A property of kind Table that holds a null reference therefore reads as nil in scripts.
    if (table) CLuaType<CLubeProperties>::NewUserData(L, table);
    else lua_pushnil(L);
}

CLubeProperty* CLubeProperties::GetProperty(const char* name)
{
    if (!name) return nullptr;
    // The map's transparent comparison takes a string_view, so finding an existing name builds no
    // std::string. A name not found gets a property of kind None, unmarked until its first store.
    auto found = m_properties.find(std::string_view(name));
    if (found != m_properties.end()) return found->second.get();
    return m_properties.emplace(name, std::make_unique<CLubeProperty>()).first->second.get();
}

void CLubeProperties::RemoveProperty(const char* name)
{
    if (!name) return;
    auto found = m_properties.find(std::string_view(name));
    if (found != m_properties.end()) {
        m_properties.erase(found);
        // The cache holds pointers to the erased key text and property, so it must be emptied with
        // them. The property's mark goes too, so ChangedNames does not report a removal.
        ForgetKeys();
    }
}

CLubeProperty* CLubeProperties::FindProperty(const char* name) const
{
    if (!name) return nullptr;
    auto found = m_properties.find(std::string_view(name));
    return found == m_properties.end() ? nullptr : found->second.get();
}

CLubeProperties::KeyCacheEntry& CLubeProperties::KeySlot(const char* key) const
{
    // Drops the low four address bits and spreads the rest over 8 slots: 0x1000 and 0x1010 land in
    // slots 0 and 1, while 0x1080 shares slot 0 and replaces what was there.
    return m_keyCache[(reinterpret_cast<uintptr_t>(key) >> 4) % kKeyCacheSize];
}

CLubeProperty* CLubeProperties::FindScriptKey(const char* key, size_t length) const
{
    // The size test comes first so that neither memcmp nor the terminator check reads beyond the
    // script string. An unused slot has a null key and fails the first comparison, before its null
    // name is touched.
    KeyCacheEntry& slot = KeySlot(key);
    // The name is the key's text up to its first terminator, as a lookup by text reads it.
    if (slot.key == key && slot.name->size() <= length && std::memcmp(key, slot.name->data(), slot.name->size()) == 0 &&
        key[slot.name->size()] == '\0')
        return slot.property;
    auto found = m_properties.find(std::string_view(key));
    if (found == m_properties.end()) return nullptr;
    // Map nodes stay in place when others are added, so these pointers hold until the property is
    // erased. A failed search leaves the slot as it was.
    slot = {key, &found->first, found->second.get()};
    return slot.property;
}

CLubeProperty* CLubeProperties::GetScriptKey(const char* key, size_t length)
{
    if (CLubeProperty* property = FindScriptKey(key, length)) return property;
    // The search above found no such name, so this always inserts, and the slot is filled at once
    // for the next access.
    auto added = m_properties.emplace(key, std::make_unique<CLubeProperty>()).first;
    KeySlot(key) = {key, &added->first, added->second.get()};
    return added->second.get();
}

void CLubeProperties::Describe()
{
    // Builds each property's text and discards it, as a diagnosis hook would.
    for (const auto& [name, property] : m_properties) {
        std::string line = name;
        line += property->GetText() ? property->GetText() : "";
    }
}

bool CLubeProperties::AnyChanged() const
{
    for (const auto& [name, property] : m_properties) {
        if (property->IsChanged()) return true;
        // A property that refers to this very table is skipped, because following it would recurse
        // without end.
        if (const CLubeProperties* nested = property->GetTable(); nested && nested != this && nested->AnyChanged())
            return true;
    }
    return false;
}

std::vector<std::string> CLubeProperties::ChangedNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, property] : m_properties) {
        const CLubeProperties* nested = property->GetTable();
        // A change deep inside is reported under the outer name: if "video" holds a table whose
        // "gamma" changed, the list has "video". The map's order makes the names sorted.
        if (property->IsChanged() || (nested && nested != this && nested->AnyChanged())) names.push_back(name);
    }
    return names;
}

void CLubeProperties::ClearChanged()
{
    for (const auto& [name, property] : m_properties) {
        property->ClearChanged();
        // A table referred to from several places has one set of marks, so clearing it here clears
        // it for all of them.
        if (CLubeProperties* nested = property->GetTable(); nested && nested != this) nested->ClearChanged();
    }
}

std::string CLubeProperties::Dump(lua_State* L) const
{
    std::string text = "System Properties\n";
    if (m_properties.empty()) return text + "\t*** empty **\n";
    for (const auto& [name, property] : m_properties) {
        std::string value;
        switch (property->GetKind()) {
        case LubePropertyKind::Bool: value = property->GetBool() ? "true" : "false"; break;
        case LubePropertyKind::Text: value = std::string("\"") + (property->GetText() ? property->GetText() : "") + "\""; break;
        case LubePropertyKind::String: value = "L\"" + Narrow(*property->GetString()) + "\""; break;
        case LubePropertyKind::Table: value = "[more properties]"; break;
        case LubePropertyKind::None: value = "[unset]"; break;
        case LubePropertyKind::U32:
        case LubePropertyKind::S32:
        case LubePropertyKind::Scalar: {
            // The script engine's own number format.
            if (property->GetKind() == LubePropertyKind::U32) lua_pushnumber(L, lua_Number(property->GetU32()));
            else if (property->GetKind() == LubePropertyKind::S32) lua_pushnumber(L, lua_Number(property->GetS32()));
            else lua_pushnumber(L, lua_Number(property->GetFloat()));
            size_t length = 0;
            // lua_tolstring turns the number on the stack into a string in place. The pointer is
            // good only while that string stays there, so it is copied before the pop, which
            // leaves L's stack at its old height.
            const char* digits = lua_tolstring(L, -1, &length);
            value.assign(digits, length);
            lua_pop(L, 1);
            break;
        }
        }
        text += "\t" + name + " = " + value + "\n";
    }
    return text;
}

int CLubeProperties::Index(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    const CLubeProperty* property = nullptr;
    if (lua_type(L, 1) == LUA_TSTRING) {
        size_t length = 0;
        const char* key = lua_tolstring(L, 1, &length);
        // The lookup must come before the stack is cleared, since the key's characters belong to
        // the string in slot 1. An unknown name gives nil and creates nothing.
        property = FindScriptKey(key, length);
    }
    lua_settop(L, 0);
    if (!property) {
        lua_pushnil(L);
        return 1;
    }
    switch (property->GetKind()) {
    case LubePropertyKind::U32: lua_pushnumber(L, lua_Number(property->GetU32())); break;
    case LubePropertyKind::S32: lua_pushnumber(L, lua_Number(property->GetS32())); break;
    case LubePropertyKind::Scalar: lua_pushnumber(L, lua_Number(property->GetFloat())); break;
    // A null text reaches the script as "", so scripts cannot tell the two apart.
    case LubePropertyKind::Text: lua_pushstring(L, property->GetText() ? property->GetText() : ""); break;
    case LubePropertyKind::String:
        if (property->GetString()) stack.PushWideStringAsWidestr(*property->GetString());
        else lua_pushstring(L, "");
        break;
    case LubePropertyKind::Bool: lua_pushboolean(L, property->GetBool()); break;
    case LubePropertyKind::Table: Push(L, property->GetTable()); break;
    case LubePropertyKind::None: lua_pushnil(L); break;
    }
    return 1;
}

int CLubeProperties::NewIndex(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    // Checked before the key and value, so removal by nil is refused as well. The flag guards
    // script writes only; program code going through GetProperty does not meet it.
    if (m_readOnly) {
        lua_settop(L, 0);
        stack.Error("Attempt to write to read only property table");
    }
    if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER) {
        lua_settop(L, 0);
        return 0;
    }
    size_t length = 0;
    // A number key is converted to text in its slot, so a write to [1] stores the property named
    // "1".
    const char* key = lua_tolstring(L, 1, &length);
    if (lua_isnil(L, 2)) {
        RemoveProperty(key);
    } else if (lua_isnumber(L, 2)) { // a number, or a text that reads as one
        // Script numbers are stored as kind Scalar whatever the kind was before: writing 5 over an
        // unsigned 5 changes the kind and sets the mark. This test precedes the string one, so the
        // text "12" is stored as the number 12.
        GetScriptKey(key, length)->SetFloat(float(lua_tonumber(L, 2)));
    } else if (lua_isboolean(L, 2)) {
        GetScriptKey(key, length)->SetBool(lua_toboolean(L, 2) != 0);
    } else if (lua_type(L, 2) == LUA_TSTRING) {
        GetScriptKey(key, length)->SetText(lua_tostring(L, 2));
    } else {
        // The key leaves the stack here, so it is kept by a copy.
        const std::string name = key;
        // Leaves the value alone on the stack for the wide string pop. The property is created
        // only after that succeeds, so a value of an unsupported type adds no empty entry.
        lua_remove(L, 1);
        std::wstring* wide = nullptr;
        if (stack.TryPopWidestr(wide) && wide) GetProperty(name.c_str())->SetString(*wide);
    }
    lua_settop(L, 0);
    return 0;
}

int CLubeProperties::ToString(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    lua_settop(L, 0);
    const std::string text = Dump(L);
    // Pushed with its length, so a zero character inside a value does not cut the text short.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int CLubeProperties::Length(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    lua_settop(L, 0); // the second operand Lua passes to the length operator
    // Counts this table's own entries, unset ones included; a nested table counts as one.
    lua_pushnumber(L, lua_Number(GetCount()));
    return 1;
}

int CLubeProperties::Collect(IStack& stack)
{
    // The value does not own its table.
    lua_settop(stack.GetLuaThread(), 0);
    return 0;
}

int CLubeProperties::IsChangedMethod(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    bool changed = false;
    if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TSTRING) {
        // FindProperty creates nothing, so asking about an unknown name answers false and leaves
        // the table as it was.
        if (const CLubeProperty* property = FindProperty(lua_tostring(L, 1))) {
            const CLubeProperties* nested = property->GetTable();
            changed = nested ? nested->AnyChanged() : property->IsChanged();
        }
    } else {
        // Without a string argument the question is about the whole table.
        changed = AnyChanged();
    }
    lua_settop(L, 0);
    lua_pushboolean(L, changed);
    return 1;
}

} // namespace QV
