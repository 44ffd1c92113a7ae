/*
 * Plays sounds through OpenAL by lending pooled sources to pooled channel objects. Play takes a
 * source and a channel, enters them in m_table and sets the source up. UpdateFrame then moves
 * listeners and channels, refills streams and finds stopped sources, which EndChannel puts back in
 * the pools. Since ending a channel changes m_table and may run a callback that plays again, loops
 * that stop channels walk a copy. The engine's start, stop and frame hooks work on g_system, and
 * the replay callbacks start sounds or change channels from recorded bytes.
 */
#include "engine/sound/SoundSystem.h"

#include "engine/data/FileSystem.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/SoundFeed.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/Engine.h"
#include "engine/system/Hash.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Null when the start-up asked for no sound, so users of it check first. StopHook deletes whatever
// system is set here.
qvSoundSystem* g_system = nullptr;

} // namespace

float qv_EffectsVolume = 1.0f;
float qv_MusicVolume = 0.5f;

namespace {

// The record a "Sound" or "RevSound" event holds.
struct SoundRecord {
    uint8_t flags = 0; // bit 0: 3-D with a position, bit 1: loops
    float volume = 0.0f;
    float frequency = 0.0f;
    qvV3 position = {0.0f, 0.0f, 0.0f};
};
// Flags at byte 0, three bytes of zero, volume at 4, frequency at 8 and three position floats at
// 12: 12 + 12 = 24. EndChannel writes this layout by hand and ReplaySoundRecord reads it, so the
// offsets must change together.
constexpr uint32_t QV_SOUND_RECORD_BYTES = 24;
// A 4-byte kind, then the value before and the value after the change, 4 bytes each.
constexpr uint32_t QV_SOUND_CHANGE_BYTES = 12;

// Starts a recorded sound again during replay. The object is the qvSound that was recorded, and
// the sign of weight tells which way the replay passes the event.
void ReplaySoundRecord(const void* data, float weight, void* object, bool reverse)
{
    qvSoundSystem* system = g_system;
    if (!system || !system->Initialised() || !object) return;
    const float speed = qv_ActionReplay_PlaybackRate();
    // A forward record sounds only on a positive weight and a reverse one only on a negative
    // weight. Beyond ten times normal speed in its direction, neither starts a sound.
    if (!reverse && (weight <= 0.0f || speed > 10.0f)) return;
    if (reverse && (weight >= 0.0f || speed < -10.0f)) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    float volume, frequency;
    qvV3 position;
    std::memcpy(&volume, bytes + 4, 4);
    std::memcpy(&frequency, bytes + 8, 4);
    std::memcpy(&position, bytes + 12, 12);
    // Started paused, so that position, volume and frequency are in place before Resume makes it
    // heard. Looping comes from the sound itself, so flag bit 1 is not read here.
    qvSoundChannel* channel = qvSoundSystem::Play(static_cast<qvSound*>(object), nullptr, true);
    if (!channel) return;
    if (bytes[0] & 1) channel->SetPosition3D(&position);
    channel->SetVolume(volume);
    // The pitch follows the replay speed: a 22050 Hz sound at half speed is set to 11025.
    channel->SetFrequency(frequency * (qv_ActionReplay_IsPlayingBack() ? speed : 0.0f));
    channel->Resume();
}

void ApplySound(const void* data, float weight, void* object) { ReplaySoundRecord(data, weight, object, false); }
void ApplyRevSound(const void* data, float weight, void* object) { ReplaySoundRecord(data, weight, object, true); }

void ApplyChange(const void* data, float weight, void* object)
{
    if (!object) return;
    int32_t kind;
    float before, after;
    std::memcpy(&kind, data, 4);
    std::memcpy(&before, static_cast<const uint8_t*>(data) + 4, 4);
    std::memcpy(&after, static_cast<const uint8_t*>(data) + 8, 4);
    auto* channel = static_cast<qvSoundChannel*>(object);
    // Going forward the change is applied, going backward it is undone: for a volume changed from
    // 1.0 to 0.5, a weight of -1 sets 1.0 again.
    const float value = weight >= 0.0f ? after : before;
    if (kind == 0) {
        channel->SetVolume(value);
    } else {
        channel->SetFrequency(value);
    }
}

// Returns 0 even when the device does not open. The system then exists but is not initialised, and
// its loads answer null.
int StartHook(const qvStartupSettings& settings)
{
    if (settings.noSound) return 0;
    qv_SoundSystem_Set(new qvSoundSystem(true, settings.soundChannels));
    return 0;
}

void StopHook()
{
    delete g_system;
    g_system = nullptr;
}

// OpenAL is right-handed, so z changes sign on the way in: (1, 2, 3) becomes (1, 2, -3).
// UpdateFrame passes the listener's position, velocity, forward and up through it alike;
// converting only some of them would turn the listener against its surroundings.
qvV3 ToAl(const qvV3& v) { return qvV3{v.x, v.y, -v.z}; }

} // namespace

