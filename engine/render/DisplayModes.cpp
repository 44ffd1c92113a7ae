/*
 * Chooses the mode a graphics device is created with and lists the modes and scores offered to the
 * settings code. Questions about displays go through List(), which answers from an installed list
 * or from one built on SDL and the OpenGL device. qv_Display_ChooseMode settles size, formats,
 * refresh rate and depth buffer in that order, and stores the query type and adapter format early
 * because its helpers read them from shared state. Mode enumeration and the desktop queries read
 * the same list and need no earlier mode choice. The hardware scores combine the renderer's name
 * from that list with figures from /proc and are kept in one static record.
 */
#include "engine/render/DisplayModes.h"

#include "engine/input/Window.h"
#include "engine/render/Display.h"
#include "engine/render/GLGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/system/FatalError.h"
#include "engine/system/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace QV;

// All three stay 0 until qv_Display_GetDesktopMode reads a mode, and a failed read leaves them as
// they were.
int qvDesktopWidth = 0, qvDesktopHeight = 0, qvDesktopBitsPerPixel = 0;

namespace {

constexpr int ERR_UNSUPPORTED_MODE = 9;
constexpr int ERR_PIXEL_SHADER_VERSION = 274;

// Open flags the mode choice reads and writes.
enum : uint32_t {
    OPEN_STENCIL = 0x1,
    OPEN_32BIT = 0x2,
    OPEN_FULLSCREEN = 0x4,
    OPEN_MULTISAMPLE = 0x8,
    OPEN_LOCKABLE = 0x100,
    // Lets qv_Display_ChooseRefreshRate look for the fastest listed rate; without it an
    // unspecified rate stays 0.
    OPEN_HIGHEST_RATE = 0x400,
    OPEN_REFERENCE = 0x2000,
    // Keeps a full-screen device from being given OPEN_LOCKABLE, which otherwise follows when
    // multisampling is off.
    OPEN_NO_LOCKABLE = 0x8000,
};

// Sorts formats into two depth classes. Modes are compared by class and not by exact format, so an
// A8R8G8B8 request matches an X8R8G8B8 display.
bool Is32BitFormat(uint32_t format)
{
    return format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8 || format == FMT_A8B8G8R8 || format == FMT_A2B10G10R10;
}

// Bit counts other than 16 and 15 fall through to the 32-bit format. That matters for 24, which
// SDL reports for pixel formats with an unused fourth byte.
uint32_t FormatOfBits(int bits)
{
    if (bits == 16) return FMT_R5G6B5;
    if (bits == 15) return FMT_X1R5G5B5;
    return FMT_X8R8G8B8;
}

uint32_t g_queryType = QV_DEVTYPE_HAL; // the device type of the mode choice's queries

// SDL's displays are read once its video runs; the null device of headless runs never starts it.
bool VideoReady()
{
    // Video that is already running is used whatever the query type is. Otherwise it is started on
    // demand, and a failed start is tried again at the next question.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    return g_queryType != QV_DEVTYPE_REF && qv_Window_InitVideo() == 0;
}

// The default seam: SDL's displays, and the OpenGL device's answers (its format table before a
// device exists).
class SDLModeList : public IDisplayModeList {
public:
    // SDL returns a negative count on failure; it becomes 0 so that callers can treat it as no
    // displays.
    int AdapterCount() override { return VideoReady() ? std::max(SDL_GetNumVideoDisplays(), 0) : 0; }

