// The game's lobby keys, search filters, content check, what a joiner reads and result paging,
// against the storefront's scripted double.
#include "engine/storefront/StorefrontDouble.h"

#include "game/network/NetLobbyData.h"
#include "game/network/NetPlayers.h"

#include "engine/net/DataDist.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/system/BuildInfo.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace NET;

// Checks what the lobby-data functions write to the storefront, read back from it and build from
// the global settings. The fixture puts a scripted storefront in place, opens a lobby on it and
// hands the network code a MaskData whose mask the tests change at will. Each test sets globals
// such as NetGameType, or fills store->lobbyData by hand, then calls one function and compares the
// result with a table. Those globals outlive a test, so TearDown puts them back.
class MaskData final : public INetPlayerData {
public:
    std::array<uint32_t, 4> mask = {7, 0, 0, 0};
    bool HasProfile(int32_t) const override { return false; }
    std::wstring ProfileName(int32_t) const override { return {}; }
    bool IsGuest(int32_t) const override { return false; }
    uint32_t OptionFlagsA(int32_t) const override { return 0; }
    bool CombatAnimationDisplayed() const override { return false; }
    bool AvatarEntryOpen(int32_t) const override { return false; }
    int OwnedDeckCount(int32_t) const override { return 0; }
    std::array<uint32_t, 4> PackMask() const override { return mask; }
};

class NetLobbyDataTest : public ::testing::Test {
protected:
    storetest::StorefrontDouble* store = nullptr;
    MaskData data;

    void SetUp() override
    {
        // The double has to be in place before qv_Steam_Initialise, since the start-up and the
        // lobby creation below are meant to run against it. A failed ASSERT here skips the test
        // body, but TearDown still runs.
        store = storetest::UseDouble();
        ASSERT_EQ(qv_Steam_Initialise("game"), 0);
        ASSERT_TRUE(qv_Steam_CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, 4));
        qv_Steam_SetCurrentLobby(store->lobby);
        NetSetPlayerData(&data);
        NetGameType = 2;
        NetMatchType = 0;
        NetSetType = 1;
    }
    void TearDown() override
    {
        // data is a member of the fixture and dies with it, so the network code must let go of its
        // address first.
        NetSetPlayerData(nullptr);
        qv_Steam_ResetLobbyState();
        qv_Steam_Shutdown();
        QV::Storefront::Instance().SetBackend(nullptr);
        NetGameType = 0;
        NetMatchType = 0;
        // The card set rests at 1, not 0, the same value SetUp gives it.
        NetSetType = 1;
        ServerList() = NetServerList{};
    }
};

TEST_F(NetLobbyDataTest, CreatedHookWritesExactlyItsKeys)
{
    // Type 6 alone is hidden from the server list, types 5 and 6 start at 30 life and the others
    // at 20. Set type 7 is not a known set and is written as "1", while 2 goes through unchanged.
    struct Case {
        int32_t gameType, setType;
        const char *display, *life, *set;
    } cases[] = {{2, 1, "YES", "20", "1"}, {5, 2, "YES", "30", "2"}, {6, 1, "NO", "30", "1"}, {10, 7, "YES", "20", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameType);
        store->lobbyData.clear();
        qv_Steam_SetCurrentLobby(store->lobby); // a fresh cache
        NetGameType = c.gameType;
        NetSetType = c.setType;
        // The second word has all its bits set, so it must come out as "4294967295"; printed as a
        // signed number it would read "-1".
        data.mask = {5, 0xFFFFFFFFu, 0, 1};
        qvDDSessionDesc d;
        d.gameVariant = "MATCH_TYPE_RANKED";
        LobbyCreatedHook(&d);
        std::set<std::string> keys;
        for (const auto& [k, v] : store->lobbyData) keys.insert(k);
        // Comparing whole sets catches an extra key as well as a missing one.
        EXPECT_EQ(keys, (std::set<std::string>{"MATCH_TYPE", "GAME_STATE", "BUILD_NUMBER", "DISPLAY_SERVER", "PROPERTY_PACKBITS0",
                                               "PROPERTY_PACKBITS1", "PROPERTY_PACKBITS2", "PROPERTY_PACKBITS3", "HAND_SIZE",
                                               "PLAYER_LIFE", "SET_TYPE"}));
        EXPECT_EQ(store->lobbyData["MATCH_TYPE"], "MATCH_TYPE_RANKED");
        EXPECT_EQ(store->lobbyData["GAME_STATE"], "LOBBY");
        EXPECT_EQ(store->lobbyData["BUILD_NUMBER"], qv_GetBuildString());
        EXPECT_EQ(store->lobbyData["DISPLAY_SERVER"], c.display);
        EXPECT_EQ(store->lobbyData["PROPERTY_PACKBITS1"], "4294967295");
        EXPECT_EQ(store->lobbyData["HAND_SIZE"], "7");
        EXPECT_EQ(store->lobbyData["PLAYER_LIFE"], c.life);
        EXPECT_EQ(store->lobbyData["SET_TYPE"], c.set);
    }
    store->lobbyData.clear();
    // Without a session description the hook writes no key at all, not even those that do not
    // depend on it.
    LobbyCreatedHook(nullptr);
    EXPECT_TRUE(store->lobbyData.empty());
}

