// Generated corruptions of texture files of every kind the writer makes (plain, palette, alpha,
// DXT blocks, JPEG, attached block, padded sizes), read on the fake device while it takes or
// refuses the block and alpha formats (so that the libsquish decode and encode run too): nothing
// may crash or read past the file's bytes, and a file that is accepted gives a texture of the
// size and level count its header and bytes allow. Runs for BRANNOC_SOAK_SECONDS (default 2);
// the seed is printed so that a failure can be replayed with BRANNOC_FUZZ_SEED.
#include "TdxWriter.h"

#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/PixelConvert.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextureFile.h"
#include "tests/FuzzRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace QV;

namespace {

qvPicture FuzzPicture(int w, int h)
{
    qvPicture p;
    p.width = w, p.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.argb.push_back(uint32_t((x * 37 + y * 11) % 256) << 24 | uint32_t(x * 8 % 256) << 16 | uint32_t(y * 8 % 256) << 8 | uint32_t((x ^ y) * 5 % 256));
    return p;
}

std::vector<std::vector<uint8_t>> GoodFiles()
{
    struct Kind {
        uint32_t format;
        int w, h, levels;
        uint8_t textureFlags, fileFlags;
        bool attach, jpeg;
        int palette;
    } kinds[] = {
        {FMT_A8R8G8B8, 16, 16, 0, 0, 0, false, false, 256},
        {FMT_R5G6B5, 30, 18, 0, 0x40, 0x04, true, false, 256},
        {FMT_A8, 16, 8, 0, 0x10, 0, false, false, 256},
        {FMT_P8, 16, 16, 0, 0, 0, false, false, 16},
        {FMT_A8P8, 8, 8, 0, 0, 0, false, false, 256},
        {FMT_YUY2, 16, 16, 4, 0, 0, false, false, 256},
        {FMT_DXT1, 16, 16, 0, 0x04, 0, false, false, 256},
        {FMT_DXT3, 30, 18, 0, 0, 0x01, false, false, 256},
        {FMT_DXT5, 20, 12, 0, 0x08, 0, true, false, 256},
        {FMT_X8R8G8B8, 24, 16, 1, 0, 0, false, true, 256},
        {FMT_L8, 16, 16, 1, 0, 0, false, true, 256},
    };
    std::vector<std::vector<uint8_t>> files;
    for (const Kind& k : kinds) {
        qvTdxOptions o;
        o.format = k.format, o.levels = k.levels, o.textureFlags = k.textureFlags, o.fileFlags = k.fileFlags;
        o.attach = k.attach, o.attached = {9, 8, 7}, o.jpeg = k.jpeg, o.paletteEntries = k.palette;
        std::vector<uint8_t> bytes;
        std::string why;
        EXPECT_TRUE(qv_Tdx_Write(FuzzPicture(k.w, k.h), o, bytes, why)) << why;
        files.push_back(bytes);
    }
    return files;
}

const uint32_t kFormats[] = {FMT_A8R8G8B8, FMT_R5G6B5, FMT_A8, FMT_P8, FMT_A8P8, FMT_L8, FMT_YUY2, FMT_DXT1, FMT_DXT2, FMT_DXT3, FMT_DXT4, FMT_DXT5, 0, 27, 0x7FFFFFFF};

std::vector<uint8_t> Corrupt(const std::vector<uint8_t>& good, std::mt19937& rng)
{
    std::vector<uint8_t> b = good;
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && !b.empty(); ++e) {
        switch (rng() % 8) {
        case 0: b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8)); break;
        case 1: b[rng() % b.size()] = uint8_t(rng()); break;
        case 2: b.resize(rng() % (b.size() + 1)); break;
        case 3: b.insert(b.begin() + std::ptrdiff_t(rng() % (b.size() + 1)), size_t(1 + rng() % 64), uint8_t(rng())); break;
        case 4: // width, height or level count
            if (b.size() >= 8) {
                const size_t at = 2 + 2 * (rng() % 3);
                const uint16_t v = rng() % 2 ? uint16_t(rng()) : uint16_t(rng() % 70);
                b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
            }
            break;
        case 5: // the flag bytes
            if (b.size() >= 10) b[8 + rng() % 2] = uint8_t(rng());
            break;
        case 6: // another pixel format over the same bytes
            if (b.size() >= 16) {
                const uint32_t f = kFormats[rng() % std::size(kFormats)];
                std::memcpy(b.data() + 12, &f, 4);
            }
            break;
        default: // the attached block's length
            if (b.size() >= 20) {
                const uint32_t n = rng() % 2 ? uint32_t(rng()) : uint32_t(rng() % 40);
                std::memcpy(b.data() + 16, &n, 4);
            }
        }
    }
    return b;
}

