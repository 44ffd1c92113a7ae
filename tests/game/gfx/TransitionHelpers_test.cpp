// The transition helpers over float, colour, vector2 and vector3: the first update only records
// the start, the delay holds the start value, the update at the duration writes the exact end.
#include "game/gfx/board/TransitionHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using GFX::GenericTransitionHelper;

// One helper kind behind a common face: four floats of target, a start and an end.
struct Case {
    std::string name;
    size_t width;
    // Makes the helper bound to target and started towards end.
    std::function<std::unique_ptr<GenericTransitionHelper>(float* target, const std::array<float, 4>& end,
                                                           float duration, float delay)>
        start;
};

struct Target {
    float f = 0.0f;
    qvV2 v2 = {};
    qvV3 v3 = {};
    QV::FloatColour colour;
};

std::vector<Case> Cases(Target& t)
{
    return {
        {"float", 1,
         [&t](float*, const std::array<float, 4>& end, float duration, float delay) {
             auto h = std::make_unique<GFX::FloatTransitionHelper>();
             h->Start(&t.f, end[0], duration, delay);
             return std::unique_ptr<GenericTransitionHelper>(std::move(h));
         }},
        {"vector2", 2,
         [&t](float*, const std::array<float, 4>& end, float duration, float delay) {
             auto h = std::make_unique<GFX::QVVector2TransitionHelper>();
             h->Start(&t.v2, qvV2{end[0], end[1]}, duration, delay);
             return std::unique_ptr<GenericTransitionHelper>(std::move(h));
         }},
        {"vector3", 3,
         [&t](float*, const std::array<float, 4>& end, float duration, float delay) {
             auto h = std::make_unique<GFX::QVVector3TransitionHelper>();
             h->Start(&t.v3, qvV3{end[0], end[1], end[2]}, duration, delay);
             return std::unique_ptr<GenericTransitionHelper>(std::move(h));
         }},
        {"colour", 4,
         [&t](float*, const std::array<float, 4>& end, float duration, float delay) {
             auto h = std::make_unique<GFX::QVColourTransitionHelper>();
             h->Start(&t.colour, QV::FloatColour(end[0], end[1], end[2], end[3]), duration, delay);
             return std::unique_ptr<GenericTransitionHelper>(std::move(h));
         }},
    };
}

std::array<float, 4> Read(const Target& t, const std::string& kind)
{
    if (kind == "float")
        return {t.f, 0, 0, 0};
    if (kind == "vector2")
        return {t.v2.x, t.v2.y, 0, 0};
    if (kind == "vector3")
        return {t.v3.x, t.v3.y, t.v3.z, 0};
    return {t.colour.r, t.colour.g, t.colour.b, t.colour.a};
}

void Reset(Target& t)
{
    t.f = 1.0f;
    t.v2 = {1.0f, 2.0f};
    t.v3 = {1.0f, 2.0f, 3.0f};
    t.colour.Set(0.1f, 0.2f, 0.3f, 0.4f);
}

const std::array<float, 4> START_OF[] = {{1, 0, 0, 0}, {1, 2, 0, 0}, {1, 2, 3, 0}, {0.1f, 0.2f, 0.3f, 0.4f}};
const std::array<float, 4> END = {0.9f, 0.7f, 0.5f, 0.3f};

void ExpectValues(const std::array<float, 4>& got, const std::array<float, 4>& want, size_t width,
                  const std::string& what)
{
    for (size_t i = 0; i < width; ++i)
        EXPECT_FLOAT_EQ(got[i], want[i]) << what << " component " << i;
}

