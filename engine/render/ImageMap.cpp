/*
 * Turns image names, chunked image-map files and PNG bytes into image records. A load by name
 * resolves the name, returns a record already held under its key with one more reference, or else
 * cuts a sub-image from an atlas or calls the reader for the extension. The chunk reader walks the
 * bytes with a checked cursor, creates an image for each picture, decodes into plain bytes or
 * straight into the locked image, and links later pictures as frames or cube faces. Reader flags
 * kept outside this code add to each chunk's creation flags, so whoever changes them must restore
 * them.
 */
#include "engine/render/ImageMap.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/MountTable.h"
#include "engine/data/Path.h"
#include "engine/render/Image.h"
#include "engine/render/ImageCodings.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextureFile.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Thread.h"

#include <png.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <vector>

using namespace QV;

namespace {

constexpr int ERR_VOID = 24;
constexpr int ERR_WRONG_SIZE = 41;
constexpr int ERR_OUTDATED = 59;

// Files are little-endian whatever the machine: bytes 34 12 read as 0x1234. Reading byte by byte
// also needs no alignment.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Creation flags known by their use.
enum : uint32_t {
    CREATE_NO_COMPRESSION = 0x0004,
    CREATE_TRUE_COLOUR = 0x0008,
    CREATE_SINGLE_LEVEL = 0x0002,
    CREATE_KEEP_CPU = 0x0020,
    CREATE_CUBE = 0x2000,
};

// On file the tag fills bytes 0 to 7, the version is at 8, the two flag bytes at 10 and 11, the
// pixel format at 12, the data size at 16, and width and height at 20 and 22. The ninth tag byte
// stays 0 to end the string.
struct Header {
    char tag[9] = {};
    uint16_t version = 0;
    uint8_t flagsA = 0, flagsB = 0, fileFormat = 0;
    uint32_t dataSize = 0;
    uint16_t width = 0, height = 0;
    uint32_t mapValue = 100;
};

// A cursor over the file's bytes; every read is checked against what is left.
struct Cursor {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    size_t Left() const { return size - at; }
    bool Take(size_t n, const uint8_t*& out)
    {
        // Compared with what is left rather than as at + n, which could wrap for a huge n. A
        // refused read does not move the cursor, and at never passes size.
        if (n > Left()) return false;
        // Points into the caller's bytes without a copy, so it is good only while they live.
        out = data + at;
        at += n;
        return true;
    }
};

int Fail(int code, const char* name, const char* why)
{
    // Sets the last error and logs the reason. Callers drop the returned code with a comma and
    // return false or null themselves.
    qv_SetLastError(code);
    qv_Image_FileError("%s: %s", name, why);
    return code;
}

bool ReadHeader(Cursor& c, Header& h, const char* name)
{
    const uint8_t* p;
    if (!c.Take(QV_IMG_HEADER_SIZE, p)) return Fail(ERR_WRONG_SIZE, name, "a chunk header runs past the end of the file"), false;
    std::memcpy(h.tag, p, 8);
    h.version = U16(p + 8);
    h.flagsA = p[10], h.flagsB = p[11], h.fileFormat = p[12];
    h.dataSize = U32(p + 16);
    h.width = U16(p + 20), h.height = U16(p + 22);
    h.mapValue = 100;
    // Versions from 0x101 on carry four more bytes after the fixed header; older ones keep the
    // value 100.
    if (h.version >= 0x101) {
        if (!c.Take(4, p)) return Fail(ERR_WRONG_SIZE, name, "a chunk header runs past the end of the file"), false;
        h.mapValue = U32(p);
    }
    return true;
}

size_t CpuBytes(uint8_t format)
{
    // Takes the engine's pixel type, not the file's format number: 3, 4 and 6 are two-byte
    // colours, 10 and 11 indices, 12 alpha alone, and the rest are held in four bytes.
    return format == 3 || format == 4 || format == 6 ? 2 : format == 10 || format == 11 || format == 12 ? 1
                                                                                                        : 4;
}

qvImage* CreateImage(const char* name, int w, int h, uint8_t format, uint32_t flags)
{
    qvImage* image = qv_Image_NewRecord(name);
    const bool cube = (flags & CREATE_CUBE) != 0;
    image->width = int16_t(w);
    // Cube faces are square, so the height asked for is ignored for a cube.
    image->height = int16_t(cube ? w : h);
    image->pixelType = format;
    image->dimension = cube ? 4 : 2;
    if (format == 6 || format == 10 || format == 11 || format == 43) image->flags1 |= QV_IMG1_ONE_BIT_ALPHA;
    if (format == 4 || format == 5 || format == 12) image->flags1 |= QV_IMG1_GRADED_ALPHA;
    if (format == 12) image->flags4 |= QV_IMG4_ALPHA_ONLY;
    // Pixels reach the texture through pixel writes, which no block format takes: image maps are
    // stored uncompressed.
    image->flags1 |= QV_IMG1_NO_COMPRESSION;
    if (flags & CREATE_TRUE_COLOUR) image->flags1 |= QV_IMG1_TRUE_COLOUR;
    if (flags & CREATE_SINGLE_LEVEL) image->flags2 |= QV_IMG2_SINGLE_LEVEL;
    // A CPU image gets a zeroed buffer and no device objects, so it can be made without a texture.
    // A 4 x 4 cube of indices takes 16 x 1 x 6 = 96 bytes.
    if (flags & CREATE_KEEP_CPU) {
        image->flags3 |= QV_IMG3_CPU;
        image->format = qv_Image_TableFormat(format, QV_USE_CPU, false, true, false);
        image->bytesPerPixel = int(CpuBytes(format));
        image->cpuPixels.assign(size_t(w) * size_t(image->height) * image->bytesPerPixel * (cube ? 6u : 1u), 0);
        if (format == 10 || format == 11) {
            image->palette.resize(256);
            // A grey ramp until the file's palette comes: index 128 is 0xFF808080. The 256 entries
            // also tell ReadImageMap that this image keeps a palette of its own.
            for (uint32_t i = 0; i < 256; ++i) image->palette[i] = 0xFF000000u | i * 0x010101u;
        }
        return image;
    }
    image->flags1 |= QV_IMG1_TEXTURE;
    // Success without a texture counts as failure too, so a caller that gets an image on this path
    // can rely on the texture being there.
    if (qv_Image_CreateDeviceObjects(image) != 0 || !image->texture) {
        qv_Image_Release(image);
        return nullptr;
    }
    return image;
}

// Writes w x h pixels of a file format from plain bytes into the locked image (indices through
// the palette when the image holds colours rather than indices).
void WritePixels(qvImage* image, uint8_t fileFormat, const uint8_t* bytes, const std::vector<uint32_t>& palette)
{
    const int w = image->width, h = image->height;
    // True when the image stores indices itself; otherwise each index is looked up and its colour
    // written.
    const bool indices = image->format == FMT_P8 || (image->flags3 & QV_IMG3_CPU);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            switch (fileFormat) {
            case 0:
            case 1:
            case 5:
            // The file's byte order is alpha, red, green, blue, the order of SetPixel's arguments.
            case 6: qv_Image_SetPixel(image, x, y, bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]); break;
            // The pixel's two bytes go in as alpha and red; green and blue are not used.
            case 9: qv_Image_SetPixel(image, x, y, bytes[i * 2], bytes[i * 2 + 1], 0, 0); break;
            case 2: qv_Image_SetPixel(image, x, y, bytes[i], 255, 255, 255); break;
            case 3:
            case 4: {
                // Two pixels share a byte, the first in the high half: 0x5A gives 5, then 10.
                // Pixels are counted through the whole picture, so with a width of 3 the second
                // row begins in the low half of byte 1.
                const uint8_t index = fileFormat == 4 ? bytes[i] : uint8_t(i % 2 ? bytes[i / 2] & 15 : bytes[i / 2] >> 4);
                if (indices && image->pixels) {
                    image->pixels[size_t(y) * size_t(image->pitch) + size_t(x) * size_t(std::max(image->bytesPerPixel, 1))] = index;
                } else {
                    // The palette has 256 entries even for a 4-bit file, so no index can run past
                    // it.
                    const uint32_t c = palette[index];
                    qv_Image_SetPixel(image, x, y, uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
                }
                break;
            }
            default: break;
            }
        }
}

