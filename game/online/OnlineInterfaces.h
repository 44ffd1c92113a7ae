// What the online layer needs of the network game and of player data, reached through small
// interfaces so that neither is included from here. The defaults answer as if no network game
// ran (run level 1, no match) and no profile were loaded.
#pragma once

#include <array>
#include <cstdint>

namespace VOR::Metrics {

class INetworkStatus {
public:
    virtual ~INetworkStatus() = default;
    // Requests start only at run level 1.
    virtual int RunLevel() const { return 1; }
    // The current network match: its 16-byte id and its number; false when none.
    virtual bool Match(std::array<uint8_t, 16>& /*id*/, uint64_t& /*number*/) const { return false; }
};

class IPlayerProfiles {
public:
    virtual ~IPlayerProfiles() = default;
    // The primary local player's profile client id; false without a primary player.
    virtual bool PrimaryClientId(std::array<uint8_t, 16>& /*out*/) const { return false; }
    // Stores a new client id in the primary profile; false when there is none.
    virtual bool SetPrimaryClientId(const std::array<uint8_t, 16>& /*id*/) { return false; }
    // The primary player's option "dynamic_loading_screens"; false without a primary player or
    // options record.
    virtual bool PrimaryDynamicLoadingScreens(bool& /*on*/) const { return false; }
};

// Installed by the application (null = the defaults above).
void SetNetworkStatus(INetworkStatus* status);
void SetPlayerProfiles(IPlayerProfiles* profiles);
INetworkStatus& NetworkStatus();
IPlayerProfiles& PlayerProfiles();

} // namespace VOR::Metrics
