// SealedSynergyBonus: a score bonus a card gives to cards of a synergy tag, card type, subtype
// and colour when a sealed deck is built, with the hash key that a CCardSpec's
// synergy collection is keyed by. Card files build it from a "SEALED_SYNERGY_BONUS" element.
//
// What a caller must know: the key covers only the four matching fields (tag, type, subtype,
// colour), so two bonuses for the same cards share a key whatever their score or density cap.
#pragma once

#include <cstdint>

namespace VOR {

struct SealedSynergyBonus {
    static constexpr int32_t ANY_TYPE = 10;    // outside 0..9: matches any card type
    static constexpr int32_t ANY_SUBTYPE = -1; // matches any subtype

    SealedSynergyBonus();
    // A density cap of 0 or below is stored as 1.
    SealedSynergyBonus(float scoreBonus, float densityCap, int32_t synergyTag, int32_t cardType, int32_t subtype,
                       int32_t colour);

    // 32-bit FNV-1 over the four matching fields, each as 4 little-endian bytes, in field order.
    static uint32_t Key(int32_t synergyTag, int32_t cardType, int32_t subtype, int32_t colour);

    uint32_t key = 0;
    float scoreBonus = 0.0f;
    float densityCap = 1.0f;
    int32_t synergyTag = 0; // 0 matches any card
    int32_t cardType = ANY_TYPE;
    int32_t subtype = ANY_SUBTYPE;
    int32_t colour = 0; // 0 matches any card
};

} // namespace VOR
