// Movies (logos, intros, menu backgrounds): each frame is decoded into three or four 8-bit plane
// images (Y, Cr, Cb and alpha) that the movie shader turns into colour when the movie is drawn.
// A movie is opened through the factory (qv_Movie_Open) and held through shared pointers; the last
// pointer's release closes its file and releases its plane images. Its sound track (track number
// N >= 1 is the file's Nth track; 0 takes the first) plays through a fed sound of the sound
// system, when there is one, at unity gain. Its picture advances in Update, decoding the frames
// that are due and discarding those it is more than one frame late for: on the sound's clock
// while the track plays, on the engine clock otherwise (without a track or sound system, and
// after the track's end; a looping movie's sound takes over again at the next pass, after a gap
// of a frame or two). Movies are opened, updated and drawn on the main thread.
#pragma once

#include "engine/render/Movie.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qvImage;
class qvMovieReader;
class qvSoundFeed;
struct qvMovieFrame;

namespace QV::MovieDecoder {

enum MovieState : int {
    MOVIE_START = 0,    // stopped at the start
    MOVIE_FINISHED = 1, // past its last frame, not looping
    MOVIE_PLAYING = 2,
    MOVIE_PAUSED = 3,
};

enum : uint32_t { MOVIE_LOOP = 0x2 }; // a flag of Play: the movie starts over at its end

// Open flags: by name, or through the source's file handle (both read through the file layer).
enum : uint32_t { MOVIE_OPEN_BY_NAME = 0x4400,
                  MOVIE_OPEN_BY_HANDLE = 0x4004400 };

class IMovie : public qvMovie {
public:
    virtual void Play(uint32_t flags) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Rewind() = 0;
    virtual int State() const = 0;
    virtual qvImage* OutputImage() const = 0;    // the image given at creation, or none
    int Frame() const override = 0;              // the frame last decoded; 0 without a file
    virtual int Frames() const = 0;              // frame count; 0 without a file
    virtual double Rate() const = 0;             // frames a second; 0 without a file
    virtual const uint32_t* Texture() const = 0; // the four words of the texture record
    virtual int Update() = 0;                    // decodes the frames that are due; the state

    // The renderer's view: Stop rewinds, Status is the state, Image the output image.
    void Stop() override { Rewind(); }
    int Status() override { return State(); }
    const qvImage* Image() override { return OutputImage(); }
};

// The fields every movie has.
class CMovie : public IMovie {
public:
    CMovie(std::string name, int track, qvImage* image);
    ~CMovie() override;
    int State() const override { return m_state; }
    qvImage* OutputImage() const override { return m_image; }
    int Frame() const override { return 0; }
    int Frames() const override { return 0; }
    double Rate() const override { return 0.0; }
    const uint32_t* Texture() const override { return m_texture; }

protected:
    uint32_t m_playFlags = 0;
    std::string m_name;
    qvImage* m_image = nullptr; // one reference, released with the movie
    uint32_t m_texture[4] = {};
    int m_state = MOVIE_START;
    std::shared_ptr<void> m_source;
    int m_track = 0;
};

// Plane image names.
inline constexpr const char* MOVIE_PLANE_NAMES[4] = {"Bink YPlane", "Bink cRPlane", "Bink cBPlane",
                                                     "Bink APlane"};

// A movie decoded through FFmpeg into A8 plane images.
class AVMovie final : public CMovie {
public:
    // Opens name (with flags MOVIE_OPEN_BY_NAME, or MOVIE_OPEN_BY_HANDLE) through the file layer.
    AVMovie(std::string name, int track, qvImage* image, uint32_t openFlags = MOVIE_OPEN_BY_NAME);
    ~AVMovie() override;

    void Play(uint32_t flags) override;
    void Pause() override;
    void Resume() override;
    void Rewind() override;
    int Frame() const override;
    int Frames() const override;
    double Rate() const override;
    int Update() override;

    // Plane 0 Y, 1 Cr (V), 2 Cb (U), 3 alpha (none without alpha).
    qvImage* Plane(int i) const { return (i >= 0 && i < 4) ? m_planes[i] : nullptr; }
    // Frames decoded since opening, shown or discarded.
    int Decoded() const { return m_decoded; }
    const std::string& Error() const { return m_error; }
    // The fed sound of the track, or none.
    qvSoundFeed* Sound() const { return m_feed.get(); }

private:
    bool DecodeOne(bool upload);
    void Upload(const qvMovieFrame& frame);
    double Now() const;
    void OpenSound();
    // Moves decoded sound into the feed, reading ahead until about ahead seconds are queued.
    void FeedSound(double ahead);
    // Seconds since frame 0 of the first pass was due, on the clock that paces the picture.
    double Clock();

    std::unique_ptr<qvMovieReader> m_reader;
    qvImage* m_planes[4] = {};
    int m_frame = 0;        // last decoded frame number
    int m_next = 0;         // the number the next decode gives
    int64_t m_loopBase = 0; // frames of the passes before this one
    double m_start = 0.0;   // engine seconds when frame 0 was due
    double m_pausedAt = 0.0;
    int m_decoded = 0;
    std::string m_error;
    std::unique_ptr<qvSoundFeed> m_feed;
    bool m_soundClock = false; // the picture follows the feed
    double m_soundBase = 0.0;  // clock seconds when the feed's count was 0 (moves at a loop's gap)
    std::vector<int16_t> m_samples;
};

class IMovieDecoderFactory {
public:
    virtual ~IMovieDecoderFactory() = default;
    virtual std::shared_ptr<IMovie> Create(const std::string& name, int track, qvImage* image) = 0;
};

class CAVMovieDecoderFactory final : public IMovieDecoderFactory {
public:
    std::shared_ptr<IMovie> Create(const std::string& name, int track, qvImage* image) override;
};

} // namespace QV::MovieDecoder

// The factory singleton, made once at start-up (a second call keeps the first), and its end. The
// factory installs the players' update in the renderer's frame step and removes it at its end.
void qv_MovieDecoder_CreateFactory();
void qv_MovieDecoder_DestroyFactory();
// Copies a decoded frame into plane images (Y, Cr, Cb, alpha; none skipped): the movie's upload.
void qv_MovieDecoder_UploadPlanes(qvImage* const planes[4], const qvMovieFrame& frame);
// Updates every movie the factory made that is still held (the frame step calls it).
void qv_MovieDecoder_UpdatePlayers();
// The movie of that name and sound track: empty without a factory.
std::shared_ptr<QV::MovieDecoder::IMovie> qv_Movie_Open(const std::string& name, int track);