TEST(TextureFileFuzz, CorruptFilesNeverCrashAndAcceptedOnesFitTheirHeaders)
{
    const uint32_t seed = brannoc_fuzz::Seed();
    std::printf("texture file fuzz seed %u\n", seed);
    std::mt19937 rng(seed);
    qv_RenderLock_Create();
    FakeGfxDevice device;
    qv_Gfx_SetDevice(&device);
    const std::vector<std::vector<uint8_t>> goods = GoodFiles();
    for (const std::vector<uint8_t>& good : goods) {
        qvImage* image = qv_Image_NewRecord("good");
        EXPECT_TRUE(qv_Image_ReadTdxFromMemory(good.data(), good.size(), image)) << qv_Image_LastFileError();
        qv_Image_Release(image);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(brannoc_fuzz::Seconds());
    int cases = 0, accepted = 0;
    while (cases < 3000 || std::chrono::steady_clock::now() < until) {
        // The device takes the block and alpha formats or not, so both the stored and the
        // converted paths are driven.
        for (uint32_t f : {FMT_DXT1, FMT_DXT2, FMT_DXT3, FMT_DXT4, FMT_DXT5, FMT_A8, FMT_P8}) {
            if (rng() % 2) device.RefuseFormat(f);
            else device.AcceptFormat(f);
        }
        device.mutableCaps().pow2Textures = rng() % 4 == 0;
        const std::vector<uint8_t> bytes = Corrupt(goods[rng() % goods.size()], rng);
        ++cases;
        qvImage* image = qv_Image_NewRecord("fuzz");
        // A block of exactly the file's size: a read past it is a fault the sanitizer build sees.
        const std::vector<uint8_t> exact(bytes);
        const bool ok = qv_Image_ReadTdxFromMemory(exact.data(), exact.size(), image);
        if (ok) {
            ++accepted;
            qvTdxHeader h;
            ASSERT_TRUE(qv_Tdx_ParseHeader(bytes.data(), h)) << "case " << cases << " seed " << seed;
            ASSERT_TRUE(image->texture) << "case " << cases << " seed " << seed;
            ASSERT_GT(image->width, 0);
            ASSERT_GT(image->height, 0);
            ASSERT_LE(image->width, int(h.width)) << "case " << cases << " seed " << seed;
            ASSERT_LE(image->height, int(h.height)) << "case " << cases << " seed " << seed;
            ASSERT_GE(image->texture->width, image->width);
            ASSERT_GE(image->texture->height, image->height);
            ASSERT_GE(image->levels, 1);
            if (!(h.fileFlags & QV_TDXF_JPEG)) {
                // The levels read came from the file: their bytes fit in it.
                uint64_t need = 0;
                for (int i = 0; i < image->levels; ++i)
                    need += qv_Pixel_LevelBytes(h.format, uint32_t(std::max(image->width >> i, 1)), uint32_t(std::max(image->height >> i, 1)));
                ASSERT_LE(need, bytes.size()) << "case " << cases << " seed " << seed;
            }
        }
        qv_Image_Release(image);
    }
    qv_Gfx_SetDevice(nullptr);
    std::printf("%d corrupt files, %d accepted\n", cases, accepted);
    EXPECT_GT(accepted, 0); // the corruptions also leave files that read
}

} // namespace
