/*
 * Carries voice both ways between the capture device, the network hook and one voice sound per
 * lobby slot. Outgoing, Capture encodes waiting samples into each local player's buffer, joins the
 * buffers behind one header and hands the message to the sender once per remote member. Incoming,
 * ReceivePacket decodes into the ring of the player's slot, and a later Update moves those bytes
 * into the slot's sound. Update does playback and capture only while recording is on. Player
 * records are borrowed, so each must be removed before its owner destroys it.
 */
#include "engine/sound/VoiceChat.h"

#include "engine/sound/SoundSystem.h"
#include "engine/system/Clock.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace QV {

namespace {

// Shared by every voice chat object. Without a sender, captured voice is still packed and its
// buffers emptied, but nothing goes out.
qvVoiceSender g_sender = nullptr;
void* g_senderUser = nullptr;
qvVoiceControlQuery g_controls = nullptr;

} // namespace

void qv_VoiceChat_SetSender(qvVoiceSender sender, void* user)
{
    g_sender = sender;
    g_senderUser = user;
}

void qv_VoiceChat_SetControlQuery(qvVoiceControlQuery query) { g_controls = query; }

// ---- capture -------------------------------------------------------------------------------------

OpenALVoiceCapture::~OpenALVoiceCapture() { Stop(); }

bool OpenALVoiceCapture::Start()
{
    if (m_device) return true;
    // The last argument is the device buffer in samples; being equal to the rate, it holds one
    // second of sound between reads.
    m_device = alcCaptureOpenDevice(nullptr, VOICE_RATE, AL_FORMAT_MONO16, VOICE_RATE);
    if (!m_device) return false;
    alcCaptureStart(m_device);
    return true;
}

void OpenALVoiceCapture::Stop()
{
    if (!m_device) return;
    alcCaptureStop(m_device);
    alcCaptureCloseDevice(m_device);
    m_device = nullptr;
}

int OpenALVoiceCapture::Read(int16_t* out, int max)
{
    if (!m_device || max <= 0) return 0;
    ALCint available = 0;
    alcGetIntegerv(m_device, ALC_CAPTURE_SAMPLES, 1, &available);
    // Asking OpenAL for more samples than are waiting is an error that delivers none, so the
    // request is cut to what is available.
    const int n = std::min<int>(available, max);
    if (n > 0) alcCaptureSamples(m_device, out, n);
    return n;
}

// ---- the voice chat object -----------------------------------------------------------------------

Steam_VoiceChat::Steam_VoiceChat(std::unique_ptr<IVoiceCapture> capture) : m_capture(std::move(capture))
{
    if (!m_capture) m_capture = std::make_unique<OpenALVoiceCapture>();
    m_decode.assign(VOICE_DECODE / 2, 0);
    for (int i = 0; i < VOICE_SLOTS; ++i) {
        m_slots[i].ring.assign(VOICE_RING, 0);
        char name[32];
        std::snprintf(name, sizeof(name), "VoiceChat_%d", i);
        // Without a sound system the slot's sound stays null, and both playback and ReceivePacket
        // then pass the slot over.
        if (qvSoundSystem* system = qv_SoundSystem()) m_slots[i].sound = qvSound::CreateVoice(*system, name);
    }
}

Steam_VoiceChat::~Steam_VoiceChat()
{
    if (m_recording) m_capture->Stop();
    for (Slot& slot : m_slots) {
        if (slot.channel) {
            // The callback goes before Stop, because the channel holds the address of slot.channel
            // and must not use it while this object is being destroyed.
            slot.channel->SetEndCallback(nullptr);
            slot.channel->Stop();
        }
        if (slot.sound && qv_SoundSystem()) qv_SoundSystem()->ReleaseSound(slot.sound);
    }
}

void Steam_VoiceChat::AddPlayer(qvVoicePlayer* player)
{
    if (!player || std::find(m_players.begin(), m_players.end(), player) != m_players.end()) return;
    if (player->local) {
        // Capture skips a local player whose buffer is empty, so the buffer gets its full size
        // here; buffered counts the bytes in use.
        player->capture.assign(VOICE_SMALL_CAPTURE, 0);
        player->buffered = 0;
        StartRecording();
    }
    m_players.push_back(player);
    // Remote players get a null encoder so that one index serves both vectors.
    m_encoders.push_back(player->local ? std::make_unique<VoiceEncoder>() : nullptr);
    for (qvVoicePlayer* p : m_players) p->voiceEnabled = true;
}

void Steam_VoiceChat::RemovePlayer(qvVoicePlayer* player)
{
    auto it = std::find(m_players.begin(), m_players.end(), player);
    if (it == m_players.end()) return;
    if (player->local) StopRecording();
    player->voiceEnabled = false;
    // The encoder is erased first, while the iterator into m_players is still valid for working
    // out the index.
    m_encoders.erase(m_encoders.begin() + (it - m_players.begin()));
    m_players.erase(it);
}

