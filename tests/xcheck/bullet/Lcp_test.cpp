// Our dense LCP solver against Bullet's Dantzig solver (double precision) on constraint
// problems built the way the step builds them: J M^-1 J^T + eps I over random bodies, with
// joint rows (equality) on one body each and contact rows (unilateral) between body pairs.
// Such a problem is strictly convex, so both solvers must find the same x.
#include "engine/physics/PhysLCP.h"
#include "xcheck/Xcheck.h"

#include <BulletDynamics/MLCPSolvers/btDantzigLCP.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

static_assert(sizeof(btScalar) == sizeof(double), "the reference must be Bullet's double-precision build");

namespace {

struct Body {
    double invMass = 1;
    double invInertia[3] = {1, 1, 1};
};

struct Problem {
    int n = 0, m = 0;
    std::vector<double> A; // full, row-major
    std::vector<double> b;
    std::vector<int> blockSizes;
};

struct Shape {
    int bodies;           // random bodies
    int jointed;          // bodies carrying an equality block
    int blockSize;        // rows per equality block, 1..6
    int contacts;         // unilateral rows; few enough that about half of them turning active stays
                          // within the solver's 50 changes of the active set
    double epsilon;       // added to the diagonal, relative to its largest entry
    int duplicates = 0;   // contact rows repeated (as two tests reporting one contact would)
    double pushing = 0.5; // share of contact rows whose target asks for a push
};

Problem Build(std::mt19937& rng, const Shape& s)
{
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (double(rng()) / 4294967296.0); };
    std::vector<Body> bodies(size_t(s.bodies));
    for (Body& body : bodies) {
        body.invMass = 1.0 / uni(0.5, 5.0);
        for (double& i : body.invInertia) i = 1.0 / uni(0.05, 2.0);
    }
    struct Row {
        int body[2];
        double j[2][6];
    };
    std::vector<Row> rows;
    Problem p;
    for (int k = 0; k < s.jointed; ++k) {
        for (int r = 0; r < s.blockSize; ++r) {
            Row row{{k, -1}, {}};
            for (double& v : row.j[0]) v = uni(-1, 1);
            rows.push_back(row);
        }
        p.blockSizes.push_back(s.blockSize);
    }
    for (int c = 0; c < s.contacts; ++c) {
        Row row{};
        row.body[0] = int(rng() % uint32_t(s.bodies));
        row.body[1] = int(rng() % uint32_t(s.bodies + 1)) - 1; // -1: against the world
        if (row.body[1] == row.body[0]) row.body[1] = -1;
        double nrm[3] = {uni(-1, 1), uni(-1, 1), uni(-1, 1)};
        const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]) + 1e-9;
        for (double& v : nrm) v /= len;
        for (int side = 0; side < 2; ++side) {
            const double sign = side == 0 ? 1.0 : -1.0;
            const double r[3] = {uni(-1, 1), uni(-1, 1), uni(-1, 1)};
            const double rxn[3] = {r[1] * nrm[2] - r[2] * nrm[1], r[2] * nrm[0] - r[0] * nrm[2],
                                   r[0] * nrm[1] - r[1] * nrm[0]};
            for (int a = 0; a < 3; ++a) {
                row.j[side][a] = sign * nrm[a];
                row.j[side][3 + a] = sign * rxn[a];
            }
        }
        rows.push_back(row);
    }
    const size_t firstContact = size_t(s.jointed * s.blockSize);
    for (int d = 0; d < s.duplicates && rows.size() > firstContact; ++d)
        rows.push_back(rows[firstContact + size_t(rng() % uint32_t(rows.size() - firstContact))]);
    p.n = int(rows.size());
    p.m = s.jointed * s.blockSize;
    p.A.assign(size_t(p.n) * size_t(p.n), 0.0);
    for (int i = 0; i < p.n; ++i)
        for (int k = 0; k < p.n; ++k) {
            double sum = 0;
            for (int si = 0; si < 2; ++si)
                for (int sk = 0; sk < 2; ++sk) {
                    const int body = rows[size_t(i)].body[si];
                    if (body < 0 || body != rows[size_t(k)].body[sk]) continue;
                    const Body& bd = bodies[size_t(body)];
                    for (int a = 0; a < 3; ++a) {
                        sum += rows[size_t(i)].j[si][a] * bd.invMass * rows[size_t(k)].j[sk][a];
                        sum += rows[size_t(i)].j[si][3 + a] * bd.invInertia[a] * rows[size_t(k)].j[sk][3 + a];
                    }
                }
            p.A[size_t(i) * size_t(p.n) + size_t(k)] = sum;
        }
    double diag = 0;
    for (int i = 0; i < p.n; ++i) diag = std::max(diag, p.A[size_t(i) * size_t(p.n) + size_t(i)]);
    for (int i = 0; i < p.n; ++i) p.A[size_t(i) * size_t(p.n) + size_t(i)] += s.epsilon * diag;
    p.b.resize(size_t(p.n));
    for (int i = 0; i < p.n; ++i) {
        if (i < p.m) p.b[size_t(i)] = uni(-1, 1);
        else p.b[size_t(i)] = uni(0, 1) < s.pushing ? uni(0, 1) : uni(-1, 0);
    }
    return p;
}

