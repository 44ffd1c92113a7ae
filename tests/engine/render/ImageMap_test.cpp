// Image maps, PNG pictures, sub-images and loading by name on the fake device: every file pixel
// format with every coding reads back the picture imgpack's writer stored, frame chains and their
// shared count, cube maps, the chunk errors, names under "#TEXTURE" found once whatever their case
// or extension, and damaged files refused without reading past their bytes.
#include "ImgWriter.h"

#include "engine/data/FileSystem.h"
#include "engine/data/MountTable.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/ImageCodings.h"
#include "engine/render/ImageMap.h"
#include "engine/render/PixelConvert.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextureFile.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace QV;

namespace {

// Builds a test picture, colour 0xAARRGGBB, row by row from the top. With colours above 0 it is
// made of flat 4 x 4 blocks in opaque colours, at most that many; 37 is odd, so two indices below
// 256 cannot share a red value. The block at x = 4, y = 4 has i = 1 + 3 = 4, giving red 148, green
// 364 % 256 = 108 and blue 52. A 64 x 64 picture reaches only i = 15 + 45 = 60, so asking for 200
// colours yields 61, still more than 16.
qvPicture Drawn(int w = 64, int h = 64, int colours = 0)
{
    qvPicture p;
    p.width = w, p.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (colours) {
                const uint32_t i = uint32_t((x / 4 + y / 4 * 3) % colours);
                p.argb.push_back(0xFF000000u | (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 13 % 256));
                continue;
            }
            // Flat stretches as well as edges, so runs and codes of every kind appear.
            const uint32_t a = (x / 16) % 2 ? 255u : uint32_t(y * 4);
            // The four fields stay inside their bytes up to 64 x 64, where the largest are alpha
            // 252 or 255, red 224, green 189 and blue 240. A larger picture lets them run into
            // each other, so the 256 x 256 atlas below serves for names and rectangles, not for
            // comparing texels.
            p.argb.push_back(a << 24 | uint32_t(x / 8 * 32) << 16 | uint32_t(y * 3) << 8 | uint32_t((x / 4 + y / 4) * 8));
        }
    return p;
}

// Gives each test a fresh fake device with the file readers installed, and owns one reference for
// every entry in its list of images.
class ImageMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_Image_InstallFileReaders();
    }
    void TearDown() override
    {
        // An image loaded twice stands in the list twice and is released twice, so entries match
        // references, not images. The device is unset last, before the member itself is destroyed,
        // so no global pointer to it outlives the test.
        for (qvImage* i : made) qv_Image_Release(i);
        qv_Gfx_SetDevice(nullptr);
    }
    // Reads a file through a private copy whose heap block ends with the data, so a memory checker
    // can notice a read even one byte beyond it. The copy dies on return, which also means a
    // returned image cannot lean on the file's bytes. A successful read enters the list for
    // TearDown; a test that releases such an image itself must take it out again.
    qvImage* Read(const std::vector<uint8_t>& bytes, const char* name = "map")
    {
        const std::vector<uint8_t> exact(bytes);
        qvImage* image = qv_Image_ReadIMGChunks(exact.size(), name, exact.data());
        if (image) made.push_back(image);
        return image;
    }
    // A refusal by the writer fails the calling test with the writer's own reason, but the test
    // carries on with whatever bytes there are.
    static std::vector<uint8_t> File(const std::vector<qvImgFrame>& frames)
    {
        std::vector<uint8_t> bytes;
        std::string why;
        EXPECT_TRUE(qv_Img_Write(frames, "", bytes, why)) << why;
        return bytes;
    }
    // The texel at (x, y) of face 0, level 0, as 0xAARRGGBB.
    static uint32_t Texel(qvImage* image, int x, int y, int face = 0)
    {
        // Locks the whole level and decodes a 1 x 1 block in the texture's own format, so tests
        // compare 32-bit colours whatever the device format is. With a pitch of 256 and 4 bytes
        // per pixel, texel (3, 2) starts at 2 * 256 + 12 = 524. A refused lock returns 0xDEADBEEF
        // as a marker and leaves nothing to unlock.
        qvLockedRect r;
        if (image->texture->LockRect(0, face, r, LOCK_READONLY) != GFX_OK) return 0xDEADBEEF;
        std::vector<uint32_t> one(1);
        const int bpp = qv_Pixel_Bytes(image->texture->format);
        qv_Pixel_Decode(image->texture->format, static_cast<uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch) + size_t(x * bpp), size_t(bpp), 1, 1, {}, one.data());
        image->texture->UnlockRect(0, face);
        return one[0];
    }
    FakeGfxDevice device;
    std::vector<qvImage*> made;
};

