/*
 * Answers who a table entity belongs to and what it shows, with a card taking precedence over pile
 * data.
 */
#include "game/gfx/board/TableEntity.h"

#include "game/gfx/board/Card.h"

#include "rules/duel/Object.h"

#include <algorithm>

namespace GFX {

void TableEntity::Set(CCard* newCard, Kind newKind)
{
    previousCard = card;
    card = newCard;
    kind = newKind;
}

// Leaves card untouched, so pileOwner answers GetPlayer only while card is null.
void TableEntity::SetPile(VOR::CPlayer* owner, PileKind pile, Kind newKind)
{
    kind = newKind;
    pileKind = pile;
    pileOwner = owner;
}

VOR::CPlayer* TableEntity::GetPlayer() const
{
    if (card != nullptr)
        return card->GetTablePlayer();
    return pileOwner;
}

int32_t TableEntity::GetDisplayState() const
{
    if (card != nullptr)
        return card->GetFocusState();
    if (kind == KIND_LIBRARY)
        return zoomable ? LIBRARY_ZOOMABLE : LIBRARY_SHOWN;
    return 0;
}

bool TableEntity::Holds(const VOR::CObject& object) const
{
    if (card != nullptr && &card->Object() == &object)
        return true;
    // Attached or pile cards count too; each is dereferenced, so the list must hold no nulls.
    return std::any_of(cards.begin(), cards.end(), [&object](const CCard* c) { return &c->Object() == &object; });
}

} // namespace GFX