int Steam_VoiceChat::StartRecording()
{
    if (!m_recording) {
        m_capture->Start();
        m_recording = true;
    }
    return 0;
}

void Steam_VoiceChat::StopRecording()
{
    if (!m_recording) return;
    m_recording = false;
    m_capture->Stop();
}

void Steam_VoiceChat::SetPushToTalkControl(int controller, int control)
{
    m_pushController = controller;
    m_pushControl = control;
    m_pushToTalk = true;
}

// ---- rings ---------------------------------------------------------------------------------------

void Steam_VoiceChat::RingWrite(Slot& slot, const uint8_t* data, size_t size)
{
    // A full ring drops what does not fit.
    const size_t n = std::min(size, VOICE_RING - slot.filled);
    // The read and write positions are equal both when the ring is empty and when it is full, so
    // filled tells the two apart. A write at 90111 wraps to 0.
    for (size_t i = 0; i < n; ++i) {
        slot.ring[slot.write] = data[i];
        slot.write = (slot.write + 1) % VOICE_RING;
    }
    slot.filled += n;
}

size_t Steam_VoiceChat::RingRead(Slot& slot, uint8_t* out, size_t size)
{
    const size_t n = std::min(size, slot.filled);
    for (size_t i = 0; i < n; ++i) {
        out[i] = slot.ring[slot.read];
        slot.read = (slot.read + 1) % VOICE_RING;
    }
    slot.filled -= n;
    return n;
}

// ---- the frame -----------------------------------------------------------------------------------

void Steam_VoiceChat::Update(float frameSeconds)
{
    for (qvVoicePlayer* p : m_players) {
        // Runs even when not recording, so the talking mark still fades: 0.1 seconds at 0.016 a
        // frame is used up on the seventh frame.
        if (p->talking > 0.0f) p->talking -= frameSeconds;
    }
    if (!m_recording) return;
    for (Slot& slot : m_slots) {
        if (slot.filled > 0 && slot.sound) Playback(slot);
    }
    Capture();
}

// Tops up the slot's sound from its ring and starts a channel if none is playing. The sound is
// filled from front to back once per run; when it is full, later bytes wait in the ring until
// slot.channel is null again and writing restarts at 0.
void Steam_VoiceChat::Playback(Slot& slot)
{
    if (slot.channel) {
        // Milliseconds to bytes of 16-bit samples. Doubling comes last so the result is always
        // even: 500 ms at 11025 Hz is 5512 whole samples, or 11024 bytes.
        const uint32_t played = static_cast<uint32_t>(slot.channel->GetPositionMs()) * VOICE_RATE / 1000 * 2;
        // If playing has overtaken the written data, writing resumes at the play position, since
        // anything placed before it would not be heard. The position never moves back, and the
        // limit keeps the subtraction below from wrapping.
        slot.writePosition = std::max(slot.writePosition, std::min<uint32_t>(played, VOICE_SOUND_BYTES));
    } else {
        slot.writePosition = 0;
    }
    const uint32_t space = static_cast<uint32_t>(VOICE_SOUND_BYTES) - slot.writePosition;
    if (space > 0) {
        std::vector<uint8_t> bytes(space);
        // Only whole samples are copied, so an odd byte can't shift the ones after it.
        const size_t n = RingRead(slot, bytes.data(), space) & ~size_t(1);
        if (n > 0) {
            int16_t* at = slot.sound->Lock(slot.writePosition, space);
            if (at) {
                // Clears all the space up to the end, so silence follows the voice rather than
                // leftovers of an earlier run.
                std::memset(at, 0, space);
                std::memcpy(at, bytes.data(), n);
                slot.writePosition += static_cast<uint32_t>(n);
                slot.sound->Unlock(slot.writePosition);
            }
        }
    }
    if (!slot.channel && slot.writePosition > 0) {
        slot.channel = slot.sound->Play();
        if (slot.channel) {
            // The channel is given the address of slot.channel, so a slot must stay in place while
            // it plays; m_slots is a plain array in an object that can't be copied.
            slot.channel->SetOwnerHandle(&slot.channel);
            slot.channel->SetEndCallback(qvSoundChannel::ClearOwnerHandleOnEnd);
        }
    }
}