qvSoundSystem* qv_SoundSystem() { return g_system; }
// Only swaps the pointer: the system set before is not deleted here.
void qv_SoundSystem_Set(qvSoundSystem* system) { g_system = system; }

void qv_SoundSystem_Register()
{
    qv_Engine_AddSubsystem(QV_ENGINE_ORDER_SOUND, "sound", StartHook, StopHook);
    qv_Engine_AddFrameHook(QV_FRAME_ORDER_SOUND, "sound", &qvSoundSystem::Update);
}

// ---- start-up and shut-down ----------------------------------------------------------------------

qvSoundSystem::qvSoundSystem(bool initialise, int channelCount, qvSoundOutput output)
{
    if (channelCount <= 0) channelCount = QV_SOUND_DEFAULT_CHANNELS;
    // Channel objects are made even when nothing is opened. m_channelObjects owns them; m_freePool
    // and m_table hold plain pointers to them.
    m_channelObjects.reserve(channelCount);
    for (int i = 0; i < channelCount; ++i) {
        m_channelObjects.push_back(std::make_unique<qvSoundChannel>(*this));
        m_freePool.push_back(m_channelObjects.back().get());
    }
    for (auto& listener : m_listeners) listener.ResetListener();
    if (!initialise) return;
    // Returning here leaves m_initialised false and the replay channels null.
    if (!OpenOutput(output, channelCount)) return;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(m_dopplerScale);
    RegisterReplay();
    m_recordSounds = true;
    m_replaySounds = true;
    m_initialised = true;
}

bool qvSoundSystem::OpenOutput(qvSoundOutput output, int channelCount)
{
    m_loopback = output == QV_SOUND_OUTPUT_LOOPBACK;
    m_device = m_loopback ? alcLoopbackOpenDeviceSOFT(nullptr) : alcOpenDevice(nullptr);
    if (!m_device) {
        qv_Console_Printf("Sound: the output device did not open\n");
        return false;
    }
    // Attributes go to OpenAL as name and value pairs closed by a single 0, which is pushed last,
    // after the loopback pairs.
    std::vector<ALCint> attributes = {ALC_MONO_SOURCES, channelCount, ALC_STEREO_SOURCES, 16};
    if (m_loopback) {
        const ALCint loop[] = {ALC_FREQUENCY, 44100, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT, ALC_HRTF_SOFT, ALC_FALSE};
        attributes.insert(attributes.end(), std::begin(loop), std::end(loop));
    }
    attributes.push_back(0);
    m_context = alcCreateContext(m_device, attributes.data());
    // Either failure undoes both steps and nulls both pointers, so the destructor finds nothing to
    // close.
    if (!m_context || !alcMakeContextCurrent(m_context)) {
        qv_Console_Printf("Sound: no context on the output device (%d)\n", static_cast<int>(alcGetError(m_device)));
        if (m_context) alcDestroyContext(m_context);
        alcCloseDevice(m_device);
        m_context = nullptr;
        m_device = nullptr;
        return false;
    }
    // As many sources as the device gives, up to one per channel; a full pool plays nothing.
    alGetError();
    // alGenSources fails once the device has no more to give, and the loop keeps those made so
    // far. The alGetError before it clears any older error, which would otherwise end the loop on
    // the first source.
    for (int i = 0; i < channelCount; ++i) {
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) break;
        m_allSources.push_back(source);
    }
    // Play takes sources from the back, so the reversed order hands out the first generated source
    // first.
    m_freeSources.assign(m_allSources.rbegin(), m_allSources.rend());
    return true;
}

