// The sealed synergy bonus record and its key.
#include "rules/cards/SealedSynergyBonus.h"

#include "engine/system/Hash.h"

namespace VOR {

// The key is the first field, so it is computed after the others are set.
SealedSynergyBonus::SealedSynergyBonus() { key = Key(synergyTag, cardType, subtype, colour); }

SealedSynergyBonus::SealedSynergyBonus(float scoreBonus, float densityCap, int32_t synergyTag, int32_t cardType,
                                       int32_t subtype, int32_t colour)
    : scoreBonus(scoreBonus), densityCap(densityCap <= 0.0f ? 1.0f : densityCap), synergyTag(synergyTag), cardType(cardType), subtype(subtype), colour(colour)
{
    key = Key(synergyTag, cardType, subtype, colour);
}

uint32_t SealedSynergyBonus::Key(int32_t synergyTag, int32_t cardType, int32_t subtype, int32_t colour)
{
    uint32_t hash = QV_FNV32_BASIS;
    for (int32_t field : {synergyTag, cardType, subtype, colour}) hash = qv_Fnv1_32Word(hash, static_cast<uint32_t>(field));
    return hash;
}

} // namespace VOR
