// Shared helpers of the maths tests: seeded random inputs and conversions to Eigen, which serves
// as the independent reference (double precision).
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Matrix44.h"
#include "engine/maths/Quaternion.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cstdint>
#include <random>

namespace mathstest {

// Deterministic uniform numbers from a fixed-algorithm engine (no library distribution, whose
// output may differ between standard libraries).
class Inputs {
public:
    explicit Inputs(uint32_t seed) : m_engine(seed) {}
    float Uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(m_engine() / 4294967296.0); }
    qvV3 Vector(float range) { return qvV3{Uniform(-range, range), Uniform(-range, range), Uniform(-range, range)}; }
    qvQuat UnitQuat()
    {
        qvQuat q{Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
        qv_Quat_Normalise(q);
        return q;
    }
    qvM34 Rigid(float translation)
    {
        qvM34 m;
        qv_Quat_ToM34(UnitQuat(), m);
        m.P = Vector(translation);
        return m;
    }
    // A rotation with a scale of 0.5..2 per axis: well conditioned, not orthonormal.
    qvM34 Scaled(float translation)
    {
        qvM34 m = Rigid(translation);
        qv_M34_ScaleAxes(Uniform(0.5f, 2.0f), Uniform(0.5f, 2.0f), Uniform(0.5f, 2.0f), m);
        return m;
    }
    qvM34 General(float range)
    {
        return qvM34{Vector(range), Vector(range), Vector(range), Vector(range)};
    }

private:
    std::mt19937 m_engine;
};

inline Eigen::Matrix4d ToEigen(const qvM34& m)
{
    Eigen::Matrix4d e;
    e << m.X.x, m.X.y, m.X.z, 0, m.Y.x, m.Y.y, m.Y.z, 0, m.Z.x, m.Z.y, m.Z.z, 0, m.P.x, m.P.y, m.P.z, 1;
    return e;
}

inline Eigen::Matrix4d ToEigen(const qvM44& m)
{
    Eigen::Matrix4d e;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) e(i, j) = m.m[i][j];
    return e;
}

// Largest absolute difference over the 12 placement elements.
inline double MaxDifference(const qvM34& m, const Eigen::Matrix4d& e)
{
    const Eigen::Matrix4d d = ToEigen(m) - e;
    return d.block<4, 3>(0, 0).cwiseAbs().maxCoeff();
}

inline Eigen::Quaterniond ToEigen(const qvQuat& q) { return Eigen::Quaterniond(q.w, q.x, q.y, q.z); }

// Our rows are the images of the axes; Eigen's column-vector matrix holds them as columns.
inline Eigen::Matrix3d RowsOf(const qvM34& m) { return ToEigen(m).block<3, 3>(0, 0); }

} // namespace mathstest
