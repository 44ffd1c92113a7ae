// Whether a card may be played now: every refusal of the playability check, with and without
// reasons, over crafted cards in a headless duel.
#include "rules/duel/Ability.h"

#include "tests/rules/duel/AbilityFixture.h"

#include <functional>

namespace {

using namespace VOR;

// A land of the file's own name (the fixture puts one onto Ash's battlefield), and the spells.
const char* const PLAYS = R"(<?xml version="1.0" encoding="utf-8"?>
<MultiCards>
  <Card><FILENAME text="TEST_PLAYS"/><TITLE/><TYPE metaname="Land"/><SUB_TYPE metaname="Forest"/></Card>
  <Card><FILENAME text="TEST_SORCERY"/><TITLE/><CASTING_COST cost="{1}{G}"/><TYPE metaname="Sorcery"/><SPELL_ABILITY/></Card>
  <Card><FILENAME text="TEST_INSTANT"/><TITLE/><CASTING_COST cost="{G}"/><TYPE metaname="Instant"/><SPELL_ABILITY/></Card>
  <Card><FILENAME text="TEST_TARGETED"/><TITLE/><CASTING_COST cost="{G}"/><TYPE metaname="Sorcery"/>
    <SPELL_ABILITY><TARGET count="1"/></SPELL_ABILITY></Card>
  <Card><FILENAME text="TEST_RESTRICTED"/><TITLE/><CASTING_COST cost="{G}"/><TYPE metaname="Sorcery"/>
    <SPELL_ABILITY><AVAILABILITY>return false</AVAILABILITY></SPELL_ABILITY></Card>
</MultiCards>
)";

// Builds on the ability fixture with the cards above. Its relic is the land already on Ash's
// battlefield, the one source of mana at the start of each test.
class ObjectPlayTest : public duel_test::AbilityFixture {
public: // the case table's set-ups reach the board
    ObjectPlayTest() : AbilityFixture(PLAYS, "TEST_PLAYS") {}
};

