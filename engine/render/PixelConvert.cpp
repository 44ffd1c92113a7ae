/*
 * Converts whole texture levels between their stored layouts and 0xAARRGGBB words, and works out
 * how many bytes and rows a stored level has. Decoding and encoding each choose one of three paths
 * from the format code: 4 x 4 blocks through libsquish, YUV pixel pairs, or a loop that moves one
 * pixel at a time through a 32-bit word. The size functions and the pixel loop share one table of
 * bytes per pixel, so the strides and the bytes copied agree. Nothing is kept between calls; the
 * caller owns both buffers.
 */
#include "engine/render/PixelConvert.h"

#include "engine/render/RenderTypes.h"

#include <squish.h>

#include <algorithm>
#include <cstring>

using namespace QV;

// The pixel loops take both their stride and the length of each copy from here, and a nonzero
// result also makes a format known. A layout added here therefore needs a case in DecodePixel and
// EncodePixel too. The YUV formats count 2 because four bytes hold two pixels.
int qv_Pixel_Bytes(uint32_t format)
{
    switch (format) {
    case FMT_R8G8B8: return 3;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_A8B8G8R8:
    case FMT_A2B10G10R10:
    case FMT_G16R16:
    case FMT_X8L8V8U8:
    case FMT_Q8W8V8U8:
    case FMT_V16U16:
    case FMT_A2W10V10U10: return 4;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_A8R3G3B2:
    case FMT_X4R4G4B4:
    case FMT_A8P8:
    case FMT_A8L8:
    case FMT_V8U8:
    case FMT_L6V5U5:
    case FMT_YUY2:
    case FMT_UYVY: return 2;
    case FMT_A8:
    case FMT_P8:
    case FMT_L8:
    case FMT_A4L4: return 1;
    default: return 0;
    }
}

// DXT2 and DXT4 are stored like DXT3 and DXT5 but with colour premultiplied by alpha; the
// conversion passes that colour on as it is stored.
static bool IsBlock(uint32_t f)
{
    return f == FMT_DXT1 || f == FMT_DXT2 || f == FMT_DXT3 || f == FMT_DXT4 || f == FMT_DXT5;
}

bool qv_Pixel_Known(uint32_t format)
{
    return IsBlock(format) || qv_Pixel_Bytes(format) > 0;
}

// Partial blocks count as whole ones: 5 x 5 pixels take 2 x 2 blocks, so 32 bytes in DXT1 and 64
// in the others. The factors are widened before multiplying so that a large level does not
// overflow 32 bits.
uint64_t qv_Pixel_LevelBytes(uint32_t format, uint32_t w, uint32_t h)
{
    if (IsBlock(format)) return uint64_t((w + 3) / 4) * uint64_t((h + 3) / 4) * (format == FMT_DXT1 ? 8u : 16u);
    return uint64_t(w) * uint64_t(h) * uint64_t(qv_Pixel_Bytes(format));
}

// Rows are tightly packed, with no alignment padding: 10 pixels take 40 bytes in A8R8G8B8 and
// three blocks, 48 bytes, in DXT5.
size_t qv_Pixel_RowBytes(uint32_t format, uint32_t w)
{
    if (IsBlock(format)) return size_t((w + 3) / 4) * (format == FMT_DXT1 ? 8u : 16u);
    return size_t(w) * size_t(qv_Pixel_Bytes(format));
}

// Multiplied by the row bytes this gives the level's bytes. An unknown format still returns h
// here, so test the format first.
uint32_t qv_Pixel_Rows(uint32_t format, uint32_t h)
{
    return IsBlock(format) ? (h + 3) / 4 : h;
}

