// The lobby's script objects driven from a headless script state as the menus drive them:
// every method called with valid arguments, the values it pushes (nil told from false), and the
// parameter-mismatch error for a missing, mistyped or out-of-range argument.
#include "game/network/NetScript.h"
#include "game/network/NetSlotScript.h"
#include "game/network/NetTextChat.h"

#include "engine/data/TextTable.h"
#include "engine/net/DataDist.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "engine/sound/VoiceChat.h"
#include "game/network/NetHosting.h"
#include "game/network/NetJoinById.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetResults.h"
#include "game/network/NetSetupMessages.h"
#include "game/network/NetVoice.h"
#include "game/network/NetWaitingScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace NET;

// A script state of its own; Call shows every result of a call, comma separated, with nil and
// false told apart.
class MenuScript {
public:
    // The constructor opens the standard libraries, registers the wide-string type that the chat
    // tests build with `widestr(...)`, and defines `show`. All of that is in place before an
    // object is published or a call is made.
    MenuScript() : L(state.GetLuaThread())
    {
        luaL_openlibs(L);
        qv_Lua_RegisterWideString(L);
        // `show` counts its arguments with `select('#', ...)`, so a nil in the middle or at the
        // end still gets its place in the text. The inner parentheses cut `select(i, ...)` down to
        // one value. A method that pushes nil and false reads as "nil,false", and one that pushes
        // nothing reads as the empty string.
        Eval("function show(...) local out = {} for i = 1, select('#', ...) do out[#out + 1] = tostring((select(i, ...))) end "
             "return table.concat(out, ',') end");
    }
    // Publishes an object into this state through a stack wrapper that lives only for the call.
    // Each fixture passes one of its own members or the chat's script object, so script calls land
    // on the very object the test inspects.
    template <class T>
    void Publish(T& object)
    {
        QV::CLuaStack stack(L);
        object.Publish(stack);
    }
    // Runs a piece of script and returns its one result as text. A load or run-time error comes
    // back as text starting with "ERR:" and does not fail the test by itself, so a test can assert
    // on it. Exactly one result is asked for, so a chunk that returns nothing gives "nil". The
    // stack is emptied before and after, which keeps one call's leftovers out of the next.
    std::string Eval(const std::string& code)
    {
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=menu");
        if (status == 0) status = qv_Lua_PCall(L, 0, 1, 0);
        std::string out;
        if (status != 0) {
            out = std::string("ERR:") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            lua_getglobal(L, "tostring");
            // The result is at index 1 and `tostring` has just been pushed above it. Moving the
            // function to index 1 shifts the result to 2, which is the order `lua_call` needs: the
            // function below its argument.
            lua_insert(L, 1);
            lua_call(L, 1, 1);
            out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        }
        lua_settop(L, 0);
        return out;
    }
    // The call is pasted into script source, so arguments are written as the script language
    // writes them, with strings in their own quotes. Wrapping it in `show` is what lets a method
    // with several results, or with none, be compared as one string.
    std::string Call(const std::string& object, const std::string& call) { return Eval("return show(" + object + ":" + call + ")"); }

    // This must stay declared before `L`: members are initialised in declaration order, and the
    // constructor takes `L` out of `state`.
    QV::CLuaState state;
    lua_State* L;
};

// Both halves are needed. The prefix shows that the call raised an error and did not merely return
// text with those words in it. The phrase tells an argument refusal from other errors, such as
// calling a method that does not exist.
bool IsMismatch(const std::string& result) { return result.rfind("ERR:", 0) == 0 && result.find("parameter mismatch") != std::string::npos; }

// A voice chat whose one adjustable answer is `talking`, which it gives for whichever player is
// asked about. Mute and voice presence are read from the player record itself and are false for a
// null player. The remaining calls do nothing, so no recording device is needed.
class TalkingVoice final : public QV::IVoiceChat {
public:
    void SetOwner(void*, int) override {}
    void AddPlayer(QV::qvVoicePlayer*) override {}
    void RemovePlayer(QV::qvVoicePlayer*) override {}
    void ReceivePacket(const uint8_t*, size_t, int) override {}
    void Update(float) override {}
    int StartRecording() override { return 0; }
    void StopRecording() override {}
    bool IsRecording() override { return false; }
    bool IsTalking(const QV::qvVoicePlayer*) override { return talking; }
    bool HasVoice(const QV::qvVoicePlayer* p) override { return p && p->voiceFlag; }
    void SetPushToTalkControl(int, int) override {}
    void ClearPushToTalk() override {}
    void SetMuted(QV::qvVoicePlayer* p, bool muted, int) override { p->muted = muted; }
    bool IsMuted(const QV::qvVoicePlayer* p) override { return p && p->muted; }
    bool talking = false;
};

// Drives the slot object against the process-wide player, slot and hook tables. Because those
// outlive a test, they are emptied both before and after each one. Script calls number the slots
// from 1, while `Seat` and `LobbySlots()` count from 0.
class NetSlotScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        menu.Publish(slots);
    }
    void TearDown() override
    {
        // The voice chat a test installs is a local of the test body and is already gone by now,
        // so the global pointer to it is dropped before the tables are reset.
        NetSetVoiceChat(nullptr);
        Reset();
    }
    static void Reset()
    {
        NetClearPlayers();
        NetResetAllSlots();
        NetSlots() = {};
        NetSlotHooksTable() = {};
    }
    // Fills one lobby slot and returns the new player for the test to adjust. Local kinds get
    // index 0 and the others the remote index. Both `occupant` and `occupied` are set, since the
    // slot record keeps them separately. `Seat(1, ...)` is the slot that scripts call 2.
    NetPlayerInfo* Seat(int slot, uint32_t kind)
    {
        NetPlayerInfo* info = NetPlayerInfo::Init(IsLocalKind(kind) ? 0 : NET_REMOTE_INDEX, kind, nullptr, 0, slot);
        LobbySlots()[size_t(slot)].occupant = info;
        LobbySlots()[size_t(slot)].occupied = true;
        return info;
    }
    std::string Slot(const std::string& call) { return menu.Call("NetSlot", call); }

    MenuScript menu;
    CNet_Slot_Callback slots;
};

