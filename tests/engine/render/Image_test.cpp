// Images as device resources on the fake device: the format table and its fallbacks, sizes on
// power-of-two devices, locking and its errors, pixel writes per format, palettes, and the
// release and re-making of targets around a device reset.
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace QV;

namespace {

// Lends each test a fresh fake device. Images handed to Keep are released at the end, before the
// device is unset.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
    }
    void TearDown() override
    {
        for (qvImage* i : made) qv_Image_Release(i);
        qv_Gfx_SetDevice(nullptr);
    }
    // Passes null through, so a test can wrap a creation call whether or not it succeeds.
    qvImage* Keep(qvImage* i)
    {
        if (i) made.push_back(i);
        return i;
    }
    FakeGfxDevice device;
    std::vector<qvImage*> made;
};

// Needs no fixture, because the table is consulted without a device. One pixel type maps to
// several formats by use and by the two switches: type 2 is X8R8G8B8 as a target, DXT1 when
// compressed, and as a texture X8R8G8B8 or R5G6B5 depending on true colour. For type 4, one-bit
// alpha fits DXT1 while full alpha needs DXT5. A pair with no format, such as type 6 as a target,
// gives FMT_UNKNOWN.
TEST(ImageFormats, TableOfPixelTypeAndUse)
{
    struct Case {
        uint8_t type;
        qvFormatUse use;
        bool oneBit, trueColour;
        uint32_t format;
    } cases[] = {
        {1, QV_USE_TEXTURE, false, false, FMT_A8L8},
        {12, QV_USE_CPU, false, false, FMT_A8},
        {2, QV_USE_TARGET, false, false, FMT_X8R8G8B8},
        {2, QV_USE_COMPRESSED, false, false, FMT_DXT1},
        {2, QV_USE_TEXTURE, false, true, FMT_X8R8G8B8},
        {2, QV_USE_TEXTURE, false, false, FMT_R5G6B5},
        {4, QV_USE_COMPRESSED, true, false, FMT_DXT1},
        {4, QV_USE_COMPRESSED, false, false, FMT_DXT5},
        {5, QV_USE_TEXTURE, false, false, FMT_A4R4G4B4},
        {5, QV_USE_TEXTURE, false, true, FMT_A8R8G8B8},
        {6, QV_USE_TARGET, false, false, FMT_UNKNOWN},
        {7, QV_USE_CPU, false, false, FMT_R3G3B2},
        {7, QV_USE_TEXTURE, false, false, FMT_R5G6B5},
        {11, QV_USE_TEXTURE, true, true, FMT_A8R8G8B8},
        {10, QV_USE_TEXTURE, false, false, FMT_R5G6B5},
        {11, QV_USE_CPU, false, false, FMT_P8},
        {19, QV_USE_TARGET, false, false, FMT_A8},
        {21, QV_USE_TARGET, false, false, FMT_R5G6B5},
        {38, QV_USE_TARGET, false, false, FMT_A16B16G16R16F},
        {41, QV_USE_TARGET, false, false, FMT_A32B32G32R32F},
        {53, QV_USE_TARGET, false, false, FMT_NULL},
        {15, QV_USE_TARGET, false, false, FMT_D24S8},
        {54, QV_USE_TARGET, false, false, FMT_INTZ},
    };
    for (const Case& c : cases) EXPECT_EQ(qv_Image_TableFormat(c.type, c.use, c.oneBit, c.trueColour, false), c.format) << int(c.type) << " use " << c.use;
    // Compressed rows are counted in blocks four texels wide. Width 2 rounds up to one DXT1 block
    // of 8 bytes, and width 16 is four DXT5 blocks of 16, so 64.
    EXPECT_EQ(qv_D3D_RowPitch(FMT_DXT1, 2), 8);
    EXPECT_EQ(qv_D3D_RowPitch(FMT_DXT5, 16), 64);
    EXPECT_EQ(qv_D3D_BytesPerPixel(FMT_R8G8B8), 3);
    // A DXT1 texel really takes half a byte, so this 1 is nominal; sizes have to come from the row
    // pitch.
    EXPECT_EQ(qv_D3D_BytesPerPixel(FMT_DXT1), 1);
}

