#include "engine/physics/PhysLCP.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr float kLeaveBound = -0.0001f; // an active x below this leaves
constexpr float kEnterBound = -0.001f;  // an inactive w below this enters
constexpr float kDependentRatio = 100000.0f;
constexpr float kMarkBound = 0.00001f;
constexpr float kRoundingShare = 1e-5f;
constexpr float kExcluded = -10000.0f;
constexpr float kExcludedForGood = -3.4028235e38f;
constexpr int kSetWords = QV_LCP_MAX_UNILATERAL / 32;

struct ActiveSet {
    uint32_t w[kSetWords];
    bool operator==(const ActiveSet& o) const { return std::memcmp(w, o.w, sizeof w) == 0; }
    void Set(int v) { w[v >> 5] |= 1u << (v & 31); }
    void Clear(int v) { w[v >> 5] &= ~(1u << (v & 31)); }
    ActiveSet With(int v) const
    {
        ActiveSet s = *this;
        s.Set(v);
        return s;
    }
    ActiveSet Without(int v) const
    {
        ActiveSet s = *this;
        s.Clear(v);
        return s;
    }
};

inline int Packed(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

float Dot(const float* a, const float* b, int count)
{
    // Four partial sums, added in a fixed order: the same bytes on every run, with or without
    // the vector unit (its four lanes are the four sums).
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int i = 0;
#if defined(__SSE2__)
    __m128 acc = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, acc);
    s0 = lanes[0], s1 = lanes[1], s2 = lanes[2], s3 = lanes[3];
#else
    for (; i + 4 <= count; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
#endif
    for (; i < count; ++i) s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

// out[j] += a[j] s for j < count.
void AddScaled(float* __restrict out, const float* __restrict a, float s, int count)
{
    int j = 0;
#if defined(__SSE2__)
    const __m128 sv = _mm_set1_ps(s);
    for (; j + 4 <= count; j += 4) _mm_storeu_ps(out + j, _mm_add_ps(_mm_loadu_ps(out + j), _mm_mul_ps(_mm_loadu_ps(a + j), sv)));
#endif
    for (; j < count; ++j) out[j] += a[j] * s;
}

bool Finite(const float* v, int count)
{
    // x * 0 is 0 for every finite x and NaN otherwise: one pass without a branch per value.
    int i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    __m128 acc = zero;
    for (; i + 4 <= count; i += 4) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(v + i), zero));
    if (_mm_movemask_ps(_mm_cmpeq_ps(acc, zero)) != 0xF) return false;
#endif
    for (; i < count; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

struct Solver {
    const float* A;
    float* b;
    int n, m, u;
    const qvLcpBlock* blocks;
    int blockCount;
    int blockStart[QV_LCP_MAX_BLOCKS];
    qvLcpWorkspace& work;
    uint8_t* inactive;
    int& inactiveCount;

    int k = 0;                     // active size
    uint16_t act[QV_LCP_MAX_ROWS]; // problem row at each active position
    float h[QV_LCP_MAX_ROWS];      // forward vector
    float xa[QV_LCP_MAX_ROWS];     // active solution by position
    float y[QV_LCP_MAX_ROWS];      // scratch of the dependency search and the inverse diagonal
    float coupling[QV_LCP_MAX_ROWS];
    float w[QV_LCP_MAX_ROWS]; // A x by problem row: the entering test's residuals
    ActiveSet set{};
    ActiveSet history[QV_LCP_MAX_ITERATIONS];
    int historyCount = 0;

    Solver(const float* a, float* bb, int nn, int mm, const qvLcpBlock* bl, int bc, qvLcpWorkspace& w, uint8_t* in, int& ic)
        : A(a), b(bb), n(nn), m(mm), u(nn - mm), blocks(bl), blockCount(bc), work(w), inactive(in), inactiveCount(ic)
    {
        int start = 0;
        for (int i = 0; i < blockCount; ++i) {
            blockStart[i] = start;
            start += blocks[i].size;
        }
    }

    float Aij(int i, int j) const { return A[Packed(i, j)]; }
    float* Row(int position) { return work.rows[position - m]; }
    float L(int row, int col) { return Row(row)[col]; } // unilateral rows only
    int Variable(int position) const { return act[position] - m; }

    // The equality part of a unilateral row: its couplings through each block's factor.
    void ForwardEquality(int problemRow, float* out)
    {
        for (int bi = 0; bi < blockCount; ++bi) {
            const int o = blockStart[bi], s = blocks[bi].size;
            const float* F = blocks[bi].factor;
            int first = 0;
            while (first < s && Aij(problemRow, o + first) == 0) out[o + first++] = 0;
            for (int i = first; i < s; ++i) {
                const float* Fi = F + i * (i + 1) / 2;
                const float sum = Dot(Fi + first, out + o + first, i - first);
                out[o + i] = (Aij(problemRow, o + i) - sum) / Fi[i];
            }
        }
    }

    // Entries from column fromCol on, the diagonal and the forward entry of the row at position
    // p (its equality part and the columns before fromCol are in place). False when the
    // diagonal is not positive (it is then 0).
    bool CompleteRow(int p, int fromCol)
    {
        float* row = Row(p);
        const int r = act[p];
        for (int q = fromCol; q < p; ++q) {
            const float* rq = Row(q);
            row[q] = (Aij(r, act[q]) - Dot(row, rq, q)) / rq[q];
        }
        // A row dependent on the active ones leaves a remainder of rounding size rather than 0:
        // a remainder below kRoundingShare of the row's own diagonal counts as none, so the row
        // gets the zero pivot that marks it dependent instead of a tiny one that blows up x.
        const float own = Aij(r, r);
        float d = own - Dot(row, row, p);
        const bool positive = d > kRoundingShare * own;
        if (!positive) d = 0;
        row[p] = std::sqrt(d);
        h[p] = (b[r] - Dot(row, h, p)) / row[p];
        return positive;
    }

    void AddRow(int problemRow)
    {
        const int p = k++;
        act[p] = uint16_t(problemRow);
        ForwardEquality(problemRow, Row(p));
        CompleteRow(p, m);
    }

    void ForwardEqualityRhs()
    {
        for (int bi = 0; bi < blockCount; ++bi) qv_Phys_ForwardPacked(b + blockStart[bi], blocks[bi].factor, h + blockStart[bi], blocks[bi].size);
    }

    void SolveActive()
    {
        for (int p = k - 1; p >= m; --p) {
            float s = h[p];
            for (int l = p + 1; l < k; ++l) s -= Row(l)[p] * xa[l];
            xa[p] = s / Row(p)[p];
        }
        // The unilateral rows' pull on the equality columns, row by row (the rows are stored
        // whole, so their columns are not).
        float* pull = y;
        for (int c = 0; c < m; ++c) pull[c] = 0;
        for (int l = m; l < k; ++l) AddScaled(pull, Row(l), -xa[l], m);
        for (int bi = 0; bi < blockCount; ++bi) {
            const int o = blockStart[bi], s = blocks[bi].size;
            const float* F = blocks[bi].factor;
            for (int j = s - 1; j >= 0; --j) {
                float v = h[o + j] + pull[o + j];
                // Down column j of the packed factor: entry (i, j) sits i + 1 after (i - 1, j).
                const int diagonal = j * (j + 1) / 2 + j;
                for (int i = j + 1, at = diagonal + j + 1; i < s; at += ++i) v -= F[at] * xa[o + i];
                xa[o + j] = v / F[diagonal];
            }
        }
    }

    void Deactivate(int variable)
    {
        inactive[inactiveCount++] = uint8_t(variable);
        set.Clear(variable);
    }

    // Removes the variable at position p; later rows move up and are recomputed from column p.
    void Remove(int p)
    {
        Deactivate(Variable(p));
        const int oldK = k;
        const int last = oldK - 2; // the last position right after p goes
        int np = p;
        bool removedMore = false;
        for (int op = p + 1; op < oldK; ++op) {
            if (np != op) {
                std::memcpy(Row(np), Row(op), sizeof(float) * size_t(p));
                act[np] = act[op];
            }
            const bool positive = CompleteRow(np, p);
            if (!positive && !(np == last && !removedMore)) {
                Deactivate(Variable(np));
                removedMore = true;
                continue;
            }
            ++np;
        }
        k = np;
    }

    bool Recorded(const ActiveSet& s, int upTo) const
    {
        for (int i = 0; i < upTo; ++i)
            if (history[i] == s) return true;
        return false;
    }

    // The newest row is nearly dependent on others: a position to remove, or -1.
    int ResolveDependency(qvLcpDependency* dependency)
    {
        const int nw = k - 1;
        const float pivot = Row(nw)[nw] > 0 ? Row(nw)[nw] : 1e-20f;
        y[nw] = 1 / pivot;
        for (int q = nw - 1; q >= m; --q) {
            float s = 0;
            for (int l = q + 1; l <= nw; ++l) s -= Row(l)[q] * y[l];
            y[q] = s / Row(q)[q];
        }
        int best = -1;
        for (int q = m; q < nw; ++q)
            if (std::fabs(y[q]) > kMarkBound && (best < 0 || std::fabs(y[q]) > std::fabs(y[best]))) best = q;
        if (best >= 0 && Recorded(set.Without(Variable(best)), historyCount)) {
            best = -1;
            for (int q = m; q < nw; ++q)
                if (std::fabs(y[q]) > kMarkBound && !Recorded(set.Without(Variable(q)), historyCount) &&
                    (best < 0 || std::fabs(y[q]) > std::fabs(y[best])))
                    best = q;
        }
        if (best >= 0) return best;

        // Through the equality blocks: which rows take part.
        float* ye = coupling;
        for (int bi = 0; bi < blockCount; ++bi) {
            const int o = blockStart[bi], s = blocks[bi].size;
            const float* F = blocks[bi].factor;
            for (int j = s - 1; j >= 0; --j) {
                float v = 0;
                for (int l = m; l <= nw; ++l) v -= Row(l)[o + j] * y[l];
                for (int i = j + 1; i < s; ++i) v -= F[i * (i + 1) / 2 + j] * ye[o + i];
                ye[o + j] = v / F[j * (j + 1) / 2 + j];
            }
        }
        qvLcpDependency marked;
        int marks = 0, unilateralMarks = 0, other = -1;
        for (int q = m; q <= nw; ++q) {
            if (!(std::fabs(y[q]) > kMarkBound)) continue;
            marked.bits[act[q] >> 5] |= 1u << (act[q] & 31);
            ++marks;
            ++unilateralMarks;
            if (q != nw && other < 0) other = q;
        }
        for (int bi = 0; bi < blockCount; ++bi)
            for (int j = 0; j < blocks[bi].size; ++j) {
                if (!(std::fabs(ye[blockStart[bi] + j]) > kMarkBound)) continue;
                marked.bits[blockStart[bi] >> 5] |= 1u << (blockStart[bi] & 31);
                ++marks;
            }
        if (marks == 2 && unilateralMarks == 2 && other >= 0 && Aij(act[other], act[nw]) > 0) {
            // Two contact rows fighting over one direction: the one asking for less gives way.
            if (b[act[nw]] > b[act[other]]) {
                b[act[other]] = kExcluded;
                return other;
            }
            b[act[nw]] = kExcluded;
            return nw;
        }
        if (dependency)
            for (int i = 0; i < int(sizeof marked.bits / sizeof marked.bits[0]); ++i) dependency->bits[i] |= marked.bits[i];
        return -1;
    }

    // The diagonal of the inverse of the active matrix at unilateral position i.
    float InverseDiagonal(int i)
    {
        // z = L^-1 e_i has zeros before i; the diagonal entry is |z|^2.
        y[i] = 1 / Row(i)[i];
        float sum = y[i] * y[i];
        for (int j = i + 1; j < k; ++j) {
            const float* rj = Row(j);
            float s = 0;
            for (int l = i; l < j; ++l) s -= rj[l] * y[l];
            y[j] = s / rj[j];
            sum += y[j] * y[j];
        }
        return sum;
    }

    void WriteX(float* x)
    {
        for (int i = 0; i < n; ++i) x[i] = 0;
        for (int p = 0; p < k; ++p) x[act[p]] = xa[p];
    }

    // A x on the inactive rows, reading the packed rows in storage order: the part above each
    // row's diagonal gathered from the active rows below it (whole row runs, in problem-row
    // order), then each inactive row's own part up to its diagonal.
    void InactiveResiduals(const float* x)
    {
        for (int i = 0; i < n; ++i) w[i] = 0;
        for (int c = 1; c < n; ++c) {
            const float xc = x[c];
            if (xc == 0) continue;
            const float* row = A + c * (c + 1) / 2;
            AddScaled(w, row, xc, c);
        }
        for (int i = 0; i < inactiveCount; ++i) {
            const int r = m + inactive[i];
            w[r] += Dot(A + r * (r + 1) / 2, x, r + 1);
        }
    }

    int Run(float* x, qvLcpDependency* dependency)
    {
        // Start: every equality row and one unilateral row.
        const int initial = b[m] == 0 ? u - 1 : 0;
        inactiveCount = 0;
        for (int v = 0; v < u; ++v)
            if (v != initial) inactive[inactiveCount++] = uint8_t(v);
        k = m;
        for (int p = 0; p < m; ++p) act[p] = uint16_t(p);
        ForwardEqualityRhs();
        set.Set(initial);
        AddRow(m + initial);

        int result = QV_LCP_SOLVED;
        int firstSince = m; // positions activated since the last removal begin here
        bool conditioningMark = false;
        for (int iteration = 0; iteration < QV_LCP_MAX_ITERATIONS; ++iteration) {
            work.iterations = iteration + 1;
            history[historyCount++] = set;
            if (k > m) {
                const int nw = k - 1;
                const float* row = Row(nw);
                const float limit = kDependentRatio * std::fabs(row[nw]);
                bool dependent = row[nw] == 0; // a zero pivot would divide the solution by zero
                for (int j = 0; j < nw && !dependent; ++j) dependent = std::fabs(row[j]) > limit;
                if (dependent) {
                    const int leave = ResolveDependency(dependency);
                    if (leave >= 0) {
                        Remove(leave);
                        conditioningMark = true;
                    } else {
                        result = QV_LCP_DEPENDENT;
                        int column = -1;
                        for (int i = 0; i < m; ++i)
                            if (column < 0 || std::fabs(row[i]) > std::fabs(row[column])) column = i;
                        if (column >= 0) result = column + 1;
                        b[act[nw]] = kExcludedForGood;
                        Remove(nw);
                    }
                    firstSince = k;
                    continue;
                }
            }
            SolveActive();
            if (conditioningMark) {
                float& last = b[m + inactive[inactiveCount - 1]];
                if (last == 0) last = kExcluded;
                conditioningMark = false;
            }
            int p = -1;
            for (int i = m; i < k; ++i)
                if (xa[i] < kLeaveBound && (p < 0 || xa[i] < xa[p])) p = i;
            if (p >= 0) {
                int q;
                if (xa[k - 1] < 0) {
                    q = 0;
                } else if (firstSince >= k) {
                    q = k;
                } else {
                    q = -1;
                    for (int i = firstSince; i < k; ++i)
                        if (xa[i] > 0) q = i;
                    if (q < 0) q = firstSince;
                }
                int leave = p;
                if (p >= q) {
                    // The ratio rule: of the negative values, the one the active matrix holds least.
                    leave = m;
                    float largest = -1;
                    for (int i = m; i < k; ++i) {
                        const float d = InverseDiagonal(i);
                        if (((xa[i] < 0 && d > 0) || (xa[i] > 0 && d < 0)) && std::fabs(d) > largest) {
                            largest = std::fabs(d);
                            leave = i;
                        }
                    }
                }
                Remove(leave);
                firstSince = k;
                continue;
            }
            WriteX(x);
            // The most violated inactive row enters, unless it brings back an active set seen
            // before while the solver is already going round.
            const bool cycling = Recorded(set, historyCount - 1);
            int chosen = -1, firstCandidate = -1;
            float most = 0;
            InactiveResiduals(x);
            for (int i = 0; i < inactiveCount; ++i) {
                const int r = m + inactive[i];
                const float wr = w[r] - b[r];
                if (!(wr < kEnterBound)) continue;
                if (firstCandidate < 0) firstCandidate = i;
                if (cycling && Recorded(set.With(inactive[i]), historyCount)) continue;
                if (chosen < 0 || wr < most) {
                    chosen = i;
                    most = wr;
                }
            }
            if (firstCandidate < 0) {
                // Whatever the pivots did, a solution that is not finite is no solution.
                if (!Finite(x, n)) {
                    for (int i = 0; i < n; ++i) x[i] = 0;
                    return QV_LCP_DEPENDENT;
                }
                return result;
            }
            if (chosen < 0) chosen = firstCandidate;
            const uint8_t v = inactive[chosen];
            std::memmove(inactive + chosen, inactive + chosen + 1, size_t(inactiveCount - chosen - 1));
            inactive[--inactiveCount] = v;
            set.Set(v);
            AddRow(m + v);
        }
        return QV_LCP_ITERATION_LIMIT;
    }
};

} // namespace

void qv_Phys_CholeskyPacked(float* a, int n)
{
    if (n < 1 || n > QV_LCP_MAX_ROWS) return;
    // Rows of tree constraint sets start with long runs of zeros: each row's first non-zero
    // element bounds its dot products. Entries before it stay zero in the factor.
    int first[QV_LCP_MAX_ROWS];
    float inverse[QV_LCP_MAX_ROWS];
    for (int i = 0; i < n; ++i) {
        float* ri = a + i * (i + 1) / 2;
        int fi = 0;
        while (fi < i && ri[fi] == 0) ++fi;
        first[i] = fi;
        for (int j = fi; j < i; ++j) {
            const float* rj = a + j * (j + 1) / 2;
            const int from = fi > first[j] ? fi : first[j];
            const float value = ri[j] - (from < j ? Dot(ri + from, rj + from, j - from) : 0.0f);
            ri[j] = value == 0 ? 0.0f : value * inverse[j];
        }
        const float d = ri[i] - (fi < i ? Dot(ri + fi, ri + fi, i - fi) : 0.0f);
        ri[i] = std::sqrt(d);
        inverse[i] = 1 / ri[i];
    }
}

void qv_Phys_ForwardPacked(const float* rhs, const float* factor, float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float* ri = factor + i * (i + 1) / 2;
        out[i] = (rhs[i] - Dot(ri, out, i)) / ri[i];
    }
}

