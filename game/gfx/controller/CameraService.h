// GFX::ICameraService: what the controller asks of the table camera the person looks through —
// the view from above toggled, the camera on the next or previous player's side, and whose side
// it shows. The screen's camera buttons (hot spots 22 to 25) and the right-button menu's camera
// entries act through it. Main thread only.
#pragma once

namespace VOR {
class CPlayer;
} // namespace VOR

namespace GFX {

class ICameraService {
public:
    virtual ~ICameraService() = default;
    // Whether the camera can go to the view from above and back.
    virtual bool HasAerialView() const = 0;
    virtual bool AerialView() const = 0;
    // The view from above on, or back to the player's view; false when nothing changed.
    virtual bool ToggleAerialView() = 0;
    // The camera on the next (true) or previous (false) player's side in seat order; false when
    // no other player's side can be shown.
    virtual bool MoveToPlayer(bool next) = 0;
    // The player whose side the camera shows (null: none).
    virtual const VOR::CPlayer* ViewedPlayer() const = 0;
};

} // namespace GFX
