// The handling table, the default block, the car list and the current car.
#include "engine/dynamics/vehicle/PhysicsCar.h"

#include <strings.h>

namespace {

using K = qvHandlingKind;

// The row's name is made from the identifier itself, so one spelling serves as the console command
// and as the keyword in a setup file. The default is the third argument here but the last field of
// the entry. The format must take exactly one double, start with a space and end with a newline,
// since its output is put straight after the name. Its digits are also what a saved file keeps:
// 0.0023 needs " %1.5f" to be written as 0.00230.
#define ROW(name, help, def, fmt, lo, hi)       \
    {                                           \
#name, help, fmt, K::Float, lo, hi, def \
    }
// A text row has no format, so code that prints a row must look at its kind before using that
// field. The zero range is not a real limit, since these rows are set by handlers that accept
// particular words or letters.
#define TEXT(name, help)                       \
    {                                          \
#name, help, nullptr, K::Text, 0, 0, 0 \
    }
// The prefix is joined to the help by the compiler, so help has to be a string literal. All rows
// made this way print with two decimals; one that needs another format has to use ROW directly.
#define STR(name, help, def, lo, hi) ROW(name, "Simple Tyres: " help, def, " %2.2f\n", lo, hi)

// Every float row keeps to the range a car can be driven with: a mass, a stiffness or a time that
// would divide by zero has a small positive floor, and no row takes a value that would carry the
// car's state past what a float holds in one step (a drag coefficient of 1e30, say).
const qvHandlingParameter kTable[QV_HANDLING_ROWS] = {
    ROW(WheelMass, "Average mass of a wheel", 10, " %2.2f\n", 0.5f, 500),
    ROW(FrontDownForce, "FrontDownForce\nDown force on the front axle at speed (kg)", 20, " %4.1f\n", -1e4f, 1e4f),
    ROW(RearDownForce, "RearDownForce\nDown force on the rear axle at speed (kg)", 20, " %4.1f\n", -1e4f, 1e4f),
    ROW(DragCoefficient, "DragCoefficient\nFraction of air resistance force compared to a flat plate of the same/ncross-sectional area.", 0.5f, " %4.1f\n", 0, 5),
    ROW(MomentOfInertiaMultiplier, "MomentOfInertiaMultiplier\nScales the car's yaw inertia", 1, " %2.2f\n", 0.01f, 100),
    ROW(SteerSpeed1, "SteerSpeed1\nSteering speed at rest", 1, " %2.2f\n", 0, 100),
    ROW(SteerSpeed2, "SteerSpeed2\nSteering speed at SteerSpeedVel", 0.5f, " %2.2f\n", 0, 100),
    ROW(SteerSpeedVel, "SteerSpeedVel\nSpeed (mph) at which SteerSpeed2 applies", 150, " %3.2f\n", 0, 1000),
    ROW(SteerLimit1, "SteerLimit1\nSteering limit at rest", 0, " %1.2f\n", 0, 10),
    ROW(SteerLimit2, "SteerLimit2\nSteering limit at SteerLimitSpeed", 0, " %1.2f\n", 0, 10),
    ROW(SteerLimitSpeed, "SteerLimitSpeed\nSpeed (mph) at which SteerLimit2 applies", 0, " %3.1f\n", 0, 1000),
    ROW(SteerCentreMultiplier, "SteerCentreMultiplier\nControls how fast the steering returns to centre. 0.0 is a special case which\nmeans centre immediately key is pressed", 2, " %2.2f\n", 0, 1),
    ROW(CastorSpeed1, "CastorSpeed1\nCastor rate at rest", 0, " %2.2f\n", 0, 1),
    ROW(CastorSpeed2, "CastorSpeed2\nCastor rate at CastorSpeedVel", 1, " %2.2f\n", 0, 1),
    ROW(CastorSpeedVel, "CastorSpeedVel\nSpeed (mph) at which CastorSpeed2 applies", 100, " %3.2f\n", 0, 1000),
    ROW(CastorSlipRatioLimit, "CastorSlipRatioLimit\nSlip ratio beyond which castor fades", 0.15f, " %3.2f\n", 0, 10),
    ROW(AnalogStabilise, "AnalogStabilise\nAnalog steering counters front slip", 0, " %3.2f\n", 0, 10),
    ROW(AnalogMaxTurnRate, "AnalogMaxTurnRate\nLargest change of analog steering per second", 0, " %3.2f\n", 0, 1000),
    ROW(AnalogQuadratic, "AnalogQuadratic\nShape of the analog steering response", 1, " %3.2f\n", 0, 2),
    ROW(MaxSteeringAngle, "MaxSteeringAngle\nLargest steering angle in degrees", 40, " %3.2f\n", 0, 80),
    ROW(SteerGyroscope, "SteerGyroscope\nSteering follows the car's yaw", 1, " %1.2f\n", 0, 1),
    ROW(BrakeBalance, "BrakeBalance\nControls the percentage of brake force applied to the front wheels.", 50, " %3.1f\n", 0, 100),
    ROW(BrakeForce, "BrakeForce\nThe brake force applied per KG(in m/s^2).  Will be limited by tyre grip", 20, " %3.1f\n", 0, 100),
    ROW(BrakeAttack, "BrakeAttack\nTime for the brakes to reach full force (s)", 1, " %1.2f\n", 0, 10),
    ROW(FrontGrip, "FrontGrip\nControls the grip of the front tyres (in g) 1.5 is normal", 1.2f, " %2.2f\n", 0, 10),
    ROW(RearGrip, "RearGrip\nControls the grip of the rear tyres (in g) 1.5 is normal", 1.2f, " %2.2f\n", 0, 10),
    ROW(TractionFactor, "TractionFactor\nScales the tyres' longitudinal grip", 1, " %2.2f\n", 0, 10),
    ROW(HandBrakeStrength, "HandBrakeStrength\nControls the decceleration force in Newtons per kg that the handbrake applies to the car", 10, " %6.0f\n", 0, 100),
    ROW(HandBrakeAttack, "HandBrakeAttack\nTime for the handbrake to reach full force (s)", 0.1f, " %1.1f\n", 0, 10),
    ROW(FrontRoll, "FrontRoll\nFront roll stiffness", 0.5f, " %1.2f\n", 0, 1),
    ROW(RearRoll, "RearRoll\nRear roll stiffness", 0.5f, " %1.2f\n", 0, 1),
    ROW(SteerFeedBack, "SteerFeedBack\nSteering feedback strength", 0, " %2.2f\n", 0, 100),
    ROW(SteerIntoSkidModifier, "SteerIntoSkidModifier\nFaster steering into a skid", 0, " %2.2f\n", 0, 100),
    ROW(SlideSpinRecovery, "SlideSpinRecovery\nYaw rate above which a swing back out of a slide cancels steering", 1, " %2.2f\n", 0, 100),
    ROW(CMposZ, "Forwards/Backwards position of centre of mass of car.  0.0 half way between wheels, 1.0 is over front axle, -1.0\nis over rear axel.  Suspension is adjusted to keep car level", 0, " %1.2f\n", -0.999f, 0.999f),
    ROW(CMposY, "height of centre of mass, in metres.  0 is at ground level, +ve is up", 0.57f, " %2.2f\n", 0, 5),
    ROW(FrontCriticalAngle, "FrontCriticalAngle\nSlip angle of the front tyres' peak grip (degrees)", 6, " %1.6f\n", 0.1f, 45),
    ROW(RearCriticalAngle, "RearCriticalAngle\nSlip angle of the rear tyres' peak grip (degrees)", 6, " %1.6f\n", 0.1f, 45),
    TEXT(BumpSteer, "BumpSteer\nCauses car to steer parallel to banks.  On or off\n"),
    ROW(SteerDownSlope, "SteerDownSlope\nSteering drifts down a side slope", 1, " %1.2f\n", 0, 10),
    ROW(TorqueSplit, "Fraction of torque passed to rear wheels %", 65, " %3.1f%%\n", 0, 100),
    ROW(LSDThresholdF, "Front differential Rotation speed difference in rad/s needed to lock differential", 10, " %2.1f\n", -1e4f, 1e4f),
    ROW(LSDThresholdR, "Rear differential Rotation speed difference in rad/s needed to lock differential", 10, " %2.1f\n", -1e4f, 1e4f),
    ROW(LSDThresholdM, "Mid differential Rotation speed difference in rad/s needed to lock differential", 10, " %2.1f\n", -1e4f, 1e4f),
    ROW(RollingResistance, "RollingResistance\nRolling resistance force in Newtons per newton of vertical force per ms^-1 of velocity", 0.018f, " %4.3f\n", 0, 1),
    TEXT(OldWheelModel, "Old Wheel model on or off"),
    TEXT(GearBox, "GearBox\nM = manual, A = automatic"),
    ROW(CameraSlip, "CameraSlip\nHow far the camera swings with a slide", 0.75f, " %2.2f\n", 0, 10),
    ROW(CameraHeight, "CameraHeight\nHeight of the chase camera (m)", 1.7f, " %2.2f\n", 0, 100),
    ROW(CameraDistance, "CameraDistance\nDistance of the chase camera (m)", 9, " %2.2f\n", 0, 1000),
    ROW(CameraOffset, "CameraOffset\nHeight the chase camera looks at (m)", 0.5f, " %2.2f\n", 0, 100),
    ROW(FrontSuspGive, "FrontSuspGive\nFront suspension travel under the static load (m)", 1.0f / 15.0f, " %2.2f\n", 0.005f, 1),
    ROW(RearSuspGive, "RearSuspGive\nRear suspension travel under the static load (m)", 1.0f / 15.0f, " %2.2f\n", 0.005f, 1),
    ROW(SuspDamping, "Adjust suspension damping. 1 = critical damping", 1, " %2.2f\n", 0, 10),
    ROW(StabilityGripChange, "StabilityGripChange\nGrip moved between the axles by stability control", 0.4f, " %2.2f\n", -10, 10),
    ROW(StabilityThreshold, "Adjust point that stability control kicks in 0.0=immediately, 1.0 = quit late, -1 = never", -1, " %2.2f\n", -1, 10),
    ROW(ReversePowerMulitplier, "ReversePowerMulitplier\nEngine power in reverse", 1, " %2.2f\n", 0, 10),
    ROW(LeanAmount, "LeanAmount\nHow far the body leans into turns", 0, " %2.2f\n", 0, 10),
    ROW(StabilityFactorX, "StabilityFactorX\nScales the sideways reach of the wheels' support (0: single track)", 1, " %2.2f\n", 0, 10),
    ROW(StabilityFactorZ, "StabilityFactorZ\nScales the lengthways reach of the wheels' support", 1, " %2.2f\n", 0, 10),
    ROW(TyreLeanFrctionReduction, "TyreLeanFrctionReduction\nGrip lost by a leaning tyre", 0, " %2.2f\n", 0, 10),
    ROW(LateralForcePriorty, "LateralForcePriorty\nShare of grip kept for cornering while sliding", 1, " %2.2f\n", 0, 10),
    STR(ST_MaxSpeed, "max speed (ms^-1)", 18, 0, 1000),
    STR(ST_TimeToMaxSpeed, "time to max speed (s)", 2, 0.01f, 1000),
    STR(ST_TimeToRest, "time to rest (s)", 4, 0.01f, 1000),
    STR(ST_TimeToRestWithBrake, "time to rest with brake (s)", 1, 0.01f, 1000),
    STR(ST_TimeToRestWithSteer, "time to rest while steering (s)", 2, 0.01f, 1000),
    STR(ST_InitialAccelerationFactor, "initial acceleration factor", 2, 0, 1000),
    ROW(ST_SteeringSpeedFactor, "Simple Tyres: speed factor while steering", 0.75f, " %2.2f\n", 0, 1),
    STR(ST_AcceleratorOversteer, "accelerator oversteer", 0, 0, 1000),
    STR(ST_BrakeOversteer, "brake oversteer", 0, 0, 1000),
    STR(ST_MinSteeringRadius, "min steering radius (m)", 2, 0.01f, 1000),
    STR(ST_CentripetalAcc, "centripetal acceleration (ms^-2)", 12, 0, 1000),
    STR(ST_PowerSlideCentripetalAcc, "powerslide centripetal acceleration (ms^-2)", 16, 0, 1000),
    STR(ST_MinPowerSlideSpeed, "min powerslide speed (ms^-1)", 9, 0, 1000),
    STR(ST_LateralDecceleration, "lateral decceleration (ms^-2)", 20, 0, 1000),
    STR(ST_MinSlideAngle, "min slide angle (degrees)", 10, 0, 1000),
    STR(ST_MaxSlideAngle, "max slide angle (degrees)", 50, 0, 1000),
    STR(ST_DefaultSlideAngle, "default slide angle (degrees)", 40, 0, 1000),
    STR(ST_PowerSlideTurnSpeed, "powerslide turn speed", 1, 0, 1000),
    STR(ST_WheelieForceFactor, "wheelie force factor", 1, 0, 1000),
    STR(ST_AfterTouchTimeStart, "after-touch start time (s)", 0.25f, 0, 1000),
    STR(ST_AfterTouchTimeMax, "after-touch full time (s)", 1.25f, 0, 1000),
    STR(ST_AfterTouchMaxAcc, "after-touch max acceleration (ms^-2)", 7.5f, 0, 1000),
    STR(ST_AfterTouchTurnMultiplier, "after-touch turn multiplier", 1, 0, 1000),
    STR(ST_AfterTouchLeanForwardAcc, "after-touch lean forward acceleration (ms^-2)", 10, 0, 1000),
    STR(ST_AfterTouchLeanBackAcc, "after-touch lean back acceleration (ms^-2)", 5, 0, 1000),
    TEXT(Engine, "Engine\nThis will display a list of engine paramaters.  Can also activate or deactivate the engine simulation\ncode.  Can be on or off.  When off a very simple engine simulation is used."),
    ROW(DriveMI, "DriveMI\nMoment of inertia of the drive train", 2.2f, " %1.5f\n", 0.001f, 100),
    ROW(EngineMI, "EngineMI\nMoment of inertia of the engine", 0.06f, " %1.5f\n", 0.001f, 100),
    {"Torque", "Torque\nTo view a torque curve, type 'torque.\nTo query a value at x times 1000rpm type 'torque x000'\nTo set a value, type 'torque x000 t', where t is the engine torque in Nm", "\n", K::Torque, 0, 0, 0},
    ROW(PowerMultiplier, "PowerMultiplier\nScales the torque curve", 1, " %2.4f\n", 0, 100),
    ROW(RedLine, "RedLine\nEngine speed at which the gearbox changes up (rpm)", 6500, " %5.0f\n", 0, 2e4f),
    ROW(MaxRevs, "MaxRevs\nLargest engine speed (rpm)", 8000, " %5.0f\n", 0, 2e4f),
    TEXT(LimitRevs, "LimitRevs\nRev limiter on or off"),
    ROW(ConstantEngineFriction, "ConstantEngineFriction\nConstant retardation torque in engine", 833, " %2.2f\n", 0, 1e4f),
    ROW(LinearEngineFriction, "LinearEngineFriction\nRetardation torque in engine proportional to angular velocity", 0, " %1.4f\n", 0, 100),
    ROW(QuadraticEngineFriction, "QuadraticEngineFriction\nnnRetardation torque in engine proportional to square of angular velocity", 0.0023f, " %1.5f\n", 0, 1),
    ROW(ConstantDriveFriction, "ConstantDriveFriction\nConstant retardation torque in the drive train", 9.1f, " %2.2f\n", 0, 1e4f),
    ROW(LinearDriveFriction, "LinearDriveFriction\nRetardation torque in the drive train proportional to angular velocity", 0, " %1.4f\n", 0, 100),
    ROW(QuadraticDriveFriction, "QuadraticDriveFriction\nRetardation torque in the drive train proportional to square of angular velocity", 0.00083f, " %1.5f\n", 0, 1),
    ROW(EngineBrakeDelay, "EngineBrakeDelay\nDelay before engine braking (s)", 0.5f, " %1.3f\n", 0, 10),
    ROW(EngineBrakeAttack, "EngineBrakeAttack\nTime for engine braking to build (s)", 0.28f, " %1.3f\n", 0, 10),
    ROW(TractionControlTime, "TractionControlTime\nTraction control period (s)", 0.5f, " %1.3f\n", 0, 10),
    ROW(TractionControlFade, "TractionControlFade\nTraction control fade (s)", 0.28f, " %1.3f\n", 0, 10),
    ROW(ClutchDelay, "ClutchDelay\nPeriod clutch is down when changing gear (s)", 0, " %1.3f\n", 0, 10),
    {"GearRatios", "GearRatios\nTo view the gear ratios, type 'GearRatios.\nTo set a value, type 'GearRatios G R', where g is the gear (R, N, 0, 1, 2, 3, 4 etc), and R is the\nratio (engine revs/wheel revs)", "\n", K::GearRatios, 0, 0, 0},
    ROW(FinalDrive, "FInalDrive\nFinal Drive Ratio", 1, " %1.2f\n", 0.1f, 100),
    ROW(NumGears, "NumGears\nNumber of gears (excluding R and N)", 5, " %1.0f\n", 0, 10),
};

#undef ROW
#undef TEXT
#undef STR

// Used only as an identity to compare with each car's lump or to hand to the selector, and not
// dereferenced in this code. It may name a lump that no listed car has, in which case
// qv_CarList_FindCurrent falls back to another car. Writes happen under the command lock.
QV::Lump* gCurrentCarKey = nullptr;
// Optional second choice, asked when no car matches the key. While it is null, the head of the
// list is taken instead.
CurrentCarSelector gCurrentCarSelector = nullptr;

} // namespace

