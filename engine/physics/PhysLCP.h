// The dense solver of the constraint step: a mixed linear complementarity problem over n rows,
// the first m of them equality rows (joints: w = 0) and the rest unilateral rows (contacts and
// limits: x >= 0, w >= 0, x w = 0), with w = A x - b and A symmetric positive semi-definite.
// An active-set method keeps a Cholesky factor of A over the active rows, updated one row at a
// time, and stops after 50 changes of the active set. The equality rows come in blocks whose
// diagonal blocks the caller has factored (qv_Phys_CholeskyPacked); rows of different blocks
// must not couple. The solver allocates nothing: its unilateral factor rows live in a
// caller-owned workspace, the rest on its stack. It writes into b (to exclude rows), so callers
// pass a copy. Calls on different workspaces may run on different threads at once.
#pragma once

#include <cstdint>

constexpr int QV_LCP_MAX_ROWS = 512;
constexpr int QV_LCP_MAX_UNILATERAL = 256;
constexpr int QV_LCP_MAX_BLOCKS = 50;
constexpr int QV_LCP_MAX_ITERATIONS = 50;

enum : int {
    QV_LCP_SOLVED = 0,
    QV_LCP_ITERATION_LIMIT = -1, // x holds the last solution written
    QV_LCP_DEPENDENT = -2,       // a dependency was broken by excluding a row (or row + 1 of the
                                 // equality row most coupled to it); x is still a solution
    QV_LCP_MALFORMED = -3,       // sizes, blocks or non-finite values; x is zero
};

// One equality block: its row count and the packed lower-triangular Cholesky factor of its
// diagonal block (size (size + 1) / 2 floats).
struct qvLcpBlock {
    int size = 0;
    const float* factor = nullptr;
};

// The unilateral rows of the factor: a row of 512 floats for every unilateral row that can be
// active.
struct qvLcpWorkspace {
    float rows[QV_LCP_MAX_UNILATERAL][QV_LCP_MAX_ROWS];
    int iterations = 0; // of the last solve, for tests and benchmarks
};

// The rows involved in a degeneracy the solver could not resolve, a bit per problem row (an
// equality block is marked by its first row). The solver only adds bits.
struct qvLcpDependency {
    uint32_t bits[(QV_LCP_MAX_ROWS + 32) / 32] = {};
    bool Test(int row) const { return (bits[row >> 5] >> (row & 31)) & 1u; }
};

// A: packed lower triangle, element (i, j), i >= j, at i (i + 1) / 2 + j. inactive receives the
// unilateral rows (numbered from 0 after the equality rows) left inactive, inactiveCount their
// number. dependency may be null. Returns one of the codes above, or a positive row number.
int qv_Phys_SolveLCP(const float* A, float* b, float* x, int n, uint8_t* inactive, int& inactiveCount, int m,
                     const qvLcpBlock* blocks, int blockCount, qvLcpDependency* dependency, qvLcpWorkspace& work);

// In-place Cholesky factor L (L L^T = a) of a packed symmetric matrix of size n.
void qv_Phys_CholeskyPacked(float* a, int n);
// y with L L^T y = rhs, for a packed factor.
void qv_Phys_SolvePacked(const float* rhs, int n, float* out, const float* factor);
// z with L z = rhs.
void qv_Phys_ForwardPacked(const float* rhs, const float* factor, float* out, int n);
