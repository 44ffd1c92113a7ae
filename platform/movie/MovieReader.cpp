/*
 * Reads a movie through FFmpeg, giving pictures as limited-range 4:2:0 planes, with alpha where
 * the format has it, and sound as interleaved 16-bit samples. One demuxer feeds both decoders:
 * ReadPacket stops at each picture packet and decodes the sound packets it passes. FillSound reads
 * ahead for sound and queues the picture packets it meets, which Next uses up before reading
 * further. Open comes first, then optionally OpenTrack; Rewind returns both streams to the start.
 * All of this shares one State, whose Close also serves failed opens and destruction.
 */
#include "platform/movie/MovieReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

namespace {

constexpr int kIoBufferSize = 32 * 1024;
// Picture packets kept while reading ahead for sound: at most this many, and this many bytes
// (a lossless picture's packets are large).
constexpr size_t kMaxQueuedPackets = 1024;
// 64 << 20 is 67108864 bytes, or 64 MiB.
constexpr size_t kMaxQueuedBytes = 64u << 20;

// av_strerror writes a generic text for codes it does not know, so its result needs no check.
std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Owns the FILE from construction on and closes it with the object.
class FileInput final : public qvMovieInput {
public:
    explicit FileInput(std::FILE* f) : m_file(f) {}
    ~FileInput() override { std::fclose(m_file); }
    int Read(uint8_t* buffer, int size) override
    {
        const size_t n = std::fread(buffer, 1, size_t(size), m_file);
        // A short read returns what arrived. Only an empty one has to be told apart: -1 for an
        // error, 0 for the end, which IoRead turns into different FFmpeg codes.
        return n == 0 && std::ferror(m_file) ? -1 : int(n);
    }
    int64_t Seek(int64_t offset, int whence) override
    {
        if (fseeko(m_file, offset, whence) != 0) {
            return -1;
        }
        return ftello(m_file);
    }
    // Measures by seeking to the end, then puts the position back so that the next Read goes on
    // where it was.
    int64_t Size() override
    {
        const off_t here = ftello(m_file);
        if (here < 0 || fseeko(m_file, 0, SEEK_END) != 0) {
            return -1;
        }
        const off_t end = ftello(m_file);
        fseeko(m_file, here, SEEK_SET);
        return end;
    }

private:
    std::FILE* m_file;
};

int IoRead(void* opaque, uint8_t* buf, int size)
{
    const int n = static_cast<qvMovieInput*>(opaque)->Read(buf, size);
    if (n < 0) {
        return AVERROR(EIO);
    }
    // FFmpeg expects AVERROR_EOF at the end of the data; a plain 0 is not a valid end mark for a
    // read callback.
    return n == 0 ? AVERROR_EOF : n;
}

int64_t IoSeek(void* opaque, int64_t offset, int whence)
{
    auto* input = static_cast<qvMovieInput*>(opaque);
    // AVSEEK_SIZE asks for the length and must not move the position. AVSEEK_FORCE is only a hint
    // bit and is masked off below, leaving a plain SEEK_ value for fseeko.
    if (whence & AVSEEK_SIZE) {
        return input->Size();
    }
    const int64_t r = input->Seek(offset, whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(EIO) : r;
}

} // namespace

std::unique_ptr<qvMovieInput> qv_MovieInput_OpenFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return nullptr;
    }
    return std::make_unique<FileInput>(f);
}