// Pins the method table's size and order, then calls each method on a lobby with nobody in it.
// Adding a method means changing the count, the name list, the loop bound and the rows together.
TEST_F(NetSlotScriptTest, EveryMethodIsBoundInTableOrderAndAnEmptySlotAnswersNone)
{
    EXPECT_EQ(CNet_Slot_Callback::MethodCount(), 19u);
    EXPECT_EQ(CNet_Slot_Callback::Instance(), &slots);
    const char* names[] = {"UpdateSlot", "UpdateSlotDetails", "OpenSlot", "CloseSlot", "SwitchToPublic",
                           "SwitchToPrivate", "SwitchToClosed", "SwitchToAI", "CloseAISlot", "ToggleStatus",
                           "ShowToggleStatusOption", "IsPlayerReady", "GetMicrophoneStatus", "GetCameraStatus",
                           "HideSlotInformation", "HideDeckInformation", "SetUpdateDisplay", "GetSwitchTeamStatus",
                           "EligibleToSwitchTeam"};
    for (size_t i = 0; i < 19; ++i) EXPECT_STREQ(CNet_Slot_Callback::LuaMethods()[i].name, names[i]);

    // The rows run from top to bottom on the same lobby, so their order matters. `UpdateSlot(1)`
    // answers false at first, then true once `SetUpdateDisplay(1, true)` has marked the slot. The
    // two trailing commas in the `UpdateSlotDetails` row stand for two empty strings, so four
    // values come back even for an empty slot.
    struct Row {
        const char* call;
        const char* result;
    } rows[] = {
        {"UpdateSlot(1)", "false"},
        {"UpdateSlotDetails(2)", "false,Art_Assets\\Textures\\starwardens\\backplates\\backplate_placeholder,,"},
        {"ShowToggleStatusOption(3)", "false"},
        {"IsPlayerReady(4)", "false"},
        {"GetMicrophoneStatus(1)", "-1"},
        {"GetCameraStatus(1)", "-1"},
        {"HideSlotInformation(1)", "false"},
        {"HideDeckInformation(1)", "false"},
        {"GetSwitchTeamStatus(1)", "nil,nil"},
        {"EligibleToSwitchTeam(1)", "true"},
        {"SetUpdateDisplay(1, true)", ""},
        {"UpdateSlot(1)", "true"},
        {"ToggleStatus()", ""},
        {"OpenSlot()", ""},
        {"CloseSlot()", ""},
        {"CloseAISlot(1)", ""},
        {"SwitchToPublic(1)", ""},
        {"SwitchToPrivate(2)", ""},
        {"SwitchToClosed(3)", ""},
        {"SwitchToAI(4)", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(Slot(r.call), r.result) << r.call;
}

// Slots are accepted from 1 to 4, so 0 and 5 test both edges, beside a negative number, a large
// one, a missing argument, a string and nil. The two bad `SetUpdateDisplay` calls name a valid
// slot and fail on the second argument alone.
TEST_F(NetSlotScriptTest, MissingMistypedAndOutOfRangeSlotsRaiseTheParameterError)
{
    for (const char* call : {"UpdateSlot()", "UpdateSlot('one')", "UpdateSlot(0)", "UpdateSlot(5)", "GetCameraStatus(-1)",
                             "UpdateSlotDetails(9)", "SetUpdateDisplay(1)", "SetUpdateDisplay(1, 'yes')", "SwitchToAI(5)",
                             "CloseAISlot(0)", "EligibleToSwitchTeam(100)", "GetSwitchTeamStatus(nil)"})
        EXPECT_TRUE(IsMismatch(Slot(call))) << call << ": " << Slot(call);
    // Slot 1 is the one the two refused `SetUpdateDisplay` calls named. A method that wrote the
    // mark before checking its second argument would leave it set here.
    EXPECT_FALSE(LobbySlots()[0].changed) << "a refused call changes nothing";
}

TEST_F(NetSlotScriptTest, CameraAndMicrophoneCodes)
{
    TalkingVoice voice;
    NetSetVoiceChat(&voice);
    NetPlayerInfo* human = Seat(1, NET_REMOTE_HUMAN);
    Seat(2, NET_LOCAL_AI);
    // The camera answers 0 when off, 1 when on, and 2 when on while the player is muted; the last
    // row shows that muting does not change the code of a camera that is off. The microphone
    // answers 1 when present, 2 when talking and 3 when muted. Without a microphone it answers 4,
    // or 5 if the player is also muted.
    struct Row {
        bool camera, microphone, muted, talking;
        int camCode, micCode;
    } rows[] = {
        {false, true, false, false, 0, 1},
        {true, true, false, false, 1, 1},
        {true, true, false, true, 1, 2},
        {true, true, true, true, 2, 3}, // muted wins over talking
        {false, false, false, false, 0, 4},
        {false, false, true, false, 0, 5},
    };
    // One seated player is rewritten for each row, so all four inputs must be set every time or a
    // value from the row before would leak in. Talking is asked of the voice chat; the other three
    // live on the player.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.camera << r.microphone << r.muted << r.talking);
        human->cameraOn = r.camera;
        human->hasMicrophone = r.microphone;
        human->voiceMuted = r.muted;
        voice.talking = r.talking;
        EXPECT_EQ(Slot("GetCameraStatus(2)"), std::to_string(r.camCode));
        EXPECT_EQ(Slot("GetMicrophoneStatus(2)"), std::to_string(r.micCode));
    }
    EXPECT_EQ(Slot("GetCameraStatus(3)"), "-1") << "a computer player";
    EXPECT_EQ(Slot("GetMicrophoneStatus(3)"), "-1");
}

// Seats a local human, a remote human and a computer of this machine, then reads the same answers
// for each. In these rows a `netState` of 3 reads as ready and 2 as not ready. The switch status
// gives the wish first and the player's name second.
TEST_F(NetSlotScriptTest, OccupantsReadinessSwitchWishAndDetails)
{
    NetPlayerInfo* me = Seat(0, NET_LOCAL_HUMAN);
    me->name = L"Wren";
    me->netState = 3;
    me->wantsTeamSwitch = 1;
    NetPlayerInfo* them = Seat(1, NET_REMOTE_HUMAN);
    them->name = L"Oakes";
    them->netState = 2;
    NetPlayerInfo* computer = Seat(2, NET_LOCAL_AI);
    computer->state->deckFlags = 0x04; // a random deck
    EXPECT_EQ(Slot("ShowToggleStatusOption(1)"), "true");
    EXPECT_EQ(Slot("ShowToggleStatusOption(2)"), "false");
    EXPECT_EQ(Slot("ShowToggleStatusOption(3)"), "true") << "a computer of this machine";
    EXPECT_EQ(Slot("IsPlayerReady(1)"), "true");
    EXPECT_EQ(Slot("IsPlayerReady(2)"), "false");
    EXPECT_EQ(Slot("GetSwitchTeamStatus(1)"), "true,Wren");
    EXPECT_EQ(Slot("GetSwitchTeamStatus(2)"), "false,Oakes");
    EXPECT_EQ(Slot("EligibleToSwitchTeam(1)"), "true");
    EXPECT_EQ(Slot("EligibleToSwitchTeam(3)"), "false") << "a computer never switches";
    // A second human at the same machine makes neither eligible.
    NetPlayerInfo* partner = Seat(3, NET_LOCAL_HUMAN);
    // Eligibility depends on who else is seated, not just on the slot asked about. Slot 1 answered
    // true a few lines earlier and turns false once the second local human sits down, so the
    // earlier check has to come before that seating.
    EXPECT_EQ(Slot("EligibleToSwitchTeam(1)"), "false");
    EXPECT_EQ(Slot("EligibleToSwitchTeam(4)"), "false");
    (void)partner;

    // Details: a random computer deck, then the same seat hidden; the call clears the mark.
    LobbySlots()[2].changed = true;
    // The leading value is not the changed mark. It is true here and again in the second details
    // call, although `UpdateSlot` has answered false in between; for an empty slot it is false.
    // The other three are the backplate, the deck name and the deck picture.
    EXPECT_EQ(Slot("UpdateSlotDetails(3)"), "true,Art_Assets\\frontend\\random,RANDOM_DECK,Art_Assets\\frontend\\q77_deck_random");
    EXPECT_EQ(Slot("UpdateSlot(3)"), "false");
    // Only the hiding flag changes, and the deck is still the random one. The next details call
    // must therefore swap the random art for the placeholder and the locked picture and leave the
    // deck name empty, so that nothing tells which deck it is.
    LobbySlots()[2].hideAIDetails = true;
    EXPECT_EQ(Slot("HideSlotInformation(3)"), "true");
    EXPECT_EQ(Slot("UpdateSlotDetails(3)"),
              "true,Art_Assets\\Textures\\starwardens\\backplates\\backplate_placeholder,,Art_Assets\\Textures\\decks\\q77_locked");
    LobbySlots()[1].opponentHuman = true;
    EXPECT_EQ(Slot("HideDeckInformation(2)"), "true");
}

// Starts with a limit of 2 out of 4 and walks it to both ends. `CloseSlot` goes 2 to 1 and then
// stays at 1; `OpenSlot` goes to 2, 3 and 4 and then stays at 4.
TEST_F(NetSlotScriptTest, ClosingAndOpeningPlacesStaysWithinOneAndTheMaximumAndAlwaysPublishes)
{
    int published = 0;
    NetSlotHooksTable().maxPlayersChanged = [&] { ++published; };
    NetSlots().inSession = true;
    NetSlots().maxPlayers = 4;
    NetSlots().currentMaxPlayers = 2;
    struct Row {
        const char* call;
        int limit;
    } rows[] = {{"CloseSlot()", 1}, {"CloseSlot()", 1}, {"OpenSlot()", 2}, {"OpenSlot()", 3}, {"OpenSlot()", 4}, {"OpenSlot()", 4}};
    for (const Row& r : rows) {
        EXPECT_EQ(Slot(r.call), "") << r.call;
        EXPECT_EQ(NetSlots().currentMaxPlayers, r.limit) << r.call;
    }
    // Six calls give six notices, although only four of them moved the limit. The two that were
    // stopped at an end still publish it.
    EXPECT_EQ(published, 6);
    // Closing a computer's seat removes the computer and closes a place.
    NetPlayerInfo* computer = Seat(3, NET_LOCAL_AI);
    (void)computer;
    // Script slot 4 is index 3, where the computer was just seated. Two effects are checked: the
    // seat loses its occupant, and the limit that the rows left at 4 drops to 3.
    EXPECT_EQ(Slot("CloseAISlot(4)"), "");
    EXPECT_EQ(LobbySlots()[3].occupant, nullptr);
    EXPECT_EQ(NetSlots().currentMaxPlayers, 3);
}

// ---- "net" ------------------------------------------------------------------------------------

class NetUiScriptTest : public ::testing::Test {
protected:
    // Replaces the session work behind the menu object with hooks that write a line into `calls`
    // and return a fixed status. The lambdas use the comma operator: `push_back` runs first, and
    // the value after the comma is what is returned. The hooks that only answer, such as `isHost`,
    // leave no trace, so they do not disturb the lists the tests compare.
    void SetUp() override
    {
        NetClearPlayers();
        NetResetAllSlots();
        NetScriptHooksTable() = {};
        NetScriptHooksTable().hostGame = [this] { return calls.push_back("host"), 1; };
        NetScriptHooksTable().startConnection = [this] { return calls.push_back("connect"), connectResult; };
        NetScriptHooksTable().findGames = [this](uint32_t flags) { return calls.push_back("find " + std::to_string(flags)), 2; };
        // Entries count from 1, so entry 1 takes `joinResults[0]`. Past the end of the list the
        // last result repeats: with {5, 5, 7}, entry 2 gives 5 and entry 4 would give 7. With no
        // results set, every join gives 5.
        NetScriptHooksTable().joinGame = [this](uint32_t flags, int32_t entry) {
            calls.push_back("join " + std::to_string(flags) + " " + std::to_string(entry));
            return joinResults.empty() ? 5 : joinResults[std::min(joinResults.size() - 1, size_t(entry - 1))];
        };
        NetScriptHooksTable().pollJoin = [] { return 28; };
        NetScriptHooksTable().isHost = [] { return true; };
        // Each frame lasts half a second, a value a float holds exactly, so the join timer's count
        // can be checked without rounding.
        NetScriptHooksTable().frameSeconds = [] { return 0.5f; };
        menu.Publish(ui);
    }
    // These globals outlive the fixture. The hooks capture `this`, so they must be dropped before
    // the object goes, and the match type, game type and joined count are put back to 0 for the
    // tests that follow.
    void TearDown() override
    {
        NetScriptHooksTable() = {};
        NetClearPlayers();
        NetResetAllSlots();
        NetMatchType = 0;
        NetGameType = 0;
        NetJoinedPlayerCount = 0;
    }
    std::string Net(const std::string& call) { return menu.Call("net", call); }

    MenuScript menu;
    CNetwork_UI_Lua ui;
    std::vector<std::string> calls;
    std::vector<int> joinResults;
    // A status of 0 lets the search after the connection go ahead. Any other value set by a test
    // is pushed to the script as the result, and the search is skipped.
    int connectResult = 0;
};

// Calls the panels' methods with valid arguments. The rows share state: the setters come just
// before the getters that read them back, and the joined count of 3 set beforehand returns as the
// second value of `JoinSession(4, false)`, which reads "5,3".
TEST_F(NetUiScriptTest, EveryMethodAnswersAsThePanelsExpect)
{
    EXPECT_EQ(CNetwork_UI_Lua::MethodCount(), 38u);
    NetPlayerInfo* p = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    p->name = L"Oakes";
    LobbySlots()[1].occupant = p;
    NetJoinedPlayerCount = 3;
    struct Row {
        const char* call;
        const char* result;
    } rows[] = {
        {"HostMatch(0)", "1"},
        {"SetNetworkMatchType(1)", ""},
        {"GetNetMatchType()", "1"},
        {"SetGameType(5)", ""},
        {"GetGameType()", "5"},
        {"IsHost()", "true"},
        {"IsClient()", "false"},
        {"GetPlayerNameByNetID(2)", "Oakes"},
        {"GetPlayerNameByNetID(1)", "nil"},
        {"IsMultiplayerGame()", "false"},
        {"CameraEnableChange()", ""},
        {"CameraZoomChange()", ""},
        {"ShowGCSetup()", ""},
        {"GetGCSetupState()", "nil"},
        {"GCReadyForClients()", ""},
        {"GetJoiningResult()", "28"},
        {"DoPostJoinProcessing()", ""},
        {"VoiceChat_Enable()", ""},
        {"VoiceChat_Disable()", ""},
        {"VoiceChat_EnablePushToTalk()", ""},
        {"VoiceChat_DisablePushToTalk()", ""},
        {"VoiceChat_IsPushToTalkActive()", ""},
        {"VoiceChat_TogglePushToTalk()", ""},
        {"IsVoiceChatEnabled()", "false"},
        {"DeviceSupportsBluetooth()", "false"},
        {"StartWireless()", ""},
        {"StartAdHocMatch()", ""},
        {"JoinAdHocMatch()", ""},
        {"EnableDiscovery()", ""},
        {"AdHocReadyForClients()", ""},
        {"GetCurrentAdHocState()", "0"},
        {"SetProcessingInviteFlag(true)", ""},
        {"CheckMainPlayersOnlineStatus()", ""},
        {"JoinSession(4, false)", "5,3"},
    };
    // The hook returns 7, yet `DoPostJoinProcessing()` is expected to push nothing. The status
    // stays on this side, and the call is seen only through the "finish" entry in `calls`.
    NetScriptHooksTable().finishJoin = [this] { return calls.push_back("finish"), 7; };
    for (const Row& r : rows) EXPECT_EQ(Net(r.call), r.result) << r.call;
    EXPECT_TRUE(NetProcessingInvite);
    // The full list is compared, so a method that reached a recorded hook unexpectedly would fail
    // here. A join with the automatic form off passes flags 0 and the caller's own entry, 4.
    EXPECT_EQ(calls, (std::vector<std::string>{"host", "finish", "join 0 4"}));
    // The automatic join starts the connection, forgets a mentor join and the joined count.
    NetResultState().mentorJoin = true;
    EXPECT_EQ(Net("JoinSessionAutomatically()"), "3");
    EXPECT_FALSE(NetResultState().mentorJoin);
    EXPECT_EQ(NetJoinedPlayerCount, 0);
    // `TearDown` does not restore this flag, so it is cleared here before the next test.
    NetProcessingInvite = false;
}

// The connection is always started first, and the search follows only if that gave 0. The kept
// flags are 113, which is 64 + 32 + 16 + 1. So 1 + 2 + 4 + 16 = 23 leaves 16 + 1 = 17. Mode 1
// ignores the caller's flags and searches with 8.
TEST_F(NetUiScriptTest, FindMatchMasksItsFlagsAndModeOneSearchesForMentors)
{
    struct Row {
        const char* call;
        int connect;
        const char* result;
        const char* search; // null: no search
    } rows[] = {
        {"FindMatch(0xFFFFFFFF, 0)", 0, "2", "find 113"},
        {"FindMatch(1 + 2 + 4 + 16, 0)", 0, "2", "find 17"},
        {"FindMatch(113, 1)", 0, "2", "find 8"},
        {"FindMatch(1, 0)", 3, "3", nullptr}, // the connection failed: no search
    };
    for (const Row& r : rows) {
        calls.clear();
        connectResult = r.connect;
        EXPECT_EQ(Net(r.call), r.result) << r.call;
        // This has to be an assertion that stops the test: the next line indexes `calls[0]`, which
        // would be out of bounds if nothing had been recorded.
        ASSERT_GE(calls.size(), 1u);
        EXPECT_EQ(calls[0], "connect");
        if (r.search) EXPECT_EQ(calls.back(), r.search) << r.call;
        else EXPECT_EQ(calls.size(), 1u);
    }
}

// With the second argument true the given entry, 9, is not used; entries 1, 2, 3 and so on are
// tried in turn. Results 5, 6 and 13 move on to the next entry, while 7, 10 and 12 stop the loop
// at once. After five tries the last result is pushed as it stands.
TEST_F(NetUiScriptTest, AnAutomaticJoinTriesResultsOneToFiveUntilOneIsJoined)
{
    struct Row {
        std::vector<int> results;
        const char* pushed;
        size_t tries;
    } rows[] = {
        {{5, 5, 7}, "7,0", 3},
        {{6, 10}, "10,0", 2},
        {{12}, "12,0", 1},
        {{5, 6, 5, 6, 5}, "5,0", 5},
        {{13, 13, 13, 13, 13}, "13,0", 5},
    };
    for (const Row& r : rows) {
        calls.clear();
        joinResults = r.results;
        EXPECT_EQ(Net("JoinSession(9, true)"), r.pushed);
        ASSERT_EQ(calls.size(), r.tries);
        for (size_t i = 0; i < r.tries; ++i) EXPECT_EQ(calls[i], "join 1 " + std::to_string(i + 1)) << "the quick-join form";
    }
}

// Each query counts as one frame of 0.5 s. Forty queries use up the 20 s exactly, and the fortieth
// still answers false; only the forty-first answers true. A caller that polls more than once a
// frame would shorten the wait.
TEST_F(NetUiScriptTest, TheMatchJoinTimerRunsOutAfterTwentySecondsOfFrames)
{
    Net("StartGCMatchJoinTimer()");
    EXPECT_FLOAT_EQ(NetMatchJoinTimer, 20.0f);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(Net("IsGCMatchJoinTimerUp()"), "false") << i;
    EXPECT_EQ(Net("IsGCMatchJoinTimerUp()"), "true");
}

TEST_F(NetUiScriptTest, MissingOrMistypedArgumentsRaiseTheParameterError)
{
    for (const char* call : {"HostMatch()", "FindMatch(1)", "FindMatch('a', 0)", "JoinSession(1)", "JoinSession({}, true)",
                             "SetGameType()", "SetNetworkMatchType('x')", "GetPlayerNameByNetID()", "GetPlayerNameByNetID(0)",
                             "GetPlayerNameByNetID(5)", "SetProcessingInviteFlag()"})
        EXPECT_TRUE(IsMismatch(Net(call))) << call << ": " << Net(call);
    // `HostMatch`, `FindMatch` and `JoinSession` each reach a recording hook when their arguments
    // are good. An empty list shows that the arguments were checked before any of that work began.
    EXPECT_TRUE(calls.empty()) << "nothing ran";
}

// ---- text chat ----------------------------------------------------------------------------------

// A fixed-metric chat font: 8 units a character, 10 for "W".
float FixedMeasure(const std::string&, std::wstring_view text)
{
    // The font name is ignored, so a difference in wrapping between fonts can come only from the
    // limits in the code under test. The wider "W" makes a count of characters differ from a
    // measured width.
    float w = 0;
    for (wchar_t c : text) w += c == L'W' ? 10.0f : 8.0f;
    return w;
}

// Gives the chat a fresh state, a font that can be worked out by hand, and hooks that keep what
// would have been sent. Each sent line is stored with the address of its receiver, which the tests
// compare with the players they seated.
class NetChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetClearPlayers();
        NetResetAllSlots();
        NetSlots() = {};
        NetChat().Init();
        NetChatHooksTable() = {};
        NetChatHooksTable().measure = FixedMeasure;
        NetChatHooksTable().send = [this](const NetPlayerInfo& to, const std::vector<uint8_t>& line) {
            sent.push_back({&to, line});
            return true;
        };
        NetChatHooksTable().setProperty = [this](const char* name, bool) { properties.push_back(name); };
        menu.Publish(*NetChatScriptObject());
    }
    void TearDown() override
    {
        NetChatHooksTable() = {};
        NetClearPlayers();
        NetResetAllSlots();
    }
    NetPlayerInfo* Remote(int slot, qvDDPlayerRecord* session)
    {
        NetPlayerInfo* p = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, session, 0, slot);
        LobbySlots()[size_t(slot)].occupant = p;
        LobbySlots()[size_t(slot)].occupied = true;
        return p;
    }
    std::string Chat(const std::string& call) { return menu.Call("netText", call); }
    // Builds a line as if it came from sender 2. The channel keeps its default, which is why the
    // tests find these lines in `lines[0]`.
    ChatLine Line(const std::wstring& name, const std::wstring& text, const std::string& font = "")
    {
        ChatLine line;
        line.sender = 2;
        line.name = name;
        line.text = text;
        line.font = font;
        return line;
    }

    struct Sent {
        const NetPlayerInfo* to;
        std::vector<uint8_t> line;
    };
    std::vector<Sent> sent;
    std::vector<std::string> properties;
    MenuScript menu;
};

