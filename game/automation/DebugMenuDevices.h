// The debug menu's real controls, drawing and computer-opponent switches, for the windowed game: the menu's control numbers
// read through the control table (the front end's controls by name, the debug control as
// "DEBUG_MENU" when the table has one), released meaning down last frame and up now; lines of
// text drawn with the default font into the frame's 2-D queue.
//
// What a caller must know:
// - Main thread only. ControlDebugInput::NextFrame runs once a frame before the menu's update
//   (it reads every control's state for the frame); a control the table does not hold is never
//   down.
// - FontDebugCanvas sets the default font's colour and scale for each line and puts back what
//   it had after it.
#pragma once

#include "game/automation/DebugMenu.h"

namespace AI {
class CComputerOpponent;
}

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class ControlDebugInput : public IDebugMenuInput {
public:
    // Whether a control of the table (by index) is down now; by default the control table's
    // answer for any player.
    using DownSource = std::function<bool(int32_t index)>;
    using IndexSource = std::function<int32_t(const char* name)>;
    ControlDebugInput(DownSource down = nullptr, IndexSource index = nullptr);

    void NextFrame();
    bool IsReleased(int32_t control) const override;
    bool IsTriggered(int32_t control) const override;
    void ClearAll() override;

    // The table index a menu control number reads (-1: none).
    int32_t IndexOf(int32_t control) const;

private:
    static constexpr size_t CONTROLS = 8; // 2..7 and the debug control
    static int32_t slotOf(int32_t control);
    DownSource m_down;
    IndexSource m_index;
    std::array<bool, CONTROLS> m_now = {};
    std::array<bool, CONTROLS> m_before = {};
};

class FontDebugCanvas : public IDebugMenuCanvas {
public:
    FontDebugCanvas(int32_t width, int32_t height) : m_width(width), m_height(height) {}
    void DrawText(float x, float y, uint32_t colour, float scale, const std::string& text) override;
    float LineHeight() const override;
    int32_t Width() const override { return m_width; }
    int32_t Height() const override { return m_height; }
    void SetSize(int32_t width, int32_t height)
    {
        m_width = width;
        m_height = height;
    }

private:
    int32_t m_width;
    int32_t m_height;
};

// Entries 15, 20 and 22 over the computer opponent the source gives (null: none, the entries do
// nothing): benchmarking (its figures logged when it goes off), no time-out, step mode and its
// steps.
void BindComputerSwitches(DebugMenuServices& services, std::function<AI::CComputerOpponent*()> opponent);
