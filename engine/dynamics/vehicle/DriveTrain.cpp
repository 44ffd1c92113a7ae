// The engine, gearbox, clutch, brakes and drive shaft of a physics car.
#include "engine/dynamics/vehicle/PhysicsCar.h"

#include "engine/dynamics/Environment.h"
#include "engine/maths/Matrix.h"
#include "engine/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

namespace {

// The two factors are reciprocal: w is kept in radians per second and rpm mirrors it, so code that
// changes one has to refresh the other.
constexpr float kRadToRpm = 9.549296f;
constexpr float kRpmToRad = 0.10471976f;
// Road speed (m/s) at 1000 rpm of reverse, neutral and gears 1..10.
constexpr float kGearSpeeds[12] = {-2.2666667f, 0, 2.2666667f, 3.8222225f, 5.511111f, 7.4222226f,
                                   9.733334f, 11.733334f, 14.533334f, 18.311111f, 22.844446f, 27.688889f};
// Torque at 0, 1000, up to 8000 rpm; the setup fills the rest of the curve with zeros.
constexpr float kDefaultCurve[9] = {1, 80, 208, 264, 280, 264, 240, 208, 160};

float Row(const PhysicsCar* car, int r) { return car->handling->rows[r].f; }

// Shaft speed per engine speed. Zero means that engine and shaft are apart, as with the clutch
// down, so callers must test it before dividing by it.
float EffectiveRatio(const PhysicsCar* car)
{
    const CarEngine* e = car->engine;
    if (car->clutchDown) return 0;
    return e->Ratio(e->gear) * e->inverseFinalDrive;
}

} // namespace

float qv_Car_ForwardSpeed(const PhysicsCar* car)
{
    const qvPhysicsObject* body = qv_Car_Body(car);
    return body ? body->localVelocity.z : 0.0f;
}

// Needs the handling rows and a non-zero wheel radius in place. The red line and the curve must be
// set before the maximum power is worked out from them.
void qv_CarEngine_Setup(PhysicsCar* car)
{
    CarEngine* e = car->engine;
    e->engineOn = 1;
    car->handling->rows[HR_Engine].text[0] = 'o';
    car->handling->rows[HR_Engine].text[1] = 'n';
    car->handling->rows[HR_Engine].text[2] = 0;
    e->gear = 1;
    e->rpm = 1000;
    e->w = 0;
    // Past the half second in which qv_CarEngine_Drive fades a released throttle, so a fresh
    // engine does not push the car.
    e->engineBrakeTimer = 1.0f;
    e->brakeTimer = e->stopTimer = e->clutchTimer = 0;
    e->redLine = 6500;
    car->handling->rows[HR_RedLine].f = 6500;
    e->redLineW = e->redLine * kRpmToRad;
    e->maxRevs = Row(car, HR_MaxRevs);
    e->numGears = int(std::lround(Row(car, HR_NumGears)));
    e->inverseFinalDrive = Row(car, HR_FinalDrive) != 0 ? 1.0f / Row(car, HR_FinalDrive) : 1.0f;
    // 104.71976 is 1000 rpm in radians per second, which makes the entry wheel speed over engine
    // speed. First gear on a 0.3 wheel gives 2.2667 / 0.3 / 104.72 = 0.072.
    for (int i = 0; i < 12; ++i) e->gearTable[i] = kGearSpeeds[i] / car->wheelRadius / 104.71976f;
    for (int i = 0; i < 21; ++i) e->torque[i] = i < 9 ? kDefaultCurve[i] : 0;
    qv_CarEngine_MaxPower(e);
}

// Looks only at whole thousands up to the red line. With the default curve and 6500 the best is
// 6000 * 240 = 1,440,000, times the rpm factor about 150,796; the higher product at 7000 is left
// out.
void qv_CarEngine_MaxPower(CarEngine* e)
{
    float best = 0;
    for (int k = 1; k <= 20 && float(k) <= e->redLine / 1000.0f; ++k) best = std::max(best, float(k) * 1000.0f * e->torque[k]);
    e->maxPower = std::max(0.0f, best * kRpmToRad);
}

float qv_CarEngine_CurveTorque(const CarEngine* e, float rpm)
{
    // A speed that is not a number reads as a stopped engine (it would index past the curve).
    rpm = std::isfinite(rpm) ? std::clamp(rpm, 0.0f, 20000.0f) : 0.0f;
    // Linear between neighbouring entries: 2500 rpm on the default curve gives k = 2, f = 0.5 and
    // a torque of 236. At 20000 the last entry stands in for its missing neighbour.
    const int k = std::min(int(rpm / 1000.0f), 20);
    const float f = (rpm - float(k) * 1000.0f) / 1000.0f;
    const float next = k < 20 ? e->torque[k + 1] : e->torque[20];
    return (1 - f) * e->torque[k] + f * next;
}

