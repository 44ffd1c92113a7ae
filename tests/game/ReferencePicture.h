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
