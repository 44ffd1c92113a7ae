// Our movie writer over libavformat and libavcodec: test clips and stand-in movies, since no
// original movies exist and nothing encodes the original format. The picture is a set of
// colour bars in BT.601 limited range with the frame number as a bar code in the top 16 rows;
// each sound track is a sine tone (track N at N times the tone). The source picture of a frame is
// available on its own, so a reader can be checked byte for byte against a lossless clip.
// Nothing here touches the engine; tools/moviepack is the command line over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct qvMovieSpec {
    std::string codec = "theora"; // "theora" (Vorbis, Ogg), "vp8" (Vorbis, WebM), "ffv1" (PCM, Matroska)
    int width = 320;
    int height = 240;
    int fps = 30;
    double seconds = 2.0;
    double tone = 440.0; // Hz of the first track
    int tracks = 1;      // sound tracks; 0 for none
    bool alpha = false;  // a fourth plane (YUVA 4:2:0), FFV1 only
    int sampleRate = 48000;
    // Other codings of the same picture, for readers that must convert (FFV1 only): chroma at
    // full size, and full-range values.
    bool chroma444 = false;
    bool fullRange = false;
};

// One frame's planes, tightly packed: Y and A at width x height, Cb and Cr at half each way.
struct qvMoviePlanes {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, cb, cr, a;
};

// Rows at the top of the picture that carry the frame number.
constexpr int QV_MOVIE_BARCODE_ROWS = 16;
// Bits of the bar code: the frame number modulo 65536.
constexpr int QV_MOVIE_BARCODE_BITS = 16;

// Empty when a movie of this description can be written, else why not.
std::string qv_MovieSpec_Check(const qvMovieSpec& spec);
// The number of frames this description makes.
int qv_MovieSpec_Frames(const qvMovieSpec& spec);
// The source picture of frame n.
void qv_MovieSource_Frame(const qvMovieSpec& spec, int n, qvMoviePlanes& out);
// The eight bars' BT.601 limited-range Y, Cb, Cr (white, yellow, cyan, green, magenta, red, blue,
// black), and the bar under column x of a picture of the given width.
void qv_MovieSource_BarYCbCr(int bar, uint8_t& y, uint8_t& cb, uint8_t& cr);
int qv_MovieSource_BarAt(int x, int width);
// The bar code read back from a Y plane (pitch in bytes): each bit's block sampled at its centre.
int qv_MovieSource_ReadBarcode(const uint8_t* y, int pitch, int width);

// Writes the clip; false with the reason in error.
bool qv_Movie_Write(const std::string& path, const qvMovieSpec& spec, std::string& error);
