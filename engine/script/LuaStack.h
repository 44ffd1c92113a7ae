// QV::CLuaStack: the value stack (IStack) over one Lua 5.1 thread, and the helpers of the script
// layer that several modules share: counted references to script functions, dotted module paths,
// the protected call of the top value, error reports and call-level formatting.
//
// What a caller must know:
// - A CLuaStack is a view: it holds the thread pointer only, may be copied freely and owns
//   nothing. Position 0 of the interface is Lua index 1 of the thread's current frame.
// - Engine values (vectors, matrices, colours, lumps, dynamics objects, images) reach scripts as
//   full userdata whose block is one pointer to a box (LuaValueBoxes.h). The box's class
//   metatable ("qvV3", ...) must be registered in the state for pushes to carry their methods and
//   for pops to recognise them; the script machine registers the core types.
// - Wide strings are "widestr" values whose box is a QV::CLuaWideString.
// - Calls through this stack run protected (qv_Lua_PCall): a script error is reported and the
//   call gives 0 results; a foreign C++ exception inside the call obeys
//   qv_Lua_CatchForeignExceptions (LuaState.h).
// - The helpers that take a lua_State work on that thread's stack directly.
#pragma once

#include "engine/script/IStack.h"

#include <lua.hpp>

#include <string>

namespace QV {

class CLuaStack : public IStack {
public:
    CLuaStack() = default;
    explicit CLuaStack(lua_State* thread) : L(thread) {}
    CLuaStack(const CLuaStack&) = default;
    CLuaStack& operator=(const CLuaStack&) = default;
    ~CLuaStack() override = default;

    lua_State* GetLuaThread() const override { return L; }

    // ---- pushes
    IStack& PushLightUserData(void* pointer) override;
    IStack& PushImage(qvImage* image) override;
    IStack& PushDynObject(qvDynSimpleObject* object) override;
    IStack& PushLump(QV::Lump* lump) override;
    IStack& PushM34Ref(qvM34& matrix) override;
    IStack& PushM34(const qvM34& matrix) override;
    IStack& PushColourRef(QV::FloatColour& colour) override;
    IStack& PushColour(const QV::FloatColour& colour) override;
    IStack& PushV3Pair(const qvV3* pair) override;
    IStack& PushV4Ref(qvV4& vector) override;
    IStack& PushV4(const qvV4& vector) override;
    IStack& PushV3Ref(qvV3& vector) override;
    IStack& PushV3(const qvV3& vector) override;
    IStack& PushV2Ref(qvV2& vector) override;
    IStack& PushV2(const qvV2& vector) override;
    IStack& PushBool(bool value) override;
    IStack& PushString(const std::string& text) override;
    IStack& PushStringConst(const std::string& text) override;
    IStack& PushWideStringAsWidestr(const std::wstring& text) override;
    IStack& PushWideStringAsWidestrConst(const std::wstring& text) override;
    IStack& PushWideCharsAsWidestr(const wchar_t* text) override;
    IStack& PushChars(const char* text) override;
    IStack& PushU8(uint8_t value) override;
    IStack& PushS8(int8_t value) override;
    IStack& PushU16(uint16_t value) override;
    IStack& PushS16(int16_t value) override;
    IStack& PushS32(int32_t value) override;
    IStack& PushU32(uint32_t value) override;
    IStack& PushDouble(double value) override;
    IStack& PushScalar(float value) override;

    // ---- pops
    IStack& PopPointer(void*& out) override;
    IStack& PopImage(qvImage*& out) override;
    IStack& PopDynObject(qvDynSimpleObject*& out) override;
    IStack& PopLump(QV::Lump*& out) override;
    IStack& PopM34(qvM34& out) override;
    IStack& PopColour(QV::FloatColour& out) override;
    IStack& PopV3Pair(qvV3& first, qvV3& second) override;
    IStack& PopV4(qvV4& out) override;
    IStack& PopV3(qvV3& out) override;
    IStack& PopV2(qvV2& out) override;
    IStack& PopString(std::string& out) override;
    IStack& PopWideString(std::wstring& out) override;
    IStack& PopWidestr(std::wstring*& out) override;
    IStack& PopWidestrChars(const wchar_t*& out) override;
    IStack& PopTextCopy(char*& out) override;
    IStack& PopText(const char*& out) override;
    IStack& PopBool(bool& out) override;
    IStack& PopU8(uint8_t& out) override;
    IStack& PopS8(int8_t& out) override;
    IStack& PopU16(uint16_t& out) override;
    IStack& PopS16(int16_t& out) override;
    IStack& PopU32(uint32_t& out) override;
    IStack& PopS32(int32_t& out) override;
    IStack& PopDouble(double& out) override;
    bool PopExactNumber(double& out) override;
    IStack& PopScalar(float& out) override;

