// Reticule navigation over a table of known points: the control turned by the seat's angle, one
// table of (angle, control, layout) → chosen point, the diagonal score's along distance, a run of
// downs walking one column from the first point, a left ending the aim, and the library and
// graveyard of one player; over a whole two-player table, every card, pile and player is a short
// walk of arrow presses from every other, and a run of downs or ups only ever goes on down or up
// (never along a row, not even a row laid out by a seat turned half round).
#include "game/gfx/controller/ReticuleNavigation.h"

#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/settings/TableLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <queue>
#include <string>
#include <tuple>

namespace {

namespace Control = GFX::Control;
using GFX::NavigationAim;
using GFX::NavigationCandidate;
using GFX::NavigationRequest;

TEST(ReticuleNavigation, ControlsTurnWithTheSeat)
{
    const struct {
        float angle;
        int32_t control, layout, turned, axis;
    } cases[] = {
        {0, Control::GAME_KBD_UP, 0, Control::GAME_UP, 0},
        {0, Control::GAME_UP, 1, Control::GAME_UP, 2},
        {90, Control::GAME_UP, 0, Control::GAME_RIGHT, 1},
        {90, Control::GAME_KBD_RIGHT, 0, Control::GAME_DOWN, 1},
        {90, 54 /* DPAD_UP */, 0, 57 /* DPAD_RIGHT */, 1},
        {90, Control::GAME_FREE_LOOK_LEFT, 0, Control::GAME_FREE_LOOK_UP, 1},
        {180, Control::GAME_UP, 0, Control::GAME_DOWN, 0},
        {180, Control::GAME_LEFT, 0, Control::GAME_RIGHT, 0},
        {270, Control::GAME_UP, 0, Control::GAME_LEFT, 1},
        {270, Control::GAME_LEFT, 0, Control::GAME_DOWN, 1},
        {60, Control::GAME_KBD_UP, 0, Control::GAME_KBD_UP, 2}, // kept as pressed
        {300, Control::GAME_DOWN, 0, Control::GAME_DOWN, 2},
        {45, Control::GAME_UP, 0, Control::GAME_UP, 0},
        {90, Control::FLOW_PLAY, 0, Control::FLOW_PLAY, 1}, // not a direction: never turned
    };
    for (const auto& c : cases) {
        const GFX::TurnedControl t = GFX::TurnControlToTable(c.angle, c.control, c.layout);
        EXPECT_EQ(t.control, c.turned) << c.angle << " " << c.control;
        EXPECT_EQ(t.axisKind, c.axis) << c.angle << " " << c.control;
    }
}

TEST(ReticuleNavigation, TheChosenEntityByAngleAndControl)
{
    // The current entity at (0, 0); a row beside it and one below.
    const std::vector<NavigationCandidate> table = {
        {-2, 0},
        {2, 0},
        {-2, -3},
        {0, -3},
        {2, -3},
        {0, 3},
    };
    const struct {
        float angle;
        int32_t control, layout, chosen;
    } cases[] = {
        {0, Control::GAME_DOWN, 0, 3},
        {0, Control::GAME_KBD_RIGHT, 0, 1},
        {0, Control::GAME_LEFT, 0, 0},
        {0, Control::GAME_UP, 0, 5},
        {180, Control::GAME_UP, 0, 3}, // up and down swap: lower on the table
        {180, Control::GAME_RIGHT, 0, 0},
        {90, Control::GAME_UP, 0, 1},
        {270, Control::GAME_UP, 0, 0},
        {60, Control::GAME_UP, 0, 1},
        {0, Control::GAME_DOWN, 1, 3}, // layout 1: the diagonal score at angle 0
    };
    for (const auto& c : cases) {
        NavigationAim aim;
        NavigationRequest request;
        request.angleDegrees = c.angle;
        request.control = c.control;
        request.tableLayout = c.layout;
        EXPECT_EQ(GFX::ChooseNavigationTarget(request, table, aim), c.chosen) << c.angle << " " << c.control;
    }
}

TEST(ReticuleNavigation, TheAlongDistanceIsMeasuredOnTheLine)
{
    // At 60 degrees up runs along (0.866, 0.5). A point on that line 4 away scores 4; a point on
    // the x axis 2.5 away scores 2 × 1.25 + 2.165. Measured as (dx + dz)², the point on the line
    // would score 5.46 and lose.
    const std::vector<NavigationCandidate> table = {{2.5f, 0.0f}, {3.4641f, 2.0f}};
    NavigationAim aim;
    NavigationRequest request;
    request.angleDegrees = 60;
    request.control = Control::GAME_UP;
    EXPECT_EQ(GFX::ChooseNavigationTarget(request, table, aim), 1);
    request.weight = 0.5f; // a light cross weight prefers the nearer point
    EXPECT_EQ(GFX::ChooseNavigationTarget(request, table, aim), 0);
}

TEST(ReticuleNavigation, DownsWalkAColumnAndLeftEndsTheAim)
{
    // A column below (0, 0) and a card beside its second step at the same depth.
    const std::vector<NavigationCandidate> all = {{0, -3}, {1.5f, -6}, {0, -6}, {0, -9}, {-2, -6}};
    NavigationAim aim;
    NavigationRequest request;
    request.control = Control::GAME_DOWN;
    auto without = [&](int32_t current) {
        std::vector<NavigationCandidate> rest;
        for (size_t i = 0; i < all.size(); ++i)
            if (int32_t(i) != current) rest.push_back(all[i]);
        return rest;
    };
    auto choose = [&](int32_t current) {
        const std::vector<NavigationCandidate> rest = without(current);
        const int32_t pick = GFX::ChooseNavigationTarget(request, rest, aim);
        if (pick < 0) return -1;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].x == rest[size_t(pick)].x && all[i].z == rest[size_t(pick)].z) return int32_t(i);
        return -1;
    };
    int32_t current = choose(-1);
    EXPECT_EQ(current, 0);
    EXPECT_TRUE(aim.aiming);
    request.x = all[size_t(current)].x;
    request.z = all[size_t(current)].z;
    current = choose(current); // equal depth: the smaller cross distance, the column
    EXPECT_EQ(current, 2);
    request.x = all[size_t(current)].x;
    request.z = all[size_t(current)].z;
    current = choose(current);
    EXPECT_EQ(current, 3);
    EXPECT_FLOAT_EQ(aim.distance, 9.0f); // measured from the first point
    EXPECT_FLOAT_EQ(aim.z, 0.0f);

    request.control = Control::GAME_LEFT;
    request.x = all[2].x; // back on the second step, left goes to its neighbour
    request.z = all[2].z;
    current = choose(2);
    EXPECT_FALSE(aim.aiming);
    EXPECT_EQ(current, 4);
}

