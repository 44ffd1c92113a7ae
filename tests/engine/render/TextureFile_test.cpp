// Texture files on the fake device: every format and flag the writer makes reads back with the
// stored levels unchanged (DXT and JPEG pixels as libsquish and libjpeg decode them), oversized
// levels are skipped, refused formats are converted, palettes, sizes rounded to powers of two,
// keys, queued loads on the loader thread, the three sources, and a table of damaged files,
// each refused with a log line and without reading past its bytes.
#include "TdxWriter.h"

#include "../data/WadTestKit.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Zip.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/PixelConvert.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextureFile.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <squish.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace QV;

namespace {

// A 64x64 picture with every channel changing: red across, green down, blue and alpha in cells.
qvPicture Drawn(int w = 64, int h = 64)
{
    // Pixels are appended row by row, so pixel (x, y) sits at index y * w + x, the order in which
    // the tests walk argb.
    qvPicture p;
    p.width = w, p.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Cells are 8x8: odd ones are opaque, even ones ramp with x. Column 0 of an even cell
            // has alpha 0, which the A8 conversion tests need, since they expect a different
            // colour there.
            const uint32_t a = ((x / 8 + y / 8) % 2) ? 255u : uint32_t(x * 4 % 256);
            // Pixel (3, 1) gives alpha 12, red 12, green 4 and blue (3 ^ 1) * 3 = 6, so
            // 0x0C0C0406. Red and green wrap after 64 pixels, so wider pictures repeat.
            p.argb.push_back(a << 24 | uint32_t(x * 4 % 256) << 16 | uint32_t(y * 4 % 256) << 8 | uint32_t((x ^ y) * 3 % 256));
        }
    return p;
}

// The writer's bytes for the picture. A writer failure is recorded with its reason, but the test
// goes on with whatever was written.
std::vector<uint8_t> Write(const qvPicture& p, const qvTdxOptions& o)
{
    std::vector<uint8_t> bytes;
    std::string why;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a vector.
    EXPECT_TRUE(qv_Tdx_Write(p, o, bytes, why)) << why;
    return bytes;
}

// Each test gets its own device, so refused formats, capabilities and call counters do not leak
// from one test to the next, only between the blocks of one test.
class TextureFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
    }
    void TearDown() override
    {
        // Images go first, while the device that made their textures is still set.
        for (qvImage* i : made) qv_Image_Release(i);
        // The global pointer refers to a member of this fixture, so it is cleared before the
        // fixture is destroyed.
        qv_Gfx_SetDevice(nullptr);
    }
    // The bytes read as a texture file into a new image (none when the read fails).
    qvImage* Read(const std::vector<uint8_t>& bytes, const char* name = "t")
    {
        qvImage* image = qv_Image_NewRecord(name);
        // The caller's vector may have spare capacity behind its last byte, where a memory checker
        // would not notice a read past the end of the file.
        const std::vector<uint8_t> exact(bytes); // a block of exactly the file's size
        if (!qv_Image_ReadTdxFromMemory(exact.data(), exact.size(), image)) {
            // A refused record is released here and never enters made, so TearDown does not
            // release it a second time.
            qv_Image_Release(image);
            return nullptr;
        }
        // From here the fixture owns the reference; a test must not release an image it got from
        // Read.
        made.push_back(image);
        return image;
    }
    // Level i of the image's texture, rows of rowBytes bytes.
    static std::vector<uint8_t> Level(qvImage* image, int i, size_t rowBytes, uint32_t rows)
    {
        // For block formats rows counts rows of blocks, not of pixels: callers pass
        // qv_Pixel_RowBytes and qv_Pixel_Rows. A 30x18 DXT5 level is 8 blocks of 16 bytes by 5
        // rows.
        qvLockedRect r;
        std::vector<uint8_t> out;
        // A failed lock gives an empty vector, which then differs from the expected bytes in the
        // caller's comparison.
        if (image->texture->LockRect(i, 0, r, LOCK_READONLY) != GFX_OK) return out;
        // Rows are copied one at a time because the pitch can be larger than rowBytes, as in a
        // padded texture. The result is packed, so callers index it without a pitch.
        for (uint32_t y = 0; y < rows; ++y) out.insert(out.end(), static_cast<uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch), static_cast<uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch) + rowBytes);
        image->texture->UnlockRect(i, 0);
        return out;
    }
    FakeGfxDevice device;
    // One reference for each entry, released in TearDown. Images that a test releases itself stay
    // out of this list.
    std::vector<qvImage*> made;
};