TEST_F(ImageMapTest, EveryFormatAndCodingReadsBackThePicture)
{
    // Eight formats with four method values make 32 files of 4096 texels. Formats 7 and 10 are
    // left out because the reader refuses them, which the chunk error table below checks.
    for (uint8_t format : {0, 1, 2, 3, 4, 5, 6, 9})
        for (int method : {-1, 0, 1, 2}) {
            qvImgFrame f;
            // Formats 3 and 4 need pictures of few colours: the one for 3 stays within 16, the one
            // for 4 goes past 16. The others get the picture with a varying alpha.
            f.picture = format == 3 ? Drawn(64, 64, 16) : format == 4 ? Drawn(64, 64, 200)
                                                                      : Drawn();
            f.fileFormat = format;
            f.method = method;
            qvImage* image = Read(File({f}));
            ASSERT_TRUE(image) << "format " << int(format) << " method " << method << ": " << qv_Image_LastFileError();
            EXPECT_EQ(image->pixelType, qv_ImageMap_Format(format));
            const std::vector<uint32_t> palette = format == 3 || format == 4 ? qv_Img_Palette(f.picture, format) : std::vector<uint32_t>{};
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const uint32_t p = f.picture.At(x, y), t = Texel(image, x, y);
                    // The mask keeps only the channels a format can carry: 0 and 5 drop alpha, 2
                    // has nothing but alpha. Format 9 keeps alpha and one grey level taken from
                    // red, so 0xFF402010 must read back as 0xFF404040, because 0x40 * 0x010101 =
                    // 0x404040.
                    uint32_t want, mask = 0xFFFFFFFFu;
                    switch (format) {
                    case 0:
                    case 5: want = p, mask = 0x00FFFFFF; break;
                    case 2: want = p & 0xFF000000u, mask = 0xFF000000u; break;
                    case 9: want = (p & 0xFF000000u) | ((p >> 16 & 0xFF) * 0x010101u); break;
                    case 3:
                    case 4: want = p, mask = 0x00FFFFFF; break; // entry 0 is the cut-out colour
                    default: want = p; break;
                    }
                    // An assertion rather than an expectation, so a broken decoder reports its
                    // first wrong texel and not thousands of them.
                    ASSERT_EQ(t & mask, want & mask) << "format " << int(format) << " method " << method << " at " << x << "," << y;
                }
            (void)palette;
        }
}

