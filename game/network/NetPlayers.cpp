// The participant records and their two lists.
#include "game/network/NetPlayers.h"

#include "engine/maths/Random.h"
#include "engine/net/DataDist.h"
#include "engine/render/Image.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetVoice.h"
#include "rules/cards/Deck.h"

#include <algorithm>
#include <cstring>

namespace NET {

namespace {

// Keeps the participant records of a network game in one registry: the owned vector holds the
// memory, while the two lists are bare pointers into it, so a record must leave the lists before
// it is freed. Init links a new record, has ChooseDeck fill a local participant's deck, then calls
// NetRefreshOptions, which brings the state, the details block and the lobby card into agreement.
// Profile values come from the source installed with NetSetPlayerData; installing one later does
// not refresh records that already exist.
struct Registry {
    std::vector<std::unique_ptr<NetPlayerInfo>> owned;
    std::vector<NetPlayerInfo*> all, local; // newest first
    INetPlayerData* data = nullptr;
    NetSlotMarks marks;
};

Registry& Players()
{
    static Registry r;
    return r;
}

// Keeps the order of the remaining records. A pointer that is not in the list changes nothing, so
// NetRemovePlayer can call this on the local list for remote records too.
void Unlink(std::vector<NetPlayerInfo*>& list, const NetPlayerInfo* info)
{
    list.erase(std::remove(list.begin(), list.end(), info), list.end());
}

} // namespace

// 255 lies outside the positions 0 to 99 that ChooseDeck writes, so an unfilled entry cannot pass
// for a card.
NetPlayerState::NetPlayerState() { std::memset(deckCards, 255, sizeof deckCards); }

void NetPlayerState::ResetPermissions()
{
    CanPlayCard = CanPlayAbility = CanDeclareAttack = CanWithdrawAttack = 1;
    CanDeclareBlock = CanWithdrawBlock = CanInterrupt = CanCancelInterrupt = 1;
    CanSendManaAnswer = CanSendColourAnswer = CanSendMultiAnswer = CanSendCombatAnswer = CanSendPumpAnswer = 1;
    manaAnswerSent = colourAnswerSent = multiAnswerSent = combatAnswerSent = pumpAnswerSent = 0;
    AbilityRequestClear = 1;
    ContinueSent = dieRollPending = 0;
    // Real steps start at 0, so -1 matches none and no Continue counts as awaiting its answer.
    continueTurn = continueStep = -1;
}

// A remote human skips the choice and keeps its deckUid; only the digest, name and deck are worked
// out again. For the others an early return leaves deckUid, deckName and deck as they were, though
// deckFlags and deckData are already cleared.
void NetPlayerState::ChooseDeck(int32_t wanted, uint8_t sealedSlot, int32_t excluded)
{
    const bool random = wanted == -2;
    const bool sealed = NetGameType == 10;
    const uint32_t kind = owner ? owner->kind : NET_LOCAL_HUMAN;
    const INetPlayerData* data = NetPlayerData();
    const VOR::CDeckTable& table = VOR::CDeckTable::Instance();
    deckFlags = 0;
    std::memset(deckData, 0, sizeof deckData);
    if (kind != NET_REMOTE_HUMAN) {
        // Only a local human reads its own profile; a computer participant draws on profile 0.
        const int32_t profile = kind == NET_LOCAL_HUMAN && owner ? owner->localIndex : 0;
        if (!data || !data->HasProfile(profile)) return;
        if (random) {
            const std::vector<int32_t> decks = data->AvailableDeckUids(profile, kind != NET_LOCAL_HUMAN, excluded);
            if (decks.empty()) return;
            // With available decks 7, 9 and 12 the index runs from 0 to 2; index 1 picks uid 9,
            // and flag 0x04 records that the deck was drawn.
            wanted = decks[size_t(qv_RandomInt(0, int(decks.size()) - 1))];
            deckFlags |= 0x04;
        }
        // No choice yet: the participant keeps having no deck.
        if (wanted < 0 && !sealed) return;
        // In a sealed game wanted may still be negative here; the sealed slot replaces it at once.
        deckUid = uint32_t(wanted);
        if (sealed) {
            deckUid = sealedSlot;
        } else if (const auto definition = table.FindDeckByUid(wanted)) {
            // The deck's main cards as positions into its list (the whole deck, in its order):
            // what a peer builds this participant's deck from.
            std::memset(deckCards, 255, sizeof deckCards);
            // The limit is applied before narrowing to a byte: a list of 300 cards gives 100,
            // where a plain cast would give 44.
            deckCardCount = uint8_t(std::min<size_t>(definition->GetMainCards().size(), NET_DECK_CARDS));
            for (uint8_t i = 0; i < deckCardCount; ++i) deckCards[i] = i;
        }
    }
    // In a sealed game deckUid holds a slot number, not a uid, so the pool has to be found by
    // name.
    const auto check = sealed ? table.FindDeck(L"Q77_SEALED_POOL") : table.FindDeckByUid(int32_t(deckUid));
    // When no deck is found, deckData keeps the zeros written at the start.
    if (check) std::memcpy(deckData, check->GetDigest().data(), sizeof deckData);
    ResolveDeck();
}

// Goes from uid to name and from name to deck, so an unknown uid ends with an empty name and a
// null deck.
void NetPlayerState::ResolveDeck()
{
    const VOR::CDeckTable& table = VOR::CDeckTable::Instance();
    if (NetGameType == 10) {
        deckName = L"Q77_SEALED_POOL";
    } else {
        const auto definition = table.FindDeckByUid(int32_t(deckUid));
        deckName = definition ? definition->GetName().substr(0, 128) : std::wstring();
    }
    deck = deckName.empty() ? nullptr : table.FindDeck(deckName);
}

// A computer gets automatic damage alone, without the human bit; a human without a profile gets
// the human bit alone. Example: option flags 0x300 give 0x10 + 0x01 + 0x04 = 0x15, as long as the
// avatar and single-deck conditions do not hold.
uint8_t NetComputeOptionBits(uint32_t kind, int32_t localIndex)
{
    if (kind == NET_LOCAL_AI) return NET_OPT_AUTO_DAMAGE;
    uint8_t bits = NET_OPT_HUMAN;
    const INetPlayerData* data = Players().data;
    if (!data || !data->HasProfile(localIndex)) return bits;
    const uint32_t a = data->OptionFlagsA(localIndex);
    if (a & NET_OPTA_SIMPLE_TARGETING) bits |= NET_OPT_SIMPLE_TARGETING;
    if ((a & NET_OPTA_COMBAT_ANIMATION) && data->CombatAnimationDisplayed()) bits |= NET_OPT_COMBAT_ANIMATION;
    if (a & NET_OPTA_AUTO_DAMAGE) bits |= NET_OPT_AUTO_DAMAGE;
    if (a & NET_OPTA_AUTO_RESOLUTION) bits |= NET_OPT_AUTO_RESOLUTION;
    if (a & NET_OPTA_OPTIONAL_ABILITIES) bits |= NET_OPT_OPTIONAL_ABILITIES;
    if (data->AvatarEntryOpen(localIndex)) bits |= NET_OPT_AVATAR_ENTRY;
    if (data->OwnedDeckCount(localIndex) == 1) bits |= NET_OPT_ONE_DECK;
    return bits;
}

// Changes the state's byte only. The details block and the lobby card follow at the next
// NetRefreshOptions.
void NetRefreshOptionBits(NetPlayerInfo& info)
{
    if (IsLocalKind(info.kind) && info.state) info.state->optionBits = NetComputeOptionBits(info.kind, info.localIndex);
}

void NetRefreshOptions(NetPlayerInfo& info, const uint8_t* received)
{
    NetPlayerState* s = info.state.get();
    if (!s) return;
    if (received) {
        std::memcpy(s->playerBytes, received, sizeof s->playerBytes);
        const uint8_t* r = s->playerBytes + NET_DETAILS_RATING;
        // Bytes D2 04 00 00 give 1234. Each byte is widened to unsigned before its shift, so a
        // high last byte never reaches a sign bit.
        s->rating = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24;
        s->personaId = s->playerBytes[NET_DETAILS_PERSONA];
        s->optionBits = s->playerBytes[NET_DETAILS_OPTIONS];
        s->titleId = s->playerBytes[NET_DETAILS_TITLE];
    } else if (IsLocalKind(info.kind)) {
        if (info.ddPlayer) s->playerBytes[0] = info.ddPlayer->id;
        s->optionBits = NetComputeOptionBits(info.kind, info.localIndex);
        const INetPlayerData* data = Players().data;
        if (info.kind == NET_LOCAL_HUMAN && data && data->HasProfile(info.localIndex)) {
            s->personaId = data->PersonaId(info.localIndex);
            s->titleId = data->TitleId(info.localIndex);
            if (const int32_t type = NetRatingGameType(NetGameType); type >= 0)
                s->rating = uint32_t(data->Rating(info.localIndex, type));
        }
        // Written for a computer participant as well: its block carries fresh option bits beside
        // whatever rating, persona and title the state already holds.
        uint8_t* r = s->playerBytes + NET_DETAILS_RATING;
        for (int i = 0; i < 4; ++i) r[i] = uint8_t(s->rating >> (8 * i));
        s->playerBytes[NET_DETAILS_PERSONA] = s->personaId;
        s->playerBytes[NET_DETAILS_OPTIONS] = s->optionBits;
        s->playerBytes[NET_DETAILS_TITLE] = s->titleId;
    }
    info.rating = int32_t(s->rating);
    NetUpdateLobbyCard(info);
}

NetPersonaRecord::~NetPersonaRecord() { SetImage(nullptr); }

// The same picture again returns early and leaves its reference count alone, so the card can be
// updated repeatedly. Null just gives back the held reference, which is how the destructor uses
// it.
void NetPersonaRecord::SetImage(qvImage* next)
{
    if (next == image) return;
    if (next) qv_Image_AddRef(next);
    if (image) qv_Image_Release(image);
    image = next;
}

NetLobbyCardHooks& NetLobbyCardHooksTable()
{
    static NetLobbyCardHooks hooks;
    return hooks;
}

// The card holds copies, so a changed name, persona or title shows only after another call.
void NetUpdateLobbyCard(NetPlayerInfo& info)
{
    NetLobbyCard& card = info.lobbyCard;
    card.name = info.name.substr(0, 127);
    if (!card.persona) {
        // The picture is stored directly because SetImage would add a second reference that nobody
        // gives back.
        card.persona = std::make_unique<NetPersonaRecord>();
        // qv_Image_Load's reference is the record's own.
        card.persona->image = qv_Image_Load(NET_DEFAULT_PERSONA_IMAGE);
    }
    NetPersonaRecord& persona = *card.persona;
    persona.ownerIndex = info.localIndex;
    persona.personaId = info.state ? info.state->personaId : 0;
    persona.titleId = info.state ? info.state->titleId : 0;
    const NetLobbyCardHooks& hooks = NetLobbyCardHooksTable();
    // The hook is tested first because calling an empty std::function throws.
    if (qvImage* picture = hooks.personaImage ? hooks.personaImage(persona.personaId) : nullptr) persona.SetImage(picture);
    card.flags = info.kind == NET_LOCAL_HUMAN ? 0x0101 : 0;
}

void NetRefreshLocalOptions()
{
    for (NetPlayerInfo* p : Players().local) NetRefreshOptions(*p);
}

// The steps depend on each other: owner, kind and localIndex must be set before ChooseDeck reads
// them, and the name before NetRefreshOptions copies it to the card. Remote kinds ignore the
// localIndex argument and return early, without a deck choice.
NetPlayerInfo* NetPlayerInfo::Init(int32_t localIndex, uint32_t kind, qvDDPlayerRecord* ddPlayer, uint8_t creationFlag, int32_t lobbySlot)
{
    Registry& r = Players();
    auto record = std::make_unique<NetPlayerInfo>();
    NetPlayerInfo* info = record.get();
    info->creationFlag = creationFlag;
    info->state = std::make_unique<NetPlayerState>();
    info->state->owner = info;
    info->busy = 0;
    // Only slots 0 to 3 exist; a wrong index marks nothing rather than a neighbour's word.
    info->lobbySlot = lobbySlot >= 0 && lobbySlot < 4 ? lobbySlot : -1;
    if (info->lobbySlot >= 0) r.marks.occupied[info->lobbySlot] = true;
    r.owned.push_back(std::move(record));
    r.all.insert(r.all.begin(), info);
    info->kind = kind;
    if (kind == NET_LOCAL_HUMAN && r.data && r.data->HasProfile(localIndex)) info->isGuest = r.data->IsGuest(localIndex) ? 1 : 0;
    if (!IsLocalKind(kind)) {
        info->ddPlayer = ddPlayer;
        if (ddPlayer) info->name = ddPlayer->name;
        info->localIndex = NET_REMOTE_INDEX;
        info->busy = 0;
        NetRefreshOptions(*info);
        return info;
    }
    r.local.insert(r.local.begin(), info);
    info->localIndex = localIndex;
    info->ddPlayer = ddPlayer;
    if (r.data && r.data->HasProfile(localIndex)) info->name = r.data->ProfileName(localIndex);
    // Never the machine's own name: it would be published to every peer.
    if (info->name.empty() && kind == NET_LOCAL_HUMAN) info->name = L"Player";
    // Outside a sealed game, a current deck of -1 leaves the record at NET_NO_DECK_UID.
    if (r.data) info->state->ChooseDeck(r.data->CurrentDeckUid(kind == NET_LOCAL_HUMAN ? localIndex : 0), 0, -1);
    NetRefreshOptions(*info);
    info->created = 1;
    info->busy = 0;
    return info;
}

const std::vector<NetPlayerInfo*>& NetPlayerList() { return Players().all; }
const std::vector<NetPlayerInfo*>& NetLocalPlayerList() { return Players().local; }

// Team 0, player 1 has the id 0x0102. A record with neither assigned has id 0, so several can
// share that key; the loop runs to the end because the oldest record is last.
NetPlayerInfo* NetFindPlayerByKey(uint32_t networkId)
{
    NetPlayerInfo* found = nullptr;
    for (NetPlayerInfo* p : Players().all)
        if (p->NetworkId() == networkId) found = p; // the oldest one wins
    return found;
}

// Stops at the first match, so here the newest record wins. Records without a session player are
// passed over.
NetPlayerInfo* NetFindPlayerByIndexByte(uint8_t key)
{
    for (NetPlayerInfo* p : Players().all)
        if (p->ddPlayer && p->ddPlayer->gameByte == key) return p;
    return nullptr;
}

qvDDMember* NetGetPlayerHandle(const NetPlayerInfo& info)
{
    if (info.kind == NET_LOCAL_HUMAN) return DDGetLocalMember();
    return info.ddPlayer ? info.ddPlayer->member : nullptr;
}

// Voice is told while the record still exists, and the memory goes last; the caller's pointer is
// dead afterwards. Erasing also invalidates iterators, so do not call this while looping over
// NetPlayerList or NetLocalPlayerList.
void NetRemovePlayer(NetPlayerInfo* info)
{
    Registry& r = Players();
    if (!info) return;
    NetVoiceForget(*info);
    Unlink(r.all, info);
    Unlink(r.local, info);
    r.owned.erase(std::remove_if(r.owned.begin(), r.owned.end(), [info](const auto& p) { return p.get() == info; }), r.owned.end());
}

// The record keeps its state, deck and place in the full list. From now on NetRefreshOptions
// treats it as local, and the search keeps a second call from listing it twice.
void NetMakeLocalComputer(NetPlayerInfo& info)
{
    Registry& r = Players();
    info.kind = NET_LOCAL_AI;
    info.localIndex = NET_NO_PROFILE_INDEX;
    if (std::find(r.local.begin(), r.local.end(), &info) == r.local.end()) r.local.insert(r.local.begin(), &info);
}

void NetClearPlayers()
{
    Registry& r = Players();
    NetVoiceForgetAll();
    // Nothing may keep pointing at the records about to go: the seats they held are empty
    // and a kick waiting for one of them has nobody left to wait for.
    for (LobbySlot& s : LobbySlots()) {
        if (!s.occupant) continue;
        s.occupant = nullptr;
        s.occupantPlayer = nullptr;
        s.occupied = false;
        s.kickPending = false;
        s.changed = true;
    }
    NetSlots().kickTarget = nullptr;
    r.all.clear();
    r.local.clear();
    r.owned.clear();
    r.marks = NetSlotMarks{};
}

// An unchanged value sets no mark. A record without a lobby slot still stores the value.
void NetSetNetState(NetPlayerInfo& info, int32_t value)
{
    if (info.netState != value && info.lobbySlot >= 0 && info.lobbySlot < 4) Players().marks.changed[info.lobbySlot] = true;
    info.netState = value;
}

// The pointer is kept without ownership: the source must outlive its use here, or be replaced by
// null first.
void NetSetPlayerData(INetPlayerData* data) { Players().data = data; }
INetPlayerData* NetPlayerData() { return Players().data; }
NetSlotMarks& NetLobbySlotMarks() { return Players().marks; }

} // namespace NET
