// The physics car: a four-wheeled vehicle simulated on one dynamics body. The wheels are probed
// down the body's axis each step; suspension, tyres, steering, engine and gearbox change only the
// body's velocities, once per fixed step of 0.04 s. Tunable values live in the car's handling
// block (109 four-byte rows behind a dirty byte); the car turns them into its working fields at
// its next preparation. Main thread only, except the current-car key (guarded by a lock).
#pragma once

#include "engine/dynamics/Membership.h"
#include "engine/maths/Vector.h"

#include <cstdint>
#include <mutex>

namespace QV {
class Lump;
}
struct qvPhysicsObject;
struct qvDynFace;
struct qvDynWorld;
struct qvShape;

constexpr float QV_CAR_STEP = 0.04f;
// The vertical speed (m/s) below which a still car's springs count as settled: one step's
// imbalance of a thousandth of the car's weight (g x 0.04 x 0.001).
constexpr float QV_CAR_SETTLED_SPEED = 0.0004f;
constexpr int QV_HANDLING_ROWS = 109;
constexpr float QV_CAR_NO_WORLD_PROBE = 100.0f;

// Option flags of a car.
enum : uint32_t {
    QV_CAR_ANALOG_THROTTLE = 0x1,
    QV_CAR_INSTANT_BRAKES = 0x2,
    QV_CAR_SCALED_KEYS = 0x4,
    QV_CAR_ANALOG_STEERING = 0x8,
    QV_CAR_OLD_WHEEL_MODEL = 0x100,
    QV_CAR_EXACT_SUPPORT = 0x200,
    QV_CAR_KEEP_NORMALS = 0x400,
    QV_CAR_NO_LATERAL = 0x1000,
    QV_CAR_SIMPLE_TYRES = 0x2000,
    QV_CAR_SPRINGS = 0x4000,
    QV_CAR_NO_WHEEL_FORCES = 0x8000,
    QV_CAR_FREEWHEEL = 0x10000,
    QV_CAR_HIT_NO_WHEEL_FACES = 0x20000,
    QV_CAR_FIXED_TRACTION = 0x40000,
};