TEST_F(NetChatTest, TheWireFormIsSixtyThreePlusTwoBytesACharacterAndEveryFieldEndsInItsRoom)
{
    // The encoded size depends on the text alone, because the name and font take fixed room: 0
    // characters give 63 bytes, 40 give 143 and 256 give 575. Each line is decoded again to show
    // that no field is lost or moved.
    for (size_t n : {size_t(0), size_t(1), size_t(40), size_t(256)}) {
        ChatLine line = Line(L"Wren", std::wstring(n, L'a'), "chat_JA");
        line.channel = 1;
        const std::vector<uint8_t> bytes = NetChatEncode(line);
        EXPECT_EQ(bytes.size(), 63 + 2 * n);
        ChatLine back;
        ASSERT_TRUE(NetChatDecode(bytes.data(), bytes.size(), back));
        EXPECT_EQ(back.text, line.text);
        EXPECT_EQ(back.name, L"Wren");
        EXPECT_EQ(back.font, "chat_JA");
        EXPECT_EQ(back.channel, 1u);
        EXPECT_EQ(back.sender, 2u);
    }
    // A hostile line: no terminators anywhere; a line past 576 bytes.
    std::vector<uint8_t> raw(CHAT_LINE_BYTES, 'A');
    ChatLine back;
    // With a letter in every byte, each field has to end at its own room and not run into the
    // next: 31 characters of font, 10 of name and 256 of text. One byte over `CHAT_LINE_BYTES` is
    // then refused outright, not cut.
    ASSERT_TRUE(NetChatDecode(raw.data(), raw.size(), back));
    EXPECT_EQ(back.font.size(), 31u);
    EXPECT_EQ(back.name.size(), 10u);
    EXPECT_EQ(back.text.size(), 256u);
    raw.push_back(0);
    EXPECT_FALSE(NetChatDecode(raw.data(), raw.size(), back));
}

