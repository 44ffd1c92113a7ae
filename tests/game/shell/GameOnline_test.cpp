// The game's use of the online layer in a headless automation run on our data: the layer is
// started headless (no URL provider, the all-0xFF client id), every frame adds time, the script's
// duel gives its deck, phase and end events under the automation flow type, and the layer has
// shut its manager down when the game goes.
#include "game/decks/DeckManager.h"
#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/Game.h"
#include "tests/game/shell/MenuDuelGame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(GameOnline, AHeadlessScriptRunRecordsFrameAndDuelMetricsAndStopsTheLayer)
{
    const fs::path folder = fs::temp_directory_path() / ("brannoc_online_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const GameOptions options = game_test::LifeAndDrawRun(folder);
    // The front end's menu as the entry lends it: every frame counts on it.
    CGame::SetMenuPathSource([]() -> const char* { return "menus.frontend.main_menu"; });
    {
        CGame game(options);
        ASSERT_EQ(game.Run(), 0);
        ASSERT_TRUE(VOR::Metrics::IsCreated());
        const QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
        ASSERT_NE(manager, nullptr);
        EXPECT_FALSE(manager->urlProvider); // nothing is uploaded from a headless run
        uint8_t client[16];
        ASSERT_TRUE(VOR::Metrics::GetClientId(client));
        for (uint8_t b : client)
            EXPECT_EQ(b, 0xFF);
        // Records by event number, and the flow type of the player events.
        std::map<uint32_t, uint64_t> system;
        std::map<std::string, uint64_t> menuTime;
        std::map<uint32_t, int> playerEvents;
        for (uint32_t i = 0; i < manager->buffer.FrontCount(); ++i) {
            const QV::Metrics::MetricRecord& r = manager->buffer.records[i];
            const uint32_t id = QV::Metrics::IdMetric(r.idWord);
            if (id >> 21 == 3) {
                system[id & 0xFF] += r.value;
                if ((id & 0xFF) == 24) menuTime[r.key] += r.value;
            } else {
                EXPECT_EQ((id >> 11) & 15u, 8u) << std::hex << id; // the automation duel's flow type
                ++playerEvents[id & 0xFF];
                if ((id & 0xFF) == 10) {
                    EXPECT_EQ((r.value >> 32) & 0xFFFF, 3u); // the duel left: flow state 4
                }
            }
        }
        EXPECT_GT(system[25], 0u);                                   // all time
        EXPECT_EQ(menuTime["menus.frontend.main_menu"], system[25]); // the menu shown all along
        EXPECT_EQ(playerEvents[9], 2);                               // each seat's deck at the duel's start
        EXPECT_EQ(playerEvents[26], 2);                              // and its time records
        EXPECT_EQ(playerEvents[10], 2);                              // the script's end leaves the duel: each seat's state
        for (uint32_t event : {19u, 20u, 21u, 22u, 23u})
            EXPECT_EQ(playerEvents[event], 2) << event;
        EXPECT_GT(VOR::Metrics::DuelPlayTime(), 0u);

        // The deck editor's moves and resets reach the layer as its system events 5, 6 and 7,
        // keyed by the deck's uid; a card the loader does not know records nothing.
        DeckManager* decks = game.GetDeckManager();
        ASSERT_NE(decks, nullptr);
        ASSERT_TRUE(decks->hooks.metricsEvent);
        const auto deckRecords = [&](uint32_t event) {
            int32_t n = 0;
            for (uint32_t i = 0; i < manager->buffer.FrontCount(); ++i) {
                const QV::Metrics::MetricRecord& r = manager->buffer.records[i];
                const uint32_t id = QV::Metrics::IdMetric(r.idWord);
                n += id >> 21 == 3 && (id & 0xFF) == event ? 1 : 0;
            }
            return n;
        };
        const int32_t before[3] = {deckRecords(5), deckRecords(6), deckRecords(7)};
        struct Step {
            const char* kind;
            const wchar_t* card;
        };
        for (const Step& step : {Step{"move_to_main", L"ISLAND"}, Step{"move_to_sideboard", L"PLAINS"},
                                 Step{"move_to_main", L"NO_SUCH_CARD"}, Step{"reset", L""}}) {
            DeckMetricsEvent event;
            event.kind = step.kind;
            event.deckUid = 7102;
            event.cardName = step.card;
            decks->hooks.metricsEvent(event);
        }
        EXPECT_EQ(deckRecords(5), before[0] + 1);
        EXPECT_EQ(deckRecords(6), before[1] + 1);
        EXPECT_EQ(deckRecords(7), before[2] + 1);

        // The game's profile interface: the primary local player's options record holds the
        // client id; a new one goes into the options block the profile saves, and a record
        // restored from those save slots has it again. The adverts' option is the record's.
        CPlayerSlots* slots = game.GetPlayerSlots();
        ASSERT_NE(slots, nullptr);
        Player* primary = slots->FindPlayerSlot(0, false);
        if (!primary) {
            primary = slots->GetPlayer(0);
            ASSERT_NE(primary, nullptr);
            primary->userNumber = 0;
        }
        if (!primary->options) primary->options = std::make_unique<UserOptions>(primary);
        VOR::Metrics::IPlayerProfiles& profiles = VOR::Metrics::PlayerProfiles();
        std::array<uint8_t, 16> id = {};
        id.fill(0x55);
        ASSERT_TRUE(profiles.PrimaryClientId(id));
        EXPECT_EQ(id, primary->options->ClientId());
        std::array<uint8_t, 16> given = {};
        for (uint8_t i = 0; i < 16; ++i) given[i] = uint8_t(0x10 + i);
        // As a signed-in profile: the id goes into its save slots (the files are not written
        // here: the change flags are cleared again below).
        const bool wasLoaded = primary->loaded;
        primary->loaded = true;
        ASSERT_TRUE(profiles.SetPrimaryClientId(given));
        ASSERT_TRUE(profiles.PrimaryClientId(id));
        EXPECT_EQ(id, given);
        SaveSlot saved;
        {
            EXPECT_TRUE(primary->settingsChanged) << "the frame's save step writes the profile";
            ASSERT_TRUE(slots->Saves().GetSaveSlot(primary->slotIndex, 1, saved));
            ASSERT_EQ(saved.data.size(), OPTIONS_BLOCK_SIZE);
            EXPECT_TRUE(std::equal(given.begin(), given.end(), saved.data.begin() + OptionsAt::CLIENT_ID));
            UserOptions restored(primary);
            ASSERT_TRUE(restored.RestoreOptions({uint32_t(saved.data.size()), saved.data.data()}));
            EXPECT_EQ(restored.ClientId(), given);
        }
        primary->settingsChanged = false;
        primary->loaded = wasLoaded;
        UserOptions guest(nullptr, primary->options.get());
        EXPECT_EQ(guest.ClientId(), given) << "a guest's copy reports under the primary's id";
        bool adverts = false;
        primary->options->SetOptionFlag(29, true);
        ASSERT_TRUE(profiles.PrimaryDynamicLoadingScreens(adverts));
        EXPECT_TRUE(adverts);
        primary->options->SetOptionFlag(29, false);
        ASSERT_TRUE(profiles.PrimaryDynamicLoadingScreens(adverts));
        EXPECT_FALSE(adverts);
        // The headless run keeps the all-0xFF id whatever the profile holds.
        ASSERT_TRUE(VOR::Metrics::GetClientId(client));
        for (uint8_t b : client)
            EXPECT_EQ(b, 0xFF);
    }
    CGame::SetMenuPathSource(nullptr);
    // The game's shut-down stopped the layer and its manager.
    EXPECT_FALSE(VOR::Metrics::IsCreated());
    EXPECT_EQ(QV::Metrics::Manager::Get(), nullptr);
    fs::remove_all(folder);
}

} // namespace