// Runs only once the output is open. On a silent system the three pointers stay null, and
// EndChannel tests m_replayRevSound before it records.
void qvSoundSystem::RegisterReplay()
{
    m_replaySound = qv_ActionReplay_RegisterChannel("Sound", QV_SOUND_RECORD_BYTES, nullptr, ApplySound, 0, 0, nullptr);
    m_replayRevSound = qv_ActionReplay_RegisterChannel("RevSound", QV_SOUND_RECORD_BYTES, nullptr, ApplyRevSound, 0, 0, nullptr);
    m_replayChange = qv_ActionReplay_RegisterChannel("Sound Change", QV_SOUND_CHANGE_BYTES, nullptr, ApplyChange, 0, 0, nullptr);
}

qvSoundSystem::~qvSoundSystem()
{
    // Events belong to their projects, which the game releases first; any left are forgotten.
    m_startedEvents.clear();
    if (m_context) {
        alcMakeContextCurrent(m_context);
        // Sources are stopped directly and not through EndChannel, so no end callbacks run and no
        // replay records are written during shut-down. Taking the buffers off the sources lets
        // them be deleted below, as OpenAL refuses to delete a buffer still attached to a source.
        for (auto& [source, channel] : m_table) {
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
        }
        m_table.clear();
        // Fed sounds outliving the system lose their source here, before the context goes.
        for (qvSoundFeed* feed : std::vector<qvSoundFeed*>(m_feeds)) feed->Detach();
        m_feeds.clear();
        // Cached sounds are deleted with the system: their buffers must go before the context.
        for (auto& [key, entry] : m_cache) delete entry.sound;
        m_cache.clear();
        if (!m_allSources.empty()) alDeleteSources(static_cast<ALsizei>(m_allSources.size()), m_allSources.data());
        // A context must not be current when it is destroyed, and the device closes only after its
        // context is gone.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }
    if (m_device) alcCloseDevice(m_device);
    if (g_system == this) g_system = nullptr;
}

void qvSoundSystem::DetachFeed(qvSoundFeed* feed)
{
    std::erase(m_feeds, feed);
}

// out needs room for two floats per frame, as the loopback context is stereo: 512 frames fill 1024
// floats. False for a device output or a count of 0 or less.
bool qvSoundSystem::RenderLoopback(float* out, int frames)
{
    if (!m_loopback || !m_device || frames <= 0) return false;
    alcRenderSamplesSOFT(m_device, out, frames);
    return true;
}

// ---- the cache -----------------------------------------------------------------------------------

uint32_t qvSoundSystem::CacheKey(const char* name, uint32_t kind) { return qv_HashNoCase(name ? name : "") ^ kind; }

// Each successful call counts one reference, on a hit as on a first load, and has to be matched by
// one ReleaseSound. A failed load is not cached, so the next call tries again.
qvSound* qvSoundSystem::LoadCached(const char* name, uint32_t kind, bool stream)
{
    if (!m_initialised || !name) return nullptr;
    const uint32_t key = CacheKey(name, kind);
    auto hit = m_cache.find(key);
    if (hit != m_cache.end()) {
        ++hit->second.references;
        return hit->second.sound;
    }
    // Indexed by kind, so the order must follow the QV_SOUND_KIND values. Bit 0 of a kind means
    // 3-D, which is what kind & 1 passes on.
    static const uint32_t modes[4] = {QV_SOUND_MODE_ONESHOT_2D, QV_SOUND_MODE_ONESHOT_3D, QV_SOUND_MODE_LOOPING_2D,
                                      QV_SOUND_MODE_LOOPING_3D};
    qvSound* sound = stream ? CreateStream(name, kind == QV_SOUND_KIND_2D_LOOP ? QV_SOUND_MODE_LOOPING_STREAM : QV_SOUND_MODE_STREAM)
                            : CreateSound(name, modes[kind], (kind & 1) != 0);
    if (sound) m_cache[key] = CacheEntry{sound, 1};
    return sound;
}

bool qvSoundSystem::AnyUnloopedPlaying() const
{
    for (const auto& [source, channel] : m_table)
        if (channel->m_sound && !channel->m_sound->m_loops && !channel->m_paused) return true;
    return false;
}

// Searches by pointer, since the cache is keyed by the name's hash. Sounds made directly by
// CreateSound or CreateStream are not in it and give false.
bool qvSoundSystem::AddReference(qvSound* sound)
{
    for (auto& [key, entry] : m_cache) {
        if (entry.sound != sound) continue;
        ++entry.references;
        return true;
    }
    return false;
}

int qvSoundSystem::CacheReferences(const qvSound* sound) const
{
    for (const auto& [key, entry] : m_cache) {
        if (entry.sound == sound) return entry.references;
    }
    return 0;
}

// Drops one reference and deletes the sound with the last one. A sound the cache does not hold is
// left alone.
void qvSoundSystem::ReleaseSound(qvSound* sound)
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->second.sound != sound) continue;
        if (--it->second.references <= 0) {
            // Erased before the channels stop, so an end callback that loads the same name gets a
            // fresh sound and not the one about to be deleted.
            m_cache.erase(it);
            // Channels still playing it end first, so no source keeps a deleted buffer.
            std::vector<qvSoundChannel*> playing;
            for (auto& [source, channel] : m_table) {
                if (channel->m_sound == sound) playing.push_back(channel);
            }
            for (auto* channel : playing) channel->Stop();
            delete sound;
        }
        return;
    }
}