// Three people are in the lobby, but one line goes out: none to ourselves and none to the ignored
// slot 2. The ignore flags are indexed by lobby slot, counted from 0. Our own copy is still kept
// and raises the new-message property, so the count becomes 1.
TEST_F(NetChatTest, ASentLineCutsTheNameGoesToEveryPeerNotIgnoredAndIsKept)
{
    qvDDPlayerRecord mine, theirs, others;
    mine.id = 3;
    theirs.id = 1;
    others.id = 2;
    NetPlayerInfo* me = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, &mine, 0, 0);
    me->ddPlayer = &mine;
    me->name = L"Josephine"; // 9 characters: 7 and two dots
    NetPlayerInfo* a = Remote(1, &theirs);
    Remote(2, &others);
    NetChat().ignored[2] = 1;
    EXPECT_EQ(Chat("SetLocalUserFont('chat_KO')"), "");
    EXPECT_EQ(Chat("SetMessage(widestr('hello there'))"), "");
    EXPECT_EQ(Chat("SendMessage()"), "");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, a);
    // "hello there" has 11 characters, so the size is 63 + 22 = 85 bytes. The shortened name does
    // not change it.
    EXPECT_EQ(sent[0].line.size(), 63u + 2 * 11);
    ChatLine line;
    ASSERT_TRUE(NetChatDecode(sent[0].line.data(), sent[0].line.size(), line));
    EXPECT_EQ(line.name, L"Josephi..");
    // The sender on the wire is the session player's id plus one: id 3 goes out as 4.
    EXPECT_EQ(line.sender, 4u);
    EXPECT_EQ(line.font, "chat_KO");
    EXPECT_EQ(Chat("GetNumMessages()"), "1");
    EXPECT_EQ(properties, std::vector<std::string>{"txt_new_all_message"});
    // An empty or carriage-return line is not sent.
    Chat("SetMessage(widestr(''))");
    Chat("SendMessage()");
    Chat("SetMessage(widestr('\rx'))");
    Chat("SendMessage()");
    EXPECT_EQ(sent.size(), 1u);
    // Longer names: ten characters at most, dots from the eighth.
    me->name = L"Bartholomew";
    Chat("SetMessage(widestr('x'))");
    Chat("SendMessage()");
    ASSERT_TRUE(NetChatDecode(sent.back().line.data(), sent.back().line.size(), line));
    // The eleven letters are first cut to ten, and then those from the eighth on become dots:
    // "Barthol" and three dots. "Josephine" has nine letters, so it ends in two dots and stays
    // nine long.
    EXPECT_EQ(line.name, L"Barthol...");
}

TEST_F(NetChatTest, LongLinesWrapWithinTheFontsWidths)
{
    std::wstring text;
    // Every word is eight characters with its space, so the text reaches 304 and is cut to 300,
    // ending in the four letters "lant". Thirteen of the words start with "W", which makes the
    // whole text 300 * 8 + 13 * 2 = 2426 units wide, more than five lines of 480.
    for (int i = 0; text.size() < 300; ++i) text += (i % 3 ? L"lantern " : L"Wwillow ");
    text.resize(300);
    // Each font has one limit for the first line and a larger one for the lines after it. The odd
    // capitals are deliberate test input: "Chat_Ja" and "CHAT_KO" must find their limits whatever
    // the case of the letters.
    struct Row {
        const char* font;
        float first, further;
    } rows[] = {{"", 460, 480}, {"Chat_Ja", 447, 457}, {"CHAT_KO", 410, 420}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.font);
        // Starting over for each font leaves only this row's lines in the channel, so that
        // `back()` is the line with the name and the stored count can be compared with the number
        // of lines.
        NetChat().Init();
        NetChatFormatLine(NetChat(), Line(L"Wren", text, r.font));
        const auto& lines = NetChat().lines[0];
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(NetChat().lineCount[0], int32_t(lines.size()));
        // Oldest last: the first line holds the coloured name, then the text.
        const std::wstring head = L"@(PUSH_COL[255,0,0]) [Wren]@(POP_COL)  ";
        const std::wstring first = lines.back().text;
        ASSERT_EQ(first.rfind(head, 0), 0u);
        std::wstring joined = first.substr(head.size());
        // The colour tags are markup and take no width, so the limit applies to " [Wren] " and the
        // text. That prefix is 7 * 8 + 10 = 66 units, which leaves 394 of the default 460 for
        // words.
        EXPECT_LE(FixedMeasure("", L" [Wren] " + joined), r.first);
        // The line with the name was handled above. The decrement inside the condition walks from
        // the next oldest line down to index 0, the newest, without the unsigned index ever being
        // used below zero. This is the order in which the text was written, so `joined` grows back
        // into it.
        for (size_t i = lines.size() - 1; i-- > 0;) {
            EXPECT_LE(FixedMeasure("", lines[i].text), r.further) << i;
            EXPECT_FALSE(lines[i].text.empty());
            EXPECT_EQ(lines[i].font, r.font);
            joined += L' ' + lines[i].text;
        }
        // Broken at spaces: no word is cut, and nothing is lost.
        std::wstring squeezed = text, rejoined = joined;
        // A break drops the space it falls on, so the rebuilt text may differ from the original in
        // its spaces alone. Comparing both without spaces still catches a lost, doubled or
        // reordered letter.
        std::erase(squeezed, L' ');
        std::erase(rejoined, L' ');
        EXPECT_EQ(rejoined, squeezed);
    }
}

// The channel keeps its newest 100 lines, so 30 of the 130 are dropped, while the message count
// goes on to 130. Scripts can use that count to notice new lines even when the store is full.
TEST_F(NetChatTest, AHundredLinesAChannelFiveShownAndPagingStaysInside)
{
    for (int i = 0; i < 130; ++i) NetChatFormatLine(NetChat(), Line(L"A", L"line " + std::to_wstring(i)));
    EXPECT_EQ(NetChat().lines[0].size(), 100u);
    EXPECT_EQ(Chat("GetNumMessages()"), "130");
    const std::string head = "@(PUSH_COL[255,0,0]) [A]@(POP_COL)  ";
    // Five lines come back oldest first, each as a text followed by nil. With nothing scrolled
    // they are the newest five, 125 to 129.
    EXPECT_EQ(Chat("GetRecentMessages()"), head + "line 125,nil," + head + "line 126,nil," + head + "line 127,nil," + head +
                                               "line 128,nil," + head + "line 129,nil");
    Chat("PageUp(1000)");
    // Five lines are shown at a time, so 100 stored lines allow an offset of at most 100 - 5 = 95.
    // Paging down by 90 then leaves 5.
    EXPECT_EQ(NetChat().scrollOffset[0], 95) << "within the stored lines";
    Chat("PageDown(90)");
    EXPECT_EQ(NetChat().scrollOffset[0], 5);
    // The call answers whether there was an offset to clear. It was 5, so the first call says
    // true; the second finds 0 and says false.
    EXPECT_EQ(Chat("ClearScrollingOffSet()"), "true");
    EXPECT_EQ(Chat("ClearScrollingOffSet()"), "false");
    // The team channel is its own.
    Chat("SetChannel(1)");
    EXPECT_EQ(Chat("GetChannel()"), "1");
    EXPECT_EQ(Chat("GetNumMessages()"), "0");
    Chat("SetChannel(0)");
    Chat("ClearChatHistory()");
    EXPECT_EQ(Chat("GetNumMessages()"), "130") << "the count stays";
    EXPECT_EQ(Chat("GetRecentMessages()"), ",nil,,nil,,nil,,nil,,nil");
}

TEST_F(NetChatTest, ReceivedLinesTakeTheSendersOwnPlayerDropIgnoredSlotsAndShowMarkupAsText)
{
    // The sending machine: only its address is compared.
    alignas(64) static unsigned char machine[64];
    // The address is a token: the buffer holds no real member, and nothing may read through this
    // pointer. It only has to equal the one in the message's sender field, which is how the
    // receiver finds the participant.
    qvDDMember* member = reinterpret_cast<qvDDMember*>(machine);
    qvDDPlayerRecord session;
    session.id = 0;
    session.member = member;
    NetPlayerInfo* from = Remote(1, &session);
    ChatLine line = Line(L"@(C5)Rook", L"hi @(POP_COL) there");
    line.sender = 4; // spoofed: the participant's own session player is 0, so 1
    std::vector<uint8_t> payload = NetChatEncode(line);
    // The message is nine bytes of header and then the encoded line. Bytes 4 and 5 hold this
    // part's length, low byte first, byte 6 tells that the line is whole, and bytes 7 and 8 repeat
    // the length for the full line. The text has 19 characters, so the payload is 63 + 38 = 101
    // bytes: 101 and 0.
    std::vector<uint8_t> m(9 + payload.size(), 0);
    m[4] = uint8_t(payload.size());
    m[5] = uint8_t(payload.size() >> 8);
    m[6] = CHAT_WHOLE_LINE;
    m[7] = m[4];
    m[8] = m[5];
    std::copy(payload.begin(), payload.end(), m.begin() + 9);
    qvDDMessageInfo info;
    info.sender = member;
    // The message is borrowed, not copied, so the later edits to `m` change what the next
    // `NetOnTextMessage(info)` sees without `info` being filled again.
    info.message = m.data();
    info.length = uint32_t(m.size());
    NetOnTextMessage(info);
    ASSERT_EQ(NetChat().lines[0].size(), 1u);
    // Each "@" typed by the sender is doubled, so "@(C5)Rook" is stored as "@@(C5)Rook" and shown
    // as text. The colour tags around the name are the receiver's own and stay single; without the
    // doubling, a sender could open or close colours in the other lines.
    EXPECT_EQ(NetChat().lines[0][0].text.rfind(L"@(PUSH_COL[255,255,0]) [@@(C5)Rook]@(POP_COL)  hi @@(POP_COL) there", 0), 0u);

    // A part length past the line, or past the message, is dropped.
    m[4] = uint8_t(577 & 0xFF);
    m[5] = uint8_t(577 >> 8);
    NetOnTextMessage(info);
    // One byte more than the payload, that is 102 where 101 follow the header. The length is well
    // within a line's room, so this case tests the check against the message's real size, whereas
    // 577 tests the check against the line's room.
    m[4] = uint8_t(payload.size() + 1);
    m[5] = uint8_t((payload.size() + 1) >> 8);
    NetOnTextMessage(info);
    EXPECT_EQ(NetChat().lines[0].size(), 1u);

    // Ignored through the script by slot number 2 (lobby slot 1): dropped; computers never stay ignored.
    EXPECT_EQ(Chat("ToggleIgnore(2)"), "");
    // The two script calls count differently: `ToggleIgnore` takes slot numbers from 1, and this
    // one takes them from 0, so 2 there is 1 here. An id outside the lobby answers nil, which is
    // distinct from false.
    EXPECT_EQ(Chat("GetIsPlayerBeingIgnoredByID(1)"), "true");
    EXPECT_EQ(Chat("GetIsPlayerBeingIgnoredByID(7)"), "nil");
    // The same bytes are refused while the sender is ignored and accepted after the list is
    // cleared, so the return value tells whether the line was taken. The flag is looked up by the
    // participant's lobby slot, 1, although its session id is 0.
    EXPECT_FALSE(NetChatReceive(payload.data(), payload.size(), NetChat(), *from, CHAT_WHOLE_LINE, payload.size()));
    Chat("ClearIgnoreList()");
    EXPECT_TRUE(NetChatReceive(payload.data(), payload.size(), NetChat(), *from, CHAT_WHOLE_LINE, payload.size()));
    NetChat().ignored[3] = 1;
    // Nobody sits in slot 3, so one update clears its flag. Otherwise the next player to take that
    // seat would start out ignored.
    NetChatUpdate(NetChat(), 16);
    EXPECT_EQ(NetChat().ignored[3], 0) << "an empty slot's flag is forgotten";
}

