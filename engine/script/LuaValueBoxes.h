// The payloads of the core script value types: the boxes of engine values and the "widestr"
// payload QV::CLuaWideString, with their LuaTypeTraits.
//
// What a caller must know:
// - A script value of a core type is a full userdata whose block (qvLuaObjectBlock) holds one
//   pointer to its box and the box type's class tag, which every pop of the value checks, so a
//   box is never read as another type's box whatever metatable the value carries. The
//   box's first word points at the value the script object stands for: its own copy (copy push,
//   constructor) or the caller's storage (reference push, which the storage must outlive).
// - Pointer boxes ("qvLump", "qvDynObject", "qvImage") hold only the engine object's pointer; the
//   script never owns that object.
// - The value stack makes boxes with new (engine memory); the default collector deletes them, and
//   never the engine value a reference box points at.
// - LuaTypeTraits<...>::Methods() of each core type is defined with that script type (maths types,
//   wide strings, lumps and dynamics objects); Name() is here, Construct() is defined in
//   LuaStack.cpp except for "widestr", whose constructor belongs to the wide string type.
#pragma once

#include "engine/script/LuaType.h"

#include <string>

template <class V>
struct qvLuaBox {
    V* value = nullptr; // the value shown: &copy, or the caller's storage
    V copy{};
};

template <class O>
struct qvLuaPtrBox {
    O* value = nullptr;
};

using qvLuaV2Box = qvLuaBox<qvV2>;
using qvLuaV3Box = qvLuaBox<qvV3>;
using qvLuaV4Box = qvLuaBox<qvV4>;
using qvLuaM34Box = qvLuaBox<qvM34>;
using qvLuaColourBox = qvLuaBox<QV::FloatColour>;
using qvLuaLumpBox = qvLuaPtrBox<QV::Lump>;
using qvLuaDynBox = qvLuaPtrBox<qvDynSimpleObject>;
using qvLuaImageBox = qvLuaPtrBox<qvImage>;

namespace QV {

// The payload of one "widestr" value: the string in use, and the string the payload owns (null
// when it shows a string that belongs to someone else). When owned is set, in use equals it.
class CLuaWideString {
public:
    CLuaWideString() : m_owned(new std::wstring()) { m_inUse = m_owned; }
    explicit CLuaWideString(const std::wstring& text) : m_owned(new std::wstring(text)) { m_inUse = m_owned; }
    explicit CLuaWideString(const std::wstring* text)
        : m_owned(text ? new std::wstring(*text) : new std::wstring()) { m_inUse = m_owned; }
    CLuaWideString(const CLuaWideString&) = delete;
    CLuaWideString& operator=(const CLuaWideString&) = delete;
    ~CLuaWideString() { Release(); }

    // A new owned string holding the text (null: empty).
    void Assign(const wchar_t* text)
    {
        Release();
        m_owned = new std::wstring(text ? text : L"");
        m_inUse = m_owned;
    }
    // Shows a string owned elsewhere; a string owned so far is freed.
    void Reference(std::wstring* text)
    {
        Release();
        m_inUse = text;
    }
    // Back to a new empty owned string.
    void Reset() { Assign(nullptr); }
    // Script arguments as text (LuaWideString.cpp): the first value taken into target, by the
    // rules of qv_Lua_WidestrFromArgument / qv_Lua_WidestrFromTextArgument.
    static bool SetFromArgument(std::wstring& target, IStack& stack);
    static bool SetFromTextArgument(std::wstring& target, IStack& stack);
    // With at least one value on the stack: a new empty owned string set from the first value.
    void ConstructFromArguments(IStack& stack);
    bool OwnsString() const { return m_owned != nullptr; }
    std::wstring* GetString() const { return m_inUse; }
    // Forgets both strings without freeing anything: the caller has taken the owned one.
    void Detach() { m_inUse = m_owned = nullptr; }

private:
    void Release()
    {
        if (m_owned) {
            m_owned->clear();
            delete m_owned;
        }
        m_inUse = m_owned = nullptr;
    }
    std::wstring* m_inUse = nullptr;
    std::wstring* m_owned = nullptr;
};

} // namespace QV

// ---- traits of the core types ----------------------------------------------------------------------
#define QV_LUA_CORE_TYPE_TRAITS(Type, ScriptName)        \
    template <>                                          \
    struct LuaTypeTraits<Type> {                         \
        static const char* Name() { return ScriptName; } \
        static const LuaMethodEntry<Type>* Methods();    \
        static Type* Construct(IStack& args);            \
    };

QV_LUA_CORE_TYPE_TRAITS(qvLuaV2Box, "qvV2")
QV_LUA_CORE_TYPE_TRAITS(qvLuaV3Box, "qvV3")
QV_LUA_CORE_TYPE_TRAITS(qvLuaV4Box, "qvV4")
QV_LUA_CORE_TYPE_TRAITS(qvLuaM34Box, "qvM34")
QV_LUA_CORE_TYPE_TRAITS(qvLuaColourBox, "qvColour")
QV_LUA_CORE_TYPE_TRAITS(qvLuaLumpBox, "qvLump")
QV_LUA_CORE_TYPE_TRAITS(qvLuaDynBox, "qvDynObject")
QV_LUA_CORE_TYPE_TRAITS(qvLuaImageBox, "qvImage")
QV_LUA_CORE_TYPE_TRAITS(QV::CLuaWideString, "widestr")

#undef QV_LUA_CORE_TYPE_TRAITS

// Script class names of the core types.
constexpr const char* QV_LUA_CLASS_V2 = "qvV2";
constexpr const char* QV_LUA_CLASS_V3 = "qvV3";
constexpr const char* QV_LUA_CLASS_V4 = "qvV4";
constexpr const char* QV_LUA_CLASS_M34 = "qvM34";
constexpr const char* QV_LUA_CLASS_COLOUR = "qvColour";
constexpr const char* QV_LUA_CLASS_LUMP = "qvLump";
constexpr const char* QV_LUA_CLASS_DYN = "qvDynObject";
constexpr const char* QV_LUA_CLASS_IMAGE = "qvImage";
constexpr const char* QV_LUA_CLASS_WIDESTR = "widestr";
