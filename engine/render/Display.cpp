#include "engine/render/Display.h"

#include "engine/input/Window.h"
#include "engine/render/DynamicGamma.h"
#include "engine/render/EffectPool.h"
#include "engine/render/GLGfxDevice.h"
#include "engine/render/PostEffect.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"

#include <SDL.h>

#include <cstring>

using namespace QV;

namespace {

float g_viewportInfo[2][4] = {};
void (*g_programLanguage)() = nullptr;

int SetUpDevice()
{
    qv_Render_TakeBackBufferReferences();
    qv_Render_RestoreBackBuffer();
    // The shader state starts over: no features, no pass flags, a table with only its empty entry.
    qvRenderPassFlags = 0;
    qvShaderFeatures = 0;
    qv_VertexShaderTable_Reset();
    qv_VertexShader_InitProfile();
    const int error = qv_PixelShader_CreateBuiltIns();
    if (error) return error;
    qv_DynamicVB_InitPool();
    qv_DynamicGamma_Create();
    qv_Shader_SetFrameConstants(0.0f);
    // Effect materials draw only while the shared-parameter block exists.
    qv_Effect_CreateSharedParameters();
    qv_Effect_SetScreenWidth(float(qv_Display().params.width));
    qv_Effect_SetScreenHeight(float(qv_Display().params.height));
    if (g_programLanguage) g_programLanguage();
    return 0;
}

} // namespace

void qv_Display_SetProgramLanguageHook(void (*build)())
{
    g_programLanguage = build;
}

qvDisplay& qv_Display()
{
    static qvDisplay display;
    return display;
}

int qv_Display_Width()
{
    return qv_Display().params.width;
}

int qv_Display_Height()
{
    return qv_Display().params.height;
}

int qv_Display_UseDevice(GfxDevice* device, const qvPresentParams& params)
{
    if (!device) return QV_ERR_INVALID_PARAM;
    // The display is made on the main thread before the loader thread starts: the lock is made here.
    qv_RenderLock_Create();
    GfxLockGuard lock;
    qvDisplay& d = qv_Display();
    d.device = device;
    d.params = params;
    qv_Gfx_SetDevice(device);
    return SetUpDevice();
}

int qv_Display_CreateDevice(SDL_Window* window, const qvPresentParams& params)
{
    std::string error;
    std::unique_ptr<GLGfxDevice> device = GLGfxDevice::Create(window, params, error);
    if (!device) {
        qv_DebugPrintf("@C(1)Error: the OpenGL device could not be made: %s\n", error.c_str());
        return 5;
    }
    qvDisplay& d = qv_Display();
    d.window = window;
    d.owned = std::move(device);
    return qv_Display_UseDevice(d.owned.get(), params);
}

qvPumpResult qv_Display_PumpWindow()
{
    qvPumpResult result;
    result.activated = qv_Window_PumpMessages();
    result.answer = qv_Window_IsClosing() ? 0 : 1;
    return result;
}

int qv_Display_Open(const qvPresentParams& params, int adapter)
{
    qvDisplayWindowSettings& settings = qv_Display_WindowSettings();
    settings.windowFlags |= SDL_WINDOW_OPENGL;
    settings.windowed = params.windowed;
    settings.renderWidth = params.width;
    settings.renderHeight = params.height;
    if (const int error = qv_Window_Create(params.width, params.height, adapter)) return error;
    if (const int error = qv_Display_CreateDevice(qv_WindowState().window, params)) {
        // A device half set up is closed first: its context lives on the window.
        qv_Display_Close();
        qv_Window_Destroy();
        return error;
    }
    qv_Display().pump = qv_Display_PumpWindow;
    return 0;
}

bool qv_Display_IsOpen()
{
    return qv_Display().device != nullptr;
}

int qv_Display_ResetDevice()
{
    qvDisplay& d = qv_Display();
    if (!d.device) return 5;
    GfxLockGuard lock;
    qv_DynamicGamma_Release();
    qv_DynamicVB_ReleasePool();
    qv_Image_ReleaseBeforeReset();
    qv_Render_ReleaseTargets();
    const int32_t result = d.device->Reset(d.params);
    if (result != GFX_OK) return result;
    qv_Image_RecreateAfterReset();
    qv_StateCache_Invalidate();
    return SetUpDevice();
}

