// Car life, the handling block's application, static loads and the per-step order.
#include "engine/dynamics/vehicle/PhysicsCar.h"

#include "engine/dynamics/DynFace.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/Membership.h"
#include "engine/dynamics/SimpleObject.h"
#include "engine/dynamics/Startup.h"
#include "engine/dynamics/vehicle/TyreGraph.h"
#include "engine/maths/Matrix.h"
#include "engine/physics/PhysWorld.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

constexpr float kDegToRad = 0.017453292f;

// Reads a row as a number; the block must exist, as it does from qv_Car_Create until
// qv_Car_Destroy.
float Row(const PhysicsCar* car, int r) { return car->handling->rows[r].f; }

// The scene matrix wins when the body has one. X, Y and Z are the body's axes in world space and P
// its origin.
const qvM34& BodyMatrix(const qvPhysicsObject* body)
{
    return body->sceneMatrix ? *body->sceneMatrix : body->physicsMatrix;
}

float Gravity() { return qv_V3_Length(qv_Env_GravityVector()); }

// Ignores case and stops at the fourth character or the terminator, so "ON" equals "on" but "only"
// does not.
bool TextIs(const qvHandlingValue& v, const char* s) { return strncasecmp(v.text, s, 4) == 0; }
void SetText(qvHandlingValue& v, const char* s)
{
    // All four bytes are cleared and at most three copied, so the last one stays a terminator.
    std::memset(v.text, 0, 4);
    std::memcpy(v.text, s, std::min<size_t>(std::strlen(s), 3));
}

// A zero inverse stands for an infinite mass or moment: an impulse then changes nothing on that
// axis, and a component of zero or less never divides. Run it after any change to the mass, the
// inertia or the no-translate flag, or the solver keeps working with the old values.
void RecomputeInverseInertia(qvPhysicsObject* body)
{
    const qvV3& i = body->inertia;
    body->inverseInertia = {i.x > 0 ? 1 / i.x : 0, i.y > 0 ? 1 / i.y : 0, i.z > 0 ? 1 / i.z : 0};
    body->inverseMass = body->mass > 0 && !(body->flags & QV_PHYS_NO_TRANSLATE) ? 1 / body->mass : 0;
}

} // namespace

// The body lump is preferred over the car's own lump. Null comes back for a null car, no lump or
// no physics, and callers here test for it before touching the body.
qvPhysicsObject* qv_Car_Body(const PhysicsCar* car)
{
    if (!car) return nullptr;
    QV::Lump* l = car->bodyLump ? car->bodyLump : car->lump;
    return l ? qv_DynLump_Physics(l) : nullptr;
}

bool qv_Car_IsBodyPart(const char* name)
{
    if (!name) return true;
    return !(strncasecmp(name, "LIT", 3) == 0 || strncasecmp(name, "spoiler", 7) == 0 || strcasecmp(name, "nose") == 0 ||
             strncasecmp(name, "flame", 5) == 0 || strncasecmp(name, "flare", 5) == 0);
}

// Sums the raw bits of each model's bounding box, wrapping at 32 bits, so a changed box shows up
// as a changed sum. Addition ignores order: swapping two lumps in the tree goes unnoticed, and
// lumps without a model add nothing. A null lump gives the bare 1234.
uint32_t qv_Lump_TreeChecksum(QV::Lump* lump)
{
    uint32_t sum = 1234;
    const auto add = [&sum](const QV::Lump* l) {
        const QV::Model* model = l->object ? l->object->GetModel() : nullptr;
        if (!model) return;
        uint32_t words[6];
        std::memcpy(words, &model->boxMin, 12);
        std::memcpy(words + 3, &model->boxMax, 12);
        for (uint32_t w : words) sum += w;
    };
    if (!lump) return sum;
    add(lump);
    // Depth first below the lump, never past it.
    QV::Lump* l = lump->child;
    // Walks without a stack by climbing parent pointers. With children A (holding A1) and B, the
    // order is A, A1, then up to A and across to B; from B the climb reaches the start lump and
    // the walk ends, leaving that lump's own siblings out.
    while (l) {
        add(l);
        if (l->child) {
            l = l->child;
            continue;
        }
        while (l != lump && !l->next) l = l->parent;
        l = l == lump ? nullptr : l->next;
    }
    return sum;
}

// Returns the number of roots, 0 or 2, with a double root given twice. The order depends on the
// branch: sorted ascending in the general case, but nearer zero first when 4ac is tiny beside b
// squared. Callers must not pass a and b both zero.
int qv_Solve_Quadratic(float a, float b, float c, float roots[2])
{
    const float disc = b * b - 4 * a * c;
    if (disc < 0) return 0;
    if (1000.0f * std::fabs(4 * a * c) < b * b) {
        const float small = (4.0f / 3.0f) * a * c * c / (b * b * b) - c / b;
        roots[0] = small;
        // The roots sum to -b / a, so the far one follows from the near one. When a is negligible
        // the equation is linear, and FLT_MAX stands for the root that has gone to infinity.
        roots[1] = std::fabs(a) <= 1e-10f * std::fabs(b) ? FLT_MAX : -b / a - small;
        return 2;
    }
    const float s = std::sqrt(disc);
    // Adding the square root with the sign of b avoids subtracting two nearly equal numbers; the
    // other root comes from the product c / a. For x² - 3x + 2, s is 1 and q is 2, giving 2 / 1 =
    // 2 and 2 / 2 = 1.
    const float q = -0.5f * (b + (b >= 0 ? s : -s));
    const float r0 = q / a, r1 = q != 0 ? c / q : r0;
    roots[0] = std::min(r0, r1);
    roots[1] = std::max(r0, r1);
    return 2;
}

