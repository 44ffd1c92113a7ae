/*
 * Connects the network join's hooks to the player slots. The installed hooks call the two
 * functions above them, which load a stored profile or fill a guest slot from the primary's
 * options.
 */
#include "game/GameNetworkProfiles.h"

#include "game/network/NetJoinById.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include <memory>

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
    // Every check comes before the first write, so a refused copy leaves the guest slot unchanged.
    if (!g || !p || !p->options) return false;
    // A profile read from its files is someone's: a guest's options would be saved over them.
    if (g->loaded && !g->transient) return false;
    g->transient = true;
    g->loaded = true;
    g->signedIn = true;
    // Repeating the copy for a transient guest replaces its earlier options with a new set.
    g->options = std::make_unique<UserOptions>(g, p->options.get());
    return true;
}

// The hooks keep the plain pointer and do not own the slots, so they have to be cleared with null
// before the slots are destroyed.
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
