/*
 * Turns joint limits into one-sided constraint rows and, once impulses are known, lets weak limits
 * give way. A limit is measured at the body's start placement and again at its trial placement,
 * and a row is added when the second measurement lies past the bound. The tree walk calls the body
 * walk, which hands the limits of a body's joints to the row builder; rows go into the caller's
 * array while the running count is passed in and returned. The weakness check must see the same
 * rows with their solved impulses, and may scale the whole set.
 */
#include "engine/physics/PhysLimit.h"

#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/system/Console.h"
#include "engine/system/FatalError.h"

#include <cmath>

using namespace qvVec;

namespace {

constexpr float kE = QV_PHYS_EPSILON;

// A body without a trial placement counts as standing still: both measurements then use its start
// placement.
const qvM34& Next(const qvPhysicsObject* o) { return o->trial ? *o->trial : o->start; }

// Resets the row first, so fields that a limit kind leaves alone hold defaults and not values from
// an earlier pass. The caller must have room for the row.
qvPhysConstraintRow& NewRow(qvPhysConstraintRow* rows, int& count, qvPhysicsObject* body, qvPhysicsObject* partner,
                            int32_t kind, float fraction)
{
    qvPhysConstraintRow& r = rows[count++];
    r = qvPhysConstraintRow{};
    r.bodyA = body;
    r.bodyB = partner;
    r.kind = kind;
    r.fraction = fraction;
    return r;
}

// Caps at 1 only; callers apply the floor of 0 themselves.
float Clamp01Max(float f) { return f > 1 ? 1 : f; }

// Side is 1 for an upper bound, 2 for a lower one and 0 for kinds that don't tell them apart. The
// context is a local, so the call-back must not keep its address.
void Hit(qvPhysLimit* limit, qvPhysicsObject* body, int side, qvPhysConstraintRow* rows, int count)
{
    if (!limit->onHit) return;
    qvPhysLimitContext context{0, rows, count};
    limit->onHit(body->owner, 0, limit, side, &context);
}

// A vector of the body's frame carried into the partner's frame by the given placements.
qvV3 Carry(const qvV3& v, const qvM34& body, const qvM34& partner) { return LocalDir(partner, WorldDir(body, v)); }
qvV3 CarryPoint(const qvV3& p, const qvM34& body, const qvM34& partner) { return LocalPoint(partner, WorldPoint(body, p)); }

} // namespace

// Kinds that pass here but have no case in qv_PhysLimit_Rows, such as 0, are accepted without an
// error and simply give no row.
bool qv_PhysLimit_KindAllowed(int32_t kind, bool partner)
{
    switch (kind) {
    case 0:
    case QV_LIMIT_CONE:
    case QV_LIMIT_SLIDE:
    case QV_LIMIT_DISTANCE:
        return true;
    case QV_LIMIT_TWIST:
        return partner;
    case QV_LIMIT_BOX:
    case QV_LIMIT_PLANE:
        return !partner;
    default:
        return partner && kind >= 3 && kind <= 12 && kind != QV_LIMIT_SLIDE;
    }
}

// Measures twist with the swing taken out. The partner's axis and reference are brought into the
// body's frame, and the reference is mirrored in the plane square to the half-way axis; comparing
// the result with vector3 then shows only the turn about the axis.
bool qv_PhysLimit_TwistFrame(const qvPhysLimit& l, const qvM34& body, const qvM34& partner, qvV3& half, qvV3& reference)
{
    const qvV3 v = Carry(l.vector2, partner, body);
    const qvV3 r = Carry(l.vector4, partner, body);
    // Near-opposite axes add up to almost nothing, which has no steady direction to normalise. The
    // half axis stays unwritten here, so callers must test the answer before reading it.
    if (Dot(l.vector1, v) < -0.99f) {
        reference = l.vector3;
        return false;
    }
    half = Unit(Add(v, l.vector1));
    // Pure swing cancels out: with vector1 (1,0,0), v (0,1,0) and r (-1,0,0), half is
    // (0.707,0.707,0) and the reference becomes (0,1,0), just as if the bodies had not swung.
    reference = Sub(r, Mul(half, 2 * Dot(half, r)));
    return true;
}

