// A zone change makes a new object: whatever zone a creature goes to from the battlefield, and
// however another player came to control it there, it arrives controlled by its owner with only
// its printed characteristics, while its last known information keeps what it had as it left.
// Undoing the move gives back the creature as it stood on the battlefield; redoing it, the new
// object again.
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/DuelDigest.h"
#include "tests/rules/duel/DuelFixture.h"

#include "rules/duel/CounterTypeRegistry.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/EffectRecords.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace VOR;
using duel_test::DigestDiff;
using duel_test::DuelDigest;

// What a card's "gain control of target creature" leaves behind: in the control layer the
// affected creature goes to the effect's player, and (to see what the new object loses) the
// effect also gives it +2/+0.
class ControlEffect : public ITemporaryEffectAbility {
public:
    int32_t GetAbilityId() const override { return 0x7A11; }
    int32_t GetDuration() const override { return DURATION_FOREVER; }
    bool DurationScriptHolds(CDuel&, CObject*, CPlayer*, CDataChest*) override { return false; }
    uint32_t GetLayerMask() const override { return (1u << LAYER_CONTROL) | (1u << LAYER_POWER_TOUGHNESS); }
    void ApplyContinuous(CDuel&, CTemporaryEffect& effect, int32_t layer) override
    {
        CObject* object = effect.GetAffectedObject();
        if (!object) return;
        if (layer == LAYER_CONTROL) object->ChangeController(effect.GetPlayer());
        else object->GetCharacteristics().AddPower(2);
    }
};

