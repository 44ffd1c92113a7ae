// Generated corruptions of skeletal animation files in every rotation coding, with and without
// offsets blocks and in the old header: nothing may crash, and a track that is accepted has as
// many root positions, rotations and offsets as its counts say, every one of them finite. Runs for
// BRANNOC_SOAK_SECONDS (default 2), at least 3,000 cases; the seed is printed so that a failure
// can be replayed with BRANNOC_FUZZ_SEED.
#include "engine/scene/AnimFile.h"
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

const float kAnimSpecials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1e30f, -3e38f, 1e-40f};

std::vector<uint8_t> GoodAnim(uint16_t flags, bool old, int frames, int bones)
{
    qvSkeletalAnim a;
    a.frameRate = 30, a.flags = flags, a.frameCount = frames, a.boneCount = bones;
    for (int f = 0; f < frames; ++f) {
        a.rootPositions.push_back({float(f), 0.5f, -float(f)});
        for (int b = 0; b < bones; ++b) {
            const float t = 0.1f * float(f + b);
            a.rotations.push_back({std::sin(t), 0, 0, std::cos(t)});
        }
    }
    const int offsets = (flags & QV_ANM_BONE_OFFSETS) ? bones : (flags & QV_ANM_FRAME_OFFSETS) ? frames * bones
                                                                                               : 0;
    for (int i = 0; i < offsets; ++i) a.offsets.push_back({0, float(i), 1});
    for (int b = 0; b < bones; ++b) a.boneNames.push_back("Bone" + std::to_string(b));
    return qv_SkeletalAnim_Write(a, old);
}

std::vector<uint8_t> CorruptAnim(const std::vector<uint8_t>& good, std::mt19937& rng)
{
    std::vector<uint8_t> b = good;
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits && b.size() >= 4; ++e) {
        const size_t at = rng() % (b.size() - 3);
        switch (rng() % 7) {
        case 0:
        case 1: { // a value that is no number, anywhere (aligned or not)
            const float f = kAnimSpecials[rng() % std::size(kAnimSpecials)];
            std::memcpy(b.data() + at, &f, 4);
            break;
        }
        case 2: { // a count or the flags word far out
            const size_t word = rng() % 4 == 0 ? 2 : 6 + 4 * (rng() % 2);
            const uint32_t w = rng() % 2 ? uint32_t(rng()) : uint32_t(rng() % 64);
            if (b.size() >= word + 4) std::memcpy(b.data() + word, &w, 4);
            break;
        }
        case 3: b[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 4: b.resize(rng() % (b.size() + 1)); break;
        case 5: b.insert(b.begin() + std::ptrdiff_t(at), size_t(1 + rng() % 16), uint8_t(rng())); break;
        default: b[at] = uint8_t(rng());
        }
    }
    return b;
}

bool FiniteV3(const qvV3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(AnimFilesFuzz, CorruptTracksNeverCrashAndNeverCarryANonFiniteValue)
{
    const uint32_t seed = brannoc_fuzz::Seed();
    std::printf("animation fuzz seed %u\n", seed);
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> goods;
    for (uint16_t flags : {0, 0x1, 0x2, 0x4, 0x8, 0x1 | 0x8, 0x2 | 0x4})
        goods.push_back(GoodAnim(flags, false, 6, 3));
    goods.push_back(GoodAnim(0, true, 4, 2));
    for (const std::vector<uint8_t>& g : goods) ASSERT_TRUE(qv_SkeletalAnim_Read(g.data(), g.size(), "good"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(brannoc_fuzz::Seconds());
    int cases = 0, accepted = 0;
    while (cases < 3000 || std::chrono::steady_clock::now() < until) {
        const std::vector<uint8_t> file = CorruptAnim(goods[rng() % goods.size()], rng);
        ++cases;
        const std::vector<uint8_t> exact(file);
        auto a = qv_SkeletalAnim_Read(exact.data(), exact.size(), "fuzz");
        if (!a) continue;
        ++accepted;
        const std::string where = "case " + std::to_string(cases) + " seed " + std::to_string(seed);
        ASSERT_GE(a->frameCount, 0) << where;
        ASSERT_GE(a->boneCount, 0) << where;
        ASSERT_EQ(a->rootPositions.size(), size_t(a->frameCount)) << where;
        ASSERT_EQ(a->rotations.size(), size_t(a->frameCount) * size_t(a->boneCount)) << where;
        ASSERT_EQ(a->boneNames.size(), size_t(a->boneCount)) << where;
        ASSERT_LE(a->offsets.size(), size_t(a->frameCount) * size_t(a->boneCount) + size_t(a->boneCount)) << where;
        for (const qvV3& p : a->rootPositions) ASSERT_TRUE(FiniteV3(p)) << where;
        for (const qvV3& o : a->offsets) ASSERT_TRUE(FiniteV3(o)) << where;
        for (const qvQuat& q : a->rotations) ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) << where;
    }
    std::printf("%d corrupt tracks, %d accepted\n", cases, accepted);
    EXPECT_GT(accepted, 0); // the corruptions also leave tracks that read
}

} // namespace
