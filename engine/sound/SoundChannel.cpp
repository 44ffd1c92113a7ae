/*
 * Drives one OpenAL source for one play of a sound and keeps the play's volume, frequency,
 * position and placement in engine terms beside it. Setters store the engine value first and then
 * push it through ApplyGain, ApplyPitch, ApplyPan or, for placement, a dirty flag that Update3D
 * turns into source properties. Seeks go through SeekMs, which refills the queue of a stream and
 * moves the offset of a buffered sound, mirrored when the reversed copy plays. Buffer swaps and
 * queue refills follow OpenAL's rule that a source must be stopped or unstarted when its buffers
 * change. RecordStart and RecordChange hand the start of a play and its later volume and frequency
 * changes to the action replay.
 */
#include "engine/sound/SoundChannel.h"

#include "engine/sound/Sound.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/ActionReplay.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// OpenAL is right-handed and looks down -z, so the engine's z is negated: (1, 2, 3) becomes (1, 2,
// -3). Positions, velocities and cone directions must all pass through here, or they would
// disagree about front and back.
qvV3 ToAl(const qvV3& v) { return qvV3{v.x, v.y, -v.z}; }
} // namespace

// Assigning a fresh channel puts each field back to its default in the header. The source id and
// m_generation go back to 0 as well, and the OpenAL source itself is not touched, so a caller that
// still needs either value takes it before calling this.
void qvSoundChannel::Reset()
{
    qvSoundSystem* system = m_system;
    *this = qvSoundChannel(*system);
    // These come after the assignment, which overwrites both records.
    m_3d.ResetListener();
    m_cone.ResetListener();
}

// Has the signature of an end callback, so it can be passed to SetEndCallback after
// SetOwnerHandle. It writes through the stored address, so the owner's variable must live at least
// as long as the play. A second call finds m_owner null and does nothing.
void qvSoundChannel::ClearOwnerHandleOnEnd(qvSoundChannel* channel)
{
    if (!channel || !channel->m_owner) return;
    *channel->m_owner = nullptr;
    channel->m_owner = nullptr;
}

// ---- state ---------------------------------------------------------------------------------------

int qvSoundChannel::SetPaused(bool paused)
{
    if (!m_source) return -1;
    if (paused) {
        m_paused = true;
        alSourcePause(m_source);
        return 0;
    }
    // Forces the placement out before the first sample is heard; otherwise the source would start
    // at a stale position and jump at the next update.
    m_dirty = true;
    Update3D(0.0f);
    // Runs while m_paused still has its old value and after Update3D, so the start record holds
    // the settings and position the play begins with.
    RecordStart();
    m_paused = false;
    alSourcePlay(m_source);
    // Starting the source applies the stored seek, so from here the source's own offset is the
    // true one.
    m_pendingFrame = -1;
    return 0;
}

