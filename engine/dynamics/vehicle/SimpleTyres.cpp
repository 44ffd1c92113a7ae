// The simple tyres: an arcade model for bikes and simple vehicles that drives the body's velocity
// along the ground plane directly from the ST_ handling rows (speed curve, turning, powerslides,
// wheelies), and steers it in the air.
#include "engine/dynamics/vehicle/PhysicsCar.h"

#include "engine/dynamics/vehicle/CarMaths.h"
#include "engine/maths/Matrix.h"
#include "engine/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

using namespace car_maths;

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kCos45 = 0.70710678f;

qvV3 UnitOr(const qvV3& v, const qvV3& fallback, float minimumSq)
{
    const float l2 = qv_V3_Dot(v, v);
    return l2 < minimumSq ? fallback : Scale(v, 1 / std::sqrt(l2));
}
// Replaces the part of w along the unit axis a by value.
void SetAlong(qvV3& w, const qvV3& a, float value) { w = Add(w, Scale(a, value - qv_V3_Dot(w, a))); }
qvV3 ToWorld(const qvM34& m, const qvV3& v)
{
    qvV3 out;
    qv_V3_MulRowM33(m, v, out);
    return out;
}
qvV3 ToBody(const qvM34& m, const qvV3& v)
{
    qvV3 out;
    qv_M33_MulV3(m, v, out);
    return out;
}

// The forward speed after one step of the speed curve v(t) = b t + a t^2, which starts A times
// faster than its average and reaches the top speed at T.
float CurveStep(float vf, float top, float A, float T)
{
    if (T <= 0) return top;
    // These make v(T) equal top: with top 30, A 2 and T 3, b is 20 and a is -3.33, so v(3) = 60 -
    // 30 = 30. With A = 1 the speed rises in a straight line.
    const float b = top * A / T, a = -top * (A - 1) / (T * T);
    float t;
    if (std::fabs(a) < 1e-12f)
        t = b != 0 ? vf / b : T;
    else
        t = (std::sqrt(std::max(b * b + 4 * a * vf, 0.0f)) - b) / (2 * a);
    // Past T the curve would bend down again, so the time stops there.
    t = std::min(t + QV_CAR_STEP, T);
    return b * t + a * t * t;
}

} // namespace

// Makes up gear and rpm from road speed alone. With 5 gears and half the top speed, g is 3, so the
// gear is 2 and rpm is half of redLine.
void qv_Car_SimpleGearDisplay(PhysicsCar* car, float v)
{
    CarEngine* e = car->engine;
    const float vmax = Row(car, HR_ST_MaxSpeed);
    const float r = vmax > 0 ? std::min(v / vmax, 1.0f) : 0;
    if (r > 0) {
        const float g = r * float(e->numGears + 1);
        e->gear = std::max(int(g) - 1, 1);
        e->rpm = (g - float(e->gear)) * 0.5f * e->redLine;
    } else if (r < 0) {
        e->gear = -1;
        e->rpm = r * float(e->numGears + 1) * 0.5f * e->redLine;
    } else {
        e->gear = 0;
        e->rpm = 0;
    }
    e->w = e->rpm * 0.10471976f;
    if (car->wheelRadius > 0)
        for (float& s : car->spin) s = v / car->wheelRadius;
}

