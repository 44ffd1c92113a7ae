// The sound system: one OpenAL Soft device and context, the cache of loaded sounds (by name and
// kind, with reference counts), the pool of channel objects and OpenAL sources, up to eight 3-D
// listeners and the list of started sound events, and the sound records of the action replay.
// The engine start-up makes one unless its settings ask for no sound (qv_SoundSystem_Register
// hooks it in) and the frame hook calls qvSoundSystem::Update; a device that fails to open
// leaves the object uninitialised and every load answers null, so the game runs silent. OpenAL
// has a single listener: listener 0 drives it, the others are kept and readable. A loopback
// output renders on request (RenderLoopback) instead of to a device, for tests and benchmarks.
// Sounds are found under "#AUDIO" as WAV, OGG, mp3enc or mp3, in that order. Main thread only.
#pragma once

#include "engine/sound/Sound.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/VectorSource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ALCdevice_struct; // OpenAL's ALCdevice and ALCcontext
struct ALCcontext_struct;
struct qvReplayChannel;
class qvSoundEvent;
class qvSoundEventProject;
class qvSoundFeed;

using qvSoundRolloffFunction = float (*)(qvSoundChannel* channel, float distance);

constexpr int QV_SOUND_MAX_LISTENERS = 8;
constexpr int QV_SOUND_DEFAULT_CHANNELS = 256;

enum qvSoundOutput : int {
    QV_SOUND_OUTPUT_DEVICE = 0,   // the default playback device
    QV_SOUND_OUTPUT_LOOPBACK = 1, // 44100 Hz stereo float, rendered by RenderLoopback
};

// Cache kinds, XORed into the name's hash.
enum : uint32_t {
    QV_SOUND_KIND_2D = 0,
    QV_SOUND_KIND_3D = 1,
    QV_SOUND_KIND_2D_LOOP = 2,
    QV_SOUND_KIND_3D_LOOP = 3,
};

class qvISoundSystem {
public:
    virtual qvSound* LoadSound(const char* name) = 0;
    virtual qvSound* LoadSound3D(const char* name) = 0;
    virtual qvSound* LoadLoopingSound(const char* name) = 0;
    virtual qvSound* LoadLoopingSound3D(const char* name) = 0;
    virtual qvSound* LoadStream(const char* name) = 0;
    virtual qvSound* LoadLoopingStream(const char* name) = 0;
    virtual void ReleaseSound(qvSound* sound) = 0;
    virtual int SetDopplerScale(float scale) = 0;
    virtual int SetRolloffScale(float scale) = 0;
    virtual int SetRolloffFunction(qvSoundRolloffFunction function) = 0;
    virtual int SetNumListeners(int count) = 0;
    virtual int AttachListener(qvLump* lump, const qvV3* position, const qvV3* forward, const qvV3* up, int index) = 0;
    virtual int SetListenerPositionSource(qvLump* lump, const qvV3* vector, int index) = 0;
    virtual int SetListenerPositionPointer(const qvV3* pointer, int index) = 0;
    virtual int SetListenerPosition(const qvV3* position, int index) = 0;
    virtual int SetListenerVelocitySource(qvLump* lump, int index) = 0;
    virtual int SetListenerVelocityPointer(const qvV3* pointer, int index) = 0;
    virtual int SetListenerVelocity(const qvV3* velocity, int index) = 0;
    virtual int SetListenerOrientationSource(qvLump* lump, const qvV3* forward, const qvV3* up, int index) = 0;
    virtual int SetListenerOrientationPointers(const qvV3* forward, const qvV3* up, int index) = 0;
    virtual int SetListenerOrientation(const qvV3* forward, const qvV3* up, int index) = 0;
    virtual qvSound* CreateSound(const char* name, uint32_t mode, bool is3D) = 0;
    virtual qvSound* CreateStream(const char* name, uint32_t mode) = 0;
    virtual qvSoundEventProject* LoadEventProject(const char* name, bool loadAll) = 0;
    virtual void ReleaseEventProject(qvSoundEventProject* project) = 0;
    virtual ALCdevice_struct* GetDevice() = 0;
    virtual ALCcontext_struct* GetContext() = 0;
    virtual void StopAllChannels() = 0;
    virtual ~qvISoundSystem() = default;
};

