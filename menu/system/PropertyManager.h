// Property tables: named sets of typed values that the menu scripts and the program share, each
// value with a change mark. Scripts reach a table as a "QV_CLubePropertyManager" value: reading a
// field gives the property's value, writing one stores it by its script type, nil removes it.
#pragma once

#include "engine/script/LuaType.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QV {

class CLubeProperties;

enum class LubePropertyKind : int {
    None = 0,
    U32 = 1,
    S32 = 2,
    Scalar = 3,
    Text = 4,
    String = 5,
    Bool = 6,
    Table = 7,
};

class IProperty {
public:
    virtual ~IProperty() = default;
    // A store of an equal value of the same kind changes nothing; any other store replaces the
    // value and sets the change mark. Doubles and floats are kept as floats, the integers of
    // each signedness in 32 bits; a text may be null.
    virtual void SetString(const std::wstring& value) = 0;
    virtual void SetBool(bool value) = 0;
    virtual void SetText(const char* value) = 0;
    virtual void SetDouble(double value) = 0;
    virtual void SetFloat(float value) = 0;
    virtual void SetS8(int8_t value) = 0;
    virtual void SetU8(uint8_t value) = 0;
    virtual void SetS16(int16_t value) = 0;
    virtual void SetU16(uint16_t value) = 0;
    virtual void SetS32(int32_t value) = 0;
    virtual void SetU32(uint32_t value) = 0;

    virtual bool EqualsString(const std::wstring& value) const = 0; // only a wide string
    virtual bool EqualsBool(bool value) const = 0;
    virtual bool EqualsText(const char* value) const = 0; // byte for byte; false when either is null
    virtual bool EqualsDouble(double value) const = 0;
    virtual bool EqualsFloat(float value) const = 0;
    virtual bool EqualsS8(int8_t value) const = 0;
    virtual bool EqualsU8(uint8_t value) const = 0;
    virtual bool EqualsS16(int16_t value) const = 0;
    virtual bool EqualsU16(uint16_t value) const = 0;
    virtual bool EqualsS32(int32_t value) const = 0;
    virtual bool EqualsU32(uint32_t value) const = 0;

    // Numbers from any kind: integers as stored, a scalar truncated, a text read as a decimal
    // number ("C" locale; 0 when nothing reads), a bool as 1 or 0, anything else 0.
    virtual uint32_t GetU32() const = 0;
    virtual int32_t GetS32() const = 0;
    virtual uint16_t GetU16() const = 0;
    virtual int16_t GetS16() const = 0;
    virtual uint8_t GetU8() const = 0;
    virtual int8_t GetS8() const = 0;
    virtual float GetFloat() const = 0;
    virtual double GetDouble() const = 0;
    virtual const char* GetText() const = 0;           // kind Text, else null
    virtual bool GetBool() const = 0;                  // non-zero numbers; a text is false
    virtual const std::wstring* GetString() const = 0; // kind String, else null
    virtual LubePropertyKind GetKind() const = 0;
    virtual void MarkChanged() = 0; // never for a nested table
};

class IProperties {
public:
    virtual ~IProperties() = default;
    virtual IProperty* GetProperty(const char* name) = 0; // find or create (kind None)
    virtual void RemoveProperty(const char* name) = 0;
    virtual IProperty* LookupProperty(const char* name) = 0; // the same as GetProperty
    virtual size_t GetCount() const = 0;
    virtual void Clear() = 0;
    virtual void Describe() = 0;
};

class CLubeProperty : public IProperty {
public:
    void SetString(const std::wstring& value) override;
    void SetBool(bool value) override;
    void SetText(const char* value) override;
    void SetDouble(double value) override { SetFloat(float(value)); }
    void SetFloat(float value) override;
    void SetS8(int8_t value) override { SetS32(value); }
    void SetU8(uint8_t value) override { SetU32(value); }
    void SetS16(int16_t value) override { SetS32(value); }
    void SetU16(uint16_t value) override { SetU32(value); }
    void SetS32(int32_t value) override;
    void SetU32(uint32_t value) override;

