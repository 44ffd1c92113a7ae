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
#include <vector>

struct AVPacket;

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
    // Back to the first frame (and the start of the sound track).
    bool Rewind();

    // Sound: one track (0 for the first; below 0 for none) decoded into 16-bit interleaved
    // samples at the track's own rate, mono or stereo as the track is (more channels are mixed
    // down to stereo). False when the file has no such track or it cannot be decoded. A track
    // that fails while playing ends; the picture goes on.
    bool OpenTrack(int index);
    bool HasTrack() const;
    int TrackRate() const;
    int TrackChannels() const;
    // Reads ahead until at least frames of sound wait or the sound has ended; the picture's
    // packets read on the way are kept for Next (a bounded number: a file whose sound lags far
    // behind its picture waits with less).
    void FillSound(int frames);
    // Appends the samples waiting to out and drops them here; the frames moved.
    int TakeSound(std::vector<int16_t>& out);
    // Frames of sound decoded and not yet taken.
    int WaitingSound() const;
    // Every sample of the track has been decoded (taken or waiting).
    bool SoundEnded() const;

    const std::string& Error() const;

private:
    struct State;
    static bool Convert(State& s, int target);
    static bool DecodeSound(State& s, const AVPacket* packet);
    static bool ReadPacket(State& s);
    static bool NextPicturePacket(State& s);
    std::unique_ptr<State> m_state;
};
