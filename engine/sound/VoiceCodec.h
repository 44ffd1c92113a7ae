// The compressed voice of voice chat: 16-bit mono PCM at 11025 Hz, resampled (linearly) to
// 12 kHz and coded with Opus in 20 ms frames. A compressed stream is a run of frames, each a
// 16-bit little-endian length and that many bytes of one Opus packet; decoding checks every
// length against what remains and refuses the whole input at the first one that does not fit.
// One encoder per capturing player and one decoder per receiving object; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;

namespace QV {

constexpr int VOICE_RATE = 11025;
constexpr int VOICE_CODEC_RATE = 12000;
constexpr int VOICE_FRAME = 240; // 20 ms at 12 kHz
constexpr int VOICE_MAX_PACKET = 400;

// A linear resampler that keeps its phase across calls, so a stream cut into pieces resamples as
// one.
class LinearResampler {
public:
    LinearResampler(int from, int to) : m_from(from), m_to(to) {}
    void Process(const int16_t* in, size_t count, std::vector<int16_t>& out);

private:
    int m_from, m_to;
    int64_t m_phase = 0; // position of the next output between the previous and the next input, in units of 1/m_to
    int16_t m_last = 0;
    bool m_primed = false;
};

class VoiceEncoder {
public:
    VoiceEncoder();
    ~VoiceEncoder();
    VoiceEncoder(const VoiceEncoder&) = delete;
    VoiceEncoder& operator=(const VoiceEncoder&) = delete;
    bool Ok() const { return m_encoder != nullptr; }
    // Adds PCM at 11025 Hz; every complete 20 ms frame is appended to out. A part frame waits.
    void Encode(const int16_t* pcm, size_t samples, std::vector<uint8_t>& out);

private:
    OpusEncoder* m_encoder = nullptr;
    LinearResampler m_up{VOICE_RATE, VOICE_CODEC_RATE};
    std::vector<int16_t> m_pending;
};

class VoiceDecoder {
public:
    VoiceDecoder();
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;
    // Decodes a compressed run into at most capacity samples at 11025 Hz. The samples written,
    // or -1 for input that is not a well-formed run (nothing is written then).
    int Decode(const uint8_t* data, size_t size, int16_t* out, size_t capacity);

private:
    OpusDecoder* m_decoder = nullptr;
    LinearResampler m_down{VOICE_CODEC_RATE, VOICE_RATE};
};

} // namespace QV
