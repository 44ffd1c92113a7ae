// The shell's side of single-player progress, on our data: the menus' script objects published
// into a menu script state, and deck archives received from other players mounted as a data
// source at start and on a deck reload.
#include "game/shell/Game.h"

#include "engine/data/FileSystem.h"
#include "engine/data/WadTestKit.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "engine/system/Utf.h"
#include "game/frontend/GameCallBack.h"
#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/GameFlow.h"
#include "game/tutorial/TutorialManager.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "tests/game/shell/MenuDuelGame.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A shipped deck under another uid, packed and signed as a received archive.
void WriteReceivedArchive(const fs::path& file, int32_t uid, const std::string& member)
{
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/Decks/BRANNOC_DUSKTIDE.xml", std::ios::binary);
    std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = deck.find("uid=\"7102\"");
    ASSERT_NE(at, std::string::npos);
    deck.replace(at, 10, "uid=\"" + std::to_string(uid) + "\"");
    const std::vector<uint8_t> bytes = WadTestKit::Pack({{"DECKS\\" + member, WadTestKit::Bytes(deck)}});
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class GameProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("brannoc_progress_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const char* before = std::getenv("XDG_DATA_HOME");
        if (before) savedXdg = before;
        hadXdg = before != nullptr;
        ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
    }
    void TearDown() override
    {
        if (hadXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(folder);
    }
    fs::path folder;
    std::string savedXdg;
    bool hadXdg = false;
};

TEST_F(GameProgressTest, ReceivedArchivesLoadAtStartAndOnEveryDeckReload)
{
    WadTestKit::UseTestKey key;
    const fs::path received = folder / "share" / "Brannoc" / "DATA_DECKS";
    fs::create_directories(received);
    WriteReceivedArchive(received / "EARLIER.WAD", 7991, "EARLIER_RECEIVED.XML");

    CGame game(game_test::LifeAndDrawRun(folder));
    EXPECT_EQ(game.ReceivedArchiveFolder(), received.string());
    ASSERT_EQ(game.Run(), 0);
    VOR::CDeckTable& table = VOR::CDeckTable::Instance();
    EXPECT_TRUE(qv_FileSystem_IsWadMounted((received / "EARLIER.WAD").string()));
    EXPECT_NE(table.FindDeckByUid(7991), nullptr) << "a deck received in an earlier game";
    EXPECT_NE(table.FindDeckByUid(7102), nullptr) << "the shipped decks stay";
    const int32_t before = table.GetDeckCount();

    // One arrives during the game: the reload mounts it and reads it; the earlier one stays once.
    WriteReceivedArchive(received / "ARRIVED.WAD", 7992, "ARRIVED_RECEIVED.XML");
    EXPECT_EQ(game.ReloadDecksAndUnlocks(), before + 1);
    EXPECT_NE(table.FindDeckByUid(7992), nullptr);
    EXPECT_NE(table.FindDeckByUid(7991), nullptr);
    EXPECT_EQ(game.ReloadDecksAndUnlocks(), before + 1);
}

TEST_F(GameProgressTest, TheMenusScriptObjectsArePublishedIntoTheMenuState)
{
    CGame game(game_test::LifeAndDrawRun(folder));
    ASSERT_EQ(game.Run(), 0);
    ASSERT_NE(game.GetDeckScript(), nullptr);
    QV::CLuaState state;
    lua_State* L = state.GetLuaThread();
    luaL_openlibs(L);
    {
        QV::CLuaStack stack(L);
        game.PublishMenuObjects(stack);
    }
    const std::string code = "return tostring(DeckManager:GetMaxNumberOfSealedSlots()) .. ',' .. type(UBA) .. ',' .. "
                             "type(ChallengeAuto) .. ',' .. tostring(DeckManager:GetDeckSort())"; // a fresh editor sorts by rarity
    ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=menu"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), "20,table,table,1");
    lua_settop(L, 0);
}

} // namespace

