// Scripted duels of a person against the computer: seat 0 is a local human played through the
// person's seat (GFX::PersonSeat) from the keyboard, seat 1 the computer opponent (seeded,
// single-threaded), in a presented duel of our card set. Each script is a list of steps; a step
// names the key to press from what the rules show (or none), and is over when its check on the
// rules' state holds. While a step has no key to press the person passes with Space when the
// rules wait on them. The keys are our default bindings (Enter plays and keeps the hand, G takes
// a mulligan, Space continues, the arrows move, A attacks, B blocks).
#include "game/gfx/InputScript.h"
#include "game/gfx/PresentedBoard.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/MessageBoxFixture.h"

#include "engine/data/FileSystem.h"
#include "engine/input/InputTestSupport.h"
#include "game/gfx/controller/OurBindings.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The person: the local human of the first team.
VOR::CPlayer* LocalHuman(VOR::CDuel& duel)
{
    for (VOR::CPlayer* player : duel.GetPlayers())
        if (player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN && player->GetTeam() && player->GetTeam()->GetIndex() == 0)
            return player;
    return nullptr;
}

// The sounds the seat played, behind the controller's board hooks.
class SoundCounter : public GFX::IBoardHooks {
public:
    std::vector<int32_t> sounds;
    void PlaySound(int32_t id) override { sounds.push_back(id); }
};

struct Ctx {
    VOR::CDuel* duel = nullptr;
    GFX::CDuelPresentation* presentation = nullptr;
    GFX::PersonSeat* seat = nullptr;
    VOR::CPlayer* human = nullptr;
    VOR::CPlayer* computer = nullptr;
    int32_t seatIndex = 0;
    int64_t frame = 0;
    // What a script remembers between its steps.
    VOR::CObject* creature = nullptr;
    int32_t handAtStart = 0;
    int32_t blocksTried = 0;
    const GFX::TableEntity* pendingBlocker = nullptr; // the blocker chosen, waiting for its attacker
    int64_t lastPress = -100;
    int64_t upFrame = -1;
    int64_t askFrame = -1;
    std::vector<int32_t> prompts;                     // the declaration prompts seen before a press
    std::vector<std::pair<VOR::CObject*, bool>> able; // creatures and whether they could attack
    VOR::TargetItem chosen;
    VOR::CQueryMessageBox* question = nullptr;  // a question the script asks of the person
    GFX::HintManager* hints = nullptr;          // the duel's own boxes, when the script has them
    GFX::IHintServices* hintServices = nullptr; // their services (the readers' profiles)
    int32_t handSelected = -1;                  // the hand row's selection a step remembers
    const GFX::TableEntity* entity = nullptr;   // the reticule's entity a step remembers
    VOR::CObject* shown = nullptr;              // a card the seat was shown
    bool instructed = false;                    // an instruction box was seen

    GFX::TableView& Table() const { return presentation->Table(); }
    GFX::PersonSeatHooks& Hooks() const { return seat->Hooks(); }
    int32_t Step() const { return duel->GetTurnStructure().GetStep(); }
    bool HumanActive() const { return human->GetTeam() == duel->GetTurnStructure().GetActiveTeam(); }
    int32_t Declaring() const { return Hooks().DeclarationStep(); }
};

const std::string WAIT = "WAIT";
constexpr int32_t PAD_SLOT = 1;

// The control the seat's prompt shows on a control's button (group 0), -1 for none.
int32_t PromptOn(const Ctx& c, int32_t control)
{
    GFX::ControlPrompts& prompts = c.seat->Controller().Prompts();
    return prompts.ShownControl(prompts.Record(control).glyph, 0);
}

bool IsType(const VOR::CObject& object, int32_t type) { return object.HasCardType(type); }

