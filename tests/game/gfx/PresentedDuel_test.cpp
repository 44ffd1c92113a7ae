// A whole duel between two computer seats with the presentation attached: it ends, the same
// seed gives the same board, every shown object has its card model, and released models leave
// nothing behind in the shared state.
#include "PresentedDuel.h"

#include "engine/system/Memory.h"
#include "game/gfx/board/CardAnimation.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Query.h"
#include "rules/duel/TargetQuery.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using gfx_test::PresentedDuelFixture;

TEST_F(PresentedDuelFixture, AWholeDuelEndsAndTheSameSeedLaysOutTheSameBoard)
{
    const auto first = Play(3);
    ASSERT_TRUE(first.result.error.empty()) << first.result.error;
    EXPECT_TRUE(first.result.finished);
    EXPECT_LT(first.result.frames, 200000);
    EXPECT_FALSE(first.result.winner.empty());
    EXPECT_FALSE(first.boardTrace.empty());
    EXPECT_EQ(first.objectsWithoutModel, 0);
    EXPECT_GT(first.framesBusy, 0); // cards moved, and the rules waited for them
    EXPECT_GT(first.maxTurn, 2);

    const auto second = Play(3);
    EXPECT_EQ(first.result.frames, second.result.frames);
    EXPECT_EQ(first.boardTrace, second.boardTrace);
}

TEST_F(PresentedDuelFixture, BothComputerSeatsCastCreaturesAndAttack)
{
    // Each seat, from the duel's trace and its stack: spells cast, creature spells among them, and
    // attacks on the other seat; the duel ends on a player's life, not on an empty library.
    for (const uint32_t seed : {1u, 3u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto run = Play(seed);
        ASSERT_TRUE(run.result.error.empty()) << run.result.error;
        EXPECT_TRUE(run.result.finished);
        EXPECT_NE(std::find_if(run.result.trace.begin(), run.result.trace.end(),
                               [](const std::string& line) { return line.find("(its life is gone)") != std::string::npos; }),
                  run.result.trace.end());
        for (const char* seat : {"Ash", "Brine"}) {
            const std::string other = std::string(seat) == "Ash" ? "Brine" : "Ash";
            const auto lines = [&run](const std::string& part) {
                return std::count_if(run.result.trace.begin(), run.result.trace.end(),
                                     [&part](const std::string& line) { return line.find(part) != std::string::npos; });
            };
            EXPECT_GT(lines("  " + std::string(seat) + " casts "), 2) << seat;
            EXPECT_GT(lines(" attacks " + other), 0) << seat;
        }
        EXPECT_GT(run.creatureSpells.size(), 2u);
        EXPECT_EQ(run.totals.watchdogPasses, 0);
    }
}

TEST_F(PresentedDuelFixture, ReleasedModelsLeaveNoPointerBehind)
{
    // After every frame, nothing the settings hold points at an object without a live model.
    int64_t stale = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&stale](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
        const GFX::GfxSettings* settings = GFX::GfxSettings::Get();
        ASSERT_NE(settings, nullptr);
        auto live = [&presentation](const VOR::CObject* object) {
            for (const GFX::CCard* card : presentation.Cards())
                if (&card->Object() == object)
                    return true;
            return false;
        };
        for (const auto& entry : settings->playedCards.Entries())
            if (!live(entry.card))
                ++stale;
        for (const auto* cards : {&settings->presentedCard, &settings->movedCard, &settings->computerShownCard})
            for (const VOR::CObject* card : *cards)
                if (card != nullptr && !live(card))
                    ++stale;
    };
    const auto run = Play(5, 200000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_EQ(stale, 0);
    // The duel's end released every model: none is left registered.
    EXPECT_EQ(run.liveModelsAtEnd, 0);
}

} // namespace

