/*
 * Generates movies whose picture and sound can be computed in advance, and encodes them through
 * FFmpeg into Ogg, WebM or Matroska. The picture is a strip of black and white blocks spelling the
 * frame number above eight colour bars, and each sound track is a sine tone. qv_Movie_Write checks
 * the spec, opens one encoder per stream, then keeps filling a frame for whichever stream is
 * furthest behind and passes it through Send and Drain to the muxer. Each stream's next counter
 * drives both that choice and the timestamps. The qv_MovieSource functions need no FFmpeg, so a
 * decoded picture can be compared against the same source.
 */
#include "platform/movie/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kBars = 8;
constexpr double kPi = 3.14159265358979323846;

// Components run from 0 to 1. The table below goes from the brightest bar to the darkest, so luma
// falls steadily from left to right.
struct BarRgb {
    double r, g, b;
};
constexpr BarRgb kBarRgb[kBars] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};

// Rounds to nearest before clamping. The bounds are long because std::clamp needs them to have the
// type lround returns.
uint8_t Clamp8(double v)
{
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A null encoder name means there is no second choice; FindEncoder skips it.
struct CodecChoice {
    const char* container;
    const char* video[2]; // encoder names, preferred first
    const char* audio[2];
};

bool ChooseCodecs(const std::string& codec, CodecChoice& out)
{
    if (codec == "theora") {
        out = {"ogg", {"libtheora", "theora"}, {"libvorbis", "vorbis"}};
    } else if (codec == "vp8") {
        out = {"webm", {"libvpx", "vp8"}, {"libvorbis", "vorbis"}};
    } else if (codec == "ffv1") {
        out = {"matroska", {"ffv1", nullptr}, {"pcm_s16le", nullptr}};
    } else {
        return false;
    }
    return true;
}

const AVCodec* FindEncoder(const char* const (&names)[2])
{
    for (const char* name : names) {
        if (name == nullptr) {
            continue;
        }
        if (const AVCodec* c = avcodec_find_encoder_by_name(name)) {
            return c;
        }
    }
    return nullptr;
}

// The deleters take the pointer by value because FFmpeg's free functions want the address of a
// pointer they can null; here that is just the local copy.
struct CodecCtxFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecCtxPtr = std::unique_ptr<AVCodecContext, CodecCtxFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// The output file and its format context, closed and freed together.
struct Output {
    AVFormatContext* fmt = nullptr;
    // True only while this code holds an open file in fmt->pb. Freeing the format context does not
    // close that file, so the destructor does it first.
    bool opened = false;
    ~Output()
    {
        if (fmt != nullptr) {
            if (opened) {
                avio_closep(&fmt->pb);
            }
            avformat_free_context(fmt);
        }
    }
};

// The state of one encoded stream. The AVStream belongs to the format context and is only borrowed
// here, while the encoder is owned. For the picture next counts frames, for sound it counts
// samples, matching the time bases 1/fps and 1/sampleRate.
struct Stream {
    AVStream* stream = nullptr;
    CodecCtxPtr enc;
    int64_t next = 0; // next pts in the encoder's time base
    bool done = false;
    int track = 0; // 1-based sound track, 0 for the picture
};

// Moves every packet the encoder has ready into the muxer. EAGAIN (more input wanted) and EOF
// (fully flushed) are both normal ends, so only other codes fail.
bool Drain(Output& out, Stream& s, AVPacket* pkt, std::string& error)
{
    for (;;) {
        int r = avcodec_receive_packet(s.enc.get(), pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return true;
        }
        if (r < 0) {
            error = "encoding failed: " + AvError(r);
            return false;
        }
        // The muxer may choose its own time base when the header is written, so timestamps are
        // converted here. With 25 frames a second and a stream base of 1/1000, pts 3 becomes 120.
        av_packet_rescale_ts(pkt, s.enc->time_base, s.stream->time_base);
        pkt->stream_index = s.stream->index;
        // This call takes over the packet's reference and leaves pkt blank, which is why one
        // packet can serve every stream.
        r = av_interleaved_write_frame(out.fmt, pkt);
        if (r < 0) {
            error = "writing failed: " + AvError(r);
            return false;
        }
    }
}

// A null frame tells the encoder to flush. Draining after every send empties the encoder's output,
// so the next send is not turned away with EAGAIN.
bool Send(Output& out, Stream& s, AVFrame* frame, AVPacket* pkt, std::string& error)
{
    int r = avcodec_send_frame(s.enc.get(), frame);
    if (r < 0) {
        error = "encoding failed: " + AvError(r);
        return false;
    }
    return Drain(out, s, pkt, error);
}

bool FillVideo(const qvMovieSpec& spec, int n, AVFrame* f, std::string& error)
{
    // The encoder may still hold a reference to the buffer of the previous frame; this gives f its
    // own copy before the pixels are overwritten.
    int r = av_frame_make_writable(f);
    if (r < 0) {
        error = "no frame buffer: " + AvError(r);
        return false;
    }
    qvMoviePlanes planes;
    qv_MovieSource_Frame(spec, n, planes);
    // The source is made in limited range and stretched here: luma 16 to 235 becomes 0 to 255.
    // Chroma 240 gives 255.5, which rounds to 256, so the clamp is needed. Alpha is left alone, as
    // it already uses the whole range.
    if (spec.fullRange) {
        for (uint8_t& v : planes.y) v = Clamp8((v - 16) * 255.0 / 219.0);
        for (auto* c : {&planes.cb, &planes.cr}) {
            for (uint8_t& v : *c) v = Clamp8((v - 128) * 255.0 / 224.0 + 128.0);
        }
    }
    const int cw = spec.width / 2, ch = spec.height / 2;
    if (spec.chroma444) {
        for (int row = 0; row < spec.height; ++row) {
            for (int x = 0; x < spec.width; ++x) {
                // Each 4:2:0 sample is repeated over a 2x2 block: the pixel at row 3, x 5 takes
                // chroma row 1, column 2.
                const size_t c = size_t(row / 2) * cw + x / 2;
                f->data[1][row * f->linesize[1] + x] = planes.cb[c];
                f->data[2][row * f->linesize[2] + x] = planes.cr[c];
            }
        }
    }
    // Copied row by row because linesize may be larger than the width.
    for (int row = 0; row < spec.height; ++row) {
        std::copy_n(&planes.y[size_t(row) * spec.width], spec.width, f->data[0] + row * f->linesize[0]);
        if (spec.alpha) {
            std::copy_n(&planes.a[size_t(row) * spec.width], spec.width, f->data[3] + row * f->linesize[3]);
        }
    }
    for (int row = 0; row < ch && !spec.chroma444; ++row) {
        std::copy_n(&planes.cb[size_t(row) * cw], cw, f->data[1] + row * f->linesize[1]);
        std::copy_n(&planes.cr[size_t(row) * cw], cw, f->data[2] + row * f->linesize[2]);
    }
    f->pts = n;
    return true;
}

bool FillAudio(const qvMovieSpec& spec, Stream& s, AVFrame* f, std::string& error)
{
    int r = av_frame_make_writable(f);
    if (r < 0) {
        error = "no frame buffer: " + AvError(r);
        return false;
    }
    // Track 1 plays the base tone and track n plays n times it, so tracks can be told apart by
    // pitch: with a tone of 440, track 2 sounds at 880 Hz.
    const double hz = spec.tone * s.track;
    for (int i = 0; i < f->nb_samples; ++i) {
        // Time comes from the running sample count, not from the frame, so the sine continues
        // without a jump across frame borders.
        const double t = double(s.next + i) / spec.sampleRate;
        const double v = 0.5 * std::sin(2.0 * kPi * hz * t);
        switch (f->format) {
        case AV_SAMPLE_FMT_FLTP:
        case AV_SAMPLE_FMT_FLT:
            reinterpret_cast<float*>(f->data[0])[i] = float(v);
            break;
        default: // S16 and S16P: one channel lays out the same
            reinterpret_cast<int16_t*>(f->data[0])[i] = int16_t(std::lround(v * 32767.0));
            break;
        }
    }
    f->pts = s.next;
    // Sound advances its own counter here; for the picture the caller does it after FillVideo.
    s.next += f->nb_samples;
    return true;
}

// Takes the first format in the encoder's own order that FillAudio can write. An encoder that
// lists none gets S16; NONE is returned when nothing in the list fits.
AVSampleFormat PickSampleFormat(const AVCodec* c)
{
    if (c->sample_fmts == nullptr) {
        return AV_SAMPLE_FMT_S16;
    }
    for (const AVSampleFormat* p = c->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p) {
        if (*p == AV_SAMPLE_FMT_FLTP || *p == AV_SAMPLE_FMT_FLT || *p == AV_SAMPLE_FMT_S16 ||
            *p == AV_SAMPLE_FMT_S16P) {
            return *p;
        }
    }
    return AV_SAMPLE_FMT_NONE;
}

bool OpenEncoder(Output& out, Stream& s, const AVCodec* codec, std::string& error)
{
    // Such containers keep the codec headers in the file header rather than in the packets. The
    // flag has to be set before the encoder is opened to have effect.
    if (out.fmt->oformat->flags & AVFMT_GLOBALHEADER) {
        s.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int r = avcodec_open2(s.enc.get(), codec, nullptr);
    if (r < 0) {
        error = std::string("cannot open encoder ") + codec->name + ": " + AvError(r);
        return false;
    }
    // Done after opening, since the encoder fills in its extradata and final parameters only then.
    r = avcodec_parameters_from_context(s.stream->codecpar, s.enc.get());
    if (r < 0) {
        error = "stream parameters: " + AvError(r);
        return false;
    }
    // Only a request: avformat_write_header may replace it, hence the rescaling in Drain.
    s.stream->time_base = s.enc->time_base;
    return true;
}

} // namespace

// Returns an empty string for a usable spec, otherwise the reason. The functions below divide by
// sizes and rates that are checked here.
std::string qv_MovieSpec_Check(const qvMovieSpec& spec)
{
    CodecChoice choice;
    if (!ChooseCodecs(spec.codec, choice)) {
        return "unknown codec \"" + spec.codec + "\" (theora, vp8 or ffv1)";
    }
    // The minimum gives every bit of the bar code a block at least two pixels wide; even sizes let
    // the chroma planes be exactly half.
    if (spec.width < 2 * QV_MOVIE_BARCODE_BITS || spec.height < 2 * QV_MOVIE_BARCODE_ROWS ||
        spec.width > 8192 || spec.height > 8192 || spec.width % 2 != 0 || spec.height % 2 != 0) {
        // Above the readers' 4096 on purpose: the writer also makes the clips they must refuse.
        return "size must be even, from 32x32 to 8192x8192";
    }
    if (spec.fps < 1 || spec.fps > 240) {
        return "frame rate must be 1 to 240";
    }
    // Written as a negated comparison so that NaN is refused too.
    if (!(spec.seconds > 0.0) || spec.seconds > 3600.0) {
        return "length must be above 0 and at most 3600 seconds";
    }
    if (spec.tracks < 0 || spec.tracks > 8) {
        return "tracks must be 0 to 8";
    }
    // The highest track has the highest tone: 440 Hz with 8 tracks reaches 3520 Hz and needs a
    // rate above 7040. As the product is never negative, a sample rate of zero or less is refused
    // here as well, even without tracks.
    if (!(spec.tone > 0.0) || spec.tone * spec.tracks >= spec.sampleRate / 2.0) {
        return "tone must be above 0 and every track's tone below half the sample rate";
    }
    if ((spec.alpha || spec.chroma444 || spec.fullRange) && spec.codec != "ffv1") {
        return "alpha, full-size chroma and full range need ffv1";
    }
    return {};
}

// At least one frame: 0.01 seconds at 25 frames a second rounds to 0 and is raised to 1.
int qv_MovieSpec_Frames(const qvMovieSpec& spec)
{
    return std::max(1, int(std::lround(spec.seconds * spec.fps)));
}

// BT.601 in limited range, with bar numbers outside the table clamped to its ends. Red has luma
// 0.299, which gives Y 81, Cb 90 and Cr 240.
void qv_MovieSource_BarYCbCr(int bar, uint8_t& y, uint8_t& cb, uint8_t& cr)
{
    const BarRgb& c = kBarRgb[std::clamp(bar, 0, kBars - 1)];
    const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    y = Clamp8(16.0 + 219.0 * luma);
    cb = Clamp8(128.0 + 224.0 * (c.b - luma) / 1.772);
    cr = Clamp8(128.0 + 224.0 * (c.r - luma) / 1.402);
}

// At width 320, x 100 gives 800 / 320 = 2, the cyan bar.
int qv_MovieSource_BarAt(int x, int width)
{
    return std::clamp(x * kBars / std::max(width, 1), 0, kBars - 1);
}

void qv_MovieSource_Frame(const qvMovieSpec& spec, int n, qvMoviePlanes& out)
{
    const int w = spec.width, h = spec.height, cw = w / 2, ch = h / 2;
    out.width = w;
    out.height = h;
    out.y.assign(size_t(w) * h, 0);
    // 128 is neutral chroma. The rows beside the bar code keep it, so the code stays pure black
    // and white.
    out.cb.assign(size_t(cw) * ch, 128);
    out.cr.assign(size_t(cw) * ch, 128);
    out.a.clear();
    const int block = w / QV_MOVIE_BARCODE_BITS;
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            uint8_t y, cb, cr;
            // Columns left over when the width does not divide evenly go to the last block. Only
            // the low QV_MOVIE_BARCODE_BITS bits of n are drawn.
            if (row < QV_MOVIE_BARCODE_ROWS) {
                // Most significant bit first, white for 1 and black for 0.
                const int bit = std::min(x / block, QV_MOVIE_BARCODE_BITS - 1);
                y = ((n >> (QV_MOVIE_BARCODE_BITS - 1 - bit)) & 1) ? 235 : 16;
            } else {
                qv_MovieSource_BarYCbCr(qv_MovieSource_BarAt(x, w), y, cb, cr);
            }
            out.y[size_t(row) * w + x] = y;
        }
    }
    // Chroma has half the rows, so the bars start at half the strip's height. Each sample takes
    // the colour of the left one of its two luma columns.
    for (int row = QV_MOVIE_BARCODE_ROWS / 2; row < ch; ++row) {
        for (int x = 0; x < cw; ++x) {
            uint8_t y, cb, cr;
            qv_MovieSource_BarYCbCr(qv_MovieSource_BarAt(2 * x, w), y, cb, cr);
            out.cb[size_t(row) * cw + x] = cb;
            out.cr[size_t(row) * cw + x] = cr;
        }
    }
    if (spec.alpha) {
        out.a.resize(size_t(w) * h);
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) {
                // A ramp from 0 at the left edge to 255 at the right, shifted by one each frame
                // and wrapping: in frame 1 the right edge is 0.
                out.a[size_t(row) * w + x] = uint8_t((x * 255 / (w - 1) + n) & 0xff);
            }
        }
    }
}