int32_t CountOnBattlefield(const Ctx& c, const VOR::CPlayer& player, int32_t type)
{
    int32_t n = 0;
    if (const std::vector<VOR::CObject*>* field = c.duel->GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (const VOR::CObject* object : *field)
            if (object && object->GetController() == &player && IsType(*object, type)) ++n;
    return n;
}

// The human's main phase with nothing on the stack that waits for an answer.
bool HumanMain(const Ctx& c)
{
    const int32_t step = c.Step();
    return c.HumanActive() && (step == VOR::STEP_MAIN_1 || step == VOR::STEP_MAIN_2) && c.Declaring() == 0 &&
           c.human->CanFinishMain() && c.Hooks().OpenTargetQuery() == nullptr &&
           c.Table().GetSeatFocus(c.seatIndex).area == GFX::AREA_HAND;
}

bool Playable(const Ctx& c, VOR::CObject& object)
{
    return object.CheckPlayable(c.human, nullptr, false, false, false, nullptr, true) == GFX::CardRow::PLAYABLE;
}

// The key that moves the hand row's selection to the first playable card of a type, "PC_RETURN"
// once it is selected; "" when the hand holds none.
std::string SelectAndPlay(const Ctx& c, int32_t type)
{
    if (!HumanMain(c)) return "";
    GFX::CardRow& row = c.Table().GetHandRow(c.seatIndex);
    const std::vector<GFX::CCard*>& cards = row.Cards();
    for (int32_t i = 0; i < int32_t(cards.size()); ++i) {
        VOR::CObject& object = cards[size_t(i)]->Object();
        if (!IsType(object, type) || !Playable(c, object)) continue;
        if (i == row.selected) return "PC_RETURN";
        return i > row.selected ? "PC_RIGHT" : "PC_LEFT";
    }
    return "";
}

// Whether the rules wait on the human to go on (so that Space passes).
bool HumanMayPass(const Ctx& c)
{
    if (c.Hooks().MulliganOpen()) return false;
    const int32_t declaring = c.Declaring();
    if (declaring == 1) return c.HumanActive() && c.human->CanFinishDeclaringAttackers(true);
    if (declaring == 2) return !c.HumanActive() && c.human->CanFinishDeclaringBlockers(true);
    return c.human->CanInterrupt(true) || c.human->CanFinishMain();
}

// Lands and creatures, a creature first.
std::string Develop(const Ctx& c)
{
    const std::string creature = SelectAndPlay(c, VOR::CARD_TYPE_CREATURE);
    return creature.empty() ? SelectAndPlay(c, VOR::CARD_TYPE_LAND) : creature;
}

std::vector<VOR::CObject*> Creatures(const Ctx& c, const VOR::CPlayer& player)
{
    std::vector<VOR::CObject*> out;
    if (const std::vector<VOR::CObject*>* field = c.duel->GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (VOR::CObject* object : *field)
            if (object && object->GetController() == &player && IsType(*object, VOR::CARD_TYPE_CREATURE)) out.push_back(object);
    return out;
}

bool CanAttackNow(const Ctx& c, const VOR::CObject& creature)
{
    return creature.IsFreeToAttack() && creature.CanAttack(false) && creature.CanAttackPlayer(c.computer);
}

// A creature of the human that may block one of the attackers now.
bool HumanMayBlock(const Ctx& c)
{
    if (c.Declaring() != 2 || c.HumanActive()) return false;
    for (VOR::CObject* creature : Creatures(c, *c.human))
        if (GFX::CanDeclareBlocker(GFX::FactsOf(*creature, *c.human)) && creature->CanBlock(true) && GFX::FindAttackerToBlock(*creature))
            return true;
    return false;
}

struct Step {
    const char* name;
    std::function<std::string(Ctx&)> key; // the key to press now ("" none)
    std::function<bool(Ctx&)> done;
};

struct Script {
    const char* name;
    uint32_t seed;
    int64_t maxFrames;
    std::vector<Step> steps;
    // Run in the frame the last step is over, on the live duel; the computer concedes after it.
    std::function<void(Ctx&, const SoundCounter&)> check;
    // The opponent is the rules' simple seat policy on a second local seat instead of the
    // computer opponent.
    bool simpleOpponent = false;
    // The rules' message-box questions are shown as message boxes (our layouts) and answered
    // there by the person's keys.
    bool boxes = false;
    // The person plays with a pad (its record at input slot 1): Enter and Space are its A, the
    // hand's left and right its shoulders, G its C button.
    bool pad = false;
    // The duel's own boxes (the hint manager over our layouts): more-info and instruction boxes.
    bool hints = false;
    // A planar duel of the shipped plane deck.
    bool planar = false;
    // The person's player has a local input record (controller 0): the rules' hints have a
    // reader.
    bool localInput = false;
};

Step Keep()
{
    return {"keep the opening hand", [](Ctx&) { return std::string("PC_RETURN"); },
            [](Ctx& c) { return c.Hooks().MulliganDecided(); }};
}

class PersonSeatDuel : public gfx_test::InputDuelFixture {
protected:
    // Runs a script; the steps not reached are reported by name.
    void Run(const Script& script)
    {
        SCOPED_TRACE(script.name);
        VOR::CDuelConfig setup =
            VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                               script.simpleOpponent ? VOR::PLAYER_KIND_LOCAL_HUMAN : VOR::PLAYER_KIND_COMPUTER);
        if (script.planar) setup.gameType = VOR::GAME_TYPE_PLANAR;
        if (script.localInput) setup.teams[0].slots[0].localInfo = VOR::CPlayerLocalInfo::Create(0);
        VOR::CSimpleSeat simple;
        mb_test::Images images;
        mb_test::Services boxServices;
        GFX::LayoutContext layoutContext;
        layoutContext.images = &images;
        std::unique_ptr<GFX::MessageBoxManager> manager;
        std::unique_ptr<GFX::MessageBoxQueryPresentation> boxPresentation;
        GFX::IHintServices hintServices;
        std::unique_ptr<GFX::HintManager> hintManager;
        if (script.boxes || script.hints) {
            manager = std::make_unique<GFX::MessageBoxManager>(boxServices, layoutContext);
            mb_test::SetOurLayouts(*manager);
        }
        if (script.boxes) boxPresentation = std::make_unique<GFX::MessageBoxQueryPresentation>(*manager);
        if (script.hints) {
            hintManager = std::make_unique<GFX::HintManager>(*manager, hintServices);
            hintManager->Init();
        }
        Ctx c;
        c.hints = hintManager.get();
        c.hintServices = &hintServices;
        SoundCounter sounds;
        std::unique_ptr<GFX::PersonSeat> seat;
        gfx_test::InputScript input;
        size_t at = 0;
        bool checked = false;
        int64_t lastPress = -100;
        constexpr int64_t PERIOD = 6; // frames between two presses: 0.2 s
        // "A+B" presses both keys together; WAIT presses nothing and does not pass either.
        auto press = [&](const std::string& keys) {
            if (keys.empty() || keys == WAIT || c.frame - lastPress < PERIOD) return;
            lastPress = c.frame;
            c.lastPress = c.frame;
            size_t from = 0;
            while (from <= keys.size()) {
                const size_t plus = std::min(keys.find('+', from), keys.size());
                std::string key = keys.substr(from, plus - from);
                if (script.pad) {
                    static const std::map<std::string, std::string> buttons = {
                        {"PC_RETURN", "BUT_A"}, {"PC_SPACE", "R2"}, {"PC_RIGHT", "DPAD_RIGHT"}, {"PC_LEFT", "DPAD_LEFT"}, {"PC_G", "L2"}};
                    // A pad's own button name passes as it stands.
                    const bool own = key.rfind("DPAD_", 0) == 0 || key.rfind("BUT_", 0) == 0;
                    const auto button = buttons.find(key);
                    ASSERT_TRUE(own || button != buttons.end()) << key << " has no pad button here";
                    input.Tap(c.frame, PAD_SLOT, gfx_test::InputScript::DEVICE_PAD, own ? key : button->second);
                } else {
                    input.Tap(c.frame, 0, gfx_test::InputScript::DEVICE_KEY, key);
                }
                from = plus + 1;
            }
        };
        gfx_test::PresentedDuelHooks hooks;
        hooks.callerPlaysLocalSeats = true;
        hooks.holdUpdate = [&](VOR::CDuel&) {
            if (!seat) return true; // the seat is made on the first frame
            seat->BeforeUpdate();
            if (seat->HoldsDuel()) return true;
            if (script.simpleOpponent && !c.duel->IsGameOver()) {
                simple.Act(*c.duel, *c.computer);
                std::vector<VOR::CQueryBase*> open;
                for (const VOR::PendingQuery& entry : c.duel->GetQueryPool().GetPending())
                    if (entry.query->GetPlayer() == c.computer && !entry.query->IsAnswered() && !entry.query->IsCancelled() &&
                        !entry.query->IsSubmitted())
                        open.push_back(entry.query);
                for (VOR::CQueryBase* query : open)
                    VOR::CQueryAnswerer::AnswerWithDefault(*query);
            }
            return false;
        };
        hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
            if (!seat) {
                c.human = LocalHuman(duel);
                ASSERT_NE(c.human, nullptr);
                c.seatIndex = c.human->GetSeatIndex();
                for (VOR::CPlayer* player : duel.GetPlayers())
                    if (player != c.human) c.computer = player;
                seat = std::make_unique<GFX::PersonSeat>(duel, c.seatIndex, script.pad ? PAD_SLOT : 0);
                seat->Attach(presentation, 0, &sounds);
                if (hintManager) boxServices.players[c.seatIndex] = c.human;
                if (boxPresentation) {
                    VOR::QueryServices qs = duel.GetQueryPool().GetServices();
                    qs.presentation = boxPresentation.get();
                    duel.GetQueryPool().SetServices(qs);
                    seat->Hooks().SetBoxesPresented(true);
                    boxServices.players[c.seatIndex] = c.human;
                }
                c.duel = &duel;
                c.presentation = &presentation;
                c.seat = seat.get();
                c.handAtStart = int32_t(c.human->GetHand().size());
            }
            ++c.frame;
            while (at < script.steps.size() && script.steps[at].done(c))
                ++at;
            if (at == script.steps.size() && !checked) {
                checked = true;
                if (script.check) script.check(c, sounds);
                if (VOR::CTeam* team = c.computer->GetTeam(); team && !duel.IsGameOver()) team->LoseGame();
            }
            if (at < script.steps.size() && !duel.IsGameOver()) {
                const std::string key = script.steps[at].key(c);
                if (!key.empty()) press(key);
                else if (HumanMayPass(c)) press("PC_SPACE");
            }
            input.Apply(c.frame);
            input.DropBefore(c.frame);
        };
        hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation&, float now) {
            // A step that ends the duel is over in the duel's last frame.
            if (seat && duel.IsGameOver()) {
                while (at < script.steps.size() && script.steps[at].done(c))
                    ++at;
                if (at == script.steps.size() && !checked) {
                    checked = true;
                    if (script.check) script.check(c, sounds);
                }
            }
            // The seat leaves the presentation in the duel's last frame, while both are there.
            if (seat && (duel.IsGameOver() || c.frame >= script.maxFrames)) seat->Detach();
            if (!manager) return;
            boxServices.now = now;
            manager->Update();
            // The question goes before the duel does (its pool releases what is left).
            if (duel.IsGameOver() && c.question) {
                duel.GetQueryPool().Release(c.question);
                c.question = nullptr;
            }
        };
        const gfx_test::PresentedDuelRun run = Play(script.seed, script.maxFrames, hooks, &setup);
        ASSERT_TRUE(run.result.error.empty()) << run.result.error;
        ASSERT_TRUE(seat);
        ASSERT_EQ(at, script.steps.size()) << "not reached: " << script.steps[std::min(at, script.steps.size() - 1)].name
                                           << " (after " << c.frame << " frames, turn " << run.maxTurn << ")";
        EXPECT_TRUE(checked);
        EXPECT_FALSE(seat->Attached());
        if (hintManager) hintManager->Shutdown();
        if (manager) manager->Shutdown();
    }
};