// Everything one open movie owns. The raw FFmpeg pointers are released by Close, which copes with
// any subset of them being set, so Open can fail at any step.
struct qvMovieReader::State {
    std::unique_ptr<qvMovieInput> input;
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    // Planes for pictures that need converting. They share one allocation that starts at
    // converted[0]; the other entries point into it.
    uint8_t* converted[4] = {};
    int convertedPitch[4] = {};
    int stream = -1;
    int width = 0, height = 0;
    bool alpha = false;
    int frames = 0;
    AVRational rate{0, 1};
    int tracks = 0;
    // Number of the next picture to hand out, which is also how many were delivered since the
    // start or the last Rewind.
    int next = 0;
    // flushing means the decoder was told that no more packets come but may still hold pictures;
    // ended means Next gives nothing more until a Rewind or a new Open.
    bool flushing = false;
    bool ended = false;
    std::string error;
    // The picture's packets read ahead while filling sound.
    std::deque<AVPacket*> queue;
    size_t queuedBytes = 0;
    bool eof = false; // the demuxer has given its last packet
    // The sound track.
    int audioStream = -1;
    AVCodecContext* adec = nullptr;
    AVFrame* aframe = nullptr;
    SwrContext* swr = nullptr;
    int audioChannels = 0;
    // Decoded samples not yet taken, interleaved by channel.
    std::vector<int16_t> sound;
    // True without a track, so a loop waiting for sound stops at once.
    bool soundEnded = true;

    ~State() { Close(); }

    void ClearQueue()
    {
        for (AVPacket*& p : queue) av_packet_free(&p);
        queue.clear();
        queuedBytes = 0;
    }

    // The FFmpeg free functions accept null and reset the pointer, so this also cleans up a track
    // that was only half opened.
    void CloseTrack()
    {
        swr_free(&swr);
        av_frame_free(&aframe);
        avcodec_free_context(&adec);
        audioStream = -1;
        audioChannels = 0;
        sound.clear();
        soundEnded = true;
    }

    // Leaves error alone, so that a message can outlive the movie it is about; Open and Rewind
    // clear it.
    void Close()
    {
        ClearQueue();
        CloseTrack();
        eof = false;
        sws_freeContext(sws);
        sws = nullptr;
        // Frees all planes at once. The null left in converted[0] is what makes Next allocate
        // again for the next movie's size.
        av_freep(&converted[0]);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&dec);
        // The demuxer goes before the I/O context it reads through, and the input goes last
        // because the context's callbacks point at it. With custom I/O, closing the format does
        // not free the context.
        avformat_close_input(&fmt);
        if (io != nullptr) {
            // Freed through the context and not through the pointer Open allocated, because
            // libavformat may have replaced the buffer meanwhile.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        input.reset();
        stream = -1;
        width = height = frames = tracks = next = 0;
        alpha = flushing = ended = false;
        rate = AVRational{0, 1};
    }
};

qvMovieReader::qvMovieReader() : m_state(std::make_unique<State>()) {}
qvMovieReader::~qvMovieReader() = default;

void qvMovieReader::Close()
{
    m_state->Close();
}

bool qvMovieReader::IsOpen() const
{
    return m_state->dec != nullptr;
}

