#include "engine/render/Display.h"

#include "engine/input/InputDevice.h"
#include "engine/input/TextInput.h"
#include "engine/input/Window.h"
#include "engine/render/DeviceResources.h"
#include "engine/render/Draw2D.h"
#include "engine/render/DynamicGamma.h"
#include "engine/render/EffectPool.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/GLGfxDevice.h"
#include "engine/render/PostEffect.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderDiskCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextPlace.h"
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fpu_control.h>

using namespace QV;

namespace {

float g_viewportInfo[2][4] = {};
void (*g_programLanguage)() = nullptr;
void (*g_firstOpen)() = nullptr;

int SetUpDevice()
{
    qv_Render_TakeBackBufferReferences();
    qv_Render_RestoreBackBuffer();
    // The shader state starts over: no features, no pass flags, a table with only its empty entry.
    qvRenderPassFlags = 0;
    qvShaderFeatures = 0;
    qv_VertexShaderTable_Reset();
    // The shader stage of a start: the cache folders and the built-in shaders, compiled or taken
    // from the compiled-shader cache. With that cache on (the program) one line says what it cost.
    const qvShaderDiskStats before = qv_ShaderDiskCache_Stats();
    const auto start = std::chrono::steady_clock::now();
    qv_VertexShader_InitProfile();
    const int error = qv_PixelShader_CreateBuiltIns();
    if (!qv_ShaderDiskCache_Folder().empty()) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const qvShaderDiskStats& after = qv_ShaderDiskCache_Stats();
        std::printf("shader stage: %d compiled, %d from the cache, %d refused, %d stale, %.1f ms\n", after.compiles - before.compiles,
                    after.hits - before.hits, after.refused - before.refused, after.stale - before.stale, ms);
        // How DXT texture files reach this driver: as its own S3TC blocks, or decoded on the CPU.
        if (const auto* gl = dynamic_cast<const GLGfxDevice*>(qv_Display().device))
            std::printf("textures: DXT blocks %s\n", gl->s3tcTextures() ? "taken by the driver (S3TC)" : "decoded by libsquish (the driver has no S3TC)");
        std::fflush(stdout);
        qv_ShaderDiskCache_SetReportCompiles(true);
    }
    if (error) return error;
    qv_DynamicVB_InitPool();
    qv_DynamicGamma_Create();
    qv_Shader_SetFrameConstants(QV_PACKED_NORMAL_SCALE);
    // Effect materials draw only while the shared-parameter block exists.
    qv_Effect_CreateSharedParameters();
    qv_Effect_SetScreenWidth(float(qv_Display().params.width));
    qv_Effect_SetScreenHeight(float(qv_Display().params.height));
    if (g_programLanguage) g_programLanguage();
    return 0;
}

} // namespace

void qv_Display_SetFirstOpenHook(void (*firstOpen)())
{
    g_firstOpen = firstOpen;
}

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
    const int error = SetUpDevice();
    qv_Display_ReadCaps();
    return error;
}

