// The lobby menus' script object.
#include "game/network/NetLobbyScript.h"

#include "engine/net/DataDist.h"
#include "engine/net/SteamProvider.h"
#include "engine/script/LuaStack.h"
#include "engine/sound/VoiceChat.h"
#include "engine/storefront/SteamLobby.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetHosting.h"
#include "game/network/NetJoinById.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetScript.h"
#include "game/network/NetSetupMessages.h"
#include "game/network/NetVoice.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace NET {

// Set from the menus through SetCustomMatch, which copies it into the slot state.
bool NetCustomMatch = false;
uint32_t NetDefaultDeckUid = 0;
bool NetMultiplayerCampaign = false;

NetLobbyProfiles& NetLobbyProfileTable()
{
    // Built on first use and shared by the menu methods here, which read which profile plays as
    // which kind of local player.
    static NetLobbyProfiles table;
    return table;
}
NetLobbyScriptHooks& NetLobbyScriptHooksTable()
{
    // A hook that is set takes the place of the storefront or game call in the method that tests
    // it. Unset hooks fall back to the real call or to a neutral answer.
    static NetLobbyScriptHooks hooks;
    return hooks;
}

namespace {

using Lobby = CNetwork_UI_Lobby_Lua;
// The script object constructed last, or null once that one is destroyed. It is not owned here.
Lobby* g_instance = nullptr;

NetLobbyScriptHooks& H() { return NetLobbyScriptHooksTable(); }
bool InSession() { return H().inSession ? H().inSession() : NetSlots().inSession; }
int32_t GameMode() { return H().gameMode ? H().gameMode() : NetGetGameMode(); }
// Without a userFlag hook every flag reads as false.
bool Flag(const char* name) { return H().userFlag && H().userFlag(name); }
// A listed lobby's name, its data and its content test, from the storefront unless a hook answers.
std::wstring LobbyName(uint64_t lobby)
{
    if (H().lobbyName) return H().lobbyName(lobby);
    qvDDSessionDesc desc;
    if (!qv_Steam_ReadLobbyInfo(lobby, desc)) return {};
    // The length is bounded by the array, so a name that fills it without a terminator is not read
    // past its end.
    const size_t length = strnlen(desc.name, sizeof desc.name);
    std::wstring out;
    // The cast through unsigned char keeps bytes above 127 positive: 0xE9 becomes character 233
    // instead of a sign-extended value.
    for (size_t i = 0; i < length; ++i) out += wchar_t(static_cast<unsigned char>(desc.name[i]));
    return out;
}
std::string LobbyData(uint64_t lobby, const char* key) { return H().lobbyData ? H().lobbyData(lobby, key) : qv_Steam_GetLobbyData(lobby, key); }
// The sense is reversed here: true means that the lobby needs something this machine lacks or that
// its data did not parse.
bool LobbyContentMissing(uint64_t lobby) { return H().contentMissing ? H().contentMissing(lobby) : !IsLobbyContentCompatible(lobby); }
bool IsComputer(const NetPlayerInfo& info) { return info.kind == NET_LOCAL_AI || info.kind == NET_REMOTE_AI; }

// Takes a slot number of 1-4 from the script and gives the slot at index 0-3. The lookup relies on
// Error not returning, since a number out of range would index outside the array.
LobbySlot& PopSlot(IStack& stack)
{
    int32_t number = 0;
    stack.PopS32(number);
    if (number < 1 || number > 4) stack.Error(" parameter mismatch or too few parameters [expected slot 1-4]");
    return LobbySlots()[size_t(number - 1)];
}
// Takes a result's number within the page, 1-10. The number stays 1-based, as
// ServerListAbsoluteIndex expects.
uint32_t PopResult(IStack& stack)
{
    int32_t number = 0;
    stack.PopS32(number);
    if (number < 1 || number > 10) stack.Error(" parameter mismatch or too few parameters [expected result 1-10]");
    return uint32_t(number);
}
// The profile that lastPlayer points at, or null when it is outside 0-7. Callers must handle the
// null.
const NetLobbyProfile* LastProfile()
{
    const NetLobbyProfiles& p = NetLobbyProfileTable();
    return p.lastPlayer >= 0 && p.lastPlayer < 8 ? &p.slots[size_t(p.lastPlayer)] : nullptr;
}
// Gives the first profile of a kind. Kind 0 is the main player, 1 and 2 are those that joined on
// this machine, and a negative kind is a profile that is not playing.
const NetLobbyProfile* ProfileOfKind(int32_t kind)
{
    for (const NetLobbyProfile& p : NetLobbyProfileTable().slots)
        if (p.kind == kind) return &p;
    return nullptr;
}
int32_t LocalPlayers()
{
    int32_t n = 0;
    for (const NetLobbyProfile& p : NetLobbyProfileTable().slots) n += p.kind >= 0 ? 1 : 0;
    return n;
}
// State 3 is the ready state; SetNotReady puts a player back to 2. An empty player list passes the
// loop, so the answer then rests on NetAllSlotsFull.
bool AllReady()
{
    for (const NetPlayerInfo* info : NetPlayerList())
        if (info->netState != 3) return false;
    return NetAllSlotsFull();
}
// Folds a missing state and the no-deck marker into -1, so callers need only test for a value of
// at least 0.
int32_t DeckOf(const NetPlayerInfo& info) { return info.state && info.state->deckUid != NET_NO_DECK_UID ? int32_t(info.state->deckUid) : -1; }
bool TeamGame() { return NetSlots().twoHeaded; }
void NotifyControllers()
{
    if (H().notifyControllers) H().notifyControllers();
}

// The functions behind the script's method names. Each pops its arguments in order, pushes its
// results and returns how many it pushed, so the return value must match the pushes on every path.
// They work on the lobby slots, the player list, the profile table and the result list, and the
// script object passed in is unused.
struct LobbyMethods {
    static int leavingLobby(Lobby&, IStack&)
    {
        if (H().leaveLobby) H().leaveLobby();
        else NetLeaveGame(false);
        return 0;
    }
    static int CurrentSlotOccupied(Lobby&, IStack& s)
    {
        s.PushBool(PopSlot(s).occupied);
        return 1;
    }
    static int GetPlayerName(Lobby&, IStack& s)
    {
        const NetPlayerInfo* info = PopSlot(s).occupant;
        if (!info) {
            s.PushNil();
            return 1;
        }
        std::wstring persona;
        // A computer player with a deck shows the persona name that goes with that deck. If there
        // is no hook or it gives an empty name, the player's own name is shown.
        if (IsComputer(*info) && DeckOf(*info) >= 0 && H().personaName) persona = H().personaName(DeckOf(*info));
        s.PushWideStringAsWidestr(persona.empty() ? info->name : persona);
        return 1;
    }
    // Gives the deck id as the avatar of a computer player. Humans get nil here and are answered
    // by GetPlayerAvatarID.
    static int GetPlayerAvatar(Lobby&, IStack& s)
    {
        const NetPlayerInfo* info = PopSlot(s).occupant;
        if (info && IsComputer(*info) && DeckOf(*info) >= 0) s.PushS32(DeckOf(*info));
        else s.PushNil();
        return 1;
    }
    static int GetPlayerDeckUID(Lobby&, IStack& s)
    {
        const NetPlayerInfo* info = PopSlot(s).occupant;
        if (info && DeckOf(*info) >= 0) s.PushS32(DeckOf(*info));
        else s.PushNil();
        return 1;
    }
    // Only a human on this machine has a controller; computers, remote players and empty slots
    // give nil.
    static int GetPlayerControllerIndex(Lobby&, IStack& s)
    {
        const NetPlayerInfo* info = PopSlot(s).occupant;
        if (info && info->kind == NET_LOCAL_HUMAN) s.PushU32(uint32_t(info->localIndex));
        else s.PushNil();
        return 1;
    }
    static int GetServerName(Lobby&, IStack& s)
    {
        // A position past the end of the results gives lobby 0, which becomes nil. This happens on
        // a last page that is not full: with 16 results, page 1 has only numbers 1-6.
        const uint64_t lobby = ServerListAbsoluteIndex(PopResult(s));
        if (!lobby) s.PushNil();
        else s.PushWideStringAsWidestr(LobbyName(lobby));
        return 1;
    }
    static int GetServerContent(Lobby&, IStack& s)
    {
        const uint64_t lobby = ServerListAbsoluteIndex(PopResult(s));
        // True reports missing content, not present content. Within a session, or for an empty
        // row, the answer is false and the lobby's data is not read.
        s.PushBool(!InSession() && lobby && LobbyContentMissing(lobby));
        return 1;
    }
    static int GetServerGameType(Lobby&, IStack& s)
    {
        const uint64_t lobby = ServerListAbsoluteIndex(PopResult(s));
        if (!lobby) {
            s.PushNil();
            return 1;
        }
        std::string type = LobbyData(lobby, "GAME_TYPE");
        // A lobby without the key shows as Unknown, while one that no longer has a row gives nil
        // above.
        s.PushString(type.empty() ? "Unknown" : type);
        return 1;
    }
    static int GetServerAITakeoverStatus(Lobby&, IStack& s)
    {
        const uint64_t lobby = ServerListAbsoluteIndex(PopResult(s));
        // Compared exactly, unlike the game type texts in the lobby data, so any other spelling
        // counts as off.
        s.PushBool(lobby && LobbyData(lobby, "AI_TAKEOVER") == "YES");
        return 1;
    }
    static int ResetServerIndex(Lobby&, IStack&)
    {
        ServerListReset();
        return 0;
    }
    static int IncrementServerIndex(Lobby&, IStack&)
    {
        ServerListNext();
        return 0;
    }
    static int DecrementServerIndex(Lobby&, IStack&)
    {
        ServerListPrevious();
        return 0;
    }
    static int StartGame(Lobby&, IStack&)
    {
        // Repeats the ready test of AreAllPlayerReady instead of trusting the menu to have asked.
        // If a condition fails the call does nothing, and the script gets no answer either way.
        if (NetSlots().host && GameMode() == 1 && AllReady()) NetStartMatch();
        return 0;
    }
    static int AreAllPlayerReady(Lobby&, IStack& s)
    {
        s.PushBool(InSession() && GameMode() == 1 && AllReady());
        return 1;
    }
    // The first of two steps: this remembers the slot's occupant, and KickSelectedMember acts on
    // it later. In a ranked match (type 1) the call leaves the target as it was. Choosing an empty
    // slot clears it.
    static int OnTryingToKick(Lobby&, IStack& s)
    {
        LobbySlot& slot = PopSlot(s);
        if (NetMatchType != 1) NetSlots().kickTarget = slot.occupant;
        return 0;
    }
    static int KickSelectedMember(Lobby&, IStack&)
    {
        NetPlayerInfo* target = NetSlots().kickTarget;
        if (!target) return 0;
        // A target that left since it was chosen is forgotten, never read.
        const std::vector<NetPlayerInfo*>& players = NetPlayerList();
        if (std::find(players.begin(), players.end(), target) == players.end()) {
            NetSlots().kickTarget = nullptr;
            return 0;
        }
        // Both values are copied before the kick, since the target's record may not outlive it and
        // the profile cleanup below still needs them.
        const bool local = target->kind == NET_LOCAL_HUMAN;
        const int32_t profile = target->localIndex;
        // The slot is marked before the kick, while its occupant still points at the target.
        for (LobbySlot& slot : LobbySlots())
            if (slot.occupant == target) slot.kickPending = true;
        NetKickSelectedMember();
        // A local human's profile is released: every slot of its kind loses it.
        NetLobbyProfiles& table = NetLobbyProfileTable();
        if (local && profile >= 0 && profile < 8) {
            // The kind is copied first because the loop overwrites it in this very profile. The
            // test for at least 0 keeps an already released profile from matching the others that
            // are not playing.
            const int32_t kind = table.slots[size_t(profile)].kind;
            for (NetLobbyProfile& p : table.slots)
                if (kind >= 0 && p.kind == kind) p.kind = -1;
            NotifyControllers();
        }
        return 0;
    }
    // How many friends were invited; -1: no profile of our own (a guest), -2: not a lobby of the
    // storefront (the screen says why).
    static int InviteFriend(Lobby&, IStack& s)
    {
        s.PushS32(NetInviteFriends(NetLobbyProfileTable().lastPlayer));
        return 1;
    }
    // Accepts a method name the menus call but does nothing, leaves any arguments unread and
    // returns no value.
    static int Stub(Lobby&, IStack&) { return 0; }
    static int HasTeamMateJoined(Lobby&, IStack& s)
    {
        // Counts profiles rather than network players, so a second local player shows before any
        // session exists.
        s.PushBool(LocalPlayers() > 1);
        return 1;
    }
    // Makes the last player's profile a local player and, within a session, adds it to the game.
    // It returns two values: false and 0 when refused, otherwise a status and a number for the
    // mate. The status stays 0 unless the custom match is full or adding the player gives another.
    static int JoinLocalPlayerAsTeamMate(Lobby&, IStack& s)
    {
        NetLobbyProfiles& table = NetLobbyProfileTable();
        const bool area = Flag("in_multiplayer_area"), twoHeaded = Flag("game_type_two_headed_giant");
        NetLobbyProfile* last = table.lastPlayer >= 0 && table.lastPlayer < 8 ? &table.slots[size_t(table.lastPlayer)] : nullptr;
        // A profile may join when it is signed in, is not a guest and is online. The custom_match
        // flag stands in for being online.
        const bool mayJoin = last && last->signedIn && (last->online || Flag("custom_match")) && !last->guest;
        // Refuses when there is no last player, or when an eligible one already plays, so a second
        // press does not add it twice.
        if (!last || (mayJoin && last->kind >= 0)) {
            s.PushBool(false);
            s.PushU32(0);
            return 2;
        }
        uint32_t status = 0;
        int32_t mate = 0;
        // Must be read before the next line gives the profile a kind; the session step below
        // depends on the old value.
        const bool wasLocal = last->kind >= 0;
        // The first mate becomes kind 1. If a profile of kind 1 already exists, this one becomes
        // kind 2.
        last->kind = ProfileOfKind(1) ? 2 : 1;
        NotifyControllers();
        if (!InSession() && NetCustomMatch) {
            // Outside a session a custom match counts its extra humans here, up to 3. With 1
            // counted, the next join gives mate 2. At 3 the status is 17 and the mate -1, which
            // the script receives as 4294967295 because it is pushed unsigned.
            if (NetSlots().customHumans >= 3) {
                status = 17;
                mate = -1;
            } else {
                mate = ++NetSlots().customHumans;
            }
        }
        if (mayJoin && area && !wasLocal && twoHeaded) {
            if (H().setUserFlag) H().setUserFlag("friend_team_mate_joined");
            if (InSession()) {
                status = uint32_t(H().addLocalPlayer ? H().addLocalPlayer(table.lastPlayer)
                                                     : NetAddLocalPlayer(table.lastPlayer, false, true, NetSlots().host, false, true));
                // These two results undo the join: the kind goes back to -1 and the controllers
                // are told again, so the profile can try once more.
                if (status == 17 || status == 25) {
                    last->kind = -1;
                    NotifyControllers();
                }
            }
        }
        s.PushU32(status);
        s.PushU32(uint32_t(mate));
        return 2;
    }
    static int CanLastPlayerPressJoin(Lobby&, IStack& s)
    {
        const NetLobbyProfile* last = LastProfile();
        // With no valid last player the answer is true as well.
        s.PushBool(!(last && last->kind >= 0)); // the primary, or already a local player
        return 1;
    }
    static int ShowServer(Lobby&, IStack&)
    {
        // Only the host may change whether the lobby is shown; on other machines the call does
        // nothing.
        if (NetSlots().host) NetShowServer(true);
        return 0;
    }
    static int HideServer(Lobby&, IStack&)
    {
        if (NetSlots().host) NetShowServer(false);
        return 0;
    }
    static int IsSelected2HG(Lobby&, IStack& s)
    {
        int32_t position = 0;
        s.PopS32(position);
        // The menu counts entries from 0 and NetIsEntry2HG from 1, so position 0 asks about entry
        // 1.
        s.PushBool(position >= 0 && NetIsEntry2HG(position + 1));
        return 1;
    }
    static int AreAllSlotsFull(Lobby&, IStack& s)
    {
        const bool in = InSession();
        // The first value says whether all slots are full and the second how many players are
        // listed. Outside a session they are false and 0.
        s.PushBool(in && NetAllSlotsFull());
        s.PushU32(in ? uint32_t(NetPlayerList().size()) : 0);
        return 2;
    }
    static int IsMultiplayerCampaign(Lobby&, IStack& s)
    {
        s.PushBool(NetMultiplayerCampaign);
        return 1;
    }
    static int RefreshServerList(Lobby&, IStack& s)
    {
        // This hook comes from the general network script table, not from the lobby hooks used
        // elsewhere here. Either way the search is asked for with the session list flag, which
        // lets it filter by the chosen game type.
        const auto& find = NetScriptHooksTable().findGames;
        s.PushU32(uint32_t(find ? find(REFRESH_SESSION_LIST) : NetFindGames(REFRESH_SESSION_LIST)));
        return 1;
    }
    static int SetSlotType(Lobby&, IStack& s)
    {
        int32_t type = 0, slot = 0;
        // The type is popped before the slot. A slot outside 1-4, or a caller that is not the
        // host, is ignored without a script error.
        s.PopS32(type).PopS32(slot);
        if (slot < 1 || slot > 4 || !NetSlots().host) return 0;
        // Both calls take the slot as 0-3. The other machines are told first, then the change is
        // applied here.
        NetSendSlotTypeToAll(slot - 1, type);
        SetSlotTypeAndTeamJoin(slot - 1, type);
        return 0;
    }
    static int IsPlayerLocal(Lobby&, IStack& s)
    {
        const NetPlayerInfo* info = PopSlot(s).occupant;
        s.PushBool(info && IsLocalKind(info->kind));
        return 1;
    }
    static int IsMainLocalPlayer(Lobby&, IStack& s)
    {
        // Asks about the last player's profile, not about a slot, so it takes no argument.
        const NetLobbyProfile* last = LastProfile();
        s.PushBool(last && last->kind == 0);
        return 1;
    }
    static int GetPlayerType(Lobby&, IStack& s)
    {
        const NetPlayerInfo* info = PopSlot(s).occupant;
        // An empty slot gives 4294967295, so the script can tell it from a real kind.
        s.PushU32(info ? info->kind : 0xFFFFFFFFu);
        return 1;
    }
    static int GetIsMicrophoneActive(Lobby&, IStack& s)
    {
        const NetPlayerInfo* info = PopSlot(s).occupant;
        QV::IVoiceChat* chat = NetVoiceChat();
        // Tests the occupant first, so when talking is true the line below may read info without
        // another null check.
        const bool talking = info && !IsComputer(*info) && chat && chat->IsTalking(NetVoiceRecord(*info));
        // A remote human is heard only when not muted and its machine sends voice.
        s.PushBool(talking && (IsLocalKind(info->kind) || (!info->voiceMuted && info->hasMicrophone)));
        return 1;
    }
    static int False(Lobby&, IStack& s)
    {
        s.PushBool(false);
        return 1;
    }
    // Gives a fixed answer but still pops the slot, so a bad slot number raises the same error as
    // in the other slot methods.
    static int FalseForSlot(Lobby&, IStack& s)
    {
        PopSlot(s);
        s.PushBool(false);
        return 1;
    }
    static int FalseForResult(Lobby&, IStack& s)
    {
        PopResult(s);
        s.PushBool(false);
        return 1;
    }
    static int True(Lobby&, IStack& s)
    {
        s.PushBool(true);
        return 1;
    }
    static int GetSlotType(Lobby&, IStack& s)
    {
        int32_t number = 0;
        s.PopS32(number);
        // Outside 1-4 nil answers, so the call still returns its one value.
        if (number < 1 || number > 4) s.PushNil();
        else s.PushU32(uint32_t(LobbySlots()[size_t(number - 1)].type));
        return 1;
    }
    static int SetAITakeover(Lobby&, IStack& s)
    {
        // Stays false if the pop does not set it. The lobby is updated first, then the local flag
        // that GetAITakeover reads.
        bool on = false;
        s.PopBool(on);
        SetLobbyAITakeover(on);
        NetAITakeover = on;
        return 0;
    }
    static int GetAITakeover(Lobby&, IStack& s)
    {
        s.PushBool(NetAITakeover);
        return 1;
    }
    static int IsMultiplayer(Lobby&, IStack& s)
    {
        s.PushBool(InSession());
        return 1;
    }
    // A helper for the methods below, not bound to a script name. It counts computers of this
    // machine and of others.
    static uint32_t Computers()
    {
        uint32_t n = 0;
        for (const NetPlayerInfo* info : NetPlayerList()) n += IsComputer(*info) ? 1 : 0;
        return n;
    }
    static int GetMaxPlayers(Lobby&, IStack& s)
    {
        const uint32_t seats = InSession() ? (H().openSeats ? H().openSeats() : uint32_t(NetSlots().maxPlayers)) : 0;
        const uint32_t ai = Computers();
        // Gives the seats left for humans: 4 seats with 1 computer give 3. The comparison guards
        // the unsigned subtraction, so more computers than seats give 0 instead of a huge number.
        // Outside a session the seats are 0.
        s.PushU32(seats > ai ? seats - ai : 0);
        return 1;
    }
    static int GetNumUniqueMembers(Lobby&, IStack& s)
    {
        std::set<const void*> members;
        // Counts machines rather than players. All local players share the null entry, and remote
        // players count once per handle, so two local players and two others behind one handle
        // give 2.
        for (const NetPlayerInfo* info : NetPlayerList()) members.insert(IsLocalKind(info->kind) ? nullptr : static_cast<const void*>(NetGetPlayerHandle(*info)));
        s.PushS32(int32_t(members.size()));
        return 1;
    }
    static int GetNumAIPlayers(Lobby&, IStack& s)
    {
        s.PushU32(Computers());
        return 1;
    }
    // Slots 1 and 2 form one side, 3 and 4 the other. In a team game with two or more humans the
    // answer is true when a human sits on one side and a computer on the other. Humans in slots 1
    // and 2 with a computer in 3 give true; a computer beside a human on the same side is not
    // enough by itself.
    static int HideAIInformation(Lobby&, IStack& s)
    {
        bool humanLow = false, humanHigh = false, aiLow = false, aiHigh = false;
        int humans = 0;
        for (size_t i = 0; i < 4; ++i) {
            const NetPlayerInfo* info = LobbySlots()[i].occupant;
            if (!info) continue;
            const bool low = i < 2, ai = IsComputer(*info);
            humans += ai ? 0 : 1;
            (ai ? (low ? aiLow : aiHigh) : (low ? humanLow : humanHigh)) = true;
        }
        s.PushBool(TeamGame() && humans >= 2 && ((humanLow && aiHigh) || (humanHigh && aiLow)));
        return 1;
    }
    static int ShowGamerCard(Lobby&, IStack& s)
    {
        PopSlot(s);
        return 0;
    }
    // Finds the host's main local human, the one with local index 0. The answer is an index of
    // 0-3, not the 1-4 that the slot methods take, and 4294967295 stands for a machine that is not
    // the host or has no such occupant.
    static int GetHostSlot(Lobby&, IStack& s)
    {
        uint32_t out = 0xFFFFFFFFu;
        if (NetSlots().host)
            for (size_t i = 0; i < 4; ++i)
                if (const NetPlayerInfo* info = LobbySlots()[i].occupant; info && info->kind == NET_LOCAL_HUMAN && info->localIndex == 0) out = uint32_t(i);
        s.PushU32(out);
        return 1;
    }
    static int GetMultiplayer(Lobby&, IStack& s)
    {
        // Answers true or nil, never false, unlike IsMultiplayer.
        if (InSession()) s.PushBool(true);
        else s.PushNil();
        return 1;
    }
    static int DeckChangedInLobby(Lobby&, IStack& s)
    {
        LobbySlot& slot = PopSlot(s);
        int32_t deck = 0;
        s.PopS32(deck);
        // An empty slot ignores the choice, but only after both arguments have been popped.
        if (!slot.occupant) return 0;
        // A hook replaces the whole change, including the message and the profile update.
        if (H().deckChanged) {
            H().deckChanged(slot.index, deck);
        } else if (NetPlayerInfo& info = *slot.occupant; info.state && IsLocalKind(info.kind)) {
            // A participant of this machine takes the deck and tells the others; a peer's own
            // machine sends its.
            info.state->ChooseDeck(deck, 0, -1);
            // Sent after ChooseDeck, so the message can carry the new deck.
            NetSendDeckInfo(info, false);
            // A human's choice is kept in its profile, so the next reload of its deck choice
            // finds it there.
            if (info.kind == NET_LOCAL_HUMAN && info.localIndex >= 0 && info.localIndex < 8) {
                if (INetPlayerData* data = NetPlayerData()) data->SetCurrentDeckUid(info.localIndex, deck);
                NetLobbyProfileTable().slots[size_t(info.localIndex)].deck = deck;
            }
        }
        return 0;
    }
    static int ToggleMute(Lobby&, IStack& s)
    {
        NetPlayerInfo* info = PopSlot(s).occupant;
        // Only a remote human can be muted. GetIsMicrophoneActive reads the same flag, so a muted
        // player also shows as silent.
        if (info && info->kind == NET_REMOTE_HUMAN) info->voiceMuted = !info->voiceMuted;
        return 0;
    }
    static int StoreCampaignDetails(Lobby&, IStack& s)
    {
        int32_t match = 0, campaign = 0;
        // The match is popped first. Mind the argument order below: the record and the campaign
        // hook take the campaign first, while storeCampaign takes the match first.
        s.PopS32(match).PopS32(campaign);
        // Kept for the details the host sends each member that joins.
        NetCampaignDetailsRecord() = NetCampaignDetails{campaign, match};
        if (H().storeCampaign) H().storeCampaign(match, campaign);
        else if (NetCampaignMatchHook()) NetCampaignMatchHook()(campaign, match);
        return 0;
    }
    static int GetPlayerAvatarID(Lobby&, IStack& s)
    {
        // A human's avatar is the persona of its details block (sent by its peer, or its profile's).
        const NetPlayerInfo* info = PopSlot(s).occupant;
        // Persona 0 stands for no avatar and is also used for computers and empty slots; all of
        // them give nil.
        const uint8_t avatar = info && info->state && !IsComputer(*info) ? info->state->personaId : 0;
        if (avatar != 0) s.PushS32(avatar);
        else s.PushNil();
        return 1;
    }
    // More than a query: when the main player is offline it also shows an error and raises the
    // dialog events.
    static int IsMainPlayerOnline(Lobby&, IStack& s)
    {
        bool ignored = false;
        if (s.Size() > 0) s.PopBool(ignored); // optional, and unused
        const NetLobbyProfile* main = ProfileOfKind(0);
        const bool online = main && main->online;
        if (!online) {
            if (H().showError) H().showError("UI_GENERIC_NOT_ONLINE");
            if (H().raiseEvent) {
                // A missing or signed-out main profile raises the sign-in dialog. The second event
                // follows for any main player that is not online, so someone signed out can get
                // both.
                if (!main || !main->signedIn) H().raiseEvent("user", "show_not_signed_in_dialog");
                if (!main || !main->online) H().raiseEvent("user", "show_not_online_dialog");
            }
        }
        s.PushBool(online);
        return 1;
    }
    static int DoWeShowNotOnlineDialogForLastPlayer(Lobby&, IStack& s)
    {
        const NetLobbyProfile* last = LastProfile();
        // A missing last player counts as not online, so the dialog is shown for it too.
        s.PushBool(!last || !last->online);
        return 1;
    }
    static int DoWeShowNotSignedInDialogForLastPlayer(Lobby&, IStack& s)
    {
        const NetLobbyProfile* last = LastProfile();
        s.PushBool(!last || !last->signedIn);
        return 1;
    }
    static int SettingsChanged(Lobby&, IStack&)
    {
        // Sends the status of every participant of this machine again, so that the others see the
        // changed settings.
        for (NetPlayerInfo* info : NetLocalPlayerList()) NetSendPlayerStatus(*info);
        return 0;
    }
    static int ShowServerListGamerCard(Lobby&, IStack& s)
    {
        // The result number is popped only for its range check; no card is shown.
        PopResult(s);
        return 0;
    }
    // Tells whether a slot belongs to the last player. An occupied slot answers true for a
    // computer or for the last player's own human.
    static int LocalPlayerSlotCheck(Lobby&, IStack& s)
    {
        const LobbySlot& slot = PopSlot(s);
        const NetLobbyProfiles& table = NetLobbyProfileTable();
        if (const NetPlayerInfo* info = slot.occupant) {
            s.PushBool(IsComputer(*info) || (info->kind == NET_LOCAL_HUMAN && info->localIndex == table.lastPlayer));
            return 1;
        }
        const int32_t number = slot.index + 1;
        // Empty slots are matched by profile kind: slot 1 to kind 0, slot 2 to kind 1 and slot 3
        // to kind 2. Slot 4 has no kind, so it gives nil, as does a slot whose profile is missing.
        const NetLobbyProfile* wanted = number <= 3 ? ProfileOfKind(number - 1) : nullptr;
        if (!wanted || !LastProfile()) s.PushNil();
        else s.PushBool(wanted == LastProfile());
        return 1;
    }
    static int GetRankedMatchString(Lobby&, IStack& s)
    {
        int32_t number = 0;
        s.PopS32(number);
        const std::wstring& title = H().rankedMatchTitle;
        // The title Match and number 3 give "Match 3". Without a title the text is empty, so a
        // bare number is not shown.
        s.PushWideStringAsWidestr(title.empty() ? std::wstring() : title + L" " + std::to_wstring(number));
        return 1;
    }
    static int SetNotReady(Lobby&, IStack& s)
    {
        // State 2 is below the 3 that AllReady demands, so this keeps the match from starting
        // until the player is ready again.
        if (NetPlayerInfo* info = PopSlot(s).occupant) NetSetNetState(*info, 2);
        return 0;
    }
    static int IsGuest(Lobby&, IStack& s)
    {
        const NetPlayerInfo* info = PopSlot(s).occupant;
        s.PushBool(info && info->isGuest);
        return 1;
    }
    static int CheckIfOnSameTeam(Lobby&, IStack& s)
    {
        const NetPlayerInfo* info = PopSlot(s).occupant;
        const NetPlayerInfo* first = nullptr;
        // Picks the local human with the lowest index, so the result does not depend on the order
        // of the list.
        for (const NetPlayerInfo* p : NetLocalPlayerList())
            if (p->kind == NET_LOCAL_HUMAN && (!first || p->localIndex < first->localIndex)) first = p;
        // Outside a team game only that local human's own slot gives true, since team indexes are
        // compared only when teams exist.
        s.PushBool(info && first && (info == first || (TeamGame() && info->teamIndex == first->teamIndex)));
        return 1;
    }
    static int HasValidSlotID(Lobby&, IStack& s)
    {
        // False means an empty slot. A number outside 1-4 raises an error in PopSlot instead.
        s.PushBool(PopSlot(s).occupant != nullptr);
        return 1;
    }
    static int GetActualServerIndexWithOffset(Lobby&, IStack& s)
    {
        s.PushU32(uint32_t(ServerListAbsoluteIndex(PopResult(s))));
        return 1;
    }
    static int NetworkCreateSteamGuestFor2HG(Lobby&, IStack&)
    {
        if (H().createGuestTeamMate) H().createGuestTeamMate();
        else CreateGuestTeamMate();
        return 0;
    }
    static int CheckIfOnSameTeamAndNotLocal(Lobby&, IStack& s)
    {
        int humans = 0;
        for (const NetPlayerInfo* p : NetLocalPlayerList()) humans += p->kind == NET_LOCAL_HUMAN ? 1 : 0;
        // True while fewer than two humans play on this machine. No slot is read and no teams are
        // compared.
        s.PushBool(humans < 2);
        return 1;
    }
    static constexpr int32_t NET_SHAREABLE_DECK_ID = 4;
    // Looks for two team mates with the same deck. Outside a session there is no player list to
    // compare, so the hook answers, or false without one.
    static int CheckForLocalPlayerSameDeck(Lobby&, IStack& s)
    {
        if (!InSession()) {
            s.PushBool(H().customSameDeck && H().customSameDeck());
            return 1;
        }
        bool same = false;
        const auto& players = NetPlayerList();
        // Goes over each pair once by starting j after i, so four players give six pairs. In a
        // game without teams the loop does not run.
        for (size_t i = 0; TeamGame() && i < players.size(); ++i)
            for (size_t j = i + 1; j < players.size(); ++j) {
                const NetPlayerInfo& a = *players[i];
                const NetPlayerInfo& b = *players[j];
                // Flag value 4 on either player exempts the pair, so a match between such decks is
                // not reported.
                const bool random = (a.state && (a.state->deckFlags & 4)) || (b.state && (b.state->deckFlags & 4));
                // The test for a deck below 0 matters because two players without a deck both give
                // -1 and would otherwise count as equal.
                if (a.teamIndex != b.teamIndex || DeckOf(a) < 0 || DeckOf(a) != DeckOf(b) || random) continue;
                // Deck 4 with the deck record's own flag (bit 0) may be shared by team mates.
                const bool flagged = (a.state && (a.state->deckFlags & 1)) || (b.state && (b.state->deckFlags & 1));
                if (flagged && DeckOf(a) == NET_SHAREABLE_DECK_ID) continue;
                same = true;
                // The host asks both team mates' machines to change the shared deck.
                if (NetSlots().host) {
                    NetSendForceChangeSameDeck(a, 1);
                    NetSendForceChangeSameDeck(b, 1);
                }
            }
        s.PushBool(same);
        return 1;
    }
    // Returns two values on every path: whether the slot's player shares its deck with a team
    // mate, and that deck. False with nil means compared and different; nil with nil means there
    // was nothing to compare.
    static int ShowSameDeckMessage(Lobby&, IStack& s)
    {
        const LobbySlot& slot = PopSlot(s);
        const NetPlayerInfo* info = slot.occupant;
        if (InSession() && TeamGame() && info) {
            for (const NetPlayerInfo* other : NetPlayerList())
                if (other != info && other->teamIndex == info->teamIndex && DeckOf(*info) >= 0 && DeckOf(*other) == DeckOf(*info)) {
                    s.PushBool(true);
                    s.PushS32(DeckOf(*info));
                    return 2;
                }
            s.PushBool(false);
            s.PushNil();
            return 2;
        }
        if (!InSession() && NetCustomMatch && TeamGame()) {
            const auto& slots = LobbySlots();
            // Before a session the decks come from the slots. For the first side, the main
            // player's deck is kept in primaryDeck and compared with slot 2; the second side
            // compares slots 3 and 4.
            const int32_t a = slot.index >= 2 ? slots[2].customDeck : NetSlots().primaryDeck;
            const int32_t b = slot.index >= 2 ? slots[3].customDeck : slots[1].customDeck;
            // An unset deck is negative, so two unset decks do not count as the same.
            const bool same = a >= 0 && a == b;
            s.PushBool(same);
            if (same) s.PushS32(a);
            else s.PushNil();
            return 2;
        }
        s.PushNil();
        s.PushNil();
        return 2;
    }
    static int GetDefaultDeckUID(Lobby&, IStack& s)
    {
        s.PushU32(NetDefaultDeckUid);
        return 1;
    }
    static int ToggleWantingToSwitchTeam(Lobby&, IStack& s)
    {
        NetPlayerInfo* info = PopSlot(s).occupant;
        if (!info) return 0;
        info->wantsTeamSwitch = !info->wantsTeamSwitch;
        // The wish of a participant of this machine goes to the others (the host relays it).
        if (IsLocalKind(info->kind)) NetSendToggleSwitchSlots(*info);
        // Only the host rearranges teams, and only when a wish is turned on; taking one back
        // starts no switch.
        if (NetSlots().host && info->wantsTeamSwitch) NetSwitchTeams();
        // The slot is read after the switch, so the one marked is where the player sits by then.
        // The range check covers a player without a slot.
        if (info->lobbySlot >= 0 && info->lobbySlot < 4) LobbySlots()[size_t(info->lobbySlot)].changed = true;
        return 0;
    }
    static int SetCustomMatch(Lobby&, IStack& s)
    {
        s.PopBool(NetCustomMatch);
        // The copy in the slot state must follow the flag, because the methods here read
        // NetCustomMatch directly.
        NetSlots().customMatch = NetCustomMatch;
        return 0;
    }
    static int SetupCustomFFAMatch(Lobby&, IStack&)
    {
        SetupCustomFFA();
        return 0;
    }
    static int SetupCustom2HGMatch(Lobby&, IStack&)
    {
        SetupCustom2HG();
        return 0;
    }
    static int SetupMultiplayerFFALobby(Lobby&, IStack&)
    {
        SetupLobbyFFA();
        return 0;
    }
    static int SetupMultiplayerFFAAdHocFakeLobby(Lobby&, IStack&)
    {
        SetupLobbyFFAAdHoc();
        return 0;
    }
    static int SetupMultiplayer2HGLobby(Lobby&, IStack&)
    {
        SetupLobby2HG();
        return 0;
    }
    static int SetCustomDeckUID(Lobby&, IStack& s)
    {
        int32_t deck = 0;
        s.PopS32(deck);
        // The deck is popped before the slot, the reverse of DeckChangedInLobby. It goes only into
        // the slot's customDeck, which ShowSameDeckMessage compares; no player state changes and
        // nothing is sent.
        PopSlot(s).customDeck = deck;
        return 0;
    }
    static int IsCustomMatch(Lobby&, IStack& s)
    {
        s.PushBool(NetCustomMatch);
        return 1;
    }
    static int RefreshLobbyVisibility(Lobby&, IStack&)
    {
        // Brings the type of all slots back in line with who sits in them.
        for (LobbySlot& slot : LobbySlots()) SyncSlotTypeWithOccupant(slot);
        return 0;
    }
};

} // namespace