size_t PlainBytes(uint8_t fileFormat, int w, int h)
{
    const size_t n = size_t(w) * size_t(h);
    switch (fileFormat) {
    case 0:
    case 1:
    case 5:
    case 6: return n * 4;
    case 9: return n * 2;
    // Rounded up for an odd number of pixels: 3 x 3 indices take 5 bytes.
    case 3: return (n + 1) / 2;
    default: return n;
    }
}

// Expands coded pixels into plain bytes (out is PlainBytes long), or writes them straight into
// the image for the run-length codings that do so; false on a stream that does not decode.
bool Decompress(qvImage* image, const Header& h, const uint8_t* data, std::vector<uint8_t>& out, bool& wroteImage, const std::vector<uint32_t>& palette)
{
    const int method = h.flagsB & QV_IMGB_METHOD;
    const int w = image->width, hh = image->height;
    const size_t n = size_t(w) * size_t(hh), size = h.dataSize;
    const uint8_t f = h.fileFormat;
    wroteImage = false;
    // The method field can hold values beyond the three known codings; those are refused before
    // anything is allocated.
    if (method > 2) return false;
    out.assign(PlainBytes(f, w, hh), 0);
    if (f == 5 || f == 6) {
        // Planes: (format 6 or method 0) an alpha plane, then red, green and blue, each with its
        // 32-bit size first in a table at the start of the data.
        const bool alpha = f == 6 || method == 0;
        const int planes = alpha ? 4 : 3;
        // The size table must be whole before any of its entries is read.
        if (size < size_t(planes) * 4) return false;
        size_t at = size_t(planes) * 4;
        // The predictive decoder leaves bytes it does not reach as they were. Filling with 255
        // first makes format 5, which has no alpha plane here, opaque.
        if (method == 2) std::fill(out.begin(), out.end(), 255);
        for (int p = 0; p < planes; ++p) {
            const size_t planeSize = U32(data + p * 4);
            // The offset at never exceeds size, so the subtraction cannot wrap.
            if (planeSize > size - at) return false;
            // Channel 0 is alpha. With three planes the first is red, so each plane moves up by
            // one.
            const int channel = alpha ? p : p + 1;
            uint8_t* o = out.data() + channel;
            // Shortened by the channel's offset so that steps of 4 stay inside: for 4 pixels,
            // channel 3 has 13 bytes of room and its last value falls on offset 12.
            const size_t room = out.size() - size_t(channel);
            bool ok = true;
            // The count written is not checked: a plane whose runs end early keeps zeros for the
            // rest.
            if (method == 0) qv_Image_DecodeRunsPlane(room, planeSize, o, data + at);
            else if (method == 1) ok = qv_Image_DecodeTree(n, data + at, planeSize, o, room, 4);
            else ok = qv_Image_DecodePredictive(o, room, data + at, planeSize, n * 4, size_t(w), 4);
            if (!ok) return false;
            at += planeSize;
        }
        return true;
    }
    if (method == 0) {
        // These write the image itself.
        if (f == 3 || f == 4) {
            // Indices go through a plain index picture, so colour textures get the colours.
            qvImage indices;
            // A record on the stack that borrows the plane's memory, one byte a pixel with no
            // padding, so the run decoders write bare indices and not colours.
            indices.width = int16_t(w), indices.height = int16_t(hh);
            std::vector<uint8_t> plane(n, 0);
            indices.pixels = plane.data(), indices.pitch = w, indices.bytesPerPixel = 1;
            if (f == 3) qv_Image_DecodeRunsCLUT4(&indices, data, size);
            else qv_Image_DecodeRunsCLUT8(&indices, data, size);
            // 8-bit indices are already in plain form. 4-bit ones are packed two to a byte again,
            // as WritePixels expects: 5 and 10 become 0x50, then 0x5A.
            if (f == 4) out = plane;
            else
                for (size_t i = 0; i < n; ++i) out[i / 2] = uint8_t(i % 2 ? out[i / 2] | plane[i] : plane[i] << 4);
            return true;
        }
        // Tells the caller to skip WritePixels, which would cover the decoded pixels with the
        // zeros still in out.
        wroteImage = true;
        if (f == 2) qv_Image_DecodeRunsAlpha(image, data, size);
        else qv_Image_DecodeRunsARGB(data, size, image);
        (void)palette;
        return true;
    }
    // Counts, row lengths and steps by format; format 9's are its own two bytes a pixel.
    const size_t count = out.size();
    // Row length in bytes, which the predictive decoder needs to know where a new row starts: a
    // width of 8 gives 4 for 4-bit indices, 8 for 8-bit indices or alpha, 16 for format 9 and 32
    // for four-byte colours.
    const size_t row = f == 3 ? size_t(w) / 2 : f == 4 || f == 2 ? size_t(w)
                                            : f == 9             ? size_t(w) * 2
                                                                 : size_t(w) * 4;
    // The tree yields one byte per symbol, so the symbol count is the plain size in bytes.
    if (method == 1) return qv_Image_DecodeTree(count, data, size, out.data(), out.size(), 1);
    return qv_Image_DecodePredictive(out.data(), out.size(), data, size, count, row, 1);
}

