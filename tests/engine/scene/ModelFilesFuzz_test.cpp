// Generated corruptions of model files (a cube in its three codings: records plain and compact,
// streams as drawn), read as the loader reads a file: nothing may crash, a file that is refused gives the Box, and a model that
// is accepted holds only finite positions, normals, texture coordinates and bounds, with every
// index inside its vertices. Runs for BRANNOC_SOAK_SECONDS (default 2), at least 2,000 cases; the
// seed is printed so that a failure can be replayed with BRANNOC_FUZZ_SEED.
#include "engine/scene/FormMesh.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "tests/FuzzRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const float kModelSpecials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 1e30f, -3e38f, 1e-40f};

std::vector<uint8_t> CorruptModel(const std::vector<uint8_t>& good, std::mt19937& rng)
{
    std::vector<uint8_t> b = good;
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits && b.size() >= 4; ++e) {
        const size_t at = rng() % (b.size() - 3);
        switch (rng() % 6) {
        case 0:
        case 1: { // a value that is no number, anywhere (aligned or not)
            const float f = kModelSpecials[rng() % std::size(kModelSpecials)];
            std::memcpy(b.data() + at, &f, 4);
            break;
        }
        case 2: { // an index or count far out
            const uint32_t w = rng() % 2 ? uint32_t(rng()) : uint32_t(rng() % 64);
            std::memcpy(b.data() + at, &w, 4);
            break;
        }
        case 3: b[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 4: b.resize(rng() % (b.size() + 1)); break;
        default: b[at] = uint8_t(rng());
        }
    }
    return b;
}

bool Finite(const qvV3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What an accepted model must hold; empty when it does.
std::string Broken(const QV::Model* m)
{
    if (!std::isfinite(m->radius) || !Finite(m->boxMin) || !Finite(m->boxMax) || !Finite(m->centre)) return "bounds";
    const qvModelData* prep = m->prep;
    if (!prep) return {};
    for (const auto& stream : prep->positions)
        for (const qvV3& p : stream)
            if (!Finite(p)) return "position";
    for (size_t s = 0; s < std::size(prep->normals); ++s)
        for (size_t i = 0; i < prep->normals[s].size(); ++i)
            if (!Finite(prep->normals[s][i])) return "normal (stream " + std::to_string(s) + ", vertex " + std::to_string(i) + ")";
    for (const auto& set : prep->texCoords)
        for (float t : set)
            if (!std::isfinite(t)) return "texture coordinate";
    for (const qvModelTriangle& t : prep->triangles)
        for (int32_t v : t.v)
            if (v < 0 || v >= prep->vertexCount) return "triangle index";
    for (const qvModelGroup& g : prep->material_groups) {
        if (!Finite(g.centre) || !std::isfinite(g.radius)) return "group bounds";
        for (const qvIndexRun* run : {&g.tri_strip, &g.tri_list}) {
            if (run->firstVertex < 0 || run->firstVertex + run->vertexCount > prep->vertexCount) return "run";
            for (uint16_t i : run->indices)
                if (i >= run->vertexCount) return "run index";
        }
    }
    return {};
}

TEST(ModelFilesFuzz, CorruptModelFilesNeverCrashAndNeverCarryANonFiniteValue)
{
    const uint32_t seed = brannoc_fuzz::Seed();
    std::printf("model fuzz seed %u\n", seed);
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> goods;
    for (int coding = 0; coding < 3; ++coding) { // records plain, records compact, as drawn
        QV::Model* m = qv_FormMesh_Cube("Crate", 1.5f);
        ASSERT_TRUE(m && m->prep);
        if (coding == 1) m->flags2 |= 0x01;
        qvSceneWriter out;
        ASSERT_EQ(qv_Model_WriteMDL(out, m, false, true, coding == 2 ? qvMdlLayout::AsDrawn : qvMdlLayout::Records), 0);
        goods.push_back(out.bytes);
        m->Release();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(brannoc_fuzz::Seconds());
    int cases = 0, accepted = 0;
    // The refusals' lines are what a player would read; here they are thousands.
    ::testing::internal::CaptureStderr();
    while (cases < 2000 || std::chrono::steady_clock::now() < until) {
        const std::vector<uint8_t> file = CorruptModel(goods[rng() % goods.size()], rng);
        ++cases;
        QV::Model* m = qv_Model_ReadMDL("MODELS\\Fuzz", file.data(), file.size(), 5);
        if (!m) continue; // not a model file any more (its identifier or wrapper damaged)
        if (!(m->name && std::strcmp(m->name, "Box") == 0)) ++accepted;
        const std::string broken = Broken(m);
        m->Release();
        if (!broken.empty()) {
            ::testing::internal::GetCapturedStderr();
            FAIL() << "case " << cases << " seed " << seed << ": accepted with a bad " << broken;
        }
        if (cases % 500 == 0) qv_Model_FreeAll();
    }
    ::testing::internal::GetCapturedStderr();
    qv_Model_FreeAll();
    std::printf("%d corrupt files, %d accepted\n", cases, accepted);
    EXPECT_GT(accepted, 0);
}

} // namespace