namespace {

// A recording action set: every action completes on its first frame.
class RecordingActions : public tutorial::ITutorialActions {
public:
    void Run(tutorial::TutorialManager& manager, tutorial::TutorialAction& action, bool started) override
    {
        if (started) kinds.push_back(int(action.kind));
        manager.ArmTimer(0.0f);
    }
    void EvaluateOptionalActions(tutorial::TutorialManager&) override { ++evaluations; }
    std::vector<int> kinds;
    int evaluations = 0;
};

// The game makes the lesson driver over its own world: lessons are read from the data, the
// world answers for the duel (none after the run: no seats, not idle) and runs silent without a
// sound system; the action set the game is given is the one the driver runs.
TEST_F(GameProgressTest, TheGameDrivesLessonsOverItsOwnWorld)
{
    CGame game(game_test::LifeAndDrawRun(folder));
    ASSERT_EQ(game.Run(), 0);
    tutorial::TutorialManager* lessons = game.GetTutorial();
    ASSERT_NE(lessons, nullptr);
    tutorial::ITutorialWorld& world = *game.GetTutorialWorld();
    EXPECT_EQ(world.HumanSeat(), nullptr);
    EXPECT_EQ(world.ComputerSeat(), nullptr);
    EXPECT_FALSE(world.DuelIdle());
    EXPECT_FALSE(world.PresentationBusy(false));
    EXPECT_FLOAT_EQ(world.FrameSeconds(), CGame::FRAME_SECONDS);
    EXPECT_EQ(world.Language(), 1);
    EXPECT_EQ(world.LoadSound("tutorial/EN/VO_NONE"), nullptr) << "no sound system headless";

    const fs::path data = folder / "lessons";
    fs::create_directories(data / "Tutorial");
    std::ofstream(data / "Tutorial" / "t.xml") << "<tutorial id=\"7\" name=\"t\"><players><human deck=\"A\"/><ai deck=\"B\"/></players>"
                                                  "<actions><message tag=\"A\"/><timer time=\"1\"/></actions></tutorial>";
    ASSERT_EQ(qv_FileSystem_MountFolder(data.string(), "#DATA"), 0);
    game.SetTutorialLanguage(12);
    EXPECT_EQ(world.Language(), 12);
    RecordingActions actions;
    game.SetTutorialActions(&actions);
    ASSERT_TRUE(lessons->SelectTutorial(7));
    EXPECT_TRUE(lessons->IsActive());
    ASSERT_NE(lessons->Script(), nullptr);
    EXPECT_EQ(lessons->Script()->actions.size(), 2u);
    // Without a duel the driver waits: nothing runs, the lesson stays at its start.
    lessons->Update();
    EXPECT_TRUE(actions.kinds.empty());
    game.SetTutorialActions(nullptr);
    qv_FileSystem_UnmountFolder(data.string());
}

// The campaigns in the game: progress is the seat-0 player's, a started duel match sets the
// flow's game type, a tutorial match selects its lesson (game type 0), a won match's result
// lands in that player's progress record and opens the match that needs it.
TEST_F(GameProgressTest, CampaignsPlayOnTheSeatZeroPlayersProgress)
{
    const fs::path extra = folder / "campaigns";
    fs::create_directories(extra / "Campaign");
    std::ofstream(extra / "Campaign" / "GROVE_ROAD.xml") << R"(<campaign id="4" name="GROVE_ROAD">
  <node id="1" type="tutorial" data="1" always_available="true"/>
  <node id="2" type="two player duel" always_available="true"/>
  <node id="3" type="two player duel"><prereq id="2"/></node>
</campaign>)";
    CGame game(game_test::LifeAndDrawRun(folder));
    ASSERT_EQ(game.Run(), 0);
    ASSERT_EQ(qv_FileSystem_MountFolder(extra.string(), "#DATA"), 0);
    CampaignManager2& campaigns = game.GetCampaigns();
    campaigns.LoadCampaigns();
    const Campaign2* grove = campaigns.FindCampaign(4);
    ASSERT_NE(grove, nullptr);
    ASSERT_EQ(grove->matches.size(), 3u);
    Player* player = game.GetPlayerSlots()->GetPlayer(0);
    ASSERT_NE(player, nullptr);
    game.GetPlayerSlots()->AssignPlayerSeat(0, 0, true);
    if (!player->options) player->options = std::make_unique<UserOptions>(player); // no profile signed in
    const auto match = [&](int32_t id) -> const CampaignMatch2& { return grove->matches[size_t(id - 1)]; };

    EXPECT_TRUE(campaigns.IsMatchAvailable(match(1)));
    EXPECT_FALSE(campaigns.IsMatchAvailable(match(3)));
    ASSERT_TRUE(campaigns.StartMatch(4, 1, true));
    EXPECT_EQ(GameFlow::Get()->gameType, 0);
    ASSERT_NE(game.GetTutorial()->Script(), nullptr);
    EXPECT_EQ(game.GetTutorial()->Script()->id, 1) << "the lesson of the match";

