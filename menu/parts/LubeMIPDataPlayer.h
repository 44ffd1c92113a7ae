// The animation data player: the cursor over one loaded menu animation. It selects a section by
// number or name, shows the current instruction (code, part id, argument count, timed) and lends
// its arguments through CLubeMIPDataStack, a value stack whose pops read the instruction's words,
// so a part's bound method that a script calls with Lua values takes the same arguments from the
// file. The player carries out nothing itself: its hosts (the tweener, the animation player part)
// hand each instruction to the method its code names, then Step.
//
// What a caller must know:
// - Playing allocates nothing: the player moves pointers over the record's words and the stack
//   reads them in place; one stack serves every call.
// - Pops are guarded: past an instruction's arguments a number reads 0 and a text ""; a pop
//   never reads beyond the record's words. Step stays on an end code (100, 101, 102).
// - A method that raises a script error through the data stack throws LubeDataStackError (the
//   message is in the script log); hosts catch it around the call.
// Main thread only.
#pragma once

#include "menu/parts/MenuItemPart.h"

#include "engine/script/IStack.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace QV {

class LubeAnimationData;
class CLubeMIPDataPlayer;

struct LubeDataStackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value stack over the current instruction's arguments. Numeric pops read a number argument,
// the text pop a string reference; type tests look at the argument they name; everything else
// (pushes, object pops, globals, calls) does nothing, the try-operations answer true and leave
// their outputs as they were.
class CLubeMIPDataStack final : public IStack {
public:
    explicit CLubeMIPDataStack(CLubeMIPDataPlayer& player) : m_player(player) {}

    IStack& PopText(const char*& out) override;
    IStack& PopString(std::string& out) override;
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
    bool IsBool(int index) override { return IsNumberAt(index); }
    bool IsNumber(int index) override { return IsNumberAt(index); }
    bool IsNumber2(int index) override { return IsNumberAt(index); }
    bool IsNumber3(int index) override { return IsNumberAt(index); }
    bool IsNumber4(int index) override { return IsNumberAt(index); }
    bool IsNumber5(int index) override { return IsNumberAt(index); }
    bool IsNumber6(int index) override { return IsNumberAt(index); }
    bool IsNumber7(int index) override { return IsNumberAt(index); }
    bool IsNumber8(int index) override { return IsNumberAt(index); }
    bool IsNumber9(int index) override { return IsNumberAt(index); }
    bool IsNumber10(int index) override { return IsNumberAt(index); }
    bool IsString(int index) override;
    bool IsNil(int index) override;
    bool IsUserType(const char*, int) override { return false; }
    bool IsTable(int) override { return false; }
    bool IsUserData(int) override { return false; }
    bool IsWidestr(int) override { return false; }
    bool IsWidestr2(int) override { return false; }
    bool IsSameObject(const void*, int) override { return false; }
    const char* ToString(int) override { return nullptr; }
    int Size() override;
    [[noreturn]] void ErrorV(const char* format, va_list args) override;

