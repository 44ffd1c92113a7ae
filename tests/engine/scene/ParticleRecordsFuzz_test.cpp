// Generated corruptions of particle emitter records (the particle and the lightning layouts, with
// and without texture and model names), read as a scene file's lump object is read: nothing may
// crash, and an emitter that is accepted holds only finite parameters (so that, where they are of
// a modest size, the particles it makes over 40 frames stay finite). Runs for
// BRANNOC_SOAK_SECONDS (default 2), at least 2,000 cases; the seed is printed so that a failure can
// be replayed with BRANNOC_FUZZ_SEED.
#include "engine/maths/Random.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/SceneStream.h"
#include "engine/system/Clock.h"
#include "tests/FuzzRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const float kParticleSpecials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 1e30f, -3e38f, 1e-40f};

std::vector<uint8_t> GoodRecord(uint32_t capacity, uint32_t flags)
{
    QV::DoItAllParticleEmitter* e = qv_DoItAllParticleEmitter_Create(capacity);
    e->flags = flags;
    e->CalculateStageTimes();
    qvSceneWriter w;
    e->WriteTagged(0, w);
    e->Release();
    return w.bytes;
}

std::vector<uint8_t> CorruptRecord(const std::vector<uint8_t>& good, std::mt19937& rng)
{
    std::vector<uint8_t> b = good;
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits && b.size() >= 8; ++e) {
        const size_t at = 4 + rng() % (b.size() - 7); // the tag stays
        switch (rng() % 6) {
        case 0:
        case 1: {
            const float f = kParticleSpecials[rng() % std::size(kParticleSpecials)];
            std::memcpy(b.data() + at, &f, 4);
            break;
        }
        case 2: { // a count or name length far out
            const uint32_t w = rng() % 2 ? uint32_t(rng()) : uint32_t(rng() % 64);
            std::memcpy(b.data() + at, &w, 4);
            break;
        }
        case 3: b[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 4: b.resize(4 + rng() % (b.size() - 3)); break;
        default: b[at] = uint8_t(rng());
        }
    }
    // Capacities past a few thousand only cost time here; the reader takes any.
    if (b.size() >= 8) {
        uint32_t capacity;
        std::memcpy(&capacity, b.data() + 4, 4);
        capacity %= 4096;
        std::memcpy(b.data() + 4, &capacity, 4);
    }
    return b;
}

bool FiniteV3(const qvV3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(ParticleRecordsFuzz, CorruptRecordsNeverCrashAndAcceptedOnesMakeFiniteParticles)
{
    const uint32_t seed = brannoc_fuzz::Seed();
    std::printf("particle record fuzz seed %u\n", seed);
    std::mt19937 rng(seed);
    qv_Time_SetFixedStep(0.05f);
    qv_Time_FrameUpdate();
    qv_Random_Seed(seed);
    const std::vector<std::vector<uint8_t>> goods = {GoodRecord(64, QV_EMITTER_DEFAULT_FLAGS), GoodRecord(16, QV_EMITTER_DEFAULT_FLAGS | EMITTER_LOOP),
                                                     GoodRecord(8, EMITTER_LIGHTNING)};
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(brannoc_fuzz::Seconds());
    int cases = 0, accepted = 0;
    while (cases < 2000 || std::chrono::steady_clock::now() < until) {
        const std::vector<uint8_t> bytes = CorruptRecord(goods[size_t(rng() % goods.size())], rng);
        ++cases;
        const std::vector<uint8_t> exact(bytes);
        qvSceneStream s(exact.data(), exact.size());
        const uint32_t tag = s.ReadU32();
        QV::LumpObject* o = qv_LumpObject_AllocateUsingSaveType(s, "", tag, nullptr, 0x400);
        auto* e = dynamic_cast<QV::DoItAllParticleEmitter*>(o);
        if (!e) {
            if (o) o->Release();
            continue;
        }
        ++accepted;
        const std::string where = "case " + std::to_string(cases) + " seed " + std::to_string(seed);
        QV::Lump* lump = qv_Lump_CreateWithObject("fuzz", e);
        e->Release(); // the lump holds it
        for (int frame = 0; frame < 40; ++frame) {
            qv_Time_FrameUpdate();
            lump->captureFrame = qv_Time_FrameCounter();
            e->Update(0);
        }
        ASSERT_LE(e->liveCount, e->capacity) << where;
        // The parameters as the emitter holds them, saved again: every float of the particle
        // layout (all its words but the blend word after the first 20 and the 20 reserved at the
        // end) is finite. Particles are looked at only where the parameters are of a size that
        // 40 steps of arithmetic cannot overflow.
        bool modest = true;
        if (!(e->flags & EMITTER_LIGHTNING)) {
            qvSceneWriter w;
            e->WriteTagged(0, w);
            const std::vector<uint8_t>& r = w.bytes;
            auto word = [&](size_t at) {
                uint32_t v;
                std::memcpy(&v, r.data() + at, 4);
                return v;
            };
            const size_t textureLength = word(38), modelLength = word(42 + textureLength);
            const size_t base = 46 + textureLength + modelLength + ((4 - modelLength % 4) % 4);
            ASSERT_GE(r.size(), base + 84 + 80) << where;
            for (size_t at = base; at + 80 < r.size(); at += 4) {
                if (at == base + 80) continue; // the blend word
                float f;
                std::memcpy(&f, r.data() + at, 4);
                ASSERT_TRUE(std::isfinite(f)) << where << " layout byte " << at - base;
                modest = modest && std::fabs(f) < 1e6f;
            }
        }
        if (!(e->flags & EMITTER_LIGHTNING) && modest)
            for (uint32_t i = 0; i < e->liveCount && e->particles; ++i) {
                const qvParticle2& p = e->particles[i];
                ASSERT_TRUE(FiniteV3(p.position)) << where << " particle " << i;
                ASSERT_TRUE(std::isfinite(p.size)) << where;
                ASSERT_TRUE(std::isfinite(p.colour.r) && std::isfinite(p.colour.g) && std::isfinite(p.colour.b) && std::isfinite(p.colour.a)) << where;
            }
        qv_Lump_Destroy(lump);
    }
    qv_Time_SetFixedStep(0);
    std::printf("%d corrupt records, %d accepted\n", cases, accepted);
    EXPECT_GT(accepted, 0); // the corruptions also leave records that read
}

} // namespace
