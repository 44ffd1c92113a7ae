// Paying mana from a player's sources: which mana pays, which permanents are tapped and in which
// order, dual lands, colours kept back for the hand, every mana source of our set paying what
// playability offers, Zhorrite paid with life, failures that change nothing, and a creature spell
// played from the hand through its decision with its lands tapped; a source scope answering as
// a fresh count does over whole played duels.
#include "rules/duel/ManaPayment.h"

#include "rules/cards/TypeRegistry.h"
#include "rules/duel/Ability.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/Duel.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "tests/rules/duel/AbilityFixture.h"
#include "tests/rules/duel/BoardBuilder.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace VOR;

// A land of two basic types.
const char* const DUAL = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_DUAL"/><TITLE/><ORRERYID value="9300"/><TYPE metaname="Land"/>
  <SUB_TYPE metaname="Forest"/><SUB_TYPE metaname="Island"/>
</Card_V2>
)";

class ManaPaymentTest : public duel_test::AbilityFixture {
protected:
    ManaPaymentTest() : AbilityFixture(DUAL, "TEST_DUAL") {}

    // The relic (the dual land) leaves the battlefield so only the board's lands count.
    void BoardOnly() { relic->MoveToZone(ZONE_GRAVEYARD, ash, 0, 0, false); }
};

TEST_F(ManaPaymentTest, ColoursFirstThenTheGenericRestAndEachSourceOnce)
{
    BoardOnly();
    duel_test::BoardBuilder board(*duel);
    // Two lands made Plains by their sub-type, and an Island.
    ASSERT_TRUE(board.Build("battlefield brine plains1 card=SWAMP subtypes=4007\n"
                            "battlefield brine plains2 card=SWAMP subtypes=4007\n"
                            "battlefield brine island card=ISLAND\n"));
    CManaCost payment;
    bool generic = false;
    ASSERT_TRUE(CManaPayment::ComputePayment(*brine, CManaCost(L"{2}{W}"), 0, payment, generic));
    // Exactly enough mana: every unit is forced, so no generic part is left to distribute.
    EXPECT_FALSE(generic);
    EXPECT_EQ(payment.GetSlot(MANA_WHITE), 2);
    EXPECT_EQ(payment.GetSlot(MANA_BLUE), 1);
    CManaCost paid;
    ASSERT_TRUE(CManaPayment::PayManaCost(*brine, CManaCost(L"{2}{W}"), 0, &paid));
    EXPECT_TRUE(board.Get("plains1")->IsTapped());
    EXPECT_TRUE(board.Get("plains2")->IsTapped());
    EXPECT_TRUE(board.Get("island")->IsTapped());
    // Nothing is left: a further cost cannot be paid and changes nothing.
    const int32_t life = brine->GetLifeTotal();
    EXPECT_FALSE(CManaPayment::PayManaCost(*brine, CManaCost(L"{1}"), 0, nullptr));
    EXPECT_EQ(brine->GetLifeTotal(), life);
}

TEST_F(ManaPaymentTest, ALandOfTwoTypesPaysEitherColourOnce)
{
    EXPECT_TRUE(CManaPayment::PayManaCost(*ash, CManaCost(L"{U}"), 0, nullptr));
    EXPECT_TRUE(relic->IsTapped());
    relic->SetTapped(false);
    EXPECT_TRUE(CManaPayment::PayManaCost(*ash, CManaCost(L"{G}"), 0, nullptr));
    EXPECT_TRUE(relic->IsTapped());
    relic->SetTapped(false);
    // The count offers both colours, yet one tap makes one mana: the payment fails untouched.
    EXPECT_FALSE(CManaPayment::PayManaCost(*ash, CManaCost(L"{G}{U}"), 0, nullptr));
    EXPECT_FALSE(relic->IsTapped());
}

