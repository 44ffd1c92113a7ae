// The lobby seats and their actions.
#include "game/network/NetLobbySlots.h"

#include "game/network/NetVoice.h"

#include <algorithm>

namespace NET {

// Runs the four lobby seats as a small state machine over one shared seat array, one session
// context and one hook table. A switch on an unoccupied or computer seat changes its type at once,
// then adjusts the open and private counters and calls the computer hooks. A full seat only
// records the wanted action, which completes when SetSlotOccupant is called with null.
// SetSlotOccupant then refreshes the team flags and brings the type back in line with the
// occupant. Seats that are closed or held by a computer count as private, so outside custom
// matches the counters have to move along with the types.
bool NetAITakeover = false;

namespace {

std::array<LobbySlot, 4> s_slots;
NetSlotContext s_context;
NetSlotHooks s_hooks;

bool IsComputer(const NetPlayerInfo* p) { return p && (p->kind == NET_LOCAL_AI || p->kind == NET_REMOTE_AI); }

void Open(int32_t delta) { NetChangeMaxPlayers(delta); }

void AddComputer(LobbySlot& s)
{
    if (s_hooks.addComputer) s_hooks.addComputer(s.index);
    // Clears the mark that SetLobbySlotType set just before in the switch functions, so a seat
    // given to a computer leaves them with changed false.
    s.changed = false;
}

void RemoveComputer(LobbySlot& s)
{
    if (s_hooks.removeComputer) s_hooks.removeComputer(s.index);
    s.changed = false;
}

// A full seat changes only once its occupant is gone; in a ranked match it does not change.
bool Kick(LobbySlot& s, int32_t action)
{
    if (s_context.ranked) {
        s.changed = true;
        return false;
    }
    // Type and occupant stay as they are here. The action waits in the seat until
    // SetSlotOccupant(s, nullptr) sees kickPending and runs FinishSlotKick.
    s.pendingAction = action;
    s.kickPending = true;
    s_context.kickTarget = s.occupant;
    if (s_hooks.showKickDialog) s_hooks.showKickDialog(s.index);
    return true;
}

// Marks the seat changed for an action that changed nothing.
bool Unchanged(LobbySlot& s)
{
    s.changed = true;
    return false;
}

void Announce(LobbySlot& s) { SetLobbySlotType(s.type, s); }

// Judges the seat from the first local human who is not its own occupant. With no such player, or
// one without a seat, it returns early and leaves both flags as they were, which is why
// SetSlotOccupant clears them beforehand.
void UpdateSlotTeamFlags(LobbySlot& s)
{
    const auto& all = NetPlayerList();
    int humans = 0;
    bool split = false;
    const NetPlayerInfo* firstHuman = nullptr;
    for (const NetPlayerInfo* p : all) {
        if (IsComputer(p)) continue;
        // Comparing each human with the first is enough to detect two sides: teams 0, 0, 1 set
        // split at the third player, while 1, 1 never does.
        if (firstHuman && p->teamIndex != firstHuman->teamIndex) split = true;
        if (!firstHuman) firstHuman = p;
        ++humans;
    }
    const bool humansOnBoth = humans >= 2 && split;
    const NetPlayerInfo* local = nullptr;
    for (const NetPlayerInfo* p : all)
        if (p->kind == NET_LOCAL_HUMAN && p != s.occupant) {
            local = p;
            break;
        }
    if (!local || local->lobbySlot == -1 || s.index == -1) return;
    if (!s.occupant) {
        s.opponentHuman = s.hideAIDetails = false;
        return;
    }
    s.opponentHuman = !IsComputer(s.occupant) && s.occupant->teamIndex != local->teamIndex;
    // A computer's details are hidden only in two-headed play, only for the opposing team, and
    // only while humans sit on both teams.
    s.hideAIDetails = s_context.twoHeaded && IsComputer(s.occupant) && s.occupant->teamIndex != local->teamIndex && humansOnBoth;
}

// In two-headed play one arrival can change humansOnBoth for the whole lobby, so all four seats
// are recomputed and marked changed. Otherwise only the given seat is touched.
void UpdateAllSlotTeamFlags(LobbySlot& s)
{
    UpdateSlotTeamFlags(s);
    if (!s_context.twoHeaded) return;
    for (LobbySlot& t : s_slots) {
        UpdateSlotTeamFlags(t);
        t.changed = true;
    }
}

void ClearCustom()
{
    for (LobbySlot& s : s_slots) s.customDeck = -1;
    s_context.customComputers = s_context.customHumans = 0;
}

} // namespace

NetSlotContext& NetSlots() { return s_context; }
NetSlotHooks& NetSlotHooksTable() { return s_hooks; }
std::array<LobbySlot, 4>& LobbySlots() { return s_slots; }

void NetResetAllSlots()
{
    for (int i = 0; i < 4; ++i) {
        s_slots[size_t(i)] = LobbySlot{};
        // The fresh LobbySlot has index -1, which the team flags and the partner search skip, so
        // the index must be restored here. Nothing is announced, unlike in ResetLobbySlot.
        s_slots[size_t(i)].index = i;
    }
}

void SetLobbySlotType(int32_t type, LobbySlot& slot)
{
    slot.type = type;
    if (s_context.host && s_hooks.sendSlotType) s_hooks.sendSlotType(slot.index, type);
    slot.changed = true;
}

void ResetLobbySlot(LobbySlot& slot)
{
    SetLobbySlotType(SLOT_UNSET, slot);
    slot.occupied = false;
    slot.occupantPlayer = nullptr;
    slot.occupant = nullptr;
    slot.team = 0;
    // Must follow SetLobbySlotType, which sets changed to true. The seat keeps its index.
    slot.changed = false;
    slot.hideAIDetails = slot.opponentHuman = false;
    slot.customDeck = 0;
    slot.kickPending = false;
}

void SetupLobby2HG()
{
    ClearCustom();
    SetLobbySlotType(SLOT_PUBLIC_FULL, s_slots[0]);
    if (s_slots[1].occupied) SetLobbySlotType(s_slots[0].type, s_slots[0]);
    else SetLobbySlotType(SLOT_PUBLIC_WAITING, s_slots[1]);
    SetLobbySlotType(SLOT_PUBLIC_WAITING, s_slots[2]);
    SetLobbySlotType(SLOT_PUBLIC_WAITING, s_slots[3]);
}

void SetupLobbyFFA()
{
    ClearCustom();
    const int32_t types[4] = {SLOT_PUBLIC_FULL, SLOT_PUBLIC_WAITING, SLOT_CLOSED, SLOT_CLOSED};
    for (int i = 0; i < 4; ++i) SetLobbySlotType(types[i], s_slots[size_t(i)]);
}

void SetupLobbyFFAAdHoc()
{
    ClearCustom();
    const int32_t types[4] = {SLOT_PRIVATE_FULL, SLOT_PUBLIC_WAITING, SLOT_CLOSED, SLOT_CLOSED};
    for (int i = 0; i < 4; ++i) SetLobbySlotType(types[i], s_slots[size_t(i)]);
}

// Needs no ClearCustom, since it sets both counters and all four decks itself: the primary deck,
// one random deck, and two seats without any.
void SetupCustomFFA()
{
    const int32_t types[4] = {SLOT_PRIVATE_FULL, SLOT_AI, SLOT_CLOSED, SLOT_CLOSED};
    for (int i = 0; i < 4; ++i) SetLobbySlotType(types[i], s_slots[size_t(i)]);
    s_context.customComputers = s_context.customHumans = 1;
    s_slots[0].customDeck = s_context.primaryDeck;
    s_slots[1].customDeck = -2;
    s_slots[2].customDeck = s_slots[3].customDeck = -1;
}

// With two local humans the types are 5, 5, 4, 4 and the counts two computers and two humans; with
// one they are 5, 4, 4, 4 and three to one. Seat 1 starts with the random deck -2 in both cases.
void SetupCustom2HG()
{
    const bool twoHumans = s_context.localHumans >= 2;
    const int32_t types[4] = {SLOT_PRIVATE_FULL, twoHumans ? SLOT_PRIVATE_FULL : SLOT_AI, SLOT_AI, SLOT_AI};
    for (int i = 0; i < 4; ++i) SetLobbySlotType(types[i], s_slots[size_t(i)]);
    s_slots[0].customDeck = s_context.primaryDeck;
    for (int i = 1; i < 4; ++i) s_slots[size_t(i)].customDeck = -2;
    s_context.customComputers = twoHumans ? 2 : 3;
    s_context.customHumans = twoHumans ? 2 : 1;
}

bool SlotSwitchToPublic(LobbySlot& s)
{
    switch (s.type) {
    case SLOT_CLOSED:
        SetLobbySlotType(SLOT_PUBLIC_WAITING, s);
        // Opening comes before the private count drops, because PrivateSlotCountDown refuses a
        // value below maxPlayers - currentMaxPlayers. With maximum 4, 2 open and 2 private,
        // opening gives 3 and a bound of 1, so 1 is accepted; in the other order the bound would
        // still be 2 and the count would stay.
        Open(+1);
        PrivateSlotCountDown();
        return true;
    case SLOT_PRIVATE_WAITING:
        SetLobbySlotType(SLOT_PUBLIC_WAITING, s);
        PrivateSlotCountDown();
        return true;
    case SLOT_AI:
        SetLobbySlotType(SLOT_PUBLIC_WAITING, s);
        RemoveComputer(s);
        // The seat passes from a computer to a waiting player, so the pair normally leaves the
        // open count where it was (3, 2, 3), but maxPlayersChanged runs for both steps.
        Open(-1);
        Open(+1);
        PrivateSlotCountDown();
        return true;
    case SLOT_PRIVATE_FULL:
    case SLOT_PUBLIC_FULL: return Kick(s, SLOT_ACTION_PUBLIC);
    default: return Unchanged(s);
    }
}

bool SlotSwitchToPrivate(LobbySlot& s)
{
    switch (s.type) {
    case SLOT_CLOSED:
        SetLobbySlotType(SLOT_PRIVATE_WAITING, s);
        Open(+1);
        return true;
    case SLOT_PUBLIC_WAITING:
        SetLobbySlotType(SLOT_PRIVATE_WAITING, s);
        // Only a seat coming from public raises the private count. Closed and computer seats are
        // already counted as private, so the other cases leave it alone.
        PrivateSlotCountUp();
        return true;
    case SLOT_AI:
        SetLobbySlotType(SLOT_PRIVATE_WAITING, s);
        RemoveComputer(s);
        Open(-1);
        Open(+1);
        return true;
    case SLOT_PRIVATE_FULL:
    case SLOT_PUBLIC_FULL: return Kick(s, SLOT_ACTION_PRIVATE);
    default: return Unchanged(s);
    }
}

bool SlotSwitchToClosed(LobbySlot& s)
{
    switch (s.type) {
    case SLOT_CLOSED:
        // Closing a closed seat again cycles it: a computer in a custom match, open otherwise.
        if (s_context.customMatch) {
            SetLobbySlotType(SLOT_AI, s);
            // Custom matches keep their own computer count and deck per seat, and neither the open
            // counter nor the computer hooks are used on this path.
            ++s_context.customComputers;
            s.customDeck = s_context.defaultDeck;
        } else if (s_context.ranked) {
            SetLobbySlotType(SLOT_PUBLIC_WAITING, s);
            Open(+1);
            PrivateSlotCountDown();
        } else {
            SetLobbySlotType(SLOT_AI, s);
            Open(+1);
            AddComputer(s);
        }
        return true;
    case SLOT_PRIVATE_WAITING:
        SetLobbySlotType(SLOT_CLOSED, s);
        Open(-1);
        return true;
    case SLOT_PUBLIC_WAITING:
        SetLobbySlotType(SLOT_CLOSED, s);
        // Raised before the seat is closed, so the private count never falls below the number of
        // closed seats. With maximum 4, 3 open and 1 private, it becomes 2, and closing then lifts
        // the bound to 2.
        PrivateSlotCountUp();
        Open(-1);
        return true;
    case SLOT_AI:
        SetLobbySlotType(SLOT_CLOSED, s);
        if (s_context.customMatch) {
            --s_context.customComputers;
            s.customDeck = -1;
        } else {
            RemoveComputer(s);
            Open(-1);
        }
        return true;
    case SLOT_PRIVATE_FULL:
    case SLOT_PUBLIC_FULL: return Kick(s, SLOT_ACTION_CLOSED);
    default: return Unchanged(s);
    }
}

bool SlotSwitchToAI(LobbySlot& s)
{
    switch (s.type) {
    case SLOT_CLOSED:
        SetLobbySlotType(SLOT_AI, s);
        Open(+1);
        AddComputer(s);
        return true;
    case SLOT_PRIVATE_WAITING:
        SetLobbySlotType(SLOT_AI, s);
        AddComputer(s);
        return true;
    case SLOT_PUBLIC_WAITING:
        SetLobbySlotType(SLOT_AI, s);
        PrivateSlotCountUp();
        AddComputer(s);
        return true;
    case SLOT_PRIVATE_FULL:
    case SLOT_PUBLIC_FULL: return Kick(s, SLOT_ACTION_AI);
    default: return Unchanged(s);
    }
}

// Completes the action Kick stored, once the occupant is gone. Types are written directly, without
// telling the peers; SetSlotOccupant announces the result through SyncSlotTypeWithOccupant. A full
// seat that keeps its kind, such as public full kicked to public, matches no branch here, and that
// later sync turns 6 into 3.
bool FinishSlotKick(LobbySlot& s)
{
    s.kickPending = false;
    const int32_t action = s.pendingAction;
    s.pendingAction = 0;
    switch (action) {
    case SLOT_ACTION_PRIVATE:
        if (s.type == SLOT_PUBLIC_FULL) {
            s.type = SLOT_PRIVATE_WAITING;
            PrivateSlotCountUp();
        } else if (s.type == SLOT_AI) {
            s.type = SLOT_PRIVATE_WAITING;
            RemoveComputer(s);
            Open(-1);
            Open(+1);
        }
        break;
    case SLOT_ACTION_PUBLIC:
        if (s.type == SLOT_PRIVATE_FULL) {
            s.type = SLOT_PUBLIC_WAITING;
            PrivateSlotCountDown();
        } else if (s.type == SLOT_AI) {
            s.type = SLOT_PUBLIC_WAITING;
            RemoveComputer(s);
            Open(-1);
            Open(+1);
            PrivateSlotCountDown();
        }
        break;
    case SLOT_ACTION_AI:
        if (s.type == SLOT_PRIVATE_FULL) {
            s.type = SLOT_AI;
            Open(-1);
            Open(+1);
        } else if (s.type == SLOT_PUBLIC_FULL) {
            s.type = SLOT_AI;
            Open(-1);
            Open(+1);
            PrivateSlotCountUp();
        }
        AddComputer(s);
        // The computer's seat stays occupied although occupant is still null, so
        // FindFreeSlotForJoiner won't offer it. The early return skips the reset below.
        s.occupied = true;
        return true;
    case SLOT_ACTION_CLOSED:
        if (s.type == SLOT_PRIVATE_FULL) {
            s.type = SLOT_CLOSED;
            Open(-1);
        } else if (s.type == SLOT_PUBLIC_FULL) {
            s.type = SLOT_CLOSED;
            PrivateSlotCountUp();
            Open(-1);
        }
        break;
    default: break;
    }
    s.occupied = false;
    return true;
}

// Turns waiting into full when a human sits down and full into waiting when the seat empties,
// keeping it public or private. Other types pass through unchanged but are announced again.
bool SyncSlotTypeWithOccupant(LobbySlot& s)
{
    if (s.occupant && IsComputer(s.occupant)) {
        if (s.type == SLOT_PUBLIC_FULL || s.type == SLOT_PRIVATE_FULL) {
            RemoveComputer(s);
            Open(-1);
            Open(+1);
            s.type = s.type == SLOT_PUBLIC_FULL ? SLOT_PUBLIC_WAITING : SLOT_PRIVATE_WAITING;
        }
        Announce(s);
        s.changed = false;
    } else if (s.occupant) {
        if (s.type == SLOT_PUBLIC_WAITING) s.type = SLOT_PUBLIC_FULL;
        else if (s.type == SLOT_PRIVATE_WAITING) s.type = SLOT_PRIVATE_FULL;
        Announce(s);
    } else {
        if (s.type == SLOT_PUBLIC_FULL) s.type = SLOT_PUBLIC_WAITING;
        else if (s.type == SLOT_PRIVATE_FULL) s.type = SLOT_PRIVATE_WAITING;
        Announce(s);
    }
    return true;
}

void SetSlotOccupant(LobbySlot& s, NetPlayerInfo* player)
{
    if (player) {
        player->teamIndex = s.team;
        player->lobbySlot = s.index;
        // In two-headed play seats 1 and 3 are the second heads of their teams; everyone else has
        // player index 0.
        player->playerIndex = s_context.twoHeaded && (s.index == 1 || s.index == 3) ? 1 : 0;
        s.occupant = player;
        s.occupantPlayer = player->ddPlayer;
        s.occupied = true;
        NetEnsureAvatarMask(*player);
    } else {
        s.occupantPlayer = nullptr;
        s.occupant = nullptr;
        // FinishSlotKick decides occupied itself, since a kick in favour of a computer leaves the
        // seat taken.
        if (s.kickPending) FinishSlotKick(s);
        else s.occupied = false;
    }
    s.hideAIDetails = s.opponentHuman = false;
    UpdateAllSlotTeamFlags(s);
    // Has to run after FinishSlotKick, so the type sent to the peers is the one the finished kick
    // left.
    SyncSlotTypeWithOccupant(s);
    s.changed = true;
}

int32_t FindFreeSlotForJoiner(const NetJoiner* joiner)
{
    if (!joiner || !joiner->member) return -1;
    const bool invited = joiner->invited;
    auto acceptable = [invited](const LobbySlot& s) { return !s.occupied && (s.type == SLOT_PUBLIC_WAITING || (invited && s.type == SLOT_PRIVATE_WAITING)); };
    if (!(s_context.twoHeaded && joiner->withPartner)) {
        // Invited players fill private seats first, leaving public ones to players who can't use a
        // private seat.
        if (invited)
            for (const LobbySlot& s : s_slots)
                if (!s.occupied && s.type == SLOT_PRIVATE_WAITING) return s.index;
        for (const LobbySlot& s : s_slots)
            if (!s.occupied && s.type == SLOT_PUBLIC_WAITING) return s.index;
        return -1;
    }
    // Partners from one machine sit side by side: 0 with 1, 2 with 3.
    static constexpr int32_t kPartner[4] = {1, 0, 3, 2};
    for (const LobbySlot& s : s_slots) {
        // Looks for a seat already held from the joiner's machine. The index test also guards the
        // kPartner lookup. A partner in seat 3 yields seat 2, if that is acceptable.
        if (!s.occupant || s.index < 0 || NetGetPlayerHandle(*s.occupant) != joiner->machine) continue;
        const LobbySlot& partner = s_slots[size_t(kPartner[s.index])];
        if (acceptable(partner)) return partner.index;
    }
    // With no usable seat beside a partner, both seats of a pair must be free, and the first is
    // returned. Single free seats in different pairs give -1.
    if (acceptable(s_slots[0]) && acceptable(s_slots[1])) return 0;
    if (acceptable(s_slots[2]) && acceptable(s_slots[3])) return 2;
    return -1;
}

void PrivateSlotCountDown()
{
    if (!s_context.inSession) return;
    const int32_t value = std::max(s_context.privateSlots - 1, 0);
    // The private count must cover every seat that is not open and can't exceed the maximum. A
    // value outside that range is dropped without calling the hook.
    if (s_context.maxPlayers - s_context.currentMaxPlayers <= value && value <= s_context.maxPlayers) {
        s_context.privateSlots = value;
        if (s_hooks.privateSlotsChanged) s_hooks.privateSlotsChanged(value);
    }
}

void PrivateSlotCountUp()
{
    if (!s_context.inSession) return;
    int32_t value = s_context.privateSlots + 1;
    if (value > s_context.maxPlayers) value = s_context.maxPlayers - 1;
    if (s_context.maxPlayers - s_context.currentMaxPlayers <= value && value <= s_context.maxPlayers) {
        s_context.privateSlots = value;
        if (s_hooks.privateSlotsChanged) s_hooks.privateSlotsChanged(value);
    }
}

void NetChangeMaxPlayers(int32_t delta)
{
    // The inner max keeps the upper bound at 1 or more, as std::clamp is undefined when the upper
    // bound is below the lower. The hook below runs outside a session too, and also when clamping
    // left the count unchanged.
    if (s_context.inSession)
        s_context.currentMaxPlayers = std::clamp(s_context.currentMaxPlayers + delta, 1, std::max(1, s_context.maxPlayers));
    if (s_hooks.maxPlayersChanged) s_hooks.maxPlayersChanged();
}

void SetLobbyAITakeover(bool on)
{
    NetAITakeover = on;
    if (s_hooks.setLobbyData) s_hooks.setLobbyData("AI_TAKEOVER", on ? "YES" : "NO");
}

void SetLobbyCanTeamJoin(bool on)
{
    if (s_hooks.setLobbyData) s_hooks.setLobbyData("CAN_TEAM_JOIN", on ? "YES" : "NO");
}

void SetSlotTypeAndTeamJoin(int32_t index, int32_t type)
{
    if (index < 0 || index > 3) return;
    SetLobbySlotType(type, s_slots[size_t(index)]);
    // Recomputed after a change to any seat: a team can join only while seats 2 and 3, the second
    // pair, are both waiting for public players.
    SetLobbyCanTeamJoin(s_slots[2].type == SLOT_PUBLIC_WAITING && s_slots[3].type == SLOT_PUBLIC_WAITING);
}

bool NetAllSlotDeckInfoReceived()
{
    for (const LobbySlot& slot : LobbySlots()) {
        if (!slot.occupied) continue;
        // An occupied seat with no occupant yet, as after a kick in favour of a computer, counts
        // as not received and holds the answer at false. Unoccupied seats are skipped, so an empty
        // lobby answers true.
        if (!slot.occupant || !slot.occupant->state || !slot.occupant->state->deckInfoReceived) return false;
    }
    return true;
}

} // namespace NET