namespace {

VOR::CObject* FirstNonLandInHand(VOR::CPlayer& player)
{
    const VOR::ObjectVector* hand = player.GetZoneList(VOR::ZONE_HAND);
    if (hand == nullptr)
        return nullptr;
    for (VOR::CObject* object : *hand) {
        const VOR::CCardType* types = object->GetCharacteristics().GetCardType();
        if (types != nullptr && !types->HasType(VOR::CARD_TYPE_LAND))
            return object;
    }
    return nullptr;
}

// A human seat at this machine against a computer seat: the card animations record what each
// seat was shown.
TEST_F(PresentedDuelFixture, CardAnimationsRecordTheCardsEachSeatWasShown)
{
    const VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE",
                                                      VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_COMPUTER);
    bool checked = false;
    int64_t frame = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation&, float) {
        if (++frame != 20)
            return;
        GFX::GfxSettings& settings = *GFX::GfxSettings::Get();
        VOR::CPlayer* human = nullptr;
        VOR::CPlayer* computer = nullptr;
        for (VOR::CPlayer* player : duel.GetPlayers())
            (player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN ? human : computer) = player;
        ASSERT_NE(human, nullptr);
        ASSERT_NE(computer, nullptr);
        ASSERT_EQ(GFX::GetLocalHumanPlayer(&duel), human);
        const size_t h = size_t(human->GetGlobalIndex()), c = size_t(computer->GetGlobalIndex());
        VOR::CObject* shown = FirstNonLandInHand(*computer);
        VOR::CObject* mine = FirstNonLandInHand(*human);
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(mine, nullptr);
        auto* model = dynamic_cast<GFX::CCard*>(shown->GetCardModel());
        ASSERT_NE(model, nullptr);

        // A presented kind, unrevealed: only the acting player's last card.
        settings.animationRecord.ClearFrame();
        GFX::PlayCardAnimation(computer, computer, shown, settings, GFX::CardAnimation::KIND_CAST, qvV3{0, 1, 0}, false);
        EXPECT_EQ(settings.playerLastCard[c], shown);
        EXPECT_EQ(settings.GetPresentedCard(int32_t(h)), nullptr);
        EXPECT_TRUE(model->IsAnimating());
        // Revealed: the local human's team is shown it although the viewer is the computer.
        model->revealFlag = true;
        GFX::PlayCardAnimation(computer, computer, shown, settings, GFX::CardAnimation::KIND_REVEAL, qvV3{0, 1, 0}, false);
        EXPECT_EQ(settings.GetPresentedCard(int32_t(h)), shown);
        EXPECT_EQ(settings.GetPresentedCard(int32_t(c)), nullptr);
        EXPECT_EQ(settings.animationRecord.frameCount, 2);
        // Kind 27 to a viewer away from this machine goes to the local human's seat.
        GFX::PlayCardAnimation(human, computer, mine, settings, GFX::CardAnimation::KIND_HAND_TO_ZONE, qvV3{}, false);
        EXPECT_EQ(settings.movedCard[h], mine);
        EXPECT_EQ(settings.playerLastCard[h], mine);
        EXPECT_EQ(settings.animationRecord.frameCount, 2); // kind 27 is not counted
        // Another kind shown by a computer with the flag.
        EXPECT_FALSE(settings.IsShowingComputerCard());
        GFX::PlayCardAnimation(computer, human, shown, settings, 12, qvV3{}, false);
        EXPECT_FALSE(settings.IsShowingComputerCard());
        GFX::PlayCardAnimation(computer, human, shown, settings, 12, qvV3{}, true);
        EXPECT_EQ(settings.computerShownCard[c], shown);
        // The human's flagged animation of that kind records nothing of a computer.
        GFX::PlayCardAnimation(human, human, mine, settings, 12, qvV3{}, true);
        EXPECT_EQ(settings.computerShownCard[h], nullptr);
        // Null players or card: nothing.
        const int32_t total = settings.animationRecord.totalCount;
        GFX::PlayCardAnimation(nullptr, human, mine, settings, 4, qvV3{}, false);
        GFX::PlayCardAnimation(human, nullptr, mine, settings, 4, qvV3{}, false);
        GFX::PlayCardAnimation(human, human, nullptr, settings, 4, qvV3{}, false);
        EXPECT_EQ(settings.animationRecord.totalCount, total);
        checked = true;
    };
    const auto run = Play(7, 40, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_TRUE(checked);
    // The presentation's teardown cleared the cached local player.
    EXPECT_EQ(GFX::GetLocalHumanPlayer(nullptr), nullptr);
}

} // namespace

