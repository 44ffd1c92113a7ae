// The combat presentation: with the combat-animation option it takes the rules' fights in a
// whole duel and brings each to its damage within 90 frames; without it the rules settle every
// fight at once. A local human's attacker blocked by two deals its damage out first; skipping,
// finishing, a player leaving and the damage order.
#include "PresentedDuel.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/DuelFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using GFX::CombatPresenter;
using gfx_test::PresentedDuelFixture;

struct CombatLog : GFX::IBoardHooks {
    std::vector<std::string> log;
    void StartCombatDamageEffects(const VOR::CObject&, int32_t amount) override
    {
        log.push_back("effect " + std::to_string(amount));
    }
    void StopCombatEffects(const VOR::CObject&) override { log.push_back("stop"); }
    void ShowDamageAssignInstructions(const VOR::CPlayer&, int32_t amount) override
    {
        log.push_back("assign " + std::to_string(amount));
    }
    void CloseDamageAssignBox(const VOR::CPlayer&) override { log.push_back("close box"); }
    void PlaySound(int32_t event) override { log.push_back("sound " + std::to_string(event)); }
};

TEST_F(PresentedDuelFixture, AWholeDuelWithTheOptionBringsEveryFightToItsDamage)
{
    struct Watch {
        int64_t frame = 0, startedAt = -1, fights = 0, slowest = 0, overlong = 0, runningSeen = 0;
        bool sawDue = false;
    };
    for (const bool option : {true, false}) {
        Watch w;
        gfx_test::PresentedDuelHooks hooks;
        hooks.beforePresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
            presentation.Combat().SetCombatAnimations(option);
        };
        hooks.afterPresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
            ++w.frame;
            const CombatPresenter& combat = presentation.Combat();
            if (combat.IsRunning()) {
                ++w.runningSeen;
                EXPECT_TRUE(presentation.IsCombatPresentationRunning());
                if (w.startedAt < 0) {
                    w.startedAt = w.frame;
                    w.sawDue = false;
                    ++w.fights;
                }
                if (!w.sawDue && combat.GetState() >= CombatPresenter::STATE_SFX) {
                    w.sawDue = true;
                    w.slowest = std::max(w.slowest, w.frame - w.startedAt);
                }
                if (w.frame - w.startedAt > 300)
                    ++w.overlong;
            } else {
                w.startedAt = -1;
            }
        };
        const auto run = Play(3, 200000, hooks);
        ASSERT_TRUE(run.result.error.empty()) << run.result.error;
        EXPECT_TRUE(run.result.finished);
        if (option) {
            // (The seeded computer seats of this duel seldom attack; the board test below
            // shows fights for certain.)
            EXPECT_LE(w.slowest, 90);
            EXPECT_EQ(w.overlong, 0);
        } else {
            EXPECT_EQ(w.runningSeen, 0);
        }
    }
}

// A creature of the given controller's with power of at least two, from its hand or library.
VOR::CObject* Creature(VOR::CPlayer& player, int32_t minPower)
{
    for (const VOR::ObjectVector* list : {&player.GetHand(), &player.GetLibrary()})
        for (VOR::CObject* object : *list) {
            const VOR::CCardCharacteristics& c = object->GetCharacteristics();
            if (c.GetCardType() != nullptr && c.GetCardType()->HasType(VOR::CARD_TYPE_CREATURE) &&
                c.GetPower() >= minPower)
                return object;
        }
    return nullptr;
}