// Gives the car a body and returns 0, or 30 on failure. A lump that already has physics is adopted
// as it stands, and the shape, mass and world arguments are then ignored.
int qv_Car_MakeBody(PhysicsCar* car, qvShape* shape, float m, qvDynWorld* world)
{
    if (!car || !car->lump) return 30;
    if (qv_DynLump_Physics(car->lump)) {
        car->bodyLump = car->lump;
        return 0;
    }
    if (!shape) return 30;
    auto* body = new qvDynSimpleObject;
    body->shape = shape; // the caller keeps the shape alive while the body lives
    if (shape == car->ownShape) car->ownBody = body;
    if (qv_DynObject_Attach(car->lump, body) != 0) {
        delete body;
        return 30;
    }
    car->bodyLump = car->lump;
    const qvBox& b = shape->bounds;
    const qvV3 d{b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z};
    // Moments of a solid box. A mass of 1250 in a box 2 wide, 1 high and 4 long gives about 1771
    // about x, 2083 about y and 521 about z.
    const qvV3 moments{m / 12 * (d.y * d.y + d.z * d.z), m / 12 * (d.x * d.x + d.z * d.z), m / 12 * (d.x * d.x + d.y * d.y)};
    qvV3 centre{(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2};
    // Lowers the centre of mass to a quarter of the box height, which makes the car harder to tip:
    // a box from 0 to 1.2 gets 0.3 instead of 0.6.
    centre.y = (b.min.y + centre.y) / 2;
    qv_DynObject_SetMassProperties(car->lump, m, 0, 0, &centre, &moments);
    if (world) qv_DynWorld_AddObject(world, car->lump, nullptr, nullptr, 0x55807);
    return 0;
}

// Builds a car with default handling and a body, or returns null. The values set here only have to
// serve until the handling block is applied, which replaces the grip, give, roll and wheel
// inertia.
PhysicsCar* qv_Car_Create(QV::Lump* lump, qvShape* shape)
{
    if (!lump) return nullptr;
    auto* car = new PhysicsCar{};
    car->engine = new CarEngine{};
    car->handling = new HandlingBlock{};
    for (float& r : car->rangeLimits) r = FLT_MAX;
    car->lump = lump;
    car->wheelCount = 4;
    // The car joins the list before its body is made, because qv_Car_Destroy refuses a car it
    // cannot find there.
    car->next = qv_CarList_HeadSlot();
    qv_CarList_HeadSlot() = car;
    qv_Handling_Defaults(*car->handling);
    // Marks the defaults as not yet applied; qv_Car_Prepare does that the first time it finds the
    // body active.
    car->handling->dirty = 1;
    car->wheelRadius = 0.3f;
    car->tyreHalfWidth = 0.1f;
    car->oldTraction = 1.0f;
    qv_CarEngine_Setup(car);
    car->restOffset = 0.2f;
    const qvV3 mounts[4] = {{-1, 0.2f, 2}, {1, 0.2f, 2}, {-1, 0.2f, -2}, {1, 0.2f, -2}};
    for (int i = 0; i < 4; ++i) car->mounts[i] = mounts[i];
    // A shape is built only when the caller gave none and there is no body to adopt. It then
    // belongs to the car, and the rest offset must be set by now because the builder takes it.
    if (!shape && !qv_DynLump_Physics(lump)) shape = car->ownShape = qv_Car_BodyShape(lump, car->restOffset);
    if (qv_Car_MakeBody(car, shape, 1250.0f, qv_DynWorld_Default()) != 0) {
        qv_Car_Destroy(car);
        return nullptr;
    }
    const uint8_t axle[4] = {0, 0, 1, 1}, steered[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        car->axle[i] = axle[i];
        car->steered[i] = steered[i];
        // With a rest offset of 0.2 the give is about 0.118 and the full extension about 0.318.
        // The probes start at the rest offset, so the springs do not begin with a jump.
        car->give[i] = car->restOffset / 1.7f;
        car->maxExtension[i] = car->restOffset + car->give[i];
        car->probe[i] = car->previousProbe[i] = car->restOffset;
        car->grip[i] = 1.5f;
        car->surface[i] = &qv_Tyre_DefaultSurface();
    }
    car->wheelInertia = 5 * car->wheelRadius * car->wheelRadius;
    const qvPhysicsObject* body = qv_Car_Body(car);
    // The two tests add up: a radius of 0.3 gives 0.45, a mass of 6000 doubles it to 0.9, and from
    // 30000 both factors apply, for 3.6.
    if (body && body->mass >= 6000) car->wheelInertia *= 2;
    if (body && body->mass >= 30000) car->wheelInertia *= 4;
    car->keepAwake = 1;
    car->rollFront = car->rollRear = 0.5f;
    return car;
}

// Unlinks the car and frees what it owns. A null car or one not in the list is logged and returns
// 1 with nothing freed, so the list decides whether a pointer is still a car.
int qv_Car_Destroy(PhysicsCar* car)
{
    PhysicsCar** link = &qv_CarList_HeadSlot();
    while (*link && *link != car) link = &(*link)->next;
    if (!car || !*link) {
        qv_ScriptLog_Printf("Dynamics Vehicle Missing Car: the car to remove is not in the car list");
        return 1;
    }
    *link = car->next;
    // Set only for a body built over the car's own shape; an adopted body, or one made from a
    // caller's shape, is not deleted here.
    if (car->ownBody) {
        // The body made from the model goes with the car, before the shape it collides with.
        if (qv_DynLump_Physics(car->lump) == car->ownBody) {
            qv_DynObject_Detach(car->lump);
        }
        delete static_cast<qvDynSimpleObject*>(car->ownBody);
    }
    if (car->ownShape) {
        car->ownShape->Clear();
        delete car->ownShape;
    }
    delete car->engine;
    delete car->handling;
    // These two run after the engine and the handling block are gone, so they must not read
    // either, and before the car itself goes, since they take it.
    qv_Car_FreeContactRecords(car);
    qv_Car_ClearProbeLumps(car);
    delete car;
    return 0;
}

// Finds how the weight divides over the four wheels from where the centre of mass lies between the
// mounts, then sets the spring and damper rates from those shares. The centre of mass and the
// gives must be final before the call. It overwrites the damper rates, so any scaling of them has
// to follow it.
void qv_Car_DeriveLoads(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    if (!body) return;
    // Bilinear weights u v, (1-u) v, u (1-v), (1-u)(1-v) of wheels 0..3 whose mount centre is the
    // centre of mass (x, z).
    const qvV3* p = car->mounts;
    const float cx = body->centreOfMass.x, cz = body->centreOfMass.z;
    // Point(u, v) = v (u p0 + (1-u) p1) + (1-v) (u p2 + (1-u) p3); solve for u from the cross
    // condition that eliminates v.
    const float ax = p[0].x - p[1].x, az = p[0].z - p[1].z; // front edge
    // When the front and rear edges are equal vectors, as on a rectangular wheel layout, their
    // difference is zero, the squared term vanishes and the linear case below solves for u.
    const float bx = p[2].x - p[3].x, bz = p[2].z - p[3].z; // rear edge
    const float fx = p[1].x - p[3].x, fz = p[1].z - p[3].z;
    const float gx = cx - p[3].x, gz = cz - p[3].z;
    // F(u) = p3 + u b + v (f + u (a - b)); G = F - p3 - u b.
    const float dx = ax - bx, dz = az - bz;
    // (g - u b) x (f + u d) = 0.
    const float qa = -(bx * dz - bz * dx);
    const float qb = gx * dz - gz * dx - (bx * fz - bz * fx);
    const float qc = gx * fz - gz * fx;
    // The middle is kept when neither equation gives an answer, for instance when mounts coincide.
    float u = 0.5f;
    float roots[2];
    if (std::fabs(qa) < 1e-12f) {
        if (std::fabs(qb) > 1e-12f) u = -qc / qb;
    } else if (qv_Solve_Quadratic(qa, qb, qc, roots) > 0) {
        // Takes the first root if it lies on the edge, with a little slack for rounding, otherwise
        // the second. The clamp below then pulls in whatever is still outside.
        u = (roots[0] >= -1e-4f && roots[0] <= 1.0001f) ? roots[0] : roots[1];
    }
    u = std::clamp(u, 0.0f, 1.0f);
    const float ex = fx + u * dx, ez = fz + u * dz;
    const float e2 = ex * ex + ez * ez;
    // Projects onto the line between the edges instead of dividing by one component, which could
    // be zero for some layouts. Clamping u and v keeps each share from going negative when the
    // centre of mass lies outside the wheels.
    float v = e2 > 0 ? ((gx - u * bx) * ex + (gz - u * bz) * ez) / e2 : 0.5f;
    if (v < 0) v = 0;
    v = std::min(v, 1.0f);
    // With mounts at x ±1 and z ±2 and the centre at x 0, z 1, u is 0.5 and v is 0.75: the front
    // wheels take 0.375 each and the rear 0.125 each.
    float w[4] = {u * v, (1 - u) * v, u * (1 - v), (1 - u) * (1 - v)};
    const float sum = w[0] + w[1] + w[2] + w[3];
    const float g = Gravity(), m = body->mass;
    for (int i = 0; i < 4; ++i) {
        car->loadFraction[i] = sum > 0 ? w[i] / sum : 0.25f;
        const float give = std::max(car->give[i], 1e-6f);
        // Under its static share of the weight a spring compresses by exactly its give. The damper
        // rate comes to half of critical damping, since critical is 2 m sqrt(g / give) for this
        // spring; the suspension damping row multiplies it afterwards. The floor on the give
        // avoids dividing by zero.
        car->springRate[i] = m * car->loadFraction[i] * g / give;
        car->damperRate[i] = m * car->loadFraction[i] * std::sqrt(g) / std::sqrt(give);
    }
    float fr = 0;
    qvV3 centre{};
    for (int i = 0; i < 4; ++i)
        if (!car->steered[i]) {
            fr += car->loadFraction[i];
            centre = qvV3{centre.x + p[i].x * car->loadFraction[i], centre.y + p[i].y * car->loadFraction[i],
                          centre.z + p[i].z * car->loadFraction[i]};
        }
    // The load-weighted mean of the unsteered mounts; with no such wheel, or none carrying load,
    // it stays at the origin.
    if (fr > 0) centre = qvV3{centre.x / fr, centre.y / fr, centre.z / fr};
    car->rearCentre = centre;
    // Decided once and then kept. qv_Car_ApplyHandling has already made the sign nonzero, so this
    // matters only for a call from elsewhere.
    if (car->forwardSign == 0) car->forwardSign = centre.z <= p[0].z ? 1.0f : -1.0f;
    // The collision box reaches down to the wheels.
    float lowest = body->collisionBox.min.y;
    // Starts from the present bottom, so the box only grows downwards: a later, shorter suspension
    // does not raise it again.
    for (int i = 0; i < 4; ++i) lowest = std::min(lowest, p[i].y - car->maxExtension[i]);
    body->collisionBox.min.y = lowest;
    body->explicitParameters |= 1u << 13;
    RecomputeInverseInertia(body);
}

// Copies the handling rows into the car, its body and its engine. It can be run again whenever the
// block is marked dirty. The sequence matters: gives and centre of mass first, then the loads
// derived from them, then the damping factor, and the drive weights before the drive inertia.
void qv_Car_ApplyHandling(PhysicsCar* car, HandlingBlock* block)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    block->dirty = 0;
    const auto r = [&](int row) { return block->rows[row].f; };
    for (int i = 0; i < 4; ++i) {
        // Front and rear rows are chosen by whether the wheel steers, not by its index.
        const bool front = car->steered[i];
        car->grip[i] = front ? r(HR_FrontGrip) : r(HR_RearGrip);
        car->give[i] = front ? r(HR_FrontSuspGive) : r(HR_RearSuspGive);
        car->maxExtension[i] = car->give[i] + car->restOffset;
    }
    car->tractionFactor = r(HR_TractionFactor);
    car->rollFront = r(HR_FrontRoll);
    car->rollRear = r(HR_RearRoll);
    car->brakeBalance = r(HR_BrakeBalance);
    car->downForceFront = r(HR_FrontDownForce);
    car->downForceRear = r(HR_RearDownForce);
    if (body) {
        body->centreOfMass.y = r(HR_CMposY);
        // The unscaled inertia is remembered on the first run so the multiplier does not compound:
        // 2000 with 1.5 gives 3000 each time, not 4500 on the second.
        if (car->baseYawInertia == 0) car->baseYawInertia = body->inertia.y;
        body->inertia.y = r(HR_MomentOfInertiaMultiplier) * car->baseYawInertia;
        RecomputeInverseInertia(body);
    }
    // Half m r², the moment of a solid disc: a wheel mass of 10 and a radius of 0.3 give 0.45.
    car->wheelInertia = car->wheelRadius * car->wheelRadius * r(HR_WheelMass) * 0.5f;
    for (int i = 0; i < 4; ++i) {
        car->criticalTan[i] = std::tan((car->steered[i] ? r(HR_FrontCriticalAngle) : r(HR_RearCriticalAngle)) * kDegToRad);
        car->rollingResistance[i] = r(HR_RollingResistance);
    }
    if (car->forwardSign == 0) car->forwardSign = 1;
    const float z0 = car->mounts[0].z, z2 = car->mounts[2].z;
    // The row is a fraction of half the wheelbase, measured from the midpoint. With axles at z 2
    // and -2 and a forward sign of 1, 0.5 puts the centre at z 1. It must be set before the loads
    // are derived.
    if (body) body->centreOfMass.z = ((z0 + z2) * 0.5f + std::fabs(z0 - z2) * r(HR_CMposZ) * 0.5f) * car->forwardSign;
    qv_Car_DeriveLoads(car);
    for (int i = 0; i < 4; ++i) car->damperRate[i] *= r(HR_SuspDamping);
    const float length = std::fabs(z0 - z2);
    // Curvature is one over the turning radius: 30 degrees on a wheelbase of 4 gives 0.577 / 4 =
    // 0.144, a radius of about 6.9. Coinciding axles give 0, so such a car cannot steer.
    car->maxCurvature = length > 0 ? std::tan(r(HR_MaxSteeringAngle) * kDegToRad) / length : 0;
    car->drag = r(HR_DragCoefficient);
    car->driveWeightSq = 0;
    for (int i = 0; i < 4; ++i) {
        // The split is the percentage sent to the unsteered wheels: 100 gives them 0.5 each and
        // the steered ones 0, while 50 gives all four 0.25. The sum of squares is then 0.5 or
        // 0.25.
        car->driveWeight[i] = car->steered[i] ? 0.5f - r(HR_TorqueSplit) * 0.005f : r(HR_TorqueSplit) * 0.005f;
        car->driveWeightSq += car->driveWeight[i] * car->driveWeight[i];
    }
    car->lsdFront = r(HR_LSDThresholdF);
    car->lsdRear = r(HR_LSDThresholdR);
    car->lsdMid = r(HR_LSDThresholdM);
    // Text rows.
    qvHandlingValue& old = block->rows[HR_OldWheelModel];
    // Empty text rows get their default written back into the block, so later readers see the
    // value in use.
    if (old.text[0] == 0) SetText(old, "off");
    if (TextIs(old, "on"))
        car->options |= QV_CAR_OLD_WHEEL_MODEL;
    else
        car->options &= ~uint32_t(QV_CAR_OLD_WHEEL_MODEL);
    qvHandlingValue& bump = block->rows[HR_BumpSteer];
    if (bump.f == 1.0f) SetText(bump, "on");
    else if (bump.f == 0.0f) SetText(bump, "off");
    if (block->rows[HR_GearBox].text[0] == 0) SetText(block->rows[HR_GearBox], "A");
    if (block->rows[HR_LimitRevs].text[0] == 0) SetText(block->rows[HR_LimitRevs], "off");
    // The engine.
    CarEngine* e = car->engine;
    e->engineOn = TextIs(block->rows[HR_Engine], "on");
    e->redLine = r(HR_RedLine);
    // Revolutions per minute to radians per second, 2 pi / 60: 6000 becomes about 628.
    e->redLineW = e->redLine * 0.10471976f;
    e->maxRevs = r(HR_MaxRevs);
    e->engineMI = r(HR_EngineMI);
    // The wheels alone already amount to this inertia at the drive shaft, and VehicleSimulation
    // subtracts them from the drive inertia. The margin keeps the remainder positive: a wheel
    // inertia of 0.45 with a square sum of 0.25 gives 1.8, and the floor is 1.806.
    const float floorInertia = car->driveWeightSq > 0 ? 1.0034f * car->wheelInertia / car->driveWeightSq : 0;
    e->driveMI = car->driveInertia = std::max(r(HR_DriveMI), floorInertia);
    // The friction rows are per unit of inertia, so scaling them here means a heavier engine does
    // not slow down less for the same rows.
    e->engineFriction[0] = r(HR_ConstantEngineFriction) * e->engineMI;
    e->engineFriction[1] = r(HR_LinearEngineFriction) * e->engineMI;
    e->engineFriction[2] = r(HR_QuadraticEngineFriction) * e->engineMI;
    e->driveFriction[0] = r(HR_ConstantDriveFriction) * r(HR_DriveMI);
    e->driveFriction[1] = r(HR_LinearDriveFriction) * r(HR_DriveMI);
    e->driveFriction[2] = r(HR_QuadraticDriveFriction) * r(HR_DriveMI);
    e->numGears = int(std::lround(r(HR_NumGears)));
    e->limitRevs = TextIs(block->rows[HR_LimitRevs], "on");
    qv_CarEngine_MaxPower(e);
    // A zero ratio falls back to 1 instead of dividing by zero; a ratio of 4 gives 0.25.
    e->inverseFinalDrive = r(HR_FinalDrive) != 0 ? 1.0f / r(HR_FinalDrive) : 1.0f;
}

