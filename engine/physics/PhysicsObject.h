// The plain records that collision and the constraint solver share with the physics core: the
// body (qvPhysicsObject), its anchor and joint records, and the world's collision faces that the
// dynamics layer gathers around each body. Collision reads these and writes only the fields its
// comments name (flags, touchingWorld, link partners, face flags); the physics core owns and
// fills the rest. Records start zero-filled; one world's records are used by one thread at a time.
#pragma once

#include "engine/maths/Shape.h"

#include <cstdint>

// The body's flag word.
enum : uint32_t {
    QV_PHYS_LEVEL_APPLIES = 0x1,       // the level offset and base apply to this body
    QV_PHYS_OVERLAPPED = 0x200,        // interpenetrating this tick: the pair runs the overlap pass
    QV_PHYS_STILL_OVERLAPPING = 0x400, // carried to the next tick
    QV_PHYS_OVERLAP_MARK = 0x600,      // what a start inside sets on the lighter body
    QV_PHYS_PARENT_ANCHOR = 0x800,     // jointed child using its parent's anchor; its energy is not counted
    QV_PHYS_NO_ROTATE = 0x2000,
    QV_PHYS_NO_TRANSLATE = 0x4000, // world collision also drops contacts near its centre of mass
};

// The body's second flag byte.
enum : uint8_t {
    QV_PHYS2_NO_ANCHOR_SUPPRESSION = 0x2,
    QV_PHYS2_KEEP_OUTSIDE_VERTICES = 0x4, // keep world-vertex contacts that end outside the form
};

// The flags of a world face.
enum : uint32_t {
    QV_FACE_EXCLUDED = 0x1,    // culled for the current form (written by world collision)
    QV_FACE_EDGE01_OFF = 0x20, // edge p0p1 not collidable
    QV_FACE_EDGE12_OFF = 0x40, // edge p1p2 not collidable
    QV_FACE_EDGE20_OFF = 0x80, // edge p2p0 not collidable
    QV_FACE_IGNORED = 0x1000,
    QV_FACE_BELOW_LEVEL = 0x2000,  // all three corners below the level (written by the level marking)
    QV_FACE_DOUBLE_SIDED = 0x8000, // may be hit from behind, with the normal reversed
};

struct qvPhysOwner {
    const char* name = nullptr; // printed by the maths-error report; null prints "(none)"
};

struct qvPhysAnchor {
    uint8_t kind = 0; // 2 an axis anchor, 3 a point anchor; low two bits set: cannot translate
    uint8_t lock = 0; // low two bits set: cannot rotate
    qvV3 point{};     // local
    qvV3 axis{};      // kind 2
};

struct qvPhysJointRecord {
    uint8_t lock = 0; // low two bits
    qvV3 pivot{};     // local
};

// One triangle of the static world: n.p = offset on its plane; corners in world coordinates.
struct qvDynFace {
    uint32_t flags = 0;
    qvV3 n{};
    float offset = 0;
    qvV3 p[3]{};
};

struct qvDynFaceCache {
    int count = 0;
    qvDynFace* faces = nullptr;
};

struct qvPhysicsObject {
    const qvPhysOwner* owner = nullptr;
    qvShape* shape = nullptr;

    float mass = 0;
    float inverseMass = 0; // 0 when the body cannot translate
    qvV3 inertia{};        // principal moments
    qvV3 centreOfMass{};   // local

    qvV3 velocity{};            // linear, world
    qvV3 angularVelocity{};     // local
    qvV3 nextAngularVelocity{}; // copied into angularVelocity when world collision finds contacts;
                                // the overlap pass takes it as the body's turning rate
    qvV3 localVelocity{};       // linear, local: the contact approach tests

    qvM34 start{};                // placement at the start of the step
    const qvM34* trial = nullptr; // the placement the step would give the body

    float lowestHeight = 0;
    uint8_t touchingWorld = 0; // set when world collision found the body intersecting the world
    qvDynFaceCache* faceCache = nullptr;

    qvPhysAnchor* anchor = nullptr;
    qvPhysJointRecord* joint = nullptr;
    qvPhysicsObject* linkPartner = nullptr; // bound by an overlap contact; cleared by the core

    uint32_t flags = 0;
    uint8_t flags2 = 0;
    float levelOffset = 0; // 0: no level
    float levelBase = 0;

    qvPhysicsObject* parent = nullptr;
    qvPhysicsObject* firstChild = nullptr;
    qvPhysicsObject* nextSibling = nullptr;
    qvPhysicsObject* nextInRing = nullptr; // the ring of bodies that step together
};