// Powerslide and ordinary driving are separate branches. Both work on copies of velocity and spin
// and leave sideways and forward for the common end, where the body is updated.
void qv_Car_TyresSimple(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    if (!body) return;
    const qvM34& m = BodyMatrix(body);
    const float A = std::clamp(Row(car, HR_ST_InitialAccelerationFactor), 1.0f, 2.0f);
    const float T = Row(car, HR_ST_TimeToMaxSpeed), vmax = Row(car, HR_ST_MaxSpeed);
    car->airTime = 0;
    car->slideFront = car->slideRear = 0;
    qvV3 n{};
    for (int i = 0; i < 4; ++i) n = Add(n, Scale(car->contactNormal[i], car->load[i]));
    n = UnitOr(n, {1, 0, 0}, 1.4210855e-14f);
    const qvV3 w = ToWorld(m, n);
    // The body stands on its nose or tail, or a leaning vehicle is on very steep ground: velocity
    // and spin stay untouched.
    if (std::fabs(n.z) > 0.9f || (w.y < 0.1f && Row(car, HR_LeanAmount) != 0)) return;
    // f is the body's z axis laid onto the ground plane and s points to its right, so vf and vs
    // split the velocity into rolling and sliding speed.
    const qvV3 f = UnitOr(Sub(m.Z, Scale(w, qv_V3_Dot(m.Z, w))), {1, 0, 0}, 1.4210855e-14f);
    const qvV3 s = Cross(w, f);
    qvV3 v = body->velocity;
    qvV3 spinRate = body->angularVelocity;
    const float vf = qv_V3_Dot(f, v), vs = qv_V3_Dot(s, v);
    const float steer = car->steerRight - car->steerLeft, steerSize = std::fabs(steer);
    const float ground = std::sqrt(vf * vf + vs * vs);
    const float throttle = car->throttle, brake = car->brake;
    const bool handbrake = car->handbrake != 0;
    const float psa = Row(car, HR_ST_PowerSlideCentripetalAcc), mass = body->mass;
    int8_t& power = car->lockFront; // in this model: the powerslide byte
    int8_t& slide = car->lockRear;  // the slide state
    int8_t& heading = car->lockMid; // the steering direction
    // A running powerslide holds down to 80% of the speed needed to start one: 10 to start, 8 to
    // keep going.
    const float minSlide = Row(car, HR_ST_MinPowerSlideSpeed) * (power ? 0.8f : 1.0f);
    bool powerslide = handbrake && (steer != 0 || power) && ground > minSlide && (throttle != 0 || power) && psa != 0;
    // With the handbrake already in use, a powerslide starts only if the steering sign differs
    // from the last step's and is not opposite to the slide. A slide of -2 matches no steering
    // sign, so there the first condition decides alone.
    if (powerslide && power == 0 && slide != 0)
        powerslide = Sign(steer) != float(heading) && Sign(steer) != -float(slide);
    float sideways = 0; // the momentum the tyres took across the ground
    float forward;
    if (powerslide) {
        if (power == 0) power = int8_t(Sign(steer));
        const float p = power;
        // Angle between nose and travel, positive when the car slides away from the turn. At p =
        // 1, vf = 10 and vs = -5 it is about 26.6 degrees, which makes k 1; 10 degrees would make
        // it 0.5.
        const float angle0 = std::atan2(-vs * p, vf) * kDegreesPerRadian;
        const float k = std::clamp(angle0 / 20, 0.0f, 1.0f);
        float vf1 = vf + kCos45 * psa * QV_CAR_STEP * throttle;
        float vs1 = vs + p * kCos45 * psa * QV_CAR_STEP * k;
        const float len = std::sqrt(vf1 * vf1 + vs1 * vs1);
        if (len > vmax && len > 0) vf1 *= vmax / len, vs1 *= vmax / len;
        v = Add(v, Add(Scale(f, vf1 - vf), Scale(s, vs1 - vs)));
        sideways = (vs - vs1) * mass * 0.25f;
        const float angle1 = std::atan2(-vs1 * p, vf1) * kDegreesPerRadian;
        const float maxAngle = Row(car, HR_ST_MaxSlideAngle), minAngle = Row(car, HR_ST_MinSlideAngle);
        // d is the wanted change of slide angle in this step, in degrees: up to 1 towards the
        // default angle, plus the driver's steering. The limits after it bring the angle back
        // gradually.
        float d = std::clamp(Row(car, HR_ST_DefaultSlideAngle) - angle0, -1.0f, 1.0f) + steer * 3 * p * Row(car, HR_ST_PowerSlideTurnSpeed);
        if (angle1 + d > maxAngle) d = std::max(maxAngle - angle1, -2.0f);
        if (angle1 + d < minAngle && d < 2) d = std::min(minAngle - angle1, 2.0f);
        if (angle1 + d < 0 && d < std::min(-angle1, 8.0f)) d = std::min(-angle1, 8.0f);
        // The turn of the velocity has already changed the slide angle, so angle0 - angle1 cancels
        // that and d remains as the real change.
        SetAlong(spinRate, n, (angle0 - angle1 + d) * kRadiansPerDegree / QV_CAR_STEP * p);
        car->slideAngle = angle1;
        // The part of the new ground velocity across the old one.
        float across = std::sqrt(vf1 * vf1 + vs1 * vs1);
        if (ground > 0) across = std::fabs(vs1 * vf - vf1 * vs) / ground;
        car->sideAcceleration = across / QV_CAR_STEP;
        forward = vf1;
    } else {
        power = 0;
        car->sideAcceleration = 0;
        heading = steer != 0 ? int8_t(Sign(steer)) : 0;
        // While the handbrake is held, slide takes the steering sign once steering and throttle
        // are used together, and is -2 before that.
        if (!handbrake)
            slide = 0;
        else if (steer != 0 && throttle != 0 && slide != 1 && slide != -1)
            slide = int8_t(Sign(steer));
        else if (slide == 0)
            slide = -2;
        float th = throttle, b = brake;
        if (psa == 0 && handbrake) {
            if (vf >= 0)
                b = 1;
            else
                th = 1;
        }
        float r0 = vf, speed;
        const float tr = (1 - steerSize) * Row(car, HR_ST_TimeToRest) + steerSize * Row(car, HR_ST_TimeToRestWithSteer);
        const float restRate = tr > 0 ? vmax * QV_CAR_STEP / tr : vmax;
        if (th != 0) {
            const float h = th * (1 - steerSize) + th * steerSize * Row(car, HR_ST_SteeringSpeedFactor);
            const float top = h * vmax;
            if (vf <= top) {
                speed = CurveStep(vf, top, A, T);
                // Here th came from the handbrake while rolling backwards, so the car stops at
                // zero instead of driving off forwards.
                if (speed * vf < 0 && car->throttle == 0) speed = 0;
            } else {
                speed = vf - restRate;
                if (speed < top) r0 = top;
            }
        } else if (b == 0) {
            speed = vf > 0 ? std::max(vf - restRate, 0.0f) : std::min(vf + restRate, 0.0f);
        } else {
            const float brakeTime = Row(car, HR_ST_TimeToRestWithBrake);
            if (vf > 0)
                speed = vf - (brakeTime > 0 ? vmax * QV_CAR_STEP / brakeTime : vmax) * b;
            else if (car->load[2] > 0 || car->load[3] > 0)
                speed = vf - (T > 0 ? vmax * QV_CAR_STEP / T : vmax) * b;
            else
                speed = vf;
            if (handbrake && vf > 0 && speed < 0) speed = 0;
            // Braking may run on through zero into reverse, up to a third of the top speed.
            speed = std::max(speed, -vmax / 3);
        }
        v = Add(v, Scale(f, speed - r0));
        // A wheelie: the change of speed pitches the body about the world's x axis.
        const qvV3 pitchAxis{m.X.x, m.Y.x, m.Z.x};
        float pitch = qv_V3_Dot(spinRate, pitchAxis);
        float q = (speed - r0) * mass * body->inverseInertia.x * body->centreOfMass.y * Row(car, HR_ST_WheelieForceFactor);
        // A lean that matches q halves its effect; otherwise q is capped, and a strong lean may
        // triple it first.
        if (q * car->leanInput > 0) {
            pitch -= 0.5f * q;
        } else {
            if (std::fabs(car->leanInput) > 0.75f && r0 >= 0) q *= 3;
            const float cap = r0 <= 0 ? 0.5f : 1.5f;
            q = std::clamp(q, -cap, cap);
            pitch -= q;
            const float angle = std::acos(std::clamp(qv_V3_Dot(m.Z, f), -1.0f, 1.0f)) * kDegreesPerRadian;
            if (std::fabs(q) > 0.01f && angle > 35) {
                // Beyond 35 degrees the pitch is drawn towards a correcting rate: at 45 degrees c
                // is 2 * QV_CAR_STEP in size.
                const float c = (angle - 35) * QV_CAR_STEP / 5 * (qv_V3_Dot(Cross(m.Z, f), s) >= 0 ? 1.0f : -1.0f);
                if (std::fabs(pitch) > std::fabs(c) || pitch * c < 0) pitch = 0.7f * c + 0.3f * pitch;
            }
        }
        SetAlong(spinRate, pitchAxis, pitch);
        // Turning.
        const float centripetal = Row(car, HR_ST_CentripetalAcc);
        // The radius at which the turn needs just the allowed centripetal acceleration: a speed of
        // 10 and a row value of 20 give 100 / 20 = 5. The minimum radius takes over at low speed.
        const float radius = std::max(centripetal > 0 ? r0 * r0 / centripetal : 1e30f, Row(car, HR_ST_MinSteeringRadius));
        car->curvature = radius > 0 ? steer / radius : 0;
        const float k = vmax > 0 ? std::clamp(5 * r0 / vmax, -1.0f, 1.0f) : 0;
        const float brakeOversteer = Row(car, HR_ST_BrakeOversteer);
        float yaw = throttle * steer * Row(car, HR_ST_AcceleratorOversteer) * k + car->curvature * r0 + k * brakeOversteer * brake * steer;
        if (psa == 0 && handbrake) yaw += 2 * steer * brakeOversteer * k;
        SetAlong(spinRate, n, yaw);
        // Rear grip: the rear contact centre's sideways speed is taken off, within a limit.
        qvV3 rear = Scale(Add(car->mounts[2], car->mounts[3]), 0.5f);
        rear.y -= (car->probe[2] + car->probe[3]) * 0.5f;
        // Uses the yaw just set, so it must stay after the turning. With a limit of 0.2, a
        // sideways speed of 0.5 loses 0.2 and marks the rear as sliding.
        const qvV3 at = Add(v, ToWorld(m, Cross(spinRate, Sub(rear, body->centreOfMass))));
        float lateral = qv_V3_Dot(s, at);
        const float limit = Row(car, HR_ST_LateralDecceleration) * QV_CAR_STEP;
        if (std::fabs(lateral) > limit) {
            lateral = Sign(lateral) * limit;
            car->slideRear = Sign(lateral);
        }
        v = Sub(v, Scale(s, lateral));
        sideways = lateral * mass * 0.25f;
        forward = speed;
    }
    // The tyres' lateral impulses, for the lean.
    const qvV3 side = UnitOr(qvV3{m.X.x, 0, m.X.z}, {1, 0, 0}, 1.4210855e-14f);
    for (int i = 0; i < 4; ++i) {
        car->lateralTyreImpulse[i] = sideways;
        if (car->load[i] > 0) car->lateralTyreImpulse[i] -= qv_V3_Dot(ToWorld(m, car->contactNormal[i]), side) * car->load[i] * QV_CAR_STEP;
    }
    if (car->options & QV_CAR_FREEWHEEL) qv_Car_SimpleGearDisplay(car, forward);
    body->velocity = v;
    body->angularVelocity = spinRate;
    body->localVelocity = ToBody(m, v);
}