    ASSERT_TRUE(campaigns.StartMatch(4, 2, true));
    EXPECT_EQ(GameFlow::Get()->gameType, 2) << "a two player duel";
    campaigns.ApplyMatchRewards(player);
    EXPECT_TRUE(campaigns.IsMatchAvailable(match(3))) << "its prerequisite won, on the seat-0 player's record";
    EXPECT_EQ(campaigns.Progress(*player->options, *grove)[0], 4) << "the campaign's record in that player's options";
    qv_FileSystem_UnmountFolder(extra.string());
}

// The campaign's hooks in the game: a mini duel starts its encounter from the saved duel (a
// missing one starts nothing), a challenge chosen without starting writes the application
// record, a result is the duel's difficulty row, and the rewards raise the profile-save flags.
TEST_F(GameProgressTest, CampaignHooksStartEncountersAndRecordTheMatches)
{
    const fs::path extra = folder / "campaigns";
    fs::create_directories(extra / "Campaign");
    std::ofstream(extra / "Campaign" / "FEN_WAY.xml") << R"(<campaign id="5" name="FEN_WAY">
  <node id="1" type="challenge" data="0" always_available="true"/>
  <node id="2" type="mini duel" mini_duel_id="77" always_available="true" plane="7"/>
  <node id="3" type="two player duel" always_available="true"/>
  <node id="4" type="sealed mini duel" mini_duel_id="78" always_available="true"/>
</campaign>)";
    CGame game(game_test::LifeAndDrawRun(folder));
    ASSERT_EQ(game.Run(), 0);
    ASSERT_EQ(qv_FileSystem_MountFolder(extra.string(), "#DATA"), 0);
    CampaignManager2& campaigns = game.GetCampaigns();
    campaigns.LoadCampaigns();
    const Campaign2* fen = campaigns.FindCampaign(5);
    ASSERT_NE(fen, nullptr);
    Player* player = game.GetPlayerSlots()->GetPlayer(0);
    ASSERT_NE(player, nullptr);
    game.GetPlayerSlots()->AssignPlayerSeat(0, 0, true);
    if (!player->options) player->options = std::make_unique<UserOptions>(player);
    GameFlow& flow = *GameFlow::Get();
    auto frames = [&](auto done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            game.RunHeadlessFrame();
            if (game.IsLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };

    // A saved duel for the encounter: the front end's duel, saved.
    std::string error;
    ASSERT_TRUE(flow.StartDuelLoading(-1, &error)) << error;
    ASSERT_TRUE(frames([&] { return game.MenuDuel() != nullptr; }));
    std::vector<uint8_t> image;
    ASSERT_EQ(game.MenuDuel()->BuildSaveBuffer(image), 0);
    const fs::path saved = folder / "encounter.vkt";
    {
        FILE* out = std::fopen(saved.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), out), image.size());
        std::fclose(out);
    }
    game.EndMenuDuel();
    campaign::ChallengeManager& challenges = game.GetChallenges();
    campaign::ChallengeRecord encounter;
    encounter.id = 77;
    encounter.is_encounter = true;
    encounter.save_file = saved.wstring();
    challenges.InsertRecord(encounter, true);
    campaign::ChallengeRecord challenge;
    challenge.id = 31;
    challenges.InsertRecord(challenge, false);
    challenges.SortLists();

    // Chosen without starting (a saved duel's match put back): the record and the selection.
    flow.gameType = 3;
    ASSERT_TRUE(campaigns.StartMatch(5, 1, false));
    EXPECT_EQ(flow.gameType, GameFlow::TYPE_CHALLENGE);
    EXPECT_EQ(flow.challengePosition, 0);
    ASSERT_NE(challenges.Current(), nullptr);
    EXPECT_EQ(challenges.Current()->id, 31);
    challenges.Stop();

    // The mini duel: its encounter from the saved duel, as game type 12.
    ASSERT_TRUE(campaigns.StartMatch(5, 2, true));
    EXPECT_EQ(flow.gameType, GameFlow::TYPE_MINI_DUEL);
    EXPECT_EQ(flow.challengePosition, 77);
    ASSERT_TRUE(frames([&] { return game.GetDuel() != nullptr && !game.IsLoading(); }));
    EXPECT_TRUE(challenges.IsEncounterRunning());
    EXPECT_EQ(challenges.Current()->id, 77);

    // A result is the duel's difficulty row, and the rewards ask for the profile's save.
    game.GetDuel()->SetDifficultyRow(1);
    ASSERT_TRUE(campaigns.StartMatch(5, 3, true));
    game.GetPlayerSlots()->SaveChangedProfiles();
    ASSERT_FALSE(game.GetPlayerSlots()->PendingSave());
    campaigns.ApplyMatchRewards(player);
    EXPECT_EQ(campaigns.GetMatchState(fen->matches[2]), 1);
    EXPECT_TRUE(game.GetPlayerSlots()->PendingSave());
    {
        QV::CLuaState menus;
        luaL_openlibs(menus.GetLuaThread());
        CGameCallBack object;
        object.Publish(menus);
        ASSERT_EQ(luaL_dostring(menus.GetLuaThread(), "return game:GetPendingSave()"), 0);
        EXPECT_TRUE(lua_toboolean(menus.GetLuaThread(), -1)) << "the menus see the save pending";
        lua_settop(menus.GetLuaThread(), 0);
        game.GetPlayerSlots()->SaveChangedProfiles();
        ASSERT_EQ(luaL_dostring(menus.GetLuaThread(), "return game:GetPendingSave()"), 0);
        EXPECT_FALSE(lua_toboolean(menus.GetLuaThread(), -1)) << "the save step has carried it out";
    }
    game.LeaveDuel();
    ASSERT_TRUE(frames([&] { return game.GetDuel() == nullptr; }));
    challenges.Stop();

    // A sealed mini duel whose encounter is missing: the match starts, nothing loads.
    flow.gameType = 2;
    ASSERT_TRUE(campaigns.StartMatch(5, 4, true));
    EXPECT_EQ(flow.gameType, 2);
    EXPECT_FALSE(game.IsLoading());
    EXPECT_FALSE(challenges.IsActive());
    qv_FileSystem_UnmountFolder(extra.string());
}

} // namespace

