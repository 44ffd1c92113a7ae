// HudStandIn: the duel's own HUD buttons, prompt legend and life totals, drawn through the 2-D
// queue until the in-duel status screen draws them. The continue button shows the HUD manager's
// game-control state (its label by state: continue, attack, no attack, illegal attack, block, no
// blocks, illegal block) and yields HUD action 39; the timer button shows the timer state and
// yields 38 (hidden while nobody may stop the clock). The legend is rebuilt only when the
// prompts report a change. Both buttons are registered as HUD items each frame, so the
// controller's highlight walk and the pointer reach them like the zoom-card panel's buttons.
// Main thread only.
#pragma once

#include "game/gfx/hud/HudManager.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace GFX {

struct HudStandInPlayer {
    std::wstring name;
    int32_t life = 0;
    int32_t poison = 0;
    // The seat still decides on its opening hand (its seat flag clear): its panel shows the
    // mulligan timer, drawn with the timer's alpha (0-255).
    bool deciding = false;
    float mulliganAlpha = 0.0f;
};

// The table camera as the camera buttons show it: whether the view from above can be had and
// is on, and whether the camera can go to another player's side.
struct HudCameraFacts {
    bool aerialView = false;
    bool aerialOn = false;
    bool otherSides = false;
};

// What the stand-in reads from the duel each frame, for the mouse pointer's player.
class IHudStandInSource {
public:
    virtual ~IHudStandInSource() = default;
    // false: no player to show the buttons for (the buttons are then not drawn).
    virtual bool GameControl(GameControlQuery& out) = 0;
    // The team's declaration check for the current declaration step (true: it stands).
    virtual bool SuggestDeclaration() = 0;
    virtual bool CanInterrupt() = 0;
    virtual bool ClockStopped() = 0;
    // The prompt legend: changed since last taken, and its lines (taking them clears the flag).
    virtual bool PromptsChanged() const = 0;
    virtual void TakePrompts(std::vector<std::wstring>& lines) = 0;
    virtual int32_t PlayerCount() const = 0;
    virtual HudStandInPlayer Player(int32_t index) const = 0;
    // The camera the person looks through; a duel without one shows no camera buttons.
    virtual HudCameraFacts Camera() const { return {}; }
};

struct HudRect {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    bool Contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

class HudStandIn {
public:
    // The label index (HudManager::LABEL_KEYS) of each game-control state 0..7.
    static constexpr std::array<int32_t, 8> CONTINUE_LABEL = {0, 20, 21, 22, 17, 18, 19, 0};
    static constexpr int32_t LABEL_STOP_TIMER = 6, LABEL_TIMER_STOPPED = 7;
    // The camera buttons' hot spots: the view from above (shown while it is off) and back to the
    // player's view (while it is on), the camera on the previous and on the next player's side.
    // The controller's pointer pass acts on a click on them.
    static constexpr int32_t SPOT_AERIAL_VIEW = 22, SPOT_PLAYER_VIEW = 23, SPOT_PREVIOUS_PLAYER = 24, SPOT_NEXT_PLAYER = 25;
    static constexpr const char* AERIAL_VIEW_KEY = "HUD_MANAGER_AERIAL_VIEW";
    static constexpr const char* PLAYER_VIEW_KEY = "HUD_MANAGER_PLAYER_VIEW";

    HudStandIn(HudManager& hud, IHudStandInSource& source, float screenWidth, float screenHeight);

    // Reads the states, rebuilds the legend on a change and registers the visible buttons as
    // HUD items (call after the HUD manager's items were cleared for the frame), and the camera
    // buttons as hot spots 22 to 25. frame: the pointer over a camera button highlights it (its
    // button held: pressed); without one they are drawn plain.
    void Update(const HudFrame* frame = nullptr);
    void Render();
    // The HUD action id of the button at a screen point, -1 for none.
    int32_t ButtonAt(float x, float y) const;

    int32_t GameControlState() const { return m_gameControl; }
    int32_t TimerState() const { return m_timer; }
    bool ButtonsShown() const { return m_shown; }
    const std::wstring& ContinueLabel() const;
    const std::wstring& TimerLabel() const;
    const std::vector<std::wstring>& Legend() const { return m_legend; }
    // The players' panels as the last update read them.
    const std::vector<HudStandInPlayer>& Players() const { return m_players; }
    // The mulligan timer's bar in the panel of a deciding player (panel index), zero otherwise.
    HudRect MulliganBar(size_t index) const;
    int32_t LegendRebuilds() const { return m_legendRebuilds; }
    const HudRect& ContinueRect() const { return m_continueRect; }
    const HudRect& TimerRect() const { return m_timerRect; }
    // A camera button shown this frame and where (22 to 25); false when it is not shown.
    bool CameraSpot(int32_t id, HudRect& out) const;
    // Whether the players' panels (life, poison, the mulligan timer's bar) are drawn here; off
    // where the duel screen's HUD script draws them. On until set.
    void SetPlayersDrawn(bool drawn) { m_playersDrawn = drawn; }
    bool PlayersDrawn() const { return m_playersDrawn; }
    // Whether the continue, timer and camera buttons are drawn and picked here; off where the
    // duel screen's HUD script shows its own (the states are still read each update, for the
    // script's call-backs). On until set.
    void SetButtonsDrawn(bool drawn) { m_buttonsDrawn = drawn; }
    bool ButtonsDrawn() const { return m_buttonsDrawn; }

private:
    void DrawButton(const HudRect& r, int32_t state, bool interrupted, const std::wstring& label);

    HudManager& m_hud;
    IHudStandInSource& m_source;
    float m_w, m_h, m_s;
    bool m_shown = false;
    int32_t m_gameControl = 0, m_timer = -1;
    std::vector<std::wstring> m_legend;
    int32_t m_legendRebuilds = 0;
    std::vector<HudStandInPlayer> m_players;
    bool m_playersDrawn = true;
    bool m_buttonsDrawn = true;
    HudRect m_continueRect, m_timerRect;
    // The camera buttons, in hot-spot order 22..25: shown, where, and their state words.
    struct CameraButton {
        bool shown = false;
        HudRect rect;
        int32_t state = HudManager::BUTTON_NORMAL;
    };
    std::array<CameraButton, 4> m_camera{};
    std::wstring m_aerialLabel, m_playerLabel;
    void PlaceCameraButtons(const HudFrame* frame);
};

} // namespace GFX
