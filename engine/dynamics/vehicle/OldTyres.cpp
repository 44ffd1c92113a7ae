// The low-speed lateral solve and the old wheel model built on it: the sideways impulses that
// stop the wheels sliding across the ground, solved per axle and limited by each wheel's load,
// and the old model's drive impulses on the circle of the wheel's grip.
#include "engine/dynamics/vehicle/PhysicsCar.h"

#include "engine/dynamics/vehicle/CarMaths.h"
#include "engine/maths/Matrix.h"
#include "engine/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

using namespace car_maths;

namespace {

} // namespace

// Works in the body's frame. A wheel without load gets only active = false and N = 0; its vectors
// and speeds stay as the caller had them, so users of the struct must test N or active before
// reading them.
void qv_Car_TyreContacts(const PhysicsCar* car, qvCarTyreContacts& c)
{
    const qvPhysicsObject* body = qv_Car_Body(car);
    const float lean = Row(car, HR_TyreLeanFrctionReduction);
    for (int i = 0; i < 4; ++i) {
        c.active[i] = car->load[i] > 0;
        c.N[i] = 0;
        if (!c.active[i]) continue;
        const qvV3& n = car->contactNormal[i];
        c.r[i] = Sub(car->mounts[i], body->centreOfMass);
        c.r[i].y -= car->probe[i] - car->probeOffset[i];
        qvV3 l{-1, 0, 0};
        if (car->steered[i]) {
            // The sideways direction of a steered wheel lies on the line to a turn centre level
            // with rearCentre, 1 / curvature to the side. With a mount 2.5 ahead, curvature 0.1
            // and forwardSign 1, k is 0.25 and l becomes (-0.970, 0, 0.243).
            const float k = (car->mounts[i].z - car->rearCentre.z) * car->curvature * car->forwardSign;
            const float len = std::sqrt(1 + k * k);
            l = {-1 / len, 0, k / len};
        }
        const float across = qv_V3_Dot(l, n);
        // Shifts l vertically until it lies in the ground plane: its dot product with n drops by
        // exactly across. The test keeps a near-vertical face from dividing by almost zero.
        if (n.y > 1e-6f) l.y -= across / n.y;
        const float ll = qv_V3_Length(l);
        if (ll > 1.1920929e-7f) l = Scale(l, 1 / ll);
        c.lat[i] = l;
        c.lon[i] = Cross(n, l);
        if (car->forwardSign < 0) c.lon[i] = Scale(c.lon[i], -1);
        c.aLat[i] = MulComp(body->inverseInertia, Cross(c.r[i], c.lat[i]));
        c.aLon[i] = MulComp(body->inverseInertia, Cross(c.r[i], c.lon[i]));
        // A leaning tyre carries less of its load sideways.
        float share = 1;
        if (lean != 0 && n.y > 0) {
            const float q = n.y / (std::fabs(2 * qv_V3_Dot(c.lat[i], n)) + n.y);
            share = (1 - lean) + lean * q * q;
        }
        // From here on loads are impulses over one step: a load of 3000 with a share of 1 gives
        // 120.
        c.N[i] = car->load[i] * share * QV_CAR_STEP;
        const qvV3 u = Add(body->localVelocity, Cross(body->angularVelocity, c.r[i]));
        c.vl[i] = qv_V3_Dot(u, c.lon[i]);
        c.vs[i] = qv_V3_Dot(u, c.lat[i]);
    }
}

