// The shell's profile steps of an invited join over real player slots.
#include "game/GameNetworkProfiles.h"

#include "game/network/NetJoinById.h"
#include "game/network/NetLobbyScript.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace NET;

// The shell's join hooks over real player slots: the guest's slot takes a copy of the primary's
// options and is never saved; a slot holding a stored profile is left alone; a loaded acting
// profile stays as it is; the controllers reach the slots' callback.
TEST(GameNetworkProfiles, TheShellsProfileHooksCopyTheGuestsOptionsAndKeepStoredProfiles)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("brannoc_join_profiles_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        CPlayerSlots slots(folder.string());
        slots.InitPlayerSlots(ProfileConfig{});
        int controllerCalls = 0;
        slots.SetMenuControllerCallback([&](const std::array<int32_t, 4>&) { ++controllerCalls; });
        Player* primary = slots.GetPlayer(0);
        ASSERT_NE(primary, nullptr);
        primary->loaded = true;
        primary->options = std::make_unique<UserOptions>(primary);
        primary->options->SetU32(OptionsAt::PERSONA, 5);
        const std::array<uint8_t, 16> id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        primary->options->SetClientId(id);
        const UserOptions* primaryOptions = primary->options.get();
        InstallNetJoinProfileHooks(&slots);

        // The acting profile is loaded already: nothing is read over it.
        EXPECT_TRUE(NetJoinHooksTable().loadProfile(0));
        EXPECT_EQ(primary->options.get(), primaryOptions);
        EXPECT_FALSE(NetJoinHooksTable().loadProfile(8));

        NetLobbyProfileTable() = NetLobbyProfiles{};
        NetLobbyProfileTable().slots[0].kind = 0;
        NetLobbyProfileTable().slots[0].name = L"Tamsin";
        ASSERT_TRUE(CreateGuestTeamMate());
        const Player* guest = slots.GetPlayer(1);
        ASSERT_NE(guest->options, nullptr);
        EXPECT_NE(guest->options.get(), primaryOptions);
        EXPECT_EQ(guest->options->Owner(), guest);
        EXPECT_EQ(guest->options->U32(OptionsAt::PERSONA), 5u);
        EXPECT_EQ(guest->options->ClientId(), id);
        EXPECT_TRUE(guest->transient); // the save pass never writes it
        EXPECT_TRUE(guest->signedIn);
        EXPECT_GE(controllerCalls, 1);

        // A stored profile in the guest's slot keeps its options; so does a missing primary.
        Player* stored = slots.GetPlayer(3);
        stored->loaded = true;
        stored->options = std::make_unique<UserOptions>(stored);
        const UserOptions* storedOptions = stored->options.get();
        EXPECT_FALSE(CopyGuestProfileOptions(slots, 3, 0));
        EXPECT_EQ(stored->options.get(), storedOptions);
        EXPECT_FALSE(stored->transient);
        EXPECT_FALSE(CopyGuestProfileOptions(slots, 4, 5)); // the primary slot has no options
        EXPECT_FALSE(CopyGuestProfileOptions(slots, 0, 0));
        EXPECT_FALSE(CopyGuestProfileOptions(slots, 8, 0));

        InstallNetJoinProfileHooks(nullptr);
        EXPECT_FALSE(NetJoinHooksTable().copyOptions);
        NetLobbyProfileTable() = NetLobbyProfiles{};
    }
    std::filesystem::remove_all(folder);
}

} // namespace