TEST_F(ImageTest, FallbacksAreFollowedWhenFormatsAreRefused)
{
    // Refusals add up through the whole test, so each step walks one format further down the chain
    // and the order of the calls matters.
    device.RefuseFormat(FMT_A8R8G8B8);
    EXPECT_EQ(qv_Format_TextureFallback(FMT_A8R8G8B8, true), FMT_A4R4G4B4);
    device.RefuseFormat(FMT_A4R4G4B4);
    EXPECT_EQ(qv_Format_TextureFallback(FMT_A8R8G8B8, true), FMT_A1R5G5B5);
    device.RefuseFormat(FMT_A1R5G5B5);
    EXPECT_EQ(qv_Format_TextureFallback(FMT_A8R8G8B8, true), FMT_R5G6B5); // the common tail
    device.RefuseFormat(FMT_A8);
    EXPECT_EQ(qv_Format_TextureFallback(FMT_A8, false), FMT_DXT5);
    device.RefuseFormat(FMT_A16B16G16R16F);
    EXPECT_EQ(qv_Format_TargetFallback(FMT_A16B16G16R16F), FMT_A16B16G16R16);
    device.RefuseFormat(FMT_A16B16G16R16);
    // A target format has no common tail to fall back on: once both 16-bit formats are refused the
    // answer is FMT_UNKNOWN.
    EXPECT_EQ(qv_Format_TargetFallback(FMT_A16B16G16R16F), FMT_UNKNOWN);
    device.RefuseFormat(FMT_D24S8);
    device.RefuseFormat(FMT_D24X8);
    device.RefuseFormat(FMT_DF24);
    EXPECT_EQ(qv_Format_DepthFallback(FMT_D24S8), FMT_D16);
    // A format the device accepts is returned as it is.
    EXPECT_EQ(qv_Format_DepthFallback(FMT_D32F_LOCKABLE), FMT_D32F_LOCKABLE);

    // A refused target leaves the image without device objects and is no error.
    qvImage* hdr = Keep(qv_Image_Create("HDR target", 64, 32, QV_IMAGE_A16B16G16R16F, 0, QV_IMAGE_USE_TARGET));
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(hdr->surface, nullptr);
    // A size not a multiple of 4 is never DXT1.
    qvImage* odd = Keep(qv_Image_Create("odd", 6, 6, QV_IMAGE_RGB, 0, 0));
    // Compression is allowed again by hand, which leaves the 6 x 6 size as the reason for not
    // choosing DXT1, whose blocks are 4 x 4.
    odd->flags1 = uint8_t(odd->flags1 & ~QV_IMG1_NO_COMPRESSION);
    EXPECT_NE(qv_Image_ChooseFormat(*odd), FMT_DXT1);
    // A zero size gives no record at all, unlike a refused format.
    EXPECT_EQ(qv_Image_Create("empty", 0, 10, QV_IMAGE_RGB, 0, 0), nullptr);
}