TEST(TransitionHelpers, EveryKindRecordsThenHoldsThenEndsExactly)
{
    Target t;
    auto cases = Cases(t);
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        Reset(t);
        auto helper = c.start(nullptr, END, 2.0f, 0.5f);
        EXPECT_TRUE(helper->IsActive()) << c.name;
        EXPECT_FALSE(helper->IsRunning()) << c.name;

        // Clobber the target: the first update must not write it.
        Target before = t;
        EXPECT_TRUE(helper->Update(10.0f)) << c.name;
        EXPECT_TRUE(helper->IsRunning()) << c.name;
        ExpectValues(Read(t, c.name), Read(before, c.name), c.width, c.name + " first update");

        // Inside the delay the start value holds.
        EXPECT_TRUE(helper->Update(10.4f)) << c.name;
        ExpectValues(Read(t, c.name), START_OF[k], c.width, c.name + " delay");
        EXPECT_FLOAT_EQ(helper->Progress(10.4f), 0.0f) << c.name;

        // Halfway (linear): the mean of start and end.
        EXPECT_TRUE(helper->Update(11.5f)) << c.name;
        std::array<float, 4> half;
        for (size_t i = 0; i < 4; ++i)
            half[i] = (START_OF[k][i] + END[i]) / 2.0f;
        ExpectValues(Read(t, c.name), half, c.width, c.name + " halfway");
        EXPECT_FLOAT_EQ(helper->Progress(11.5f), 0.5f) << c.name;

        // At the duration: the exact end, false, inactive.
        EXPECT_FALSE(helper->Update(12.5f)) << c.name;
        ExpectValues(Read(t, c.name), END, c.width, c.name + " end");
        EXPECT_FALSE(helper->IsActive()) << c.name;
        EXPECT_FALSE(helper->IsRunning()) << c.name;
        EXPECT_FLOAT_EQ(helper->Progress(12.5f), -1.0f) << c.name;
        // A stopped helper writes nothing more.
        Reset(t);
        EXPECT_FALSE(helper->Update(13.0f)) << c.name;
        ExpectValues(Read(t, c.name), START_OF[k], c.width, c.name + " after end");
    }
}

TEST(TransitionHelpers, FinishWritesTheEndAndZeroDurationEndsOnTheSecondUpdate)
{
    Target t;
    auto cases = Cases(t);
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        Reset(t);
        auto helper = c.start(nullptr, END, 3.0f, 0.0f);
        EXPECT_TRUE(helper->Update(1.0f));
        helper->Finish();
        ExpectValues(Read(t, c.name), END, c.width, c.name + " finish");
        EXPECT_FALSE(helper->IsActive()) << c.name;

        // Finish before any update also writes the end.
        Reset(t);
        helper = c.start(nullptr, END, 3.0f, 1.0f);
        helper->Finish();
        ExpectValues(Read(t, c.name), END, c.width, c.name + " finish at once");

        Reset(t);
        helper = c.start(nullptr, END, 0.0f, 0.0f);
        EXPECT_TRUE(helper->Update(5.0f)) << c.name;
        ExpectValues(Read(t, c.name), START_OF[k], c.width, c.name + " zero, first");
        EXPECT_FALSE(helper->Update(5.0f)) << c.name;
        ExpectValues(Read(t, c.name), END, c.width, c.name + " zero, second");
    }
}

TEST(TransitionHelpers, EaseCurveShapesTheValueAndARestartTakesTheCurrentValue)
{
    float value = 0.0f;
    GFX::FloatTransitionHelper helper;
    helper.Start(&value, 1.0f, 1.0f, 0.0f, UTL_EASE_QUAD, UTL_EASE_IN);
    helper.Update(0.0f);
    helper.Update(0.5f);
    EXPECT_FLOAT_EQ(value, 0.25f); // quadratic ease-in at half time
    // Started again mid-way: the new start is where the value stands.
    helper.Start(&value, 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(helper.StartValue()[0], 0.25f);
    helper.Update(2.0f);
    EXPECT_FALSE(helper.Update(3.0f));
    EXPECT_FLOAT_EQ(value, 0.0f);
    // An unknown curve number animates linearly rather than failing.
    helper.Start(&value, 1.0f, 1.0f, 0.0f, 999);
    helper.Update(0.0f);
    helper.Update(0.25f);
    EXPECT_FLOAT_EQ(value, 0.25f);
}

} // namespace