// A kind that isn't allowed raises the joint error and leaves the count as it was. The partner
// branch returns before the hit report at the end, so onHit is called only for limits against the
// world.
int qv_PhysLimit_Rows(qvPhysStep& step, qvPhysLimit* limit, const qvPhysicsJoint& joint, qvPhysicsObject* body,
                      qvPhysicsObject* partner, qvPhysConstraintRow* rows, int count)
{
    qvPhysLimit& l = *limit;
    if (!qv_PhysLimit_KindAllowed(l.kind, partner != nullptr)) {
        qv_Phys_Error(QV_PHYS_ERROR_JOINT, "");
        return count;
    }
    const bool weak = l.weakness != nullptr;
    // Set even when the limit gives no row in this pass.
    if (weak) step.weakLimits = true;
    const int32_t linear = weak ? QV_ROW_LINEAR_WEAK : QV_ROW_LINEAR;
    const int32_t angular = weak ? QV_ROW_ANGULAR_WEAK : QV_ROW_ANGULAR;
    const qvM34& bNow = body->start;
    const qvM34& bNext = Next(body);
    const bool infiniteMass = (body->flags & QV_PHYS_INFINITE_MASS) != 0;

    if (partner) {
        const qvM34& pNow = partner->start;
        const qvM34& pNext = Next(partner);
        switch (l.kind) {
        case QV_LIMIT_CONE: {
            const qvV3 uNext = Carry(l.vector1, bNext, pNext);
            // The bound is a cosine, so falling below value1 means the axis has left the cone.
            // With value1 0.5, 0.6 now and 0.4 next, the fraction is 0.1 / 0.2 = 0.5 and the depth
            // -0.1.
            const float cNext = Dot(l.vector2, uNext);
            if (!(cNext < l.value1)) break;
            const qvV3 uNow = Carry(l.vector1, bNow, pNow);
            const float cNow = Dot(l.vector2, uNow);
            // A start up to 0.001 outside the cone is tolerated only for a body in state 0;
            // further out, no row is made.
            if (!(cNow >= l.value1 - 0.001f && (cNow >= l.value1 || body->state == 0) && (joint.kind >> 8) != 3)) break;
            const float f = Clamp01Max((cNow - l.value1) / std::fmax(cNow - cNext, kE));
            qvPhysConstraintRow& r = NewRow(rows, count, body, partner, angular, std::fmax(f, 0.0f));
            r.depth = cNext - l.value1;
            // Estimates the axis at the moment of crossing by blending the two measurements with
            // the fraction.
            const qvV3 u = Add(Mul(uNext, f), Mul(uNow, 1 - f));
            // Turning about this cross product carries the axis back towards vector2.
            r.normalB = Unit(Cross(u, l.vector2));
            r.normalA = LocalDir(bNow, WorldDir(pNow, r.normalB));
            r.pointA = joint.childAnchor;
            r.pointB = joint.parentAnchor;
            break;
        }
        case QV_LIMIT_TWIST: {
            qvV3 hNext, refNext, hNow, refNow;
            if (!qv_PhysLimit_TwistFrame(l, bNext, pNext, hNext, refNext)) break;
            const float tNext = Dot(l.vector3, refNext);
            // The bound is held 0.001 early, and the fraction and depth below use the same shifted
            // value.
            if (!(tNext < l.value1 + 0.001f)) break;
            if (!qv_PhysLimit_TwistFrame(l, bNow, pNow, hNow, refNow)) break;
            const float tNow = Dot(l.vector3, refNow);
            // A reference that turned more than about 135 degrees in the tick (cosine under
            // -0.707) gives no row, nor does a twist already past the bound at the start.
            if (!(Dot(refNow, refNext) >= -0.707f && tNow > l.value1)) break;
            // With value1 0.5, 0.701 now and 0.301 next, this gives 0.2 / 0.4 = 0.5.
            const float f = Clamp01Max((tNow - l.value1 - 0.001f) / std::fmax(tNow - tNext, kE));
            qvPhysConstraintRow& r = NewRow(rows, count, body, partner, angular, std::fmax(f, 0.0f));
            // The sign of the axis depends on which side of vector3 the reference ends up.
            r.normalA = Dot(hNow, Cross(refNext, l.vector3)) > 0 ? Neg(hNow) : hNow;
            r.normalB = LocalDir(pNow, WorldDir(bNow, r.normalA));
            r.depth = tNext - l.value1 - 0.001f;
            break;
        }
        case QV_LIMIT_SLIDE: {
            // The travel bounds are offsets from the parent anchor, measured along vector2 in the
            // partner's frame.
            const float b = Dot(joint.parentAnchor, l.vector2);
            const float upper = b + l.value1, lower = b + l.value2;
            const qvV3 aNext = CarryPoint(joint.childAnchor, bNext, pNext), aNow = CarryPoint(joint.childAnchor, bNow, pNow);
            const float pN = Dot(l.vector2, aNext), p0 = Dot(l.vector2, aNow);
            auto row = [&](const qvV3& normalB, float fraction) {
                qvPhysConstraintRow& r = NewRow(rows, count, body, partner, linear, fraction);
                r.normalB = normalB;
                r.normalA = LocalDir(bNow, WorldDir(pNow, normalB));
                r.pointA = Sub(joint.childAnchor, body->centreOfMass);
                r.pointB = Sub(aNow, partner->centreOfMass);
            };
            // The 0.01 margin stands in both parts of the fraction, so a start slightly past the
            // bound still gives a positive value. Upper 1, 0.91 now and 1.10 next give 0.10 / 0.20
            // = 0.5.
            if (upper < pN && p0 < upper + 0.01f) row(Neg(l.vector2), (upper - p0 + 0.01f) / std::fmax(pN - p0 + 0.01f, kE));
            if (pN < lower && lower - 0.01f < p0) row(l.vector2, (p0 - lower + 0.01f) / std::fmax(p0 - pN + 0.01f, kE));
            break;
        }
        case QV_LIMIT_DISTANCE: {
            const qvV3 next = CarryPoint(l.vector1, bNext, pNext), now = CarryPoint(l.vector1, bNow, pNow);
            const float dN2 = Dot(Sub(l.vector2, next), Sub(l.vector2, next));
            // value2 is compared with squared distances and value1 with plain ones, so value2 has
            // to be value1 squared for the two tests to agree.
            if (!(dN2 >= l.value2)) break;
            const float d02 = Dot(Sub(l.vector2, now), Sub(l.vector2, now));
            // Past the bound, a row is needed if the distance grows, or if the start was at most
            // about 0.01 outside. For value1 2 and value2 4 the allowance is 4.04, close to 2.01
            // squared.
            if (!(dN2 > d02 || d02 <= 2 * l.value1 * 0.01f + l.value2)) break;
            const float dN = std::sqrt(dN2), d0 = std::sqrt(d02);
            // A distance that hardly changes would make the division blow up, so the fraction is
            // then 0. Otherwise value1 2 with 1.5 now and 2.5 next gives 0.5.
            const float den = dN - d0;
            qvPhysConstraintRow& r =
                NewRow(rows, count, body, partner, linear, std::fabs(den) > kE ? (l.value1 - d0) / den : 0.0f);
            r.normalB = Mul(Sub(l.vector2, next), 1 / std::fmax(d0, kE));
            r.normalB = Unit(r.normalB);
            r.normalA = LocalDir(bNow, WorldDir(pNow, r.normalB));
            r.pointA = Sub(l.vector1, body->centreOfMass);
            r.pointB = Sub(l.vector2, partner->centreOfMass);
            break;
        }
        default:
            break;
        }
        return count;
    }

    // Remembered so that the hit report goes out only if this limit added a row.
    const int before = count;
    int side = 0;
    switch (l.kind) {
    case QV_LIMIT_CONE: {
        const qvV3 w = WorldDir(bNext, l.vector1);
        const float cNext = Dot(l.vector2, w);
        if (!(cNext < l.value1)) break;
        const float cNow = Dot(l.vector2, WorldDir(bNow, l.vector1));
        if (cNow < l.value1 - 0.001f || (cNow < l.value1 && body->state != 0) || (joint.kind >> 8) == 3 ||
            (body->flags & QV_PHYS_INFINITE_INERTIA))
            break;
        const float f = Clamp01Max((cNow - l.value1) / std::fmax(cNow - cNext, kE));
        qvPhysConstraintRow& r = NewRow(rows, count, body, nullptr, angular, std::fmax(f, 0.0f));
        r.depth = cNext - l.value1;
        // Unlike the partner case, the axis comes from the planned end placement without blending,
        // so the line below must convert it with that same placement.
        r.normalB = Unit(Cross(w, l.vector2));
        r.normalA = LocalDir(bNext, r.normalB);
        break;
    }
    case QV_LIMIT_SLIDE: {
        // Against the world the travel is counted from the body's reference point, not from the
        // parent anchor.
        const float base = Dot(body->referencePoint, l.vector2);
        const float upper = l.value1 + base, lower = base + l.value2;
        const float p0 = Dot(l.vector2, WorldPoint(bNow, joint.childAnchor));
        const float pN = Dot(l.vector2, WorldPoint(bNext, joint.childAnchor));
        if (infiniteMass) break;
        if (pN > upper && p0 < upper + 0.01f) {
            qvPhysConstraintRow& r = NewRow(rows, count, body, nullptr, linear, (upper - p0) / std::fmax(pN - p0, kE));
            r.normalA = LocalDir(bNow, Neg(l.vector2));
            r.pointA = Sub(joint.childAnchor, body->centreOfMass);
            side = 1;
        } else if (pN < lower && p0 > lower - 0.01f) {
            // Both parts are negative here, hence fmin with -kE to keep the divisor away from
            // zero: lower -1, -0.9 now and -1.1 next give -0.1 / -0.2 = 0.5.
            qvPhysConstraintRow& r = NewRow(rows, count, body, nullptr, linear, (lower - p0) / std::fmin(pN - p0, -kE));
            r.normalA = LocalDir(bNow, l.vector2);
            r.pointA = Sub(joint.childAnchor, body->centreOfMass);
            side = 2;
        }
        break;
    }
    case QV_LIMIT_BOX: {
        const qvV3 qN = WorldPoint(bNext, body->centreOfMass), q0 = WorldPoint(bNow, body->centreOfMass);
        const qvV3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int k = 0; k < 3; ++k) {
            // Indexing from x relies on x, y and z lying next to each other in qvV3. Each axis is
            // tested alone, so a body driven into a corner gets a row for each bound it crosses.
            const float n = (&qN.x)[k], o = (&q0.x)[k], hi = (&l.vector2.x)[k], lo = (&l.vector1.x)[k];
            // The share of the tick's motion before the bound, as the slides count it.
            if (n > hi && o < hi + 0.01f) {
                qvPhysConstraintRow& r = NewRow(rows, count, body, nullptr, linear, (hi - o) / std::fmax(n - o, kE));
                r.normalA = LocalDir(bNow, Neg(axes[k]));
                // A zero offset puts the row at the centre of mass, the point that was tested.
                r.pointA = {};
            }
            if (n < lo && o > lo - 0.01f) {
                qvPhysConstraintRow& r = NewRow(rows, count, body, nullptr, linear, (o - lo) / std::fmax(o - n, kE));
                r.normalA = LocalDir(bNow, axes[k]);
                r.pointA = {};
            }
        }
        break;
    }
    case QV_LIMIT_DISTANCE: {
        const qvV3 next = WorldPoint(bNext, l.vector1), now = WorldPoint(bNow, l.vector1);
        const float dN2 = Dot(Sub(l.vector2, next), Sub(l.vector2, next));
        if (!(dN2 >= l.value2)) break;
        const float d02 = Dot(Sub(l.vector2, now), Sub(l.vector2, now));
        if (!(dN2 > d02 || d02 <= 2 * l.value1 * 0.01f + l.value2)) break;
        const float dN = std::sqrt(dN2), d0 = std::sqrt(d02);
        const float den = dN - d0;
        qvPhysConstraintRow& r = NewRow(rows, count, body, nullptr, linear, std::fabs(den) > kE ? (l.value1 - d0) / den : 0.0f);
        r.normalB = Unit(Sub(l.vector2, next));
        r.normalA = LocalDir(bNow, r.normalB);
        r.pointA = Sub(l.vector1, body->centreOfMass);
        // A world position, whereas the partner case stores an offset from the partner's centre of
        // mass.
        r.pointB = l.vector2;
        break;
    }
    case QV_LIMIT_PLANE: {
        const float base = Dot(joint.parentAnchor, l.vector1);
        const float upper = base + l.value1, lower = base + l.value2;
        // The reverse of the slide: the axis is fixed in the body, and the reference point is seen
        // from the body's frame. The normals below therefore need no conversion.
        const float p0 = Dot(l.vector1, LocalPoint(bNow, body->referencePoint));
        const float pN = Dot(l.vector1, LocalPoint(bNext, body->referencePoint));
        if (infiniteMass) break;
        if (pN > upper && p0 < upper + 0.01f) {
            qvPhysConstraintRow& r = NewRow(rows, count, body, nullptr, linear, (upper - p0) / std::fmax(pN - p0, kE));
            r.normalA = Neg(l.vector1);
            r.pointA = Sub(joint.childAnchor, body->centreOfMass);
            side = 1;
        } else if (pN < lower && p0 > lower - 0.01f) {
            qvPhysConstraintRow& r = NewRow(rows, count, body, nullptr, linear, (lower - p0) / std::fmin(pN - p0, -kE));
            r.normalA = l.vector1;
            r.pointA = Sub(joint.childAnchor, body->centreOfMass);
            side = 2;
        }
        break;
    }
    default:
        break;
    }
    if (count > before) Hit(limit, body, side, rows, count);
    return count;
}