qvSound* qvSoundSystem::CreateSound(const char* name, uint32_t mode, bool is3D)
{
    if (!m_initialised || !name) return nullptr;
    return qvSound::Create(*this, name, mode | QV_SOUND_MODE_SOFTWARE | QV_SOUND_MODE_COMPRESSED, is3D, false);
}

qvSound* qvSoundSystem::CreateStream(const char* name, uint32_t mode)
{
    if (!m_initialised || !name) return nullptr;
    qvSound* stream = qvSound::Create(*this, name, mode | QV_SOUND_MODE_SOFTWARE, (mode & QV_SOUND_MODE_3D) != 0, true);
    if (!stream) qv_Console_Printf("Sound: stream failed! %s\n", name);
    return stream;
}

// ---- scales and listeners ------------------------------------------------------------------------

int qvSoundSystem::SetDopplerScale(float scale)
{
    m_dopplerScale = scale;
    // OpenAL rejects a negative factor, so it gets 0 at least, while DopplerScale() still returns
    // the value as given. Without a context only the member is set.
    if (m_context) alDopplerFactor(std::max(scale, 0.0f));
    return 0;
}

int qvSoundSystem::SetRolloffScale(float scale)
{
    m_rolloffScale = scale;
    // Only playing channels need the mark; Play marks each channel it starts.
    for (auto& [source, channel] : m_table) channel->m_dirty = true;
    return 0;
}

int qvSoundSystem::SetRolloffFunction(qvSoundRolloffFunction function)
{
    m_rolloff = function;
    for (auto& [source, channel] : m_table) channel->m_dirty = true;
    return 0;
}

int qvSoundSystem::SetNumListeners(int count)
{
    // Kept within the array: 12 becomes 8 and -1 becomes 0.
    m_listenerCount = std::clamp(count, 0, QV_SOUND_MAX_LISTENERS);
    return 0;
}