bool qvMovieReader::Open(std::unique_ptr<qvMovieInput> input, const std::string& name)
{
    State& s = *m_state;
    s.Close();
    s.error.clear();
    // Closes before setting the message, so a failed Open leaves a closed reader whose Error names
    // the movie and the reason.
    auto fail = [&](const std::string& why) {
        s.Close();
        s.error = name + ": " + why;
        return false;
    };
    if (!input) {
        return fail("cannot open the file");
    }
    s.input = std::move(input);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    s.io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, s.input.get(), IoRead, nullptr, IoSeek)
                  : nullptr;
    if (s.io == nullptr) {
        // The context was not created, so the buffer still belongs to this function and Close
        // would not find it. av_free accepts null.
        av_free(buffer);
        return fail("out of memory");
    }
    s.fmt = avformat_alloc_context();
    if (s.fmt == nullptr) {
        return fail("out of memory");
    }
    // Set before opening, so that libavformat reads through the callbacks and does not open the
    // name as a file itself.
    s.fmt->pb = s.io;
    s.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    int r = avformat_open_input(&s.fmt, name.c_str(), nullptr, nullptr);
    if (r < 0) {
        s.fmt = nullptr; // freed by the failed open
        return fail("not a movie (" + AvError(r) + ")");
    }
    if ((r = avformat_find_stream_info(s.fmt, nullptr)) < 0) {
        return fail("no stream information (" + AvError(r) + ")");
    }
    const AVCodec* codec = nullptr;
    s.stream = av_find_best_stream(s.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (s.stream < 0 || codec == nullptr) {
        return fail("no picture stream that this FFmpeg decodes");
    }
    AVStream* st = s.fmt->streams[s.stream];
    const AVCodecParameters* par = st->codecpar;
    // Checked before the decoder is made. The accepted size then fixes the conversion planes, and
    // Next refuses a picture of any other size.
    if (par->width <= 0 || par->height <= 0 || par->width > QV_MOVIE_MAX_SIZE ||
        par->height > QV_MOVIE_MAX_SIZE) {
        return fail("frame size " + std::to_string(par->width) + "x" + std::to_string(par->height) +
                    " outside 1x1 to 4096x4096");
    }
    s.dec = avcodec_alloc_context3(codec);
    if (s.dec == nullptr || avcodec_parameters_to_context(s.dec, par) < 0) {
        return fail("out of memory");
    }
    if ((r = avcodec_open2(s.dec, codec, nullptr)) < 0) {
        return fail("cannot open the decoder (" + AvError(r) + ")");
    }
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (s.frame == nullptr || s.packet == nullptr) {
        return fail("out of memory");
    }
    s.width = par->width;
    s.height = par->height;
    // The descriptor is null for an unknown pixel format; the movie then counts as opaque.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(par->format));
    s.alpha = desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
    // The average rate is preferred; r_frame_rate stands in when the container gives no average.
    // Both parts must be positive, since Rate divides them.
    s.rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (s.rate.num <= 0 || s.rate.den <= 0) {
        return fail("no frame rate");
    }
    // The container's own count is used if there is one. Otherwise it is estimated from the
    // stream's duration, or failing that the file's: 10 seconds at 30000/1001 give 299.7, rounded
    // to 300. With neither, Frames is 0 although pictures may follow; Next does not use this count
    // to find the end.
    if (st->nb_frames > 0) {
        s.frames = int(std::min<int64_t>(st->nb_frames, INT32_MAX));
    } else {
        double seconds = 0.0;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            seconds = double(st->duration) * av_q2d(st->time_base);
        } else if (s.fmt->duration != AV_NOPTS_VALUE && s.fmt->duration > 0) {
            seconds = double(s.fmt->duration) / AV_TIME_BASE;
        }
        s.frames = int(std::lround(std::min(seconds * av_q2d(s.rate), double(INT32_MAX))));
    }
    // Counts audio streams in file order, the same order in which OpenTrack counts its index.
    for (unsigned i = 0; i < s.fmt->nb_streams; ++i) {
        if (s.fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++s.tracks;
        }
    }
    return true;
}

int qvMovieReader::Width() const { return m_state->width; }
int qvMovieReader::Height() const { return m_state->height; }
bool qvMovieReader::HasAlpha() const { return m_state->alpha; }
int qvMovieReader::Frames() const { return m_state->frames; }
double qvMovieReader::Rate() const { return m_state->dec ? av_q2d(m_state->rate) : 0.0; }
int qvMovieReader::RateNum() const { return m_state->dec ? m_state->rate.num : 0; }
// 1 and not 0, so that dividing RateNum by RateDen gives 0 when no movie is open.
int qvMovieReader::RateDen() const { return m_state->dec ? m_state->rate.den : 1; }
int qvMovieReader::Tracks() const { return m_state->tracks; }
const std::string& qvMovieReader::Error() const { return m_state->error; }