TEST_F(PersonSeatDuel, OpeningHand)
{
    const Script scripts[] = {
        {"keep", 3, 200, {Keep()}, [](Ctx& c, const SoundCounter& sounds) {
             EXPECT_EQ(c.Hooks().MulligansTaken(), 0);
             EXPECT_EQ(int32_t(c.human->GetHand().size()), c.handAtStart);
             EXPECT_EQ(std::count(sounds.sounds.begin(), sounds.sounds.end(), GFX::PersonSeatHooks::SOUND_KEEP), 1);
         }},
        {"one mulligan, then keep", 3, 200, {{"take a mulligan", [](Ctx&) { return std::string("PC_G"); }, [](Ctx& c) { return c.Hooks().MulligansTaken() == 1; }}, Keep()}, [](Ctx& c, const SoundCounter& sounds) {
             EXPECT_EQ(int32_t(c.human->GetHand().size()), c.handAtStart - 1);
             EXPECT_EQ(std::count(sounds.sounds.begin(), sounds.sounds.end(), GFX::PersonSeatHooks::SOUND_MULLIGAN), 1);
         }},
    };
    for (const Script& script : scripts)
        Run(script);
}

TEST_F(PersonSeatDuel, TheRulesWaitOnTheUndecidedHand)
{
    // Nobody presses anything: the duel stays before its first turn's draw.
    const Script script{"no key", 3, 300, {{"wait", [](Ctx&) { return std::string(); }, [](Ctx&) { return false; }}}, nullptr};
    const VOR::CDuelConfig setup =
        VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_COMPUTER);
    std::unique_ptr<GFX::PersonSeat> seat;
    int32_t turns = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.callerPlaysLocalSeats = true;
    hooks.holdUpdate = [&](VOR::CDuel&) { return !seat || seat->HoldsDuel(); };
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        if (!seat) {
            seat = std::make_unique<GFX::PersonSeat>(duel, LocalHuman(duel)->GetSeatIndex(), 0);
            seat->Attach(presentation, 0);
        }
        turns = duel.GetTurnStructure().GetTurnNumber();
    };
    int64_t frames = 0;
    hooks.afterPresentation = [&](VOR::CDuel&, GFX::CDuelPresentation&, float) {
        if (++frames == 300) {
            EXPECT_TRUE(seat->Hooks().MulliganOpen());
            seat->Detach(); // while the presentation is there
        }
    };
    const gfx_test::PresentedDuelRun run = Play(3, 300, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_EQ(run.result.updates, 0);
    EXPECT_EQ(turns, 0);
    ASSERT_TRUE(seat);
    EXPECT_EQ(frames, 300);
    (void)script;
}

TEST_F(PersonSeatDuel, PlayAndCombat)
{
    const Script scripts[] = {
        {"play a land",
         3,
         3000,
         {Keep(),
          {"select a land and play it", [](Ctx& c) { return SelectAndPlay(c, VOR::CARD_TYPE_LAND); },
           [](Ctx& c) { return CountOnBattlefield(c, *c.human, VOR::CARD_TYPE_LAND) >= 1; }}},
         [](Ctx& c, const SoundCounter&) {
             EXPECT_EQ(CountOnBattlefield(c, *c.human, VOR::CARD_TYPE_LAND), 1);
             // In the first main phase of the person's first turn: the press that played did
             // not also pass.
             EXPECT_EQ(c.duel->GetTurnStructure().GetTurnNumber(), 0);
             EXPECT_EQ(c.Step(), VOR::STEP_MAIN_1);
         }},
        {"cast a creature and attack with it",
         1,
         20000,
         {Keep(),
          {"lands and a creature",
           [](Ctx& c) {
               const std::string creature = SelectAndPlay(c, VOR::CARD_TYPE_CREATURE);
               return creature.empty() ? SelectAndPlay(c, VOR::CARD_TYPE_LAND) : creature;
           },
           [](Ctx& c) { return CountOnBattlefield(c, *c.human, VOR::CARD_TYPE_CREATURE) >= 1; }},
          {"attack with the reticule's creature",
           [](Ctx& c) {
               if (c.Declaring() != 1 || !c.HumanActive()) return std::string();
               // The legend as the person sees it once the declaration took the seat to the table.
               if (c.Table().GetSeatFocus(c.seatIndex).area != GFX::AREA_TABLE) return WAIT;
               VOR::CObject* focused = GFX::FocusedObject(c.Table(), c.seatIndex);
               if (focused == nullptr || !focused->CanAttack(false)) return std::string();
               c.creature = focused;
               c.prompts.push_back(PromptOn(c, GFX::Control::FLOW_CHOOSE_ATTACKER));
               return std::string("PC_A");
           },
           [](Ctx& c) { return c.creature && c.creature->IsAttacking(); }},
          {"Shift+A on it withdraws it",
           [](Ctx& c) {
               GFX::TableEntity* entity = c.Table().FindEntityForCard(*c.creature);
               GFX::Reticule& reticule = c.Table().GetReticule(c.seatIndex);
               if (reticule.Current() != entity) { // the arrows' work, done directly
                   reticule.MoveTo(entity, 0.0f);
                   return WAIT;
               }
               c.prompts.push_back(PromptOn(c, GFX::Control::FLOW_WITHDRAW_ATTACKER));
               return std::string("PC_LSHIFT+PC_A");
           },
           [](Ctx& c) { return c.Declaring() == 1 && !c.creature->IsAttacking(); }}},
         [](Ctx& c, const SoundCounter&) {
             EXPECT_EQ(c.creature->GetController(), c.human);
             EXPECT_FALSE(c.seat->Controller().IsAllOutAttack(c.seatIndex));
             // The legend offered each press before it was made.
             EXPECT_NE(std::find(c.prompts.begin(), c.prompts.end(), GFX::Control::FLOW_CHOOSE_ATTACKER), c.prompts.end());
             EXPECT_NE(std::find(c.prompts.begin(), c.prompts.end(), GFX::Control::FLOW_WITHDRAW_ATTACKER), c.prompts.end());
         }},
    };
    for (const Script& script : scripts)
        Run(script);
    // The same land from a pad: A keeps, the shoulders move, A plays (and does not also continue).
    Script pad = scripts[0];
    pad.name = "play a land from a pad";
    pad.pad = true;
    Run(pad);
}

