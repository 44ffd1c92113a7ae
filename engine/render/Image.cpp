/*
 * Keeps the list of images and moves each between plain memory, device textures and surfaces. A
 * pixel type and the image's flags go through a format table and then a fallback search for a
 * format the device accepts, and the device objects are made in that format. CPU images are filled
 * under a lock, then converted and uploaded to a managed texture. References are counted on the
 * first frame of a frame chain and along the source chain; the last release destroys all frames.
 * Around a device reset, the release call must come before the recreate call.
 */
#include "engine/render/Image.h"

#include "engine/render/EffectPool.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

using namespace QV;

namespace {

constexpr int ERR_NO_DEVICE = 5;
constexpr int ERR_TEXTURE = 11;
constexpr int ERR_NO_ADDRESS = 12;
constexpr int ERR_LOCKED = 13;
constexpr int ERR_VOID = 24;
constexpr int ERR_UNSUPPORTED = 69;
constexpr int ERR_NO_PALETTE = 74;

// The list is built on first use, so it exists whichever caller comes first. Change or walk it
// under ImagesLock().
std::vector<qvImage*>& Images()
{
    static std::vector<qvImage*> images;
    return images;
}

// The list of images is read by name from the loading threads while the main thread makes and
// destroys render targets and textures: its own changes and walks hold this lock, and nothing
// else is taken under it (a walk's visitor may come back in, hence recursive).
std::recursive_mutex& ImagesLock()
{
    static std::recursive_mutex lock;
    return lock;
}

bool g_keepCPUCopies = false;
uint64_t g_textureMemory = 0;

GfxDevice* Device()
{
    return qv_Gfx_Device();
}

// With no device nothing is usable, so each fallback search below then ends in FMT_UNKNOWN.
bool Usable(uint32_t usage, uint32_t type, uint32_t format)
{
    GfxDevice* d = Device();
    return d && format != FMT_UNKNOWN && d->CheckDeviceFormat(usage, type, format);
}

bool IsTarget(const qvImage& i) { return (i.flags1 & QV_IMG1_RENDER_TARGET) != 0; }
bool IsDepth(const qvImage& i) { return (i.flags3 & QV_IMG3_DEPTH) != 0; }
bool IsCPU(const qvImage& i) { return (i.flags3 & QV_IMG3_CPU) != 0; }

// The smallest power of two not below v: 100 gives 128, 128 stays 128, and anything up to 1 gives
// 1.
int NextPow2(int v)
{
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// ---- pixel conversion: every supported layout to and from 0xAARRGGBB ------------------------------

uint32_t Expand(uint32_t v, int bits)
{
    // Scales a channel of the given bits to 0..255, rounded to nearest: 16 of 5 bits is (4080 +
    // 15) / 31 = 132, and the top value 31 gives 255. A channel with no bits counts as full, which
    // also keeps the divisor from being zero.
    return bits == 0 ? 255 : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

// Reads one pixel. Formats without alpha come out opaque, and false means the layout is not
// supported. The 16-bit layouts go through memcpy because p need not be aligned for a 16-bit read.
bool Decode(uint32_t format, const uint8_t* p, const std::vector<uint32_t>& palette, uint32_t& argb)
{
    uint16_t w;
    switch (format) {
    case FMT_A8R8G8B8: std::memcpy(&argb, p, 4); return true;
    case FMT_X8R8G8B8: std::memcpy(&argb, p, 4), argb |= 0xFF000000; return true;
    case FMT_R8G8B8: argb = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; return true;
    case FMT_R5G6B5: std::memcpy(&w, p, 2), argb = 0xFF000000u | Expand(w >> 11, 5) << 16 | Expand(w >> 5 & 63, 6) << 8 | Expand(w & 31, 5); return true;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
        std::memcpy(&w, p, 2);
        // X1R5G5B5 is opaque whatever its top bit holds; only A1R5G5B5 takes alpha from it.
        argb = (format == FMT_X1R5G5B5 || (w & 0x8000) ? 0xFF000000u : 0u) | Expand(w >> 10 & 31, 5) << 16 | Expand(w >> 5 & 31, 5) << 8 | Expand(w & 31, 5);
        return true;
    case FMT_A4R4G4B4: std::memcpy(&w, p, 2), argb = Expand(w >> 12, 4) << 24 | Expand(w >> 8 & 15, 4) << 16 | Expand(w >> 4 & 15, 4) << 8 | Expand(w & 15, 4); return true;
    case FMT_R3G3B2: argb = 0xFF000000u | Expand(uint32_t(p[0]) >> 5, 3) << 16 | Expand(uint32_t(p[0]) >> 2 & 7, 3) << 8 | Expand(p[0] & 3u, 2); return true;
    case FMT_A8: argb = uint32_t(p[0]) << 24 | 0xFFFFFF; return true;
    case FMT_L8: argb = 0xFF000000u | uint32_t(p[0]) * 0x010101u; return true;
    case FMT_A8L8: argb = uint32_t(p[1]) << 24 | uint32_t(p[0]) * 0x010101u; return true;
    // Without a full palette of 256 entries the index itself is used as an opaque grey.
    case FMT_P8: argb = palette.size() == 256 ? palette[p[0]] : 0xFF000000u | uint32_t(p[0]) * 0x010101u; return true;
    default: return false;
    }
}

// The reverse of Decode, by dropping low bits, so a trip through a narrow format loses precision:
// red 200 is stored in 5 bits as 25 and reads back as 206. One-bit alpha is set from 128 upwards.
// P8 cannot be written.
bool Encode(uint32_t format, uint32_t argb, uint8_t* p)
{
    const uint32_t a = argb >> 24, r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    uint16_t w;
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8: std::memcpy(p, &argb, 4); return true;
    case FMT_R8G8B8: p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r); return true;
    case FMT_R5G6B5: w = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3), std::memcpy(p, &w, 2); return true;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5: w = uint16_t((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3), std::memcpy(p, &w, 2); return true;
    case FMT_A4R4G4B4: w = uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4), std::memcpy(p, &w, 2); return true;
    case FMT_R3G3B2: p[0] = uint8_t((r >> 5) << 5 | (g >> 5) << 2 | b >> 6); return true;
    case FMT_A8: p[0] = uint8_t(a); return true;
    // The weights add up to 256, so white (255, 255, 255) stays exactly 255 after the shift.
    case FMT_L8: p[0] = uint8_t((r * 77 + g * 150 + b * 29) >> 8); return true;
    case FMT_A8L8: p[0] = uint8_t((r * 77 + g * 150 + b * 29) >> 8), p[1] = uint8_t(a); return true;
    default: return false;
    }
}

