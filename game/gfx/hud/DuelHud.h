// DuelHud: the duel's own HUD objects for one presented duel — the HUD manager and the HUD
// stand-in (buttons, legend, life) — fed from the rules each frame. The shell calls Update(now)
// from its update pass and Render() from its draw pass; pointer presses on the stand-in's
// buttons and the controller's presses on the HUD items end as HUD action ids handed to the
// controller (38 the timer, 39 continue). Main thread only.
#pragma once

#include "game/gfx/hud/HudManager.h"
#include "game/gfx/hud/HudStandIn.h"
#include "game/gfx/hud/HudTimers.h"
#include "game/gfx/hud/RulesZoomHooks.h"
#include "game/gfx/hud/ZoomRecord.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QV {
class CConfigFile;
} // namespace QV

namespace VOR {
class CDuel;
class CPlayer;
} // namespace VOR

namespace GFX {

// The control prompts' legend as the HUD reads it: changed since last taken, and its lines.
class IHudPrompts {
public:
    virtual ~IHudPrompts() = default;
    virtual bool Changed() const = 0;
    virtual void Take(std::vector<std::wstring>& lines) = 0;
};

// The stand-in's facts from the rules, for one local player.
class RulesHudSource : public IHudStandInSource {
public:
    RulesHudSource(VOR::CDuel& duel, IHudPrompts* prompts) : m_duel(duel), m_prompts(prompts) {}
    void SetPlayer(VOR::CPlayer* player) { m_player = player; }
    VOR::CPlayer* Player() const { return m_player; }
    // Whether the seat of the player has a card presented to it (then no declaration shows).
    void SetPresentedCard(std::function<bool(const VOR::CPlayer&)> presented) { m_presented = std::move(presented); }

    bool GameControl(GameControlQuery& out) override;
    bool SuggestDeclaration() override;
    bool CanInterrupt() override;
    bool ClockStopped() override;
    bool PromptsChanged() const override { return m_prompts && m_prompts->Changed(); }
    void TakePrompts(std::vector<std::wstring>& lines) override;
    int32_t PlayerCount() const override;
    HudStandInPlayer Player(int32_t index) const override;
    // The camera buttons' facts (without a source: no camera buttons).
    void SetCamera(std::function<HudCameraFacts()> camera) { m_camera = std::move(camera); }
    HudCameraFacts Camera() const override { return m_camera ? m_camera() : HudCameraFacts{}; }
    // The timers the panels read (a seat's flag and the mulligan timer's alpha).
    void SetTimers(const HudTimerFeed* feed, const HudTimerInputs* inputs)
    {
        m_feed = feed;
        m_inputs = inputs;
    }