TEST_F(PersonSeatDuel, AttackAllAndBlocks)
{
    const Script scripts[] = {
        {"attack with all",
         3,
         40000,
         {Keep(),
          {"two creatures, one able to attack",
           [](Ctx& c) {
               if (c.Declaring() == 1) return std::string(); // no attack yet: pass
               return Develop(c);
           },
           [](Ctx& c) {
               if (c.Declaring() != 1 || !c.HumanActive()) return false;
               const std::vector<VOR::CObject*> creatures = Creatures(c, *c.human);
               return creatures.size() >= 2 && std::any_of(creatures.begin(), creatures.end(), [&](VOR::CObject* o) { return CanAttackNow(c, *o); });
           }},
          {"Ctrl+A",
           [](Ctx& c) {
               if (c.able.empty())
                   for (VOR::CObject* creature : Creatures(c, *c.human))
                       c.able.emplace_back(creature, CanAttackNow(c, *creature));
               return c.seat->Controller().IsAllOutAttack(c.seatIndex) ? WAIT : std::string("PC_LCONTROL+PC_A");
           },
           [](Ctx& c) {
               const int32_t withdrawAll = GFX::Control::FLOW_WITHDRAW_ALL;
               const int32_t glyph = c.seat->Controller().Prompts().Record(withdrawAll).glyph;
               return c.seat->Controller().IsAllOutAttack(c.seatIndex) && c.seat->Controller().Prompts().ShownControl(glyph, 0) == withdrawAll;
           }}},
         [](Ctx& c, const SoundCounter&) {
             ASSERT_GE(c.able.size(), 2u);
             for (const auto& [creature, able] : c.able)
                 EXPECT_EQ(creature->IsAttacking(), able) << "creature " << creature->GetId();
         }},
        {"block, then withdraw the blocker at its limit",
         5,
         60000,
         {Keep(),
          {"one creature, and the computer attacks",
           [](Ctx& c) {
               if (c.Declaring()) return std::string();
               if (!Creatures(c, *c.human).empty()) return SelectAndPlay(c, VOR::CARD_TYPE_LAND);
               return Develop(c);
           },
           [](Ctx& c) { return HumanMayBlock(c); }},
          {"B on a blocker",
           [](Ctx& c) {
               VOR::CObject* focused = GFX::FocusedObject(c.Table(), c.seatIndex);
               return focused && focused->GetController() == c.human ? std::string("PC_B") : WAIT;
           },
           [](Ctx& c) {
               const GFX::Reticule& reticule = c.Table().GetReticule(c.seatIndex);
               if (reticule.PendingBlocker() == nullptr) return false;
               c.pendingBlocker = reticule.PendingBlocker();
               return true;
           }},
          // The reticule went on to the attacker; Escape takes the choice back to the blocker.
          {"Escape cancels the block",
           [](Ctx& c) {
               if (c.frame - c.lastPress <= 6) return WAIT;
               return c.Table().GetReticule(c.seatIndex).Current() != c.pendingBlocker ? std::string("PC_ESC") : WAIT;
           },
           [](Ctx& c) {
               const GFX::Reticule& reticule = c.Table().GetReticule(c.seatIndex);
               return reticule.PendingBlocker() == nullptr && reticule.Current() == c.pendingBlocker &&
                      c.frame - c.lastPress > 3;
           }},
          {"B on the blocker again",
           [](Ctx& c) { return c.frame - c.lastPress > 6 ? std::string("PC_B") : WAIT; },
           [](Ctx& c) { return c.Table().GetReticule(c.seatIndex).PendingBlocker() != nullptr; }},
          {"B on the attacker",
           [](Ctx& c) {
               VOR::CObject* focused = GFX::FocusedObject(c.Table(), c.seatIndex);
               return focused && focused->IsAttacking() ? std::string("PC_B") : WAIT;
           },
           [](Ctx& c) {
               for (VOR::CObject* creature : Creatures(c, *c.human))
                   if (creature->IsBlocking()) {
                       c.creature = creature;
                       return true;
                   }
               return false;
           }},
          {"B again on the blocker at its limit does nothing",
           [](Ctx& c) {
               GFX::TableEntity* entity = c.Table().FindEntityForCard(*c.creature);
               GFX::Reticule& reticule = c.Table().GetReticule(c.seatIndex);
               if (reticule.Current() != entity) { // the arrows' work, done directly
                   reticule.MoveTo(entity, 0.0f);
                   return WAIT;
               }
               if (c.blocksTried >= 2) return WAIT;
               if (c.frame - c.lastPress <= 6) return WAIT;
               ++c.blocksTried;
               return std::string("PC_B");
           },
           [](Ctx& c) {
               if (c.blocksTried < 2 || c.frame - c.lastPress < 3) return false;
               EXPECT_TRUE(c.creature->IsBlocking());
               EXPECT_EQ(c.Table().GetReticule(c.seatIndex).PendingBlocker(), nullptr);
               return true;
           }},
          {"Shift+B withdraws it", [](Ctx&) { return std::string("PC_LSHIFT+PC_B"); }, [](Ctx& c) { return !c.creature->IsBlocking(); }}},
         [](Ctx& c, const SoundCounter&) {
             EXPECT_FALSE(c.creature->IsBlocking());
             EXPECT_TRUE(GFX::IsBlockerAtLimit(GFX::CombatFacts{.cardCombatState = 3, .blockedAttackers = 1}));
         }},
    };
    for (const Script& script : scripts)
        Run(script);
}

TEST_F(PersonSeatDuel, ATargetChosenOnTheTable)
{
    Script script{
        "a spell's target",
        3,
        60000,
        {Keep(),
         {"cast a spell that targets",
          [](Ctx& c) {
              std::string key = SelectAndPlay(c, VOR::CARD_TYPE_INSTANT);
              if (key.empty()) key = SelectAndPlay(c, VOR::CARD_TYPE_SORCERY);
              return key.empty() ? Develop(c) : key;
          },
          [](Ctx& c) { return c.Hooks().OpenTargetQuery() != nullptr; }},
         {"Enter on the reticule's candidate",
          [](Ctx& c) {
              VOR::CQueryTarget* query = c.Hooks().OpenTargetQuery();
              GFX::TableEntity* entity = c.Table().GetReticule(c.seatIndex).Current();
              // The open question's instructions are up, for it.
              const GFX::MessageBox* box = c.hints->InstructionBox();
              if (query && box) c.instructed = true;
              if (query == nullptr || entity == nullptr) return WAIT;
              c.chosen = VOR::TargetItem{GFX::FocusedObject(c.Table(), c.seatIndex), entity->card ? nullptr : entity->pileOwner};
              return query->IsCandidate(c.chosen) ? std::string("PC_RETURN") : WAIT;
          },
          [](Ctx& c) { return !c.chosen.IsEmpty() && c.Hooks().OpenTargetQuery() == nullptr; }},
         {"its instructions gone with it", [](Ctx&) { return WAIT; }, [](Ctx& c) { return c.hints->InstructionBox() == nullptr; }}},
        [](Ctx& c, const SoundCounter&) {
            EXPECT_FALSE(c.chosen.IsEmpty());
            EXPECT_TRUE(c.instructed) << "the target question's instructions were shown";
        }};
    script.hints = true;
    Run(script);
}