// Copies (and resamples by point sampling) one picture into another of any supported layout.
// An A8 source becomes white with its alpha (alpha 0 stays all zero).
bool Convert(uint32_t from, const uint8_t* src, int srcPitch, int sw, int sh, const std::vector<uint32_t>& palette, uint32_t to, uint8_t* dst, int dstPitch, int dw, int dh)
{
    const int sb = qv_Format_BytesPerPixel(from), db = qv_Format_BytesPerPixel(to);
    // Blocks cannot be resampled or re-encoded here, so compressed data is accepted only between
    // equal formats and sizes. It goes row by row because the two pitches may differ.
    if (qv_Format_IsCompressed(from) || qv_Format_IsCompressed(to)) {
        if (from != to || sw != dw || sh != dh) return false;
        const int row = qv_Format_RowPitch(from, sw);
        for (int y = 0; y < qv_Format_Rows(from, sh); ++y) std::memcpy(dst + size_t(y) * size_t(dstPitch), src + size_t(y) * size_t(srcPitch), size_t(row));
        return true;
    }
    for (int y = 0; y < dh; ++y) {
        // Maps a target row to a source row, in 64 bits so that the product cannot overflow. Going
        // from 4 rows to 8, target row 5 reads source row 5 * 4 / 8 = 2.
        const int sy = int(int64_t(y) * sh / dh);
        for (int x = 0; x < dw; ++x) {
            const int sx = int(int64_t(x) * sw / dw);
            uint32_t argb = 0;
            if (!Decode(from, src + size_t(sy) * size_t(srcPitch) + size_t(sx * sb), palette, argb)) return false;
            if (from == FMT_A8) argb = (argb >> 24) == 0 ? 0 : argb;
            if (!Encode(to, argb, dst + size_t(y) * size_t(dstPitch) + size_t(x * db))) return false;
        }
    }
    return true;
}

void GreyPalette(qvImage& image)
{
    image.palette.resize(256);
    for (uint32_t i = 0; i < 256; ++i) image.palette[i] = 0xFF000000u | i * 0x010101u;
}

void AlphaPalette(qvImage& image)
{
    image.palette.resize(256);
    // Alpha and grey both equal the index, so entry 0x80 is 0x80808080. An alpha image held as P8
    // can therefore store its alpha straight as the index.
    for (uint32_t i = 0; i < 256; ++i) image.palette[i] = i << 24 | i * 0x010101u;
}

void CountMemory(const GfxTexture& t)
{
    uint64_t bytes = 0;
    // Each side is halved per level but never falls below 1: 8x2 counts 8x2, 4x1, 2x1 and 1x1.
    for (int l = 0; l < t.levels; ++l) bytes += uint64_t(qv_D3D_BytesPerPixel(t.format)) * uint64_t(std::max(t.width >> l, 1)) * uint64_t(std::max(t.height >> l, 1));
    g_textureMemory += t.cube ? bytes * 6 : bytes;
}

} // namespace

// ---- format tables ----------------------------------------------------------------------------------

uint32_t qv_Image_TableFormat(uint8_t type, qvFormatUse use, bool oneBit, bool trueColour, bool palettes)
{
    switch (type) {
    case 1: return use == QV_USE_TARGET ? FMT_UNKNOWN : FMT_A8L8;
    case 12: return use == QV_USE_TARGET ? FMT_UNKNOWN : use == QV_USE_CPU ? FMT_A8
                                                                           : FMT_A8L8;
    case 2: return use == QV_USE_TARGET ? FMT_X8R8G8B8 : use == QV_USE_COMPRESSED ? FMT_DXT1
                                                     : use == QV_USE_TEXTURE      ? (trueColour ? FMT_X8R8G8B8 : FMT_R5G6B5)
                                                                                  : FMT_X8R8G8B8;
    case 3: return use == QV_USE_COMPRESSED ? FMT_DXT1 : FMT_R5G6B5;
    // One-bit alpha fits DXT1's cut-out alpha; graded alpha needs DXT5, which takes twice the
    // space.
    case 4: return use == QV_USE_COMPRESSED ? (oneBit ? FMT_DXT1 : FMT_DXT5) : FMT_A4R4G4B4;
    case 5: return use == QV_USE_COMPRESSED ? (oneBit ? FMT_DXT1 : FMT_DXT5) : use == QV_USE_TEXTURE ? (trueColour ? FMT_A8R8G8B8 : FMT_A4R4G4B4)
                                                                                                     : FMT_A8R8G8B8;
    case 6: return use == QV_USE_TARGET ? FMT_UNKNOWN : use == QV_USE_COMPRESSED ? FMT_DXT1
                                                                                 : FMT_A1R5G5B5;
    case 7: return use == QV_USE_TARGET ? FMT_UNKNOWN : use == QV_USE_COMPRESSED ? FMT_DXT1
                                                    : use == QV_USE_TEXTURE      ? FMT_R5G6B5
                                                                                 : FMT_R3G3B2;
    case 10:
    case 11:
        if (use == QV_USE_TARGET) return FMT_UNKNOWN;
        if (use == QV_USE_COMPRESSED) return FMT_DXT1;
        // The CPU copy keeps its indices; a texture gets them only if the device takes palettes,
        // otherwise a direct colour format is chosen.
        if (use == QV_USE_CPU || palettes) return FMT_P8;
        if (oneBit) return trueColour ? FMT_A8R8G8B8 : FMT_A1R5G5B5;
        return trueColour ? FMT_X8R8G8B8 : FMT_R5G6B5;
    case 19: return FMT_A8;
    case 21: return use == QV_USE_TARGET ? FMT_R5G6B5 : FMT_UNKNOWN;
    case 53: return use == QV_USE_TARGET ? FMT_NULL : FMT_UNKNOWN;
    default: break;
    }
    if (type >= 34 && type <= 41 && use == QV_USE_TARGET) {
        static const uint32_t targets[] = {FMT_R16F, FMT_G16R16, FMT_G16R16F, FMT_A16B16G16R16, FMT_A16B16G16R16F, FMT_R32F, FMT_G32R32F, FMT_A32B32G32R32F};
        // The table is indexed by type - 34, so its order must follow the type numbers: 34 gives
        // FMT_R16F, 38 gives index 4, FMT_A16B16G16R16F.
        return targets[type - 34];
    }
    switch (type) {
    // The depth types answer the same format for any use.
    case 14: return FMT_D16;
    case 15: return FMT_D24S8;
    case 16: return FMT_D32;
    case 17: return FMT_D32F_LOCKABLE;
    case 54: return FMT_INTZ;
    default: return FMT_UNKNOWN;
    }
}

