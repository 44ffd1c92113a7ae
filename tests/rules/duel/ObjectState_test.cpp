// Object state on a headless board: tapping, untapping and holds with their events, sounds, the
// tapped-permanents score and the roll-back of each; summoning sickness; the counter-type scores.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

class ObjectStateTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        services.shell = &sounds;
        sounds.SetGeneralConfig(config.get());
        services.events = &events;
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(R"(
            battlefield ash   bear  types=creature power=2 toughness=2
            battlefield brine drake types=creature power=3 toughness=1
            hand        ash   spell types=sorcery
        )"));
        bear = board->Get("bear");
        ash = board->Seat("ash");
        events.Clear();
        sounds.sounds.clear();
    }
    void TearDown() override
    {
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    int32_t Position() { return duel->GetUndoBuffer().GetRecordCount(); }

    duel_test::SoundShell sounds;
    duel_test::RecordingEvents events;
    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    CObject* bear = nullptr;
    CPlayer* ash = nullptr;
};

TEST_F(ObjectStateTest, TapUntapAndHoldFireTheirEventsAndRollBack)
{
    enum Op { TAP,
              UNTAP,
              HOLD,
              TAP_AND_HOLD,
              SET_TAPPED };
    struct Case {
        const char* name;
        bool tapped, held; // the state before
        Op op;
        bool refuse; // a listener answers the consider event
        bool expectTapped, expectHeld;
        int32_t expectEvent; // the event fired, -1 for none
        int32_t expectSound; // the sound played, -1 for none
        bool expectUntapResult;
    };
    const Case cases[] = {
        {"tap", false, false, TAP, false, true, false, EVENT_BECAME_TAPPED, 3, true},
        {"tap a tapped object", true, false, TAP, false, true, false, -1, -1, true},
        {"tap refused", false, false, TAP, true, false, false, -1, -1, true},
        {"untap", true, false, UNTAP, false, false, false, EVENT_BECAME_UNTAPPED, 2, true},
        {"untap an untapped object", false, false, UNTAP, false, false, false, -1, -1, true},
        {"untap refused", true, false, UNTAP, true, true, false, -1, -1, false},
        {"untap ignores the hold", true, true, UNTAP, false, false, true, EVENT_BECAME_UNTAPPED, 2, true},
        {"hold", false, false, HOLD, false, false, true, -1, -1, true},
        {"tap and hold", false, false, TAP_AND_HOLD, false, true, true, EVENT_BECAME_TAPPED, 3, true},
        {"tap refused still holds", false, false, TAP_AND_HOLD, true, false, true, -1, -1, true},
        {"enters tapped", false, false, SET_TAPPED, false, true, false, -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bear->SetStatus(STATUS_TAPPED, c.tapped);
        bear->SetStatus(STATUS_HELD, c.held);
        const int32_t start = Position();
        events.Clear();
        sounds.sounds.clear();
        events.overrideKind = c.refuse ? (c.op == UNTAP ? EVENT_BECAME_UNTAPPED : EVENT_BECAME_TAPPED) : -1;
        bool result = true;
        switch (c.op) {
        case TAP: bear->Tap(); break;
        case UNTAP: result = bear->Untap(); break;
        case HOLD: bear->Hold(); break;
        case TAP_AND_HOLD: bear->TapAndHold(); break;
        case SET_TAPPED: bear->SetTapped(true); break;
        }
        events.overrideKind = -1;
        EXPECT_EQ(result, c.expectUntapResult);
        EXPECT_EQ(bear->IsTapped(), c.expectTapped);
        EXPECT_EQ(bear->GetStatus(STATUS_HELD), c.expectHeld);
        EXPECT_EQ(events.fired, c.expectEvent < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.expectEvent});
        EXPECT_EQ(sounds.sounds, c.expectSound < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.expectSound});
        for (int32_t kind : duel_test::RecordKindsSince(*duel, start)) EXPECT_EQ(kind, UNDO_OBJECT_FLAG);
        duel->GetUndoBuffer().RollBackTo(start);
        EXPECT_EQ(bear->IsTapped(), c.tapped);
        EXPECT_EQ(bear->GetStatus(STATUS_HELD), c.held);
    }
}

TEST_F(ObjectStateTest, TappingAddsTheTapWeightAndRollingBackTakesItOff)
{
    duel->SetTapWeight(0.5f);
    const int32_t start = Position();
    bear->Tap();
    EXPECT_FLOAT_EQ(ash->GetTappedPermanentsScore(), 0.5f);
    bear->Untap();
    EXPECT_FLOAT_EQ(ash->GetTappedPermanentsScore(), 0.5f); // untapping adds nothing
    bear->Hold();
    EXPECT_FLOAT_EQ(ash->GetTappedPermanentsScore(), 1.0f);
    duel->GetUndoBuffer().RollBackTo(start);
    EXPECT_FLOAT_EQ(ash->GetTappedPermanentsScore(), 0.0f);
    EXPECT_FALSE(bear->IsTapped());
    EXPECT_FALSE(bear->GetStatus(STATUS_HELD));
}

TEST_F(ObjectStateTest, SummoningSicknessIsLoggedAndRollsBack)
{
    EXPECT_TRUE(bear->IsSummoningSick()); // an arrival makes it sick
    const int32_t start = Position();
    ash->ClearSummoningSickness();
    EXPECT_FALSE(bear->IsSummoningSick());
    EXPECT_TRUE(board->Get("drake")->IsSummoningSick()); // another player's creature stays sick
    EXPECT_EQ(duel_test::RecordKindsSince(*duel, start), std::vector<int32_t>{UNDO_SUMMONING_SICKNESS});
    bear->MarkSummoningSick();
    bear->MarkSummoningSick(); // already sick: nothing more
    EXPECT_EQ(duel_test::RecordKindsSince(*duel, start).size(), 2u);
    bear->ClearSummoningSickness();
    duel->GetUndoBuffer().RollBackTo(start + 1);
    EXPECT_FALSE(bear->IsSummoningSick());
    duel->GetUndoBuffer().RollBackTo(start);
    EXPECT_TRUE(bear->IsSummoningSick());
}

TEST_F(ObjectStateTest, BestAndWorstCounterTypesFollowTheScores)
{
    CCounterTypeRegistry& types = duel->GetCounterTypes();
    const auto id = [&](const wchar_t* name) { return static_cast<int32_t>(types.Register(name)); };
    struct Case {
        std::vector<std::pair<const wchar_t*, int32_t>> counters;
        const wchar_t* best;  // null: none
        const wchar_t* worst; // null: none
    };
    const Case cases[] = {
        {{}, nullptr, nullptr},
        {{{L"+1/+1", 2}, {L"-1/-1", 1}}, L"+1/+1", L"-1/-1"},
        {{{L"+0/+1", 1}, {L"+1/+0", 1}}, L"+1/+0", nullptr},
        {{{L"charge", 4}}, nullptr, nullptr}, // a type without a score counts for neither
        {{{L"-1/-1", 3}, {L"charge", 1}}, nullptr, L"-1/-1"},
    };
    for (const Case& c : cases) {
        bear->RemoveAllCounters();
        for (const auto& [name, amount] : c.counters) bear->AddCounters(id(name), amount);
        for (bool best : {true, false}) {
            const wchar_t* wanted = best ? c.best : c.worst;
            int32_t type = 0;
            EXPECT_EQ(bear->GetBestOrWorstCounterType(best, type), wanted != nullptr) << best;
            if (wanted) {
                EXPECT_EQ(type, id(wanted));
            }
        }
    }
}

} // namespace