// A null body or one without a cache is not fresh. Otherwise both the cache's own flag and its
// face list must hold, as either can lapse alone.
bool qv_Car_WorldCacheFresh(const qvPhysicsObject* body)
{
    const qvDynFaceCache* c = body ? body->faceCache : nullptr;
    if (!c) return false;
    // A cache of its own faces (no store behind its list) is its owner's to keep.
    if (!c->list || !c->list->store) return true;
    return c->valid && qv_DynFaceList_IsValid(*c->list);
}

void qv_Car_RefreshWorldCache(QV::Lump* lump)
{
    qvPhysicsObject* body = lump ? qv_DynLump_Physics(lump) : nullptr;
    if (!body || !body->workspace || qv_Car_WorldCacheFresh(body)) return;
    qv_Phys_PlaceWorldCache(*body->workspace, body);
}

// First half of a step: applies changed handling, wakes the body if allowed and probes the ground.
// The flag set at the end makes a second call do nothing until qv_Car_Step clears it.
void qv_Car_Prepare(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    if (!body || car->steppedThisFrame || body->activity == 0) return;
    if (car->handling->dirty) qv_Car_ApplyHandling(car, car->handling);
    // Handling has been applied by now even for a resting body, so a change made while the car
    // sleeps is not lost.
    if (body->resting) {
        if (!car->keepAwake) return;
        body->resting = 0;
    }
    qv_Car_RefreshWorldCache(car->bodyLump ? car->bodyLump : car->lump);
    qv_Car_ProbeWheels(car);
    car->steppedThisFrame = 1;
}

