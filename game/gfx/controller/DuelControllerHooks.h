// GFX::DuelControllerHooks: the player controller's hooks over a running duel and its table
// view: the local seats are the duel's players of kind 0 with a local input record (or the
// seats a tool names, each with its input slot), the declaration step comes from the turn
// structure, the clock from the duel's shell, message boxes from the live manager, and the hand
// controls move the seat's hand-row selection and play its selected card. ControllerBoardHooks
// runs the controller's update from the table view's per-player pass, once a frame (for the
// first player of the duel), and hands every other board call on to the next hook object.
#pragma once

#include "game/gfx/board/BoardHooks.h"
#include "game/gfx/controller/ControllerHooks.h"

#include <array>
#include <cstddef>
#include <functional>

namespace VOR {
class CDuel;
} // namespace VOR

namespace GFX {

class TableView;
class PlayerController;

// The step a row's selection takes for a control: -1 for the left controls (the stick, the
// keyboard arrow, the hand's rotation), +1 for the right ones, 0 for any other.
int32_t RowSelectionStepOf(int32_t control);

class DuelControllerHooks : public IControllerHooks {
public:
    DuelControllerHooks(VOR::CDuel& duel, TableView* table) : m_duel(duel), m_table(table) {}

    // Serves a seat from the given input slot whatever its player's kind (a tool that plays a
    // computer seat by script); -1 stops.
    void ServeSeat(int32_t seat, int32_t inputIndex) { m_served[std::size_t(seat & 3)] = inputIndex; }
    void SetPaused(bool paused) { m_paused = paused; }
    int32_t Pauses() const { return m_pauses; }
    // The application's own pause, when it has one (the game's in-game menu): the start button
    // toggles it and the controller waits while it is on. Without it the hooks keep a flag.
    void SetPauseHandler(std::function<bool()> paused, std::function<void()> toggle)
    {
        m_pausedBy = std::move(paused);
        m_togglePause = std::move(toggle);
    }

    // Whether the person is looking at the ended duel's battlefield (the game's end screen lets
    // them): the controller then draws no prompts or arrows and the pointer does not act.
    void SetEndGameViewHandler(std::function<bool()> viewed) { m_endGameViewedBy = std::move(viewed); }
    // What shows the ended duel's result now (FLOW_END_GAME_MENU); none: nothing.
    void SetEndGameLeaveHandler(std::function<bool()> leave) { m_endGameLeave = std::move(leave); }
    bool ShowEndGameResult() override { return m_endGameLeave && m_endGameLeave(); }

    ControllerGate Gate() const override;
    float Now() const override;
    bool IsDuelOver() const override;
    void TogglePause() override
    {
        if (m_togglePause) m_togglePause();
        else m_paused = !m_paused;
        ++m_pauses;
    }
    int32_t LocalSeats(std::array<ControllerSeat, 4>& out) const override;
    int32_t DeclarationStep() const override;
    bool IsActiveTeam(const ControllerSeat& seat) const override;
    bool InterruptWindowOpen() const override;
    bool HandControl(const ControllerSeat& seat, int32_t control, float value) override;
    // The first player of the next team in the duel's order that is not the seat's.
    VOR::CPlayer* AttackAllTarget(const ControllerSeat& seat) const override;

protected:
    VOR::CDuel& Duel() const { return m_duel; }
    TableView* Table() const { return m_table; }

private:
    VOR::CDuel& m_duel;
    TableView* m_table = nullptr;
    std::array<int32_t, 4> m_served{-1, -1, -1, -1};
    bool m_paused = false;
    int32_t m_pauses = 0;
    std::function<bool()> m_pausedBy;
    std::function<void()> m_togglePause;
    std::function<bool()> m_endGameViewedBy;
    std::function<bool()> m_endGameLeave;
};

class ControllerBoardHooks : public IBoardHooks {
public:
    ControllerBoardHooks(PlayerController& controller, IBoardHooks* next = nullptr) : m_controller(controller), m_next(next) {}

    void ControllerUpdate(const VOR::CPlayer& player) override;
    int32_t QueryPresenterUpdate(const VOR::CPlayer& p) override { return m_next ? m_next->QueryPresenterUpdate(p) : QUERY_CONTINUE; }
    void QueryPresenterFrameHook() override
    {
        if (m_next) m_next->QueryPresenterFrameHook();
    }
    void UpdateCardBoxes() override
    {
        if (m_next) m_next->UpdateCardBoxes();
    }
    void HideAllBoardArrows() override
    {
        if (m_next) m_next->HideAllBoardArrows();
    }
    void CloseHintBoxes(const VOR::CPlayer& p) override
    {
        if (m_next) m_next->CloseHintBoxes(p);
    }
    void PlaySound(int32_t id) override
    {
        if (m_next) m_next->PlaySound(id);
    }
    void ShowPlayError(const VOR::CPlayer& p, int32_t code, const std::array<uint32_t, 4>& reasons) override;
    bool IsNetworkClient() const override { return m_next && m_next->IsNetworkClient(); }
    void SendPlayRequest(const VOR::CPlayer& p, const VOR::CObject& o) override
    {
        if (m_next) m_next->SendPlayRequest(p, o);
    }
    void StartCombatDamageEffects(const VOR::CObject& o, int32_t amount) override
    {
        if (m_next) m_next->StartCombatDamageEffects(o, amount);
    }
    void StopCombatEffects(const VOR::CObject& o) override
    {
        if (m_next) m_next->StopCombatEffects(o);
    }
    void ShowDamageAssignInstructions(const VOR::CPlayer& p, int32_t amount) override
    {
        if (m_next) m_next->ShowDamageAssignInstructions(p, amount);
    }
    void CloseDamageAssignBox(const VOR::CPlayer& p) override
    {
        if (m_next) m_next->CloseDamageAssignBox(p);
    }
    void ZoomToCard(const VOR::CObject& card, const VOR::CPlayer* player) override
    {
        if (m_next) m_next->ZoomToCard(card, player);
    }
    int32_t Updates() const { return m_updates; }
    int32_t PlayErrors() const { return m_playErrors; }

private:
    PlayerController& m_controller;
    IBoardHooks* m_next = nullptr;
    int32_t m_updates = 0;
    int32_t m_playErrors = 0;
};

} // namespace GFX