    // ---- gets
    bool GetGlobalBool(const char* name, bool* out) override;
    bool GetAtBool(int position, bool* out) override;
    bool GetGlobalScalar(const char* name, float* out) override;
    bool GetAtScalar(int position, float* out) override;
    bool GetGlobalDouble(const char* name, double* out) override;
    bool GetAtDouble(int position, double* out) override;
    bool GetGlobalFloat(const char* name, float* out) override;
    bool GetAtFloat(int position, float* out) override;
    bool GetGlobalFloat2(const char* name, float* out) override;
    bool GetAtFloat2(int position, float* out) override;
    bool GetGlobalS32(const char* name, int32_t* out) override;
    bool GetAtS32(int position, int32_t* out) override;
    bool GetGlobalU32(const char* name, uint32_t* out) override;
    bool GetAtU32(int position, uint32_t* out) override;
    bool GetGlobalS16(const char* name, int16_t* out) override;
    bool GetAtS16(int position, int16_t* out) override;
    bool GetGlobalU16(const char* name, uint16_t* out) override;
    bool GetAtU16(int position, uint16_t* out) override;
    bool GetGlobalS8(const char* name, int8_t* out) override;
    bool GetAtS8(int position, int8_t* out) override;
    bool GetGlobalU8(const char* name, uint8_t* out) override;
    bool GetAtU8(int position, uint8_t* out) override;
    bool GetGlobalString(const char* name, char** out) override;
    bool GetGlobalChars(const char* name, const char** out) override;
    bool GetAtString(int position, char** out) override;
    bool GetAtChars(int position, const char** out) override;
    bool GetGlobalWidestrChars(const char* name, const wchar_t** out) override;
    bool GetAtWidestrChars(int position, const wchar_t** out) override;
    bool GetGlobalWidestr(const char* name, std::wstring** out) override;
    bool GetAtWidestr(int position, std::wstring** out) override;
    bool GetAtPointer(int position, void** out) override;

    bool PushGlobalStd(const std::string& name) override;
    bool PushGlobal(const char* name) override;
    bool SetGlobalFromFirstStd(const std::string& name) override;
    bool SetGlobalFromFirst(const char* name) override;

    bool TryPopBool(bool& out) override;
    bool TryPopScalar(float& out) override;
    bool TryPopDouble(double& out) override;
    bool TryPopScalar2(float& out) override;
    bool TryPopScalar3(float& out) override;
    bool TryPopS32(int32_t& out) override;
    bool TryPopU32(uint32_t& out) override;
    bool TryPopS16(int16_t& out) override;
    bool TryPopU16(uint16_t& out) override;
    bool TryPopS8(int8_t& out) override;
    bool TryPopU8(uint8_t& out) override;
    bool TryPopText(const char*& out) override;
    bool TryPopText2(const char*& out) override;
    bool TryPopWidestrChars(const wchar_t*& out) override;
    bool TryPopWidestr(std::wstring*& out) override;
    bool TryPopPointer(void*& out) override;
    bool TryPushBool(bool value) override;
    bool TryPushScalar(float value) override;
    bool TryPushDouble(double value) override;
    bool TryPushScalar2(float value) override;
    bool TryPushScalar3(float value) override;
    bool TryPushU32(uint32_t value) override;
    bool TryPushS32(int32_t value) override;
    bool TryPushS16(int16_t value) override;
    bool TryPushU16(uint16_t value) override;
    bool TryPushS8(int8_t value) override;
    bool TryPushU8(uint8_t value) override;
    bool TryPushChars(const char* text) override;
    bool TryPushWideCharsAsWidestr(const wchar_t* text) override;
    bool TryPushWideStringAsWidestr(const std::wstring& text) override;

