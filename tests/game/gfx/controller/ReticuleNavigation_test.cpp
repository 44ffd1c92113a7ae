// Reticule navigation over a table of known points: the control turned by the seat's angle, one
// table of (angle, control, layout) → chosen point, the diagonal score's along distance, a run of
// downs walking one column from the first point, a left ending the aim, and the library and
// graveyard of one player.
#include "game/gfx/controller/ReticuleNavigation.h"

#include "game/gfx/controller/PlayerController.h"

#include <gtest/gtest.h>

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

} // namespace
