/*
 * Checks the image fill functions (clear, vertical gradient and seeded random pixels) against a
 * fake device that records its calls. A render target's clear is looked for in the device's log,
 * while CPU images are locked and their pixels compared with values worked out separately. The
 * random tests share one global generator, so the order of seeding, filling and reading its state
 * matters. Refused calls must return their error code and leave the image unlocked.
 */
#include "engine/render/ImageFill.h"

#include "engine/maths/Random.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/StateCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace QV;

namespace {

struct ImageFill : ::testing::Test {
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
    }
    void TearDown() override
    {
        // The images are released while the fake device is still installed, and the device is
        // taken away after that.
        for (qvImage* i : made) qv_Image_Release(i);
        qv_Gfx_SetDevice(nullptr);
    }
    // Records an image for release in TearDown() and returns it, so creation can be wrapped in
    // place. A null is passed through unrecorded, for the test to check.
    qvImage* Keep(qvImage* i)
    {
        if (i) made.push_back(i);
        return i;
    }
    // Every pixel as 0xAARRGGBB, read through a read-only lock.
    static std::vector<uint32_t> Pixels(qvImage* image)
    {
        std::vector<uint32_t> out;
        // A failed lock gives an empty vector, which then fails the caller's comparison or size
        // check. The loop below reads 4 bytes per pixel, so it suits 32-bit images.
        if (qv_LockImgMap(image, -1, true) != 0) return out;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                uint32_t v;
                std::memcpy(&v, image->pixels + y * image->pitch + x * 4, 4);
                out.push_back(v);
            }
        qv_Image_Unlock(image, -1);
        return out;
    }
    FakeGfxDevice device;
    std::vector<qvImage*> made;
};

} // namespace

TEST_F(ImageFill, ClearsTargetsOnTheDeviceAndOtherImagesPixelByPixel)
{
    qvImage* target = Keep(qv_Image_Create("target", 8, 8, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET));
    ASSERT_TRUE(target && target->surface);
    // Drops the calls logged while the target was created, so a clear found below comes from
    // qv_Image_Clear.
    device.ClearLog();
    EXPECT_EQ(qv_Image_Clear(target, 0xFFFF0000u), 0);
    bool cleared = false;
    for (const qvFakeCall& c : device.log())
        if (c.kind == qvGfxCall::clear) cleared = c.a == CLEAR_TARGET && c.b == 0xFFFF0000u;
    EXPECT_TRUE(cleared) << "opaque red cleared on the device";

    qvImage* cpu = Keep(qv_Image_CreateCPU("cpu", 3, 2, QV_IMAGE_ARGB8888));
    ASSERT_TRUE(cpu);
    EXPECT_EQ(qv_Image_Clear(cpu, 0x80102030u), 0);
    EXPECT_EQ(Pixels(cpu), std::vector<uint32_t>(6, 0x80102030u));
    EXPECT_FALSE(cpu->flags1 & QV_IMG1_LOCKED);
}

