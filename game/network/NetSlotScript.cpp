// The lobby seats' script object.
#include "game/network/NetSlotScript.h"

#include "engine/data/TextTable.h"
#include "engine/net/DataDist.h"
#include "engine/script/LuaStack.h"
#include "engine/sound/VoiceChat.h"
#include "game/network/NetConstants.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetScript.h"
#include "game/network/NetTextChat.h"
#include "game/network/NetVoice.h"
#include "rules/cards/Deck.h"

#include <memory>
#include <string>

namespace NET {

namespace {

// Gives the menu scripts access to the four lobby seats and publishes the network game's script
// objects to a Lua state. A script call reaches a SlotMethods function through the LuaMethods
// table; those that concern one seat fetch it with PopSlot, then read it, change it or hand it to
// the lobby code. What a seat shows is worked out from its occupant by the NetSlot functions.
// Publishing first creates the objects that have no instance yet, and the release function
// destroys only those created here. This pointer names the slot object constructed last, or null.
CNet_Slot_Callback* g_instance = nullptr;

constexpr const char* LOCKED_DECK_IMAGE = "Art_Assets\\Textures\\decks\\q77_locked";
constexpr const char* RANDOM_DECK_IMAGE = "Art_Assets\\frontend\\q77_deck_random";
constexpr const char* RANDOM_PORTRAIT = "Art_Assets\\frontend\\random";
constexpr const char* PLACEHOLDER_PORTRAIT = "Art_Assets\\Textures\\starwardens\\backplates\\backplate_placeholder";

// Turns each character into one byte, with '?' for anything beyond ASCII, so an image name
// containing such a character no longer matches its original spelling.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

bool IsComputer(const NetPlayerInfo& info) { return info.kind == NET_LOCAL_AI || info.kind == NET_REMOTE_AI; }
// Defined as the opposite of IsComputer, so a kind added later counts as human until it is listed
// there.
bool IsHuman(const NetPlayerInfo& info) { return !IsComputer(info); }
// Tests a single bit, so other flags may be set too: 0x05 is random, 0x01 is not. An occupant
// without state counts as not random.
bool DeckIsRandom(const NetPlayerInfo& info) { return info.state && (info.state->deckFlags & 0x04); }

// The seat of the slot number the script gave (1-4); anything else is refused as a mismatched
// argument.
LobbySlot& PopSlot(IStack& stack)
{
    // Starting at 0, which is out of range, means a pop that leaves it untouched is refused below.
    int32_t number = 0;
    stack.PopS32(number);
    // The index below relies on Error not returning: 0 less one, as a size_t, would be a huge
    // index.
    if (number < 1 || number > 4) stack.Error(" parameter mismatch or too few parameters [expected slot 1-4]");
    // Script slot 1 is seat 0. The result is a reference, so callers change the lobby's own seat.
    return LobbySlots()[size_t(number - 1)];
}

// A human who is the only human participant of its machine may ask to switch teams.
bool EligibleToSwitch(const NetPlayerInfo& info)
{
    if (!IsHuman(info)) return false;
    // Stays null for a local player, whose machine is settled by its kind alone, and for a remote
    // one whose member is not known.
    const qvDDMember* machine = IsLocalKind(info.kind) ? nullptr : NetGetPlayerHandle(info);
    for (const NetPlayerInfo* other : NetPlayerList()) {
        // Skips the player itself, computer players, and humans on the other side of the
        // local/remote divide, who cannot share its machine.
        if (other == &info || !IsHuman(*other) || IsLocalKind(other->kind) != IsLocalKind(info.kind)) continue;
        // Two humans of this machine, or two of one remote member.
        if (IsLocalKind(info.kind) || (machine && NetGetPlayerHandle(*other) == machine)) return false;
    }
    // Also reached by a remote human with no known member, since a null machine matches nobody.
    return true;
}

// Each function returns the number of values it pushed for the script, so adding or removing a
// push means changing the return value too. The object argument goes unused because the state
// lives in the lobby seats.
struct SlotMethods {
    static int UpdateSlot(CNet_Slot_Callback&, IStack& stack)
    {
        // Only reports the flag. It stays set until UpdateSlotDetails fetches the details or
        // SetUpdateDisplay changes it, so asking twice loses nothing.
        stack.PushBool(PopSlot(stack).changed);
        return 1;
    }
    static int UpdateSlotDetails(CNet_Slot_Callback&, IStack& stack)
    {
        LobbySlot& slot = PopSlot(stack);
        const NetSlotDetails details = NetSlotDetailsOf(slot);
        // The script receives the four results in this order: has details, portrait, deck name,
        // deck image.
        stack.PushBool(details.hasDetails);
        stack.PushString(details.portraitImage);
        stack.PushWideStringAsWidestr(details.deckName);
        stack.PushString(details.deckImage);
        // Fetching the details counts as having shown them, so UpdateSlot answers false until the
        // seat is marked changed again.
        slot.changed = false;
        return 4;
    }
    static int OpenSlot(CNet_Slot_Callback&, IStack&)
    {
        NetChangeMaxPlayers(+1);
        return 0;
    }
    static int CloseSlot(CNet_Slot_Callback&, IStack&)
    {
        NetChangeMaxPlayers(-1);
        return 0;
    }
    static int SwitchToPublic(CNet_Slot_Callback&, IStack& stack)
    {
        SlotSwitchToPublic(PopSlot(stack));
        return 0;
    }
    static int SwitchToPrivate(CNet_Slot_Callback&, IStack& stack)
    {
        SlotSwitchToPrivate(PopSlot(stack));
        return 0;
    }
    static int SwitchToClosed(CNet_Slot_Callback&, IStack& stack)
    {
        SlotSwitchToClosed(PopSlot(stack));
        return 0;
    }
    static int SwitchToAI(CNet_Slot_Callback&, IStack& stack)
    {
        SlotSwitchToAI(PopSlot(stack));
        return 0;
    }
    static int CloseAISlot(CNet_Slot_Callback&, IStack& stack)
    {
        LobbySlot& slot = PopSlot(stack);
        // The seat's index comes from its distance to the first one, which needs the seats stored
        // contiguously: script slot 3 gives index 2.
        NetRemoveComputerPlayer(int32_t(&slot - LobbySlots().data()));
        NetChangeMaxPlayers(-1);
        return 0;
    }
    static int ToggleStatus(CNet_Slot_Callback&, IStack&)
    {
        NetToggleReady();
        return 0;
    }
    static int ShowToggleStatusOption(CNet_Slot_Callback&, IStack& stack)
    {
        const NetPlayerInfo* info = PopSlot(stack).occupant;
        stack.PushBool(info && IsLocalKind(info->kind));
        return 1;
    }
    static int IsPlayerReady(CNet_Slot_Callback&, IStack& stack)
    {
        const NetPlayerInfo* info = PopSlot(stack).occupant;
        // State 3 is the one that counts as ready; an empty seat answers false.
        stack.PushBool(info && info->netState == 3);
        return 1;
    }
    static int GetMicrophoneStatus(CNet_Slot_Callback&, IStack& stack)
    {
        stack.PushS32(NetSlotMicrophoneStatus(PopSlot(stack)));
        return 1;
    }
    static int GetCameraStatus(CNet_Slot_Callback&, IStack& stack)
    {
        stack.PushS32(NetSlotCameraStatus(PopSlot(stack)));
        return 1;
    }
    static int HideSlotInformation(CNet_Slot_Callback&, IStack& stack)
    {
        stack.PushBool(PopSlot(stack).hideAIDetails);
        return 1;
    }
    static int HideDeckInformation(CNet_Slot_Callback&, IStack& stack)
    {
        stack.PushBool(PopSlot(stack).opponentHuman);
        return 1;
    }
    static int SetUpdateDisplay(CNet_Slot_Callback&, IStack& stack)
    {
        LobbySlot& slot = PopSlot(stack);
        // The slot number is popped before this flag, so the order of the two pops must match the
        // script's call.
        bool on = false;
        stack.PopBool(on);
        slot.changed = on;
        return 0;
    }
    static int GetSwitchTeamStatus(CNet_Slot_Callback&, IStack& stack)
    {
        const NetPlayerInfo* info = PopSlot(stack).occupant;
        if (!info) {
            // Two nils keep the result count at two, so the script can unpack an empty seat like
            // an occupied one.
            stack.PushNil();
            stack.PushNil();
            return 2;
        }
        std::wstring name = info->name;
        // An occupant without a name is shown under the main player's name; without player data
        // the name stays empty.
        if (name.empty() && NetPlayerData()) name = NetPlayerData()->MainPlayerName();
        stack.PushBool(info->wantsTeamSwitch != 0);
        stack.PushWideStringAsWidestr(name);
        return 2;
    }
    static int EligibleToSwitchTeam(CNet_Slot_Callback&, IStack& stack)
    {
        const NetPlayerInfo* info = PopSlot(stack).occupant;
        // An empty seat answers true, as there is no occupant to rule it out.
        stack.PushBool(!info || EligibleToSwitch(*info));
        return 1;
    }
};

} // namespace

// Gives -1 for an empty or computer seat, 0 for camera off, 1 for on and 2 for on while the player
// is voice-muted. Muting does not show while the camera is off.
int32_t NetSlotCameraStatus(const LobbySlot& slot)
{
    const NetPlayerInfo* info = slot.occupant;
    if (!info || IsComputer(*info)) return -1;
    if (!info->cameraOn) return 0;
    return info->voiceMuted ? 2 : 1;
}

// Gives -1 for an empty or computer seat, 4 without a microphone, 5 without one and muted, 3
// muted, 2 talking and 1 silent. The mute test comes before the talking test, so a muted player
// never shows as talking; without a voice chat the answer is 1.
int32_t NetSlotMicrophoneStatus(const LobbySlot& slot)
{
    const NetPlayerInfo* info = slot.occupant;
    if (!info || IsComputer(*info)) return -1;
    if (!info->hasMicrophone) return info->voiceMuted ? 5 : 4;
    if (info->voiceMuted) return 3;
    QV::IVoiceChat* chat = NetVoiceChat();
    return chat && chat->IsTalking(NetVoiceRecord(*info)) ? 2 : 1;
}

NetSlotDetails NetSlotDetailsOf(const LobbySlot& slot)
{
    NetSlotDetails out;
    out.portraitImage = PLACEHOLDER_PORTRAIT;
    const NetPlayerInfo* info = slot.occupant;
    // An empty seat returns early with only the placeholder portrait filled in.
    if (!slot.occupied || !info) return out;
    // Either flag hides the deck, whether it is a computer's or a human opponent's.
    const bool hidden = slot.hideAIDetails || slot.opponentHuman;
    const bool random = DeckIsRandom(*info);
    // A borrowed pointer: the occupant's state still owns the deck, so it must not be kept beyond
    // this call.
    const VOR::CDeckDefinition* deck = info->state ? info->state->deck.get() : nullptr;
    // The deck's name: "RANDOM_DECK" for a random one, never an opponent's hidden deck.
    if (!hidden) out.deckName = random ? L"RANDOM_DECK" : (info->state ? info->state->deckName : std::wstring());
    // The deck's image: locked while hidden or in a sealed game.
    if (hidden || NetGameType == 10) out.deckImage = LOCKED_DECK_IMAGE;
    else if (random) out.deckImage = RANDOM_DECK_IMAGE;
    else if (deck && !deck->GetDeckBoxImage().empty()) out.deckImage = "Art_Assets\\Textures\\Decks\\" + Narrow(deck->GetDeckBoxImage());
    else out.deckImage = LOCKED_DECK_IMAGE;
    // Tests hideAIDetails once more because this portrait would give away that a hidden computer
    // player has a random deck.
    if (!slot.hideAIDetails && IsComputer(*info) && random) out.portraitImage = RANDOM_PORTRAIT;
    // A hidden deck still counts as having details, so the script gets the locked image and an
    // empty name.
    out.hasDetails = hidden || random || deck != nullptr;
    return out;
}

CNet_Slot_Callback::CNet_Slot_Callback() { g_instance = this; }
CNet_Slot_Callback::~CNet_Slot_Callback()
{
    // If a newer object has taken over the pointer, destroying the older one must not clear it.
    if (g_instance == this) g_instance = nullptr;
}
CNet_Slot_Callback* CNet_Slot_Callback::Instance() { return g_instance; }

// The script name is the function's own name, so renaming a SlotMethods function also renames what
// scripts must call.
#define SLOT_METHOD(name)                  \
    {                                      \
#name, nullptr, &SlotMethods::name \
    }

const LuaMethodEntry<CNet_Slot_Callback>* CNet_Slot_Callback::LuaMethods()
{
    // Static, so the returned pointer stays valid. The entry with a null name ends the table and
    // must stay last, because MethodCount stops there.
    static const LuaMethodEntry<CNet_Slot_Callback> methods[] = {
        SLOT_METHOD(UpdateSlot),
        SLOT_METHOD(UpdateSlotDetails),
        SLOT_METHOD(OpenSlot),
        SLOT_METHOD(CloseSlot),
        SLOT_METHOD(SwitchToPublic),
        SLOT_METHOD(SwitchToPrivate),
        SLOT_METHOD(SwitchToClosed),
        SLOT_METHOD(SwitchToAI),
        SLOT_METHOD(CloseAISlot),
        SLOT_METHOD(ToggleStatus),
        SLOT_METHOD(ShowToggleStatusOption),
        SLOT_METHOD(IsPlayerReady),
        SLOT_METHOD(GetMicrophoneStatus),
        SLOT_METHOD(GetCameraStatus),
        SLOT_METHOD(HideSlotInformation),
        SLOT_METHOD(HideDeckInformation),
        SLOT_METHOD(SetUpdateDisplay),
        SLOT_METHOD(GetSwitchTeamStatus),
        SLOT_METHOD(EligibleToSwitchTeam),
        {nullptr},
    };
    return methods;
}

namespace {

// The network game's own objects when the front end made none; freed at the network shut-down.
std::unique_ptr<CNet_Slot_Callback> s_ownSlots;
std::unique_ptr<CNetwork_UI_Lua> s_ownUi;
std::unique_ptr<CNetwork_UI_Lobby_Lua> s_ownLobby;

} // namespace

void NetPublishScriptObjects(lua_State* L)
{
    if (!L) return;
    // The constructor registers the new object, so Instance() is no longer null when it is
    // published below. Publishing again, perhaps to another state, reuses it.
    if (!CNet_Slot_Callback::Instance()) s_ownSlots = std::make_unique<CNet_Slot_Callback>();
    if (!CNetwork_UI_Lua::Instance()) s_ownUi = std::make_unique<CNetwork_UI_Lua>();
    if (!CNetwork_UI_Lobby_Lua::Instance()) s_ownLobby = std::make_unique<CNetwork_UI_Lobby_Lua>();
    // The ranked match's title for "GetRankedMatchString", from the text tables once they exist.
    NetLobbyScriptHooks& lobby = NetLobbyScriptHooksTable();
    // Loads only while both texts are empty, so a title already set is kept and a load that found
    // no tables is tried again at the next publish.
    if (lobby.rankedMatchTitle.empty() && lobby.minusText.empty()) NetReloadScriptTexts();
    QV::CLuaStack stack(L);
    CNet_Slot_Callback::Instance()->Publish(stack);
    CNetwork_UI_Lua::Instance()->Publish(stack);
    CNetwork_UI_Lobby_Lua::Instance()->Publish(stack);
    NetChatEnsureScriptObject().Publish(stack);
    NetPublishConstants(L);
    NetPublishPlayerTypes(L);
}

void NetReloadScriptTexts()
{
    // Without text tables the old texts stay; with them, both are overwritten even if already set.
    if (!qv_TextTable_Instance()) return;
    NetLobbyScriptHooks& lobby = NetLobbyScriptHooksTable();
    lobby.rankedMatchTitle = qv_TextTable_Find(L"RANKED_MATCH_TITLE");
    lobby.minusText = qv_TextTable_Find(L"MINUS");
}

// Objects the front end made are not touched, and a second call does nothing. Releasing the slot
// object clears its instance pointer, so a later publish creates a new one.
void NetReleaseScriptObjects()
{
    s_ownLobby.reset();
    s_ownUi.reset();
    s_ownSlots.reset();
}

size_t CNet_Slot_Callback::MethodCount()
{
    size_t n = 0;
    for (const LuaMethodEntry<CNet_Slot_Callback>* m = LuaMethods(); m->name; ++m) ++n;
    return n;
}

} // namespace NET
