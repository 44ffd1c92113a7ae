// The network game's voice: the voice chat object the program installs (none headless), with
// the storefront as its transport both ways (qv_Steam_SendToMember out, the provider's voice
// packets in), each participant's voice record, its mute switch and whether its voice can be
// heard. Without a voice chat object voice is off: nothing is available, a mute is only
// recorded. Main thread only.
#pragma once

#include <cstdint>

struct qvImage;

namespace QV {
class IVoiceChat;
struct qvVoicePlayer;
} // namespace QV

namespace NET {

struct NetPlayerInfo;

// Installs the object (null removes it) and wires the storefront's sending and receiving.
void NetSetVoiceChat(QV::IVoiceChat* chat);
QV::IVoiceChat* NetVoiceChat();
// The per-frame step while joined.
void NetVoiceUpdate(float frameSeconds);
// The participant's voice record (made on first use, dropped with NetVoiceForget).
QV::qvVoicePlayer* NetVoiceRecord(const NetPlayerInfo& player);
void NetVoiceForget(const NetPlayerInfo& player);
void NetVoiceForgetAll();

// Records the switch and, for a participant with a session player that is not a guest, passes
// it to the voice chat.
void NetSetVoiceMuted(NetPlayerInfo& player, bool muted);
// A participant of this machine: its voice is on (false without voice chat or session player);
// another: it is not muted (true without voice chat).
bool NetIsVoiceAvailable(const NetPlayerInfo& player);

// The camera switch of this machine's players (on until switched): kept, and written as the
// camera-off byte of each session player of this machine. A session player of this machine bound
// later takes it when it is bound.
void NetVoiceSetCameraEnabled(bool enabled);
bool NetVoiceCameraEnabled();

// The avatar mask of a remote participant's lobby slot (0-3): the mask picture, one reference per
// slot, given back when replaced and by NetVoiceForgetAll. (Its offer to a video-chat device does
// nothing: this system installs none.)
constexpr const char* NET_AVATAR_MASK_IMAGE = "\\Art_Assets\\Textures\\avatar_mask";
void NetSetAvatarMask(const NetPlayerInfo& player);
qvImage* NetVoiceSlotMask(int32_t slot); // null: none, or no slot 0-3
// A human participant bound to a session player that is no guest gets its mask once: at its
// binding, or (a remote one without a seat yet) when it is seated.
void NetEnsureAvatarMask(NetPlayerInfo& player);

} // namespace NET
