// Wheel probes against the body's collision faces, driver input and digital steering.
#include "engine/dynamics/vehicle/PhysicsCar.h"

#include "engine/dynamics/Accessories.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Membership.h"
#include "engine/maths/Matrix.h"
#include "engine/maths/Shape.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/render/Material.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

float Row(const PhysicsCar* car, int r) { return car->handling->rows[r].f; }

// qv_Car_ProbeWheels takes both the mount points and the down direction from this one matrix, so
// rays and wheels stay together.
const qvM34& BodyMatrix(const qvPhysicsObject* body)
{
    return body->sceneMatrix ? *body->sceneMatrix : body->physicsMatrix;
}

// The distance along dir (unit) from p to the triangle, or -1 for a miss.
float RayTriangle(const qvV3& p, const qvV3& dir, const qvDynFace& f)
{
    const float denom = qv_V3_Dot(f.n, dir);
    if (std::fabs(denom) < 1e-12f) return -1;
    // A positive denom means the ray runs with the normal and meets the back of the face, which
    // counts only if the face is double-sided.
    if (denom > 0 && !(f.flags & QV_FACE_DOUBLE_SIDED)) return -1;
    const float t = (f.offset - qv_V3_Dot(f.n, p)) / denom;
    if (t < 0) return -1;
    const qvV3 hit{p.x + dir.x * t, p.y + dir.y * t, p.z + dir.z * t};
    for (int k = 0; k < 3; ++k) {
        const qvV3& a = f.p[k];
        const qvV3& b = f.p[(k + 1) % 3];
        qvV3 e, h, c;
        qv_V3_Sub(b, a, e);
        qv_V3_Sub(hit, a, h);
        qv_V3_Cross(e, h, c);
        // A point inside lies on the normal's side of all three edges. The small tolerance keeps
        // hits right on an edge, so rounding does not open a gap between neighbouring triangles.
        if (qv_V3_Dot(c, f.n) < -1e-6f) return -1;
    }
    return t;
}

} // namespace

// Takes x/p less its nearest whole number, wraps that into 0 to 1, doubles it and folds the upper
// half back. For x = 0.75 and p = 1 the steps are -0.25, 0.75, 1.5 and 0.5. A zero period gives a
// flat wave.
float qv_Tri_Wave(float x, float p)
{
    if (p == 0) return 0;
    float f = x / p - std::round(x / p);
    if (f < 0) f += 1;
    f *= 2;
    if (f > 1) f = 2 - f;
    return f;
}