// Builds a list of candidates in order of preference, starting with the wanted format, and answers
// the first one the device takes as a texture. A1R5G5B5, for instance, is followed by A4R4G4B4,
// which still has alpha, before anything else is tried.
uint32_t qv_Format_TextureFallback(uint32_t wanted, bool noCompression)
{
    std::vector<uint32_t> list;
    switch (wanted) {
    case FMT_R8G8B8: list = {FMT_R8G8B8, FMT_X8R8G8B8}; break;
    case FMT_A8R8G8B8: list = {FMT_A8R8G8B8, FMT_A4R4G4B4, FMT_A1R5G5B5}; break;
    case FMT_X8R8G8B8: list = {FMT_X8R8G8B8, FMT_R8G8B8}; break;
    case FMT_A1R5G5B5: list = {FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_A8R8G8B8}; break;
    case FMT_A4R4G4B4: list = {FMT_A4R4G4B4, FMT_A8R8G8B8}; break;
    case FMT_A8:
        list = {FMT_A8, noCompression ? FMT_A8R8G8B8 : FMT_DXT5};
        if (Device() && Device()->caps().alphaPalettes) list.push_back(FMT_P8);
        break;
    case FMT_A8R3G3B2: list = {FMT_A8R3G3B2, FMT_A4R4G4B4, FMT_A8R8G8B8}; break;
    case FMT_X4R4G4B4: list = {FMT_X4R4G4B4, FMT_A4R4G4B4}; break;
    case FMT_A2B10G10R10: list = {FMT_A2B10G10R10, FMT_A8R8G8B8, FMT_A4R4G4B4}; break;
    case FMT_L8: list = {FMT_L8, FMT_P8}; break;
    // Blocks a device refuses are decoded whole: into A8R8G8B8 first, which holds every decoded
    // texel exactly (DXT1's cut-out alpha included, which R5G6B5 would drop).
    case FMT_DXT1:
    case FMT_DXT2:
    case FMT_DXT3:
    case FMT_DXT4:
    case FMT_DXT5: list = {wanted, FMT_A8R8G8B8}; break;
    default: list = {wanted}; break;
    }
    // These common formats end every list, so a request fails only when the device refuses them
    // too. A repeated format merely asks the device again.
    for (uint32_t f : {FMT_R5G6B5, FMT_X1R5G5B5, FMT_R8G8B8, FMT_X8R8G8B8, FMT_A8R8G8B8}) list.push_back(f);
    for (uint32_t f : list)
        if (Usable(0, RTYPE_TEXTURE, f)) return f;
    return FMT_UNKNOWN;
}

// A 16-bit integer target may only be swapped for its floating-point twin, or the other way round.
// Any other refused target gives FMT_UNKNOWN, since unlike textures there is no common tail to
// fall back on.
uint32_t qv_Format_TargetFallback(uint32_t wanted)
{
    std::vector<uint32_t> list = {wanted};
    if (wanted == FMT_G16R16) list.push_back(FMT_G16R16F);
    if (wanted == FMT_G16R16F) list.push_back(FMT_G16R16);
    if (wanted == FMT_A16B16G16R16) list.push_back(FMT_A16B16G16R16F);
    if (wanted == FMT_A16B16G16R16F) list.push_back(FMT_A16B16G16R16);
    for (uint32_t f : list)
        if (Usable(USAGE_RENDERTARGET, RTYPE_SURFACE, f)) return f;
    return FMT_UNKNOWN;
}

uint32_t qv_Format_DepthFallback(uint32_t wanted)
{
    // A wanted format that is in none of the branches leaves the list empty and so gives
    // FMT_UNKNOWN.
    std::vector<uint32_t> list;
    // The 24-bit formats may step down as far as 16 bits. INTZ, D32 and the lockable float format
    // have no substitute: it is that format or none.
    if (wanted == FMT_D24S8 || wanted == FMT_D24X8) list = {FMT_D24S8, FMT_D24X8, FMT_DF24, FMT_D16, FMT_DF16};
    else if (wanted == FMT_D16) list = {FMT_D16, FMT_DF16};
    else if (wanted == FMT_INTZ || wanted == FMT_D32 || wanted == FMT_D32F_LOCKABLE) list = {wanted};
    for (uint32_t f : list)
        if (Usable(USAGE_DEPTHSTENCIL, RTYPE_SURFACE, f)) return f;
    return FMT_UNKNOWN;
}

