// A small rasteriser for gfxart: filled shapes over a picture of 0xAARRGGBB pixels, each pixel's
// coverage taken from a 4 x 4 grid of samples, blended source-over; text through FreeType. All
// arithmetic on a pixel is integer once the coverage is known, so every machine draws the same
// bytes.
#pragma once

#include "TdxWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct qvArtColour {
    int r = 0, g = 0, b = 0, a = 255;
};

// From a to b as t runs from 0 to n.
qvArtColour qv_Art_Mix(qvArtColour a, qvArtColour b, int t, int n);
qvArtColour qv_Art_Scale(qvArtColour c, int percent);

qvPicture qv_Art_Blank(int width, int height, qvArtColour fill);
// Blends colour at the given coverage (0 to 16) over one pixel.
void qv_Art_Blend(qvPicture& picture, int x, int y, qvArtColour colour, int coverage16);

// A shape as an inside test in picture coordinates (pixel centres at x + 0.5).
using qvArtShape = std::function<bool(float x, float y)>;
void qv_Art_Fill(qvPicture& picture, const qvArtShape& inside, qvArtColour colour);
// The colour of each covered pixel from its position.
void qv_Art_FillShaded(qvPicture& picture, const qvArtShape& inside,
                       const std::function<qvArtColour(int x, int y)>& shade);

qvArtShape qv_Art_Rect(float x0, float y0, float x1, float y1);
qvArtShape qv_Art_Rounded(float x0, float y0, float x1, float y1, float radius);
qvArtShape qv_Art_Disc(float cx, float cy, float radius);
qvArtShape qv_Art_Ring(float cx, float cy, float inner, float outer);
// A polygon by the even-odd rule over its points (x, y pairs).
qvArtShape qv_Art_Polygon(std::vector<float> points);

// Text in one face of a TrueType file, measured and drawn at a pixel height.
class qvArtFont {
public:
    qvArtFont() = default;
    ~qvArtFont();
    qvArtFont(const qvArtFont&) = delete;
    qvArtFont& operator=(const qvArtFont&) = delete;

    bool Open(const std::string& path, std::string& why);
    int Width(const std::string& text, int pixelHeight);
    // Draws text with its baseline at y, centred on cx.
    void DrawCentred(qvPicture& picture, const std::string& text, int pixelHeight, int cx, int baseline,
                     qvArtColour colour);

private:
    void* m_library = nullptr;
    void* m_face = nullptr;
};

// A 32-bit hash of a text (FNV-1a), the seed of an illustration's pattern.
uint32_t qv_Art_Hash(const std::string& text);