namespace {

// Through a whole duel: three piles per player, an entity for every card on the battlefield
// (attached cards in their host's), and a reticule that never holds an entity whose model went.
TEST_F(PresentedDuelFixture, TableEntitiesFollowTheBoardAndReticulesLetGo)
{
    int64_t frame = 0, checks = 0, attachedSeen = 0, badEntities = 0, staleReticule = 0, battlefieldSeen = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        GFX::TableView& table = presentation.Table();
        GFX::Reticule& reticule = table.GetReticule(0);
        // The reticule's entity must still be the table's.
        if (GFX::TableEntity* current = reticule.Current()) {
            const bool live = current->card != nullptr && presentation.Cards().count(current->card) != 0 &&
                              table.FindEntityForCard(current->card->Object()) == current;
            staleReticule += live ? 0 : 1;
        }
        if (++frame % 15 != 0)
            return;
        ++checks;
        for (VOR::CPlayer* player : duel.GetPlayers()) {
            GFX::TableEntity* library = table.FindLibraryPile(*player);
            GFX::TableEntity* graveyard = table.FindGraveyardPile(*player);
            GFX::TableEntity* exile = table.FindExilePile(*player);
            if (!library || !graveyard || !exile || library->GetPlayer() != player ||
                graveyard->pileKind != GFX::TableEntity::PILE_GRAVEYARD ||
                exile->pileKind != GFX::TableEntity::PILE_EXILE) {
                ++badEntities;
                continue;
            }
            const VOR::ObjectVector* cards = player->GetZoneList(VOR::ZONE_LIBRARY);
            const bool hasCards = cards != nullptr && !cards->empty();
            if (library->GetDisplayState() != (hasCards ? 4 : 2))
                ++badEntities;
            const std::vector<VOR::CObject*>* field = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
            if (field == nullptr)
                continue;
            GFX::TableEntity* last = nullptr;
            for (VOR::CObject* object : *field) {
                if (object->GetController() != player)
                    continue;
                ++battlefieldSeen;
                GFX::TableEntity* entity = table.FindEntityForCard(*object);
                if (entity == nullptr) {
                    ++badEntities;
                    continue;
                }
                if (const VOR::CObject* parent = object->GetParentObject()) {
                    ++attachedSeen;
                    if (entity != table.FindEntityForCard(*parent) || entity->GetPlayer() != parent->GetController())
                        ++badEntities;
                } else if (entity->GetPlayer() != object->GetController()) {
                    ++badEntities;
                }
                last = entity;
            }
            // The reticule hops onto the newest entity of a seat.
            if (last != nullptr)
                reticule.MoveTo(last, now);
        }
    };
    const auto run = Play(3, 200000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_GT(checks, 100);
    EXPECT_EQ(badEntities, 0);
    EXPECT_EQ(staleReticule, 0);
    EXPECT_GT(battlefieldSeen, 100);
    RecordProperty("attached", std::to_string(attachedSeen));
}

} // namespace

namespace {

// The table view's frame calls its hooks in one order; the query presenter's answers steer the
// player's pass; every duel player has a board entry.
struct RecordingHooks : GFX::IBoardHooks {
    std::vector<std::string> log;
    std::array<int32_t, 4> answer{};
    static std::string Seat(const VOR::CPlayer& player) { return std::to_string(player.GetSeatIndex()); }
    int32_t QueryPresenterUpdate(const VOR::CPlayer& player) override
    {
        log.push_back("query " + Seat(player));
        return answer[size_t(player.GetSeatIndex() & 3)];
    }
    void ControllerUpdate(const VOR::CPlayer& player) override { log.push_back("controller " + Seat(player)); }
    void QueryPresenterFrameHook() override { log.push_back("frame hook"); }
    void UpdateCardBoxes() override { log.push_back("card boxes"); }
    void HideAllBoardArrows() override { log.push_back("arrows"); }
    void CloseHintBoxes(const VOR::CPlayer& player) override { log.push_back("close hints " + Seat(player)); }
};

TEST_F(PresentedDuelFixture, TableViewCallsItsHooksInOrderAndKnowsEveryBoard)
{
    RecordingHooks recording;
    int64_t frame = 0, badBoards = 0;
    std::vector<std::vector<std::string>> frames;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        GFX::TableView& table = presentation.Table();
        table.SetHooks(&recording);
        recording.log.clear();
        recording.answer = {};
        if (frame == 10) {
            // Seat 0 is off the table; its query presenter sends it back.
            table.SetViewCode(*duel.GetPlayers()[0], GFX::TableView::STATE_TABLE_NORMAL);
            recording.log.clear();
            recording.answer[size_t(duel.GetPlayers()[0]->GetSeatIndex())] = GFX::IBoardHooks::QUERY_FOCUS_TABLE;
        }
        if (frame == 11)
            recording.answer[size_t(duel.GetPlayers()[1]->GetSeatIndex())] = GFX::IBoardHooks::QUERY_SKIP_PLAYER;
    };
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        if (frame >= 9 && frame <= 11)
            frames.push_back(recording.log);
        for (VOR::CPlayer* player : duel.GetPlayers()) {
            const GFX::BoardEntry* entry = presentation.Table().DuelBoard_FindByKey(player);
            if (entry == nullptr || entry->player != player || entry->seat != player->GetSeatIndex() ||
                entry->split != 0 || entry->leftSide)
                ++badBoards;
        }
        if (presentation.Table().DuelBoard_FindByKey(nullptr) != nullptr)
            ++badBoards;
        ++frame;
    };
    const auto run = Play(5, 400, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_EQ(badBoards, 0);
    ASSERT_EQ(frames.size(), 3u);
    // Seat numbers in the duel's player order.
    std::string s0, s1;
    {
        // The order of the log is the duel's player order; read it off the first frame.
        ASSERT_GE(frames[0].size(), 3u);
        s0 = frames[0][1].substr(6);
        s1 = frames[0][2].substr(6);
    }
    const std::vector<std::string> plain = {"arrows", "query " + s0, "query " + s1, "controller " + s0,
                                            "controller " + s1, "frame hook", "card boxes"};
    EXPECT_EQ(frames[0], plain);
    const std::vector<std::string> focused = {"arrows", "query " + s0, "close hints " + s0,
                                              "query " + s1, "controller " + s0, "controller " + s1,
                                              "frame hook", "card boxes"};
    EXPECT_EQ(frames[1], focused);
    const std::vector<std::string> skipped = {"arrows", "query " + s0, "query " + s1, "controller " + s0,
                                              "frame hook", "card boxes"};
    EXPECT_EQ(frames[2], skipped);
}

} // namespace