    // Lists the display modes whose depth class matches the request, so a 16-bit mode is left out
    // when X8R8G8B8 is asked for. Each entry carries the requested format and not the display's
    // own. A failed count gives an empty list.
    std::vector<qvDisplayMode> Modes(int adapter, uint32_t format) override
    {
        std::vector<qvDisplayMode> modes;
        const int n = VideoReady() ? SDL_GetNumDisplayModes(adapter) : 0;
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(adapter, i, &m) != 0) continue;
            const uint32_t own = FormatOfBits(int(SDL_BITSPERPIXEL(m.format)));
            if (Is32BitFormat(own) != Is32BitFormat(format)) continue;
            modes.push_back({m.w, m.h, m.refresh_rate, format});
        }
        return modes;
    }

    // Reports the desktop mode, which SDL keeps apart from a full-screen mode set later. The
    // output is written on success only, so a caller's defaults survive a failure.
    bool CurrentMode(int adapter, qvDisplayMode& out) override
    {
        if (!VideoReady()) return false;
        SDL_DisplayMode m{};
        if (SDL_GetDesktopDisplayMode(adapter, &m) != 0) return false;
        out = {m.w, m.h, m.refresh_rate, FormatOfBits(int(SDL_BITSPERPIXEL(m.format)))};
        return true;
    }

    // Before a device exists this returns a default record, so the shader version test in
    // qv_Display_ChooseMode then judges the defaults of qvDeviceCaps.
    qvDeviceCaps Caps(int, uint32_t) override
    {
        // OpenGL 3.3 runs programs of the 3.0 shader model on every device.
        if (GfxDevice* device = qv_Display().device) return device->caps();
        return {};
    }

    // Without an OpenGL device the ids stay 0 and the description empty. qv_QueryWinSATScore takes
    // an empty description as a source it could not read.
    qvAdapterIdentifier Identifier(int) override
    {
        qvAdapterIdentifier id;
        if (auto* gl = dynamic_cast<GLGfxDevice*>(qv_Display().device)) {
            id.vendorId = gl->vendorId();
            id.deviceId = gl->deviceId();
            id.description = gl->renderer();
        }
        return id;
    }

    bool CheckDeviceFormat(int, uint32_t, uint32_t, uint32_t usage, uint32_t resourceType, uint32_t format) override
    {
        if (GfxDevice* device = qv_Display().device) return device->CheckDeviceFormat(usage, resourceType, format);
        return GLGfxDevice::FormatUsable(usage, format);
    }

    bool CheckDepthStencilMatch(int adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t backBufferFormat, uint32_t depthFormat) override
    {
        // Any colour target of the device pairs with any of its depth formats.
        return CheckDeviceFormat(adapter, deviceType, adapterFormat, USAGE_RENDERTARGET, RTYPE_SURFACE, backBufferFormat) &&
               CheckDeviceFormat(adapter, deviceType, adapterFormat, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, depthFormat);
    }

    bool CheckMultiSampleType(int, uint32_t, uint32_t format, bool windowed, int type, uint32_t& qualityLevels) override
    {
        if (GfxDevice* device = qv_Display().device) return device->CheckMultiSampleType(format, windowed, type, qualityLevels);
        return GLGfxDevice::GuaranteedMultiSampleType(type, qualityLevels);
    }
};

// Borrowed pointer, not owned; null selects the SDL list.
IDisplayModeList* g_list = nullptr;

IDisplayModeList& List()
{
    // Built on first use, so no display code runs during static initialisation.
    static SDLModeList sdl;
    return g_list ? *g_list : sdl;
}

// The formats of a display that keeps a stencil and a deep depth buffer (the 32-bit ones); any
// other gets neither.
bool IsDeepFormat(uint32_t f) { return qv_D3D_BytesPerPixel(f) == 4; }

// The order of the list is the order of preference. The first format that passes both depth checks
// wins, and FMT_UNKNOWN tells the caller to try a weaker list.
uint32_t FirstDepthFormat(uint32_t adapter, uint32_t backBuffer, std::initializer_list<uint32_t> formats)
{
    for (uint32_t f : formats)
        if (qv_Display_CheckDepthFormat(adapter, backBuffer, f)) return f;
    return FMT_UNKNOWN;
}

uint32_t QueryDeviceType()
{
    return g_queryType;
}

} // namespace

void qv_Display_SetModeList(IDisplayModeList* list)
{
    g_list = list;
}

IDisplayModeList& qv_Display_ModeList()
{
    return List();
}

// The format must be usable for depth at all and must also pair with the back buffer. Both
// questions use the adapter format stored in the display, so that field has to be set before this
// is called.
bool qv_Display_CheckDepthFormat(uint32_t adapter, uint32_t backBufferFormat, uint32_t depthFormat)
{
    const qvDisplay& d = qv_Display();
    const uint32_t type = QueryDeviceType();
    return List().CheckDeviceFormat(int(adapter), type, d.choice.adapterFormat, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, depthFormat) &&
           List().CheckDepthStencilMatch(int(adapter), type, d.choice.adapterFormat, backBufferFormat, depthFormat);
}

