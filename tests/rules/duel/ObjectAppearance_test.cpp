// What an object looks like and whether two objects may be grouped: the appearance record and
// the parts a comparison finds changed, and the likeness test over pairs of permanents that
// differ in one respect each, lands by their basic land type, and a computer opponent's copy in
// which unseen objects are alike.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DuelFixture.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/duel/CounterTypeRegistry.h"
#include "rules/duel/Team.h"

#include <functional>
#include <string>

namespace {

using namespace VOR;

// Each test describes its board as text and afterwards finds objects and seats by the labels in
// that text. Labels such as a and b are used again on every new board, so pointers are looked up
// after Board, not kept from one board to the next.
class ObjectAppearanceTest : public duel_test::BoardFixture {
protected:
    // This one-argument Board hides the base's two-argument form, so the base call has to be
    // qualified; an unqualified call would find only this function and fail to compile.
    bool Board(const std::string& text) { return BoardFixture::Board(duel_test::TwoPlayerConfig(), text); }
    CObject* Get(const char* label) const { return board->Get(label); }
    CPlayer* Seat(const char* name) const { return board->Seat(name); }
};

TEST_F(ObjectAppearanceTest, AComparisonNamesThePartsThatChanged)
{
    ASSERT_TRUE(Board("battlefield ash boar card=THORNBACK_BOAR\n"
                      "battlefield ash keeper card=HEARTHKEEPER"));
    CObject* boar = Get("boar");
    // Slot 0 holds the look the object was made with. It is copied by value here and serves as the
    // fixed reference for every later comparison.
    const CObject::ObjectAppearance made = boar->GetAppearance(0);
    CObject::ObjectAppearance now;
    boar->CaptureAppearance(now);
    // The comparison answers with a bit mask, one APPEARANCE bit for each part that differs, so 0
    // means the two records look the same.
    EXPECT_EQ(boar->CompareAppearance(made, now, true), 0u) << "captured when it was made";
    EXPECT_EQ(now.artNumber, boar->GetSpec()->GetArtNumber());
    EXPECT_EQ(now.abilitySignature, 1u) << "no abilities";

    struct Case {
        const char* name;
        std::function<void(CCardCharacteristics&)> change;
        // The full mask expected when all differing parts are asked for. The answer for the lowest
        // part alone is worked out from it in the loop.
        uint32_t all;
    };
    // A borrowed pointer: the ability belongs to the keeper's spec, so the keeper's board has to
    // stay in place while it is used. With at(0), a card without abilities throws instead of
    // reading past the end of the list.
    const CCardAbility* keeperAbility = Get("keeper")->GetSpec()->GetAbilities().at(0).get();
    const Case cases[] = {
        {"power changes nothing shown", [](CCardCharacteristics& c) { c.AddPower(2); }, 0},
        {"another colour", [](CCardCharacteristics& c) { c.GetColour().AddColour(COLOUR_RED); },
         CObject::APPEARANCE_COLOUR},
        {"an artifact with a new sub-type",
         [](CCardCharacteristics& c) {
             // Two parts change in this row, so the full mask and its lowest bit are different
             // numbers, which a change of one part could not show.
             c.GetWritableCardType()->AddType(CARD_TYPE_ARTIFACT);
             c.GetWritableSubType()->AddSubtype(SUBTYPE_EQUIPMENT);
         },
         CObject::APPEARANCE_CARD_TYPES | CObject::APPEARANCE_SUBTYPES},
        {"legendary", [](CCardCharacteristics& c) { c.GetWritableSupertype()->AddSupertype(SUPERTYPE_LEGENDARY); },
         CObject::APPEARANCE_SUPERTYPES},
        {"an ability and another card's art",
         [&](CCardCharacteristics& c) {
             c.AddAbility(keeperAbility, false, nullptr, nullptr);
             c.SetCardSpec(Get("keeper")->GetSpec());
         },
         CObject::APPEARANCE_ART | CObject::APPEARANCE_ABILITIES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts again from the printed characteristics. Without this the changes would
        // pile up, and the red added by the second row would still be reported in the artifact
        // row.
        boar->ResetCharacteristics();
        c.change(boar->GetCharacteristics());
        CObject::ObjectAppearance changed;
        boar->CaptureAppearance(changed);
        // The full mask is checked first, then its lowest set bit, which c.all & (~c.all + 1)
        // picks out: a mask of 6 (binary 110) gives 2. A mask of 0 gives 0, because ~0 + 1 wraps
        // round to 0 in unsigned arithmetic, so the row that changes nothing needs no special
        // case.
        EXPECT_EQ(boar->CompareAppearance(made, changed, true), c.all);
        // Without all only the lowest part that differs is named.
        EXPECT_EQ(boar->CompareAppearance(made, changed, false), c.all & (~c.all + 1));
    }
    boar->ResetCharacteristics();
    boar->GetCharacteristics().AddAbility(keeperAbility, false, nullptr, nullptr);
    boar->CaptureAppearance(now);
    // The signature depends on the ability's identifier and is not a plain count. An identifier of
    // 100 would give 123, while an object without abilities has 1.
    EXPECT_EQ(now.abilitySignature, static_cast<uint32_t>(keeperAbility->GetIdentifier()) + 23u);
}

TEST_F(ObjectAppearanceTest, ObjectsAreAlikeUnlessAPlayerCouldTellThemApart)
{
    // Holds references, so one is made afresh for each row once that row's board stands.
    struct Context {
        CObject& a;
        CObject& b;
    };
    struct Case {
        const char* name;
        const char* second; // the line of b, after "battlefield ash b "
        std::function<void(Context&)> change;
        bool alike;
    };
    // A card no deck holds, so both objects are made of the one spec the data loader keeps.
    const auto none = [](Context&) {};
    // Several rows belong together: a counter, a prevention shield or an attack on b alone
    // separates the two stags, while the same thing on both leaves them alike. That shows the
    // states are compared with each other, and that having one does not by itself bar grouping.
    const Case cases[] = {
        {"two stags", "card=THORNVEIL_STAG ready", none, true},
        {"tapped", "card=THORNVEIL_STAG tapped ready", none, false},
        {"another card", "card=RUSTPLATE_GOLEM power=2 toughness=2 ready", none, false},
        {"controlled by the other player", "card=THORNVEIL_STAG controller=brine ready", none, false},
        {"damaged", "card=THORNVEIL_STAG ready", [](Context& x) { x.b.SetDamage(1); }, false},
        {"with a counter", "card=THORNVEIL_STAG ready",
         [this](Context& x) { x.b.AddCounters(int32_t(duel->GetCounterTypes().PlusOnePlusOne()), 1); }, false},
        {"the same counter on both", "card=THORNVEIL_STAG ready",
         [this](Context& x) {
             for (CObject* o : {&x.a, &x.b}) o->AddCounters(int32_t(duel->GetCounterTypes().PlusOnePlusOne()), 1);
         },
         true},
        {"a regeneration shield", "card=THORNVEIL_STAG ready", [](Context& x) { x.b.AddRegenerationShield(); }, false},
        {"a prevention shield", "card=THORNVEIL_STAG ready", [](Context& x) { x.b.AddPreventShield(1, false); }, false},
        {"the same shield on both", "card=THORNVEIL_STAG ready",
         [](Context& x) {
             // Two shields made by separate calls, equal in content, must not tell the objects
             // apart.
             x.a.AddPreventShield(1, false);
             x.b.AddPreventShield(1, false);
         },
         true},
        {"equipped", "card=THORNVEIL_STAG ready", [this](Context& x) { Get("maul")->AttachTo(&x.b); }, false},
        {"only one attacks", "card=THORNVEIL_STAG ready",
         [this](Context& x) { x.b.DeclareAttackOnPlayer(Seat("brine"), true); }, false},
        {"both attack the same player", "card=THORNVEIL_STAG ready",
         [this](Context& x) {
             x.a.DeclareAttackOnPlayer(Seat("brine"), true);
             x.b.DeclareAttackOnPlayer(Seat("brine"), true);
         },
         true},
        {"summoning sick beside a ready one", "card=THORNVEIL_STAG", none, false},
        {"more power", "card=THORNVEIL_STAG power=3 ready", none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The maul lies on every row's board so that the equipped row can attach it to b. The text
        // ends in the middle of b's line and c.second completes it, so the first row's last line
        // reads "battlefield ash b card=THORNVEIL_STAG ready".
        ASSERT_TRUE(Board(std::string("battlefield ash a card=THORNVEIL_STAG ready\n"
                                      "battlefield ash maul card=IRONBOUND_MAUL\n"
                                      "battlefield ash b ") +
                          c.second));
        Context context{*Get("a"), *Get("b")};
        c.change(context);
        // Asked in both directions, because grouping needs a symmetric answer. The null stands
        // where a viewing team can be given, as the computer copy test does.
        EXPECT_EQ(context.a.IsInterchangeableWith(nullptr, &context.b), c.alike);
        EXPECT_EQ(context.b.IsInterchangeableWith(nullptr, &context.a), c.alike);
    }
    ASSERT_TRUE(Board("battlefield ash a card=THORNVEIL_STAG\ngraveyard ash b card=THORNVEIL_STAG"));
    EXPECT_FALSE(Get("a")->IsInterchangeableWith(nullptr, Get("b"))) << "another zone";
    EXPECT_TRUE(Get("a")->IsInterchangeableWith(nullptr, Get("a")));
    // A null partner is a permitted argument and is simply not alike.
    EXPECT_FALSE(Get("a")->IsInterchangeableWith(nullptr, nullptr));
}

TEST_F(ObjectAppearanceTest, LandsGoTogetherByTheirFirstBasicLandType)
{
    // The grove is the same card as q1 and q2 but is given a basic land type by its subtypes
    // entry, so the type can be tested apart from the card.
    ASSERT_TRUE(Board("battlefield ash f1 card=FOREST\n"
                      "battlefield ash f2 card=FOREST\n"
                      "battlefield ash grove card=CINDER_QUARRY subtypes=4001\n"
                      "battlefield ash m1 card=MOUNTAIN\n"
                      "battlefield ash q1 card=CINDER_QUARRY\n"
                      "battlefield ash q2 card=CINDER_QUARRY"));
    // For lands the basic type outweighs the card: f1 and the grove are different cards and group,
    // while q1 and q2 are the same card and do not.
    struct Case {
        const char* a;
        const char* b;
        bool alike;
    } cases[] = {
        {"f1", "f2", true},
        {"f1", "grove", true}, // a land of another card with the Forest type
        {"grove", "f1", true},
        {"f1", "m1", false},
        {"q1", "q2", false}, // no basic land type: never grouped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " with " + c.b);
        EXPECT_EQ(Get(c.a)->IsInterchangeableWith(nullptr, Get(c.b)), c.alike);
    }
}

TEST_F(ObjectAppearanceTest, InAComputerCopyWhatItsSideHasNotSeenIsAlike)
{
    // Its address, passed to Create, is what makes the new duel a computer's copy. It is declared
    // before the copy and so is destroyed after it.
    int searchContext = 0;
    std::string error;
    std::unique_ptr<CDuel> copy = CDuel::Create(duel_test::TwoPlayerConfig(), services, error, &searchContext);
    ASSERT_NE(copy, nullptr) << error;
    copy->StartGame(false, false, 1);
    // The objects go into the copy and not onto the fixture's board, which is why this test looks
    // them up through the builder.
    duel_test::BoardBuilder builder(*copy);
    ASSERT_TRUE(builder.Build("battlefield ash boar card=THORNBACK_BOAR\n"
                              "battlefield ash golem card=RUSTPLATE_GOLEM\n"
                              "battlefield ash other card=RUSTPLATE_GOLEM"));
    const CTeam* brineTeam = builder.Seat("brine")->GetTeam();
    // All three objects start face down and unseen by brine's team, whose view the comparisons
    // below take. The golem is then shown, which parts it from the boar, and last the other golem,
    // which makes two known cards of the same kind.
    for (const char* label : {"boar", "golem", "other"}) {
        builder.Get(label)->TurnFaceDown();
        builder.Get(label)->SetRevealedTo(brineTeam, false, true);
    }
    EXPECT_TRUE(builder.Get("boar")->IsInterchangeableWith(brineTeam, builder.Get("golem")))
        << "two unseen face-down creatures of different cards";
    builder.Get("golem")->SetRevealedTo(brineTeam, true, true);
    EXPECT_FALSE(builder.Get("boar")->IsInterchangeableWith(brineTeam, builder.Get("golem"))) << "one of them seen";
    builder.Get("other")->SetRevealedTo(brineTeam, true, true);
    EXPECT_TRUE(builder.Get("golem")->IsInterchangeableWith(brineTeam, builder.Get("other"))) << "both seen, alike";
}

} // namespace
