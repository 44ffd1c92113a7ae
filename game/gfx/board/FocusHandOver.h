// Focus hand-over: where a seat's attention is (the table, its hand row, the zone browser or
// nothing) and how it moves between them. Each operation below leaves the seat's table view
// code, its focus area, its hand and browser rows and the focus and zoom placement records of
// the card it has in focus as this table says; the player controller, the query presenter and
// the rules call them at their event points.
//
// Seat state: area (FocusArea), code (table view code), hand (hand-row state, focus byte),
// browser (browser-row state, focus byte), card (the focused table card: focus placement, zoom
// placement). Codes: 18 off the table, 19 coming back, 21 the table idle, 23 a table card
// unzooming, 24 a table card zoomed.
//
// | Operation              | area | code                         | hand row                        | browser row          | focused card                     |
// |------------------------|------|------------------------------|---------------------------------|----------------------|----------------------------------|
// | FocusHand              | 3    | 18                           | begun (1) if closed, 1 -> 3, on | closed*, off         | placements cleared               |
// | FocusTable             | 10   | 18/0 -> 19, 24 -> 23, else = | dropped (below)                 | closed, off          | placements cleared, none focused |
// | FocusTableDefault      | 10   | 18/0 -> 19, else =           | dropped                         | closed, off          | kept; none: the last played      |
// | FocusTableFromHand     | 10   | as FocusTable                | dropped                         | closed, off          | the last played (only from 3)    |
// | FocusZoneBrowser keep  | 2    | 18                           | kept when open, else dropped    | on (must be open)    | placements cleared               |
// | FocusZoneBrowser       | 2    | 18                           | dropped                         | on (must be open)    | placements cleared               |
// | FocusNone (hand, brws) | 0    | 18                           | dropped when asked              | closed when asked    | placements cleared               |
// | FocusCardOnTable       | 10   | 18/0 -> 19, 24 -> 23 (other) | dropped                         | closed, off          | the card: focus placement (10)   |
// | ReturnFocusToTable     | 10   | 18/0 -> 19, 24 kept          | dropped                         | closed, off          | kept; none: the last played      |
// | DropHandFocus          | 3->0 | =                            | 2,3 -> 1; 4,6,7,8 -> 5; off, mk | =                    | =                                |
// | DropBrowserFocus close | 2->0 | =                            | =                               | off; closed (0)      | =                                |
// | DropBrowserFocus       | 2->0 | =                            | =                               | off, stays open      | =                                |
//
// "Dropped" is DropHandFocus; "mk" is the row's focus-returned mark, set whenever the hand's
// focus is dropped. "24 -> 23 (other)": a different card than the zoomed one unzooms it.
// *FocusHand keeps the browser open with FOCUS_KEEP_BROWSER. "The last played" is the newest
// entry of the last-played ring that is on the battlefield with a table entity; FocusHand and
// FocusZoneBrowser answer false and change nothing when the row cannot be shown;
// FocusTableFromHand answers false from any area but the hand; FocusCardOnTable answers false for
// a card with no table entity.
#pragma once

#include <cstdint>

namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CardRow;
class TableView;

// Where a seat's attention is; a seat takes 0, 2, 3, 10, 14, 15 and 16.
enum FocusArea : int32_t {
    NO_AREA = 0,
    AREA_PERMANENT_OTHER = 1,
    AREA_BROWSER = 2,
    AREA_HAND = 3,
    AREA_LIBRARY = 4,
    AREA_LAND = 5,
    AREA_PERMANENT = 6,
    AREA_COMBAT = 7,
    AREA_GRAVEYARD = 8,
    AREA_STACK = 9,
    AREA_TABLE = 10,
    AREA_FIZZLE = 11,
    AREA_CEASED_TO_EXIST = 12,
    AREA_REMOVED_FROM_GAME = 13,
    AREA_CLASH = 14,
    AREA_CRP = 15,
    AREA_HAND_LCP = 16,
    AREA_LCP = 17,
    AREA_PLANE_DECK = 18,
    AREA_PLANE_ACTIVE = 19,
};

// Flags of FocusHand.
constexpr uint32_t FOCUS_KEEP_BROWSER = 1u;

bool FocusHand(TableView& view, const VOR::CPlayer& player, uint32_t flags = 0,
               VOR::CPlayer* handOwner = nullptr);
void FocusTable(TableView& view, const VOR::CPlayer& player);
void FocusTableDefault(TableView& view, const VOR::CPlayer& player);
bool FocusTableFromHand(TableView& view, const VOR::CPlayer& player);
bool FocusZoneBrowser(TableView& view, const VOR::CPlayer& player, bool keepHand);
void FocusNone(TableView& view, const VOR::CPlayer& player, bool dropHand, bool dropBrowser);
bool FocusCardOnTable(TableView& view, const VOR::CPlayer& player, const VOR::CObject& card);
void ReturnFocusToTable(TableView& view, const VOR::CPlayer& player);
void DropHandFocus(TableView& view, CardRow& row);
void DropBrowserFocus(TableView& view, const VOR::CPlayer& player, bool close);

} // namespace GFX
