/*
 * Turns the engine's control states into the released and triggered edges the menu reads, draws
 * its text with the default font, and connects the computer opponent's entries to the opponent
 * itself. Input is sampled: NextFrame stores which controls are down, and the queries compare that
 * sample with the one before. NextFrame therefore has to run once a frame, ahead of the menu's
 * reading.
 */
#include "game/automation/DebugMenuDevices.h"

#include "ai/ComputerOpponent.h"
#include "engine/input/ControlMappings.h"
#include "engine/render/Font.h"
#include "engine/render/TextDraw.h"
#include "engine/system/Log.h"
#include "game/automation/AutomationScript.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr int32_t DEBUG_CONTROL = 133;
}

ControlDebugInput::ControlDebugInput(DownSource down, IndexSource index) : m_down(std::move(down)), m_index(std::move(index))
{
    // An empty source falls back to the engine's controls; a caller that passes its own can drive
    // the menu without them.
    if (!m_down) m_down = [](int32_t i) { return qv_Control_IsDown(i, -1) != 0; };
    if (!m_index) m_index = [](const char* name) { return int32_t(qv_Control_FindControl(name)); };
}

// Controls 2 to 7 take slots 0 to 5 and the debug control the last one, so 5 gives 3. Others give
// -1, which the queries answer with false.
int32_t ControlDebugInput::slotOf(int32_t control)
{
    if (control >= 2 && control <= 7) return control - 2;
    return control == DEBUG_CONTROL ? int32_t(CONTROLS) - 1 : -1;
}

int32_t ControlDebugInput::IndexOf(int32_t control) const
{
    const char* name = control == DEBUG_CONTROL ? "DEBUG_MENU" : AutomationNames::MenuControlName(control);
    return name ? m_index(name) : -1;
}

void ControlDebugInput::NextFrame()
{
    // The old sample must be kept before the loop overwrites it, or no edge would ever show.
    m_before = m_now;
    for (int32_t control : {2, 3, 4, 5, 6, 7, DEBUG_CONTROL}) {
        const int32_t index = IndexOf(control);
        // A control without a name or mapping has a negative index and counts as up.
        m_now[size_t(slotOf(control))] = index >= 0 && m_down(index);
    }
}

bool ControlDebugInput::IsReleased(int32_t control) const
{
    const int32_t slot = slotOf(control);
    return slot >= 0 && m_before[size_t(slot)] && !m_now[size_t(slot)];
}

bool ControlDebugInput::IsTriggered(int32_t control) const
{
    const int32_t slot = slotOf(control);
    return slot >= 0 && m_now[size_t(slot)] && !m_before[size_t(slot)];
}

void ControlDebugInput::ClearAll()
{
    // What is held now counts as up from here on: nothing is released or triggered by it.
    m_now.fill(false);
    m_before.fill(false);
}

void FontDebugCanvas::DrawText(float x, float y, uint32_t colour, float scale, const std::string& text)
{
    qvFont* font = qv_Font_GetDefault();
    if (!font) return;
    // The default font is shared, so its look is copied before the setters run and put back after
    // printing.
    const int preset = font->preset;
    const uint32_t blend = font->blend;
    uint32_t corners[4];
    std::copy(std::begin(font->corners), std::end(font->corners), corners);
    const float scaleX = font->scaleX, scaleY = font->scaleY;
    qv_Font_SetColour(font, colour);
    qv_Font_SetScaleXY(font, scale, scale);
    qv_Font_Print(font, 0, x, y, text);
    // The font's own colour and scale again, as the other users of the default font set them.
    font->scaleX = scaleX;
    font->scaleY = scaleY;
    font->preset = preset;
    font->blend = blend;
    std::copy(std::begin(corners), std::end(corners), font->corners);
}

float FontDebugCanvas::LineHeight() const
{
    const qvFont* font = qv_Font_GetDefault();
    // Uses the font's own scale, not the one given to DrawText: height 20 at scaleY 1.5 gives 30.
    return font && font->lineHeight > 0.0f ? font->lineHeight * font->scaleY : 16.0f;
}

// Each switch asks for the opponent when called, so it may appear or change after binding; the
// source itself must not be empty.
void BindComputerSwitches(DebugMenuServices& services, std::function<AI::CComputerOpponent*()> opponent)
{
    services.computerBenchmark = [opponent](bool on) {
        AI::CComputerOpponent* computer = opponent();
        if (!computer) return false;
        // Figures are read before benchmarking is switched off, and logged only if it was running.
        if (!on && computer->IsBenchmarking()) {
            const AI::ComputerBenchmark figures = computer->GetBenchmark();
            // 4 decisions in 2 s average 0.5 s; with none, the test avoids dividing by zero.
            const double average = figures.decisions > 0 ? figures.totalSeconds / double(figures.decisions) : 0.0;
            qv_ScriptLog_Printf("AI benchmark: %lld decisions, %.3f s thinking, %.3f s each, longest %.3f s",
                                static_cast<long long>(figures.decisions), figures.totalSeconds, average, figures.longestSeconds);
        }
        computer->SetBenchmarking(on);
        return true;
    };
    services.computerNoTimeOut = [opponent](bool on) {
        AI::CComputerOpponent* computer = opponent();
        if (!computer) return false;
        computer->SetNoTimeOut(on);
        return true;
    };
    services.computerStepMode = [opponent](int32_t mode) {
        AI::CComputerOpponent* computer = opponent();
        return computer && computer->SetStepMode(mode);
    };
    services.computerStep = [opponent] {
        AI::CComputerOpponent* computer = opponent();
        return computer && computer->Step();
    };
}
