// VOR::CTargetSorter: the duel's collector of target hints for the coming target choice. Card
// scripts reach it through the duel's GetTargetSorter and add entries and a width (script class
// "__Sorter"); the player code clears it before each target query and then runs the target's sort
// definition, so what it holds always belongs to the next choice.
//
// What a caller must know:
// - An entry weighs candidates: its first value names them (objects by their card's reference,
//   what the script reads with GetRef, or - with the parameter ENTRY_NAMES_PLAYER - a player by
//   its unique id) and its second value is the weight. A machine's target choice (a computer
//   player, a duel copy's search) takes the weighed candidates first, heaviest first; a human's
//   display order is left alone.
// - The width is the computer opponent's: above 0, a search in a duel copy tries only that many
//   of the candidates (the first, so the heaviest); the rules never read it.
// - One sorter lives in each duel and is used only by the thread that runs that duel.
#pragma once

#include "engine/script/LuaClass.h"
#include "engine/system/Memory.h"

#include <cstdint>
#include <vector>

class IStack;

namespace VOR {

class CObject;
class CPlayer;

struct TargetSorterEntry {
    static constexpr int32_t ENTRY_NAMES_PLAYER = 1;
    int32_t first = 0;
    int32_t parameter = 0;
    int32_t second = 0;
    uint8_t flag = 0; // always 0 when added
    // Whether the entry weighs that candidate (an object, else a player).
    bool Names(const CObject* object, const CPlayer* player) const;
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