    bool EqualsString(const std::wstring& value) const override;
    bool EqualsBool(bool value) const override { return GetBool() == value; }
    bool EqualsText(const char* value) const override;
    bool EqualsDouble(double value) const override { return GetDouble() == value; }
    bool EqualsFloat(float value) const override { return GetFloat() == value; }
    bool EqualsS8(int8_t value) const override { return GetS8() == value; }
    bool EqualsU8(uint8_t value) const override { return GetU8() == value; }
    bool EqualsS16(int16_t value) const override { return GetS16() == value; }
    bool EqualsU16(uint16_t value) const override { return GetU16() == value; }
    bool EqualsS32(int32_t value) const override { return GetS32() == value; }
    bool EqualsU32(uint32_t value) const override { return GetU32() == value; }

    uint32_t GetU32() const override;
    int32_t GetS32() const override;
    uint16_t GetU16() const override { return uint16_t(GetU32()); }
    int16_t GetS16() const override { return int16_t(GetS32()); }
    uint8_t GetU8() const override { return uint8_t(GetU32()); }
    int8_t GetS8() const override { return int8_t(GetS32()); }
    float GetFloat() const override;
    double GetDouble() const override { return double(GetFloat()); }
    const char* GetText() const override;
    bool GetBool() const override;
    const std::wstring* GetString() const override;
    LubePropertyKind GetKind() const override { return m_kind; }
    void MarkChanged() override;

    // Refers to a nested table (not owned); a change of the reference marks the property.
    void SetTable(CLubeProperties* table);
    CLubeProperties* GetTable() const { return m_kind == LubePropertyKind::Table ? m_table : nullptr; }
    bool IsChanged() const { return m_changed; }
    void ClearChanged() { m_changed = false; }

private:
    void Release();
    LubePropertyKind m_kind = LubePropertyKind::None;
    uint32_t m_u32 = 0;
    int32_t m_s32 = 0;
    float m_scalar = 0.0f;
    std::optional<std::string> m_text; // kind Text; empty for a null text
    std::wstring m_string;
    bool m_bool = false;
    CLubeProperties* m_table = nullptr;
    bool m_changed = false;
};

class CLubeProperties : public CLuaType<CLubeProperties>, public IProperties {
public:
    static const char* LuaClassName() { return "QV_CLubePropertyManager"; }
    static const LuaMethodEntry<CLubeProperties>* LuaMethods();

    CLubeProperty* GetProperty(const char* name) override;
    void RemoveProperty(const char* name) override;
    CLubeProperty* LookupProperty(const char* name) override { return GetProperty(name); }
    size_t GetCount() const override { return m_properties.size(); }
    void Clear() override
    {
        m_properties.clear();
        ForgetKeys();
    }
    void Describe() override;

    // The property of that name, or null (nothing is created).
    CLubeProperty* FindProperty(const char* name) const;
    // Whether any property, or anything in a nested table, is marked changed.
    bool AnyChanged() const;
    // Clears every mark, nested tables too.
    void ClearChanged();
    // The names, in order, of the properties that are marked or whose nested table holds a mark.
    std::vector<std::string> ChangedNames() const;
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsReadOnly() const { return m_readOnly; }
    // The text of "__tostring"; numbers are written as the script engine writes them (on L).
    std::string Dump(lua_State* L) const;

    // Makes the class metatable on L (without a script constructor: tables belong to the
    // program) and pushes a table's value.
    static void RegisterClass(lua_State* L);
    static void Push(lua_State* L, CLubeProperties* table);

private:
    int Index(IStack& stack);
    int NewIndex(IStack& stack);
    int ToString(IStack& stack);
    int Length(IStack& stack);
    int Collect(IStack& stack);
    int IsChangedMethod(IStack& stack);

    // Scripts name a property by an interned script string, so the same key comes back at the same
    // address: a few recent keys lead straight to their property, without the ordered search. A
    // hit still compares the text, because a collected string's address can be reused by another.
    struct KeyCacheEntry {
        const char* key = nullptr;
        const std::string* name = nullptr; // the map's own key text
        CLubeProperty* property = nullptr;
    };
    static constexpr size_t kKeyCacheSize = 8;
    // The property of a script key (length from the script engine), or null; nothing is created.
    CLubeProperty* FindScriptKey(const char* key, size_t length) const;
    // The same, creating the property when the table has none of that name.
    CLubeProperty* GetScriptKey(const char* key, size_t length);
    KeyCacheEntry& KeySlot(const char* key) const;
    void ForgetKeys() const { m_keyCache = {}; }

    bool m_readOnly = false;
    std::map<std::string, std::unique_ptr<CLubeProperty>, std::less<>> m_properties;
    mutable std::array<KeyCacheEntry, kKeyCacheSize> m_keyCache{};
};

} // namespace QV
