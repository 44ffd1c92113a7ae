// Picture comparison for the render tests: a rendered picture against its committed reference.
// A pixel is wrong when any channel (alpha too, where the target has it) differs by more than
// the tolerance; the picture passes while every 8x8 window holds at most 8 wrong pixels and the
// whole holds at most 0.1 %. Drivers round blended and interpolated values a step differently,
// which scatters single wrong pixels along edges; a wrong feature of 4x4 pixels (a missing cursor,
// a misplaced glyph) puts 16 into one window and fails. A failing comparison writes the picture
// and a difference picture (each channel's difference times 8) into the working folder.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvtest {

// Writes 0xAARRGGBB pixels as a PNG, with its alpha channel when withAlpha is set.
inline bool WritePng(const std::string& path, const std::vector<uint32_t>& argb, int w, int h, bool withAlpha)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    const int channels = withAlpha ? 4 : 3;
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(w) * size_t(channels));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = argb[size_t(y) * size_t(w) + size_t(x)];
            uint8_t* out = &row[size_t(x) * size_t(channels)];
            out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p);
            if (withAlpha) out[3] = uint8_t(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// Reads a PNG as 0xAARRGGBB pixels (alpha 255 where the file has none).
inline bool ReadPng(const std::string& path, std::vector<uint32_t>& argb, int& w, int& h)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;
    w = int(image.width), h = int(image.height);
    argb.assign(size_t(w) * size_t(h), 0);
    const bool ok = png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

struct PictureRule {
    int tolerance = 2;        // per channel, out of 255
    int window = 8;           // wrong pixels are counted in every window of window x window
    int windowLimit = 8;      // at most this many wrong pixels in any one window
    int totalPerMille = 1;    // and at most this share of the picture, in thousandths
    bool compareAlpha = true; // false for a target without alpha (its alpha reads as anything)
};

struct PictureResult {
    bool passed = false;
    int wrong = 0;       // pixels beyond the tolerance
    int worstWindow = 0; // the most wrong pixels in one window
    std::string message; // what failed and where the pictures went
};

// Compares got with want (both w x h); on failure writes "<name>_actual.png" (with alpha when
// the rule compares it) and "<name>_diff.png" into the working folder.
inline PictureResult ComparePicture(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int w, int h,
                                    const PictureRule& rule, const std::string& name)
{
    PictureResult result;
    const size_t count = size_t(w) * size_t(h);
    if (w <= 0 || h <= 0 || got.size() != count || want.size() != count) {
        result.message = name + ": the pictures' sizes differ";
        return result;
    }
    const int lastShift = rule.compareAlpha ? 24 : 16;
    std::vector<uint32_t> diff(count);
    // sums[(y + 1) * (w + 1) + x + 1]: wrong pixels above and left of (x, y), inclusive.
    std::vector<int> sums(size_t(w + 1) * size_t(h + 1), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            int worst = 0;
            int deltas[4] = {};
            for (int shift = 0; shift <= lastShift; shift += 8) {
                deltas[shift / 8] = std::abs(int(got[i] >> shift & 0xFF) - int(want[i] >> shift & 0xFF));
                worst = std::max(worst, deltas[shift / 8]);
            }
            uint32_t d = 0xFF000000;
            for (int c = 0; c < 3; ++c) d |= uint32_t(std::min(std::max(deltas[c], deltas[3]) * 8, 255)) << (8 * c);
            diff[i] = d;
            const int bad = worst > rule.tolerance ? 1 : 0;
            result.wrong += bad;
            sums[size_t(y + 1) * size_t(w + 1) + size_t(x + 1)] = bad + sums[size_t(y) * size_t(w + 1) + size_t(x + 1)] +
                                                                  sums[size_t(y + 1) * size_t(w + 1) + size_t(x)] -
                                                                  sums[size_t(y) * size_t(w + 1) + size_t(x)];
        }
    }
    const int win = std::min({rule.window, w, h});
    for (int y = 0; y + win <= h; ++y) {
        for (int x = 0; x + win <= w; ++x) {
            const auto at = [&](int yy, int xx) { return sums[size_t(yy) * size_t(w + 1) + size_t(xx)]; };
            result.worstWindow = std::max(result.worstWindow, at(y + win, x + win) - at(y, x + win) - at(y + win, x) + at(y, x));
        }
    }
    const int totalLimit = int(count * size_t(rule.totalPerMille) / 1000);
    result.passed = result.worstWindow <= rule.windowLimit && result.wrong <= totalLimit;
    if (!result.passed) {
        WritePng(name + "_actual.png", got, w, h, rule.compareAlpha);
        WritePng(name + "_diff.png", diff, w, h, false);
        result.message = name + ": " + std::to_string(result.wrong) + " pixels differ by more than " +
                         std::to_string(rule.tolerance) + " (at most " + std::to_string(totalLimit) + "), " +
                         std::to_string(result.worstWindow) + " in one " + std::to_string(win) + "x" +
                         std::to_string(win) + " window (at most " + std::to_string(rule.windowLimit) + "); see " + name +
                         "_actual.png and " + name + "_diff.png in the working folder";
    }
    return result;
}

} // namespace qvtest