qvSound3DRecord* qvSoundSystem::ListenerAt(int index)
{
    // Using listener 0 switches it on by itself. Listener 1 answers null, and its setters -1,
    // until SetNumListeners has been given at least 2.
    if (index == 0 && m_listenerCount == 0) m_listenerCount = 1;
    if (index < 0 || index >= m_listenerCount) return nullptr;
    return &m_listeners[index];
}

int qvSoundSystem::AttachListener(qvLump* lump, const qvV3* position, const qvV3* forward, const qvV3* up, int index)
{
    // The three calls share one index and fail only on a bad one, so a failure shows at the first
    // call with nothing attached.
    int result = SetListenerPositionSource(lump, position, index);
    if (result == 0) result = SetListenerVelocitySource(lump, index);
    if (result == 0) result = SetListenerOrientationSource(lump, forward, up, index);
    return result;
}

int qvSoundSystem::SetListenerPositionSource(qvLump* lump, const qvV3* vector, int index)
{
    qvSound3DRecord* l = ListenerAt(index);
    if (!l) return -1;
    l->position.SetSource(lump, vector, QV_SOUND_AXIS_POSITION);
    return 0;
}

int qvSoundSystem::SetListenerPositionPointer(const qvV3* pointer, int index)
{
    qvSound3DRecord* l = ListenerAt(index);
    if (!l) return -1;
    l->position.SetPointer(pointer);
    return 0;
}

int qvSoundSystem::SetListenerPosition(const qvV3* position, int index)
{
    qvSound3DRecord* l = ListenerAt(index);
    if (!l) return -1;
    l->position.SetFixed(position);
    return 0;
}

int qvSoundSystem::SetListenerVelocitySource(qvLump* lump, int index)
{
    qvSound3DRecord* l = ListenerAt(index);
    if (!l) return -1;
    // Velocity follows the lump's position too; UpdateFrame passes the frame time to
    // ResolveVelocity to get a speed from it.
    l->velocity.SetSource(lump, nullptr, QV_SOUND_AXIS_POSITION);
    return 0;
}

int qvSoundSystem::SetListenerVelocityPointer(const qvV3* pointer, int index)
{
    qvSound3DRecord* l = ListenerAt(index);
    if (!l) return -1;
    l->velocity.SetPointer(pointer);
    return 0;
}

int qvSoundSystem::SetListenerVelocity(const qvV3* velocity, int index)
{
    qvSound3DRecord* l = ListenerAt(index);
    if (!l) return -1;
    l->velocity.SetFixed(velocity);
    return 0;
}

int qvSoundSystem::SetListenerOrientationSource(qvLump* lump, const qvV3* forward, const qvV3* up, int index)
{
    qvSound3DRecord* l = ListenerAt(index);
    if (!l) return -1;
    // Forward is taken from the lump's Z axis and up from its Y axis.
    l->forward.SetSource(lump, forward, QV_SOUND_AXIS_Z);
    l->up.SetSource(lump, up, QV_SOUND_AXIS_Y);
    return 0;
}

int qvSoundSystem::SetListenerOrientationPointers(const qvV3* forward, const qvV3* up, int index)
{
    qvSound3DRecord* l = ListenerAt(index);
    if (!l) return -1;
    l->forward.SetPointer(forward);
    l->up.SetPointer(up);
    return 0;
}

int qvSoundSystem::SetListenerOrientation(const qvV3* forward, const qvV3* up, int index)
{
    qvSound3DRecord* l = ListenerAt(index);
    if (!l) return -1;
    l->forward.SetFixed(forward);
    l->up.SetFixed(up);
    return 0;
}

// ---- playing -------------------------------------------------------------------------------------

