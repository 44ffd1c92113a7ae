// The handling table, the default block, the car list and the current car.
#include "engine/dynamics/vehicle/PhysicsCar.h"

#include <cfloat>
#include <strings.h>

namespace {

constexpr float kBig = FLT_MAX;
using K = qvHandlingKind;

#define ROW(name, help, def, fmt, lo, hi)       \
    {                                           \
#name, help, fmt, K::Float, lo, hi, def \
    }
#define POS(name, help, def, fmt) ROW(name, help, def, fmt, 0.0f, kBig)
#define ANY(name, help, def, fmt) ROW(name, help, def, fmt, -kBig, kBig)
#define TEXT(name, help)                       \
    {                                          \
#name, help, nullptr, K::Text, 0, 0, 0 \
    }
#define ST(name, help, def) POS(name, "Simple Tyres: " help, def, " %2.2f\n")

const qvHandlingParameter kTable[QV_HANDLING_ROWS] = {
    POS(WheelMass, "Average mass of a wheel", 10, " %2.2f\n"),
    ANY(FrontDownForce, "FrontDownForce\nDown force on the front axle at speed (kg)", 20, " %4.1f\n"),
    ANY(RearDownForce, "RearDownForce\nDown force on the rear axle at speed (kg)", 20, " %4.1f\n"),
    POS(DragCoefficient, "DragCoefficient\nFraction of air resistance force compared to a flat plate of the same/ncross-sectional area.", 0.5f, " %4.1f\n"),
    POS(MomentOfInertiaMultiplier, "MomentOfInertiaMultiplier\nScales the car's yaw inertia", 1, " %2.2f\n"),
    POS(SteerSpeed1, "SteerSpeed1\nSteering speed at rest", 1, " %2.2f\n"),
    POS(SteerSpeed2, "SteerSpeed2\nSteering speed at SteerSpeedVel", 0.5f, " %2.2f\n"),
    POS(SteerSpeedVel, "SteerSpeedVel\nSpeed (mph) at which SteerSpeed2 applies", 150, " %3.2f\n"),
    POS(SteerLimit1, "SteerLimit1\nSteering limit at rest", 0, " %1.2f\n"),
    POS(SteerLimit2, "SteerLimit2\nSteering limit at SteerLimitSpeed", 0, " %1.2f\n"),
    POS(SteerLimitSpeed, "SteerLimitSpeed\nSpeed (mph) at which SteerLimit2 applies", 0, " %3.1f\n"),
    ROW(SteerCentreMultiplier, "SteerCentreMultiplier\nControls how fast the steering returns to centre. 0.0 is a special case which\nmeans centre immediately key is pressed", 2, " %2.2f\n", 0, 1),
    ROW(CastorSpeed1, "CastorSpeed1\nCastor rate at rest", 0, " %2.2f\n", 0, 1),
    ROW(CastorSpeed2, "CastorSpeed2\nCastor rate at CastorSpeedVel", 1, " %2.2f\n", 0, 1),
    POS(CastorSpeedVel, "CastorSpeedVel\nSpeed (mph) at which CastorSpeed2 applies", 100, " %3.2f\n"),
    POS(CastorSlipRatioLimit, "CastorSlipRatioLimit\nSlip ratio beyond which castor fades", 0.15f, " %3.2f\n"),
    POS(AnalogStabilise, "AnalogStabilise\nAnalog steering counters front slip", 0, " %3.2f\n"),
    POS(AnalogMaxTurnRate, "AnalogMaxTurnRate\nLargest change of analog steering per second", 0, " %3.2f\n"),
    ROW(AnalogQuadratic, "AnalogQuadratic\nShape of the analog steering response", 1, " %3.2f\n", 0, 2),
    ROW(MaxSteeringAngle, "MaxSteeringAngle\nLargest steering angle in degrees", 40, " %3.2f\n", 0, 80),
    ROW(SteerGyroscope, "SteerGyroscope\nSteering follows the car's yaw", 1, " %1.2f\n", 0, 1),
    ROW(BrakeBalance, "BrakeBalance\nControls the percentage of brake force applied to the front wheels.", 50, " %3.1f\n", 0, 100),
    POS(BrakeForce, "BrakeForce\nThe brake force applied per KG(in m/s^2).  Will be limited by tyre grip", 20, " %3.1f\n"),
    POS(BrakeAttack, "BrakeAttack\nTime for the brakes to reach full force (s)", 1, " %1.2f\n"),
    POS(FrontGrip, "FrontGrip\nControls the grip of the front tyres (in g) 1.5 is normal", 1.2f, " %2.2f\n"),
    POS(RearGrip, "RearGrip\nControls the grip of the rear tyres (in g) 1.5 is normal", 1.2f, " %2.2f\n"),
    POS(TractionFactor, "TractionFactor\nScales the tyres' longitudinal grip", 1, " %2.2f\n"),
    POS(HandBrakeStrength, "HandBrakeStrength\nControls the decceleration force in Newtons per kg that the handbrake applies to the car", 10, " %6.0f\n"),
    POS(HandBrakeAttack, "HandBrakeAttack\nTime for the handbrake to reach full force (s)", 0.1f, " %1.1f\n"),
    ROW(FrontRoll, "FrontRoll\nFront roll stiffness", 0.5f, " %1.2f\n", 0, 1),
    ROW(RearRoll, "RearRoll\nRear roll stiffness", 0.5f, " %1.2f\n", 0, 1),
    POS(SteerFeedBack, "SteerFeedBack\nSteering feedback strength", 0, " %2.2f\n"),
    POS(SteerIntoSkidModifier, "SteerIntoSkidModifier\nFaster steering into a skid", 0, " %2.2f\n"),
    POS(SlideSpinRecovery, "SlideSpinRecovery\nYaw rate above which a swing back out of a slide cancels steering", 1, " %2.2f\n"),
    ROW(CMposZ, "Forwards/Backwards position of centre of mass of car.  0.0 half way between wheels, 1.0 is over front axle, -1.0\nis over rear axel.  Suspension is adjusted to keep car level", 0, " %1.2f\n", -0.999f, 0.999f),
    POS(CMposY, "height of centre of mass, in metres.  0 is at ground level, +ve is up", 0.57f, " %2.2f\n"),
    POS(FrontCriticalAngle, "FrontCriticalAngle\nSlip angle of the front tyres' peak grip (degrees)", 6, " %1.6f\n"),
    POS(RearCriticalAngle, "RearCriticalAngle\nSlip angle of the rear tyres' peak grip (degrees)", 6, " %1.6f\n"),
    TEXT(BumpSteer, "BumpSteer\nCauses car to steer parallel to banks.  On or off\n"),
    POS(SteerDownSlope, "SteerDownSlope\nSteering drifts down a side slope", 1, " %1.2f\n"),
    ROW(TorqueSplit, "Fraction of torque passed to rear wheels %", 65, " %3.1f%%\n", 0, 100),
    ANY(LSDThresholdF, "Front differential Rotation speed difference in rad/s needed to lock differential", 10, " %2.1f\n"),
    ANY(LSDThresholdR, "Rear differential Rotation speed difference in rad/s needed to lock differential", 10, " %2.1f\n"),
    ANY(LSDThresholdM, "Mid differential Rotation speed difference in rad/s needed to lock differential", 10, " %2.1f\n"),
    POS(RollingResistance, "RollingResistance\nRolling resistance force in Newtons per newton of vertical force per ms^-1 of velocity", 0.018f, " %4.3f\n"),
    TEXT(OldWheelModel, "Old Wheel model on or off"),
    TEXT(GearBox, "GearBox\nM = manual, A = automatic"),
    POS(CameraSlip, "CameraSlip\nHow far the camera swings with a slide", 0.75f, " %2.2f\n"),
    POS(CameraHeight, "CameraHeight\nHeight of the chase camera (m)", 1.7f, " %2.2f\n"),
    POS(CameraDistance, "CameraDistance\nDistance of the chase camera (m)", 9, " %2.2f\n"),
    POS(CameraOffset, "CameraOffset\nHeight the chase camera looks at (m)", 0.5f, " %2.2f\n"),
    POS(FrontSuspGive, "FrontSuspGive\nFront suspension travel under the static load (m)", 1.0f / 15.0f, " %2.2f\n"),
    POS(RearSuspGive, "RearSuspGive\nRear suspension travel under the static load (m)", 1.0f / 15.0f, " %2.2f\n"),
    POS(SuspDamping, "Adjust suspension damping. 1 = critical damping", 1, " %2.2f\n"),
    ANY(StabilityGripChange, "StabilityGripChange\nGrip moved between the axles by stability control", 0.4f, " %2.2f\n"),
    ANY(StabilityThreshold, "Adjust point that stability control kicks in 0.0=immediately, 1.0 = quit late, -1 = never", -1, " %2.2f\n"),
    POS(ReversePowerMulitplier, "ReversePowerMulitplier\nEngine power in reverse", 1, " %2.2f\n"),
    POS(LeanAmount, "LeanAmount\nHow far the body leans into turns", 0, " %2.2f\n"),
    POS(StabilityFactorX, "StabilityFactorX\nScales the sideways reach of the wheels' support (0: single track)", 1, " %2.2f\n"),
    POS(StabilityFactorZ, "StabilityFactorZ\nScales the lengthways reach of the wheels' support", 1, " %2.2f\n"),
    POS(TyreLeanFrctionReduction, "TyreLeanFrctionReduction\nGrip lost by a leaning tyre", 0, " %2.2f\n"),
    POS(LateralForcePriorty, "LateralForcePriorty\nShare of grip kept for cornering while sliding", 1, " %2.2f\n"),
    ST(ST_MaxSpeed, "max speed (ms^-1)", 18),
    ST(ST_TimeToMaxSpeed, "time to max speed (s)", 2),
    ST(ST_TimeToRest, "time to rest (s)", 4),
    ST(ST_TimeToRestWithBrake, "time to rest with brake (s)", 1),
    ST(ST_TimeToRestWithSteer, "time to rest while steering (s)", 2),
    ST(ST_InitialAccelerationFactor, "initial acceleration factor", 2),
    ROW(ST_SteeringSpeedFactor, "Simple Tyres: speed factor while steering", 0.75f, " %2.2f\n", 0, 1),
    ST(ST_AcceleratorOversteer, "accelerator oversteer", 0),
    ST(ST_BrakeOversteer, "brake oversteer", 0),
    ST(ST_MinSteeringRadius, "min steering radius (m)", 2),
    ST(ST_CentripetalAcc, "centripetal acceleration (ms^-2)", 12),
    ST(ST_PowerSlideCentripetalAcc, "powerslide centripetal acceleration (ms^-2)", 16),
    ST(ST_MinPowerSlideSpeed, "min powerslide speed (ms^-1)", 9),
    ST(ST_LateralDecceleration, "lateral decceleration (ms^-2)", 20),
    ST(ST_MinSlideAngle, "min slide angle (degrees)", 10),
    ST(ST_MaxSlideAngle, "max slide angle (degrees)", 50),
    ST(ST_DefaultSlideAngle, "default slide angle (degrees)", 40),
    ST(ST_PowerSlideTurnSpeed, "powerslide turn speed", 1),
    ST(ST_WheelieForceFactor, "wheelie force factor", 1),
    ST(ST_AfterTouchTimeStart, "after-touch start time (s)", 0.25f),
    ST(ST_AfterTouchTimeMax, "after-touch full time (s)", 1.25f),
    ST(ST_AfterTouchMaxAcc, "after-touch max acceleration (ms^-2)", 7.5f),
    ST(ST_AfterTouchTurnMultiplier, "after-touch turn multiplier", 1),
    ST(ST_AfterTouchLeanForwardAcc, "after-touch lean forward acceleration (ms^-2)", 10),
    ST(ST_AfterTouchLeanBackAcc, "after-touch lean back acceleration (ms^-2)", 5),
    TEXT(Engine, "Engine\nThis will display a list of engine paramaters.  Can also activate or deactivate the engine simulation\ncode.  Can be on or off.  When off a very simple engine simulation is used."),
    POS(DriveMI, "DriveMI\nMoment of inertia of the drive train", 2.2f, " %1.5f\n"),
    POS(EngineMI, "EngineMI\nMoment of inertia of the engine", 0.06f, " %1.5f\n"),
    {"Torque", "Torque\nTo view a torque curve, type 'torque.\nTo query a value at x times 1000rpm type 'torque x000'\nTo set a value, type 'torque x000 t', where t is the engine torque in Nm", "\n", K::Torque, 0, 0, 0},
    POS(PowerMultiplier, "PowerMultiplier\nScales the torque curve", 1, " %2.4f\n"),
    POS(RedLine, "RedLine\nEngine speed at which the gearbox changes up (rpm)", 6500, " %5.0f\n"),
    POS(MaxRevs, "MaxRevs\nLargest engine speed (rpm)", 8000, " %5.0f\n"),
    TEXT(LimitRevs, "LimitRevs\nRev limiter on or off"),
    POS(ConstantEngineFriction, "ConstantEngineFriction\nConstant retardation torque in engine", 833, " %2.2f\n"),
    POS(LinearEngineFriction, "LinearEngineFriction\nRetardation torque in engine proportional to angular velocity", 0, " %1.4f\n"),
    POS(QuadraticEngineFriction, "QuadraticEngineFriction\nnnRetardation torque in engine proportional to square of angular velocity", 0.0023f, " %1.5f\n"),
    POS(ConstantDriveFriction, "ConstantDriveFriction\nConstant retardation torque in the drive train", 9.1f, " %2.2f\n"),
    POS(LinearDriveFriction, "LinearDriveFriction\nRetardation torque in the drive train proportional to angular velocity", 0, " %1.4f\n"),
    POS(QuadraticDriveFriction, "QuadraticDriveFriction\nRetardation torque in the drive train proportional to square of angular velocity", 0.00083f, " %1.5f\n"),
    POS(EngineBrakeDelay, "EngineBrakeDelay\nDelay before engine braking (s)", 0.5f, " %1.3f\n"),
    POS(EngineBrakeAttack, "EngineBrakeAttack\nTime for engine braking to build (s)", 0.28f, " %1.3f\n"),
    POS(TractionControlTime, "TractionControlTime\nTraction control period (s)", 0.5f, " %1.3f\n"),
    POS(TractionControlFade, "TractionControlFade\nTraction control fade (s)", 0.28f, " %1.3f\n"),
    POS(ClutchDelay, "ClutchDelay\nPeriod clutch is down when changing gear (s)", 0, " %1.3f\n"),
    {"GearRatios", "GearRatios\nTo view the gear ratios, type 'GearRatios.\nTo set a value, type 'GearRatios G R', where g is the gear (R, N, 0, 1, 2, 3, 4 etc), and R is the\nratio (engine revs/wheel revs)", "\n", K::GearRatios, 0, 0, 0},
    POS(FinalDrive, "FInalDrive\nFinal Drive Ratio", 1, " %1.2f\n"),
    ROW(NumGears, "NumGears\nNumber of gears (excluding R and N)", 5, " %1.0f\n", 0, 10),
};

#undef ROW
#undef POS
#undef ANY
#undef TEXT
#undef ST

QV::Lump* gCurrentCarKey = nullptr;
CurrentCarSelector gCurrentCarSelector = nullptr;

} // namespace

