// menuart: draws the menus' own pictures, flat colours and gradients only, as PNG files in a
// folder: a button and its lit form, the dialogs' panel and the shade under it, the background, the logo, the pointer's cursor, a mask, a
// nine-slice frame (16-pixel borders) and its shine, a 4 x 2 sprite sheet, a bar with caps and
// the face of the card model the model part shows; the network portraits' round mask and the
// default persona picture (a head and shoulders on a plain ground); the start screen's title art
// (the game's name in gold strokes of our own letter shapes over a soft glow, a rule beneath).
// tdxpack then packs each into a texture file (make_menu_assets.sh beside this file has the
// commands that made the committed files).
//
//   menuart <folder>
#include "TdxWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

uint32_t Argb(int a, Rgb c)
{
    auto k = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return k(a) << 24 | k(c.r) << 16 | k(c.g) << 8 | k(c.b);
}

// From a to b as t runs from 0 to n (integer arithmetic: every machine draws the same bytes).
Rgb Mix(Rgb a, Rgb b, int t, int n)
{
    n = std::max(n, 1);
    return {a.r + (b.r - a.r) * t / n, a.g + (b.g - a.g) * t / n, a.b + (b.b - a.b) * t / n};
}

qvPicture Blank(int w, int h)
{
    qvPicture p;
    p.width = w, p.height = h;
    p.argb.assign(size_t(w) * size_t(h), 0);
    return p;
}

void Put(qvPicture& p, int x, int y, uint32_t v) { p.argb[size_t(y) * size_t(p.width) + size_t(x)] = v; }

// Inside a w x h rectangle with corners rounded to radius r.
bool InRounded(int x, int y, int w, int h, int r)
{
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const int cx = std::clamp(x, r, w - 1 - r), cy = std::clamp(y, r, h - 1 - r);
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

// A rounded plate with a rim of `rim` pixels and a vertical gradient inside.
qvPicture Plate(int w, int h, int radius, int rim, Rgb top, Rgb bottom, Rgb edge)
{
    qvPicture p = Blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!InRounded(x, y, w, h, radius)) continue;
            const bool inner = InRounded(x - rim, y - rim, w - 2 * rim, h - 2 * rim, radius - rim);
            Put(p, x, y, Argb(255, inner ? Mix(top, bottom, y, h - 1) : edge));
        }
    return p;
}

// How many of the pixel (x, y)'s 4 x 4 samples lie inside a rounded rectangle (x0, y0, x1, y1) of
// corner radius r (every value a multiple of an eighth: the sums are exact on every machine).
int RoundedCover(int x, int y, float x0, float y0, float x1, float y1, float r)
{
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const float px = float(x) + (float(sx) + 0.5f) / 4.0f, py = float(y) + (float(sy) + 0.5f) / 4.0f;
            if (px < x0 || py < y0 || px > x1 || py > y1) continue;
            const float cx = std::clamp(px, x0 + r, x1 - r), cy = std::clamp(py, y0 + r, y1 - r);
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r) ++inside;
        }
    return inside;
}

// The plate above drawn smooth, for the size the menus show it at on a 1920 x 1080 screen (the
// 1280 x 720 layout at one and a half times): its outline and the rim's inner edge anti-aliased.
qvPicture SmoothPlate(int w, int h, float radius, float rim, Rgb top, Rgb bottom, Rgb edge)
{
    qvPicture p = Blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int outer = RoundedCover(x, y, 0, 0, float(w), float(h), radius);
            if (outer == 0) continue;
            const int inner = RoundedCover(x, y, rim, rim, float(w) - rim, float(h) - rim, radius - rim);
            const Rgb face = Mix(top, bottom, y, h - 1);
            const Rgb c = Mix(edge, face, inner, 16);
            Put(p, x, y, Argb((255 * outer + 8) / 16, c));
        }
    return p;
}

// The title's letters as strokes, in a box one unit high (y down), each letter's width beside it.
struct Stroke {
    double x0, y0, x1, y1;
};
struct Letter {
    double width;
    std::vector<Stroke> strokes;
};

// An elliptic arc (angles in degrees, 0 to the right, 90 down) as short strokes.
void Arc(std::vector<Stroke>& out, double cx, double cy, double rx, double ry, double from, double to)
{
    const int n = 24;
    const double k = 3.14159265358979323846 / 180.0;
    for (int i = 0; i < n; ++i) {
        const double a = (from + (to - from) * i / n) * k, b = (from + (to - from) * (i + 1) / n) * k;
        out.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a), cx + rx * std::cos(b), cy + ry * std::sin(b)});
    }
}

