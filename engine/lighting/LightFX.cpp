/*
 * Runs queued colour effects one at a time and sends their colours to a lighting back end. The
 * worker starts the back end and then steps the front effect at a fixed pace; each effect reads
 * the manager's clock, works out a blend and hands it to Apply, which drops repeats. An effect
 * whose step returns false is removed, and the next one begins on the following step. Pushes are
 * accepted only between a successful back-end start and shut-down.
 */
#include "engine/lighting/LightFX.h"

#include "engine/system/Log.h"

#include <cmath>

namespace AlienwareFX {

namespace {
constexpr double kDegrees = 3.14159265358979323846 / 180.0;
} // namespace

void RecordingBackend::ActionColorEx(uint32_t, uint32_t, uint32_t colour, uint32_t)
{
    // The clock is read before the lock is taken, so the lock covers just the append. Without a
    // clock the time is 0.
    const double now = m_clock ? m_clock() : 0.0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sent.push_back(Sent{colour, now});
    }
    qv_PrintToMemory(__LINE__, "Lighting: colour %08x at %.3f s", static_cast<unsigned>(colour), now);
}

std::vector<RecordingBackend::Sent> RecordingBackend::Colours()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sent;
}

// Each byte is blended alone and clamped to 0..255, so a weight outside 0..1 cannot spill into its
// neighbour. Halfway between 0 and 255 is 127.5: truncated 127, rounded 128.
uint32_t qv_LightFX_Blend(uint32_t a, uint32_t b, float w, bool roundTop)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float x = static_cast<float>((a >> shift) & 0xff), y = static_cast<float>((b >> shift) & 0xff);
        const float v = w * y + (1.0f - w) * x;
        int byte = shift == 24 && roundTop ? static_cast<int>(std::lround(v)) : static_cast<int>(v);
        byte = byte < 0 ? 0 : byte > 255 ? 255
                                         : byte;
        out |= static_cast<uint32_t>(byte) << shift;
    }
    return out;
}

// ---- effects -------------------------------------------------------------------------------------

namespace AW_Effects {

bool FX_ACTION_SOLID::Step(CLightFX& manager)
{
    if (m_done) return false;
    const double now = manager.Now();
    // A negative start means not yet stepped. Timing and the starting colour are taken on the
    // first step, so time spent waiting in the queue does not shorten the fade.
    if (m_start < 0.0) {
        m_start = now;
        m_from = manager.CurrentColour();
    }
    const double elapsed = now - m_start;
    if (m_fade > 0.0f && elapsed < m_fade) {
        manager.Apply(qv_LightFX_Blend(m_from, m_target, static_cast<float>(elapsed / m_fade), true));
        return true;
    }
    manager.Apply(m_target);
    // The step that sends the target still returns true; the next one returns false and frees the
    // place in the queue.
    m_done = true;
    return true;
}

bool FX_ACTION_WAVE::Step(CLightFX& manager)
{
    const double now = manager.Now();
    if (m_start < 0.0) m_start = now;
    // A period of 0 or less has no phase: the wave holds its first colour.
    if (!(m_period > 0.0f)) {
        // A count of -1 means endless. A counted wave without a usable period ends at once.
        if (m_count != -1) return false;
        manager.Apply(m_a);
        return true;
    }
    const double e = now - m_start;
    if (m_count != -1 && m_count <= e / m_period) return false;
    // The weight runs smoothly from a to b and back: 0 at the start, 0.5 after a quarter period, 1
    // at half, 0 again at the end.
    const double w = (1.0 - std::cos(360.0 * kDegrees * e / m_period)) / 2.0;
    manager.Apply(qv_LightFX_Blend(m_a, m_b, static_cast<float>(w), true));
    return true;
}

bool FX_ACTION_PULSE::Step(CLightFX& manager)
{
    const double now = manager.Now();
    if (m_start < 0.0) m_start = now;
    // A period of 0 would never leave its first phase, and a fall of no length divides by 0.
    if (!(m_period > 0.0f) || !(m_period > m_rise)) return false;
    const double e = now - m_start;
    // Whole periods completed; p below is the time within the present one.
    const double k = std::floor(e / m_period);
    if (m_count != -1 && k >= m_count) return false;
    const double p = e - k * m_period;
    double w;
    // With no rise time the pulse starts at full b and only falls, which also avoids dividing by
    // zero.
    if (p <= m_rise && m_rise > 0.0f) {
        w = std::sin(90.0 * kDegrees * p / m_rise);
    } else {
        w = std::cos(90.0 * kDegrees * (p - m_rise) / (m_period - m_rise));
    }
    manager.Apply(qv_LightFX_Blend(m_a, m_b, static_cast<float>(w), false));
    return true;
}

} // namespace AW_Effects