// Room is tested before each limit, not before each row. A null partner selects the world branch
// of qv_PhysLimit_Rows.
int qv_PhysLimit_BodyRows(qvPhysStep& step, qvPhysicsObject* body, qvPhysConstraintRow* rows, int count, int max)
{
    auto list = [&](qvPhysicsJoint* j, qvPhysicsObject* partner) {
        if (!j) return;
        for (qvPhysLimit* l = j->limits; l && count < max; l = l->next) count = qv_PhysLimit_Rows(step, l, *j, body, partner, rows, count);
    };
    // A welded body skips the joint to its parent, but its other joints are still walked.
    if (body->parent && !(body->flags & QV_PHYS_WELDED)) list(body->jointToParent, body->parent);
    if (body->secondJoint) list(body->secondJoint, body->secondJoint->other);
    list(body->jointToWorld, nullptr);
    return count;
}

// Covers the node, its later siblings and everything below them, so passing a node that has
// siblings takes those in too. Recursion goes only as deep as the tree.
int qv_PhysLimit_TreeRows(qvPhysStep& step, qvPhysicsObject* node, qvPhysConstraintRow* rows, int count, int max)
{
    for (qvPhysicsObject* o = node; o && count < max; o = o->nextSibling) {
        count = qv_PhysLimit_BodyRows(step, o, rows, count, max);
        if (o->firstChild) count = qv_PhysLimit_TreeRows(step, o->firstChild, rows, count, max);
    }
    return count;
}