// Reads one "IMAGEMAP" chunk after its header: a new image, or the next face of an open cube.
qvImage* ReadImageMap(Cursor& c, const Header& h, const char* name, qvImage* cube, int face)
{
    const uint8_t format = qv_ImageMap_Format(h.fileFormat);
    if (!format) return Fail(ERR_VOID, name, "an unknown file pixel format"), nullptr;
    // Worked out in 64 bits, since 65535 x 65535 x 4 does not fit in 32. Four bytes a pixel is the
    // widest plain form, so coded data larger than that is refused.
    if (h.width == 0 || h.height == 0 || uint64_t(h.dataSize) > uint64_t(h.width) * h.height * 4 || h.dataSize > c.Left())
        return Fail(ERR_WRONG_SIZE, name, "a chunk's size does not fit its pixels or its file"), nullptr;
    // Coded pixels may expand without bound (a one-symbol tree takes no bits at all), so the size
    // is held to what a texture can be rather than to the file's bytes.
    const int largest = qv_Gfx_Device() ? std::min(qv_Gfx_Device()->caps().maxTextureSize, 0x7FFF) : 0x7FFF;
    // The hard limit of 0x7FFF comes from the record, which stores width and height as signed
    // 16-bit numbers.
    if (h.width > largest || h.height > largest) return Fail(ERR_WRONG_SIZE, name, "a chunk larger than the largest texture"), nullptr;
    // The chunk can only add to the reader's flags. This is how the embedded reader gets a CPU
    // image out of an ordinary chunk.
    uint32_t flags = qv_Image_ReaderFlags();
    if (h.flagsA & QV_IMGA_CREATE_4) flags |= CREATE_NO_COMPRESSION;
    if (h.flagsA & QV_IMGA_CREATE_8) flags |= CREATE_TRUE_COLOUR;
    if (h.flagsA & QV_IMGA_CREATE_2) flags |= CREATE_SINGLE_LEVEL;
    if (h.flagsA & QV_IMGA_CUBE) flags |= CREATE_CUBE;
    qvImage* image = cube;
    if (!image) {
        image = CreateImage(name, h.width, h.height, format, flags);
        if (!image) return Fail(ERR_VOID, name, "no image could be made for a chunk"), nullptr;
        if (h.flagsA & QV_IMGA_CUTOUT) image->flags1 |= QV_IMG1_ONE_BIT_ALPHA;
        if (h.flagsA & QV_IMGA_KEEP_SIZE) image->flags2 |= QV_IMG2_FULL_SIZE;
        image->mapValue = h.mapValue;
    } else if (h.width != image->width || h.height != image->height || format != image->pixelType) {
        return Fail(ERR_WRONG_SIZE, name, "a cube face differs from the first"), nullptr;
    }
    // A cube made by an earlier chunk belongs to the caller, which releases it through its head;
    // only an image made in this call is released here.
    auto fail = [&](int code, const char* why) -> qvImage* {
        Fail(code, name, why);
        if (!cube) qv_Image_Release(image);
        return nullptr;
    };
    std::vector<uint32_t> palette(256, 0xFF000000u);
    if (format == 10 || format == 11) {
        const size_t entries = format == 10 ? 16 : 256;
        const uint8_t* planes;
        if (!c.Take(entries * 3, planes)) return fail(ERR_WRONG_SIZE, "a palette runs past the end of the file");
        // The first size check counted the palette's bytes as room for pixels. With those taken
        // (48 for 16 entries), the pixels must be checked against what remains.
        if (h.dataSize > c.Left()) return fail(ERR_WRONG_SIZE, "pixels run past the end of the file");
        std::vector<uint8_t> rgb(entries * 3);
        for (size_t i = 0; i < entries; ++i) {
            // The palette is stored as three planes, all reds, then all greens, then all blues:
            // entry 2 of 16 is at bytes 2, 18 and 34.
            rgb[i * 3] = planes[i], rgb[i * 3 + 1] = planes[entries + i], rgb[i * 3 + 2] = planes[entries * 2 + i];
            palette[i] = 0xFF000000u | uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
        }
        // Index 0 is the see-through colour of a cut-out image: it keeps its red, green and blue
        // and loses its alpha.
        if (image->flags1 & QV_IMG1_ONE_BIT_ALPHA) palette[0] &= 0x00FFFFFFu;
        // Only an image with a full palette of its own takes the colours; for others the local
        // table serves the lookups in WritePixels.
        if (image->palette.size() == 256) qv_Image_SetPalette(image, rgb.data(), int(entries));
    }
    const uint8_t* data;
    if (!c.Take(h.dataSize, data)) return fail(ERR_WRONG_SIZE, "pixels run past the end of the file");
    // A cube is locked one face at a time, the first chunk being face 0; other images are locked
    // whole.
    if (qv_LockImgMap(image, image->dimension == 4 ? face : -1) != 0) return fail(ERR_VOID, "the image could not be locked");
    // A decoding failure is only noted here, so that the unlock below runs before the image may be
    // released.
    bool ok = true;
    if (h.flagsA & QV_IMGA_COMPRESSED) {
        std::vector<uint8_t> plain;
        bool wrote = false;
        ok = Decompress(image, h, data, plain, wrote, palette);
        if (ok && !wrote) WritePixels(image, h.fileFormat, plain.data(), palette);
    } else if (h.dataSize < PlainBytes(h.fileFormat, image->width, image->height)) {
        // Plain data may be longer than the pixels need, but not shorter, because WritePixels does
        // not check its source.
        ok = false;
    } else {
        WritePixels(image, h.fileFormat, data, palette);
    }
    qv_Image_Unlock(image, image->dimension == 4 ? face : -1);
    if (!ok) return fail(ERR_WRONG_SIZE, "the pixels do not decode to the chunk's size");
    if (h.flagsA & QV_IMGA_ATTACHED) {
        const uint8_t* n;
        const uint8_t* block;
        // The length is read only once its four bytes are known to be there. The block follows the
        // pixels directly, so it must be taken after them to leave the cursor on the next chunk.
        if (!c.Take(4, n) || !c.Take(U32(n), block)) return fail(ERR_WRONG_SIZE, "the attached block runs past the end of the file");
        image->attached.assign(block, block + U32(n));
    }
    return image;
}

