// Where the board puts things, without a device: a hand's fan before its camera, the stack
// column, an aimed targeting arrow between two points and a library's pile by the cards in it.
#include "game/gfx/board/BoardMarkers.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/settings/TargetingArrows.h"

#include "engine/maths/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

qvV3 Apply(const qvM34& m, const qvV3& v)
{
    return {v.x * m.X.x + v.y * m.Y.x + v.z * m.Z.x + m.P.x, v.x * m.X.y + v.y * m.Y.y + v.z * m.Z.y + m.P.y,
            v.x * m.X.z + v.y * m.Y.z + v.z * m.Z.z + m.P.z};
}

// A point in a camera's frame: across its X, along its Y and its Z (its view).
qvV3 InFrame(const qvM34& camera, const qvV3& p)
{
    const qvV3 d = {p.x - camera.P.x, p.y - camera.P.y, p.z - camera.P.z};
    auto dot = [](const qvV3& a, const qvV3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    return {dot(d, camera.X), dot(d, camera.Y), dot(d, camera.Z)};
}

qvM34 Camera(float yawDegrees)
{
    // A camera at (1, 7, -8) looking down at 50 degrees, turned about the vertical.
    const float pitch = 50.0f * 3.14159265f / 180.0f, yaw = yawDegrees * 3.14159265f / 180.0f;
    qvM34 look = qv_M34_Identity();
    look.Y = {0.0f, std::cos(pitch), std::sin(pitch)};
    look.Z = {0.0f, -std::sin(pitch), std::cos(pitch)};
    qvM34 turn = qv_M34_Identity();
    turn.X = {std::cos(yaw), 0.0f, std::sin(yaw)};
    turn.Z = {-std::sin(yaw), 0.0f, std::cos(yaw)};
    qvM34 m;
    qv_M34_MulInto(look, turn, m);
    m.P = {1.0f, 7.0f, -8.0f};
    return m;
}

} // namespace

// Every card of a fan faces the camera from the same distance band, the fan is symmetric about
// the camera's axis, runs left to right in hand order, its outer cards turn outward and lower,
// and each later card is nearer (so it is drawn over the one before). For fans of 1, 2, 7 and
// 10 cards, from cameras turned 0 and 90 degrees.
TEST(BoardPlacement, HandFanLiesInTheCamerasFrame)
{
    for (float yaw : {0.0f, 90.0f}) {
        const qvM34 camera = Camera(yaw);
        for (int32_t count : {1, 2, 7, 10}) {
            SCOPED_TRACE(::testing::Message() << "yaw " << yaw << " count " << count);
            for (int32_t i = 0; i < count; ++i) {
                const qvM34 m = GFX::BoardScene::FanMatrix(i, count, camera);
                const qvV3 at = InFrame(camera, m.P);
                const qvV3 mirror = InFrame(camera, GFX::BoardScene::FanMatrix(count - 1 - i, count, camera).P);
                EXPECT_NEAR(at.x, -mirror.x, 1e-4f);
                EXPECT_NEAR(at.y, mirror.y, 1e-4f);
                EXPECT_NEAR(at.z, GFX::BoardScene::FAN_DISTANCE, 0.05f);
                EXPECT_LT(at.y, -GFX::BoardScene::FAN_DROP + 1e-4f);
                // The face's normal (-Z) points back at the camera.
                const qvV3 normal = InFrame(camera, Apply(m, {0.0f, 0.0f, -1.0f}));
                const qvV3 origin = InFrame(camera, m.P);
                EXPECT_NEAR(normal.z - origin.z, -1.0f, 1e-4f);
                // Its top leans away from the middle: right of the middle, to the right.
                const qvV3 top = InFrame(camera, Apply(m, {0.0f, 1.0f, 0.0f}));
                const float lean = top.x - origin.x;
                const float from = float(i) - 0.5f * float(count - 1);
                if (from > 0.0f)
                    EXPECT_GT(lean, 0.0f) << i;
                else if (from < 0.0f)
                    EXPECT_LT(lean, 0.0f) << i;
                else
                    EXPECT_NEAR(lean, 0.0f, 1e-5f);
                if (i > 0) {
                    const qvV3 before = InFrame(camera, GFX::BoardScene::FanMatrix(i - 1, count, camera).P);
                    EXPECT_GT(at.x, before.x);
                    EXPECT_LT(at.z, before.z);
                }
            }
        }
    }
}

