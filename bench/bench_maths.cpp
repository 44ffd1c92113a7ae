// qvM34 product, inverse and point transform against Eigen's equivalents, over the same inputs in
// the same run. Each iteration walks an array of inputs so that nothing folds to a constant.
#include "engine/maths/Matrix.h"
#include "engine/maths/Quaternion.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Must stay a power of two, because the loops wrap their index with & (kCount - 1): 1023 + 1 =
// 1024, and 1024 & 1023 is 0.
constexpr int kCount = 1024;

using Compact = Eigen::Transform<float, 3, Eigen::AffineCompact>;

// Parallel arrays: index i stands for the same transform or point in each, so both libraries work
// on equal values. The rigid pair holds rotation and translation alone, the matrices also carry
// axis scales.
struct Inputs {
    std::vector<qvM34> matrices, rigid;
    std::vector<qvV3> points;
    std::vector<Compact> eigenMatrices, eigenRigid;
    std::vector<Eigen::Affine3f> eigenAffine;
    std::vector<Eigen::Vector3f> eigenPoints;

    Inputs()
    {
        // The fixed seed gives each run of a build the same inputs.
        std::mt19937 engine(5);
        // A draw of 2147483648 gives 0.5, so the range -10 to 10 yields 0. The narrowing to float
        // can round the largest draws up to 1, so hi itself can come out.
        auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(engine() / 4294967296.0); };
        for (int i = 0; i < kCount; ++i) {
            qvQuat q{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
            // Without unit length the quaternion would not give a pure rotation, which the
            // orthonormal and isometry inverses rely on.
            qv_Quat_Normalise(q);
            qvM34 r;
            qv_Quat_ToM34(q, r);
            r.P = qvV3{uniform(-10, 10), uniform(-10, 10), uniform(-10, 10)};
            // Copied before scaling so that r stays rigid.
            qvM34 m = r;
            // Factors of 0.5 and above keep the axes from collapsing, so the general inverse
            // exists.
            qv_M34_ScaleAxes(uniform(0.5f, 2), uniform(0.5f, 2), uniform(0.5f, 2), m);
            rigid.push_back(r);
            matrices.push_back(m);
            points.push_back(qvV3{uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)});
            eigenMatrices.push_back(toEigen(m));
            eigenRigid.push_back(toEigen(r));
            // Affine3f stores a full 4x4; Eigen fills its last row with 0, 0, 0, 1.
            eigenAffine.push_back(Eigen::Affine3f(toEigen(m).matrix()));
            eigenPoints.emplace_back(points.back().x, points.back().y, points.back().z);
        }
    }

    // Our row-vector matrix is the transpose of Eigen's column-vector transform.
    static Compact toEigen(const qvM34& m)
    {
        Compact t;
        // Eigen's comma initialiser fills row by row, so X, Y, Z and P become columns. A P of (1,
        // 2, 3) ends rows 0, 1 and 2 as the translation.
        t.matrix() << m.X.x, m.Y.x, m.Z.x, m.P.x, m.X.y, m.Y.y, m.Z.y, m.P.y, m.X.z, m.Y.z, m.Z.z, m.P.z;
        return t;
    }
};

const Inputs& inputs()
{
    // Built on the first call and then shared. The benchmarks call this ahead of their timed
    // loops, which keeps the construction out of the timings.
    static const Inputs in;
    return in;
}

void BM_M34_MulInto(benchmark::State& state)
{
    const Inputs& in = inputs();
    qvM34 out;
    int i = 0;
    for (auto _ : state) {
        qv_M34_MulInto(in.matrices[i], in.matrices[(i + 1) & (kCount - 1)], out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_M34_MulInto);

void BM_Eigen_AffineCompactProduct(benchmark::State& state)
{
    const Inputs& in = inputs();
    Compact out;
    int i = 0;
    for (auto _ : state) {
        // first then second in row vectors is second * first in column vectors.
        out = in.eigenMatrices[(i + 1) & (kCount - 1)] * in.eigenMatrices[i];
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Eigen_AffineCompactProduct);

void BM_Eigen_Affine3fProduct(benchmark::State& state)
{
    const Inputs& in = inputs();
    Eigen::Affine3f out;
    int i = 0;
    for (auto _ : state) {
        out = in.eigenAffine[(i + 1) & (kCount - 1)] * in.eigenAffine[i];
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Eigen_Affine3fProduct);

void BM_M34_Invert(benchmark::State& state)
{
    const Inputs& in = inputs();
    qvM34 out;
    int i = 0;
    for (auto _ : state) {
        // The result is consumed as well as out, so neither can be optimised away.
        benchmark::DoNotOptimize(qv_M34_Invert(in.matrices[i], out));
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_M34_Invert);

void BM_Eigen_AffineInverse(benchmark::State& state)
{
    const Inputs& in = inputs();
    Compact out;
    int i = 0;
    for (auto _ : state) {
        // The Affine hint inverts the full 3x3 linear part, as these scaled matrices need.
        out = in.eigenMatrices[i].inverse(Eigen::Affine);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Eigen_AffineInverse);

void BM_M34_InvertOrthonormalInto(benchmark::State& state)
{
    const Inputs& in = inputs();
    qvM34 out;
    int i = 0;
    for (auto _ : state) {
        qv_M34_InvertOrthonormalInto(in.rigid[i], out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_M34_InvertOrthonormalInto);

void BM_Eigen_IsometryInverse(benchmark::State& state)
{
    const Inputs& in = inputs();
    Compact out;
    int i = 0;
    for (auto _ : state) {
        // The Isometry hint transposes the linear part instead of inverting it, which holds only
        // for pure rotations, hence eigenRigid.
        out = in.eigenRigid[i].inverse(Eigen::Isometry);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Eigen_IsometryInverse);

void BM_M34_TransformPoint(benchmark::State& state)
{
    const Inputs& in = inputs();
    qvV3 out;
    int i = 0;
    for (auto _ : state) {
        qv_M34_TransformPoint(in.matrices[i], in.points[i], out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_M34_TransformPoint);

void BM_Eigen_TransformPoint(benchmark::State& state)
{
    const Inputs& in = inputs();
    Eigen::Vector3f out;
    int i = 0;
    for (auto _ : state) {
        out = in.eigenMatrices[i] * in.eigenPoints[i];
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Eigen_TransformPoint);

} // namespace

BENCHMARK_MAIN();
