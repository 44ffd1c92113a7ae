// The movie writer and reader together: clips are made here, at test time, into the build tree.
#include "platform/movie/MovieReader.h"
#include "platform/movie/MovieWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Makes the folder on each call, which does nothing when it already exists, but never the file
// itself. The test for a missing clip relies on that, so no test may write a clip called
// "missing".
std::string ClipPath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(BRANNOC_BINARY_DIR) / "test_clips" / "movie_test_clips";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// A failed write is recorded without ending the test, since ASSERT macros need a function
// returning void. The path is returned either way, so the caller goes on to open whatever is
// there.
std::string MakeClip(const std::string& name, const qvMovieSpec& spec)
{
    const std::string path = ClipPath(name);
    std::string error;
    EXPECT_TRUE(qv_Movie_Write(path, spec, error)) << error;
    return path;
}

// The input is handed on unchecked, so a path that cannot be opened comes out as a failed Open
// with its text in the reader's Error().
bool OpenClip(qvMovieReader& reader, const std::string& path)
{
    return reader.Open(qv_MovieInput_OpenFile(path), path);
}

// The tolerance is the largest difference allowed for a sample, on the 0 to 255 scale. The test of
// cut clips reuses this type but reads only the codec.
struct CodecCase {
    const char* codec;
    bool alpha;
    int tracks;
    bool exact; // lossless: the planes must equal the source's
    int tolerance;
};

TEST(Movie, EveryCodecReadsBackItsFramesBarsAndBarcode)
{
    const CodecCase cases[] = {
        {"theora", false, 1, false, 8},
        {"vp8", false, 1, false, 8},
        {"ffv1", false, 1, true, 0},
        {"ffv1", true, 2, true, 0},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + (c.alpha ? " alpha" : ""));
        qvMovieSpec spec;
        spec.codec = c.codec;
        spec.alpha = c.alpha;
        spec.tracks = c.tracks;
        // The suffix keeps the two ffv1 cases from overwriting each other: bars_ffv1 and
        // bars_ffv1_a.
        const std::string path = MakeClip(std::string("bars_") + c.codec + (c.alpha ? "_a" : ""), spec);
        qvMovieReader reader;
        ASSERT_TRUE(OpenClip(reader, path)) << reader.Error();
        EXPECT_EQ(reader.Width(), 320);
        EXPECT_EQ(reader.Height(), 240);
        EXPECT_EQ(reader.Frames(), 60);
        EXPECT_DOUBLE_EQ(reader.Rate(), 30.0);
        EXPECT_EQ(reader.Tracks(), c.tracks);
        EXPECT_EQ(reader.HasAlpha(), c.alpha);

        qvMoviePlanes source;
        qvMovieFrame frame;
        int count = 0;
        while (reader.Next(frame)) {
            ASSERT_EQ(frame.number, count);
            // The bar code is read out of the picture itself, so a repeated or dropped picture is
            // caught even when the reader's own numbering runs on correctly.
            EXPECT_EQ(qv_MovieSource_ReadBarcode(frame.plane[0], frame.pitch[0], 320), count);
            qv_MovieSource_Frame(spec, count, source);
            // Planes come in the order Y, Cb, Cr, alpha. Chroma is halved both ways, while alpha
            // has the full size.
            const int widths[4] = {320, 160, 160, 320};
            const int heights[4] = {240, 120, 120, 240};
            const std::vector<uint8_t>* planes[4] = {&source.y, &source.cb, &source.cr, &source.a};
            for (int p = 0; p < (c.alpha ? 4 : 3); ++p) {
                ASSERT_NE(frame.plane[p], nullptr);
                int worst = 0;
                // Away from the bar edges, where lossy coding smears.
                for (int row = heights[p] / 4; row < heights[p]; row += 7) {
                    for (int x = 0; x < widths[p]; ++x) {
                        const int barWidth = widths[p] / 8;
                        // Three columns are left out at each side of a bar. With luma bars 40
                        // wide, columns 3 to 36 of each are compared; with chroma bars 20 wide,
                        // columns 3 to 16.
                        if (!c.exact && (x % barWidth < 3 || x % barWidth > barWidth - 4)) {
                            continue;
                        }
                        // Rows of the decoded plane lie a pitch apart, which need not equal the
                        // width, whereas the source planes are packed.
                        const int got = frame.plane[p][size_t(row) * frame.pitch[p] + x];
                        const int want = (*planes[p])[size_t(row) * widths[p] + x];
                        worst = std::max(worst, std::abs(got - want));
                    }
                }
                EXPECT_LE(worst, c.tolerance) << "plane " << p << " frame " << count;
            }
            if (c.exact) {
                // The samples above skip the top quarter and most rows, so for a lossless codec
                // the whole luma plane is compared too, row by row because of the pitch.
                for (int row = 0; row < 240; ++row) {
                    ASSERT_EQ(0, std::memcmp(frame.plane[0] + size_t(row) * frame.pitch[0],
                                             &source.y[size_t(row) * 320], 320));
                }
            }
            ++count;
        }
        // Next() also returns false when the reader has failed, so the empty error is what shows
        // that the clip simply ended.
        EXPECT_EQ(reader.Error(), "");
        EXPECT_EQ(count, 60);

        // Rewound from the end, the first frame comes again.
        ASSERT_TRUE(reader.Rewind()) << reader.Error();
        ASSERT_TRUE(reader.Next(frame));
        EXPECT_EQ(frame.number, 0);
        EXPECT_EQ(qv_MovieSource_ReadBarcode(frame.plane[0], frame.pitch[0], 320), 0);
    }
}