namespace {

// Rescales a value of the given bit width to 0..255, rounding to nearest: 16 in 5 bits gives (4080
// + 15) / 31 = 132. The encoder's plain shift gets the code back, 132 >> 3 = 16. The value must
// already be masked to its width.
uint32_t Expand(uint32_t v, int bits)
{
    return (v * 255u + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

// Nothing is masked, so a channel above 255 would spill into the one above it.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

uint8_t Clamp(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// Video-range YUV to RGB in fixed point with 8 fraction bits; the 128 added before each shift
// rounds. With u and v at 128, luma 16 gives black and 235 gives 255, and luma outside that range
// is why the results are clamped.
uint32_t FromYuv(int y, int u, int v)
{
    const int c = y - 16, d = u - 128, e = v - 128;
    return Argb(255, Clamp((298 * c + 409 * e + 128) >> 8), Clamp((298 * c - 100 * d - 208 * e + 128) >> 8), Clamp((298 * c + 516 * d + 128) >> 8));
}

int SquishFlags(uint32_t format)
{
    return format == FMT_DXT1 ? squish::kDxt1 : format == FMT_DXT2 || format == FMT_DXT3 ? squish::kDxt3
                                                                                         : squish::kDxt5;
}

// Block levels decode through libsquish, block by block: the rows are pitch bytes apart and a
// level narrower or shorter than a block keeps only the pixels it has.
void DecodeBlocks(uint32_t format, const uint8_t* src, size_t pitch, int w, int h, uint32_t* argb)
{
    // Rounded up, so that even a 1 x 1 mip level has its one block.
    const int bw = (w + 3) / 4, bh = (h + 3) / 4;
    const size_t blockBytes = format == FMT_DXT1 ? 8 : 16;
    const int flags = SquishFlags(format);
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            squish::u8 rgba[64];
            // libsquish writes the 16 pixels row by row as R, G, B, A bytes, hence the reordering
            // below.
            squish::Decompress(rgba, src + size_t(by) * pitch + size_t(bx) * blockBytes, flags);
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x < w && y < h) argb[size_t(y) * size_t(w) + size_t(x)] = Argb(rgba[i * 4 + 3], rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]);
            }
        }
}

// And encode through it: pixels past the level's edge are masked out of the block's fit.
void EncodeBlocks(uint32_t format, const uint32_t* argb, int w, int h, uint8_t* dst, size_t pitch)
{
    const int bw = (w + 3) / 4, bh = (h + 3) / 4;
    const size_t blockBytes = format == FMT_DXT1 ? 8 : 16;
    // Cluster fit is libsquish's slower, more careful search for the block's end colours.
    const int flags = SquishFlags(format) | squish::kColourClusterFit;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            squish::u8 rgba[64] = {};
            int mask = 0;
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x >= w || y >= h) continue;
                const uint32_t p = argb[size_t(y) * size_t(w) + size_t(x)];
                rgba[i * 4] = uint8_t(p >> 16), rgba[i * 4 + 1] = uint8_t(p >> 8), rgba[i * 4 + 2] = uint8_t(p), rgba[i * 4 + 3] = uint8_t(p >> 24);
                mask |= 1 << i;
            }
            // A pixel past the edge has its mask bit clear, so its zero filler does not pull the
            // block's colours towards black.
            squish::CompressMasked(rgba, mask, dst + size_t(by) * pitch + size_t(bx) * blockBytes, flags);
        }
}

// Only a palette of exactly 256 entries is used, which keeps any index byte in bounds; otherwise
// the index itself becomes an opaque grey.
uint32_t Entry(const std::vector<uint32_t>& palette, uint8_t index)
{
    return palette.size() == 256 ? palette[index] : Argb(255, index, index, index);
}

// Copies the pixel's bytes into the low end of a zeroed word, which relies on a little-endian
// host. Going through memcpy allows unaligned pixels, such as those of 3-byte R8G8B8.
uint32_t Load(const uint8_t* p, int n)
{
    uint32_t v = 0;
    std::memcpy(&v, p, size_t(n));
    return v;
}

void Store(uint8_t* p, uint32_t v, int n)
{
    std::memcpy(p, &v, size_t(n));
}