// The engine speed this gear would need at the present road speed, whatever the clutch does. This
// lets the automatic box try a gear before choosing it; a zero ratio gives 0.
float qv_CarEngine_GearRpm(const PhysicsCar* car, int gear)
{
    const CarEngine* e = car->engine;
    const float r = e->Ratio(gear) * e->inverseFinalDrive;
    if (r == 0) return 0;
    return ((qv_Car_ForwardSpeed(car) * car->forwardSign - car->groundVelocity.z) / car->wheelRadius) / r * kRadToRpm;
}

// The gear changes at once, but the lowered clutch makes the effective ratio 0, so no engine
// torque reaches the shaft meanwhile. The timer starts at minus the delay, and 100 puts the
// engine-brake timer beyond the throttle fade.
void qv_CarEngine_StartShift(PhysicsCar* car, int gear)
{
    car->clutchDown = 1;
    car->engine->clutchTimer = -Row(car, HR_ClutchDelay);
    car->engine->gear = gear;
    car->engine->engineBrakeTimer = 100;
}

void qv_CarEngine_AutoShift(PhysicsCar* car)
{
    CarEngine* e = car->engine;
    const float rpm = e->rpm;
    // With a red line of 6500, a change down needs a nearly closed throttle or less than 5000 rpm,
    // and the lower gear must stay below 6000. That 500 rpm margin keeps a change down from being
    // undone at once by the change up. First gear is the lowest it reaches.
    if ((e->appliedThrottle < 0.1f || rpm < e->redLine - 1500) && e->gear >= 2 &&
        qv_CarEngine_GearRpm(car, e->gear - 1) < e->redLine - 500) {
        qv_CarEngine_StartShift(car, e->gear - 1);
        return;
    }
    // Up at the red line; with the rev limiter on the engine never passes it, so reaching it
    // (the limiter cutting in) is the sign to change up.
    const bool atLimiter = e->limitRevs && e->redLine > 0 && rpm >= e->redLine;
    if (e->gear >= 1 && e->gear <= e->numGears - 1 && (qv_CarEngine_GearRpm(car, e->gear) > e->redLine || atLimiter))
        qv_CarEngine_StartShift(car, e->gear + 1);
}

void qv_CarEngine_Engage(PhysicsCar* car)
{
    if (car->options & QV_CAR_OLD_WHEEL_MODEL) return;
    CarEngine* e = car->engine;
    float s = 0;
    for (int i = 0; i < 4; ++i) s += car->driveWeight[i] * car->spin[i];
    const float r = e->Ratio(e->gear) * e->inverseFinalDrive;
    const float mi = Row(car, HR_EngineMI);
    const float denominator = r * r * car->driveInertia + mi;
    if (denominator <= 0) return;
    // Joins engine and shaft at one speed that keeps 90% of their summed rotational energy, the
    // denominator being both inertias seen from the engine.
    float w = std::sqrt(std::max(0.0f, (e->w * e->w * mi + s * s * car->driveInertia) * 0.9f / denominator));
    if (r < 0 ? s > 0 : s < 0) w = -w; // keep the turning sense the wheels give
    e->w = std::fabs(w);
    e->rpm = e->w * kRadToRpm;
    car->shaftSpeed = e->w * r;
    if (car->driveWeightSq > 0)
        for (int i = 0; i < 4; ++i) car->spin[i] -= car->driveWeight[i] * (s - car->shaftSpeed) / car->driveWeightSq;
}