class qvSoundSystem : public qvISoundSystem {
public:
    // A count of 0 means 256. Without initialise nothing is opened.
    qvSoundSystem(bool initialise, int channelCount, qvSoundOutput output = QV_SOUND_OUTPUT_DEVICE);
    ~qvSoundSystem() override;
    qvSoundSystem(const qvSoundSystem&) = delete;
    qvSoundSystem& operator=(const qvSoundSystem&) = delete;

    qvSound* LoadSound(const char* name) override { return LoadCached(name, QV_SOUND_KIND_2D, false); }
    qvSound* LoadSound3D(const char* name) override { return LoadCached(name, QV_SOUND_KIND_3D, false); }
    qvSound* LoadLoopingSound(const char* name) override { return LoadCached(name, QV_SOUND_KIND_2D_LOOP, false); }
    qvSound* LoadLoopingSound3D(const char* name) override { return LoadCached(name, QV_SOUND_KIND_3D_LOOP, false); }
    qvSound* LoadStream(const char* name) override { return LoadCached(name, QV_SOUND_KIND_2D, true); }
    qvSound* LoadLoopingStream(const char* name) override { return LoadCached(name, QV_SOUND_KIND_2D_LOOP, true); }
    void ReleaseSound(qvSound* sound) override;
    // One more reference on a loaded sound, given back by one more ReleaseSound; false for a
    // sound the cache does not hold.
    bool AddReference(qvSound* sound);
    int SetDopplerScale(float scale) override;
    int SetRolloffScale(float scale) override;
    int SetRolloffFunction(qvSoundRolloffFunction function) override;
    int SetNumListeners(int count) override;
    int AttachListener(qvLump* lump, const qvV3* position, const qvV3* forward, const qvV3* up, int index) override;
    int SetListenerPositionSource(qvLump* lump, const qvV3* vector, int index) override;
    int SetListenerPositionPointer(const qvV3* pointer, int index) override;
    int SetListenerPosition(const qvV3* position, int index) override;
    int SetListenerVelocitySource(qvLump* lump, int index) override;
    int SetListenerVelocityPointer(const qvV3* pointer, int index) override;
    int SetListenerVelocity(const qvV3* velocity, int index) override;
    int SetListenerOrientationSource(qvLump* lump, const qvV3* forward, const qvV3* up, int index) override;
    int SetListenerOrientationPointers(const qvV3* forward, const qvV3* up, int index) override;
    int SetListenerOrientation(const qvV3* forward, const qvV3* up, int index) override;
    qvSound* CreateSound(const char* name, uint32_t mode, bool is3D) override;
    qvSound* CreateStream(const char* name, uint32_t mode) override;
    qvSoundEventProject* LoadEventProject(const char* name, bool loadAll) override;
    void ReleaseEventProject(qvSoundEventProject* project) override;
    ALCdevice_struct* GetDevice() override { return m_device; }
    ALCcontext_struct* GetContext() override { return m_context; }
    // Stops every playing channel. Each stop takes its channel out of the table, and the stops
    // walk a copy of the table, so the call always ends with the table empty.
    void StopAllChannels() override;

    // The per-frame update of the global sound system (nothing without one).
    static void Update();
    // One update with a given frame time: listeners and channels only when it is not 0; stream
    // refills, ended channels and events always.
    void UpdateFrame(float frameSeconds);
    // Plays a sound on a free channel, or on reuse's source when reuse plays; null when the
    // pool has no free source.
    static qvSoundChannel* Play(qvSound* sound, qvSoundChannel* reuse, bool paused);

    // Loopback output: renders frames of interleaved stereo floats.
    bool RenderLoopback(float* out, int frames);

