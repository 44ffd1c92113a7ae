/*
 * Drives one frame by calling the host's steps and the front end in a fixed order, with the menus'
 * update, duel messages and end of frame under the game lock.
 */
#include "game/shell/GameFrame.h"

bool GameFrame::Run(float seconds)
{
    ++m_frames;
    m_host.StartPendingLoading();
    if (!m_host.PollWindow()) {
        // PollWindow answers false for a closed window as well as an inactive one, so the exit
        // request tells them apart before sleeping.
        if (m_host.ExitRequested()) return false;
        // In the background: the menus keep their state moving at a low rate, without the lock.
        m_clock.SleepMs(INACTIVE_SLEEP_MS);
        m_host.UpdateOnlineInactive(seconds);
        if (m_frontEnd) {
            m_frontEnd->UpdateInput(seconds);
            m_frontEnd->UpdateMenus(seconds);
        }
        m_host.EndEngineFrame(true);
        return !m_host.ExitRequested();
    }
    m_host.UpdateSubtitlesSocialMetrics(seconds);
    m_host.UpdateFadesViewportsCursor(seconds);
    m_host.SaveChangedProfiles();
    m_host.ReadFrontEndFlags();
    m_host.UpdateNetworkAndSound(seconds);
    m_host.UpdateDuel(seconds);
    if (m_frontEnd) m_frontEnd->UpdateInput(seconds);
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_lockHeld = true;
        if (m_frontEnd) m_frontEnd->UpdateMenus(seconds);
        m_host.UpdateDuelMessages(seconds);
        m_host.EndEngineFrame(false);
        // Cleared while the guard still holds the mutex, so the flag is never true after release.
        m_lockHeld = false;
    }
    m_host.UpdateAutomationNetworkAndFlow(seconds);
    return !m_host.ExitRequested();
}
