// The script faces of the session and player descriptions: QV::NetworkSession (a listed or joined
// session) and QV::NetworkPlayer (DataDist.h). Their method tables are filled, but neither class is
// registered with a script state in this system, so scripts cannot reach them yet; a state that
// registers them gets the methods below. Also here: the web-request client's HTTPS scheme test and
// the queries of an optional video-chat device.
#pragma once

#include "engine/net/DataDist.h"

#include <cstdint>
#include <string>

namespace QV {

class NetworkSession : public qvDDSessionDesc, public CLuaClass<NetworkSession> {
public:
    NetworkSession() = default;
    explicit NetworkSession(const qvDDSessionDesc& description) : qvDDSessionDesc(description) {}

    int get_name(IStack& stack);
    int get_number_of_players(IStack& stack);
    int get_ping(IStack& stack);
    int get_type(IStack& stack);
    int get_variant(IStack& stack);
    static const char* LuaClassName() { return "NetworkSession"; }
    static const char* LuaGlobalName() { return "NetworkSession"; }
    static const LuaMethodEntry<NetworkSession>* LuaMethods();
};

// A video-chat device: the images of the local player and of a remote one (texture handles).
class IVideoChatDevice {
public:
    virtual ~IVideoChatDevice() = default;
    virtual uint32_t LocalImage() = 0;
    virtual uint32_t RemoteImage(const NetworkPlayer& player) = 0;
};

} // namespace QV

// Whether a request's scheme is "https", in any case.
bool qv_Net_IsHttpsScheme(const std::string& scheme);

// The optional video-chat device (none in this system); the queries give 0 without one.
void qv_VideoChat_SetDevice(QV::IVideoChatDevice* device);
uint32_t qv_VideoChat_LocalImage();
uint32_t qv_VideoChat_RemoteImage(const QV::NetworkPlayer& player);
