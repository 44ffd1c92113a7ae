// IStack: the value stack through which every script-bound native method talks to a script.
//
// A bound method receives an IStack&, takes its arguments from the FRONT with typed pops (each pop
// reads the first value and removes it), pushes its results on the TOP and returns their number.
// The binding checks that exactly that many values are left on the stack.
//
// What a caller must know:
// - Gets by position (GetAtBool...) count from 0 = the first argument. Type tests (IsBool...) and
//   ToString take a script index: 1 is the first value, -1 the top; an index beyond the stack
//   reads as no value.
// - A pop of the wrong kind, or with nothing left, raises the script error
//   " parameter mismatch or too few parameters [expected <type>]" (note the leading blank) and
//   does not return; the output is written only on success.
// - Error()/ErrorV() never return: they clear the stack and raise a script error whose text is
//   the calling script position followed by "\n<message>\n\n". The native frames up to the
//   enclosing protected call are unwound as C++ exceptions (destructors run).
// - Gets and type tests never raise; they report through their result.
// - PushS32 and PushU32 both read the 32 bits as signed, so 4294967295u arrives as -1.
// - Text copies (PopTextCopy, GetGlobalString, GetAtString) are engine blocks: free them with
//   qv_Mem_Free.
// - Wide text is std::wstring (wchar_t); script wide strings are values of the class "widestr".
#pragma once

#include "engine/maths/FloatColour.h"
#include "engine/maths/Matrix.h"
#include "engine/maths/Vector.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#ifndef QV_PRINTF_LIKE
#define QV_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

struct lua_State;

// Engine objects that scripts only carry by pointer. Their subsystems define them.
struct qvImage;
struct qvDynSimpleObject;
namespace QV {
class Lump;
}

class IStack {
public:
    virtual ~IStack() = default;

    // ---- pushes (onto the top; chainable). An engine box that cannot be allocated pushes nil.
    virtual IStack& PushLightUserData(void* pointer) = 0;
    virtual IStack& PushImage(qvImage* image) = 0;
    virtual IStack& PushDynObject(qvDynSimpleObject* object) = 0;
    virtual IStack& PushLump(QV::Lump* lump) = 0;
    virtual IStack& PushM34Ref(qvM34& matrix) = 0; // the script object aliases the caller's storage
    virtual IStack& PushM34(const qvM34& matrix) = 0;
    virtual IStack& PushColourRef(QV::FloatColour& colour) = 0;
    virtual IStack& PushColour(const QV::FloatColour& colour) = 0;
    virtual IStack& PushV3Pair(const qvV3* pair) = 0; // two consecutive vectors, first then second
    virtual IStack& PushV4Ref(qvV4& vector) = 0;
    virtual IStack& PushV4(const qvV4& vector) = 0;
    virtual IStack& PushV3Ref(qvV3& vector) = 0;
    virtual IStack& PushV3(const qvV3& vector) = 0;
    virtual IStack& PushV2Ref(qvV2& vector) = 0;
    virtual IStack& PushV2(const qvV2& vector) = 0;
    virtual IStack& PushBool(bool value) = 0;
    virtual IStack& PushString(const std::string& text) = 0; // up to the first zero character
    virtual IStack& PushStringConst(const std::string& text) = 0;
    virtual IStack& PushWideStringAsWidestr(const std::wstring& text) = 0;
    virtual IStack& PushWideStringAsWidestrConst(const std::wstring& text) = 0;
    virtual IStack& PushWideCharsAsWidestr(const wchar_t* text) = 0; // null pushes an empty widestr
    virtual IStack& PushChars(const char* text) = 0;                 // null pushes nil
    virtual IStack& PushU8(uint8_t value) = 0;
    virtual IStack& PushS8(int8_t value) = 0;
    virtual IStack& PushU16(uint16_t value) = 0;
    virtual IStack& PushS16(int16_t value) = 0;
    virtual IStack& PushS32(int32_t value) = 0;
    virtual IStack& PushU32(uint32_t value) = 0; // read as signed
    virtual IStack& PushDouble(double value) = 0;
    virtual IStack& PushScalar(float value) = 0;