void qv_Car_SimpleAirControl(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    const float maxAcc = Row(car, HR_ST_AfterTouchMaxAcc);
    if (!body || maxAcc == 0) return;
    const qvM34& m = BodyMatrix(body);
    if (car->airTime < 255) ++car->airTime;
    const float start = std::round(Row(car, HR_ST_AfterTouchTimeStart) / QV_CAR_STEP);
    const float full = std::round(Row(car, HR_ST_AfterTouchTimeMax) / QV_CAR_STEP);
    // With start 10 and full 30, an airTime of 20 steps gives 0.5. The count stops at 255 and is
    // set back to zero by qv_Car_TyresSimple.
    const float ramp = full > start ? std::clamp((float(car->airTime) - start) / (full - start), 0.0f, 1.0f)
                                    : (float(car->airTime) >= start ? 1.0f : 0.0f);
    qvV3 v = body->velocity;
    const float speed = std::sqrt(v.x * v.x + v.z * v.z);
    if (std::fabs(m.Z.y) >= 0.95f || speed < 1) return;
    const float radius = std::max(ramp > 0 ? speed * speed / (ramp * maxAcc) : 1e30f, 5 * Row(car, HR_ST_MinSteeringRadius));
    const float turnRate = radius > 0 ? speed / radius * (car->steerRight - car->steerLeft) : 0;
    const float a = turnRate * QV_CAR_STEP, c = std::cos(a), s = std::sin(a);
    // Turning right (about +y) carries z towards x.
    const qvV3 turned{v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
    const qvV3 fh = UnitOr(qvV3{m.Z.x, 0, m.Z.z}, {0, 0, 1}, 1.4210855e-14f);
    const float along = turned.x * fh.x + turned.z * fh.z, across = std::fabs(turned.x * fh.z - turned.z * fh.x);
    // The turned velocity is taken only if it stays near the nose direction: within 45 degrees at
    // full ramp, and less before that.
    if (across < ramp * along) v = turned;
    if (std::fabs(car->leanInput) > 0.75f) {
        const float before = qv_V3_Length(v);
        v.y += car->leanInput > 0 ? -Row(car, HR_ST_AfterTouchLeanForwardAcc) * QV_CAR_STEP
                                  : Row(car, HR_ST_AfterTouchLeanBackAcc) * QV_CAR_STEP;
        const float after = qv_V3_Length(v);
        // Leaning may bend the flight path but not add speed, so a longer vector is scaled back to
        // its former length.
        if (after > before && after > 0) v = Scale(v, before / after);
    }
    qvV3 w = body->angularVelocity;
    const qvV3 up{m.X.y, m.Y.y, m.Z.y};
    const float yaw = qv_V3_Dot(w, up);
    // Yaw blends from its present rate at ramp 0 to the steered rate at ramp 1.
    SetAlong(w, up, yaw + (turnRate * Row(car, HR_ST_AfterTouchTurnMultiplier) - yaw) * ramp);
    body->angularVelocity = w;
    body->velocity = v;
    body->localVelocity = ToBody(m, v);
}
