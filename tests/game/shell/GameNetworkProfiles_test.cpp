// The shell's profile steps of an invited join over real player slots.
#include "game/shell/GameNetworkProfiles.h"

#include "engine/storefront/SteamStorage.h"
#include "engine/storefront/SteamUtility.h"
#include "game/network/NetJoinById.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "engine/storefront/StorefrontDouble.h"
#include "game/player/ProfileTestKit.h"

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

// A scratch folder of player slots, removed with the fixture.
class SlotsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("brannoc_net_slots_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        slots = std::make_unique<CPlayerSlots>(folder.string());
        slots->InitPlayerSlots(ProfileConfig{});
        NetLobbyProfileTable() = NetLobbyProfiles{};
    }
    void TearDown() override
    {
        NetLobbyProfileTable() = NetLobbyProfiles{};
        NetSlots() = NetSlotContext{};
        slots.reset();
        std::filesystem::remove_all(folder);
    }
    Player* Profile(int32_t n, std::u16string_view name, int32_t userNumber)
    {
        Player* p = slots->GetPlayer(n);
        p->loaded = p->signedIn = true;
        p->SetDisplayName(name);
        p->userNumber = userNumber;
        p->options = std::make_unique<UserOptions>(p);
        return p;
    }
    std::filesystem::path folder;
    std::unique_ptr<CPlayerSlots> slots;
};

using NetLobbyProfileFill = SlotsFolder;

// The lobby's table read from the slots: kinds from the user numbers, the flags, the names; a
// change the network game made to a kind goes back to its slot, and the acting profile follows
// the front end's active slot only when that changes.
TEST_F(NetLobbyProfileFill, TheTableFollowsTheSlotsAndTheNetworksChangesGoBack)
{
    Profile(0, u"Tamsin", 0);
    Profile(2, u"Orrin", 1);
    Player* guest = Profile(3, u"", -1);
    guest->transient = true;
    slots->SetActiveSlot(2);
    NetLobbyProfiles& table = NetLobbyProfileTable();
    table.slots[3].name = L"Tamsin(1)";
    table.slots[3].online = true;
    table.slots[0].deck = 7101;
    table.slots[0].pendingKind = 1;

    NetLobbyProfileSync sync;
    sync.Fill(*slots, table, true);
    struct Row {
        int32_t slot, kind;
        bool signedIn, online, guest;
        const wchar_t* name;
    };
    const Row rows[] = {
        {0, 0, true, true, false, L"Tamsin"},
        {1, -1, false, false, false, L""},
        {2, 1, true, true, false, L"Orrin"},
        {3, -1, true, true, true, L"Tamsin(1)"}, // a guest keeps the name and the online flag it was given
        {7, -1, false, false, false, L""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot);
        const NetLobbyProfile& e = table.slots[size_t(r.slot)];
        EXPECT_EQ(e.kind, r.kind);
        EXPECT_EQ(e.signedIn, r.signedIn);
        EXPECT_EQ(e.online, r.online);
        EXPECT_EQ(e.guest, r.guest);
        EXPECT_EQ(e.name, r.name);
    }
    EXPECT_EQ(table.slots[0].deck, int32_t(slots->GetPlayer(0)->options->U32(OptionsAt::CURRENT_DECK)))
        << "the first fill shows the profile's own deck";
    EXPECT_EQ(table.slots[0].pendingKind, 1);
    EXPECT_EQ(table.lastPlayer, 2);

    // Offline: nobody's profile is online.
    sync.Fill(*slots, table, false);
    EXPECT_FALSE(table.slots[0].online);

    // The network game makes slot 2 the primary and drops slot 0, and acts for slot 0: the slots
    // take the numbers, and its acting profile stands while the active slot stays.
    table.slots[2].kind = 0;
    table.slots[0].kind = -1;
    table.lastPlayer = 0;
    sync.Fill(*slots, table, true);
    EXPECT_EQ(slots->GetPlayer(2)->userNumber, 0);
    EXPECT_EQ(slots->GetPlayer(0)->userNumber, -1);
    EXPECT_EQ(table.slots[2].kind, 0);
    EXPECT_EQ(table.slots[0].kind, -1);
    EXPECT_EQ(table.lastPlayer, 0);
    // The front end moves on to another slot: that one acts.
    slots->SetActiveSlot(3);
    sync.Fill(*slots, table, true);
    EXPECT_EQ(table.lastPlayer, 3);

    // A slot's own change (a profile signing out, a new user number) shows on the next fill.
    slots->GetPlayer(2)->signedIn = false;
    slots->GetPlayer(2)->userNumber = 2;
    sync.Fill(*slots, table, true);
    EXPECT_FALSE(table.slots[2].signedIn);
    EXPECT_FALSE(table.slots[2].online);
    EXPECT_EQ(table.slots[2].kind, 2);
}

