// QV::CLuaScriptSource: one script chunk, as text or as a compiled chunk, with the chunk name Lua
// shows in errors and traces, the path it came from and where it started in its file.
// A machine compiles a text source once (QV::CLua::LoadChunk) and keeps the compiled form in its
// place; every later load reads that form. Lua 5.1 runs compiled chunks without verifying them,
// so a compiled chunk is loaded only when it is trusted: made by our own compiler in this
// process, or read from a signature-checked archive. Anything else that starts with the ESC byte
// is refused with an error instead of reaching the undumper.
// A source belongs to whoever made or received it; it is not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct lua_State;

namespace QV {

class CLuaScriptSource {
public:
    // Wide script text (narrowed: characters above 255 become 0xA4) under a unique name.
    CLuaScriptSource(const wchar_t* text, const char* name);
    CLuaScriptSource(const std::wstring& text, const char* name);
    // A copy of the bytes under a unique name "0x%08x".
    CLuaScriptSource(const void* bytes, int length);
    // Copies name, path, data, first line and flags; the origin name stays empty.
    CLuaScriptSource(const CLuaScriptSource& other);
    CLuaScriptSource& operator=(const CLuaScriptSource&) = delete;
    ~CLuaScriptSource() = default;

    // Unique: "%s~0x%08x" of name and the process-wide counter ("0x%08x" for a null name), cut to
    // 259 characters. Otherwise the name as given (null gives the empty name).
    void SetName(const char* name, bool unique);
    void SetData(const char* text);
    void SetData(const void* bytes, int length); // a zero or negative length leaves no data
    void AllocData(int length);                  // length bytes of zeros (and a terminator)
    // Appends bytes (the writer of a dumped chunk); a zero count does nothing.
    void AppendData(const void* bytes, size_t count);
    void SetDataFromWide(const wchar_t* text);
    void SetDataFromWide(const std::wstring& text);
    void SetLength(int length); // cuts the data (0 empties it); longer lengths are ignored
    void SetPath(const std::string& path) { m_path = path; }
    // Only when path is not empty: path, origin, first line + 1, origin known.
    void SetOrigin(const std::string& path, const std::string& origin, int firstLine);
    void Clear();

    // The data starts with ESC "Lua" (Lua's compiled-chunk signature).
    bool IsPrecompiled() const;
    // Whether a compiled chunk in this source may be loaded (see the header note).
    bool IsTrusted() const { return m_trusted; }
    void SetTrusted(bool trusted) { m_trusted = trusted; }

    // lua_load over the data with the name as chunk name. Untrusted data that starts with the
    // ESC byte is refused: the error message is pushed and LUA_ERRSYNTAX returned.
    int Load(lua_State* L) const;

    const char* Data() const { return m_data.empty() ? nullptr : m_data.data(); }
    int Length() const { return int(m_data.size()); }
    const char* Name() const { return m_name.c_str(); }
    const char* Path() const { return m_path.c_str(); }
    const std::string& Origin() const { return m_origin; }
    int FirstLine() const { return m_firstLine; }
    bool OriginKnown() const { return m_originKnown; }

private:
    std::string m_data; // text (with std::string's terminator) or a compiled chunk
    std::string m_name;
    std::string m_path;
    std::string m_origin;
    int m_firstLine = 0;
    bool m_originKnown = false;
    bool m_trusted = false;
};

} // namespace QV

// Chunk readers and loaders shared by the script machine. Text loads refuse data that starts with
// the ESC byte (a compiled chunk), pushing the error message and returning LUA_ERRSYNTAX, so no
// text path of the engine can be used to run unverified bytecode.
constexpr char QV_LUA_BINARY_REFUSED[] = "precompiled chunk refused (it does not come from a signed archive)";
int qv_Lua_LoadText(lua_State* L, const char* data, size_t length, const char* chunkName);
// The next chunk name of the process-wide counter (atomic, so worker threads may make sources).
uint32_t qv_Lua_NextUniqueNumber();
