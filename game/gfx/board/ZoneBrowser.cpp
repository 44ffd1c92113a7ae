/*
 * Opens, closes and steps the row in which a seat looks through a pile, keeping the seat's focus
 * in line with it. The state lives in the table view's rows, so an open browser is just a row that
 * is not closed. Closing by request drops the browser focus and then returns it to the table,
 * while Update does only the second step for a row that closed itself.
 */
#include "game/gfx/board/ZoneBrowser.h"

#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableView.h"

#include "rules/duel/Player.h"
#include "rules/duel/ZoneContainers.h"

namespace GFX {

bool CZoneBrowser::OpenOrClose(const VOR::CPlayer& player, int32_t zone, VOR::CPlayer* owner)
{
    VOR::CPlayer* pileOwner = owner != nullptr ? owner : const_cast<VOR::CPlayer*>(&player);
    CardRow& row = m_view.GetBrowserRow(player.GetSeatIndex());
    // Owner and zone must both match to count as the same pile; a request for another pile goes on
    // and reuses this row.
    if (row.state != CardRow::STATE_CLOSED && row.player == pileOwner && row.zone == zone) {
        DropBrowserFocus(m_view, player, true);
        ReturnFocusToTable(m_view, player);
        return true;
    }
    if (zone != VOR::ZONE_LIBRARY && zone != VOR::ZONE_GRAVEYARD && zone != VOR::ZONE_EXILE)
        return false;
    if (!row.Begin(pileOwner, zone))
        return false;
    row.state = CardRow::STATE_BROWSER;
    return FocusZoneBrowser(m_view, player, false);
}

bool CZoneBrowser::Close(const VOR::CPlayer& player)
{
    if (!IsOpen(player))
        return false;
    DropBrowserFocus(m_view, player, true);
    ReturnFocusToTable(m_view, player);
    return true;
}

bool CZoneBrowser::Update(float now)
{
    bool busy = false;
    for (int32_t seat = 0; seat < TableView::SEATS; ++seat) {
        CardRow& row = m_view.GetBrowserRow(seat);
        if (row.state == CardRow::STATE_CLOSED)
            continue;
        // Read before the row steps, so the frame on which a movement ends still counts as busy.
        busy = busy || row.opening || row.GetFanOffset() > 0.0f || row.IsBusy();
        row.Update(now);
        // A row that closed itself (emptied) hands the seat back to the table.
        const VOR::CPlayer* player = m_view.PlayerAtSeat(seat);
        if (row.state == CardRow::STATE_CLOSED && m_view.GetSeatFocus(seat).area == AREA_BROWSER && player != nullptr)
            ReturnFocusToTable(m_view, *player);
    }
    return busy;
}

bool CZoneBrowser::IsOpen(const VOR::CPlayer& player) const
{
    return m_view.GetBrowserRow(player.GetSeatIndex()).state != CardRow::STATE_CLOSED;
}

} // namespace GFX