Letter TitleLetter(char c)
{
    Letter l;
    auto& s = l.strokes;
    switch (c) {
    case 'B':
        l.width = 0.64;
        s = {{0, 0, 0, 1}, {0, 0, 0.36, 0}, {0, 0.48, 0.40, 0.48}, {0, 1, 0.38, 1}};
        Arc(s, 0.36, 0.24, 0.24, 0.24, -90, 90);
        Arc(s, 0.38, 0.74, 0.26, 0.26, -90, 90);
        break;
    case 'R':
        l.width = 0.62;
        s = {{0, 0, 0, 1}, {0, 0, 0.34, 0}, {0, 0.5, 0.34, 0.5}, {0.30, 0.5, 0.62, 1}};
        Arc(s, 0.34, 0.25, 0.25, 0.25, -90, 90);
        break;
    case 'A':
        l.width = 0.70;
        s = {{0, 1, 0.35, 0}, {0.35, 0, 0.70, 1}, {0.14, 0.64, 0.56, 0.64}};
        break;
    case 'N':
        l.width = 0.62;
        s = {{0, 1, 0, 0}, {0, 0, 0.62, 1}, {0.62, 1, 0.62, 0}};
        break;
    case 'O':
        l.width = 0.80;
        Arc(s, 0.40, 0.5, 0.40, 0.5, 0, 360);
        break;
    case 'C':
        l.width = 0.70;
        Arc(s, 0.40, 0.5, 0.40, 0.5, 45, 315);
        break;
    default: l.width = 0.4;
    }
    return l;
}

double SegmentDistance(double px, double py, const Stroke& s)
{
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = px - (s.x0 + t * dx), ey = py - (s.y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

qvPicture Title()
{
    // "BRANNOC" at a cap height of 132 pixels, centred, with a rule and a lozenge beneath: gold
    // strokes lit along their middle, a dark rim, and a warm glow fading out round them.
    const int w = 1024, h = 256;
    const double cap = 132, half = 13, rim = 4, glow = 18, top = 42;
    const char* const word = "BRANNOC";
    std::vector<Stroke> strokes;
    double width = 0;
    for (const char* c = word; *c; ++c) width += TitleLetter(*c).width + (c[1] ? 0.26 : 0);
    double x = (w / cap - width) / 2;
    for (const char* c = word; *c; ++c) {
        const Letter l = TitleLetter(*c);
        for (const Stroke& s : l.strokes) strokes.push_back({(s.x0 + x) * cap, s.y0 * cap + top, (s.x1 + x) * cap, s.y1 * cap + top});
        x += l.width + 0.26;
    }
    // The rule: two lines meeting a lozenge in the middle.
    const double ruleY = top + cap + 34, mid = w / 2.0;
    std::vector<Stroke> rule = {{mid - 330, ruleY, mid - 30, ruleY}, {mid + 30, ruleY, mid + 330, ruleY}, {mid - 22, ruleY, mid, ruleY - 12}, {mid, ruleY - 12, mid + 22, ruleY}, {mid + 22, ruleY, mid, ruleY + 12}, {mid, ruleY + 12, mid - 22, ruleY}};
    const double ruleHalf = 2.5;
    qvPicture p = Blank(w, h);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const double cx = px + 0.5, cy = py + 0.5;
            double d = 1e9, r = 1e9;
            for (const Stroke& s : strokes) d = std::min(d, SegmentDistance(cx, cy, s));
            for (const Stroke& s : rule) r = std::min(r, SegmentDistance(cx, cy, s));
            // How far out of the gold each shape is, in the shape's own width.
            const double edge = std::min(d - half, r - ruleHalf);
            const double lit = d - half < r - ruleHalf ? 1 - std::clamp(d / half, 0.0, 1.0) : 1 - std::clamp(r / ruleHalf, 0.0, 1.0);
            // The gold from light at the top to bronze at the foot, lit along each stroke's middle.
            const int t = std::clamp(int(cy) - int(top), 0, int(cap));
            Rgb gold = t < cap / 2 ? Mix({255, 240, 176}, {238, 182, 52}, t, int(cap / 2)) : Mix({238, 182, 52}, {168, 98, 28}, t - int(cap / 2), int(cap / 2));
            gold = Mix(gold, {255, 250, 226}, int(lit * lit * 40), 100);
            const Rgb dark = {58, 28, 12}, warm = {255, 190, 80};
            // Coverage of each layer with a one-pixel ramp at its edge.
            const double inGold = std::clamp(0.5 - edge, 0.0, 1.0), inRim = std::clamp(0.5 - (edge - rim), 0.0, 1.0);
            const double glowA = edge > rim ? std::max(0.0, 1 - (edge - rim) / glow) : 1;
            const int gA = int(std::lround(110 * glowA * glowA));
            // Gold over rim over glow.
            Rgb c = warm;
            int a = gA;
            if (inRim > 0) {
                c = Mix(warm, dark, int(inRim * 255), 255);
                a = int(std::lround(gA + (255 - gA) * inRim));
            }
            if (inGold > 0) c = Mix(c, gold, int(inGold * 255), 255);
            if (a > 0) Put(p, px, py, Argb(a, c));
        }
    return p;
}

qvPicture Background()
{
    // Tall and narrow: the menu stretches it over the screen; a dark band near the foot.
    const int w = 16, h = 256;
    qvPicture p = Blank(w, h);
    for (int y = 0; y < h; ++y) {
        const Rgb c = y < 200 ? Mix({18, 24, 58}, {60, 36, 92}, y, 199) : Mix({60, 36, 92}, {14, 12, 30}, y - 200, 55);
        for (int x = 0; x < w; ++x) Put(p, x, y, Argb(255, c));
    }
    return p;
}

qvPicture Logo()
{
    // A gold ring round a lighter disc, with a dark bar across: transparent outside.
    const int s = 128, c = s / 2;
    qvPicture p = Blank(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const int dx = 2 * x + 1 - s, dy = 2 * y + 1 - s, d2 = (dx * dx + dy * dy) / 4;
            if (d2 >= (c - 2) * (c - 2)) continue;
            Rgb col = d2 > (c - 14) * (c - 14) ? Rgb{236, 176, 44} : Mix({250, 226, 140}, {214, 150, 60}, y, s - 1);
            if (d2 <= (c - 14) * (c - 14) && y >= c - 6 && y < c + 6) col = {70, 40, 24};
            Put(p, x, y, Argb(255, col));
        }
    return p;
}

qvPicture Cursor()
{
    // An arrow whose tip is the picture's top-left pixel: white with a black outline.
    const int s = 32;
    qvPicture p = Blank(s, s);
    auto inside = [](int x, int y) { return x >= 0 && y >= 0 && y < 22 && x <= y * 2 / 3; };
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const bool stem = x >= 6 && x < 10 && y >= 18 && y < 30 && x - 6 < (y - 14) / 2 + 2;
            const bool in = inside(x, y) || stem;
            if (!in) continue;
            const bool border = !(inside(x - 1, y) || stem) || !(inside(x + 1, y) || stem) || !(inside(x, y - 1) || stem) ||
                                !(inside(x, y + 1) || stem) || x == 0;
            Put(p, x, y, border ? Argb(255, {0, 0, 0}) : Argb(255, {255, 255, 255}));
        }
    return p;
}