qvSoundChannel* qvSoundSystem::Play(qvSound* sound, qvSoundChannel* reuse, bool paused)
{
    // The system comes from the sound and not from g_system, so a sound plays on the system that
    // made it. A plain sound without a buffer has nothing to play and gives null.
    if (!sound || !sound->m_system) return nullptr;
    qvSoundSystem& system = *sound->m_system;
    if (!system.m_initialised) return nullptr;
    if (!sound->m_buffer && !sound->m_isStream && !sound->IsUser()) return nullptr;
    ALuint source = 0;
    // The old playback ends, its end callback included, but its source is kept back. Replacing a
    // sound therefore works even when no source is free.
    if (reuse && reuse->m_source && reuse->m_system == &system) {
        source = reuse->m_source;
        system.EndChannel(reuse, true);
    } else {
        if (system.m_freeSources.empty()) return nullptr;
        source = system.m_freeSources.back();
        system.m_freeSources.pop_back();
    }
    // A stream plays on one channel at a time: a channel still playing it gives it up.
    if (sound->m_isStream || sound->IsUser()) {
        // Collected first, because Stop takes channels out of the table being walked.
        std::vector<qvSoundChannel*> holders;
        for (auto& [s, channel] : system.m_table) {
            if (channel->m_sound == sound) holders.push_back(channel);
        }
        for (auto* channel : holders) channel->Stop();
    }
    qvSoundChannel* channel;
    // The sources set the limit on playing sounds, not the channel objects: when no object is
    // free, one more is made.
    if (system.m_freePool.empty()) {
        system.m_channelObjects.push_back(std::make_unique<qvSoundChannel>(system));
        channel = system.m_channelObjects.back().get();
    } else {
        channel = system.m_freePool.back();
        system.m_freePool.pop_back();
    }
    system.m_table[source] = channel;

    channel->Reset();
    // Channel objects are recycled, so one pointer can stand for different playbacks over time;
    // the count goes up with each of them.
    ++channel->m_generation;
    channel->m_loopMode = sound->m_loops;
    channel->m_source = source;
    channel->m_sound = sound;
    sound->m_playLoops = sound->m_loops;
    channel->m_is3D = sound->m_is3D;
    channel->m_replayStartPending = true;
    channel->m_replayRecorded = false;
    channel->m_dirty = true;
    channel->m_paused = paused;
    channel->m_frequency = sound->GetDefaultFrequency();
    channel->m_minDistance = sound->m_minDistance;
    channel->m_maxDistance = sound->m_maxDistance;
    if (channel->m_is3D) {
        channel->m_coneEnabled = false;
        const qvV3 zero = {0.0f, 0.0f, 0.0f};
        channel->m_3d.velocity.SetFixed(&zero);
        channel->m_3d.position.SetFixed(&zero);
    }
    channel->m_endCallback = nullptr;

    // The source may still carry the settings of the sound before, so all that matter here are set
    // again. Stop comes first because OpenAL refuses a buffer change on a playing source, and
    // buffer 0 also clears an old queue.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    // A 2-D sound is placed relative to the listener at (0, 0, 0), so it stays at the listener
    // wherever that moves.
    alSourcei(source, AL_SOURCE_RELATIVE, channel->m_is3D ? AL_FALSE : AL_TRUE);
    alSourcef(source, AL_PITCH, 1.0f);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_CONE_INNER_ANGLE, 360.0f);
    alSourcef(source, AL_CONE_OUTER_ANGLE, 360.0f);
    alSourcef(source, AL_REFERENCE_DISTANCE, channel->m_minDistance);
    alSourcef(source, AL_MAX_DISTANCE, channel->m_maxDistance);
    if (sound->m_isStream || sound->IsUser()) {
        // A looping source never reports its buffers as processed, so RefillStream would have
        // nothing to refill.
        alSourcei(source, AL_LOOPING, AL_FALSE);
        sound->SeekStream(0);
        for (ALuint buffer : sound->m_streamBuffers) {
            // A buffer that got no data stays out of the queue, so a short sound may start with
            // fewer buffers than it owns.
            if (sound->FillStreamBuffer(buffer) > 0) alSourceQueueBuffers(source, 1, &buffer);
        }
    } else {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(sound->m_buffer));
        alSourcei(source, AL_LOOPING, sound->m_loops ? AL_TRUE : AL_FALSE);
    }
    channel->ApplyGain();
    channel->ApplyPitch();
    channel->ApplyPan();
    // A frame time of 0 puts the 3-D state on the source before the first sample is heard.
    if (channel->m_is3D) channel->Update3D(0.0f);

    // Streams leave no replay records. Other sounds record their start now if they play at once;
    // one started paused keeps m_replayStartPending set.
    if (sound->m_isStream) {
        channel->m_replayRecorded = false;
        channel->m_replayStartPending = false;
    } else if (!paused) {
        channel->RecordStart();
    } else {
        channel->m_replayRecorded = system.m_recordSounds || qv_ActionReplay_IsPlayingBack();
    }
    // Played last, once buffers, gain, pitch and position are set.
    if (!paused) alSourcePlay(source);
    return channel;
}

