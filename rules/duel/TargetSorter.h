// VOR::CTargetSorter: the duel's collector of target hints for the coming target choice. Card
// scripts reach it through the duel's GetTargetSorter and add entries and a width (script class
// "__Sorter"); the player code clears it before each target query, so what it holds always
// belongs to the next choice.
//
// What a caller must know:
// - The rules never read the entries or the width: whoever consumes them (the computer
//   opponent's scoring, card scripts) gives the values their meaning.
// - One sorter lives in each duel and is used only by the thread that runs that duel.
#pragma once

#include "engine/script/LuaClass.h"
#include "engine/system/Memory.h"

#include <cstdint>
#include <vector>

class IStack;

namespace VOR {

struct TargetSorterEntry {
    int32_t first = 0;
    int32_t parameter = 0;
    int32_t second = 0;
    uint8_t flag = 0; // always 0 when added
};

class CTargetSorter : public QV::ClearMemory, public CLuaClass<CTargetSorter> {
public:
    CTargetSorter() = default;
    CTargetSorter(const CTargetSorter&) = delete;
    CTargetSorter& operator=(const CTargetSorter&) = delete;

    // Empties the entries and sets the width to 0.
    void Clear();
    void Add(int32_t first, int32_t parameter, int32_t second);
    void SetAIWidth(int32_t width) { m_aiWidth = width; }

    const std::vector<TargetSorterEntry>& GetEntries() const { return m_entries; }
    int32_t GetAIWidth() const { return m_aiWidth; }

    // ---- script class "__Sorter" ---------------------------------------------------------------
    static const char* LuaClassName() { return "__Sorter"; }
    static const LuaMethodEntry<CTargetSorter>* LuaMethods();
    int LuaClear(IStack& stack);
    int LuaAdd(IStack& stack);
    int LuaAddWithParameter(IStack& stack);
    int LuaSetAIWidth(IStack& stack);

private:
    std::vector<TargetSorterEntry> m_entries;
    int32_t m_aiWidth = 0;
};

} // namespace VOR