    // ---- the rest does nothing
    IStack& PushLightUserData(void*) override { return *this; }
    IStack& PushImage(qvImage*) override { return *this; }
    IStack& PushDynObject(qvDynSimpleObject*) override { return *this; }
    IStack& PushLump(QV::Lump*) override { return *this; }
    IStack& PushM34Ref(qvM34&) override { return *this; }
    IStack& PushM34(const qvM34&) override { return *this; }
    IStack& PushColourRef(QV::FloatColour&) override { return *this; }
    IStack& PushColour(const QV::FloatColour&) override { return *this; }
    IStack& PushV3Pair(const qvV3*) override { return *this; }
    IStack& PushV4Ref(qvV4&) override { return *this; }
    IStack& PushV4(const qvV4&) override { return *this; }
    IStack& PushV3Ref(qvV3&) override { return *this; }
    IStack& PushV3(const qvV3&) override { return *this; }
    IStack& PushV2Ref(qvV2&) override { return *this; }
    IStack& PushV2(const qvV2&) override { return *this; }
    IStack& PushBool(bool) override { return *this; }
    IStack& PushString(const std::string&) override { return *this; }
    IStack& PushStringConst(const std::string&) override { return *this; }
    IStack& PushWideStringAsWidestr(const std::wstring&) override { return *this; }
    IStack& PushWideStringAsWidestrConst(const std::wstring&) override { return *this; }
    IStack& PushWideCharsAsWidestr(const wchar_t*) override { return *this; }
    IStack& PushChars(const char*) override { return *this; }
    IStack& PushU8(uint8_t) override { return *this; }
    IStack& PushS8(int8_t) override { return *this; }
    IStack& PushU16(uint16_t) override { return *this; }
    IStack& PushS16(int16_t) override { return *this; }
    IStack& PushS32(int32_t) override { return *this; }
    IStack& PushU32(uint32_t) override { return *this; }
    IStack& PushDouble(double) override { return *this; }
    IStack& PushScalar(float) override { return *this; }
    IStack& PopPointer(void*&) override { return *this; }
    IStack& PopImage(qvImage*&) override { return *this; }
    IStack& PopDynObject(qvDynSimpleObject*&) override { return *this; }
    IStack& PopLump(QV::Lump*&) override { return *this; }
    IStack& PopM34(qvM34&) override { return *this; }
    IStack& PopColour(QV::FloatColour&) override { return *this; }
    IStack& PopV3Pair(qvV3&, qvV3&) override { return *this; }
    IStack& PopV4(qvV4&) override { return *this; }
    IStack& PopV3(qvV3&) override { return *this; }
    IStack& PopV2(qvV2&) override { return *this; }
    IStack& PopWideString(std::wstring&) override { return *this; }
    IStack& PopWidestr(std::wstring*&) override { return *this; }
    IStack& PopWidestrChars(const wchar_t*&) override { return *this; }
    IStack& PopTextCopy(char*&) override { return *this; }
    bool GetGlobalBool(const char*, bool*) override { return false; }
    bool GetAtBool(int, bool*) override { return false; }
    bool GetGlobalScalar(const char*, float*) override { return false; }
    bool GetAtScalar(int, float*) override { return false; }
    bool GetGlobalDouble(const char*, double*) override { return false; }
    bool GetAtDouble(int, double*) override { return false; }
    bool GetGlobalFloat(const char*, float*) override { return false; }
    bool GetAtFloat(int, float*) override { return false; }
    bool GetGlobalFloat2(const char*, float*) override { return false; }
    bool GetAtFloat2(int, float*) override { return false; }
    bool GetGlobalS32(const char*, int32_t*) override { return false; }
    bool GetAtS32(int, int32_t*) override { return false; }
    bool GetGlobalU32(const char*, uint32_t*) override { return false; }
    bool GetAtU32(int, uint32_t*) override { return false; }
    bool GetGlobalS16(const char*, int16_t*) override { return false; }
    bool GetAtS16(int, int16_t*) override { return false; }
    bool GetGlobalU16(const char*, uint16_t*) override { return false; }
    bool GetAtU16(int, uint16_t*) override { return false; }
    bool GetGlobalS8(const char*, int8_t*) override { return false; }
    bool GetAtS8(int, int8_t*) override { return false; }
    bool GetGlobalU8(const char*, uint8_t*) override { return false; }
    bool GetAtU8(int, uint8_t*) override { return false; }
    bool GetGlobalString(const char*, char**) override { return false; }
    bool GetGlobalChars(const char*, const char**) override { return false; }
    bool GetAtString(int, char**) override { return false; }
    bool GetAtChars(int, const char**) override { return false; }
    bool GetGlobalWidestrChars(const char*, const wchar_t**) override { return false; }
    bool GetAtWidestrChars(int, const wchar_t**) override { return false; }
    bool GetGlobalWidestr(const char*, std::wstring**) override { return false; }
    bool GetAtWidestr(int, std::wstring**) override { return false; }
    bool GetAtPointer(int, void**) override { return false; }
    bool PushGlobalStd(const std::string&) override { return false; }
    bool PushGlobal(const char*) override { return false; }
    bool SetGlobalFromFirstStd(const std::string&) override { return false; }
    bool SetGlobalFromFirst(const char*) override { return false; }
    bool TryPopBool(bool&) override { return true; }
    bool TryPopScalar(float&) override { return true; }
    bool TryPopDouble(double&) override { return true; }
    bool TryPopScalar2(float&) override { return true; }
    bool TryPopScalar3(float&) override { return true; }
    bool TryPopS32(int32_t&) override { return true; }
    bool TryPopU32(uint32_t&) override { return true; }
    bool TryPopS16(int16_t&) override { return true; }
    bool TryPopU16(uint16_t&) override { return true; }
    bool TryPopS8(int8_t&) override { return true; }
    bool TryPopU8(uint8_t&) override { return true; }
    bool TryPopText(const char*&) override { return true; }
    bool TryPopText2(const char*&) override { return true; }
    bool TryPopWidestrChars(const wchar_t*&) override { return true; }
    bool TryPopWidestr(std::wstring*&) override { return true; }
    bool TryPopPointer(void*&) override { return true; }
    bool TryPushBool(bool) override { return true; }
    bool TryPushScalar(float) override { return true; }
    bool TryPushDouble(double) override { return true; }
    bool TryPushScalar2(float) override { return true; }
    bool TryPushScalar3(float) override { return true; }
    bool TryPushU32(uint32_t) override { return true; }
    bool TryPushS32(int32_t) override { return true; }
    bool TryPushS16(int16_t) override { return true; }
    bool TryPushU16(uint16_t) override { return true; }
    bool TryPushS8(int8_t) override { return true; }
    bool TryPushU8(uint8_t) override { return true; }
    bool TryPushChars(const char*) override { return true; }
    bool TryPushWideCharsAsWidestr(const wchar_t*) override { return true; }
    bool TryPushWideStringAsWidestr(const std::wstring&) override { return true; }
    bool PushLocalisedText(const std::wstring&) override { return false; }
    bool PushLocalisedTextChars(const char*) override { return false; }
    bool TryPushLightUserData(void*) override { return true; }
    bool PushNil() override { return true; }
    bool SetGlobalBool(const char*, bool) override { return false; }
    bool SetGlobalScalar(const char*, float) override { return false; }
    bool SetGlobalDouble(const char*, double) override { return false; }
    bool SetGlobalFloat(const char*, float) override { return false; }
    bool SetGlobalFloat2(const char*, float) override { return false; }
    bool SetGlobalS32(const char*, int32_t) override { return false; }
    bool SetGlobalU32(const char*, uint32_t) override { return false; }
    bool SetGlobalS16(const char*, int16_t) override { return false; }
    bool SetGlobalU16(const char*, uint16_t) override { return false; }
    bool SetGlobalS8(const char*, int8_t) override { return false; }
    bool SetGlobalU8(const char*, uint8_t) override { return false; }
    bool SetGlobalChars(const char*, const char*) override { return false; }
    bool SetGlobalWidestr(const char*, const wchar_t*) override { return false; }
    bool SetGlobalWidestr2(const char*, const std::wstring&) override { return false; }
    IStack& GetFieldAtIndex(int) override { return *this; }
    IStack& PushFieldOfFirst(const char*) override { return *this; }
    IStack& TakeIndexedOfFirst(int) override { return *this; }
    IStack& TakeFieldOfFirst(const char*) override { return *this; }
    size_t LengthOfTop() override { return 0; }
    IStack& CallRefChained(int) override { return *this; }
    IStack& CallGlobalChained(const char*) override { return *this; }
    int CallModuleFunction(const char*, const char*) override { return 0; }
    int CallGlobal(const char*) override { return 0; }
    int CallRef(int) override { return 0; }
    int RefModuleFunction(const char*, const char*) override { return 0; }
    int RefGlobalFunction(const char*) override { return 0; }
    int ReleaseRef(int) override { return 0; }
    bool HasModuleFunction(const char*, const char*) override { return false; }
    IStack& PushGlobalChained(const char*) override { return *this; }
    IStack& SetGlobalFromTop(const char*) override { return *this; }
    void ForgetObject(const void*) override {}
    void ClearGlobal(const char*) override {}
    void CollectGarbage() override {}
    void SetGlobalIndexed(int) override {}
    void PushGlobalIndexed(int) override {}
    void MoveTo(IStack&, int) override {}
    void DuplicateArgs(int) override {}
    void CopyTo(IStack&, int) override {}
    void InsertAtFront(int) override {}
    void Concat(int) override {}
    void Drop(int) override {}
    void Clear() override {}
    void DumpStack() override {}
    int DebugBreak() override { return 0; }
    void Where() override {}
    int StackTrace() override { return 0; }
    size_t MemoryUsed() override { return 0; }
    lua_State* GetOwner() override { return nullptr; }

private:
    bool IsNumberAt(int index);
    CLubeMIPDataPlayer& m_player;
};