// An explicit rate is returned without being checked against the list. With OPEN_HIGHEST_RATE and
// modes of 60, 75 and 144 Hz at the wanted size the result is 144; with no mode of that size it is
// 0, the default.
int qv_Display_ChooseRefreshRate(int requested, int width, int height, uint32_t flags, uint32_t adapter)
{
    if (requested == 1) requested = 0; // 1 asks for the default, as 0 does
    if (requested != 0) return requested;
    if (!(flags & OPEN_HIGHEST_RATE)) return 0;
    int best = 0;
    const uint32_t adapterFormat = qv_Display().choice.adapterFormat;
    for (const qvDisplayMode& m : List().Modes(int(adapter), FMT_A8R8G8B8))
        if (m.width == width && m.height == height && Is32BitFormat(m.format) == Is32BitFormat(adapterFormat)) best = std::max(best, m.refreshRate);
    // A listed rate of 1 means the default, just as it does in a request.
    return best == 1 ? 0 : best;
}

// Works through the request in dependent steps: flags, capabilities, adapter format and size, then
// depth. Flags the hardware cannot honour are cleared in the caller's copy, so the caller must
// read them back. An early error return leaves choice at its defaults or partly filled, with some
// display fields already changed.
int qv_Display_ChooseMode(int* width, int* height, uint32_t* flags, uint32_t* adapter, int refreshRate, qvModeChoice& choice)
{
    qvDisplay& d = qv_Display();
    IDisplayModeList& list = List();
    const bool reference = (*flags & OPEN_REFERENCE) != 0;
    const uint32_t type = reference ? QV_DEVTYPE_REF : QV_DEVTYPE_HAL;
    // Must be set before the list is asked anything: VideoReady reads it to decide whether SDL may
    // be started, and the depth checks pass it on.
    g_queryType = type;
    // Each side is replaced on its own, so a request of 5 by 600 becomes 640 by 600.
    if (*width < 10) *width = 640;
    if (*height < 10) *height = 480;
    // An index past the last display falls back to the first one. This also covers a count of 0.
    if (int(*adapter) >= list.AdapterCount()) *adapter = 0;
    // Stencil brings OPEN_32BIT with it, because a display format of fewer bits gets no stencil
    // further down.
    if (*flags & OPEN_STENCIL) {
        *flags |= OPEN_32BIT;
        d.stencilWanted = 1;
    } else {
        d.stencilWanted = 0;
    }
    // Full screen without multisampling reads the back buffer before each present (the wait
    // for the GPU), so the buffer must be lockable.
    if ((*flags & OPEN_FULLSCREEN) && !(*flags & (OPEN_MULTISAMPLE | OPEN_NO_LOCKABLE))) {
        *flags |= OPEN_LOCKABLE;
        d.noWait = false;
    } else {
        d.noWait = true;
    }
    choice = {};
    d.caps = list.Caps(int(*adapter), type);
    if (d.caps.pixelShaderVersion < 0x0200) return ERR_PIXEL_SHADER_VERSION;
    d.identifier = list.Identifier(int(*adapter));
    // A laptop part whose vertex programs misbehave in hardware: the device is made with
    // software vertex processing.
    if (d.identifier.vendorId == 0x10DE && d.identifier.deviceId == 0x174 && d.identifier.subSysId == 0x00D41028) d.caps.vertexShaderVersion = 0;

    if (!(*flags & OPEN_FULLSCREEN)) {
        // If the desktop cannot be read for a reference device, this record's default format is
        // used.
        qvDisplayMode desktop;
        // The null device of headless runs needs no desktop: it draws nothing.
        if (!list.CurrentMode(int(*adapter), desktop) && !reference) return ERR_UNSUPPORTED_MODE;
        choice.windowed = true;
        choice.adapterFormat = desktop.format;
        // Copied to the display at once because qv_Display_CheckDepthFormat and
        // qv_Display_ChooseRefreshRate read it there and not from choice.
        d.choice.adapterFormat = choice.adapterFormat;
        choice.refreshRate = 0;
    } else {
        choice.windowed = false;
        choice.adapterFormat = (*flags & OPEN_32BIT) ? FMT_X8R8G8B8 : FMT_R5G6B5;
        d.choice.adapterFormat = choice.adapterFormat;
        const std::vector<qvDisplayMode> modes = list.Modes(int(*adapter), FMT_X8R8G8B8);
        int bestW = 0, bestH = 0;
        int bestDx = 0x7FFFFFFF, bestDy = 0x7FFFFFFF;
        // Walks the list backwards and stops at an exact match. Otherwise a mode replaces the best
        // one when neither its width nor its height is further off. For 1000 by 700, 1920 by 1080
        // is taken first, 1024 by 768 replaces it with distances 24 and 68, and 800 by 600 is
        // refused because its width is 200 off.
        for (size_t i = modes.size(); i-- > 0;) {
            const qvDisplayMode& m = modes[i];
            if (m.width == *width && m.height == *height) {
                bestW = m.width, bestH = m.height;
                break;
            }
            const int dx = std::abs(m.width - *width), dy = std::abs(m.height - *height);
            if (dx <= bestDx && dy <= bestDy) bestDx = dx, bestDy = dy, bestW = m.width, bestH = m.height;
        }
        *width = bestW, *height = bestH;
        // Needs the final size, since rates are looked up for exactly that width and height.
        choice.refreshRate = qv_Display_ChooseRefreshRate(refreshRate, *width, *height, *flags, *adapter);
    }
    // A 16-bit adapter format gets neither stencil nor deep depth. Clearing the flags here sends
    // the depth search straight to its last list.
    if (!IsDeepFormat(choice.adapterFormat)) {
        *flags &= ~(OPEN_STENCIL | OPEN_32BIT);
        d.stencilWanted = 0;
    }

    choice.backBufferFormat = FMT_A8R8G8B8;
    choice.backBufferCount = (*flags & 0x4000) ? 2 : 1;
    choice.autoDepthStencil = true;
    choice.lockableBackBuffer = (*flags & OPEN_LOCKABLE) != 0;
    // A window waits for the refresh whatever flag 0x80 says; the flag takes effect in full
    // screen.
    choice.presentInterval = (!choice.windowed && (*flags & 0x80)) ? 0 : 1;
    d.refreshRate = choice.refreshRate;

    // Three searches of falling ambition. A failed search clears its flag, and that opens the next
    // one: a refused stencil request goes on to the 32-bit list, and if that fails as well, to the
    // list that begins with D16.
    uint32_t depth = FMT_UNKNOWN;
    if (*flags & OPEN_STENCIL) {
        depth = FirstDepthFormat(*adapter, choice.backBufferFormat, {FMT_D24S8, FMT_D32, FMT_D24X4S4, FMT_D24X8, FMT_D16});
        if (!depth) {
            *flags &= ~OPEN_STENCIL;
            d.stencilWanted = 0;
        }
    }
    if (!depth && (*flags & OPEN_32BIT)) {
        depth = FirstDepthFormat(*adapter, choice.backBufferFormat, {FMT_D32, FMT_D24X8, FMT_D24S8});
        if (!depth) *flags &= ~OPEN_32BIT;
    }
    if (!depth && !(*flags & (OPEN_STENCIL | OPEN_32BIT))) depth = FirstDepthFormat(*adapter, choice.backBufferFormat, {FMT_D16, FMT_D15S1, FMT_D32, FMT_D24X8});
    choice.depthFormat = depth;

    // The reference device takes the desktop's format when it can be read, and it leaves before
    // the fatal report, so a missing depth format is no error for it.
    if (reference) {
        qvDisplayMode mode;
        if (list.CurrentMode(0, mode)) choice.backBufferFormat = mode.format;
        choice.autoDepthStencil = false;
        return 0;
    }
    if (!depth) {
        qv_Fatal_SetSource("SOURCE/COMMON/GRAPHICS/SYSTEM/qvPC9_Display", 518);
        qv_FatalError("Error in choosing depth&stencil buffer format.", "%s", "D3DERR_NOTAVAILABLE");
        return ERR_UNSUPPORTED_MODE;
    }
    return 0;
}

