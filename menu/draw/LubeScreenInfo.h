// LubeScreenInfo: the one display record of the whole program that menus, items and parts read
// (controller type, autoscale, authored and visible size, density, tooltip tag). The first menu
// system makes it and the last one to go frees it; the automation harness writes the controller
// type when it marks an input device as used.
#pragma once

#include <string>

namespace QV {

struct LubeScreenInfo {
    int controllerType = 0; // 1 controller, 2 keyboard, 3 mouse, 4 touch
    bool autoscale = true;
    float authoredWidth = 0.0f;
    float authoredHeight = 0.0f;
    float visibleWidth = 0.0f;
    float visibleHeight = 0.0f;
    float authoredCentreX = 0.0f;
    float authoredCentreY = 0.0f;
    int screenDensity = 72;     // pixels per inch
    int densityThreshold = 280; // at or above it the "ppi_high" folders are chosen
    std::string tooltipTag;     // empty: no tooltip published
    bool layoutEditMode = false;
};

// The shared record, or null while no menu system exists.
LubeScreenInfo* qv_Lube_ScreenInfo();
// Counted by every menu system: the first acquire makes the record, the last release frees it.
LubeScreenInfo& qv_Lube_AcquireScreenInfo();
void qv_Lube_ReleaseScreenInfo();

} // namespace QV
