// The played-card hooks' defaults: the seat's zoom requests, when it has them, answer alone.
#include "game/gfx/controller/ControllerHooks.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/controller/ZoomRequests.h"

namespace GFX {

bool IControllerHooks::ZoomInRecentlyPlayed(const ControllerSeat& seat)
{
    ZoomRequests* zoom = Zoom();
    // Both pointers are tested before the request is made, so a seat without a player or hooks
    // without zoom requests answer false.
    return zoom != nullptr && seat.player != nullptr && zoom->AttemptToZoomInCardRecentlyPlayed(*seat.player);
}

int32_t IControllerHooks::LastPlayedSeat() const
{
    // Zoom() is not const, so the cast is needed to call it here; the record is only read through
    // it.
    ZoomRequests* zoom = const_cast<IControllerHooks*>(this)->Zoom();
    // Without a shown card the stored seat is not reported, and -1 stands for no seat.
    return zoom != nullptr && zoom->LastPlayed().shown != nullptr ? zoom->LastPlayed().seat : -1;
}

VOR::CObject* IControllerHooks::LastPlayedCard() const
{
    ZoomRequests* zoom = const_cast<IControllerHooks*>(this)->Zoom();
    const CCard* shown = zoom != nullptr ? zoom->LastPlayed().shown : nullptr;
    return shown != nullptr ? &shown->Object() : nullptr;
}

bool IControllerHooks::IsLastPlayedRecent() const
{
    ZoomRequests* zoom = const_cast<IControllerHooks*>(this)->Zoom();
    return zoom != nullptr && zoom->IsLastPlayedRecent();
}

bool IControllerHooks::GetLastPlayedCard(const ControllerSeat& seat)
{
    ZoomRequests* zoom = Zoom();
    return zoom != nullptr && seat.player != nullptr && zoom->AttemptToGetLastPlayedCard(*seat.player);
}

bool IControllerHooks::ZoomOutLastPlayed(const ControllerSeat& seat)
{
    ZoomRequests* zoom = Zoom();
    if (zoom == nullptr || seat.player == nullptr || !zoom->AttemptToZoomOutLastPlayedCard(*seat.player)) return false;
    // Set through the returned reference, and only after the zoom out succeeded; a refused request
    // leaves the suppression as it was.
    PauseSuppress() = true;
    return true;
}

} // namespace GFX