int qv_PhysForce_CheckWeakLimits(qvPhysStep& step, float* values, qvPhysConstraintRow* rows, int count, int offset)
{
    // Cleared and found afresh, so the flag ends up true only if a weak row still leads to a limit
    // with a call-back.
    step.weakLimits = false;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        qvPhysConstraintRow& r = rows[i];
        if (r.kind != QV_ROW_ANGULAR_WEAK && r.kind != QV_ROW_LINEAR_WEAK) continue;
        qvPhysicsJoint* j = qv_PhysRows_JointOfRow(r);
        if (!j) continue;
        // A row doesn't say which limit made it, so every weak limit of its joint is tested
        // against the row's impulse.
        for (qvPhysLimit* l = j->limits; l; l = l->next) {
            if (!l->weakness) continue;
            step.weakLimits = true;
            // Read anew for each limit, because an earlier one may just have scaled it.
            const float impulse = values[offset + i];
            if (!(l->strength < impulse)) continue;
            qvPhysLimitContext context{0, rows, count};
            // The limit is used again after this call, for its strength and its next link, so the
            // call-back must not free it.
            int answer = l->weakness(r.bodyA->owner, r.bodyB ? r.bodyB->owner : nullptr, l, l->strength, impulse, &context);
            if (answer != QV_PHYS_NO_RESPONSE && answer != QV_PHYS_DEFAULT && answer != QV_PHYS_CHANGED) {
                // An answer outside the three is a fault of the call-back: logged and ignored.
                qv_Console_Printf("physics: a limit weakness call-back answered %d; taken as 9\n", answer);
                answer = QV_PHYS_NO_RESPONSE;
            }
            if (answer == QV_PHYS_NO_RESPONSE) continue;
            if (answer == QV_PHYS_CHANGED) {
                qvPhysicsObject* root = qv_PhysTree_Root(r.bodyA);
                // Marks the tree's constraint set as changed; the impulses of this solve are still
                // scaled below.
                if (root && root->constraintSet) root->constraintSet->status = -1;
            }
            const float m = l->strength / impulse;
            // Scales everything from index 0, including the values before the offset, so the
            // impulses keep their proportions. Strength 10 against an impulse of 40 multiplies all
            // by 0.25, leaving this row at exactly its strength.
            for (int k = 0; k < offset + count; ++k) values[k] *= m;
            result = 1;
        }
    }
    return result;
}