// The order of the tests decides for images with several flags: depth before target, target before
// CPU. A CPU image that also has the texture flag is treated as a texture. Besides answering the
// format this sets the compressed flag on the image, and it never clears it.
uint32_t qv_Image_ChooseFormat(qvImage& image)
{
    const bool oneBit = (image.flags1 & QV_IMG1_ONE_BIT_ALPHA) != 0;
    const bool trueColour = (image.flags1 & QV_IMG1_TRUE_COLOUR) != 0;
    const bool palettes = false; // this device takes no palettes
    uint32_t format;
    if (IsDepth(image)) {
        format = qv_Format_DepthFallback(qv_Image_TableFormat(image.pixelType, QV_USE_TARGET, oneBit, trueColour, palettes));
    } else if (IsTarget(image)) {
        format = qv_Format_TargetFallback(qv_Image_TableFormat(image.pixelType, QV_USE_TARGET, oneBit, trueColour, palettes));
    } else if (IsCPU(image) && !(image.flags1 & QV_IMG1_TEXTURE)) {
        format = qv_Image_TableFormat(image.pixelType, QV_USE_CPU, oneBit, trueColour, palettes);
    } else {
        // Block compression works on 4x4 texels, so a size such as 100x50 (50 % 4 = 2) takes the
        // uncompressed column.
        const bool noCompression = (image.flags1 & QV_IMG1_NO_COMPRESSION) != 0 || image.width % 4 != 0 || image.height % 4 != 0;
        const uint32_t wanted = qv_Image_TableFormat(image.pixelType, noCompression ? QV_USE_TEXTURE : QV_USE_COMPRESSED, oneBit, trueColour, palettes);
        // An unknown format must stop here: the texture fallback would add its common formats and
        // turn it into one of them.
        format = wanted == FMT_UNKNOWN ? FMT_UNKNOWN : qv_Format_TextureFallback(wanted, noCompression);
    }
    if (qv_Format_IsCompressed(format)) image.flags1 |= QV_IMG1_COMPRESSED;
    return format;
}

// Works back from the actual format to the pixel type and bytes per pixel, after the format has
// been changed or read from a file. The format must be set before the call.
void qv_Image_SetPixelFormat(qvImage& image, bool jpeg)
{
    switch (image.format) {
    case FMT_A8R8G8B8: image.pixelType = 5, image.bytesPerPixel = 4; break;
    case FMT_X8R8G8B8: image.pixelType = 2, image.bytesPerPixel = 4; break;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5: image.pixelType = 3, image.bytesPerPixel = 2; break;
    case FMT_A1R5G5B5: image.pixelType = 6, image.bytesPerPixel = 2; break;
    case FMT_A4R4G4B4: image.pixelType = 4, image.bytesPerPixel = 2; break;
    case FMT_A8: image.pixelType = 12, image.bytesPerPixel = 1; break;
    case FMT_P8:
        // The format alone cannot tell the palette types apart, so a type of 10 has to be in place
        // beforehand; anything else becomes 11, or 12 when jpeg is set.
        image.pixelType = jpeg ? 12 : image.pixelType == 10 ? 10
                                                            : 11,
        image.bytesPerPixel = 1;
        break;
    case FMT_A8L8: image.pixelType = 1, image.bytesPerPixel = 2; break;
    case FMT_DXT1:
    case FMT_DXT2:
    case FMT_DXT4:
        image.pixelType = 13, image.bytesPerPixel = 0;
        image.flags1 |= QV_IMG1_COMPRESSED;
        break;
    default: image.pixelType = 13; break;
    }
}

int qv_D3D_BytesPerPixel(uint32_t format)
{
    switch (format) {
    case FMT_R8G8B8: return 3;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_A2B10G10R10:
    case FMT_G16R16:
    case FMT_X8L8V8U8:
    case FMT_Q8W8V8U8:
    case FMT_V16U16:
    case FMT_A2W10V10U10:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
    case FMT_INDEX32: return 4;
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
    case FMT_D16_LOCKABLE:
    case FMT_D15S1:
    case FMT_D16:
    case FMT_INDEX16:
    case FMT_YUY2:
    case FMT_UYVY: return 2;
    // Every format not listed answers 1, so a 1 here does not prove a one-byte pixel.
    // qv_D3D_RowPitch handles the DXT formats before it asks.
    default: return 1;
    }
}

int qv_D3D_RowPitch(uint32_t format, int width)
{
    // Widths are rounded up to whole blocks of 4, with at least one block: width 2 gives 7 / 4 =
    // 1, width 10 gives 13 / 4 = 3, which is 24 bytes in DXT1 and 48 in DXT5.
    const int blocks = (width < 4 ? 7 : width + 3) / 4;
    if (format == FMT_DXT1) return blocks * 8;
    if (format == FMT_DXT2 || format == FMT_DXT3 || format == FMT_DXT4 || format == FMT_DXT5) return blocks * 16;
    return width * qv_D3D_BytesPerPixel(format);
}

// ---- lifetime ---------------------------------------------------------------------------------------

static qvImage* NewImage(const char* name, int width, int height, uint8_t type)
{
    // A zero or negative size has no pixels to hold: refused rather than made into a 0x0 texture.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    auto* image = new qvImage;
    image->name = name ? name : "";
    // The upper limit of 16384 above is what lets the size fit into 16 bits.
    image->width = int16_t(width);
    image->height = int16_t(height);
    image->pixelType = type;
    // Name, size and type are set before the image joins the list, because from then on another
    // thread can find it by name.
    std::lock_guard guard(ImagesLock());
    Images().push_back(image);
    return image;
}

qvImage* qv_Image_Create(const char* name, int width, int height, uint8_t pixelType, int sampleSetting, uint32_t usage)
{
    qvImage* image = NewImage(name, width, height, pixelType);
    if (!image) return nullptr;
    // The low byte is the multisample type and the next byte its quality: 0x0204 means type 4,
    // quality 2.
    image->multisampleType = uint8_t(sampleSetting & 0xFF);
    image->multisampleQuality = uint8_t(sampleSetting >> 8 & 0xFF);
    // Depth wins when both depth and target are asked for; neither makes an uncompressed
    // true-colour texture.
    if (usage & QV_IMAGE_USE_DEPTH) image->flags3 |= QV_IMG3_DEPTH;
    else if (usage & QV_IMAGE_USE_TARGET) image->flags1 |= QV_IMG1_RENDER_TARGET;
    else image->flags1 |= QV_IMG1_TEXTURE | QV_IMG1_TRUE_COLOUR | QV_IMG1_NO_COMPRESSION;
    // The result is not passed on, so a caller can get an image that has no texture or surface and
    // must look before using them.
    qv_Image_CreateDeviceObjects(image);
    return image;
}