// Gives out the table itself, QV_HANDLING_ROWS entries long and valid for the whole run. Its order
// is part of the contract: the HR_ numbers index both this table and a block's rows, so a row that
// is inserted or moved here needs the same change in those numbers. No index is checked here.
const qvHandlingParameter* qv_Handling_Table() { return kTable; }

// Names match without regard to case, so "wheelmass" finds row 0. Because 0 is a valid row,
// callers must test for a negative result and not for zero. The scan is linear and the first match
// wins, so a second row with the same name could not be reached by name.
int qv_Handling_FindRow(const char* name)
{
    if (!name) return -1;
    for (int i = 0; i < QV_HANDLING_ROWS; ++i)
        if (strcasecmp(kTable[i].name, name) == 0) return i;
    return -1;
}

// Overwrites every row, so edits made to the block before the call are lost. It leaves the block
// unmarked as well, so a caller that resets a car already in use and wants the change noticed has
// to set dirty afterwards.
void qv_Handling_Defaults(HandlingBlock& block)
{
    block.dirty = 0;
    for (int i = 0; i < QV_HANDLING_ROWS; ++i) {
        // Zero goes in before the kind is checked, because only Float rows have a default that is
        // used. WheelMass therefore ends at 10, while the Text, Torque and GearRatios rows end
        // with f at 0.
        block.rows[i].f = 0;
        if (kTable[i].kind == K::Float) block.rows[i].f = kTable[i].defaultValue;
    }
}