namespace {

struct SoundLog : GFX::IBoardHooks {
    std::vector<int32_t> sounds;
    void PlaySound(int32_t event) override { sounds.push_back(event); }
};

TEST(CardRowStates, OpenWaitingAndRanges)
{
    GFX::CardRow row;
    for (int32_t state = 0; state <= 18; ++state) {
        row.state = state;
        const bool open = state == 6 || state == 8 || state == 14 || state == 16;
        const bool waiting = state == 7 || state == 8 || state == 15 || state == 16;
        const bool ranged = (state >= 4 && state <= 8) || (state >= 12 && state <= 16);
        EXPECT_EQ(row.IsOpen(), open) << state;
        EXPECT_EQ(row.IsWaiting(), waiting) << state;
        EXPECT_EQ(row.IsStateInRanges(), ranged) << state;
        EXPECT_EQ(row.RequestPlay(), !waiting && state != 0) << state;
        row.requestFlag = false;
    }
    // Busy while a request is out and the row is not held.
    row.requestRefs[2] = &row;
    EXPECT_TRUE(row.IsBusy());
    row.holdFlag = true;
    EXPECT_FALSE(row.IsBusy());

    SoundLog log;
    GFX::CardRow moded(&log);
    moded.modeWords[0] = 3;
    moded.PlayModeSound();
    moded.modeWords[0] = 4;
    moded.PlayModeSound();
    moded.modeWords[0] = 5;
    moded.PlayModeSound();
    EXPECT_EQ(log.sounds, (std::vector<int32_t>{GFX::CardRow::SOUND_MODE_3, GFX::CardRow::SOUND_MODE_4}));
}

// Rows over a seat's hand and over a list of one library card, in a duel: begin, select with the fan
// sliding, and a list row that closes once its cards have gone, unless told to stay.
TEST_F(PresentedDuelFixture, CardRowsFollowTheirZoneAndCloseWhenEmpty)
{
    SoundLog log;
    GFX::CardRow hand(&log), list(&log), stays(&log);
    int64_t frame = 0;
    bool begun = false, fanMidway = false, closed = false, stayedOpen = false;
    float fanEnd = 0.0f;
    VOR::CObject* offered = nullptr;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        ++frame;
        VOR::CPlayer* player = duel.GetPlayers()[0];
        if (frame == 20) {
            presentation.RegisterRow(hand);
            presentation.RegisterRow(list);
            presentation.RegisterRow(stays);
            EXPECT_FALSE(hand.Begin(nullptr, VOR::ZONE_HAND));
            EXPECT_FALSE(hand.Begin(player, VOR::ZONE_BATTLEFIELD)); // no list of the player's
            EXPECT_FALSE(list.Begin(player, std::vector<VOR::CObject*>{}));
            ASSERT_TRUE(hand.Begin(player, VOR::ZONE_HAND));
            EXPECT_EQ(hand.state, GFX::CardRow::STATE_HAND);
            EXPECT_EQ(hand.Cards().size(), player->GetHand().size());
            // The library's top card: it is drawn in a turn or two.
            ASSERT_FALSE(player->GetLibrary().empty());
            offered = player->GetLibrary().front();
            ASSERT_TRUE(list.Begin(player, std::vector<VOR::CObject*>{offered}));
            ASSERT_TRUE(stays.Begin(player, std::vector<VOR::CObject*>{offered}));
            stays.closeWhenEmpty = false;
            EXPECT_EQ(list.state, GFX::CardRow::STATE_BROWSER);
            EXPECT_TRUE(list.opening);
            EXPECT_FALSE(hand.Select(int32_t(hand.Cards().size()), now));
            ASSERT_TRUE(hand.Select(1, now));
            EXPECT_EQ(log.sounds, std::vector<int32_t>{GFX::CardRow::SOUND_SELECT});
            EXPECT_EQ(hand.GetSelectedCard(), hand.Cards()[1]);
            begun = true;
        }
        if (!begun)
            return;
        hand.Update(now);
        list.Update(now);
        stays.Update(now);
        const float fan = hand.GetFanPosition();
        if (fan < 0.0f && fan > -GFX::CardRow::FAN_SPACING)
            fanMidway = true;
        if (frame == 40)
            fanEnd = fan;
        if (!closed && list.state == GFX::CardRow::STATE_CLOSED) {
            closed = true;
            EXPECT_NE(offered->GetZone(), VOR::ZONE_LIBRARY);
            EXPECT_TRUE(list.closing);
            EXPECT_EQ(list.closeCounter, 1);
            EXPECT_TRUE(list.Cards().empty());
            stayedOpen = stays.state == GFX::CardRow::STATE_BROWSER && stays.Cards().empty();
        }
    };
    const auto run = Play(3, 200000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_TRUE(begun);
    EXPECT_TRUE(fanMidway);
    EXPECT_FLOAT_EQ(fanEnd, -GFX::CardRow::FAN_SPACING);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(stayedOpen);
}

} // namespace

