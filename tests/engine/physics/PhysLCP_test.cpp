// The dense LCP solver on planted problems (a chosen solution x* and complementary w*, with
// b = A x* - w*), its special rules, malformed input, degeneracies, and the packed Cholesky.
#include "engine/physics/PhysLCP.h"

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Debian's GCC ships the sanitizer run-time without its interface headers: declare the hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// Index into the lower triangle stored row by row, where row i starts at i * (i + 1) / 2. Swapping
// the arguments gives the same slot, so a symmetric entry is stored once: Packed(2, 1) and
// Packed(1, 2) are both 4.
int Packed(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

// The first m rows are equalities (w = 0, x of either sign), the other n - m are unilateral (x >=
// 0, w >= 0, one of them 0). The entries of `blocks` point into `factors`, so a copied Problem
// must call Factor() before its own blocks are used.
struct Problem {
    int n = 0, m = 0;
    std::vector<float> A, b, xStar, wStar;
    std::vector<int> blockSizes;
    std::vector<std::vector<float>> factors;
    std::vector<qvLcpBlock> blocks;

    // Cuts each equality block out of the diagonal of A and factors it in place. It has to run
    // again after a change to the equality rows of A. With blockSizes {6, 6} the blocks start at
    // rows 0 and 6.
    void Factor()
    {
        factors.clear();
        blocks.clear();
        int start = 0;
        for (int s : blockSizes) {
            std::vector<float> f(size_t(s * (s + 1) / 2));
            for (int i = 0; i < s; ++i)
                for (int j = 0; j <= i; ++j) f[size_t(i * (i + 1) / 2 + j)] = A[size_t(Packed(start + i, start + j))];
            qv_Phys_CholeskyPacked(f.data(), s);
            factors.push_back(std::move(f));
            start += s;
        }
        // The pointers are taken in a second pass, once `factors` has stopped growing.
        for (size_t i = 0; i < factors.size(); ++i) blocks.push_back(qvLcpBlock{blockSizes[i], factors[i].data()});
    }
};

// A = G G^T / c + 0.5 I: symmetric positive definite, the equality rows of different blocks on
// disjoint columns of G (so they do not couple), x* planted with `active` positive unilateral rows.
Problem Planted(uint32_t seed, int n, int m, int blockSize, int active)
{
    std::mt19937 rng(seed);
    // The 32-bit draw divided by 2^32 lies in [0, 1). The standard fixes the output of mt19937 but
    // not that of its distributions, so scaling by hand keeps a seed's problem the same across
    // standard libraries.
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
    Problem p;
    p.n = n;
    p.m = m;
    // The last block takes the remainder: m = 32 with blockSize 6 gives five blocks of 6 and one
    // of 2.
    for (int left = m; left > 0; left -= blockSize) p.blockSizes.push_back(left < blockSize ? left : blockSize);
    const int cols = n + 8;
    std::vector<double> G(size_t(n) * size_t(cols), 0.0);
    int start = 0;
    // Rows of two different blocks share no nonzero column, so their dot product, and with it
    // their entry in A, is exactly 0. That lets each block be factored separately.
    for (size_t bi = 0; bi < p.blockSizes.size(); ++bi) {
        for (int r = start; r < start + p.blockSizes[bi]; ++r)
            for (int c = start; c < start + p.blockSizes[bi]; ++c) G[size_t(r) * cols + c] = uni(-1, 1);
        start += p.blockSizes[bi];
    }
    // Unilateral rows use all columns and so couple to everything. The factor 0.3 weakens the
    // columns of the equality rows and the 8 extra ones.
    for (int r = m; r < n; ++r)
        for (int c = 0; c < cols; ++c) G[size_t(r) * cols + c] = uni(-1, 1) * (c < m || c >= n ? 0.3 : 1.0);
    std::vector<double> Ad(size_t(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = 0;
            for (int c = 0; c < cols; ++c) s += G[size_t(i) * cols + c] * G[size_t(j) * cols + c];
            s /= cols;
            // G G^T alone is only sure to be semidefinite. The added 0.5 keeps the eigenvalues at
            // about 0.5 or more, which makes the solution unique and lets the tests compare x with
            // xStar directly.
            if (i == j) s += 0.5;
            Ad[size_t(i) * n + j] = Ad[size_t(j) * n + i] = s;
        }
    p.A.resize(size_t(n * (n + 1) / 2));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) p.A[size_t(Packed(i, j))] = float(Ad[size_t(i) * n + j]);
    p.xStar.assign(size_t(n), 0);
    p.wStar.assign(size_t(n), 0);
    for (int i = 0; i < m; ++i) p.xStar[size_t(i)] = float(uni(-1, 1));
    const int u = n - m;
    std::vector<int> order(static_cast<size_t>(u));
    for (int i = 0; i < u; ++i) order[size_t(i)] = i;
    // Fisher-Yates shuffle, so the active rows are scattered among the unilateral ones instead of
    // being the first of them.
    for (int i = u - 1; i > 0; --i) std::swap(order[size_t(i)], order[rng() % uint32_t(i + 1)]);
    for (int i = 0; i < u; ++i) {
        const int row = m + order[size_t(i)];
        // Each unilateral row gets either x >= 0.2 or w >= 0.05 and leaves the other at 0. The gap
        // from 0 keeps rounding from blurring which rows are active.
        if (i < active) p.xStar[size_t(row)] = float(uni(0.2, 1.0));
        else p.wStar[size_t(row)] = float(uni(0.05, 1.0));
    }
    p.b.resize(size_t(n));
    // b is built from the rounded float A, not from Ad, so xStar fits the matrix the solver
    // receives. The sums run in double, leaving one rounding to float at the end.
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += double(p.A[size_t(Packed(i, j))]) * p.xStar[size_t(j)];
        p.b[size_t(i)] = float(s - p.wStar[size_t(i)]);
    }
    p.Factor();
    return p;
}

