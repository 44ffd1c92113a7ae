// The engine's handle on one playing sound: an OpenAL source taken from the sound system's pool,
// with the sound's 3-D placement (vector sources), a cone, an end callback and the action-replay
// bookkeeping. Channel objects belong to the sound system and return to its free pool when their
// sound ends or is stopped; a caller that keeps one must drop it in its end callback (the
// ClearOwnerHandleOnEnd helper does that for a variable). Operations on an idle channel change
// nothing and answer -1 (setters) or 0 (getters). The end callback runs on the main thread, from
// Stop or from the sound system's update, exactly once per play. Main thread only.
#pragma once

#include "engine/sound/VectorSource.h"

#include <cstdint>

class qvSound;
class qvSoundChannel;
class qvSoundSystem;

using qvSoundChannelCallback = void (*)(qvSoundChannel* channel);

class qvISoundChannel {
public:
    virtual int SetPaused(bool paused) = 0;
    virtual int Resume() = 0;
    virtual int Stop() = 0;
    virtual qvSound* GetPlayingSound() = 0;
    virtual int SetVolume(float volume) = 0;
    virtual int SetFrequency(float frequency) = 0;
    virtual int SetSpeed(float speed) = 0;
    virtual int SetPan(float pan) = 0;
    virtual int SetPositionFraction(float fraction) = 0;
    virtual int SetPositionSeconds(float seconds) = 0;
    virtual int SetPositionMs(uint32_t ms) = 0;
    virtual int SetEndCallback(qvSoundChannelCallback callback) = 0;
    virtual int AttachToLump(qvLump* lump, const qvV3* vector) = 0;
    virtual qvLump* GetLump() = 0;
    virtual int AttachToLumpWithCone(qvLump* lump, const qvV3* vector, const qvV3* coneDirection, float inside,
                                     float outside, float outsideVolume) = 0;
    virtual int SetPositionSource(qvLump* lump, const qvV3* vector) = 0;
    virtual int SetPositionPointer(const qvV3* pointer) = 0;
    virtual int SetPosition3D(const qvV3* position) = 0;
    virtual int SetVelocitySource(qvLump* lump) = 0;
    virtual int SetVelocityPointer(const qvV3* pointer) = 0;
    virtual int SetVelocity(const qvV3* velocity) = 0;
    virtual int SetConeSource(qvLump* lump, const qvV3* direction, float inside, float outside, float outsideVolume) = 0;
    virtual int SetConePointer(const qvV3* pointer, float inside, float outside, float outsideVolume) = 0;
    virtual int SetCone(const qvV3* direction, float inside, float outside, float outsideVolume) = 0;
    virtual int DisableCone() = 0;
    virtual int SetDopplerLevel(float level) = 0;
    virtual int SetMinDistance(float distance) = 0;
    virtual int SetMaxDistance(float distance) = 0;
    virtual float GetMinDistance() = 0;
    virtual float GetMaxDistance() = 0;
    virtual int SetPanLevel3D(float level) = 0;
    virtual int SetSpread3D(float spread) = 0;
    virtual float GetVolume() = 0;
    virtual float GetFrequency() = 0;
    virtual float GetSpeed() = 0;
    virtual float GetPan() = 0;
    virtual float GetPositionFraction() = 0;
    virtual float GetPositionSeconds() = 0;
    virtual uint32_t GetPositionMs() = 0;
    virtual int SetMute(bool mute) = 0;
    virtual int Unmute() = 0;
    virtual qvSound* GetSound() = 0;
    virtual unsigned GetSource() = 0;
    virtual ~qvISoundChannel() = default;
};

class qvSoundChannel : public qvISoundChannel {
public:
    explicit qvSoundChannel(qvSoundSystem& system) : m_system(&system) {}