int qvSoundChannel::SetLoopMode(bool loop)
{
    if (!m_source || !m_sound) return -1;
    if (m_sound->IsUser()) return -1;
    const bool changed = m_loopMode != loop;
    m_loopMode = loop;
    if (!m_sound->IsStream()) {
        alSourcei(m_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        return 0;
    }
    // Must be set before the refill below, because the sound reads this flag when its decoder
    // reaches the end.
    m_sound->m_playLoops = loop; // a stream plays on one channel at a time
    // A stream's first buffers were decoded when the play began: one shorter than them has
    // already met its end without looping. A play that has not started yet is filled again.
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (changed && state != AL_PLAYING && state != AL_PAUSED) {
        // Detaching the queue frees the buffers; OpenAL refuses new data for a buffer that is
        // still attached to a source. The refill starts at frame 0, so a seek on an unstarted
        // stream belongs after this call.
        alSourcei(m_source, AL_BUFFER, 0);
        m_sound->SeekStream(0);
        m_streamBase = 0;
        for (ALuint buffer : m_sound->m_streamBuffers)
            if (m_sound->FillStreamBuffer(buffer) > 0) alSourceQueueBuffers(m_source, 1, &buffer);
    }
    return 0;
}

int qvSoundChannel::Stop()
{
    if (!m_source) return -1;
    // Set before EndChannel, so that code run from there can already see that the play was stopped
    // by request.
    m_stopped = true;
    m_system->EndChannel(this, false);
    return 0;
}

qvSound* qvSoundChannel::GetPlayingSound() { return m_source ? m_sound : nullptr; }

// Distance is applied by one model at a time. With a custom rolloff its gain is multiplied in here
// and OpenAL's factor is 0: volume 0.8 with rolloff gain 0.5 gives 0.4. Without one, a 3-D source
// uses the system's scale. A 2-D source has factor 0, so its place on the pan circle does not
// change its loudness.
void qvSoundChannel::ApplyGain()
{
    if (!m_source) return;
    float gain = m_mute ? 0.0f : m_volume;
    if (m_is3D && m_system->m_rolloff) gain *= m_rolloffGain;
    alSourcef(m_source, AL_GAIN, std::max(gain, 0.0f));
    float rolloff = 0.0f;
    if (m_is3D && !m_system->m_rolloff) rolloff = std::max(m_system->m_rolloffScale, 0.0f);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, rolloff);
}

// The sign of the frequency selects the direction, not the pitch: a 44100 Hz sound set to -22050
// plays the reversed copy at pitch 0.5. A sound without a rate gets pitch 1.
void qvSoundChannel::ApplyPitch()
{
    if (!m_source || !m_sound) return;
    const float base = m_sound->GetDefaultFrequency();
    alSourcef(m_source, AL_PITCH, base > 0.0f ? std::fabs(m_frequency) / base : 1.0f);
}

void qvSoundChannel::ApplyPan()
{
    if (!m_source || m_is3D) return;
    // A 2-D source sits on a unit circle around the listener: -1 left, 0 ahead, 1 right.
    const float angle = std::clamp(m_pan, -1.0f, 1.0f) * 1.5707964f;
    // Pan 0.5 gives an angle of 45 degrees and the position (0.707, 0, -0.707), ahead and to the
    // right.
    alSource3f(m_source, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
}

int qvSoundChannel::SetVolume(float volume)
{
    if (!m_source) return -1;
    // Recorded before m_volume changes, since the record needs the old value. Changes made while
    // paused are left out; before the first start they are covered by the values RecordStart
    // stores.
    if (!m_paused) RecordChange(0, m_volume, volume);
    m_volume = volume;
    ApplyGain();
    return 0;
}

int qvSoundChannel::SetFrequency(float frequency)
{
    if (!m_source) return -1;
    const bool reverse = frequency < 0.0f;
    if (reverse && m_sound->IsStream()) return -1; // a stream decodes forwards only
    // Backwards from position 0 there would be nothing left to play, so the sound first moves to
    // its end. This has to precede the switch, which mirrors the offset: one second at 44100 Hz
    // seeks to 999 ms, frame 44056, and the reversed copy then starts at frame 43.
    if (reverse && !m_reversed && GetPositionMs() == 0) SetPositionFraction(1.0f);
    if (!m_paused) RecordChange(1, m_frequency, frequency);
    m_frequency = frequency;
    if (reverse != m_reversed && !m_sound->IsStream() && !m_sound->IsUser()) SwitchDirection(reverse);
    ApplyPitch();
    return 0;
}

int qvSoundChannel::SwitchDirection(bool reversed)
{
    // The reversed copy plays from the mirrored offset, so the sound goes on from where it is.
    const int64_t frames = std::max<int64_t>(m_sound->Frames(), 1);
    // Read before the stop below, which loses the source's offset.
    const int64_t offset = BufferFrame();
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    const unsigned buffer = reversed ? m_sound->ReversedBuffer() : m_sound->Buffer();
    // Leaves before the source is touched, so without a reversed copy the play continues on its
    // present buffer.
    if (!buffer) return -1;
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(buffer));
    m_reversed = reversed;
    // With 1000 frames, offset 300 becomes 699 in the other copy, which holds the same sample.
    const int64_t mirrored = std::clamp<int64_t>(frames - 1 - offset, 0, frames - 1);
    if (state == AL_PLAYING) {
        alSourcePlay(m_source);
        m_pendingFrame = -1;
    } else if (state == AL_PAUSED) {
        // A paused source seeks at once only while it is paused, so it is started and paused.
        alSourcePlay(m_source);
        alSourcePause(m_source);
        m_pendingFrame = -1;
    }
    // Comes after the restart so that a playing or paused source moves at once; in other states
    // the frame is kept as pending.
    SetBufferFrame(mirrored);
    return 0;
}

