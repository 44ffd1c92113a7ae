// The lobby's script objects driven from a headless script state as the menus drive them:
// every method called with valid arguments, the values it pushes (nil told from false), and the
// parameter-mismatch error for a missing, mistyped or out-of-range argument.
#include "game/network/NetSlotScript.h"

#include "engine/net/DataDist.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "engine/sound/VoiceChat.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace NET;

// A script state of its own; Call shows every result of a call, comma separated, with nil and
// false told apart.
class MenuScript {
public:
    MenuScript() : L(state.GetLuaThread())
    {
        luaL_openlibs(L);
        qv_Lua_RegisterWideString(L);
        Eval("function show(...) local out = {} for i = 1, select('#', ...) do out[#out + 1] = tostring((select(i, ...))) end "
             "return table.concat(out, ',') end");
    }
    template <class T>
    void Publish(T& object)
    {
        QV::CLuaStack stack(L);
        object.Publish(stack);
    }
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
            lua_insert(L, 1);
            lua_call(L, 1, 1);
            out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        }
        lua_settop(L, 0);
        return out;
    }
    std::string Call(const std::string& object, const std::string& call) { return Eval("return show(" + object + ":" + call + ")"); }

    QV::CLuaState state;
    lua_State* L;
};

bool IsMismatch(const std::string& result) { return result.rfind("ERR:", 0) == 0 && result.find("parameter mismatch") != std::string::npos; }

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

class NetSlotScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        menu.Publish(slots);
    }
    void TearDown() override
    {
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

TEST_F(NetSlotScriptTest, MissingMistypedAndOutOfRangeSlotsRaiseTheParameterError)
{
    for (const char* call : {"UpdateSlot()", "UpdateSlot('one')", "UpdateSlot(0)", "UpdateSlot(5)", "GetCameraStatus(-1)",
                             "UpdateSlotDetails(9)", "SetUpdateDisplay(1)", "SetUpdateDisplay(1, 'yes')", "SwitchToAI(5)",
                             "CloseAISlot(0)", "EligibleToSwitchTeam(100)", "GetSwitchTeamStatus(nil)"})
        EXPECT_TRUE(IsMismatch(Slot(call))) << call << ": " << Slot(call);
    EXPECT_FALSE(LobbySlots()[0].changed) << "a refused call changes nothing";
}

TEST_F(NetSlotScriptTest, CameraAndMicrophoneCodes)
{
    TalkingVoice voice;
    NetSetVoiceChat(&voice);
    NetPlayerInfo* human = Seat(1, NET_REMOTE_HUMAN);
    Seat(2, NET_LOCAL_AI);
    struct Row {
        bool camera, microphone, muted, talking;
        int camCode, micCode;
    } rows[] = {
        {false, true, false, false, 0, 1}, {true, true, false, false, 1, 1}, {true, true, false, true, 1, 2},
        {true, true, true, true, 2, 3}, // muted wins over talking
        {false, false, false, false, 0, 4}, {false, false, true, false, 0, 5},
    };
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
    EXPECT_EQ(Slot("EligibleToSwitchTeam(1)"), "false");
    EXPECT_EQ(Slot("EligibleToSwitchTeam(4)"), "false");
    (void)partner;

    // Details: a random computer deck, then the same seat hidden; the call clears the mark.
    LobbySlots()[2].changed = true;
    EXPECT_EQ(Slot("UpdateSlotDetails(3)"), "true,Art_Assets\\frontend\\random,RANDOM_DECK,Art_Assets\\frontend\\q77_deck_random");
    EXPECT_EQ(Slot("UpdateSlot(3)"), "false");
    LobbySlots()[2].hideAIDetails = true;
    EXPECT_EQ(Slot("HideSlotInformation(3)"), "true");
    EXPECT_EQ(Slot("UpdateSlotDetails(3)"),
              "true,Art_Assets\\Textures\\starwardens\\backplates\\backplate_placeholder,,Art_Assets\\Textures\\decks\\q77_locked");
    LobbySlots()[1].opponentHuman = true;
    EXPECT_EQ(Slot("HideDeckInformation(2)"), "true");
}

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
    EXPECT_EQ(published, 6);
    // Closing a computer's seat removes the computer and closes a place.
    NetPlayerInfo* computer = Seat(3, NET_LOCAL_AI);
    (void)computer;
    EXPECT_EQ(Slot("CloseAISlot(4)"), "");
    EXPECT_EQ(LobbySlots()[3].occupant, nullptr);
    EXPECT_EQ(NetSlots().currentMaxPlayers, 3);
}

} // namespace