// The shade laid over the screen under a dialog: flat black at five eighths, so one small picture
// stretched over any screen shows no steps.
qvPicture Dim()
{
    qvPicture p = Blank(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) Put(p, x, y, Argb(160, {0, 0, 0}));
    return p;
}

qvPicture Mask()
{
    // The button's shape as alpha with a soft left-to-right fade, white throughout.
    const int w = 256, h = 64;
    qvPicture p = Blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (InRounded(x, y, w, h, 12)) Put(p, x, y, Argb(96 + 159 * x / (w - 1), {255, 255, 255}));
    return p;
}

// The sheet's cell colours, row by row: each cell a flat colour with a white dot in its top-left
// quarter, so a picture shows which cell is drawn and which way up.
constexpr Rgb kSheetCells[8] = {{200, 40, 40}, {40, 180, 60}, {40, 70, 200}, {220, 200, 40}, {180, 60, 190}, {40, 190, 190}, {230, 130, 30}, {120, 120, 120}};

qvPicture Sheet()
{
    const int cw = 32, ch = 32;
    qvPicture p = Blank(4 * cw, 2 * ch);
    for (int y = 0; y < 2 * ch; ++y)
        for (int x = 0; x < 4 * cw; ++x) {
            const int cx = x % cw, cy = y % ch;
            const bool dot = (cx - 8) * (cx - 8) + (cy - 8) * (cy - 8) <= 16;
            Put(p, x, y, dot ? Argb(255, {255, 255, 255}) : Argb(255, kSheetCells[(y / ch) * 4 + x / cw]));
        }
    return p;
}

qvPicture Bar()
{
    // 64 x 16: a rounded red cap of 8 pixels at each end, a striped amber middle between.
    const int w = 64, h = 16;
    qvPicture p = Blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x < 8 || x >= w - 8) {
                const int dx = x < 8 ? 8 - x : x - (w - 9), dy = 2 * y + 1 - h;
                if (dx * dx * 4 + dy * dy <= h * h) Put(p, x, y, Argb(255, {190, 30, 30}));
            } else {
                Put(p, x, y, Argb(255, (x / 4) % 2 ? Rgb{250, 190, 40} : Rgb{220, 150, 20}));
            }
        }
    return p;
}

