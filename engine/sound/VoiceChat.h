// Voice chat in network games: the local players' voice is captured (OpenAL Soft capture at
// 11025 Hz mono, behind IVoiceCapture), compressed (VoiceCodec.h), and sent once per frame as a
// kind-65 message to every remote member that has not muted them; received voice is decoded and
// played through one voice sound per lobby slot. Players are the network layer's records, which
// it adds and removes; sending goes through the hook networking installs
// (qv_VoiceChat_SetSender), so tests can stand in for the network, and push-to-talk reads the
// input controls through a query the application installs. A received packet is checked
// against its own length before anything is read from it: one that is too short, whose header
// extension runs past its end, whose signature is wrong or whose payload is too large or
// malformed is dropped. Main thread only.
#pragma once

#include "engine/sound/VoiceCodec.h"

#include <cstdint>
#include <memory>
#include <vector>

class qvSound;
class qvSoundChannel;
struct ALCdevice_struct;

namespace QV {

constexpr int VOICE_MESSAGE_KIND = 65;
constexpr uint32_t VOICE_SIGNATURE = 0x45535241;
constexpr size_t VOICE_HEADER = 9;
constexpr size_t VOICE_SMALL_CAPTURE = 8192;
constexpr size_t VOICE_CAPTURE = 22528;
constexpr size_t VOICE_DECODE = 22528;
constexpr size_t VOICE_RING = 90112;
constexpr size_t VOICE_SOUND_BYTES = 45056;
constexpr int VOICE_SLOTS = 4;
// The most a packet may carry: every local player's full capture buffer.
constexpr size_t VOICE_MAX_PAYLOAD = VOICE_SLOTS * VOICE_SMALL_CAPTURE;
constexpr float VOICE_TALKING_SECONDS = 0.1f;

// The voice fields of a network player record.
struct qvVoicePlayer {
    bool local = false;
    int lobbySlot = 0;
    int member = 0; // the remote machine's index
    bool voiceEnabled = false;
    bool voiceFlag = true;
    std::vector<uint8_t> capture;
    uint32_t buffered = 0;
    float talking = 0.0f;
    int muted = 0;
};

// Where voice comes from: 16-bit mono samples at 11025 Hz.
class IVoiceCapture {
public:
    virtual ~IVoiceCapture() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // Takes up to max waiting samples; the number taken.
    virtual int Read(int16_t* out, int max) = 0;
};

// The default capture device through OpenAL Soft's capture extension.
class OpenALVoiceCapture : public IVoiceCapture {
public:
    ~OpenALVoiceCapture() override;
    bool Start() override;
    void Stop() override;
    int Read(int16_t* out, int max) override;

private:
    ALCdevice_struct* m_device = nullptr;
};

// Sends one message to a member; networking's qv_Steam_SendToMember.
using qvVoiceSender = bool (*)(int member, int kind, const void* data, size_t size, void* user);
void qv_VoiceChat_SetSender(qvVoiceSender sender, void* user);
// Whether a control is held (the input layer's qv_Control_IsDown: control, player or -1 for
// any), installed by the application for push-to-talk. Without one the control reads released.
using qvVoiceControlQuery = int (*)(int control, int player);
void qv_VoiceChat_SetControlQuery(qvVoiceControlQuery query);

class IVoiceChat {
public:
    virtual ~IVoiceChat() = default;
    virtual void SetOwner(void* owner, int value) = 0;
    virtual void AddPlayer(qvVoicePlayer* player) = 0;
    virtual void RemovePlayer(qvVoicePlayer* player) = 0;
    virtual void ReceivePacket(const uint8_t* data, size_t size, int member) = 0;
    virtual void Update(float frameSeconds) = 0;
    virtual int StartRecording() = 0;
    virtual void StopRecording() = 0;
    virtual bool IsRecording() = 0;
    virtual bool IsTalking(const qvVoicePlayer* player) = 0;
    virtual bool HasVoice(const qvVoicePlayer* player) = 0;
    virtual void SetPushToTalkControl(int controller, int control) = 0;
    virtual void ClearPushToTalk() = 0;
    virtual void SetMuted(qvVoicePlayer* player, bool muted, int unused) = 0;
    virtual bool IsMuted(const qvVoicePlayer* player) = 0;
};

class Steam_VoiceChat : public IVoiceChat {
public:
    // Null capture takes the default device.
    explicit Steam_VoiceChat(std::unique_ptr<IVoiceCapture> capture = nullptr);
    ~Steam_VoiceChat() override;
    Steam_VoiceChat(const Steam_VoiceChat&) = delete;
    Steam_VoiceChat& operator=(const Steam_VoiceChat&) = delete;

    void SetOwner(void* owner, int value) override
    {
        m_owner = owner;
        m_ownerValue = value;
    }
    void AddPlayer(qvVoicePlayer* player) override;
    void RemovePlayer(qvVoicePlayer* player) override;
    void ReceivePacket(const uint8_t* data, size_t size, int member) override;
    void Update(float frameSeconds) override;
    int StartRecording() override;
    void StopRecording() override;
    bool IsRecording() override { return m_recording; }
    bool IsTalking(const qvVoicePlayer* player) override { return player && player->voiceFlag && player->talking > 0.0f; }
    bool HasVoice(const qvVoicePlayer* player) override { return player && player->voiceFlag; }
    void SetPushToTalkControl(int controller, int control) override;
    void ClearPushToTalk() override { m_pushToTalk = false; }
    void SetMuted(qvVoicePlayer* player, bool muted, int) override
    {
        if (player) player->muted = muted ? 1 : 0;
    }
    bool IsMuted(const qvVoicePlayer* player) override { return player && player->muted != 0; }

    // For tests and tools: the samples of the last decoded packet and a slot's ring fill.
    const std::vector<int16_t>& LastDecoded() const { return m_lastDecoded; }
    size_t RingFilled(int slot) const { return m_slots[slot].filled; }
    qvSoundChannel* SlotChannel(int slot) const { return m_slots[slot].channel; }
    int Dropped() const { return m_dropped; }

private:
    struct Slot {
        qvSound* sound = nullptr;
        qvSoundChannel* channel = nullptr;
        uint32_t writePosition = 0;
        std::vector<uint8_t> ring;
        size_t read = 0, write = 0, filled = 0;
    };
    void Playback(Slot& slot);
    void Capture();
    void RingWrite(Slot& slot, const uint8_t* data, size_t size);
    size_t RingRead(Slot& slot, uint8_t* out, size_t size);

    void* m_owner = nullptr;
    int m_ownerValue = 0;
    std::unique_ptr<IVoiceCapture> m_capture;
    std::vector<qvVoicePlayer*> m_players;
    std::vector<std::unique_ptr<VoiceEncoder>> m_encoders; // by player, in step with m_players
    VoiceDecoder m_decoder;
    bool m_recording = false;
    uint32_t m_capturedBytes = 0;
    int32_t m_sendTime = 0;
    std::vector<uint8_t> m_send;
    std::vector<int16_t> m_decode;
    std::vector<int16_t> m_lastDecoded;
    Slot m_slots[VOICE_SLOTS];
    bool m_pushToTalk = false;
    int m_pushController = -1;
    int m_pushControl = 0;
    int m_dropped = 0;
};

} // namespace QV
