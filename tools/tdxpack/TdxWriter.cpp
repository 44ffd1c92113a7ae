/*
 * Converts pictures held as 0xAARRGGBB pixels to and from PNG, and packs them into the bytes of a
 * texture file. The packing starts with a header and an optional attached block. After that comes
 * either one JPEG stream or an optional palette followed by the mip levels, largest first. The
 * palette is taken from the full-size picture, and each paletted level is then matched against it,
 * so it has to be built before any level is encoded. Failures come back as false or an empty
 * vector, with a reason in words where the caller passes a string for it.
 */
#include "TdxWriter.h"

#include "engine/render/GfxDevice.h"
#include "engine/render/PixelConvert.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/TextureFile.h"

#include <jpeglib.h>
#include <png.h>
#include <squish.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace QV;

// Reads a PNG in two steps: the first call parses the header and gives the size, the second
// decodes into the buffer sized from it. If the second fails, picture already has its new size, so
// callers must go by the return value.
bool qv_Png_Read(const std::string& path, qvPicture& picture, std::string& why)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        why = image.message;
        return false;
    }
    image.format = PNG_FORMAT_BGRA; // little-endian 0xAARRGGBB
    picture.width = int(image.width), picture.height = int(image.height);
    picture.argb.assign(size_t(image.width) * image.height, 0);
    // A row stride of 0 tells libpng that the rows are packed without padding, which matches argb.
    if (!png_image_finish_read(&image, nullptr, picture.argb.data(), 0, nullptr)) {
        why = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

// Returns the PNG as bytes in memory, or an empty vector on failure. Without alpha the top byte of
// each pixel is dropped: 0xFF112233 is passed on as 33 22 11, with alpha as 33 22 11 FF.
std::vector<uint8_t> qv_Png_Encode(const qvPicture& picture, bool alpha)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width), image.height = png_uint_32(picture.height);
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    std::vector<uint8_t> rows;
    const int channels = alpha ? 4 : 3;
    rows.reserve(picture.argb.size() * size_t(channels));
    for (uint32_t p : picture.argb)
        for (int c = 0; c < channels; ++c) rows.push_back(uint8_t(p >> (8 * c)));
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed. The second call writes the data
    // and sets size to the bytes really used, to which the vector is then cut.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rows.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rows.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

bool qv_Png_Write(const std::string& path, const qvPicture& picture, bool alpha)
{
    const std::vector<uint8_t> bytes = qv_Png_Encode(picture, alpha);
    // A failed encode leaves f null, so an existing file at path is not truncated.
    std::FILE* f = bytes.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, since buffered bytes may fail only at that point.
    return std::fclose(f) == 0 && ok;
}

// Counts the levels down to 1x1. For 8x2 the sizes are 8x2, 4x1, 2x1 and 1x1, giving 4; the
// shorter side drops to 0 in the loop, which does not affect the count.
int qv_Picture_FullChain(int width, int height)
{
    int n = 1;
    for (int w = width, h = height; w > 1 || h > 1; w >>= 1, h >>= 1) ++n;
    return n;
}

// Makes each level from the one before by averaging 2x2 blocks. The result holds at least the
// picture itself, even for levels of 0 or less, and asking for more than the full chain repeats
// 1x1 levels.
std::vector<qvPicture> qv_Picture_MipChain(const qvPicture& picture, int levels)
{
    std::vector<qvPicture> chain = {picture};
    for (int i = 1; i < levels; ++i) {
        // This reference points into chain, so it must not be used after the push_back below,
        // which may move the elements.
        const qvPicture& a = chain.back();
        qvPicture b;
        b.width = std::max(a.width / 2, 1), b.height = std::max(a.height / 2, 1);
        b.argb.resize(size_t(b.width) * size_t(b.height));
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                uint32_t sum[4] = {};
                for (int k = 0; k < 4; ++k) {
                    // The clamp matters when a side is 1, where the same row or column is read
                    // twice. With an odd side such as 5 the two new columns cover 0 to 3 and the
                    // last one is left out.
                    const int sx = std::min(x * 2 + (k & 1), a.width - 1), sy = std::min(y * 2 + (k >> 1), a.height - 1);
                    const uint32_t p = a.At(sx, sy);
                    for (int c = 0; c < 4; ++c) sum[c] += p >> (8 * c) & 0xFF;
                }
                uint32_t v = 0;
                // Adding 2 rounds to nearest: 255, 255, 0 and 0 sum to 510, and 512 / 4 gives 128.
                // The result is at most 255, so no channel spills into the next.
                for (int c = 0; c < 4; ++c) v |= ((sum[c] + 2) / 4) << (8 * c);
                b.argb[size_t(y) * size_t(b.width) + size_t(x)] = v;
            }
        chain.push_back(std::move(b));
    }
    return chain;
}