namespace {

// A human seat against a computer seat: the open-query finders name the local human's open
// queries, never the computer's, and none once answered or submitted. (The headless seats answer
// within the frame, so the test fills the slots itself.)
TEST_F(PresentedDuelFixture, OpenQueryFindersNameOnlyTheLocalHumansOpenQueries)
{
    const VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE",
                                                      VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_COMPUTER);
    int64_t frame = 0;
    bool checked = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation&, float) {
        if (++frame != 30)
            return;
        VOR::CPlayer* human = nullptr;
        VOR::CPlayer* computer = nullptr;
        for (VOR::CPlayer* player : duel.GetPlayers())
            (player->IsLocalHuman() ? human : computer) = player;
        ASSERT_NE(human, nullptr);
        ASSERT_NE(computer, nullptr);
        VOR::CQueryColour humans, computers;
        VOR::CQueryPump computerPump;
        human->GetQuerySlots().SetColourQuery(&humans);
        computer->GetQuerySlots().SetColourQuery(&computers);
        computer->GetQuerySlots().SetPumpQuery(&computerPump);
        VOR::CPlayer* who = nullptr;
        EXPECT_EQ(GFX::FindOpenColourQuery(&duel, &who), &humans);
        EXPECT_EQ(who, human);
        EXPECT_EQ(GFX::FindOpenQuerySlot0(&duel, &who), nullptr); // the computer's pump
        EXPECT_EQ(who, nullptr);
        for (const int32_t slot : {1, 2, 4, 5, 6, -1, GFX::QUERY_SLOT_COUNT})
            EXPECT_EQ(GFX::FindOpenQuerySlot(&duel, slot), nullptr) << slot;
        // The mana query sits in the seventh slot, after the spare one that stays empty.
        VOR::CQueryMana mana;
        human->GetQuerySlots().SetManaQuery(&mana);
        EXPECT_EQ(GFX::FindOpenQuerySlot6(&duel, &who), &mana);
        EXPECT_EQ(who, human);
        EXPECT_EQ(GFX::FindOpenQuerySlot5(&duel), nullptr);
        human->GetQuerySlots().SetManaQuery(nullptr);
        humans.MarkSubmitted();
        EXPECT_EQ(GFX::FindOpenColourQuery(&duel), nullptr);
        VOR::CQueryColour answered;
        human->GetQuerySlots().SetColourQuery(&answered);
        answered.Complete();
        EXPECT_EQ(GFX::FindOpenColourQuery(&duel), nullptr);
        human->GetQuerySlots().SetColourQuery(nullptr);
        computer->GetQuerySlots().SetColourQuery(nullptr);
        computer->GetQuerySlots().SetPumpQuery(nullptr);
        checked = true;
    };
    EXPECT_EQ(GFX::FindOpenQuerySlot1(nullptr), nullptr);
    const auto run = Play(7, 100, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_TRUE(checked);
}

} // namespace