TEST_F(ImageMapTest, FramesCubesAndChunkErrors)
{
    // This frame, with its three attached bytes, is the model for the chain, the cube and the
    // embedded image below.
    qvImgFrame f;
    f.picture = Drawn(8, 8);
    f.attach = true;
    f.attached = {4, 5, 6};
    {
        const size_t before = qv_Image_Count();
        qvImage* head = qv_Image_ReadIMGChunks(0, "x", nullptr);
        EXPECT_EQ(head, nullptr);
        const std::vector<uint8_t> bytes = File({f, f, f});
        // Called directly and not through Read, because this block releases the chain itself and
        // TearDown must not do so again.
        head = qv_Image_ReadIMGChunks(bytes.size(), "x", bytes.data());
        ASSERT_TRUE(head);
        ASSERT_TRUE(head->nextFrame && head->nextFrame->nextFrame);
        EXPECT_EQ(head->name, "x");
        EXPECT_EQ(head->nextFrame->name, "x #1");
        EXPECT_EQ(head->nextFrame->nextFrame->name, "x #2");
        EXPECT_NE(head->nextFrame->flags2 & QV_IMG2_FRAME, 0);
        EXPECT_EQ(head->attached, f.attached);
        qvImage* third = head->nextFrame->nextFrame;
        // The count goes 1, 2, 1, 0, whichever frame is passed in. At 0 the whole chain is gone,
        // so neither pointer may be used afterwards; the image count returning to its old value
        // shows that the later frames went with the head.
        EXPECT_EQ(qv_Image_AddRef(third), 2) << "frames share the head's count";
        EXPECT_EQ(qv_Image_Release(head), 1);
        EXPECT_EQ(qv_Image_Release(third), 0) << "releasing any frame releases the head";
        EXPECT_EQ(qv_Image_Count(), before);
    }
    {
        std::vector<qvImgFrame> faces(7, f);
        for (int i = 0; i < 7; ++i) {
            // Seven frames are marked as cube faces and painted with reds 0, 30, 60 and so on, so
            // a face stored in the wrong place shows at once. The seventh, red 180, belongs to no
            // face that is checked.
            faces[size_t(i)].flagsA |= QV_IMGA_CUBE;
            for (uint32_t& p : faces[size_t(i)].picture.argb) p = 0xFF000000u | uint32_t(i * 30) << 16;
        }
        std::vector<uint8_t> bytes = File(faces);
        // The seventh chunk ends the file: what follows it is never read.
        bytes.resize(bytes.size() - 8);
        // The closing 8-byte tag is replaced by 40 bytes of 0xEE. Reading on would meet an unknown
        // tag, which is an error, so a successful read proves that the reader stopped.
        bytes.insert(bytes.end(), 40, 0xEE);
        qvImage* cube = Read(bytes);
        ASSERT_TRUE(cube) << qv_Image_LastFileError();
        EXPECT_EQ(cube->dimension, 4u);
        // The faces become one texture, not a chain of frames.
        EXPECT_EQ(cube->nextFrame, nullptr);
        EXPECT_TRUE(cube->texture->cube);
        for (int face = 0; face < 6; ++face) EXPECT_EQ(Texel(cube, 3, 3, face) >> 16 & 0xFF, uint32_t(face * 30)) << face;
    }
    // Each case overwrites the bytes at one offset of a good file and names the error it must
    // leave. Numbers are little-endian: 01 01 00 00 is 257, one more than the 8 * 8 * 4 = 256
    // bytes the picture may take. A width of 0 ends in the same error 41.
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> value;
        int error;
    } cases[] = {
        {"data size above width x height x 4", 16, {0x01, 0x01, 0, 0}, 41},
        {"an unknown chunk", 0, {'I', 'M', 'A', 'G', 'E', 'B', 'A', 'D'}, 59},
        {"file format 7", 12, {7}, 24},
        {"file format 10", 12, {10}, 24},
        {"width 0", 20, {0, 0}, 41},
    };
    for (const Case& c : cases) {
        qvImgFrame plain;
        plain.picture = Drawn(8, 8);
        std::vector<uint8_t> bytes = File({plain});
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + long(c.at));
        // Cleared first, so an error left by the case before cannot pass for this one.
        qv_SetLastError(0);
        EXPECT_EQ(Read(bytes), nullptr) << c.what;
        EXPECT_EQ(qv_GetLastError(), c.error) << c.what;
    }
    // The first chunk's attached block, found inside any block of memory, as a CPU image.
    {
        std::vector<uint8_t> pack = {'h', 'e', 'a', 'd', 'e', 'r'};
        const std::vector<uint8_t> one = File({f});
        // The file now starts at byte 6, so it has to be found by its contents, not at the start
        // or at an aligned address.
        pack.insert(pack.end(), one.begin(), one.end());
        qvImage* embedded = qv_Image_ReadEmbeddedImageMap(pack.data(), pack.size(), "embedded");
        ASSERT_TRUE(embedded) << qv_Image_LastFileError();
        // Added by hand, since this reader is not reached through Read.
        made.push_back(embedded);
        EXPECT_NE(embedded->flags3 & QV_IMG3_CPU, 0);
        EXPECT_EQ(embedded->attached, f.attached);
        EXPECT_FALSE(embedded->cpuPixels.empty());
        // The same picture without an attached block: a whole, readable file still gives no image
        // here.
        qvImgFrame bare = f;
        bare.attach = false;
        const std::vector<uint8_t> without = File({bare});
        EXPECT_EQ(qv_Image_ReadEmbeddedImageMap(without.data(), without.size(), "bare"), nullptr);
    }
    // Tags compare without regard to case; a name chunk changes nothing.
    std::vector<uint8_t> lower;
    std::string why;
    ASSERT_TRUE(qv_Img_Write({f}, "named", lower, why));
    // The last 8 bytes are the closing tag, the only one lowered; a digit passes through tolower
    // unchanged.
    for (size_t i = lower.size() - 8; i < lower.size(); ++i) lower[i] = uint8_t(std::tolower(lower[i]));
    qvImage* named = Read(lower, "named");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->width, 8);
}