bool TagIs(const Header& h, const char* tag)
{
    // Tags match in either letter case, over exactly eight characters.
    return strncasecmp(h.tag, tag, 8) == 0;
}

} // namespace

// Maps a file's format number to the engine's pixel type; 0 means unknown and makes the chunk
// fail. Formats 5 and 6 give the same types as 0 and 1, since they differ only in how coded pixels
// are laid out.
uint8_t qv_ImageMap_Format(uint8_t f)
{
    switch (f) {
    case 0:
    case 5: return 2;
    case 1:
    case 6: return 5;
    case 2: return 12;
    case 3: return 10;
    case 4: return 11;
    case 9: return 1;
    default: return 0;
    }
}

qvImage* qv_Image_ReadIMGChunks(size_t size, const char* name, const uint8_t* bytes)
{
    static const uint8_t none = 0;
    // No bytes are treated as an empty file, which fails below with an error like any other
    // truncated one.
    if (!bytes) bytes = &none, size = 0;
    if (!name) name = "image map";
    Cursor c{bytes, size};
    qvImage* head = nullptr;
    qvImage* last = nullptr;
    qvImage* cube = nullptr;
    int faces = 0, frames = 0;
    auto abandon = [&]() -> qvImage* {
        qv_Image_Release(head);
        return nullptr;
    };
    for (;;) {
        if (c.Left() < 8) return Fail(ERR_WRONG_SIZE, name, "the file ends before \"IMAGEEND\""), abandon();
        Header h;
        // Copied without moving the cursor: the end tag may be the file's last eight bytes, with
        // no full header behind it.
        std::memcpy(h.tag, c.data + c.at, 8);
        if (TagIs(h, "IMAGEEND")) break;
        if (!ReadHeader(c, h, name)) return abandon();
        if (TagIs(h, "IMG_NAME")) {
            const uint8_t* skipped;
            // A name chunk is stepped over; the images are named after the caller's name.
            if (!c.Take(h.dataSize, skipped)) return Fail(ERR_WRONG_SIZE, name, "a name chunk runs past the end of the file"), abandon();
            continue;
        }
        if (!TagIs(h, "IMAGEMAP")) return Fail(ERR_OUTDATED, name, "an unknown chunk"), abandon();
        if (cube && faces == 6) break; // a seventh chunk of a cube map ends the file
        // The first picture takes the plain name and later ones a number: "fire", "fire #1", "fire
        // #2".
        const std::string frameName = frames == 0 ? std::string(name) : std::string(name) + " #" + std::to_string(frames);
        qvImage* image = ReadImageMap(c, h, frameName.c_str(), cube, faces);
        if (!image) return abandon();
        if (cube) {
            // A face went into the open cube, so no frame is linked or counted.
            ++faces;
            continue;
        }
        // From here on each image chunk is read as the next face of this cube.
        if (image->dimension == 4) cube = image, faces = 1;
        if (!head) {
            head = image;
        } else {
            // A later frame shares the head's count.
            last->nextFrame = image;
            image->previousFrame = last;
            head->flags2 |= QV_IMG2_FRAME;
            image->flags2 |= QV_IMG2_FRAME;
            // The frame's references beyond its first move to the head. A frame with one reference
            // adds nothing, and its own count becomes 0.
            head->references += image->references - 1;
            image->references = 0;
        }
        last = image;
        ++frames;
    }
    // Null without an error when the end tag is the first thing in the file.
    return head;
}

