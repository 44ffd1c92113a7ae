#pragma once
// The seat's zoom HUD over a presented duel whose every frame also updates and draws the HUD over
// the quiet hooks (the fixture's hudHooks, for MakeSeatZoomHud).
#include "tests/game/gfx/SeatZoomHud.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/hud/DuelHud.h"

namespace gfx_test {

// The HUD's side without a window: nothing pressed, every image found, nothing drawn.
class QuietHudHooks : public UndrawnHudHooks {
public:
    bool Released(int32_t) const override { return false; }
    bool Triggered(int32_t) const override { return false; }
    bool HandleControl(int32_t) override { return false; }
};

class DrawnSeatZoomHudFixture : public SeatZoomHudFixture {
protected:
    // A thirtieth of a second of the duel's clock and the HUD's, the rules' work, then the
    // presentation and the HUD (once made).
    void Frame() override
    {
        now += 1.0f / 30.0f;
        shell.AdvanceGameClock(1.0f / 30.0f);
        Work();
        presentation.Update(shell.GameClockSeconds());
        if (hud) {
            hud->Update(now);
            hud->Render();
        }
    }

    QuietHudHooks hudHooks;
};

} // namespace gfx_test
