// A whole duel played with the mouse only: seat 0 is a person's seat (GFX::PersonSeat), seat 1
// the seeded computer opponent, in a presented duel of our card set. Every frame the test's
// screen projects the cards — the person's hand row along the bottom, each table entity's card
// by its position on the table into the upper part — and a continue button of the HUD (hot spot
// 39, kind 9) in the top right corner; the test person writes the cursor and the buttons into
// the pointer record and the seat's late mouse pass turns them into plays. Lands and creatures
// are dragged from the hand, a spell that targets is clicked and then its target, attackers and
// blockers are clicked, and the continue button passes. Only the opening hand is kept through
// the seat's hook (its box registers no hot spots without a screen).
#include "game/gfx/PresentedBoard.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/controller/TableCamera.h"
#include "game/gfx/hud/ContextMenu.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/ZoomRecord.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/Hotspots.h"
#include "game/gfx/settings/TableLayout.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/TextTable.h"
#include "engine/input/InputTestSupport.h"
#include "engine/scene/Lump.h"
#include "game/gfx/controller/OurBindings.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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
        VOR::CObject* card = nullptr;       // a hand card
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
            if (entity->kind == GFX::TableEntity::KIND_EMPTY || card == nullptr || entity == hidden) continue;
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
    // An entity left off the screen (what lies under it shows instead), or null.
    const GFX::TableEntity* hidden = nullptr;
    float ContinueX() const { return m_continue.left + m_continue.width * 0.5f; }
    float ContinueY() const { return m_continue.top + m_continue.height * 0.5f; }

    const GFX::Hotspot* HotspotAt(float x, float y) override
    {
        // The newest first: the menu's entries over its background over the HUD.
        for (size_t i = m_used; i-- > 0;)
            if (Inside(m_spots[i], x, y)) return &m_spots[i];
        return Inside(m_continue, x, y) ? &m_continue : nullptr;
    }
    // The spots another element drew this frame (the context menu's), begun before it draws;
    // the records stay (the pointer may hold one) and are used again.
    void BeginSpots() { m_used = 0; }
    void AddSpot(int32_t id, int32_t kind, float x, float y, float w, float h)
    {
        if (m_used == m_spots.size()) m_spots.emplace_back();
        GFX::Hotspot& spot = m_spots[m_used++];
        spot.registered = spot.active = true;
        spot.id = id, spot.kind = kind;
        spot.left = spot.x = x, spot.top = spot.y = y;
        spot.width = w, spot.height = h;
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
    static bool Inside(const GFX::Hotspot& c, float x, float y)
    {
        return x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
    }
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
    std::deque<GFX::Hotspot> m_spots; // stable addresses while the pointer holds one
    size_t m_used = 0;
    std::vector<Box> m_boxes;
    std::vector<GFX::TableEntity*> m_entities;
};

// One frame of the test person's mouse.
struct MouseFrame {
    float x = 0.0f, y = 0.0f;
    bool left = false, right = false;
};

// A left click at the point: pressed in one frame, let go in the next.
void PushClick(std::deque<MouseFrame>& gesture, float x, float y)
{
    gesture.push_back({x, y, true});
    gesture.push_back({x, y, false});
}

// A right click that opens the context menu over the point: onto the point first, as a held
// right button holds the hover where it was.
void PushRightClick(std::deque<MouseFrame>& gesture, float x, float y)
{
    gesture.push_back({x, y, false, false});
    gesture.push_back({x, y, false, true});
    gesture.push_back({x, y, false, false});
    gesture.push_back({x, y, false, false});
}

// A left click on the drawn entry of the open menu that runs the code; false when it has none.
bool PushEntryClick(std::deque<MouseFrame>& gesture, const GFX::ContextMenu& menu, int32_t code)
{
    for (int32_t id = 0; id < GFX::ContextMenu::MAX_ENTRIES; ++id) {
        const GFX::ContextMenuEntry& e = menu.Entry(id);
        const std::array<float, 2> at = menu.DrawnAt(id);
        if (!e.used || e.action != code || at[1] <= 0.0f) continue;
        PushClick(gesture, menu.LastFrame().x + menu.LastFrame().width * 0.5f, at[0] + at[1] * 0.5f);
        return true;
    }
    return false;
}

// The person of our card set's first deck against the seeded computer on the second.
VOR::CDuelConfig PersonAgainstComputer()
{
    return VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                              VOR::PLAYER_KIND_COMPUTER);
}

// The caller plays the person's seat: the duel's update waits while the seat holds it.
void HoldForSeat(gfx_test::PresentedDuelHooks& hooks, const std::unique_ptr<GFX::PersonSeat>& seat)
{
    hooks.callerPlaysLocalSeats = true;
    hooks.holdUpdate = [&seat](VOR::CDuel&) {
        if (!seat) return true;
        seat->BeforeUpdate();
        return seat->HoldsDuel();
    };
}

// The person's seat on the duel's local human, attached to the presentation; the computer (when
// asked for) is the other player.
void SeatThePerson(VOR::CDuel& duel, GFX::CDuelPresentation& presentation, std::unique_ptr<GFX::PersonSeat>& seat,
                   VOR::CPlayer*& human, VOR::CPlayer** computer = nullptr)
{
    for (VOR::CPlayer* player : duel.GetPlayers()) {
        if (player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN) human = player;
        else if (computer) *computer = player;
    }
    ASSERT_NE(human, nullptr);
    seat = std::make_unique<GFX::PersonSeat>(duel, human->GetSeatIndex(), 0);
    seat->Attach(presentation, 0);
}

// The person's seat against the computer made on the first presented frame, and held for by the
// duel's update: the seat's player, its opponent and its seat index kept, then `seated` (when
// given) once.
void SeatOnTheFirstFrame(gfx_test::PresentedDuelHooks& hooks, std::unique_ptr<GFX::PersonSeat>& seat, VOR::CPlayer*& human,
                         VOR::CPlayer*& computer, int32_t& seatIndex, std::function<void()> seated = {})
{
    HoldForSeat(hooks, seat);
    hooks.beforePresentation = [&seat, &human, &computer, &seatIndex, seated](VOR::CDuel& duel, GFX::CDuelPresentation& presentation,
                                                                              float) {
        if (seat) return;
        ASSERT_NO_FATAL_FAILURE(SeatThePerson(duel, presentation, seat, human, &computer));
        seatIndex = human->GetSeatIndex();
        if (seated) seated();
    };
}

// This frame's mouse into the seat's pointer, picked on the screen, and the seat's late pass.
void FeedMouse(GFX::PersonSeat& seat, Screen& screen, const MouseFrame& mouse, float now)
{
    GFX::MousePointer& pointer = seat.Controller().Pointer();
    pointer.hasPlayer = true;
    pointer.SetLeftHeld(mouse.left, now);
    pointer.SetRightHeld(mouse.right, now);
    GFX::MousePointer::Reading reading;
    reading.x = mouse.x, reading.y = mouse.y;
    pointer.Update(reading, now, false, screen);
    seat.Hooks().MouseLatePass(now);
}

// The gesture's next frame (the last one kept once it is played out) fed to the seat.
void FeedNextMouse(GFX::PersonSeat& seat, Screen& screen, std::deque<MouseFrame>& gesture, MouseFrame& mouse, float now)
{
    if (!gesture.empty()) {
        mouse = gesture.front();
        gesture.pop_front();
    }
    FeedMouse(seat, screen, mouse, now);
}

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