// The rows of the handling block, in table order.
enum qvHandlingRow : int {
    HR_WheelMass,
    HR_FrontDownForce,
    HR_RearDownForce,
    HR_DragCoefficient,
    HR_MomentOfInertiaMultiplier,
    HR_SteerSpeed1,
    HR_SteerSpeed2,
    HR_SteerSpeedVel,
    HR_SteerLimit1,
    HR_SteerLimit2,
    HR_SteerLimitSpeed,
    HR_SteerCentreMultiplier,
    HR_CastorSpeed1,
    HR_CastorSpeed2,
    HR_CastorSpeedVel,
    HR_CastorSlipRatioLimit,
    HR_AnalogStabilise,
    HR_AnalogMaxTurnRate,
    HR_AnalogQuadratic,
    HR_MaxSteeringAngle,
    HR_SteerGyroscope,
    HR_BrakeBalance,
    HR_BrakeForce,
    HR_BrakeAttack,
    HR_FrontGrip,
    HR_RearGrip,
    HR_TractionFactor,
    HR_HandBrakeStrength,
    HR_HandBrakeAttack,
    HR_FrontRoll,
    HR_RearRoll,
    HR_SteerFeedBack,
    HR_SteerIntoSkidModifier,
    HR_SlideSpinRecovery,
    HR_CMposZ,
    HR_CMposY,
    HR_FrontCriticalAngle,
    HR_RearCriticalAngle,
    HR_BumpSteer,
    HR_SteerDownSlope,
    HR_TorqueSplit,
    HR_LSDThresholdF,
    HR_LSDThresholdR,
    HR_LSDThresholdM,
    HR_RollingResistance,
    HR_OldWheelModel,
    HR_GearBox,
    HR_CameraSlip,
    HR_CameraHeight,
    HR_CameraDistance,
    HR_CameraOffset,
    HR_FrontSuspGive,
    HR_RearSuspGive,
    HR_SuspDamping,
    HR_StabilityGripChange,
    HR_StabilityThreshold,
    HR_ReversePowerMulitplier,
    HR_LeanAmount,
    HR_StabilityFactorX,
    HR_StabilityFactorZ,
    HR_TyreLeanFrctionReduction,
    HR_LateralForcePriorty,
    HR_ST_MaxSpeed,
    HR_ST_TimeToMaxSpeed,
    HR_ST_TimeToRest,
    HR_ST_TimeToRestWithBrake,
    HR_ST_TimeToRestWithSteer,
    HR_ST_InitialAccelerationFactor,
    HR_ST_SteeringSpeedFactor,
    HR_ST_AcceleratorOversteer,
    HR_ST_BrakeOversteer,
    HR_ST_MinSteeringRadius,
    HR_ST_CentripetalAcc,
    HR_ST_PowerSlideCentripetalAcc,
    HR_ST_MinPowerSlideSpeed,
    HR_ST_LateralDecceleration,
    HR_ST_MinSlideAngle,
    HR_ST_MaxSlideAngle,
    HR_ST_DefaultSlideAngle,
    HR_ST_PowerSlideTurnSpeed,
    HR_ST_WheelieForceFactor,
    HR_ST_AfterTouchTimeStart,
    HR_ST_AfterTouchTimeMax,
    HR_ST_AfterTouchMaxAcc,
    HR_ST_AfterTouchTurnMultiplier,
    HR_ST_AfterTouchLeanForwardAcc,
    HR_ST_AfterTouchLeanBackAcc,
    HR_Engine,
    HR_DriveMI,
    HR_EngineMI,
    HR_Torque,
    HR_PowerMultiplier,
    HR_RedLine,
    HR_MaxRevs,
    HR_LimitRevs,
    HR_ConstantEngineFriction,
    HR_LinearEngineFriction,
    HR_QuadraticEngineFriction,
    HR_ConstantDriveFriction,
    HR_LinearDriveFriction,
    HR_QuadraticDriveFriction,
    HR_EngineBrakeDelay,
    HR_EngineBrakeAttack,
    HR_TractionControlTime,
    HR_TractionControlFade,
    HR_ClutchDelay,
    HR_GearRatios,
    HR_FinalDrive,
    HR_NumGears,
};
static_assert(HR_NumGears == QV_HANDLING_ROWS - 1, "109 rows");

// One four-byte row: a float, or up to three characters and a terminating zero.
union qvHandlingValue {
    float f;
    char text[4];
};

struct HandlingBlock {
    uint8_t dirty = 0;
    qvHandlingValue rows[QV_HANDLING_ROWS];
    float Row(int r) const { return rows[r].f; }
};

// How a row's setter accepts values.
enum class qvHandlingKind : uint8_t { Float,
                                      Text,
                                      Torque,
                                      GearRatios };

struct qvHandlingParameter {
    const char* name;
    const char* help;
    const char* format; // null for text rows
    qvHandlingKind kind;
    float minimum, maximum; // float rows: accepted range, inclusive
    float defaultValue;
};

// The table in row order (109 entries) and a row found by name, without regard to case (-1: none).
const qvHandlingParameter* qv_Handling_Table();
int qv_Handling_FindRow(const char* name);
// The default block: rows in table order, dirty byte 0.
void qv_Handling_Defaults(HandlingBlock& block);

struct CarEngine {
    uint8_t engineOn = 0;
    float engineMI = 0;
    float driveMI = 0;
    float torque[21]{};
    float redLine = 0, maxRevs = 0, redLineW = 0;
    float gearTable[12]{}; // reverse, neutral, gears 1..10: wheel turns per engine turn
    float inverseFinalDrive = 0;
    int numGears = 0;
    uint8_t limitRevs = 0;
    float engineFriction[3]{}; // constant, linear, quadratic
    float driveFriction[3]{};
    float maxPower = 0;
    int gear = 0;
    float rpm = 0, w = 0;
    float appliedThrottle = 0;
    float shaftTorque = 0, shaftTorque2 = 0;
    float engineBrakeTimer = 0, brakeTimer = 0, stopTimer = 0;
    float engineTorque = 0;
    float clutchTimer = 0;
    float handbrakeTimer = 0;