// Checks each stored level twice over: the texture's bytes against a fresh encoding of the picture
// and, for block formats, the project's decoder against libsquish.
TEST_F(TextureFileTest, EveryFormatAndFlagReadsBackItsLevels)
{
    const qvPicture picture = Drawn();
    const uint32_t formats[] = {FMT_R8G8B8, FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_A8, FMT_A8R3G3B2, FMT_X4R4G4B4, FMT_A2B10G10R10, FMT_G16R16, FMT_A8P8, FMT_P8, FMT_L8, FMT_A8L8, FMT_A4L4, FMT_V8U8, FMT_L6V5U5, FMT_X8L8V8U8, FMT_Q8W8V8U8, FMT_V16U16, FMT_A2W10V10U10, FMT_YUY2, FMT_UYVY, FMT_DXT1, FMT_DXT2, FMT_DXT3, FMT_DXT4, FMT_DXT5};
    // Bits the checks below depend on: texture 0x80 gives QV_IMG1_TRUE_COLOUR, file 0x04 gives
    // QV_IMG2_SINGLE_LEVEL, and texture 0x10 turns a P8 image from QV_IMAGE_PAL16 into
    // QV_IMAGE_ALPHA. The first row has them all clear, so each is also seen absent.
    struct Flags {
        uint8_t texture, file;
        bool attach;
    } flags[] = {{0, 0, false}, {0x04 | 0x08 | 0x40 | 0x80, 0x01 | 0x04 | 0x40, true}, {0x10, 0x20, false}};
    for (uint32_t format : formats)
        for (const Flags& f : flags) {
            qvTdxOptions o;
            o.format = format;
            // Pairs of pixels (YUY2) have no 1-wide level.
            o.levels = format == FMT_YUY2 || format == FMT_UYVY ? 6 : 0;
            o.textureFlags = f.texture, o.fileFlags = f.file, o.attach = f.attach;
            o.attached = {1, 2, 3, 4, 5};
            // Sixteen entries is what makes P8 read as QV_IMAGE_PAL16 further down; A8P8 is
            // written with a full palette.
            o.paletteEntries = format == FMT_A8P8 ? 256 : 16;
            const std::vector<uint8_t> bytes = Write(picture, o);
            qvImage* image = Read(bytes);
            ASSERT_TRUE(image) << format << ": " << qv_Image_LastFileError();
            EXPECT_EQ(image->width, 64);
            // DXT2 and DXT4 have the block layouts of DXT3 and DXT5 and differ only in
            // premultiplied alpha, so the image reports the sibling format while its bytes stay as
            // stored.
            EXPECT_EQ(image->format, format == FMT_DXT2 ? uint32_t(FMT_DXT3) : format == FMT_DXT4 ? uint32_t(FMT_DXT5)
                                                                                                  : format);
            // Level count 0 asks for the whole chain: 64, 32, 16, 8, 4, 2, 1 is seven levels. Six
            // levels stop at 2x2, the last size that still holds a pair of pixels.
            EXPECT_EQ(image->levels, o.levels ? 6 : 7) << format;
            // The attached bytes are filled in for every flag set, so a set with attach off also
            // shows that they do not reach the file.
            EXPECT_EQ(image->attached, f.attach ? o.attached : std::vector<uint8_t>{});
            EXPECT_NE(image->flags2 & QV_IMG2_FROM_FILE, 0);
            EXPECT_EQ((image->flags1 & QV_IMG1_TRUE_COLOUR) != 0, (f.texture & 0x80) != 0);
            EXPECT_EQ((image->flags2 & QV_IMG2_SINGLE_LEVEL) != 0, (f.file & 0x04) != 0);
            EXPECT_EQ(image->dimension, 2u) << "a cube flag without faces reads as 2-D";
            std::vector<uint32_t> palette;
            if (format == FMT_P8 || format == FMT_A8P8) {
                // The expected levels hold palette indices, so they need the palette the writer
                // derives from the same picture. The resize brings it to the full entry count,
                // with zeros where the picture gave fewer colours.
                palette = qv_Palette_FromPicture(picture, o.paletteEntries);
                palette.resize(size_t(o.paletteEntries));
            }
            // The expected chain is built from the picture and not from the file, so a level read
            // from a wrong offset shows up as a difference.
            const std::vector<qvPicture> chain = qv_Picture_MipChain(picture, image->levels);
            for (int i = 0; i < image->levels; ++i) {
                std::vector<uint8_t> stored;
                ASSERT_TRUE(qv_Tdx_EncodeLevel(chain[size_t(i)], format, palette, stored));
                const size_t row = qv_Pixel_RowBytes(format, uint32_t(chain[size_t(i)].width));
                const std::vector<uint8_t> level = Level(image, i, row, qv_Pixel_Rows(format, uint32_t(chain[size_t(i)].height)));
                // Compares stored bytes, not colours, so even a conversion that kept the look of
                // the picture would fail here.
                EXPECT_EQ(level, stored) << "format " << format << " level " << i;
                if (qv_Format_IsCompressed(format)) {
                    // Block levels decode, pitch and partial blocks included, as libsquish's
                    // whole-picture decode gives them.
                    const int w = chain[size_t(i)].width, h = chain[size_t(i)].height;
                    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
                    // The flag choice relies on the numeric order of the format codes: once DXT1
                    // is ruled out, DXT2 and DXT3 compare at or below FMT_DXT3, while DXT4 and
                    // DXT5 lie above it.
                    squish::DecompressImage(rgba.data(), w, h, level.data(), format == FMT_DXT1 ? squish::kDxt1 : format <= FMT_DXT3 ? squish::kDxt3
                                                                                                                                     : squish::kDxt5);
                    std::vector<uint32_t> argb(size_t(w) * size_t(h));
                    ASSERT_TRUE(qv_Pixel_Decode(format, level.data(), row, w, h, {}, argb.data()));
                    for (size_t p = 0; p < argb.size(); ++p) {
                        // libsquish writes bytes in the order R, G, B, A, and the decoder under
                        // test gives 0xAARRGGBB words: bytes 10 20 30 FF become 0xFF102030.
                        const uint32_t s = uint32_t(rgba[p * 4 + 3]) << 24 | uint32_t(rgba[p * 4]) << 16 | uint32_t(rgba[p * 4 + 1]) << 8 | rgba[p * 4 + 2];
                        ASSERT_EQ(argb[p], s) << "format " << format << " level " << i << " pixel " << p;
                    }
                }
            }
            if (format == FMT_P8) {
                EXPECT_EQ(image->pixelType, (f.texture & 0x10) ? QV_IMAGE_ALPHA : QV_IMAGE_PAL16);
            }
            if (qv_Format_IsCompressed(format)) {
                EXPECT_NE(image->flags1 & QV_IMG1_COMPRESSED, 0);
            }
        }
}