qvImage* qv_Image_CreateCPU(const char* name, int width, int height, uint8_t pixelType)
{
    qvImage* image = NewImage(name, width, height, pixelType);
    if (!image) return nullptr;
    image->flags3 |= QV_IMG3_CPU;
    image->flags1 |= QV_IMG1_TRUE_COLOUR;
    if (Device()) qv_Image_CreateDeviceObjects(image);
    // With no device, or when it gave neither a system texture nor a scratch surface, the pixels
    // live in plain memory, cleared to zero. The lock, unlock and pixel calls recognise this case
    // by both pointers being empty.
    if (!image->systemTexture && !image->scratch) {
        const uint32_t format = qv_Image_TableFormat(pixelType, QV_USE_CPU, false, true, false);
        image->format = format;
        image->bytesPerPixel = qv_D3D_BytesPerPixel(format);
        image->cpuPixels.assign(size_t(width) * size_t(height) * size_t(image->bytesPerPixel), 0);
    }
    return image;
}

// Puts a record in the list with only its name and the loaded flag set. The size checks of
// NewImage do not apply, so whoever fills it in answers for the size.
qvImage* qv_Image_NewRecord(const char* name)
{
    auto* image = new qvImage;
    image->name = name ? name : "";
    image->flags4 = QV_IMG4_LOADED;
    std::lock_guard guard(ImagesLock());
    Images().push_back(image);
    return image;
}

// The reference count that matters is the one on the first frame, so any frame may be handed to
// the add and release calls. The image must not be null.
static qvImage* FirstFrame(qvImage* image)
{
    while (image->previousFrame) image = image->previousFrame;
    return image;
}

// Adds one reference to the image and one to each image along its source chain, which
// qv_Image_Release takes off again. The answer is the count of the last image in that chain, not
// of the one passed in, and 0 for null.
int qv_Image_AddRef(qvImage* image)
{
    int count = 0;
    for (qvImage* i = image; i; i = i->source) {
        i = FirstFrame(i);
        count = ++i->references;
    }
    return count;
}

namespace {
qvImage* (*g_nameLoader)(const char*) = nullptr;
} // namespace

// Ignores case, and the oldest image wins when names repeat. No reference is added: a caller that
// keeps the image needs qv_Image_AddRef, as qv_Image_Load does.
qvImage* qv_Image_Find(const char* name)
{
    if (!name) return nullptr;
    std::lock_guard guard(ImagesLock());
    for (qvImage* image : Images())
        if (strcasecmp(image->name.c_str(), name) == 0) return image;
    return nullptr;
}

void qv_Image_ForEach(void (*visit)(const qvImage* image, void* user), void* user)
{
    if (!visit) return;
    // The lock is held for the whole walk. A visitor may look images up, but must not create or
    // destroy any, since that would change the list being walked.
    std::lock_guard guard(ImagesLock());
    for (const qvImage* image : Images()) visit(image, user);
}

qvImage* qv_Image_Load(const char* name)
{
    if (!name) return nullptr;
    // A hit costs one new reference for the caller. A miss is left to the name loader, whose
    // answer is returned as it is; without a loader the answer is null.
    if (qvImage* image = qv_Image_Find(name)) {
        qv_Image_AddRef(image);
        return image;
    }
    return g_nameLoader ? g_nameLoader(name) : nullptr;
}

void qv_Image_SetNameLoader(qvImage* (*load)(const char*))
{
    g_nameLoader = load;
}

static void Destroy(qvImage* image)
{
    while (image) {
        // Read now, because the image is deleted before the loop moves on to the next frame.
        qvImage* next = image->nextFrame;
        // Never left in the loader's queue; when the loader is reading into it, it finishes first.
        qv_ImageLoader_Withdraw(image);
        qv_Image_ReleaseDeviceObjects(image);
        {
            // Taken out of the list before it is deleted, so a lookup by name cannot return freed
            // memory. The lock ends with this block and is not held during the delete.
            std::lock_guard guard(ImagesLock());
            auto& list = Images();
            list.erase(std::remove(list.begin(), list.end(), image), list.end());
        }
        delete image;
        image = next;
    }
}

int qv_Image_Release(qvImage* image)
{
    if (!image) return 0;
    image = FirstFrame(image);
    // The source gives up one reference on every release, not just the last, to match
    // qv_Image_AddRef. It must come before Destroy, which frees the image that holds the pointer.
    if (image->source) qv_Image_Release(image->source);
    if (--image->references > 0) return image->references;
    Destroy(image);
    return 0;
}

size_t qv_Image_Count()
{
    std::lock_guard guard(ImagesLock());
    return Images().size();
}

// Read by qv_Image_Upload when it finishes, so a change affects later uploads only.
void qv_Image_SetKeepCPUCopies(bool on)
{
    g_keepCPUCopies = on;
}

