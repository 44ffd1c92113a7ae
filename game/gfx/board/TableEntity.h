// TableEntity: one focusable thing of the table: a card on the battlefield with the cards
// attached to it, a spell on the stack, an active plane, a player's pile (library, graveyard,
// exile) or the plane deck (held by the planar controller). The table view owns its entities and
// rebuilds them from the card models each frame; reticules point at them.
#pragma once

#include <cstdint>
#include <vector>

namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CCard;

class TableEntity {
public:
    enum Kind : int32_t {
        KIND_EMPTY = 0,
        KIND_CARD = 1,
        KIND_LIBRARY = 2,
        KIND_GRAVEYARD = 3,
        KIND_OTHER = 4,
        KIND_STACK = 5,        // a stack of cards
        KIND_STACK_OTHER = 6,  // a stack of another kind
        KIND_BROWSER_PILE = 7, // a pile that opens the zone browser
        KIND_CARD_LIST = 8,
    };
    enum PileKind : int32_t { PILE_NONE = 0,
                              PILE_LIBRARY = 3,
                              PILE_GRAVEYARD = 8,
                              PILE_EXILE = 13,
                              PILE_PLANE_DECK = 18 };
    // Display states of a library entity: 2 shown, 4 may be zoomed.
    static constexpr int32_t LIBRARY_SHOWN = 2;
    static constexpr int32_t LIBRARY_ZOOMABLE = 4;

    void Set(CCard* card, Kind kind);
    void SetPile(VOR::CPlayer* owner, PileKind pile, Kind kind);
    // The card's controller (the controller of what it is attached to), else the pile's owner.
    VOR::CPlayer* GetPlayer() const;
    // The card's focus state, or the pile's display state.
    int32_t GetDisplayState() const;
    bool Holds(const VOR::CObject& object) const;

    Kind kind = KIND_EMPTY;
    CCard* card = nullptr;
    CCard* previousCard = nullptr;
    std::vector<CCard*> cards; // the attached cards, or the pile's cards
    PileKind pileKind = PILE_NONE;
    VOR::CPlayer* pileOwner = nullptr;
    bool zoomable = false; // a library that may be zoomed
};

} // namespace GFX