void qv_CarEngine_Drive(PhysicsCar* car, float throttle)
{
    if (car->options & QV_CAR_OLD_WHEEL_MODEL) {
        // The simple engine: torque straight from the curve at the wheels' speed.
        CarEngine* e = car->engine;
        // Throttle in neutral picks a gear by itself, reverse when driveState is 1. It must happen
        // before the ratio is read.
        if (e->gear == 0 && throttle > 0.1f && !car->clutchDown) e->gear = car->driveState == 1 ? -1 : 1;
        const float r = EffectiveRatio(car);
        float torque = 0;
        if (r != 0) {
            float w = (qv_Car_ForwardSpeed(car) - car->groundVelocity.z) / car->wheelRadius;
            float rpm = std::round(w / r * kRadToRpm);
            if (rpm <= e->maxRevs) {
                if (rpm < 0) rpm = 0, w = 0;
                // First and reverse read the curve at 2000 rpm or more, so the car has torque to
                // pull away from rest.
                if ((e->gear == 1 || e->gear == -1) && rpm < 2001) rpm = 2000;
                torque = qv_CarEngine_CurveTorque(e, rpm) * throttle * Row(car, HR_PowerMultiplier) / r;
                const float g = (1 - throttle) / std::fabs(r);
                const float* q = e->engineFriction;
                const float* d = e->driveFriction;
                const float friction = w * w * q[2] * g / (r * r) + w * q[1] * g / r + g * q[0] + w * w * d[2] +
                                       std::fabs(w) * d[1] + d[0];
                torque += e->gear < 0 ? friction : -friction;
            }
        }
        // Despite its name the field holds a force at the tyre, torque over wheel radius;
        // qv_CarEngine_Step multiplies the radius back in.
        car->driveTorque = torque / car->wheelRadius;
        car->driveTorque2 = 0;
        e->appliedThrottle = throttle;
        return;
    }
    CarEngine* e = car->engine;
    const float* f = e->engineFriction;
    // The closed-throttle torque: engine friction, growing with speed and negative for positive
    // coefficients.
    const float tf = -f[0] - f[1] * e->w - f[2] * e->w * e->w;
    float rpm = e->w * kRadToRpm;
    if (throttle > 0 && rpm < 1000) rpm = 1000;
    const float r = EffectiveRatio(car);
    if (rpm > e->maxRevs) {
        rpm = e->maxRevs;
        e->w = rpm * kRpmToRad;
        // The wheels are corrected by the difference from the old shaft speed, so shaftSpeed may
        // only be overwritten after the loop.
        const float target = e->w * r;
        if (car->driveWeightSq > 0)
            for (int i = 0; i < 4; ++i) car->spin[i] -= car->driveWeight[i] * (car->shaftSpeed - target) / car->driveWeightSq;
        car->shaftSpeed = target;
        throttle = 0;
        e->engineBrakeTimer = 1.0f;
    }
    // The rev limiter cuts the fuel in gear at the red line: no throttle, and no engine-braking
    // fade that would let some through, until the engine falls below it again.
    const bool limited = e->limitRevs && r != 0 && e->redLine > 0 && e->w * kRadToRpm >= e->redLine;
    if (limited) {
        throttle = 0;
        e->engineBrakeTimer = 1.0f;
    }
    const float tc = qv_CarEngine_CurveTorque(e, rpm) * Row(car, HR_PowerMultiplier);
    const float s = car->shaftSpeed;
    const float* d = e->driveFriction;
    float drive = s < 0 ? d[2] * s * s + d[1] * s + d[0] : -d[0] - d[1] * s - d[2] * s * s;
    // Friction only slows the shaft: never more than stops it in one step (none at a standstill).
    const float stop = std::fabs(s) * std::max(car->driveInertia, e->driveMI) / QV_CAR_STEP;
    drive = std::clamp(drive, -stop, stop);
    if (throttle == 0) {
        e->engineBrakeTimer += QV_CAR_STEP;
        // An on/off throttle fades out over half a second: 0.1 s after release it still counts as
        // 0.8. An analogue one closes at once.
        if (!(car->options & QV_CAR_ANALOG_THROTTLE) && e->engineBrakeTimer < 0.5f) throttle = (0.5f - e->engineBrakeTimer) * 2;
    } else {
        e->engineBrakeTimer = 0;
    }
    float te = tc * throttle + tf * (1 - throttle);
    e->engineTorque = te;
    const float mi = Row(car, HR_EngineMI);
    // With the engine disconnected its torque only changes its own speed, held between zero and
    // the maximum revs.
    if (r == 0) {
        if (mi > 0) e->w += te * QV_CAR_STEP / mi;
        e->w = std::clamp(e->w, 0.0f, e->maxRevs * kRpmToRad);
        e->rpm = e->w * kRadToRpm;
    } else {
        if (!limited && Row(car, HR_TorqueSplit) > 80 && te < -r * drive && tc != tf) {
            // x is the throttle at which the engine torque is zero: tc = 200 and tf = -50 give
            // 0.2. A smaller throttle is raised towards it as wheels 2 and 3 slip sideways, fully
            // from a mean slip of 0.1, which takes engine braking off them.
            const float x = -tf / (tc - tf);
            if (throttle < x) {
                const float weight = std::min(std::fabs(car->lateralSlip[2] + car->lateralSlip[3]) * 0.5f * 10.0f, 1.0f);
                throttle += (x - throttle) * weight;
                te = tc * throttle + tf * (1 - throttle);
                e->engineTorque = te;
            }
        }
        drive += te / r;
    }
    e->shaftTorque = drive;
    e->shaftTorque2 = 0;
    car->driveTorque = drive / car->wheelRadius;
    car->driveTorque2 = 0;
    // Stores the throttle after limiter and fade, not the pedal; the automatic box and the idle
    // test in qv_CarEngine_Step read this value.
    e->appliedThrottle = throttle;
    if (r != 0) {
        // The engine's inertia reaches the shaft divided by the squared ratio: 0.2 through a ratio
        // of 0.1 counts as 20, so low gears feel much heavier.
        car->driveInertia = mi / (r * r) + e->driveMI;
        car->shaftSpeed = e->Ratio(e->gear) * e->w * e->inverseFinalDrive;
    } else {
        car->driveInertia = e->driveMI;
    }
}

