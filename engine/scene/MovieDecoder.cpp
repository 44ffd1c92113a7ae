#include "engine/scene/MovieDecoder.h"

#include "engine/data/File.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/sound/SoundFeed.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/Clock.h"
#include "platform/movie/MovieReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace QV::MovieDecoder {

namespace {

constexpr int kUnityVolume = 0x8000;
// The plane images' creation flags: one level (a movie frame has no mip chain to rebuild).
constexpr uint32_t kPlaneCreateSingleLevel = 0x0002;

// An A8 texture image of one level, as qv_Image_Create makes its textures otherwise.
qvImage* CreatePlane(const char* name, int width, int height, uint32_t createFlags)
{
    qvImage* image = qv_Image_NewRecord(name);
    image->width = int16_t(width);
    image->height = int16_t(height);
    image->pixelType = QV_IMAGE_A8;
    image->flags1 |= QV_IMG1_TEXTURE | QV_IMG1_TRUE_COLOUR | QV_IMG1_NO_COMPRESSION;
    if (createFlags & kPlaneCreateSingleLevel) image->flags2 |= QV_IMG2_SINGLE_LEVEL;
    qv_Image_CreateDeviceObjects(image);
    return image;
}
// Sound kept queued ahead of the output, and read ahead at the start.
constexpr double kSoundAhead = 0.5;

// The movie's bytes through the engine file layer, so a movie inside a mounted archive plays.
class FileLayerInput final : public qvMovieInput {
public:
    explicit FileLayerInput(qvFile* file) : m_file(file) {}
    ~FileLayerInput() override { qv_File_Close(m_file); }
    int Read(uint8_t* buffer, int size) override
    {
        // The layer's read throws on a short read: ask only for what is left.
        const int64_t left = int64_t(qv_File_Size(m_file)) - qv_File_Tell(m_file);
        const int64_t n = std::min<int64_t>(size, std::max<int64_t>(left, 0));
        if (n <= 0) return 0;
        try {
            return int(qv_File_Read(buffer, 1, size_t(n), m_file));
        } catch (const FileReadError&) {
            return -1;
        }
    }
    int64_t Seek(int64_t offset, int whence) override
    {
        if (qv_File_Seek(m_file, offset, whence) != 0) return -1;
        return qv_File_Tell(m_file);
    }
    int64_t Size() override { return int64_t(qv_File_Size(m_file)); }

private:
    qvFile* m_file;
};

std::unique_ptr<IMovieDecoderFactory>& Factory()
{
    static std::unique_ptr<IMovieDecoderFactory> factory;
    return factory;
}

// Every movie the factory made that is still held somewhere: the frame updates them all.
std::vector<std::weak_ptr<IMovie>>& Players()
{
    static std::vector<std::weak_ptr<IMovie>> players;
    return players;
}

} // namespace

CMovie::CMovie(std::string name, int track, qvImage* image) : m_name(std::move(name)), m_image(image), m_track(track)
{
    if (m_image) qv_Image_AddRef(m_image);
}

CMovie::~CMovie()
{
    if (m_image) qv_Image_Release(m_image);
}

AVMovie::AVMovie(std::string name, int track, qvImage* image, uint32_t openFlags)
    : CMovie(std::move(name), track, image), m_reader(std::make_unique<qvMovieReader>())
{
    // Both open forms read through the file layer; the handle form differs only in who opened it.
    (void)openFlags;
    qvFile* file = qv_File_Open(m_name, "rb");
    std::unique_ptr<qvMovieInput> input;
    if (file) input = std::make_unique<FileLayerInput>(file);
    if (!m_reader->Open(std::move(input), m_name)) {
        m_error = m_reader->Error();
        m_reader.reset();
        return;
    }
    const int w = m_reader->Width(), h = m_reader->Height();
    const int sizes[4][2] = {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}, {w, h}};
    for (int i = 0; i < (m_reader->HasAlpha() ? 4 : 3); ++i) {
        m_planes[i] = CreatePlane(MOVIE_PLANE_NAMES[i], sizes[i][0], sizes[i][1], kPlaneCreateSingleLevel);
    }
    OpenSound();
}