// Second half of a step. The flag is cleared before the early return, so a resting car can be
// prepared again. The local velocity is refreshed before the driver input runs, and the sleep test
// comes after the forces and the engine so that it judges the velocities this step produced.
void qv_Car_Step(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    car->steppedThisFrame = 0;
    if (!body || body->resting) return;
    qv_M33_MulV3(BodyMatrix(body), body->velocity, body->localVelocity);
    qv_Car_DriverInput(car);
    VehicleSimulation(car);
    qv_CarEngine_Step(car, QV_CAR_STEP);
    qv_CarEngine_AutoShift(car);
    qv_Car_SleepTest(car);
    if (car == qv_CarList_FindCurrent()) qv_TyreGraph_Step(car);
}

void qv_Car_PrepareAndStep(PhysicsCar* car)
{
    qv_Car_Prepare(car);
    qv_Car_Step(car);
}

// Counts quiet calls in a row, up to 4; one failed condition starts again from 0. The limits are
// loose, a speed of 0.5 and a turn rate of about 0.22, because qv_Car_SleepTest applies tighter
// ones.
void qv_Car_CountStationary(PhysicsCar* car)
{
    const qvPhysicsObject* body = qv_Car_Body(car);
    const int k = car->sleepCounter;
    car->sleepCounter = 0;
    if (!body || car->throttle != 0 || car->brake != 0) return;
    const CarEngine* e = car->engine;
    // An open engine throttle counts as driving only with the clutch engaged and a gear other than
    // 0.
    if (e->appliedThrottle >= 0.1f && !car->clutchDown && e->gear != 0) return;
    if (qv_V3_LengthSq(body->velocity) >= 0.25f || qv_V3_LengthSq(body->angularVelocity) >= 0.05f) return;
    // In a contact group with other bodies (a ring holding more than the car): another heads it.
    if (body->nextInRing && body->nextInRing != body) return;
    car->sleepCounter = k <= 3 ? k + 1 : k;
}