TEST_F(NetChatTest, TheStartUpPublishesBothObjectsUnderTheirGlobalNames)
{
    // The fixture's own state already holds `netText`, so a second, empty state is needed to show
    // that the start-up call publishes the objects by itself.
    MenuScript fresh;
    NetPublishScriptObjects(fresh.L);
    EXPECT_EQ(fresh.Eval("return show(NetSlot:UpdateSlot(1), netText:GetNumMessages(), net:GetCurrentAdHocState())"),
              "false,0,0");
    // The same call publishes the constant tables.
    EXPECT_EQ(fresh.Eval("return show(type(lobby_type), type(slot_type), type(server_type), type(join_type), type(player_type))"),
              "table,table,table,table,table");
    // Published by the menus before the network game starts: the start-up's fresh chat keeps the
    // object the menus hold, which answers for the chat as it is now.
    CNet_TextChat_Lua* published = NetChatScriptObject();
    // Menus keep hold of the published object, so starting the chat again must not replace it. The
    // count is then set to 3 directly in the chat, and the script still reads 3, which shows that
    // the object looks at the current chat and holds no copy.
    NetChat().Init();
    EXPECT_EQ(NetChatScriptObject(), published);
    NetChat().lineCount[0] = 3;
    EXPECT_EQ(fresh.Eval("return show(netText:GetNumMessages())"), "3");
    NetChat().Init();
}

TEST_F(NetChatTest, EveryScriptMethodAnswersHeadless)
{
    // Thirty-four methods are bound. The rows below work on one chat in order: the text set near
    // the top stays pending until the last row sends it, and the channel is put back to 0 so that
    // the line lands where the count is read.
    EXPECT_EQ(CNet_TextChat_Lua::MethodCount(), 34u);
    struct Row {
        const char* call;
        const char* result;
    } rows[] = {
        {"SetLocalUserFont('chat_JA')", ""},
        {"SetMessage(widestr('typed'))", ""},
        {"SetChannel(1)", ""},
        {"GetChannel()", "1"},
        {"SetChannel(0)", ""},
        {"PageUp(3)", ""},
        {"PageDown(3)", ""},
        {"ClearChatHistory()", ""},
        {"ToggleIgnore(1)", ""},
        {"GetIsPlayerBeingIgnoredByID(0)", "false"},
        {"ClearIgnoreList()", ""},
        {"GetNumMessages()", "0"},
        {"GetIsActiveInGame()", "false"},
        {"SetIsActiveInGame(true, false)", ""},
        {"GetIsActiveInGame()", "true"},
        {"SetIsActiveInGame(false, true)", ""},
        {"GetIsActiveInGame()", "false"},
        {"GetRawMessage()", ",,0"},
        {"ClearScrollingOffSet()", "false"},
        {"TempDisablePushToTalk()", ""},
        {"EnablePushToTalk()", ""},
        {"GetIMELanguageInitials()", "A"},
        {"GetCurrentIMEMessage()", ""},
        {"GetIMECandidateCount()", "0"},
        {"GetIMECandidateSelection()", "0"},
        {"GetIMECandidateSelectionString(12)", ""},
        {"GetIMECandidatePageStart()", "0"},
        {"GetIMECandidatePageSize()", "0"},
        {"GetIMEEnabled()", "false"},
        {"GetIMEisActive()", "false"},
        {"GetDecidedIMECharacters()", ""},
        {"GetCompositionStringCharacterCount()", "0"},
        {"HasIMEassumedDirectControl()", "false"},
        {"RemoveDecidedIMECharacter()", ""},
        {"SetIMEEnabled(false)", ""},
        {"CleanUpIMEStrings()", ""},
        {"SendMessage()", ""},
    };
    // Without a window the IME is off: the platform layer's alphanumeric indicator, nothing else.
    for (const Row& r : rows) EXPECT_EQ(Chat(r.call), r.result) << r.call;
    EXPECT_EQ(NetChat().outgoing.text, L"") << "sent (to nobody) and cleared";
    // There is no peer to send to, yet the line is kept locally. The count was 0 in the rows and
    // is 1 after the last of them.
    EXPECT_EQ(Chat("GetNumMessages()"), "1");
    // Not immediately: two more frames in a network duel.
    NetChatHooksTable().inNetworkDuel = [] { return true; };
    // The second argument asks for the change at once. With it false, during a network duel,
    // closing takes two updates: the chat still answers true after the first and false after the
    // second. In the rows above, closing with true took effect immediately.
    Chat("SetIsActiveInGame(true, false)");
    Chat("SetIsActiveInGame(false, false)");
    NetChatUpdate(NetChat(), 16);
    EXPECT_EQ(Chat("GetIsActiveInGame()"), "true");
    NetChatUpdate(NetChat(), 16);
    EXPECT_EQ(Chat("GetIsActiveInGame()"), "false");
    // Covers a wrong type, a missing argument, a slot past the last one, and a call with the first
    // of two arguments only. `SetIsActiveInGame(true)` shows that the second argument has no
    // default.
    for (const char* call : {"SetChannel('x')", "PageUp()", "ToggleIgnore(5)", "SetIsActiveInGame(true)", "SetMessage()",
                             "GetIMECandidateSelectionString()"})
        EXPECT_TRUE(IsMismatch(Chat(call))) << call;
}

// ---- the waiting screen ------------------------------------------------------------------------

class RecordingSink final : public INetWaitingScreenSink {
public:
    // Each drawing call becomes one line of text. Comparing the whole list then checks the kind of
    // call, its order and its values together.
    void Background(float x, float y, float scale) override { calls.push_back("bg " + N(x) + " " + N(y) + " " + N(scale)); }
    void Panel(float left, float y, float w, float h, float corner, uint32_t colour) override
    {
        calls.push_back("panel " + N(left) + " " + N(y) + " " + N(w) + " " + N(h) + " " + N(corner) + " " + Hex(colour));
    }
    void Text(const std::wstring& text, const char* font, float x, float y, float scale, uint32_t colour) override
    {
        calls.push_back("text " + std::string(text.begin(), text.end()) + " " + font + " " + N(x) + " " + N(y) + " " + N(scale) +
                        " " + Hex(colour));
    }
    void Present() override
    {
        // The present is recorded first and the callback runs after it. This lets a test change
        // the outside world in the middle of a frame, as a window closing during the present
        // would.
        calls.push_back("present");
        if (onPresent) onPresent();
    }
    std::function<void()> onPresent;
    static std::string N(float v)
    {
        // Two decimals round away float noise, so 362.6667 is compared as "362.67".
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", double(v));
        return b;
    }
    static std::string Hex(uint32_t v)
    {
        char b[16];
        std::snprintf(b, sizeof b, "%08X", v);
        return b;
    }
    std::vector<std::string> calls;
};

TEST(NetWaitingScreenTest, OneFrameDrawsTheBackgroundPanelAndPulsingTextThenPresents)
{
    RecordingSink sink;
    // There is one shared context. It is emptied at the start, and again at the end because it
    // holds a pointer to the local `sink` and callbacks that refer to local variables.
    NetWaitingScreenContext& s = NetWaitingScreen();
    s = {};
    s.sink = &sink;
    s.width = 1920, s.height = 1080, s.usableHeight = 1080;
    s.backgroundHeight = 540;
    s.panelAndFont = true;
    s.pulse = [] { return 1.0f; };
    EXPECT_TRUE(NetWaitingScreenFrame("CREATE_SESSION_MESSAGE"));
    // The background is scaled by screen height over image height, 1080 / 540 = 2, and centred at
    // 960, 540. The panel sits 200 above the bottom of the usable height: 1080 - 200 = 880. The
    // text shares that height and is centred on the screen.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{
                              "bg 960.00 540.00 2.00",
                              "panel 544.00 880.00 800.00 64.00 20.00 FFFFFFFF",
                              "text CREATE_SESSION_MESSAGE Art_Assets\\fonts\\Museo_8pt 960.00 880.00 1.00 FFCCCCCC",
                              "present",
                          }));
    // Faded half way with the pulse at its low point; 720 lines, no background, Japanese.
    sink.calls.clear();
    // Sizes shrink by 720 / 1080 = 2/3, so the panel's 800 by 64 becomes 533.33 by 42.67. Its
    // height on the screen is measured from the usable 700 and not from 720: 700 - 200 * 2/3 =
    // 566.67. A background height of 0 leaves out the background call, so no division by it is
    // attempted.
    s.width = 1280, s.height = 720, s.usableHeight = 700;
    s.backgroundHeight = 0;
    s.language = "ja";
    s.fade = [] { return 0.5f; };
    s.pulse = [] { return 0.5f; };
    EXPECT_TRUE(NetWaitingScreenFrame("SEARCHING_SESSION_MESSAGE"));
    // The fade applies to both items, the pulse to the text alone. The panel's alpha is 0.5 * 255,
    // rounded to 80 hexadecimal, and the text's is 0.5 * 0.5 * 255, rounded to 40. The Japanese
    // text scale is 1.75 * 2/3 = 1.17.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{
                              "panel 362.67 566.67 533.33 42.67 13.33 80FFFFFF",
                              "text SEARCHING_SESSION_MESSAGE Art_Assets\\fonts\\MaruGothic_22 640.00 566.67 1.17 40CCCCCC",
                              "present",
                          }));
    // Without the panel or the font only the frame is presented.
    sink.calls.clear();
    s.panelAndFont = false;
    EXPECT_TRUE(NetWaitingScreenFrame("JOINING_SESSION_MESSAGE"));
    EXPECT_EQ(sink.calls, std::vector<std::string>{"present"});
    // A quit asked for: the metrics go down first and nothing is drawn.
    sink.calls.clear();
    int metricsDown = 0;
    s.quitAsked = [] { return true; };
    s.shutMetricsDown = [&] { ++metricsDown; };
    // A false answer tells the caller to stop waiting. The empty list shows that the quit was
    // looked at before the background, the panel or the present.
    EXPECT_FALSE(NetWaitingScreenFrame("JOINING_SESSION_MESSAGE"));
    EXPECT_EQ(metricsDown, 1);
    EXPECT_TRUE(sink.calls.empty());
    // A quit the frame's present brings (a window closed meanwhile) ends it after the present.
    bool closed = false;
    s.quitAsked = [&closed] { return closed; };
    sink.onPresent = [&closed] { closed = true; };
    // The quit is looked at again after the present. It was not asked for when the frame began, so
    // the frame is presented, but the result is false and the metrics go down a second time.
    EXPECT_FALSE(NetWaitingScreenFrame("JOINING_SESSION_MESSAGE"));
    EXPECT_EQ(sink.calls, std::vector<std::string>{"present"});
    EXPECT_EQ(metricsDown, 2);
    s = {};
}