namespace {

// Full range from the frame, else from the container (FFV1 in Matroska carries it only there),
// else from the JPEG pixel formats.
bool FullRange(const AVFrame* f, const AVCodecContext* dec)
{
    const AVColorRange range = f->color_range != AVCOL_RANGE_UNSPECIFIED ? f->color_range : dec->color_range;
    return range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P || f->format == AV_PIX_FMT_YUVJ422P ||
           f->format == AV_PIX_FMT_YUVJ444P;
}

// When this holds, Next hands out the decoder's own planes without a copy; otherwise the picture
// goes through Convert.
bool NativeLayout(const AVFrame* f, const AVCodecContext* dec, bool alpha)
{
    return !FullRange(f, dec) && f->format == (alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P);
}

} // namespace

namespace {

// Full-range 4:2:0 in the layout already: the values alone are mapped (libswscale's unscaled copy
// between the same layouts leaves the range as it is).
void CompressRange(const AVFrame* f, uint8_t* const* to, const int* pitch, int width, int height, bool alpha)
{
    uint8_t luma[256], chroma[256];
    for (int v = 0; v < 256; ++v) {
        // Maps 0..255 to 16..235: 0 gives 16, 128 gives 126 and 255 gives 235. Adding 127 before
        // the division rounds to nearest.
        luma[v] = uint8_t(16 + (v * 219 + 127) / 255);
        // Maps around the neutral 128, which stays 128, while 0 gives 16 and 255 gives 240.
        // Integer division cuts toward zero, so the rounding term takes the sign of the distance
        // from 128.
        chroma[v] = uint8_t(128 + ((v - 128) * 224 + (v >= 128 ? 127 : -127)) / 255);
    }
    for (int p = 0; p < (alpha ? 4 : 3); ++p) {
        // Planes 1 and 2 are chroma at half size, rounded up so that odd sizes keep their last
        // column and row: a width of 5 needs 3 samples.
        const int w = p == 1 || p == 2 ? (width + 1) / 2 : width;
        const int h = p == 1 || p == 2 ? (height + 1) / 2 : height;
        const uint8_t* map = p == 0 ? luma : chroma;
        for (int row = 0; row < h; ++row) {
            const uint8_t* from = f->data[p] + size_t(row) * f->linesize[p];
            uint8_t* into = to[p] + size_t(row) * pitch[p];
            // Alpha is coverage, not a video level, so it is copied unchanged.
            if (p == 3) {
                std::memcpy(into, from, size_t(w));
                continue;
            }
            for (int x = 0; x < w; ++x) into[x] = map[from[x]];
        }
    }
}

} // namespace