int64_t qvSoundChannel::BufferFrame()
{
    ALint state = 0, offset = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // An unstarted or stopped source does not report the offset it was given, so the remembered
    // one answers instead.
    if ((state == AL_INITIAL || state == AL_STOPPED) && m_pendingFrame >= 0) return m_pendingFrame;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

void qvSoundChannel::SetBufferFrame(int64_t frame)
{
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    m_pendingFrame = (state == AL_INITIAL || state == AL_STOPPED) ? frame : -1;
    alSourcei(m_source, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
}

// A negative speed plays backwards through SetFrequency, and GetSpeed then returns it negative.
int qvSoundChannel::SetSpeed(float speed)
{
    if (!m_source || !m_sound) return -1;
    return SetFrequency(m_sound->GetDefaultFrequency() * speed);
}

float qvSoundChannel::GetSpeed()
{
    if (!m_source || !m_sound) return 0.0f;
    const float base = m_sound->GetDefaultFrequency();
    return base > 0.0f ? m_frequency / base : 0.0f;
}

int qvSoundChannel::SetPan(float pan)
{
    if (!m_source) return -1;
    m_pan = pan;
    ApplyPan();
    return 0;
}

int qvSoundChannel::SetMute(bool mute)
{
    if (!m_source) return -1;
    m_mute = mute;
    ApplyGain();
    return 0;
}

// ---- position ------------------------------------------------------------------------------------

int qvSoundChannel::SetPositionFraction(float fraction)
{
    if (!m_source || !m_sound) return -1;
    const int64_t length = m_sound->GetLengthMs();
    int64_t ms;
    // The end itself is not a playable position, so 1.0 means the last millisecond: 999 for a
    // sound of 1000 ms.
    if (fraction == 1.0f) {
        ms = length - 1;
    } else {
        ms = static_cast<int64_t>(fraction * static_cast<float>(length));
    }
    // A sound shorter than a millisecond has only position 0.
    ms = std::clamp<int64_t>(ms, 0, std::max<int64_t>(length - 1, 0));
    return SeekMs(static_cast<uint32_t>(ms));
}

int qvSoundChannel::SetPositionSeconds(float seconds)
{
    if (!m_source) return -1;
    const long ms = std::lround(seconds * 1000.0f);
    return SeekMs(static_cast<uint32_t>(std::max(ms, 0L)));
}

int qvSoundChannel::SetPositionMs(uint32_t ms)
{
    if (!m_source) return -1;
    return SeekMs(ms);
}

int qvSoundChannel::SeekMs(uint32_t ms)
{
    const int rate = static_cast<int>(m_sound->GetDefaultFrequency());
    const int64_t frames = m_sound->Frames();
    if (rate <= 0) return -1;
    // Rounded up, so that the millisecond read back is the one set.
    int64_t frame = (static_cast<int64_t>(ms) * rate + 999) / 1000;
    // A length of 0 skips the clamp, as there is no last frame to hold the seek to.
    if (frames > 0) frame = std::clamp<int64_t>(frame, 0, frames - 1);
    if (m_sound->IsStream()) {
        ALint state = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        m_sound->SeekStream(frame);
        // Offsets reported by the source now count from the new queue, so the base must be the
        // stream frame at which that queue begins. It is read before the fills, which advance the
        // read position.
        m_streamBase = m_sound->StreamReadFrame();
        for (int i = 0; i < QV_STREAM_BUFFERS; ++i) {
            ALuint buffer = m_sound->StreamBuffers()[i];
            if (m_sound->FillStreamBuffer(buffer) > 0) alSourceQueueBuffers(m_source, 1, &buffer);
        }
        // A paused stream stays stopped here with its new queue in place, and SetPaused(false)
        // starts it.
        if (state == AL_PLAYING) alSourcePlay(m_source);
        return 0;
    }
    if (m_reversed) frame = std::max<int64_t>(frames - 1 - frame, 0);
    SetBufferFrame(frame);
    return 0;
}

uint32_t qvSoundChannel::GetPositionMs()
{
    if (!m_source || !m_sound) return 0;
    const int rate = static_cast<int>(m_sound->GetDefaultFrequency());
    if (rate <= 0) return 0;
    int64_t frame = BufferFrame();
    const int64_t frames = m_sound->Frames();
    if (m_sound->IsStream() || m_sound->IsUser()) {
        frame += m_streamBase;
        // A looping play runs past the length: base 40000 plus offset 6000 in a stream of 44100
        // frames is frame 1900, or 43 ms.
        if (frames > 0) frame %= frames;
    } else if (m_reversed) {
        frame = std::max<int64_t>(frames - 1 - frame, 0);
    }
    return static_cast<uint32_t>(frame * 1000 / rate);
}

float qvSoundChannel::GetPositionFraction()
{
    if (!m_source || !m_sound) return 0.0f;
    const float length = m_sound->GetLengthSeconds();
    return length > 0.0f ? GetPositionSeconds() / length : 0.0f;
}

int qvSoundChannel::SetEndCallback(qvSoundChannelCallback callback)
{
    // An idle channel ignores the callback yet still answers 0.
    if (m_source) m_endCallback = callback;
    return 0;
}

// ---- 3-D placement -------------------------------------------------------------------------------

int qvSoundChannel::AttachToLump(qvLump* lump, const qvV3* vector)
{
    // Answers 0 even when nothing is attached, unlike the placement setters below, which answer
    // -1.
    if (!m_source || !m_is3D) return 0;
    m_3d.position.SetSource(lump, vector, QV_SOUND_AXIS_POSITION);
    m_3d.velocity.SetSource(lump, nullptr, QV_SOUND_AXIS_POSITION);
    m_coneEnabled = false;
    m_dirty = true;
    return 0;
}

qvLump* qvSoundChannel::GetLump() { return m_is3D ? m_3d.position.lump : nullptr; }

int qvSoundChannel::AttachToLumpWithCone(qvLump* lump, const qvV3* vector, const qvV3* coneDirection, float inside,
                                         float outside, float outsideVolume)
{
    if (!m_source || !m_is3D) return 0;
    // Attaching turns the cone off, so the cone has to be set afterwards.
    AttachToLump(lump, vector);
    return SetConeSource(lump, coneDirection, inside, outside, outsideVolume);
}

// Expands to two statements, one of which may return from the caller, so it must stand by itself
// in a function body and not under an unbraced if. The dirty flag makes the next Update3D send the
// new placement.
#define QV_CHANNEL_3D_ONLY               \
    if (!m_source || !m_is3D) return -1; \
    m_dirty = true

int qvSoundChannel::SetPositionSource(qvLump* lump, const qvV3* vector)
{
    QV_CHANNEL_3D_ONLY;
    m_3d.position.SetSource(lump, vector, QV_SOUND_AXIS_POSITION);
    return 0;
}

int qvSoundChannel::SetPositionPointer(const qvV3* pointer)
{
    QV_CHANNEL_3D_ONLY;
    m_3d.position.SetPointer(pointer);
    return 0;
}

int qvSoundChannel::SetPosition3D(const qvV3* position)
{
    QV_CHANNEL_3D_ONLY;
    m_3d.position.SetFixed(position);
    return 0;
}

int qvSoundChannel::SetVelocitySource(qvLump* lump)
{
    QV_CHANNEL_3D_ONLY;
    m_3d.velocity.SetSource(lump, nullptr, QV_SOUND_AXIS_POSITION);
    return 0;
}

int qvSoundChannel::SetVelocityPointer(const qvV3* pointer)
{
    QV_CHANNEL_3D_ONLY;
    m_3d.velocity.SetPointer(pointer);
    return 0;
}

int qvSoundChannel::SetVelocity(const qvV3* velocity)
{
    QV_CHANNEL_3D_ONLY;
    m_3d.velocity.SetFixed(velocity);
    return 0;
}

int qvSoundChannel::SetConeSource(qvLump* lump, const qvV3* direction, float inside, float outside, float outsideVolume)
{
    QV_CHANNEL_3D_ONLY;
    m_cone.forward.SetSource(lump, direction, QV_SOUND_AXIS_POSITION);
    m_coneEnabled = true;
    m_coneInside = inside;
    m_coneOutside = outside;
    m_coneOutsideVolume = outsideVolume;
    return 0;
}

int qvSoundChannel::SetConePointer(const qvV3* pointer, float inside, float outside, float outsideVolume)
{
    QV_CHANNEL_3D_ONLY;
    m_cone.forward.SetPointer(pointer);
    m_coneEnabled = true;
    m_coneInside = inside;
    m_coneOutside = outside;
    m_coneOutsideVolume = outsideVolume;
    return 0;
}

int qvSoundChannel::SetCone(const qvV3* direction, float inside, float outside, float outsideVolume)
{
    QV_CHANNEL_3D_ONLY;
    m_cone.forward.SetFixed(direction);
    m_coneEnabled = true;
    m_coneInside = inside;
    m_coneOutside = outside;
    m_coneOutsideVolume = outsideVolume;
    return 0;
}

int qvSoundChannel::DisableCone()
{
    QV_CHANNEL_3D_ONLY;
    m_coneEnabled = false;
    return 0;
}

#undef QV_CHANNEL_3D_ONLY

int qvSoundChannel::SetDopplerLevel(float level)
{
    if (!m_source) return -1;
    m_dopplerLevel = level; // OpenAL's doppler factor is the context's: kept per channel only
    return 0;
}

int qvSoundChannel::SetMinDistance(float distance)
{
    if (!m_source) return -1;
    m_minDistance = distance;
    // OpenAL rejects negative distances, so the source gets at least 0 while the getter returns
    // the value as given.
    alSourcef(m_source, AL_REFERENCE_DISTANCE, std::max(distance, 0.0f));
    return 0;
}

int qvSoundChannel::SetMaxDistance(float distance)
{
    if (!m_source) return -1;
    m_maxDistance = distance;
    alSourcef(m_source, AL_MAX_DISTANCE, std::max(distance, 0.0f));
    return 0;
}

int qvSoundChannel::SetPanLevel3D(float level)
{
    if (!m_source) return -1;
    m_panLevel = level;
    return 0;
}

int qvSoundChannel::SetSpread3D(float spread)
{
    if (!m_source) return -1;
    m_spread = spread;
    return 0;
}

// A fixed placement is sent once per change, and one that follows something is resolved again on
// each call. m_lastPosition stays in engine coordinates, which the replay record and the custom
// rolloff use.
void qvSoundChannel::Update3D(float frameSeconds)
{
    if (!m_source || !m_sound || !m_is3D) return;
    if (m_dirty || m_3d.Dynamic()) {
        m_lastPosition = m_3d.position.Resolve(true);
        m_lastVelocity = m_3d.ResolveVelocity(frameSeconds);
        const qvV3 p = ToAl(m_lastPosition), v = ToAl(m_lastVelocity);
        alSource3f(m_source, AL_POSITION, p.x, p.y, p.z);
        alSource3f(m_source, AL_VELOCITY, v.x, v.y, v.z);
    }
    if (m_coneEnabled) {
        if (m_dirty || m_cone.Dynamic()) {
            const qvV3 d = ToAl(m_cone.forward.Resolve(false));
            alSource3f(m_source, AL_DIRECTION, d.x, d.y, d.z);
            alSourcef(m_source, AL_CONE_INNER_ANGLE, m_coneInside);
            alSourcef(m_source, AL_CONE_OUTER_ANGLE, m_coneOutside);
            alSourcef(m_source, AL_CONE_OUTER_GAIN, m_coneOutsideVolume);
        }
    } else if (m_dirty) {
        // A zero direction and full 360 degree angles make the source radiate equally all round,
        // which clears a cone sent earlier.
        alSource3f(m_source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
        alSourcef(m_source, AL_CONE_INNER_ANGLE, 360.0f);
        alSourcef(m_source, AL_CONE_OUTER_ANGLE, 360.0f);
        alSourcef(m_source, AL_CONE_OUTER_GAIN, 0.0f);
    }
    // A custom rolloff replaces OpenAL's distance model: its gain follows the listener every frame.
    if (m_system->m_rolloff) {
        const qvV3 l = m_system->m_listenerPosition;
        const float dx = m_lastPosition.x - l.x, dy = m_lastPosition.y - l.y, dz = m_lastPosition.z - l.z;
        // A sound offset from the listener by (3, 0, 4) passes distance 5 to the rolloff;
        // ApplyGain below then uses the result.
        m_rolloffGain = m_system->m_rolloff(this, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    ApplyGain();
    // Cleared last, because the position and cone steps above both test it.
    m_dirty = false;
}

// ---- action replay -------------------------------------------------------------------------------

void qvSoundChannel::RecordStart()
{
    // The pending flag makes this happen once per play, so resuming after a later pause writes no
    // second start. During playback the flag is left as it was.
    if (qv_ActionReplay_IsPlayingBack() || !m_replayStartPending) return;
    m_replayStartPending = false;
    if (!m_sound || m_sound->IsStream()) {
        m_replayRecorded = false;
        return;
    }
    m_sound->SetRecordForReplay(true);
    // Opens the gate RecordChange tests, so later changes are recorded too.
    m_system->m_recordSounds = true;
    if (m_is3D) Update3D(0.0f);
    // Layout: flags in byte 0 (1 for 3-D, 2 for looping, so 3 for both), bytes 1 to 3 zero, volume
    // at 4, frequency at 8 and the three position floats from 12 to 23. Whatever reads the record
    // depends on these offsets.
    uint8_t bytes[24] = {};
    bytes[0] = static_cast<uint8_t>((m_is3D ? 1 : 0) | (m_sound->Loops() ? 2 : 0));
    std::memcpy(bytes + 4, &m_volume, 4);
    std::memcpy(bytes + 8, &m_frequency, 4);
    std::memcpy(bytes + 12, &m_lastPosition, 12);
    if (m_system->m_replaySound) qv_ActionReplay_Record(m_system->m_replaySound, m_sound, bytes);
    m_replayRecorded = true;
}

// Kind 0 is volume and 1 is frequency. The 12 bytes hold the kind, the old value and the new one,
// filed under this channel rather than its sound.
void qvSoundChannel::RecordChange(int kind, float before, float after)
{
    if (!m_system->m_recordSounds || !m_sound || !m_sound->RecordForReplay() || qv_ActionReplay_IsPlayingBack()) return;
    if (!m_system->m_replayChange) return;
    uint8_t bytes[12];
    const int32_t k = kind;
    std::memcpy(bytes, &k, 4);
    std::memcpy(bytes + 4, &before, 4);
    std::memcpy(bytes + 8, &after, 4);
    qv_ActionReplay_Record(m_system->m_replayChange, this, bytes);
}