TEST_F(PresentedDuelFixture, AHumansAttackerBlockedByTwoAssignsItsDamageThenTheFightPlays)
{
    const VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE",
                                                      VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_COMPUTER);
    bool checked = false;
    int64_t frame = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation&, float now) {
        if (++frame != 20)
            return;
        VOR::CPlayer* human = nullptr;
        VOR::CPlayer* computer = nullptr;
        for (VOR::CPlayer* player : duel.GetPlayers())
            (player->IsLocalHuman() ? human : computer) = player;
        ASSERT_TRUE(human && computer);
        VOR::CObject* attacker = Creature(*human, 2);
        ASSERT_NE(attacker, nullptr);
        std::vector<VOR::CObject*> theirs;
        for (VOR::CObject* object : computer->GetLibrary())
            if (theirs.size() < 2)
                theirs.push_back(object);
        ASSERT_EQ(theirs.size(), 2u);
        const int32_t power = attacker->GetCharacteristics().GetPower();

        CombatLog log;
        CombatPresenter combat(&log);
        // The rules' assigning fight: the person deals the damage out, with the option on or off.
        VOR::CombatFight assigning;
        assigning.creature = attacker;
        assigning.opponents = theirs;
        assigning.assigning = true;
        assigning.amounts = {power - 1, 1};
        ASSERT_TRUE(combat.StartAssignment(assigning, now));
        EXPECT_TRUE(assigning.presenting);
        EXPECT_FALSE(combat.StartAssignment(assigning, now)); // one at a time
        EXPECT_EQ(combat.GetState(), CombatPresenter::STATE_ASSIGNING);
        EXPECT_TRUE(combat.IsBusy());
        EXPECT_EQ(combat.DamageLeft(), power);
        EXPECT_EQ(combat.Attacker(), attacker);
        EXPECT_EQ(combat.Blocker(), theirs[0]);

        // One point on, one off; nothing to take off the second; all of it then on the second.
        EXPECT_TRUE(combat.AssignDamage(0));
        EXPECT_EQ(combat.DamageEntries()[0].amount, 1);
        EXPECT_EQ(combat.DamageLeft(), power - 1);
        EXPECT_TRUE(combat.UnassignDamage(0));
        EXPECT_FALSE(combat.UnassignDamage(1));
        EXPECT_FALSE(combat.AssignDamage(2));
        EXPECT_FALSE(combat.FinishAssignment(now));
        for (int32_t i = 0; i < power; ++i)
            EXPECT_TRUE(combat.AssignDamage(1));
        EXPECT_FALSE(combat.AssignDamage(1)); // nothing left
        EXPECT_TRUE(combat.refreshEntries);
        EXPECT_EQ(combat.DamageEntries()[1].amount, power);
        combat.Step(assigning);
        EXPECT_TRUE(assigning.presenting) << "held until the person finishes";
        EXPECT_FALSE(assigning.pending);
        ASSERT_TRUE(combat.FinishAssignment(now));
        combat.Step(assigning);
        EXPECT_FALSE(assigning.presenting);
        EXPECT_FALSE(assigning.pending) << "assigning deals nothing";
        EXPECT_EQ(assigning.amounts, (std::vector<int32_t>{0, power})) << "the person's shares go back to the rules";
        EXPECT_FALSE(combat.IsRunning());
        // Not an assigning fight, or nobody's to deal out: refused.
        VOR::CombatFight plain;
        plain.creature = attacker;
        plain.opponents = theirs;
        EXPECT_FALSE(combat.StartAssignment(plain, now));

        // The fight shown afterwards plays at once.
        VOR::CombatFight fight;
        fight.creature = attacker;
        fight.opponents = theirs;
        EXPECT_FALSE(combat.Start(fight, now)); // the option is off
        EXPECT_FALSE(fight.presenting);
        combat.SetCombatAnimations(true);
        EXPECT_FALSE(combat.StartOrdering(fight)); // the rules keep the order
        ASSERT_TRUE(combat.Start(fight, now));
        EXPECT_TRUE(fight.presenting);
        EXPECT_FALSE(combat.Start(fight, now)); // one fight at a time
        EXPECT_EQ(combat.GetState(), CombatPresenter::STATE_ZOOM);

        // Timed states: zoom, strike, then the damage is due once.
        combat.Update(now + 0.51f);
        EXPECT_EQ(combat.GetState(), CombatPresenter::STATE_STRIKE);
        combat.Step(fight);
        EXPECT_FALSE(fight.pending);
        combat.Update(now + 0.82f);
        EXPECT_EQ(combat.GetState(), CombatPresenter::STATE_SFX);
        combat.Step(fight);
        EXPECT_TRUE(fight.pending);
        fight.pending = false; // the rules applied it
        combat.Step(fight);
        EXPECT_FALSE(fight.pending);
        EXPECT_TRUE(fight.presenting);
        // A computer seat skips nothing; the human skips to the end.
        EXPECT_FALSE(combat.Skip(computer));
        EXPECT_TRUE(combat.Skip(human));
        combat.Update(now + 0.9f);
        EXPECT_EQ(combat.GetState(), CombatPresenter::STATE_DONE);
        EXPECT_FALSE(combat.IsBusy());
        combat.Step(fight);
        EXPECT_FALSE(fight.presenting);
        EXPECT_FALSE(combat.IsRunning());
        const std::vector<std::string> expected = {
            "assign " + std::to_string(power),
            "assign " + std::to_string(power - 1),
            "assign " + std::to_string(power),
            "assign " + std::to_string(power - 1),
        };
        ASSERT_GE(log.log.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(log.log.begin(), log.log.begin() + 4), expected);
        EXPECT_NE(std::find(log.log.begin(), log.log.end(), "close box"), log.log.end());
        // The shown fight's effects carry what the rules assigned each opponent.
        const std::vector<std::string> tail = {"effect " + std::to_string(std::max(0, theirs[0]->GetAssignedCombatDamage())),
                                               "effect " + std::to_string(std::max(0, theirs[1]->GetAssignedCombatDamage())), "stop",
                                               "stop", "stop", "sound " + std::to_string(CombatPresenter::SOUND_SKIP)};
        ASSERT_GE(log.log.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(log.log.end() - std::ptrdiff_t(tail.size()), log.log.end()), tail);

        // A computer's fight goes straight to the zoom; SetDone ends it unless the tutorial
        // holds it, and the damage still comes due at the end.
        VOR::CombatFight theirFight;
        theirFight.creature = theirs[0];
        theirFight.opponents = {attacker};
        ASSERT_TRUE(combat.Start(theirFight, now));
        EXPECT_EQ(combat.GetState(), CombatPresenter::STATE_ZOOM);
        combat.SetTutorial(true, true);
        EXPECT_FALSE(combat.Skip(human));
        combat.SetDone();
        EXPECT_EQ(combat.GetState(), CombatPresenter::STATE_ZOOM);
        combat.SetTutorial(false, false);
        combat.SetDone();
        combat.Step(theirFight);
        EXPECT_TRUE(theirFight.pending);
        EXPECT_FALSE(theirFight.presenting);

        // The human's gang-blocked attacker with nobody at this machine to deal its damage out
        // (the computer plays the seat): its fight is shown as the rules assigned it.
        combat.SetHumanAssigns(false);
        VOR::CombatFight unattended;
        unattended.creature = attacker;
        unattended.opponents = theirs;
        ASSERT_TRUE(combat.Start(unattended, now));
        EXPECT_EQ(combat.GetState(), CombatPresenter::STATE_ZOOM);
        combat.SetDone();
        combat.Step(unattended);
        EXPECT_TRUE(unattended.pending);
        EXPECT_FALSE(unattended.presenting);
        combat.SetHumanAssigns(true);

        // A player leaving: only the shown creature's or the next one's player ends the fight.
        VOR::CombatFight leaving;
        leaving.creature = attacker;
        leaving.opponents = {theirs[0]};
        combat.SetCombatAnimations(true);
        ASSERT_TRUE(combat.Start(leaving, now));
        VOR::CPlayer* third = nullptr;
        for (VOR::CPlayer* player : duel.GetPlayers())
            if (player != human && player != computer)
                third = player;
        if (third != nullptr)
            combat.OnPlayerLeft(*third);
        EXPECT_EQ(combat.GetState(), CombatPresenter::STATE_ZOOM);
        combat.OnPlayerLeft(*computer);
        EXPECT_EQ(combat.GetState(), CombatPresenter::STATE_DONE);
        EXPECT_TRUE(combat.DamageEntries().empty());
        combat.Step(leaving);
        EXPECT_TRUE(leaving.pending);
        EXPECT_FALSE(leaving.presenting);

        // The damage order follows the creature's pairings.
        VOR::CombatFight ordered;
        ordered.creature = attacker;
        ordered.opponents = theirs;
        ASSERT_TRUE(combat.Start(ordered, now));
        auto& pairings = attacker->GetCombatOrderForCombat();
        const auto saved = pairings;
        pairings = {{VOR::CObject::PAIRING_CREATURE, theirs[1], 0, 0}, {VOR::CObject::PAIRING_CREATURE, theirs[0], 0, 0}};
        combat.SortDamageOrder();
        EXPECT_EQ(combat.DamageEntries()[0].object, theirs[1]);
        EXPECT_EQ(combat.DamageEntries()[1].object, theirs[0]);
        pairings = saved;
        combat.ForgetObject(*theirs[1]);
        EXPECT_EQ(combat.DamageEntries().size(), 1u);
        checked = true;
    };
    const auto run = Play(7, 100, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_TRUE(checked);
}

