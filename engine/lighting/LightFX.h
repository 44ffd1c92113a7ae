// Keyboard and case lighting: a queue of colour effects (solid colours with a fade, waves and
// pulses) that a worker thread steps every 75 ms, the oldest first, sending each colour that
// differs from the last to a lighting back end. This platform has no lighting device: the
// recording back end keeps and logs every colour with its time. A back end that fails to start
// leaves the manager unavailable, and every push is refused. Pushes and pops may come from any
// thread; the queue is under the manager's lock. The clock is injected, so tests run on their
// own time. Colours are packed as brightness, red, green, blue from the top byte down.
#pragma once

#include "engine/system/Thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace AlienwareFX {

constexpr uint32_t LFX_ALL_LOCATIONS = 0x7ffffff;
constexpr uint32_t LFX_ACTION_COLOR = 3;
constexpr uint32_t LFX_FULL_BRIGHT = 0xff000000u;
constexpr uint32_t LFX_STEP_MS = 75;

// What stands where the lighting library would be.
class ILightingBackend {
public:
    virtual ~ILightingBackend() = default;
    virtual bool Initialise() = 0; // false: no lighting
    virtual void Release() = 0;
    virtual bool HasActionColorEx() = 0;
    virtual void ActionColorEx(uint32_t locations, uint32_t action, uint32_t colour, uint32_t colour2) = 0;
    virtual void Update() = 0;
};

// Records each colour sent with the time it was sent, and logs it.
class RecordingBackend : public ILightingBackend {
public:
    struct Sent {
        uint32_t colour;
        double seconds;
    };
    explicit RecordingBackend(std::function<double()> clock, bool failStart = false) : m_clock(std::move(clock)), m_failStart(failStart) {}
    bool Initialise() override { return !m_failStart; }
    void Release() override {}
    bool HasActionColorEx() override { return true; }
    void ActionColorEx(uint32_t locations, uint32_t action, uint32_t colour, uint32_t colour2) override;
    void Update() override { ++m_updates; }
    std::vector<Sent> Colours();
    int Updates() const { return m_updates; }

private:
    std::function<double()> m_clock;
    bool m_failStart;
    std::mutex m_lock;
    std::vector<Sent> m_sent;
    std::atomic<int> m_updates{0};
};

// A byte-wise blend of two packed colours: w of b and 1 - w of a. The top byte is rounded to the
// nearest when roundTop is set (solids and waves), every other byte truncated.
uint32_t qv_LightFX_Blend(uint32_t a, uint32_t b, float w, bool roundTop);

class CLightFX;

namespace AW_Effects {

class FX_ACTION {
public:
    virtual ~FX_ACTION() = default;
    // True while the effect goes on.
    virtual bool Step(CLightFX& manager) = 0;
};

class FX_ACTION_SOLID : public FX_ACTION {
public:
    FX_ACTION_SOLID(uint32_t colour, float fade) : m_target(colour), m_fade(fade) {}
    bool Step(CLightFX& manager) override;

private:
    double m_start = -1.0;
    uint32_t m_target;
    uint32_t m_from = LFX_FULL_BRIGHT;
    float m_fade;
    bool m_done = false;
};

class FX_ACTION_WAVE : public FX_ACTION {
public:
    FX_ACTION_WAVE(uint32_t a, uint32_t b, float period, int count) : m_a(a), m_b(b), m_period(period), m_count(count) {}
    bool Step(CLightFX& manager) override;

private:
    uint32_t m_a, m_b;
    float m_period;
    int m_count;
    double m_start = -1.0;
};

class FX_ACTION_PULSE : public FX_ACTION {
public:
    FX_ACTION_PULSE(uint32_t a, uint32_t b, float rise, float period, int count)
        : m_rise(rise), m_period(period), m_a(a), m_b(b), m_count(count) {}
    bool Step(CLightFX& manager) override;

private:
    double m_start = -1.0;
    float m_rise, m_period;
    uint32_t m_a, m_b;
    int m_count;
};

} // namespace AW_Effects

class CLightFX {
public:
    // The clock gives seconds (real time, or the engine's frozen time while it is frozen).
    CLightFX(std::unique_ptr<ILightingBackend> backend, std::function<double()> clock);
    ~CLightFX();
    CLightFX(const CLightFX&) = delete;
    CLightFX& operator=(const CLightFX&) = delete;

    // Starts the worker, which starts the back end and then steps effects every 75 ms.
    void StartWorker();
    // Stops the worker (joined) and releases the back end. Safe to call twice.
    void Shutdown();

    // False unless the back end is available.
    bool PushSolid(uint32_t colour, float fade);
    bool PushWave(uint32_t a, uint32_t b, float period, int count);
    bool PushPulse(uint32_t a, uint32_t b, float rise, float period, int count);
    bool PushPulseFromCurrent(uint32_t b, int count, float rise, float period);
    void PopAll();
    bool PopOne();

    // The worker's start-up of the back end (tests call it to step by hand); false when it fails.
    bool StartBackend();
    // One worker step: the oldest effect (deleted when it ends) and the back end's update.
    void StepOnce();
    // Sends colour when it differs from the current one.
    void Apply(uint32_t colour);
    double Now() const { return m_clock(); }

    bool Available() const { return m_available.load(); }
    bool Running() const { return m_running.load(); }
    bool Stopping() const { return m_stop.load(); }
    uint32_t CurrentColour() const { return m_current.load(); }
    size_t Queued();

private:
    bool Push(std::unique_ptr<AW_Effects::FX_ACTION> effect);
    void Worker();

    std::unique_ptr<ILightingBackend> m_backend;
    std::function<double()> m_clock;
    std::atomic<uint32_t> m_current{LFX_FULL_BRIGHT};
    std::atomic<bool> m_available{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::recursive_mutex m_lock;
    std::deque<std::unique_ptr<AW_Effects::FX_ACTION>> m_queue;
    QV::Thread m_worker;
    bool m_released = false;
};

} // namespace AlienwareFX