void qv_CarEngine_Step(PhysicsCar* car, float step)
{
    if (car->options & QV_CAR_SIMPLE_TYRES) return;
    CarEngine* e = car->engine;
    const float mi = Row(car, HR_EngineMI);
    if (car->options & QV_CAR_OLD_WHEEL_MODEL) {
        const float target = car->sleepCounter > 3 ? 0.0f : qv_Car_ForwardSpeed(car) / car->wheelRadius;
        const float r = EffectiveRatio(car);
        // With no net drive, or with any braking, the shaft simply rolls at road speed and
        // traction is normal.
        if (car->driveTorque == car->driveReaction || car->brakeForce[0] != 0 || car->handbrake != 0) {
            car->shaftSpeed = target;
            car->oldTraction = 1;
        } else {
            const float invMass = qv_Car_Body(car) ? qv_Car_Body(car)->inverseMass : 0;
            float s = 0.1f * target + 0.9f * car->shaftSpeed + (car->driveTorque - car->driveReaction) * invMass;
            // Drive can spin the shaft ahead of the road but not behind it: in a forward gear road
            // speed is the lower limit, in reverse the upper.
            if (e->gear > 0 ? s < target : (e->gear < 0 && s > target)) s = target;
            car->shaftSpeed = s;
            car->oldTraction = (car->options & QV_CAR_FIXED_TRACTION) ? 1.0f : std::min((s - target) * 0.5f + 1, 5.0f);
        }
        if (r != 0) {
            e->w = car->shaftSpeed / r;
        } else if (car->throttle == 0 && car->brake == 0) {
            e->w *= 0.9f;
        } else {
            e->w += car->throttle * 50;
        }
        e->w = std::clamp(e->w, 0.0f, e->maxRevs * kRpmToRad);
        e->rpm = e->w * kRadToRpm;
        for (int i = 0; i < 4; ++i) {
            // Loaded wheels, and driven ones in gear, follow the shaft; the others lose 5% of
            // their spin a call. The handbrake comes after the loop because it must override this
            // for wheels 2 and 3.
            if (car->load[i] != 0 || (r != 0 && car->driveWeight[i] > 0.1f))
                car->spin[i] = car->shaftSpeed;
            else
                car->spin[i] *= 0.95f;
        }
        if (car->handbrake != 0) car->spin[2] = car->spin[3] = 0;
        return;
    }
    const float r = EffectiveRatio(car);
    e->shaftTorque = car->driveTorque * car->wheelRadius;
    const float divisor = car->driveInertia * r * r + mi;
    // The forces become torques again through the wheel radius. A zero ratio adds nothing here,
    // since qv_CarEngine_Drive has already advanced the free engine.
    if (divisor > 0)
        e->w += step * r * (car->driveTorque * car->wheelRadius - (car->driveReaction + car->driveReaction2) * car->wheelRadius) / divisor;
    e->rpm = e->w * kRadToRpm;
    // Idle handling in gear: with the throttle closed and the car slower than 0.1 in the gear's
    // direction it drops to neutral; with throttle the engine is held at 1000 rpm.
    if (r != 0 && !car->clutchDown && e->rpm < 1000) {
        if (e->w < 0) e->w = 0, e->rpm = 0;
        if (e->appliedThrottle == 0) {
            const float v = qv_Car_ForwardSpeed(car) * car->forwardSign * (e->gear < 0 ? -1.0f : 1.0f);
            if (v < 0.1f) e->gear = 0;
        } else {
            e->rpm = 1000;
            e->w = e->rpm * kRpmToRad;
        }
    }
    if (e->rpm >= e->maxRevs) {
        // Slightly under the limit, 6993 for 7000, so that this speed does not trip the over-rev
        // branch of qv_CarEngine_Drive.
        e->rpm = e->maxRevs * 0.999f;
        e->w = e->rpm * kRpmToRad;
    }
}