    // ---- pops (from the front; raise the mismatch error and do not return on failure)
    virtual IStack& PopPointer(void*& out) = 0; // light userdata only; type word "qvText&"
    virtual IStack& PopImage(qvImage*& out) = 0;
    virtual IStack& PopDynObject(qvDynSimpleObject*& out) = 0;
    virtual IStack& PopLump(QV::Lump*& out) = 0;
    virtual IStack& PopM34(qvM34& out) = 0;              // object, or four vectors (each object or 3 numbers)
    virtual IStack& PopColour(QV::FloatColour& out) = 0; // object (exact), or 4 numbers (8-bit quantised)
    virtual IStack& PopV3Pair(qvV3& first, qvV3& second) = 0;
    virtual IStack& PopV4(qvV4& out) = 0;
    virtual IStack& PopV3(qvV3& out) = 0;
    virtual IStack& PopV2(qvV2& out) = 0;
    virtual IStack& PopString(std::string& out) = 0;
    virtual IStack& PopWideString(std::wstring& out) = 0;
    virtual IStack& PopWidestr(std::wstring*& out) = 0; // the widestr's own string in use
    virtual IStack& PopWidestrChars(const wchar_t*& out) = 0;
    virtual IStack& PopTextCopy(char*& out) = 0;   // new engine block; caller frees (qv_Mem_Free)
    virtual IStack& PopText(const char*& out) = 0; // points into the script string
    virtual IStack& PopBool(bool& out) = 0;
    virtual IStack& PopU8(uint8_t& out) = 0;
    virtual IStack& PopS8(int8_t& out) = 0;
    virtual IStack& PopU16(uint16_t& out) = 0;
    virtual IStack& PopS16(int16_t& out) = 0;
    virtual IStack& PopU32(uint32_t& out) = 0;
    virtual IStack& PopS32(int32_t& out) = 0;
    virtual IStack& PopDouble(double& out) = 0;
    // The first argument when it is a number, at the full precision of a script number (PopDouble
    // goes through a float); false, removing nothing, when it is no number.
    virtual bool PopExactNumber(double& out)
    {
        (void)out;
        return false;
    }
    virtual IStack& PopScalar(float& out) = 0;

    // ---- typed gets by global name or 0-based position; false (stack unchanged) when the value
    // is missing or does not convert, or when the name or the output is null.
    virtual bool GetGlobalBool(const char* name, bool* out) = 0; // booleans only
    virtual bool GetAtBool(int position, bool* out) = 0;         // boolean, or number truncated != 0
    virtual bool GetGlobalScalar(const char* name, float* out) = 0;
    virtual bool GetAtScalar(int position, float* out) = 0;
    virtual bool GetGlobalDouble(const char* name, double* out) = 0; // single precision delivered
    virtual bool GetAtDouble(int position, double* out) = 0;
    virtual bool GetGlobalFloat(const char* name, float* out) = 0;
    virtual bool GetAtFloat(int position, float* out) = 0;
    virtual bool GetGlobalFloat2(const char* name, float* out) = 0;
    virtual bool GetAtFloat2(int position, float* out) = 0;
    virtual bool GetGlobalS32(const char* name, int32_t* out) = 0;
    virtual bool GetAtS32(int position, int32_t* out) = 0;
    virtual bool GetGlobalU32(const char* name, uint32_t* out) = 0;
    virtual bool GetAtU32(int position, uint32_t* out) = 0;
    virtual bool GetGlobalS16(const char* name, int16_t* out) = 0;
    virtual bool GetAtS16(int position, int16_t* out) = 0;
    virtual bool GetGlobalU16(const char* name, uint16_t* out) = 0;
    virtual bool GetAtU16(int position, uint16_t* out) = 0;
    virtual bool GetGlobalS8(const char* name, int8_t* out) = 0;
    virtual bool GetAtS8(int position, int8_t* out) = 0;
    virtual bool GetGlobalU8(const char* name, uint8_t* out) = 0;
    virtual bool GetAtU8(int position, uint8_t* out) = 0;
    virtual bool GetGlobalString(const char* name, char** out) = 0; // new copy; caller frees
    virtual bool GetGlobalChars(const char* name, const char** out) = 0;
    virtual bool GetAtString(int position, char** out) = 0; // new copy; caller frees
    virtual bool GetAtChars(int position, const char** out) = 0;
    virtual bool GetGlobalWidestrChars(const char* name, const wchar_t** out) = 0;
    virtual bool GetAtWidestrChars(int position, const wchar_t** out) = 0;
    virtual bool GetGlobalWidestr(const char* name, std::wstring** out) = 0;
    virtual bool GetAtWidestr(int position, std::wstring** out) = 0;
    virtual bool GetAtPointer(int position, void** out) = 0; // light userdata only