void qv_Display_Close()
{
    qvDisplay& d = qv_Display();
    if (!d.device) return;
    {
        GfxLockGuard lock;
        qv_DynamicGamma_Release();
        qv_DynamicVB_ReleasePool();
        qv_Render_ReleaseTargets();
        qv_Render_ReleaseEnvironmentImage();
        qv_Image_ReleaseAllDeviceObjects();
        qv_VertexDeclarations_ReleaseDevice();
        qv_VertexShaderTable_Release();
        qv_ShaderMaps_Clear();
        qv_Effect_Shutdown();
        qv_Gfx_SetDevice(nullptr);
        d.device = nullptr;
        d.sceneOpen = false;
    }
    d.owned.reset();
}

void qv_Display_BeginScene()
{
    qvDisplay& d = qv_Display();
    if (!d.device || d.sceneOpen) return;
    GfxLockGuard lock;
    if (d.device->BeginScene() == GFX_OK) d.sceneOpen = true;
}

void qv_Display_EndScene()
{
    qvDisplay& d = qv_Display();
    if (!d.device || !d.sceneOpen) return;
    GfxLockGuard lock;
    d.device->EndScene();
    d.sceneOpen = false;
}

void qv_Display_SetClipPlane(const float* plane)
{
    GfxDevice* device = qv_Gfx_Device();
    if (!device || !plane) return;
    device->SetClipPlane(0, plane);
    if (!(qv_StateCache_GetRenderState(RS_CLIPPLANEENABLE) & 1)) qv_StateCache_SetRenderState(RS_CLIPPLANEENABLE, 1);
}

void qv_Draw_ScreenRect(const qvImage* image, float x, float y, float w, float h, uint32_t colour)
{
    GfxDevice* device = qv_Gfx_Device();
    if (!device || (image && !image->texture) || !(w > 0.0f) || !(h > 0.0f)) return;
    struct V {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    const float x0 = x - 0.5f, y0 = y - 0.5f;
    const V quad[4] = {{x0, y0, 0, colour, 0, 0}, {x0 + w, y0, 0, colour, 1, 0}, {x0, y0 + h, 0, colour, 0, 1}, {x0 + w, y0 + h, 0, colour, 1, 1}};
    const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
    qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
    if (!vb) return;
    std::memcpy(vb->write, quad, sizeof quad);
    qv_DynamicVB_Unlock(vb);
    if (image) qv_StateCache_SetTextureStage(0, image);
    qv_VertexShader_SelectScreenSpace(format, false);
    qv_PixelShader_SetBuiltIn(image ? 16 : 32);
    device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
    device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
}

void qv_Draw_ScreenImage(const qvImage* image, float x, float y, uint32_t colour)
{
    if (!image) return;
    const float w = image->width, h = image->height;
    qv_Draw_ScreenRect(image, x - w * 0.5f, y - h * 0.5f, w, h, colour);
}

namespace {

// Waits out a lost device on the engine's clock, pumping messages once a wait: 0 once the device
// can be used again, was reset, or the display was closed or its window is closing; otherwise the
// device's answer or the reset's error.
int32_t WaitOutLostDevice(qvPumpResult& pumped)
{
    qvDisplay& d = qv_Display();
    while (d.device) {
        qv_Time_Wait(d.lostSleepMs);
        if (d.pump) pumped = d.pump();
        if (!d.device || pumped.answer == 0) return 0;
        const int32_t test = d.device->TestCooperativeLevel();
        if (test == GFX_OK) return 0;
        if (test == GFX_ERR_DEVICELOST) continue;
        if (test != GFX_ERR_DEVICENOTRESET) return test;
        const int reset = qv_Display_ResetDevice();
        // Lost again while it was being reset: the device is waited for once more.
        if (reset == GFX_ERR_DEVICELOST) continue;
        return reset;
    }
    return 0;
}

} // namespace

int32_t qv_Display_PresentThrough(const std::shared_ptr<PresentDestination>& destination)
{
    qvDisplay& d = qv_Display();
    if (!d.device) return GFX_ERR_INVALIDCALL;
    GfxLockGuard lock;
    if (qv_StateCache_GetRenderState(RS_ALPHABLENDENABLE)) qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, 0);
    qv_DynamicVB_AgeAll();
    if (d.cursor) {
        qv_Display_BeginScene();
        qv_Draw_ScreenImage(d.cursor, d.cursorX, d.cursorY);
        qv_Display_EndScene();
    }
    return d.device->Present(destination ? destination->window : nullptr);
}

