#include "engine/script/LuaChunkEnvironment.h"

#include <lua.hpp>

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Registry keys (light userdata of these addresses): the metatables by globals table, and the
// table of the runs' environments (below).
char g_environmentMetas;
char g_environments;

// The slots of the environments' table: the latest run's environment, whether that one may be
// handed out again once it is no longer the latest, the one given back and ready to hand out, and
// the metatable last pushed with the globals it reads.
enum EnvironmentSlot : int { LAST = 1,
                             LAST_REUSABLE,
                             SPARE,
                             META,
                             META_GLOBALS,
                             SLOT_COUNT = META_GLOBALS };

// Lua 5.1's closure instruction (lopcodes.h), in an instruction's low six bits.
constexpr uint32_t OP_CLOSURE = 36;
constexpr uint32_t OPCODE_MASK = 0x3F;

// Pushes the metatable of environments over L's globals, made on first use.
void pushEnvironmentMeta(lua_State* L)
{
    lua_pushlightuserdata(L, &g_environmentMetas);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushlightuserdata(L, &g_environmentMetas);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        lua_setfield(L, -2, "__index");
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

// Pushes the table of the runs' environments, made on first use.
void pushEnvironments(lua_State* L)
{
    lua_pushlightuserdata(L, &g_environments);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_createtable(L, SLOT_COUNT, 0);
    lua_pushlightuserdata(L, &g_environments);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the metatable of environments over L's globals, from the environments' table at
// environments when it was the last one pushed.
void pushEnvironmentMetaFrom(lua_State* L, int environments)
{
    lua_rawgeti(L, environments, META_GLOBALS);
    const bool same = lua_rawequal(L, -1, LUA_GLOBALSINDEX) != 0;
    lua_pop(L, 1);
    if (same) {
        lua_rawgeti(L, environments, META);
        return;
    }
    pushEnvironmentMeta(L);
    lua_pushvalue(L, -1);
    lua_rawseti(L, environments, META);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_rawseti(L, environments, META_GLOBALS);
}

// Whether the environment at index is as a new one is: "_G" naming itself its only key, meta (at
// its index) its metatable.
bool isUntouched(lua_State* L, int index, int meta)
{
    if (!lua_getmetatable(L, index)) return false;
    const bool sameMeta = lua_rawequal(L, -1, meta) != 0;
    lua_pop(L, 1);
    if (!sameMeta) return false;
    lua_pushnil(L);
    if (lua_next(L, index) == 0) return false;
    bool untouched = lua_rawequal(L, -1, index) != 0 && lua_type(L, -2) == LUA_TSTRING;
    if (untouched) {
        size_t length = 0;
        const char* key = lua_tolstring(L, -2, &length);
        untouched = length == 2 && key[0] == '_' && key[1] == 'G';
    }
    lua_pop(L, 1);
    if (!untouched) {
        lua_pop(L, 1);
        return false;
    }
    if (lua_next(L, index) == 0) return true;
    lua_pop(L, 2);
    return false;
}

// Makes the environment at index what a new one is: no key but "_G" naming itself, and the
// metatable over the globals. False, changing nothing, when it is not a table.
bool emptyEnvironment(lua_State* L, int index, int meta)
{
    if (!lua_istable(L, index)) return false;
    if (isUntouched(L, index, meta)) return true;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        const bool self = lua_rawequal(L, -1, index) != 0;
        lua_pop(L, 1);
        size_t length = 0;
        // Only a string key is read as one: lua_tolstring would turn a number key into a string.
        if (self && lua_type(L, -1) == LUA_TSTRING) {
            const char* key = lua_tolstring(L, -1, &length);
            if (length == 2 && key[0] == '_' && key[1] == 'G') continue;
        }
        // Clearing the field just read keeps the walk going (lua_next allows it).
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, index);
    }
    lua_pushvalue(L, index);
    lua_setfield(L, index, "_G");
    lua_pushvalue(L, meta);
    lua_setmetatable(L, index);
    return true;
}

} // namespace