    // ---- globals from and to the front
    virtual bool PushGlobalStd(const std::string& name) = 0;
    virtual bool PushGlobal(const char* name) = 0; // value goes to the FRONT; false for null name
    virtual bool SetGlobalFromFirstStd(const std::string& name) = 0;
    virtual bool SetGlobalFromFirst(const char* name) = 0; // first value always removed

    // ---- try-pops (raise like the pops) and try-pushes; all return true
    virtual bool TryPopBool(bool& out) = 0;
    virtual bool TryPopScalar(float& out) = 0;
    virtual bool TryPopDouble(double& out) = 0;
    virtual bool TryPopScalar2(float& out) = 0;
    virtual bool TryPopScalar3(float& out) = 0;
    virtual bool TryPopS32(int32_t& out) = 0;
    virtual bool TryPopU32(uint32_t& out) = 0;
    virtual bool TryPopS16(int16_t& out) = 0;
    virtual bool TryPopU16(uint16_t& out) = 0;
    virtual bool TryPopS8(int8_t& out) = 0;
    virtual bool TryPopU8(uint8_t& out) = 0;
    virtual bool TryPopText(const char*& out) = 0;
    virtual bool TryPopText2(const char*& out) = 0;
    virtual bool TryPopWidestrChars(const wchar_t*& out) = 0;
    virtual bool TryPopWidestr(std::wstring*& out) = 0;
    virtual bool TryPopPointer(void*& out) = 0;
    virtual bool TryPushBool(bool value) = 0;
    virtual bool TryPushScalar(float value) = 0;
    virtual bool TryPushDouble(double value) = 0;
    virtual bool TryPushScalar2(float value) = 0;
    virtual bool TryPushScalar3(float value) = 0;
    virtual bool TryPushU32(uint32_t value) = 0;
    virtual bool TryPushS32(int32_t value) = 0;
    virtual bool TryPushS16(int16_t value) = 0;
    virtual bool TryPushU16(uint16_t value) = 0;
    virtual bool TryPushS8(int8_t value) = 0;
    virtual bool TryPushU8(uint8_t value) = 0;
    virtual bool TryPushChars(const char* text) = 0;
    virtual bool TryPushWideCharsAsWidestr(const wchar_t* text) = 0;
    virtual bool TryPushWideStringAsWidestr(const std::wstring& text) = 0;

    // Localised text as a "widestr". True when the text table gives a non-empty text; otherwise
    // pushes the key followed by "** MISSING ** - " and returns false.
    virtual bool PushLocalisedText(const std::wstring& key) = 0;
    virtual bool PushLocalisedTextChars(const char* key) = 0; // key widened byte by byte
    virtual bool TryPushLightUserData(void* pointer) = 0;
    virtual bool PushNil() = 0;

    // ---- typed global sets; false when the name is null
    virtual bool SetGlobalBool(const char* name, bool value) = 0;
    virtual bool SetGlobalScalar(const char* name, float value) = 0;
    virtual bool SetGlobalDouble(const char* name, double value) = 0;
    virtual bool SetGlobalFloat(const char* name, float value) = 0;
    virtual bool SetGlobalFloat2(const char* name, float value) = 0;
    virtual bool SetGlobalS32(const char* name, int32_t value) = 0;
    virtual bool SetGlobalU32(const char* name, uint32_t value) = 0; // read as signed
    virtual bool SetGlobalS16(const char* name, int16_t value) = 0;
    virtual bool SetGlobalU16(const char* name, uint16_t value) = 0;
    virtual bool SetGlobalS8(const char* name, int8_t value) = 0;
    virtual bool SetGlobalU8(const char* name, uint8_t value) = 0;
    virtual bool SetGlobalChars(const char* name, const char* text) = 0;
    virtual bool SetGlobalWidestr(const char* name, const wchar_t* text) = 0; // false if either null
    virtual bool SetGlobalWidestr2(const char* name, const std::wstring& text) = 0;

