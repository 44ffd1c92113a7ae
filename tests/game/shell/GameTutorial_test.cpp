// Our first lesson (data/Tutorial/TUTORIAL_GROVE.xml) played headless through the game to its
// end: the real rules, trigger store and computer opponent, the lesson's hooks deciding what the
// players may do, and a scripted player who does what each action asks (closes the boxes, plays
// the named cards, passes when the lesson lets him, attacks with what it asks for).
#include "game/shell/Game.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/InGameMenu.h"
#include "game/tutorial/TutorialControllerHooks.h"
#include "game/tutorial/TutorialKinds.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tutorial;

constexpr int32_t PLAYABLE = 13; // what CheckPlayable answers for a card that may be played now

VOR::CDuel& duel(CGame& game) { return *game.GetDuel(); }

std::wstring NameOf(const VOR::CObject& object)
{
    const std::string& name = object.GetSpec()->GetCardName();
    return std::wstring(name.begin(), name.end());
}

GameOptions LessonOptions(const fs::path& folder)
{
    GameOptions options;
    options.mode = GameOptions::AUTOMATION;
    options.automationFile = std::string(BRANNOC_SOURCE_DIR) + "/tests/automation/scripts/unit_life_and_draw.xml";
    options.dataRoot = std::string(BRANNOC_SOURCE_DIR) + "/data";
    options.loadWaitMs = 0;
    options.batchTimeout = 60.0;
    options.resultsFolder = (folder / "results").string();
    return options;
}

// The player at the screen: one move a frame, only what the current action asks for.
struct ScriptedPlayer {
    void Act(CGame& game)
    {
        TutorialHooks& hooks = *game.GetTutorialHooks();
        RecordingTutorialPresentation& screen = *game.GetTutorialPresentation();
        VOR::CDuel* duel = game.GetDuel();
        VOR::CPlayer* me = hooks.PlayerSeat();
        VOR::CPlayer* opponent = hooks.ComputerSeat();
        TutorialAction* action = game.GetTutorial()->CurrentMainAction();
        if (!duel || !me || !opponent || !action || duel->IsGameOver()) return;
        switch (action->kind) {
        case TA_MESSAGE:
            if (action->box) screen.Press(action->box);
            break;
        case TA_PLAY_CARD: {
            const std::vector<VOR::CObject*> hand = me->GetHand();
            for (VOR::CObject* card : hand) {
                if (NameOf(*card) != action->card) {
                    refusedOthers = refusedOthers && !hooks.AllowsPlay(*card);
                    continue;
                }
                if (!hooks.AllowsPlay(*card)) continue;
                if (card->CheckPlayable(me, nullptr, false, false, false, nullptr, false) != PLAYABLE) continue;
                if (card->Play(me, false, false, false, nullptr)) break;
            }
            break;
        }
        case TA_FINISH_MAIN:
            if (me->CanFinishMain() && hooks.CanFinishMain()) me->FinishMain();
            break;
        case TA_ATTACK: {
            const std::vector<VOR::CObject*>* battlefield = duel->GetDuelZone(VOR::ZONE_BATTLEFIELD);
            const size_t declared = duel->GetCombat().GetAttackers().size();
            if (battlefield && declared < static_cast<size_t>(action->numAttackers)) {
                for (VOR::CObject* each : *battlefield)
                    if (each->GetController() == me && !each->IsAttacking() && each->CanAttack(false) && each->CanAttackPlayer(opponent)) {
                        each->DeclareAttackOnPlayer(opponent, false);
                        break;
                    }
            } else if (action->box && hooks.AllowsFinishAttacking(true)) {
                screen.Press(action->box);
            }
            break;
        }
        default: break;
        }
    }
    bool refusedOthers = true;
};

// A drawn duel beside a lesson's: its first seat's hand row over board models, with a FOREST and a
// RIDGE_BRUTE in it; the board's play errors counted.
class DrawnHandRow {
public:
    class PlayErrors : public GFX::IBoardHooks {
    public:
        void ShowPlayError(const VOR::CPlayer&, int32_t, const std::array<uint32_t, 4>&) override { ++count; }
        int32_t count = 0;
    };
    ~DrawnHandRow()
    {
        presentation.SetHooks(nullptr);
        drawn.reset();
    }
    void Make()
    {
        presentation.SetHooks(&errors);
        services.shell = &shell;
        services.presentation = &presentation;
        VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE",
                                                    VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_LOCAL_HUMAN);
        auto deck = std::make_shared<VOR::CDeckDefinition>(L"lesson_row", false, 1, L"BRANNOC_CORE");
        for (int32_t n = 0; n < 5; ++n) {
            deck->AddCardName(-1, L"FOREST");
            deck->AddCardName(-1, L"RIDGE_BRUTE");
        }
        setup.teams[0].slots[0].deck = deck;
        std::string error;
        drawn = VOR::CDuel::Create(setup, services, error);
        ASSERT_NE(drawn, nullptr) << error;
        const VOR::MulliganAnswerer keep = [](VOR::CPlayer&, int32_t) { return false; };
        drawn->StartGame(true, true, 1, &keep);
        ASSERT_TRUE(drawn->WaitUntilReady());
        me = drawn->GetSeat(0);
        ASSERT_TRUE(GFX::FocusHand(presentation.Table(), *me));
        row = &presentation.Table().GetHandRow(me->GetSeatIndex());
        for (size_t i = 0; i < row->Cards().size(); ++i) {
            const std::wstring name = NameOf(row->Cards()[i]->Object());
            if (name == L"FOREST" && forest < 0) forest = int32_t(i);
            if (name == L"RIDGE_BRUTE" && brute < 0) brute = int32_t(i);
        }
        ASSERT_GE(forest, 0);
        ASSERT_GE(brute, 0);
    }
    // What a case works with, by name.
    struct Named {
        PlayErrors& errors;
        GFX::CDuelPresentation& presentation;
        std::unique_ptr<VOR::CDuel>& drawn;
        VOR::CPlayer* me;
        GFX::CardRow& row;
        const int32_t forest, brute;
        GFX::TableView& table;
    };
    Named Parts() { return {errors, presentation, drawn, me, *row, forest, brute, presentation.Table()}; }

    PlayErrors errors;
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation{settings};
    VOR::CHeadlessShell shell;
    VOR::DuelServices services;
    std::unique_ptr<VOR::CDuel> drawn;
    VOR::CPlayer* me = nullptr;
    GFX::CardRow* row = nullptr;
    int32_t forest = -1, brute = -1;
};

class GameTutorialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("brannoc_lesson_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const char* before = std::getenv("XDG_DATA_HOME");
        if (before) savedXdg = before;
        hadXdg = before != nullptr;
        ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
    }
    void TearDown() override
    {
        TearDownLessons();
        if (hadXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(folder);
    }
    // A lesson of our own beside the shipped ones, on the first lesson's decks, the human first
    // (once the game has mounted its data).
    void WriteLesson(int32_t id, const std::string& body, const std::string& aiDeck = "BRANNOC_LESSON_SHORE",
                     const std::string& humanDeck = "BRANNOC_LESSON_GROVE")
    {
        const fs::path lessons = folder / "lessons";
        fs::create_directories(lessons / "Tutorial");
        std::ofstream(lessons / "Tutorial" / ("L" + std::to_string(id) + ".xml"))
            << "<tutorial id=\"" << id << "\"><players><human deck=\"" << humanDeck << "\"/>"
            << "<ai deck=\"" << aiDeck << "\"/><human_plays_first/></players>" << body << "</tutorial>";
        if (!mounted) mounted = qv_FileSystem_MountFolder(lessons.string(), "#DATA") == 0;
    }
    // Frames until the current main action is of the kind (the scripted player acting when given).
    bool RunTo(CGame& game, int32_t kind, ScriptedPlayer* player = nullptr, int32_t limit = 3000)
    {
        for (int32_t i = 0; i < limit; ++i) {
            const TutorialAction* a = game.GetTutorial()->CurrentMainAction();
            if (game.GetDuel() && a && a->kind == kind) return true;
            game.RunTutorialFrame();
            if (player) player->Act(game);
        }
        return false;
    }
    void TearDownLessons()
    {
        if (mounted) qv_FileSystem_UnmountFolder((folder / "lessons").string());
        mounted = false;
    }
    fs::path folder;
    std::string savedXdg;
    bool hadXdg = false;
    bool mounted = false;
};