// Writes s.frame into s.converted, which the caller must already have allocated in the target
// layout. It fails only when no scaler can be made.
bool qvMovieReader::Convert(State& s, int target)
{
    const bool full = FullRange(s.frame, s.dec);
    const AVPixelFormat format = AVPixelFormat(s.frame->format);
    // YUVJ420P has the planes of YUV420P and differs only in meaning full range, so mapping the
    // values is enough.
    const bool same = format == AVPixelFormat(target) || (format == AV_PIX_FMT_YUVJ420P && target == AV_PIX_FMT_YUV420P);
    if (same && full) {
        CompressRange(s.frame, s.converted, s.convertedPitch, s.width, s.height, s.alpha);
        return true;
    }
    // Reuses the scaler while size and format stay the same and replaces it when they change.
    s.sws = sws_getCachedContext(s.sws, s.width, s.height, format, s.width, s.height, AVPixelFormat(target),
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (s.sws == nullptr) return false;
    const int* coefs = sws_getCoefficients(SWS_CS_ITU601);
    // Set for each picture, because the range can change while the cached scaler stays. The source
    // range follows the frame, the 0 after the second table asks for limited output, and 1 << 16
    // is 1.0 in 16.16 fixed point, leaving contrast and saturation alone.
    sws_setColorspaceDetails(s.sws, coefs, full ? 1 : 0, coefs, 0, 0, 1 << 16, 1 << 16);
    sws_scale(s.sws, s.frame->data, s.frame->linesize, 0, s.height, s.converted, s.convertedPitch);
    return true;
}

// Decodes one sound packet and appends the resulting samples to s.sound; a null packet drains the
// decoder at the end of the file. True means the decoder wants more input.
bool qvMovieReader::DecodeSound(State& s, const AVPacket* packet)
{
    if (s.adec == nullptr || s.soundEnded) return false;
    const int r = avcodec_send_packet(s.adec, packet);
    // A damaged packet is skipped and the track goes on; other failures end the sound but not the
    // pictures.
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA && r != AVERROR_EOF) {
        s.soundEnded = true;
        return false;
    }
    for (;;) {
        const int got = avcodec_receive_frame(s.adec, s.aframe);
        if (got == AVERROR(EAGAIN)) return true;
        if (got < 0) {
            // The decoder's end after the flush, or an error: either way no more sound.
            if (packet == nullptr || got != AVERROR_EOF) s.soundEnded = true;
            return false;
        }
        // Made at the first decoded frame, which tells the real sample format, rate and layout.
        if (s.swr == nullptr) {
            AVChannelLayout in = {};
            // Some streams give only a channel count. The default layout for that count then
            // stands in, stereo for 2, so the resampler knows how to mix.
            if (av_channel_layout_copy(&in, &s.aframe->ch_layout) < 0 || in.order == AV_CHANNEL_ORDER_UNSPEC) {
                av_channel_layout_uninit(&in);
                av_channel_layout_default(&in, s.aframe->ch_layout.nb_channels);
            }
            AVChannelLayout out = {};
            av_channel_layout_default(&out, s.audioChannels);
            const int made = swr_alloc_set_opts2(&s.swr, &out, AV_SAMPLE_FMT_S16, s.adec->sample_rate, &in,
                                                 AVSampleFormat(s.aframe->format), s.aframe->sample_rate, 0,
                                                 nullptr);
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
            if (made < 0 || swr_init(s.swr) < 0) {
                swr_free(&s.swr);
                s.soundEnded = true;
                av_frame_unref(s.aframe);
                return false;
            }
        }
        // This is an upper bound, so the vector grows by it and is then cut to what was written.
        // In stereo, a room of 1056 adds 2112 values, and 1024 converted frames leave 2048. A
        // failed conversion leaves none.
        const int room = swr_get_out_samples(s.swr, s.aframe->nb_samples);
        if (room > 0) {
            const size_t at = s.sound.size();
            s.sound.resize(at + size_t(room) * size_t(s.audioChannels));
            uint8_t* into = reinterpret_cast<uint8_t*>(s.sound.data() + at);
            const int n = swr_convert(s.swr, &into, room, const_cast<const uint8_t**>(s.aframe->extended_data),
                                      s.aframe->nb_samples);
            s.sound.resize(at + size_t(std::max(n, 0)) * size_t(s.audioChannels));
        }
        av_frame_unref(s.aframe);
    }
}

// On true, s.packet holds a picture packet that the caller must move away or unref before the next
// read. Packets of streams nobody plays are dropped here.
bool qvMovieReader::ReadPacket(State& s)
{
    if (s.eof) return false;
    for (;;) {
        const int r = av_read_frame(s.fmt, s.packet);
        // Any read failure counts as the end, not just a proper end of file. The sound decoder is
        // drained once for samples it held back, and eof makes later calls return at once.
        if (r < 0) {
            s.eof = true;
            if (s.adec != nullptr && !s.soundEnded) {
                DecodeSound(s, nullptr);
                s.soundEnded = true;
            }
            return false;
        }
        if (s.packet->stream_index == s.stream) return true;
        if (s.packet->stream_index == s.audioStream) DecodeSound(s, s.packet);
        av_packet_unref(s.packet);
    }
}

bool qvMovieReader::NextPicturePacket(State& s)
{
    // Queued packets were read earlier, so they must go first; the decoder needs packets in file
    // order.
    if (!s.queue.empty()) {
        AVPacket* p = s.queue.front();
        s.queue.pop_front();
        // The min keeps the unsigned total from wrapping below zero.
        s.queuedBytes -= std::min(s.queuedBytes, size_t(std::max(p->size, 0)));
        av_packet_move_ref(s.packet, p);
        av_packet_free(&p);
        return true;
    }
    return ReadPacket(s);
}