// Takes the first count distinct colours in row order; later ones get no entry and are matched to
// the nearest. Unused places up to 256 are filled with opaque greys by index, so entry 5 would be
// 0xFF050505.
std::vector<uint32_t> qv_Palette_FromPicture(const qvPicture& picture, int count)
{
    std::vector<uint32_t> palette;
    for (uint32_t p : picture.argb) {
        if (int(palette.size()) >= count) break;
        if (std::find(palette.begin(), palette.end(), p) == palette.end()) palette.push_back(p);
    }
    for (uint32_t i = uint32_t(palette.size()); i < 256; ++i) palette.push_back(0xFF000000u | i * 0x010101u);
    return palette;
}

// Finds the entry with the smallest squared difference over all four channels, alpha included. On
// a tie the lower index wins, and an empty palette gives 0. The count must not exceed 256, or the
// index would not fit the returned byte.
uint8_t qv_Palette_Nearest(const std::vector<uint32_t>& palette, int count, uint32_t argb)
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count && i < int(palette.size()); ++i) {
        long d = 0;
        for (int c = 0; c < 4; ++c) {
            const long e = long(argb >> (8 * c) & 0xFF) - long(palette[size_t(i)] >> (8 * c) & 0xFF);
            d += e * e;
        }
        if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return uint8_t(best);
}

// DXT2 has the same block layout as DXT3, and DXT4 the same as DXT5, so each pair shares a flag;
// DXT4 and DXT5 take the default.
static int SquishFlags(uint32_t format)
{
    switch (format) {
    case FMT_DXT1: return squish::kDxt1;
    case FMT_DXT2:
    case FMT_DXT3: return squish::kDxt3;
    default: return squish::kDxt5;
    }
}

// Encodes one level into out, replacing its contents. A format and size for which
// qv_Pixel_LevelBytes gives 0 is refused. The palette is used only for P8 and A8P8.
bool qv_Tdx_EncodeLevel(const qvPicture& level, uint32_t format, const std::vector<uint32_t>& palette, std::vector<uint8_t>& out)
{
    out.assign(size_t(qv_Pixel_LevelBytes(format, uint32_t(level.width), uint32_t(level.height))), 0);
    if (out.empty()) return false;
    if (qv_Format_IsCompressed(format)) {
        std::vector<uint8_t> rgba;
        rgba.reserve(level.argb.size() * 4);
        // squish expects bytes in the order R, G, B, A, so 0xFF112233 goes in as 11 22 33 FF.
        for (uint32_t p : level.argb) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
        squish::CompressImage(rgba.data(), level.width, level.height, out.data(), SquishFlags(format) | squish::kColourClusterFit);
        return true;
    }
    std::vector<uint32_t> pixels = level.argb;
    if (format == FMT_P8 || format == FMT_A8P8) {
        const int count = palette.size() >= 256 ? 256 : int(palette.size());
        // The colour is replaced by its palette index in the low byte while alpha stays on top:
        // 0x80FF0000 matched to entry 7 becomes 0x80000007.
        for (uint32_t& p : pixels) p = (p & 0xFF000000u) | qv_Palette_Nearest(palette, count, p);
    }
    return qv_Pixel_Encode(format, pixels.data(), level.width, level.height, out.data(), qv_Pixel_RowBytes(format, uint32_t(level.width)));
}

std::vector<uint8_t> qv_Jpeg_Encode(const qvPicture& picture, int quality, bool grey)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates the memory itself. The pointer and size are final
    // only after jpeg_finish_compress, and the buffer has to be released with free once copied.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so it must be set before this call, and the quality
    // after it, or the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(picture.width) * 3);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines advances next_scanline, which is what moves this loop on.
        const int y = int(info.next_scanline);
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.At(x, y);
            if (grey) row[size_t(x)] = uint8_t(p); // the blue channel carries the grey
            else row[size_t(x) * 3] = uint8_t(p >> 16), row[size_t(x) * 3 + 1] = uint8_t(p >> 8), row[size_t(x) * 3 + 2] = uint8_t(p);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Builds the whole texture file in out. The checks up front leave out untouched, but a level that
