// The panel a loaded peer shows while it waits for the others (mode 5, never headless): a framed
// panel centred across the screen, 800 units wide and 64 high for every 1080 lines of the
// screen, faded by the longest presentation delay; the loading spinner at its left, turning 4
// degrees a frame; the "NETWORK_WAITING" text in the message font at size 36, pulsing in alpha.
// It is queued on the 2-D draw queue; missing images or font leave their part out. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>

struct qvImage;
struct qvFont;

namespace NET {

constexpr float NET_OVERLAY_WIDTH = 800.0f;
constexpr float NET_OVERLAY_HEIGHT = 64.0f;
constexpr float NET_OVERLAY_REFERENCE_LINES = 1080.0f;
constexpr float NET_OVERLAY_SPIN_DEGREES = 4.0f;
constexpr float NET_OVERLAY_TEXT_SIZE = 36.0f;

struct NetOverlayLayout {
    float x = 0, y = 0, w = 0, h = 0; // the panel
    float spinnerX = 0, spinnerY = 0, spinnerSize = 0;
    float textX = 0, textY = 0, textScale = 0;
    float angle = 0;     // the spinner's, degrees in [0, 360)
    float alpha = 0;     // the panel's and the spinner's, 0-1
    float textAlpha = 0; // the text's: alpha times the pulse
};

// The panel's place for the screen, the frame count since it was first shown, the longest
// presentation delay (0-1; more hides it) and the pulse (0.5-1).
NetOverlayLayout NetWaitingOverlayLayout(float screenWidth, float screenHeight, uint32_t frame, float delay, float pulse,
                                         float fontLineHeight);

class CNetWaitingOverlay {
public:
    ~CNetWaitingOverlay();
    // The spinner and panel images ("\Art_Assets\Textures\loading_spinner",
    // "\Art_Assets\Frontend\title_background") and the text; what cannot be loaded stays out.
    void Load();
    void Release();
    // Queues one frame's panel; the spinner turns on by a step each call. The layout drawn.
    NetOverlayLayout Draw(float screenWidth, float screenHeight, float delay);
    // Tests and tools: images, font and text to draw with (none taken over).
    void Use(qvImage* panel, qvImage* spinner, qvFont* font, std::string text);
    uint32_t Frames() const { return m_frame; }

private:
    qvImage* m_panel = nullptr;
    qvImage* m_spinner = nullptr;
    qvFont* m_font = nullptr;
    bool m_owned = false;
    std::string m_text;
    uint32_t m_frame = 0;
};
CNetWaitingOverlay& NetWaitingOverlay();

} // namespace NET
