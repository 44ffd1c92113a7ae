/*
 * Paints three pictures in memory, each by its own function from a blank canvas with later fills
 * over earlier ones, and hands them one by one to the caller's write. The painters share no state;
 * the first write that returns false ends the run, and nothing after it is drawn.
 */
#include "WaitArt.h"

#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// A deep blue from the top darkening downwards, lit by a wide glow above the centre, with faint
// diagonal bands.
qvPicture Background()
{
    const int w = QV_WAIT_BACKGROUND_WIDTH, h = QV_WAIT_BACKGROUND_HEIGHT;
    qvPicture p = qv_Art_Blank(w, h, {8, 16, 40});
    const qvArtColour top{22, 48, 104}, bottom{6, 12, 34}, glow{70, 120, 200};
    qv_Art_FillShaded(p, qv_Art_Rect(0, 0, float(w), float(h)), [&](int x, int y) {
        qvArtColour c = qv_Art_Mix(top, bottom, y, h);
        // Distance from the glow's centre, 1 on an ellipse with half axes of 528 and 324 pixels.
        // Squaring light softens the edge, and the centre goes at most 60% of the way to glow.
        const float dx = (float(x) - w * 0.5f) / (w * 0.55f), dy = (float(y) - h * 0.38f) / (h * 0.6f);
        const float light = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        c = qv_Art_Mix(c, glow, int(light * light * 60.0f), 100);
        if (((x + y) / 24) % 2 == 0) c = qv_Art_Scale(c, 106);
        return c;
    });
    return p;
}

// A dark translucent plate with a rounded gold-rimmed frame inside its unstretched border.
qvPicture Panel()
{
    const int w = QV_WAIT_PANEL_WIDTH, h = QV_WAIT_PANEL_HEIGHT;
    qvPicture p = qv_Art_Blank(w, h, {0, 0, 0, 0});
    // Each layer is inset 3 more with a radius 3 less, so the corners share a centre 14 pixels in,
    // within the 20-pixel frame that is not stretched.
    qv_Art_Fill(p, qv_Art_Rounded(0, 0, float(w), float(h), 14), {12, 10, 8, 230});
    qv_Art_Fill(p, qv_Art_Rounded(3, 3, float(w - 3), float(h - 3), 11), {196, 160, 86, 255});
    qv_Art_FillShaded(p, qv_Art_Rounded(6, 6, float(w - 6), float(h - 6), 8),
                      [&](int, int y) { return qv_Art_Mix({40, 44, 62, 235}, {18, 20, 32, 235}, y, h); });
    return p;
}

// Twelve spokes round the centre, fading from the brightest at the top clockwise.
qvPicture Spinner()
{
    const int s = QV_WAIT_SPINNER_SIZE;
    qvPicture p = qv_Art_Blank(s, s, {0, 0, 0, 0});
    const float c = s * 0.5f;
    for (int i = 0; i < 12; ++i) {
        // y grows downwards, so -cos points spoke 0 up and spoke 3 right: clockwise. Each is 6
        // pixels wide, and alpha falls from 255 to 255 - 11 * 18 = 57.
        const float a = float(i) * kPi / 6.0f, dx = std::sin(a), dy = -std::cos(a);
        const float nx = -dy * 3.0f, ny = dx * 3.0f, r0 = s * 0.2f, r1 = s * 0.44f;
        const int alpha = 255 - i * 18;
        qv_Art_Fill(p,
                    qv_Art_Polygon({c + dx * r0 + nx, c + dy * r0 + ny, c + dx * r1 + nx, c + dy * r1 + ny,
                                    c + dx * r1 - nx, c + dy * r1 - ny, c + dx * r0 - nx, c + dy * r0 - ny}),
                    {236, 226, 200, alpha});
    }
    return p;
}

} // namespace

bool qv_WaitArt_Draw(const qvBoxArtWriter& write, std::string& why)
{
    return write("Art_Assets/Frontend/q77_blue_background", Background(), why) &&
           write("Art_Assets/Frontend/title_background", Panel(), why) &&
           write("Art_Assets/textures/loading_spinner", Spinner(), why);
}