void qv_Car_ProbeFaces(PhysicsCar* car, const qvV3 points[4], const qvV3& down, const qvDynFace* faces, int count)
{
    float hitX[4]{}, hitZ[4]{};
    car->wheelsOnGround = 0;
    for (int i = 0; i < 4; ++i) {
        car->probe[i] = 2.0f;
        car->groundFace[i] = nullptr;
        car->contactRecord[i] = nullptr;
    }
    for (int f = 0; f < count; ++f) {
        const qvDynFace& face = faces[f];
        if ((face.flags & QV_FACE_IGNORED) && !(car->options & QV_CAR_HIT_NO_WHEEL_FACES)) continue;
        for (int i = 0; i < 4; ++i) {
            const float t = RayTriangle(points[i], down, face);
            // The range is widened by the size of the probe offset, because the offset is added
            // after the search and may bring a slightly distant hit back within the extension.
            if (t < 0 || t >= car->probe[i] || t >= car->maxExtension[i] + std::fabs(car->probeOffset[i])) continue;
            // Keeps a nearer second hit from counting the wheel again. With an extension of 0.3,
            // hits at 0.32, 0.25 and 0.2 raise wheelsOnGround once, at 0.25.
            const bool first = car->probe[i] >= car->maxExtension[i];
            car->probe[i] = t;
            if (first && t < car->maxExtension[i]) ++car->wheelsOnGround;
            car->groundFace[i] = &face;
            hitX[i] = points[i].x + down.x * t;
            hitZ[i] = points[i].z + down.z * t;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (car->probe[i] >= 2.0f) continue;
        // The ground's own tyre properties: those of its render material's physics material.
        const qvDynFace* ground = car->groundFace[i];
        const QV::Material* material = ground ? ground->renderMaterial : nullptr;
        const TyreSurfaceProperties* s = material ? qv_PhysMaterial_TyreProperties(int(material->substance)) : nullptr;
        if (!s) s = &qv_Tyre_DefaultSurface();
        car->surface[i] = s;
        // Bumps are the product of two waves along world x and z. With magnitude 0.02, wavelength
        // 1 and a hit at x = 0.5, z = 0.25 the waves are 1 and 0.5, which adds 0.01.
        if (s->bumpMagnitude != 0)
            car->probe[i] += qv_Tri_Wave(hitX[i], s->bumpWavelength) * s->bumpMagnitude * qv_Tri_Wave(hitZ[i], s->bumpWavelength);
        car->probe[i] += car->probeOffset[i];
    }
}

// Holds a face made up from an object contact, so that groundFace can point to it as it does to a
// static face. The car owns an array of four, one per wheel, allocated on the first object contact
// and reused until qv_Car_FreeContactRecords.
struct qvCarContactRecord {
    qvDynFace face;
    qvPhysicsObject* object = nullptr;
};

void qv_Car_FreeContactRecords(PhysicsCar* car)
{
    delete[] car->contactRecords;
    car->contactRecords = nullptr;
}

namespace {

// Walks a list of siblings and recurses into their children, even if the parent is the car itself
// or lies outside the region. The shared nearbyCount ends the walk at each depth once the array is
// full.
void GatherFrom(PhysicsCar* car, QV::Lump* lump, const qvPhysicsObject* own, const qvBox& region)
{
    for (; lump && car->nearbyCount < QV_CAR_NEARBY_MAX;) {
        qvPhysicsObject* b = qv_DynLump_Physics(lump);
        // The link to the next sibling is read from the physics object, so a lump without one ends
        // this list.
        if (!b) return;
        if (b != own && b->shape && b->shape->first && qv_BBox_Overlap(b->box, region))
            car->nearby[car->nearbyCount++] = b;
        if (b->firstChildLump) GatherFrom(car, b->firstChildLump, own, region);
        lump = b->nextLump;
    }
}

} // namespace

void qv_Car_GatherNearby(PhysicsCar* car, const qvV3 points[4], const qvV3& down)
{
    car->nearbyCount = 0;
    const qvPhysicsObject* body = qv_Car_Body(car);
    if (!body || !body->world) return;
    // Starts from a real point, so the box does not stretch to the world's origin, and grows
    // around both ends of the 2-unit rays. Mounts at height 1 probing straight down give heights
    // from -1 to 1.
    qvBox region{points[0], points[0]};
    for (int i = 0; i < 4; ++i)
        for (float t : {0.0f, 2.0f}) {
            const qvV3 p{points[i].x + down.x * t, points[i].y + down.y * t, points[i].z + down.z * t};
            region.min = qvV3{std::min(region.min.x, p.x), std::min(region.min.y, p.y), std::min(region.min.z, p.z)};
            region.max = qvV3{std::max(region.max.x, p.x), std::max(region.max.y, p.y), std::max(region.max.z, p.z)};
        }
    GatherFrom(car, body->world->firstLump, body, region);
}

// Casts the wheel rays against the object's shape elements and takes over those wheels for which
// it is nearer than what was found before. Returns true if it took at least one; an empty shape or
// a matrix that cannot be inverted changes nothing.
bool qv_Car_ProbeObject(PhysicsCar* car, qvPhysicsObject* object, const qvV3 points[4], const qvV3& down)
{
    if (!object || !object->shape || !object->shape->first) return false;
    const qvM34& m = object->physicsMatrix;
    qvM34 inverse;
    if (!qv_M34_Invert(m, inverse)) return false;
    bool first = true;
    for (int i = 0; i < 4; ++i) {
        qvV3 start, delta;
        qv_M34_TransformPoint(inverse, points[i], start);
        qv_M33_MulV3(inverse, qvV3{down.x * 2, down.y * 2, down.z * 2}, delta);
        float best = 2.0f;
        qvV3 point{}, normal{};
        for (const qvForm* f = object->shape->first; f; f = f->next) {
            float fraction = 0;
            qvV3 p, n;
            // The ray is two units long, so the fraction travelled is doubled to get a distance:
            // 0.1 becomes 0.2. The smallest one is the first element met.
            if (object->shape->IntersectElement(start, delta, 0, fraction, *f, p, n) > 0 && fraction * 2 < best) {
                best = fraction * 2;
                point = p;
                normal = n;
            }
        }
        // The static faces' distances carry the probe offset already.
        const float distance = best + car->probeOffset[i];
        if (best >= 2.0f || distance >= car->probe[i]) continue;
        if (!car->contactRecords) car->contactRecords = new qvCarContactRecord[4];
        qvCarContactRecord& r = car->contactRecords[i];
        r.object = object;
        r.face = qvDynFace{};
        r.face.sourceLump = object->lump;
        r.face.faceIndex = -1;
        // World space, as the static faces: the support and tyre models read world planes.
        qvV3 worldPoint;
        qv_M34_TransformPoint(m, point, worldPoint);
        qv_M33_MulV3(m, normal, r.face.n);
        // The plane goes through the contact point and the three corners collapse onto it, so the
        // record has a usable normal and offset but no area.
        r.face.offset = qv_V3_Dot(r.face.n, worldPoint);
        for (qvV3& corner : r.face.p) corner = worldPoint;
        car->probe[i] = distance;
        car->groundFace[i] = &r.face;
        car->contactRecord[i] = &r;
        car->surface[i] = &qv_Tyre_DefaultSurface();
        // Runs at the first wheel the object takes, so a body under four wheels gets one
        // OnWheelContact call.
        if (first) {
            first = false;
            if (object->lump)
                if (qvIDynInstance* instance = qv_DynAccessory_Instance(object->lump))
                    instance->OnWheelContact(object->lump, car);
            // qv_Car_ProbeWheels clears this pointer beforehand, so null means no object was hit
            // yet in this probe. Zeroing the buffer again for a later object would wipe the
            // velocities of wheels already taken.
            if (!car->contactVelocities) {
                for (qvV3& v : car->contactVelocityBuffer) v = {};
                car->contactVelocities = car->contactVelocityBuffer;
            }
        }
        // The contact point's velocity: the object's own plus its spin about its centre of mass.
        const qvV3 arm{point.x - object->centreOfMass.x, point.y - object->centreOfMass.y,
                       point.z - object->centreOfMass.z};
        qvV3 spin, spinWorld;
        qv_V3_Cross(object->angularVelocity, arm, spin);
        qv_M33_MulV3(m, spin, spinWorld);
        car->contactVelocityBuffer[i] =
            qvV3{object->velocity.x + spinWorld.x, object->velocity.y + spinWorld.y, object->velocity.z + spinWorld.z};
    }
    return !first;
}

void qv_Car_ProbeObjects(PhysicsCar* car, const qvV3 points[4], const qvV3& down)
{
    for (int k = 0; k < car->nearbyCount; ++k) qv_Car_ProbeObject(car, car->nearby[k], points, down);
    // The kept lumps: a body gathered already, or the car's own, is not probed twice.
    const qvPhysicsObject* own = qv_Car_Body(car);
    for (const qvDynListNode* n = car->probeLumps.head; n; n = n->next) {
        qvPhysicsObject* b = n->lump ? qv_DynLump_Physics(n->lump) : nullptr;
        if (!b || b == own || std::find(car->nearby, car->nearby + car->nearbyCount, b) != car->nearby + car->nearbyCount)
            continue;
        qv_Car_ProbeObject(car, b, points, down);
    }
}

// Adds a lump to be probed even when it is not gathered as nearby. Adding one twice succeeds
// without a second entry, and the list is watched only after a successful add.
int qv_Car_KeepProbeLump(PhysicsCar* car, QV::Lump* lump)
{
    if (!car || !lump || !qv_DynLump_Physics(lump)) return QV_ERR_INVALID_PARAM;
    if (qv_DynList_Contains(&car->probeLumps, lump)) return 0;
    if (!qv_DynList_Add(&car->probeLumps, lump)) return QV_ERR_NO_MEMORY;
    qv_DynList_Watch(&car->probeLumps);
    return 0;
}

bool qv_Car_ForgetProbeLump(PhysicsCar* car, const QV::Lump* lump)
{
    return car && qv_DynList_Remove(&car->probeLumps, lump);
}

void qv_Car_ClearProbeLumps(PhysicsCar* car)
{
    if (!car) return;
    qv_DynList_Unwatch(&car->probeLumps);
    qv_DynList_Clear(&car->probeLumps);
}

// Searches the static faces, then the objects, and last works out how fast the ground itself
// moves. The object search compares with the static results and the ground speed needs the object
// contacts, so this order must stay.
void qv_Car_ProbeWheels(PhysicsCar* car)
{
    qvPhysicsObject* body = qv_Car_Body(car);
    if (!body) return;
    // Must come before the search overwrites probe. A wheel in the air counts as fully extended:
    // with a maximum of 0.3, a probe of 2.0 is stored as 0.3.
    for (int i = 0; i < 4; ++i) car->previousProbe[i] = std::min(car->maxExtension[i], car->probe[i]);
    const qvM34& m = BodyMatrix(body);
    qvV3 points[4];
    for (int i = 0; i < 4; ++i) qv_M34_TransformPoint(m, car->mounts[i], points[i]);
    if (!body->faceCache) {
        for (float& p : car->probe) p = QV_CAR_NO_WORLD_PROBE;
        car->wheelsOnGround = 0;
        return;
    }
    const qvV3 down{-m.Y.x, -m.Y.y, -m.Y.z};
    car->contactVelocities = nullptr;
    qv_Car_ProbeFaces(car, points, down, body->faceCache->faces, body->faceCache->count);
    car->faceListIdentity = body->faceCache->list;
    qv_Car_GatherNearby(car, points, down);
    qv_Car_ProbeObjects(car, points, down);
    car->groundVelocity = {};
    if (car->contactVelocities) {
        // A wheel on no object gives zero. The drive reads the ground's speed in the car's frame.
        qvV3 mean{};
        for (int i = 0; i < 4; ++i) {
            const bool onObject = car->contactRecord[i] != nullptr;
            const qvV3& v = car->contactVelocityBuffer[i];
            // The sum is over object contacts but the share is fixed at a quarter: two wheels on
            // something moving at 4 give 2, four wheels give 4.
            if (onObject) mean = qvV3{mean.x + v.x * 0.25f, mean.y + v.y * 0.25f, mean.z + v.z * 0.25f};
        }
        qvM34 toBody;
        if (qv_M34_Invert(m, toBody)) qv_M33_MulV3(toBody, mean, car->groundVelocity);
    }
}

// Moves the curvature one step to the side of the held key, with d as -1 for left and +1 for
// right. Multiplying by d lets the same tests serve both sides: c * d is positive when the wheels
// already point the key's way.
void qv_Car_SteerToward(PhysicsCar* car, float speed, float step, float centred, float d)
{
    float& c = car->curvature;
    if (Row(car, HR_SteerCentreMultiplier) == 0 && c * d < 0) {
        c = 0;
        return;
    }
    if (car->skidSteer * d > 0) {
        car->skidSteer = 0;
        if (c * d < 0) c = 0;
    }
    // Starts from the self-centred value if that is further towards the key, so pressing the key
    // is no slower than letting go.
    if ((c - centred) * d < 0) c = centred;
    if (c * d < -speed * step) speed = std::max(speed, Row(car, HR_SteerCentreMultiplier) * Row(car, HR_SteerSpeed1));
    float delta = speed * step;
    if (car->options & QV_CAR_SCALED_KEYS) {
        const float amount = d < 0 ? car->steerLeft : car->steerRight;
        delta *= amount;
        // The limit grows with the cube of the amount: a half-pressed key halves the step and has
        // an eighth of full lock as its limit.
        const float limit = car->maxCurvature * amount * amount * amount;
        // Past the limit the movement goes on at a fifth. With a limit of 0.1, c at 0.09 and a
        // step of 0.03, it is 0.01 plus 0.02 / 5, so c ends at 0.104.
        if ((c + delta * d) * d > limit) delta = std::max(0.0f, (limit - c * d)) + std::max(0.0f, (c + delta * d) * d - limit) / 5;
    }
    c = std::clamp(c + delta * d, -car->maxCurvature, car->maxCurvature);
}

// Works out the curvature at which the front wheels would roll without sideways slip, from the
// body's speed and spin at their contact points. Without a body or a front wheel down it returns
// the present curvature.
float qv_Car_CastorTarget(PhysicsCar* car)
{
    const qvPhysicsObject* body = qv_Car_Body(car);
    float c = car->curvature;
    if (!body) return c;
    const qvV3& v = body->localVelocity;
    if (v.z * car->forwardSign < 0 && std::fabs(v.z) > std::fabs(v.x)) return c; // backing faster than sliding
    float k[2];
    int count = 0;
    for (int i = 0; i < 2; ++i) {
        if (car->probe[i] >= car->maxExtension[i]) continue;
        const qvV3& n = car->contactNormal[i].y != 0 ? car->contactNormal[i] : qvV3{0, 1, 0};
        qvV3 r = car->mounts[i];
        r.y -= car->probe[i];
        qvV3 u, w;
        qv_V3_Cross(body->angularVelocity, r, w);
        u = qvV3{v.x + w.x, v.y + w.y, v.z + w.z};
        const float un = qv_V3_Dot(u, n);
        u = qvV3{u.x - n.x * un, u.y - n.y * un, u.z - n.z * un}; // on the ground plane
        const qvV3 offset{car->mounts[i].x - car->rearCentre.x, 0, car->mounts[i].z - car->rearCentre.z};
        const float along = qv_V3_Dot(offset, u);
        // The curvature whose wheel rolls along u: its sideways part over its forward reach.
        k[count++] = std::fabs(along) < 1.1920929e-7f ? (u.x >= 0 ? car->maxCurvature : -car->maxCurvature) : u.x / along;
    }
    if (count == 0) return c;
    c = k[0];
    // The harmonic mean averages the two turning radii: 0.02 and 0.03 give 0.024. A sum near zero
    // counts as straight ahead, which avoids the division.
    if (count == 2) c = std::fabs(k[0] + k[1]) <= 0.0001f ? 0.0f : 2 * k[0] * k[1] / (k[0] + k[1]);
    return std::clamp(c, -car->maxCurvature, car->maxCurvature);
}

// Blends two castor speeds by forward speed, then scales by front grip and slip. A zero speed row
// selects the second castor speed alone.
float qv_Car_CastorRate(PhysicsCar* car)
{
    const float vel = Row(car, HR_CastorSpeedVel) * 0.44444445f;
    const float v = vel > 0 ? qv_Car_ForwardSpeed(car) / vel : 1.0f;
    const float f = std::clamp(v, 0.0f, 1.0f);
    float rate = (1 - f) * Row(car, HR_CastorSpeed1) + f * Row(car, HR_CastorSpeed2);
    const float grip = car->grip[0] > 0 ? car->grip[0] : 1.0f;
    rate *= 4 / grip;
    const float slip = std::fabs(0.5f * (car->lateralSlip[0] + car->lateralSlip[1]));
    const float tangent = car->criticalTan[0];
    // The rate is full up to twice the critical tangent and fades to none at four times. A tangent
    // of 0.1 and a slip of 0.3 give 0.1 / 0.2 = 0.5.
    if (tangent > 0) rate *= std::clamp((4 * tangent - slip) / (2 * tangent), 0.0f, 1.0f);
    return rate;
}

float qv_Car_SteerGyroscope(PhysicsCar* car, float k)
{
    const qvPhysicsObject* body = qv_Car_Body(car);
    if (!body || car->driveState != 0) return k;
    const float reach = car->mounts[0].z - car->rearCentre.z;
    if (std::fabs(reach) < 1e-6f) return k;
    const float cosine = std::cos(std::atan(reach * k));
    // The steering angle is atan(reach * k), so a small change of angle becomes a change of
    // curvature when divided by reach and the squared cosine. The minus sign turns the wheels
    // against the body's yaw.
    const float change = -Row(car, HR_SteerGyroscope) * body->angularVelocity.y * QV_CAR_STEP / (cosine * cosine * reach);
    const float half = 0.5f * car->maxCurvature;
    float next = k + change;
    if (std::fabs(k) <= half) next = std::clamp(next, -half, half);
    else if (std::fabs(next) > std::fabs(k)) next = k; // beyond half already: it may only come back
    return next;
}

// Gives the curvature for released keys and leaves storing it to the caller, which also uses it as
// a start value while a key is held. A plain step towards zero comes first, then castor, gyroscope
// and slope.
float qv_Car_SteerCentre(PhysicsCar* car, float step)
{
    float c = car->curvature;
    if (c > 0) c = std::max(0.0f, c - step);
    else if (c < 0) c = std::min(0.0f, c + step);
    const float target = qv_Car_CastorTarget(car);
    const float rate = qv_Car_CastorRate(car) * step;
    c = c < target ? std::min(target, c + rate) : std::max(target, c - rate);
    const bool frontDown = car->probe[0] < car->maxExtension[0] || car->probe[1] < car->maxExtension[1];
    if (frontDown) c = std::clamp(qv_Car_SteerGyroscope(car, c), -car->maxCurvature, car->maxCurvature);
    c = std::clamp(c, -car->maxCurvature, car->maxCurvature);
    return qv_Car_SteerDownSlope(car, c, step);
}

float qv_Car_SteerDownSlope(const PhysicsCar* car, float c, float step)
{
    const float k = Row(car, HR_SteerDownSlope);
    const qvPhysicsObject* body = qv_Car_Body(car);
    if (k == 0 || !body || (!car->groundFace[0] && !car->groundFace[1])) return c;
    qvV3 n{0, 0, 0};
    int faces = 0;
    for (int i = 0; i < 2; ++i)
        if (const qvDynFace* f = car->groundFace[i]) n = qvV3{n.x + f->n.x, n.y + f->n.y, n.z + f->n.z}, ++faces;
    n = qvV3{n.x / float(faces), n.y / float(faces), n.z / float(faces)};
    // The body's x axis made horizontal and unit, in world space.
    const qvM34& m = body->sceneMatrix ? *body->sceneMatrix : body->physicsMatrix;
    const float len = std::sqrt(m.X.x * m.X.x + m.X.z * m.X.z);
    if (len < 1.1920929e-7f) return c;
    // The normal must lean sideways by more than 0.25 to have an effect: at 0.5 the slope is 0.1
    // and the target 0.05 * k.
    const float slope = 0.2f * (n.x * m.X.x + n.z * m.X.z) / len;
    if (slope > 0.05f) {
        const float target = (slope - 0.05f) * k;
        if (c < target) c += 1.5f * step;
        return std::min(c, target);
    }
    if (slope < -0.05f) {
        const float target = (slope + 0.05f) * k;
        if (c > target) c -= 0.75f * step;
        return std::max(c, target);
    }
    return c;
}

// Takes off lock while skidSteer is set and the car both spins and slides to the side it steers
// to. With a row value of 2 and a yaw of 0.5, three quarters of the curvature remain; beyond 2
// none does.
void qv_Car_SlideSpinRecovery(PhysicsCar* car)
{
    const float r = Row(car, HR_SlideSpinRecovery);
    const qvPhysicsObject* body = qv_Car_Body(car);
    float& c = car->curvature;
    if (r == 0 || !body || car->skidSteer == 0 || c == 0) return;
    const float yaw = body->angularVelocity.y, side = body->localVelocity.x;
    const bool oppositeKey = c > 0 ? car->steerLeft > 0 : car->steerRight > 0;
    if (yaw * c <= 0 || side * c <= 0 || oppositeKey) return;
    c = std::fabs(yaw) > r ? 0.0f : c * (r - std::fabs(yaw)) / r;
}

// Dividing by the squared speed over the ground means that twice the speed leaves a quarter of the
// lock for the same blended row value. FLT_MAX tells the caller that there is no limit.
float qv_Car_SteerLimit(const PhysicsCar* car)
{
    const float l1 = Row(car, HR_SteerLimit1), l2 = Row(car, HR_SteerLimit2);
    if (l1 + l2 == 0) return FLT_MAX;
    const float rel = qv_Car_ForwardSpeed(car) - car->groundVelocity.z;
    const float speed = Row(car, HR_SteerLimitSpeed) * 0.44444445f;
    const float f = speed > 0 ? std::clamp(rel / speed, 0.0f, 1.0f) : 1.0f;
    const float sq = std::max(rel * rel, 1.1920929e-7f);
    return ((1 - f) * l1 + f * l2) * 10 / sq;
}

void qv_Car_ApplySteerLimit(PhysicsCar* car)
{
    const float limit = qv_Car_SteerLimit(car);
    if (limit == FLT_MAX) return;
    const float front = car->slideFront * car->forwardSign, rear = car->slideRear * car->forwardSign;
    // A side the car slides towards gets twice the room, to catch the slide.
    const float positive = (front < 0 || rear < 0) ? 2 * limit : limit;
    const float negative = (front > 0 || rear > 0) ? 2 * limit : limit;
    car->curvature = std::clamp(car->curvature, -negative, positive);
}

// The recovery changes the stored curvature first, so the centred value is worked out from its
// result. Both keys together act like none.
void qv_Car_SteerDigital(PhysicsCar* car)
{
    const float vel = Row(car, HR_SteerSpeedVel) * 0.44444445f;
    const float v = vel > 0 ? qv_Car_ForwardSpeed(car) / vel : 1.0f;
    const float f = std::clamp(v, 0.0f, 1.0f);
    const float speed = (1 - f) * Row(car, HR_SteerSpeed1) + f * Row(car, HR_SteerSpeed2);
    qv_Car_SlideSpinRecovery(car);
    const float c0 = qv_Car_SteerCentre(car, 0.0125f);
    const bool left = car->steerLeft > 0, right = car->steerRight > 0;
    if (left && !right) qv_Car_SteerToward(car, speed, 0.0125f, c0, -1);
    else if (right && !left) qv_Car_SteerToward(car, speed, 0.0125f, c0, +1);
    else {
        car->curvature = c0;
        if (car->slideFront == 0 && car->slideRear == 0) car->skidSteer = 0;
    }
}

// Pedals swap roles with driveState: at 0 the throttle drives and the brake slows, at 1 the brake
// pedal drives in reverse and the throttle slows.
void qv_Car_DriverInput(PhysicsCar* car)
{
    CarEngine* e = car->engine;
    // Steering.
    if (car->options & QV_CAR_ANALOG_STEERING) {
        const float x = car->steerRight - car->steerLeft;
        const float q = Row(car, HR_AnalogQuadratic);
        // An input of 0.5 gives 0.5 for q = 0, 0.25 for q = 1 and 0.0625 for q = 2, while full
        // input gives 1 in each case. The absolute value keeps the sign.
        const float xs = q > 1 ? (q - 1) * std::fabs(x) * x * x * x + (2 - q) * std::fabs(x) * x : q * x * std::fabs(x) + (1 - q) * x;
        const float target = car->maxCurvature * xs;
        const float rate = Row(car, HR_AnalogMaxTurnRate) * QV_CAR_STEP;
        if (rate != 0)
            car->curvature += std::clamp(target - car->curvature, -rate, rate);
        else
            car->curvature = target;
    } else if (car->options & QV_CAR_SIMPLE_TYRES) {
        const float stepC = car->maxCurvature / 10;
        float& c = car->curvature;
        if (car->steerLeft > 0) c = c > 0 ? 0 : c - stepC;
        else if (car->steerRight > 0) c = c < 0 ? 0 : c + stepC;
        else c = c > 0 ? std::max(0.0f, c - stepC) : std::min(0.0f, c + stepC);
    } else {
        qv_Car_SteerDigital(car);
        qv_Car_ApplySteerLimit(car);
    }
    car->curvature = std::clamp(car->curvature, -car->maxCurvature, car->maxCurvature);
    // With simple tyres the pedals are read by qv_Car_TyresSimple itself, so clutch, engine and
    // brakes are left alone.
    if (car->options & QV_CAR_SIMPLE_TYRES) return;

    // Clutch.
    car->driveTorque = car->driveTorque2 = 0;
    for (float& b : car->brakeForce) b = 0;
    bool ignoreThrottle = false, ignoreBrake = false;
    if ((car->throttle > 0 && car->brake > 0) || car->handbrake != 0 || car->clutchHold) {
        car->clutchDown = 1;
    } else if (car->clutchDown) {
        // From zero the clutch comes up on the next step; a negative start delays it. Meanwhile
        // the pedal that drives is ignored: the throttle at driveState 0, the brake otherwise.
        e->clutchTimer += QV_CAR_STEP;
        if (e->clutchTimer > 0) {
            car->clutchDown = 0;
            e->clutchTimer = 0;
            qv_CarEngine_Engage(car);
        } else if (car->driveState == 0) {
            ignoreThrottle = true;
        } else {
            ignoreBrake = true;
        }
    }
    e->appliedThrottle = 0;
    const float rel = (qv_Car_ForwardSpeed(car) - car->groundVelocity.z) * car->forwardSign;
    const float throttle = ignoreThrottle ? 0.0f : car->throttle;
    const float brake = ignoreBrake ? 0.0f : car->brake;
    const float analog = (car->options & QV_CAR_ANALOG_THROTTLE) ? throttle : 1.0f;
    if (throttle > 0) {
        if (car->driveState == 1) {
            if (rel <= 0.1f && e->gear > 0) car->clutchDown = 1;
            // The new driveState takes effect in the next step, so this one still brakes.
            if (rel > 0.1f) car->driveState = 0;
            if (brake == 0) qv_Car_Brakes(car, throttle);
        } else {
            car->driveState = 0;
            // Rolling backwards at low engine speed, so from the next step the throttle brakes
            // first. qv_Car_SimpleGearDisplay sets w as rpm times 0.10471976, which makes this
            // limit 1500 rpm and the one below 2000.
            if (e->w < 157.07964f && rel < -0.1f) car->driveState = 1;
            if (e->gear == 0 && !car->clutchDown) e->gear = e->w > 209.43951f ? 1 : 0;
            if (brake == 0 && car->handbrake == 0) e->brakeTimer = 0;
            qv_CarEngine_Drive(car, analog);
        }
    } else if (brake > 0) {
        // Above 0.4 the brake pedal slows the car and below -0.2 it turns to reverse drive. In
        // between the present driveState decides, so it does not flip back and forth near
        // standstill.
        if (rel > 0.4f) car->driveState = 0;
        if (car->driveState == 0) {
            if (e->gear < 0) car->clutchDown = 1;
            if (rel < -0.2f) car->driveState = 1;
            else qv_Car_Brakes(car, brake);
        } else {
            car->driveState = 1;
            if (!car->clutchDown) e->gear = -1;
            if (car->handbrake == 0) e->brakeTimer = 0;
            qv_CarEngine_Drive(car, Row(car, HR_ReversePowerMulitplier) * ((car->options & QV_CAR_ANALOG_THROTTLE) ? brake : 1.0f));
        }
    } else {
        if (car->wheelsOnGround > 0 && ((e->gear > 0 && rel < -0.1f) || (e->gear < 0 && rel > 0.1f))) e->gear = 0;
        qv_CarEngine_Drive(car, 0);
        if (car->driveState == 2 || car->driveState == 3) {
            car->driveState = 3;
            qv_Car_Brakes(car, 1);
        } else {
            e->stopTimer = 1;
        }
    }
    // Handbrake.
    if (car->handbrake != 0) {
        qvPhysicsObject* body = qv_Car_Body(car);
        const float mass = body ? body->mass : 0;
        e->handbrakeTimer += QV_CAR_STEP;
        float force = Row(car, HR_HandBrakeStrength) * mass;
        const float attack = Row(car, HR_HandBrakeAttack);
        if (attack > 0 && e->handbrakeTimer < attack) force *= e->handbrakeTimer / attack;
        // The force that would stop the car within one step; capping at it keeps the handbrake
        // from pushing the car the other way.
        const float stop = std::fabs(rel) * mass / QV_CAR_STEP;
        force = std::min(force, stop) * (rel >= 0 ? 1.0f : -1.0f);
        // handbrake comes in as the control and goes out as a signed force. The tiny value
        // replaces zero, which would read as a released handbrake.
        car->handbrake = force == 0 ? 1e-6f : force;
    } else {
        e->handbrakeTimer = 0;
    }
}