// What one solve left behind. `b` is the solver's working copy and can differ from Problem::b,
// since a dependent row has its entry overwritten.
struct Outcome {
    int result = 0;
    std::vector<float> x, b;
    std::vector<uint8_t> inactive;
    int inactiveCount = 0;
    int iterations = 0;
};

// Solves on a copy of b, so the Problem stays untouched and can be solved again or checked against
// its own b. The workspace is reused by later calls on the same thread, while another thread gets
// its own.
Outcome Solve(const Problem& p, qvLcpDependency* dependency = nullptr)
{
    static thread_local auto work = std::make_unique<qvLcpWorkspace>();
    Outcome o;
    // A filler no test expects, so an entry the solver failed to write would show up.
    o.x.assign(size_t(p.n), 123.0f);
    o.b = p.b;
    o.inactive.assign(256, 0);
    o.result = qv_Phys_SolveLCP(p.A.data(), o.b.data(), o.x.data(), p.n, o.inactive.data(), o.inactiveCount, p.m,
                                p.blocks.data(), int(p.blocks.size()), dependency, *work);
    o.iterations = work->iterations;
    return o;
}

// w = A x - b, checked for complementarity against the original b.
void ExpectComplementary(const Problem& p, const std::vector<float>& x, const char* what)
{
    // Sums x * w over the unilateral rows only; the equality rows leave the loop earlier.
    double xw = 0;
    for (int i = 0; i < p.n; ++i) {
        double w = -p.b[size_t(i)];
        for (int j = 0; j < p.n; ++j) w += double(p.A[size_t(Packed(i, j))]) * x[size_t(j)];
        if (i < p.m) {
            EXPECT_LE(std::fabs(w), 1e-4) << what << " equality row " << i;
            continue;
        }
        // An inactive row is recognised by x being exactly 0, so the solver has to write a true
        // zero there and not a small leftover.
        if (x[size_t(i)] == 0) EXPECT_GE(w, -0.001) << what << " inactive row " << i;
        else EXPECT_GE(x[size_t(i)], -0.0001f) << what << " active row " << i;
        xw += x[size_t(i)] * w;
    }
    EXPECT_LE(std::fabs(xw), 1e-4) << what;
}