// A source tapped by hand pays the part of the rest it fits: a colour asked for before the
// generic part and, of the two-colour land, the colour the other sources cannot make; a source
// that pays nothing, leaves the rest beyond the other sources, or is tapped already is refused
// with nothing changed; a hybrid symbol is asked for by either of its colours, before the generic
// part; a mana creature is a source once it may tap.
TEST_F(ManaPaymentTest, ASourceTappedByHandPaysThePartTheOthersCannot)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash forest   card=FOREST\n"
                            "battlefield ash mountain card=MOUNTAIN\n"
                            "battlefield ash spent    card=MOUNTAIN\n"
                            "battlefield ash tender   card=MOSSBACK_TENDER ready\n"
                            "battlefield ash newcomer card=MOSSBACK_TENDER\n"));
    board.Get("spent")->SetTapped(true);
    board.Get("newcomer")->SetSummoningSick(true);
    struct Case {
        const char* name;
        const char* source; // null: the two-colour relic
        const wchar_t* rest;
        bool taken;
        const wchar_t* made;
        const wchar_t* left;
    };
    const Case cases[] = {
        {"the relic's blue: the forest makes the green", nullptr, L"{G}{U}", true, L"{U}", L"{G}"},
        {"the relic's green, asked by colour", nullptr, L"{1}{G}", true, L"{G}", L"{1}"},
        {"a mountain pays the generic part", "mountain", L"{1}{G}", true, L"{R}", L"{G}"},
        {"a mountain pays nothing of green", "mountain", L"{G}{G}", false, nullptr, nullptr},
        {"the forest would leave two blue to the relic alone", "forest", L"{G}{U}{U}", false, nullptr, nullptr},
        {"a tapped mountain is no source", "spent", L"{1}", false, nullptr, nullptr},
        {"a mana creature gives its green", "tender", L"{G}{G}", true, L"{G}", L"{G}"},
        {"a creature come this turn gives nothing", "newcomer", L"{G}{G}", false, nullptr, nullptr},
        // A hybrid symbol is asked for by either of its colours.
        {"a mountain pays red-or-green before the generic part", "mountain", L"{1}{R/G}", true, L"{R}", L"{1}"},
        {"the forest pays red-or-green by its green", "forest", L"{R/G}", true, L"{G}", L""},
        {"after the generic part a mountain pays the hybrid left", "mountain", L"{R/G}{R/G}", true, L"{R}", L"{R/G}"},
        {"a mountain pays nothing of white-or-blue", "mountain", L"{W/U}", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* source = c.source ? board.Get(c.source) : relic;
        ASSERT_NE(source, nullptr);
        CManaCost made(L"{5}");
        CManaCost left(L"{5}");
        EXPECT_EQ(CManaPayment::SourceTowards(*ash, *source, CManaCost(c.rest), made, left), c.taken);
        if (c.taken) {
            EXPECT_TRUE(made.Equals(CManaCost(c.made)));
            EXPECT_TRUE(left.Equals(CManaCost(c.left)));
        } else {
            EXPECT_TRUE(made.Equals(CManaCost(L"{5}")) && left.Equals(CManaCost(L"{5}"))) << "nothing touched";
        }
        EXPECT_EQ(source->IsTapped(), source == board.Get("spent")) << "a question only";
    }
    CManaCost made;
    CManaCost left;
    EXPECT_FALSE(CManaPayment::SourceTowards(*brine, *board.Get("forest"), CManaCost(L"{G}"), made, left))
        << "another player's land";
}

TEST_F(ManaPaymentTest, TheOrderOfSources)
{
    BoardOnly();
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash early card=FOREST\n"
                            "battlefield ash late card=FOREST\n"));
    std::vector<CObject*> sources;
    ASSERT_TRUE(CManaPayment::ChooseSources(*ash, CManaCost(L"{G}"), sources));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0], board.Get("late")); // the one that arrived later
    EXPECT_FALSE(CManaPayment::ChooseSources(*ash, CManaCost(L"{G}{G}{G}"), sources));
}

TEST_F(ManaPaymentTest, ZhorriteIsPaidWithTwoLifeEach)
{
    BoardOnly();
    const int32_t life = ash->GetLifeTotal();
    CManaCost paid;
    ASSERT_TRUE(CManaPayment::PayManaCost(*ash, CManaCost(L"{P}"), 0, &paid));
    EXPECT_EQ(paid.GetSlot(MANA_ZHORRITE), 1);
    EXPECT_EQ(ash->GetLifeTotal(), life - 2);
}