    bool Initialised() const { return m_initialised; }
    int ChannelObjectCount() const { return static_cast<int>(m_channelObjects.size()); }
    int FreeChannelCount() const { return static_cast<int>(m_freePool.size()); }
    int PlayingChannelCount() const { return static_cast<int>(m_table.size()); }
    // Whether a channel that is not paused plays a sound that was not loaded to loop.
    bool AnyUnloopedPlaying() const;
    int FreeSourceCount() const { return static_cast<int>(m_freeSources.size()); }
    int CacheEntryCount() const { return static_cast<int>(m_cache.size()); }
    int CacheReferences(const qvSound* sound) const;
    int ListenerCount() const { return m_listenerCount; }
    const qvSound3DRecord& Listener(int index) const { return m_listeners[index]; }
    qvV3 ListenerPosition() const { return m_listenerPosition; }
    float DopplerScale() const { return m_dopplerScale; }
    float RolloffScale() const { return m_rolloffScale; }
    qvSoundRolloffFunction RolloffFunction() const { return m_rolloff; }
    bool RecordSounds() const { return m_recordSounds; }
    std::vector<qvSoundEvent*>& StartedEvents() { return m_startedEvents; }

    static uint32_t CacheKey(const char* name, uint32_t kind);
    // Fed sounds (SoundFeed.h) register themselves; the system's end detaches those left.
    void AttachFeed(qvSoundFeed* feed) { m_feeds.push_back(feed); }
    void DetachFeed(qvSoundFeed* feed);
    qvReplayChannel* ReplaySound() const { return m_replaySound; }
    qvReplayChannel* ReplayRevSound() const { return m_replayRevSound; }
    qvReplayChannel* ReplayChange() const { return m_replayChange; }

private:
    friend class qvSoundChannel;
    friend class qvSound;
    qvSound* LoadCached(const char* name, uint32_t kind, bool stream);
    qvSound3DRecord* ListenerAt(int index);
    bool OpenOutput(qvSoundOutput output, int channelCount);
    void EndChannel(qvSoundChannel* channel, bool keepSource);
    void RefillStream(qvSoundChannel* channel);
    void RegisterReplay();

    bool m_initialised = false;
    ALCdevice_struct* m_device = nullptr;
    ALCcontext_struct* m_context = nullptr;
    bool m_loopback = false;

    std::map<unsigned, qvSoundChannel*> m_table; // playing channels by source
    std::vector<qvSoundChannel*> m_freePool;
    std::vector<std::unique_ptr<qvSoundChannel>> m_channelObjects;
    std::vector<unsigned> m_freeSources;
    std::vector<unsigned> m_allSources;

    float m_dopplerScale = 1.0f;
    float m_rolloffScale = 1.0f;
    qvSoundRolloffFunction m_rolloff = nullptr;
    int m_listenerCount = 0;
    qvSound3DRecord m_listeners[QV_SOUND_MAX_LISTENERS];
    qvV3 m_listenerPosition = {0.0f, 0.0f, 0.0f};
    std::vector<qvSoundEvent*> m_startedEvents;
    std::vector<qvSoundFeed*> m_feeds;

    struct CacheEntry {
        qvSound* sound = nullptr;
        int references = 0;
    };
    std::map<uint32_t, CacheEntry> m_cache;

    qvReplayChannel* m_replaySound = nullptr;
    qvReplayChannel* m_replayRevSound = nullptr;
    qvReplayChannel* m_replayChange = nullptr;
    bool m_recordSounds = false;
    bool m_replaySounds = false;
};

// The program-wide sound levels, 0 to 1: the effects volume (1.0 at start) that interface sounds
// play at unless given their own, and the music volume (0.5 at start) the game's music follows.
extern float qv_EffectsVolume;
extern float qv_MusicVolume;

// The global sound system, or null when the start-up asked for no sound.
qvSoundSystem* qv_SoundSystem();
void qv_SoundSystem_Set(qvSoundSystem* system);
// Registers the start-up, shut-down and frame hooks with the engine.
void qv_SoundSystem_Register();