    float Ratio(int g) const { return gearTable[g + 1]; } // g: -1 reverse .. 10
};

// A collision face standing in for the ground of a wheel on another body (face index -1, the
// body's lump as source), in world space like the static faces, and the body it stands for.
struct qvCarContactRecord;
constexpr int QV_CAR_NEARBY_MAX = 16;

struct PhysicsCar {
    QV::Lump* lump = nullptr; // the dynamics object: the key by which the car is found
    float maxCurvature = 0;
    float forwardSign = 0;
    float restOffset = 0;
    qvV3 mounts[4]{};
    float give[4]{};
    float maxExtension[4]{};
    float grip[4]{};
    float driveWeight[4]{};
    float criticalTan[4]{};
    float rollingResistance[4]{};
    float driveWeightSq = 0;
    float rollFront = 0, rollRear = 0;
    float drag = 0;
    float wheelRadius = 0;
    float tyreHalfWidth = 0;
    float wheelInertia = 0;
    float driveInertia = 0;
    uint8_t axle[4]{};
    uint8_t steered[4]{};
    uint32_t options = 0;
    float biasCap = 0, biasGain = 0;
    float tractionFactor = 0;
    float leanState = 0;
    float curvature = 0;
    float driveTorque = 0, driveTorque2 = 0;
    float brakeBalance = 0;
    // Driver inputs and drive state.
    float throttle = 0, brake = 0, steerLeft = 0, steerRight = 0, leanInput = 0;
    float handbrake = 0;
    uint8_t clutchDown = 0, clutchHold = 0;
    int driveState = 0; // 0 forward, 1 reverse, 2 braking to a stop, 3 stopped
    qvV3 startVelocity{};
    float brakeForce[4]{};
    float probeOffset[4]{};
    float downForceFront = 0, downForceRear = 0;
    uint8_t keepAwake = 0;
    qvV3 rearCentre{}; // load-weighted centre of the non-steered wheels
    float springRate[4]{}, damperRate[4]{}, loadFraction[4]{};
    int wheelsOnGround = 0;
    int wheelsInContact = 0;
    float oldTraction = 0;
    float tractionLimit[4]{};
    float probe[4]{};
    float previousProbe[4]{};
    float load[4]{};
    float normalImpulse[4]{}, lateralImpulse[4]{}, tractionBoost[4]{};
    float slideFront = 0, slideRear = 0;
    const void* faceListIdentity = nullptr;
    const qvDynFace* groundFace[4]{};
    qvCarContactRecord* contactRecord[4]{};
    qvV3 contactNormal[4]{};
    float startSlip[4]{}, lateralSlip[4]{}, longSlip[4]{}, slipVelocity[4]{}, lateralSpeed[4]{};
    float slippage[4]{}; // the low-speed solve's lateral slip ratios x 25 (the tyre graph's slippageX)
    float lateralTyreImpulse[4]{}, longForce[4]{};
    float spin[4]{};
    const struct TyreSurfaceProperties* surface[4]{};
    float driveReaction = 0, driveReaction2 = 0, shaftSpeed = 0;
    int8_t lockFront = 0, lockRear = 0, lockMid = 0;
    uint8_t airTime = 0;
    float lsdFront = 0, lsdRear = 0, lsdMid = 0;
    float inverseExtraInertia = 0;
    qvV3* contactVelocities = nullptr;
    qvV3 groundVelocity{};
    qvV3 contactVelocityBuffer[4]{};
    float slideAngle = 0, sideAcceleration = 0;
    uint8_t steppedThisFrame = 0;
    float baseYawInertia = 0;
    float skidSteer = 0;
    int sleepCounter = 0;
    PhysicsCar* next = nullptr;
    HandlingBlock* handling = nullptr;
    CarEngine* engine = nullptr;
    float rangeLimits[4]{};
    QV::Lump* bodyLump = nullptr;
    int wheelCount = 0;
    // The body and shape the car made from its model, when it made them: they go with the car.
    qvShape* ownShape = nullptr;
    qvPhysicsObject* ownBody = nullptr;
    // The dynamics objects near the car, gathered each probe from its world (bodies other than its
    // own whose world boxes meet the wheels' probe region), and the wheels' ground records on
    // them (made on first use, freed with the car).
    qvPhysicsObject* nearby[QV_CAR_NEARBY_MAX]{};
    int nearbyCount = 0;
    // The second list: lumps kept with the car for its probes whatever their world (a body the
    // gathering cannot find, such as one in another world or outside any). A lump leaves it when
    // it is released (qv_DynObject_ReleaseLump, the scene's lump clean-up); one whose body has
    // gone is skipped.
    qvDynList probeLumps{};
    qvCarContactRecord* contactRecords = nullptr;
};