TEST(ReticuleNavigation, ALibraryAndItsGraveyard)
{
    NavigationRequest request;
    request.pile = 1; // on player 0's library
    request.owner = 0;
    const std::vector<NavigationCandidate> table = {
        {0, -1},
        {2, 0, false, 2, 0},
        {4, 0},
        {0, -2, false, 2, 0},
    };
    NavigationAim aim;
    request.control = Control::GAME_RIGHT; // sideways: never the same player's graveyard
    EXPECT_EQ(GFX::ChooseNavigationTarget(request, table, aim), 2);
    request.control = Control::GAME_DOWN; // down from the library: its graveyard
    aim = {};
    EXPECT_EQ(GFX::ChooseNavigationTarget(request, table, aim), 3);
    EXPECT_FALSE(aim.aiming);
}

// A two-player table as the person's seat sees it (angle 0, x to the right, z up the table): the
// person's lands in front and creatures behind them, the opponent's creatures and lands beyond,
// a spell on the stack at the left, each library (the player it stands for) at its owner's
// right-hand edge with the graveyard below it. The person's library stands a little farther up
// the table than the lands, the layout where "up" from a land once took the pile instead of the
// creature straight ahead.
struct TablePoint {
    const char* name;
    NavigationCandidate at;
};
const std::vector<TablePoint> TWO_PLAYER_TABLE = {
    {"your land 1", {-6.0f, -6.0f}},
    {"your land 2", {-4.5f, -6.0f}},
    {"your land 3", {-3.0f, -6.0f}},
    {"your land 4", {-1.5f, -6.0f}},
    {"your land 5", {0.0f, -6.0f}},
    {"your creature 1", {-3.0f, -3.0f}},
    {"your creature 2", {0.0f, -3.0f}},
    {"your creature 3", {3.0f, -3.0f}},
    {"your library", {9.0f, -5.6f, false, 1, 0}},
    {"your graveyard", {9.0f, -7.6f, false, 2, 0}},
    {"the stack's spell", {-7.0f, 0.5f}},
    {"their creature 1", {-4.0f, 3.0f}},
    {"their creature 2", {-1.0f, 3.0f}},
    {"their creature 3", {2.0f, 3.0f}},
    {"their creature 4", {5.0f, 3.0f}},
    {"their land 1", {0.0f, 6.0f}},
    {"their land 2", {1.5f, 6.0f}},
    {"their land 3", {3.0f, 6.0f}},
    {"their library", {-9.0f, 5.6f, false, 1, 1}},
    {"their graveyard", {-9.0f, 7.6f, false, 2, 1}},
};

