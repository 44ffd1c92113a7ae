/*
 * Reads a menu animation as a run of 32-bit words. Load or Attach takes a record, SelectSection
 * finds the first instruction, pops consume its arguments and Step moves to the next header. A
 * header holds the code in its low byte, then the part id, then flags with the argument count,
 * then an inline argument: 0x05410207 is code 7, part 2, one inline number, 5. Other arguments
 * follow the header, a number as a zero word and a float, a string as one nonzero word. The data
 * stack forwards to the same pops, so both share one position.
 */
#include "menu/parts/LubeMIPDataPlayer.h"

#include "engine/system/Log.h"
#include "menu/motion/AnimationData.h"
#include "menu/motion/AnimationDataManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

namespace QV {

namespace {

// Truncated toward zero and held inside the integer's range (a NaN reads 0).
template <class T>
T Truncate(float value)
{
    const double v = double(value);
    if (!(v == v)) return T(0);
    // The bounds are compared as doubles, which hold them exactly, and the cast runs only inside
    // them because an out-of-range conversion is undefined. For uint8_t 300.7 gives 255, -3 gives
    // 0 and 12.9 gives 12.
    const double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
    return v <= lo ? std::numeric_limits<T>::min() : v >= hi ? std::numeric_limits<T>::max()
                                                             : T(std::trunc(v));
}

} // namespace

// ---- the data stack -----------------------------------------------------------------------------

IStack& CLubeMIPDataStack::PopText(const char*& out)
{
    out = m_player.PopText();
    return *this;
}

IStack& CLubeMIPDataStack::PopString(std::string& out)
{
    out = m_player.PopText();
    return *this;
}

IStack& CLubeMIPDataStack::PopBool(bool& out)
{
    out = m_player.PopBool();
    return *this;
}

IStack& CLubeMIPDataStack::PopU8(uint8_t& out)
{
    out = m_player.PopU8();
    return *this;
}

IStack& CLubeMIPDataStack::PopS8(int8_t& out)
{
    out = Truncate<int8_t>(m_player.PopScalar());
    return *this;
}

IStack& CLubeMIPDataStack::PopU16(uint16_t& out)
{
    out = Truncate<uint16_t>(m_player.PopScalar());
    return *this;
}

IStack& CLubeMIPDataStack::PopS16(int16_t& out)
{
    out = Truncate<int16_t>(m_player.PopScalar());
    return *this;
}

IStack& CLubeMIPDataStack::PopU32(uint32_t& out)
{
    out = m_player.PopU32();
    return *this;
}

IStack& CLubeMIPDataStack::PopS32(int32_t& out)
{
    out = m_player.PopS32();
    return *this;
}

IStack& CLubeMIPDataStack::PopDouble(double& out)
{
    out = double(m_player.PopScalar());
    return *this;
}

bool CLubeMIPDataStack::PopExactNumber(double& out)
{
    // A string argument is left in place and out untouched.
    if (!m_player.NextIsNumber()) return false;
    out = double(m_player.PopScalar());
    return true;
}

IStack& CLubeMIPDataStack::PopScalar(float& out)
{
    out = m_player.PopScalar();
    return *this;
}

bool CLubeMIPDataStack::IsNumberAt(int index)
{
    // Index 1 is the next argument not yet popped; below 1 counts from the end. With three left,
    // -1 becomes 3, while 0 becomes 4, past the last.
    if (index < 1) index = Size() + 1 + index;
    return index >= 1 && m_player.IsNumberArgument(index - 1);
}

bool CLubeMIPDataStack::IsString(int index)
{
    if (index < 1) index = Size() + 1 + index;
    // True for a number argument too, as lua_isstring is.
    return index >= 1 && index <= Size();
}

bool CLubeMIPDataStack::IsNil(int index)
{
    // An argument past the last reads as nil.
    if (index < 1) index = Size() + 1 + index;
    return index > Size();
}

int CLubeMIPDataStack::Size() { return m_player.ArgumentsLeft() > 0 ? m_player.ArgumentsLeft() : 0; }

void CLubeMIPDataStack::ErrorV(const char* format, va_list args)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    qv_ScriptLog_Printf("animation data: %s", message);
    throw LubeDataStackError(message);
}

// ---- the player -----------------------------------------------------------------------------------

CLubeMIPDataPlayer::CLubeMIPDataPlayer() : m_stack(*this) { excluded = true; }

CLubeMIPDataPlayer::~CLubeMIPDataPlayer() { Release(); }

void CLubeMIPDataPlayer::GetTypeName(const char*& name, const char*& /*subname*/) const { name = "data player vm"; }

void CLubeMIPDataPlayer::Reinitialise()
{
    m_section = 0xFFFFFFFFu;
    m_current = nullptr;
    m_header = 0;
    m_sectionStart = nullptr;
    m_cursor = nullptr;
    m_end = nullptr;
    m_argumentsLeft = 0;
}

void CLubeMIPDataPlayer::Release()
{
    if (m_animation) {
        LubeAnimationDataManager* manager = LubeAnimationDataManager::Get();
        // The manager gets the record back only if it keeps this very one under the file id, so a
        // different record with that id loses no reference.
        if (manager && manager->FindById(m_animation->FileId()) == m_animation) manager->Release(m_animation);
        else --m_animation->referenceCount; // a record the manager does not keep
    }
    m_animation = nullptr;
    // This forgets the section too, so one chosen before Load or Attach must be chosen again.
    Reinitialise();
}

bool CLubeMIPDataPlayer::Load(const char* name)
{
    Release();
    LubeAnimationDataManager* manager = LubeAnimationDataManager::Get();
    if (!manager) return false;
    m_animation = manager->Require(name);
    if (m_animation) m_end = m_animation->Words().data() + m_animation->Words().size();
    return m_animation != nullptr;
}