CNetwork_UI_Lobby_Lua::CNetwork_UI_Lobby_Lua() { g_instance = this; }
CNetwork_UI_Lobby_Lua::~CNetwork_UI_Lobby_Lua()
{
    // Clears the pointer only if it is still this object's, so destroying an older object does not
    // unregister a newer one.
    if (g_instance == this) g_instance = nullptr;
}
CNetwork_UI_Lobby_Lua* CNetwork_UI_Lobby_Lua::Instance() { return g_instance; }

// Builds one table entry from a script name and a method. LOBBY uses the method's own name as the
// script name, so renaming such a method also renames what scripts must call; LOBBY_AS keeps the
// two apart and lets several names share one function.
#define LOBBY_AS(name, fn)               \
    {                                    \
        name, nullptr, &LobbyMethods::fn \
    }
#define LOBBY(name) LOBBY_AS(#name, name)

const LuaMethodEntry<CNetwork_UI_Lobby_Lua>* CNetwork_UI_Lobby_Lua::LuaMethods()
{
    // Static, so the returned pointer stays valid. The last entry has a null name and must stay
    // last, because the table is passed on without a length and is read up to that entry.
    static const LuaMethodEntry<CNetwork_UI_Lobby_Lua> methods[] = {
        LOBBY(leavingLobby),
        LOBBY(CurrentSlotOccupied),
        LOBBY(GetPlayerName),
        LOBBY(GetPlayerAvatar),
        LOBBY(GetPlayerDeckUID),
        LOBBY(GetPlayerControllerIndex),
        LOBBY(GetServerName),
        LOBBY(GetServerContent),
        LOBBY(GetServerGameType),
        LOBBY(GetServerAITakeoverStatus),
        LOBBY(ResetServerIndex),
        LOBBY(IncrementServerIndex),
        LOBBY(DecrementServerIndex),
        LOBBY(StartGame),
        LOBBY(AreAllPlayerReady),
        LOBBY(OnTryingToKick),
        LOBBY(KickSelectedMember),
        LOBBY(InviteFriend),
        LOBBY_AS("ManageInvites", Stub),
        LOBBY(HasTeamMateJoined),
        LOBBY(JoinLocalPlayerAsTeamMate),
        LOBBY(CanLastPlayerPressJoin),
        LOBBY_AS("DisplayMyGameOnServer", ShowServer),
        LOBBY(ShowServer),
        LOBBY_AS("HideMyGameOnServer", HideServer),
        LOBBY(HideServer),
        LOBBY(IsSelected2HG),
        LOBBY(AreAllSlotsFull),
        LOBBY(IsMultiplayerCampaign),
        LOBBY(RefreshServerList),
        LOBBY(SetSlotType),
        LOBBY(IsPlayerLocal),
        LOBBY(IsMainLocalPlayer),
        LOBBY(GetPlayerType),
        LOBBY(GetIsMicrophoneActive),
        LOBBY_AS("GetIsCameraActive", FalseForSlot),
        LOBBY(GetSlotType),
        LOBBY(SetAITakeover),
        LOBBY(GetAITakeover),
        LOBBY(IsMultiplayer),
        LOBBY(GetMaxPlayers),
        LOBBY(GetNumUniqueMembers),
        LOBBY(GetNumAIPlayers),
        LOBBY(HideAIInformation),
        LOBBY(ShowGamerCard),
        LOBBY(GetHostSlot),
        LOBBY(GetMultiplayer),
        LOBBY(DeckChangedInLobby),
        LOBBY(ToggleMute),
        LOBBY(StoreCampaignDetails),
        LOBBY_AS("ClearInActiveControllers", Stub),
        LOBBY(GetPlayerAvatarID),
        LOBBY(IsMainPlayerOnline),
        LOBBY_AS("ShowSignInThing", False),
        LOBBY(DoWeShowNotOnlineDialogForLastPlayer),
        LOBBY(DoWeShowNotSignedInDialogForLastPlayer),
        LOBBY_AS("DoWeShowNotGoldDialogForLastPlayer", False),
        LOBBY_AS("DoWeShowParentalControlDialogForLastPlayer", False),
        LOBBY(SettingsChanged),
        LOBBY(ShowServerListGamerCard),
        LOBBY_AS("ShowPartySessionList", Stub),
        LOBBY(LocalPlayerSlotCheck),
        LOBBY_AS("reportLocalStats", Stub),
        LOBBY_AS("InXboxLiveParty", False),
        LOBBY(GetRankedMatchString),
        LOBBY_AS("GetIsRankedMatch", FalseForResult),
        LOBBY(SetNotReady),
        LOBBY(IsGuest),
        LOBBY_AS("CheckLastPlayerGoldAndNotGuest", True),
        LOBBY_AS("CheckLastPlayerIsGuest", False),
        LOBBY_AS("EnableLobbyDiag", Stub),
        LOBBY(CheckIfOnSameTeam),
        LOBBY(HasValidSlotID),
        LOBBY(GetActualServerIndexWithOffset),
        LOBBY(NetworkCreateSteamGuestFor2HG),
        LOBBY(CheckIfOnSameTeamAndNotLocal),
        LOBBY(CheckForLocalPlayerSameDeck),
        LOBBY(ShowSameDeckMessage),
        LOBBY(GetDefaultDeckUID),
        LOBBY(ToggleWantingToSwitchTeam),
        LOBBY(SetCustomMatch),
        LOBBY(SetupCustomFFAMatch),
        LOBBY(SetupCustom2HGMatch),
        LOBBY(SetupMultiplayerFFALobby),
        LOBBY(SetupMultiplayerFFAAdHocFakeLobby),
        LOBBY(SetupMultiplayer2HGLobby),
        LOBBY(SetCustomDeckUID),
        LOBBY(IsCustomMatch),
        LOBBY(RefreshLobbyVisibility),
        {nullptr},
    };
    return methods;
}

size_t CNetwork_UI_Lobby_Lua::MethodCount()
{
    size_t n = 0;
    // Stops at the null name, so the closing entry is not counted.
    for (const LuaMethodEntry<CNetwork_UI_Lobby_Lua>* m = LuaMethods(); m->name; ++m) ++n;
    return n;
}

} // namespace NET