    // ---- type tests at a script index (1 = first, -1 = top)
    virtual bool IsBool(int index) = 0;
    virtual bool IsNumber(int index) = 0; // a number or a string that reads as one
    virtual bool IsNumber2(int index) = 0;
    virtual bool IsNumber3(int index) = 0;
    virtual bool IsNumber4(int index) = 0;
    virtual bool IsNumber5(int index) = 0;
    virtual bool IsNumber6(int index) = 0;
    virtual bool IsNumber7(int index) = 0;
    virtual bool IsNumber8(int index) = 0;
    virtual bool IsNumber9(int index) = 0;
    virtual bool IsNumber10(int index) = 0;
    virtual bool IsString(int index) = 0; // a string or a number
    virtual bool IsWidestr(int index) = 0;
    virtual bool IsWidestr2(int index) = 0;
    virtual bool IsNil(int index) = 0; // false beyond the stack
    virtual bool IsTable(int index) = 0;
    // The value (or a table's field [0]) carries the metatable registered under the class name.
    virtual bool IsUserType(const char* className, int index) = 0;
    virtual bool IsSameObject(const void* pointer, int index) = 0;
    virtual bool IsUserData(int index) = 0; // light or full userdata with a non-null pointer
    // "true"/"false", or the text of a string or number (converted in place); null otherwise.
    virtual const char* ToString(int index) = 0;

    // ---- fields of the table that is the first argument (metamethods apply)
    virtual IStack& GetFieldAtIndex(int key) = 0;          // removes the table, field at the top
    virtual IStack& PushFieldOfFirst(const char* key) = 0; // same with a text key
    virtual IStack& TakeIndexedOfFirst(int key) = 0;       // field to the front, table second
    virtual IStack& TakeFieldOfFirst(const char* key) = 0;
    virtual size_t LengthOfTop() = 0;

    // ---- calls. Every value on the stack is an argument; results replace them. A failed call is
    // reported (console "print" and "[lua] ..." in the script log) and gives 0 with an empty stack.
    virtual IStack& CallRefChained(int reference) = 0;
    virtual IStack& CallGlobalChained(const char* name) = 0;
    virtual int CallModuleFunction(const char* modulePath, const char* function) = 0;
    virtual int CallGlobal(const char* name) = 0;
    virtual int CallRef(int reference) = 0;                                          // reference 0 clears the stack and gives 0
    virtual int RefModuleFunction(const char* modulePath, const char* function) = 0; // 0: none
    virtual int RefGlobalFunction(const char* name) = 0;                             // a new reference with one hold, or 0
    virtual int ReleaseRef(int reference) = 0;                                       // drops one hold; the last frees it
    virtual bool HasModuleFunction(const char* modulePath, const char* function) = 0;
    virtual IStack& PushGlobalChained(const char* name) = 0; // value at the TOP
    virtual IStack& SetGlobalFromTop(const char* name) = 0;  // top value removed

    // ---- state services
    virtual void ForgetObject(const void* object) = 0; // drops the object's cached proxy
    virtual void ClearGlobal(const char* name) = 0;
    virtual void CollectGarbage() = 0;
    virtual void SetGlobalIndexed(int key) = 0;  // globals[key] := top (raw), top removed
    virtual void PushGlobalIndexed(int key) = 0; // pushes globals[key] (raw)
    // Moves (MoveTo) or copies (CopyTo) the other stack's first count values to the front of
    // this stack, order kept; nothing when both show the same thread or other has fewer values.
    virtual void MoveTo(IStack& other, int count) = 0;
    virtual void DuplicateArgs(int count) = 0;
    virtual void CopyTo(IStack& other, int count) = 0;
    virtual void InsertAtFront(int count) = 0; // the top count values to the front, order kept
    virtual void Concat(int count) = 0;        // 0 pushes an empty string
    virtual void Drop(int count) = 0;          // removes the first count values (at most all)
    virtual void Clear() = 0;
    virtual int Size() = 0;

    // ---- errors and diagnostics
    [[noreturn]] void Error(const char* format, ...) QV_PRINTF_LIKE(2, 3);
    [[noreturn]] virtual void ErrorV(const char* format, va_list args) = 0;
    virtual void DumpStack() = 0; // diagnosis only; no output
    virtual int DebugBreak() = 0; // CallGlobal("dbg_break")
    virtual void Where() = 0;     // computes the script position and discards it
    virtual int StackTrace() = 0; // one line per call level to the debug output; gives 0
    virtual size_t MemoryUsed() = 0;
    virtual lua_State* GetOwner() = 0; // the main thread of the script state

    // The Lua thread behind this stack, or null for stacks that are not Lua (menu animation data).
    // Object pops need it; without one they see no object arguments.
    virtual lua_State* GetLuaThread() const { return nullptr; }
};

inline void IStack::Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ErrorV(format, args); // raises; never returns
    va_end(args);
    std::abort();
}
