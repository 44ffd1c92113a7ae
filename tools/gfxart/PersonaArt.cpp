#include "PersonaArt.h"

#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

// The profile personas' portraits, one for each persona a profile can take (0..7): a figure before
// a sky of its own, each marked by what it carries - a book, a lantern, a salt sack, a crook, a
// mason's square, an oar, a bow and a sword - so the eight tell apart at lobby-card size.
struct PortraitLook {
    qvArtColour top, horizon, cloak, skin;
};

const PortraitLook kPortraitLooks[QV_PERSONA_PORTRAIT_COUNT] = {
    {{38, 52, 40}, {150, 168, 110}, {64, 88, 58}, {214, 176, 140}},     // hedge scholar: green dusk
    {{16, 18, 40}, {70, 60, 110}, {88, 62, 40}, {200, 160, 120}},       // lantern bearer: night
    {{90, 130, 170}, {230, 220, 190}, {150, 128, 96}, {188, 140, 104}}, // salt trader: shore noon
    {{70, 84, 110}, {170, 150, 120}, {110, 104, 92}, {206, 168, 132}},  // moor shepherd: grey moor
    {{120, 90, 70}, {220, 170, 110}, {96, 96, 104}, {196, 150, 112}},   // bridge mason: dust
    {{40, 80, 120}, {120, 180, 200}, {40, 70, 90}, {204, 164, 128}},    // river pilot: river blue
    {{60, 40, 30}, {210, 120, 60}, {70, 90, 50}, {190, 144, 108}},      // hill archer: red evening
    {{30, 24, 36}, {160, 60, 60}, {120, 30, 36}, {210, 172, 136}},      // road duellist: blood dusk
};

void PortraitEmblem(qvPicture& p, int persona, float s)
{
    const qvArtColour light{240, 226, 180}, dark{40, 34, 30}, metal{200, 204, 214};
    switch (persona) {
    case 0: // an open book held low
        qv_Art_Fill(p, qv_Art_Polygon({s * 0.30f, s * 0.80f, s * 0.50f, s * 0.84f, s * 0.70f, s * 0.80f, s * 0.70f, s * 0.94f, s * 0.50f, s * 0.98f, s * 0.30f, s * 0.94f}), light);
        qv_Art_Fill(p, qv_Art_Rect(s * 0.495f, s * 0.84f, s * 0.505f, s * 0.98f), dark);
        break;
    case 1: // a lantern's glow at the left hand
        qv_Art_Fill(p, qv_Art_Disc(s * 0.22f, s * 0.80f, s * 0.12f), {250, 200, 90, 90});
        qv_Art_Fill(p, qv_Art_Rounded(s * 0.17f, s * 0.74f, s * 0.27f, s * 0.88f, 2.0f), {255, 214, 110});
        qv_Art_Fill(p, qv_Art_Rect(s * 0.21f, s * 0.68f, s * 0.23f, s * 0.74f), dark);
        break;
    case 2: // a salt sack over the shoulder
        qv_Art_Fill(p, qv_Art_Disc(s * 0.74f, s * 0.70f, s * 0.13f), {236, 232, 220});
        qv_Art_Fill(p, qv_Art_Rect(s * 0.70f, s * 0.56f, s * 0.78f, s * 0.60f), {150, 120, 80});
        break;
    case 3: // a shepherd's crook
        qv_Art_Fill(p, qv_Art_Rect(s * 0.80f, s * 0.30f, s * 0.83f, s * 1.0f), {120, 84, 50});
        qv_Art_Fill(p, qv_Art_Ring(s * 0.76f, s * 0.30f, s * 0.035f, s * 0.07f), {120, 84, 50});
        break;
    case 4: // a mason's square
        qv_Art_Fill(p, qv_Art_Rect(s * 0.20f, s * 0.70f, s * 0.24f, s * 0.96f), metal);
        qv_Art_Fill(p, qv_Art_Rect(s * 0.20f, s * 0.92f, s * 0.40f, s * 0.96f), metal);
        break;
    case 5: // an oar across the figure
        qv_Art_Fill(p, qv_Art_Polygon({s * 0.10f, s * 0.98f, s * 0.14f, s * 1.0f, s * 0.90f, s * 0.40f, s * 0.86f, s * 0.38f}), {150, 110, 70});
        qv_Art_Fill(p, qv_Art_Rounded(s * 0.82f, s * 0.26f, s * 0.94f, s * 0.44f, 4.0f), {150, 110, 70});
        break;
    case 6: // a bow's arc and its string
    {
        // The ring's right half only: the bow's arc beside the figure.
        const qvArtShape ring = qv_Art_Ring(s * 0.62f, s * 0.66f, s * 0.27f, s * 0.30f);
        qv_Art_Fill(p, [&](float x, float y) { return x > s * 0.62f && ring(x, y); }, {110, 76, 44});
    }
        qv_Art_Fill(p, qv_Art_Rect(s * 0.615f, s * 0.36f, s * 0.625f, s * 0.96f), light);
        break;
    default: // a raised sword
        qv_Art_Fill(p, qv_Art_Polygon({s * 0.78f, s * 0.18f, s * 0.81f, s * 0.24f, s * 0.81f, s * 0.70f, s * 0.75f, s * 0.70f, s * 0.75f, s * 0.24f}), metal);
        qv_Art_Fill(p, qv_Art_Rect(s * 0.70f, s * 0.70f, s * 0.86f, s * 0.73f), {180, 150, 60});
        qv_Art_Fill(p, qv_Art_Rect(s * 0.765f, s * 0.73f, s * 0.795f, s * 0.82f), dark);
        break;
    }
}