// Unpacks one pixel; for a format without a case it returns false and leaves out untouched.
bool DecodePixel(uint32_t format, const uint8_t* p, const std::vector<uint32_t>& palette, uint32_t& out)
{
    const uint32_t v = Load(p, qv_Pixel_Bytes(format));
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_Q8W8V8U8:
    case FMT_X8L8V8U8: out = v; return true;
    case FMT_X8R8G8B8: out = v | 0xFF000000u; return true;
    case FMT_R8G8B8: out = 0xFF000000u | (v & 0xFFFFFFu); return true;
    // Swaps red and blue and keeps alpha and green: 0x80112233 becomes 0x80332211.
    case FMT_A8B8G8R8: out = (v & 0xFF00FF00u) | (v & 0xFF) << 16 | (v >> 16 & 0xFF); return true;
    case FMT_R5G6B5: out = Argb(255, Expand(v >> 11, 5), Expand(v >> 5 & 63, 6), Expand(v & 31, 5)); return true;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5: out = Argb(format == FMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0, Expand(v >> 10 & 31, 5), Expand(v >> 5 & 31, 5), Expand(v & 31, 5)); return true;
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4: out = Argb(format == FMT_X4R4G4B4 ? 255 : Expand(v >> 12, 4), Expand(v >> 8 & 15, 4), Expand(v >> 4 & 15, 4), Expand(v & 15, 4)); return true;
    case FMT_A8R3G3B2: out = Argb(v >> 8, Expand(v >> 5 & 7, 3), Expand(v >> 2 & 7, 3), Expand(v & 3, 2)); return true;
    // Red sits in the low ten bits here. Each colour keeps its top eight of ten bits, and the
    // 2-bit alpha is spread over 0..255.
    case FMT_A2B10G10R10:
    case FMT_A2W10V10U10: out = Argb(Expand(v >> 30, 2), (v & 1023) >> 2, (v >> 10 & 1023) >> 2, (v >> 20 & 1023) >> 2); return true;
    // Only the high byte of each 16-bit channel survives; blue, which the layout lacks, reads 255.
    case FMT_G16R16:
    case FMT_V16U16: out = Argb(255, (v & 0xFFFF) >> 8, v >> 24, 255); return true;
    case FMT_A8: out = v << 24 | 0xFFFFFF; return true;
    case FMT_P8: out = Entry(palette, uint8_t(v)); return true;
    // The pixel's own alpha byte replaces the alpha of the palette entry.
    case FMT_A8P8: out = (Entry(palette, uint8_t(v)) & 0xFFFFFF) | (v >> 8) << 24; return true;
    case FMT_L8: out = 0xFF000000u | v * 0x010101u; return true;
    case FMT_A8L8: out = (v >> 8) << 24 | (v & 0xFF) * 0x010101u; return true;
    case FMT_A4L4: out = Expand(v >> 4, 4) << 24 | Expand(v & 15, 4) * 0x010101u; return true;
    case FMT_V8U8: out = Argb(255, v & 0xFF, v >> 8, 255); return true;
    case FMT_L6V5U5: out = Argb(255, Expand(v & 31, 5), Expand(v >> 5 & 31, 5), Expand(v >> 10, 6)); return true;
    default: return false;
    }
}

// Packs one pixel, narrowing channels by dropping their low bits without rounding or dithering. An
// unknown format returns false before anything is written.
bool EncodePixel(uint32_t format, uint32_t argb, uint8_t* p)
{
    const uint32_t a = argb >> 24, r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    const int n = qv_Pixel_Bytes(format);
    uint32_t v;
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_Q8W8V8U8:
    case FMT_X8L8V8U8: v = argb; break;
    case FMT_X8R8G8B8: v = argb | 0xFF000000u; break;
    case FMT_R8G8B8: v = argb & 0xFFFFFFu; break;
    case FMT_A8B8G8R8: v = (argb & 0xFF00FF00u) | b << 16 | r; break;
    case FMT_R5G6B5: v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; break;
    case FMT_X1R5G5B5: v = 0x8000u | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; break;
    case FMT_A1R5G5B5: v = (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; break;
    case FMT_A4R4G4B4: v = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4; break;
    case FMT_X4R4G4B4: v = 0xF000u | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4; break;
    case FMT_A8R3G3B2: v = a << 8 | (r >> 5) << 5 | (g >> 5) << 2 | b >> 6; break;
    case FMT_A2B10G10R10:
    // Eight bits widen to ten by repeating the top two at the bottom, so 255 becomes 1023 and the
    // decoder's shift by two restores the byte.
    case FMT_A2W10V10U10: v = (a >> 6) << 30 | (b << 2 | b >> 6) << 20 | (g << 2 | g >> 6) << 10 | (r << 2 | r >> 6); break;
    case FMT_G16R16:
    case FMT_V16U16: v = (g * 257u) << 16 | r * 257u; break;
    case FMT_A8: v = a; break;
    // A level decoded without a palette carries its index in blue, so this returns the same index.
    case FMT_P8: v = b; break;
    case FMT_A8P8: v = a << 8 | b; break;
    // The weights add up to 256, so a grey pixel keeps its value exactly and white stays 255.
    case FMT_L8: v = (r * 77 + g * 150 + b * 29) >> 8; break;
    case FMT_A8L8: v = a << 8 | ((r * 77 + g * 150 + b * 29) >> 8); break;
    case FMT_A4L4: v = (a >> 4) << 4 | ((r * 77 + g * 150 + b * 29) >> 12); break;
    case FMT_V8U8: v = g << 8 | r; break;
    case FMT_L6V5U5: v = (b >> 2) << 10 | (g >> 3) << 5 | r >> 3; break;
    default: return false;
    }
    Store(p, v, n);
    return true;
}

} // namespace

