// The script methods every part class shares: one implementation each on the part base, entered
// in each class's own method table under the class's own name order. A class's table is built
// once from its list of names: its own methods first, then the shared ones by name.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/LubeMethodNames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace QV {

using LubePartMethod = int (*)(CLubeMenuItemPart& part, IStack& stack);

// The shared method of that name, or null.
LubePartMethod qv_LubePart_CommonMethod(const char* name);

// "set_rotation" and "rotate": the target angle, the direction (-1 below, 1 above, 0 the
// shorter way), the time and the kind.
void qv_LubePart_TurnTo(CLubeMenuItemPart& part, float angle, int direction, int32_t durationMs, uint32_t kind);

namespace LubePartMethodDetail {

// The shared methods reach a class through one thunk per class and method number.
template <class T, int I>
int Thunk(T& self, IStack& stack);

LubePartMethod CommonAt(int index);
int CommonIndexOf(const char* name); // -1 when none
constexpr int COMMON_COUNT = 64;     // at least the number of shared methods

template <class T, int I>
int Thunk(T& self, IStack& stack)
{
    return CommonAt(I)(self, stack);
}

template <class T, int... I>
constexpr auto Thunks(std::integer_sequence<int, I...>)
{
    using F = int (*)(T&, IStack&);
    return std::array<F, sizeof...(I)>{&Thunk<T, I>...};
}

} // namespace LubePartMethodDetail

// Runs the method a part class has under the name of an animation method number (the menu
// animation data's numbering); -1 when the number has no name or the class no such method. The
// class's entries are found by name once, into a table by number, so an instruction costs one
// lookup, not a search of the names.
template <class T>
int qv_LubePart_CallByNumber(T& self, int number, IStack& stack)
{
    static const std::array<const LuaMethodEntry<T>*, QV_LUA_OPCODE_COUNT> index = [] {
        std::array<const LuaMethodEntry<T>*, QV_LUA_OPCODE_COUNT> out{};
        for (int n = 0; n < QV_LUA_OPCODE_COUNT; ++n) {
            const char* name = qv_Lube_PartMethodName(n);
            if (!name) continue;
            for (const LuaMethodEntry<T>* m = T::LuaMethods(); m->name; ++m)
                if (std::strcmp(m->name, name) == 0) {
                    out[size_t(n)] = m;
                    break;
                }
        }
        return out;
    }();
    if (number < 0 || number >= QV_LUA_OPCODE_COUNT) return -1;
    const LuaMethodEntry<T>* m = index[size_t(number)];
    if (!m) return -1;
    return m->method ? (self.*m->method)(stack) : m->function(self, stack);
}

// The method table of a part class, in the order of its names: each name is the class's own
// method when it has one, else the shared method. A name with neither is left out (a call of it
// finds no method); the menus' complete-table test keeps every class free of such names.
template <class T>
std::vector<LuaMethodEntry<T>> qv_LubePart_BuildTable(const char* const* names, size_t count,
                                                      const LuaMethodEntry<T>* own)
{
    using namespace LubePartMethodDetail;
    static const auto thunks = Thunks<T>(std::make_integer_sequence<int, COMMON_COUNT>{});
    std::vector<LuaMethodEntry<T>> table;
    for (size_t i = 0; i < count; ++i) {
        const LuaMethodEntry<T>* found = nullptr;
        for (const LuaMethodEntry<T>* m = own; m && m->name; ++m)
            if (std::strcmp(m->name, names[i]) == 0) found = m;
        if (found) {
            table.push_back(*found);
            continue;
        }
        const int common = CommonIndexOf(names[i]);
        if (common >= 0) {
            LuaMethodEntry<T> entry{names[i]};
            entry.function = thunks[size_t(common)];
            table.push_back(entry);
        }
    }
    for (const LuaMethodEntry<T>* m = own; m && m->name; ++m) {
        bool listed = false;
        for (const auto& entry : table) listed = listed || std::strcmp(entry.name, m->name) == 0;
        if (!listed) table.push_back(*m);
    }
    table.push_back(LuaMethodEntry<T>{nullptr});
    return table;
}

} // namespace QV