// The stack's spells lie flat in the stack column, each above and nearer seat 0 than the one
// below, turned to their seat.
TEST(BoardPlacement, StackColumnFromTheBottom)
{
    GFX::TableLayoutKind layout;
    layout.stackColumn = -6.2f;
    layout.seats[1].cameraAngle = 180;
    for (int32_t seat : {0, 1})
        for (int32_t i = 0; i < 4; ++i) {
            const qvM34 m = GFX::BoardScene::StackMatrix(i, seat, layout);
            EXPECT_FLOAT_EQ(m.P.x, -6.2f);
            EXPECT_GT(m.P.y, 0.0f);
            EXPECT_NEAR(m.Z.y, -1.0f, 1e-5f) << "face up";
            // The face's top (its Y) toward the far side of its seat.
            EXPECT_NEAR(m.Y.z, seat == 0 ? 1.0f : -1.0f, 1e-5f);
            if (i > 0) {
                const qvM34 below = GFX::BoardScene::StackMatrix(i - 1, seat, layout);
                EXPECT_GT(m.P.y, below.P.y);
                EXPECT_LT(m.P.z, below.P.z);
            }
        }
}

// The board's arrow model runs one unit along its Z from its tail at its origin: aimed from a
// source to a target (look-at, stretched by the distance), its tail is the source and its head
// the target, whatever the direction, its width unchanged.
TEST(BoardPlacement, AnAimedArrowRunsFromItsSourceToItsTarget)
{
    const struct {
        qvV3 from, to;
    } cases[] = {{{0, 0, 0}, {0, 0, 3}}, {{-6.2f, 0.1f, 0.6f}, {2, 0.02f, 4.6f}}, {{1, 0, 1}, {-3, 0, -2}}, {{5, 0.3f, 0}, {-5, 0, 0}}};
    for (const auto& c : cases) {
        const qvM34 m = GFX::TargetingArrows::AimMatrix(c.from, c.to, GFX::TargetingArrows::BOARD_STRETCH);
        const qvV3 tail = Apply(m, {0.0f, 0.0f, 0.0f}), head = Apply(m, {0.0f, 0.0f, 1.0f});
        EXPECT_NEAR(tail.x, c.from.x, 1e-4f);
        EXPECT_NEAR(tail.y, c.from.y, 1e-4f);
        EXPECT_NEAR(tail.z, c.from.z, 1e-4f);
        EXPECT_NEAR(head.x, c.to.x, 1e-4f);
        EXPECT_NEAR(head.y, c.to.y, 1e-4f);
        EXPECT_NEAR(head.z, c.to.z, 1e-4f);
        EXPECT_NEAR(std::sqrt(m.X.x * m.X.x + m.X.y * m.X.y + m.X.z * m.X.z), 1.0f, 1e-5f);
    }
}

// A library's pile: hidden when empty, as high as its cards (never thinner than the least
// height), display state 4 while its entity may be zoomed, else 2.
TEST(BoardPlacement, LibraryPileByItsCards)
{
    GFX::TableLayoutKind layout;
    const struct {
        size_t cards;
        bool zoomable;
        bool visible;
        float height;
        int32_t state;
    } cases[] = {
        {0, false, false, 0.0f, GFX::TableEntity::LIBRARY_SHOWN},
        {1, false, true, GFX::LibraryDeckModel::MIN_HEIGHT, GFX::TableEntity::LIBRARY_SHOWN},
        {40, true, true, 40 * GFX::LibraryDeckModel::CARD_HEIGHT, GFX::TableEntity::LIBRARY_ZOOMABLE},
        {60, false, true, 60 * GFX::LibraryDeckModel::CARD_HEIGHT, GFX::TableEntity::LIBRARY_SHOWN},
    };
    GFX::LibraryDeckModel pile;
    for (const auto& c : cases) {
        pile.Update({6.1f, 0.01f, -4.6f}, 0, layout, c.cards, c.zoomable);
        EXPECT_EQ(pile.Visible(), c.visible) << c.cards;
        EXPECT_FLOAT_EQ(pile.Height(), c.height) << c.cards;
        EXPECT_EQ(pile.GetDisplayState(), c.state) << c.cards;
    }
}