qvImage* qv_Image_LoadIMG(const char* name)
{
    if (!name) return nullptr;
    std::string path = name;
    const bool hasExtension = path.find(".img") != std::string::npos || path.find(".IMG") != std::string::npos;
    if (!hasExtension) path += ".img";
    // The limit applies to the path with its extension.
    if (path.size() > 256) return nullptr;
    FilePtr file(qv_File_Open(path, "rb"));
    if (!file || qv_File_Size(file.get()) == 0) return nullptr;
    std::vector<uint8_t> bytes(size_t(qv_File_Size(file.get())));
    try {
        // A short read and a thrown read error end alike: no image, and nothing decoded from
        // partial bytes.
        if (qv_File_ReadChecked(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return nullptr;
    } catch (const FileReadError&) {
        return nullptr;
    }
    file.reset();
    std::string key = name;
    // The record is named without its extension, "a/b.img" as "a/b", which is the form LoadByName
    // looks up.
    if (hasExtension) key = key.substr(0, key.size() - 4);
    return qv_Image_ReadIMGChunks(bytes.size(), key.c_str(), bytes.data());
}

qvImage* qv_Image_ReadEmbeddedImageMap(const uint8_t* bytes, size_t size, const char* name)
{
    if (!bytes || size < 8) return nullptr;
    for (size_t at = 0; at + 8 <= size; ++at) {
        if (strncasecmp(reinterpret_cast<const char*>(bytes + at), "IMAGEMAP", 8) != 0) continue;
        // The first tag found decides. If its header does not fit, or its flag byte at offset 10
        // does not announce an attached block, the search ends there.
        if (at + QV_IMG_HEADER_SIZE > size || !(bytes[at + 10] & QV_IMGA_ATTACHED)) return nullptr;
        const uint32_t previous = qv_Image_ReaderFlags();
        // Makes ReadImageMap build a CPU image. The earlier flags are put back after the read
        // whether it succeeded or not, or later loads would stay on the CPU.
        qv_Image_SetReaderFlags(previous | CREATE_KEEP_CPU);
        Cursor c{bytes + at, size - at};
        Header h;
        qvImage* image = ReadHeader(c, h, name) ? ReadImageMap(c, h, name, nullptr, 0) : nullptr;
        qv_Image_SetReaderFlags(previous);
        return image;
    }
    return nullptr;
}

// ---- PNG ------------------------------------------------------------------------------------------

qvImage* qv_Image_CreateFromPNG(const uint8_t* bytes, size_t size, const char* name)
{
    if (!bytes) return nullptr;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes, size)) {
        qv_Image_FileError("%s: PNG: %s", name ? name : "png", png.message);
        return nullptr;
    }
    // Taken before the format is overwritten below. Only direct colour without alpha counts as
    // RGB; grey and palette pictures become ARGB8888.
    const bool rgb = (png.format & PNG_FORMAT_FLAG_COLOR) && !(png.format & PNG_FORMAT_FLAG_ALPHA) && !(png.format & PNG_FORMAT_FLAG_COLORMAP);
    if (png.width == 0 || png.height == 0 || png.width > 0x7FFF || png.height > 0x7FFF || uint64_t(png.width) * png.height > uint64_t(size) * 1032) {
        // Deflate expands at most about 1032 to 1: a larger picture cannot be in these bytes.
        qv_Image_FileError("%s: PNG of %ux%u is not a picture these bytes can hold", name ? name : "png", png.width, png.height);
        // libpng holds its read state from a successful begin until the finish, so leaving in
        // between must free it.
        png_image_free(&png);
        return nullptr;
    }
    png.format = PNG_FORMAT_BGRA; // the rows as 0xAARRGGBB
    std::vector<uint32_t> pixels(size_t(png.width) * png.height);
    // A row stride of 0 means rows without padding, which matches the buffer of width x height
    // four-byte pixels.
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        qv_Image_FileError("%s: PNG: %s", name ? name : "png", png.message);
        png_image_free(&png);
        return nullptr;
    }
    qvImage* image = CreateImage(name ? name : "png", int(png.width), int(png.height), rgb ? QV_IMAGE_RGB : QV_IMAGE_ARGB8888, CREATE_NO_COMPRESSION | CREATE_TRUE_COLOUR);
    if (!image) return nullptr;
    if (qv_LockImgMap(image, -1) != 0) {
        qv_Image_Release(image);
        return nullptr;
    }
    // Four-byte B, G, R, A (or X) pixels are the decoded rows' own layout: a row is one copy.
    const bool sameLayout = image->pixels && image->bytesPerPixel == 4 && image->pitch >= image->width * 4 &&
                            (image->format == QV::FMT_A8R8G8B8 || image->format == QV::FMT_X8R8G8B8);
    for (int y = 0; y < image->height; ++y) {
        const uint32_t* row = pixels.data() + size_t(y) * png.width;
        if (sameLayout) {
            // Source and target are stepped separately because a locked row may be longer than its
            // pixels.
            std::memcpy(image->pixels + size_t(y) * size_t(image->pitch), row, size_t(image->width) * 4);
            continue;
        }
        for (int x = 0; x < image->width; ++x) {
            const uint32_t p = row[x];
            qv_Image_SetPixel(image, x, y, uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
        }
    }
    qv_Image_Unlock(image, -1);
    return image;
}