class CLubeMIPDataPlayer : public CLubeMenuItemPart {
public:
    CLubeMIPDataPlayer();
    ~CLubeMIPDataPlayer() override;

    // ---- part slots
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override { stack.PushLightUserData(this); }

    // ---- the animation
    // Takes the named animation from the data manager (none without one); true when it has one.
    bool Load(const char* name);
    // Holds the record with one more reference; false for none.
    bool Attach(LubeAnimationData* record);
    // Gives the animation back and forgets it.
    void Release();
    LubeAnimationData* Animation() const { return m_animation; }

    // ---- sections
    // 0 for no name; 0x80 + the string index of the first entry equal to the name (exact), 0x80
    // when none is or there is no animation.
    uint32_t SectionNumber(const char* name) const;
    bool SelectSection(const char* name);
    void SetSection(uint32_t section) { m_section = section; }
    uint32_t Section() const { return m_section; }
    // To the section's first instruction; false (no instruction) when it has none.
    bool Restart();
    void Step();
    void BeginArguments();
    bool IsPlaying() const { return m_animation && m_current; }
    // 255 for no name or none that matches; the first named part equal ignoring case.
    uint8_t FindPartId(const char* name) const;

    // ---- the current instruction (0 without one)
    uint32_t Code() const { return m_header & 0xFF; }
    uint32_t PartId() const { return (m_header >> 8) & 0xFF; }
    uint32_t ArgumentCount() const { return (m_header >> 16) & 0x1F; }
    bool Timed() const { return (m_header >> 16 & 0x80) != 0; }
    const uint32_t* Current() const { return m_current; }
    bool NoArgumentLeft() const { return m_argumentsLeft <= 0; }
    int32_t ArgumentsLeft() const { return m_argumentsLeft; }
    // Whether the argument that many places on (0 = the next) is a number; false past the last.
    bool IsNumberArgument(int ahead = 0) const;
    bool NextIsNumber() const { return IsNumberArgument(0); }

    float PopScalar();
    bool PopBool() { return PopScalar() != 0.0f; }
    int32_t PopS32();
    uint32_t PopU32();
    uint8_t PopU8();
    // The string the argument names, or "" (a number argument, no argument, no such string).
    const char* PopText();

    CLubeMIPDataStack& Stack() { return m_stack; }

private:
    void Reinitialise();
    uint32_t Flags() const { return (m_header >> 16) & 0xFF; }

    LubeAnimationData* m_animation = nullptr;
    CLubeMIPDataStack m_stack;
    uint32_t m_section = 0xFFFFFFFFu;
    const uint32_t* m_current = nullptr;
    uint32_t m_header = 0; // the current instruction's header word, 0 without one
    const uint32_t* m_sectionStart = nullptr;
    const uint32_t* m_cursor = nullptr;
    const uint32_t* m_end = nullptr; // one past the record's last word
    int32_t m_argumentsLeft = 0;
};

} // namespace QV
