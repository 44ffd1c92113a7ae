#include "rules/duel/DuelServices.h"

#include "rules/duel/SavedDuel.h"

#include "engine/system/Clock.h"

#include <cstring>
#include <ctime>

namespace VOR {

bool CHeadlessShell::IsRulesThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    return self == m_mainThread || (m_loaderThread != std::thread::id{} && self == m_loaderThread);
}

int64_t CHeadlessShell::CalendarSeconds() const
{
    if (m_calendar >= 0) return m_calendar;
    const std::time_t now = std::time(nullptr);
    return now < 0 ? 0 : static_cast<int64_t>(now);
}

float CHeadlessShell::FrameSeconds() const
{
    return m_frameSeconds >= 0.0f ? m_frameSeconds : qv_GetFrameSeconds();
}

float CHeadlessShell::GameClockSeconds() const
{
    return m_frameSeconds >= 0.0f ? m_gameClock : qv_Time_Seconds();
}

float DifficultyRow::Float(int32_t field) const
{
    const int32_t word = Int(field);
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

CHeadlessShell& HeadlessShell()
{
    static CHeadlessShell shell;
    return shell;
}

DuelServices DuelServices::Resolved() const
{
    static CHeadlessPresentation presentation;
    static CHeadlessTutorial tutorial;
    static CHeadlessNetwork network;
    static CHeadlessAutomation automation;
    static CHeadlessPlayerData playerData;
    static CHeadlessComputerOpponent computerOpponent;
    static CHeadlessEvents events;
    static CHeadlessSavedDuelHost saves;

    DuelServices out = *this;
    if (!out.shell) out.shell = &HeadlessShell();
    if (!out.presentation) out.presentation = &presentation;
    if (!out.tutorial) out.tutorial = &tutorial;
    if (!out.network) out.network = &network;
    if (!out.automation) out.automation = &automation;
    if (!out.playerData) out.playerData = &playerData;
    if (!out.computer) out.computer = &computerOpponent;
    if (!out.events) out.events = &events;
    if (!out.saves) out.saves = &saves;
    return out;
}

} // namespace VOR
