// The four seats of a network lobby (or of a custom match set up in the same screens): each
// seat's type, occupant, team and display flags, the set-ups of the lobby kinds, the slot
// actions the lobby's owner runs (asking first before an occupant is kicked), the host's choice
// of a seat for a joiner, and the private and open counters of the session. What the actions
// cause elsewhere (announcing a type to the peers, seating or removing a computer player, the
// kick dialog) goes through hooks the network game installs. Main thread only.
#pragma once

#include "game/network/NetPlayers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace NET {

enum NetSlotType : int32_t {
    SLOT_CLOSED = 1,
    SLOT_PRIVATE_WAITING = 2,
    SLOT_PUBLIC_WAITING = 3,
    SLOT_AI = 4,
    SLOT_PRIVATE_FULL = 5,
    SLOT_PUBLIC_FULL = 6,
    SLOT_HOST = 7,
    SLOT_UNSET = 8, // reset and not yet given a type
};

// Pending actions of a kick.
enum : int32_t { SLOT_ACTION_CLOSED = 1,
                 SLOT_ACTION_PRIVATE = 2,
                 SLOT_ACTION_PUBLIC = 3,
                 SLOT_ACTION_AI = 4 };

struct LobbySlot {
    int32_t index = -1;
    int32_t team = 0;
    std::wstring name;
    int32_t type = SLOT_UNSET;
    bool occupied = false;
    qvDDPlayerRecord* occupantPlayer = nullptr;
    NetPlayerInfo* occupant = nullptr;
    bool changed = false;
    bool hideAIDetails = false, opponentHuman = false;
    int32_t customDeck = -1; // -1 none, -2 random
    bool kickPending = false;
    int32_t pendingAction = 0;
};

// What the slots read and change of the session and the lobby.
struct NetSlotContext {
    bool inSession = false; // run level 3
    bool host = false;
    bool customMatch = false;
    bool ranked = false;    // NetMatchType 1
    bool twoHeaded = false; // NetGameType 5
    int32_t maxPlayers = 4, currentMaxPlayers = 4, privateSlots = 0;
    int32_t customComputers = 0, customHumans = 0, localHumans = 1;
    int32_t primaryDeck = 0, defaultDeck = 0;
    NetPlayerInfo* kickTarget = nullptr;
};
NetSlotContext& NetSlots();

struct NetSlotHooks {
    std::function<void(int32_t slot, int32_t type)> sendSlotType; // to every remote player (host)
    std::function<void(int32_t slot)> addComputer;
    std::function<void(int32_t slot)> removeComputer;
    std::function<void(int32_t slot)> showKickDialog;
    std::function<void(const char* key, const char* value)> setLobbyData;
    std::function<void(int32_t value)> privateSlotsChanged; // the session layer's option 22
    std::function<void()> maxPlayersChanged;                // the lobby's game type follows
};
NetSlotHooks& NetSlotHooksTable();

std::array<LobbySlot, 4>& LobbySlots();
void NetResetAllSlots();
// Every occupied slot's occupant has its deck information (the host's mode-2 wait).
bool NetAllSlotDeckInfoReceived();

void SetLobbySlotType(int32_t type, LobbySlot& slot);
void ResetLobbySlot(LobbySlot& slot);

void SetupLobby2HG();
void SetupLobbyFFA();
void SetupLobbyFFAAdHoc();
void SetupCustomFFA();
void SetupCustom2HG();

// The slot actions: true when the panel must refresh.
bool SlotSwitchToPublic(LobbySlot& slot);
bool SlotSwitchToPrivate(LobbySlot& slot);
bool SlotSwitchToClosed(LobbySlot& slot);
bool SlotSwitchToAI(LobbySlot& slot);
bool FinishSlotKick(LobbySlot& slot);
bool SyncSlotTypeWithOccupant(LobbySlot& slot);
void SetSlotOccupant(LobbySlot& slot, NetPlayerInfo* player);

// The host's seat for a joiner: invited players may take private seats; a two-headed joiner
// with a partner on its machine takes the partner's seat or a free pair. -1 when none fits.
struct NetJoiner {
    bool member = true; // the joiner has a member record
    bool invited = false;
    bool withPartner = false; // joins with a partner on the same machine
    const qvDDMember* machine = nullptr;
};
int32_t FindFreeSlotForJoiner(const NetJoiner* joiner);

void PrivateSlotCountDown();
void PrivateSlotCountUp();
// The open seats move by one within 1 and the session's maximum.
void NetChangeMaxPlayers(int32_t delta);

void SetLobbyAITakeover(bool on);
void SetLobbyCanTeamJoin(bool on);
void SetSlotTypeAndTeamJoin(int32_t index, int32_t type);
extern bool NetAITakeover;

} // namespace NET