// The rules' hint box (passive: it holds none of the seat's keys) in the person's main phase:
// an arrow under it moves the hand's selection and leaves it up; Return (its OK) closes it and
// plays nothing; a second hint goes with Esc (do not show again), remembered in the reader's
// profile, without pausing; the next Return plays the selected card.
TEST_F(PersonSeatDuel, TheHintBoxTakesItsKeysAndLetsTheOthersThrough)
{
    constexpr int32_t KIND = 1; // play a land
    const auto showHint = [](Ctx& c) {
        if (c.hints->HintBoxOf(c.human) == nullptr) c.hints->ShowInGameHint(c.human->GetTeam(), KIND, false, false);
        c.handSelected = c.Table().GetHandRow(c.seatIndex).selected;
        c.handAtStart = int32_t(c.human->GetHand().size());
    };
    const auto hintUp = [](Ctx& c) { return c.hints->HintBoxOf(c.human) != nullptr; };
    Script script{
        "the hint box's keys",
        3,
        20000,
        {Keep(),
         {"a hint in the main phase",
          [&](Ctx& c) {
              if (!HumanMain(c) || c.human->GetHand().size() < 2) return std::string(); // passes on
              showHint(c);
              return WAIT;
          },
          hintUp},
         {"an arrow moves the hand under it",
          [](Ctx& c) { return c.frame - c.lastPress > 12 ? std::string("PC_RIGHT") : WAIT; },
          [](Ctx& c) { return c.Table().GetHandRow(c.seatIndex).selected != c.handSelected && c.hints->HintBoxOf(c.human); }},
         {"Return is its OK", [](Ctx& c) { return c.frame - c.lastPress > 12 ? std::string("PC_RETURN") : WAIT; },
          [](Ctx& c) { return c.hints->HintBoxOf(c.human) == nullptr; }},
         {"nothing was played by it",
          [](Ctx&) { return WAIT; },
          [](Ctx& c) {
              EXPECT_EQ(int32_t(c.human->GetHand().size()), c.handAtStart);
              return true;
          }},
         {"another hint", [&](Ctx& c) {
              showHint(c);
              return WAIT;
          },
          hintUp},
         {"Esc: do not show again", [](Ctx& c) { return c.frame - c.lastPress > 12 ? std::string("PC_ESC") : WAIT; }, [](Ctx& c) { return c.hints->HintBoxOf(c.human) == nullptr; }},
         {"remembered, not paused", [](Ctx&) { return WAIT; }, [](Ctx& c) {
              EXPECT_NE(c.hintServices->Profile(c.human)->seenHints & (uint64_t(1) << KIND), 0u);
              EXPECT_EQ(c.Hooks().Pauses(), 0);
              EXPECT_FALSE(c.hints->ShowInGameHint(c.human->GetTeam(), KIND, false, false)) << "not shown again";
              return true; }}},
        nullptr};
    script.hints = true;
    script.localInput = true;
    Run(script);
}

// A target chosen by the keys while the rules' hint box is up: the arrows move the reticule under
// it (the box stays), Return answers the box first (its OK), the next Return chooses the
// reticule's candidate.
TEST_F(PersonSeatDuel, ATargetChosenByTheKeysUnderTheHintBox)
{
    Script script{
        "a target under the hint box",
        3,
        60000,
        {Keep(),
         {"cast a spell that targets",
          [](Ctx& c) {
              std::string key = SelectAndPlay(c, VOR::CARD_TYPE_INSTANT);
              if (key.empty()) key = SelectAndPlay(c, VOR::CARD_TYPE_SORCERY);
              return key.empty() ? Develop(c) : key;
          },
          [](Ctx& c) { return c.Hooks().OpenTargetQuery() != nullptr; }},
         {"a hint comes up over the question",
          [](Ctx& c) {
              c.hints->ShowInGameHint(c.human->GetTeam(), 1, false, false);
              return WAIT;
          },
          [](Ctx& c) { return c.hints->HintBoxOf(c.human) != nullptr; }},
         {"an arrow moves the reticule under it",
          [](Ctx& c) {
              if (c.entity == nullptr) c.entity = c.Table().GetReticule(c.seatIndex).Current();
              if (c.frame - c.lastPress <= 12) return WAIT;
              return std::string(c.blocksTried++ % 2 == 0 ? "PC_RIGHT" : "PC_LEFT");
          },
          [](Ctx& c) {
              const GFX::TableEntity* now = c.Table().GetReticule(c.seatIndex).Current();
              return c.entity != nullptr && now != nullptr && now != c.entity && c.hints->HintBoxOf(c.human);
          }},
         {"Return answers the hint first",
          [](Ctx& c) { return c.frame - c.lastPress > 12 ? std::string("PC_RETURN") : WAIT; },
          [](Ctx& c) { return c.hints->HintBoxOf(c.human) == nullptr && c.Hooks().OpenTargetQuery() != nullptr; }},
         {"Return on the reticule's candidate",
          [](Ctx& c) {
              VOR::CQueryTarget* query = c.Hooks().OpenTargetQuery();
              GFX::TableEntity* entity = c.Table().GetReticule(c.seatIndex).Current();
              if (query == nullptr || entity == nullptr) return WAIT;
              c.chosen = VOR::TargetItem{GFX::FocusedObject(c.Table(), c.seatIndex), entity->card ? nullptr : entity->pileOwner};
              if (!query->IsCandidate(c.chosen)) return c.frame - c.lastPress > 12 ? std::string("PC_RIGHT") : WAIT;
              return c.frame - c.lastPress > 12 ? std::string("PC_RETURN") : WAIT;
          },
          [](Ctx& c) { return !c.chosen.IsEmpty() && c.Hooks().OpenTargetQuery() == nullptr; }}},
        [](Ctx& c, const SoundCounter&) { EXPECT_FALSE(c.chosen.IsEmpty()); }};
    script.hints = true;
    script.localInput = true;
    Run(script);
}

TEST_F(PersonSeatDuel, AWholeDuelOfLandsAndCreatures)
{
    // Play what can be played, attack with everything, continue; targets by Enter.
    bool over = false;
    const Script script{
        "a whole duel",
        3,
        100000,
        {Keep(),
         {"to the end",
          [](Ctx& c) {
              if (c.Hooks().OpenTargetQuery()) return std::string("PC_RETURN");
              if (c.Declaring() == 1 && c.HumanActive() && !c.seat->Controller().IsAllOutAttack(c.seatIndex))
                  return std::string("PC_LCONTROL+PC_A");
              return Develop(c);
          },
          [&over](Ctx& c) { return over = c.duel->IsGameOver() || c.duel->GetWinner() != nullptr; }}},
        nullptr};
    Run(script);
    EXPECT_TRUE(over);
}

TEST_F(PersonSeatDuel, UpOntoTheTableAndAHardDownBackIntoTheHand)
{
    const Script script{
        "up and down",
        3,
        3000,
        {Keep(),
         {"up from the hand",
          [](Ctx& c) {
              if (!HumanMain(c)) return std::string();
              c.upFrame = c.frame;
              return std::string("PC_UP");
          },
          [](Ctx& c) { return c.upFrame > 0 && c.Table().GetSeatFocus(c.seatIndex).area == GFX::AREA_TABLE; }},
         {"down until nothing is below",
          [](Ctx& c) { return c.frame - c.lastPress > 12 ? std::string("PC_DOWN") : WAIT; },
          [](Ctx& c) { return c.Table().GetSeatFocus(c.seatIndex).area == GFX::AREA_HAND; }}},
        [](Ctx& c, const SoundCounter&) {
            EXPECT_EQ(c.Table().GetHandRow(c.seatIndex).player, c.human);
            // Still the same main phase: the hand came back by the down, not by a step's end.
            EXPECT_TRUE(c.HumanActive());
            EXPECT_EQ(c.Step(), VOR::STEP_MAIN_1);
            EXPECT_EQ(c.duel->GetTurnStructure().GetTurnNumber(), 0);
        }};
    Run(script);
}

