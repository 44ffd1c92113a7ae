/*
 * Holds a script chunk as bytes and feeds it to Lua, turning away compiled data that is not marked
 * as trusted. Setters fill or cut the bytes, and Load passes them to lua_load through a one-shot
 * reader. Names can be made unique with a counter shared by the whole process, and qv_Lua_LoadText
 * loads raw text under the same refusal but with no way to mark it trusted.
 */
#include "engine/script/LuaScriptSource.h"

#include "engine/system/Strings.h"

#include <lua.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Longest chunk name a unique name may take.
constexpr size_t kMaxUniqueName = 259;

std::atomic<uint32_t> g_uniqueCounter{1};

// The whole chunk on the first call, nothing afterwards.
struct ChunkReader {
    const char* data;
    size_t length;
    bool done;
};

// lua_load keeps calling its reader until it gets null or a zero size. The done flag ends the
// chunk on the second call; without it the same text would be fed forever.
const char* readChunk(lua_State*, void* user, size_t* size)
{
    auto* reader = static_cast<ChunkReader*>(user);
    if (reader->done || reader->length == 0) {
        *size = 0;
        return nullptr;
    }
    reader->done = true;
    *size = reader->length;
    return reader->data;
}

// Lua picks its binary loader from the first byte alone, so this test does too. The full signature
// in IsPrecompiled would let a damaged header through.
bool startsBinary(const char* data, size_t length)
{
    return data && length > 0 && data[0] == LUA_SIGNATURE[0];
}

int refuseBinary(lua_State* L, const char* chunkName)
{
    // Leaves one message on the stack, as a failed lua_load does, so callers handle both failures
    // alike.
    lua_pushfstring(L, "%s: %s", chunkName ? chunkName : "?", QV_LUA_BINARY_REFUSED);
    return LUA_ERRSYNTAX;
}

} // namespace

uint32_t qv_Lua_NextUniqueNumber()
{
    // Relaxed order is enough: the number only has to be distinct, and no other data is published
    // with it.
    return g_uniqueCounter.fetch_add(1, std::memory_order_relaxed);
}

int qv_Lua_LoadText(lua_State* L, const char* data, size_t length, const char* chunkName)
{
    if (startsBinary(data, length)) return refuseBinary(L, chunkName);
    ChunkReader reader{data ? data : "", data ? length : 0, false};
    return lua_load(L, readChunk, &reader, chunkName);
}

namespace QV {

CLuaScriptSource::CLuaScriptSource(const wchar_t* text, const char* name)
{
    SetDataFromWide(text);
    SetName(name, true);
}

CLuaScriptSource::CLuaScriptSource(const std::wstring& text, const char* name)
{
    SetDataFromWide(text);
    SetName(name, true);
}

CLuaScriptSource::CLuaScriptSource(const void* bytes, int length)
{
    SetName(nullptr, true);
    SetData(bytes, length);
}

CLuaScriptSource::CLuaScriptSource(const CLuaScriptSource& other)
    : m_data(other.m_data), m_name(other.m_name), m_path(other.m_path), m_firstLine(other.m_firstLine), m_originKnown(other.m_originKnown), m_trusted(other.m_trusted)
{
}

void CLuaScriptSource::SetName(const char* name, bool unique)
{
    if (!unique) {
        m_name = name ? name : "";
        return;
    }
    char number[16];
    // Counter value 26 and name "ai" give "ai~0x0000001a". The suffix takes 11 characters, so
    // names of up to 248 characters keep it whole under the limit.
    std::snprintf(number, sizeof number, "0x%08x", unsigned(qv_Lua_NextUniqueNumber()));
    m_name = name ? std::string(name) + "~" + number : std::string(number);
    if (m_name.size() > kMaxUniqueName) m_name.resize(kMaxUniqueName);
}

void CLuaScriptSource::SetData(const char* text)
{
    SetData(text, text ? int(std::strlen(text)) : 0);
}

void CLuaScriptSource::SetData(const void* bytes, int length)
{
    if (!bytes || length <= 0) {
        m_data.clear();
        return;
    }
    m_data.assign(static_cast<const char*>(bytes), size_t(length));
}

void CLuaScriptSource::AllocData(int length)
{
    m_data.assign(length > 0 ? size_t(length) : 0, '\0');
}

void CLuaScriptSource::AppendData(const void* bytes, size_t count)
{
    if (!bytes || count == 0) return;
    m_data.append(static_cast<const char*>(bytes), count);
}

void CLuaScriptSource::SetDataFromWide(const wchar_t* text)
{
    std::string narrow;
    if (text) qv_WCharToStr(text, narrow);
    SetData(narrow.data(), int(narrow.size()));
}

void CLuaScriptSource::SetDataFromWide(const std::wstring& text)
{
    std::string narrow;
    qv_WStrToStr(text, narrow);
    SetData(narrow.data(), int(narrow.size()));
}

void CLuaScriptSource::SetLength(int length)
{
    if (length <= 0) m_data.clear();
    else if (size_t(length) < m_data.size()) m_data.resize(size_t(length));
}

void CLuaScriptSource::SetOrigin(const std::string& path, const std::string& origin, int firstLine)
{
    if (path.empty()) return;
    m_path = path;
    m_origin = origin;
    // Callers pass a line counted from zero: 0 is stored as 1.
    m_firstLine = firstLine + 1;
    m_originKnown = true;
}

void CLuaScriptSource::Clear()
{
    m_name.clear();
    m_path.clear();
    m_data.clear();
    m_firstLine = 0;
    m_originKnown = false;
    m_trusted = false;
}

bool CLuaScriptSource::IsPrecompiled() const
{
    return m_data.size() >= 4 && std::memcmp(m_data.data(), LUA_SIGNATURE, 4) == 0;
}

int CLuaScriptSource::Load(lua_State* L) const
{
    // The trust flag is not derived from the data, so it must be set by whoever knows where the
    // bytes came from.
    if (!m_trusted && startsBinary(m_data.data(), m_data.size())) return refuseBinary(L, m_name.c_str());
    ChunkReader reader{m_data.data(), m_data.size(), false};
    return lua_load(L, readChunk, &reader, m_name.c_str());
}

} // namespace QV
