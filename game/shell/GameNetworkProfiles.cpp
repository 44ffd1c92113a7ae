#include "game/shell/GameNetworkProfiles.h"

#include "engine/storefront/SteamStorage.h"
#include "game/content/ContentManager.h"
#include "game/decks/DeckManager.h"
#include "game/network/NetJoinById.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetLobbySlots.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "rules/cards/Deck.h"

#include <memory>

bool CombatAnimationsShown(bool windowed, bool scriptRunning, bool scriptAnimates)
{
    if (!windowed) return false;
    return scriptRunning ? scriptAnimates : true;
}

bool LoadNetJoinProfile(CPlayerSlots& slots, int32_t profile)
{
    Player* player = slots.GetPlayer(profile);
    if (!player) return false;
    if (player->loaded) return true;
    return slots.LoadPlayerSlotProfile(profile);
}

bool CopyGuestProfileOptions(CPlayerSlots& slots, int32_t guest, int32_t primary)
{
    if (guest == primary) return false;
    Player* g = slots.GetPlayer(guest);
    const Player* p = slots.GetPlayer(primary);
    if (!g || !p || !p->options) return false;
    // A profile read from its files is someone's: a guest's options would be saved over them.
    if (g->loaded && !g->transient) return false;
    g->transient = true;
    g->loaded = true;
    g->signedIn = true;
    g->options = std::make_unique<UserOptions>(g, p->options.get());
    return true;
}

void InstallNetJoinProfileHooks(CPlayerSlots* slots)
{
    NET::NetJoinHooks& hooks = NET::NetJoinHooksTable();
    if (!slots) {
        hooks.loadProfile = nullptr;
        hooks.copyOptions = nullptr;
        hooks.notifyControllers = nullptr;
        return;
    }
    hooks.loadProfile = [slots](int32_t profile) { return LoadNetJoinProfile(*slots, profile); };
    hooks.copyOptions = [slots](int32_t guest, int32_t primary) { return CopyGuestProfileOptions(*slots, guest, primary); };
    hooks.notifyControllers = [slots] { slots->NotifyMenuControllers(); };
}

void NetLobbyProfileSync::Fill(CPlayerSlots& slots, NET::NetLobbyProfiles& table, bool storefrontOnline)
{
    int32_t primaryDeck = 0;
    for (int32_t i = 0; i < int32_t(table.slots.size()); ++i) {
        NET::NetLobbyProfile& entry = table.slots[size_t(i)];
        Player* player = slots.GetPlayer(i);
        // A kind the network game gave or took since the last fill is the slot's user number now.
        if (m_filled && player && entry.kind != m_kinds[size_t(i)]) player->userNumber = entry.kind >= 0 && entry.kind <= 2 ? entry.kind : -1;
        if (!player) {
            entry.kind = -1;
            entry.signedIn = entry.online = entry.guest = false;
            entry.name.clear();
        } else {
            entry.kind = player->userNumber >= 0 && player->userNumber <= 2 ? player->userNumber : -1;
            entry.signedIn = player->signedIn;
            entry.guest = player->transient;
            // A guest's copy is as online as the network game made it (its primary's).
            if (!player->transient) entry.online = player->signedIn && storefrontOnline;
            // A slot without a profile has no name (its default name is no one's).
            const std::u16string name = player->loaded ? player->DisplayName() : std::u16string();
            if (!name.empty() || !player->transient) entry.name.assign(name.begin(), name.end());
        }
        m_kinds[size_t(i)] = entry.kind;
        // The deck chosen in the lobby is kept in the profile: a choice the network game made
        // since the last fill becomes the options' current deck, then the options' deck shows.
        UserOptions* options = player && player->loaded ? player->options.get() : nullptr;
        if (options && m_filled && entry.deck != m_decks[size_t(i)]) options->SetU32(OptionsAt::CURRENT_DECK, uint32_t(entry.deck));
        entry.deck = options ? int32_t(options->U32(OptionsAt::CURRENT_DECK)) : 0;
        m_decks[size_t(i)] = entry.deck;
        if (entry.kind == 0) primaryDeck = entry.deck;
    }
    // A custom match's first seat plays the primary local player's deck (0 without one).
    NET::NetSlots().primaryDeck = primaryDeck;
    // The acting profile: the slot the front end made active when it changes (first fill
    // included); between changes the network game's own choice stands.
    const int32_t active = slots.ActiveSlot();
    if (active >= 0 && active < 8 && (!m_filled || active != m_active)) table.lastPlayer = active;
    m_active = active;
    m_filled = true;
}

const Player* SlotsNetPlayerData::Loaded(int32_t localIndex) const
{
    const Player* player = m_slots.GetPlayer(localIndex);
    return player && player->loaded ? player : nullptr;
}

bool SlotsNetPlayerData::HasProfile(int32_t localIndex) const { return Loaded(localIndex) != nullptr; }

std::wstring SlotsNetPlayerData::ProfileName(int32_t localIndex) const
{
    const Player* player = Loaded(localIndex);
    if (!player) return {};
    const std::u16string name = player->DisplayName();
    return std::wstring(name.begin(), name.end());
}

bool SlotsNetPlayerData::IsGuest(int32_t localIndex) const
{
    const Player* player = Loaded(localIndex);
    return player && player->transient;
}

uint32_t SlotsNetPlayerData::OptionFlagsA(int32_t localIndex) const
{
    const Player* player = Loaded(localIndex);
    return player && player->options ? player->options->OptionFlagsA() : 0;
}

