// Voice of the network game's participants over the storefront.
#include "game/network/NetVoice.h"

#include "engine/net/DataDist.h"
#include "engine/net/SteamProvider.h"
#include "engine/render/Image.h"
#include "engine/sound/VoiceChat.h"
#include "game/network/NetPlayers.h"
#include "menu/system/UISoundManager.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

#include <map>
#include <memory>

namespace NET {

namespace {

QV::IVoiceChat* s_chat = nullptr;
bool s_cameraEnabled = true;
// Each entry that is not null holds one image reference, which SetSlotMask gives back.
qvImage* s_slotMasks[4] = {};
qvImage* s_portraitMask = nullptr;
// The start-up asked for the mask and did not find it: the board's art, where it lies, is mounted
// only once a duel is drawn, so the first portraits drawn look for it once more.
bool s_portraitMaskWanted = false;

// Takes over the caller's reference to the new mask and releases the one held before; null just
// empties the slot.
void SetSlotMask(int32_t slot, qvImage* mask)
{
    qvImage*& held = s_slotMasks[size_t(slot)];
    if (held) qv_Image_Release(held);
    held = mask;
}
// Keyed by the participant's address, so a participant has to be forgotten before it is destroyed:
// a later one at the same address would otherwise find the old record. The voice chat is handed
// plain pointers to the records, and the unique_ptr keeps those addresses fixed while the map
// changes.
std::map<const NetPlayerInfo*, std::unique_ptr<QV::qvVoicePlayer>> s_records;

void Receive(const uint8_t* data, size_t size, int member, void*)
{
    // Strangers (-1) have no seat to play into.
    if (s_chat && member >= 0) s_chat->ReceivePacket(data, size, member);
}

} // namespace

void NetSetVoiceChat(QV::IVoiceChat* chat)
{
    s_chat = chat;
    // The menus' sound layer drives push-to-talk on the same voice chat.
    QV::UISoundManager::SetVoiceChat(chat);
    if (chat) {
        QV::qv_VoiceChat_SetSender(qv_Steam_SendToMember, nullptr);
        qv_Steam_SetVoiceReceiver(Receive, nullptr);
    } else {
        // Both directions are unhooked along with the object, so the storefront no longer calls
        // Receive after a removal.
        QV::qv_VoiceChat_SetSender(nullptr, nullptr);
        qv_Steam_SetVoiceReceiver(nullptr, nullptr);
    }
}

QV::IVoiceChat* NetVoiceChat() { return s_chat; }

void NetVoiceUpdate(float frameSeconds)
{
    if (s_chat) s_chat->Update(frameSeconds);
}

QV::qvVoicePlayer* NetVoiceRecord(const NetPlayerInfo& player)
{
    // The lookup itself inserts an empty entry for an unknown participant, which the next lines
    // fill. Kind and lobby slot are copied at that moment; later calls return the record without
    // refreshing them.
    auto& record = s_records[&player];
    if (!record) {
        record = std::make_unique<QV::qvVoicePlayer>();
        record->local = IsLocalKind(player.kind);
        record->lobbySlot = player.lobbySlot;
        if (s_chat) s_chat->AddPlayer(record.get());
    }
    return record.get();
}

void NetVoiceForget(const NetPlayerInfo& player)
{
    const auto it = s_records.find(&player);
    if (it == s_records.end()) return;
    // The voice chat lets go of the record before the erase destroys it; the other order would
    // hand it a dangling pointer.
    if (s_chat) s_chat->RemovePlayer(it->second.get());
    s_records.erase(it);
}

void NetVoiceForgetAll()
{
    if (s_chat)
        for (auto& [player, record] : s_records) s_chat->RemovePlayer(record.get());
    s_records.clear();
    for (int32_t slot = 0; slot < 4; ++slot) SetSlotMask(slot, nullptr);
}

void NetSetAvatarMask(const NetPlayerInfo& player)
{
    const bool remote = player.kind == NET_REMOTE_HUMAN || player.kind == NET_REMOTE_AI;
    // qv_Image_Load's reference is the slot's.
    if (remote && player.lobbySlot >= 0 && player.lobbySlot < 4) SetSlotMask(player.lobbySlot, qv_Image_Load(NET_AVATAR_MASK_IMAGE));
}

qvImage* NetVoiceSlotMask(int32_t slot) { return slot >= 0 && slot < 4 ? s_slotMasks[size_t(slot)] : nullptr; }

void NetEnsureAvatarMask(NetPlayerInfo& player)
{
    // The checks that return here leave needsAvatarMask set, so a later call can still succeed
    // once the participant is bound or seated. The mark is cleared only after NetSetAvatarMask has
    // run; for a local human that call changes no slot, but the mark goes as well.
    if (!player.needsAvatarMask || !player.ddPlayer || player.isGuest) return;
    if (player.kind != NET_LOCAL_HUMAN && player.kind != NET_REMOTE_HUMAN) return;
    if (player.kind == NET_REMOTE_HUMAN && (player.lobbySlot < 0 || player.lobbySlot > 3)) return; // seated later
    NetSetAvatarMask(player);
    player.needsAvatarMask = 0;
}

void NetLoadPortraitMask()
{
    // qv_Image_Load's reference is the voice state's.
    qvImage* mask = qv_Image_Load(NET_PORTRAIT_MASK_IMAGE);
    // NetSetPortraitMask adds a reference of its own, so the loaded one is released afterwards. It
    // also clears the wanted mark, which is why that mark is set last.
    NetSetPortraitMask(mask);
    if (mask) qv_Image_Release(mask);
    s_portraitMaskWanted = mask == nullptr;
}

void NetSetPortraitMask(qvImage* mask)
{
    // The new reference is taken before the old one is dropped, so passing the mask already held
    // cannot destroy it in between.
    if (mask) qv_Image_AddRef(mask);
    if (s_portraitMask) qv_Image_Release(s_portraitMask);
    s_portraitMask = mask;
    s_portraitMaskWanted = false;
}

qvImage* NetPortraitMask() { return s_portraitMask; }

bool NetMaskedPictureQuad(int32_t pictureWidth, int32_t pictureHeight, float x, float y, float w, float h, NetMaskedQuad& out)
{
    if (pictureWidth <= 0 || pictureHeight <= 0) return false;
    // For a picture 200 wide and 100 high in a 100 by 100 box at 0, 0: k is 0.5, the quad runs
    // from y 25 to 75, and t is 0.25, so the mask is read from 0.25 to 0.75 down. A portrait
    // picture has k above 1, which makes the margin and t negative, and the quad reaches beyond
    // the box above and below.
    const float k = float(pictureHeight) / float(pictureWidth);
    const float top = y + (1.0f - k) * h / 2.0f, bottom = top + k * h;
    const float t = (1.0f - k) / 2.0f;
    out.corners[0] = {x, top};
    out.corners[1] = {x + w, top};
    out.corners[2] = {x, bottom};
    out.corners[3] = {x + w, bottom};
    out.pictureUv[0] = {0.0f, 0.0f};
    out.pictureUv[1] = {1.0f, 0.0f};
    out.pictureUv[2] = {0.0f, 1.0f};
    out.pictureUv[3] = {1.0f, 1.0f};
    out.maskUv[0] = {0.0f, t};
    out.maskUv[1] = {1.0f, t};
    out.maskUv[2] = {0.0f, 1.0f - t};
    out.maskUv[3] = {1.0f, 1.0f - t};
    return true;
}

void NetDrawMaskedPicture(qvImage* picture, float x, float y, float w, float h)
{
    NetMaskedQuad quad;
    if (!picture || !NetMaskedPictureQuad(picture->width, picture->height, x, y, w, h, quad)) return;
    qv_Draw2DTwoTextureQuad(quad.corners, quad.pictureUv, quad.maskUv, picture, s_portraitMask);
}

int32_t NetDrawParticipantPortraits(const VOR::CDuel& duel, const NetPortraitBox& box)
{
    int32_t drawn = 0;
    // Without a box function nothing can be drawn, so the second look is kept for a later call.
    if (s_portraitMaskWanted && box) {
        NetLoadPortraitMask();
        // NetLoadPortraitMask sets the mark again when the mask is still missing; without this
        // line each call would try the load anew.
        s_portraitMaskWanted = false; // looked for once more only
    }
    for (const VOR::CPlayer* player : duel.GetPlayers()) {
        const NetPlayerInfo* p = player ? NetFindPlayerByKey(uint32_t(player->GetUniqueId())) : nullptr;
        NetPersonaRecord* persona = p ? p->lobbyCard.persona.get() : nullptr;
        if (!persona || !box) continue;
        if (!persona->image && !persona->defaultImageLookedFor) {
            // The card was made before the art was mounted: the default picture is looked for
            // once more (qv_Image_Load's reference is the record's own).
            persona->defaultImageLookedFor = 1;
            persona->image = qv_Image_Load(NET_DEFAULT_PERSONA_IMAGE);
        }
        if (!persona->image) continue;
        float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
        // A portrait the box function refuses is neither drawn nor counted.
        if (!box(*player, IsLocalKind(p->kind), x, y, w, h)) continue;
        NetDrawMaskedPicture(persona->image, x, y, w, h);
        ++drawn;
    }
    return drawn;
}

void NetSetVoiceMuted(NetPlayerInfo& player, bool muted)
{
    player.voiceMuted = muted ? 1 : 0;
    if (!s_chat || !player.ddPlayer || player.isGuest) return;
    // NetVoiceRecord makes the record if there is none yet, so a mute can be the first thing that
    // registers a participant with the voice chat.
    s_chat->SetMuted(NetVoiceRecord(player), muted, muted ? 1 : 0);
}

void NetVoiceSetCameraEnabled(bool enabled)
{
    s_cameraEnabled = enabled;
    // The session's players (none outside a running session; removed ones are not listed).
    qvDDPlayerRecord* record = nullptr;
    // Only members flagged as local are written; the stored byte is the inverse of the switch, 1
    // meaning camera off.
    for (DDGetFirstPlayer(&record); record; DDGetNextPlayer(&record))
        if (record->member && (record->member->flags & QV_MEMBER_LOCAL)) record->cameraOff = enabled ? 0 : 1;
}

bool NetVoiceCameraEnabled() { return s_cameraEnabled; }

bool NetIsVoiceAvailable(const NetPlayerInfo& player)
{
    if (IsLocalKind(player.kind) && player.ddPlayer) return s_chat && s_chat->HasVoice(NetVoiceRecord(player));
    // Without a voice chat the test ends before NetVoiceRecord, so no record is made just by
    // asking.
    return !s_chat || !s_chat->IsMuted(NetVoiceRecord(player));
}

} // namespace NET