bool CLubeMIPDataPlayer::Attach(LubeAnimationData* record)
{
    if (!record) return false;
    ++record->referenceCount; // first: the record may be the one held now
    Release();
    m_animation = record;
    m_end = record->Words().data() + record->Words().size();
    return true;
}

uint32_t CLubeMIPDataPlayer::SectionNumber(const char* name) const
{
    if (!name) return 0;
    if (!m_animation) return 0x80;
    for (size_t i = 0; i < m_animation->StringCount(); ++i) {
        const std::string* entry = m_animation->RawString(i);
        // Index 3 gives 0x83; a match at index 0 gives the same 0x80 as no match.
        if (entry && *entry == name) return uint32_t(0x80 + i);
    }
    return 0x80;
}

bool CLubeMIPDataPlayer::SelectSection(const char* name)
{
    m_section = SectionNumber(name);
    m_current = nullptr;
    m_header = 0;
    if (!m_animation) return false;
    return Restart();
}

bool CLubeMIPDataPlayer::Restart()
{
    m_current = m_sectionStart = m_animation ? m_animation->FindSection(m_section) : nullptr;
    m_argumentsLeft = 0;
    m_cursor = nullptr;
    m_header = 0;
    if (!m_current) return false;
    BeginArguments();
    return true;
}

// Must follow a move to another instruction, since Code, PartId and Flags read the cached header.
// Calling it again on the same instruction rewinds its arguments.
void CLubeMIPDataPlayer::BeginArguments()
{
    m_header = m_current ? *m_current : 0;
    m_cursor = m_current ? m_current + 1 : nullptr;
    m_argumentsLeft = int32_t(ArgumentCount());
}

void CLubeMIPDataPlayer::Step()
{
    if (!m_animation || !m_current) return;
    const uint32_t code = Code();
    // The hosts stop at an end code; staying on it keeps a step from running into the next section.
    if (code == 100 || code == 101 || code == 102) return;
    const uint32_t flags = Flags();
    // Counted from the header, not from m_cursor, so it does not matter how many arguments were
    // popped.
    const uint32_t* next = m_current + 1;
    // An inline argument takes no words of its own. Otherwise a number spans two and a string one,
    // so a number and a string put the next header four words on.
    if (flags != 0 && !(flags & 0x40)) {
        for (uint32_t i = 0; i < (flags & 0x1F) && next < m_end; ++i) next += *next != 0 ? 1 : 2;
    }
    // Out of words: playing ends, but the section number is kept and Restart can begin it again.
    if (next >= m_end) {
        m_current = nullptr;
        m_header = 0;
        m_argumentsLeft = 0;
        return;
    }
    m_current = next;
    BeginArguments();
}

bool CLubeMIPDataPlayer::IsNumberArgument(int ahead) const
{
    if (!m_current || ahead < 0 || ahead >= m_argumentsLeft) return false;
    const uint32_t flags = Flags();
    if (flags & 0x40) return !(flags & 0x20);
    // Walks a copy of the cursor, so looking ahead consumes nothing.
    const uint32_t* at = m_cursor;
    for (int i = 0; i < ahead && at < m_end; ++i) at += *at != 0 ? 1 : 2;
    return at < m_end && *at == 0;
}

float CLubeMIPDataPlayer::PopScalar()
{
    if (!m_current || m_argumentsLeft <= 0) return 0.0f;
    --m_argumentsLeft;
    const uint32_t flags = Flags();
    if (flags & 0x40) return float(m_header >> 24);
    if (m_cursor >= m_end) return 0.0f;
    if (*m_cursor != 0) { // a string where a number was wanted
        ++m_cursor;
        return 0.0f;
    }
    if (m_cursor + 1 >= m_end) {
        m_cursor = m_end;
        return 0.0f;
    }
    float value = 0.0f;
    // The words 0 and 0x3F800000 read as 1.0.
    std::memcpy(&value, m_cursor + 1, sizeof value);
    m_cursor += 2;
    return value;
}

// Integers are stored as floats, so whole numbers are exact only up to 16777216.
int32_t CLubeMIPDataPlayer::PopS32() { return Truncate<int32_t>(PopScalar()); }
uint32_t CLubeMIPDataPlayer::PopU32() { return Truncate<uint32_t>(PopScalar()); }
uint8_t CLubeMIPDataPlayer::PopU8() { return Truncate<uint8_t>(PopScalar()); }

const char* CLubeMIPDataPlayer::PopText()
{
    if (!m_current || m_argumentsLeft <= 0) return "";
    --m_argumentsLeft;
    size_t index = 0;
    const uint32_t flags = Flags();
    if (flags & 0x40) {
        if (!(flags & 0x20)) return ""; // a number where a string was wanted
        // The low seven bits are the string index, so 0x83 names string 3.
        index = (m_header >> 24) & 0x7F;
    } else {
        if (m_cursor >= m_end) return "";
        if (*m_cursor == 0) {
            // A number is skipped whole, marker and value, to keep the cursor on the start of an
            // argument.
            m_cursor = m_cursor + 2 <= m_end ? m_cursor + 2 : m_end;
            return "";
        }
        index = *m_cursor++ & 0x7F;
    }
    const char* text = m_animation->GetString(index);
    return text ? text : "";
}

uint8_t CLubeMIPDataPlayer::FindPartId(const char* name) const
{
    if (!name || !m_animation) return 255;
    // Case is ignored here, though SectionNumber wants the exact name.
    for (const auto& [partName, id] : m_animation->NamedParts())
        if (strcasecmp(partName.c_str(), name) == 0) return id;
    return 255;
}

} // namespace QV