TEST_F(ImageTest, PowerOfTwoDeviceRoundsUpAndMarksTheImage)
{
    // Has to be set before the images are made, since the texture size is settled at creation: 100
    // rounds up to 128 and 60 to 64.
    device.mutableCaps().pow2Textures = true;
    // A CPU image can be locked and filled with no texture behind it; Upload then makes the
    // texture and its lower levels.
    qvImage* cpu = Keep(qv_Image_CreateCPU("picture", 100, 60, QV_IMAGE_ARGB8888));
    ASSERT_NE(cpu, nullptr);
    ASSERT_EQ(qv_LockImgMap(cpu, -1), 0);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) EXPECT_EQ(qv_Image_SetPixel(cpu, x, y, 255, uint8_t(x), uint8_t(y), 7), 0);
    ASSERT_EQ(qv_Image_Unlock(cpu, -1), 0);
    ASSERT_EQ(qv_Image_Upload(cpu), 0);
    ASSERT_NE(cpu->texture, nullptr);
    EXPECT_EQ(cpu->texture->width, 128);
    EXPECT_EQ(cpu->texture->height, 64);
    EXPECT_TRUE(cpu->flags4 & QV_IMG4_POW2);
    EXPECT_GT(cpu->levels, 1);

    qvImage* tex = Keep(qv_Image_Create("plain", 100, 60, QV_IMAGE_ARGB8888, 0, 0));
    ASSERT_NE(tex->texture, nullptr);
    EXPECT_EQ(tex->texture->width, 128);
    EXPECT_TRUE(tex->flags4 & QV_IMG4_POW2);
    // A failed device call still returns the image, only without a texture. Trying again by hand
    // reports 11 while creation fails and 5 once there is no device.
    device.failCreate = true;
    qvImage* failed = Keep(qv_Image_Create("fails", 16, 16, QV_IMAGE_ARGB8888, 0, 0));
    EXPECT_EQ(failed->texture, nullptr);
    EXPECT_EQ(qv_Image_CreateDeviceObjects(failed), 11);
    qv_Gfx_SetDevice(nullptr);
    EXPECT_EQ(qv_Image_CreateDeviceObjects(failed), 5);
}

TEST_F(ImageTest, LockingErrorsPixelsAndMips)
{
    qvImage* image = Keep(qv_Image_Create("lockable", 8, 8, QV_IMAGE_ARGB8888, 0, 0));
    ASSERT_NE(image->texture, nullptr);
    // The errors tell the states apart: 24 for no image, 12 for unlocking what is not locked, 13
    // for locking twice.
    EXPECT_EQ(qv_Image_Unlock(nullptr, -1), 24);
    EXPECT_EQ(qv_LockImgMap(nullptr, -1), 24);
    EXPECT_EQ(qv_Image_Unlock(image, -1), 12);
    ASSERT_EQ(qv_LockImgMap(image, -1), 0);
    EXPECT_EQ(qv_LockImgMap(image, -1), 13);
    // Coordinates run from 0 to 7, so 8 and -1 are the nearest misses.
    EXPECT_EQ(qv_Image_SetPixel(image, 8, 0, 1, 2, 3, 4), 30); // outside
    EXPECT_EQ(qv_Image_SetPixel(image, -1, 0, 1, 2, 3, 4), 30);
    EXPECT_EQ(qv_Image_SetPixel(image, 7, 7, 0x40, 0x10, 0x20, 0x30), 0);
    uint32_t p;
    // The last texel lies 7 rows down and 7 * 4 = 28 bytes in. Copying it out avoids reading an
    // integer through a byte pointer.
    std::memcpy(&p, image->pixels + 7 * image->pitch + 28, 4);
    EXPECT_EQ(p, 0x40102030u);
    ASSERT_EQ(qv_Image_Unlock(image, -1), 0);
    // Pixels can be reached only between lock and unlock; the pointer from the earlier lock no
    // longer counts.
    EXPECT_EQ(qv_Image_SetPixel(image, 0, 0, 1, 2, 3, 4), 30); // not locked

    // Bare records on the stack reach refusals that a created image would not. They are not handed
    // to Keep, because they must not be released. Error 30 means the kind of image cannot be
    // locked; 12 here means there is nothing behind it to lock.
    qvImage cube = {};
    cube.dimension = 4;
    cube.pixelType = QV_IMAGE_ARGB8888;
    EXPECT_EQ(qv_LockImgMap(&cube, -1), 30);
    qvImage compressed = {};
    compressed.pixelType = QV_IMAGE_COMPRESSED;
    EXPECT_EQ(qv_LockImgMap(&compressed, 0), 30);
    qvImage odd = {};
    odd.dimension = 3;
    EXPECT_EQ(qv_LockImgMap(&odd, 0), 30);
    qvImage empty = {};
    empty.pixelType = QV_IMAGE_ARGB8888;
    EXPECT_EQ(qv_LockImgMap(&empty, 0), 12);
}

