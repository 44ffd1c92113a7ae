// Form sweeps: analytic first contacts per kind pair, and the cases that must leave the
// fraction alone (parallel motion, a start inside, a contact later than the caller's fraction).
#include "engine/physics/PhysFormSweep.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Builds pairs of collision forms, sweeps one against the other with qv_FormSweep_Forms, and
// compares the resulting fraction of the motion with a value worked out by hand. The helpers fill
// a descriptor from a size and a position, and the wrapper creates the form from it and destroys
// it when it goes out of scope. Forms are held through unique_ptr because a copied wrapper would
// destroy the same form twice. The fraction goes in as the caller's limit and comes back lowered
// only when an earlier contact is found.
struct Form {
    qvForm* form = nullptr;
    explicit Form(const qvFormDesc& d) { EXPECT_EQ(qv_Form_Create(d, form), 0); }
    ~Form() { qv_Form_Destroy(form); }
};

std::vector<qvV3> CubeAt(float h, qvV3 c)
{
    std::vector<qvV3> p;
    // The low three bits of i choose the sign on x, y and z: i = 5 (binary 101) gives +h, -h, +h.
    for (int i = 0; i < 8; ++i) p.push_back(qvV3{c.x + ((i & 1) ? h : -h), c.y + ((i & 2) ? h : -h), c.z + ((i & 4) ? h : -h)});
    return p;
}

std::unique_ptr<Form> Box(float h, qvV3 c)
{
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    // Centre and half size become two corners, so h = 0.5 at x = 3 spans 2.5 to 3.5.
    d.box = qvBox{{c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h}};
    return std::make_unique<Form>(d);
}
std::unique_ptr<Form> Hull(float h, qvV3 c, int kind = QV_FORM_POLYHEDRON, float radius = -1)
{
    static std::vector<qvV3> points;
    // One buffer serves every call, so a descriptor's point pointer holds only until the next Hull
    // call.
    points = CubeAt(h, c);
    qvFormDesc d;
    d.kind = kind;
    d.points = points.data();
    d.pointCount = 8;
    d.radius = radius;
    return std::make_unique<Form>(d);
}
std::unique_ptr<Form> Ball(float r, qvV3 c)
{
    qvFormDesc d;
    d.kind = QV_FORM_SPHERE;
    d.radius = r;
    d.centre = c;
    return std::make_unique<Form>(d);
}
std::unique_ptr<Form> Capsule(qvV3 a, qvV3 b, float r)
{
    qvFormDesc d;
    d.kind = QV_FORM_TICTAC;
    // The ends are sphere centres, so the solid reaches r past them: ends at y = -1 and 1 with r =
    // 0.5 span -1.5 to 1.5.
    d.ends[0] = a;
    d.ends[1] = b;
    d.radius = r;
    return std::make_unique<Form>(d);
}
std::unique_ptr<Form> Floor(float y)
{
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_HALF_SPACE;
    d.axisCode = 3; // y, solid below the plane
    d.offset = y;
    return std::make_unique<Form>(d);
}

