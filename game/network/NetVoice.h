// The network game's voice: the voice chat object the program installs (none headless), with
// the storefront as its transport both ways (qv_Steam_SendToMember out, the provider's voice
// packets in), each participant's voice record, its mute switch and whether its voice can be
// heard. Without a voice chat object voice is off: nothing is available, a mute is only
// recorded. Main thread only.
#pragma once

#include "engine/render/Draw2D.h"

#include <cstdint>
#include <functional>

namespace QV {
class IVoiceChat;
struct qvVoicePlayer;
} // namespace QV

namespace VOR {
class CDuel;
class CPlayer;
} // namespace VOR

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

// The portrait mask ("personas\mask", in the board's art): loaded by the network game's start-up
// outside headless runs, given back by its shutdown. The art is mounted only once a duel is drawn,
// so a mask the start-up did not find is looked for once more by the first portraits drawn. Set
// takes a reference of its own (null: none) and ends that second look.
constexpr const char* NET_PORTRAIT_MASK_IMAGE = "personas\\mask";
void NetLoadPortraitMask();
void NetSetPortraitMask(qvImage* mask);
qvImage* NetPortraitMask();

// A masked portrait's quad in a box: k = picture height / width, margin = (1 - k) * h / 2; the
// quad spans x to x + w and y + margin to y + margin + k * h (a box as wide as high holds a
// landscape picture whole, centred); the picture is mapped whole, the mask across and from t to
// 1 - t down, t = (1 - k) / 2. Corners top-left, top-right, bottom-left, bottom-right. False for
// a picture without width or height.
struct NetMaskedQuad {
    qvV2f corners[4];
    qvV2f pictureUv[4];
    qvV2f maskUv[4];
};
bool NetMaskedPictureQuad(int32_t pictureWidth, int32_t pictureHeight, float x, float y, float w, float h, NetMaskedQuad& out);
// The picture in the box through the portrait mask, as the renderer's two-texture quad (the
// picture alone without a mask; nothing without a picture). The duel's portraits of a network
// game are drawn with it.
void NetDrawMaskedPicture(qvImage* picture, float x, float y, float w, float h);
// The portraits of a network duel's players: each player with a participant record whose lobby
// card has a picture, masked, in the box `box` gives for it (false: not drawn). A card left without
// a picture (made before the art was mounted) looks for the default persona picture once more.
// The number drawn.
using NetPortraitBox = std::function<bool(const VOR::CPlayer& player, bool local, float& x, float& y, float& w, float& h)>;
int32_t NetDrawParticipantPortraits(const VOR::CDuel& duel, const NetPortraitBox& box);

} // namespace NET