TEST(PhysLCP, PlantedProblemsAreSolved)
{
    struct Case {
        int n, m, blockSize, active;
    };
    // The larger entries reach 512 rows, 256 unilateral rows and 50 blocks (298 rows in sixes: 49
    // full blocks and one of 4). No more than 30 rows are active, which stays below the 50
    // iterations allowed. The two 512-row entries share their matrix and differ in the number of
    // active rows.
    const Case cases[] = {{2, 0, 1, 1}, {2, 1, 1, 0}, {8, 2, 2, 3}, {16, 4, 6, 5}, {40, 12, 6, 8}, {64, 0, 1, 20}, {128, 32, 6, 16}, {256, 0, 1, 24}, {300, 44, 4, 25}, {512, 256, 6, 30}, {512, 256, 6, 1}, {300, 298, 6, 2}};
    for (const Case& c : cases)
        for (uint32_t seed = 1; seed <= (c.n <= 64 ? 20u : 3u); ++seed) {
            const Problem p = Planted(seed * 31u + uint32_t(c.n), c.n, c.m, c.blockSize, c.active);
            const Outcome o = Solve(p);
            const std::string what = "n " + std::to_string(c.n) + " m " + std::to_string(c.m) + " seed " + std::to_string(seed);
            ASSERT_EQ(o.result, QV_LCP_SOLVED) << what;
            // Planted values do not exceed 1 in size, so the tolerance is at most 2e-4.
            double scale = 0;
            for (float v : p.xStar) scale = std::max(scale, double(std::fabs(v)));
            for (int i = 0; i < c.n; ++i) ASSERT_NEAR(o.x[size_t(i)], p.xStar[size_t(i)], 1e-4 * (1 + scale)) << what << " row " << i;
            ExpectComplementary(p, o.x, what.c_str());
            // Each unilateral row that is not active must be reported: {8, 2, 2, 3} leaves 8 - 2 -
            // 3 = 3.
            EXPECT_EQ(o.inactiveCount, (c.n - c.m) - c.active) << what;
        }
}

TEST(PhysLCP, SingleRowAndStartingRules)
{
    struct Case {
        const char* what;
        float a, b;
        int m;
        float x;
    };
    const Case cases[] = {
        {"unilateral", 2, 1, 0, 0.5f},
        {"equality", 2, -1, 1, -0.5f},
        {"a unilateral row only pushes", 2, -1, 0, 0},
        {"a vanishing pivot", 1e-13f, 5, 0, 0},
    };
    qvLcpWorkspace* work = new qvLcpWorkspace;
    for (const Case& c : cases) {
        // The factor of a 1x1 matrix is the root of its entry. fabs keeps the root defined
        // whatever the sign of a.
        float A[1] = {c.a}, b[1] = {c.b}, x[1] = {9}, f[1] = {std::sqrt(std::fabs(c.a))};
        uint8_t inactive[1];
        int count = -1;
        const qvLcpBlock block{1, f};
        // c.m doubles as the block count: an equality row brings its one block, a unilateral row
        // brings none.
        EXPECT_EQ(qv_Phys_SolveLCP(A, b, x, 1, inactive, count, c.m, &block, c.m, nullptr, *work), 0) << c.what;
        EXPECT_FLOAT_EQ(x[0], c.x) << c.what;
        // A single row reports no inactive rows even when its x ends at 0, unlike the larger
        // problems, where such a row is counted.
        EXPECT_EQ(count, 0) << c.what;
    }
    // The starting unilateral row: the last when the first row's b is exactly 0, else the first.
    // With A = I and every b below zero nothing is active at the end, and the starting row is the
    // one that left last.
    for (float first : {0.0f, -1.0f}) {
        float A[6] = {1, 0, 1, 0, 0, 1}, b[3] = {first, -1, -1}, x[3];
        uint8_t inactive[3];
        int count = 0;
        EXPECT_EQ(qv_Phys_SolveLCP(A, b, x, 3, inactive, count, 0, nullptr, 0, nullptr, *work), 0);
        ASSERT_EQ(count, 3);
        // The list keeps the order in which rows left, so its last entry names the starting row:
        // row 2 for first = 0, row 0 for first = -1.
        EXPECT_EQ(inactive[2], first == 0 ? 2 : 0);
        for (float v : x) EXPECT_EQ(v, 0);
    }
    delete work;
}

TEST(PhysLCP, EqualityRowsAlone)
{
    // Three blocks of 4 and no unilateral row, so the answer comes from the block factors alone
    // and may be negative.
    const Problem p = Planted(5, 12, 12, 4, 0);
    const Outcome o = Solve(p);
    EXPECT_EQ(o.result, QV_LCP_SOLVED);
    for (int i = 0; i < p.n; ++i) EXPECT_NEAR(o.x[size_t(i)], p.xStar[size_t(i)], 1e-4f);
}

