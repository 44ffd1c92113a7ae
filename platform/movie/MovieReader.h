// Our movie reader over libavformat, libavcodec and libswscale: demuxes a movie from any byte
// source (the engine hands in its file layer), decodes the picture in order and gives each frame
// as Y, Cb, Cr (and A) planes in 4:2:0, limited range: other pixel formats and full-range input
// are converted, since the movie shader's constants assume limited-range BT.601. Movie files are
// outside input: frames above 4096x4096 are refused, and a decoder error ends the movie rather
// than the program. One reader is used from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The bytes of a movie. Read returns the bytes read (0 at the end, below 0 on error); Seek takes
// SEEK_SET, SEEK_CUR or SEEK_END and returns the new position or below 0; Size is the length or
// below 0 when unknown.
class qvMovieInput {
public:
    virtual ~qvMovieInput() = default;
    virtual int Read(uint8_t* buffer, int size) = 0;
    virtual int64_t Seek(int64_t offset, int whence) = 0;
    virtual int64_t Size() = 0;
};

// A plain file of the system, or none when it cannot be opened.
std::unique_ptr<qvMovieInput> qv_MovieInput_OpenFile(const std::string& path);

// The planes of the frame last decoded; valid until the next call on the reader.
struct qvMovieFrame {
    int number = 0;               // 0 for the first frame
    const uint8_t* plane[4] = {}; // Y, Cb, Cr, A (A only with alpha)
    int pitch[4] = {};
};

constexpr int QV_MOVIE_MAX_SIZE = 4096;

class qvMovieReader {
public:
    qvMovieReader();
    ~qvMovieReader();
    qvMovieReader(const qvMovieReader&) = delete;
    qvMovieReader& operator=(const qvMovieReader&) = delete;

    // Opens the movie; false with the reason in Error().
    bool Open(std::unique_ptr<qvMovieInput> input, const std::string& name);
    void Close();
    bool IsOpen() const;

    int Width() const;
    int Height() const;
    bool HasAlpha() const;
    int Frames() const;  // frame count (from the container, else length x rate)
    double Rate() const; // frames a second
    int RateNum() const;
    int RateDen() const;
    int Tracks() const; // sound tracks

    // Decodes the next frame; false at the end of the picture or on an error (Error() says which:
    // empty at a clean end).
    bool Next(qvMovieFrame& frame);
    // Back to the first frame.
    bool Rewind();

    const std::string& Error() const;

private:
    struct State;
    static bool Convert(State& s, int target);
    std::unique_ptr<State> m_state;
};
