// The scene harness of the physics frame tests: bodies made of one form (boxes and spheres with
// their masses and materials), joints and limits, floors and slopes as hand-built face caches,
// and a tick that applies gravity the way the force step does (with the velocity change the rest
// test reads) before it runs one frame. Nothing touches the engine clock.
#pragma once

#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysShape.h"
#include "engine/physics/PhysWorld.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

namespace physscene {

using namespace qvVec;

constexpr float kG = 9.80665f;

inline qvDynFace Face(qvV3 a, qvV3 b, qvV3 c, uint32_t flags, int material)
{
    qvDynFace f;
    f.flags = flags;
    f.p[0] = a;
    f.p[1] = b;
    f.p[2] = c;
    f.n = Unit(Cross(Sub(b, a), Sub(c, a)));
    f.offset = Dot(f.n, a);
    f.material = material;
    return f;
}

struct Body {
    qvShape shape;
    qvPhysicsObject o;
    qvM34 scene{};
    qvPhysOwner owner;
    std::string name;
    qvPhysicsJoint joint; // to the parent or the world
    ~Body()
    {
        shape.Clear();
        if (o.pairs) qv_Mem_Free(o.pairs);
    }
};

class Scene {
public:
    explicit Scene(qvV3 gravity = {0, -kG, 0}) : m_gravity(gravity)
    {
        if (!qv_PhysMaterial_Get(0)) qv_PhysMaterial_CreateDefaults();
        m_ws = qv_PhysWorkspace_Create();
        m_cache.count = 0;
    }
    ~Scene() { qv_PhysWorkspace_Destroy(m_ws); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A horizontal floor at height y, 40 m square.
    void Floor(float y, int material = 0, float half = 20) { Slope(y, 0, material, half); }
    // A plane through (0, y, 0) tilted by angle (radians) about z: it falls toward +x.
    void Slope(float y, float angle, int material, float half = 20)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        auto P = [&](float x, float z) { return qvV3{x * c, y - x * s, z}; };
        m_faces.push_back(Face(P(-half, -half), P(half, half), P(half, -half), QV_FACE_EDGE01_OFF, material));
        m_faces.push_back(Face(P(-half, -half), P(-half, half), P(half, half), QV_FACE_EDGE20_OFF, material));
        m_cache.faces = m_faces.data();
        m_cache.count = int(m_faces.size());
    }

    Body& Box(qvV3 half, float mass, qvV3 position, int material = 0, const qvM34* orientation = nullptr)
    {
        qvFormDesc d;
        d.kind = QV_FORM_ALIGNED_CUBOID;
        d.box = qvBox{Neg(half), half};
        Body& b = Make(d, mass, position, material, orientation);
        const float x = 2 * half.x, y = 2 * half.y, z = 2 * half.z;
        b.o.inertia = {mass * (y * y + z * z) / 12, mass * (x * x + z * z) / 12, mass * (x * x + y * y) / 12};
        return b;
    }
    Body& Sphere(float r, float mass, qvV3 position, int material = 0)
    {
        qvFormDesc d;
        d.kind = QV_FORM_SPHERE;
        d.radius = r;
        Body& b = Make(d, mass, position, material, nullptr);
        const float i = 0.4f * mass * r * r;
        b.o.inertia = {i, i, i};
        return b;
    }