// Languages without a font of their own, the empty one included, share the default font and scale.
// The scale grows in proportion to the screen height, so 2160 lines give twice the value at 1080:
// 3.5 for Japanese.
TEST(NetWaitingScreenTest, TheFontAndItsScaleFollowTheLanguage)
{
    struct Row {
        const char* language;
        const char* font;
        float scaleAt1080;
    } rows[] = {{"ja", "Art_Assets\\fonts\\MaruGothic_22", 1.75f},
                {"ko", "Art_Assets\\fonts\\HYgo_Thic_22", 1.0f},
                {"ru", "Art_Assets\\fonts\\Minion_pro_cond_48pt", 1.25f},
                {"en", "Art_Assets\\fonts\\Museo_8pt", 1.0f},
                {"", "Art_Assets\\fonts\\Museo_8pt", 1.0f}};
    for (const Row& r : rows) {
        EXPECT_STREQ(NetWaitingScreenFont(r.language), r.font) << r.language;
        EXPECT_FLOAT_EQ(NetWaitingScreenTextScale(r.language, 1080), r.scaleAt1080) << r.language;
        EXPECT_FLOAT_EQ(NetWaitingScreenTextScale(r.language, 2160), 2 * r.scaleAt1080) << r.language;
    }
}

// ---- joining by id ----------------------------------------------------------------------------

TEST(NetJoinByIdTest, TheCountdownRunsOnTheClockAndAStallCountsAsATenthOfASecond)
{
    int32_t now = 10000;
    NetCountdownClock() = [&] { return now; };
    NetCountdown wait{5.0f};
    // The first call records the clock and takes nothing off, so the time between making a
    // countdown and first asking it does not count.
    EXPECT_FALSE(NetCountDownSeconds(wait)) << "the first call only starts it";
    EXPECT_FLOAT_EQ(wait.seconds, 5.0f);
    struct Row {
        int32_t step;
        float left;
        bool done;
    } rows[] = {
        {500, 4.5f, false},
        {1000, 3.5f, false},
        {1001, 3.4f, false}, // over 1000 ms: 100 ms
        {60000, 3.3f, false},
        {0, 3.3f, false},
        {3000, 3.2f, false},
        {3200, 3.1f, false},
    };
    for (const Row& r : rows) {
        now += r.step;
        EXPECT_EQ(NetCountDownSeconds(wait), r.done) << r.step;
        EXPECT_NEAR(wait.seconds, r.left, 1e-4) << r.step;
    }
    // Four full seconds take the remaining 3.1 past zero. The results are ignored here, and the
    // call that follows has to report the end.
    for (int i = 0; i < 4; ++i) {
        now += 1000;
        NetCountDownSeconds(wait);
    }
    now += 1000;
    EXPECT_TRUE(NetCountDownSeconds(wait));
    // Another countdown starts afresh: its first call takes nothing off.
    NetCountdown other{10.0f};
    now += 700;
    EXPECT_FALSE(NetCountDownSeconds(other));
    EXPECT_FLOAT_EQ(other.seconds, 10.0f);
    // The clock reads the local `now` by reference, so it must be removed before the test returns.
    NetCountdownClock() = {};
}

} // namespace

// The lobby menus' object, with the menus' flags, events and the session's answers recorded.
class NetLobbyScriptTest : public ::testing::Test {
protected:
    // Fills the hooks with recorders and sets up a server list whose ids equal their positions, so
    // the name "Lobby 13" shows directly which entry was used. Lobby 12 lacks content, lobby 13
    // has no game type, and odd lobbies allow a computer to take over.
    void SetUp() override
    {
        Reset();
        NetLobbyScriptHooks& h = NetLobbyScriptHooksTable();
        h.leaveLobby = [this] { calls.push_back("leave"); };
        // Flags are read from the test's own set, while `setUserFlag` just records the name. A
        // flag that the code sets does not read back as set unless the test adds it to `flags`.
        h.userFlag = [this](const char* name) { return flags.count(name) > 0; };
        h.setUserFlag = [this](const char* name) { calls.push_back(std::string("set ") + name); };
        h.raiseEvent = [this](const char* category, const char* event) { calls.push_back(std::string(category) + " " + event); };
        h.showError = [this](const char* key) { calls.push_back(std::string("error ") + key); };
        h.addLocalPlayer = [this](int32_t profile) { return calls.push_back("add " + std::to_string(profile)), addStatus; };
        h.deckChanged = [this](int32_t slot, int32_t deck) { calls.push_back("deck " + std::to_string(slot) + " " + std::to_string(deck)); };
        h.storeCampaign = [this](int32_t m, int32_t c) { calls.push_back("campaign " + std::to_string(m) + " " + std::to_string(c)); };
        h.lobbyName = [](uint64_t lobby) { return L"Lobby " + std::to_wstring(lobby); };
        h.lobbyData = [](uint64_t lobby, const char* key) {
            if (std::string(key) == "AI_TAKEOVER") return std::string(lobby % 2 ? "YES" : "NO");
            return std::string(lobby == 13 ? "" : "2HG_4_PLAYER");
        };
        h.contentMissing = [](uint64_t lobby) { return lobby == 12; };
        h.createGuestTeamMate = [this] { calls.push_back("guest"); };
        h.notifyControllers = [this] { calls.push_back("controllers"); };
        h.customSameDeck = [] { return true; };
        h.rankedMatchTitle = L"Ranked";
        NetScriptHooksTable().findGames = [this](uint32_t f) { return calls.push_back("find " + std::to_string(f)), 4; };
        for (uint64_t i = 1; i <= 16; ++i) ServerList().lobbies.push_back(i);
        ServerList().count = 16;
        NetSessionList().resize(1);
        NetSessionList()[0].session.gameType = "2HG_4_PLAYER";
        menu.Publish(lobby);
    }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        // All of this is process-wide state that the lobby methods read or write. A new global
        // used by these tests has to be added here, or one test's value would carry over into the
        // next.
        NetClearPlayers();
        NetResetAllSlots();
        NetSlots() = {};
        NetSlotHooksTable() = {};
        NetLobbyScriptHooksTable() = {};
        NetScriptHooksTable() = {};
        NetLobbyProfileTable() = {};
        ServerList() = {};
        NetSessionList().clear();
        NetCustomMatch = false;
        NetDefaultDeckUid = 0;
        NetMultiplayerCampaign = false;
        NetAITakeover = false;
        NetMatchType = 0;
    }
    // Works like the slot fixture's helper and also gives the player a name, a team and a deck.
    // `Seat(1, ...)` is named "P2", matching the slot number scripts use.
    NetPlayerInfo* Seat(int slot, uint32_t kind, uint32_t deck = NET_NO_DECK_UID, int32_t team = 0)
    {
        NetPlayerInfo* info = NetPlayerInfo::Init(IsLocalKind(kind) ? 0 : NET_REMOTE_INDEX, kind, nullptr, 0, slot);
        info->name = L"P" + std::to_wstring(slot + 1);
        info->teamIndex = team;
        // The deck is written into `state` on the next line, so a player that `Init` left without
        // one gets it here.
        if (!info->state) info->state = std::make_unique<NetPlayerState>();
        info->state->deckUid = deck;
        LobbySlots()[size_t(slot)].occupant = info;
        LobbySlots()[size_t(slot)].occupied = true;
        return info;
    }
    std::string Lobby(const std::string& call) { return menu.Call("netLobby", call); }

    MenuScript menu;
    CNetwork_UI_Lobby_Lua lobby;
    std::vector<std::string> calls;
    std::set<std::string> flags;
    int32_t addStatus = 0;
};