TEST_F(ImageMapTest, PngSubImagesFormatNamesAndNames)
{
    const qvPicture picture = Drawn(16, 16);
    for (bool alpha : {false, true}) {
        // The writer's alpha choice decides the image's pixel type. Without alpha the top byte has
        // no defined source, so the mask leaves it out of the comparison.
        const std::vector<uint8_t> png = qv_Png_Encode(picture, alpha);
        qvImage* image = qv_Image_CreateFromPNG(png.data(), png.size());
        ASSERT_TRUE(image);
        made.push_back(image);
        EXPECT_EQ(image->name, "png");
        EXPECT_EQ(image->pixelType, alpha ? QV_IMAGE_ARGB8888 : QV_IMAGE_RGB);
        // Every texel, rows copied whole or pixel by pixel alike.
        const uint32_t mask = alpha ? 0xFFFFFFFFu : 0xFFFFFFu;
        // Wrong texels are counted and checked once, giving one message per picture instead of up
        // to 256.
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) wrong += (Texel(image, x, y) & mask) != (picture.At(x, y) & mask) ? 1 : 0;
        EXPECT_EQ(wrong, 0) << (alpha ? "with alpha" : "opaque");
        std::vector<uint8_t> cut(png.begin(), png.begin() + long(png.size() / 2));
        EXPECT_EQ(qv_Image_CreateFromPNG(cut.data(), cut.size()), nullptr);
    }
    // 13 and 44 are gaps between valid numbers, and 55 lies above 53, the highest one named here.
    EXPECT_STREQ(qv_Image_FormatName(44), "QV_IMAGE_INVALID");
    EXPECT_STREQ(qv_Image_FormatName(13), "QV_IMAGE_INVALID");
    EXPECT_STREQ(qv_Image_FormatName(55), "QV_IMAGE_INVALID");
    EXPECT_STREQ(qv_Image_FormatName(5), "QV_IMAGE_8888");
    EXPECT_STREQ(qv_Image_FormatName(53), "QV_IMAGE_NULL");
    EXPECT_EQ(qv_Image_Release(nullptr), 0);

    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("texnames" + std::to_string(getpid()));
    fs::create_directories(folder / "Cards");
    qvTdxOptions o;
    o.format = FMT_A8R8G8B8;
    std::vector<uint8_t> tdx;
    std::string why;
    ASSERT_TRUE(qv_Tdx_Write(Drawn(256, 256), o, tdx, why));
    // The stream is a temporary, closed and flushed at the end of the statement, so the file is
    // complete before anything loads it.
    std::ofstream(folder / "Cards" / "atlas.tdx", std::ios::binary).write(reinterpret_cast<const char*>(tdx.data()), std::streamsize(tdx.size()));
    qvImgFrame f;
    f.picture = Drawn(8, 8);
    const std::vector<uint8_t> img = File({f});
    std::ofstream(folder / "Cards" / "frame.img", std::ios::binary).write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
    std::ofstream(folder / "Cards" / "other.png", std::ios::binary) << "not an image map";
    ASSERT_EQ(qv_FileSystem_MountFolder(folder.string(), "#TEXTURE"), 0);

    qvImage* a = qv_Image_Load("Cards\\atlas");
    ASSERT_TRUE(a) << qv_Image_LastFileError();
    made.push_back(a);
    qvImage* again = qv_Image_Load("CARDS\\ATLAS.IMG"); // another case and the other extension
    ASSERT_EQ(again, a);
    made.push_back(again);
    EXPECT_EQ(a->references, 2);
    // Asked for as .tdx but stored as .img; the width of 8 shows that the right file was found.
    qvImage* frame = qv_Image_Load("cards\\frame.tdx");
    ASSERT_TRUE(frame);
    made.push_back(frame);
    EXPECT_EQ(frame->width, 8);
    EXPECT_NE(frame->flags4 & QV_IMG4_LOADED, 0);
    EXPECT_EQ(qv_Image_Load("Cards\\other.png"), nullptr);
    EXPECT_EQ(qv_Image_Load("Cards\\missing"), nullptr);

    // The atlas is looked up by name, found already loaded, and gains one reference. The rectangle
    // is drawn in by one texel on each side so that filtering does not pick up neighbours: 0 + 1 =
    // 1 and 0 + 32 - 1 = 31, each over 256.
    qvImage* sub = qv_Image_CreateSubImage("corner", "Cards\\atlas", 0, 0, 32, 32);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->source, a);
    EXPECT_EQ(a->references, 3);
    const float expect[4] = {1.0f / 256, 1.0f / 256, 31.0f / 256, 31.0f / 256};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(sub->subRect[i], expect[i]);
    EXPECT_EQ(qv_Image_Release(sub), 0);
    EXPECT_EQ(a->references, 2) << "releasing the sub-image releases its atlas reference";

    // The name a caller asked for is the tail of the resolved name, whatever its separators; a
    // request the name does not end with (another extension) marks nothing.
    EXPECT_STREQ(qv_Image_RequestedName(a), "Cards/atlas");
    EXPECT_EQ(qv_Image_RequestedName(frame), nullptr);
    // The match ignores case, but the spelling returned is that of the image's own name. A text
    // longer than the name cannot be its tail, so the earlier mark stays.
    qv_Image_SetRequestedName("ATLAS", a);
    EXPECT_STREQ(qv_Image_RequestedName(a), "atlas");
    qv_Image_SetRequestedName("longer than the name of the atlas image, whatever its folder is", a);
    EXPECT_STREQ(qv_Image_RequestedName(a), "atlas");

    // A sub-image listed by the mount table, with no file of its own, is made from its atlas
    // with the one-texel inset, found again by its name, and holds one atlas reference.
    qvMountEntry icon;
    icon.fileName = "#TEXTURE:Cards\\Icon_Mana.IMG";
    icon.hasExtra = true;
    icon.extraKind = QV_MOUNT_EXTRA_ATLAS;
    // The two packed fields run in opposite order: position has x in the low half and y in the
    // high half, while size has the width high and the height low. This is x 16, y 32, width 64,
    // height 48, hence the edges 17, 33, 16 + 64 - 1 = 79 and 32 + 48 - 1 = 79 checked below.
    icon.position = 16u | 32u << 16;
    icon.size = 64u << 16 | 48u;
    icon.atlasName = "Cards\\atlas";
    qv_MountTable_AddEntry(icon);
    qvMountEntry broken = icon;
    broken.fileName = "#TEXTURE:Cards\\Lost.IMG";
    broken.atlasName = "Cards\\no_such_atlas";
    qv_MountTable_AddEntry(broken);
    qvImage* mana = qv_Image_Load("Cards\\Icon_Mana");
    ASSERT_TRUE(mana);
    made.push_back(mana);
    EXPECT_EQ(mana->source, a);
    EXPECT_EQ(mana->width, 64);
    EXPECT_EQ(mana->height, 48);
    const float rect[4] = {17.0f / 256, 33.0f / 256, 79.0f / 256, 79.0f / 256};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(mana->subRect[i], rect[i]);
    EXPECT_EQ(a->references, 3);
    // The full name with its prefix, another separator and another case must still reach the same
    // image.
    qvImage* manaAgain = qv_Image_Load("#TEXTURE:CARDS/icon_mana.img");
    EXPECT_EQ(manaAgain, mana);
    made.push_back(manaAgain);
    EXPECT_EQ(mana->references, 2);
    EXPECT_EQ(a->references, 4); // a sub-image's count is followed to its atlas
    EXPECT_STREQ(qv_Image_RequestedName(mana), "Cards\\Icon_Mana");
    EXPECT_EQ(qv_Image_Load("Cards\\Lost"), nullptr) << "a missing atlas gives no sub-image";
    // Bad entries give none with a log line: a rectangle leaving its atlas, atlases in a circle.
    qvMountEntry outside = icon;
    outside.fileName = "#TEXTURE:Cards\\Outside.IMG";
    // x is 250 and y is 0, so the right edge would be 40250 in an atlas 256 wide. A width of 40000
    // would also turn negative in a signed 16-bit number, so it tests the range check from both
    // sides.
    outside.position = 250u;
    outside.size = 40000u << 16 | 8u;
    qv_MountTable_AddEntry(outside);
    EXPECT_EQ(qv_Image_Load("Cards\\Outside"), nullptr);
    EXPECT_NE(qv_Image_LastFileError().find("not inside its atlas"), std::string::npos) << qv_Image_LastFileError();
    qvMountEntry circle = icon;
    circle.fileName = "#TEXTURE:Cards\\Circle.IMG";
    // The entry names itself as its atlas; the loader has to give up at a depth limit instead of
    // recursing for ever.
    circle.atlasName = "Cards\\Circle";
    qv_MountTable_AddEntry(circle);
    EXPECT_EQ(qv_Image_Load("Cards\\Circle"), nullptr);
    EXPECT_NE(qv_Image_LastFileError().find("levels deep"), std::string::npos) << qv_Image_LastFileError();
    EXPECT_EQ(a->references, 4) << "the refused sub-images hold nothing";
    // The mount table is global, so entries left in it would be seen by later tests.
    qv_MountTable_ClearEntries();
    qv_FileSystem_UnmountFolder(folder.string());
    fs::remove_all(folder);
}