TEST(PhysLCP, MalformedProblemsGiveMinusThreeAndZeroX)
{
    // Ten rows with 4 equality rows in two blocks of 2. Each case spoils one thing about it, so a
    // single block, for example, covers only 2 of the 4 equality rows.
    const Problem good = Planted(9, 10, 4, 2, 2);
    struct Case {
        const char* what;
        int n, m, blocks;
        float badA, badB;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"no rows", 0, 0, 0, 0, 0},
        {"blocks short of the equality rows", 10, 4, 1, 0, 0},
        {"more equality rows than rows", 10, 11, 2, 0, 0},
        {"not a number in A", 10, 4, 2, nan, 0},
        {"infinite b", 10, 4, 2, 0, inf},
    };
    static qvLcpWorkspace work;
    for (const Case& c : cases) {
        std::vector<float> A = good.A, b = good.b, x(16, 7.0f);
        // 0 means "leave as it is". A NaN also compares unequal to 0, so the test works for that
        // case too.
        if (c.badA != 0) A[3] = c.badA;
        if (c.badB != 0) b[9] = c.badB;
        uint8_t inactive[16];
        int count = 5;
        EXPECT_EQ(qv_Phys_SolveLCP(A.data(), b.data(), x.data(), c.n, inactive, count, c.m, good.blocks.data(), c.blocks,
                                   nullptr, work),
                  QV_LCP_MALFORMED)
            << c.what;
        // x must be cleared from 7 even though the problem is refused; the case without rows has
        // nothing to check here.
        for (int i = 0; i < c.n && i < 16; ++i) EXPECT_EQ(x[size_t(i)], 0) << c.what;
        EXPECT_EQ(count, 0);
    }
    // Sizes out of range.
    std::vector<float> big(600 * 601 / 2, 0.0f), bb(600, 0.0f), xx(600, 1.0f);
    std::vector<uint8_t> inactive(600);
    int count = 0;
    // 512 rows and 256 unilateral rows are solved in PlantedProblemsAreSolved; 513 rows here and
    // 300 unilateral rows in the next call are refused.
    EXPECT_EQ(qv_Phys_SolveLCP(big.data(), bb.data(), xx.data(), 513, inactive.data(), count, 0, nullptr, 0, nullptr, work), QV_LCP_MALFORMED);
    EXPECT_EQ(qv_Phys_SolveLCP(big.data(), bb.data(), xx.data(), 300, inactive.data(), count, 0, nullptr, 0, nullptr, work), QV_LCP_MALFORMED);
    std::vector<float> f(1, 1.0f);
    std::vector<qvLcpBlock> many(51, qvLcpBlock{1, f.data()});
    // Only the number of blocks is too large here: 60 rows and 9 unilateral ones are within range,
    // and 50 blocks are accepted elsewhere.
    EXPECT_EQ(qv_Phys_SolveLCP(big.data(), bb.data(), xx.data(), 60, inactive.data(), count, 51, many.data(), 51, nullptr, work), QV_LCP_MALFORMED);
}

