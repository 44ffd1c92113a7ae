// GFX::CZoneBrowser: the zone browser, a seat's look through a pile (library, graveyard, exile)
// in the seat's browser row. Opening it moves the seat's focus into the browser; closing it, or
// the row closing itself once emptied, returns the focus to the table.
//
// What a caller must know:
// - It works on the table view's rows and focus (borrowed; the view outlives it).
// - Update runs once a frame with the game clock and steps every seat's browser row.
#pragma once

#include <cstdint>

namespace VOR {
class CPlayer;
} // namespace VOR

namespace GFX {

class TableView;

class CZoneBrowser {
public:
    explicit CZoneBrowser(TableView& view) : m_view(view) {}

    // Opens the player's browser on a pile of the owner (null: the player's own); the same pile
    // open already closes it. False when the pile cannot be shown (no such pile, empty).
    bool OpenOrClose(const VOR::CPlayer& player, int32_t zone, VOR::CPlayer* owner = nullptr);
    // Closes the player's browser on whatever pile it shows, the focus back on the table; false
    // when it was not open.
    bool Close(const VOR::CPlayer& player);
    // True while a browser row is opening, sliding or has a request out.
    bool Update(float now);
    bool IsOpen(const VOR::CPlayer& player) const;

private:
    TableView& m_view;
};

} // namespace GFX