// The ways of taking the boar (the table below) use the fixture's players and effects.
class ZoneMoveResetTest : public duel_test::DuelFixture {
public:
    void SetUp() override
    {
        DuelFixture::SetUp();
        fast = duel_test::FastGeneralConfig();
        shell.SetGeneralConfig(fast.get());
        shell.SetFrameSeconds(1.0f / 60.0f);
    }
    void TearDown() override
    {
        if (duel) duel->GetTemporaryEffects().Clear();
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    bool Start(const std::string& text)
    {
        if (duel) duel->GetTemporaryEffects().Clear();
        board.reset();
        duel = Build(duel_test::TwoPlayerConfig());
        if (!duel) return false;
        duel->StartGame(false, true, 1);
        duel->SetRunning(true);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        return board->Build(text);
    }
    void Reevaluate() { duel->GetStateBasedActions().ReevaluateContinuousEffects(); }
    // A temporary effect of the kind on the object, for the player, from the source (else the
    // object itself).
    void AddEffect(int32_t kind, CObject* object, CPlayer* player, ITemporaryEffectAbility* ability, int32_t power = 0,
                   CObject* source = nullptr)
    {
        TemporaryEffectValues values;
        values.kind = kind;
        values.source = source ? source : object;
        values.player = player;
        values.ability = ability;
        values.affectedObject = object;
        values.value2 = power;
        ASSERT_NE(duel->GetTemporaryEffects().Add(values, nullptr, false), nullptr);
    }
    int32_t EffectsOn(const CObject* object) const
    {
        int32_t n = 0;
        for (const auto& effect : duel->GetTemporaryEffects().GetEffects()) n += effect->GetAffectedObject() == object;
        return n;
    }

    std::unique_ptr<QV::CConfigFile> fast;
    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    ControlEffect control;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

struct Way {
    const char* what;
    const char* board; // Ash's boar, and Brine's scout
    std::function<void(ZoneMoveResetTest&, CObject& boar, CObject& scout)> take;
    int32_t powerFromEffects; // what the way itself adds to the boar's power
};

struct Move {
    const char* what;
    ZoneNumber zone;
    std::function<void(CObject&)> run;
};

constexpr const char* BOARD = "battlefield ash   boar  card=THORNBACK_BOAR\n"
                              "battlefield brine scout card=SALTMARSH_SCOUT\n";
constexpr const char* STOLEN_BOARD = "battlefield ash   boar  card=THORNBACK_BOAR controller=brine\n"
                                     "battlefield brine scout card=SALTMARSH_SCOUT\n";

TEST_F(ZoneMoveResetTest, AnObjectThatChangesZoneIsItsOwnersWithItsPrintedCharacteristics)
{
    const std::vector<Way> ways = {
        {"a control effect", BOARD,
         [](ZoneMoveResetTest& t, CObject& boar, CObject&) {
             t.AddEffect(TEMPORARY_EFFECT_LAYERS, &boar, t.brine, &t.control);
         },
         2},
        {"a lasting change of control", BOARD, [](ZoneMoveResetTest& t, CObject& boar, CObject&) { boar.SetBaseController(t.brine); }, 0},
        {"the board's set-up", STOLEN_BOARD, [](ZoneMoveResetTest&, CObject&, CObject&) {}, 0},
        {"an exchange of control", BOARD,
         [](ZoneMoveResetTest& t, CObject& boar, CObject& scout) {
             boar.SetBaseController(t.brine);
             scout.SetBaseController(t.ash);
         },
         0},
        {"an exchange by control effects", BOARD,
         [](ZoneMoveResetTest& t, CObject& boar, CObject& scout) {
             t.AddEffect(TEMPORARY_EFFECT_LAYERS, &boar, t.brine, &t.control);
             t.AddEffect(TEMPORARY_EFFECT_LAYERS, &scout, t.ash, &t.control);
         },
         2},
    };
    const std::vector<Move> moves = {
        {"to the graveyard", ZONE_GRAVEYARD, [](CObject& o) { o.PutInGraveyard(); }},
        {"to the hand", ZONE_HAND, [](CObject& o) { o.ReturnToOwnersHand(); }},
        {"to the library", ZONE_LIBRARY, [](CObject& o) { o.PutInLibrary(nullptr, 0); }},
        {"to exile", ZONE_EXILE, [](CObject& o) { o.Exile(); }},
    };
    for (const Way& way : ways) {
        for (const Move& move : moves) {
            SCOPED_TRACE(std::string(way.what) + ", " + move.what);
            ASSERT_TRUE(Start(way.board));
            CObject* boar = board->Get("boar");
            CObject* scout = board->Get("scout");
            ASSERT_TRUE(boar && scout);
            const int32_t printedPower = boar->GetResetSource()->GetPower();
            const int32_t printedToughness = boar->GetResetSource()->GetToughness();
            way.take(*this, *boar, *scout);
            // What the battlefield gives it besides: a lasting +3/+0 and a +1/+1 counter.
            AddEffect(TEMPORARY_EFFECT_ADD_PT, boar, brine, nullptr, 3);
            boar->AddCounters(static_cast<int32_t>(duel->GetCounterTypes().PlusOnePlusOne()), 1);
            Reevaluate();
            const int32_t stolenPower = printedPower + way.powerFromEffects + 3 + 1;
            ASSERT_EQ(boar->GetController(), brine) << "the way takes the boar";
            ASSERT_EQ(boar->GetCharacteristics().GetPower(), stolenPower);
            const CPlayer* scoutController = scout->GetController();
            // A shielded compartment of the duel's chest keeps the boar as it leaves.
            CDataChest* chest = duel->GetDuelDataChest();
            ASSERT_NE(chest, nullptr);
            chest->SetCardPtr(0, boar);
            chest->OrFlags(0, CHEST_FLAG_LKI_SHIELD);

            CUndoBuffer& undo = duel->GetUndoBuffer();
            const int32_t before = undo.GetRecordCount();
            const std::string onBattlefield = DuelDigest(*duel);
            move.run(*boar);
            PerformQueuedZoneMoves(*duel);
            ASSERT_EQ(boar->GetZone(), move.zone);
            const int32_t after = undo.GetRecordCount();

            const auto expectNewObject = [&](const char* when) {
                SCOPED_TRACE(when);
                EXPECT_EQ(boar->GetController(), ash);
                EXPECT_EQ(boar->GetBaseControllerPlayer(), ash);
                const CPlayer* effectController = static_cast<const CPlayer*>(boar->GetCharacteristics().GetEffectController());
                EXPECT_TRUE(effectController == nullptr || effectController == ash);
                EXPECT_EQ(boar->GetCharacteristics().GetPower(), printedPower);
                EXPECT_EQ(boar->GetCharacteristics().GetToughness(), printedToughness);
                EXPECT_TRUE(boar->GetCounters().empty());
                EXPECT_EQ(EffectsOn(boar), 0) << "the effects on the old object ended with it";
                EXPECT_EQ(scout->GetController(), scoutController) << "what stays on the battlefield keeps its control";
            };
            expectNewObject("as it arrives");
            Reevaluate();
            expectNewObject("after the continuous effects again");

            CObject* known = chest->GetCardPtr(0);
            ASSERT_NE(known, nullptr);
            ASSERT_EQ(known->GetSpec(), nullptr) << "the compartment names the last known information";
            EXPECT_EQ(known->GetController(), brine) << "as it was as it left";
            EXPECT_EQ(known->GetCharacteristics().GetPower(), stolenPower);
            EXPECT_EQ(known->GetCounterCount(static_cast<int32_t>(duel->GetCounterTypes().PlusOnePlusOne())), 1);
            EXPECT_EQ(known->GetZone(), ZONE_BATTLEFIELD);

            const std::string moved = DuelDigest(*duel);
            undo.MoveToIndex(before);
            // What the duel's next pass makes of the history as it stands now.
            Reevaluate();
            EXPECT_EQ(boar->GetZone(), ZONE_BATTLEFIELD);
            EXPECT_EQ(boar->GetController(), brine) << "undone, it is the battlefield's object again";
            EXPECT_EQ(boar->GetCharacteristics().GetPower(), stolenPower);
            EXPECT_EQ(DigestDiff(DuelDigest(*duel), onBattlefield), "") << "undone";
            undo.MoveToIndex(after);
            EXPECT_EQ(boar->GetZone(), move.zone);
            expectNewObject("redone");
            EXPECT_EQ(DigestDiff(DuelDigest(*duel), moved), "") << "redone";
            undo.Resume(false);
        }
    }
}

// A token keeps the values the duel made it with when it leaves the battlefield (a copy's copied
// values, the set power and toughness: they are what it is), while what effects gave it there goes.
TEST_F(ZoneMoveResetTest, ATokenKeepsTheValuesItWasMadeWithAndLosesItsEffects)
{
    ASSERT_TRUE(Start(BOARD));
    CObject* boar = board->Get("boar");
    ASSERT_NE(boar, nullptr);
    const CDataChestRef made = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    ASSERT_EQ(duel->PutTokenCopies(boar, 1, brine, made.get(), CDuel::TokenAttackTarget{}, false), 1);
    PerformQueuedZoneMoves(*duel);
    CObject* copy = made.get()->GetCardPtr(0);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetZone(), ZONE_BATTLEFIELD);
    AddEffect(TEMPORARY_EFFECT_ADD_PT, copy, ash, nullptr, 3, boar);
    Reevaluate();
    ASSERT_EQ(EffectsOn(copy), 2);
    copy->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(copy->GetZone(), ZONE_GRAVEYARD);
    ASSERT_EQ(EffectsOn(copy), 1);
    for (const auto& effect : duel->GetTemporaryEffects().GetEffects()) {
        if (effect->GetAffectedObject() == copy) {
            EXPECT_EQ(effect->GetKind(), TEMPORARY_EFFECT_COPY);
        }
    }
    Reevaluate();
    EXPECT_EQ(copy->GetCharacteristics().GetPower(), boar->GetCharacteristics().GetPower()) << "still the boar's copy";
}

} // namespace
