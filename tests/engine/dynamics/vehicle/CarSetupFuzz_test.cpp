// Generated corruptions of a car setup file, read into a car as the program reads one: nothing
// may crash, every row keeps its value or takes one inside its range, and the car driven after
// keeps a finite state. Runs for BRANNOC_SOAK_SECONDS (default 2), at least a few thousand
// files; the seed is printed so that a failure can be replayed with BRANNOC_FUZZ_SEED.
#include "CarTestRig.h"
#include "engine/dynamics/vehicle/HandlingCommands.h"
#include "engine/system/Console.h"
#include "tests/FuzzRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>

namespace {

void Quiet(const char*, void*) {}

// One line of the file damaged: its value swapped for a hostile word, a byte changed, or the
// line cut or doubled.
std::string DamageSetup(const std::string& good, std::mt19937& rng)
{
    static const char* const kWords[] = {"nan", "inf", "-inf", "1e30", "-1e30", "-1", "0", "abc", "1e-40",
                                         "99999", "3.4e38", "", "R", "on", "20000"};
    std::string text = good;
    const int edits = 1 + int(rng() % 5);
    for (int k = 0; k < edits && !text.empty(); ++k) {
        std::uniform_int_distribution<size_t> at(0, text.size() - 1);
        const size_t p = at(rng);
        const size_t a = text.rfind('\n', p), b = text.find('\n', p);
        const size_t from = a == std::string::npos ? 0 : a + 1, to = b == std::string::npos ? text.size() : b;
        const size_t blank = text.find(' ', from);
        switch (rng() % 4) {
        case 0:
            if (blank != std::string::npos && blank < to)
                text.replace(blank + 1, to - blank - 1, kWords[rng() % std::size(kWords)]);
            break;
        case 1: text[p] = "0123456789.-e \tnx/[{"[rng() % 20]; break;
        case 2: text.insert(to, " " + std::string(kWords[rng() % std::size(kWords)])); break;
        default: text.insert(from, text.substr(from, to - from) + "\n"); break;
        }
    }
    return text;
}

using CarSetupFuzz = CarFixture;

} // namespace

TEST_F(CarSetupFuzz, DamagedSetupFilesKeepEveryRowInRange)
{
    UseFaces(FlatFloor(0, 20000));
    qv_Console_SetRedirect(Quiet, nullptr);
    const qvHandlingParameter* table = qv_Handling_Table();
    PhysicsCar* car = MakeCar(0.0f);
    std::string good = "// Car handling data \n\ncarhandling on\n";
    for (int row = 0; row < QV_HANDLING_ROWS; ++row)
        if (table[row].kind == qvHandlingKind::Float) good += table[row].name + qv_CarCmd_RowText(car, row);
    good += qv_CarSetup_GearRatioLines(car->engine) + qv_CarSetup_TorqueLines(car->engine, 8000);
    qv_Car_Destroy(car);
    const uint32_t seed = brannoc_fuzz::Seed();
    std::printf("car setup files: seed %u\n", seed);
    std::mt19937 rng(seed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(brannoc_fuzz::Seconds());
    int runs = 0;
    while (runs < 2000 || std::chrono::steady_clock::now() < until) {
        ++runs;
        body->velocity = body->angularVelocity = qvV3{};
        car = MakeCar(0.0f);
        float before[QV_HANDLING_ROWS];
        for (int row = 0; row < QV_HANDLING_ROWS; ++row) before[row] = car->handling->rows[row].f;
        const std::string text = DamageSetup(good, rng);
        qv_CarSetup_Read(lumps[0].AsLump(), text);
        for (int row = 0; row < QV_HANDLING_ROWS; ++row) {
            const qvHandlingParameter& p = table[row];
            if (p.kind != qvHandlingKind::Float) continue;
            const float v = car->handling->rows[row].f;
            ASSERT_TRUE(v == before[row] || (std::isfinite(v) && v >= p.minimum && v <= p.maximum))
                << p.name << " = " << v << "\n"
                << text;
        }
        for (float t : car->engine->torque) ASSERT_TRUE(std::isfinite(t)) << text;
        for (float g : car->engine->gearTable) ASSERT_TRUE(std::isfinite(g)) << text;
        if (runs % 20 == 0) { // a drive now and then: the car's state stays finite
            car->throttle = 1;
            car->steerLeft = 0.3f;
            for (int i = 0; i < 50; ++i) Step(car);
            ASSERT_TRUE(std::isfinite(body->velocity.x) && std::isfinite(body->velocity.z) &&
                        std::isfinite(Placement().P.y) && std::isfinite(car->engine->rpm))
                << text;
        }
        qv_Car_Destroy(car);
    }
    std::printf("car setup files: %d read\n", runs);
    qv_Console_SetRedirect(nullptr, nullptr);
}
