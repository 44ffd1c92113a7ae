// GFX::ScrollArrows: the two arrows beside what a seat steps through (the last-played display's
// played cards, the hand row, the zone browser's row), drawn in screen space each frame and
// registered as hot spots under the pointer: a click on the left one steps to the older card or
// the one before the selection, on the right one to the newer or the next (screen buttons 29 and
// 30; the hand row's 31 and 32, the browser's 33 and 34).
//
// What a caller must know:
// - LayOutScrollArrows works the frame's arrows out of the frame's facts (no drawing, no state):
//   each arrow is centred on the screen's centre plus its offset on a 1440 x 1080 grid, white at
//   alpha 255 x strength while its flag is set (0 otherwise), and its hot spot, the image's size
//   there, is registered only for an arrow whose flag is set, active only when the strength is
//   not 0. Nothing is drawn while a more-info box of the seat is open, nor while the duel is
//   paused or its end-game table is viewed.
// - ScrollArrows::Draw hands a layout to the engine's 2-D drawing and to the settings' hot spots;
//   its images are loaded at creation (a missing one draws nothing and registers its hot spot at
//   size 0).
// - Main thread only.
#pragma once

#include <array>
#include <cstdint>

struct qvImage;

namespace GFX {

class GfxSettings;

struct ScrollArrowFacts {
    int32_t kind = -1;                // PlayerController::ArrowKind (-1: none)
    bool left = false, right = false; // something to step to before and after the shown one
    float strength = 0.0f;            // 0..1: how far the arrows are in
    bool moreInfoOpen = false;        // the seat's more-info box is open
    bool paused = false, endGameViewed = false;
    float screenWidth = 1280.0f, screenHeight = 720.0f;
    int32_t leftX = 0, leftY = 0, rightX = 0, rightY = 0; // offsets on the 1440 x 1080 grid
    float leftWidth = 0.0f, leftHeight = 0.0f, rightWidth = 0.0f, rightHeight = 0.0f;
};

struct ScrollArrowDraw {
    struct Arrow {
        bool drawn = false;  // queued this frame (at its alpha, which may be 0)
        bool spot = false;   // its hot spot is registered
        bool active = false; // and may be hit
        int32_t hotspotId = 0;
        float x = 0.0f, y = 0.0f; // centre, pixels
        float width = 0.0f, height = 0.0f;
        int32_t alpha = 0;
    };
    std::array<Arrow, 2> arrows{}; // left, right
};

ScrollArrowDraw LayOutScrollArrows(const ScrollArrowFacts& facts);

class ScrollArrows {
public:
    // The hot spots' kind: screen buttons of the controller's arrows.
    static constexpr int32_t HOTSPOT_KIND = 11;
    static constexpr const char* LEFT_IMAGE = "\\Art_Assets\\HUD\\ArrowL";
    static constexpr const char* RIGHT_IMAGE = "\\Art_Assets\\HUD\\ArrowR";

    ScrollArrows();
    ~ScrollArrows();
    ScrollArrows(const ScrollArrows&) = delete;
    ScrollArrows& operator=(const ScrollArrows&) = delete;

    // The facts' image sizes from the loaded arrows (0 for one that did not load).
    void FillImageSizes(ScrollArrowFacts& facts) const;
    bool Loaded() const { return m_images[0] != nullptr && m_images[1] != nullptr; }
    // Queues the arrows of the layout and registers their hot spots in the settings (null: none).
    void Draw(const ScrollArrowDraw& layout, GfxSettings* settings) const;

private:
    std::array<qvImage*, 2> m_images{};
};

} // namespace GFX
