/*
 * Turns 16-bit mono PCM into length-prefixed Opus packets and back. The encoder resamples into
 * m_pending and codes it in blocks of VOICE_FRAME samples; the decoder walks the packets and
 * resamples what they yield. Resampler phase, pending samples and Opus state carry over between
 * calls, so a stream must be fed in order to one object.
 */
#include "engine/sound/VoiceCodec.h"

#include <opus.h>

#include <algorithm>

namespace QV {

void LinearResampler::Process(const int16_t* in, size_t count, std::vector<int16_t>& out)
{
    // Output sample k sits at input position k * from / to; the phase counts in 1/to steps from
    // the previous input sample.
    for (size_t i = 0; i < count; ++i) {
        const int16_t next = in[i];
        // The first sample of a stream has no predecessor to interpolate from, so it is stored and
        // yields no output.
        if (!m_primed) {
            m_last = next;
            m_primed = true;
            continue;
        }
        // With 11025 to 12000 a step can emit two samples: phase 0 gives one, phase 11025 another,
        // and 22050 ends the loop, leaving 10050 for the next input.
        while (m_phase < m_to) {
            const int64_t v = (m_last * (m_to - m_phase) + next * m_phase) / m_to;
            out.push_back(static_cast<int16_t>(v));
            m_phase += m_from;
        }
        m_phase -= m_to;
        m_last = next;
    }
}

VoiceEncoder::VoiceEncoder()
{
    int error = 0;
    m_encoder = opus_encoder_create(VOICE_CODEC_RATE, 1, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK) m_encoder = nullptr;
}

VoiceEncoder::~VoiceEncoder()
{
    if (m_encoder) opus_encoder_destroy(m_encoder);
}

void VoiceEncoder::Encode(const int16_t* pcm, size_t samples, std::vector<uint8_t>& out)
{
    if (!m_encoder) return;
    m_up.Process(pcm, samples, m_pending);
    size_t used = 0;
    unsigned char packet[VOICE_MAX_PACKET];
    while (m_pending.size() - used >= VOICE_FRAME) {
        const int bytes = opus_encode(m_encoder, m_pending.data() + used, VOICE_FRAME, packet, VOICE_MAX_PACKET);
        used += VOICE_FRAME;
        // The block is already counted in used, so a failed one is skipped and the loop still
        // ends.
        if (bytes <= 0) continue;
        out.push_back(static_cast<uint8_t>(bytes & 0xff));
        out.push_back(static_cast<uint8_t>(bytes >> 8));
        out.insert(out.end(), packet, packet + bytes);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
}

VoiceDecoder::VoiceDecoder()
{
    int error = 0;
    m_decoder = opus_decoder_create(VOICE_CODEC_RATE, 1, &error);
    if (error != OPUS_OK) m_decoder = nullptr;
}

VoiceDecoder::~VoiceDecoder()
{
    if (m_decoder) opus_decoder_destroy(m_decoder);
}

int VoiceDecoder::Decode(const uint8_t* data, size_t size, int16_t* out, size_t capacity)
{
    if (!m_decoder || (!data && size)) return -1;
    // The lengths come from the network: the whole run is checked before anything is decoded.
    size_t at = 0;
    while (at < size) {
        if (size - at < 2) return -1;
        const size_t length = data[at] | static_cast<size_t>(data[at + 1]) << 8;
        if (length == 0 || length > VOICE_MAX_PACKET || length > size - at - 2) return -1;
        at += 2 + length;
    }
    std::vector<int16_t> resampled;
    // Six blocks are 1440 samples, or 120 ms, the longest an Opus packet can hold.
    int16_t frame[VOICE_FRAME * 6];
    at = 0;
    while (at < size) {
        const size_t length = data[at] | static_cast<size_t>(data[at + 1]) << 8;
        const int samples = opus_decode(m_decoder, data + at + 2, static_cast<opus_int32>(length), frame, VOICE_FRAME * 6, 0);
        at += 2 + length;
        if (samples < 0) return -1;
        m_down.Process(frame, static_cast<size_t>(samples), resampled);
    }
    // Samples beyond capacity are dropped, not kept for the next call.
    const size_t n = std::min(resampled.size(), capacity);
    std::copy(resampled.begin(), resampled.begin() + static_cast<std::ptrdiff_t>(n), out);
    return static_cast<int>(n);
}

} // namespace QV