TEST_F(NetLobbyScriptTest, EveryMethodAnswersOutsideANetworkGameWithEmptySlots)
{
    EXPECT_EQ(CNetwork_UI_Lobby_Lua::Instance(), &lobby);
    EXPECT_EQ(CNetwork_UI_Lobby_Lua::MethodCount(), 89u);
    EXPECT_STREQ(CNetwork_UI_Lobby_Lua::LuaMethods()[0].name, "leavingLobby");
    EXPECT_STREQ(CNetwork_UI_Lobby_Lua::LuaMethods()[CNetwork_UI_Lobby_Lua::MethodCount() - 1].name, "RefreshLobbyVisibility");
    NetDefaultDeckUid = 77;
    // The rows run in order and depend on it: the setters are followed by getters, and
    // `IncrementServerIndex()` moves the list on by ten. `GetServerName(3)` is "Lobby 3" before it
    // and "Lobby 13" after, and lobby 13's empty game type then reads "Unknown".
    struct Row {
        const char* call;
        const char* result;
    } rows[] = {
        {"CurrentSlotOccupied(1)", "false"},
        {"GetPlayerName(1)", "nil"},
        {"GetPlayerAvatar(2)", "nil"},
        {"GetPlayerDeckUID(3)", "nil"},
        {"GetPlayerControllerIndex(4)", "nil"},
        {"GetServerName(3)", "Lobby 3"},
        {"GetServerContent(2)", "false"},
        {"GetServerGameType(1)", "2HG_4_PLAYER"},
        {"GetServerAITakeoverStatus(1)", "true"},
        {"GetServerAITakeoverStatus(2)", "false"},
        {"AreAllPlayerReady()", "false"},
        {"HasTeamMateJoined()", "false"},
        {"CanLastPlayerPressJoin()", "true"},
        {"IsSelected2HG(0)", "true"},
        {"IsSelected2HG(40)", "false"},
        {"AreAllSlotsFull()", "false,0"},
        {"IsMultiplayerCampaign()", "false"},
        {"RefreshServerList()", "4"},
        {"IsPlayerLocal(1)", "false"},
        {"IsMainLocalPlayer()", "false"},
        {"GetPlayerType(1)", "-1"},
        {"GetIsMicrophoneActive(1)", "false"},
        {"GetIsCameraActive(1)", "false"},
        {"GetSlotType(1)", "8"},
        {"GetSlotType(9)", "nil"},
        {"GetAITakeover()", "false"},
        {"SetAITakeover(true)", ""},
        {"GetAITakeover()", "true"},
        {"IsMultiplayer()", "false"},
        {"GetMaxPlayers()", "0"},
        {"GetNumUniqueMembers()", "0"},
        {"GetNumAIPlayers()", "0"},
        {"HideAIInformation()", "false"},
        {"GetHostSlot()", "-1"},
        {"GetMultiplayer()", "nil"},
        {"GetPlayerAvatarID(1)", "nil"},
        {"ShowSignInThing()", "false"},
        {"DoWeShowNotOnlineDialogForLastPlayer()", "true"},
        {"DoWeShowNotSignedInDialogForLastPlayer()", "true"},
        {"DoWeShowNotGoldDialogForLastPlayer()", "false"},
        {"DoWeShowParentalControlDialogForLastPlayer()", "false"},
        {"LocalPlayerSlotCheck(1)", "nil"},
        {"InXboxLiveParty()", "false"},
        {"GetRankedMatchString(3)", "Ranked 3"},
        {"GetIsRankedMatch(1)", "false"},
        {"IsGuest(1)", "false"},
        {"CheckLastPlayerGoldAndNotGuest()", "true"},
        {"CheckLastPlayerIsGuest()", "false"},
        {"CheckIfOnSameTeam(1)", "false"},
        {"HasValidSlotID(1)", "false"},
        {"GetActualServerIndexWithOffset(2)", "2"},
        {"CheckIfOnSameTeamAndNotLocal()", "true"},
        {"CheckForLocalPlayerSameDeck()", "true"},
        {"ShowSameDeckMessage(1)", "nil,nil"},
        {"GetDefaultDeckUID()", "77"},
        {"IsCustomMatch()", "false"},
        {"SetCustomMatch(true)", ""},
        {"IsCustomMatch()", "true"},
        {"IsMainPlayerOnline()", "false"},
        {"IsMainPlayerOnline(true)", "false"},
        // The actions and the stubs push nothing.
        {"leavingLobby()", ""},
        {"ResetServerIndex()", ""},
        {"IncrementServerIndex()", ""},
        {"GetServerName(3)", "Lobby 13"},
        {"GetServerGameType(3)", "Unknown"},
        {"DecrementServerIndex()", ""},
        {"StartGame()", ""},
        {"OnTryingToKick(1)", ""},
        {"KickSelectedMember()", ""},
        {"ManageInvites()", ""},
        {"DisplayMyGameOnServer()", ""},
        {"ShowServer()", ""},
        {"HideMyGameOnServer()", ""},
        {"HideServer()", ""},
        {"SetSlotType(2, 1)", ""},
        {"ShowGamerCard(1)", ""},
        {"DeckChangedInLobby(1, 5)", ""},
        {"ToggleMute(1)", ""},
        {"StoreCampaignDetails(2, 3)", ""},
        {"ClearInActiveControllers()", ""},
        {"SettingsChanged()", ""},
        {"ShowServerListGamerCard(1)", ""},
        {"ShowPartySessionList()", ""},
        {"reportLocalStats()", ""},
        {"SetNotReady(1)", ""},
        {"EnableLobbyDiag()", ""},
        {"NetworkCreateSteamGuestFor2HG()", ""},
        {"ToggleWantingToSwitchTeam(1)", ""},
        {"SetupCustomFFAMatch()", ""},
        {"SetupCustom2HGMatch()", ""},
        {"SetupMultiplayerFFALobby()", ""},
        {"SetupMultiplayerFFAAdHocFakeLobby()", ""},
        {"SetupMultiplayer2HGLobby()", ""},
        {"SetCustomDeckUID(9, 1)", ""},
        {"RefreshLobbyVisibility()", ""},
        {"InviteFriend()", "-1"}, // no profile of our own: nobody invited
        {"JoinLocalPlayerAsTeamMate()", "false,0"},
    };
    // A client's slot type stays.
    const int32_t before = LobbySlots()[2].type;
    // Nobody hosts in this test, so the call is accepted without an error but changes nothing. The
    // first argument is the type and the second the slot.
    EXPECT_EQ(Lobby("SetSlotType(1, 3)"), "");
    EXPECT_EQ(LobbySlots()[2].type, before);
    std::set<std::string> called;
    for (const Row& r : rows) {
        EXPECT_EQ(Lobby(r.call), r.result) << r.call;
        called.insert(std::string(r.call).substr(0, std::string(r.call).find('(')));
    }
    // Checks the rows against the bound table by name, so a method added to the table without a
    // row here fails the test.
    for (size_t i = 0; i < CNetwork_UI_Lobby_Lua::MethodCount(); ++i)
        EXPECT_TRUE(called.count(CNetwork_UI_Lobby_Lua::LuaMethods()[i].name)) << CNetwork_UI_Lobby_Lua::LuaMethods()[i].name << " not called";
    EXPECT_EQ(LobbySlots()[0].customDeck, 9);
    // This is the exact trace of the whole table of rows, in order. Moving a row that reaches a
    // recorded hook means changing this list as well.
    const std::vector<std::string> expected = {"find 2", "error UI_GENERIC_NOT_ONLINE", "user show_not_signed_in_dialog",
                                               "user show_not_online_dialog", "error UI_GENERIC_NOT_ONLINE",
                                               "user show_not_signed_in_dialog", "user show_not_online_dialog", "leave",
                                               "campaign 2 3", "guest"};
    std::vector<std::string> seen = calls;
    EXPECT_EQ(seen, expected);
    // The campaign details are kept for the members that join: campaign 3, match 2.
    EXPECT_EQ(NetCampaignDetailsRecord().campaign, 3);
    EXPECT_EQ(NetCampaignDetailsRecord().match, 2);
    // `Reset` does not cover this record, so the test clears it itself.
    NetCampaignDetailsRecord() = {};
}

TEST_F(NetLobbyScriptTest, MissingMistypedAndOutOfRangeArgumentsRaiseTheParameterError)
{
    // Server positions run from 1 to 10, one page, so 11 is refused although the list holds 16.
    // Slots run from 1 to 4. `GetSlotType` differs from the rest: without an argument it raises
    // the error, but with 9 it answers nil, as the rows of the test before show.
    for (const char* call : {"CurrentSlotOccupied()", "GetPlayerName(0)", "GetPlayerType(5)", "GetPlayerType({})",
                             "GetServerName(0)", "GetServerName(11)", "GetServerContent()", "OnTryingToKick(nil)",
                             "SetSlotType(1)", "SetAITakeover()", "SetAITakeover('on')", "DeckChangedInLobby(1)",
                             "StoreCampaignDetails(1)", "SetCustomDeckUID(3)", "SetCustomDeckUID(3, 7)", "ToggleMute(-1)",
                             "IsSelected2HG()", "GetRankedMatchString('x')", "SetCustomMatch()", "GetSlotType()",
                             "ShowSameDeckMessage(5)", "ToggleWantingToSwitchTeam(0)", "GetIsRankedMatch(11)"})
        EXPECT_TRUE(IsMismatch(Lobby(call))) << call << ": " << Lobby(call);
}