// A creature card from the hand: the play decision puts it on the stack and pays its cost from
// the player's lands, and the payment record says which colours paid.
TEST_F(ManaPaymentTest, ACreatureSpellIsPaidFromLands)
{
    BoardOnly();
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash f1 card=FOREST\n"
                            "battlefield ash f2 card=FOREST\n"
                            "battlefield ash f3 card=FOREST\n"
                            "hand ash boar card=THORNBACK_BOAR\n"));
    CObject* boar = board.Get("boar");
    ash->QueueDecision(CPlayer::DECISION_PLAY, boar, -1, nullptr, nullptr, 1, nullptr);
    for (int i = 0; i < 20 && ash->HasDecisions(); ++i) ash->ProcessDecisions();
    EXPECT_FALSE(ash->HasDecisions()) << ash->GetLastDecisionRefusal();
    EXPECT_EQ(ash->GetLastDecisionRefusal(), "");
    EXPECT_EQ(boar->GetZone(), ZONE_STACK);
    EXPECT_NE(duel->GetStack().FindSpellEntry(boar), nullptr);
    for (const char* land : {"f1", "f2", "f3"}) EXPECT_TRUE(board.Get(land)->IsTapped()) << land;
    EXPECT_EQ(boar->GetPaymentRecord().greenPaid, 3);
}

// A creature of two blue symbols: the card the hand keeps the Islands for.
const char* const TWO_BLUE = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_TWO_BLUE"/><TITLE/><ORRERYID value="9301"/><TYPE metaname="Creature"/>
  <CASTING_COST cost="{U}{U}"/><POWER value="1"/><TOUGHNESS value="1"/>
</Card_V2>
)";

class ManaReserveTest : public duel_test::AbilityFixture {
protected:
    ManaReserveTest() : AbilityFixture(TWO_BLUE, "TEST_TWO_BLUE") {}
    void SetUp() override
    {
        AbilityFixture::SetUp();
        relic->MoveToZone(ZONE_GRAVEYARD, ash, 0, 0, false);
    }
};

// The generic rest of a cost keeps back the colours of the castable cards in the hand, as far as
// the mana left still pays the cost; a card that cannot be paid anyway keeps nothing back.
TEST_F(ManaReserveTest, TheGenericRestKeepsColoursForTheHand)
{
    struct Case {
        const char* name;
        const char* board;
        const wchar_t* cost;
        bool inHand;           // the {U}{U} creature is in the hand
        bool castableAfter;    // it can still be paid once the cost is paid
        int32_t islandsTapped; // of island1, island2
    };
    const Case cases[] = {
        {"two islands kept", "battlefield ash plains1 card=PLAINS\nbattlefield ash plains2 card=PLAINS\n"
                             "battlefield ash island1 card=ISLAND\nbattlefield ash island2 card=ISLAND\n",
         L"{1}{W}", true, true, 0},
        {"kept with more generic", "battlefield ash plains1 card=PLAINS\nbattlefield ash plains2 card=PLAINS\n"
                                   "battlefield ash plains3 card=PLAINS\nbattlefield ash island1 card=ISLAND\n"
                                   "battlefield ash island2 card=ISLAND\n",
         L"{2}{W}", true, true, 0},
        {"nothing to keep for", "battlefield ash plains1 card=PLAINS\nbattlefield ash plains2 card=PLAINS\n"
                                "battlefield ash island1 card=ISLAND\nbattlefield ash island2 card=ISLAND\n",
         L"{1}{W}", false, false, -1},
        // The cost needs an Island: the reserve never makes a payable cost unpayable.
        {"the cost comes first", "battlefield ash plains1 card=PLAINS\nbattlefield ash island1 card=ISLAND\n"
                                 "battlefield ash island2 card=ISLAND\n",
         L"{2}{W}", true, false, 2},
        // One Island only: the creature cannot be cast, so it keeps nothing back.
        {"unpayable card", "battlefield ash plains1 card=PLAINS\nbattlefield ash plains2 card=PLAINS\n"
                           "battlefield ash island1 card=ISLAND\n",
         L"{1}{W}", true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartDuel();
        relic->MoveToZone(ZONE_GRAVEYARD, ash, 0, 0, false);
        duel_test::BoardBuilder board(*duel);
        ASSERT_TRUE(board.Build(c.board));
        CObject* instant = c.inHand ? Make(*ash, ZONE_HAND) : nullptr;
        // Before the payment the creature can be cast unless a single Island is all there is.
        if (instant) {
            EXPECT_EQ(instant->CheckPlayable(ash, nullptr, false, false, true, nullptr, false) == AVAILABILITY_AVAILABLE,
                      board.Has("island2"));
        }
        CManaCost paid;
        ASSERT_TRUE(CManaPayment::PayManaCost(*ash, CManaCost(c.cost), 0, &paid));
        EXPECT_EQ(paid.GetConvertedTotal(), CManaCost(c.cost).GetConvertedTotal());
        if (instant) {
            EXPECT_EQ(instant->CheckPlayable(ash, nullptr, false, false, true, nullptr, false) == AVAILABILITY_AVAILABLE,
                      c.castableAfter);
        }
        if (c.islandsTapped >= 0) {
            EXPECT_EQ(int32_t(board.Get("island1")->IsTapped()) + int32_t(board.Get("island2")->IsTapped()),
                      c.islandsTapped);
        }
    }
}

// With no hand to keep for, the generic rest is the first distribution and the payment parameter
// steps it; keeping back never changes what a payment costs in total.
TEST_F(ManaReserveTest, TheParameterStillStepsTheDistribution)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash plains1 card=PLAINS\nbattlefield ash plains2 card=PLAINS\n"
                            "battlefield ash island1 card=ISLAND\nbattlefield ash island2 card=ISLAND\n"));
    Make(*ash, ZONE_HAND);
    CManaCost first, next, previous;
    bool generic = false;
    ASSERT_TRUE(CManaPayment::ComputePayment(*ash, CManaCost(L"{1}{W}"), 0, first, generic));
    EXPECT_TRUE(generic);
    EXPECT_EQ(first.GetSlot(MANA_WHITE), 2); // the Islands stay for the creature
    ASSERT_TRUE(CManaPayment::ComputePayment(*ash, CManaCost(L"{1}{W}"), 1, next, generic));
    ASSERT_TRUE(CManaPayment::ComputePayment(*ash, CManaCost(L"{1}{W}"), -1, previous, generic));
    EXPECT_FALSE(next.Equals(first));
    for (const CManaCost* payment : {&first, &next, &previous}) EXPECT_EQ(payment->GetConvertedTotal(), 2);
}