bool qv_Pixel_Decode(uint32_t format, const uint8_t* src, size_t srcPitch, int w, int h, const std::vector<uint32_t>& palette, uint32_t* argb)
{
    if (!src || !argb || w <= 0 || h <= 0) return false;
    if (IsBlock(format)) {
        DecodeBlocks(format, src, srcPitch, w, h, argb);
        return true;
    }
    // Taken before the general loop, because these formats have a byte count but no case in
    // DecodePixel.
    if (format == FMT_YUY2 || format == FMT_UYVY) {
        // Two pixels share one U and one V: Y0 U Y1 V (YUY2) or U Y0 V Y1 (UYVY); pairs only.
        if (w % 2) return false;
        const bool yuy2 = format == FMT_YUY2;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = src + size_t(y) * srcPitch;
            for (int x = 0; x < w; ++x) {
                const uint8_t* pair = row + size_t(x / 2) * 4;
                const int luma = yuy2 ? pair[(x & 1) * 2] : pair[1 + (x & 1) * 2];
                const int u = yuy2 ? pair[1] : pair[0], v = yuy2 ? pair[3] : pair[2];
                argb[size_t(y) * size_t(w) + size_t(x)] = FromYuv(luma, u, v);
            }
        }
        return true;
    }
    const int n = qv_Pixel_Bytes(format);
    if (n == 0) return false;
    // The format is the same for each pixel, so a refusal comes at the first one, not halfway
    // through the level.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!DecodePixel(format, src + size_t(y) * srcPitch + size_t(x) * size_t(n), palette, argb[size_t(y) * size_t(w) + size_t(x)])) return false;
    return true;
}

bool qv_Pixel_Encode(uint32_t format, const uint32_t* argb, int w, int h, uint8_t* dst, size_t dstPitch)
{
    if (!dst || !argb || w <= 0 || h <= 0) return false;
    if (IsBlock(format)) {
        EncodeBlocks(format, argb, w, h, dst, dstPitch);
        return true;
    }
    if (format == FMT_YUY2 || format == FMT_UYVY) {
        if (w % 2) return false;
        const bool yuy2 = format == FMT_YUY2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 2) {
                const uint32_t p0 = argb[size_t(y) * size_t(w) + size_t(x)], p1 = x + 1 < w ? argb[size_t(y) * size_t(w) + size_t(x) + 1] : p0;
                // Luma lands in video range: white gives (220 * 255 + 128) >> 8 = 219, plus 16 is
                // 235, and black gives 16.
                auto luma = [](uint32_t p) { return Clamp(((66 * int(p >> 16 & 255) + 129 * int(p >> 8 & 255) + 25 * int(p & 255) + 128) >> 8) + 16); };
                // Each pixel keeps its own luma, but the pair shares the chroma of its averaged
                // colour. For grey the chroma weights cancel and both values are 128.
                const int r = int((p0 >> 16 & 255) + (p1 >> 16 & 255)) / 2, g = int((p0 >> 8 & 255) + (p1 >> 8 & 255)) / 2, b = int((p0 & 255) + (p1 & 255)) / 2;
                const uint8_t u = Clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128), v = Clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
                uint8_t* pair = dst + size_t(y) * dstPitch + size_t(x / 2) * 4;
                const uint8_t bytes[4] = {yuy2 ? luma(p0) : u, yuy2 ? u : luma(p0), yuy2 ? luma(p1) : v, yuy2 ? v : luma(p1)};
                std::memcpy(pair, bytes, 4);
            }
        return true;
    }
    const int n = qv_Pixel_Bytes(format);
    if (n == 0) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!EncodePixel(format, argb[size_t(y) * size_t(w) + size_t(x)], dst + size_t(y) * dstPitch + size_t(x) * size_t(n))) return false;
    return true;
}