// What a test keeps of the person's seat it plays by mouse: the seat made on the first frame, its
// player, the computer and the seat's index, the frames run and the frame until which it waits
// before the next gesture, and the screen the pointer reads.
struct SeatedMouse {
    std::unique_ptr<GFX::PersonSeat> seat;
    VOR::CPlayer* human = nullptr;
    VOR::CPlayer* computer = nullptr;
    int32_t seatIndex = 0;
    int64_t frame = 0, idleUntil = 0;
    Screen screen;

    // Whether the seat plays this frame (it is there and attached), the frame then counted.
    bool PlaysThisFrame()
    {
        if (!seat || !seat->Attached()) return false;
        ++frame;
        return true;
    }
};

class MouseDuel : public gfx_test::InputDuelFixture {
protected:
    // The player spots' clicks at a table of two or three teams.
    void SpotAttack(int32_t teams);
};

TEST_F(MouseDuel, AWholeDuelByMouse)
{
    const VOR::CDuelConfig setup = PersonAgainstComputer();
    constexpr int64_t MAX_FRAMES = 100000;
    SeatedMouse seated;
    auto& [seat, human, computer, seatIndex, frame, idleUntil, screen] = seated;
    std::deque<MouseFrame> gesture;
    MouseFrame mouse{SCREEN_W * 0.5f, SCREEN_H * 0.5f, false};
    Tally tally;
    // The outcome a gesture waits for, checked once it is over.
    std::function<void()> afterGesture;
    std::vector<VOR::CObject*> triedBlockers;
    int32_t blockTurn = -1;

    auto click = [&](float x, float y) { PushClick(gesture, x, y); };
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
                        // Onto it and pressed in one frame, let go in the next, twice: a
                        // double-click plays it (one click selects it and shows what it can do).
                        click(x, y);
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
    SeatOnTheFirstFrame(hooks, seat, human, computer, seatIndex);
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (!seated.PlaysThisFrame()) return;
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
        FeedNextMouse(*seat, screen, gesture, mouse, now);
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

// The context menu's look and drawing measured without fonts; its hot spots go to the screen
// and its chosen entry (by its own select control) to the seat's menu.
class MenuServices : public GFX::IContextMenuServices {
public:
    Screen* screen = nullptr;
    GFX::ContextMenuSeat* seat = nullptr;
    float now = 0.0f;
    bool pauseSuppress = false;
    float Now() const override { return now; }
    float ScreenWidth() const override { return SCREEN_W; }
    float ScreenHeight() const override { return SCREEN_H; }
    bool FindImage(const std::string&, GFX::ContextMenuImage& out) override
    {
        out.width = out.height = 32.0f;
        return true;
    }
    qvFont* FindFont(const std::wstring&) override { return nullptr; }
    float LineHeight(qvFont*, float) const override { return 20.0f; }
    void MeasureText(qvFont*, float, const std::wstring& text, float maxWidth, float& width, int32_t& lines) const override
    {
        width = std::min(9.0f * float(text.size()), maxWidth);
        lines = 1;
    }
    bool Released(int32_t, int32_t) const override { return false; }
    bool Triggered(int32_t, int32_t) const override { return false; }
    bool& PauseSuppress() override { return pauseSuppress; }
    void HandleAction(const GFX::ContextMenuEntry* entry) override
    {
        if (seat) seat->Run(entry);
    }
    void RegisterHotspot(int32_t id, int32_t kind, float x, float y, float w, float h) override
    {
        screen->AddSpot(id, kind, x, y, w, h);
    }
    void DrawFrame(const GFX::ContextMenuImage&, float, float, float, float, const std::array<float, 4>&,
                   const std::array<float, 4>&, uint32_t, bool) override
    {
    }
    void DrawImage(const GFX::ContextMenuImage&, float, float, float, float, uint32_t) override {}
    void DrawText(qvFont*, qvFont*, float, float, uint32_t, uint32_t, const std::wstring&, uint32_t, float, float,
                  float) override
    {
    }
};

// A right-button menu on the test's screen: made over its services on the first frame, loaded
// from the configuration text (our GFX_Config_ContextMenu.xml) and handed to the seat's menu.
struct ScreenMenu {
    explicit ScreenMenu(Screen& screen) { services.screen = &screen; }
    MenuServices services;
    std::unique_ptr<GFX::ContextMenu> menu;

    void Attach(GFX::PersonSeat& seat, const std::string& config)
    {
        menu = std::make_unique<GFX::ContextMenu>(services);
        const QV::CConfigFile file(config.data(), config.size(), "GFX_Config_ContextMenu.xml");
        ASSERT_TRUE(menu->LoadConfig(file));
        services.seat = seat.Hooks().SeatMenu();
        services.seat->SetMenu(menu.get());
    }
};

// The duel HUD's hooks without a window: its pickable rectangles go to the test's screen as
// HUD spots (kind 9) under their ids.
class SpotHudHooks : public gfx_test::RecordingHudHooks<gfx_test::UndrawnHudHooks> {
public:
    Screen* screen = nullptr;
    void RegisterHotspot(int32_t id, float x, float y, float w, float h, bool active) override
    {
        if (active) screen->AddSpot(id, 9, x, y, w, h);
    }
};

// The right button opens the menu for what the pointer rests on — a hand land, a creature
// while attackers are declared, the table itself — and a left click on an entry runs it: the
// land is played, the creature attacks, the declarations end.
TEST_F(MouseDuel, TheContextMenuPlaysAttacksAndEndsTheDeclarations)
{
    const VOR::CDuelConfig setup = PersonAgainstComputer();
    constexpr int64_t MAX_FRAMES = 40000;
    SeatedMouse seated;
    auto& [seat, human, computer, seatIndex, frame, idleUntil, screen] = seated;
    ScreenMenu screenMenu(screen);
    auto& [services, menu] = screenMenu;
    std::deque<MouseFrame> gesture;
    MouseFrame mouse{SCREEN_W * 0.5f, SCREEN_H * 0.5f};
    // The stage of the script: 0 the land, 1 the attacker, 2 the end of the declarations, 3 done.
    int32_t stage = 0;
    std::vector<std::vector<int32_t>> menus; // the codes of each menu opened
    std::vector<int32_t> ran;                // the codes the seat's menu ran
    VOR::CObject* attacker = nullptr;
    int32_t landsBefore = 0;
    std::function<void()> check;
    std::function<bool()> waitingFor; // the script's step is over when this holds

    auto rightClick = [&](float x, float y) { PushRightClick(gesture, x, y); };
    auto clickEntry = [&](int32_t code) { return PushEntryClick(gesture, *menu, code); };
    auto pressContinue = [&] { PushClick(gesture, screen.ContinueX(), screen.ContinueY()); };
    // Once a menu opened for the step: the entry of the code is clicked.
    int32_t wanted = -1;

    auto decide = [&](VOR::CDuel& duel, GFX::TableView& table) {
        GFX::PersonSeatHooks& hooks = seat->Hooks();
        GFX::ContextMenuSeat& seatMenu = *hooks.SeatMenu();
        if (wanted >= 0) {
            if (!seatMenu.IsOpen()) {
                ADD_FAILURE() << "no menu opened in stage " << stage;
                stage = 3;
                return false;
            }
            menus.push_back(seatMenu.Codes());
            const bool found = clickEntry(wanted);
            EXPECT_TRUE(found) << "no entry " << wanted << " in the menu of stage " << stage;
            wanted = -1;
            return true;
        }
        if (waitingFor) {
            if (!waitingFor()) return false;
            waitingFor = nullptr;
            ++stage;
        }
        const bool active = human->GetTeam() == duel.GetTurnStructure().GetActiveTeam();
        const int32_t declaring = hooks.DeclarationStep();
        const int32_t step = duel.GetTurnStructure().GetStep();
        float x = 0.0f, y = 0.0f;
        if (stage == 0 && active && (step == VOR::STEP_MAIN_1 || step == VOR::STEP_MAIN_2) && declaring == 0 && human->CanFinishMain()) {
            for (GFX::CCard* card : table.GetHandRow(seatIndex).Cards()) {
                VOR::CObject& object = card->Object();
                if (!IsType(object, VOR::CARD_TYPE_LAND) ||
                    object.CheckPlayable(human, nullptr, false, false, false, nullptr, true) != GFX::CardRow::PLAYABLE ||
                    !screen.PointOf(&object, nullptr, x, y))
                    continue;
                landsBefore = CountOnBattlefield(duel, *human, VOR::CARD_TYPE_LAND);
                rightClick(x, y);
                wanted = 1;
                waitingFor = [&] { return CountOnBattlefield(duel, *human, VOR::CARD_TYPE_LAND) > landsBefore; };
                return true;
            }
        }
        if (stage == 1 && declaring == 1 && active) {
            for (VOR::CObject* creature : Creatures(duel, *human)) {
                if (!creature->IsFreeToAttack() || !creature->CanAttack(false) || !creature->CanAttackPlayer(computer)) continue;
                GFX::TableEntity* entity = table.FindEntityForCard(*creature);
                if (entity == nullptr || !screen.PointOf(nullptr, entity, x, y)) continue;
                attacker = creature;
                rightClick(x, y);
                wanted = 14;
                waitingFor = [&] { return attacker->IsAttacking(); };
                return true;
            }
        }
        if (stage == 2 && declaring == 1 && active) {
            rightClick(SCREEN_W * 0.5f, 610.0f); // nothing there
            wanted = 51;
            waitingFor = [&] { return seat->Hooks().DeclarationStep() != 1; };
            return true;
        }
        if (stage == 3) return false;
        // Otherwise the game goes on: creatures dragged in, the continue button pressed.
        if (active && (step == VOR::STEP_MAIN_1 || step == VOR::STEP_MAIN_2) && declaring == 0 && human->CanFinishMain()) {
            for (GFX::CCard* card : table.GetHandRow(seatIndex).Cards()) {
                VOR::CObject& object = card->Object();
                const bool wantedType = IsType(object, VOR::CARD_TYPE_CREATURE) || (stage > 0 && IsType(object, VOR::CARD_TYPE_LAND));
                if (!wantedType || object.CheckPlayable(human, nullptr, false, false, false, nullptr, true) != GFX::CardRow::PLAYABLE ||
                    !screen.PointOf(&object, nullptr, x, y))
                    continue;
                gesture.push_back({x, y, false, false});
                gesture.push_back({x, y, true, false});
                gesture.push_back({x, 600.0f, true, false});
                gesture.push_back({x, 600.0f, false, false});
                return true;
            }
        }
        if (declaring == 1 && active) { // no creature may attack yet
            pressContinue();
            return true;
        }
        if (declaring == 2 && !active && human->CanFinishDeclaringBlockers(true)) {
            pressContinue();
            return true;
        }
        if (human->CanInterrupt(true) || human->CanFinishMain()) {
            pressContinue();
            return true;
        }
        return false;
    };

    gfx_test::PresentedDuelHooks hooks;
    SeatOnTheFirstFrame(hooks, seat, human, computer, seatIndex, [&] { screenMenu.Attach(*seat, ConfigText("GFX_Config_ContextMenu.xml")); });
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (!seated.PlaysThisFrame()) return;
        services.now = now;
        GFX::TableView& table = presentation.Table();
        if (duel.IsGameOver() || frame >= MAX_FRAMES) {
            ran = seat->Hooks().SeatMenu()->Ran();
            seat->Hooks().SeatMenu()->SetMenu(nullptr);
            seat->Detach();
            return;
        }
        if (stage == 3 && !duel.IsGameOver()) {
            computer->GetTeam()->LoseGame();
            return;
        }
        if (seat->Hooks().MulliganOpen()) seat->Hooks().KeepHand(seat->Hooks().OwnSeat());
        screen.Project(table, seatIndex);
        if (gesture.empty() && frame >= idleUntil && !seat->Hooks().MulliganOpen() && decide(duel, table))
            idleUntil = frame + int64_t(gesture.size()) + 8;
        FeedNextMouse(*seat, screen, gesture, mouse, now);
        // The HUD pass: the menu draws and registers its spots for the next frame's pick.
        screen.BeginSpots();
        menu->Render();
    };
    const gfx_test::PresentedDuelRun run = Play(1, MAX_FRAMES + 10, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    ASSERT_TRUE(seat);
    EXPECT_EQ(stage, 3) << "stopped at stage " << stage << " after " << frame << " frames";
    ASSERT_GE(menus.size(), 3u);
    auto has = [](const std::vector<int32_t>& codes, int32_t code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    // The hand card's menu: play it, zoom it in; the creature's: attack, zoom in; the table's:
    // the end of the declarations, nothing of a card.
    EXPECT_TRUE(has(menus[0], 1) && has(menus[0], 21)) << menus[0].size();
    EXPECT_FALSE(has(menus[0], 14));
    EXPECT_TRUE(has(menus[1], 14) && has(menus[1], 28));
    EXPECT_FALSE(has(menus[1], 1));
    EXPECT_TRUE(has(menus[2], 51));
    EXPECT_FALSE(has(menus[2], 37)) << "no camera entry without a camera that takes it";
    EXPECT_FALSE(has(menus[2], 14) || has(menus[2], 1));
    EXPECT_FALSE(seat->Attached());
    EXPECT_EQ(ran, (std::vector<int32_t>{1, 14, 51}));
}

// A zoom record's card of four abilities: 0 static with text, 1 activated with text, 2
// triggered without text, 3 utility with text; every activatable one available.
class FourAbilities : public GFX::IZoomRecordHooks {
public:
    float Now() const override { return 0.0f; }
    int32_t AbilityCount(const VOR::CObject&) const override { return 4; }
    GFX::ZoomAbility Ability(const VOR::CObject&, int32_t i) const override
    {
        const GFX::ZoomAbility abilities[] = {{1, true, false}, {2, true, false}, {3, false, false}, {4, true, false}};
        return abilities[i];
    }
    int32_t CheckAvailability(const VOR::CObject&, int32_t, int32_t, bool) const override { return 13; }
    int32_t CountAffordableActivations(const VOR::CObject&, int32_t) const override { return 0; }
    bool BadgeExists(const VOR::CObject&, int32_t badge) const override { return badge >= 0 && badge < 3; }
    bool BadgeShown(const VOR::CObject&, int32_t) const override { return true; }
    void StartActivation(VOR::CObject&, int32_t, int32_t, int32_t) override {}
    bool HasOpenPumpQuery(int32_t) const override { return false; }
    void ActivatorColour(int32_t, float& r, float& g, float& b) const override { r = g = b = 1.0f; }
};

// The seat's late pass, frame by frame over a real duel: the frame a hand card's drag is let go
// only lets the card go (the hover of that frame, which would have let the hand's focus go over
// nothing, does not run); and the pointer over the zoom panel's ability buttons picks an ability
// of the seat's zoom record, which resting on nothing or a hand card drops unless the record
// keeps it.
TEST_F(MouseDuel, ALetGoDragEndsThePassAndNothingDropsThePointedAbility)
{
    const VOR::CDuelConfig setup = PersonAgainstComputer();
    constexpr int64_t MAX_FRAMES = 40000;
    SeatedMouse seated;
    auto& [seat, human, computer, seatIndex, frame, idleUntil, screen] = seated;
    FourAbilities abilities;
    GFX::ZoomRecord record(0, abilities);
    // The script, once a hand card may be played: each step a mouse frame and what must hold after
    // the seat's late pass of that frame.
    struct Step {
        MouseFrame mouse;
        std::function<void()> before, after;
        const char* name;
    };
    std::deque<Step> script;
    std::deque<MouseFrame> gesture; // the continue button's clicks while waiting
    MouseFrame mouse{SCREEN_W * 0.5f, SCREEN_H * 0.5f, false};
    bool scripted = false, done = false;
    std::vector<std::string> failures;
    auto expect = [&](bool ok, const char* step, const char* what) {
        if (!ok) failures.push_back(std::string(step) + ": " + what);
    };

    gfx_test::PresentedDuelHooks hooks;
    SeatOnTheFirstFrame(hooks, seat, human, computer, seatIndex, [&] {
        GFX::PersonSeatHooks::HudInput hud;
        hud.record = [&record] { return &record; };
        seat->Hooks().SetHudInput(hud);
    });
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (!seated.PlaysThisFrame()) return;
        GFX::TableView& table = presentation.Table();
        if (duel.IsGameOver() || frame >= MAX_FRAMES) {
            seat->Detach();
            return;
        }
        if (done) {
            computer->GetTeam()->LoseGame();
            return;
        }
        GFX::PersonSeatHooks& seatHooks = seat->Hooks();
        if (seatHooks.MulliganOpen()) seatHooks.KeepHand(seatHooks.OwnSeat());
        screen.Project(table, seatIndex);
        GFX::CardRow& hand = table.GetHandRow(seatIndex);
        GFX::GfxSettings& settings = presentation.Settings();
        const GFX::LatePassFacts facts = seatHooks.LatePassFactsFor(seatHooks.OwnSeat());
        const bool quiet = !seatHooks.MulliganOpen() && facts.presentationIdle && !facts.boxOpen && !facts.querying &&
                           !facts.pendingQuery && !facts.cardPresented && !facts.combatPresented &&
                           seatHooks.DeclarationStep() == 0;
        if (!scripted && gesture.empty() && frame >= idleUntil && quiet) {
            // A hand land the rules would play now, on screen (a land asks nothing and is shown
            // to nobody).
            VOR::CObject* playable = nullptr;
            float x = 0.0f, y = 0.0f;
            for (GFX::CCard* card : hand.Cards()) {
                VOR::CObject& object = card->Object();
                if (IsType(object, VOR::CARD_TYPE_LAND) && object.CheckPlayable(human, nullptr, false, false, false, nullptr, true) == 13 &&
                    screen.PointOf(&object, nullptr, x, y)) {
                    playable = &object;
                    break;
                }
            }
            if (playable != nullptr) {
                scripted = true;
                auto area = [&table, s = seatIndex] { return table.GetSeatFocus(s).area; };
                script.push_back({{x, y, false}, nullptr, [&, playable, area] {
                                      expect(area() == GFX::AREA_HAND, "onto the card", "the hover puts the focus in the hand");
                                      expect(hand.GetSelectedCard() && &hand.GetSelectedCard()->Object() == playable,
                                             "onto the card", "the hover selects it");
                                  },
                                  "onto the card"});
                script.push_back({{x, y, true}, nullptr, [&, playable] {
                                      expect(settings.dragCard == playable, "pressed", "the card is dragged");
                                  },
                                  "pressed"});
                script.push_back({{x, y - 120.0f, true}, nullptr, nullptr, "dragged up"});
                script.push_back({{x, 590.0f, true}, nullptr, nullptr, "dragged between"});
                // Let go after a move onto nothing: the hover of this frame would let the hand's
                // focus go; the pass only lets the card go.
                script.push_back({{x, 600.0f, false}, nullptr, [&, area] {
                                      expect(settings.dragCard == nullptr, "let go", "the dragged card is let go");
                                      expect(!settings.dragHeld, "let go", "and its hold");
                                      expect(area() == GFX::AREA_HAND, "let go", "the focus stays in the hand");
                                      expect(seatHooks.Mouse() && !seatHooks.Mouse()->DragEnded(), "let go", "the end taken");
                                  },
                                  "let go"});
                // The zoom record: an ability picked by the keys or the HUD is dropped when the
                // pointer moves onto nothing.
                script.push_back({{x + 5.0f, 610.0f, false}, [&, playable] {
                                      record.SetCard(playable);
                                      record.SelectAbility(1, false); }, [&] {
                                      expect(record.BadgeIndex() == -1 && record.ActivatableIndex() == -1, "moved onto nothing",
                                             "the pointed ability goes");
                                      expect(record.AbilityIndex() == 1, "moved onto nothing", "the ability index stays"); }, "moved onto nothing"});
                script.push_back({{x + 5.0f, 610.0f, false}, [&] { record.SelectAbility(1, false); }, [&] { expect(record.BadgeIndex() == 1, "resting", "a resting pointer leaves it"); }, "resting"});
                script.push_back({{x + 10.0f, 610.0f, false}, [&] { record.SelectAbilityObject(1); }, [&] { expect(record.BadgeIndex() == 1, "chosen from outside", "a locked record keeps it"); }, "chosen from outside"});
                // The zoom panel's second ability button under the pointer picks the second
                // activatable ability (ability 3).
                script.push_back({{420.0f, 310.0f, false}, [&] {
                                      record.ResetAbilitySelection();
                                      screen.BeginSpots();
                                      screen.AddSpot(63, 9, 400.0f, 300.0f, 40.0f, 20.0f); }, [&] { expect(record.AbilityIndex() == 3 && record.ActivatableIndex() == 1, "on the button",
                                                                                 "the button's ability is picked"); }, "on the button"});
                script.push_back({{x + 15.0f, 610.0f, false}, nullptr, [&] {
                                      expect(record.BadgeIndex() == -1 && record.AbilityIndex() == 3, "off the button",
                                             "leaving it for nothing drops the pointed ability");
                                  },
                                  "off the button"});
                // Onto a card of the hand: the row card's hover drops it as well.
                script.push_back({{x + 15.0f, 610.0f, false}, [&] {
                                      record.SelectAbility(1, false);
                                      for (GFX::CCard* card : hand.Cards())
                                          if (screen.PointOf(&card->Object(), nullptr, mouse.x, mouse.y)) break; }, [&] {
                                      expect(seat->Controller().Pointer().hoveredCard != nullptr, "onto a hand card",
                                             "the pointer rests on a hand card");
                                      expect(record.BadgeIndex() == -1 && record.AbilityIndex() == 1, "onto a hand card",
                                             "the hand's hover drops the pointed ability");
                                      done = true; }, "onto a hand card"});
            } else if (human->CanInterrupt(true) || human->CanFinishMain()) {
                PushClick(gesture, screen.ContinueX(), screen.ContinueY());
                gesture.push_back({SCREEN_W * 0.5f, SCREEN_H * 0.5f, false});
                idleUntil = frame + 12;
            }
        }
        Step step;
        if (!script.empty()) {
            step = script.front();
            script.pop_front();
            mouse = step.mouse;
            if (step.before) step.before(); // may move the mouse onto what shows now
        } else if (!gesture.empty()) {
            mouse = gesture.front();
            gesture.pop_front();
        }
        FeedMouse(*seat, screen, mouse, now);
        if (step.after) step.after();
    };
    const gfx_test::PresentedDuelRun run = Play(3, MAX_FRAMES + 10, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    ASSERT_TRUE(seat);
    EXPECT_TRUE(done) << "the script did not run to its end (" << frame << " frames)";
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

// At a table of three the attacker a click declares waits for the player it attacks: a click on
// a player's spot (hot spot 0, kind 10, owned by that player) moves the attack there. A spot of
// the attacker's own side, or one whose owner is no player of the duel, leaves the attack and
// the wait as they were; the chosen opponent ends the wait. At a table of two nothing waits: the
// opponent's spot sends the creature under the reticule to attack it, the other spots nothing.
TEST_F(MouseDuel, APlayersSpotTakesTheAttackOfTheWaitingAttacker)
{
    for (const int32_t teams : {3, 2}) {
        SCOPED_TRACE(teams == 3 ? "three players" : "two players");
        SpotAttack(teams);
        if (HasFatalFailure()) return;
    }
}

void MouseDuel::SpotAttack(int32_t teams)
{
    VOR::CDuelConfig setup = PersonAgainstComputer();
    if (teams == 3) {
        setup.teamCount = 3;
        setup.teamSizes = {1, 1, 1, 0};
        setup.teams[2].name = L"Sunward";
        setup.teams[2].slots[0].name = L"Wren";
        setup.teams[2].slots[0].kind = VOR::PLAYER_KIND_COMPUTER;
        setup.teams[2].slots[0].deckName = L"BRANNOC_SUNWARD";
    }
    constexpr int64_t MAX_FRAMES = 6000;
    std::unique_ptr<GFX::PersonSeat> seat;
    VOR::CPlayer* human = nullptr;
    VOR::CObject* attacker = nullptr;
    int64_t frame = 0;
    bool checked = false;
    struct Outcome {
        const char* spot;
        bool acted;
        const VOR::CPlayer* attacked;
        bool stillWaiting;
    };
    std::vector<Outcome> outcomes;
    const VOR::CPlayer* firstAttacked = nullptr;
    const VOR::CPlayer* other = nullptr;

    gfx_test::PresentedDuelHooks hooks;
    HoldForSeat(hooks, seat);
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        if (seat) return;
        ASSERT_NO_FATAL_FAILURE(SeatThePerson(duel, presentation, seat, human));
        // The test's presentation lays out no table of its own: the seat is told the layout of
        // three, as the window's scene load tells it.
        seat->Hooks().SetLayoutKind(GFX::TableLayout::KindFor(duel.GetPlayers().size(), false));
    };
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (!seat || !seat->Attached()) return;
        ++frame;
        GFX::PersonSeatHooks& seatHooks = seat->Hooks();
        if (checked || duel.IsGameOver() || frame >= MAX_FRAMES) {
            if (!duel.IsGameOver())
                for (VOR::CPlayer* player : duel.GetPlayers())
                    if (player->GetTeam() != human->GetTeam()) player->GetTeam()->LoseGame();
            if (duel.IsGameOver() || frame >= MAX_FRAMES) seat->Detach();
            return;
        }
        if (seatHooks.MulliganOpen()) {
            seatHooks.KeepHand(seatHooks.OwnSeat());
            return;
        }
        const GFX::ControllerSeat own = seatHooks.OwnSeat();
        GFX::PlayerController& controller = seat->Controller();
        GFX::TableView& table = presentation.Table();
        const bool active = human->GetTeam() == duel.GetTurnStructure().GetActiveTeam();
        const int32_t step = duel.GetTurnStructure().GetStep();
        // On the person's first main phase a creature of its library comes into play ready.
        if (attacker == nullptr && active && step == VOR::STEP_MAIN_1) {
            for (VOR::CObject* card : *human->GetZoneList(VOR::ZONE_LIBRARY))
                if (IsType(*card, VOR::CARD_TYPE_CREATURE)) {
                    attacker = card;
                    break;
                }
            ASSERT_NE(attacker, nullptr);
            attacker->MoveToZone(VOR::ZONE_BATTLEFIELD, human, -1, 0, false);
            VOR::PerformQueuedZoneMoves(duel);
            attacker->SetSummoningSick(false);
            return;
        }
        if (attacker != nullptr && active && seatHooks.DeclarationStep() == 1 && !attacker->IsAttacking()) {
            GFX::TableEntity* entity = table.FindEntityForCard(*attacker);
            if (entity == nullptr) return; // its entity comes with the presentation's next pass
            table.GetReticule(own.seat).MoveTo(entity, now);
            if (teams == 3) {
                ASSERT_TRUE(seatHooks.TableControl(own, GFX::Control::FLOW_DECLARE_ATTACKER, 1.0f));
                ASSERT_TRUE(attacker->IsAttacking());
                ASSERT_EQ(controller.WaitingAttacker(own.seat), attacker) << "at three players the target stays open";
                firstAttacked = attacker->GetAttackedPlayer();
            } else {
                ASSERT_FALSE(attacker->IsAttacking());
            }
            for (VOR::CPlayer* player : duel.GetPlayers())
                if (player->GetTeam() != human->GetTeam() && player != firstAttacked) other = player;
            ASSERT_NE(other, nullptr);
            GFX::MousePointer& pointer = controller.Pointer();
            const int32_t foreign = 0;
            const struct {
                const char* name;
                const void* owner;
            } spots[] = {{"own", human}, {"no player", &foreign}, {"the other opponent", other}};
            for (const auto& each : spots) {
                GFX::Hotspot spot;
                spot.registered = spot.active = true;
                spot.id = 0;
                spot.kind = 10;
                spot.owner = each.owner;
                pointer.hoveredHotspot = &spot;
                const bool acted = seatHooks.MouseControl(own, GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false);
                pointer.hoveredHotspot = nullptr;
                outcomes.push_back({each.name, acted, attacker->IsAttacking() ? attacker->GetAttackedPlayer() : nullptr,
                                    controller.WaitingAttacker(own.seat) != nullptr});
            }
            checked = true;
            return;
        }
        // Otherwise the person passes, as the HUD's continue button does.
        if (human->CanInterrupt(true) || human->CanFinishMain() || (active && seatHooks.DeclarationStep() == 1))
            controller.HandleControl(own, 39);
    };
    const gfx_test::PresentedDuelRun run = Play(5, MAX_FRAMES + 10, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    ASSERT_TRUE(checked) << "no declare-attackers step with the creature in " << frame << " frames";
    ASSERT_EQ(outcomes.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(outcomes[i].spot);
        EXPECT_FALSE(outcomes[i].acted);
        EXPECT_EQ(outcomes[i].attacked, firstAttacked);
        EXPECT_EQ(outcomes[i].stillWaiting, teams == 3);
    }
    EXPECT_TRUE(outcomes[2].acted);
    EXPECT_EQ(outcomes[2].attacked, other);
    EXPECT_FALSE(outcomes[2].stillWaiting);
}

} // namespace

// In a planar duel the active plane lies face up on the plane deck before the planar controller,
// both table entities: a left click on the plane rolls the planar die, and so does a click on the
// plane deck itself (the plane left off the screen, so that the deck is what the pointer finds),
// the reticule going onto the plane. The first roll of a turn is free: it rolls at once.
TEST_F(MouseDuel, AClickOnThePlaneOrThePlaneDeckRollsThePlanarDie)
{
    for (const bool onDeck : {false, true}) {
        SCOPED_TRACE(onDeck ? "the plane deck" : "the plane");
        VOR::CDuelConfig setup = PersonAgainstComputer();
        setup.gameType = VOR::GAME_TYPE_PLANAR;
        constexpr int64_t MAX_FRAMES = 20000;
        SeatedMouse seated;
        auto& [seat, human, computer, seatIndex, frame, idleUntil, screen] = seated;
        std::deque<MouseFrame> gesture;
        MouseFrame mouse{SCREEN_W * 0.5f, SCREEN_H * 0.5f, false};
        bool clicked = false, rolled = false;
        int32_t clickedKind = -1, clickedPile = -1; // of the entity clicked
        const GFX::TableEntity* planeEntity = nullptr;

        gfx_test::PresentedDuelHooks hooks;
        SeatOnTheFirstFrame(hooks, seat, human, computer, seatIndex);
        hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
            if (!seated.PlaysThisFrame()) return;
            GFX::TableView& table = presentation.Table();
            if (duel.IsGameOver() || frame >= MAX_FRAMES || rolled) {
                seat->Detach();
                if (rolled && !duel.IsGameOver())
                    if (VOR::CTeam* team = computer->GetTeam()) team->LoseGame();
                return;
            }
            if (seat->Hooks().MulliganOpen()) seat->Hooks().KeepHand(seat->Hooks().OwnSeat());
            GFX::TableEntity* plane = duel.GetActivePlane() ? table.FindEntityForCard(*duel.GetActivePlane()) : nullptr;
            screen.hidden = onDeck ? plane : nullptr;
            screen.Project(table, seatIndex);
            if (clicked && human->GetPlanarDieRollCount() == 1) {
                rolled = true;
                EXPECT_EQ(table.GetReticule(seatIndex).Current(), planeEntity) << "the reticule on the plane";
                EXPECT_GE(human->GetLastPlanarDieRoll(), VOR::CPlayer::PLANAR_BLANK);
                EXPECT_LE(human->GetLastPlanarDieRoll(), VOR::CPlayer::PLANAR_RIFTWALK);
            }
            if (gesture.empty() && frame >= idleUntil && !clicked && !seat->Hooks().MulliganOpen()) {
                const bool active = human->GetTeam() == duel.GetTurnStructure().GetActiveTeam();
                const int32_t step = duel.GetTurnStructure().GetStep();
                float x = 0.0f, y = 0.0f;
                GFX::TableEntity* target = onDeck ? table.FindPlaneDeck() : plane;
                if (active && step == VOR::STEP_MAIN_1 && seat->Hooks().DeclarationStep() == 0 && human->CanFinishMain() &&
                    duel.GetStack().IsEmpty() && plane != nullptr && target != nullptr &&
                    screen.PointOf(nullptr, target, x, y)) {
                    // Onto it first, then the click.
                    gesture.push_back({x, y, false});
                    PushClick(gesture, x, y);
                    clicked = true;
                    clickedKind = target->kind;
                    clickedPile = target->pileKind;
                    planeEntity = plane;
                } else if (human->CanInterrupt(true) || human->CanFinishMain() || human->CanFinishDeclaringAttackers(true) ||
                           human->CanFinishDeclaringBlockers(true)) {
                    PushClick(gesture, screen.ContinueX(), screen.ContinueY());
                }
                idleUntil = frame + int64_t(gesture.size()) + 8;
            }
            FeedNextMouse(*seat, screen, gesture, mouse, now);
        };
        const gfx_test::PresentedDuelRun run = Play(3, MAX_FRAMES + 10, hooks, &setup);
        ASSERT_TRUE(run.result.error.empty()) << run.result.error;
        ASSERT_TRUE(seat);
        EXPECT_TRUE(clicked) << "the person's first main phase with a plane on the table";
        EXPECT_TRUE(rolled) << "rolled by the click";
        if (onDeck) EXPECT_EQ(clickedPile, GFX::TableEntity::PILE_PLANE_DECK);
        else EXPECT_EQ(clickedKind, GFX::TableEntity::KIND_CARD);
    }
}