// ---- sub-images and names -----------------------------------------------------------------------------

namespace {

bool Loaded(const qvImage* image)
{
    // Read atomically, since the loader thread may be setting the bit in the same byte.
    return (std::atomic_ref<const uint8_t>(image->flags4).load() & QV_IMG4_LOADED) != 0;
}

// Waits for an atlas that the loader may still have queued. Holding the render lock, the wait
// could never end (the loader's read takes the lock): the atlas is taken off the queue and read
// here instead. Otherwise the wait yields 1 ms at a time.
void WaitForAtlas(qvImage* atlas)
{
    if (Loaded(atlas)) return;
    // Only an atlas still waiting in the list is read here; one in the loader's hand has position
    // -1 and goes to the ordinary wait.
    if (qv_RenderLock_Owner() == int32_t(syscall(SYS_gettid)) && qv_ImageLoader_QueuePosition(atlas) >= 0) {
        // Withdrawn before it is read, so that the loader does not pick up the same atlas as well.
        qv_ImageLoader_Withdraw(atlas);
        qv_Image_LoadQueued(atlas);
        // Sets the bit the loader would have set, so later waits for this atlas return at once.
        std::atomic_ref<uint8_t>(atlas->flags4).fetch_or(QV_IMG4_LOADED);
        return;
    }
    qv_Image_WaitForLoader(atlas);
}

} // namespace

