// Where the board puts things, without a device: a hand's fan before its camera, the stack
// column, the recently played card's flight to a seat and back, an aimed targeting arrow between two points and a library's pile by the cards in it.
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/BoardMarkers.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/settings/TargetingArrows.h"

#include "engine/maths/Matrix.h"
#include "rules/duel/Object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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

namespace {

float Distance(const qvV3& a, const qvV3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace

// The recently played card's flight, leg by leg on the game clock: shown to seat 0 it sets out
// from where it lay (fraction 0), eases along a sine in and out to the seat's place before the
// camera in FLIGHT_SECONDS, rising FLIGHT_ARC over the straight line at the middle, and is held
// there; let go, it flies back to its table place in as long and is no longer shown. A second
// leave does nothing; shown again while leaving it sets out again from where it is.
TEST(BoardPlacement, TheRecentlyPlayedCardFliesToTheSeatAndBack)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    auto object = std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, 7, true, 0, false);
    object->SetSnapshotZone(6);
    auto model = presentation.MakeCardModel(*object);
    auto* card = dynamic_cast<GFX::CCard*>(model.get());
    ASSERT_NE(card, nullptr);
    constexpr float T = GFX::CCard::FLIGHT_SECONDS;
    // Where it was played (a hand row's place on the far side, flat) and seat 0's camera.
    qvM34 played = qv_M34_Identity();
    played.Y = {0.0f, 0.0f, -1.0f};
    played.Z = {0.0f, -1.0f, 0.0f};
    played.P = {-1.0f, 0.004f, 4.5f};
    qvM34 camera = qv_M34_Identity();
    camera.Y = {0.0f, 0.643f, 0.766f};
    camera.Z = {0.0f, -0.766f, 0.643f};
    camera.P = {0.0f, 7.4f, -9.0f};
    const qvM34 seat = GFX::BoardScene::RecentlyPlayedMatrix(camera);
    EXPECT_NEAR(seat.P.x, GFX::BoardScene::RECENT_SIDE, 1e-4f);
    EXPECT_NEAR(seat.P.y, 7.4f + 0.643f * GFX::BoardScene::RECENT_RISE - 0.766f * GFX::BoardScene::RECENT_DISTANCE, 1e-4f);
    EXPECT_NEAR(seat.P.z, -9.0f + 0.766f * GFX::BoardScene::RECENT_RISE + 0.643f * GFX::BoardScene::RECENT_DISTANCE, 1e-4f);

    EXPECT_FALSE(card->RecentlyPlayed().shown);
    EXPECT_EQ(card->FlightProgress(0.0f), -1.0f);
    card->ShowRecentlyPlayed(0);
    EXPECT_TRUE(card->RecentlyPlayed().shown);
    EXPECT_EQ(card->RecentlyPlayed().seat, 0);
    EXPECT_FLOAT_EQ(card->FlightFraction(), 0.0f);
    card->Update(10.0f); // the leg's first update takes its start time
    const struct {
        float after;    // seconds into the leg
        float fraction; // sine in and out
    } legIn[] = {{0.0f, 0.0f}, {0.125f, 0.14645f}, {0.25f, 0.5f}, {0.375f, 0.85355f}, {T, 1.0f}};
    for (const auto& step : legIn) {
        SCOPED_TRACE(step.after);
        card->Update(10.0f + step.after);
        EXPECT_NEAR(card->FlightFraction(), step.fraction, 1e-3f);
        const qvV3 at = GFX::BoardScene::FlightMatrix(played, seat, card->FlightFraction()).P;
        const float f = step.fraction;
        const qvV3 line = {played.P.x + (seat.P.x - played.P.x) * f, played.P.y + (seat.P.y - played.P.y) * f,
                           played.P.z + (seat.P.z - played.P.z) * f};
        EXPECT_NEAR(at.x, line.x, 2e-3f);
        EXPECT_NEAR(at.z, line.z, 2e-3f);
        EXPECT_NEAR(at.y - line.y, GFX::BoardScene::FLIGHT_ARC * std::sin(3.14159265f * f), 2e-3f);
    }
    EXPECT_FALSE(card->IsFlying());
    EXPECT_TRUE(card->RecentlyPlayed().shown);
    EXPECT_FALSE(card->RecentlyPlayed().leaving);
    // Held: the way's end is the seat's place, turned to face the camera.
    const qvM34 held = GFX::BoardScene::FlightMatrix(played, seat, card->FlightFraction());
    EXPECT_LT(Distance(held.P, seat.P), 1e-4f);
    EXPECT_NEAR(held.Z.y, camera.Z.y, 1e-3f);
    EXPECT_NEAR(held.Z.z, camera.Z.z, 1e-3f);
    card->Update(20.0f);
    EXPECT_FLOAT_EQ(card->FlightFraction(), 1.0f);

    card->LeaveRecentlyPlayed();
    EXPECT_TRUE(card->RecentlyPlayed().leaving);
    EXPECT_FLOAT_EQ(card->FlightFraction(), 0.0f);
    card->Update(30.0f);
    card->Update(30.0f + 0.5f * T);
    EXPECT_NEAR(card->FlightProgress(30.0f + 0.5f * T), 0.5f, 1e-4f);
    EXPECT_NEAR(card->FlightFraction(), 0.5f, 1e-3f);
    card->LeaveRecentlyPlayed(); // already leaving: the leg runs on
    card->Update(30.0f + 0.75f * T);
    EXPECT_NEAR(card->FlightFraction(), 0.85355f, 1e-3f);
    card->ShowRecentlyPlayed(0); // shown again: a new leg in
    EXPECT_FALSE(card->RecentlyPlayed().leaving);
    EXPECT_FLOAT_EQ(card->FlightFraction(), 0.0f);
    card->LeaveRecentlyPlayed();
    card->Update(40.0f);
    card->Update(40.0f + T);
    EXPECT_FALSE(card->RecentlyPlayed().shown);
    EXPECT_FALSE(card->RecentlyPlayed().leaving);
    EXPECT_EQ(card->RecentlyPlayed().seat, -1);
    EXPECT_FALSE(card->IsFlying());
    EXPECT_FALSE(card->IsAnimating()) << "the flight never holds the rules";
}