// Stands in for a material that has no tyre block of its own, with the values the type gives its
// members. The object is built on the first call and lives until the program ends, so the
// reference can be kept. It is shared and const; a caller that wants to change a value has to copy
// it first, as the SetMaterial command does.
const TyreSurfaceProperties& qv_Tyre_DefaultSurface()
{
    static const TyreSurfaceProperties kDefault{};
    return kDefault;
}

// The list head lives in the dynamics, whose start-up empties it.
PhysicsCar* qv_CarList_Head() { return qv_CarList_HeadSlot(); }

// Compares pointers only, so the lump need not be valid for the search itself. A null lump is not
// refused: it would match a listed car whose own lump is null. The walk takes no lock, and the
// result is null when no car matches or the list is empty.
PhysicsCar* qv_CarList_Find(const QV::Lump* lump)
{
    for (PhysicsCar* c = qv_CarList_HeadSlot(); c; c = c->next)
        if (c->lump == lump) return c;
    return nullptr;
}

// One lock covers the current key and the selector. Being a local static, it is built on first
// use, which also works when another file's static initialiser calls in early. It is not
// recursive: a thread that already holds it must not call qv_Car_SetCurrentKey, qv_Car_CurrentKey
// or qv_Car_SetCurrentSelector, each of which locks it again.
std::mutex& qv_Car_CommandLock()
{
    static std::mutex lock;
    return lock;
}

