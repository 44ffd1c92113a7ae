// A loaded sound or stream. A sound holds its whole PCM in an OpenAL buffer (and, once it is
// first played backwards, a reversed copy); a stream decodes its file as it plays, into four
// buffers queued on its channel and refilled by the sound system's per-frame update. A stream
// plays on one channel at a time: playing it again starts it over. Sounds come from the sound
// system's loaders, which cache them by name; release them through ReleaseSound. Main thread.
#pragma once

#include "engine/sound/SoundFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qvLump;
class qvSoundChannel;
class qvSoundSystem;

// Creation modes, kept with the values callers and saved settings use.
enum : uint32_t {
    QV_SOUND_MODE_LOOP_OFF = 0x1,
    QV_SOUND_MODE_LOOP_NORMAL = 0x2, // the sound loops
    QV_SOUND_MODE_2D = 0x8,
    QV_SOUND_MODE_3D = 0x10,
    QV_SOUND_MODE_SOFTWARE = 0x40,
    QV_SOUND_MODE_COMPRESSED = 0x200,
    QV_SOUND_MODE_USER = 0x400,   // samples written by the program
    QV_SOUND_MODE_MEMORY = 0x800, //
    QV_SOUND_MODE_ONESHOT_2D = 9,
    QV_SOUND_MODE_ONESHOT_3D = 17,
    QV_SOUND_MODE_LOOPING_2D = 10,
    QV_SOUND_MODE_LOOPING_3D = 18,
    QV_SOUND_MODE_STREAM = 0,
    QV_SOUND_MODE_LOOPING_STREAM = 2,
    QV_SOUND_MODE_VOICE = 0xC48,
};

// Frames of one of a stream's four buffers; a written sound's buffers are smaller, so what is
// written reaches the listener soon.
constexpr int QV_STREAM_BUFFER_FRAMES = 8192;
constexpr int QV_USER_BUFFER_FRAMES = 1024;
constexpr int QV_STREAM_BUFFERS = 4;

class qvISound {
public:
    virtual qvSoundChannel* PlayAttached(qvSoundChannel* reuse, qvLump* lump) = 0;
    virtual qvSoundChannel* PlayAttached(qvLump* lump) = 0;
    virtual qvSoundChannel* PlayAttachedPaused(qvSoundChannel* reuse, qvLump* lump) = 0;
    virtual qvSoundChannel* PlayAttachedPaused(qvLump* lump) = 0;
    virtual qvSoundChannel* Play(qvSoundChannel* reuse) = 0;
    virtual qvSoundChannel* Play() = 0;
    virtual qvSoundChannel* PlayPaused(qvSoundChannel* reuse) = 0;
    virtual qvSoundChannel* PlayPaused() = 0;
    virtual float GetDefaultFrequency() const = 0;
    virtual float GetLengthSeconds() const = 0;
    virtual uint32_t GetLengthMs() const = 0;
    virtual int SetMinDistance(float distance) = 0;
    virtual int SetMaxDistance(float distance) = 0;
    virtual float GetMinDistance() const = 0;
    virtual float GetMaxDistance() const = 0;
    virtual float GetConeInsideAngle() const = 0;
    virtual float GetConeOutsideAngle() const = 0;
    virtual float GetConeOutsideVolume() const = 0;
    virtual int SetConeSettings(float inside, float outside, float outsideVolume) = 0;
    virtual bool Is3D() const = 0;
    virtual ~qvISound() = default;
};

class qvSound : public qvISound {
public:
    qvSoundChannel* PlayAttached(qvSoundChannel* reuse, qvLump* lump) override;
    qvSoundChannel* PlayAttached(qvLump* lump) override { return PlayAttached(nullptr, lump); }
    qvSoundChannel* PlayAttachedPaused(qvSoundChannel* reuse, qvLump* lump) override;
    qvSoundChannel* PlayAttachedPaused(qvLump* lump) override { return PlayAttachedPaused(nullptr, lump); }
    qvSoundChannel* Play(qvSoundChannel* reuse) override;
    qvSoundChannel* Play() override { return Play(nullptr); }
    qvSoundChannel* PlayPaused(qvSoundChannel* reuse) override;
    qvSoundChannel* PlayPaused() override { return PlayPaused(nullptr); }
    float GetDefaultFrequency() const override { return static_cast<float>(m_rate); }
    float GetLengthSeconds() const override { return GetLengthMs() / 1000.0f; }
    uint32_t GetLengthMs() const override;
    int SetMinDistance(float distance) override;
    int SetMaxDistance(float distance) override;
    float GetMinDistance() const override { return m_minDistance; }
    float GetMaxDistance() const override { return m_maxDistance; }
    float GetConeInsideAngle() const override { return m_coneInside; }
    float GetConeOutsideAngle() const override { return m_coneOutside; }
    float GetConeOutsideVolume() const override { return m_coneOutsideVolume; }
    int SetConeSettings(float inside, float outside, float outsideVolume) override;
    bool Is3D() const override { return m_is3D; }
    ~qvSound() override;