TEST_F(ImageMapTest, DamagedFilesGiveNoImage)
{
    // Twelve small files, three formats by four methods, each with an attached block so that its
    // bytes are damaged too.
    std::vector<std::vector<uint8_t>> files;
    for (uint8_t format : {1, 3, 6})
        for (int method : {-1, 0, 1, 2}) {
            qvImgFrame f;
            f.picture = format == 3 ? Drawn(16, 16, 16) : Drawn(16, 16);
            f.fileFormat = format;
            f.method = method;
            f.attach = true;
            f.attached = {1, 2, 3};
            files.push_back(File({f}));
        }
    for (const std::vector<uint8_t>& good : files) {
        // The undamaged file must load first, or the refusals below would prove nothing.
        ASSERT_TRUE(Read(good));
        for (size_t n = 0; n < good.size(); ++n) {
            // The message is set to a known text before each cut, so every refusal has to log one
            // of its own. Even a file lacking just its last byte is refused.
            qv_Image_FileError("none");
            EXPECT_EQ(Read(std::vector<uint8_t>(good.begin(), good.begin() + long(n))), nullptr) << "cut at " << n;
            EXPECT_NE(qv_Image_LastFileError(), "none") << "cut at " << n;
        }
        // Every coded byte changed in turn decodes, or is refused, inside its bytes.
        for (size_t i = 28; i < good.size() - 8; ++i) {
            std::vector<uint8_t> bad = good;
            bad[i] ^= 0xA5;
            if (qvImage* image = Read(bad)) {
                // Read has just listed this image, so it is the last entry. Releasing it at once
                // keeps the loop from piling up one image per byte.
                made.pop_back();
                qv_Image_Release(image);
            }
        }
    }
    // A tree coding whose bits end early, and a plane table pointing past the data.
    qvImgFrame f;
    f.picture = Drawn(16, 16);
    f.fileFormat = 6;
    f.method = 1;
    std::vector<uint8_t> bytes = File({f});
    // Byte 28 is where the coded data starts. The size now claims 65535 bytes, far more than a 16
    // x 16 picture has even uncoded, 1024.
    bytes[28] = 0xFF, bytes[29] = 0xFF; // the alpha plane's size
    EXPECT_EQ(Read(bytes), nullptr);
}

} // namespace
