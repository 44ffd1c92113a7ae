// Movies: a whole 10 s clip decoded into the plane images by the movie's update, against a bare
// libavcodec decode loop over the same file.
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/MovieDecoder.h"
#include "engine/system/Clock.h"
#include "platform/movie/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

class ScriptedSource final : public QV::ITimeSource {
public:
    int64_t ticks = 1000;
    int64_t Milliseconds() override { return ticks / 30; }
    int64_t PreciseTicks() override { return ticks; }
    int64_t PreciseFrequency() override { return 30000; }
};

const std::string& Clip()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "bench_movie_640x360.ogg").string();
        qvMovieSpec spec;
        spec.width = 640;
        spec.height = 360;
        spec.seconds = 10;
        std::string error;
        if (!qv_Movie_Write(p, spec, error)) std::fprintf(stderr, "bench: %s\n", error.c_str());
        return p;
    }();
    return path;
}

void BM_MovieUpdate(benchmark::State& state)
{
    QV::FakeGfxDevice device;
    ScriptedSource clock;
    qv_RenderLock_Create();
    qv_Gfx_SetDevice(&device);
    qv_Time_SetSource(&clock);
    qv_Time_Reset();
    int frames = 0;
    {
        QV::MovieDecoder::AVMovie movie(Clip(), 1, nullptr);
        for (auto _ : state) {
            movie.Rewind();
            movie.Play(0);
            while (movie.Update() == QV::MovieDecoder::MOVIE_PLAYING) clock.ticks += 1000;
            frames = movie.Frame() + 1;
        }
    }
    state.counters["frames"] = frames;
    qv_Time_Reset();
    qv_Time_SetSource(nullptr);
    qv_Gfx_SetDevice(nullptr);
}
BENCHMARK(BM_MovieUpdate)->Unit(benchmark::kMillisecond);

void BM_BareDecode(benchmark::State& state)
{
    int frames = 0;
    for (auto _ : state) {
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, Clip().c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("cannot open the clip");
            return;
        }
        avformat_find_stream_info(fmt, nullptr);
        const AVCodec* codec = nullptr;
        const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
        avcodec_open2(dec, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        frames = 0;
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0) {
                while (avcodec_receive_frame(dec, frame) >= 0) ++frames;
            }
            av_packet_unref(pkt);
        }
        avcodec_send_packet(dec, nullptr);
        while (avcodec_receive_frame(dec, frame) >= 0) ++frames;
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
