// What the rules keep for the computer opponent's search: the fingerprints of the objects'
// characteristics, which tell a copy's search what changed without an event of its own.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/ScriptedDuelFixture.h"
#include "rules/duel/StateBasedActions.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace VOR;

// The search of a copy as the rules see it: it notes while `noting` is set.
class RecordingOpponent : public CHeadlessComputerOpponent {
public:
    // Answers from the flag alone and ignores which duel asks. Leaving out the main duel is
    // therefore up to the rules, which is what the last test checks.
    bool IsNotingChanges(const CDuel&) const override { return noting; }
    // The pointers belong to the duel that reports them, so the list must be cleared once another
    // duel takes its place.
    void NoteObjectChanged(CDuel&, CObject& object) override { noted.push_back(&object); }

    bool noting = false;
    std::vector<CObject*> noted;
};

class DuelAITest : public duel_test::ScriptedDuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // The opponent has to be in the services before Make creates a duel from them.
        services.computer = &opponent;
        LoadCoreScripts();
    }
    void TearDown() override
    {
        board.reset();
        ScriptedDuelFixture::TearDown();
    }
    // A running duel (a search's copy, with a script state of its own, unless main) with the
    // board built on it.
    void Make(bool main, const std::string& text)
    {
        // The board was built on the duel, so it goes first, here as in TearDown.
        board.reset();
        duel.reset();
        std::string error;
        // A null context makes the main duel, and the address of searchContext marks a search's
        // copy.
        duel = CDuel::Create(duel_test::TwoPlayerConfig(), services, error, main ? nullptr : &searchContext);
        ASSERT_NE(duel, nullptr) << error;
        if (!main) {
            // Make runs several times in one test, so the claims of earlier copies are reset
            // before a new thread state is asked for.
            scripts->ResetClaims();
            QV::CLua* state = nullptr;
            int32_t companion = 0;
            ASSERT_TRUE(scripts->CreateThreadState(state, companion));
            duel->SetScriptState(state, companion);
        }
        duel->StartGame(false, false, 1);
        duel->SetRunning(true);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(text));
    }

    RecordingOpponent opponent;
    int searchContext = 0;
    std::unique_ptr<duel_test::BoardBuilder> board;
};

TEST_F(DuelAITest, FingerprintsChangeWithTheCharacteristicsOnly)
{
    Make(false, "battlefield ash bear types=creature power=2 toughness=2\n"
                "battlefield brine imp types=creature power=1 toughness=1");
    CObject* bear = board->Get("bear");
    CPlayer* brine = board->Seat("brine");
    struct Case {
        const char* name;
        std::function<void(CObject&)> change;
        bool changed;
    };
    // The rows change the same bear one after another and nothing is put back, so "a keyword lost"
    // is a change only because the row before gave the keyword. Tapping and marked damage are
    // state of the object, not characteristics, and leave the fingerprint as it was.
    const Case cases[] = {
        {"power", [](CObject& o) { o.GetCharacteristics().SetPower(5); }, true},
        {"toughness", [](CObject& o) { o.GetCharacteristics().SetToughness(7); }, true},
        {"a keyword", [](CObject& o) { o.GetCharacteristics().SetCharacteristic(CHARACTERISTIC_FLYING, true); }, true},
        {"a keyword lost", [](CObject& o) { o.GetCharacteristics().SetCharacteristic(CHARACTERISTIC_FLYING, false); }, true},
        {"a card type", [](CObject& o) { o.GetCharacteristics().GetWritableCardType()->AddType(CARD_TYPE_ARTIFACT); }, true},
        {"an effect's controller", [&](CObject& o) { o.GetCharacteristics().SetController(brine); }, true},
        {"tapped", [](CObject& o) { o.SetTapped(true); }, false},
        {"damage marked", [](CObject& o) { o.SetDamage(1); }, false},
        {"nothing", [](CObject&) {}, false},
    };
    // Takes the starting fingerprints, so that building the board does not count as a change.
    duel->RefreshObjectChecksums(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opponent.noted.clear();
        c.change(*bear);
        // The result is the number of objects whose fingerprint differs. Passing true is enough to
        // have them reported: noting stays false throughout this test. The refresh also stores the
        // new fingerprint, which is why repeating it gives 0.
        EXPECT_EQ(duel->RefreshObjectChecksums(true), c.changed ? 1 : 0);
        EXPECT_EQ(opponent.noted, c.changed ? std::vector<CObject*>{bear} : std::vector<CObject*>{});
        EXPECT_EQ(duel->RefreshObjectChecksums(true), 0) << "taken: the same again is no change";
    }
}

TEST_F(DuelAITest, OnlyACopysNotingSearchLearnsOfWhatTheEffectsChanged)
{
    struct Case {
        const char* name;
        bool main;
        bool noting;
        bool expectNoted;
    };
    // In the last row the opponent says that it notes, and still nothing may reach it, because the
    // duel is the main one.
    const Case cases[] = {
        {"a copy whose search notes", false, true, true},
        {"a copy whose search does not note", false, false, false},
        {"the main duel", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opponent.noting = false;
        Make(c.main, "battlefield ash bear types=creature power=2 toughness=2 card=THORNBACK_BOAR\n"
                     "battlefield ash maul card=IRONBOUND_MAUL\n"
                     "battlefield brine imp types=creature power=1 toughness=1");
        CObject* bear = board->Get("bear");
        // The effects are settled and the fingerprints taken before the maul is attached, so only
        // what the maul does to the bear is left to be found.
        duel->GetStateBasedActions().ReevaluateContinuousEffects();
        duel->RefreshObjectChecksums(false);
        opponent.noting = c.noting;
        opponent.noted.clear();
        board->Get("maul")->AttachTo(bear);
        duel->GetStateBasedActions().ReevaluateContinuousEffects();
        // Other objects may be in the list too, so the test looks for the bear and the imp instead
        // of comparing the whole list.
        const bool noted = std::find(opponent.noted.begin(), opponent.noted.end(), bear) != opponent.noted.end();
        EXPECT_EQ(noted, c.expectNoted);
        EXPECT_EQ(std::find(opponent.noted.begin(), opponent.noted.end(), board->Get("imp")), opponent.noted.end())
            << "an object the effects left alone";
    }
}

} // namespace