// Every mana source of our set, alone on the battlefield and then beside a Plains: a cost of each
// colour is payable for playability exactly when the payment pays it, and the source pays every
// colour its abilities or basic land types name, one mana a tap.
TEST_F(ManaReserveTest, EveryManaSourceOfTheSetPaysWhatPlayabilityOffers)
{
    const std::array<int32_t, 5> basics = BasicLandSubtypes();
    const wchar_t* const symbols[] = {L"{1}", L"{W}", L"{U}", L"{B}", L"{R}", L"{G}"};
    int32_t sources = 0, twoColour = 0;
    for (const CardSpecPtr& spec : loader.GetLoadedCards()) {
        std::array<bool, MANA_KIND_COUNT> makes = {};
        for (const std::unique_ptr<CCardAbility>& ability : spec->GetAbilities())
            if (ability->kind == ABILITY_MANA)
                for (int32_t kind = 0; kind < MANA_KIND_COUNT; ++kind)
                    if (ability->producedMana.GetSlot(kind) > 0) makes[size_t(kind)] = true;
        const CSubType* subtypes = spec->GetCharacteristics().GetSubType();
        if (spec->GetCharacteristics().GetCardType() &&
            spec->GetCharacteristics().GetCardType()->HasType(CARD_TYPE_LAND))
            for (size_t i = 0; subtypes && i < 5; ++i)
                if (basics[i] >= 0 && subtypes->HasType(basics[i])) makes[i + MANA_WHITE] = true;
        const int32_t colours = int32_t(std::count(makes.begin(), makes.end(), true));
        if (colours == 0) continue;
        ++sources;
        if (colours > 1) ++twoColour;
        const std::string name(spec->GetCardName().begin(), spec->GetCardName().end());
        SCOPED_TRACE(name);
        for (bool besidePlains : {false, true}) {
            StartDuel();
            relic->MoveToZone(ZONE_GRAVEYARD, ash, 0, 0, false);
            duel_test::BoardBuilder board(*duel);
            ASSERT_TRUE(board.Build("battlefield ash source ready card=" + name + "\n" +
                                    (besidePlains ? "battlefield ash plains card=PLAINS\n" : "")));
            CObject* source = board.Get("source");
            for (int32_t kind = MANA_GENERIC; kind <= MANA_GREEN; ++kind) {
                const std::wstring text = std::wstring(besidePlains ? L"{W}" : L"") + symbols[kind];
                SCOPED_TRACE(std::string(text.begin(), text.end()));
                source->SetTapped(false);
                if (besidePlains) board.Get("plains")->SetTapped(false);
                CCostPlan plan;
                plan.SetUp(ash, nullptr, nullptr, nullptr);
                plan.SetBaseMana(CManaCost(text));
                const bool offered = plan.CanPay();
                const bool paid = CManaPayment::PayManaCost(*ash, CManaCost(text), 0, nullptr);
                EXPECT_EQ(offered, paid);
                EXPECT_EQ(paid, kind == MANA_GENERIC || makes[size_t(kind)]);
                EXPECT_EQ(source->IsTapped(), paid);
            }
            // Two colours of one source need two taps.
            if (!besidePlains && colours > 1) {
                source->SetTapped(false);
                CManaCost both;
                for (int32_t kind = MANA_WHITE; kind <= MANA_GREEN; ++kind)
                    if (makes[size_t(kind)]) both.AddToSlot(kind, 1);
                CCostPlan plan;
                plan.SetUp(ash, nullptr, nullptr, nullptr);
                plan.SetBaseMana(both);
                EXPECT_FALSE(plan.CanPay());
                EXPECT_FALSE(CManaPayment::PayManaCost(*ash, both, 0, nullptr));
                EXPECT_FALSE(source->IsTapped());
            }
        }
    }
    EXPECT_GE(sources, 8);   // the five basics, the two-colour lands, a creature
    EXPECT_GE(twoColour, 2); // our two-colour lands
}