    int SetPaused(bool paused) override;
    int Resume() override { return SetPaused(false); }
    int Stop() override;
    qvSound* GetPlayingSound() override;
    int SetVolume(float volume) override;
    int SetFrequency(float frequency) override;
    int SetSpeed(float speed) override;
    int SetPan(float pan) override;
    int SetPositionFraction(float fraction) override;
    int SetPositionSeconds(float seconds) override;
    int SetPositionMs(uint32_t ms) override;
    int SetEndCallback(qvSoundChannelCallback callback) override;
    int AttachToLump(qvLump* lump, const qvV3* vector) override;
    qvLump* GetLump() override;
    int AttachToLumpWithCone(qvLump* lump, const qvV3* vector, const qvV3* coneDirection, float inside, float outside,
                             float outsideVolume) override;
    int SetPositionSource(qvLump* lump, const qvV3* vector) override;
    int SetPositionPointer(const qvV3* pointer) override;
    int SetPosition3D(const qvV3* position) override;
    int SetVelocitySource(qvLump* lump) override;
    int SetVelocityPointer(const qvV3* pointer) override;
    int SetVelocity(const qvV3* velocity) override;
    int SetConeSource(qvLump* lump, const qvV3* direction, float inside, float outside, float outsideVolume) override;
    int SetConePointer(const qvV3* pointer, float inside, float outside, float outsideVolume) override;
    int SetCone(const qvV3* direction, float inside, float outside, float outsideVolume) override;
    int DisableCone() override;
    int SetDopplerLevel(float level) override;
    int SetMinDistance(float distance) override;
    int SetMaxDistance(float distance) override;
    float GetMinDistance() override { return m_source ? m_minDistance : 0.0f; }
    float GetMaxDistance() override { return m_source ? m_maxDistance : 0.0f; }
    // OpenAL has no per-source pan level or spread: both are kept and readable only.
    int SetPanLevel3D(float level) override;
    int SetSpread3D(float spread) override;
    float GetVolume() override { return m_source ? m_volume : 0.0f; }
    float GetFrequency() override { return m_source ? m_frequency : 0.0f; }
    float GetSpeed() override;
    float GetPan() override { return m_source ? m_pan : 0.0f; }
    float GetPositionFraction() override;
    float GetPositionSeconds() override { return GetPositionMs() / 1000.0f; }
    uint32_t GetPositionMs() override;
    int SetMute(bool mute) override;
    int Unmute() override { return SetMute(false); }
    qvSound* GetSound() override { return m_sound; }
    unsigned GetSource() override { return m_source; }

    // The variable that holds this channel, cleared by ClearOwnerHandleOnEnd.
    void SetOwnerHandle(qvSoundChannel** owner) { m_owner = owner; }
    qvSoundChannel** OwnerHandle() const { return m_owner; }
    static void ClearOwnerHandleOnEnd(qvSoundChannel* channel);

    // Switches the play under way to looping or not (a stream loops when it reaches its end).
    // OpenAL sources take the setting best before they start: set it on a channel played paused.
    int SetLoopMode(bool loop);
    bool LoopMode() const { return m_source && m_loopMode; }
    // Counts the plays this channel object has carried: a holder that kept the channel of an
    // earlier play sees another number once the object serves another sound.
    uint32_t Generation() const { return m_generation; }

    bool Is3D() const { return m_is3D; }
    bool Paused() const { return m_paused; }
    float PanLevel3D() const { return m_panLevel; }
    float Spread3D() const { return m_spread; }
    float DopplerLevel() const { return m_dopplerLevel; }
    const qvV3& LastPosition() const { return m_lastPosition; }
    // The position, velocity and cone go to the source when they changed or follow something
    // that moves; a custom rolloff sets the gain from the distance to the listener.
    void Update3D(float frameSeconds);

private:
    friend class qvSoundSystem;
    void Reset();
    void ApplyGain();
    void ApplyPitch();
    void ApplyPan();
    void RecordChange(int kind, float before, float after);
    void RecordStart();
    int SeekMs(uint32_t ms);
    int SwitchDirection(bool reversed);
    // The source's offset in its buffer, a seek not yet applied included.
    int64_t BufferFrame();
    void SetBufferFrame(int64_t frame);

    qvSoundSystem* m_system;
    unsigned m_source = 0; // 0 while idle in the pool
    uint32_t m_generation = 0;
    bool m_loopMode = false; // the play under way loops
    qvSound* m_sound = nullptr;
    qvSoundChannelCallback m_endCallback = nullptr;
    bool m_is3D = false;
    qvSound3DRecord m_3d;
    bool m_coneEnabled = false;
    qvSound3DRecord m_cone;
    float m_coneInside = 360.0f;
    float m_coneOutside = 360.0f;
    float m_coneOutsideVolume = 0.0f;
    qvSoundChannel** m_owner = nullptr;
    bool m_dirty = false;
    bool m_replayStartPending = false;
    bool m_replayRecorded = false;
    qvV3 m_lastPosition = {0.0f, 0.0f, 0.0f};
    qvV3 m_lastVelocity = {0.0f, 0.0f, 0.0f};
    bool m_stopped = false;

    bool m_paused = false;
    bool m_mute = false;
    bool m_reversed = false; // playing the reversed copy
    float m_volume = 1.0f;
    float m_frequency = 0.0f;
    float m_pan = 0.0f;
    float m_panLevel = 1.0f;
    float m_spread = 0.0f;
    float m_dopplerLevel = 1.0f;
    float m_minDistance = 1.0f;
    float m_maxDistance = 10000.0f;
    float m_rolloffGain = 1.0f;
    int64_t m_streamBase = 0;    // stream frames played before the buffers now queued
    int64_t m_pendingFrame = -1; // OpenAL applies a seek of a source that does not play when it starts
};