// Works in two passes: the first fills the local players' buffers, the second joins them into one
// message and empties them. Since buffered bytes always lead to a send in the same call, each
// buffer starts the next call empty.
void Steam_VoiceChat::Capture()
{
    m_capturedBytes = 0;
    bool voice = false;
    for (size_t i = 0; i < m_players.size(); ++i) {
        qvVoicePlayer* p = m_players[i];
        if (!p->local || p->capture.empty() || !m_encoders[i]) continue;
        int16_t pcm[2048];
        if (p->muted || (m_pushToTalk && !(g_controls && g_controls(m_pushControl, m_pushController)))) {
            // What is said while not talking is dropped, never sent later.
            while (m_capture->Read(pcm, 2048) > 0) {
            }
            continue;
        }
        std::vector<uint8_t> compressed;
        for (int got; (got = m_capture->Read(pcm, 2048)) > 0;) m_encoders[i]->Encode(pcm, static_cast<size_t>(got), compressed);
        // The capture buffer keeps whole frames only: a frame that does not fit waits for no one.
        size_t taken = 0;
        while (taken < compressed.size()) {
            // A frame is a two-byte length, low byte first, followed by that many bytes: 0x2C 0x01
            // means 300, so 302 bytes are copied.
            const size_t frame = 2 + (compressed[taken] | static_cast<size_t>(compressed[taken + 1]) << 8);
            if (p->buffered + frame > p->capture.size()) break;
            std::memcpy(p->capture.data() + p->buffered, compressed.data() + taken, frame);
            p->buffered += static_cast<uint32_t>(frame);
            taken += frame;
        }
        if (taken > 0) {
            p->talking = VOICE_TALKING_SECONDS;
            voice = true;
        }
        m_capturedBytes += p->buffered;
    }
    if (!voice) return;
    // Bytes 0 and 1 stay zero, which tells ReceivePacket that no extension follows the header; the
    // signature goes in low byte first.
    m_send.assign(VOICE_HEADER, 0);
    m_send[4] = VOICE_SIGNATURE & 0xff;
    m_send[5] = (VOICE_SIGNATURE >> 8) & 0xff;
    m_send[6] = (VOICE_SIGNATURE >> 16) & 0xff;
    m_send[7] = (VOICE_SIGNATURE >> 24) & 0xff;
    uint32_t mutedMask = 0;
    std::vector<int> members;
    for (qvVoicePlayer* p : m_players) {
        if (p->local) {
            m_send.insert(m_send.end(), p->capture.begin(), p->capture.begin() + p->buffered);
            p->buffered = 0;
        } else {
            // One bit per member, so member 3 sets 8. A single muted player holds the message back
            // from that whole machine.
            if (p->muted) mutedMask |= 1u << (static_cast<unsigned>(p->member) % 32);
            // Several players can share a machine, which must still get the message just once.
            if (std::find(members.begin(), members.end(), p->member) == members.end()) members.push_back(p->member);
        }
    }
    std::sort(members.begin(), members.end());
    for (int member : members) {
        if (mutedMask & (1u << (static_cast<unsigned>(member) % 32))) continue;
        if (g_sender) g_sender(member, VOICE_MESSAGE_KIND, m_send.data(), m_send.size(), g_senderUser);
    }
    m_sendTime = qv_Time_RealMillisecondsRaw();
}

void Steam_VoiceChat::ReceivePacket(const uint8_t* data, size_t size, int member)
{
    // Everything below reads only inside the packet: the extension length comes from the peer.
    if (!data || size < VOICE_HEADER) {
        ++m_dropped;
        return;
    }
    const size_t h = data[0] | static_cast<size_t>(data[1]) << 8;
    const uint32_t signature = data[4] | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
    // The first test also protects the last one, whose subtraction would wrap if the extension ran
    // past the end. With size 20 and h = 5, the payload is the 6 bytes from offset 14.
    if (size < VOICE_HEADER + h || signature != VOICE_SIGNATURE || size - VOICE_HEADER - h > VOICE_MAX_PAYLOAD) {
        ++m_dropped;
        return;
    }
    qvVoicePlayer* player = nullptr;
    for (qvVoicePlayer* p : m_players) {
        // The packet names only the machine, so the first player there who is enabled and not
        // muted stands for all its voices.
        if (!p->local && p->member == member && !p->muted && p->voiceEnabled) {
            player = p;
            break;
        }
    }
    if (!player) {
        ++m_dropped;
        return;
    }
    const int samples = m_decoder.Decode(data + VOICE_HEADER + h, size - VOICE_HEADER - h, m_decode.data(), m_decode.size());
    if (samples < 0) {
        ++m_dropped;
        return;
    }
    m_lastDecoded.assign(m_decode.begin(), m_decode.begin() + samples);
    player->talking = VOICE_TALKING_SECONDS;
    // The slot number is checked before it indexes m_slots; a player outside the range is marked
    // as talking but not played. The ring counts bytes, hence samples * 2.
    if (player->lobbySlot >= 0 && player->lobbySlot < VOICE_SLOTS && samples > 0 && m_slots[player->lobbySlot].sound) {
        RingWrite(m_slots[player->lobbySlot], reinterpret_cast<const uint8_t*>(m_decode.data()), static_cast<size_t>(samples) * 2);
    }
}

} // namespace QV
