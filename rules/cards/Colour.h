// VOR::CColour: a set of the card game's five colours (white 1, blue 2, black 3, red 4, green 5),
// kept as a bit mask where colour n is bit n. Characteristics, filters, data chests and the
// colour query carry one; card scripts see it as the script class "__Colour".
//
// What a caller must know:
// - Bit 0 and the bits above 5 are no colours: the counting operations look only at bits 1 to 5,
//   but AddColour of another number in 0..31 still sets that bit (scripts may test it back).
//   A number outside 0..31 names no bit at all: it is ignored by AddColour and tests false.
// - A colour is a value: copying it copies the mask only, never the script proxy, so a copy is
//   a new script object. A dying colour removes its proxy from the script state that holds it.
// - Not thread-safe on its own: it belongs to the duel (or duel copy) that holds it.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>

class IStack;

namespace VOR {

class CManaCost;

enum ColourNumber : int32_t {
    COLOUR_COLOURLESS = 0, // no colour; bit 0 is never counted
    COLOUR_WHITE = 1,      // W
    COLOUR_BLUE = 2,       // U
    COLOUR_BLACK = 3,      // B
    COLOUR_RED = 4,        // R
    COLOUR_GREEN = 5,      // G
};

class CColour : public CLuaClass<CColour> {
public:
    CColour() = default;
    explicit CColour(uint32_t mask) : Mask(mask) {}

    // Membership
    void AddColour(int32_t colour);
    bool HasColour(int32_t colour) const;
    void AddMask(uint32_t mask) { Mask |= mask; }
    uint32_t GetMask() const { return Mask; }
    void Clear() { Mask = 0; }

    // Comparison
    bool Equals(const CColour& other) const { return Mask == other.Mask; }
    bool SharesAny(const CColour& other) const { return (Mask & other.Mask) != 0; }
    bool IsSubsetOf(const CColour& other) const { return (Mask & ~other.Mask) == 0; }

    // Counting (bits 1 to 5 only); the count is also stored through a non-null out pointer.
    int32_t CountColours(int32_t* count = nullptr) const;
    bool IsColourless() const;
    bool IsMulticoloured(int32_t* count = nullptr) const;

    // The colours of a mana cost: its coloured amounts and the coloured halves of its hybrid
    // symbols. Generic, Zhorrite, X and snow mana give no colour.
    void SetFromManaCost(const CManaCost& cost);

    // Script class "__Colour" (method table in ColourScript.cpp).
    static const char* LuaClassName() { return "__Colour"; }
    static const LuaMethodEntry<CColour>* LuaMethods();

    int Lua_TestAny(IStack& stack);       // (colour) -> boolean
    int Lua_TestAll(IStack& stack);       // (colour) -> boolean
    int Lua_Test(IStack& stack);          // (integer) -> boolean
    int Lua_Set(IStack& stack);           // (integer) -> nothing; keeps the colours already set
    int Lua_Add(IStack& stack);           // (integer) -> nothing
    int Lua_Clear(IStack& stack);         // () -> nothing
    int Lua_GetNumColours(IStack& stack); // () -> integer

private:
    uint32_t Mask = 0;
};

} // namespace VOR