TEST_F(NetLobbyDataTest, TypeTexts)
{
    // Types 0, 1 and 11 lie outside the named range 2 to 10 and give the unknown text with an
    // empty map type. The player counts of one mode share a map type, but 5 and 6 each have their
    // own.
    struct Case {
        int32_t type;
        const char *gameType, *mapType;
    } cases[] = {
        {0, "******UNKNOWN****", ""},
        {1, "******UNKNOWN****", ""},
        {2, "FFA_PLAYER_2P", "FFA_MAP"},
        {3, "FFA_PLAYER_3P", "FFA_MAP"},
        {4, "FFA_PLAYER_4P", "FFA_MAP"},
        {5, "2HG_4_PLAYER", "2HG_MAP"},
        {6, "2HG_TEAM", "2HG_TEAM_MAP"},
        {7, "RIFTWALK_PLAYER_2P", "RIFTWALK_MAP"},
        {8, "RIFTWALK_PLAYER_3P", "RIFTWALK_MAP"},
        {9, "RIFTWALK_PLAYER_4P", "RIFTWALK_MAP"},
        {10, "SEALED_2P", "SEALED_2P_MAP"},
        {11, "******UNKNOWN****", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        NetGameType = c.type;
        const NetSessionTexts t = FillSessionGameTexts(false);
        EXPECT_EQ(t.gameType, c.gameType);
        EXPECT_EQ(t.mapType, c.mapType);
    }
    // The mentor flag wins over the match type: match 1 alone is ranked, match 1 with the flag is
    // mentor. An unlisted match type such as 5 gives NO_MATCH_TYPE. NetGameType is still 11 from
    // the loop above, so the variant does not need a known game type.
    struct Variant {
        int32_t match;
        bool mentor;
        const char* text;
    } variants[] = {{0, false, "MATCH_TYPE_PLAYER"}, {1, false, "MATCH_TYPE_RANKED"}, {5, false, "NO_MATCH_TYPE"}, {1, true, "MATCH_TYPE_MENTOR"}};
    for (const Variant& v : variants) {
        NetMatchType = v.match;
        EXPECT_EQ(FillSessionGameTexts(v.mentor).variant, v.text);
    }
}

TEST_F(NetLobbyDataTest, SearchFiltersForEveryFlagCombination)
{
    // Type 0 never gets a type filter, 1 is searched by map, 4 and 6 have texts of their own, and
    // 12 is unknown and falls back to the two-player text.
    for (int32_t type : {0, 1, 4, 6, 12}) {
        for (uint32_t flags = 0; flags < 128; ++flags) {
            SCOPED_TRACE(testing::Message() << "type " << type << " flags " << flags);
            NetGameType = type;
            ASSERT_TRUE(BuildLobbySearchFilters(flags));
            const auto& f = NetLobbySearchFilters();
            // A fifth filter needs one of the bits 2, 4, 16 or 64 and a type other than 0. With
            // type 4, flags 9 (8 + 1) have none of them and give four filters; flags 10 (8 + 2)
            // give five.
            const bool typed = (flags & (2 | 4 | 16 | 64)) && type != 0;
            // This must be an ASSERT: the indexed reads below rely on at least four entries. The
            // type filter goes in at index 3, which pushes DISPLAY_SERVER to the end.
            ASSERT_EQ(f.size(), typed ? 5u : 4u);
            EXPECT_EQ(f[0].key, "MATCH_TYPE");
            EXPECT_EQ(f[0].text, (flags & 8) ? "MATCH_TYPE_MENTOR" : "MATCH_TYPE_PLAYER");
            EXPECT_EQ(f[1].key, "GAME_STATE");
            EXPECT_EQ(f[1].text, "IN_GAME");
            EXPECT_EQ(f[1].comparison, QV_LOBBY_CMP_NOT_EQUAL);
            EXPECT_EQ(f[2].text, qv_GetBuildString());
            EXPECT_EQ(f.back().key, "DISPLAY_SERVER");
            EXPECT_EQ(f.back().text, "YES") << "a two-headed team lobby says NO and is never listed";
            if (typed) {
                // Bit 64 asks for the map whatever the type: type 6 with flags 64 looks for
                // MAP_TYPE FFA_MAP, with flags 2 for GAME_TYPE 2HG_TEAM.
                const bool map = type == 1 || (flags & 64);
                EXPECT_EQ(f[3].key, map ? "MAP_TYPE" : "GAME_TYPE");
                EXPECT_EQ(f[3].text, map ? "FFA_MAP" : type == 4 ? "FFA_PLAYER_4P"
                                                   : type == 6   ? "2HG_TEAM"
                                                                 : "FFA_PLAYER_2P");
            }
        }
    }
}

TEST_F(NetLobbyDataTest, ContentCompatibility)
{
    // A lobby fits when every pack bit it names is also set here: 5 needs bits 4 and 1, which 7
    // has, while 1 lacks the 4. All four words must be present, but SET_TYPE may be absent, as the
    // first row shows.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> keys;
        // The malformed rows use masks that a loose parser would let through: 4294967296 cut to 32
        // bits is 0, "-1" wraps to all ones, and "5x" read up to the x is 5, which 7 covers.
        std::array<uint32_t, 4> local;
        bool compatible;
    } cases[] = {
        {"5 against 7", {{"PROPERTY_PACKBITS0", "5"}, {"PROPERTY_PACKBITS1", "0"}, {"PROPERTY_PACKBITS2", "0"}, {"PROPERTY_PACKBITS3", "0"}}, {7, 0, 0, 0}, true},
        {"5 against 1", {{"PROPERTY_PACKBITS0", "5"}, {"PROPERTY_PACKBITS1", "0"}, {"PROPERTY_PACKBITS2", "0"}, {"PROPERTY_PACKBITS3", "0"}}, {1, 0, 0, 0}, false},
        {"word 3 missing here", {{"PROPERTY_PACKBITS0", "0"}, {"PROPERTY_PACKBITS1", "0"}, {"PROPERTY_PACKBITS2", "0"}, {"PROPERTY_PACKBITS3", "2147483648"}}, {0, 0, 0, 0x7FFFFFFF}, false},
        {"word 2 absent", {{"PROPERTY_PACKBITS0", "5"}, {"PROPERTY_PACKBITS1", "0"}}, {7, 0, 0, 0}, false},
        {"overflow", {{"PROPERTY_PACKBITS0", "4294967296"}, {"PROPERTY_PACKBITS1", "0"}, {"PROPERTY_PACKBITS2", "0"}, {"PROPERTY_PACKBITS3", "0"}}, {0xFFFFFFFF, 0, 0, 0}, false},
        {"not a number", {{"PROPERTY_PACKBITS0", "5x"}, {"PROPERTY_PACKBITS1", "0"}, {"PROPERTY_PACKBITS2", "0"}, {"PROPERTY_PACKBITS3", "0"}}, {7, 0, 0, 0}, false},
        {"signed", {{"PROPERTY_PACKBITS0", "-1"}, {"PROPERTY_PACKBITS1", "0"}, {"PROPERTY_PACKBITS2", "0"}, {"PROPERTY_PACKBITS3", "0"}}, {0xFFFFFFFF, 0, 0, 0}, false},
        {"bad card set", {{"PROPERTY_PACKBITS0", "0"}, {"PROPERTY_PACKBITS1", "0"}, {"PROPERTY_PACKBITS2", "0"}, {"PROPERTY_PACKBITS3", "0"}, {"SET_TYPE", "2 "}}, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store->lobbyData.clear();
        for (const auto& [k, v] : c.keys) store->lobbyData[k] = v;
        data.mask = c.local;
        EXPECT_EQ(IsLobbyContentCompatible(store->lobby), c.compatible);
    }
}

TEST_F(NetLobbyDataTest, WhatAJoinerReads)
{
    // The text is matched without regard to case. Both two-headed texts give net type 5 but differ
    // in status, 10 and 13. An empty text reads as a two-player game, and a Riftwalk game keeps
    // its player count although its net type is 0.
    struct Case {
        const char* gameType;
        int32_t players, status, netType;
    } cases[] = {
        {"", 2, 0, 0},
        {"FFA_PLAYER_2P", 2, 0, 0},
        {"FFA_PLAYER_3P", 3, 0, 3},
        {"ffa_player_4p", 4, 0, 4},
        {"2HG_4_PLAYER", 4, 10, 5},
        {"2hg_team", 4, 13, 5},
        {"RIFTWALK_PLAYER_3P", 3, 11, 0},
        {"SEALED_2P", 2, 12, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameType);
        store->lobbyData.clear();
        store->lobbyData["GAME_TYPE"] = c.gameType;
        store->lobbyData["SET_TYPE"] = "2";
        // Starting from 1 and -5 shows that both values are really stored, even when the expected
        // status is 0.
        NetSetType = 1;
        int32_t status = -5;
        ReadLobbyGameType(store->lobby, status);
        EXPECT_EQ(NetJoinedPlayerCount, c.players);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(NetSetType, 2);
        EXPECT_EQ(LobbyNetGameType(store->lobby), c.netType);
    }
    // Lobby 0 means no lobby: the old status 4 is overwritten with 0 instead of being left alone.
    int32_t status = 4;
    ReadLobbyGameType(0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LobbyNetGameType(0), 0);
}

TEST_F(NetLobbyDataTest, Paging)
{
    // A page holds ten lobbies, so 11 results need pages 0 and 1. 25 results are cut to 16 and
    // therefore also end on page 1.
    struct Case {
        size_t results;
        uint32_t lastPage;
    } cases[] = {{0, 0}, {11, 1}, {16, 1}, {25, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.results);
        ServerList().lobbies.clear();
        for (size_t i = 0; i < c.results; ++i) ServerList().lobbies.push_back(1000 + i);
        // The reset also returns to page 0; otherwise index 1 would still give 1010 in the row
        // after a paged one.
        ServerListReset();
        EXPECT_EQ(ServerList().count, std::min<size_t>(c.results, NET_RESULTS_KEPT)) << "a search keeps 16";
        // Positions count from 1, so 0 is no position and gives 0. The value returned is the
        // lobby's id, not its place in the list.
        EXPECT_EQ(ServerListAbsoluteIndex(0), 0u);
        EXPECT_EQ(ServerListAbsoluteIndex(1), c.results ? 1000u : 0u);
        ServerListPrevious();
        EXPECT_EQ(ServerList().page, 0u);
        // Three steps go beyond the last page in every row, so the page has to stop there.
        for (int i = 0; i < 3; ++i) ServerListNext();
        EXPECT_EQ(ServerList().page, c.lastPage);
        if (c.lastPage == 1) {
            EXPECT_EQ(ServerListAbsoluteIndex(1), 1010u) << "1-based within the page";
            // With 16 kept, position 6 of page 1 is the last lobby, 1015, and position 7 is empty.
            // With 11 kept, those are positions 1 and 2.
            EXPECT_EQ(ServerListAbsoluteIndex(uint32_t(ServerList().count - 10)), 1000u + ServerList().count - 1);
            EXPECT_EQ(ServerListAbsoluteIndex(uint32_t(ServerList().count - 9)), 0u) << "past the end";
        }
    }
}

} // namespace
