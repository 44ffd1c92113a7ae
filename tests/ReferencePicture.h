// Pictures of the game compared with our committed reference pictures
// (tests/game/references/<name>.png). BRANNOC_UPDATE_REFERENCES=1 writes the references.
#pragma once

#include "engine/render/PictureCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace game_test {

// A window's picture (its alpha not compared) against the reference of that name; when the
// references are being updated it is written first, then compared.
inline void CheckWindowReference(const std::vector<uint32_t>& got, int w, int h, const std::string& name)
{
    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/game/references/" + name + ".png";
    if (const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES"); update && *update == '1') {
        std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
        ASSERT_TRUE(qvtest::WritePng(reference, got, w, h, false));
    }
    std::vector<uint32_t> want;
    int rw = 0, rh = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, rw, rh)) << reference;
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    qvtest::PictureRule rule;
    rule.compareAlpha = false;
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, w, h, rule, name);
    EXPECT_TRUE(result.passed) << result.message;
}

// A picture of the game that the README shows (docs/images/<name>.png, the window at half its
// size, each pixel the mean of four): it must be there and still be what the program draws.
// BRANNOC_UPDATE_README_PICTURES=1 (tools/readme_pictures.sh sets it) writes it first.
inline void CheckReadmePicture(const std::vector<uint32_t>& got, int w, int h, const std::string& name)
{
    ASSERT_EQ(got.size(), size_t(w) * size_t(h));
    const int hw = w / 2, hh = h / 2;
    std::vector<uint32_t> half(size_t(hw) * size_t(hh));
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < hw; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const uint32_t c = got[size_t(2 * y + dy) * size_t(w) + size_t(2 * x + dx)];
                    sum[0] += (c >> 16) & 0xff;
                    sum[1] += (c >> 8) & 0xff;
                    sum[2] += c & 0xff;
                }
            half[size_t(y) * size_t(hw) + size_t(x)] =
                0xFF000000u | (((sum[0] + 2) / 4) << 16) | (((sum[1] + 2) / 4) << 8) | ((sum[2] + 2) / 4);
        }
    const std::string picture = std::string(BRANNOC_SOURCE_DIR) + "/docs/images/" + name + ".png";
    if (const char* update = std::getenv("BRANNOC_UPDATE_README_PICTURES"); update && *update == '1') {
        std::filesystem::create_directories(std::filesystem::path(picture).parent_path());
        ASSERT_TRUE(qvtest::WritePng(picture, half, hw, hh, false));
    }
    std::vector<uint32_t> want;
    int rw = 0, rh = 0;
    ASSERT_TRUE(qvtest::ReadPng(picture, want, rw, rh))
        << "the README's picture " << picture << " is missing: bash tools/readme_pictures.sh makes it";
    ASSERT_EQ(rw, hw) << picture;
    ASSERT_EQ(rh, hh) << picture;
    qvtest::PictureRule rule;
    rule.compareAlpha = false;
    const qvtest::PictureResult result = qvtest::ComparePicture(half, want, hw, hh, rule, "readme_" + name);
    EXPECT_TRUE(result.passed) << result.message << " (the README's picture is no longer what the program draws: "
                               << "bash tools/readme_pictures.sh makes it again)";
}

// A screenshot at a quarter of its size (every fourth pixel of every fourth row) against the
// reference of that name; when the references are being updated it is written and the case
// skipped. opaque: each pixel's alpha set full before the comparison (for pixels read back from GL).
inline void CheckQuarterSizeReference(const std::vector<uint32_t>& pixels, int w, int h, const std::string& name,
                                      bool opaque = false)
{
    std::vector<uint32_t> small;
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4) small.push_back(pixels[size_t(y) * size_t(w) + size_t(x)] | (opaque ? 0xFF000000u : 0u));
    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/game/references/" + name + ".png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(qvtest::WritePng(reference, small, w / 4, h / 4, false));
        GTEST_SKIP() << "reference written: " << reference;
    }
    std::vector<uint32_t> want;
    int rw = 0, rh = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, rw, rh)) << "no reference picture " << reference;
    ASSERT_EQ(rw, w / 4);
    ASSERT_EQ(rh, h / 4);
    const qvtest::PictureResult result = qvtest::ComparePicture(small, want, rw, rh, {}, name);
    EXPECT_TRUE(result.passed) << result.message;
}

} // namespace game_test