// The ground's tyre properties (the default set when a face has none).
struct TyreSurfaceProperties {
    float slip = 0;
    float friction = 1;
    float bumpMagnitude = 0, bumpWavelength = 1;
    float rollingResistance = 0;
};
const TyreSurfaceProperties& qv_Tyre_DefaultSurface();

// ---- The car list and the current car ----
PhysicsCar* qv_CarList_Head();
PhysicsCar*& qv_CarList_HeadSlot(); // the list head itself, for linking
PhysicsCar* qv_CarList_Find(const QV::Lump* lump);
// The current key's car; else the installed selector's choice (given the key and the list head),
// the head when it chooses none; with no selector, the head.
PhysicsCar* qv_CarList_FindCurrent();
using CurrentCarSelector = PhysicsCar* (*)(QV::Lump* key, PhysicsCar* head);
void qv_Car_SetCurrentSelector(CurrentCarSelector selector); // none: null
void qv_CarList_MarkAllDirty();
int qv_CarList_Clear();
void qv_Car_SetCurrentKey(QV::Lump* lump); // under the car-command lock
QV::Lump* qv_Car_CurrentKey();
// The same for a caller that holds the car-command lock already.
void qv_Car_SetCurrentKeyLocked(QV::Lump* lump);
QV::Lump* qv_Car_CurrentKeyLocked();
std::mutex& qv_Car_CommandLock();

// ---- Car life ----
// A car for the lump (which needs a body, or a shape to make one from): null without a lump, or
// when no body can be made.
PhysicsCar* qv_Car_Create(QV::Lump* lump, qvShape* shape = nullptr);
inline PhysicsCar* qv_Car_CreateFor(QV::Lump* lump) { return qv_Car_Create(lump); }
// 0; 1 (and a log line) for a car that is not in the list, which is left alone.
int qv_Car_Destroy(PhysicsCar* car);
// Gives the car's lump a body of that mass from the shape when it has none. 0; 30 without either.
int qv_Car_MakeBody(PhysicsCar* car, qvShape* shape, float mass, qvDynWorld* world);
qvPhysicsObject* qv_Car_Body(const PhysicsCar* car);

