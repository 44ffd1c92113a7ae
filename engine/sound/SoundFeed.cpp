/*
 * Streams 16-bit blocks through a queue of OpenAL buffers on one source. Push fills a buffer and
 * queues it, and Reclaim takes played buffers back for reuse while adding their frames to
 * m_retired. The clock is that total plus the position inside the blocks still queued. Calls that
 * touch OpenAL first make the sound system's context current. A zero m_source marks a feed without
 * output.
 */
#include "engine/sound/SoundFeed.h"

#include "engine/sound/SoundSystem.h"
#include "engine/system/Console.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

qvSoundFeed::qvSoundFeed(qvSoundSystem* system, int rate, int channels)
    : m_system(system), m_rate(rate), m_channels(channels)
{
    if (!m_system || !m_system->Initialised() || rate <= 0 || (channels != 1 && channels != 2)) {
        m_system = nullptr;
        return;
    }
    alcMakeContextCurrent(m_system->GetContext());
    // Clears an older error, so that the check below speaks for alGenSources alone.
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        qv_Console_Printf("Sound: no source left for a fed sound\n");
        m_system = nullptr;
        return;
    }
    m_source = source;
    // Fixed to the listener with no rolloff, so movement in the scene does not change the level.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
    m_system->AttachFeed(this);
}

qvSoundFeed::~qvSoundFeed()
{
    // Null when the feed got no output or was already detached, and then there is nothing left to
    // undo.
    if (!m_system) return;
    m_system->DetachFeed(this);
    Detach();
}

void qvSoundFeed::Detach()
{
    if (!m_system) return;
    alcMakeContextCurrent(m_system->GetContext());
    if (m_source) {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        const ALuint source = m_source;
        alDeleteSources(1, &source);
    }
    Reclaim();
    if (!m_spare.empty()) alDeleteBuffers(static_cast<ALsizei>(m_spare.size()), m_spare.data());
    m_spare.clear();
    m_queuedSize.clear();
    m_source = 0;
    m_system = nullptr;
    m_playing = false;
}

void qvSoundFeed::Reclaim()
{
    if (!m_source) return;
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    // Buffers leave the queue in the order they entered, so the front of m_queuedSize belongs to
    // the one just taken. Played blocks of 1024 and 512 frames raise m_retired by 1536.
    while (processed-- > 0 && !m_queuedSize.empty()) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        m_spare.push_back(buffer);
        m_retired += m_queuedSize.front();
        m_queuedSize.erase(m_queuedSize.begin());
    }
}

bool qvSoundFeed::Push(const int16_t* samples, int frames)
{
    if (!m_source || !samples || frames <= 0) return m_source != 0;
    alcMakeContextCurrent(m_system->GetContext());
    // Played buffers come off first, to be reused and because a stopped source would start again
    // from the head of its queue.
    Reclaim();
    ALuint buffer = 0;
    if (!m_spare.empty()) {
        buffer = m_spare.back();
        m_spare.pop_back();
    } else {
        alGetError();
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR) return false;
    }
    // The size is in bytes: 1024 stereo frames make 1024 * 2 * 2 = 4096. OpenAL copies the data,
    // so the caller may reuse its array.
    alBufferData(buffer, m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples,
                 static_cast<ALsizei>(frames) * m_channels * 2, m_rate);
    alSourceQueueBuffers(m_source, 1, &buffer);
    m_queuedSize.push_back(frames);
    m_pushed += frames;
    // A playing feed that ran dry stands stopped: it goes on with this block.
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (m_playing && state != AL_PLAYING) alSourcePlay(m_source);
    return true;
}

void qvSoundFeed::Play()
{
    m_playing = true;
    if (!m_source) return;
    alcMakeContextCurrent(m_system->GetContext());
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    // With an empty queue only m_playing is set, and the next Push starts the source.
    if (queued > 0) alSourcePlay(m_source);
}

void qvSoundFeed::Pause()
{
    // Keeps Push from starting the source again; blocks can still be queued.
    m_playing = false;
    if (!m_source) return;
    alcMakeContextCurrent(m_system->GetContext());
    alSourcePause(m_source);
}

void qvSoundFeed::Stop()
{
    m_playing = false;
    m_retired = 0;
    m_pushed = 0;
    if (!m_source) return;
    alcMakeContextCurrent(m_system->GetContext());
    alSourceStop(m_source);
    Reclaim(); // a stopped source has played every queued buffer
    m_queuedSize.clear();
    // Reclaim has just counted the dropped blocks as played, so the total is zeroed again.
    m_retired = 0;
}

void qvSoundFeed::SetVolume(int left, int right)
{
    if (!m_source) return;
    alcMakeContextCurrent(m_system->GetContext());
    // Left 16384 and right 8192 give 16384 / 32768 = 0.5; negative values count as 0.
    alSourcef(m_source, AL_GAIN, static_cast<float>(std::max(std::max(left, right), 0)) / 32768.0f);
}

int64_t qvSoundFeed::PlayedFrames()
{
    if (!m_source) return 0;
    alcMakeContextCurrent(m_system->GetContext());
    Reclaim();
    ALint state = 0, offset = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // The offset counts from the head of the queue, so it adds to m_retired without overlap: 2048
    // retired and 300 into the queue give 2348.
    if (state == AL_PLAYING || state == AL_PAUSED) alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    return m_retired + offset;
}

int64_t qvSoundFeed::QueuedFrames()
{
    return m_pushed - PlayedFrames();
}