// A file of zero blocks: the reader does not look at level contents.
std::vector<uint8_t> BlankFile(int w, int h, int levels, uint32_t format, uint8_t fileFlags = 0)
{
    qvTdxHeader hd;
    hd.width = uint16_t(w), hd.height = uint16_t(h), hd.levels = uint16_t(levels), hd.format = format, hd.fileFlags = fileFlags;
    std::vector<uint8_t> bytes(QV_TDX_HEADER_SIZE);
    qv_Tdx_WriteHeader(hd, bytes.data());
    uint64_t total = 0;
    // Sides are clamped at 1, since a long thin file runs out of height first: 4096x4 has heights
    // 4, 2, 1, and from level 3 on the shift gives 0. Each of those levels still takes a full row
    // of blocks.
    for (int i = 0; i < levels; ++i) total += qv_Pixel_LevelBytes(format, uint32_t(std::max(w >> i, 1)), uint32_t(std::max(h >> i, 1)));
    bytes.resize(bytes.size() + size_t(total), 0);
    return bytes;
}

// A memory source that counts what it is asked to skip.
class CountingSource : public qvTdxMemorySource {
public:
    using qvTdxMemorySource::qvTdxMemorySource;
    bool Skip(uint64_t n) override
    {
        // Counted before the base class is asked, so the total is of bytes requested. Bytes the
        // reader consumes by reading do not count, so 0 means that no level was passed over.
        skipped += n;
        return qvTdxMemorySource::Skip(n);
    }
    uint64_t skipped = 0;
};

TEST_F(TextureFileTest, OversizedLevelsAreSkippedUnlessKept)
{
    // The first three numbers describe the file, the rest the expected result. Level 0 of a
    // 4096x4096 DXT1 file is 1024 * 1024 blocks of 8 bytes, 8388608 bytes; skipping it leaves 12
    // of the 13 levels, starting at 2048.
    struct Case {
        int w, h;
        uint8_t fileFlags;
        int width, height, levels;
        uint64_t skipped;
    } cases[] = {
        {4096, 4096, 0, 2048, 2048, 12, 8388608},
        {4096, 4096, QV_TDXF_FULL_SIZE, 4096, 4096, 13, 0},
        {4096, 4, 0, 4096, 4, 13, 0}, // a side of 4 is never halved
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = BlankFile(c.w, c.h, 13, FMT_DXT1, c.fileFlags);
        CountingSource source(bytes.data(), bytes.size());
        qvImage* image = qv_Image_NewRecord("big");
        // Handed to the fixture before the read, so that the record is released even when the
        // assertion below ends the test.
        made.push_back(image);
        ASSERT_TRUE(qv_Image_ReadTdx(source, image)) << qv_Image_LastFileError();
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->texture->width, c.width);
        EXPECT_EQ(image->levels, c.levels);
        EXPECT_EQ(source.skipped, c.skipped);
        // Read and skipped bytes together must use up the file, so a skip of the wrong length is
        // caught even if the sizes come out right.
        EXPECT_EQ(source.Left(), 0u);
    }
}