bool qv_Lua_ChunkMakesNoFunctions(const char* data, size_t length)
{
    // The header (lundump.c): signature, version 5.1, official format, then the sizes of int,
    // size_t, Instruction and lua_Number, and the numbers' kind.
    constexpr size_t HEADER = 12;
    if (!data || length < HEADER) return false;
    const auto byte = [data](size_t at) { return static_cast<unsigned char>(data[at]); };
    if (byte(0) != 0x1B || data[1] != 'L' || data[2] != 'u' || data[3] != 'a' || byte(4) != 0x51 || byte(5) != 0)
        return false;
    const bool little = byte(6) == 1;
    const size_t intSize = byte(7);
    const size_t sizeSize = byte(8);
    if (intSize != 4 || (sizeSize != 4 && sizeSize != 8) || byte(9) != 4) return false;
    size_t at = HEADER;
    const auto read = [&](size_t size, uint64_t& out) {
        if (length - at < size) return false;
        out = 0;
        for (size_t i = 0; i < size; ++i) {
            const uint64_t b = byte(at + (little ? size - 1 - i : i));
            out = (out << 8) | b;
        }
        at += size;
        return true;
    };
    // The main function: its source name, two line numbers, four bytes of counts, its code.
    uint64_t nameLength = 0;
    if (!read(sizeSize, nameLength) || nameLength > length - at) return false;
    at += static_cast<size_t>(nameLength);
    constexpr size_t LINES_AND_COUNTS = 4 + 4 + 4;
    if (length - at < LINES_AND_COUNTS) return false;
    at += LINES_AND_COUNTS;
    uint64_t instructions = 0;
    if (!read(intSize, instructions) || instructions > (length - at) / 4) return false;
    // The instructions in the dump's byte order: the machine's own, read a word at a time, or
    // the other, byte by byte. A set-list's count word can read as a closure too: that only keeps
    // a chunk from reuse.
    const char* code = data + at;
    const bool native = little == (std::endian::native == std::endian::little);
    for (uint64_t i = 0; i < instructions; ++i, code += 4) {
        uint32_t instruction = 0;
        if (native) {
            std::memcpy(&instruction, code, 4);
        } else {
            for (int b = 0; b < 4; ++b) instruction = (instruction << 8) | static_cast<unsigned char>(code[little ? 3 - b : b]);
        }
        if ((instruction & OPCODE_MASK) == OP_CLOSURE) return false;
    }
    return true;
}

namespace {

// Pushes the environments' table and, above it, a run's environment; gives the environment's
// index.
int beginRun(lua_State* L)
{
    pushEnvironments(L);
    const int environments = lua_gettop(L);
    lua_rawgeti(L, environments, SPARE);
    if (lua_istable(L, -1)) {
        // Taken: a run further in makes its own.
        lua_pushnil(L);
        lua_rawseti(L, environments, SPARE);
        return lua_gettop(L);
    }
    lua_pop(L, 1);
    // Made with the room for "_G" it takes at once (a table of one key either way, without the
    // growth a first key costs).
    lua_createtable(L, 0, 1);
    pushEnvironmentMetaFrom(L, environments);
    lua_setmetatable(L, -2);
    // "_G" names the chunk's own table, so "_G.x = v" is the chunk's own too.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "_G");
    return lua_gettop(L);
}

// Keeps the environment at index (absolute) in the environments' table at environments.
void keepIn(lua_State* L, int environments, int index, bool reusable)
{
    const int top = lua_gettop(L);
    // The latest run's environment, no longer read once this one is kept, is emptied and handed
    // out again when its run can have left it nowhere else.
    lua_rawgeti(L, environments, LAST_REUSABLE);
    const bool lastReusable = lua_toboolean(L, -1) != 0;
    lua_rawgeti(L, environments, SPARE);
    const bool spareFree = lua_isnil(L, -1);
    lua_settop(L, top);
    if (lastReusable && spareFree) {
        lua_rawgeti(L, environments, LAST);
        const int last = top + 1;
        if (!lua_rawequal(L, last, index)) {
            pushEnvironmentMetaFrom(L, environments);
            if (emptyEnvironment(L, last, last + 1)) {
                lua_pushvalue(L, last);
                lua_rawseti(L, environments, SPARE);
            }
        }
        lua_settop(L, top);
    }
    lua_pushvalue(L, index);
    lua_rawseti(L, environments, LAST);
    lua_pushboolean(L, reusable);
    lua_rawseti(L, environments, LAST_REUSABLE);
}

} // namespace

int qv_Lua_PushChunkEnvironment(lua_State* L)
{
    const int environment = beginRun(L);
    lua_remove(L, environment - 1);
    return environment - 1;
}

void qv_Lua_KeepChunkEnvironment(lua_State* L, int index, bool reusable)
{
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    const int top = lua_gettop(L);
    pushEnvironments(L);
    keepIn(L, top + 1, index, reusable);
    lua_settop(L, top);
}

int qv_Lua_BeginChunkRun(lua_State* L) { return beginRun(L); }

void qv_Lua_EndChunkRun(lua_State* L, int environment, bool reusable)
{
    keepIn(L, environment - 1, environment, reusable);
}

bool qv_Lua_PushChunkResult(lua_State* L, const char* name)
{
    if (!L || !name) return false;
    pushEnvironments(L);
    lua_rawgeti(L, -1, LAST);
    lua_remove(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    return true;
}

void qv_Lua_RestartCollector(lua_State* L)
{
    lua_gc(L, LUA_GCRESTART, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
}

void qv_Lua_SetTop(lua_State* L, int top) { lua_settop(L, top); }