// Advances its timers by one fixed step, so it is meant to run once a step while braking. The
// pedal value b counts only with QV_CAR_INSTANT_BRAKES; otherwise the full force builds up over
// the attack time, a quarter of it after 0.05 s of 0.2.
void qv_Car_Brakes(PhysicsCar* car, float b)
{
    CarEngine* e = car->engine;
    qvPhysicsObject* body = qv_Car_Body(car);
    if (!body) return;
    e->brakeTimer += QV_CAR_STEP;
    e->stopTimer += QV_CAR_STEP;
    const float mass = body->mass;
    const float full = Row(car, HR_BrakeForce) * mass;
    float force = full;
    if (!(car->options & QV_CAR_INSTANT_BRAKES)) {
        const float attack = Row(car, HR_BrakeAttack);
        if (attack > 0 && e->brakeTimer < attack) force = full * e->brakeTimer / attack;
    } else {
        force = full * b;
    }
    const float fullForRamp = force;
    // The speed change that stops the car, with the slope's share of gravity over the step.
    const qvM34& m = body->sceneMatrix ? *body->sceneMatrix : body->physicsMatrix;
    const float v = (qv_Car_ForwardSpeed(car) - car->groundVelocity.z) - m.Z.y * qv_Env_GetGravity() * QV_CAR_STEP;
    if (std::fabs(v) > 0.5f) e->stopTimer = 0;
    // When the full force would more than stop the car within this step, only the force that just
    // stops it is used, so braking cannot push the car backwards. driveState becomes 2, then 3
    // after 0.4 s of near standstill.
    if (!(force * QV_CAR_STEP / std::max(mass, 1e-6f) < std::fabs(v) || std::fabs(car->shaftSpeed) >= 100)) {
        force = std::fabs(v) * mass / QV_CAR_STEP;
        car->driveState = e->stopTimer > 0.4f ? 3 : 2;
    }
    const float sign = v >= 0 ? 1.0f : -1.0f;
    force *= sign * car->forwardSign;
    for (int i = 0; i < 4; ++i) {
        // A balance of 60 gives a steered wheel 0.3 and another 0.2, which adds up to 1 with two
        // of each.
        const float share = car->steered[i] ? car->brakeBalance * 0.005f : (100 - car->brakeBalance) * 0.005f;
        if (car->probe[i] >= car->maxExtension[i]) {
            // A wheel at full extension brakes against its own spin, not the car's motion. It uses
            // the force saved before the stopping cap, limited in the newer model to what halts
            // the wheel in one step.
            float f = fullForRamp * share;
            if (!(car->options & QV_CAR_OLD_WHEEL_MODEL))
                f = std::min(f, std::fabs(car->wheelInertia * car->spin[i] / (car->wheelRadius * QV_CAR_STEP)));
            car->brakeForce[i] = car->spin[i] >= 0 ? f : -f;
        } else {
            car->brakeForce[i] = force * share;
        }
    }
}

// Moves only the wheels, until their weighted spin equals the shaft speed; driveWeightSq must be
// the sum of the squared weights. Spins 10 and 12 with weights 0.5 and a shaft at 9 give lambda 4
// and spins 8 and 10.
void qv_Car_LockDriveShaft(PhysicsCar* car)
{
    if (car->driveWeightSq <= 0) return;
    float s = 0;
    for (int i = 0; i < 4; ++i) s += car->driveWeight[i] * car->spin[i];
    const float lambda = (s - car->shaftSpeed) / car->driveWeightSq;
    for (int i = 0; i < 4; ++i) car->spin[i] -= car->driveWeight[i] * lambda;
}

void qv_Car_CoupleDriveShaft(PhysicsCar* car)
{
    if (car->driveWeightSq <= 0 || car->wheelInertia <= 0) return;
    float s = 0;
    for (int i = 0; i < 4; ++i) s += car->driveWeight[i] * car->spin[i];
    // One impulse is shared by inertia, so shaft and wheels meet in between. Spins 10 and 12,
    // weights 0.5, shaft 9, wheel inertia 1 and inverse extra inertia 0.5 give lambda 2: the shaft
    // rises to 10 and the spins fall to 9 and 11. A zero inverse inertia leaves the shaft alone,
    // as in qv_Car_LockDriveShaft.
    const float lambda = (s - car->shaftSpeed) / (car->driveWeightSq / car->wheelInertia + car->inverseExtraInertia);
    car->shaftSpeed += lambda * car->inverseExtraInertia;
    for (int i = 0; i < 4; ++i) car->spin[i] -= car->driveWeight[i] * lambda / car->wheelInertia;
}