TEST_F(GameTutorialTest, TheFirstLessonPlaysToItsEndWithAScriptedPlayer)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    TutorialManager& lessons = *game.GetTutorial();
    ASSERT_TRUE(game.StartTutorialDuel(1, 7u)) << game.TutorialLoadError();
    ASSERT_NE(lessons.Script(), nullptr);
    std::vector<int32_t> expected;
    for (const TutorialAction& a : lessons.Script()->actions) expected.push_back(a.kind);
    ASSERT_EQ(expected.size(), 17u);

    ScriptedPlayer player;
    std::vector<int32_t> seen;
    int32_t index = -1;
    constexpr int32_t MAX_FRAMES = 30 * 60 * 10; // ten minutes of game time
    int32_t frames = 0;
    for (; frames < MAX_FRAMES; ++frames) {
        if (!game.RunTutorialFrame()) {
            ASSERT_TRUE(game.TutorialLoadError().empty()) << game.TutorialLoadError();
            continue;
        }
        const int32_t now = lessons.Script()->currentIndex;
        if (now != index) {
            index = now;
            if (const TutorialAction* a = lessons.CurrentMainAction()) seen.push_back(a->kind);
        }
        if (game.GetDuel()->IsGameOver() && !lessons.CurrentMainAction()) break;
        player.Act(game);
    }
    EXPECT_LT(frames, MAX_FRAMES) << "stalled at action " << index << " in step "
                                  << int(game.GetDuel()->GetTurnStructure().GetStep()) << " of turn "
                                  << game.GetDuel()->GetTurnStructure().GetTurnNumber();
    EXPECT_EQ(seen, expected) << "every action in order, none skipped";
    EXPECT_EQ(lessons.Script()->currentIndex, int32_t(expected.size())) << "no action left waiting";
    EXPECT_FALSE(lessons.Lockstep());
    VOR::CDuel& duel = *game.GetDuel();
    ASSERT_NE(duel.GetWinner(), nullptr);
    EXPECT_EQ(duel.GetWinner(), game.GetTutorialHooks()->PlayerSeat()->GetTeam());
    EXPECT_TRUE(player.refusedOthers) << "while a play action runs only its card may be played";
    // The computer player, directed by the lesson, played nothing; the creature hit it once.
    VOR::CPlayer* computer = game.GetTutorialHooks()->ComputerSeat();
    EXPECT_EQ(computer->GetLifeTotal(), 19);
    // What the lesson asked of the screen: its two messages, the prompts and the attack prompt.
    const auto& boxes = game.GetTutorialPresentation()->Boxes();
    ASSERT_GE(boxes.size(), 4u);
    EXPECT_EQ(boxes.front().request.layout, BOX_MESSAGE);
    EXPECT_EQ(boxes.front().request.text, L"TUT_GROVE_WELCOME");
    for (const auto& box : boxes) EXPECT_FALSE(box.open) << "box " << box.id << " left open";
    // Every text the lesson shows is in the shipped text tables, the default titles too; a box
    // that names keys has its text for each device (keyboard and mouse, controller).
    for (const auto& box : boxes) {
        for (const std::wstring& key : {box.request.title, box.request.text}) {
            if (key.empty()) continue;
            const bool each = qv_TextTable_Contains(key + L"_KEYBMOUSE") && qv_TextTable_Contains(key + L"_CONTROLLER");
            EXPECT_TRUE(qv_TextTable_Contains(key) || each) << std::string(key.begin(), key.end());
        }
    }

    // Leaving the duel ends the lesson with it.
    game.LeaveDuel();
    game.RunTutorialFrame();
    EXPECT_EQ(game.GetDuel(), nullptr);
    EXPECT_FALSE(lessons.IsActive());
    EXPECT_FALSE(game.GetTutorialHooks()->IsRunning());
}

TEST_F(GameTutorialTest, NoAwardWhileALessonRuns)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    Player* primary = game.GetPlayerSlots()->GetPlayer(0);
    ASSERT_NE(primary, nullptr);
    if (!primary->options) primary->options = std::make_unique<UserOptions>(primary); // no profile signed in
    ASSERT_FALSE(primary->options->IsTitleUnlocked(3));
    ASSERT_TRUE(game.StartTutorialDuel(1, 7u)) << game.TutorialLoadError();
    ASSERT_TRUE(game.GetTutorial()->IsActive());
    Awards::AwardTitle(primary, 3);
    EXPECT_FALSE(primary->options->IsTitleUnlocked(3)) << "the lesson's player earns nothing";
    game.LeaveDuel();
    game.RunTutorialFrame();
    ASSERT_FALSE(game.GetTutorial()->IsActive());
    Awards::AwardTitle(primary, 3);
    EXPECT_TRUE(primary->options->IsTitleUnlocked(3)) << "awards again once the lesson is over";
}

