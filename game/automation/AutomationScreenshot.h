// The screenshots of front-end scripts: the display's back buffer, read after the frame has been
// drawn, saved as a JPEG file.
//
// What a caller must know:
// - Main thread only, with the display open; it takes the render lock for the read.
// - False with the reason when there is no display, the back buffer cannot be read, its format
//   is not a 32-bit colour one, or the file cannot be written (nothing is left of a partial file).
#pragma once

#include <string>

namespace AutomationScreenshot {
constexpr int JPEG_QUALITY = 90;
bool SaveBackBuffer(const std::string& path, std::string& error);
} // namespace AutomationScreenshot
