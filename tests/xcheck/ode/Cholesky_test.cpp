// Our packed Cholesky factor and solve (single precision) against ODE's (double) on symmetric
// positive definite matrices of chosen condition number: the error of the solution and of the
// factor stays within 1e-4 times the condition number.
#include "engine/physics/PhysLCP.h"
#include "xcheck/Xcheck.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// Checks one linear solver against another on the same random systems. Spd builds each matrix in
// double precision, and the test copies it into ODE's padded square layout and into a packed lower
// triangle of floats. Both sides then factor in place and solve for one right-hand side, so each
// factor call must come before its solve. The largest differences are divided by the largest
// reference values, which makes the bounds relative.
static_assert(sizeof(dReal) == sizeof(double), "the reference must be ODE's double-precision build");

namespace {

// Q diag(lambda) Q^T with Q a random orthogonal matrix and lambda spread from 1 to kappa.
std::vector<double> Spd(std::mt19937& rng, int n, double kappa)
{
    // Scales a raw 32-bit draw into lo up to but not including hi; the standard fixes mt19937's
    // output, so a seed gives the same draws with every library.
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (double(rng()) / 4294967296.0); };
    std::vector<double> Q(size_t(n) * size_t(n));
    for (double& v : Q) v = uni(-1, 1);
    for (int i = 0; i < n; ++i) { // Gram-Schmidt on the rows, twice for accuracy
        for (int pass = 0; pass < 2; ++pass)
            for (int k = 0; k < i; ++k) {
                // Row k already has unit length, so the dot product is the whole projection and
                // needs no division.
                double d = 0;
                for (int c = 0; c < n; ++c) d += Q[size_t(i * n + c)] * Q[size_t(k * n + c)];
                for (int c = 0; c < n; ++c) Q[size_t(i * n + c)] -= d * Q[size_t(k * n + c)];
            }
        double len = 0;
        for (int c = 0; c < n; ++c) len += Q[size_t(i * n + c)] * Q[size_t(i * n + c)];
        len = std::sqrt(len);
        for (int c = 0; c < n; ++c) Q[size_t(i * n + c)] /= len;
    }
    std::vector<double> lambda(static_cast<size_t>(n));
    // Geometric spacing: n 3 and kappa 100 give 1, 10, 100. A single row would divide 0 by 0,
    // hence its own case.
    for (int i = 0; i < n; ++i) lambda[size_t(i)] = n == 1 ? 1.0 : std::pow(kappa, double(i) / (n - 1));
    std::vector<double> A(size_t(n) * size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0;
            // The rows of Q are the eigenvectors here, so k picks the row in both factors.
            for (int k = 0; k < n; ++k) s += Q[size_t(k * n + i)] * lambda[size_t(k)] * Q[size_t(k * n + j)];
            A[size_t(i * n + j)] = s;
        }
    return A;
}

TEST(XcheckCholesky, FactorAndSolveMatchOde)
{
    struct Case {
        int n;
        double kappa;
    };
    const Case cases[] = {{1, 1}, {2, 10}, {3, 100}, {6, 10}, {6, 1000}, {12, 100}, {32, 100}, {64, 1000}, {128, 100}};
    // One generator runs through all cases, so adding or reordering a case changes the matrices of
    // those after it.
    std::mt19937 rng(61);
    for (const Case& c : cases)
        for (int round = 0; round < 3 * xcheck_Repeat(); ++round) {
            const int n = c.n;
            const std::vector<double> A = Spd(rng, n, c.kappa);
            // ODE pads rows to a multiple of four, except for a single element: n 6 gives a stride
            // of 8.
            const int skip = dPAD(n);
            std::vector<dReal> L(size_t(n) * size_t(skip), 0.0);
            std::vector<float> packed(size_t(n * (n + 1) / 2));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    L[size_t(i * skip + j)] = A[size_t(i * n + j)];
                    // Row i starts at i(i+1)/2, so entry (2,1) lands at index 4.
                    if (j <= i) packed[size_t(i * (i + 1) / 2 + j)] = float(A[size_t(i * n + j)]);
                }
            ASSERT_EQ(dFactorCholesky(L.data(), n), 1) << "n " << n;
            qv_Phys_CholeskyPacked(packed.data(), n);
            std::vector<dReal> y(static_cast<size_t>(n));
            std::vector<float> rhs(static_cast<size_t>(n)), ours(static_cast<size_t>(n));
            // y holds the right-hand side until dSolveCholesky overwrites it with the solution.
            for (int i = 0; i < n; ++i) rhs[size_t(i)] = float(y[size_t(i)] = std::sin(1.7 * i + round + 0.5));
            dSolveCholesky(L.data(), y.data(), n);
            qv_Phys_SolvePacked(rhs.data(), n, ours.data(), packed.data());

            const double tolerance = 1e-4 * c.kappa;
            double lMax = 0, lDiff = 0, yMax = 0, yDiff = 0;
            for (int i = 0; i < n; ++i) {
                // Only the lower triangle is compared: above the diagonal L does not hold the
                // factor.
                for (int j = 0; j <= i; ++j) {
                    lMax = std::max(lMax, std::fabs(L[size_t(i * skip + j)]));
                    lDiff = std::max(lDiff, std::fabs(L[size_t(i * skip + j)] - packed[size_t(i * (i + 1) / 2 + j)]));
                }
                yMax = std::max(yMax, std::fabs(y[size_t(i)]));
                yDiff = std::max(yDiff, std::fabs(y[size_t(i)] - ours[size_t(i)]));
            }
            EXPECT_LE(lDiff / lMax, tolerance) << "factor, n " << n << " kappa " << c.kappa;
            EXPECT_LE(yDiff / yMax, tolerance) << "solution, n " << n << " kappa " << c.kappa;
        }
}

} // namespace