TEST(Movie, BadFilesFailCleanlyAndACutClipPlaysToTheCut)
{
    // One reader serves every opening in this test, so a failed Open must leave it able to open
    // the next file.
    qvMovieReader reader;
    EXPECT_FALSE(OpenClip(reader, ClipPath("missing")));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_NE(reader.Error().find("cannot open"), std::string::npos) << reader.Error();
    EXPECT_EQ(reader.Frames(), 0);
    EXPECT_EQ(reader.Rate(), 0.0);
    qvMovieFrame frame;
    EXPECT_FALSE(reader.Next(frame));

    // The writer must accept this width and the reader refuse it, naming the size in its error. A
    // tenth of a second keeps the clip small.
    qvMovieSpec wide;
    wide.codec = "ffv1";
    wide.width = 4098;
    wide.height = 32;
    wide.seconds = 0.1;
    wide.tracks = 0;
    EXPECT_FALSE(OpenClip(reader, MakeClip("wide", wide)));
    EXPECT_NE(reader.Error().find("4098x32"), std::string::npos) << reader.Error();

    const std::string garbage = ClipPath("garbage");
    {
        std::ofstream out(garbage, std::ios::binary);
        for (int i = 0; i < 5000; ++i) {
            // A fixed formula gives the same bytes on every run: 0x5a first, then 37 ^ 0x5a =
            // 0x7f.
            out.put(char((i * 37) ^ 0x5a));
        }
    }
    EXPECT_FALSE(OpenClip(reader, garbage));
    EXPECT_FALSE(reader.Error().empty());

    const CodecCase cases[] = {{"theora", false, 1, false, 0}, {"ffv1", false, 1, true, 0}};
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.codec);
        qvMovieSpec spec;
        spec.codec = c.codec;
        spec.seconds = 8; // long enough that the first half holds more than the headers
        const std::string whole = MakeClip(std::string("whole_") + c.codec, spec);
        std::ifstream in(whole, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string cut = ClipPath(std::string("cut_") + c.codec);
        // The temporary stream is closed at the end of this statement, so the half file is
        // complete on disk before it is opened below.
        std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
        ASSERT_TRUE(OpenClip(reader, cut)) << reader.Error();
        int count = 0;
        while (reader.Next(frame)) {
            EXPECT_EQ(qv_MovieSource_ReadBarcode(frame.plane[0], frame.pitch[0], 320), count);
            ++count;
        }
        EXPECT_GT(count, 0);
        // Eight seconds at 30 frames a second make 240 frames. How many survive the cut depends on
        // how the bytes are spread, so only the bounds are checked.
        EXPECT_LT(count, 240);
        EXPECT_FALSE(reader.Next(frame)); // stays ended
    }
}

