// The duel events of the game metrics layer on a real headless duel: the deck event and the
// zeroed time records at its start, the phase and mulligan time of every frame in play, the
// game-state event at its end, and a duel frame that allocates nothing.
#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"

#include "engine/system/Memory.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <map>

using namespace VOR::Metrics;

namespace {

class DuelMetricsTest : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite() { LoadGame(); }
    static void TearDownTestSuite() { DropGame(); }
    void SetUp() override
    {
        duel_test::LoadedGameFixture::SetUp();
        QV::Metrics::Manager::Destroy();
        Initialise(true); // headless: no URL provider, nothing leaves the machine
    }
    void TearDown() override
    {
        Shutdown();
        for (int i = 0; i < 1000 && QV::Metrics::Manager::Get(); ++i)
            Update(16);
    }
    // The buffered front-region records by their 24-bit metric id.
    static std::map<uint32_t, QV::Metrics::MetricRecord> records()
    {
        std::map<uint32_t, QV::Metrics::MetricRecord> out;
        const QV::Metrics::MetricBuffer& buffer = QV::Metrics::Manager::Get()->buffer;
        for (uint32_t i = 0; i < buffer.FrontCount(); ++i)
            out[QV::Metrics::IdMetric(buffer.records[i].idWord)] = buffer.records[i];
        return out;
    }
};

constexpr uint32_t kPhaseEvents[5] = {19, 22, 20, 23, 21};
constexpr uint32_t kFrameMs = 16;

TEST_F(DuelMetricsTest, AWholeDuelRecordsItsDeckPhaseMulliganAndEndEvents)
{
    DuelView view;
    view.flowGameType = 8;
    view.mulliganDecided = {1, 0, 0, 0}; // seat 0 decided, seat 1 never does
    uint64_t allocations = 0;
    int measuredFrames = 0;
    bool ended = false;
    std::map<uint32_t, QV::Metrics::MetricRecord> atStart;
    VOR::HeadlessGameOptions options;
    options.maxFrames = 20000;
    options.onStarted = [&](VOR::CDuel& duel) {
        view.duel = &duel;
        OnDuelBegin(view);
        atStart = records();
    };
    options.onFrame = [&](VOR::CDuel& duel) {
        if (ended)
            return;
        FrameView frame;
        frame.duelInPlay = true;
        frame.duel = view;
        if (duel.IsGameOver()) {
            FrameTick(kFrameMs, frame); // a finished duel's frame adds no duel time
            OnGameStateChanged(3, view);
            ended = true;
            return;
        }
        // After a few frames every record of a frame exists: the frame allocates nothing.
        const uint64_t before = qv_Mem_ThreadNewCount();
        FrameTick(kFrameMs, frame);
        if (DuelPlayTime() > 20 * kFrameMs) {
            allocations += qv_Mem_ThreadNewCount() - before;
            ++measuredFrames;
        }
    };
    const VOR::HeadlessGameResult result = game->Run(options);
    ASSERT_TRUE(result.finished) << result.error;
    ASSERT_TRUE(ended);
    EXPECT_GT(measuredFrames, 0);
    EXPECT_EQ(allocations, 0u);

    const std::map<uint32_t, QV::Metrics::MetricRecord> now = records();
    // The duel's players are gone with the run: the ids are rebuilt from their seats (two seats,
    // teams 0 and 1, one player each, the automation flow type, both local humans: kind 0).
    struct Seat {
        uint32_t team;
        bool mulliganDecided;
    } seats[] = {{0, true}, {1, false}};
    for (const Seat& seat : seats) {
        SCOPED_TRACE(seat.team);
        auto id = [&](uint32_t event) {
            // The simple seat policy plays both seats; the ids carry the computer bit as the
            // rules answered it, so both forms are looked for.
            const uint32_t human = MakePlayerMetricId(event, false, false, 1, 8, 0, seat.team, 0);
            const uint32_t computer = MakePlayerMetricId(event, true, false, 1, 8, 0, seat.team, 0);
            return now.count(human) ? human : computer;
        };
        // Event 9: the deck, its colours, its card count; made at the start with zeroed time.
        ASSERT_TRUE(atStart.count(id(9)));
        const uint64_t deck = atStart.at(id(9)).value;
        EXPECT_NE(deck & 0xFFFF, 0u);          // the deck's uid
        EXPECT_NE((deck >> 16) & 0xFFFF, 0u);  // its colour flags
        EXPECT_GE((deck >> 32) & 0xFFFF, 40u); // its main cards
        ASSERT_TRUE(atStart.count(id(26)));
        EXPECT_EQ(atStart.at(id(26)).value, 0u);
        uint64_t phaseTime = 0, busyTime = 0;
        for (uint32_t event : kPhaseEvents) {
            ASSERT_TRUE(atStart.count(id(event))) << event;
            EXPECT_EQ(atStart.at(id(event)).value, 0u);
            const uint64_t value = now.at(id(event)).value;
            phaseTime += (value >> 32) + (value & 0xFFFFFFFFu);
            busyTime += value >> 32;
        }
        // Every frame in play went to one phase of each player still in the game (a loser may
        // leave the game a few frames before the duel ends).
        EXPECT_LE(phaseTime, DuelPlayTime());
        EXPECT_GT(phaseTime, DuelPlayTime() / 2);
        // Before its mulligan decision all of a player's time is busy, and counted in event 26.
        if (seat.mulliganDecided) {
            EXPECT_EQ(now.at(id(26)).value, 0u);
        } else {
            EXPECT_EQ(now.at(id(26)).value, phaseTime);
            EXPECT_EQ(busyTime, phaseTime);
        }
        // Event 10 at the end: the play time, state 3 mapped by the team's result, the turn.
        ASSERT_TRUE(now.count(id(10)));
        const uint64_t end = now.at(id(10)).value;
        EXPECT_EQ(end & 0xFFFFFFFFu, DuelPlayTime());
        const uint64_t mapped = (end >> 32) & 0xFFFF;
        EXPECT_TRUE(mapped == 1 || mapped == 2) << mapped;
        EXPECT_GT(end >> 48, 0u);
    }
}