// A card under the pointer that leaves the battlefield takes its table entity with it: the pointer
// lets go of the entity at once (its memory may be the next card's entity, which the tooltip
// would then name), before the next pick.
TEST_F(MouseDuel, ACardThatLeavesTheTableIsNoLongerUnderThePointer)
{
    const VOR::CDuelConfig setup = PersonAgainstComputer();
    constexpr int64_t MAX_FRAMES = 6000;
    SeatedMouse seated;
    auto& [seat, human, computer, seatIndex, frame, idleUntil, screen] = seated;
    std::deque<MouseFrame> gesture;
    MouseFrame mouse{SCREEN_W * 0.5f, SCREEN_H * 0.5f, false};
    const VOR::CObject* hovered = nullptr; // the card under the pointer, then sent away
    const GFX::TableEntity* dropped = nullptr;
    int32_t phase = 0; // 0 looking for a card, 1 hovering it, 2 sent away, 3 checked
    gfx_test::PresentedDuelHooks hooks;
    SeatOnTheFirstFrame(hooks, seat, human, computer, seatIndex);
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (!seated.PlaysThisFrame()) return;
        GFX::TableView& table = presentation.Table();
        GFX::MousePointer& pointer = seat->Controller().Pointer();
        if (duel.IsGameOver() || frame >= MAX_FRAMES || phase == 3) {
            seat->Detach();
            if (!duel.IsGameOver())
                if (VOR::CTeam* team = computer->GetTeam()) team->LoseGame();
            return;
        }
        if (seat->Hooks().MulliganOpen()) seat->Hooks().KeepHand(seat->Hooks().OwnSeat());
        screen.Project(table, seatIndex);
        if (phase == 2) {
            // Once the table refreshed without the card: nothing of the pointer holds its entity.
            if (hovered->GetZone() == VOR::ZONE_BATTLEFIELD || table.FindEntityForCard(*hovered) != nullptr) return;
            EXPECT_NE(pointer.hoveredEntity, dropped);
            EXPECT_NE(pointer.previousEntity, dropped);
            EXPECT_NE(pointer.trackedEntity, dropped);
            phase = 3;
            return;
        }
        if (phase == 1 && pointer.hoveredEntity != nullptr && pointer.hoveredEntity->card != nullptr &&
            &pointer.hoveredEntity->card->Object() == hovered) {
            // Sent back to its owner's hand; the mouse is not read again before the check.
            dropped = pointer.hoveredEntity;
            const_cast<VOR::CObject*>(hovered)->ReturnToOwnersHand();
            phase = 2;
            return;
        }
        if (phase == 0) {
            if (const std::vector<VOR::CObject*>* field = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
                for (const VOR::CObject* object : *field) {
                    GFX::TableEntity* entity = object ? table.FindEntityForCard(*object) : nullptr;
                    float x = 0.0f, y = 0.0f;
                    if (entity == nullptr || entity->card == nullptr || &entity->card->Object() != object ||
                        !screen.PointOf(nullptr, entity, x, y))
                        continue;
                    hovered = object;
                    mouse = {x, y, false};
                    gesture.clear();
                    phase = 1;
                    break;
                }
            // Meanwhile the turns go on by the continue button.
            if (phase == 0 && gesture.empty() && frame >= idleUntil && !seat->Hooks().MulliganOpen()) {
                if (human->CanInterrupt(true) || human->CanFinishMain() || human->CanFinishDeclaringAttackers(true) ||
                    human->CanFinishDeclaringBlockers(true))
                    PushClick(gesture, screen.ContinueX(), screen.ContinueY());
                idleUntil = frame + int64_t(gesture.size()) + 8;
            }
        }
        FeedNextMouse(*seat, screen, gesture, mouse, now);
    };
    const gfx_test::PresentedDuelRun run = Play(3, MAX_FRAMES + 10, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_EQ(phase, 3) << "no card on the battlefield came under the pointer and left";
}

namespace {

// A seat camera as the board places one: behind the seat, looking down at 50 degrees, turned
// to the seat (seat 0 looks along +z, seat 1 along -z).
qvM34 SeatEye(int32_t seat)
{
    const float pitch = 50.0f * 3.14159265f / 180.0f;
    const float turn = seat == 1 ? -1.0f : 1.0f;
    qvM34 m = qv_M34_Identity();
    m.X = {turn, 0.0f, 0.0f};
    m.Y = {0.0f, std::cos(pitch), turn * std::sin(pitch)};
    m.Z = {0.0f, -std::sin(pitch), turn * std::cos(pitch)};
    m.P = {0.0f, 7.4f, -turn * 6.0f};
    return m;
}

bool Near(const qvM34& a, const qvM34& b)
{
    const float* x = &a.X.x;
    const float* y = &b.X.x;
    for (int i = 0; i < 12; ++i)
        if (std::fabs(x[i] - y[i]) > 1e-5f) return false;
    return true;
}

} // namespace

// The view from above stands over the point of the felt the seat camera looks at, looking
// straight down with the seat's way across the table at the top of the screen, its axes a
// right-handed frame like the seat camera's.
TEST(TableCamera, TheViewFromAboveLooksDownOnThePointTheSeatLookedAt)
{
    for (int32_t seat : {0, 1}) {
        const qvM34 eye = SeatEye(seat);
        const qvM34 above = GFX::TableCamera::AerialMatrix(eye);
        const float t = -eye.P.y / eye.Z.y;
        EXPECT_NEAR(above.P.x, eye.P.x + eye.Z.x * t, 1e-4f);
        EXPECT_NEAR(above.P.z, eye.P.z + eye.Z.z * t, 1e-4f);
        EXPECT_NEAR(above.P.y, GFX::TableCamera::AERIAL_HEIGHT * t, 1e-4f);
        EXPECT_NEAR(above.Z.y, -1.0f, 1e-6f);
        // Up on the screen is the seat's way across the table.
        EXPECT_GT(above.Y.z * eye.Z.z, 0.0f);
        EXPECT_NEAR(above.Y.y, 0.0f, 1e-6f);
        // X = Y × Z, as the seat camera's own axes.
        const qvV3 x = {above.Y.y * above.Z.z - above.Y.z * above.Z.y, above.Y.z * above.Z.x - above.Y.x * above.Z.z,
                        above.Y.x * above.Z.y - above.Y.y * above.Z.x};
        const qvV3 eyeX = {eye.Y.y * eye.Z.z - eye.Y.z * eye.Z.y, eye.Y.z * eye.Z.x - eye.Y.x * eye.Z.z,
                           eye.Y.x * eye.Z.y - eye.Y.y * eye.Z.x};
        EXPECT_NEAR(above.X.x, x.x, 1e-5f);
        EXPECT_NEAR(above.X.z, x.z, 1e-5f);
        EXPECT_NEAR(eye.X.x, eyeX.x, 1e-5f) << "the fixture's seat camera is right-handed";
    }
}

// On a presented duel with the table camera handed to the person's seat: the screen's camera
// buttons 22 and 23 lift the seat's camera to the view from above and put it back, 24 and 25
// look through the other player's seat camera and back; the right-button menu over the table
// offers the view from above (37) while it is off and the player's view (38) while it is on,
// and the other player's side (35), each acting on the camera.
TEST_F(MouseDuel, TheCameraButtonsAndTheMenusCameraEntriesMoveTheTableCamera)
{
    const VOR::CDuelConfig setup = PersonAgainstComputer();
    constexpr int64_t MAX_FRAMES = 20000;
    SeatedMouse seated;
    auto& [seat, human, computer, seatIndex, frame, idleUntil, screen] = seated;
    ScreenMenu screenMenu(screen);
    auto& [services, menu] = screenMenu;
    // The duel's HUD, its pickable rectangles on the test's screen.
    SpotHudHooks hudHooks;
    hudHooks.screen = &screen;
    std::unique_ptr<GFX::DuelHud> hud;
    std::deque<MouseFrame> gesture;
    MouseFrame mouse{SCREEN_W * 0.5f, SCREEN_H * 0.5f};
    GFX::TableCamera::Eyes eyes{};
    std::array<qvM34, 4> placed{};
    for (int32_t i = 0; i < 4; ++i) {
        eyes[size_t(i)] = qv_Lump_New("duel_camera");
        placed[size_t(i)] = eyes[size_t(i)]->matrix = SeatEye(i);
    }
    std::unique_ptr<GFX::TableCamera> camera;
    std::vector<int32_t> lookedThrough; // the seats the viewport was told to look through
    int32_t step = 0;
    constexpr int32_t DONE = 7;
    int32_t wanted = -1;
    std::vector<std::vector<int32_t>> menus;
    std::function<void()> check; // the step's result, once its gesture is played out
    std::wstring perspectiveCaption, otherName;
    // The perspective text of the menu's entry 35 (its "%s" the other player's name).
    qvTextTable* texts = qv_TextTable_Instance();
    const bool ownTexts = texts == nullptr;
    if (ownTexts) texts = qv_TextTable_Create();
    ASSERT_NE(texts, nullptr);
    qv_TextTable_AddText(texts, L"PLAYER_PERSPECTIVE_NOTIFICATION", L"The side of %s");

    auto rightClick = [&](float x, float y) { PushRightClick(gesture, x, y); };
    auto clickEntry = [&](int32_t code) { return PushEntryClick(gesture, *menu, code); };
    // A click on the camera button the HUD drew last frame; the other of the view toggle's two
    // spots is not drawn.
    auto clickSpot = [&](int32_t id) {
        GFX::HudRect at;
        ASSERT_TRUE(hud->StandIn().CameraSpot(id, at)) << "no camera button " << id << " in step " << step;
        const int32_t other = id == 22 ? 23 : id == 23 ? 22
                                                       : -1;
        GFX::HudRect unused;
        if (other >= 0) {
            EXPECT_FALSE(hud->StandIn().CameraSpot(other, unused)) << other << " beside " << id;
        }
        PushClick(gesture, at.x + at.w * 0.5f, at.y + at.h * 0.5f);
    };
    auto other = [&] { return computer->GetSeatIndex(); };

    auto decide = [&](VOR::CDuel& duel) {
        GFX::ContextMenuSeat& seatMenu = *seat->Hooks().SeatMenu();
        if (wanted >= 0) {
            if (!seatMenu.IsOpen()) {
                ADD_FAILURE() << "no menu opened in step " << step;
                step = DONE;
                return false;
            }
            menus.push_back(seatMenu.Codes());
            for (int32_t id = 0; id < GFX::ContextMenu::MAX_ENTRIES; ++id)
                if (menu->Entry(id).used && menu->Entry(id).action == 35) perspectiveCaption = menu->Entry(id).text;
            EXPECT_TRUE(clickEntry(wanted)) << "no entry " << wanted << " in the menu of step " << step;
            wanted = -1;
            return true;
        }
        if (check) {
            check();
            check = nullptr;
            ++step;
        }
        const bool active = human->GetTeam() == duel.GetTurnStructure().GetActiveTeam();
        const int32_t turnStep = duel.GetTurnStructure().GetStep();
        if (step == 0 && !(active && turnStep == VOR::STEP_MAIN_1 && seat->Hooks().DeclarationStep() == 0 && human->CanFinishMain()))
            return false;
        switch (step) {
        case 0:
            clickSpot(22);
            check = [&] {
                EXPECT_TRUE(camera->AerialView());
                EXPECT_TRUE(Near(eyes[size_t(seatIndex)]->matrix, GFX::TableCamera::AerialMatrix(placed[size_t(seatIndex)])));
                EXPECT_TRUE(lookedThrough.empty()) << "the same seat camera, lifted";
            };
            return true;
        case 1:
            clickSpot(23);
            check = [&] {
                EXPECT_FALSE(camera->AerialView());
                EXPECT_TRUE(Near(eyes[size_t(seatIndex)]->matrix, placed[size_t(seatIndex)]));
            };
            return true;
        case 2:
            clickSpot(25);
            check = [&] {
                EXPECT_EQ(camera->Seat(), other());
                EXPECT_EQ(camera->ViewedPlayer(), computer);
                EXPECT_EQ(lookedThrough, (std::vector<int32_t>{other()}));
            };
            return true;
        case 3:
            clickSpot(24);
            check = [&] {
                EXPECT_EQ(camera->Seat(), seatIndex);
                EXPECT_EQ(camera->ViewedPlayer(), human);
                EXPECT_EQ(lookedThrough, (std::vector<int32_t>{other(), seatIndex}));
            };
            return true;
        case 4:
            rightClick(SCREEN_W * 0.5f, 610.0f); // nothing there
            wanted = 37;
            check = [&] {
                EXPECT_TRUE(camera->AerialView());
                EXPECT_TRUE(Near(eyes[size_t(seatIndex)]->matrix, GFX::TableCamera::AerialMatrix(placed[size_t(seatIndex)])));
            };
            return true;
        case 5:
            rightClick(SCREEN_W * 0.5f, 610.0f);
            wanted = 38;
            check = [&] {
                EXPECT_FALSE(camera->AerialView());
                EXPECT_TRUE(Near(eyes[size_t(seatIndex)]->matrix, placed[size_t(seatIndex)]));
            };
            return true;
        case 6:
            rightClick(SCREEN_W * 0.5f, 610.0f);
            wanted = 35;
            check = [&] {
                EXPECT_EQ(camera->Seat(), other());
                EXPECT_EQ(camera->ViewedPlayer(), computer);
            };
            return true;
        default: return false;
        }
    };

    gfx_test::PresentedDuelHooks hooks;
    SeatOnTheFirstFrame(hooks, seat, human, computer, seatIndex, [&] {
        ASSERT_NO_FATAL_FAILURE(screenMenu.Attach(*seat, ConfigText("GFX_Config_ContextMenu.xml")));
        camera = std::make_unique<GFX::TableCamera>(*human->GetDuel(), eyes, seatIndex,
                                                    [&](int32_t s, QV::Lump* eye) {
                                                        lookedThrough.push_back(s);
                                                        EXPECT_EQ(eye, eyes[size_t(s)]);
                                                    });
        seat->Hooks().SetCameraService(camera.get());
        otherName = computer->GetName();
        hud = std::make_unique<GFX::DuelHud>(*human->GetDuel(), hudHooks, nullptr, SCREEN_W, SCREEN_H);
        const std::string hudConfig = gfx_test::HudManagerConfigText();
        ASSERT_TRUE(hud->Load(QV::CConfigFile(hudConfig.data(), hudConfig.size(), "GFX_Config_HUDManager.xml")));
        hud->Source().SetCamera([&] { return seat->Hooks().CameraButtons(); });
    });
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        if (!seated.PlaysThisFrame()) return;
        services.now = now;
        GFX::TableView& table = presentation.Table();
        if (duel.IsGameOver() || frame >= MAX_FRAMES) {
            seat->Hooks().SeatMenu()->SetMenu(nullptr);
            seat->Detach();
            hud.reset();
            return;
        }
        if (step == DONE) {
            computer->GetTeam()->LoseGame();
            return;
        }
        if (seat->Hooks().MulliganOpen()) seat->Hooks().KeepHand(seat->Hooks().OwnSeat());
        screen.Project(table, seatIndex);
        if (gesture.empty() && frame >= idleUntil && !seat->Hooks().MulliganOpen() && decide(duel))
            idleUntil = frame + int64_t(gesture.size()) + 8;
        FeedNextMouse(*seat, screen, gesture, mouse, now);
        // The HUD pass: the HUD's camera buttons and the menu register their spots for the next
        // pick.
        screen.BeginSpots();
        hud->Render();
        menu->Render();
    };
    const gfx_test::PresentedDuelRun run = Play(1, MAX_FRAMES + 10, hooks, &setup);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_EQ(step, DONE) << "stopped at step " << step << " after " << frame << " frames";
    ASSERT_EQ(menus.size(), 3u);
    auto has = [](const std::vector<int32_t>& codes, int32_t code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    EXPECT_TRUE(has(menus[0], 37) && !has(menus[0], 38) && has(menus[0], 35));
    EXPECT_TRUE(has(menus[1], 38) && !has(menus[1], 37));
    // The other player's side is offered by name.
    EXPECT_EQ(perspectiveCaption, L"The side of " + otherName);
    // The camera put back before its lumps go.
    camera.reset();
    EXPECT_TRUE(Near(eyes[size_t(seatIndex)]->matrix, placed[size_t(seatIndex)]));
    for (QV::Lump* eye : eyes) qv_Lump_Destroy(eye);
    if (ownTexts) qv_TextTable_Destroy();
}