namespace {

// Two local humans split the screen: each has split 3, the lower seat the left half, and its
// own land area and caster; a two-headed duel lays out by the two-headed layout with board
// mode 2; two seats by the two-player layout.
TEST_F(PresentedDuelFixture, BoardEntriesSplitTheScreenAndTwoHeadedDuelsTakeTheirLayout)
{
    struct Seen {
        int64_t frame = 0;
        std::vector<std::string> entries;
        int32_t layoutKind = -1;
        bool twoHeaded = false;
    };
    auto watch = [](Seen& seen) {
        gfx_test::PresentedDuelHooks hooks;
        hooks.afterPresentation = [&seen](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
            if (++seen.frame != 30)
                return;
            for (VOR::CPlayer* player : duel.GetPlayers()) {
                const GFX::BoardEntry* e = presentation.Table().DuelBoard_FindByKey(player);
                ASSERT_NE(e, nullptr);
                seen.entries.push_back(std::to_string(e->seat) + " split " + std::to_string(e->split) +
                                       (e->leftSide ? " left " : " ") + "mode " + std::to_string(e->mode) + " " +
                                       e->landAreaLump + " " + e->casterLump);
            }
            std::sort(seen.entries.begin(), seen.entries.end());
            seen.layoutKind = presentation.LayoutKind();
            seen.twoHeaded = presentation.Table().IsTwoHeaded();
        };
        return hooks;
    };
    {
        Seen seen;
        const VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE",
                                                          VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_LOCAL_HUMAN);
        const auto run = Play(7, 40, watch(seen), &setup);
        ASSERT_TRUE(run.result.error.empty()) << run.result.error;
        EXPECT_EQ(seen.entries, (std::vector<std::string>{"0 split 3 left mode 1 land_area_left caster_left",
                                                          "1 split 3 mode 1 land_area_right caster_right"}));
        EXPECT_EQ(seen.layoutKind, GFX::TableLayout::LAYOUT_2P);
    }
    {
        Seen seen;
        const auto run = Play(7, 40, watch(seen));
        ASSERT_TRUE(run.result.error.empty()) << run.result.error;
        EXPECT_EQ(seen.entries,
                  (std::vector<std::string>{"0 split 0 mode 1 land_area_0 caster_0", "1 split 0 mode 1 land_area_1 caster_1"}));
        EXPECT_FALSE(seen.twoHeaded);
    }
    {
        Seen seen;
        VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE",
                                                    VOR::PLAYER_KIND_COMPUTER, VOR::PLAYER_KIND_COMPUTER);
        setup.gameType = VOR::GAME_TYPE_TWO_HEADED;
        setup.teamSizes = {2, 2, 0, 0};
        setup.teams[0].slots[1] = setup.teams[0].slots[0];
        setup.teams[0].slots[1].name = L"Cinder";
        setup.teams[1].slots[1] = setup.teams[1].slots[0];
        setup.teams[1].slots[1].name = L"Tide";
        const auto run = Play(7, 40, watch(seen), &setup);
        ASSERT_TRUE(run.result.error.empty()) << run.result.error;
        ASSERT_EQ(seen.entries.size(), 4u);
        for (const std::string& entry : seen.entries)
            EXPECT_NE(entry.find("split 0 mode 2"), std::string::npos) << entry;
        EXPECT_TRUE(seen.twoHeaded);
        EXPECT_EQ(seen.layoutKind, GFX::TableLayout::LAYOUT_2HG);
    }
}

