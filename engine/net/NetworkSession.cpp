/*
 * Gives scripts their view of session and player descriptions and keeps the optional video-chat
 * device. The script methods work on the description's own fields: getters push one value on the
 * stack and return 1, the others push nothing and return 0. The tables from LuaMethods pair script
 * names with these methods and end at a null entry.
 */
#include "engine/net/NetworkSession.h"

#include "engine/system/Strings.h"

#include <cstring>

namespace {

// Not owned: nothing here deletes it, so whoever sets a device must set null before destroying it.
QV::IVideoChatDevice* g_videoChat = nullptr;

} // namespace

namespace QV {

int NetworkSession::get_name(IStack& stack)
{
    // The name may fill its array without a terminator; strnlen keeps the read inside it.
    stack.PushString(std::string(name, strnlen(name, sizeof name)));
    return 1;
}

int NetworkSession::get_number_of_players(IStack& stack)
{
    stack.PushS32(playerCount);
    return 1;
}

int NetworkSession::get_ping(IStack& stack)
{
    stack.PushS32(int32_t(pingMs));
    return 1;
}

int NetworkSession::get_type(IStack& stack)
{
    stack.PushString(gameType);
    return 1;
}

int NetworkSession::get_variant(IStack& stack)
{
    stack.PushString(gameVariant);
    return 1;
}

const LuaMethodEntry<NetworkSession>* NetworkSession::LuaMethods()
{
    static const LuaMethodEntry<NetworkSession> methods[] = {
        {"get_name", &NetworkSession::get_name},
        {"get_number_of_players", &NetworkSession::get_number_of_players},
        {"get_ping", &NetworkSession::get_ping},
        {"get_type", &NetworkSession::get_type},
        {"get_variant", &NetworkSession::get_variant},
        {nullptr},
    };
    return methods;
}

int NetworkPlayer::get_name(IStack& stack)
{
    stack.PushString(std::string(name, strnlen(name, sizeof name)));
    return 1;
}

int NetworkPlayer::show_gamer_card(IStack&) { return 0; }

int NetworkPlayer::get_is_ready(IStack& stack)
{
    stack.PushBool((flags & QV_NETPLAYER_READY) != 0);
    return 1;
}

int NetworkPlayer::set_is_ready(IStack& stack)
{
    bool ready = false;
    stack.PopBool(ready);
    // Changes the ready bit alone. The operands are promoted to int, hence the cast back to 16
    // bits.
    flags = uint16_t(ready ? flags | QV_NETPLAYER_READY : flags & ~QV_NETPLAYER_READY);
    return 0;
}

const LuaMethodEntry<NetworkPlayer>* NetworkPlayer::LuaMethods()
{
    static const LuaMethodEntry<NetworkPlayer> methods[] = {
        {"get_name", &NetworkPlayer::get_name},
        {"show_gamer_card", &NetworkPlayer::show_gamer_card},
        {"get_is_ready", &NetworkPlayer::get_is_ready},
        {"set_is_ready", &NetworkPlayer::set_is_ready},
        {nullptr},
    };
    return methods;
}

} // namespace QV

bool qv_Net_IsHttpsScheme(const std::string& scheme) { return qv_StrEqualsNoCaseAscii(scheme, "https"); }

void qv_VideoChat_SetDevice(QV::IVideoChatDevice* device) { g_videoChat = device; }
uint32_t qv_VideoChat_LocalImage() { return g_videoChat ? g_videoChat->LocalImage() : 0; }
uint32_t qv_VideoChat_RemoteImage(const QV::NetworkPlayer& player) { return g_videoChat ? g_videoChat->RemoteImage(player) : 0; }