// The index counts audio streams only: with a picture stream and then two audio streams, index 1
// opens stream 2. The old track is closed even if the new one cannot be opened. Opening a track
// after reading has begun also takes the pictures back to the first one.
bool qvMovieReader::OpenTrack(int index)
{
    State& s = *m_state;
    s.CloseTrack();
    if (s.dec == nullptr || index < 0) return false;
    int seen = 0;
    for (unsigned i = 0; i < s.fmt->nb_streams; ++i) {
        if (s.fmt->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (seen++ != index) continue;
        const AVCodecParameters* par = s.fmt->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (codec == nullptr || par->sample_rate <= 0 || par->sample_rate > 384000 ||
            par->ch_layout.nb_channels <= 0) {
            return false;
        }
        s.adec = avcodec_alloc_context3(codec);
        s.aframe = av_frame_alloc();
        if (s.adec == nullptr || s.aframe == nullptr || avcodec_parameters_to_context(s.adec, par) < 0 ||
            avcodec_open2(s.adec, codec, nullptr) < 0) {
            s.CloseTrack();
            return false;
        }
        s.audioStream = int(i);
        // Sound with more than two channels is mixed down to stereo by the resampler; mono stays
        // mono.
        s.audioChannels = std::min(par->ch_layout.nb_channels, 2);
        s.soundEnded = false;
        // Whatever was read ahead carried none of this track: start again from the top.
        if (s.next > 0 || !s.queue.empty() || s.eof) Rewind();
        return true;
    }
    return false;
}

bool qvMovieReader::HasTrack() const { return m_state->adec != nullptr; }
int qvMovieReader::TrackRate() const { return m_state->adec ? m_state->adec->sample_rate : 0; }
int qvMovieReader::TrackChannels() const { return m_state->audioChannels; }
bool qvMovieReader::SoundEnded() const { return m_state->soundEnded; }

int qvMovieReader::WaitingSound() const
{
    // Counts sample frames, not values: 2048 stereo values are 1024 frames. The test also avoids
    // dividing by zero without a track.
    return m_state->audioChannels ? int(m_state->sound.size() / size_t(m_state->audioChannels)) : 0;
}

void qvMovieReader::FillSound(int frames)
{
    State& s = *m_state;
    if (s.adec == nullptr) return;
    // The limits are tested before each read, so the last packet can take the queue past the byte
    // limit. When a limit stops the loop, fewer frames than asked for may be waiting until Next
    // has used some packets.
    while (!s.soundEnded && WaitingSound() < frames && s.queue.size() < kMaxQueuedPackets &&
           s.queuedBytes < kMaxQueuedBytes) {
        if (!ReadPacket(s)) break;
        AVPacket* keep = av_packet_alloc();
        if (keep == nullptr) {
            av_packet_unref(s.packet);
            break;
        }
        // Moves the reference without copying the data and leaves s.packet blank for the next
        // read.
        av_packet_move_ref(keep, s.packet);
        s.queuedBytes += size_t(std::max(keep->size, 0));
        s.queue.push_back(keep);
    }
}

int qvMovieReader::TakeSound(std::vector<int16_t>& out)
{
    State& s = *m_state;
    const int frames = WaitingSound();
    // Appended after whatever the caller's vector already holds; the return value counts only the
    // frames added now.
    out.insert(out.end(), s.sound.begin(), s.sound.end());
    s.sound.clear();
    return frames;
}

bool qvMovieReader::Next(qvMovieFrame& out)
{
    State& s = *m_state;
    if (s.dec == nullptr || s.ended) {
        return false;
    }
    for (;;) {
        // The decoder is asked for a picture before it is fed, since one packet may yield none or
        // several. Only EAGAIN leads on to another packet.
        int r = avcodec_receive_frame(s.dec, s.frame);
        if (r == 0) {
            break;
        }
        if (r == AVERROR_EOF) {
            // A normal end sets no message, so an Error text after false tells a failure from the
            // end of the movie.
            s.ended = true;
            return false;
        }
        if (r != AVERROR(EAGAIN)) {
            s.ended = true;
            s.error = "decoding failed (" + AvError(r) + ")";
            return false;
        }
        if (s.flushing) {
            s.ended = true;
            return false;
        }
        if (!NextPicturePacket(s)) {
            // The end of the file, or a file cut short: what was read plays, then the movie ends.
            s.flushing = true;
            // A null packet starts draining: pictures the decoder held back for reordering come
            // out on the following rounds, then AVERROR_EOF.
            avcodec_send_packet(s.dec, nullptr);
            continue;
        }
        r = avcodec_send_packet(s.dec, s.packet);
        av_packet_unref(s.packet);
        // A damaged packet costs its own data only; decoding goes on with the next one.
        if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) {
            s.ended = true;
            s.error = "decoding failed (" + AvError(r) + ")";
            return false;
        }
    }
    if (s.frame->width != s.width || s.frame->height != s.height) {
        // A size change inside the stream: the planes were made for the first size.
        s.ended = true;
        s.error = "frame size changed inside the movie";
        return false;
    }
    if (NativeLayout(s.frame, s.dec, s.alpha)) {
        for (int i = 0; i < 4; ++i) {
            // These planes belong to s.frame and last only until the next call to Next or Close.
            // Without alpha the fourth plane is null with pitch 0.
            out.plane[i] = (i < 3 || s.alpha) ? s.frame->data[i] : nullptr;
            out.pitch[i] = (i < 3 || s.alpha) ? s.frame->linesize[i] : 0;
        }
    } else {
        const AVPixelFormat target = s.alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
        // Allocated at the first picture that needs it and then reused, so each converted picture
        // overwrites the one before.
        if (s.converted[0] == nullptr &&
            av_image_alloc(s.converted, s.convertedPitch, s.width, s.height, target, 32) < 0) {
            s.ended = true;
            s.error = "out of memory";
            return false;
        }
        if (!Convert(s, target)) {
            s.ended = true;
            s.error = "cannot convert the picture's pixel format";
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            out.plane[i] = (i < 3 || s.alpha) ? s.converted[i] : nullptr;
            out.pitch[i] = (i < 3 || s.alpha) ? s.convertedPitch[i] : 0;
        }
    }
    out.number = s.next++;
    return true;
}