// One arrow press from the entity at index current: the entity the reticule goes to (current when
// the move finds none), the aim carried on as the seat carries it.
int32_t PressOnTable(const std::vector<TablePoint>& table, int32_t current, int32_t control, NavigationAim& aim)
{
    NavigationRequest request;
    request.control = control;
    request.x = table[size_t(current)].at.x;
    request.z = table[size_t(current)].at.z;
    request.pile = table[size_t(current)].at.pile;
    request.owner = table[size_t(current)].at.owner;
    std::vector<NavigationCandidate> rest;
    std::vector<int32_t> index;
    for (size_t i = 0; i < table.size(); ++i)
        if (int32_t(i) != current) {
            rest.push_back(table[i].at);
            index.push_back(int32_t(i));
        }
    const int32_t pick = GFX::ChooseNavigationTarget(request, rest, aim);
    return pick < 0 ? current : index[size_t(pick)];
}

// The fewest presses from start to each entity (-1: never reached), over every arrow and the
// aim each path leaves.
std::vector<int32_t> PressesFrom(const std::vector<TablePoint>& table, int32_t start)
{
    using State = std::tuple<int32_t, bool, int32_t, float, float, float>;
    const auto key = [](int32_t at, const NavigationAim& aim) {
        return aim.aiming ? State{at, true, aim.aimControl, aim.x, aim.z, aim.distance} : State{at, false, -1, 0.0f, 0.0f, 0.0f};
    };
    std::vector<int32_t> presses(table.size(), -1);
    std::map<State, bool> seen;
    std::queue<std::tuple<int32_t, NavigationAim, int32_t>> open;
    open.push({start, NavigationAim{}, 0});
    seen[key(start, NavigationAim{})] = true;
    presses[size_t(start)] = 0;
    while (!open.empty()) {
        const auto [at, aim, depth] = open.front();
        open.pop();
        for (const int32_t control : {Control::GAME_KBD_UP, Control::GAME_KBD_DOWN, Control::GAME_KBD_LEFT, Control::GAME_KBD_RIGHT}) {
            NavigationAim next = aim;
            const int32_t to = PressOnTable(table, at, control, next);
            if (presses[size_t(to)] < 0) presses[size_t(to)] = depth + 1;
            if (seen.emplace(key(to, next), true).second) open.push({to, next, depth + 1});
        }
    }
    return presses;
}

TEST(ReticuleNavigation, EveryEntityOfATwoPlayerTableIsAShortWalkFromEveryOther)
{
    // The walk's bound: across the table and along a row, with a press to spare.
    constexpr int32_t MOST_PRESSES = 8;
    for (size_t start = 0; start < TWO_PLAYER_TABLE.size(); ++start) {
        const std::vector<int32_t> presses = PressesFrom(TWO_PLAYER_TABLE, int32_t(start));
        for (size_t goal = 0; goal < TWO_PLAYER_TABLE.size(); ++goal) {
            EXPECT_GE(presses[goal], 0) << TWO_PLAYER_TABLE[goal].name << " is never reached from " << TWO_PLAYER_TABLE[start].name;
            EXPECT_LE(presses[goal], MOST_PRESSES) << TWO_PLAYER_TABLE[goal].name << " from " << TWO_PLAYER_TABLE[start].name;
        }
    }
}

TEST(ReticuleNavigation, UpAndDownTakeWhatLiesAheadBeforeAPileAtTheEdge)
{
    const auto named = [](const std::string& name) {
        for (size_t i = 0; i < TWO_PLAYER_TABLE.size(); ++i)
            if (name == TWO_PLAYER_TABLE[i].name) return int32_t(i);
        return -1;
    };
    const struct {
        const char* from;
        int32_t control;
        const char* to;
    } cases[] = {
        {"your land 3", Control::GAME_KBD_UP, "your creature 1"},
        {"your land 5", Control::GAME_KBD_UP, "your creature 2"},
        {"your creature 2", Control::GAME_KBD_UP, "their creature 2"},
        {"your creature 3", Control::GAME_KBD_DOWN, "your land 5"},
        {"their creature 1", Control::GAME_KBD_UP, "their land 1"},
        {"their creature 1", Control::GAME_KBD_DOWN, "your creature 1"},
        {"your library", Control::GAME_KBD_DOWN, "your graveyard"}, // a library's own graveyard
        {"your library", Control::GAME_KBD_UP, "your creature 3"},
        {"their library", Control::GAME_KBD_UP, "their graveyard"},
    };
    for (const auto& c : cases) {
        NavigationAim aim;
        const int32_t to = PressOnTable(TWO_PLAYER_TABLE, named(c.from), c.control, aim);
        EXPECT_EQ(TWO_PLAYER_TABLE[size_t(to)].name, std::string(c.to)) << "from " << c.from << " by " << c.control;
    }
}