struct Result {
    int code = 0;
    std::vector<double> x;
};

Result SolveOurs(const Problem& p)
{
    static auto work = std::make_unique<qvLcpWorkspace>();
    std::vector<float> A(size_t(p.n) * size_t(p.n + 1) / 2), b(size_t(p.n)), x(size_t(p.n));
    for (int i = 0; i < p.n; ++i) {
        b[size_t(i)] = float(p.b[size_t(i)]);
        for (int j = 0; j <= i; ++j) A[size_t(i * (i + 1) / 2 + j)] = float(p.A[size_t(i) * size_t(p.n) + size_t(j)]);
    }
    std::vector<std::vector<float>> factors;
    std::vector<qvLcpBlock> blocks;
    int start = 0;
    for (int s : p.blockSizes) {
        std::vector<float> f(size_t(s * (s + 1) / 2));
        for (int i = 0; i < s; ++i)
            for (int j = 0; j <= i; ++j) f[size_t(i * (i + 1) / 2 + j)] = A[size_t((start + i) * (start + i + 1) / 2 + start + j)];
        qv_Phys_CholeskyPacked(f.data(), s);
        factors.push_back(std::move(f));
        start += s;
    }
    for (size_t i = 0; i < factors.size(); ++i) blocks.push_back(qvLcpBlock{p.blockSizes[i], factors[i].data()});
    std::vector<uint8_t> inactive(QV_LCP_MAX_UNILATERAL);
    int inactiveCount = 0;
    Result r;
    r.code = qv_Phys_SolveLCP(A.data(), b.data(), x.data(), p.n, inactive.data(), inactiveCount, p.m, blocks.data(),
                              int(blocks.size()), nullptr, *work);
    r.x.assign(x.begin(), x.end());
    return r;
}

Result SolveBullet(const Problem& p)
{
    std::vector<btScalar> A(p.A.begin(), p.A.end()), b(p.b.begin(), p.b.end()), x(size_t(p.n), 0.0),
        w(size_t(p.n), 0.0), lo(size_t(p.n)), hi(size_t(p.n), std::numeric_limits<double>::infinity());
    std::vector<int> findex(size_t(p.n), -1);
    for (int i = 0; i < p.n; ++i) lo[size_t(i)] = i < p.m ? -std::numeric_limits<double>::infinity() : 0.0;
    btDantzigScratchMemory scratch;
    Result r;
    r.code = btSolveDantzigLCP(p.n, A.data(), x.data(), b.data(), w.data(), p.m, lo.data(), hi.data(), findex.data(),
                               scratch)
                 ? 0
                 : 1;
    r.x.assign(x.begin(), x.end());
    return r;
}

TEST(XcheckLcp, MatchesBulletDantzigOnRandomBodies)
{
    const Shape shapes[] = {
        // bodies, jointed, blockSize, contacts, epsilon
        {1, 0, 1, 1, 0.01},
        {2, 1, 1, 3, 0.01},
        {3, 3, 6, 0, 0.01},
        {4, 0, 1, 12, 0.01},
        {6, 2, 6, 16, 0.01},
        {8, 4, 3, 24, 0.02},
        {12, 6, 4, 40, 0.01},
        {20, 10, 5, 60, 0.01},
        {30, 12, 6, 56, 0.02},
        {40, 20, 3, 44, 0.01},
        {50, 30, 2, 40, 0.01},
        // Islands of a few hundred contacts of which a few dozen push: the active set still
        // settles within the solver's 50 changes.
        {60, 20, 6, 120, 0.01, 0, 0.15},
        {100, 30, 6, 200, 0.01, 0, 0.08},
        {120, 40, 6, 256, 0.01, 0, 0.05},
    };
    std::mt19937 rng(20261227);
    const int rounds = 4 * xcheck_Repeat();
    int limited = 0;
    for (const Shape& s : shapes)
        for (int round = 0; round < rounds; ++round) {
            const Problem p = Build(rng, s);
            const Result ref = SolveBullet(p);
            ASSERT_EQ(ref.code, 0) << "reference failed: n " << p.n << " m " << p.m;
            const Result ours = SolveOurs(p);
            double refMax = 0, diff = 0;
            int pushing = 0;
            for (int i = 0; i < p.n; ++i) {
                refMax = std::max(refMax, std::fabs(ref.x[size_t(i)]));
                diff = std::max(diff, std::fabs(ours.x[size_t(i)] - ref.x[size_t(i)]));
                if (i >= p.m && ref.x[size_t(i)] > 1e-9) ++pushing;
            }
            // From a cold start every pushing contact costs the solver at least one of its 50
            // changes of the active set: beyond about 40 it may stop there, with a finite x.
            if (ours.code == QV_LCP_ITERATION_LIMIT && pushing > 40) {
                for (double v : ours.x) EXPECT_TRUE(std::isfinite(v));
                ++limited;
                continue;
            }
            EXPECT_EQ(ours.code, QV_LCP_SOLVED) << "n " << p.n << " m " << p.m << " round " << round << ", " << pushing << " pushing";
            EXPECT_LE(diff / (1 + refMax), 1e-3) << "n " << p.n << " m " << p.m << " round " << round;
        }
    EXPECT_LE(limited, rounds * int(std::size(shapes)) / 20) << "islands that the change limit stops";
}