// The vetoes and notifications in a real duel, one lesson walking through them: a play action
// admits only its card; an ability action completes on its second ability; an attack that asks
// for two attackers refuses the finish and shows its error box once; the opening hands come seven
// each; a paged prompt pages back within its three parts and closes on the last; a closed hint
// makes the fourth hand card glow until a land is played; draw and tap prompts complete on the
// player's draw and a tap; the computer interrupts on the fourth frame of its action.
TEST_F(GameTutorialTest, TheHooksGateAndHearTheDuelAsTheCurrentActionSays)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    WriteLesson(101, R"(<actions>
        <waitfor step="STEP_MAIN_1"/>
        <play card="FOREST" tag="P"/>
        <ability count="2" tag="A"/>
        <attack num_attackers="2" tag="X" control_label="CONTROL_FLOW_FINISH_ATTACKERS" error="E" error_title="T"/>
        <draw_opening_hands/>
        <play_multi_part card="WILDWOOD_TRACKER" title1="T1" tag1="P1" title2="T2" tag2="P2"/>
        <hint_message tag="H"/>
        <draw tag="D"/>
        <tap tag="TAP"/>
        <ai_interrupt/>
        <timer time="100" tag="END"/>
      </actions>)");
    ASSERT_TRUE(game.StartTutorialDuel(101, 3u)) << game.TutorialLoadError();
    TutorialManager& lessons = *game.GetTutorial();
    ScriptedPlayer player;
    ASSERT_TRUE(RunTo(game, TA_PLAY_CARD));
    TutorialHooks& hooks = *game.GetTutorialHooks();
    RecordingTutorialPresentation& screen = *game.GetTutorialPresentation();
    VOR::CPlayer* me = hooks.PlayerSeat();
    VOR::CPlayer* computer = hooks.ComputerSeat();
    ASSERT_NE(me, nullptr);
    ASSERT_NE(computer, nullptr);
    for (VOR::CObject* card : me->GetHand()) {
        EXPECT_EQ(hooks.AllowsPlay(*card), NameOf(*card) == L"FOREST") << "play: only the named card";
        EXPECT_EQ(hooks.WouldAllowPlay(*card), NameOf(*card) == L"FOREST") << "the play button's look answers alike";
        EXPECT_FALSE(hooks.ShowsTargetPrompt(*card)) << "a play naming no target prompts for none";
    }
    // The controller's finish press asks the lesson: no end of the main phase during a play.
    TutorialControllerHooks controller(duel(game), nullptr, hooks);
    const GFX::ControllerSeat mySeat{0, me, 0, 0};
    EXPECT_EQ(controller.DeclarationStep(), 0);
    EXPECT_FALSE(controller.TutorialAllows(39, mySeat));

    // The player plays the land; the ability action waits for two abilities.
    ASSERT_TRUE(RunTo(game, TA_ABILITY, &player));
    EXPECT_EQ(duel(game).GetDuelZone(VOR::ZONE_BATTLEFIELD)->size(), 1u);
    game.RunTutorialFrame();
    hooks.TriggerEvent(VOR::EVENT_ACTIVATED_ABILITY_PLAYED);
    EXPECT_FALSE(lessons.TimerArmed()) << "the first of two abilities";
    hooks.TriggerEvent(VOR::EVENT_ACTIVATED_ABILITY_PLAYED);
    EXPECT_TRUE(lessons.TimerArmed()) << "the second completes it";

    // Two attackers asked for, none declared: refused, one error box however often asked.
    ASSERT_TRUE(RunTo(game, TA_ATTACK));
    game.RunTutorialFrame();
    TutorialAction& attack = *lessons.CurrentMainAction();
    const int32_t prompt = attack.box;
    ASSERT_NE(prompt, 0);
    EXPECT_EQ(screen.Find(prompt)->request.layout, BOX_COMBAT_PROMPT);
    const size_t before = screen.Boxes().size();
    EXPECT_FALSE(hooks.AllowsFinishAttacking(true));
    EXPECT_FALSE(hooks.AllowsFinishAttacking(true));
    ASSERT_EQ(screen.Boxes().size(), before + 1) << "the error box once";
    EXPECT_EQ(screen.Boxes().back().request.layout, BOX_ERROR);
    EXPECT_EQ(screen.Boxes().back().request.text, L"E");
    EXPECT_TRUE(screen.Find(prompt)->flag) << "the prompt is marked while its error shows";
    EXPECT_FALSE(screen.Find(prompt)->firstItemEnabled) << "the prompt's button waits for the attackers";
    ASSERT_TRUE(screen.Press(attack.errorBox));
    EXPECT_EQ(attack.errorBox, 0);
    EXPECT_FALSE(screen.Find(prompt)->flag);
    EXPECT_TRUE(screen.IsOpen(prompt));
    EXPECT_FALSE(lessons.TimerArmed()) << "closing the error box does not finish the attack";
    hooks.TriggerEvent(VOR::EVENT_ATTACKERS_DECLARED);
    EXPECT_TRUE(lessons.TimerArmed());
    EXPECT_FALSE(screen.IsOpen(prompt)) << "the declaration closes the prompt";

    // Seven more cards each.
    const size_t myHand = me->GetHand().size(), theirHand = computer->GetHand().size();
    ASSERT_TRUE(RunTo(game, TA_DRAW_OPENING_HANDS));
    game.RunTutorialFrame();
    EXPECT_EQ(me->GetHand().size(), myHand + 7);
    EXPECT_EQ(computer->GetHand().size(), theirHand + 7);

    // Paging: back by five stays within three parts; forward by five closes the prompt.
    ASSERT_TRUE(RunTo(game, TA_PLAY_CARD_MULTI_PART));
    game.RunTutorialFrame();
    TutorialAction& paged = *lessons.CurrentMainAction();
    ASSERT_NE(paged.box, 0);
    EXPECT_TRUE(screen.Find(paged.box)->request.paged);
    EXPECT_EQ(paged.partsLeft, 2);
    EXPECT_EQ(paged.partCount, 2);
    hooks.PageMessageBox(-5);
    EXPECT_EQ(paged.partsLeft, 3);
    EXPECT_EQ(screen.Find(paged.box)->page, -5);
    EXPECT_FALSE(lessons.TimerArmed());
    const int32_t pagedBox = paged.box;
    hooks.PageMessageBox(5);
    EXPECT_FALSE(screen.IsOpen(pagedBox));
    EXPECT_TRUE(lessons.TimerArmed());
    EXPECT_EQ(paged.partsLeft, paged.partCount);

    // The hint closes: the fourth card of the hand glows, until a land is played.
    ASSERT_TRUE(RunTo(game, TA_HINT));
    game.RunTutorialFrame();
    EXPECT_TRUE(hooks.IsHintMessagePending());
    ASSERT_TRUE(screen.Press(lessons.CurrentMainAction()->box));
    EXPECT_TRUE(lessons.forcedHintPending);
    game.RunTutorialFrame();
    EXPECT_EQ(screen.glowingCard, me->GetHand()[3]);
    hooks.TriggerEvent(VOR::EVENT_LAND_PLAYED);
    EXPECT_EQ(screen.glowingCard, nullptr);
    EXPECT_FALSE(lessons.forcedHintPending);

    // A draw prompt pulses the player's library and completes on the player's draw; a tap prompt
    // on a tap.
    ASSERT_TRUE(RunTo(game, TA_DRAW));
    game.RunTutorialFrame();
    EXPECT_EQ(screen.Requests().back().rfind("library pulse on", 0), 0u) << screen.Requests().back();
    hooks.TriggerEvent(VOR::EVENT_BECAME_TAPPED);
    EXPECT_FALSE(lessons.TimerArmed()) << "a tap does not end a draw prompt";
    hooks.TriggerEvent(VOR::EVENT_DREW_CARD);
    EXPECT_TRUE(lessons.TimerArmed());
    ASSERT_TRUE(RunTo(game, TA_TAP));
    game.RunTutorialFrame();
    hooks.TriggerEvent(VOR::EVENT_BECAME_TAPPED);
    EXPECT_TRUE(lessons.TimerArmed());

    // The computer's interrupt starts on the action's fourth frame.
    ASSERT_TRUE(RunTo(game, TA_AI_INTERRUPT));
    VOR::CTurnStructure& turn = duel(game).GetTurnStructure();
    for (int32_t frame = 2; frame <= 4; ++frame) {
        EXPECT_EQ(turn.GetInterruptHolder(), nullptr) << "frame " << frame;
        game.RunTutorialFrame();
    }
    EXPECT_EQ(turn.GetInterruptHolder(), computer);
}

