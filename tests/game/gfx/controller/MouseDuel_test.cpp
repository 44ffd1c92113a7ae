// A whole duel played with the mouse only: seat 0 is a person's seat (GFX::PersonSeat), seat 1
// the seeded computer opponent, in a presented duel of our card set. Every frame the test's
// screen projects the cards — the person's hand row along the bottom, each table entity's card
// by its position on the table into the upper part — and a continue button of the HUD (hot spot
// 39, kind 9) in the top right corner; the test person writes the cursor and the buttons into
// the pointer record and the seat's late mouse pass turns them into plays. Lands and creatures
// are dragged from the hand, a spell that targets is clicked and then its target, attackers and
// blockers are clicked, and the continue button passes. Only the opening hand is kept through
// the seat's hook (its box registers no hot spots without a screen).
#include "game/gfx/PresentedDuel.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/settings/Hotspots.h"

#include "engine/input/InputTestSupport.h"
#include "game/gfx/controller/OurBindings.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

// A sanitizer build's leak check: SDL's input start keeps its desktop-bus connection to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr float SCREEN_W = 1280.0f, SCREEN_H = 720.0f;
constexpr float HAND_Y = 660.0f, HAND_STEP = 70.0f, HAND_HALF_W = 30.0f, HAND_HALF_H = 45.0f;
constexpr float TABLE_LEFT = 80.0f, TABLE_TOP = 80.0f, TABLE_RIGHT = 1100.0f, TABLE_BOTTOM = 560.0f;
constexpr float BOX_HALF = 20.0f;

// The test's screen: where each card and the continue button show this frame.
class Screen : public GFX::IPickSources {
public:
    struct Box {
        float x = 0.0f, y = 0.0f;
        VOR::CObject* card = nullptr;        // a hand card
        GFX::TableEntity* entity = nullptr; // a table entity
    };

    Screen()
    {
        m_continue.registered = m_continue.active = true;
        m_continue.id = 39;
        m_continue.kind = 9;
        m_continue.left = m_continue.x = SCREEN_W - 120.0f;
        m_continue.top = m_continue.y = 20.0f;
        m_continue.width = 100.0f;
        m_continue.height = 40.0f;
    }

    void Project(GFX::TableView& table, int32_t seat)
    {
        m_boxes.clear();
        const std::vector<GFX::CCard*>& hand = table.GetHandRow(seat).Cards();
        for (size_t i = 0; i < hand.size(); ++i)
            m_boxes.push_back({60.0f + HAND_STEP * float(i), HAND_Y, &hand[i]->Object(), nullptr});
        // The table seen from above, fitted into its part of the screen.
        m_entities.clear();
        table.CollectEntities(m_entities);
        float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX;
        std::vector<std::pair<GFX::TableEntity*, qvV3>> placed;
        for (GFX::TableEntity* entity : m_entities) {
            const GFX::CCard* card = entity->card ? entity->card : (entity->cards.empty() ? nullptr : entity->cards.front());
            if (entity->kind == GFX::TableEntity::KIND_EMPTY || card == nullptr) continue;
            const qvV3 p = card->Position();
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
            placed.push_back({entity, p});
        }
        const float sx = maxX > minX ? (TABLE_RIGHT - TABLE_LEFT) / (maxX - minX) : 1.0f;
        const float sz = maxZ > minZ ? (TABLE_BOTTOM - TABLE_TOP) / (maxZ - minZ) : 1.0f;
        for (const auto& [entity, p] : placed)
            m_boxes.push_back({TABLE_LEFT + (p.x - minX) * sx, TABLE_BOTTOM - (p.z - minZ) * sz, nullptr, entity});
    }

    // The point of a hand card or an entity (false: not on screen, or another box covers it).
    bool PointOf(const VOR::CObject* card, const GFX::TableEntity* entity, float& x, float& y) const
    {
        for (const Box& box : m_boxes) {
            if ((card && box.card == card) || (entity && box.entity == entity)) {
                x = box.x, y = box.y;
                const Box* top = At(x, y);
                return top != nullptr && top->card == box.card && top->entity == box.entity;
            }
        }
        return false;
    }
    float ContinueX() const { return m_continue.left + m_continue.width * 0.5f; }
    float ContinueY() const { return m_continue.top + m_continue.height * 0.5f; }