    // A world joint of the given kind at the world point anchor (hinge axis in the world).
    void JointToWorld(Body& b, uint16_t kind, qvV3 anchor, qvV3 hinge = {0, 0, 1})
    {
        b.joint = qvPhysicsJoint{};
        b.joint.kind = kind;
        b.joint.childAnchor = LocalPoint(b.o.start, anchor);
        b.joint.parentAnchor = anchor;
        b.joint.axis1 = {1, 0, 0};
        b.joint.axis2 = {0, 1, 0};
        const qvV3 h = Unit(hinge);
        qvV3 p = std::fabs(h.x) < 0.9f ? qvV3{1, 0, 0} : qvV3{0, 1, 0};
        p = Unit(Sub(p, Mul(h, Dot(h, p))));
        b.joint.angularAxis1 = LocalDir(b.o.start, p);
        b.joint.angularAxis2 = LocalDir(b.o.start, Cross(h, p));
        b.joint.childHinge = LocalDir(b.o.start, h);
        b.joint.parentHinge = h;
        b.o.jointToWorld = &b.joint;
        b.o.worldAnchor = anchor;
    }
    // Joins child below parent at the world point anchor (the child leaves the world list).
    void JointToParent(Body& child, Body& parent, uint16_t kind, qvV3 anchor, qvV3 hinge = {0, 0, 1})
    {
        Unlink(child.o);
        child.o.parent = &parent.o;
        qvPhysicsObject** link = &parent.o.firstChild;
        while (*link) link = &(*link)->nextSibling;
        *link = &child.o;
        child.joint = qvPhysicsJoint{};
        child.joint.kind = kind;
        child.joint.childAnchor = LocalPoint(child.o.start, anchor);
        child.joint.parentAnchor = LocalPoint(parent.o.start, anchor);
        child.joint.axis1 = {1, 0, 0};
        child.joint.axis2 = {0, 1, 0};
        const qvV3 h = Unit(hinge);
        qvV3 p = std::fabs(h.x) < 0.9f ? qvV3{1, 0, 0} : qvV3{0, 1, 0};
        p = Unit(Sub(p, Mul(h, Dot(h, p))));
        child.joint.angularAxis1 = LocalDir(parent.o.start, p);
        child.joint.angularAxis2 = LocalDir(parent.o.start, Cross(h, p));
        child.joint.childHinge = LocalDir(child.o.start, h);
        child.joint.parentHinge = LocalDir(parent.o.start, h);
        child.o.jointToParent = &child.joint;
        child.o.workspace = m_ws;
    }

    // Gravity on every awake body (the force step), then one frame.
    void Tick()
    {
        for (Body& b : m_bodies) {
            qvPhysicsObject& o = b.o;
            const bool awake = !o.resting && !(o.flags & QV_PHYS_INFINITE_MASS);
            o.appliedVelocity = awake ? Mul(m_gravity, QV_PHYS_STEP) : qvV3{};
            o.appliedSpin = {};
            if (awake) o.velocity = Add(o.velocity, o.appliedVelocity);
        }
        qv_Phys_Frame(&m_head, &hooks);
        ++ticks;
    }
    void Run(int n)
    {
        for (int i = 0; i < n; ++i) Tick();
    }

    // Kinetic plus potential energy per unit mass of the bodies (height measured from y0).
    float EnergyPerMass(float y0 = 0) const
    {
        double e = 0, m = 0;
        for (const Body& b : m_bodies) {
            const qvPhysicsObject& o = b.o;
            const qvV3 w = o.angularVelocity;
            const qvV3 c = WorldPoint(o.start, o.centreOfMass);
            e += 0.5 * (o.mass * Dot(o.velocity, o.velocity) + o.inertia.x * w.x * w.x + o.inertia.y * w.y * w.y +
                        o.inertia.z * w.z * w.z) +
                 o.mass * double(-m_gravity.y) * (c.y - y0);
            m += o.mass;
        }
        return m > 0 ? float(e / m) : 0;
    }

    // The placements and velocities of every body as bytes, for determinism checks.
    std::vector<uint8_t> State() const
    {
        std::vector<uint8_t> out;
        for (const Body& b : m_bodies) {
            const auto* p = reinterpret_cast<const uint8_t*>(&b.o.start);
            out.insert(out.end(), p, p + sizeof(qvM34));
            p = reinterpret_cast<const uint8_t*>(&b.o.velocity);
            out.insert(out.end(), p, p + sizeof(qvV3));
            p = reinterpret_cast<const uint8_t*>(&b.o.angularVelocity);
            out.insert(out.end(), p, p + sizeof(qvV3));
        }
        return out;
    }

    qvPhysWorkspace& Workspace() { return *m_ws; }
    qvPhysicsObject** Head() { return &m_head; }
    qvDynFaceCache* Cache() { return &m_cache; }

