// Support (wheel loads) and tyre forces of a physics car.
#include "engine/dynamics/vehicle/PhysicsCar.h"

#include "engine/dynamics/vehicle/CarMaths.h"
#include "engine/maths/Matrix.h"
#include "engine/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using namespace car_maths;

namespace {

// A ground face's normal in the body's frame, (0, 1, 0) without one.
qvV3 GroundNormal(const PhysicsCar* car, const qvM34& m, int i)
{
    if (!car->groundFace[i]) return {0, 1, 0};
    qvV3 n;
    qv_M33_MulV3(m, car->groundFace[i]->n, n);
    return n;
}

qvV3 ContactOffset(const PhysicsCar* car, const qvPhysicsObject* body, int i, bool stability)
{
    qvV3 r = Sub(car->mounts[i], body->centreOfMass);
    r.y -= car->probe[i];
    if (stability) {
        r.x = r.x * Row(car, HR_StabilityFactorX) + Sign(r.x) * 0.4f * car->tyreHalfWidth;
        r.z *= Row(car, HR_StabilityFactorZ);
    }
    return r;
}

// Applies the loads of the step (N) along the contact normals.
void ApplyLoads(PhysicsCar* car, qvPhysicsObject* body, const qvV3 r[4], const qvV3 n[4])
{
    qvV3 dv{}, dw{};
    for (int i = 0; i < 4; ++i) {
        if (car->load[i] == 0) continue;
        dw = Add(dw, Scale(MulComp(body->inverseInertia, Cross(r[i], n[i])), car->load[i]));
        dv = Add(dv, Scale(n[i], car->load[i]));
    }
    body->angularVelocity = Add(body->angularVelocity, Scale(dw, QV_CAR_STEP));
    body->localVelocity = Add(body->localVelocity, Scale(dv, QV_CAR_STEP * body->inverseMass));
}

} // namespace

float qv_Tyre_Curve(float s, float peak, float shape, float normaliser)
{
    const float a = std::fabs(s);
    if (peak <= 0 || a > peak) return Sign(s);
    float base = 1 - shape * a / (32 * peak);
    for (int k = 0; k < 5; ++k) base *= base; // the 32nd power by five squarings
    return Sign(s) * (1 - base) / normaliser;
}

void qv_Car_SupportSprings(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    const qvM34& m = BodyMatrix(body);
    qvV3 r[4], n[4];
    car->wheelsOnGround = 0;
    for (int i = 0; i < 4; ++i) {
        n[i] = GroundNormal(car, m, i);
        r[i] = ContactOffset(car, body, i, false);
        r[i].x *= Row(car, HR_StabilityFactorX);
        r[i].z *= Row(car, HR_StabilityFactorZ);
        car->load[i] = 0;
        if (car->probe[i] >= car->maxExtension[i]) {
            car->probe[i] = car->maxExtension[i];
            continue;
        }
        float load = (car->maxExtension[i] - car->probe[i]) * car->springRate[i] -
                     ((car->probe[i] - car->previousProbe[i]) / QV_CAR_STEP) * car->damperRate[i];
        if (n[i].y < 0.1f) {
            if (car->groundFace[i] && (car->groundFace[i]->flags & QV_FACE_DOUBLE_SIDED) && n[i].y < -0.5f)
                n[i] = Scale(n[i], -1);
            else
                load = 0;
        }
        if (load > 0) {
            car->load[i] = load;
            ++car->wheelsOnGround;
        }
        car->contactNormal[i] = n[i];
    }
    ApplyLoads(car, body, r, n);
    for (int i = 0; i < 4; ++i) car->previousProbe[i] = car->probe[i];
}

