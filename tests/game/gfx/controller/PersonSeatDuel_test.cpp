// Scripted duels of a person against the computer: seat 0 is a local human played through the
// person's seat (GFX::PersonSeat) from the keyboard, seat 1 the computer opponent (seeded,
// single-threaded), in a presented duel of our card set. Each script is a list of steps; a step
// names the key to press from what the rules show (or none), and is over when its check on the
// rules' state holds. While a step has no key to press the person passes with Space when the
// rules wait on them. The keys are our default bindings (Enter plays and keeps the hand, G takes
// a mulligan, Space continues, the arrows move, A attacks, B blocks).
#include "game/gfx/InputScript.h"
#include "game/gfx/PresentedDuel.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/PersonSeat.h"

#include "engine/data/FileSystem.h"
#include "engine/input/InputTestSupport.h"
#include "game/gfx/controller/OurBindings.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Team.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A sanitizer build's leak check: SDL's input start keeps its desktop-bus connection to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

VOR::CPlayer* LocalHuman(VOR::CDuel& duel)
{
    for (VOR::CPlayer* player : duel.GetPlayers())
        if (player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN) return player;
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

    GFX::TableView& Table() const { return presentation->Table(); }
    GFX::PersonSeatHooks& Hooks() const { return seat->Hooks(); }
    int32_t Step() const { return duel->GetTurnStructure().GetStep(); }
    bool HumanActive() const { return human->GetTeam() == duel->GetTurnStructure().GetActiveTeam(); }
    int32_t Declaring() const { return Hooks().DeclarationStep(); }
};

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
};

Step Keep()
{
    return {"keep the opening hand", [](Ctx&) { return std::string("PC_RETURN"); },
            [](Ctx& c) { return c.Hooks().MulliganDecided(); }};
}

class PersonSeatDuel : public gfx_test::PresentedDuelFixture {
protected:
    void SetUp() override
    {
        PresentedDuelFixture::SetUp();
        inputtest::UseDummyVideo();
        ASSERT_TRUE(qv_Input_Initialise());
        ASSERT_TRUE(gfx_test::LoadOurBindings());
    }
    void TearDown() override
    {
        qv_Control_Shutdown();
        qv_Input_Shutdown();
        PresentedDuelFixture::TearDown();
    }

    // Runs a script; the steps not reached are reported by name.
    void Run(const Script& script)
    {
        SCOPED_TRACE(script.name);
        const VOR::CDuelConfig setup =
            VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_COMPUTER);
        Ctx c;
        SoundCounter sounds;
        std::unique_ptr<GFX::PersonSeat> seat;
        gfx_test::InputScript input;
        size_t at = 0;
        bool checked = false;
        int64_t lastPress = -100;
        constexpr int64_t PERIOD = 6; // frames between two presses: 0.2 s
        auto press = [&](const std::string& key) {
            if (key.empty() || c.frame - lastPress < PERIOD) return;
            lastPress = c.frame;
            input.Tap(c.frame, 0, gfx_test::InputScript::DEVICE_KEY, key);
        };
        gfx_test::PresentedDuelHooks hooks;
        hooks.callerPlaysLocalSeats = true;
        hooks.holdUpdate = [&](VOR::CDuel&) {
            if (!seat) return true; // the seat is made on the first frame
            seat->BeforeUpdate();
            return seat->HoldsDuel();
        };
        hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
            if (!seat) {
                c.human = LocalHuman(duel);
                ASSERT_NE(c.human, nullptr);
                c.seatIndex = c.human->GetSeatIndex();
                for (VOR::CPlayer* player : duel.GetPlayers())
                    if (player != c.human) c.computer = player;
                seat = std::make_unique<GFX::PersonSeat>(duel, c.seatIndex, 0);
                seat->Attach(presentation, 0, &sounds);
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
                if (VOR::CTeam* team = c.computer->GetTeam()) team->LoseGame();
            }
            if (at < script.steps.size() && !duel.IsGameOver()) {
                const std::string key = script.steps[at].key(c);
                if (!key.empty()) press(key);
                else if (HumanMayPass(c)) press("PC_SPACE");
            }
            if (std::getenv("PERSON_TRACE") && c.frame % 200 == 0)
                std::printf("frame %lld step %d active %d declaring %d finishMain %d interrupt %d area %d held %d hand %zu sel %d query %d\n",
                            (long long)c.frame, c.Step(), c.HumanActive(), c.Declaring(), c.human->CanFinishMain(),
                            c.human->CanInterrupt(true), c.Table().GetSeatFocus(c.seatIndex).area, seat->HoldsDuel(),
                            c.human->GetHand().size(), c.Table().GetHandRow(c.seatIndex).selected, c.Hooks().QueryAskerSeat());
            if (std::getenv("PERSON_TRACE") && c.frame % 200 == 0) {
                VOR::CObject* focused = GFX::FocusedObject(c.Table(), c.seatIndex);
                std::printf("  pending %zu finishAtt %d mode %d focused %p canAttack %d pause %d lands %d creatures %d\n",
                            c.duel->GetQueryPool().GetPending().size(), c.human->CanFinishDeclaringAttackers(true),
                            c.human->GetDeclarationMode(), (void*)focused, focused ? focused->CanAttack(false) : -1,
                            c.duel->IsPresentationPauseRunning(), CountOnBattlefield(c, *c.human, VOR::CARD_TYPE_LAND),
                            CountOnBattlefield(c, *c.human, VOR::CARD_TYPE_CREATURE));
                for (const VOR::PendingQuery& q : c.duel->GetQueryPool().GetPending())
                    std::printf("  query kind %d of %s\n", q.kind, q.query->GetPlayer() == c.human ? "human" : "computer");
            }
            input.Apply(c.frame);
            input.DropBefore(c.frame);
        };
        const gfx_test::PresentedDuelRun run = Play(script.seed, script.maxFrames, hooks, &setup);
        ASSERT_TRUE(run.result.error.empty()) << run.result.error;
        ASSERT_TRUE(seat);
        ASSERT_EQ(at, script.steps.size()) << "not reached: " << script.steps[std::min(at, script.steps.size() - 1)].name
                                           << " (after " << c.frame << " frames, turn " << run.maxTurn << ")";
        EXPECT_TRUE(checked);
        seat->Detach();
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
        {"one mulligan, then keep",
         3,
         200,
         {{"take a mulligan", [](Ctx&) { return std::string("PC_G"); }, [](Ctx& c) { return c.Hooks().MulligansTaken() == 1; }},
          Keep()},
         [](Ctx& c, const SoundCounter& sounds) {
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
    const gfx_test::PresentedDuelRun run = Play(3, 300, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_EQ(run.result.updates, 0);
    EXPECT_EQ(turns, 0);
    ASSERT_TRUE(seat);
    EXPECT_TRUE(seat->Hooks().MulliganOpen());
    seat->Detach();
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
         }},
        {"cast a creature and attack with it",
         3,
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
               VOR::CObject* focused = GFX::FocusedObject(c.Table(), c.seatIndex);
               if (focused == nullptr || !focused->CanAttack(false)) return std::string();
               c.creature = focused;
               return std::string("PC_A");
           },
           [](Ctx& c) { return c.creature && c.creature->IsAttacking(); }}},
         [](Ctx& c, const SoundCounter&) {
             ASSERT_NE(c.creature, nullptr);
             EXPECT_EQ(c.creature->GetController(), c.human);
         }},
    };
    for (const Script& script : scripts)
        Run(script);
}

} // namespace
