// The invited join's profile steps over the player slots: the acting profile loaded, the
// storefront guest's copy of the primary profile's options, and the front end told about the
// controllers.
//
// What a caller must know:
// - The guest's copy is never written: its slot is marked transient, so the per-frame save pass
//   leaves the files of any profile listed in that slot as they are.
// - A slot that already holds a stored profile is not overwritten by a guest (false).
#pragma once

#include "game/network/NetPlayers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class CPlayerSlots;
struct Player;

// Installs the join hooks' loadProfile, copyOptions and notifyControllers over these slots; null
// clears them.
void InstallNetJoinProfileHooks(CPlayerSlots* slots);
// Loads the slot's profile unless one is loaded there already (it stays, with what it has not yet
// saved). False for a slot outside 0..7.
bool LoadNetJoinProfile(CPlayerSlots& slots, int32_t profile);
// The guest slot takes a copy of the primary's options, decks included. False when either slot is
// missing, the primary has no options, or the guest slot holds a stored (non-transient) profile.
bool CopyGuestProfileOptions(CPlayerSlots& slots, int32_t guest, int32_t primary);

namespace NET {
struct NetLobbyProfiles;
} // namespace NET

// The lobby's table of the eight local profiles kept in step with the player slots. Each fill
// first takes back what the network game changed since the last fill (a local-player number it
// gave or released becomes the slot's user number; the acting profile it chose stands), then
// reads every slot again: kind = the user number 0..2 (else -1), signed in, online (signed in,
// and the storefront logged on; a guest's as the network game set it), guest (a transient copy)
// and the display name (a guest without one keeps the network game's). The chosen deck is the
// profile's current deck: one the network game chose since the last fill is written to the
// profile's options first, and the primary local player's is the custom match's first deck. The
// pending kind is the network game's own and stays as it is.
class NetLobbyProfileSync {
public:
    void Fill(CPlayerSlots& slots, NET::NetLobbyProfiles& table, bool storefrontOnline);
    void Reset() { m_filled = false; }

private:
    bool m_filled = false;
    std::array<int32_t, 8> m_kinds{};
    std::array<int32_t, 8> m_decks{};
    int32_t m_active = -1;
};

// Whether this machine's display shows combat animations: only a window runs a duel
// presentation, and while an automation script runs its "combat_animations" setting decides.
bool CombatAnimationsShown(bool windowed, bool scriptRunning, bool scriptAnimates);

// The network game's view of this machine's players over the slots: a profile is a loaded slot,
// its name the display name, a guest a transient copy; the local-player numbers are the slots'
// user numbers; decks (the current one: the options' current deck) and ratings come from the profile's options, the pack mask from the
// content packs (pack 0, the game's own, always).
class SlotsNetPlayerData : public NET::INetPlayerData {
public:
    explicit SlotsNetPlayerData(CPlayerSlots& slots) : m_slots(slots) {}
    // Whether this machine's display shows combat animations at all (a window with a duel
    // presentation to run them, the automation's own choice while a script runs); without an
    // answer, none.
    void SetCombatDisplay(std::function<bool()> shows) { m_combatDisplay = std::move(shows); }
    bool HasProfile(int32_t localIndex) const override;
    std::wstring ProfileName(int32_t localIndex) const override;
    bool IsGuest(int32_t localIndex) const override;
    uint32_t OptionFlagsA(int32_t localIndex) const override;
    bool CombatAnimationDisplayed() const override { return m_combatDisplay && m_combatDisplay(); }
    bool AvatarEntryOpen(int32_t localIndex) const override;
    int OwnedDeckCount(int32_t localIndex) const override;
    std::array<uint32_t, 4> PackMask() const override;
    int32_t CurrentDeckUid(int32_t localIndex) const override;
    void SetCurrentDeckUid(int32_t localIndex, int32_t uid) override;
    std::vector<int32_t> AvailableDeckUids(int32_t localIndex, bool force, int32_t excluded) const override;
    int32_t Rating(int32_t localIndex, int32_t ratingGameType) const override;
    bool HasValidSealedDeck(int32_t localIndex) const override;
    std::wstring MainPlayerName() const override;
    int32_t MainProfileSlot() const override;
    int32_t LocalPlayerNumber(int32_t profileSlot) const override;
    void SetLocalPlayerNumber(int32_t profileSlot, int32_t number) override;
    uint8_t PersonaId(int32_t localIndex) const override;
    uint8_t TitleId(int32_t localIndex) const override;

private:
    const Player* Loaded(int32_t localIndex) const;
    CPlayerSlots& m_slots;
    std::function<bool()> m_combatDisplay;
};

namespace QV {
class IRemoteStorage;
} // namespace QV

// The storefront's user bound to a slot, its profile kept in the user's cloud storage: the file
// name and the cloud number are the account number (the low 32 bits of the user's id, decimal),
// the display name the persona name (63 units at most), loaded, signed in as the storefront says.
// An account without a cloud profile ("<account>.profile") first gets a fresh profile under the
// persona name (written by the next save pass); then the slot's profile is read. False for a slot
// outside 0..7, no storage or an invalid user; the slot is left as it was.
bool BindStorefrontProfile(CPlayerSlots& slots, int32_t profile, QV::IRemoteStorage* cloud, uint64_t user,
                           const std::wstring& persona, bool signedIn);