TEST_F(ImageTest, SetPixelPerDeviceFormat)
{
    // Each channel is cut to its top bits. In R5G6B5, red 255 gives 31 << 11 = 0xF800 and green
    // 128 gives 32 << 5 = 0x400, together 0xFC00. In A1R5G5B5, alpha 128 sets the top bit: 0x8000
    // + 0x7C00 + 0x200 = 0xFE00. A8L8 takes its grey from red.
    struct Case {
        uint32_t format;
        uint8_t a, r, g, b;
        uint32_t expected;
        int bytes;
    } cases[] = {
        {FMT_R5G6B5, 0, 255, 128, 0, 0xFC00, 2},
        {FMT_A1R5G5B5, 128, 255, 128, 0, 0xFE00, 2},
        {FMT_X1R5G5B5, 0, 255, 128, 0, 0x7E00, 2},
        {FMT_A4R4G4B4, 0xF0, 0x10, 0x20, 0x30, 0xF123, 2},
        {FMT_A8L8, 0x80, 0x11, 0, 0, 0x8011, 2},
        {FMT_A8, 0x7F, 0, 0, 0, 0x7F, 1},
        {FMT_X8R8G8B8, 9, 1, 2, 3, 0x010203, 3},
    };
    for (const Case& c : cases) {
        uint8_t memory[8] = {};
        qvImage image = {};
        image.width = image.height = 1;
        image.format = c.format;
        // A pixel pointer, a pitch and a format are enough for SetPixel to treat the record as
        // locked.
        image.pixels = memory;
        image.pitch = 4;
        image.bytesPerPixel = qv_D3D_BytesPerPixel(c.format);
        EXPECT_EQ(qv_Image_SetPixel(&image, 0, 0, c.a, c.r, c.g, c.b), 0);
        uint32_t got = 0;
        // Only the bytes that carry data are compared; for X8R8G8B8 that leaves out the unused
        // fourth one.
        std::memcpy(&got, memory, size_t(c.bytes));
        EXPECT_EQ(got, c.expected) << std::hex << c.format;
    }
    uint8_t memory[4] = {};
    qvImage dxt = {};
    dxt.width = dxt.height = 1;
    dxt.format = FMT_DXT1;
    dxt.pixels = memory;
    // Texels in a compressed block cannot be written singly, so the format itself is refused.
    EXPECT_EQ(qv_Image_SetPixel(&dxt, 0, 0, 1, 2, 3, 4), 69);
}

