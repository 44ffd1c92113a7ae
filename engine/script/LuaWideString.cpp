/*
 * Implements the script type "widestr": its methods, its metamethods and the conversion of script
 * arguments to wide text. CLuaType removes the receiver and calls a function here with the
 * remaining arguments, which are taken from the front of the stack. Operations that yield wide
 * text leave the receiver alone and push a new value with its own string. Each function must
 * consume its arguments, because CLuaType compares the returned count with what is left on the
 * stack.
 */
#include "engine/script/LuaWideString.h"

#include "engine/script/LuaObjectRef.h"
#include "engine/system/Strings.h"

#include <string>

using QV::CLuaWideString;

namespace {

// Stands in for a concatenation operand that cannot be read as text, so joining "abc" with nil
// gives "abc**UNKNOWN**" instead of an error.
constexpr wchar_t kUnknown[] = L"**UNKNOWN**";

const std::wstring& textOf(const CLuaWideString& self)
{
    // The result is a reference, so the fallback for a payload without a string must outlive the
    // call.
    static const std::wstring empty;
    return self.GetString() ? *self.GetString() : empty;
}

// Pushes a new owned value; nil when the payload cannot be made.
int pushNew(IStack& stack, const std::wstring& text)
{
    CLuaWideString* payload = new (std::nothrow) CLuaWideString(text);
    CLuaType<CLuaWideString>::PushOrNil(stack, payload);
    return 1;
}

// A string or number, or a "widestr" value: the first two rules of taking a value as text.
bool takeText(std::wstring& target, IStack& stack)
{
    // A value that matches neither rule stays on the stack, so the caller can still try it as
    // another type or drop it.
    if (stack.Size() == 0) return false;
    if (stack.IsString(1)) {
        std::string text;
        stack.PopString(text);
        qv_StrToWStr(text, target);
        return true;
    }
    if (stack.IsUserType(QV_LUA_CLASS_WIDESTR, 1)) {
        CLuaWideString* other = nullptr;
        qv_Lua_PopObject(stack, other);
        if (!other) return false;
        target = textOf(*other);
        return true;
    }
    return false;
}

// Gives the right-hand operand of a comparison. The type is tested before the pop so that a wrong
// operand gets the message naming the operation. The dereference at the end relies on Error not
// returning.
const CLuaWideString& popOther(IStack& stack, const char* operation)
{
    CLuaWideString* other = nullptr;
    if (stack.IsUserType(QV_LUA_CLASS_WIDESTR, 1)) qv_Lua_PopObject(stack, other);
    if (!other) stack.Error("widestr:%s - expected a widestr to compare with", operation);
    return *other;
}

int wsSub(CLuaWideString& self, IStack& stack)
{
    std::wstring search, replacement;
    if (!takeText(search, stack)) stack.Error("widestr:sub - Bad search parameter, expected string.");
    if (!qv_Lua_WidestrFromArgument(replacement, stack))
        stack.Error("widestr:sub - Bad replacement parameter, expected string, number or bool.");
    std::wstring result = textOf(self);
    // Only the first occurrence is replaced, and the search is literal, not a Lua pattern: "a-b-a"
    // with "a" and "x" becomes "x-b-a". An empty search or an empty replacement leaves the text
    // unchanged.
    if (!search.empty() && !replacement.empty()) {
        if (const size_t at = result.find(search); at != std::wstring::npos) result.replace(at, search.size(), replacement);
    }
    return pushNew(stack, result);
}

// Takes no arguments. An extra one would remain below the result, making two values against a
// returned count of 1, and CLuaType would raise its count mismatch.
int wsUpper(CLuaWideString& self, IStack& stack)
{
    std::wstring result = textOf(self);
    // The engine's own case table: towupper would follow the process locale.
    qv_WStrUpper(result);
    return pushNew(stack, result);
}

int wsToString(CLuaWideString& self, IStack& stack)
{
    std::string narrow;
    qv_WStrToStr(textOf(self), narrow);
    stack.PushString(narrow);
    return 1;
}

int wsLen(CLuaWideString& self, IStack& stack)
{
    // Lua 5.1 passes a second operand to __len, while a plain len() call passes none; this drop
    // serves both. The length counts wchar_t units, so where these are 16 bits wide a character
    // outside the basic plane counts as 2.
    if (stack.Size() > 0) stack.Drop(1);
    stack.PushS32(int32_t(textOf(self).size()));
    return 1;
}

int wsConcat(CLuaWideString& self, IStack& stack)
{
    // Operand order matters here. For "a" .. w the receiver is on the right and its marker is
    // dropped, leaving "a" as the other operand and giving other + text; w .. "a" gives text +
    // other.
    const bool receiverOnRight = QV::LuaBindingDetail::DropOwnReference(&self, stack);
    std::wstring other;
    if (!qv_Lua_WidestrFromArgument(other, stack)) {
        // The unreadable operand is still on the stack and must go, or the count check after the
        // call would fail.
        if (stack.Size() > 0) stack.Drop(1);
        other = kUnknown;
    }
    const std::wstring& text = textOf(self);
    if (other.empty()) return pushNew(stack, text);
    return pushNew(stack, receiverOnRight ? other + text : text + other);
}

int wsEqual(CLuaWideString& self, IStack& stack)
{
    const CLuaWideString& other = popOther(stack, "__eq");
    // Compares unit by unit, so case matters and no locale is involved; __le and __lt order text
    // the same way.
    stack.TryPushBool(textOf(self).compare(textOf(other)) == 0);
    return 1;
}

int wsLessEqual(CLuaWideString& self, IStack& stack)
{
    const CLuaWideString& other = popOther(stack, "__le");
    stack.TryPushBool(textOf(self).compare(textOf(other)) <= 0);
    return 1;
}

int wsLess(CLuaWideString& self, IStack& stack)
{
    const CLuaWideString& other = popOther(stack, "__lt");
    stack.TryPushBool(textOf(self).compare(textOf(other)) < 0);
    return 1;
}

// The message is a template argument, so each instantiation is a plain function that fits a method
// entry. A string literal cannot be such an argument, which is why the messages are named arrays.
template <const char* Text>
int wsRefuse(CLuaWideString&, IStack& stack)
{
    stack.Error("%s", Text);
}

constexpr char kNewIndex[] = "Attempted new index on string object";
constexpr char kIndex[] = "Attempted non_numeric index on string object";
constexpr char kCall[] = "Attempted call on string object";
constexpr char kAdd[] = "Attempted addition on string object";
constexpr char kSubtract[] = "Attempted subtract on string object";
constexpr char kDivide[] = "Attempted division on string object";
constexpr char kModulo[] = "Attempted modulous on string object";
constexpr char kMultiply[] = "Attempted multiply on string object";
constexpr char kPower[] = "Attempted POW on string object";
constexpr char kUnaryMinus[] = "Attempted unary minus on string object";

using Entry = LuaMethodEntry<CLuaWideString>;

constexpr Entry fn(const char* name, int (*function)(CLuaWideString&, IStack&))
{
    return Entry{name, nullptr, function};
}

} // namespace