    bool PushLocalisedText(const std::wstring& key) override;
    bool PushLocalisedTextChars(const char* key) override;
    bool TryPushLightUserData(void* pointer) override;
    bool PushNil() override;

    bool SetGlobalBool(const char* name, bool value) override;
    bool SetGlobalScalar(const char* name, float value) override;
    bool SetGlobalDouble(const char* name, double value) override;
    bool SetGlobalFloat(const char* name, float value) override;
    bool SetGlobalFloat2(const char* name, float value) override;
    bool SetGlobalS32(const char* name, int32_t value) override;
    bool SetGlobalU32(const char* name, uint32_t value) override;
    bool SetGlobalS16(const char* name, int16_t value) override;
    bool SetGlobalU16(const char* name, uint16_t value) override;
    bool SetGlobalS8(const char* name, int8_t value) override;
    bool SetGlobalU8(const char* name, uint8_t value) override;
    bool SetGlobalChars(const char* name, const char* text) override;
    bool SetGlobalWidestr(const char* name, const wchar_t* text) override;
    bool SetGlobalWidestr2(const char* name, const std::wstring& text) override;

    bool IsBool(int index) override;
    bool IsNumber(int index) override;
    bool IsNumber2(int index) override;
    bool IsNumber3(int index) override;
    bool IsNumber4(int index) override;
    bool IsNumber5(int index) override;
    bool IsNumber6(int index) override;
    bool IsNumber7(int index) override;
    bool IsNumber8(int index) override;
    bool IsNumber9(int index) override;
    bool IsNumber10(int index) override;
    bool IsString(int index) override;
    bool IsWidestr(int index) override;
    bool IsWidestr2(int index) override;
    bool IsNil(int index) override;
    bool IsTable(int index) override;
    bool IsUserType(const char* className, int index) override;
    bool IsSameObject(const void* pointer, int index) override;
    bool IsUserData(int index) override;
    const char* ToString(int index) override;

    IStack& GetFieldAtIndex(int key) override;
    IStack& PushFieldOfFirst(const char* key) override;
    IStack& TakeIndexedOfFirst(int key) override;
    IStack& TakeFieldOfFirst(const char* key) override;
    size_t LengthOfTop() override;

    IStack& CallRefChained(int reference) override;
    IStack& CallGlobalChained(const char* name) override;
    int CallModuleFunction(const char* modulePath, const char* function) override;
    int CallGlobal(const char* name) override;
    int CallRef(int reference) override;
    int RefModuleFunction(const char* modulePath, const char* function) override;
    int RefGlobalFunction(const char* name) override;
    int ReleaseRef(int reference) override;
    bool HasModuleFunction(const char* modulePath, const char* function) override;
    IStack& PushGlobalChained(const char* name) override;
    IStack& SetGlobalFromTop(const char* name) override;

    void ForgetObject(const void* object) override;
    void ClearGlobal(const char* name) override;
    void CollectGarbage() override;
    void SetGlobalIndexed(int key) override;
    void PushGlobalIndexed(int key) override;
    void MoveTo(IStack& other, int count) override;
    void DuplicateArgs(int count) override;
    void CopyTo(IStack& other, int count) override;
    void InsertAtFront(int count) override;
    void Concat(int count) override;
    void Drop(int count) override;
    void Clear() override;
    int Size() override;

    [[noreturn]] void ErrorV(const char* format, va_list args) override;
    void DumpStack() override;
    int DebugBreak() override;
    void Where() override;
    int StackTrace() override;
    size_t MemoryUsed() override;
    lua_State* GetOwner() override;