namespace {

// Open flags the display reads.
enum : uint32_t {
    OPEN_MULTISAMPLE = 0x8,
    OPEN_FULLSCREEN = 0x4,
    OPEN_LEAVE_WINDOW = 0x20,
    OPEN_NO_RESIZE = 0x40,
    OPEN_WINDOW_SIZE = 0x200,
    OPEN_REFERENCE = 0x2000,
    OPEN_NO_DEVICE_TABLES = 0x10000,
    OPEN_EIGHT_BIT_TARGETS = 0x20000,
};

constexpr int ERR_UNSUPPORTED_MODE = 9;

void Step(const char* name)
{
    if (std::vector<std::string>* log = qv_Display().stepLog) log->push_back(name);
}

std::unique_ptr<GfxDevice> MakeOpenGLDevice(SDL_Window* window, const qvPresentParams& params, std::string& error)
{
    return GLGfxDevice::Create(window, params, error);
}

// The FPU's precision and rounding fields cleared: single precision, round to nearest. This is
// the x87 unit's word; SSE arithmetic, which the compiler uses for float and double, keeps its own.
void SetSinglePrecisionFpu()
{
#if defined(__i386__) || defined(__x86_64__)
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    word &= ~fpu_control_t(0x0F00);
    _FPU_SETCW(word);
#endif
}

// Full screen through SDL: the chosen mode, or desktop full screen when it is the desktop's.
void ApplyWindowMode(const qvDisplay& d)
{
    SDL_Window* window = qv_WindowState().window;
    if (!window || (d.flags & OPEN_LEAVE_WINDOW)) return;
    // The new parameters decide: the windowed byte still holds the old state during a reset.
    if (d.params.windowed) {
        SDL_SetWindowFullscreen(window, 0);
        return;
    }
    SDL_DisplayMode desktop{};
    const bool isDesktop = SDL_GetDesktopDisplayMode(int(d.adapter), &desktop) == 0 && desktop.w == d.params.width && desktop.h == d.params.height &&
                           (d.refreshRate == 0 || d.refreshRate == desktop.refresh_rate);
    if (isDesktop) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_DisplayMode mode{};
    mode.w = d.params.width, mode.h = d.params.height, mode.refresh_rate = d.refreshRate;
    SDL_DisplayMode closest{};
    if (SDL_GetClosestDisplayMode(int(d.adapter), &mode, &closest)) SDL_SetWindowDisplayMode(window, &closest);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
}

// The device-dependent objects of a creation (the ones a reset keeps are only cleared there).
int CreateDeviceObjects(bool tables)
{
    qvDisplay& d = qv_Display();
    if (tables) {
        Step("vertex shaders");
        if (const int error = SetUpDevice()) return error;
        Step("surfaces");
        qv_Display_FetchSavedSurfaces();
        Step("constant shadow");
        if (const int error = qv_VSConstants_CreateShadow()) return error;
    }
    Step("render-state tables");
    qv_Display_ReadCaps();
    qv_StateCache_Invalidate();
    (void)d;
    return 0;
}

// Waits out a device whose reset failed, on the engine's clock: while it is lost, pumping once a
// wait and resetting it once it can be; any other answer ends the wait.
int32_t WaitAfterFailedReset(int32_t result)
{
    qvDisplay& d = qv_Display();
    SDL_Window* window = qv_WindowState().window;
    if (window && !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) return result;
    if (result != GFX_ERR_DEVICELOST && result != GFX_ERR_DEVICENOTRESET) return result;
    while (d.device && result != GFX_OK) {
        if (qv_WindowState().closing) break;
        if (result == GFX_ERR_DEVICENOTRESET) {
            result = qv_Display_ResetDevice();
            continue;
        }
        if (result != GFX_ERR_DEVICELOST) break;
        qv_Time_Wait(d.lostSleepMs);
        if (d.pump) d.pump();
        result = d.device->TestCooperativeLevel();
    }
    return result;
}

void FillPresentParams(qvPresentParams& p, const qvModeChoice& c, uint32_t flags)
{
    p.backBufferFormat = c.backBufferFormat;
    p.backBufferCount = c.backBufferCount;
    p.depthStencil = c.autoDepthStencil;
    p.depthFormat = c.depthFormat;
    p.windowed = c.windowed;
    p.refreshRate = c.refreshRate;
    p.lockableBackBuffer = c.lockableBackBuffer;
    p.presentInterval = c.presentInterval;
    p.flags = flags;
}

} // namespace

void qv_Display_UpdateScreenGlobals()
{
    qvDisplay& d = qv_Display();
    d.halfWidth = d.params.width / 2;
    d.halfHeight = d.params.height / 2;
    d.screenViewport = {0, 0, uint32_t(std::max(d.params.width, 0)), uint32_t(std::max(d.params.height, 0)), 0.0f, 1.0f};
    d.defaultViewport = d.screenViewport;
    d.windowed = d.params.windowed;
    d.depthHasStencil = d.params.depthStencil && d.params.depthFormat == FMT_D24S8;
    // The scene's screen targets are smoothed as the back buffer is (the device's own count).
    const int samples = d.device ? d.device->multisampleType() : 0;
    d.sampleSetting = samples >= 2 ? samples : 0;
    const uint32_t f = d.params.backBufferFormat;
    d.depthClass = (f == FMT_R5G6B5 || f == FMT_X1R5G5B5 || f == FMT_A1R5G5B5) ? 3 : 2;
}