// The optional actions in a real duel: a play attempt of the named card (its case aside) is
// refused every time and runs the then-list each time, also under free play; two linked actions
// whose counts hold at the first land cancel each other; a summoning-sick creature is not able to
// attack; a card about to leave the battlefield runs its list once and stays spent.
TEST_F(GameTutorialTest, OptionalActionsRunOnTheirEventsAndConditions)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    const std::string lands = R"(<filter type="FE_ZONE" int_value="ZONE_BATTLEFIELD"/><filter type="FE_TYPE" int_value="CARD_TYPE_LAND"/>)";
    WriteLesson(102, R"(<actions>
        <waitfor step="STEP_MAIN_1"/>
        <play card="FOREST" tag="P"/>
        <allow_free_action free_action="TRUE"/>
        <timer time="100" tag="END"/>
      </actions><optional_actions>
        <optional_action><event event_type="ATTEMPT_TO_PLAY_CARD" card_name="wildwood_tracker"/>
          <then><message tag="NOT_YET"/></then></optional_action>
        <optional_action linking_id="5"><condition>)" +
                         lands + R"(<test operator="OP_GREATER_THAN" result_count="0"/></condition>
          <then><message tag="LAND_DOWN"/></then></optional_action>
        <optional_action linking_id="5"><condition>)" +
                         lands + R"(<test operator="OP_GREATER_THAN" result_count="0"/></condition>
          <then><message tag="NEVER"/></then></optional_action>
        <optional_action><condition><filter type="FE_ZONE" int_value="ZONE_BATTLEFIELD"/><filter type="FE_TYPE" int_value="CARD_TYPE_CREATURE"/>
          <test operator="OP_GREATER_THAN" result_count="0" count_condition="ABLE_TO_ATTACK"/></condition>
          <then><message tag="ATTACKER"/></then></optional_action>
        <optional_action><event event_type="ABOUT_TO_LEAVE_BATTLEFIELD" card_name="Forest"/>
          <then><message tag="LEAVING"/></then></optional_action>
      </optional_actions>)");
    ASSERT_TRUE(game.StartTutorialDuel(102, 5u)) << game.TutorialLoadError();
    TutorialManager& lessons = *game.GetTutorial();
    ASSERT_TRUE(RunTo(game, TA_PLAY_CARD));
    TutorialHooks& hooks = *game.GetTutorialHooks();
    RecordingTutorialPresentation& screen = *game.GetTutorialPresentation();
    std::vector<TutorialOptionalAction>& optional = lessons.Script()->optionalActions;
    ASSERT_EQ(optional.size(), 5u);
    VOR::CPlayer* me = hooks.PlayerSeat();
    VOR::CObject* tracker = nullptr;
    VOR::CObject* forest = nullptr;
    for (VOR::CObject* card : me->GetHand()) {
        if (!tracker && NameOf(*card) == L"WILDWOOD_TRACKER") tracker = card;
        if (!forest && NameOf(*card) == L"FOREST") forest = card;
    }
    ASSERT_NE(tracker, nullptr);
    ASSERT_NE(forest, nullptr);
    // The then-list's message shows (once no completion timer runs); its press lets the optional
    // action finish.
    const auto answerOptional = [&](const std::wstring& text) {
        int32_t box = 0;
        for (int32_t i = 0; i < 60 && !box; ++i) {
            game.RunTutorialFrame();
            for (const auto& each : screen.Boxes())
                if (each.open && each.request.text == text) box = each.id;
        }
        if (box == 0) return false;
        screen.Press(box);
        for (int32_t i = 0; i < 3; ++i) game.RunTutorialFrame();
        return true;
    };

    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        // The play button's look refuses the card too, but only an attempt is the event.
        EXPECT_FALSE(hooks.WouldAllowPlay(*tracker)) << "attempt " << attempt;
        EXPECT_FALSE(optional[0].eventMatched) << "a look is no attempt";
        EXPECT_FALSE(hooks.AllowsPlay(*tracker)) << "attempt " << attempt;
        EXPECT_TRUE(optional[0].eventMatched);
        EXPECT_TRUE(answerOptional(L"NOT_YET")) << "attempt " << attempt;
        EXPECT_FALSE(optional[0].eventMatched) << "armed again";
        EXPECT_FALSE(optional[0].finished);
        EXPECT_EQ(optional[0].thenIndex, 0);
    }
    // The play action started again after each list, its box replaced rather than added.
    int32_t prompts = 0;
    for (const auto& box : screen.Boxes()) prompts += box.open && box.request.text == L"P" ? 1 : 0;
    EXPECT_EQ(prompts, 1);

    // The first land: one match holds "greater than 0"; the linked action is cancelled unseen.
    EXPECT_FALSE(optional[1].fired);
    ASSERT_TRUE(forest->Play(me, false, false, false, nullptr));
    game.RunTutorialFrame();
    EXPECT_TRUE(optional[1].fired);
    EXPECT_TRUE(optional[2].fired && optional[2].finished) << "cancelled by its link";
    EXPECT_TRUE(answerOptional(L"LAND_DOWN"));
    EXPECT_TRUE(optional[1].finished);

    // Free play lifts the lesson's vetoes but not the play event.
    ASSERT_TRUE(RunTo(game, TA_TIMED));
    EXPECT_TRUE(lessons.freeAction);
    EXPECT_TRUE(hooks.AllowsPlay(*forest));
    EXPECT_FALSE(hooks.AllowsPlay(*tracker));
    EXPECT_TRUE(answerOptional(L"NOT_YET"));

    // A creature just cast cannot attack yet: the condition does not hold.
    ASSERT_EQ(tracker->CheckPlayable(me, nullptr, false, false, false, nullptr, false), PLAYABLE);
    ASSERT_TRUE(tracker->Play(me, false, false, false, nullptr));
    for (int32_t i = 0; i < 300 && tracker->GetZone() != VOR::ZONE_BATTLEFIELD; ++i) game.RunTutorialFrame();
    ASSERT_EQ(tracker->GetZone(), VOR::ZONE_BATTLEFIELD);
    game.RunTutorialFrame();
    EXPECT_FALSE(optional[3].fired) << "summoning-sick";

    // Something begins to leave the battlefield while the named card is there.
    hooks.OnObjectLeavingBattlefield(*tracker);
    EXPECT_TRUE(optional[4].fired && optional[4].eventMatched);
    EXPECT_TRUE(answerOptional(L"LEAVING"));
    EXPECT_FALSE(optional[4].eventMatched);
    hooks.OnObjectLeavingBattlefield(*tracker);
    EXPECT_FALSE(optional[4].eventMatched) << "spent: it has fired";

    for (const auto& box : screen.Boxes()) EXPECT_NE(box.request.text, L"NEVER");
}

// The lessons' voice-over and infographic folders follow the program's language unless the game
// was given one of their own.
TEST_F(GameTutorialTest, LessonsFollowTheProgramsLanguageUnlessGivenTheirOwn)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    ITutorialWorld& world = *game.GetTutorialWorld();
    const int before = qv_CurrentLanguage();
    qv_SetLanguage(QV_LANGUAGE_GERMAN);
    EXPECT_EQ(world.Language(), QV_LANGUAGE_GERMAN);
    game.SetTutorialLanguage(QV_LANGUAGE_PORTUGUESE);
    EXPECT_EQ(world.Language(), QV_LANGUAGE_PORTUGUESE);
    game.SetTutorialLanguage(0);
    qv_SetLanguage(QV_LANGUAGE_UNSET);
    EXPECT_EQ(world.Language(), QV_LANGUAGE_ENGLISH);
    qv_SetLanguage(before);
}

// The lesson's lock-step, in the computer's turn: once the `waitfor` is past, the
// beginning-of-combat window stays open far past its 3 s; only the turn structure's advance
// request lets the step go.
TEST_F(GameTutorialTest, TheLockStepHoldsTheWindowsUntilTheTurnIsAskedToMoveOn)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    WriteLesson(110, R"(<actions>
        <waitfor step="STEP_MAIN_1"/>
        <finish_main/>
        <waitfor step="STEP_MAIN_1"/>
        <ai_do_nothing/>
        <waitfor step="STEP_BEGIN_COMBAT"/>
        <timer time="100" tag="END"/>
      </actions>)");
    ASSERT_TRUE(game.StartTutorialDuel(110, 7u)) << game.TutorialLoadError();
    TutorialManager& lessons = *game.GetTutorial();
    ScriptedPlayer player;
    ASSERT_TRUE(RunTo(game, TA_FINISH_MAIN));
    game.RunTutorialFrame();
    EXPECT_FALSE(lessons.Lockstep()) << "the duel leaves the main phase the lesson asks to end";
    ASSERT_TRUE(RunTo(game, TA_AI_DO_NOTHING, &player));
    game.RunTutorialFrame();
    EXPECT_TRUE(lessons.Lockstep());
    VOR::CTurnStructure& turn = duel(game).GetTurnStructure();
    VOR::CPlayer* computer = game.GetTutorialHooks()->ComputerSeat();
    ASSERT_EQ(turn.GetActiveTeam(), computer->GetTeam());
    ASSERT_TRUE(RunTo(game, TA_TIMED, &player));
    game.RunTutorialFrame();
    ASSERT_TRUE(lessons.Lockstep());
    ASSERT_EQ(turn.GetStep(), VOR::STEP_BEGIN_COMBAT);
    const int32_t turnNumber = turn.GetTurnNumber();
    for (int32_t frame = 0; frame < 300; ++frame) game.RunTutorialFrame(); // ten seconds
    EXPECT_EQ(turn.GetStep(), VOR::STEP_BEGIN_COMBAT) << "the window does not run out";
    EXPECT_EQ(turn.GetInterruptWindowProgress(), 0.0f);
    EXPECT_GE(turn.GetWindowFraction(), 1.0f) << "though its timer has";
    turn.SetAdvanceRequest();
    EXPECT_EQ(turn.GetInterruptWindowProgress(), 1.0f);
    game.RunTutorialFrame();
    EXPECT_NE(turn.GetStep(), VOR::STEP_BEGIN_COMBAT);
    EXPECT_FALSE(turn.HasAdvanceRequest()) << "taken by the advance";
    EXPECT_EQ(turn.GetTurnNumber(), turnNumber);
}