// Makes what the flags ask for and stores it in the image. Used for new images and again after a
// reset, so the format is chosen afresh each time and may differ from the earlier one.
int qv_Image_CreateDeviceObjects(qvImage* image)
{
    GfxDevice* device = Device();
    if (!device) return ERR_NO_DEVICE;
    if (!image) return QV_ERR_INVALID_PARAM;
    if (image->dimension != 2 && image->dimension != 4) return ERR_UNSUPPORTED;
    GfxLockGuard lock;
    const bool cube = image->dimension == 4;
    const bool multisample = image->multisampleType >= 2;
    const int w = image->width, h = image->height;
    image->format = qv_Image_ChooseFormat(*image);
    if (IsTarget(*image)) {
        // Managed textures are pushed out of video memory first, to leave room for the target,
        // which has to live there.
        device->EvictManagedResources();
        // No usable format still returns 0 and leaves the image without a surface; callers have to
        // test the surface, not only the result.
        if (image->format == FMT_UNKNOWN) return 0;
        // A Direct3D 9 texture cannot be multisampled, so such a target is a bare surface that can
        // be drawn into but not sampled. The null format takes the same way.
        if (!multisample && image->format != FMT_NULL) {
            image->texture = device->CreateTexture(w, h, 1, USAGE_RENDERTARGET, image->format, POOL_DEFAULT, cube);
            if (image->texture) image->surface = image->texture->GetSurface(0, 0);
        } else {
            image->surface = device->CreateRenderTarget(w, h, image->format, image->multisampleType, image->multisampleQuality);
        }
    } else if (IsDepth(*image)) {
        device->EvictManagedResources();
        if (image->format == FMT_UNKNOWN) return 0;
        // A depth texture is preferred because shaders can sample it. When the device refuses, or
        // making it fails, the plain depth surface below takes over.
        if (!multisample && device->CheckDeviceFormat(USAGE_DEPTHSTENCIL, RTYPE_TEXTURE, image->format)) {
            image->texture = device->CreateTexture(w, h, 1, USAGE_DEPTHSTENCIL, image->format, POOL_DEFAULT, false);
            if (image->texture) image->surface = image->texture->GetSurface(0, 0);
        }
        if (!image->surface) image->surface = device->CreateDepthStencilSurface(w, h, image->format, image->multisampleType, image->multisampleQuality);
    } else if (image->flags1 & QV_IMG1_TEXTURE) {
        int tw = w, th = h;
        if (device->caps().pow2Textures && (NextPow2(w) != w || NextPow2(h) != h)) {
            // The texture grows to the next powers of two, 100x60 becoming 128x64, while the image
            // keeps its own size; the flag records the difference.
            tw = NextPow2(w), th = NextPow2(h);
            image->flags4 |= QV_IMG4_POW2;
        }
        // Zero levels asks Direct3D for the full mip chain down to 1x1.
        const int levels = (image->flags2 & QV_IMG2_SINGLE_LEVEL) ? 1 : 0;
        const bool dynamic = (image->flags3 & QV_IMG3_DYNAMIC) != 0;
        // Dynamic textures cannot be in the managed pool. They go to the default pool and so have
        // to be released and made again around a reset, as the targets are. A cube has square
        // faces and uses the width for both sides.
        image->texture = image->format == FMT_UNKNOWN ? nullptr : device->CreateTexture(tw, cube ? tw : th, levels, dynamic ? uint32_t(USAGE_DYNAMIC) : 0u, image->format, dynamic ? POOL_DEFAULT : POOL_MANAGED, cube);
        if (!image->texture) return ERR_TEXTURE;
        image->levels = uint8_t(image->texture->levels);
        CountMemory(*image->texture);
    } else if (IsCPU(*image)) {
        // The scratch pool accepts formats the device cannot use as textures, so it holds the
        // pixels when a system memory texture is not possible.
        if (device->CheckDeviceFormat(0, RTYPE_TEXTURE, image->format)) image->systemTexture = device->CreateTexture(w, cube ? w : h, 1, 0, image->format, POOL_SYSTEMMEM, cube);
        else image->scratch = device->CreateOffscreenPlainSurface(w, h, image->format, POOL_SCRATCH);
    }
    // Also creates the 256 entries that qv_Image_SetPalette insists on. Making the objects again
    // puts the grey ramp back, so a palette of the caller's has to be set again afterwards.
    if (image->pixelType == QV_IMAGE_PAL16 || image->pixelType == QV_IMAGE_PAL256) GreyPalette(*image);
    if (image->pixelType == QV_IMAGE_ALPHA && image->format == FMT_P8) AlphaPalette(*image);
    // A CPU image backed by a texture or surface gets this value when it is locked instead.
    if (image->format != FMT_UNKNOWN && !IsCPU(*image)) image->bytesPerPixel = qv_D3D_BytesPerPixel(image->format);
    return 0;
}

// Converts the CPU pixels into a new managed texture. The image must be a CPU image and must not
// be locked.
int qv_Image_Upload(qvImage* image)
{
    GfxDevice* device = Device();
    if (!device) return ERR_NO_DEVICE;
    if (!image || !IsCPU(*image) || (image->flags1 & QV_IMG1_LOCKED)) return QV_ERR_INVALID_PARAM;
    GfxLockGuard lock;
    const uint32_t source = image->format;
    qvImage probe = {};
    probe.width = image->width, probe.height = image->height, probe.pixelType = image->pixelType;
    probe.flags1 = uint8_t((image->flags1 & (QV_IMG1_ONE_BIT_ALPHA | QV_IMG1_TRUE_COLOUR)) | QV_IMG1_TEXTURE | QV_IMG1_NO_COMPRESSION);
    // Pixels are not block-compressed on the way up here: the uncompressed column is used.
    const uint32_t format = qv_Image_ChooseFormat(probe);
    if (format == FMT_UNKNOWN) return ERR_TEXTURE;
    int tw = image->width, th = image->height;
    if (device->caps().pow2Textures) {
        tw = NextPow2(tw), th = NextPow2(th);
        if (tw != image->width || th != image->height) image->flags4 |= QV_IMG4_POW2;
    }
    if (image->reductionShift) {
        // The longer side is shifted and the other follows in proportion: 1024x256 with shift 2
        // gives 256x64. For 512x4 with shift 3 the short side works out at 0 and is raised to 1.
        const int longer = std::max(tw, th);
        const int reduced = std::max(longer >> image->reductionShift, 1);
        tw = std::max(int(int64_t(tw) * reduced / longer), 1);
        th = std::max(int(int64_t(th) * reduced / longer), 1);
    }
    const bool cube = image->dimension == 4;
    const int levels = (image->flags2 & QV_IMG2_SINGLE_LEVEL) ? 1 : 0;
    GfxTexturePtr texture = device->CreateTexture(tw, cube ? tw : th, levels, 0, format, POOL_MANAGED, cube);
    if (!texture) return ERR_TEXTURE;
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
        qvLockedRect from, to;
        const uint8_t* src = nullptr;
        int srcPitch = image->width * qv_Format_BytesPerPixel(source);
        if (image->systemTexture) {
            if (image->systemTexture->LockRect(0, face, from, LOCK_READONLY) != GFX_OK) return ERR_TEXTURE;
            src = static_cast<const uint8_t*>(from.bits), srcPitch = from.pitch;
        } else if (image->scratch) {
            if (image->scratch->LockRect(from, LOCK_READONLY) != GFX_OK) return ERR_TEXTURE;
            src = static_cast<const uint8_t*>(from.bits), srcPitch = from.pitch;
        } else {
            // In plain memory the faces lie one after another without padding, so face 2 starts
            // two whole pictures in.
            src = image->cpuPixels.data() + size_t(face) * size_t(image->width) * size_t(image->height) * size_t(qv_Format_BytesPerPixel(source));
        }
        bool ok = texture->LockRect(0, face, to, 0) == GFX_OK;
        if (ok) {
            ok = src && Convert(source, src, srcPitch, image->width, image->height, image->palette, format, static_cast<uint8_t*>(to.bits), to.pitch, texture->width, texture->height);
            texture->UnlockRect(0, face);
        }
        // The source is unlocked whether or not the conversion worked, before the result is
        // tested.
        if (image->systemTexture) image->systemTexture->UnlockRect(0, face);
        else if (image->scratch) image->scratch->UnlockRect();
        if (!ok) return ERR_TEXTURE;
    }
    // Only the top level was written; the smaller ones are made from it.
    if (texture->levels > 1) texture->GenerateMips();
    // The image takes the new texture only once every face has been converted. After a failure
    // above it still has its earlier texture and its CPU pixels.
    image->texture = texture;
    image->levels = uint8_t(texture->levels);
    image->flags1 |= QV_IMG1_TEXTURE;
    CountMemory(*texture);
    // Without kept copies the image stops being a CPU image: its format and pixel type now
    // describe the texture, and a second upload is refused. With kept copies the format goes on
    // describing the CPU pixels.
    if (!g_keepCPUCopies) {
        image->systemTexture.reset();
        image->scratch.reset();
        image->cpuPixels.clear();
        image->cpuPixels.shrink_to_fit();
        image->format = format;
        image->flags3 = uint8_t(image->flags3 & ~QV_IMG3_CPU);
        qv_Image_SetPixelFormat(*image);
    }
    return 0;
}