void AVMovie::OpenSound()
{
    qvSoundSystem* system = qv_SoundSystem();
    if (!system || !system->Initialised() || m_reader->Tracks() == 0) return;
    if (!m_reader->OpenTrack(m_track > 0 ? m_track - 1 : 0)) return;
    m_feed = std::make_unique<qvSoundFeed>(system, m_reader->TrackRate(), m_reader->TrackChannels());
    if (!m_feed->Valid()) {
        m_feed.reset();
        m_reader->OpenTrack(-1);
        return;
    }
    m_feed->SetVolume(kUnityVolume, kUnityVolume);
    m_soundClock = true;
}

void AVMovie::FeedSound(double ahead)
{
    if (!m_feed || !m_reader) return;
    const int rate = m_feed->Rate();
    const int64_t want = int64_t(ahead * rate) - m_feed->QueuedFrames();
    if (want > 0) m_reader->FillSound(int(want));
    m_samples.clear();
    const int frames = m_reader->TakeSound(m_samples);
    if (frames > 0) m_feed->Push(m_samples.data(), frames);
}

double AVMovie::Clock()
{
    if (m_soundClock && m_feed) {
        FeedSound(kSoundAhead);
        const double heard = m_soundBase + double(m_feed->PlayedFrames()) / m_feed->Rate();
        if (!m_reader->SoundEnded() || m_feed->QueuedFrames() > 0) return heard;
        // The track's end: the engine clock goes on from where the sound stopped.
        m_soundClock = false;
        m_start = Now() - heard;
    }
    return Now() - m_start;
}

AVMovie::~AVMovie()
{
    m_feed.reset();
    m_reader.reset();
    for (qvImage*& p : m_planes) {
        if (p) qv_Image_Release(p);
        p = nullptr;
    }
}

double AVMovie::Now() const
{
    qv_Time_Start();
    return qv_Time_PreciseSeconds();
}

int AVMovie::Frame() const
{
    return m_reader ? m_frame : 0;
}

int AVMovie::Frames() const
{
    return m_reader ? m_reader->Frames() : 0;
}

double AVMovie::Rate() const
{
    return m_reader ? m_reader->Rate() : 0.0;
}

void AVMovie::Play(uint32_t flags)
{
    m_playFlags = flags;
    // Frame m_next falls due now.
    const double rate = Rate();
    m_start = Now() - (rate > 0.0 ? double(m_loopBase + m_next) / rate : 0.0);
    m_state = MOVIE_PLAYING;
    if (m_feed) {
        FeedSound(kSoundAhead);
        m_feed->Play();
    }
}

void AVMovie::Pause()
{
    if (m_state != MOVIE_PLAYING) return;
    m_pausedAt = Now();
    m_state = MOVIE_PAUSED;
    if (m_feed) m_feed->Pause();
}

void AVMovie::Resume()
{
    if (m_state != MOVIE_PAUSED) return;
    m_start += Now() - m_pausedAt;
    m_state = MOVIE_PLAYING;
    if (m_feed) m_feed->Play();
}

void AVMovie::Rewind()
{
    if (m_feed) m_feed->Stop();
    m_soundClock = m_feed != nullptr;
    m_soundBase = 0.0;
    if (m_reader && !m_reader->Rewind()) m_error = m_reader->Error();
    m_frame = 0;
    m_next = 0;
    m_loopBase = 0;
    m_state = MOVIE_START;
}

void AVMovie::Upload(const qvMovieFrame& frame)
{
    qv_MovieDecoder_UploadPlanes(m_planes, frame);
}

bool AVMovie::DecodeOne(bool upload)
{
    qvMovieFrame frame;
    if (!m_reader->Next(frame)) {
        const bool clean = m_reader->Error().empty();
        if (!clean) m_error = m_reader->Error();
        if (!clean || !(m_playFlags & MOVIE_LOOP) || m_next == 0) return false;
        FeedSound(0.0); // the tail of this pass's sound goes out before the reader starts over
        if (!m_reader->Rewind()) return false;
        if (m_feed && !m_soundClock) {
            // The sound of the new pass paces the picture again, from the engine clock's time.
            m_soundBase = (Now() - m_start) - double(m_feed->PlayedFrames()) / m_feed->Rate();
            m_soundClock = true;
        }
        m_loopBase += m_next;
        m_next = 0;
        if (!m_reader->Next(frame)) return false;
    }
    ++m_decoded;
    m_frame = frame.number;
    m_next = frame.number + 1;
    if (upload) Upload(frame);
    return true;
}

