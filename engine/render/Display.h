// The display: the one graphics device of the game with its window, and the frame-level device
// work around it: making and resetting the device (and what depends on it), the scene brackets,
// presenting with the wait for the GPU, the software cursor and the lost-device loop, viewport
// activation and the per-frame shader constants. qv_Display_Open makes the game window through
// the window module and installs that module's message pump; a device taken with
// qv_Display_UseDevice pumps only what its caller installs. Main thread only; device work takes
// the render lock.
#pragma once

#include "engine/render/DisplayModes.h"
#include "engine/render/GfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/Viewport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

// What one pass of the window's message pump reports.
struct qvPumpResult {
    int answer = 1;         // the pump's own answer (0 when the window is closing)
    bool activated = false; // the window was activated since the last pass
};

namespace QV {

// The target of one present: the window that receives the picture, or none for the device
// window. Shared, so a caller may keep one for a second window across frames.
struct PresentDestination {
    SDL_Window* window = nullptr;
};

} // namespace QV

struct qvDisplay {
    QV::GfxDevice* device = nullptr;
    std::unique_ptr<QV::GfxDevice> owned;
    SDL_Window* window = nullptr;
    QV::qvPresentParams params;
    bool sceneOpen = false;
    bool noWait = false;
    bool lostDeviceSwitch = true;
    bool floatingPointSwitch = false;
    bool rendersToImage = false;
    bool secondTarget = false;
    uint8_t hdrPixelType = QV_IMAGE_A16B16G16R16F;
    int sampleSetting = 0;
    qvImage* cursor = nullptr;
    float cursorX = 0.0f, cursorY = 0.0f;
    int lostSleepMs = 1000; // a lost device's wait between tests, on the engine's clock
    std::function<qvPumpResult()> pump;
    QV::qvDeviceViewport viewport; // the rectangle activated last
    std::string lastMarker;        // the last debug marker placed
    // The full-screen movie's picture: drawn across the screen width from movieY, movieHeight high.
    float movieY = 0.0f, movieHeight = 0.0f;
    std::function<void()> movieFrameCallback; // called after each movie frame step

    // ---- what the open asked for and what the device was made with ---------------------------
    uint32_t flags = 0; // the open flags as finally used
    uint32_t adapter = 0;
    uint32_t deviceType = QV_DEVTYPE_HAL;
    bool isExDevice = false; // the null 1x1 device of headless runs (resources in the default pool)
    uint32_t behaviour = 0;  // the creation's behaviour word (vertex processing, threading, FPU)
    int windowWidth = 0, windowHeight = 0;
    int halfWidth = 0, halfHeight = 0;
    int refreshRate = 0;
    uint16_t multisample = 0; // type in the low byte, quality in the high byte
    bool windowed = true;
    bool depthHasStencil = false;
    int depthClass = 2; // 3 for a 16-bit back buffer
    QV::qvDeviceViewport screenViewport, defaultViewport;
    int targetFormat = 0; // image format code of full-scene render targets
    bool opened = false;
    bool singlePrecisionFpu = true;
    void (*windowedChangeCallback)(bool windowed) = nullptr;
    uint16_t multisampleDefault = 0;
    uint32_t stencilWanted = 0;
    float aspect = 0.0f; // the display aspect
    QV::qvDeviceCaps caps;
    qvAdapterIdentifier identifier;
    qvModeChoice choice;
    // Makes the hardware device on the game window (default: the OpenGL device).
    std::function<std::unique_ptr<QV::GfxDevice>(SDL_Window*, const QV::qvPresentParams&, std::string& error)> makeDevice;
    // When set, open, creation and reset name each of their steps here as they run.
    std::vector<std::string>* stepLog = nullptr;
};

qvDisplay& qv_Display();
int qv_Display_Width();
int qv_Display_Height();

