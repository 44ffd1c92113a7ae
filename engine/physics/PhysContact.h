// The row record of the constraint step. Collision writes its contacts straight into rows of the
// step's row array (a contact is a row of the contact kinds); the solver's own fields stay zero
// until the physics core fills them. Points are relative to the body's centre of mass in the
// body's frame; normals point from body B (or the world) toward body A.
#pragma once

#include "engine/physics/PhysicsObject.h"

struct qvPhysConstraintRow {
    float fraction = 0; // where in the step the contact begins; empty slots hold a sentinel
    qvPhysicsObject* bodyA = nullptr;
    qvPhysicsObject* bodyB = nullptr; // null for the world
    union {
        const qvDynFace* face = nullptr; // world contacts: the face hit
        int32_t groupFollowers;          // joint rows of the core
    };
    int32_t kind = 0;
    float depth = 0; // filled by the core
    const qvForm* formA = nullptr;
    union {
        const qvForm* formB = nullptr; // pair contacts
        intptr_t faceEdge;             // world contacts: the face edge index 0, 1 or 2
    };
    qvV3 pointA{};
    qvV3 normalA{};
    qvV3 angularA{}; // filled by the core
    qvV3 pointB{};
    qvV3 normalB{};
    qvV3 angularB{};              // filled by the core
    float jointResponseA[4] = {}; // filled by the core
    float jointResponseB[4] = {}; //
};

using qvPhysContact = qvPhysConstraintRow;

// Contact kinds written by collision.
enum : int32_t {
    QV_CONTACT_WORLD_EDGE_EDGE = 0,   // edge of the form against an edge of a face
    QV_CONTACT_WORLD_POINT = 1,       // vertex or point at or through a face
    QV_CONTACT_WORLD_VERTEX = 2,      // a world vertex against the form
    QV_CONTACT_WORLD_SPHERE_FACE = 3, // sphere, rounded vertex or capsule end against a face
    QV_CONTACT_WORLD_SPHERE_EDGE = 4, // sphere or rounded edge against a face edge
    QV_CONTACT_PAIR_POINT = 5,        // a corner meeting a face
    QV_CONTACT_PAIR_EDGE = 6,         // edge contacts and overlap crossings
    QV_CONTACT_PAIR_ENDS = 7,         // two spherical ends
    QV_CONTACT_PAIR_SPHERE = 8,       // a sphere or capsule end against a face or edge
};

constexpr int QV_PHYS_CONTACT_CAPACITY = 256; // rows of one step's contact array
constexpr int QV_PHYS_CONTACTS_PER_OBJECT = 4;
