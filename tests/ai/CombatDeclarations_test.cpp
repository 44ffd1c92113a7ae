// The rules' automatic declarations, declaration checks and suggestions through the combat
// searches: an automatic finish declares the minimal legal attacks or blocks in place of a
// declaration that breaks a requirement, a pressed finish is refused when the declaration leaves
// more unmet than the best legal one, a legal declaration stands untouched, and a team a local
// human declares for is shown the declaration the searches score best.
#include "ai/CombatDeclarations.h"

#include "ai/AIPersonalityManager.h"

#include "rules/duel/Combat.h"
#include "tests/ai/CombatSearchFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace VOR;

class CombatDeclarationsTest : public combat_test::CombatSearchFixture {
protected:
    void SetUp() override
    {
        CombatSearchFixture::SetUp();
        services.combat = &AI::CombatDeclarations::Instance();
        services.presentation = &presentation;
    }
    // Ash attacks with the creatures named first; both players are local humans.
    void Attack(const std::string& text, const std::vector<std::string>& attackers)
    {
        MakeBoard(text, -1);
        for (const std::string& label : attackers) board->Get(label)->DeclareAttackOnPlayer(brine, false);
    }
    // Then Brine blocks: each pair is blocker, attacker.
    void Block(const std::vector<std::pair<std::string, std::string>>& blocks)
    {
        duel->GetTurnStructure().EnterStep(STEP_DECLARE_BLOCKERS);
        for (const auto& [blocker, attacker] : blocks) board->Get(blocker)->DeclareBlocker(board->Get(attacker), false);
    }
    std::string Label(const CObject* object) const
    {
        for (const char* name : {"a", "m", "v", "x", "y"})
            if (board->Has(name) && board->Get(name) == object) return name;
        return "?";
    }
    std::string Labels(const std::vector<std::string>& names, bool (*test)(const CObject&)) const
    {
        std::vector<std::string> found;
        for (const std::string& name : names)
            if (test(*board->Get(name))) found.push_back(name);
        std::sort(found.begin(), found.end());
        std::string text;
        for (const std::string& name : found) text += (text.empty() ? "" : " ") + name;
        return text;
    }
    CHeadlessPresentation presentation;
};