// Ends one playback and gives its parts back. A channel that already ended has source 0, which the
// table does not hold, so a second call does nothing. With keepSource the caller takes over the
// source; putting it in the free list as well would let two channels share it.
void qvSoundSystem::EndChannel(qvSoundChannel* channel, bool keepSource)
{
    auto it = m_table.find(channel->m_source);
    if (it == m_table.end() || it->second != channel) return;
    const ALuint source = channel->m_source;
    // The end of a sound is where it has to start when the replay runs backward, so the reverse
    // record is written here with the last volume, frequency and position.
    if (channel->m_replayRecorded && m_replayRevSound && channel->m_sound) {
        SoundRecord record;
        record.flags = static_cast<uint8_t>((channel->m_is3D ? 1 : 0) | (channel->m_sound->m_loops ? 2 : 0));
        uint8_t bytes[QV_SOUND_RECORD_BYTES] = {};
        bytes[0] = record.flags;
        std::memcpy(bytes + 4, &channel->m_volume, 4);
        std::memcpy(bytes + 8, &channel->m_frequency, 4);
        std::memcpy(bytes + 12, &channel->m_lastPosition, 12);
        qv_ActionReplay_Record(m_replayRevSound, channel->m_sound, bytes);
    }
    channel->m_replayRecorded = false;
    // Out of the table before the callback runs, so a callback that plays again finds a
    // consistent pool.
    m_table.erase(it);
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    channel->m_source = 0;
    channel->m_stopped = false;
    if (!keepSource) m_freeSources.push_back(source);
    m_freePool.push_back(channel);
    if (channel->m_endCallback) {
        // The channel is already back in the pool, so a Play inside the callback may take this
        // same object. Clearing the member before the call keeps a callback set for that new
        // playback; clearing it afterwards would wipe it.
        qvSoundChannelCallback callback = channel->m_endCallback;
        channel->m_endCallback = nullptr;
        callback(channel);
    }
}

void qvSoundSystem::StopAllChannels()
{
    std::vector<qvSoundChannel*> snapshot;
    snapshot.reserve(m_table.size());
    for (auto& [source, channel] : m_table) snapshot.push_back(channel);
    for (auto* channel : snapshot) {
        // The callback of an earlier channel may already have ended this one, which then has
        // source 0.
        if (channel->m_source) channel->Stop();
    }
    // A callback may start new sounds; those stop too, once.
    snapshot.clear();
    for (auto& [source, channel] : m_table) snapshot.push_back(channel);
    for (auto* channel : snapshot) {
        // Without callbacks this pass cannot start further sounds, so the table ends up empty.
        channel->m_endCallback = nullptr;
        if (channel->m_source) channel->Stop();
    }
}