// ---- Per step ----
void qv_Car_Prepare(PhysicsCar* car);
void qv_Car_Step(PhysicsCar* car);
void qv_Car_PrepareAndStep(PhysicsCar* car);
void qv_Car_CountStationary(PhysicsCar* car);
int qv_Car_SleepTest(PhysicsCar* car);
void qv_Car_ApplyHandling(PhysicsCar* car, HandlingBlock* block);
void qv_Car_DeriveLoads(PhysicsCar* car);
void VehicleSimulation(PhysicsCar* car);
// True when the body's origin lies below a wheel's ground plane.
bool qv_Car_BelowGround(const PhysicsCar* car);
// The lean state after a step: it follows the tyres' summed lateral impulse (leaning into the
// turn), eased in, and is dropped when the pull turns the other way.
void qv_Car_UpdateLean(PhysicsCar* car);
bool qv_Car_IsBodyPart(const char* name);
// 1234 plus, with wrap-around, the six words of the model bounds of the lump and of every lump
// below it (lumps without a model add nothing): it changes when a part of the car's model does.
uint32_t qv_Lump_TreeChecksum(QV::Lump* lump);
// The body's collision form from the car's model (parts named as decoration left out): the side
// profile of boot, roof and bonnet across the car's width, rounded by 0.75 x the rest offset (at
// most twice 4 % of the length, 0.1 at most). Null when no body part has bounds. The shape holds
// the form; the caller owns the shape.
struct qvForm;
struct qvBox;
qvForm* qv_Car_BodyForm(const qvBox& box, float roofStart, float roofEnd, float front, float rear, float radius);
qvForm* qv_Car_BodyFormFromModel(QV::Lump* lump, float restOffset);
qvShape* qv_Car_BodyShape(QV::Lump* lump, float restOffset);
// Places the body's world-collision cache again unless its faces are still good: a valid cache
// whose list the face store has not overwritten. A cache whose list has no store behind it (its
// owner's own faces) is left alone, and so is a body outside a world.
void qv_Car_RefreshWorldCache(QV::Lump* lump);
bool qv_Car_WorldCacheFresh(const qvPhysicsObject* body);

// Roots of a x^2 + b x + c = 0, the small one first; the count (0..2).
int qv_Solve_Quadratic(float a, float b, float c, float roots[2]);

// ---- Probes, driver input and steering ----
void qv_Car_ProbeWheels(PhysicsCar* car);
void qv_Car_ProbeFaces(PhysicsCar* car, const qvV3 points[4], const qvV3& down, const qvDynFace* faces, int count);
// The car's nearby-object list from its body's world: at most QV_CAR_NEARBY_MAX bodies with
// shapes (jointed children too) whose world boxes meet the box of the wheels' probe segments.
void qv_Car_GatherNearby(PhysicsCar* car, const qvV3 points[4], const qvV3& down);
// The wheels' probes against the nearby objects' shapes: a nearer hit becomes the wheel's ground
// (a contact record), with the default tyre properties and the contact point's velocity; an
// object's first hit of the step tells its lump's instance (OnWheelContact).
void qv_Car_ProbeObjects(PhysicsCar* car, const qvV3 points[4], const qvV3& down);
// One object against the wheels; true when it gave any wheel its ground.
bool qv_Car_ProbeObject(PhysicsCar* car, qvPhysicsObject* object, const qvV3 points[4], const qvV3& down);
void qv_Car_FreeContactRecords(PhysicsCar* car);
// The car's kept list (the second one the probes walk, after the nearby bodies): a lump with a
// body joins once (0); 30 without a car or for a lump without a body, 14 when no node can be had.
int qv_Car_KeepProbeLump(PhysicsCar* car, QV::Lump* lump);
bool qv_Car_ForgetProbeLump(PhysicsCar* car, const QV::Lump* lump);
void qv_Car_ClearProbeLumps(PhysicsCar* car);
float qv_Tri_Wave(float x, float period);
void qv_Car_DriverInput(PhysicsCar* car);
void qv_Car_SteerDigital(PhysicsCar* car);
void qv_Car_SteerToward(PhysicsCar* car, float speed, float step, float centred, float direction);
float qv_Car_SteerCentre(PhysicsCar* car, float step);
// The curvature that lets the front wheels roll along their ground velocity; its rate; the
// gyroscope's pull of the steering against the yaw.
float qv_Car_CastorTarget(PhysicsCar* car);
float qv_Car_CastorRate(PhysicsCar* car);
float qv_Car_SteerGyroscope(PhysicsCar* car, float curvature);
float qv_Car_ForwardSpeed(const PhysicsCar* car); // body-frame z velocity
// Steering down a side slope: a curvature pulled towards the slope's pull (none with the row 0
// or without a front ground face).
float qv_Car_SteerDownSlope(const PhysicsCar* car, float curvature, float step);
// Eases the curvature off while the car swings back out of a slide.
void qv_Car_SlideSpinRecovery(PhysicsCar* car);
// The speed-sensitive limit on the curvature (the largest float without one), and the clamp of
// digital steering to it (twice the limit on the side the car slides towards).
float qv_Car_SteerLimit(const PhysicsCar* car);
void qv_Car_ApplySteerLimit(PhysicsCar* car);

