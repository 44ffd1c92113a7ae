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

    HudStandIn(HudManager& hud, IHudStandInSource& source, float screenWidth, float screenHeight);

    // Reads the states, rebuilds the legend on a change and registers the visible buttons as
    // HUD items (call after the HUD manager's items were cleared for the frame).
    void Update();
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
    HudRect m_continueRect, m_timerRect;
};

} // namespace GFX