TEST(PhysLCP, DuplicatedRowsTakeTheDependencyPath)
{
    // A unilateral row that repeats equality row 1 (blocks of one row): it cannot be added to the
    // factor, the free row it depends on is named, and the remaining rows still solve.
    Problem p = Planted(21, 6, 3, 1, 0);
    const int dup = 4;
    // Writing through Packed changes row and column together. Afterwards A(4,4) = A(4,1) = A(1,1),
    // so rows 1 and 4 are the same and the matrix is singular.
    for (int j = 0; j < p.n; ++j) p.A[size_t(Packed(dup, j))] = p.A[size_t(Packed(1, j))];
    p.A[size_t(Packed(dup, dup))] = p.A[size_t(Packed(1, 1))];
    for (int j = 0; j < p.n; ++j) p.b[size_t(j)] = j < p.m ? 0.3f : -0.2f;
    // Equality row 1 forces (A x) to 0.3, and row 4 has the same A x, so its w is 0.3 - 5 = -4.7
    // for whatever x the solver picks. No solution exists with this row in force.
    p.b[size_t(dup)] = 5; // violated when inactive
    p.Factor();
    qvLcpDependency dependency;
    const Outcome o = Solve(p, &dependency);
    EXPECT_EQ(o.result, 2) << "row + 1 of the equality row it repeats";
    // The solver drops the row by setting its b to the lowest float, after which w >= 0 holds for
    // any ordinary x.
    EXPECT_EQ(o.b[size_t(dup)], -3.4028235e38f);
    EXPECT_TRUE(dependency.Test(dup));
    EXPECT_TRUE(dependency.Test(1));
    for (float v : o.x) EXPECT_TRUE(std::isfinite(v));

    // Two identical unilateral rows: one of them carries the load, the answer stays complementary.
    Problem q = Planted(22, 6, 0, 1, 0);
    for (int j = 0; j < q.n; ++j) q.A[size_t(Packed(5, j))] = q.A[size_t(Packed(2, j))];
    q.A[size_t(Packed(5, 5))] = q.A[size_t(Packed(2, 2))];
    for (int j = 0; j < q.n; ++j) q.b[size_t(j)] = -0.1f;
    // Only the sum of x[2] and x[5] matters to A x, so many splits are correct. The test therefore
    // checks complementarity and not particular values.
    q.b[2] = q.b[5] = 1;
    const Outcome r = Solve(q);
    EXPECT_TRUE(r.result == 0 || r.result == QV_LCP_DEPENDENT) << r.result;
    std::vector<float> original = q.b;
    q.b = original;
    ExpectComplementary(q, r.x, "duplicate unilateral rows");
}

// More rows on one body than it has freedoms, without regularisation: every row past the
// sixth depends on others through a combination, which rounding leaves a tiny positive
// remainder rather than 0. Such rows must be caught as dependent rather than pivoted on: x stays
// finite, and a result of 0 is a complementary answer. (Each case here went wrong while the
// remainder counted as a pivot.)
TEST(PhysLCP, RankDeficientRowsKeepXFinite)
{
    // At most 6 equality rows are used, so the equality block itself can still have full rank and
    // be factored.
    struct Case {
        int rows, equality;
        uint32_t seed;
    } cases[] = {{8, 0, 8002}, {12, 0, 12012}, {24, 0, 24211}, {10, 3, 10005}, {14, 3, 14003}, {16, 3, 16001}, {9, 6, 9000}, {12, 6, 12002}};
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
        std::vector<std::array<double, 6>> J(size_t(c.rows));
        for (auto& row : J)
            for (double& v : row) v = uni(-1, 1);
        Problem p;
        p.n = c.rows;
        p.m = c.equality;
        if (c.equality > 0) p.blockSizes.push_back(c.equality);
        p.A.resize(size_t(p.n * (p.n + 1) / 2));
        for (int i = 0; i < p.n; ++i)
            for (int j = 0; j <= i; ++j) {
                // A = J J^T with 6 columns has rank 6 at most and, unlike in Planted, nothing is
                // added to the diagonal. With 8 rows at least two depend on the rest.
                double sum = 0;
                for (int k = 0; k < 6; ++k) sum += J[size_t(i)][size_t(k)] * J[size_t(j)][size_t(k)];
                p.A[size_t(Packed(i, j))] = float(sum);
            }
        p.b.resize(size_t(p.n));
        // b is random with no planted answer behind it, so a solution need not exist. That is why
        // complementarity is checked only for a result of 0.
        for (float& v : p.b) v = float(uni(-0.5, 1));
        p.Factor();
        const Outcome o = Solve(p);
        for (float v : o.x) EXPECT_TRUE(std::isfinite(v)) << c.rows << " rows, result " << o.result;
        if (o.result == 0) ExpectComplementary(p, o.x, "rank-deficient rows");
    }
}

TEST(PhysLCP, IterationLimitLeavesAFiniteSolution)
{
    // More rows must enter than the solver may change: it stops after 50 iterations with -1.
    const Problem p = Planted(77, 120, 0, 1, 80);
    const Outcome o = Solve(p);
    EXPECT_EQ(o.result, QV_LCP_ITERATION_LIMIT);
    EXPECT_EQ(o.iterations, QV_LCP_MAX_ITERATIONS);
    for (float v : o.x) {
        EXPECT_TRUE(std::isfinite(v));
        // Even an unfinished answer must keep the sign rule: a unilateral row may push but not
        // pull.
        EXPECT_GE(v, -0.0001f);
    }
}