void qv_Car_SupportDefault(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    const qvM34& m = BodyMatrix(body);
    qvV3 r[4], n[4], a[4];
    float b[4]{};
    for (int i = 0; i < 4; ++i) {
        n[i] = GroundNormal(car, m, i);
        r[i] = ContactOffset(car, body, i, true);
        const bool candidate = car->probe[i] < car->maxExtension[i] + 0.2f;
        float spring = 0;
        if (candidate) {
            if (n[i].y < 0.5f) {
                if (car->groundFace[i] && (car->groundFace[i]->flags & QV_FACE_DOUBLE_SIDED) && n[i].y < -0.5f) {
                    n[i] = Scale(n[i], -1);
                } else {
                    car->probe[i] = 2.0f;
                    car->load[i] = 0;
                    n[i] = {0, 1, 0};
                }
            }
            if (car->probe[i] < car->maxExtension[i])
                spring = std::max(0.0f, (car->maxExtension[i] - car->probe[i]) * car->springRate[i] +
                                            std::min(-(car->probe[i] - car->previousProbe[i]) * 25 * car->damperRate[i],
                                                     car->springRate[i] * car->give[i]));
        }
        car->load[i] = spring;
        car->contactNormal[i] = n[i];
        a[i] = MulComp(body->inverseInertia, Cross(r[i], n[i]));
        const qvV3 u = Add(body->localVelocity, Cross(body->angularVelocity, r[i]));
        b[i] = std::min(-((car->probe[i] - car->maxExtension[i]) + car->give[i]) * 25, 1.4000001f) - qv_V3_Dot(n[i], u);
    }
    // The warp of the four contacts: how a twist of the loads changes their velocities.
    float K[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) K[i][j] = qv_V3_Dot(n[i], Add(Scale(n[j], body->inverseMass), Cross(a[j], r[i])));
    const float sgn[4] = {1, -1, 1, -1};
    float W[4];
    for (int i = 0; i < 4; ++i) W[i] = K[i][0] - K[i][1] + K[i][2] - K[i][3];
    const float T = b[0] - b[1] + b[2] - b[3];
    // Split each axle's total between its wheels, then twist to reach the warp target.
    float F = std::max(0.0f, (n[0].y * car->load[0] + n[1].y * car->load[1]) * QV_CAR_STEP);
    float R = std::max(0.0f, (n[2].y * car->load[2] + n[3].y * car->load[3]) * QV_CAR_STEP);
    float split[4]{};
    const auto share = [&](int p, float total) {
        const int i = p * 2, j = i + 1;
        if (car->load[i] > 0 && car->load[j] > 0) split[i] = split[j] = total * 0.5f;
        else if (car->load[j] > car->load[i]) split[j] = total;
        else split[i] = total;
    };
    share(0, F);
    share(1, R);
    const bool front = car->load[0] > 0 && car->load[1] > 0, rear = car->load[2] > 0 && car->load[3] > 0;
    const auto residual = [&] {
        float s = T;
        for (int i = 0; i < 4; ++i) s -= W[i] * split[i] * sgn[i] * sgn[i];
        return s;
    };
    const auto solvePair = [&](int p, float res, float parts) {
        const int i = p * 2, j = i + 1;
        const float d = W[i] - W[j];
        if (std::fabs(d) < 1e-12f) return;
        const float delta = res / (parts * d);
        split[i] += delta;
        split[j] -= delta;
        if (split[i] < 0) split[j] += split[i], split[i] = 0;
        if (split[j] < 0) split[i] += split[j], split[j] = 0;
        split[i] = std::max(split[i], 0.0f);
        split[j] = std::max(split[j], 0.0f);
    };
    if (front || rear) {
        const float res = residual();
        if (front && rear) {
            solvePair(0, res, 2);
            solvePair(1, res, 2);
        } else {
            solvePair(front ? 0 : 1, res, 1);
        }
    }
    car->wheelsOnGround = 0;
    float up = 0;
    for (int i = 0; i < 4; ++i) {
        const float k = car->axle[i] ? car->rollRear : car->rollFront;
        car->load[i] = k * split[i] * 25 + (1 - k) * car->load[i];
        if (car->load[i] > 0 || car->probe[i] < car->maxExtension[i]) ++car->wheelsOnGround;
        up += car->load[i] * n[i].y;
    }
    if (up <= 0) car->wheelsOnGround = 0;
    ApplyLoads(car, body, r, n);
    for (int i = 0; i < 4; ++i) car->previousProbe[i] = car->probe[i];
}