void qv_Display_SetMultisampleState(bool on)
{
    qv_StateCache_SetRenderState(RS_MULTISAMPLEANTIALIAS, on ? 1 : 0);
}

void qv_Display_ReleaseDefaultPool()
{
    Step("release default pool");
    qv_PostProcess_ReleaseHDR(true);
    qv_DynamicGamma_Release();
    qv_Display_ReleaseSavedSurfaces();
    qv_Draw2D_ReturnAll();
    qv_Image_ReleaseBeforeReset();
    qv_Render_ReleaseTargets();
}

int qv_Display_CreateDevice(const qvPresentParams& in, int adapterIn)
{
    qvDisplay& d = qv_Display();
    GfxLockGuard lock;
    const bool oldWindowed = d.windowed;
    int width = in.width, height = in.height;
    int windowWidth = in.windowWidth, windowHeight = in.windowHeight;
    if (width < 1) width = windowWidth;
    if (height < 1) height = windowHeight;
    if (windowWidth < 1) windowWidth = width;
    if (windowHeight < 1) windowHeight = height;
    uint32_t flags = in.flags;
    const uint32_t deviceType = (flags & OPEN_REFERENCE) ? QV_DEVTYPE_NULLREF : QV_DEVTYPE_HAL;
    uint32_t adapter = uint32_t(std::max(adapterIn, 0));
    Step("mode choice");
    qvModeChoice choice;
    if (const int error = qv_Display_ChooseMode(&width, &height, &flags, &adapter, in.refreshRate, choice)) return error;
    // The sizes as the mode choice left them, for the aspect of a first open.
    const int chosenWidth = width, chosenHeight = height;
    d.adapter = adapter;
    d.windowWidth = windowWidth, d.windowHeight = windowHeight;
    d.flags = flags;
    d.deviceType = deviceType;
    d.choice = choice;
    qvPresentParams p = in;
    p.width = width, p.height = height;
    p.windowWidth = windowWidth, p.windowHeight = windowHeight;
    FillPresentParams(p, choice, flags);
    const uint16_t pair = (flags & OPEN_MULTISAMPLE) ? uint16_t(in.multisample[0] | in.multisample[1] << 8) : d.multisampleDefault;
    p.multisampleType = (pair & 0xFF) < 2 ? 0 : (pair & 0xFF);
    p.multisampleQuality = pair >> 8;
    d.multisample = pair;
    d.params = p;

    if (d.device) {
        Step("reset");
        if (!(flags & OPEN_LEAVE_WINDOW)) {
            qvDisplayWindowSettings& settings = qv_Display_WindowSettings();
            settings.windowed = p.windowed;
            settings.renderWidth = width, settings.renderHeight = height;
            settings.windowWidth = windowWidth, settings.windowHeight = windowHeight;
            Step("restyle");
            ApplyWindowMode(d);
        }
        const int32_t result = qv_Display_ResetDevice();
        if (result != GFX_OK) WaitAfterFailedReset(result);
        qv_Effect_SetScreenHeight(float(windowHeight));
        qv_Effect_SetScreenWidth(float(width));
        Step("aspect");
        qv_Display_SetAspect(windowHeight > 0 ? float(windowWidth) / float(windowHeight) : 1.0f);
        if (!(flags & OPEN_NO_RESIZE) && !(flags & OPEN_LEAVE_WINDOW)) {
            Step("resize");
            qv_Window_SetMode(windowWidth, windowHeight, int(adapter));
            if (!p.windowed) ApplyWindowMode(d);
        }
        const bool nowFullScreen = (flags & OPEN_FULLSCREEN) != 0;
        if (oldWindowed == nowFullScreen) {
            Step("windowed change");
            qv_Input_ClearAll();
            if (d.windowedChangeCallback) d.windowedChangeCallback(!nowFullScreen);
        }
        return 0;
    }

    SDL_Window* window = qv_WindowState().window;
    if (!(flags & OPEN_LEAVE_WINDOW)) {
        Step("window");
        qvDisplayWindowSettings& settings = qv_Display_WindowSettings();
        if (!(flags & OPEN_REFERENCE)) settings.windowFlags |= SDL_WINDOW_OPENGL;
        settings.windowed = p.windowed;
        settings.renderWidth = width, settings.renderHeight = height;
        if (const int error = qv_Window_Create(windowWidth, windowHeight, int(adapter))) return error;
        window = qv_WindowState().window;
        d.window = window;
    }
    // Hardware vertex processing for shader model 2 and up; the device is used from the loader's
    // thread too; the FPU is left alone only when asked.
    d.behaviour = (d.caps.vertexShaderVersion >= 0x0200 ? 0x44u : 0x24u) | (deviceType == QV_DEVTYPE_HAL ? 0x10u : 0u) | (d.singlePrecisionFpu ? 0u : 0x2u);
    Step("device");
    std::unique_ptr<GfxDevice> device;
    if (flags & OPEN_REFERENCE) {
        // The device of headless runs: records the calls, draws nothing, 1x1 in the desktop's format.
        qvPresentParams null = p;
        null.width = null.height = 1;
        null.backBufferCount = 1;
        null.windowed = true;
        device = std::make_unique<FakeGfxDevice>(null);
        d.params.width = d.params.height = 1;
        d.isExDevice = true;
        d.deviceType = QV_DEVTYPE_REF;
    } else {
        std::string error;
        if (!d.makeDevice) d.makeDevice = MakeOpenGLDevice;
        device = d.makeDevice(window, p, error);
        if (!device) qv_DebugPrintf("@C(1)Error: the graphics device could not be made: %s\n", error.c_str());
        d.isExDevice = false;
    }
    if (!device) {
        qv_DebugPrintf("Unsupported Video mode\n");
        return ERR_UNSUPPORTED_MODE;
    }
    d.owned = std::move(device);
    d.device = d.owned.get();
    qv_Gfx_SetDevice(d.device);
    if (d.singlePrecisionFpu) {
        Step("fpu");
        SetSinglePrecisionFpu();
    }
    if (const int error = CreateDeviceObjects(!(flags & OPEN_NO_DEVICE_TABLES))) return error;
    Step("mouse move");
    if (window) {
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&move);
    }
    Step("multisample state");
    qv_Display_SetMultisampleState((flags & OPEN_MULTISAMPLE) != 0);
    Step("input and fonts");
    qv_Input_ClearAll();
    qv_Font_SetUpSystem();
    if (!(flags & OPEN_LEAVE_WINDOW)) {
        Step("clear buffers");
        if (d.pump) d.pump();
        else qv_Window_PumpMessages();
        const uint32_t clear = CLEAR_TARGET | CLEAR_ZBUFFER | (d.depthHasStencil && d.stencilWanted ? uint32_t(CLEAR_STENCIL) : 0u);
        for (int i = 0; i < d.params.backBufferCount + 1; ++i) {
            d.device->Clear(clear, 0xFF000000, 1.0f, 0);
            d.device->Present();
        }
    }
    if (flags & OPEN_WINDOW_SIZE) qv_DeviceResources().flags &= ~QV_DEVICE_SCENE_TARGETS;
    if (!(qv_DeviceResources().flags & QV_DEVICE_SCENE_TARGETS) && (d.params.width != windowWidth || d.params.height != windowHeight) && !d.isExDevice) {
        // The back buffer follows the window: made again at its size, so what the screen-space
        // code reads as the size is what it draws into.
        d.params.width = windowWidth, d.params.height = windowHeight;
        qv_Display_ResetDevice();
    }
    Step("screen globals");
    qv_Display_UpdateScreenGlobals();
    d.targetFormat = qv_Display_ChooseTargetFormat((flags & OPEN_EIGHT_BIT_TARGETS) != 0);
    float aspect = in.aspect;
    if (aspect == 0.0f) aspect = chosenHeight > 0 ? float(chosenWidth) / float(chosenHeight) : 1.0f;
    Step("aspect");
    qv_Display_SetAspect(aspect);
    return 0;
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
    // The program keeps its compiled shaders under the user's cache folder unless told otherwise.
    if (!qv_ShaderDiskCache_FolderChosen()) qv_ShaderDiskCache_SetFolder(qv_ShaderDiskCache_DefaultFolder());
    qv_RenderLock_Create();
    qvDisplay& d = qv_Display();
    GfxLockGuard lock;
    const bool first = d.device == nullptr;
    if (const int error = qv_Display_CreateDevice(params, adapter)) {
        if (first) {
            // A device half set up is closed first: its context lives on the window.
            qv_Display_Close();
            if (!(params.flags & OPEN_LEAVE_WINDOW)) qv_Window_Destroy();
        }
        return error;
    }
    if (d.window && !d.pump) d.pump = qv_Display_PumpWindow;
    if (qv_DynamicVB_PoolSize() == 0) qv_DynamicVB_InitPool();
    if (!d.opened) {
        Step("first open");
        qv_Console_ApplyLayout(qv_Console_GetLayout(), d.params.width, d.params.height);
        qv_DynamicGamma_Create();
        qv_DebugPrintf("Dynamic gamma not supported on this platform\n");
        qv_IME_Enable(true);
        qv_PostProcess_CreateChain();
        // Text placed from now on is queued on the 2-D queue.
        qv_Text_SetRunSink(qv_Draw2D_TextRun);
        if (g_firstOpen) g_firstOpen();
    } else {
        Step("re-open");
        qv_DynamicGamma_Release();
        qv_DynamicGamma_Create();
        qv_IME_Enable(false);
        qv_IME_Enable(true);
        qv_DynamicGamma_Stop();
        qv_DebugPrintf("Dynamic gamma not supported on this platform\n");
        qv_Draw2D_ReturnAll();
        if (qv_DynamicVB_PoolSize() == 0) qv_DynamicVB_InitPool();
    }
    d.opened = true;
    return 0;
}

