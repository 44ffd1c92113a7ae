// VOR::CDuelCharacteristics: four duel-wide yes-or-no characteristics that card scripts set and
// read (script class "__DuelCharacteristics"). What each index means belongs to the cards that
// use it. The duel embeds one; card scripts reach it through the duel's GetCurrentCharacteristics.
//
// What a caller must know:
// - Indexes 0..3; every flag starts false. An index outside that range reads false and is never
//   stored, so a script that miscounts cannot write past the four flags.
#pragma once

#include "engine/script/LuaClass.h"

#include <array>
#include <cstdint>

class IStack;

namespace VOR {

class CDuelCharacteristics : public CLuaClass<CDuelCharacteristics> {
public:
    static constexpr int32_t COUNT = 4;

    bool Get(int32_t index) const;
    void Set(int32_t index, bool value);
    void Clear() { m_flags = {}; }

    static const char* LuaClassName() { return "__DuelCharacteristics"; }
    static const LuaMethodEntry<CDuelCharacteristics>* LuaMethods();

private:
    int LuaBoolGet(IStack& stack);
    int LuaBoolSet(IStack& stack);

    std::array<bool, COUNT> m_flags = {};
};

} // namespace VOR