// cannot be encoded returns false with the earlier parts already in it, so out is valid only on
// true.
bool qv_Tdx_Write(const qvPicture& picture, const qvTdxOptions& o, std::vector<uint8_t>& out, std::string& why)
{
    // Width and height are stored as 16-bit fields, hence the limit of 65535.
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 0xFFFF || picture.height > 0xFFFF) {
        why = "the picture's size does not fit a texture file";
        return false;
    }
    if (!o.jpeg && !qv_Pixel_Known(o.format)) {
        why = "format " + std::to_string(o.format) + " is not in the texture file's table";
        return false;
    }
    const bool palette = !o.jpeg && (o.format == FMT_P8 || o.format == FMT_A8P8);
    qvTdxHeader h;
    h.version = o.version;
    h.width = uint16_t(picture.width), h.height = uint16_t(picture.height);
    const int levels = o.jpeg ? 1 : o.levels <= 0 ? qv_Picture_FullChain(picture.width, picture.height)
                                                  : o.levels;
    h.levels = uint16_t(levels);
    h.textureFlags = o.textureFlags;
    // For paletted formats the low two flag bits are replaced to match paletteEntries, where any
    // value but 16 means 256. Other formats keep the caller's bits.
    if (palette) h.textureFlags = uint8_t((h.textureFlags & ~3) | (o.paletteEntries == 16 ? QV_TDX_PALETTE16 : QV_TDX_PALETTE256));
    // The attached and JPEG bits follow o.attach and o.jpeg, whatever fileFlags says, so the
    // header agrees with the data written below.
    h.fileFlags = uint8_t((o.fileFlags & ~(QV_TDXF_ATTACHED | QV_TDXF_JPEG)) | (o.attach ? QV_TDXF_ATTACHED : 0) | (o.jpeg ? QV_TDXF_JPEG : 0));
    h.format = o.format;
    out.assign(QV_TDX_HEADER_SIZE, 0);
    qv_Tdx_WriteHeader(h, out.data());
    if (o.attach) {
        const uint32_t n = uint32_t(o.attached.size());
        // The length goes first, low byte first: 300 bytes are announced as 2C 01 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
        out.insert(out.end(), o.attached.begin(), o.attached.end());
    }
    if (o.jpeg) {
        const std::vector<uint8_t> stream = qv_Jpeg_Encode(picture, o.jpegQuality, o.format == FMT_L8);
        out.insert(out.end(), stream.begin(), stream.end());
        return true;
    }
    std::vector<uint32_t> entries;
    // The palette bytes follow the header whenever a palette bit is set, P8 or not.
    const int paletteCount = (h.textureFlags & QV_TDX_PALETTE16) ? 16 : (h.textureFlags & QV_TDX_PALETTE256) ? 256
                                                                                                             : 0;
    if (paletteCount) {
        entries = qv_Palette_FromPicture(picture, paletteCount);
        for (int i = 0; i < paletteCount; ++i) {
            const uint32_t e = entries[size_t(i)];
            out.insert(out.end(), {uint8_t(e >> 16), uint8_t(e >> 8), uint8_t(e), uint8_t(e >> 24)});
        }
        // Cuts the list from 256 to the entries stored in the file. qv_Tdx_EncodeLevel takes its
        // count from this size, so with 16 entries it gives only indices 0 to 15.
        entries.resize(size_t(paletteCount));
    }
    for (const qvPicture& level : qv_Picture_MipChain(picture, levels)) {
        std::vector<uint8_t> bytes;
        if (!qv_Tdx_EncodeLevel(level, o.format, entries, bytes)) {
            why = "a " + std::to_string(level.width) + "x" + std::to_string(level.height) + " level cannot be stored in format " + std::to_string(o.format);
            return false;
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return true;
}

// Accepts a name from the table, matched with case, or a number that qv_Pixel_Known recognises. 0
// means neither.
uint32_t qv_Tdx_FormatFromName(const std::string& name)
{
    static const struct {
        const char* name;
        uint32_t code;
    } names[] = {
        {"R8G8B8", FMT_R8G8B8},
        {"A8R8G8B8", FMT_A8R8G8B8},
        {"X8R8G8B8", FMT_X8R8G8B8},
        {"R5G6B5", FMT_R5G6B5},
        {"X1R5G5B5", FMT_X1R5G5B5},
        {"A1R5G5B5", FMT_A1R5G5B5},
        {"A4R4G4B4", FMT_A4R4G4B4},
        {"A8", FMT_A8},
        {"A8R3G3B2", FMT_A8R3G3B2},
        {"X4R4G4B4", FMT_X4R4G4B4},
        {"A2B10G10R10", FMT_A2B10G10R10},
        {"G16R16", FMT_G16R16},
        {"A8P8", FMT_A8P8},
        {"P8", FMT_P8},
        {"L8", FMT_L8},
        {"A8L8", FMT_A8L8},
        {"A4L4", FMT_A4L4},
        {"V8U8", FMT_V8U8},
        {"L6V5U5", FMT_L6V5U5},
        {"X8L8V8U8", FMT_X8L8V8U8},
        {"Q8W8V8U8", FMT_Q8W8V8U8},
        {"V16U16", FMT_V16U16},
        {"A2W10V10U10", FMT_A2W10V10U10},
        {"YUY2", FMT_YUY2},
        {"UYVY", FMT_UYVY},
        {"DXT1", FMT_DXT1},
        {"DXT2", FMT_DXT2},
        {"DXT3", FMT_DXT3},
        {"DXT4", FMT_DXT4},
        {"DXT5", FMT_DXT5},
    };
    for (const auto& n : names)
        if (name == n.name) return n.code;
    char* end = nullptr;
    // Base 0 reads decimal, 0x hexadecimal and octal with a leading 0. The whole string must be
    // used up, so "21x" is refused, and the empty check is needed because an empty string also
    // leaves end at its terminator.
    const unsigned long v = std::strtoul(name.c_str(), &end, 0);
    return end && *end == 0 && !name.empty() && qv_Pixel_Known(uint32_t(v)) ? uint32_t(v) : 0;
}