bool qv_Display_IsOpen()
{
    return qv_Display().device != nullptr;
}

namespace {
std::atomic<bool> g_displayRotated{false};
} // namespace

void qv_Display_SetRotated(bool rotated) { g_displayRotated = rotated; }
bool qv_Display_Rotated() { return g_displayRotated; }

int qv_Display_ResetDevice()
{
    qvDisplay& d = qv_Display();
    GfxLockGuard lock;
    qv_Display_ReleaseDefaultPool();
    if (!d.device) return GFX_ERR_INVALIDCALL;
    qv_DynamicVB_ReleasePool();
    Step("device reset");
    const int32_t result = d.device->Reset(d.params);
    if (result != GFX_OK) return result;
    qv_Image_RecreateAfterReset();
    qv_StateCache_Invalidate();
    if (const int error = SetUpDevice()) return error;
    qv_VSConstants_CreateShadow();
    qv_Display_FetchSavedSurfaces();
    qv_Display_UpdateScreenGlobals();
    Step("reset done");
    return 0;
}

void qv_Display_Close()
{
    qvDisplay& d = qv_Display();
    if (!d.device) return;
    {
        GfxLockGuard lock;
        qv_Draw2D_ReturnAll();
        qv_QuadBatches_Clear();
        qv_PostProcess_DestroyChain();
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
        d.opened = false;
        d.isExDevice = false;
        qv_Display_ReleaseSavedSurfaces();
        qv_VSConstants_Release();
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
    // The generated vertex shaders' clip-plane alpha reads the plane from c24.
    qv_SetVertexShaderConstants(24, plane, 1);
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
    qv_StateCache_SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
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