void qv_Car_LowSpeedGrip(PhysicsCar* car, const qvCarTyreContacts& c, float impulse[4])
{
    const qvPhysicsObject* body = qv_Car_Body(car);
    const float invMass = body->inverseMass;
    for (int i = 0; i < 4; ++i) {
        impulse[i] = 0;
        car->longSlip[i] = 0;
        float ratio = 0;
        if (c.active[i] && c.vs[i] != 0) {
            // A wheel with no rolling speed but some sideways speed always lands here, so the
            // division below never sees a zero vl, and the ratio stays within 1024 either way.
            if (std::fabs(c.vs[i]) > 1024 * std::fabs(c.vl[i]))
                ratio = 1024 * Sign(c.vs[i] * c.vl[i]);
            else
                ratio = c.vs[i] / c.vl[i];
        }
        car->lateralSlip[i] = c.active[i] ? ratio : 0;
    }
    float K[4][4]{};
    for (int i = 0; i < 4; ++i) {
        if (c.N[i] == 0) continue;
        for (int j = 0; j < 4; ++j) {
            if (c.N[j] == 0) continue;
            // K[i][j] is the sideways speed wheel i gains from a unit sideways impulse at wheel j,
            // through the body's mass and its rotation.
            if (!(car->options & QV_CAR_NO_LATERAL))
                K[i][j] = qv_V3_Dot(c.lat[i], Add(Scale(c.lat[j], invMass), Cross(c.aLat[j], c.r[i])));
        }
        const TyreSurfaceProperties* s = car->surface[i] ? car->surface[i] : &qv_Tyre_DefaultSurface();
        // Lets a rolling wheel keep some sideways speed in proportion to its impulse. With
        // criticalTan 0.1, slip 0, vl 10 and tractionLimit 120 the term is 1/120, so an impulse of
        // 120 leaves 1 m/s. At vl = 0 it vanishes and the solve aims at a full stop.
        if (car->tractionLimit[i] > 0)
            K[i][i] += (car->criticalTan[i] + s->slip) * std::fabs(c.vl[i]) / car->tractionLimit[i];
    }
    // The two axles.
    double A[2][2]{}, b[2]{};
    bool touching[2]{};
    for (int i = 0; i < 4; ++i) {
        if (c.N[i] == 0) continue;
        const int p = car->axle[i];
        touching[p] = true;
        // The unknown per axle is lambda, the fraction of the normal impulse its wheels use
        // sideways, so wheel i gets lambda x N[i]. Weighting each wheel's equation by N folds four
        // equations into two.
        b[p] += -c.vs[i] * c.N[i];
        for (int j = 0; j < 4; ++j)
            if (c.N[j] != 0) A[p][car->axle[j]] += double(K[i][j]) * c.N[i] * c.N[j];
    }
    double lambda[2]{};
    float* indicator[2] = {&car->slideFront, &car->slideRear};
    // One axle's lambda with the other's held at a given value; 0 when the axle has no response to
    // divide by.
    const auto solveOne = [&](int p, double fixed) {
        const int q = 1 - p;
        return A[p][p] != 0 ? (b[p] - A[p][q] * fixed) / A[p][p] : 0.0;
    };
    if (touching[0] && touching[1]) {
        const double det = A[0][0] * A[1][1] - A[0][1] * A[1][0];
        if (std::fabs(det) > 1e-20) {
            lambda[0] = (b[0] * A[1][1] - A[0][1] * b[1]) / det;
            lambda[1] = (A[0][0] * b[1] - A[1][0] * b[0]) / det;
        } else {
            // The two equations are nearly dependent here, so each axle is solved as if the other
            // gave nothing.
            lambda[0] = solveOne(0, 0);
            lambda[1] = solveOne(1, 0);
        }
        const bool over0 = std::fabs(lambda[0]) > 1, over1 = std::fabs(lambda[1]) > 1;
        if (over0 && over1) {
            for (int p = 0; p < 2; ++p) {
                *indicator[p] = float(lambda[p]);
                lambda[p] = lambda[p] > 0 ? 1 : -1;
            }
            // Clamping one axle changes what the other needs, so each is solved again against the
            // clamped value. An axle that now stays within its grip takes that result and no
            // longer counts as sliding. The second pass sees the first one's new lambda.
            for (int p = 0; p < 2; ++p) {
                const double again = solveOne(p, lambda[1 - p]);
                if (std::fabs(again) < 1) {
                    lambda[p] = again;
                    *indicator[p] = 0;
                }
            }
        } else if (over0 || over1) {
            const int p = over0 ? 0 : 1;
            *indicator[p] = float(lambda[p]);
            lambda[p] = lambda[p] > 0 ? 1 : -1;
            lambda[1 - p] = std::clamp(solveOne(1 - p, lambda[p]), -1.0, 1.0);
        }
    } else {
        for (int p = 0; p < 2; ++p) {
            if (!touching[p]) continue;
            lambda[p] = A[p][p] != 0 ? b[p] / A[p][p] : 0;
            if (std::fabs(lambda[p]) > 1) {
                *indicator[p] = float(lambda[p]);
                lambda[p] = lambda[p] > 0 ? 1 : -1;
            }
        }
    }
    for (int i = 0; i < 4; ++i) impulse[i] = c.N[i] != 0 ? float(lambda[car->axle[i]]) * c.N[i] : 0;
}