// Seats two teams: this machine's human and a peer on team 0, a computer of this machine and
// another peer on team 1. The two on team 0 share deck 40. The rows read that lobby, and the steps
// after them change it one thing at a time, so later checks rely on the earlier ones.
TEST_F(NetLobbyScriptTest, OccupantsInANetworkGameSameDecksAndSwitchWishes)
{
    NetSlots().inSession = true;
    NetSlots().twoHeaded = true;
    NetSlots().host = true;
    NetPlayerInfo* me = Seat(0, NET_LOCAL_HUMAN, 40, 0);
    // The persona byte of the details block is a human's avatar id; a computer's is not read.
    uint8_t details[20] = {};
    details[NET_DETAILS_PERSONA] = 7;
    NetRefreshOptions(*Seat(1, NET_REMOTE_HUMAN, 40, 0), details);
    Seat(2, NET_LOCAL_AI, 41, 1)->state->personaId = 9;
    Seat(3, NET_REMOTE_HUMAN, 42, 1);
    // The first value is the profile's kind, where -1 means it is not taking part, and the last is
    // its deck. Profile 0 matches the human in the first seat, so that player counts as the main
    // local one.
    NetLobbyProfileTable().slots[0] = {0, true, true, false, 40};
    NetLobbyProfileTable().lastPlayer = 0;
    struct Row {
        const char* call;
        const char* result;
    } rows[] = {
        {"GetPlayerName(2)", "P2"},
        {"GetPlayerAvatar(3)", "41"},
        {"GetPlayerAvatar(1)", "nil"},
        {"GetPlayerDeckUID(4)", "42"},
        {"GetPlayerAvatarID(2)", "7"},
        {"GetPlayerAvatarID(3)", "nil"},
        {"GetPlayerAvatarID(4)", "nil"},
        {"GetPlayerControllerIndex(1)", "0"},
        {"GetPlayerControllerIndex(2)", "nil"},
        {"IsPlayerLocal(3)", "true"},
        {"GetNumAIPlayers()", "1"},
        {"IsMultiplayer()", "true"},
        {"GetMultiplayer()", "true"},
        {"GetHostSlot()", "0"},
        {"IsMainLocalPlayer()", "true"},
        {"CanLastPlayerPressJoin()", "false"},
        {"LocalPlayerSlotCheck(1)", "true"},
        {"LocalPlayerSlotCheck(3)", "true"},
        {"LocalPlayerSlotCheck(4)", "false"},
        {"CheckIfOnSameTeam(2)", "true"},
        {"CheckIfOnSameTeam(4)", "false"},
        {"HideAIInformation()", "true"},
        {"ShowSameDeckMessage(1)", "true,40"},
        {"ShowSameDeckMessage(4)", "false,nil"},
        {"CheckForLocalPlayerSameDeck()", "true"},
        {"IsMainPlayerOnline()", "true"},
        {"GetServerContent(2)", "false"},
    };
    for (const Row& r : rows) EXPECT_EQ(Lobby(r.call), r.result) << r.call;
    // Team mates may share deck 4 when either deck record carries its own flag; another shared
    // deck, or deck 4 without the flag, is a duplicate.
    NetPlayerInfo* mate = LobbySlots()[1].occupant;
    ASSERT_NE(mate, nullptr);
    // Both team mates get deck 4 while neither carries the flag, so it counts as a duplicate.
    // Setting the flag on one of them is enough to allow it. Back on deck 40 the flag is still set
    // and the answer is true again, so the exception belongs to deck 4 alone.
    me->state->deckUid = mate->state->deckUid = 4;
    EXPECT_EQ(Lobby("CheckForLocalPlayerSameDeck()"), "true");
    mate->state->deckFlags |= 1;
    EXPECT_EQ(Lobby("CheckForLocalPlayerSameDeck()"), "false");
    me->state->deckUid = mate->state->deckUid = 40;
    EXPECT_EQ(Lobby("CheckForLocalPlayerSameDeck()"), "true");
    mate->state->deckFlags &= ~1;
    // A computer shows its deck's persona by name; a human its network name, whatever its deck.
    NetLobbyScriptHooksTable().personaName = [](int32_t deck) { return std::wstring(deck == 41 || deck == 40 ? L"Velda" : L""); };
    EXPECT_EQ(Lobby("GetPlayerName(3)"), "Velda");
    // The hook would also name deck 40, which this human holds, so "P1" shows that a human's name
    // is not replaced by the deck's persona.
    EXPECT_EQ(Lobby("GetPlayerName(1)"), "P1");

    // The host's slot type changes locally (type first, then slot).
    EXPECT_EQ(Lobby("SetSlotType(1, 3)"), "");
    // Type 1 lands on the third slot. The first slot keeping its 8 shows that the two arguments
    // were not read the other way round.
    EXPECT_EQ(LobbySlots()[2].type, 1);
    EXPECT_EQ(LobbySlots()[0].type, 8);
    // A host's switch wish toggles and marks the occupant's own slot.
    LobbySlots()[0].changed = false;
    EXPECT_EQ(Lobby("ToggleWantingToSwitchTeam(1)"), "");
    EXPECT_EQ(me->wantsTeamSwitch, 1);
    EXPECT_TRUE(LobbySlots()[size_t(me->lobbySlot)].changed);
    // The kick target is the slot's occupant unless the match is ranked.
    NetMatchType = 1;
    Lobby("OnTryingToKick(2)");
    // In a ranked match the request raises no error but leaves no target. The same call after the
    // match type is 0 again picks the occupant of the second slot.
    EXPECT_EQ(NetSlots().kickTarget, nullptr);
    NetMatchType = 0;
    Lobby("OnTryingToKick(2)");
    EXPECT_EQ(NetSlots().kickTarget, LobbySlots()[1].occupant);
    Lobby("SetNotReady(2)");
    EXPECT_EQ(LobbySlots()[1].occupant->netState, 2);
    Lobby("ToggleMute(2)");
    EXPECT_EQ(LobbySlots()[1].occupant->voiceMuted, 1);
    Lobby("DeckChangedInLobby(2, 55)");
    // The script's slot 2 reaches the hook as 1, counted from 0, while the deck is passed through
    // unchanged.
    EXPECT_EQ(calls.back(), "deck 1 55");
    // Kicking a local human marks its slot and releases its profile.
    Lobby("OnTryingToKick(1)");
    EXPECT_EQ(Lobby("KickSelectedMember()"), "");
    // The seat is marked and not emptied here, so `me` is still valid for the checks below. What
    // happens at once is the release of its profile, whose kind goes back to -1, and with that the
    // player no longer counts as the main local one.
    EXPECT_TRUE(LobbySlots()[0].kickPending);
    EXPECT_EQ(NetLobbyProfileTable().slots[0].kind, -1);
    EXPECT_EQ(calls.back(), "controllers") << "the front end hears of the released profile";
    EXPECT_EQ(Lobby("IsMainLocalPlayer()"), "false");

    // Without the front end's hook a participant of this machine takes the new deck itself; a
    // peer's deck is its own machine's to change.
    struct Decks final : INetPlayerData {
        bool HasProfile(int32_t) const override { return true; }
        std::wstring ProfileName(int32_t) const override { return L"P"; }
        bool IsGuest(int32_t) const override { return false; }
        uint32_t OptionFlagsA(int32_t) const override { return 0; }
        bool CombatAnimationDisplayed() const override { return false; }
        bool AvatarEntryOpen(int32_t) const override { return false; }
        int OwnedDeckCount(int32_t) const override { return 1; }
        std::array<uint32_t, 4> PackMask() const override { return {}; }
        // The one method that keeps anything: it notes which profile was told to remember which
        // deck. The others give plain fixed answers, since the interface demands them.
        void SetCurrentDeckUid(int32_t profile, int32_t uid) override { kept.emplace_back(profile, uid); }
        std::vector<std::pair<int32_t, int32_t>> kept;
    } decks;
    NetSetPlayerData(&decks);
    NetLobbyScriptHooksTable().deckChanged = nullptr;
    Lobby("DeckChangedInLobby(3, 77)");
    Lobby("DeckChangedInLobby(4, 78)");
    // A human of this machine: the choice is also kept for its profile; a computer's is not.
    NetLobbyProfileTable().slots[0].deck = 0;
    Lobby("DeckChangedInLobby(1, 79)");
    // `decks` is a local object, so the global pointer to it is removed as soon as the calls that
    // need it are done.
    NetSetPlayerData(nullptr);
    EXPECT_EQ(me->state->deckUid, 79u);
    EXPECT_EQ(NetLobbyProfileTable().slots[0].deck, 79);
    // Three deck changes were asked for and one was kept. The computer of this machine took deck
    // 77 for itself with no profile behind it, and the peer in the fourth seat still holds 42.
    EXPECT_EQ(decks.kept, (std::vector<std::pair<int32_t, int32_t>>{{0, 79}})) << "only the human's profile keeps it";
    for (size_t i = 1; i < 8; ++i) EXPECT_EQ(NetLobbyProfileTable().slots[i].deck, 0) << i;
    EXPECT_EQ(LobbySlots()[2].occupant->state->deckUid, 77u);
    EXPECT_EQ(LobbySlots()[3].occupant->state->deckUid, 42u);
}

// Profile 0 is already playing, and profile 3 was the last to press a button. The join needs that
// setting, the two menu flags and a session. It pushes the status of adding the player and a
// second value, 0 in each case here.
TEST_F(NetLobbyScriptTest, ASecondLocalPlayerJoinsAsATeamMate)
{
    NetLobbyProfiles& table = NetLobbyProfileTable();
    table.slots[0] = {0, true, true, false, 1};
    table.slots[3] = {-1, true, true, false, 2};
    table.lastPlayer = 3;
    flags = {"in_multiplayer_area", "game_type_two_headed_giant"};
    NetSlots().inSession = true;
    EXPECT_EQ(Lobby("JoinLocalPlayerAsTeamMate()"), "0,0");
    EXPECT_EQ(table.slots[3].kind, 1);
    // The profile's kind changes first and the front end is told, then the flag is set, and the
    // player is added last.
    EXPECT_EQ(calls, (std::vector<std::string>{"controllers", "set friend_team_mate_joined", "add 3"}));
    EXPECT_EQ(Lobby("HasTeamMateJoined()"), "true");
    // Profile 3 is now a local player, so a second press pushes false in place of a status.
    EXPECT_EQ(Lobby("JoinLocalPlayerAsTeamMate()"), "false,0") << "already a local player";

    // A refused join undoes the profile's kind.
    table.slots[5] = {-1, true, true, false, 3};
    table.lastPlayer = 5;
    addStatus = 25;
    calls.clear();
    EXPECT_EQ(Lobby("JoinLocalPlayerAsTeamMate()"), "25,0");
    // The kind is set before the player is added, so a refusal with status 25 has to put it back
    // to -1. The front end is told both times, which is why "controllers" appears before and after
    // "add 5".
    EXPECT_EQ(table.slots[5].kind, -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"controllers", "set friend_team_mate_joined", "add 5", "controllers"}));
}

TEST_F(NetLobbyScriptTest, TheStartUpPublishesNetLobbyWithTheOthers)
{
    MenuScript fresh;
    NetPublishScriptObjects(fresh.L);
    EXPECT_EQ(fresh.Eval("return show(netLobby:GetSlotType(1), netLobby:GetMultiplayer())"), "8,nil");
}

TEST_F(NetLobbyScriptTest, TheStartUpKeepsTheRankedTitleAndTheShutDownFreesItsOwnObjects)
{
    qvTextTable* texts = qv_TextTable_Create(1);
    ASSERT_NE(texts, nullptr);
    qv_TextTable_AddText(texts, L"RANKED_MATCH_TITLE", L"Rangkampf");
    qv_TextTable_AddText(texts, L"MINUS", L"Minus");
    // The fixture filled in "Ranked" by hand. Emptying both texts first shows that the values
    // checked below come from the text table through the start-up call.
    NetLobbyScriptHooksTable().rankedMatchTitle.clear();
    NetLobbyScriptHooksTable().minusText.clear();
    // Earlier tests in the same process may have left a network object behind. Its absence after
    // the release is therefore checked only when there was none at the start.
    const bool hadUi = CNetwork_UI_Lua::Instance() != nullptr;
    MenuScript fresh;
    NetPublishScriptObjects(fresh.L);
    EXPECT_EQ(fresh.Eval("return show(netLobby:GetRankedMatchString(3))"), "Rangkampf 3");
    EXPECT_EQ(NetLobbyScriptHooksTable().minusText, L"Minus");
    ASSERT_NE(CNetwork_UI_Lua::Instance(), nullptr);
    NetReleaseScriptObjects();
    // The object the fixture made stays; the network game's own are gone.
    EXPECT_EQ(CNetwork_UI_Lobby_Lua::Instance(), &lobby);
    if (!hadUi) {
        EXPECT_EQ(CNetwork_UI_Lua::Instance(), nullptr);
    }
    qv_TextTable_Destroy();
}