void qv_Image_WaitUntilLoaded(qvImage* image)
{
    if (!image) return;
    WaitForAtlas(image);
    // A read that gave nothing still ends: the loader marks it loaded with one texel.
    while ((image->width == 0 || image->height == 0) && !Loaded(image) && qv_ImageLoader_ThreadExists()) Sleep(1);
}

qvImage* qv_Image_CreateSubImage(const char* name, const char* atlasName, int x, int y, int w, int h)
{
    // A mount table whose atlases name each other in a circle would load for ever.
    constexpr int kDeepestAtlas = 8;
    // Counts the nested atlas loads of this thread alone, so loads on other threads do not add to
    // it.
    static thread_local int depth = 0;
    if (depth >= kDeepestAtlas) {
        qv_Image_FileError("%s: its atlas %s is a sub-image %d levels deep", name ? name : "sub-image", atlasName ? atlasName : "", depth);
        return nullptr;
    }
    // Has the atlas loaded by this call and not queued, because its size is needed below. The push
    // and the depth are undone before the first return that follows.
    qv_ImageLoader_PushSync();
    ++depth;
    qvImage* atlas = qv_Image_Load(atlasName);
    --depth;
    qv_ImageLoader_PopSync();
    if (!atlas) return nullptr;
    // An earlier asynchronous load may have queued this atlas, and the record found may not have
    // its size yet.
    qv_Image_WaitUntilLoaded(atlas);
    // The far edges may touch the atlas's own: in an atlas 256 wide, x = 224 with w = 32 fits and
    // x = 225 does not.
    if (atlas->width <= 0 || atlas->height <= 0 || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > atlas->width || y + h > atlas->height) {
        qv_Image_FileError("%s: the rectangle %d,%d %dx%d is not inside its atlas %s of %dx%d", name ? name : "sub-image", x, y, w, h, atlasName ? atlasName : "", atlas->width, atlas->height);
        qv_Image_Release(atlas);
        return nullptr;
    }
    qvImage* sub = qv_Image_NewRecord(name);
    sub->width = int16_t(w), sub->height = int16_t(h);
    sub->pixelType = atlas->pixelType;
    sub->format = atlas->format;
    sub->source = atlas; // the reference taken above is the sub-image's
    const float W = float(atlas->width), H = float(atlas->height);
    // The rectangle is drawn in by one texel on each side, so that bilinear filtering at full size
    // does not pick up neighbouring pictures. For x = 64 and w = 32 in an atlas 256 wide it runs
    // from 65/256 to 95/256.
    sub->subRect[0] = float(x + 1) / W;
    sub->subRect[1] = float(y + 1) / H;
    sub->subRect[2] = float(x + w - 1) / W;
    sub->subRect[3] = float(y + h - 1) / H;
    return sub;
}

