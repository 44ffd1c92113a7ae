/*
 * Turns texture files into images: a fixed header, an optional attached block, an optional
 * palette, then either stored mip levels or one JPEG stream. qv_Image_ReadTdx does the parsing and
 * takes its bytes through a source, so a memory block, an open file and a data stream share one
 * path. qv_Image_LoadTdx either reads at once or, when the loader is asynchronous, parks the
 * file's bytes in the image's pending fields and queues it; qv_Image_LoadQueued later takes those
 * bytes out and parses them. The queue reaches that function only after
 * qv_Image_InstallFileReaders has run. Failures are logged and kept as the last file error.
 */
#include "engine/render/TextureFile.h"

#include "engine/data/File.h"
#include "engine/data/Wad.h"
#include "engine/data/Zip.h"
#include "engine/render/GfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/ImageMap.h"
#include "engine/render/JpegDecode.h"
#include "engine/render/PixelConvert.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

using namespace QV;

namespace {

// Bit 0x20 is the one tested in this code: ApplyFlags then marks the image for CPU pixels.
std::atomic<uint32_t> g_readerFlags{0};
// Copied into an image when it is queued, so a later change does not affect images already
// waiting.
std::atomic<uint8_t> g_reduction{0};
std::mutex g_errorLock;
std::string g_lastError;

// Builds the value from single bytes, low byte first, so neither the alignment of p nor the byte
// order of the machine matters: bytes 00 02 give 0x200.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool IsPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }
// Smallest power of two not below v: 300 gives 512, and 512 stays 512. The header check limits
// sizes to 32767, so the shift cannot overflow here.
int NextPow2(int v)
{
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// DXT2 and DXT4 hold the same blocks as DXT3 and DXT5 (their colour is premultiplied), so a
// device that takes the latter takes their bytes as they are.
uint32_t SameBlocks(uint32_t format)
{
    return format == FMT_DXT2 ? uint32_t(FMT_DXT3) : format == FMT_DXT4 ? uint32_t(FMT_DXT5)
                                                                        : format;
}

// An atomic OR, so a bit that another thread sets in the same byte at the same moment is not lost.
// The flags4 bits are set through this.
void SetFlag(uint8_t& byte, uint8_t bit)
{
    std::atomic_ref<uint8_t>(byte).fetch_or(bit);
}

} // namespace

// Messages longer than 511 characters are cut. The log call comes before the lock is taken, so the
// lock covers only the copy into g_lastError.
void qv_Image_FileError(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    qv_ScriptLog_Printf("%s", line);
    std::lock_guard<std::mutex> guard(g_errorLock);
    g_lastError = line;
}

// Returns a copy made under the lock, so a later failure cannot change the caller's string. A
// successful read does not clear the message, so it is only meaningful after a failure.
std::string qv_Image_LastFileError()
{
    std::lock_guard<std::mutex> guard(g_errorLock);
    return g_lastError;
}

void qv_Image_SetReaderFlags(uint32_t flags) { g_readerFlags = flags; }
uint32_t qv_Image_ReaderFlags() { return g_readerFlags; }
void qv_Image_SetTextureReduction(uint8_t shift) { g_reduction = shift; }

// ---- header ---------------------------------------------------------------------------------------

bool qv_Tdx_ParseHeader(const uint8_t b[QV_TDX_HEADER_SIZE], qvTdxHeader& h)
{
    // The fields are filled even when the version does not match, which lets the caller name the
    // version it found. Bytes 10 and 11 are not looked at.
    h.version = U16(b);
    h.width = U16(b + 2);
    h.height = U16(b + 4);
    h.levels = U16(b + 6);
    h.textureFlags = b[8];
    h.fileFlags = b[9];
    h.format = U32(b + 12);
    return h.version == QV_TDX_VERSION;
}

void qv_Tdx_WriteHeader(const qvTdxHeader& h, uint8_t b[QV_TDX_HEADER_SIZE])
{
    // Clearing first leaves the bytes that no field covers, such as 10 and 11, at zero.
    std::memset(b, 0, QV_TDX_HEADER_SIZE);
    const uint16_t words[4] = {h.version, h.width, h.height, h.levels};
    for (int i = 0; i < 4; ++i) b[i * 2] = uint8_t(words[i]), b[i * 2 + 1] = uint8_t(words[i] >> 8);
    b[8] = h.textureFlags;
    b[9] = h.fileFlags;
    for (int i = 0; i < 4; ++i) b[12 + i] = uint8_t(h.format >> (8 * i));
}

// ---- sources --------------------------------------------------------------------------------------

bool qvTdxMemorySource::Read(void* out, size_t n)
{
    // Compares with what is left instead of adding n to m_at, so a huge n cannot wrap round. m_at
    // never passes m_size, and a refused read moves nothing.
    if (n > m_size - m_at) return false;
    // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
    if (n) std::memcpy(out, m_data + m_at, n);
    m_at += n;
    return true;
}

bool qvTdxMemorySource::Skip(uint64_t n)
{
    if (n > m_size - m_at) return false;
    m_at += size_t(n);
    return true;
}

// Points straight into the caller's block without copying or moving the read position, so the
// result lives only as long as that block.
const uint8_t* qvTdxMemorySource::Rest(size_t& n)
{
    n = m_size - m_at;
    return m_data + m_at;
}

qvTdxFileSource::qvTdxFileSource(qvFile* file) : m_file(file)
{
    if (file) name = file->path;
}

// A failed tell, or a position past the end, counts as nothing left; otherwise the unsigned
// subtraction would wrap to a huge number.
uint64_t qvTdxFileSource::Left() const
{
    const int64_t at = qv_File_Tell(m_file);
    const uint64_t size = qv_File_Size(m_file);
    return at < 0 || uint64_t(at) > size ? 0 : size - uint64_t(at);
}

// Turns the exception of a checked read into false, so the reader has one way of seeing failure
// whatever the source.
bool qvTdxFileSource::Read(void* out, size_t n)
{
    if (n > Left()) return false;
    try {
        return n == 0 || qv_File_ReadChecked(out, 1, n, m_file) == n;
    } catch (const FileReadError&) {
        return false;
    }
}

bool qvTdxFileSource::Skip(uint64_t n)
{
    return n <= Left() && qv_File_Seek(m_file, int64_t(n), SEEK_CUR) == 0;
}

// The bytes are held in m_rest, so the pointer is good until the next call or the end of the
// source. Unlike the memory source, this moves the file position to the end.
const uint8_t* qvTdxFileSource::Rest(size_t& n)
{
    n = size_t(Left());
    m_rest.resize(n);
    if (!Read(m_rest.data(), n)) return nullptr;
    return m_rest.data();
}

// A failed stream reports nothing left, so further reads of one byte or more are refused before
// they reach it.
uint64_t qvTdxStreamSource::Left() const
{
    return m_stream->failed ? 0 : m_stream->expected - m_stream->produced;
}

bool qvTdxStreamSource::Read(void* out, size_t n)
{
    return n <= Left() && qv_DataStream_Read(m_stream, out, n) == n;
}

// There is no seek on a stream: skipped bytes still have to be produced, so skipping a large level
// costs the work of unpacking it.
bool qvTdxStreamSource::Skip(uint64_t n)
{
    return n <= Left() && qv_DataStream_InflateAll(size_t(n), m_stream) == n;
}

// With nothing left the result is null, which DecodeJpeg reports as unreadable.
const uint8_t* qvTdxStreamSource::Rest(size_t& n)
{
    n = size_t(Left());
    return n ? qv_DataStream_Refill(m_stream) : nullptr;
}

// ---- the reader -----------------------------------------------------------------------------------

namespace {

// Has to run before the pixels are read: ReadLevels and DecodeJpeg decide by the full-size,
// no-compression and CPU bits set here. Flag bits are only added, so those already on the image
// stay.
void ApplyFlags(qvImage& image, const qvTdxHeader& h)
{
    image.flags2 |= QV_IMG2_FROM_FILE;
    image.flags1 |= QV_IMG1_TEXTURE;
    if (g_readerFlags & 0x20) image.flags3 |= QV_IMG3_CPU;
    if (h.textureFlags & QV_TDX_CUTOUT) image.flags1 |= QV_IMG1_ONE_BIT_ALPHA;
    if (h.textureFlags & QV_TDX_GRADED) image.flags1 |= QV_IMG1_GRADED_ALPHA;
    if (h.textureFlags & QV_TDX_ALPHA_ONLY) SetFlag(image.flags4, QV_IMG4_ALPHA_ONLY);
    if (h.textureFlags & QV_TDX_NO_COMPRESSION) image.flags1 |= QV_IMG1_NO_COMPRESSION;
    if (h.fileFlags & QV_TDXF_SINGLE_LEVEL) image.flags2 |= QV_IMG2_SINGLE_LEVEL;
    if (h.fileFlags & QV_TDXF_FULL_SIZE) image.flags2 |= QV_IMG2_FULL_SIZE;
    if (h.textureFlags & QV_TDX_TRUE_COLOUR) image.flags1 |= QV_IMG1_TRUE_COLOUR;
    if (h.fileFlags & QV_TDXF_KEEP) SetFlag(image.flags4, QV_IMG4_KEEP_10);
    // The file holds no faces: a cube flag is read as a plain texture (noted in the log).
    image.dimension = 2;
}

// Runs after the levels are read, because image.format holds the device's format only then. For
// palette images the header decides the type: alpha-only comes before 16 colours, and anything
// else counts as 256.
void SetFormatFromDevice(qvImage& image, const qvTdxHeader& h)
{
    qv_Image_SetPixelFormat(image);
    if (image.format == FMT_P8) image.pixelType = (h.textureFlags & QV_TDX_ALPHA_ONLY) ? QV_IMAGE_ALPHA : (h.textureFlags & QV_TDX_PALETTE16) ? QV_IMAGE_PAL16
                                                                                                                                              : QV_IMAGE_PAL256;
}

// Without a device 8192 stands in, so the size checks still have a limit to compare with.
int MaxTextureSize()
{
    GfxDevice* device = qv_Gfx_Device();
    return device ? device->caps().maxTextureSize : 8192;
}

bool ReadPalette(qvTdxSource& source, qvImage& image, const qvTdxHeader& h)
{
    const int entries = (h.textureFlags & QV_TDX_PALETTE16) ? 16 : (h.textureFlags & QV_TDX_PALETTE256) ? 256
                                                                                                        : 0;
    // Without a palette flag no bytes are consumed, and the source already stands at the first
    // level.
    if (!entries) return true;
    uint8_t bytes[1024];
    if (!source.Read(bytes, size_t(entries) * 4)) {
        qv_Image_FileError("%s: palette of %d entries runs past the end of the file", source.name.c_str(), entries);
        return false;
    }
    image.palette.resize(256);
    // Every entry starts as an opaque grey ramp, so with a 16-entry palette the indices 16 to 255
    // still have a defined colour: index 18 gives 0xFF121212.
    for (uint32_t i = 0; i < 256; ++i) image.palette[i] = 0xFF000000u | i * 0x010101u;
    for (int i = 0; i < entries; ++i) {
        const uint8_t* e = bytes + i * 4; // red, green, blue, alpha
        // File bytes 10 20 30 80 (hex) become 0x80102030, with alpha in the top byte.
        image.palette[size_t(i)] = uint32_t(e[3]) << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    }
    return true;
}

// Copies one stored level into a locked level, converting it when the formats differ: DXT blocks
// on a device without S3TC are decoded by libsquish, and an A8 level on a device without A8 (or
// with its DXT5 fallback) is encoded by it.
bool FillLevel(qvTdxSource& source, qvImage& image, uint32_t fileFormat, uint32_t deviceFormat, int w, int h, const qvLockedRect& lock, int lockRows, std::vector<uint8_t>& scratch)
{
    // For block formats a row is a row of 4x4 blocks, so rows is smaller than h: a 64x64 DXT1
    // level is 16 rows of 128 bytes.
    const size_t row = qv_Pixel_RowBytes(fileFormat, uint32_t(w));
    const uint32_t rows = qv_Pixel_Rows(fileFormat, uint32_t(h));
    auto* bits = static_cast<uint8_t*>(lock.bits);
    if (SameBlocks(fileFormat) == SameBlocks(deviceFormat)) {
        if (int(rows) > lockRows || size_t(lock.pitch) < row) return false;
        // When the pitch equals the row size, the rows lie back to back in the locked memory and
        // one read fills them all. Otherwise they go through scratch and are copied one by one,
        // each starting at its own multiple of the pitch.
        if (row == size_t(lock.pitch) && !(image.flags4 & QV_IMG4_POW2)) return source.Read(bits, row * rows);
        scratch.resize(row * rows);
        if (!source.Read(scratch.data(), scratch.size())) return false;
        for (uint32_t y = 0; y < rows; ++y) std::memcpy(bits + size_t(y) * size_t(lock.pitch), scratch.data() + size_t(y) * row, row);
        return true;
    }
    // The caller passes scratch in, so the buffer grown for the first, largest level is reused for
    // the smaller ones.
    scratch.resize(row * rows);
    if (!source.Read(scratch.data(), scratch.size())) return false;
    std::vector<uint32_t> argb(size_t(w) * size_t(h));
    if (!qv_Pixel_Decode(fileFormat, scratch.data(), row, w, h, image.palette, argb.data())) return false;
    // An alpha-only level becomes white with its alpha; alpha 0 stays all zero.
    if (fileFormat == FMT_A8)
        for (uint32_t& p : argb) p = (p >> 24) ? (p | 0x00FFFFFFu) : 0u;
    // Measured in the device's format, since conversion changes the layout: the 64x64 DXT1 level
    // above needs 64 rows of 256 bytes once it is 32-bit.
    if (int(qv_Pixel_Rows(deviceFormat, uint32_t(h))) > lockRows || size_t(lock.pitch) < qv_Pixel_RowBytes(deviceFormat, uint32_t(w))) return false;
    return qv_Pixel_Encode(deviceFormat, argb.data(), w, h, bits, size_t(lock.pitch));
}

// Works in file order: palette, oversized levels to skip, then the levels to keep. The size, chain
// and length checks come before the texture is made, so a file that is cut short is turned down
// without creating one. h.levels is lowered as levels are skipped.
bool ReadLevels(qvTdxSource& source, qvImage& image, qvTdxHeader& h)
{
    const char* name = source.name.c_str();
    if (!ReadPalette(source, image, h)) return false;
    const uint32_t fileFormat = h.format;
    if (!qv_Pixel_Known(fileFormat)) {
        qv_Image_FileError("%s: pixel format %u is not a texture file format", name, fileFormat);
        return false;
    }
    if (h.levels == 0) {
        qv_Image_FileError("%s: the file holds no levels", name);
        return false;
    }
    // DXT2 and DXT4 are asked for as DXT3 and DXT5, so the fallback is chosen for the format whose
    // blocks will really be stored.
    const uint32_t deviceFormat = qv_Format_TextureFallback(SameBlocks(fileFormat), (image.flags1 & QV_IMG1_NO_COMPRESSION) != 0);
    image.format = deviceFormat;
    uint32_t w = h.width, hh = h.height;
    // Drops the largest levels until both sides are at most 2048, always keeping one level. An
    // 8192x1024 file with 5 levels skips two and starts at 2048x256 with 3 left.
    if (!(image.flags2 & QV_IMG2_FULL_SIZE))
        while (h.levels > 1 && (w > 2048 || hh > 2048) && w > 4 && hh > 4) {
            // Counted in the file's format, not the device's, because these are bytes to pass over
            // in the source.
            const uint64_t bytes = qv_Pixel_LevelBytes(fileFormat, w, hh);
            if (!source.Skip(bytes)) {
                qv_Image_FileError("%s: a skipped level of %llu bytes runs past the end of the file", name, static_cast<unsigned long long>(bytes));
                return false;
            }
            --h.levels;
            w = std::max(w / 2, 1u), hh = std::max(hh / 2, 1u);
        }
    // The image takes the size of the first level kept, which may be smaller than the header's.
    // The casts fit because the header's sizes were limited to 0x7FFF.
    image.width = int16_t(w), image.height = int16_t(hh);
    if (int(w) > MaxTextureSize() || int(hh) > MaxTextureSize()) {
        qv_SetLastError(41);
        qv_Image_FileError("%s: %ux%u is larger than the largest texture (%d)", name, w, hh, MaxTextureSize());
        return false;
    }
    // Levels past a 1x1 one are part of no chain; every stored one must be there in full.
    int chain = 1;
    // Counts halvings until both sides reach 1: 256x64 gives 9 levels.
    for (uint32_t a = w, b = hh; a > 1 || b > 1; a >>= 1, b >>= 1) ++chain;
    if (h.levels > chain) {
        qv_Image_FileError("%s: %u levels, a %ux%u picture has at most %d", name, h.levels, w, hh, chain);
        return false;
    }
    const int levels = h.levels;
    uint64_t needed = 0;
    // The shorter side reaches zero first when shifted, so it is held at 1: level 7 of 256x64 is
    // 2x1.
    for (int i = 0; i < levels; ++i) needed += qv_Pixel_LevelBytes(fileFormat, std::max(w >> i, 1u), std::max(hh >> i, 1u));
    if (needed > source.Left()) {
        qv_Image_FileError("%s: %d levels need %llu bytes, %llu are left", name, levels, static_cast<unsigned long long>(needed), static_cast<unsigned long long>(source.Left()));
        return false;
    }
    if (image.flags3 & QV_IMG3_CPU) {
        qv_Image_FileError("%s: levels are not kept as CPU pixels", name);
        return false;
    }
    GfxDevice* device = qv_Gfx_Device();
    if (!device || deviceFormat == FMT_UNKNOWN) {
        qv_Image_FileError("%s: no device format for pixel format %u", name, fileFormat);
        return false;
    }
    // Held until the function returns, so creating the texture and filling its levels happen under
    // one lock.
    GfxLockGuard lock;
    int tw = int(w), th = int(hh);
    // The picture keeps its own size in image.width and image.height while the texture grows round
    // it: 300x200 sits in the top left of 512x256.
    if (device->caps().pow2Textures && (!IsPow2(tw) || !IsPow2(th))) {
        tw = NextPow2(tw), th = NextPow2(th);
        SetFlag(image.flags4, QV_IMG4_POW2);
    }
    GfxTexturePtr texture = device->CreateTexture(tw, th, levels, 0, deviceFormat, POOL_MANAGED, false);
    if (!texture) {
        qv_Image_FileError("%s: the device made no %dx%d texture of format %u", name, tw, th, deviceFormat);
        return false;
    }
    image.texture = texture;
    image.levels = uint8_t(texture->levels);
    std::vector<uint8_t> scratch;
    // The device may make fewer levels than were asked for; the stored levels beyond its count are
    // left unread.
    for (int i = 0; i < std::min(levels, texture->levels); ++i) {
        const int lw = int(std::max(w >> i, 1u)), lh = int(std::max(hh >> i, 1u));
        qvLockedRect r;
        if (texture->LockRect(i, 0, r, LOCK_NOSYSLOCK) != GFX_OK) {
            qv_Image_FileError("%s: level %d could not be locked", name, i);
            return false;
        }
        // Set only when the file's blocks go in unchanged. An A8 level encoded to DXT5 on the way
        // does not count as compressed.
        if (qv_Format_IsCompressed(deviceFormat) && SameBlocks(fileFormat) == SameBlocks(deviceFormat)) image.flags1 |= QV_IMG1_COMPRESSED;
        // Taken from the texture's height, not the picture's, as the two differ after rounding up
        // to a power of two.
        const int lockRows = qv_Format_Rows(deviceFormat, std::max(th >> i, 1));
        const bool ok = FillLevel(source, image, fileFormat, deviceFormat, lw, lh, r, lockRows, scratch);
        // Unlocked before the result is looked at, so a failed read does not leave the level
        // locked.
        texture->UnlockRect(i, 0);
        if (!ok) {
            qv_Image_FileError("%s: level %d (%dx%d) could not be read into format %u", name, i, lw, lh, deviceFormat);
            return false;
        }
    }
    return true;
}

struct JpegTarget {
    qvImage* image;
};

// Receives one decoded row: one byte a pixel for grey, three for colour. Grey becomes the alpha of
// a white pixel, so grey 128 is white at alpha 128; colour pixels get alpha 255. Columns past the
// image's width are dropped, and a row below its last one returns 1.
extern "C" int JpegRow(void* context, int y, const uint8_t* row, int width)
{
    auto* t = static_cast<JpegTarget*>(context);
    qvImage* image = t->image;
    if (y >= image->height) return 1;
    const int w = std::min(width, int(image->width));
    if (image->pixelType == QV_IMAGE_ALPHA) {
        for (int x = 0; x < w; ++x) qv_Image_SetPixel(image, x, y, row[x], 255, 255, 255);
    } else {
        for (int x = 0; x < w; ++x) qv_Image_SetPixel(image, x, y, 255, row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
    }
    return 0;
}

// Needs the whole remaining stream in memory. The pixels go either to cpuPixels or to a new
// texture, and both are then written through the same lock.
bool DecodeJpeg(qvTdxSource& source, qvImage& image, const qvTdxHeader& h)
{
    const char* name = source.name.c_str();
    size_t size = 0;
    const uint8_t* data = source.Rest(size);
    char why[200] = {};
    int jw = 0, jh = 0;
    if (!data || qv_Jpeg_ReadSize(data, size, &jw, &jh, why, sizeof why) != 0) {
        qv_Image_FileError("%s: JPEG stream: %s", name, data ? why : "unreadable");
        return false;
    }
    // The image was sized from the header, while the direct decoder writes jw by jh pixels, so the
    // two must agree before anything is allocated.
    if (jw != h.width || jh != h.height) {
        qv_Image_FileError("%s: JPEG stream is %dx%d, the header says %ux%u", name, jw, jh, h.width, h.height);
        return false;
    }
    if (jw > MaxTextureSize() || jh > MaxTextureSize()) {
        qv_SetLastError(41);
        qv_Image_FileError("%s: %dx%d is larger than the largest texture", name, jw, jh);
        return false;
    }
    const bool grey = h.format == FMT_L8;
    image.pixelType = grey ? QV_IMAGE_ALPHA : QV_IMAGE_RGB;
    // The CPU variant drops the texture flag and holds one byte a pixel for grey, four for colour:
    // 64x32 takes 2048 or 8192 bytes.
    if (image.flags3 & QV_IMG3_CPU) {
        image.flags1 = uint8_t(image.flags1 & ~QV_IMG1_TEXTURE);
        image.format = grey ? FMT_A8 : FMT_X8R8G8B8;
        image.bytesPerPixel = grey ? 1 : 4;
        image.cpuPixels.assign(size_t(jw) * size_t(jh) * size_t(image.bytesPerPixel), 0);
    } else {
        const int made = qv_Image_CreateDeviceObjects(&image);
        if (made != 0 || !image.texture) {
            qv_Image_FileError("%s: no texture for the JPEG pixels (error %d)", name, made);
            return false;
        }
    }
    if (qv_LockImgMap(&image, -1) != 0) {
        qv_Image_FileError("%s: the JPEG texture could not be locked", name);
        return false;
    }
    // Tested after the lock, when pixels and pitch are needed. A 32-bit colour surface is decoded
    // into directly; grey and other formats go pixel by pixel through JpegRow.
    const bool direct = !grey && (image.format == FMT_X8R8G8B8 || image.format == FMT_A8R8G8B8) && image.pixels;
    JpegTarget target{&image};
    const int result = direct ? qv_Jpeg_DecodeInto(data, size, jw, jh, image.pixels, size_t(image.pitch), why, sizeof why)
                              : qv_Jpeg_Decode(data, size, jw, jh, grey ? QV_JPEG_GREY : QV_JPEG_RGB, JpegRow, &target, why, sizeof why);
    qv_Image_Unlock(&image, -1);
    if (result != 0) {
        qv_Image_FileError("%s: JPEG stream: %s", name, why);
        return false;
    }
    return true;
}

// A queued image whose read failed is still drawn: with one white texel.
void GiveWhiteTexel(qvImage& image)
{
    GfxDevice* device = qv_Gfx_Device();
    if (!device) return;
    GfxLockGuard lock;
    image.texture = device->CreateTexture(1, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
    if (!image.texture) return;
    qvLockedRect r;
    if (image.texture->LockRect(0, 0, r, 0) == GFX_OK) {
        std::memset(r.bits, 0xFF, 4);
        image.texture->UnlockRect(0, 0);
    }
    image.format = FMT_A8R8G8B8;
    image.levels = 1;
    image.flags1 |= QV_IMG1_TEXTURE;
    qv_Image_SetPixelFormat(image);
    // A picture size already read from the header is kept, so code that goes by the image's size
    // still sees the real one; only a missing size becomes 1x1.
    if (image.width <= 0 || image.height <= 0) image.width = image.height = 1;
}

} // namespace

bool qv_Image_ReadTdx(qvTdxSource& source, qvImage* image)
{
    if (!image) return false;
    const char* name = source.name.c_str();
    // A file of exactly the header's size is refused too, as it would hold no pixels.
    if (source.Left() <= QV_TDX_HEADER_SIZE) {
        qv_Image_FileError("%s: %llu bytes are too few for a texture file", name, static_cast<unsigned long long>(source.Left()));
        return false;
    }
    uint8_t bytes[QV_TDX_HEADER_SIZE];
    qvTdxHeader h;
    if (!source.Read(bytes, sizeof bytes)) return false;
    if (!qv_Tdx_ParseHeader(bytes, h)) {
        // Files of an older version are not read (their layout is not this one).
        qv_Image_FileError("%s: old texture file version 0x%x (0x200 is read)", name, h.version);
        return false;
    }
    // The image stores its size as int16_t, so 0x7FFF is the largest value that stays positive.
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFF || h.height > 0x7FFF) {
        qv_SetLastError(41);
        qv_Image_FileError("%s: size %ux%u is not a texture size", name, h.width, h.height);
        return false;
    }
    image->width = int16_t(h.width);
    image->height = int16_t(h.height);
    if (h.fileFlags & QV_TDXF_ATTACHED) {
        uint8_t n[4];
        // The block is a 4-byte length followed by that many bytes. The length is compared with
        // what is left before the resize, so a wrong one does not cause a huge allocation.
        if (!source.Read(n, 4) || U32(n) > source.Left()) {
            qv_Image_FileError("%s: the attached block runs past the end of the file", name);
            return false;
        }
        image->attached.resize(U32(n));
        if (!source.Read(image->attached.data(), image->attached.size())) return false;
    }
    ApplyFlags(*image, h);
    if (h.fileFlags & QV_TDXF_CUBE) qv_ScriptLog_Printf("%s: a cube flag without faces: read as a plain texture", name);
    bool ok;
    if (h.fileFlags & QV_TDXF_JPEG) {
        // Set before decoding, since the texture for the JPEG pixels is created inside DecodeJpeg
        // from this image.
        image->flags1 |= QV_IMG1_NO_COMPRESSION | QV_IMG1_TRUE_COLOUR;
        image->flags2 |= QV_IMG2_JPEG | QV_IMG2_FULL_SIZE;
        ok = DecodeJpeg(source, *image, h);
        // SetFormatFromDevice would work the pixel type out again from the format, so the grey
        // case returns ahead of it.
        if (ok && h.format == FMT_L8) return true; // the alpha-only image keeps its code
    } else {
        ok = ReadLevels(source, *image, h);
    }
    if (!ok) return false;
    SetFormatFromDevice(*image, h);
    return true;
}

// Reads from the file's current position and leaves closing it to the caller.
bool qv_Image_ReadTdxFromFile(qvFile* file, qvImage* image)
{
    if (!file) return false;
    qvTdxFileSource source(file);
    return qv_Image_ReadTdx(source, image);
}

bool qv_Image_ReadTdxFromMemory(const uint8_t* data, size_t size, qvImage* image)
{
    static const uint8_t none = 0;
    // A null block becomes an empty one with a valid pointer, so it fails with the ordinary
    // message about too few bytes.
    if (!data) data = &none, size = 0;
    qvTdxMemorySource source(data, size);
    source.name = image ? image->name + ".tdx" : "texture";
    return qv_Image_ReadTdx(source, image);
}

bool qv_Image_ReadTdxFromStream(qvDataStream* stream, qvImage* image)
{
    if (!stream) return false;
    qvTdxStreamSource source(stream);
    source.name = image ? image->name + ".tdx" : "texture";
    return qv_Image_ReadTdx(source, image);
}

// ---- loading by key ------------------------------------------------------------------------------------

qvImage* qv_Image_LoadTdx(const char* key)
{
    if (!key || std::strlen(key) > QV_TDX_KEY_MAX) return nullptr;
    const std::string path = std::string(key) + ".tdx";
    FilePtr file(qv_File_Open(path, "rb"));
    if (!file) return nullptr;
    // The record is made only once the file is open, so a missing file leaves no record behind.
    qvImage* image = qv_Image_NewRecord(key);
    if (qv_ImageLoader_IsAsync()) {
        // Cleared before the image is queued, so it does not pass for loaded while its bytes are
        // waiting.
        std::atomic_ref<uint8_t>(image->flags4).fetch_and(uint8_t(~QV_IMG4_LOADED));
        const uint64_t size = qv_File_Size(file.get());
        // The member stays packed here and is unpacked when the queue reaches it. A negative
        // pendingSize marks this: 5000 stored bytes that unpack to 20000 give pendingSize -5000
        // and pendingFullSize 20000.
        if (file->compressedMember) {
            uint32_t stored = 0;
            uint8_t* bytes = qv_Wad_ReadMember(file.get(), &stored);
            if (bytes) image->pendingBytes.assign(bytes, bytes + stored);
            qv_Mem_Free(bytes);
            image->pendingFullSize = size;
            image->pendingSize = -int64_t(stored);
        } else if (file->memoryResident && file->data) {
            // Archive bytes are read in place; the archive stays alive while they are pending.
            image->pendingData = file->data;
            image->pendingKeepAlive = file->keepAlive;
            image->pendingSize = int64_t(size);
        } else {
            image->pendingBytes.resize(size_t(size));
            qvTdxFileSource source(file.get());
            // A failed read leaves the size at 0, which qv_Image_LoadQueued reports as no bytes
            // queued.
            if (!source.Read(image->pendingBytes.data(), image->pendingBytes.size())) image->pendingBytes.clear();
            image->pendingSize = int64_t(image->pendingBytes.size());
        }
        // Only plain bytes need this pointer; packed ones are taken from pendingBytes directly.
        if (image->pendingSize > 0 && !image->pendingData) image->pendingData = image->pendingBytes.data();
        image->reductionShift = g_reduction;
        file.reset();
        qv_ImageLoader_QueueImage(image);
        return image;
    }
    if (!qv_Image_ReadTdxFromFile(file.get(), image)) {
        file.reset();
        // The record made above is given up again, so a failed direct read returns null, whereas a
        // queued image is returned before its outcome is known.
        qv_Image_Release(image);
        return nullptr;
    }
    return image;
}

void qv_Image_LoadQueued(qvImage* image)
{
    if (!image) return;
    // Moving the vector hands over its buffer without relocating it, so a pendingData that points
    // into it stays valid while bytes lives. In the same way keep holds the archive until the read
    // is done.
    std::vector<uint8_t> bytes = std::move(image->pendingBytes);
    std::shared_ptr<const void> keep = std::move(image->pendingKeepAlive);
    const uint8_t* data = image->pendingData;
    const int64_t size = image->pendingSize;
    const uint64_t full = image->pendingFullSize;
    image->pendingBytes.clear();
    image->pendingData = nullptr;
    image->pendingSize = 0;
    image->pendingFullSize = 0;
    bool ok = false;
    // The sign of the size picks the source: positive is plain bytes, negative is packed bytes to
    // run through a stream, and zero means nothing arrived.
    if (size > 0) {
        ok = qv_Image_ReadTdxFromMemory(data, size_t(size), image);
    } else if (size < 0 && !bytes.empty()) {
        qvDataStream stream;
        qv_DataStream_Init(&stream, bytes.data(), bytes.size(), size_t(full));
        ok = qv_Image_ReadTdxFromStream(&stream, image);
        qv_DataStream_Free(&stream);
    } else {
        qv_Image_FileError("%s.tdx: no bytes were queued", image->name.c_str());
    }
    // An image that already has a texture keeps it; the white texel is only for one that has none.
    if (!ok && !image->texture) GiveWhiteTexel(*image);
}

void qv_Image_InstallFileReaders()
{
    qv_ImageLoader_SetImageReader(qv_Image_LoadQueued);
    qv_Image_SetNameLoader(qv_Image_LoadByName);
}