qvPicture Portrait(int persona)
{
    const int s = QV_PERSONA_PICTURE_SIZE;
    const PortraitLook& look = kPortraitLooks[persona];
    qvPicture p = qv_Art_Blank(s, s, look.top);
    qv_Art_FillShaded(p, qv_Art_Rect(0, 0, float(s), float(s)), [&](int, int y) { return qv_Art_Mix(look.top, look.horizon, y, s); });
    const float f = float(s);
    // Shoulders, neck and a bare head with a band of hair.
    qv_Art_Fill(p, qv_Art_Polygon({f * 0.06f, f, f * 0.20f, f * 0.68f, f * 0.38f, f * 0.60f, f * 0.62f, f * 0.60f, f * 0.80f, f * 0.68f, f * 0.94f, f}),
                look.cloak);
    qv_Art_Fill(p, qv_Art_Rect(f * 0.44f, f * 0.50f, f * 0.56f, f * 0.62f), qv_Art_Scale(look.skin, 85));
    qv_Art_Fill(p, qv_Art_Disc(f * 0.50f, f * 0.40f, f * 0.14f), look.skin);
    qv_Art_Fill(p, qv_Art_Polygon({f * 0.36f, f * 0.38f, f * 0.40f, f * 0.26f, f * 0.50f, f * 0.22f, f * 0.60f, f * 0.26f, f * 0.64f, f * 0.38f, f * 0.58f, f * 0.31f, f * 0.42f, f * 0.31f}),
                qv_Art_Scale(look.cloak, 60));
    qv_Art_Fill(p, qv_Art_Disc(f * 0.45f, f * 0.41f, 2.0f), {30, 24, 20});
    qv_Art_Fill(p, qv_Art_Disc(f * 0.55f, f * 0.41f, 2.0f), {30, 24, 20});
    PortraitEmblem(p, persona, f);
    return p;
}

} // namespace

std::string qv_PersonaArt_PortraitName(int persona)
{
    char name[40];
    std::snprintf(name, sizeof name, "personas/portrait_%02d", persona);
    return name;
}

bool qv_PersonaArt_Draw(const qvBoxArtWriter& write, std::string& why)
{
    if (!write("personas/mask", Mask(), why) || !write("personas/persona001", DefaultPersona(), why)) return false;
    for (int persona = 0; persona < QV_PERSONA_PORTRAIT_COUNT; ++persona)
        if (!write(qv_PersonaArt_PortraitName(persona), Portrait(persona), why)) return false;
    return true;
}