TEST_F(ImageFill, GradientRowsAndRandomSequences)
{
    qvImage* image = Keep(qv_Image_CreateCPU("gradient", 2, 64, QV_IMAGE_ARGB8888));
    const uint32_t keys[4] = {0xFF000000u, 0xFFC0C0C0u, 0xFFC0C0C0u, 0xFF000000u};
    ASSERT_EQ(qv_Image_FillGradient(image, keys, 4), 0);
    const std::vector<uint32_t> px = Pixels(image);
    ASSERT_EQ(px.size(), 128u);
    for (int y = 0; y < 64; ++y) {
        SCOPED_TRACE(y);
        // 1.5625 is 100 / 64, so the 64 rows are spread over positions from 0 up to but not
        // including 100. Row 16 is at position 25.
        const uint32_t want = qv_Colour_Gradient(keys, 4, 1.5625f * float(y)); // 0 .. 98.4375
        EXPECT_EQ(px[size_t(y) * 2], want);
        EXPECT_EQ(px[size_t(y) * 2 + 1], want);
    }
    EXPECT_EQ(px[64], 0xFFC0C0C0u); // row 32: position 50, between the two grey keys

    // One seed, one image; seed 0 continues the shared sequence.
    qvImage* a = Keep(qv_Image_CreateCPU("a", 4, 4, QV_IMAGE_ARGB8888));
    qvImage* b = Keep(qv_Image_CreateCPU("b", 4, 4, QV_IMAGE_ARGB8888));
    ASSERT_EQ(qv_Image_FillRandom(77, a), 0);
    // Saved before the second fill, to be compared with a count of draws made by hand below.
    const uint32_t stateAfter = qv_Random_Shared().state;
    ASSERT_EQ(qv_Image_FillRandom(77, b), 0);
    EXPECT_EQ(Pixels(a), Pixels(b));
    qv_Rng_Seed(77, qv_Random_Shared());
    // 16 pixels with 4 channels each take 64 draws. Ending in the same state proves that the fill
    // draws exactly that many.
    for (int i = 0; i < 64; ++i) qv_Random_Draw();
    EXPECT_EQ(qv_Random_Shared().state, stateAfter);
    const std::vector<uint32_t> first = Pixels(a);
    ASSERT_EQ(qv_Image_FillRandom(0, a), 0);
    EXPECT_NE(Pixels(a), first);
    qv_Rng_Seed(77, qv_Random_Shared());
    uint8_t c[4];
    // Each draw is scaled from 0..32767 to 0..255 and cut off, not rounded: 16384 gives 127.5 and
    // is stored as 127. The first pixel's draws go to red, green, blue and alpha in that order.
    for (uint8_t& v : c) v = uint8_t(float(qv_Random_Draw()) / 32767.0f * 255.0f);
    EXPECT_EQ(first[0], uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);

    qvImage* r = Keep(qv_Image_CreateRandom4x4(5));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "random4x4");
    EXPECT_EQ(r->width, 4);
    EXPECT_EQ(r->pixelType, QV_IMAGE_RGB);
}

TEST_F(ImageFill, ErrorsLeaveTheImageUnlocked)
{
    const uint32_t keys[2] = {0xFF000000u, 0xFFFFFFFFu};
    EXPECT_EQ(qv_Image_Clear(nullptr, 0), 24);
    EXPECT_EQ(qv_Image_FillGradient(nullptr, keys, 2), 24);
    EXPECT_EQ(qv_Image_FillRandom(1, nullptr), 24);
    qvImage* pal = Keep(qv_Image_CreateCPU("palette", 4, 4, QV_IMAGE_PAL256));
    EXPECT_EQ(qv_Image_Clear(pal, 0), 69);
    qvImage* cube = Keep(qv_Image_CreateCPU("cube", 4, 4, QV_IMAGE_ARGB8888));
    // The dimension is changed by hand to reach the refusal with code 30, then set back to 2 so
    // that the next refusal comes from the lock.
    cube->dimension = 4;
    EXPECT_EQ(qv_Image_FillRandom(1, cube), 30);
    cube->dimension = 2;
    // Held locked by the test, so the fill must refuse with 13. The test's own unlock must still
    // succeed afterwards, which shows that the refused call left the lock alone.
    ASSERT_EQ(qv_LockImgMap(cube, -1), 0);
    EXPECT_EQ(qv_Image_FillGradient(cube, keys, 2), 13);
    ASSERT_EQ(qv_Image_Unlock(cube, -1), 0);
    qvImage* packed = Keep(qv_Image_Create("packed", 4, 4, QV_IMAGE_COMPRESSED, 0, 0));
    ASSERT_TRUE(packed);
    EXPECT_EQ(qv_Image_Clear(packed, 0), 30);
    for (qvImage* i : made) EXPECT_FALSE(i->flags1 & QV_IMG1_LOCKED) << i->name;
}