// Returns 0 when the test is not yet due or when the car was stopped, and 1 to 7 for the condition
// that kept it moving. Passing always clears the velocities, but the body is put to sleep only
// without the keep-awake byte.
int qv_Car_SleepTest(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    if (!body || car->sleepCounter <= 3) return 0;
    const int remembered = car->sleepCounter;
    // Assumes failure: from 2 it takes two more quiet counts to reach 4 and test again. A pass
    // restores the old count.
    car->sleepCounter = 2;
    const CarEngine* e = car->engine;
    const qvV3& v = body->velocity;
    if (car->throttle != 0 || car->brake != 0) return 1;
    if (e->appliedThrottle >= 0.1f && !car->clutchDown && e->gear != 0) return 2;
    if (v.x * v.x + v.z * v.z >= 0.01f) return 3;
    if (v.y < -0.1f || v.y > 0.15f) return 4;
    // The velocities are stopped below, so a speed along the body's up axis (the springs' axis) is
    // the suspension still moving: stopping it would hold the body wherever it stood (a tenth of
    // the give low on its springs). The body is stopped once a step's support meets its weight to
    // a tenth of a percent; a creep along a slope is not the springs' and is stopped as before.
    if (std::fabs(qv_V3_Dot(v, BodyMatrix(body).Y)) > QV_CAR_SETTLED_SPEED) return 4;
    if (qv_V3_LengthSq(body->angularVelocity) > 0.05f) return 5;
    if (car->wheelsOnGround < 3) return 6;
    // A moving contact means the ground itself moves, and stopping the car would leave it behind.
    if (car->contactVelocities)
        for (int i = 0; i < 4; ++i)
            if (qv_V3_LengthSq(car->contactVelocities[i]) != 0) return 7;
    car->sleepCounter = remembered;
    body->velocity = {};
    body->angularVelocity = {};
    if (car->keepAwake) return 0;
    // A car standing on another body stays awake to go with it.
    for (int i = 0; i < 4; ++i)
        if (car->load[i] != 0 && car->contactRecord[i] && car->groundFace[i] && car->groundFace[i]->sourceLump &&
            qv_DynLump_Physics(car->groundFace[i]->sourceLump))
            return 0;
    qv_DynObject_SetAsleep(true, car->lump);
    body->pendingAttributes |= QV_DYN_MOTION_MASK; // the stopped placement and velocities go out
    for (float& s : car->spin) s = 0;
    return 0;
}

