// A mode list for display tests: the adapters' modes, desktop, caps, identifier, depth formats
// and multisample types are set by the test, and the depth formats asked about are recorded.
#pragma once

#include "engine/render/DisplayModes.h"

#include <map>
#include <set>
#include <vector>

namespace qvtest {

// Answers display-mode queries from public fields that a test sets beforehand, ignoring the
// adapter number it is asked about. Depth formats come from one set, used by both the
// device-format and the depth-match query, while only the former records what was asked and in
// which order.
class FakeModeList : public QV::IDisplayModeList {
public:
    int adapters = 1;
    std::vector<qvDisplayMode> modes = {{640, 480, 60}, {800, 600, 60}, {1280, 720, 60}, {1920, 1080, 60}};
    qvDisplayMode desktop{1920, 1080, 60, QV::FMT_X8R8G8B8};
    bool desktopReadable = true;
    QV::qvDeviceCaps caps;
    qvAdapterIdentifier identifier;
    std::set<uint32_t> depthFormats = {QV::FMT_D24S8, QV::FMT_D24X8, QV::FMT_D32, QV::FMT_D16};
    std::map<int, uint32_t> multisample = {{0, 1}};
    std::vector<uint32_t> depthAsked;

    int AdapterCount() override { return adapters; }
    std::vector<qvDisplayMode> Modes(int, uint32_t) override { return modes; }
    bool CurrentMode(int, qvDisplayMode& out) override
    {
        // The desktop mode is written even when the call then reports failure.
        out = desktop;
        return desktopReadable;
    }
    QV::qvDeviceCaps Caps(int, uint32_t) override { return caps; }
    qvAdapterIdentifier Identifier(int) override { return identifier; }
    bool CheckDeviceFormat(int, uint32_t, uint32_t, uint32_t usage, uint32_t, uint32_t format) override
    {
        // Formats asked about for any other usage are accepted and not recorded, so depthAsked
        // holds depth queries alone.
        if (!(usage & QV::USAGE_DEPTHSTENCIL)) return true;
        depthAsked.push_back(format);
        return depthFormats.count(format) != 0;
    }
    bool CheckDepthStencilMatch(int, uint32_t, uint32_t, uint32_t, uint32_t depthFormat) override { return depthFormats.count(depthFormat) != 0; }
    bool CheckMultiSampleType(int, uint32_t, uint32_t, bool, int type, uint32_t& levels) override
    {
        auto it = multisample.find(type);
        // An unlisted type sets levels to 0 as well as failing; by default type 0 alone is listed,
        // with one level.
        levels = it == multisample.end() ? 0 : it->second;
        return it != multisample.end();
    }
};

} // namespace qvtest