bool qvMovieReader::Rewind()
{
    State& s = *m_state;
    if (s.dec == nullptr) {
        return false;
    }
    // INT64_MIN with the backward flag asks for the earliest position. If the stream cannot be
    // sought that way, the next call tries the whole file with 0 as the latest allowed time.
    int r = av_seek_frame(s.fmt, s.stream, INT64_MIN, AVSEEK_FLAG_BACKWARD);
    if (r < 0) {
        r = avformat_seek_file(s.fmt, -1, INT64_MIN, 0, 0, 0);
    }
    // Failing here leaves the position flags, queue and waiting sound as they were; only the
    // message changes.
    if (r < 0) {
        s.error = "cannot go back to the start (" + AvError(r) + ")";
        return false;
    }
    // Drops pictures decoded from the old position and also ends the drained state; without it, a
    // decoder that had reached its end would go on reporting the end.
    avcodec_flush_buffers(s.dec);
    s.ClearQueue();
    s.eof = false;
    if (s.adec != nullptr) {
        avcodec_flush_buffers(s.adec);
        // The resampler may hold samples from before the jump. DecodeSound makes a new one at the
        // next frame.
        swr_free(&s.swr);
        s.sound.clear();
        s.soundEnded = false;
    }
    s.next = 0;
    s.flushing = false;
    s.ended = false;
    s.error.clear();
    return true;
}