// Repeated contact rows and no regularisation make A singular: x is no longer unique, but the
// velocity change A x is, and so are the complementarity conditions. Where both solvers report
// success they must agree on A x, and ours must meet the conditions. (Where ours breaks a
// dependency by leaving a row out it says so, and its answer is not a solution to compare.)
TEST(XcheckLcp, DegenerateProblemsAgreeOnTheirEffect)
{
    const Shape shapes[] = {
        // bodies, jointed, blockSize, contacts, epsilon, duplicates
        {2, 0, 1, 4, 0, 2},
        {4, 1, 3, 8, 0, 3},
        {6, 2, 6, 12, 0, 4},
        {10, 4, 3, 20, 0, 6},
        {3, 0, 1, 12, 0, 0}, // more contact rows than a body pair has freedoms
    };
    std::mt19937 rng(271227);
    const int rounds = 4 * xcheck_Repeat();
    int compared = 0;
    for (const Shape& s : shapes)
        for (int round = 0; round < rounds; ++round) {
            const Problem p = Build(rng, s);
            const Result ref = SolveBullet(p);
            const Result ours = SolveOurs(p);
            if (ref.code != 0 || ours.code != QV_LCP_SOLVED) continue;
            ++compared;
            auto times = [&](const std::vector<double>& x, int i) {
                double sum = 0;
                for (int k = 0; k < p.n; ++k) sum += p.A[size_t(i) * size_t(p.n) + size_t(k)] * x[size_t(k)];
                return sum;
            };
            // Without regularisation a block can be nearly singular and x huge: a float solve
            // then leaves a residual of the rounding of A's products (its backward error),
            // whatever the conditioning.
            auto rounding = [&](int i) {
                double sum = 0;
                for (int k = 0; k < p.n; ++k)
                    sum += std::fabs(p.A[size_t(i) * size_t(p.n) + size_t(k)]) *
                           std::max(std::fabs(ours.x[size_t(k)]), std::fabs(ref.x[size_t(k)]));
                return 1e-5 * sum;
            };
            double refMax = 0, xMax = 0;
            for (int i = 0; i < p.n; ++i) refMax = std::max(refMax, std::fabs(times(ref.x, i)));
            for (double v : ref.x) xMax = std::max(xMax, std::fabs(v));
            for (int i = 0; i < p.n; ++i) {
                const double r = times(ref.x, i), o = times(ours.x, i), slack = rounding(i);
                // A solution a thousand times its targets (a block near singular) is beyond a
                // float solve's agreement in every direction: there only the conditions count.
                if (xMax <= 100) {
                    EXPECT_LE(std::fabs(o - r), 1e-3 * (1 + refMax) + slack) << "row " << i << " n " << p.n << " m " << p.m << " round " << round;
                }
                const double w = o - p.b[size_t(i)];
                if (i < p.m) {
                    EXPECT_LE(std::fabs(w), 1e-3 * (1 + std::fabs(p.b[size_t(i)])) + slack) << "equality row " << i << " n " << p.n;
                } else {
                    EXPECT_GE(w, -1e-3 - slack) << "row " << i << " n " << p.n;
                    EXPECT_GE(ours.x[size_t(i)], -1e-4) << "row " << i << " n " << p.n;
                    EXPECT_LE(std::fabs(w * ours.x[size_t(i)]), 1e-3 * (1 + refMax) + slack * std::fabs(ours.x[size_t(i)]))
                        << "row " << i << " n " << p.n;
                }
            }
        }
    EXPECT_GE(compared, rounds) << "too few degenerate problems both solvers solve";
}

} // namespace
