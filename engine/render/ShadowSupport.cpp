/*
 * Answers which depth formats the current device takes and tracks which samplers have four-sample
 * fetch on. Each query takes the lock, lets ForDevice drop answers that belong to another device,
 * and then asks Test, which puts the question to the device once and remembers the reply. Switch
 * also goes through the state cache, so the sampler state it sends is filtered there like any
 * other. The fetch mask is atomic, so that switching off a sampler that is already off needs no
 * lock.
 */
#include "engine/render/ShadowSupport.h"

#include "engine/render/StateCache.h"

#include <atomic>
#include <mutex>

namespace {

constexpr uint32_t kFetch4On = QV::qv_FourCC('G', 'E', 'T', '4');
constexpr uint32_t kFetch4Off = QV::qv_FourCC('G', 'E', 'T', '1');

struct Support {
    QV::GfxDevice* device = nullptr; // the device the answers are for
    int d24s8 = -1, df24 = -1;       // -1: not tested yet
    int d16 = -1, df16 = -1, intz = -1, null = -1;
    int hardware = -1;
    bool capabilitiesFilled = false;
    qvShadowCapabilities capabilities;
};

std::mutex g_lock;
Support g_support;
std::atomic<uint32_t> g_fetch4{0}; // read without the lock by every texture bind

// Call with g_lock held and before Test, which reads the device from g_support and not from its
// caller.
Support& ForDevice(QV::GfxDevice* device)
{
    if (g_support.device != device) {
        g_support = Support{};
        g_support.device = device;
        g_fetch4 = 0;
    }
    return g_support;
}

// Turns the unknown -1 into a lasting 0 or 1. A missing device gives 0, which ForDevice discards
// when a real one appears.
bool Test(int& answer, uint32_t format, uint32_t usage = QV::USAGE_DEPTHSTENCIL, uint32_t type = QV::RTYPE_TEXTURE)
{
    if (answer < 0) {
        QV::GfxDevice* d = g_support.device;
        answer = d && d->CheckDeviceFormat(usage, type, format) ? 1 : 0;
    }
    return answer == 1;
}

// The first format accepted ends the search, so a device with D24S8 textures is not asked here
// about the other three.
int HardwareBits(Support& s)
{
    if (s.hardware < 0) {
        if (Test(s.d24s8, QV::FMT_D24S8)) s.hardware = 24;
        else if (Test(s.d16, QV::FMT_D16)) s.hardware = 16;
        else if (Test(s.df24, QV::FMT_DF24)) s.hardware = 24;
        else if (Test(s.df16, QV::FMT_DF16)) s.hardware = 16;
        else s.hardware = 0;
        // Without a device nothing was asked: ask again once there is one.
        if (!s.device) s.hardware = -1;
    }
    return s.hardware < 0 ? 0 : s.hardware;
}

void Switch(int sampler, bool on)
{
    // Checked before the shift below, which needs a sampler number within the width of the mask.
    if (sampler < 0 || sampler >= QV::QV_SAMPLER_COUNT) return;
    const uint32_t bit = 1u << sampler;
    if (!on && !(g_fetch4 & bit)) return; // the common case: a texture bind on a sampler without it
    QV::GfxDevice* device = qv_Gfx_Device();
    {
        std::lock_guard<std::mutex> hold(g_lock);
        Support& s = ForDevice(device);
        if (!device || !Test(s.df24, QV::FMT_DF24)) return;
        // Already as asked: the mask is looked at again under the lock, since the first look was
        // made without it.
        if (((g_fetch4 & bit) != 0) == on) return;
        if (on) g_fetch4 |= bit;
        else g_fetch4 &= ~bit;
    }
    qv_StateCache_SetSamplerValue(sampler, QV::SAMP_MIPMAPLODBIAS, on ? kFetch4On : kFetch4Off);
}

} // namespace

bool qv_Display_SupportsD24S8Texture()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return Test(ForDevice(qv_Gfx_Device()).d24s8, QV::FMT_D24S8);
}

bool qv_Display_SupportsDF24()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return Test(ForDevice(qv_Gfx_Device()).df24, QV::FMT_DF24);
}

bool qv_Display_SupportsINTZ()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return Test(ForDevice(qv_Gfx_Device()).intz, QV::FMT_INTZ);
}

bool qv_Display_SupportsNullRenderTarget()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return Test(ForDevice(qv_Gfx_Device()).null, QV::FMT_NULL, QV::USAGE_RENDERTARGET, QV::RTYPE_SURFACE);
}

int qv_Display_SupportsHardwareShadowMaps()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return HardwareBits(ForDevice(qv_Gfx_Device()));
}

// The reference is to the shared record, so a later device change or reset alters what its holder
// sees. Without a device it holds the defaults: nothing supported, 0 bits.
const qvShadowCapabilities& qv_Display_ShadowCapabilities()
{
    std::lock_guard<std::mutex> hold(g_lock);
    Support& s = ForDevice(qv_Gfx_Device());
    if (!s.capabilitiesFilled && s.device) {
        s.capabilities.d24s8Texture = Test(s.d24s8, QV::FMT_D24S8);
        s.capabilities.df24 = Test(s.df24, QV::FMT_DF24);
        s.capabilities.hardwareDepthBits = HardwareBits(s);
        s.capabilitiesFilled = true;
    }
    return s.capabilities;
}

void qv_Display_EnableFetch4(int sampler) { Switch(sampler, true); }
void qv_Display_DisableFetch4(int sampler) { Switch(sampler, false); }

uint32_t qv_Display_Fetch4Mask()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Called for its side effect: a mask left from another device is cleared before it is read.
    ForDevice(qv_Gfx_Device());
    return g_fetch4;
}

// Sends nothing to the device. The stored device becomes null too, so even the same device is
// tested again.
void qv_Display_ResetShadowSupport()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_support = Support{};
    g_fetch4 = 0;
}