void qv_Car_ApplyWheelImpulses(PhysicsCar* car, const qvCarTyreContacts& c, const float impulse[4])
{
    qvPhysicsObject* body = qv_Car_Body(car);
    for (int i = 0; i < 4; ++i) {
        // Also keeps wheels without contact out, whose directions may never have been set.
        if (impulse[i] == 0) continue;
        body->localVelocity = Add(body->localVelocity, Scale(c.lat[i], impulse[i] * body->inverseMass));
        body->angularVelocity = Add(body->angularVelocity, Scale(c.aLat[i], impulse[i]));
    }
}

void qv_Car_TyresOld(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    // The contact and impulse functions called below use the body without a null test, so this
    // check must come first.
    if (!body) return;
    const float tf = car->tractionFactor;
    if (car->driveWeightSq > 0) {
        float grip = 0;
        for (int i = 0; i < 4; ++i) grip += car->driveWeight[i] * car->tractionLimit[i];
        const float cap = 1.2f * grip * tf / car->driveWeightSq;
        car->driveTorque = std::clamp(car->driveTorque, -cap, cap);
    }
    qvCarTyreContacts c;
    qv_Car_TyreContacts(car, c);
    // The solve writes an indicator only when its axle saturates, so the last step's values would
    // otherwise linger and mark a gripping axle as sliding.
    car->slideFront = car->slideRear = 0;
    float S[4];
    qv_Car_LowSpeedGrip(car, c, S);
    const float priority = Row(car, HR_LateralForcePriorty);
    const float forward = qv_Car_ForwardSpeed(car);
    // Copied because the loop adds brake forces to car->driveTorque; later wheels would otherwise
    // be driven by a changed torque.
    const float torque = car->driveTorque, torque2 = car->driveTorque2;
    for (int i = 0; i < 4; ++i) {
        if (c.N[i] == 0) continue;
        float P = car->driveWeight[i] * torque * QV_CAR_STEP, Q = car->driveWeight[i] * torque2 * QV_CAR_STEP;
        const float limit = c.N[i] * tf;
        // Drive and sideways impulse share one circle of radius N x tf. With tf 1, limit 120, P
        // 120, S 90 and f 1 for both, the length is 150, k is 0.8, and the wheel ends with P 96
        // and S 72, exactly on the circle.
        if (limit * limit < P * P + (S[i] * tf) * (S[i] * tf)) {
            const bool sliding = (car->axle[i] ? car->slideRear : car->slideFront) != 0;
            float f = sliding ? std::fabs(priority * car->lateralSlip[i]) : 1.0f;
            S[i] *= f;
            f = std::min(f, car->oldTraction);
            P *= f;
            const float d = (tf * S[i]) * (tf * S[i]) + P * P;
            const float k = d > 0 ? std::sqrt(limit * limit / d) : 0;
            S[i] *= k;
            P *= k;
            Q = 0;
        }
        if (car->driveWeight[i] > 0 && car->driveWeightSq > 0) {
            car->driveTorque += car->brakeForce[i];
            // Turns the drive impulse the wheel really passed on back into a torque, so a wheel
            // cut by the circle reports less. The result is added to what the field already holds.
            car->driveReaction += P * car->driveWeight[i] / (car->driveWeightSq * QV_CAR_STEP);
            car->driveReaction2 += Q / QV_CAR_STEP;
        }
        float drag = car->load[i] * car->rollingResistance[i] * QV_CAR_STEP;
        // The cap is the body's forward momentum, so rolling drag fades out as the car comes to
        // rest.
        drag = std::min(drag, std::fabs(forward * body->mass)) * Sign(c.vl[i]);
        const float push = P + Q - drag;
        body->localVelocity = Add(body->localVelocity, Scale(c.lon[i], push * body->inverseMass));
        body->angularVelocity = Add(body->angularVelocity, Scale(c.aLon[i], push));
    }
    for (int i = 0; i < 4; ++i) car->lateralTyreImpulse[i] = car->lateralImpulse[i] = S[i];
    // Applied after the loop, because S holds its final values only once every wheel has been
    // through the circle.
    qv_Car_ApplyWheelImpulses(car, c, S);
}