void qv_Image_ReleaseDeviceObjects(qvImage* image)
{
    if (!image) return;
    GfxLockGuard lock;
    // Any stage still bound to this texture is cleared first, so the state cache is not left with
    // a pointer to a texture that is gone. The plain memory pixels are not touched.
    for (int stage = 0; stage < QV_SAMPLER_COUNT; ++stage)
        if (image->texture && qv_StateCache_GetTexture(stage) == image->texture.get()) qv_StateCache_SetTexture(stage, nullptr, false);
    image->texture.reset();
    image->systemTexture.reset();
    image->surface.reset();
    image->scratch.reset();
    image->palette.clear();
}

static void UnsetStages()
{
    for (int stage = 0; stage < QV_SAMPLER_COUNT; ++stage) qv_StateCache_SetTexture(stage, nullptr, false);
}

void qv_Image_ReleaseAllDeviceObjects()
{
    GfxLockGuard lock;
    UnsetStages();
    for (qvImage* image : Images()) {
        image->texture.reset();
        image->surface.reset();
        image->systemTexture.reset();
        image->scratch.reset();
    }
}

// Direct3D 9 refuses to reset while default-pool resources exist. That is where targets, depth
// images and dynamic textures live; managed textures come through a reset and stay. Stages and
// shared effect textures are unset first, so that they do not hold on to what is released.
void qv_Image_ReleaseBeforeReset()
{
    GfxLockGuard lock;
    UnsetStages();
    qv_Effect_UnsetSharedTextures();
    for (qvImage* image : Images())
        if (IsTarget(*image) || IsDepth(*image) || (image->flags3 & QV_IMG3_DYNAMIC)) {
            image->texture.reset();
            image->surface.reset();
        }
}

void qv_Image_RecreateAfterReset()
{
    GfxLockGuard lock;
    if (Device()) Device()->EvictManagedResources();
    // The test must match the one in qv_Image_ReleaseBeforeReset, or images would stay empty. The
    // new objects do not have the old contents, which must be drawn or filled again.
    for (qvImage* image : Images())
        if (IsTarget(*image) || IsDepth(*image) || (image->flags3 & QV_IMG3_DYNAMIC)) qv_Image_CreateDeviceObjects(image);
}

// ---- pixel access -------------------------------------------------------------------------------------

int qv_LockImgMap(qvImage* image, int face, bool readOnly)
{
    if (!image) return ERR_VOID;
    if (image->flags1 & QV_IMG1_LOCKED) return ERR_LOCKED;
    if (IsCPU(*image) && !image->systemTexture && !image->scratch) {
        if (image->cpuPixels.empty()) return ERR_NO_ADDRESS;
        const size_t faceBytes = size_t(image->width) * size_t(image->height) * size_t(image->bytesPerPixel);
        // The wanted face must lie wholly inside the buffer: at 64x64 with 4 bytes a face takes
        // 16384 bytes, so face 1 needs 32768.
        if (face > 0 && size_t(face + 1) * faceBytes > image->cpuPixels.size()) return QV_ERR_INVALID_PARAM;
        image->pixels = image->cpuPixels.data() + (face > 0 ? size_t(face) * faceBytes : 0);
        image->pitch = image->width * image->bytesPerPixel;
        image->flags1 |= QV_IMG1_LOCKED;
        image->lockedFace = face;
        return 0;
    }
    if (image->pixelType == QV_IMAGE_COMPRESSED || (image->dimension == 4 && face < 0) || (image->dimension != 2 && image->dimension != 4)) return QV_ERR_INVALID_PARAM;
    GfxLockGuard lock;
    const uint32_t flags = uint32_t(LOCK_NOSYSLOCK) | (readOnly ? uint32_t(LOCK_READONLY) : 0u);
    const int f = face < 0 ? 0 : face;
    qvLockedRect r;
    bool ok = false;
    if (image->systemTexture || image->texture) {
        // With both present the system memory copy is the one locked; the flag set below lets
        // qv_Image_Unlock release that same one.
        GfxTexture* t = image->systemTexture ? image->systemTexture.get() : image->texture.get();
        ok = t->LockRect(0, f, r, flags) == GFX_OK;
        if (!ok) {
            t->UnlockRect(0, f); // a lock left behind: release it and try once more
            ok = t->LockRect(0, f, r, flags) == GFX_OK;
        }
        if (ok) {
            if (image->systemTexture) image->flags2 |= QV_IMG2_SYSTEM_LOCKED;
            // The format of what was really locked is recorded, because qv_Image_SetPixel chooses
            // its layout by it.
            image->format = t->format;
        }
    } else if (image->scratch) {
        ok = image->scratch->LockRect(r, flags) == GFX_OK;
        if (ok) image->format = image->scratch->format;
    }
    if (!ok) return ERR_NO_ADDRESS;
    image->bytesPerPixel = qv_D3D_BytesPerPixel(image->format);
    image->pixels = static_cast<uint8_t*>(r.bits);
    image->pitch = r.pitch;
    image->flags1 |= QV_IMG1_LOCKED;
    image->lockedFace = f;
    return 0;
}