    const GFX::Hotspot* HotspotAt(float x, float y) override
    {
        const GFX::Hotspot& c = m_continue;
        return x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height ? &c : nullptr;
    }
    VOR::CObject* RowCardAt(float x, float y) override
    {
        const Box* box = At(x, y);
        return box ? box->card : nullptr;
    }
    GFX::TableEntity* TableEntityAt(float x, float y) override
    {
        const Box* box = At(x, y);
        return box ? box->entity : nullptr;
    }

private:
    // The box nearest the point among those holding it.
    const Box* At(float x, float y) const
    {
        const Box* best = nullptr;
        float bestD = std::numeric_limits<float>::max();
        for (const Box& box : m_boxes) {
            const float hw = box.card ? HAND_HALF_W : BOX_HALF, hh = box.card ? HAND_HALF_H : BOX_HALF;
            if (std::fabs(x - box.x) > hw || std::fabs(y - box.y) > hh) continue;
            const float d = std::hypot(x - box.x, y - box.y);
            if (d < bestD) best = &box, bestD = d;
        }
        return best;
    }

    GFX::Hotspot m_continue;
    std::vector<Box> m_boxes;
    std::vector<GFX::TableEntity*> m_entities;
};

// One frame of the test person's mouse.
struct MouseFrame {
    float x = 0.0f, y = 0.0f;
    bool left = false;
};

bool IsType(const VOR::CObject& object, int32_t type) { return object.HasCardType(type); }

