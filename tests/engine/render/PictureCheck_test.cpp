// The render tests' picture comparison: driver rounding passes (small differences everywhere,
// single pixels along an edge, scattered pixels), a wrong feature of 4x4 pixels fails, alpha
// counts where the target has it, and a failure leaves the actual and difference pictures.
#include "PictureCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Each case copies one reference gradient, damages the copy in its own way and hands both to
// ComparePicture, then checks the verdict and whether the two picture files appeared. The files
// are looked for by fixed names, so a case has to remove them before the next one runs. The last
// test covers pictures whose pixel counts differ.
constexpr int kSize = 256;

TEST(PictureCheck, RoundingPassesAndSmallFeaturesFail)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<uint32_t>&)> change; // from the reference to the picture
        bool compareAlpha;
        bool passes;
    };
    // Pixels lie row by row, so x 60, y 100 is index 100 * 256 + 60 = 25660. Nothing checks the
    // range: x and y must stay in 0..255.
    const auto at = [](std::vector<uint32_t>& p, int x, int y) -> uint32_t& { return p[size_t(y) * kSize + size_t(x)]; };
    const auto block = [at](std::vector<uint32_t>& p, int x0, int y0, int n, uint32_t value) {
        for (int y = y0; y < y0 + n; ++y)
            for (int x = x0; x < x0 + n; ++x) at(p, x, y) = value;
    };
    const Case cases[] = {
        {"the same picture", [](std::vector<uint32_t>&) {}, true, true},
        {"every channel of every pixel 2 off",
         [](std::vector<uint32_t>& p) {
             // The reference's channels are at most 0xF0, so adding 2 to all four at once never
             // carries from one into the next: 0xF0 becomes 0xF2 and 0x40 becomes 0x42.
             for (uint32_t& v : p) v += 0x02020202;
         },
         true, true},
        {"an edge a pixel to the side for 40 rows",
         [at](std::vector<uint32_t>& p) {
             for (int y = 100; y < 140; ++y) at(p, 60, y) = 0xFFFFFFFF;
         },
         true, true},
        {"40 single pixels scattered",
         [at](std::vector<uint32_t>& p) {
             // Neither 37 nor 53 shares a factor with 240, so the 40 pixels have 40 different
             // columns and rows; i = 7 lands on x = 259 % 240 + 8 = 27 and y = 371 % 240 + 8 =
             // 139. The exclusive or moves each colour channel by 128 and leaves alpha alone.
             for (int i = 0; i < 40; ++i) at(p, (i * 37) % 240 + 8, (i * 53) % 240 + 8) ^= 0x00808080;
         },
         true, true},
        {"a wrong 4x4 feature", [block](std::vector<uint32_t>& p) { block(p, 120, 30, 4, 0xFF00FF00); }, true, false},
        {"a missing 8x8 cursor", [block](std::vector<uint32_t>& p) { block(p, 200, 200, 8, 0xFF203040); }, true, false},
        {"a 4x4 feature wrong in alpha only",
         [at](std::vector<uint32_t>& p) {
             // Alpha 0xF0 & 0x40 leaves 0x40 while the colours stay, so only a comparison of alpha
             // can tell these 16 pixels apart.
             for (int y = 10; y < 14; ++y)
                 for (int x = 10; x < 14; ++x) at(p, x, y) &= 0x40FFFFFF;
         },
         true, false},
        {"the same where the target has no alpha",
         [at](std::vector<uint32_t>& p) {
             for (int y = 10; y < 14; ++y)
                 for (int x = 10; x < 14; ++x) at(p, x, y) &= 0x40FFFFFF;
         },
         false, true},
        {"100 single pixels scattered",
         [at](std::vector<uint32_t>& p) {
             for (int i = 0; i < 100; ++i) at(p, (i * 37) % 250 + 3, (i * 53) % 250 + 3) ^= 0x00808080;
         },
         true, false},
    };
    std::vector<uint32_t> reference(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) reference[size_t(y) * kSize + size_t(x)] = 0xF0000000u | uint32_t(x * 3 / 4) << 16 | uint32_t(y * 3 / 4) << 8 | 0x40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> picture = reference;
        c.change(picture);
        qvtest::PictureRule rule;
        rule.compareAlpha = c.compareAlpha;
        const qvtest::PictureResult result = qvtest::ComparePicture(picture, reference, kSize, kSize, rule, "picturecheck_case");
        EXPECT_EQ(result.passed, c.passes) << result.message << " (" << result.wrong << " wrong, " << result.worstWindow
                                           << " in one window)";
        EXPECT_EQ(std::filesystem::exists("picturecheck_case_actual.png"), !c.passes);
        EXPECT_EQ(std::filesystem::exists("picturecheck_case_diff.png"), !c.passes);
        if (!c.passes) {
            // The written picture is the one compared, alpha and all.
            std::vector<uint32_t> back;
            int w = 0, h = 0;
            ASSERT_TRUE(qvtest::ReadPng("picturecheck_case_actual.png", back, w, h));
            EXPECT_EQ(back, c.compareAlpha ? picture : back);
            EXPECT_EQ(w, kSize);
        }
        std::filesystem::remove("picturecheck_case_actual.png");
        std::filesystem::remove("picturecheck_case_diff.png");
    }
}

TEST(PictureCheck, PicturesOfDifferentSizesFail)
{
    // All pixels have one colour and 16 of them cannot fill 8x8, so only the count can make this
    // fail.
    const std::vector<uint32_t> small(16, 0xFF000000), large(64, 0xFF000000);
    EXPECT_FALSE(qvtest::ComparePicture(small, large, 8, 8, {}, "picturecheck_sizes").passed);
}

} // namespace