TEST_F(CombatDeclarationsTest, AttacksAreCheckedAndRepairedByTheSearch)
{
    struct Case {
        const char* name;
        const char* board;
        std::vector<std::string> declared;
        bool stands;
        const char* after; // the attackers once the automatic finish is done
    } cases[] = {
        {"a creature that must attack is left out: the minimal attack is it alone",
         "battlefield ash m types=creature power=1 toughness=1 ready keywords=must_attack\n"
         "battlefield ash v types=creature power=2 toughness=2 ready\n",
         {"v"},
         false,
         "m"},
        {"the only attacker cannot attack alone: no attack",
         "battlefield ash lonely types=creature power=3 toughness=3 ready keywords=cannot_attack_alone\n",
         {"lonely"},
         false,
         ""},
        {"a legal attack stands as declared",
         "battlefield ash m types=creature power=1 toughness=1 ready keywords=must_attack\n"
         "battlefield ash v types=creature power=2 toughness=2 ready\n",
         {"m", "v"},
         true,
         "m v"},
    };
    const auto attacking = [](const CObject& creature) { return creature.IsAttacking(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attack(c.board, c.declared);
        std::vector<std::string> names = {"m", "v", "lonely"};
        std::erase_if(names, [&](const std::string& name) { return !board->Has(name); });
        ash->SetDeclarationMode(COMBAT_STATE_DECLARING_ATTACKERS);
        ash->FinishDeclaringAttackers(true);
        EXPECT_EQ((ash->GetReasonMask()[1] & CPlayer::REASON_ILLEGAL_ATTACK) == 0, c.stands);
        ash->FinishDeclaringAttackers(false);
        EXPECT_EQ(ash->GetDeclarationMode(), 0);
        EXPECT_EQ(Labels(names, attacking), c.after);
    }
}

TEST_F(CombatDeclarationsTest, BlocksAreCheckedAndRepairedByTheSearch)
{
    struct Case {
        const char* name;
        const char* board;
        std::vector<std::pair<std::string, std::string>> declared;
        bool stands;
        const char* after; // the blockers once the automatic finish is done
    } cases[] = {
        {"a lure left unblocked: every able creature blocks it",
         "battlefield ash a types=creature power=4 toughness=4 ready keywords=41\n"
         "battlefield brine x types=creature power=1 toughness=1\n"
         "battlefield brine y types=creature power=1 toughness=1\n",
         {},
         false,
         "x y"},
        {"a creature that must block stands aside: it blocks, the other block goes",
         "battlefield ash a types=creature power=2 toughness=2 ready\n"
         "battlefield brine x types=creature power=1 toughness=1 keywords=34\n"
         "battlefield brine y types=creature power=1 toughness=1\n",
         {{"y", "a"}},
         false,
         "x"},
        {"one blocker on an attacker that needs two: no block",
         "battlefield ash a types=creature power=3 toughness=3 ready keywords=42\n"
         "battlefield brine x types=creature power=3 toughness=3\n"
         "battlefield brine y types=creature power=1 toughness=1\n",
         {{"x", "a"}},
         false,
         ""},
        {"a legal block stands as declared",
         "battlefield ash a types=creature power=2 toughness=2 ready\n"
         "battlefield brine x types=creature power=1 toughness=1\n"
         "battlefield brine y types=creature power=1 toughness=1\n",
         {{"y", "a"}},
         true,
         "y"},
    };
    const auto blocking = [](const CObject& creature) { return creature.IsBlocking(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attack(c.board, {"a"});
        Block(c.declared);
        brine->SetDeclarationMode(COMBAT_STATE_DECLARING_BLOCKERS);
        brine->FinishDeclaringBlockers(true);
        EXPECT_EQ((brine->GetReasonMask()[1] & CPlayer::REASON_ILLEGAL_BLOCK) == 0, c.stands);
        brine->FinishDeclaringBlockers(false);
        EXPECT_EQ(brine->GetDeclarationMode(), 0);
        EXPECT_EQ(Labels({"x", "y"}, blocking), c.after);
        EXPECT_TRUE(board->Get("a")->IsAttacking());
    }
}

// The suggestion a team of a local human is shown is the searches' best declaration, scored with
// the duel's persona, whether or not the current declaration stands; a team no local human
// declares for, and a step without declarations, are shown nothing.
TEST_F(CombatDeclarationsTest, SuggestionsReachThePresentation)
{
    AIPersonalityManager::Create().Load();
    const AIPersonality* persona = AIPersonalityManager::Get()->Find(AIPersonality::DEFAULT_ID);
    ASSERT_NE(persona, nullptr);
    struct Case {
        const char* name;
        const char* board;
        bool blocks; // Brine's blocks against a, else Ash's attacks
        int32_t brineLife;
        bool brineComputer; // Ash is the computer instead (blocks) or nobody is (attacks)
        bool declareStep;   // the turn stands in the step the suggestion is for
        bool stands;        // the answer
        const char* shown;  // the suggestion, "-" when none is shown
    } cases[] = {
        {"the lethal attack", "battlefield ash a types=creature power=3 toughness=3 ready\n", false, 2, false, true, true, "a>Brine"},
        {"a creature that must attack is left out", "battlefield ash m types=creature power=1 toughness=1 ready keywords=must_attack\n",
         false, 20, false, true, false, "m>Brine"},
        {"the chump block that saves the game",
         "battlefield ash a types=creature power=5 toughness=5 ready\nbattlefield brine x types=creature power=1 toughness=1\n", true, 3,
         false, true, true, "x>a"},
        {"no local human blocks", "battlefield ash a types=creature power=5 toughness=5 ready\nbattlefield brine x types=creature power=1 toughness=1\n",
         true, 3, true, true, true, "-"},
        {"not the attack step", "battlefield ash a types=creature power=3 toughness=3 ready\n", false, 2, false, false, true, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attack(c.board, {});
        duel->SetScoreWeights(persona);
        brine->SetLifeTotalDirect(c.brineLife);
        if (c.brineComputer) brine->SetKind(PLAYER_KIND_COMPUTER);
        const int32_t before = presentation.GetLastCombatSuggestion().shown;
        bool stands = false;
        if (c.blocks) {
            board->Get("a")->DeclareAttackOnPlayer(brine, false);
            if (c.declareStep) duel->GetTurnStructure().EnterStep(STEP_DECLARE_BLOCKERS);
            stands = brine->GetTeam()->SuggestBlockers();
        } else {
            if (!c.declareStep) duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
            stands = ash->GetTeam()->SuggestAttackers();
        }
        EXPECT_EQ(stands, c.stands);
        const CHeadlessPresentation::CombatSuggestion& shown = presentation.GetLastCombatSuggestion();
        if (std::string(c.shown) == "-") {
            EXPECT_EQ(shown.shown, before);
            continue;
        }
        ASSERT_EQ(shown.shown, before + 1);
        EXPECT_EQ(shown.team, c.blocks ? brine->GetTeam() : ash->GetTeam());
        EXPECT_EQ(shown.attacks, !c.blocks);
        std::string text;
        for (const AIPairing& pairing : shown.pairings)
            text += Label(pairing.object) + ">" + (pairing.attacker ? Label(pairing.attacker) : pairing.player == brine ? "Brine"
                                                                                                                        : "?");
        EXPECT_EQ(text, c.shown);
    }
    duel.reset();
    AIPersonalityManager::Destroy();
}

// Outside its declaration step the searches leave the rules to their own checks.
TEST_F(CombatDeclarationsTest, AnswersOnlyInItsStepOfTheMainDuel)
{
    Attack("battlefield ash v types=creature power=2 toughness=2 ready\n", {});
    AI::CombatDeclarations& searches = AI::CombatDeclarations::Instance();
    std::vector<AIPairing> pairings;
    bool stands = false;
    std::vector<AIPairing> suggestion;
    EXPECT_TRUE(searches.SuggestAttacks(*duel, *ash->GetTeam(), suggestion, stands));
    EXPECT_TRUE(stands);
    EXPECT_TRUE(searches.MinimalAttacks(*duel, *ash->GetTeam(), pairings));
    EXPECT_TRUE(pairings.empty());
    EXPECT_FALSE(searches.SuggestBlocks(*duel, *brine->GetTeam(), suggestion, stands)) << "not the block step";
    EXPECT_FALSE(searches.MinimalBlocks(*duel, *brine->GetTeam(), pairings));
    duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
    EXPECT_FALSE(searches.SuggestAttacks(*duel, *ash->GetTeam(), suggestion, stands));
    EXPECT_FALSE(searches.MinimalAttacks(*duel, *ash->GetTeam(), pairings));
}

} // namespace