// The deck chosen in the lobby is kept in the profile: the first fill shows each profile's current
// deck (0 without a profile), a choice the network game makes goes to the profile's options, a
// change of the profile's own shows on the next fill, and the primary local player's deck is the
// custom match's first deck.
TEST_F(NetLobbyProfileFill, TheLobbysDeckChoiceIsKeptInTheProfile)
{
    Profile(0, u"Tamsin", 0)->options->SetU32(OptionsAt::CURRENT_DECK, 7101);
    Player* orrin = Profile(2, u"Orrin", 1);
    orrin->options->SetU32(OptionsAt::CURRENT_DECK, 7202);
    NetLobbyProfiles& table = NetLobbyProfileTable();
    table.slots[0].deck = 55; // what the table held before it was filled
    table.slots[5].deck = 99;
    NetLobbyProfileSync sync;
    sync.Fill(*slots, table, true);
    EXPECT_EQ(table.slots[0].deck, 7101);
    EXPECT_EQ(table.slots[2].deck, 7202);
    EXPECT_EQ(table.slots[5].deck, 0);
    EXPECT_EQ(slots->GetPlayer(0)->options->U32(OptionsAt::CURRENT_DECK), 7101u) << "the first fill writes nothing";
    EXPECT_EQ(NetSlots().primaryDeck, 7101);

    // The lobby chooses for Orrin (and for the empty slot 5): Orrin's profile keeps it.
    table.slots[2].deck = 7303;
    table.slots[5].deck = 7304;
    sync.Fill(*slots, table, true);
    EXPECT_EQ(orrin->options->U32(OptionsAt::CURRENT_DECK), 7303u);
    EXPECT_EQ(table.slots[2].deck, 7303);
    EXPECT_EQ(table.slots[5].deck, 0) << "no profile keeps a deck";
    EXPECT_EQ(table.slots[0].deck, 7101);

    // The deck screens change Tamsin's deck: the table follows and is not written back over it.
    slots->GetPlayer(0)->options->SetU32(OptionsAt::CURRENT_DECK, 7404);
    sync.Fill(*slots, table, true);
    EXPECT_EQ(table.slots[0].deck, 7404);
    EXPECT_EQ(NetSlots().primaryDeck, 7404);
    EXPECT_EQ(orrin->options->U32(OptionsAt::CURRENT_DECK), 7303u);

    // Nobody is the primary local player: the custom match has no deck of one.
    slots->GetPlayer(0)->userNumber = -1;
    sync.Fill(*slots, table, true);
    EXPECT_EQ(NetSlots().primaryDeck, 0);
}

// Combat animations are shown only in a window; while a script runs, its setting decides. A
// human's combat-animation option reaches the option bits only where they are shown.
TEST_F(SlotsFolder, CombatAnimationsAreShownOnlyWhereTheDisplayRunsThem)
{
    struct Row {
        bool windowed, scriptRunning, scriptAnimates, shown;
    };
    const Row rows[] = {
        {false, false, false, false},
        {false, true, true, false},
        {true, false, false, true},
        {true, true, false, false},
        {true, true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.windowed << r.scriptRunning << r.scriptAnimates);
        EXPECT_EQ(CombatAnimationsShown(r.windowed, r.scriptRunning, r.scriptAnimates), r.shown);
    }

    Profile(0, u"Tamsin", 0)->options->SetU32(OptionsAt::FLAGS_A, NET_OPTA_COMBAT_ANIMATION);
    SlotsNetPlayerData data(*slots);
    EXPECT_FALSE(data.CombatAnimationDisplayed()) << "no display answers";
    NetSetPlayerData(&data);
    EXPECT_EQ(NetComputeOptionBits(NET_LOCAL_HUMAN, 0) & NET_OPT_COMBAT_ANIMATION, 0);
    bool windowed = true;
    data.SetCombatDisplay([&windowed] { return CombatAnimationsShown(windowed, false, false); });
    EXPECT_TRUE(data.CombatAnimationDisplayed());
    EXPECT_EQ(NetComputeOptionBits(NET_LOCAL_HUMAN, 0) & NET_OPT_COMBAT_ANIMATION, NET_OPT_COMBAT_ANIMATION);
    windowed = false;
    EXPECT_EQ(NetComputeOptionBits(NET_LOCAL_HUMAN, 0) & NET_OPT_COMBAT_ANIMATION, 0);
    NetSetPlayerData(nullptr);
}

using SlotsPlayerData = SlotsFolder;