bool qv_Lua_WidestrFromTextArgument(std::wstring& target, IStack& stack)
{
    return takeText(target, stack);
}

// Accepts what takeText accepts and also booleans, which become "true" or "false". On a false
// return the target is unchanged.
bool qv_Lua_WidestrFromArgument(std::wstring& target, IStack& stack)
{
    if (takeText(target, stack)) return true;
    if (stack.Size() > 0 && stack.IsBool(1)) {
        bool value = false;
        stack.PopBool(value);
        target = value ? L"true" : L"false";
        return true;
    }
    return false;
}

void qv_Lua_WidestrConstructFromArguments(CLuaWideString& payload, IStack& stack)
{
    if (stack.Size() == 0) return;
    // Reset gives the payload a fresh string of its own, so a string it only referenced is not
    // overwritten. An argument of an unsupported type leaves the new string empty.
    payload.Reset();
    if (std::wstring* text = payload.GetString()) qv_Lua_WidestrFromArgument(*text, stack);
}

const LuaMethodEntry<CLuaWideString>* LuaTypeTraits<CLuaWideString>::Methods()
{
    // CLuaType stores each entry's position in its closures and looks the entry up again at every
    // call, so the array must outlive registration and keep its order. "__index" is reached only
    // for names that match no method. There is no "__gc" entry, so the default collector deletes
    // the payloads.
    static const Entry methods[] = {
        fn("sub", wsSub),
        fn("upper", wsUpper),
        fn("tostring", wsToString),
        fn("len", wsLen),
        fn("__tostring", wsToString),
        fn("__len", wsLen),
        fn("__concat", wsConcat),
        fn("__eq", wsEqual),
        fn("__le", wsLessEqual),
        fn("__lt", wsLess),
        fn("__newindex", wsRefuse<kNewIndex>),
        fn("__index", wsRefuse<kIndex>),
        fn("__call", wsRefuse<kCall>),
        fn("__add", wsRefuse<kAdd>),
        fn("__sub", wsRefuse<kSubtract>),
        fn("__div", wsRefuse<kDivide>),
        fn("__mod", wsRefuse<kModulo>),
        fn("__mul", wsRefuse<kMultiply>),
        fn("__pow", wsRefuse<kPower>),
        fn("__unm", wsRefuse<kUnaryMinus>),
        Entry{nullptr},
    };
    return methods;
}

CLuaWideString* LuaTypeTraits<CLuaWideString>::Construct(IStack& args)
{
    auto* payload = new CLuaWideString();
    qv_Lua_WidestrConstructFromArguments(*payload, args);
    return payload;
}

void qv_Lua_RegisterWideString(lua_State* L)
{
    CLuaType<CLuaWideString>::Register(L);
    // Register has just published the constructor under the class name; the same function is
    // published again as "T", so T("x") and widestr("x") are equivalent.
    lua_getfield(L, LUA_GLOBALSINDEX, QV_LUA_CLASS_WIDESTR);
    lua_setfield(L, LUA_GLOBALSINDEX, "T");
}

bool QV::CLuaWideString::SetFromArgument(std::wstring& target, IStack& stack)
{
    return qv_Lua_WidestrFromArgument(target, stack);
}

bool QV::CLuaWideString::SetFromTextArgument(std::wstring& target, IStack& stack)
{
    return qv_Lua_WidestrFromTextArgument(target, stack);
}

void QV::CLuaWideString::ConstructFromArguments(IStack& stack) { qv_Lua_WidestrConstructFromArguments(*this, stack); }