int qv_Image_Unlock(qvImage* image, int face)
{
    if (!image) return ERR_VOID;
    if (!(image->flags1 & QV_IMG1_LOCKED)) return ERR_NO_ADDRESS;
    image->flags1 = uint8_t(image->flags1 & ~QV_IMG1_LOCKED);
    image->pixels = nullptr;
    image->pitch = 0;
    // A negative face stands for the one that was locked, so it has to be read before lockedFace
    // is reset.
    const int f = face < 0 ? std::max(image->lockedFace, 0) : face;
    image->lockedFace = -1;
    if (IsCPU(*image) && !image->systemTexture && !image->scratch) return 0;
    GfxLockGuard lock;
    if (image->flags2 & QV_IMG2_SYSTEM_LOCKED) {
        image->flags2 = uint8_t(image->flags2 & ~QV_IMG2_SYSTEM_LOCKED);
        image->systemTexture->UnlockRect(0, f);
    } else if (image->texture) {
        image->texture->UnlockRect(0, f);
    } else if (image->scratch) {
        image->scratch->UnlockRect();
    }
    // Mips are made again after every unlock, whatever the lock was for, so the smaller levels
    // follow the top one.
    if (image->texture && image->texture->levels > 1) image->texture->GenerateMips();
    if (image->systemTexture && image->systemTexture->levels > 1) image->systemTexture->GenerateMips();
    return 0;
}

int qv_Image_SetPixel(qvImage* image, int x, int y, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    // Outside the picture, or not locked, nothing may be written.
    if (!image || !image->pixels || x < 0 || y < 0 || x >= image->width || y >= image->height) return QV_ERR_INVALID_PARAM;
    uint8_t* p = image->pixels + size_t(y) * size_t(image->pitch) + size_t(x) * size_t(image->bytesPerPixel);
    // Plain memory is laid out by pixel type; device memory, further down, by the format that the
    // lock recorded.
    if (IsCPU(*image) && !image->systemTexture && !image->scratch) {
        switch (image->pixelType) {
        case 1: p[0] = a, p[1] = r; break;
        case 2: p[0] = b, p[1] = g, p[2] = r, p[3] = 255; break;
        case 5: p[0] = b, p[1] = g, p[2] = r, p[3] = a; break;
        case 12: p[0] = a; break;
        default: break;
        }
        return 0;
    }
    uint16_t w;
    switch (image->format) {
    case FMT_R8G8B8:
    case FMT_X8R8G8B8: p[0] = b, p[1] = g, p[2] = r; return 0;
    case FMT_A8R8G8B8: p[0] = b, p[1] = g, p[2] = r, p[3] = a; return 0;
    // Each channel keeps its top bits: (255, 128, 0) becomes 31, 32 and 0, stored as 0xFC00.
    case FMT_R5G6B5: w = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3), std::memcpy(p, &w, 2); return 0;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5: w = uint16_t((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3), std::memcpy(p, &w, 2); return 0;
    case FMT_A4R4G4B4: w = uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4), std::memcpy(p, &w, 2); return 0;
    case FMT_A8: p[0] = a; return 0;
    case FMT_P8:
        // The palette of an alpha image maps each index to the same alpha, so the alpha is the
        // index. For other palette images the pixel is left as it was and 0 is returned.
        if (image->pixelType == QV_IMAGE_ALPHA) p[0] = a;
        return 0;
    case FMT_A8L8: p[0] = r, p[1] = a; return 0;
    default: return ERR_UNSUPPORTED;
    }
}

int qv_Image_SetPalette(qvImage* image, const uint8_t* colours, int count)
{
    // The palette must already have its 256 entries, which qv_Image_CreateDeviceObjects makes. A
    // texture already uploaded does not change; the new colours are used by the next conversion.
    if (!image || image->palette.size() != 256) return ERR_NO_PALETTE;
    count = std::clamp(count, 0, 256); // a palette holds 256 entries; more are cut
    if (!colours) count = 0;
    for (int i = 0; i < 256; ++i)
        image->palette[size_t(i)] = i < count ? 0xFF000000u | uint32_t(colours[i * 3]) << 16 | uint32_t(colours[i * 3 + 1]) << 8 | colours[i * 3 + 2] : 0xFFFFFFFFu;
    // Index 0 is the transparent one: 0xFF102030 becomes 0x00102030.
    if (image->flags1 & QV_IMG1_ONE_BIT_ALPHA) image->palette[0] &= 0x00FFFFFFu;
    return 0;
}

int qv_Image_ClearSurface(qvImage* image)
{
    GfxDevice* device = Device();
    if (!device || !image || !image->surface) return ERR_UNSUPPORTED;
    GfxLockGuard lock;
    // The back buffer is what target 0 is set to afterwards, even if something else was bound
    // before the call.
    GfxSurfacePtr previous = device->GetBackBuffer();
    if (device->SetRenderTarget(0, image->surface.get()) != GFX_OK) return ERR_UNSUPPORTED;
    const int32_t result = device->Clear(CLEAR_TARGET, 0, 1.0f, 0);
    device->SetRenderTarget(0, previous.get());
    return result == GFX_OK ? 0 : ERR_UNSUPPORTED;
}

void qv_StateCache_SetTextureStage(int stage, const qvImage* image)
{
    // A null image, or one without a texture yet, unbinds the stage.
    qv_StateCache_SetTexture(stage, image ? image->texture.get() : nullptr, image && image->srgb);
}