TEST(Movie, OtherCodingsComeBackAsLimitedRange420)
{
    struct Coding {
        const char* name;
        bool chroma444, fullRange, alpha;
    };
    const Coding cases[] = {{"444", true, false, false},
                            {"full range", false, true, false},
                            {"444 full range alpha", true, true, true}};
    for (const Coding& c : cases) {
        SCOPED_TRACE(c.name);
        qvMovieSpec spec;
        spec.codec = "ffv1";
        spec.seconds = 0.2;
        spec.chroma444 = c.chroma444;
        spec.fullRange = c.fullRange;
        spec.alpha = c.alpha;
        const std::string path = MakeClip(std::string("coding_") + c.name, spec);
        qvMovieReader reader;
        ASSERT_TRUE(OpenClip(reader, path)) << reader.Error();
        EXPECT_EQ(reader.HasAlpha(), c.alpha);
        qvMovieFrame frame;
        ASSERT_TRUE(reader.Next(frame)) << reader.Error();
        qvMoviePlanes source;
        // The source planes have half-size chroma even for a 4:4:4 spec, as the 160-wide indexing
        // below shows, so they serve directly as the expected result of the reader's conversion.
        qv_MovieSource_Frame(spec, 0, source);
        EXPECT_EQ(qv_MovieSource_ReadBarcode(frame.plane[0], frame.pitch[0], 320), 0);
        // Centres of the bars, below the bar code: conversion may round by a step or two.
        for (int bar = 0; bar < 8; ++bar) {
            // Bar 0 is sampled at x = 20 and bar 7 at x = 300; in the chroma planes these become
            // 10 and 150, on row 60.
            const int x = bar * 40 + 20, row = 120;
            EXPECT_NEAR(frame.plane[0][row * frame.pitch[0] + x], source.y[row * 320 + x], 2) << bar;
            EXPECT_NEAR(frame.plane[1][row / 2 * frame.pitch[1] + x / 2], source.cb[row / 2 * 160 + x / 2], 2) << bar;
            EXPECT_NEAR(frame.plane[2][row / 2 * frame.pitch[2] + x / 2], source.cr[row / 2 * 160 + x / 2], 2) << bar;
            if (c.alpha) {
                EXPECT_NEAR(frame.plane[3][row * frame.pitch[3] + x], source.a[row * 320 + x], 2) << bar;
            }
        }
    }
}

TEST(Movie, WriterRefusesSpecsItCannotMake)
{
    struct Bad {
        const char* what;
        qvMovieSpec spec;
    };
    // Each entry starts from the default spec and spoils one field, so a refusal can be put down
    // to that field. The size must match the entries filled in below: one left over would hold a
    // valid spec and a null name.
    std::vector<Bad> cases(7);
    cases[0] = {"codec", {}};
    cases[0].spec.codec = "bink";
    cases[1] = {"odd width", {}};
    cases[1].spec.width = 321;
    cases[2] = {"too large", {}};
    cases[2].spec.width = 8194;
    cases[3] = {"no frames a second", {}};
    cases[3].spec.fps = 0;
    cases[4] = {"no length", {}};
    cases[4].spec.seconds = 0;
    cases[5] = {"alpha outside ffv1", {}};
    cases[5].spec.alpha = true;
    cases[6] = {"tone above half the rate", {}};
    // This lies above half the rate for any sample rate under 60000.
    cases[6].spec.tone = 30000;
    for (const Bad& b : cases) {
        // A fresh string for each case, so that text left by an earlier refusal cannot pass for
        // this one's.
        std::string error;
        EXPECT_FALSE(qv_Movie_Write(ClipPath("refused"), b.spec, error)) << b.what;
        EXPECT_FALSE(error.empty()) << b.what;
    }
}

} // namespace