// A device that takes no DXT blocks (a GL driver without S3TC) gets every block file decoded by
// libsquish into A8R8G8B8: each level exactly as the library decodes the stored blocks, levels
// of partial blocks and a padded power-of-two texture included; an A8 file whose fallback is
// DXT5 is encoded into blocks that decode to white with the file's alpha.
TEST_F(TextureFileTest, BlocksTheDeviceRefusesAreDecodedByLibsquish)
{
    // The refusals last until they are taken back on the device, so they hold for each case of the
    // loop below.
    for (uint32_t f : {FMT_DXT1, FMT_DXT2, FMT_DXT3, FMT_DXT4, FMT_DXT5}) device.RefuseFormat(f);
    struct Case {
        uint32_t format;
        int w, h;
        bool pow2;
    } cases[] = {
        {FMT_DXT1, 64, 64, false}, {FMT_DXT2, 64, 64, false}, {FMT_DXT3, 64, 64, false}, {FMT_DXT4, 64, 64, false}, {FMT_DXT5, 64, 64, false}, {FMT_DXT1, 30, 18, false}, // levels of partial blocks: 15x9, 7x4, 3x2, 1x1
        {FMT_DXT5, 30, 18, true},                                                                                                                                         // each level in the top-left corner of a 32x32 texture
    };
    for (const Case& c : cases) {
        device.mutableCaps().pow2Textures = c.pow2;
        qvTdxOptions o;
        o.format = c.format;
        const qvPicture picture = Drawn(c.w, c.h);
        const std::vector<uint8_t> bytes = Write(picture, o);
        qvImage* image = Read(bytes);
        ASSERT_TRUE(image) << c.format << ": " << qv_Image_LastFileError();
        EXPECT_EQ(image->format, uint32_t(FMT_A8R8G8B8)) << c.format;
        EXPECT_EQ(image->flags1 & QV_IMG1_COMPRESSED, 0) << "decoded texels are not blocks";
        // 30 and 18 both round up to 32, so the last case gets a 32x32 texture; without the
        // capability the texture has the file's own size.
        EXPECT_EQ(image->texture->width, c.pow2 ? 32 : c.w);
        const int flags = c.format == FMT_DXT1 ? squish::kDxt1 : c.format <= FMT_DXT3 ? squish::kDxt3
                                                                                      : squish::kDxt5;
        // The levels follow the 16-byte header directly, as these files have no attached block and
        // no palette.
        size_t at = 16;
        for (int i = 0; i < image->levels; ++i) {
            const int w = std::max(c.w >> i, 1), h = std::max(c.h >> i, 1);
            std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
            // The expected pixels come straight from the file's blocks, independent of anything
            // the reader did.
            squish::DecompressImage(rgba.data(), w, h, bytes.data() + at, flags);
            // Advances by whole blocks: for 30x18 DXT1, level 0 is 8x5 blocks or 320 bytes and
            // level 1, 15x9, is 4x3 blocks or 96 bytes, so at goes 16, 336, 432.
            at += size_t(qv_Pixel_LevelBytes(c.format, uint32_t(w), uint32_t(h)));
            // In the padded case only the first 120 bytes of each level 0 row are taken, which is
            // 30 texels of a 32-wide texture; the padding is not compared.
            const std::vector<uint8_t> level = Level(image, i, size_t(w) * 4, uint32_t(h));
            // Fatal, because the loop below copies out of level and would read past the end of the
            // empty vector that a failed lock gives.
            ASSERT_EQ(level.size(), rgba.size());
            for (size_t p = 0; p < size_t(w) * size_t(h); ++p) {
                uint32_t got;
                std::memcpy(&got, level.data() + p * 4, 4);
                const uint32_t want = uint32_t(rgba[p * 4 + 3]) << 24 | uint32_t(rgba[p * 4]) << 16 | uint32_t(rgba[p * 4 + 1]) << 8 | rgba[p * 4 + 2];
                ASSERT_EQ(got, want) << "format " << c.format << " " << c.w << "x" << c.h << " level " << i << " pixel " << p;
            }
        }
        EXPECT_EQ(at, bytes.size()) << "every stored level was read";
    }
    device.mutableCaps().pow2Textures = false;
    // The A8 case below expects DXT5 as its fallback, so the device has to take blocks again.
    for (uint32_t f : {FMT_DXT1, FMT_DXT2, FMT_DXT3, FMT_DXT4, FMT_DXT5}) device.AcceptFormat(f);

    // No A8 and no hint: the level is fitted into DXT5 blocks.
    device.RefuseFormat(FMT_A8);
    qvTdxOptions o;
    o.format = FMT_A8;
    const qvPicture picture = Drawn(30, 18);
    qvImage* image = Read(Write(picture, o));
    ASSERT_TRUE(image) << qv_Image_LastFileError();
    EXPECT_EQ(image->format, uint32_t(FMT_DXT5));
    const std::vector<uint8_t> blocks = Level(image, 0, qv_Pixel_RowBytes(FMT_DXT5, 30), qv_Pixel_Rows(FMT_DXT5, 18));
    std::vector<uint32_t> argb(30 * 18);
    ASSERT_TRUE(qv_Pixel_Decode(FMT_DXT5, blocks.data(), qv_Pixel_RowBytes(FMT_DXT5, 30), 30, 18, {}, argb.data()));
    for (size_t p = 0; p < argb.size(); ++p) {
        const int a = int(picture.argb[p] >> 24);
        // Alpha is 0 here only in column 0 of rows 0-7 and 16-17, and there the colour must be 0
        // as well. Those blocks therefore hold both black and white texels, and both must come
        // back exact.
        EXPECT_EQ(argb[p] & 0xFFFFFFu, a ? 0xFFFFFFu : 0u) << "pixel " << p;
        // Cells are 8 pixels wide and blocks 4, so no block mixes the ramp with opaque pixels; a
        // ramp block spans only 12 alpha values, for example 64 to 76.
        EXPECT_LE(std::abs(int(argb[p] >> 24) - a), 10) << "pixel " << p; // DXT5's eight alpha steps
    }
    device.AcceptFormat(FMT_A8);
}