    qvPhysHooks hooks;
    int ticks = 0;

private:
    Body& Make(const qvFormDesc& d, float mass, qvV3 position, int material, const qvM34* orientation)
    {
        m_bodies.emplace_back();
        Body& b = m_bodies.back();
        qvForm* form = nullptr;
        EXPECT_EQ(qv_Form_Create(d, form), 0);
        b.shape.AddForm(form);
        b.name = "body" + std::to_string(m_bodies.size());
        b.owner.name = b.name.c_str();
        qvPhysicsObject& o = b.o;
        o.owner = &b.owner;
        o.shape = &b.shape;
        o.mass = mass;
        o.inverseMass = 1 / mass;
        o.material = material;
        o.creation = int(m_bodies.size());
        if (orientation) o.start = *orientation;
        else qv_M34_SetIdentity(o.start);
        o.start.P = position;
        b.scene = o.start;
        o.trial = &b.scene;
        o.sceneMatrix = &b.scene;
        o.faceCache = &m_cache;
        qv_PhysWorld_Add(&m_head, &o, m_ws);
        return b;
    }
    void Unlink(qvPhysicsObject& o)
    {
        if (o.previous) o.previous->next = o.next;
        else if (m_head == &o) m_head = o.next;
        if (o.next) o.next->previous = o.previous;
        o.next = o.previous = nullptr;
    }

    qvV3 m_gravity;
    qvPhysWorkspace* m_ws = nullptr;
    qvPhysicsObject* m_head = nullptr;
    std::deque<Body> m_bodies;
    std::vector<qvDynFace> m_faces;
    qvDynFaceCache m_cache;
};

inline float Height(const Body& b) { return WorldPoint(b.o.start, b.o.centreOfMass).y; }

// A surface material of the tests' own with the given friction (static and sliding alike) and
// restitution, added once under its name; its number.
inline int TestMaterial(const char* name, float friction, float restitution)
{
    if (!qv_PhysMaterial_Get(0)) qv_PhysMaterial_CreateDefaults();
    if (const qvSurfaceMaterial* known = qv_PhysMaterial_ByName(name))
        for (int n = 0; n < QV_PHYS_MATERIAL_SLOTS; ++n)
            if (qv_PhysMaterial_Get(n) == known) return n;
    qvSurfaceMaterialDesc d;
    d.density = 1000;
    d.staticFriction = d.slidingFriction = friction;
    d.restitution = restitution;
    d.name = name;
    const int n = qv_PhysMaterial_Add(d);
    EXPECT_GT(n, 0) << "no material slot left for " << name;
    return n;
}

// Linear momentum and kinetic energy (with spin) of some bodies.
inline qvV3 Momentum(std::initializer_list<const Body*> bodies)
{
    qvV3 p{};
    for (const Body* b : bodies) p = Add(p, Mul(b->o.velocity, b->o.mass));
    return p;
}
inline float KineticEnergy(std::initializer_list<const Body*> bodies)
{
    float e = 0;
    for (const Body* b : bodies) {
        const qvV3 w = b->o.angularVelocity, I = b->o.inertia;
        e += 0.5f * (b->o.mass * Dot(b->o.velocity, b->o.velocity) + I.x * w.x * w.x + I.y * w.y * w.y + I.z * w.z * w.z);
    }
    return e;
}

// A 0.5 m box of 5 kg set flat on a slope tilted by angle (radians) about z, both of the given
// material: true when, after a second to settle, it moves more than 1 cm down the slope in the
// next second.
inline bool SlidesOnSlope(float angle, int material)
{
    Scene s;
    s.Slope(0, angle, material);
    qvM34 tilt;
    qv_M34_SetRotZ(-angle * 57.29578f, tilt);
    const qvV3 normal{std::sin(angle), std::cos(angle), 0};
    Body& box = s.Box({0.25f, 0.25f, 0.25f}, 5, Mul(normal, 0.2505f), material, &tilt);
    s.Run(25);
    const qvV3 p0 = box.o.start.P;
    s.Run(25);
    return qv_V3_Length(Sub(box.o.start.P, p0)) > 0.01f;
}

} // namespace physscene