// ---- Engine and drive-train ----
void qv_CarEngine_Setup(PhysicsCar* car);
void qv_CarEngine_MaxPower(CarEngine* engine);
float qv_CarEngine_CurveTorque(const CarEngine* engine, float rpm);
float qv_CarEngine_GearRpm(const PhysicsCar* car, int gear);
void qv_CarEngine_StartShift(PhysicsCar* car, int gear);
void qv_CarEngine_AutoShift(PhysicsCar* car);
void qv_CarEngine_Engage(PhysicsCar* car);
void qv_CarEngine_Drive(PhysicsCar* car, float throttle);
void qv_CarEngine_Step(PhysicsCar* car, float step);
void qv_Car_Brakes(PhysicsCar* car, float brake);
void qv_Car_LockDriveShaft(PhysicsCar* car);
void qv_Car_CoupleDriveShaft(PhysicsCar* car);
// Locked differentials share their axle's spin (each tyre sub-step); the limited-slip decisions
// lock and unlock them once a step.
void qv_Car_DiffLocks(PhysicsCar* car);
void qv_Car_LimitedSlip(PhysicsCar* car);

// ---- Support and tyres ----
void qv_Car_SupportDefault(PhysicsCar* car);
void qv_Car_SupportSprings(PhysicsCar* car);
void qv_Car_SupportExact(PhysicsCar* car);
void qv_Car_TractionLimits(PhysicsCar* car);
void qv_Car_TyresDefault(PhysicsCar* car);
// The wheels' contacts for the tyre models (body frame): offsets, lateral and longitudinal
// directions with their responses, the lean-reduced normal impulses and the contact speeds.
struct qvCarTyreContacts {
    qvV3 r[4]{}, lat[4]{}, lon[4]{}, aLat[4]{}, aLon[4]{};
    float N[4]{}, vl[4]{}, vs[4]{};
    bool active[4]{};
};
void qv_Car_TyreContacts(const PhysicsCar* car, qvCarTyreContacts& contacts);
// The lateral impulses (per wheel) that stop the wheels sliding sideways, solved per axle and at
// most each wheel's normal impulse; a saturated axle's slide indicator takes its unclamped
// share. Sets the wheels' lateral slip ratios and clears their longitudinal slips.
void qv_Car_LowSpeedGrip(PhysicsCar* car, const qvCarTyreContacts& contacts, float impulse[4]);
void qv_Car_ApplyWheelImpulses(PhysicsCar* car, const qvCarTyreContacts& contacts, const float impulse[4]);
// The old wheel model (option 0x100).
void qv_Car_TyresOld(PhysicsCar* car);
// The simple tyres (option 0x2000): the body's ground velocity and turn from the ST_ rows; in the
// air the after-touch steering. With option 0x10000 the engine shows a gear and revs taken from
// the forward speed v (qv_Car_SimpleGearDisplay), and the wheels spin with it.
void qv_Car_TyresSimple(PhysicsCar* car);
void qv_Car_SimpleAirControl(PhysicsCar* car);
void qv_Car_SimpleGearDisplay(PhysicsCar* car, float v);
// One tyre curve: the force of a slip s against its peak P and its shape constant (5.5 or 2.4).
float qv_Tyre_Curve(float s, float peak, float shape, float normaliser);
