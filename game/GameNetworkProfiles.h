// The invited join's profile steps over the player slots: the acting profile loaded, the
// storefront guest's copy of the primary profile's options, and the front end told about the
// controllers.
//
// What a caller must know:
// - The guest's copy is never written: its slot is marked transient, so the per-frame save pass
//   leaves the files of any profile listed in that slot as they are.
// - A slot that already holds a stored profile is not overwritten by a guest (false).
#pragma once

#include <cstdint>

class CPlayerSlots;

// Installs the join hooks' loadProfile, copyOptions and notifyControllers over these slots; null
// clears them.
void InstallNetJoinProfileHooks(CPlayerSlots* slots);
// Loads the slot's profile unless one is loaded there already (it stays, with what it has not yet
// saved). False for a slot outside 0..7.
bool LoadNetJoinProfile(CPlayerSlots& slots, int32_t profile);
// The guest slot takes a copy of the primary's options, decks included. False when either slot is
// missing, the primary has no options, or the guest slot holds a stored (non-transient) profile.
bool CopyGuestProfileOptions(CPlayerSlots& slots, int32_t guest, int32_t primary);