TEST_F(TextureFileTest, PalettesConversionsAndPowerOfTwoSizes)
{
    const qvPicture picture = Drawn();
    {
        // Sixteen colours over the grey ramp.
        qvPicture few = picture;
        // Moves the low four bits of red into the high four and clears green and blue, which
        // leaves at most sixteen opaque colours: red 0x14 becomes 0xFF400000.
        for (uint32_t& p : few.argb) p = 0xFF000000u | (p & 0x0F0000u) << 4;
        qvTdxOptions o;
        o.format = FMT_P8;
        o.paletteEntries = 16;
        qvImage* image = Read(Write(few, o));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelType, QV_IMAGE_PAL16);
        // The file stores 16 entries but the image holds 256. Those past the stored ones follow
        // the ramp, where entry i has i in each colour channel: entry 16 is 0xFF101010.
        ASSERT_EQ(image->palette.size(), 256u);
        EXPECT_EQ(image->palette[0], few.argb[0]);
        EXPECT_EQ(image->palette[16], 0xFF101010u);
        EXPECT_EQ(image->palette[255], 0xFFFFFFFFu);
    }
    {
        // No A8 textures: white with the file's alpha, 0 where the alpha is 0.
        device.RefuseFormat(FMT_A8);
        qvTdxOptions o;
        o.format = FMT_A8;
        // This flag steers the fallback: without it a refused A8 file goes to DXT5 blocks, with it
        // to plain A8R8G8B8.
        o.textureFlags = QV_TDX_NO_COMPRESSION;
        qvImage* image = Read(Write(picture, o));
        ASSERT_TRUE(image) << qv_Image_LastFileError();
        EXPECT_EQ(image->format, uint32_t(FMT_A8R8G8B8));
        const std::vector<uint8_t> level = Level(image, 0, 64 * 4, 64);
        for (int p = 0; p < 64 * 64; ++p) {
            uint32_t v;
            std::memcpy(&v, level.data() + p * 4, 4);
            const uint32_t a = picture.argb[size_t(p)] >> 24;
            // Alpha 64 gives 0x40FFFFFF, while alpha 0 gives a texel that is 0 throughout and not
            // transparent white.
            ASSERT_EQ(v, a ? (a << 24 | 0xFFFFFFu) : 0u) << p;
        }
        // The blocks of this test share one device, so each puts back what it changed before the
        // next begins.
        device.AcceptFormat(FMT_A8);
    }
    {
        // A refused R5G6B5 goes to its fallback, converted through the colours.
        device.RefuseFormat(FMT_R5G6B5);
        qvTdxOptions o;
        o.format = FMT_R5G6B5;
        qvImage* image = Read(Write(picture, o));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format, uint32_t(FMT_X1R5G5B5));
        device.AcceptFormat(FMT_R5G6B5);
    }
    {
        device.mutableCaps().pow2Textures = true;
        qvTdxOptions o;
        o.format = FMT_A8R8G8B8;
        o.levels = 0;
        const qvPicture odd = Drawn(300, 200);
        qvImage* image = Read(Write(odd, o));
        ASSERT_TRUE(image);
        // The image keeps the picture's size and only the texture grows, to the next powers of
        // two: 300x200 sits in 512x256.
        EXPECT_EQ(image->width, 300);
        EXPECT_EQ(image->height, 200);
        EXPECT_EQ(image->texture->width, 512);
        EXPECT_EQ(image->texture->height, 256);
        EXPECT_NE(image->flags4 & QV_IMG4_POW2, 0);
        const std::vector<qvPicture> chain = qv_Picture_MipChain(odd, 2);
        qvLockedRect r;
        ASSERT_EQ(image->texture->LockRect(1, 0, r, LOCK_READONLY), GFX_OK);
        uint32_t v;
        // Level 1 is 150x100 and this is its last texel, reached through the pitch because the
        // texture's rows are longer. Had the level been stretched to fill 256x128, another colour
        // would be here.
        std::memcpy(&v, static_cast<uint8_t*>(r.bits) + 99 * size_t(r.pitch) + 149 * 4, 4);
        EXPECT_EQ(v, chain[1].At(149, 99)) << "each level in the top-left corner";
        image->texture->UnlockRect(1, 0);
        device.mutableCaps().pow2Textures = false;
    }
}

