#include "engine/sound/Sound.h"

#include "engine/data/FileSystem.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundSystem.h"

#include <AL/al.h>

#include <algorithm>

namespace {

const qvExtensionList& AudioExtensions()
{
    static const qvExtensionList list = {"WAV", "OGG", "mp3enc", "mp3"};
    return list;
}

// Frames a voice sound holds: 45056 bytes of 16-bit mono.
constexpr int64_t QV_VOICE_FRAMES = 45056 / 2;
constexpr int QV_VOICE_RATE = 11025;

} // namespace

qvSound* qvSound::Create(qvSoundSystem& system, const std::string& name, uint32_t mode, bool is3D, bool stream)
{
    std::string resolved;
    if (!qv_FileSystem_ResolvePath(name, "#AUDIO", AudioExtensions(), resolved)) return nullptr;
    int result = 0;
    std::unique_ptr<QV::SoundFile> file = QV::SoundFile::Open(resolved, result);
    if (!file) return nullptr;
    std::unique_ptr<qvSound> sound(new qvSound());
    sound->m_system = &system;
    sound->m_name = name;
    sound->m_mode = mode;
    sound->m_isStream = stream;
    sound->m_is3D = is3D;
    sound->m_loops = (mode & QV_SOUND_MODE_LOOP_NORMAL) != 0;
    sound->m_rate = file->SampleRate();
    // OpenAL places only mono sources in 3-D, so a 3-D sound of a stereo file plays mixed down.
    const bool mono = is3D && file->Channels() > 1;
    if (stream) {
        if (file->Channels() > 2 && !mono) return nullptr;
        sound->m_monoMix = mono;
        sound->m_channels = mono ? 1 : file->Channels();
        sound->m_frames = file->Frames();
        sound->m_file = std::move(file);
        alGenBuffers(QV_STREAM_BUFFERS, sound->m_streamBuffers);
        if (alGetError() != AL_NO_ERROR) return nullptr;
        return sound.release();
    }
    if (!sound->LoadPcm(*file, mono)) return nullptr;
    return sound.release();
}

qvSound* qvSound::CreateVoice(qvSoundSystem& system, const std::string& name)
{
    const uint32_t key = qvSoundSystem::CacheKey(name.c_str(), QV_SOUND_KIND_2D);
    auto hit = system.m_cache.find(key);
    if (hit != system.m_cache.end()) {
        ++hit->second.references;
        return hit->second.sound;
    }
    if (!system.Initialised()) return nullptr;
    std::unique_ptr<qvSound> sound(new qvSound());
    sound->m_system = &system;
    sound->m_name = name;
    sound->m_mode = QV_SOUND_MODE_VOICE;
    sound->m_rate = QV_VOICE_RATE;
    sound->m_channels = 1;
    sound->m_frames = QV_VOICE_FRAMES;
    sound->m_pcm.assign(QV_VOICE_FRAMES, 0);
    alGenBuffers(QV_STREAM_BUFFERS, sound->m_streamBuffers);
    if (alGetError() != AL_NO_ERROR) return nullptr;
    qvSound* made = sound.release();
    system.m_cache[key] = qvSoundSystem::CacheEntry{made, 1};
    return made;
}

bool qvSound::LoadPcm(QV::SoundFile& file, bool mono)
{
    const int channels = file.Channels();
    if (channels > 2 && !mono) return false;
    std::vector<int16_t> samples;
    std::vector<int16_t> block(static_cast<size_t>(4096) * channels);
    for (;;) {
        const int64_t got = file.Read(block.data(), 4096);
        if (got <= 0) break;
        if (mono) {
            for (int64_t f = 0; f < got; ++f) {
                int sum = 0;
                for (int c = 0; c < channels; ++c) sum += block[f * channels + c];
                samples.push_back(static_cast<int16_t>(sum / channels));
            }
        } else {
            samples.insert(samples.end(), block.begin(), block.begin() + got * channels);
        }
    }
    m_channels = mono ? 1 : channels;
    m_frames = static_cast<int64_t>(samples.size()) / m_channels;
    m_pcm = std::move(samples);
    // A zero-length sound still gets a buffer of one silent frame, so it plays and ends at once.
    if (m_pcm.empty()) m_pcm.assign(m_channels, 0);
    alGetError();
    alGenBuffers(1, &m_buffer);
    alBufferData(m_buffer, AlFormat(), m_pcm.data(), static_cast<ALsizei>(m_pcm.size() * sizeof(int16_t)), m_rate);
    if (alGetError() != AL_NO_ERROR) return false;
    return true;
}

int qvSound::AlFormat() const { return m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

unsigned qvSound::ReversedBuffer()
{
    if (m_reversed || m_isStream || m_pcm.empty()) return m_reversed;
    std::vector<int16_t> reversed(m_pcm.size());
    const int64_t frames = static_cast<int64_t>(m_pcm.size()) / m_channels;
    for (int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < m_channels; ++c) reversed[f * m_channels + c] = m_pcm[(frames - 1 - f) * m_channels + c];
    }
    alGenBuffers(1, &m_reversed);
    alBufferData(m_reversed, AlFormat(), reversed.data(), static_cast<ALsizei>(reversed.size() * sizeof(int16_t)), m_rate);
    return m_reversed;
}