TEST(PhysFormSweep, FirstContactPerPair)
{
    // Form a stands still and b travels along d. start is the fraction handed in, expected the one
    // left afterwards.
    struct Case {
        const char* what;
        std::unique_ptr<Form> a, b;
        qvV3 d;
        float start, expected;
    };
    // A head-on row expects gap divided by travel: two rounded hulls 5 apart reach 1.5 and 1,
    // leaving 2.5 of 4, so 0.625. Beyond a capsule's end, the distance to the end's centre must
    // equal the summed radii: (0.3 - 0.1t)^2 + (3 - 4t)^2 = 1 gives t = 0.50788771.
    Case cases[] = {
        {"aligned half space and sphere", Floor(0), Ball(1, {0, 3, 0}), {0, -4, 0}, 1, 0.5f},
        {"aligned half space and box", Floor(0), Box(0.5f, {0, 2.5f, 0}), {0, -4, 0}, 1, 0.5f},
        {"aligned half space and capsule", Floor(0), Capsule({-1, 2, 0}, {1, 3, 0}, 0.5f), {0, -3, 0}, 1, 0.5f},
        {"box and box", Box(1, {}), Box(0.5f, {3, 0, 0}), {-3, 0, 0}, 1, 0.5f},
        {"hull and hull", Hull(1, {}), Hull(0.5f, {3, 0.2f, 0}), {-3, 0, 0}, 1, 0.5f},
        {"hull and box, edge first", Hull(1, {}), Box(0.5f, {2.5f, 2.5f, 0}), {-2, -2, 0}, 1, 0.5f},
        {"sphere and sphere", Ball(1, {}), Ball(1, {4, 0, 0}), {-4, 0, 0}, 1, 0.5f},
        {"rounded and box", Hull(1, {}, QV_FORM_ROUNDED_POLYHEDRON, 0.5f), Box(0.5f, {4, 0, 0}), {-4, 0, 0}, 1, 0.5f},
        {"rounded and rounded", Hull(1, {}, QV_FORM_ROUNDED_POLYHEDRON, 0.5f), Hull(0.5f, {5, 0, 0}, QV_FORM_ROUNDED_POLYHEDRON, 0.5f), {-4, 0, 0}, 1, 0.625f},
        {"rounded and sphere", Hull(1, {}, QV_FORM_ROUNDED_POLYHEDRON, 0.5f), Ball(1, {4.5f, 0, 0}), {-4, 0, 0}, 1, 0.5f},
        {"box and capsule", Box(1, {}), Capsule({3, -0.5f, 0}, {3, 0.5f, 0}, 0.5f), {-3, 0, 0}, 1, 0.5f},
        {"box and sphere", Box(1, {}), Ball(0.5f, {3.5f, 0, 0}), {-4, 0, 0}, 1, 0.5f},
        {"capsule and hull", Capsule({0, -1, 0}, {0, 1, 0}, 0.5f), Hull(0.5f, {3, 0, 0}), {-4, 0, 0}, 1, 0.5f},
        {"sphere and box", Ball(1, {}), Box(0.5f, {3.5f, 0, 0}), {-4, 0, 0}, 1, 0.5f},
        {"capsule and sphere, side", Capsule({0, -1, 0}, {0, 1, 0}, 0.5f), Ball(0.5f, {3, 0, 0}), {-4, 0, 0}, 1, 0.5f},
        {"capsule and sphere, along the axis", Capsule({0, -1, 0}, {0, 1, 0}, 0.5f), Ball(0.5f, {0, 4, 0}), {0, -4, 0}, 1, 0.5f},
        // Within reach of the axis's line from the start, beyond its end: the end sphere decides.
        {"capsule and sphere, beyond an end", Capsule({0, -1, 0}, {0, 1, 0}, 0.5f), Ball(0.5f, {0.3f, 4, 0}), {-0.1f, -4, 0}, 1, 0.50788771f},
        {"capsule and capsule, lines within reach at the start", Capsule({0, -1, 0}, {0, 1, 0}, 0.5f), Capsule({0.2f, 3, -1}, {0.2f, 3, 1}, 0.5f), {-0.1f, -4, 0}, 1, 0.25384084f},
        {"capsule and capsule, crossed", Capsule({0, -1, 0}, {0, 1, 0}, 0.5f), Capsule({3, 0, -1}, {3, 0, 1}, 0.5f), {-4, 0, 0}, 1, 0.5f},
        {"capsule and capsule, parallel", Capsule({0, -1, 0}, {0, 1, 0}, 0.5f), Capsule({3, -1, 0}, {3, 1, 0}, 0.5f), {-4, 0, 0}, 1, 0.5f},
        {"moving parallel to a face", Box(1, {}), Box(0.5f, {0, 1.6f, 0}), {3, 0, 0}, 1, 1},
        {"a start inside", Box(1, {}), Box(0.5f, {0.5f, 0, 0}), {-1, 0, 0}, 1, 1},
        {"later than the caller's fraction", Box(1, {}), Box(0.5f, {3, 0, 0}), {-3, 0, 0}, 0.3f, 0.3f},
        {"sphere touching at the start", Ball(1, {}), Ball(1, {2, 0, 0}), {-1, 0, 0}, 1, 1},
    };
    for (Case& c : cases) {
        // A fresh copy for each row, since the sweep writes its result into it.
        float fraction = c.start;
        qv_FormSweep_Forms(*c.a->form, *c.b->form, c.d, fraction);
        EXPECT_NEAR(fraction, c.expected, 1e-5f) << c.what;
    }
}

TEST(PhysFormSweep, CuboidInItsPlacement)
{
    qvFormDesc d;
    d.kind = QV_FORM_CUBOID;
    d.box = qvBox{{-1, -1, -1}, {1, 1, 1}};
    // The angle is in degrees. A 45 degree turn about z carries the edge at (1, 1) to (0,
    // sqrt(2)), right under the ball.
    qv_M34_SetRotZ(45, d.placement);
    Form cuboid(d);
    // A sphere falling onto the turned box's top corner edge at height sqrt(2).
    auto ball = Ball(0.5f, {0, 4, 0});
    float fraction = 1;
    qv_FormSweep_Forms(*cuboid.form, *ball->form, {0, -4, 0}, fraction);
    // This is about 0.521. Ignoring the placement would leave the top face at height 1 and give
    // 0.625, so the test tells the two apart.
    EXPECT_NEAR(fraction, (4 - 0.5f - 1.41421356f) / 4, 1e-4f);
}

} // namespace
