// The rules' view of the network game.
#include "game/network/NetServices.h"

#include "engine/net/DataDist.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetPlayers.h"
#include "rules/cards/Deck.h"

#include <algorithm>

namespace NET {

int32_t CNetworkServices::RunLevel() const { return DDGetRunLevel(); }

bool CNetworkServices::TakeHostSeed(uint32_t& seed)
{
    NetMatchRecord& m = NetMatch();
    if (!m.seedDecided || m.seedTaken) return false;
    m.seedTaken = true;
    seed = m.seed;
    return true;
}

int32_t CNetworkServices::GetSlotKind(int32_t uniqueId) const
{
    const NetPlayerInfo* p = uniqueId > 0 ? NetFindPlayerByKey(uint32_t(uniqueId)) : nullptr;
    return p ? int32_t(p->kind) : -1;
}

uint32_t CNetworkServices::GetSlotFlags(int32_t uniqueId) const
{
    const NetPlayerInfo* p = uniqueId > 0 ? NetFindPlayerByKey(uint32_t(uniqueId)) : nullptr;
    return p && p->state ? p->state->optionBits : 0;
}

bool CNetworkServices::GetParticipantDeck(int32_t globalIndex, VOR::ParticipantDeck& out) const
{
    const VOR::CDuelConfig& config = NetDuelConfig();
    for (int32_t t = 0; t < config.teamCount && t < VOR::CDuelConfig::MAX_TEAMS; ++t) {
        for (int32_t k = 0; k < config.teamSizes[size_t(t)] && k < VOR::CDuelConfig::MAX_TEAM_SIZE; ++k) {
            if (config.GlobalIndex(t, k) != globalIndex) continue;
            const NetPlayerInfo* p = NetFindPlayerByKey(uint32_t((t + 1) * 256 + (k + 1)));
            if (!p || !p->state || IsLocalKind(p->kind) || !p->state->deckCardCount) return false;
            const NetPlayerState& s = *p->state;
            out = VOR::ParticipantDeck{};
            const uint8_t count = std::min<uint8_t>(s.deckCardCount, NET_DECK_CARDS);
            for (uint8_t i = 0; i < count; ++i) out.cardPositions.push_back(s.deckCards[i]);
            out.hasLands = (s.deckFlags & 0x08) != 0;
            for (int c = 0; c < 5; ++c) out.lands[size_t(c)] = s.deckExtra[c];
            // Every card of the named deck in its order, without lands of its own: the deck as
            // it was made, lands included, as its owner's machine plays it.
            bool whole = !out.hasLands && s.deck && int32_t(count) == s.deck->CountMainCards();
            for (uint8_t i = 0; whole && i < count; ++i) whole = s.deckCards[i] == i;
            if (whole) out.state = VOR::ParticipantDeck::STATE_WHOLE_DECK;
            return true;
        }
    }
    return false;
}

bool CNetworkServices::IsParticipantDeckHighlighted(int32_t uniqueId) const
{
    const NetPlayerInfo* p = uniqueId > 0 ? NetFindPlayerByKey(uint32_t(uniqueId)) : nullptr;
    return p && p->state && (p->state->deckFlags & 0x10);
}

CNetworkServices& NetServices()
{
    static CNetworkServices services;
    return services;
}

} // namespace NET