// libjpeg's own decode of a stream, as 0xFFRRGGBB (or grey).
std::vector<uint32_t> LibjpegDecode(const std::vector<uint8_t>& stream, bool grey)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before the decompressor is created. The standard one ends
    // the process on a fatal error, so this helper is only for intact streams.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, stream.data(), stream.size());
    jpeg_read_header(&info, TRUE);
    // Set between reading the header, which fills in a default, and starting the decompressor,
    // which fixes the output width and component count used below.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<uint32_t> out;
    std::vector<uint8_t> row(info.output_width * size_t(info.output_components));
    // All rows must be read before jpeg_finish_decompress, which treats an early call as an error.
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        // A grey pixel is pushed as its bare value 0-255, a colour pixel as an opaque word; the
        // comparison in the JPEG test depends on this difference.
        for (size_t x = 0; x < info.output_width; ++x) out.push_back(grey ? row[x] : 0xFF000000u | uint32_t(row[x * 3]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3 + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

TEST_F(TextureFileTest, JpegPixelsAreLibjpegsDecode)
{
    const qvPicture picture = Drawn();
    for (bool grey : {false, true}) {
        qvTdxOptions o;
        o.jpeg = true;
        o.format = grey ? FMT_L8 : FMT_X8R8G8B8;
        const std::vector<uint8_t> bytes = Write(picture, o);
        qvImage* image = Read(bytes);
        ASSERT_TRUE(image) << qv_Image_LastFileError();
        EXPECT_NE(image->flags2 & QV_IMG2_JPEG, 0);
        EXPECT_EQ(image->pixelType, grey ? QV_IMAGE_ALPHA : QV_IMAGE_RGB);
        EXPECT_GT(device.mipGenerations, 0) << "the unlock rebuilds the lower levels";
        // The JPEG stream starts right after the 16-byte header and runs to the end of the file.
        const std::vector<uint32_t> expect = LibjpegDecode(std::vector<uint8_t>(bytes.begin() + 16, bytes.end()), grey);
        // The texel size comes from the image's format and not from the file's, so the check holds
        // whichever format the reader settled on.
        const int bpp = qv_Pixel_Bytes(image->format);
        const std::vector<uint8_t> level = Level(image, 0, size_t(64 * bpp), 64);
        for (size_t p = 0; p < expect.size(); ++p) {
            uint32_t texel = 0;
            std::vector<uint32_t> one(1);
            // Each texel is decoded as a 1x1 picture whose pitch is one texel, which works because
            // Level returns packed rows.
            ASSERT_TRUE(qv_Pixel_Decode(image->format, level.data() + p * size_t(bpp), size_t(bpp), 1, 1, {}, one.data()));
            texel = one[0];
            // A grey image is of the alpha kind, so its value is found in the decoded alpha byte;
            // for colour the whole word is compared, opaque alpha included.
            ASSERT_EQ(grey ? texel >> 24 : texel, expect[p]) << "pixel " << p;
        }
    }
}

TEST_F(TextureFileTest, KeysAndShortFiles)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs that share the temporary folder apart.
    const fs::path folder = fs::temp_directory_path() / ("tdxkeys" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string base = folder.string() + "/";
    qvTdxOptions o;
    o.format = FMT_A8R8G8B8;
    const std::vector<uint8_t> bytes = Write(Drawn(8, 8), o);
    // The folder is part of the key; the name fills it to 251 and 252 characters.
    const std::string key251 = base + std::string(251 - base.size(), 'k');
    const std::string key252 = base + std::string(252 - base.size(), 'k');
    // Both files exist, so the refusal of the 252-character key comes from its length and not from
    // a missing file. Each stream is a temporary that closes at the end of its statement, before
    // any load.
    for (const std::string& key : {key251, key252}) std::ofstream(key + ".tdx", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    qvImage* image = qv_Image_LoadTdx(key251.c_str());
    ASSERT_TRUE(image);
    made.push_back(image);
    EXPECT_EQ(image->width, 8);
    EXPECT_NE(image->flags4 & QV_IMG4_LOADED, 0);
    // Taken after the good load, so the later comparison covers only the three loads that fail.
    const size_t count = qv_Image_Count();
    EXPECT_EQ(qv_Image_LoadTdx(key252.c_str()), nullptr);
    EXPECT_EQ(qv_Image_LoadTdx((base + "missing").c_str()), nullptr);
    // Sixteen bytes are the header alone: the sizes read well, then the first level is missing.
    std::ofstream(base + "short.tdx", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 16);
    EXPECT_EQ(qv_Image_LoadTdx((base + "short").c_str()), nullptr);
    EXPECT_EQ(qv_Image_Count(), count) << "the record made for the short file is released";
    fs::remove_all(folder);
}

TEST_F(TextureFileTest, SourcesAndQueuedLoadsGiveEqualImages)
{
    qvTdxOptions o;
    o.format = FMT_A8R8G8B8;
    o.levels = 0;
    o.attach = true;
    o.attached = {9, 8, 7};
    const std::vector<uint8_t> bytes = Write(Drawn(), o);
    const std::vector<uint8_t> expect = Level(Read(bytes, "memory"), 0, 256, 64);

    std::vector<uint8_t> deflated;
    // The reader gets raw deflate data, and the inflated size is handed separately to the stream
    // below.
    ASSERT_TRUE(qv_Zip_DeflateRaw(bytes.data(), bytes.size(), 6, deflated));
    qvDataStream stream;
    qv_DataStream_Init(&stream, deflated.data(), deflated.size(), bytes.size());
    qvImage* streamed = qv_Image_NewRecord("stream");
    made.push_back(streamed);
    ASSERT_TRUE(qv_Image_ReadTdxFromStream(&stream, streamed)) << qv_Image_LastFileError();
    // The stream is freed before the checks, so the texture and the attached bytes must not depend
    // on it.
    qv_DataStream_Free(&stream);
    EXPECT_EQ(Level(streamed, 0, 256, 64), expect);
    EXPECT_EQ(streamed->attached, o.attached);

    const std::string path = (std::filesystem::temp_directory_path() / ("queued" + std::to_string(getpid()))).string();
    std::ofstream(path + ".tdx", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    qv_Image_InstallFileReaders();
    // Until the matching end call, a load returns its record before the file has been read, so a
    // non-null result says nothing about the file yet.
    qv_ImageLoader_BeginAsync();
    qvImage* queued = qv_Image_LoadTdx(path.c_str());
    ASSERT_TRUE(queued);
    made.push_back(queued);
    // Size, texture and flags are filled in for the loader's sake later than the call, so nothing
    // of the image is examined before this wait.
    qv_Image_WaitForLoader(queued);
    qv_ImageLoader_EndAsync(true);
    // The flags byte is shared with the loader thread, hence the atomic read.
    EXPECT_NE(std::atomic_ref<uint8_t>(queued->flags4).load() & QV_IMG4_LOADED, 0);
    EXPECT_EQ(queued->width, 64);
    ASSERT_TRUE(queued->texture);
    EXPECT_EQ(Level(queued, 0, 256, 64), expect);
    EXPECT_TRUE(queued->pendingBytes.empty());
    EXPECT_EQ(queued->attached, o.attached);

    // A queued file that fails to read is drawn with one white texel.
    std::ofstream(path + ".tdx", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 40);
    qv_ImageLoader_BeginAsync();
    // The path now holds only 40 bytes, while level 0 alone needs 64 * 64 * 4 = 16384. The load
    // has to read the file again and not hand back the image made from this path before.
    qvImage* broken = qv_Image_LoadTdx(path.c_str());
    // Unlike a direct load, which answers null for a short file, a queued one has already given
    // its caller the record, so the failure shows only in the texture.
    ASSERT_TRUE(broken);
    made.push_back(broken);
    EXPECT_EQ(broken->width, 0) << "queued: no size before the loader has read it";
    qv_Image_WaitForLoader(broken);
    qv_ImageLoader_EndAsync(true);
    ASSERT_TRUE(broken->texture);
    EXPECT_EQ(broken->texture->width, 1);
    EXPECT_EQ(Level(broken, 0, 4, 1), std::vector<uint8_t>(4, 0xFF));
    std::remove((path + ".tdx").c_str());
}

// Texture files inside a signed archive mounted under "#TEXTURE": a compressed member and a
// stored one, each loaded by name at once and queued on the loader, give the picture the plain
// file gives.
TEST_F(TextureFileTest, MembersOfASignedArchiveLoadAtOnceAndQueued)
{
    qvTdxOptions o;
    o.format = FMT_A8R8G8B8;
    o.levels = 0;
    const std::vector<uint8_t> bytes = Write(Drawn(), o);
    const std::vector<uint8_t> expect = Level(Read(bytes, "plain"), 0, 256, 64);
    WadTestKit::UseTestKey key;
    // Both members hold the same bytes and differ only in packing, so one expected picture serves
    // for both.
    const std::vector<uint8_t> archive = WadTestKit::Pack({{"Cards\\Packed.tdx", bytes}, {"Cards\\Stored.tdx", bytes, WadWriter::Packing::Stored}});
    ASSERT_EQ(qv_FileSystem_MountWadImage("TEXTURES_TEST", archive.data(), archive.size(), "TESTS", "#TEXTURE", 5), 0);
    std::string resolved;
    ASSERT_TRUE(qv_FileSystem_ResolvePath("Cards\\Packed", "#TEXTURE", qvExtensionList{"TDX"}, resolved));
    {
        // Makes sure that the first member really is compressed, so the loop below covers both
        // ways of reading. The scope closes the file before the loads begin.
        FilePtr member(qv_File_Open(resolved, "rb"));
        ASSERT_TRUE(member);
        EXPECT_TRUE(member->compressedMember);
    }
    qv_Image_InstallFileReaders();
    for (bool queued : {false, true}) {
        for (const char* name : {"Cards\\Packed", "Cards\\Stored"}) {
            if (queued) qv_ImageLoader_BeginAsync();
            qvImage* image = qv_Image_Load(name);
            if (queued && image) qv_Image_WaitForLoader(image);
            // The queue is ended before the fatal checks, so a failed one does not leave the
            // loader in its queued state for later tests.
            if (queued) qv_ImageLoader_EndAsync(true);
            ASSERT_TRUE(image) << name << ": " << qv_Image_LastFileError();
            EXPECT_EQ(image->width, 64) << name;
            ASSERT_TRUE(image->texture) << name;
            EXPECT_EQ(Level(image, 0, 256, 64), expect) << name << (queued ? " queued" : " at once");
            // The last reference goes here, so the queued pass starts without the image of the
            // direct pass; these images therefore stay out of made.
            EXPECT_EQ(qv_Image_Release(image), 0);
        }
    }
    EXPECT_EQ(qv_FileSystem_UnmountWad("TEXTURES_TEST"), 1);
}

TEST_F(TextureFileTest, DamagedFilesGiveNoImageAndALogLine)
{
    const qvPicture picture = Drawn(16, 16);
    qvTdxOptions plain;
    plain.format = FMT_A8R8G8B8;
    plain.levels = 0;
    plain.attach = true;
    plain.attached = std::vector<uint8_t>(10, 1);
    qvTdxOptions dxt;
    dxt.format = FMT_DXT5;
    dxt.levels = 0;
    qvTdxOptions pal;
    pal.format = FMT_P8;
    qvTdxOptions jpeg;
    jpeg.jpeg = true;
    jpeg.format = FMT_X8R8G8B8;
    // Each mutation overwrites bytes of a good file in place, low byte first: 0x39, 0x30 is format
    // 12345, and height 32 over 16 rows of data makes the levels run past the end.
    struct Mutation {
        const char* what;
        size_t at; // byte to change (the attached length sits at 16)
        std::vector<uint8_t> value;
    } mutations[] = {
        {"old version", 0, {0x00, 0x01}},
        {"width 0", 2, {0, 0}},
        {"width 65535", 2, {0xFF, 0xFF}},
        {"levels 65535", 6, {0xFF, 0xFF}},
        {"levels 0", 6, {0, 0}},
        {"unknown format", 12, {0x39, 0x30, 0, 0}},
        {"R3G3B2 is outside the table", 12, {27, 0, 0, 0}},
        {"attached block of 4 GB", 16, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"height doubled", 4, {32, 0}},
    };
    int refused = 0;
    for (const qvTdxOptions* o : {&plain, &dxt, &pal, &jpeg}) {
        const std::vector<uint8_t> good = Write(picture, *o);
        // The undamaged file must read first, so that each refusal below is due to the damage.
        ASSERT_TRUE(Read(good)) << qv_Image_LastFileError();
        // Every cut of the file short of its end.
        for (size_t n = 0; n < good.size(); n += (n < 64 ? 1 : 7)) {
            // The cuts run from an empty file in single bytes through the first 64, where the
            // header fields lie, and then in steps of 7.
            const std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
            std::string before = "none";
            // Plants a known text, so a changed text proves that this very read logged something
            // and not an earlier one.
            qv_Image_FileError("%s", before.c_str());
            EXPECT_EQ(Read(cut), nullptr) << "format " << o->format << " cut at " << n;
            EXPECT_NE(qv_Image_LastFileError(), before) << "format " << o->format << " cut at " << n;
            ++refused;
        }
        for (const Mutation& m : mutations) {
            // Without an attached block, offset 16 is already palette, level or JPEG data and not
            // a length.
            if (m.at == 16 && !o->attach) continue;
            if (o->jpeg && (m.at == 6 || m.at == 12)) continue; // a JPEG file's levels and format are not read
            std::vector<uint8_t> bad = good;
            std::copy(m.value.begin(), m.value.end(), bad.begin() + long(m.at));
            qv_Image_FileError("none");
            EXPECT_EQ(Read(bad), nullptr) << m.what << " format " << o->format;
            EXPECT_NE(qv_Image_LastFileError(), "none") << m.what;
            if (m.at == 0) {
                // Bytes 0x00, 0x01 are the version 0x0100, low byte first.
                EXPECT_NE(qv_Image_LastFileError().find("0x100"), std::string::npos) << "the log line names the version";
            }
        }
    }
    {
        // A JPEG stream with its middle scrambled.
        std::vector<uint8_t> bad = Write(picture, jpeg);
        // The first half stays whole, so the reader gets as far as handing the stream to the
        // decoder, and the last two bytes keep the end marker. The filler is fixed, so each run
        // sees the same damage: byte 100 would be 3700 % 256 = 116.
        for (size_t i = bad.size() / 2; i < bad.size() - 2; ++i) bad[i] = uint8_t(i * 37);
        const std::vector<uint8_t> exact(bad);
        qvImage* image = qv_Image_NewRecord("scrambled");
        qv_Image_ReadTdxFromMemory(exact.data(), exact.size(), image); // decodes or refuses, never crashes
        // Released whether the read succeeded or not, which is why this case does not go through
        // Read.
        qv_Image_Release(image);
    }
    // Guards against loops that ran empty: the A8R8G8B8 file alone, with 1024 bytes in level 0,
    // gives more than 200 cuts.
    EXPECT_GT(refused, 100);
}

} // namespace