// The computer player plays what the lesson names when it is its turn to decide, and a card it
// does not hold ends the directive after 2 s.
TEST_F(GameTutorialTest, TheComputerPlaysTheCardTheLessonNames)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    WriteLesson(103, R"(<actions>
        <waitfor step="STEP_MAIN_1"/>
        <finish_main/>
        <waitfor step="STEP_MAIN_1"/>
        <ai_play card="ISLAND"/>
        <ai_play card="NO_SUCH_CARD"/>
        <ai_do_nothing/>
        <timer time="100" tag="END"/>
      </actions>)");
    ASSERT_TRUE(game.StartTutorialDuel(103, 9u)) << game.TutorialLoadError();
    TutorialManager& lessons = *game.GetTutorial();
    ASSERT_TRUE(RunTo(game, TA_FINISH_MAIN));
    {
        // The controller's finish press: the lesson asks for it now.
        TutorialControllerHooks controller(duel(game), nullptr, *game.GetTutorialHooks());
        EXPECT_TRUE(controller.TutorialAllows(39, GFX::ControllerSeat{0, game.GetTutorialHooks()->PlayerSeat(), 0, 0}));
    }
    ScriptedPlayer player;
    ASSERT_TRUE(RunTo(game, TA_AI_PLAY_CARD, &player));
    VOR::CPlayer* computer = game.GetTutorialHooks()->ComputerSeat();
    ASSERT_NE(computer, nullptr);
    const auto islands = [&] {
        int32_t n = 0;
        for (const VOR::CObject* each : *duel(game).GetDuelZone(VOR::ZONE_BATTLEFIELD))
            n += each->GetController() == computer && NameOf(*each) == L"ISLAND" ? 1 : 0;
        return n;
    };
    EXPECT_EQ(islands(), 0);
    // The first directive: the computer takes it in its main phase and plays the land.
    for (int32_t i = 0; i < 3000 && lessons.CurrentMainAction()->card == L"ISLAND"; ++i) game.RunTutorialFrame();
    ASSERT_EQ(lessons.CurrentMainAction()->card, L"NO_SUCH_CARD");
    EXPECT_EQ(islands(), 1);
    EXPECT_EQ(duel(game).GetTurnStructure().GetActiveTeam(), computer->GetTeam());
    // The second names a card the computer does not hold: 2 s, then on.
    int32_t frames = 0;
    for (; frames < 600 && lessons.CurrentMainAction()->kind == TA_AI_PLAY_CARD; ++frames) game.RunTutorialFrame();
    EXPECT_GE(frames, 59);
    EXPECT_LE(frames, 66);
    EXPECT_EQ(lessons.CurrentMainAction()->kind, TA_AI_DO_NOTHING);
    EXPECT_EQ(islands(), 1);
}

// The computer casts the card an `ai_play2` names at the target it names, not at the one it
// would choose: left to itself (`ai_play`) it taps a Mossback Tender, told to it taps the
// Wildwood Tracker; the named target is offered only while the action runs.
TEST_F(GameTutorialTest, TheComputerCastsAtTheTargetTheLessonNames)
{
    struct Case {
        const char* play;
        const wchar_t* tapped;
    };
    for (const Case& c : {Case{R"(<ai_play card="RIPPLE_OF_STILLNESS"/>)", L"MOSSBACK_TENDER"},
                          Case{R"(<ai_play2 card="RIPPLE_OF_STILLNESS" target="WILDWOOD_TRACKER"/>)", L"WILDWOOD_TRACKER"}}) {
        SCOPED_TRACE(c.play);
        CGame game(LessonOptions(folder));
        ASSERT_EQ(game.Run(), 0);
        VOR::CDeckTable& decks = VOR::CDeckTable::Instance();
        ASSERT_TRUE(decks.ReadDeckText(R"(<Deck uid="7990" never_available="true"><Dataset name="BRANNOC_CORE"/>)"
                                       R"(<Card name="ISLAND" quantity="20"/><Card name="RIPPLE_OF_STILLNESS" quantity="20"/></Deck>)",
                                       "BRANNOC_TEST_RIPPLE.xml", -1));
        ASSERT_TRUE(decks.ReadDeckText(R"(<Deck uid="7991" never_available="true"><Dataset name="BRANNOC_CORE"/>)"
                                       R"(<Card name="FOREST" quantity="17"/><Card name="WILDWOOD_TRACKER" quantity="3"/>)"
                                       R"(<Card name="MOSSBACK_TENDER" quantity="20"/></Deck>)",
                                       "BRANNOC_TEST_TWO_CREATURES.xml", -1));
        // The player's first turn: a Tracker; the computer's: an Island; the player's second: no
        // attack, then a Tender; the computer's second: an Island and the spell.
        WriteLesson(105, std::string(R"(<actions>
            <waitfor step="STEP_MAIN_1"/>
            <play card="FOREST"/>
            <play card="WILDWOOD_TRACKER"/>
            <wait_for_stack_empty/>
            <waitfor step="STEP_END_OF_TURN"/>
            <waitfor step="STEP_MAIN_1"/>
            <ai_play card="ISLAND"/>
            <ai_do_nothing/>
            <waitfor step="STEP_MAIN_2"/>
            <ai_do_nothing/>
            <waitfor step="STEP_MAIN_1"/>
            <finish_main/>
            <attack num_attackers="0" tag="NONE"/>
            <waitfor step="STEP_MAIN_2"/>
            <play card="FOREST"/>
            <play card="MOSSBACK_TENDER"/>
            <wait_for_stack_empty/>
            <waitfor step="STEP_MAIN_1"/>
            <ai_play card="ISLAND"/>)") +
                             c.play +
                             R"(<wait_for_stack_empty/>
            <timer time="100" tag="END"/>
          </actions>)",
                    "BRANNOC_TEST_RIPPLE", "BRANNOC_TEST_TWO_CREATURES");
        ASSERT_TRUE(game.StartTutorialDuel(105, 7u)) << game.TutorialLoadError();
        TutorialManager& lessons = *game.GetTutorial();
        TutorialHooks& hooks = *game.GetTutorialHooks();
        ScriptedPlayer player;
        const TutorialAction* spell = nullptr;
        for (int32_t i = 0; i < 3000 && !spell; ++i) {
            const TutorialAction* a = lessons.CurrentMainAction();
            if (game.GetDuel() && a && a->card == L"RIPPLE_OF_STILLNESS") spell = a;
            else {
                game.RunTutorialFrame();
                player.Act(game);
            }
        }
        ASSERT_NE(spell, nullptr);
        const VOR::CObject* named = hooks.GetAiPlay2Target();
        if (spell->kind == TA_AI_PLAY_CARD2) {
            ASSERT_NE(named, nullptr);
            EXPECT_EQ(NameOf(*named), L"WILDWOOD_TRACKER");
        } else {
            EXPECT_EQ(named, nullptr);
        }
        int32_t frames = 0;
        for (; frames < 3000 && lessons.CurrentMainAction() == spell; ++frames) {
            game.RunTutorialFrame();
            player.Act(game);
        }
        EXPECT_LT(frames, 3000);
        ASSERT_TRUE(RunTo(game, TA_TIMED, &player));
        int32_t tapped = 0;
        for (const VOR::CObject* each : *duel(game).GetDuelZone(VOR::ZONE_BATTLEFIELD)) {
            if (!each->IsTapped() || NameOf(*each) == L"FOREST" || NameOf(*each) == L"ISLAND") continue;
            EXPECT_EQ(NameOf(*each), c.tapped);
            ++tapped;
        }
        EXPECT_EQ(tapped, 1);
        EXPECT_EQ(hooks.GetAiPlay2Target(), nullptr) << "only while the action runs";
        TearDownLessons(); // the next game mounts the lesson again
    }
}

// The controller's camera move to the next player completes a change-of-view action; other
// table controls do not.
TEST_F(GameTutorialTest, TheCamerasMoveCompletesTheChangeOfView)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    WriteLesson(106, R"(<actions>
        <waitfor step="STEP_MAIN_1"/>
        <changeview tag="VIEW"/>
        <timer time="100" tag="END"/>
      </actions>)");
    ASSERT_TRUE(game.StartTutorialDuel(106, 3u)) << game.TutorialLoadError();
    ASSERT_TRUE(RunTo(game, TA_CHANGE_VIEW));
    game.RunTutorialFrame();
    TutorialHooks& hooks = *game.GetTutorialHooks();
    TutorialControllerHooks controller(duel(game), nullptr, hooks);
    const GFX::ControllerSeat seat{0, hooks.PlayerSeat(), 0, 0};
    controller.TableControl(seat, GFX::Control::MOVE_CAMERA_PREVIOUS_PLAYER, 1.0f);
    EXPECT_FALSE(game.GetTutorial()->TimerArmed());
    controller.TableControl(seat, GFX::Control::MOVE_CAMERA_NEXT_PLAYER, 1.0f);
    EXPECT_TRUE(game.GetTutorial()->TimerArmed());
}