TEST_F(ImageTest, PalettesAndMipRegeneration)
{
    qvImage* pal = Keep(qv_Image_CreateCPU("palette", 4, 4, QV_IMAGE_PAL256));
    ASSERT_EQ(pal->palette.size(), 256u);
    EXPECT_EQ(pal->palette[7], 0xFF070707u); // grey until set
    const uint8_t colours[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Colours come as red, green, blue triples. Entries beyond the given count turn white, hence
    // 256 - 3 = 253.
    ASSERT_EQ(qv_Image_SetPalette(pal, colours, 3), 0);
    EXPECT_EQ(pal->palette[0], 0xFF010203u);
    EXPECT_EQ(pal->palette[2], 0xFF070809u);
    int white = 0;
    for (uint32_t e : pal->palette) white += e == 0xFFFFFFFFu;
    EXPECT_EQ(white, 253);
    // The flag is read while the palette is being set, so the colours have to be given again.
    // Entry 0 then becomes transparent.
    pal->flags1 |= QV_IMG1_ONE_BIT_ALPHA;
    qv_Image_SetPalette(pal, colours, 3);
    EXPECT_EQ(pal->palette[0] >> 24, 0u);
    std::vector<uint8_t> many(300 * 3, 9);
    EXPECT_EQ(qv_Image_SetPalette(pal, many.data(), 300), 0); // cut at 256
    qvImage* plain = Keep(qv_Image_Create("plain", 4, 4, QV_IMAGE_ARGB8888, 0, 0));
    EXPECT_EQ(qv_Image_SetPalette(plain, colours, 3), 74);

    // Unlocking regenerates the lower levels.
    qvImage* mipped = Keep(qv_Image_Create("mips", 16, 16, QV_IMAGE_ARGB8888, 0, 0));
    // With one level there would be nothing to regenerate and the count below would prove nothing.
    ASSERT_GT(mipped->levels, 1);
    const int mips = device.mipGenerations;
    ASSERT_EQ(qv_LockImgMap(mipped, -1), 0);
    ASSERT_EQ(qv_Image_Unlock(mipped, -1), 0);
    EXPECT_EQ(device.mipGenerations, mips + 1);
    qvImage* single = Keep(qv_Image_Create("single", 16, 16, QV_IMAGE_ARGB8888, 0, 0));
    single->flags2 |= QV_IMG2_SINGLE_LEVEL;
    // The flag was set after the texture had been made, so the device objects are dropped and
    // built again for it to take effect.
    qv_Image_ReleaseDeviceObjects(single);
    ASSERT_EQ(qv_Image_CreateDeviceObjects(single), 0);
    EXPECT_EQ(single->levels, 1);
    ASSERT_EQ(qv_LockImgMap(single, -1), 0);
    ASSERT_EQ(qv_Image_Unlock(single, -1), 0);
    EXPECT_EQ(device.mipGenerations, mips + 1); // one level: nothing to rebuild
}

TEST_F(ImageTest, ResetRebuildsEveryTargetAndDepthImage)
{
    qvPresentParams params;
    params.width = 320;
    params.height = 200;
    qv_Shader_SetRequiredPixelLevel(1);
    ASSERT_EQ(qv_Display_UseDevice(&device, params), 0);
    qvImage* target = Keep(qv_Image_Create("target", 64, 32, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET));
    qvImage* depth = Keep(qv_Image_Create("depth", 64, 32, QV_IMAGE_D24, 0, QV_IMAGE_USE_DEPTH));
    qvImage* floaty = Keep(qv_Image_Create("float", 16, 8, QV_IMAGE_R32F, 0, QV_IMAGE_USE_TARGET));
    qvImage* texture = Keep(qv_Image_Create("texture", 16, 16, QV_IMAGE_ARGB8888, 0, 0));
    // Raw pointers taken before the reset, used only for comparison; the old target surface no
    // longer exists afterwards.
    GfxTexture* kept = texture->texture.get();
    ASSERT_NE(target->surface, nullptr);
    ASSERT_NE(depth->surface, nullptr);
    GfxSurface* before = target->surface.get();
    ASSERT_EQ(qv_Display_ResetDevice(), 0);
    EXPECT_EQ(device.resetCount, 1);
    // The size and format to expect after the reset are those each image was created with, D24
    // having become D24S8.
    struct Expect {
        qvImage* image;
        int w, h;
        uint32_t format;
    } expect[] = {{target, 64, 32, FMT_A8R8G8B8}, {depth, 64, 32, FMT_D24S8}, {floaty, 16, 8, FMT_R32F}};
    for (const Expect& e : expect) {
        ASSERT_NE(e.image->surface, nullptr) << e.image->name;
        EXPECT_EQ(e.image->surface->width, e.w) << e.image->name;
        EXPECT_EQ(e.image->surface->height, e.h) << e.image->name;
        EXPECT_EQ(e.image->surface->format, e.format) << e.image->name;
    }
    EXPECT_NE(target->surface.get(), before); // made again
    EXPECT_EQ(texture->texture.get(), kept);  // managed textures stay
    qv_Display_Close();
    // Set again after closing, so TearDown finds the same state as after the other tests.
    qv_Gfx_SetDevice(&device);
}

} // namespace
