// The session and player script objects as a table of calls in a state that registers them (this
// system registers them nowhere), the players the layer makes, the HTTPS scheme test and the
// video-chat queries without a device.
#include "engine/net/NetworkSession.h"

#include "engine/script/LuaTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs Lua snippets against real session and player objects to check what scripts see of them.
// SetUp gives the Lua state a metatable for each class, Publish puts a C++ object into a global,
// and the tests then evaluate expressions on that global and compare the text. The metatables must
// be filled before Publish pushes an object of the class.
class NetworkScript : public ::testing::Test, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        qv_Lua_NewClassMetatable(L, QV::NetworkSession::LuaClassName());
        CLuaClass<QV::NetworkSession>::FillMetatable(L);
        lua_settop(L, 0);
        qv_Lua_NewClassMetatable(L, QV::NetworkPlayer::LuaClassName());
        CLuaClass<QV::NetworkPlayer>::FillMetatable(L);
        lua_settop(L, 0);
    }
    template <class T>
    void Publish(const char* name, T* object)
    {
        // Lua gets the caller's own object here, so a flag that a script sets shows in the C++
        // variable afterwards. The object must outlive the scripts that use the global.
        CLuaClass<T>::Push(L, object);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
};

TEST_F(NetworkScript, SessionAndPlayerMethods)
{
    qvDDSessionDesc d;
    std::snprintf(d.name, sizeof d.name, "Ann's Game");
    d.playerCount = 3;
    d.pingMs = 42;
    d.gameType = "duel";
    QV::NetworkSession listed(d);
    QV::NetworkSession bare;
    QV::NetworkPlayer player;
    std::snprintf(player.name, sizeof player.name, "Bob");
    player.flags = QV_NETPLAYER_OWNED | QV_NETPLAYER_FLAGGED;
    Publish("s", &listed);
    Publish("bare", &bare);
    Publish("p", &player);

    // The table covers filled and default objects: a session without a description gives empty
    // strings, and show_gamer_card returns no values, hence the count of 0.
    struct Call {
        const char* expression;
        const char* result;
    };
    const Call calls[] = {
        {"s:get_name()", "Ann's Game"},
        {"s:get_number_of_players()", "3"},
        {"s:get_ping()", "42"},
        {"s:get_type()", "duel"},
        {"s:get_variant()", ""},
        {"bare:get_type()", ""},
        {"bare:get_name()", ""},
        {"p:get_name()", "Bob"},
        {"select('#', p:show_gamer_card())", "0"},
        {"p:get_is_ready()", "false"},
    };
    for (const Call& c : calls) EXPECT_EQ(Text(c.expression), c.result) << c.expression;

    ASSERT_EQ(RunScript("p:set_is_ready(true)"), 0) << lastError;
    EXPECT_EQ(Text("p:get_is_ready()"), "true");
    EXPECT_EQ(player.flags, QV_NETPLAYER_OWNED | QV_NETPLAYER_FLAGGED | QV_NETPLAYER_READY);
    ASSERT_EQ(RunScript("p:set_is_ready(false)"), 0) << lastError;
    EXPECT_EQ(player.flags, QV_NETPLAYER_OWNED | QV_NETPLAYER_FLAGGED) << "only the ready flag goes";
    EXPECT_NE(RunScript("s.get_name()"), 0) << "a '.' call reaches no object";
}

TEST(NetworkSideFunctions, SchemeTestAndVideoChatWithoutADevice)
{
    struct Case {
        const char* scheme;
        bool https;
    };
    // The scheme is compared whole and without regard to case, so "https:" with its colon does not
    // match.
    const Case cases[] = {{"https", true}, {"HTTPS", true}, {"HttpS", true}, {"http", false}, {"https:", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(qv_Net_IsHttpsScheme(c.scheme), c.https) << c.scheme;
    QV::NetworkPlayer player;
    EXPECT_EQ(qv_VideoChat_LocalImage(), 0u);
    EXPECT_EQ(qv_VideoChat_RemoteImage(player), 0u);

    // The remote image is derived from the handle, so handle 5 must give 105, which proves that
    // the player reached the device.
    struct Device : QV::IVideoChatDevice {
        uint32_t LocalImage() override { return 7; }
        uint32_t RemoteImage(const QV::NetworkPlayer& p) override { return 100u + p.handle; }
    } device;
    qv_VideoChat_SetDevice(&device);
    player.handle = 5;
    EXPECT_EQ(qv_VideoChat_LocalImage(), 7u);
    EXPECT_EQ(qv_VideoChat_RemoteImage(player), 105u);
    // The device is a local object, so it is taken out before the test returns and the pointer
    // would dangle.
    qv_VideoChat_SetDevice(nullptr);
}

} // namespace