// The network game's player records read from the slots: profiles are loaded slots, guests
// transient ones, the local-player numbers the user numbers (both ways), the main profile the
// slot numbered 0, options and ratings the profile's, the pack mask the game's own pack at
// least.
TEST_F(SlotsPlayerData, TheRecordsReadTheSlotsProfiles)
{
    Player* main = Profile(1, u"Tamsin", 0);
    main->options->SetU32(OptionsAt::FLAGS_A, NET_OPTA_AUTO_DAMAGE | NET_OPTA_SIMPLE_TARGETING);
    main->options->SetRating(2, 1620);
    Player* guest = Profile(2, u"Guest", 1);
    guest->transient = true;
    SlotsNetPlayerData data(*slots);

    EXPECT_FALSE(data.HasProfile(0));
    EXPECT_TRUE(data.HasProfile(1));
    EXPECT_FALSE(data.HasProfile(8));
    EXPECT_FALSE(data.HasProfile(-1));
    EXPECT_EQ(data.ProfileName(1), L"Tamsin");
    EXPECT_EQ(data.ProfileName(0), L"");
    EXPECT_FALSE(data.IsGuest(1));
    EXPECT_TRUE(data.IsGuest(2));
    EXPECT_EQ(data.OptionFlagsA(1), NET_OPTA_AUTO_DAMAGE | NET_OPTA_SIMPLE_TARGETING);
    EXPECT_EQ(data.OptionFlagsA(0), 0u);
    EXPECT_EQ(data.Rating(1, 2), 1620);
    EXPECT_EQ(data.Rating(5, 2), 0);
    EXPECT_EQ(data.MainProfileSlot(), 1);
    EXPECT_EQ(data.MainPlayerName(), L"Tamsin");
    EXPECT_EQ(data.LocalPlayerNumber(1), 0);
    EXPECT_EQ(data.LocalPlayerNumber(2), 1);
    EXPECT_EQ(data.LocalPlayerNumber(0), -1);
    EXPECT_EQ(data.LocalPlayerNumber(9), -1);
    // The deck table is empty here: no current deck and none to draw from.
    EXPECT_EQ(data.CurrentDeckUid(1), -1);
    EXPECT_TRUE(data.AvailableDeckUids(1, true, -1).empty());
    EXPECT_EQ(data.PackMask()[0] & 1u, 1u);
    // A deck chosen in the lobby becomes the profile's current deck; no profile keeps none.
    data.SetCurrentDeckUid(1, 7101);
    data.SetCurrentDeckUid(0, 7102);
    data.SetCurrentDeckUid(9, 7103);
    EXPECT_EQ(main->options->U32(OptionsAt::CURRENT_DECK), 7101u);

    // The number the network game rewrites is the slot's; a number outside 0..2 is none.
    data.SetLocalPlayerNumber(1, -1);
    data.SetLocalPlayerNumber(2, 0);
    data.SetLocalPlayerNumber(9, 0); // no such slot: nothing
    EXPECT_EQ(slots->GetPlayer(1)->userNumber, -1);
    EXPECT_EQ(data.MainProfileSlot(), 2);
    data.SetLocalPlayerNumber(2, 5);
    EXPECT_EQ(slots->GetPlayer(2)->userNumber, -1);
    EXPECT_EQ(data.MainProfileSlot(), -3);
    EXPECT_EQ(data.MainPlayerName(), L"");
}

// The storefront's user bound to a slot over the local store: a new account gets a fresh profile
// under its persona name, kept in its cloud storage by the save pass; a second process finds it
// there and reads it back with what it had.
TEST(StorefrontProfile, ANewAccountsProfileIsMadeInTheCloudAndReadBack)
{
    profiletest::DataHome home;
    storetest::LocalStoreFolder store;
    ASSERT_TRUE(store.started);
    const uint64_t user = qv_Steam_GetSteamID();
    const std::string number = std::to_string(uint32_t(user));
    {
        auto cloud = QV::CSteamStorage::Create();
        ASSERT_EQ(cloud->Initialise(), 0);
        CPlayerSlots slots;
        slots.InitPlayerSlots(ProfileConfig{});
        // Refused: no slot, no storage, no user.
        EXPECT_FALSE(BindStorefrontProfile(slots, 8, cloud.get(), user, L"Vessa", true));
        EXPECT_FALSE(BindStorefrontProfile(slots, 0, nullptr, user, L"Vessa", true));
        EXPECT_FALSE(BindStorefrontProfile(slots, 0, cloud.get(), 0, L"Vessa", true));
        EXPECT_FALSE(slots.GetPlayer(0)->loaded);

        ASSERT_FALSE(cloud->FileExists(number + ".profile"));
        ASSERT_TRUE(BindStorefrontProfile(slots, 0, cloud.get(), user, L"Vessa", true));
        Player* p = slots.GetPlayer(0);
        EXPECT_TRUE(p->cloud);
        EXPECT_EQ(p->cloudNumber, uint32_t(user));
        EXPECT_EQ(p->fileName, number);
        EXPECT_EQ(p->DisplayName(), u"Vessa");
        EXPECT_TRUE(p->loaded);
        EXPECT_TRUE(p->signedIn);
        ASSERT_NE(p->options, nullptr);
        p->achievements[4] = 9; // an entry's progress byte
        p->achievementsChanged = true;
        slots.SaveChangedProfiles();
        EXPECT_TRUE(cloud->FileExists(number + ".profile"));
        slots.Files().SetRemoteStorage(nullptr);
    }
    {
        // A second process: the profile is the cloud's, not made again.
        store.Restart();
        auto cloud = QV::CSteamStorage::Create();
        ASSERT_EQ(cloud->Initialise(), 0);
        CPlayerSlots slots;
        slots.InitPlayerSlots(ProfileConfig{});
        ASSERT_TRUE(BindStorefrontProfile(slots, 1, cloud.get(), user, L"Vessa", false));
        const Player* p = slots.GetPlayer(1);
        EXPECT_EQ(p->achievements[4], 9);
        EXPECT_FALSE(p->signedIn);
        slots.Files().SetRemoteStorage(nullptr);
    }
}

} // namespace