void qv_Phys_SolvePacked(const float* rhs, int n, float* out, const float* factor)
{
    qv_Phys_ForwardPacked(rhs, factor, out, n);
    // The back substitution sweeps the packed rows in order (each finished unknown is taken out
    // of the ones before it), so it reads the factor contiguously.
    for (int i = n - 1; i >= 0; --i) {
        const float* ri = factor + i * (i + 1) / 2;
        const float xi = out[i] / ri[i];
        out[i] = xi;
        for (int j = 0; j < i; ++j) out[j] -= ri[j] * xi;
    }
}

int qv_Phys_SolveLCP(const float* A, float* b, float* x, int n, uint8_t* inactive, int& inactiveCount, int m,
                     const qvLcpBlock* blocks, int blockCount, qvLcpDependency* dependency, qvLcpWorkspace& work)
{
    inactiveCount = 0;
    work.iterations = 0;
    if (n >= 1 && n <= QV_LCP_MAX_ROWS && x)
        for (int i = 0; i < n; ++i) x[i] = 0;
    if (n < 1 || n > QV_LCP_MAX_ROWS || m < 0 || m > n || n - m > QV_LCP_MAX_UNILATERAL || !A || !b || !x ||
        blockCount < 0 || blockCount > QV_LCP_MAX_BLOCKS || (blockCount > 0 && !blocks) || (n > m && !inactive))
        return QV_LCP_MALFORMED;
    int covered = 0;
    for (int i = 0; i < blockCount; ++i) {
        if (blocks[i].size < 1 || !blocks[i].factor || !Finite(blocks[i].factor, blocks[i].size * (blocks[i].size + 1) / 2))
            return QV_LCP_MALFORMED;
        covered += blocks[i].size;
    }
    if (covered != m || !Finite(A, n * (n + 1) / 2) || !Finite(b, n)) return QV_LCP_MALFORMED;
    for (int i = 0; i < blockCount; ++i)
        for (int j = 0; j < blocks[i].size; ++j)
            if (!(blocks[i].factor[j * (j + 1) / 2 + j] > 0)) return QV_LCP_MALFORMED;

    if (n == 1) {
        // A single unilateral row may only push: a negative quotient stays at 0.
        const float q = A[0] > 1e-12f ? b[0] / A[0] : 0.0f;
        x[0] = (m == 0 && q < 0) ? 0.0f : q;
        return QV_LCP_SOLVED;
    }
    if (n == m) {
        int start = 0;
        for (int i = 0; i < blockCount; ++i) {
            qv_Phys_SolvePacked(b + start, blocks[i].size, x + start, blocks[i].factor);
            start += blocks[i].size;
        }
        return QV_LCP_SOLVED;
    }
    Solver solver(A, b, n, m, blocks, blockCount, work, inactive, inactiveCount);
    return solver.Run(x, dependency);
}