qvPicture Frame()
{
    // 64 x 64: a light 16-pixel border with a dark line inside it round a dark blue middle.
    const int s = 64;
    qvPicture p = Blank(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const int edge = std::min(std::min(x, y), std::min(s - 1 - x, s - 1 - y));
            const Rgb c = edge < 14 ? Mix({210, 210, 230}, {120, 130, 170}, edge, 13) : edge < 16 ? Rgb{20, 20, 30}
                                                                                                  : Rgb{30, 40, 90};
            Put(p, x, y, Argb(255, c));
        }
    return p;
}

qvPicture Shine()
{
    // The frame's effect image: a white diagonal band on grey, opaque.
    const int s = 64;
    qvPicture p = Blank(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const int d = std::abs(x - y);
            Put(p, x, y, d < 10 ? Argb(255, {255, 255, 255}) : Argb(255, {96, 96, 96}));
        }
    return p;
}

qvPicture CardFace()
{
    // 64 x 64, drawn over the card model's front: a gold frame round a red field with a pale
    // diamond, a green corner mark at the top left.
    const int s = 64;
    qvPicture p = Blank(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const bool frame = x < 4 || y < 4 || x >= s - 4 || y >= s - 4;
            const bool diamond = std::abs(x - 32) + std::abs(y - 32) < 18;
            const bool mark = x >= 6 && x < 16 && y >= 6 && y < 16;
            const Rgb c = frame ? Rgb{224, 192, 96} : mark  ? Rgb{40, 200, 60}
                                                  : diamond ? Rgb{240, 240, 224}
                                                            : Rgb{176, 32, 32};
            Put(p, x, y, Argb(255, c));
        }
    return p;
}

qvPicture PersonaMask()
{
    // 128 x 128, white: opaque inside a disc, fading to clear over its outer 4 pixels (the
    // portrait is multiplied by this alpha).
    const int s = 128, outer = 62, soft = 4;
    qvPicture p = Blank(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const int dx = 2 * x + 1 - s, dy = 2 * y + 1 - s, d2 = (dx * dx + dy * dy) / 4;
            if (d2 >= outer * outer) continue;
            const int inner = outer - soft;
            int a = 255;
            if (d2 > inner * inner) a = 255 * (outer * outer - d2) / (outer * outer - inner * inner);
            Put(p, x, y, Argb(a, {255, 255, 255}));
        }
    return p;
}

qvPicture Persona()
{
    // 128 x 128, opaque: a pale head and shoulders on a blue-grey ground that darkens downwards.
    const int s = 128;
    qvPicture p = Blank(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const int hx = x - 64, hy = y - 48;
            const bool head = hx * hx + hy * hy <= 22 * 22;
            const int sx = x - 64, sy = y - 128;
            const bool shoulders = y >= 80 && sx * sx * 9 / 16 + sy * sy <= 48 * 48;
            const Rgb ground = Mix({88, 110, 140}, {34, 44, 66}, y, s - 1);
            Put(p, x, y, Argb(255, head || shoulders ? Mix({226, 220, 206}, {176, 168, 156}, y, s - 1) : ground));
        }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: menuart <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        qvPicture picture;
    } pictures[] = {
        {"button", Plate(256, 64, 12, 2, {74, 92, 150}, {34, 44, 92}, {150, 170, 220})},
        {"button_lit", Plate(256, 64, 12, 2, {252, 204, 96}, {206, 130, 34}, {255, 244, 200})},
        {"plate", SmoothPlate(600, 96, 18, 3, {74, 92, 150}, {34, 44, 92}, {150, 170, 220})},
        {"plate_lit", SmoothPlate(600, 96, 18, 3, {252, 204, 96}, {206, 130, 34}, {255, 244, 200})},
        {"panel", SmoothPlate(960, 480, 30, 3, {44, 52, 84}, {20, 24, 44}, {150, 170, 220})},
        {"dim", Dim()},
        {"background", Background()},
        {"logo", Logo()},
        {"cursor", Cursor()},
        {"mask", Mask()},
        {"frame", Frame()},
        {"frame_shine", Shine()},
        {"sheet", Sheet()},
        {"bar", Bar()},
        {"card_face", CardFace()},
        {"persona_mask", PersonaMask()},
        {"persona001", Persona()},
        {"title", Title()},
    };
    for (const auto& p : pictures) {
        const std::string path = folder + "/" + p.name + ".png";
        if (!qv_Png_Write(path, p.picture, true)) {
            std::fprintf(stderr, "menuart: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