TEST_F(DuelMetricsTest, DeckEditingRecordsTheCardTheDeckAndItsColours)
{
    const std::shared_ptr<VOR::CDeckDefinition> dusktide = VOR::CDeckTable::Instance().FindDeckByUid(7102);
    ASSERT_TRUE(dusktide);
    EXPECT_EQ(GetDeckColourFlags(*dusktide), 0x20 | 0x04 | 0x08); // its white, blue and black flags
    // A deck without flags takes its cards' colours.
    VOR::CDeckDefinition unflagged(L"UNFLAGGED", false, 1, L"BRANNOC_CORE");
    unflagged.AddCardName(0, L"TITHE_COLLECTOR");     // black
    unflagged.AddCardName(1, L"ASHEN_CROSSROADS");    // red
    unflagged.AddCardName(2, L"BRAMBLEHEART_SPROUT"); // green
    unflagged.AddCardName(3, L"PLAINS");              // colourless
    EXPECT_EQ(GetDeckColourFlags(unflagged), 0x08 | 0x02 | 0x10);

    VOR::CDataLoader* loader = VOR::CDataLoader::Instance();
    ASSERT_NE(loader, nullptr);
    const VOR::CardSpecPtr card = loader->GetCard(L"TITHE_COLLECTOR", VOR::CARD_LOAD_SUMMARY);
    ASSERT_TRUE(card);
    struct Case {
        int kind; // 0 main deck, 1 sideboard, 2 reset
        bool deck, card;
        uint32_t event; // 0: nothing recorded
    } cases[] = {{0, true, true, 5}, {1, true, true, 6}, {2, true, false, 7}, {0, false, true, 0}, {1, true, false, 0}, {2, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QV::Metrics::Manager::Get()->buffer.Clear();
        const VOR::CDeckDefinition* deck = c.deck ? dusktide.get() : nullptr;
        const VOR::CCardSpec* spec = c.card ? card.get() : nullptr;
        if (c.kind == 0)
            RecordCardToMainDeck(deck, spec);
        else if (c.kind == 1)
            RecordCardToSideboard(deck, spec);
        else
            RecordDeckReset(deck);
        const auto now = records();
        if (!c.event) {
            EXPECT_TRUE(now.empty());
            continue;
        }
        ASSERT_TRUE(now.count(SystemMetricId(c.event)));
        const QV::Metrics::MetricRecord& r = now.at(SystemMetricId(c.event));
        EXPECT_EQ(QV::Metrics::IdBehaviour(r.idWord), uint32_t(QV::Metrics::BEHAVIOUR_CREATE));
        if (c.event == 7) {
            EXPECT_EQ(r.value, uint64_t(7102) << 32 | 0x2C);
            EXPECT_TRUE(r.key.empty());
        } else {
            EXPECT_EQ(r.value, uint64_t(7022) | uint64_t(7102) << 32 | uint64_t(0x2C) << 48);
            EXPECT_EQ(r.key.substr(r.key.size() - 5), "#7022"); // the card's name and number
            EXPECT_GT(r.key.size(), 5u);
        }
    }
}

TEST_F(DuelMetricsTest, MessageBoxesRecordTheFocusedCardOfTheFirstPlayer)
{
    VOR::CDataLoader* loader = VOR::CDataLoader::Instance();
    const VOR::CardSpecPtr card = loader->GetCard(L"TITHE_COLLECTOR", VOR::CARD_LOAD_SUMMARY);
    ASSERT_TRUE(card);
    bool ran = false;
    VOR::HeadlessGameOptions options;
    options.maxFrames = 1;
    options.onStarted = [&](VOR::CDuel& duel) {
        ran = true;
        const VOR::CPlayer& player = *duel.GetPlayers().at(0);
        struct Case {
            int layout; // 10: a page shown (event 3); others: a close (event 2 for layout 11 only)
            bool focused;
            int32_t button;
            uint32_t event;
            uint64_t value;
        } cases[] = {{10, true, 0, 3, 7022},
                     {10, false, 0, 0, 0},
                     {11, true, 0x100, 2, 7022 | uint64_t(5) << 32 | uint64_t(1) << 48},
                     {11, true, 0x200, 2, 7022 | uint64_t(5) << 32},
                     {12, true, 0x100, 0, 0},
                     {11, false, 0x100, 0, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.layout);
            QV::Metrics::Manager::Get()->buffer.Clear();
            const VOR::CCardSpec* focused = c.focused ? card.get() : nullptr;
            if (c.layout == 10)
                RecordMessageBoxShown(player, focused, 8);
            else
                RecordMessageBoxClosed(c.layout, player, focused, 5, c.button, 8);
            const auto now = records();
            if (!c.event) {
                EXPECT_TRUE(now.empty());
                continue;
            }
            const uint32_t id = PlayerMetricId(player, c.event, 8);
            ASSERT_TRUE(now.count(id));
            EXPECT_EQ(now.at(id).value, c.value);
            EXPECT_EQ((id >> 11) & 15u, 8u); // the flow's game type
        }
    };
    game->Run(options);
    EXPECT_TRUE(ran);
}

TEST(DuelMetricValues, GameStatesAndMatchKindsMapAsTables)
{
    struct State {
        int32_t state;
        bool lost;
        int32_t mapped;
    } states[] = {{0, false, 0}, {1, true, 1}, {2, false, 2}, {3, true, 1}, {3, false, 2}, {4, false, 3}, {6, false, 4}};
    for (const State& s : states)
        EXPECT_EQ(MapGameState(s.state, s.lost), s.mapped) << s.state;
    struct Kind {
        bool campaign;
        int32_t matchType, gameType, kind;
    } kinds[] = {{true, 1, 0, 2}, {true, 2, 0, 5}, {true, 3, 0, 3}, {true, 4, 0, 4}, {true, 5, 0, 6}, {true, 6, 0, 1}, {true, 7, 0, 7}, {true, 8, 0, 8}, {true, 9, 0, 12}, {true, 10, 0, 9}, {true, 11, 0, 0}, {true, 0, 0, 0}, {true, 14, 1, 0}, {false, 0, 0, 10}, {false, 0, 1, 11}, {false, 3, 2, 0}, {false, 0, -1, 0}};
    for (const Kind& k : kinds)
        EXPECT_EQ(GetMatchKind(k.campaign, k.matchType, k.gameType), k.kind)
            << k.campaign << " " << k.matchType << " " << k.gameType;
}

TEST(DuelMetricValues, CampaignMatchesGoToTheirLaneOfTheMaxEvent)
{
    QV::Metrics::Manager::Destroy();
    Initialise(true);
    struct Case {
        int32_t kind;
        uint32_t event; // 0: no lane event
        int lane;
    } cases[] = {{1, 27, 0}, {2, 27, 1}, {3, 27, 2}, {4, 27, 3}, {5, 27, 5}, {6, 27, 4}, {7, 29, 0}, {8, 29, 1}, {9, 29, 2}, {12, 29, 3}, {10, 0, 0}, {11, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QV::Metrics::Manager::Get()->buffer.Clear();
        RecordCampaignMatch(3, L"Ash Road", 7, c.kind, nullptr, 0);
        const QV::Metrics::MetricBuffer& buffer = QV::Metrics::Manager::Get()->buffer;
        bool found8 = false, foundLane = false;
        for (uint32_t i = 0; i < buffer.FrontCount(); ++i) {
            const QV::Metrics::MetricRecord& r = buffer.records[i];
            const uint32_t event = QV::Metrics::IdMetric(r.idWord) & 0xFF;
            if (event == 8) {
                found8 = true;
                EXPECT_EQ(r.key, "Ash Road");
                EXPECT_EQ(r.value, uint64_t(uint32_t(c.kind)) | uint64_t(7) << 32 | uint64_t(3) << 48);
            } else if (event == c.event) {
                foundLane = true;
                EXPECT_EQ(QV::Metrics::IdBehaviour(r.idWord), uint32_t(QV::Metrics::BEHAVIOUR_MAX));
                EXPECT_EQ(r.value, uint64_t(7) << (8 * c.lane));
            }
        }
        EXPECT_TRUE(found8);
        EXPECT_EQ(foundLane, c.event != 0);
        EXPECT_EQ(buffer.FrontCount() + buffer.groupCounts[0], c.event ? 2u : 1u);
    }
    Shutdown();
    for (int i = 0; i < 1000 && QV::Metrics::Manager::Get(); ++i)
        Update(16);
}

} // namespace