// The rules' combat on a board: an attacker blocked by two, each fight taken by the presentation
// and its damage landing only once the presentation makes it due, within 90 frames; a local
// human's attacker blocked by two is first dealt out by its person, and the rules deal exactly
// the person's shares, with the combat animations on or off.
class CombatBoardTest : public duel_test::BoardFixture {
protected:
    int32_t Frames(GFX::CDuelPresentation& presentation, float& now, int32_t limit)
    {
        VOR::CCombat& combat = duel->GetCombat();
        for (int32_t frame = 1; frame <= limit; ++frame) {
            now += 1.0f / 30.0f;
            presentation.Update(now);
            if (combat.PresentAndApplyDamage())
                return frame;
        }
        return -1;
    }
};

TEST_F(CombatBoardTest, EachFightIsShownAndItsDamageLandsWhenDue)
{
    VOR::IPresentationServices* const headless = services.presentation;
    // One blocker: the fight plays at once; two: the person deals the damage out first. Points
    // given to b1 and b2 (-1: the person's keys), or the assignment ended with points left.
    const struct {
        bool two, animations;
        int32_t toB1, toB2;
        bool endEarly;
        int32_t b1Damage, b2Damage;
    } cases[] = {
        {false, true, 0, 0, false, 3, 0},
        {true, true, 3, 0, false, 3, 0},
        {true, true, 0, 3, false, 0, 3},
        {true, true, 1, 2, false, 1, 2},
        {true, false, 2, 1, false, 2, 1},
        {true, false, 0, 3, false, 0, 3},
        // Ended before every point was given (a player left, the tutorial): the rules' own.
        {true, true, 1, 0, true, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "two " << c.two << " animations " << c.animations << " shares " << c.toB1 << "/"
                                        << c.toB2 << (c.endEarly ? " ended early" : ""));
        GFX::GfxSettings settings;
        GFX::CDuelPresentation presentation(settings);
        CombatLog log;
        presentation.SetHooks(&log);
        presentation.Combat().SetCombatAnimations(c.animations);
        services.presentation = &presentation;
        ASSERT_TRUE(BoardFixture::Board(duel_test::TwoPlayerConfig(),
                                        "battlefield ash att types=creature power=3 toughness=3\n"
                                        "battlefield brine b1 types=creature power=2 toughness=2\n"
                                        "battlefield brine b2 types=creature power=2 toughness=2"));
        VOR::CObject* att = board->Get("att");
        VOR::CObject* b1 = board->Get("b1");
        VOR::CObject* b2 = board->Get("b2");
        att->DeclareAttackOnPlayer(board->Seat("brine"), false);
        b1->DeclareBlocker(att, false);
        if (c.two)
            b2->DeclareBlocker(att, false);
        VOR::CCombat& combat = duel->GetCombat();
        combat.FinishBlockDeclaration(nullptr, true);
        for (int32_t i = 0; i < 4 && combat.GetState() != VOR::COMBAT_STATE_NONE; ++i)
            combat.Update();
        ASSERT_EQ(combat.GetState(), VOR::COMBAT_STATE_NONE) << "the rules keep the damage order";
        duel->GetTurnStructure().SetCombatDamageState(VOR::COMBAT_SUBSTEP_REGULAR, VOR::DAMAGE_PROGRESS_ENTERED);
        combat.PrepareDamage();
        float now = 1.0f;
        presentation.Update(now);
        GFX::CombatPresenter& presenter = presentation.Combat();
        // The rules' own shares, for the case that keeps them.
        int32_t rulesB1 = 0, rulesB2 = 0;
        for (const VOR::CCombatAssignment& a : combat.GetAssignments())
            if (a.source == att)
                (a.targetObject == b1 ? rulesB1 : rulesB2) += a.amount;
        if (c.two) {
            // The assignment holds the pass before any damage is dealt.
            EXPECT_FALSE(combat.TakeChosenDamage());
            ASSERT_EQ(presenter.GetState(), GFX::CombatPresenter::STATE_ASSIGNING);
            EXPECT_TRUE(presentation.IsCombatPresentationRunning());
            EXPECT_EQ(presenter.DamageLeft(), 3);
            for (int32_t frame = 0; frame < 30; ++frame) {
                now += 1.0f / 30.0f;
                presentation.Update(now);
                EXPECT_FALSE(combat.TakeChosenDamage());
            }
            const size_t first = presenter.DamageEntries()[0].object == b1 ? 0 : 1;
            ASSERT_TRUE(presenter.AssignDamage(first));
            ASSERT_TRUE(presenter.UnassignDamage(first));
            for (int32_t i = 0; i < c.toB1; ++i)
                ASSERT_TRUE(presenter.AssignDamage(first));
            for (int32_t i = 0; i < c.toB2; ++i)
                ASSERT_TRUE(presenter.AssignDamage(1 - first));
            if (c.endEarly) {
                EXPECT_FALSE(presenter.FinishAssignment(now)) << "points are left";
                presenter.SetDone();
            } else {
                ASSERT_TRUE(presenter.FinishAssignment(now));
            }
        }
        ASSERT_TRUE(combat.TakeChosenDamage());
        EXPECT_FALSE(presenter.GetState() == GFX::CombatPresenter::STATE_ASSIGNING);
        combat.DealDamage();
        if (c.animations) {
            EXPECT_FALSE(combat.PresentAndApplyDamage()) << "the fight is being shown";
            EXPECT_EQ(presenter.Attacker(), att);
            EXPECT_EQ(presenter.DamageEntries().size(), c.two ? 2u : 1u);
            const int32_t frames = Frames(presentation, now, 200);
            EXPECT_GT(frames, 0);
            EXPECT_LE(frames, 90);
            EXPECT_EQ(presenter.FightsShown(), 1);
        } else {
            EXPECT_TRUE(combat.PresentAndApplyDamage()) << "without the animations the rules settle it at once";
        }
        EXPECT_FALSE(presentation.IsCombatPresentationRunning());
        EXPECT_EQ(att->GetDamage(), c.two ? 4 : 2);
        EXPECT_EQ(b1->GetDamage(), c.b1Damage >= 0 ? c.b1Damage : rulesB1);
        EXPECT_EQ(b2->GetDamage(), c.b2Damage >= 0 ? c.b2Damage : rulesB2);
        // The duel goes before the presentation its models report to.
        board.reset();
        duel.reset();
        services.presentation = headless;
    }
}

} // namespace

namespace {

// The option on a drawn table: a running automation script's switch over the person's profile.
TEST(CombatPresenterOption, AScriptsSwitchOverThePersonsProfile)
{
    VOR::ProfileOptions on, off;
    on.word = VOR::ProfileOptions::COMBAT_ANIM | VOR::ProfileOptions::HOLD_PRIORITY;
    off.word = ~VOR::ProfileOptions::COMBAT_ANIM;
    struct Row {
        const VOR::ProfileOptions* person;
        bool scriptRunning, scriptAnimates, shown;
    };
    for (const Row& r : {Row{nullptr, false, false, false}, Row{&on, false, false, true}, Row{&off, false, true, false},
                         Row{&on, true, false, false}, Row{nullptr, true, true, true}, Row{&off, true, true, true}})
        EXPECT_EQ(CombatPresenter::OptionFor(r.person, r.scriptRunning, r.scriptAnimates), r.shown)
            << (r.person == nullptr ? "no profile" : r.person == &on ? "on"
                                                                     : "off")
            << " " << r.scriptRunning << r.scriptAnimates;
}

} // namespace