namespace {

// Solves the n x n system a x = b in place by elimination with partial pivoting; false when singular.
bool SolveSmall(float a[4][4], float b[4], int n)
{
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        if (std::fabs(a[p][c]) < 1e-20f) return false;
        if (p != c) {
            for (int k = 0; k < n; ++k) std::swap(a[c][k], a[p][k]);
            std::swap(b[c], b[p]);
        }
        for (int r = c + 1; r < n; ++r) {
            const float f = a[r][c] / a[c][c];
            for (int k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int c = n - 1; c >= 0; --c) {
        for (int k = c + 1; k < n; ++k) b[c] -= a[c][k] * b[k];
        b[c] /= a[c][c];
    }
    return true;
}

} // namespace

void qv_Car_SupportExact(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    const qvM34& m = BodyMatrix(body);
    if (car->biasGain == 0) car->biasGain = 1;
    if (car->biasCap == 0) car->biasCap = 1;
    qvV3 r[4], n[4], a[4];
    float target[4]{};
    bool touching[4]{};
    car->wheelsOnGround = 0;
    for (int i = 0; i < 4; ++i) {
        car->load[i] = 0;
        touching[i] = car->probe[i] < car->maxExtension[i] + 0.2f;
        if (!touching[i]) continue;
        ++car->wheelsOnGround;
        if (!(car->options & QV_CAR_KEEP_NORMALS) || car->contactNormal[i].y == 0) car->contactNormal[i] = GroundNormal(car, m, i);
        n[i] = car->contactNormal[i];
        r[i] = ContactOffset(car, body, i, false);
        a[i] = MulComp(body->inverseInertia, Cross(r[i], n[i]));
        const qvV3 u = Add(body->localVelocity, Cross(body->angularVelocity, r[i]));
        target[i] = -qv_V3_Dot(n[i], u) +
                    std::min(-car->biasGain * ((car->probe[i] - car->maxExtension[i]) + car->give[i]) / QV_CAR_STEP, car->biasCap);
    }
    if (car->wheelsOnGround == 0) return;
    // Balance the left (0, 2) and right (1, 3) targets against each other.
    const float left = target[0] + target[2], right = target[1] + target[3];
    if (left - right > 1 && left > 1) target[0] *= (std::max(right, 0.0f) + 1) / left, target[2] *= (std::max(right, 0.0f) + 1) / left;
    else if (right - left > 1 && right > 1)
        target[1] *= (std::max(left, 0.0f) + 1) / right, target[3] *= (std::max(left, 0.0f) + 1) / right;
    // Impulses that reach the targets; a wheel that would pull is dropped and the rest solved again.
    bool dropped = false;
    float impulse[4]{};
    for (;;) {
        int index[4], count = 0;
        for (int i = 0; i < 4; ++i)
            if (touching[i]) index[count++] = i;
        if (count == 0) break;
        float k[4][4], x[4];
        for (int p = 0; p < count; ++p) {
            x[p] = target[index[p]];
            for (int q = 0; q < count; ++q) {
                const int i = index[p], j = index[q];
                k[p][q] = qv_V3_Dot(n[i], Add(Scale(n[j], body->inverseMass), Cross(a[j], r[i])));
            }
        }
        if (!SolveSmall(k, x, count)) {
            for (int p = 0; p < count; ++p) x[p] = 0;
        }
        int worst = -1;
        for (int p = 0; p < count; ++p)
            if (x[p] < 0 && (worst < 0 || x[p] <= x[worst])) worst = p;
        if (worst < 0) {
            for (int i = 0; i < 4; ++i) impulse[i] = 0;
            for (int p = 0; p < count; ++p) impulse[index[p]] = x[p];
            break;
        }
        touching[index[worst]] = false;
        car->wheelsOnGround = dropped ? car->wheelsOnGround - 1 : 3;
        dropped = true;
    }
    car->wheelsOnGround = std::max(car->wheelsOnGround, 0);
    for (int i = 0; i < 4; ++i) {
        car->load[i] = impulse[i] / QV_CAR_STEP;
        if (car->load[i] == 0) n[i] = {0, 1, 0}, r[i] = {};
    }
    ApplyLoads(car, body, r, n);
    for (int i = 0; i < 4; ++i) car->previousProbe[i] = car->probe[i];
}

void qv_Car_TractionLimits(PhysicsCar* car)
{
    const qvPhysicsObject* body = qv_Car_Body(car);
    const float q = body->mass * 10 * 0.25f;
    // Each wheel's limit per unit of grip, kept so that moving grip below scales it without
    // dividing by the grip (a grip too small to divide by gave an infinite limit).
    float perGrip[4];
    for (int i = 0; i < 4; ++i) {
        float t = q > 0 ? std::sqrt(std::max(0.0f, car->load[i]) / q) * q : 0;
        if (car->tractionBoost[i] != 0) {
            t *= 1 + car->tractionBoost[i];
            car->tractionBoost[i] = 0;
        }
        t *= car->surface[i] ? car->surface[i]->friction : 1.0f;
        perGrip[i] = t;
        car->tractionLimit[i] = t * car->grip[i];
    }
    // Stability control moves grip between the axles against oversteer and understeer.
    const float change = Row(car, HR_StabilityGripChange), threshold = Row(car, HR_StabilityThreshold);
    if (car->wheelsOnGround <= 2 || change == 0 || car->handbrake != 0) return;
    const qvV3& v = body->velocity;
    const float speed = std::sqrt(v.x * v.x + v.z * v.z);
    if (speed < 1.1920929e-7f || body->mass <= 0) return;
    const float demand = speed * std::fabs(car->curvature);
    const float capacity = (car->tractionLimit[0] + car->tractionLimit[1] + car->tractionLimit[2] + car->tractionLimit[3]) / (body->mass * speed);
    qvV3 n{};
    for (int i = 0; i < 4; ++i) n = Add(n, Scale(car->contactNormal[i], car->load[i]));
    const float len = qv_V3_Length(n);
    n = len > 1.1920929e-7f ? Scale(n, 1 / len) : qvV3{1, 0, 0};
    const float w = qv_V3_Dot(body->angularVelocity, n);
    float shift = 0;
    if (threshold >= 0 && std::fabs(w) > capacity && capacity * threshold > 0.01f)
        shift = std::min(std::fabs(w) / capacity - threshold, 1.0f) * change;
    else if (std::fabs(w) < demand && w * car->curvature > 0)
        shift = -std::min(std::min(demand, capacity) / std::fabs(w) - 1, 1.0f) * change;
    shift *= 0.5f;
    if (shift == 0) return;
    for (int i = 0; i < 4; ++i)
        if (car->grip[i] > 0) car->tractionLimit[i] = perGrip[i] * (car->steered[i] ? car->grip[i] - shift : car->grip[i] + shift);
}

void qv_Car_DiffLocks(PhysicsCar* car)
{
    const auto lockPair = [&](int i, float threshold, int8_t lock) {
        if (threshold <= 0 || lock == 0) return;
        const float mean = 0.5f * (car->spin[i] + car->spin[i + 1]);
        car->spin[i] = car->spin[i + 1] = mean;
    };
    lockPair(0, car->lsdFront, car->lockFront);
    lockPair(2, car->lsdRear, car->lockRear);
    if (car->lsdMid > 0 && car->handbrake == 0 && car->lockMid != 0) {
        // One impulse that equalises the pair sums, shared so the total spin is kept.
        const float front = car->spin[0] + car->spin[1], rear = car->spin[2] + car->spin[3];
        const float half = 0.25f * (rear - front);
        car->spin[0] += half, car->spin[1] += half, car->spin[2] -= half, car->spin[3] -= half;
    }
}

void qv_Car_LimitedSlip(PhysicsCar* car)
{
    const qvPhysicsObject* body = qv_Car_Body(car);
    const float yaw = body ? body->angularVelocity.y : 0;
    const auto axle = [&](int i, float threshold, int8_t& lock) {
        if (threshold <= 0) return;
        const float d = car->spin[i + 1] - car->spin[i];
        const int8_t sign = d >= 0 ? 1 : -1;
        const bool locks = std::fabs(d) > threshold || (lock == sign && std::fabs(d) > std::fabs(2 * yaw) / car->wheelRadius);
        if (locks) {
            lock = sign;
            car->spin[i] = car->spin[i + 1] = 0.5f * (car->spin[i] + car->spin[i + 1]);
        } else {
            lock = 0;
        }
    };
    axle(0, car->lsdFront, car->lockFront);
    axle(2, car->lsdRear, car->lockRear);
    if (car->lsdMid > 0 && car->handbrake == 0) {
        const float d = (car->spin[2] + car->spin[3]) - (car->spin[0] + car->spin[1]);
        const int8_t sign = d >= 0 ? 1 : -1;
        const float forward = std::fabs(qv_Car_ForwardSpeed(car));
        if ((car->lockMid == sign && std::fabs(d) > car->curvature * car->curvature * 12.25f * forward) || std::fabs(d) > car->lsdMid) {
            car->lockMid = sign;
            qv_Car_DiffLocks(car);
        } else {
            car->lockMid = 0;
        }
    }
}

namespace {

// Four floats (or four lane masks), one a wheel.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

// What the sub-steps keep of each wheel: its contact geometry and its step's constants.
struct TyreLanes {
    I4 active{};
    F4 rx{}, ry{}, rz{}, lonx{}, lony{}, lonz{}, latx{}, laty{}, latz{};
    F4 F{}, Fs{}, P{}, Pl{};
    // 5.5 / max(P, 1e-6) x F (the static force's slip scale); the drive impulse over the step; the
    // angular response per unit force along and across.
    F4 stiff{}, drive{};
    F4 aLonx{}, aLony{}, aLonz{}, aLatx{}, aLaty{}, aLatz{};
    F4 driveWeight{};
    float radius = 0, inertia = 0, radiusStep = 0;
};

// The body's and the drive's constants of the step's advances.
struct TyreAdvance {
    float invMass = 0, torque = 0, inverseExtraInertia = 0, driveWeightSq = 0;
};

// The wheels' tyre state of the step's last evaluation.
struct TyreLaneState {
    float s[4], lateral[4], slipVelocity[4], vs[4];
};

inline F4 Splat(float x) { return F4{x, x, x, x}; }
inline F4 Select(I4 mask, F4 a, F4 b) { return mask ? a : b; }
inline F4 Abs(F4 x) { return (F4)((I4)x & I4{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff}); }
inline F4 SignOf(F4 x) { return x >= 0 ? Splat(1) : Splat(-1); }
inline F4 Max(F4 a, F4 b) { return a < b ? b : a; } // std::max's choice
inline F4 Min(F4 a, F4 b) { return b < a ? b : a; } // std::min's choice
inline F4 Sqrt(F4 x)
{
#if defined(__SSE__)
    return F4(_mm_sqrt_ps(__m128(x))); // correctly rounded, as std::sqrt
#else
    F4 r;
    for (int i = 0; i < 4; ++i) r[i] = std::sqrt(x[i]);
    return r;
#endif
}

// qv_Tyre_Curve on four lanes.
inline F4 CurveLanes(F4 s, F4 peak, float shape, float normaliser)
{
    const F4 a = Abs(s), sign = SignOf(s);
    F4 base = 1 - shape * a / (32 * peak);
    for (int k = 0; k < 5; ++k) base *= base;
    return Select((peak <= 0) | (a > peak), sign, sign * (1 - base) / normaliser);
}

// A sum over the wheels from zero in wheel order, as a wheel-at-a-time loop adds.
inline float SumInOrder(F4 c) { return (((0.0f + c[0]) + c[1]) + c[2]) + c[3]; }

// One advance of the body and the wheels by dt under forces fl, fs from the sub-step's start
// (v0, w0, s0, shaft0) into v, w, spin and shaft.
void AdvanceLanes(const TyreLanes& k, const TyreAdvance& a, float dt, const qvV3& v0, const qvV3& w0, F4 s0,
                  float shaft0, F4 fl, F4 fs, qvV3& v, qvV3& w, F4& spin, float& shaft)
{
    // A wheel off the ground has zero geometry and zero forces: its terms add nothing.
    const qvV3 dv{SumInOrder(k.lonx * fl + k.latx * fs), SumInOrder(k.lony * fl + k.laty * fs),
                  SumInOrder(k.lonz * fl + k.latz * fs)};
    const qvV3 dw{SumInOrder(k.aLonx * fl + k.aLatx * fs), SumInOrder(k.aLony * fl + k.aLaty * fs),
                  SumInOrder(k.aLonz * fl + k.aLatz * fs)};
    spin = Select(k.active, s0 - k.radius * dt * fl / k.inertia, s0);
    const float kv = dt * a.invMass;
    v = qvV3{v0.x + dv.x * kv, v0.y + dv.y * kv, v0.z + dv.z * kv};
    w = qvV3{w0.x + dw.x * dt, w0.y + dw.y * dt, w0.z + dw.z * dt};
    // The drive torque turns the shaft, which carries the wheels through their weights.
    shaft = shaft0 + a.torque * dt * k.radius * a.inverseExtraInertia;
    if (a.driveWeightSq > 0) {
        const float sum = SumInOrder(k.driveWeight * spin);
        const float lambda = (shaft - sum) / (a.driveWeightSq / k.inertia + a.inverseExtraInertia);
        shaft -= lambda * a.inverseExtraInertia;
        spin = spin + k.driveWeight * lambda / k.inertia;
    }
}

// The tyre forces of the four wheels at a state of the body (local velocity v, angular velocity
// w) and of the wheels' spins: longitudinal fl and lateral fs, zero for a wheel off the ground.
void TyreForces(const TyreLanes& k, const qvV3& v, const qvV3& w, F4 sp, F4& fl, F4& fs, TyreLaneState* state)
{
    const F4 ux = v.x + (w.y * k.rz - w.z * k.ry);
    const F4 uy = v.y + (w.z * k.rx - w.x * k.rz);
    const F4 uz = v.z + (w.x * k.ry - w.y * k.rx);
    const F4 vl = ux * k.lonx + uy * k.lony + uz * k.lonz;
    const F4 vs = ux * k.latx + uy * k.laty + uz * k.latz;
    const F4 avl = Abs(vl), avs = Abs(vs);
    const F4 reach = Max(avl, Splat(0.001f));
    F4 s = (k.radius * sp - vl) / reach;
    F4 Fl = k.F * CurveLanes(s, k.P, 5.5f, 0.9976063f);
    {
        // Slow rolling: the force that matches the wheel to the ground, blended in below 8 m/s.
        const F4 raw = (sp - vl / k.radius) / k.radiusStep * k.inertia + k.drive;
        const F4 Fst = Select(raw < -k.F, -k.F, Select(k.F < raw, k.F, raw));
        const F4 f = avl * 0.125f;
        const F4 s0v = Select(k.F > 0, Fst * 0.9976063f / k.stiff, Splat(0));
        const I4 slow = avl < 8;
        Fl = Select(slow, Fst * (1 - f) + Fl * f, Fl);
        s = Select(slow, s0v * (1 - f) + s * f, s);
    }
    const F4 t = avs / reach;
    F4 Fsd = Select(avs <= 1.1920929e-7f, Splat(0), -SignOf(vs) * k.Fs * Abs(CurveLanes(t, k.Pl, 2.4f, 0.9174845f)));
    {
        // The friction ellipse.
        const F4 e = Max((s / k.F) * (s / k.F) + (t / k.Fs) * (t / k.Fs), Splat(1e-30f));
        const F4 root = Sqrt(e);
        const F4 A = Abs(t) / root, B = Abs(s) / root;
        const F4 q = (Fl / k.F) * (Fl / k.F) + (Fsd / k.Fs) * (Fsd / k.Fs);
        const F4 sa = Fsd * A / k.Fs, sb = Fl * B / k.F;
        const I4 over = q > 1, both = (k.F > 0) & (k.Fs > 0);
        const F4 ellFsd = Select(over, sa, Fsd + (sa - Fsd) * q);
        const F4 ellFl = Select(over, sb, Fl + (sb - Fl) * q);
        Fsd = Select(both, ellFsd, Fsd);
        Fl = Select(both, ellFl, Fl);
    }
    const F4 as = Abs(s);
    Fl = Select(as > k.P, Fl - Min((as - k.P) * 0.5f, Splat(0.05f)) * Fl, Fl);
    fl = Select(k.active, Fl, Splat(0));
    fs = Select(k.active, Fsd, Splat(0));
    if (state) {
        const F4 lateral = SignOf(vs) * t, slipVelocity = k.radius * sp - vl;
        for (int i = 0; i < 4; ++i) {
            state->s[i] = s[i];
            state->lateral[i] = lateral[i];
            state->slipVelocity[i] = slipVelocity[i];
            state->vs[i] = vs[i];
        }
    }
}

} // namespace

void qv_Car_TyresDefault(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    const float invMass = body->inverseMass;
    const float radius = car->wheelRadius, inertia = std::max(car->wheelInertia, 1e-6f);
    qvV3 r[4]{}, lat[4]{}, lon[4]{}, aLat[4]{}, aLon[4]{}; // zero for a wheel off the ground
    float F[4]{}, Fs[4]{}, driveImpulse[4]{};
    bool active[4]{};
    for (int i = 0; i < 4; ++i) {
        if (car->load[i] <= 0) continue;
        active[i] = true;
        const qvV3& n = car->contactNormal[i];
        r[i] = Sub(car->mounts[i], body->centreOfMass);
        r[i].y -= car->probe[i] - car->probeOffset[i];
        qvV3 l{-1, 0, 0};
        if (car->steered[i]) {
            const float c = (car->mounts[i].z - car->rearCentre.z) * car->curvature * car->forwardSign;
            const float len = std::sqrt(1 + c * c);
            l = {-1 / len, 0, c / len};
        }
        if (n.y > 1e-6f) l.y -= qv_V3_Dot(l, n) / n.y;
        const float ll = qv_V3_Length(l);
        if (ll > 1.1920929e-7f) l = Scale(l, 1 / ll);
        lat[i] = l;
        // Forward along the body's z axis for a lateral of -x on level ground.
        lon[i] = Cross(n, l);
        if (car->forwardSign < 0) lon[i] = Scale(lon[i], -1);
        aLat[i] = MulComp(body->inverseInertia, Cross(r[i], lat[i]));
        aLon[i] = MulComp(body->inverseInertia, Cross(r[i], lon[i]));
        driveImpulse[i] = car->driveWeight[i] * (car->driveTorque + car->driveTorque2) * QV_CAR_STEP;
        const TyreSurfaceProperties* s = car->surface[i] ? car->surface[i] : &qv_Tyre_DefaultSurface();
        F[i] = car->grip[i] * car->tractionFactor * car->load[i] * s->friction;
        Fs[i] = (car->options & QV_CAR_NO_LATERAL) ? 0.0f : car->tractionLimit[i];
        // Rolling drag at once.
        const qvV3 u = Add(body->localVelocity, Cross(body->angularVelocity, r[i]));
        const float vl = qv_V3_Dot(u, lon[i]);
        const float drag = -car->rollingResistance[i] * car->load[i] * QV_CAR_STEP * Sign(vl) -
                           s->rollingResistance * car->load[i] * QV_CAR_STEP * vl / 20;
        if (std::fabs(vl) > 1e-4f) {
            body->localVelocity = Add(body->localVelocity, Scale(lon[i], drag * invMass));
            body->angularVelocity = Add(body->angularVelocity, Scale(aLon[i], drag));
        }
    }
    // The tyre state at the start of the step, and at low speed the exact lateral solve, whose
    // slip ratios are what the slippage channels show.
    for (int i = 0; i < 4; ++i) {
        car->slippage[i] = 0;
        if (!active[i]) {
            // A wheel off the ground has no tyre state.
            car->startSlip[i] = car->lateralSlip[i] = car->longSlip[i] = 0;
            car->slipVelocity[i] = car->lateralSpeed[i] = car->longForce[i] = 0;
            continue;
        }
        const qvV3 u = Add(body->localVelocity, Cross(body->angularVelocity, r[i]));
        const float vl = qv_V3_Dot(u, lon[i]), vs = qv_V3_Dot(u, lat[i]);
        if (vs == 0) car->startSlip[i] = 0;
        else if (std::fabs(vl) <= 0.0001f * std::fabs(vs)) car->startSlip[i] = -10000 * Sign(vs * (vl == 0 ? 1.0f : vl));
        else car->startSlip[i] = -vs / vl;
    }
    const bool lowSpeed = std::fabs(qv_Car_ForwardSpeed(car) - car->groundVelocity.z) < 0.5f;
    if (lowSpeed) {
        qvCarTyreContacts contacts;
        qv_Car_TyreContacts(car, contacts);
        float unused[4];
        qv_Car_LowSpeedGrip(car, contacts, unused);
        for (int i = 0; i < 4; ++i) car->slippage[i] = car->lateralSlip[i] * 25;
    }
    constexpr int kSub = 60;
    const float h = QV_CAR_STEP / kSub;
    float reaction = 0; // the tyres' pull on the shaft, summed over the sub-steps
    float lateralSum[4]{};
    // The four wheels' forces are worked out side by side, one lane a wheel, with the very
    // operations (and order) of one wheel's arithmetic: the results are those of a wheel at a time.
    TyreLanes k;
    for (int i = 0; i < 4; ++i) {
        const TyreSurfaceProperties* sp = car->surface[i] ? car->surface[i] : &qv_Tyre_DefaultSurface();
        k.active[i] = active[i] ? -1 : 0;
        k.rx[i] = r[i].x, k.ry[i] = r[i].y, k.rz[i] = r[i].z;
        k.lonx[i] = lon[i].x, k.lony[i] = lon[i].y, k.lonz[i] = lon[i].z;
        k.latx[i] = lat[i].x, k.laty[i] = lat[i].y, k.latz[i] = lat[i].z;
        k.F[i] = F[i];
        k.Fs[i] = Fs[i];
        k.P[i] = 0.2f + sp->slip;
        k.Pl[i] = car->criticalTan[i] + sp->slip;
        k.stiff[i] = 5.5f / std::max(k.P[i], 1e-6f) * F[i];
        k.drive[i] = driveImpulse[i] / QV_CAR_STEP;
        k.aLonx[i] = aLon[i].x, k.aLony[i] = aLon[i].y, k.aLonz[i] = aLon[i].z;
        k.aLatx[i] = aLat[i].x, k.aLaty[i] = aLat[i].y, k.aLatz[i] = aLat[i].z;
        k.driveWeight[i] = car->driveWeight[i];
    }
    k.radius = radius;
    k.inertia = inertia;
    k.radiusStep = radius * QV_CAR_STEP;
    TyreAdvance motion;
    motion.invMass = invMass;
    motion.torque = car->driveTorque + car->driveTorque2;
    motion.inverseExtraInertia = car->inverseExtraInertia;
    motion.driveWeightSq = car->driveWeightSq;
    for (int step = 0; step < kSub; ++step) {
        const qvV3 v0 = body->localVelocity, w0 = body->angularVelocity;
        const float shaft0 = car->shaftSpeed;
        qv_Car_DiffLocks(car);
        const F4 s0{car->spin[0], car->spin[1], car->spin[2], car->spin[3]};
        F4 fl, fs, spin;
        const auto advance = [&](float dt) {
            AdvanceLanes(k, motion, dt, v0, w0, s0, shaft0, fl, fs, body->localVelocity, body->angularVelocity, spin,
                         car->shaftSpeed);
            for (int i = 0; i < 4; ++i) car->spin[i] = spin[i];
        };
        TyreForces(k, v0, w0, s0, fl, fs, nullptr);
        advance(h * 0.5f);
        const bool last = step == kSub - 1; // the final evaluation keeps the wheels' tyre state
        TyreLaneState state;
        TyreForces(k, body->localVelocity, body->angularVelocity, spin, fl, fs, last ? &state : nullptr);
        if (last)
            for (int i = 0; i < 4; ++i) {
                if (!active[i]) continue;
                car->longSlip[i] = state.s[i];
                if (!lowSpeed) car->lateralSlip[i] = state.lateral[i];
                car->slipVelocity[i] = state.slipVelocity[i];
                car->lateralSpeed[i] = state.vs[i];
                car->longForce[i] = fl[i];
            }
        advance(h);
        // Brakes act on the spins, against their turning sense and never past a stop.
        for (int i = 0; i < 4; ++i) {
            if (!active[i] || car->brakeForce[i] == 0) continue;
            const float before = car->spin[i];
            const float kb = std::fabs(car->brakeForce[i]) * radius * h / inertia;
            car->spin[i] = before > 0 ? std::max(0.0f, before - kb) : std::min(0.0f, before + kb);
        }
        for (int i = 0; i < 4; ++i) {
            if (!active[i]) continue;
            lateralSum[i] += fs[i] * h;
            if (car->driveWeightSq > 0) reaction += car->driveWeight[i] / car->driveWeightSq * fl[i];
        }
        if (car->handbrake != 0)
            for (int i = 2; i < 4; ++i) {
                const float kh = std::fabs(car->handbrake) * 0.5f * h / inertia;
                car->spin[i] = car->spin[i] > 0 ? std::max(0.0f, car->spin[i] - kh) : std::min(0.0f, car->spin[i] + kh);
            }
    }
    // The brakes of the last sub-step slowed the spins alone: the shaft takes its share now, or
    // the next step's rigid coupling would turn the driven wheels back up to the shaft's speed and
    // undo a sixtieth of their braking every step.
    qv_Car_CoupleDriveShaft(car);
    for (int i = 0; i < 4; ++i) {
        car->lateralTyreImpulse[i] = lateralSum[i];
        car->lateralImpulse[i] = lateralSum[i];
    }
    car->driveReaction += reaction / kSub;
    qv_Car_LimitedSlip(car);
    const float front = -(lateralSum[0] + lateralSum[1]);
    const float rear = -(lateralSum[2] + lateralSum[3]);
    car->slideFront = std::fabs(front) > 60 ? front / 60 : 0;
    car->slideRear = std::fabs(rear) > 60 ? rear / 60 : 0;
}