// Tests the body's origin, not its centre of mass, against the plane of each wheel's ground face;
// wheels without a face are skipped.
bool qv_Car_BelowGround(const PhysicsCar* car)
{
    const qvPhysicsObject* body = qv_Car_Body(car);
    if (!body) return false;
    const qvV3& p = BodyMatrix(body).P;
    for (const qvDynFace* f : car->groundFace)
        if (f && qv_V3_Dot(f->n, p) - f->offset < 0) return true;
    return false;
}

// Updates the lean from this step's sideways tyre impulses; VehicleSimulation applies it on the
// next step. The total is capped by what the larger of the two centripetal rows would allow in one
// step.
void qv_Car_UpdateLean(PhysicsCar* car)
{
    const qvPhysicsObject* body = qv_Car_Body(car);
    if (!body) return;
    float L = 0;
    for (float m : car->lateralTyreImpulse) L += m;
    const float cap = body->mass * std::max(Row(car, HR_ST_CentripetalAcc), Row(car, HR_ST_PowerSlideCentripetalAcc)) *
                      QV_CAR_STEP * 0.7071f;
    L = std::clamp(L, -cap, cap);
    float& lean = car->leanState;
    if (L * lean >= 0) {
        float target = L * body->centreOfMass.y * body->inverseInertia.z;
        const float forward = qv_Car_ForwardSpeed(car);
        if (car->throttle == 0 && forward > 0) target *= 0.5f;
        if (car->brake == 0 && forward < 0) target *= 0.5f;
        // Lean builds up gradually but drops at once: from 0 towards a target of 1 it goes 0.2,
        // 0.36, 0.488, while a smaller target is taken over directly.
        if (std::fabs(lean) <= std::fabs(target)) target = 0.2f * target + 0.8f * lean;
        lean = target;
    } else {
        lean = 0;
    }
    // The target has the opposite sign to the impulse when the centre of mass lies below the
    // body's origin; such a lean is dropped.
    if (lean * L < 0) lean = 0;
}

