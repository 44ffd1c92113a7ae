#include "PersonaArt.h"

#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace {

// White throughout, the alpha a disc filling the square with a rim two pixels soft, so the
// picture fades out at the edge rather than stepping.
qvPicture Mask()
{
    const int s = QV_PERSONA_MASK_SIZE;
    qvPicture p = qv_Art_Blank(s, s, {255, 255, 255, 0});
    const float c = s * 0.5f, inner = c - 4.0f, outer = c - 1.0f;
    qv_Art_FillShaded(p, qv_Art_Disc(c, c, outer), [&](int x, int y) {
        const float dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float edge = std::clamp((outer - d) / (outer - inner), 0.0f, 1.0f);
        return qvArtColour{255, 255, 255, int(std::lround(edge * 255.0f))};
    });
    return p;
}

// A dusk sky from violet above to amber at the horizon, a low sun, and a hooded figure's
// shoulders and head in dark slate, its face a shadow under the hood.
qvPicture DefaultPersona()
{
    const int s = QV_PERSONA_PICTURE_SIZE;
    qvPicture p = qv_Art_Blank(s, s, {40, 30, 60});
    const qvArtColour top{52, 36, 92}, horizon{222, 146, 76};
    qv_Art_FillShaded(p, qv_Art_Rect(0, 0, float(s), float(s)), [&](int, int y) { return qv_Art_Mix(top, horizon, y, s); });
    qv_Art_Fill(p, qv_Art_Disc(s * 0.72f, s * 0.70f, s * 0.16f), {250, 206, 120, 200});
    const qvArtColour cloak{34, 38, 52}, rim{92, 84, 104};
    // The shoulders: a wide arch from the bottom corners.
    qv_Art_Fill(p, qv_Art_Polygon({s * 0.08f, float(s), s * 0.22f, s * 0.70f, s * 0.38f, s * 0.60f, s * 0.62f, s * 0.60f, s * 0.78f, s * 0.70f, s * 0.92f, float(s)}),
                cloak);
    // The hood, pointed at the top, and the face in its shadow.
    qv_Art_Fill(p, qv_Art_Polygon({s * 0.50f, s * 0.14f, s * 0.70f, s * 0.40f, s * 0.68f, s * 0.66f, s * 0.32f, s * 0.66f, s * 0.30f, s * 0.40f}),
                rim);
    qv_Art_Fill(p, qv_Art_Polygon({s * 0.50f, s * 0.18f, s * 0.66f, s * 0.41f, s * 0.64f, s * 0.64f, s * 0.36f, s * 0.64f, s * 0.34f, s * 0.41f}),
                cloak);
    qv_Art_Fill(p, qv_Art_Disc(s * 0.50f, s * 0.47f, s * 0.10f), {14, 12, 20});
    // Two faint eyes in the shadow.
    qv_Art_Fill(p, qv_Art_Disc(s * 0.46f, s * 0.46f, 2.0f), {236, 200, 120, 180});
    qv_Art_Fill(p, qv_Art_Disc(s * 0.54f, s * 0.46f, 2.0f), {236, 200, 120, 180});
    return p;
}

} // namespace

bool qv_PersonaArt_Draw(const qvBoxArtWriter& write, std::string& why)
{
    return write("personas/mask", Mask(), why) && write("personas/persona001", DefaultPersona(), why);
}