// The table's own targeting highlights: a local human's open target query lights the cards it
// may still choose for that seat only; a chosen card, an answered query and no query light none.
TEST_F(PresentedDuelFixture, TargetHighlightsFollowTheHumansOpenTargetQuery)
{
    const VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE",
                                                      VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_COMPUTER);
    int64_t frame = 0;
    bool checked = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        if (++frame != 30)
            return;
        VOR::CPlayer* human = nullptr;
        VOR::CPlayer* computer = nullptr;
        for (VOR::CPlayer* player : duel.GetPlayers())
            (player->IsLocalHuman() ? human : computer) = player;
        ASSERT_TRUE(human && computer);
        const int32_t seat = human->GetSeatIndex() & 3;
        std::vector<VOR::CObject*> offered(computer->GetLibrary().begin(), computer->GetLibrary().begin() + 2);
        VOR::CQueryTarget query;
        VOR::TargetQueryRequest request;
        request.player = human;
        request.given = &offered;
        request.count = 1;
        query.ChooseTarget(duel, request);
        ASSERT_TRUE(query.IsCandidate(VOR::TargetItem{offered[0], nullptr}));
        human->GetQuerySlots().SetTargetQuery(&query);
        GFX::TableView& view = presentation.Table();
        auto lit = [&] {
            std::vector<VOR::CObject*> on;
            for (GFX::CCard* card : presentation.Cards())
                if (card->Highlighted() && card->HighlightSeat() == seat)
                    on.push_back(&card->Object());
            std::sort(on.begin(), on.end());
            return on;
        };
        std::vector<VOR::CObject*> both = offered;
        std::sort(both.begin(), both.end());
        view.UpdateTargetHighlights(*computer, presentation.Cards()); // not the computer's seat
        EXPECT_TRUE(lit().empty());
        view.UpdateTargetHighlights(*human, presentation.Cards());
        EXPECT_EQ(lit(), both);
        query.AddChoice(offered[0]);
        view.UpdateTargetHighlights(*human, presentation.Cards());
        EXPECT_EQ(lit(), std::vector<VOR::CObject*>{offered[1]});
        query.MarkSubmitted();
        view.UpdateTargetHighlights(*human, presentation.Cards());
        EXPECT_TRUE(lit().empty());
        human->GetQuerySlots().SetTargetQuery(nullptr);
        checked = true;
    };
    const auto run = Play(7, 60, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_TRUE(checked);
}

struct PlayHooks : GFX::IBoardHooks {
    std::vector<std::string> errors;
    void ShowPlayError(const VOR::CPlayer& player, int32_t code, const std::array<uint32_t, 4>&) override
    {
        errors.push_back(std::to_string(player.GetSeatIndex()) + ":" + std::to_string(code));
    }
};

bool IsLand(const VOR::CObject& object)
{
    const VOR::CCardCharacteristics& c = object.GetCharacteristics();
    return c.GetCardType() != nullptr && c.GetCardType()->HasType(VOR::CARD_TYPE_LAND);
}

// A hand row's play: a card the rules let the player play now goes onto the battlefield on the
// row's next update; a card they refuse reaches the error hook with the rules' answer, and
// stays in the hand.
TEST_F(PresentedDuelFixture, TryPlayCardPlaysOnTheNextFrameOrReportsTheRefusal)
{
    PlayHooks hooks;
    int32_t played = 0, refused = 0, tried = 0;
    VOR::CObject* pending = nullptr;
    int32_t pendingSeat = -1;
    gfx_test::PresentedDuelHooks frameHooks;
    frameHooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        presentation.SetHooks(&hooks);
        GFX::TableView& view = presentation.Table();
        if (pending != nullptr) {
            // The update just run played it.
            played += pending->GetZone() == VOR::ZONE_BATTLEFIELD ? 1 : 0;
            EXPECT_EQ(view.GetHandRow(pendingSeat).PendingPlay(), nullptr);
            pending = nullptr;
        }
        if (played >= 2 && refused >= 2)
            return;
        for (VOR::CPlayer* player : duel.GetPlayers()) {
            const int32_t seat = player->GetSeatIndex() & 3;
            GFX::CardRow& row = view.GetHandRow(seat);
            if (!row.Begin(player, VOR::ZONE_HAND))
                continue;
            for (size_t i = 0; i < row.Cards().size(); ++i) {
                VOR::CObject& object = row.Cards()[i]->Object();
                const int32_t check = object.CheckPlayable(player, nullptr, false, false, false, nullptr, false);
                const bool land = IsLand(object);
                if (check == GFX::CardRow::PLAYABLE && land && pending == nullptr && played < 2) {
                    ASSERT_TRUE(row.Select(int32_t(i), now));
                    ASSERT_TRUE(row.TryPlayCard());
                    EXPECT_EQ(row.PendingPlay(), row.Cards()[i]);
                    EXPECT_EQ(object.GetZone(), VOR::ZONE_HAND); // not before the next frame
                    pending = &object;
                    pendingSeat = seat;
                    ++tried;
                    break;
                }
                if (check != GFX::CardRow::PLAYABLE && refused < 2) {
                    hooks.errors.clear();
                    ASSERT_TRUE(row.Select(int32_t(i), now));
                    EXPECT_FALSE(row.TryPlayCard());
                    EXPECT_EQ(hooks.errors, std::vector<std::string>{std::to_string(seat) + ":" + std::to_string(check)});
                    EXPECT_EQ(row.PendingPlay(), nullptr);
                    EXPECT_EQ(object.GetZone(), VOR::ZONE_HAND);
                    ++refused;
                    break;
                }
            }
        }
    };
    const auto run = Play(3, 200000, frameHooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_EQ(refused, 2);
    EXPECT_GE(tried, 2);
    EXPECT_EQ(played, 2);
}