qvSound::~qvSound()
{
    if (m_buffer) alDeleteBuffers(1, &m_buffer);
    if (m_reversed) alDeleteBuffers(1, &m_reversed);
    if (m_streamBuffers[0]) alDeleteBuffers(QV_STREAM_BUFFERS, m_streamBuffers);
}

uint32_t qvSound::GetLengthMs() const
{
    if (m_rate <= 0) return 0;
    return static_cast<uint32_t>(m_frames * 1000 / m_rate);
}

int qvSound::SetMinDistance(float distance)
{
    if (!m_buffer && !m_file) return 0;
    m_minDistance = distance;
    return 0;
}

int qvSound::SetMaxDistance(float distance)
{
    if (!m_buffer && !m_file) return 0;
    m_maxDistance = distance;
    return 0;
}

int qvSound::SetConeSettings(float inside, float outside, float outsideVolume)
{
    if (!m_buffer && !m_file) return -1;
    m_coneInside = inside;
    m_coneOutside = outside;
    m_coneOutsideVolume = outsideVolume;
    return 0;
}

// ---- playing -------------------------------------------------------------------------------------

qvSoundChannel* qvSound::PlayAttached(qvSoundChannel* reuse, qvLump* lump)
{
    qvSoundChannel* channel = PlayAttachedPaused(reuse, lump);
    if (channel) channel->Resume();
    return channel;
}

qvSoundChannel* qvSound::PlayAttachedPaused(qvSoundChannel* reuse, qvLump* lump)
{
    qvSoundChannel* channel = PlayPaused(reuse);
    if (channel) channel->AttachToLump(lump, nullptr);
    return channel;
}

qvSoundChannel* qvSound::Play(qvSoundChannel* reuse) { return qvSoundSystem::Play(this, reuse, false); }
qvSoundChannel* qvSound::PlayPaused(qvSoundChannel* reuse) { return qvSoundSystem::Play(this, reuse, true); }

// ---- streams -------------------------------------------------------------------------------------

bool qvSound::SeekStream(int64_t frame)
{
    if (IsUser()) {
        m_streamRead = std::clamp<int64_t>(frame, 0, m_frames);
        m_streamEnded = false;
        return true;
    }
    if (!m_file) return false;
    m_streamEnded = false;
    if (!m_file->Rewind()) return false;
    m_streamRead = 0;
    // libsndfile's MP3 reader seeks coarsely, so a stream finds its frame by reading.
    std::vector<int16_t> skip(static_cast<size_t>(4096) * m_file->Channels());
    while (m_streamRead < frame) {
        const int64_t got = m_file->Read(skip.data(), std::min<int64_t>(4096, frame - m_streamRead));
        if (got <= 0) break;
        m_streamRead += got;
    }
    return true;
}

int qvSound::FillStreamBuffer(unsigned buffer)
{
    const int fileChannels = IsUser() ? 1 : m_file ? m_file->Channels()
                                                   : 0;
    if (fileChannels <= 0) return 0;
    m_scratch.resize(static_cast<size_t>(QV_STREAM_BUFFER_FRAMES) * fileChannels);
    int64_t filled = 0;
    if (IsUser()) {
        const int64_t ready = std::min<int64_t>(m_written, m_frames) - m_streamRead;
        filled = std::clamp<int64_t>(ready, 0, QV_USER_BUFFER_FRAMES);
        std::copy(m_pcm.begin() + m_streamRead, m_pcm.begin() + m_streamRead + filled, m_scratch.begin());
        m_streamRead += filled;
        if (m_streamRead >= m_frames) m_streamEnded = true;
    } else {
        bool rewound = false;
        while (filled < QV_STREAM_BUFFER_FRAMES && !m_streamEnded) {
            const int64_t got = m_file->Read(m_scratch.data() + filled * fileChannels, QV_STREAM_BUFFER_FRAMES - filled);
            if (got > 0) {
                filled += got;
                m_streamRead += got;
                rewound = false;
                continue;
            }
            // At the end: a looping stream goes on from its start in this same buffer; an empty
            // file would loop for ever, so a second end in a row ends it.
            if (!m_playLoops || rewound || !m_file->Rewind()) {
                m_streamEnded = true;
                break;
            }
            rewound = true;
            m_streamRead = 0;
        }
    }
    if (filled <= 0) return 0;
    if (m_monoMix && fileChannels > 1) {
        for (int64_t f = 0; f < filled; ++f) {
            int sum = 0;
            for (int c = 0; c < fileChannels; ++c) sum += m_scratch[f * fileChannels + c];
            m_scratch[f] = static_cast<int16_t>(sum / fileChannels);
        }
    }
    const int channels = m_monoMix ? 1 : fileChannels;
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m_scratch.data(),
                 static_cast<ALsizei>(filled * channels * sizeof(int16_t)), m_rate);
    return static_cast<int>(filled);
}

int16_t* qvSound::Lock(uint32_t offsetBytes, uint32_t lengthBytes)
{
    if (!IsUser()) return nullptr;
    const uint64_t total = m_pcm.size() * sizeof(int16_t);
    if (offsetBytes % 2 != 0 || offsetBytes + static_cast<uint64_t>(lengthBytes) > total) return nullptr;
    return m_pcm.data() + offsetBytes / 2;
}

void qvSound::Unlock(uint32_t writtenBytes)
{
    if (IsUser()) m_written = std::min<int64_t>(writtenBytes / 2, m_frames);
}