// ---- the source scope -----------------------------------------------------------------------------

class ManaSourceScopeDuel : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite() { LoadGame(); }
    static void TearDownTestSuite() { DropGame(); }
};

// Every answer the payment preview's frame asks of the rules, for every player: the available
// count, each hand card's playability (with and without timing) and the plan of its cost (the
// payment, the generic choice, the sources in order), each costed activated ability's
// availability on the battlefield, and a few costs against the sources.
std::vector<std::string> FrameAnswers(CDuel& duel)
{
    std::vector<std::string> out;
    auto costText = [](const CManaCost& cost) {
        std::string text;
        for (int32_t kind = 0; kind < MANA_KIND_COUNT; ++kind) text += std::to_string(cost.GetSlot(kind)) + ",";
        return text;
    };
    for (CPlayer* player : duel.GetPlayers()) {
        if (!player) continue;
        CManaCost available;
        CCostPlan::CountAvailableMana(*player, available, false);
        out.push_back("available " + costText(available));
        CManaCost all;
        CCostPlan::CountAvailableMana(*player, all, true);
        out.push_back("with tapped " + costText(all));
        int32_t at = 0;
        for (const wchar_t* text : {L"{1}", L"{G}{G}", L"{3}{U}", L"{B}{R}{W}", L"{5}"})
            out.push_back("cost " + std::to_string(at++) + " " +
                          std::to_string(CManaPayment::CanPayFromSources(*player, CManaCost(text))));
        const std::vector<CObject*> hand = player->GetHand();
        for (CObject* card : hand) {
            std::string line = "hand " + std::to_string(card->GetId()) + " ";
            line += std::to_string(card->CheckPlayable(player, nullptr, false, false, false, nullptr, false)) + " ";
            line += std::to_string(card->CheckPlayable(player, nullptr, false, false, true, nullptr, false)) + " ";
            CManaCost cost = card->GetCharacteristics().GetManaCost();
            if (card->GetCharacteristics().IsManaCostAdjusted()) {
                cost.Add(card->GetCharacteristics().GetCostIncrease());
                cost.Subtract(card->GetCharacteristics().GetCostReduction());
            }
            CManaCost payment;
            bool genericChoice = false;
            const bool computed = CManaPayment::ComputePayment(*player, cost, 0, payment, genericChoice, card, nullptr);
            std::vector<CObject*> sources;
            const bool chosen = computed && CManaPayment::ChooseSources(*player, payment, sources);
            line += std::to_string(computed) + std::to_string(genericChoice) + std::to_string(chosen) + " " + costText(payment);
            for (const CObject* source : sources) line += " " + std::to_string(source->GetId());
            out.push_back(line);
        }
        if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(ZONE_BATTLEFIELD))
            for (CObject* permanent : *battlefield) {
                if (permanent->GetController() != player) continue;
                for (const std::unique_ptr<CAbility>& ability : permanent->GetAbilitySet().GetOwn())
                    if (ability->GetKind() == ABILITY_ACTIVATED && !ability->GetManaCost().IsEmpty())
                        out.push_back("ability " + std::to_string(permanent->GetId()) + " " +
                                      std::to_string(ability->CheckAvailability(nullptr, player, false, nullptr)));
            }
    }
    return out;
}