TEST_F(PersonSeatDuel, AMessageBoxQuestionAnsweredByKeys)
{
    // In the person's main phase the duel asks a question of three choices (layout 20): down,
    // then Enter on the second; the box takes the keys before the table does.
    Script script{
        "a question",
        3,
        3000,
        {Keep(),
         {"asked in the main phase",
          [](Ctx& c) {
              if (!HumanMain(c) || c.question) return HumanMain(c) ? WAIT : std::string();
              VOR::CQueryMessageBox* query = c.duel->GetQueryPool().AcquireMessageBoxQuery();
              query->Fill(*c.duel, nullptr, c.human, nullptr, nullptr, 0, 0);
              for (int32_t i = 0; i < 3; ++i) {
                  VOR::MessageBoxChoice choice;
                  choice.key = "CHOICE_" + std::to_string(i);
                  choice.text = L"Answer " + std::to_wstring(i);
                  query->CopyAnswer(choice, false);
              }
              query->SetAnswerRange(1, 1);
              query->SetCancellable(false);
              VOR::MessageBoxLayout shown;
              shown.layout = 20;
              shown.title = L"QUESTION";
              shown.body = L"Choose.";
              query->Build(&shown);
              c.question = query;
              c.askFrame = c.frame;
              return WAIT;
          },
          [](Ctx& c) {
              // Open, and settled after its opening (1.3 s).
              return c.question != nullptr && c.Hooks().HasOpenBoxFor(GFX::ControllerSeat{c.seatIndex, c.human, 0, 0}) &&
                     c.frame > c.askFrame + 40;
          }},
         {"down",
          [](Ctx& c) {
              if (c.upFrame >= 0) return WAIT;
              c.upFrame = c.frame;
              return std::string("PC_DOWN");
          },
          [](Ctx& c) { return c.upFrame > 0 && c.frame > c.upFrame + 20; }},
         {"Enter", [](Ctx& c) { return c.frame - c.lastPress > 20 ? std::string("PC_RETURN") : WAIT; },
          [](Ctx& c) { return c.question->IsAnswered(); }}},
        [](Ctx& c, const SoundCounter&) {
            EXPECT_EQ(c.question->GetAnswers(), (std::vector<int32_t>{1}));
            // The table saw none of it: the reticule did not move, nothing was played.
            EXPECT_EQ(c.Table().GetSeatFocus(c.seatIndex).area, GFX::AREA_HAND);
            EXPECT_EQ(CountOnBattlefield(c, *c.human, VOR::CARD_TYPE_LAND), 0);
            c.duel->GetQueryPool().Release(c.question);
            c.question = nullptr;
        }};
    script.boxes = true;
    Run(script);
}

} // namespace

// The played cards the seat keeps from the rules: a spell of the computer is the person's
// recently played card while it is on the stack, and Space lets it go (sounds 39 and 8, which
// nothing else plays) before it passes; every play goes to the played cards, whose newest the last-played key (L) shows; left
// and right step to the older card and back to the newest, L again closes the display.
TEST_F(PersonSeatDuel, TheRecentlyAndTheLastPlayedCards)
{
    VOR::CObject* newest = nullptr;
    VOR::CObject* older = nullptr;
    auto seatOf = [](const Ctx& c) { return GFX::ControllerSeat{c.seatIndex, c.human, 0, 0}; };
    auto shownLast = [](const Ctx& c) { return c.Hooks().LastPlayedCard(); };
    Script script{
        "the played cards",
        3,
        20000,
        {Keep(),
         {"a spell of the computer shown to the person", [](Ctx& c) { return Develop(c); },
          [&seatOf](Ctx& c) {
              c.shown = c.Hooks().RecentlyPlayedCard(seatOf(c));
              return c.shown != nullptr;
          }},
         {"Space lets it go",
          [](Ctx& c) { return c.frame - c.lastPress > 6 ? std::string("PC_SPACE") : WAIT; },
          [&seatOf](Ctx& c) {
              if (c.Hooks().RecentlyPlayedCard(seatOf(c)) != nullptr) return false;
              EXPECT_NE(c.shown->GetController(), c.human);
              return true;
          }},
         {"the person's main phase after plays of both sides", [](Ctx& c) { return Develop(c); },
          [](Ctx& c) {
              int32_t eligible = 0;
              for (const GFX::PlayedCardEntry& entry : c.presentation->Settings().playedCards.Entries())
                  if (entry.ability == nullptr && GFX::PlayedCardRing::IsEligible(entry)) ++eligible;
              return HumanMain(c) && eligible >= 2;
          }},
         {"L shows the newest played card",
          [](Ctx& c) { return c.frame - c.lastPress > 12 ? std::string("PC_L") : WAIT; },
          [&](Ctx& c) {
              newest = shownLast(c);
              if (newest == nullptr) return false;
              GFX::PlayedCardEntry entry;
              EXPECT_TRUE(c.presentation->Settings().StepPlayedCard(0, entry, nullptr));
              EXPECT_EQ(entry.card, newest);
              EXPECT_EQ(c.Hooks().LastPlayedSeat(), c.seatIndex);
              return true;
          }},
         {"left steps to an older card",
          [](Ctx& c) { return c.frame - c.lastPress > 30 ? std::string("PC_LEFT") : WAIT; },
          [&](Ctx& c) {
              older = shownLast(c);
              return older != nullptr && older != newest;
          }},
         {"right steps back to the newest",
          [](Ctx& c) { return c.frame - c.lastPress > 30 ? std::string("PC_RIGHT") : WAIT; },
          [&](Ctx& c) { return shownLast(c) == newest; }},
         {"I shows the shown card's more-info box",
          [](Ctx& c) { return c.frame - c.lastPress > 30 ? std::string("PC_I") : WAIT; },
          [](Ctx& c) { return c.hints->HasMoreInfoFor(c.human); }},
         // The box takes the seat's keys: the step comes as the display's arrow spot sends it.
         {"a step to an older card closes the box",
          [&](Ctx& c) {
              if (c.frame - c.lastPress > 30 && shownLast(c) == newest) {
                  c.lastPress = c.frame;
                  c.seat->Controller().OnControl(seatOf(c), GFX::Control::GAME_KBD_LEFT, 1.0f);
              }
              return WAIT;
          },
          [&](Ctx& c) {
              if (shownLast(c) == newest) return false;
              EXPECT_FALSE(c.hints->HasMoreInfoFor(c.human));
              return true;
          }},
         {"L again closes it", [](Ctx& c) { return c.frame - c.lastPress > 30 ? std::string("PC_L") : WAIT; },
          [&](Ctx& c) {
              if (shownLast(c) != nullptr || c.Hooks().LastPlayedSeat() != -1) return false;
              // The card went back: no longer zoomed for the seat, the table no longer zoomed.
              const GFX::CCard* model = c.presentation->FindCard(*newest);
              EXPECT_FALSE(model->placements[GFX::CCard::ZOOM_PLACEMENT].set);
              EXPECT_NE(c.Table().GetSeatView(c.seatIndex).code, GFX::TableView::STATE_TABLE_ZOOMED);
              return true;
          }}},
        [&older](Ctx& c, const SoundCounter& sounds) {
            ASSERT_NE(older, nullptr);
            // The dismissal's two sounds, in order.
            const auto at = std::find(sounds.sounds.begin(), sounds.sounds.end(), 39);
            ASSERT_NE(at, sounds.sounds.end());
            ASSERT_NE(at + 1, sounds.sounds.end());
            EXPECT_EQ(*(at + 1), 8);
            // Each side's last card is one it played.
            const GFX::GfxSettings& settings = c.presentation->Settings();
            for (const VOR::CPlayer* player : {c.human, c.computer}) {
                const VOR::CObject* last = settings.playerLastCard[size_t(player->GetSeatIndex() & 3)];
                ASSERT_NE(last, nullptr);
                EXPECT_EQ(last->GetOwner(), player);
            }
        }};
    script.hints = true;
    Run(script);
}