const qvHandlingParameter* qv_Handling_Table() { return kTable; }

int qv_Handling_FindRow(const char* name)
{
    if (!name) return -1;
    for (int i = 0; i < QV_HANDLING_ROWS; ++i)
        if (strcasecmp(kTable[i].name, name) == 0) return i;
    return -1;
}

void qv_Handling_Defaults(HandlingBlock& block)
{
    block.dirty = 0;
    for (int i = 0; i < QV_HANDLING_ROWS; ++i) {
        block.rows[i].f = 0;
        if (kTable[i].kind == K::Float) block.rows[i].f = kTable[i].defaultValue;
    }
}

const TyreSurfaceProperties& qv_Tyre_DefaultSurface()
{
    static const TyreSurfaceProperties kDefault{};
    return kDefault;
}

// The list head lives in the dynamics, whose start-up empties it.
PhysicsCar* qv_CarList_Head() { return qv_CarList_HeadSlot(); }

PhysicsCar* qv_CarList_Find(const QV::Lump* lump)
{
    for (PhysicsCar* c = qv_CarList_HeadSlot(); c; c = c->next)
        if (c->lump == lump) return c;
    return nullptr;
}

std::mutex& qv_Car_CommandLock()
{
    static std::mutex lock;
    return lock;
}

void qv_Car_SetCurrentKey(QV::Lump* lump)
{
    std::lock_guard<std::mutex> hold(qv_Car_CommandLock());
    gCurrentCarKey = lump;
}

QV::Lump* qv_Car_CurrentKey()
{
    std::lock_guard<std::mutex> hold(qv_Car_CommandLock());
    return gCurrentCarKey;
}

void qv_Car_SetCurrentKeyLocked(QV::Lump* lump) { gCurrentCarKey = lump; }
QV::Lump* qv_Car_CurrentKeyLocked() { return gCurrentCarKey; }

// The key is read without the lock: the setup reader holds it while its setters find the car.
PhysicsCar* qv_CarList_FindCurrent()
{
    if (PhysicsCar* c = qv_CarList_Find(gCurrentCarKey)) return c;
    PhysicsCar* head = qv_CarList_HeadSlot();
    if (gCurrentCarSelector)
        if (PhysicsCar* chosen = gCurrentCarSelector(gCurrentCarKey, head)) return chosen;
    return head;
}

void qv_Car_SetCurrentSelector(CurrentCarSelector selector)
{
    std::lock_guard<std::mutex> hold(qv_Car_CommandLock());
    gCurrentCarSelector = selector;
}

void qv_CarList_MarkAllDirty()
{
    for (PhysicsCar* c = qv_CarList_HeadSlot(); c; c = c->next) c->handling->dirty = 1;
}