// A profile made after the game's start holds the shipped personas in id order, the first one
// and the one it starts with (7) free and the rest locked, each with its text keys and portrait; an award unlocks its persona
// only, and the unlock is there when the profile is read again from its file.
TEST_F(GameProgressTest, ProfilesHoldTheShippedPersonasAndKeepAnAwardedOne)
{
    CGame game(game_test::LifeAndDrawRun(folder));
    ASSERT_EQ(game.Run(), 0);
    CPlayerSlots& slots = *game.GetPlayerSlots();
    // As the menus make one: the profile, then its slot read (its options made there).
    Player* player = slots.CreatePlayerProfileInSlot(0, u"Persona Keeper");
    ASSERT_NE(player, nullptr);
    slots.LoadPlayerSlotProfile(0);
    player->loaded = true;
    ASSERT_NE(player->options, nullptr);
    const auto expectPersonas = [](const UserOptions& options, int32_t awarded) {
        const std::vector<AvatarRecord>& personas = options.Avatars();
        ASSERT_EQ(personas.size(), 8u);
        for (int32_t n = 0; n < 8; ++n) {
            SCOPED_TRACE(n);
            const std::string number = "0" + std::to_string(n);
            EXPECT_EQ(personas[size_t(n)].id, n);
            EXPECT_EQ(personas[size_t(n)].name, qv_Utf8ToWStr("PLAYER_PERSONA_NAME_" + number));
            EXPECT_EQ(personas[size_t(n)].desc, qv_Utf8ToWStr("PLAYER_PERSONA_DESC_" + number));
            EXPECT_EQ(personas[size_t(n)].imagePath, "personas\\portrait_" + number);
            EXPECT_EQ(options.AvatarEntryLocked(n), n == 0 || n == 7 || n == awarded ? 0 : 1);
        }
    };
    expectPersonas(*player->options, -1);
    slots.AssignPlayerSeat(0, 0, true);
    Awards::AwardAvatar(player, 5);
    expectPersonas(*player->options, 5);
    EXPECT_TRUE(player->options->IsAvatarUnlocked(5));
    Awards::AwardAvatar(player, 12); // a row past the shipped personas unlocks nothing
    expectPersonas(*player->options, 5);

    slots.RequestProfileSave();
    slots.SaveChangedProfiles();
    ASSERT_FALSE(slots.PendingSave());
    slots.ResetPlayerSlot(0);
    slots.RefreshProfileList();
    ASSERT_TRUE(slots.LoadPlayerSlotListedProfile(0, 0));
    Player* again = slots.GetPlayer(0);
    ASSERT_NE(again->options, nullptr);
    expectPersonas(*again->options, 5);
}
