/*
 * Moves a card's model and notes in the settings which card each seat was last shown.
 * PlayCardAnimation checks its pointers, hands the move to CardAnimation::Play, then picks the
 * per-seat slots by kind, using GetLocalHumanPlayer when the viewer does not play from this
 * machine. That lookup keeps its answer in two file-wide pointers, which must be dropped before a
 * duel they refer to goes away.
 */
#include "game/gfx/board/CardAnimation.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/settings/GfxSettings.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

namespace GFX {

namespace {

// A non-null duel marks the pair as filled; the player beside it may still be null, meaning the
// search found nobody.
const VOR::CDuel* g_cachedDuel = nullptr;
VOR::CPlayer* g_cachedPlayer = nullptr;

// Guards the four-seat arrays: an index of -1 cast to size_t would land far outside them.
bool InRange(int32_t index) { return index >= 0 && index < 4; }

bool IsLand(const VOR::CObject& card)
{
    const VOR::CCardType* types = card.GetCharacteristics().GetCardType();
    return types != nullptr && types->HasType(VOR::CARD_TYPE_LAND);
}

} // namespace

bool CardAnimation::IsCountedKind(int32_t kind)
{
    switch (kind) {
    case KIND_PLAY_FROM_HAND:
    case KIND_CAST:
    case KIND_RESOLVE:
    case KIND_REVEAL:
    case KIND_REVEAL_FROM_LIBRARY:
        return true;
    default:
        return false;
    }
}

bool CardAnimation::Play(VOR::CPlayer* /*owner*/, VOR::CPlayer* /*viewer*/, CardAnimationRecord& record,
                         VOR::CObject& card, int32_t kind, const qvV3& position)
{
    // The cast gives null for a missing model and for one that is not a CCard; either way the
    // record stays untouched.
    auto* model = dynamic_cast<CCard*>(card.GetCardModel());
    if (model == nullptr || kind < 0 || kind >= KIND_COUNT)
        return false;
    // A factor of 2 makes the move last 0.2 seconds; zero or a negative one counts as 1, so the
    // division is always defined.
    const float factor = record.speedFactor > 0.0f ? record.speedFactor : 1.0f;
    model->MoveTo(position, SECONDS / factor);
    model->movedFlag = true;
    record.kind = kind;
    ++record.totalCount;
    if (IsCountedKind(kind))
        ++record.frameCount;
    return true;
}

void PlayCardAnimation(VOR::CPlayer* owner, VOR::CPlayer* viewer, VOR::CObject* card, GfxSettings& settings,
                       int32_t kind, const qvV3& position, bool flag)
{
    if (owner == nullptr || viewer == nullptr || card == nullptr)
        return;
    if (card->GetController() == nullptr && card->GetOwner() == nullptr)
        return;
    // The result is ignored, so the seats below are recorded even if no model moved.
    CardAnimation::Play(owner, viewer, settings.animationRecord, *card, kind, position);
    const int32_t ownerIndex = owner->GetGlobalIndex();
    VOR::CPlayer* local = GetLocalHumanPlayer(card->GetDuel());
    const bool viewerAway = viewer->GetKind() != VOR::PLAYER_KIND_LOCAL_HUMAN;
    // The same five kinds as in IsCountedKind; change both together, or counting and recording
    // drift apart.
    if (kind == CardAnimation::KIND_PLAY_FROM_HAND || kind == CardAnimation::KIND_CAST ||
        kind == CardAnimation::KIND_RESOLVE || kind == CardAnimation::KIND_REVEAL ||
        kind == CardAnimation::KIND_REVEAL_FROM_LIBRARY) {
        if (InRange(ownerIndex))
            settings.playerLastCard[size_t(ownerIndex)] = card;
        const auto* model = dynamic_cast<const CCard*>(card->GetCardModel());
        if (!IsLand(*card) && model != nullptr && model->revealFlag) {
            // With a computer's view, the local player's team is used, so the card still reaches
            // the seats at this machine.
            const VOR::CTeam* team = viewerAway && local != nullptr ? local->GetTeam() : viewer->GetTeam();
            if (team != nullptr)
                for (const VOR::CPlayer* player : team->GetPlayers())
                    if (player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN && InRange(player->GetGlobalIndex()))
                        settings.presentedCard[size_t(player->GetGlobalIndex())] = card;
        }
    } else if (kind == CardAnimation::KIND_HAND_TO_ZONE) {
        if (InRange(ownerIndex))
            settings.playerLastCard[size_t(ownerIndex)] = card;
        // A viewer at seat 1 who is not local, with the local player at seat 0, fills
        // movedCard[0].
        const int32_t seat = viewerAway && local != nullptr ? local->GetGlobalIndex() : viewer->GetGlobalIndex();
        if (InRange(seat))
            settings.movedCard[size_t(seat)] = card;
    } else if (flag && owner->GetKind() == VOR::PLAYER_KIND_COMPUTER && InRange(ownerIndex)) {
        settings.playerLastCard[size_t(ownerIndex)] = card;
        settings.computerShownCard[size_t(ownerIndex)] = card;
    }
}

VOR::CPlayer* GetLocalHumanPlayer(const VOR::CDuel* duel, bool clearCache)
{
    // Only addresses are compared, so a new duel at an old one's address would match without a
    // clear.
    if (clearCache || duel != g_cachedDuel) {
        g_cachedDuel = nullptr;
        g_cachedPlayer = nullptr;
    }
    if (duel == nullptr)
        return nullptr;
    if (g_cachedDuel == duel)
        return g_cachedPlayer;
    for (VOR::CPlayer* player : duel->GetPlayers())
        if (player != nullptr && player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN) {
            g_cachedPlayer = player;
            break;
        }
    // Set even when the loop found nobody, so later calls return null without searching again.
    g_cachedDuel = duel;
    return g_cachedPlayer;
}

void ClearLocalHumanPlayerCache()
{
    g_cachedDuel = nullptr;
    g_cachedPlayer = nullptr;
}

} // namespace GFX