// For vendor 0x10DE certain type and quality pairs have names of their own: type 4 with quality 2
// is 8X_CSAA. Without an identifier the same pair is named 4X, because quality is then ignored.
// Type 1 has no name and gives UNKNOWN.
std::string qv_Display_AAModeName(int type, int quality, const qvAdapterIdentifier* identifier)
{
    if (identifier && identifier->vendorId == 0x10DE) {
        if (type == 4 && quality == 2) return "QV_AA_MODE_8X_CSAA";
        if (type == 4 && quality == 4) return "QV_AA_MODE_16X_CSAA";
        if (type == 8 && quality == 0) return "QV_AA_MODE_8XQ_CSAA";
        if (type == 8 && quality == 2) return "QV_AA_MODE_16XQ_CSAA";
    }
    if (type == 0) return "QV_AA_MODE_NONE";
    if (type >= 2 && type <= 16) return "QV_AA_MODE_" + std::to_string(type) + "X";
    return "QV_AA_MODE_UNKNOWN";
}

// Quality 0 is listed for every vendor. Higher qualities are listed for the pairs that
// qv_Display_AAModeName can tell apart, so the list holds no two entries with the same name.
bool qv_Display_IsListedAAPair(int type, int quality, const qvAdapterIdentifier* identifier)
{
    if (quality == 0) return true;
    if (!identifier || identifier->vendorId != 0x10DE) return false;
    return (type == 4 && (quality == 2 || quality == 4)) || (type == 8 && quality == 2);
}

