// Colour sets: membership, counting and the colours of a mana cost.
#include "rules/cards/Colour.h"

#include "rules/cards/ManaCost.h"

#include <bit>

namespace VOR {

namespace {

// Bits 1 to 5: the five colours. Bit 0 and higher bits may be set but are never counted.
constexpr uint32_t COLOUR_BITS = 0x3Eu;

bool IsBitNumber(int32_t colour) { return colour >= 0 && colour < 32; }

} // namespace

void CColour::AddColour(int32_t colour)
{
    if (IsBitNumber(colour)) Mask |= 1u << colour;
}

bool CColour::HasColour(int32_t colour) const
{
    return IsBitNumber(colour) && (Mask & (1u << colour)) != 0;
}

int32_t CColour::CountColours(int32_t* count) const
{
    const int32_t colours = std::popcount(Mask & COLOUR_BITS);
    if (count) *count = colours;
    return colours;
}

bool CColour::IsColourless() const { return (Mask & COLOUR_BITS) == 0; }

bool CColour::IsMulticoloured(int32_t* count) const { return CountColours(count) >= 2; }

void CColour::SetFromManaCost(const CManaCost& cost)
{
    Mask = 0;
    for (int32_t kind = MANA_WHITE; kind <= MANA_GREEN; ++kind)
        if (cost.GetSlot(kind)) AddColour(kind);
    for (const auto& [symbol, count] : cost.GetHybridEntries()) {
        if (count <= 0) continue;
        for (int32_t kind : {symbol.GetFirstKind(), symbol.GetSecondKind()})
            if (kind >= MANA_WHITE && kind <= MANA_GREEN) AddColour(kind);
    }
}

} // namespace VOR