// The computer's spell takes the attention of the person's seat at rest (AREA_CRP) with the
// interrupt offered on T; T responds: the person holds the interrupt, the card is let go and the
// seat is back in its hand.
TEST_F(PersonSeatDuel, TheComputersSpellTakesTheSeatAndTRespondsToIt)
{
    auto seatOf = [](const Ctx& c) { return GFX::ControllerSeat{c.seatIndex, c.human, 0, 0}; };
    auto area = [](const Ctx& c) { return c.Table().GetSeatFocus(c.seatIndex).area; };
    const Script script{
        "a response to the computer's spell",
        3,
        20000,
        {Keep(),
         {"a spell of the computer shown, the seat looking at it", [](Ctx& c) { return Develop(c); },
          [&](Ctx& c) {
              c.shown = c.Hooks().RecentlyPlayedCard(seatOf(c));
              return c.shown != nullptr && area(c) == GFX::AREA_CRP && c.human->CanInterrupt(false);
          }},
         {"the interrupt offered", [](Ctx&) { return WAIT; },
          [](Ctx& c) { return PromptOn(c, GFX::Control::FLOW_INTERRUPT) == GFX::Control::FLOW_INTERRUPT; }},
         {"T responds", [](Ctx& c) { return c.frame - c.lastPress > 6 ? std::string("PC_T") : WAIT; },
          [&](Ctx& c) {
              if (c.Hooks().RecentlyPlayedCard(seatOf(c)) != nullptr) return false;
              EXPECT_EQ(c.duel->GetTurnStructure().GetInterruptHolder(), c.human);
              EXPECT_EQ(area(c), GFX::AREA_HAND);
              return true;
          }}},
        nullptr};
    Run(script);
}

// Enter on a table card with no question zooms it to its first ability: a land has none (its
// mana ability is not activated so), so nothing zooms and the zoom request records its refusal.
// Z zooms the land in (table code 24), X out (21) and Z in again, the more-info control then shows
// its more-info box; the more-info card is the zoomed table card, never before the zoom, never a
// hand card meanwhile.
TEST_F(PersonSeatDuel, TheFocusedTableCardActivatedZoomedAndItsMoreInfo)
{
    VOR::CObject* land = nullptr;
    int64_t stepFrom = 0;
    auto code = [](const Ctx& c) { return c.Table().GetSeatView(c.seatIndex).code; };
    auto moreInfoCard = [](const Ctx& c, int32_t handler) {
        return c.seat->Controller().MoreInfoCard(GFX::ControllerSeat{c.seatIndex, c.human, 0, 0}, handler);
    };
    Script script{
        "activate, zoom and more info",
        3,
        3000,
        {Keep(),
         {"a land played", [](Ctx& c) { return SelectAndPlay(c, VOR::CARD_TYPE_LAND); },
          [&land](Ctx& c) {
              if (const std::vector<VOR::CObject*>* field = c.duel->GetDuelZone(VOR::ZONE_BATTLEFIELD))
                  for (VOR::CObject* object : *field)
                      if (object->GetController() == c.human && IsType(*object, VOR::CARD_TYPE_LAND)) land = object;
              return land != nullptr && HumanMain(c);
          }},
         {"up onto the table", [](Ctx& c) { return c.frame - c.lastPress > 12 ? std::string("PC_UP") : WAIT; },
          [&](Ctx& c) {
              if (c.Table().GetSeatFocus(c.seatIndex).area != GFX::AREA_TABLE) return false;
              // The reticule put on the land (the navigation has its own tests).
              GFX::Reticule& reticule = c.Table().GetReticule(c.seatIndex);
              reticule.SetPending(nullptr);
              reticule.MoveTo(c.Table().FindEntityForCard(*land), 0.0f);
              stepFrom = c.frame;
              return true;
          }},
         {"Enter finds no ability to zoom to",
          [&](Ctx& c) { return c.lastPress < stepFrom && c.frame - c.lastPress > 20 ? std::string("PC_RETURN") : WAIT; },
          [&](Ctx& c) {
              if (c.lastPress < stepFrom || c.frame < c.lastPress + 10) return false;
              EXPECT_EQ(c.Hooks().ZoomTrace()->LastResult(), GFX::ZR_FAILED);
              EXPECT_NE(code(c), GFX::TableView::STATE_TABLE_ZOOMED);
              EXPECT_EQ(moreInfoCard(c, GFX::PlayerController::HUD_MORE_INFO_TABLE), nullptr) << "not zoomed";
              return true;
          }},
         {"Z zooms it in", [](Ctx& c) { return c.frame - c.lastPress > 20 ? std::string("PC_Z") : WAIT; },
          [&](Ctx& c) {
              if (code(c) != GFX::TableView::STATE_TABLE_ZOOMED) return false;
              EXPECT_EQ(moreInfoCard(c, GFX::PlayerController::HUD_MORE_INFO_TABLE), land);
              EXPECT_EQ(moreInfoCard(c, GFX::PlayerController::HUD_MORE_INFO_HAND), nullptr);
              return true;
          }},
         {"X zooms it out", [](Ctx& c) { return c.frame - c.lastPress > 20 ? std::string("PC_X") : WAIT; },
          [&](Ctx& c) { return code(c) == GFX::TableView::STATE_TABLE_HIGHLIGHTED; }},
         {"Z zooms it in again", [](Ctx& c) { return c.frame - c.lastPress > 20 ? std::string("PC_Z") : WAIT; },
          [&](Ctx& c) { return code(c) == GFX::TableView::STATE_TABLE_ZOOMED; }},
         {"I shows its more-info box", [](Ctx& c) { return c.frame - c.lastPress > 20 ? std::string("PC_I") : WAIT; },
          [](Ctx& c) { return c.hints->HasMoreInfoFor(c.human); }}},
        [&land](Ctx& c, const SoundCounter& sounds) {
            ASSERT_NE(land, nullptr);
            for (int32_t sound : {GFX::ZoomRequests::SOUND_ZOOM_IN, GFX::ZoomRequests::SOUND_ZOOM_OUT})
                EXPECT_TRUE(std::find(sounds.sounds.begin(), sounds.sounds.end(), sound) != sounds.sounds.end()) << sound;
            EXPECT_EQ(CountOnBattlefield(c, *c.human, VOR::CARD_TYPE_LAND), 1) << "nothing else played";
        }};
    script.hints = true;
    Run(script);
}

TEST_F(PersonSeatDuel, TheGraveyardBrowsedByYAndTheDuelConcededByCtrlQ)
{
    // Y opens the seat's zone browser on its graveyard (a card discarded for it) and closes it
    // again, the seat's attention back in the hand; Ctrl+Q concedes: the computer wins.
    VOR::CObject* discarded = nullptr;
    const Script script{
        "browse and concede",
        3,
        3000,
        {Keep(),
         {"a card discarded, then Y",
          [&discarded](Ctx& c) {
              if (!HumanMain(c)) return std::string();
              if (discarded == nullptr && !c.human->GetHand().empty()) {
                  discarded = c.human->GetHand().front();
                  discarded->Discard();
                  return WAIT;
              }
              return c.frame - c.lastPress > 12 ? std::string("PC_Y") : WAIT;
          },
          [](Ctx& c) {
              return c.Table().GetSeatFocus(c.seatIndex).area == GFX::AREA_BROWSER &&
                     c.presentation->ZoneBrowser().IsOpen(*c.human);
          }},
         {"Y again closes it",
          [](Ctx& c) { return c.frame - c.lastPress > 12 ? std::string("PC_Y") : WAIT; },
          [](Ctx& c) {
              return !c.presentation->ZoneBrowser().IsOpen(*c.human) &&
                     c.Table().GetSeatFocus(c.seatIndex).area == GFX::AREA_HAND;
          }},
         {"Ctrl+Q concedes",
          [](Ctx& c) { return c.frame - c.lastPress > 12 ? std::string("PC_LCONTROL+PC_Q") : WAIT; },
          [](Ctx& c) { return c.duel->IsGameOver() || c.duel->GetWinner() != nullptr; }}},
        [&discarded](Ctx& c, const SoundCounter&) {
            ASSERT_NE(discarded, nullptr);
            EXPECT_EQ(discarded->GetZone(), VOR::ZONE_GRAVEYARD);
            EXPECT_TRUE(c.human->GetTeam()->IsEliminated() || c.duel->GetWinner() == c.computer->GetTeam())
                << "the person's team lost";
        }};
    Run(script);
}