// An attack that asks for more attackers than the player declared: the attacker the person
// declares on the table is the lesson's withdraw candidate, the finish is refused with the error
// box, and closing it takes back that attacker.
TEST_F(GameTutorialTest, ClosingTheAttackErrorTakesBackTheLastAttacker)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    WriteLesson(104, R"(<actions>
        <waitfor step="STEP_MAIN_1"/>
        <play card="FOREST" tag="P"/>
        <play card="WILDWOOD_TRACKER" tag="C"/>
        <wait_for_stack_empty/>
        <waitfor step="STEP_END_OF_TURN"/>
        <waitfor step="STEP_MAIN_1"/>
        <ai_do_nothing/>
        <waitfor step="STEP_MAIN_2"/>
        <ai_do_nothing/>
        <waitfor step="STEP_MAIN_1"/>
        <finish_main/>
        <waitfor step="STEP_DECLARE_ATTACKERS"/>
        <attack num_attackers="2" tag="TWO" error="E" error_title="T"/>
        <timer time="100" tag="END"/>
      </actions>)");
    ASSERT_TRUE(game.StartTutorialDuel(104, 7u)) << game.TutorialLoadError();
    ScriptedPlayer player;
    ASSERT_TRUE(RunTo(game, TA_ATTACK, &player));
    game.RunTutorialFrame();
    TutorialHooks& hooks = *game.GetTutorialHooks();
    RecordingTutorialPresentation& screen = *game.GetTutorialPresentation();
    VOR::CPlayer* me = hooks.PlayerSeat();
    VOR::CObject* tracker = nullptr;
    for (VOR::CObject* each : *duel(game).GetDuelZone(VOR::ZONE_BATTLEFIELD))
        if (each->GetController() == me && NameOf(*each) == L"WILDWOOD_TRACKER") tracker = each;
    ASSERT_NE(tracker, nullptr);
    ASSERT_TRUE(tracker->CanAttack(false));
    game.GetTutorial()->withdrawCandidate = nullptr;

    // The person declares the Tracker with the reticule on it on a drawn table: the creature
    // declared becomes the lesson's withdraw candidate.
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    GFX::CCard model(*tracker, &presentation);
    GFX::TableEntity entity;
    entity.Set(&model, GFX::TableEntity::KIND_CARD);
    GFX::TableView& table = presentation.Table();
    const int32_t seatIndex = me->GetSeatIndex();
    table.GetReticule(seatIndex).MoveTo(&entity, 0.0f);
    TutorialControllerHooks controller(duel(game), &table, hooks, seatIndex);
    GFX::PlayerController pad(controller, &table);
    controller.SetController(&pad);
    ASSERT_EQ(controller.DeclarationStep(), 1);
    const GFX::ControllerSeat seat{seatIndex, me, 0, 0};
    // The scripted player declared it already: taken back first, for the person to declare.
    if (tracker->IsAttacking()) tracker->WithdrawFromCombat(nullptr, false);
    ASSERT_FALSE(tracker->IsAttacking());
    ASSERT_TRUE(controller.TableControl(seat, GFX::Control::FLOW_DECLARE_ATTACKER, 0.0f));
    ASSERT_TRUE(tracker->IsAttacking());
    EXPECT_EQ(game.GetTutorial()->withdrawCandidate, tracker);
    table.GetReticule(seatIndex).Detach(&entity);

    // The controller's finish press during the declaration: the lesson's attack check refuses.
    EXPECT_FALSE(controller.TutorialAllows(39, seat));
    TutorialAction& attack = *game.GetTutorial()->CurrentMainAction();
    ASSERT_NE(attack.errorBox, 0);
    ASSERT_TRUE(screen.Press(attack.errorBox));
    EXPECT_FALSE(tracker->IsAttacking()) << "the last pick is taken back";
    EXPECT_TRUE(duel(game).GetCombat().GetAttackers().empty());
    EXPECT_FALSE(game.GetTutorial()->TimerArmed());
    EXPECT_TRUE(screen.IsOpen(attack.box)) << "the attack prompt stays";

    // The candidate is the duel's creature: it goes with the duel.
    game.GetTutorial()->withdrawCandidate = tracker;
    game.LeaveDuel();
    for (int32_t i = 0; i < 5 && game.GetDuel(); ++i) game.RunTutorialFrame();
    EXPECT_EQ(game.GetDuel(), nullptr);
    EXPECT_EQ(game.GetTutorial()->withdrawCandidate, nullptr) << "no candidate outlives its duel";
}

// A lesson's `play` naming a target: that card (named in any case) shows the lesson's target
// prompt, no other does, and only the played card plays; once the lesson is over no card prompts.
TEST_F(GameTutorialTest, APlayWithATargetPromptsOnThatCardAlone)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    WriteLesson(108, R"(<actions>
        <waitfor step="STEP_MAIN_1"/>
        <play card="FOREST" target="wildwood_tracker" tag="P"/>
        <timer time="100" tag="END"/>
      </actions>)");
    ASSERT_TRUE(game.StartTutorialDuel(108, 7u)) << game.TutorialLoadError();
    ASSERT_TRUE(RunTo(game, TA_PLAY_CARD));
    TutorialHooks& hooks = *game.GetTutorialHooks();
    VOR::CPlayer* me = hooks.PlayerSeat();
    ASSERT_NE(me, nullptr);
    int32_t prompted = 0;
    for (VOR::CObject* card : me->GetHand()) {
        SCOPED_TRACE(card->GetId());
        EXPECT_EQ(hooks.ShowsTargetPrompt(*card), NameOf(*card) == L"WILDWOOD_TRACKER");
        EXPECT_EQ(hooks.WouldAllowPlay(*card), NameOf(*card) == L"FOREST");
        prompted += hooks.ShowsTargetPrompt(*card) ? 1 : 0;
    }
    EXPECT_GT(prompted, 0) << "the opening hand holds the tracker";
    game.GetTutorial()->Reset();
    for (VOR::CObject* card : me->GetHand()) {
        EXPECT_FALSE(hooks.ShowsTargetPrompt(*card));
        EXPECT_TRUE(hooks.WouldAllowPlay(*card));
    }
}

// The play press through the player controller on a drawn hand row, while a lesson's `play`
// names the Forest: the Forest's press goes on to the rules' play check (refused here, before the
// main phase, with the play error), any other card's is taken by the lesson and asks the rules
// nothing. A hand card's zoom is refused while the lesson's zoom switch is off.
TEST_F(GameTutorialTest, ThePlayPressOfTheHandRowAsksTheLessonFirst)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    WriteLesson(107, R"(<actions>
        <waitfor step="STEP_MAIN_1"/>
        <play card="FOREST" tag="P"/>
        <timer time="100" tag="END"/>
      </actions>)");
    ASSERT_TRUE(game.StartTutorialDuel(107, 7u)) << game.TutorialLoadError();
    ASSERT_TRUE(RunTo(game, TA_PLAY_CARD));
    game.RunTutorialFrame();
    TutorialHooks& lesson = *game.GetTutorialHooks();

    DrawnHandRow drawnRow;
    drawnRow.Make();
    if (HasFatalFailure()) return;
    auto [errors, presentation, drawn, me, row, forest, brute, table] = drawnRow.Parts();

    TutorialControllerHooks hooks(*drawn, &table, lesson);
    GFX::PlayerController controller(hooks, &table);
    const GFX::ControllerSeat seat{me->GetSeatIndex(), me, 0, 0};
    ASSERT_TRUE(row.Select(brute, 0.0f));
    EXPECT_TRUE(controller.OnControl(seat, GFX::Control::FLOW_PLAY, 0.0f)) << "the lesson takes the press";
    EXPECT_EQ(errors.count, 0) << "the rules were not asked";
    EXPECT_FALSE(row.requestFlag);
    EXPECT_EQ(row.PendingPlay(), nullptr);
    ASSERT_TRUE(row.Select(forest, 0.0f));
    EXPECT_FALSE(controller.OnControl(seat, GFX::Control::FLOW_PLAY, 0.0f)) << "not playable yet";
    EXPECT_EQ(errors.count, 1) << "the named card goes on to the rules' check";

    // The zoom requests on the hand row ask the lesson's zoom switch.
    hooks.AttachZoom(presentation);
    ASSERT_NE(hooks.Zoom(), nullptr);
    game.GetTutorial()->canZoom = false;
    ASSERT_TRUE(row.Select(brute, 0.0f));
    EXPECT_FALSE(hooks.Zoom()->AttemptToZoomInHandCard(*me, me));
    EXPECT_EQ(hooks.ZoomTrace()->LastResult(), GFX::ZR_FAILED_TUTORIAL_DENIED);
    game.GetTutorial()->canZoom = true;
    hooks.Zoom()->AttemptToZoomInHandCard(*me, me);
    EXPECT_NE(hooks.ZoomTrace()->LastResult(), GFX::ZR_FAILED_TUTORIAL_DENIED);
}