int qv_Display_Present()
{
    qvDisplay& d = qv_Display();
    qv_Display_EndScene();
    if (!d.noWait && d.device) {
        // Reading the back buffer makes the processor wait until the GPU has finished the frame.
        GfxLockGuard lock;
        GfxSurfacePtr back = d.device->GetBackBuffer();
        qvLockedRect r;
        if (back && back->LockRect(r, LOCK_READONLY | LOCK_NOSYSLOCK | LOCK_NO_DIRTY_UPDATE) == GFX_OK) back->UnlockRect();
    }
    int32_t result = 0;
    if (d.device) {
        result = qv_Display_PresentThrough(std::make_shared<PresentDestination>());
    }
    qvPumpResult pumped;
    for (;;) {
        pumped = d.pump ? d.pump() : qvPumpResult{};
        const bool lost = pumped.activated || (result == GFX_ERR_DEVICELOST && d.lostDeviceSwitch);
        if (!lost || !d.device) break;
        result = 0;
        const int32_t failure = WaitOutLostDevice(pumped);
        if (failure != 0) {
            // A device that answers neither "lost" nor "not reset", or whose reset failed, will
            // not come back by waiting: the frame ends with its error.
            qv_DebugPrintf("Present: the lost device cannot be restored (0x%08X)\n", static_cast<uint32_t>(failure));
            return qv_Fail(failure);
        }
    }
    // The floating-point switch asks for single precision with rounding to nearest: on this
    // platform arithmetic is SSE, which already rounds to nearest at the precision of each type.
    return pumped.answer;
}

int qv_Viewport_ActivateHardware(const qvViewport& viewport)
{
    qvDisplay& d = qv_Display();
    GfxDevice* device = qv_Gfx_Device();
    if (!device) return QV_ERR_INVALID_PARAM;
    qvDeviceViewport v;
    if (d.rendersToImage && viewport.target) {
        v.width = uint32_t(std::max<int>(viewport.target->width, 0)), v.height = uint32_t(std::max<int>(viewport.target->height, 0));
    } else if (d.secondTarget && viewport.second) {
        v.width = uint32_t(std::max<int>(viewport.second->width, 0)), v.height = uint32_t(std::max<int>(viewport.second->height, 0));
    } else {
        v.x = uint32_t(std::max(viewport.x, 0)), v.y = uint32_t(std::max(viewport.y, 0));
        v.width = uint32_t(std::max(viewport.width, 0)), v.height = uint32_t(std::max(viewport.height, 0));
    }
    v.minZ = 0.0f, v.maxZ = 1.0f;
    if (v.width == 0 || v.height == 0 || device->SetViewport(v) != GFX_OK) {
        d.lastMarker = "SetViewport Failed!";
        qv_DebugPrintf("SetViewport Failed!\n");
        return QV_ERR_INVALID_PARAM;
    }
    d.viewport = v;
    const float c3[4] = {2.0f / float(v.width), 2.0f / float(v.height), -0.5f, 1.0f};
    qv_SetVertexShaderConstants(3, c3, 1);
    // The camera's parent-space matrix as 4x4 (rotation rows, position row, last column 0 0 0 1),
    // transposed: register 5 + i holds column i.
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    if (viewport.cameraMatrix)
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col) m[row][col] = viewport.cameraMatrix[row * 3 + col];
    float t[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t[i][j] = m[j][i];
    qv_SetVertexShaderConstants(5, t[0], 4);
    return 0;
}

void qv_Viewport_FreeWorkBlocks(qvViewport& viewport)
{
    qv_Mem_Free(viewport.clearWork);
    qv_Mem_Free(viewport.renderWork);
    viewport.clearWork = nullptr;
    viewport.renderWork = nullptr;
}

void qv_SetViewportInfo(const qvViewport& v)
{
    float* a = g_viewportInfo[0];
    float* b = g_viewportInfo[1];
    a[0] = float(v.width), a[1] = float(v.height), a[2] = v.nearPlane, a[3] = v.farPlane;
    b[0] = 1.0f / a[0], b[1] = 1.0f / a[1], b[2] = 1.0f / a[2], b[3] = 1.0f / a[3];
}

const float* qv_ViewportInfo(int index)
{
    return g_viewportInfo[index == 1 ? 1 : 0];
}

void qv_Shader_SetFrameConstants(float value)
{
    const int w = std::max(qv_Display_Width(), 1), h = std::max(qv_Display_Height(), 1);
    const float c[4][4] = {{0.0f, 0.5f, value, 1.0f}, {0.7f, 0.0f, 1.0f, 3.0518509e-05f}, {255.0001f, 1.0f, 0.00048829615f, 5.0f}, {2.0f / float(w), 2.0f / float(h), -0.5f, 1.0f}};
    qv_SetVertexShaderConstants(0, c[0], 4);
}