// In a planar duel the plane deck lies before the planar controller and the active plane on top
// of it, both entities of the table: the person goes up onto the table, the arrows take the
// reticule to the plane, the legend offers the roll on the pad's X, and R (a pad's X) rolls it —
// the first roll of a turn is free.
Script PlanarRollScript(const GFX::TableEntity*& plane, bool pad)
{
    auto reticuleEntity = [](const Ctx& c) { return c.Table().GetReticule(c.seatIndex).Current(); };
    const std::string roll = pad ? "BUT_D" : "PC_R"; // the pad's X
    // The arrow keys, or the pad's d-pad.
    auto arrow = [pad](const char* key) { return pad ? std::string("DPAD_") + (key + 3) : std::string(key); };
    Script script{
        pad ? "roll the planar die from a pad" : "roll the planar die",
        3,
        6000,
        {Keep(),
         {"the plane and the plane deck on the table",
          [](Ctx&) { return std::string(); },
          [&plane](Ctx& c) {
              if (!HumanMain(c) || c.duel->GetActivePlane() == nullptr) return false;
              const VOR::CObject& active = *c.duel->GetActivePlane();
              // The table's entities come with the frame's refresh after the plane turned up.
              plane = c.Table().FindEntityForCard(active);
              const GFX::TableEntity* deck = c.Table().FindPlaneDeck();
              if (plane == nullptr || deck == nullptr || c.frame < 2) return false;
              EXPECT_EQ(c.Table().FindActivePlane(*c.duel), plane);
              EXPECT_EQ(plane->kind, GFX::TableEntity::KIND_CARD);
              EXPECT_EQ(deck->pileKind, GFX::TableEntity::PILE_PLANE_DECK);
              EXPECT_EQ(deck->pileOwner, c.duel->GetPlanarController()) << "the deck follows the planar controller";
              EXPECT_FALSE(deck->cards.empty());
              for (const GFX::CCard* card : deck->cards) EXPECT_EQ(card->Object().GetZone(), VOR::ZONE_PLANE_DECK);
              std::vector<GFX::TableEntity*> all;
              c.Table().CollectEntities(all);
              EXPECT_NE(std::find(all.begin(), all.end(), plane), all.end());
              EXPECT_NE(std::find(all.begin(), all.end(), deck), all.end());
              // Laid out face up at the planar controller's seat, on top of the deck.
              const GFX::CardPlacement& placed = plane->card->placements[GFX::CCard::TABLE_PLACEMENT];
              EXPECT_TRUE(placed.set);
              EXPECT_EQ(placed.seat, c.duel->GetPlanarController()->GetGlobalIndex());
              EXPECT_GT(plane->card->Position().y, deck->cards.front()->Position().y);
              return true;
          }},
         {"up onto the table", [arrow](Ctx& c) { return c.frame - c.lastPress > 12 ? arrow("PC_UP") : WAIT; },
          [](Ctx& c) { return c.Table().GetSeatFocus(c.seatIndex).area == GFX::AREA_TABLE; }},
         {"the arrows to the plane",
          [&plane, reticuleEntity, arrow](Ctx& c) {
              if (c.frame - c.lastPress <= 12) return WAIT;
              if (c.Table().GetSeatFocus(c.seatIndex).area != GFX::AREA_TABLE) return arrow("PC_UP");
              const GFX::TableEntity* at = reticuleEntity(c);
              const GFX::CCard* from = at == nullptr ? nullptr : at->card        ? at->card
                                                             : at->cards.empty() ? nullptr
                                                                                 : at->cards.front();
              if (from == nullptr) return arrow("PC_UP");
              // Toward the plane as the seat sees the table: across its edge, or in toward the middle.
              const float dx = plane->card->Position().x - from->Position().x;
              const float dz = plane->card->Position().z - from->Position().z;
              const float radians = c.Table().GetSeatView(c.seatIndex).cameraAngle * 3.14159265f / 180.0f;
              const float across = std::cos(radians) * dx + std::sin(radians) * dz;
              const float inward = -std::sin(radians) * dx + std::cos(radians) * dz;
              if (std::fabs(across) >= std::fabs(inward)) return arrow(across > 0.0f ? "PC_RIGHT" : "PC_LEFT");
              return arrow(inward > 0.0f ? "PC_UP" : "PC_DOWN");
          },
          [&plane, reticuleEntity](Ctx& c) {
              const GFX::TableEntity* at = reticuleEntity(c);
              return at == plane && !c.Table().GetReticule(c.seatIndex).MovePending();
          }},
         {"the legend offers the roll on Y", [](Ctx&) { return std::string(); },
          [](Ctx& c) {
              const GFX::ControlPrompts& prompts = c.seat->Controller().Prompts();
              EXPECT_EQ(prompts.Record(GFX::Control::GAME_ROLL_DICE).glyph, GFX::GLYPH_X);
              return PromptOn(c, GFX::Control::GAME_ROLL_DICE) == GFX::Control::GAME_ROLL_DICE;
          }},
         {"R or X rolls the die", [roll](Ctx& c) { return c.frame - c.lastPress > 12 ? roll : WAIT; },
          [](Ctx& c) {
              if (c.human->GetPlanarDieRollCount() != 1) return false;
              EXPECT_GE(c.human->GetLastPlanarDieRoll(), VOR::CPlayer::PLANAR_BLANK);
              EXPECT_LE(c.human->GetLastPlanarDieRoll(), VOR::CPlayer::PLANAR_RIFTWALK);
              EXPECT_EQ(c.duel->GetTurnStructure().GetTurnNumber(), 0) << "in the person's first turn";
              return true;
          }},
         {"the deck and the plane go over to the computer with its turn", [](Ctx&) { return std::string(); },
          [](Ctx& c) {
              const GFX::TableEntity* deck = c.Table().FindPlaneDeck();
              const GFX::TableEntity* active = c.Table().FindActivePlane(*c.duel);
              if (c.HumanActive() || deck == nullptr || active == nullptr || deck->pileOwner != c.computer) return false;
              return active->card->placements[GFX::CCard::TABLE_PLACEMENT].seat == c.computer->GetGlobalIndex();
          }}},
        {}};
    script.planar = true;
    script.pad = pad;
    return script;
}

TEST_F(PersonSeatDuel, TheArrowsReachThePlaneAndRRollsThePlanarDie)
{
    const GFX::TableEntity* plane = nullptr;
    for (bool pad : {false, true}) {
        plane = nullptr;
        Run(PlanarRollScript(plane, pad));
        if (HasFatalFailure()) return;
    }
}
