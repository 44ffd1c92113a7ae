/*
 * Turns shapes into pixels: a shape is a function that says whether a point lies inside, the fills
 * count how many sample points of a pixel it accepts, and qv_Art_Blend lays the colour on by that
 * count. Text ends in the same blend, FreeType's grey levels brought to the 0 to 16 scale. Later
 * fills cover earlier ones, so callers paint from back to front. A font must be opened before it
 * measures or draws.
 */
#include "Raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace {

int Clamp8(int v) { return std::clamp(v, 0, 255); }

uint32_t Pack(qvArtColour c)
{
    return uint32_t(Clamp8(c.a)) << 24 | uint32_t(Clamp8(c.r)) << 16 | uint32_t(Clamp8(c.g)) << 8 | uint32_t(Clamp8(c.b));
}

// How many of the 16 samples of pixel (x, y) fall inside.
int Coverage(const qvArtShape& inside, int x, int y)
{
    int n = 0;
    // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel each way: a rectangle ending at x = 10.5
    // takes two of pixel 10's four columns, 8 of 16.
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
            if (inside(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f))
                ++n;
    return n;
}

} // namespace

qvArtColour qv_Art_Mix(qvArtColour a, qvArtColour b, int t, int n)
{
    // An n below 1 could divide by zero. t is not clamped; 22 to 6 at t = 270 of 540 gives 22 - 16
    // * 270 / 540 = 14.
    n = std::max(n, 1);
    return {a.r + (b.r - a.r) * t / n, a.g + (b.g - a.g) * t / n, a.b + (b.b - a.b) * t / n, a.a + (b.a - a.a) * t / n};
}

qvArtColour qv_Art_Scale(qvArtColour c, int percent)
{
    return {Clamp8(c.r * percent / 100), Clamp8(c.g * percent / 100), Clamp8(c.b * percent / 100), c.a};
}

qvPicture qv_Art_Blank(int width, int height, qvArtColour fill)
{
    qvPicture p;
    p.width = width;
    p.height = height;
    p.argb.assign(size_t(width) * size_t(height), Pack(fill));
    return p;
}

void qv_Art_Blend(qvPicture& picture, int x, int y, qvArtColour colour, int coverage16)
{
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height || coverage16 <= 0)
        return;
    uint32_t& dst = picture.argb[size_t(y) * size_t(picture.width) + size_t(x)];
    // Source-over in integers, both alphas in 0..255*16.
    const int sa = Clamp8(colour.a) * std::min(coverage16, 16);
    const int da = int(dst >> 24) * 16;
    // Half-covered opaque colour over an opaque pixel: sa = 2040, da = 4080, outA = 4080, and a
    // channel of 200 over 100 comes to 612000 / 4080 = 150.
    const int outA = sa + da * (255 * 16 - sa) / (255 * 16);
    // Both sides are clear, and channel would divide by zero.
    if (outA == 0) {
        dst = 0;
        return;
    }
    auto channel = [&](int s, int d) {
        // 255 * 4080 * 4080 does not fit an int.
        const int64_t num = int64_t(s) * sa + int64_t(d) * da * (255 * 16 - sa) / (255 * 16);
        return Clamp8(int(num / outA));
    };
    const int r = channel(colour.r, int(dst >> 16 & 0xFF));
    const int g = channel(colour.g, int(dst >> 8 & 0xFF));
    const int b = channel(colour.b, int(dst & 0xFF));
    dst = uint32_t(Clamp8((outA + 8) / 16)) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

void qv_Art_FillShaded(qvPicture& picture, const qvArtShape& inside,
                       const std::function<qvArtColour(int x, int y)>& shade)
{
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const int c = Coverage(inside, x, y);
            if (c)
                qv_Art_Blend(picture, x, y, shade(x, y), c);
        }
}

void qv_Art_Fill(qvPicture& picture, const qvArtShape& inside, qvArtColour colour)
{
    qv_Art_FillShaded(picture, inside, [colour](int, int) { return colour; });
}

qvArtShape qv_Art_Rect(float x0, float y0, float x1, float y1)
{
    return [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

qvArtShape qv_Art_Rounded(float x0, float y0, float x1, float y1, float radius)
{
    return [=](float x, float y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1)
            return false;
        // Only near a corner do both differences count. The radius may be at most half the shorter
        // side, or std::clamp gets its limits reversed. With radius 14 from (0, 0), point (1, 1)
        // measures from (14, 14): 338 > 196, outside.
        const float cx = std::clamp(x, x0 + radius, x1 - radius), cy = std::clamp(y, y0 + radius, y1 - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

qvArtShape qv_Art_Disc(float cx, float cy, float radius)
{
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; };
}

qvArtShape qv_Art_Ring(float cx, float cy, float inner, float outer)
{
    return [=](float x, float y) {
        const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d <= outer * outer && d >= inner * inner;
    };
}

qvArtShape qv_Art_Polygon(std::vector<float> points)
{
    return [p = std::move(points)](float x, float y) {
        bool in = false;
        const size_t n = p.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
            // An edge counts only when its ends lie on different sides of y, which also keeps yj -
            // yi from being zero; a corner the outline passes through is counted once.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    };
}

qvArtFont::~qvArtFont()
{
    // The face goes first, since closing the library frees its faces too. Either is null when Open
    // failed before setting it.
    if (m_face)
        FT_Done_Face(static_cast<FT_Face>(m_face));
    if (m_library)
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

bool qvArtFont::Open(const std::string& path, std::string& why)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        why = "FreeType does not start";
        return false;
    }
    // Kept at once, so the destructor releases the library even when the font file does not open.
    m_library = library;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        why = "cannot open the font " + path;
        return false;
    }
    m_face = face;
    return true;
}

int qvArtFont::Width(const std::string& text, int pixelHeight)
{
    auto face = static_cast<FT_Face>(m_face);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight));
    int width = 0;
    // Advances are in 1/64 pixel. Text goes byte by byte, so a character of several UTF-8 bytes is
    // looked up as several.
    for (unsigned char c : text)
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0)
            width += int(face->glyph->advance.x >> 6);
    return width;
}

void qvArtFont::DrawCentred(qvPicture& picture, const std::string& text, int pixelHeight, int cx, int baseline,
                            qvArtColour colour)
{
    auto face = static_cast<FT_Face>(m_face);
    // Width also sets the face's pixel size, which the loads below rely on.
    int pen = cx - Width(text, pixelHeight) / 2;
    for (unsigned char c : text) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                // Grey 255 gives coverage 16, 128 gives 8, and below 8 rounds to 0, which the
                // blend drops. bitmap_top counts up from the baseline, rows count down.
                const int v = g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col];
                if (v)
                    qv_Art_Blend(picture, pen + g->bitmap_left + int(col), baseline - g->bitmap_top + int(row), colour,
                                 (v * 16 + 127) / 255);
            }
        pen += int(g->advance.x >> 6);
    }
}

uint32_t qv_Art_Hash(const std::string& text)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}
