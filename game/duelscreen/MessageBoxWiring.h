// The message boxes' host wired to what lies above the duel presentation: the seats' device
// kinds from the game's controls (CInput), the boxes' sounds through the game's sound manager
// (its numbered events; one it has no sound for plays nothing, and the pitch is not applied),
// and the online metrics' message-box events (3 when an info box opens, 2 when a hint box
// closes). The duel builder calls WireMessageBoxHost once when it makes the host; the metrics
// object lives as long as the host.
// SeatBoxWiring gives the host its neighbours on a person's seat: the seat serves the controller
// calls (GFX::SeatBoxController, with the window's in-game menu and the seat's activator when the
// window gives them), the duel's hint manager the hint-box calls, and a lesson's box
// presentation hears of its boxes closing. While the seat's opening hand is undecided, the seat's
// mulligan box shows it (the game flow's part: BeforeBoxesUpdate, once a frame).
// The target that calls WireMessageBoxHost links game_gfx_hud, game_input, game_online and
// game_shell; one that uses SeatBoxWiring links game_gfx_controller and game_tutorial.
#pragma once

#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/SeatBoxController.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/MessageBoxHost.h"
#include "game/online/GameMetrics.h"
#include "game/shell/GameSoundManager.h"
#include "game/shell/Input.h"
#include "game/tutorial/MessageBoxTutorialPresentation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace GAME {

class MessageBoxMetrics : public GFX::IBoxMetrics {
public:
    // The game flow's game type the events are filed under.
    void SetFlowGameType(int32_t type) { m_flowGameType = type; }
    void BoxShown(const VOR::CPlayer& primary, const VOR::CCardSpec* focused) override
    {
        VOR::Metrics::RecordMessageBoxShown(primary, focused, m_flowGameType);
    }
    void HintClosed(const VOR::CPlayer& primary, const VOR::CCardSpec* focused, int32_t metricsValue, int32_t button) override
    {
        VOR::Metrics::RecordMessageBoxClosed(11, primary, focused, metricsValue, button, m_flowGameType);
    }

private:
    int32_t m_flowGameType = 0;
};

inline void WireMessageBoxHost(GFX::MessageBoxHost& host, MessageBoxMetrics& metrics)
{
    host.SetDeviceKinds([](int32_t seat) {
        const CInput* input = CInput::Get();
        return input ? input->SeatDeviceKind(seat) : -1;
    });
    host.SetSoundOutput([](int32_t event, float pitch) {
        if (GameSoundManager* sounds = GameSoundManager::Get()) sounds->PlaySoundEvent(event, pitch);
    });
    host.SetMetrics(&metrics);
}

// The host's controller, hint manager and tutorial over a person's seat of an attached
// DuelMessageBoxes. Wire after the boxes and the seat are attached; Unwire before either goes
// (the destructor does). A tutorial box that closes is told to the lesson's box presentation
// after the boxes' frame (AfterBoxesUpdate), never from inside the box's own close, where the
// lesson may be closing it itself.
class SeatBoxWiring {
public:
    SeatBoxWiring() = default;
    ~SeatBoxWiring() { Unwire(); }
    SeatBoxWiring(const SeatBoxWiring&) = delete;
    SeatBoxWiring& operator=(const SeatBoxWiring&) = delete;

    // What opens the window's in-game menu for a player, and the seat's activator (its zoom
    // record, looked up at each call: null while there is none); kept for every later Wire.
    void SetInGameMenu(std::function<void(VOR::CPlayer*)> open)
    {
        m_openMenu = std::move(open);
        if (m_controller) m_controller->SetInGameMenu(m_openMenu);
    }
    void SetActivator(std::function<GFX::ZoomRecord*()> activator)
    {
        m_activator = std::move(activator);
        if (m_controller) m_controller->SetActivator(m_activator);
    }

    // seat, hints and lesson may each be null (that neighbour stays unfilled); hints is attached
    // to the duel here and detached by Unwire.
    void Wire(GFX::DuelMessageBoxes& boxes, VOR::CDuel& duel, GFX::CDuelPresentation& presentation, GFX::PersonSeat* seat,
              GFX::DuelHints* hints, tutorial::MessageBoxTutorialPresentation* lesson)
    {
        Unwire();
        m_boxes = &boxes;
        GFX::MessageBoxHost& host = boxes.Host();
        if (seat) {
            m_seat = seat;
            m_controller = std::make_unique<GFX::SeatBoxController>(*seat, presentation);
            m_controller->SetInGameMenu(m_openMenu);
            m_controller->SetActivator(m_activator);
            host.SetController(m_controller.get());
        }
        if (hints) {
            m_hints = hints;
            hints->Attach(duel, presentation);
        }
        if (lesson) {
            m_lesson = lesson;
            host.SetTutorialHook([this] { m_tutorialBoxClosed = true; });
        }
    }
    void Unwire()
    {
        if (!m_boxes) return;
        GFX::MessageBoxHost& host = m_boxes->Host();
        if (m_controller && host.Controller() == m_controller.get()) host.SetController(nullptr);
        if (m_hints) m_hints->Detach();
        if (m_lesson) host.SetTutorialHook(nullptr);
        m_controller.reset();
        m_seat = nullptr;
        m_hints = nullptr;
        m_lesson = nullptr;
        m_tutorialBoxClosed = false;
        m_boxes = nullptr;
    }
    // Once a frame before the boxes' update: the mulligan box asks the seat's player to keep or
    // mulligan while its opening hand is undecided (its texts follow the hand in place), and goes
    // once the hand is decided, however that came.
    void BeforeBoxesUpdate()
    {
        if (!m_seat || !m_hints || !m_seat->Attached()) return;
        VOR::CPlayer* player = m_seat->Hooks().Player();
        if (!player) return;
        if (m_seat->Hooks().MulliganOpen()) m_hints->Hints().ShowMulligan(player);
        else if (m_hints->Hints().SeatBoxOf(player)) m_hints->Hints().CloseSeatBox(player, 1);
    }
    // Once a frame after the boxes' update.
    void AfterBoxesUpdate()
    {
        if (!m_tutorialBoxClosed) return;
        m_tutorialBoxClosed = false;
        if (m_lesson) m_lesson->Update();
    }
    GFX::SeatBoxController* Controller() const { return m_controller.get(); }

private:
    GFX::DuelMessageBoxes* m_boxes = nullptr;
    GFX::PersonSeat* m_seat = nullptr;
    std::unique_ptr<GFX::SeatBoxController> m_controller;
    std::function<void(VOR::CPlayer*)> m_openMenu;
    std::function<GFX::ZoomRecord*()> m_activator;
    GFX::DuelHints* m_hints = nullptr;
    tutorial::MessageBoxTutorialPresentation* m_lesson = nullptr;
    bool m_tutorialBoxClosed = false;
};

} // namespace GAME