// ---- the manager ---------------------------------------------------------------------------------

CLightFX::CLightFX(std::unique_ptr<ILightingBackend> backend, std::function<double()> clock)
    : m_backend(std::move(backend)), m_clock(std::move(clock))
{
    if (!m_clock) m_clock = [] { return static_cast<double>(qv_Sys_MonotonicUs()) / 1e6; };
}

// The worker uses this object, so it must be joined before the members go.
CLightFX::~CLightFX() { Shutdown(); }

bool CLightFX::StartBackend()
{
    if (!m_backend || !m_backend->Initialise()) {
        m_available = false;
        return false;
    }
    // Sent directly because Apply would drop it as equal to the current colour, and refuses while
    // unavailable.
    if (m_backend->HasActionColorEx()) m_backend->ActionColorEx(LFX_ALL_LOCATIONS, LFX_ACTION_COLOR, m_current.load(), 0);
    m_available = true;
    return true;
}

void CLightFX::StartWorker()
{
    if (m_worker.Joinable()) return;
    m_stop = false;
    // Set before the thread starts, so a worker that fails quickly can clear it without being
    // overwritten.
    m_running = true;
    m_worker = QV::StartThread("lighting", [this] { Worker(); });
    if (!m_worker.Joinable()) m_running = false;
}

void CLightFX::Worker()
{
    if (!StartBackend()) {
        m_stop = true;
        m_running = false;
        return;
    }
    while (!m_stop.load()) {
        StepOnce();
        // A stop request is noticed after this sleep, so Shutdown may wait about one step.
        Sleep(LFX_STEP_MS);
    }
    m_running = false;
}

void CLightFX::StepOnce()
{
    if (!m_available.load()) return;
    {
        // The lock is recursive, so an effect may call the manager's locking methods from its
        // step. The back end's update runs outside it and does not hold up pushes.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (!m_queue.empty() && !m_queue.front()->Step(*this)) m_queue.pop_front();
    }
    m_backend->Update();
}

void CLightFX::Shutdown()
{
    m_stop = true;
    // Joined before the release below, so the worker cannot still be using the back end.
    if (m_worker.Joinable()) m_worker.Join();
    m_running = false;
    if (m_backend && m_available.load() && !m_released) m_backend->Release();
    m_released = true;
    m_available = false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_queue.clear();
}

void CLightFX::Apply(uint32_t colour)
{
    if (!m_available.load() || !m_backend->HasActionColorEx() || colour == m_current.load()) return;
    m_current = colour;
    m_backend->ActionColorEx(LFX_ALL_LOCATIONS, LFX_ACTION_COLOR, colour, 0);
}

bool CLightFX::Push(std::unique_ptr<AW_Effects::FX_ACTION> effect)
{
    // A refused effect is destroyed with its pointer.
    if (!m_available.load()) return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_queue.push_back(std::move(effect));
    return true;
}

bool CLightFX::PushSolid(uint32_t colour, float fade) { return Push(std::make_unique<AW_Effects::FX_ACTION_SOLID>(colour, fade)); }

bool CLightFX::PushWave(uint32_t a, uint32_t b, float period, int count)
{
    return Push(std::make_unique<AW_Effects::FX_ACTION_WAVE>(a, b, period, count));
}

bool CLightFX::PushPulse(uint32_t a, uint32_t b, float rise, float period, int count)
{
    return Push(std::make_unique<AW_Effects::FX_ACTION_PULSE>(a, b, rise, period, count));
}

bool CLightFX::PushPulseFromCurrent(uint32_t b, int count, float rise, float period)
{
    // The starting colour is taken now, at the push, not when the pulse reaches the front. Note
    // that count comes before rise and period here.
    return PushPulse(m_current.load(), b, rise, period, count);
}

void CLightFX::PopAll()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_queue.clear(); // the effects are owned: dropping them deletes them
}

bool CLightFX::PopOne()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_queue.empty()) return false;
    // Removes the front effect, which may be partway through; the last colour sent stays.
    m_queue.pop_front();
    return true;
}

size_t CLightFX::Queued()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_queue.size();
}

} // namespace AlienwareFX