// The person's zooms that succeed are the lesson's zoom waits: a `zoomin` completes when its card
// is zoomed (another card's zoom and a zoom-out do nothing for it), a `zoomout` when a zoomed card
// is put back, a `lastactive` when the last-played display opens.
TEST_F(GameTutorialTest, ThePersonsZoomsCompleteTheLessonsZoomWaits)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    WriteLesson(109, R"(<actions>
        <waitfor step="STEP_MAIN_1"/>
        <zoomin card="RIDGE_BRUTE" tag="Z"/>
        <zoomout tag="U"/>
        <lastactive tag="L"/>
        <timer time="100" tag="END"/>
      </actions>)");
    ASSERT_TRUE(game.StartTutorialDuel(109, 9u)) << game.TutorialLoadError();
    ASSERT_TRUE(RunTo(game, TA_ZOOM_IN));
    game.RunTutorialFrame();
    TutorialHooks& lesson = *game.GetTutorialHooks();
    TutorialManager& manager = *game.GetTutorial();
    ASSERT_FALSE(manager.TimerArmed());

    DrawnHandRow drawnRow;
    drawnRow.Make();
    if (HasFatalFailure()) return;
    auto [errors, presentation, drawn, me, row, forest, brute, table] = drawnRow.Parts();
    TutorialControllerHooks hooks(*drawn, &table, lesson);
    hooks.AttachZoom(presentation);
    ASSERT_NE(hooks.Zoom(), nullptr);
    GFX::ZoomRequests& zoom = *hooks.Zoom();
    const auto zoomIn = [&](int32_t slot) {
        row.state = GFX::CardRow::STATE_HAND_HIGHLIGHTED;
        return row.Select(slot, 0.0f) && zoom.AttemptToZoomInHandCard(*me, me);
    };
    const auto zoomOut = [&] {
        row.state = GFX::CardRow::STATE_HAND_ZOOMED;
        return zoom.AttemptToZoomOutHandCard(*me, me);
    };
    ASSERT_TRUE(zoomIn(forest));
    EXPECT_FALSE(manager.TimerArmed()) << "another card";
    ASSERT_TRUE(zoomOut());
    EXPECT_FALSE(manager.TimerArmed()) << "no zoom-out asked for yet";
    game.GetTutorial()->canZoom = false;
    EXPECT_FALSE(zoomIn(brute)) << "the lesson's zoom switch";
    EXPECT_FALSE(manager.TimerArmed());
    game.GetTutorial()->canZoom = true;
    ASSERT_TRUE(zoomIn(brute));
    EXPECT_TRUE(manager.TimerArmed()) << "the named card zoomed";

    ASSERT_TRUE(RunTo(game, TA_ZOOM_OUT));
    game.RunTutorialFrame();
    ASSERT_FALSE(manager.TimerArmed());
    ASSERT_TRUE(zoomIn(brute));
    EXPECT_FALSE(manager.TimerArmed()) << "a zoom-in is no zoom-out";
    ASSERT_TRUE(zoomOut());
    EXPECT_TRUE(manager.TimerArmed()) << "the card put back";

    ASSERT_TRUE(RunTo(game, TA_LAST_ACTIVE));
    game.RunTutorialFrame();
    ASSERT_FALSE(manager.TimerArmed());
    hooks.LessonLastPlayedShown();
    EXPECT_TRUE(manager.TimerArmed()) << "the last-played display opened";
    ASSERT_TRUE(RunTo(game, TA_TIMED));
    EXPECT_EQ(errors.count, 0);
}

// A lesson's duel played by a person: the loaded duel's human seat becomes the person's seat on
// the presentation the duel plays to, with the lesson's controller hooks (the lesson deals the
// opening hand, so the seat holds nothing back); the table's fight follows the lesson; its start
// key pauses the lesson with the in-game menu and the next start press resumes it; the seat goes
// with the duel.
TEST_F(GameTutorialTest, ALessonsDuelSeatsThePersonWithTheLessonsControllerHooks)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    WriteLesson(108, R"(<actions>
        <waitfor step="STEP_MAIN_1"/>
        <timer time="100" tag="END"/>
      </actions>)");
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    EXPECT_FALSE(game.AttachLessonPersonSeat(presentation)) << "no lesson runs";
    game.SetMenuPersonPresentation(&presentation);
    game.SetMenuHumanSeat(GameOptions::HUMAN_SEAT_PERSON);
    ASSERT_TRUE(game.StartTutorialDuel(108, 5u)) << game.TutorialLoadError();
    for (int32_t i = 0; i < 600 && !game.GetDuel(); ++i) game.RunTutorialFrame();
    ASSERT_NE(game.GetDuel(), nullptr);
    GFX::PersonSeat* seat = game.MenuPersonSeat();
    ASSERT_NE(seat, nullptr);
    auto* hooks = dynamic_cast<TutorialControllerHooks*>(&seat->Hooks());
    ASSERT_NE(hooks, nullptr) << "the lesson's hooks";
    ASSERT_NE(hooks->Player(), nullptr);
    EXPECT_TRUE(hooks->Player()->IsLocalHuman());
    // The learner is this machine's player at the keyboard's controller, and the seat reads it.
    EXPECT_EQ(hooks->Player()->GetInputIndex(), MENU_PERSON_CONTROLLER);
    EXPECT_FALSE(hooks->Player()->HoldsPriority()) << "a lesson never waits on a held priority";
    EXPECT_FALSE(seat->HoldsDuel());
    EXPECT_FALSE(game.AttachLessonPersonSeat(presentation)) << "one seat at a time";
    for (int32_t i = 0; i < 50; ++i) game.RunTutorialFrame();
    EXPECT_NE(game.GetTutorial()->CurrentMainAction(), nullptr);
    // The table's fight under the lesson: Skip refused while it runs, held where a pause_combat
    // read the fight's state, let go when it unpauses.
    GFX::CombatPresenter& combat = presentation.Combat();
    EXPECT_TRUE(combat.TutorialRunning());
    EXPECT_FALSE(combat.TutorialHolds());
    EXPECT_EQ(game.GetTutorialPresentation()->ClashState(), combat.GetState());
    game.GetTutorial()->combatPaused = true;
    game.GetTutorial()->pausedClashState = combat.GetState();
    game.RunTutorialFrame();
    EXPECT_TRUE(combat.TutorialHolds());
    game.GetTutorial()->pausedClashState = combat.GetState() + 1;
    game.RunTutorialFrame();
    EXPECT_FALSE(combat.TutorialHolds()) << "held at another state";
    game.GetTutorial()->combatPaused = false;

    // The start key pauses the lesson with the in-game menu, open for the person (it holds the
    // duel as a menu duel's does); nothing shows a pause screen over a lesson, so the next start
    // press ends the pause, and that press does not pause again.
    std::unique_ptr<InGameMenu> ownMenu;
    if (InGameMenu::Get() == nullptr) ownMenu = std::make_unique<InGameMenu>();
    InGameMenu& menu = *InGameMenu::Get();
    EXPECT_FALSE(hooks->ResumeByStart(true)) << "nothing to resume";
    hooks->TogglePause(); // the controller's answer to a start press
    EXPECT_TRUE(menu.IsOpen());
    EXPECT_EQ(menu.GetPlayer(), hooks->Player());
    EXPECT_TRUE(hooks->Gate().paused) << "the seat's controller waits";
    for (int32_t i = 0; i < 10; ++i) game.RunTutorialFrame();
    EXPECT_TRUE(menu.IsOpen()) << "the pause lasts";
    EXPECT_FALSE(hooks->ResumeByStart(false));
    hooks->PauseSuppress() = false;
    EXPECT_TRUE(hooks->ResumeByStart(true));
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_FALSE(hooks->Gate().paused);
    EXPECT_TRUE(hooks->PauseSuppress());
    EXPECT_EQ(hooks->Pauses(), 2);
    game.LeaveDuel();
    for (int32_t i = 0; i < 5; ++i) game.RunTutorialFrame();
    EXPECT_EQ(game.GetDuel(), nullptr);
    EXPECT_EQ(game.MenuPersonSeat(), nullptr);
    EXPECT_FALSE(combat.TutorialRunning()) << "no lesson's fight after its duel";
    game.SetMenuHumanSeat(GameOptions::HUMAN_SEAT_DEFAULT);
    game.SetMenuPersonPresentation(nullptr);
}

} // namespace

