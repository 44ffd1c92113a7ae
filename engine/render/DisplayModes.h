// Display modes and formats: what the device is made with (adapter, sizes, display and depth
// formats, refresh rate, present interval) and what the adapters offer the options screen (their
// display modes and antialiasing modes). Every question about the adapters goes through one seam,
// QV::IDisplayModeList: the default answers from SDL's displays and the OpenGL device's format
// table, tests install their own. qv_Display_ChooseMode runs inside device creation and reset
// under the render lock; the listing and the desktop queries are the shell's. Main thread only.
#pragma once

#include "engine/render/GfxDevice.h"

#include <cstdint>
#include <string>
#include <vector>

struct qvDisplayMode {
    int width = 0, height = 0;
    int refreshRate = 0;
    uint32_t format = QV::FMT_X8R8G8B8;
};

struct qvAdapterIdentifier {
    uint32_t vendorId = 0, deviceId = 0, subSysId = 0;
    std::string description;
};

struct qvAAMode {
    std::string name;
    uint8_t type = 0;
    uint8_t quality = 0;
};

struct qvDisplayModes {
    int modeCount = 0;
    std::vector<qvDisplayMode> modes;
    std::vector<qvAAMode> aaModes;
};

// The assessment scores the shell reads for its default quality settings.
struct qvWinSATScores {
    float systemRating = 0.0f;
    float scores[4] = {}; // graphics device, processor, memory, graphics
    std::wstring titles[4];
};

// Device types of the queries.
enum : uint32_t { QV_DEVTYPE_HAL = 1,
                  QV_DEVTYPE_REF = 2,
                  QV_DEVTYPE_NULLREF = 4 };

// What a device is made with: filled by the mode choice, completed by the display.
struct qvModeChoice {
    uint32_t adapterFormat = QV::FMT_X8R8G8B8;
    uint32_t backBufferFormat = QV::FMT_A8R8G8B8;
    int backBufferCount = 1;
    bool autoDepthStencil = true;
    uint32_t depthFormat = QV::FMT_UNKNOWN;
    bool windowed = true;
    int refreshRate = 0;
    bool lockableBackBuffer = false;
    int presentInterval = 1; // swap interval: 1 once a refresh, 0 at once
};

namespace QV {

// The adapters as the mode choice asks about them.
class IDisplayModeList {
public:
    virtual ~IDisplayModeList() = default;
    virtual int AdapterCount() = 0;
    // The modes an adapter lists in a display format (32-bit formats share one list).
    virtual std::vector<qvDisplayMode> Modes(int adapter, uint32_t format) = 0;
    // The adapter's current (desktop) mode; false when it cannot be read.
    virtual bool CurrentMode(int adapter, qvDisplayMode& out) = 0;
    virtual qvDeviceCaps Caps(int adapter, uint32_t deviceType) = 0;
    virtual qvAdapterIdentifier Identifier(int adapter) = 0;
    virtual bool CheckDeviceFormat(int adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage, uint32_t resourceType, uint32_t format) = 0;
    virtual bool CheckDepthStencilMatch(int adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t backBufferFormat, uint32_t depthFormat) = 0;
    // Whether a multisample type is offered, with the number of its quality levels.
    virtual bool CheckMultiSampleType(int adapter, uint32_t deviceType, uint32_t format, bool windowed, int type, uint32_t& qualityLevels) = 0;
};

} // namespace QV

// Installs the seam (null: the default over SDL and the OpenGL device). It must outlive its use.
void qv_Display_SetModeList(QV::IDisplayModeList* list);
QV::IDisplayModeList& qv_Display_ModeList();

// The mode choice: sizes, flags and adapter are in and out; the rest of what the device is made
// with goes to choice (and caps, identifier, stencilWanted, skipPresentSync of the display).
// 0, 274 for pixel shaders below 2.0, 9 without a readable desktop mode; no depth format at all
// is a fatal report.
int qv_Display_ChooseMode(int* width, int* height, uint32_t* flags, uint32_t* adapter, int refreshRate, qvModeChoice& choice);
bool qv_Display_CheckDepthFormat(uint32_t adapter, uint32_t backBufferFormat, uint32_t depthFormat);
int qv_Display_ChooseRefreshRate(int requested, int width, int height, uint32_t flags, uint32_t adapter);
// Always 0.
int qv_Display_EnumerateModes(qvDisplayModes* out, bool windowed);
std::string qv_Display_AAModeName(int type, int quality, const qvAdapterIdentifier* identifier);
bool qv_Display_IsListedAAPair(int type, int quality, const qvAdapterIdentifier* identifier);
// The image format code of full-scene render targets on the device: 5 for 8 bits a channel,
// else 38, 37 or 52 by what the device can blend into; 0 when none fits.
int qv_Display_ChooseTargetFormat(bool eightBit);

// The desktop: the primary display's index and its current mode.
int qv_Display_FindPrimaryDevice();
void qv_Display_GetDesktopMode(int device);
int qv_Display_GetDesktopRefreshRate();
extern int qvDesktopWidth, qvDesktopHeight, qvDesktopBitsPerPixel;

// The assessment scores: the graphics scores from the OpenGL renderer's name, processor and
// memory from /proc. True when every source could be read.
bool qv_QueryWinSATScore();
qvWinSATScores& qv_WinSATScores();
// The graphics score of a renderer name (software rasterisers score 1.0).
float qv_WinSAT_GraphicsScore(const std::string& renderer);