// The first solve may use a workspace that earlier tests have filled, while both threads start
// with new ones. Equal bytes show that leftovers in the workspace do not leak into x. memcmp is
// stricter than ==, as it also tells 0 from -0.
TEST(PhysLCP, SameBytesEveryTimeAndOnTwoThreads)
{
    const Problem p = Planted(3, 200, 60, 6, 20);
    const Outcome first = Solve(p);
    Outcome second, third;
    std::thread a([&] { second = Solve(p); });
    std::thread b([&] { third = Solve(p); });
    a.join();
    b.join();
    EXPECT_EQ(std::memcmp(first.x.data(), second.x.data(), sizeof(float) * first.x.size()), 0);
    EXPECT_EQ(std::memcmp(first.x.data(), third.x.data(), sizeof(float) * first.x.size()), 0);
    EXPECT_EQ(first.result, second.result);
}

#if defined(__SANITIZE_ADDRESS__)
// Globals, because the hook is a plain function pointer and cannot capture state.
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
// Runs on every malloc in the process, so it counts only while the flag is up and must not
// allocate itself.
void CountAllocation(const volatile void*, size_t)
{
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
// The hooks are installed as a pair; frees are not counted.
void IgnoreFree(const volatile void*) {}

TEST(PhysLCP, SolvingAllocatesNothing)
{
    // Under the sanitizers every engine block is its own malloc block, so the hook sees them all.
    static const int installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
    // If the hook were not in place the count would stay 0 and the test would pass without having
    // measured anything.
    ASSERT_NE(installed, 0);
    const Problem p = Planted(4, 100, 24, 6, 12);
    auto work = std::make_unique<qvLcpWorkspace>();
    std::vector<float> b = p.b, x(size_t(p.n));
    std::vector<uint8_t> inactive(256);
    int count = 0;
    g_allocations = 0;
    g_counting = true;
    const int r = qv_Phys_SolveLCP(p.A.data(), b.data(), x.data(), p.n, inactive.data(), count, p.m, p.blocks.data(),
                                   int(p.blocks.size()), nullptr, *work);
    // Lowered before the checks, so that allocations made by the test framework are not counted.
    // The buffers and the workspace were likewise created before the flag went up.
    g_counting = false;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g_allocations.load(), 0);
}
#endif

TEST(PhysCholesky, PackedFactorSolves)
{
    for (int n : {1, 6, 64, 256}) {
        // m = n with a single block of n gives a dense positive definite matrix without unilateral
        // rows.
        const Problem p = Planted(uint32_t(n), n, n, n, 0);
        // Factoring overwrites its input, so a copy is used and p.A stays available for the
        // residual.
        std::vector<float> f = p.A;
        qv_Phys_CholeskyPacked(f.data(), n);
        std::vector<float> rhs(static_cast<size_t>(n)), y(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) rhs[size_t(i)] = std::sin(float(i) * 0.7f) + 0.5f;
        qv_Phys_SolvePacked(rhs.data(), n, y.data(), f.data());
        double residual = 0, norm = 0;
        for (int i = 0; i < n; ++i) {
            double s = -rhs[size_t(i)];
            for (int j = 0; j < n; ++j) s += double(p.A[size_t(Packed(i, j))]) * y[size_t(j)];
            residual += s * s;
            norm += double(rhs[size_t(i)]) * rhs[size_t(i)];
        }
        // The error |A y - rhs| is measured relative to |rhs|, so one bound serves all sizes from
        // 1 to 256.
        EXPECT_LE(std::sqrt(residual / norm), 1e-5) << n;
        // The forward half alone: L z = rhs.
        std::vector<float> z(static_cast<size_t>(n));
        qv_Phys_ForwardPacked(rhs.data(), f.data(), z.data(), n);
        for (int i = 0; i < n; ++i) {
            double s = 0;
            // Row i of L ends at its diagonal, which is stored as it is and not as a reciprocal,
            // so multiplying back by f must return rhs.
            for (int j = 0; j <= i; ++j) s += double(f[size_t(Packed(i, j))]) * z[size_t(j)];
            EXPECT_NEAR(s, rhs[size_t(i)], 1e-4) << n;
        }
    }
}

} // namespace