// Over whole duels, on every frame, the answers inside a scope (asked twice, the second time
// from the kept counts) are those of fresh counts; once the scope closes the counts are fresh
// again, and a scope keeps each player's counts apart.
TEST_F(ManaSourceScopeDuel, AScopesAnswersAreThoseOfAFreshCountOnEveryFrame)
{
    for (const uint32_t seed : {1u, 3u, 7u, 11u}) {
        SCOPED_TRACE(seed);
        VOR::HeadlessGameOptions options;
        options.seed = seed;
        int64_t frames = 0;
        int64_t differing = 0;
        int64_t reuses = 0;
        int64_t handLines = 0;
        options.onFrame = [&](CDuel& duel) {
            ++frames;
            const std::vector<std::string> fresh = FrameAnswers(duel);
            std::vector<std::string> first;
            std::vector<std::string> again;
            {
                const CManaSourceScope scope(duel);
                first = FrameAnswers(duel);
                again = FrameAnswers(duel);
                reuses += scope.Reuses();
            }
            const std::vector<std::string> after = FrameAnswers(duel);
            for (const std::vector<std::string>* answers : std::initializer_list<const std::vector<std::string>*>{&first, &again, &after}) {
                if (*answers == fresh) continue;
                if (++differing <= 3) {
                    ADD_FAILURE() << "frame " << frames << " answers differ";
                    for (size_t i = 0; i < fresh.size() && i < answers->size(); ++i)
                        if (fresh[i] != (*answers)[i]) ADD_FAILURE() << fresh[i] << " | " << (*answers)[i];
                }
            }
            for (const std::string& line : fresh) handLines += line.rfind("hand ", 0) == 0 ? 1 : 0;
        };
        const VOR::HeadlessGameResult result = game->Run(options);
        ASSERT_TRUE(result.error.empty()) << result.error;
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(differing, 0);
        EXPECT_GT(handLines, 500);
        EXPECT_GT(reuses, frames); // the scope did answer from its counts
    }
}

// An inner scope counts afresh and its counts go with it; a closed scope leaves later counts fresh.
TEST_F(ManaSourceScopeDuel, NestedScopesCloseInTurnAndAClosedScopeCountsAfresh)
{
    VOR::HeadlessGameOptions options;
    options.seed = 7;
    bool checked = false;
    options.onFrame = [&](CDuel& duel) {
        CPlayer* player = duel.GetPlayers()[0];
        if (checked || !player || player->GetLifeTotal() < 4) return;
        const std::vector<CObject*>* battlefield = duel.GetDuelZone(ZONE_BATTLEFIELD);
        CObject* land = nullptr;
        for (CObject* object : battlefield ? *battlefield : std::vector<CObject*>{})
            if (object->GetController() == player && object->HasCardType(CARD_TYPE_LAND) && !object->IsTapped()) land = object;
        if (!land) return;
        checked = true;
        EXPECT_EQ(CManaSourceScope::For(*player), nullptr);
        CManaCost before;
        CCostPlan::CountAvailableMana(*player, before, false);
        {
            const CManaSourceScope outer(duel);
            EXPECT_EQ(CManaSourceScope::For(*player), &outer);
            CManaCost kept;
            CCostPlan::CountAvailableMana(*player, kept, false);
            {
                const CManaSourceScope inner(duel);
                EXPECT_EQ(CManaSourceScope::For(*player), &inner);
                EXPECT_EQ(inner.KeptAvailable(*player), nullptr) << "an inner scope counts afresh";
            }
            EXPECT_EQ(CManaSourceScope::For(*player), &outer);
            ASSERT_NE(outer.KeptAvailable(*player), nullptr);
            EXPECT_TRUE(outer.KeptAvailable(*player)->Equals(before));
        }
        EXPECT_EQ(CManaSourceScope::For(*player), nullptr);
        // Closed, the next count sees the tapped land.
        land->SetTapped(true);
        CManaCost after;
        CCostPlan::CountAvailableMana(*player, after, false);
        EXPECT_FALSE(after.Equals(before));
        land->SetTapped(false);
    };
    const VOR::HeadlessGameResult result = game->Run(options);
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_TRUE(checked);
}

} // namespace
