// The duel HUD's side of a person's seat in the window: the HUD manager's hooks over the seat's
// player controller (the seat's controls from the control layer, HUD actions run by the
// controller's HandleControl, images through the box host, fonts through the box fonts, texts
// from the text table) and the prompt legend over the controller's control prompts.
// Main thread only; the seat, host and fonts outlive these.
#pragma once

#include "game/gfx/hud/BoardHudFrame.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/HudManager.h"
#include "game/gfx/hud/RulesTooltipTexts.h"
#include "game/gfx/hud/Tooltip.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QV {
class CConfigFile;
} // namespace QV

namespace VOR {
class CPlayer;
} // namespace VOR

struct qvViewport;

namespace GFX {
class CCard;
class CDuelPresentation;
class ControlPrompts;
class FontRegistry;
class GfxSettings;
class MessageBoxHost;
class MousePointer;
class PersonSeat;
} // namespace GFX

namespace GAME {

class SeatHudHooks : public GFX::IHudManagerHooks {
public:
    SeatHudHooks(GFX::PersonSeat& seat, GFX::MessageBoxHost* images, const GFX::FontRegistry* fonts)
        : m_seat(seat), m_images(images), m_fonts(fonts)
    {
    }
    // After the seat's input pass: every control asked about remembers whether it is down, for
    // the next frame's released test.
    void EndFrame();
    // The seat plays with a pad (input kind 1).
    bool Gamepad() const;