// Fills the record for the first adapter and replaces its earlier contents. A null record is
// accepted and does nothing.
int qv_Display_EnumerateModes(qvDisplayModes* out, bool windowed)
{
    if (!out) return 0;
    IDisplayModeList& list = List();
    out->modes = list.Modes(0, FMT_X8R8G8B8);
    out->modeCount = int(out->modes.size());
    const qvAdapterIdentifier id = list.Identifier(0);
    out->aaModes.clear();
    for (int type = 0; type <= 15; ++type) {
        if (type == 1) continue;
        uint32_t levels = 0;
        if (!list.CheckMultiSampleType(0, QV_DEVTYPE_HAL, FMT_X8R8G8B8, windowed, type, levels)) continue;
        // The bound of 256 keeps q within the 8-bit quality field. With 5 levels for type 4 on
        // vendor 0x10DE, qualities 0, 2 and 4 are listed and 1 and 3 are dropped.
        for (uint32_t q = 0; q < levels && q < 256; ++q)
            if (qv_Display_IsListedAAPair(type, int(q), &id)) out->aaModes.push_back({qv_Display_AAModeName(type, int(q), &id), uint8_t(type), uint8_t(q)});
    }
    // Keeps at least one choice in the list when no multisample type is accepted.
    if (out->aaModes.empty()) out->aaModes.push_back({"QV_AA_MODE_NONE", 0, 0});
    return 0;
}

int qv_Display_ChooseTargetFormat(bool eightBit)
{
    GfxDevice* device = qv_Display().device;
    if (!device) return 0;
    // Asks for blending as well as rendering, so a format that can be drawn to but not blended
    // into is passed over.
    const uint32_t usage = USAGE_RENDERTARGET | USAGE_QUERY_POSTPIXELSHADER_BLENDING;
    auto ok = [&](uint32_t f) { return device->CheckDeviceFormat(usage, RTYPE_TEXTURE, f); };
    if (eightBit) return ok(FMT_A8R8G8B8) || ok(FMT_A8B8G8R8) ? 5 : 0;
    if (ok(FMT_A16B16G16R16F)) return 38;
    if (ok(FMT_A16B16G16R16)) return 37;
    if (ok(FMT_A2R10G10B10)) return 52;
    return 0;
}

int qv_Display_FindPrimaryDevice()
{
    // SDL puts the primary display first.
    return 0;
}

