// The movie benchmarks' shared parts: a clock stepped by hand at 30 frames a second, the
// recording device and that clock made current for a benchmark's run, and FFmpeg decoding a
// file's picture stream to frames alone (the reference the movie players are measured against).
#pragma once

#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/system/Clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

namespace bench {

// 30,000 ticks a second: one frame of a 30 fps movie is 1,000 ticks.
class ScriptedClock final : public QV::ITimeSource {
public:
    int64_t ticks = 1000;
    int64_t Milliseconds() override { return ticks / 30; }
    int64_t PreciseTicks() override { return ticks; }
    int64_t PreciseFrequency() override { return 30000; }
};

// While it lives: a recording device is the current one and `clock` the time source; the
// device that was current before comes back at the end.
class FakeDeviceAndClock {
public:
    ScriptedClock clock;

    FakeDeviceAndClock() : m_previous(qv_Gfx_Device())
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&m_device);
        qv_Time_SetSource(&clock);
        qv_Time_Reset();
    }
    ~FakeDeviceAndClock()
    {
        qv_Time_Reset();
        qv_Time_SetSource(nullptr);
        qv_Gfx_SetDevice(m_previous);
    }
    FakeDeviceAndClock(const FakeDeviceAndClock&) = delete;
    FakeDeviceAndClock& operator=(const FakeDeviceAndClock&) = delete;

private:
    QV::FakeGfxDevice m_device;
    QV::GfxDevice* m_previous;
};

// Every picture of the file's best video stream decoded by libavcodec, the decoder drained at
// the end: the number of frames, or -1 when the file does not open.
inline int DecodeAllFrames(const std::string& path)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0)
            while (avcodec_receive_frame(dec, frame) >= 0) ++frames;
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    while (avcodec_receive_frame(dec, frame) >= 0) ++frames;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return frames;
}

} // namespace bench
