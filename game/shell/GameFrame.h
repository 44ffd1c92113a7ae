// GameFrame: one frame of the windowed game in its fixed order, over the steps its host (CGame)
// provides and the front end (IFrontEndFrame). In order: pending boot or restore work starts on a
// loading thread; the window is polled (an inactive window sleeps 30 ms, keeps the online
// services moving, runs the menus' update, housekeeping and render without the game lock, renders
// a minimal frame and ends the frame there); subtitles, social posting and metrics; fades, viewports, storefront callbacks and the
// cursor; saves; the front end's script flags; network and game sound; the duel pass; the menus'
// update with input (before the game lock); then under the game lock the menus' housekeeping and
// render, the in-duel messages and the engine's end of frame (render, present, input and sound);
// last the automation runner, the network duel step and the front-end flow, and the exit request
// is read. The clock is a seam, so a test's fake clock sees the inactive sleep.
#pragma once

#include "game/shell/FrontEndFrame.h"

#include <cstdint>
#include <mutex>

class IGameFrameClock {
public:
    virtual ~IGameFrameClock() = default;
    virtual void SleepMs(uint32_t ms) = 0;
};

// The host's share of the frame, one call per step, in the order the frame calls them.
class IGameFrameHost {
public:
    virtual ~IGameFrameHost() = default;
    virtual void StartPendingLoading() = 0;
    // True while the window is active; false once the window closes too (then the exit request
    // is set and the frame ends).
    virtual bool PollWindow() = 0;
    virtual void UpdateSubtitlesSocialMetrics(float seconds) = 0;
    // The inactive frame's share of the online services: their requests and state go on (no
    // frame time is counted as played or spent on a screen).
    virtual void UpdateOnlineInactive(float seconds) = 0;
    virtual void UpdateFadesViewportsCursor(float seconds) = 0;
    virtual void SaveChangedProfiles() = 0;
    virtual void ReadFrontEndFlags() = 0;
    virtual void UpdateNetworkAndSound(float seconds) = 0;
    virtual void UpdateDuel(float seconds) = 0;
    virtual void UpdateDuelMessages(float seconds) = 0;
    // Renders and presents the frame and updates input and sound (minimal: the inactive frame).
    virtual void EndEngineFrame(bool minimal) = 0;
    virtual void UpdateAutomationNetworkAndFlow(float seconds) = 0;
    virtual bool ExitRequested() const = 0;
};

class GameFrame {
public:
    static constexpr uint32_t INACTIVE_SLEEP_MS = 30;

    GameFrame(IGameFrameHost& host, IGameFrameClock& clock) : m_host(host), m_clock(clock) {}
    // The front end the frame drives (null: none yet).
    void SetFrontEnd(IFrontEndFrame* frontEnd) { m_frontEnd = frontEnd; }
    // One frame of the given length; false once the exit request is set.
    bool Run(float seconds);
    // The application object's critical section; loaders take it to hand over their results.
    std::recursive_mutex& Lock() { return m_lock; }
    // True while this frame holds the game lock (for the front end's own checks and tests).
    bool LockHeld() const { return m_lockHeld; }
    int64_t Frames() const { return m_frames; }

private:
    IGameFrameHost& m_host;
    IGameFrameClock& m_clock;
    IFrontEndFrame* m_frontEnd = nullptr;
    std::recursive_mutex m_lock;
    bool m_lockHeld = false;
    int64_t m_frames = 0;
};
