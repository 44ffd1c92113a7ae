// A screenshot's pixels compared with a committed reference picture
// (tests/game/references/<name>.png) at a quarter of their size: every fourth pixel of every
// fourth row. BRANNOC_UPDATE_REFERENCES=1 writes the reference instead and skips the case.
#pragma once

#include "engine/render/PictureCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace screenshot_test {

// opaque: each pixel's alpha set full before the comparison (for pixels read back from GL).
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

} // namespace screenshot_test