void qv_Display_GetDesktopMode(int device)
{
    qvDisplayMode m;
    // Falls back to the first display when the given one cannot be read. If both fail, the globals
    // keep their earlier values.
    if (!List().CurrentMode(device, m) && !List().CurrentMode(0, m)) return;
    qvDesktopWidth = m.width;
    qvDesktopHeight = m.height;
    qvDesktopBitsPerPixel = m.format == FMT_R5G6B5 ? 16 : m.format == FMT_X1R5G5B5 ? 15
                                                                                   : 32;
}

int qv_Display_GetDesktopRefreshRate()
{
    qvDisplayMode m;
    return List().CurrentMode(0, m) ? m.refreshRate : 0;
}

namespace {

std::string Lower(std::string s)
{
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first line of /proc/<file> that starts with key, its number after the colon; false
// when there is none.
bool ProcNumber(const char* file, const char* key, double& value)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The key must stand at the start of the line. For "MemTotal:  16384000 kB" atof skips the
        // blanks and stops at the unit, giving 16384000. The value is not touched when no line
        // fits.
        if (line.rfind(key, 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        value = std::atof(line.c_str() + colon + 1);
        return true;
    }
    return false;
}

} // namespace

// Matches without regard to case, and the first row found in the name wins, so row order decides
// when a name contains several parts. An unknown renderer scores 3.0 and an empty name 0.0.
float qv_WinSAT_GraphicsScore(const std::string& renderer)
{
    // Our table of renderer families, scored on the assessment's 1.0 to 7.9 scale.
    struct Row {
        const char* part;
        float score;
    } const rows[] = {
        {"llvmpipe", 1.0f},
        {"softpipe", 1.0f},
        {"swrast", 1.0f},
        {"software", 1.0f},
        {"lavapipe", 1.0f},
        {"geforce", 6.5f},
        {"nvidia", 6.5f},
        {"quadro", 6.5f},
        {"radeon", 6.0f},
        {"amd", 6.0f},
        {"intel", 4.5f},
        {"mali", 3.0f},
        {"adreno", 3.0f},
        {"virgl", 2.0f},
        {"svga3d", 2.0f},
    };
    const std::string name = Lower(renderer);
    if (name.empty()) return 0.0f;
    for (const Row& r : rows)
        if (name.find(r.part) != std::string::npos) return r.score;
    return 3.0f;
}

qvWinSATScores& qv_WinSATScores()
{
    static qvWinSATScores scores;
    return scores;
}

// A source that cannot be read makes the result false but does not stop the others. Its score then
// keeps the value it had before, 0 on the first run, and still counts in the system rating.
bool qv_QueryWinSATScore()
{
    qvWinSATScores& s = qv_WinSATScores();
    bool ok = true;
    const std::string renderer = List().Identifier(0).description;
    const float graphics = qv_WinSAT_GraphicsScore(renderer);
    if (renderer.empty()) ok = false;
    s.scores[0] = s.scores[3] = graphics;
    s.titles[0] = L"Direct3D";
    s.titles[3] = L"Graphics";
    // Processor: the clock in GHz and the cores; memory: the gigabytes.
    double mhz = 0.0, kb = 0.0;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    // 3000 MHz and 8 cores give 1 + 3 + 3 = 7.0. The core count must be positive because its
    // logarithm is taken.
    if (ProcNumber("/proc/cpuinfo", "cpu MHz", mhz) && cores > 0) s.scores[1] = std::clamp(float(1.0 + mhz / 1000.0 + std::log2(double(cores))), 1.0f, 7.9f);
    else ok = false;
    s.titles[1] = L"Processor";
    // MemTotal is in kB, so dividing by 1048576 gives gigabytes. 4 GB scores 1 + 1.5 * log2(16) =
    // 7.0 and 16 GB reaches the cap of 7.9. The floor of 0.25 GB keeps the logarithm from going
    // below 0.
    if (ProcNumber("/proc/meminfo", "MemTotal", kb)) s.scores[2] = std::clamp(float(1.0 + 1.5 * std::log2(std::max(kb / 1048576.0, 0.25) * 4.0)), 1.0f, 7.9f);
    else ok = false;
    s.titles[2] = L"Memory";
    // The weakest part sets the rating; it is not an average.
    s.systemRating = *std::min_element(std::begin(s.scores), std::end(s.scores));
    return ok;
}