namespace {

std::string WithoutExtension(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\>:");
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last separator: "a.b/c.img" gives "a.b/c", while "a.b/c" stays
    // whole.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

std::string Upper(std::string text)
{
    // Cast first because toupper is undefined for negative values, which a plain char may hold.
    for (char& ch : text) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

} // namespace

qvImage* qv_Image_LoadByName(const char* name)
{
    if (!name) return nullptr;
    const qvExtensionList extensions{"IMG", "TDX"};
    std::string resolved;
    const bool found = qv_FileSystem_ResolvePath(name, "#TEXTURE", extensions, resolved);
    qvMountEntry entry;
    bool hasEntry = false;
    if (found) {
        hasEntry = qv_MountTable_FindEntry(resolved, extensions, entry);
    } else {
        // A sub-image of an atlas is no file of its own: its entry is found by its data name.
        const std::string_view given(name);
        const std::string dataName = given.find(':') != std::string_view::npos ? std::string(given) : "#TEXTURE:" + std::string(given);
        // A name that is no file is accepted only as an atlas entry; any other entry found for it
        // gives no image.
        hasEntry = qv_MountTable_FindEntry(dataName, extensions, entry) && entry.hasExtra && entry.extraKind == QV_MOUNT_EXTRA_ATLAS;
        if (!hasEntry) return nullptr;
        resolved = entry.fileName;
    }
    // Records are looked up and created under this key, so one picture asked for with or without
    // its extension is held once.
    const std::string key = WithoutExtension(resolved);
    if (qvImage* image = qv_Image_Find(key.c_str())) {
        // The caller gets a reference of its own. The requested name recorded at the first load is
        // left alone.
        qv_Image_AddRef(image);
        return image;
    }
    qvImage* image = nullptr;
    if (hasEntry && entry.hasExtra && entry.extraKind == QV_MOUNT_EXTRA_ATLAS) {
        // Named by its key, as a loaded file is, so the next load of the name finds it.
        image = qv_Image_CreateSubImage(key.c_str(), entry.atlasName.c_str(), entry.X(), entry.Y(), entry.Width(), entry.Height());
    } else {
        // The entry's own name decides the reader when it carries one of the two extensions.
        const std::string upper = Upper(hasEntry && !qv_Path_Extension(entry.fileName).empty() ? entry.fileName : resolved);
        if (upper.find(".TDX") != std::string::npos) image = qv_Image_LoadTdx(key.c_str());
        else if (upper.find(".IMG") != std::string::npos) image = qv_Image_LoadIMG(key.c_str());
    }
    // Reached only by a new image, which may be null when its reader failed; the call then does
    // nothing.
    if (image) qv_Image_SetRequestedName(name, image);
    return image;
}

void qv_Image_SetRequestedName(const char* requested, qvImage* image)
{
    if (!requested || !image) return;
    const size_t n = std::strlen(requested), length = image->name.size();
    // A request longer than the record's name cannot be its tail; the earlier value is then kept.
    if (n > length) return;
    // Resolved names carry this system's separators; callers write either.
    auto same = [](char a, char b) {
        if (a == '\\') a = '/';
        if (b == '\\') b = '/';
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (size_t i = 0; i < n; ++i)
        if (!same(image->name[length - n + i], requested[i])) return;
    // Only the offset is stored: for the name "data/textures/wall" and the request "textures\wall"
    // it is 18 - 13 = 5.
    image->requestedTail = int(length - n);
}

const char* qv_Image_RequestedName(const qvImage* image)
{
    // Returns a pointer into the record's own name, so it lasts no longer than that string. The
    // spelling is the record's, not the caller's.
    return image && image->requestedTail >= 0 && size_t(image->requestedTail) <= image->name.size() ? image->name.c_str() + image->requestedTail : nullptr;
}

const char* qv_Image_FormatName(int code)
{
    // Indexed by the code itself, so the order is fixed: 2 is the 888 format, 10 and 11 are the
    // index formats and 12 is alpha. An entry put in the middle would rename all after it.
    static const char* const names[] = {
        "QV_IMAGE_ILLEGAL", "QV_IMAGE_88", "QV_IMAGE_888", "QV_IMAGE_565", "QV_IMAGE_4444", "QV_IMAGE_8888", "QV_IMAGE_1555", "QV_IMAGE_332", "QV_IMAGE_BUMPMAP", "QV_IMAGE_NORMALMAP",
        "QV_IMAGE_CLUT4", "QV_IMAGE_CLUT8", "QV_IMAGE_ALPHA", "QV_IMAGE_INVALID", "QV_IMAGE_D16", "QV_IMAGE_D24", "QV_IMAGE_D32", "QV_IMAGE_D32F", "QV_IMAGE_DYUY2", "QV_IMAGE_A8",
        "QV_IMAGE_A8L8", "QV_IMAGE_R5G6B5", "QV_IMAGE_A1R5G5B5", "QV_IMAGE_X1R5G5B5", "QV_IMAGE_A4R4G4B4", "QV_IMAGE_X4R4G4B4", "QV_IMAGE_A8R8G8B8", "QV_IMAGE_R8G8B8A8", "QV_IMAGE_A8B8G8R8", "QV_IMAGE_X8B8G8R8",
        "QV_IMAGE_X8R8G8B8", "QV_IMAGE_R8G8B8X8", "QV_IMAGE_R8G8B8", "QV_IMAGE_B8G8R8", "QV_IMAGE_R16F", "QV_IMAGE_G16R16", "QV_IMAGE_G16R16F", "QV_IMAGE_A16B16G16R16", "QV_IMAGE_A16B16G16R16F", "QV_IMAGE_R32F",
        "QV_IMAGE_G32R32F", "QV_IMAGE_A32B32G32R32F", "QV_IMAGE_LIN_L8", "QV_IMAGE_CLUT2", "QV_IMAGE_INVALID", "QV_IMAGE_INVALID", "QV_IMAGE_DXT1", "QV_IMAGE_DXT2", "QV_IMAGE_DXT3", "QV_IMAGE_DXT4",
        "QV_IMAGE_DXT5", "QV_IMAGE_A2B10G10R10", "QV_IMAGE_A2R10G10B10", "QV_IMAGE_NULL"};
    return code >= 0 && code < int(sizeof names / sizeof names[0]) ? names[code] : "QV_IMAGE_INVALID";
}
