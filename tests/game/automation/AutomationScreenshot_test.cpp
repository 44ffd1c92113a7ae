// The screenshots' JPEG writer: a picture comes back from the file the right way up and in its
// colours; unwritable paths and malformed pictures are refused with a reason and leave no file;
// the forced menu control numbers name the front end's controls.
#include "engine/render/JpegDecode.h"
#include "engine/render/JpegEncode.h"
#include "game/automation/AutomationScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ScreenshotJpeg : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("brannoc_jpeg_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        // The encoder does not make missing folders, as the refusal test below relies on, so the
        // folder has to exist beforehand.
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// Moves the wanted byte to the bottom and masks off the rest: 0x00DCC800 shifted by 16 gives 0xDC,
// which is 220.
int channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xffu); }

TEST_F(ScreenshotJpeg, APictureComesBackTheRightWayUpInItsColours)
{
    // Red on top, blue at the bottom, a green left half; the rows 4 bytes longer than the picture.
    const int w = 64, h = 48;
    // 64 * 4 + 4 = 260 bytes per row. An encoder that ignored the pitch and stepped by 256 would
    // slip one pixel further on every row, and the probes would catch it.
    const size_t pitch = size_t(w) * 4 + 4;
    std::vector<uint8_t> pixels(pitch * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are found by pitch and pixels by 4 bytes, so x = 1, y = 1 starts at byte 264.
            // The bytes run blue, green, red, unused.
            uint8_t* p = &pixels[size_t(y) * pitch + size_t(x) * 4];
            p[2] = y < h / 2 ? 220 : 0;  // red
            p[1] = x < w / 2 ? 200 : 0;  // green
            p[0] = y >= h / 2 ? 210 : 0; // blue
            p[3] = 0;                    // unused
        }
    const fs::path path = folder / "shot.jpg";
    char message[256] = {};
    ASSERT_EQ(qv_Jpeg_EncodeFile(path.c_str(), pixels.data(), w, h, pitch, 90, message, sizeof message), 0) << message;

    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> got(size_t(w) * size_t(h));
    // The decoder's rows are packed, 256 bytes each, unlike the padded rows that went in.
    ASSERT_EQ(qv_Jpeg_DecodeInto(bytes.data(), bytes.size(), w, h, reinterpret_cast<uint8_t*>(got.data()), size_t(w) * 4,
                                 message, sizeof message),
              0)
        << message;
    struct Probe {
        int x, y, r, g, b;
    };
    // One probe in each quarter, well away from the colour edges at x = 32 and y = 24, where JPEG
    // smears neighbours together. An upside-down picture would show blue instead of red at (8, 6).
    const Probe probes[] = {{8, 6, 220, 200, 0}, {56, 6, 220, 0, 0}, {8, 42, 0, 200, 210}, {56, 42, 0, 0, 210}};
    for (const Probe& probe : probes) {
        const uint32_t pixel = got[size_t(probe.y) * size_t(w) + size_t(probe.x)];
        // JPEG is lossy, so each channel may be off by up to 6.
        EXPECT_NEAR(channel(pixel, 16), probe.r, 6) << probe.x << "," << probe.y;
        EXPECT_NEAR(channel(pixel, 8), probe.g, 6) << probe.x << "," << probe.y;
        EXPECT_NEAR(channel(pixel, 0), probe.b, 6) << probe.x << "," << probe.y;
    }
}

TEST_F(ScreenshotJpeg, WhatCannotBeWrittenIsRefusedWithAReasonAndLeavesNoFile)
{
    std::vector<uint8_t> pixels(16 * 16 * 4, 128);
    struct Case {
        const char* what;
        fs::path path;
        int w, h;
        size_t pitch;
        bool pixels;
    };
    // Each row spoils one thing and keeps the rest valid, so the refusal has a single cause. A
    // full row needs 16 * 4 = 64 bytes; the last case gives 60, one pixel short.
    const Case cases[] = {
        {"a missing folder", folder / "none" / "shot.jpg", 16, 16, 64, true},
        {"no pixels", folder / "empty.jpg", 16, 16, 64, false},
        {"no width", folder / "narrow.jpg", 0, 16, 64, true},
        {"rows shorter than the picture", folder / "short.jpg", 16, 16, 60, true},
    };
    for (const Case& c : cases) {
        // A fresh, empty buffer for each case, so a reason left by the previous one cannot satisfy
        // the check below.
        char message[256] = {};
        EXPECT_EQ(qv_Jpeg_EncodeFile(c.path.c_str(), c.pixels ? pixels.data() : nullptr, c.w, c.h, c.pitch, 90, message,
                                     sizeof message),
                  -1)
            << c.what;
        EXPECT_NE(message[0], '\0') << c.what;
        EXPECT_FALSE(fs::exists(c.path)) << c.what;
    }
}

TEST(ForcedMenuControls, EachNumberNamesTheFrontEndsControl)
{
    // A null name means the number has no control. 7 and 14 both lead to FRONTEND_BACK, so the
    // mapping cannot be turned round into one number per name.
    const std::vector<std::pair<int32_t, const char*>> table = {
        {2, "FRONTEND_UP"}, {3, "FRONTEND_DOWN"}, {4, "FRONTEND_LEFT"}, {5, "FRONTEND_RIGHT"}, {6, "FRONTEND_ACCEPT"}, {7, "FRONTEND_BACK"}, {8, nullptr}, {9, "FRONTEND_PAGE_UP"}, {10, "FRONTEND_PAGE_DOWN"}, {11, nullptr}, {12, nullptr}, {14, "FRONTEND_BACK"}, {15, nullptr}, {16, nullptr}, {1, nullptr}, {17, nullptr}, {-1, nullptr}};
    for (const auto& [number, name] : table) {
        const char* got = AutomationNames::MenuControlName(number);
        // Compares the text, not the pointers, and a null result where a name is expected fails
        // the check without a crash.
        if (name) EXPECT_STREQ(got, name) << number;
        else EXPECT_EQ(got, nullptr) << number;
    }
}

} // namespace
