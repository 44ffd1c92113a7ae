// A sound fed from outside: a caller that decodes its own samples (a movie's sound track) queues
// them here as 16-bit interleaved blocks and the feed plays them, in order, on its own OpenAL
// source of the sound system's device. The number of frames the output has taken is the feed's
// clock, which a picture can follow. A feed that finds no output (no sound system, no free
// source) takes and drops samples and its clock stays at 0. A feed is detached when its sound
// system ends first. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class qvSoundSystem;

class qvSoundFeed {
public:
    // channels is 1 or 2; rate in Hz.
    qvSoundFeed(qvSoundSystem* system, int rate, int channels);
    ~qvSoundFeed();
    qvSoundFeed(const qvSoundFeed&) = delete;
    qvSoundFeed& operator=(const qvSoundFeed&) = delete;

    bool Valid() const { return m_source != 0; }
    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }

    // Queues frames of interleaved samples; false when the feed has no output.
    bool Push(const int16_t* samples, int frames);
    // Starts (or resumes) the output; a feed that ran dry while playing starts again at its next
    // push.
    void Play();
    void Pause();
    // Stops, drops what is queued and sets the clock back to 0.
    void Stop();
    // 0x8000 is unity gain for each of the two speakers; the louder of the two sets the gain.
    void SetVolume(int left, int right);

    // Frames the output has played since the start or the last stop.
    int64_t PlayedFrames();
    // Frames queued and not yet played.
    int64_t QueuedFrames();
    bool Playing() const { return m_playing; }

    // The sound system's end: the source goes with the device.
    void Detach();

private:
    void Reclaim();

    qvSoundSystem* m_system = nullptr;
    unsigned m_source = 0;
    int m_rate = 0;
    int m_channels = 0;
    std::vector<unsigned> m_spare;     // buffers played and unqueued
    std::vector<int64_t> m_queuedSize; // frames of each queued buffer, oldest first
    int64_t m_retired = 0;             // frames of buffers played and unqueued
    int64_t m_pushed = 0;
    bool m_playing = false;
};