// The display's open: the first call makes the game window (OpenGL-capable) and the device on it
// and pumps the window's messages from then on; every later call resets the device with the new
// sizes and flags (params.width/height the back buffer, windowWidth/windowHeight the window,
// flags the open flags, refreshRate, multisample with flag 0x8, aspect for the first open).
// Flag 0x2000 makes the null 1x1 device of headless runs instead of the OpenGL one. 0, the mode
// choice's error (274, 9), the window's 7, or 9 when no device could be made.
int qv_Display_Open(const QV::qvPresentParams& params, int adapter = 0);
// The worker of the open, under the render lock: the mode choice, then the reset of the existing
// device or the creation of the window and device.
int qv_Display_CreateDevice(const QV::qvPresentParams& params, int adapter);
// halfWidth, halfHeight, both viewports, windowed, depthHasStencil and depthClass from the sizes.
void qv_Display_UpdateScreenGlobals();
// Releases what lives in the device's default pool before a reset.
void qv_Display_ReleaseDefaultPool();
void qv_Display_SetMultisampleState(bool on);
// The display aspect (width / height) the cameras of the viewports read.
void qv_Display_SetAspect(float aspect);
// One pass of the game window's pump as the display reads it: activated since the last pass,
// and 0 for an answer once the window is closing.
qvPumpResult qv_Display_PumpWindow();
// The shader-program language belongs to the scene assets, which install its construction here;
// every device creation and reset runs it after the rest of the set-up (it makes the language
// once and keeps it).
void qv_Display_SetProgramLanguageHook(void (*build)());
// The scene layer's step for the display's first open (its procedural emitters' pool): run once,
// after the rest of that open's set-up. Null removes it.
void qv_Display_SetFirstOpenHook(void (*firstOpen)());
// Takes a device made elsewhere (the tests' fake) and runs the same set-up.
int qv_Display_UseDevice(QV::GfxDevice* device, const QV::qvPresentParams& params);
int qv_Display_ResetDevice();
void qv_Display_Close();
bool qv_Display_IsOpen();
// A display turned a quarter (a panel standing on its side): world-to-screen answers (y, width - x)
// of the unturned picture, and screen-to-world takes such pixels back. Off at start.
void qv_Display_SetRotated(bool rotated);
bool qv_Display_Rotated();
void qv_Display_BeginScene();
void qv_Display_EndScene();
// Presents the frame and pumps the window: the pump's last answer (0 when the window is closing).
// A lost device is waited out on the engine's clock (lostSleepMs a wait, pumping each time) until
// it can be used or reset, the display is closed or the window closes; when the device answers
// anything else, or its reset fails, the present ends with that (negative) device error or the
// reset's engine error, also stored as the thread's last error.
int qv_Display_Present();
// The device half of presenting: blending off, the dynamic buffers one frame older, the software
// cursor drawn over the frame, then the back buffer shown in the destination's window (the device
// window without a destination or window). The device's result.
int32_t qv_Display_PresentThrough(const std::shared_ptr<QV::PresentDestination>& destination);
// User clip plane 0, enabled, and the same plane in vertex constant c24, which the generated
// shaders' clip-plane alpha reads.
void qv_Display_SetClipPlane(const float* plane);

int qv_Viewport_ActivateHardware(const qvViewport& viewport);
// A viewport being destroyed frees its two work blocks and clears their pointers.
void qv_Viewport_FreeWorkBlocks(qvViewport& viewport);
// (width, height, near, far) and their reciprocals, read by the Z pass.
void qv_SetViewportInfo(const qvViewport& viewport);
const float* qv_ViewportInfo(int index);
// c0 = (0, 0.5, value, 1), c1 = (0.7, 0, 1, 3.0518509e-05), c2 = (255.0001, 1, 0.00048829615, 5),
// c3 = (2 / screen width, 2 / screen height, -0.5, 1).
// The generated vertex shaders unpack a packed normal or tangent, stored as a colour of 0 to 1, as
// n * c0.z - c0.w: the renderer's value is QV_PACKED_NORMAL_SCALE (with 0 every packed normal
// would come out as (-1, -1, -1)).
constexpr float QV_PACKED_NORMAL_SCALE = 2.0f;
void qv_Shader_SetFrameConstants(float value);
// Draws an image with its centre at (x, y), untinted, at its own size.
void qv_Draw_ScreenImage(const qvImage* image, float x, float y, uint32_t colour = 0xFFFFFFFF);
// Draws at once a rectangle with its top left at (x, y) in pixels: the image times the colour, or
// the colour alone without an image.
void qv_Draw_ScreenRect(const qvImage* image, float x, float y, float w, float h, uint32_t colour);