    // Whether the continue button has something to do for the player: the duel is over, or the
    // player can finish the main step, end its interrupt, or finish declaring attackers or
    // blockers, or its seat has a card presented. False without a player.
    bool IsAnyActionAvailable() const;
    // The duel is not over and holds a ready decision of the computer to pass.
    bool IsComputerPassReady() const;

private:
    VOR::CDuel& m_duel;
    IHudPrompts* m_prompts;
    VOR::CPlayer* m_player = nullptr;
    std::function<bool(const VOR::CPlayer&)> m_presented;
    std::function<HudCameraFacts()> m_camera;
    const HudTimerFeed* m_feed = nullptr;
    const HudTimerInputs* m_inputs = nullptr;
};

// The HUD timers' inputs from the rules: the step, the combat state, the top stack entry's and
// the interrupt window's progress, the window timer's share, the clock's holder, the active
// team's first player and the network; from the feed, the timer records (a timer it does not
// give stands stopped) and how many of the four seat flags are set (a seat without a player
// counts as set). The computer's thinking stays as the caller set it.
void FillHudTimerInputs(const VOR::CDuel& duel, HudTimerInputs& in, const HudTimerFeed& feed = {});
// One player as the timer kinds see it (its seat flag from the feed; set without one).
HudTimerPlayer HudTimerPlayerOf(const VOR::CDuel& duel, const VOR::CPlayer* player, const HudTimerFeed& feed = {});
// Whether the player's seat flag is set (the seat is ready).
bool HudSeatReady(const HudTimerFeed& feed, const VOR::CPlayer& player);

class DuelHud {
public:
    // hooks: the controller's side (controls, HandleControl, images, fonts, texts).
    DuelHud(VOR::CDuel& duel, IHudManagerHooks& hooks, IHudPrompts* prompts, float screenWidth, float screenHeight);
    // Our HUD configuration; false (and the panel undrawn) when it did not load.
    bool Load(const QV::CConfigFile& config);
    // The player whose buttons are shown: the first local human who is in the game (null: none).
    void ChoosePlayer();
    // The pointer's frame fields (hover, press, drag) for the next update and render.
    HudFrame& Frame() { return m_frame; }
    const HudFrame& Frame() const { return m_frame; }
    // The board's fields of the frame (the zoomed card, the panel's facts, the abilities), filled
    // before each update and render; without it only the HUD player is set.
    void SetBoardFrame(std::function<void(HudFrame&)> fill) { m_boardFrame = std::move(fill); }
    // Whether the HUD holds the seat's pad this frame: with the pointer in use, while an item is
    // highlighted (the pointer is on it); with the pointer idle, while the zoom-card panel
    // registered items. The stand-in's buttons stand in for the scripts' and are reached by the
    // flow controls, so alone they never hold the pad (the table keeps Up and Down).
    bool HoldsPad(bool pointerActive) const;
    // The zoom-card panel registered items on the last render (the stand-in's buttons aside).
    bool HasPanelItems() const;
    // The HUD player's zoom record over the rules (null until made): the caller sets the card
    // the board zoomed for the seat each frame (FollowZoomedCard).
    void MakeZoomRecord(int32_t seat, const GfxSettings* settings, std::function<float()> clock,
                        std::function<void(int32_t)> showError);
    ZoomRecord* Record() { return m_record.get(); }
    // The record's hooks over the rules (null before MakeZoomRecord).
    RulesZoomHooks* ZoomHooks() { return m_zoomHooks.get(); }
    // The record follows the card zoomed for the seat (null: none); a new card starts with its
    // first activatable ability selected. The record's own frame runs in Update.
    void FollowZoomedCard(VOR::CObject* card);
    // The duel's timer records and seat flags (see HudTimerFeed), read each update.
    void SetTimerFeed(HudTimerFeed feed) { m_feed = std::move(feed); }
    // The timer kind of a player's seat (HudTimer::GetTimerKind) and whether it should show the
    // thinking indicator, from the last update's inputs.
    int32_t TimerKindOf(const VOR::CPlayer* player) const;
    bool ThinkingOf(const VOR::CPlayer* player) const;

    void Update(float now);
    void Render();
    // A press of the pointer's button at a screen point: the stand-in's button there hands its
    // id to the controller. True when a button took it.
    bool Press(float x, float y);
    // The pad's press on the registered HUD items (walk and A).
    bool OnButtonControl() { return m_hud.OnButtonControl(); }

    const VOR::CDuel& Duel() const { return m_duel; }
    HudManager& Manager() { return m_hud; }
    const HudManager& Manager() const { return m_hud; }
    HudStandIn& StandIn() { return m_standIn; }
    RulesHudSource& Source() { return m_source; }
    float LastUpdate() const { return m_now; }
    // The timer inputs of the last update and the kind of the shown player's timer.
    const HudTimerInputs& TimerInputs() const { return m_timers; }
    int32_t TimerKind() const { return m_timerKind; }

private:
    VOR::CDuel& m_duel;
    IHudManagerHooks& m_hooks;
    HudManager m_hud;
    RulesHudSource m_source;
    HudStandIn m_standIn;
    HudFrame m_frame;
    std::function<void(HudFrame&)> m_boardFrame;
    std::unique_ptr<RulesZoomHooks> m_zoomHooks;
    std::unique_ptr<ZoomRecord> m_record;
    HudTimerFeed m_feed;
    HudTimerInputs m_timers;
    int32_t m_timerKind = HudTimer::KIND_NONE;
    float m_now = 0.0f;
};

} // namespace GFX