// Samples the centre of each block on the middle row of the strip, away from the edges where lossy
// coding blurs most. The threshold of 128 lies about halfway between 16 and 235. The width must be
// the one the frame was drawn with, since the block size follows from it. Bits 1, 0, 1 build up 1,
// 2, 5.
int qv_MovieSource_ReadBarcode(const uint8_t* y, int pitch, int width)
{
    const int block = width / QV_MOVIE_BARCODE_BITS;
    const uint8_t* row = y + size_t(QV_MOVIE_BARCODE_ROWS / 2) * pitch;
    int n = 0;
    for (int bit = 0; bit < QV_MOVIE_BARCODE_BITS; ++bit) {
        n = (n << 1) | (row[bit * block + block / 2] >= 128 ? 1 : 0);
    }
    return n;
}

// On failure error holds the reason and the destructors release everything; a file already created
// stays on disk, incomplete.
bool qv_Movie_Write(const std::string& path, const qvMovieSpec& spec, std::string& error)
{
    error = qv_MovieSpec_Check(spec);
    if (!error.empty()) {
        return false;
    }
    CodecChoice choice;
    ChooseCodecs(spec.codec, choice);
    // Declared before the streams, so the encoders are freed before the format context.
    Output out;
    int r = avformat_alloc_output_context2(&out.fmt, nullptr, choice.container, path.c_str());
    if (r < 0 || out.fmt == nullptr) {
        error = std::string("no ") + choice.container + " muxer: " + AvError(r);
        return false;
    }

    // Index 0 is the picture and the rest are sound, so the index doubles as the track number.
    std::vector<Stream> streams(1 + size_t(spec.tracks));
    const AVCodec* vcodec = FindEncoder(choice.video);
    const AVCodec* acodec = spec.tracks > 0 ? FindEncoder(choice.audio) : nullptr;
    if (vcodec == nullptr || (spec.tracks > 0 && acodec == nullptr)) {
        error = "this FFmpeg lacks an encoder for " + spec.codec;
        return false;
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        Stream& s = streams[i];
        const AVCodec* codec = i == 0 ? vcodec : acodec;
        s.track = int(i);
        s.stream = avformat_new_stream(out.fmt, nullptr);
        s.enc.reset(avcodec_alloc_context3(codec));
        if (s.stream == nullptr || !s.enc) {
            error = "out of memory";
            return false;
        }
        s.stream->id = int(i);
        if (i == 0) {
            s.enc->width = spec.width;
            s.enc->height = spec.height;
            s.enc->time_base = AVRational{1, spec.fps};
            s.enc->framerate = AVRational{spec.fps, 1};
            s.enc->pix_fmt = spec.chroma444 ? (spec.alpha ? AV_PIX_FMT_YUVA444P : AV_PIX_FMT_YUV444P)
                                            : (spec.alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P);
            // A key frame at least once a second.
            s.enc->gop_size = spec.fps;
            s.enc->color_range = spec.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
            // Names the matrix that qv_MovieSource_BarYCbCr uses, so a reader converts back with
            // the same constants.
            s.enc->colorspace = AVCOL_SPC_SMPTE170M;
            // A quarter of a bit per pixel: 320x240 at 25 frames a second gets 480000 bits a
            // second.
            if (spec.codec != "ffv1") {
                // High enough that the bar code's blocks come back clean.
                s.enc->bit_rate = int64_t(spec.width) * spec.height * spec.fps / 4;
            }
        } else {
            s.enc->sample_fmt = PickSampleFormat(codec);
            if (s.enc->sample_fmt == AV_SAMPLE_FMT_NONE) {
                error = std::string("no usable sample format in ") + codec->name;
                return false;
            }
            s.enc->sample_rate = spec.sampleRate;
            s.enc->time_base = AVRational{1, spec.sampleRate};
            av_channel_layout_default(&s.enc->ch_layout, 1);
            if (spec.codec != "ffv1") {
                s.enc->bit_rate = 96000;
            }
        }
        if (!OpenEncoder(out, s, codec, error)) {
            return false;
        }
    }

    if (!(out.fmt->oformat->flags & AVFMT_NOFILE)) {
        r = avio_open(&out.fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            error = "cannot create " + path + ": " + AvError(r);
            return false;
        }
        out.opened = true;
    }
    r = avformat_write_header(out.fmt, nullptr);
    if (r < 0) {
        error = "cannot write the header: " + AvError(r);
        return false;
    }

    FramePtr vframe(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    if (!vframe || !pkt) {
        error = "out of memory";
        return false;
    }
    vframe->format = streams[0].enc->pix_fmt;
    vframe->width = spec.width;
    vframe->height = spec.height;
    if ((r = av_frame_get_buffer(vframe.get(), 0)) < 0) {
        error = "no frame buffer: " + AvError(r);
        return false;
    }
    std::vector<FramePtr> aframes;
    for (size_t i = 1; i < streams.size(); ++i) {
        AVCodecContext* enc = streams[i].enc.get();
        FramePtr f(av_frame_alloc());
        if (!f) {
            error = "out of memory";
            return false;
        }
        f->format = enc->sample_fmt;
        f->sample_rate = enc->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &enc->ch_layout);
        const bool variable = enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        // frame_size is known only once the encoder is open. Encoders that take any length get
        // blocks of 1024 samples.
        f->nb_samples = (variable || enc->frame_size <= 0) ? 1024 : enc->frame_size;
        if ((r = av_frame_get_buffer(f.get(), 0)) < 0) {
            error = "no frame buffer: " + AvError(r);
            return false;
        }
        aframes.push_back(std::move(f));
    }

    const int frames = qv_MovieSpec_Frames(spec);
    // Sound length follows the rounded frame count rather than spec.seconds, so both end together.
    // The 64-bit product comes before the division: 10 frames at 25 a second and 48000 Hz give
    // 19200 samples.
    const int64_t samples = int64_t(frames) * spec.sampleRate / spec.fps;
    for (;;) {
        // The stream furthest behind goes next, so the muxer interleaves without buffering much.
        Stream* next = nullptr;
        for (Stream& s : streams) {
            // Compares positions across different time bases. Picture frame 1 at 25 a second is 40
            // ms and sample 2048 at 48000 Hz is 42.7 ms, so the picture goes first; on a tie the
            // earlier stream wins.
            if (!s.done && (next == nullptr || av_compare_ts(s.next, s.enc->time_base, next->next,
                                                             next->enc->time_base) < 0)) {
                next = &s;
            }
        }
        if (next == nullptr) {
            break;
        }
        Stream& s = *next;
        const bool video = s.track == 0;
        const bool end = video ? s.next >= frames : s.next >= samples;
        if (end) {
            // Flushes the frames the encoder still holds. The done flag keeps this to one flush
            // per stream, as a second would return an error.
            if (!Send(out, s, nullptr, pkt.get(), error)) {
                return false;
            }
            s.done = true;
            continue;
        }
        AVFrame* f = video ? vframe.get() : aframes[size_t(s.track) - 1].get();
        if (video) {
            if (!FillVideo(spec, int(s.next), f, error)) {
                return false;
            }
            ++s.next;
        } else {
            const bool variable = s.enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
            if (variable || s.enc->frame_size <= 0) {
                // Cuts the last block to what is left: 19200 samples make 18 blocks of 1024 and
                // one of 768. An encoder with a fixed frame size gets full frames throughout, so
                // its sound may run slightly past the end.
                f->nb_samples = int(std::min<int64_t>(1024, samples - s.next));
            }
            if (!FillAudio(spec, s, f, error)) {
                return false;
            }
        }
        if (!Send(out, s, f, pkt.get(), error)) {
            return false;
        }
    }
    // Comes after every encoder has been flushed, as the trailer completes the file and no packet
    // may follow it.
    r = av_write_trailer(out.fmt);
    if (r < 0) {
        error = "cannot finish the file: " + AvError(r);
        return false;
    }
    // Closed here rather than in the destructor because closing writes out buffered data, and a
    // failure then must still reach the caller.
    if (out.opened) {
        r = avio_closep(&out.fmt->pb);
        out.opened = false;
        if (r < 0) {
            error = "cannot close " + path + ": " + AvError(r);
            return false;
        }
    }
    return true;
}
