// A car on a hand-built face cache: the car's lump gets a box body of 1250 kg, the floor (or a
// ramp) is a list of faces in world coordinates, and Step gives the body the step's gravity (as
// the environment's force does before the cars step), runs the car's two entry points, and then
// moves the placement by the velocities over 0.04 s as the physics frame does for a free body.
#pragma once

#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/DynTestLump.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/vehicle/PhysicsCar.h"
#include "engine/maths/Matrix.h"
#include "engine/physics/PhysicsObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

inline qvDynFace Face(qvV3 a, qvV3 b, qvV3 c, uint32_t flags = 0)
{
    qvDynFace f;
    f.p[0] = a;
    f.p[1] = b;
    f.p[2] = c;
    qvV3 e1, e2, n;
    qv_V3_Sub(b, a, e1);
    qv_V3_Sub(c, a, e2);
    qv_V3_Cross(e1, e2, n);
    const float len = qv_V3_Length(n);
    f.n = qvV3{n.x / len, n.y / len, n.z / len};
    f.offset = qv_V3_Dot(f.n, a);
    f.flags = flags;
    return f;
}

// A square floor at height y, half-size h, facing up.
inline std::vector<qvDynFace> FlatFloor(float y = 0, float h = 200)
{
    return {Face({-h, y, -h}, {-h, y, h}, {h, y, h}), Face({-h, y, -h}, {h, y, h}, {h, y, -h})};
}

inline void SetTextRow(PhysicsCar* car, int row, const char* text)
{
    qvHandlingValue& v = car->handling->rows[row];
    for (int i = 0; i < 4; ++i) v.text[i] = 0;
    for (int i = 0; i < 3 && text[i]; ++i) v.text[i] = text[i];
    car->handling->dirty = 1;
}

class CarFixture : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        qv_CarList_Clear();
        body = new qvDynSimpleObject;
        body->mass = 1250;
        body->inverseMass = 1.0f / 1250;
        // A solid box 1.8 wide, 1.2 high and 4.4 long.
        const float m = 1250, x = 1.8f, y = 1.2f, z = 4.4f;
        body->inertia = {m / 12 * (y * y + z * z), m / 12 * (x * x + z * z), m / 12 * (x * x + y * y)};
        body->inverseInertia = {1 / body->inertia.x, 1 / body->inertia.y, 1 / body->inertia.z};
        body->collisionBox = {{-0.9f, 0.2f, -2.2f}, {0.9f, 1.4f, 2.2f}};
        ASSERT_EQ(qv_DynObject_Attach(lumps[0].AsLump(), body), 0);
        body->activity = 1;
        cache.count = 0;
        body->faceCache = &cache;
    }
    void TearDown() override
    {
        while (qv_CarList_Head()) qv_Car_Destroy(qv_CarList_Head());
        if (body) {
            body->faceCache = nullptr;
            qv_DynObject_Detach(lumps[0].AsLump());
            delete body;
        }
        DynFixture::TearDown();
    }
    void UseFaces(std::vector<qvDynFace> f)
    {
        faces = std::move(f);
        cache.faces = faces.data();
        cache.count = int(faces.size());
    }
    PhysicsCar* MakeCar(float height)
    {
        lumps[0].matrix = qv_M34_Identity();
        lumps[0].matrix.P = {0, height, 0};
        PhysicsCar* car = qv_Car_Create(lumps[0].AsLump());
        EXPECT_NE(car, nullptr);
        return car;
    }
    qvM34& Placement() { return lumps[0].matrix; }
    // One car step and the free body's motion over it.
    void Step(PhysicsCar* car)
    {
        const qvV3& g = qv_Env_GravityVector();
        body->velocity = qvV3{body->velocity.x + g.x * QV_CAR_STEP, body->velocity.y + g.y * QV_CAR_STEP,
                              body->velocity.z + g.z * QV_CAR_STEP};
        qv_Car_PrepareAndStep(car);
        qvM34& m = Placement();
        m.P = qvV3{m.P.x + body->velocity.x * QV_CAR_STEP, m.P.y + body->velocity.y * QV_CAR_STEP,
                   m.P.z + body->velocity.z * QV_CAR_STEP};
        // Turn by the local angular velocity (a small-angle step, re-orthonormalised).
        const qvV3 w = body->angularVelocity;
        const float angle = qv_V3_Length(w) * QV_CAR_STEP;
        if (angle > 0) {
            qvV3 axisWorld;
            qv_V3_MulRowM33(m, qvV3{w.x / qv_V3_Length(w), w.y / qv_V3_Length(w), w.z / qv_V3_Length(w)}, axisWorld);
            qvV3* rows[3] = {&m.X, &m.Y, &m.Z};
            for (qvV3* r : rows) {
                qvV3 c;
                qv_V3_Cross(axisWorld, *r, c);
                *r = qvV3{r->x + c.x * angle, r->y + c.y * angle, r->z + c.z * angle};
            }
            qvM34 o;
            qv_M34_Orthonormalise(m, o);
            o.P = m.P;
            m = o;
        }
        qv_Car_CountStationary(car);
    }

    qvDynSimpleObject* body = nullptr;
    qvDynFaceCache cache;
    std::vector<qvDynFace> faces;
};