namespace {

// Frames until the lesson has no action left (the scripted player acting), at most the limit;
// false with where it stood.
bool PlayToTheEnd(CGame& game, ScriptedPlayer& player, std::string& where, int32_t limit = 30 * 60 * 5)
{
    TutorialManager& lessons = *game.GetTutorial();
    for (int32_t frame = 0; frame < limit; ++frame) {
        game.RunTutorialFrame();
        if (!game.GetDuel()) continue;
        if (!lessons.CurrentMainAction()) return true;
        player.Act(game);
    }
    const TutorialAction* a = lessons.CurrentMainAction();
    const VOR::CTurnStructure& turn = game.GetDuel()->GetTurnStructure();
    where = "action " + std::to_string(lessons.Script()->currentIndex) + " (kind " + std::to_string(a ? a->kind : -1) +
            ") in step " + std::to_string(int(turn.GetStep())) + " of turn " + std::to_string(turn.GetTurnNumber());
    return false;
}

} // namespace

// A lesson never waits for good for what the duel has done already: a waitfor for the declare
// attackers step that is current as the person passes on from his main phase still sees the step
// (it is not skipped for the refusal to attack while the lesson waits), the person's creature is
// declared in it and the lesson plays to its end in that turn; a finish_main that becomes current
// after the person's turn passed on by itself (nothing left to play) completes at once, and a
// pass of the computer's does not complete it.
TEST_F(GameTutorialTest, ALessonDoesNotWaitForGoodForWhatTheDuelHasDone)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    const std::string firstTurn = R"(
        <waitfor step="STEP_MAIN_1"/>
        <play card="FOREST" tag="P"/>
        <play card="WILDWOOD_TRACKER" tag="P"/>
        <wait_for_stack_empty/>)";
    // Each case on its own: a failed assertion ends only its case, and its duel is left.
    const auto leave = [&] {
        if (!game.GetDuel()) return;
        game.LeaveDuel();
        game.RunTutorialFrame();
    };
    [&] {
        SCOPED_TRACE("the declare attackers step begins while its waitfor is current");
        WriteLesson(120, "<actions>" + firstTurn + R"(
            <waitfor step="STEP_END_OF_TURN"/>
            <waitfor step="STEP_MAIN_1"/>
            <ai_do_nothing/>
            <waitfor step="STEP_MAIN_2"/>
            <ai_do_nothing/>
            <waitfor step="STEP_MAIN_1"/>
            <waitfor step="STEP_DECLARE_ATTACKERS"/>
            <attack num_attackers="1" tag="A"/>
            <waitfor step="STEP_MAIN_2"/>
            <wingame/></actions>)");
        ASSERT_TRUE(game.StartTutorialDuel(120, 7u)) << game.TutorialLoadError();
        TutorialManager& lessons = *game.GetTutorial();
        ScriptedPlayer player;
        // Up to the wait for the declaration in the person's second turn, still in its main phase.
        bool waiting = false;
        for (int32_t frame = 0; frame < 30 * 60 && !waiting; ++frame) {
            game.RunTutorialFrame();
            player.Act(game);
            const TutorialAction* a = lessons.CurrentMainAction();
            waiting = game.GetDuel() && a && a->kind == TA_WAIT_FOR_STEP && a->step == VOR::STEP_DECLARE_ATTACKERS;
        }
        ASSERT_TRUE(waiting);
        VOR::CTurnStructure& turn = duel(game).GetTurnStructure();
        VOR::CPlayer* me = game.GetTutorialHooks()->PlayerSeat();
        ASSERT_EQ(turn.GetActiveTeam(), me->GetTeam());
        ASSERT_EQ(turn.GetStep(), VOR::STEP_MAIN_1);
        const int32_t turnNumber = turn.GetTurnNumber();
        // The person passes on (as his turn does by itself when nothing is left to play).
        me->FinishMain();
        ASSERT_TRUE(RunTo(game, TA_ATTACK, nullptr, 30 * 20)) << "the wait saw the declaration";
        EXPECT_EQ(turn.GetTurnNumber(), turnNumber);
        EXPECT_EQ(turn.GetStep(), VOR::STEP_DECLARE_ATTACKERS);
        std::string where;
        EXPECT_TRUE(PlayToTheEnd(game, player, where)) << "stalled at " << where;
        EXPECT_EQ(duel(game).GetWinner(), me->GetTeam());
        EXPECT_EQ(game.GetTutorialHooks()->ComputerSeat()->GetLifeTotal(), 19) << "the creature attacked";
    }();
    leave();
    [&] {
        SCOPED_TRACE("the person's turn passed on before the finish_main");
        WriteLesson(121, "<actions>" + firstTurn + R"(
            <timer time="0.5" tag="HOLD"/>
            <finish_main tag="F"/>
            <wingame/></actions>)");
        ASSERT_TRUE(game.StartTutorialDuel(121, 7u)) << game.TutorialLoadError();
        ScriptedPlayer player;
        ASSERT_TRUE(RunTo(game, TA_TIMED, &player));
        VOR::CTurnStructure& turn = duel(game).GetTurnStructure();
        VOR::CPlayer* me = game.GetTutorialHooks()->PlayerSeat();
        // His turn passes on by itself while the timer runs (nothing left to play).
        if (!me->HasPassed()) me->FinishMain();
        ASSERT_TRUE(me->HasPassed());
        ASSERT_TRUE(RunTo(game, TA_FINISH_MAIN));
        EXPECT_EQ(turn.GetActiveTeam(), me->GetTeam());
        ASSERT_EQ(turn.GetStep(), VOR::STEP_MAIN_1);
        // Done at once, in the person's own turn: the lesson goes on after the action's second.
        TutorialManager& lessons = *game.GetTutorial();
        for (int32_t frame = 0; frame < 3 && !lessons.TimerArmed(); ++frame) game.RunTutorialFrame();
        EXPECT_TRUE(lessons.TimerArmed()) << "the finish_main completed";
        EXPECT_EQ(turn.GetActiveTeam(), me->GetTeam());
        EXPECT_NE(turn.GetStep(), VOR::STEP_MAIN_2) << "for the main phase he passed, not by his next pass";
        ASSERT_TRUE(RunTo(game, TA_WIN_GAME, nullptr, 30 * 2));
        std::string where;
        EXPECT_TRUE(PlayToTheEnd(game, player, where)) << "stalled at " << where;
        EXPECT_EQ(duel(game).GetWinner(), me->GetTeam());
    }();
    leave();
    [&] {
        SCOPED_TRACE("another player's pass");
        WriteLesson(122, R"(<actions>
            <waitfor step="STEP_MAIN_1"/>
            <finish_main tag="F"/>
            <wingame/></actions>)");
        ASSERT_TRUE(game.StartTutorialDuel(122, 7u)) << game.TutorialLoadError();
        ASSERT_TRUE(RunTo(game, TA_FINISH_MAIN));
        game.RunTutorialFrame();
        VOR::CPlayer* me = game.GetTutorialHooks()->PlayerSeat();
        ASSERT_FALSE(me->HasPassed()) << "a land to play: no pass of his own yet";
        game.GetTutorialHooks()->ComputerSeat()->FinishMain();
        for (int32_t frame = 0; frame < 30 * 2; ++frame) game.RunTutorialFrame();
        ASSERT_NE(game.GetTutorial()->CurrentMainAction(), nullptr);
        EXPECT_EQ(game.GetTutorial()->CurrentMainAction()->kind, TA_FINISH_MAIN) << "the computer's pass ends nothing";
        ScriptedPlayer player;
        std::string where;
        EXPECT_TRUE(PlayToTheEnd(game, player, where)) << "stalled at " << where;
        EXPECT_EQ(duel(game).GetWinner(), me->GetTeam());
    }();
    leave();
}