// Applies one step of forces to the car. Drag and down force change the world velocity, which is
// then turned into the local one; support and tyres follow, and the last conversion rebuilds the
// world velocity from the local. A change made to the world velocity alone after the support stage
// is therefore overwritten.
void VehicleSimulation(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    if (!body) return;
    const qvM34& m = BodyMatrix(body);
    const float g = Gravity();
    car->driveReaction = car->driveReaction2 = 0;
    car->startVelocity = body->velocity;
    // The velocity a step of free fall would leave, taking gravity along world -y whatever way the
    // gravity vector points.
    car->startVelocity.y -= g * QV_CAR_STEP;
    const float extra = car->driveInertia - (car->driveWeightSq > 0 ? car->wheelInertia / car->driveWeightSq : 0);
    car->inverseExtraInertia = extra > 0 ? 1 / extra : 0;
    // Aerodynamics: drag, and down force while a wheel stands on the ground.
    if (body->mass > 0) {
        const float speed = qv_V3_Length(body->velocity);
        // One factor for all axes keeps the direction. The loss grows with the square of speed: a
        // drag of 0.5 at speed 40 and mass 1250 slows the car by 0.5 * 0.81 * 1600 / 1250, about
        // 0.52 per second.
        const float k = 1 - car->drag * 0.81f * speed * QV_CAR_STEP / body->mass;
        body->velocity = qvV3{body->velocity.x * k, body->velocity.y * k, body->velocity.z * k};
    }
    const bool onGround = car->groundFace[0] || car->groundFace[1] || car->groundFace[2] || car->groundFace[3];
    if (car->downForceFront + car->downForceRear != 0 && onGround) {
        const float horizontal = std::sqrt(body->velocity.x * body->velocity.x + body->velocity.z * body->velocity.z);
        const float s = std::min(horizontal, 50.0f);
        float compressed = 0, gives = 0;
        for (int i = 0; i < 4; ++i) {
            // Extension less give is the rest offset, so this is how far the wheel is pushed in
            // beyond it: a probe of 0.15 against 0.2 counts 0.05. Down force follows the share of
            // the total give, and a car at its rest offset gets none.
            compressed += std::clamp(car->maxExtension[i] - car->give[i] - car->probe[i], 0.0f, car->give[i]);
            gives += car->give[i];
        }
        if (gives > 0) {
            // Since 0.02 is 1 / 50, the speed part rises in a straight line and stays at 1 from a
            // speed of 50.
            const float f = compressed / gives * s * 0.02f * QV_CAR_STEP;
            const float push = body->inverseMass * f * 10 * (car->downForceFront + car->downForceRear);
            body->velocity = qvV3{body->velocity.x - m.Y.x * push, body->velocity.y - m.Y.y * push, body->velocity.z - m.Y.z * push};
            const float cz = body->centreOfMass.z;
            body->angularVelocity.x -= f * ((car->mounts[0].z - cz) * car->downForceFront + (car->mounts[2].z - cz) * car->downForceRear) *
                                       car->forwardSign * 10 * body->inverseInertia.x;
        }
    }
    qv_M33_MulV3(m, body->velocity, body->localVelocity);
    if (car->options & QV_CAR_EXACT_SUPPORT)
        qv_Car_SupportExact(car);
    else if (car->options & QV_CAR_SPRINGS)
        qv_Car_SupportSprings(car);
    else
        qv_Car_SupportDefault(car);
    const auto rollCorrection = [&] {
        const float rollSine = m.X.y;
        float& roll = body->angularVelocity.z;
        // A spring and damper pulling the roll angle to zero. The damping factor is twice the
        // square root of the stiffness, which is critical damping, so the body returns without
        // swinging. The clamp keeps rounding from taking the sine outside asin's range.
        roll += (std::asin(std::clamp(rollSine, -1.0f, 1.0f)) * -120.90267f - roll * 21.99115f) * QV_CAR_STEP;
    };
    if (Row(car, HR_StabilityFactorX) == 0) rollCorrection();
    const float leanAmount = Row(car, HR_LeanAmount);
    if (leanAmount != 0) {
        const bool front = car->probe[0] < car->maxExtension[0] || car->probe[1] < car->maxExtension[1];
        const bool rear = car->probe[2] < car->maxExtension[2] || car->probe[3] < car->maxExtension[3];
        // A car touching with one axle only counts as standing if its origin is still above the
        // ground planes, which rules out one that has tipped through them.
        const bool standing = (front && rear) || ((front || rear) && !qv_Car_BelowGround(car));
        if (standing && Row(car, HR_StabilityFactorX) == 0) rollCorrection();
        const bool powersliding = (car->options & QV_CAR_SIMPLE_TYRES) && car->lockFront != 0;
        const float steer = car->steerRight - car->steerLeft;
        // Outside a powerslide the lean survives only while the steering has the opposite sign;
        // centred steering clears it too.
        if (!powersliding && ((car->leanState > 0 && steer >= 0) || (car->leanState < 0 && steer <= 0))) car->leanState = 0;
        if (standing) body->angularVelocity.z += car->leanState * leanAmount;
    }
    // Keep the body from resting while it drives or flies with the keep-awake byte.
    if (car->wheelsOnGround > 0 || car->keepAwake) body->resting = 0;
    if (!(car->options & (QV_CAR_SIMPLE_TYRES | QV_CAR_OLD_WHEEL_MODEL))) qv_Car_LockDriveShaft(car);
    if (car->options & QV_CAR_NO_WHEEL_FORCES) {
        for (int i = 0; i < 4; ++i) car->lateralTyreImpulse[i] = car->tractionLimit[i] = 0;
        car->slideFront = car->slideRear = 0;
    } else if (car->wheelsOnGround > 0) {
        qv_Car_TractionLimits(car);
        if (car->options & QV_CAR_SIMPLE_TYRES) {
            // The simple tyres work on the world velocity the support left, and set both.
            qv_V3_MulRowM33(m, body->localVelocity, body->velocity);
            qv_Car_TyresSimple(car);
        } else if (car->options & QV_CAR_OLD_WHEEL_MODEL) {
            qv_Car_TyresOld(car);
        } else {
            qv_Car_TyresDefault(car);
        }
    } else if (car->options & (QV_CAR_SIMPLE_TYRES | QV_CAR_OLD_WHEEL_MODEL)) {
        for (int i = 0; i < 4; ++i) car->lateralTyreImpulse[i] = car->tractionLimit[i] = 0;
        car->slideFront = car->slideRear = 0;
        if (car->options & QV_CAR_SIMPLE_TYRES) {
            qv_V3_MulRowM33(m, body->localVelocity, body->velocity);
            qv_Car_SimpleAirControl(car);
        }
        if (car->options & QV_CAR_FREEWHEEL) {
            float& s0 = car->spin[0];
            // Spin fades by 0.25 a step and stops at zero without crossing it. All four wheels
            // share the first one's value, and the engine's angular speed is kept in step with its
            // rpm.
            s0 = s0 > 0 ? std::max(0.0f, s0 - 0.25f) : std::min(0.0f, s0 + 0.25f);
            car->spin[1] = car->spin[2] = car->spin[3] = s0;
            car->engine->rpm = std::max(0.0f, car->engine->rpm - 50);
            car->engine->w = car->engine->rpm * 0.10471976f;
        }
    } else {
        car->slideFront = car->slideRear = 0;
        for (float& t : car->tractionLimit) t = 0;
        if (car->wheelInertia > 0 && car->wheelRadius > 0) {
            if (car->handbrake != 0) {
                // The spin the handbrake removes is handed to the drive shaft as a reaction,
                // weighted by each wheel's share of the drive. It must be read before the spins
                // are cleared.
                car->driveReaction = -((car->driveWeight[2] * car->spin[2] + car->driveWeight[3] * car->spin[3]) * car->wheelInertia) /
                                     (car->wheelRadius * QV_CAR_STEP);
                car->spin[2] = car->spin[3] = 0;
            }
            for (int i = 0; i < 4; ++i) {
                const float before = car->spin[i];
                float k = (std::fabs(car->brakeForce[i]) * car->wheelRadius + 5) * (before >= 0 ? 1.0f : -1.0f) * QV_CAR_STEP;
                car->spin[i] -= k / car->wheelInertia;
                if ((before > 0 && car->spin[i] < 0) || (before < 0 && car->spin[i] > 0)) {
                    // When the brake would carry a wheel past zero, the impulse is cut to what
                    // stopping it took: spin 1, inertia 0.45 and impulse 0.9 overshoot to -1, and
                    // 0.9 - 0.45 leaves 0.45. Without this the drive shaft would receive too much
                    // reaction.
                    k += car->spin[i] * car->wheelInertia;
                    car->spin[i] = 0;
                }
                if (car->driveWeightSq > 0)
                    car->driveReaction += k * car->driveWeight[i] /
                                          (car->wheelInertia * car->wheelRadius * car->driveWeightSq * QV_CAR_STEP);
            }
            qv_Car_CoupleDriveShaft(car);
        }
    }
    qv_V3_MulRowM33(m, body->localVelocity, body->velocity);
    if (leanAmount != 0) qv_Car_UpdateLean(car);
}