    bool Released(int32_t control) const override;
    bool Triggered(int32_t control) const override;
    bool HandleControl(int32_t actionId) override;
    bool FindImage(const std::string& name, GFX::HudImage& out) override;
    qvFont* FindFont(const std::wstring& name) override;
    std::wstring Text(const std::string& key) const override;
    void Report(const std::string& message) override;
    // The seat's pointer this frame: the cursor in client pixels, the left button held and
    // pressed since the last FollowPointer. False without a mouse or when the seat is not at the
    // keyboard (which owns the mouse).
    struct Pointer {
        float x = 0.0f, y = 0.0f;
        bool held = false, pressed = false;
    };
    bool ReadPointer(Pointer& out) const;
    // The pointer's fields of the HUD's frame (hover on the buttons); a press on a button hands
    // its action to the controller. True when a button took the press. The pointer counts as
    // active while the mouse is the device in use (the legend's: from its move or button until a
    // key or a pad button) or a button of it is down: resting in the window while the keys walk
    // the panel's items, it neither takes their highlight off nor holds the walk.
    bool FollowPointer(GFX::DuelHud& hud);
    // The zoomed card's text stepped by the scroll thumb's drag (down or up); whether it moved.
    void SetTextScroll(std::function<bool(bool down)> step) { m_textScroll = std::move(step); }
    bool ScrollTextStep(bool down) override { return m_textScroll && m_textScroll(down); }
    // The zoomed card's text scrolled to a text entry (the highlighted ability button's).
    void SetTextScrollTo(std::function<void(int32_t entry)> to) { m_textScrollTo = std::move(to); }
    void ScrollTextTo(int32_t entry) override
    {
        if (m_textScrollTo) m_textScrollTo(entry);
    }
    // The zoom-card panel's pickable rectangles (its text area, scroll bar and ability buttons)
    // go to the drawn duel's hot spots as HUD items (kind 9, owned by these hooks), so that the
    // seat's mouse pointer picks them: clicks there run their HUD actions and the wheel scrolls
    // the zoomed card's text. Without settings nothing is registered.
    void SetHotspots(GFX::GfxSettings* settings) { m_hotspots = settings; }
    void RegisterHotspot(int32_t id, float x, float y, float w, float h, bool active) override;
    // The HUD actions handed on, in order, and how many the controller took.
    const std::vector<int32_t>& Handled() const { return m_handled; }
    int32_t Taken() const { return m_taken; }

private:
    int32_t InputIndex() const;
    GFX::PersonSeat& m_seat;
    GFX::MessageBoxHost* m_images;
    const GFX::FontRegistry* m_fonts;
    mutable std::map<int32_t, bool> m_wasDown;
    bool m_leftWasDown = false; // every control asked about, down last frame
    std::vector<int32_t> m_handled;
    int32_t m_taken = 0;
    std::function<bool(bool)> m_textScroll;
    std::function<void(int32_t)> m_textScrollTo;
    GFX::GfxSettings* m_hotspots = nullptr;
};

// A control prompt's English text: the text-table entry under the control's name
// ("CONTROL_FLOW_PLAY"), empty when there is none (the prompt then shows the name).
std::wstring PromptText(const std::string& controlName);

// The legend's lines for the device the seat plays with: each shown prompt as "<button>: <text>"
// with a pad (group 0 then group 1, glyphs in order A, B, X, Y, RT, RB, BACK), else as
// "<keys>: <text>" ("Return: Play"). Taking them lowers the prompts' changed flag; lines that
// differ from the last taken are printed as "duel legend: LINE | LINE".
class PromptLegend : public GFX::IHudPrompts {
public:
    explicit PromptLegend(GFX::ControlPrompts& prompts) : m_prompts(prompts) {}
    bool Changed() const override;
    void Take(std::vector<std::wstring>& lines) override;

private:
    GFX::ControlPrompts& m_prompts;
    std::vector<std::wstring> m_told; // the lines last printed ("duel legend: ...")
};

// The HUD timers' feed over the network game: its timer records (HUD index = the network's timer
// slot) and each seat's flag, clear while the seat decides on its opening hand. Outside a network
// game no timer is given and every seat is ready.
GFX::HudTimerFeed NetworkHudTimerFeed();

// The rules text of a card model's face for the HUD's scroll bar (world units): false without a
// face or with its back shown.
bool CardTextExtent(const GFX::CCard& card, float& height, float& visible, float& scroll);

// The screen place of a text entry of a card model seen through a viewport (the duel's): the
// entry's centre in pixels, its height and the text box's width in pixels of a 1080-line screen
// of the given height, and whether it lies inside the card's text window. False when the face has
// no such entry or a point of it lies behind the camera.
bool ProjectCardEntry(qvViewport* viewport, const GFX::CCard& card, int32_t entry, float screenHeight,
                      GFX::HudEntryAnchor& out);

// What the tooltip reads of the person's mouse pointer: the hovered card's model (the hovered
// object's, else the hovered entity's card) and whether it lies on the battlefield, the cursor,
// the pointer's active flag and whether the player's cards are still moving (busy). No hover
// reports a title and body here: text mode never opens.
GFX::TooltipPointer TooltipPointerOf(const GFX::MousePointer& pointer, const VOR::CPlayer* player,
                                     GFX::CDuelPresentation& presentation);

// The object tooltip of the person's seat in the window: the panel over the rules' card texts,
// the seat's mouse pointer, the box fonts and the game clock. The pointer's hover timer raises it
// (Raise), Render runs once a frame after the HUD's panel; the duel over, it fades out.
class DuelTooltip {
public:
    DuelTooltip(GFX::PersonSeat& seat, GFX::CDuelPresentation& presentation, const GFX::FontRegistry* fonts,
                float width, float height, std::function<float()> clock);
    // Our tooltip configuration; false at its first missing key (the panel still runs).
    bool Load(const QV::CConfigFile& config);
    // The hover timer's call: the panel in its first stage; false when refused.
    bool Raise(bool textMode);
    // Shown and not fading out (the hover timer then waits).
    bool Shown() const { return m_panel.IsVisible() && !m_panel.IsHiding(); }
    void Render();
    GFX::Tooltip& Panel() { return m_panel; }

private:
    GFX::PersonSeat& m_seat;
    GFX::RulesTooltipServices m_services;
    GFX::Tooltip m_panel;
};

} // namespace GAME