    // A number value itself, unlike IsNumber, which also passes a string that reads as one.
    bool IsNumberValue(int index);

protected:
    lua_State* L = nullptr; // the thread shown; not owned

private:
    [[noreturn]] void Mismatch(const char* typeWord);
    bool PushWidestrPayload(const std::wstring& text);
    bool TakeWidestrAt(int position, std::wstring** out);
    bool TakeGlobalWidestr(const char* name, std::wstring** out);
    void* PopBoxOf(const char* className, const void* classTag);
    template <class V>
    IStack& PushValueBox(const char* className, V* alias, const V* copy);
    template <class O>
    IStack& PushPointerBox(const char* className, O* object);
    // The typed pops share one shape: read the first value with the matching get, raise the
    // mismatch text for its type word when that fails, then remove the value.
    template <class T>
    IStack& PopFront(bool (CLuaStack::*get)(int, T*), const char* typeWord, T& out);
    // The first value as an object of a value class (taken), or null (nothing taken) when it is not one.
    template <class V>
    const V* PopValueObject(const char* className);
    template <class O>
    IStack& PopPointerObject(const char* className, const char* typeWord, O*& out);
};

} // namespace QV

// ---- mismatch texts ------------------------------------------------------------------------------
// " parameter mismatch or too few parameters [expected " + word + "]"
std::string qv_Lua_MismatchText(const char* typeWord);

// ---- function references (registry tables 5 and 6) -----------------------------------------------
// Top value a function: stored under a new reference number with one hold, which is returned.
// Otherwise the value is popped and 0 returned.
int qv_Lua_MakeRef(lua_State* L);
void qv_Lua_GetRef(lua_State* L, int reference);                   // pushes the referenced value (nil when none)
int qv_Lua_AdjustRefCount(lua_State* L, int reference, int delta); // new count
void qv_Lua_FreeRef(lua_State* L, int reference);

// ---- dotted paths ("menus.frontend.main_menu") -----------------------------------------------------
// Pushes the value the path names, or nil (metamethods apply). Null path or thread: nothing.
void qv_Lua_GetPath(const char* path, lua_State* L);
// Pushes the table holding the last component (raw reads) and returns the last component's text
// (pointing into path); null, with nil pushed, when an intermediate step is nil.
const char* qv_Lua_GetPathParent(const char* path, lua_State* L);

// ---- protected call of the top value -----------------------------------------------------------
// The top value must be a function (else the stack is cleared and 0 returned); it is moved to
// index 1 and called with every other value as argument. Gives the number of results; a failed
// call is reported, the stack cleared and 0 returned.
int qv_Lua_CallTop(lua_State* L);
int qv_Lua_CallTop(QV::CLuaStack& stack);

// ---- error reports ---------------------------------------------------------------------------------
// Calls the thread's global "print" with the text (unprotected) and writes "[lua] <text>" to the
// script log.
void qv_Lua_ReportError(lua_State* L, const char* text);
// Reports the error object at the top (a string, a number's text, or
// "(error object is not a string)") and pops it; a nil object is neither reported nor popped.
void qv_Lua_ReportErrorObject(lua_State* L);

// ---- diagnostics -----------------------------------------------------------------------------------
// Describes the value directly below the top (the key during a traversal): a string's or number's
// text, else "0x%08X" of its pointer (0 for nil and booleans); at most 127 characters.
std::string qv_Lua_ValueText(lua_State* L);
// Source name and current line of a call level ("Slun"); false when the level does not exist.
bool qv_Lua_GetSourceInfo(int level, lua_State* L, std::string* source, int* line);
// One trace line: "%4s " kind, name kind, name, source (not for C), "line %d" (at most 255 chars).
std::string qv_Lua_FormatCallLevel(const lua_Debug& record);
// One line per call level from level 1 to the engine's debug output. Gives 0.
int qv_Lua_StackTrace(lua_State* L);

// ---- localised text ----------------------------------------------------------------------------------
// The text table is a later subsystem: it installs its lookup here. The lookup gives true and the
// text for a key it knows. With no lookup installed every key counts as having an empty text.
using qvLuaTextLookup = bool (*)(const std::wstring& key, std::wstring* text);
void qv_Lua_SetTextLookup(qvLuaTextLookup lookup);
qvLuaTextLookup qv_Lua_GetTextLookup();
