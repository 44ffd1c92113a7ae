/*
 * Copies the display's back buffer into a JPEG file while holding the render lock, and gives the
 * reason in the error text when a step fails.
 */
#include "game/automation/AutomationScreenshot.h"

#include "engine/render/Display.h"
#include "engine/render/GfxDevice.h"
#include "engine/render/JpegEncode.h"
#include "engine/render/RenderLock.h"

namespace AutomationScreenshot {

bool SaveBackBuffer(const std::string& path, std::string& error)
{
    QV::GfxDevice* device = qv_Display().device;
    if (!device) {
        error = "no display";
        return false;
    }
    // Taken before the back buffer is fetched and released by the guard on every return.
    QV::GfxLockGuard lock;
    QV::GfxSurfacePtr back = device->GetBackBuffer();
    if (!back) {
        error = "no back buffer";
        return false;
    }
    if (back->format != QV::FMT_X8R8G8B8 && back->format != QV::FMT_A8R8G8B8) {
        error = "the back buffer's format is not 32-bit colour";
        return false;
    }
    QV::qvLockedRect rect;
    if (back->LockRect(rect, QV::LOCK_READONLY | QV::LOCK_NOSYSLOCK) != QV::GFX_OK || !rect.bits) {
        error = "the back buffer could not be read";
        return false;
    }
    // Starts zeroed, so it is a valid empty string even if the encoder writes no message.
    char message[256] = {};
    const int result = qv_Jpeg_EncodeFile(path.c_str(), static_cast<const uint8_t*>(rect.bits), back->width, back->height,
                                          size_t(rect.pitch), JPEG_QUALITY, message, sizeof message);
    // Must follow the encoding, which reads the locked pixels directly, and precede the result
    // check, so that a failed encode unlocks too.
    back->UnlockRect();
    if (result != 0) {
        error = message;
        return false;
    }
    return true;
}

} // namespace AutomationScreenshot