// Each case makes a card in Ash's hand, changes one thing and expects one code. 13 is the answer
// where nothing refuses; the other codes name the refusal. Several sorcery cases have only one
// land for a cost of {1}{G} and still expect a zone, timing or permission code, so those refusals
// answer before the mana is looked at.
TEST_F(ObjectPlayTest, EveryRefusalWithAndWithoutReasons)
{
    struct Case {
        const char* what;
        const wchar_t* card; // made in Ash's hand
        // May be null where the plain board already gives the refusal; it is tested before it is
        // called.
        std::function<void(ObjectPlayTest&, CObject&)> setUp;
        bool byOpponent;
        int32_t code;
        int32_t word; // where the collected reason lands (-1: none)
        uint32_t bit;
    };
    // The first case adds a second land because {1}{G} takes two mana and the relic gives only
    // one. The cards costing {G} get by with the relic alone.
    const Case cases[] = {
        {"a sorcery with its mana", L"TEST_SORCERY", [](ObjectPlayTest& t, CObject&) { t.Make(*t.ash, ZONE_BATTLEFIELD); }, false, 13,
         -1, 0},
        {"the opponent does not control it", L"TEST_SORCERY", nullptr, true, 0, 0, 0x800},
        {"not from the graveyard", L"TEST_SORCERY", [](ObjectPlayTest&, CObject& c) { c.MoveToZone(ZONE_GRAVEYARD, nullptr, 0, 0, false); },
         false, 1, 0, 0x100000},
        {"the card cannot be played",
         L"TEST_SORCERY", [](ObjectPlayTest&, CObject& c) { c.GetCharacteristics().SetCharacteristic(CHARACTERISTIC_CANT_BE_PLAYED, true); },
         false, 10, 0, 0x1000},
        {"the player may play lands only",
         L"TEST_SORCERY", [](ObjectPlayTest& t, CObject&) { t.ash->GetCharacteristics().SetBool(PLAYER_NO_NONLAND_PLAYS, true); }, false,
         10, 0, 0x1000},
        {"lands still may be",
         L"TEST_PLAYS", [](ObjectPlayTest& t, CObject&) { t.ash->GetCharacteristics().SetBool(PLAYER_NO_NONLAND_PLAYS, true); }, false,
         13, -1, 0},
        {"a listener refuses the cast",
         L"TEST_SORCERY", [](ObjectPlayTest& t, CObject&) { t.events.overrideKind = EVENT_CONSIDERED_FOR_CAST; }, false, 9, 0, 0x1000},
        {"a sorcery outside a main phase",
         L"TEST_SORCERY", [](ObjectPlayTest& t, CObject&) { t.duel->GetTurnStructure().EnterStep(STEP_END_OF_TURN); }, false, 5, 0, 0x4},
        {"a sorcery on the opponent's turn", L"TEST_SORCERY", [](ObjectPlayTest& t, CObject&) { t.Opponents(); }, false, 5, 0, 0x2},
        {"an instant then", L"TEST_INSTANT", [](ObjectPlayTest& t, CObject&) { t.Opponents(); }, false, 13, -1, 0},
        {"nothing is played in the untap step",
         L"TEST_INSTANT", [](ObjectPlayTest& t, CObject&) { t.duel->GetTurnStructure().EnterStep(STEP_UNTAP); }, false, 5, 0, 0x10},
        {"a second land", L"TEST_PLAYS", [](ObjectPlayTest& t, CObject&) { t.ash->SetLandsPlayed(1); }, false, 2, 0, 0x2000},
        {"a land on the opponent's turn", L"TEST_PLAYS", [](ObjectPlayTest& t, CObject&) { t.Opponents(); }, false, 5, 0, 0x2},
        {"no mana at all", L"TEST_SORCERY", [](ObjectPlayTest& t, CObject&) { t.relic->SetTapped(true); }, false, 3, 0, 0x4000},
        {"enough mana of the wrong colour",
         L"TEST_SORCERY",
         [](ObjectPlayTest& t, CObject&) {
             // With the relic tapped there is no green source left but the lands made next.
             t.relic->SetTapped(true);
             // Two lands match the two mana of {1}{G} in number, so the refusal can only come from
             // the colour.
             for (int i = 0; i < 2; ++i) {
                 CSubType* subtypes = t.Make(*t.ash, ZONE_BATTLEFIELD)->GetCharacteristics().GetWritableSubType();
                 // The land is made as a Forest. Clearing its subtypes before adding Mountain
                 // matters, because a land that kept Forest could still pay the {G}.
                 subtypes->Clear();
                 subtypes->AddSubtype(SUBTYPE_MOUNTAIN);
             }
         },
         false, 3, 1, 0x400000},
        {"nothing to target", L"TEST_TARGETED", nullptr, false, 6, 0, 0x40000},
        {"a spell ability's restriction", L"TEST_RESTRICTED", nullptr, false, 9, 1, 0x80000},
        {"an open query", L"TEST_INSTANT", [](ObjectPlayTest& t, CObject&) { t.OpenQuery(); }, false, 11, 0, 0x80000},
        {"the in-game menu", L"TEST_INSTANT", [](ObjectPlayTest& t, CObject&) { t.presentation.menuOpen = true; }, false, 8, 0, 0x80000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case on a new duel. The first pass takes down the untouched one the
        // framework set up, and the last duel is left for the framework's own TearDown.
        TearDown();
        SetUp();
        CObject* card = Make(*ash, ZONE_HAND, c.card);
        ASSERT_NE(card, nullptr);
        // Runs after the card exists, since some changes move the card or mark it.
        if (c.setUp) c.setUp(*this, *card);
        CPlayer* player = c.byOpponent ? brine : ash;
        EXPECT_EQ(card->CheckPlayable(player, nullptr, false, false, false, nullptr, false), c.code);
        // The same question with reasons collected. Collecting must not alter the code, so both
        // calls expect the same one.
        EXPECT_EQ(card->CheckPlayable(player, nullptr, false, false, false, nullptr, true), c.code);
        // Reasons are kept with the player who asked, so the opponent's case reads the opponent's
        // mask. A refusal needs only its own bit, and others may be set beside it, while a
        // playable card must leave the first two words empty.
        const std::array<uint32_t, 4>& mask = player->GetReasonMask();
        if (c.word >= 0) EXPECT_NE(mask[size_t(c.word)] & c.bit, 0u) << std::hex << mask[0] << " " << mask[1];
        else EXPECT_EQ(mask[0] | mask[1], 0u) << std::hex << mask[0] << " " << mask[1];
    }
}

TEST_F(ObjectPlayTest, NoPlayerAndWhatIgnoringTimingAndPayingSkip)
{
    CObject* sorcery = Make(*ash, ZONE_GRAVEYARD, L"TEST_SORCERY");
    // With no player the answer is 0, the same code a player who does not control the card gets.
    EXPECT_EQ(sorcery->CheckPlayable(nullptr, nullptr, false, false, false, nullptr, true), 0);
    EXPECT_EQ(sorcery->CheckPlayable(ash, nullptr, false, false, false, nullptr, true), 1);
    EXPECT_EQ(ash->GetReasonMask()[0], 0x100000u); // the zone answers at once, alone
    // Tapping the only land and leaving the main phase adds two more refusals to the wrong zone,
    // so the next call shows that its three flags lift all of them together.
    relic->SetTapped(true);
    duel->GetTurnStructure().EnterStep(STEP_END_OF_TURN);
    // From anywhere, free, ignoring timing: what a script's free cast asks.
    EXPECT_EQ(sorcery->CheckPlayable(ash, nullptr, true, true, true, nullptr, false), 13);
    // Those flags do not lift the question of who controls the card.
    EXPECT_EQ(sorcery->CheckPlayable(brine, nullptr, true, true, true, nullptr, false), 0);
    // Being paid for: timing and targets are not asked.
    CObject* targeted = Make(*ash, ZONE_HAND, L"TEST_TARGETED");
    // The {G} needs a source again, since the mana is still looked at while the card is being paid
    // for.
    relic->SetTapped(false);
    // Handing over a cost marks the card as being paid for. The duel is still in the end step and
    // the board is the one where this card had nothing to target, so without the cost the card
    // would be refused.
    const CManaCost owed(L"{G}");
    EXPECT_EQ(targeted->CheckPlayable(ash, &owed, false, false, false, nullptr, false), 13);
}

// Playing: a land at once, counted as the turn's land play; a spell as a play decision that
// ends on the stack with its mana paid; a card that may not be played changes nothing.
TEST_F(ObjectPlayTest, PlayingALandAndASpell)
{
    // Without a name, Make gives the land the fixture is built on.
    CObject* land = Make(*ash, ZONE_HAND);
    CObject* second = Make(*ash, ZONE_HAND);
    EXPECT_TRUE(land->Play(ash, false, false, false, nullptr));
    EXPECT_EQ(land->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(ash->GetLandsPlayed(), 1);
    EXPECT_TRUE(events.WasFired(EVENT_LAND_PLAYED));
    // The turn's one land play is used up by now, so the second land is refused and stays in the
    // hand.
    EXPECT_FALSE(second->Play(ash, false, false, false, nullptr));
    EXPECT_EQ(second->GetZone(), ZONE_HAND);

    CObject* sorcery = Make(*ash, ZONE_HAND, L"TEST_SORCERY");
    // A refused play must not leave a decision open for the player who asked.
    EXPECT_FALSE(sorcery->Play(brine, false, false, false, nullptr));
    EXPECT_FALSE(brine->HasDecisions());
    // Play returning true only opens the decision; the card reaches the stack through the
    // processing below.
    ASSERT_TRUE(sorcery->Play(ash, false, false, false, nullptr));
    EXPECT_TRUE(ash->HasDecisions());
    // Each pass moves the decisions on. The limit of 20 makes a decision that never finishes fail
    // the checks below instead of hanging the test.
    for (int i = 0; i < 20 && ash->HasDecisions(); ++i) ash->ProcessDecisions();
    EXPECT_EQ(ash->GetLastDecisionRefusal(), "");
    EXPECT_EQ(sorcery->GetZone(), ZONE_STACK);
    // {1}{G} takes both lands Ash has, the relic and the one played above.
    EXPECT_TRUE(land->IsTapped());
    EXPECT_TRUE(relic->IsTapped());
    // Both lands are Forests, so the generic part of the cost is paid in green as well, which
    // makes 2 and not 1.
    EXPECT_EQ(sorcery->GetPaymentRecord().greenPaid, 2);
}

} // namespace