int AVMovie::Update()
{
    if (m_state != MOVIE_PLAYING || !m_reader) return m_state;
    const double due = std::floor(Clock() * Rate() + 1e-6);
    const int64_t target = int64_t(due) - m_loopBase;
    if (target < m_next) return m_state; // no frame due yet
    // More than one frame late: decode and discard up to the due frame, then show that one.
    while (m_next < target) {
        if (!DecodeOne(false)) {
            m_state = MOVIE_FINISHED;
            return m_state;
        }
        if (m_next == 0) break; // wrapped into a new pass
    }
    if (!DecodeOne(true)) {
        m_state = MOVIE_FINISHED;
        return m_state;
    }
    if (!(m_playFlags & MOVIE_LOOP) && Frames() > 0 && m_frame + 1 >= Frames()) m_state = MOVIE_FINISHED;
    return m_state;
}

std::shared_ptr<IMovie> CAVMovieDecoderFactory::Create(const std::string& name, int track, qvImage* image)
{
    std::shared_ptr<IMovie> movie = std::make_shared<AVMovie>(name, track, image);
    Players().push_back(movie);
    return movie;
}

} // namespace QV::MovieDecoder

void qv_MovieDecoder_UploadPlanes(qvImage* const planes[4], const qvMovieFrame& frame)
{
    // Cr holds V and Cb holds U: reader planes are Y, Cb (U), Cr (V), A.
    const int source[4] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) {
        qvImage* plane = planes[i];
        const uint8_t* from = frame.plane[source[i]];
        if (!plane || !from) continue;
        // Straight into the texture where the image is only that (the planes are): the frame's
        // rows are the whole of a plane's texels, so nothing is kept on this side.
        if (plane->texture && !plane->systemTexture && !(plane->flags1 & QV_IMG1_LOCKED)) {
            QV::GfxLockGuard lock;
            if (plane->texture->WriteRect(0, 0, plane->width, plane->height, from, frame.pitch[source[i]]) == QV::GFX_OK) {
                if (plane->texture->levels > 1) plane->texture->GenerateMips();
                continue;
            }
        }
        if (qv_LockImgMap(plane, 0) != 0) continue;
        for (int row = 0; row < plane->height; ++row) {
            std::memcpy(plane->pixels + size_t(row) * plane->pitch, from + size_t(row) * frame.pitch[source[i]],
                        size_t(plane->width));
        }
        qv_Image_Unlock(plane, 0);
    }
}

void qv_MovieDecoder_CreateFactory()
{
    auto& factory = QV::MovieDecoder::Factory();
    if (factory) return;
    factory = std::make_unique<QV::MovieDecoder::CAVMovieDecoderFactory>();
    qv_Movie_SetLayerUpdate(qv_MovieDecoder_UpdatePlayers);
}

void qv_MovieDecoder_DestroyFactory()
{
    if (!QV::MovieDecoder::Factory()) return;
    QV::MovieDecoder::Factory().reset();
    qv_Movie_SetLayerUpdate(nullptr);
}

void qv_MovieDecoder_UpdatePlayers()
{
    auto& players = QV::MovieDecoder::Players();
    // Copied first: a movie's update may open or release another movie.
    std::vector<std::shared_ptr<QV::MovieDecoder::IMovie>> live;
    for (const auto& weak : players) {
        if (auto movie = weak.lock()) live.push_back(std::move(movie));
    }
    std::erase_if(players, [](const auto& weak) { return weak.expired(); });
    for (const auto& movie : live) movie->Update();
}

std::shared_ptr<QV::MovieDecoder::IMovie> qv_Movie_Open(const std::string& name, int track)
{
    auto& factory = QV::MovieDecoder::Factory();
    if (!factory) return nullptr;
    return factory->Create(name, track, nullptr);
}
