// The value stack over a Lua thread. Every operation works on the thread's current frame: interface
// position 0 is Lua index 1.
#include "engine/script/LuaStack.h"

#include "engine/script/LuaBudget.h"
#include "engine/script/LuaObjectCache.h"
#include "engine/script/LuaObjectRef.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaValueBoxes.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"
#include "engine/system/Strings.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr size_t kErrorBufferSize = 512; // 511 characters and the terminator
constexpr size_t kValueTextMax = 127;
constexpr size_t kCallLevelMax = 255;

std::atomic<qvLuaTextLookup> g_textLookup{nullptr};
// Only the address of this variable is used, which makes the key unique in the registry.
char g_charsAnchorKey; // registry key of the text GetGlobalChars made from a number

// The type at a script index, LUA_TNONE beyond the frame (never reads outside it).
int TypeAt(lua_State* L, int index)
{
    // A null thread reads as an empty frame, which lets the type tests and readers below be called
    // without one.
    if (!L) return LUA_TNONE;
    const int top = lua_gettop(L);
    // With three values on the stack, 1 to 3 and -3 to -1 are accepted. 0, 4, -4 and
    // pseudo-indices such as LUA_GLOBALSINDEX give LUA_TNONE.
    if (index > 0 ? index > top : (index == 0 || -index > top)) return LUA_TNONE;
    return lua_type(L, index);
}

// Follows Lua's own coercion: the text "12" counts as a number, the text "abc" does not.
bool IsNumberAt(lua_State* L, int index)
{
    const int type = TypeAt(L, index);
    if (type == LUA_TNUMBER) return true;
    return type == LUA_TSTRING && lua_isnumber(L, index);
}