int32_t CountOnBattlefield(const VOR::CDuel& duel, const VOR::CPlayer& player, int32_t type)
{
    int32_t n = 0;
    if (const std::vector<VOR::CObject*>* field = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (const VOR::CObject* object : *field)
            if (object && object->GetController() == &player && IsType(*object, type)) ++n;
    return n;
}

std::vector<VOR::CObject*> Creatures(const VOR::CDuel& duel, const VOR::CPlayer& player)
{
    std::vector<VOR::CObject*> out;
    if (const std::vector<VOR::CObject*>* field = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (VOR::CObject* object : *field)
            if (object && object->GetController() == &player && IsType(*object, VOR::CARD_TYPE_CREATURE)) out.push_back(object);
    return out;
}

// What the person did with the mouse, counted where the rules show it.
struct Tally {
    int32_t landsDragged = 0;
    int32_t creaturesDragged = 0;
    int32_t spellsClicked = 0;
    int32_t targetsClicked = 0;
    int32_t attackersClicked = 0;
    int32_t blocksClicked = 0;
    int32_t continues = 0;
};

class MouseDuel : public gfx_test::PresentedDuelFixture {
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
};

TEST_F(MouseDuel, AWholeDuelByMouse)
{
    const VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE",
                                                      VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_COMPUTER);
    constexpr int64_t MAX_FRAMES = 100000;
    std::unique_ptr<GFX::PersonSeat> seat;
    VOR::CPlayer* human = nullptr;
    VOR::CPlayer* computer = nullptr;
    int32_t seatIndex = 0;
    int64_t frame = 0;
    Screen screen;
    std::deque<MouseFrame> gesture;
    MouseFrame mouse{SCREEN_W * 0.5f, SCREEN_H * 0.5f, false};
    int64_t idleUntil = 0;
    Tally tally;
    // The outcome a gesture waits for, checked once it is over.
    std::function<void()> afterGesture;
    std::vector<VOR::CObject*> triedBlockers;
    int32_t blockTurn = -1;

    auto click = [&](float x, float y) {
        gesture.push_back({x, y, true});
        gesture.push_back({x, y, false});
    };
    auto drag = [&](float x, float y) {
        gesture.push_back({x, y, false}); // onto the card: the hover selects it
        gesture.push_back({x, y, true});
        gesture.push_back({x, y - 120.0f, true});
        gesture.push_back({x, 600.0f, true}); // between the hand and the table: nothing there
        gesture.push_back({x, 600.0f, false});
    };
    auto pressContinue = [&] {
        click(screen.ContinueX(), screen.ContinueY());
        afterGesture = [&] { ++tally.continues; };
    };

    // The person's next gesture from what the rules show; false when it waits.
    auto decide = [&](VOR::CDuel& duel, GFX::TableView& table) {
        GFX::PersonSeatHooks& hooks = seat->Hooks();
        const bool active = human->GetTeam() == duel.GetTurnStructure().GetActiveTeam();
        const int32_t declaring = hooks.DeclarationStep();
        float x = 0.0f, y = 0.0f;
        if (VOR::CQueryTarget* query = hooks.OpenTargetQuery()) {
            // The opponent's things first, then any candidate on screen.
            for (int pass = 0; pass < 2; ++pass)
                for (const VOR::TargetCandidate& candidate : query->GetCandidates()) {
                    const VOR::TargetItem& item = candidate.item;
                    const bool theirs = (item.object && item.object->GetController() == computer) || item.player == computer;
                    if (pass == 0 && !theirs) continue;
                    GFX::TableEntity* entity = GFX::TargetEntityOf(table, item);
                    if (entity == nullptr || !screen.PointOf(nullptr, entity, x, y)) continue;
                    click(x, y);
                    afterGesture = [&, query] {
                        if (hooks.OpenTargetQuery() != query) ++tally.targetsClicked;
                    };
                    return true;
                }
            return false;
        }
        if (declaring == 1 && active) {
            for (VOR::CObject* creature : Creatures(duel, *human)) {
                if (creature->IsAttacking() || !creature->IsFreeToAttack() || !creature->CanAttack(false) ||
                    !creature->CanAttackPlayer(computer))
                    continue;
                GFX::TableEntity* entity = table.FindEntityForCard(*creature);
                if (entity == nullptr || !screen.PointOf(nullptr, entity, x, y)) continue;
                click(x, y);
                afterGesture = [&, creature] {
                    if (creature->IsAttacking()) ++tally.attackersClicked;
                };
                return true;
            }
            if (human->CanFinishDeclaringAttackers(true)) pressContinue();
            return true;
        }
        if (declaring == 2 && !active) {
            if (blockTurn != duel.GetTurnStructure().GetTurnNumber()) {
                blockTurn = duel.GetTurnStructure().GetTurnNumber();
                triedBlockers.clear();
            }
            GFX::Reticule& reticule = table.GetReticule(seatIndex);
            // A pending blocker: a click on the attacker it blocks.
            if (GFX::TableEntity* pending = reticule.PendingBlocker(); pending && pending->card) {
                VOR::CObject* blocker = &pending->card->Object();
                VOR::CObject* attacker = GFX::FindAttackerToBlock(*blocker);
                GFX::TableEntity* entity = attacker ? table.FindEntityForCard(*attacker) : nullptr;
                if (entity && screen.PointOf(nullptr, entity, x, y)) {
                    click(x, y);
                    afterGesture = [&, blocker] {
                        if (blocker->IsBlocking()) ++tally.blocksClicked;
                    };
                    return true;
                }
            }
            for (VOR::CObject* creature : Creatures(duel, *human)) {
                if (std::find(triedBlockers.begin(), triedBlockers.end(), creature) != triedBlockers.end()) continue;
                if (creature->IsBlocking() || !GFX::CanDeclareBlocker(GFX::FactsOf(*creature, *human)) || !creature->CanBlock(true) ||
                    GFX::FindAttackerToBlock(*creature) == nullptr)
                    continue;
                GFX::TableEntity* entity = table.FindEntityForCard(*creature);
                if (entity == nullptr || !screen.PointOf(nullptr, entity, x, y)) continue;
                triedBlockers.push_back(creature);
                click(x, y);
                afterGesture = [&, creature] {
                    if (creature->IsBlocking()) ++tally.blocksClicked;
                };
                return true;
            }
            if (human->CanFinishDeclaringBlockers(true)) pressContinue();
            return true;
        }
        const int32_t step = duel.GetTurnStructure().GetStep();
        const bool main = active && (step == VOR::STEP_MAIN_1 || step == VOR::STEP_MAIN_2) && declaring == 0 &&
                          human->CanFinishMain();
        if (main) {
            GFX::CardRow& row = table.GetHandRow(seatIndex);
            auto playable = [&](VOR::CObject& object) {
                return object.CheckPlayable(human, nullptr, false, false, false, nullptr, true) == GFX::CardRow::PLAYABLE;
            };
            // A spell that targets is clicked; creatures and lands are dragged.
            for (int32_t type : {VOR::CARD_TYPE_INSTANT, VOR::CARD_TYPE_SORCERY, VOR::CARD_TYPE_CREATURE, VOR::CARD_TYPE_LAND})
                for (GFX::CCard* card : row.Cards()) {
                    VOR::CObject& object = card->Object();
                    if (!IsType(object, type) || !playable(object) || !screen.PointOf(&object, nullptr, x, y)) continue;
                    if (type == VOR::CARD_TYPE_INSTANT || type == VOR::CARD_TYPE_SORCERY) {
                        // Onto it and pressed in one frame, let go in the next: a click, no drag.
                        click(x, y);
                        VOR::CObject* spell = &object;
                        afterGesture = [&, spell] {
                            if (spell->GetZone() != VOR::ZONE_HAND) ++tally.spellsClicked;
                        };
                    } else {
                        drag(x, y);
                        const int32_t before = CountOnBattlefield(duel, *human, type);
                        afterGesture = [&, type, before] {
                            if (CountOnBattlefield(duel, *human, type) > before)
                                ++(type == VOR::CARD_TYPE_LAND ? tally.landsDragged : tally.creaturesDragged);
                        };
                    }
                    return true;
                }
        }
        if (human->CanInterrupt(true) || human->CanFinishMain()) {
            pressContinue();
            return true;
        }
        return false;
    };

    gfx_test::PresentedDuelHooks hooks;
    hooks.callerPlaysLocalSeats = true;
    hooks.holdUpdate = [&](VOR::CDuel&) {
        if (!seat) return true;
        seat->BeforeUpdate();
        return seat->HoldsDuel();
    };
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        if (seat) return;
        for (VOR::CPlayer* player : duel.GetPlayers()) {
            if (player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN) human = player;
            else computer = player;
        }
        ASSERT_NE(human, nullptr);
        seatIndex = human->GetSeatIndex();
        seat = std::make_unique<GFX::PersonSeat>(duel, seatIndex, 0);
        seat->Attach(presentation, 0);
    };
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (!seat || !seat->Attached()) return;
        ++frame;
        GFX::TableView& table = presentation.Table();
        if (duel.IsGameOver() || frame >= MAX_FRAMES) {
            seat->Detach();
            return;
        }
        if (seat->Hooks().MulliganOpen()) seat->Hooks().KeepHand(seat->Hooks().OwnSeat());
        screen.Project(table, seatIndex);
        if (gesture.empty() && frame >= idleUntil) {
            if (afterGesture) {
                afterGesture();
                afterGesture = nullptr;
            }
            if (!seat->Hooks().MulliganOpen() && decide(duel, table)) idleUntil = frame + int64_t(gesture.size()) + 8;
        }
        if (!gesture.empty()) {
            mouse = gesture.front();
            gesture.pop_front();
        }
        GFX::MousePointer& pointer = seat->Controller().Pointer();
        pointer.hasPlayer = true;
        pointer.SetLeftHeld(mouse.left, now);
        pointer.SetRightHeld(false, now);
        GFX::MousePointer::Reading reading;
        reading.x = mouse.x, reading.y = mouse.y;
        pointer.Update(reading, now, false, screen);
        seat->Hooks().MouseLatePass(now);
    };
    const gfx_test::PresentedDuelRun run = Play(3, MAX_FRAMES + 10, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    ASSERT_TRUE(seat);
    EXPECT_FALSE(seat->Attached());
    EXPECT_LT(frame, MAX_FRAMES) << "the duel did not end (turn " << run.maxTurn << ")";
    EXPECT_GE(tally.landsDragged, 3);
    EXPECT_GE(tally.creaturesDragged, 1);
    EXPECT_GE(tally.spellsClicked, 1);
    EXPECT_GE(tally.targetsClicked, 1);
    EXPECT_GE(tally.attackersClicked, 1);
    EXPECT_GE(tally.continues, 10);
    EXPECT_TRUE(run.result.finished);
    EXPECT_FALSE(run.result.winner.empty());
    std::printf("mouse duel: %lld frames, turn %d, lands %d, creatures %d, spells %d, targets %d, attackers %d, blocks %d, "
                "continues %d, winner %ls\n",
                static_cast<long long>(frame), run.maxTurn, tally.landsDragged, tally.creaturesDragged, tally.spellsClicked,
                tally.targetsClicked, tally.attackersClicked, tally.blocksClicked, tally.continues, run.result.winner.c_str());
}

} // namespace