// The lump is stored without checking that a car has it, so the key may be set before its car is
// listed. A null key is accepted too.
void qv_Car_SetCurrentKey(QV::Lump* lump)
{
    std::lock_guard<std::mutex> hold(qv_Car_CommandLock());
    gCurrentCarKey = lump;
}

// The lock is released on return, so the result is a snapshot that another thread may already have
// replaced. Code that must read the key, change it and put it back as one step holds the lock
// itself and uses the Locked pair below.
QV::Lump* qv_Car_CurrentKey()
{
    std::lock_guard<std::mutex> hold(qv_Car_CommandLock());
    return gCurrentCarKey;
}

// For callers that already hold qv_Car_CommandLock. The setup reader needs this pair because it
// swaps the key and restores it under a single hold, where the locking versions would block on
// their own thread.
void qv_Car_SetCurrentKeyLocked(QV::Lump* lump) { gCurrentCarKey = lump; }
QV::Lump* qv_Car_CurrentKeyLocked() { return gCurrentCarKey; }

// The key is read without the lock: the setup reader holds it while its setters find the car.
PhysicsCar* qv_CarList_FindCurrent()
{
    // The choice goes from the car that has the key, to the selector's pick, to the head of the
    // list. A key left over from a car that is gone therefore still leads to some car as long as
    // one is listed.
    if (PhysicsCar* c = qv_CarList_Find(gCurrentCarKey)) return c;
    PhysicsCar* head = qv_CarList_HeadSlot();
    // A null answer means the selector has no preference. It can run while the setup reader holds
    // the command lock, so a selector must not call the functions that take that lock; it is
    // handed the key as an argument and need not ask for it.
    if (gCurrentCarSelector)
        if (PhysicsCar* chosen = gCurrentCarSelector(gCurrentCarKey, head)) return chosen;
    // This is null when no car is listed, which is why the console commands test the result before
    // using it.
    return head;
}

// Passing null removes the selector, and the choice goes back to the key and then the head of the
// list.
void qv_Car_SetCurrentSelector(CurrentCarSelector selector)
{
    std::lock_guard<std::mutex> hold(qv_Car_CommandLock());
    gCurrentCarSelector = selector;
}

// For a change that concerns all cars at once, such as new gravity. Each listed car must already
// have its handling block, since the pointer is followed without a test.
void qv_CarList_MarkAllDirty()
{
    for (PhysicsCar* c = qv_CarList_HeadSlot(); c; c = c->next) c->handling->dirty = 1;
}