    // Loads name (resolved under "#AUDIO"); null when it cannot be found or decoded.
    static qvSound* Create(qvSoundSystem& system, const std::string& name, uint32_t mode, bool is3D, bool stream);
    // The voice-chat sound: 22528 samples of 16-bit mono at 11025 Hz, written by the program
    // through Lock and Unlock and played as a ring.
    static qvSound* CreateVoice(qvSoundSystem& system, const std::string& name);

    bool IsStream() const { return m_isStream; }
    bool Loops() const { return m_loops; }
    // Whether the play now under way loops: the sound's own mode unless its channel was switched
    // (qvSoundChannel::SetLoopMode). A stream reads it when it reaches its end.
    bool PlayLoops() const { return m_playLoops; }
    bool RecordForReplay() const { return m_record; }
    void SetRecordForReplay(bool record) { m_record = record; }
    const std::string& Name() const { return m_name; }
    int Channels() const { return m_channels; }
    int64_t Frames() const { return m_frames; }
    uint32_t Mode() const { return m_mode; }
    bool IsUser() const { return (m_mode & QV_SOUND_MODE_USER) != 0; }

    // The OpenAL buffer of the forward or the reversed samples (made on first use); 0 when none.
    unsigned Buffer() const { return m_buffer; }
    unsigned ReversedBuffer();

    // Program-written samples (voice sounds): Lock gives the bytes to write into, and Unlock
    // says how far the sound is written now; a channel plays up to there and ends at the end of
    // the sound, or when it catches up with the writing.
    int16_t* Lock(uint32_t offsetBytes, uint32_t lengthBytes);
    void Unlock(uint32_t writtenBytes);
    const std::vector<int16_t>& Samples() const { return m_pcm; }

    // Streams and user sounds: fills one buffer from the decoder (or the ring) at the current
    // read position; the frames written. At the end of a looping stream the decoder starts over
    // within the same buffer, so no sample is lost across the loop.
    int FillStreamBuffer(unsigned buffer);
    // Back to the first frame of a stream (or frame, when given).
    bool SeekStream(int64_t frame);
    int64_t StreamReadFrame() const { return m_streamRead; }
    bool StreamEnded() const { return m_streamEnded; }
    const unsigned* StreamBuffers() const { return m_streamBuffers; }

private:
    friend class qvSoundSystem;
    friend class qvSoundChannel;
    qvSound() = default;
    bool LoadPcm(QV::SoundFile& file, bool mono);
    int AlFormat() const;

    qvSoundSystem* m_system = nullptr;
    bool m_isStream = false;
    bool m_is3D = false;
    bool m_loops = false;
    bool m_playLoops = false;
    bool m_record = true;
    std::string m_name;
    uint32_t m_mode = 0;

    int m_channels = 0;
    int m_rate = 0;
    int64_t m_frames = 0;
    std::vector<int16_t> m_pcm;
    unsigned m_buffer = 0;
    unsigned m_reversed = 0;
    float m_minDistance = 1.0f;
    float m_maxDistance = 10000.0f;
    float m_coneInside = 360.0f;
    float m_coneOutside = 360.0f;
    float m_coneOutsideVolume = 1.0f;

    std::unique_ptr<QV::SoundFile> m_file; // streams
    bool m_monoMix = false;                // a 3-D stream of a stereo file plays mixed to mono
    unsigned m_streamBuffers[QV_STREAM_BUFFERS] = {};
    int64_t m_streamRead = 0; // the next frame the decoder gives
    int64_t m_written = 0;    // user sounds: frames written so far
    bool m_streamEnded = false;
    std::vector<int16_t> m_scratch;
};