bool SlotsNetPlayerData::AvatarEntryOpen(int32_t localIndex) const
{
    const Player* player = Loaded(localIndex);
    if (!player || !player->options) return false;
    return player->options->Avatars().size() > 28 && player->options->AvatarEntryLocked(28) == 0;
}

int SlotsNetPlayerData::OwnedDeckCount(int32_t localIndex) const
{
    const Player* player = Loaded(localIndex);
    return player && player->options ? player->options->GetOwnedDeckCount() : 0;
}

std::array<uint32_t, 4> SlotsNetPlayerData::PackMask() const
{
    std::array<uint32_t, 4> mask{};
    if (const ContentManager* content = ContentManager::Instance()) content->GetPackMask(mask);
    mask[0] |= 1u; // the game's own cards
    return mask;
}

int32_t SlotsNetPlayerData::CurrentDeckUid(int32_t localIndex) const
{
    // The profile's current deck, when the deck table knows it as a deck to play.
    const Player* player = Loaded(localIndex);
    if (!player || !player->options) return -1;
    const int32_t uid = int32_t(player->options->U32(OptionsAt::CURRENT_DECK));
    const auto deck = VOR::CDeckTable::Instance().FindDeckByUid(uid);
    return deck && !deck->IsPlaneDeck() && deck->CountMainCards() > 0 ? uid : -1;
}

void SlotsNetPlayerData::SetCurrentDeckUid(int32_t localIndex, int32_t uid)
{
    if (Player* player = m_slots.GetPlayer(localIndex); player && player->loaded && player->options)
        player->options->SetU32(OptionsAt::CURRENT_DECK, uint32_t(uid));
}

std::vector<int32_t> SlotsNetPlayerData::AvailableDeckUids(int32_t localIndex, bool force, int32_t excluded) const
{
    const Player* player = Loaded(localIndex);
    std::vector<int32_t> out;
    for (const auto& deck : VOR::CDeckTable::Instance().GetDecks()) {
        if (!deck || deck->IsPlaneDeck() || deck->CountMainCards() == 0 || deck->GetUid() == excluded) continue;
        // Without force, only the decks the profile owns.
        if (!force && !(player && player->options && player->options->IsDeckOwned(uint32_t(deck->GetUid())))) continue;
        out.push_back(deck->GetUid());
    }
    return out;
}

int32_t SlotsNetPlayerData::Rating(int32_t localIndex, int32_t ratingGameType) const
{
    const Player* player = Loaded(localIndex);
    return player && player->options ? int32_t(player->options->GetRating(ratingGameType)) : 0;
}

bool SlotsNetPlayerData::HasValidSealedDeck(int32_t) const
{
    DeckManager* decks = DeckManager::Instance();
    return decks && decks->HasValidSealedDeck();
}

std::wstring SlotsNetPlayerData::MainPlayerName() const
{
    const int32_t main = MainProfileSlot();
    return main >= 0 ? ProfileName(main) : std::wstring();
}

int32_t SlotsNetPlayerData::MainProfileSlot() const
{
    for (int32_t i = 0; i < PLAYER_SLOT_COUNT; ++i)
        if (const Player* player = m_slots.GetPlayer(i); player && player->userNumber == 0) return i;
    return -3;
}

int32_t SlotsNetPlayerData::LocalPlayerNumber(int32_t profileSlot) const
{
    const Player* player = m_slots.GetPlayer(profileSlot);
    return player && player->userNumber >= 0 && player->userNumber <= 2 ? player->userNumber : -1;
}

void SlotsNetPlayerData::SetLocalPlayerNumber(int32_t profileSlot, int32_t number)
{
    if (Player* player = m_slots.GetPlayer(profileSlot)) player->userNumber = number >= 0 && number <= 2 ? number : -1;
}

uint8_t SlotsNetPlayerData::PersonaId(int32_t localIndex) const
{
    const Player* player = Loaded(localIndex);
    return player && player->options ? uint8_t(player->options->U32(OptionsAt::PERSONA)) : 0;
}

uint8_t SlotsNetPlayerData::TitleId(int32_t localIndex) const
{
    const Player* player = Loaded(localIndex);
    return player && player->options ? uint8_t(player->options->U32(OptionsAt::TITLE)) : 0;
}

bool BindStorefrontProfile(CPlayerSlots& slots, int32_t profile, QV::IRemoteStorage* cloud, uint64_t user,
                           const std::wstring& persona, bool signedIn)
{
    Player* player = slots.GetPlayer(profile);
    const uint32_t account = uint32_t(user);
    if (!player || !cloud || !cloud->IsAvailable() || account == 0) return false;
    slots.Files().SetRemoteStorage(cloud);
    std::u16string name;
    for (wchar_t c : persona) {
        if (name.size() >= PLAYER_NAME_UNITS - 1) break;
        if (uint32_t(c) > 0xFFFF) continue; // outside what the name block holds
        name += char16_t(c);
    }
    if (name.empty()) name = PROFILE_NEW_NAME;
    const std::string number = std::to_string(account);
    if (!cloud->FileExists(number + ".profile")) {
        // A new account: a fresh profile, written on the next pass. A local profile of the same
        // name refuses the creation; the slot still starts fresh, never with another's settings.
        if (!slots.CreatePlayerProfile(name, *player)) {
            player->settings.fill(0);
            player->achievements.fill(0);
            player->settingsChanged = true;
        }
    }
    player->fileName = number;
    player->cloudNumber = account;
    player->cloud = true;
    player->transient = false;
    player->SetDisplayName(name);
    player->loaded = true;
    player->signedIn = signedIn;
    return slots.LoadPlayerSlotProfile(profile);
}