// Takes played buffers off the queue, counts their frames and queues them again with new data.
// UpdateFrame calls it before it tests for ended channels.
void qvSoundSystem::RefillStream(qvSoundChannel* channel)
{
    qvSound* sound = channel->m_sound;
    const ALuint source = channel->m_source;
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        ALint bytes = 0, bits = 16, channels = 1;
        alGetBufferi(buffer, AL_SIZE, &bytes);
        alGetBufferi(buffer, AL_BITS, &bits);
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        // Counts the frames that have left the queue, so it has to read the buffer's size before
        // the refill replaces it. 8192 bytes of 16-bit stereo are 8192 / (2 * 2) = 2048 frames.
        if (bits > 0 && channels > 0) channel->m_streamBase += bytes / (bits / 8 * channels);
        // At the end of the data the buffer is not queued again. The queue runs empty, the source
        // stops, and UpdateFrame ends the channel.
        if (sound->FillStreamBuffer(buffer) > 0) alSourceQueueBuffers(source, 1, &buffer);
    }
    ALint state = 0, queued = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    // A source that ran dry while data remained (a long frame) starts again where it stopped.
    if (state == AL_STOPPED && queued > 0 && !channel->m_paused) alSourcePlay(source);
}

// ---- the frame -----------------------------------------------------------------------------------

void qvSoundSystem::Update()
{
    if (!g_system) return;
    // Both are in seconds: a live frame of 16 ms gives 0.016, while a replay supplies its own
    // frame time.
    float frame = qv_ActionReplay_IsPlayingBack() ? qv_ActionReplay_State().frameTime
                                                  : static_cast<float>(qv_Time_FrameMilliseconds()) * 0.001f;
    g_system->UpdateFrame(frame);
}

void qvSoundSystem::UpdateFrame(float frameSeconds)
{
    if (!m_initialised) return;
    alcMakeContextCurrent(m_context);
    // Only exactly 0 skips the movement; a negative frame time still updates listeners and
    // channels.
    if (frameSeconds != 0.0f) {
        for (int i = 0; i < m_listenerCount; ++i) {
            qvSound3DRecord& l = m_listeners[i];
            // Each listener in use is resolved every frame, though only the first is sent to
            // OpenAL.
            const qvV3 position = l.position.Resolve(true);
            const qvV3 velocity = l.ResolveVelocity(frameSeconds);
            const qvV3 forward = l.forward.Resolve(false);
            const qvV3 up = l.up.Resolve(false);
            if (i != 0) continue; // OpenAL hears with one listener
            m_listenerPosition = position;
            const qvV3 p = ToAl(position), v = ToAl(velocity), f = ToAl(forward), u = ToAl(up);
            const ALfloat orientation[6] = {f.x, f.y, f.z, u.x, u.y, u.z};
            alListener3f(AL_POSITION, p.x, p.y, p.z);
            alListener3f(AL_VELOCITY, v.x, v.y, v.z);
            alListenerfv(AL_ORIENTATION, orientation);
        }
        for (auto& [source, channel] : m_table) channel->Update3D(frameSeconds);
    }
    // Streams are refilled and ended channels found on every frame, paused replays included.
    std::vector<qvSoundChannel*> snapshot;
    snapshot.reserve(m_table.size());
    for (auto& [source, channel] : m_table) snapshot.push_back(channel);
    for (auto* channel : snapshot) {
        // A callback run earlier in this loop may have ended this channel.
        if (!channel->m_source || !channel->m_sound) continue;
        // The refill must come before the state is read. It restarts a stream that ran dry with
        // data left, which would otherwise look stopped and be ended in the middle.
        if (channel->m_sound->m_isStream || channel->m_sound->IsUser()) RefillStream(channel);
        ALint state = 0;
        alGetSourcei(channel->m_source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED && !channel->m_paused) EndChannel(channel, false);
    }
    // A copy, so that an event which starts or stops others in its update does not disturb the
    // walk.
    const std::vector<qvSoundEvent*> events = m_startedEvents;
    for (qvSoundEvent* event : events) event->Update3D(frameSeconds);
}

// The caller gets the project and gives it back through ReleaseEventProject, which deletes it.
// Null when the load fails.
qvSoundEventProject* qvSoundSystem::LoadEventProject(const char* name, bool loadAll)
{
    qvSoundEventProject* project = qvSoundEventProject::Load(*this, name);
    if (project && loadAll) project->LoadAllEventData();
    return project;
}

void qvSoundSystem::ReleaseEventProject(qvSoundEventProject* project) { delete project; }