// The game's presentation delay follows the fan of a hand row that is not at rest: 1 as the
// slide starts, falling while it runs, 0 when it is done; a row in its ordinary state counts
// nothing.
TEST_F(PresentedDuelFixture, ThePresentationDelayFollowsTheRunningFan)
{
    std::vector<float> delays;
    float quietDelay = -1.0f, quietFan = -1.0f;
    int64_t frame = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        ++frame;
        VOR::CPlayer& player = *duel.GetPlayers()[0];
        GFX::CardRow& row = presentation.Table().GetHandRow(player.GetSeatIndex());
        if (frame == 20) {
            ASSERT_TRUE(row.Begin(&player, VOR::ZONE_HAND));
            ASSERT_GE(row.Cards().size(), 3u);
            row.SetState(GFX::CardRow::STATE_HAND_HIGHLIGHTED, nullptr);
            ASSERT_TRUE(row.Select(2, now));
            EXPECT_FLOAT_EQ(row.GetFanOffset(), 1.0f);
        }
        if (frame == 40) {
            row.SetState(GFX::CardRow::STATE_HAND, nullptr);
            ASSERT_TRUE(row.Select(0, now));
        }
    };
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        GFX::CardRow& row = presentation.Table().GetHandRow(duel.GetPlayers()[0]->GetSeatIndex());
        if (frame >= 20 && frame < 30) {
            EXPECT_FLOAT_EQ(presentation.GetLongestPresentationDelay(), row.GetFanOffset());
            delays.push_back(presentation.GetLongestPresentationDelay());
        }
        if (frame == 41) {
            quietDelay = presentation.GetLongestPresentationDelay();
            quietFan = row.GetFanOffset();
        }
    };
    const auto run = Play(3, 60, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    ASSERT_EQ(delays.size(), 10u);
    EXPECT_FLOAT_EQ(delays[0], 1.0f); // the frame the slide starts
    EXPECT_GT(delays[1], 0.0f);
    EXPECT_LT(delays[1], 1.0f);
    for (size_t i = 1; i < delays.size(); ++i)
        EXPECT_LE(delays[i], delays[i - 1]) << i;
    EXPECT_FLOAT_EQ(delays.back(), 0.0f); // 0.2 s of slide is over by the seventh frame
    EXPECT_GT(quietFan, 0.0f);
    EXPECT_FLOAT_EQ(quietDelay, 0.0f);
}

} // namespace

namespace {

// A frame in which nothing changed (the presentation updated twice at one time) allocates
// nothing: the layout pass, the table's refresh and the card updates keep their buffers.
TEST_F(PresentedDuelFixture, AnUnchangedFrameAllocatesNothing)
{
    uint64_t allocations = 0;
    int64_t frame = 0, measured = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float now) {
        if (++frame % 10 != 0)
            return;
        const uint64_t before = qv_Mem_ThreadNewCount();
        presentation.Update(now);
        allocations += qv_Mem_ThreadNewCount() - before;
        ++measured;
    };
    const auto run = Play(3, 200000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_GT(measured, 100);
    EXPECT_EQ(allocations, 0u);
}

} // namespace