// Truncation toward zero without undefined conversions: NaN reads 0, out-of-range values clamp to
// the 64-bit range before the low bits are kept.
int64_t TruncateNumber(double value)
{
    if (std::isnan(value)) return 0;
    value = std::trunc(value);
    // The limits are tested before the cast because 2^63 does not fit in int64_t and casting it
    // would be undefined. Ordinary values just lose their fraction: -2.7 becomes -2.
    if (value >= 9.2233720368547758e18) return INT64_MAX;
    if (value <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

// Leaves the output untouched on failure, a rule that the other readers here keep too, so a caller
// may preset a default.
bool ReadInteger(lua_State* L, int index, int64_t* out)
{
    if (!IsNumberAt(L, index)) return false;
    *out = TruncateNumber(lua_tonumber(L, index));
    return true;
}

bool ReadFloat(lua_State* L, int index, float* out)
{
    if (!IsNumberAt(L, index)) return false;
    *out = static_cast<float>(lua_tonumber(L, index));
    return true;
}

// Numbers are accepted as well, but they are truncated first: 2 reads true, while 0.5 and NaN read
// false. Nil is a failure, not false.
bool ReadBool(lua_State* L, int index, bool* out)
{
    const int type = TypeAt(L, index);
    if (type == LUA_TBOOLEAN) {
        *out = lua_toboolean(L, index) != 0;
        return true;
    }
    int64_t value = 0;
    if (!ReadInteger(L, index, &value)) return false;
    *out = value != 0;
    return true;
}

// lua_tostring turns a number into a string in its stack slot. The returned pointer belongs to Lua
// and lasts only while something still holds that string.
const char* ReadChars(lua_State* L, int index)
{
    const int type = TypeAt(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return nullptr;
    return lua_tostring(L, index);
}

// The caller owns the returned block, which comes from qv_Mem_Alloc. The length is taken from Lua,
// so zero bytes inside the text are copied too. Null means either a value that is not text or a
// failed allocation.
char* CopyText(lua_State* L, int index)
{
    const int type = TypeAt(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return nullptr;
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    char* copy = static_cast<char*>(qv_Mem_Alloc(length + 1, 0));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Runs fn on the global's value (at the top), then pops it.
template <class Fn>
bool WithGlobal(lua_State* L, const char* name, Fn fn)
{
    // The callback gets an absolute index, so it may push values without losing its place. It must
    // pop them again, because the single pop afterwards has to hit the global's value.
    if (!L || !name) return false;
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    const bool ok = fn(lua_gettop(L));
    lua_pop(L, 1);
    return ok;
}

// The integer kept to the low bits of I (the usual wrap of an out-of-range number).
template <class I>
bool ReadIntegerAs(lua_State* L, int index, I* out)
{
    // Going through uint64_t keeps the low bits for signed and unsigned targets alike: 300 read as
    // uint8_t gives 44, and -1 read as uint16_t gives 65535.
    int64_t value = 0;
    if (!ReadInteger(L, index, &value)) return false;
    *out = static_cast<I>(static_cast<uint64_t>(value));
    return true;
}

template <class I>
bool GetAtInt(lua_State* L, int position, I* out)
{
    // Positions count from 0 and Lua indices from 1, hence the + 1. Negative positions are
    // refused, so this path cannot address values from the top.
    return out && position >= 0 && ReadIntegerAs(L, position + 1, out);
}

template <class I>
bool GetGlobalInt(lua_State* L, const char* name, I* out)
{
    if (!out) return false;
    return WithGlobal(L, name, [&](int index) { return ReadIntegerAs(L, index, out); });
}

// Pushes the global's value; nil for a null name.
void PushGlobalOrNil(lua_State* L, const char* name)
{
    if (name) lua_getfield(L, LUA_GLOBALSINDEX, name);
    else lua_pushnil(L);
}

bool GetAtFloatValue(lua_State* L, int position, float* out)
{
    return out && position >= 0 && ReadFloat(L, position + 1, out);
}

bool GetGlobalFloatValue(lua_State* L, const char* name, float* out)
{
    if (!out) return false;
    return WithGlobal(L, name, [&](int index) { return ReadFloat(L, index, out); });
}

QV::CLuaWideString* WidestrPayloadAt(lua_State* L, int index)
{
    // Two checks guard the cast from void pointer: the class of the value first, then the tag in
    // its block. Null covers a failed check as well as a block whose object is not set.
    if (!qv_Lua_IsUserType(L, QV_LUA_CLASS_WIDESTR, index)) return nullptr;
    const qvLuaObjectBlock* block =
        QV::LuaBindingDetail::TaggedBlock(L, index, QV::LuaBindingDetail::ClassTag<QV::CLuaWideString>());
    return block ? static_cast<QV::CLuaWideString*>(block->object) : nullptr;
}

// Pushes a full userdata of the class, tagged as a B, with no object yet; the caller fills it.
template <class B>
qvLuaObjectBlock* NewClassUserData(lua_State* L, const char* className)
{
    // The userdata is created before the C++ object, with a null object pointer, and the caller
    // stores the object last. When no metatable is found, the lookup result is popped, so exactly
    // one new value remains in either case.
    qvLuaObjectBlock* block = QV::LuaBindingDetail::NewObjectBlock(L, nullptr, QV::LuaBindingDetail::ClassTag<B>());
    qv_Lua_GetClassMetatable(L, className);
    if (lua_istable(L, -1)) lua_setmetatable(L, -2);
    else lua_pop(L, 1);
    return block;
}

} // namespace

namespace QV {

// ---- pushes -------------------------------------------------------------------------------------

template <class V>
IStack& CLuaStack::PushValueBox(const char* className, V* alias, const V* copy)
{
    // Serves both kinds of push. With an alias the box points at engine storage and script writes
    // land there, so that storage must outlive the script value. Without one the box points at its
    // own copy, and the source may go away at once.
    qvLuaObjectBlock* block = NewClassUserData<qvLuaBox<V>>(L, className);
    auto* box = new (std::nothrow) qvLuaBox<V>();
    // A failed allocation replaces the unfinished userdata by nil, so the stack still grows by
    // exactly one value.
    if (!box) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return *this;
    }
    if (copy) box->copy = *copy;
    // For a copy, value points into the box itself, so the box must never be moved or copied byte
    // by byte.
    box->value = alias ? alias : &box->copy;
    block->object = box;
    return *this;
}

template <class O>
IStack& CLuaStack::PushPointerBox(const char* className, O* object)
{
    // A null object still makes a value of the class, holding a null pointer, and not nil. Methods
    // on the box have to test for that, as the lump and dynamics methods do.
    qvLuaObjectBlock* block = NewClassUserData<qvLuaPtrBox<O>>(L, className);
    auto* box = new (std::nothrow) qvLuaPtrBox<O>();
    if (!box) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return *this;
    }
    box->value = object;
    block->object = box;
    return *this;
}

IStack& CLuaStack::PushLightUserData(void* pointer)
{
    lua_pushlightuserdata(L, pointer);
    return *this;
}
IStack& CLuaStack::PushImage(qvImage* image) { return PushPointerBox(QV_LUA_CLASS_IMAGE, image); }
IStack& CLuaStack::PushDynObject(qvDynSimpleObject* object) { return PushPointerBox(QV_LUA_CLASS_DYN, object); }
IStack& CLuaStack::PushLump(QV::Lump* lump) { return PushPointerBox(QV_LUA_CLASS_LUMP, lump); }
IStack& CLuaStack::PushM34Ref(qvM34& matrix) { return PushValueBox<qvM34>(QV_LUA_CLASS_M34, &matrix, nullptr); }
IStack& CLuaStack::PushM34(const qvM34& matrix) { return PushValueBox<qvM34>(QV_LUA_CLASS_M34, nullptr, &matrix); }
IStack& CLuaStack::PushColourRef(QV::FloatColour& colour)
{
    return PushValueBox<QV::FloatColour>(QV_LUA_CLASS_COLOUR, &colour, nullptr);
}
IStack& CLuaStack::PushColour(const QV::FloatColour& colour)
{
    return PushValueBox<QV::FloatColour>(QV_LUA_CLASS_COLOUR, nullptr, &colour);
}
IStack& CLuaStack::PushV3Pair(const qvV3* pair)
{
    // Reads two adjacent vectors and pushes them as two separate values, the first one deeper,
    // which is the order PopV3Pair takes them in.
    PushV3(pair[0]);
    return PushV3(pair[1]);
}
IStack& CLuaStack::PushV4Ref(qvV4& vector) { return PushValueBox<qvV4>(QV_LUA_CLASS_V4, &vector, nullptr); }
IStack& CLuaStack::PushV4(const qvV4& vector) { return PushValueBox<qvV4>(QV_LUA_CLASS_V4, nullptr, &vector); }
IStack& CLuaStack::PushV3Ref(qvV3& vector) { return PushValueBox<qvV3>(QV_LUA_CLASS_V3, &vector, nullptr); }
IStack& CLuaStack::PushV3(const qvV3& vector) { return PushValueBox<qvV3>(QV_LUA_CLASS_V3, nullptr, &vector); }
IStack& CLuaStack::PushV2Ref(qvV2& vector) { return PushValueBox<qvV2>(QV_LUA_CLASS_V2, &vector, nullptr); }
IStack& CLuaStack::PushV2(const qvV2& vector) { return PushValueBox<qvV2>(QV_LUA_CLASS_V2, nullptr, &vector); }
IStack& CLuaStack::PushBool(bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return *this;
}
IStack& CLuaStack::PushString(const std::string& text)
{
    // Passes a C string, so anything after a zero byte inside the text is left out.
    lua_pushstring(L, text.c_str());
    return *this;
}
IStack& CLuaStack::PushStringConst(const std::string& text) { return PushString(text); }

bool CLuaStack::PushWidestrPayload(const std::wstring& text)
{
    qvLuaObjectBlock* block = NewClassUserData<CLuaWideString>(L, QV_LUA_CLASS_WIDESTR);
    CLuaWideString* payload = nullptr;
    try {
        // Copying the text can throw as well as the new itself, so nothrow would not be enough.
        // The exception is stopped here and does not travel through Lua's frames; the script gets
        // nil in place of the text.
        payload = new CLuaWideString(text);
    } catch (const std::bad_alloc&) {
        payload = nullptr;
    }
    if (!payload) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return false;
    }
    block->object = payload;
    return true;
}

IStack& CLuaStack::PushWideStringAsWidestr(const std::wstring& text)
{
    PushWidestrPayload(text);
    return *this;
}
IStack& CLuaStack::PushWideStringAsWidestrConst(const std::wstring& text) { return PushWideStringAsWidestr(text); }
IStack& CLuaStack::PushWideCharsAsWidestr(const wchar_t* text)
{
    // Null text becomes an empty wide string, whereas PushChars gives nil for null.
    PushWidestrPayload(text ? std::wstring(text) : std::wstring());
    return *this;
}
IStack& CLuaStack::PushChars(const char* text)
{
    if (text) lua_pushstring(L, text);
    else lua_pushnil(L);
    return *this;
}
IStack& CLuaStack::PushU8(uint8_t value)
{
    lua_pushnumber(L, value);
    return *this;
}
IStack& CLuaStack::PushS8(int8_t value)
{
    lua_pushnumber(L, value);
    return *this;
}
IStack& CLuaStack::PushU16(uint16_t value)
{
    lua_pushnumber(L, value);
    return *this;
}
IStack& CLuaStack::PushS16(int16_t value)
{
    lua_pushnumber(L, value);
    return *this;
}
IStack& CLuaStack::PushS32(int32_t value)
{
    lua_pushnumber(L, value);
    return *this;
}
IStack& CLuaStack::PushU32(uint32_t value)
{
    // Values from 2^31 up reach the script as negative numbers: 0xFFFFFFFF is pushed as -1. PopU32
    // keeps the low 32 bits and so gets 0xFFFFFFFF back.
    lua_pushnumber(L, static_cast<int32_t>(value));
    return *this;
}
IStack& CLuaStack::PushDouble(double value)
{
    lua_pushnumber(L, value);
    return *this;
}
IStack& CLuaStack::PushScalar(float value)
{
    lua_pushnumber(L, value);
    return *this;
}

// ---- pops ------------------------------------------------------------------------------------------

void CLuaStack::Mismatch(const char* typeWord)
{
    // Raises a Lua error and does not come back. The pops rely on this: they use a box or value
    // right after the check without a second test.
    Error(" parameter mismatch or too few parameters [expected %s]", typeWord);
}

// The box of the first value when it is an object of the class (taken with the object pop);
// null when it is not such an object.
void* CLuaStack::PopBoxOf(const char* className, const void* classTag)
{
    if (!qv_Lua_IsUserType(L, className, 1)) return nullptr;
    return qv_Lua_PopObjectOf(*this, className, classTag);
}

namespace {
// Removing index 1 shifts the rest down, so the next argument becomes the new first one. This is
// how a chain of pops walks through the arguments in order.
void RemoveFirst(lua_State* L)
{
    if (lua_gettop(L) > 0) lua_remove(L, 1);
}
} // namespace

template <class T>
IStack& CLuaStack::PopFront(bool (CLuaStack::*get)(int, T*), const char* typeWord, T& out)
{
    // Reads into a local first, so the caller's variable changes only when the type fits. The
    // getter passed in decides which types are accepted, and the value is removed only after a
    // successful read.
    T value{};
    if (!(this->*get)(0, &value)) Mismatch(typeWord);
    out = value;
    RemoveFirst(L);
    return *this;
}

template <class V>
const V* CLuaStack::PopValueObject(const char* className)
{
    // Null means that the first value is not an object of this class, and nothing has been popped;
    // callers then try loose numbers. An object of the class with an empty box is an error and
    // does not fall back.
    if (!qv_Lua_IsUserType(L, className, 1)) return nullptr;
    auto* box = static_cast<qvLuaBox<V>*>(
        qv_Lua_PopObjectOf(*this, className, QV::LuaBindingDetail::ClassTag<qvLuaBox<V>>()));
    if (!box || !box->value) Mismatch("qvScalar");
    return box->value;
}

template <class O>
IStack& CLuaStack::PopPointerObject(const char* className, const char* typeWord, O*& out)
{
    // Unlike the vector pops there is no fallback, so nil or any other type is a mismatch. A
    // proper box with a null pointer is accepted, and the caller may receive null.
    auto* box = static_cast<qvLuaPtrBox<O>*>(PopBoxOf(className, QV::LuaBindingDetail::ClassTag<qvLuaPtrBox<O>>()));
    if (!box) Mismatch(typeWord);
    out = box->value;
    return *this;
}

IStack& CLuaStack::PopPointer(void*& out) { return PopFront(&CLuaStack::GetAtPointer, "qvText&", out); }
IStack& CLuaStack::PopImage(qvImage*& out) { return PopPointerObject(QV_LUA_CLASS_IMAGE, "qvImage *", out); }
IStack& CLuaStack::PopDynObject(qvDynSimpleObject*& out)
{
    return PopPointerObject(QV_LUA_CLASS_DYN, "qvDynSimpleObject *", out);
}
IStack& CLuaStack::PopLump(QV::Lump*& out) { return PopPointerObject(QV_LUA_CLASS_LUMP, "qvLump*", out); }

IStack& CLuaStack::PopM34(qvM34& out)
{
    if (const qvM34* object = PopValueObject<qvM34>(QV_LUA_CLASS_M34)) {
        out = *object;
        return *this;
    }
    // Without a matrix object the four rows are read in the order X, Y, Z, P. Each goes through
    // PopV3, so a script may mix vector objects and loose numbers, twelve numbers at most. The
    // target is written only once all rows are in.
    qvM34 value;
    PopV3(value.X);
    PopV3(value.Y);
    PopV3(value.Z);
    PopV3(value.P);
    out = value;
    return *this;
}

IStack& CLuaStack::PopColour(QV::FloatColour& out)
{
    if (const QV::FloatColour* object = PopValueObject<QV::FloatColour>(QV_LUA_CLASS_COLOUR)) {
        // Channels only: the colour's reference count is its owner's, not the script value's.
        out.r = object->r;
        out.g = object->g;
        out.b = object->b;
        out.a = object->a;
        return *this;
    }
    // Four loose numbers are read as r, g, b, a, and all four are required.
    float channel[4];
    for (float& c : channel) PopScalar(c);
    // Both 0..1 and 0..255 are accepted; the colour comes back quantised to 8 bits per channel.
    uint32_t packed = 0;
    const int shift[4] = {16, 8, 0, 24}; // r, g, b, a in 0xAARRGGBB
    for (int i = 0; i < 4; ++i) {
        float c = channel[i];
        // Each channel is judged alone: above 1 it counts as 0..255, while exactly 1 is full
        // intensity. So 255 becomes 1.0 and packs as 0xFF, and 0.5 scales to 127.5, packs as 127
        // and comes back as about 0.498.
        if (c > 1.0f) c = c / 255.0f;
        const float scaled = c * 255.0f;
        const int64_t whole = TruncateNumber(static_cast<double>(scaled));
        // Opaque red packs to 0xFFFF0000: alpha in the top byte, then red, green and blue. The
        // lines below unpack in the same order, so the two must be changed together.
        packed |= (static_cast<uint32_t>(whole) & 0xFFu) << shift[i];
    }
    const float unit = 1.0f / 255.0f;
    out.r = static_cast<float>((packed >> 16) & 0xFF) * unit;
    out.g = static_cast<float>((packed >> 8) & 0xFF) * unit;
    out.b = static_cast<float>(packed & 0xFF) * unit;
    out.a = static_cast<float>((packed >> 24) & 0xFF) * unit;
    return *this;
}

IStack& CLuaStack::PopV3Pair(qvV3& first, qvV3& second)
{
    PopV3(first);
    return PopV3(second);
}

IStack& CLuaStack::PopV4(qvV4& out)
{
    if (const qvV4* object = PopValueObject<qvV4>(QV_LUA_CLASS_V4)) {
        out = *object;
        return *this;
    }
    qvV4 value;
    PopScalar(value.x).PopScalar(value.y).PopScalar(value.z).PopScalar(value.w);
    out = value;
    return *this;
}

IStack& CLuaStack::PopV3(qvV3& out)
{
    // Takes either one vector object or three loose numbers. From 1, 2, 3, 4 it uses the first
    // three and leaves 4 for the next pop.
    if (const qvV3* object = PopValueObject<qvV3>(QV_LUA_CLASS_V3)) {
        out = *object;
        return *this;
    }
    qvV3 value;
    PopScalar(value.x).PopScalar(value.y).PopScalar(value.z);
    out = value;
    return *this;
}

IStack& CLuaStack::PopV2(qvV2& out)
{
    if (const qvV2* object = PopValueObject<qvV2>(QV_LUA_CLASS_V2)) {
        out = *object;
        return *this;
    }
    qvV2 value;
    PopScalar(value.x).PopScalar(value.y);
    out = value;
    return *this;
}

IStack& CLuaStack::PopString(std::string& out)
{
    // The characters are copied at once, because after the pop the stack no longer holds the Lua
    // string.
    const char* text = nullptr;
    PopText(text);
    out = text;
    return *this;
}

IStack& CLuaStack::PopWideString(std::wstring& out)
{
    // The popped pointer leads into the script value's own payload, so the text is copied before
    // anything else can run.
    std::wstring* text = nullptr;
    PopWidestr(text);
    out = *text;
    return *this;
}

IStack& CLuaStack::PopWidestr(std::wstring*& out)
{
    auto* payload =
        static_cast<CLuaWideString*>(PopBoxOf(QV_LUA_CLASS_WIDESTR, QV::LuaBindingDetail::ClassTag<CLuaWideString>()));
    // Only a wide-string object is accepted here; a plain Lua string is a mismatch. The pointer
    // given out still belongs to the payload and must not be freed.
    if (!payload || !payload->GetString()) Mismatch("qvText&");
    out = payload->GetString();
    return *this;
}

IStack& CLuaStack::PopWidestrChars(const wchar_t*& out)
{
    std::wstring* text = nullptr;
    PopWidestr(text);
    out = text->c_str();
    return *this;
}

// The caller owns the copy that comes back, unlike PopText, which gives out Lua's own characters.
IStack& CLuaStack::PopTextCopy(char*& out) { return PopFront(&CLuaStack::GetAtString, "qvText*", out); }
IStack& CLuaStack::PopText(const char*& out) { return PopFront(&CLuaStack::GetAtChars, "qvText&", out); }
IStack& CLuaStack::PopBool(bool& out) { return PopFront(&CLuaStack::GetAtBool, "qvBool", out); }
IStack& CLuaStack::PopU8(uint8_t& out) { return PopFront(&CLuaStack::GetAtU8, "qvU8", out); }
IStack& CLuaStack::PopS8(int8_t& out) { return PopFront(&CLuaStack::GetAtS8, "qvS8", out); }
IStack& CLuaStack::PopU16(uint16_t& out) { return PopFront(&CLuaStack::GetAtU16, "qvU16", out); }
IStack& CLuaStack::PopS16(int16_t& out) { return PopFront(&CLuaStack::GetAtS16, "qvS16", out); }
IStack& CLuaStack::PopU32(uint32_t& out) { return PopFront(&CLuaStack::GetAtU32, "qvU32", out); }
IStack& CLuaStack::PopS32(int32_t& out)
{
    // The common case, a number first on the stack, read straight; anything else (numeric text,
    // a mismatch) through the general path.
    const int top = L ? lua_gettop(L) : 0;
    if (top > 0 && lua_type(L, 1) == LUA_TNUMBER) {
        // Must stay the same conversion as ReadIntegerAs, so that both paths agree: 4294967295
        // gives -1 on either.
        out = static_cast<int32_t>(static_cast<uint64_t>(TruncateNumber(lua_tonumber(L, 1))));
        // A lone value needs no shifting, so emptying the frame does the same as removing it.
        if (top == 1)
            lua_settop(L, 0);
        else
            lua_remove(L, 1);
        return *this;
    }
    return PopFront(&CLuaStack::GetAtS32, "qvS32", out);
}
IStack& CLuaStack::PopDouble(double& out) { return PopFront(&CLuaStack::GetAtDouble, "qvDouble", out); }
bool CLuaStack::PopExactNumber(double& out)
{
    // Reports failure by returning false and leaves the value in place, where the other pops raise
    // an error. Numeric text is refused, and the full double is kept: 16777217 stays exact here,
    // while PopDouble reads through a float and gives 16777216.
    if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TNUMBER) return false;
    out = lua_tonumber(L, 1);
    RemoveFirst(L);
    return true;
}
IStack& CLuaStack::PopScalar(float& out) { return PopFront(&CLuaStack::GetAtFloat, "qvScalar", out); }

// ---- gets ------------------------------------------------------------------------------------------

bool CLuaStack::GetGlobalBool(const char* name, bool* out)
{
    if (!out) return false;
    return WithGlobal(L, name, [&](int index) {
        // Only a real boolean counts for a global. GetAtBool is wider and takes numbers and
        // numeric text too.
        if (lua_type(L, index) != LUA_TBOOLEAN) return false;
        *out = lua_toboolean(L, index) != 0;
        return true;
    });
}

bool CLuaStack::GetAtBool(int position, bool* out) { return out && position >= 0 && ReadBool(L, position + 1, out); }
bool CLuaStack::GetGlobalScalar(const char* name, float* out) { return GetGlobalFloatValue(L, name, out); }
bool CLuaStack::GetAtScalar(int position, float* out) { return GetAtFloatValue(L, position, out); }

bool CLuaStack::GetGlobalDouble(const char* name, double* out)
{
    float value = 0;
    if (!out || !GetGlobalFloatValue(L, name, &value)) return false;
    *out = value;
    return true;
}

bool CLuaStack::GetAtDouble(int position, double* out)
{
    // The value passes through a float, so it carries float precision although the output is a
    // double.
    float value = 0;
    if (!out || !GetAtFloatValue(L, position, &value)) return false;
    *out = value;
    return true;
}

bool CLuaStack::GetGlobalFloat(const char* name, float* out) { return GetGlobalFloatValue(L, name, out); }
bool CLuaStack::GetAtFloat(int position, float* out) { return GetAtFloatValue(L, position, out); }
bool CLuaStack::GetGlobalFloat2(const char* name, float* out) { return GetGlobalFloatValue(L, name, out); }
bool CLuaStack::GetAtFloat2(int position, float* out) { return GetAtFloatValue(L, position, out); }
bool CLuaStack::GetGlobalS32(const char* name, int32_t* out) { return GetGlobalInt(L, name, out); }
bool CLuaStack::GetAtS32(int position, int32_t* out) { return GetAtInt(L, position, out); }
bool CLuaStack::GetGlobalU32(const char* name, uint32_t* out) { return GetGlobalInt(L, name, out); }
bool CLuaStack::GetAtU32(int position, uint32_t* out) { return GetAtInt(L, position, out); }
bool CLuaStack::GetGlobalS16(const char* name, int16_t* out) { return GetGlobalInt(L, name, out); }
bool CLuaStack::GetAtS16(int position, int16_t* out) { return GetAtInt(L, position, out); }
bool CLuaStack::GetGlobalU16(const char* name, uint16_t* out) { return GetGlobalInt(L, name, out); }
bool CLuaStack::GetAtU16(int position, uint16_t* out) { return GetAtInt(L, position, out); }
bool CLuaStack::GetGlobalS8(const char* name, int8_t* out) { return GetGlobalInt(L, name, out); }
bool CLuaStack::GetAtS8(int position, int8_t* out) { return GetAtInt(L, position, out); }
bool CLuaStack::GetGlobalU8(const char* name, uint8_t* out) { return GetGlobalInt(L, name, out); }
bool CLuaStack::GetAtU8(int position, uint8_t* out) { return GetAtInt(L, position, out); }

bool CLuaStack::GetGlobalString(const char* name, char** out)
{
    if (!out) return false;
    return WithGlobal(L, name, [&](int index) {
        // On success the copy belongs to the caller; on failure nothing is allocated and the
        // output keeps its old value.
        char* copy = CopyText(L, index);
        if (!copy) return false;
        *out = copy;
        return true;
    });
}

bool CLuaStack::GetGlobalChars(const char* name, const char** out)
{
    // The pointer must outlive the pop: only strings (held by the global) qualify safely, and a
    // number global is converted to its text in the globals table's copy.
    if (!out || !L || !name) return false;
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    const int type = lua_type(L, -1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        lua_pop(L, 1);
        return false;
    }
    if (type == LUA_TNUMBER) {
        // The number's text belongs to no one once popped: the registry keeps the latest one.
        lua_tostring(L, -1);
        // The stack goes from text to text, key and then to text, key, text; rawset stores the
        // pair and leaves the first text. One key serves all numbers, so the next number read this
        // way replaces the anchored text, and an earlier pointer must not be kept beyond that.
        lua_pushlightuserdata(L, &g_charsAnchorKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    *out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return true;
}

bool CLuaStack::GetAtString(int position, char** out)
{
    if (!out || position < 0) return false;
    char* copy = CopyText(L, position + 1);
    if (!copy) return false;
    *out = copy;
    return true;
}

bool CLuaStack::GetAtChars(int position, const char** out)
{
    if (!out || position < 0) return false;
    const char* text = ReadChars(L, position + 1);
    if (!text) return false;
    *out = text;
    return true;
}

bool CLuaStack::TakeWidestrAt(int position, std::wstring** out)
{
    if (!out || position < 0) return false;
    // The value stays on the stack. The pointer leads into its payload and is good only while the
    // script value is alive.
    CLuaWideString* payload = WidestrPayloadAt(L, position + 1);
    if (!payload || !payload->GetString()) return false;
    *out = payload->GetString();
    return true;
}

bool CLuaStack::TakeGlobalWidestr(const char* name, std::wstring** out)
{
    if (!out) return false;
    return WithGlobal(L, name, [&](int index) {
        CLuaWideString* payload = WidestrPayloadAt(L, index);
        if (!payload || !payload->GetString()) return false;
        *out = payload->GetString(); // the global keeps the value alive
        return true;
    });
}

bool CLuaStack::GetGlobalWidestrChars(const char* name, const wchar_t** out)
{
    std::wstring* text = nullptr;
    if (!out || !TakeGlobalWidestr(name, &text)) return false;
    *out = text->c_str();
    return true;
}

bool CLuaStack::GetAtWidestrChars(int position, const wchar_t** out)
{
    std::wstring* text = nullptr;
    if (!out || !TakeWidestrAt(position, &text)) return false;
    *out = text->c_str();
    return true;
}

bool CLuaStack::GetGlobalWidestr(const char* name, std::wstring** out) { return TakeGlobalWidestr(name, out); }
bool CLuaStack::GetAtWidestr(int position, std::wstring** out) { return TakeWidestrAt(position, out); }

bool CLuaStack::GetAtPointer(int position, void** out)
{
    // Only light userdata holds a bare pointer. Full userdata, such as the boxes pushed above, is
    // refused.
    if (!out || position < 0 || TypeAt(L, position + 1) != LUA_TLIGHTUSERDATA) return false;
    *out = lua_touserdata(L, position + 1);
    return true;
}

// ---- globals from and to the front -----------------------------------------------------------------

bool CLuaStack::PushGlobalStd(const std::string& name) { return PushGlobal(name.c_str()); }

bool CLuaStack::PushGlobal(const char* name)
{
    PushGlobalOrNil(L, name);
    // The value goes to the front, where the next pop will find it; PushGlobalChained leaves it at
    // the top. A null name still inserts nil, although the result is false.
    lua_insert(L, 1);
    return name != nullptr;
}

bool CLuaStack::SetGlobalFromFirstStd(const std::string& name) { return SetGlobalFromFirst(name.c_str()); }

bool CLuaStack::SetGlobalFromFirst(const char* name)
{
    if (lua_gettop(L) == 0) return false;
    if (name) {
        // lua_setfield takes its value from the top, so the first value is copied there and the
        // original removed afterwards. With a null name the value is consumed all the same and
        // nothing is set.
        lua_pushvalue(L, 1);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
    lua_remove(L, 1);
    return name != nullptr;
}

// ---- try-pops and try-pushes ---------------------------------------------------------------------

bool CLuaStack::TryPopBool(bool& out)
{
    // A mismatch raises the script error inside the plain pop, so control reaches the return only
    // on success. The other TryPop methods work the same way, and a caller cannot use them to
    // probe the type of a value.
    PopBool(out);
    return true;
}
bool CLuaStack::TryPopScalar(float& out)
{
    PopScalar(out);
    return true;
}
bool CLuaStack::TryPopDouble(double& out)
{
    PopDouble(out);
    return true;
}
bool CLuaStack::TryPopScalar2(float& out)
{
    PopScalar(out);
    return true;
}
bool CLuaStack::TryPopScalar3(float& out)
{
    PopScalar(out);
    return true;
}
bool CLuaStack::TryPopS32(int32_t& out)
{
    PopS32(out);
    return true;
}
bool CLuaStack::TryPopU32(uint32_t& out)
{
    PopU32(out);
    return true;
}
bool CLuaStack::TryPopS16(int16_t& out)
{
    PopS16(out);
    return true;
}
bool CLuaStack::TryPopU16(uint16_t& out)
{
    PopU16(out);
    return true;
}
bool CLuaStack::TryPopS8(int8_t& out)
{
    PopS8(out);
    return true;
}
bool CLuaStack::TryPopU8(uint8_t& out)
{
    PopU8(out);
    return true;
}
bool CLuaStack::TryPopText(const char*& out)
{
    PopText(out);
    return true;
}
bool CLuaStack::TryPopText2(const char*& out)
{
    PopText(out);
    return true;
}
bool CLuaStack::TryPopWidestrChars(const wchar_t*& out)
{
    PopWidestrChars(out);
    return true;
}
bool CLuaStack::TryPopWidestr(std::wstring*& out)
{
    PopWidestr(out);
    return true;
}
bool CLuaStack::TryPopPointer(void*& out)
{
    PopPointer(out);
    return true;
}
bool CLuaStack::TryPushBool(bool value)
{
    PushBool(value);
    return true;
}
bool CLuaStack::TryPushScalar(float value)
{
    PushScalar(value);
    return true;
}
bool CLuaStack::TryPushDouble(double value)
{
    PushDouble(value);
    return true;
}
bool CLuaStack::TryPushScalar2(float value)
{
    PushScalar(value);
    return true;
}
bool CLuaStack::TryPushScalar3(float value)
{
    PushScalar(value);
    return true;
}
bool CLuaStack::TryPushU32(uint32_t value)
{
    PushU32(value);
    return true;
}
bool CLuaStack::TryPushS32(int32_t value)
{
    PushS32(value);
    return true;
}
bool CLuaStack::TryPushS16(int16_t value)
{
    PushS16(value);
    return true;
}
bool CLuaStack::TryPushU16(uint16_t value)
{
    PushU16(value);
    return true;
}
bool CLuaStack::TryPushS8(int8_t value)
{
    PushS8(value);
    return true;
}
bool CLuaStack::TryPushU8(uint8_t value)
{
    PushU8(value);
    return true;
}
bool CLuaStack::TryPushChars(const char* text)
{
    PushChars(text);
    return true;
}
bool CLuaStack::TryPushWideCharsAsWidestr(const wchar_t* text)
{
    PushWideCharsAsWidestr(text);
    return true;
}
bool CLuaStack::TryPushWideStringAsWidestr(const std::wstring& text)
{
    PushWideStringAsWidestr(text);
    return true;
}

bool CLuaStack::PushLocalisedText(const std::wstring& key)
{
    std::wstring text;
    // Loaded once into a local, so the function that is tested is also the one called, even if
    // another thread changes it in between.
    const qvLuaTextLookup lookup = g_textLookup.load(std::memory_order_acquire);
    // An empty translation is treated like a missing one.
    if (lookup && lookup(key, &text) && !text.empty()) {
        PushWidestrPayload(text);
        return true;
    }
    // The key stays visible in the result: "menu" becomes "menu** MISSING ** - ". The script gets
    // a value either way, and only the return value tells the two apart.
    PushWidestrPayload(key + L"** MISSING ** - ");
    return false;
}

bool CLuaStack::PushLocalisedTextChars(const char* key)
{
    return PushLocalisedText(qv_CharToWStr(key));
}

bool CLuaStack::TryPushLightUserData(void* pointer)
{
    PushLightUserData(pointer);
    return true;
}
bool CLuaStack::PushNil()
{
    lua_pushnil(L);
    return true;
}

// ---- typed global sets -------------------------------------------------------------------------------

#define QV_LUA_SET_GLOBAL(Name, Type, PushCall)                   \
    bool CLuaStack::SetGlobal##Name(const char* name, Type value) \
    {                                                             \
        if (!name) return false;                                  \
        PushCall(value);                                          \
        lua_setfield(L, LUA_GLOBALSINDEX, name);                  \
        return true;                                              \
    }
// Each of these pushes the value and lets lua_setfield pop it, so the stack ends as it began.
// SetGlobalChars with null text pushes nil and thereby clears the global.
QV_LUA_SET_GLOBAL(Bool, bool, PushBool)
QV_LUA_SET_GLOBAL(Scalar, float, PushScalar)
QV_LUA_SET_GLOBAL(Double, double, PushDouble)
QV_LUA_SET_GLOBAL(Float, float, PushScalar)
QV_LUA_SET_GLOBAL(Float2, float, PushScalar)
QV_LUA_SET_GLOBAL(S32, int32_t, PushS32)
QV_LUA_SET_GLOBAL(U32, uint32_t, PushU32)
QV_LUA_SET_GLOBAL(S16, int16_t, PushS16)
QV_LUA_SET_GLOBAL(U16, uint16_t, PushU16)
QV_LUA_SET_GLOBAL(S8, int8_t, PushS8)
QV_LUA_SET_GLOBAL(U8, uint8_t, PushU8)
QV_LUA_SET_GLOBAL(Chars, const char*, PushChars)
#undef QV_LUA_SET_GLOBAL

bool CLuaStack::SetGlobalWidestr(const char* name, const wchar_t* text)
{
    // Null text is refused and the old global stays, unlike SetGlobalChars, where null clears it.
    if (!name || !text) return false;
    PushWideCharsAsWidestr(text);
    SetGlobalFromTop(name);
    return true;
}

bool CLuaStack::SetGlobalWidestr2(const char* name, const std::wstring& text)
{
    if (!name) return false;
    PushWideStringAsWidestr(text);
    SetGlobalFromTop(name);
    return true;
}

// ---- type tests ------------------------------------------------------------------------------------

bool CLuaStack::IsBool(int index) { return TypeAt(L, index) == LUA_TBOOLEAN; }
// The tests take Lua indices, while the GetAt methods take positions: IsNumber(1) and GetAtS32(0)
// look at the same value. Negative indices count from the top.
bool CLuaStack::IsNumber(int index) { return IsNumberAt(L, index); }
// True for real numbers only; the text "12" passes IsNumber but not this test.
bool CLuaStack::IsNumberValue(int index) { return TypeAt(L, index) == LUA_TNUMBER; }
bool CLuaStack::IsNumber2(int index) { return IsNumberAt(L, index); }
bool CLuaStack::IsNumber3(int index) { return IsNumberAt(L, index); }
bool CLuaStack::IsNumber4(int index) { return IsNumberAt(L, index); }
bool CLuaStack::IsNumber5(int index) { return IsNumberAt(L, index); }
bool CLuaStack::IsNumber6(int index) { return IsNumberAt(L, index); }
bool CLuaStack::IsNumber7(int index) { return IsNumberAt(L, index); }
bool CLuaStack::IsNumber8(int index) { return IsNumberAt(L, index); }
bool CLuaStack::IsNumber9(int index) { return IsNumberAt(L, index); }
bool CLuaStack::IsNumber10(int index) { return IsNumberAt(L, index); }

bool CLuaStack::IsString(int index)
{
    const int type = TypeAt(L, index);
    // A number counts as a string because the text getters accept it as well.
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

bool CLuaStack::IsWidestr(int index) { return TypeAt(L, index) != LUA_TNONE && qv_Lua_IsUserType(L, QV_LUA_CLASS_WIDESTR, index); }
bool CLuaStack::IsWidestr2(int index) { return IsWidestr(index); }
bool CLuaStack::IsNil(int index) { return TypeAt(L, index) == LUA_TNIL; }
bool CLuaStack::IsTable(int index) { return TypeAt(L, index) == LUA_TTABLE; }

bool CLuaStack::IsUserType(const char* className, int index)
{
    return TypeAt(L, index) != LUA_TNONE && qv_Lua_IsUserType(L, className, index);
}

bool CLuaStack::IsSameObject(const void* pointer, int index)
{
    const int type = TypeAt(L, index);
    // For full userdata this is the address of Lua's block, not of the engine object its box
    // refers to. Any other type gives null, so a null pointer matches a nil, a table or an index
    // beyond the frame.
    const void* own = (type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA) ? lua_touserdata(L, index) : nullptr;
    return own == pointer;
}

bool CLuaStack::IsUserData(int index)
{
    const int type = TypeAt(L, index);
    return (type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA) && lua_touserdata(L, index) != nullptr;
}

const char* CLuaStack::ToString(int index)
{
    const int type = TypeAt(L, index);
    // Booleans give fixed text, while a number is turned into a string in its stack slot. Tables,
    // functions, nil and the like give null.
    if (type == LUA_TBOOLEAN) return lua_toboolean(L, index) ? "true" : "false";
    if (type == LUA_TSTRING || type == LUA_TNUMBER) return lua_tostring(L, index);
    return nullptr;
}

// ---- fields of the first argument --------------------------------------------------------------------

namespace {
void PushKey(lua_State* L, int key) { lua_pushnumber(L, key); }
void PushKey(lua_State* L, const char* key) { lua_pushstring(L, key ? key : ""); }

// Pushes first[key]; the table is then removed (field at the top) or kept behind the field,
// which goes to the front.
template <class Key>
void IndexFirst(lua_State* L, Key key, bool fieldToFront)
{
    if (lua_gettop(L) == 0) lua_pushnil(L); // indexing nothing raises Lua's own error below
    // Starting from table, a, the lookup gives table, a, field. With fieldToFront this becomes
    // field, table, a; otherwise the table goes and a, field remains. lua_gettable honours
    // metamethods, so objects with an index handler work as well as tables.
    PushKey(L, key);
    lua_gettable(L, 1);
    if (fieldToFront) lua_insert(L, 1);
    else lua_remove(L, 1);
}
} // namespace

IStack& CLuaStack::GetFieldAtIndex(int key)
{
    IndexFirst(L, key, false);
    return *this;
}
IStack& CLuaStack::PushFieldOfFirst(const char* key)
{
    IndexFirst(L, key, false);
    return *this;
}
IStack& CLuaStack::TakeIndexedOfFirst(int key)
{
    IndexFirst(L, key, true);
    return *this;
}
IStack& CLuaStack::TakeFieldOfFirst(const char* key)
{
    IndexFirst(L, key, true);
    return *this;
}

size_t CLuaStack::LengthOfTop()
{
    if (lua_gettop(L) == 0) return 0;
    // Gives the byte length of a string or the raw length of a table, without calling a length
    // metamethod. The value stays on the stack.
    return lua_objlen(L, -1);
}

// ---- calls ---------------------------------------------------------------------------------------------

IStack& CLuaStack::CallRefChained(int reference)
{
    CallRef(reference);
    return *this;
}
IStack& CLuaStack::CallGlobalChained(const char* name)
{
    CallGlobal(name);
    return *this;
}

namespace {
// Pushes module[function] for a dotted module path; false (nothing left) when the path gives nil.
bool PushModuleField(lua_State* L, const char* modulePath, const char* function)
{
    qv_Lua_GetPath(modulePath, L);
    if (!modulePath || lua_isnil(L, -1)) {
        // qv_Lua_GetPath pushes nothing for a null path, so only a non-null one has left a nil to
        // pop.
        if (modulePath) lua_pop(L, 1);
        qv_Lua_ReportError(L, "module not found");
        return false;
    }
    if (lua_istable(L, -1) || lua_isuserdata(L, -1)) lua_getfield(L, -1, function ? function : "");
    else lua_pushnil(L);
    // Drops the module from under the field, leaving one new value. That value may be nil when the
    // module exists but lacks the field, and the result is still true.
    lua_remove(L, -2);
    return true;
}
} // namespace

int CLuaStack::CallModuleFunction(const char* modulePath, const char* function)
{
    if (!PushModuleField(L, modulePath, function)) return 0;
    // The function was pushed above the arguments that were already in the frame; qv_Lua_CallTop
    // moves it below them. The result is the number of values the function returned.
    return qv_Lua_CallTop(L);
}

int CLuaStack::CallGlobal(const char* name)
{
    PushGlobalOrNil(L, name);
    return qv_Lua_CallTop(L);
}

int CLuaStack::CallRef(int reference)
{
    // 0 is what qv_Lua_MakeRef returns on failure, so it stands for no function. The arguments are
    // dropped as they would be after a call.
    if (reference == 0) {
        lua_settop(L, 0);
        return 0;
    }
    qv_Lua_GetRef(L, reference);
    return qv_Lua_CallTop(L);
}

int CLuaStack::RefModuleFunction(const char* modulePath, const char* function)
{
    if (!PushModuleField(L, modulePath, function)) return 0;
    return qv_Lua_MakeRef(L);
}

int CLuaStack::RefGlobalFunction(const char* name)
{
    PushGlobalOrNil(L, name);
    return qv_Lua_MakeRef(L);
}

int CLuaStack::ReleaseRef(int reference)
{
    if (reference == 0) return 0;
    // qv_Lua_MakeRef starts a reference with one hold, so a single release brings the count to 0
    // and frees it. With two holds the first release returns 1 and the function stays.
    const int count = qv_Lua_AdjustRefCount(L, reference, -1);
    if (count <= 0) qv_Lua_FreeRef(L, reference);
    return count < 0 ? 0 : count;
}

bool CLuaStack::HasModuleFunction(const char* modulePath, const char* function)
{
    if (!PushModuleField(L, modulePath, function)) return false;
    // Any value other than nil counts as found, whether or not it can be called. The whole frame
    // is then cleared, so arguments for a later call must be pushed after this test.
    const bool found = !lua_isnil(L, -1);
    lua_settop(L, 0);
    return found;
}

IStack& CLuaStack::PushGlobalChained(const char* name)
{
    PushGlobalOrNil(L, name);
    return *this;
}

IStack& CLuaStack::SetGlobalFromTop(const char* name)
{
    // Takes the last value pushed, where SetGlobalFromFirst takes the first. A null name just
    // discards it.
    if (lua_gettop(L) == 0) return *this;
    if (name) lua_setfield(L, LUA_GLOBALSINDEX, name);
    else lua_pop(L, 1);
    return *this;
}

// ---- state services ----------------------------------------------------------------------------------

void CLuaStack::ForgetObject(const void* object) { qv_Lua_ForgetObject(object, L); }

void CLuaStack::ClearGlobal(const char* name)
{
    if (!name) return;
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

void CLuaStack::CollectGarbage() { lua_gc(L, LUA_GCCOLLECT, 0); }

void CLuaStack::SetGlobalIndexed(int key)
{
    if (lua_gettop(L) == 0) return;
    // Pops the top value and stores it under a numeric key, bypassing any metamethods on the
    // globals table.
    lua_rawseti(L, LUA_GLOBALSINDEX, key);
}

void CLuaStack::PushGlobalIndexed(int key) { lua_rawgeti(L, LUA_GLOBALSINDEX, key); }

namespace {
// Both threads belong to one state, so values may move between them.
bool SameState(lua_State* a, lua_State* b) { return a && b && qv_Lua_MainThread(a) == qv_Lua_MainThread(b); }
} // namespace

// Values travel from the other stack to this one. They are taken from the front there and put at
// the front here, in the same order. Nothing moves if the other stack holds fewer than count
// values.
void CLuaStack::MoveTo(IStack& other, int count)
{
    lua_State* from = other.GetLuaThread();
    // lua_xmove works only between threads of one Lua state, which is why the main threads are
    // compared.
    if (from == L || !SameState(from, L) || count <= 0 || lua_gettop(from) < count) return;
    // Each round copies the first value to the top and removes the original. From a, b, c with
    // count 2 the frame becomes b, c, a and then c, a, b, which leaves a, b on top for the
    // transfer.
    for (int i = 0; i < count; ++i) {
        lua_pushvalue(from, 1);
        lua_remove(from, 1);
    }
    lua_xmove(from, L, count);
    InsertAtFront(count);
}

void CLuaStack::DuplicateArgs(int count)
{
    if (count <= 0 || lua_gettop(L) < count) return;
    // The copies land above the originals, so index i keeps pointing at the right argument: a, b
    // becomes a, b, a, b.
    for (int i = 1; i <= count; ++i) lua_pushvalue(L, i);
}

void CLuaStack::CopyTo(IStack& other, int count)
{
    lua_State* from = other.GetLuaThread();
    if (from == L || !SameState(from, L) || count <= 0 || lua_gettop(from) < count) return;
    // Also brings values from the other stack to this one, but only copies are transferred, so the
    // other frame ends unchanged.
    for (int i = 1; i <= count; ++i) lua_pushvalue(from, i);
    lua_xmove(from, L, count);
    InsertAtFront(count);
}

void CLuaStack::InsertAtFront(int count)
{
    if (count > lua_gettop(L)) count = lua_gettop(L);
    // Moving the top value to the front count times keeps the order of the block: x, a, b with
    // count 2 becomes b, x, a and then a, b, x.
    for (int i = 0; i < count; ++i) lua_insert(L, 1);
}

void CLuaStack::Concat(int count)
{
    if (count < 0) return;
    if (count > lua_gettop(L)) count = lua_gettop(L);
    // Replaces the top count values by their joined text. A count of 0 pushes an empty string and
    // 1 leaves the value as it is.
    lua_concat(L, count);
}

void CLuaStack::Drop(int count)
{
    const int top = lua_gettop(L);
    // Asking for more than there is simply empties the frame. A negative count skips the loop
    // below and removes nothing.
    if (count >= top) {
        lua_settop(L, 0);
        return;
    }
    for (int i = 0; i < count; ++i) lua_remove(L, 1);
}

void CLuaStack::Clear() { lua_settop(L, 0); }
int CLuaStack::Size() { return L ? lua_gettop(L) : 0; }

// ---- errors and diagnostics ----------------------------------------------------------------------

void CLuaStack::ErrorV(const char* format, va_list args)
{
    char buffer[kErrorBufferSize];
    // The message is built before the stack is cleared, since the arguments may point at strings
    // which only the stack keeps alive. Longer messages are cut to fit the buffer.
    std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    lua_settop(L, 0);
    luaL_error(L, "\n%s\n\n", buffer);
    std::abort(); // luaL_error never returns
}

void CLuaStack::DumpStack()
{
    const int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i) qv_DebugPrintf("%d: %s", i, luaL_typename(L, i));
}

// Whatever is in the frame is passed to the script function as its arguments. If no such function
// is defined, the frame is cleared and the result is 0.
int CLuaStack::DebugBreak() { return CallGlobal("dbg_break"); }

void CLuaStack::Where()
{
    luaL_where(L, 1);
    lua_pop(L, 1);
}

int CLuaStack::StackTrace() { return qv_Lua_StackTrace(L); }

size_t CLuaStack::MemoryUsed()
{
    // Lua reports whole kilobytes and the remaining bytes separately: 12 and 100 make 12 * 1024 +
    // 100 = 12388 bytes.
    return static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024u + static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
}

lua_State* CLuaStack::GetOwner() { return qv_Lua_MainThread(L); }

} // namespace QV

// ---- free helpers ------------------------------------------------------------------------------------

std::string qv_Lua_MismatchText(const char* typeWord)
{
    return std::string(" parameter mismatch or too few parameters [expected ") + (typeWord ? typeWord : "") + "]";
}

int qv_Lua_MakeRef(lua_State* L)
{
    // Takes the value off the top in every case. Anything but a function gives 0, and so does a
    // missing reference table; on that path the value is the only thing to pop.
    if (!lua_isfunction(L, -1) || !qv_Lua_PushRegistryTable(L, QV_LUA_REG_REFS)) {
        lua_pop(L, 1);
        return 0;
    }
    // luaL_ref pops its value from the top and stores it in the table below, so the two are
    // swapped first. The new reference starts with a hold count of 1, which is what ReleaseRef
    // later takes back.
    lua_insert(L, -2); // refs function
    const int reference = luaL_ref(L, -2);
    lua_pop(L, 1);
    qv_Lua_AdjustRefCount(L, reference, 1);
    return reference;
}

void qv_Lua_GetRef(lua_State* L, int reference)
{
    // Pushes exactly one value in every case, nil when there is nothing to find, and leaves the
    // hold count alone.
    if (!qv_Lua_PushRegistryTable(L, QV_LUA_REG_REFS)) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, -1, reference);
    lua_remove(L, -2);
}

int qv_Lua_AdjustRefCount(lua_State* L, int reference, int delta)
{
    if (!qv_Lua_PushRegistryTable(L, QV_LUA_REG_REF_HOLDS)) return 0;
    lua_rawgeti(L, -1, reference);
    // A reference without an entry reads as 0, so the first +1 gives 1. Nothing is freed here,
    // even at zero or below; that decision lies with the caller.
    const int count = static_cast<int>(lua_tointeger(L, -1)) + delta;
    lua_pop(L, 1);
    lua_pushnumber(L, count);
    lua_rawseti(L, -2, reference);
    lua_pop(L, 1);
    return count;
}

void qv_Lua_FreeRef(lua_State* L, int reference)
{
    if (qv_Lua_PushRegistryTable(L, QV_LUA_REG_REFS)) {
        // The number may be given out again by a later luaL_ref, so no one may keep using it after
        // this.
        luaL_unref(L, -1, reference);
        lua_pop(L, 1);
    }
    if (qv_Lua_PushRegistryTable(L, QV_LUA_REG_REF_HOLDS)) {
        // Clearing the count matters because of that reuse: a leftover count would add to the
        // first hold of the next function under the same number.
        lua_pushnil(L);
        lua_rawseti(L, -2, reference);
        lua_pop(L, 1);
    }
}

void qv_Lua_GetPath(const char* path, lua_State* L)
{
    if (!path || !L) return;
    // For "game.player" the slot holds the globals table, then game, then player: each step pushes
    // the next value and removes the one before. One value is left at the end, but a null path
    // pushes nothing.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const char* part = path;
    for (;;) {
        const char* dot = std::strchr(part, '.');
        const size_t length = dot ? static_cast<size_t>(dot - part) : std::strlen(part);
        if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
            // Only tables and objects are walked: anything else ends the path as nil.
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_pushlstring(L, part, length);
        // A full lookup with metamethods, so that fields of engine objects can be reached as well
        // as those of plain tables.
        lua_gettable(L, -2);
        lua_remove(L, -2);
        // Ends at the last part, or at the first nil, which then serves as the answer for the
        // whole path.
        if (lua_isnil(L, -1) || !dot) return;
        part = dot + 1;
    }
}

// Stops one step before the end: for "a.b.c" it leaves the value of a.b on the stack and returns a
// pointer to "c" inside the given path. A path without a dot leaves the globals table and returns
// the whole path.
const char* qv_Lua_GetPathParent(const char* path, lua_State* L)
{
    if (!path || !L) return nullptr;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const char* part = path;
    for (;;) {
        const char* dot = std::strchr(part, '.');
        // The value left here may be of any type but nil, since it is tested only before a further
        // step. Callers must check that it is a table before they index it.
        if (!dot) return part;
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return nullptr;
        }
        lua_pushlstring(L, part, static_cast<size_t>(dot - part));
        // A raw lookup, unlike qv_Lua_GetPath: no metamethods run, and engine objects on the way
        // end the walk.
        lua_rawget(L, -2);
        lua_remove(L, -2);
        // The nil stays on the stack, so a failed walk also leaves one value for the caller to
        // remove.
        if (lua_isnil(L, -1)) return nullptr;
        part = dot + 1;
    }
}

int qv_Lua_CallTop(lua_State* L)
{
    const int top = lua_gettop(L);
    // A value that cannot be called takes its arguments with it, and the caller sees the same as
    // from a function that returns nothing.
    if (top == 0 || !lua_isfunction(L, -1)) {
        lua_settop(L, 0);
        return 0;
    }
    // From a, b, function the frame becomes function, a, b, the layout a protected call needs,
    // with top - 1 = 2 arguments. The whole frame is consumed, so afterwards its size equals the
    // number of results.
    lua_insert(L, 1);
    const int status = qv_Lua_PCall(L, top - 1, LUA_MULTRET, 0);
    if (status == 0) return lua_gettop(L);
    // The error is reported and dropped here, so a return of 0 does not tell a failed call from
    // one without results.
    qv_Lua_ReportErrorObject(L);
    lua_settop(L, 0);
    return 0;
}

int qv_Lua_CallTop(QV::CLuaStack& stack) { return qv_Lua_CallTop(stack.GetLuaThread()); }

void qv_Lua_ReportError(lua_State* L, const char* text)
{
    if (!text) text = "";
    if (L) {
        // "print" runs protected: a failing or missing printer must not take the caller down.
        lua_getfield(L, LUA_GLOBALSINDEX, "print");
        // Each branch takes off what it pushed: the call consumes the function and its text, and
        // only a failed call leaves an error object to pop. The caller's stack is therefore
        // unchanged.
        if (lua_isfunction(L, -1)) {
            lua_pushstring(L, text);
            // A script's own "print" is a script like any other: it runs under the budget.
            QV::CLuaBudgetScope run(qv_Lua_GetInstructionBudget());
            if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
        } else {
            lua_pop(L, 1);
        }
    }
    // The log gets the text even when the script's print has shown it. Passing it through "%s"
    // keeps percent signs in a message from being read as format codes.
    qv_ScriptLog_Printf("[lua] %s", text);
}

void qv_Lua_ReportErrorObject(lua_State* L)
{
    // With nil on top nothing is reported and nothing is popped; otherwise the error object is
    // removed at the end.
    if (!L || lua_gettop(L) == 0 || lua_isnil(L, -1)) return;
    std::string text;
    if (lua_type(L, -1) == LUA_TSTRING) {
        text = lua_tostring(L, -1);
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        // lua_tostring would change the number in its slot, so the text is taken from a copy.
        lua_pushvalue(L, -1);
        text = lua_tostring(L, -1);
        lua_pop(L, 1);
    } else {
        text = "(error object is not a string)";
    }
    qv_Lua_ReportError(L, text.c_str());
    lua_pop(L, 1);
}

// Describes the value one below the top, which is where the key lies during a lua_next walk, with
// its value above it. The stack ends unchanged, and fewer than two values give empty text.
std::string qv_Lua_ValueText(lua_State* L)
{
    std::string text;
    if (!L || lua_gettop(L) < 2) return text;
    const int type = lua_type(L, -2);
    if (type == LUA_TSTRING) {
        text = lua_tostring(L, -2);
    } else if (type == LUA_TNUMBER) {
        lua_pushvalue(L, -2); // never convert a traversal key in place
        text = lua_tostring(L, -1);
        lua_pop(L, 1);
    } else {
        const void* pointer = nullptr;
        // Objects show their address. Nil and booleans have none and keep the null pointer, so
        // they come out as 0x00000000.
        if (type == LUA_TLIGHTUSERDATA || type == LUA_TUSERDATA) pointer = lua_touserdata(L, -2);
        else if (type != LUA_TNIL && type != LUA_TBOOLEAN) pointer = lua_topointer(L, -2);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "0x%08llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
        text = buffer;
    }
    if (text.size() > kValueTextMax) text.resize(kValueTextMax);
    return text;
}

bool qv_Lua_GetSourceInfo(int level, lua_State* L, std::string* source, int* line)
{
    lua_Debug record;
    // Level 0 is the function now running and 1 the one that called it. False means that the stack
    // is not that deep, and the outputs are then untouched; either output may be null.
    if (!L || !lua_getstack(L, level, &record)) return false;
    lua_getinfo(L, "Slun", &record);
    if (source) *source = record.short_src;
    if (line) *line = record.currentline;
    return true;
}

std::string qv_Lua_FormatCallLevel(const lua_Debug& record)
{
    char kind[16];
    std::snprintf(kind, sizeof kind, "%4s ", record.what ? record.what : "");
    std::string line = kind;
    if (record.namewhat && *record.namewhat) line += std::string(record.namewhat) + " ";
    if (record.name) line += std::string(record.name) + " ";
    // C functions have no source file worth showing, and a line of -1 means that Lua knows none,
    // so both are left out.
    if (!record.what || record.what[0] != 'C') line += std::string(record.short_src) + " ";
    if (record.currentline != -1) line += "line " + std::to_string(record.currentline);
    if (line.size() > kCallLevelMax) line.resize(kCallLevelMax);
    return line;
}

int qv_Lua_StackTrace(lua_State* L)
{
    if (!L) return 0;
    lua_Debug record;
    // Starts at 1 to skip the function that asked for the trace, and ends when lua_getstack finds
    // no further level.
    for (int level = 1; lua_getstack(L, level, &record); ++level) {
        lua_getinfo(L, "Slun", &record);
        qv_DebugPrintf("%s", qv_Lua_FormatCallLevel(record).c_str());
    }
    return 0;
}

// The release store pairs with the acquire load in PushLocalisedText, so data prepared before the
// call is visible to the thread that uses the lookup. Null removes it, and each key is then shown
// as missing.
void qv_Lua_SetTextLookup(qvLuaTextLookup lookup) { g_textLookup.store(lookup, std::memory_order_release); }
qvLuaTextLookup qv_Lua_GetTextLookup() { return g_textLookup.load(std::memory_order_acquire); }

// ---- constructors of the core value types -------------------------------------------------------

namespace {
// Builds a box that owns its value by pointing at its own copy. The smart pointer gives it up only
// after the arguments have been read, and the caller then owns the box.
template <class Box, class Fill>
Box* MakeBox(IStack& args, Fill fill)
{
    auto box = std::make_unique<Box>();
    box->value = &box->copy;
    if (args.Size() > 0) fill(args, box->copy);
    return box.release();
}
} // namespace

qvLuaV2Box* LuaTypeTraits<qvLuaV2Box>::Construct(IStack& args)
{
    return MakeBox<qvLuaV2Box>(args, [](IStack& s, qvV2& v) { s.PopV2(v); });
}
qvLuaV3Box* LuaTypeTraits<qvLuaV3Box>::Construct(IStack& args)
{
    return MakeBox<qvLuaV3Box>(args, [](IStack& s, qvV3& v) { s.PopV3(v); });
}
qvLuaV4Box* LuaTypeTraits<qvLuaV4Box>::Construct(IStack& args)
{
    auto box = std::make_unique<qvLuaV4Box>();
    box->value = &box->copy;
    // The default is set before the arguments are looked at, so a call without any gives 0, 0, 0,
    // 1.
    box->copy = qvV4{0.0f, 0.0f, 0.0f, 1.0f};
    if (args.Size() > 0) args.PopV4(box->copy);
    return box.release();
}
qvLuaM34Box* LuaTypeTraits<qvLuaM34Box>::Construct(IStack& args)
{
    auto box = std::make_unique<qvLuaM34Box>();
    box->value = &box->copy;
    // Without arguments the script gets an identity matrix; otherwise one matrix object or its
    // four rows replace it.
    qv_M34_SetIdentity(box->copy);
    if (args.Size() > 0) args.PopM34(box->copy);
    return box.release();
}
qvLuaColourBox* LuaTypeTraits<qvLuaColourBox>::Construct(IStack& args)
{
    auto box = std::make_unique<qvLuaColourBox>();
    box->value = &box->copy;
    // Opaque black is the default. Arguments go through PopColour, so loose numbers may use either
    // range.
    box->copy.Set(0.0f, 0.0f, 0.0f, 1.0f);
    if (args.Size() > 0) args.PopColour(box->copy);
    return box.release();
}
qvLuaLumpBox* LuaTypeTraits<qvLuaLumpBox>::Construct(IStack& args)
{
    auto box = std::make_unique<qvLuaLumpBox>();
    // The new box only takes over the pointer from another lump value; no scene node is created,
    // and both values then refer to the same one.
    if (args.Size() > 0) args.PopLump(box->value);
    return box.release();
}
qvLuaDynBox* LuaTypeTraits<qvLuaDynBox>::Construct(IStack& args)
{
    auto box = std::make_unique<qvLuaDynBox>();
    if (args.Size() > 0) args.PopDynObject(box->value);
    return box.release();
}
qvLuaImageBox* LuaTypeTraits<qvLuaImageBox>::Construct(IStack& args)
{
    auto box = std::make_unique<qvLuaImageBox>();
    if (args.Size() > 0) args.PopImage(box->value);
    return box.release();
}