// The same two sides as the table's layout places them (our built-in two-player layout, each card
// by SeatPoint): the far seat is turned by 180 degrees, so its rows come out with depths that
// differ by a rounding from card to card.
std::vector<TablePoint> LaidOutTwoPlayerTable()
{
    const GFX::TableLayout layouts;
    const GFX::TableLayoutKind& layout = layouts.Get(GFX::TableLayout::LAYOUT_2P);
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const char* side : {"your", "their"}) {
            for (int32_t slot = 0; slot < 6; ++slot)
                out.push_back(std::string(side) + " land " + std::to_string(slot + 1));
            for (int32_t slot = 1; slot < 5; slot += 2)
                out.push_back(std::string(side) + " creature " + std::to_string(slot));
            out.push_back(std::string(side) + " library");
            out.push_back(std::string(side) + " graveyard");
        }
        return out;
    }();
    std::vector<TablePoint> table;
    size_t name = 0;
    for (int32_t seat = 0; seat < 2; ++seat) {
        const auto at = [&](float across, float inward, int32_t pile) {
            const qvV3 p = GFX::SeatPoint(layout, seat, across, inward, 0.0f);
            table.push_back({names[name++].c_str(), {p.x, p.z, false, pile, pile != 0 ? seat : -1}});
        };
        for (int32_t slot = 0; slot < 6; ++slot)
            at(-4.0f + layout.slotSpacing * float(slot), layout.landRow, 0);
        for (int32_t slot = 1; slot < 5; slot += 2)
            at(-4.0f + layout.slotSpacing * float(slot), layout.creatureRow, 0);
        at(layout.library.x, layout.library.z, 1);
        at(layout.graveyard.x, layout.graveyard.z, 2);
    }
    return table;
}

// A run of downs (or ups) from every entity, the aim carried from press to press as the seat
// carries it: each move goes on down (or up) the table, never along the row the reticule is on,
// and the run comes to its end (nothing further: where a down goes into the hand) within a walk
// across the table. A run that began in the creature row once walked the land row below it card
// by card, and a down in the far seat's land row went to the neighbouring land.
TEST(ReticuleNavigation, ARunOfDownsOrUpsNeverWalksAlongARow)
{
    constexpr int32_t MOST_PRESSES = 6; // the rows and piles of two sides
    const struct {
        const char* what;
        std::vector<TablePoint> table;
    } tables[] = {{"the table of known points", TWO_PLAYER_TABLE}, {"the laid-out table", LaidOutTwoPlayerTable()}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.what);
        for (const int32_t control : {Control::GAME_KBD_DOWN, Control::GAME_KBD_UP}) {
            const float way = control == Control::GAME_KBD_DOWN ? -1.0f : 1.0f;
            for (size_t start = 0; start < t.table.size(); ++start) {
                NavigationAim aim;
                int32_t at = int32_t(start), presses = 0;
                for (; presses <= MOST_PRESSES; ++presses) {
                    const int32_t to = PressOnTable(t.table, at, control, aim);
                    if (to == at) break; // nothing further that way
                    EXPECT_GT(way * (t.table[size_t(to)].at.z - t.table[size_t(at)].at.z), 0.1f)
                        << (way < 0 ? "down" : "up") << " from " << t.table[size_t(at)].name << " went to "
                        << t.table[size_t(to)].name << " (the run began at " << t.table[start].name << ")";
                    at = to;
                }
                EXPECT_LE(presses, MOST_PRESSES) << "the run from " << t.table[start].name << " never ended";
            }
        }
    }
}

// The laid-out table, as a person walks it: every card and pile is a short walk from every other
// (a pile beyond its owner's row is left by a press to its side or back down).
TEST(ReticuleNavigation, EveryEntityOfTheLaidOutTableIsAShortWalkFromEveryOther)
{
    constexpr int32_t MOST_PRESSES = 8;
    const std::vector<TablePoint> table = LaidOutTwoPlayerTable();
    for (size_t start = 0; start < table.size(); ++start) {
        const std::vector<int32_t> presses = PressesFrom(table, int32_t(start));
        for (size_t goal = 0; goal < table.size(); ++goal) {
            EXPECT_GE(presses[goal], 0) << table[goal].name << " is never reached from " << table[start].name;
            EXPECT_LE(presses[goal], MOST_PRESSES) << table[goal].name << " from " << table[start].name;
        }
    }
}

} // namespace
