#include "CursorArt.h"

#include "Raster.h"

#include <vector>

namespace {

// The arrow's outline from its tip at (1, 1): down the left edge, in to the notch, out along the
// tail, back to the notch and up the right edge.
std::vector<float> Arrow(float scale, float dx, float dy)
{
    const float points[] = {0.0f, 0.0f, 0.0f, 22.0f, 6.0f, 17.0f, 10.5f, 27.0f, 14.5f, 25.2f, 10.2f, 15.6f, 17.5f, 15.6f};
    std::vector<float> out;
    for (size_t i = 0; i < sizeof points / sizeof points[0]; i += 2) {
        out.push_back(1.0f + dx + points[i] * scale);
        out.push_back(1.0f + dy + points[i + 1] * scale);
    }
    return out;
}

qvPicture Cursor(bool pressed)
{
    qvPicture p = qv_Art_Blank(QV_CURSOR_SIZE, QV_CURSOR_SIZE, {0, 0, 0, 0});
    // A soft shadow below and right, the dark rim, then the face.
    qv_Art_Fill(p, qv_Art_Polygon(Arrow(1.0f, 1.5f, 1.5f)), {0, 0, 0, 90});
    qv_Art_Fill(p, qv_Art_Polygon(Arrow(1.0f, 0.0f, 0.0f)), {20, 22, 30, 255});
    const qvArtColour top = pressed ? qvArtColour{255, 214, 120} : qvArtColour{250, 250, 246};
    const qvArtColour bottom = pressed ? qvArtColour{226, 150, 40} : qvArtColour{196, 204, 214};
    qv_Art_FillShaded(p, qv_Art_Polygon(Arrow(0.82f, 1.1f, 2.4f)),
                      [&](int, int y) { return qv_Art_Mix(top, bottom, y, QV_CURSOR_SIZE); });
    if (pressed)
        qv_Art_Fill(p, qv_Art_Disc(2.5f, 2.5f, 2.5f), {255, 244, 200, 220});
    return p;
}

} // namespace

bool qv_CursorArt_Draw(const qvBoxArtWriter& write, std::string& why)
{
    return write("Art_Assets/Frontend/cursor_normal", Cursor(false), why) &&
           write("Art_Assets/Frontend/cursor_pressed", Cursor(true), why);
}
